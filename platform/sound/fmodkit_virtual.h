// The virtual sound kit: a kit that outputs nothing and keeps everything,
// for tests. Drivers come from a script, channels move on a clock of the
// test's choosing, every call is logged with its arguments, and any call
// can be made to fail. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/fmodkit.h"

IFmodKit *FmodKitVirtual();

// ---- Set-up -----------------------------------------------------------------

// Frees every sound and channel, empties the log, drops failures and limits
// and puts back one driver "Primary Sound Driver" (caps 0, 44100..44100,
// stereo), no hardware channels and the system clock.
void VfkReset();
void VfkSetClock(uint32_t (*getMs)());

struct VfkDriver {
  const char *name;
  uint32_t caps;
  int32_t minRate;
  int32_t maxRate;
  int32_t speakerMode;
};
void VfkSetDrivers(const VfkDriver *drivers, uint32_t count);
void VfkSetHardwareChannels(int32_t num2d, int32_t num3d);
// The next `count` calls of op (its name as logged) return FK_ERR_FAILED.
void VfkFail(const char *op, uint32_t count);
// At most `count` channels play at once; 0 is no limit.
void VfkSetChannelLimit(uint32_t count);

// ---- What it recorded ------------------------------------------------------------

struct VfkCall {
  std::string op;   // the method's name, "CreateSound", "ChannelSetVolume", ...
  uint32_t object;  // serial of the sound or channel (0 for the system)
  int64_t i[4];
  float f[9];
  FkCreateSoundInfo info;  // CreateSound
};
std::vector<VfkCall> VfkCalls();
std::vector<VfkCall> VfkCalls(const char *op);
void VfkClearCalls();

struct VfkChannelState {
  uint32_t serial;
  uint32_t soundSerial;
  bool paused;
  bool playing;
  float volume;
  float pan;
  float frequency;
  int32_t loopCount;
  uint32_t position;  // bytes
  FkVector pos;
  float minDistance;
  float maxDistance;
};
// False when channel is not a live channel.
bool VfkGetChannel(FkChannel *channel, VfkChannelState *out);
uint32_t VfkSoundCount();  // live sounds
bool VfkSystemExists();
