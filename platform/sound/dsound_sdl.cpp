// The DirectSound-style system for players: the shared software mixer on
// SDL audio. Secondary buffers are PCM the mixer plays on a channel of its
// own while the buffer plays; there are no hardware buffers (a request for
// one is refused) and no property sets, so no environmental reverb. 3-D
// settings take effect at once, deferred or not.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sound/dsound.h"
#include "platform/sound/sndmix.h"

namespace {

// The one device's identity: Enumerate and GetDeviceId both report it, so a default looked up by
// alias matches the enumerated entry.
const DsGuid SDL_DEVICE_GUID = {0x5D1A0D10, 0x0001, 0x4E7A, {0x9B, 0x51, 0, 0, 0, 0, 0, 1}};
constexpr float DEFAULT_MIN_DISTANCE = 1.0f;
constexpr float DEFAULT_MAX_DISTANCE = 1e9f;

// Holds the mixer lock for a scope, so early returns give it back too.
struct Locked {
  Locked() { MixLock(); }
  ~Locked() { MixUnlock(); }
};

// Turns hundredths of a decibel into a linear factor, with 2000 to each power of ten: 0 gives 1.0,
// -2000 gives 0.1, and -10000 gives 0.00001, which is tiny but not zero.
float Gain(int32_t millibels) {
  return powf(10.0f, (float)millibels / 2000.0f);
}

class SBuffer;

// The 3-D side of an SBuffer, embedded in it. It has no count of its own: Release drops a
// reference of the owner, so the owner lives as long as this interface is held.
class S3dBuffer final : public IDs3dBuffer {
public:
  SBuffer *owner = nullptr;
  uint32_t Release() override;
  DsResult SetPosition(float x, float y, float z, uint32_t) override;
  DsResult SetMinDistance(float distance, uint32_t) override;
  DsResult SetMaxDistance(float distance, uint32_t) override;
};

// Writes straight into the mixer's one listener, so settings made through different primary
// buffers overwrite each other. References are counted on the owner, as for S3dBuffer.
class SListener final : public IDs3dListener {
public:
  SBuffer *owner = nullptr;
  uint32_t Release() override;
  DsResult SetDistanceFactor(float, uint32_t) override { return DS_OK; }
  DsResult SetRolloffFactor(float factor, uint32_t) override {
    Locked lock;
    MixGet()->listener.rolloff = factor;
    return DS_OK;
  }
  DsResult SetPosition(float x, float y, float z, uint32_t) override {
    Locked lock;
    float *p = MixGet()->listener.pos;
    p[0] = x, p[1] = y, p[2] = z;
    return DS_OK;
  }
  DsResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                          uint32_t) override {
    Locked lock;
    MixListener &l = MixGet()->listener;
    l.forward[0] = fx, l.forward[1] = fy, l.forward[2] = fz;
    l.up[0] = tx, l.up[1] = ty, l.up[2] = tz;
    return DS_OK;
  }
  DsResult CommitDeferredSettings() override { return DS_OK; }
};

// A buffer keeps its settings here and copies them to a mixer channel when it starts and on each
// change while it plays. It owns one reference to its PCM, which duplicates may share.
class SBuffer final : public IDsBuffer {
public:
  std::atomic<uint32_t> refs{1};
  uint32_t flags = 0;
  SndWaveFormat format = {};
  MixPcm *pcm = nullptr;  // null for the primary buffer
  int32_t channel = -1;   // the mixer channel of the current play
  // The channel's serial as read when this play began. Channels are reused, so the index alone
  // does not prove that the sound on it is still this buffer's.
  uint32_t serial = 0;
  // Where the next Play starts, and the position reported while nothing plays.
  uint32_t stoppedPosition = 0;  // frames
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;  // 0: the format's rate
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float minDistance = DEFAULT_MIN_DISTANCE;
  float maxDistance = DEFAULT_MAX_DISTANCE;
  S3dBuffer side3d;
  SListener listener;

  SBuffer() {
    side3d.owner = this;
    listener.owner = this;
  }

  // Mixer lock held. The channel of the current play, null once it ended.
  MixChannel *Live() {
    if (channel < 0)
      return nullptr;
    MixChannel *c = &MixGet()->channels[channel];
    // With a different serial the channel has gone to another play and must not be touched. With
    // the same serial but not playing, this buffer's own sound has finished.
    if (c->serial != serial || !c->playing) {
      if (c->serial == serial)
        stoppedPosition = 0;  // played to its end
      // Forgetting the channel makes later calls return early and lets Play acquire a new one.
      channel = -1;
      return nullptr;
    }
    return c;
  }

  // Mixer lock held.
  void Apply(MixChannel *c) {
    c->volume = Gain(volume);
    // Scales -10000..10000 to -1..1, so a pan of -5000 becomes -0.5.
    c->pan = (float)pan / 10000.0f;
    c->step = MixStep((float)(frequency ? frequency : format.samplesPerSec), MixGet()->outRate);
    c->is3d = (flags & DSBCAPS_CTRL3D) != 0;
    c->muteAtMax = (flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0;
    memcpy(c->pos, pos, sizeof(pos));
    c->minDistance = minDistance;
    c->maxDistance = maxDistance;
  }

  uint32_t AddRef() override { return ++refs; }

  uint32_t Release() override {
    uint32_t left = --refs;
    if (left)
      return left;
    {
      // The channel must stop before the PCM reference goes, since the channel plays from that
      // PCM. Both happen under one lock, so the mixer cannot run between them.
      Locked lock;
      if (MixChannel *c = Live())
        c->playing = false;
      if (pcm)
        MixPcmRelease(pcm);
    }
    delete this;
    return 0;
  }

  DsResult GetCaps(DsBufferCaps *caps) override {
    caps->flags = flags;
    // The primary buffer has no PCM and reports a size of 0.
    caps->bufferBytes = pcm ? pcm->Bytes() : 0;
    return DS_OK;
  }

  DsResult GetFormat(SndWaveFormat *out) override {
    *out = format;
    return DS_OK;
  }

  DsResult GetCurrentPosition(uint32_t *play, uint32_t *write) override {
    if (!pcm)
      return DSERR_INVALIDPARAM;
    Locked lock;
    MixChannel *c = Live();
    // The upper 32 bits of a channel position are whole frames, the lower 32 the fraction.
    uint32_t frames = c ? (uint32_t)(c->position >> 32) : stoppedPosition;
    // The modulo keeps the result inside the buffer: frame 1500 of a 1000-frame stereo buffer is
    // frame 500, which is byte 2000 at 4 bytes a frame. An empty PCM skips the division and gives
    // 0.
    uint32_t bytes = pcm->Frames() ? frames % pcm->Frames() * 2u * pcm->channels : 0;
    if (play)
      *play = bytes;
    // The write cursor equals the play cursor; no gap between them is modelled.
    if (write)
      *write = bytes;
    return DS_OK;
  }

  DsResult GetStatus(uint32_t *status) override {
    Locked lock;
    *status = Live() ? (uint32_t)DSBSTATUS_PLAYING : 0u;
    return DS_OK;
  }

  DsResult Lock(uint32_t offset, uint32_t bytes, void **ptr1, uint32_t *len1, void **ptr2,
                uint32_t *len2, uint32_t) override {
    if (!pcm || !MixPcmLock(pcm, offset, bytes, ptr1, len1, ptr2, len2))
      return DSERR_INVALIDPARAM;
    return DS_OK;
  }

  DsResult Unlock(void *, uint32_t, void *, uint32_t) override {
    return pcm && MixPcmUnlock(pcm) ? DS_OK : DSERR_INVALIDPARAM;
  }

  DsResult Play(uint32_t, uint32_t, uint32_t playFlags) override {
    if (!pcm)
      return DS_OK;  // the primary buffer always runs
    bool loop = (playFlags & DSBPLAY_LOOPING) != 0;
    Locked lock;
    // A buffer that is already playing takes only the new loop flag. It goes on from where it is
    // and uses no second channel.
    if (MixChannel *c = Live()) {
      c->loop = loop;
      return DS_OK;
    }
    Mixer *m = MixGet();
    int32_t index = MixAcquire(m);
    // No channel could be had; the buffer stays as it was and Play may be tried again.
    if (index < 0)
      return DSERR_GENERIC;
    MixStart(m, index, pcm, false, loop);
    MixChannel *c = &m->channels[index];
    // Position and settings go in after MixStart but under the same lock, so the channel is not
    // mixed without them. The serial is read after the start too, as it must name this play.
    c->position = (uint64_t)stoppedPosition << 32;
    Apply(c);
    channel = index;
    serial = c->serial;
    return DS_OK;
  }

  DsResult Restore() override { return DS_OK; }

  DsResult SetFormat(const SndWaveFormat *f) override {
    if (!f)
      return DSERR_INVALIDPARAM;
    format = *f;  // the output format is the mixer's, whatever the primary asks
    return DS_OK;
  }

  DsResult SetVolume(int32_t v) override {
    if (v > 0 || v < -10000)
      return DSERR_INVALIDPARAM;
    return Set([&] { volume = v; });
  }

  DsResult SetPan(int32_t p) override {
    if (p < -10000 || p > 10000)
      return DSERR_INVALIDPARAM;
    return Set([&] { pan = p; });
  }

  DsResult SetFrequency(uint32_t hz) override {
    return Set([&] { frequency = hz; });
  }

  DsResult Get3dBuffer(IDs3dBuffer **out) override {
    // Only secondary buffers created with 3-D control have this interface; GetListener below takes
    // the opposite case, the primary.
    if (!(flags & DSBCAPS_CTRL3D) || !pcm)
      return DSERR_GENERIC;
    // The interface's Release pays this reference back.
    AddRef();
    *out = &side3d;
    return DS_OK;
  }

  DsResult GetPropertySet(IDsPropertySet **) override { return DSERR_GENERIC; }

  DsResult GetListener(IDs3dListener **out) override {
    if (pcm || !(flags & DSBCAPS_CTRL3D))
      return DSERR_GENERIC;
    AddRef();
    *out = &listener;
    return DS_OK;
  }

  template <typename F>
  DsResult Set(F change) {
    // Makes the change under the lock and sends all settings to the channel if one is live. An
    // idle buffer just keeps the value until Play applies it.
    Locked lock;
    change();
    if (MixChannel *c = Live())
      Apply(c);
    return DS_OK;
  }
};

uint32_t S3dBuffer::Release() {
  return owner->Release();
}
DsResult S3dBuffer::SetPosition(float x, float y, float z, uint32_t) {
  return owner->Set([&] { owner->pos[0] = x, owner->pos[1] = y, owner->pos[2] = z; });
}
DsResult S3dBuffer::SetMinDistance(float distance, uint32_t) {
  return owner->Set([&] { owner->minDistance = distance; });
}
DsResult S3dBuffer::SetMaxDistance(float distance, uint32_t) {
  return owner->Set([&] { owner->maxDistance = distance; });
}
uint32_t SListener::Release() {
  return owner->Release();
}

bool ValidFormat(const SndWaveFormat *f) {
  // Accepts 16-bit mono or stereo PCM at any rate but zero; the block must be 2 bytes for mono and
  // 4 for stereo.
  return f && f->formatTag == SND_WAVE_FORMAT_PCM && f->bitsPerSample == 16 &&
         (f->channels == 1 || f->channels == 2) && f->samplesPerSec &&
         f->blockAlign == 2 * f->channels;
}

// The single static device. Release does not count: the first call closes the mixer, and further
// calls do nothing until Create opens it again.
class SDevice final : public IDirectSound {
public:
  bool live = false;

  uint32_t Release() override {
    if (live)
      MixClose();
    live = false;
    return 0;
  }
  DsResult GetCaps() override { return DS_OK; }
  DsResult GetSpeakerConfig(uint32_t *config) override {
    *config = DSSPEAKER_STEREO;
    return DS_OK;
  }
  DsResult SetSpeakerConfig(uint32_t) override { return DS_OK; }
  DsResult SetCooperativeLevel(void *, uint32_t) override { return DS_OK; }

  DsResult CreateSoundBuffer(const DsBufferDesc *desc, IDsBuffer **out) override {
    // Both description sizes pass, because the algorithm field, the only part the short one lacks,
    // is not read.
    if (!desc || (desc->size != DS_BUFFER_DESC_BYTES && desc->size != DS_BUFFER_DESC_BYTES_V1))
      return DSERR_INVALIDPARAM;
    // The mixer is all software.
    if (desc->flags & DSBCAPS_LOCHARDWARE)
      return DSERR_INVALIDPARAM;
    SBuffer *b = nullptr;
    // The primary gets no PCM, and any format in the description is ignored; its format stays zero
    // until SetFormat.
    if (desc->flags & DSBCAPS_PRIMARYBUFFER) {
      b = new SBuffer;
    } else {
      // Format and PCM are checked before the buffer object is made, so a refused request leaves
      // nothing to free.
      if (!ValidFormat(desc->format))
        return DSERR_INVALIDPARAM;
      MixPcm *pcm = MixPcmCreate(desc->format->channels, desc->format->samplesPerSec,
                                 desc->bufferBytes, nullptr);
      if (!pcm)
        return DSERR_INVALIDPARAM;
      b = new SBuffer;
      b->pcm = pcm;
      b->format = *desc->format;
    }
    b->flags = desc->flags;
    *out = b;
    return DS_OK;
  }

  DsResult DuplicateSoundBuffer(IDsBuffer *source, IDsBuffer **out) override {
    // The source must be a buffer of this device, since the cast is not checked.
    SBuffer *src = static_cast<SBuffer *>(source);
    if (!src || !src->pcm)
      return DSERR_INVALIDPARAM;
    SBuffer *b = new SBuffer;
    // Volume, pan and frequency carry over; the 3-D position and distances start at their
    // defaults, and the copy is not playing.
    b->flags = src->flags;
    b->format = src->format;
    b->volume = src->volume;
    b->pan = src->pan;
    b->frequency = src->frequency;
    {
      Locked lock;
      // The sound data is shared, not copied: what is written through one buffer is heard from the
      // other.
      MixPcmAddRef(src->pcm);
    }
    b->pcm = src->pcm;
    *out = b;
    return DS_OK;
  }
};

SDevice s_device;

DsResult Create(IDirectSound **out) {
  // Only one device may be live. The flag is tested first, so a second Create fails without
  // opening the mixer again.
  if (s_device.live || !MixOpen())
    return DSERR_NODRIVER;
  s_device.live = true;
  *out = &s_device;
  return DS_OK;
}

DsResult Enumerate(DsEnumProc proc, void *context) {
  // The default entry comes first, without a GUID; if the callback returns false there, the real
  // device is not reported.
  if (proc(nullptr, "Primary Sound Driver", "", context))
    proc(&SDL_DEVICE_GUID, MixDriverName(), "sdl", context);
  return DS_OK;
}

DsResult GetDeviceId(const DsGuid *, DsGuid *out) {
  *out = SDL_DEVICE_GUID;
  return DS_OK;
}

// The mixer stands for the driver file: the device is named after the SDL
// driver and the vendor after SDL, with SDL's version.
bool DriverFileInfo(const char *, DsDriverFileInfo *out) {
  *out = {};
  out->versionBlockBytes = 1;
  out->hasFixedInfo = true;
  // The major version sits in the high word: 2 << 16 is 0x00020000, read as 2.0. The low half of
  // the version stays zero.
  out->versionMS = (uint32_t)(2 << 16);
  out->hasUsEnglishUnicode = true;
  snprintf(out->company, sizeof(out->company), "%s", "SDL");
  return true;
}

const DsLibrary s_library = {Create, Enumerate, GetDeviceId, DriverFileInfo};

}  // namespace

const DsLibrary *DsLoadSdl(const char *name) {
  // The name must match exactly, case included; null is tested first because strcmp cannot take
  // it.
  return name && !strcmp(name, "dsound.dll") ? &s_library : nullptr;
}
