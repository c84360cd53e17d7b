// The item image control's drawing rules.
#include "yv/ui/game/controls/gmctlitemimage_internal.h"

#include "base/os/exe/errdump/errassert.h"

GmCtlCellUv GmCtlItemImageCellUv(uint32_t sheetWidth, uint32_t sheetHeight, uint32_t cellWidth,
                                 uint32_t cellHeight, uint32_t index, bool halfTexelInset) {
  // Only whole cells count, and texels left over at the right or bottom are ignored: 128 x 128 cut
  // into 52 x 64 gives 2 x 2 cells. Cell sizes must not be zero.
  const uint32_t columns = sheetWidth / cellWidth, rows = sheetHeight / cellHeight;
  ASSERT_MSG(index < columns * rows, "imageIndex < (imageCounts.x * imageCounts.y)");
  const float w = (float)sheetWidth, h = (float)sheetHeight;
  const float x = (float)(index % columns * cellWidth), y = (float)(index / columns * cellHeight);
  const float inset = halfTexelInset ? 0.5f : 0.0f;
  return {(x + inset) / w, (y + inset) / h, (x + (float)cellWidth - inset) / w,
          (y + (float)cellHeight - inset) / h};
}

// Cells 0 to 8 hold '1' to '9', cell 9 serves both '0' and '_', and codes 32 to 43 follow as cells
// 10 to 21. Codes 96 to 104 share cells 0 to 8, so 96 shows the same label as '1'.
uint32_t GmCtlItemImageKeyLabelCell(uint32_t code) {
  if (code >= '1' && code <= '9')
    return code - '1';
  if (code == '0' || code == '_')
    return 9;
  if (code >= ' ' && code <= '+')
    return code - ' ' + 10;
  if (code >= 96 && code <= 104)  // the keypad's digits
    return code - 96;
  return GM_CTL_ITEM_KEY_LABEL_NONE;
}

uint32_t GmCtlItemImageStackDigits(uint32_t count, uint32_t digits[GM_CTL_ITEM_DIGITS]) {
  // Four digit models: a larger count shows the largest it can.
  if (count > GM_CTL_ITEM_STACK_SHOWN_MAX)
    count = GM_CTL_ITEM_STACK_SHOWN_MAX;
  uint32_t n = 0;
  // Each test looks at the whole count, not at the digit, so inner zeros are kept: 1000 gives 1,
  // 0, 0, 0.
  if (count >= 1000)
    digits[n++] = count / 1000 % 10;
  if (count >= 100)
    digits[n++] = count / 100 % 10;
  if (count > 9)
    digits[n++] = count / 10 % 10;
  if (count > 1)
    digits[n++] = count % 10;
  return n;
}

uint32_t GmCtlItemImageBackgroundCell(uint32_t style) {
  // The order of the tests decides when flags are combined: 0x1001 has no background, and 0x1004
  // shows cell 2 rather than 3.
  if (style & GM_CTL_ITEM_STYLE_NO_BACKGROUND)
    return GM_CTL_ITEM_KEY_LABEL_NONE;
  if (style & GM_CTL_ITEM_STYLE_BACKGROUND_ALT)
    return 2;
  return (style & GM_CTL_ITEM_STYLE_DIMMED_CELL) ? 3 : 0;
}

uint32_t GmCtlItemImageFrameCell(uint32_t style) {
  // Dimmed wins over ghost and ghost over lit, so 0x80c gives cell 3 and 0x808 gives cell 2.
  if (style & GM_CTL_ITEM_STYLE_DIMMED_CELL)
    return 3;
  if (style & GM_CTL_ITEM_STYLE_GHOST)
    return 2;
  return (style & GM_CTL_ITEM_STYLE_FRAME_LIT) ? 1 : 0;
}

uint32_t GmCtlItemImageTint(uint32_t dataFlags) {
  // Bit 0x10000000 matters only together with 0x10; alone it leaves the tint white.
  if (dataFlags & 0x10)
    return (dataFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
  if (dataFlags & 0x400000)
    return 0xFFAF78FF;
  if (dataFlags & 0x20000)
    return 0xFFFFD232;
  return 0xFFFFFFFF;
}
