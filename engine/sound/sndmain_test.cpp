/*
 * Checks the sound system's settings, device choice, failure handling and fades through its public
 * calls. The plain tests call conversion, preset and variable functions without starting sound.
 * The SoundTest cases choose devices or prepare the recording device first, then call SndInit,
 * because the choice and any prepared capabilities or failure are meant to be seen during start.
 * After that, Frame moves time on and the getters show the result.
 */
#include <bit>
#include <cmath>

#include "base/os/survey.h"
#include "engine/sound/mutedev.h"
#include "engine/sound/nulldev.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndfixture_test.h"
#include "testing/python.h"

namespace {

// Python recomputes each value on its own, so the engine is not checked against its own formula.
// The list brackets the floor: 0.0099 gives -10000, while 0.01 is not below the limit and gives
// -4000.
TEST(SndVolume, MillibelsMatchLogarithmWithFloor) {
  const float volumes[] = {0.0f, 0.0099f, 0.01f, 0.0101f, 0.05f, 0.1f, 0.25f,
                           0.5f, 0.8f,    0.9f,  0.99f,   0.999f, 1.0f};
  std::string input;
  char text[32];
  for (float v : volumes) {
    // Nine significant digits are enough for a single-precision value to survive the trip through
    // text unchanged.
    snprintf(text, sizeof(text), "%.9g\n", v);
    input += text;
  }
  // Python sees the same single-precision values the engine is given, and
  // the floor as the engine holds it.
  std::vector<std::string> expected = PythonRun(
      "import math, struct, sys\n"
      "f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]\n"
      "for line in sys.stdin:\n"
      "    v = f32(float(line))\n"
      "    print(-10000 if v < f32(0.01) else int(2000 * math.log10(v)))\n",
      input);
  ASSERT_EQ(expected.size(), std::size(volumes));
  for (size_t i = 0; i < std::size(volumes); ++i) {
    SCOPED_TRACE(volumes[i]);
    EXPECT_EQ(SndVolumeToMillibels(volumes[i]), std::stoi(expected[i]));
  }
  EXPECT_EQ(SndVolumeToMillibels(0.0099f), -10000);
  // Both sides cut toward zero instead of rounding: 0.5 is -602.06 and gives -602, and 0.8 is
  // -193.8 and gives -193, not -194.
  EXPECT_EQ(SndVolumeToMillibels(0.5f), -602);
  EXPECT_EQ(SndVolumeToMillibels(0.8f), -193);
}

TEST(SndQuality, LevelsClampAndCopyTheirPreset) {
  struct Case {
    int32_t asked;
    uint32_t level;
    uint32_t updateIntervalMs;
    float moveThresholdSq;
    uint32_t turnCosBits;  // cos 10 to 14 degrees, rounded once to single precision
  };
  // Requests 7 and -3 fall outside the levels and must end at 4 and 0. The distances are squares,
  // so 144 means 12 units at the top level and 1296 means 36 at the lowest.
  const Case cases[] = {{7, 4, 20, 144.0f, 0x3F7C1C5C},
                        {-3, 0, 80, 1296.0f, 0x3F78654D},
                        {1, 1, 60, 900.0f, 0x3F797051},
                        {3, 3, 30, 324.0f, 0x3F7B4BEB},
                        {2, 2, 40, 576.0f, 0x3F7A67E2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked);
    SndSetQuality(c.asked);
    EXPECT_EQ(SndGetQuality(), c.level);
    EXPECT_EQ(SndGetPreset()->updateIntervalMs, c.updateIntervalMs);
    EXPECT_EQ(SndGetPreset()->moveThresholdSq, c.moveThresholdSq);
    EXPECT_EQ(std::bit_cast<uint32_t>(SndGetPreset()->turnThresholdCos), c.turnCosBits);
  }
}

TEST_F(SoundTest, FirstStartFlagWinsAndNoSoundStartsNothing) {
  struct Case {
    bool nosound, mute, dsound;
    bool off;
    ISndDevice *device;
  };
  // Each row sets a flag together with later ones to prove the order: no sound beats mute, and
  // mute beats the direct device. The decoder must run exactly when sound is on, and every row
  // shuts down so that the next starts afresh.
  const Case cases[] = {
      {true, true, false, true, NullDevice()},
      {false, true, true, false, MuteDevice()},
      {false, false, true, false, RecordingDevice()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nosound << c.mute << c.dsound);
    SndSetDeviceFromFlags(c.nosound, c.mute, c.dsound, false, false, false);
    SndInit(1);
    EXPECT_EQ(SndIsOff(), c.off);
    EXPECT_EQ(SndGetDevice(), c.device);
    EXPECT_EQ(SndDecodeIsRunning(), !c.off);
    SndShutdown();
    EXPECT_FALSE(SndDecodeIsRunning());
  }
}

TEST_F(SoundTest, OutputFlagsSetTheirVariables) {
  SndSetOutputDevices(RecordingDevice(), nullptr);
  SndSetDevice(SND_DEVICE_MUTE);
  SndSetDeviceFromFlags(false, false, false, false, false, true);
  EXPECT_EQ(SndGetVariable(SND_VAR_FAST_BUFFER), 1);
  SndSetDeviceFromFlags(false, false, false, true, true, false);
  EXPECT_EQ(SndGetVariable(SND_VAR_OUTPUT_ASIO), 1);
  EXPECT_EQ(SndGetVariable(SND_VAR_OUTPUT_WINMM), 0);  // only the first flag counts
  SndInit(1);
  // The mute device was chosen at the top, so finding the recording device here shows that the
  // flag calls replaced that choice.
  EXPECT_EQ(SndGetDevice(), RecordingDevice());
}

TEST_F(SoundTest, ReinitWithHardware3dTakesTheDirectDevice) {
  // The recording device stands for FMOD, the mute device for DirectSound.
  SndSetOutputDevices(RecordingDevice(), MuteDevice());
  SndSetDevice(SND_DEVICE_MUTE);
  SndInit(1);
  ASSERT_EQ(SndGetDevice(), MuteDevice());
  // Swapping the slots while the mute device is current puts the recording device in the direct
  // slot, so the next check can tell a real device change from none.
  SndSetOutputDevices(MuteDevice(), RecordingDevice());
  SndSetHardware3d(true);
  EXPECT_EQ(SndGetDevice(), RecordingDevice());
  EXPECT_TRUE(SndDecodeIsRunning());
  SndSetHardware3d(false);
  EXPECT_EQ(SndGetDevice(), MuteDevice());
}

TEST_F(SoundTest, SurveyGetsTheDeviceAndItsVoices) {
  RecDevCaps caps;
  caps.eaxLevel = 3;
  caps.voices2d = 40;
  caps.voices3d = 20;
  RecDevSetCaps(caps);
  SndInit(1);
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  EXPECT_STREQ(info.soundName, "Recording Device");
  // The word packs the EAX level from bit 0, the 2-D voices from bit 4 and the 3-D voices from bit
  // 16: 3, 0x280 and 0x140000 make 0x140283.
  EXPECT_EQ(info.soundWord, 3u | 40u << 4 | 20u << 16);
}

TEST_F(SoundTest, DeviceFailureTurnsSoundOff) {
  SndInit(1);
  AddSample(u"loop");
  HSound sound = SndPlay(u"loop", SND_FLAG_LOOPING);
  EXPECT_TRUE(SndIsPlaying(sound));
  LogCapture log;
  RecDevSetFailed(1);
  // The failure is only set above; the frame update notices it, logs it and frees the device's
  // sounds. The handle outlives its sound and still has to be closed.
  Frame(20);
  EXPECT_TRUE(SndIsOff());
  EXPECT_FALSE(SndIsPlaying(sound));
  EXPECT_EQ(RecDevSoundCount(), 0u);
  std::vector<std::u16string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"A serious sound error occurred, turning off sound."),
            lines.end());
  HandleClose(sound);
}

TEST_F(SoundTest, FailedInitLeavesSoundOff) {
  LogCapture log;
  RecDevFailInit(1);
  SndInit(1);
  EXPECT_TRUE(SndIsOff());
  EXPECT_FALSE(SndDecodeIsRunning());
  std::vector<std::u16string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Sound failed to init"), lines.end());
  // Handles still work without sound.
  HSound sound = SndPlay(u"any", 0);
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(SndIsPlaying(sound));
  HandleClose(sound);
}

TEST_F(SoundTest, FadersFollowTheClockAfterAStall) {
  SndInit(1);
  AddSample(u"loop");
  Frame(20);
  SndFadeTypeVolume(1, 0.5f, 4000);
  Frame(1000);
  // Undoes the millibel conversion and divides out the separate 0.8 factor. One of four seconds
  // has passed, so the fade from 1 to 0.5 stands at 1 - 0.5 / 4 = 0.875; the tolerance covers the
  // cut to whole millibels.
  float quarter = powf(10.0f, SndGetTypeMillibels(1) / 2000.0f) / 0.8f;
  EXPECT_NEAR(quarter, 0.875f, 0.01f);
  // Fill the voices so that the headroom wants to fall, then stall 5 s.
  std::vector<HSound> sounds;
  for (int i = 0; i < 40; ++i)
    sounds.push_back(SndPlay(u"loop", SND_FLAG_LOOPING));
  float before = SndGetHeadroom();
  float target = 1.0f - SndQueuedCount() / 44.0f;  // quality 2 in software 3-D
  // One capped frame moves the headroom by at most 0.1, so a wider gap guarantees that it cannot
  // reach its target in this step.
  ASSERT_LT(target, before - 0.1f);
  Frame(5000);
  EXPECT_EQ(SndGetTypeMillibels(1), -602 - 193);  // the fade ended by the clock
  // The headroom moved by one capped frame: 0.2 s at most 0.5 per second.
  EXPECT_NEAR(before - SndGetHeadroom(), 0.2f * std::min(before - target, 0.5f), 0.0001f);
  for (HSound s : sounds)
    HandleClose(s);
}

TEST(SndVariables, HandlersAndVariables) {
  int calls = 0;
  SndRegisterHandler([](void *p) { ++*(int *)p; }, 7, &calls);
  SndCallHandler(7);
  SndCallHandler(8);
  SndUnregisterHandler(7);
  SndCallHandler(7);
  EXPECT_EQ(calls, 1);
  SndSetMusic(2, 9);
  EXPECT_EQ(SndGetMusicMode(), 2);
  EXPECT_EQ(SndGetVariable(SND_VAR_MUSIC_ID), 9);
  // A variable that was not set reads as 0.
  EXPECT_EQ(SndGetVariable(0x12345678), 0);
}

}  // namespace
