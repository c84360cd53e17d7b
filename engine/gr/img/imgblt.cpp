/*
 * Finds the converter for a pair of formats and runs it over the levels of an image chain.
 * Converter constructors enter their objects in one shared hash table. ImgBlt takes the palettes,
 * fills in missing pitches, picks one or two converters, builds the inverse palette, converts
 * level by level and releases what it allocated. ImgBltPasses carries the state between these
 * steps, and the palettes must be set before the converters are chosen, because comparing them
 * decides whether a plain copy will do.
 */
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgblt_internal.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgpal.h"

namespace {

using BltTable = THashTable<CImgBltConverter, CImgBltKey>;

// Built by the first converter that registers, so it outlives them all.
BltTable &Registry() {
  static BltTable s_bltRegistry;
  return s_bltRegistry;
}

}  // namespace

CImgBltConverter::CImgBltConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags)
    : CImgBltKey(destFormat, sourceFormat, flags) {
  BltTable &table = Registry();
  // No slots means this is the first registration, so the table is set up before anything is
  // added. The offset is measured on the object because the key and the virtual table pointer lie
  // in front of m_link.
  if (!table.SlotCount()) {
    table.m_maxSlots = 1024;
    table.SetLinkOffset((uint32_t)((uintptr_t)&m_link - (uintptr_t)this), 8);
  }
  table.HashAdd(this, GetHash());
}

CImgBltConverter::~CImgBltConverter() {
  Registry().Unlink(this);
}

const CImgBltConverter *ImgBltRegistryFind(uint32_t destFormat, uint32_t sourceFormat,
                                           uint32_t flags) {
  const BltTable &table = Registry();
  if (!table.SlotCount())
    return nullptr;
  return table.Find(CImgBltKey(destFormat, sourceFormat, flags));
}

uint32_t ImgBltRegistryCount() {
  const BltTable &table = Registry();
  uint32_t count = 0;
  for (const CImgBltConverter *node = table.Head(); node; node = table.Next(node))
    ++count;
  return count;
}

void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const CImgBltConverter **passOne,
                      const CImgBltConverter **passTwo) {
  // The direct lookup is skipped for just one case: a format into itself, unblended, with
  // different palettes. Copying the indices there would give them the other palette's colours.
  if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) {
    *passOne = ImgBltRegistryFind(destFormat, sourceFormat, bltFlags);
    if (*passOne) {
      *passTwo = nullptr;
      return;
    }
  }
  *passOne = ImgBltRegistryFind(GR_FORMAT_ARGB8888, sourceFormat, 0);
  *passTwo = ImgBltRegistryFind(destFormat, GR_FORMAT_ARGB8888, bltFlags);
  // The unpacking pass is looked up with no flags because it fills a scratch buffer; blending and
  // preserved channels concern the real destination and go with the second pass.
  ASSERT(*passOne);
  ASSERT(*passTwo);
}

void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t *pitches) {
  Coord2u blockSize = ImgFmtGetBlockSize(format);
  uint32_t bitCount = ImgFmtGetBitCount(format);
  for (uint32_t level = 0; level < levels; ++level) {
    // A DXT1 image 10 pixels wide has 5 at level 1, rounded up to 8; 8 x 4 rows x 4 bits / 8 = 16
    // bytes, two blocks of 8.
    uint32_t w = MathRoundUp(ImgMax1(width >> level), blockSize.x);
    pitches[level] = w * blockSize.y * bitCount / 8;
  }
}

// Only paletted formats carry a palette.
void ImgBltTakePalettes(ImgBltPasses *p, const void *destPalette, uint32_t destFormat,
                        const void *sourcePalette, uint32_t sourceFormat) {
  // A palette passed for an unpaletted format is dropped, so two such images compare as equal in
  // ImgBltSetUpPasses and can use the copy converter.
  p->destPalette = nullptr;
  if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED) {
    ASSERT(destPalette);
    p->destPalette = destPalette;
  }
  p->sourcePalette = nullptr;
  if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED) {
    ASSERT(sourcePalette);
    p->sourcePalette = sourcePalette;
  }
}

void ImgBltSetUpPasses(ImgBltPasses *p, uint32_t destFormat, uint32_t sourceFormat,
                       uint32_t bltFlags, uint32_t bufferPixels) {
  // Palettes are compared by address: two tables with the same entries in different places count
  // as different.
  ImgBltFindPasses(destFormat, sourceFormat, bltFlags, p->destPalette == p->sourcePalette,
                   &p->passOne, &p->passTwo);
  p->buffer = nullptr;
  if (p->passTwo && bufferPixels)
    p->buffer = (uint8_t *)MEM_ALLOC((size_t)bufferPixels * 4, 0);
}

void ImgBltFillPitches(ImgChain *chain, uint32_t format, uint32_t *calc) {
  // The chain keeps pointing at calc, so calc must live as long as the chain is used.
  if (!chain->pitches) {
    ImgBltCalcPitches(format, chain->dims.x, chain->levels, calc);
    chain->pitches = calc;
  }
}

void ImgBltBuildInverse(ImgBltPasses *p) {
  p->inverse = p->destPalette ? ImgPalBuildInverse(p->destPalette) : nullptr;
}

void ImgBltTearDownPasses(ImgBltPasses *p, uint32_t *passes) {
  if (p->inverse)
    ImgPalFreeInverse(p->inverse);
  if (passes)
    *passes = p->passTwo ? 2 : 1;
  if (p->buffer)
    MemFree(p->buffer);
}

void ImgBltRunPasses(const ImgBltPasses &p, void *dest, uint32_t destPitch, const void *source,
                     uint32_t sourcePitch, Coord2u dims) {
  if (!p.passTwo) {
    p.passOne->Convert(dest, p.destPalette, p.inverse, destPitch, source, p.sourcePalette,
                       sourcePitch, dims);
    return;
  }
  // The buffer holds tight ARGB 8888 rows and must have room for dims.x x dims.y pixels. It has no
  // palette, hence the nulls on its side of both passes.
  uint32_t bufferPitch = dims.x * 4;
  p.passOne->Convert(p.buffer, nullptr, nullptr, bufferPitch, source, p.sourcePalette, sourcePitch,
                     dims);
  p.passTwo->Convert(dest, p.destPalette, p.inverse, destPitch, p.buffer, nullptr, bufferPitch,
                     dims);
}

// Every level of one chain into another of the same dims.
static void ConvertLevels(const ImgBltPasses &p, const ImgChain &dest, const ImgChain &source) {
  void *const *destBits = dest.bits;
  void *const *sourceBits = source.bits;
  Coord2u levelDims = dest.dims;
  for (uint32_t level = 0; level < dest.levels; ++level) {
    ASSERT(destBits[level]);
    ASSERT(sourceBits[level]);
    ImgBltRunPasses(p, destBits[level], dest.pitches[level], sourceBits[level],
                    source.pitches[level], levelDims);
    levelDims = Coord2u(ImgMax1(levelDims.x >> 1), ImgMax1(levelDims.y >> 1));
  }
}

void ImgBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
            const uint32_t *destPitches, const void *const *sourceBits, const void *sourcePalette,
            uint32_t sourceFormat, const uint32_t *sourcePitches, Coord2u dims, uint32_t levels,
            uint32_t bltFlags, uint32_t *passes) {
  ImgBltPasses p;
  ImgBltTakePalettes(&p, destPalette, destFormat, sourcePalette, sourceFormat);
  // Keeps the pitch arrays below, MAX_LEVEL_COUNT entries long, from being overrun.
  ASSERT(levels < MAX_LEVEL_COUNT);
  ImgChain dest = {destBits, dims, destPitches, levels};
  // The source is only read.
  ImgChain source = {const_cast<void *const *>(sourceBits), dims, sourcePitches, levels};
  uint32_t destCalc[MAX_LEVEL_COUNT];
  uint32_t sourceCalc[MAX_LEVEL_COUNT];
  ImgBltFillPitches(&dest, destFormat, destCalc);
  ImgBltFillPitches(&source, sourceFormat, sourceCalc);
  // Sized for level 0, the largest, so one buffer serves all levels in turn.
  ImgBltSetUpPasses(&p, destFormat, sourceFormat, bltFlags, dims.x * dims.y);
  ImgBltBuildInverse(&p);
  ConvertLevels(p, dest, source);
  ImgBltTearDownPasses(&p, passes);
}
