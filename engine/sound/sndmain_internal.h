// State of the sound system's front door that the instance, reverb and cache
// units read. Main thread only.
#pragma once

#include <cstdint>

#include "engine/sound/sound.h"

// The active quality preset.
struct SndPreset {
  uint32_t maxPendingDecodes;
  uint32_t updateIntervalMs;
  uint32_t listenerIntervalSoftwareMs;
  uint32_t listenerIntervalHardwareMs;
  uint32_t decodeChunksPerRun;
  float moveThresholdSq;   // squared world units
  float turnThresholdCos;
};

struct SndFader {
  float scale = 1.0f;  // the master volume
  float startLevel = 1.0f;
  float targetLevel = 1.0f;
  uint32_t startTime = 0;
  uint32_t endTime = 0;
  int32_t attenuation = 0;  // mB
  int32_t active = 0;
};

void SndFaderFade(SndFader *fader, float target, uint32_t ms);
void SndFaderStep(SndFader *fader);

ISndDevice *SndGetDevice();
const SndPreset *SndGetPreset();
// 0 full hardware, 1 limited hardware (few 2-D voices), 2 software only.
uint32_t SndGetHardwareMode();
uint32_t SndNow();          // ms, set once per frame
uint32_t SndElapsedMs();    // this frame's, at most 200
float SndGetCullDistanceSq();
const float *SndGetListenerPosition();
void SndSetListenerDue();
bool SndIsWindowAudible();  // the window is active or sounds keep global focus
float SndGetHeadroom();
// The scripts' random numbers, seeded by SndInit.
void SndRandomSeed(uint32_t seed);
uint32_t SndRandom();

// The no-voice output device, current while sound is off.
bool SndDeviceIsNull(ISndDevice *device);
