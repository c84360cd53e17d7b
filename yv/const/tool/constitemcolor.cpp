/*
 * Turns an item's colour word into five adjustment floats: brightness, contrast, hue, saturation
 * and value. Without the dye flag the word is split into bit fields and each is scaled linearly
 * into its range. With it, the word names dyes: one dye takes the material's bytes as they are,
 * while several are mixed in RGB and packed back into the same five-byte form before unpacking.
 */
#include "yv/const/tool/constitemcolor.h"

#include "base/services/color.h"
#include "yv/const/const.h"
#include "yv/const/const_internal.h"

namespace {

const float IDENTITY[COLOR_ADJUST_FLOATS] = {0, 1, 0, 1, 1};

struct PackedField {
  uint32_t bits;
  uint32_t shift;
  float min;
  float max;
};

// The widths add up to 16 and the fields neither overlap nor leave a gap.
const PackedField s_field[COLOR_ADJUST_FLOATS] = {
    {2, 14, -0.25f, 0.0f},      // brightness
    {2, 12, 0.5f, 1.25f},       // contrast
    {5, 7, 0.0f, 6.2831855f},   // hue
    {5, 2, 0.0f, 2.214f},       // saturation
    {2, 0, 1.0f, 1.3f},         // value
};

// One step of each field, worked out once at start-up.
float s_fieldStep[COLOR_ADJUST_FLOATS];
// The bool exists to run this loop during static initialization; until then the steps are 0.
// Dividing by 3 or 31 lets the highest field value reach max.
const bool s_fieldStepsSet = [] {
  for (uint32_t i = 0; i < COLOR_ADJUST_FLOATS; ++i)
    s_fieldStep[i] = (s_field[i].max - s_field[i].min) / (float)((1u << s_field[i].bits) - 1);
  return true;
}();

const uint32_t s_basicDye[ITEM_COLOR_BASIC_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};

constexpr uint32_t DYE_COLOR_FIRST = 1;
constexpr uint32_t DYE_COLOR_LAST = 13;
constexpr uint32_t DYE_MIX_MAX = 4;

void SetIdentity(float adjust[COLOR_ADJUST_FLOATS]) {
  for (uint32_t i = 0; i < COLOR_ADJUST_FLOATS; ++i)
    adjust[i] = IDENTITY[i];
}

}  // namespace

void ConstItemColorDecode(uint32_t value, uint32_t itemFlags, uint32_t material,
                          float adjust[COLOR_ADJUST_FLOATS]) {
  if (itemFlags & ITEM_FLAG_DYED) {
    // Handled here because ConstItemColorGetTint asserts on 0.
    if (value == ITEM_COLOR_IDENTITY)
      SetIdentity(adjust);
    else
      ConstItemColorGetTint(value, material, adjust);
    return;
  }
  for (uint32_t i = 0; i < COLOR_ADJUST_FLOATS; ++i) {
    // For 57400 the fields are 3, 2, 0, 14 and 0, so brightness is -0.25 + 3 * 0.0833 = 0 and
    // contrast 0.5 + 2 * 0.25 = 1.
    const uint32_t v = (value >> s_field[i].shift) & ((1u << s_field[i].bits) - 1);
    adjust[i] = s_field[i].min + (float)v * s_fieldStep[i];
  }
}

void ConstItemColorGetTint(uint32_t packed, uint32_t material, float adjust[COLOR_ADJUST_FLOATS]) {
  ASSERT(packed != ITEM_COLOR_IDENTITY);
  if (material >= ITEM_MATERIALS)
    material = 1;

  // Dye values come with items from the server: values 14 and 15 and mixes
  // without a colour nibble name no dye and tint nothing, and a mix keeps
  // its first four colours.
  uint32_t colors[DYE_MIX_MAX];
  uint32_t colorCount = 0;
  if (packed <= 15) {
    if (packed > DYE_COLOR_LAST) {
      SetIdentity(adjust);
      return;
    }
    ConstColorUnpackAdjust(ConstItemGetMaterialColor(material, packed), adjust);
    return;
  }
  uint32_t rest = packed;
  for (;;) {
    const uint32_t nibble = rest & 15;
    if (nibble >= DYE_COLOR_FIRST && nibble <= DYE_COLOR_LAST && colorCount < DYE_MIX_MAX)
      colors[colorCount++] = nibble;
    // Tested after the nibble is read, so the topmost one counts too: 0x102 gives dyes 2 and 1.
    if (rest < 16)
      break;
    rest >>= 4;
  }
  if (!colorCount) {
    SetIdentity(adjust);
    return;
  }

  uint8_t rgb[3 * DYE_MIX_MAX];
  uint32_t sum0 = 0, sum1 = 0;
  for (uint32_t i = 0; i < colorCount; ++i) {
    const uint8_t *bytes = ConstItemGetMaterialColor(material, colors[i]);
    uint8_t bgr[3];
    ConstColorAdjustToRgb(bytes, bgr);
    rgb[3 * i + 0] = bgr[2];
    rgb[3 * i + 1] = bgr[1];
    rgb[3 * i + 2] = bgr[0];
    // Brightness and contrast bytes average directly; the other three come from the mixed RGB.
    sum0 += bytes[0];
    sum1 += bytes[1];
  }
  // Mixed as paints are: the distances from white average.
  uint8_t mix[3];
  ColorAverageRgb(colorCount, rgb, mix);
  double h, s, l;
  ConstColorRgbToHsl(mix[0] / 255.0, mix[1] / 255.0, mix[2] / 255.0, &h, &s, &l);
  // A mix gets 10 added to its contrast byte and 0.1 to its saturation, which a single dye does
  // not.
  const uint8_t bytes[COLOR_ADJUST_BYTES] = {
      (uint8_t)(sum0 / colorCount),
      (uint8_t)(10 + sum1 / colorCount),
      ConstColorRoundByte(h * 255.0),
      ConstColorRoundByte((s + 0.1) * 255.0 * 0.25),
      ConstColorRoundByte(l * 255.0),
  };
  ConstColorUnpackAdjust(bytes, adjust);
}

uint32_t ConstItemColorIsIdentity(uint32_t value, uint32_t itemFlags) {
  if (itemFlags & ITEM_FLAG_DYED)
    return value == ITEM_COLOR_IDENTITY;
  return value == ITEM_COLOR_PACKED_IDENTITY;
}

const uint32_t *ConstItemColorGetBasicDye(uint32_t index) {
  return index < ITEM_COLOR_BASIC_DYES ? &s_basicDye[index] : nullptr;
}
