/*
 * Builds table images in memory, loads them and compares results, table contents and orderings
 * with written-out expectations. Entries go through Table and Words to become bytes, Load hands
 * those to the table, and Order and Show turn an ordering into text such as "103:3 101:1". The
 * table outlives a test, so the fixture empties it after each one, and loops that load several
 * images also clear it before each load.
 */
#include "net/filecli/fcdep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  uint32_t fileId;
  uint32_t baseId;
  std::vector<uint32_t> deps;
};

// Shifts bytes out lowest first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
std::vector<uint8_t> Words(const std::vector<uint32_t> &words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k)
      out.push_back((uint8_t)(w >> (8 * k)));
  return out;
}

// Adds the header word and the closing 0 of each entry but checks nothing, so corrupt tables can
// be built too: {20, 2, {1}} becomes 20, 2, 1, 0.
std::vector<uint8_t> Table(const std::vector<Entry> &entries) {
  std::vector<uint32_t> words = {0};
  for (const Entry &e : entries) {
    words.push_back(e.fileId);
    words.push_back(e.baseId);
    words.insert(words.end(), e.deps.begin(), e.deps.end());
    words.push_back(0);
  }
  return Words(words);
}

uint32_t Load(const std::vector<uint8_t> &bytes) {
  return FcDepLoad((uint32_t)bytes.size(), bytes.data());
}

std::string Show(const TArray<FcDepPair> &list) {
  std::string s;
  for (uint32_t i = 0; i < list.Count(); ++i)
    s += (i ? " " : "") + std::to_string(list[i].fileId) + ":" + std::to_string(list[i].baseId);
  return s;
}

// The pairs go in with file id 0, so a file id in the returned text can only have come from the
// table. Each call uses a scratch of its own.
std::string Order(const std::vector<uint32_t> &baseIds, bool noExpand, bool *sound = nullptr) {
  TArray<FcDepPair> list;
  for (uint32_t b : baseIds)
    list.Add({0, b});
  FcDepScratch *scratch = nullptr;
  bool ok = FcDepOrder(&list, &scratch, noExpand);
  FcDepFreeScratch(&scratch);
  EXPECT_EQ(scratch, nullptr);
  if (sound)
    *sound = ok;
  return Show(list);
}

class FcDep : public testing::Test {
protected:
  void TearDown() override { FcDepClear(); }
};

TEST_F(FcDep, LoadResults) {
  // 32 bytes: 4 for the header, 12 for the first entry and 16 for the second.
  std::vector<uint8_t> good = Table({{10, 1, {}}, {20, 2, {1}}});
  std::vector<uint8_t> unterminated = good;
  // Leaves 28 bytes, so the second entry lacks its closing 0 and only the first is loaded.
  unterminated.resize(unterminated.size() - 4);
  std::vector<uint8_t> ragged = good;
  // With 33 bytes both entries load, and then a single byte remains where an entry would need 8.
  ragged.push_back(0);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t result;
    // Shows that entries read before an error stay. Errors of the final check leave every entry
    // in, such as all 4 of the longer cycle.
    uint32_t loaded;  // entries in the table afterwards
  } cases[] = {
      {"empty table", Words({0}), FCDEP_OK, 0},
      {"two entries", good, FCDEP_OK, 2},
      {"three bytes", {0, 0, 0}, FCDEP_ERROR_SHORT, 0},
      {"header 1", Words({1}), FCDEP_ERROR_HEADER, 0},
      {"entry of one word", Words({0, 10}), FCDEP_ERROR_SHORT, 0},
      {"file id 0", Words({0, 10, 1, 0, 0, 2, 0}), FCDEP_ERROR_FILE_ID, 1},
      {"base id 0", Words({0, 10, 0, 0}), FCDEP_ERROR_BASE_ID, 0},
      {"no terminator", Words({0, 10, 1}), FCDEP_ERROR_UNTERMINATED, 0},
      {"last terminator cut", unterminated, FCDEP_ERROR_UNTERMINATED, 1},
      {"a stray byte after the last entry", ragged, FCDEP_ERROR_SHORT, 2},
      {"base id twice", Table({{10, 1, {}}, {11, 1, {}}}), FCDEP_ERROR_REPEATED, 1},
      {"missing dependency", Table({{10, 1, {2}}}), FCDEP_ERROR_MISSING, 1},
      {"needs itself", Table({{10, 1, {1}}}), FCDEP_ERROR_CYCLE, 1},
      {"longer cycle", Table({{10, 1, {2}}, {20, 2, {3}}, {30, 3, {1}}, {40, 4, {}}}),
       FCDEP_ERROR_CYCLE, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FcDepClear();
    EXPECT_EQ(Load(c.bytes), c.result);
    TArray<FcDepPair> all;
    FcDepAll(&all);
    EXPECT_EQ(all.Count(), c.loaded);
    // The reader of old and new tables sees the same format errors, never
    // the ones that need the whole table.
    TArray<FcDepPair> pairs;
    uint32_t read = FcDepReadPairs((uint32_t)c.bytes.size(), c.bytes.data(), &pairs);
    // Relies on the numeric order of the results: those up to FCDEP_ERROR_UNTERMINATED come from
    // the parser, while the higher ones need the table and read as FCDEP_OK here.
    EXPECT_EQ(read, c.result <= FCDEP_ERROR_UNTERMINATED ? c.result : FCDEP_OK);
  }
}

TEST_F(FcDep, OrderPutsEveryDependencyFirstOnce) {
  // A needs B and C; B needs D; E needs C; F stands alone.
  ASSERT_EQ(Load(Table({{101, 1, {2, 3}}, {102, 2, {4}}, {103, 3, {}}, {104, 4, {}},
                        {105, 5, {3}}, {106, 6, {}}})),
            FCDEP_OK);
  // For {1, 5}, base id 3 is already out when 5 is reached, so only 105:5 follows. For {5, 1}, 3
  // comes out ahead of 5 and is not repeated for 1.
  struct Case {
    std::vector<uint32_t> in;
    bool noExpand;
    const char *out;
  } cases[] = {
      {{1}, false, "103:3 104:4 102:2 101:1"},  // dependencies last listed first
      {{1}, true, "101:1"},
      {{1, 5}, false, "103:3 104:4 102:2 101:1 105:5"},
      {{5, 1}, false, "103:3 105:5 104:4 102:2 101:1"},
      {{3, 1, 3}, false, "103:3 104:4 102:2 101:1"},
      {{99, 6, 98}, false, "106:6"},  // base ids without an entry are dropped
      {{}, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in) + (c.noExpand ? " no expand" : ""));
    // Starts as the opposite of what is expected, so the check fails if the call leaves it unset.
    bool sound = false;
    EXPECT_EQ(Order(c.in, c.noExpand, &sound), c.out);
    EXPECT_TRUE(sound);
  }
  // The orderings above must leave the table itself, and its load order, untouched.
  TArray<FcDepPair> all;
  FcDepAll(&all);
  EXPECT_EQ(Show(all), "101:1 102:2 103:3 104:4 105:5 106:6");
  EXPECT_EQ(FcDepGetFileId(4), 104u);
  EXPECT_EQ(FcDepGetFileId(7), 0u);
}

// A corrupt table is reported, and ordering over what it holds still ends
// with each base id once.
TEST_F(FcDep, CorruptTablesNeverLoop) {
  // Each load fails only in the check after parsing, so all entries are present for the ordering
  // to walk.
  struct Case {
    const char *name;
    std::vector<Entry> table;
    uint32_t load;
    std::vector<uint32_t> in;
    const char *out;
  } cases[] = {
      {"cycle", {{10, 1, {2}}, {20, 2, {3}}, {30, 3, {1}}}, FCDEP_ERROR_CYCLE, {1}, "30:3 20:2 10:1"},
      {"needs itself", {{10, 1, {1, 2}}, {20, 2, {}}}, FCDEP_ERROR_CYCLE, {1}, "20:2 10:1"},
      {"missing dependency", {{10, 1, {7, 2}}, {20, 2, {}}}, FCDEP_ERROR_MISSING, {1},
       "20:2 10:1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FcDepClear();
    EXPECT_EQ(Load(Table(c.table)), c.load);
    bool sound = true;
    EXPECT_EQ(Order(c.in, false, &sound), c.out);
    EXPECT_FALSE(sound);
  }
}

// One scratch serves many passes and large tables without growing per call.
TEST_F(FcDep, ScratchIsReusedAcrossCalls) {
  std::vector<Entry> chain;
  const uint32_t N = 5000;
  // Each base id needs the one below it, so ordering N opens the whole chain before base id 1,
  // which needs nothing, is emitted. The result must count up from 1.
  for (uint32_t b = 1; b <= N; ++b)
    chain.push_back({b + 1000000, b, b > 1 ? std::vector<uint32_t>{b - 1} : std::vector<uint32_t>{}});
  ASSERT_EQ(Load(Table(chain)), FCDEP_OK);
  FcDepScratch *scratch = nullptr;
  // Nodes left in the scratch by one pass would count as already met in the next and cut its list
  // short.
  for (int pass = 0; pass < 3; ++pass) {
    TArray<FcDepPair> list;
    list.Add({0, N});
    ASSERT_TRUE(FcDepOrder(&list, &scratch, false));
    ASSERT_EQ(list.Count(), N);
    for (uint32_t i = 0; i < N; ++i)
      ASSERT_EQ(list[i].baseId, i + 1);
  }
  FcDepFreeScratch(&scratch);
}

}  // namespace
