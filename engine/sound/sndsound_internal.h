// Sound instances: what the cache, the reverb and the front door call.
// Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndscript_internal.h"
#include "engine/sound/sound.h"

struct CSndCacheImp;
class CSoundHandle;
class ISndCategory;

constexpr uint32_t SND_MAX_QUEUED = 256;
constexpr uint32_t SND_HSOUND_KEY = HandleKey("asnd");

class CSoundImp {
public:
  SndPlayInfo m_info;
  float m_distanceSq = 0.0f;  // to the listener, while culling
  CSoundHandle *m_handle = nullptr;
  DeviceSound *m_buffer = nullptr;  // null while virtual or not started
  CSndCacheImp *m_entry = nullptr;
  uint32_t m_startTime = 0;
  uint32_t m_lastEnvelopeStep = 0;
  uint32_t m_lastMeterStep = 0;
  int32_t m_virtual = 0;
  HDecodeTask m_decode = nullptr;  // a streaming instance's task
  uint32_t m_streamBytes = 0;       // its buffer's bytes, counted by the cache
  SndSoundReverb m_reverb;
  ISndCategory *m_category = nullptr;
  // Occlusion: the level it glides to, and when the line of sight is due
  // again (wrap-safe ms; m_occlusionChecked says whether it ever was).
  float m_occlusionTarget = 1.0f;
  uint32_t m_occlusionDue = 0;
  bool m_occlusionChecked = false;
  // Environment zone: the index a script selected, or -1.
  int32_t m_environment = -1;
  // A scripted instance's context, and when it runs next (wrap-safe ms).
  HSndScriptContext m_context = nullptr;
  uint32_t m_scriptDue = 0;
  uint32_t m_scriptPass = 0;  // the pass of SndRunScripts it joined in

  // Positions in the queues and lists; -1 when not in them.
  int32_t m_queueIndex = -1;
  uint32_t m_queueKey = 0;

  bool IsPlaying();
  bool Start();
  // Streaming data: 1 when started, 0 while the decode thread opens the
  // stream, -1 when refused.
  int32_t StartStream();
  // A script file: the instance runs the script instead of sounding.
  void StartScript(HSndScriptCode code);
  void ChangeVolume(float volume);
  void MoveTo(const float position[3]);
  // Recomputes the effective volume and sends it when it changed.
  void UpdateVolume();
  int32_t ComputeEffectiveVolume() const;
  bool Is3d() const { return (m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVING)) != 0; }
  uint32_t Type() const { return m_info.flags & SND_FLAG_TYPE_MASK; }
};

// A play request: its handle, or null with SND_FLAG_NO_HANDLE. With sound
// on, the cache makes and starts the instance.
HSound SndCreate(const char16_t *fileName, SndPlayInfo *info);

// Made by the cache for each play request; not yet started.
CSoundImp *SndCreateInstance(CSndCacheImp *entry, CSoundHandle *handle, const SndPlayInfo *info,
                             uint32_t flags);
void SndDestroyInstance(CSoundImp *sound);

// Per frame.
void SndRetireFinished();
// Runs the scripts that are due; one that finished ends its instance.
void SndRunScripts();
void SndCull();
void SndStepEnvelopes();
// Sends every queued instance's per-sound reverb.
void SndUpdateReverb();

// Bulk.
void SndRecomputeVolumes();
void SndOnTypeVolume(uint32_t type);
void SndFadeOutAll(uint32_t fadeMs);
void SndDestroyAll();
void SndResetForReinit();

uint32_t SndQueuedCount();
// Scripted instances.
uint32_t SndScriptCount();
// Streaming instances holding a buffer.
uint32_t SndStreamCount();
// The instance of a handle, null when it has none.
CSoundImp *SndGetInstance(HSound sound);

// Environment zones, in the order they last selected an environment.
void SndSetEnvironmentZone(CSoundImp *sound, int32_t index);
uint32_t SndGetEnvironmentZones(CSoundImp **zones, uint32_t maxZones);

// Evaluates an envelope advanced by ms; asserts it has keys.
int32_t SndEnvelopeStepInt(SndEnvelope *envelope, uint32_t ms, bool *done);
float SndEnvelopeStepFloat(SndEnvelope *envelope, uint32_t ms, bool *done);
