// The cinematic client's messages, update and skip against recorders of
// its services and of the script's.
#include <cstdarg>
#include <cstdio>

#include "base/rtl/byteorder.h"
#include "yv/cinematic/cinefixture_test.h"
#include "yv/cinematic/cli/cinecli.h"

namespace {

// Feeds hand-built records straight to the client's message handlers and checks what comes out.
// The services of the client are replaced by recorders: sent fields go to m_sent, while
// broadcasts, logs and mode switches join the records of the base fixture, so their order can be
// compared. Feed builds one record, Piece and Receive send a script through message 262, and
// Update runs one frame. Tests often clear the records midway, so that the checks see the last
// step alone.
class CineCliTest : public CineFixture {
protected:
  // Lambdas without captures are needed for plain function pointers, so the recorder finds the
  // running test through this pointer.
  static inline CineCliTest *s_cli;
  CinematicCliServices m_cli = {};
  std::vector<std::vector<MsgFieldValue>> m_sent;

  void SetUp() override {
    CineFixture::SetUp();
    s_cli = this;
    m_cli.send = [](const MsgFieldValue *fields, uint32_t count) {
      s_cli->m_sent.emplace_back(fields, fields + count);
    };
    // Shared with the script's own services, so messages of script and client land in one list in
    // the order they were sent.
    m_cli.broadcast = m_services.broadcast;
    m_cli.log = m_services.log;
    m_cli.mapGetId = [] { return 12; };
    m_cli.mapBeginCinematic = [] { Call("mapBegin"); };
    m_cli.mapEndCinematic = [] { Call("mapEnd"); };
    m_cli.avBeginCinematic = [] { Call("avBegin"); };
    m_cli.avEndCinematic = [] { Call("avEnd"); };
    m_cli.dnSetCinematic = [](bool on) { Call("download %d", on); };
    CinematicCliSetServices(&m_cli);
  }
  void TearDown() override {
    // The client holds a pointer to m_cli, a member of this object, so it must let go before the
    // test object dies.
    CinematicCliSetServices(nullptr);
    CineFixture::TearDown();
    s_cli = nullptr;
  }

  // A record as the decoder lays it: the id, then each field in a 32-bit
  // slot; a text or byte array in its full room.
  static uint32_t Feed(uint32_t id, std::vector<uint32_t> words = {},
                       const std::vector<uint8_t> &tail = {}, uint32_t room = 0) {
    // Message 260 with two words and 160 bytes of room gives 4 * 3 + 160 = 172 bytes; its name
    // starts at byte 12. Bytes the tail does not fill stay zero.
    std::vector<uint8_t> r(4 * (words.size() + 1) + room);
    BytePutLe32(r.data(), id);
    for (size_t i = 0; i < words.size(); ++i)
      BytePutLe32(r.data() + 4 * (i + 1), words[i]);
    std::copy(tail.begin(), tail.end(), r.begin() + 4 * (words.size() + 1));
    CinematicCliRecvProc proc = CinematicCliGetRecvProc(id);
    EXPECT_TRUE(proc) << id;
    return proc ? proc(r.data(), nullptr) : 0;
  }
  static void Piece(const std::vector<uint8_t> &bytes) {
    EXPECT_EQ(Feed(262, {(uint32_t)bytes.size()}, bytes, CINE_PIECE_BYTES), 1u);
  }
  static void Receive(const std::vector<uint8_t> &script) {
    // Cutting the script in two proves that the pieces are joined; the closing empty piece builds
    // it.
    const size_t half = script.size() / 2;
    Piece({script.begin(), script.begin() + (std::ptrdiff_t)half});
    Piece({script.begin() + (std::ptrdiff_t)half, script.end()});
    Piece({});
  }
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> out;
    for (const CineSeen &s : m_seen)
      if (s.message != UI_MSG_CINE_CAPTURE_CAMERA)
        out.push_back(s.message);
    return out;
  }
  uint32_t Update(float elapsed) {
    float eye[3], target[3], fov;
    // A start value that no test expects, so an update that leaves the flags unset is noticed.
    uint32_t flags = 0xdead;
    CinematicCliUpdate(elapsed, eye, target, &fov, &flags);
    return flags;
  }
};

TEST_F(CineCliTest, PiecesBuildOneScriptThatWaitsForItsStart) {
  Receive(Script("[1, 1, 0, 5], [34, 1, 0, \"hello\", 2], [1, 2, 0, 5]"));
  ASSERT_TRUE(CinematicCliIsPlaying());
  CinematicScript *s = CinematicCliGetContext()->script;
  EXPECT_EQ(CineScriptGetStatementCount(s), 3u);
  EXPECT_EQ(CineScriptGetSceneCount(s), 3u);
  EXPECT_EQ(CinematicCliGetContext()->received.Count(), 0u);
  EXPECT_TRUE(Messages().empty());  // built, not started: no 0x10000075
  EXPECT_FALSE(Called("mapBegin"));

  ASSERT_EQ(Feed(261), 1u);
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_CINE_STARTED});
  EXPECT_EQ(m_seen.back().words[0], 1u);
  const std::vector<std::string> order = {"mapBegin", "avBegin", "download 1"};
  // Only the last three calls count, since starting the script may record calls of its own before
  // them.
  std::vector<std::string> tail(m_calls.end() - 3, m_calls.end());
  EXPECT_EQ(tail, order);

  ASSERT_EQ(Feed(258, {1}), 1u);
  Update(0);
  std::vector<CineSeen> texts = Seen(UI_MSG_CINE_TEXT);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::u16string((const char16_t *)texts[0].words[0]), u"hello");
  // The trailing 2 of the text statement arrives as 2000.
  EXPECT_EQ(texts[0].words[1], 2000u);
}

TEST_F(CineCliTest, BeginWhileRunningEndsTheOldScriptFirst) {
  ASSERT_EQ(Feed(259, {0}), 1u);
  ASSERT_TRUE(CinematicCliIsPlaying());
  // Forgets the first start, so the checks cover only the replacement.
  m_seen.clear();
  m_logs.clear();
  m_calls.clear();
  ASSERT_EQ(Feed(259, {1}), 1u);
  EXPECT_TRUE(Logged("Cinematic already running (map #12)"));
  EXPECT_EQ(Messages(),
            (std::vector<uint32_t>{UI_MSG_CINE_ENDED, UI_MSG_CINE_STARTED, UI_MSG_CINE_FLAGGED}));
  EXPECT_EQ(Seen(UI_MSG_CINE_STARTED)[0].words[0], 0u);
  const std::vector<std::string> ends = {"mapEnd", "avEnd", "download 0"};
  std::vector<std::string> seen;
  for (const std::string &c : m_calls)
    if (c == "mapEnd" || c == "avEnd" || c.rfind("download", 0) == 0)
      seen.push_back(c);
  // The old script leaves every mode before the new one turns the downloader's hold on again.
  EXPECT_EQ(seen, (std::vector<std::string>{"mapEnd", "avEnd", "download 0", "download 1"}));
}

TEST_F(CineCliTest, SkipGoesOutOnlyWithAScript) {
  // Without a script the result is 0 as well, so only m_sent tells the two cases apart.
  EXPECT_EQ(CinematicCliRequestSkip(), 0u);
  EXPECT_TRUE(m_sent.empty());
  Feed(259, {0});
  EXPECT_EQ(CinematicCliRequestSkip(), 0u);
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0], std::vector<MsgFieldValue>{CINE_SEND_SKIP});
}

TEST_F(CineCliTest, EndWaitsForThePendingStatement) {
  Receive(Script("[1, 1, 5000, 0]"));
  Feed(261);
  Feed(258, {1});
  ASSERT_EQ(Feed(263), 1u);
  // The statement is due at 5000 ms. The updates reach 2.0 and 4.9 seconds, which keeps the script
  // alive despite the end request; the third reaches 5.1 and ends it.
  EXPECT_EQ(Update(2.0f), 0u);
  EXPECT_EQ(Update(2.9f), 0u);
  EXPECT_TRUE(CinematicCliIsPlaying());
  m_seen.clear();
  EXPECT_EQ(Update(0.2f), (uint32_t)CINE_UPDATE_ENDED);
  EXPECT_FALSE(CinematicCliIsPlaying());
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_CINE_ENDED});
  EXPECT_EQ(Update(0.1f), (uint32_t)CINE_UPDATE_ENDED);  // no script: ended
}

TEST_F(CineCliTest, FinishDropsEverythingAndEndsAtTheNextUpdate) {
  Receive(Script("[1, 1, 5000, 0], [23, 1, 0, 300, 90, 10, 0]"));
  Feed(261);
  Feed(258, {1});
  Update(0.1f);
  // Message 256 does not wait for the 5000 ms statement as 263 does: about 0.2 seconds in, the
  // next update already reports the end.
  ASSERT_EQ(Feed(256), 1u);
  float eye[3], target[3], fov;
  uint32_t flags = 0;
  CinematicCliUpdate(0.1f, eye, target, &fov, &flags);
  EXPECT_EQ(flags, (uint32_t)CINE_UPDATE_ENDED);
  // Back at the start camera: the captured game camera.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(eye[i], m_eye[i], 1e-3);
    EXPECT_EQ(target[i], m_target[i]);
  }
}

TEST_F(CineCliTest, MessagesWithoutAScriptAreDropped) {
  struct Case {
    uint32_t id;
    std::vector<uint32_t> words;
    uint32_t room;
  };
  // The name of 260 takes two bytes a character, hence 160 bytes of room.
  const Case cases[] = {{258, {1}, 0}, {260, {5, 900}, 2 * CINE_NAME_CHARS}, {261, {}, 0},
                        {263, {}, 0},  {256, {}, 0},  {257, {1, 2}, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    m_logs.clear();
    EXPECT_EQ(Feed(c.id, c.words, {}, c.room), 1u);
    EXPECT_FALSE(CinematicCliIsPlaying());
    // Messages 256 and 257 are ignored without a log line; those from 258 on must log the drop.
    EXPECT_EQ(Logged("without a script dropped"), c.id >= 258);
  }
  EXPECT_TRUE(m_seen.empty());
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(CineCliTest, BindingsNoticesAndReset) {
  Receive(Script("[40, 1, 0, 5, \"hi\"]"));
  // UTF-16 text, low byte first.
  std::vector<uint8_t> name = {'A', 0, 'n', 0, 'n', 0};
  ASSERT_EQ(Feed(260, {5, 900}, name, 2 * CINE_NAME_CHARS), 1u);
  ASSERT_EQ(Feed(260, {7, 901}, {'B', 0}, 2 * CINE_NAME_CHARS), 1u);
  CinematicScript *s = CinematicCliGetContext()->script;
  EXPECT_EQ(CineScriptGetCharacter(s, 7), 901u);
  // Sent once before and once after the start: the first must vanish, the second must arrive with
  // both words.
  Feed(257, {3, 4});
  EXPECT_TRUE(Seen(0x10000074).empty());  // not started yet
  Feed(261);
  Feed(257, {3, 4});
  ASSERT_EQ(Seen(0x10000074).size(), 1u);
  EXPECT_EQ(Seen(0x10000074)[0].words, (std::vector<MsgFieldValue>{3, 4}));
  m_seen.clear();
  m_calls.clear();
  CinematicCliReset();
  EXPECT_FALSE(CinematicCliIsPlaying());
  EXPECT_TRUE(Messages().empty());  // no notice
  // Ending the script touches the opacity of both bound agents, 900 and 901, although the script
  // names only token 5.
  EXPECT_TRUE(Called("opacity 900 1 0"));
  EXPECT_TRUE(Called("opacity 901 1 0"));
  EXPECT_TRUE(Called("mapEnd"));
  EXPECT_TRUE(Called("download 0"));
}

TEST_F(CineCliTest, ScriptNeverStartedEndsWithoutTheModesItNeverEntered) {
  Receive(Script("[1, 1, 0, 5]"));
  m_calls.clear();
  // The first half already removes the waiting script; the second half and the empty piece find
  // none to replace.
  Receive(Script("[1, 1, 0, 5]"));  // replaces the first
  EXPECT_TRUE(Logged("Cinematic already running"));
  EXPECT_FALSE(Called("mapEnd"));
  EXPECT_FALSE(Called("avEnd"));
  EXPECT_FALSE(Called("download 0"));
  EXPECT_TRUE(Called("unregister 0x9f04894d"));
  // The end notice goes out even though no start notice did.
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_CINE_ENDED});
}

TEST_F(CineCliTest, ScriptBytesAreCapped) {
  std::vector<uint8_t> piece(CINE_PIECE_BYTES, 0);
  // 1048576 / 1024 + 3 gives 1027 pieces: the first 1024 fill the array exactly and the last three
  // are dropped.
  for (uint32_t i = 0; i < CINE_SCRIPT_BYTES_MAX / CINE_PIECE_BYTES + 3; ++i)
    Piece(piece);
  EXPECT_EQ(CinematicCliGetContext()->received.Count(), (uint32_t)CINE_SCRIPT_BYTES_MAX);
  EXPECT_TRUE(Logged("piece dropped"));
}

}  // namespace
