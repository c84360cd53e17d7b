/*
 * Builds at compile time one flat table of channel values converted between widths of 4, 5, 6 and
 * 8 bits, then compares it at start-up with the same rules written out a second time. The segment
 * list, the offsets in the header and the order of the checks must agree, because an entry is
 * found by position alone.
 */
#include "engine/gr/img/imgprec.h"

#include "base/os/exe/errdump/errassert.h"

namespace {

struct PrecSegment {
  uint32_t to;
  uint32_t from;
};

// Grouped by source width; within a group by ascending target width.
constexpr PrecSegment s_segments[12] = {
    {5, 4}, {6, 4}, {8, 4}, {4, 5}, {6, 5}, {8, 5}, {4, 6}, {5, 6}, {8, 6}, {4, 8}, {5, 8}, {6, 8},
};

// Narrowing subtracts a >> to before rounding so that the top value stays in range: 255 to 4 bits
// gives (255 - 15 + 8) >> 4 = 15, while 263 >> 4 would give 16.
constexpr uint32_t PrecRule(uint32_t to, uint32_t from, uint32_t a) {
  return to > from ? EQ_UP(to, from, a) : EQ_DN(to, from, a);
}

struct PrecTable {
  uint32_t entries[IMG_PREC_TABLE_SIZE];
};

constexpr PrecTable BuildPrecTable() {
  PrecTable table{};
  uint32_t offset = 0;
  for (const PrecSegment &segment : s_segments) {
    // A segment takes 2^from entries, so the one for 8 from 4 starts at 16 + 16 = 32.
    for (uint32_t a = 0; a < (1u << segment.from); ++a)
      table.entries[offset++] = PrecRule(segment.to, segment.from, a);
  }
  return table;
}

constexpr PrecTable s_precTable = BuildPrecTable();

}  // namespace

const uint32_t (&g_imgPrecTable)[IMG_PREC_TABLE_SIZE] = s_precTable.entries;

void ImgPrecCheckTable(const uint32_t *table) {
  const uint32_t *g = table;
  uint32_t offset = 0;
#define CHECK_SEGMENT(from, rule, text)                   \
  for (uint32_t a = 0; a < (1u << (from)); ++a, ++offset) \
    ASSERT_MSG(g[offset] == (rule), "g_imgPrecTable[offset] == " text);
  CHECK_SEGMENT(4, (a << 1) | (a >> 3), "EQ_UP(5, 4, a)")
  CHECK_SEGMENT(4, (a << 2) | (a >> 2), "EQ_UP(6, 4, a)")
  CHECK_SEGMENT(4, a * 17, "EQ_UP(8, 4, a)")
  CHECK_SEGMENT(5, (a - (a >> 4) + 1) >> 1, "EQ_DN(4, 5, a)")
  CHECK_SEGMENT(5, (a << 1) | (a >> 4), "EQ_UP(6, 5, a)")
  CHECK_SEGMENT(5, (a << 3) | (a >> 2), "EQ_UP(8, 5, a)")
  CHECK_SEGMENT(6, (a - (a >> 4) + 2) >> 2, "EQ_DN(4, 6, a)")
  CHECK_SEGMENT(6, (a - (a >> 5) + 1) >> 1, "EQ_DN(5, 6, a)")
  CHECK_SEGMENT(6, (a << 2) | (a >> 4), "EQ_UP(8, 6, a)")
  CHECK_SEGMENT(8, (a - (a >> 4) + 8) >> 4, "EQ_DN(4, 8, a)")
  CHECK_SEGMENT(8, (a - (a >> 5) + 4) >> 3, "EQ_DN(5, 8, a)")
  CHECK_SEGMENT(8, (a - (a >> 6) + 2) >> 2, "EQ_DN(6, 8, a)")
#undef CHECK_SEGMENT
}

namespace {
struct PrecCheck {
  PrecCheck() { ImgPrecCheckTable(g_imgPrecTable); }
} s_precCheck;
}  // namespace
