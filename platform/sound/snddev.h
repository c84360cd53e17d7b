// The output device interface of the sound engine. The engine never calls an
// audio system itself: it drives one current device through ISndDevice, on
// PCM buffers (DeviceSound), the listener, the 3-D distance model and
// environmental reverb. Every device keeps the same slot order.
//
// Threads: the main thread calls everything; the decode thread calls
// CreateSound, AddRefSound, LockSound, UnlockSound, GetPlayPosition,
// StopLooping, ReleaseSound and HasFailed. A device guards its own state.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// ---- Play flags --------------------------------------------------------------
// The engine's 32-bit flags word of every play request.

enum : uint32_t {
  SND_FLAG_TYPE_MASK = 0x0000000f,     // sound type 0-4; 0 takes the category's
  SND_FLAG_LOOPING = 0x00000010,
  SND_FLAG_SINGLE = 0x00000020,        // ignored when its file already has an instance
  SND_FLAG_NO_HANDLE = 0x00000040,     // fire and forget
  SND_FLAG_KEEP_VOLUME_OFFSET = 0x00000080,
  SND_FLAG_2D_PAN = 0x00000100,        // 2-D with pan control; cancels 3-D
  SND_FLAG_PITCH = 0x00000200,         // frequency control
  SND_FLAG_3D = 0x00000400,
  SND_FLAG_MOVING = 0x00000800,        // position updates are honoured
  SND_FLAG_RANGE = 0x00001000,         // the play info carries its own range
  SND_FLAG_IMPORTANT = 0x00002000,     // raises the priority
  SND_FLAG_TIMED = 0x00004000,         // loops for the play info's duration
  SND_FLAG_MUSIC = 0x00008000,         // not interrupted by a newer music request
  SND_FLAG_METER = 0x00010000,         // the file's level filter measures it
  SND_FLAG_CATEGORY = 0x00040000,      // the play info carries a category code
  SND_FLAG_VOLUME_ENVELOPE = 0x00080000,
  SND_FLAG_PITCH_ENVELOPE = 0x00100000,
  SND_FLAG_PAN_ENVELOPE = 0x00200000,
  SND_FLAG_SCRIPT_MUSIC = 0x10000000,  // music request from a sound script
  SND_FLAG_COUNTED = 0x20000000,       // counted in its category's playing count
  SND_FLAG_STREAMING = 0x40000000,
  SND_FLAG_NO_HANDLE_MADE = 0x80000000,

  // Any of these makes a device loop the buffer.
  SND_FLAGS_DEVICE_LOOP = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING,
};

// ---- Records the devices receive -----------------------------------------------

enum : uint16_t { SND_WAVE_FORMAT_PCM = 1 };

// The PCM wave format. The engine creates 16-bit PCM buffers only, mono or
// stereo; devices read channels, samplesPerSec and avgBytesPerSec.
struct SndWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};

// One key of an envelope: value is mB (volume) or a ratio (pitch, pan).
struct SndEnvelopeKey {
  union {
    int32_t i;
    float f;
  } value;
  uint32_t time;  // ms from the start
};

struct SndEnvelope {
  TArray<SndEnvelopeKey> m_keys{32};
  uint32_t m_elapsed = 0;
  uint32_t m_keyIndex = 0;
};

// The record the engine builds for every play request. Devices read flags,
// effectiveVolume, pan, pitch, range and pos.
struct SndPlayInfo {
  uint32_t flags = 0;
  int32_t volumeOffset = 0;     // mB: script volume or volume envelope
  int32_t volume = 0;           // mB, from the caller's volume
  int32_t effectiveVolume = 0;  // mB, -10000..0
  float pan = 0.0f;             // -1 full left .. +1 full right
  float pitch = 1.0f;           // multiplies the format's sample rate
  float range = 0.0f;           // world units, with SND_FLAG_RANGE
  uint32_t duration = 0;        // ms, with SND_FLAG_TIMED
  float pos[3] = {0.0f, 0.0f, 0.0f};
  uint32_t category = 0;        // category code, with SND_FLAG_CATEGORY
  SndEnvelope volumeEnvelope;
  SndEnvelope pitchEnvelope;
  SndEnvelope panEnvelope;
};

// The environment: levels in hundredths of a decibel, times in seconds.
struct SndReverbProperties {
  int32_t room;
  int32_t roomHF;
  int32_t roomLF;
  float roomRolloffFactor;
  float decayTime;
  float decayHFRatio;
  float decayLFRatio;
  int32_t reflections;
  float reflectionsDelay;
  float reflectionsPan[3];
  float echoTime;
  float echoDepth;
  float modulationTime;
  float modulationDepth;
  int32_t reverb;
  float reverbDelay;
  float reverbPan[3];
  float environmentDiffusion;
  float airAbsorptionHF;
};
static_assert(sizeof(SndReverbProperties) == 92, "23 fields of 32 bits");

// The reverb of one sound, computed from its category and occlusion.
struct SndSoundReverb {
  int32_t direct;
  int32_t directHF;
  int32_t room;
  int32_t roomHF;
  float roomRolloffFactor;
  int32_t obstruction;
  float unused;  // no device reads it
  float obstructionLFRatio;
  int32_t occlusion;
  float occlusionLFRatio;
  int32_t exclusion;
  float exclusionLFRatio;
};
static_assert(sizeof(SndSoundReverb) == 48, "12 fields of 32 bits");

// ---- Device constants -------------------------------------------------------------

// Longest device and vendor name, terminator excluded.
constexpr uint32_t SND_DEVICE_NAME_MAX_CHARS = 47;

// GetSpeakerMode.
enum : int32_t {
  SND_SPEAKERS_STEREO = 0,  // or anything not below
  SND_SPEAKERS_QUAD = 1,
  SND_SPEAKERS_SURROUND = 2,
  SND_SPEAKERS_5_1 = 3,
  SND_SPEAKERS_7_1 = 4,
};

// The distance model before the first Set3dSettings.
constexpr float SND_3D_INITIAL_ROLLOFF = 1.0f;
constexpr float SND_3D_INITIAL_NEAR_FACTOR = 0.15f;
constexpr float SND_3D_INITIAL_FAR_FACTOR = 15.0f;
constexpr float SND_3D_INITIAL_RANGE = 600.0f;
// One world unit is an inch; audible devices give their output this many
// metres per unit (the float with bits 0x3CD013C5).
constexpr float SND_METRES_PER_UNIT = 1.0f / 39.37f;

// ---- The interface ------------------------------------------------------------------

// A playable PCM buffer and its voice, counted: CreateSound and
// DuplicateSound return one reference. Each device defines what it points at.
struct DeviceSound;

// Results marked "ignored" are never read by the engine. Devices are single
// static objects; they are never destroyed through this interface.
class ISndDevice {
public:
  virtual void AddRefSound(DeviceSound *sound) = 0;
  // Null data is a silent start. Null when the device cannot make the buffer.
  virtual DeviceSound *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes,
                                   const void *data) = 0;
  virtual void Shutdown() = 0;
  virtual DeviceSound *DuplicateSound(DeviceSound *sound) = 0;
  // Nonzero after a fatal device error, until ClearFailure.
  virtual int32_t HasFailed() = 0;
  virtual int32_t GetHardwareBufferCount() = 0;
  virtual const char16_t *GetDeviceName() = 0;
  virtual int32_t GetEaxLevel() = 0;  // 0 none, else 2 to 5
  virtual int32_t Get2dVoiceCount() = 0;
  virtual int32_t Get3dVoiceCount() = 0;
  // Byte offset of the play cursor inside the buffer; 0 leaves *position alone.
  virtual int32_t GetPlayPosition(DeviceSound *sound, uint32_t *position) = 0;
  virtual int32_t GetSpeakerMode() = 0;
  virtual const char16_t *GetVendorName() = 0;
  // Nonzero on success. Called again after Shutdown on re-initialisation.
  virtual int32_t Init() = 0;
  // One or two regions of the buffer from offset; second and secondBytes may
  // be null when the caller locks without wrapping.
  virtual int32_t LockSound(DeviceSound *sound, uint32_t offset, uint32_t bytes, void **first,
                            uint32_t *firstBytes, void **second, uint32_t *secondBytes) = 0;
  virtual void PlaySound(const SndPlayInfo *info, const SndWaveFormat *format,
                         DeviceSound *sound) = 0;
  virtual int32_t IsPlaying(DeviceSound *sound) = 0;
  virtual void ReleaseSound(DeviceSound *sound) = 0;
  virtual void SetMaxEaxLevel(int32_t level) = 0;
  virtual void SetMaxHardwareBuffers(int32_t count) = 0;
  virtual void SetOptimizeStereo(int32_t on) = 0;
  virtual void Set3dSettings(float rolloff, float nearFactor, float farFactor,
                             float defaultRange) = 0;
  virtual void ClearFailure() = 0;
  // The buffer plays on to its end and stops.
  virtual void StopLooping(DeviceSound *sound) = 0;
  virtual void Update() = 0;
  virtual int32_t SetFrequency(DeviceSound *sound, uint32_t samplesPerSec) = 0;  // ignored
  virtual void UpdateListener(const float position[3], const float facing[3]) = 0;
  virtual void SetReverb(const SndReverbProperties *props) = 0;
  virtual int32_t SetPan(DeviceSound *sound, float pan) = 0;  // ignored
  virtual int32_t SetSoundPosition(DeviceSound *sound, float x, float y, float z) = 0;  // ignored
  virtual void SetSoundReverb(DeviceSound *sound, const SndSoundReverb *reverb) = 0;
  virtual int32_t SetVolume(DeviceSound *sound, int32_t millibels) = 0;  // ignored
  // With the values LockSound returned.
  virtual int32_t UnlockSound(DeviceSound *sound, void *first, uint32_t firstBytes, void *second,
                              uint32_t secondBytes) = 0;  // ignored

protected:
  ~ISndDevice() = default;
};
