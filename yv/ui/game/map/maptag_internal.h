// What a location tag is made of, for the tag's own files and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0,
  IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1,
  IMAGE_TOKEN_TYPE_PLACEHOLDER = 2,
  IMAGE_TOKEN_TYPE_IMAGE_LIST = 3,
};

enum : uint32_t {
  LOCATION_IMAGE_LISTS = 58,
  LOCATION_SIZE_RECORDS = 25,
  // The list whose images the faction fill tints.
  LOCATION_LIST_FACTION_FILL = 14,
  // The list index the faction-fill tokens carry.
  LOCATION_FACTION_FILL_TOKEN = 58,
  CHILD_IMAGE_FIRST = 0x1000000,
  CHILD_IMAGE_TERM = 0x1ffffff,
};

struct ImageToken {
  uint32_t imageTokenType;
  uint32_t imageListIndex;
  uint32_t imageIndex;
  uint32_t pulse;  // 1: the image pulses
};

inline bool operator==(const ImageToken &a, const ImageToken &b) {
  return a.imageTokenType == b.imageTokenType && a.imageListIndex == b.imageListIndex &&
         a.imageIndex == b.imageIndex && a.pulse == b.pulse;
}

// The placeholder art of a location list: archive file, the list's cut and
// its size record. Real art replaces the ids here.
struct LocationListArt {
  uint32_t fileId;
  uint32_t layerFlags;  // 0 or 1
  uint32_t format;      // 0, 0x11, 0x13 or 0x15
  uint32_t texOp;       // 4 or 7
  uint32_t sizeRecord;  // < LOCATION_SIZE_RECORDS
};

// Anchor, image count, draw size and margins {left, top, right, bottom};
// the art file is the images side by side in rows of its width.
struct LocationSizeRecord {
  int32_t anchor[2];  // the image point that sits on the tag's centre
  uint32_t imageCount;
  uint32_t drawSize[2];
  uint32_t artSize[2];
  uint32_t margins[4];
};

extern const LocationListArt LOCATION_LIST_ART[LOCATION_IMAGE_LISTS];
extern const LocationSizeRecord LOCATION_SIZE_RECORD[LOCATION_SIZE_RECORDS];
// The map cursor a travellable tag shows, hotspot (0, 0).
constexpr uint32_t LOCATION_CURSOR_ART = 296100;

// The images of mission's tag, bottom first, as the tag's state asks.
void MapTagGetImageSet(uint32_t mission, bool selected, bool hover, TArray<ImageToken> *imageSet);
