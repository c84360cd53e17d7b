// The world map: the game view's full-window map of one world (child 133).
// It zooms between an overview of the whole world and a detailed view at
// one world-map unit per pixel, pans by dragging, marks the player and the
// active challenge, shows a location label for every place the player may
// see, opens the travel panel for a clicked place and turns the choice into
// a travel request for the UI shell. A map outside the world's rectangle
// can show the map window as an inset.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create argument: const uint32_t *, the world (below WORLDS).
int32_t WorldMapProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  WORLD_MAP_MSG_SHOWN = 70,  // param: const uint32_t *, 1 opened, 0 closed
  WORLD_MAP_NOTIFY_CLOSE = 6,
};

// Child codes.
enum : int32_t {
  WORLD_MAP_CHILD_CLOSE = 0,
  WORLD_MAP_CHILD_GUILD_HALL = 1,
  WORLD_MAP_CHILD_INSET_TOGGLE = 2,
  WORLD_MAP_CHILD_MISSION_DIALOG = 3,
  WORLD_MAP_CHILD_PLAYER = 4,
  WORLD_MAP_CHILD_TRAVEL = 5,
  WORLD_MAP_CHILD_INSET = 6,
  WORLD_MAP_CHILD_TITLE = 7,
  WORLD_MAP_CHILD_TAG_FIRST = 8,  // + mission id
};

// States of the map.
enum : uint32_t {
  WORLD_MAP_DRAGGING = 0,
  WORLD_MAP_DETAIL = 2,
  WORLD_MAP_OVERVIEW = 3,
  WORLD_MAP_ZOOMING_IN = 4,
  WORLD_MAP_ZOOMING_OUT = 5,
  WORLD_MAP_BEFORE_SETUP = 6,
};

// What a test reads of a world map: its state, the transition's progress
// and the detail blend the view was given.
struct WorldMapState {
  uint32_t state;
  float progress;
  uint32_t phase;
  float detail;
  float centre[2];   // current
  float visible[4];  // the visible rectangle
};
bool WorldMapGetState(uint32_t frame, WorldMapState *out);

// ---- Seam ---------------------------------------------------------------------
// The classes of the location labels and the travel panel. Defaults are the
// real ones; tests install theirs. Null restores the defaults.
struct WorldMapProcs {
  FrameProc label;   // MapLocationLabelProc
  FrameProc travel;  // MapTravelProc
};
const WorldMapProcs *WorldMapSetProcs(const WorldMapProcs *procs);
// The real entries, which null restores (start-up installs them).
const WorldMapProcs *WorldMapDefaultProcs();
