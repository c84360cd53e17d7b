#include "engine/gr/img/imgalpha.h"

#include "base/os/exe/errdump/ederror.h"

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
      t.blend[15 - alpha][value] = value - t.blend[alpha][value];
    }
  }
  for (uint32_t alpha = 0; alpha < 16; ++alpha)
    t.expand[alpha] = 0x11000000u * alpha;
  return t;
}

constexpr AlphaTables s_tables = BuildAlphaTables();

}  // namespace

#define R(a) s_tables.blend[a]
#define E(a, i) R(a)[i], R(a)[i + 1], R(a)[i + 2], R(a)[i + 3], R(a)[i + 4], R(a)[i + 5], R(a)[i + 6], R(a)[i + 7]
#define E32(a, i) E(a, i), E(a, i + 8), E(a, i + 16), E(a, i + 24)
#define ROW(a) {E32(a, 0), E32(a, 32), E32(a, 64), E32(a, 96), E32(a, 128), E32(a, 160), E32(a, 192), E32(a, 224)}
const uint32_t g_alphaBlendTable[16][256] = {
    ROW(0), ROW(1), ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
    ROW(8), ROW(9), ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15),
};
#undef ROW
#undef E32
#undef E
#undef R

const uint32_t g_alphaExpandTable[16] = {
    s_tables.expand[0],  s_tables.expand[1],  s_tables.expand[2],  s_tables.expand[3],
    s_tables.expand[4],  s_tables.expand[5],  s_tables.expand[6],  s_tables.expand[7],
    s_tables.expand[8],  s_tables.expand[9],  s_tables.expand[10], s_tables.expand[11],
    s_tables.expand[12], s_tables.expand[13], s_tables.expand[14], s_tables.expand[15],
};

void ImgAlphaCheckTables(const uint32_t (*blend)[256], const uint32_t *expand) {
  for (uint32_t alpha = 0; alpha < 8; ++alpha) {
    for (uint32_t value = 0; value < 256; ++value) {
      ASSERT_MSG(blend[alpha][value] == (value * alpha + 0x8) / 0xf,
                 "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
      ASSERT_MSG(blend[0xf - alpha][value] == value - blend[alpha][value],
                 "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
    }
  }
  for (uint32_t alpha = 0; alpha < 16; ++alpha)
    ASSERT_MSG(expand[alpha] == 0x11000000u * alpha, "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

namespace {
struct AlphaCheck {
  AlphaCheck() { ImgAlphaCheckTables(g_alphaBlendTable, g_alphaExpandTable); }
} s_alphaCheck;
}  // namespace
