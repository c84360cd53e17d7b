// The sound kit for players: the shared software mixer on SDL audio. It
// lists the system's primary driver and the SDL driver behind it, both
// without hardware voices or reverb; sounds are PCM copies and channels are
// the mixer's.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sound/fmodkit.h"
#include "platform/sound/sndmix.h"

namespace {

// The object behind an FkSound handle, made by CreateSound and deleted by SoundRelease. The mode
// is kept because PlaySound takes the loop and 3D bits from it, and ChannelSetLoopCount reads the
// loop bit again later.
struct KitSound {
  MixPcm *pcm;
  uint32_t mode;
};

struct KitChannel {
  MixChannel *c;
  KitSound *sound;
};

int s_systemTag;  // its address is the system handle
bool s_system;
bool s_open;
// An entry outlives its play: it stays until the next PlaySound on that channel overwrites it or
// SoundRelease nulls it. Read it only after Live has accepted the handle.
KitSound *s_channelSounds[MIX_CHANNELS];  // the sound of each channel's latest play

FkSystem *SystemHandle() {
  return (FkSystem *)&s_systemTag;
}

// One system exists at a time, so a handle is good when a system has been created and the address
// matches. Null, and a handle used after SystemRelease, fail here.
bool IsSystem(FkSystem *system) {
  return s_system && system == SystemHandle();
}

// A channel handle names the mixer channel and the play that took it, so a
// handle of an ended or reused channel is told apart.
FkChannel *ChannelHandle(int32_t index, uint32_t serial) {
  // The low byte holds the index plus one, so null cannot pass for channel 0; the serial sits
  // above it. Channel 4 with serial 3 becomes 0x305.
  return (FkChannel *)(uintptr_t)(((uint64_t)serial << 8) | (uint32_t)(index + 1));
}

// Mixer lock held. Null for a handle whose play has ended.
MixChannel *Live(FkChannel *channel, int32_t *index = nullptr) {
  uintptr_t h = (uintptr_t)channel;
  // Undoes ChannelHandle: 0x305 gives slot 5, so channels[4] must be playing with serial 3. If a
  // newer play has taken that channel its serial differs, and the old handle gets null.
  uint32_t slot = (uint32_t)(h & 0xff);
  if (!slot || slot > MIX_CHANNELS)
    return nullptr;
  MixChannel *c = &MixGet()->channels[slot - 1];
  if (!c->playing || c->serial != (uint32_t)((uint64_t)h >> 8))
    return nullptr;
  if (index)
    *index = (int32_t)slot - 1;
  return c;
}

// Holds the mixer lock for a scope, so early returns, including the one inside CHANNEL_OP, give it
// back.
struct Locked {
  Locked() { MixLock(); }
  ~Locked() { MixUnlock(); }
};

// Opens a method whose parameter is named channel. It leaves c and index in scope and keeps the
// lock until the method returns, so the play that was checked is still the one being changed.
#define CHANNEL_OP                  \
  Locked lock;                      \
  int32_t index = 0;                \
  MixChannel *c = Live(channel, &index); \
  (void)index;                      \
  if (!c)                           \
    return FK_ERR_BAD_HANDLE;

// Mixer lock held. Clearing playing also ends the handles, since Live refuses a channel that is
// not playing.
void StopAllLocked() {
  for (MixChannel &c : MixGet()->channels)
    c.playing = false;
}

class CSdlKit final : public IFmodKit {
public:
  int32_t SystemCreate(FkSystem **system) override {
    if (s_system)
      return FK_ERR_FAILED;
    s_system = true;
    *system = SystemHandle();
    return FK_OK;
  }

  int32_t SystemRelease(FkSystem *system) override {
    if (!IsSystem(system))
      return FK_ERR_FAILED;
    {
      // The inner scope gives the lock back before MixClose is called. Sounds are not freed here:
      // their handles stay the caller's to pass to SoundRelease, which asks for no system.
      Locked lock;
      StopAllLocked();
    }
    if (s_open)
      MixClose();
    s_open = false;
    s_system = false;
    return FK_OK;
  }

  int32_t GetNumDrivers(FkSystem *system, int32_t *count) override {
    if (!IsSystem(system))
      return FK_ERR_FAILED;
    *count = 2;
    return FK_OK;
  }

  int32_t GetDriverName(FkSystem *system, int32_t id, char *name, int32_t nameBytes) override {
    if (!IsSystem(system) || id < 0 || id > 1 || nameBytes <= 0)
      return FK_ERR_FAILED;
    // snprintf cuts a long name to nameBytes and still terminates it, which is why a size of zero
    // or less is refused above.
    snprintf(name, (size_t)nameBytes, "%s", id == 0 ? "Primary Sound Driver" : MixDriverName());
    return FK_OK;
  }

  int32_t GetDriverCaps(FkSystem *system, int32_t id, uint32_t *caps, int32_t *minRate,
                        int32_t *maxRate, int32_t *speakerMode) override {
    if (!IsSystem(system) || id < 0 || id > 1)
      return FK_ERR_FAILED;
    // Software only: no hardware emulation flag, no reverb.
    if (caps)
      *caps = 0;
    if (minRate)
      *minRate = (int32_t)MIX_RATE;
    if (maxRate)
      *maxRate = (int32_t)MIX_RATE;
    if (speakerMode)
      *speakerMode = FK_SPEAKERMODE_STEREO;
    return FK_OK;
  }

  // The mixer always has its 128 channels, a stereo output and its own
  // buffer; these choices are accepted and change nothing.
  int32_t SetSoftwareChannels(FkSystem *system, int32_t) override { return Ok(system); }
  int32_t SetSpeakerMode(FkSystem *system, int32_t) override { return Ok(system); }
  int32_t SetDspBufferSize(FkSystem *system, uint32_t, int32_t) override { return Ok(system); }
  int32_t SetOutput(FkSystem *system, int32_t) override { return Ok(system); }

  // Opens the audio once; a second Init fails until SystemRelease clears s_open. If MixOpen fails
  // the flag stays false, so Init can be tried again and SystemRelease will not call MixClose.
  int32_t Init(FkSystem *system, int32_t, uint32_t, void *) override {
    if (!IsSystem(system) || s_open)
      return FK_ERR_FAILED;
    if (!MixOpen())
      return FK_ERR_FAILED;
    s_open = true;
    return FK_OK;
  }

  int32_t GetHardwareChannels(FkSystem *system, int32_t *num2d, int32_t *num3d,
                              int32_t *total) override {
    if (!IsSystem(system))
      return FK_ERR_FAILED;
    *num2d = *num3d = *total = 0;
    return FK_OK;
  }

  int32_t Update(FkSystem *system) override { return Ok(system); }

  int32_t Set3dSettings(FkSystem *system, float, float, float rolloff) override {
    if (!IsSystem(system))
      return FK_ERR_FAILED;
    // Attenuation is a ratio of distances: the distance factor cancels out.
    Locked lock;
    // The Doppler factor is dropped like the distance factor, as the listener and channel setters
    // ignore velocities.
    MixGet()->listener.rolloff = rolloff;
    return FK_OK;
  }

  int32_t Set3dListenerAttributes(FkSystem *system, int32_t listener, const FkVector *pos,
                                  const FkVector *, const FkVector *forward,
                                  const FkVector *up) override {
    if (!IsSystem(system) || listener != 0)
      return FK_ERR_FAILED;
    Locked lock;
    MixListener &l = MixGet()->listener;
    // A null vector leaves the listener's earlier value in place.
    if (pos)
      l.pos[0] = pos->x, l.pos[1] = pos->y, l.pos[2] = pos->z;
    if (forward)
      l.forward[0] = forward->x, l.forward[1] = forward->y, l.forward[2] = forward->z;
    if (up)
      l.up[0] = up->x, l.up[1] = up->y, l.up[2] = up->z;
    return FK_OK;
  }

  int32_t CreateSound(FkSystem *system, const void *data, uint32_t mode,
                      const FkCreateSoundInfo *info, FkSound **sound) override {
    // The size check comes before the other fields are read, because cbsize tells whether the
    // record has the 108-byte layout expected here.
    if (!IsSystem(system) || !data || !info || info->cbsize != (int32_t)sizeof(FkCreateSoundInfo) ||
        info->format != FK_SOUND_FORMAT_PCM16 || info->defaultFrequency <= 0)
      return FK_ERR_FAILED;
    MixPcm *pcm = MixPcmCreate((uint16_t)info->numChannels, (uint32_t)info->defaultFrequency,
                               info->length, data);
    if (!pcm)
      return FK_ERR_FAILED;
    *sound = reinterpret_cast<FkSound *>(new KitSound{pcm, mode});
    return FK_OK;
  }

  int32_t PlaySound(FkSystem *system, int32_t channelId, FkSound *sound, bool paused,
                    FkChannel **channel) override {
    if (!IsSystem(system) || !sound || channelId != FK_CHANNEL_FREE)
      return FK_ERR_FAILED;
    KitSound *s = reinterpret_cast<KitSound *>(sound);
    Locked lock;
    Mixer *m = MixGet();
    int32_t index = MixAcquire(m);
    if (index < 0)
      return FK_ERR_NO_CHANNEL;
    // The lock is held from MixAcquire until the handle is built, so no other lock holder sees the
    // channel started but without its 3D flag, and the serial read below belongs to this play.
    MixStart(m, index, s->pcm, paused, (s->mode & FK_MODE_LOOP_NORMAL) != 0);
    m->channels[index].is3d = (s->mode & FK_MODE_3D) != 0;
    s_channelSounds[index] = s;
    *channel = ChannelHandle(index, m->channels[index].serial);
    return FK_OK;
  }

  int32_t SoundLock(FkSound *sound, uint32_t offset, uint32_t bytes, void **ptr1, void **ptr2,
                    uint32_t *len1, uint32_t *len2) override {
    KitSound *s = reinterpret_cast<KitSound *>(sound);
    if (!s)
      return FK_ERR_FAILED;
    // The mixer takes each pointer with its length, while the kit lists both pointers first; keep
    // the reordering when touching this call.
    return MixPcmLock(s->pcm, offset, bytes, ptr1, len1, ptr2, len2) ? FK_OK : FK_ERR_FAILED;
  }

  int32_t SoundUnlock(FkSound *sound, void *, void *, uint32_t, uint32_t) override {
    KitSound *s = reinterpret_cast<KitSound *>(sound);
    return s && MixPcmUnlock(s->pcm) ? FK_OK : FK_ERR_FAILED;
  }

  int32_t SoundRelease(FkSound *sound) override {
    KitSound *s = reinterpret_cast<KitSound *>(sound);
    if (!s)
      return FK_ERR_FAILED;
    {
      // Its channels stop with it.
      Locked lock;
      MixPcmRelease(s->pcm);
      // Without this, ChannelSetLoopCount could read the mode of a sound that is deleted below.
      for (KitSound *&owner : s_channelSounds)
        if (owner == s)
          owner = nullptr;
    }
    delete s;
    return FK_OK;
  }

  int32_t ChannelStop(FkChannel *channel) override {
    CHANNEL_OP;
    c->playing = false;
    return FK_OK;
  }

  int32_t ChannelSetPaused(FkChannel *channel, bool paused) override {
    CHANNEL_OP;
    // Pausing leaves playing set, so the handle stays valid and ChannelIsPlaying still answers
    // true.
    c->paused = paused;
    return FK_OK;
  }

  int32_t ChannelSetVolume(FkChannel *channel, float volume) override {
    CHANNEL_OP;
    // Clamped to the kit's linear range: 1.5 becomes 1 and -0.2 becomes 0.
    c->volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    return FK_OK;
  }

  int32_t ChannelSetFrequency(FkChannel *channel, float hz) override {
    CHANNEL_OP;
    // The mixer keeps a step relative to its output rate, not hertz, so the rate is converted
    // here.
    c->step = MixStep(hz, MixGet()->outRate);
    return FK_OK;
  }

  int32_t ChannelSetPan(FkChannel *channel, float pan) override {
    CHANNEL_OP;
    c->pan = pan;
    return FK_OK;
  }

  int32_t ChannelSet3dAttributes(FkChannel *channel, const FkVector *pos,
                                 const FkVector *) override {
    CHANNEL_OP;
    if (pos)
      c->pos[0] = pos->x, c->pos[1] = pos->y, c->pos[2] = pos->z;
    return FK_OK;
  }

  int32_t ChannelSet3dMinMaxDistance(FkChannel *channel, float minDistance,
                                     float maxDistance) override {
    CHANNEL_OP;
    c->minDistance = minDistance;
    c->maxDistance = maxDistance;
    return FK_OK;
  }

  int32_t ChannelIsPlaying(FkChannel *channel, bool *playing) override {
    // CHANNEL_OP is not used because an ended or reused handle is an answer here, "not playing",
    // and not an error.
    Locked lock;
    *playing = Live(channel) != nullptr;
    return FK_OK;
  }

  // The upper 32 bits of the mixer's position count whole frames, and a frame is two bytes per
  // channel. Frame 1000 of a stereo sound is therefore reported as byte 4000.
  int32_t ChannelGetPosition(FkChannel *channel, uint32_t *position, uint32_t unit) override {
    CHANNEL_OP;
    if (unit != FK_TIMEUNIT_PCMBYTES)
      return FK_ERR_FAILED;
    *position = (uint32_t)(c->position >> 32) * 2u * c->pcm->channels;
    return FK_OK;
  }

  int32_t ChannelSetLoopCount(FkChannel *channel, int32_t count) override {
    CHANNEL_OP;
    KitSound *s = s_channelSounds[index];
    // Zero turns looping off; any other count loops without being counted down here. A sound
    // created without FK_MODE_LOOP_NORMAL cannot be made to loop by this call.
    c->loop = count != 0 && s && (s->mode & FK_MODE_LOOP_NORMAL);
    return FK_OK;
  }

private:
  static int32_t Ok(FkSystem *system) { return IsSystem(system) ? FK_OK : FK_ERR_FAILED; }
};

// Constant-initialised, so FmodKitSdl can be called even while other files' statics are being
// constructed.
constinit CSdlKit s_kit;

}  // namespace

IFmodKit *FmodKitSdl() {
  return &s_kit;
}
