// What the two graphics pages share: the preferences and metrics they
// write, list helpers and the services table in use.
#pragma once

#include <cstdint>

#include "yv/ui/dialog/dlgoptgr.h"

enum : uint32_t {
  DLG_PREF_ENUM_MULTI_SAMPLE = 1,
  DLG_PREF_ENUM_REFLECTIONS = 2,
  DLG_PREF_ENUM_SHADER_QUALITY = 3,
  DLG_PREF_ENUM_SHADOW_QUALITY = 4,
  DLG_PREF_ENUM_TERRAIN_QUALITY = 5,
  DLG_PREF_ENUM_UI_SCALE = 6,
  DLG_PREF_ENUM_FPS_LIMIT = 7,
  DLG_PREF_FLAG_POST_PROCESS = 44,
  DLG_PREF_FLAG_WINDOWED = 46,
  DLG_PREF_FLAG_VERTICAL_SYNC = 65,
  DLG_PREF_FLAG_PLAYER_RESOLUTION = 82,
  DLG_PREF_FLAG_NO_LOD = 84,
  DLG_PREF_VALUE_FULLSCREEN_GAMMA = 8,
  DLG_PREF_VALUE_REFRESH = 13,
  DLG_PREF_VALUE_TEXTURE_LOD = 22,
  DLG_PREF_VALUE_TEX_FILTER_MODE = 23,
  DLG_PREF_VALUE_SCREEN_BORDERLESS = 38,
  // The map's preferences: reflections, terrain quality, no level of detail.
  DLG_MAP_PREF_REFLECTIONS = 1,
  DLG_MAP_PREF_TERRAIN = 2,
  DLG_MAP_PREF_NO_LOD = 3,
  // The device's texture filter metric.
  DLG_METRIC_TEX_FILTER = 12,
};

const DlgOptGrServices &DlgOptGrSvc();

// The first item whose data is value becomes the selection; none leaves it.
void DlgOptGrSelectValue(uint32_t list, uint32_t value);
// The selected item's data; 0 without a selection.
uint32_t DlgOptGrListValue(uint32_t list);
// Writes the metric of the windowed and the full-screen mode.
void DlgOptGrSetBothModes(uint32_t metric, uint32_t value);
