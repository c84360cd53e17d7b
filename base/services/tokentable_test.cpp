/*
 * Runs small token tables against texts chosen to share hashed beginnings. The tables are
 * initialised more than once, so Init must also replace earlier contents. ExpectMatches checks the
 * result, the id and the cursor together, since a miss must leave the cursor in place.
 */
#include "base/services/tokentable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
  const char16_t *text;
  int32_t id;      // -1: no match
  uint32_t moved;  // characters the cursor moved
};

void ExpectMatches(const CTokenTable &table, std::initializer_list<MatchCase> cases) {
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
    const char16_t *cursor = c.text;
    // Not a token's id, so a miss proves that Match wrote -1.
    int32_t id = 99;
    EXPECT_EQ(table.Match(&cursor, &id), c.id != -1);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ((uint32_t)(cursor - c.text), c.moved);
  }
}

TEST(TokenTable, MatchFoldsCaseAndPrefersTheEarlierToken) {
  const TokenPair shortFirst[] = {{u"b", 1}, {u"bold", 2}, {u"i", 3}, {u"/b", 4}};
  CTokenTable table;
  table.Init(4, shortFirst);
  ExpectMatches(table, {
                           {u"bold>", 1, 1},  // same hash prefix: the earlier wins
                           {u"B", 1, 1},
                           {u"I>", 3, 1},
                           {u"/B>", 4, 2},
                           {u"x", -1, 0},
                           {u"", -1, 0},
                       });

  const TokenPair longFirst[] = {{u"bold", 2}, {u"b", 1}};
  table.Init(2, longFirst);
  // "bolt" hashes like "bold", fails on its fourth letter, and the probe goes on to "b".
  ExpectMatches(table, {{u"BOLD text", 2, 4}, {u"bolt", 1, 1}, {u"b", 1, 1}});

  // Hashing covers only the shortest token's length; a shorter text fails.
  const TokenPair words[] = {{u"color", 1}, {u"center", 2}, {u"colour", 3}, {u"br", 4}};
  // "br" limits the hash to two characters, so "color" and "colour" share a probe sequence;
  // "colour" fails against "color" at the fifth letter and goes on.
  table.Init(4, words);
  ExpectMatches(table, {{u"Color=red", 1, 5}, {u"colour", 3, 6}, {u"c", -1, 0}, {u"BR", 4, 2}});
}

TEST(TokenTable, FindTakesOnlyWholeTokens) {
  const TokenPair pairs[] = {{u"link", 10}, {u"linkx", 11}, {u"url", 12}, {u"img", 13},
                             {u"IMAGE", 14}};
  CTokenTable table;
  // Three characters are hashed, so "lin" and "links" reach the slot of "link" and only the whole
  // comparison rejects them.
  table.Init(5, pairs);
  struct Case {
    const char16_t *text;
    int32_t id;
  } cases[] = {
      {u"LINK", 10}, {u"linkX", 11}, {u"url", 12}, {u"image", 14},
      {u"lin", -1},  {u"links", -1}, {u"", -1},
  };
  for (const Case &c : cases) {
    int32_t id = 99;
    EXPECT_EQ(table.Find(c.text, &id), c.id != -1);
    EXPECT_EQ(id, c.id);
  }
}

TEST(TokenTableDeathTest, BadTables) {
  const TokenPair empty[] = {{u"a", 1}, {u"", 2}};
  CTokenTable table;
  EXPECT_DEATH(table.Init(0, empty), "count");
  // The empty token makes the shortest length 0, which leaves nothing to hash.
  EXPECT_DEATH(table.Init(2, empty), "m_hashLength");
}

}  // namespace
