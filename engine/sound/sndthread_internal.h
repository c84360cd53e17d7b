// Environmental reverb and occlusion, and the decode thread's seams. Main
// thread only.
#pragma once

#include <cstdint>

#include "engine/sound/sound.h"

class CSoundImp;

// The record every new instance starts from.
void SndDefaultSoundReverb(SndSoundReverb *reverb);
// Fills the instance's per-sound record; the caller sends it.
void SndComputeSoundReverb(CSoundImp *sound);
// Blends the zones' environments; sends the result when it changed.
void SndBlendEnvironment();
// The no-environment record becomes current and is sent.
void SndResetEnvironment();
// Every frame, before the per-sound records.
void SndStepEnvironmentFader();
void SndFreeEnvironments();
// Appends one environment; scripts select them by index.
void SndAddEnvironment(const SndReverbProperties *props);
uint32_t SndEnvironmentCount();
const SndReverbProperties *SndGetCurrentEnvironment();
