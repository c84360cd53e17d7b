/*
 * Simulates the audio system in memory, for tests: it logs calls, returns failures on demand and
 * moves play cursors by a clock instead of making sound. VdsReset has to run first, as it fills
 * the library table and installs Loader; from there a client reaches Create, the one device and
 * the buffers it makes. The Vds functions set the behaviour beforehand and read the log or a
 * buffer's state afterwards. The state is global and guarded by one lock, which most interface
 * methods take through ENTER before they act.
 */
#include "platform/sound/dsound_virtual.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "base/rtl/time.h"

namespace {

// A failure to inject into calls logged under this name. The count is what remains; at 0 the entry
// stays in the list but no longer matches.
struct Fail {
  std::string op;
  uint32_t count;
  DsResult result;
};

struct Support {
  DsGuid set;
  uint32_t id;
  uint32_t bits;
};

// Recursive because the installed clock is called with the lock held and may itself call back into
// this system.
std::recursive_mutex s_lock;
uint32_t (*s_clock)();
std::vector<Fail> s_fails;
std::vector<VdsCall> s_calls;
std::vector<Support> s_support;
std::vector<VdsDevice> s_devices;
DsGuid s_defaultPlayback;
// A description size to reject, so a test can act as a system that knows only the other one; 0
// rejects neither valid size.
uint32_t s_refuseSize;
// How many secondary hardware buffers may exist at once. At 0, the value after a reset, each such
// request is refused.
uint32_t s_hardwareMax;
uint32_t s_speakerConfig = DSSPEAKER_STEREO;
bool s_loadable = true;
DsLibrary s_library;
// Buffers are numbered from 1 after a reset; 0 in the log stands for the device, the listener or
// the library.
uint32_t s_serial;

uint32_t Now() {
  return s_clock ? s_clock() : TimeGetSystemMs();
}

// Logs the call; a failure injected for it comes back as nonzero.
DsResult Enter(const char *op, uint32_t object, VdsCall **call = nullptr) {
  // The call is logged before failures are looked up, so failed attempts show in the log too.
  VdsCall c{};
  c.op = op;
  c.object = object;
  s_calls.push_back(c);
  // This points into the vector and is good only until the next call is logged, so callers fill in
  // their arguments straight away.
  if (call)
    *call = &s_calls.back();
  // The first entry with a count left wins. After VdsFail("Play", 2, r) two Plays return r and the
  // third goes through.
  for (Fail &f : s_fails) {
    if (f.count && f.op == op) {
      --f.count;
      return f.result;
    }
  }
  return DS_OK;
}

// Opens a method: it takes the lock until the method ends, logs the call and returns an injected
// failure before any state changes. It leaves the name call in scope for the arguments, and fits
// only functions that return DsResult.
#define ENTER(op, object)                       \
  std::lock_guard<std::recursive_mutex> lock(s_lock); \
  VdsCall *call = nullptr;                      \
  if (DsResult hr = Enter(op, object, &call))   \
    return hr;

class VBuffer;
std::set<VBuffer *> s_buffers;

// A counted side interface; its owner frees what is left at reset.
struct Counted {
  uint32_t refs = 1;
  // Virtual because ReleaseSide and VdsReset delete the side interfaces through this base.
  virtual ~Counted() = default;
};
// Side interfaces not yet released, kept so that VdsReset can free those a test leaves behind.
std::set<Counted *> s_sides;

// Neither logged nor open to injected failures, unlike the Release of a buffer.
uint32_t ReleaseSide(Counted *c) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  uint32_t left = --c->refs;
  if (!left) {
    s_sides.erase(c);
    delete c;
  }
  return left;
}

class VBuffer final : public IDsBuffer {
public:
  VdsBufferState st{};
  SndWaveFormat format{};
  uint32_t lastMs = 0;
  uint64_t remainder = 0;

  // Brings the cursor up to the present. Nothing runs in the background, so methods that read the
  // position or change how it moves call this first.
  void Advance() {
    uint32_t now = Now();
    // Unsigned subtraction stays right when the millisecond clock wraps past zero.
    uint32_t elapsed = now - lastMs;
    // Updated even while idle, so that idle time is not counted once the buffer plays.
    lastMs = now;
    if (!st.playing || !elapsed || !st.bytes || !format.samplesPerSec)
      return;
    uint64_t rate = (uint64_t)st.frequency * format.blockAlign;
    // Bytes times 1000, with the rest carried over so that many short steps add up to one long
    // one. At 44100 Hz and 4 bytes a block, 7 ms give 1234800: the cursor moves 1234 bytes and 800
    // is kept. The cursor can therefore stand inside a block.
    uint64_t scaled = (uint64_t)elapsed * rate + remainder;
    remainder = scaled % 1000;
    uint64_t position = st.position + scaled / 1000;
    if (position < st.bytes) {
      st.position = (uint32_t)position;
    } else if (st.looping) {
      st.position = (uint32_t)(position % st.bytes);
    } else {
      // A buffer that does not loop stops at its end and rewinds, so the next Play starts from the
      // beginning.
      st.playing = false;
      st.position = 0;
    }
  }

  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    return ++st.refs;
  }
  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    // The result is dropped: a failure injected for "Release" uses up a count but does not stop
    // the release.
    Enter("Release", st.serial);
    uint32_t left = --st.refs;
    if (!left) {
      s_buffers.erase(this);
      delete this;
    }
    return left;
  }
  DsResult GetCaps(DsBufferCaps *caps) override {
    ENTER("GetCaps", st.serial);
    caps->flags = st.flags;
    caps->bufferBytes = st.bytes;
    return DS_OK;
  }
  DsResult GetFormat(SndWaveFormat *out) override {
    ENTER("GetFormat", st.serial);
    *out = format;
    return DS_OK;
  }
  DsResult GetCurrentPosition(uint32_t *play, uint32_t *write) override {
    ENTER("GetCurrentPosition", st.serial);
    Advance();
    if (play)
      *play = st.position;
    if (write)
      *write = st.position;
    return DS_OK;
  }
  DsResult GetStatus(uint32_t *status) override {
    ENTER("GetStatus", st.serial);
    Advance();
    *status = st.playing ? (uint32_t)DSBSTATUS_PLAYING : 0u;
    return DS_OK;
  }
  DsResult Lock(uint32_t offset, uint32_t bytes, void **ptr1, uint32_t *len1, void **ptr2,
                uint32_t *len2, uint32_t) override {
    ENTER("Lock", st.serial);
    // Arguments are logged before they are checked, so refused locks can be examined as well.
    call->i[0] = offset;
    call->i[1] = bytes;
    if (offset >= st.bytes || bytes > st.bytes || !bytes)
      return DSERR_INVALIDPARAM;
    // A range past the end wraps to the start. In a 1000-byte buffer, 300 bytes at offset 900 give
    // 100 at the end and 200 from the beginning.
    uint32_t first = std::min(bytes, st.bytes - offset);
    *ptr1 = st.pcm.data() + offset;
    *len1 = first;
    if (ptr2)
      *ptr2 = bytes > first ? st.pcm.data() : nullptr;
    if (len2)
      *len2 = bytes - first;
    return DS_OK;
  }
  DsResult Unlock(void *, uint32_t len1, void *, uint32_t len2) override {
    ENTER("Unlock", st.serial);
    // The caller wrote straight into the PCM, so there is nothing to copy back; only the lengths
    // are logged.
    call->i[0] = len1;
    call->i[1] = len2;
    return DS_OK;
  }
  DsResult Play(uint32_t, uint32_t, uint32_t flags) override {
    ENTER("Play", st.serial);
    call->i[0] = flags;
    // Settles the time so far under the old state. Without it, idle time would count as played,
    // and a sound that has already ended would not be rewound.
    Advance();
    st.playing = true;
    st.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }
  DsResult Restore() override {
    ENTER("Restore", st.serial);
    return DS_OK;
  }
  DsResult SetFormat(const SndWaveFormat *f) override {
    ENTER("SetFormat", st.serial);
    call->i[0] = f->samplesPerSec;
    call->i[1] = f->channels;
    call->i[2] = f->bitsPerSample;
    format = *f;
    return DS_OK;
  }
  DsResult SetVolume(int32_t volume) override {
    ENTER("SetVolume", st.serial);
    call->i[0] = volume;
    if (volume > 0 || volume < -10000)
      return DSERR_INVALIDPARAM;
    st.volume = volume;
    return DS_OK;
  }
  DsResult SetPan(int32_t pan) override {
    ENTER("SetPan", st.serial);
    call->i[0] = pan;
    st.pan = pan;
    return DS_OK;
  }
  DsResult SetFrequency(uint32_t hz) override {
    ENTER("SetFrequency", st.serial);
    call->i[0] = hz;
    // Time already passed must be counted at the old rate. A frequency of 0 freezes the cursor; it
    // does not mean the format's rate here.
    Advance();
    st.frequency = hz;
    return DS_OK;
  }
  DsResult Get3dBuffer(IDs3dBuffer **out) override;
  DsResult GetPropertySet(IDsPropertySet **out) override;
  DsResult GetListener(IDs3dListener **out) override;
};

// Holds a bare pointer to its buffer and no reference, so the buffer must outlive each use of the
// setters.
class V3dBuffer final : public IDs3dBuffer, public Counted {
public:
  VBuffer *owner;
  uint32_t Release() override { return ReleaseSide(this); }
  DsResult SetPosition(float x, float y, float z, uint32_t apply) override {
    // Logged under a name of its own, so that a search of the log tells it from the listener's
    // SetPosition.
    ENTER("Set3dPosition", owner->st.serial);
    call->f[0] = x, call->f[1] = y, call->f[2] = z;
    call->i[0] = apply;
    // The state changes at once even for deferred calls; the apply mode is only logged.
    owner->st.pos[0] = x, owner->st.pos[1] = y, owner->st.pos[2] = z;
    return DS_OK;
  }
  DsResult SetMinDistance(float d, uint32_t apply) override {
    ENTER("SetMinDistance", owner->st.serial);
    call->f[0] = d;
    call->i[0] = apply;
    owner->st.minDistance = d;
    return DS_OK;
  }
  DsResult SetMaxDistance(float d, uint32_t apply) override {
    ENTER("SetMaxDistance", owner->st.serial);
    call->f[0] = d;
    call->i[0] = apply;
    owner->st.maxDistance = d;
    return DS_OK;
  }
};

// Keeps no settings: what a client sets can be seen only in the call log.
class VListener final : public IDs3dListener, public Counted {
public:
  uint32_t Release() override { return ReleaseSide(this); }
  DsResult SetDistanceFactor(float f, uint32_t apply) override {
    ENTER("SetDistanceFactor", 0);
    call->f[0] = f;
    call->i[0] = apply;
    return DS_OK;
  }
  DsResult SetRolloffFactor(float f, uint32_t apply) override {
    ENTER("SetRolloffFactor", 0);
    call->f[0] = f;
    call->i[0] = apply;
    return DS_OK;
  }
  DsResult SetPosition(float x, float y, float z, uint32_t apply) override {
    ENTER("SetListenerPosition", 0);
    call->f[0] = x, call->f[1] = y, call->f[2] = z;
    call->i[0] = apply;
    return DS_OK;
  }
  DsResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                          uint32_t apply) override {
    ENTER("SetOrientation", 0);
    const float v[6] = {fx, fy, fz, tx, ty, tz};
    std::copy(v, v + 6, call->f);
    call->i[0] = apply;
    return DS_OK;
  }
  DsResult CommitDeferredSettings() override {
    ENTER("CommitDeferredSettings", 0);
    return DS_OK;
  }
};

class VPropertySet final : public IDsPropertySet, public Counted {
public:
  // A copy of the buffer's number rather than a pointer, so this object does not depend on the
  // buffer staying alive.
  uint32_t serial;
  uint32_t Release() override { return ReleaseSide(this); }
  DsResult QuerySupport(const DsGuid &set, uint32_t id, uint32_t *support) override {
    ENTER("QuerySupport", serial);
    call->i[0] = id;
    // The first entry for a set and id decides; a later one for the same pair has no effect until
    // a reset.
    for (const Support &s : s_support) {
      if (s.set == set && s.id == id) {
        *support = s.bits;
        return DS_OK;
      }
    }
    return DSERR_GENERIC;
  }
  DsResult Set(const DsGuid &set, uint32_t id, const void *, uint32_t, const void *data,
               uint32_t bytes) override {
    ENTER("PropertySet", serial);
    call->i[0] = set.d1;
    call->i[1] = id;
    // Copies the bytes, so the log does not depend on the caller's memory after the call.
    call->data.assign((const uint8_t *)data, (const uint8_t *)data + bytes);
    return DS_OK;
  }
};

DsResult VBuffer::Get3dBuffer(IDs3dBuffer **out) {
  ENTER("Get3dBuffer", st.serial);
  if (!(st.flags & DSBCAPS_CTRL3D))
    return DSERR_GENERIC;
  V3dBuffer *b = new V3dBuffer;
  b->owner = this;
  s_sides.insert(b);
  *out = b;
  return DS_OK;
}

DsResult VBuffer::GetPropertySet(IDsPropertySet **out) {
  ENTER("GetPropertySet", st.serial);
  // Property sets exist only on buffers created in hardware, so a test must first allow some with
  // VdsSetHardwareBuffers.
  if (!(st.flags & DSBCAPS_LOCHARDWARE))
    return DSERR_GENERIC;
  VPropertySet *p = new VPropertySet;
  p->serial = st.serial;
  s_sides.insert(p);
  *out = p;
  return DS_OK;
}

DsResult VBuffer::GetListener(IDs3dListener **out) {
  ENTER("GetListener", st.serial);
  // Both flags are needed: a primary buffer without 3-D control has no listener.
  if ((st.flags & (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D)) !=
      (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D))
    return DSERR_GENERIC;
  VListener *l = new VListener;
  s_sides.insert(l);
  *out = l;
  return DS_OK;
}

uint32_t HardwareBuffers() {
  uint32_t n = 0;
  // Adds 1 for each secondary hardware buffer; the primary does not use up the limit.
  for (VBuffer *b : s_buffers)
    n += (b->st.flags & DSBCAPS_LOCHARDWARE) != 0 && !(b->st.flags & DSBCAPS_PRIMARYBUFFER);
  return n;
}

// Makes a buffer with one reference, which belongs to the caller, and registers it for VdsReset
// and VdsGetBuffer. Without a format, as a primary may be, the frequency stays 0 and the cursor
// does not move.
VBuffer *NewBuffer(uint32_t descSize, uint32_t flags, uint32_t bytes, const SndWaveFormat *f) {
  VBuffer *b = new VBuffer;
  b->st.serial = ++s_serial;
  b->st.refs = 1;
  b->st.descSize = descSize;
  b->st.flags = flags;
  b->st.bytes = bytes;
  if (f) {
    b->format = *f;
    b->st.frequency = f->samplesPerSec;
  }
  b->st.pcm.assign(bytes, 0);
  b->lastMs = Now();
  s_buffers.insert(b);
  return b;
}

class VDevice final : public IDirectSound {
public:
  bool live = false;
  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> lock(s_lock);
    // As with buffers, an injected failure is ignored. Buffers still held stay alive after the
    // device is released.
    Enter("DeviceRelease", 0);
    live = false;
    return 0;
  }
  DsResult GetCaps() override {
    ENTER("GetDeviceCaps", 0);
    return DS_OK;
  }
  DsResult GetSpeakerConfig(uint32_t *config) override {
    ENTER("GetSpeakerConfig", 0);
    *config = s_speakerConfig;
    return DS_OK;
  }
  DsResult SetSpeakerConfig(uint32_t config) override {
    ENTER("SetSpeakerConfig", 0);
    call->i[0] = config;
    s_speakerConfig = config;
    return DS_OK;
  }
  DsResult SetCooperativeLevel(void *, uint32_t level) override {
    ENTER("SetCooperativeLevel", 0);
    call->i[0] = level;
    return DS_OK;
  }
  DsResult CreateSoundBuffer(const DsBufferDesc *desc, IDsBuffer **out) override {
    ENTER("CreateSoundBuffer", 0);
    call->i[0] = desc->size;
    call->i[1] = desc->flags;
    call->i[2] = desc->bufferBytes;
    // A short description ends before the algorithm, so reading it would run past the caller's
    // structure; -1 is logged instead.
    call->i[3] = desc->size >= DS_BUFFER_DESC_BYTES ? desc->algorithm.d4[1] : -1;
    if (desc->size == s_refuseSize ||
        (desc->size != DS_BUFFER_DESC_BYTES && desc->size != DS_BUFFER_DESC_BYTES_V1))
      return DSERR_INVALIDPARAM;
    bool primary = desc->flags & DSBCAPS_PRIMARYBUFFER;
    // Counted among the buffers alive now, so releasing one makes room for another.
    if (!primary && (desc->flags & DSBCAPS_LOCHARDWARE) && HardwareBuffers() >= s_hardwareMax)
      return DSERR_INVALIDPARAM;
    if (!primary && (!desc->format || !desc->bufferBytes))
      return DSERR_INVALIDPARAM;
    VBuffer *b = NewBuffer(desc->size, desc->flags, desc->bufferBytes, desc->format);
    // The number is known only now; a refused creation keeps object 0 in the log.
    call->object = b->st.serial;
    *out = b;
    return DS_OK;
  }
  DsResult DuplicateSoundBuffer(IDsBuffer *source, IDsBuffer **out) override {
    ENTER("DuplicateSoundBuffer", 0);
    VBuffer *src = static_cast<VBuffer *>(source);
    // The copy gets its own PCM with the same content. Its frequency comes from the format, and
    // other settings such as volume and pan start afresh. The hardware limit is not checked here,
    // though the copy counts towards it later.
    VBuffer *b = NewBuffer(src->st.descSize, src->st.flags, src->st.bytes, &src->format);
    b->st.pcm = src->st.pcm;
    call->object = b->st.serial;
    *out = b;
    return DS_OK;
  }
};

VDevice s_device;

DsResult Create(IDirectSound **out) {
  ENTER("DirectSoundCreate8", 0);
  s_device.live = true;
  *out = &s_device;
  return DS_OK;
}

DsResult Enumerate(DsEnumProc proc, void *context) {
  std::vector<VdsDevice> devices;
  {
    // The inner block drops the lock before the callbacks run; they get a copy of the list, so
    // they may change the devices meanwhile.
    ENTER("DirectSoundEnumerateA", 0);
    devices = s_devices;
  }
  // The system's default entry comes first, without a GUID.
  if (!proc(nullptr, "Primary Sound Driver", "", context))
    return DS_OK;
  for (const VdsDevice &d : devices)
    if (!proc(&d.guid, d.description.c_str(), d.module.c_str(), context))
      break;
  return DS_OK;
}

DsResult GetDeviceId(const DsGuid *, DsGuid *out) {
  ENTER("GetDeviceID", 0);
  *out = s_defaultPlayback;
  return DS_OK;
}

bool DriverFileInfo(const char *module, DsDriverFileInfo *out) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  for (const VdsDevice &d : s_devices) {
    // The first device with this module answers. Its record is copied out even when the result is
    // false for want of a version resource; an unknown module leaves the output untouched.
    if (d.module == module) {
      *out = d.file;
      return d.file.versionBlockBytes != 0;
    }
  }
  return false;
}

const DsLibrary *Loader(const char *name) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Logged only: a failure injected for "LoadLibrary" does not stop the load, which is what
  // VdsSetLoadable is for.
  Enter("LoadLibrary", 0);
  return s_loadable && !strcmp(name, "dsound.dll") ? &s_library : nullptr;
}

}  // namespace

void VdsReset() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Frees buffers whatever their count, so pointers a client still holds are dead after a reset.
  for (VBuffer *b : s_buffers)
    delete b;
  s_buffers.clear();
  for (Counted *c : s_sides)
    delete c;
  s_sides.clear();
  s_clock = nullptr;
  s_fails.clear();
  s_calls.clear();
  s_support.clear();
  s_refuseSize = 0;
  s_hardwareMax = 0;
  s_speakerConfig = DSSPEAKER_STEREO;
  s_loadable = true;
  // Fills the table again, which also brings back entries removed by VdsSetEntryMissing.
  s_library = {Create, Enumerate, GetDeviceId, DriverFileInfo};
  s_serial = 0;
  s_device.live = false;
  s_defaultPlayback = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  DsDriverFileInfo file{};
  file.versionBlockBytes = 1024;
  file.hasFixedInfo = true;
  // Each half holds two 16-bit parts: together with the next line this reads 5.1.2600.0.
  file.versionMS = 0x00050001;
  file.versionLS = 0x0A280000;
  file.hasUsEnglishUnicode = true;
  strcpy(file.company, "Virtual Audio");
  // The device carries the same GUID as the default, so a lookup of the default finds it in the
  // list.
  s_devices = {{s_defaultPlayback, "Virtual Sound Card", "vsnd.sys", file}};
  DsSetLoader(Loader);
}

void VdsSetClock(uint32_t (*getMs)()) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Settles each buffer by the old clock and then restarts its base on the new one. Otherwise the
  // gap between two unrelated clocks would count as play time: going from 5000 to 0 would look
  // like some 49 days.
  for (VBuffer *b : s_buffers)
    b->Advance();
  s_clock = getMs;
  for (VBuffer *b : s_buffers)
    b->lastMs = Now();
}

void VdsFail(const char *op, uint32_t count, DsResult result) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Entries for the same name queue up and are used in the order they were added.
  s_fails.push_back({op, count, result});
}

void VdsRefuseDescSize(uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_refuseSize = size;
}

void VdsSetHardwareBuffers(uint32_t max) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_hardwareMax = max;
}

void VdsSetSpeakerConfig(uint32_t config) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_speakerConfig = config;
}

void VdsSetPropertySupport(const DsGuid &set, uint32_t id, uint32_t support) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_support.push_back({set, id, support});
}

void VdsSetLoadable(bool loads) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_loadable = loads;
}

void VdsSetEntryMissing(const char *entry) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Changes the table Loader hands out, so a client that has already loaded the library sees the
  // entry vanish too. Other names change nothing.
  if (!strcmp(entry, "DirectSoundCreate8"))
    s_library.DirectSoundCreate8 = nullptr;
  else if (!strcmp(entry, "DirectSoundEnumerateA"))
    s_library.DirectSoundEnumerateA = nullptr;
  else if (!strcmp(entry, "GetDeviceID"))
    s_library.GetDeviceID = nullptr;
}

void VdsSetDevices(const std::vector<VdsDevice> &devices, const DsGuid &defaultPlayback) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  s_devices = devices;
  s_defaultPlayback = defaultPlayback;
}

std::vector<VdsCall> VdsCalls() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  return s_calls;
}

std::vector<VdsCall> VdsCalls(const char *op) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  std::vector<VdsCall> out;
  for (const VdsCall &c : s_calls)
    if (c.op == op)
      out.push_back(c);
  return out;
}

void VdsClearCalls() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  // Only the log is emptied; injected failures and buffer states stay.
  s_calls.clear();
}

bool VdsGetBuffer(IDsBuffer *buffer, VdsBufferState *out) {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  VBuffer *b = static_cast<VBuffer *>(buffer);
  // Looks the pointer up before using it, so a buffer already freed gives false instead of a read
  // of dead memory.
  if (!s_buffers.count(b))
    return false;
  // Moves the cursor to the present first, without adding a call to the log.
  b->Advance();
  *out = b->st;
  return true;
}

uint32_t VdsLiveBuffers() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  uint32_t n = 0;
  // Counts secondary buffers only, so a client that keeps its primary can still be checked for
  // leaks against 0.
  for (VBuffer *b : s_buffers)
    n += !(b->st.flags & DSBCAPS_PRIMARYBUFFER);
  return n;
}

bool VdsDeviceExists() {
  std::lock_guard<std::recursive_mutex> lock(s_lock);
  return s_device.live;
}
