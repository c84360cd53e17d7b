// Fuzzing entry of the image decoders. Any input must be refused with
// cleared outputs, or decoded into a chain of the reported description that
// can be read whole; nothing may be read or written outside it.
//
// Input: a control byte (bit 0 asks for the palette, bit 1 for the pixels,
// bit 2 decodes a cube map instead), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/os/exe/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/fuzz/imgseeds.h"
#include "base/rtl/fuzz/fuzzseed.h"

namespace {

// Touches every byte of each level so that the sanitizer checks the chain.
uint32_t ReadChain(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels) {
  uint32_t sum = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint8_t *p = (const uint8_t *)bits[level];
    uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
    for (uint32_t i = 0; i < bytes; ++i)
      sum += p[i];
  }
  return sum;
}

void Check(bool ok, uint32_t format, Coord2u dims, uint32_t levels) {
  if (!ok) {
    if (format != GR_FORMATS || dims.x || dims.y || levels)
      abort();
    return;
  }
  if (format >= GR_FORMATS || !dims.x || !dims.y || dims.x > GR_IMAGE_MAX_SIDE ||
      dims.y > GR_IMAGE_MAX_SIDE || !levels || levels > ImgCalcLevelCount(dims))
    abort();
}

}  // namespace

// Seeds: every kind of file the decoders read, asked for the pixels and the
// palette; the cube map decoded as a cube.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  for (const imgseeds::File &file : imgseeds::AllFiles())
    fuzzseed::Write(folder, file.name, {3}, file.bytes.data(), file.bytes.size());
  imgseeds::File cube = imgseeds::CubeFile();
  fuzzseed::Write(folder, cube.name, {4}, cube.bytes.data(), cube.bytes.size());
  fuzzseed::Write(folder, "2d-" + cube.name, {3}, cube.bytes.data(), cube.bytes.size());
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  uint8_t control = data[0];
  const uint8_t *file = data + 1;
  uint32_t bytes = (uint32_t)(size - 1);
  uint32_t format = 0, levels = 0;
  Coord2u dims;
  volatile uint32_t sink = 0;
  if (control & 4) {
    void ***cube = nullptr;
    bool ok = GrImageDecodeCube(bytes, file, &cube, &format, &dims, &levels);
    Check(ok, format, dims, levels);
    if (ok) {
      for (uint32_t face = 0; face < 6; ++face)
        sink = sink + ReadChain(cube[face], format, dims, levels);
      MemFree(cube);
    }
    return 0;
  }
  void **bits = nullptr;
  void *palette = nullptr;
  bool wantBits = (control & 2) != 0;
  bool wantPalette = wantBits && (control & 1);
  bool ok = GrImageDecode(bytes, file, wantBits ? &bits : nullptr, wantPalette ? &palette : nullptr,
                          &format, &dims, &levels);
  Check(ok, format, dims, levels);
  if (ok && bits) {
    sink = sink + ReadChain(bits, format, dims, levels);
    if (palette)
      sink = sink + ReadChain(&palette, GR_FORMAT_A8, Coord2u(256, 4), 1);
  }
  GrImageFree(bits);
  return 0;
}
