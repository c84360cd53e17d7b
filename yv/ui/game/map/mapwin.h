// The map window: the area around the player as a zoomable, draggable map
// inside one frame. It is the game view's floating "MapWindow" dialog and,
// with the fixed camera (style 0x1300), the world map's inset. The window
// owns its camera and a list of layers (world or mission image, hero flags,
// markers, observed agents) and draws them in its own render slot.
//
// World-map coordinates: one unit is 96 game units, x east, y south.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct CharCliPosition;

int32_t MapWindowProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  MAP_WINDOW_INSET_STYLE = 0x1300,
  MAP_WINDOW_MSG_TAIL = 70,    // param: const float[2], the point in the parent the tail aims at
  MAP_WINDOW_NOTIFY_DROP = 6,  // a: const float[2], the game point of an accepted drop
};

// ---- Seams ------------------------------------------------------------------
// What the map window, its layers and the world map ask beyond the compass's
// and the world-map helpers' tables: the mission, character, guild and
// camera modules, preferences and the UI shell. Defaults are the real
// modules; tests install fakes. Null restores the defaults. Returns the
// previous table.
struct MapWinServices {
  bool (*isPrivileged)();                                // MissionCliIsPrivileged
  bool (*isGameMaster)();                                // MissionCliIsGameMaster
  uint32_t (*localMission)();                            // MissionCliGetLocalMissionId
  void (*mapPing)(const CharCliPosition &point);         // CharCliMapPing
  void (*mapTravel)(uint32_t marker);                    // CharCliMapTravel
  void (*cameraView)(float position[3], float target[3], float *fov);  // GmCamGetView
  void (*preferredDistrict)(uint32_t map, int32_t *territory, int32_t *language);
  const uint8_t *(*guildGuid)();                         // GuildCliGetPlayerGuildGuid
  uint32_t (*guildHall)();                               // GuildCliGetGuildHallMissionId
  uint32_t (*prefFlag)(uint32_t pref);                   // PrefGetFlag
  void (*setPrefFlag)(uint32_t pref, uint32_t value);    // PrefSetFlag
  const uint32_t *(*worldMissions)(uint32_t world, uint32_t *count);  // ConstMissionGetWorldMissions
};
const MapWinServices *MapWinSetServices(const MapWinServices *services);
// The real entries, which null restores (start-up installs them).
const MapWinServices *MapWinDefaultServices();
const MapWinServices &MapWinSvc();
