// Fuzzing entry of the material-file reader. Any bytes must give a
// material (valid or not) whose passes and chunks the back end can read
// without anything being read outside the bytes or an assertion.
//
// Input: a control byte (bits 0-1 the texture count, bits 2-3 the number of
// texture-transform indices), then the file.
#include <cstddef>
#include <cstdint>

#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"

namespace {

HGrTexture *Textures() {
  static HGrTexture textures[3];
  if (!textures[0]) {
    for (HGrTexture &t : textures) {
      void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u(4, 4), 1, nullptr);
      t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u(4, 4), 1, 0);
      GrImageFree(bits);
    }
  }
  return textures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  uint32_t textureCount = data[0] & 3;
  uint32_t transformCount = data[0] >> 2 & 3;
  static const uint32_t transforms[3] = {4, 5, 6};
  HGrMaterial m = GrMaterialCreateFromData((uint32_t)size - 1, data + 1, textureCount, Textures(),
                                           transformCount, transforms, 0);
  CGrMaterial *material = IGrMaterialFromHandle(m);
  if (IGrMaterialIsValid(material)) {
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(material, &info);
    uint32_t stages[8 * DDI_STAGE_WORDS], counts[4] = {8, 8, 8, 8}, flags, last = 0;
    for (uint32_t pass = 0; pass < 4 && !last; ++pass) {
      DdiShaderGetPass((uint32_t)info.shaderId, pass, counts, stages, &flags, &last);
      counts[pass] = counts[pass] ? counts[pass] : 8;
    }
    uint32_t count;
    const uint32_t *indices;
    DdiShaderGetBinary((uint32_t)info.shaderId, 0x53395844, &flags, &count, &indices);
  }
  HandleClose(m);
  return 0;
}
