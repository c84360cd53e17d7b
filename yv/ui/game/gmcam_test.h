// Recording fakes of the agent view, character and mission queries the
// game camera makes, and a fixture that resets the camera around each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yv/ui/game/camctl.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/camrig_test.h"
#include "yv/ui/game/gmcam.h"

struct GmCamFakes {
  std::vector<uint32_t> valid;                      // agents AvValidate accepts
  std::vector<std::pair<uint32_t, uint8_t>> alpha;  // setAlpha calls
  std::vector<uint32_t> camera;                     // setControlledCamera calls
  std::vector<std::pair<uint32_t, uint32_t>> keys;  // registerKey (frame, control)
  uint32_t controlled = 0;
  uint32_t mission = 0;
  std::vector<float> randoms;  // handed out in turn, then 0.5
  size_t nextRandom = 0;
  float terrainZ = 0;

  static GmCamFakes *s_fakes;
  static const GmCamHost s_host;
};

inline GmCamFakes *GmCamFakes::s_fakes;

inline const GmCamHost GmCamFakes::s_host = {
    [](uint32_t agent) {
      for (uint32_t v : s_fakes->valid)
        if (v == agent)
          return true;
      return false;
    },
    [](uint32_t agent, uint8_t a) { s_fakes->alpha.emplace_back(agent, a); },
    []() { return s_fakes->controlled; },
    [](uint32_t inside) { s_fakes->camera.push_back(inside); },
    []() { return s_fakes->mission; },
    []() {
      GmCamFakes *f = s_fakes;
      return f->nextRandom < f->randoms.size() ? f->randoms[f->nextRandom++] : 0.5f;
    },
    [](float, float) { return s_fakes->terrainZ; },
    [](uint32_t frame, uint32_t control, uint32_t flags) {
      EXPECT_EQ(flags, 4u);
      s_fakes->keys.emplace_back(frame, control);
    },
};

// The controllers' view of the same world: agents the camera's fakes
// accept stand at their world positions facing +x; no cinematic script.
inline const CamCtlHost GM_CAM_CTL_HOST = {
    [](uint32_t agent) { return GmCamFakes::s_host.validate(agent); },
    [](float out[3], uint32_t agent) {
      auto found = CamTestWorld::s_world->positions.find(agent);
      for (int i = 0; i < 3; ++i)
        out[i] = found != CamTestWorld::s_world->positions.end() ? found->second[i] : 0;
    },
    [](float out[2], uint32_t) {
      out[0] = 1;
      out[1] = 0;
    },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, TArray<uint32_t> *) {},
    [](const float[4], uint32_t, TArray<uint32_t> *) {},
    [](uint32_t) { return 0u; },
    [](float out[2]) {
      out[0] = CamTestWorld::s_world->facing[0];
      out[1] = CamTestWorld::s_world->facing[1];
    },
    [](const float[2]) {},
    [] { return false; },
    [](uint32_t, float out[2]) {
      out[0] = out[1] = 0;
      return true;
    },
    [](float, float) { return 0.0f; },
    [](uint32_t) {},
    [](uint32_t) { return 0u; },
    [](float, float eye[3], float lookAt[3], float *fov, uint32_t *flags) {
      for (int i = 0; i < 3; ++i)
        eye[i] = lookAt[i] = 0;
      eye[0] = -100;
      *fov = 1;
      *flags = 0;
    },
    [](const char16_t *) {},
};

class GmCamTest : public ::testing::Test {
protected:
  void SetUp() override {
    GmCamFakes::s_fakes = &fakes;
    m_oldHost = GmCamSetHost(&GmCamFakes::s_host);
    m_oldCtlHost = CamCtlSetHost(&GM_CAM_CTL_HOST);
    world.Install();
    GmCamReset();
  }
  void TearDown() override {
    GmCamReset();
    // The controllers leave limits and curves in the rig that a reset
    // keeps; the next test starts from the rig's start values.
    CamRigInit(GmCamGetRig(), GmCamGetFovSetting());
    world.Uninstall();
    CamCtlSetHost(m_oldCtlHost);
    GmCamSetHost(m_oldHost);
  }

  // Puts a finished view into the rig, as a controller's update would.
  static void SetRigView(const float eye[3], const float lookAt[3]) {
    CCameraRig *rig = GmCamGetRig();
    for (int i = 0; i < 3; ++i) {
      rig->m_eye.current[i] = rig->m_eye.target[i] = eye[i];
      rig->m_lookAt.current[i] = rig->m_lookAt.target[i] = lookAt[i];
    }
    rig->m_mirrorEye.current[0] = 2 * lookAt[0] - eye[0];
    rig->m_mirrorEye.current[1] = 2 * lookAt[1] - eye[1];
    rig->m_mirrorEye.current[2] = eye[2];
  }

  GmCamFakes fakes;
  CamTestWorld world;

private:
  const GmCamHost *m_oldHost = nullptr;
  const CamCtlHost *m_oldCtlHost = nullptr;
};
