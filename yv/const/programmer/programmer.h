// The fixed data the client's own code keeps beside the game tables:
// guild emblems and capes, observer and tournament names, streak classes
// and costume sets. Immutable; any thread may read.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  GUILD_EMBLEMS = 174,
  GUILD_CAPE_SHAPES = 9,
  GUILD_CAPE_TRIMS = 32,
  GUILD_SERVICES = 15,
  OBSERVE_CATEGORIES = 10,
  TOURNAMENT_TICKETS = 32,
  STREAK_CLASSES = 12,
  STREAK_SOUNDS = 12,
  COSTUME_BODY_COUNT = 23,
  COSTUME_HAT_COUNT = 59,
  COSTUME_COLUMNS = 10,   // column p is profession p + 1
  COSTUME_BODY_PARTS = 4,
  COSTUME_AURA_NONE = 44,
};

// ---------------------------------------------------------------------------
// Guilds (constguild). Indexes past the end give a default entry.

uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetEmblemFile(uint32_t index);
// The emblems a player may choose.
uint32_t ConstGuildGetValidEmblemCount();
uint32_t ConstGuildGetCapeShapeCount();
// Two file ids.
const uint32_t *ConstGuildGetCapeShape(uint32_t index);
uint32_t ConstGuildGetCapeTrimCount();
uint32_t ConstGuildGetCapeTrim(uint32_t index);
// The price of a guild service; *second gets 0.
uint32_t ConstGuildGetService(uint32_t service, uint32_t *second);

// ---------------------------------------------------------------------------
// Observer mode and tournaments (constobserve, consttournament)

uint32_t ConstObserveGetCategoryName(uint32_t index);
// Text id of an observed game's type; 100298 for an unknown type.
uint32_t ConstObserveGetTypeName(uint32_t type);
uint32_t ConstTournamentGetTicketName(uint32_t index);
// The display text of a tournament of a kind, with its two numbers.
const char16_t *ConstTournamentFormatName(uint32_t kind, uint32_t first, uint32_t second);

// ---------------------------------------------------------------------------
// Streaks (conststreak)

struct ConstStreakClass {
  uint32_t flags;
  float width;
  uint32_t fileId;
  uint32_t color;
};
const ConstStreakClass *ConstStreakGetClass(uint32_t index);
void ConstStreakGetSound(uint32_t index, uint32_t *first, uint32_t *second);

// ---------------------------------------------------------------------------
// Costumes (constcostume). Sets count from 1.

// The set's aura (an index of the aura table; COSTUME_AURA_NONE: none).
uint32_t ConstCostumeGetBodyKey(uint32_t set);
uint32_t ConstCostumeGetBodyPart(uint32_t set, uint32_t slot, uint32_t column);
// The first body set whose slot-3 part in the column is compositeId; 0: none.
uint32_t ConstCostumeFindBodySet(uint32_t compositeId, uint32_t column);
uint32_t ConstCostumeGetHatKey(uint32_t set);
uint32_t ConstCostumeGetHatModel(uint32_t set, uint32_t column);
uint32_t ConstCostumeFindHatSet(uint32_t compositeId, uint32_t column);

// ---------------------------------------------------------------------------
// Characters (constchar). Professions count from 1; 0 is none.

enum : uint32_t {
  CHAR_PROFESSION_NONE = 0,
  CHAR_APPEARANCES = 8,  // the slots of the 32-bit appearance word
  CHAR_CONDITIONS = 9,
  CHAR_DAMAGE_TYPES = 14,
  CHAR_FACTIONS = 4,
  CHAR_KINDS = 12,
  CHAR_MISSION_MEDALS = 4,
  CHAR_MISSION_MEDAL_NONE = 0,
  CHAR_MERCENARY_HEROES = 8,
  CHAR_APPEARANCE_GROUPS = 3,
  CHAR_APPEARANCE_INDEXES = 32,  // stored global indexes lie below this
};

// Status bits of a character.
enum : uint32_t {
  CHAR_STATUS_DEAD = 0x10,
};

// Appearance kinds, the slots of the appearance word.
enum : uint32_t {
  CHAR_APPEARANCE_FACE = 0,
  CHAR_APPEARANCE_HAIR_COLOR = 1,
  CHAR_APPEARANCE_HAIR_STYLE = 2,
  CHAR_APPEARANCE_PROFESSION = 3,
  CHAR_APPEARANCE_RACE = 4,
  CHAR_APPEARANCE_BODY = 5,
  CHAR_APPEARANCE_SEX = 6,
  CHAR_APPEARANCE_SKIN_COLOR = 7,
};

uint32_t ConstCharGetProfessionName(uint32_t profession);
uint32_t ConstCharGetProfessionAbbrev(uint32_t profession);
uint32_t ConstCharGetProfessionDescription(uint32_t profession);
// The chapter that introduced the profession.
uint32_t ConstCharGetProfessionChapter(uint32_t profession);
uint32_t ConstCharGetConditionName(uint32_t condition);
uint32_t ConstCharGetDamageName(uint32_t damage);
// The word used inside built item names.
uint32_t ConstCharGetDamageNameWord(uint32_t damage);
uint32_t ConstCharGetFactionName(uint32_t faction);
uint32_t ConstCharGetKindName(uint32_t kind);
uint32_t ConstCharGetKindSlayingName(uint32_t kind);
uint32_t ConstCharGetMissionMedalName(uint32_t missionMedal);

// The number of choices of an appearance kind in a group (0..2) for a
// profession (1..10) and sex (0, 1); kinds without choices give 0.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t group, uint32_t profession,
                                     uint32_t sex);
// Global index (as stored in the appearance word) to the group and local
// choice. An index of 32 or more counts as 0; one beyond the profession's
// choices comes back unchanged in *local and leaves *group as it was.
void ConstCharResolveHairColor(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group);
void ConstCharResolveSkinColor(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group);
void ConstCharResolveHairStyle(uint32_t index, uint32_t profession, uint32_t *local,
                               uint32_t *group, uint32_t sex);
// Local choice of a group to the global index.
uint32_t ConstCharMapHairColor(uint32_t local, uint32_t group, uint32_t profession);
uint32_t ConstCharMapSkinColor(uint32_t local, uint32_t group, uint32_t profession);
uint32_t ConstCharMapHairStyle(uint32_t local, uint32_t group, uint32_t profession, uint32_t sex);
// The number of global indexes of a profession: hair colours, hair styles,
// skin colours.
uint32_t ConstCharGetCreateCountA(uint32_t profession);
uint32_t ConstCharGetCreateCountB(uint32_t profession, uint32_t sex);
uint32_t ConstCharGetCreateCountC(uint32_t profession);

// This week's event ids of the two weekly rotations.
uint32_t ConstCharGetWeeklyRotationA();
uint32_t ConstCharGetWeeklyRotationB();
uint32_t ConstCharGetMercenaryHero(uint32_t id);
// 1 for the agent tags of things that are no one ("nonc", "nonn").
uint32_t ConstCharIsNonTag(uint32_t tag);

// ---------------------------------------------------------------------------
// Account features and promotions (constaccount)

enum : uint32_t {
  ACCOUNT_FEATURES = 132,
  ACCOUNT_PROMOTIONS = 10,
};

uint32_t ConstAccountGetFeatureName(uint32_t accountFeature);
uint32_t ConstAccountGetPromotionName(uint32_t promotion, uint32_t offerKind);
uint32_t ConstAccountGetPromotionDescription(uint32_t promotion, uint32_t offerKind);
uint32_t ConstAccountGetPromotionValue(uint32_t promotion);
uint32_t ConstAccountGetOfferTextA(uint32_t offerKind);
uint32_t ConstAccountGetOfferTextB(uint32_t offerKind);
uint32_t ConstAccountGetOfferTextC(uint32_t offerKind);
uint32_t ConstAccountGetOfferItem(uint32_t offerKind);

// ---------------------------------------------------------------------------
// Calendar (consttime). Times are file times; text results are coded
// strings in the thread's scratch buffer.

enum : uint32_t {
  CONST_TIME_CLOCK_24 = 1,
  CONST_TIME_CLOCK_AM_PM = 2,
  CONST_TIME_CLOCK_TWO_DIGIT_HOUR = 4,
  CONST_TIME_CLOCK_UTC = 8,
};

struct ConstTimeElapsedDesc {
  uint32_t timeUnit;  // ETimeUnit
  uint32_t count;
};

const char16_t *ConstTimeFormatDate(uint64_t time);
const char16_t *ConstTimeFormatDateNumeric(uint64_t time, uint32_t flag);
// CONST_TIME_CLOCK_24 and _AM_PM together are a caller fault.
const char16_t *ConstTimeFormatClock(uint64_t time, uint32_t flags);
const char16_t *ConstTimeFormatDuration(uint32_t seconds);
const char16_t *ConstTimeFormatHoursMinutes(uint32_t seconds);
const char16_t *ConstTimeFormatElapsedDesc(const ConstTimeElapsedDesc &simpleElapsedDesc);
const char16_t *ConstTimeFormatElapsed(uint32_t seconds);
// month 1..12; flag: the second month table.
uint32_t ConstTimeGetMonthName(uint32_t month, uint32_t flag);

// ---------------------------------------------------------------------------
// Key names and default bindings (constkey). Codes below 117 are the input
// layer's ordinary keys, CONST_KEY_FIRST up to CONST_KEY_TERM special ones.

enum : uint32_t {
  CONST_KEY_ORDINARY = 117,
  CONST_KEY_FIRST = 128,
  CONST_KEY_TERM = 298,
  CONST_KEY_BINDINGS = 117,
};

const char16_t *ConstKeyGetName(uint32_t key);
const char16_t *ConstKeyGetSpecialName(uint32_t key);
// One key code per binding slot; the preferences keep only what differs.
const uint32_t *ConstKeyGetDefaultBindings();

// ---------------------------------------------------------------------------
// Colour adjustments (constcolor): the graphics core's five floats
// {brightness added, contrast, hue (radians), saturation, value}, identity
// {0, 1, 0, 1, 1}, stored packed in five bytes (identity 128, 64, 0, 64, 128).

enum : uint32_t {
  COLOR_ADJUST_BYTES = 5,
  COLOR_ADJUST_FLOATS = 5,
  COLOR_COUNT_GUILD = 16,
  COLOR_COUNT_GUILD_BRIGHTNESS = 16,
  COLOR_COUNT_TEAM = 8,  // 0 is no team
};

struct ConstColorGuild {
  uint32_t colorId;
  uint32_t brightness;  // step 0..15
};

void ConstColorUnpackAdjust(const uint8_t packed[COLOR_ADJUST_BYTES],
                            float adjust[COLOR_ADJUST_FLOATS]);
// Three signed bytes to a rotation (radians) and two scale factors.
void ConstColorUnpackRotationScale(int8_t r, int8_t a, int8_t b, float *angle, float *scaleX,
                                   float *scaleY);
// To the nearest byte, halves to even, clamped to 0..255.
uint8_t ConstColorRoundByte(double x);
// The standard conversions between RGB and HSL, each component in 0..1, in
// double precision: the colours they make land on exact halves, which must
// round to even.
void ConstColorRgbToHsl(double r, double g, double b, double *h, double *s, double *l);
void ConstColorHslToRgb(double h, double s, double l, double *r, double *g, double *b);
// The colour a packed adjustment stands for, as bytes blue, green, red.
void ConstColorAdjustToRgb(const uint8_t packed[COLOR_ADJUST_BYTES], uint8_t bgr[3]);

void ConstColorGetGuildColor(ConstColorGuild color, float result[COLOR_ADJUST_FLOATS]);
void ConstColorGetGuildColorPacked(uint32_t packed, float result[COLOR_ADJUST_FLOATS]);
// colorId << 4 | brightness.
uint32_t ConstColorPackGuild(ConstColorGuild colorGuild);
ConstColorGuild ConstColorUnpackGuild(uint32_t packed);

// Team ids 1..7; above 7 reads as 7.
void ConstColorGetTeamColor(uint32_t *argb, uint32_t colorId);
void ConstColorGetTeamTextColor(uint32_t *argb, uint32_t colorId);
uint32_t ConstColorGetTeamColorName(uint32_t colorId);
const float *ConstColorGetTeamTint(uint32_t colorId);

// ---------------------------------------------------------------------------
// Sealed decks (constsealeddeck): the skills a seed deals a profession.

enum : uint32_t {
  SEALED_DECK_ALL_PROFESSIONS = 11,
  SEALED_DECK_STANDARD_SIZE = 20,
};

uint32_t ConstSealedDeckGetPrimaryCount(uint32_t deckSize, uint32_t profession);
uint32_t ConstSealedDeckGetSecondaryCount(uint32_t deckSize, uint32_t profession);
// Appends the deck's skill ids; nothing for seed 0. profession 1..10, or
// SEALED_DECK_ALL_PROFESSIONS; primaryOnly leaves out the secondary picks.
void ConstSealedDeckBuild(TArray<uint32_t> *deck, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool primaryOnly);
// 1 when a standard deck of the seed deals the skill to the profession (its
// secondary picks only, with the flag); every skill for seed 0.
uint32_t ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession,
                                 bool secondary);
uint32_t ConstSealedDeckIsDeckMap(uint32_t mapId);
uint32_t ConstSealedDeckIsOpenSkillMap(uint32_t mapId);

// ---------------------------------------------------------------------------
// Address forms (constaddress): null past the end.

enum : uint32_t {
  ADDRESS_COUNTRIES = 196,
  ADDRESS_STATES = 61,
};

const char16_t *ConstAddressGetCountryCode(uint32_t index);
// A coded string.
const char16_t *ConstAddressGetCountryName(uint32_t index);
const char16_t *ConstAddressGetStateCode(uint32_t index);
const char16_t *ConstAddressGetStateName(uint32_t index);
