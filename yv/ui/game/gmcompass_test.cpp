// The compass frame: its coordinates, the hero-command keys, the canvas's
// paths and pings, the ring's buttons and the markers; and its picture over
// the generated world map on the OpenGL device.
#include "yv/ui/game/gmcompass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "testing/python.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmcompass_test.h"

namespace {

// Drives the compass through its frame messages and through its parts' own functions, then checks
// the records they keep and the requests the fake clients collect in m_clients. The fixtures run
// the base SetUp before they create a frame, canvas or ring, and destroy it before the base
// TearDown. Tests advance time by stepping frames or by adding to m_clients.now before an update.
// The coordinate and canvas tests share this view: its heading is a unit vector off both axes, so
// swapped axes show up, and its 220-pixel square starts at y 20, so a dropped y offset shows too.
const GmCompassView VIEW = {{1000, 2000}, {0.6f, 0.8f}, {0, 20, 220, 240}};

// Runs the same points through a Python version of the formula and through the C++ code, then
// converts the C++ result back to game units. Worked example: (5500, 2000) gives e = 0.40625 and f
// = 0, so x = 220 * (0.5 + 0.40625 * 0.8) = 181.5 and y = 20 + 220 * (0.5 + 0.40625 * 0.6) =
// 183.625.
TEST(GmCompassCoordsTest, MatchAnIndependentTranscription) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The second and third points lie exactly 4,500 units from the centre along one axis; the others
  // lie inside the rim, the last one less than two units from the centre.
  const float points[][2] = {{1000, 2000}, {5500, 2000}, {1000, -2500}, {3000, 2600},
                             {-800, 4100}, {1000.5f, 1999}};
  std::ostringstream input;
  for (const auto &p : points)
    input << p[0] << " " << p[1] << "\n";
  const std::vector<std::string> lines = PythonRun(R"(
import sys
cx, cy, hx, hy = 1000.0, 2000.0, 0.6, 0.8
x0, y0, x1, y1 = 0.0, 20.0, 220.0, 240.0
W, H = x1 - x0, y1 - y0
for line in sys.stdin:
    px, py = map(float, line.split())
    e = (px - cx) * 0.40625 / 4500
    f = (py - cy) * 0.40625 / 4500
    fx = W * (0.5 + e * hy - f * hx)
    fy = y0 + H * (0.5 + e * hx + f * hy)
    print(fx, fy, int(e * e + f * f < 0.1650390625))
)",
                                                   input.str());
  // An assertion, not an expectation: the loop below indexes points by the line number of the
  // output, so a short or failed Python run must stop here.
  ASSERT_EQ(lines.size(), std::size(points));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    std::istringstream want(lines[i]);
    float fx, fy;
    int onDisc;
    want >> fx >> fy >> onDisc;
    float got[2];
    GmCompassToFrame(VIEW, points[i], got);
    EXPECT_NEAR(got[0], fx, 1e-3);
    EXPECT_NEAR(got[1], fy, 1e-3);
    EXPECT_EQ(GmCompassIsOnDisc(VIEW, got), onDisc == 1);
    float back[2];
    GmCompassToGame(VIEW, got, back);
    // The way back is allowed 4.5 game units. One pixel of this 220-pixel view is about 50 game
    // units (4500 / 0.40625 / 220), so the bound is under a tenth of a pixel.
    EXPECT_NEAR(back[0], points[i][0], 1e-3 * 4500);
    EXPECT_NEAR(back[1], points[i][1], 1e-3 * 4500);
  }
  // The rim lies at 0.40625 of the side: 4,500 game units.
  const float rim[2] = {5500, 2000};
  float atRim[2], back[2];
  GmCompassToFrame(VIEW, rim, atRim);
  GmCompassToGame(VIEW, atRim, back);
  EXPECT_NEAR(back[0], 5500, 0.5);
  EXPECT_NEAR(back[1], 2000, 0.5);
}

// Opens a real compass frame over two activated heroes: agent 100 is command 1 and has a flag,
// agent 101 is command 2 and has none. Commands 3 to 7 therefore have no hero.
class GmCompassFrameTest : public GmCompassTest {
protected:
  void SetUp() override {
    GmCompassTest::SetUp();
    AddHero(100, 5, 5);  // its flag is placed
    AddHero(101);
  }
  void TearDown() override {
    // m_frame is still 0 when a test never reached Open. The frame goes before the base fixture is
    // torn down, since the compass works through the services that fixture provides.
    if (m_frame)
      FrameDestroy(m_frame);
    GmCompassTest::TearDown();
  }
  // Creates the frame 200 wide and 220 high and steps it, so that its parts exist and it has
  // updated before a test looks at it. Fakes that should count from the first update, such as the
  // controlled agent, must be set before this call.
  GmCompass *Open() {
    m_frame = FrameCreate(m_parent, 0, 13, CompassFrameProc, nullptr, nullptr);
    FrameSetRect(m_frame, {10, 10}, {200, 220});
    Steps();
    GmCompass *c = GmCompassGet(m_frame);
    EXPECT_TRUE(c && c->canvas && c->map && c->aiControl);
    return c;
  }
  void Key(uint32_t command) {
    // The command travels in the pointer itself, not behind it; 0 is a valid command, so a null
    // param means all heroes here.
    FrameSendMessage(m_frame, COMPASS_MSG_COMMAND_KEY, (void *)(uintptr_t)command, nullptr);
  }
  uint32_t Armed() {
    // 99 is neither a command nor AI_COMMAND_NONE, so a message that nobody answers cannot pass
    // for a result.
    uint32_t armed = 99;
    FrameSendMessage(m_frame, COMPASS_MSG_GET_ARMED, nullptr, &armed);
    return armed;
  }
  // Rounds up to whole steps of 16 ms: 0.3 s becomes 19 steps, or 304 ms, which is past the 0.2 s
  // double-press window.
  void Wait(float seconds) { Steps((int)std::ceil(seconds * 1000 / 16)); }
  uint32_t m_frame = 0;
};

// A key press is held back until the double-press window closes, because a second press in time
// means removal instead of arming. The steps build on each other: each one starts from the armed
// state the previous one left.
TEST_F(GmCompassFrameTest, CommandKeys) {
  GmCompass *c = Open();
  ASSERT_TRUE(c);
  // Twice within 0.2 s while hero 1's flag is placed: the flag goes.
  Key(1);
  Key(1);
  ASSERT_EQ(m_clients.flagRequests.size(), 1u);
  EXPECT_EQ(m_clients.flagRequests[0].agent, 100u);
  // A flag is removed by moving it to an infinite point; there is no separate request for it.
  EXPECT_EQ(m_clients.flagRequests[0].x, INFINITY);
  EXPECT_EQ(m_clients.flagRequests[0].y, INFINITY);
  Wait(0.3f);
  // The second press also used up the first: nothing gets armed once the window has passed.
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);

  // Once: armed when the timer fires, not before.
  Key(2);
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);
  Wait(0.3f);
  EXPECT_EQ(Armed(), 2u);
  // Once more later: disarmed.
  Key(2);
  Wait(0.3f);
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);
  // A command without a hero is unavailable; cancel disarms.
  Key(3);
  Wait(0.3f);
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);
  Key(0);
  Wait(0.3f);
  EXPECT_EQ(Armed(), 0u);
  Key(AI_COMMAND_NONE);
  // Checked without a wait: cancelling takes effect at once, unlike the numbered commands.
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);

  // 75 removes only placed flags: hero 1's, not the party flag.
  m_clients.flagRequests.clear();
  // Hero 1 is asked for again although its flag was removed above: the fake records the request
  // but leaves the hero's own flag point as it was.
  FrameSendMessage(m_frame, COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
  ASSERT_EQ(m_clients.flagRequests.size(), 1u);
  EXPECT_EQ(m_clients.flagRequests[0].agent, 100u);
  // Starts as true so that the message has to write false for the test to pass.
  bool placed = true;
  FrameSendMessage(m_frame, COMPASS_MSG_IS_PLACED, (void *)(uintptr_t)2, &placed);
  EXPECT_FALSE(placed);
}

// Placing needs an armed command and uses it up: the first message makes no request, the second
// goes to hero 2, agent 101, and leaves nothing armed.
TEST_F(GmCompassFrameTest, PlacesTheArmedFlagAtAPoint) {
  Open();
  const float point[2] = {300, 400};
  FrameSendMessage(m_frame, COMPASS_MSG_PLACE_AT_POINT, (void *)point, nullptr);
  EXPECT_TRUE(m_clients.flagRequests.empty());  // nothing armed
  Key(2);
  Wait(0.3f);
  FrameSendMessage(m_frame, COMPASS_MSG_PLACE_AT_POINT, (void *)point, nullptr);
  ASSERT_EQ(m_clients.flagRequests.size(), 1u);
  EXPECT_EQ(m_clients.flagRequests[0].agent, 101u);
  EXPECT_EQ(m_clients.flagRequests[0].x, 300);
  EXPECT_EQ(Armed(), AI_COMMAND_NONE);
}

TEST_F(GmCompassFrameTest, SquareAboveTheBandFollowsTheAgent) {
  // Set before Open, so the agent is already there when the compass first looks for its centre;
  // the exact 4000 below is then expected without any easing towards it.
  m_clients.controlled = 7;
  m_clients.controlledAt[0] = 4000;
  m_clients.controlledAt[1] = 3000;
  GmCompass *c = Open();
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->rect[3] - c->rect[1], 200.0f);  // a square of the width
  EXPECT_FLOAT_EQ(c->rect[1], 20.0f);                 // the band below it
  EXPECT_EQ(c->centre.current[0], 4000);
  // Without a controlled agent the centre stays.
  m_clients.controlled = 0;
  Steps();
  EXPECT_EQ(c->centre.current[1], 3000);
}

// ---- The canvas ---------------------------------------------------------------------

class GmCompassCanvasTest : public GmCompassTest {
protected:
  void SetUp() override {
    GmCompassTest::SetUp();
    m_frame = FrameCreate(m_parent, 0, 13, FrameDefProc, nullptr, nullptr);
    m_canvas = GmCompassCanvasCreate(m_frame, VIEW.rect, nullptr);
  }
  void TearDown() override {
    GmCompassCanvasDestroy(m_canvas);
    FrameDestroy(m_frame);
    GmCompassTest::TearDown();
  }
  // Moves the clock first and updates once, so the canvas sees the whole interval as a single
  // step.
  void Frame(uint32_t ms) {
    m_clients.now += ms;
    GmCompassCanvasUpdate(m_canvas, VIEW);
  }
  // A frame point of a game point.
  std::pair<float, float> At(float x, float y) {
    const float game[2] = {x, y};
    float out[2];
    GmCompassToFrame(VIEW, game, out);
    return {out[0], out[1]};
  }
  void Press(float x, float y) {
    auto p = At(x, y);
    const float point[2] = {p.first, p.second};
    GmCompassCanvasPress(m_canvas, VIEW, point, false);
  }
  void Drag(float x, float y) {
    auto p = At(x, y);
    const float point[2] = {p.first, p.second};
    GmCompassCanvasDrag(m_canvas, VIEW, point);
  }
  void Release(float x, float y) {
    auto p = At(x, y);
    const float point[2] = {p.first, p.second};
    GmCompassCanvasRelease(m_canvas, VIEW, point);
  }
  using Batch = std::vector<std::pair<int32_t, int32_t>>;
  uint32_t m_frame = 0;
  GmCompassCanvas *m_canvas = nullptr;
};

// A press and release on one spot becomes a ping, and its path is dropped. Knots are sent in units
// of 96 game units, rounded to the nearest: 1960 / 96 = 20.4 gives 20 and 2096 / 96 = 21.8 gives
// 22. The local ping keeps the unrounded point.
TEST_F(GmCompassCanvasTest, ClickPingsAndSendsOneKnot) {
  Press(1960, 2096);
  Release(1960, 2096);
  ASSERT_EQ(m_canvas->pings.Count(), 1u);
  EXPECT_EQ(m_canvas->pings[0].colour, COMPASS_PING_RED);
  EXPECT_NEAR(m_canvas->pings[0].x, 1960, 0.05);
  EXPECT_EQ(m_canvas->paths.Count(), 0u);
  Frame(300);
  ASSERT_EQ(m_clients.pathBatches.size(), 1u);
  EXPECT_EQ(m_clients.pathBatches[0], (Batch{{20, 22}}));
  EXPECT_EQ(m_canvas->freeIds[m_canvas->freeIds.Count() - 1], 7);  // the id came back
}

// The second drag comes 10 ms after the first and adds no knot, so the batch still holds (15, 25),
// from 1440 / 96 and 2400 / 96. The release adds its own knot however soon it comes, which makes
// three.
TEST_F(GmCompassCanvasTest, DragSendsTheStartKnotFirst) {
  Press(960, 1920);
  EXPECT_EQ(m_canvas->currentPathId, 7);
  m_clients.now += 30;
  Drag(1440, 2400);
  m_clients.now += 10;  // too soon for a knot: the last one moves
  Drag(1536, 2400);
  Release(1536, 2400);
  Frame(300);
  ASSERT_EQ(m_clients.pathBatches.size(), 1u);
  EXPECT_EQ(m_clients.pathBatches[0], (Batch{{10, 20}, {15, 25}, {16, 25}}));
  ASSERT_EQ(m_canvas->paths.Count(), 1u);
  EXPECT_EQ(m_canvas->paths[0]->knots.Count(), 3u);
}

// Eight ids wait in the FIFO from 7 down to 0. A round takes 330 ms, so the ninth press comes
// after 2,640 ms, before the first path has faded; the FIFO is empty by then and a new id, 8, is
// made. Paths end in creation order, so 7 is first in line again.
TEST_F(GmCompassCanvasTest, OwnPathIdsComeFromTheFifo) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 9; ++i) {
    Press(1000, 2000);
    ids.push_back(m_canvas->currentPathId);
    m_clients.now += 30;
    Drag(1100, 2000);
    Release(1100, 2000);
    Frame(300);  // sent: the next press is taken
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0, 8}));
  // Paths fade within 5 s and give their ids back to the FIFO's end.
  Frame(5100);
  EXPECT_EQ(m_canvas->paths.Count(), 0u);
  ASSERT_EQ(m_canvas->freeIds.Count(), 9u);
  EXPECT_EQ(m_canvas->freeIds[0], 7);
  EXPECT_EQ(m_canvas->freeIds[8], 8);
}

TEST_F(GmCompassCanvasTest, LongBatchesAreSplit) {
  Press(1000, 2000);
  for (int i = 1; i <= 38; ++i) {
    // 26 ms between drags is just enough for each to add a knot; a shorter gap, such as the 10 ms
    // used above, would not.
    m_clients.now += 26;
    Drag(1000.0f + i * 96, 2000);
  }
  Release(1000 + 39 * 96, 2000);
  Frame(0);
  Frame(300);
  std::vector<size_t> sizes;
  for (const Batch &b : m_clients.pathBatches)
    sizes.push_back(b.size());
  // The start knot, 38 drawn and the release: 40 in batches of at most 16.
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 16, 8}));
  EXPECT_EQ(m_clients.pathBatches[0][0], (std::pair<int32_t, int32_t>{10, 21}));
  // The last knot is the release point: (1000 + 39 * 96) / 96 = 49.4, rounded to 49. Together with
  // the first knot, it shows that the split keeps the order and loses neither end.
  EXPECT_EQ(m_clients.pathBatches[2][7], (std::pair<int32_t, int32_t>{49, 21}));
}

TEST_F(GmCompassCanvasTest, ReceivedPathsAndGeometry) {
  const CharCliMinimapKnot one[1] = {{12, 20}};
  GmCompassCanvasAddReceivedPath(m_canvas, 55, 3, 1, one);  // a ping, not a path
  EXPECT_EQ(m_canvas->paths.Count(), 0u);
  ASSERT_EQ(m_canvas->pings.Count(), 1u);
  EXPECT_EQ(m_canvas->pings[0].x, 12 * 96);

  const CharCliMinimapKnot five[5] = {{10, 20}, {11, 21}, {12, 21}, {13, 20}, {14, 22}};
  GmCompassCanvasAddReceivedPath(m_canvas, 55, 4, 5, five);
  GmCompassPath *path = GmCompassCanvasFindPath(m_canvas, 55, 4);
  ASSERT_TRUE(path);
  // Received knots appear 25 ms apart, the first one 25 ms after arrival, so five knots take 125
  // ms to show.
  EXPECT_EQ(path->knots[0].appearTime, m_clients.now + 25);
  EXPECT_EQ(path->knots[4].appearTime, m_clients.now + 125);
  Frame(16);
  EXPECT_EQ(m_canvas->lockedVertices, 34u);
  EXPECT_EQ(m_canvas->lockedIndices, 96u);
  // Revealed knot by knot: the third is not shown yet, the first brightens.
  EXPECT_FLOAT_EQ(m_canvas->intensities[0], 1 - 9.0f / 25);
  EXPECT_EQ(m_canvas->intensities[2], 0);
  // A knot beyond the range is drawn on the rim.
  const CharCliMinimapKnot far[2] = {{10, 20}, {1000, 20}};
  GmCompassCanvasAddReceivedPath(m_canvas, 56, 1, 2, far);
  Frame(16);
  // The newest path's points come last, so the final one is the far knot, pulled in to radius
  // 0.375, a little inside the disc's 0.40625. Canvas points count y from the top of the rect,
  // hence no 20 is taken off below.
  const GmCompassPoint &rim = m_canvas->points[m_canvas->points.Count() - 1];
  const float dx = rim.x / 220 - 0.5f, dy = rim.y / 220 - 0.5f;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.375f, 1e-4);
}

// The limit is COMPASS_MAX_PINGS. A ninth ping is refused and reported as false, and none of the
// existing ones is pushed out. After 3.1 s a single update removes them all.
TEST_F(GmCompassCanvasTest, EightPingsAtMost) {
  const float at[2] = {1000, 2000};
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(GmCompassCanvasAddPing(m_canvas, at, 0xff00ff00, 0, 0));
  EXPECT_FALSE(GmCompassCanvasAddPing(m_canvas, at, 0xff00ff00, 0, 0));
  EXPECT_EQ(m_canvas->pings.Count(), 8u);
  Frame(3100);
  EXPECT_EQ(m_canvas->pings.Count(), 0u);
}

// A hero's flag slot is its place among the activated heroes, counted from 1, as slot 0 is the
// party flag: agent 103 is the fourth and gets flags[4]. Agent 107 would need slot 8, past the end
// of the array, so it must be ignored. Placing plays a sound; an ignored or removed flag plays
// none.
TEST_F(GmCompassCanvasTest, HeroFlagsByActivationOrder) {
  for (uint32_t agent = 100; agent < 109; ++agent)
    AddHero(agent);
  const CharCliPosition at = {500, 600, 0, 0}, none = {INFINITY, INFINITY, 0, 0};
  GmCompassCanvasSetFlag(m_canvas, 103, at, false);  // the 4th activated hero
  EXPECT_EQ(m_canvas->flags[4].x, 500);
  EXPECT_EQ(m_clients.sounds, std::vector<uint32_t>{50466});
  GmCompassCanvasSetFlag(m_canvas, 0, at, true);  // the party flag
  EXPECT_EQ(m_canvas->flags[0].y, 600);
  GmCompassCanvasSetFlag(m_canvas, 107, at, false);  // the 8th: beyond the flags
  GmCompassCanvasSetFlag(m_canvas, 999, at, false);  // not activated
  EXPECT_EQ(m_clients.sounds.size(), 2u);
  GmCompassCanvasSetFlag(m_canvas, 103, none, false);
  EXPECT_EQ(m_canvas->flags[4].model, nullptr);
  EXPECT_EQ(m_clients.sounds.size(), 2u);
}

// ---- The ring ----------------------------------------------------------------------

class GmCompassRingTest : public GmCompassTest {
protected:
  void SetUp() override {
    GmCompassTest::SetUp();
    const float size[2] = {200, 200};
    m_ring = GmCompassRingCreate(size, nullptr);
  }
  void TearDown() override {
    GmCompassRingDestroy(m_ring);
    GmCompassTest::TearDown();
  }
  // The point of sine s at squared distance d, below the centre (ny < 0)
  // or above it.
  GmCompassRingHit Hit(float s, float d, bool below = true) {
    const float r = std::sqrt(d), nx = s * r, ny = std::sqrt(d - nx * nx) * (below ? -1 : 1);
    const float point[2] = {(nx + 0.5f) * 200, (ny + 0.5f) * 200};
    return GmCompassRingHitTest(m_ring, point);
  }
  GmCompassRing *m_ring = nullptr;
};

// The quest burst takes its size from its creator: one the transforms
// refuse ends at once, one of 65 grows and shrinks for its second.
TEST_F(GmCompassTest, QuestBurstKeepsItsCreatorsSize) {
  const struct {
    float size;
    bool aliveAtHalf;
  } cases[] = {{65, true}, {-1, false}, {1e9f, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    float size = c.size;
    const uint32_t parent = FrameCreate(0, 0, 77, FrameDefProc, nullptr, nullptr);
    ASSERT_NE(FrameCreate(parent, 0, 0, CompassQuestEffectFrameProc, &size, nullptr), 0u);
    m_rig->Step(250);
    m_rig->Step(250);
    // 500 ms have passed, half of the burst's second. The four steps below bring the total to
    // 1,500 ms, well past its end.
    EXPECT_EQ(FrameGetChild(parent, 0) != 0, c.aliveAtHalf);
    for (int i = 0; i < 4; ++i)
      m_rig->Step(250);
    EXPECT_EQ(FrameGetChild(parent, 0), 0u);  // over after a second
    FrameDestroy(parent);
  }
}

TEST_F(GmCompassRingTest, ButtonsBySine) {
  const struct {
    float s, d;
    bool below;
    uint32_t command;
  } cases[] = {
      {-0.5f, 0.18f, true, 0},          {-0.2511f, 0.18f, true, 1}, {0.0528f, 0.18f, true, 1},
      {0.053f, 0.18f, true, 2},         {0.5f, 0.18f, true, 3},     {0.7f, 0.18f, true, 8},
      {-0.6f, 0.18f, true, 8},          {-0.2f, 0.12f, true, 8},    {-0.2f, 0.24f, true, 8},
      {-0.2f, 0.18f, false, 8},         {-0.2f, 0.1292f, true, 1},  {-0.2f, 0.2346f, true, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " " << c.d << " " << c.below);
    EXPECT_EQ(Hit(c.s, c.d, c.below).command, c.command);
  }
}

TEST_F(GmCompassRingTest, ClearNeedsAPlacedFlag) {
  EXPECT_FALSE(Hit(0.75f, 0.18f).clearHit);
  AddHero(100);
  EXPECT_FALSE(Hit(0.75f, 0.18f).clearHit);
  // A finite x is enough for the flag to count as placed; a hero as AddHero makes it by default
  // has none.
  m_clients.heroes[0].flagPoint.x = 10;  // placed
  EXPECT_TRUE(Hit(0.75f, 0.18f).clearHit);
  EXPECT_EQ(Hit(0.75f, 0.18f).command, AI_COMMAND_NONE);
}

// Command 0 needs a hero, or a leader with henchmen, while commands 1 to 7 each need their own
// hero. An outpost rules out all of them.
TEST_F(GmCompassRingTest, Availability) {
  m_map.mapKind = 0;  // an outpost: nothing
  AddHero(100);
  for (uint32_t c = 0; c < 4; ++c)
    EXPECT_FALSE(GmCompassRingIsAvailable(c)) << c;
  m_map.mapKind = 1;
  EXPECT_TRUE(GmCompassRingIsAvailable(0));
  EXPECT_TRUE(GmCompassRingIsAvailable(1));
  EXPECT_FALSE(GmCompassRingIsAvailable(2));
  // A leader with henchmen only: the party flag, no hero.
  m_clients.heroes.clear();
  m_clients.leader = true;
  m_clients.henchmen = 3;
  EXPECT_TRUE(GmCompassRingIsAvailable(0));
  EXPECT_FALSE(GmCompassRingIsAvailable(1));
  const GmCompassRingHit hit = [&] {
    // A sine of -0.1 at squared distance 0.18 falls on button 1. With no hero left, the button is
    // still reported but marked disabled, so a caller must check the flag before acting on the
    // command.
    const float r = std::sqrt(0.18f), nx = -0.1f * r, ny = -std::sqrt(0.18f - nx * nx);
    const float point[2] = {(nx + 0.5f) * 200, (ny + 0.5f) * 200};
    return GmCompassRingButtonAt(m_ring, point);
  }();
  EXPECT_EQ(hit.command, 1u);
  EXPECT_TRUE(hit.disabled);
}

// ---- Markers -----------------------------------------------------------------------

TEST(GmCompassMarkerTest, AlphaFadesTowardsTheCentre) {
  const struct {
    float g;
    bool hovered;
    uint32_t alpha;
  } cases[] = {{0, false, 0},      {0.1015625f, false, 158}, {0.2f, false, 158},
               {0.5f, false, 191}, {0.40625f, false, 191},   {0.05f, true, 255},
               {0.36f, false, 171}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.g);
    EXPECT_EQ(GmCompassMarkerAlpha(c.g, c.hovered), c.alpha);
  }
}

class GmCompassMarkersTest : public GmCompassTest {};

TEST_F(GmCompassMarkersTest, VisibilityAndPicking) {
  // The map is 1000 x 800 texels at world texels (200, 300); exploration
  // blocks of 32 world texels, block (7, 9) explored.
  m_map.dims[0] = 64;
  m_map.dims[1] = 64;
  m_map.explored.BitSet(7 + 9 * 64);
  // Texel 10 of block (7, 9) is world texel (234, 298). Less the map's origin this is (34, -2), at
  // 96 game units a texel. Game y grows upwards while texel rows grow downwards, hence the
  // subtraction from 76800 (800 * 96): the point is (3264, 76992).
  const float explored[2] = {(7 * 32 + 10 - 200) * 96.0f, 76800 - (9 * 32 + 10 - 300) * 96.0f};
  AddMarker(3, explored[0], explored[1], 0x2);
  // 40 texels further right is world texel 274, in block 8, whose bit is not set. The large id
  // also shows whether the entries are found by search instead of by index.
  AddMarker(900000, explored[0] + 96 * 40, explored[1], 0x2);  // unexplored
  AddMarker(5, explored[0] + 96 * 40, explored[1], 0x3);       // always shown
  AddMarker(6, explored[0], explored[1], 0x1);                 // not for maps
  const float rect[4] = {0, 20, 200, 220};
  GmCompassMarkers *markers = GmCompassMarkersCreate(rect);
  // Reports an absent marker as hidden, so the check of marker 6 holds whether it was left out or
  // only kept invisible.
  auto visible = [&](uint32_t id) {
    for (uint32_t i = 0; i < markers->entries.Count(); ++i)
      if (markers->entries[i].id == id)
        return markers->entries[i].visible;
    return false;
  };
  EXPECT_TRUE(visible(3));
  EXPECT_FALSE(visible(900000));
  EXPECT_TRUE(visible(5));
  EXPECT_FALSE(visible(6));
  EXPECT_LE(markers->entries.Count(), 4u);  // keyed by id, not grown to it

  // The heading (0, 1) applies no turn. The marker is 500 units left of the centre, so it is drawn
  // at about x = 91, y = 120. Marker 5 is some 77 pixels away and cannot catch the picks below.
  const GmCompassView view = {{explored[0] + 500, explored[1]}, {0, 1}, {0, 20, 200, 220}};
  GmCompassMarkersUpdate(markers, view);
  float at[2] = {};
  float point[2] = {};
  const float game[2] = {explored[0], explored[1]};
  GmCompassToFrame(view, game, point);
  EXPECT_EQ(GmCompassMarkersPick(markers, point, at), 3u);
  // Accepted below 0.002197265625 x H², the square of the distance.
  const float edge = std::sqrt(0.002197265625f) * 200;
  const float inside[2] = {point[0] + edge - 0.05f, point[1]};
  const float outside[2] = {point[0] + edge + 0.05f, point[1]};
  EXPECT_EQ(GmCompassMarkersPick(markers, inside, at), 3u);
  EXPECT_EQ(GmCompassMarkersPick(markers, outside, at), 0u);
  EXPECT_EQ(GmCompassMarkersFlagOnMarker(markers, view, game), 3u);
  GmCompassMarkersDestroy(markers);
}

// ---- The picture -------------------------------------------------------------------

class GmCompassRender : public UiRenderTest, public GmCompassFakes {};

// Builds one scene with the parts of the compass in it and compares the rendered frame with a
// stored picture. Positions and clock steps are fixed, so a change to any of them needs a new
// picture.
TEST_F(GmCompassRender, CompassOverTheWorldMap) {
  Install(&m_files, &m_scratch);
  // Registered before the OpenGL check, because a skip leaves the test body early and the fakes
  // must still be removed.
  AtEnd([this] { Uninstall(); });
  StartArt("uiskingen", "skin");
  // A hero whose flag lies north-east, within range; a marker to the west
  // and one beyond the rim; another agent close by.
  const float centre[2] = {312 * 96.0f, 76800 - 212 * 96.0f};
  m_clients.controlled = 7;
  m_clients.controlledAt[0] = centre[0];
  m_clients.controlledAt[1] = centre[1];
  AddHero(100, centre[0] + 1500, centre[1] + 2000);
  AddMarker(3, centre[0] - 2500, centre[1], 0x3, 50468);
  AddMarker(4, centre[0] + 9000, centre[1] - 9000, 0x3, 50468);
  m_clients.agents.push_back({8, {centre[0] + 800, centre[1] - 1200}});
  if (!StartGl(false, 512, 384))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  uint32_t frame = FrameCreate(0, 0, 13, CompassFrameProc, nullptr, u"Compass");
  // 360 wide and 396 high: a square of 360 for the disc and a band of 36 for the buttons, the same
  // proportions as the 200 x 220 frame above.
  FrameSetRect(frame, {220, 50}, {360, 396});
  Steps(3, false, 16);
  GmCompass *compass = GmCompassGet(frame);
  ASSERT_TRUE(compass && compass->canvas);
  const CharCliMinimapKnot first[5] = {
      {(int32_t)(centre[0] / 96) - 30, (int32_t)(centre[1] / 96) - 10},
      {(int32_t)(centre[0] / 96) - 15, (int32_t)(centre[1] / 96) - 20},
      {(int32_t)(centre[0] / 96), (int32_t)(centre[1] / 96) - 15},
      {(int32_t)(centre[0] / 96) + 15, (int32_t)(centre[1] / 96) - 25},
      {(int32_t)(centre[0] / 96) + 30, (int32_t)(centre[1] / 96) - 20}};
  GmCompassCanvasAddReceivedPath(compass->canvas, 55, 1, 5, first);
  const float second[3][2] = {{centre[0] - 3000, centre[1] + 500},
                              {centre[0] - 1500, centre[1] + 2500},
                              {centre[0], centre[1] + 3000}};
  const CompassPathRec path = {3, second};
  FrameSendMessage(frame, COMPASS_MSG_SHOW_PATH, (void *)&path, nullptr);
  const float ping[2] = {centre[0] + 2000, centre[1] - 1500};
  GmCompassCanvasAddPing(compass->canvas, ping, 0xffff0000, 0, 0);
  CharCliHeroFlagNotice flag = {100, {centre[0] + 1500, centre[1] + 2000, 0, 0}};
  FrameBroadcastMessage(UI_MSG_CHAR_HERO_FLAG, &flag, nullptr);
  // 400 ms is more than the 125 ms the five received knots need, and well short of the ping's end
  // at about three seconds.
  m_clients.now += 400;  // the path shows whole and the ping has grown
  Steps(4, false, 16);
  ExpectPicture("yv/ui/game/compass.png");
  FrameDestroy(frame);
}

}  // namespace
