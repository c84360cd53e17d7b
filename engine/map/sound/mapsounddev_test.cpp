// The map's sounds through the sound system, on the recording device.
#include "engine/map/sound/mapsound.h"

#include "engine/sound/sndfixture_test.h"
#include "testing/wait.h"

namespace {

class MapSoundDevice : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    SndInit(1);
    // Longer than the test, so that only the map stops them.
    AddSample(u"sea.wav", 1, 10000);
    AddSample(u"gulls.wav", 1, 10000);
    Frame(10);
  }
};

TEST_F(MapSoundDevice, LeavingSourceFadesOutOverASecond) {
  MapSound *sound = MapSoundCreate();
  sound->sources.Add({MapSoundNameIntern(u"sea.wav"), nullptr, 0, 0, 100 * 100, 150 * 150,
                      200 * 200});
  sound->sources.Add({MapSoundNameIntern(u"gulls.wav"), nullptr, 1000, 0, 100 * 100, 150 * 150,
                      200 * 200});
  MapSoundUpdate(sound, 0, 0);
  Frame(20);
  ASSERT_EQ(Plays(), 1u);
  uint32_t sea = RecDevCalls(RECDEV_OP_PLAY)[0].sound;

  // Over to the gulls: the sea fades out over a second, not at once.
  RecDevClearCalls();
  uint32_t start = ExeTimeGetMs();
  MapSoundUpdate(sound, 1000, 0);
  auto seaLevels = [&] {
    std::vector<RecDevCall> levels;
    for (const RecDevCall &call : RecDevCalls(RECDEV_OP_VOLUME))
      if (call.sound == sea)
        levels.push_back(call);
    return levels;
  };
  uint32_t silentAt = 0;
  for (int step = 0; step < 40 && !silentAt; ++step) {
    ASSERT_TRUE(WaitUntil([&] { return seaLevels().size() > (size_t)step; }));
    for (const RecDevCall &call : seaLevels())
      if (call.value.i == -10000 && !silentAt)
        silentAt = call.timeMs;
    Frame(50);
  }
  ASSERT_NE(silentAt, 0u);
  EXPECT_GE(silentAt - start, 900u);
  EXPECT_LE(silentAt - start, 1100u);
  EXPECT_EQ(Plays(), 1u);  // the gulls, since the calls were cleared

  MapSoundDestroy(sound);
}

}  // namespace
