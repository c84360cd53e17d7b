// The virtual DirectSound-style system, for tests: buffers keep their PCM
// and settings, cursors move on a clock of the test's choosing, every call
// is logged, and any call can fail, raise or hit a hardware limit. VdsReset
// installs it as the loader of "dsound.dll". Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/dsound.h"

// ---- Set-up -----------------------------------------------------------------

// Frees everything, empties the log, drops failures and limits, and installs
// the loader with all entry points, speakers stereo, no hardware buffers,
// no property support, one enumerated default device and the system clock.
void VdsReset();
void VdsSetClock(uint32_t (*getMs)());

// The next `count` calls of op (its name as logged, "CreateSoundBuffer",
// "Lock", "CommitDeferredSettings", ...) return result.
void VdsFail(const char *op, uint32_t count, DsResult result);
// Descriptions of this size are refused with DSERR_INVALIDPARAM.
void VdsRefuseDescSize(uint32_t size);
// Live hardware buffers at most (creations beyond fail).
void VdsSetHardwareBuffers(uint32_t max);
void VdsSetSpeakerConfig(uint32_t config);
void VdsSetPropertySupport(const DsGuid &set, uint32_t id, uint32_t support);
void VdsSetLoadable(bool loads);
void VdsSetEntryMissing(const char *entry);

struct VdsDevice {
  DsGuid guid;
  std::string description;
  std::string module;
  DsDriverFileInfo file;
};
void VdsSetDevices(const std::vector<VdsDevice> &devices, const DsGuid &defaultPlayback);

// ---- What it recorded ------------------------------------------------------------

struct VdsCall {
  std::string op;
  uint32_t object;  // serial of the buffer (0 for the device and the library)
  int64_t i[4];
  float f[6];
  std::vector<uint8_t> data;  // property set data, description bytes
};
std::vector<VdsCall> VdsCalls();
std::vector<VdsCall> VdsCalls(const char *op);
void VdsClearCalls();

struct VdsBufferState {
  uint32_t serial;
  uint32_t refs;
  uint32_t descSize;
  uint32_t flags;
  uint32_t bytes;
  int32_t volume;
  int32_t pan;
  uint32_t frequency;
  bool playing;
  bool looping;
  uint32_t position;
  float pos[3];
  float minDistance, maxDistance;
  std::vector<uint8_t> pcm;
};
bool VdsGetBuffer(IDsBuffer *buffer, VdsBufferState *out);
uint32_t VdsLiveBuffers();  // secondary buffers, probe included
bool VdsDeviceExists();
