// The map's frame and preference operations: the camera, the sound
// listener on the recording device, and the scene switches.
#include "engine/map/map.h"

#include <gtest/gtest.h>

#include <set>

#include "base/os/exe/exetime.h"
#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props_internal.h"
#include "engine/sound/sound.h"
#include "platform/sound/recdev.h"
#include "testing/time/faketime.h"

namespace {

// Checks the map's per-frame and preference calls against a faked clock, a recording sound device
// and fake models. The fixture resets the device, gives it the clock and starts the sound before
// it loads a map, and unloads the map first when it tears down. The view tests go through
// Listener(), which moves the time on, sets a view and reads back what reached the device; other
// tests look straight into the MapData in the context's slot. The two suites at the end run
// without the fixture.
class MapViewTest : public testing::Test {
protected:
  FakeTime m_time;
  // Takes the address of m_time, so m_time has to be declared first: members are built in order
  // and destroyed in reverse.
  FakeTimeScope m_timeScope{&m_time};
  MapFakeModels m_models;

  void SetUp() override {
    RecDevReset();
    RecDevSetClock(ExeTimeGetMs);
    SndSetOutputDevices(nullptr, RecordingDevice());
    SndSetDevice(SND_DEVICE_DS);
    SndInit(1);
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
  }
  void TearDown() override {
    MapUnload();
    SndShutdown();
    SndSetOutputDevices(nullptr, nullptr);
    SndSetDevice(SND_DEVICE_DEFAULT);
    RecDevReset();
  }

  // Sets the view a second later (the listener reaches the device at most
  // every so often) and returns where the device put the listener.
  std::vector<float> Listener(const std::vector<float> &eye, const std::vector<float> &target,
                              float outDir[3]) {
    m_time.Advance(1000);
    RecDevClearCalls();
    const float up[3] = {0, 0, -1};
    MapSetView(0.0f, eye.data(), target.data(), up, outDir);
    std::vector<RecDevCall> calls = RecDevCalls(RECDEV_OP_LISTENER);
    // Without a recorded call the result is an empty vector, which fails a comparison instead of
    // reading from an empty list.
    if (calls.empty())
      return {};
    return std::vector<float>(calls.back().value.f, calls.back().value.f + 3);
  }
};

TEST_F(MapViewTest, ListenerStaysWithin360UnitsOfTheTarget) {
  struct Case {
    const char *name;
    bool cinematic;
    std::vector<float> eye, target, listener, dir;
  };
  // At 1,000 units from the target the listener is pulled in to 360; at 200 it stays at the eye.
  // The cinematic case is 1,000 away too and is not pulled in. Eye and target in one place leave
  // no direction, hence {0, 0, 0}.
  const Case cases[] = {
      {"far camera", false, {0, -1000, 0}, {0, 0, 0}, {0, -360, 0}, {0, 1, 0}},
      {"near camera", false, {5000, -200, 0}, {5000, 0, 0}, {5000, -200, 0}, {0, 1, 0}},
      {"cinematic", true, {-5000, -1000, 0}, {-5000, 0, 0}, {-5000, -1000, 0}, {0, 1, 0}},
      {"eye on the target", false, {9000, 0, 0}, {9000, 0, 0}, {9000, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cinematic)
      MapBeginCinematic();
    float dir[3];
    std::vector<float> listener = Listener(c.eye, c.target, dir);
    MapEndCinematic();
    EXPECT_EQ(listener, c.listener);
    EXPECT_EQ(std::vector<float>(dir, dir + 3), c.dir);
  }
}

TEST_F(MapViewTest, ViewIsCountedAndStored) {
  MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->frameFlags, 0u);
  float dir[3];
  Listener({1, 2, 3}, {4, 5, 6}, dir);
  Listener({1, 2, 3}, {4, 5, 6}, dir);
  // Both views were the same, so this counts calls and not changes.
  EXPECT_EQ(map->viewCount, 2u);
  EXPECT_EQ(map->frameFlags, (uint32_t)(MAP_FRAME_VIEW_SET | MAP_FRAME_PRESENTED));
  EXPECT_EQ(map->target[2], 6.0f);
  EXPECT_EQ(map->up[2], -1.0f);
}

// A game master's displays reach the map's modules; without a map they do
// nothing.
TEST_F(MapViewTest, DeveloperDisplaysReachTheModules) {
  MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_TRUE(map && map->props && map->terrain);
  auto *props = static_cast<Props *>(map->props);
  const uint32_t first = props->visMode;
  std::vector<uint32_t> modes;
  // Seven steps end on the starting mode, and seven different values on the way show that none was
  // skipped or repeated.
  for (int i = 0; i < 7; ++i) {
    MapCyclePropVisMode();
    modes.push_back(props->visMode);
  }
  EXPECT_EQ(modes.back(), first);
  EXPECT_EQ(std::set<uint32_t>(modes.begin(), modes.end()).size(), 7u);

  MapToggleTerrainDebug();
  MapToggleTerrainDebug();

  if (auto *path = static_cast<PathState *>(map->path)) {
    HHandle before = path->debugModel;
    MapTogglePathDebug(0x60ff0000);
    MapTogglePathDebug(0x60ff0000);
    EXPECT_EQ(path->debugModel, before);
  }

  MapLogCapture log;
  MapShowOcclusionPlanes();
  EXPECT_EQ(log.Texts(), std::vector<std::u16string>{
                             u"Occlusion plane rendering is only enabled for Dev. build versions."});

  MapUnload();
  MapCyclePropVisMode();
  MapToggleTerrainDebug();
  MapTogglePathDebug(0x60ff0000);
  MapShowOcclusionPlanes();
  EXPECT_TRUE(log.Texts().empty());
  ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
}

TEST(MapPrefs, OnlyAChangeOfHighDetailSwitchesTheScene) {
  MapFakeModels models;
  using Calls = std::vector<std::pair<char, uint32_t>>;
  MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
  EXPECT_EQ(MapFakeModels::Calls(), (Calls{{'f', 1}, {'i', 1}}));
  MapSetPref(MAP_PREF_HIGH_DETAIL, 5);
  // 5 and 1 are the same truth value, so no call is added to the first two.
  EXPECT_EQ(MapFakeModels::Calls().size(), 2u);
  MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
  EXPECT_EQ(MapFakeModels::Calls(), (Calls{{'f', 1}, {'i', 1}, {'f', 0}, {'i', 0}}));

  EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
  EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 2u);
  MapSetPref(MAP_PREF_VIS_DEBUG, 1);
  MapSetPref(MAP_PREF_REFLECTIONS, 3);
  EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 1u);
  EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
  // Preferences outlive the test, so both go back to the values found before the change.
  MapSetPref(MAP_PREF_VIS_DEBUG, 0);
  MapSetPref(MAP_PREF_REFLECTIONS, 2);
  // High detail can be set but not read. EXPECT_DEATH runs its statement in a child process, so
  // the refused 5 below does not stay behind in this one.
  EXPECT_DEATH(MapGetPref(MAP_PREF_HIGH_DETAIL), "No valid case for switch variable 'pref'");
  EXPECT_DEATH(MapSetPref(MAP_PREF_TEX_QUALITY, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
}

TEST(MapLifetime, OperationsNeedAMap) {
  ASSERT_FALSE(MapIsCreated());
  MapEndCinematic();  // quietly nothing
  MapUnload();
  EXPECT_DEATH(MapLoad(nullptr, 0, nullptr, nullptr), "filename");
  EXPECT_DEATH(MapSetId(1), "map");
  float rect[4];
  EXPECT_DEATH(MapGetRect(rect), "map");
}

}  // namespace
