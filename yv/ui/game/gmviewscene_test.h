// The game view's still scene: the map generator's hill in a lake, seen
// from the south shore by a fixed camera, everything but the drawing of the
// world standing still. The render test and the frame-time benchmark draw
// it alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/services/msprogress.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/game/gmview.h"

// Everything but the drawing of the world stands still: an outpost with
// nobody in it, seen from the south shore over the hill.
inline GmViewServices GmViewSceneServices() {
  GmViewServices s = {};
  s.missionId = [] { return 12u; };
  s.mapKind = [] { return 0u; };
  s.missionType = [] { return 2u; };
  s.missionFlags = [] { return 0u; };
  s.missionChapter = [] { return 1u; };
  s.missionClientWord = [](uint32_t) { return 0u; };
  s.world = [] { return 2u; };
  s.district = [] { return 0u; };
  s.isObserving = [] { return false; };
  s.localPlayerId = [] { return 3u; };
  s.controlledAgent = [] { return 0u; };
  s.prefFlag = [](uint32_t) { return 0u; };
  s.prefGetWindow = [](uint32_t, PrefWindow *w) { *w = {}; };
  s.paramFlag = [](uint32_t) { return false; };
  s.deviceWindowed = [] { return true; };
  s.nowMs = [] { return 1000u; };
  s.chatSetInMap = [](bool) {};
  s.avSetNameOptions = [](uint32_t, uint32_t, uint32_t) {};
  s.avSetFilter = [](uint32_t) {};
  s.avHideAll = [] {};
  s.interfaceShown = [] { return true; };
  s.overlaysCreate = s.overlaysRelease = s.agentTextsInit = s.agentTextsShutdown = [] {};
  s.skillListReset = [] {};
  s.observeSelect = [](uint32_t) {};
  s.createNameLabels = [](uint32_t) {};
  s.showHint = [](uint32_t, uint32_t) {};
  s.helpGuideOpen = [](uint32_t, uint32_t) {};
  s.startMenuWanted = [](uint32_t) { return false; };
  s.startMenuCreateIcon = [](uint32_t, uint32_t) {};
  s.playSound = [](uint32_t, uint32_t) {};
  s.camSetTargetAgent = [](uint32_t) {};
  s.camReset = [] {};
  s.camSetMode = [](uint32_t, bool) {};
  s.camSetInvertY = [](bool) {};
  s.camUpdate = [](float, float position[3], float target[3], float *fov) {
    const float EYE[3] = {1488, 30, -1100}, TARGET[3] = {1488, 1776, -420};
    memcpy(position, EYE, sizeof EYE);
    memcpy(target, TARGET, sizeof TARGET);
    *fov = 1.3089970f;
  };
  s.listenerSet = [](const float *, const float *) {};
  s.cinematicPlays = [] { return false; };
  s.walkSetPlayer = [](uint32_t) {};
  s.walkReset = [] {};
  s.walkSetDoubleTap = [](bool) {};
  s.walkUpdate = [](float) {};
  s.downloadTick = [] {};
  s.textTick = [](uint32_t) {};
  s.serverSetting = [](const char *, uint32_t def) { return def; };
  s.connectionFlush = [](uint32_t) {};
  s.agentTextsTick = s.personTick = s.avTick = s.missionProgressTick = [](float) {};
  s.avRender = [](float, TArray<HGrModel> *) {};
  s.pickAgent = [](uint32_t, const float *) { return 0u; };
  s.agentType = [](uint32_t) { return 0u; };
  s.agentAllegiance = [](uint32_t) { return 0u; };
  s.mouseButtonHeld = [](uint32_t) { return false; };
  s.setHighlight = [](uint32_t) {};
  s.setCursorArt = [](uint32_t, uint32_t) {};
  s.postProcRender = [](bool) {};
  return s;  // drawWorld stays the view's own
}

// Writes the map's textures into the current folder, where the map's lists
// name them.
inline void GmViewSceneWriteTextures() {
  PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools/mapfixture") +
            "')\nimport mapfixture as m\nfor name, data in m.env_files().items():\n"
            "    open(name, 'wb').write(data)\n");
}

// The hill map bloated for the client and loaded; null when the generator or
// the conversion fails.
inline MapData *GmViewSceneLoadMap() {
  std::vector<uint8_t> stripped = MapGen("m.make('env', m.STAGE_STRIP)");
  if (stripped.empty())
    return nullptr;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> file;
  if (!MapDataConvert(u"F7.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                      MAP_STAGE_BLOAT, &progress, &file, nullptr, nullptr))
    return nullptr;
  return MapDataLoad(MAP_TYPE_CLIENT, u"F7.map", 0, file.Count(), file.Ptr(), &progress);
}
