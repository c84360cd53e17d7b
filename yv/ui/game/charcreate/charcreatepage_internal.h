// Pieces the character-creation pages share.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CR_LABEL_COLOR = 0xFFFFEAB8,
  CR_LABEL_TEXT_STYLE = 8,
  CR_LABEL_LAYOUT = 16,
};

// Stacked on a page label's text control: the label backdrop art behind it.
int32_t CrLabelBackdropProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A page label: a text control of the coded text, in the labels' colour and
// style, with or without the backdrop, transparent to the mouse.
uint32_t CrCreateLabel(uint32_t parent, uint32_t style, int32_t code, uint32_t textId,
                       const char16_t *name, bool backdrop);
// Plays one of the pages' UI sounds (CR_SOUND_*).
void CrPlaySound(uint32_t sound);
