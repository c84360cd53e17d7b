// Channel precision table: converts a channel value between widths of 4, 5,
// 6 and 8 bits. Widening replicates the top bits into the vacated low bits;
// narrowing rounds to the nearest level.
#pragma once

#include <cstdint>

constexpr uint32_t IMG_PREC_TABLE_SIZE = 1104;
extern const uint32_t (&g_imgPrecTable)[IMG_PREC_TABLE_SIZE];

// Widens `a` (from bits) to `to` bits by bit replication.
#define EQ_UP(to, from, a) ((uint32_t)(((a) << ((to) - (from))) | ((a) >> (2 * (from) - (to)))))
#define EQ_UP_8_4(a) ((a)*17)
// Narrows `a` (from bits) to `to` bits, rounding to nearest.
#define EQ_DN(to, from, a) \
  ((uint32_t)(((a) - ((a) >> (to)) + (1u << ((from) - (to)-1))) >> ((from) - (to))))

// Segments by their rule: widen w bits to 8, narrow 8 bits to w.
enum : uint32_t {
  IMG_PREC_UP_8_4 = 32,
  IMG_PREC_UP_8_5 = 112,
  IMG_PREC_UP_8_6 = 272,
  IMG_PREC_DN_4_8 = 336,
  IMG_PREC_DN_5_8 = 592,
  IMG_PREC_DN_6_8 = 848,
};

inline uint32_t ImgPrecUp8(uint32_t segment, uint32_t a) {
  return g_imgPrecTable[segment + a];
}
inline uint32_t ImgPrecDn8(uint32_t segment, uint32_t a) {
  return g_imgPrecTable[segment + a];
}

// Verifies a table entry by entry against the rules; runs at start-up on
// g_imgPrecTable.
void ImgPrecCheckTable(const uint32_t *table);
