// Stage, pairing, description months and remembered instances of the
// tournament window.
#include "yv/ui/game/autotourn/atnmodel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/os/ostime.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"

namespace {

struct Fake {
  std::vector<AtnParty> parties;
};

bool ReadFake(void *param, uint32_t index, AtnParty *out) {
  Fake *f = (Fake *)param;
  if (index >= f->parties.size())
    return false;
  *out = f->parties[index];
  return true;
}

AtnParty Party(int32_t opponent, uint32_t status = 1, uint32_t active = 1) {
  AtnParty p = {};
  p.name = u"p";
  p.tag = u"";
  p.opponent = opponent;
  p.status = status;
  p.active = active;
  return p;
}

std::vector<std::pair<uint32_t, uint32_t>> KindsAndParties(const TArray<AtnRow> &rows) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < rows.Count(); ++i)
    out.push_back({rows[i].rowKind, rows[i].party});
  return out;
}

uint32_t DrainLog(LogQueue *log) {
  uint32_t lines = 0;
  unsigned severity;
  while (LogQueueRead(log, &severity))
    ++lines;
  return lines;
}

TEST(AtnPairFill, PairsAdjacentOpponentsAndListsTheRestAlone) {
  Fake f;
  // 0-1 pair; 2 alone; 3-4 both status 5; 5 names 6 while 6-7 pair.
  f.parties = {Party(1), Party(0), Party(-1), Party(4, 5), Party(3, 5),
               Party(6), Party(7), Party(6)};
  TArray<AtnRow> rows(16);
  AtnFillRows(1, 0, ReadFake, &f, &rows);
  using P = std::pair<uint32_t, uint32_t>;
  std::vector<P> want = {{0, 0}, {1, 1}, {2, 6}, {3, 7}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
  EXPECT_EQ(KindsAndParties(rows), want);
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    EXPECT_EQ(rows[i].group, (uint32_t)ATN_GROUP_ACTIVE);
    EXPECT_EQ(rows[i].stage, 1u);
  }

  // An opponent outside the instance or the party itself: a row of its own
  // and a log line each, never a pairing with whatever sits there.
  f.parties = {Party(99), Party(-1), Party(0), Party(3)};
  rows.SetCount(0);
  LogQueue *log = LogQueueOpen(0);
  AtnPairFill(ATN_GROUP_ACTIVE, 1, ReadFake, &f, &rows);
  EXPECT_EQ(DrainLog(log), 2u);  // 99, and 3 naming itself
  LogQueueClose(log);
  std::vector<P> alone = {{4, 0}, {4, 1}, {4, 2}, {4, 3}};
  EXPECT_EQ(KindsAndParties(rows), alone);
}

TEST(AtnPairFill, GroupsFollowStageAndSort) {
  Fake f;
  f.parties = {Party(1), Party(0, 1, 0), Party(-1, 1, 0), Party(-1)};
  struct Case {
    uint32_t stage, sort;
    std::vector<std::pair<uint32_t, uint32_t>> groupAndParty;
  } cases[] = {
      // Stage 0: one flat group of everyone.
      {0, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      // Stage 1 paired: the inactive opponent stays with its partner, the
      // inactive single is left out.
      {1, 0, {{1, 0}, {1, 1}, {1, 3}}},
      {1, 1, {{1, 0}, {1, 3}}},
      // Stage 2: the active ones paired, then everyone flat.
      {2, 0, {{1, 0}, {1, 1}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {3, 0, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {3, 1, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " sort " << c.sort);
    TArray<AtnRow> rows(16);
    AtnFillRows(c.stage, c.sort, ReadFake, &f, &rows);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (uint32_t i = 0; i < rows.Count(); ++i)
      got.push_back({rows[i].group, rows[i].party});
    EXPECT_EQ(got, c.groupAndParty);
  }
}

TEST(AtnTournament, StageFollowsPeriodAndRounds) {
  struct Case {
    uint32_t period, current, count, stage;
  } cases[] = {
      {1, 3, 5, 0}, {0, 0, 5, 1}, {2, 5, 5, 3}, {0, 2, 5, 2}, {1, 0, 0, 0}, {4, 0, 0, 1},
  };
  for (const Case &c : cases) {
    AtnTourn t = {};
    t.period = c.period;
    t.currentRound = c.current;
    t.roundCount = c.count;
    EXPECT_EQ(AtnTournamentStage(t), c.stage) << c.period << " " << c.current << "/" << c.count;
  }
  EXPECT_EQ(AtnGroupName(1, 1), 73507u);
  EXPECT_EQ(AtnGroupName(2, 1), 73508u);
  EXPECT_EQ(AtnGroupName(2, 2), 73509u);
  EXPECT_EQ(AtnGroupName(3, 2), (uint32_t)ATN_NO_TEXT);
}

TEST(AtnTournament, ListOrderIsStartThenId) {
  AtnTourn a = {}, b = {}, c = {};
  a.tournamentId = 9, a.startTime = 100;
  b.tournamentId = 3, b.startTime = 100;
  c.tournamentId = 1, c.startTime = 200;
  EXPECT_TRUE(AtnTournamentCompare(a, b));   // same second: by id
  EXPECT_FALSE(AtnTournamentCompare(b, a));
  EXPECT_TRUE(AtnTournamentCompare(c, a));   // later start goes after
  EXPECT_FALSE(AtnTournamentCompare(a, a));
}

TEST(AtnTournament, DescriptionMonthsAsTabled) {
  // month: A C S R P
  const uint32_t table[13][6] = {
      {1, 41160, 39732, 10696, 10690, 10666},  {2, 39738, 22084, 22072, 22078, 10696},
      {3, 10660, 10666, 41564, 39732, 10690},  {4, 10702, 41564, 22078, 22084, 39738},
      {5, 39738, 22078, 22072, 10690, 10666},  {6, 22066, 22084, 10690, 22078, 39732},
      {7, 10660, 22078, 39732, 41564, 39738},  {8, 10702, 10690, 22072, 10666, 41160},
      {9, 41564, 10696, 41160, 22066, 39732},  {10, 22072, 39732, 22084, 10702, 41564},
      {11, 41160, 22078, 10678, 22072, 22084}, {12, 10660, 10696, 10690, 10666, 39732},
      {13, 10666, 10666, 10666, 10666, 10666},
  };
  for (const auto &row : table) {
    AtnMonthTexts m = AtnDescriptionMonthTexts(row[0]);
    EXPECT_EQ((std::vector<uint32_t>{m.a, m.c, m.s, m.r, m.p}),
              (std::vector<uint32_t>(row + 1, row + 6)))
        << "month " << row[0];
  }
  // The month is that of the end time on the local clock (UTC here):
  // 2026-04-30 23:59:59 is April, one second later May.
  setenv("TZ", "UTC", 1);
  tzset();
  AtnTourn t = {};
  t.type = 1;
  t.endTime = 799286399;  // seconds since 2001-01-01
  EXPECT_EQ(AtnEndMonth(t), 4u);
  AtnMonthTexts april = AtnDescriptionMonthTexts(AtnEndMonth(t));
  EXPECT_EQ((std::vector<uint32_t>{april.a, april.c, april.s, april.r, april.p}),
            (std::vector<uint32_t>{10702, 41564, 22078, 22084, 39738}));
  t.endTime += 1;
  EXPECT_EQ(AtnEndMonth(t), 5u);
}

TEST(AtnContext, RemembersInstancesByTournamentId) {
  AtnContextCreate();
  struct Case {
    uint32_t remembered, asked, count, registered, want;
  } cases[] = {
      {0, 0, 4, 0, 1},   // nothing remembered or registered
      {0, 0, 4, 3, 3},   // the registered instance
      {4, 0, 4, 2, 4},   // equal to the count stays
      {5, 0, 4, 2, 2},   // above the count: the registered one
      {5, 0, 4, 0, 1},   // ... or 1
      {2, 3, 4, 1, 3},   // an explicit choice wins
  };
  for (const Case &c : cases) {
    AtnContextReset();
    if (c.remembered)
      AtnContextSetInstance(7, c.remembered);
    EXPECT_EQ(AtnChooseInstance(7, c.asked, c.count, c.registered), c.want);
    EXPECT_EQ(AtnContextGetInstance(7), c.want);
  }
  // A tournament id near the top of the range is one entry, not an array
  // grown to reach it.
  AtnContextReset();
  EXPECT_EQ(AtnChooseInstance(0xFFFFFFF0u, 0, 1, 0), 1u);
  EXPECT_EQ(AtnContextCount(), 1u);
  EXPECT_EQ(AtnContextGetInstance(5), 0u);
  AtnContextReset();
  EXPECT_EQ(AtnContextCount(), 0u);
  AtnContextDestroy();
}

}  // namespace
