// The DirectSound-style audio system under the DsDevice: a library loaded
// by name with its entry points, a device object, secondary buffers with
// their 3-D and property-set interfaces, and the listener of the primary
// buffer. The device calls only what is declared here. Results follow the
// usual convention: below zero is a failure.
//
// A structured exception inside the system stands as the result
// DSX_EXCEPTION: the device treats it as the exception its guard caught.
#pragma once

#include <cstdint>

#include "platform/sound/snddev.h"

typedef int32_t DsResult;

enum : int32_t {
  DS_OK = 0,
  DSERR_GENERIC = (int32_t)0x80004005,
  DSERR_INVALIDPARAM = (int32_t)0x80070057,
  DSERR_NODRIVER = (int32_t)0x88780078,
  DSERR_BUFFERLOST = (int32_t)0x88780096,
  DSX_EXCEPTION = (int32_t)0xC0000005,
};

struct DsGuid {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
  bool operator==(const DsGuid &) const = default;
};

// Buffer flags.
enum : uint32_t {
  DSBCAPS_PRIMARYBUFFER = 0x1,
  DSBCAPS_LOCHARDWARE = 0x4,
  DSBCAPS_LOCSOFTWARE = 0x8,
  DSBCAPS_CTRL3D = 0x10,
  DSBCAPS_CTRLFREQUENCY = 0x20,
  DSBCAPS_CTRLPAN = 0x40,
  DSBCAPS_CTRLVOLUME = 0x80,
  DSBCAPS_GLOBALFOCUS = 0x8000,
  DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
  DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000,
};
enum : uint32_t { DSBPLAY_LOOPING = 0x1 };
enum : uint32_t { DSBSTATUS_PLAYING = 0x1 };
enum : uint32_t { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2 };
enum : uint32_t { DS3D_IMMEDIATE = 0, DS3D_DEFERRED = 1 };
enum : uint32_t { DSSPEAKER_STEREO = 4 };
enum : uint32_t { KSPROPERTY_SUPPORT_GET = 1, KSPROPERTY_SUPPORT_SET = 2 };

// The full description takes 36 bytes; systems of the first generation
// only know the first 20 (no 3-D algorithm).
constexpr uint32_t DS_BUFFER_DESC_BYTES = 36;
constexpr uint32_t DS_BUFFER_DESC_BYTES_V1 = 20;

struct DsBufferDesc {
  uint32_t size;
  uint32_t flags;
  uint32_t bufferBytes;
  const SndWaveFormat *format;
  DsGuid algorithm;
};

struct DsBufferCaps {
  uint32_t flags;
  uint32_t bufferBytes;
};

class IDs3dBuffer {
public:
  virtual uint32_t Release() = 0;
  virtual DsResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual DsResult SetMinDistance(float distance, uint32_t apply) = 0;
  virtual DsResult SetMaxDistance(float distance, uint32_t apply) = 0;

protected:
  ~IDs3dBuffer() = default;
};

class IDs3dListener {
public:
  virtual uint32_t Release() = 0;
  virtual DsResult SetDistanceFactor(float factor, uint32_t apply) = 0;
  virtual DsResult SetRolloffFactor(float factor, uint32_t apply) = 0;
  virtual DsResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual DsResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                  uint32_t apply) = 0;
  virtual DsResult CommitDeferredSettings() = 0;

protected:
  ~IDs3dListener() = default;
};

class IDsPropertySet {
public:
  virtual uint32_t Release() = 0;
  virtual DsResult QuerySupport(const DsGuid &set, uint32_t id, uint32_t *support) = 0;
  virtual DsResult Set(const DsGuid &set, uint32_t id, const void *instance,
                       uint32_t instanceBytes, const void *data, uint32_t bytes) = 0;

protected:
  ~IDsPropertySet() = default;
};

class IDsBuffer {
public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;  // the references left
  virtual DsResult GetCaps(DsBufferCaps *caps) = 0;
  virtual DsResult GetFormat(SndWaveFormat *format) = 0;
  virtual DsResult GetCurrentPosition(uint32_t *play, uint32_t *write) = 0;
  virtual DsResult GetStatus(uint32_t *status) = 0;
  virtual DsResult Lock(uint32_t offset, uint32_t bytes, void **ptr1, uint32_t *len1,
                        void **ptr2, uint32_t *len2, uint32_t flags) = 0;
  virtual DsResult Unlock(void *ptr1, uint32_t len1, void *ptr2, uint32_t len2) = 0;
  virtual DsResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual DsResult Restore() = 0;
  virtual DsResult SetFormat(const SndWaveFormat *format) = 0;
  virtual DsResult SetVolume(int32_t volume) = 0;  // mB, -10000..0
  virtual DsResult SetPan(int32_t pan) = 0;        // -10000..10000
  virtual DsResult SetFrequency(uint32_t hz) = 0;
  // The other interfaces of the buffer, each counted on its own.
  virtual DsResult Get3dBuffer(IDs3dBuffer **out) = 0;
  virtual DsResult GetPropertySet(IDsPropertySet **out) = 0;
  virtual DsResult GetListener(IDs3dListener **out) = 0;  // primary with 3-D control only

protected:
  ~IDsBuffer() = default;
};

class IDirectSound {
public:
  virtual uint32_t Release() = 0;
  virtual DsResult GetCaps() = 0;
  virtual DsResult GetSpeakerConfig(uint32_t *config) = 0;
  virtual DsResult SetSpeakerConfig(uint32_t config) = 0;
  virtual DsResult SetCooperativeLevel(void *window, uint32_t level) = 0;
  virtual DsResult CreateSoundBuffer(const DsBufferDesc *desc, IDsBuffer **out) = 0;
  virtual DsResult DuplicateSoundBuffer(IDsBuffer *source, IDsBuffer **out) = 0;

protected:
  ~IDirectSound() = default;
};

// What the driver file's version resource holds.
struct DsDriverFileInfo {
  uint32_t versionBlockBytes;  // 0: no version resource
  bool hasFixedInfo;
  uint32_t versionMS, versionLS;
  bool hasUsEnglishUnicode;    // the translation table lists 1033 with code page 1200
  char company[64];            // "CompanyName" of that translation, UTF-8
};

// Called for each device; false stops the enumeration. guid is null for the
// system's default entry.
typedef bool (*DsEnumProc)(const DsGuid *guid, const char *description, const char *module,
                           void *context);

// The entry points of the loaded library; a missing one is null.
struct DsLibrary {
  DsResult (*DirectSoundCreate8)(IDirectSound **out);
  DsResult (*DirectSoundEnumerateA)(DsEnumProc proc, void *context);
  DsResult (*GetDeviceID)(const DsGuid *alias, DsGuid *out);
  // The version resource of the driver file of a module, found in the
  // system's driver folder. False when the file has none.
  bool (*GetDriverFileInfo)(const char *module, DsDriverFileInfo *out);
};

// The audio system behind the library name: installed by the program
// (or a test) before the device loads it.
typedef const DsLibrary *(*DsLoadLibraryProc)(const char *name);
void DsSetLoader(DsLoadLibraryProc loader);
const DsLibrary *DsLoadLibrary(const char *name);  // null when it does not load
void DsFreeLibrary(const DsLibrary *library);

// The loader for players: "dsound.dll" is the software mixer on SDL audio
// (sndmix.h), with no hardware buffers and no property sets.
const DsLibrary *DsLoadSdl(const char *name);
