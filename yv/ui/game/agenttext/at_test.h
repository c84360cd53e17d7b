// The rig the agent-text tests share: the UI kit's rig with the event
// context's text module, a game view of 800 x 600 under the root, agents
// answered from a table, identity view and projection transforms (a world
// point (x, y, 1) lands at normalized (x, y) of the view), and the module
// started.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/agenttext/at_internal.h"

struct AtTestAgent {
  float position[3];
  float height;
  uint32_t charFlags;
  uint32_t allegiance;
};

struct AtTestWorld {
  std::map<uint32_t, AtTestAgent> agents;
  float camera[3] = {0, 0, 0};
  uint32_t prefFlag60 = 0;
  uint32_t prefValue7 = 100;
  uint32_t filterLevel = 0;
  std::vector<uint32_t> filteredWith;
};
inline AtTestWorld g_atWorld;

inline const AtServices AT_TEST_SERVICES = {
    .agentValid = [](uint32_t agent) { return g_atWorld.agents.count(agent) != 0; },
    .agentPosition =
        [](uint32_t agent, float out[3]) {
          const AtTestAgent &a = g_atWorld.agents.at(agent);
          out[0] = a.position[0];
          out[1] = a.position[1];
          out[2] = a.position[2];
        },
    .agentHeight = [](uint32_t agent) { return g_atWorld.agents.at(agent).height; },
    .agentCharFlags = [](uint32_t agent) { return g_atWorld.agents.at(agent).charFlags; },
    .agentAllegiance = [](uint32_t agent) { return g_atWorld.agents.at(agent).allegiance; },
    .playerAgent = [](uint32_t player) { return player + 100; },
    .prefFlag = [](uint32_t pref) { return pref == 60 ? g_atWorld.prefFlag60 : 0u; },
    .prefValue = [](uint32_t pref) { return pref == 7 ? g_atWorld.prefValue7 : 0u; },
    .chatFilterLevel = [] { return g_atWorld.filterLevel; },
    .filterText = [](char16_t *, uint32_t level) { g_atWorld.filteredWith.push_back(level); },
};

inline const AtViewHost AT_TEST_VIEW_HOST = {
    .viewSize =
        [](float out[2]) {
          out[0] = 800;
          out[1] = 600;
        },
    .cameraPosition =
        [](float out[3]) {
          out[0] = g_atWorld.camera[0];
          out[1] = g_atWorld.camera[1];
          out[2] = g_atWorld.camera[2];
        },
    .agentDollProc = nullptr,
};

class AtTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_atWorld = {};
    m_oldServices = AtSetServices(&AT_TEST_SERVICES);
    m_oldHost = AtSetViewHost(&AT_TEST_VIEW_HOST);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    m_view = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {800, 600});
    Steps(1);
    AtStartup();
  }
  void TearDown() override {
    FrameDestroy(m_view);
    AtShutdown();
    AtSetServices(m_oldServices);
    AtSetViewHost(m_oldHost);
    UiCtlTest::TearDown();
  }
  // An agent whose point for the anchor lands at normalized (x, y): the
  // feet lie 2 below the point, the head (height 0) 12 below it.
  static void PutAgent(uint32_t agent, float x, float y, bool overHead) {
    g_atWorld.agents[agent] = {{x, y, overHead ? 13.0f : -1.0f}, 0, 0, 0};
  }
  // One pass of the rig; from a quarter second on, the frame system's
  // elapsed time is the pass's own.
  void Tick(float seconds) {
    m_rig->Step((uint32_t)std::lround(seconds * 1000));
    PropContextSet(s_eventProps);
  }
  static FramePoint Position(uint32_t frame) {
    FramePoint pos = {0, 0};
    FrameGetPlacement(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }

  uint32_t m_view = 0;
  const AtServices *m_oldServices = nullptr;
  const AtViewHost *m_oldHost = nullptr;
};
