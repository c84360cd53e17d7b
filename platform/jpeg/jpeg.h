// The JPEG encoder the image library writes its JPEG files with, on the
// system's JPEG library. Encoding only; nothing here reads JPEG.
#pragma once

#include <cstdint>

// Receives the encoded bytes in order, as they are produced.
typedef void (*JpegWriteProc)(void *param, const void *bytes, uint32_t count);

// Sets the encoder up on the first call, once per process however many
// threads race for it. False, for the whole run, when it cannot encode.
bool JpegAvailable();

// A baseline JPEG of width x height pixels of 32 bits (blue, green, red and
// an unused byte in memory), rows pitch bytes apart, at quality 1 to 100.
// False when the encoder is unavailable or fails; bytes already handed to
// write are then not a whole file.
bool JpegEncodeBgrx(const void *pixels, uint32_t width, uint32_t height, uint32_t pitch,
                    int quality, JpegWriteProc write, void *param);
