// Glyph services: the stored glyph streams of font ranges, their table,
// profiles and line packing, coverage histograms, colour ramps, text bands
// with their pages, the band converters and the quads that draw a band.
// Fonts (grfont) build on these; nothing here knows about fonts.
//
// A glyph stream is a run of 4-bit nibbles, low nibble of a byte first: a
// header of three small numbers (top offset, width - 1, height - 1), a type
// nibble (0 or 15: two-level runs starting transparent or opaque; 1: a
// coverage nibble per run) and runs row by row until every pixel is covered.
// The stream ends on a byte boundary.
//
// Range data comes from files: GlyphStreamSize checks a stream against the
// end of its data, and the decoder is opened only on streams that passed.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
  FONT_MAX_CY = 256,            // rows of a band page
  FONT_RAMP_NORMAL = 0,         // the ramp row of plain text
  FONT_RAMP_BLENDED_BLACK = 256,  // 16 rows over black of coverage 0, 16, ... 240
  FONT_RAMP_TEXELS = 256 + 16 * 256,
  GLYPH_TABLE_DEFAULT_SLOTS = 2048,
  GLYPH_QUARTERS = 4,
};

// Two-level streams and the coverage-nibble stream.
enum : uint32_t {
  GLYPH_RLE_CLEAR_FIRST = 0,
  GLYPH_RLE_COVERAGE = 1,
  GLYPH_RLE_OPAQUE_FIRST = 15,
};

//============================================================================
// Glyph streams
//============================================================================

class GlyphDecoder {
public:
  // Without streamEnd the stream must have passed GlyphStreamSize. With it,
  // a stream that is malformed (a bad type, a run past the glyph) or runs
  // past streamEnd ends there: its remaining pixels are blank, and it is
  // logged once. False when the header already failed.
  bool Open(const uint8_t *streamStart, const uint8_t *streamEnd = nullptr);
  bool NextPixel(uint8_t *coverage);
  // The current coverage and all the pixels left of its run.
  bool NextRun(uint8_t *coverage, uint32_t *length);
  bool Skip(uint32_t n);
  // The first byte after the stream (once every pixel was read).
  const uint8_t *End();
  bool Failed() const { return m_failed; }

  uint32_t m_top = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;

private:
  uint32_t NextNibble();
  uint32_t SmallNumber();
  uint32_t RunLength();
  void StartRun();
  void Fail();

  const uint8_t *m_byte = nullptr;
  const uint8_t *m_end = nullptr;
  bool m_failed = false;
  bool m_highNibble = false;
  uint32_t m_remaining = 0;
  uint32_t m_spanCount = 0;
  uint8_t m_coverage = 0;
  uint32_t m_rleType = 0;
};

// Byte length of the stream at offset, or 0 when it is malformed or runs
// past rangeBytes (a truncated or corrupt range file).
uint32_t GlyphStreamSize(const uint8_t *rangeData, uint32_t rangeBytes, uint32_t offset);

//============================================================================
// Profiles and line packing
//============================================================================

// Ink of each quarter of the line height: leftmost inked column and inked
// width (0 without ink).
struct GlyphProfile {
  uint8_t leftmost[GLYPH_QUARTERS];
  uint8_t width[GLYPH_QUARTERS];
  bool hasProfile;
};

// Ink is coverage >= threshold; rows above and below pad the glyph to the
// line height.
void GlyphComputeProfile(GlyphDecoder *decoder, uint32_t rowsAbove, uint32_t rowsBelow,
                         uint32_t threshold, GlyphProfile *profile);
// The whole box in every quarter, no profile flag.
void GlyphBoxProfile(uint32_t width, uint32_t height, GlyphProfile *profile);

// Pen x and the right ink edge of each quarter of one line.
class GlyphLinePacker {
public:
  void Init(uint32_t x);
  void Clear() { Init(0); }
  // Past everything so far, then by advance (characters without a glyph).
  void Sync(uint32_t advance);
  // Where the glyph goes: tucked against the ink edges by its profile.
  uint32_t Place(const GlyphProfile *profile, uint32_t glyphWidth, uint32_t spacing, bool force);
  // Moves the pen by advance and the edges past the glyph; the right edge.
  uint32_t Commit(const GlyphProfile *profile, uint32_t glyphWidth, uint32_t advance);
  uint32_t Pen() const { return m_pen; }

private:
  uint32_t m_pen = 0;
  uint32_t m_edge[GLYPH_QUARTERS] = {};
};

//============================================================================
// Glyph table (one per font range)
//============================================================================

struct GlyphEntry {
  uint32_t offset;  // of the stream in the range data
  GlyphProfile profile;
  // The font's: the glyph's box and whether it is a letter.
  uint32_t top;
  uint32_t width;
  uint32_t height;
  uint32_t flags;
  // Where the font keeps the decoded pixels, plus one; 0 until first drawn.
  uint32_t coverage;
};

class GlyphTable {
public:
  // Slots: n rounded up to a power of two.
  void SetSize(uint32_t n);
  // Character 0 is refused (assertion).
  void Insert(char16_t ch, const GlyphEntry &entry);
  GlyphEntry *Find(char16_t ch);
  // Entries in array order: null starts, null ends.
  GlyphEntry *Next(GlyphEntry *previous, char16_t *ch);
  void Clear();

private:
  struct Slot {
    GlyphEntry entry;
    char16_t ch;
    uint32_t next;
  };
  TArray<Slot> m_slots;
  uint32_t m_mask = GLYPH_TABLE_DEFAULT_SLOTS - 1;
};

//============================================================================
// Coverage histogram
//============================================================================

// Adds the run-weighted coverage of the streams from first up to term.
void CoverageHistogram(const uint8_t *first, const uint8_t *term, uint32_t counts[256]);
// The first most frequent value in [first, last].
uint32_t HistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last);
// The first value whose running count from first exceeds percent of the
// total of [first, last]; last when none does, first when all are empty.
uint32_t HistogramPercentile(const uint32_t counts[256], uint32_t first, uint32_t last,
                             uint32_t percent);

//============================================================================
// Colour ramps
//============================================================================

struct FontRamp {
  uint32_t m_ramp[FONT_RAMP_TEXELS];
  uint32_t m_age;
};

// Packs an ARGB 8888 colour into a texel of format.
typedef uint32_t (*FontRampPackProc)(uint32_t format, uint32_t argb);
void FontRampSetPacker(FontRampPackProc packer);
// A cached ramp; alphaRamp and colorRamp are two coverage levels each.
const FontRamp *FontRampGet(uint32_t format, uint32_t argb, const uint8_t alphaRamp[2],
                            const uint8_t colorRamp[2]);
// Once per drawn frame: ramps unused for 6,000 frames go, or all of them.
void FontRampAge(bool purgeAll);

//============================================================================
// Bands
//============================================================================

struct FontPoint {
  float x, y;
};
struct FontRect {
  float x0, y0, x1, y1;
};
struct FontTexelRect {
  uint32_t left, top, right, bottom;
};

// The coverage image of a run of text, cut into pieces one band wide that
// sit on pages of FONT_MAX_CY rows.
class FontBand {
public:
  FontBand() = default;
  ~FontBand();
  FontBand(const FontBand &) = delete;
  FontBand &operator=(const FontBand &) = delete;

  // A text image of glyphDims texels drawn scale UI units high with its
  // lower-left corner at pos, clipped to clip.
  void Init(float scale, FontPoint pos, FontRect clip, Coord2u glyphDims);
  // Piece i: its band dims, its texel rectangle of the text image and the
  // column the next piece starts at; false past the last piece.
  bool GetPiece(uint32_t i, Coord2u *dims, FontTexelRect *clip, uint32_t *nextLeft) const;
  // Where piece i lies: its page and its top-left on the page.
  void PlacePiece(uint32_t i, uint32_t *page, Coord2u *position) const;
  // Page count, the dims of full pages and of the last one; the mip count
  // of the last page and of the others.
  uint32_t GetPages(uint32_t *pageCount, Coord2u *pageDims, Coord2u *lastPageDims,
                    uint32_t *mips, uint32_t *totalMips) const;
  uint32_t GetPieceCount() const;
  void Clear();
  // Level pointers of the band (each level width x height bytes).
  uint8_t *const *Levels() const { return m_levels; }
  Coord2u Dims() const { return m_dims; }
  uint32_t MipCount() const { return m_mips; }
  const FontTexelRect &Visible() const { return m_rect; }

private:
  FontTexelRect m_rect = {};
  Coord2u m_dims;
  uint32_t m_mips = 0;
  uint8_t **m_levels = nullptr;  // the table, then every level
};

// Rows of decoded coverage are padded to 16 bytes with blanks, so that a
// blit moves a row of a narrow glyph in one step.
inline uint32_t GlyphCoveragePitch(uint32_t width) {
  return (width + 15) & ~15u;
}
// Decodes a stream that passed GlyphStreamSize into height rows of width
// coverage bytes, GlyphCoveragePitch(width) bytes apart, blank past width.
void GlyphDecodeCoverage(const uint8_t *stream, uint8_t *coverage);
// Copies the glyph's coverage (as decoded) inside clip into level 0 of the
// band with the glyph's top-left at (x, y) of the band, each texel
// max(old, new).
void GlyphBlit(const uint8_t *coverage, uint32_t width, uint32_t height, int32_t x, int32_t y,
               FontBand *band, FontTexelRect clip);

//============================================================================
// Converters
//============================================================================

enum : uint32_t {
  FONT_EFFECT_BOLD = 0x1,
  FONT_EFFECT_INVERSE = 0x4,
  FONT_EFFECT_OUTLINE = 0x8,
  FONT_EFFECT_SHADOW = 0x10,
  FONT_EFFECT_SHADOW_OTHER = 0x20,
  FONT_EFFECT_GLOW = 0x40,
  FONT_EFFECT_MASK = 0x7D,
};

class FontConverter {
public:
  virtual ~FontConverter() = default;
  virtual void Convert(void *dst, uint32_t dstPitch, const uint8_t *src, Coord2u dims,
                       const FontRamp *ramp) = 0;
};

// Converts every level of a band into the destination levels at origin
// (level 0 texels) through the ramp and the converter of the effects.
void FontConvert(void *const *dstLevels, Coord2u dstOrigin, uint32_t destWidth,
                 uint8_t *const *srcLevels, Coord2u bandDims, uint32_t levelCount,
                 uint32_t effects, const FontRamp *ramp, uint32_t bytesPerPixel);

//============================================================================
// Text geometry
//============================================================================

enum : uint32_t {
  FONT_VERTEX_FLOATS = 5,  // x, y, z, u, v
};

struct FontPlacement {
  float x, y, z;
};

// One quad (4 vertices, 6 indices counted from the first vertex of its
// page) per piece; pageTable gets pages + 1 entries, entry p + 1 the
// vertices up to the end of page p.
void FontBuildGeometry(float height, FontPlacement placement, FontRect clip,
                       Coord2u textImageDims, const FontBand *band, uint32_t pieceCount,
                       TArray<float> *vertices, TArray<uint16_t> *indices,
                       TArray<uint32_t> *pageTable);

//============================================================================
// Built-in font
//============================================================================

struct FontBuiltin {
  char16_t firstChar;
  const uint8_t *data;
  uint32_t bytes;
  uint32_t size;        // the description's two words
  uint32_t lineHeight;
};
void FontBuiltinData(FontBuiltin *builtin);
