// The sound page of the options window (DlgOptSoundProc, declared with the
// window) and the music plug-in's status icon it shows. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : int32_t {
  DLG_SOUND_CHILD_HEADER = 0,
  DLG_SOUND_CHILD_MASTER = 2,
  DLG_SOUND_CHILD_MUSIC = 4,
  DLG_SOUND_CHILD_BACKGROUND = 6,
  DLG_SOUND_CHILD_EFFECT = 8,
  DLG_SOUND_CHILD_DIALOG = 10,
  DLG_SOUND_CHILD_UI = 12,
  DLG_SOUND_CHILD_FOCUS = 13,  // checked: sound stops without the window's focus
  DLG_SOUND_CHILD_QUALITY = 17,
  DLG_SOUND_CHILD_STEREO = 18,
  DLG_SOUND_CHILD_OUTPUT = 19,
  DLG_SOUND_CHILD_HARDWARE_3D = 20,
  DLG_SOUND_CHILD_REVERB = 21,
  DLG_SOUND_CHILD_RESTORE = 22,
  DLG_SOUND_CHILD_MUSIC_STATUS = 23,
};

// Preferences the page writes.
enum : uint32_t {
  DLG_SOUND_PREF_QUALITY = 19,
  DLG_SOUND_PREF_VOL_BACKGROUND = 24,
  DLG_SOUND_PREF_VOL_DIALOG = 25,
  DLG_SOUND_PREF_VOL_EFFECT = 26,
  DLG_SOUND_PREF_VOL_MUSIC = 27,
  DLG_SOUND_PREF_VOL_UI = 28,
  DLG_SOUND_PREF_VOL_MASTER = 39,
  DLG_SOUND_PREF_EAX = 54,             // flag
  DLG_SOUND_PREF_GLOBAL_FOCUS = 55,    // flag
  DLG_SOUND_PREF_HARDWARE_3D = 56,     // flag
  DLG_SOUND_PREF_OPTIMIZE_STEREO = 78, // flag
  DLG_SOUND_ART_MUSIC_STATUS = 153578,
};

int32_t UiMusicPluginStatusProc(const FrameMsgHdr *hdr, void *param, void *extra);
