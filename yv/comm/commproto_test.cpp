// The comm messages on a real game connection against the scripted game
// server, whose tables are its own: the lines it receives, and the forwards
// it asks for.
#include <string>
#include <vector>

#include "yv/comm/commcli.h"
#include "yv/mission/cli/mcserver_test.h"

namespace {

std::vector<std::u16string> s_forwarded;

void Forwarded(const char16_t *text) {
  s_forwarded.push_back(text);
}

class CommServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureTables(COMM_RECV_FORWARD, CommCliRegisterMessages);
    const CommCliServices *defaults = CommCliSetServices(nullptr);
    m_services = *defaults;
    m_services.sendLoginText = Forwarded;
    CommCliSetServices(&m_services);
    CommCliReset();
    s_forwarded.clear();
  }
  void TearDown() override {
    CommCliReset();
    CommCliSetServices(nullptr);
    GameServerTest::TearDown();
  }
  CommCliServices m_services = {};
};

std::string Json(const std::u16string &text) {
  return "\"" + std::string(text.begin(), text.end()) + "\"";
}

TEST_F(CommServerTest, LinesGoOutAndTheServerHasThemForwarded) {
  std::u16string longLine;
  for (uint32_t i = 0; i < 200; ++i)
    longLine += (char16_t)(u'a' + i % 26);
  ASSERT_NO_FATAL_FAILURE(Serve(
      "{\"op\": \"recv\", \"count\": 17}, "
      "{\"op\": \"send\", \"id\": 265, \"fields\": [16]}, "
      "{\"op\": \"send\", \"id\": 265, \"fields\": [3]}, "
      "{\"op\": \"send\", \"id\": 265, \"fields\": [0]}, "
      "{\"op\": \"pause\", \"ms\": 200}"));
  for (uint32_t i = 0; i < 16; ++i)
    CommCliSendText((u"line " + std::u16string(1, (char16_t)(u'a' + i))).c_str(), i);
  CommCliSendText(longLine.c_str(), 0x1234);
  ASSERT_TRUE(PumpUntil([] { return s_forwarded.size() == 2; }));
  PumpFor(100);
  // 265 for slot 16 asked for nothing; slot 0 holds the 17th line, whole.
  EXPECT_EQ(s_forwarded, (std::vector<std::u16string>{u"line d", longLine}));

  std::vector<std::string> report = Report();
  ASSERT_EQ(report.size(), 17u);
  EXPECT_EQ(report[0], "{\"id\": 99, \"fields\": [0, \"line a\"]}");
  EXPECT_EQ(report[16], "{\"id\": 99, \"fields\": [4660, " + Json(longLine.substr(0, 137)) + "]}");
}

}  // namespace
