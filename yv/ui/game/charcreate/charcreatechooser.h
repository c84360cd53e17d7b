// The chooser of the new character's kind, shown before the creation
// wizard: a character for the whole game world (card 0) or a PvP character
// (card 1), with Back and Next. The pre-game scene creates it as its child
// 2 (style 0x80) when the player picks an empty slot, and hands the answer
// to the UI shell, which opens the wizard with that kind.
// Notifications to the parent: 6 back to the character list; 7 chosen
// (a: the card index as an integer, 0 world, 1 PvP). UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t CharCreateChooserProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  CHAR_CHOOSER_CHILD_TITLE = 1,
  CHAR_CHOOSER_CHILD_CARDS = 2,
  CHAR_CHOOSER_CHILD_BACK = 3,
  CHAR_CHOOSER_CHILD_NEXT = 4,
};

enum : uint32_t {
  CHAR_CHOOSER_NOTIFY_BACK = 6,
  CHAR_CHOOSER_NOTIFY_CHOSEN = 7,
};

// The chooser's looks and sound: the card select, the game-skinned button
// and the title text by default; tests replace members (null keeps the
// default).
struct CharChooserHost {
  FrameProc cardsProc;
  FrameProc buttonProc;
  FrameProc titleProc;
  void (*playSound)(uint32_t fileId);
};
const CharChooserHost *CharChooserSetHost(const CharChooserHost *host);
// The real entries, which null restores (start-up installs them).
const CharChooserHost *CharChooserDefaultHost();
