// Inside the download windows, for their tests.
#pragma once

#include <cstdint>

#include "yv/download/window/dnwindow.h"

// A picture: DXT1 colour blocks, stored compressed.
struct DnPicture {
  uint32_t width;
  uint32_t height;
  uint32_t compressedBytes;
  const uint8_t *compressed;
  uint32_t outputBytes;
};

enum : uint32_t {
  DN_PICTURE_BANNER,
  DN_PICTURE_BANNER_CHT,  // Traditional Chinese
  DN_PICTURE_LOGO,
  DN_PICTURE_FOLDER,
  DN_PICTURE_SHADE,
  DN_PICTURES,
};

const DnPicture *DnGetPicture(uint32_t which);
// Decodes a picture into 32-bit texels (0xAARRGGBB, alpha 0 or 255);
// false when its data is damaged.
bool DnDecodePicture(const DnPicture *picture, uint32_t *texels);

// Status and files-left texts of the patch window.
void DnFormatStatus(const DnTrackView &view, char *dst, uint32_t chars);
void DnFormatFilesLeft(int32_t filesLeft, char *dst, uint32_t chars);
// Position of the install window's connecting bar after ms milliseconds.
uint32_t DnConnectCreep(uint32_t ms);

// The windows' clock in milliseconds; null restores the real one.
void DnWindowSetClock(uint32_t (*now)());
