// The recording device: a sound device for tests that outputs nothing but
// keeps everything. It copies each buffer's PCM, moves a play cursor by its
// clock (bytes per second times the pitch ratio, wrapping when looping),
// logs every volume, pan, frequency, position, reverb and play call with the
// time, and fails on request. Every call is thread-safe; a lock hands out a
// copy of the region that the unlock writes back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/snddev.h"

ISndDevice *RecordingDevice();

// ---- Set-up -----------------------------------------------------------------

// Frees every sound, empties the log, clears failures and capture and puts
// back the default capabilities and the system clock. For the start of a test.
void RecDevReset();

// The clock of the play cursors (null: TimeGetSystemMs).
void RecDevSetClock(uint32_t (*getMs)());

// What the device reports of itself.
struct RecDevCaps {
  int32_t eaxLevel = 0;
  int32_t voices2d = 32;
  int32_t voices3d = 32;
  int32_t hardwareBuffers = 0;
  int32_t speakerMode = SND_SPEAKERS_STEREO;
  const char16_t *deviceName = u"Recording Device";
  const char16_t *vendorName = u"Recording Vendor";
};
void RecDevSetCaps(const RecDevCaps &caps);

// Failures: the next `count` calls of CreateSound or DuplicateSound return
// null, Init returns 0; a nonzero HasFailed value stands until ClearFailure.
void RecDevFailCreate(uint32_t count);
void RecDevFailDuplicate(uint32_t count);
void RecDevFailInit(uint32_t count);
void RecDevSetFailed(int32_t value);

// Keeps the bytes every play cursor passes from now on, for RecDevWriteWav.
void RecDevCapture(bool on);

// ---- What it recorded ------------------------------------------------------------

enum ERecDevOp : uint32_t {
  RECDEV_OP_PLAY,          // play: the device's fields of the play info
  RECDEV_OP_VOLUME,        // value.i: mB
  RECDEV_OP_PAN,           // value.f[0]
  RECDEV_OP_FREQUENCY,     // value.i: samples per second
  RECDEV_OP_POSITION,      // value.f[0..2]
  RECDEV_OP_SOUND_REVERB,  // record: 48 bytes
  RECDEV_OP_REVERB,        // record: 92 bytes
  RECDEV_OP_LISTENER,      // value.f[0..2] position, f[3..5] facing
  RECDEV_OP_3D_SETTINGS,   // value.f[0..3]
  RECDEV_OP_STOP_LOOPING,
};

struct RecDevCall {
  uint32_t timeMs;
  ERecDevOp op;
  uint32_t sound;  // serial of the sound (1, 2, ...; 0 for device-wide calls)
  struct {
    int32_t i;
    float f[6];
  } value;
  // RECDEV_OP_PLAY: the play info as the device read it.
  uint32_t flags;
  int32_t volume;
  float pan, pitch, range;
  float pos[3];
  // RECDEV_OP_SOUND_REVERB and RECDEV_OP_REVERB: byte copies of the record.
  uint32_t recordBytes;
  uint8_t record[sizeof(SndReverbProperties)];
};

// A copy of the log so far, oldest first; only the calls of `op` when given.
std::vector<RecDevCall> RecDevCalls();
std::vector<RecDevCall> RecDevCalls(ERecDevOp op);
void RecDevClearCalls();

// The state of one live sound, brought up to the clock.
struct RecDevSound {
  uint32_t serial;
  int32_t refs;
  uint32_t createFlags;
  SndWaveFormat format;
  std::vector<uint8_t> pcm;  // the buffer as of the last unlock
  int32_t playing;
  int32_t looping;
  uint32_t position;  // play cursor in bytes
  int32_t volume;
  float pan;
  float pitch;  // ratio of the format's rate
  float pos[3];
  SndSoundReverb reverb;
  int32_t locked;
};
// False when sound is not a live sound of this device.
bool RecDevGetSound(DeviceSound *sound, RecDevSound *out);
// The serial of a live sound (0 when it is not one).
uint32_t RecDevSerial(DeviceSound *sound);
// Live sounds, and those of them that play.
uint32_t RecDevSoundCount();
uint32_t RecDevPlayingCount();
// The latest environment set, and whether one was.
bool RecDevGetReverb(SndReverbProperties *out);

// Writes the bytes captured for sound as a PCM WAV file. False when the
// sound is not live or the file cannot be written.
bool RecDevWriteWav(DeviceSound *sound, const char *path);
