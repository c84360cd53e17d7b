// The game view's still scene: the map generator's hill in a lake with a
// character standing on the hill, the controlled one, followed by the game
// camera; everything but the drawing of the world and the camera stands
// still. The render test and the frame-time benchmark draw it alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/services/msprogress.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/agentview/avapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewfigure_test.h"

// An outpost with nobody in it but the figure. The camera, the controlled
// agent and the agent views' tick and render stay the view's own.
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
  s.agentTextsTick = s.personTick = s.missionProgressTick = [](float) {};
  s.pickAgent = [](uint32_t, const float *) { return 0u; };
  s.agentType = [](uint32_t) { return 0u; };
  s.agentAllegiance = [](uint32_t) { return 0u; };
  s.mouseButtonHeld = [](uint32_t) { return false; };
  s.setHighlight = [](uint32_t) {};
  s.setCursorArt = [](uint32_t, uint32_t) {};
  s.postProcRender = [](bool) {};
  return s;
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

// The scene on a rig whose event context is current: the map in the
// property context's map slot, the figure on the hill, the game view over
// the screen and the game camera following the figure.
class GmViewScene {
public:
  static constexpr float FIGURE_X = 1488, FIGURE_Y = 1500;

  // False when the map or the figure cannot be made; error says which.
  bool Open() {
    GmViewSceneWriteTextures();
    m_map = GmViewSceneLoadMap();
    if (!m_map) {
      error = "the map generator made no map";
      return false;
    }
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
    if (!m_figure.Install(FIGURE_X, FIGURE_Y)) {
      error = "the figure's model could not be made";
      return false;
    }
    AvLoadMap();
    m_agentsLoaded = true;
    FramePoint screen;
    FrameGetScreenSize(&screen);
    static uint32_t s_createFlags = 0;
    m_view = FrameCreate(0, 0x80, 6, GmViewProc, &s_createFlags, nullptr);
    FrameSetRect(m_view, {0, 0}, screen);
    m_follow = FrameCreate(0, 0, 10, FollowProc, nullptr, nullptr);
    FrameRegisterMessage(m_follow, UI_MSG_AGENT_CONTROLLED);
    // The view resets the camera as it opens; the controlled agent comes
    // after it, as in play.
    m_figure.Create();
    m_created = true;
    return true;
  }

  // The view goes first: the frame system lets it go at the next pass,
  // which `step` runs.
  void Close(const std::function<void()> &step) {
    if (m_follow)
      FrameDestroy(m_follow);
    if (m_view) {
      FrameDestroy(m_view);
      step();
    }
    m_follow = m_view = 0;
    if (m_created)
      m_figure.Destroy();
    m_created = false;
    if (m_agentsLoaded)
      AvUnloadMap();
    m_agentsLoaded = false;
    if (m_map) {
      MapDataDestroy(m_map);
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    }
    m_map = nullptr;
  }

  uint32_t View() const { return m_view; }

  std::string error;

private:
  // The view points the camera at the agent the agent view reports as
  // controlled; the view does not answer that message yet, so this frame
  // answers it in its place.
  static int32_t FollowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == UI_MSG_AGENT_CONTROLLED)
      GmCamSetTargetAgent((uint32_t)(uintptr_t)param);
    return FrameDefProc(hdr, param, extra);
  }

  MapData *m_map = nullptr;
  gmtest::Figure m_figure;
  uint32_t m_view = 0, m_follow = 0;
  bool m_agentsLoaded = false, m_created = false;
};
