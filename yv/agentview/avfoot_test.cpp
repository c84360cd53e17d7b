/*
 * The tests drive footprints, map data and the walked grid through a fake map API whose answers
 * come from three file statics. The fixture makes a recording device, installs that API and
 * initialises map data before footprints; a test then adds prints and inspects the chunk they land
 * in through its print count, vertices and indices. The last test needs real draw calls instead,
 * so it runs a UI rig on the Direct3D 9 back end and searches the recorded call log.
 */
#include "yv/agentview/avfoot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/event/event.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/ui/uikit.h"

namespace {

// The lambdas in TestMapApi capture nothing, so the answers a test varies live here. SetUp
// restores all three, which keeps one test's changes out of the next.
uint32_t s_surface = 4;
uint32_t s_mapKind = AV_MAP_GAME;
float s_half = 8192;

AvMapApi TestMapApi() {
  AvMapApi m = {};
  m.rect = [](float r[4]) {
    r[0] = r[1] = -s_half;
    r[2] = r[3] = s_half;
  };
  m.missionMap = [] { return s_mapKind; };
  m.missionId = [] { return 5u; };
  // The id is folded into the flags so that a test can see which mission was looked up: id 5 gives
  // 0x40005.
  m.missionRecord = [](uint32_t id, uint32_t *flags, uint32_t *type) {
    *flags = 0x40000 + id;
    *type = 3;
    return true;
  };
  m.surfaceType = [](float, float, int32_t) { return s_surface; };
  // Flat ground at altitude -50, facing up.
  m.ground = [](float, float, int32_t, float *alt, float n[3]) {
    *alt = -50;
    n[0] = n[1] = 0;
    // Up is negative z here, so a smaller z is higher: a print at -51 lies one unit above the
    // ground at -50.
    n[2] = -1;
    return true;
  };
  m.shaderPath = [] { return false; };
  m.textureLoad = [](uint32_t, uint32_t) { return GrBuildSolidTexture(0xFF808080); };
  return m;
}

class AvFootTest : public ::testing::Test {
protected:
  // The statics are reset before AvMapInit, which has to see the default map. The API table is
  // passed by address and not copied: a test may change a field of api later and call
  // FootprintsInit again to have it take effect.
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    s_surface = 4;
    s_mapKind = AV_MAP_GAME;
    s_half = 8192;
    api = TestMapApi();
    AvSetMapApi(&api);
    AvMapInit();
    FootprintsInit();
  }
  // Undoes SetUp in reverse, with the API pointer cleared before the fixture's own table goes
  // away.
  void TearDown() override {
    FootprintsShutdown();
    AvMapRelease();
    AvSetMapApi(nullptr);
    HandleClose(device);
  }

  // Gives the vertices back with the chunk's box.
  static void Unlock(const FootprintChunkInfo &info) {
    const float lo[3] = {-8192, -8192, info.minZ}, hi[3] = {8192, 8192, info.maxZ};
    GrDynasetUnlockVertices(info.dynaset, lo, hi);
  }
  static uint32_t Prints(float x, float y) {
    FootprintChunkInfo info;
    // Chunks are 3,072 units wide. The floor matters left of zero: x = -1000 belongs to chunk -1,
    // while a plain cast would give 0. A chunk that was never made counts as 0 prints.
    if (!FootprintChunkGet((int32_t)std::floor(x / 3072), (int32_t)std::floor(y / 3072), &info))
      return 0;
    return info.prints;
  }
  static void Add(float x, float y, int32_t plane = 0, float size = 1) {
    const float p[3] = {x, y, -50};
    const float facing[2] = {1, 0};
    FootprintAdd(p, plane, facing, size, 0);
  }

  GrRecorder recorder;
  HGrDevice device = nullptr;
  AvMapApi api;
};

TEST_F(AvFootTest, MapDataFollowsLoadAndUnload) {
  EXPECT_EQ(AvMapGetKind(), (uint32_t)AV_MAP_GAME);
  EXPECT_EQ(AvMapGetMissionFlags(), 0x40005u);
  EXPECT_EQ(AvMapGetMissionType(), 3u);
  float g[3];
  AvGroundPoint(g, 10, 20, 0);
  EXPECT_EQ(g[2], -50);
  AvGroundPointBelow(g, 10, 20);
  EXPECT_EQ(g[2], -51);
  // TearDown releases the map a second time, so AvMapRelease has to bear being called twice.
  AvMapRelease();
  EXPECT_EQ(AvMapGetKind(), (uint32_t)AV_MAP_NONE);
  EXPECT_EQ(AvMapGetMissionFlags(), 0u);
}

TEST_F(AvFootTest, PrintsAreSpacedForEveryoneAndSkipSomeGround) {
  // One last-print point for all agents: a second walker 2 units away
  // leaves nothing, 3 units away leaves a print.
  Add(100, 100);
  Add(102, 100);
  EXPECT_EQ(Prints(100, 100), 1u);
  // The refused point at 102 must not become the last print: 103 is only 1 unit from it, but 3
  // from the print at 100.
  Add(103, 100);
  EXPECT_EQ(Prints(100, 100), 2u);

  // Prints counts a whole chunk, so the one case that leaves a print, x = 5000, has chunk (1, 1)
  // to itself. The edge case stands 2 units inside the border at 8192, and a print of size 1 is 14
  // by 7 units, so it would stick out whichever way it is turned.
  struct Case {
    const char *what;
    uint32_t surface;
    int32_t plane;
    float x;
    uint32_t prints;
  } const CASES[] = {
      {"surface 8", 8, 0, -7000, 0},  {"surface 12", 12, 0, -4000, 0},
      {"surface 28", 28, 0, -1000, 0}, {"surface 40", 40, 0, 2000, 0},
      {"surface 44", 44, 0, 5000, 1},  {"a bridge", 4, 1, -7100, 0},
      {"off the map's edge", 4, 0, 8190, 0},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    s_surface = c.surface;
    Add(c.x, 4000, c.plane);
    EXPECT_EQ(Prints(c.x, 4000), c.prints);
  }
}

TEST_F(AvFootTest, PrintLiesOnTheGroundInPiecesOfOneTile) {
  // A print across the corner of four tiles: every piece lies in one tile
  // and on one side of the tile's diagonal.
  Add(96, 96, 0, 2);
  FootprintChunkInfo info;
  ASSERT_TRUE(FootprintChunkGet(0, 0, &info));
  // Two triangles would make 6 indices; more than that shows the print was cut at the tile
  // borders.
  ASSERT_GT(info.indexCount, 6u);
  ASSERT_EQ(FootprintVertexBytes(), 20u);
  const float *v = (const float *)GrDynasetLockVertices(info.dynaset, info.vertexCount);
  float area = 0;
  for (uint32_t t = 0; t < info.indexCount; t += 3) {
    const float *a = v + 5 * info.indices[t], *b = v + 5 * info.indices[t + 1],
                *c = v + 5 * info.indices[t + 2];
    // The piece's tile is taken from its centroid, since a corner may lie exactly on a border,
    // where floor could pick the neighbour.
    float cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3;
    float tx = 96 * std::floor(cx / 96), ty = 96 * std::floor(cy / 96);
    // Tile diagonals run along x - y = a multiple of 96, so a piece that keeps to one side of them
    // has all its x - y values within one such band.
    float td = 96 * std::floor((cx - cy) / 96);
    for (const float *p : {a, b, c}) {
      EXPECT_EQ(p[2], -51);
      EXPECT_GE(p[0], tx - 1e-3f);
      EXPECT_LE(p[0], tx + 96 + 1e-3f);
      EXPECT_GE(p[1], ty - 1e-3f);
      EXPECT_LE(p[1], ty + 96 + 1e-3f);
      EXPECT_GE(p[0] - p[1], td - 1e-3f);
      EXPECT_LE(p[0] - p[1], td + 96 + 1e-3f);
    }
    // Half the cross product of two edges is the triangle's area; fabs makes the winding
    // irrelevant. Overlaps or gaps between pieces would show in the sum.
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
  }
  Unlock(info);
  // The pieces cover the 28 x 14 rectangle exactly.
  EXPECT_NEAR(area, 28 * 14, 0.01);
  // The chunk's height bounds reach 7 units to either side of the ground at -50, which takes in
  // the vertices at -51.
  EXPECT_EQ(info.minZ, -57);
  EXPECT_EQ(info.maxZ, -43);
}

TEST_F(AvFootTest, FullChunkDropsItsOldestPrintsFirst) {
  // Every print sits alike in its tile, so each has the same vertices;
  // print k lies in tile (k % 30, k / 30).
  const int PRINTS = 120;
  FootprintChunkInfo info;
  uint32_t perPrint = 0;
  for (int k = 0; k < PRINTS; ++k) {
    Add(30.0f + 96.0f * (float)(k % 30), 30.0f + 96.0f * (float)(k / 30));
    ASSERT_TRUE(FootprintChunkGet(0, 0, &info));
    if (k == 0)
      perPrint = info.vertexCount;
    ASSERT_LE(info.vertexCount, 512u);
  }
  ASSERT_GT(perPrint, 0u);
  // Only whole prints are kept, hence the integer division. The check below makes sure that the
  // ring really overflows: at 4 vertices a print, 128 would fit and nothing would be dropped.
  const uint32_t kept = 512 / perPrint;
  ASSERT_LT(kept, (uint32_t)PRINTS);
  EXPECT_EQ(info.prints, kept);
  EXPECT_EQ(info.vertexCount, kept * perPrint);

  // The vertices the indices use belong to the newest prints only.
  const float *v = (const float *)GrDynasetLockVertices(info.dynaset, info.vertexCount);
  std::set<int> seen, newest;
  for (uint32_t i = 0; i < info.indexCount; ++i) {
    const float *p = v + 5 * info.indices[i];
    // Turns a vertex back into its print's number. Print 64 is centred on (414, 222), which is
    // tile (4, 2), and 4 + 30 * 2 = 64.
    seen.insert((int)std::floor(p[0] / 96) + 30 * (int)std::floor(p[1] / 96));
  }
  Unlock(info);
  for (int k = PRINTS - (int)kept; k < PRINTS; ++k)
    newest.insert(k);
  EXPECT_EQ(seen, newest);
}

TEST_F(AvFootTest, PrintLargerThanAChunkRingIsSkipped) {
  // 1,400 x 700 units over hundreds of tiles: more pieces than a ring holds.
  Add(-3000, -3000, 0, 100);
  FootprintChunkInfo info;
  // Either outcome will do: no chunk at all, or one without prints. The print would reach x =
  // -3700 at most, well inside the map, so its size is what stops it.
  EXPECT_FALSE(FootprintChunkGet(-1, -1, &info) && info.prints);
  Add(-2000, -2000);
  ASSERT_TRUE(FootprintChunkGet(-1, -1, &info));
  EXPECT_EQ(info.prints, 1u);
  EXPECT_LE(info.vertexCount, 512u);
}

TEST_F(AvFootTest, ChunksNearTheCameraAreKeptLongest) {
  // 257 chunks: the least recently used goes. Chunk (0, 0) was drawn after
  // chunk (2, 0) was made, so chunk (2, 0) goes instead.
  s_half = 65536;
  AvMapInit();
  Add(100, 100);
  Add(6244, 100);
  TArray<HGrModel> models;
  FootprintsCollect(3172, 100, &models);  // both are next to chunk (1, 0)
  EXPECT_EQ(models.Count(), 2u);
  FootprintsCollect(100, 100, nullptr);  // (0, 0) alone, last
  // Each pass makes one new chunk in rows 2 and up, away from the two in row 0. After 254 passes
  // the count is 256, and the farthest row, 14, is still on the map.
  for (int i = 0; FootprintChunkCount() < 256; ++i)
    Add(3072.0f * (float)(i % 20 - 10) + 100, 3072.0f * (float)(i / 20 + 2) + 100);
  FootprintChunkInfo info;
  // Looking a chunk up does not count as using it: chunk (2, 0) is still the one to go.
  EXPECT_TRUE(FootprintChunkGet(2, 0, &info));
  Add(-20000, -20000);
  EXPECT_EQ(FootprintChunkCount(), 256u);
  EXPECT_TRUE(FootprintChunkGet(0, 0, &info));
  EXPECT_FALSE(FootprintChunkGet(2, 0, &info));
}

TEST_F(AvFootTest, EachPathHasItsTextureMaterialAndVertices) {
  // Static so that the textureLoad lambda can reach it without a capture.
  static std::vector<uint32_t> s_loaded;
  struct Case {
    bool shader;
    uint32_t file, stride;
    bool binary;  // the built-in material, not layers
  } cases[] = {{false, 87548, 20, false}, {true, 191423, 56, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shader);
    s_loaded.clear();
    // The plus signs turn both lambdas into plain function pointers, giving the two arms of the
    // conditional one type.
    api.shaderPath = c.shader ? +[] { return true; } : +[] { return false; };
    api.textureLoad = [](uint32_t id, uint32_t flags) {
      s_loaded.push_back(id);
      s_loaded.push_back(flags);
      return GrBuildSolidTexture(0xFF808080);
    };
    // Starts afresh with the changed API. Both passes print on the same spot, which the spacing
    // rule would otherwise refuse the second time.
    FootprintsInit();
    EXPECT_EQ(s_loaded, (std::vector<uint32_t>{c.file, 16}));
    Add(100, 100);
    EXPECT_EQ(FootprintVertexBytes(), c.stride);
    TArray<HGrModel> models;
    FootprintsCollect(100, 100, &models);
    ASSERT_EQ(models.Count(), 1u);
    GrSubmodel *sub = GrModelGetSubmodel(IGrModelFromHandle(models[0]), 0);
    ASSERT_TRUE(sub);
    EXPECT_EQ(DdiShaderIsBinary((uint32_t)sub->shaderId) != 0, c.binary);
  }
}

TEST_F(AvFootTest, WalkedGridKeepsPointsApart) {
  uint32_t w, h;
  const uint16_t *cells = AvGetWalkedGridCells(&w, &h);
  ASSERT_TRUE(cells);
  EXPECT_EQ(w, 15u);  // 16,384 / 1,152 + 1
  EXPECT_EQ(h, 15u);

  // Cell (2, 3) from the corner, at (0.5, 0.25) of it.
  WalkedPathMark(-8192 + 1152 * 2.5f, -8192 + 1152 * 3.25f);
  // A cell packs a set bit, six bits of y and six bits of x, each fraction scaled by 63 and cut:
  // 0.25 gives 15, 0.5 gives 31, together 0x83DF.
  EXPECT_EQ(cells[3 * w + 2], 0x8000 | (15 << 6) | 31);

  // An exact cell corner, then points along the diagonal into the
  // neighbouring cell: closer than 1,152 is refused.
  float x0 = -8192 + 1152 * 8, y0 = -8192 + 1152 * 8;
  WalkedPathMark(x0, y0);
  // Both fractions are 0, so the set bit alone tells this point from an empty cell.
  EXPECT_EQ(cells[8 * w + 8], 0x8000);
  struct Case {
    float distance;
    bool recorded;
  } const CASES[] = {{1151, false}, {1153, true}};
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.distance);
    // Splits the distance evenly over both axes: 1151 becomes about 814 on each, which is less
    // than a cell and so lands in cell (7, 7).
    float d = c.distance / std::sqrt(2.0f);
    WalkedPathMark(x0 - d, y0 - d);
    EXPECT_EQ(cells[7 * w + 7] != 0, c.recorded);
  }
  // A set cell keeps its point; off the map nothing.
  uint16_t before = cells[7 * w + 7];
  WalkedPathMark(x0 - 10, y0 - 10);
  EXPECT_EQ(cells[7 * w + 7], before);
  // These two calls only have to return. NaN fails every comparison, so a bounds check must be
  // written to reject it.
  WalkedPathMark(9000, 0);
  WalkedPathMark(NAN, 0);
}

}  // namespace

namespace {

AvMapApi *s_rigApi = nullptr;

void DrawPrints(const EventRecord *, const void *) {
  // The camera hangs 350 units above the print and looks straight down, so up has to be a
  // horizontal axis; z would be parallel to the view.
  const float eye[3] = {100, 100, -400}, target[3] = {100, 100, -50}, up[3] = {0, 1, 0};
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 4000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  TArray<HGrModel> models;
  FootprintsCollect(100, 100, &models);
  if (models.Count()) {
    GrModelsSetView(models.Count(), models.Ptr());
    GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
  }
}

// The Direct3D back end takes the built-in material: the print is drawn by
// its two programs over the 56-byte vertices, in the terrain's light.
TEST(AvFootRig, ShaderPathDrawsWithTheBuiltInPrograms) {
  static AvMapApi api = TestMapApi();
  api.shaderPath = [] { return true; };
  s_rigApi = &api;
  UiRigOptions options;
  options.backEnd = UI_BACK_END_DX9;
  options.width = 64;
  options.height = 64;
  options.start = [](UiRig *) {
    AvSetMapApi(s_rigApi);
    AvMapInit();
    FootprintsInit();
    const float p[3] = {100, 100, -50}, facing[2] = {1, 0};
    FootprintAdd(p, 0, facing, 1, 0);
    // What the terrain sets for its own materials.
    const float ambient[4] = {0.25f, 0.5f, 0.75f, 1}, full[4] = {0.5f, 0.75f, 1, 1};
    // Shader constants travel as 32-bit words, so memcpy moves the floats' bits over unchanged.
    uint32_t words[4];
    memcpy(words, ambient, sizeof words);
    GrDeviceSetShaderConst(nullptr, GrMatConst("lightAmbient", 1), words);
    memcpy(words, full, sizeof words);
    GrDeviceSetShaderConst(nullptr, GrMatConst("lightDiffusePlusAmbient", 1), words);
    EventHandlerRegister(EVENT_DRAW, DrawPrints, 0);
  };
  options.stop = [](UiRig *) {
    FootprintsShutdown();
    AvMapRelease();
    AvSetMapApi(nullptr);
  };
  UiRig rig(options);
  ASSERT_TRUE(rig.Ok());
  // Clears what start-up logged. The shader creations looked for below must therefore happen
  // during the step, when the print is first drawn.
  D3dRecClearCalls();
  rig.Step(16);
  std::vector<std::string> calls = D3dRecCalls();
  AvFootBlob vs = AvFootBuiltinBlob(FOOT_BLOB_VERTEX), ps = AvFootBuiltinBlob(FOOT_BLOB_PIXEL);
  bool stride56 = false, drawn = false;
  std::string shaders;
  for (const std::string &call : calls) {
    // The stream's object number is not known beforehand, so only the call's beginning and its
    // closing stride are matched.
    if (call.rfind("SetStreamSource(0, #", 0) == 0 && call.find(", 56)") != std::string::npos)
      stride56 = true;
    drawn = drawn || call.rfind("DrawIndexedPrimitive(", 0) == 0;
    if (call.rfind("CreateVertexShader(", 0) == 0 || call.rfind("CreatePixelShader(", 0) == 0)
      shaders += call.substr(0, call.find(')') + 1) + " ";
  }
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(stride56);
  auto has = [&](const std::string &want) {
    return std::find(calls.begin(), calls.end(), want) != calls.end();
  };
  EXPECT_TRUE(has("SetPixelShaderConstantF(0, {0.25, 0.5, 0.75, 1})"));
  EXPECT_TRUE(has("SetPixelShaderConstantF(1, {0.5, 0.75, 1, 1})"));
  // The log gives a program by its token count.
  for (std::string made : {"CreateVertexShader(" + std::to_string(vs.bytes / 4) + ")",
                           "CreatePixelShader(" + std::to_string(ps.bytes / 4) + ")"})
    EXPECT_NE(shaders.find(made), std::string::npos) << shaders;
}

}  // namespace
