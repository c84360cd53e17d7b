// Inside the item image control: the rules its drawing follows, which the
// tests reach without a device.
#pragma once

#include <cstdint>

enum : uint32_t {
  GM_CTL_ITEM_DIGITS = 4,
  GM_CTL_ITEM_STACK_SHOWN_MAX = 9999,  // a larger count shows as this
  GM_CTL_ITEM_KEY_LABEL_NONE = 0xFFFFFFFF,

  // Style flags.
  GM_CTL_ITEM_STYLE_NO_BACKGROUND = 0x3,  // either bit
  GM_CTL_ITEM_STYLE_DIMMED_CELL = 0x4,
  GM_CTL_ITEM_STYLE_GHOST = 0x8,
  GM_CTL_ITEM_STYLE_STACK_COUNT = 0x20,
  GM_CTL_ITEM_STYLE_MARK_FIRST = 0x40,
  GM_CTL_ITEM_STYLE_MARK_SECOND = 0x80,
  GM_CTL_ITEM_STYLE_TIP_BELOW = 0x100,
  GM_CTL_ITEM_STYLE_REPLACEMENT_ICON = 0x200,
  GM_CTL_ITEM_STYLE_NO_TIP = 0x400,
  GM_CTL_ITEM_STYLE_FRAME_LIT = 0x800,
  GM_CTL_ITEM_STYLE_BACKGROUND_ALT = 0x1000,
};

// A cell's texture rectangle in a sheet of sheetWidth x sheetHeight texels
// cut into cellWidth x cellHeight cells, row by row. halfTexelInset pulls
// every side in by half a texel so that filtering stays inside the cell.
// An index past the grid asserts.
struct GmCtlCellUv {
  float u0, v0, u1, v1;
};
GmCtlCellUv GmCtlItemImageCellUv(uint32_t sheetWidth, uint32_t sheetHeight, uint32_t cellWidth,
                                 uint32_t cellHeight, uint32_t index, bool halfTexelInset);

// The label sheet's cell for a key label code; GM_CTL_ITEM_KEY_LABEL_NONE
// for a code that shows nothing.
uint32_t GmCtlItemImageKeyLabelCell(uint32_t code);

// The digits of a stack count, most significant first, into digits; the
// number of digits drawn (0 for a count of 0 or 1).
uint32_t GmCtlItemImageStackDigits(uint32_t count, uint32_t digits[GM_CTL_ITEM_DIGITS]);

// The state sheet's cell behind the icon; GM_CTL_ITEM_KEY_LABEL_NONE for
// no background.
uint32_t GmCtlItemImageBackgroundCell(uint32_t style);
uint32_t GmCtlItemImageFrameCell(uint32_t style);
// The background's tint for an item's data flags (white for none).
uint32_t GmCtlItemImageTint(uint32_t dataFlags);
