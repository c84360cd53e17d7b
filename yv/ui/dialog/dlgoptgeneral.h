// The general page of the options window (DlgOptGeneralProc, declared with
// the window): text and voice languages, the chat filter, the clock, three
// sliders and the account-wide check boxes, each bound to its preference.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : int32_t {
  DLG_GENERAL_CHILD_CLOCK = 4,
  DLG_GENERAL_CHILD_RATINGS = 9,
  DLG_GENERAL_CHILD_LANGUAGES = 30,
  DLG_GENERAL_CHILD_AUDIO_LANGUAGES = 31,
  DLG_GENERAL_CHILD_FILTER = 32,
  DLG_GENERAL_CHILD_FLOATER_SCALE = 33,
  DLG_GENERAL_CHILD_CAMERA_FOV = 34,
  DLG_GENERAL_CHILD_CAMERA_ROTATE = 35,
  DLG_GENERAL_CHILD_ERROR = 36,  // the error box of a refused language
};

enum : uint32_t {
  DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT = 19,
  DLG_GENERAL_PREF_VALUE_FLOATER_SCALE = 7,
  DLG_GENERAL_PREF_VALUE_CAMERA_FOV = 36,
  DLG_GENERAL_PREF_VALUE_CAMERA_ROTATE = 37,
  DLG_GENERAL_PREF_VALUE_CLOCK = 40,
  // Broadcast after the chat filter changed: {level}.
  DLG_GENERAL_MSG_CHAT_FILTER = 0x1000013d,
  // Languages 0 to 10 have native names.
  DLG_GENERAL_NATIVE_NAMES = 11,
};

// The language module as the page uses it (tests put their own in).
struct DlgGeneralLanguageProcs {
  int32_t (*get)(uint32_t use);
  bool (*validate)(uint32_t language, uint32_t use, uint32_t *reason);
  bool (*set)(uint32_t language, uint32_t use, uint32_t *reason);
};
// Null restores the UI language module's. Returns the previous ones.
const DlgGeneralLanguageProcs *DlgOptGeneralSetLanguageProcs(const DlgGeneralLanguageProcs *procs);
// The real entries, which null restores (start-up installs them).
const DlgGeneralLanguageProcs *DlgOptGeneralDefaultLanguageProcs();
