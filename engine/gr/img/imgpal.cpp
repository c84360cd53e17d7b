/*
 * Maps each RGB 565 colour to a near opaque palette entry by way of a coarse grid of overlapping
 * colour cells, so that a lookup compares one cell's list instead of the whole palette. The build
 * files the opaque entries, gives each cell still empty one entry, and only then walks the
 * colours, so no list it searches is empty. The grid lives in a heap work block that is freed
 * before the table goes to the caller.
 */
#include "engine/gr/img/imgpal.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

namespace {

constexpr uint32_t CELLS_PER_AXIS = 15;
constexpr uint32_t CELLS = CELLS_PER_AXIS * CELLS_PER_AXIS * CELLS_PER_AXIS;
constexpr uint32_t OPAQUE_ALPHA = 128;
constexpr uint32_t NO_NODE = 0xFFFFFFFF;

struct CellNode {
  uint32_t entry;
  uint32_t next;
};

// Build-time data: cell list heads, the node pool and squared differences.
struct InverseWork {
  uint32_t heads[CELLS];
  // The pool cannot run out: an entry is filed in at most 2 x 2 x 2 = 8 cells, and an empty cell
  // adds one node.
  CellNode nodes[256 * 8 + CELLS];
  uint32_t nodeCount;
  uint32_t sq[256 * 256];
};

uint32_t CellIndex(uint32_t r, uint32_t g, uint32_t b) {
  return (r * CELLS_PER_AXIS + g) * CELLS_PER_AXIS + b;
}

uint32_t ClampCell(int32_t cell) {
  return cell < 0 ? 0 : cell > 14 ? 14 : (uint32_t)cell;
}

void PushFront(InverseWork *work, uint32_t cell, uint32_t entry) {
  CellNode &node = work->nodes[work->nodeCount];
  node.entry = entry;
  node.next = work->heads[cell];
  work->heads[cell] = work->nodeCount++;
}

uint32_t Distance(const InverseWork &work, const uint8_t *entry, uint32_t r, uint32_t g,
                  uint32_t b) {
  // Entries are blue, green, red, alpha.
  return work.sq[entry[2] * 256 + r] + work.sq[entry[1] * 256 + g] + work.sq[entry[0] * 256 + b];
}

}  // namespace

uint8_t *ImgPalBuildInverse(const void *palette) {
  const uint8_t *pal = (const uint8_t *)palette;
  uint8_t *inverse = (uint8_t *)MEM_ALLOC(IMG_PAL_INVERSE_BYTES, 0);
  InverseWork *work = (InverseWork *)MEM_ALLOC(sizeof(InverseWork), 0);
  for (uint32_t cell = 0; cell < CELLS; ++cell)
    work->heads[cell] = NO_NODE;
  work->nodeCount = 0;
  for (uint32_t a = 0; a < 256; ++a) {
    // For a below b the unsigned difference wraps, but its square modulo 2^32 is still right: 0 -
    // 1 is 0xFFFFFFFF, whose square is 1.
    for (uint32_t b = 0; b < 256; ++b)
      work->sq[a * 256 + b] = (a - b) * (a - b);
  }

  // Every opaque entry goes into the one to eight cells around its colour.
  bool anyOpaque = false;
  for (uint32_t entry = 0; entry < 256; ++entry) {
    const uint8_t *e = pal + entry * 4;
    if (e[3] < OPAQUE_ALPHA)
      continue;
    anyOpaque = true;
    uint32_t lo[3];
    uint32_t hi[3];
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t v = e[2 - c];  // red, green, blue
      // Cell i spans 16i to 16i + 31, so neighbours overlap by half: red 51 has 51 / 16 = 3 and
      // goes into cells 2 and 3.
      lo[c] = ClampCell((int32_t)(v / 16) - 1);
      hi[c] = ClampCell((int32_t)(v / 16));
    }
    for (uint32_t r = lo[0]; r <= hi[0]; ++r)
      for (uint32_t g = lo[1]; g <= hi[1]; ++g)
        for (uint32_t b = lo[2]; b <= hi[2]; ++b)
          PushFront(work, CellIndex(r, g, b), entry);
  }

  if (anyOpaque) {
    // An empty cell takes the one entry nearest its far corner (at most 240).
    for (uint32_t cell = CELLS; cell-- > 0;) {
      if (work->heads[cell] != NO_NODE)
        continue;
      // Undoes CellIndex and takes the middle of the cell's span on each axis: index 0 gives 16,
      // index 14 gives 240.
      uint32_t r = 16 * (cell / (CELLS_PER_AXIS * CELLS_PER_AXIS) + 1);
      uint32_t g = 16 * (cell / CELLS_PER_AXIS % CELLS_PER_AXIS + 1);
      uint32_t b = 16 * (cell % CELLS_PER_AXIS + 1);
      uint32_t best = 0;
      uint32_t bestDistance = 0xFFFFFFFF;
      for (uint32_t entry = 0; entry < 256; ++entry) {
        const uint8_t *e = pal + entry * 4;
        if (e[3] < OPAQUE_ALPHA)
          continue;
        uint32_t distance = Distance(*work, e, r, g, b);
        // Entries are scanned upwards here, so on a tie the highest index wins, unlike in the list
        // search below.
        if (distance <= bestDistance) {
          best = entry;
          bestDistance = distance;
        }
      }
      PushFront(work, cell, best);
    }

    for (uint32_t color = 0; color < 65536; ++color) {
      uint32_t r5 = color >> 11;
      uint32_t g6 = (color >> 5) & 63;
      uint32_t b5 = color & 31;
      uint32_t r = r5 << 3 | r5 >> 2;
      uint32_t g = g6 << 2 | g6 >> 4;
      uint32_t b = b5 << 3 | b5 >> 2;
      // Adding 8 picks the cell with the colour in the middle half of its span: red 49 gives 57 /
      // 16 - 1 = 2, which spans 32 to 63. A nearer entry filed only in other cells is not seen, so
      // the result is close but not always exact.
      uint32_t cell =
          CellIndex(ClampCell((int32_t)((r + 8) / 16) - 1), ClampCell((int32_t)((g + 8) / 16) - 1),
                    ClampCell((int32_t)((b + 8) / 16) - 1));
      uint32_t best = 0;
      uint32_t bestDistance = 0xFFFFFFFF;
      // Lists hold entries in falling palette order: on a tie the later
      // node, the lower index, wins.
      for (uint32_t n = work->heads[cell]; n != NO_NODE; n = work->nodes[n].next) {
        uint32_t entry = work->nodes[n].entry;
        uint32_t distance = Distance(*work, pal + entry * 4, r, g, b);
        if (distance <= bestDistance) {
          best = entry;
          bestDistance = distance;
        }
      }
      inverse[color] = (uint8_t)best;
    }
  }

  uint32_t transparent = 0;
  // The strict comparison keeps the lowest index among equal alphas, starting from entry 0.
  for (uint32_t entry = 1; entry < 256; ++entry) {
    if (pal[entry * 4 + 3] < pal[transparent * 4 + 3])
      transparent = entry;
  }
  // Without any opaque entry colours have nothing to map to: they take the
  // transparent entry too.
  if (!anyOpaque) {
    for (uint32_t color = 0; color < 65536; ++color)
      inverse[color] = (uint8_t)transparent;
  }
  inverse[IMG_PAL_INVERSE_TRANSPARENT] = (uint8_t)transparent;
  MemFree(work);
  return inverse;
}

void ImgPalFreeInverse(uint8_t *inverse) {
  ASSERT(inverse);
  MemFree(inverse);
}

// Stricter than the build's threshold: an entry of alpha 200 counts as opaque there but makes this
// return true.
bool ImgPalHasAlpha(const void *palette) {
  const uint8_t *pal = (const uint8_t *)palette;
  for (uint32_t entry = 0; entry < 256; ++entry) {
    if (pal[entry * 4 + 3] != 255)
      return true;
  }
  return false;
}
