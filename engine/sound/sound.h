// The sound system: one output device, the playing sounds with their
// priorities, category limits and virtual voices, the type volumes and their
// fades, the listener, environmental reverb and occlusion. Everything here
// runs on the main (game) thread.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "platform/sound/snddev.h"

typedef HHandle HSound;

constexpr uint32_t SND_NUM_TYPES = 5;
constexpr uint32_t SND_TYPE_MUSIC = 3;
constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;
constexpr uint32_t SND_NUM_QUALITY_LEVELS = 5;

// Device choices of SndSetDevice.
enum : uint32_t {
  SND_DEVICE_DEFAULT = 0,  // DsDevice with hardware 3-D wanted, else FmodDevice
  SND_DEVICE_FMOD = 1,
  SND_DEVICE_DS = 2,
  SND_DEVICE_MUTE = 3,
  SND_DEVICE_NONE = 4,
};

// Variable codes the data refers to.
enum : uint32_t {
  SND_VAR_MUSIC_MODE = 0x4DD95B92,
  SND_VAR_MUSIC_ID = 0x9735747C,
  SND_VAR_MUSIC_CONTEXT = 0x9F0460BA,
  SND_VAR_OUTPUT_ASIO = 0x30027BEA,
  SND_VAR_OUTPUT_WINMM = 0x30311CD0,
  SND_VAR_FAST_BUFFER = 0x636FFF0F,
  SND_VAR_DEVICE_RESET = 0x30001F5E,
};

// ---------------------------------------------------------------------------
// Start-up and shutdown

// The choice used by the next SndInit (SND_DEVICE_*; other values keep the
// current device).
void SndSetDevice(uint32_t choice);
// Sets the choice and the output variables from the start-up flags, in the
// program's order of precedence: "nosound", "mute", "dsound", "sndasio",
// "sndwinmm"; "sndfastbuf" only sets its variable.
void SndSetDeviceFromFlags(bool nosound, bool mute, bool dsound, bool sndasio, bool sndwinmm,
                           bool sndfastbuf);
// Seed 0 takes a random seed. Failures are logged and leave sound off.
void SndInit(uint32_t seed);
// Frees everything; sound is off afterwards and SndInit may run again.
void SndShutdown();

// ---------------------------------------------------------------------------
// Per frame

// Call once per frame, after SndSetListener.
void SndUpdate();
void SndSetListener(const float position[3], const float facing[3]);
void SndSet3dSettings(float rolloff, float nearFactor, float farFactor, float defaultRange);

// ---------------------------------------------------------------------------
// Playing. Handles are closed with HandleClose: a looping sound stops then,
// a one-shot plays to its end. With sound off handles carry no sound.

HSound SndPlay(const char16_t *fileName, uint32_t flags);
HSound SndPlay3d(const char16_t *fileName, uint32_t flags, const float position[3], float range);
void SndStop(HSound sound, uint32_t fadeMs);
void SndStopAll(uint32_t fadeMs);
// Detaches the handle from its sound, which plays on.
void SndRelease(HSound sound);
bool SndIsPlaying(HSound sound);
void SndSetVolume(HSound sound, float volume);
bool SndSetPosition(HSound sound, const float position[3]);
void SndSetParam(HSound sound, uint32_t key, int32_t value);
float SndGetLevel(HSound sound);

// ---------------------------------------------------------------------------
// Volumes and options

int32_t SndVolumeToMillibels(float volume);
void SndSetTypeVolume(uint32_t type, float volume);
float SndGetTypeVolume(uint32_t type);
int32_t SndGetTypeMillibels(uint32_t type);
void SndFadeTypeVolume(uint32_t type, float scale, uint32_t ms);
void SndSetMasterVolume(float volume);
void SndSetEax(bool on);
bool SndGetEax();
void SndSetGlobalFocus(bool on);
bool SndGetGlobalFocus();
void SndSetHardware3d(bool on);
bool SndGetHardware3d();
void SndSetOptimizeStereo(bool on);
bool SndGetOptimizeStereo();
void SndSetQuality(int32_t level);
uint32_t SndGetQuality();
void SndResetOptions();
void SndSetWindowState(bool active);
void SndSetOwnerWindow(void *window);
void *SndGetOwnerWindow();
bool SndDeviceSupportsEax();
bool SndDeviceSupportsHardware3d();
int32_t SndGetSpeakerMode();
bool SndIsOff();
// The current output's 3-D channels, and its kind: 1 the mixer, 2 the
// DirectSound-shaped output, 3 muted, 4 none.
int32_t SndDeviceGetChannelCount();
uint32_t SndDeviceGetOutputKind();

// Performance counters.
enum : uint32_t {
  SND_PERF_INSTANCES = 0,  // queued instances that are not streams
  SND_PERF_STREAMS = 1,
  SND_PERF_SCRIPTS = 2,
  SND_PERF_CACHE_BYTES = 3,
  SND_PERF_PENDING_DECODES = 4,
};
uint32_t SndGetPerfCounter(uint32_t index);

// ---------------------------------------------------------------------------
// Variables and handlers of the sound scripts

void SndSetVariable(uint32_t code, int32_t value);
int32_t SndGetVariable(uint32_t code);  // 0 when never set
void SndSetMusic(int32_t mode, int32_t id);
int32_t SndGetMusicMode();
void SndSetMusicContext(int32_t context);
typedef void (*SndHandlerProc)(void *param);
void SndRegisterHandler(SndHandlerProc fn, uint32_t id, void *param);
void SndUnregisterHandler(uint32_t id);
void SndCallHandler(uint32_t id);

// ---------------------------------------------------------------------------
// Environmental reverb

// Reads the environment presets; false when the file gives none.
bool SndLoadEaxFile(const char16_t *fileName);
void SndFadeEnvironment(float level, uint32_t ms);

// ---------------------------------------------------------------------------
// Seams for the layers not built yet

// The FMOD and DirectSound output devices, reached by the device choices
// that name them. Null leaves sound off for those choices.
void SndSetOutputDevices(ISndDevice *fmodDevice, ISndDevice *dsDevice);
// The players' devices: FmodDevice and DsDevice, both over the software
// mixer on SDL audio. Called once by the client shell before SndInit.
void SndInstallOutputDevices();
// The map's line-of-sight query: true with *distance the hit's share of the
// way (0 to 1) when something blocks the line. Null: no map is loaded.
typedef bool (*SndLineOfSightProc)(const float from[3], const float to[3], uint32_t flags,
                                   float *distance);
// Returns the previous query.
SndLineOfSightProc SndSetLineOfSightProc(SndLineOfSightProc proc);
// The folder of the optional music plug-in, read by the next SndInit. Empty
// or null: the folder its installer left in the registry ("MusicPath" of the
// program key "DirectSong"), and no plug-in when that is absent too.
void SndSetMusicPluginFolder(const char16_t *folder);

// ---------------------------------------------------------------------------
// Music plug-in

// 0 none configured, 1 configured but broken, 2 loaded, 3 playing.
int32_t SndGetMusicPluginState();
