/*
 * Drives the DirectSound-style device against a virtual DirectSound that records calls and can be
 * told to refuse them or throw. A test brings the device up with Init, acts through the ISndDevice
 * interface, then reads back the recorded calls or the state of a virtual buffer. The device and
 * the virtual system outlive a single test, so the fixture resets both on the way in and out, and
 * a test that runs Init again shuts the device down and resets in between.
 */
#include "engine/sound/dsdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/sound.h"
#include "platform/sound/dsound_virtual.h"

namespace {

// One frame is 2 channels of 16 bits, or 4 bytes, so a second takes 44100 * 4 = 176400 bytes.
const SndWaveFormat STEREO16 = {SND_WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
int s_window;

// Reads the queue until it yields null and counts the severity 2 messages whose whole text
// matches, so a message logged twice gives 2.
int Count(LogQueue *log, const char16_t *text) {
  unsigned severity;
  int n = 0;
  while (const char16_t *m = LogQueueRead(log, &severity))
    n += severity == 2 && std::u16string(m) == text;
  return n;
}

class DsDeviceTest : public testing::Test {
protected:
  void SetUp() override {
    VdsReset();
    SndSetOwnerWindow(&s_window);
    dev->ClearFailure();
    // High enough that the cap hides no level the tests set up; the reverb test changes it for
    // each case.
    dev->SetMaxEaxLevel(5);
  }
  void TearDown() override {
    dev->Shutdown();
    // The device is one for the process: a failure a test provoked must not
    // silence the sound system in the tests after it.
    dev->ClearFailure();
    SndSetOwnerWindow(nullptr);
    // Frees what a faulted Init forgot.
    VdsReset();
  }

  // Works because this device hands out the buffer pointer itself as the DeviceSound; a handle
  // from another device must not go through here.
  IDsBuffer *Buffer(DeviceSound *s) { return reinterpret_cast<IDsBuffer *>(s); }

  ISndDevice *dev = DsDevice();
};

TEST_F(DsDeviceTest, PanAndVolumeScaleToTheSystemsUnits) {
  ASSERT_EQ(dev->Init(), 1);
  std::vector<uint8_t> pcm(64, 5);
  DeviceSound *s = dev->CreateSound(SND_FLAG_2D_PAN, &STEREO16, 64, pcm.data());
  ASSERT_TRUE(s);
  // Pan is scaled by 10000. The last case gives -0.5, which has to come out as 0, so rounding
  // halves away from zero would fail here.
  const struct {
    float pan;
    int64_t want;
  } pans[] = {{0.3f, 3000}, {-1.0f, -10000}, {1.0f, 10000}, {0.0f, 0}, {-0.00005f, 0}};
  for (const auto &c : pans) {
    // Leaves this pan's call as the first one recorded, which at(0) relies on.
    VdsClearCalls();
    dev->SetPan(s, c.pan);
    EXPECT_EQ(VdsCalls("SetPan").at(0).i[0], c.want) << c.pan;
  }
  // Millibels pass through unchanged down to -10000 and are held there below it: -20000 arrives as
  // -10000.
  const struct {
    int32_t mb;
    int32_t want;
  } volumes[] = {{0, 0}, {-2500, -2500}, {-10000, -10000}, {-20000, -10000}};
  for (const auto &c : volumes) {
    dev->SetVolume(s, c.mb);
    VdsBufferState st;
    ASSERT_TRUE(VdsGetBuffer(Buffer(s), &st));
    EXPECT_EQ(st.volume, c.want) << c.mb;
    EXPECT_EQ(st.pcm, pcm);
  }
  // The death test runs SetVolume in a child process, so the assertion does not take down the
  // device used below. A positive volume is a caller's mistake here, not something to clamp.
  EXPECT_DEATH(dev->SetVolume(s, 1), "volume <= DSBVOLUME_MAX");
  dev->ReleaseSound(s);
  EXPECT_EQ(VdsLiveBuffers(), 0u);
}

TEST_F(DsDeviceTest, RefusedFullDescriptionMakesLaterOnesShort) {
  // The full description is 36 bytes and the short one 20. After the first refusal the device has
  // to retry with 20 and keep to that size for ordinary sounds, as the CreateSound further down
  // checks.
  VdsRefuseDescSize(36);
  VdsSetHardwareBuffers(0);
  ASSERT_EQ(dev->Init(), 1);
  std::vector<VdsCall> created = VdsCalls("CreateSoundBuffer");
  ASSERT_GE(created.size(), 3u);
  EXPECT_EQ(created[0].i[0], 36);  // primary with 3-D control
  EXPECT_EQ(created[0].i[1], 0x11);
  EXPECT_EQ(created[1].i[0], 20);
  EXPECT_EQ(created[1].i[1], 0x11);
  // Voice counting uses the short size, the reverb probe always the full one.
  EXPECT_EQ(created[2].i[0], 20);
  EXPECT_EQ(created.back().i[0], 36);
  // The probe keeps the 3-D control bit 0x10 of the primary's 0x11 but not its primary bit 0x1.
  EXPECT_EQ(created.back().i[1], 0x14);
  VdsClearCalls();
  DeviceSound *s = dev->CreateSound(SND_FLAG_3D, &STEREO16, 64, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(VdsCalls("CreateSoundBuffer").at(0).i[0], 20);
  dev->ReleaseSound(s);

  // Both sizes refused: no primary, no device.
  dev->Shutdown();
  VdsReset();
  // Fails the next four creations, so the retry with the short description is refused as well as
  // the first try.
  VdsFail("CreateSoundBuffer", 4, DSERR_GENERIC);
  EXPECT_EQ(dev->Init(), 0);
}

TEST_F(DsDeviceTest, SecondCommitExceptionSetsFailed) {
  ASSERT_EQ(dev->Init(), 1);
  const float pos[3] = {1, 2, 3}, facing[3] = {0, 1, 0};
  LogQueue *log = LogQueueOpen(0);
  dev->UpdateListener(pos, facing);
  EXPECT_EQ(dev->HasFailed(), 0);
  VdsCall orientation = VdsCalls("SetOrientation").at(0);
  // Values 0 to 2 are the facing and 3 to 5 the top vector, so this is its z: up is (0, 0, -1).
  EXPECT_EQ(orientation.f[5], -1.0f);
  EXPECT_EQ(orientation.i[0], 1);  // deferred

  // The next two commits throw. The device has to ride out the first and give up on the second,
  // and log both.
  VdsFail("CommitDeferredSettings", 2, DSX_EXCEPTION);
  dev->UpdateListener(pos, facing);
  EXPECT_EQ(dev->HasFailed(), 0);
  dev->UpdateListener(pos, facing);
  EXPECT_NE(dev->HasFailed(), 0);
  EXPECT_EQ(Count(log, u"DirectSound initialization exception caught"), 2);
  LogQueueClose(log);
  dev->ClearFailure();
  EXPECT_EQ(dev->HasFailed(), 0);
}

TEST_F(DsDeviceTest, LostDriverSetsFailed) {
  ASSERT_EQ(dev->Init(), 1);
  VdsFail("CreateSoundBuffer", 1, DSERR_NODRIVER);
  EXPECT_EQ(dev->CreateSound(0, &STEREO16, 64, nullptr), nullptr);
  EXPECT_NE(dev->HasFailed(), 0);
  // Without this the flag from the lost driver would still be set, and the check after the plain
  // refusal would prove nothing.
  dev->ClearFailure();
  VdsFail("CreateSoundBuffer", 1, DSERR_GENERIC);
  EXPECT_EQ(dev->CreateSound(0, &STEREO16, 64, nullptr), nullptr);
  EXPECT_EQ(dev->HasFailed(), 0);
}

TEST_F(DsDeviceTest, InitFailsWithoutItsParts) {
  const struct {
    const char *what;
    bool window, loads;
    const char *missing;
  } cases[] = {
      {"no window", false, true, nullptr},
      {"no library", true, false, nullptr},
      {"no create entry", true, true, "DirectSoundCreate8"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the library and entry point settings of the case before.
    VdsReset();
    SndSetOwnerWindow(c.window ? &s_window : nullptr);
    VdsSetLoadable(c.loads);
    if (c.missing)
      VdsSetEntryMissing(c.missing);
    EXPECT_EQ(dev->Init(), 0);
    dev->Shutdown();
  }
  // An exception inside Init forgets what it made.
  VdsReset();
  SndSetOwnerWindow(&s_window);
  // The cooperative level is set on a device object that already exists, so the exception strikes
  // with something made.
  VdsFail("SetCooperativeLevel", 1, DSX_EXCEPTION);
  LogQueue *log = LogQueueOpen(0);
  EXPECT_EQ(dev->Init(), 0);
  EXPECT_EQ(Count(log, u"DirectSound initialization exception caught"), 1);
  LogQueueClose(log);
  // Drops what Init recorded, so a DeviceRelease found below could only come from Shutdown.
  VdsClearCalls();
  dev->Shutdown();
  EXPECT_TRUE(VdsCalls("DeviceRelease").empty());
}

TEST_F(DsDeviceTest, EaxLevelDetectedAndReverbCapped) {
  struct Case {
    const char *what;
    std::vector<std::pair<DsGuid, uint32_t>> supported;
    int32_t maxEax;
    int32_t level;
    int64_t setId;      // d1 of the listener set used by SetReverb; 0 none
    size_t bytes;
  };
  // The two identifiers of a pair differ only in the last digit of the first field. The device
  // needs both for a level, which the "half of EAX 3" case shows by staying at 0.
  const DsGuid eax2 = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
  const DsGuid eax2b = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
  const DsGuid eax3 = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
  const DsGuid eax3b = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
  const std::vector<std::pair<DsGuid, uint32_t>> eax5 = {
      {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1},
      {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 0x10001},
      {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 0x10001},
      {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 0x10001},
      {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 0x10001},
      {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1},
      {eax3, 1}, {eax3b, 1}};
  // The cap changes the path as well as the number: EAX 3 hardware capped to 2 gets the 56-byte
  // EAX 2 block, not the 112-byte EAX 3 one.
  const Case cases[] = {
      {"none", {}, 5, 0, 0, 0},
      {"EAX 2", {{eax2, 1}, {eax2b, 1}}, 5, 2, 0x0306A6A8, 56},
      {"EAX 3 capped to 2", {{eax2, 1}, {eax2b, 1}, {eax3, 1}, {eax3b, 1}}, 2, 2, 0x0306A6A8, 56},
      {"EAX 3", {{eax3, 1}, {eax3b, 1}}, 5, 3, 0xA8FA6882, 112},
      {"EAX 5 reverbs through 3", eax5, 5, 5, 0xA8FA6882, 112},
      {"half of EAX 3", {{eax3, 1}}, 5, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dev->Shutdown();
    VdsReset();
    VdsSetHardwareBuffers(8);
    for (const auto &s : c.supported)
      VdsSetPropertySupport(s.first, s.second, 3);
    dev->SetMaxEaxLevel(c.maxEax);
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(dev->GetEaxLevel(), c.level);
    EXPECT_EQ(dev->Get3dVoiceCount(), 8);
    SndReverbProperties props = {};
    props.room = -1000;
    // Init may touch property sets too; only those written by SetReverb are to be counted.
    VdsClearCalls();
    dev->SetReverb(&props);
    std::vector<VdsCall> sets = VdsCalls("PropertySet");
    if (!c.setId) {
      EXPECT_TRUE(sets.empty());
      continue;
    }
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].i[0], c.setId);
    EXPECT_EQ(sets[0].data.size(), c.bytes);
    int32_t room = 0;
    // The room level is the first field of the 56-byte block but sits 12 bytes into the 112-byte
    // one.
    memcpy(&room, sets[0].data.data() + (c.bytes == 56 ? 0 : 12), 4);
    EXPECT_EQ(room, -1000);
  }
}

TEST_F(DsDeviceTest, PlayPlacesThreeDSoundsAndLoops) {
  ASSERT_EQ(dev->Init(), 1);
  dev->Set3dSettings(1.0f, 0.5f, 10.0f, 100.0f);
  struct Case {
    uint32_t flags;
    int64_t playFlags;
    float minDistance;  // 0: not a 3-D buffer
  };
  // With near factor 0.5, the first case ignores its range of 40 for want of SND_FLAG_RANGE and
  // takes the default: 100 * 0.5 = 50. The second uses its own: 40 * 0.5 = 20. The third wants
  // looped play without SND_FLAG_LOOPING.
  const Case cases[] = {
      {SND_FLAG_3D, 0, 50.0f},
      {SND_FLAG_3D | SND_FLAG_RANGE | SND_FLAG_LOOPING, 1, 20.0f},
      {SND_FLAG_2D_PAN | SND_FLAG_PITCH | SND_FLAG_STREAMING, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    // A second long: a shorter sound can end before it is asked whether it
    // plays when the machine is busy.
    DeviceSound *s = dev->CreateSound(c.flags, &STEREO16, STEREO16.avgBytesPerSec, nullptr);
    ASSERT_TRUE(s);
    SndPlayInfo info;
    info.flags = c.flags;
    info.range = 40.0f;
    info.pitch = 0.5f;
    info.pos[1] = 7.0f;
    VdsClearCalls();
    dev->PlaySound(&info, &STEREO16, s);
    VdsBufferState st;
    ASSERT_TRUE(VdsGetBuffer(Buffer(s), &st));
    EXPECT_EQ(VdsCalls("Play").at(0).i[0], c.playFlags);
    EXPECT_EQ(st.minDistance, c.minDistance);
    if (c.minDistance) {
      // Far over near factor is 10 / 0.5 = 20, whichever range was used.
      EXPECT_EQ(st.maxDistance, c.minDistance * 20.0f);
      EXPECT_EQ(st.pos[1], 7.0f);
    } else {
      EXPECT_EQ(st.frequency, 22050u);
      EXPECT_EQ(st.flags & 0x10040, 0x10040u);  // pan, current position 2
    }
    EXPECT_EQ(dev->IsPlaying(s), 1);
    dev->ReleaseSound(s);
  }
}

TEST_F(DsDeviceTest, DuplicatesInSoftwareModeShareTheBuffer) {
  ASSERT_EQ(dev->Init(), 1);
  std::vector<uint8_t> pcm(100, 9);
  DeviceSound *a = dev->CreateSound(0, &STEREO16, 100, pcm.data());
  DeviceSound *b = dev->DuplicateSound(a);
  ASSERT_TRUE(b);
  VdsBufferState st;
  ASSERT_TRUE(VdsGetBuffer(Buffer(b), &st));
  EXPECT_EQ(st.pcm, pcm);
  EXPECT_EQ(VdsCalls("DuplicateSoundBuffer").size(), 1u);
  EXPECT_EQ(dev->GetHardwareBufferCount(), 0);
  // A lost driver has to be noticed when duplicating as well as when creating.
  VdsFail("DuplicateSoundBuffer", 1, DSERR_NODRIVER);
  EXPECT_EQ(dev->DuplicateSound(a), nullptr);
  EXPECT_NE(dev->HasFailed(), 0);
  dev->ReleaseSound(a);
  dev->ReleaseSound(b);
  EXPECT_EQ(VdsLiveBuffers(), 0u);

  // A lost buffer is restored once.
  DeviceSound *c = dev->CreateSound(0, &STEREO16, 100, nullptr);
  // Only the first Lock fails, so LockSound succeeds if it restores the buffer and tries again.
  VdsFail("Lock", 1, DSERR_BUFFERLOST);
  void *p = nullptr, *q = nullptr;
  uint32_t n = 0, m = 0;
  EXPECT_EQ(dev->LockSound(c, 0, 50, &p, &n, &q, &m), 1);
  EXPECT_EQ(VdsCalls("Restore").size(), 1u);
  dev->UnlockSound(c, p, n, q, m);
  dev->ReleaseSound(c);
}

}  // namespace
