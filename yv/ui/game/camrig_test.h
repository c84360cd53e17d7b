// A synthetic world for the camera's tests: a height grid of 96-unit
// cells, a terrain line drawn from a profile function, a settable sight
// blocker and settable agent positions; plus the shared Python oracle.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/game/camrig.h"

struct CamTestWorld {
  uint32_t cols = 0, rows = 0;  // cells; the grid has one more vertex each way
  std::vector<float> heights;   // (cols + 1) x (rows + 1), row 0 at the top (max y)
  // z of the ground at a horizontal distance from the start of a terrain line.
  std::function<float(float)> profile;
  // Or z of the ground at a world point.
  std::function<float(float, float)> groundAt;
  std::vector<float> profileSteps;  // distances the terrain line reports
  float sightFraction = -1;         // below 0: nothing blocks
  float groundZ = 0;
  float facing[2] = {1, 0};
  std::map<uint32_t, std::vector<float>> positions;
  uint32_t steeringPref = 0;
  uint32_t sightCalls = 0;

  static CamTestWorld *s_world;

  void Install() {
    s_world = this;
    m_old = CamRigSetHost(&s_host);
  }
  void Uninstall() { CamRigSetHost(m_old); }

private:
  const CamRigHost *m_old = nullptr;
  static const CamRigHost s_host;
};

inline CamTestWorld *CamTestWorld::s_world;

inline const CamRigHost CamTestWorld::s_host = {
    [](float rect[4]) {
      rect[0] = 0;
      rect[1] = 0;
      rect[2] = 96.0f * (float)s_world->cols;
      rect[3] = 96.0f * (float)s_world->rows;
    },
    [](uint32_t rect[4]) {
      rect[0] = rect[1] = 0;
      rect[2] = s_world->cols + 1;
      rect[3] = s_world->rows + 1;
    },
    [](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, float *out) {
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
          *out++ = s_world->heights.at(y * (s_world->cols + 1) + x);
    },
    [](const float from[3], const float to[3], TArray<TrnVertex> *points) {
      if (!s_world->profile && !s_world->groundAt)
        return false;
      float dx = to[0] - from[0], dy = to[1] - from[1];
      float length = std::sqrt(dx * dx + dy * dy);
      for (float h : s_world->profileSteps) {
        if (h > length)
          break;
        float t = length > 0 ? h / length : 0;
        float x = from[0] + t * dx, y = from[1] + t * dy;
        points->Add(TrnVertex{x, y, s_world->groundAt ? s_world->groundAt(x, y) : s_world->profile(h)});
      }
      return true;
    },
    [](const float[3], const float[3], uint32_t, float *fraction) {
      ++s_world->sightCalls;
      if (s_world->sightFraction < 0)
        return false;
      *fraction = s_world->sightFraction;
      return true;
    },
    [](float, float) { return s_world->groundZ; },
    [](float out[2]) {
      out[0] = s_world->facing[0];
      out[1] = s_world->facing[1];
    },
    [](float out[3], uint32_t agent) {
      const std::vector<float> &p = s_world->positions.at(agent);
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    },
    [](uint32_t pref) { return pref == 91 ? s_world->steeringPref : 0u; },
};

// One oracle for every camera test: one command a line in, one line out.
inline std::vector<std::string> CamOracle(const std::string &commands) {
  std::string script = "exec(open('" + SourcePath("yv/ui/game/testdata/camoracle.py") +
                       "').read())\n";
  return PythonRunOnce(script, commands);
}

inline float CamOracleFloat(const std::string &hex) {
  std::vector<uint8_t> bytes = FromHex(hex);
  EXPECT_EQ(bytes.size(), 4u);
  float v = 0;
  if (bytes.size() == 4)
    memcpy(&v, bytes.data(), 4);
  return v;
}

// Within a few units in the last place: libm's powf and friends may differ
// from Python's by one.
inline ::testing::AssertionResult CamNearUlps(float got, float want, int ulps = 4) {
  int32_t a, b;
  memcpy(&a, &got, 4);
  memcpy(&b, &want, 4);
  if (a < 0)
    a = INT32_MIN - a;
  if (b < 0)
    b = INT32_MIN - b;
  int64_t diff = (int64_t)a - (int64_t)b;
  if (diff <= ulps && diff >= -ulps)
    return ::testing::AssertionSuccess();
  char text[128];
  snprintf(text, sizeof text, "%.9g is not within %d ulps of %.9g", got, ulps, want);
  return ::testing::AssertionFailure() << text;
}
