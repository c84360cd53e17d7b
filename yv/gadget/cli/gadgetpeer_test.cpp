// The gadget messages on a real game connection from the scripted game
// server, whose tables are its own: kinds, texts and prop commands arrive
// as the server encodes them.
#include <string>
#include <vector>

#include "yv/gadget/cli/gadgetcli.h"
#include "yv/mission/cli/mcserver_test.h"

namespace {

// The service hooks set in SetUp capture nothing, so they reach the running test's m_seen through
// this pointer.
std::vector<std::string> *s_seen;

void Note(const std::string &line) {
  s_seen->push_back(line);
}

// Puts hooks in place of the gadget client's outgoing calls, so that a test compares one ordered
// log of what the handlers asked for.
class GadgetServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureTables(266, [] { GadgetCliRegisterMessages(); });
    StartUiContext();
    s_seen = &m_seen;
    // Copied before any hook is replaced, so the services not named below stay as they were.
    m_services = *GadgetCliSetServices(nullptr);
    // The payload is a text notice only for the pending text message, so nothing is read from it
    // before that check. The text must hold at least four characters.
    m_services.broadcast = [](uint32_t message, const void *payload) {
      auto *n = (const GadgetCliTextNotice *)payload;
      if (message == UI_MSG_GADGET_PENDING_TEXT)
        Note("pending " + std::to_string(n->value) + " " +
             (n->text ? std::string(n->text, n->text + 4) : "null"));
    };
    m_services.propPlaySequence = [](uint32_t prop, uint32_t key, uint32_t flags) {
      Note("sequence " + std::to_string(prop) + " " + std::to_string(key) + " " +
           std::to_string(flags));
    };
    m_services.propSetPathBlocked = [](uint32_t prop, uint32_t part, bool free) {
      Note("path " + std::to_string(prop) + " " + std::to_string(part) + " " +
           std::to_string(free));
    };
    // Message 276 sets a sight state beside each path call; this hook keeps those out of the log.
    m_services.propSetSightState = [](uint32_t, uint32_t) {};
    GadgetCliSetServices(&m_services);
  }
  void TearDown() override {
    if (m_props) {
      GadgetCliSetServices(nullptr);
    }
    GameServerTest::TearDown();
  }

  GadgetCliServices m_services = {};
  std::vector<std::string> m_seen;
};

TEST_F(GadgetServerTest, KindsTextsAndPropCommandsArriveAsTheServerSendsThem) {
  // Index 3 comes before index 2, so the table has four slots long before the last message. The
  // wait below therefore also asks for gadget 2's name.
  ASSERT_NO_FATAL_FAILURE(Serve(ServerSend(266, "70000, 77, 1, 150, \"Lever\"") + ", " +
                                ServerSend(267, "3") + ", " + ServerSend(270, "\"ab\"") + ", " +
                                ServerSend(270, "\"cd\"") + ", " + ServerSend(273, "9, 2, 3") +
                                ", " + ServerSend(276, "9, 2, 2") + ", " + ServerSend(271, "7") +
                                ", " + ServerSend(266, "2, 4294967295, 0, 255, \"Gate\"")));
  // The last message names gadget 2.
  ASSERT_TRUE(PumpUntil(
      [] { return GadgetCliGetGadgetCount() == 4 && GadgetCliGetGadget(2)->name != nullptr; }));
  // Flags 3 turn into play flags 3 | 4 = 7. Bits 2 under mask 2 touch part 1 alone, whose bit is
  // set, hence the final 0.
  EXPECT_EQ(m_seen, (std::vector<std::string>{"sequence 9 1025477234 7", "path 9 1 0",
                                               "pending 7 abcd"}));
  // 70,000 is past the index cap: dropped.
  const GadgetCliGadget *gate = GadgetCliGetGadget(2);
  EXPECT_EQ(gate->modelFile, 0xffffffffu);
  EXPECT_EQ(gate->scale, 255u);
  EXPECT_EQ(std::u16string(gate->name), u"Gate");
  EXPECT_EQ(GadgetCliGetGadget(3)->flags, GADGET_FLAG_NO_VIEW);
}

}  // namespace
