// The party messages on a real game connection against the scripted game
// server, whose tables are its own: a party built by the server's records,
// and the requests' bytes on the wire compared with Python's struct.pack.
#include <string>
#include <vector>

#include "yv/mission/cli/mcserver_test.h"
#include "yv/party/cli/partycli.h"

namespace {

// Drives the party client over a real connection. A scripted server sends the records that build a
// party, a mission list and a search entry, and then reads raw bytes back. The test pumps until
// the last of those records has taken effect, checks the state they left, makes its requests and
// compares the bytes with Python's packing. This pointer lets the broadcast lambda, which has no
// captures, reach the running fixture's list.
std::vector<uint32_t> *s_seen;

class PartyServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    // ASSERT and skip macros in the base return only from the base's SetUp, so the outcome has to
    // be tested here before going on.
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureTables(440, [] { PartyCliRegisterMessages(); });
    StartUiContext();
    s_seen = &m_seen;
    m_services = *PartyCliSetServices(nullptr);  // sends on the game connection
    m_services.broadcast = [](uint32_t message, const void *) { s_seen->push_back(message); };
    m_services.displayCodedText = [](uint32_t, const char16_t *) {};
    m_services.refreshCharView = [](uint32_t) {};
    m_services.refreshCharViews = [] {};
    PartyCliSetServices(&m_services);
  }
  void TearDown() override {
    // SetUp can return before it replaces the services; then there is nothing to put back.
    if (m_props) {
      PartyCliSetServices(nullptr);
    }
    GameServerTest::TearDown();
  }

  PartyCliServices m_services = {};
  std::vector<uint32_t> m_seen;
};

TEST_F(PartyServerTest, ServerBuildsThePartyAndRequestsGoOutAsTheServerReadsThem) {
  ASSERT_NO_FATAL_FAILURE(Serve(
      ServerSend(472, "7") + ", " + ServerSend(465, "7, 11, 2") + ", " +
          ServerSend(465, "7, 12, 0") + ", " + ServerSend(456, "7, 12, 501, 3, 4") + ", " +
          ServerSend(473, "7") + ", " + ServerSend(440, "7, 1") + ", " +
          ServerSend(477, "2, \"11004c00\", [[1, 2, 3]]") + ", " +
          ServerSend(483, "5, 16, 3, 4, 5, 1, 2, \"comment\", \"name\", 10, 11, 12, 13") + ", " +
          "{\"op\": \"recv_bytes\"}, {\"op\": \"recv_bytes\"}, {\"op\": \"recv_bytes\"}",
      "itempeer.py"));
  // Entry 5 comes from the last record in the script, so once it exists the earlier records have
  // been handled too.
  ASSERT_TRUE(PumpUntil([] { return PartyCliGetSearchEntry(5) != nullptr; }));
  EXPECT_TRUE(PartyCliIsLeader());
  EXPECT_EQ(PartyCliGetPlayerPartyId(), 7u);
  ASSERT_TRUE(PartyCliFindMemberByAgent(0, 501));
  // Player 11 is at 0, player 12 at 1, and 12's hero follows him at 2.
  EXPECT_EQ(PartyCliFindMemberByAgent(0, 501)->position, 2u);
  EXPECT_TRUE(PartyCliIsPlayerReady(0, 11));
  PartyCliContext *c = PartyCliGetContext();
  ASSERT_EQ(c->missionList.Count(), 2u);
  // The bytes 11 00 4c 00 are two little-endian words, 0x11 and 0x4c.
  EXPECT_EQ(c->missionList[1], 0x4cu);
  ASSERT_EQ(c->missionDetails.Count(), 1u);
  EXPECT_EQ(c->missionDetails[0].values[2], 3u);
  EXPECT_EQ(std::u16string(PartyCliGetSearchEntry(5)->name), u"name");

  PartyCliQueueBegin();
  PartyCliQueueBegin();  // refused: pending
  PartyCliEnterMissionById(877, 0, 1);  // refused as well: the same rule's pending bits
  PartyCliSetSearchEntry(2, u"hi", 5);
  PartyCliTravelToMap(300, 2, 4, 1, 0);
  // Five calls leave three messages. An id goes out as 16 bits with the top bit set, 151 becoming
  // 0x8097, and a text as a 16-bit length followed by its UTF-16 units without a terminator.
  ASSERT_NO_FATAL_FAILURE(ExpectSentAsPacked(
      3,
      "print(struct.pack('<H', 151 | 0x8000).hex())\n"
      "print((struct.pack('<HBH', 169 | 0x8000, 2, 2) + 'hi'.encode('utf-16-le') +\n"
      "       struct.pack('<H', 5)).hex())\n"
      "print(struct.pack('<HHBHBB', 176 | 0x8000, 300, 2, 4, 1, 0).hex())\n"));
}

}  // namespace
