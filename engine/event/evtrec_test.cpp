/*
 * Tests recording and playback by running whole event contexts on a test clock. Handlers log what
 * they are given into a global list; a recorded session fills it once, a playback of its file
 * fills it again, and the two are compared. Other tests read the file itself, to check its layout,
 * the masking of hidden text, its permissions and the size limit. The last ones feed playback with
 * wrong or damaged files.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/event/evt_testclock.h"
#include "testing/files.h"

namespace {

// One delivered event, with its payload copied so that it can be compared long after the handler
// has returned.
struct Seen {
  uint32_t id;
  uint32_t mode;
  std::vector<uint8_t> payload;
  bool operator==(const Seen &o) const {
    return id == o.id && mode == o.mode && payload == o.payload;
  }
};

std::vector<Seen> g_seen;
EventContext *g_context;

void Log(const EventRecord *event, const void *payload) {
  const auto *p = (const uint8_t *)payload;
  g_seen.push_back({event->id, event->mode, std::vector<uint8_t>(p, p + event->bytes)});
}

// Serves as the start handler of live sessions and playbacks alike, so both log the same kinds of
// events. It also keeps the context, which the tests need for posting and signalling.
void Create(const EventRecord *event, const void *payload) {
  Log(event, payload);
  g_context = EventContextGetActive();
  for (uint32_t id : {EVENT_UPDATE, EVENT_DRAW, EVENT_QUIT, EVENT_NETWORK, EVENT_FRAME_DIFF})
    EventHandlerRegister(id, Log, 0);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Recording : public testing::Test {
protected:
  void SetUp() override {
    m_scope = std::make_unique<TestClockScope>(&m_clock, &m_exe);
    g_seen.clear();
    g_context = nullptr;
  }
  void TearDown() override {
    // A test may end with its context still running, as after a failed assertion; it is made to
    // quit here so that it cannot leak into the next test.
    if (m_exe.idleProc) {
      EventQuit();
      RunUntilGone();
    }
    EXPECT_EQ(m_exe.idleProc, nullptr);
    m_scope.reset();
    EventSchedulerReset();
  }

  // Time moves only through this call, so a session runs the same way however slow the machine is.
  void Tick(uint32_t ms = 10) {
    m_clock.Advance(ms);
    EventSchedulerRun(ExeTimeGetMs(), 1);
  }
  void RunUntilGone() {
    // The bound of 1,000 ticks, 10 seconds of test time, turns a context that never ends into a
    // failure and not a hang.
    for (int i = 0; i < 1000 && m_exe.idleProc; ++i)
      Tick();
    ASSERT_EQ(m_exe.idleProc, nullptr) << "the context never ended";
  }

  // A live session: start, three frames with network traffic and a signal,
  // then quit.
  void RecordSession(const char16_t *path, const char *arg) {
    // The size includes the terminating zero, so the argument reaches the start handler as a
    // complete string.
    EventContextCreate(Create, (uint32_t)strlen(arg) + 1, arg, path);
    Tick();
    ASSERT_TRUE(g_context);
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = (uint8_t)(i * 3);
    ASSERT_TRUE(EventPostNetwork(g_context, 9, 2, data.data(), (uint32_t)data.size()));
    Tick();
    // The signal lies between the two network posts, so a playback held up at it has delivered the
    // first one but not "late".
    EventSignal(g_context, 7);
    Tick();
    ASSERT_TRUE(EventPostNetwork(g_context, 9, 3, "late", 4));
    Tick();
    // EventContextQuit takes no context argument, so the session's property context is made
    // current around the call.
    PropContextSet(g_context->prop);
    EventContextQuit();
    PropContextSet(nullptr);
    RunUntilGone();
    // The game has ended; the replay runs as a new one.
    EventSchedulerReset();
  }

  TestClock m_clock;
  TestExe m_exe;
  // Declared after the clock and the exe it points to, so it is destroyed before them.
  std::unique_ptr<TestClockScope> m_scope;
  ScratchFolder m_folder;
};

TEST_F(Recording, ReplayDeliversWhatTheSessionDelivered) {
  RecordSession(m_folder.Path("session.rec").c_str(), "login block");
  std::vector<Seen> live = g_seen;
  ASSERT_GT(live.size(), 8u);

  std::string file = ReadFile(m_folder.Native("session.rec"));
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(file.substr(0, 4), "rtve");
  EXPECT_EQ(ByteGetLe32((const uint8_t *)file.data() + 4), ProductGetBuild());
  // The 40-byte network record: the live id byte, a 16-bit length and the
  // 12-byte head with the data.
  std::string net = {(char)(0x80 | EVENT_NETWORK), 52, 0, 2, 0, 0, 0, 9, 0, 0, 0, 40, 0, 0, 0};
  EXPECT_NE(file.find(net), std::string::npos);

  g_seen.clear();
  // Cleared so that the check below proves the playback started a context of its own.
  g_context = nullptr;
  EventContextCreatePlayback(Create, m_folder.Path("session.rec").c_str());
  Tick();
  Tick();
  ASSERT_TRUE(g_context);
  // Raised before the replay reaches it: the replay does not stop there.
  EventSignal(g_context, 7);
  // Nothing asks this context to quit: the recorded quit event has to end it.
  RunUntilGone();
  EXPECT_TRUE(g_seen == live) << g_seen.size() << " replayed, " << live.size() << " live";
}

TEST_F(Recording, ReplayWaitsAtASignalUntilItIsRaised) {
  RecordSession(m_folder.Path("signal.rec").c_str(), "x");
  size_t liveCount = g_seen.size();

  g_seen.clear();
  EventContextCreatePlayback(Create, m_folder.Path("signal.rec").c_str());
  // Far more ticks than the live session took, so a playback that ignored the signal would have
  // finished by now.
  for (int i = 0; i < 50; ++i)
    Tick();
  // Stopped before the frame of the signal: the "late" traffic is not there.
  size_t waiting = g_seen.size();
  EXPECT_LT(waiting, liveCount);
  ASSERT_FALSE(g_seen.empty());
  // 16 bytes are the 12-byte head plus the four of "late".
  for (const Seen &s : g_seen)
    EXPECT_FALSE(s.id == EVENT_NETWORK && s.payload.size() == 16) << "replayed past the signal";
  // The context must be waiting, not ended.
  EXPECT_NE(m_exe.idleProc, nullptr);

  EventSignal(g_context, 6);  // another signal changes nothing
  for (int i = 0; i < 5; ++i)
    Tick();
  EXPECT_EQ(g_seen.size(), waiting);

  EventSignal(g_context, 7);
  RunUntilGone();
  EXPECT_EQ(g_seen.size(), liveCount);
}

TEST_F(Recording, ARecordingPastItsLimitLeavesNoFile) {
  EventContextCreate(Create, 0, nullptr, m_folder.Path("big.rec").c_str());
  Tick();
  std::vector<uint8_t> data(60000, 0x5a);
  // 90 records of 60 kB pass 5 MiB.
  for (int i = 0; i < 90; ++i) {
    // Each record takes 3 + 12 + 60,000 bytes, so the limit of 5,242,880 is passed by the 88th at
    // the latest.
    ASSERT_TRUE(EventPostNetwork(g_context, 1, 1, data.data(), (uint32_t)data.size()));
    Tick();
  }
  PropContextSet(g_context->prop);
  EventContextQuit();
  PropContextSet(nullptr);
  RunUntilGone();
  EXPECT_FALSE(m_folder.Exists("big.rec"));
}

TEST_F(Recording, HiddenTextNeverReachesTheFile) {
  EventRecordHideText(u"s3cret-pw");
  const char arg[] = "user\0s3cret-pw";
  char16_t wide[] = u"s3cret-pw";
  // Built with an explicit size to keep the zero in the middle. The narrow copy takes 15 bytes and
  // the UTF-16 copy follows directly, so one payload carries the text in both forms.
  std::string both(arg, sizeof(arg));
  both.append((const char *)wide, sizeof(wide));
  EventContextCreate(Create, (uint32_t)both.size(), both.data(), m_folder.Path("pw.rec").c_str());
  Tick();
  PropContextSet(g_context->prop);
  EventContextQuit();
  PropContextSet(nullptr);
  RunUntilGone();
  std::string file = ReadFile(m_folder.Native("pw.rec"));
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  // Six UTF-16 units make the 12 bytes searched for.
  EXPECT_EQ(file.find(std::string((const char *)u"s3cret", 12)), std::string::npos);
  // The text next to the hidden one must survive, which shows that the payload was recorded and
  // only the match was masked.
  EXPECT_NE(file.find("user"), std::string::npos);
}

// A recording holds what the player typed: it is the user's alone, and a
// link planted at its path is replaced, never written through.
TEST_F(Recording, RecordingIsPrivateAndNeverWrittenThroughALink) {
  std::ofstream(m_folder.Native("victim")) << "keep";
  ASSERT_EQ(symlink(m_folder.Native("victim").c_str(), m_folder.Native("link.rec").c_str()), 0);
  // With an empty mask the mode checked below must come from the writer itself, not from the
  // settings of the user who runs the test.
  mode_t oldMask = umask(0);
  RecordSession(m_folder.Path("link.rec").c_str(), "x");
  umask(oldMask);
  EXPECT_EQ(ReadFile(m_folder.Native("victim")), "keep");
  struct stat st;
  // lstat looks at the path itself; stat would follow a link and hide that it is still there.
  ASSERT_EQ(lstat(m_folder.Native("link.rec").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(m_folder.Native("link.rec")).substr(0, 4), "rtve");
}

using RecordingDeathTest = Recording;

TEST_F(RecordingDeathTest, BadPlaybackFilesAreFatal) {
  uint8_t header[8];
  // Written with the low byte first, this value gives the letters "rtve", so only the build number
  // is wrong in this file.
  BytePutLe32(header, 0x65767472);
  BytePutLe32(header + 4, ProductGetBuild() + 1);
  m_folder.Write("other.rec", std::vector<uint8_t>(header, header + 8));
  m_folder.Write("short.rec", std::string("rtv"));
  // The right length but capital letters. The explicit size keeps the four zeros, which would
  // otherwise be cut off and make this another short file.
  m_folder.Write("magic.rec", std::string("RTVE\0\0\0\0", 8));
  std::string expect = "Incorrect build id for playback file '.*other.rec': found " +
                       std::to_string(ProductGetBuild() + 1) + ", expected " +
                       std::to_string(ProductGetBuild());
  EXPECT_DEATH(EventContextCreatePlayback(Create, m_folder.Path("other.rec").c_str()), expect);
  EXPECT_DEATH(EventContextCreatePlayback(Create, m_folder.Path("short.rec").c_str()),
               "Invalid playback file '.*short.rec'");
  EXPECT_DEATH(EventContextCreatePlayback(Create, m_folder.Path("magic.rec").c_str()),
               "Invalid playback file");
  EXPECT_DEATH(EventContextCreatePlayback(Create, m_folder.Path("none.rec").c_str()),
               "Failed to open playback file '.*none.rec'");
}

TEST_F(Recording, DamagedRecordStopsTheReplayFeed) {
  RecordSession(m_folder.Path("good.rec").c_str(), "x");
  std::string file = ReadFile(m_folder.Native("good.rec"));
  // Keep the start record, then an id no recording holds.
  size_t startEnd = 8 + 1 + 2 + ByteGetLe16((const uint8_t *)file.data() + 9);
  // The bad byte is inserted, not written over another, so intact records follow it and the test
  // can tell that none of them is delivered.
  std::string damaged = file.substr(0, startEnd) + std::string(1, (char)0x7f) + file.substr(startEnd);
  m_folder.Write("bad.rec", damaged);
  g_seen.clear();
  EventContextCreatePlayback(Create, m_folder.Path("bad.rec").c_str());
  RunUntilGone();
  // The start was replayed, nothing after the damage; then the context quits.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].id, EVENT_START);
  EXPECT_EQ(g_seen[1].id, EVENT_QUIT);
}

}  // namespace
