#include "platform/jpeg/jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr uint32_t OUT_BUFFER_BYTES = 4096;
constexpr uint32_t MAX_SIDE = JPEG_MAX_DIMENSION;

// The library reports fatal errors by calling error_exit, which must not
// return: it jumps back to the encoding call instead of ending the process.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct Destination {
  jpeg_destination_mgr pub;
  JpegWriteProc write;
  void *param;
  JOCTET buffer[OUT_BUFFER_BYTES];
};

void ErrorExit(j_common_ptr info) {
  longjmp(((ErrorManager *)info->err)->jump, 1);
}

// Warnings are not failures; the library's default prints them.
void OutputMessage(j_common_ptr) {}

void InitDestination(j_compress_ptr info) {
  Destination *dest = (Destination *)info->dest;
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = OUT_BUFFER_BYTES;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  Destination *dest = (Destination *)info->dest;
  dest->write(dest->param, dest->buffer, OUT_BUFFER_BYTES);
  InitDestination(info);
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  Destination *dest = (Destination *)info->dest;
  uint32_t used = OUT_BUFFER_BYTES - (uint32_t)dest->pub.free_in_buffer;
  if (used)
    dest->write(dest->param, dest->buffer, used);
}

// Only plain data lives across setjmp here, so the jump skips no destructor.
bool Encode(const void *pixels, uint32_t width, uint32_t height, uint32_t pitch, int quality,
            JpegWriteProc write, void *param) {
  jpeg_compress_struct info;
  ErrorManager error;
  Destination dest;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = OutputMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  dest.write = write;
  dest.param = param;
  info.dest = &dest.pub;

  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = (JSAMPROW)((const uint8_t *)pixels + (size_t)info.next_scanline * pitch);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

void Discard(void *, const void *, uint32_t) {}

// A library built without the extended colour spaces fails here, on one
// pixel, rather than on the first real image.
bool SetUp() {
  const uint8_t pixel[4] = {0, 0, 0, 0};
  return Encode(pixel, 1, 1, 4, 95, Discard, nullptr);
}

}  // namespace

bool JpegAvailable() {
  static const bool s_available = SetUp();
  return s_available;
}

bool JpegEncodeBgrx(const void *pixels, uint32_t width, uint32_t height, uint32_t pitch,
                    int quality, JpegWriteProc write, void *param) {
  if (!JpegAvailable() || !width || !height || width > MAX_SIDE || height > MAX_SIDE)
    return false;
  if (quality < 1 || quality > 100)
    return false;
  return Encode(pixels, width, height, pitch, quality, write, param);
}
