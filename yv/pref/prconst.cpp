/*
 * Holds the fixed definition of every preference as constant tables, one per kind, and answers
 * questions about them. A preference's number is its row index, so callers reach a row directly by
 * index, search three of the kinds by storage key, or walk the rows of one location. Value rows
 * also carry procedures: a clamp that may read the row's own bounds back through the index getter,
 * or a mapping procedure that forwards to a replaceable one. The tables never change at run time;
 * the only mutable state is two pointers, for the mapping procedure and the default key block, and
 * their setters turn null into the built-in choice.
 */
#include "yv/pref/prconst.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey.h"
#include "engine/event/event.h"
#include "yv/lang/langapi.h"

// Counts elements only when given a real array. Handed a pointer, such as the table a mapping
// procedure returns, it would divide the pointer's size instead and give a meaningless count.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// ---- Mapped values ------------------------------------------------------------

// The game UI's tables; the first pair of each gives the account default.
const PrefValueMapping MAP_AUTO_TOURN_PARTY_SORT[] = {{1, 0}, {0, 1}};
// Pair order matters here beyond lookup: the client value 2 comes first because the row asks for
// PREF_DEFAULT_FIRST_PAIR, so sorting the pairs by value would change the default from 2 to 0.
const PrefValueMapping MAP_SKILL_LIST_FILTER_RARITY[] = {{2, 2}, {0, 0}, {1, 1}};
// Client and stored numbers part ways after 2: client 3 is stored as 7, while client 4 to 7 are
// stored as 3 to 6. A value must therefore be translated in both directions and never written
// through unchanged; stored 3 means client 4.
const PrefValueMapping MAP_SKILL_LIST_SORT_METHOD[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7},
                                                       {4, 3}, {5, 4}, {6, 5}, {7, 6}};
// Client and stored values are equal in each pair, so the table serves to list the accepted values
// and to put 2 first as the default.
const PrefValueMapping MAP_SKILL_LIST_VIEW_MODE[] = {{2, 2}, {0, 0}, {1, 1}};

// The case numbers are row indexes of s_valueInfo, not storage keys: row 17 has key 25, for
// instance. They must match the rows that name MappingProc, so moving one of those rows means
// changing its case here too.
void KnownUiMapping(uint32_t pref, const PrefValueMapping **table, uint32_t *count) {
  *table = nullptr;
  *count = 0;
  // There is no default case because the outputs are cleared beforehand; an index without a table
  // yields null and a count of 0, which a caller can loop over without touching the pointer.
  switch (pref) {
    case 0: *table = MAP_AUTO_TOURN_PARTY_SORT; *count = arrsize(MAP_AUTO_TOURN_PARTY_SORT); break;
    case 16: *table = MAP_SKILL_LIST_FILTER_RARITY; *count = arrsize(MAP_SKILL_LIST_FILTER_RARITY); break;
    case 17: *table = MAP_SKILL_LIST_SORT_METHOD; *count = arrsize(MAP_SKILL_LIST_SORT_METHOD); break;
    case 18: *table = MAP_SKILL_LIST_VIEW_MODE; *count = arrsize(MAP_SKILL_LIST_VIEW_MODE); break;
  }
}

// Never null, since the setter replaces null with KnownUiMapping; MappingProc relies on this and
// calls it without a test. An installed procedure must not be MappingProc itself, which would then
// call itself without end.
PrefGetMappingProc s_mappingProc = KnownUiMapping;

// The rows name this forwarder, so that the UI can install its own tables.
void MappingProc(uint32_t pref, const PrefValueMapping **table, uint32_t *count) {
  // Reads the pointer at each call, so a newly installed procedure takes effect for all four
  // mapped rows at once although the rows themselves are constant.
  s_mappingProc(pref, table, count);
}

// Sized by KEYS so that a reader may index the whole block whether or not another one has been
// installed.
const uint32_t BUILT_IN_KEYS[KEYS] = {};
// Points at the block in use and does not own it.
const uint32_t *s_defaultKeys = BUILT_IN_KEYS;

// ---- Tables -------------------------------------------------------------------

const int32_t CHOICES_3[] = {0, 1, 2};
// Shared by more than one enumeration, so adding a choice here affects each row that names the
// array, and the count typed in those rows has to follow.
const int32_t CHOICES_4[] = {0, 1, 2, 3};
// Used by three enumerations, each of which states 5 as its count.
const int32_t CHOICES_5[] = {0, 1, 2, 3, 4};
// The negative choice is why enumeration values are signed. Value and position differ here: the
// default 0 of UiScale is the second entry, at position 1, so a choice value must not be used as
// an index into this array.
const int32_t CHOICES_UI_SCALE[] = {-1, 0, 1, 2};

// Rows are found by index, so their order is part of the interface. The second column repeats the
// length of the choice array by hand and the two must agree. In the default, a FIXED row's last
// number is a choice value, whereas a RECOMMENDED row's last number picks an output of the
// recommended settings: the 4 of TerrainQuality is that output's number, not choice 4.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, CHOICES_3, 7, 2, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    {u"MultiSample", 5, CHOICES_5, 3, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    {u"Reflections", 4, CHOICES_4, 0, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_RECOMMENDED, 2}},
    {u"ShaderQuality", 4, CHOICES_4, 6, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 3}},
    {u"ShadowQuality", 5, CHOICES_5, 2, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_RECOMMENDED, 3}},
    {u"TerrainQuality", 5, CHOICES_5, 1, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_RECOMMENDED, 4}},
    {u"UiScale", 4, CHOICES_UI_SCALE, 5, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    {u"FpsLimit", 4, CHOICES_4, 8, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
};

// The leading comments give the row index, which is what callers pass; the number after the name
// is the storage key. Each key occurs once, and must stay so because the key search stops at the
// first match. Changing a key would make stored blobs resolve to another flag. Rows in the local
// location have a profile name and the others have null. PostProcess is the one flag with a
// recommended default, so its final 1 is an output number and does not mean on.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    /*  0 */ {nullptr, 72, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  1 */ {nullptr, 73, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  2 */ {nullptr, 17, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  3 */ {nullptr, 16, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  4 */ {nullptr, 31, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  5 */ {nullptr, 35, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  6 */ {nullptr, 18, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  7 */ {nullptr, 19, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  8 */ {nullptr, 20, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /*  9 */ {nullptr, 21, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 10 */ {nullptr, 22, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 11 */ {nullptr, 36, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 12 */ {nullptr, 58, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 13 */ {nullptr, 10, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 14 */ {nullptr, 11, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 15 */ {nullptr, 12, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 16 */ {nullptr, 13, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 17 */ {nullptr, 48, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 18 */ {nullptr, 76, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 19 */ {u"LanguageAudioMatchText", 49, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 20 */ {u"AutoHideUi", 40, 2, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 21 */ {nullptr, 9, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 22 */ {nullptr, 5, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 23 */ {nullptr, 3, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 24 */ {nullptr, 47, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 25 */ {nullptr, 38, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 26 */ {nullptr, 37, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 27 */ {nullptr, 63, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 28 */ {nullptr, 64, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 29 */ {nullptr, 65, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 30 */ {nullptr, 66, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 31 */ {nullptr, 67, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 32 */ {nullptr, 68, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 33 */ {nullptr, 69, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 34 */ {nullptr, 70, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 35 */ {nullptr, 71, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 36 */ {nullptr, 30, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 37 */ {nullptr, 79, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 38 */ {nullptr, 53, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 39 */ {nullptr, 54, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 40 */ {nullptr, 55, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 41 */ {nullptr, 56, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 42 */ {nullptr, 57, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 43 */ {nullptr, 52, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 44 */ {u"PostProcess", 1, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_RECOMMENDED, 1}},
    /* 45 */ {u"EmailAddress", 15, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 46 */ {u"Windowed", 2, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 47 */ {nullptr, 4, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 48 */ {nullptr, 6, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 1}},
    /* 49 */ {nullptr, 7, 1, {PREF_DEFAULT_CHAR, PREF_DEFAULT_FIXED, 0}},
    /* 50 */ {nullptr, 77, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 51 */ {nullptr, 43, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 52 */ {nullptr, 42, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 53 */ {nullptr, 50, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 54 */ {u"SoundEax", 34, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 55 */ {u"SoundGlobalFocus", 39, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 56 */ {u"SoundHardware3d", 33, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 57 */ {nullptr, 60, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 58 */ {nullptr, 75, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 59 */ {nullptr, 14, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 60 */ {nullptr, 78, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 61 */ {nullptr, 25, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 62 */ {nullptr, 26, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 63 */ {nullptr, 27, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 64 */ {nullptr, 28, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 65 */ {u"VerticalSync", 29, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 66 */ {nullptr, 8, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 67 */ {u"WarnOnUrlLaunchGeneric", 61, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 68 */ {u"WarnOnUrlLaunchWiki", 62, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 69 */ {nullptr, 41, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 70 */ {nullptr, 74, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 71 */ {u"MarketplaceDelistWarning", 80, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 72 */ {u"MarketplaceOverdraftWarning", 81, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 73 */ {u"SealedC0", 82, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 74 */ {u"SealedC1", 83, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 75 */ {u"SealedC2", 84, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 76 */ {u"SealedC3", 85, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 77 */ {u"SealedC4", 86, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 78 */ {u"SoundOptimizeStereo", 87, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 79 */ {nullptr, 88, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 1}},
    /* 80 */ {u"PortalAuth", 89, 2, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 81 */ {u"DisablePortal", 90, 2, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 82 */ {u"PlayerResolution", 91, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 83 */ {u"WindowedFullscreen", 92, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 84 */ {u"NoLod", 93, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 85 */ {nullptr, 94, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 86 */ {nullptr, 95, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 87 */ {nullptr, 96, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 88 */ {nullptr, 97, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 89 */ {nullptr, 98, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 90 */ {nullptr, 99, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 91 */ {nullptr, 100, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
    /* 92 */ {nullptr, 101, 0, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
};

// Strings have no default column. Email lacks PREF_STRING_EXACT, so a change of A-Z case alone
// does not count as a difference for it, while it does for the other two. No row sets a filter
// procedure, so a user of filterProc has to allow for null.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, 2},
    {u"SlotOrder", PREF_STRING_EXACT, nullptr, 1, 0},
    {u"SecurityCharacterName", PREF_STRING_EXACT, nullptr, 2, 2},
};

// The two numbers before the default are the inclusive bounds, and they mean something only where
// the clamp is PrefClampValue. Mapped rows, the district rows and the two language rows have 0 and
// 0 there; running PrefClampValue on one of them would turn every value into 0. Two names appear
// twice, so index or key identifies a row, not its name. TextureLod ends in 5 although its range
// is 0 to 2, because its default is recommended and 5 is an output number.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    /*  0 */ {u"AutoTournPartySort", 0, 27, 0, nullptr, MappingProc, 0, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIRST_PAIR, 0}},
    /*  1 */ {u"ChatState", 0, 16, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /*  2 */ {u"ChatTab", 0, 14, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /*  3 */ {u"DistrictLastVisitedLanguage", 0, 29, 0, nullptr, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 18}},
    /*  4 */ {u"DistrictLastVisitedLanguage", 0, 30, 0, nullptr, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 7}},
    /*  5 */ {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, 0, nullptr, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 18}},
    /*  6 */ {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, 0, nullptr, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 7}},
    /*  7 */ {u"FloaterScale", PREF_VALUE_SET_CHECKED, 21, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 50}},
    /*  8 */ {u"FullscreenGamma", 0, 15, 2, PrefClampValue, nullptr, 0, 0x38000, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /*  9 */ {u"InventoryBag", PREF_VALUE_SET_CHECKED, 12, 2, PrefClampValue, nullptr, 0, 5, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1}},
    /* 10 */ {u"Language", PREF_VALUE_SET_CHECKED, 0, 2, PrefClampLanguage, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_USER_LANGUAGE, 0}},
    /* 11 */ {u"LanguageAudio", PREF_VALUE_SET_CHECKED, 20, 2, PrefClampAudioLanguage, nullptr, 0, 0, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_USER_LANGUAGE, 0}},
    /* 12 */ {u"LastDevice", PREF_VALUE_SET_CHECKED, 13, 2, PrefClampValue, nullptr, 0, 0xffff, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 13 */ {u"Refresh", 0, 1, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 14 */ {u"ScreenSizeX", 0, 2, 2, PrefClampValue, nullptr, 640, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1024}},
    /* 15 */ {u"ScreenSizeY", 0, 3, 2, PrefClampValue, nullptr, 480, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 768}},
    /* 16 */ {u"SkillListFilterRarity", 0, 24, 0, nullptr, MappingProc, 0, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIRST_PAIR, 0}},
    /* 17 */ {u"SkillListSortMethod", 0, 25, 0, nullptr, MappingProc, 0, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIRST_PAIR, 0}},
    /* 18 */ {u"SkillListViewMode", 0, 26, 0, nullptr, MappingProc, 0, 0, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIRST_PAIR, 0}},
    /* 19 */ {u"SoundQuality", PREF_VALUE_SET_CHECKED, 17, 2, PrefClampValue, nullptr, 0, 4, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 2}},
    /* 20 */ {u"StorageBagPage", 0, 23, 2, PrefClampValue, nullptr, 0, 7, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 21 */ {u"Territory", 0, 22, 2, PrefClampValue, nullptr, 0, 6, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 22 */ {u"TextureLod", 0, 4, 2, PrefClampValue, nullptr, 0, 2, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_RECOMMENDED, 5}},
    /* 23 */ {u"TexFilterMode", 0, 28, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 24 */ {u"VolBackground", PREF_VALUE_SET_CHECKED, 9, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 25 */ {u"VolDialog", PREF_VALUE_SET_CHECKED, 18, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 26 */ {u"VolEffect", PREF_VALUE_SET_CHECKED, 10, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 27 */ {u"VolMusic", PREF_VALUE_SET_CHECKED, 11, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 28 */ {u"VolUi", PREF_VALUE_SET_CHECKED, 19, 2, PrefClampValue, nullptr, 0, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 29 */ {u"Vote", 0, 33, 0, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_KEPT, PREF_DEFAULT_FIXED, 0}},
    /* 30 */ {u"WindowPosX", 0, 5, 2, PrefClampValue, nullptr, 0, 0x7fffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 31 */ {u"WindowPosY", 0, 6, 2, PrefClampValue, nullptr, 0, 0x7fffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 32 */ {u"WindowSizeX", 0, 7, 2, PrefClampValue, nullptr, 20, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 1024}},
    /* 33 */ {u"WindowSizeY", 0, 8, 2, PrefClampValue, nullptr, 20, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 768}},
    /* 34 */ {u"SealedSeed", 0, 34, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 35 */ {u"SealedCount", 0, 35, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 0}},
    /* 36 */ {u"CameraFov", 0, 36, 2, PrefClampValue, nullptr, 50, 100, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 75}},
    /* 37 */ {u"CameraRotationSpeed", 0, 37, 2, PrefClampValue, nullptr, 25, 175, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 100}},
    /* 38 */ {u"ScreenBorderless", 0, 38, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 2}},
    /* 39 */ {u"VolMaster", PREF_VALUE_SET_CHECKED, 39, 2, PrefClampValue, nullptr, 0, 0xffffffff, {PREF_DEFAULT_FIRST_RUN, PREF_DEFAULT_FIXED, 100}},
    /* 40 */ {u"ClockMode", PREF_VALUE_SET_CHECKED, 40, 0, PrefClampValue, nullptr, 0, 2, {PREF_DEFAULT_ACCT, PREF_DEFAULT_FIXED, 0}},
};

// The rows carry no index comments, so count with care: three stand on each line, and the first
// 51, rows 0 to 50, are shown by default. Two rows differ from the rest in location: key 66 at row
// 70 is local and key 94 at row 93 belongs to the character. Inserting a row anywhere but at the
// end renumbers all later windows.
const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {nullptr, 49, 0, PREF_WINDOW_SHOWN}, {nullptr, 50, 0, PREF_WINDOW_SHOWN}, {nullptr, 55, 0, PREF_WINDOW_SHOWN},
    {nullptr, 44, 0, PREF_WINDOW_SHOWN}, {nullptr, 3, 0, PREF_WINDOW_SHOWN}, {nullptr, 58, 0, PREF_WINDOW_SHOWN},
    {nullptr, 103, 0, PREF_WINDOW_SHOWN}, {nullptr, 0, 0, PREF_WINDOW_SHOWN}, {nullptr, 77, 0, PREF_WINDOW_SHOWN},
    {nullptr, 78, 0, PREF_WINDOW_SHOWN}, {nullptr, 7, 0, PREF_WINDOW_SHOWN}, {nullptr, 82, 0, PREF_WINDOW_SHOWN},
    {nullptr, 5, 0, PREF_WINDOW_SHOWN}, {nullptr, 48, 0, PREF_WINDOW_SHOWN}, {nullptr, 56, 0, PREF_WINDOW_SHOWN},
    {nullptr, 76, 0, PREF_WINDOW_SHOWN}, {nullptr, 54, 0, PREF_WINDOW_SHOWN}, {nullptr, 53, 0, PREF_WINDOW_SHOWN},
    {nullptr, 57, 0, PREF_WINDOW_SHOWN}, {nullptr, 59, 0, PREF_WINDOW_SHOWN}, {nullptr, 10, 0, PREF_WINDOW_SHOWN},
    {nullptr, 6, 0, PREF_WINDOW_SHOWN}, {nullptr, 60, 0, PREF_WINDOW_SHOWN}, {nullptr, 4, 0, PREF_WINDOW_SHOWN},
    {nullptr, 45, 0, PREF_WINDOW_SHOWN}, {nullptr, 61, 0, PREF_WINDOW_SHOWN}, {nullptr, 29, 0, PREF_WINDOW_SHOWN},
    {nullptr, 62, 0, PREF_WINDOW_SHOWN}, {nullptr, 11, 0, PREF_WINDOW_SHOWN}, {nullptr, 13, 0, PREF_WINDOW_SHOWN},
    {nullptr, 12, 0, PREF_WINDOW_SHOWN}, {nullptr, 8, 0, PREF_WINDOW_SHOWN}, {nullptr, 63, 0, PREF_WINDOW_SHOWN},
    {nullptr, 9, 0, PREF_WINDOW_SHOWN}, {nullptr, 1, 0, PREF_WINDOW_SHOWN}, {nullptr, 14, 0, PREF_WINDOW_SHOWN},
    {nullptr, 15, 0, PREF_WINDOW_SHOWN}, {nullptr, 28, 0, PREF_WINDOW_SHOWN}, {nullptr, 18, 0, PREF_WINDOW_SHOWN},
    {nullptr, 19, 0, PREF_WINDOW_SHOWN}, {nullptr, 20, 0, PREF_WINDOW_SHOWN}, {nullptr, 90, 0, PREF_WINDOW_SHOWN},
    {nullptr, 21, 0, PREF_WINDOW_SHOWN}, {nullptr, 22, 0, PREF_WINDOW_SHOWN}, {nullptr, 23, 0, PREF_WINDOW_SHOWN},
    {nullptr, 47, 0, PREF_WINDOW_SHOWN}, {nullptr, 24, 0, PREF_WINDOW_SHOWN}, {nullptr, 25, 0, PREF_WINDOW_SHOWN},
    {nullptr, 80, 0, PREF_WINDOW_SHOWN}, {nullptr, 26, 0, PREF_WINDOW_SHOWN}, {nullptr, 27, 0, PREF_WINDOW_SHOWN},
    {nullptr, 68, 0, 0}, {nullptr, 69, 0, 0}, {nullptr, 70, 0, 0},
    {nullptr, 31, 0, 0}, {nullptr, 17, 0, 0}, {nullptr, 39, 0, 0},
    {nullptr, 81, 0, 0}, {nullptr, 32, 0, 0}, {nullptr, 33, 0, 0},
    {nullptr, 93, 0, 0}, {nullptr, 89, 0, 0}, {nullptr, 34, 0, 0},
    {nullptr, 42, 0, 0}, {nullptr, 35, 0, 0}, {nullptr, 46, 0, 0},
    {nullptr, 36, 0, 0}, {nullptr, 91, 0, 0}, {nullptr, 51, 0, 0},
    {nullptr, 65, 0, 0}, {nullptr, 66, 2, 0}, {nullptr, 85, 0, 0},
    {nullptr, 30, 0, 0}, {nullptr, 16, 0, 0}, {nullptr, 84, 0, 0},
    {nullptr, 86, 0, 0}, {nullptr, 87, 0, 0}, {nullptr, 88, 0, 0},
    {nullptr, 79, 0, 0}, {nullptr, 37, 0, 0}, {nullptr, 64, 0, 0},
    {nullptr, 38, 0, 0}, {nullptr, 92, 0, 0}, {nullptr, 52, 0, 0},
    {nullptr, 83, 0, 0}, {nullptr, 71, 0, 0}, {nullptr, 72, 0, 0},
    {nullptr, 73, 0, 0}, {nullptr, 74, 0, 0}, {nullptr, 75, 0, 0},
    {nullptr, 40, 0, 0}, {nullptr, 67, 0, 0}, {nullptr, 43, 0, 0},
    {nullptr, 94, 1, 0}, {nullptr, 95, 0, 0}, {nullptr, 96, 0, 0},
    {nullptr, 97, 0, 0}, {nullptr, 98, 0, 0}, {nullptr, 99, 0, 0},
    {nullptr, 100, 0, 0}, {nullptr, 101, 0, 0}, {nullptr, 102, 0, 0},
};

// The table is passed by reference to an array so that N is deduced and the search cannot run past
// its end. T needs a key member and must be copyable.
template <typename T, uint32_t N>
bool FindByKey(const T (&table)[N], uint32_t key, uint32_t *index, T *info) {
  // A linear scan, since the rows are ordered by index and not by key. Flag key 72 is found at
  // once at index 0, while flag key 23, which no row has, costs the full pass.
  for (uint32_t i = 0; i < N; ++i) {
    // The outputs are written only on a match, so after a false return they still hold whatever
    // the caller put there. The row copy is shallow: its name and procedure pointers refer to the
    // same static data as the table.
    if (table[i].key == key) {
      *index = i;
      *info = table[i];
      return true;
    }
  }
  // An unknown key is an ordinary result and not an assertion, unlike an index out of range in the
  // getters below.
  return false;
}

// The caller's position is the only state of the walk, so several walks can run side by side over
// one table. For the strings and location 2, starting at 0 hits row 0; from 1 it skips row 1,
// which is in location 0, and hits row 2; from 3 it returns false.
template <typename T, uint32_t N>
bool Walk(const T (&table)[N], uint32_t location, uint32_t *position, T *info) {
  // A position at or past the end skips the loop, so advancing after a hit on the last row is
  // fine. A caller that fails to advance gets the same row again, because the scan includes the
  // starting position.
  for (uint32_t i = *position; i < N; ++i) {
    if (table[i].location == location) {
      *position = i;
      *info = table[i];
      return true;
    }
  }
  // Position is left where this call began, not set to N. Walking the strings of location 0 ends
  // with position 2, one past the last hit, so it must not be taken for the table's size.
  return false;
}

}  // namespace

// The returned pointer refers to the static table: it stays valid for the life of the program and
// must not be freed.
const PrefEnumInfo *PrefGetEnumInfo(uint32_t pref) {
  // The index is unsigned, so a negative number converted by the caller becomes huge and this
  // single comparison catches it as well.
  ASSERT(pref < arrsize(s_enumInfo));
  return &s_enumInfo[pref];
}
const PrefFlagInfo *PrefGetFlagInfo(uint32_t pref) {
  ASSERT(pref < arrsize(s_flagInfo));
  return &s_flagInfo[pref];
}
const PrefStringInfo *PrefGetStringInfo(uint32_t pref) {
  ASSERT(pref < arrsize(s_stringInfo));
  return &s_stringInfo[pref];
}
const PrefValueInfo *PrefGetValueInfo(uint32_t pref) {
  // PrefClampValue passes through this check too, so a bad index stops there before any bounds are
  // read.
  ASSERT(pref < arrsize(s_valueInfo));
  return &s_valueInfo[pref];
}
const PrefWindowInfo *PrefGetWindowInfo(uint32_t pref) {
  ASSERT(pref < arrsize(s_windowInfo));
  return &s_windowInfo[pref];
}

// Keys are numbered separately for each kind, so the caller has to know the kind before choosing a
// search. Key 0 is Language among the values and row 7 among the windows, but belongs to no flag.
bool PrefFindFlagByKey(uint32_t key, uint32_t *index, PrefFlagInfo *info) {
  return FindByKey(s_flagInfo, key, index, info);
}
bool PrefFindValueByKey(uint32_t key, uint32_t *index, PrefValueInfo *info) {
  return FindByKey(s_valueInfo, key, index, info);
}
bool PrefFindWindowByKey(uint32_t key, uint32_t *index, PrefWindowInfo *info) {
  return FindByKey(s_windowInfo, key, index, info);
}

// Each enumeration row is in the local location, so a walk for the account or the character
// returns false on its first call.
bool PrefWalkEnums(uint32_t location, uint32_t *position, PrefEnumInfo *info) {
  return Walk(s_enumInfo, location, position, info);
}
bool PrefWalkFlags(uint32_t location, uint32_t *position, PrefFlagInfo *info) {
  return Walk(s_flagInfo, location, position, info);
}
// The copied row includes the compare flags and filter pointer, so a caller can handle each string
// without asking for the row by index again.
bool PrefWalkStrings(uint32_t location, uint32_t *position, PrefStringInfo *info) {
  return Walk(s_stringInfo, location, position, info);
}
bool PrefWalkValues(uint32_t location, uint32_t *position, PrefValueInfo *info) {
  return Walk(s_valueInfo, location, position, info);
}
bool PrefWalkWindows(uint32_t location, uint32_t *position, PrefWindowInfo *info) {
  return Walk(s_windowInfo, location, position, info);
}

// Both bounds are themselves valid. CameraFov, with 50 to 100, keeps 100 but turns 120 into 50,
// not into the nearer bound. The comparison is unsigned: a window position of -8 arrives as
// 0xfffffff8, exceeds the high bound 0x7fffffff and becomes 0. With bounds 0 and 0xffffffff every
// value passes unchanged.
uint32_t PrefClampValue(uint32_t pref, uint32_t value) {
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  // Out of range in either direction falls back to the low bound.
  if (value < info->low || value > info->high)
    return info->low;
  return value;
}

// The first parameter is unnamed because the row's bounds are not consulted; it is there only to
// fit PrefClampProc, so that the Language row can hold this procedure.
uint32_t PrefClampLanguage(uint32_t, uint32_t value) {
  // 7 counts as known at this point, so it does not bring in the system's language; the later test
  // turns it into 0. By contrast 12 is unknown and is replaced by the result of OsGetUserLanguage.
  // Keeping the test for 7 last makes it cover both a 7 passed in and a 7 returned by the system.
  bool known = value == 17 || ((int32_t)value >= 0 && (int32_t)value <= 10);
  if (!known)
    value = OsGetUserLanguage();
  // Simplified Chinese is no primary text language.
  if (value == 7)
    value = 0;
  return value;
}

// Ignores the preference index like the text version, and leaves the whole choice to the language
// module, so the 0 and 0 bounds of the LanguageAudio row play no part.
uint32_t PrefClampAudioLanguage(uint32_t, uint32_t value) { return LangGetAudioLanguage(value); }

// Gives the pointer in use at the time of the call. A caller that keeps it goes on reading the old
// block after another has been installed, so fetch it again when current defaults are needed.
const uint32_t *PrefGetDefaultKeys() { return s_defaultKeys; }

// The previous procedure is never null and can be handed back later to undo the change; before any
// installation it is KnownUiMapping.
PrefGetMappingProc PrefSetValueMappingProc(PrefGetMappingProc proc) {
  PrefGetMappingProc previous = s_mappingProc;
  // The replacement must set both outputs itself, because MappingProc passes them on without
  // clearing them.
  s_mappingProc = proc ? proc : KnownUiMapping;
  return previous;
}

// Only the pointer is kept, so the block must hold at least KEYS words and outlive its use here.
// Later changes to its contents show through to readers.
void PrefSetDefaultKeys(const uint32_t *block) { s_defaultKeys = block ? block : BUILT_IN_KEYS; }
