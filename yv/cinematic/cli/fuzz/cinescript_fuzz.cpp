// Fuzzing entry of the cinematic script: any bytes are a script the game
// server sent. It is parsed, given characters, started, and every scene is
// started while the player advances it through five simulated seconds; the
// camera must stay finite, and nothing may assert or read outside the data.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "yv/cinematic/cli/fuzz/cinefuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  CineSetServices(&CINE_FUZZ_SERVICES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PropContext *props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(props);
  TimeContextStart(TimeSecondsToFileTime(800000000), 1);
  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> bytes(data, data + size);
  CinematicScript *s = CineScriptCreate((uint32_t)bytes.size(), bytes.data());
  for (uint32_t token = 0; token < 4; ++token)
    CineScriptBindCharacter(s, token * 3, 900 + token, token ? u"Name\x01" : u"\u0105");
  CineScriptStart(s);
  const uint32_t scenes = CineScriptGetSceneCount(s);
  for (uint32_t step = 0; step < 50; ++step) {
    if (step % 5 == 0)
      CineScriptStartScene(s, step / 5 < scenes ? step / 5 : scenes);
    CineScriptAdvance(s, 0.1f);
    float eye[3], at[3], fov;
    uint32_t flags = 0;
    CineScriptCamera(s, eye, at, &fov, &flags);
    for (float v : {eye[0], eye[1], eye[2], at[0], at[1], at[2], fov})
      CineFuzzFinite(v);
    CineFuzzCheck(CineScriptGetGeneralEventCount(s) <=
                  CineScriptGetStatementCount(s) + CINE_REPEAT_EVENTS_MAX);
  }
  CineScriptRestoreVolumes(s);
  CineScriptDestroy(s);
  PropContextSet(nullptr);
  PropContextDestroy(props);
  return 0;
}
