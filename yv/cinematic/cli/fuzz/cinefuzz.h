// Stand-ins of the cinematic script's and client's services for the fuzz
// targets: agents 900 to 903 are valid, sounds get handles, and every value
// that reaches a service must be finite.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"

// Aborts the process when a condition fails, which is how a fuzz target reports a broken rule. The
// two service tables below stand in for the engine: most entries do nothing, some return fixed
// values, and others check the arguments they get. CineFuzzUpdate drives the client for one frame
// and checks the camera it returns, so wrong numbers are caught at the services as well as at the
// output.
inline void CineFuzzCheck(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}
inline void CineFuzzFinite(float v) { CineFuzzCheck(std::isfinite(v)); }

inline bool CineFuzzAgent(uint32_t agent) { return agent >= 900 && agent <= 903; }

// Entries are matched to the fields of CineServices by position. Two neighbours of the same
// signature can be swapped without a compile error, so a new field needs its entry at the same
// place.
inline const CineServices CINE_FUZZ_SERVICES = {
    [](uint32_t message, const void *payload) {
      if (message == UI_MSG_CINE_CAPTURE_CAMERA) {
        // The payload holds three addresses, for eye, target and field of view, and the receiver
        // writes the camera through them.
        const uintptr_t *w = (const uintptr_t *)payload;
        float *eye = (float *)w[0], *at = (float *)w[1];
        eye[0] = 500, eye[1] = 10, eye[2] = -300;
        at[0] = 100, at[1] = 20, at[2] = 0;
        *(float *)w[2] = 1.0f;
      }
    },
    [](uint32_t, const char *) {},
    [] { return 5u; },
    [](uint32_t type) {
      CineFuzzCheck(type < CINE_SOUND_TYPES);
      return 1.0f;
    },
    [](uint32_t type, float v) { CineFuzzCheck(type < CINE_SOUND_TYPES && std::isfinite(v)); },
    [](uint32_t type, float v, uint32_t) {
      CineFuzzCheck(type < CINE_SOUND_TYPES && v >= 0 && v <= 1);
    },
    [](const char16_t *, uint32_t) { return (HHandle)(uintptr_t)1; },
    [](const char16_t *, uint32_t, const float p[3]) {
      // One test covers three values: a NaN or an infinity in any of them makes the sum
      // non-finite.
      CineFuzzFinite(p[0] + p[1] + p[2]);
      return (HHandle)(uintptr_t)2;
    },
    [](HHandle, float v) { CineFuzzCheck(v >= 0 && v < 1); },
    [](HHandle, uint32_t) {},
    [](HHandle) {},
    [](uint32_t, int32_t) {},
    [](void (*proc)(void *), uint32_t, void *param) { proc(param); },
    [](uint32_t) {},
    [](float x, float y) { return x * 0.5f - y; },
    [](uint32_t, uint32_t, float t) { CineFuzzFinite(t); },
    [](uint32_t) {},
    CineFuzzAgent,
    [](float out[3], uint32_t agent) {
      // A position may be asked only for the agents 900 to 903.
      CineFuzzCheck(CineFuzzAgent(agent));
      out[0] = (float)agent, out[1] = 2, out[2] = 3;
    },
    [](uint32_t agent) {
      CineFuzzCheck(CineFuzzAgent(agent));
      return 80.0f;
    },
    [](uint32_t, float o, uint32_t) { CineFuzzFinite(o); },
    [](uint32_t, HHandle) {},
    [](uint32_t) {},
    [](uint32_t, bool) {},
    [](uint32_t, uint32_t, bool, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, bool) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, float v) { CineFuzzFinite(v); },
    [](float t) { CineFuzzFinite(t); },
    [](float t) { CineFuzzFinite(t); },
    [](float a) { CineFuzzFinite(a); },
    [](float a, float z) { CineFuzzFinite(a + z); },
    [](float a, uint32_t, float s) { CineFuzzFinite(a + s); },
};

inline const CinematicCliServices CINE_CLI_FUZZ_SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      // The skip request is the one message the client may send: a single field holding 98.
      CineFuzzCheck(count == 1 && fields[0] == CINE_SEND_SKIP);
    },
    [](uint32_t, const void *) {},
    [](uint32_t, const char *) {},
    [] { return (int32_t)7; },
    [] {},
    [] {},
    [] {},
    [] {},
    [](bool) {},
};

// One update of the game camera; its outputs must be finite.
inline void CineFuzzUpdate(float elapsed) {
  float eye[3] = {}, at[3] = {}, fov = 0;
  uint32_t flags = 0;
  // Taken before the update, which may end the script and still fill the camera; that last frame
  // is checked too.
  const bool playing = CinematicCliIsPlaying();
  CinematicCliUpdate(elapsed, eye, at, &fov, &flags);
  if (!playing)
    return;
  for (float v : {eye[0], eye[1], eye[2], at[0], at[1], at[2], fov})
    CineFuzzFinite(v);
  // fov starts at 0, so an update that leaves it unwritten fails here.
  CineFuzzCheck(fov > 0.5f && fov < 2.4f);
}
