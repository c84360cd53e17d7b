// What the storage unit and the tests use of the preferences module: the
// setters with a switch for marking the location dirty (loading marks
// nothing), the stored forms of enumerations and values, and the hooks.
#pragma once

#include <cstdint>

#include "yv/pref/prapi.h"

// Enumerations by choice index. An index at or beyond the choice count is
// refused (false) and changes nothing.
uint32_t PrefGetEnumIndex(uint32_t pref);
bool PrefSetEnumIndex(uint32_t pref, uint32_t index, bool markDirty);
void PrefSetFlagInternal(uint32_t pref, uint32_t word, bool markDirty);
void PrefSetStringInternal(uint32_t pref, const char16_t *text, bool markDirty);
// No UI message.
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool markDirty);
// The value as blobs store it: the override when one exists, else the
// client value.
uint32_t PrefGetValueStored(uint32_t pref);
void PrefSetValueFromStored(uint32_t pref, uint32_t stored, bool markDirty);
void PrefSetWindowInternal(uint32_t pref, const PrefWindow *window, bool markDirty);
void PrefGetDefaultWindow(uint32_t pref, PrefWindow *window);
void PrefSetKeysInternal(const uint32_t block[], bool markDirty);

// The longest text a string preference keeps: a blob stores a string's
// length with its terminator in one byte, the profile has no such limit.
uint32_t PrefStringMaxChars(uint32_t pref);

const PrefHooks *PrefGetHooks();

// Forgets every setting and timer so that PrefInitialize runs again
// (tests only).
void PrefForget();
