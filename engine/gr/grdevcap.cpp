// Screen captures: the back end reads its back buffer and calls back into
// the core, which converts the pixels into the caller's image.
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

bool GrDeviceCaptureScreen(HGrDevice device, uint32_t format, const uint32_t *dims, void *bits) {
  ASSERT(bits);
  uint32_t flags = ImgFmtClassify(format);
  // The converter works out its row pitch from width times bits per pixel, which does not hold for
  // block-compressed formats.
  ASSERT(!(flags & IMG_FMT_COMPRESSED));
  GrDevice *dev = GrDeviceFromHandle(device);
  ASSERT_MSG(dev, "ptr");
  if (GrDeviceInSubFrame(device))
    GrDeviceFlush(device);
  DdiCommand *cmd =
      GrDeviceQueueRecord(dev, GR_QUEUE_DRAW, DDI_CAPTURE_BYTES, DDI_CMD_CAPTURE, 0);
  // The two dimensions are copied into the record but the image goes in as a bare pointer, so bits
  // must stay valid until the back end has run the callback.
  DdiPut(cmd, 8, (DdiCaptureProc)GrDeviceCaptureConvert);
  DdiPut(cmd, DDI_CAPTURE_FORMAT, format);
  DdiPut(cmd, DDI_CAPTURE_DIMS, dims[0]);
  DdiPut(cmd, DDI_CAPTURE_DIMS + 4, dims[1]);
  DdiPut(cmd, DDI_CAPTURE_BITS, bits);
  return GrDeviceSubmit(dev);
}

void GrDeviceCaptureConvert(void *destBits, uint32_t destFormat, const uint32_t *destDims,
                            const void *sourceBits, uint32_t sourceFormat,
                            const uint32_t *sourceDims, uint32_t sourcePitch) {
  // Destination rows are packed without padding: 100 pixels of 32 bits give 400 bytes. The full
  // width counts here, even when fewer pixels are copied.
  uint32_t destPitch = destDims[0] * ImgFmtGetBitCount(destFormat) / 8;
  if (!sourceBits) {
    memset(destBits, 0, (size_t)destPitch * destDims[1]);
    return;
  }
  // Only the overlap from the origin is copied, without scaling: an 800x600 source and a 1024x512
  // destination give 800x512.
  Coord2u dims(destDims[0] < sourceDims[0] ? destDims[0] : sourceDims[0],
               destDims[1] < sourceDims[1] ? destDims[1] : sourceDims[1]);
  if (!dims.x || !dims.y)
    return;
  ImgBlt(&destBits, nullptr, destFormat, &destPitch, &sourceBits, nullptr, sourceFormat,
         &sourcePitch, dims, 1, 0, nullptr);
}
