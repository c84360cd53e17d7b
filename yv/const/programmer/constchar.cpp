/*
 * Holds character constants: text tables read by index, appearance choices, and picks that change
 * by the week. An appearance choice has two forms, a local index within a group and a global index
 * within a profession. MapLocal turns local into global; Resolve goes the other way by trying
 * MapLocal on the choices counted in s_appearanceCount. Counts, maps and create totals therefore
 * describe the same data and must change together.
 */
#include "yv/const/const.h"
#include "yv/const/programmer/programmer_internal.h"

#include "base/rtl/time.h"

namespace {

const uint32_t s_charProfession[] = {2040, 2041, 2042, 2043, 2044, 2045,
                                     2046, 2047, 2048, 31548, 31549};
const uint32_t s_charProfessionAbbrev[] = {2049, 2050, 2051, 2052, 2053, 2054,
                                           2055, 2056, 2057, 31553, 31554};
const uint32_t s_charProfessionDesc[] = {2058, 2059, 2060, 2061, 2062, 2063,
                                         2064, 2065, 2066, 31556, 34524};
// These are not the group indexes of the appearance tables: profession 7 has chapter 2 here, but
// its choices lie in group 1.
const uint32_t s_profChapter[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
// Ties only the name table to CHAR_PROFESSIONS; the other three profession tables are bounded by
// their own length in their lookups.
static_assert(arrsize(s_charProfession) == CHAR_PROFESSIONS);

// In a table with a stated size, an extra entry fails to compile, but a forgotten one would read
// as 0.
const uint32_t s_charCondition[CHAR_CONDITIONS] = {24968, 24970, 24972, 24974, 24976,
                                                   24978, 24980, 24982, 24984};
// Damage types 7 and 13 share their texts.
const uint32_t s_charDamage[CHAR_DAMAGE_TYPES] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                                  2009, 2010, 2012, 2013, 2005, 2011, 2009};
// Same order as s_charDamage, each id 13 above its partner: 2001 goes with 2014.
const uint32_t s_charDamageWord[CHAR_DAMAGE_TYPES] = {2014, 2015, 2016, 2017, 2019,
                                                      2020, 2021, 2022, 2023, 2025,
                                                      2026, 2018, 2024, 2022};
const uint32_t s_charFaction[CHAR_FACTIONS] = {27709, 27710, 27711, 95122};
const uint32_t s_charKind[CHAR_KINDS] = {2039, 2028, 2038, 2035, 2036, 2033,
                                         2031, 2037, 2029, 2030, 2032, 2034};
// Same order as s_charKind, each id 369 above its partner: 2039 goes with 2408.
const uint32_t s_charKindSlaying[CHAR_KINDS] = {2408, 2397, 2407, 2404, 2405, 2402,
                                                2400, 2406, 2398, 2399, 2401, 2403};
// Entry 0 only keeps the indexes aligned, since the lookup rejects CHAR_MISSION_MEDAL_NONE before
// it reads.
const uint32_t s_charMissionMedal[CHAR_MISSION_MEDALS] = {CONST_TEXT_NONE, 33633, 33635, 33634};

// ---- Appearance choices ----------------------------------------------------

// Choice counts of the kinds that have choices, by kind, group, sex and
// profession 1..10.
enum { KIND_FACE, KIND_HAIR_COLOR, KIND_HAIR_STYLE, KIND_SKIN_COLOR, KINDS_WITH_CHOICES };
// Professions 1 to 6 have choices in all three groups, 7 and 8 only in group 1, 9 and 10 only in
// group 2. Where a group is mapped by a list, the count here must not exceed the list's length, or
// the search in Resolve trips the assert in MapLocal.
const uint8_t s_appearanceCount[KINDS_WITH_CHOICES][3][2][10] = {
    {{{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
     {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}}},
    {{{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
     {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
     {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}},
    {{{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
     {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
     {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}}},
    {{{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
     {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}},
};

// Packs the appearances that have choices into rows of s_appearanceCount. The -1 for the others
// must be caught before it is used as an index.
int KindIndex(uint32_t appearance) {
  switch (appearance) {
    case CHAR_APPEARANCE_FACE: return KIND_FACE;
    case CHAR_APPEARANCE_HAIR_COLOR: return KIND_HAIR_COLOR;
    case CHAR_APPEARANCE_HAIR_STYLE: return KIND_HAIR_STYLE;
    case CHAR_APPEARANCE_SKIN_COLOR: return KIND_SKIN_COLOR;
    default: return -1;
  }
}

// How a group's local choices map to global indexes: from an offset, or
// through a list where a choice that repeats an earlier group's look maps to
// that look's index. Group 0 is always the identity.
struct GroupMap {
  // The number of different looks in the earlier groups. Skin colours of profession 1 have 8 in
  // group 0 and 6 new ones in SC1_1, so group 2 starts at 14.
  uint8_t offset;
  const uint8_t *list;  // null: offset + local
  // Bounds the local index for a list. It is 0 for an offset map, where MapLocal does not check
  // the local index.
  uint8_t count;        // of the list
  // Needed because an absent group and a map with offset 0 are otherwise alike: both have a null
  // list and offset 0.
  bool present;
};
#define OFF(n) {n, nullptr, 0, true}
// sizeof gives the number of entries only because the lists hold single bytes.
#define LIST(a) {0, a, sizeof(a), true}
#define NONE {0, nullptr, 0, false}

// Hair colours.
const uint8_t HC1_1[] = {5, 2, 0, 6, 3, 1, 4, 7};
// Four of these entries are new looks, 7 to 10, after the 7 of group 0. The others repeat group 0,
// so group 2 starts at 11.
const uint8_t HC2_1[] = {7, 8, 4, 0, 2, 3, 9, 10};
const uint8_t HC3_1[] = {5, 6, 3, 7, 1};
const uint8_t HC4_1[] = {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9};
const uint8_t HC5_1[] = {8, 7, 9, 10, 5, 11, 12, 13};
const uint8_t HC6_1[] = {10, 0, 4, 2, 11, 12, 1, 13, 6, 5};
// Skin colours.
const uint8_t SC1_1[] = {8, 9, 10, 11, 12, 0, 13};
const uint8_t SC2_1[] = {7, 8, 9, 10, 11, 0, 12};
const uint8_t SC3_1[] = {7, 8, 9, 10, 11, 0};
const uint8_t SC5_1[] = {6, 7, 8, 9, 10, 0};
// A list may also point into group 1: the last entry, 6, is the look that SC5_1 gives its first
// choice.
const uint8_t SC5_2[] = {11, 12, 13, 14, 15, 16, 17, 6};
const uint8_t SC6_1[] = {9, 10, 11, 12, 13, 0};
// Hair styles by sex.
const uint8_t HS01_2[] = {18, 0, 19, 20, 21, 22, 23, 24, 25};
const uint8_t HS03_1[] = {0, 12, 13, 14, 15, 16, 17, 18};
const uint8_t HS03_2[] = {0, 19, 20, 21, 22, 23, 24, 25, 26, 27};
const uint8_t HS13_1[] = {10, 11, 12, 13, 14, 15, 4, 16, 17, 18};
const uint8_t HS13_2[] = {19, 20, 21, 4, 22, 23, 24, 25};

// [profession 1..10][group 1..2]
const GroupMap s_hairColorMap[10][2] = {
    {LIST(HC1_1), OFF(8)},  {LIST(HC2_1), OFF(11)}, {LIST(HC3_1), OFF(8)},
    {LIST(HC4_1), OFF(12)}, {LIST(HC5_1), OFF(14)}, {LIST(HC6_1), OFF(14)},
    {OFF(0), NONE},         {OFF(0), NONE},         {NONE, OFF(0)},
    {NONE, OFF(0)},
};
// Professions 3 and 4 can share SC3_1 because both have 7 skin colours in group 0 and 6 in group
// 1.
const GroupMap s_skinColorMap[10][2] = {
    {LIST(SC1_1), OFF(14)}, {LIST(SC2_1), OFF(13)},  {LIST(SC3_1), OFF(12)},
    {LIST(SC3_1), OFF(12)}, {LIST(SC5_1), LIST(SC5_2)}, {LIST(SC6_1), OFF(14)},
    {OFF(0), NONE},         {OFF(0), NONE},          {NONE, OFF(0)},
    {NONE, OFF(0)},
};
// Sex comes first, so s_hairStyleMap[sex] has the same shape as the two colour maps and suits
// MapLocal and Resolve.
const GroupMap s_hairStyleMap[2][10][2] = {
    {{OFF(9), LIST(HS01_2)}, {OFF(10), OFF(18)}, {LIST(HS03_1), LIST(HS03_2)},
     {OFF(9), OFF(17)}, {OFF(8), OFF(16)}, {OFF(9), OFF(18)}, {OFF(0), NONE}, {OFF(0), NONE},
     {NONE, OFF(0)}, {NONE, OFF(0)}},
    {{OFF(10), OFF(20)}, {OFF(10), OFF(20)}, {LIST(HS13_1), LIST(HS13_2)},
     {OFF(11), OFF(21)}, {OFF(10), OFF(20)}, {OFF(9), OFF(19)}, {OFF(0), NONE}, {OFF(0), NONE},
     {NONE, OFF(0)}, {NONE, OFF(0)}},
};
#undef OFF
#undef LIST
#undef NONE

// Number of different hair colours per profession, repeats left out. Profession 2 has 7 in group
// 0, 4 new ones in group 1 and 16 in group 2, which makes 27.
const uint8_t s_createCountA[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
// The same total for hair styles, by sex. Profession 1 with sex 0 has 9 + 9 + 8 = 26, because one
// of the 9 styles in group 2 repeats style 0.
const uint8_t s_createCountB[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                       {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
// The same total for skin colours: profession 5 has 6 + 5 + 7 = 18.
const uint8_t s_createCountC[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};

// The professions of later chapters have one group only.
bool HasOneGroup(uint32_t profession, uint32_t *group) {
  // When this returns false, *group is left unwritten.
  if (profession >= 7) {
    *group = profession <= 8 ? 1 : 2;
    return true;
  }
  return false;
}

void CheckProfession(uint32_t profession) {
  // The appearance tables start at profession 1, so a 0 would make profession - 1 wrap to a huge
  // index.
  ASSERT(profession);
  ASSERT(profession < CHAR_PROFESSIONS);
}

// Turns a group's local choice into the profession's global index. `maps` points to ten rows, one
// per profession, each with entries for groups 1 and 2.
uint32_t MapLocal(const GroupMap (*maps)[2], uint32_t local, uint32_t group,
                  uint32_t profession) {
  ASSERT(group < CHAR_APPEARANCE_GROUPS);
  CheckProfession(profession);
  // Group 0 has to leave here: the rows hold no entry for it, and group - 1 would wrap.
  if (!group)
    return local;
  const GroupMap &map = maps[profession - 1][group - 1];
  // A group the profession has no choices in maps nothing.
  if (!map.present)
    return local;
  // An offset map gives one unbroken block: hair styles of profession 1, sex 0, group 1 start at
  // 9, so local 3 gives 12. Callers must keep local below the group's count, as local 9 would
  // already give 18, the first style of group 2.
  if (!map.list)
    return map.offset + local;
  ASSERT(local < map.count);
  return map.list[local];
}

// The global indexes of a profession are the choices of groups 0, 1 and 2
// in that order, each look counted once: the first choice that maps to the
// index names it. Later professions keep local = global up to `limit`.
void Resolve(const GroupMap (*maps)[2], uint32_t kind, uint32_t sex, uint32_t limit,
             uint32_t index, uint32_t profession, uint32_t *local, uint32_t *group) {
  CheckProfession(profession);
  // An index out of range reads as 0, which always resolves to a real choice.
  if (index >= CHAR_APPEARANCE_INDEXES)
    index = 0;
  uint32_t only;
  if (HasOneGroup(profession, &only)) {
    // A limit of 0 asks for the profession's own count: 11 for the hair styles of profession 9
    // with sex 0.
    if (!limit)
      limit = s_appearanceCount[kind][only][sex][profession - 1];
    *local = index;
    // At or past the limit *local is still set, but *group keeps the caller's value. A caller that
    // presets it can tell that no choice was found; the same holds when the search below finds
    // nothing.
    if (index < limit)
      *group = only;
    return;
  }
  // The order of the groups decides which choice names a shared look. Hair colour 5 of profession
  // 1 resolves to group 0, local 5, although local 0 of group 1 maps to 5 as well.
  for (uint32_t g = 0; g < CHAR_APPEARANCE_GROUPS; ++g) {
    const uint32_t count = s_appearanceCount[kind][g][sex][profession - 1];
    for (uint32_t l = 0; l < count; ++l) {
      if (MapLocal(maps, l, g, profession) == index) {
        *local = l;
        *group = g;
        return;
      }
    }
  }
  *local = index;
}

}  // namespace

uint32_t ConstCharGetProfessionName(uint32_t profession) {
  ASSERT(profession < arrsize(s_charProfession));
  return s_charProfession[profession];
}

uint32_t ConstCharGetProfessionAbbrev(uint32_t profession) {
  ASSERT(profession < arrsize(s_charProfessionAbbrev));
  return s_charProfessionAbbrev[profession];
}

uint32_t ConstCharGetProfessionDescription(uint32_t profession) {
  ASSERT(profession < arrsize(s_charProfessionDesc));
  return s_charProfessionDesc[profession];
}

uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
  ASSERT(profession < arrsize(s_profChapter));
  return s_profChapter[profession];
}

uint32_t ConstCharGetConditionName(uint32_t condition) {
  ASSERT(condition < arrsize(s_charCondition));
  return s_charCondition[condition];
}

uint32_t ConstCharGetDamageName(uint32_t damage) {
  ASSERT(damage < arrsize(s_charDamage));
  return s_charDamage[damage];
}

uint32_t ConstCharGetDamageNameWord(uint32_t damage) {
  // Both damage tables have CHAR_DAMAGE_TYPES entries, so the length of one bounds the other.
  ASSERT(damage < arrsize(s_charDamage));
  return s_charDamageWord[damage];
}

uint32_t ConstCharGetFactionName(uint32_t faction) {
  ASSERT(faction < arrsize(s_charFaction));
  return s_charFaction[faction];
}

uint32_t ConstCharGetKindName(uint32_t kind) {
  ASSERT(kind < arrsize(s_charKind));
  return s_charKind[kind];
}

uint32_t ConstCharGetKindSlayingName(uint32_t kind) {
  ASSERT(kind < arrsize(s_charKindSlaying));
  return s_charKindSlaying[kind];
}

uint32_t ConstCharGetMissionMedalName(uint32_t missionMedal) {
  ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
  ASSERT(missionMedal < arrsize(s_charMissionMedal));
  return s_charMissionMedal[missionMedal];
}

// Here `chapter` is the group index 0 to 2, not the result of ConstCharGetProfessionChapter, which
// can be 3.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex) {
  ASSERT(appearance < CHAR_APPEARANCES);
  ASSERT(chapter < 3);
  ASSERT(profession);
  ASSERT(profession < CHAR_PROFESSIONS);
  ASSERT(sex <= 1);
  const int kind = KindIndex(appearance);
  // Appearances without choices count 0, as do groups the profession does not use.
  return kind < 0 ? 0 : s_appearanceCount[kind][chapter][sex][profession - 1];
}

void ConstCharResolveHairColor(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group) {
  // Sex 0 can stand for both, because the hair colour counts are the same for either sex. The
  // limit equals the range left after the clamp in Resolve, so later professions always get a
  // group.
  Resolve(s_hairColorMap, KIND_HAIR_COLOR, 0, CHAR_APPEARANCE_INDEXES, index, profession, local,
          group);
}

void ConstCharResolveSkinColor(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group) {
  // Skin colour counts do not differ by sex either, so sex 0 is used again.
  Resolve(s_skinColorMap, KIND_SKIN_COLOR, 0, CHAR_APPEARANCE_INDEXES, index, profession, local,
          group);
}

void ConstCharResolveHairStyle(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group, uint32_t sex) {
  ASSERT(sex <= 1);
  // Later professions' hair styles run only as far as their choices.
  Resolve(s_hairStyleMap[sex], KIND_HAIR_STYLE, sex, 0, index, profession, local, group);
}

uint32_t ConstCharMapHairColor(uint32_t local, uint32_t group, uint32_t profession) {
  return MapLocal(s_hairColorMap, local, group, profession);
}

uint32_t ConstCharMapSkinColor(uint32_t local, uint32_t group, uint32_t profession) {
  return MapLocal(s_skinColorMap, local, group, profession);
}

uint32_t ConstCharMapHairStyle(uint32_t local, uint32_t group, uint32_t profession,
                               uint32_t sex) {
  ASSERT(sex <= 1);
  return MapLocal(s_hairStyleMap[sex], local, group, profession);
}

uint32_t ConstCharGetCreateCountA(uint32_t profession) {
  CheckProfession(profession);
  return s_createCountA[profession - 1];
}

uint32_t ConstCharGetCreateCountB(uint32_t profession, uint32_t sex) {
  CheckProfession(profession);
  ASSERT(sex <= 1);
  return s_createCountB[sex][profession - 1];
}

uint32_t ConstCharGetCreateCountC(uint32_t profession) {
  CheckProfession(profession);
  return s_createCountC[profession - 1];
}

namespace {

// Weeks start 222660 minutes after the clock's origin. Before that the
// unsigned difference wraps; the modulo still picks a value.
uint32_t RotationWeek() {
  // A week has 7 * 24 * 60 = 10080 minutes. Minute 222660 + 10079 is still week 0, and one minute
  // later week 1 begins.
  return (TimeGetMinutes() - 222660u) / 10080u;
}

}  // namespace

uint32_t ConstCharGetWeeklyRotationA() {
  static const uint32_t s_rotation[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
  return s_rotation[RotationWeek() % arrsize(s_rotation)];
}

// This list has 6 entries and the other 9, so the same pair of picks comes back after 18 weeks.
uint32_t ConstCharGetWeeklyRotationB() {
  static const uint32_t s_rotation[] = {28, 9, 14, 92, 6, 30};
  return s_rotation[RotationWeek() % arrsize(s_rotation)];
}

uint32_t ConstCharGetMercenaryHero(uint32_t id) {
  // The eight ids map to one unbroken block, 28 to 35.
  ASSERT(id < 8);
  return 28 + id;
}

uint32_t ConstCharIsNonTag(uint32_t tag) {
  return tag == 0x6e6f6e63 || tag == 0x6e6f6e6e;
}
