/*
 * Hands out font rows by index and the table of character ranges, one pair per script in ascending
 * order.
 */
#include "yv/const/const_internal.h"

#include "base/os/exe/errdump/errassert.h"

using namespace ConstData;

namespace {

const uint32_t s_charRanges[CONST_FONT_SCRIPTS][2] = {
    {0x21, 0x7f},     {0xa1, 0xff},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266b},
    {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312a}, {0x3131, 0x318f}, {0xac00, 0xd7a4},
    {0x4e00, 0x9fa6}, {0xf900, 0xfa6b}, {0xff01, 0xffe7},
};

}  // namespace

const ConstFont *ConstFontGet(uint32_t index) {
  ASSERT(index < arrsize(s_font));
  return &s_font[index];
}

// No count comes with the pointer: the caller must stop after CONST_FONT_SCRIPTS pairs.
const uint32_t (*ConstFontGetCharRanges())[2] {
  return s_charRanges;
}
