#include "engine/sound/dsdev.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sound.h"
#include "platform/sound/dsound.h"

namespace {

constexpr int32_t DEFAULT_MAX_HARDWARE_BUFFERS = 256;
constexpr int32_t DEFAULT_MAX_EAX = 5;
constexpr int32_t MAX_USED_EAX = 3;  // reverb goes through the 2.0 and 3.0 sets only
constexpr uint32_t PROBE_BYTES = 16;
constexpr uint32_t MAX_VOICE_PROBES = 256;

const DsGuid ALGORITHM_STORED = {0, 0, 0, {0, 0xC0, 0, 0, 0, 0, 0, 0}};
const DsGuid ALGORITHM_NO_VIRTUALIZATION = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const DsGuid DEFAULT_PLAYBACK = {
    0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

const DsGuid EAX2_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const DsGuid EAX2_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const DsGuid EAX3_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const DsGuid EAX3_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

struct EaxProbe {
  DsGuid set;
  uint32_t id;
};
const EaxProbe EAX5_PROBES[] = {
    {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1},
    {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 0x10001},
    {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 0x10001},
    {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 0x10001},
    {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 0x10001},
    {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1},
};
const EaxProbe EAX4_PROBES[] = {
    {{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}}, 1},
    {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}}, 0x10001},
    {{0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}}, 0x10001},
    {{0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}}, 0x10001},
    {{0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}, 0x10001},
    {{0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}, 1},
};
const EaxProbe EAX3_PROBES[] = {{EAX3_LISTENER, 1}, {EAX3_BUFFER, 1}};
const EaxProbe EAX2_PROBES[] = {{EAX2_LISTENER, 1}, {EAX2_BUFFER, 1}};

const char *const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// The system's buffers are the device's sounds.
IDsBuffer *AsBuffer(DeviceSound *sound) {
  return reinterpret_cast<IDsBuffer *>(sound);
}
DeviceSound *AsSound(IDsBuffer *buffer) {
  return reinterpret_cast<DeviceSound *>(buffer);
}

const DsLibrary *s_library;
IDirectSound *s_ds;
IDsBuffer *s_primary;
IDs3dListener *s_listener;
IDsBuffer *s_probe;
IDsPropertySet *s_probeProps;
uint32_t s_descSize = DS_BUFFER_DESC_BYTES;
// The main and the decode thread both create, duplicate and release
// buffers: what they count and flag together is atomic.
std::atomic<int32_t> s_failed;
std::atomic<int32_t> s_listenerExceptions;
std::atomic<int32_t> s_hardwareBuffers;
std::atomic<int32_t> s_enumeratedDevices;
int32_t s_maxHardwareBuffers = DEFAULT_MAX_HARDWARE_BUFFERS;
int32_t s_eaxDetected;
int32_t s_maxEax = DEFAULT_MAX_EAX;
int32_t s_eaxInUse;
int32_t s_voices2d, s_voices3d;
int32_t s_speakerMode;
int32_t s_optimizeStereo;
float s_nearFactor = SND_3D_INITIAL_NEAR_FACTOR;
float s_farFactor = SND_3D_INITIAL_FAR_FACTOR;
float s_defaultRange = SND_3D_INITIAL_RANGE;
float s_rolloff = SND_3D_INITIAL_ROLLOFF;
char16_t s_deviceName[SND_DEVICE_NAME_MAX_CHARS + 1] = u"Unknown Device";
char16_t s_vendorName[SND_DEVICE_NAME_MAX_CHARS + 1] = u"Unknown Vendor";
bool s_enumerated;
// Set by any call of Init that the system answered with an exception.
bool s_raised;

bool Ok(DsResult hr) {
  if (hr == DSX_EXCEPTION)
    s_raised = true;
  return hr >= 0;
}

void NoteNoDriver(DsResult hr) {
  if (hr == DSERR_NODRIVER)
    s_failed = 1;
}

SndWaveFormat Pcm16(uint16_t channels) {
  SndWaveFormat f = {};
  f.formatTag = SND_WAVE_FORMAT_PCM;
  f.channels = channels;
  f.samplesPerSec = 44100;
  f.bitsPerSample = 16;
  f.blockAlign = (uint16_t)(channels * 2);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  return f;
}

DsBufferDesc Desc(uint32_t size, uint32_t flags, uint32_t bytes, const SndWaveFormat *format) {
  DsBufferDesc d = {};
  d.size = size;
  d.flags = flags;
  d.bufferBytes = bytes;
  d.format = format;
  return d;
}

// Buffers of one kind until the system refuses or the cap: its voices.
int32_t CountVoices(uint32_t flags) {
  SndWaveFormat mono = Pcm16(1);
  IDsBuffer *made[MAX_VOICE_PROBES];
  uint32_t count = 0;
  while (count < MAX_VOICE_PROBES) {
    DsBufferDesc d = Desc(s_descSize, flags, PROBE_BYTES, &mono);
    if (!Ok(s_ds->CreateSoundBuffer(&d, &made[count])))
      break;
    ++count;
  }
  for (uint32_t i = 0; i < count; ++i)
    made[i]->Release();
  return (int32_t)count;
}

bool Supported(const EaxProbe &probe) {
  uint32_t support = 0;
  return Ok(s_probeProps->QuerySupport(probe.set, probe.id, &support)) &&
         (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
             (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
}

template <size_t N>
bool AllSupported(const EaxProbe (&probes)[N]) {
  for (const EaxProbe &p : probes)
    if (!Supported(p))
      return false;
  return true;
}

int32_t DetectEax() {
  if (!s_probeProps)
    return 0;
  if (s_maxEax >= 5 && AllSupported(EAX5_PROBES))
    return 5;
  if (s_maxEax >= 4 && AllSupported(EAX4_PROBES))
    return 4;
  if (s_maxEax >= 3 && AllSupported(EAX3_PROBES))
    return 3;
  if (s_maxEax >= 2 && AllSupported(EAX2_PROBES))
    return 2;
  return 0;
}

struct EnumState {
  std::string text;
};

bool OnDevice(const DsGuid *guid, const char *description, const char *module, void *context) {
  EnumState *state = (EnumState *)context;
  if (!guid || !description || !module)
    return true;
  ++s_enumeratedDevices;
  DsGuid playback = {};
  if (!s_library->GetDeviceID || !Ok(s_library->GetDeviceID(&DEFAULT_PLAYBACK, &playback)) ||
      !(playback == *guid))
    return true;
  DsDriverFileInfo info = {};
  if (!s_library->GetDriverFileInfo || !s_library->GetDriverFileInfo(module, &info) ||
      info.versionBlockBytes < 1 || info.versionBlockBytes > 8192 || !info.hasFixedInfo)
    return true;
  char line[512];
  snprintf(line, sizeof(line),
           "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
           description, module, info.versionMS, info.versionLS);
  state->text += line;
  UtfToUtf16(s_deviceName, description, SND_DEVICE_NAME_MAX_CHARS + 1);
  if (info.hasUsEnglishUnicode) {
    info.company[sizeof(info.company) - 1] = 0;
    snprintf(line, sizeof(line), "Company      = %s\r\n", info.company);
    state->text += line;
    UtfToUtf16(s_vendorName, info.company, SND_DEVICE_NAME_MAX_CHARS + 1);
  }
  return true;
}

void EnumerateOnce() {
  if (s_enumerated)
    return;
  s_enumerated = true;
  UtfToUtf16(s_deviceName, "Unknown Device", SND_DEVICE_NAME_MAX_CHARS + 1);
  UtfToUtf16(s_vendorName, "Unknown Vendor", SND_DEVICE_NAME_MAX_CHARS + 1);
  EnumState state;
  if (!s_library->DirectSoundEnumerateA ||
      !Ok(s_library->DirectSoundEnumerateA(OnDevice, &state)))
    return;
  char line[256];
  snprintf(line, sizeof(line),
           "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
           s_voices3d, s_voices2d, EAX_NAMES[s_eaxDetected], s_enumeratedDevices.load());
  state.text += line;
  ErrReportSection("DirectSound Device Info", state.text.c_str());
}

// The primary buffer with the full description, else the short one, which
// then serves every later buffer.
bool CreatePrimary(uint32_t flags) {
  DsBufferDesc d = Desc(DS_BUFFER_DESC_BYTES, flags, 0, nullptr);
  if (Ok(s_ds->CreateSoundBuffer(&d, &s_primary)))
    return true;
  d.size = DS_BUFFER_DESC_BYTES_V1;
  if (!Ok(s_ds->CreateSoundBuffer(&d, &s_primary))) {
    s_primary = nullptr;
    return false;
  }
  s_descSize = DS_BUFFER_DESC_BYTES_V1;
  return true;
}

int32_t InitSteps() {
  s_enumeratedDevices = 0;
  s_hardwareBuffers = 0;
  void *window = SndGetOwnerWindow();
  if (!window)
    return 0;
  s_library = DsLoadLibrary("dsound.dll");
  if (!s_library || !s_library->DirectSoundCreate8)
    return 0;
  if (!Ok(s_library->DirectSoundCreate8(&s_ds))) {
    s_ds = nullptr;
    return 0;
  }
  s_descSize = DS_BUFFER_DESC_BYTES;
  Ok(s_ds->GetCaps());
  uint32_t config = 0;
  s_speakerMode = SND_SPEAKERS_STEREO;
  if (Ok(s_ds->GetSpeakerConfig(&config))) {
    switch (config & 0xff) {
      case 3: s_speakerMode = SND_SPEAKERS_QUAD; break;
      case 5: s_speakerMode = SND_SPEAKERS_SURROUND; break;
      case 6: s_speakerMode = SND_SPEAKERS_5_1; break;
      case 7: s_speakerMode = SND_SPEAKERS_7_1; break;
      default: break;
    }
  }
  if (s_optimizeStereo)
    Ok(s_ds->SetSpeakerConfig(DSSPEAKER_STEREO));
  if (s_raised)
    return 0;

  bool priority = Ok(s_ds->SetCooperativeLevel(window, DSSCL_PRIORITY));
  if (!priority)
    Ok(s_ds->SetCooperativeLevel(window, DSSCL_NORMAL));
  bool primary3d = CreatePrimary(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
  if (!primary3d && !CreatePrimary(DSBCAPS_PRIMARYBUFFER))
    return 0;
  if (s_raised)
    return 0;

  if (primary3d && Ok(s_primary->GetListener(&s_listener))) {
    s_listener->SetDistanceFactor(SND_METRES_PER_UNIT, DS3D_DEFERRED);
    s_listener->SetRolloffFactor(s_rolloff, DS3D_DEFERRED);
  } else {
    s_listener = nullptr;
  }
  if (priority) {
    SndWaveFormat stereo = Pcm16(2);
    Ok(s_primary->SetFormat(&stereo));
  }
  Ok(s_primary->Play(0, 0, DSBPLAY_LOOPING));
  if (s_raised)
    return 0;

  s_voices3d = CountVoices(0x100B4);
  s_voices2d = CountVoices(0x100E4);

  SndWaveFormat mono = Pcm16(1);
  DsBufferDesc probe = Desc(DS_BUFFER_DESC_BYTES, DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE,
                            PROBE_BYTES, &mono);
  if (Ok(s_ds->CreateSoundBuffer(&probe, &s_probe))) {
    if (!Ok(s_probe->GetPropertySet(&s_probeProps))) {
      s_probeProps = nullptr;
      s_probe->Release();
      s_probe = nullptr;
    }
  } else {
    s_probe = nullptr;
  }
  s_eaxDetected = DetectEax();
  EnumerateOnce();
  if (s_raised)
    return 0;
  s_eaxInUse = s_eaxDetected < s_maxEax ? s_eaxDetected : s_maxEax;
  if (s_eaxInUse > MAX_USED_EAX)
    s_eaxInUse = MAX_USED_EAX;
  return 1;
}

int32_t ClampVolume(int32_t millibels) {
  ASSERT_MSG(millibels <= 0, "volume <= DSBVOLUME_MAX");
  return millibels < -10000 ? -10000 : millibels;
}

bool Is3dBuffer(IDsBuffer *b, IDs3dBuffer **out) {
  return s_listener && Ok(b->Get3dBuffer(out));
}

template <typename T>
void Put(uint8_t *&p, T value) {
  memcpy(p, &value, sizeof(value));
  p += sizeof(value);
}

class CDsDevice final : public ISndDevice {
public:
  void AddRefSound(DeviceSound *sound) override {
    ASSERT_MSG(sound, "dsb");
    AsBuffer(sound)->AddRef();
  }

  DeviceSound *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes,
                           const void *data) override {
    DsBufferDesc d = Desc(s_descSize, DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS, bytes, format);
    bool hardware = false;
    if (flags & SND_FLAG_STREAMING) {
      d.flags |= DSBCAPS_GETCURRENTPOSITION2;
      if (SndGetHardwareMode() == 0) {
        hardware = true;
        d.flags |= DSBCAPS_LOCHARDWARE;
        d.algorithm = ALGORITHM_STORED;
      } else {
        d.flags |= DSBCAPS_LOCSOFTWARE;
      }
    } else {
      d.flags |= DSBCAPS_LOCSOFTWARE;
    }
    if (flags & SND_FLAG_PITCH)
      d.flags |= DSBCAPS_CTRLFREQUENCY;
    if ((flags & SND_FLAG_3D) && s_listener) {
      d.flags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
      if (!hardware)
        d.algorithm = SndGetQuality() <= 2 ? ALGORITHM_NO_VIRTUALIZATION : ALGORITHM_STORED;
    } else if (flags & SND_FLAG_2D_PAN) {
      d.flags |= DSBCAPS_CTRLPAN;
    }
    IDsBuffer *b = nullptr;
    DsResult hr = s_ds ? s_ds->CreateSoundBuffer(&d, &b) : DSERR_NODRIVER;
    if (hr < 0) {
      NoteNoDriver(hr);
      LogMsgA(2, "DsDevice::CreateSound() failed %#x", (uint32_t)hr);
      return nullptr;
    }
    if (data) {
      void *p1 = nullptr, *p2 = nullptr;
      uint32_t n1 = 0, n2 = 0;
      hr = b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
      if (hr < 0) {
        LogMsgA(2, "DsDev::CreateSound() lock failed %#x", (uint32_t)hr);
        b->Release();
        return nullptr;
      }
      memcpy(p1, data, n1);
      hr = b->Unlock(p1, n1, p2, n2);
      if (hr < 0)
        LogMsgA(0, "DsDev::CreateSound() unlock failed %#x", (uint32_t)hr);
    }
    if (hardware)
      ++s_hardwareBuffers;
    return AsSound(b);
  }

  void Shutdown() override {
    if (s_probe)
      s_probe->Release();
    if (s_probeProps)
      s_probeProps->Release();
    if (s_listener)
      s_listener->Release();
    if (s_primary)
      s_primary->Release();
    if (s_ds)
      s_ds->Release();
    s_probe = nullptr;
    s_probeProps = nullptr;
    s_listener = nullptr;
    s_primary = nullptr;
    s_ds = nullptr;
    if (s_library)
      DsFreeLibrary(s_library);
    s_library = nullptr;
  }

  DeviceSound *DuplicateSound(DeviceSound *sound) override {
    ASSERT_MSG(sound, "old_dsb");
    IDsBuffer *source = AsBuffer(sound);
    DsBufferCaps caps = {};
    source->GetCaps(&caps);
    uint32_t mode = SndGetHardwareMode();
    bool tryHardware = !(mode == 2 || (mode == 1 && !(caps.flags & DSBCAPS_CTRL3D)) ||
                         s_hardwareBuffers.load() >= s_maxHardwareBuffers);
    if (tryHardware) {
      if (IDsBuffer *copy = HardwareCopy(source, caps))
        return AsSound(copy);
    }
    if (mode == 0)
      return nullptr;
    IDsBuffer *dup = nullptr;
    DsResult hr = s_ds ? s_ds->DuplicateSoundBuffer(source, &dup) : DSERR_NODRIVER;
    if (hr < 0) {
      NoteNoDriver(hr);
      return nullptr;
    }
    return AsSound(dup);
  }

  int32_t HasFailed() override { return s_failed; }
  int32_t GetHardwareBufferCount() override { return s_hardwareBuffers; }
  const char16_t *GetDeviceName() override { return s_deviceName; }
  int32_t GetEaxLevel() override { return s_eaxDetected; }
  int32_t Get2dVoiceCount() override { return s_voices2d; }
  int32_t Get3dVoiceCount() override { return s_voices3d; }

  int32_t GetPlayPosition(DeviceSound *sound, uint32_t *position) override {
    ASSERT_MSG(sound, "dsb");
    return AsBuffer(sound)->GetCurrentPosition(position, nullptr) >= 0;
  }

  int32_t GetSpeakerMode() override { return s_speakerMode; }
  const char16_t *GetVendorName() override { return s_vendorName; }

  int32_t Init() override {
    s_raised = false;
    int32_t result = InitSteps();
    if (s_raised) {
      // What the system holds after a fault cannot be trusted to release.
      LogMsg(2, u"DirectSound initialization exception caught");
      s_probe = nullptr;
      s_probeProps = nullptr;
      s_listener = nullptr;
      s_primary = nullptr;
      s_ds = nullptr;
      s_library = nullptr;
      return 0;
    }
    return result;
  }

  int32_t LockSound(DeviceSound *sound, uint32_t offset, uint32_t bytes, void **first,
                    uint32_t *firstBytes, void **second, uint32_t *secondBytes) override {
    ASSERT_MSG(sound, "dsb");
    IDsBuffer *b = AsBuffer(sound);
    DsResult hr = b->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0);
    if (hr == DSERR_BUFFERLOST) {
      b->Restore();
      hr = b->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0);
    }
    return hr >= 0;
  }

  void PlaySound(const SndPlayInfo *info, const SndWaveFormat *format,
                 DeviceSound *sound) override {
    ASSERT_MSG(sound, "dsb");
    IDsBuffer *b = AsBuffer(sound);
    SetVolume(sound, info->effectiveVolume);
    if (info->flags & SND_FLAG_2D_PAN)
      SetPan(sound, info->pan);
    if (info->flags & SND_FLAG_PITCH)
      b->SetFrequency((uint32_t)((float)format->samplesPerSec * info->pitch));
    IDs3dBuffer *b3 = nullptr;
    if (!s_failed && (info->flags & SND_FLAG_3D) && Is3dBuffer(b, &b3)) {
      float range = (info->flags & SND_FLAG_RANGE) ? info->range : s_defaultRange;
      b3->SetMinDistance(range * s_nearFactor, DS3D_DEFERRED);
      b3->SetMaxDistance(range * s_farFactor, DS3D_DEFERRED);
      b3->SetPosition(info->pos[0], info->pos[1], info->pos[2], DS3D_DEFERRED);
      b3->Release();
    }
    DsResult hr = b->Play(0, 0, (info->flags & SND_FLAGS_DEVICE_LOOP) ? (uint32_t)DSBPLAY_LOOPING : 0u);
    NoteNoDriver(hr);
  }

  int32_t IsPlaying(DeviceSound *sound) override {
    ASSERT_MSG(sound, "dsb");
    uint32_t status = 0;
    DsResult hr = AsBuffer(sound)->GetStatus(&status);
    NoteNoDriver(hr);
    return hr >= 0 && (status & DSBSTATUS_PLAYING);
  }

  void ReleaseSound(DeviceSound *sound) override {
    ASSERT_MSG(sound, "dsb");
    IDsBuffer *b = AsBuffer(sound);
    DsBufferCaps caps = {};
    b->GetCaps(&caps);
    if (!b->Release() && (caps.flags & DSBCAPS_LOCHARDWARE))
      --s_hardwareBuffers;
  }

  void SetMaxEaxLevel(int32_t level) override { s_maxEax = level; }
  void SetMaxHardwareBuffers(int32_t count) override { s_maxHardwareBuffers = count; }
  void SetOptimizeStereo(int32_t on) override { s_optimizeStereo = on; }

  void Set3dSettings(float rolloff, float nearFactor, float farFactor,
                     float defaultRange) override {
    s_rolloff = rolloff;
    s_nearFactor = nearFactor;
    s_farFactor = farFactor;
    s_defaultRange = defaultRange;
    if (s_listener)
      s_listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
  }

  void ClearFailure() override { s_failed = 0; }

  void StopLooping(DeviceSound *sound) override {
    ASSERT_MSG(sound, "dsb");
    NoteNoDriver(AsBuffer(sound)->Play(0, 0, 0));
  }

  void Update() override {}

  int32_t SetFrequency(DeviceSound *sound, uint32_t samplesPerSec) override {
    ASSERT_MSG(sound, "dsb");
    return AsBuffer(sound)->SetFrequency(samplesPerSec);
  }

  void UpdateListener(const float position[3], const float facing[3]) override {
    if (!s_listener)
      return;
    s_listener->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
    s_listener->SetOrientation(facing[0], facing[1], facing[2], 0.0f, 0.0f, -1.0f,
                               DS3D_DEFERRED);
    if (s_listener->CommitDeferredSettings() != DSX_EXCEPTION)
      return;
    LogMsg(2, u"DirectSound initialization exception caught");
    if (++s_listenerExceptions >= 2) {
      s_failed = 1;
      LogMsg(2, u"DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }
  }

  void SetReverb(const SndReverbProperties *p) override {
    if (!s_listener || !s_probeProps || (s_eaxInUse != 2 && s_eaxInUse != 3))
      return;
    uint8_t data[112];
    uint8_t *w = data;
    const DsGuid *set;
    if (s_eaxInUse == 2) {
      set = &EAX2_LISTENER;
      Put(w, p->room), Put(w, p->roomHF), Put(w, p->roomRolloffFactor), Put(w, p->decayTime);
      Put(w, p->decayHFRatio), Put(w, p->reflections), Put(w, p->reflectionsDelay);
      Put(w, p->reverb), Put(w, p->reverbDelay), Put(w, (uint32_t)0), Put(w, 7.5f);
      Put(w, p->environmentDiffusion), Put(w, p->airAbsorptionHF), Put(w, (uint32_t)0x20);
    } else {
      set = &EAX3_LISTENER;
      Put(w, (uint32_t)0), Put(w, 7.5f), Put(w, p->environmentDiffusion), Put(w, p->room);
      Put(w, p->roomHF), Put(w, p->roomLF), Put(w, p->decayTime), Put(w, p->decayHFRatio);
      Put(w, p->decayLFRatio), Put(w, p->reflections), Put(w, p->reflectionsDelay);
      for (float v : p->reflectionsPan)
        Put(w, v);
      Put(w, p->reverb), Put(w, p->reverbDelay);
      for (float v : p->reverbPan)
        Put(w, v);
      Put(w, p->echoTime), Put(w, p->echoDepth), Put(w, p->modulationTime);
      Put(w, p->modulationDepth), Put(w, p->airAbsorptionHF), Put(w, 5000.0f), Put(w, 250.0f);
      Put(w, p->roomRolloffFactor), Put(w, (uint32_t)0x20);
    }
    if (s_probeProps->Set(*set, 1, nullptr, 0, data, (uint32_t)(w - data)) >= 0)
      return;
    s_probeProps->Release();
    s_probeProps = nullptr;
    s_probe->Release();
    s_probe = nullptr;
    s_eaxInUse = 0;
  }

  int32_t SetPan(DeviceSound *sound, float pan) override {
    ASSERT_MSG(sound, "dsb");
    return AsBuffer(sound)->SetPan((int32_t)(pan * 20000.0f * 0.5f));
  }

  int32_t SetSoundPosition(DeviceSound *sound, float x, float y, float z) override {
    ASSERT_MSG(sound, "dsb");
    IDs3dBuffer *b3 = nullptr;
    if (!Is3dBuffer(AsBuffer(sound), &b3))
      return 0;
    DsResult hr = b3->SetPosition(x, y, z, DS3D_DEFERRED);
    b3->Release();
    return hr;
  }

  void SetSoundReverb(DeviceSound *sound, const SndSoundReverb *r) override {
    ASSERT_MSG(sound, "dsb");
    if (s_eaxInUse != 2 && s_eaxInUse != 3)
      return;
    IDsBuffer *b = AsBuffer(sound);
    DsBufferCaps caps = {};
    if (!Ok(b->GetCaps(&caps)) ||
        (caps.flags & (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE)) !=
            (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE))
      return;
    IDsPropertySet *props = nullptr;
    if (!Ok(b->GetPropertySet(&props)))
      return;
    uint8_t data[72];
    uint8_t *w = data;
    if (s_eaxInUse == 2) {
      Put(w, r->direct), Put(w, r->directHF), Put(w, r->room), Put(w, r->roomHF);
      Put(w, r->roomRolloffFactor), Put(w, r->obstruction), Put(w, r->obstructionLFRatio);
      Put(w, r->occlusion), Put(w, r->occlusionLFRatio), Put(w, 0.5f), Put(w, (int32_t)0);
      Put(w, 0.0f), Put(w, (uint32_t)7);
      props->Set(EAX2_BUFFER, 1, nullptr, 0, data, (uint32_t)(w - data));
    } else {
      Put(w, r->direct), Put(w, r->directHF), Put(w, r->room), Put(w, r->roomHF);
      Put(w, r->obstruction), Put(w, r->obstructionLFRatio), Put(w, r->occlusion);
      Put(w, r->occlusionLFRatio), Put(w, 1.5f), Put(w, 1.0f), Put(w, r->exclusion);
      Put(w, r->exclusionLFRatio), Put(w, (int32_t)0), Put(w, 0.0f), Put(w, 0.0f);
      Put(w, 0.0f), Put(w, 1.0f), Put(w, (uint32_t)7);
      props->Set(EAX3_BUFFER, 1, nullptr, 0, data, (uint32_t)(w - data));
    }
    props->Release();
  }

  int32_t SetVolume(DeviceSound *sound, int32_t millibels) override {
    ASSERT_MSG(sound, "dsb");
    return AsBuffer(sound)->SetVolume(ClampVolume(millibels));
  }

  int32_t UnlockSound(DeviceSound *sound, void *first, uint32_t firstBytes, void *second,
                      uint32_t secondBytes) override {
    ASSERT_MSG(sound, "dsb");
    return AsBuffer(sound)->Unlock(first, firstBytes, second, secondBytes);
  }

private:
  IDsBuffer *HardwareCopy(IDsBuffer *source, const DsBufferCaps &caps) {
    SndWaveFormat format = {};
    if (!s_ds || !Ok(source->GetFormat(&format)))
      return nullptr;
    DsBufferDesc d = Desc(s_descSize, (caps.flags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE,
                          caps.bufferBytes, &format);
    IDsBuffer *copy = nullptr;
    if (!Ok(s_ds->CreateSoundBuffer(&d, &copy)))
      return nullptr;
    void *dst = nullptr, *src = nullptr;
    uint32_t dstBytes = 0, srcBytes = 0;
    DsResult hr = copy->Lock(0, caps.bufferBytes, &dst, &dstBytes, nullptr, nullptr, 0);
    if (hr >= 0) {
      hr = source->Lock(0, caps.bufferBytes, &src, &srcBytes, nullptr, nullptr, 0);
      if (hr < 0)
        copy->Unlock(dst, dstBytes, nullptr, 0);
    }
    if (hr < 0) {
      LogMsgA(0, "DsDev::DsLock() failed %#x", (uint32_t)hr);
      copy->Release();
      return nullptr;
    }
    memcpy(dst, src, dstBytes < srcBytes ? dstBytes : srcBytes);
    if ((hr = source->Unlock(src, srcBytes, nullptr, 0)) < 0)
      LogMsgA(0, "DsUnlock failed %#x", (uint32_t)hr);
    if ((hr = copy->Unlock(dst, dstBytes, nullptr, 0)) < 0)
      LogMsgA(0, "DsUnlock failed %#x", (uint32_t)hr);
    ++s_hardwareBuffers;
    return copy;
  }
};

constinit CDsDevice s_device;

}  // namespace

ISndDevice *DsDevice() {
  return &s_device;
}
