// Glyph streams, the glyph table, profiles and line packing, and the
// coverage histogram fonts derive their settings from.
#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/fnt/grglyph.h"

//----------------------------------------------------------------------------
// Streams

namespace {

const uint8_t COVERAGE_BY_NIBBLE[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                        0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

// A nibble reader that stops at the end of the data.
struct NibbleReader {
  // The low nibble of a byte comes first, so p moves on only after the high one is taken.
  const uint8_t *p, *end;
  bool high;
  bool ok = true;
  // Past the end it yields 0 and ok stays false. The 0 also ends a run's extension, so callers may
  // check ok once after several reads.
  uint32_t Next() {
    if (p >= end) {
      ok = false;
      return 0;
    }
    uint32_t n = high ? *p++ >> 4 : *p & 15;
    high = !high;
    return n;
  }
  // Values up to 7 take one nibble. From 8 up, the low three bits join a second nibble: 9, 2 gives
  // 1 + 16 = 17. The largest value is 127.
  uint32_t Small() {
    uint32_t n = Next();
    return n < 8 ? n : (n & 7) | (Next() << 3);
  }
  // First nibbles 0 to 14 mean 1 to 15 pixels. A 15 starts at 16 and adds nibbles up to and
  // including the first that isn't 15: 15, 2 is 18, and 15, 15, 0 is 31.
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

// A null m_end turns the bounds check off, so the caller must then know that the stream is
// complete. This and the two readers below decode the same format as NibbleReader; change them
// together.
uint32_t GlyphDecoder::NextNibble() {
  if (m_end && m_byte >= m_end) {
    Fail();
    return 0;
  }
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
  } while (more == 15 && !m_failed);
  return length;
}

// The stream comes from a range file: what is left of the glyph is blank.
void GlyphDecoder::Fail() {
  if (!m_failed)
    LogMsgA(2, "Glyph stream is malformed (type %u, %u x %u)", m_rleType, m_width, m_height);
  m_failed = true;
  m_coverage = 0;
  // The rest becomes one blank span, so NextPixel, NextRun and Skip carry on without a special
  // case. A failure inside the header leaves m_remaining at 0 and the glyph yields no pixels.
  m_spanCount = m_remaining;
}

// Called with pixels left and no span open; leaves a span of 1 to m_remaining pixels. Runs may
// cross row ends, since only the glyph's total limits them.
void GlyphDecoder::StartRun() {
  uint32_t length;
  uint8_t coverage;
  if (m_rleType == GLYPH_RLE_COVERAGE) {
    uint32_t c = NextNibble();
    coverage = COVERAGE_BY_NIBBLE[c];
    // Only clear and opaque nibbles carry a run length; the shades between stand for one pixel
    // each.
    length = c == 0 || c == 15 ? RunLength() : 1;
  } else {
    coverage = m_coverage ^ 0xFF;
    length = RunLength();
  }
  // Fail has already set up the blank span, which the values read here must not overwrite.
  if (m_failed)
    return;
  if (length > m_remaining) {
    Fail();
    return;
  }
  m_coverage = coverage;
  m_spanCount = length;
}

bool GlyphDecoder::Open(const uint8_t *streamStart, const uint8_t *streamEnd) {
  // All state is reset before the first read, because Fail logs the size and type and reads
  // m_remaining.
  m_byte = streamStart;
  m_end = streamEnd;
  m_highNibble = false;
  m_failed = false;
  m_remaining = 0;
  m_rleType = 0;
  m_width = m_height = 0;
  m_top = SmallNumber();
  // Sizes are stored less one, so each side is 1 to 128.
  m_width = SmallNumber() + 1;
  m_height = SmallNumber() + 1;
  m_rleType = NextNibble();
  m_remaining = m_failed ? 0 : m_width * m_height;
  // Two-level streams flip before their first run.
  m_coverage = m_rleType == GLYPH_RLE_CLEAR_FIRST ? 0xFF : 0x00;
  m_spanCount = 0;
  // An unknown type comes after a good size, so Open returns false yet the glyph still reads as
  // blank pixels of that size.
  if (!m_failed && m_rleType != GLYPH_RLE_CLEAR_FIRST && m_rleType != GLYPH_RLE_COVERAGE &&
      m_rleType != GLYPH_RLE_OPAQUE_FIRST)
    Fail();
  return !m_failed;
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

// Returns what is left of the current span, which is shorter than the stored run if NextPixel or
// Skip has already used part of it.
bool GlyphDecoder::NextRun(uint8_t *coverage, uint32_t *length) {
  if (!m_remaining)
    return false;
  if (!m_spanCount)
    StartRun();
  ASSERT(m_remaining >= m_spanCount);
  *coverage = m_coverage;
  *length = m_spanCount;
  m_remaining -= m_spanCount;
  m_spanCount = 0;
  return true;
}

bool GlyphDecoder::Skip(uint32_t advance) {
  ASSERT(advance <= m_remaining);
  while (advance) {
    if (!m_spanCount)
      StartRun();
    uint32_t n = std::min(advance, m_spanCount);
    m_spanCount -= n;
    m_remaining -= n;
    advance -= n;
  }
  return m_remaining != 0;
}

// The start of the next stream once all pixels are read. Streams begin on whole bytes, so an
// unused high nibble is padding and gets skipped.
const uint8_t *GlyphDecoder::End() {
  return m_highNibble ? m_byte + 1 : m_byte;
}

// Walks a stream as GlyphDecoder does but logs nothing, and returns 0 for anything malformed. It
// has to accept the same types and run limits as the decoder.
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
  uint32_t total = rowsAbove + decoder->m_height + rowsBelow;
  int32_t left[GLYPH_QUARTERS], right[GLYPH_QUARTERS];
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q)
    left[q] = INT32_MAX, right[q] = -1;
  for (uint32_t y = 0; y < decoder->m_height; ++y) {
    // With 2 rows above, 4 of glyph and 2 below, the glyph's rows fall in quarters 1, 1, 2, 2, and
    // quarters 0 and 3 stay empty.
    uint32_t q = 4 * (rowsAbove + y) / total;
    for (uint32_t x = 0; x < decoder->m_width; ++x) {
      // Stays 0 when NextPixel has nothing left to give, as after a cut header.
      uint8_t c = 0;
      decoder->NextPixel(&c);
      if (c >= threshold) {
        left[q] = std::min(left[q], (int32_t)x);
        right[q] = std::max(right[q], (int32_t)x);
      }
    }
  }
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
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
  profile->hasProfile = false;
}

void GlyphLinePacker::Init(uint32_t x) {
  m_pen = x;
  for (uint32_t &e : m_edge)
    e = x;
}

void GlyphLinePacker::Sync(uint32_t advance) {
  uint32_t pen = m_pen;
  for (uint32_t e : m_edge)
    pen = std::max(pen, e);
  Init(pen + advance);
}

uint32_t GlyphLinePacker::Place(const GlyphProfile *profile, uint32_t, uint32_t spacing,
                                bool force) {
  // Only the first edge is read here; Init, Sync and a Commit without a profile leave all four
  // equal.
  if (!profile->hasProfile && !force) {
    m_pen = std::max(m_pen, m_edge[0]) + spacing;
    return m_pen;
  }
  // Quarters without ink leave both alone; written without branches, which
  // the mix of inked and empty quarters would mispredict.
  uint32_t w = 0, pen = m_pen;
  // A glyph whose ink starts 3 in may begin 3 before that quarter's edge. The comparison avoids
  // wrapping below zero, and since pen starts at m_pen the glyph can't move back past it.
  for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
    bool inked = profile->width[q] != 0;
    uint32_t l = profile->leftmost[q];
    uint32_t tucked = l <= m_edge[q] ? m_edge[q] - l : m_edge[q];
    pen = inked ? std::max(pen, tucked) : pen;
    w = inked ? std::max(w, l + profile->width[q]) : w;
  }
  // No closer than a third of the glyph's ink to any edge: the farthest
  // edge decides.
  uint32_t far = std::max(std::max(m_edge[0], m_edge[1]), std::max(m_edge[2], m_edge[3]));
  m_pen = pen + spacing;
  // Guards the unsigned subtraction. With the farthest edge at 30 and ink 9 wide, the glyph starts
  // at 27 or later.
  if (far >= w / 3)
    m_pen = std::max(m_pen, far - w / 3);
  return m_pen;
}

// Follows Place for the same glyph, as m_pen is taken as its left side. Edges don't move back:
// from pen 11, one pixel of ink at offset 3 puts that edge at 15. Returns the farthest edge.
uint32_t GlyphLinePacker::Commit(const GlyphProfile *profile, uint32_t glyphWidth,
                                 uint32_t advance) {
  m_pen += advance;
  uint32_t right = 0;
  if (profile->hasProfile) {
    for (uint32_t q = 0; q < GLYPH_QUARTERS; ++q) {
      uint32_t ink = profile->width[q] ? m_pen + profile->leftmost[q] + profile->width[q] : m_pen;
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
  // A power of two lets ch & m_mask pick the slot: 10 gives 16 slots. Memory is set up by the
  // first Insert.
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
    // The older character moves to the end and keeps its own next, so the chain stays whole. It is
    // copied first and the slot indexed again afterwards because Add could move the array. An
    // entry pointer got earlier from Find may now show the new character.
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
    // 0 can end a chain because moved entries sit past the first m_mask + 1 slots, so no link
    // points to index 0.
    if (!slot.next)
      return nullptr;
    index = slot.next;
  }
}

GlyphEntry *GlyphTable::Next(GlyphEntry *previous, char16_t *ch) {
  uint32_t i = 0;
  // Steps back from entry to slot, which needs entry to stay the first member of Slot.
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
  while (first < term) {
    decoder.Open(first, term);
    uint8_t c = 0;
    uint32_t n;
    while (decoder.NextRun(&c, &n))
      counts[c] += n;
    if (decoder.Failed())
      break;
    first = decoder.End();
    ASSERT(first <= term);
  }
}

uint32_t HistogramMode(const uint32_t counts[256], uint32_t first, uint32_t last) {
  ASSERT(first <= last);
  uint32_t best = first;
  // last is included, and a tie goes to the lowest value.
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
    // With counts 1, 5, 1, 1 the total is 8. At 50 percent the second value wins, as 600 > 400; at
    // 90 percent the third fails with 700 against 720 and the fourth is returned. At 100 the test
    // can't succeed, which leaves last.
    if (sum * 100 > total * percent)
      return v;
  }
  return last;
}

