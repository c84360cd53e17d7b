// The clock, progress bars, feat boards and server settings, fed as a map
// server sends them: each stream is encoded by the scripted map server's
// own tables (Python) and decoded by the game channel into the handlers.
#include "yv/mission/cli/mcclock.h"

#include <string>
#include <vector>

#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/time/faketime.h"
#include "yv/mission/cli/mcfixture_test.h"
#include "yv/net/cli/gcconn.h"

namespace {

// Copies what a broadcast carries, because the payload and its caption are gone once the hook
// returns.
struct ClockSeen {
  uint32_t message;
  std::vector<uint32_t> words;
  std::u16string text;
};
// Shared by the hook and the tests. SetUp empties it, so the indexes used below count from the
// test's own first message.
std::vector<ClockSeen> s_seen;

class MissionClockTest : public MissionTest {
protected:
  void SetUp() override {
    MissionTest::SetUp();
    m_host.broadcast = [](uint32_t message, const void *payload) {
      ClockSeen seen = {message, {}, {}};
      // The message id alone tells the payload's type. Beyond the two notices a payload is read as
      // one uint32_t, and a message without payload, such as the clock's removal, leaves words and
      // text empty.
      if (message == UI_MSG_MISSION_CLOCK) {
        const MissionCliClockNotice *n = (const MissionCliClockNotice *)payload;
        seen.words = {n->flag0, n->flag1};
        seen.text = n->caption;
      } else if (message == UI_MSG_MISSION_FEAT_BOARD) {
        const MissionCliFeatBoardNotice *n = (const MissionCliFeatBoardNotice *)payload;
        seen.words = {n->category, n->board};
      } else if (payload) {
        seen.words = {*(const uint32_t *)payload};
      }
      s_seen.push_back(seen);
    };
    s_seen.clear();
    uint32_t largest = 0;
    // The channel reports the size of its largest record here; Feed decodes every message into the
    // one buffer of that size.
    m_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
    ASSERT_TRUE(m_channel);
    ASSERT_TRUE(MsgChannelGetRecvDef(m_channel, 391)) << "mission tables not on the channel";
    m_record.resize(largest);
  }
  void TearDown() override {
    // A fatal failure in SetUp still leads here, so the channel may never have been acquired.
    if (m_channel)
      MsgChannelRelease(m_channel);
    MissionTest::TearDown();
  }

  // messages: a JSON list of [id, [field values]] in the map server's terms.
  // Returns MsgDecode's result: 0 when a handler ended the connection.
  uint32_t Feed(const std::string &messages) {
    // Without Python, or without a stream from it, the result is 0, the same as a refused record.
    // The added failure keeps a test that expects 0 from passing for that reason.
    if (!PythonAvailable()) {
      ADD_FAILURE() << "no Python";
      return 0;
    }
    // The interpreter is shared by the program: its start and imports cost
    // more than the encoding.
    std::vector<std::string> hex = PythonRunShared("import json, sys\n"
                                                   "peers = '" + SourcePath("testing/peers") + "'\n"
                                                   "if peers not in sys.path:\n"
                                                   "    sys.path.insert(0, peers)\n"
                                                   "import missionpeer as m\n"
                                                   "from msgpeer import encode_fields\n"
                                                   "out = b''\n"
                                                   "for mid, values in json.loads(sys.stdin.read()):\n"
                                                   "    out += mid.to_bytes(2, 'little') + encode_fields(m.MISSION_SEND[mid], values)\n"
                                                   "print(out.hex())\n",
                                                   messages);
    // The script prints one line of hex for the whole list, so an empty message list counts as a
    // failure too.
    if (hex.size() != 1 || hex[0].empty()) {
      ADD_FAILURE() << "encoder gave no stream";
      return 0;
    }
    std::vector<uint8_t> bytes = FromHex(hex[0]);
    MsgDecoder decoder;
    // Each call starts a new decoder, so a stream has to hold whole messages; state between calls
    // lives in the mission context alone.
    MsgDecoderInit(&decoder, m_channel, m_record.data());
    return MsgDecode(&decoder, bytes.data(), (uint32_t)bytes.size(), nullptr);
  }
  // For use only while a clock exists. The odd starting value shows up in the result if the getter
  // answers true without writing.
  static uint32_t Countdown() {
    uint32_t ms = 12345;
    EXPECT_TRUE(MissionCliGetCountdown(&ms));
    return ms;
  }
  static size_t SeenCount(uint32_t message) {
    size_t n = 0;
    for (const ClockSeen &s : s_seen)
      n += s.message == message;
    return n;
  }
  // The encoder takes float fields as their 32 raw bits, written as a decimal integer: 0.5f is
  // 0x3f000000 and becomes 1056964608.
  static std::string FloatJson(float v) { return std::to_string(FloatBitsOf(v)); }
  static uint32_t FloatBitsOf(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return bits;
  }

  // Set before the scope: the connection's threads read it from then on.
  FakeTime m_time{.tickMs = 1000000};
  // Holds a pointer to m_time, so it must be declared after it: members are built in order and
  // destroyed in reverse, and the scope ends before the time it points to.
  FakeTimeScope m_timeScope{&m_time};
  MsgChannel *m_channel = nullptr;
  std::vector<uint8_t> m_record;
};

// ---------------------------------------------------------------------------
// Clock

TEST_F(MissionClockTest, CountdownStartsFromTheServersElapsedTimeAndStopsAtZero) {
  // Starts non-zero to prove that the failing call writes 0 and does not merely leave the variable
  // alone.
  uint32_t ms = 7;
  EXPECT_FALSE(MissionCliGetCountdown(&ms));
  EXPECT_EQ(ms, 0u);

  // The fields are caption, flags, elapsed and limit. 60000 - 10000 leaves 50000, and flags 3 sets
  // both flag words of the notice to 1.
  ASSERT_EQ(Feed(R"([[391, ["Round", 3, 10000, 60000]]])"), 1u);
  EXPECT_EQ(Countdown(), 50000u);
  ASSERT_EQ(s_seen.size(), 1u);
  EXPECT_EQ(s_seen[0].message, (uint32_t)UI_MSG_MISSION_CLOCK);
  EXPECT_EQ(s_seen[0].words, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(s_seen[0].text, u"Round");

  // 10000 + 49999 is 59999 elapsed, so 1 ms is left. The next millisecond reaches the limit, and
  // an hour later the answer is still 0 instead of wrapping to a huge unsigned number.
  m_time.Advance(49999);
  EXPECT_EQ(Countdown(), 1u);
  m_time.Advance(1);
  EXPECT_EQ(Countdown(), 0u);
  m_time.Advance(3600000);
  EXPECT_EQ(Countdown(), 0u);

  // Without a limit the clock counts up.
  ASSERT_EQ(Feed(R"([[391, ["", 0, 500, 0]]])"), 1u);
  // An empty caption is announced as a removal, although the clock exists and goes on answering
  // the countdown.
  EXPECT_EQ(s_seen[1].message, (uint32_t)UI_MSG_MISSION_CLOCK_REMOVED);
  EXPECT_EQ(Countdown(), 500u);
  m_time.Advance(2000);
  EXPECT_EQ(Countdown(), 2500u);
}

TEST_F(MissionClockTest, ElapsedUpdatesOnlyEverMoveTheStartLater) {
  ASSERT_EQ(Feed(R"([[391, ["c", 0, 10000, 60000]]])"), 1u);
  s_seen.clear();
  // The rows build on each other, since the clock is not reset and time stands still between them.
  // A larger elapsed value means an earlier start: 12000 is ignored, 8000 moves the countdown to
  // 60000 - 8000 = 52000, and 9000 is then too early in its turn.
  struct Case {
    uint32_t elapsed;
    uint32_t expect;  // countdown after the message
    bool announced;
  } cases[] = {
      {12000, 50000, false},  // an earlier start: ignored
      {10000, 50000, false},  // no change
      {8000, 52000, true},    // a later start: taken
      {9000, 52000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    s_seen.clear();
    ASSERT_EQ(Feed("[[390, [" + std::to_string(c.elapsed) + "]]]"), 1u);
    EXPECT_EQ(Countdown(), c.expect);
    EXPECT_EQ(SeenCount(UI_MSG_MISSION_CLOCK), c.announced ? 1u : 0u);
  }

  // Stopped, the clock holds the value it was given and follows 390 both ways.
  s_seen.clear();
  // Stopping stores the elapsed time from the message, 20000, and broadcasts nothing. The 5000 ms
  // that pass afterwards do not count, which leaves 60000 - 20000.
  ASSERT_EQ(Feed(R"([[392, [20000]]])"), 1u);
  EXPECT_TRUE(s_seen.empty());
  m_time.Advance(5000);
  EXPECT_EQ(Countdown(), 40000u);
  // The first message changes 20000 to 15000 and is announced; the second repeats the value, so
  // one notice is expected for two messages.
  ASSERT_EQ(Feed(R"([[390, [15000]], [390, [15000]]])"), 1u);
  EXPECT_EQ(Countdown(), 45000u);
  EXPECT_EQ(SeenCount(UI_MSG_MISSION_CLOCK), 1u);

  ASSERT_EQ(Feed(R"([[393, ["New", 1]]])"), 1u);
  EXPECT_EQ(s_seen.back().text, u"New");
  // Flags 1 sets only the first flag word, where 3 set both.
  EXPECT_EQ(s_seen.back().words, (std::vector<uint32_t>{1, 0}));

  ASSERT_EQ(Feed(R"([[389, []]])"), 1u);
  EXPECT_EQ(s_seen.back().message, (uint32_t)UI_MSG_MISSION_CLOCK_REMOVED);
  uint32_t ms = 1;
  EXPECT_FALSE(MissionCliGetCountdown(&ms));

  // Without a clock every clock message is ignored.
  s_seen.clear();
  // An ignored clock message still returns 1 and keeps the connection, unlike a change to a
  // missing progress bar.
  ASSERT_EQ(Feed(R"([[390, [1]], [392, [1]], [393, ["x", 1]], [389, []]])"), 1u);
  EXPECT_TRUE(s_seen.empty());
  EXPECT_FALSE(MissionCliGetCountdown(&ms));
}

// ---------------------------------------------------------------------------
// Server settings

TEST_F(MissionClockTest, ConfigIntReadsOnlyMessage396ByExactName) {
  EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 16);
  // Messages 394 and 395 fill tables of their own, so the same name there must not change what the
  // getter reads.
  ASSERT_EQ(Feed(R"([[394, ["MsgQueueFlushMs", 40]], [395, ["MsgQueueFlushMs", "50"]]])"), 1u);
  EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 16);

  ASSERT_EQ(Feed(R"([[396, ["MsgQueueFlushMs", 33]], [396, ["CostumeRefreshFix", 0]]])"), 1u);
  EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 33);
  EXPECT_EQ(MissionCliGetConfigInt("msgqueueflushms", 16), 16);
  // A stored 0 has to win over the default of 1; a getter that took 0 for "not set" would fail
  // here.
  EXPECT_EQ(MissionCliGetConfigInt("CostumeRefreshFix", 1), 0);
  // The field travels unsigned and is read back as signed: 4294967295 is 0xffffffff, which is -1.
  ASSERT_EQ(Feed(R"([[396, ["MsgQueueFlushMs", 4294967295]]])"), 1u);
  EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), -1);

  // The end of the map connection forgets them.
  MissionCliReset(m_context);
  EXPECT_EQ(MissionCliGetConfigInt("MsgQueueFlushMs", 16), 16);
}

TEST_F(MissionClockTest, SettingsTablesStopGrowingAtTheirBound) {
  // Names s0 to s1023 fill the table exactly to its bound, which is still accepted; only the name
  // after that is refused.
  std::string batch = "[";
  for (uint32_t i = 0; i < MISSION_SETTINGS_MAX; ++i)
    batch += (i ? ", " : "") + std::string("[396, [\"s") + std::to_string(i) + "\", " +
             std::to_string(i) + "]]";
  batch += "]";
  ASSERT_EQ(Feed(batch), 1u);
  EXPECT_EQ(MissionCliGetConfigInt("s1023", -5), 1023);
  // Known names still change; a new one is refused and ends the connection.
  ASSERT_EQ(Feed(R"([[396, ["s7", 70]]])"), 1u);
  EXPECT_EQ(MissionCliGetConfigInt("s7", 0), 70);
  EXPECT_EQ(Feed(R"([[396, ["one more", 1]]])"), 0u);
  EXPECT_EQ(MissionCliGetConfigInt("one more", -5), -5);
  // The other tables keep their own counts.
  EXPECT_EQ(Feed(R"([[394, ["one more", 1]], [395, ["one more", "x"]]])"), 1u);
}

// ---------------------------------------------------------------------------
// Progress bars

TEST_F(MissionClockTest, BarsAnimateBetweenServerUpdatesWithinZeroToOne) {
  // The fields are id, caption, second caption, color, rate, value and the two UI values. Id 31 is
  // the highest one allowed.
  ASSERT_EQ(Feed("[[422, [3, \"Cap\", \"\", 255, " + FloatJson(-0.5f) + ", " + FloatJson(0.2f) +
                 ", 7, 8]], [422, [31, \"\", \"Two\", 5, " + FloatJson(0.25f) + ", " +
                 FloatJson(0.9f) + ", 0, 0]]]"),
            1u);
  ASSERT_EQ(s_seen.size(), 2u);
  EXPECT_EQ(s_seen[0].message, (uint32_t)UI_MSG_MISSION_BAR_ADDED);
  EXPECT_EQ(s_seen[1].words, (std::vector<uint32_t>{31}));

  MissionCliProgressBarInfo info;
  ASSERT_TRUE(MissionCliGetProgressBar(3, &info));
  EXPECT_EQ(info.id, 3u);
  EXPECT_EQ(std::u16string(info.caption), u"Cap");
  // An empty caption is reported as null, not as an empty string.
  EXPECT_EQ(info.caption2, nullptr);
  // Sent as 255 and read back as -1: the color is taken as a signed byte.
  EXPECT_EQ(info.color, -1);
  EXPECT_EQ(info.uiValues[0], 7u);
  EXPECT_EQ(info.uiValues[1], 8u);
  ASSERT_TRUE(MissionCliGetProgressBar(31, &info));
  EXPECT_EQ(info.caption, nullptr);
  EXPECT_EQ(std::u16string(info.caption2), u"Two");

  // Value plus rate times seconds: 0.2 - 0.5 * 0.2 = 0.1.
  MissionCliProgressUpdate(0.2f);
  ASSERT_TRUE(MissionCliGetProgressBar(3, &info));
  EXPECT_FLOAT_EQ(info.value, 0.1f);
  // Bar 3 would reach 0.1 - 0.5 * 0.8 = -0.3 and is held at 0. Bar 31 goes from 0.95 to 1.15 in
  // the same step and is held at 1.
  MissionCliProgressUpdate(0.8f);
  ASSERT_TRUE(MissionCliGetProgressBar(3, &info));
  EXPECT_EQ(info.value, 0.0f);
  MissionCliProgressUpdate(1.0f);
  ASSERT_TRUE(MissionCliGetProgressBar(3, &info));
  EXPECT_EQ(info.value, 0.0f);
  ASSERT_TRUE(MissionCliGetProgressBar(31, &info));
  EXPECT_EQ(info.value, 1.0f);

  // A value that is not a number is held at 0 rather than kept.
  s_seen.clear();
  // 0x7fc00000 is the bit pattern of a NaN, sent in the rate's place. 0.5 plus NaN times 0.1 is
  // NaN again, and since comparisons with NaN are false, a plain clamp by less-than and
  // greater-than would let it through.
  ASSERT_EQ(Feed("[[424, [31, 1, " + std::to_string(0x7fc00000u) + ", " + FloatJson(0.5f) +
                 ", 1, 2]], [425, [3, \"\", \"B\"]]]"),
            1u);
  EXPECT_EQ(s_seen.size(), 2u);
  EXPECT_EQ(s_seen[0].message, (uint32_t)UI_MSG_MISSION_BAR_CHANGED);
  MissionCliProgressUpdate(0.1f);
  ASSERT_TRUE(MissionCliGetProgressBar(31, &info));
  EXPECT_EQ(info.value, 0.0f);
  ASSERT_TRUE(MissionCliGetProgressBar(3, &info));
  EXPECT_EQ(info.caption, nullptr);
  EXPECT_EQ(std::u16string(info.caption2), u"B");

  s_seen.clear();
  ASSERT_EQ(Feed("[[423, [3]]]"), 1u);
  EXPECT_EQ(s_seen[0].message, (uint32_t)UI_MSG_MISSION_BAR_REMOVED);
  // info still holds bar 3 with its caption "B", so the two checks below prove that a failed
  // lookup overwrites the record.
  EXPECT_FALSE(MissionCliGetProgressBar(3, &info));
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(info.caption2, nullptr);
  // The id is free again.
  ASSERT_EQ(Feed("[[422, [3, \"\", \"\", 0, 0, 0, 0, 0]]]"), 1u);
  EXPECT_TRUE(MissionCliGetProgressBar(3, &info));
}

TEST_F(MissionClockTest, BarMessagesThatBreakTheIdRulesEndTheConnection) {
  const char *cases[] = {
      "[[422, [32, \"\", \"\", 0, 0, 0, 0, 0]]]",
      "[[422, [255, \"\", \"\", 0, 0, 0, 0, 0]]]",
      "[[423, [5]]]",
      "[[423, [200]]]",
      "[[424, [5, 0, 0, 0, 0, 0]]]",
      "[[425, [40, \"a\", \"b\"]]]",
      // The first bar under the id stays.
      "[[422, [4, \"\", \"\", 0, 0, 0, 0, 0]], [422, [4, \"\", \"\", 0, 0, 0, 0, 0]]]",
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    // Each case starts without bars. The last case comes last on purpose: no reset follows it, and
    // the bar 4 it leaves behind is what the closing loop looks for.
    MissionCliReset(m_context);
    EXPECT_EQ(Feed(c), 0u);
  }
  MissionCliProgressBarInfo info;
  for (uint32_t id : {4u, 5u, 32u, 255u})
    EXPECT_EQ(MissionCliGetProgressBar(id, &info), id == 4u) << id;
}

// ---------------------------------------------------------------------------
// Feats

TEST_F(MissionClockTest, FeatBoardsAreCachedForAMinuteAfterACompleteListing) {
  MissionCliRequestFeatBoard(2, 9);
  ASSERT_EQ(m_fake.SentWithId(MISSION_SEND_FEAT_REQUEST).size(), 1u);
  EXPECT_EQ(m_fake.sent.back().fields, (std::vector<uint32_t>{2, 9}));

  // The fields are category, value, board, entry index, second value, text and names. Entries
  // arrive silently and in no index order; only message 409 announces the board.
  ASSERT_EQ(Feed(R"([[408, [2, 11, 9, 3, 77, "Feat", [["Ann"], ["Bo"]]]],
                    [408, [2, 12, 9, 3, 78, "Later", [["Cy"]]]],
                    [408, [2, 13, 9, 0, 79, "", []]],
                    [409, [2, 9]]])"),
            1u);
  ASSERT_EQ(SeenCount(UI_MSG_MISSION_FEAT_BOARD), 1u);
  EXPECT_EQ(s_seen.back().words, (std::vector<uint32_t>{2, 9}));

  // The second entry under an index replaces the first.
  const MissionCliFeatEntry *e = MissionCliGetFeatEntry(2, 9, 3);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->value, 12u);
  EXPECT_EQ(e->secondValue, 78u);
  EXPECT_EQ(std::u16string(e->text), u"Later");
  ASSERT_EQ(e->nameCount, 1u);
  EXPECT_EQ(std::u16string(e->names[0]), u"Cy");
  EXPECT_EQ(e->names[1], nullptr);
  // Index 1 lies between the listed 0 and 3 but was never sent, index 4 is past the highest, and
  // board 8 is unknown: all three give null.
  EXPECT_EQ(MissionCliGetFeatEntry(2, 9, 1), nullptr);
  EXPECT_EQ(MissionCliGetFeatEntry(2, 9, 4), nullptr);
  EXPECT_EQ(MissionCliGetFeatEntry(2, 8, 0), nullptr);
  ASSERT_TRUE(MissionCliGetFeatEntry(2, 9, 0));

  // Within the minute the cache answers; after it the server is asked.
  m_time.Advance(59999);
  // At 59999 ms the cached board is still good, so the notice comes at once and nothing is sent.
  // At 60000 ms the cache has expired and a second request goes out.
  MissionCliRequestFeatBoard(2, 9);
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_FEAT_REQUEST).size(), 1u);
  EXPECT_EQ(SeenCount(UI_MSG_MISSION_FEAT_BOARD), 2u);
  m_time.Advance(1);
  MissionCliRequestFeatBoard(2, 9);
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_FEAT_REQUEST).size(), 2u);

  // A new listing starts afresh.
  ASSERT_EQ(Feed(R"([[408, [2, 1, 9, 1, 0, "New", []]]])"), 1u);
  // The first entry after a completed listing empties the board, so the old entries 3 and 0 are
  // gone before a new 409 arrives.
  EXPECT_EQ(MissionCliGetFeatEntry(2, 9, 3), nullptr);
  EXPECT_EQ(MissionCliGetFeatEntry(2, 9, 0), nullptr);
  ASSERT_TRUE(MissionCliGetFeatEntry(2, 9, 1));

  // A completion for a board never listed is ignored.
  s_seen.clear();
  ASSERT_EQ(Feed(R"([[409, [7, 7]]])"), 1u);
  EXPECT_TRUE(s_seen.empty());

  MissionCliReset(m_context);
  EXPECT_EQ(MissionCliGetFeatEntry(2, 9, 1), nullptr);
}

}  // namespace
