// The sound system's front door: device choice and life, the per-frame
// update, options, type volumes and their faders, the listener, variables
// and handlers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/survey.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/utf.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"
#include "engine/sound/sndthread_internal.h"
#include "engine/sound/mutedev.h"
#include "engine/sound/nulldev.h"
#include "engine/sound/sndcategory.h"

namespace {

// The turn thresholds are the single-precision cosines of 14 down to 10
// degrees, given by their bits so that no rounding of a decimal creeps in.
constexpr SndPreset PRESETS[SND_NUM_QUALITY_LEVELS] = {
    {6, 80, 200, 100, 4, 1296.0f, std::bit_cast<float>(0x3F78654Du)},
    {8, 60, 150, 50, 6, 900.0f, std::bit_cast<float>(0x3F797051u)},
    {10, 40, 100, 0, 8, 576.0f, std::bit_cast<float>(0x3F7A67E2u)},
    {12, 30, 50, 0, 10, 324.0f, std::bit_cast<float>(0x3F7B4BEBu)},
    {14, 20, 25, 0, 12, 144.0f, std::bit_cast<float>(0x3F7C1C5Cu)},
};
constexpr uint32_t VOICE_BUDGET[SND_NUM_QUALITY_LEVELS] = {28, 36, 44, 60, 92};
// A frame after a long stall counts as 200 ms at most, so time-driven steps such as the headroom
// do not jump.
constexpr uint32_t MAX_ELAPSED_MS = 200;
constexpr uint32_t DEFAULT_QUALITY = 2;
constexpr float DEFAULT_TYPE_VOLUME = 0.8f;
// Hardware mode 2 is software 3-D; 0 and 1 use the device's 3-D voices.
constexpr uint32_t HW_MODE_SOFTWARE = 2;
constexpr int32_t FULL_HARDWARE_2D_VOICES = 28;

struct Handler {
  SndHandlerProc fn;
  void *param;
};

SndPreset s_preset = PRESETS[DEFAULT_QUALITY];
SndFader s_fader[SND_NUM_TYPES];
std::unordered_map<uint32_t, int32_t> s_variables;
std::unordered_map<uint32_t, Handler> s_handlers;
ISndDevice *s_device = NullDevice();
ISndDevice *s_fmodDevice;
ISndDevice *s_dsDevice;
void *s_ownerWindow;
// The default volume in hundredths of a decibel: 2000 x log10(0.8) is -193.8, which
// SndVolumeToMillibels cuts to -193. A new DEFAULT_TYPE_VOLUME needs a new number here.
int32_t s_volume[SND_NUM_TYPES] = {-193, -193, -193, -193, -193};
uint32_t s_choice = SND_DEVICE_DEFAULT;
float s_listenerPos[3];
float s_listenerFacing[3] = {0.0f, 1.0f, 0.0f};
float s_cullDistanceSq;
bool s_listenerDue;
bool s_listenerMoved;
bool s_eax;
bool s_hardware3d;
bool s_globalFocus;
bool s_optimizeStereo;
bool s_windowActive = true;
uint32_t s_now;
uint32_t s_elapsed;
uint32_t s_lastFrame;
bool s_frameStarted;
uint32_t s_lastFaderStep;
uint32_t s_lastListenerUpdate;
uint32_t s_quality = DEFAULT_QUALITY;
uint32_t s_voiceBudget = 32;
uint32_t s_hardwareMode = HW_MODE_SOFTWARE;
float s_headroom = 1.0f;

// Derives the mode and the voice budget from the hardware option, the quality and the current
// device's voice counts, so it has to run after a change of any of them.
void RecomputeHardwareMode() {
  if (!s_hardware3d) {
    s_hardwareMode = HW_MODE_SOFTWARE;
    // Turning hardware 3-D off also drops EAX; turning it on again does not bring EAX back.
    s_eax = false;
    SndResetEnvironment();
  } else {
    s_hardwareMode = s_device->Get2dVoiceCount() >= FULL_HARDWARE_2D_VOICES ? 0 : 1;
  }
  if (s_hardwareMode == HW_MODE_SOFTWARE)
    s_voiceBudget = VOICE_BUDGET[s_quality];
  else if (s_hardwareMode == 1)
    s_voiceBudget = VOICE_BUDGET[0];
  else
    s_voiceBudget = std::min((uint32_t)std::max(s_device->Get3dVoiceCount(), 0),
                             VOICE_BUDGET[s_quality]);
}

// Can give null when the wanted device was not set; SndInit then falls back to the null device.
// The default choice follows the hardware mode, which must be current.
ISndDevice *PickDevice(uint32_t choice) {
  switch (choice) {
    case SND_DEVICE_DEFAULT:
      return s_hardwareMode != HW_MODE_SOFTWARE ? s_dsDevice : s_fmodDevice;
    case SND_DEVICE_FMOD: return s_fmodDevice;
    case SND_DEVICE_DS: return s_dsDevice;
    case SND_DEVICE_MUTE: return MuteDevice();
    default: return s_device;
  }
}

void ReportToSurvey() {
  char name[SND_DEVICE_NAME_MAX_CHARS + 1];
  char vendor[SND_DEVICE_NAME_MAX_CHARS + 1];
  UtfToUtf8(name, s_device->GetDeviceName(), sizeof(name));
  UtfToUtf8(vendor, s_device->GetVendorName(), sizeof(vendor));
  OsSystemInfoSetSound(name, vendor, (uint32_t)s_device->Get2dVoiceCount(),
                       (uint32_t)s_device->Get3dVoiceCount(), (uint32_t)s_device->GetEaxLevel());
}

// Steps 7 to 10 of a start; false (logged, sound off) on failure.
bool StartDevice(const char16_t *initFailed, const char16_t *threadFailed) {
  // The device gets this option here only, before Init, so SndSetOptimizeStereo has to restart a
  // running device.
  s_device->SetOptimizeStereo(s_optimizeStereo);
  int32_t result = s_device->Init();
  if (!result) {
    LogMsg(2, initFailed);
    SndShutdown();
    return false;
  }
  SndDecodeSetChunksPerRun(s_preset.decodeChunksPerRun);
  if (!SndDecodeThreadStart(result)) {
    LogMsg(2, threadFailed);
    SndShutdown();
    return false;
  }
  RecomputeHardwareMode();
  SndSet3dSettings(1.0f, 0.3f, 100.0f, 1080.0f);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float ahead[3] = {0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    s_listenerPos[i] = origin[i];
    s_listenerFacing[i] = ahead[i];
  }
  s_listenerDue = true;
  return true;
}

void SendTypeVolume(uint32_t type) {
  SndOnTypeVolume(type);
  SndMusicOnTypeVolume(type);
}

// Restarts the device while variables, handlers and categories stay, unlike SndShutdown. Sounds
// and music go first, then the decode thread, then the cached samples, whose buffers belong to the
// old device, and last the device itself.
void Reinit() {
  SndResetForReinit();
  SndMusicDestroyAll();
  s_device->ClearFailure();
  SndDecodeThreadStop();
  SndCacheFreeSamples();
  // Only the compiled scripts stay, for the scripts that restart.
  ASSERT(SndCacheBytes() == SndCacheScriptBytes());
  s_device->Shutdown();
  ISndDevice *device = (s_choice == SND_DEVICE_DS || s_hardwareMode != HW_MODE_SOFTWARE)
                           ? s_dsDevice
                           : s_fmodDevice;
  s_device = device ? device : NullDevice();
  StartDevice(u"Sound failed to re-initialize", u"Sound decode thread failed to re-initialize");
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal state

ISndDevice *SndGetDevice() { return s_device; }
const SndPreset *SndGetPreset() { return &s_preset; }
uint32_t SndGetHardwareMode() { return s_hardwareMode; }
// The clock as read at the start of the frame, so everything computed within one SndUpdate shares
// one time.
uint32_t SndNow() { return s_now; }
uint32_t SndElapsedMs() { return s_elapsed; }
float SndGetCullDistanceSq() { return s_cullDistanceSq; }
const float *SndGetListenerPosition() { return s_listenerPos; }
void SndSetListenerDue() { s_listenerDue = true; }
bool SndIsWindowAudible() { return s_windowActive || s_globalFocus; }
float SndGetHeadroom() { return s_headroom; }
bool SndDeviceIsNull(ISndDevice *device) { return device == NullDevice(); }

// Only records the fade; SndFaderStep moves the attenuation. The start level comes from the
// present attenuation, -2000 giving 0.1, and an ms of 0 makes the next step jump to the target.
void SndFaderFade(SndFader *fader, float target, uint32_t ms) {
  fader->startLevel = powf(10.0f, (float)fader->attenuation / 2000.0f);
  fader->targetLevel = target;
  fader->startTime = s_now;
  fader->endTime = s_now + ms;
  fader->active = 1;
}

void SndFaderStep(SndFader *fader) {
  if (!fader->active)
    return;
  // Signed differences: the clock wraps.
  int32_t toEnd = (int32_t)(fader->endTime - s_now);
  int32_t span = (int32_t)(fader->endTime - fader->startTime);
  // Fading from 1 to 0 over 1000 ms with scale 1, the step at 250 ms has t = 0.25 and level 0.75,
  // which is -249. At the exact end t is 1 and the fader stays active for one more step.
  if (toEnd >= 0 && span > 0) {
    float t = (float)(int32_t)(s_now - fader->startTime) / (float)span;
    float level = fader->startLevel + t * (fader->targetLevel - fader->startLevel);
    level = std::clamp(level, 0.0f, 1.0f);
    fader->attenuation = SndVolumeToMillibels(std::clamp(fader->scale * level, 0.0f, 1.0f));
  } else {
    // Past the end, for a zero span, or when SndSetMasterVolume woke a finished fader: go straight
    // to the target under the current scale.
    fader->attenuation =
        SndVolumeToMillibels(std::clamp(fader->scale * fader->targetLevel, 0.0f, 1.0f));
    fader->active = 0;
  }
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void SndSetDevice(uint32_t choice) { s_choice = choice; }

// The first flag set in this order wins and the rest are ignored. sndfastbuf leaves the device
// choice alone, and with no flag nothing changes.
void SndSetDeviceFromFlags(bool nosound, bool mute, bool dsound, bool sndasio, bool sndwinmm,
                           bool sndfastbuf) {
  if (nosound) {
    SndSetDevice(SND_DEVICE_NONE);
  } else if (mute) {
    SndSetDevice(SND_DEVICE_MUTE);
  } else if (dsound) {
    SndSetDevice(SND_DEVICE_DS);
  } else if (sndasio) {
    SndSetVariable(SND_VAR_OUTPUT_ASIO, 1);
    SndSetDevice(SND_DEVICE_FMOD);
  } else if (sndwinmm) {
    SndSetVariable(SND_VAR_OUTPUT_WINMM, 1);
    SndSetDevice(SND_DEVICE_FMOD);
  } else if (sndfastbuf) {
    SndSetVariable(SND_VAR_FAST_BUFFER, 1);
  }
}

void SndInit(uint32_t seed) {
  // Comes before the faders, which stamp their start and end with s_now.
  s_now = ExeTimeGetMs();
  SndSetVariable(SND_VAR_DEVICE_RESET, 0);
  SndRandomSeed(seed ? seed : RandomUnsigned());
  for (SndFader &fader : s_fader)
    SndFaderFade(&fader, 1.0f, 0);
  if (s_choice == SND_DEVICE_NONE) {
    s_device = NullDevice();
    return;
  }
  SndCacheSetBudget();
  ISndDevice *device = PickDevice(s_choice);
  s_device = device ? device : NullDevice();
  // On failure StartDevice has already called SndShutdown, so the null device is in place and the
  // variables are empty.
  if (!StartDevice(u"Sound failed to init", u"Sound decode thread failed to init"))
    return;
  ReportToSurvey();
  SndSetVariable(SND_VAR_MUSIC_MODE, 0);
  SndSetVariable(SND_VAR_MUSIC_ID, 0);
  SndSetVariable(SND_VAR_MUSIC_CONTEXT, 0);
}

// Also the cleanup after a failed start or a device failure, so it must cope with a half-started
// system. Options, type volumes and the device choice survive for the next SndInit.
void SndShutdown() {
  s_handlers.clear();
  s_variables.clear();
  SndDestroyAll();
  SndMusicDestroyAll();
  s_device->ClearFailure();
  SndDecodeThreadStop();
  SndCacheDestroyAll();
  ASSERT(!SndCacheBytes());
  s_device->Shutdown();
  SndFreeEnvironments();
  SndDestroyCategories();
  s_device = NullDevice();
}

// ---------------------------------------------------------------------------
// Per frame

void SndUpdate() {
  s_now = ExeTimeGetMs();
  if (!s_frameStarted) {
    s_frameStarted = true;
    s_lastFrame = s_now;
  }
  s_elapsed = std::min(s_now - s_lastFrame, MAX_ELAPSED_MS);

  SndDecodeCollect();
  SndRetireFinished();
  SndCacheStepPending();
  SndRunScripts();

  uint32_t sinceListener = s_now - s_lastListenerUpdate;
  if (s_hardwareMode == HW_MODE_SOFTWARE) {
    // In software mode below quality 2 an early request is dropped until the interval has passed;
    // from quality 2 up it stands.
    if (sinceListener >= s_preset.listenerIntervalSoftwareMs)
      s_listenerDue = true;
    else if (s_quality < 2)
      s_listenerDue = false;
  } else if (sinceListener >= s_preset.listenerIntervalHardwareMs) {
    s_listenerDue = true;
  }
  // FMOD gets the listener every frame, moved or not. Other devices get it when an update is due
  // and SndSetListener has been called since the last one. Environment blending and culling keep
  // the same pace.
  if ((s_fmodDevice && s_device == s_fmodDevice) || (s_listenerDue && s_listenerMoved)) {
    s_device->UpdateListener(s_listenerPos, s_listenerFacing);
    SndBlendEnvironment();
    SndCull();
    s_listenerDue = false;
    s_listenerMoved = false;
    s_lastListenerUpdate = s_now;
  }

  SndStepEnvelopes();
  SndStepEnvironmentFader();
  SndUpdateReverb();
  SndMusicUpdate();

  if (s_now - s_lastFaderStep >= s_preset.updateIntervalMs) {
    s_lastFaderStep = s_now;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
      if (!s_fader[type].active)
        continue;
      SndFaderStep(&s_fader[type]);
      SendTypeVolume(type);
    }
  }

  SndCacheEvict();

  // Streams do not count against the budget. With 11 sounds and a budget of 44 the target is 1 -
  // 0.25 = 0.75.
  uint32_t playing = SndQueuedCount() - SndStreamCount();
  float target = 1.0f - std::clamp((float)playing / (float)s_voiceBudget, 0.0f, 1.0f);
  float seconds = (float)s_elapsed / 1000.0f;
  // The headroom follows the target only when more than 0.1 away, falling fast and rising slowly:
  // at most 0.5 per second down and 0.03 up. From 1.0 towards 0.25, a 100 ms frame gives 0.95.
  if (target > s_headroom + 0.1f)
    s_headroom += seconds * std::min(target - s_headroom, 0.03f);
  else if (target < s_headroom - 0.1f)
    s_headroom -= seconds * std::min(s_headroom - target, 0.5f);
  s_headroom = std::clamp(s_headroom, 0.0f, 1.0f);

  SndUpdateCategoryLimits(s_headroom);

  s_device->Update();
  if (s_device->HasFailed()) {
    LogMsg(2, u"A serious sound error occurred, turning off sound.");
    SndShutdown();
  }
  s_lastFrame = s_now;
}

void SndSetListener(const float position[3], const float facing[3]) {
  s_listenerMoved = true;
  float distSq = 0.0f;
  float dot = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float d = position[i] - s_listenerPos[i];
    distSq += d * d;
    dot += facing[i] * s_listenerFacing[i];
  }
  // Compared with the last pose stored, not the last one given, so a slow drift adds up until it
  // counts. At quality 2 the distance limit is 576, a move of more than 24 units.
  if (distSq > s_preset.moveThresholdSq || fabsf(dot) < s_preset.turnThresholdCos) {
    for (int i = 0; i < 3; ++i) {
      s_listenerPos[i] = position[i];
      s_listenerFacing[i] = facing[i];
    }
  }
}

void SndSet3dSettings(float rolloff, float nearFactor, float farFactor, float defaultRange) {
  ASSERT(rolloff >= 0);
  ASSERT(rolloff <= 10);
  // The start-up values give 100 x 1080 = 108,000 units. Kept squared, so distances can be
  // compared without a root.
  float cull = farFactor * defaultRange;
  s_cullDistanceSq = cull * cull;
  s_listenerDue = true;
  s_device->Set3dSettings(rolloff, nearFactor, farFactor, defaultRange);
}

// ---------------------------------------------------------------------------
// Volumes and options

int32_t SndVolumeToMillibels(float volume) {
  ASSERT(volume >= 0.0f);
  ASSERT(volume <= 1.0f);
  // Avoids the logarithm of 0. The step is abrupt: 0.01 still gives -4000, anything below it
  // -10000.
  if (volume < 0.01f)
    return -10000;
  int32_t result = (int32_t)(2000.0 * log10((double)volume));
  ASSERT(result <= 0);
  return result;
}

void SndSetTypeVolume(uint32_t type, float volume) {
  ASSERT((unsigned)type < SND_NUM_TYPES);
  int32_t mb = SndVolumeToMillibels(std::clamp(volume, 0.0f, 1.0f));
  if (mb == s_volume[type])
    return;
  s_volume[type] = mb;
  SendTypeVolume(type);
}

// Rebuilt from the stored whole number, so it can differ slightly from what was set: 0.8 comes
// back as about 0.8008, and 0 as 0.00001.
float SndGetTypeVolume(uint32_t type) {
  ASSERT(type < SND_NUM_TYPES);
  return std::clamp(powf(10.0f, (float)s_volume[type] / 2000.0f), 0.0f, 1.0f);
}

// Adding logarithmic values multiplies the volumes: a fader at -602 and a type volume of -193 give
// -795.
int32_t SndGetTypeMillibels(uint32_t type) {
  ASSERT(type < SND_NUM_TYPES);
  return s_fader[type].attenuation + s_volume[type];
}

// Here scale is the fade's target level, not the fader's scale field, which holds the master
// volume.
void SndFadeTypeVolume(uint32_t type, float scale, uint32_t ms) {
  ASSERT(type < SND_NUM_TYPES);
  ASSERT(scale >= 0.0f && scale <= 1.0f);
  SndFaderFade(&s_fader[type], scale, ms);
}

// Only stores the scale and wakes the faders; the volume is heard from the next fader step in
// SndUpdate, and a fade under way goes on.
void SndSetMasterVolume(float volume) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  for (SndFader &fader : s_fader) {
    fader.scale = volume;
    fader.active = 1;
  }
}

void SndSetEax(bool on) {
  s_eax = on;
  if (!on)
    SndResetEnvironment();
}
bool SndGetEax() { return s_eax; }

void SndSetGlobalFocus(bool on) { s_globalFocus = on; }
bool SndGetGlobalFocus() { return s_globalFocus; }

void SndSetHardware3d(bool on) {
  bool changed = on != s_hardware3d;
  s_hardware3d = on;
  // Comes before Reinit, which picks its device by the new mode; StartDevice computes it again
  // with the new device's voice counts.
  RecomputeHardwareMode();
  if (changed && !SndIsOff())
    Reinit();
}
bool SndGetHardware3d() { return s_hardware3d; }

void SndSetOptimizeStereo(bool on) {
  bool changed = on != s_optimizeStereo;
  s_optimizeStereo = on;
  if (changed && !SndIsOff())
    Reinit();
}
bool SndGetOptimizeStereo() { return s_optimizeStereo; }

void SndSetQuality(int32_t level) {
  if (level == (int32_t)s_quality)
    return;
  // Levels out of range are accepted: 9 becomes 4, and a negative one 0. The device keeps running
  // through the change.
  s_quality = (uint32_t)std::clamp(level, 0, (int32_t)SND_NUM_QUALITY_LEVELS - 1);
  s_preset = PRESETS[s_quality];
  SndDecodeSetChunksPerRun(s_preset.decodeChunksPerRun);
  RecomputeHardwareMode();
}
uint32_t SndGetQuality() { return s_quality; }

void SndResetOptions() {
  SndSetGlobalFocus(false);
  SndSetHardware3d(false);
  SndSetEax(false);
  SndSetQuality(DEFAULT_QUALITY);
  SndSetOptimizeStereo(false);
  for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
    SndSetTypeVolume(type, DEFAULT_TYPE_VOLUME);
}

void SndSetWindowState(bool active) {
  s_windowActive = active;
  SndRecomputeVolumes();
  SndMusicRecomputeVolume();
}

void SndSetOwnerWindow(void *window) { s_ownerWindow = window; }
void *SndGetOwnerWindow() { return s_ownerWindow; }

bool SndDeviceSupportsEax() { return s_device->GetEaxLevel() != 0; }
bool SndDeviceSupportsHardware3d() { return s_device->Get3dVoiceCount() > 15; }
int32_t SndGetSpeakerMode() { return s_device->GetSpeakerMode(); }
bool SndIsOff() { return s_device == NullDevice(); }
int32_t SndDeviceGetChannelCount() { return s_device->Get3dVoiceCount(); }
uint32_t SndDeviceGetOutputKind() {
  if (s_device == s_fmodDevice && s_fmodDevice)
    return 1;
  if (s_device == s_dsDevice && s_dsDevice)
    return 2;
  return s_device == MuteDevice() ? 3 : 4;
}

uint32_t SndGetPerfCounter(uint32_t index) {
  switch (index) {
    case SND_PERF_INSTANCES: return SndQueuedCount() - SndStreamCount();
    case SND_PERF_STREAMS: return SndStreamCount();
    case SND_PERF_CACHE_BYTES: return SndCacheBytes();
    case SND_PERF_SCRIPTS: return SndScriptCount();
    case SND_PERF_PENDING_DECODES: return SndDecodePendingCount();
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Variables and handlers

void SndSetVariable(uint32_t code, int32_t value) {
  // Stored before the music code is told, so a read from there sees the new value. Only mode and
  // context are passed on; the other codes are just stored.
  s_variables[code] = value;
  if (code == SND_VAR_MUSIC_MODE)
    SndMusicSetMode(value);
  else if (code == SND_VAR_MUSIC_CONTEXT)
    SndMusicSetContext(value);
}

int32_t SndGetVariable(uint32_t code) {
  auto it = s_variables.find(code);
  return it == s_variables.end() ? 0 : it->second;
}

void SndSetMusic(int32_t mode, int32_t id) {
  SndSetVariable(SND_VAR_MUSIC_MODE, mode);
  SndSetVariable(SND_VAR_MUSIC_ID, id);
}
int32_t SndGetMusicMode() { return SndGetVariable(SND_VAR_MUSIC_MODE); }
void SndSetMusicContext(int32_t context) { SndSetVariable(SND_VAR_MUSIC_CONTEXT, context); }

void SndRegisterHandler(SndHandlerProc fn, uint32_t id, void *param) {
  ASSERT(fn);
  // A second registration under an id replaces the first. The param is kept as given and must
  // outlive the entry, which ends with SndUnregisterHandler or SndShutdown.
  s_handlers[id] = {fn, param};
}

void SndUnregisterHandler(uint32_t id) { s_handlers.erase(id); }

void SndCallHandler(uint32_t id) {
  auto it = s_handlers.find(id);
  if (it != s_handlers.end())
    it->second.fn(it->second.param);
}

// ---------------------------------------------------------------------------
// Seams

void SndSetOutputDevices(ISndDevice *fmodDevice, ISndDevice *dsDevice) {
  // Takes effect at the next SndInit or Reinit; the current s_device stays until then. Null is
  // allowed and leads to the null device when that output is picked.
  s_fmodDevice = fmodDevice;
  s_dsDevice = dsDevice;
}

// ---------------------------------------------------------------------------
// The scripts' random numbers: a generator of their own, so that a seed
// replays the same choices whatever else draws random numbers.

namespace {
uint32_t s_random = 1;
}  // namespace

// An xorshift state of 0 would stay 0 for good, so a seed of 0 becomes 1.
void SndRandomSeed(uint32_t seed) { s_random = seed ? seed : 1; }

// The new state is also the result. From seed 1 the three steps give 8193, 8193 and 270369, the
// first number returned.
uint32_t SndRandom() {
  // xorshift32
  s_random ^= s_random << 13;
  s_random ^= s_random >> 17;
  s_random ^= s_random << 5;
  return s_random;
}
