// The definition of every preference: one table per kind, giving its
// location, the storage key that blobs carry, the profile key name of the
// local ones, its range rules and its default.
#pragma once

#include <cstdint>

enum : uint32_t {
  PREF_LOCATION_ACCT = 0,
  PREF_LOCATION_CHAR = 1,
  PREF_LOCATION_LOCAL = 2,
  PREF_LOCATION_COUNT = 3,
};

enum : uint32_t {
  PREF_ENUMS = 8,
  PREF_FLAGS = 93,
  PREF_STRINGS = 3,
  PREF_VALUES = 41,
  PREF_WINDOWS = 102,
  PREF_STRING_CHARS = 256,  // 255 and a terminator
};

// Who sets a preference's default, and to what.
enum : uint32_t {
  PREF_DEFAULT_KEPT = 0,  // nobody: the value stays as it was
  PREF_DEFAULT_ACCT = 1,  // the account reset
  PREF_DEFAULT_CHAR = 2,  // the character reset
  PREF_DEFAULT_FIRST_RUN = 3,
};
enum : uint32_t {
  PREF_DEFAULT_FIXED = 0,        // defaultValue
  PREF_DEFAULT_RECOMMENDED = 1,  // output defaultValue of PrefGetRecommendedSettings
  PREF_DEFAULT_USER_LANGUAGE = 2,
  PREF_DEFAULT_FIRST_PAIR = 3,  // the client member of the mapping's first pair
};

enum : uint32_t {
  PREF_STRING_EXACT = 1,       // compare exactly, else ignoring A-Z case
  PREF_VALUE_SET_CHECKED = 1,  // the public setter requires a value in range
  PREF_WINDOW_SHOWN = 1,       // shown by default
};

typedef uint32_t (*PrefClampProc)(uint32_t pref, uint32_t value);
struct PrefValueMapping {
  int32_t clientValue;
  int32_t storedValue;
};
typedef void (*PrefGetMappingProc)(uint32_t pref, const PrefValueMapping **table, uint32_t *count);
typedef const char16_t *(*PrefStringFilterProc)(const char16_t *text, uint32_t chars, void *work);

struct PrefDefault {
  uint32_t group;  // PREF_DEFAULT_KEPT ...
  uint32_t kind;   // PREF_DEFAULT_FIXED ...
  uint32_t value;  // for enumerations, the choice value
};

struct PrefEnumInfo {
  const char16_t *name;
  uint32_t count;
  const int32_t *values;
  uint32_t key;
  uint32_t location;
  PrefDefault def;
};

struct PrefFlagInfo {
  const char16_t *name;  // local flags only
  uint32_t key;
  uint32_t location;
  PrefDefault def;
};

struct PrefStringInfo {
  const char16_t *name;
  uint32_t flags;
  PrefStringFilterProc filterProc;
  uint32_t key;
  uint32_t location;
};

struct PrefValueInfo {
  const char16_t *name;
  uint32_t flags;
  uint32_t key;
  uint32_t location;
  PrefClampProc clampProc;
  PrefGetMappingProc getMappingProc;
  uint32_t low, high;  // bounds of PrefClampValue
  PrefDefault def;
};

struct PrefWindowInfo {
  const char16_t *name;  // always null
  uint32_t key;
  uint32_t location;
  uint32_t flags;
};

// Rows by index; an index beyond the table is a fatal assertion.
const PrefEnumInfo *PrefGetEnumInfo(uint32_t pref);
const PrefFlagInfo *PrefGetFlagInfo(uint32_t pref);
const PrefStringInfo *PrefGetStringInfo(uint32_t pref);
const PrefValueInfo *PrefGetValueInfo(uint32_t pref);
const PrefWindowInfo *PrefGetWindowInfo(uint32_t pref);

// The first row with the storage key: its index and a copy of the row.
bool PrefFindFlagByKey(uint32_t key, uint32_t *index, PrefFlagInfo *info);
bool PrefFindValueByKey(uint32_t key, uint32_t *index, PrefValueInfo *info);
bool PrefFindWindowByKey(uint32_t key, uint32_t *index, PrefWindowInfo *info);

// From *position on, the next row of the location: its index in *position
// and a copy of the row; false at the end. Advance *position by one after
// each hit.
bool PrefWalkEnums(uint32_t location, uint32_t *position, PrefEnumInfo *info);
bool PrefWalkFlags(uint32_t location, uint32_t *position, PrefFlagInfo *info);
bool PrefWalkStrings(uint32_t location, uint32_t *position, PrefStringInfo *info);
bool PrefWalkValues(uint32_t location, uint32_t *position, PrefValueInfo *info);
bool PrefWalkWindows(uint32_t location, uint32_t *position, PrefWindowInfo *info);

// Range procedures. A value outside a row's bounds becomes its low bound.
uint32_t PrefClampValue(uint32_t pref, uint32_t value);
// Text language: 0 to 10 or 17, else the user's; never 7.
uint32_t PrefClampLanguage(uint32_t pref, uint32_t value);
// Audio language: see LangGetAudioLanguage.
uint32_t PrefClampAudioLanguage(uint32_t pref, uint32_t value);

// The default block of key bindings (KEYS words).
const uint32_t *PrefGetDefaultKeys();

// ---- Seams ------------------------------------------------------------------

// The game UI owns the {client value, stored value} tables of the four
// mapped values; until it installs its procedure the module uses the
// tables the UI is known to give. Null restores those. Returns the previous one.
PrefGetMappingProc PrefSetValueMappingProc(PrefGetMappingProc proc);
// The game's constant tables own the default key bindings; null restores
// the built-in block (all zero).
void PrefSetDefaultKeys(const uint32_t *block);
