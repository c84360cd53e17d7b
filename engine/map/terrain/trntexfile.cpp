// Terrain texture files: loading, the in-place bloat and the white
// substitute.
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/terrain/trntexfile_internal.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"

namespace {

// A DXT3 block covers 4 x 4 texels: bytes 0-7 hold the alphas, 8-11 two RGB 5:6:5 colours, 12-15
// the 2-bit palette indices.
constexpr uint32_t BLOCK_BYTES = 16;
constexpr Coord2u HIGH_DIMS{HTILE_TEXEL_CX, HTILE_TEXEL_CY};
constexpr Coord2u LOW_DIMS{LTILE_TEXEL_CX, LTILE_TEXEL_CY};
constexpr Coord2u SOURCE_DIMS{64, 64};  // level 2 of the high-resolution chain
constexpr uint32_t SOURCE_LEVEL = 2;
// Half of SOURCE_DIMS and equal to LTILE_CELL_TEXELS, so BuildLow puts a quadrant on a cell
// without scaling.
constexpr uint32_t QUADRANT = 32;

// Each cell's layers: the quadrant (0 top left, 1 top right, 2 bottom left,
// 3 bottom right), plus ROTATED for the quadrant turned by 180 degrees; the
// second layer, drawn blended over the first, NONE when there is none.
constexpr int8_t ROTATED = 4;
// Being -1, it has the ROTATED bit set too, so NONE must be tested before the bits are looked at.
constexpr int8_t NONE = -1;
// Cells run row by row from the top left. Cell 11, {ROTATED + 0, 3}, is the turned top left
// quadrant with the bottom right one blended over it.
constexpr int8_t CELL_RECIPE[LTILE_CELLS][2] = {
    {ROTATED + 0, 0},    {ROTATED + 3, NONE}, {1, NONE},           {ROTATED + 0, NONE},
    {ROTATED + 1, NONE}, {2, NONE},           {ROTATED + 1, 1},    {2, 1},
    {3, NONE},           {ROTATED + 3, 3},    {ROTATED + 2, NONE}, {ROTATED + 0, 3},
    {0, NONE},           {0, ROTATED + 3},    {0, 1},              {ROTATED + 2, 2},
};

uint32_t LevelBytes(Coord2u dims, uint32_t level) {
  return ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, level);
}

// Repeats one opaque white block: full alpha, first colour 0xFFFF and zero indices, so that each
// texel picks the first colour.
void FillWhite(void **bits, Coord2u dims, uint32_t levels) {
  for (uint32_t level = 0; level < levels; ++level) {
    uint8_t *p = static_cast<uint8_t *>(bits[level]);
    for (uint32_t i = 0; i < LevelBytes(dims, level); i += BLOCK_BYTES) {
      memset(p + i, 0xFF, 8);
      BytePutLe16(p + i + 8, 0xFFFF);
      BytePutLe16(p + i + 10, 0);
      BytePutLe32(p + i + 12, 0);
    }
  }
}

// Nulls the pointers too, so that a later call on the same entry frees nothing twice.
void FreeChains(TrnTexEntry *entry) {
  GrImageFree(entry->lowBits);
  GrImageFree(entry->highBits);
  entry->lowBits = nullptr;
  entry->highBits = nullptr;
}

void PutWhite(TrnTexEntry *entry) {
  FreeChains(entry);
  // Every block is the same, so the cell order needs no reordering.
  entry->lowBits = GrImageAlloc(GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS, nullptr);
  FillWhite(entry->lowBits, LOW_DIMS, LTILE_LEVELS);
  entry->highBits = GrImageAlloc(GR_FORMAT_DXT3, HIGH_DIMS, HTILE_LEVELS, nullptr);
  FillWhite(entry->highBits, HIGH_DIMS, HTILE_LEVELS);
  entry->average = 0xFFFF;
}

// Archive files show as their id.
const char16_t *DisplayName(const char16_t *name, char16_t buffer[16]) {
  // An id of 0 means a plain name, which is returned itself. Otherwise the result points into
  // buffer and must not outlive it.
  if (uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
    StrPrintf(buffer, 16, u"%#08x", fileId);
    return buffer;
  }
  return name;
}

// A chain decoded from an image file, when it is DXT3 of dims with at least
// minLevels levels; null otherwise.
void **DecodeDxt3(uint32_t bytes, const void *data, Coord2u dims, uint32_t minLevels) {
  void **bits = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u got;
  if (!GrImageDecode(bytes, data, &bits, nullptr, &format, &got, &levels))
    return nullptr;
  // The decode has already allocated bits, so a mismatch must free them; on success they pass to
  // the caller.
  if (format != GR_FORMAT_DXT3 || !(got == dims) || levels < minLevels) {
    GrImageFree(bits);
    return nullptr;
  }
  return bits;
}

}  // namespace

// The length test comes first to keep both reads in bounds. It also turns away the null data with
// 0 bytes that TrnTexFileLoad can pass.
bool TrnTexFileIsBloated(const uint8_t *data, uint32_t bytes) {
  return bytes >= TRN_TEX_TRAILER_BYTES &&
         ByteGetLe32(data + bytes - 4) == TRN_TEX_TRAILER_TAG && !ByteGetLe32(data + bytes - 8);
}

bool TrnTexFileDecodeBloated(TrnTexEntry *entry, const uint8_t *data, uint32_t bytes) {
  ASSERT(TrnTexFileIsBloated(data, bytes));
  uint32_t containerAt = ByteGetLe32(data + bytes - TRN_TEX_TRAILER_BYTES);
  uint32_t containerEnd = bytes - TRN_TEX_TRAILER_BYTES;
  // The offset comes from the file, and without this test the unsigned length below would wrap: in
  // a file of 1000 bytes containerEnd is 988, so an offset of 1000 is refused.
  if (containerAt > containerEnd)
    return false;
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, containerEnd - containerAt, data + containerAt);
  if (!riff)
    return false;
  bool ok = false;
  uint32_t lowBytes = 0, averageBytes = 0;
  const void *low = RiffChunkReadLock(riff, TRN_TEX_CHUNK_LOW, &lowBytes);
  const void *average = RiffChunkReadLock(riff, TRN_TEX_CHUNK_AVERAGE, &averageBytes);
  void **lowBits = low ? DecodeDxt3(lowBytes, low, LOW_DIMS, LTILE_LEVELS) : nullptr;
  // Both chains must decode before the entry is touched, which leaves it unchanged on failure. The
  // average is read as one 16-bit value, so its chunk must be exactly two bytes.
  if (lowBits && averageBytes == 2) {
    // The texture decoder reads the QTTX part and ignores what follows it.
    if (void **highBits = DecodeDxt3(bytes, data, HIGH_DIMS, HTILE_LEVELS)) {
      FreeChains(entry);
      entry->lowBits = lowBits;
      entry->highBits = highBits;
      entry->average = ByteGetLe16(static_cast<const uint8_t *>(average));
      // The entry owns the chain now; null keeps the GrImageFree below from releasing it.
      lowBits = nullptr;
      ok = true;
    }
  }
  GrImageFree(lowBits);
  if (low)
    RiffChunkReadUnlock(riff, TRN_TEX_CHUNK_LOW);
  if (average)
    RiffChunkReadUnlock(riff, TRN_TEX_CHUNK_AVERAGE);
  HandleClose(riff);
  return ok;
}

namespace {

// The source level with each quadrant turned by 180 degrees, all levels.
void **BuildRotated(const void *source) {
  void **rotated = GrImageAlloc(GR_FORMAT_DXT3, SOURCE_DIMS, 0, nullptr);
  const uint32_t blocks = SOURCE_DIMS.x / 4, half = blocks / 2;
  for (uint32_t by = 0; by < blocks; ++by)
    for (uint32_t bx = 0; bx < blocks; ++bx) {
      // Mirrors the block within its own quadrant. With 16 blocks a side and half 8, bx 0 goes to
      // 7 and bx 8 to 15.
      uint32_t tx = bx < half ? half - 1 - bx : blocks + half - 1 - bx;
      uint32_t ty = by < half ? half - 1 - by : blocks + half - 1 - by;
      uint8_t *dest = static_cast<uint8_t *>(rotated[0]) + (ty * blocks + tx) * BLOCK_BYTES;
      memcpy(dest, static_cast<const uint8_t *>(source) + (by * blocks + bx) * BLOCK_BYTES,
             BLOCK_BYTES);
      // Moving the blocks only reverses their order; the texels inside each one have to be turned
      // as well.
      TrnTexRotateBlock(dest);
    }
  GrImageBuildMips(rotated, nullptr, GR_FORMAT_DXT3, SOURCE_DIMS, 1, 0, 1.0f);
  return rotated;
}

// The 128 x 128 texture of 16 cells, its first levels in cell order.
void **BuildLow(void *const *high) {
  // Offsetting the level array lets level 2 of the big chain serve as level 0 of a 64 x 64 one,
  // without a copy.
  void *const *source = high + SOURCE_LEVEL;
  void **rotated = BuildRotated(source[0]);
  void **cells = GrImageAlloc(GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS, nullptr);
  for (uint32_t c = 0; c < LTILE_CELLS; ++c) {
    Coord2u at{(c % 4) * LTILE_CELL_TEXELS, (c / 4) * LTILE_CELL_TEXELS};
    for (uint32_t layer = 0; layer < 2; ++layer) {
      int8_t q = CELL_RECIPE[c][layer];
      if (q == NONE)
        continue;
      const void *const *from = (q & ROTATED) ? rotated : source;
      // Bit 0 selects the column and bit 1 the row: ROTATED + 3 is 7 and gives (32, 32). The
      // turned quadrants stay in their places, so one rectangle fits both chains.
      uint32_t qx = (q & 1) * QUADRANT, qy = ((q >> 1) & 1) * QUADRANT;
      GrImageBlt(cells, nullptr, GR_FORMAT_DXT3, at, LOW_DIMS, from, nullptr, GR_FORMAT_DXT3,
                 {qx, qy, qx + QUADRANT, qy + QUADRANT}, SOURCE_DIMS, LTILE_LEVELS,
                 layer ? (uint32_t)GR_BLT_BLEND : 0u);
    }
  }
  GrImageFree(rotated);

  // In cells a row of blocks runs across four cells; this second chain stores the blocks of each
  // cell together.
  void **low = GrImageAlloc(GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS, nullptr);
  for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
    // Level 0 has 32 blocks a row and 8 a cell, level 3 has 4 and 1. At a fifth level a cell would
    // be smaller than a block.
    uint32_t rowBlocks = (LOW_DIMS.x >> level) / 4;
    uint32_t cellBlocks = rowBlocks / 4;
    const uint8_t *from = static_cast<const uint8_t *>(cells[level]);
    uint8_t *to = static_cast<uint8_t *>(low[level]);
    for (uint32_t c = 0; c < LTILE_CELLS; ++c)
      for (uint32_t y = 0; y < cellBlocks; ++y)
        for (uint32_t x = 0; x < cellBlocks; ++x) {
          // At level 0 the first block of cell 5 is read at (8, 8), index 264, and written at
          // index 320.
          uint32_t bx = (c % 4) * cellBlocks + x, by = (c / 4) * cellBlocks + y;
          memcpy(to, from + (by * rowBlocks + bx) * BLOCK_BYTES, BLOCK_BYTES);
          to += BLOCK_BYTES;
        }
  }
  GrImageFree(cells);
  return low;
}

}  // namespace

uint16_t TrnTexAverageColor(const uint8_t block[16]) {
  uint32_t c0 = ByteGetLe16(block + 8), c1 = ByteGetLe16(block + 10);
  uint32_t index = block[12] & 3;
  auto expand = [](uint32_t c, uint32_t rgb[3]) {
    uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // Repeating the top bits below spreads the values over 0 to 255: red 16 becomes 132, green 32
    // becomes 130 and red 31 becomes 255.
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
  };
  uint32_t a[3], b[3], pick[3];
  expand(c0, a);
  expand(c1, b);
  for (uint32_t i = 0; i < 3; ++i) {
    switch (index) {
      case 0:
        pick[i] = a[i];
        break;
      case 1:
        pick[i] = b[i];
        break;
      case 2:
        pick[i] = (2 * a[i] + b[i] + 1) / 3;
        break;
      default:
        pick[i] = (a[i] + 2 * b[i] + 1) / 3;
        break;
    }
  }
  // Rounds back to 5:6:5. Red 132 gives (132 - 4 + 4) / 8 = 16. The subtraction keeps 255 at (255
  // - 7 + 4) / 8 = 31; without it the result would be 32 and spill out of its field.
  uint32_t r = (pick[0] - pick[0] / 32 + 4) / 8;
  uint32_t g = (pick[1] - pick[1] / 64 + 2) / 4;
  uint32_t bl = (pick[2] - pick[2] / 32 + 4) / 8;
  return (uint16_t)(r << 11 | g << 5 | bl);
}

void TrnTexRotateBlock(uint8_t block[16]) {
  // Texel i becomes texel 15 - i: alpha nibbles and index pairs in reverse.
  uint8_t alpha[8], indices[4];
  for (uint32_t i = 0; i < 8; ++i) {
    uint8_t v = block[7 - i];
    alpha[i] = (uint8_t)(v << 4 | v >> 4);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    uint8_t v = block[15 - i];
    // Reverses the four 2-bit fields of the byte: 0x1B becomes 0xE4.
    indices[i] = (uint8_t)((v & 3) << 6 | (v & 0xC) << 2 | (v & 0x30) >> 2 | v >> 6);
  }
  // The halves were gathered in copies because reversing in place would overwrite bytes still to
  // be read. Bytes 8-11, the colours, stay.
  memcpy(block, alpha, 8);
  memcpy(block + 12, indices, 4);
}

bool TrnTexFileBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out) {
  ASSERT(out);
  out->Clear();
  if (!bytes || !data)
    return false;
  // One level is enough here: only level 0 is used, and the rest of the chain is rebuilt from it.
  void **decoded = DecodeDxt3(bytes, data, HIGH_DIMS, 1);
  if (!decoded)
    return false;
  void **high = GrImageAlloc(GR_FORMAT_DXT3, HIGH_DIMS, HTILE_LEVELS, nullptr);
  memcpy(high[0], decoded[0], LevelBytes(HIGH_DIMS, 0));
  GrImageFree(decoded);
  GrImageBuildMips(high, nullptr, GR_FORMAT_DXT3, HIGH_DIMS, 1, HTILE_LEVELS, 1.0f);

  TArray<uint8_t> texture(256);
  bool ok = GrImageEncode(&texture, u"qttx", high, nullptr, GR_FORMAT_DXT3, HIGH_DIMS,
                          HTILE_LEVELS);
  HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
  if (ok) {
    // Needs the finished mip chain, since it reads from level 2 downwards.
    void **low = BuildLow(high);
    TArray<uint8_t> *chunk = RiffChunkWriteLock(riff, TRN_TEX_CHUNK_LOW);
    ok = GrImageEncode(chunk, u"dds", low, nullptr, GR_FORMAT_DXT3, LOW_DIMS, LTILE_LEVELS);
    RiffChunkWriteUnlock(riff, TRN_TEX_CHUNK_LOW);
    GrImageFree(low);

    chunk = RiffChunkWriteLock(riff, TRN_TEX_CHUNK_AVERAGE);
    uint16_t average =
        TrnTexAverageColor(static_cast<const uint8_t *>(high[HTILE_LEVELS - 1]));
    BytePutLe16(chunk->Grow(2), average);
    RiffChunkWriteUnlock(riff, TRN_TEX_CHUNK_AVERAGE);
  }
  GrImageFree(high);
  if (ok) {
    // out was empty until here, so the length of the texture is also the offset of the container,
    // as the trailer records it.
    uint32_t textureBytes = texture.Count();
    out->Append(texture.Ptr(), textureBytes);
    RiffWrite(riff, out);
    uint8_t *trailer = out->Grow(TRN_TEX_TRAILER_BYTES);
    BytePutLe32(trailer, textureBytes);
    BytePutLe32(trailer + 4, 0);
    BytePutLe32(trailer + 8, TRN_TEX_TRAILER_TAG);
  }
  HandleClose(riff);
  return ok;
}

bool TrnTexFileLoad(TrnTexEntry *entry, HFile file) {
  ASSERT(entry);
  char16_t shown[16];
  // One rewrite at most: a file the bloat's own output does not satisfy
  // would otherwise be rewritten on every load.
  for (bool rewritten = false; file;) {
    uint32_t bytes = 0;
    const uint8_t *data = static_cast<const uint8_t *>(FileLock(file, &bytes));
    // With no data, 0 bytes make both the trailer test and the bloat refuse the input.
    if (!data)
      bytes = 0;
    if (TrnTexFileIsBloated(data, bytes)) {
      bool ok = TrnTexFileDecodeBloated(entry, data, bytes);
      FileUnlock(file, data);
      if (ok)
        return true;
      // A file with the trailer that does not decode is left as it is, not bloated again.
      break;
    }
    if (rewritten) {
      FileUnlock(file, data);
      break;
    }
    LogMsg(1, u"Bloating terrain texture: '%s'", DisplayName(entry->name.c_str(), shown));
    TArray<uint8_t> bloated(256);
    bool ok = TrnTexFileBloat(bytes, data, &bloated);
    // bloated holds its own bytes, so the lock can end before the file is written.
    FileUnlock(file, data);
    if (!ok)
      break;
    // The next pass locks the file again and decodes it like one bloated earlier.
    FileWrite(file, bloated.Ptr(), bloated.Count());
    rewritten = true;
  }
  // Reached for a null file and after every break above.
  PutWhite(entry);
  return false;
}

TrnTexEntry *TrnTexEntryCreate(const char16_t *name, HFile file) {
  ASSERT(name);
  // The chains start null because the load may call FreeChains on them.
  TrnTexEntry *entry = new (std::nothrow) TrnTexEntry{name, nullptr, nullptr, {0, 0}, 0};
  ASSERT(entry);
  if (!TrnTexFileLoad(entry, file)) {
    char16_t shown[16];
    LogMsg(2, u"Terrain texture '%s' failed to load.Solid texture substituted.",
           DisplayName(name, shown));
  }
  return entry;
}

TrnTexEntry *TrnTexEntryCreateSolid() {
  TrnTexEntry *entry = new (std::nothrow) TrnTexEntry{u"SolidWhite", nullptr, nullptr, {0, 0}, 0};
  ASSERT(entry);
  PutWhite(entry);
  return entry;
}

void TrnTexEntryDestroy(TrnTexEntry *entry) {
  ASSERT(entry);
  FreeChains(entry);
  delete entry;
}
