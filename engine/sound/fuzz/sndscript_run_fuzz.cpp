// Fuzzing entry of the script machine: any code, run to its end on the
// recording device, must neither assert nor reach outside the code, the
// stack, the locals or the names, and must end within its operation
// budget. A handler the code may call stops every sound under the running
// script.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/services/riff.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/fuzz/sndscript_seeds.h"
#include "engine/sound/sndscript_internal.h"
#include "engine/sound/sndthread_internal.h"
#include "platform/sound/recdev.h"

namespace {

constexpr uint32_t MAX_RUNS = 64;

void StopEverything(void *) { SndStopAll(0); }

void AddSample(const char16_t *name) {
  SndWaveFormat format = {SND_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  for (uint32_t variant : {0u, (uint32_t)SND_FLAG_3D}) {
    DeviceSound *buffer = SndGetDevice()->CreateSound(variant, &format, 4410, nullptr);
    SndCacheAddSample(name, variant, &format, buffer, 4410);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    int k = 0;
    for (const std::vector<uint8_t> &program : SeedPrograms())
      fuzzseed::Write(folder, "code" + std::to_string(k++), program);
    exit(0);
  }
  signal(SIGABRT, SIG_DFL);
  RecDevReset();
  SndSetOutputDevices(nullptr, RecordingDevice());
  SndSetDevice(SND_DEVICE_DS);
  SndInit(1);
  SndReverbProperties environment = {};
  SndAddEnvironment(&environment);
  SndAddEnvironment(&environment);
  SndRegisterHandler(StopEverything, 1, nullptr);
  // The decode thread must be gone before the statics it waits on, and
  // before the executive's exit step, which waits up to ten seconds for
  // every thread to end: that step is registered first (by the first
  // IoInitialize), so that it runs after the sound system's.
  IoInitialize();
  atexit(SndShutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The names of two samples and of a missing file, then the code.
  AddSample(u"a");
  AddSample(u"b");
  HRiff riff = RiffCreate(SND_SCRIPT_CONTAINER_TYPE);
  static const char16_t NAMES[] = u"a\0b\0missing";
  TArray<uint8_t> *names = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_NAMES);
  names->Append((const uint8_t *)NAMES, sizeof(NAMES));
  RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
  TArray<uint8_t> *code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
  code->Append(data, (uint32_t)size);
  RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
  HSndScriptCode compiled = SndScriptLoad(u"script", riff);
  HandleClose(riff);

  const float position[3] = {1.0f, 2.0f, 3.0f};
  for (uint32_t owner : {0u, (uint32_t)SND_FLAG_NO_HANDLE_MADE | SND_FLAG_IMPORTANT}) {
    HSndScriptContext context = SndScriptCreate(compiled, position, 1.0f, owner);
    uint32_t runs = 0;
    while (SndScriptRun(context) && ++runs < MAX_RUNS) {
      SndScriptSetParam(context, (uint32_t)runs, (int32_t)runs);
      SndScriptSetVolume(context, 0.5f);
      SndScriptSetPosition(context, position);
      SndScriptGetLevel(context);
      if (runs == MAX_RUNS / 2)
        SndScriptRestart(context);
      SndUpdate();
    }
    SndScriptStop(context, 0);
    HandleClose(context);
  }
  HandleClose(compiled);
  SndStopAll(0);
  SndMusicDestroyAll();
  // Type volumes faded by the code come back for the next input.
  for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
    SndFadeTypeVolume(type, 1.0f, 0);
  return 0;
}
