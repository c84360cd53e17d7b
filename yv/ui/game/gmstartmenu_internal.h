// What the start menu's two units share.
#pragma once

#include <cstdint>

// The coded text as the frame's tooltip (copied).
void GmStartMenuSetTextTip(uint32_t frame, const char16_t *coded);
