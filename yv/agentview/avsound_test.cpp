#include "yv/agentview/avsound.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

struct Played {
  uint32_t file;  // archive id, 0 for a named file
  std::u16string name;
  uint32_t flags;
  float position[3];
  float range;
  std::map<uint32_t, int32_t> params;
  bool released = false;
};

// Records what the sounds ask of the sound engine; random numbers come
// from a queue (0 once it runs dry).
struct SoundRecorder {
  std::vector<Played> plays;
  std::deque<uint32_t> randoms;
  std::map<uint32_t, int32_t> variables;
  std::vector<std::pair<int32_t, int32_t>> music;
  int32_t musicMode = 0;
  uint32_t quality = 4;
  SndHandlerProc handler = nullptr;
  uint32_t handlerId = 0;
  // Model sound files by (model, sound id).
  std::map<std::pair<HModel, uint32_t>, std::vector<std::u16string>> modelFiles;
  // Every id of every model gives one file, and the ids asked are kept.
  bool anyModelSound = false;
  std::vector<uint32_t> requested;
  std::vector<AvMusicView> views;
  std::vector<uint32_t> viewMasks;
};
SoundRecorder *s_rec;

AvSoundApi RecordingApi() {
  AvSoundApi a = {};
  a.play3d = [](const char16_t *file, uint32_t flags, const float p[3], float range) -> HSound {
    Played played = {};
    played.file = ExtractArchiveFileId(file, nullptr);
    played.name = file;
    played.flags = flags;
    for (int i = 0; i < 3; ++i)
      played.position[i] = p[i];
    played.range = range;
    s_rec->plays.push_back(played);
    return (HSound)(uintptr_t)s_rec->plays.size();
  };
  a.setParam = [](HSound s, uint32_t key, int32_t value) {
    Played &p = s_rec->plays[(uintptr_t)s - 1];
    EXPECT_FALSE(p.released);
    p.params[key] = value;
  };
  a.release = [](HSound s) { s_rec->plays[(uintptr_t)s - 1].released = true; };
  a.setVariable = [](uint32_t code, int32_t value) { s_rec->variables[code] = value; };
  a.setMusic = [](int32_t mode, int32_t id) {
    s_rec->music.push_back({mode, id});
    s_rec->musicMode = mode;
  };
  a.getMusicMode = [] { return s_rec->musicMode; };
  a.getQuality = [] { return s_rec->quality; };
  a.registerHandler = [](SndHandlerProc proc, uint32_t id, void *) {
    s_rec->handler = proc;
    s_rec->handlerId = id;
  };
  a.unregisterHandler = [](uint32_t id) {
    if (id == s_rec->handlerId)
      s_rec->handler = nullptr;
  };
  a.modelSoundFiles = [](HModel model, uint32_t id, TArray<const char16_t *> *files) {
    s_rec->requested.push_back(id);
    if (s_rec->anyModelSound)
      files->Add(u"step");
    auto it = s_rec->modelFiles.find({model, id});
    if (it != s_rec->modelFiles.end())
      for (const std::u16string &f : it->second)
        files->Add(f.c_str());
  };
  a.random = [] {
    if (s_rec->randoms.empty())
      return 0u;
    uint32_t r = s_rec->randoms.front();
    s_rec->randoms.pop_front();
    return r;
  };
  a.musicViews = [](uint32_t mask, TArray<AvMusicView> *out) {
    s_rec->viewMasks.push_back(mask);
    for (const AvMusicView &v : s_rec->views)
      out->Add(v);
  };
  return a;
}

uint32_t MapKind;

AvMapApi MapApi() {
  AvMapApi m = {};
  m.rect = [](float r[4]) {
    r[0] = r[1] = -8192;
    r[2] = r[3] = 8192;
  };
  m.missionMap = [] { return MapKind; };
  m.missionId = [] { return 0u; };
  m.missionRecord = [](uint32_t, uint32_t *, uint32_t *) { return false; };
  m.surfaceType = [](float, float, int32_t) { return 4u; };
  m.ground = [](float, float, int32_t, float *, float *) { return false; };
  m.shaderPath = [] { return false; };
  m.textureLoad = [](uint32_t, uint32_t) -> HGrTexture { return nullptr; };
  return m;
}

class AvSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_rec = &rec;
    api = RecordingApi();
    AvSetSoundApi(&api);
    MapKind = AV_MAP_GAME;
    mapApi = MapApi();
    AvSetMapApi(&mapApi);
    AvMapInit();
    TriggersResetClock();
    ReusableFileInit();
    AvMusicInit();
  }
  void TearDown() override {
    AvMusicShutdown();
    AvSoundsShutdown();
    AvMapRelease();
    while (ManagerHasAlert())
      ManagerAlertRelease();
    AvSetSoundApi(nullptr);
    AvSetMapApi(nullptr);
    s_rec = nullptr;
  }

  void Impact(uint32_t kind, uint32_t mask, HModel model = nullptr, bool a = false,
              bool b = false, bool important = false) {
    ImpactSoundPlay(model, kind, mask, POS, 25, a, b, important);
  }

  static constexpr float POS[3] = {10, 20, -30};
  SoundRecorder rec;
  AvSoundApi api;
  AvMapApi mapApi;
  AvFake fake;
};

// Files by kind 1-7 and material bit 0x1..0x200, as the sound designers
// listed them.
const uint32_t IMPACT_FILES[7][10] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};

TEST_F(AvSoundTest, ImpactFileByKindAndMaterial) {
  for (uint32_t kind = 1; kind <= 7; ++kind)
    for (uint32_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " bit " << (1u << i));
      rec.plays.clear();
      ReusableFileInit();  // no melee layer
      Impact(kind, 1u << i);
      ASSERT_EQ(rec.plays.size(), 1u);
      EXPECT_EQ(rec.plays[0].file, IMPACT_FILES[kind - 1][i]);
      EXPECT_EQ(rec.plays[0].flags, (uint32_t)AV_SND_VALUED);
      EXPECT_TRUE(rec.plays[0].released);
    }
  // Kinds 8-14 have one file whatever the material.
  const uint32_t FIXED[7] = {111858, 107746, 111859, 107738, 111861, 107742, 111860};
  for (uint32_t kind = 8; kind <= 14; ++kind) {
    rec.plays.clear();
    Impact(kind, 0x100);
    ASSERT_EQ(rec.plays.size(), 1u);
    EXPECT_EQ(rec.plays[0].file, FIXED[kind - 8]);
  }
  EXPECT_EQ(ReusableFileGet(1, 0x1), 79815u);
  EXPECT_EQ(ReusableFileGet(8, 0x1), 0u);
}

TEST_F(AvSoundTest, ImpactPicksOneMaterialBitAtRandom) {
  // Mask 0x6 has two bits: random 0 keeps the lower, 1 the upper.
  struct Case {
    uint32_t mask;
    uint32_t random;
    uint32_t file;
  } const CASES[] = {
      {0x6, 0, 87269},   {0x6, 1, 79822},   {0x6, 3, 79822},  {0x221, 0, 79815},
      {0x221, 4, 89729}, {0x221, 5, 79839}, {0x1, 7, 79815},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << " random " << c.random);
    rec.plays.clear();
    rec.randoms = {c.random};
    Impact(1, c.mask);
    ASSERT_EQ(rec.plays.size(), 1u);
    EXPECT_EQ(rec.plays[0].file, c.file);
  }
}

TEST_F(AvSoundTest, ImpactValuesAndImportance) {
  Impact(3, 0x1, nullptr, true, false, true);
  Impact(3, 0x1, nullptr, false, true, false);
  Impact(3, 0x1, nullptr, false, false, false);
  ASSERT_EQ(rec.plays.size(), 3u);
  EXPECT_EQ(rec.plays[0].flags, (uint32_t)AV_SND_VALUED_IMPORTANT);
  EXPECT_EQ(rec.plays[0].params, (std::map<uint32_t, int32_t>{{0xD2064289, 1}}));
  EXPECT_EQ(rec.plays[1].params, (std::map<uint32_t, int32_t>{{0xD204D98E, 1}}));
  EXPECT_TRUE(rec.plays[2].params.empty());
  // A struck part without any known material plays nothing.
  Impact(3, 0);
  Impact(3, 0x400);
  EXPECT_EQ(rec.plays.size(), 3u);
  EXPECT_EQ(rec.plays[0].range, 25);
  EXPECT_EQ(rec.plays[0].position[2], -30);
}

TEST_F(AvSoundTest, KindZeroFallsBackFromTheModelsSoundsToTheTable) {
  FakeModel *m = fake.NewModel();
  HModel h = AvFake::H(m);
  // Material 0x8: the model's first id, its second, the generic id, then
  // the kind-3 table file.
  rec.modelFiles[{h, 0x32F8E42D}] = {u"first"};
  rec.modelFiles[{h, 0x4C0EC2AB}] = {u"second"};
  rec.modelFiles[{h, AV_MODEL_SOUND_IMPACT}] = {u"generic-a", u"generic-b"};
  rec.randoms = {0, 0, 0, 1};  // the bit, then the file
  Impact(0, 0x8, h);
  rec.modelFiles.erase({h, 0x32F8E42D});
  Impact(0, 0x8, h);
  rec.modelFiles.erase({h, 0x4C0EC2AB});
  Impact(0, 0x8, h);
  rec.modelFiles.erase({h, AV_MODEL_SOUND_IMPACT});
  Impact(0, 0x8, h);
  Impact(0, 0x8, nullptr);
  ASSERT_EQ(rec.plays.size(), 5u);
  EXPECT_EQ(rec.plays[0].name, u"first");
  EXPECT_EQ(rec.plays[1].name, u"second");
  EXPECT_EQ(rec.plays[2].name, u"generic-b");
  EXPECT_EQ(rec.plays[3].file, 78986u);
  EXPECT_EQ(rec.plays[4].file, 78986u);
}

TEST_F(AvSoundTest, MeleeLayerOnlyAfterFifteenImpactsInTheWindow) {
  // Random numbers are all 0, so every chance of the layer is taken.
  for (int i = 1; i <= 15; ++i) {
    rec.plays.clear();
    Impact(2, 0x1);
    ASSERT_EQ(rec.plays.size(), 1u) << "impact " << i;
  }
  rec.plays.clear();
  Impact(2, 0x1);
  ASSERT_EQ(rec.plays.size(), 2u);
  EXPECT_EQ(rec.plays[0].file, 78952u);
  EXPECT_EQ(rec.plays[0].flags, (uint32_t)AV_SND_ONESHOT);
  EXPECT_EQ(rec.plays[0].range, 25);
  EXPECT_EQ(rec.plays[1].file, 78310u);

  // One chance in six: a random number not a multiple of 6 skips it; a
  // kind without a layer file never has one.
  rec.plays.clear();
  rec.randoms = {5, 0};
  Impact(2, 0x1);
  EXPECT_EQ(rec.plays.size(), 1u);
  rec.plays.clear();
  Impact(1, 0x1);
  EXPECT_EQ(rec.plays.size(), 1u);
}

TEST_F(AvSoundTest, ImpactWindowRetiresOldSlots) {
  // Slots of 1.5 s: 15 impacts at 0, one more at 4.6 s is still in the
  // window (slot 3) and the 16th; at 6.1 s the first slot has left it.
  struct Case {
    const char *what;
    float at;
    size_t plays;
  } const CASES[] = {
      {"fourth slot", 4.6f, 2},
      {"first slot retired", 6.1f, 1},
      {"window cleared after eight slots", 12.0f, 1},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    TriggersResetClock();
    ReusableFileInit();
    for (int i = 0; i < 15; ++i)
      Impact(3, 0x1);
    TriggersAdvance(c.at);
    rec.plays.clear();
    Impact(3, 0x1);
    EXPECT_EQ(rec.plays.size(), c.plays);
  }
}

TEST_F(AvSoundTest, SmallSounds) {
  // Armour rustle: the first material present in the order 0x20, 0x2,
  // 0x200, 0x40, by set; quality 1 only for the important ones.
  StateSoundPlay(1, 0x242, POS, false);
  StateSoundPlay(0, 0x240, POS, true);
  StateSoundPlay(0, 0x1, POS, true);
  rec.quality = 1;
  StateSoundPlay(1, 0x40, POS, false);
  StateSoundPlay(1, 0x40, POS, true);
  ASSERT_EQ(rec.plays.size(), 3u);
  EXPECT_EQ(rec.plays[0].file, 230029u);
  EXPECT_EQ(rec.plays[1].file, 230106u);
  EXPECT_EQ(rec.plays[1].flags, (uint32_t)AV_SND_ONESHOT_IMPORTANT);
  EXPECT_EQ(rec.plays[2].file, 230062u);

  // Fly-by at nine tenths of the way, its time in ms but at least 100.
  rec.plays.clear();
  const float from[3] = {0, 0, 0}, to[3] = {100, -200, 50};
  WhooshSoundPlay(1.0f, from, to, false);
  WhooshSoundPlay(0.25f, from, to, true);
  ASSERT_EQ(rec.plays.size(), 2u);
  EXPECT_EQ(rec.plays[0].file, 301114u);
  EXPECT_FLOAT_EQ(rec.plays[0].position[0], 90);
  EXPECT_FLOAT_EQ(rec.plays[0].position[1], -180);
  EXPECT_EQ(rec.plays[0].params.at(AV_SND_PARAM_WHOOSH_MS), 780);
  EXPECT_EQ(rec.plays[1].params.at(AV_SND_PARAM_WHOOSH_MS), 100);
  EXPECT_EQ(rec.plays[1].flags, (uint32_t)AV_SND_VALUED_IMPORTANT);

  rec.plays.clear();
  HitSoundPlay(7, 0x48, 9, POS, false);
  ASSERT_EQ(rec.plays.size(), 1u);
  EXPECT_EQ(rec.plays[0].file, 276806u);
  EXPECT_EQ(rec.plays[0].params,
            (std::map<uint32_t, int32_t>{{0x590BA63D, 7}, {0x590BC47E, 9}, {0x590BC668, 6}}));
}

TEST_F(AvSoundTest, ModelAndTileSounds) {
  FakeModel *m = fake.NewModel();
  HModel h = AvFake::H(m);
  rec.modelFiles[{h, 0x300F0AA8}] = {u"thud"};
  ModelSoundPlay(h, 0, POS, true);
  ModelSoundPlay(h, 1, POS, false);
  ASSERT_EQ(rec.plays.size(), 1u);
  EXPECT_EQ(rec.plays[0].name, u"thud");
  EXPECT_EQ(rec.plays[0].flags, (uint32_t)AV_SND_ONESHOT_IMPORTANT);

  // Footsteps: entry foot + 20 tile + 2 profession - 22 of 240; profession
  // 0 counts as 2; past the table nothing.
  struct Case {
    uint32_t foot, profession, tile;
    int32_t entry;  // -1: nothing
  } const CASES[] = {
      {0, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 1, 2}, {1, 10, 12, 239}, {0, 10, 13, -1}, {0, 3, 12, 224},
  };
  rec.anyModelSound = true;
  rec.requested.clear();
  TileSoundPlay(h, 0, 1, 1, POS, false);
  ASSERT_EQ(rec.requested.size(), 1u);
  const uint32_t first = rec.requested[0];
  for (const Case &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.foot << " " << c.profession << " " << c.tile);
    rec.requested.clear();
    rec.plays.clear();
    TileSoundPlay(h, c.foot, c.profession, c.tile, POS, false);
    if (c.entry < 0) {
      EXPECT_TRUE(rec.requested.empty());
      EXPECT_TRUE(rec.plays.empty());
      continue;
    }
    ASSERT_EQ(rec.requested.size(), 1u);
    EXPECT_EQ(rec.requested[0] - first, (uint32_t)c.entry);
    EXPECT_EQ(rec.plays.size(), 1u);
  }
}

TEST_F(AvSoundTest, MusicTracks) {
  AvMusicPlayTrack(0);
  AvMusicPlayTrack(21);
  AvMusicPlayTrack(22);
  AvMusicPlayTrack(23);
  ASSERT_EQ(rec.music.size(), 3u);
  EXPECT_EQ(rec.music[0].first, 4);
  EXPECT_EQ(rec.music[1].first, 4);
  EXPECT_EQ(rec.music[2].first, 0);
  EXPECT_NE(rec.music[0].second, rec.music[1].second);
}

// The music decides once a second; one frame of a second takes the step.
TEST_F(AvSoundTest, ThreatWeighsGlowAndDistance) {
  struct Case {
    const char *what;
    float distance;
    uint32_t flags;
    float threat;
  } const CASES[] = {
      {"glow near", 1000, CHAR_VIEW_GLOW, 80},
      {"glow beyond 1,200", 1500, CHAR_VIEW_GLOW, 26},
      {"glow beyond 2,400", 2500, CHAR_VIEW_GLOW, 0},
      {"plain near", 1000, 0, 20},
      {"plain beyond 1,200", 1500, 0, 6},
  };
  fake.eye[0] = 100;
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    rec.views = {{20, c.flags | CHAR_VIEW_ALERT, {100 + c.distance, 0, 0}}};
    float party, threat;
    bool glow;
    AvMusicMeasure(&party, &threat, &glow);
    EXPECT_EQ(threat, c.threat);
    EXPECT_EQ(party, 20);
    EXPECT_EQ(glow, (c.flags & CHAR_VIEW_GLOW) && c.distance < 2400);
  }
  // Party strength below 2 counts as 1; only alert views count.
  rec.views = {{1, CHAR_VIEW_ALERT, {0, 0, 0}}, {30, 0, {0, 0, 0}}};
  float party, threat;
  bool glow;
  AvMusicMeasure(&party, &threat, &glow);
  EXPECT_EQ(party, 1);

  rec.views = {{20, CHAR_VIEW_GLOW | CHAR_VIEW_ALERT, {1100, 0, 0}}};
  AvMusicTick(1.0f);
  EXPECT_FLOAT_EQ(AvMusicIntensity(), 4.0f);
  ASSERT_GE(rec.viewMasks.size(), 2u);
  EXPECT_EQ(rec.viewMasks[rec.viewMasks.size() - 2], 0x1F981u);
  EXPECT_EQ(rec.viewMasks.back(), 0x1F808u);

  // An outpost has no battles.
  MapKind = AV_MAP_OUTPOST;
  AvMapInit();
  AvMusicTick(1.0f);
  EXPECT_EQ(AvMusicIntensity(), 0.0f);
}

TEST_F(AvSoundTest, BattleMusicFollowsAlertAndCombat) {
  // A strong enemy near the camera: intensity 1 against a party of 20.
  rec.views = {{20, CHAR_VIEW_ALERT, {0, 0, 0}}};
  fake.eye[0] = 500;

  // No alert: no battle, however strong the threat.
  AvMusicCombatEvent();
  AvMusicTick(1.0f);
  EXPECT_FALSE(AvMusicBattleOn());
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE], 0);

  ManagerAlertAddRef();
  AvMusicTick(0.5f);
  EXPECT_TRUE(AvMusicBattleOn());
  ASSERT_EQ(rec.music.size(), 1u);
  EXPECT_EQ(rec.music[0], std::make_pair(2, 0));
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE], 1);
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE_BIG], 0);

  // The alert ends: battle lasts until 30 s after the last combat event.
  ManagerAlertRelease();
  AvMusicTick(27.5f);
  EXPECT_TRUE(AvMusicBattleOn());
  AvMusicTick(1.0f);
  EXPECT_FALSE(AvMusicBattleOn());
  ASSERT_EQ(rec.music.size(), 2u);
  EXPECT_EQ(rec.music[1], std::make_pair(0, 0));
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE], 0);
  // Without a fresh combat event it does not start again.
  ManagerAlertAddRef();
  AvMusicTick(1.0f);
  EXPECT_FALSE(AvMusicBattleOn());

  // With the alert still on: 5 s after the last event once the intensity
  // dropped to 0.1.
  AvMusicCombatEvent();
  AvMusicTick(1.0f);
  ASSERT_TRUE(AvMusicBattleOn());
  rec.views = {{20, CHAR_VIEW_ALERT, {0, 0, 0}}, {2, 0, {0, 0, 0}}};
  rec.views[0].position[0] = 9000;  // the enemy is gone, a small one stays
  AvMusicTick(1.0f);
  EXPECT_FLOAT_EQ(AvMusicIntensity(), 0.1f);
  AvMusicTick(2.5f);
  EXPECT_TRUE(AvMusicBattleOn());
  AvMusicTick(0.5f);
  EXPECT_FALSE(AvMusicBattleOn());
  // Leaving battle reports whether a glowing enemy was near and whether
  // the threat was big.
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE_GLOW], 0);
  EXPECT_EQ(rec.variables[SND_VAR_BATTLE_BIG], 0);
}

TEST_F(AvSoundTest, MusicHandlerEndsAFadedBattle) {
  ASSERT_TRUE(rec.handler);
  EXPECT_EQ(rec.handlerId, 0x4F262824u);
  ManagerAlertAddRef();
  AvMusicCombatEvent();
  rec.views = {{20, CHAR_VIEW_ALERT, {0, 0, 0}}};
  AvMusicTick(1.0f);
  ASSERT_TRUE(AvMusicBattleOn());
  ASSERT_EQ(rec.musicMode, 2);

  // Intensity 0.3: the handler leaves the battle music alone.
  rec.views.push_back({6, 0, {0, 0, 0}});
  rec.views[0].position[0] = 9000;
  AvMusicTick(1.0f);
  rec.handler(nullptr);
  EXPECT_TRUE(AvMusicBattleOn());
  // 0.2 or less: it ends it.
  rec.views[1].level = 4;
  AvMusicTick(1.0f);
  EXPECT_FLOAT_EQ(AvMusicIntensity(), 0.2f);
  rec.handler(nullptr);
  EXPECT_FALSE(AvMusicBattleOn());
  EXPECT_EQ(rec.music.back(), std::make_pair(0, 0));

  AvMusicShutdown();
  EXPECT_FALSE(rec.handler);
  AvMusicInit();
}

}  // namespace
