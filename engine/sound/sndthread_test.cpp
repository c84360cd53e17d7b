#include <cmath>
#include <cstring>

#include "engine/sound/sndfixture_test.h"
#include "testing/files.h"

namespace {

class SndReverbTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    SndInit(1);
    // Reverb needs hardware 3-D; switching it restarts the device and
    // empties the cache, so before the file is added.
    SndSetHardware3d(true);
    AddSample(u"mono");
    AddSample(u"long", 1, 10000);
    Frame(10);
  }
  static CSoundImp *Zone(int32_t environment) {
    HSound sound = SndPlay(u"mono", SND_FLAG_LOOPING);
    CSoundImp *imp = SndGetInstance(sound);
    SndRelease(sound);
    HandleClose(sound);
    SndSetEnvironmentZone(imp, environment);
    return imp;
  }
  static SndReverbProperties Room(int32_t room) {
    SndReverbProperties props = *SndGetCurrentEnvironment();
    props.room = room;
    props.decayTime = 2.5f;
    return props;
  }
};

TEST_F(SndReverbTest, ZonesBlendFromTheMinimaAndClamp) {
  SndSetEax(true);
  SndReverbProperties hall = Room(-1000);
  SndAddEnvironment(&hall);
  Zone(0);
  // A zone naming no environment adds nothing.
  Zone(5);
  SndBlendEnvironment();
  EXPECT_EQ(memcmp(SndGetCurrentEnvironment(), &hall, sizeof(hall)), 0);
  SndReverbProperties sent;
  ASSERT_TRUE(RecDevGetReverb(&sent));
  EXPECT_EQ(memcmp(&sent, &hall, sizeof(hall)), 0);

  // Two at full volume: -10000 + 2 x 9000 is above the maximum room level.
  Zone(0);
  SndBlendEnvironment();
  EXPECT_EQ(SndGetCurrentEnvironment()->room, 0);
  EXPECT_FLOAT_EQ(SndGetCurrentEnvironment()->decayTime, 0.1f + 2.0f * 2.4f);
}

TEST_F(SndReverbTest, ReverbOffSilencesEverySoundsRoom) {
  SndReverbProperties hall = Room(-1000);
  SndAddEnvironment(&hall);
  Zone(0);
  RecDevClearCalls();
  SndBlendEnvironment();
  EXPECT_TRUE(RecDevCalls(RECDEV_OP_REVERB).empty());
  Frame(20);
  std::vector<RecDevCall> sends = RecDevCalls(RECDEV_OP_SOUND_REVERB);
  ASSERT_FALSE(sends.empty());
  for (const RecDevCall &call : sends) {
    SndSoundReverb r;
    memcpy(&r, call.record, sizeof(r));
    EXPECT_EQ(r.room, -10000);
    EXPECT_EQ(r.roomHF, -10000);
    EXPECT_EQ(r.unused, 1.5f);  // sent as it starts, never clamped
  }
}

// A wall between the listener and everything farther than 240 units.
uint32_t s_queries;
bool Wall(const float[3], const float[3], uint32_t flags, float *distance) {
  EXPECT_EQ(flags, 0x1Cu);
  ++s_queries;
  *distance = 0.5f;
  return true;
}

TEST_F(SndReverbTest, BlockedSoundsDropAtOnceThenGlide) {
  SndSetEax(true);
  SndSetQuality(4);
  SndSetLineOfSightProc(Wall);
  s_queries = 0;
  const float pos[3] = {3000.0f, 0.0f, 0.0f};
  HSound sound = SndPlay3d(u"long", 0, pos, 10.0f);
  CSoundImp *imp = SndGetInstance(sound);
  ASSERT_NE(imp, nullptr);
  // Listener at the origin, ears 120 above: d = 3000^2 + 120^2.
  float d = 3000.0f * 3000.0f + 120.0f * 120.0f;
  float level = 0.4f - 0.2f * std::min(d / 35942400.0f, 1.0f);
  EXPECT_EQ(s_queries, 1u);
  EXPECT_EQ(imp->m_reverb.occlusion, SndVolumeToMillibels(level));

  // The wall goes: the level glides up at 0.5 per second.
  SndSetLineOfSightProc(nullptr);
  Frame(2100);  // next check due; one frame of 200 ms counted
  float after = powf(10.0f, imp->m_reverb.occlusion / 2000.0f);
  EXPECT_NEAR(after, level + 0.1f, 0.01f);
  HandleClose(sound);
}

TEST_F(SndReverbTest, AtMostThreeChecksPerFrame) {
  SndSetEax(true);
  SndSetQuality(3);
  SndSetLineOfSightProc(Wall);
  std::vector<HSound> sounds;
  s_queries = 0;
  for (int i = 0; i < 6; ++i) {
    const float pos[3] = {1000.0f + 10.0f * (float)i, 0.0f, 0.0f};
    sounds.push_back(SndPlay3d(u"long", 0, pos, 10.0f));
  }
  // First checks, at the start, are never put off.
  EXPECT_EQ(s_queries, 6u);
  // All due again after 2 s: three a frame.
  for (int frame = 0; frame < 4; ++frame) {
    s_queries = 0;
    Frame(frame ? 20 : 2000);
    EXPECT_LE(s_queries, 3u);
  }
  for (HSound s : sounds)
    HandleClose(s);
}

}  // namespace

namespace {

TEST_F(SndReverbTest, EnvironmentFileGivesOnePresetPerSection) {
  ScratchFolder folder;
  folder.Write("env.ini", "[cave]\nRoomEffect = -500\nDecayTime = 3.5\nReverbPan = 0, 0.5, -1\n[plain]\n");
  ASSERT_TRUE(SndLoadEaxFile(folder.Path("env.ini").c_str()));
  ASSERT_EQ(SndEnvironmentCount(), 2u);
  SndSetEax(true);
  Zone(0);
  SndBlendEnvironment();
  const SndReverbProperties *cave = SndGetCurrentEnvironment();
  EXPECT_EQ(cave->room, -500);
  EXPECT_EQ(cave->roomHF, -100);  // the default
  EXPECT_FLOAT_EQ(cave->decayTime, 3.5f);
  EXPECT_FLOAT_EQ(cave->reverbPan[1], 0.5f);
  EXPECT_FLOAT_EQ(cave->reverbPan[2], -1.0f);
  EXPECT_FALSE(SndLoadEaxFile(nullptr));
}

}  // namespace
