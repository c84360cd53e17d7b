/*
 * Holds settings in static arrays by kind and turns changes to them into messages and delayed
 * saves. The public setters go through shared inner setters that return early when nothing
 * changed, store the new state, mark its location dirty and, for some kinds, broadcast. MarkDirty
 * arms one timer per location, and FlushTimer later writes that location out. Defaults pass
 * through the same inner setters with markDirty false, so they schedule no save. PrefInitialize
 * has to run before the getters and setters are used. Messages, timers and device queries go
 * through s_hooks, so they can be replaced.
 */
#include "yv/pref/prapi.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/grdev.h"
#include "yv/net/cli/gcapi.h"
#include "yv/param/param.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Remembers the stored form of a mapped value whose client form differs from it. An entry exists
// only while the two differ.
struct PrefOverride {
  uint32_t key;
  uint32_t stored;
};

bool s_initialized;
// Holds choice indexes, not choice values; PrefGetEnum translates through the row's value list.
uint32_t s_enums[PREF_ENUMS];
uint32_t s_flags[PREF_FLAGS];
char16_t s_strings[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t s_values[PREF_VALUES];
PrefWindow s_windows[PREF_WINDOWS];
uint32_t s_keys[KEYS];
// Kept sorted by key: FindSorted yields either the entry or the index at which Insert must place a
// new one.
TArray<PrefOverride> s_overrides;

uint32_t s_dirtyFlags;
// A set bit means the location has a batch running, whose clock began at s_batchStart.
uint32_t s_batchFlags;
uint32_t s_batchStart[PREF_LOCATION_COUNT];
// The delay last scheduled for a location, in milliseconds. 0xffffffff means nothing is scheduled
// and puts no cap on the next delay.
uint32_t s_flushDelay[PREF_LOCATION_COUNT];
// Milliseconds, indexed by volatility: 3 s for settings, 30 s for windows.
const uint32_t s_delay[] = {3000, 30000};

// ---- Hooks ----------------------------------------------------------------------

void NoBroadcast(uint32_t, uint32_t, uintptr_t) {}
void NoRemap(uint32_t, const uint32_t[]) {}
void AccountBlobToLoginClient(uint32_t bytes, const uint8_t data[]) {
  GcSetAccountPrefs(bytes, data);
}
void NoCharacterClient(uint32_t, const uint8_t[]) {}
// Both counts are fixed at 1, so under the default hooks the first recommendation, which needs a
// count of at least 2, comes out as 0.
void AdapterInfo(bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
  GrDeviceEnumAdapter(0, 0, 0, nullptr, caps, mem);
  *a = *b = 1;
}

const PrefHooks DEFAULT_HOOKS = {NoBroadcast,       NoRemap,        AccountBlobToLoginClient,
                                 NoCharacterClient, GcGetAccountTerritory, AdapterInfo,
                                 EventIsPlayback,   EventTimerAdd,  EventTimerRemove};
// Every member stays non-null, because PrefSetHooks starts from the defaults and copies only
// non-null members. Callers therefore call through it without a test.
PrefHooks s_hooks = DEFAULT_HOOKS;

void Broadcast(uint32_t msg, uint32_t pref, uintptr_t param) { s_hooks.broadcast(msg, pref, param); }

// ---- Saving -----------------------------------------------------------------------

void FlushTimer(const EventRecord *, const void *payload) {
  // The timer's parameter is the location, as MarkDirty passed it to timerAdd.
  uint32_t location = ((const EventTimerPayload *)payload)->param;
  ASSERT(s_dirtyFlags != 0);
  if (!(s_dirtyFlags & (1u << location)))
    return;
  switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR: PrefDataSave(location); break;
    case PREF_LOCATION_LOCAL: PrefLocalSave(); break;
    default: ASSERT_ALWAYS("No valid case for switch variable 'location'");
  }
  // From here the location looks as ClearSaveState leaves it, so the next change starts a new
  // batch with its full delay.
  s_flushDelay[location] = 0xffffffff;
  s_dirtyFlags &= ~(1u << location);
  s_batchFlags &= ~(1u << location);
  s_batchStart[location] = TimeGetMs();
}

// The first change of a batch starts its clock; every later one can only
// bring the save forward, never push it back.
void MarkDirty(uint32_t location, uint32_t volatility) {
  ASSERT(location < PREF_LOCATION_COUNT);
  ASSERT(volatility < arrsize(s_delay));
  // During playback the setting still changes in memory, but no dirty bit is set and no timer is
  // armed.
  if (s_hooks.isPlayback())
    return;
  uint32_t now = TimeGetMs();
  uint32_t elapsed = 0;
  if (!(s_batchFlags & (1u << location))) {
    s_batchFlags |= 1u << location;
    s_batchStart[location] = now;
  } else {
    // The unsigned difference stays right when the millisecond counter wraps between the two
    // readings.
    elapsed = now - s_batchStart[location];
  }
  // The delay counts from the start of the batch. With a window change at 0 and a setting at 1000,
  // 3000 - 1000 leaves 2000 ms, so the save comes at 3000. With the setting at 5000 the result is
  // -2000, which becomes 0. Signed 64-bit arithmetic keeps that negative result from wrapping to a
  // huge delay.
  int64_t remaining = (int64_t)s_delay[volatility] - (int64_t)elapsed;
  uint32_t delay = remaining > 0 ? (uint32_t)remaining : 0;
  if (delay > s_flushDelay[location])
    delay = s_flushDelay[location];
  // Removing the old timer first leaves one timer per location, however many changes a batch has.
  s_hooks.timerRemove(FlushTimer, location);
  s_hooks.timerAdd((float)delay / 1000.0f, FlushTimer, location);
  s_dirtyFlags |= 1u << location;
  s_flushDelay[location] = delay;
}

// Touches only the bookkeeping. A caller that may have a timer armed must remove it as well, as
// PrefResetLocations does.
void ClearSaveState(uint32_t location) {
  s_flushDelay[location] = 0xffffffff;
  s_batchStart[location] = TimeGetMs();
  s_dirtyFlags &= ~(1u << location);
  s_batchFlags &= ~(1u << location);
}

// ---- Defaults -----------------------------------------------------------------------

uint32_t FirstPair(uint32_t pref) {
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  const PrefValueMapping *table = nullptr;
  uint32_t count = 0;
  ASSERT(info->getMappingProc);
  info->getMappingProc(pref, &table, &count);
  ASSERT(table);
  ASSERT(count);
  return (uint32_t)table[0].clientValue;
}

// What def.value means depends on the kind: an index into recommended, unused, or the default
// itself.
uint32_t DefaultOf(const PrefDefault &def, const uint32_t recommended[], uint32_t pref) {
  switch (def.kind) {
    case PREF_DEFAULT_RECOMMENDED: return recommended[def.value];
    case PREF_DEFAULT_USER_LANGUAGE: return OsGetUserLanguage();
    case PREF_DEFAULT_FIRST_PAIR: return FirstPair(pref);
    default: return def.value;
  }
}

// Sets each flag, enumeration and value whose row belongs to the group, through the inner setters.
// Flags and enumerations that change are therefore broadcast, while values are not.
void ApplyDefaults(uint32_t group) {
  // Filled in only for the first-run group; for the other groups a recommended default would read
  // 0.
  uint32_t recommended[PREF_RECOMMENDED_COUNT] = {};
  if (group == PREF_DEFAULT_FIRST_RUN)
    PrefGetRecommendedSettings(false, recommended);
  for (uint32_t i = 0; i < PREF_FLAGS; ++i) {
    const PrefFlagInfo *info = PrefGetFlagInfo(i);
    if (info->def.group == group)
      PrefSetFlagInternal(i, DefaultOf(info->def, recommended, i), false);
  }
  for (uint32_t i = 0; i < PREF_ENUMS; ++i) {
    const PrefEnumInfo *info = PrefGetEnumInfo(i);
    if (info->def.group != group)
      continue;
    uint32_t value = DefaultOf(info->def, recommended, i);
    // The row gives a choice value but the state is an index, so the value is looked up. A value
    // missing from the list leaves index 0.
    uint32_t index = 0;
    for (uint32_t c = 0; c < info->count; ++c)
      if ((uint32_t)info->values[c] == value)
        index = c;
    PrefSetEnumIndex(i, index, false);
  }
  for (uint32_t i = 0; i < PREF_VALUES; ++i) {
    const PrefValueInfo *info = PrefGetValueInfo(i);
    if (info->def.group == group)
      PrefSetValueInternal(i, DefaultOf(info->def, recommended, i), false);
  }
  if (group == PREF_DEFAULT_ACCT) {
    // The slot order is the account's only string.
    PrefSetStringInternal(1, u"", false);
    PrefSetKeysInternal(PrefGetDefaultKeys(), false);
  }
}

// Writes the records directly instead of through SetWindow, so no window message goes out and no
// location is marked dirty.
void ResetWindowsQuietly() {
  for (uint32_t i = 0; i < PREF_WINDOWS; ++i)
    PrefGetDefaultWindow(i, &s_windows[i]);
}

// The index must already be below the row's choice count; PrefSetEnumIndex and PrefSetEnum see to
// that.
void SetEnum(uint32_t pref, uint32_t index, bool markDirty) {
  if (s_enums[pref] == index)
    return;
  s_enums[pref] = index;
  if (markDirty)
    MarkDirty(PrefGetEnumInfo(pref)->location, PREF_VOLATILITY_SETTING);
  Broadcast(PREF_MSG_ENUM, pref, index);
}

void SetWindow(uint32_t pref, const PrefWindow *window, bool markDirty) {
  // A move too small to count leaves the old record in place, so the next move is compared with
  // that same record and small steps can add up to a real change.
  if (PrefWindowEqual(&s_windows[pref], window))
    return;
  s_windows[pref] = *window;
  if (markDirty)
    MarkDirty(PrefGetWindowInfo(pref)->location, PREF_VOLATILITY_WINDOW);
  // Listeners get a pointer to the live record, which later changes overwrite.
  Broadcast(PREF_MSG_WINDOW, pref, (uintptr_t)&s_windows[pref]);
}

// Searches the mapping table by its stored or its client column and returns the first match, or
// null. The table's first row always goes out through first, for callers that need a fallback.
const PrefValueMapping *FindPair(uint32_t pref, bool byStored, uint32_t value,
                                 const PrefValueMapping **first) {
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  ASSERT_MSG(info->getMappingProc, "info.getMappingProc");
  const PrefValueMapping *mappingPtr = nullptr;
  uint32_t tableSize = 0;
  info->getMappingProc(pref, &mappingPtr, &tableSize);
  ASSERT(mappingPtr);
  ASSERT(tableSize);
  *first = mappingPtr;
  for (const PrefValueMapping *m = mappingPtr; m != mappingPtr + tableSize; ++m)
    if ((uint32_t)(byStored ? m->storedValue : m->clientValue) == value)
      return m;
  return nullptr;
}

}  // namespace

// ---- Internal operations ------------------------------------------------------------

uint32_t PrefGetEnumIndex(uint32_t pref) {
  ASSERT(pref < PREF_ENUMS);
  return s_enums[pref];
}

bool PrefSetEnumIndex(uint32_t pref, uint32_t index, bool markDirty) {
  ASSERT(pref < PREF_ENUMS);
  if (index >= PrefGetEnumInfo(pref)->count)
    return false;
  SetEnum(pref, index, markDirty);
  return true;
}

void PrefSetFlagInternal(uint32_t pref, uint32_t word, bool markDirty) {
  ASSERT(pref < PREF_FLAGS);
  // Compares truth, not words: after 5 is stored, setting 1 returns here and the flag keeps 5.
  if (!s_flags[pref] == !word)
    return;
  s_flags[pref] = word;
  if (markDirty)
    MarkDirty(PrefGetFlagInfo(pref)->location, PREF_VOLATILITY_SETTING);
  Broadcast(PREF_MSG_FLAG, pref, word);
}

uint32_t PrefStringMaxChars(uint32_t pref) {
  // 254 characters and the terminator make 255, the most a one-byte length can hold.
  return PrefGetStringInfo(pref)->location == PREF_LOCATION_LOCAL ? PREF_STRING_CHARS - 1 : 254;
}

// Filters, cuts, then compares and stores. Strings send no message.
void PrefSetStringInternal(uint32_t pref, const char16_t *text, bool markDirty) {
  ASSERT(pref < PREF_STRINGS);
  ASSERT_MSG(text, "string");
  const PrefStringInfo *info = PrefGetStringInfo(pref);
  // The filter may return text that lies in this buffer, so the buffer has to live until the copy
  // into capped.
  uint8_t work[512];
  if (info->filterProc)
    text = info->filterProc(text, PREF_STRING_CHARS, work);
  char16_t capped[PREF_STRING_CHARS];
  // Cutting before the comparison lets an overlong text that was already stored in its cut form
  // count as unchanged.
  StrCopy(capped, text, PrefStringMaxChars(pref) + 1);
  bool same = (info->flags & PREF_STRING_EXACT) ? !StrCmp(capped, s_strings[pref])
                                                : !StrCmpI(capped, s_strings[pref]);
  if (same)
    return;
  StrCopy(s_strings[pref], capped, PREF_STRING_CHARS);
  if (markDirty)
    MarkDirty(info->location, PREF_VOLATILITY_SETTING);
}

// Clamps, compares, stores, then brings the override into line with the new value. No message is
// sent; PrefSetValue does that itself.
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool markDirty) {
  ASSERT(pref < PREF_VALUES);
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  if (info->clampProc)
    value = info->clampProc(pref, value);
  if (value == s_values[pref])
    return;
  s_values[pref] = value;
  if (info->getMappingProc) {
    const PrefValueMapping *first;
    const PrefValueMapping *pair = FindPair(pref, false, value, &first);
    ASSERT_MSG(pair, "mappingPtr != mappingTerm");
    uint32_t index;
    PrefOverride *over = s_overrides.FindSorted(info->key, &index);
    // Suppose a mapping pairs client 3 with stored 7 and client 1 with stored 1. Setting 3 adds or
    // updates an override of 7, and setting 1 deletes it, since the value itself is then the
    // stored form.
    if ((uint32_t)pair->storedValue != value) {
      if (over)
        over->stored = (uint32_t)pair->storedValue;
      else
        s_overrides.Insert({info->key, (uint32_t)pair->storedValue}, index);
    } else if (over) {
      s_overrides.DeleteOrdered(index);
    }
  }
  if (markDirty)
    MarkDirty(info->location, PREF_VOLATILITY_SETTING);
}

uint32_t PrefGetValueStored(uint32_t pref) {
  ASSERT(pref < PREF_VALUES);
  uint32_t index;
  const PrefOverride *over = s_overrides.FindSorted(PrefGetValueInfo(pref)->key, &index);
  return over ? over->stored : s_values[pref];
}

// Translates a stored value back to its client form, using the first pair when the stored value is
// unknown. PrefSetValueInternal then rebuilds the override from the client value.
void PrefSetValueFromStored(uint32_t pref, uint32_t stored, bool markDirty) {
  ASSERT(pref < PREF_VALUES);
  uint32_t value = stored;
  if (PrefGetValueInfo(pref)->getMappingProc) {
    const PrefValueMapping *first;
    const PrefValueMapping *pair = FindPair(pref, true, stored, &first);
    value = (uint32_t)(pair ? pair : first)->clientValue;
  }
  PrefSetValueInternal(pref, value, markDirty);
}

void PrefSetWindowInternal(uint32_t pref, const PrefWindow *window, bool markDirty) {
  ASSERT(pref < PREF_WINDOWS);
  SetWindow(pref, window, markDirty);
}

void PrefGetDefaultWindow(uint32_t pref, PrefWindow *window) {
  *window = {};
  window->flags = (PrefGetWindowInfo(pref)->flags & PREF_WINDOW_SHOWN) ? PREF_WINDOW_DEFAULT_SHOWN
                                                                        : PREF_WINDOW_DEFAULT_HIDDEN;
}

void PrefSetKeysInternal(const uint32_t block[], bool markDirty) {
  if (!memcmp(s_keys, block, sizeof(s_keys)))
    return;
  memcpy(s_keys, block, sizeof(s_keys));
  if (markDirty)
    MarkDirty(PREF_LOCATION_ACCT, PREF_VOLATILITY_SETTING);
  // The remap hook runs even when markDirty is false, so keys set as defaults also take effect.
  s_hooks.remapKeys(KEYS, s_keys);
}

const PrefHooks *PrefGetHooks() { return &s_hooks; }

void PrefForget() {
  // The dirty bits tell which locations have a timer, so this must come before they are cleared
  // below.
  for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
    if (s_dirtyFlags & (1u << location))
      s_hooks.timerRemove(FlushTimer, location);
  s_initialized = false;
  memset(s_enums, 0, sizeof(s_enums));
  memset(s_flags, 0, sizeof(s_flags));
  memset(s_strings, 0, sizeof(s_strings));
  memset(s_values, 0, sizeof(s_values));
  memset(s_windows, 0, sizeof(s_windows));
  memset(s_keys, 0, sizeof(s_keys));
  s_overrides.Clear();
  s_dirtyFlags = s_batchFlags = 0;
}

// ---- Setup and locations --------------------------------------------------------------

void PrefInitialize() {
  if (s_initialized)
    return;
  s_initialized = true;
  // Static storage starts s_flushDelay at 0, which MarkDirty would take as a cap and save every
  // change at once. Setting it to 0xffffffff here lifts that cap.
  for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
    ClearSaveState(location);
  ResetWindowsQuietly();
  ApplyDefaults(PREF_DEFAULT_ACCT);
  ApplyDefaults(PREF_DEFAULT_CHAR);
  ApplyDefaults(PREF_DEFAULT_FIRST_RUN);
  // The profile is read after all defaults, so what it contains overrides them.
  if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
    PrefLocalLoad();
}

// A pending local save stays armed, although the window records of every location are reset.
void PrefResetLocations() {
  ASSERT(s_initialized);
  // Relies on the account and character locations being neighbours in the enumeration.
  for (uint32_t location = PREF_LOCATION_ACCT; location <= PREF_LOCATION_CHAR; ++location) {
    ClearSaveState(location);
    s_hooks.timerRemove(FlushTimer, location);
  }
  ResetWindowsQuietly();
  ApplyDefaults(PREF_DEFAULT_ACCT);
  ApplyDefaults(PREF_DEFAULT_CHAR);
}

void PrefLoadAccountBlob(uint32_t bytes, const uint8_t data[]) {
  ASSERT(s_initialized);
  ASSERT(bytes || !data);
  PrefDataLoad(PREF_LOCATION_ACCT, bytes, data);
  // PrefSetKeysInternal remaps only on a change; this call sends the keys even when the blob left
  // them as they were.
  s_hooks.remapKeys(KEYS, s_keys);
}

void PrefLoadCharacterBlob(uint32_t bytes, const uint8_t data[]) {
  ASSERT(s_initialized);
  ASSERT(bytes || !data);
  // The character's one window starts hidden unless its blob says otherwise.
  const uint32_t CHAR_WINDOW = 93;
  // The bit is cleared directly, so the character is not marked dirty, and the message goes out
  // only if the window was shown. This comes before the load so that the blob can show it again.
  if (s_windows[CHAR_WINDOW].flags & PREF_WINDOW_FLAG_SHOWN) {
    s_windows[CHAR_WINDOW].flags &= ~PREF_WINDOW_FLAG_SHOWN;
    Broadcast(PREF_MSG_WINDOW, CHAR_WINDOW, (uintptr_t)&s_windows[CHAR_WINDOW]);
  }
  PrefDataLoad(PREF_LOCATION_CHAR, bytes, data);
}

// Saves without waiting for the timer. The dirty bit and the timer are left as they are.
void PrefFlushLocal() {
  if (!s_initialized)
    return;
  if ((s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)) && !s_hooks.isPlayback())
    PrefLocalSave();
}

// ---- Getters ----------------------------------------------------------------------------

uint32_t PrefGetEnum(uint32_t pref) {
  ASSERT(pref < PREF_ENUMS);
  ASSERT(s_initialized);
  if (!s_initialized)
    return 0;
  return (uint32_t)PrefGetEnumInfo(pref)->values[s_enums[pref]];
}

uint32_t PrefGetFlag(uint32_t pref) {
  ASSERT(pref < PREF_FLAGS);
  ASSERT(s_initialized);
  return s_initialized ? s_flags[pref] : 0;
}

const char16_t *PrefGetString(uint32_t pref) {
  ASSERT(pref < PREF_STRINGS);
  ASSERT(s_initialized);
  return s_strings[pref];
}

uint32_t PrefGetValue(uint32_t pref) {
  ASSERT(pref < PREF_VALUES);
  ASSERT(s_initialized);
  return s_initialized ? s_values[pref] : 0;
}

void PrefGetWindow(uint32_t pref, PrefWindow *window) {
  ASSERT(pref < PREF_WINDOWS);
  ASSERT_MSG(window, "window");
  ASSERT(s_initialized);
  *window = s_windows[pref];
}

bool PrefIsWindowVisible(uint32_t pref) {
  ASSERT(pref < PREF_WINDOWS);
  return (s_windows[pref].flags & PREF_WINDOW_FLAG_SHOWN) != 0;
}

bool PrefIsWindowDefault(uint32_t pref) {
  ASSERT(pref < PREF_WINDOWS);
  PrefWindow def;
  PrefGetDefaultWindow(pref, &def);
  // Uses the same rounding comparison as the setters, so a window less than half a unit off can
  // still count as default.
  return PrefWindowEqual(&s_windows[pref], &def);
}

const uint32_t *PrefGetKeys() { return s_initialized ? s_keys : nullptr; }

// Outside territories 5 and 6 the level comes from two flags: flag 2 gives 2, otherwise flag 3
// gives 0, and neither gives 1. PrefSetChatFilter writes the same encoding.
uint32_t PrefGetChatFilter() {
  uint32_t territory = s_hooks.getAccountTerritory();
  if (territory == 5 || territory == 6)
    return 3;
  if (s_flags[2])
    return 2;
  return s_flags[3] ? 0 : 1;
}

void PrefGetRecommendedSettings(bool useCurrentDevice, uint32_t out[PREF_RECOMMENDED_COUNT]) {
  uint32_t caps = 0, mem = 0, a = 0, b = 0;
  s_hooks.getDeviceInfo(useCurrentDevice, &caps, &mem, &a, &b);
  // Bytes to megabytes, rounded to the nearest: 0x1f80000 bytes, or 31.5 MB, become 32 and so pass
  // the 32 MB tests below.
  uint32_t mb = (mem + 0x80000) >> 20;
  bool feat = (caps & 0x100) != 0;
  // Both bits of 0x808000 have to be set, not just one of them.
  out[0] = ((caps & 0x808000) == 0x808000 && a >= 2) ? 1 : 0;
  out[1] = ((caps & 0x808000) == 0x808000 && mb >= 64 && a >= 1) ? 1 : 0;
  out[2] = (feat && mb >= 32) ? (b < 1 ? 1 : b == 1 ? 2 : 3) : 0;
  out[3] = (mb > 32 && b >= 1) ? 2 : 1;
  if (mb >= 16 && feat && (a || b))
    out[4] = (mb > 32 && (caps & 0x8000)) ? 3 : 2;
  else
    out[4] = 1;
  // Runs the other way from the entries above: more memory gives a lower number.
  out[5] = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

// ---- Setters ------------------------------------------------------------------------------

void PrefSetEnum(uint32_t pref, uint32_t value) {
  ASSERT(pref < PREF_ENUMS);
  ASSERT(s_initialized);
  if (!s_initialized)
    return;
  const PrefEnumInfo *info = PrefGetEnumInfo(pref);
  uint32_t index = 0;
  for (uint32_t c = 0; c < info->count; ++c) {
    if ((uint32_t)info->values[c] == value) {
      index = c;
      break;
    }
  }
  SetEnum(pref, index, true);
}

void PrefSetFlag(uint32_t pref, uint32_t word) {
  ASSERT(pref < PREF_FLAGS);
  ASSERT(s_initialized);
  if (s_initialized)
    PrefSetFlagInternal(pref, word, true);
}

void PrefSetString(uint32_t pref, const char16_t *text) {
  ASSERT(pref < PREF_STRINGS);
  ASSERT(s_initialized);
  if (s_initialized)
    PrefSetStringInternal(pref, text, true);
}

void PrefSetValue(uint32_t pref, uint32_t value) {
  ASSERT(pref < PREF_VALUES);
  ASSERT(s_initialized);
  if (!s_initialized)
    return;
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  // Only rows marked checked are tested here; for the others PrefSetValueInternal clamps without a
  // log entry.
  if ((info->flags & PREF_VALUE_SET_CHECKED) && info->clampProc) {
    uint32_t clientValue = value;
    uint32_t clampedValue = info->clampProc(pref, value);
    if (clampedValue != clientValue) {
      LogMsg(2, u"Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
             clientValue, clampedValue);
      ASSERT(clampedValue == clientValue);
    }
  }
  PrefSetValueInternal(pref, value, true);
  // Sends the value now held, after clamping, rather than the argument.
  Broadcast(PREF_MSG_VALUE, pref, s_values[pref]);
}

void PrefSetWindow(uint32_t pref, const PrefWindow *window) {
  ASSERT(pref < PREF_WINDOWS);
  ASSERT(s_initialized);
  if (s_initialized)
    SetWindow(pref, window, true);
}

void PrefResetWindow(uint32_t pref) {
  PrefWindow def;
  PrefGetDefaultWindow(pref, &def);
  PrefSetWindow(pref, &def);
}

void PrefSetWindowVisible(uint32_t pref, bool shown) {
  ASSERT(pref < PREF_WINDOWS);
  if (PrefIsWindowVisible(pref) == shown)
    return;
  // The early return has established that the bit differs from shown, so flipping it gives the
  // wanted state.
  s_windows[pref].flags ^= PREF_WINDOW_FLAG_SHOWN;
  MarkDirty(PrefGetWindowInfo(pref)->location, PREF_VOLATILITY_WINDOW);
  Broadcast(PREF_MSG_WINDOW, pref, (uintptr_t)&s_windows[pref]);
}

void PrefSetKeys(uint32_t count, const uint32_t block[]) {
  ASSERT(count == KEYS);
  ASSERT(s_initialized);
  if (s_initialized)
    PrefSetKeysInternal(block, true);
}

// Level 1 clears both flags. At most one of the two is set afterwards.
void PrefSetChatFilter(uint32_t level) {
  PrefSetFlagInternal(2, level == 2, true);
  PrefSetFlagInternal(3, level == 0, true);
}

// ---- Windows ------------------------------------------------------------------------------

bool PrefWindowEqual(const PrefWindow *a, const PrefWindow *b) {
  // A move of less than half a unit is no move.
  return a->flags == b->flags && MathRound(a->p1) == MathRound(b->p1) &&
         MathRound(a->p2) == MathRound(b->p2) && MathRound(a->p3) == MathRound(b->p3) &&
         MathRound(a->p4) == MathRound(b->p4);
}

void PrefWindowFromPlacement(uint32_t pref, const PrefPlacement *placement, PrefWindow *window) {
  ASSERT_MSG(window, "window");
  ASSERT(pref < PREF_WINDOWS);
  *window = s_windows[pref];
  uint32_t f = placement->flags;
  // Replaces record bits 1 to 5 and keeps bit 0 from the stored record. Placement bits 0, 1, 2, 3
  // and 4 go to record bits 1, 2, 5, 4 and 3, so a placement of 4 on a record of 3 gives 0x21.
  window->flags = (window->flags & ~0x3eu) | ((f & 1) << 1) | ((f & 2) << 1) | ((f & 4) << 3) |
                  ((f & 8) << 1) | ((f & 16) >> 1);
  window->p1 = placement->q1;
  // The second and fourth coordinates trade places between the two layouts; PrefWindowToPlacement
  // trades them back.
  window->p2 = placement->q4;
  window->p3 = placement->q3;
  window->p4 = placement->q2;
}

void PrefWindowToPlacement(const PrefWindow *window, PrefPlacement *placement) {
  ASSERT_MSG(placement, "position");
  *placement = {};
  uint32_t f = window->flags;
  // The exact inverse of the bit mapping in PrefWindowFromPlacement. The shown bit has no place in
  // a placement and is dropped.
  placement->flags = ((f >> 1) & 1) | ((f >> 1) & 2) | ((f << 1) & 16) | ((f >> 1) & 8) |
                     ((f >> 3) & 4);
  placement->q1 = window->p1;
  placement->q2 = window->p4;
  placement->q3 = window->p3;
  placement->q4 = window->p2;
}

PrefHooks PrefSetHooks(const PrefHooks *hooks) {
  const PrefHooks previous = s_hooks;
  // The live table is reset before the new members are read, so hooks must not be the pointer
  // PrefGetHooks returns.
  s_hooks = DEFAULT_HOOKS;
  if (!hooks)
    return previous;
#define PREF_HOOK(member) \
  if (hooks->member)      \
    s_hooks.member = hooks->member;
  PREF_HOOK(broadcast)
  PREF_HOOK(remapKeys)
  PREF_HOOK(sendAccountBlob)
  PREF_HOOK(sendCharacterBlob)
  PREF_HOOK(getAccountTerritory)
  PREF_HOOK(getDeviceInfo)
  PREF_HOOK(isPlayback)
  PREF_HOOK(timerAdd)
  PREF_HOOK(timerRemove)
#undef PREF_HOOK
  return previous;
}

const PrefHooks *PrefDefaultHooks() {
  return &DEFAULT_HOOKS;
}
