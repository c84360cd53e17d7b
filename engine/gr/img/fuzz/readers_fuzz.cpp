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
#include "engine/gr/img/fuzz/imgseeds.h"
#include "base/rtl/fuzz/fuzzseed.h"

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

std::vector<std::vector<uint8_t>> MakeSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const imgseeds::File &file : imgseeds::ReaderFiles())
    seeds.push_back(file.bytes);
  return seeds;
}

}  // namespace

// Seeds: every file whole (behind a seed byte past the built-in files), the
// built-in files cut short, and the DCX file that once read past its end.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  std::vector<imgseeds::File> files = imgseeds::AllFiles();
  files.push_back(imgseeds::CubeFile());
  for (const imgseeds::File &file : files)
    fuzzseed::Write(folder, file.name, {0xFF}, file.bytes.data(), file.bytes.size());
  for (uint8_t pick = 0; pick < imgseeds::ReaderFiles().size(); ++pick)
    fuzzseed::Write(folder, "cut-" + std::to_string(pick), {pick, 40, 0});
  exit(0);
}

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
