/*
 * Exercises the character client's queries on a property context made anew for each test, with a
 * host table that records broadcasts and chat lines instead of acting on them. A test either fills
 * the context's tables by hand or passes decoded messages to the receive dispatcher, then reads
 * the result back through the query functions. Coded maps are also decoded by a separate Python
 * script, and the two results must agree word for word. Preconditions are checked with death tests
 * that match the text of the assertion.
 */
#include "yv/char/cli/ccquery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/constskill.h"

namespace {

// The host's lambdas capture nothing, so what they are told has to go into globals. SetUp empties
// them, or one test would see the calls of the one before.
std::vector<uint32_t> g_broadcasts;
// Holds the first payload word of those broadcasts that carry a payload, so it can be shorter than
// g_broadcasts and the two must not be matched by index.
std::vector<uint32_t> g_broadcastArgs;
std::vector<std::u16string> g_chat;

// The entries are positional: their order has to follow the members of CharCliWorldHost. The
// queries among them give fixed, neutral answers; the two that receive a message or a chat line
// record it.
const CharCliWorldHost s_host = {
    [] { return (uint32_t)CHAR_MAP_KIND_EXPLORABLE; },
    [](float rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; },
    [](uint32_t, uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t msg, const uint32_t *payload, uint32_t words) {
      g_broadcasts.push_back(msg);
      // A broadcast without words may come with no payload to read, so the count is checked first.
      if (words)
        g_broadcastArgs.push_back(payload[0]);
    },
    [](uint32_t) { return 0u; },
    [](const char16_t *coded, uint32_t channel) {
      // The value of CHAR_CHAT_CHANNEL_NOTICE, written out so that a change of the constant is
      // noticed here.
      EXPECT_EQ(channel, 10u);
      g_chat.push_back(coded);
    },
};

class CharQueryTest : public ::testing::Test {
protected:
  // The order matters: the context must be current before CharCliGetContext is asked for it. The
  // earlier host is kept so that TearDown can put it back for other tests in the same program.
  void SetUp() override {
    g_broadcasts.clear();
    g_broadcastArgs.clear();
    g_chat.clear();
    m_prevHost = CharCliSetWorldHost(&s_host);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    c = CharCliGetContext();
  }
  // The context is taken out of use before it is destroyed, so that no destroyed context is ever
  // the current one.
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliSetWorldHost(m_prevHost);
  }

  // Hands the decoded record of a map message to the character handler.
  void Dispatch(std::vector<uint32_t> words) {
    // The first word is the message number and the rest are its fields, each stored as four bytes,
    // low byte first.
    std::vector<uint8_t> record(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
      BytePutLe32(record.data() + 4 * i, words[i]);
    CharCliRecvDispatch(record.data(), nullptr);
  }
  // Delivers a coded map the way the server does: 139, then 138 chunks
  // of up to 64 words.
  void SendMap(uint32_t x, uint32_t y, const std::vector<uint8_t> &data) {
    // Announces the unpadded byte count. With empty data the loop below sends nothing, so message
    // 139 alone has to complete the map.
    Dispatch({139, x, y, (uint32_t)data.size()});
    for (size_t at = 0; at < data.size(); at += 256) {
      std::vector<uint8_t> chunk(data.begin() + at,
                                 data.begin() + std::min(data.size(), at + 256));
      // Rounds the last chunk up to whole words with zero bytes. Seven bytes become eight, so the
      // message counts 2 words and delivers one byte more than was announced.
      chunk.resize((chunk.size() + 3) & ~3u);
      std::vector<uint32_t> words = {138, (uint32_t)chunk.size() / 4};
      for (size_t i = 0; i < chunk.size(); i += 4)
        words.push_back(ByteGetLe32(chunk.data() + i));
      // The decoded record has room for 64 data words whatever the count says, so a short chunk is
      // filled up with zeros after its count has been written.
      words.resize(2 + 64);
      Dispatch(words);
    }
  }
  std::vector<uint32_t> MapWords() {
    return std::vector<uint32_t>(c->mapBits.Ptr(), c->mapBits.Ptr() + c->mapBits.Count());
  }

  PropContext *m_context = nullptr;
  const CharCliWorldHost *m_prevHost = nullptr;
  CharCliContext *c = nullptr;
};

// ---------------------------------------------------------------------------
// Exploration map

// An independent decoder of the band coding, written from the format's rules.
const char *kMapOracle = R"(
import sys, struct
for line in sys.stdin:
    x, y, hexdata = line.split()
    x, y = int(x), int(y)
    data = bytes.fromhex(hexdata) if hexdata != '-' else b''
    bits = [0] * (x * y)
    pos = 0
    for band in range(y // 16):
        if len(data) - pos < 2:
            break
        (n,) = struct.unpack_from('<H', data, pos)
        pos += 2
        body = data[pos:pos + n]
        pos += len(body)
        out = []
        value, first, i = 0, True, 0
        while i < len(body):
            length = 0
            while True:
                b = body[i]; i += 1; length += b
                if b != 255 or i >= len(body):
                    break
            if not first:
                length += 1
            first = False
            out += [value] * length
            value ^= 1
        span = 16 * x
        out = out[:span]
        out = out[:len(out) // 32 * 32]
        bits[band * span: band * span + len(out)] = out
    words = []
    for w in range(x * y // 32):
        v = 0
        for b in range(32):
            v |= bits[w * 32 + b] << b
        words.append('%08x' % v)
    print(' '.join(words))
)";

// An empty map is written as "-" because the script splits each line into exactly three fields.
std::string Hex(const std::vector<uint8_t> &b) {
  return b.empty() ? "-" : HexBytes(b.data(), b.size());
}

TEST_F(CharQueryTest, MapDecodesLikeTheOracle) {
  struct Case {
    const char *name;
    uint32_t x, y;
    std::vector<uint8_t> data;
  };
  // A band starts with its byte count, low byte first: 40 for 20 runs of two bytes. A 255 carries
  // on into the next byte, and runs after the first are one longer than their bytes say, so they
  // measure 255, 269, 282, 295 and on. The fourth brings the sum to 1101, past the band's 64 * 16
  // = 1024 bits.
  std::vector<uint8_t> long_runs = {40, 0};
  for (int i = 0; i < 20; ++i) {
    long_runs.push_back(255);
    long_runs.push_back((uint8_t)(i * 13));
  }
  // In the first case the body 3, 255, 2, 0 means 3 clear, 255 + 2 + 1 = 258 set and 0 + 1 = 1
  // clear, 262 bits in all. Whole words alone are kept, so 256 of them are stored. In the partial
  // word case 41 set bits leave one full word and the last 9 are lost.
  const Case cases[] = {
      {"3 clear, 258 set, 1 clear", 32, 16, {4, 0, 3, 255, 2, 0}},
      {"two bands", 32, 32, {3, 0, 5, 7, 0, 2, 0, 0, 9}},
      {"band cut at the end of the data", 64, 32, {9, 0, 1, 2, 3}},
      {"runs past the band are dropped", 32, 16, {4, 0, 255, 255, 255, 255}},
      {"long runs", 64, 16, long_runs},
      {"a last partial word is not stored", 32, 16, {2, 0, 0, 40}},
      {"bands beyond the grid are ignored", 32, 16, {1, 0, 0, 1, 0, 5}},
      {"empty", 32, 32, {}},
  };
  std::ostringstream input;
  for (const Case &k : cases)
    input << k.x << ' ' << k.y << ' ' << Hex(k.data) << '\n';
  std::vector<std::string> expected = PythonRun(kMapOracle, input.str());
  // The loop below indexes expected by case, so a script that failed or printed too few lines has
  // to stop the test here.
  ASSERT_EQ(expected.size(), std::size(cases));

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &k = cases[i];
    SCOPED_TRACE(k.name);
    SendMap(k.x, k.y, k.data);
    EXPECT_EQ(CharCliMapGetDims()[0], k.x);
    EXPECT_EQ(CharCliMapGetDims()[1], k.y);
    std::ostringstream got;
    char buf[16];
    for (uint32_t w : MapWords()) {
      // Same eight digits, lower case and single spaces as the script prints, since the two are
      // compared as text.
      snprintf(buf, sizeof(buf), "%08x", w);
      got << (got.tellp() ? " " : "") << buf;
    }
    EXPECT_EQ(got.str(), expected[i]);
    // The receive buffer is let go once applied.
    EXPECT_EQ(c->accumMapInitData.Count(), 0u);
  }
}

TEST_F(CharQueryTest, MapBandRunsByBit) {
  // 3 clear, 258 set, 1 clear, and 250 set to fill the band's last word.
  SendMap(32, 16, {5, 0, 3, 255, 2, 0, 249});
  // The bytes give set bits 3 to 260, a clear bit 261 and set bits 262 to 511. That is 3 + 258 + 1
  // + 250 = 512 bits, the whole 32 x 16 grid in 16 words.
  const CBitArray *bits = CharCliMapGetBits();
  EXPECT_EQ(c->mapBits.Count(), 16u);
  for (uint32_t b = 0; b < 512; ++b)
    EXPECT_EQ(bits->BitTest(b), b >= 3 && b != 261) << b;
}

TEST_F(CharQueryTest, MapRevealMarksNeighbours) {
  // A 10 x 10 grid made by hand: the server only sends widths of 32.
  c->mapDims[0] = c->mapDims[1] = 10;
  // 100 cells need four words of 32 bits. The bit of a cell is y * 10 + x.
  c->mapBits.SetCount(4);
  c->mapBits.ZeroRange(0, 4);
  Dispatch({140, 0, 0});
  std::vector<uint32_t> set;
  for (uint32_t b = 0; b < 100; ++b)
    if (c->mapBits.BitTest(b))
      set.push_back(b);
  // The cell and its neighbours are marked. At (0, 0) those to the left and above do not exist,
  // which leaves (0, 0), (1, 0), (0, 1) and (1, 1).
  EXPECT_EQ(set, (std::vector<uint32_t>{0, 1, 10, 11}));
  EXPECT_EQ(g_broadcasts, (std::vector<uint32_t>{UI_MSG_CHAR_MAP_EXPLORED}));

  // The far corner clips the other way.
  CharCliMapExplore(9, 9);
  for (uint32_t b : {88u, 89u, 98u, 99u})
    EXPECT_TRUE(c->mapBits.BitTest(b)) << b;
  // Bit 87 is (7, 8) and bit 77 is (7, 7), both two columns away from the revealed cell.
  EXPECT_FALSE(c->mapBits.BitTest(87));
  EXPECT_FALSE(c->mapBits.BitTest(77));
}

TEST_F(CharQueryTest, BadMapMessagesAreDropped) {
  // Revealing before any map does nothing.
  CharCliMapExplore(1, 1);
  EXPECT_TRUE(g_broadcasts.empty());

  // A size far beyond any map allocates nothing, and its data goes nowhere.
  Dispatch({139, 32, 32, 0xFFFFFF00});
  EXPECT_EQ(c->accumMapInitData.Count(), 0u);
  std::vector<uint32_t> data(2 + 64, 0x01010101);
  data[0] = 138;
  data[1] = 64;
  Dispatch(data);
  EXPECT_EQ(c->mapBits.Count(), 0u);

  // So do grids that are not whole words wide or absurdly tall.
  Dispatch({139, 40, 16, 4});
  EXPECT_EQ(c->accumMapInitData.Count(), 0u);
  // With no bytes announced a good map would be applied at once, as the empty SendMap below shows,
  // so the check is on mapBits and not on the receive buffer.
  Dispatch({139, 32, 0x100000, 0});
  EXPECT_EQ(c->mapBits.Count(), 0u);

  // A reveal outside the grid is dropped.
  SendMap(32, 16, {});
  ASSERT_EQ(c->mapBits.Count(), 16u);
  // The first column and the first row past the grid. Taken as a plain bit index, (32, 0) would be
  // bit 32, which belongs to cell (0, 1).
  CharCliMapExplore(32, 0);
  CharCliMapExplore(0, 16);
  EXPECT_TRUE(g_broadcasts.empty());
  for (uint32_t w : MapWords())
    EXPECT_EQ(w, 0u);
}

// ---------------------------------------------------------------------------
// Mission bits, statistics, players

TEST_F(CharQueryTest, MissionStateFromPairs) {
  c->missionBits[0].BitSet(5);   // A
  c->missionBits[1].BitSet(5);   // B
  c->missionBits[1].BitSet(6);
  c->missionBits[2].BitSet(40);  // alt A
  // Bit 5 is in both sets, so 2 + 1 = 3. Bit 6 is in B alone and gives 1; bit 40 is in the other
  // pair's A and gives 2 there. Bit 100000 lies far past the stored words and must read as clear.
  struct {
    uint32_t bit, state, alt;
  } cases[] = {{5, 3, 0}, {6, 1, 0}, {40, 0, 2}, {7, 0, 0}, {100000, 0, 0}};
  for (auto &k : cases) {
    SCOPED_TRACE(k.bit);
    EXPECT_EQ(CharCliGetMissionState(k.bit), k.state);
    EXPECT_EQ(CharCliGetMissionStateAlt(k.bit), k.alt);
  }
}

TEST_F(CharQueryTest, StatisticsAndAllegiance) {
  // Equal values give 4, a larger stat 3 gives 1 and a larger stat 1 gives 0. The last row shows
  // that the comparison is unsigned: as a signed number 0x80000000 would be less than 1.
  struct {
    uint32_t s1, s3, allegiance;
  } cases[] = {{5, 5, 4}, {5, 9, 1}, {9, 5, 0}, {0, 0, 4}, {0x80000000u, 1, 0}};
  for (auto &k : cases) {
    c->stat[1].current = k.s1;
    c->stat[3].current = k.s3;
    EXPECT_EQ(CharCliGetFactionAllegiance(), k.allegiance) << k.s1 << " " << k.s3;
  }
  // 0x81 has bits 0 and 7 set, the two ends of the valid range.
  c->statVisibility = 0x81;
  EXPECT_TRUE(CharCliIsStatVisible(0));
  EXPECT_FALSE(CharCliIsStatVisible(1));
  EXPECT_TRUE(CharCliIsStatVisible(7));
  // 14 is the last statistic. The death patterns are regular expressions, hence the escaped
  // brackets.
  EXPECT_EQ(CharCliGetStat(14), 0u);
  EXPECT_DEATH(CharCliGetStat(15), "stat < arrsize\\(context->stat\\)");
  EXPECT_DEATH(CharCliIsStatVisible(8), "vis < CHAR_STATS_VIS");
}

TEST_F(CharQueryTest, StatFlushMakesPendingCurrent) {
  // The pending value comes first and the current one second. Statistic 5 has the same value
  // twice, so the flush must not announce it.
  c->stat[2] = {7, 3};
  c->stat[5] = {4, 4};
  c->stat[9] = {12, 11};
  c->pendingStat = 1;
  CharCliStatFlush();
  EXPECT_EQ(c->pendingStat, 0u);
  EXPECT_EQ(g_broadcastArgs, (std::vector<uint32_t>{2, 9}));
  EXPECT_EQ(CharCliGetStat(2), 7u);
  EXPECT_EQ(CharCliGetStat(9), 12u);

  // The rank's chat line names its tier.
  struct {
    // The tier is the highest multiple of 5 below the rank: (10 - 1) / 5 * 5 = 5, while 11 and 15
    // both give 10. Each rank differs from the one before it, as the flush passes over unchanged
    // values.
    uint32_t rank, tier;
  } tiers[] = {{10, 5}, {11, 10}, {15, 10}, {16, 15}};
  for (auto &k : tiers) {
    SCOPED_TRACE(k.rank);
    g_chat.clear();
    c->stat[9].pending = k.rank;
    c->pendingStat = 1;
    CharCliStatFlush();
    ASSERT_EQ(g_chat.size(), 1u);
    EXPECT_EQ(g_chat[0], std::u16string(TextEncodeIdArgs(84410, 1u, k.rank, 2u, k.tier, 0u)));
  }

  // The flush accounts for one outstanding change and requires that none is left after it, so 2
  // must stop it.
  c->pendingStat = 2;
  EXPECT_DEATH(CharCliStatFlush(), "!context->pendingStat");
}

TEST_F(CharQueryTest, PlayerFindByNameIsExact) {
  CharCliPlayerGet(2)->name = StrDup(u"Pebble");
  CharCliPlayerGet(4)->name = StrDup(u"pebble");
  CharCliPlayerGet(6)->name = StrDup(u"Pebble");
  // Ids 2 and 6 share the name and the lower one is found. Case counts, and a mere beginning of a
  // name does not match.
  EXPECT_EQ(CharCliPlayerFindByName(u"Pebble"), 2u);
  EXPECT_EQ(CharCliPlayerFindByName(u"pebble"), 4u);
  EXPECT_EQ(CharCliPlayerFindByName(u"Pebbl"), 0u);
  // A null text finds nobody, not even a player record that has no name.
  EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);

  EXPECT_FALSE(CharCliIsPvpCharacter());
  c->playerId = 4;
  CharCliPlayerGet(4)->info[CHAR_PLAYER_INFO_FLAGS] = CHAR_PLAYER_FLAG_PVP;
  EXPECT_TRUE(CharCliIsPvpCharacter());
  CharCliPlayerGet(4)->displayName = StrDup(u"Shown");
  CharCliPlayerGet(6)->displayName = StrDup(u"Other");
  EXPECT_EQ(StrCmp(CharCliPlayerGetDisplayName(4), u"Shown"), 0);
  // The chosen name replaces the display name of the local player, id 4 here, and leaves that of
  // player 6 alone.
  c->ownDisplayName = StrDup(u"Chosen");
  EXPECT_EQ(StrCmp(CharCliPlayerGetDisplayName(4), u"Chosen"), 0);
  EXPECT_EQ(StrCmp(CharCliPlayerGetDisplayName(6), u"Other"), 0);
  CharCliPlayerGet(4)->linkedPlayer = 6;
  EXPECT_EQ(CharCliPlayerGetLinkedData(4), CharCliPlayerGet(6));
  EXPECT_EQ(CharCliPlayerGetLinkedData(2), nullptr);
}

// ---------------------------------------------------------------------------
// Challenges, markers, titles

TEST_F(CharQueryTest, ChallengesAndTheActiveOne) {
  CharCliChallenge a = {};
  a.id = 7;
  a.name = StrDup(u"Gate");
  a.marker = {INFINITY, INFINITY, 0, 0};
  a.map = CHAR_CHALLENGE_NO_MAP;
  // Copies the pointers too, so b needs a name of its own or both records would hold the same
  // string.
  CharCliChallenge b = a;
  b.id = 9;
  b.name = StrDup(u"Well");
  b.flags = CHAR_CHALLENGE_FLAG_DESC_FILLED;
  b.description = StrDup(u"Deep");
  b.marker = {10, 20, 1, 0};
  b.map = 12;
  c->challengeSortArray.Add(a);
  c->challengeSortArray.Add(b);

  uint32_t cursor = 0;
  EXPECT_EQ(CharCliChallengeEnum(&cursor), 7u);
  EXPECT_EQ(CharCliChallengeEnum(&cursor), 9u);
  EXPECT_EQ(CharCliChallengeEnum(&cursor), CHAR_CHALLENGE_NONE);

  CharCliChallengeText text;
  CharCliChallengeGetText(7, &text);
  EXPECT_EQ(StrCmp(text.name, u"Gate"), 0);
  // Texts that were never filled in read as empty strings, not as null.
  EXPECT_EQ(StrCmp(text.text2, u""), 0);
  CharCliChallengeDesc desc;
  // Challenge 7 lacks CHAR_CHALLENGE_FLAG_DESC_FILLED, so there is no description to give yet.
  EXPECT_FALSE(CharCliChallengeGetDescription(7, &desc));
  ASSERT_TRUE(CharCliChallengeGetDescription(9, &desc));
  EXPECT_EQ(StrCmp(desc.description, u"Deep"), 0);
  EXPECT_EQ(StrCmp(desc.text3, u""), 0);
  EXPECT_DEATH(CharCliChallengeGetText(8, &text), "ptr");

  // An active id naming no challenge reports none.
  c->activeChallenge = 8;
  // Starts at 1 so that the expected 0 proves that the failing call writes its outputs.
  uint32_t id = 1, map = 0;
  CharCliPosition pos = {};
  EXPECT_FALSE(CharCliChallengeGetActive(&id, &pos, &map));
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(std::isinf(pos.x) && std::isinf(pos.y));
  EXPECT_EQ(map, 877u);
  c->activeChallenge = 9;
  EXPECT_TRUE(CharCliChallengeGetActive(&id, &pos, &map));
  EXPECT_EQ(id, 9u);
  EXPECT_EQ(pos.x, 10.0f);
  EXPECT_EQ(map, 12u);
}

TEST_F(CharQueryTest, MarkersSkipEmptySlots) {
  c->markerTable.SetCount(4);
  // Zeroed slots count as empty. Filled ones hold a marker whose id equals its index.
  c->markerTable.ZeroRange(0, 4);
  c->markerTable[1] = {1, {1.5f, 2, 3, 0}, 4, {5, 6}, 0, StrDup(u"Stone")};
  c->markerTable[3] = {3, {0, 0, 0, 0}, 9, {0, 0}, 0, nullptr};

  uint32_t cursor = 0;
  CharCliMarkerInfo m;
  ASSERT_TRUE(CharCliMarkerEnum(&cursor, &m));
  EXPECT_EQ(m.id, 1u);
  // The first words carry the bits of floats, so they are copied into a float rather than
  // converted as numbers.
  float x;
  memcpy(&x, &m.words[0], 4);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(m.words[4], 4u);
  EXPECT_EQ(m.words[6], 6u);
  ASSERT_TRUE(CharCliMarkerEnum(&cursor, &m));
  EXPECT_EQ(m.id, 3u);
  EXPECT_FALSE(CharCliMarkerEnum(&cursor, &m));

  EXPECT_TRUE(CharCliMarkerGet(1, &m));
  EXPECT_EQ(StrCmp(m.name, u"Stone"), 0);
  for (uint32_t missing : {0u, 2u, 50u}) {
    // A stale id shows that a failed lookup clears the result. 0 and 2 are empty slots and 50 is
    // past the table.
    m.id = 99;
    EXPECT_FALSE(CharCliMarkerGet(missing, &m)) << missing;
    EXPECT_EQ(m.id, 0u);
  }
}

TEST_F(CharQueryTest, TitlesWithPoints) {
  c->titleTable.SetCount(3);
  c->titleTable.ZeroRange(0, 3);
  c->titleTable[0].words[1] = 5;
  c->titleTable[2].words[1] = 8;
  uint32_t cursor = 0;
  // Title 0 is a real id, so the end of the enumeration cannot be 0 and is CHAR_CHALLENGE_NONE.
  // Title 1 has no points and is passed over.
  EXPECT_EQ(CharCliTitleEnum(&cursor), 0u);
  EXPECT_EQ(CharCliTitleEnum(&cursor), 2u);
  EXPECT_EQ(CharCliTitleEnum(&cursor), CHAR_CHALLENGE_NONE);
  EXPECT_EQ(CharCliTitleGetPoints(2), 8u);
  // Reading points tolerates an id past the table, whereas fetching the title itself asserts.
  EXPECT_EQ(CharCliTitleGetPoints(3), 0u);
  EXPECT_DEATH(CharCliTitleGet(3), "index < m_count");
}

TEST_F(CharQueryTest, SkillEnumStaysInChapterAndProfession) {
  // Every skill it yields matches, and every matching skill is yielded.
  const ConstSkill *probe = nullptr;
  // The first skill usable by players supplies a chapter and profession that are sure to have at
  // least one match.
  for (uint32_t id = 1; id <= CHAR_SKILL_ENUM_LAST && !probe; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->usableBy == SKILL_USABLE_BY_PLAYER)
      probe = s;
  }
  ASSERT_TRUE(probe);
  uint32_t expected = 0;
  for (uint32_t id = 1; id <= CHAR_SKILL_ENUM_LAST; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    expected += s->usableBy == SKILL_USABLE_BY_PLAYER && s->campaign == probe->campaign &&
                s->profession == probe->profession;
  }
  uint32_t cursor = 0, id = 0, count = 0, last = 0;
  while (CharCliSkillEnumByChapterProfession(probe->campaign, probe->profession, &cursor, &id)) {
    // Strictly rising ids rule out repeats, so the count below cannot be reached by yielding one
    // skill twice.
    EXPECT_GT(id, last);
    last = id;
    ++count;
  }
  EXPECT_EQ(count, expected);
}

}  // namespace
