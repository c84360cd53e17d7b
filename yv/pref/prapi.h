// The client's preferences: every user setting, held in memory for the
// whole run, read by kind and index, and written back a short while after
// it changes. Settings belong to the account (a blob the login server
// keeps), the character (a blob the game server keeps) or the local
// machine (a profile in the data archive); yv/pref/prconst.h defines them.
//
// UI thread only: save timers are event timers of the active context.
#pragma once

#include <cstdint>

#include "engine/event/event.h"
#include "yv/pref/prconst.h"

// UI messages broadcast on a change: {u32 preference, u32 new state}; the
// window message carries a pointer to the stored record instead.
enum : uint32_t {
  PREF_MSG_ENUM = 0x1000013e,    // the choice index
  PREF_MSG_FLAG = 0x1000013f,    // the flag's word
  PREF_MSG_VALUE = 0x10000140,   // the client value
  PREF_MSG_WINDOW = 0x10000141,  // const PrefWindow *
};

// Save delays by volatility: everything but windows, then windows.
enum : uint32_t {
  PREF_VOLATILITY_SETTING = 0,
  PREF_VOLATILITY_WINDOW = 1,
};

// Window record flags: bit 0 shown, bits 1 to 5 placement flags.
enum : uint32_t {
  PREF_WINDOW_FLAG_SHOWN = 1,
  PREF_WINDOW_DEFAULT_SHOWN = 3,
  PREF_WINDOW_DEFAULT_HIDDEN = 2,
};

struct PrefWindow {
  uint32_t flags;
  float p1, p2;  // first coordinates of the horizontal and vertical pairs
  float p3, p4;  // second coordinates
};

// The frame system's placement record.
struct PrefPlacement {
  uint32_t flags;
  float q1, q2, q3, q4;
};

// ---- Setup and locations ------------------------------------------------------

// Once per process, after the data archive is open: defaults, then the
// local profile unless the prefresetlocal option is given.
void PrefInitialize();
// Account and character back to their defaults, their pending saves
// cancelled; every window record back to its default. Called at login,
// before PrefLoadAccountBlob.
void PrefResetLocations();
void PrefLoadAccountBlob(uint32_t bytes, const uint8_t data[]);
void PrefLoadCharacterBlob(uint32_t bytes, const uint8_t data[]);
// At quit: writes the local profile now when it has unsaved changes.
void PrefFlushLocal();

// ---- Getters --------------------------------------------------------------------

uint32_t PrefGetEnum(uint32_t pref);  // the choice value
uint32_t PrefGetFlag(uint32_t pref);
// PREF_STRING_CHARS characters, valid for the whole run.
const char16_t *PrefGetString(uint32_t pref);
uint32_t PrefGetValue(uint32_t pref);
void PrefGetWindow(uint32_t pref, PrefWindow *window);
bool PrefIsWindowVisible(uint32_t pref);
bool PrefIsWindowDefault(uint32_t pref);
// KEYS words; null before PrefInitialize.
const uint32_t *PrefGetKeys();
// 0, 1, 2 or 3 (3 in territories 5 and 6 whatever the flags say).
uint32_t PrefGetChatFilter();

// Device-based suggestions: {dual-view support, post-processing,
// reflections, shadow quality, terrain quality, texture detail}.
constexpr uint32_t PREF_RECOMMENDED_COUNT = 6;
void PrefGetRecommendedSettings(bool useCurrentDevice, uint32_t out[PREF_RECOMMENDED_COUNT]);

// ---- Setters --------------------------------------------------------------------
// A setter that leaves the state as it was sends and schedules nothing,
// except PrefSetValue, which always sends its message.

// A value not in the choice list selects the first choice.
void PrefSetEnum(uint32_t pref, uint32_t value);
// Only a change between zero and non-zero is a change.
void PrefSetFlag(uint32_t pref, uint32_t word);
// Text longer than the preference can store is cut.
void PrefSetString(uint32_t pref, const char16_t *text);
// The caller keeps to the value's range when its row is marked checked.
void PrefSetValue(uint32_t pref, uint32_t value);
void PrefSetWindow(uint32_t pref, const PrefWindow *window);
void PrefResetWindow(uint32_t pref);
void PrefSetWindowVisible(uint32_t pref, bool shown);
// count must be KEYS.
void PrefSetKeys(uint32_t count, const uint32_t block[]);
// 0, 1 or 2.
void PrefSetChatFilter(uint32_t level);

// Equal flags, and every coordinate rounds to the same integer.
bool PrefWindowEqual(const PrefWindow *a, const PrefWindow *b);
void PrefWindowFromPlacement(uint32_t pref, const PrefPlacement *placement, PrefWindow *window);
void PrefWindowToPlacement(const PrefWindow *window, PrefPlacement *placement);

// ---- Seams ----------------------------------------------------------------------
// Modules that other subsystems own. A null member keeps the default:
// broadcast, key remap and the character blob go nowhere; the event
// procedures are the active context's; the account territory and the
// account blob go to the login client; device facts come from adapter 0.

struct PrefHooks {
  void (*broadcast)(uint32_t msg, uint32_t pref, uintptr_t param);
  void (*remapKeys)(uint32_t count, const uint32_t block[]);
  void (*sendAccountBlob)(uint32_t bytes, const uint8_t data[]);
  void (*sendCharacterBlob)(uint32_t bytes, const uint8_t data[]);
  uint32_t (*getAccountTerritory)();
  // caps, video memory bytes, and the device counts A and B.
  void (*getDeviceInfo)(bool useCurrentDevice, uint32_t *caps, uint32_t *mem, uint32_t *a,
                        uint32_t *b);
  bool (*isPlayback)();
  void (*timerAdd)(float seconds, EventProc handler, uint32_t param);
  void (*timerRemove)(EventProc handler, uint32_t param);
};
// The hooks are copied; null restores every default. Returns the previous ones.
PrefHooks PrefSetHooks(const PrefHooks *hooks);
// The real entries, which null restores (start-up installs them).
const PrefHooks *PrefDefaultHooks();
