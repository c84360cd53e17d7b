/*
 * Reads and writes mip chains stored as PCX pages behind a table of file offsets. Probing and
 * reading both go through Parse, which checks the whole table and probes each page before any
 * pixel is decoded. The PCX code does the work on each page, always as an image of one level.
 * Writing builds the table first and fills in each offset as its page is appended.
 */
#include "engine/gr/img/imgdcx.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfile_internal.h"
#include "engine/gr/img/imgpcx.h"

namespace {

constexpr uint32_t DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t MAX_PAGES = 1024;

struct DcxInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t pages;
};

Coord2u LevelDims(Coord2u dims, uint32_t level) {
  return Coord2u(ImgMax1(dims.x >> level), ImgMax1(dims.y >> level));
}

// Start and end of page n; the table has been checked.
void PageRange(const uint8_t *p, uint32_t bytes, uint32_t pages, uint32_t n, uint32_t *start,
               uint32_t *end) {
  *start = ByteGetLe32(p + 4 + 4 * n);
  *end = n + 1 < pages ? ByteGetLe32(p + 8 + 4 * n) : bytes;
}

bool Parse(const uint8_t *p, uint32_t bytes, DcxInfo *info) {
  // The smallest table takes 12 bytes: the magic, one offset and the zero that ends the list.
  if (!p || bytes <= 11 || ByteGetLe32(p) != DCX_MAGIC)
    return false;
  // Offsets must rise strictly from above zero, so each page can end where the next one starts. A
  // table of MAX_PAGES entries needs no closing zero.
  uint32_t pages = 0, previous = 0;
  for (; pages < MAX_PAGES; ++pages) {
    if (4 + 4 * (uint64_t)(pages + 1) > bytes)
      return false;  // the table runs off the file
    uint32_t offset = ByteGetLe32(p + 4 + 4 * pages);
    if (!offset)
      break;
    if (offset <= previous)
      return false;
    previous = offset;
  }
  if (!pages)
    return false;
  for (uint32_t n = 0; n < pages; ++n) {
    uint32_t start, end, format, levels;
    Coord2u dims;
    PageRange(p, bytes, pages, n, &start, &end);
    // The last page ends at the file's end, so its start needs its own check.
    if (start < 4 + 4 * pages || start >= end || end > bytes)
      return false;
    if (!ImgPcxProbe(p + start, end - start, &format, &dims, &levels) || levels != 1)
      return false;
    // Page 0 sets the format and dims that the later pages are measured against, so it has to be
    // handled first.
    if (!n) {
      info->format = format;
      info->dims = dims;
      // A chain has no more levels than its dims allow.
      if (pages > ImgCalcLevelCount(dims))
        return false;
    } else if (format != info->format || !(dims == LevelDims(info->dims, n))) {
      return false;
    }
  }
  info->pages = pages;
  return true;
}

}  // namespace

bool ImgDcxProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels) {
  DcxInfo info;
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = info.pages;
  return true;
}

bool ImgDcxRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  const uint8_t *p = (const uint8_t *)data;
  DcxInfo info;
  if (!Parse(p, bytes, &info) || info.format != format || !(info.dims == dims) ||
      levels > info.pages)
    return false;
  for (uint32_t n = 0; n < levels; ++n) {
    uint32_t start, end;
    PageRange(p, bytes, info.pages, n, &start, &end);
    // A page that fails to decode ends the read with the earlier levels already filled.
    if (!ImgPcxRead(p + start, end - start, format, LevelDims(dims, n), 1, chain + n, palette))
      return false;
  }
  return true;
}

bool ImgDcxWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  if (!levelCount || levelCount > MAX_PAGES)
    return false;
  // Three levels take 4 + 12 + 4 = 20 bytes; a full table leaves out the closing zero, as Parse
  // expects.
  uint32_t tableBytes = 4 + 4 * levelCount + (levelCount < MAX_PAGES ? 4 : 0);
  out->SetCount(tableBytes);
  memset(out->Ptr(), 0, tableBytes);
  BytePutLe32(out->Ptr(), DCX_MAGIC);
  TArray<uint8_t> page(256);
  for (uint32_t n = 0; n < levelCount; ++n) {
    if (!ImgPcxWrite(levels + n, palette, format, LevelDims(dims, n), 1, &page))
      return false;
    // The count before the append is where this page will start. The pointer is fetched anew each
    // time since appending may move the buffer.
    BytePutLe32(out->Ptr() + 4 + 4 * n, out->Count());
    out->Append(page.Ptr(), page.Count());
  }
  return true;
}
