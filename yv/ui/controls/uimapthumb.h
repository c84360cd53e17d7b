// The map thumbnail: a square picture of a map (the picture file its
// mission record names), framed by the game panel unless the window's style
// has UI_MAP_THUMB_STYLE_NO_PANEL and captioned unless it has
// UI_MAP_THUMB_STYLE_NO_CAPTION. Windows that list maps embed it and switch
// the map with UI_MAP_THUMB_MSG_SET_MAP. It measures as a square.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  UI_MAP_THUMB_STYLE_NO_PANEL = 0x1000,
  UI_MAP_THUMB_STYLE_NO_CAPTION = 0x2000,
  UI_MAP_THUMB_MSG_SET_MAP = 70,  // param: the map id
  UI_MAP_THUMB_ART_DEFAULT = 164483,  // the picture of map 0
  UI_MAP_THUMB_NO_PICTURE = 0xFFFF00FF,  // shown for a map without a picture file
};

// Create argument: const uint32_t * map id (MISSIONS: no picture yet). A
// map id of MISSIONS or more shows no picture.
int32_t UiMapThumbnailProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The picture file id a map's record names (word 5 of its mission record);
// tests give maps of their own. Null: the mission table.
typedef uint32_t (*UiMapThumbnailFileProc)(uint32_t mapId);
// Returns the previous one.
UiMapThumbnailFileProc UiMapThumbnailSetFileProc(UiMapThumbnailFileProc proc);
// The real entry, which null restores (start-up installs it).
UiMapThumbnailFileProc UiMapThumbnailDefaultFileProc();
