// What the character-creation wizard's pages (charcreatepages.h) share
// with the window and the tests: their children and their sounds. The
// appearance pickers are in charcreatepick.h, the height slider and the dye
// pickers in charcreatebody.h, the preview doll in charcreatedoll.h.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notification of a page to the wizard: advance to the next state.
constexpr uint32_t CR_PAGE_NOTIFY_NEXT = 6;

// Child codes of the card pages and the name page.
enum : int32_t {
  CR_PAGE_CHILD_CARDS = 0,
  CR_PROFESSION_CHILD_DESCRIPTION = 1,
  CR_PROFESSION_CHILD_NAME = 2,
  CR_NAME_CHILD_LABEL = 0,
  CR_NAME_CHILD_ENTRY = 1,
};

// ---- Sounds ------------------------------------------------------------------

enum : uint32_t {
  CR_SOUND_SELECT = 0,  // a choice was made
  CR_SOUND_TYPING = 1,  // the name changed
  CR_SOUND_HEIGHT = 2,  // the height slider moved
  CR_SOUNDS = 3,
};
// The game's data names no files for the pages' sounds; the default player
// that start-up installs plays our data set's tones (CR_SOUND_FILES; none:
// silent).
extern const uint32_t CR_SOUND_FILES[CR_SOUNDS];
typedef void (*CrPageSoundProc)(uint32_t sound);
// Returns the previous player.
CrPageSoundProc CrPageSetSoundProc(CrPageSoundProc proc);
CrPageSoundProc CrPageDefaultSoundProc();
