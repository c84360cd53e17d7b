// What the skill choice windows and the deck builder share inside the
// game UI. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

class CBitArray;

// The installed skill tooltip of the place window's icons; null: none.
FrameProc GmSkChoiceTipProc();
// The lowest set bit at or after from; -1 when there is none.
int32_t GmSkChoiceNextSet(const CBitArray &bits, uint32_t from);
// A window whose record the server sent wrong closes on the next pass:
// it cannot go while it is being created.
void GmSkChoiceCloseSoon(uint32_t frame);
