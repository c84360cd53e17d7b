#include "engine/sound/sndfixture_test.h"

namespace {

class SndInstanceTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    SndInit(1);
    AddSample(u"mono");
    AddSample(u"stereo", 2);
    Frame(10);
  }
};

TEST_F(SndInstanceTest, FullQueueRefusesLowPriorityAndStealsForLooping) {
  for (uint32_t i = 0; i < SND_MAX_QUEUED; ++i)
    PlayInCategory(u"mono", 1, SndGetDefaultCategoryCode());
  ASSERT_EQ(SndQueuedCount(), SND_MAX_QUEUED);
  ASSERT_EQ(Plays(), SND_MAX_QUEUED);

  PlayInCategory(u"mono", 0, SndGetDefaultCategoryCode());
  EXPECT_EQ(SndQueuedCount(), SND_MAX_QUEUED);
  EXPECT_EQ(Plays(), SND_MAX_QUEUED);

  uint32_t live = RecDevSoundCount();
  HSound loop = SndPlay(u"mono", SND_FLAG_LOOPING);
  EXPECT_TRUE(SndIsPlaying(loop));
  EXPECT_EQ(SndQueuedCount(), SND_MAX_QUEUED);
  EXPECT_EQ(Plays(), SND_MAX_QUEUED + 1);
  EXPECT_EQ(RecDevSoundCount(), live);  // one buffer released, one made
  HandleClose(loop);
}

TEST_F(SndInstanceTest, StereoFileIn3dPlaysFlat) {
  const float pos[3] = {100.0f, 0.0f, 0.0f};
  struct Case {
    const char16_t *file;
    uint32_t flags;
    bool is3d;
  };
  const Case cases[] = {
      {u"stereo", 0, false},
      {u"mono", 0, true},
  };
  for (const Case &c : cases) {
    RecDevClearCalls();
    HSound sound = SndPlay3d(c.file, c.flags, pos, 1.0f);
    std::vector<RecDevCall> plays = RecDevCalls(RECDEV_OP_PLAY);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ((plays[0].flags & SND_FLAG_3D) != 0, c.is3d);
    HandleClose(sound);
  }
}

TEST_F(SndInstanceTest, CategoryLimitKeepsTheNearestLoopsSounding) {
  const uint32_t CATEGORY = SndNameToCode(u"two");
  // Range 0.01 makes them audible within 1080 units (far factor 100, range 1080).
  for (int i = 5; i >= 1; --i) {
    SndPlayInfo info;
    info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_RANGE | SND_FLAG_CATEGORY |
                 SND_FLAG_NO_HANDLE_MADE;
    info.category = CATEGORY;
    info.range = 0.01f;
    info.pos[0] = 100.0f * (float)i;
    SndCacheCreateInstance(u"mono", nullptr, &info);
  }
  EXPECT_EQ(Plays(), 0u);  // virtual until the listener is pushed

  auto moveListener = [&](float x) {
    const float pos[3] = {x, 0.0f, 0.0f};
    const float facing[3] = {0.0f, 1.0f, 0.0f};
    RecDevClearCalls();
    SndSetListener(pos, facing);
    Frame(200);
  };
  auto playedAt = [] {
    std::vector<float> xs;
    for (const RecDevCall &call : RecDevCalls(RECDEV_OP_PLAY))
      xs.push_back(call.pos[0]);
    return xs;
  };
  moveListener(1.0f);
  EXPECT_EQ(playedAt(), (std::vector<float>{100.0f, 200.0f}));
  EXPECT_EQ(RecDevPlayingCount(), 2u);

  // Now 500 and 400 are nearest: they revive, 100 and 200 give their voices up.
  moveListener(520.0f);
  EXPECT_EQ(playedAt(), (std::vector<float>{500.0f, 400.0f}));
  EXPECT_EQ(RecDevPlayingCount(), 2u);

  // All out of range: nothing sounds, nothing new plays.
  moveListener(3000.0f);
  EXPECT_TRUE(playedAt().empty());
  EXPECT_EQ(RecDevPlayingCount(), 0u);
  // A fixed listener is not pushed again.
  RecDevClearCalls();
  Frame(500);
  EXPECT_TRUE(RecDevCalls(RECDEV_OP_LISTENER).empty());
}

TEST_F(SndInstanceTest, TimedSoundIsRetiredAtItsDuration) {
  PlayInCategory(u"mono", SND_FLAG_TIMED, SndGetDefaultCategoryCode(), 3000);
  ASSERT_EQ(RecDevPlayingCount(), 1u);
  uint32_t live = RecDevSoundCount();
  for (int i = 0; i < 149; ++i)
    Frame(20);  // 2,980 ms: the device loops it on
  EXPECT_EQ(RecDevSoundCount(), live);
  Frame(20);
  EXPECT_EQ(RecDevSoundCount(), live - 1);
  EXPECT_EQ(SndQueuedCount(), 0u);
}

TEST_F(SndInstanceTest, ClosingAHandleStopsLoopsOnly) {
  HSound loop = SndPlay(u"mono", SND_FLAG_LOOPING);
  HSound once = SndPlay(u"mono", 0);
  ASSERT_EQ(RecDevPlayingCount(), 2u);
  HandleClose(loop);
  HandleClose(once);
  EXPECT_EQ(RecDevPlayingCount(), 1u);
  EXPECT_EQ(SndQueuedCount(), 1u);
  // The one-shot (1 s) ends and is retired.
  for (int i = 0; i < 60; ++i)
    Frame(20);
  EXPECT_EQ(SndQueuedCount(), 0u);

  // A released loop plays on without its handle until everything stops.
  loop = SndPlay(u"mono", SND_FLAG_LOOPING);
  SndRelease(loop);
  EXPECT_FALSE(SndIsPlaying(loop));
  HandleClose(loop);
  EXPECT_EQ(SndQueuedCount(), 1u);
  SndStopAll(0);
  EXPECT_EQ(SndQueuedCount(), 0u);
  EXPECT_EQ(RecDevPlayingCount(), 0u);
}

TEST_F(SndInstanceTest, VolumesCombineTypeCallerAndWindow) {
  HSound sound = SndPlay(u"mono", 2);
  RecDevClearCalls();
  SndSetVolume(sound, 0.5f);
  SndSetTypeVolume(2, 1.0f);
  SndSetWindowState(false);
  SndSetGlobalFocus(true);
  SndSetWindowState(false);
  std::vector<int32_t> volumes;
  for (const RecDevCall &call : RecDevCalls(RECDEV_OP_VOLUME))
    volumes.push_back(call.value.i);
  // -193 type, then -602 from the caller; full type volume; silent while
  // the window is away; back with global focus.
  EXPECT_EQ(volumes, (std::vector<int32_t>{-795, -602, -10000, -602}));
  HandleClose(sound);
}

}  // namespace
