// Fuzzing entry of the image file readers. Any input must be refused or read
// without reaching outside the data or the level chain; a file one reader
// takes is also offered to every other reader.
//
// Input: a seed byte, then the file. Seeds below the count of built-in files
// pick a small file our writers made; the rest of the input then cuts it
// (two bytes of length) and patches it (three bytes each: offset, value).
// Other seeds take the rest of the input as the file itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdcx.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgfile_internal.h"
#include "engine/gr/img/imgtga.h"

namespace {

typedef bool (*ProbeFunc)(const void *, uint32_t, uint32_t *, Coord2u *, uint32_t *);
typedef bool (*ReadFunc)(const void *, uint32_t, uint32_t, Coord2u, uint32_t, void **, void *);

bool DdsProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
              uint32_t *levels) {
  uint32_t kind;
  return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

bool DdsRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
             void **chain, void *) {
  return ImgDdsRead(data, bytes, format, dims, levels, chain, nullptr);
}

const struct {
  ProbeFunc probe;
  ReadFunc read;
} s_readers[] = {
    {DdsProbe, DdsRead},
    {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},
    {ImgPcxProbe, ImgPcxRead},
    {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

// Larger images are probed only: allocating them would slow the run down.
constexpr uint64_t MAX_FUZZ_BYTES = 1 << 22;

typedef bool (*WriteFunc)(void *const *, const void *, uint32_t, Coord2u, uint32_t,
                          TArray<uint8_t> *);

std::vector<std::vector<uint8_t>> MakeSeeds() {
  const struct {
    WriteFunc write;
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
  } files[] = {
      {ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}, 4},   {ImgDdsWrite, GR_FORMAT_RGB888, {5, 3}, 3},
      {ImgDdsWrite, GR_FORMAT_L8, {4, 4}, 1},     {ImgBmpWrite, GR_FORMAT_RGB565, {5, 3}, 1},
      {ImgBmpRleWrite, GR_FORMAT_P8, {9, 4}, 1},  {ImgBmpWrite, GR_FORMAT_RGB888, {3, 2}, 1},
      {ImgPcxWrite, GR_FORMAT_RGB888, {6, 3}, 1}, {ImgPcxWrite, GR_FORMAT_P8, {4, 2}, 1},
      {ImgDcxWrite, GR_FORMAT_L8, {8, 4}, 3},     {ImgPsdWrite, GR_FORMAT_ARGB8888, {3, 2}, 1},
      {ImgPsdWrite, GR_FORMAT_P8, {2, 2}, 1},     {ImgTgaWrite, GR_FORMAT_ARGB8888, {6, 2}, 1},
      {ImgTgaWrite, GR_FORMAT_P8, {5, 3}, 1},     {ImgTgaWrite, GR_FORMAT_RGB555, {3, 3}, 1},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto &f : files) {
    void *palette = nullptr;
    void **chain = ImgMemAlloc(f.format, f.dims, f.levels, f.format == GR_FORMAT_P8 ? &palette : nullptr);
    for (uint32_t i = 0; i < f.levels; ++i) {
      uint8_t *level = (uint8_t *)chain[i];
      for (uint32_t j = 0, n = ImgCalcFormatLevelSize(f.format, f.dims, i); j < n; ++j)
        level[j] = (uint8_t)((j / 5) * 37 + i);
    }
    TArray<uint8_t> out;
    if (f.write(chain, palette, f.format, f.dims, f.levels, &out))
      seeds.emplace_back(out.Ptr(), out.Term());
    MemFree(chain);
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::vector<std::vector<uint8_t>> s_seeds = MakeSeeds();
  if (!size)
    return 0;
  std::vector<uint8_t> file;
  if (data[0] < s_seeds.size()) {
    file = s_seeds[data[0]];
    if (size >= 3) {
      size_t cut = data[1] | data[2] << 8;
      if (cut < file.size())
        file.resize(cut);
    }
    for (size_t i = 3; i + 3 <= size && !file.empty(); i += 3)
      file[(data[i] | data[i + 1] << 8) % file.size()] = data[i + 2];
  } else {
    file.assign(data + 1, data + size);
  }
  // Copied so that the sanitizer sees the exact end of the data.
  uint32_t bytes = (uint32_t)file.size();
  uint8_t *copy = (uint8_t *)MEM_ALLOC(bytes ? bytes : 1, 0);
  if (bytes)
    memcpy(copy, file.data(), bytes);
  for (const auto &reader : s_readers) {
    uint32_t format, levels;
    Coord2u dims;
    if (!reader.probe(copy, bytes, &format, &dims, &levels))
      continue;
    if ((uint64_t)ImgCalcFormatLevelSize(format, dims, 0) * 2 > MAX_FUZZ_BYTES)
      continue;
    void *palette = nullptr;
    void **chain = ImgMemAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
    reader.read(copy, bytes, format, dims, levels, chain, palette);
    MemFree(chain);
  }
  uint32_t format, levels, kind;
  Coord2u dims;
  if (ImgDdsProbe(copy, bytes, &format, &dims, &levels, &kind) && kind == IMG_DDS_CUBE &&
      (uint64_t)ImgCalcFormatLevelSize(format, dims, 0) * 12 <= MAX_FUZZ_BYTES) {
    void ***cube = ImgMemAllocCube(format, dims, levels);
    ImgDdsReadCube(copy, bytes, format, dims, levels, cube);
    MemFree(cube);
  }
  MemFree(copy);
  return 0;
}
