#include "yv/char/cli/ccscore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

struct ScoreFake {
  std::vector<UiNote> notes;
};
ScoreFake *s_scoreFake;

const CharCliScoreHost SCORE_HOST = {
    [](uint32_t message, const void *payload) {
      UiNote note{message, {}};
      if (message == UI_MSG_CHAR_SCORE_SLICE)
        note.words = {*static_cast<const uint32_t *>(payload)};
      s_scoreFake->notes.push_back(note);
    },
};

class CharCliScoreTest : public testing::Test {
protected:
  void SetUp() override {
    s_scoreFake = &fake;
    CharCliScoreSetHost(&SCORE_HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliScoreSetHost(nullptr);
    s_scoreFake = nullptr;
  }

  static bool Recv(uint32_t message, std::vector<uint32_t> values) {
    const CharRecvCall call{message, "", (uint32_t)values.size(), values.data(), 0, nullptr};
    return CharCliScoreRecv(&call);
  }
  // Message 192 as the decoder hands it on: the count, then the words.
  static void Data(std::vector<uint32_t> words) {
    words.insert(words.begin(), (uint32_t)words.size());
    EXPECT_TRUE(Recv(192, words));
  }
  static std::vector<uint32_t> Column(uint32_t series, uint32_t column) {
    TArray<uint32_t> out;
    out.Add(99);  // the history is appended after what is there
    CharCliScoreGetHistory(series, column, &out);
    return std::vector<uint32_t>(out.Ptr() + 1, out.Term());
  }
  static std::vector<uint32_t> Enumerated() {
    std::vector<uint32_t> series;
    uint32_t cursor = 0;
    while (uint32_t s = CharCliScoreEnum(&cursor))
      series.push_back(s);
    return series;
  }
  static CharCliContext *Context() { return CharCliGetContext(); }

  ScoreFake fake;
  LogLines log;
  PropContext *m_context = nullptr;
};

TEST_F(CharCliScoreTest, HistoryFillsTheSelectedSeriesInMaskOrder) {
  // The words may come in several messages.
  Data({0, 1, 2, 3, 4, 5, 6});
  Data({7, 8, 9, 10, 11});
  EXPECT_TRUE(Recv(194, {2, 0x6}));

  ASSERT_EQ(Context()->scoreState.Count(), 3u);
  EXPECT_EQ(Context()->scoreState[0]->samples.Count(), 0u);
  EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(Column(1, 2), (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(Column(2, 1), (std::vector<uint32_t>{7, 10}));
  EXPECT_EQ(Enumerated(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Context()->scoreStateWord, 2u);
  EXPECT_EQ(Context()->accumScoreList.Count(), 0u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SCORE_HISTORY, {}}}));

  // A new history replaces the old one whole: series 2 is gone.
  Data({20, 21, 22});
  EXPECT_TRUE(Recv(194, {1, 0x1}));
  EXPECT_EQ(Context()->scoreState.Count(), 1u);
  EXPECT_EQ(Column(0, 1), (std::vector<uint32_t>{21}));
  EXPECT_EQ(Enumerated(), (std::vector<uint32_t>{}));  // series 0 ends the walk
  EXPECT_EQ(Context()->scoreStateWord, 1u);
}

TEST_F(CharCliScoreTest, SliceAppendsOneSampleToEachSelectedSeries) {
  Data({1, 2, 3, 4, 5, 6});
  Recv(194, {2, 0x2});
  fake.notes.clear();

  // Series 3 is selected for the first time: it gets zero samples first.
  Data({30, 31, 32, 40, 41, 42});
  EXPECT_TRUE(Recv(195, {2, 0xA}));
  EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{1, 4, 30}));
  EXPECT_EQ(Column(3, 2), (std::vector<uint32_t>{0, 0, 42}));
  EXPECT_EQ(Context()->scoreState[2]->samples.Count(), 0u);
  EXPECT_EQ(Context()->scoreStateWord, 3u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SCORE_SLICE, {3}}}));
  // The word buffer is kept for the next slice.
  EXPECT_EQ(Context()->accumScoreList.Count(), 0u);
  EXPECT_NE(Context()->accumScoreList.Ptr(), nullptr);

  // A series left out of a slice falls behind and is zero-filled later.
  Data({50, 51, 52});
  Recv(195, {3, 0x8});
  Data({60, 61, 62});
  Recv(195, {4, 0x2});
  EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{1, 4, 30, 0, 60}));
  EXPECT_EQ(Column(3, 0), (std::vector<uint32_t>{0, 0, 40, 50}));
  EXPECT_EQ(Enumerated(), (std::vector<uint32_t>{1, 3}));
}

// Each case starts from a history of one series (1) and two slices.
TEST_F(CharCliScoreTest, MessagesThatDoNotFitAreIgnored) {
  struct Case {
    const char *name;
    std::vector<uint32_t> data;  // message 192 as sent, count first
    uint32_t message;
    std::vector<uint32_t> args;
    const char *logged;
  };
  const Case cases[] = {
      {"history short of words", {5, 1, 2, 3, 4, 5}, 194, {2, 0x1}, "ScoreHistoryReset"},
      {"history with words over", {7, 1, 2, 3, 4, 5, 6, 7}, 194, {2, 0x1}, "ScoreHistoryReset"},
      {"history too long", {0}, 194, {CHAR_SCORE_MAX_SLICES + 1, 0}, "ScoreHistoryReset"},
      {"slice out of order", {3, 1, 2, 3}, 195, {3, 0x1}, "ScoreSliceSet"},
      {"slice repeated", {3, 1, 2, 3}, 195, {1, 0x1}, "ScoreSliceSet"},
      {"slice short of words", {3, 1, 2, 3}, 195, {2, 0x3}, "ScoreSliceSet"},
      // The count says more than the message holds: nothing is collected,
      // so the slice that follows is short too.
      {"count past the words", {0xFFFFFFFF, 1, 2, 3}, 195, {2, 0x1}, "ScoreDataAppend"},
      {"history without its values", {0}, 194, {2}, "CharCliScoreRecv"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Data({7, 8, 9, 10, 11, 12});
    Recv(194, {2, 0x2});
    fake.notes.clear();
    log.Take();

    EXPECT_TRUE(Recv(192, c.data));
    EXPECT_TRUE(Recv(c.message, c.args));

    EXPECT_EQ(Context()->scoreStateWord, 2u);
    ASSERT_EQ(Context()->scoreState.Count(), 2u);
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{7, 10}));
    EXPECT_TRUE(fake.notes.empty());
    std::vector<std::string> lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    if (c.args.size() == 2) {  // a rejected update does not leave its words behind
      EXPECT_EQ(Context()->accumScoreList.Count(), 0u);
    }
    Context()->accumScoreList.Clear();
  }
}

TEST_F(CharCliScoreTest, SliceCountIsBounded) {
  // An empty mask needs no words, so any slice count fits the word check;
  // the bound keeps the next slice from growing a series past it.
  EXPECT_TRUE(Recv(194, {CHAR_SCORE_MAX_SLICES, 0}));
  EXPECT_EQ(Context()->scoreStateWord, (uint32_t)CHAR_SCORE_MAX_SLICES);
  Data({1, 2, 3});
  Recv(195, {CHAR_SCORE_MAX_SLICES, 0x1});
  EXPECT_EQ(Context()->scoreState.Count(), 0u);
  EXPECT_EQ(Context()->scoreStateWord, (uint32_t)CHAR_SCORE_MAX_SLICES);
}

TEST_F(CharCliScoreTest, MapChangeKeepsTheHistoryAndDropsPendingWords) {
  Data({1, 2, 3});
  Recv(194, {1, 0x2});
  Data({4, 5, 6});
  CharCliReset();
  EXPECT_EQ(Context()->accumScoreList.Count(), 0u);
  EXPECT_EQ(Column(1, 1), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Context()->scoreStateWord, 1u);
}

TEST_F(CharCliScoreTest, OtherMessagesAreLeftAlone) {
  EXPECT_FALSE(Recv(193, {1, 2}));
  EXPECT_FALSE(Recv(196, {1, 2}));
}

TEST_F(CharCliScoreTest, TheClientsReceiversRouteTheScoreMessages) {
  const CharRecvProc receivers = CharCliSetRecvProc(nullptr);
  CharCliSetRecvProc(receivers);
  const uint32_t data[] = {3, 1, 2, 3};
  const uint32_t history[] = {1, 0x2};
  const CharRecvCall calls[] = {{192, "ScoreDataAppend", 4, data, 0, nullptr},
                                {194, "ScoreHistoryReset", 2, history, 0, nullptr}};
  for (const CharRecvCall &call : calls)
    receivers(&call);
  EXPECT_EQ(Column(1, 2), (std::vector<uint32_t>{3}));
  EXPECT_EQ(fake.notes.size(), 1u);
}

}  // namespace
