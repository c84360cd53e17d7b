/*
 * Renders one model with a sound event at time 0 beside another created without sounds, and checks
 * from the recorded plays when and where the event is heard. The fixture installs the recording
 * device before it starts the sound system, then puts a sample for a.wav in the cache as both the
 * plain and the 3D variant. Each render step is followed by a sound update before the plays are
 * counted. TearDown ends the model fixture first, then shuts down the sound system and takes the
 * recording device out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sound.h"
#include "platform/sound/recdev.h"

namespace {

// Models on a sound system that plays into the recording device.
class ModelSoundTest : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    RecDevReset();
    SndSetOutputDevices(nullptr, RecordingDevice());
    SndSetDevice(SND_DEVICE_DS);
    m_folder.Write("cat.ini", "[default]\nMinSounds=30\nMaxSounds=30\n");
    SndLoadCategories(m_folder.Path("cat.ini").c_str());
    SndInit(1);
    // Mono 16-bit at 22050 samples a second is 44100 bytes a second, so the 44100-byte buffers
    // below hold one second.
    SndWaveFormat format = {SND_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    for (uint32_t variant : {0u, (uint32_t)SND_FLAG_3D}) {
      DeviceSound *buffer = SndGetDevice()->CreateSound(variant, &format, 44100, nullptr);
      ASSERT_NE(buffer, nullptr);
      SndCacheAddSample(u"a.wav", variant, &format, buffer, 44100);
    }
    static const float ORIGIN[3] = {0, 0, 0}, DOWN[3] = {0, 0, 1};
    ModelViewSet(ORIGIN, DOWN);
    SndSetListener(ORIGIN, DOWN);
    SndUpdate();
  }
  void TearDown() override {
    ModelFixture::TearDown();
    SndShutdown();
    SndSetOutputDevices(nullptr, nullptr);
    SndSetDevice(SND_DEVICE_DEFAULT);
    RecDevReset();
  }
  static std::vector<RecDevCall> Plays() { return RecDevCalls(RECDEV_OP_PLAY); }
};

// The event at the start of the 1 s sequence plays as the sequence passes
// it: on the first advance and again after the loop, at the model's place.
TEST_F(ModelSoundTest, SequenceEventsPlayWhereTheModelIs) {
  std::u16string name = Put(0x901, R"({"skeleton": {"sequences": [[1, 0, 100000]],
      "sounds": [[0, 0, 5.0]]}, "sound_names": ["a.wav"]})");
  HModel model = Create(name);
  HModel quiet = Create(name, MODEL_CREATE_NO_SOUNDS);
  ASSERT_TRUE(ModelIsLoaded(model));
  static const float AT[3] = {100.0f, 0.0f, 0.0f};
  ModelSetPositionOnly(model, AT);
  ModelSetPositionOnly(quiet, AT);
  CModel *m = ModelFromHandle(model);
  // The play counts are running totals. The steps reach 0.1, 0.6, 0.9 and 1.1 s, so only the first
  // and the last, which passes the 1 s loop, add a play.
  static const struct {
    float seconds;
    size_t plays;
  } STEPS[] = {{0.1f, 1}, {0.5f, 1}, {0.3f, 1}, {0.2f, 2}};
  ModelRenderList list;
  for (const auto &step : STEPS) {
    SCOPED_TRACE(step.seconds);
    list.Clear();
    ModelRender(model, step.seconds, &list, 0);
    ModelRender(quiet, step.seconds, &list, 0);
    SndUpdate();
    EXPECT_EQ(Plays().size(), step.plays);
  }
  std::vector<RecDevCall> plays = Plays();
  ASSERT_EQ(plays.size(), 2u);
  // The event's offset (1, 2, 3) from the model's place.
  EXPECT_EQ(plays[0].pos[0], 101.0f);
  EXPECT_EQ(plays[0].pos[1], 2.0f);
  EXPECT_EQ(plays[0].pos[2], 3.0f);
  // One entry for each of the two plays; the first is still listed after the loop.
  EXPECT_EQ(m->oneShotSounds.Count(), 2u);
  EXPECT_TRUE(m->flags & MODEL_FLAG_SOUNDS);
  EXPECT_EQ(ModelFromHandle(quiet)->oneShotSounds.Count(), 0u);
}

}  // namespace
