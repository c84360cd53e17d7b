// The software mixer under the SDL forms of both sound kits: 128 channels
// of 16-bit PCM, each resampled to the output rate by linear interpolation,
// with gain, equal-power pan and 3-D distance attenuation, mixed into one
// stereo 16-bit stream at 44.1 kHz on SDL_OpenAudioDevice.
//
// Threads: SDL's audio thread runs MixRender; every other change to the
// mixer (channels, listener, sample data) is made between MixLock and
// MixUnlock, which hold SDL_LockAudioDevice while the device is open.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t MIX_CHANNELS = 128;
constexpr uint32_t MIX_RATE = 44100;
constexpr uint32_t MIX_DEVICE_FRAMES = 1024;

// Counted 16-bit PCM that channels play. Writers never touch the data that
// channels read directly: a lock hands out a staging copy of the region,
// and the unlock copies it back with the mixer locked.
struct MixPcm {
  uint32_t refs = 1;  // mixer lock held
  uint16_t channels = 1;
  uint32_t rate = MIX_RATE;
  std::vector<int16_t> data;  // frames * channels samples; never resized
  std::vector<uint8_t> staging;
  uint32_t lockOffset = 0;
  uint32_t lockBytes = 0;

  uint32_t Bytes() const { return (uint32_t)(data.size() * 2); }
  uint32_t Frames() const { return (uint32_t)(data.size() / channels); }
};

// Null when the format is not 16-bit mono or stereo or bytes are none.
// The bytes are rounded down to whole frames; data may be null (silence).
MixPcm *MixPcmCreate(uint16_t channels, uint32_t rate, uint32_t bytes, const void *data);
// Mixer lock held.
void MixPcmAddRef(MixPcm *pcm);
// Mixer lock held. Stops every channel that plays it when the last goes.
void MixPcmRelease(MixPcm *pcm);
// One or two regions (the second wraps to the start) of the staging copy.
// False when the range does not fit the buffer or a lock is outstanding.
bool MixPcmLock(MixPcm *pcm, uint32_t offset, uint32_t bytes, void **first, uint32_t *firstBytes,
                void **second, uint32_t *secondBytes);
// Copies the staging region back under the mixer lock. Lock not held.
bool MixPcmUnlock(MixPcm *pcm);

struct MixChannel {
  MixPcm *pcm = nullptr;  // not counted: releasing the PCM stops the channel
  uint64_t position = 0;  // frames, 32.32 fixed point
  uint64_t step = 0;      // frames per output frame, 32.32
  float volume = 1.0f;    // linear
  float pan = 0.0f;       // -1 left .. +1 right
  bool playing = false;
  bool paused = false;
  bool loop = false;
  bool is3d = false;
  bool muteAtMax = false;
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float minDistance = 1.0f;
  float maxDistance = 1e9f;
  uint32_t serial = 0;  // changes whenever the channel is taken
};

struct MixListener {
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float forward[3] = {0.0f, 1.0f, 0.0f};
  float up[3] = {0.0f, 0.0f, -1.0f};
  float rolloff = 1.0f;
};

struct Mixer {
  MixChannel channels[MIX_CHANNELS];
  MixListener listener;
  uint32_t outRate = MIX_RATE;
  uint32_t serial = 0;
  std::vector<float> accum;  // stereo, sized before the device starts
};

// ---- Laws (pure) -------------------------------------------------------------

// Equal-power pan: left = cos, right = sin of (pan + 1) * pi / 4, so that
// left^2 + right^2 = 1; pan is clamped to -1..1.
void MixPanGains(float pan, float *left, float *right);
// Inverse-distance attenuation: 1 inside minDistance, then
// min / (min + rolloff * (d - min)) with d held at maxDistance, or 0 beyond
// it when muteAtMax.
float MixDistanceGain(float distance, float minDistance, float maxDistance, float rolloff,
                      bool muteAtMax);
// 32.32 step for a source rate played out at outRate (at least 1).
uint64_t MixStep(float sourceRate, uint32_t outRate);

// ---- Mixing (no device needed) --------------------------------------------------

// Mixes every playing, unpaused channel into frames of interleaved stereo;
// channels that reach their end without looping stop. Mixer lock held (the
// audio callback holds it by construction).
void MixRender(Mixer *mixer, int16_t *out, uint32_t frames);
// Takes a channel that is not playing; -1 when all are.
int32_t MixAcquire(Mixer *mixer);
// Starts pcm on the channel from frame 0 with unit volume, no pan, no 3-D.
void MixStart(Mixer *mixer, int32_t index, MixPcm *pcm, bool paused, bool loop);

// ---- The shared mixer and its SDL device -----------------------------------------

Mixer *MixGet();
// Opens the SDL audio device on the first call; counted. False when SDL
// cannot give an output.
bool MixOpen();
// Closes the device on the last call and stops every channel.
void MixClose();
void MixLock();
void MixUnlock();
// The SDL audio driver's name, or "SDL Audio" before one runs.
const char *MixDriverName();
