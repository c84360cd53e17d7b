/*
 * Checks the constant tables through their public accessors. Some tests compare rows with literals
 * written here. Others rebuild the expected answer by a plain pass over the table and compare it
 * with the accessor's own grouping or cursor walk. Bounds are tested by passing the first index
 * past the end and matching the text of the assertion that ends the process. The tests share no
 * state, so their order does not matter.
 */
#include "yv/const/const.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Const, GivenRowsAndValues) {
  const uint8_t glow[GLOWS][3] = {{148, 94, 0},   {0, 148, 64},    {0, 0, 192},     {0, 128, 0},
                                  {128, 0, 128},  {192, 0, 0},     {167, 135, 233}, {0, 200, 200},
                                  {181, 142, 132}, {247, 247, 140}, {0, 96, 96}};
  for (uint32_t i = 0; i < GLOWS; ++i) {
    SCOPED_TRACE(i);
    const ConstGlow *row = ConstGlowGet(i);
    EXPECT_EQ(row->id, i);
    // Packs red into the lowest byte, then green and blue, leaving the top byte 0: row 0 is 148 |
    // 94 << 8 | 0 << 16 = 0x5e94.
    EXPECT_EQ(row->color, glow[i][0] | glow[i][1] << 8 | glow[i][2] << 16);
  }
  // Fields are index, value, name and points. The name 100298 in row 0 equals CONST_TEXT_NONE, the
  // "no text" id.
  const ConstFeatData feats[FEAT_DATA] = {
      {0, 3, 100298, 10},  {1, 272, 32475, 50},  {2, 230, 32476, 50},   {3, 273, 32474, 50},
      {4, 234, 32477, 50}, {5, 274, 32473, 50},  {6, 545, 40966, 50},   {7, 554, 40968, 50},
      {8, 555, 40970, 50}, {9, 467, 58567, 100}, {10, 467, 58567, 100}, {11, 37, 62388, 50},
      {12, 868, 97484, 100}};
  for (uint32_t i = 0; i < FEAT_DATA; ++i) {
    const ConstFeatData *row = ConstFeatGet(i);
    EXPECT_EQ(row->index, feats[i].index);
    EXPECT_EQ(row->value, feats[i].value);
    EXPECT_EQ(row->name, feats[i].name);
    EXPECT_EQ(row->points, feats[i].points);
  }
  EXPECT_EQ(ConstChapterGetContentName(5), 72577u);
  EXPECT_EQ(ConstChapterGetGroupName(1), 2155u);
  EXPECT_EQ(ConstChapterGetName(0), 2154u);
  EXPECT_EQ(ConstItemGetColorName(10), 2166u);
  EXPECT_EQ(ConstItemGetColorName(13), 92318u);
  EXPECT_EQ(ConstFontGet(0)->sizes[0], 14u);
  EXPECT_EQ(ConstFontGet(0)->sizes[1], 12u);
  // Ranges are {first, end}, so [4][0] is the start of slot 4 and [12][1] the end of the last of
  // the 13 script slots.
  EXPECT_EQ(ConstFontGetCharRanges()[4][0], 0x2010u);
  EXPECT_EQ(ConstFontGetCharRanges()[12][1], 0xffe7u);
  const char16_t *styles[] = {u"Body", u"Emphasis", u"Deemphasis", u"", u"", u"", u"",
                              u"Header1", u"Header2", u"BannerSub"};
  // Bounded by the list above, not by TEXT_STYLES: ten of the 15 rows are compared.
  for (uint32_t i = 0; i < std::size(styles); ++i) {
    EXPECT_EQ(ConstTxtStyleGet(i)->id, i);
    // Wrapped in a string so that the characters are compared, not the pointers.
    EXPECT_EQ(std::u16string(ConstTxtStyleGet(i)->name), styles[i]) << i;
  }
  uint32_t count = 0;
  ConstTextGetStringFlags(&count);
  EXPECT_EQ(count, CONST_TEXT_NONE);
}

TEST(Const, RegionPriceClass) {
  // Each case is {kind, language, expected class}. Kinds 0 and 1 answer 1 here, while the answers
  // for kind 2 change with the language; languages 0 and 17, the two ends of the range, both give
  // 2.
  const uint32_t cases[][3] = {{1, 2, 1}, {0, 3, 1}, {2, 2, 3}, {2, 3, 5}, {2, 4, 4},
                               {2, 5, 6}, {2, 0, 2}, {2, 17, 2}};
  for (const auto &c : cases) EXPECT_EQ(ConstStoreGetRegionPriceClass(c[0], c[1]), c[2]) << c[0] << ' ' << c[1];
}

TEST(Const, StoreCategoriesPartitionTheStoreInOrder) {
  // A std::set iterates in ascending order, so the n-th value met below is the n-th smallest
  // category byte in the store.
  std::set<uint32_t> categories;
  for (uint32_t i = 0; i < STORE_ENTRIES; ++i) categories.insert(ConstStoreGet(i)->category);
  std::set<const ConstStore *> seen;
  uint32_t index = 0;
  for (uint32_t category : categories) {
    SCOPED_TRACE(category);
    // The argument is a dense index counted from 0, not the category byte itself; ranges must come
    // back in ascending order of that byte.
    const ConstStoreRange range = ConstStoreGetCategory(index++);
    ASSERT_LT(range.first, range.last);
    for (const ConstStore *const *row = range.first; row < range.last; ++row) {
      EXPECT_EQ((*row)->category, category);
      // The insertion fails if a row pointer was already met, which catches a row listed twice or
      // in two categories.
      EXPECT_TRUE(seen.insert(*row).second);
    }
  }
  // As no row repeats, a count equal to STORE_ENTRIES means that no row was left out.
  EXPECT_EQ(seen.size(), size_t{STORE_ENTRIES});
  // After the loop index equals the number of distinct categories, which makes it the first
  // invalid one.
  EXPECT_DEATH(ConstStoreGetCategory(index), "category < s_categories");
}

TEST(Const, AttributesByProfession) {
  for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
    SCOPED_TRACE(profession);
    std::set<uint32_t> expect;
    // The expected set comes from asking each attribute for its profession, independently of the
    // cursor walk under test.
    for (uint32_t a = 0; a < ATTRIBUTES; ++a)
      if (ConstAttribGetProfession(a) == profession) expect.insert(a);
    std::set<uint32_t> got;
    uint32_t cursor = 0;
    // The walk keeps its position in cursor, which must start at 0 for each profession; ATTRIBUTES
    // is the end mark, not an attribute.
    for (uint32_t a; (a = ConstAttribFindByProfession(profession, &cursor)) != ATTRIBUTES;) {
      ASSERT_LE(got.size(), size_t{ATTRIBUTES});
      got.insert(a);
    }
    EXPECT_EQ(got, expect);
    // A finished walk stays finished.
    EXPECT_EQ(ConstAttribFindByProfession(profession, &cursor), uint32_t{ATTRIBUTES});
  }
}

TEST(Const, FeatWalkFindsEveryRowOfAKey) {
  for (uint32_t key : {0u, 7u, 52u, 53u, 1000u}) {
    uint32_t cursor = 0;
    uint32_t found = 0;
    while (const ConstFeat *feat = ConstFeatFindNext(key, &cursor)) {
      EXPECT_EQ(feat->key, key);
      ++found;
    }
    // Keys 0 and 7 have four rows, key 52 has one, and 53 and 1000 have none. Four rows for each
    // key from 0 to 51 plus that one make 52 * 4 + 1 = 209, which is FEATS.
    EXPECT_EQ(found, key <= 51 ? 4u : key == 52 ? 1u : 0u) << key;
  }
}

TEST(Const, WorldMapCells) {
  // Worlds without world-map images answer null before the cell is checked.
  EXPECT_EQ(ConstWorldMapGetChunkFile(7, {999, 999}), nullptr);
  EXPECT_EQ(ConstWorldMapGetSatelliteFile(8, {999, 999}), nullptr);
  const ConstWorldData *world = ConstWorldGet(2);
  // Cells count from 0, so this is the last valid one in both directions.
  EXPECT_NE(ConstWorldMapGetChunkFile(2, {world->chunkCX - 1, world->chunkCY - 1}), nullptr);
  // One coordinate is the first past the edge and the other is 0, so the named check is the one
  // that fails. The expected text is a regular expression, in which the unescaped dot also matches
  // a dot.
  EXPECT_DEATH(ConstWorldMapGetChunkFile(2, {world->chunkCX, 0}), "chunk.x < worldData.chunkCX");
  EXPECT_DEATH(ConstWorldMapGetParchmentFile(2, {0, world->parchmentCY}),
               "parchment.y < worldData.parchmentCY");
  uint32_t count = 0;
  const uint32_t counts[MISSION_WORLDS] = {362, 15, 168, 183, 123, 24};
  for (uint32_t w = 0; w < MISSION_WORLDS; ++w) {
    EXPECT_NE(ConstMissionGetWorldMissions(w, &count), nullptr);
    EXPECT_EQ(count, counts[w]);
  }
}

TEST(Const, StarterItemsAndUnlocks) {
  // A marker value: if it is still there after the call, second was never written.
  uint32_t second = 0xdead;
  // The highest valid value of each argument: chapters run from 1 to 5, types from 0 to 5 and
  // professions from 0 to 10.
  const uint32_t item = ConstItemGetStarterItem(5, 5, 10, &second);
  EXPECT_NE(second, 0xdeadu);
  EXPECT_EQ(ConstItemGetStarterItem(5, 5, 10, nullptr), item);
  std::set<uint32_t> ids;
  // Starts at 1, so row 0 is left out of the id, count and uniqueness checks.
  for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
    const ConstItemPvpUnlock *unlock = ConstItemPvpGetUnlock(i);
    EXPECT_GE(unlock->id, 10009u);
    EXPECT_LE(unlock->valueCount, 5u);
    EXPECT_TRUE(ids.insert(unlock->id).second);
  }
}

TEST(Const, ManifestsAndLicences) {
  const uint32_t files[] = {4711, 3659, 109};
  for (uint32_t kind = 0; kind < 3; ++kind) {
    const char16_t *prefix = nullptr;
    uint32_t file = 0;
    ConstManifestGetInfo(kind, &prefix, &file);
    EXPECT_NE(prefix, nullptr);
    EXPECT_EQ(file, files[kind]);
  }
  EXPECT_EQ(ConstManifestGetFileCount(), 381256u);
  for (uint32_t t = 0; t < EULAS; ++t) EXPECT_EQ(ConstEulaGet(t)->territory, t);
  // Left unset because the call must assert: kind 3 is the first without a case.
  const char16_t *prefix;
  uint32_t file;
  EXPECT_DEATH(ConstManifestGetInfo(3, &prefix, &file),
               "No valid case for switch variable 'manifest'");
}

// One out-of-range call and the regular expression its assertion message must match. The call is a
// plain function pointer, so the lambdas in the table cannot capture anything.
struct DeathCase {
  const char *text;
  void (*call)();
};

TEST(ConstDeathTest, BoundsAreAssertedWithTheirNames) {
  // Most cases pass the table's count, the first invalid index, and keep other arguments valid so
  // that the named assertion is the one that fires. Parentheses are escaped because they would
  // otherwise form a regular-expression group. Starter chapters count from 1, so that case passes
  // 0: the unsigned chapter - 1 wraps to 0xffffffff and fails the bound.
  const DeathCase cases[] = {
      {"index < arrsize\\(s_font\\)", [] { ConstFontGet(CONST_FONTS); }},
      {"index < arrsize\\(s_missionClientData\\)", [] { ConstMissionGetClientData(MISSIONS); }},
      {"language < arrsize\\(s_fileId\\)", [] { ConstTextGetFileIds(CONST_TEXT_LANGUAGES); }},
      {"index < ITEM_PVP_ITEM_COUNT", [] { ConstItemPvpGet(ITEM_PVP_ITEM_COUNT); }},
      {"unlockIndex < ITEM_PVP_UNLOCK_COUNT", [] { ConstItemPvpGetUnlock(ITEM_PVP_UNLOCK_COUNT); }},
      {"material < ITEM_MATERIALS", [] { ConstItemGetMaterialColor(ITEM_MATERIALS, 0); }},
      {"color < ITEM_COLORS", [] { ConstItemGetMaterialColor(0, ITEM_COLORS); }},
      {"formula < ITEM_FORMULAS", [] { ConstItemGetFormula(ITEM_FORMULAS); }},
      {"chapter - 1 < MISSION_CHAPTER_COUNT", [] { ConstItemGetStarterItem(0, 0, 0, nullptr); }},
      {"chapter < CHAPTERS", [] { ConstChapterGetName(CHAPTERS); }},
      {"world < WORLDS", [] { ConstWorldGet(WORLDS); }},
      {"attribute < arrsize\\(s_attrib\\)", [] { ConstAttribGetFlags(ATTRIBUTES); }},
      {"index < arrsize\\(s_titleClientData\\)", [] { ConstTitleGet(TITLES); }},
      {"index < arrsize\\(s_effect\\)", [] { ConstEffectGet(EFFECTS); }},
      {"index < arrsize\\(s_aura\\)", [] { ConstAuraGet(AURAS); }},
      {"index < arrsize\\(s_eula\\)", [] { ConstEulaGet(EULAS); }},
  };
  for (const DeathCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The call dies in a child process, so the loop goes on to the next case.
    EXPECT_DEATH(c.call(), c.text);
  }
}

}  // namespace
