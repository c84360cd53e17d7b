/*
 * Checks that the image is one the encoder can take, then collects the encoder's output in the
 * caller's array through a callback.
 */
#include "engine/gr/img/imgjpeg.h"

#include "platform/jpeg/jpeg.h"

namespace {

constexpr int JPEG_QUALITY = 95;

void Append(void *param, const void *bytes, uint32_t count) {
  ((TArray<uint8_t> *)param)->Append((const uint8_t *)bytes, count);
}

}  // namespace

bool ImgJpegWrite(void *const *levels, const void *, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t> *out) {
  if (format != GR_FORMAT_XRGB8888 || levelCount != 1 || !dims.x || !dims.y)
    return false;
  out->SetCount(0);
  if (JpegEncodeBgrx(levels[0], dims.x, dims.y, dims.x * 4, JPEG_QUALITY, Append, out))
    return true;
  // Drops whatever the encoder appended before it failed.
  out->SetCount(0);
  return false;
}
