/*
 * Acts out the sound kit in memory, without audio output, so that tests can watch and steer its
 * caller. Kit calls are logged and can be told to fail; sounds hold copies of their PCM, and
 * channel positions are computed from a millisecond clock whenever a call looks at them. The usual
 * path is SystemCreate, CreateSound, then PlaySound, with handles looked up in maps so that
 * unknown ones are refused. The Vfk functions set conditions and read results. One mutex guards
 * the shared state, and the helpers expect it to be held already.
 */
#include "platform/sound/fmodkit_virtual.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/rtl/time.h"

namespace {

// The object's address doubles as its FkSound handle. The PCM vector is sized once, from
// info.length, and its size is what Advance and SoundLock go by.
struct VSound {
  uint32_t serial;
  uint32_t mode;
  FkCreateSoundInfo info;
  std::vector<uint8_t> pcm;
};

// Points at its sound without owning it, so a channel must leave s_channels before that sound is
// destroyed.
struct VChannel {
  VfkChannelState state;
  VSound *sound;
  // Clock reading up to which state.position has been worked out.
  uint32_t lastMs;
  uint64_t remainder;  // byte-milliseconds short of the next byte
};

// A request to fail calls of one name. Used-up entries stay in the list with a count of zero and
// are passed over.
struct Fail {
  std::string op;
  uint32_t count;
};

// Not recursive: the helpers below must not take it. The test's clock runs with it held, so that
// function must not call back into the kit or the Vfk functions.
std::mutex s_lock;
uint32_t (*s_clock)();
// Runs parallel to s_driverNames: same length, same order. The name pointers here stay null, as
// the text lives in the other list.
std::vector<VfkDriver> s_drivers = {{nullptr, 0, 44100, 44100, FK_SPEAKERMODE_STEREO}};
std::vector<std::string> s_driverNames = {"Primary Sound Driver"};
int32_t s_hw2d, s_hw3d;
// Zero means no limit.
uint32_t s_channelLimit;
std::vector<Fail> s_fails;
std::vector<VfkCall> s_calls;
// Keyed by address so that a handle can be looked up without being dereferenced; a pointer that is
// not in the map is simply not found.
std::map<VSound *, std::unique_ptr<VSound>> s_sounds;
std::map<VChannel *, std::unique_ptr<VChannel>> s_channels;
// Shared by sounds and channels, so a serial names one object of either kind. It is raised before
// use, which leaves 0 to mean "no object" in the log.
uint32_t s_serial;
bool s_system;
int s_systemTag;  // its address is the system handle

uint32_t Now() {
  return s_clock ? s_clock() : TimeGetSystemMs();
}

// Uses up one failure when it answers true. Requests for the same name add up: a count of 2 and a
// later count of 1 fail three calls in all.
bool Failing(const char *op) {
  for (Fail &f : s_fails) {
    if (f.count && f.op == op) {
      --f.count;
      return true;
    }
  }
  return false;
}

// The reference lets a method fill in its arguments afterwards. It is good only until the next
// Log, which may move the vector, so a method logs once.
VfkCall &Log(const char *op, uint32_t object) {
  VfkCall call{};
  call.op = op;
  call.object = object;
  s_calls.push_back(call);
  return s_calls.back();
}

// A 16-bit sample takes two bytes, so stereo gives 4. Counting at least one channel keeps the
// divisor in Advance from being zero.
uint32_t FrameBytes(const VSound *s) {
  return (uint32_t)(s->info.numChannels > 0 ? s->info.numChannels : 1) * 2;
}

// Moves the channel on by the clock since its last look.
void Advance(VChannel *c) {
  uint32_t now = Now();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  uint32_t elapsed = now - c->lastMs;
  // Moved on before the early return, so time spent paused is not played back after resuming.
  c->lastMs = now;
  if (!c->state.playing || c->state.paused || !elapsed)
    return;
  uint32_t bytes = (uint32_t)c->sound->pcm.size();
  // Bytes per second; a frequency of zero or less leaves the channel standing still. Stereo at
  // 44100 Hz gives 176400, so 10 ms makes 1764000 thousandths of a byte below, which is 1764 bytes
  // and no remainder.
  uint64_t rate = (uint64_t)(c->state.frequency > 0 ? c->state.frequency : 0) * FrameBytes(c->sound);
  uint64_t scaled = (uint64_t)elapsed * rate + c->remainder;
  c->remainder = scaled % 1000;
  uint64_t position = c->state.position + scaled / 1000;
  // Reported positions stay on the start of a frame: in stereo, 1766 becomes 1764.
  position -= position % FrameBytes(c->sound);
  // The loop count is only compared with zero and is not counted down, so a positive count loops
  // as long as -1 does.
  bool looping = (c->sound->mode & FK_MODE_LOOP_NORMAL) && c->state.loopCount != 0;
  if (position < bytes) {
    c->state.position = (uint32_t)position;
  } else if (looping && bytes) {
    // The modulo covers several passes at once: 2300 in a 1000-byte sound lands on 300. The test
    // of bytes keeps an empty sound from dividing by zero; it ends instead.
    c->state.position = (uint32_t)(position % bytes);
  } else {
    c->state.playing = false;
    c->state.position = 0;
  }
}

// Finds a channel that is still playing now. It is advanced before the answer, so one that ran out
// since the last call already counts as ended and CHANNEL_CALL reports a bad handle.
VChannel *Channel(FkChannel *channel) {
  auto it = s_channels.find(reinterpret_cast<VChannel *>(channel));
  if (it == s_channels.end() || !it->second->state.playing)
    return nullptr;
  Advance(it->second.get());
  return it->second->state.playing ? it->second.get() : nullptr;
}

VSound *Sound(FkSound *sound) {
  auto it = s_sounds.find(reinterpret_cast<VSound *>(sound));
  return it == s_sounds.end() ? nullptr : it->second.get();
}

// Advances before counting, so channels that have run out give up their place under the limit.
// Paused channels still count.
uint32_t PlayingChannels() {
  uint32_t n = 0;
  for (auto &c : s_channels) {
    Advance(c.second.get());
    n += c.second->state.playing;
  }
  return n;
}

// Caller holds s_lock. A new static needs a line here too, or its value carries over into the next
// test.
void ResetLocked() {
  s_clock = nullptr;
  s_drivers = {{nullptr, 0, 44100, 44100, FK_SPEAKERMODE_STEREO}};
  s_driverNames = {"Primary Sound Driver"};
  s_hw2d = s_hw3d = 0;
  s_channelLimit = 0;
  s_fails.clear();
  s_calls.clear();
  s_channels.clear();
  s_sounds.clear();
  s_serial = 0;
  s_system = false;
}

// A channel call: logs it, fails on request or when the channel is gone.
#define CHANNEL_CALL(name)                                  \
  std::lock_guard<std::mutex> lock(s_lock);                 \
  VChannel *c = Channel(channel);                           \
  VfkCall &call = Log(name, c ? c->state.serial : 0);       \
  (void)call;                                               \
  if (Failing(name))                                        \
    return FK_ERR_FAILED;                                   \
  if (!c)                                                   \
    return FK_ERR_BAD_HANDLE;

// Logs before checking, so refused calls are on record as well. Failing comes first in the
// condition and uses up a requested failure even when the system handle is bad. The entry stays in
// scope as call for the arguments.
#define SYSTEM_CALL(name)                  \
  std::lock_guard<std::mutex> lock(s_lock); \
  VfkCall &call = Log(name, 0);            \
  (void)call;                              \
  if (Failing(name) || !s_system || system != (FkSystem *)&s_systemTag) \
    return FK_ERR_FAILED;

class CVirtualKit final : public IFmodKit {
public:
  int32_t SystemCreate(FkSystem **system) override {
    std::lock_guard<std::mutex> lock(s_lock);
    Log("SystemCreate", 0);
    if (Failing("SystemCreate"))
      return FK_ERR_FAILED;
    // A repeated create also succeeds and hands out the same handle, with existing sounds and
    // channels kept.
    s_system = true;
    *system = (FkSystem *)&s_systemTag;
    return FK_OK;
  }

  int32_t SystemRelease(FkSystem *system) override {
    SYSTEM_CALL("SystemRelease");
    // Handles from before the release are no longer found in the maps. Drivers, limits, pending
    // failures and the log stay until VfkReset.
    s_system = false;
    s_channels.clear();
    s_sounds.clear();
    return FK_OK;
  }

  int32_t GetNumDrivers(FkSystem *system, int32_t *count) override {
    SYSTEM_CALL("GetNumDrivers");
    *count = (int32_t)s_drivers.size();
    return FK_OK;
  }

  int32_t GetDriverName(FkSystem *system, int32_t id, char *name, int32_t nameBytes) override {
    SYSTEM_CALL("GetDriverName");
    // Recorded before the range check, so a bad id can be seen in the log.
    call.i[0] = id;
    if (id < 0 || id >= (int32_t)s_drivers.size() || nameBytes <= 0)
      return FK_ERR_FAILED;
    snprintf(name, (size_t)nameBytes, "%s", s_driverNames[(size_t)id].c_str());
    return FK_OK;
  }

  int32_t GetDriverCaps(FkSystem *system, int32_t id, uint32_t *caps, int32_t *minRate,
                        int32_t *maxRate, int32_t *speakerMode) override {
    SYSTEM_CALL("GetDriverCaps");
    call.i[0] = id;
    if (id < 0 || id >= (int32_t)s_drivers.size())
      return FK_ERR_FAILED;
    const VfkDriver &d = s_drivers[(size_t)id];
    if (caps)
      *caps = d.caps;
    if (minRate)
      *minRate = d.minRate;
    if (maxRate)
      *maxRate = d.maxRate;
    if (speakerMode)
      *speakerMode = d.speakerMode;
    return FK_OK;
  }

  // This and the next three setters leave a log entry and nothing else; no later call behaves
  // differently for them.
  int32_t SetSoftwareChannels(FkSystem *system, int32_t count) override {
    SYSTEM_CALL("SetSoftwareChannels");
    call.i[0] = count;
    return FK_OK;
  }

  int32_t SetSpeakerMode(FkSystem *system, int32_t mode) override {
    SYSTEM_CALL("SetSpeakerMode");
    call.i[0] = mode;
    return FK_OK;
  }

  int32_t SetDspBufferSize(FkSystem *system, uint32_t samples, int32_t buffers) override {
    SYSTEM_CALL("SetDspBufferSize");
    call.i[0] = samples;
    call.i[1] = buffers;
    return FK_OK;
  }

  int32_t SetOutput(FkSystem *system, int32_t output) override {
    SYSTEM_CALL("SetOutput");
    call.i[0] = output;
    return FK_OK;
  }

  // Not tracked as a state: CreateSound and PlaySound ask only that SystemCreate was called.
  int32_t Init(FkSystem *system, int32_t maxChannels, uint32_t flags, void *) override {
    SYSTEM_CALL("Init");
    call.i[0] = maxChannels;
    call.i[1] = flags;
    return FK_OK;
  }

  int32_t GetHardwareChannels(FkSystem *system, int32_t *num2d, int32_t *num3d,
                              int32_t *total) override {
    SYSTEM_CALL("GetHardwareChannels");
    *num2d = s_hw2d;
    *num3d = s_hw3d;
    *total = s_hw2d + s_hw3d;
    return FK_OK;
  }

  // Nothing to do here, because positions move when a channel is looked at.
  int32_t Update(FkSystem *system) override {
    SYSTEM_CALL("Update");
    return FK_OK;
  }

  int32_t Set3dSettings(FkSystem *system, float doppler, float distanceFactor,
                        float rolloff) override {
    SYSTEM_CALL("Set3dSettings");
    call.f[0] = doppler;
    call.f[1] = distanceFactor;
    call.f[2] = rolloff;
    return FK_OK;
  }

  int32_t Set3dListenerAttributes(FkSystem *system, int32_t listener, const FkVector *pos,
                                  const FkVector *vel, const FkVector *forward,
                                  const FkVector *up) override {
    SYSTEM_CALL("Set3dListenerAttributes");
    call.i[0] = listener;
    // All four vectors are read, so none may be null; the SDL kit, by contrast, skips null ones.
    const FkVector *v[4] = {pos, vel, forward, up};
    // Position, forward and up; the velocity goes in i[1] as "nonzero".
    call.f[0] = pos->x, call.f[1] = pos->y, call.f[2] = pos->z;
    call.f[3] = forward->x, call.f[4] = forward->y, call.f[5] = forward->z;
    call.f[6] = up->x, call.f[7] = up->y, call.f[8] = up->z;
    call.i[1] = v[1]->x != 0 || v[1]->y != 0 || v[1]->z != 0;
    return FK_OK;
  }

  int32_t CreateSound(FkSystem *system, const void *data, uint32_t mode,
                      const FkCreateSoundInfo *info, FkSound **sound) override {
    SYSTEM_CALL("CreateSound");
    call.i[0] = mode;
    call.i[1] = data != nullptr;
    // Copied before the checks, so a test can inspect a refused record.
    call.info = *info;
    if (info->cbsize != (int32_t)sizeof(FkCreateSoundInfo) || !data ||
        info->format != FK_SOUND_FORMAT_PCM16 || info->numChannels < 1)
      return FK_ERR_FAILED;
    auto s = std::make_unique<VSound>();
    s->serial = ++s_serial;
    s->mode = mode;
    s->info = *info;
    // A copy, so the caller may free or change its data afterwards.
    s->pcm.assign((const uint8_t *)data, (const uint8_t *)data + info->length);
    call.object = s->serial;
    *sound = reinterpret_cast<FkSound *>(s.get());
    // std::move is only a cast; ownership passes inside the assignment, after s.get() has made the
    // key. The same holds for the channel in PlaySound.
    s_sounds[s.get()] = std::move(s);
    return FK_OK;
  }

  int32_t PlaySound(FkSystem *system, int32_t channelId, FkSound *sound, bool paused,
                    FkChannel **channel) override {
    SYSTEM_CALL("PlaySound");
    // The channel id is logged but not checked, unlike in the SDL kit, which accepts only
    // FK_CHANNEL_FREE.
    call.i[0] = channelId;
    call.i[1] = paused;
    VSound *s = Sound(sound);
    if (!s)
      return FK_ERR_FAILED;
    call.i[2] = s->serial;
    // At the limit the call is refused; no playing channel is stolen to make room.
    if (s_channelLimit && PlayingChannels() >= s_channelLimit)
      return FK_ERR_NO_CHANNEL;
    auto c = std::make_unique<VChannel>();
    c->sound = s;
    // Starts the channel's time now; otherwise the first Advance would count from zero.
    c->lastMs = Now();
    c->remainder = 0;
    c->state = {};
    c->state.serial = ++s_serial;
    c->state.soundSerial = s->serial;
    c->state.paused = paused;
    c->state.playing = true;
    c->state.volume = 1.0f;
    c->state.frequency = (float)s->info.defaultFrequency;
    // Endless by default, but Advance loops only when the sound's mode has the loop bit.
    c->state.loopCount = -1;
    call.object = c->state.serial;
    *channel = reinterpret_cast<FkChannel *>(c.get());
    // A channel that ends stays in the map until its sound or the system is released or the kit is
    // reset, so VfkGetChannel can still report it.
    s_channels[c.get()] = std::move(c);
    return FK_OK;
  }

  int32_t SoundLock(FkSound *sound, uint32_t offset, uint32_t bytes, void **ptr1, void **ptr2,
                    uint32_t *len1, uint32_t *len2) override {
    std::lock_guard<std::mutex> lock(s_lock);
    VSound *s = Sound(sound);
    VfkCall &call = Log("SoundLock", s ? s->serial : 0);
    call.i[0] = offset;
    call.i[1] = bytes;
    if (Failing("SoundLock") || !s)
      return FK_ERR_FAILED;
    uint32_t size = (uint32_t)s->pcm.size();
    if (offset >= size || bytes > size)
      return FK_ERR_FAILED;
    // A range running past the end wraps to the start: offset 800 and 300 bytes in a 1000-byte
    // sound give 200 bytes at ptr1 and 100 at ptr2. The pointers lead straight into the stored
    // PCM, so writes take effect without the unlock.
    uint32_t first = std::min(bytes, size - offset);
    *ptr1 = s->pcm.data() + offset;
    *len1 = first;
    *ptr2 = bytes > first ? s->pcm.data() : nullptr;
    *len2 = bytes - first;
    return FK_OK;
  }

  int32_t SoundUnlock(FkSound *sound, void *, void *, uint32_t len1, uint32_t len2) override {
    std::lock_guard<std::mutex> lock(s_lock);
    VSound *s = Sound(sound);
    VfkCall &call = Log("SoundUnlock", s ? s->serial : 0);
    call.i[0] = len1;
    call.i[1] = len2;
    if (Failing("SoundUnlock") || !s)
      return FK_ERR_FAILED;
    return FK_OK;
  }

  int32_t SoundRelease(FkSound *sound) override {
    std::lock_guard<std::mutex> lock(s_lock);
    VSound *s = Sound(sound);
    Log("SoundRelease", s ? s->serial : 0);
    if (Failing("SoundRelease") || !s)
      return FK_ERR_FAILED;
    // The kit stops every channel of a sound it releases.
    for (auto it = s_channels.begin(); it != s_channels.end();) {
      if (it->second->sound == s)
        it = s_channels.erase(it);
      else
        ++it;
    }
    // Comes after the channels are gone, because Advance reads the sound through each channel's
    // pointer.
    s_sounds.erase(s);
    return FK_OK;
  }

  int32_t ChannelStop(FkChannel *channel) override {
    CHANNEL_CALL("ChannelStop");
    c->state.playing = false;
    return FK_OK;
  }

  int32_t ChannelSetPaused(FkChannel *channel, bool paused) override {
    CHANNEL_CALL("ChannelSetPaused");
    call.i[0] = paused;
    // CHANNEL_CALL has already advanced the channel, so time up to this call is counted under the
    // old paused state.
    c->state.paused = paused;
    return FK_OK;
  }

  int32_t ChannelSetVolume(FkChannel *channel, float volume) override {
    CHANNEL_CALL("ChannelSetVolume");
    call.f[0] = volume;
    // Stored without clamping, so a test sees exactly what the caller passed.
    c->state.volume = volume;
    return FK_OK;
  }

  int32_t ChannelSetFrequency(FkChannel *channel, float hz) override {
    CHANNEL_CALL("ChannelSetFrequency");
    call.f[0] = hz;
    // Time before this call was already played at the old rate by the advance in CHANNEL_CALL; the
    // new one counts from here.
    c->state.frequency = hz;
    return FK_OK;
  }

  int32_t ChannelSetPan(FkChannel *channel, float pan) override {
    CHANNEL_CALL("ChannelSetPan");
    call.f[0] = pan;
    c->state.pan = pan;
    return FK_OK;
  }

  int32_t ChannelSet3dAttributes(FkChannel *channel, const FkVector *pos,
                                 const FkVector *vel) override {
    CHANNEL_CALL("ChannelSet3dAttributes");
    call.f[0] = pos->x, call.f[1] = pos->y, call.f[2] = pos->z;
    call.f[3] = vel->x, call.f[4] = vel->y, call.f[5] = vel->z;
    // Of the two vectors only the position is kept in the state; the velocity can be found in the
    // log.
    c->state.pos = *pos;
    return FK_OK;
  }

  int32_t ChannelSet3dMinMaxDistance(FkChannel *channel, float minDistance,
                                     float maxDistance) override {
    CHANNEL_CALL("ChannelSet3dMinMaxDistance");
    call.f[0] = minDistance;
    call.f[1] = maxDistance;
    c->state.minDistance = minDistance;
    c->state.maxDistance = maxDistance;
    return FK_OK;
  }

  int32_t ChannelIsPlaying(FkChannel *channel, bool *playing) override {
    std::lock_guard<std::mutex> lock(s_lock);
    // Logged with object 0, whichever channel was asked about.
    Log("ChannelIsPlaying", 0);
    if (Failing("ChannelIsPlaying"))
      return FK_ERR_FAILED;
    // An ended channel answers "not playing", as the kit does for a handle
    // it has not reused.
    *playing = Channel(channel) != nullptr;
    return FK_OK;
  }

  int32_t ChannelGetPosition(FkChannel *channel, uint32_t *position, uint32_t unit) override {
    CHANNEL_CALL("ChannelGetPosition");
    call.i[0] = unit;
    if (unit != FK_TIMEUNIT_PCMBYTES)
      return FK_ERR_FAILED;
    *position = c->state.position;
    return FK_OK;
  }

  int32_t ChannelSetLoopCount(FkChannel *channel, int32_t count) override {
    CHANNEL_CALL("ChannelSetLoopCount");
    call.i[0] = count;
    // Setting 0 lets a looping channel finish its current pass and then end.
    c->state.loopCount = count;
    return FK_OK;
  }
};

constinit CVirtualKit s_kit;

}  // namespace

IFmodKit *FmodKitVirtual() {
  return &s_kit;
}

void VfkReset() {
  std::lock_guard<std::mutex> lock(s_lock);
  ResetLocked();
}

// Brings channels up to date on the old clock, then restarts their time on the new one. Without
// the second step, going from 50000 to a clock at 0 would look like an elapsed time of over four
// billion ms. Null selects the system clock.
void VfkSetClock(uint32_t (*getMs)()) {
  std::lock_guard<std::mutex> lock(s_lock);
  for (auto &c : s_channels)
    Advance(c.second.get());
  s_clock = getMs;
  for (auto &c : s_channels)
    c.second->lastMs = Now();
}

void VfkSetDrivers(const VfkDriver *drivers, uint32_t count) {
  std::lock_guard<std::mutex> lock(s_lock);
  s_drivers.assign(drivers, drivers + count);
  s_driverNames.clear();
  for (VfkDriver &d : s_drivers) {
    // A null name becomes an empty string, which keeps the two lists the same length.
    s_driverNames.push_back(d.name ? d.name : "");
    d.name = nullptr;  // the copy above owns the text
  }
}

void VfkSetHardwareChannels(int32_t num2d, int32_t num3d) {
  std::lock_guard<std::mutex> lock(s_lock);
  s_hw2d = num2d;
  s_hw3d = num3d;
}

// The op must match the logged name exactly, such as "CreateSound". Requests are added to those
// already pending.
void VfkFail(const char *op, uint32_t count) {
  std::lock_guard<std::mutex> lock(s_lock);
  s_fails.push_back({op, count});
}

void VfkSetChannelLimit(uint32_t count) {
  std::lock_guard<std::mutex> lock(s_lock);
  s_channelLimit = count;
}

// Returns a copy, which later calls and VfkClearCalls do not change.
std::vector<VfkCall> VfkCalls() {
  std::lock_guard<std::mutex> lock(s_lock);
  return s_calls;
}

std::vector<VfkCall> VfkCalls(const char *op) {
  std::lock_guard<std::mutex> lock(s_lock);
  std::vector<VfkCall> out;
  for (const VfkCall &c : s_calls)
    if (c.op == op)
      out.push_back(c);
  return out;
}

// Drops the log alone; pending failures, limits and live objects stay.
void VfkClearCalls() {
  std::lock_guard<std::mutex> lock(s_lock);
  s_calls.clear();
}

// Reads a channel without logging or using up a failure, and also finds ended ones. A channel that
// ran out shows position 0, while one ended by ChannelStop keeps the position it had reached.
bool VfkGetChannel(FkChannel *channel, VfkChannelState *out) {
  std::lock_guard<std::mutex> lock(s_lock);
  auto it = s_channels.find(reinterpret_cast<VChannel *>(channel));
  if (it == s_channels.end())
    return false;
  Advance(it->second.get());
  *out = it->second->state;
  return true;
}

// Counts sounds created and not yet released, so a test can check that its caller gave them all
// back.
uint32_t VfkSoundCount() {
  std::lock_guard<std::mutex> lock(s_lock);
  return (uint32_t)s_sounds.size();
}

bool VfkSystemExists() {
  std::lock_guard<std::mutex> lock(s_lock);
  return s_system;
}
