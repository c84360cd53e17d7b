/*
 * Checks the two silent devices through the ISndDevice interface. The fixture tests run the mute
 * device on a fake clock: they create and play a sound, step the clock with updates between, and
 * compare position and playing state with values worked out from the byte rate. Others follow the
 * scratch buffer's size through a series of locks and check that unpaired locks and unlocks
 * assert. The last two tests use no fixture and pin the constant answers of both devices and the
 * failures of the null device.
 */
#include "engine/sound/mutedev.h"
#include "engine/sound/mutedev_internal.h"
#include "engine/sound/nulldev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/time/faketime.h"

namespace {

// 16-bit stereo at 44.1 kHz: 176,400 bytes per second.
const SndWaveFormat STEREO16 = {SND_WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};

// Compares as strings, since EXPECT_EQ on two raw pointers would compare addresses.
std::u16string Text(const char16_t *s) { return s; }

class MuteDeviceTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(dev->Init(), 1); }
  void TearDown() override { dev->Shutdown(); }

  // A listener update every 16 ms frame for `ms`, as the engine gives them
  // while the listener moves; Update every frame otherwise.
  void Run(uint32_t ms, bool listener) {
    for (uint32_t t = 0; t < ms; t += 16) {
      // The last step is cut short so that the total is exactly ms: 249 is fifteen steps of 16 and
      // one of 9.
      uint32_t step = ms - t < 16 ? ms - t : 16;
      fake.Advance(step);
      if (listener)
        dev->UpdateListener(ORIGIN, ORIGIN);
      // After a listener update this adds nothing, as no fake time has passed in between.
      dev->Update();
    }
  }

  FakeTime fake;
  // Declared after fake so that it is destroyed first. Both exist before SetUp runs, so Init
  // already reads the fake time.
  FakeTimeScope scope{&fake};
  ISndDevice *dev = MuteDevice();
};

TEST_F(MuteDeviceTest, SoundsLastAsLongAsTheirBytes) {
  struct Case {
    uint32_t flags;
    bool listener;  // whether the listener moves meanwhile
    uint32_t ms;
    int32_t playing;
    uint32_t position;
  };
  // 44,100 bytes at 176,400 per second last 250 ms. At 249 ms the position is 43,923.6, cut to
  // 43,923; at 250 ms a one-shot stops on the last byte, 44,099. The timed and streaming sounds
  // loop, and end on exact multiples of their length, hence position 0.
  const Case cases[] = {
      {0, true, 249, 1, 43923},
      {0, true, 250, 0, 44099},                   // a quarter second of bytes
      {0, false, 250, 0, 44099},                  // a standing listener too
      {0, true, 5000, 0, 44099},
      {SND_FLAG_LOOPING, true, 300, 1, 8820},     // wraps
      {SND_FLAG_TIMED, false, 250, 1, 0},
      {SND_FLAG_STREAMING, true, 1000, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " ms " << c.ms);
    dev->Update();
    DeviceSound *s = dev->CreateSound(c.flags, &STEREO16, 44100, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(dev->IsPlaying(s), 0);
    SndPlayInfo info;
    dev->PlaySound(&info, &STEREO16, s);
    Run(c.ms, c.listener);
    uint32_t pos = 0;
    EXPECT_EQ(dev->GetPlayPosition(s, &pos), 1);
    EXPECT_EQ(pos, c.position);
    EXPECT_EQ(dev->IsPlaying(s), c.playing);
    dev->ReleaseSound(s);
  }
}

// The engine's frame time is capped at 200 ms; a long stall still moves
// sounds on by all of it.
TEST_F(MuteDeviceTest, StallAdvancesByTheWholeGap) {
  // Ten seconds long, so the five-second gap stays within the first pass and no wrap can hide lost
  // time.
  DeviceSound *s = dev->CreateSound(SND_FLAG_LOOPING, &STEREO16, 176400 * 10, nullptr);
  SndPlayInfo info;
  dev->UpdateListener(ORIGIN, ORIGIN);
  dev->PlaySound(&info, &STEREO16, s);
  fake.Advance(5000);
  dev->UpdateListener(ORIGIN, ORIGIN);
  uint32_t pos = 0;
  dev->GetPlayPosition(s, &pos);
  EXPECT_EQ(pos, 176400u * 5);
  dev->ReleaseSound(s);
}

TEST_F(MuteDeviceTest, DuplicatesShareOneSound) {
  DeviceSound *s = dev->CreateSound(0, &STEREO16, 44100, nullptr);
  DeviceSound *dup = dev->DuplicateSound(s);
  EXPECT_EQ(dup, s);
  SndPlayInfo info;
  dev->PlaySound(&info, &STEREO16, s);
  Run(100, true);
  dev->PlaySound(&info, &STEREO16, dup);  // restarts the shared position
  // Starts at 1 so that the 0 expected below must come from the call.
  uint32_t pos = 1;
  dev->GetPlayPosition(s, &pos);
  EXPECT_EQ(pos, 0u);
  dev->ReleaseSound(dup);
  EXPECT_EQ(dev->IsPlaying(s), 1);  // one reference left
  dev->StopLooping(s);
  dev->ReleaseSound(s);
}

// 17,640 bytes last 100 ms. After 150 ms the loop is 50 ms into its second pass; 40 ms more leaves
// it at 90 ms, still playing, and the last 20 ms take it past the end.
TEST_F(MuteDeviceTest, StopLoopingEndsAtTheEnd) {
  DeviceSound *s = dev->CreateSound(SND_FLAG_STREAMING, &STEREO16, 17640, nullptr);
  SndPlayInfo info;
  dev->PlaySound(&info, &STEREO16, s);
  Run(150, false);
  dev->StopLooping(s);
  Run(40, false);
  EXPECT_EQ(dev->IsPlaying(s), 1);
  Run(20, false);
  EXPECT_EQ(dev->IsPlaying(s), 0);
  dev->ReleaseSound(s);
}

TEST_F(MuteDeviceTest, LocksHandOutTheScratchBuffer) {
  EXPECT_EQ(MuteDeviceScratchBytes(), 4410000u);
  DeviceSound *s = dev->CreateSound(0, &STEREO16, 16, nullptr);
  struct Case {
    uint32_t bytes;
    uint32_t scratchAfter;
  };
  // The order matters, since each case starts with the buffer size the one before it left.
  const Case cases[] = {
      {4409999, 4410000},
      {4410000, 4414096},  // not below the size: grows
      {5000000, 5004096},
      {100, 5004096},      // never shrinks
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    // The second pair starts with a non-null pointer and a 7, to prove that LockSound clears both.
    void *p1 = nullptr, *p2 = &p1;
    uint32_t n1 = 0, n2 = 7;
    // Offset and length both lie beyond the 16-byte sound: the device checks neither against the
    // sound's size.
    ASSERT_EQ(dev->LockSound(s, 12345, c.bytes, &p1, &n1, &p2, &n2), 1);
    EXPECT_EQ(MuteDeviceScratchBytes(), c.scratchAfter);
    EXPECT_EQ(n1, c.bytes);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    memset(p1, 0x5A, n1);  // the whole region is writable
    dev->UnlockSound(s, p1, n1, p2, n2);
  }
  // The second pair may be left out.
  void *p1;
  uint32_t n1;
  ASSERT_EQ(dev->LockSound(s, 0, 16, &p1, &n1, nullptr, nullptr), 1);
  dev->UnlockSound(s, p1, n1, nullptr, 0);
  dev->ReleaseSound(s);
  // TearDown calls Shutdown again, by then with a null buffer.
  dev->Shutdown();
  EXPECT_EQ(MuteDeviceScratchBytes(), 0u);
}

TEST_F(MuteDeviceTest, OneLockAtATime) {
  DeviceSound *s = dev->CreateSound(0, &STEREO16, 16, nullptr);
  void *p;
  uint32_t n;
  ASSERT_EQ(dev->LockSound(s, 0, 16, &p, &n, nullptr, nullptr), 1);
  // The death test runs its statement in a child process, so here the buffer is still locked
  // exactly once and the unlock below is valid.
  EXPECT_DEATH(dev->LockSound(s, 0, 16, &p, &n, nullptr, nullptr), "!s_bufferLocked");
  dev->UnlockSound(s, p, n, nullptr, 0);
  EXPECT_DEATH(dev->UnlockSound(s, p, n, nullptr, 0), "s_bufferLocked");
  dev->ReleaseSound(s);
}

// Needs no Init, because both devices return these answers as constants.
TEST(SilentDevices, ReportNothing) {
  for (ISndDevice *dev : {NullDevice(), MuteDevice()}) {
    EXPECT_EQ(Text(dev->GetDeviceName()), u"Unknown Device");
    EXPECT_EQ(Text(dev->GetVendorName()), u"Unknown Vendor");
    EXPECT_EQ(dev->HasFailed(), 0);
    EXPECT_EQ(dev->GetEaxLevel(), 0);
    EXPECT_EQ(dev->Get2dVoiceCount(), 0);
    EXPECT_EQ(dev->Get3dVoiceCount(), 0);
    EXPECT_EQ(dev->GetHardwareBufferCount(), 0);
    EXPECT_EQ(dev->GetSpeakerMode(), 0);
  }
}

TEST(SilentDevices, NullDeviceFailsWhatReturnsSomething) {
  ISndDevice *dev = NullDevice();
  EXPECT_EQ(dev->Init(), 0);
  EXPECT_EQ(dev->CreateSound(0, &STEREO16, 64, nullptr), nullptr);
  int token;
  // Any non-null address will do, as the null device never dereferences a sound.
  DeviceSound *any = reinterpret_cast<DeviceSound *>(&token);
  EXPECT_EQ(dev->DuplicateSound(any), nullptr);
  EXPECT_EQ(dev->IsPlaying(any), 0);
  // A marker value: the failed call must leave it as it was.
  uint32_t pos = 77;
  EXPECT_EQ(dev->GetPlayPosition(any, &pos), 0);
  EXPECT_EQ(pos, 77u);
  void *p = &token;
  uint32_t n = 5;
  EXPECT_EQ(dev->LockSound(any, 0, 16, &p, &n, nullptr, nullptr), 0);
  SndPlayInfo info;
  dev->PlaySound(&info, &STEREO16, any);  // touches nothing
  dev->ReleaseSound(any);
}

}  // namespace
