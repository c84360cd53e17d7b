/*
 * Checks the software-mixing device against a virtual kit that records calls, can refuse them by
 * name and can run on a test's own clock. The fixture installs that kit before any Init and puts
 * the process-wide settings back afterwards. A test then works the device through ISndDevice and
 * compares the recorded arguments, their order, or the number of kit sounds left. Each Init needs
 * a Shutdown before the next one, even if it failed.
 */
#include "engine/sound/fmoddev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/sound.h"
#include "platform/sound/fmodkit_virtual.h"

namespace {

// A second of this is 44100 * 4 = 176400 bytes, the figure behind the byte positions and lengths
// below.
const SndWaveFormat STEREO16 = {SND_WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
const SndWaveFormat MONO22 = {SND_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
// Only its address matters: Init wants an owner window that isn't null.
int s_window;

// Reads on after a match until the queue yields null, so nothing is left over.
bool Logged(LogQueue *log, const char16_t *text) {
  unsigned severity;
  bool found = false;
  while (const char16_t *m = LogQueueRead(log, &severity))
    found |= severity == 2 && std::u16string(m) == text;
  return found;
}

class FmodDeviceTest : public testing::Test {
protected:
  void SetUp() override {
    VfkReset();
    FmodDeviceSetKit(FmodKitVirtual());
    SndSetOwnerWindow(&s_window);
    // Quality 2 means 6 mixing buffers when nothing overrides it.
    SndSetQuality(2);
    dev->SetOptimizeStereo(0);
    dev->SetMaxEaxLevel(3);
  }
  void TearDown() override {
    dev->Shutdown();
    SndSetOwnerWindow(nullptr);
    // These variables belong to the process, so a value left set would change the output or
    // buffering of later tests.
    SndSetVariable(SND_VAR_OUTPUT_WINMM, 0);
    SndSetVariable(SND_VAR_OUTPUT_ASIO, 0);
    SndSetVariable(SND_VAR_FAST_BUFFER, 0);
  }

  // Makes a sound of 4410 frames, 100 ms, and plays it. The flags argument shapes the sound at
  // creation while PlaySound looks at info.flags, so a test that wants both has to set both.
  DeviceSound *Played(uint32_t flags, const SndPlayInfo &info) {
    std::vector<uint8_t> pcm(4410 * 4, 1);
    DeviceSound *s = dev->CreateSound(flags, &STEREO16, (uint32_t)pcm.size(), pcm.data());
    EXPECT_TRUE(s);
    dev->PlaySound(&info, &STEREO16, s);
    return s;
  }

  ISndDevice *dev = FmodDevice();
};

TEST_F(FmodDeviceTest, CreateSoundAsksForRawSoftwarePcm) {
  struct Case {
    uint32_t flags;
    const SndWaveFormat *format;
    uint32_t bytes;
    int64_t mode;
  };
  // 0x1849 is the plain mode and ends in 1 for no loop; looping makes that 2. For 3-D the device
  // adds 0x80008: 0x1849 + 0x80008 = 0x81851, with the 2-D bit 0x8 carried into 0x10. Streaming
  // and timed sounds loop without SND_FLAG_LOOPING.
  const Case cases[] = {
      {0, &STEREO16, 17640, 0x1849},
      {SND_FLAG_LOOPING, &MONO22, 4410, 0x184A},
      {SND_FLAG_3D, &MONO22, 100, 0x81851},
      {SND_FLAG_3D | SND_FLAG_STREAMING, &STEREO16, 1411200, 0x81852},
      {SND_FLAG_3D | SND_FLAG_TIMED | SND_FLAG_2D_PAN, &STEREO16, 64, 0x81852},
  };
  ASSERT_EQ(dev->Init(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    // Leaves just this case's creation to count.
    VfkClearCalls();
    DeviceSound *s = dev->CreateSound(c.flags, c.format, c.bytes, nullptr);
    ASSERT_TRUE(s);
    std::vector<VfkCall> calls = VfkCalls("CreateSound");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].i[0], c.mode);
    EXPECT_EQ(calls[0].i[1], 1);  // a silent block stands in for missing data
    // The structure's size as the kit expects it; adding or resizing a field of FkCreateSoundInfo
    // would show up here.
    EXPECT_EQ(calls[0].info.cbsize, 108);
    EXPECT_EQ(calls[0].info.length, c.bytes);
    EXPECT_EQ(calls[0].info.numChannels, c.format->channels);
    EXPECT_EQ(calls[0].info.defaultFrequency, (int32_t)c.format->samplesPerSec);
    EXPECT_EQ(calls[0].info.format, 2);
    dev->ReleaseSound(s);
  }
  // Each release was the last for its sound, so the kit holds none.
  EXPECT_EQ(VfkSoundCount(), 0u);

  // A refused sound is null.
  VfkFail("CreateSound", 1);
  EXPECT_EQ(dev->CreateSound(0, &STEREO16, 64, nullptr), nullptr);
}

// Beyond the 1,411,200-byte silent block (a plug-in stream of 4 seconds at
// 96 kHz stereo) a buffer without data still starts silent, at its size.
TEST_F(FmodDeviceTest, SilentBuffersOfAnySize) {
  ASSERT_EQ(dev->Init(), 1);
  // The first size just fits the shared block, the second is one frame over it and takes the
  // separate allocation, and the third is 4 * 96000 * 4 bytes.
  for (uint32_t bytes : {1411200u, 1411204u, 1536000u}) {
    SCOPED_TRACE(bytes);
    DeviceSound *s = dev->CreateSound(SND_FLAG_STREAMING, &STEREO16, bytes, nullptr);
    ASSERT_TRUE(s);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A lock of the whole sound from offset 0 doesn't wrap, so the first span covers it all.
    ASSERT_EQ(dev->LockSound(s, 0, bytes, &p1, &n1, &p2, &n2), 1);
    ASSERT_EQ(n1, bytes);
    EXPECT_EQ(std::vector<uint8_t>((uint8_t *)p1, (uint8_t *)p1 + n1), std::vector<uint8_t>(bytes, 0));
    dev->UnlockSound(s, p1, n1, p2, n2);
    dev->ReleaseSound(s);
  }
}

TEST_F(FmodDeviceTest, VolumeIsClampedAndLinear) {
  // Both ends are clamped: 300 behaves as 0, and -12000 as -10000. In between, each -2000 divides
  // the gain by 10.
  const struct {
    int32_t mb;
    float gain;
  } cases[] = {{300, 1.0f}, {0, 1.0f}, {-2000, 0.1f}, {-6000, 0.001f}, {-10000, 1e-5f}, {-12000, 1e-5f}};
  ASSERT_EQ(dev->Init(), 1);
  SndPlayInfo info;
  DeviceSound *s = Played(0, info);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mb);
    VfkClearCalls();
    dev->SetVolume(s, c.mb);
    std::vector<VfkCall> calls = VfkCalls("ChannelSetVolume");
    ASSERT_EQ(calls.size(), 1u);
    // The tolerance scales with the gain; a fixed one would let the smallest values pass whatever
    // they were.
    EXPECT_NEAR(calls[0].f[0], c.gain, c.gain * 1e-5f);
  }
  dev->ReleaseSound(s);
}

// A driver gives the device its name only if capabilities, both rates and speaker mode all equal
// the primary's. In the first case "Onboard" differs in capabilities alone and is passed over, and
// "Later" matches but comes too late.
TEST_F(FmodDeviceTest, DriverWalkNamesTheDriverBehindThePrimary) {
  struct Case {
    const char *what;
    std::vector<VfkDriver> drivers;
    int32_t maxEax;
    const char16_t *name;
    int32_t eaxLevel;
  };
  const Case cases[] = {
      {"second real driver matches",
       {{"Primary Sound Driver", 0x500, 8000, 48000, 5},
        {"Onboard", 0x100, 8000, 48000, 5},
        {"Sound Card X", 0x500, 8000, 48000, 5},
        {"Later", 0x500, 8000, 48000, 5}},
       3, u"Sound Card X", 3},
      {"EAX 4 under a maximum of 5", {{"Primary Sound Driver", 0x400, 1, 2, 6}, {"Card", 0x400, 1, 2, 6}}, 5, u"Card", 4},
      {"EAX 2", {{"Primary Sound Driver", 0x100, 1, 2, 6}, {"Card", 0x100, 1, 2, 6}}, 3, u"Card", 2},
      {"no primary first: the empty reference matches",
       {{"Plain", 0, 0, 0, 2}, {"Primary Sound Driver", 0x2, 1, 1, 2}}, 3, u"Plain", 0},
      {"no match", {{"Primary Sound Driver", 0x2, 1, 1, 2}, {"Other", 0, 1, 1, 2}}, 3, u"Unknown Device", 0},
      {"case matters", {{"primary sound driver", 0x2, 1, 1, 2}, {"Card", 0x2, 1, 1, 2}}, 3, u"Unknown Device", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VfkReset();
    VfkSetDrivers(c.drivers.data(), (uint32_t)c.drivers.size());
    // Set before Init, because the level is worked out during the driver walk. The first case
    // supports EAX 4 and reports 3.
    dev->SetMaxEaxLevel(c.maxEax);
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(std::u16string(dev->GetDeviceName()), c.name);
    EXPECT_EQ(dev->GetEaxLevel(), c.eaxLevel);
    dev->Shutdown();
    // Also needed for the next round, since Init asserts that no system exists.
    EXPECT_FALSE(VfkSystemExists());
  }
}

TEST_F(FmodDeviceTest, InitChoosesMixingAndOutput) {
  struct Case {
    uint32_t caps;
    int32_t driverMode;
    bool optimizeStereo, fastbuf, winmm, asio;
    int32_t quality;
    // Differs from speakerCode when stereo is optimised: the 5.1 case passes 2 to the kit but
    // still reports 3.
    int64_t speakerMode;    // passed to the kit
    int32_t speakerCode;    // GetSpeakerMode
    int64_t lastBuffers;    // the last mixing buffer count
    int64_t output;         // -1: none set
  };
  // Rows are picked so that the settings compete: emulation against the fast buffer, WinMM against
  // ASIO, and each quality from 0 to 4 in a row where it decides the count or is overruled.
  const Case cases[] = {
      {0x2, 2, false, true, false, false, 4, 2, 0, 10, -1},   // emulated wins over fastbuf
      {0, 2, false, true, false, false, 0, 2, 0, 4, -1},
      {0, 2, false, false, false, false, 0, 2, 0, 8, -1},
      {0, 2, false, false, false, false, 1, 2, 0, 8, -1},
      {0, 4, false, false, false, false, 2, 4, 2, 6, -1},
      {0, 5, true, false, false, false, 3, 2, 3, 4, -1},
      {0, 6, false, false, false, false, 4, 6, 4, 4, -1},
      {0, 2, false, false, true, true, 2, 2, 0, 10, 7},       // WinMM beats ASIO
      {0, 2, false, false, false, true, 2, 2, 0, 6, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality << " output " << c.output);
    VfkReset();
    // As the only driver it is also driver 0, whose capabilities and mode Init reads.
    VfkDriver driver = {"Primary Sound Driver", c.caps, 44100, 44100, c.driverMode};
    VfkSetDrivers(&driver, 1);
    VfkSetHardwareChannels(0, 0);
    dev->SetOptimizeStereo(c.optimizeStereo);
    SndSetQuality(c.quality);
    SndSetVariable(SND_VAR_FAST_BUFFER, c.fastbuf);
    SndSetVariable(SND_VAR_OUTPUT_WINMM, c.winmm);
    SndSetVariable(SND_VAR_OUTPUT_ASIO, c.asio);
    ASSERT_EQ(dev->Init(), 1);
    EXPECT_EQ(dev->GetSpeakerMode(), c.speakerCode);
    EXPECT_EQ(VfkCalls("SetSoftwareChannels").at(0).i[0], 128);
    EXPECT_EQ(VfkCalls("SetSpeakerMode").at(0).i[0], c.speakerMode);
    std::vector<VfkCall> buffers = VfkCalls("SetDspBufferSize");
    // WinMM sets the buffer size twice and the later call holds, so the last entry is the one to
    // check.
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ(buffers.back().i[0], 1024);
    EXPECT_EQ(buffers.back().i[1], c.lastBuffers);
    std::vector<VfkCall> output = VfkCalls("SetOutput");
    EXPECT_EQ(output.empty() ? -1 : output[0].i[0], c.output);
    EXPECT_EQ(VfkCalls("Init").at(0).i[0], 128);
    EXPECT_EQ(dev->Get2dVoiceCount(), 0);
    dev->Shutdown();
  }
}

TEST_F(FmodDeviceTest, InitFailuresAreLogged) {
  // Each case stops Init at a later step than the one before. They all have to end in a return of
  // 0 and the same message.
  const struct {
    const char *what;
    const char *failOp;
    uint32_t failCount;
    bool window;
  } cases[] = {
      {"no owner window", nullptr, 0, false},
      {"no system", "SystemCreate", 1, true},
      {"channels refused", "SetSoftwareChannels", 1, true},
      {"driver 0 caps refused", "GetDriverCaps", 2, true},  // the walk reads them first
      {"kit init refused", "Init", 1, true},
      {"hardware counts refused", "GetHardwareChannels", 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    VfkReset();
    // Without a window Init gives up before it creates a system, so Shutdown has nothing to
    // release.
    SndSetOwnerWindow(c.window ? &s_window : nullptr);
    if (c.failOp)
      VfkFail(c.failOp, c.failCount);
    LogQueue *log = LogQueueOpen(0);
    EXPECT_EQ(dev->Init(), 0);
    EXPECT_TRUE(Logged(log, u"Unable to initialize FMod."));
    LogQueueClose(log);
    // What was made stays for Shutdown.
    dev->Shutdown();
    EXPECT_FALSE(VfkSystemExists());
  }
}

TEST_F(FmodDeviceTest, PlaySetsTheChannelUpAndUnpausesLast) {
  ASSERT_EQ(dev->Init(), 1);
  dev->Set3dSettings(2.0f, 0.5f, 10.0f, 100.0f);
  std::vector<VfkCall> settings = VfkCalls("Set3dSettings");
  // Looks at the last call, in case the settings were also sent before this one.
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings.back().f[0], 1.0f);
  // The distance scale takes one unit as an inch, 1/39.37 of a metre.
  EXPECT_EQ(settings.back().f[1], 1.0f / 39.37f);
  EXPECT_EQ(settings.back().f[2], 2.0f);

  struct Case {
    uint32_t flags;
    float range;
    float minDistance, maxDistance;  // 0: none set
    int64_t loops;                   // 0: none set
  };
  // With factors 0.5 and 10, the first case has a range but no SND_FLAG_RANGE, so the default of
  // 100 gives 50 and 1000. The second uses its 40 for 20 and 400.
  const Case cases[] = {
      {SND_FLAG_3D, 40.0f, 50.0f, 1000.0f, 0},                  // default range 100
      {SND_FLAG_3D | SND_FLAG_RANGE, 40.0f, 20.0f, 400.0f, 0},
      {SND_FLAG_LOOPING, 0, 0, 0, -1},
      {SND_FLAG_2D_PAN | SND_FLAG_PITCH | SND_FLAG_TIMED, 0, 0, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    VfkClearCalls();
    SndPlayInfo info;
    info.flags = c.flags;
    info.effectiveVolume = -2000;
    info.range = c.range;
    info.pan = -0.5f;
    info.pitch = 1.5f;
    info.pos[0] = 1, info.pos[1] = 2, info.pos[2] = 3;
    DeviceSound *s = Played(c.flags, info);
    std::vector<VfkCall> calls = VfkCalls();
    ASSERT_GE(calls.size(), 3u);
    // Call 0 is the CreateSound made by Played, so the play comes right after it.
    EXPECT_EQ(calls[1].op, "PlaySound");
    EXPECT_EQ(calls[1].i[0], -1);
    EXPECT_EQ(calls[1].i[1], 1);  // started paused
    // Unpausing has to stay the last call; a setter moved after it could be heard as a jump in the
    // sound.
    EXPECT_EQ(calls.back().op, "ChannelSetPaused");
    EXPECT_EQ(calls.back().i[0], 0);
    EXPECT_NEAR(VfkCalls("ChannelSetVolume").at(0).f[0], 0.1f, 1e-6f);
    std::vector<VfkCall> dist = VfkCalls("ChannelSet3dMinMaxDistance");
    if (c.minDistance) {
      ASSERT_EQ(dist.size(), 1u);
      EXPECT_FLOAT_EQ(dist[0].f[0], c.minDistance);
      EXPECT_FLOAT_EQ(dist[0].f[1], c.maxDistance);
      VfkCall at = VfkCalls("ChannelSet3dAttributes").at(0);
      // Values 0 to 2 are the position and 3 starts the velocity, which is zero.
      EXPECT_EQ(at.f[2], 3.0f);
      EXPECT_EQ(at.f[3], 0.0f);
    } else {
      EXPECT_TRUE(dist.empty());
    }
    std::vector<VfkCall> loops = VfkCalls("ChannelSetLoopCount");
    EXPECT_EQ(loops.empty() ? 0 : loops[0].i[0], c.loops);
    if (c.flags & SND_FLAG_2D_PAN) {
      // Pan goes through unscaled, and the pitch of 1.5 turns 44100 into 66150.
      EXPECT_EQ(VfkCalls("ChannelSetPan").at(0).f[0], -0.5f);
      EXPECT_EQ(VfkCalls("ChannelSetFrequency").at(0).f[0], 66150.0f);
    }
    dev->ReleaseSound(s);
  }

  // No free channel: the play ends quietly and the sound stays unplayed.
  VfkSetChannelLimit(1);
  // The first sound takes the one channel, so the second play is refused and its handle keeps a
  // null channel. IsPlaying and GetPlayPosition have to answer 0 for it rather than assert.
  SndPlayInfo info;
  DeviceSound *a = Played(0, info);
  DeviceSound *b = Played(0, info);
  EXPECT_EQ(dev->IsPlaying(a), 1);
  EXPECT_EQ(dev->IsPlaying(b), 0);
  uint32_t position = 7;
  EXPECT_EQ(dev->GetPlayPosition(b, &position), 0);
  dev->ReleaseSound(a);
  dev->ReleaseSound(b);
}

// The virtual kit's time in milliseconds. It moves only when a test moves it, so channel positions
// are exact.
uint32_t s_nowMs;
uint32_t Clock() { return s_nowMs; }

TEST_F(FmodDeviceTest, ChannelsFollowTheClockAndStopLooping) {
  VfkSetClock(Clock);
  s_nowMs = 1000;
  ASSERT_EQ(dev->Init(), 1);
  SndPlayInfo info;
  info.flags = SND_FLAG_LOOPING;
  DeviceSound *s = Played(SND_FLAG_LOOPING, info);  // 100 ms of bytes
  s_nowMs += 150;
  uint32_t position = 0;
  ASSERT_EQ(dev->GetPlayPosition(s, &position), 1);
  // At 150 ms the 100 ms sound is 50 ms into its second pass: 0.05 * 176400 = 8820 bytes.
  EXPECT_EQ(position, 8820u);  // wrapped once
  dev->StopLooping(s);
  // Looping was stopped at 150 ms and the pass ends at 200. At 190 the sound still plays, at 210
  // it is over.
  s_nowMs += 40;
  EXPECT_EQ(dev->IsPlaying(s), 1);
  s_nowMs += 20;
  EXPECT_EQ(dev->IsPlaying(s), 0);
  dev->ReleaseSound(s);
}

TEST_F(FmodDeviceTest, DuplicatesShareOneKitSound) {
  ASSERT_EQ(dev->Init(), 1);
  std::vector<uint8_t> pcm(400, 3);
  DeviceSound *a = dev->CreateSound(0, &STEREO16, 400, pcm.data());
  DeviceSound *b = dev->DuplicateSound(a);
  DeviceSound *c = dev->DuplicateSound(a);
  ASSERT_TRUE(b && c && b != a);
  EXPECT_EQ(VfkCalls("CreateSound").size(), 1u);
  SndPlayInfo info;
  dev->PlaySound(&info, &STEREO16, b);
  // The first handle now has two references, so it takes both releases below to end it. The kit
  // sound outlives it because the other two handles still hold the sample.
  dev->AddRefSound(a);
  dev->ReleaseSound(a);
  dev->ReleaseSound(a);
  dev->ReleaseSound(b);  // its channel stops, the kit sound stays
  // Of the handles gone so far only the second had been played, hence a single stop.
  EXPECT_EQ(VfkCalls("ChannelStop").size(), 1u);
  EXPECT_EQ(VfkSoundCount(), 1u);

  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The range runs 100 bytes past the end of the 400-byte sound, so it splits into 300 to 399 and
  // 0 to 99.
  ASSERT_EQ(dev->LockSound(c, 300, 200, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  EXPECT_EQ(*(uint8_t *)p1, 3);
  dev->UnlockSound(c, p1, n1, p2, n2);
  VfkFail("SoundLock", 1);
  // The second span's pointers may be null.
  EXPECT_EQ(dev->LockSound(c, 0, 4, &p1, &n1, nullptr, nullptr), 0);

  dev->ReleaseSound(c);
  EXPECT_EQ(VfkSoundCount(), 0u);
  // One creation, one release, for three handles.
  EXPECT_EQ(VfkCalls("SoundRelease").size(), 1u);
}

TEST_F(FmodDeviceTest, ListenerFacesForwardWithUpNegativeZ) {
  ASSERT_EQ(dev->Init(), 1);
  const float pos[3] = {10, 20, 30}, facing[3] = {0, 1, 0};
  dev->UpdateListener(pos, facing);
  VfkCall call = VfkCalls("Set3dListenerAttributes").at(0);
  // In order: position, forward and up, three values each.
  const float want[9] = {10, 20, 30, 0, 1, 0, 0, 0, -1};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(call.f[i], want[i]) << i;
  EXPECT_EQ(call.i[0], 0);
  EXPECT_EQ(call.i[1], 0);  // no velocity
}

}  // namespace
