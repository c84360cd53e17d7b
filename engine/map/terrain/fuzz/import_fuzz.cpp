// Stripped Terrain chunks from outside (downloaded maps): bloated, and the
// result imported as a map load would.
#include <cstddef>
#include <cstdint>

#include "base/rtl/byteorder.h"
#include "engine/map/terrain/trndata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> out;
  if (!TrnDataBloat((uint32_t)size, data, &progress, &out) || out.Count() < 21)
    return 0;
  uint32_t w = ByteGetLe32(out.Ptr() + 13), h = ByteGetLe32(out.Ptr() + 17);
  TrnRect rect{0, 0, 96.0f * (float)w, 96.0f * (float)h};
  MsProgressInit(&progress, nullptr, nullptr);
  if (CTerrain *terrain = TrnDataImport(rect, 0x8, out.Count(), out.Ptr(), u"a\0b\0", &progress))
    TrnDestroy(terrain);
  return 0;
}
