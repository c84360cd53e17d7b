// Stand-in glyph services until their own unit is built: streams, tables,
// packing and histograms behave as fonts expect; ramps, bands, converters and
// quads are the plain forms (no effects, no ramp ageing).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grglyph.h"

//----------------------------------------------------------------------------
// Streams

namespace {

const uint8_t COVERAGE_BY_NIBBLE[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                        0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

// A nibble reader that stops at the end of the data.
struct NibbleReader {
  const uint8_t *p, *end;
  // False selects the low half, so every byte is read low nibble first, the same order
  // GlyphDecoder uses.
  bool high;
  bool ok = true;
  uint32_t Next() {
    if (p >= end) {
      // Reads past the end yield 0 and leave ok false for good. The 0 also ends the loop in Run,
      // so cut data cannot spin there.
      ok = false;
      return 0;
    }
    uint32_t n = high ? *p++ >> 4 : *p & 15;
    high = !high;
    return n;
  }
  // Bit 3 of the first nibble says that a second one follows with the higher bits: 5 is just 5,
  // while 13 then 2 gives 5 | 16 = 21. Results run from 0 to 127.
  uint32_t Small() {
    uint32_t n = Next();
    return n < 8 ? n : (n & 7) | (Next() << 3);
  }
  // Nibbles 0 to 14 mean runs of 1 to 15. A 15 starts at 16 and adds nibbles until one is below
  // 15: 15, 15, 3 gives 16 + 15 + 3 = 34.
  uint32_t Run() {
    uint32_t a = Next();
    if (a < 15)
      return a + 1;
    uint32_t length = 16, more;
    do {
      more = Next();
      length += more;
    } while (more == 15 && ok);
    return length;
  }
};

}  // namespace

// Unlike NibbleReader this knows no end, so Open must be given a whole stream. Keep both readers
// in step, or GlyphStreamSize will measure something other than what the decoder consumes.
uint32_t GlyphDecoder::NextNibble() {
  uint32_t n = m_highNibble ? *m_byte++ >> 4 : *m_byte & 15;
  m_highNibble = !m_highNibble;
  return n;
}

uint32_t GlyphDecoder::SmallNumber() {
  uint32_t n = NextNibble();
  return n < 8 ? n : (n & 7) | (NextNibble() << 3);
}

uint32_t GlyphDecoder::RunLength() {
  uint32_t a = NextNibble();
  if (a < 15)
    return a + 1;
  uint32_t length = 16, more;
  do {
    more = NextNibble();
    length += more;
  } while (more == 15);
  return length;
}

void GlyphDecoder::StartRun() {
  // In coverage streams only nibbles 0 and 15 carry a run length; the other levels describe a
  // single pixel. Two-level streams store no level at all: coverage flips between 0x00 and 0xFF at
  // each run, which holds together because no run is shorter than 1.
  if (m_rleType == GLYPH_RLE_COVERAGE) {
    uint32_t c = NextNibble();
    m_coverage = COVERAGE_BY_NIBBLE[c];
    m_spanCount = c == 0 || c == 15 ? RunLength() : 1;
  } else {
    m_coverage ^= 0xFF;
    m_spanCount = RunLength();
  }
  // A run may cross row ends but not the end of the glyph; otherwise m_remaining would wrap in
  // NextRun.
  ASSERT(m_remaining >= m_spanCount);
}

// The header holds top, width - 1, height - 1 and the type, so neither dimension can be 0. The
// runs follow at the very next nibble, without realigning to a byte.
void GlyphDecoder::Open(const uint8_t *streamStart) {
  m_byte = streamStart;
  m_highNibble = false;
  m_top = SmallNumber();
  m_width = SmallNumber() + 1;
  m_height = SmallNumber() + 1;
  m_rleType = NextNibble();
  ASSERT(m_rleType == 0 || m_rleType == 1 || m_rleType == 15);
  m_remaining = m_width * m_height;
  // Two-level streams flip before their first run.
  m_coverage = m_rleType == GLYPH_RLE_CLEAR_FIRST ? 0xFF : 0x00;
  m_spanCount = 0;
}

bool GlyphDecoder::NextPixel(uint8_t *coverage) {
  if (!m_remaining)
    return false;
  if (!m_spanCount)
    StartRun();
  *coverage = m_coverage;
  --m_spanCount;
  --m_remaining;
  return true;
}

// Hands out what is left of the current run, so after some NextPixel calls the length covers only
// the rest. Neighbouring runs may have the same coverage in coverage streams.
bool GlyphDecoder::NextRun(uint8_t *coverage, uint32_t *length) {
  if (!m_remaining)
    return false;
  if (!m_spanCount)
    StartRun();
  *coverage = m_coverage;
  *length = m_spanCount;
  m_remaining -= m_spanCount;
  m_spanCount = 0;
  return true;
}

// Returns whether pixels remain afterwards, so skipping exactly to the end gives false.
bool GlyphDecoder::Skip(uint32_t n) {
  ASSERT(n <= m_remaining);
  uint8_t c = 0;
  while (n--)
    NextPixel(&c);
  return m_remaining != 0;
}

// A half-read byte still belongs to this stream, hence the rounding up. The result is the end of
// the stream only once all pixels have been taken.
const uint8_t *GlyphDecoder::End() {
  return m_highNibble ? m_byte + 1 : m_byte;
}

// Checks a stream by walking it with bounds, and returns its size in bytes, or 0 if it is cut
// short, has an unknown type or has a run overshooting the glyph. A two-level 4 x 2 glyph with
// nibbles 0, 3, 1, type, 7 uses five nibbles and so returns 3.
uint32_t GlyphStreamSize(const uint8_t *rangeData, uint32_t rangeBytes, uint32_t offset) {
  if (offset >= rangeBytes)
    return 0;
  NibbleReader r{rangeData + offset, rangeData + rangeBytes, false};
  r.Small();
  uint32_t width = r.Small() + 1;
  uint32_t height = r.Small() + 1;
  uint32_t type = r.Next();
  if (!r.ok || (type != 0 && type != 1 && type != 15))
    return 0;
  // Small gives at most 127, so each dimension is at most 128 and the product cannot overflow.
  uint32_t remaining = width * height;
  while (remaining && r.ok) {
    uint32_t length = 1;
    if (type == GLYPH_RLE_COVERAGE) {
      uint32_t c = r.Next();
      if (c == 0 || c == 15)
        length = r.Run();
    } else {
      length = r.Run();
    }
    if (!r.ok || length > remaining)
      return 0;
    remaining -= length;
  }
  if (!r.ok)
    return 0;
  return (uint32_t)((r.high ? r.p + 1 : r.p) - (rangeData + offset));
}

//----------------------------------------------------------------------------
// Profiles and packing

void GlyphComputeProfile(GlyphDecoder *decoder, uint32_t rowsAbove, uint32_t rowsBelow,
                         uint32_t threshold, GlyphProfile *profile) {
  // The quarters divide the whole line height, not just the glyph's own rows, so that profiles of
  // different glyphs can be compared quarter by quarter. The decoder must stand at its first
  // pixel.
  uint32_t total = rowsAbove + decoder->m_height + rowsBelow;
  int32_t left[GLYPH_QUARTERS], right[GLYPH_QUARTERS];
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q)
    left[q] = INT32_MAX, right[q] = -1;
  for (uint32_t y = 0; y < decoder->m_height; ++y) {
    // With 2 rows above, 5 glyph rows and 1 below, total is 8: the first row falls in quarter 8 /
    // 8 = 1 and the last in 24 / 8 = 3.
    uint32_t q = 4 * (rowsAbove + y) / total;
    for (uint32_t x = 0; x < decoder->m_width; ++x) {
      uint8_t c = 0;
      decoder->NextPixel(&c);
      if (c >= threshold) {
        left[q] = std::min(left[q], (int32_t)x);
        right[q] = std::max(right[q], (int32_t)x);
      }
    }
  }
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
    // A right edge still at -1 means no ink in this quarter; it gets width 0, which Place and
    // Commit take as empty.
    profile->leftmost[q] = right[q] < 0 ? 0 : (uint8_t)left[q];
    profile->width[q] = right[q] < 0 ? 0 : (uint8_t)(right[q] - left[q] + 1);
  }
  profile->hasProfile = true;
}

void GlyphBoxProfile(uint32_t width, uint32_t, GlyphProfile *profile) {
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
    profile->leftmost[q] = 0;
    profile->width[q] = (uint8_t)width;
  }
  // Cleared so that the packer treats the glyph as a solid box, unless Place is forced to use the
  // quarters.
  profile->hasProfile = false;
}

void GlyphLinePacker::Init(uint32_t x) {
  m_pen = x;
  for (uint32_t &e : m_edge)
    e = x;
}

// Levels all quarters at the furthest point reached, so the next glyph cannot tuck under an
// earlier one.
void GlyphLinePacker::Sync(uint32_t advance) {
  uint32_t pen = m_pen;
  for (uint32_t e : m_edge)
    pen = std::max(pen, e);
  Init(pen + advance);
}

uint32_t GlyphLinePacker::Place(const GlyphProfile *profile, uint32_t, uint32_t spacing,
                                bool force) {
  // Box glyphs look at quarter 0 alone; Init, Sync and a box Commit all leave the four edges
  // equal.
  if (!profile->hasProfile && !force) {
    m_pen = std::max(m_pen, m_edge[0]) + spacing;
    return m_pen;
  }
  uint32_t w = 0;
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
    if (!profile->width[q])
      continue;
    uint32_t l = profile->leftmost[q];
    // Moves the pen until the ink, not the glyph's left side, meets the edge: edge 30 with
    // leftmost 4 gives 26. When leftmost exceeds the edge the subtraction would wrap, so the edge
    // itself is used.
    m_pen = std::max(m_pen, l <= m_edge[q] ? m_edge[q] - l : m_edge[q]);
    w = std::max(w, l + profile->width[q]);
  }
  m_pen += spacing;
  // Limits the overlap to a third of the glyph's extent, even in quarters where it has no ink.
  // With w = 12 and an edge at 40 the pen is at least 36. The test keeps e - w / 3 from wrapping.
  for (uint32_t e : m_edge)
    if (e >= w / 3)
      m_pen = std::max(m_pen, e - w / 3);
  return m_pen;
}

uint32_t GlyphLinePacker::Commit(const GlyphProfile *profile, uint32_t glyphWidth,
                                 uint32_t advance) {
  // Builds on the pen left by Place, so call the two in that order for each glyph.
  m_pen += advance;
  uint32_t right = 0;
  if (profile->hasProfile) {
    for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
      uint32_t ink = profile->width[q] ? m_pen + profile->leftmost[q] + profile->width[q] : m_pen;
      // Old edges move by the advance as well and are never pulled back, so a quarter without ink
      // keeps its earlier obstacle.
      m_edge[q] = std::max(ink, m_edge[q] + advance);
      right = std::max(right, m_edge[q]);
    }
    return right;
  }
  right = std::max(m_pen + glyphWidth, m_edge[0] + advance);
  for (uint32_t &e : m_edge)
    e = right;
  return right;
}

//----------------------------------------------------------------------------
// Table

void GlyphTable::SetSize(uint32_t n) {
  // Rounds up to a power of two so that ch & m_mask picks the home slot: 5 gives 8 slots. Existing
  // entries are dropped, and the array is allocated by the first Insert.
  uint32_t slots = 1;
  while (slots < n)
    slots <<= 1;
  Clear();
  m_mask = slots - 1;
}

void GlyphTable::Insert(char16_t ch, const GlyphEntry &entry) {
  ASSERT(ch);
  if (!m_slots.Count()) {
    m_slots.SetCount(m_mask + 1);
    m_slots.ZeroRange(0, m_mask + 1);
  }
  Slot &slot = m_slots[ch & m_mask];
  if (slot.ch) {
    // The newcomer takes the home slot and the older entry moves to the end, keeping its own link.
    // With mask 7, 0x41 and 0x49 share slot 1; inserting 0x49 second sends 0x41 to slot 8. The
    // slot is copied and then indexed afresh, so nothing relies on the reference surviving Add.
    Slot old = slot;
    uint32_t moved = m_slots.Add(old);
    m_slots[ch & m_mask].next = moved;
  } else {
    slot.next = 0;
  }
  m_slots[ch & m_mask].entry = entry;
  m_slots[ch & m_mask].ch = ch;
}

GlyphEntry *GlyphTable::Find(char16_t ch) {
  if (!ch || !m_slots.Count())
    return nullptr;
  uint32_t index = ch & m_mask;
  for (;;) {
    Slot &slot = m_slots[index];
    if (slot.ch == ch)
      return &slot.entry;
    // A link of 0 can mark the end because index 0 is a home slot, and moved entries go behind all
    // home slots. After a duplicate insert the newest entry is found first.
    if (!slot.next)
      return nullptr;
    index = slot.next;
  }
}

GlyphEntry *GlyphTable::Next(GlyphEntry *previous, char16_t *ch) {
  uint32_t i = 0;
  // The cast back needs entry to be the first member of Slot. The walk follows storage order, not
  // character order, and an Insert in between may shift entries.
  if (previous)
    i = (uint32_t)(reinterpret_cast<Slot *>(previous) - m_slots.Ptr()) + 1;
  for (; i < m_slots.Count(); ++i) {
    if (m_slots[i].ch) {
      *ch = m_slots[i].ch;
      return &m_slots[i].entry;
    }
  }
  return nullptr;
}

void GlyphTable::Clear() {
  m_slots.Clear();
}

//----------------------------------------------------------------------------
// Histogram

void CoverageHistogram(const uint8_t *first, const uint8_t *term, uint32_t counts[256]) {
  GlyphDecoder decoder;
  // Streams lie back to back, each starting on a byte boundary, which is what End returns after a
  // full decode. Counts are added to, so the caller clears them.
  while (first < term) {
    decoder.Open(first);
    uint8_t c = 0;
    uint32_t n;
    while (decoder.NextRun(&c, &n))
      counts[c] += n;
    first = decoder.End();
    ASSERT(first <= term);
  }
}

uint32_t HistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last) {
  ASSERT(first <= last);
  // The strict comparison below gives ties to the lowest value, and an empty range returns first.
  uint32_t best = first;
  for (uint32_t v = first; v <= last; ++v)
    if (counts[v] > counts[best])
      best = v;
  return best;
}

uint32_t HistogramPercentile(const uint32_t counts[256], uint32_t first, uint32_t last,
                             uint32_t percent) {
  ASSERT(first <= last);
  uint64_t total = 0;
  for (uint32_t v = first; v <= last; ++v)
    total += counts[v];
  if (!total)
    return first;
  uint64_t sum = 0;
  for (uint32_t v = first; v <= last; ++v) {
    sum += counts[v];
    // The sum must exceed the share, not just reach it: with two counts at 10 and two at 20, 50
    // percent gives 200 > 200 at 10, so the answer is 20. At 100 percent nothing exceeds the total
    // and last is returned.
    if (sum * 100 > total * percent)
      return v;
  }
  return last;
}

//----------------------------------------------------------------------------
// Ramps

namespace {

FontRampPackProc s_packer;
struct CachedRamp {
  uint32_t format, argb;
  uint8_t alpha[2], color[2];
  FontRamp *ramp;
};
std::vector<CachedRamp> s_ramps;

}  // namespace

void FontRampSetPacker(FontRampPackProc packer) {
  // The packer is not part of the cache key. Ramps already built keep their texels until
  // FontRampAge(true) drops them.
  s_packer = packer;
}

const FontRamp *FontRampGet(uint32_t format, uint32_t argb, const uint8_t alphaRamp[2],
                            const uint8_t colorRamp[2]) {
  for (CachedRamp &c : s_ramps) {
    if (c.format == format && c.argb == argb && !memcmp(c.alpha, alphaRamp, 2) &&
        !memcmp(c.color, colorRamp, 2)) {
      c.ramp->m_age = 0;
      return c.ramp;
    }
  }
  FontRamp *ramp = new FontRamp();
  uint32_t a = argb >> 24, a0 = alphaRamp[0], a1 = alphaRamp[1];
  for (uint32_t j = 0; j < 256; ++j) {
    // Alpha rises linearly between the two ramp ends: for a = 128 and ends 0 and 255, j = 100
    // gives 12800 / 255 = 50. If a1 <= a0, the first two cases cover every j, so the division by
    // zero is never reached.
    uint32_t alpha = j <= a0 ? 0 : j >= a1 ? a : a * (j - a0) / (a1 - a0);
    uint32_t texel = (alpha << 24) | (argb & 0xFFFFFF);
    texel = s_packer ? s_packer(format, texel) : texel;
    // All 17 rows get the same texels, so the row chosen makes no difference; the colour ramp
    // serves only as a key.
    for (uint32_t row = 0; row <= 16; ++row)
      ramp->m_ramp[row * 256 + j] = texel;
  }
  s_ramps.push_back({format, argb, {alphaRamp[0], alphaRamp[1]}, {colorRamp[0], colorRamp[1]},
                     ramp});
  return ramp;
}

void FontRampAge(bool purgeAll) {
  if (!purgeAll)
    return;
  // The cache owns the ramps, so pointers handed out by FontRampGet dangle after a purge.
  for (CachedRamp &c : s_ramps)
    delete c.ramp;
  s_ramps.clear();
}

//----------------------------------------------------------------------------
// Bands

namespace {

uint32_t Pow2AtLeast4(uint32_t n) {
  uint32_t p = 4;
  while (p < n)
    p <<= 1;
  return p;
}

uint32_t Log2(uint32_t n) {
  uint32_t l = 0;
  while (n > 1)
    n >>= 1, ++l;
  return l;
}

}  // namespace

FontBand::~FontBand() {
  // Init allocates the level table and the pixels as one byte array, so it must be freed as one.
  delete[] reinterpret_cast<uint8_t *>(m_levels);
}

void FontBand::Init(float s, FontPoint pos, FontRect clip, Coord2u glyphDims) {
  uint32_t w = glyphDims.x, h = glyphDims.y;
  // The text is s high, and d is its width at the same aspect. Positions grow upwards while texel
  // rows count from the top, so clip.y0 cuts m_rect.bottom: s = 0.5, h = 50 and a cut of 0.25
  // leave bottom at 50 - 25 = 25.
  float d = h ? s * (float)w / (float)h : 0;
  m_rect = {0, 0, w, h};
  if (pos.x < clip.x0)
    m_rect.left = (uint32_t)((clip.x0 - pos.x) * (float)w / d);
  if (pos.x + d > clip.x1)
    m_rect.right = (uint32_t)std::ceil((float)w * std::max(clip.x1 - pos.x, 0.0f) / d);
  if (pos.y < clip.y0)
    m_rect.bottom = h - (uint32_t)((clip.y0 - pos.y) * (float)h / s);
  if (pos.y + s > clip.y1)
    m_rect.top = (uint32_t)((pos.y + s - clip.y1) * (float)h / s);
  if (!w || !h || s <= 0 || d <= 0 || m_rect.left >= m_rect.right || m_rect.top >= m_rect.bottom)
    m_rect = {};
  // The two extra columns leave a margin on both sides. A visible area of 600 x 60 gives a 256 x
  // 64 band, and the rest of the width is handled as further pieces.
  m_dims = Coord2u(Pow2AtLeast4(std::min(m_rect.right - m_rect.left + 2, 256u)),
                   Pow2AtLeast4(std::min(m_rect.bottom - m_rect.top + 1, 256u)));
  m_mips = std::max(Log2(m_dims.x), Log2(m_dims.y)) + 1;
  delete[] reinterpret_cast<uint8_t *>(m_levels);
  size_t bytes = 0;
  for (uint32_t i = 0; i < m_mips; ++i)
    bytes += (size_t)std::max(m_dims.x >> i, 1u) * std::max(m_dims.y >> i, 1u);
  // The pointers come first in the block so that they stay aligned; the levels follow tightly
  // packed.
  size_t table = m_mips * sizeof(uint8_t *);
  uint8_t *block = new uint8_t[table + bytes];
  m_levels = reinterpret_cast<uint8_t **>(block);
  uint8_t *p = block + table;
  for (uint32_t i = 0; i < m_mips; ++i) {
    m_levels[i] = p;
    p += (size_t)std::max(m_dims.x >> i, 1u) * std::max(m_dims.y >> i, 1u);
  }
  Clear();
}

uint32_t FontBand::GetPieceCount() const {
  if (m_rect.right <= m_rect.left)
    return 0;
  // Pieces advance by one column less than the band is wide: 600 visible texels and a width of 256
  // give 1 + 600 / 255 = 3.
  return 1 + (m_rect.right - m_rect.left) / (m_dims.x - 1);
}

bool FontBand::GetPiece(uint32_t i, Coord2u *dims, FontTexelRect *clip,
                        uint32_t *nextLeft) const {
  if (i >= GetPieceCount())
    return false;
  // Each piece after the first starts one column before a, so neighbours share a column. For 600
  // texels from 0 the clips are 0 to 255, 254 to 510 and 509 to 601, and nextLeft is where the
  // following clip begins.
  uint32_t a = m_rect.left + i * (m_dims.x - 1);
  uint32_t b = a + m_dims.x - 1;
  *dims = m_dims;
  if (i + 1 == GetPieceCount()) {
    b = m_rect.right + 1;
    dims->x = Pow2AtLeast4(m_rect.right - a + 2);
  }
  *clip = {a ? a - 1 : 0, m_rect.top, b, m_rect.bottom};
  *nextLeft = b - 1;
  return true;
}

void FontBand::PlacePiece(uint32_t i, uint32_t *page, Coord2u *position) const {
  // Pieces are stacked from the top of each page. If four fit, piece 5 goes to page 1 at one band
  // height down.
  uint32_t perPage = FONT_MAX_CY / m_dims.y;
  *page = i / perPage;
  *position = Coord2u(0, (i % perPage) * m_dims.y);
}

uint32_t FontBand::GetPages(uint32_t *pageCount, Coord2u *pageDims, Coord2u *lastPageDims,
                            uint32_t *mips, uint32_t *totalMips) const {
  uint32_t pieces = GetPieceCount();
  uint32_t perPage = FONT_MAX_CY / m_dims.y;
  *pageCount = (pieces + perPage - 1) / perPage;
  *pageDims = Coord2u(256, 256);
  uint32_t onLast = pieces - (*pageCount ? (*pageCount - 1) * perPage : 0);
  Coord2u last(256, Pow2AtLeast4(onLast * m_dims.y));
  // A lone piece needs no full-width page, so the page shrinks to the piece.
  if (onLast <= 1)
    last = Coord2u(Pow2AtLeast4(std::max(m_dims.x, m_dims.y)), m_dims.y);
  // Keeps the page no wider than eight times its height: 256 x 4 grows to 256 x 32.
  while (Log2(last.x) > Log2(last.y) + 3)
    last.y <<= 1;
  *lastPageDims = last;
  if (*pageCount == 1)
    *pageDims = last;
  *mips = std::min(m_mips, std::max(Log2(last.x), Log2(last.y)) + 1);
  *totalMips = m_mips;
  return *mips;
}

void FontBand::Clear() {
  for (uint32_t i = 0; i < m_mips; ++i)
    memset(m_levels[i], 0, (size_t)std::max(m_dims.x >> i, 1u) * std::max(m_dims.y >> i, 1u));
}

void GlyphBlit(const GlyphEntry *entry, const uint8_t *rangeData, int32_t x, int32_t y,
               FontBand *band, FontTexelRect clip) {
  GlyphDecoder decoder;
  decoder.Open(rangeData + entry->offset);
  uint8_t *bits = band->Levels()[0];
  uint32_t pitch = band->Dims().x;
  for (int32_t row = 0; row < (int32_t)decoder.m_height; ++row) {
    for (int32_t col = 0; col < (int32_t)decoder.m_width; ++col) {
      uint8_t c = 0;
      // Decoded before the clip test, because skipped pixels must still be consumed to keep the
      // stream in step.
      decoder.NextPixel(&c);
      int32_t bx = x + col, by = y + row;
      if (bx < (int32_t)clip.left || by < (int32_t)clip.top || bx >= (int32_t)clip.right ||
          by >= (int32_t)clip.bottom)
        continue;
      uint8_t &t = bits[by * pitch + bx];
      // Taking the maximum lets glyph boxes overlap without one erasing the other's ink. Only the
      // clip guards this write, so it must lie within the band.
      t = std::max(t, c);
    }
  }
}

//----------------------------------------------------------------------------
// Conversion and geometry

void FontConvert(void *const *dstLevels, Coord2u dstOrigin, uint32_t destWidth,
                 uint8_t *const *srcLevels, Coord2u bandDims, uint32_t levelCount, uint32_t,
                 const FontRamp *ramp, uint32_t bytesPerPixel) {
  ASSERT(destWidth >= bandDims.x);
  for (uint32_t i = 0; i < levelCount; ++i) {
    // Source rows are packed at the band's own width while the destination steps by the page
    // width, and both halve per level. An origin at row 64 is row 16 on level 2.
    uint32_t pitch = std::max(destWidth >> i, 1u);
    uint8_t *dst = static_cast<uint8_t *>(dstLevels[i]) +
                   bytesPerPixel * ((dstOrigin.y >> i) * pitch + (dstOrigin.x >> i));
    uint32_t w = std::max(bandDims.x >> i, 1u), h = std::max(bandDims.y >> i, 1u);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t texel = ramp->m_ramp[FONT_RAMP_NORMAL + srcLevels[i][y * w + x]];
        memcpy(dst + bytesPerPixel * (y * pitch + x), &texel, bytesPerPixel);
      }
    }
  }
}

void FontBuildGeometry(float height, FontPlacement placement, FontRect clip,
                       Coord2u textImageDims, const FontBand *band, uint32_t pieceCount,
                       TArray<float> *vertices, TArray<uint16_t> *indices,
                       TArray<uint32_t> *pageTable) {
  // Lays the pieces side by side as quads, with a table of where each page's vertices end. Three
  // pieces at two per page give the table 0, 8, 12.
  uint32_t pageCount = 0, mips, totalMips;
  Coord2u pageDims, lastDims;
  band->GetPages(&pageCount, &pageDims, &lastDims, &mips, &totalMips);
  vertices->SetCount(4 * pieceCount * FONT_VERTEX_FLOATS);
  indices->SetCount(6 * pieceCount);
  pageTable->SetCount(pageCount + 1);
  pageTable->ZeroRange(0, pageCount + 1);
  float x = std::max(placement.x, clip.x0);
  float bottom = std::max(placement.y, clip.y0);
  float scale = height / (float)textImageDims.y;
  uint32_t lastPage = 0, base = 0;
  for (uint32_t i = 0; i < pieceCount; ++i) {
    Coord2u dims, pos;
    FontTexelRect r;
    uint32_t next, page;
    band->GetPiece(i, &dims, &r, &next);
    band->PlacePiece(i, &page, &pos);
    ASSERT(page >= lastPage);
    // Indices count from the first vertex of their page, so they restart whenever the page
    // changes.
    if (page != lastPage || !i)
      base = 0;
    lastPage = page;
    Coord2u pd = page + 1 == pageCount ? lastDims : pageDims;
    float w = (float)(r.right - r.left), h = (float)(r.bottom - r.top);
    // One column less than the clip width, because the next quad starts on the shared column.
    float right = x + scale * (w - 1), top = bottom + scale * h;
    float u0 = 0, u1 = w / (float)pd.x;
    float v0 = (float)pos.y / (float)pd.y, v1 = ((float)pos.y + h) / (float)pd.y;
    float quad[4][FONT_VERTEX_FLOATS] = {{x, top, placement.z, u0, v0},
                                         {right, top, placement.z, u1, v0},
                                         {x, bottom, placement.z, u0, v1},
                                         {right, bottom, placement.z, u1, v1}};
    memcpy(vertices->Ptr() + 4 * i * FONT_VERTEX_FLOATS, quad, sizeof(quad));
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k)
      (*indices)[6 * i + k] = (uint16_t)(base + order[k]);
    base += 4;
    (*pageTable)[page + 1] = 4 * (i + 1);
    x = right;
  }
}
