/*
 * Tests shores from the chunk to the drawn strips. Chunk tests get their bytes from expressions
 * run by the Python fixture generator and are skipped without Python. Strip, wave and light tests
 * call the functions directly and compare with numbers worked out by hand. The frame tests add
 * chains to a shore by hand, move the eye with ShoreUpdate on a recording graphics device, and
 * then look at the window, the cell records and the models.
 */
#include "engine/map/shore/shore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "testing/files.h"

namespace {

const float MAP_RECT[4] = {0, 0, 6144, 6144};
const char16_t NAMES[] = u"shore.dds\0foam.dds\0";

Shore *LoadExpr(const std::string &expr, const char16_t *names = NAMES) {
  std::vector<uint8_t> data = MapGen(expr);
  // Without this check a generator that produced nothing would look like a chunk rightly refused,
  // since the refusal tests expect null.
  EXPECT_FALSE(data.empty()) << expr;
  return ShoreLoad(MAP_RECT, (uint32_t)data.size(), data.data(), names);
}

class ShoreChunk : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
  }
};

TEST_F(ShoreChunk, LoadsChainsWithBoundsAndNames) {
  std::vector<uint8_t> data =
      MapGen("m.shore_body([(1, 10.0, 0.5, 2.0, [(100, 200), (300, 50), (250, 400)], 1), "
             "(0, -5.0, 1.0, 0.0, [(1, 2), (3, 4)], 0)])");
  ASSERT_GE(data.size(), 8u);
  // The signature 0x53484F52 is stored low byte first, 52 4F 48 53, which reads "ROHS". The
  // version's low byte follows at offset 4.
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "ROHS");
  EXPECT_EQ(data[4], 3u);
  Shore *shore = ShoreLoad(MAP_RECT, (uint32_t)data.size(), data.data(), NAMES);
  ASSERT_TRUE(shore);
  ASSERT_EQ(shore->chains.Count(), 2u);
  const ShoreChain &c = *shore->chains[0];
  // The generator's tuple holds closed, height, alpha, wave rate, points and texture index, in
  // that order; index 1 picks the second name of NAMES.
  EXPECT_EQ(c.closed, 1u);
  EXPECT_EQ(c.height, 10.0f);
  EXPECT_EQ(c.alpha, 0.5f);
  EXPECT_EQ(c.waveRate, 2.0f);
  EXPECT_EQ(std::u16string(c.texture.Ptr()), u"foam.dds");
  // Smallest x and y, then largest x and y, each taken from whichever point has it: 100 from the
  // first, 50 and 300 from the second, 400 from the third.
  const float bounds[4] = {100, 50, 300, 400};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(c.bounds[i], bounds[i]) << i;
  EXPECT_EQ(std::u16string(shore->chains[1]->texture.Ptr()), u"shore.dds");
  ShoreDestroy(shore);

  // A chunk without chains is valid and gives an empty shore; null is kept for damaged data.
  shore = LoadExpr("m.shore_body([])");
  ASSERT_TRUE(shore);
  EXPECT_EQ(shore->chains.Count(), 0u);
  ShoreDestroy(shore);
  ShoreDestroy(nullptr);
}

TEST_F(ShoreChunk, DamagedChunksAreRefused) {
  const char *refused[] = {
      "m.shore_body([(0, 0.0, 1.5, 1.0, [(0, 0), (1, 1)], 0)])",           // alpha above 1
      "m.shore_body([(0, 0.0, -0.1, 1.0, [(0, 0), (1, 1)], 0)])",          // alpha below 0
      "m.shore_body([(0, 0.0, float('nan'), 1.0, [(0, 0), (1, 1)], 0)])",  // no alpha
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0)], 0)])",                   // one point
      "m.shore_body([(0, 0.0, 0.5, 1.0, [], 0)])",                         // no points
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 2)])",           // name past the list
      "m.shore_body([], version=2)",
      "m.shore_body([], count=1)",
      "m.shore_body([], end=False)",
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 0)])[:-10]",
      "b'ROHX' + m.shore_body([])[4:]",
  };
  for (const char *expr : refused) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(LoadExpr(expr), nullptr);
  }
  // Without a file-name list no texture index can hold.
  EXPECT_EQ(LoadExpr("m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 0)])", nullptr), nullptr);
}

// Builds a chain for ShoreBuildStrip alone. Rate, bounds and texture size stay zero and the
// texture name empty, as the tests pass the size in themselves.
ShoreChain Chain(std::vector<ShorePoint> points, bool closed, float alpha = 1.0f) {
  ShoreChain chain{};
  chain.closed = closed;
  chain.alpha = alpha;
  chain.height = 11.0f;
  chain.points.Append(points.data(), (uint32_t)points.size());
  return chain;
}

TEST(ShoreStrip, OpenTwoPointChainIsOneTransparentQuad) {
  ShoreChain chain = Chain({{100, 100}, {196, 100}}, false);
  const float cell[4] = {0, 0, 3072, 3072};
  const uint32_t dims[2] = {128, 112};
  TArray<ShoreVertex> vertices(16);
  TArray<uint16_t> indices(16);
  ShoreBuildStrip(chain, cell, dims, &vertices, &indices);
  ASSERT_EQ(vertices.Count(), 4u);
  ASSERT_EQ(indices.Count(), 6u);
  // The chain's own alpha is 1, yet the ends of an open chain fade out, and with two points there
  // is nothing but ends.
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(vertices[i].color >> 24, 0u) << i;
  // The outer edge lies the texture's depth (96 units) off the line, at
  // half the line's height; u runs 112 / 128 of a repeat per 96 units.
  float zs[2] = {vertices[0].z, vertices[1].z};
  // Sorted so the test does not depend on which edge comes first in the pair. The chain's height
  // is 11 and the expected line height 10, one unit higher, since altitudes grow downward.
  std::sort(zs, zs + 2);
  EXPECT_EQ(zs[0], 5.0f);
  EXPECT_EQ(zs[1], 10.0f);
  EXPECT_FLOAT_EQ(vertices[3].u, 0.875f);
  // Vertices 0 and 1 belong to the same chain point, and the chain runs along x, so their distance
  // in y is the full width of the strip.
  float offset = std::fabs(vertices[0].y - vertices[1].y);
  EXPECT_FLOAT_EQ(offset, 96.0f);
}

TEST(ShoreStrip, ClosedChainSplitsIntoRunsPerCell) {
  // The first point in the left cell, the others in the right one.
  ShoreChain chain = Chain({{3000, 100}, {3200, 100}, {3200, 300}, {3100, 300}}, true, 0.5f);
  const uint32_t dims[2] = {128, 128};
  const float left[4] = {0, 0, 3072, 3072};
  const float right[4] = {3072, 0, 6144, 3072};
  TArray<ShoreVertex> a(16), b(16);
  TArray<uint16_t> ia(16), ib(16);
  // The same chain is built once per cell. Its four segments are shared out by their starting
  // point: segment 0 starts at x = 3000 in the left cell, the other three at 3200, 3200 and 3100
  // in the right one.
  ShoreBuildStrip(chain, left, dims, &a, &ia);
  ShoreBuildStrip(chain, right, dims, &b, &ib);
  // Left: segment 0 and the pair of point 1 that closes it.
  EXPECT_EQ(a.Count(), 4u);
  EXPECT_EQ(ia.Count(), 6u);
  // Right: segments 1, 2, 3, closing on point 0 outside the cell.
  EXPECT_EQ(b.Count(), 8u);
  // Three segments need four vertex pairs, and each segment takes two triangles: 3 x 6 = 18
  // indices.
  EXPECT_EQ(ib.Count(), 18u);
  uint32_t opaque = 0;
  // An alpha of 0.5 gives 127.5 of 255, cut to 127. One vertex of each pair lies on the shore
  // line, so 4 of the 8 carry it.
  for (uint32_t i = 0; i < b.Count(); ++i)
    opaque += (b[i].color >> 24) == 127u;
  EXPECT_EQ(opaque, 4u);  // every shore-line vertex of a closed chain
}

TEST(ShoreWave, PhasesAndShapes) {
  struct Case {
    double time;
    float period;
    bool second;
    float phase, alpha, offset;
  };
  // Phase is the fraction of time / period, plus a half for the second wave: 1.5 / 2 = 0.75, and 0
  // becomes 0.5. A period of 0 holds both waves at 0.5 whatever the time. The factors in the
  // expected shapes are 0.70710678 = sin(pi / 4) and 0.92387953 = cos(pi / 8), and 0.4 / 256 is
  // 0.4 times 0.5 to the eighth power.
  const Case cases[] = {
      {7.3, 0.0f, false, 0.5f, 0.9f, 0.0625f},
      {7.3, 0.0f, true, 0.5f, 0.9f, 0.0625f},
      {0.0, 2.0f, false, 0.0f, 0.5f, -1.0f},
      {0.0, 2.0f, true, 0.5f, 0.9f, 0.0625f},
      {1.5, 2.0f, false, 0.75f, 0.9f * 0.70710678f, 0.92387953f * 1.0625f - 1.0f},
      {0.5, 2.0f, false, 0.25f, 0.5f + 0.4f / 256.0f, 0.70710678f * 1.0625f - 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    float phase = ShoreWavePhase(c.time, c.period, c.second);
    EXPECT_NEAR(phase, c.phase, 1e-6);
    float alpha, offset;
    ShoreWaveShape(phase, &alpha, &offset);
    EXPECT_NEAR(alpha, c.alpha, 1e-5);
    EXPECT_NEAR(offset, c.offset, 1e-5);
  }
}

TEST(ShoreLight, ColourFollowsTheSunAndSaturates) {
  Shore *shore = ShoreCreate(MAP_RECT);
  const float down[3] = {0, 0, 0.5f};
  const uint8_t sun[3] = {255, 128, 0}, ambient[3] = {51, 51, 255};
  // The direction's z of 0.5 weakens the first colour but not the second, which has its own scale.
  // Fractions are cut, not rounded: 89.5 becomes 89 and 127.5 becomes 127.
  ShoreSetLighting(shore, down, sun, 1.0f, ambient, 0.5f);
  // Stored colours come blue first; the shore keeps red first.
  // (0.5 * c1 + c2) * 255: blue 127.5 + 25.5, green 64 + 25.5, red 0 + 127.5.
  EXPECT_EQ(shore->color[2], 153u);
  EXPECT_EQ(shore->color[1], 89u);
  EXPECT_EQ(shore->color[0], 127u);
  // Blue would come to 0.5 x 4 x 255 + 4 x 51 = 714, which must stop at 255; kept to its low byte
  // it would be 202.
  ShoreSetLighting(shore, down, sun, 4.0f, ambient, 4.0f);
  EXPECT_EQ(shore->color[2], 255u);
  ShoreDestroy(shore);
}

}  // namespace

namespace {

TEST_F(ShoreChunk, ChunkLoadsWithTheMapOrFailsIt) {
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  // Builds a whole map file with two shore chunks, the data and the list of file names, and loads
  // it, so the names reach the shore through the map's own loading.
  auto load = [&](const std::string &body) {
    std::vector<uint8_t> file = MapGen(
        "m.build(m.fixture_empty(m.STAGE_BLOAT) + [[m.SHORE, m.TYPE_DATA, " + body +
        "], [m.SHORE, m.TYPE_LIST, m.name_list(['sand.dds'])]], m.STAGE_BLOAT)");
    return MapDataLoad(MAP_TYPE_CLIENT, u"S.map", 0, (uint32_t)file.size(), file.data(),
                       &progress);
  };
  MapData *map = load("m.shore_body([(0, 1.0, 0.5, 1.0, [(0, 0), (10, 10)], 0)])");
  ASSERT_TRUE(map);
  auto *shore = static_cast<Shore *>(map->shore);
  ASSERT_TRUE(shore);
  ASSERT_EQ(shore->chains.Count(), 1u);
  EXPECT_EQ(std::u16string(shore->chains[0]->texture.Ptr()), u"sand.dds");
  // The rectangle comes from the fixture map, which is 3,072 wide, and not from MAP_RECT.
  EXPECT_EQ(shore->mapRect[2], 3072.0f);
  MapDataDestroy(map);
  // The list holds one name, so texture index 1 is past it, and a refused shore must fail the load
  // of the whole map.
  EXPECT_EQ(load("m.shore_body([(0, 1.0, 0.5, 1.0, [(0, 0), (10, 10)], 1)])"), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window of built cells, its models and their waves, on a recording
// graphics device.

namespace {

// Ten by ten cells.
const float BIG_MAP[4] = {0, 0, 30720, 30720};

// Gives each test an empty shore on the ten-by-ten map and a recording device. Chains must be
// added before the Move that brings their cell into the window, because a cell that stays in the
// window is not built again.
class ShoreFrame : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    // With no visibility source every cell counts as seen, unless a test installs its own; the
    // previous one is put back in TearDown.
    oldProc = ShoreSetVisDataProc(nullptr);
    shore = ShoreCreate(BIG_MAP);
  }
  // Also runs when SetUp stops at its assertion; shore is then still null, which ShoreDestroy
  // accepts. The shore goes before the device its models were made on.
  void TearDown() override {
    ShoreDestroy(shore);
    ShoreSetVisDataProc(oldProc);
    HandleClose(device);
  }
  // Does by hand what ShoreLoad would do for a chain, bounds included.
  void AddChain(std::vector<ShorePoint> points, float rate, const char16_t *texture = u"sand.dds") {
    auto *chain = new ShoreChain();
    chain->waveRate = rate;
    chain->alpha = 1.0f;
    chain->height = 5.0f;
    chain->points.Append(points.data(), (uint32_t)points.size());
    for (uint32_t i = 0; i < chain->points.Count(); ++i) {
      const ShorePoint &p = chain->points[i];
      // The first point sets all four bounds; starting from the zeroes of a new chain would keep
      // the minimum at 0 for points such as x = 3100.
      if (!i || p.x < chain->bounds[0]) chain->bounds[0] = p.x;
      if (!i || p.y < chain->bounds[1]) chain->bounds[1] = p.y;
      if (!i || p.x > chain->bounds[2]) chain->bounds[2] = p.x;
      if (!i || p.y > chain->bounds[3]) chain->bounds[3] = p.y;
    }
    // The length plus one takes the terminator along, as the name is read back as a C string.
    chain->texture.Append(texture, StrLen(texture) + 1);
    shore->chains.Add(chain);
  }
  void Move(float x, float y, float elapsed = 0.0f, float water = 0.0f) {
    // Altitudes grow downward, so -300 puts the eye above the water.
    const float eye[3] = {x, y, -300};
    ShoreUpdate(shore, elapsed, water, eye);
  }
  // The cells whose records hold models, found through the grid origin.
  std::set<std::pair<int, int>> Built() const {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < SHORE_GRID * SHORE_GRID; ++i) {
      const ShoreCell &cell = shore->cells[i];
      EXPECT_EQ(cell.modelA != nullptr, cell.modelB != nullptr) << i;
      if (cell.modelA)
        cells.insert({shore->gridOrigin[0] + i % SHORE_GRID, shore->gridOrigin[1] + i / SHORE_GRID});
    }
    return cells;
  }
  // The cell must lie within the 11 x 11 records from the grid origin; the index is not checked,
  // and a cell outside would read a wrong record or leave the array.
  HHandle ModelAt(int cx, int cy) const {
    return shore->cells[(cy - shore->gridOrigin[1]) * SHORE_GRID + cx - shore->gridOrigin[0]].modelA;
  }
  std::vector<int32_t> Window() const {
    return {shore->window[0], shore->window[1], shore->window[2], shore->window[3]};
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  ShoreVisDataProc oldProc = nullptr;
  Shore *shore = nullptr;
};

TEST_F(ShoreFrame, WindowFollowsTheEyeAndKeepsStayingCells) {
  // A chain along an axis has a flat bounding box and is still built.
  AddChain({{3100, 3100}, {3300, 3100}}, 1.0f);      // cell (1, 1)
  AddChain({{24600, 24600}, {24800, 24700}}, 1.0f);  // cell (8, 8)
  AddChain({{12300, 100}, {12400, 200}}, 1.0f);      // cell (4, 0)
  using Cells = std::set<std::pair<int, int>>;

  // Outside the map: clamped to its corner.
  Move(-500, -500);
  // For an eye in cell c the window runs from c - 5 up to, but not including, c + 5, cut to the
  // map. Cell 0 gives 0 to 5.
  EXPECT_EQ(Window(), (std::vector<int32_t>{0, 0, 5, 5}));
  EXPECT_EQ(Built(), (Cells{{1, 1}, {4, 0}}));
  HHandle first = ModelAt(1, 1);

  // Within the same cell nothing is rebuilt.
  Move(3000, 3000);
  EXPECT_EQ(ModelAt(1, 1), first);

  // The window grows; the staying cell keeps its model.
  Move(3 * 3072 + 10, 3 * 3072 + 10);
  // The eye is in cell 3, so the window ends at 8 and cell (8, 8) is still just outside.
  EXPECT_EQ(Window(), (std::vector<int32_t>{0, 0, 8, 8}));
  EXPECT_EQ(Built(), (Cells{{1, 1}, {4, 0}}));
  EXPECT_EQ(ModelAt(1, 1), first);

  // Overlapping move: the origin moves, (1, 1) and (4, 0) leave, (8, 8) enters.
  Move(9 * 3072 + 1, 9 * 3072 + 1);
  // Cell 9 gives 4 to 14, cut to the map's 10. With the origin at 4, cell (8, 8) gets its record
  // counted from there.
  EXPECT_EQ(Window(), (std::vector<int32_t>{4, 4, 10, 10}));
  EXPECT_EQ(shore->gridOrigin[0], 4);
  EXPECT_EQ(Built(), (Cells{{8, 8}}));
  HHandle far = ModelAt(8, 8);

  // Past the far corner: clamped onto the map's edge, a cell of its own.
  Move(1e6f, 1e6f);
  // The eye is held to 30,720, and 30,720 / 3,072 = 10, one more than the last cell, so the window
  // starts at 5 and not at 4.
  EXPECT_EQ(Window(), (std::vector<int32_t>{5, 5, 10, 10}));
  EXPECT_EQ(ModelAt(8, 8), far);

  // A jump without overlap rebuilds everything.
  Move(10, 10);
  EXPECT_EQ(Window(), (std::vector<int32_t>{0, 0, 5, 5}));
  EXPECT_EQ(Built(), (Cells{{1, 1}, {4, 0}}));

  TArray<HHandle> models(8);
  ShoreAddModels(shore, &models);
  // Two built cells, each with a model for wave A and one for wave B.
  EXPECT_EQ(models.Count(), 4u);
}

TEST_F(ShoreFrame, EmptyShoreFollowsTheEyeAndDrawsNothing) {
  Move(20000, 7000);
  // 20,000 / 3,072 is cell 6, giving 1 to 11 cut to 10; 7,000 / 3,072 is cell 2, giving 0 to 7.
  // The window moves even though there is nothing to build.
  EXPECT_EQ(Window(), (std::vector<int32_t>{1, 0, 10, 7}));
  EXPECT_TRUE(Built().empty());
  TArray<HHandle> models(8);
  ShoreAddModels(shore, &models);
  EXPECT_EQ(models.Count(), 0u);
}

TEST_F(ShoreFrame, OddMapRectanglesFromTheFileAreSurvived) {
  struct Case {
    float rect[4];
    std::vector<int32_t> window;
  } cases[] = {
      {{0, 0, NAN, 100}, {0, 0, 0, 0}},
      {{500, 0, -500, INFINITY}, {0, 0, 0, 0}},
      {{-INFINITY, 0, 1e30f, 3e38f}, {32763, 0, 32767, 5}},  // held to 32,767 cells
      {{0, 0, 1e30f, 3072}, {0, 0, 5, 1}},  // a vast map keeps a window of usable cells
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " "
                                    << c.rect[3]);
    // Replaces the shore made by SetUp; TearDown destroys the last one.
    ShoreDestroy(shore);
    shore = ShoreCreate(c.rect);
    AddChain({{100, 100}, {300, 100}}, 1.0f);
    // Eye positions far outside the map, and one that is not a number, come first; the ordinary
    // Move after them must still end at the expected window, so no state from them may linger.
    for (float x : {-1e30f, 100.0f, 5e9f, NAN})
      Move(x, 100);
    Move(100, 100);
    EXPECT_EQ(Window(), c.window);
    TArray<HHandle> models(8);
    // No count is expected here: the call has to get through the window without reading outside
    // the records.
    ShoreAddModels(shore, &models);
  }
}

TEST_F(ShoreFrame, WavesColourAndMoveEachStrip) {
  AddChain({{100, 100}, {300, 100}}, 0.0f);  // still: phase 0.5 on both models
  AddChain({{100, 500}, {300, 500}}, 2.0f);  // period 0.5
  const float light[3] = {0, 0, 1};
  const uint8_t sun[3] = {0, 0, 0}, ambient[3] = {30, 20, 10};  // blue, green, red
  // The first colour is black, so the strips take the second one alone: red 10, green 20, blue 30,
  // which is 0x0A141E.
  ShoreSetLighting(shore, light, sun, 1.0f, ambient, 1.0f);
  // After 0.5 seconds the second chain, with a period of 0.5, has run one full turn: wave A is
  // back at phase 0 and wave B stands at 0.5.
  Move(200, 200, 0.5f, -20.0f);
  // The window starts at cell (0, 0), so that cell is record 0.
  HHandle a = ModelAt(0, 0), b = shore->cells[0].modelB;
  ASSERT_TRUE(a && b);
  struct Case {
    HHandle model;
    // Submodel of the cell's model, one for each chain in the order they were added.
    uint32_t j;
    uint32_t alpha;
    float shift, offset;
  } cases[] = {
      {a, 0, 229, 0.0f, 0.0625f},   // 0.9 x 255
      {b, 0, 229, -0.65f, 0.0625f},
      {a, 1, 127, 0.0f, -1.0f},     // phase 0: alpha 0.5, offset -1
      {b, 1, 229, -0.65f, 0.0625f}, // half a period on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.model == a ? "A" : "B") << c.j);
    CGrModel *model = IGrModelFromHandle(c.model);
    EXPECT_EQ(GrModelGetSubmodel(model, c.j)->color, c.alpha << 24 | 0x0A141E);
    ASSERT_GT(model->m_texture.Count(), c.j);
    // The last column holds the translation: the fixed sideways shift that sets wave B apart in
    // the first row, the wave's own offset in the second.
    const GrMatrix &m = model->m_texture[c.j];
    EXPECT_NEAR(m.m[0][3], c.shift, 1e-6);
    EXPECT_NEAR(m.m[1][3], c.offset, 1e-6);
  }
  // The strips sit on a water above 0 and no lower than 0.
  for (float water : {-20.0f, 30.0f}) {
    Move(200, 200, 0.0f, water);
    // Pushed so the model's transform can be read from the top of the world stack and then dropped
    // again.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadTransform(a, 0);
    // Altitudes grow downward, so the smaller value is the higher water: -20 is taken as it is,
    // while 30 lies below 0 and gives 0.
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[2][3], std::fmin(water, 0.0f));
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
}

TEST_F(ShoreFrame, MultiPassMaterialIsTestedOnce) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    ShoreDestroy(shore);
    // A new shore for each round, as the test's outcome is kept in materialState and would carry
    // over.
    shore = ShoreCreate(BIG_MAP);
    AddChain({{100, 100}, {300, 100}}, 1.0f);
    AddChain({{3100, 100}, {3300, 100}}, 1.0f);
    if (refused)
      rec.ScriptResult(DDI_CMD_SHADER_PREPARE, 1, 1);
    size_t before = rec.Find(DDI_CMD_SHADER_PREPARE).size();
    Move(10, 10);
    // After the test the untested bit is gone either way, so a refusal leaves 0. The strips are
    // built in both cases.
    EXPECT_EQ(shore->materialState, refused ? 0u : (uint32_t)SHORE_MATERIAL_PASSES);
    EXPECT_EQ(Built().size(), 2u);
    // One test for the whole shore, not one per strip.
    EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size() - before, 1u);
  }
}

// The array is static because ShoreAddModels reads it after this function has returned; being
// static it also starts at zero, so the other chunks are hidden.
const uint32_t *OneVisibleChunk() {
  // The camera's chunk is column 12, row 12; (1, 1) of a ten-cell map lies
  // one chunk right and one row up (rows run down from the largest y).
  static uint32_t rows[25];
  rows[11] = 1u << 13;
  return rows;
}

TEST_F(ShoreFrame, VisibilityGridPicksTheCells) {
  AddChain({{3100, 3100}, {3300, 3100}}, 1.0f);  // cell (1, 1)
  AddChain({{100, 6200}, {300, 6200}}, 1.0f);    // cell (0, 2)
  ShoreSetVisDataProc(OneVisibleChunk);
  // Cell (1, 1) is row 8 from the top, one above the camera, so it maps to row 12 - 1 = 11 and
  // column 12 + 1 = 13, the bit that is set. Cell (0, 2) maps to row 10, column 12, and is left
  // out although it is built.
  Move(100, 2000);  // chunk column 0, row 9 from the top
  ASSERT_EQ(Built().size(), 2u);
  TArray<HHandle> models(8);
  ShoreAddModels(shore, &models);
  ASSERT_EQ(models.Count(), 2u);
  EXPECT_EQ(models[0], ModelAt(1, 1));
}

TEST_F(ShoreFrame, TextureDimensionsComeFromTheImage) {
  ScratchFolder folder;
  std::u16string path = folder.Path("sand.tga");
  // Writes a real image whose sides differ, so swapped dimensions would show.
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{64, 32}, 1, nullptr);
  ASSERT_TRUE(GrImageSaveFile(path.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{64, 32}, 1));
  GrImageFree(bits);
  AddChain({{100, 100}, {300, 100}}, 1.0f, path.c_str());
  AddChain({{100, 100}, {300, 100}}, 1.0f, u"no such shore.dds");
  // Opened before the sizes are asked for, so that the message about the missing file lands in
  // this queue.
  LogQueue *log = LogQueueOpen(0);
  uint32_t dims[2];
  ShoreGetTextureDims(shore->chains[0], dims);
  EXPECT_EQ(dims[0], 64u);
  EXPECT_EQ(dims[1], 32u);
  ShoreGetTextureDims(shore->chains[1], dims);
  EXPECT_EQ(dims[0], 128u);
  EXPECT_EQ(dims[1], 128u);
  // Kept: a second ask reads nothing and says nothing.
  ShoreGetTextureDims(shore->chains[1], dims);
  unsigned severity, firstSeverity = 0;
  std::vector<std::u16string> lines;
  while (const char16_t *m = LogQueueRead(log, &severity)) {
    if (lines.empty())
      firstSeverity = severity;
    lines.push_back(m);
  }
  LogQueueClose(log);
  // One line for three asks: the image that loads says nothing, and the size that could not be
  // read is reported the first time and then kept.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"Could not get texture dimensions for shore texture.\n");
  EXPECT_EQ(firstSeverity, 2u);
}

}  // namespace
