// The world-map helpers on a mission table of the test's own.
#include "yv/ui/game/gmworldhelp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/bitarray.h"
#include "yv/char/cli/charcli.h"

namespace {

// The data behind the fake services. The mission table has one row more than MISSIONS, so the
// index MISSIONS, used as "none", still falls inside the array.
struct Fake {
  ConstMissionClientData missions[MISSIONS + 1] = {};
  ConstMissionChapterData chapters[6] = {};
  CBitArray locations;
  CBitArray explored;
  // A width of zero means no exploration grid, so this default makes every point explored.
  uint32_t dims[2] = {0, 0};
  bool pvp = false, observer = false;
  uint32_t mapKind = 1, world = 1, missionId = 0, missionFlags = 0;
  bool challenge = false;
  uint32_t challengeMap = MISSIONS;
  // 9600 by 19200 game units, which is 100 by 200 world-map units.
  float mapRect[4] = {-4800, -9600, 4800, 9600};
  uint32_t hall = 0;
};
// The service entries are plain function pointers, so their lambdas cannot capture and reach the
// fixture's data through this pointer.
Fake *s_fake;

GmWorldHelpServices FakeServices() {
  // Setting null hands back the table that was installed, and the copy starts from it. The entries
  // not replaced below, worldData and chunkFile, stay as they were there.
  GmWorldHelpServices s = *GmWorldHelpSetServices(nullptr);
  s.missionData = [](uint32_t m) -> const ConstMissionClientData * { return &s_fake->missions[m]; };
  s.chapterData = [](uint32_t c) -> const ConstMissionChapterData * { return &s_fake->chapters[c]; };
  s.locationBits = []() -> const CBitArray * { return &s_fake->locations; };
  s.mapDims = []() -> const uint32_t * { return s_fake->dims; };
  s.mapBits = []() -> const CBitArray * { return &s_fake->explored; };
  // Writes the map even when no challenge is active, so a caller that ignored the return value
  // would be caught.
  s.challengeActive = [](uint32_t *id, CharCliPosition *, uint32_t *map) {
    *id = 1;
    *map = s_fake->challengeMap;
    return s_fake->challenge;
  };
  s.isPvpCharacter = [] { return s_fake->pvp; };
  s.isObserver = [] { return s_fake->observer; };
  s.mapKind = [] { return s_fake->mapKind; };
  s.world = [] { return s_fake->world; };
  s.missionId = [] { return s_fake->missionId; };
  s.missionFlags = [] { return s_fake->missionFlags; };
  // The size is taken from the fake's array; rect is a pointer here, and its sizeof would be that
  // of a pointer.
  s.mapRect = [](float rect[4]) { std::memcpy(rect, s_fake->mapRect, sizeof(s_fake->mapRect)); };
  s.guildHallValue = [] { return s_fake->hall; };
  return s;
}

// Installs the fake services around each test, which then fills only the rows it needs.
class GmWorldHelpTest : public testing::Test {
protected:
  void SetUp() override {
    // Must be set before a query runs, since the fake entries dereference it.
    s_fake = &m_fake;
    m_services = FakeServices();
    GmWorldHelpSetServices(&m_services);
    // Zero would be a valid mission id, so unset chapters get MISSIONS, which the port list skips.
    for (auto &chapter : m_fake.chapters)
      chapter.mapIds[0] = MISSIONS;
  }
  void TearDown() override {
    // Puts the defaults back before m_services is destroyed, as the module holds only a pointer to
    // it.
    GmWorldHelpSetServices(nullptr);
    s_fake = nullptr;
  }
  uint32_t *Row(uint32_t mission) { return m_fake.missions[mission].words; }
  // Fills four consecutive words from column, which is MISSION_COL_RECT_A or MISSION_COL_RECT_B.
  void SetRect(uint32_t mission, uint32_t column, uint32_t x0, uint32_t y0, uint32_t x1,
               uint32_t y1) {
    uint32_t *w = Row(mission) + column;
    w[0] = x0, w[1] = y0, w[2] = x1, w[3] = y1;
  }

  // The test framework builds a new fixture for each test, so every table starts out zeroed.
  Fake m_fake;
  GmWorldHelpServices m_services;
};

TEST_F(GmWorldHelpTest, TagPoints) {
  const uint32_t current[4] = {0, 0, 100, 100};
  // Zero width but a height of 4: one flat axis is enough to make it empty.
  const uint32_t empty[4] = {5, 5, 5, 9};
  Row(10)[MISSION_COL_WORLD] = 1;
  Row(10)[MISSION_COL_POINT_X] = 300;
  Row(10)[MISSION_COL_POINT_Y] = 400;
  Row(11)[MISSION_COL_WORLD] = 1;
  SetRect(11, MISSION_COL_RECT_B, 10, 20, 31, 41);
  Row(12)[MISSION_COL_WORLD] = 1;  // no point, no rectangle
  Row(13)[MISSION_COL_WORLD] = 2;
  // Has a point of its own, so that only the differing world can rule it out.
  Row(13)[MISSION_COL_POINT_X] = 1;

  struct Case {
    const uint32_t *rect;
    uint32_t mission;
    float x, y;
  } cases[] = {
      {current, 10, 300, 365},  // 35 units north of the point
      {current, 11, 20, 30},    // integer halves of the rectangle
      {current, 12, INFINITY, INFINITY},
      {current, 13, INFINITY, INFINITY},  // another world
      {current, MISSIONS, INFINITY, INFINITY},
      {empty, 10, INFINITY, INFINITY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mission);
    MapWorldPoint p = MapGetMissionTagPoint(c.rect, c.mission);
    // Exact comparison works here: the finite results are whole numbers, and infinity equals
    // itself.
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

TEST_F(GmWorldHelpTest, RectAndPointFollowTheCurrentMapKind) {
  SetRect(20, MISSION_COL_RECT_A, 1, 2, 3, 4);
  SetRect(20, MISSION_COL_RECT_B, 10, 20, 30, 40);
  // Only B is set. The odd sum 20 + 41 shows that the centre keeps its half, 30.5.
  SetRect(21, MISSION_COL_RECT_B, 10, 20, 30, 41);
  uint32_t rect[4];
  m_fake.mapKind = 1;
  MapGetMissionRect(20, rect);
  EXPECT_EQ(rect[0], 10u);
  MapGetMissionRect(21, rect);
  EXPECT_EQ(rect[3], 41u);
  MapWorldPoint centre = MapGetMissionPoint(21);
  EXPECT_EQ(centre.x, 20.0f);
  EXPECT_EQ(centre.y, 30.5f);
  m_fake.mapKind = 0;
  // Both rectangles of mission 20 are set, so switching the kind alone changes the answer from B
  // to A.
  MapGetMissionRect(20, rect);
  EXPECT_EQ(rect[0], 1u);
  MapGetMissionRect(21, rect);  // A is empty: B stands in
  EXPECT_EQ(rect[3], 41u);
}

TEST_F(GmWorldHelpTest, WorldFromGame) {
  // 100 by 200 units, the same size as the fake map, so the game origin lands in the middle.
  const uint32_t rect[4] = {1000, 2000, 1100, 2200};
  const float game[2] = {0, 0};
  MapWorldPoint p = MapWorldFromGame(rect, game);
  EXPECT_FLOAT_EQ(p.x, 1050.0f);  // 4800 / 96 east of the map's west edge
  EXPECT_FLOAT_EQ(p.y, 2100.0f);  // 9600 / 96 south of its north edge
  // Empty by its width alone; the result is the corner, with the game point ignored.
  const uint32_t flat[4] = {7, 8, 7, 100};
  p = MapWorldFromGame(flat, game);
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(p.y, 8.0f);
}

TEST_F(GmWorldHelpTest, LocationFlags) {
  const uint64_t ALL = MAP_LOCATION_TRAVEL | MAP_LOCATION_POINT | MAP_LOCATION_TAG;
  auto point = [&](uint32_t m) {
    Row(m)[MISSION_COL_POINT_X] = 5;
    Row(m)[MISSION_COL_POINT_Y] = 6;
  };
  point(30);  // explored town
  // Mission 30 is the only one explored through its bit; others below use MISSION_FLAG_KNOWN
  // instead.
  m_fake.locations.BitSet(30);
  point(31);  // unexplored
  Row(32)[MISSION_COL_TYPE] = 2;  // tag only, unexplored, the challenge's map
  // Type 17 allows the point alone, so being known brings neither travel nor tag.
  Row(33)[MISSION_COL_TYPE] = 17;
  point(33);
  Row(33)[MISSION_COL_FLAGS] = MISSION_FLAG_KNOWN;
  // Has no point and is not known itself, so the full set of flags can only come from mission 30.
  Row(34)[MISSION_COL_FLAGS] = MISSION_FLAG_REPLACED;
  Row(34)[MISSION_COL_SUCCESSOR] = 30;
  Row(35)[MISSION_COL_FLAGS] = MISSION_FLAG_REPLACED | MISSION_FLAG_KNOWN;
  Row(35)[MISSION_COL_SUCCESSOR] = MISSIONS;  // kept as it is
  point(35);
  Row(36)[MISSION_COL_FLAGS] = MISSION_FLAG_KNOWN;  // known but without a point
  // Known, so that not even the unexplored bit is left and the result is plain 0.
  Row(37)[MISSION_COL_TYPE] = 14;
  Row(37)[MISSION_COL_FLAGS] = MISSION_FLAG_KNOWN;
  m_fake.challenge = true;
  m_fake.challengeMap = 32;

  struct Case {
    uint32_t mission;
    uint64_t flags;
  } cases[] = {
      {30, ALL},
      {31, MAP_LOCATION_UNEXPLORED},
      {32, MAP_LOCATION_TAG | MAP_LOCATION_UNEXPLORED},
      {33, MAP_LOCATION_POINT},
      {34, ALL},
      {35, ALL},
      {36, 0},  // a type with a point needs one, else hidden
      {37, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mission);
    EXPECT_EQ(MapGetLocationFlags(c.mission), c.flags);
  }
  // The fake still writes 32 as the map, but now returns false, so the tag goes and only the
  // unexplored bit stays.
  m_fake.challenge = false;
  EXPECT_EQ(MapGetLocationFlags(32), MAP_LOCATION_UNEXPLORED);
}

TEST_F(GmWorldHelpTest, PortLists) {
  // Chapters 3 and 4 keep MISSIONS from SetUp and must be skipped.
  m_fake.chapters[0].mapIds[0] = 100;
  m_fake.chapters[1].mapIds[0] = 101;
  m_fake.chapters[2].mapIds[0] = 102;
  m_fake.chapters[5].mapIds[0] = 105;
  Row(101)[MISSION_COL_WORLD] = 4;
  Row(857)[MISSION_COL_WORLD] = 4;
  TArray<uint32_t> list;
  // A leftover entry that the first call has to clear.
  list.Add(999);
  auto ids = [&] { return std::vector<uint32_t>(list.Ptr(), list.Term()); };

  MapGetPortList(0, &list);  // no harbour known: not even chapter 0's
  EXPECT_EQ(ids(), std::vector<uint32_t>{});
  // Chapters 2 and 5 become known. They are listed from the highest chapter down, with the home
  // port 100 after them.
  m_fake.locations.BitSet(102);
  m_fake.locations.BitSet(105);
  MapGetPortList(0, &list);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{105, 102, 100}));
  // The listed ports are all in world 0 while 857 is in world 4, so knowing it changes nothing
  // yet.
  m_fake.locations.BitSet(857);  // needs a listed port of its world
  MapGetPortList(0, &list);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{105, 102, 100}));
  // Port 101 shares world 4 with 857, so listing it brings in 857 as well, at the end.
  m_fake.locations.BitSet(101);
  MapGetPortList(0, &list);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{105, 102, 101, 100, 857}));

  // The known chapter ports no longer count: only the home port remains, and from world 3 not even
  // that. 857 stays out because port 100 is in another world.
  m_fake.pvp = true;
  MapGetPortList(3, &list);
  EXPECT_EQ(ids(), std::vector<uint32_t>{});
  MapGetPortList(2, &list);
  EXPECT_EQ(ids(), std::vector<uint32_t>{100});

  // Takes precedence over the PvP rule, which gave port 100 for the same world just above.
  m_fake.observer = true;
  MapGetPortList(2, &list);
  EXPECT_EQ(ids(), std::vector<uint32_t>{});
}

TEST_F(GmWorldHelpTest, Exploration) {
  const float anywhere[2] = {-5000, 1e9f};
  EXPECT_TRUE(MapIsExplored(anywhere));  // no grid: all explored

  // Three columns by two rows of 32-unit blocks, so the grid covers x from 0 up to 96 and y from 0
  // up to 64, both ends excluded.
  m_fake.dims[0] = 3;
  m_fake.dims[1] = 2;
  m_fake.explored.BitSet(1 + 1 * 3);  // block (1, 1)
  // The cases walk the edges of block (1, 1): 32 and 63.9 both floor to block 1, while 31.9 falls
  // in block 0 and 64 in block 2. At x = 96 or y = 64 the block equals the grid's size and is off
  // it. NAN fails every comparison, so it counts as off the grid too.
  struct Case {
    float x, y;
    bool explored;
  } cases[] = {
      {32, 32, true},     {63.9f, 63.9f, true}, {31.9f, 32, false}, {64, 32, false},
      {-1, 40, false},    {40, -0.5f, false},   {96, 40, false},    {40, 64, false},
      {NAN, 40, false},   {1e30f, 40, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const float p[2] = {c.x, c.y};
    EXPECT_EQ(MapIsExplored(p), c.explored);
  }
}

TEST_F(GmWorldHelpTest, SmallAnswers) {
  Row(40)[MISSION_COL_WORLD] = 1;
  Row(41)[MISSION_COL_WORLD] = 2;
  // Not 4, so it is returned as it stands, with no cost looked at.
  Row(41)[MISSION_COL_HALL_STATE] = 3;
  Row(42)[MISSION_COL_WORLD] = 2;
  // State 4 without a cost: there is nothing to compare, and the answer stays 4.
  Row(42)[MISSION_COL_HALL_STATE] = 4;
  Row(43)[MISSION_COL_WORLD] = 2;
  Row(43)[MISSION_COL_HALL_STATE] = 4;
  Row(43)[MISSION_COL_HALL_COST] = 10;
  EXPECT_EQ(MapGetLocationState(40), 4u);
  EXPECT_EQ(MapGetLocationState(41), 3u);
  EXPECT_EQ(MapGetLocationState(42), 4u);
  // One below the cost of 10, then equal to it, to pin down that reaching the cost is enough.
  m_fake.hall = 9;
  EXPECT_EQ(MapGetLocationState(43), 1u);
  m_fake.hall = 10;
  EXPECT_EQ(MapGetLocationState(43), 0u);

  EXPECT_EQ(MapTagStyleFromKind(0), 1u);
  EXPECT_EQ(MapTagStyleFromKind(1), 2u);
  // Kinds other than 0 and 1, negative ones included, share style 5.
  EXPECT_EQ(MapTagStyleFromKind(-1), 5u);
  EXPECT_TRUE(MapShowsTrail(1, 0));
  EXPECT_FALSE(MapShowsTrail(0, 0));
  EXPECT_FALSE(MapShowsTrail(1, MISSION_FLAG_NO_TRAIL));

  m_fake.missionId = 44;
  // The image column is still 0. The image and the mission flag are both set before the answer
  // turns true.
  EXPECT_FALSE(MapWindowUsesMissionImage());
  Row(44)[MISSION_COL_MAP_IMAGE] = 9;
  m_fake.missionFlags = MISSION_FLAG_NO_TRAIL;
  EXPECT_TRUE(MapWindowUsesMissionImage());
  m_fake.mapKind = 0;
  EXPECT_FALSE(MapWindowUsesMissionImage());
  // The map kind is still 0, so the true answer comes from the observer rule alone.
  m_fake.observer = true;
  EXPECT_TRUE(MapWindowUsesMissionImage());
}

}  // namespace
