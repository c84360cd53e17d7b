// The cinematic messages on a real game connection against the scripted
// game server, whose tables are its own: a script sent in pieces, bound
// and played, and the skip request's bytes compared with struct.pack.
#include <string>
#include <vector>

#include "testing/paths.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/mission/cli/mcserver_test.h"

namespace {

// Runs the client's messages over a real connection to a scripted server. The server sends a
// script in two pieces and an empty one, binds a character, and plays; the test pumps until the
// start notice, checks the built script and compares the skip request's bytes. Map, agent view and
// downloader switches are stubbed, while sending keeps its real entry. The broadcast stub reaches
// the test through this pointer, as it cannot capture.
std::vector<uint32_t> *s_seen;

class CineServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureTables(262, [] { CinematicCliRegisterMessages(); });
    StartUiContext();
    s_seen = &m_seen;
    // Copies the table that was installed, then replaces single entries, so send stays as it was.
    m_services = *CinematicCliSetServices(nullptr);  // sends on the game connection
    m_services.broadcast = [](uint32_t message, const void *) { s_seen->push_back(message); };
    m_services.mapBeginCinematic = m_services.mapEndCinematic = [] {};
    m_services.avBeginCinematic = m_services.avEndCinematic = [] {};
    m_services.dnSetCinematic = [](bool) {};
    CinematicCliSetServices(&m_services);
    m_script = *CineSetServices(nullptr);
    m_script.broadcast = m_services.broadcast;
    CineSetServices(&m_script);
  }
  void TearDown() override {
    if (m_props) {
      CinematicCliSetServices(nullptr);
      CineSetServices(nullptr);
    }
    GameServerTest::TearDown();
  }

  CinematicCliServices m_services = {};
  CineServices m_script = {};
  std::vector<uint32_t> m_seen;
};

TEST_F(CineServerTest, ServerSendsAScriptInPiecesAndTheSkipGoesOut) {
  std::vector<std::string> script = PythonRunShared(
      "import runpy, sys\n"
      "sys.argv = ['cinegen.py', '--hex']\n"
      "runpy.run_path('" + SourcePath("tools/cinegen.py") + "', run_name='__main__')\n",
      "{\"header\": 0, \"statements\": [[1, 1, 0, 5], [33, 1, 0, 5], [1, 2, 100, 0]]}");
  ASSERT_EQ(script.size(), 1u);
  const std::string &hex = script[0];
  // Eight hex digits are 4 bytes, so the first piece announces a length of 4.
  const std::string a = hex.substr(0, 8), b = hex.substr(8);
  ASSERT_NO_FATAL_FAILURE(Serve(
      ServerSend(262, std::to_string(a.size() / 2) + ", \"" + a + "\"") + ", " +
          ServerSend(262, std::to_string(b.size() / 2) + ", \"" + b + "\"") + ", " +
          ServerSend(262, "0, \"\"") + ", " + ServerSend(260, "5, 900, \"Ann\"") + ", " +
          ServerSend(261, "") + ", " + ServerSend(258, "2") + ", " + "{\"op\": \"recv_bytes\"}",
      "itempeer.py"));
  // The binding is sent before 261, so it is in place once the start notice is seen.
  ASSERT_TRUE(PumpUntil([this] { return !m_seen.empty() && m_seen.back() == 0x10000075; }));
  ASSERT_TRUE(CinematicCliIsPlaying());
  CinematicScript *s = CinematicCliGetContext()->script;
  EXPECT_EQ(CineScriptGetStatementCount(s), 3u);
  EXPECT_EQ(CineScriptGetCharacter(s, 5), 900u);
  CinematicCliRequestSkip();
  // 98 | 0x8000 is 0x8062, packed low byte first as 62 80.
  ASSERT_NO_FATAL_FAILURE(ExpectSentAsPacked(1, "print(struct.pack('<H', 98 | 0x8000).hex())\n"));
}

}  // namespace
