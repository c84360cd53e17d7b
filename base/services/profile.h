// Profiles: INI-style UTF-16 text of sections of keys, each key holding a
// list of values. Loaded files are queued and parsed at the first query;
// later queries work on the tables in memory, which can be changed and
// saved back. Section and key names match ignoring A-Z case; sections and
// keys keep their creation order. A profile is used by one thread at a
// time.
//
// Text: "[name]" starts a section (keys before the first belong to the
// section with the empty name); "name = a, b, c" gives a key its values; a
// ";" after whitespace starts a comment. Double quotes keep commas,
// semicolons and whitespace in a value and are not stored; inside quotes
// "" stands for one double quote, and CR is dropped.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

typedef HHandle HProfile;
typedef HHandle HProfSectionEnum;
typedef HHandle HProfKeyEnum;

HProfile ProfileCreate();
// Queues the file for parsing at the next query; false when it cannot be
// opened for reading.
bool ProfileLoadFile(HProfile profile, const char16_t *path);
// Writes the whole profile so that loading it gives the same values. A
// loose file is replaced whole (the user's alone, never written through a
// link): false, with the old file kept, when it cannot be written; an
// archive file (id path): false when it cannot be opened for writing.
bool ProfileSave(HProfile profile, const char16_t *path);

// Value index of the key; the default when the section, key or value is
// missing or the value is empty. A number that does not parse is logged
// and gives the default; text after a number is logged and ignored.
const char16_t *ProfileGetString(HProfile profile, const char16_t *section, const char16_t *key,
                                 const char16_t *defaultValue, uint32_t index);
int32_t ProfileGetInt(HProfile profile, const char16_t *section, const char16_t *key,
                      int32_t defaultValue, uint32_t index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t *section, const char16_t *key,
                            uint32_t defaultValue, uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t *section, const char16_t *key,
                      float defaultValue, uint32_t index);

// Creates the section and key when missing and grows the value list to
// index + 1 (new values empty); stores a copy of value.
void ProfileSetString(HProfile profile, const char16_t *section, const char16_t *key,
                      const char16_t *value, uint32_t index);
void ProfileSetUnsigned(HProfile profile, const char16_t *section, const char16_t *key,
                        uint32_t value, uint32_t index);

// Enumerators hold the profile while they live; close them with
// HandleClose. Next gives null after the last name.
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const char16_t *ProfileSectionEnumNext(HProfSectionEnum sectionEnum);
// Empty when the section is missing.
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t *section);
const char16_t *ProfileKeyEnumNext(HProfKeyEnum keyEnum);
