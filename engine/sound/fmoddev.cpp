/*
 * Plays sounds through the sound kit, which mixes them in software. Init creates the kit system
 * and settles the device name, speaker mode, mixing buffers and output; Shutdown releases it.
 * CreateSound wraps a kit sound in a counted FmodSample with an FmodSound handle on top,
 * DuplicateSound adds handles to the same sample, and PlaySound gives a handle the channel that
 * the volume, pan, pitch and position calls then act on. The device object holds no data: its
 * state is in the statics below, so there is one device per process.
 */
#include "engine/sound/fmoddev.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/refcount.h"
#include "base/rtl/utf.h"
#include "engine/sound/sound.h"

namespace {

// Passed both as the number of software-mixed channels and as the channel count of the kit's Init.
constexpr int32_t CHANNELS = 128;
constexpr uint32_t MIX_BUFFER_SAMPLES = 1024;
// Buffers made without data start from this zeroed block: 8 seconds of
// 16-bit stereo at 44.1 kHz, the largest stream buffer the engine makes.
constexpr uint32_t SILENT_BYTES = 1411200;
constexpr int32_t DEFAULT_MAX_EAX = 3;

// Indexed by s_eaxSupport, so it needs an entry for each value EaxSupport returns: 0, 2, 3 and 4.
const char *const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// Owns one kit sound. The count is the number of FmodSound handles on it, and the last one to go
// releases the kit sound.
struct FmodSample {
  CRefCount refs{1};
  FkSound *sound;
};

// What a DeviceSound pointer really points to. Its count covers AddRefSound on this handle and is
// separate from the sample's. The channel is null until a play succeeds.
struct FmodSound {
  CRefCount refs{1};
  FmodSample *sample;
  FkChannel *channel;
  FkSound *GetSound() const { return sample ? sample->sound : nullptr; }
  FkChannel *GetChannel() const { return channel; }
};

constinit CCritSect s_lock;
IFmodKit *s_kit;
FkSystem *s_system;
int32_t s_driverCount;
char16_t s_deviceName[SND_DEVICE_NAME_MAX_CHARS + 1] = u"Unknown Device";
// What the matched driver can do; s_eaxLevel is the same figure held to s_maxEaxLevel.
int32_t s_eaxSupport;
int32_t s_eaxLevel;
int32_t s_maxEaxLevel = DEFAULT_MAX_EAX;
int32_t s_voices2d;
int32_t s_voices3d;
int32_t s_speakerMode;
int32_t s_optimizeStereo;
// Multiplied by a sound's range, these two give its minimum and maximum distance.
float s_nearFactor = SND_3D_INITIAL_NEAR_FACTOR;
float s_farFactor = SND_3D_INITIAL_FAR_FACTOR;
float s_defaultRange = SND_3D_INITIAL_RANGE;
float s_rolloff = SND_3D_INITIAL_ROLLOFF;
// Stays set across Shutdown, so the device section enters the error report once per process.
bool s_reportWritten;
uint8_t s_silent[SILENT_BYTES];

struct Locked {
  Locked() { s_lock.Enter(); }
  ~Locked() { s_lock.Leave(); }
};

IFmodKit *Kit() {
  return s_kit;
}

// Valid only for pointers from this device's CreateSound or DuplicateSound.
FmodSound *AsFmod(DeviceSound *sound) {
  return reinterpret_cast<FmodSound *>(sound);
}

// The operations that need a played sound.
FmodSound *Played(DeviceSound *sound) {
  FmodSound *s = AsFmod(sound);
  // A play the kit refused leaves a new sound without a channel, so it fails here just like one
  // never played.
  ASSERT_MSG(s && s->GetChannel(), "fmodsound && fmodsound->GetChannel()");
  return s;
}

FmodSound *WithSample(DeviceSound *sound) {
  FmodSound *s = AsFmod(sound);
  ASSERT_MSG(s && s->GetSound(), "fmodsound && fmodsound->GetSound()");
  return s;
}

// A driver can report several bits, so the highest is tested first: EAX 2 and EAX 4 together give
// 4.
int32_t EaxSupport(uint32_t caps) {
  if (caps & FK_CAPS_REVERB_EAX4)
    return 4;
  if (caps & FK_CAPS_REVERB_EAX3)
    return 3;
  if (caps & FK_CAPS_REVERB_EAX2)
    return 2;
  return 0;
}

FkVector Vec(const float v[3]) {
  return {v[0], v[1], v[2]};
}

// Takes a handle whose count has run out. The destructor is called by hand because the object was
// placed in memory from MEM_ALLOC, which delete must not free.
void DestroySound(FmodSound *s) {
  if (s->channel) {
    Locked lock;
    Kit()->ChannelStop(s->channel);
  }
  s->~FmodSound();
  MemFree(s);
}

// Names the device after the driver the system's primary driver stands for:
// the first other driver whose capabilities equal the primary's.
void WalkDrivers() {
  // Until the primary driver has been met, drivers are compared with this empty reference, so an
  // earlier one with no capabilities, zero rates and stereo matches it.
  uint32_t refCaps = 0;
  int32_t refMin = 0, refMax = 0, refMode = FK_SPEAKERMODE_STEREO;
  for (int32_t i = 0; i < s_driverCount; ++i) {
    // Zeroed here and terminated after the call, so strcmp gets a proper string even if the kit
    // writes nothing or fills the buffer.
    char name[FK_DRIVER_NAME_CHARS] = {};
    Kit()->GetDriverName(s_system, i, name, (int32_t)sizeof(name));
    name[sizeof(name) - 1] = 0;
    uint32_t caps = 0;
    int32_t minRate = 0, maxRate = 0, mode = 0;
    if (!strcmp(name, "Primary Sound Driver")) {
      Kit()->GetDriverCaps(s_system, i, &refCaps, &refMin, &refMax, &refMode);
      continue;
    }
    Kit()->GetDriverCaps(s_system, i, &caps, &minRate, &maxRate, &mode);
    if (caps == refCaps && minRate == refMin && maxRate == refMax && mode == refMode) {
      UtfToUtf16(s_deviceName, name, SND_DEVICE_NAME_MAX_CHARS + 1);
      s_eaxSupport = EaxSupport(caps);
      // The cap is applied only here, so a new maximum takes effect at the next Init. Support 4
      // under a maximum of 3 gives 3.
      s_eaxLevel = s_eaxSupport < s_maxEaxLevel ? s_eaxSupport : s_maxEaxLevel;
      return;
    }
  }
}

// More buffers ride out longer stalls but add delay: at 44.1 kHz, 4 buffers of 1024 samples hold
// about 93 ms and 10 about 232 ms. Emulated hardware is tested first, so the fast buffer setting
// can't lower its 10.
int32_t MixBufferCount(uint32_t caps) {
  if (caps & FK_CAPS_HARDWARE_EMULATED)
    return 10;
  if (SndGetVariable(SND_VAR_FAST_BUFFER))
    return 4;
  switch (SndGetQuality()) {
    case 0:
    case 1: return 8;
    case 2: return 6;
    default: return 4;
  }
}

// The caller holds s_lock. A failure after SystemCreate leaves s_system set, so Shutdown has to
// run before the next Init or the assertion fires.
bool InitLocked() {
  ASSERT_MSG(!s_system, "!s_system");
  if (!SndGetOwnerWindow() || Kit()->SystemCreate(&s_system) != FK_OK) {
    s_system = nullptr;
    return false;
  }
  // WalkDrivers writes the name only on a match, so the name from an earlier Init has to be
  // cleared first.
  UtfToUtf16(s_deviceName, "Unknown Device", SND_DEVICE_NAME_MAX_CHARS + 1);
  // If the kit can't count its drivers this stays 0 and the walk does nothing.
  s_driverCount = 0;
  Kit()->GetNumDrivers(s_system, &s_driverCount);
  WalkDrivers();

  uint32_t caps = 0;
  int32_t mode = 0;
  // The channel count, speaker mode, buffer size and output have to be set before the kit's Init,
  // which opens the output with them.
  if (Kit()->SetSoftwareChannels(s_system, CHANNELS) != FK_OK ||
      Kit()->GetDriverCaps(s_system, 0, &caps, nullptr, nullptr, &mode) != FK_OK)
    return false;
  switch (mode) {
    case FK_SPEAKERMODE_SURROUND: s_speakerMode = SND_SPEAKERS_SURROUND; break;
    case FK_SPEAKERMODE_5POINT1: s_speakerMode = SND_SPEAKERS_5_1; break;
    case FK_SPEAKERMODE_7POINT1: s_speakerMode = SND_SPEAKERS_7_1; break;
    default: s_speakerMode = SND_SPEAKERS_STEREO; break;
  }
  // s_speakerMode keeps the driver's own layout even when stereo is forced: a 5.1 driver is still
  // reported as 5.1 while the kit mixes two channels.
  Kit()->SetSpeakerMode(s_system, s_optimizeStereo ? FK_SPEAKERMODE_STEREO : mode);
  Kit()->SetDspBufferSize(s_system, MIX_BUFFER_SAMPLES, MixBufferCount(caps));
  if (SndGetVariable(SND_VAR_OUTPUT_WINMM)) {
    Kit()->SetOutput(s_system, FK_OUTPUT_WINMM);
    // Replaces the size set just above, so WinMM gets 10 buffers whatever the quality.
    Kit()->SetDspBufferSize(s_system, MIX_BUFFER_SAMPLES, 10);
  } else if (SndGetVariable(SND_VAR_OUTPUT_ASIO)) {
    Kit()->SetOutput(s_system, FK_OUTPUT_ASIO);
  }

  int32_t total = 0;
  if (Kit()->Init(s_system, CHANNELS, 0, nullptr) != FK_OK ||
      Kit()->GetHardwareChannels(s_system, &s_voices2d, &s_voices3d, &total) != FK_OK)
    return false;

  if (!s_reportWritten) {
    s_reportWritten = true;
    char text[256];
    snprintf(text, sizeof(text),
             "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
             s_voices3d, s_voices2d, EAX_NAMES[s_eaxSupport], s_driverCount);
    ErrReportSection("DirectSound Device Info", text);
  }
  return true;
}

class CFmodDevice final : public ISndDevice {
public:
  void AddRefSound(DeviceSound *sound) override {
    ASSERT_MSG(sound, "fmodsound");
    AsFmod(sound)->refs.AddRef();
  }

  // Returns a handle with one reference, or null if the kit refuses the sound. Null data means a
  // silent buffer of the given size.
  DeviceSound *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes,
                           const void *data) override {
    uint32_t mode = FK_MODE_OPENRAW | FK_MODE_OPENMEMORY | FK_MODE_SOFTWARE | FK_MODE_2D;
    mode |= (flags & SND_FLAGS_DEVICE_LOOP) ? FK_MODE_LOOP_NORMAL : FK_MODE_LOOP_OFF;
    // 2-D (0x8) plus 0x8 carries into 3-D (0x10).
    if (flags & SND_FLAG_3D)
      mode += FK_MODE_3D_WORLDRELATIVE | FK_MODE_2D;
    FkCreateSoundInfo info;
    // The kit recognises the structure by cbsize and takes zero in the other fields as not given.
    memset(&info, 0, sizeof(info));
    info.cbsize = (int32_t)sizeof(info);
    info.length = bytes;
    info.numChannels = format->channels;
    info.defaultFrequency = (int32_t)format->samplesPerSec;
    // Fixed, whatever sample width the format names, so the data has to be 16-bit.
    info.format = FK_SOUND_FORMAT_PCM16;

    FkSound *kitSound = nullptr;
    void *own = nullptr;
    {
      Locked lock;
      ASSERT_MSG(s_system, "s_system");
      // The shared block is zeroed and handed over under the lock, so two threads never use it at
      // once.
      if (!data && bytes <= SILENT_BYTES) {
        memset(s_silent, 0, bytes);
        data = s_silent;
      } else if (!data) {
        // A plug-in stream at a high rate wants more than the silent block:
        // it gets zeroes of its own size (the kit copies them).
        own = MEM_ALLOC(bytes, 0);
        memset(own, 0, bytes);
        data = own;
      }
      // The result is checked only after the temporary block is freed, so a refusal doesn't leak
      // it.
      int32_t result = Kit()->CreateSound(s_system, data, mode, &info, &kitSound);
      if (own)
        MemFree(own);
      if (result != FK_OK)
        return nullptr;
    }
    // Made only once the kit has accepted the sound, so the failure path has nothing to undo. Both
    // counts start at 1.
    FmodSample *sample = new (MEM_ALLOC(sizeof(FmodSample), 0)) FmodSample;
    sample->sound = kitSound;
    FmodSound *s = new (MEM_ALLOC(sizeof(FmodSound), 0)) FmodSound;
    s->sample = sample;
    s->channel = nullptr;
    return reinterpret_cast<DeviceSound *>(s);
  }

  // Does nothing when no system is up, and also clears away what a failed Init left behind.
  void Shutdown() override {
    Locked lock;
    if (s_system) {
      Kit()->SystemRelease(s_system);
      s_system = nullptr;
    }
  }

  // Copies no audio: the new handle shares the sample but has its own channel, so it plays
  // independently of the source.
  DeviceSound *DuplicateSound(DeviceSound *sound) override {
    FmodSound *source = WithSample(sound);
    source->sample->refs.AddRef();
    FmodSound *s = new (MEM_ALLOC(sizeof(FmodSound), 0)) FmodSound;
    s->sample = source->sample;
    s->channel = nullptr;
    return reinterpret_cast<DeviceSound *>(s);
  }

  int32_t HasFailed() override { return 0; }
  int32_t GetHardwareBufferCount() override { return 0; }
  const char16_t *GetDeviceName() override { return s_deviceName; }
  int32_t GetEaxLevel() override { return s_eaxLevel; }
  int32_t Get2dVoiceCount() override { return s_voices2d; }
  int32_t Get3dVoiceCount() override { return s_voices3d; }

  // The position is in bytes. For a sound never played it returns 0 and leaves *position
  // untouched.
  int32_t GetPlayPosition(DeviceSound *sound, uint32_t *position) override {
    FmodSound *s = AsFmod(sound);
    ASSERT_MSG(s, "fmodsound");
    if (!s->channel)
      return 0;
    Locked lock;
    return Kit()->ChannelGetPosition(s->channel, position, FK_TIMEUNIT_PCMBYTES) == FK_OK;
  }

  int32_t GetSpeakerMode() override { return s_speakerMode; }
  const char16_t *GetVendorName() override { return u"Unknown Vendor"; }

  int32_t Init() override {
    Locked lock;
    if (s_kit && InitLocked())
      return 1;
    LogMsg(2, u"Unable to initialize FMod.");
    return 0;
  }

  // A range past the end wraps: 200 bytes at offset 300 of a 400-byte sound come back as two spans
  // of 100. The second pair may be null, but first and firstBytes go straight to the kit.
  int32_t LockSound(DeviceSound *sound, uint32_t offset, uint32_t bytes, void **first,
                    uint32_t *firstBytes, void **second, uint32_t *secondBytes) override {
    FmodSound *s = WithSample(sound);
    void *p2 = nullptr;
    uint32_t l2 = 0;
    Locked lock;
    if (Kit()->SoundLock(s->GetSound(), offset, bytes, first, &p2, firstBytes, &l2) != FK_OK)
      return 0;
    if (second)
      *second = p2;
    if (secondBytes)
      *secondBytes = l2;
    return 1;
  }

  // Starts the channel paused, sets it up and unpauses it last, so nothing is heard at a wrong
  // volume, pan or place. If the kit refuses, the sound keeps the channel it had.
  void PlaySound(const SndPlayInfo *info, const SndWaveFormat *format,
                 DeviceSound *sound) override {
    FmodSound *s = WithSample(sound);
    {
      Locked lock;
      ASSERT_MSG(s_system, "s_system");
      FkChannel *channel = nullptr;
      if (Kit()->PlaySound(s_system, FK_CHANNEL_FREE, s->GetSound(), true, &channel) != FK_OK)
        return;
      s->channel = channel;
    }
    // Needs the channel stored just above, and takes the lock itself, which is why the first lock
    // ends before it.
    SetVolume(sound, info->effectiveVolume);
    Locked lock;
    if (info->flags & SND_FLAGS_DEVICE_LOOP)
      Kit()->ChannelSetLoopCount(s->channel, -1);
    if (info->flags & SND_FLAG_2D_PAN)
      Kit()->ChannelSetPan(s->channel, info->pan);
    // Pitch is a ratio to the recorded rate: 44100 at 1.5 plays at 66150.
    if (info->flags & SND_FLAG_PITCH)
      Kit()->ChannelSetFrequency(s->channel, (float)format->samplesPerSec * info->pitch);
    if (info->flags & SND_FLAG_3D) {
      // A range of 40 with factors 0.5 and 10 gives distances 20 and 400.
      float range = (info->flags & SND_FLAG_RANGE) ? info->range : s_defaultRange;
      Kit()->ChannelSet3dMinMaxDistance(s->channel, range * s_nearFactor, range * s_farFactor);
      FkVector pos = Vec(info->pos);
      // Zero velocity means no Doppler shift.
      FkVector zero = {0.0f, 0.0f, 0.0f};
      Kit()->ChannelSet3dAttributes(s->channel, &pos, &zero);
    }
    Kit()->ChannelSetPaused(s->channel, false);
  }

  // Takes null as not playing, unlike the calls that assert, and counts a kit error the same way.
  int32_t IsPlaying(DeviceSound *sound) override {
    FmodSound *s = AsFmod(sound);
    if (!s || !s->channel)
      return 0;
    Locked lock;
    bool playing = false;
    if (Kit()->ChannelIsPlaying(s->channel, &playing) != FK_OK)
      return 0;
    return playing;
  }

  // Drops one reference to the handle; only the last goes on to drop the handle's hold on the
  // sample. If other handles still share the sample, the kit sound stays and DestroySound stops
  // just this handle's channel.
  void ReleaseSound(DeviceSound *sound) override {
    FmodSound *s = AsFmod(sound);
    ASSERT_MSG(s, "fmodsound");
    if (!s->refs.Release())
      return;
    if (FmodSample *sample = s->sample) {
      if (sample->refs.Release()) {
        {
          Locked lock;
          Kit()->SoundRelease(sample->sound);
        }
        sample->~FmodSample();
        MemFree(sample);
        // The kit stopped the channel with its sound.
        s->channel = nullptr;
      }
      s->sample = nullptr;
    }
    DestroySound(s);
  }

  void SetMaxEaxLevel(int32_t level) override { s_maxEaxLevel = level; }
  void SetMaxHardwareBuffers(int32_t) override {}
  void SetOptimizeStereo(int32_t on) override { s_optimizeStereo = on; }

  // Needs a running system. Only the rolloff goes to the kit; the factors and default range are
  // kept for PlaySound, so they affect sounds played from now on.
  void Set3dSettings(float rolloff, float nearFactor, float farFactor,
                     float defaultRange) override {
    Locked lock;
    ASSERT_MSG(s_system, "s_system");
    s_rolloff = rolloff;
    s_nearFactor = nearFactor;
    s_farFactor = farFactor;
    s_defaultRange = defaultRange;
    Kit()->Set3dSettings(s_system, 1.0f, SND_METRES_PER_UNIT, rolloff);
  }

  void ClearFailure() override {}

  // Lets the current pass run to its end instead of cutting the sound off.
  void StopLooping(DeviceSound *sound) override {
    FmodSound *s = Played(sound);
    Locked lock;
    Kit()->ChannelSetLoopCount(s->channel, 0);
  }

  void Update() override {
    Locked lock;
    ASSERT_MSG(s_system, "s_system");
    Kit()->Update(s_system);
  }

  // Returns the kit's result code, FK_OK on success, as do SetPan, SetSoundPosition, SetVolume and
  // UnlockSound; LockSound and GetPlayPosition return 1 or 0.
  int32_t SetFrequency(DeviceSound *sound, uint32_t samplesPerSec) override {
    FmodSound *s = Played(sound);
    Locked lock;
    return Kit()->ChannelSetFrequency(s->channel, (float)samplesPerSec);
  }

  void UpdateListener(const float position[3], const float facing[3]) override {
    Locked lock;
    ASSERT_MSG(s_system, "s_system");
    FkVector pos = Vec(position), forward = Vec(facing);
    FkVector zero = {0.0f, 0.0f, 0.0f}, up = {0.0f, 0.0f, -1.0f};
    Kit()->Set3dListenerAttributes(s_system, 0, &pos, &zero, &forward, &up);
  }

  void SetReverb(const SndReverbProperties *) override {}

  int32_t SetPan(DeviceSound *sound, float pan) override {
    FmodSound *s = Played(sound);
    Locked lock;
    return Kit()->ChannelSetPan(s->channel, pan);
  }

  int32_t SetSoundPosition(DeviceSound *sound, float x, float y, float z) override {
    FmodSound *s = Played(sound);
    FkVector pos = {x, y, z}, zero = {0.0f, 0.0f, 0.0f};
    Locked lock;
    return Kit()->ChannelSet3dAttributes(s->channel, &pos, &zero);
  }

  void SetSoundReverb(DeviceSound *, const SndSoundReverb *) override {}

  int32_t SetVolume(DeviceSound *sound, int32_t millibels) override {
    FmodSound *s = Played(sound);
    if (millibels > 0)
      millibels = 0;
    if (millibels < -10000)
      millibels = -10000;
    // 2000 millibels are a factor of 10 in amplitude: -2000 gives 0.1 and the lower limit of
    // -10000 gives 0.00001.
    float gain = powf(10.0f, (float)millibels / 2000.0f);
    Locked lock;
    return Kit()->ChannelSetVolume(s->channel, gain);
  }

  int32_t UnlockSound(DeviceSound *sound, void *first, uint32_t firstBytes, void *second,
                      uint32_t secondBytes) override {
    FmodSound *s = WithSample(sound);
    Locked lock;
    // The kit takes both pointers first and then both lengths, unlike this method.
    return Kit()->SoundUnlock(s->GetSound(), first, second, firstBytes, secondBytes);
  }
};

constinit CFmodDevice s_device;

}  // namespace

ISndDevice *FmodDevice() {
  return &s_device;
}

// Every call looks the kit up afresh, so change it only while no system is up; otherwise the old
// system's pointer would go to the new kit.
void FmodDeviceSetKit(IFmodKit *kit) {
  Locked lock;
  s_kit = kit;
}
