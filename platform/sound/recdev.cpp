// The recording device. All state sits behind one lock; play cursors move
// lazily, by the clock's time since the sound was last brought up to date.
#include "platform/sound/recdev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/time.h"

namespace {

// One buffer of the device. Its address, cast to DeviceSound, is the handle that callers hold and
// the key in s_sounds, so it must stay put for as long as the sound lives.
struct RecSound {
  uint32_t serial;
  int32_t refs;
  uint32_t createFlags;
  SndWaveFormat format;
  // Duplicates share their original's bytes, as device duplicates do.
  std::shared_ptr<std::vector<uint8_t>> pcm;
  bool playing;
  bool looping;
  double cursor;  // bytes, fractional so that short steps add up
  // Clock reading up to which cursor is right; time after it is still owed and is added by the
  // next Advance.
  uint32_t lastMs;
  // Ratio to the format's own rate: 1.0 plays at avgBytesPerSec, 0.5 at half of it.
  float pitch;
  int32_t volume;
  float pan;
  float pos[3];
  SndSoundReverb reverb;
  bool locked;
  // The pointer the lock gave out. UnlockSound compares it to tell that the caller is closing this
  // lock.
  void *lockedFirst;
  // A lock hands out this copy of the region and the unlock writes it back,
  // so that the caller fills it without the device lock while other threads
  // read the buffer.
  std::vector<uint8_t> staging;
  uint32_t lockOffset;
  std::vector<uint8_t> captured;
};

// Guards all the state below. The helpers in this namespace do not take it themselves, so their
// callers must hold a Locked for the whole operation.
constinit CCritSect s_lock;
std::unordered_map<DeviceSound *, RecSound *> s_sounds;
std::vector<RecDevCall> s_calls;
// Serials start at 1 because 0 in the log means a call for the whole device.
uint32_t s_nextSerial = 1;
uint32_t (*s_getMs)() = nullptr;
RecDevCaps s_caps;
// Counts of calls still to fail; each failing call takes one off, and 0 means calls work normally.
uint32_t s_failCreate, s_failDuplicate, s_failInit;
int32_t s_failed;
bool s_capture;
bool s_haveReverb;
SndReverbProperties s_reverb;

struct Locked {
  Locked() { s_lock.Enter(); }
  ~Locked() { s_lock.Leave(); }
};

// Runs the test's clock callback while s_lock is held.
uint32_t Now() {
  return s_getMs ? s_getMs() : TimeGetSystemMs();
}

// Looks the handle up in the map before touching what it points to, so a stale handle meets the
// assert instead of being read. The RecDev queries below search the map themselves because for
// them an unknown sound is a normal answer.
RecSound *Find(DeviceSound *sound) {
  auto it = s_sounds.find(sound);
  ASSERT_MSG(it != s_sounds.end(), "sound is a live sound of the recording device");
  return it->second;
}

// Takes a half-open range of unwrapped byte positions: to may lie past the buffer's end, and the
// modulo folds it back. In a 1000 byte buffer, 900 to 2300 keeps the last 100 bytes, then the
// whole buffer, then the first 300. The buffer must not be empty.
void Capture(RecSound *s, uint64_t from, uint64_t to) {
  if (!s_capture)
    return;
  const std::vector<uint8_t> &pcm = *s->pcm;
  for (uint64_t i = from; i < to; ++i)
    s->captured.push_back(pcm[i % pcm.size()]);
}

// Brings the play cursor up to the clock.
void Advance(RecSound *s) {
  uint32_t now = Now();
  // Unsigned subtraction survives the wrap of the millisecond counter: from 0xFFFFFFF0 to 0x10
  // gives 32.
  uint32_t elapsed = now - s->lastMs;
  // Moves on even for a stopped or empty sound, so that idle time is not counted later.
  s->lastMs = now;
  if (!s->playing || s->pcm->empty())
    return;
  double size = (double)s->pcm->size();
  // At 176400 bytes per second and pitch 1.0, 10 ms move the cursor by 1764 bytes.
  double next = s->cursor + (double)elapsed * s->format.avgBytesPerSec * s->pitch / 1000.0;
  if (next < size) {
    Capture(s, (uint64_t)s->cursor, (uint64_t)next);
    s->cursor = next;
  } else if (s->looping) {
    // Passes the unwrapped end so that every lap is kept when one step spans several. Since the
    // size is a whole number, the wrapped cursor truncates to the byte where this range ended, and
    // the next step neither skips nor repeats one.
    Capture(s, (uint64_t)s->cursor, (uint64_t)next);
    s->cursor = std::fmod(next, size);
  } else {
    Capture(s, (uint64_t)s->cursor, (uint64_t)size);
    // A finished sound rests at the end of its buffer, not at 0, until it is played again.
    s->cursor = size;
    s->playing = false;
  }
}

// Rounds down to a whole sample frame: with a blockAlign of 4, a cursor of 1766.4 reports 1764. A
// blockAlign of 0 skips the rounding, which would divide by zero.
uint32_t Position(const RecSound *s) {
  uint32_t pos = (uint32_t)s->cursor;
  if (s->format.blockAlign)
    pos -= pos % s->format.blockAlign;
  return pos;
}

// Appends a zeroed entry and returns it for the caller to fill in, so fields an operation does not
// use read as 0. The pointer goes into the vector: finish with it before the next Log and before
// the lock is left.
RecDevCall *Log(ERecDevOp op, const RecSound *s) {
  RecDevCall call{};
  call.timeMs = Now();
  call.op = op;
  call.sound = s ? s->serial : 0;
  s_calls.push_back(call);
  return &s_calls.back();
}

// Makes a stopped sound with one reference and registers it. The pcm is still null here; the
// caller must set it under the same lock, since Advance reads it for every registered sound.
RecSound *NewSound(uint32_t flags, const SndWaveFormat *format) {
  RecSound *s = new RecSound{};
  s->serial = s_nextSerial++;
  s->refs = 1;
  s->createFlags = flags;
  s->format = *format;
  s->looping = (flags & SND_FLAGS_DEVICE_LOOP) != 0;
  s->pitch = 1.0f;
  s->lastMs = Now();
  s_sounds[reinterpret_cast<DeviceSound *>(s)] = s;
  return s;
}

// Deletes the sounds whatever their reference counts, so handles still held by callers are dead
// afterwards.
void FreeAll() {
  for (auto &[key, s] : s_sounds)
    delete s;
  s_sounds.clear();
}

class CRecordingDevice final : public ISndDevice {
public:
  void AddRefSound(DeviceSound *sound) override {
    Locked lock;
    Find(sound)->refs++;
  }

  DeviceSound *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes,
                           const void *data) override {
    ASSERT(format);
    Locked lock;
    // An injected failure returns before NewSound, so it uses up no serial.
    if (s_failCreate) {
      s_failCreate--;
      return nullptr;
    }
    RecSound *s = NewSound(flags, format);
    // The vector starts zero-filled, which is what the buffer holds when no data is given.
    s->pcm = std::make_shared<std::vector<uint8_t>>(bytes);
    if (data)
      memcpy(s->pcm->data(), data, bytes);
    return reinterpret_cast<DeviceSound *>(s);
  }

  void Shutdown() override {}

  // The duplicate takes the creation flags and format but not the current volume, pan, position or
  // cursor. As the pcm pointer is shared, bytes unlocked into one sound are heard in the other
  // too.
  DeviceSound *DuplicateSound(DeviceSound *sound) override {
    Locked lock;
    RecSound *orig = Find(sound);
    if (s_failDuplicate) {
      s_failDuplicate--;
      return nullptr;
    }
    RecSound *s = NewSound(orig->createFlags, &orig->format);
    s->pcm = orig->pcm;
    return reinterpret_cast<DeviceSound *>(s);
  }

  int32_t HasFailed() override {
    Locked lock;
    return s_failed;
  }
  int32_t GetHardwareBufferCount() override {
    Locked lock;
    return s_caps.hardwareBuffers;
  }
  const char16_t *GetDeviceName() override {
    Locked lock;
    return s_caps.deviceName;
  }
  int32_t GetEaxLevel() override {
    Locked lock;
    return s_caps.eaxLevel;
  }
  int32_t Get2dVoiceCount() override {
    Locked lock;
    return s_caps.voices2d;
  }
  int32_t Get3dVoiceCount() override {
    Locked lock;
    return s_caps.voices3d;
  }

  int32_t GetPlayPosition(DeviceSound *sound, uint32_t *position) override {
    Locked lock;
    RecSound *s = Find(sound);
    Advance(s);
    *position = Position(s);
    return 1;
  }

  int32_t GetSpeakerMode() override {
    Locked lock;
    return s_caps.speakerMode;
  }
  const char16_t *GetVendorName() override {
    Locked lock;
    return s_caps.vendorName;
  }

  int32_t Init() override {
    Locked lock;
    if (s_failInit) {
      s_failInit--;
      return 0;
    }
    return 1;
  }

  // Copies the region into staging and returns pointers into that copy, in two parts when it
  // wraps. With a size of 1000, offset 900 and 300 bytes, first covers 100 bytes and second the
  // 200 from the buffer's start. Returns 0 without changing anything when refused.
  int32_t LockSound(DeviceSound *sound, uint32_t offset, uint32_t bytes, void **first,
                    uint32_t *firstBytes, void **second, uint32_t *secondBytes) override {
    Locked lock;
    RecSound *s = Find(sound);
    uint32_t size = (uint32_t)s->pcm->size();
    // One lock at a time per sound: a second would refill staging under the first caller's
    // pointers. An offset at or past the size is refused, which also rules out empty buffers.
    if (s->locked || !bytes || bytes > size || offset >= size)
      return 0;
    uint32_t head = size - offset;
    if (bytes > head && (!second || !secondBytes))
      return 0;  // the region wraps to the start of the buffer
    const uint8_t *data = s->pcm->data();
    s->staging.assign(data + offset, data + offset + std::min(bytes, head));
    if (bytes > head)
      s->staging.insert(s->staging.end(), data, data + (bytes - head));
    s->lockOffset = offset;
    *first = s->staging.data();
    *firstBytes = std::min(bytes, head);
    if (second)
      *second = bytes > head ? s->staging.data() + head : nullptr;
    if (secondBytes)
      *secondBytes = bytes > head ? bytes - head : 0;
    s->locked = true;
    s->lockedFirst = *first;
    return 1;
  }

  // Restarts from the first byte, even when the sound is already playing.
  void PlaySound(const SndPlayInfo *info, const SndWaveFormat *format,
                 DeviceSound *sound) override {
    ASSERT(info && format);
    Locked lock;
    RecSound *s = Find(sound);
    s->playing = true;
    s->cursor = 0.0;
    // Without this the time since the last update would count as already played.
    s->lastMs = Now();
    // Either the creation flags or this play's flags make it loop. It is worked out anew here, so
    // an earlier StopLooping does not outlast the next play.
    s->looping = ((s->createFlags | info->flags) & SND_FLAGS_DEVICE_LOOP) != 0;
    // A ratio of 0 or less plays at the normal rate, while the log below keeps the value as it was
    // given.
    s->pitch = info->pitch > 0.0f ? info->pitch : 1.0f;
    s->volume = info->effectiveVolume;
    s->pan = info->pan;
    memcpy(s->pos, info->pos, sizeof s->pos);
    RecDevCall *call = Log(RECDEV_OP_PLAY, s);
    call->flags = info->flags;
    call->volume = info->effectiveVolume;
    call->pan = info->pan;
    call->pitch = info->pitch;
    call->range = info->range;
    memcpy(call->pos, info->pos, sizeof call->pos);
  }

  int32_t IsPlaying(DeviceSound *sound) override {
    Locked lock;
    RecSound *s = Find(sound);
    Advance(s);
    return s->playing;
  }

  void ReleaseSound(DeviceSound *sound) override {
    Locked lock;
    RecSound *s = Find(sound);
    ASSERT(s->refs > 0);
    if (--s->refs)
      return;
    // The caller of an open lock still holds pointers into staging, which dies with the sound.
    ASSERT_MSG(!s->locked, "a released sound is not locked");
    s_sounds.erase(sound);
    delete s;
  }

  void SetMaxEaxLevel(int32_t) override {}
  void SetMaxHardwareBuffers(int32_t) override {}
  void SetOptimizeStereo(int32_t) override {}

  void Set3dSettings(float rolloff, float nearFactor, float farFactor,
                     float defaultRange) override {
    Locked lock;
    RecDevCall *call = Log(RECDEV_OP_3D_SETTINGS, nullptr);
    call->value.f[0] = rolloff;
    call->value.f[1] = nearFactor;
    call->value.f[2] = farFactor;
    call->value.f[3] = defaultRange;
  }

  void ClearFailure() override {
    Locked lock;
    s_failed = 0;
  }

  void StopLooping(DeviceSound *sound) override {
    Locked lock;
    RecSound *s = Find(sound);
    // Laps due before this moment must wrap first; cleared earlier, the flag would end the sound
    // at the buffer's end instead.
    Advance(s);
    s->looping = false;
    Log(RECDEV_OP_STOP_LOOPING, s);
  }

  void Update() override {}

  // Advances first so that time already passed counts at the old ratio. For a 44100 format, 22050
  // gives a pitch of 0.5. A format without a rate keeps its pitch, but the call is still logged.
  int32_t SetFrequency(DeviceSound *sound, uint32_t samplesPerSec) override {
    Locked lock;
    RecSound *s = Find(sound);
    Advance(s);
    if (s->format.samplesPerSec)
      s->pitch = (float)samplesPerSec / (float)s->format.samplesPerSec;
    Log(RECDEV_OP_FREQUENCY, s)->value.i = (int32_t)samplesPerSec;
    return 1;
  }

  void UpdateListener(const float position[3], const float facing[3]) override {
    Locked lock;
    RecDevCall *call = Log(RECDEV_OP_LISTENER, nullptr);
    for (int i = 0; i < 3; ++i) {
      call->value.f[i] = position[i];
      call->value.f[3 + i] = facing[i];
    }
  }

  void SetReverb(const SndReverbProperties *props) override {
    ASSERT(props);
    Locked lock;
    s_reverb = *props;
    s_haveReverb = true;
    RecDevCall *call = Log(RECDEV_OP_REVERB, nullptr);
    // Tells readers of the log how much of record is filled, as the two reverb operations store
    // structures of their own sizes there.
    call->recordBytes = sizeof *props;
    memcpy(call->record, props, sizeof *props);
  }

  int32_t SetPan(DeviceSound *sound, float pan) override {
    Locked lock;
    RecSound *s = Find(sound);
    s->pan = pan;
    Log(RECDEV_OP_PAN, s)->value.f[0] = pan;
    return 1;
  }

  int32_t SetSoundPosition(DeviceSound *sound, float x, float y, float z) override {
    Locked lock;
    RecSound *s = Find(sound);
    s->pos[0] = x;
    s->pos[1] = y;
    s->pos[2] = z;
    RecDevCall *call = Log(RECDEV_OP_POSITION, s);
    memcpy(call->value.f, s->pos, sizeof s->pos);
    return 1;
  }

  void SetSoundReverb(DeviceSound *sound, const SndSoundReverb *reverb) override {
    ASSERT(reverb);
    Locked lock;
    RecSound *s = Find(sound);
    s->reverb = *reverb;
    RecDevCall *call = Log(RECDEV_OP_SOUND_REVERB, s);
    call->recordBytes = sizeof *reverb;
    memcpy(call->record, reverb, sizeof *reverb);
  }

  int32_t SetVolume(DeviceSound *sound, int32_t millibels) override {
    Locked lock;
    RecSound *s = Find(sound);
    s->volume = millibels;
    Log(RECDEV_OP_VOLUME, s)->value.i = millibels;
    return 1;
  }

  // Writes back the whole region recorded by the lock; the byte counts and the second pointer are
  // ignored. Returns 0 when the sound is not locked or first is not the pointer handed out.
  int32_t UnlockSound(DeviceSound *sound, void *first, uint32_t, void *, uint32_t) override {
    Locked lock;
    RecSound *s = Find(sound);
    if (!s->locked || first != s->lockedFirst)
      return 0;
    std::vector<uint8_t> &pcm = *s->pcm;
    // The modulo undoes the split made by the lock: with offset 900 in 1000 bytes, staging byte
    // 100 lands on byte 0.
    for (size_t i = 0; i < s->staging.size(); ++i)
      pcm[(s->lockOffset + i) % pcm.size()] = s->staging[i];
    s->locked = false;
    s->lockedFirst = nullptr;
    return 1;
  }
};

CRecordingDevice s_device;

}  // namespace

ISndDevice *RecordingDevice() {
  return &s_device;
}

void RecDevReset() {
  Locked lock;
  FreeAll();
  s_calls.clear();
  s_nextSerial = 1;
  s_getMs = nullptr;
  s_caps = RecDevCaps{};
  s_failCreate = s_failDuplicate = s_failInit = 0;
  s_failed = 0;
  s_capture = false;
  s_haveReverb = false;
}

void RecDevSetClock(uint32_t (*getMs)()) {
  Locked lock;
  // Cursors keep their place: bring them up to the old clock first.
  for (auto &[key, s] : s_sounds)
    Advance(s);
  s_getMs = getMs;
  // Restamps every sound in the new clock's time. If the old clock stood at 5000 and the new one
  // starts at 0, the unsigned difference would otherwise come out as over four billion
  // milliseconds.
  uint32_t now = Now();
  for (auto &[key, s] : s_sounds)
    s->lastMs = now;
}

void RecDevSetCaps(const RecDevCaps &caps) {
  Locked lock;
  s_caps = caps;
}

// Replaces the count still pending rather than adding to it; 0 cancels it.
void RecDevFailCreate(uint32_t count) {
  Locked lock;
  s_failCreate = count;
}

void RecDevFailDuplicate(uint32_t count) {
  Locked lock;
  s_failDuplicate = count;
}

void RecDevFailInit(uint32_t count) {
  Locked lock;
  s_failInit = count;
}

void RecDevSetFailed(int32_t value) {
  Locked lock;
  s_failed = value;
}

void RecDevCapture(bool on) {
  Locked lock;
  s_capture = on;
}

std::vector<RecDevCall> RecDevCalls() {
  Locked lock;
  return s_calls;
}

std::vector<RecDevCall> RecDevCalls(ERecDevOp op) {
  Locked lock;
  std::vector<RecDevCall> out;
  for (const RecDevCall &call : s_calls)
    if (call.op == op)
      out.push_back(call);
  return out;
}

void RecDevClearCalls() {
  Locked lock;
  s_calls.clear();
}

// Advances before copying, so playing and position fit the clock at this call. The pcm is a full
// copy that later unlocks do not change.
bool RecDevGetSound(DeviceSound *sound, RecDevSound *out) {
  Locked lock;
  auto it = s_sounds.find(sound);
  if (it == s_sounds.end())
    return false;
  RecSound *s = it->second;
  Advance(s);
  out->serial = s->serial;
  out->refs = s->refs;
  out->createFlags = s->createFlags;
  out->format = s->format;
  out->pcm = *s->pcm;
  out->playing = s->playing;
  out->looping = s->looping;
  out->position = Position(s);
  out->volume = s->volume;
  out->pan = s->pan;
  out->pitch = s->pitch;
  memcpy(out->pos, s->pos, sizeof out->pos);
  out->reverb = s->reverb;
  out->locked = s->locked;
  return true;
}

uint32_t RecDevSerial(DeviceSound *sound) {
  Locked lock;
  auto it = s_sounds.find(sound);
  return it == s_sounds.end() ? 0 : it->second->serial;
}

uint32_t RecDevSoundCount() {
  Locked lock;
  return (uint32_t)s_sounds.size();
}

uint32_t RecDevPlayingCount() {
  Locked lock;
  uint32_t count = 0;
  for (auto &[key, s] : s_sounds) {
    // A sound that has run out is still marked as playing until it is advanced, so this has to
    // come before the count.
    Advance(s);
    count += s->playing;
  }
  return count;
}

bool RecDevGetReverb(SndReverbProperties *out) {
  Locked lock;
  if (s_haveReverb)
    *out = s_reverb;
  return s_haveReverb;
}

bool RecDevWriteWav(DeviceSound *sound, const char *path) {
  Locked lock;
  auto it = s_sounds.find(sound);
  if (it == s_sounds.end())
    return false;
  const RecSound *s = it->second;
  const std::vector<uint8_t> &data = s->captured;
  uint8_t header[44];
  memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: the 44 byte header contributes 36, so 100
  // captured bytes give 136.
  BytePutLe32(header + 4, (uint32_t)(36 + data.size()));
  memcpy(header + 8, "WAVEfmt ", 8);
  BytePutLe32(header + 16, 16);
  BytePutLe16(header + 20, SND_WAVE_FORMAT_PCM);
  BytePutLe16(header + 22, s->format.channels);
  BytePutLe32(header + 24, s->format.samplesPerSec);
  BytePutLe32(header + 28, s->format.avgBytesPerSec);
  BytePutLe16(header + 32, s->format.blockAlign);
  BytePutLe16(header + 34, s->format.bitsPerSample);
  memcpy(header + 36, "data", 4);
  BytePutLe32(header + 40, (uint32_t)data.size());
  FILE *f = fopen(path, "wb");
  if (!f)
    return false;
  // Empty data is skipped because fwrite returns 0 for a zero size, which would look like a
  // failure.
  bool ok = fwrite(header, sizeof header, 1, f) == 1 &&
            (data.empty() || fwrite(data.data(), data.size(), 1, f) == 1);
  // Closing comes first in the test so that the file is closed even after a failed write; buffered
  // data may fail to reach the disk only at this point.
  return fclose(f) == 0 && ok;
}
