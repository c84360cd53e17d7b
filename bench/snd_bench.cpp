// The sound system's per-frame update with a full queue: 256 one-shots
// that loop on the device, and 1,000 looping 3-D sounds culled and revived
// as the listener walks through them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/rtl/utf.h"
#include "engine/sound/mutedev.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"

namespace {

void SndUpdateFullQueue(benchmark::State &state) {
  char path[] = "/tmp/sndbenchXXXXXX";
  int fd = mkstemp(path);
  const char text[] = "[default]\nMinSounds=400\nMaxSounds=400\n[loops]\nMinSounds=16\nMaxSounds=32\n";
  if (fd < 0 || write(fd, text, sizeof(text) - 1) != (ssize_t)(sizeof(text) - 1)) {
    state.SkipWithError("no scratch file");
    return;
  }
  close(fd);
  char16_t name[64];
  UtfToUtf16(name, path, 64);
  SndLoadCategories(name);
  SndSetDevice(SND_DEVICE_MUTE);
  SndInit(1);

  SndWaveFormat format = {SND_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  // The 2-D and the 3-D variant of each file.
  for (uint32_t variant : {0u, (uint32_t)SND_FLAG_3D}) {
    SndCacheAddSample(u"shot", variant, &format,
                      SndGetDevice()->CreateSound(variant, &format, 44100, nullptr), 44100);
    SndCacheAddSample(
        u"loop", variant, &format,
        SndGetDevice()->CreateSound(variant | SND_FLAG_LOOPING, &format, 44100, nullptr), 44100);
  }
  for (int i = 0; i < 256; ++i) {
    SndPlayInfo info;
    info.flags = SND_FLAG_TIMED | 1 | SND_FLAG_NO_HANDLE_MADE;
    info.duration = 0x7FFFFFFF;
    SndCacheCreateInstance(u"shot", nullptr, &info);
  }
  uint32_t loops = SndNameToCode(u"loops");
  for (int i = 0; i < 1000; ++i) {
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_CATEGORY | SND_FLAG_NO_HANDLE_MADE;
    info.category = loops;
    info.pos[0] = (float)(i % 40) * 500.0f;
    info.pos[1] = (float)(i / 40) * 500.0f;
    SndCacheCreateInstance(u"loop", nullptr, &info);
  }

  float step = 0.0f;
  const float facing[3] = {0.0f, 1.0f, 0.0f};
  for (auto _ : state) {
    // A walk that pushes the listener every frame.
    step += 1.0f;
    const float pos[3] = {10000.0f + 8000.0f * sinf(step * 0.01f), step * 40.0f, 0.0f};
    SndSetListener(pos, facing);
    SndSetListenerDue();
    SndUpdate();
  }
  state.counters["queued"] = (double)SndQueuedCount();
  SndShutdown();
  unlink(path);
}
BENCHMARK(SndUpdateFullQueue);

}  // namespace

BENCHMARK_MAIN();
