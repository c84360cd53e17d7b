// The sound kit under the FMOD-style device: a system object with its
// output drivers, sounds made from raw PCM in memory and the channels that
// play them. The device calls only what is declared here. Two forms sit
// behind the interface: the virtual kit for tests (FmodKitVirtual, in
// fmodkit_virtual.h) and, for players, a software mixer on SDL audio.
//
// Results: FK_OK (0) or a nonzero error. Threads: the caller serialises
// every call (the device holds one lock around each).
#pragma once

#include <cstdint>

enum : int32_t {
  FK_OK = 0,
  FK_ERR_FAILED = 1,      // the operation was refused
  FK_ERR_NO_CHANNEL = 2,  // no free channel
  FK_ERR_BAD_HANDLE = 3,  // the channel was stolen or has ended
};

// Driver capability bits.
enum : uint32_t {
  FK_CAPS_HARDWARE_EMULATED = 0x2,
  FK_CAPS_REVERB_EAX2 = 0x100,
  FK_CAPS_REVERB_EAX3 = 0x200,
  FK_CAPS_REVERB_EAX4 = 0x400,
};

// Speaker modes.
enum : int32_t {
  FK_SPEAKERMODE_STEREO = 2,
  FK_SPEAKERMODE_SURROUND = 4,
  FK_SPEAKERMODE_5POINT1 = 5,
  FK_SPEAKERMODE_7POINT1 = 6,
};

// Output types.
enum : int32_t {
  FK_OUTPUT_AUTODETECT = 0,
  FK_OUTPUT_WINMM = 7,
  FK_OUTPUT_ASIO = 10,
};

// Sound mode bits.
enum : uint32_t {
  FK_MODE_LOOP_OFF = 0x1,
  FK_MODE_LOOP_NORMAL = 0x2,
  FK_MODE_2D = 0x8,
  FK_MODE_3D = 0x10,
  FK_MODE_SOFTWARE = 0x40,
  FK_MODE_OPENMEMORY = 0x800,
  FK_MODE_OPENRAW = 0x1000,
  FK_MODE_3D_WORLDRELATIVE = 0x80000,
};

enum : int32_t { FK_SOUND_FORMAT_PCM16 = 2 };
enum : uint32_t { FK_TIMEUNIT_PCMBYTES = 0x4 };
enum : int32_t { FK_CHANNEL_FREE = -1 };
constexpr uint32_t FK_DRIVER_NAME_CHARS = 128;

// What a raw sound is made of; the kit reads cbsize to know the layout.
struct FkCreateSoundInfo {
  int32_t cbsize;
  uint32_t length;  // bytes
  int32_t numChannels;
  int32_t defaultFrequency;
  int32_t format;
  uint32_t reserved[22];
};
static_assert(sizeof(FkCreateSoundInfo) == 108, "the kit's 108-byte record");

struct FkVector {
  float x, y, z;
};

struct FkSystem;
struct FkSound;
struct FkChannel;

class IFmodKit {
public:
  virtual int32_t SystemCreate(FkSystem **system) = 0;
  virtual int32_t SystemRelease(FkSystem *system) = 0;
  virtual int32_t GetNumDrivers(FkSystem *system, int32_t *count) = 0;
  // name: FK_DRIVER_NAME_CHARS bytes, UTF-8, terminated.
  virtual int32_t GetDriverName(FkSystem *system, int32_t id, char *name, int32_t nameBytes) = 0;
  virtual int32_t GetDriverCaps(FkSystem *system, int32_t id, uint32_t *caps, int32_t *minRate,
                                int32_t *maxRate, int32_t *speakerMode) = 0;
  virtual int32_t SetSoftwareChannels(FkSystem *system, int32_t count) = 0;
  virtual int32_t SetSpeakerMode(FkSystem *system, int32_t mode) = 0;
  virtual int32_t SetDspBufferSize(FkSystem *system, uint32_t samples, int32_t buffers) = 0;
  virtual int32_t SetOutput(FkSystem *system, int32_t output) = 0;
  virtual int32_t Init(FkSystem *system, int32_t maxChannels, uint32_t flags, void *driverData) = 0;
  virtual int32_t GetHardwareChannels(FkSystem *system, int32_t *num2d, int32_t *num3d,
                                      int32_t *total) = 0;
  virtual int32_t Update(FkSystem *system) = 0;
  virtual int32_t Set3dSettings(FkSystem *system, float doppler, float distanceFactor,
                                float rolloff) = 0;
  virtual int32_t Set3dListenerAttributes(FkSystem *system, int32_t listener, const FkVector *pos,
                                          const FkVector *vel, const FkVector *forward,
                                          const FkVector *up) = 0;
  virtual int32_t CreateSound(FkSystem *system, const void *data, uint32_t mode,
                              const FkCreateSoundInfo *info, FkSound **sound) = 0;
  virtual int32_t PlaySound(FkSystem *system, int32_t channelId, FkSound *sound, bool paused,
                            FkChannel **channel) = 0;

  virtual int32_t SoundLock(FkSound *sound, uint32_t offset, uint32_t bytes, void **ptr1,
                            void **ptr2, uint32_t *len1, uint32_t *len2) = 0;
  virtual int32_t SoundUnlock(FkSound *sound, void *ptr1, void *ptr2, uint32_t len1,
                              uint32_t len2) = 0;
  virtual int32_t SoundRelease(FkSound *sound) = 0;

  virtual int32_t ChannelStop(FkChannel *channel) = 0;
  virtual int32_t ChannelSetPaused(FkChannel *channel, bool paused) = 0;
  virtual int32_t ChannelSetVolume(FkChannel *channel, float volume) = 0;  // linear 0..1
  virtual int32_t ChannelSetFrequency(FkChannel *channel, float hz) = 0;
  virtual int32_t ChannelSetPan(FkChannel *channel, float pan) = 0;  // -1..1
  virtual int32_t ChannelSet3dAttributes(FkChannel *channel, const FkVector *pos,
                                         const FkVector *vel) = 0;
  virtual int32_t ChannelSet3dMinMaxDistance(FkChannel *channel, float minDistance,
                                             float maxDistance) = 0;
  virtual int32_t ChannelIsPlaying(FkChannel *channel, bool *playing) = 0;
  virtual int32_t ChannelGetPosition(FkChannel *channel, uint32_t *position, uint32_t unit) = 0;
  virtual int32_t ChannelSetLoopCount(FkChannel *channel, int32_t count) = 0;  // -1 for ever

protected:
  ~IFmodKit() = default;
};

// The kit for players: the software mixer on SDL audio (sndmix.h), with no
// hardware channels and no reverb.
IFmodKit *FmodKitSdl();
