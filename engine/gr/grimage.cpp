/*
 * Decodes, converts, scales and writes images held as mip chains, arrays of one pixel pointer per
 * level. Decoding probes the data against a reader table, checks what the probe claims, then
 * allocates a chain that the caller owns; encoding picks a writer by extension. Scaling works in
 * ARGB8888 only, so other formats pass through a temporary chain and are converted back.
 * GrImageBloat joins these parts: it decodes a QTEX file, builds the missing levels and encodes
 * the result, either in one call or one step per call with its progress kept in a state block.
 */
#include "engine/gr/grimage.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdcx.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgqtex.h"
#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imgtga.h"

namespace {

bool IsPaletted(uint32_t format) {
  return (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
}

// Zero or too many levels means the full chain. With a full count of 9, a request for 0 or 12
// gives 9 and one for 4 gives 4.
uint32_t LevelsOf(Coord2u dims, uint32_t levels) {
  uint32_t full = ImgCalcLevelCount(dims);
  return levels && levels < full ? levels : full;
}

void NoteSlow(uint32_t passes, int line, const char *tag, uint32_t destFormat,
              uint32_t sourceFormat, uint32_t bltFlags) {
  if (passes > 1)
    GrPerfNoteSlowBlit(__FILE__, line, tag, destFormat, sourceFormat, bltFlags);
}

//----------------------------------------------------------------------------
// Readers, in probing order

typedef bool (*ProbeProc)(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                          uint32_t *levels);
typedef bool (*ReadProc)(const void *data, uint32_t bytes, uint32_t format, Coord2u dims,
                         uint32_t levels, void **chain, void *palette);

bool QtexRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
              void **chain, void *palette) {
  return ImgQtexRead(data, bytes, format, dims, levels, chain, palette);
}

// A cube map reads as its first face, a volume as its first slice.
bool DdsProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
              uint32_t *levels) {
  uint32_t kind;
  return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// The first probe that accepts the data decides; if its reader then fails, no other is tried. TGA
// data has no signature at its start, so its probe comes last. There is no JPEG reader, though
// JPEG can be written.
const struct {
  ProbeProc probe;
  ReadProc read;
} READERS[] = {
    {ImgQtexProbe, QtexRead},  {DdsProbe, ImgDdsRead}, {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead}, {ImgPcxProbe, ImgPcxRead},   {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

// What a probe claims is outside input: the chain is allocated from it.
bool ProbedOk(uint32_t format, Coord2u dims, uint32_t levels) {
  // Zero and oversized sides are ruled out before ImgCalcLevelCount sees them, and a level count
  // beyond the full chain would run past its pointers.
  return format < GR_FORMATS && dims.x && dims.y && dims.x <= GR_IMAGE_MAX_SIDE &&
         dims.y <= GR_IMAGE_MAX_SIDE && levels && levels <= ImgCalcLevelCount(dims);
}

bool PaletteHasAlpha(const void *palette) {
  const uint8_t *entry = (const uint8_t *)palette;
  for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
    if (entry[4 * i + 3] != 0xFF)
      return true;
  return false;
}

//----------------------------------------------------------------------------
// Writers, by extension

typedef bool (*WriteProc)(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
                          uint32_t levels, TArray<uint8_t> *out);

bool QtexWrite(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
               uint32_t levels, TArray<uint8_t> *out) {
  return ImgQtexWrite(bits, palette, format, dims, levels, out);
}
bool QttxWrite(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
               uint32_t levels, TArray<uint8_t> *out) {
  return ImgQttxWrite(bits, palette, format, dims, levels, out);
}

// Matched without regard to case and in full: "JPG" finds the JPEG writer, "jpeg" finds none.
const struct {
  const char16_t *ext;
  WriteProc write;
} WRITERS[] = {
    {u"qtex", QtexWrite},  {u"qttx", QttxWrite},     {u"bmp", ImgBmpWrite}, {u"dcx", ImgDcxWrite},
    {u"dds", ImgDdsWrite}, {u"jpg", ImgJpegWrite},   {u"pcx", ImgPcxWrite}, {u"psd", ImgPsdWrite},
    {u"raw", ImgRawWrite}, {u"rle", ImgBmpRleWrite}, {u"tga", ImgTgaWrite},
};

WriteProc FindWriter(const char16_t *filename) {
  const char16_t *ext = PathFindExtension(filename);
  // A name without an extension is taken as the extension itself, which lets BloatStep pass just
  // "qtex". For "a.TGA" the dot is skipped and "TGA" matches "tga".
  if (!*ext)
    ext = filename;
  if (*ext == u'.')
    ++ext;
  for (const auto &w : WRITERS)
    if (!StrCmpI(ext, w.ext))
      return w.write;
  return nullptr;
}

//----------------------------------------------------------------------------
// Mip completion

void BloatFree(GrImageBloatState *s) {
  // For ARGB8888 the two pointers are the same chain, which must be freed once. Both may still be
  // null if decoding failed.
  if (s->workBits != s->bits)
    GrImageFree(s->workBits);
  GrImageFree(s->bits);
  MemFree(s);
}

// A side never drops below 1: 8x2 at level 2 is 2x1.
Coord2u LevelDims(Coord2u dims, uint32_t level) {
  return Coord2u(dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1);
}

// One step; false when the completion is over (result in *result).
bool BloatStep(GrImageBloatState *s, uint32_t bytes, const void *data, TArray<uint8_t> *output,
               bool *result) {
  // Step 0 decodes, step 1 prepares the ARGB8888 work chain, step 2 makes one level per call, and
  // the call that finds nothing left encodes. A one-level 64x64 image in another format than
  // ARGB8888 takes 15 calls: decode, prepare, 6 scales, 6 conversions, encode.
  switch (s->step) {
    case 0: {
      uint32_t levels = 0;
      void **decoded = nullptr;
      if (!GrImageDecode(bytes, data, &decoded, nullptr, &s->format, &s->dims, &levels)) {
        *result = false;
        return false;
      }
      // Stored before the level check, so that BloatFree releases the chain when the file is
      // refused.
      s->bits = decoded;
      s->levelsProvided = levels;
      // Only top levels are completed: a file of several levels is not
      // one the servers send, and it is refused rather than trusted.
      if (levels != 1 && s->format != GR_FORMAT_DXTN) {
        *result = false;
        return false;
      }
      s->levelCount = ImgCalcLevelCount(s->dims);
      s->nextScale = s->nextConvert = levels;
      s->step = 1;
      return true;
    }
    case 1:
      if (s->format == GR_FORMAT_ARGB8888) {
        s->workBits = s->bits;
      } else {
        s->workBits = GrImageAlloc(GR_FORMAT_ARGB8888, s->dims, 0, nullptr);
        GrImageBlt(s->workBits, nullptr, GR_FORMAT_ARGB8888, s->bits, nullptr, s->format, s->dims,
                   s->levelsProvided, 0);
      }
      s->step = 2;
      return true;
    case 2:
      if (s->nextScale < s->levelCount) {
        uint32_t n = s->nextScale++;
        GrImageScale(s->workBits + n, nullptr, GR_FORMAT_ARGB8888, LevelDims(s->dims, n),
                     s->workBits + n - 1, nullptr, GR_FORMAT_ARGB8888, LevelDims(s->dims, n - 1),
                     1.0f);
        return true;
      }
      // Begins once every level is scaled. Scaling reads the work chain, not the converted levels,
      // so losses from a compressed format do not add up from level to level.
      if (s->format != GR_FORMAT_ARGB8888 && s->nextConvert < s->levelCount) {
        uint32_t n = s->nextConvert++;
        GrImageBlt(s->bits + n, nullptr, s->format, s->workBits + n, nullptr, GR_FORMAT_ARGB8888,
                   LevelDims(s->dims, n), 1, 0);
        return true;
      }
      s->step = 3;
      [[fallthrough]];
    // Ends the completion whether or not encoding succeeds. The palette is null as decoding
    // without a palette pointer never yields a paletted format.
    default:
      *result = GrImageEncode(output, u"qtex", s->bits, nullptr, s->format, s->dims, s->levelCount);
      return false;
  }
}

}  // namespace

//============================================================================
// Chains
//============================================================================

void **GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, void **palette) {
  return ImgMemAlloc(format, dims, levels, palette);
}

// One MemFree releases a chain; a palette handed out with it is not freed on its own.
void GrImageFree(void **bits) {
  if (bits)
    MemFree(bits);
}

uint32_t GrImageGetLevelCount(Coord2u dims) {
  return ImgCalcLevelCount(dims);
}

void GrImageBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
                const void *const *sourceBits, const void *sourcePalette, uint32_t sourceFormat,
                Coord2u dims, uint32_t levels, uint32_t bltFlags) {
  bool destOk = destPalette || !IsPaletted(destFormat);
  bool sourceOk = sourcePalette || !IsPaletted(sourceFormat);
  ASSERT_MSG(destOk, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
  ASSERT_MSG(sourceOk, "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
  // Repeats the asserted conditions so that nothing is drawn where the assert does not stop the
  // program.
  if (!destOk || !sourceOk)
    return;
  uint32_t passes = 1;
  ImgBlt(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat,
         nullptr, dims, LevelsOf(dims, levels), bltFlags, &passes);
  NoteSlow(passes, __LINE__, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

void GrImageBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const void *const *sourceBits,
                const void *sourcePalette, uint32_t sourceFormat, Rect2u sourceRect,
                Coord2u sourceDims, uint32_t levels, uint32_t bltFlags) {
  bool ok = destPalette || !IsPaletted(destFormat);
  ASSERT_MSG(ok, "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
  bool sourceOk = sourcePalette || !IsPaletted(sourceFormat);
  ASSERT_MSG(sourceOk, "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
  ok = ok && sourceOk;
  Coord2u block = ImgFmtGetBlockSize(destFormat);
  // With a power-of-two block, OR-ing position and size tests both at once. For a block of 4,
  // position 8 and width 64 pass (72 & 3 is 0), position 6 fails (70 & 3 is 2).
  bool alignX = !((destPos.x | destDims.x) & (block.x - 1));
  bool alignY = !((destPos.y | destDims.y) & (block.y - 1));
  bool sourceX = !((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (block.x - 1));
  bool sourceY = !((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (block.y - 1));
  ASSERT_MSG(alignX, "!((destPos.x | destDims.x) & (destBlock.x - 1))");
  ASSERT_MSG(alignY, "!((destPos.y | destDims.y) & (destBlock.y - 1))");
  ASSERT_MSG(sourceX, "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
  ASSERT_MSG(sourceY, "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
  bool pow2 = MathIsPow2(destDims.x) && MathIsPow2(destDims.y) && MathIsPow2(sourceDims.x) &&
              MathIsPow2(sourceDims.y);
  ASSERT_MSG(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
  ASSERT_MSG(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
  ASSERT_MSG(MathIsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
  ASSERT_MSG(MathIsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
  if (!ok || !alignX || !alignY || !sourceX || !sourceY || !pow2)
    return;
  // The shorter chain limits the copy: 256x256 has 9 levels and 64x64 has 7, so at most 7 are
  // copied.
  uint32_t count = ImgCalcLevelCount(destDims) < ImgCalcLevelCount(sourceDims)
                       ? ImgCalcLevelCount(destDims)
                       : ImgCalcLevelCount(sourceDims);
  if (levels && levels < count)
    count = levels;
  uint32_t passes = 1;
  ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits,
             sourcePalette, sourceFormat, sourceRect, sourceDims, nullptr, count, bltFlags,
             &passes);
  NoteSlow(passes, __LINE__, "GrImageBlt()", destFormat, sourceFormat, bltFlags);
}

// Fills levels levelsProvided up to levelsWanted in place, so bits needs storage for all of them
// beforehand. For 16x16 with 2 provided and 0 wanted, levels 2, 3 and 4 are made: 4x4, 2x2 and
// 1x1.
void GrImageBuildMips(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsWanted, float sharpness) {
  ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
  ASSERT_MSG(levelsProvided, "levelsProvided");
  if (format >= GR_FORMATS || !levelsProvided)
    return;
  uint32_t full = ImgCalcLevelCount(dims);
  if (!levelsWanted || levelsWanted > full)
    levelsWanted = full;
  if (levelsProvided >= levelsWanted)
    return;
  void **work = (void **)bits;
  if (format != GR_FORMAT_ARGB8888) {
    work = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levelsWanted, nullptr);
    GrImageBlt(work, nullptr, GR_FORMAT_ARGB8888, bits, palette, format, dims, levelsProvided, 0);
  }
  for (uint32_t n = levelsProvided; n < levelsWanted; ++n)
    ImgScale(work[n], LevelDims(dims, n), work[n - 1], LevelDims(dims, n - 1), sharpness);
  // Only the new levels are converted back, so the provided ones stay bit for bit as they were.
  if (work != bits) {
    for (uint32_t n = levelsProvided; n < levelsWanted; ++n)
      GrImageBlt(bits + n, palette, format, work + n, nullptr, GR_FORMAT_ARGB8888,
                 LevelDims(dims, n), 1, 0);
    GrImageFree(work);
  }
}

// Handles a single level: only the first pointer of each chain is used.
void GrImageScale(void *const *destBits, const void *destPalette, uint32_t destFormat,
                  Coord2u destDims, const void *const *sourceBits, const void *sourcePalette,
                  uint32_t sourceFormat, Coord2u sourceDims, float sharpness) {
  ASSERT_MSG(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
  ASSERT_MSG(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
  ASSERT_MSG(destDims.x, "destDims.x");
  ASSERT_MSG(destDims.y, "destDims.y");
  ASSERT_MSG(sourceDims.x, "sourceDims.x");
  ASSERT_MSG(sourceDims.y, "sourceDims.y");
  if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS || !destDims.x || !destDims.y ||
      !sourceDims.x || !sourceDims.y)
    return;
  void **source = (void **)sourceBits;
  if (sourceFormat != GR_FORMAT_ARGB8888) {
    source = GrImageAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
    GrImageBlt(source, nullptr, GR_FORMAT_ARGB8888, sourceBits, sourcePalette, sourceFormat,
               sourceDims, 1, 0);
  }
  void **dest = (void **)destBits;
  if (destFormat != GR_FORMAT_ARGB8888)
    dest = GrImageAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
  ImgScale(dest[0], destDims, source[0], sourceDims, sharpness);
  // A pointer that differs from the caller's marks a temporary: its pixels must be converted back
  // before it is freed.
  if (dest != destBits) {
    GrImageBlt(destBits, destPalette, destFormat, dest, nullptr, GR_FORMAT_ARGB8888, destDims, 1,
               0);
    GrImageFree(dest);
  }
  if (source != sourceBits)
    GrImageFree(source);
}

//============================================================================
// Files
//============================================================================

bool GrImageDecode(uint32_t bytes, const void *data, void ***bits, void **palette, uint32_t *format,
                   Coord2u *dims, uint32_t *levels) {
  // Outputs are reset before any check, so each failure leaves null, GR_FORMATS and zero, not
  // stale values.
  if (bits)
    *bits = nullptr;
  if (palette)
    *palette = nullptr;
  if (format)
    *format = GR_FORMATS;
  if (dims)
    *dims = Coord2u();
  if (levels)
    *levels = 0;
  // The palette goes with the chain, so it cannot be asked for without one.
  ASSERT_MSG(bits || !palette, "bits || !palette");
  if ((!bits && palette) || !data || !bytes)
    return false;

  uint32_t probedFormat = GR_FORMATS, probedLevels = 0;
  Coord2u probedDims;
  const ReadProc *read = nullptr;
  for (const auto &r : READERS) {
    if (r.probe(data, bytes, &probedFormat, &probedDims, &probedLevels)) {
      read = &r.read;
      break;
    }
  }
  if (!read || !ProbedOk(probedFormat, probedDims, probedLevels))
    return false;

  bool paletted = IsPaletted(probedFormat);
  void **chain = nullptr;
  void *chainPalette = nullptr;
  // Pixels are read when asked for, and also when only the format of a paletted file is: whether
  // it becomes ARGB8888 or RGB888 depends on the palette's alpha. Dimensions and levels alone need
  // just the probe.
  if (bits || (format && paletted)) {
    chain = GrImageAlloc(probedFormat, probedDims, 0, paletted ? &chainPalette : nullptr);
    if (!(*read)(data, bytes, probedFormat, probedDims, probedLevels, chain, chainPalette)) {
      GrImageFree(chain);
      return false;
    }
    if (paletted && !palette) {
      uint32_t expanded = PaletteHasAlpha(chainPalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
      void **out = GrImageAlloc(expanded, probedDims, probedLevels, nullptr);
      uint32_t passes = 1;
      ImgBlt(out, nullptr, expanded, nullptr, chain, chainPalette, probedFormat, nullptr,
             probedDims, probedLevels, 0, &passes);
      NoteSlow(passes, __LINE__, "Depalettize()", expanded, probedFormat, 0);
      GrImageFree(chain);
      chain = out;
      // The palette was released with the chain, so its pointer must not reach the caller.
      chainPalette = nullptr;
      probedFormat = expanded;
    }
  }
  // From here the caller owns the chain and frees it with GrImageFree. Without bits, a chain read
  // just to settle the format is freed here.
  if (bits)
    *bits = chain;
  else
    GrImageFree(chain);
  if (palette)
    *palette = chainPalette;
  if (format)
    *format = probedFormat;
  if (dims)
    *dims = probedDims;
  if (levels)
    *levels = probedLevels;
  return true;
}

// Takes DDS cube maps only and refuses paletted ones, since there is no output for a palette.
bool GrImageDecodeCube(uint32_t bytes, const void *data, void ****cube, uint32_t *format,
                       Coord2u *dims, uint32_t *levels) {
  if (cube)
    *cube = nullptr;
  if (format)
    *format = GR_FORMATS;
  if (dims)
    *dims = Coord2u();
  if (levels)
    *levels = 0;
  if (!data || !bytes)
    return false;
  uint32_t probedFormat, probedLevels, kind;
  Coord2u probedDims;
  if (!ImgDdsProbe(data, bytes, &probedFormat, &probedDims, &probedLevels, &kind) ||
      kind != IMG_DDS_CUBE || IsPaletted(probedFormat) ||
      !ProbedOk(probedFormat, probedDims, probedLevels))
    return false;
  if (cube) {
    void ***faces = ImgMemAllocCube(probedFormat, probedDims, 0);
    if (!ImgDdsReadCube(data, bytes, probedFormat, probedDims, probedLevels, faces)) {
      MemFree(faces);
      return false;
    }
    *cube = faces;
  }
  if (format)
    *format = probedFormat;
  if (dims)
    *dims = probedDims;
  if (levels)
    *levels = probedLevels;
  return true;
}

bool GrImageLoad(const char16_t *filename, void ***bits, void **palette, uint32_t *format,
                 Coord2u *dims, uint32_t *levels) {
  HFile file = FileOpen(filename, FILE_OPEN_READ, nullptr);
  // Decoding nothing resets the outputs and returns false, the same result as for a file that
  // cannot be decoded.
  if (!file)
    return GrImageDecode(0, nullptr, bits, palette, format, dims, levels);
  uint32_t bytes = 0;
  // The data is needed only while locked; the decoded chain is a separate allocation and outlives
  // it.
  const void *data = FileLock(file, &bytes);
  bool result = GrImageDecode(bytes, data, bits, palette, format, dims, levels);
  FileUnlock(file, data);
  HandleClose(file);
  return result;
}

bool GrImageEncode(TArray<uint8_t> *fileData, const char16_t *filename, void *const *bits,
                   const void *palette, uint32_t format, Coord2u dims, uint32_t levels) {
  ASSERT(fileData);
  bool paletteOk = palette || !IsPaletted(format);
  ASSERT_MSG(paletteOk, "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
  if (!paletteOk)
    return false;
  // Chosen before fileData is touched, so an unknown extension leaves its contents alone.
  WriteProc write = FindWriter(filename);
  if (!write)
    return false;
  fileData->m_chunk = 65536;
  fileData->Trunc(0);
  return write(bits, palette, format, dims, LevelsOf(dims, levels), fileData);
}

bool GrImageSaveFile(const char16_t *filename, void *const *bits, const void *palette,
                     uint32_t format, Coord2u dims, uint32_t levels) {
  TArray<uint8_t> data;
  // Encoding comes before the file is opened for writing, so an image that cannot be encoded
  // leaves an existing file untouched.
  if (!GrImageEncode(&data, filename, bits, palette, format, dims, levels))
    return false;
  HFile file = FileOpen(filename, FILE_OPEN_WRITE, nullptr);
  if (!file)
    return false;
  FileWrite(file, data.Ptr(), data.Count());
  // The write runs in the background; a loose file's size, once it is
  // done, tells whether the whole of it landed (a full disk, a lost
  // folder). Archive files keep their own records and are trusted.
  bool written = ExtractArchiveFileId(filename, nullptr) || FileGetSize(file) == data.Count();
  HandleClose(file);
  return written;
}

//============================================================================
// Mip completion
//============================================================================

bool GrImageBloat(uint32_t bytes, const void *data, TArray<uint8_t> *output,
                  GrImageBloatState **state) {
  // The size is tested before the four magic bytes are read. Data is decoded in step 0 only, but
  // this test runs on every call, so a caller that steps must pass the file each time.
  if (bytes < 4 || !data || ByteGetLe32((const uint8_t *)data) != QTEX_MAGIC)
    return false;
  GrImageBloatState *local = nullptr;
  // Without state the loop below runs to the end; with it each call does one step and the progress
  // stays in *state, which must be null before the first call.
  GrImageBloatState **slot = state ? state : &local;
  // The zero fill sets step to 0 and both chain pointers to null, which the first step and an
  // early BloatFree depend on.
  if (!*slot)
    *slot = (GrImageBloatState *)MEM_ALLOC(sizeof(GrImageBloatState), MEM_FLAG_ZERO);
  bool result = true;
  do {
    if (!BloatStep(*slot, bytes, data, output, &result)) {
      // The state is freed on success and on failure, and the slot nulled, so the next call with
      // it starts a new completion.
      BloatFree(*slot);
      *slot = nullptr;
      return result;
    }
  } while (!state);
  // Reached only when stepping: true with *state still set means call again, while a null *state
  // means the returned value is the final result.
  return true;
}
