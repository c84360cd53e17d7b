/*
 * Computes the two 4-bit alpha tables at compile time, exposes them through references and has a
 * static object's constructor check them when the program starts.
 */
#include "engine/gr/img/imgalpha.h"

#include "base/os/exe/errdump/errassert.h"

namespace {

struct AlphaTables {
  uint32_t blend[16][256];
  uint32_t expand[16];
};

constexpr AlphaTables BuildAlphaTables() {
  AlphaTables t{};
  for (uint32_t alpha = 0; alpha < 8; ++alpha) {
    for (uint32_t value = 0; value < 256; ++value) {
      t.blend[alpha][value] = (value * alpha + 8) / 15;
      // Row 15 - alpha is the remainder, not a rounding of its own. For value 1, row 7 holds (7 +
      // 8) / 15 = 1, so row 8 holds 0; rounding it separately would give 1 again and the pair
      // would add up to 2.
      t.blend[15 - alpha][value] = value - t.blend[alpha][value];
    }
  }
  for (uint32_t alpha = 0; alpha < 16; ++alpha)
    t.expand[alpha] = 0x11000000u * alpha;
  return t;
}

constexpr AlphaTables s_tables = BuildAlphaTables();

}  // namespace

const uint32_t (&g_alphaBlendTable)[16][256] = s_tables.blend;
const uint32_t (&g_alphaExpandTable)[16] = s_tables.expand;

void ImgAlphaCheckTables(const uint32_t (*blend)[256], const uint32_t *expand) {
  for (uint32_t alpha = 0; alpha < 8; ++alpha) {
    for (uint32_t value = 0; value < 256; ++value) {
      ASSERT_MSG(blend[alpha][value] == (value * alpha + 0x8) / 0xf,
                 "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
      ASSERT_MSG(
          blend[0xf - alpha][value] == value - blend[alpha][value],
          "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
    }
  }
  for (uint32_t alpha = 0; alpha < 16; ++alpha)
    ASSERT_MSG(expand[alpha] == 0x11000000u * alpha,
               "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

namespace {
// The tables are compile-time constants, so they are ready before this constructor runs, whatever
// the start-up order.
struct AlphaCheck {
  AlphaCheck() { ImgAlphaCheckTables(g_alphaBlendTable, g_alphaExpandTable); }
} s_alphaCheck;
}  // namespace
