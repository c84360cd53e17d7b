/*
 * Drives the map's sound layers with a recording player in place of the sound system, then feeds
 * the chunk loader good and damaged bytes. The layer tests build sources by hand, move the
 * listener with MapSoundUpdate and compare the volumes, stops and flags that the player kept. The
 * chunk tests have Python write the bytes and check what the loader keeps, drops or refuses. The
 * name registry is shared by the whole process, so tests compare its count with the one they
 * started from.
 */
#include "engine/map/sound/mapsound.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/services/msprogress.h"

namespace {

// A player that keeps what the layers asked of it. Handles are numbers.
struct FakePlayer {
  struct Play {
    std::u16string name;
    uint32_t flags;
  };
  std::vector<Play> plays;
  std::vector<std::pair<uintptr_t, uint32_t>> stops;  // handle, fade
  std::map<uintptr_t, float> volumes;
  std::map<uintptr_t, std::u16string> names;
  uint32_t closes = 0;
  std::u16string refuse;  // a name that fails to play

  // The player's callbacks are plain function pointers with no context argument, so they find the
  // current fake through this static. SetUp must set it before any sound plays.
  static FakePlayer *s_current;

  static HHandle PlayProc(const char16_t *name, uint32_t flags) {
    FakePlayer *p = s_current;
    // A refused name returns before it is recorded, so the list of plays holds successes only.
    if (p->refuse == name)
      return nullptr;
    p->plays.push_back({name, flags});
    // The handle is the number of plays so far, so the first is 1 and no success looks like the
    // null of a failure.
    uintptr_t id = p->plays.size();
    p->names[id] = name;
    return reinterpret_cast<HHandle>(id);
  }
  static void StopProc(HHandle h, uint32_t fade) {
    s_current->stops.push_back({reinterpret_cast<uintptr_t>(h), fade});
    // Dropping the volume is what makes a stopped sound read as -1 in Volume. The name stays, so a
    // test can still look up what was stopped.
    s_current->volumes.erase(reinterpret_cast<uintptr_t>(h));
  }
  static void VolumeProc(HHandle h, float v) { s_current->volumes[reinterpret_cast<uintptr_t>(h)] = v; }
  static void CloseProc(HHandle) { ++s_current->closes; }

  // The volume of the playing sound of that name; -1 when none plays.
  float Volume(const std::u16string &name) const {
    // Goes by the volumes set, so a sound that was started but never given a volume also counts as
    // not playing.
    for (const auto &[id, v] : volumes)
      if (names.at(id) == name)
        return v;
    return -1.0f;
  }
};
FakePlayer *FakePlayer::s_current;

class MapSoundTest : public testing::Test {
protected:
  void SetUp() override {
    FakePlayer::s_current = &player;
    // Static, so that the table stays valid for as long as the player is installed.
    static const MapSoundPlayer procs = {FakePlayer::PlayProc, FakePlayer::StopProc,
                                         FakePlayer::VolumeProc, FakePlayer::CloseProc};
    MapSoundSetPlayer(&procs);
    // Taken before the sound exists, as the baseline for the check in TearDown.
    names = MapSoundNameCount();
    sound = MapSoundCreate();
  }
  void TearDown() override {
    // The sound goes first, while the fake is still installed, so that the stops it causes reach
    // the fake and not the real sound system.
    MapSoundDestroy(sound);
    MapSoundSetPlayer(nullptr);
    // Every name the map held is released with it.
    EXPECT_EQ(MapSoundNameCount(), names);
  }
  // Takes plain radii and stores their squares, as the struct wants them. Each name is interned
  // here, and that reference passes to the sound, which releases it when destroyed.
  void Source(const char16_t *first, const char16_t *second, float x, float y, float inner,
              float middle, float outer) {
    sound->sources.Add({first ? MapSoundNameIntern(first) : nullptr,
                        second ? MapSoundNameIntern(second) : nullptr, x, y, inner * inner,
                        middle * middle, outer * outer});
  }
  // Call it at most once per test: a second call would overwrite the first names without releasing
  // them, and the count in TearDown would not balance.
  void Defaults(const char16_t *background, const char16_t *second) {
    sound->background = background ? MapSoundNameIntern(background) : nullptr;
    sound->defaultSecond = second ? MapSoundNameIntern(second) : nullptr;
  }

  FakePlayer player;
  MapSound *sound = nullptr;
  uint32_t names = 0;
};

// A weight falls linearly in squared distance from the inner to the outer radius. At (150, 50) the
// square is 22,500 + 2,500 = 25,000, so the weight is (40,000 - 25,000) / (40,000 - 10,000) = 0.5.
// That point lies beyond the middle radius of 150, which has no part in layer A.
TEST_F(MapSoundTest, WeightsMixLayerAWithTheBackground) {
  Defaults(u"wind.wav", nullptr);
  Source(u"sea.wav", nullptr, 0, 0, 100, 150, 200);
  struct Case {
    float x, y;
    float sea, wind;
  } cases[] = {
      {100, 0, 1.0f, -1.0f},   // exactly on the inner radius: full weight
      {50, 0, 1.0f, -1.0f},
      {150, 50, 0.5f, 0.5f},   // d^2 halfway out: the background fills the rest
      {250, 0, -1.0f, 1.0f},   // out of range: the background alone
  };
  // One sound runs through all the cases, so their order matters: the sea leaves only in the last
  // one, which gives the single stop checked below.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    MapSoundUpdate(sound, c.x, c.y);
    EXPECT_FLOAT_EQ(player.Volume(u"sea.wav"), c.sea);
    EXPECT_FLOAT_EQ(player.Volume(u"wind.wav"), c.wind);
  }
  // The sea left: stopped with the long fade. Layer A plays with flags 0.
  ASSERT_EQ(player.stops.size(), 1u);
  EXPECT_EQ(player.names[player.stops[0].first], u"sea.wav");
  EXPECT_EQ(player.stops[0].second, 1000u);
  for (auto &play : player.plays)
    EXPECT_EQ(play.flags, 0u);
}

TEST_F(MapSoundTest, WeightsAboveOneShareTheVolume) {
  Defaults(u"wind.wav", nullptr);
  // From the listener at (60, 0): the sea inside its inner radius (weight
  // 1), the gulls at d^2 = 150^2 + 50^2 = 25,000, halfway between 100^2 and
  // 200^2 (weight 0.5).
  Source(u"sea.wav", nullptr, 0, 0, 100, 150, 200);
  Source(u"gulls.wav", nullptr, 210, 50, 100, 150, 200);
  MapSoundUpdate(sound, 60, 0);
  // The weights add up to 1.5, so each is divided by that sum. Nothing is left over for the
  // background, which never starts.
  EXPECT_FLOAT_EQ(player.Volume(u"sea.wav"), 1.0f / 1.5f);
  EXPECT_FLOAT_EQ(player.Volume(u"gulls.wav"), 0.5f / 1.5f);
  EXPECT_EQ(player.Volume(u"wind.wav"), -1.0f);
}

TEST_F(MapSoundTest, OnlyTheFourLoudestPlay) {
  const char16_t *files[5] = {u"a.wav", u"b.wav", u"c.wav", u"d.wav", u"e.wav"};
  // Sources at growing distances from the listener at the origin.
  for (int i = 0; i < 5; ++i)
    Source(files[i], nullptr, 110.0f + 10.0f * (float)i, 0, 100, 150, 200);
  MapSoundUpdate(sound, 0, 0);
  // The weights run from (40,000 - 12,100) / 30,000 = 0.93 for a.wav down to 0.58 for e.wav. The
  // fifth is never started, rather than started and then stopped.
  EXPECT_EQ(player.plays.size(), 4u);
  EXPECT_EQ(player.Volume(u"e.wav"), -1.0f);
  ASSERT_EQ(player.stops.size(), 0u);
  // The weakest moves nearer than all the others: d.wav now is the weakest
  // and is stopped with a 1,000 ms fade.
  sound->sources[4].x = 50;
  MapSoundUpdate(sound, 0, 0);
  ASSERT_EQ(player.stops.size(), 1u);
  EXPECT_EQ(player.names[player.stops[0].first], u"d.wav");
  EXPECT_EQ(player.stops[0].second, 1000u);
  EXPECT_GT(player.Volume(u"e.wav"), 0.0f);
}

// Up to the middle radius the source's own second sound fades from 1 to 0; from there to the outer
// radius the default rises from 0 to 1. At 250 that gives 22,500 / 50,000 = 0.45.
TEST_F(MapSoundTest, LayerBFollowsTheDominantSource) {
  Defaults(nullptr, u"night.wav");
  Source(nullptr, u"frogs.wav", 0, 0, 100, 200, 300);
  struct Case {
    float x;
    float frogs, night;
  } cases[] = {
      {50, 1.0f, -1.0f},
      {150, 17500.0f / 30000, -1.0f},  // (200^2 - 150^2) / (200^2 - 100^2)
      {200, 0.0f, -1.0f},  // on the middle radius: still the source's own
      {250, -1.0f, (250.0f * 250 - 40000) / (90000 - 40000)},
      {300, -1.0f, 1.0f},
      {400, -1.0f, 1.0f},  // no source in range: the default at full
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    MapSoundUpdate(sound, c.x, 0);
    // Expected values of 0 and -1 differ: 0 is a sound that plays silently, -1 is one that does
    // not play.
    EXPECT_NEAR(player.Volume(u"frogs.wav"), c.frogs, 1e-6);
    EXPECT_NEAR(player.Volume(u"night.wav"), c.night, 1e-6);
  }
  for (auto &play : player.plays)
    EXPECT_EQ(play.flags, 3u);

  // A cinematic stops layer B with a short fade and keeps it silent.
  size_t stops = player.stops.size();
  MapSoundSetLayers(sound, false, true);
  ASSERT_EQ(player.stops.size(), stops + 1);
  EXPECT_EQ(player.stops.back().second, 500u);
  MapSoundUpdate(sound, 50, 0);
  EXPECT_EQ(player.Volume(u"frogs.wav"), -1.0f);
  MapSoundSetLayers(sound, true, true);
  // The source comes back at full volume on the next update after the layer is enabled.
  MapSoundUpdate(sound, 50, 0);
  EXPECT_FLOAT_EQ(player.Volume(u"frogs.wav"), 1.0f);
}

TEST_F(MapSoundTest, NearerSecondSoundTakesOver) {
  Source(nullptr, u"far.wav", 0, 0, 100, 200, 300);
  Source(nullptr, u"near.wav", 400, 0, 100, 200, 300);
  // Here near.wav is 250 away, past its middle radius of 200. At 230 it is 170 away, while far.wav
  // is past its own middle radius though still inside the outer one.
  MapSoundUpdate(sound, 150, 0);  // first within middle, second out of range
  EXPECT_GT(player.Volume(u"far.wav"), 0.0f);
  MapSoundUpdate(sound, 230, 0);  // first beyond its middle; second within
  EXPECT_EQ(player.Volume(u"far.wav"), -1.0f);
  EXPECT_GT(player.Volume(u"near.wav"), 0.0f);
}

TEST_F(MapSoundTest, FailedSoundStaysSilent) {
  Source(u"broken.wav", nullptr, 0, 0, 100, 150, 200);
  player.refuse = u"broken.wav";
  MapSoundUpdate(sound, 0, 0);
  // The player would accept the name from now on, so only the entry's failed mark can keep the
  // second update from playing it.
  player.refuse.clear();
  MapSoundUpdate(sound, 0, 0);
  EXPECT_TRUE(player.plays.empty());
}

TEST(MapSoundNames, InternedOnceAndCountedWithoutCase) {
  uint32_t before = MapSoundNameCount();
  const char16_t *a = MapSoundNameIntern(u"Surf.WAV");
  const char16_t *b = MapSoundNameIntern(u"surf.wav");
  EXPECT_EQ(a, b);
  EXPECT_EQ(MapSoundNameCount(), before + 1);
  // Two interns made two references to one entry, so the first release leaves the name held and
  // the second removes it.
  MapSoundNameRelease(b);
  EXPECT_EQ(MapSoundNameCount(), before + 1);
  MapSoundNameRelease(a);
  EXPECT_EQ(MapSoundNameCount(), before);
  // Releasing a name that is not held must end the process. The death test runs it in a child
  // process, so the registry here is unchanged.
  EXPECT_DEATH(MapSoundNameRelease(u"never.wav"), "obj");
}

// ---------------------------------------------------------------------------
// The chunk, made by Python's struct.

const char16_t NAMES[] = u"wind.wav\0night.wav\0sea.wav\0frogs.wav\0";

// Returns a Python expression, not bytes; MapGen evaluates it. The body is the signature and
// version, tag 0 with two 16-bit default names, tag 1 with a 16-bit count and the records, then
// the tail. A record packs without padding into 24 bytes.
std::string SoundBody(const std::string &defaults, const std::string &records,
                      const std::string &tail = "bytes([255])", int version = 2) {
  return "b'dnsm' + m.struct.pack('<I', " + std::to_string(version) + ") + bytes([0]) + " +
         "m.struct.pack('<HH', " + defaults + ") + bytes([1]) + (lambda r: m.struct.pack('<H', "
         "len(r)) + b''.join(m.struct.pack('<HHiiIII', *x) for x in r))(" + records + ") + " +
         tail;
}

class MapSoundChunk : public testing::Test {
protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a machine without Python reports
    // a skip and not a failure.
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
  }
};

TEST_F(MapSoundChunk, LoadsSourcesAndDropsBadRadii) {
  uint32_t before = MapSoundNameCount();
  // Records: first, second, x, y, inner, outer, middle.
  std::vector<uint8_t> data = MapGen(SoundBody(
      "0, 0xFFFF", "[(2, 3, -100, 200, 10, 40, 20), (2, 0xFFFF, 0, 0, 0, 40, 20), "
                   "(2, 0xFFFF, 0, 0, 10, 40, 50), (2, 0xFFFF, 0, 0, 10, 40, 5), "
                   "(0xFFFF, 1, 5, 6, 10, 10, 10)]"));
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "dnsm");
  MapSound *sound = MapSoundLoad((uint32_t)data.size(), data.data(), NAMES);
  ASSERT_TRUE(sound);
  EXPECT_EQ(std::u16string(sound->background), u"wind.wav");
  EXPECT_EQ(sound->defaultSecond, nullptr);
  ASSERT_EQ(sound->sources.Count(), 2u);
  const MapSoundSource &s = sound->sources[0];
  EXPECT_EQ(std::u16string(s.first), u"sea.wav");
  EXPECT_EQ(std::u16string(s.second), u"frogs.wav");
  EXPECT_EQ(s.x, -100.0f);
  EXPECT_EQ(s.y, 200.0f);
  // The record gives inner, outer, middle as 10, 40, 20, while the struct holds the squares in the
  // order inner, middle, outer.
  EXPECT_EQ(s.inner2, 100.0f);
  EXPECT_EQ(s.middle2, 400.0f);
  EXPECT_EQ(s.outer2, 1600.0f);
  EXPECT_EQ(sound->sources[1].first, nullptr);
  EXPECT_EQ(std::u16string(sound->sources[1].second), u"night.wav");
  MapSoundDestroy(sound);
  EXPECT_EQ(MapSoundNameCount(), before);
}

TEST_F(MapSoundChunk, DamagedChunksAreRefused) {
  uint32_t before = MapSoundNameCount();
  // The list has four names, so 3 is the last good index and 4 is the first one past the end.
  const std::string refused[] = {
      SoundBody("0, 4", "[]"),                                     // default past the names
      SoundBody("0, 1", "[(4, 0xFFFF, 0, 0, 10, 40, 20)]"),        // source past the names
      SoundBody("0, 1", "[(0, 7, 0, 0, 10, 40, 20)]"),
      SoundBody("0, 1", "[]", "bytes([254])"),                     // wrong end tag
      SoundBody("0, 1", "[]", "b''"),                              // no end
      SoundBody("0, 1", "[]", "bytes([255])", 3),                  // version
      SoundBody("0, 1", "[(0, 1, 0, 0, 10, 40, 20)]") + "[:-5]",   // short
      "b'dnsX' + " + SoundBody("0, 1", "[]") + "[4:]",
      "b'dnsm'",
  };
  for (const std::string &expr : refused) {
    SCOPED_TRACE(expr);
    std::vector<uint8_t> data = MapGen(expr);
    // Empty data would be refused too, and would hide that the intended bytes were never made.
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(MapSoundLoad((uint32_t)data.size(), data.data(), NAMES), nullptr);
  }
  EXPECT_EQ(MapSoundLoad(0, nullptr, NAMES), nullptr);
  // A refused load must also give back the names it had interned before it met the fault.
  EXPECT_EQ(MapSoundNameCount(), before);
}

TEST_F(MapSoundChunk, ChunkLoadsWithTheMapOrFailsIt) {
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  // Only the records vary between the two loads. The names come from the map file's own list,
  // where the defaults 1 and 0 pick owls.wav and rain.wav.
  auto load = [&](const std::string &records) {
    std::vector<uint8_t> file = MapGen(
        "m.build(m.fixture_empty(m.STAGE_BLOAT) + [[18, m.TYPE_DATA, " + SoundBody("1, 0", records) +
        "], [18, m.TYPE_LIST, m.name_list(['rain.wav', 'owls.wav'])]], m.STAGE_BLOAT)");
    return MapDataLoad(MAP_TYPE_CLIENT, u"S.map", 0, (uint32_t)file.size(), file.data(),
                       &progress);
  };
  MapData *map = load("[(0, 1, 10, 20, 5, 30, 10)]");
  ASSERT_TRUE(map);
  auto *sound = static_cast<MapSound *>(map->sound);
  ASSERT_TRUE(sound);
  EXPECT_EQ(std::u16string(sound->background), u"owls.wav");
  ASSERT_EQ(sound->sources.Count(), 1u);
  EXPECT_EQ(std::u16string(sound->sources[0].first), u"rain.wav");
  MapDataDestroy(map);
  // That list has two names, so index 2 is past its end, and the bad sound chunk fails the whole
  // map.
  EXPECT_EQ(load("[(2, 1, 10, 20, 5, 30, 10)]"), nullptr);
}

}  // namespace
