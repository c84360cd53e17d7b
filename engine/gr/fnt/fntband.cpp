// Bands: the coverage image of a run of text with its mip chain, cut into
// pieces one band wide on pages of FONT_MAX_CY rows; and the quads that
// draw the pieces.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/fnt/grglyph.h"

namespace {

// Doubles from 4 upward, so 0 to 4 give 4, 92 gives 128 and 256 stays 256.
uint32_t Pow2AtLeast4(uint32_t n) {
  uint32_t p = 4;
  while (p < n)
    p <<= 1;
  return p;
}

// Rounds down and gives 0 for 0; exact for band and page sides, which are powers of two.
uint32_t Log2(uint32_t n) {
  uint32_t l = 0;
  while (n > 1)
    n >>= 1, ++l;
  return l;
}

}  // namespace

// Init puts the pointer table and the texels of the levels in one byte array, so this single
// delete frees both.
FontBand::~FontBand() {
  delete[] reinterpret_cast<uint8_t *>(m_levels);
}

// Rows count down from the top of the text while y grows upward from pos.y, so the clip's lower
// edge trims m_rect.bottom and its upper edge m_rect.top. For s 21, 100 x 21 texels at the origin
// and clip {5, 5, 95, 16}, d is 100, the columns become 5 to 95 and the rows 21 - 16 = 5 to 21 - 5
// = 16.
void FontBand::Init(float s, FontPoint pos, FontRect clip, Coord2u glyphDims) {
  uint32_t w = glyphDims.x, h = glyphDims.y;
  float d = h ? s * (float)w / (float)h : 0;
  m_rect = {0, 0, w, h};
  if (pos.x < clip.x0)
    m_rect.left = (uint32_t)((clip.x0 - pos.x) * (float)w / d);
  // The left edge truncates and the right rounds up, so a column the clip cuts through is kept.
  // The max stops a text starting past the clip from turning a negative float into an unsigned
  // value: right becomes 0 and the rectangle empty.
  if (pos.x + d > clip.x1)
    m_rect.right = (uint32_t)std::ceil((float)w * std::max(clip.x1 - pos.x, 0.0f) / d);
  if (pos.y < clip.y0)
    m_rect.bottom = h - (uint32_t)((clip.y0 - pos.y) * (float)h / s);
  if (pos.y + s > clip.y1)
    m_rect.top = (uint32_t)((pos.y + s - clip.y1) * (float)h / s);
  if (!w || !h || s <= 0 || d <= 0 || m_rect.left >= m_rect.right || m_rect.top >= m_rect.bottom)
    m_rect = {};
  // The 2 makes room for one column on either side of the visible ones. 600 x 21 gives 256 x 32,
  // the cap leaving the rest to further pieces; an empty rectangle still gives 4 x 4.
  m_dims = Coord2u(Pow2AtLeast4(std::min(m_rect.right - m_rect.left + 2, 256u)),
                   Pow2AtLeast4(std::min(m_rect.bottom - m_rect.top + 1, 256u)));
  // Levels go down to 1 x 1, the shorter side staying at 1: 128 x 16 has 8.
  m_mips = std::max(Log2(m_dims.x), Log2(m_dims.y)) + 1;
  delete[] reinterpret_cast<uint8_t *>(m_levels);
  size_t bytes = 0;
  for (uint32_t i = 0; i < m_mips; ++i)
    bytes += (size_t)std::max(m_dims.x >> i, 1u) * std::max(m_dims.y >> i, 1u);
  size_t table = m_mips * sizeof(uint8_t *);
  uint8_t *block = new uint8_t[table + bytes];
  m_levels = reinterpret_cast<uint8_t **>(block);
  // Level 0 starts right behind the pointers and need not be 16-byte aligned, which is why
  // GlyphBlit uses unaligned loads and stores.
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
  // Pieces advance by one column less than the band's width: 600 visible columns give 1 + 600 /
  // 255 = 3.
  return 1 + (m_rect.right - m_rect.left) / (m_dims.x - 1);
}

// For 600 columns the clips run 0 to 255, 254 to 510 and 509 to 601, each sharing a column with
// the one before, and nextLeft is the following clip's left. Past the last piece it returns false
// and leaves the outputs alone, so a caller can loop on the result.
bool FontBand::GetPiece(uint32_t i, Coord2u *dims, FontTexelRect *clip,
                        uint32_t *nextLeft) const {
  if (i >= GetPieceCount())
    return false;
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

// Pieces stack downward, one per band height. With 32-row bands, eight to a page, piece 9 lands on
// page 1 at row 32.
void FontBand::PlacePiece(uint32_t i, uint32_t *page, Coord2u *position) const {
  uint32_t perPage = FONT_MAX_CY / m_dims.y;
  ASSERT(perPage * m_dims.y == FONT_MAX_CY);
  *page = i / perPage;
  *position = Coord2u(0, (i % perPage) * m_dims.y);
}

uint32_t FontBand::GetPages(uint32_t *pageCount, Coord2u *pageDims, Coord2u *lastPageDims,
                            uint32_t *mips, uint32_t *totalMips) const {
  uint32_t pieces = GetPieceCount();
  uint32_t perPage = FONT_MAX_CY / m_dims.y;
  ASSERT(perPage * m_dims.y == FONT_MAX_CY);
  *pageCount = (pieces + perPage - 1) / perPage;
  *pageDims = Coord2u(256, 256);
  // Without pages the product would wrap below zero, hence the test. Nine pieces at eight a page
  // leave 1 here.
  uint32_t onLast = pieces - (*pageCount ? (*pageCount - 1) * perPage : 0);
  Coord2u last(256, Pow2AtLeast4(onLast * m_dims.y));
  if (onLast <= 1) {
    // A page of one piece is square or wider, and as wide as the band: the
    // band's rows are converted into it whole, however short the piece.
    last = Coord2u(Pow2AtLeast4(std::max(m_dims.x, m_dims.y)), m_dims.y);
  }
  // Keeps a page at most eight times as wide as high: 256 x 16 becomes 256 x 32.
  while (Log2(last.x) > Log2(last.y) + 3)
    last.y <<= 1;
  *lastPageDims = last;
  if (*pageCount == 1)
    *pageDims = last;
  *mips = std::min(m_mips, std::max(Log2(last.x), Log2(last.y)) + 1);
  *totalMips = m_mips;
  return *mips;
}

// GlyphBlit only ever raises texels, so old coverage must be cleared before the band takes another
// image.
void FontBand::Clear() {
  for (uint32_t i = 0; i < m_mips; ++i)
    memset(m_levels[i], 0, (size_t)std::max(m_dims.x >> i, 1u) * std::max(m_dims.y >> i, 1u));
}

void GlyphDecodeCoverage(const uint8_t *stream, uint8_t *coverage) {
  GlyphDecoder decoder;
  decoder.Open(stream);
  const uint32_t width = decoder.m_width, pitch = GlyphCoveragePitch(width);
  // The padding behind each row must be zero, because GlyphBlit may take padded rows whole.
  memset(coverage, 0, (size_t)pitch * decoder.m_height);
  // Runs go on across rows.
  uint8_t c;
  uint32_t length, x = 0;
  while (decoder.NextRun(&c, &length)) {
    while (length) {
      // A run is split at the row's end: with width 5, a run of 7 from column 3 fills 2 texels,
      // then 5 on the next row. Since x wraps at once, n is never 0 for a glyph with columns.
      uint32_t n = std::min(length, width - x);
      memset(coverage + x, c, n);
      length -= n;
      x += n;
      if (x == width)
        x = 0, coverage += pitch;
    }
  }
}

void GlyphBlit(const uint8_t *coverage, uint32_t width, uint32_t height, int32_t x, int32_t y,
               FontBand *band, FontTexelRect clip) {
  // The glyph's part inside clip, in glyph columns and rows.
  int32_t col0 = std::max((int32_t)clip.left - x, 0);
  // x, y and clip are all in level 0 texels of the band, and the clip must lie within it, as the
  // band's size is not checked separately. x and y may be negative: y -4 with clip top 2 starts at
  // glyph row 6.
  int32_t col1 = std::min((int32_t)clip.right - x, (int32_t)width);
  int32_t row0 = std::max((int32_t)clip.top - y, 0);
  int32_t row1 = std::min((int32_t)clip.bottom - y, (int32_t)height);
  if (col0 >= col1 || row0 >= row1)
    return;
  const uint32_t pitch = band->Dims().x, srcPitch = GlyphCoveragePitch(width);
  uint8_t *dst = band->Levels()[0] + (size_t)(y + row0) * pitch + (x + col0);
  const uint8_t *src = coverage + (size_t)row0 * srcPitch + col0;
#if defined(__SSE2__)
  // A glyph the clip leaves whole across and the band's row has room for:
  // its padded rows go whole, their blanks leaving the band as it was.
  if (col0 == 0 && col1 == (int32_t)width && (uint32_t)x + srcPitch <= pitch) {
    // The padding may reach past the clip's right edge, but the maximum with zero changes nothing
    // there.
    for (int32_t row = row0; row < row1; ++row, dst += pitch, src += srcPitch) {
      for (uint32_t i = 0; i < srcPitch; i += 16) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_max_epu8(d, c));
      }
    }
    return;
  }
#endif
  uint32_t n = (uint32_t)(col1 - col0);
  for (int32_t row = row0; row < row1; ++row, dst += pitch, src += srcPitch) {
    uint32_t i = 0;
#if defined(__SSE2__)
    // Whole steps only, so that no texel outside the clip is touched. Nine columns at x 50 of a
    // 64-wide band come here, since 50 + 16 passes the end: one half step of 8 and one single
    // texel.
    for (; i + 16 <= n; i += 16) {
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_max_epu8(d, c));
    }
    if (i + 8 <= n) {
      __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(dst + i));
      __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + i));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + i), _mm_max_epu8(d, c));
      i += 8;
    }
#endif
    for (; i < n; ++i)
      dst[i] = std::max(dst[i], src[i]);
  }
}

//----------------------------------------------------------------------------
// Geometry

void FontBuildGeometry(float height, FontPlacement placement, FontRect clip,
                       Coord2u textImageDims, const FontBand *band, uint32_t pieceCount,
                       TArray<float> *vertices, TArray<uint16_t> *indices,
                       TArray<uint32_t> *pageTable) {
  uint32_t pageCount = 0, mips, totalMips;
  Coord2u pageDims, lastDims;
  band->GetPages(&pageCount, &pageDims, &lastDims, &mips, &totalMips);
  vertices->SetCount(4 * pieceCount * FONT_VERTEX_FLOATS);
  indices->SetCount(6 * pieceCount);
  // Entry p is the first vertex of page p and entry p + 1 its end, so zeroing also gives the right
  // table for no pieces.
  pageTable->SetCount(pageCount + 1);
  pageTable->ZeroRange(0, pageCount + 1);
  // Init dropped the columns and rows before the clip's edge, so the first quad must begin at that
  // edge too.
  float x = std::max(placement.x, clip.x0);
  float bottom = std::max(placement.y, clip.y0);
  float scale = height / (float)textImageDims.y;
  uint32_t lastPage = 0, base = 0;
  for (uint32_t i = 0; i < pieceCount; ++i) {
    Coord2u dims, pos;
    FontTexelRect r;
    uint32_t next, page;
    // pieceCount must not exceed the band's own count, or GetPiece would fail and leave r unset.
    band->GetPiece(i, &dims, &r, &next);
    band->PlacePiece(i, &page, &pos);
    ASSERT(page >= lastPage);
    // Indices count from the page's first vertex, so a page is drawn with its pageTable entry as
    // vertex base, and they stay small enough for 16 bits.
    if (page != lastPage || !i)
      base = 0;
    lastPage = page;
    Coord2u pd = page + 1 == pageCount ? lastDims : pageDims;
    float w = (float)(r.right - r.left), h = (float)(r.bottom - r.top);
    // One column less than the piece holds, because the next piece repeats the last one and starts
    // at this right edge.
    float right = x + scale * (w - 1), top = bottom + scale * h;
    float u0 = 0, u1 = w / (float)pd.x;
    float v0 = (float)pos.y / (float)pd.y, v1 = ((float)pos.y + h) / (float)pd.y;
    float quad[4][FONT_VERTEX_FLOATS] = {{x, top, placement.z, u0, v0},
                                         {right, top, placement.z, u1, v0},
                                         {x, bottom, placement.z, u0, v1},
                                         {right, bottom, placement.z, u1, v1}};
    memcpy(vertices->Ptr() + 4 * i * FONT_VERTEX_FLOATS, quad, sizeof(quad));
    // Two triangles over the diagonal from top right to bottom left, both wound the same way.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t k = 0; k < 6; ++k)
      (*indices)[6 * i + k] = (uint16_t)(base + order[k]);
    base += 4;
    (*pageTable)[page + 1] = 4 * (i + 1);
    x = right;
  }
}
