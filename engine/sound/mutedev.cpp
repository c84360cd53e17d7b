/*
 * Keeps time for sounds without producing output. CreateSound makes a record of byte length,
 * format and play position; PlaySound starts it; Update and UpdateListener move the playing
 * records on through Advance, and GetPlayPosition and IsPlaying report the result. Sample data is
 * discarded: LockSound hands out one shared scratch buffer whatever sound it is given, so a lock
 * must be followed by UnlockSound before the next. Init allocates that buffer and starts the
 * clock; Shutdown frees the buffer but leaves the sounds in the list.
 */
#include "engine/sound/mutedev.h"
#include "engine/sound/mutedev_internal.h"

#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/list.h"
#include "base/rtl/refcount.h"

namespace {

// Room for 25 seconds of 44.1 kHz 16-bit stereo, so that decodes rarely
// have to grow it.
constexpr uint32_t SCRATCH_BYTES = 4410000;
// Added to the request when the buffer grows, so that a slightly longer lock afterwards fits
// without another allocation.
constexpr uint32_t SCRATCH_SLACK = 4096;

// Callers hold this as an opaque DeviceSound pointer, and the creator owns the first reference.
// While bytes is not zero, position stays below it; remainder stays below 1000.
struct MuteSound {
  CRefCount refs{1};
  TLink<MuteSound> link;
  SndWaveFormat format;
  uint32_t flags;
  int32_t playing;
  int32_t looping;
  uint32_t bytes;
  uint32_t position;
  // Byte-milliseconds short of the next whole byte, so that many short
  // advances add up to what one long one gives.
  uint32_t remainder;
};

// The decode thread creates, locks and releases sounds while the main
// thread advances them: the list and the scratch buffer share one lock.
constinit CCritSect s_lock;
TList<MuteSound> s_sounds;
uint8_t *s_buffer;
uint32_t s_bufferBytes;
bool s_bufferLocked;
bool s_clockStarted;
uint32_t s_lastAdvanceMs;

struct Locked {
  Locked() { s_lock.Enter(); }
  ~Locked() { s_lock.Leave(); }
};

// Use the list only through here: the first call tells it where the link sits inside MuteSound,
// which it needs before it can walk or unlink anything.
TList<MuteSound> *Sounds() {
  static bool s_init = [] {
    MuteSound probe;
    s_sounds.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
    return true;
  }();
  (void)s_init;
  return &s_sounds;
}

MuteSound *AsMute(DeviceSound *sound) {
  ASSERT(sound);
  return reinterpret_cast<MuteSound *>(sound);
}

// Moves every playing sound on by the time since the previous advance, how
// ever long ago that was: a frame's capped time would leave sounds playing
// for longer than they last.
void Advance() {
  uint32_t now = ExeTimeGetMs();
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  uint32_t elapsed = s_clockStarted ? now - s_lastAdvanceMs : 0;
  s_clockStarted = true;
  s_lastAdvanceMs = now;
  if (!elapsed)
    return;
  for (MuteSound *s = Sounds()->Head(); s; s = Sounds()->Next(s)) {
    if (!s->playing)
      continue;
    // The product needs 64 bits: at 176,400 bytes per second, 32 bits overflow after about 24
    // seconds. At that rate three 1 ms advances give 176, 176 and 177 bytes, with remainders 400,
    // 800 and 200.
    uint64_t scaled = (uint64_t)elapsed * s->format.avgBytesPerSec + s->remainder;
    s->remainder = (uint32_t)(scaled % 1000);
    uint64_t position = s->position + scaled / 1000;
    if (position < s->bytes) {
      s->position = (uint32_t)position;
    } else if (s->looping && s->bytes) {
      // A modulo, because one long gap can span several passes: 52,920 bytes into a 44,100-byte
      // loop gives 8,820.
      s->position = (uint32_t)(position % s->bytes);
    } else {
      // An ended sound rests on its last byte rather than one past it. A looping sound of zero
      // bytes ends here too, which keeps the modulo above from dividing by zero.
      s->playing = 0;
      s->position = s->bytes ? s->bytes - 1 : 0;
    }
  }
}

// The old contents are not kept and pointers to them become invalid, so call this only under the
// lock and while no sound is locked.
void GrowScratch(uint32_t bytes) {
  MemFree(s_buffer);
  s_buffer = (uint8_t *)MEM_ALLOC(bytes, 0);
  s_bufferBytes = bytes;
}

class CMuteDevice final : public ISndDevice {
public:
  void AddRefSound(DeviceSound *sound) override { AsMute(sound)->refs.AddRef(); }

  DeviceSound *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes,
                           const void *) override {
    ASSERT(format);
    Locked lock;
    MuteSound *s = Sounds()->New();
    s->format = *format;
    s->flags = flags;
    s->playing = 0;
    // Any bit of the mask makes the sound loop, so timed and streaming sounds wrap as well as
    // looping ones.
    s->looping = (flags & SND_FLAGS_DEVICE_LOOP) != 0;
    s->bytes = bytes;
    s->position = 0;
    s->remainder = 0;
    return reinterpret_cast<DeviceSound *>(s);
  }

  void Shutdown() override {
    Locked lock;
    MemFree(s_buffer);
    s_buffer = nullptr;
    s_bufferBytes = 0;
  }

  // The duplicate is the same record, so playing it restarts the original too. It still needs a
  // ReleaseSound of its own.
  DeviceSound *DuplicateSound(DeviceSound *sound) override {
    AsMute(sound)->refs.AddRef();
    return sound;
  }

  int32_t HasFailed() override { return 0; }
  int32_t GetHardwareBufferCount() override { return 0; }
  const char16_t *GetDeviceName() override { return u"Unknown Device"; }
  int32_t GetEaxLevel() override { return 0; }
  int32_t Get2dVoiceCount() override { return 0; }
  int32_t Get3dVoiceCount() override { return 0; }

  int32_t GetPlayPosition(DeviceSound *sound, uint32_t *position) override {
    Locked lock;
    *position = AsMute(sound)->position;
    return 1;
  }

  int32_t GetSpeakerMode() override { return 0; }
  const char16_t *GetVendorName() override { return u"Unknown Vendor"; }

  int32_t Init() override {
    Locked lock;
    GrowScratch(SCRATCH_BYTES);
    // Restarting the clock here keeps time from before Init out of the first advance.
    s_clockStarted = true;
    s_lastAdvanceMs = ExeTimeGetMs();
    return 1;
  }

  // The critical section is left on return, so s_bufferLocked is what marks the buffer as handed
  // out until UnlockSound. The second region is always empty because the buffer is contiguous.
  int32_t LockSound(DeviceSound *, uint32_t, uint32_t bytes, void **first, uint32_t *firstBytes,
                    void **second, uint32_t *secondBytes) override {
    Locked lock;
    ASSERT(!s_bufferLocked);
    s_bufferLocked = true;
    // An equal size grows as well: asking for 4,410,000 bytes of a 4,410,000-byte buffer makes it
    // 4,414,096.
    if (bytes >= s_bufferBytes)
      GrowScratch(bytes + SCRATCH_SLACK);
    *first = s_buffer;
    *firstBytes = bytes;
    if (second)
      *second = nullptr;
    if (secondBytes)
      *secondBytes = 0;
    return 1;
  }

  void PlaySound(const SndPlayInfo *, const SndWaveFormat *, DeviceSound *sound) override {
    Locked lock;
    MuteSound *s = AsMute(sound);
    s->position = 0;
    s->remainder = 0;
    s->playing = 1;
  }

  int32_t IsPlaying(DeviceSound *sound) override {
    Locked lock;
    return AsMute(sound)->playing;
  }

  void ReleaseSound(DeviceSound *sound) override {
    MuteSound *s = AsMute(sound);
    Locked lock;
    if (!s->refs.Release())
      return;
    // Unlinked under the same lock that Advance holds, so a walk over the list never reaches freed
    // memory.
    Sounds()->Unlink(s);
    s->~MuteSound();
    MemFree(s);
  }

  void SetMaxEaxLevel(int32_t) override {}
  void SetMaxHardwareBuffers(int32_t) override {}
  void SetOptimizeStereo(int32_t) override {}
  void Set3dSettings(float, float, float, float) override {}
  void ClearFailure() override {}

  void StopLooping(DeviceSound *sound) override {
    Locked lock;
    // The current pass plays on; Advance stops the sound when it reaches the end.
    AsMute(sound)->looping = 0;
  }

  // Sounds also move on here, every frame: the listener is updated only
  // when it moves.
  void Update() override {
    Locked lock;
    Advance();
  }

  int32_t SetFrequency(DeviceSound *, uint32_t) override { return 0; }

  void UpdateListener(const float *, const float *) override {
    Locked lock;
    Advance();
  }

  void SetReverb(const SndReverbProperties *) override {}
  int32_t SetPan(DeviceSound *, float) override { return 0; }
  int32_t SetSoundPosition(DeviceSound *, float, float, float) override { return 0; }
  void SetSoundReverb(DeviceSound *, const SndSoundReverb *) override {}
  int32_t SetVolume(DeviceSound *, int32_t) override { return 0; }

  int32_t UnlockSound(DeviceSound *, void *, uint32_t, void *, uint32_t) override {
    Locked lock;
    ASSERT(s_bufferLocked);
    s_bufferLocked = false;
    return 0;
  }
};

// Constant-initialized, so MuteDevice can be called even from other static initializers.
constinit CMuteDevice s_device;

}  // namespace

ISndDevice *MuteDevice() {
  return &s_device;
}

uint32_t MuteDeviceScratchBytes() {
  Locked lock;
  return s_bufferBytes;
}
