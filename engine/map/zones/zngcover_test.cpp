/*
 * Checks atlas packing, the atlas table, cluster builds, material choice and the per-frame updates
 * against a recording graphics device. The packing tests call ZnPackAtlas directly. The others
 * share a fixture with one ZoneGcover, one cluster and a fake prop source: a test fills the table
 * by hand or through the atlas build, adds props, builds clusters, and reads results back from the
 * model or the recorded commands. Table and props must be in place before a build, and a table
 * must be released before it is filled again.
 */
#include "engine/map/zones/zngcover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

std::string Narrow(const char16_t *text) {
  std::string out;
  for (; *text; ++text)
    out += (char)*text;
  return out;
}

// Every line logged while it lives.
struct LogLines {
  LogQueue *queue = LogQueueOpen(0);
  ~LogLines() { LogQueueClose(queue); }
  // Drains the queue, so a second call returns just the lines logged since the first. LogQueueRead
  // also hands back a severity, which the tests do not compare.
  std::vector<std::string> Read() {
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(queue, &severity))
      lines.push_back(Narrow(text));
    return lines;
  }
};

//-----------------------------------------------------------------------------
// Packing

// Every texture inside the atlas at its class's size, none overlapping.
void ExpectPacked(const std::vector<Coord2u> &dims, const std::vector<Coord2u> &pos, Coord2u atlas) {
  // Repeats the packer's size rules apart from the power-of-two test, so sizes within these ranges
  // must have power-of-two sides. 40 x 8 is wider than twice its height and counts as 8 x 8.
  auto slot = [](Coord2u d) {
    bool ok = d.x >= 8 && d.x <= 512 && d.y >= 8 && d.y <= 512 && d.x >= d.y && d.x <= 2 * d.y;
    return ok ? d : Coord2u{8, 8};
  };
  for (size_t i = 0; i < dims.size(); ++i) {
    Coord2u a = slot(dims[i]);
    EXPECT_LE(pos[i].x + a.x, atlas.x) << i;
    EXPECT_LE(pos[i].y + a.y, atlas.y) << i;
    for (size_t j = 0; j < i; ++j) {
      Coord2u b = slot(dims[j]);
      // Two slots are apart when one ends at or before the start of the other on x or on y, so
      // touching edges are fine.
      bool apart = pos[i].x + a.x <= pos[j].x || pos[j].x + b.x <= pos[i].x ||
                   pos[i].y + a.y <= pos[j].y || pos[j].y + b.y <= pos[i].y;
      EXPECT_TRUE(apart) << i << " overlaps " << j;
    }
  }
}

TEST(ZnPackAtlas, Layouts) {
  // Equal classes are placed from the highest index down, which is why the second of two smallest
  // textures gets (0, 0) and the first (8, 0). In the mixed case the node counts are 2, 2, 2 and
  // 1, so the root is class 3, 32 x 16. The 16 x 16 takes the right half, the 16 x 8 the lower
  // part of the left half, and the two 8 x 8 the upper part.
  struct Case {
    const char *name;
    std::vector<Coord2u> dims;
    Coord2u atlas;
    std::vector<Coord2u> positions;  // empty: only checked for overlap
  } cases[] = {
      {"one 8 x 8 in the smallest root", {{8, 8}}, {16, 8}, {{0, 0}}},
      {"one 16 x 8 is the root itself", {{16, 8}}, {16, 8}, {{0, 0}}},
      {"40 x 8 counts as 8 x 8", {{40, 8}}, {16, 8}, {{0, 0}}},
      {"too tall counts as 8 x 8", {{8, 16}, {8, 8}}, {16, 8}, {{8, 0}, {0, 0}}},
      // Larger classes first; a node of odd class splits across, even down.
      {"mixed", {{16, 16}, {8, 8}, {8, 8}, {16, 8}}, {32, 16}, {{16, 0}, {8, 0}, {0, 0}, {0, 8}}},
      {"sixteen 512 x 512 fill the budget", std::vector<Coord2u>(16, {512, 512}), {2048, 2048}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A start value that no case expects, so an entry the packer leaves unwritten cannot match by
    // chance.
    std::vector<Coord2u> pos(c.dims.size(), {999, 999});
    Coord2u atlas = ZnPackAtlas((uint32_t)c.dims.size(), c.dims.data(), pos.data());
    EXPECT_EQ(atlas, c.atlas);
    if (!c.positions.empty()) {
      EXPECT_EQ(pos, c.positions);
    }
    ExpectPacked(c.dims, pos, atlas);
  }
}

TEST(ZnPackAtlas, OverBudgetPutsEverythingAtTheOrigin) {
  LogLines log;
  // Class 12 needs 17 nodes, and halving with rounding up gives 9, 5, 3 and 2 in the classes
  // above, one more than the top class may have. Starting from (7, 7) shows that the zeros are
  // really written.
  std::vector<Coord2u> dims(17, {512, 512}), pos(17, {7, 7});
  EXPECT_EQ(ZnPackAtlas(17, dims.data(), pos.data()), Coord2u(2048, 2048));
  for (const Coord2u &p : pos)
    EXPECT_EQ(p, Coord2u(0, 0));
  EXPECT_EQ(log.Read(), std::vector<std::string>{"Maximum groundcover texture budget exceeded"});
}

// Random mixes of the size codes' dimensions always pack without overlap,
// into an atlas no larger than twice their area.
TEST(ZnPackAtlas, RandomMixesNeverOverlap) {
  std::mt19937 random(53);
  for (int round = 0; round < 200; ++round) {
    uint32_t n = 1 + random() % 40;
    std::vector<Coord2u> dims, pos(n);
    uint64_t area = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t k = random() % 13;
      dims.push_back({8u << ((k + 1) >> 1), 8u << (k >> 1)});
      area += (uint64_t)dims.back().x * dims.back().y;
    }
    Coord2u atlas = ZnPackAtlas(n, dims.data(), pos.data());
    // A 2048 x 2048 result alone does not mean failure, since a mix that just fits gets that size
    // too; the area tells the two apart.
    if (atlas == Coord2u(2048, 2048) && area > 2048u * 2048u)
      continue;  // over the budget
    SCOPED_TRACE(round);
    ExpectPacked(dims, pos, atlas);
    // The root is the smallest class that covers the total area, and each class is twice the one
    // before, so the atlas stays within twice the area. 128 is the area of the smallest atlas, 16
    // x 8.
    EXPECT_LE((uint64_t)atlas.x * atlas.y, std::max<uint64_t>(2 * area, 128));
  }
}

//-----------------------------------------------------------------------------
// Graphics fixtures

constexpr uint32_t ALL_CAPS = 0x200 | 0x80000 | 0x8000 | 0x800000;
const float kRect[4] = {-6144, -6144, 6144, 6144};

struct ZonesDeleter {
  void operator()(Zones *zones) const { ZnDestroy(zones); }
};
using ZonesPtr = std::unique_ptr<Zones, ZonesDeleter>;

// Props by cell and a light map per request.
class FakeSource : public ZoneClusterSource {
public:
  // Uses find rather than operator[] so that asking for an empty cell does not insert one. The
  // returned pointer holds through a build, because the tests change the cells just between
  // builds.
  uint32_t CellProps(int32_t x, int32_t y, const ZoneProp **props) override {
    auto it = cells.find({x, y});
    if (it == cells.end())
      return 0;
    *props = it->second.data();
    return (uint32_t)it->second.size();
  }
  HGrTexture LightTexture(uint32_t column, uint32_t row) override {
    // Recorded before the refusal below, so a request shows up even when no light map is given.
    lightAsked.push_back({column, row});
    if (!giveLight)
      return nullptr;
    static uint32_t texels[16];
    void *bits = texels;
    return GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
  }
  // Without f the prop faces +y with up at -z, the frame for which the build's rotation is the
  // identity. A further Add to the same cell may move its props in memory.
  void Add(int32_t x, int32_t y, uint32_t index, const float p[3], const float f[3] = nullptr) {
    ZoneProp prop = {};
    prop.groundcover = index;
    memcpy(prop.position, p, 12);
    const float forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    memcpy(prop.forward, f ? f : forward, 12);
    memcpy(prop.up, up, 12);
    cells[{x, y}].push_back(prop);
  }
  std::map<std::pair<int32_t, int32_t>, std::vector<ZoneProp>> cells;
  std::vector<std::pair<uint32_t, uint32_t>> lightAsked;
  bool giveLight = true;
};

// An upright quad 32 units wide and high, standing on its origin.
HGrGeoset Quad() {
  struct Vertex {
    float p[3], n[3], t[2];
  };
  // Four vertices per quad let the tests count merged instances: 4 vertices mean one prop, 8 mean
  // two.
  const Vertex v[4] = {{{-16, 0, 0}, {0, -1, 0}, {0, 1}},
                       {{16, 0, 0}, {0, -1, 0}, {1, 1}},
                       {{-16, 0, -32}, {0, -1, 0}, {0, 0}},
                       {{16, 0, -32}, {0, -1, 0}, {1, 0}}};
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, v, 6, idx, 0);
}

// A test gets its own device, gcover, cluster and source. The cluster starts zeroed because the
// first build closes whatever model handle it finds there.
class ZnClusterTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    Caps(ALL_CAPS);
    ASSERT_TRUE(GrDeviceValidate(device));
  }
  void TearDown() override {
    // Frees the table and atlas along with the model, so a test that stops early needs no cleanup
    // of its own. The device is closed last.
    ZnReleaseClusters(&gcover, &cluster, 1);
    // The loader is static in zngcover.cpp and would otherwise stay installed for the next test.
    ZnSetClusterPartsProc(nullptr);
    HandleClose(device);
  }
  void Caps(uint32_t caps) {
    // Changes the value that ZnClusterMaterial queries at each call, so a test can switch between
    // kinds of device from one build to the next.
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_DEVICE_CAPS, caps);
  }
  // A table of `n` plain models (flag as given) in an atlas of its own.
  void Table(uint32_t n, uint32_t flag) {
    // Overwrites the geoset and atlas handles without closing them, so an earlier table must have
    // been released.
    gcover.texTable.SetCount(n + 1);
    gcover.texTable[0] = ZoneTexEntry{};
    for (uint32_t i = 1; i <= n; ++i) {
      ZoneTexEntry &e = gcover.texTable[i];
      e.geoset = Quad();
      // Model 1 gets the left half of the atlas width and model 2 the right half, each a quarter
      // of the height. A third model would start at u = 1, past the edge.
      const float r0[3] = {0.5f, 0, 0.5f * (float)(i - 1)}, r1[3] = {0, 0.25f, 0};
      memcpy(e.atlasRow0, r0, 12);
      memcpy(e.atlasRow1, r1, 12);
      e.flag = flag;
    }
    gcover.atlas = GrTextureCreateModifiable(GR_FORMAT_DXT3, {32, 16}, 0, 0x40);
  }
  // The merged vertices of the cluster's model: position and three sets.
  struct MergedVertex {
    // Must match the vertex format requested in Vertices, position and then three sets of two
    // floats, because the vertices are written straight into an array of this type.
    float p[3], t[3][2];
  };
  std::vector<MergedVertex> Vertices(HGrModel model) {
    CGrModel *object = IGrModelFromHandle(model);
    const CGrGeoset *geoset = IGrGeosetFromObject(GrModelGetSubmodelGeometry(object, 0));
    uint32_t n = IGrGeosetGetVertexTotal(geoset);
    std::vector<MergedVertex> out(n);
    std::vector<uint16_t> indices(IGrGeosetGetIndexCount(geoset));
    uint32_t base = 0, at = 0;
    IGrGeosetAppend(geoset, out.data(), GR_FVF_POSITION | GR_FVF_TEXCOORDS(3), indices.data(),
                    &base, &at, nullptr, nullptr);
    return out;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  ZoneGcover gcover;
  ZoneCluster cluster = {};
  FakeSource source;
};

//-----------------------------------------------------------------------------
// Atlas build

// A fake model loader: the first name loads with a model of its own and
// texture 1, shared with nothing; the others are left to the quad.
HGrGeoset s_loadedGeoset;
// Reports two textures but leaves slot 0 empty, so the build has to put the first quad's texture
// into that gap. Entries after the first keep the null and 0 they came with, which is how a loader
// says it has no model for a name.
void LoadFirst(uint32_t count, const char16_t *const *, HGrGeoset *geosets, uint32_t *textureCount,
               const Coord2u *dims, uint32_t *texIndex, HGrTexture *textures, uint32_t *flags) {
  ASSERT_GE(count, 1u);
  geosets[0] = s_loadedGeoset;
  // 64 blocks of 16 bytes are enough for 32 x 32 texels; the test gives the first name 16 x 16,
  // which takes 16 blocks.
  static uint8_t dxt[64 * 16];
  void *bits = dxt;
  textures[1] = GrTextureCreate(&bits, GR_FORMAT_DXT3, dims[0], 1, 0);
  texIndex[0] = 1;
  flags[0] = ZONE_TEX_TWO_PROGRAMS;
  *textureCount = 2;
}

TEST_F(ZnClusterTest, AtlasTableFollowsTheLevel0NamesInUse) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  // Two definitions: grass (level 0: "a", "b"; level 1: "tree") and a
  // second naming "B" again and "c"; a third, unused, names "d".
  uint32_t fadeClass[2] = {0, 0};
  float radius[2] = {3, 20}, spacing[2] = {0, 0}, density[2] = {1, 1}, scale[2] = {0, 0};
  uint8_t pattern[2] = {0, 0};
  // In each definition the first two names belong to level 0 and the third to level 1, so neither
  // tree nor x may appear in the collected list.
  uint32_t modelCount[2] = {2, 1}, flags[3] = {0, 0, 0};
  float cumProb[3] = {0.5f, 1, 1};
  const char16_t first[] = u"a\0b\0tree", second[] = u"B\0c\0x", third[] = u"d\0e\0y";
  ZoneDefDesc desc = {2, fadeClass, radius, spacing, density, scale, pattern, modelCount, cumProb, flags, first};
  // In use as if zones held them; given back before the zones go.
  ZoneDef *used[2];
  used[0] = ZnDefCreate(zones.get(), 0, nullptr, desc);
  desc.names = second;
  used[1] = ZnDefCreate(zones.get(), 0, nullptr, desc);
  // The collector passes over definitions without references, and no zone exists here to hold one,
  // so the counts are raised by hand.
  used[0]->refCount = used[1]->refCount = 1;
  desc.names = third;
  ZnDefCreate(zones.get(), 0, nullptr, desc);
  TArray<const char16_t *> names{16};
  ZnCollectGroundcoverNames(zones.get(), &names);
  ASSERT_EQ(names.Count(), 3u);
  EXPECT_EQ(Narrow(names[0]), "a");
  // B in the second definition matches b without regard to case, so the first spelling stays and c
  // moves up to third place.
  EXPECT_EQ(Narrow(names[1]), "b");
  EXPECT_EQ(Narrow(names[2]), "c");

  // Size codes 2 (16 x 16), 0 (8 x 8), 1 (16 x 8).
  const char16_t *list[3] = {u"a", u"b", u"c"};
  const uint8_t codes[3] = {2, 0, 1};
  ZnGroundcoverRegister(zones.get(), list, codes, 3);
  s_loadedGeoset = Quad();  // the table takes it over
  ZnSetClusterPartsProc(LoadFirst);
  ZnBuildGroundcoverAtlas(zones.get(), &gcover);

  // Textures: 0 "b" (8 x 8, the first empty slot), 1 "a" (16 x 16), 2 "c"
  // (16 x 8): the "mixed" packing less one 8 x 8 gives a 32 x 16 atlas
  // with a at (16, 0), c at (0, 8) and b at (0, 0).
  ASSERT_EQ(gcover.texTable.Count(), 4u);
  EXPECT_NE(gcover.atlas, nullptr);
  EXPECT_EQ(gcover.texTable[0].geoset, nullptr);
  EXPECT_EQ(gcover.texTable[1].geoset, s_loadedGeoset);
  EXPECT_EQ(gcover.texTable[1].flag, ZONE_TEX_TWO_PROGRAMS);
  // The rows of a, b and c in name order. a is 16 of 32 wide at x 16, hence 0.5 and 0.5; c is 8 of
  // 16 high at y 8, hence 0.5 and 0.5.
  struct Want {
    float row0[3], row1[3];
  } want[3] = {{{0.5f, 0, 0.5f}, {0, 1, 0}},
               {{0.25f, 0, 0}, {0, 0.5f, 0}},
               {{0.5f, 0, 0}, {0, 0.5f, 0.5f}}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ZoneTexEntry &e = gcover.texTable[i + 1];
    EXPECT_NE(e.geoset, nullptr);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(e.atlasRow0[k], want[i].row0[k]);
      EXPECT_FLOAT_EQ(e.atlasRow1[k], want[i].row1[k]);
    }
  }
  EXPECT_EQ(gcover.texTable[2].flag, 0u);
  used[0]->refCount = used[1]->refCount = 0;
}

TEST_F(ZnClusterTest, NoGroundcoverBuildsNoAtlas) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  ZnBuildGroundcoverAtlas(zones.get(), &gcover);
  EXPECT_EQ(gcover.texTable.Count(), 0u);
  EXPECT_EQ(gcover.atlas, nullptr);
}

//-----------------------------------------------------------------------------
// Cluster build

TEST_F(ZnClusterTest, BlockWithoutGroundcoverGetsNoModel) {
  Table(1, 0);
  const float p[3] = {100, 100, -5};
  source.Add(0, 0, 0, p);
  source.Add(3, 3, 0, p);
  ZnBuildCluster(&gcover, &source, 0, 0, -64, 64, &cluster);
  EXPECT_EQ(cluster.model, nullptr);
  // The build returns on an empty instance list before it comes to ask for a light map.
  EXPECT_TRUE(source.lightAsked.empty());
}

TEST_F(ZnClusterTest, InstancesArePlacedByTheirFrames) {
  Table(2, 0);
  const float p1[3] = {1000, 2000, -40}, p2[3] = {1100, 2100, -20}, p3[3] = {1200, 2050, -60};
  const float east[3] = {1, 0, 0};
  // (10, 20) and (13, 23) are the first and last cells of the block, visited in that order, so
  // vertices 0 to 3 belong to the first prop and 4 to 7 to the second.
  source.Add(10, 20, 1, p1);
  source.Add(13, 23, 2, p2, east);
  source.Add(12, 21, 0, p3);  // not groundcover: neither drawn nor counted
  source.Add(14, 20, 1, p3);  // the next block
  ZnBuildCluster(&gcover, &source, 10, 20, -64, 64, &cluster);
  ASSERT_NE(cluster.model, nullptr);
  EXPECT_EQ(cluster.opacity, 255);
  EXPECT_FLOAT_EQ(cluster.centre[0], 96 * 10 + 192);
  EXPECT_FLOAT_EQ(cluster.centre[1], 96 * 20 + 192);
  // The mean of -40 and -20. Counting the prop with index 0 as well would give -40.
  EXPECT_FLOAT_EQ(cluster.meanZ, -30);
  // The light map of the chunk of columns 64 to 95 and rows 32 to 63.
  ASSERT_EQ(source.lightAsked.size(), 1u);
  // Column 10 + 64 = 74. The block's top edge is at 24, so the row is 64 - 24 = 40.
  EXPECT_EQ(source.lightAsked[0], std::make_pair(74u, 40u));
  EXPECT_FLOAT_EQ(cluster.lightOffset[0], -96.0f * 0);
  EXPECT_FLOAT_EQ(cluster.lightOffset[1], -96.0f * 0);

  std::vector<MergedVertex> v = Vertices(cluster.model);
  ASSERT_EQ(v.size(), 8u);
  // Facing +y the quad stands as made; facing +x it turns a quarter.
  const float want[8][3] = {{984, 2000, -40},  {1016, 2000, -40}, {984, 2000, -72},
                            {1016, 2000, -72}, {1100, 2116, -20}, {1100, 2084, -20},
                            {1100, 2116, -52}, {1100, 2084, -52}};
  // For the prop facing +x, the quad's corner (-16, 0, 0) lands at y 2100 + 16 = 2116 while x
  // stays 1100.
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(v[i].p[k], want[i][k]) << i << " " << k;
  // Atlas coordinates through the entry's rows: model 2 sits at u 0.5.
  EXPECT_FLOAT_EQ(v[1].t[0][0], 0.5f);
  EXPECT_FLOAT_EQ(v[1].t[0][1], 0.25f);
  EXPECT_FLOAT_EQ(v[5].t[0][0], 1.0f);
  // Render layer 8, white, with the identity as its world transform.
  CGrModel *object = IGrModelFromHandle(cluster.model);
  EXPECT_EQ(GrModelGetSubmodel(object, 0)->color, 0xFFFFFFFFu);
  const GrMatrix *world = GrModelGetWorldTransform(object, 0);
  EXPECT_FLOAT_EQ(world->m[0][0], 1);
  EXPECT_FLOAT_EQ(world->m[0][3], 0);
}

TEST_F(ZnClusterTest, LightMapOffsetsFollowTheTerrainChunk) {
  Table(1, 0);
  // tx and ty are the negated world positions of the chunk's left and bottom edges. For the block
  // at (0, -64) the top is -60 and the row 124, in the chunk that starts at row 96. Its bottom
  // edge is 64 - 96 - 32 = -64 cells, so ty is 6144.
  struct Case {
    int32_t x0, y0, mapX0, mapY1;
    float tx, ty;
    uint32_t column, row;
  } cases[] = {
      {-64, 60, -64, 64, 6144, -3072, 0, 0},
      {-32, 28, -64, 64, 3072, 0, 32, 32},
      {-36, 0, -64, 64, 6144, 0, 28, 60},
      {0, -64, -64, 64, 0, 6144, 64, 124},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.y0);
    source.cells.clear();
    source.lightAsked.clear();
    const float p[3] = {0, 0, 0};
    source.Add(c.x0, c.y0, 1, p);
    ZnBuildCluster(&gcover, &source, c.x0, c.y0, c.mapX0, c.mapY1, &cluster);
    EXPECT_FLOAT_EQ(cluster.lightOffset[0], c.tx);
    EXPECT_FLOAT_EQ(cluster.lightOffset[1], c.ty);
    ASSERT_EQ(source.lightAsked.size(), 1u);
    EXPECT_EQ(source.lightAsked[0], std::make_pair(c.column, c.row));
  }
}

// A prop naming a table entry that does not exist is left out with a log
// line instead of reading past the table.
TEST_F(ZnClusterTest, IndexPastTheTableIsSkipped) {
  Table(1, 0);
  const float p[3] = {0, 0, -10};
  source.Add(0, 0, 5, p);
  source.Add(1, 0, 1, p);
  LogLines log;
  ZnBuildCluster(&gcover, &source, 0, 0, -64, 64, &cluster);
  ASSERT_NE(cluster.model, nullptr);
  EXPECT_EQ(Vertices(cluster.model).size(), 4u);
  EXPECT_EQ(log.Read(), std::vector<std::string>{"Zones: groundcover index 5 has no model"});
}

//-----------------------------------------------------------------------------
// Materials

TEST_F(ZnClusterTest, MaterialFollowsTheDevice) {
  // The cases walk through the branches of ZnClusterMaterial. Without 0x200 the stored materials
  // are used; without the shading bits, the light map or a passed validation the single layer is.
  // In the expected flags 0x2 stands for the light map and 0x1 for the sway.
  struct Case {
    const char *name;
    uint32_t caps;
    bool light, twoPrograms;
    uint32_t rejections;
    uint8_t flags;
    uint32_t mapFlags = 0;
  } cases[] = {
      {"programs, both", ALL_CAPS, true, true, 0, 0x3},
      {"programs, pixel only", ALL_CAPS, true, false, 0, 0x2},
      {"no shading bits", 0x200 | 0x80000, true, true, 0, 0},
      {"stored, both", 0x8000 | 0x800000, true, true, 0, 0x3},
      {"stored, pixel only", 0x8000 | 0x800000, true, false, 0, 0x2},
      {"stored alternate, both", 0x8000 | 0x800000, true, true, 0, 0x3, 0x20},
      {"stored alternate, pixel only", 0x8000 | 0x800000, true, false, 0, 0x2, 0x20},
      {"no light map", ALL_CAPS, false, true, 0, 0},
      {"rejected", ALL_CAPS, true, true, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Releasing the clusters does not reset this state, so each round has to ask for validation
    // again.
    gcover.materialState = ZONE_MATERIAL_VALIDATE;
    gcover.mapFlags = c.mapFlags;
    Table(1, c.twoPrograms ? ZONE_TEX_TWO_PROGRAMS : 0);
    Caps(c.caps);
    // A scripted result for the shader preparation makes validation fail, which sends the build to
    // the single layer.
    if (c.rejections)
      rec.ScriptResult(DDI_CMD_SHADER_PREPARE, 1, c.rejections);
    source.cells.clear();
    source.giveLight = c.light;
    const float p[3] = {300, 400, 0};
    source.Add(0, 0, 1, p);
    ZnBuildCluster(&gcover, &source, 0, 0, -64, 64, &cluster);
    ASSERT_NE(cluster.model, nullptr);
    EXPECT_EQ(cluster.flags, c.flags);
    // A swaying cluster carries the sway inputs in two more sets: zeros
    // for a model without weights, the instance's position.
    std::vector<MergedVertex> v = Vertices(cluster.model);
    ASSERT_EQ(v.size(), 4u);
    if (c.flags & CLUSTER_FLAG_TWO_PROGRAMS) {
      // Vertex 2 is a top corner of the quad and lies at x 284, so 300 in set 2 shows that the
      // prop's position was stored and not the vertex's.
      EXPECT_EQ(v[2].t[1][1], 0);
      EXPECT_EQ(v[2].t[2][0], 300);
      EXPECT_EQ(v[2].t[2][1], 400);
    }
    // Closes this round's handles before Table writes new ones over them.
    ZnReleaseClusters(&gcover, &cluster, 1);
    rec.Clear();
  }
}

// The programmed material is validated once per map: after a rejection
// every later block takes the single layer without asking again.
TEST_F(ZnClusterTest, RejectedProgramsAreNotTriedAgain) {
  Table(1, ZONE_TEX_TWO_PROGRAMS);
  rec.ScriptResult(DDI_CMD_SHADER_PREPARE, 1, 1);
  const float p[3] = {0, 0, 0};
  ZoneCluster clusters[3] = {};
  for (int i = 0; i < 3; ++i) {
    source.Add(4 * i, 0, 1, p);
    ZnBuildCluster(&gcover, &source, 4 * i, 0, -64, 64, &clusters[i]);
    EXPECT_EQ(clusters[i].flags, 0);
  }
  // One preparation for three builds: the first failure set the state to 0, and the other two
  // skipped the programs.
  EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size(), 1u);
  EXPECT_EQ(gcover.materialState, 0u);
  ZnReleaseClusters(&gcover, clusters, 3);

  // An accepted one is validated once too and then shared.
  gcover.materialState = ZONE_MATERIAL_VALIDATE;
  Table(1, ZONE_TEX_TWO_PROGRAMS);
  rec.Clear();
  for (int i = 0; i < 3; ++i) {
    ZnBuildCluster(&gcover, &source, 4 * i, 0, -64, 64, &clusters[i]);
    EXPECT_EQ(clusters[i].flags, CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_TWO_PROGRAMS);
  }
  EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size(), 1u);
  EXPECT_EQ(gcover.materialState, (uint32_t)ZONE_MATERIAL_VALID);
  ZnReleaseClusters(&gcover, clusters, 3);
}

//-----------------------------------------------------------------------------
// Per frame

TEST_F(ZnClusterTest, FadeOverTheLastStretchOfTheWindow) {
  // Factor 1 fades from 1440 to 2208 and factor 2 from 7200 to 7968. (1200, 1600) is 2000 units
  // away, so 255 * (1 - 560 / 768) = 69.06 becomes 69. At 2207 the value 0.33 already rounds to 0.
  struct Case {
    uint32_t factor;
    float dx, dy;  // camera from the block's centre
    uint8_t opacity;
  } cases[] = {
      {1, 0, 0, 255},    {1, 1440, 0, 255}, {1, 0, -1824, 128}, {1, 1200, 1600, 69},
      {1, 2207, 0, 0},   {1, 2208, 0, 0},   {1, 9000, 0, 0},    {2, 7200, 0, 255},
      {2, 7584, 0, 128}, {2, 0, 7968, 0},
  };
  Table(1, 0);
  const float p[3] = {0, 0, 0};
  source.Add(0, 0, 1, p);
  ZnBuildCluster(&gcover, &source, 0, 0, -64, 64, &cluster);
  ASSERT_NE(cluster.model, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << " " << c.dx << " " << c.dy);
    // The factor is read at each fade call, so one built cluster serves for both windows.
    gcover.distanceFactor = c.factor;
    const float camera[2] = {192 + c.dx, 192 + c.dy};
    ZnUpdateClusterFade(&gcover, &cluster, camera);
    EXPECT_EQ(cluster.opacity, c.opacity);
    EXPECT_EQ(GrModelGetSubmodel(IGrModelFromHandle(cluster.model), 0)->color,
              (uint32_t)c.opacity << 24 | 0xFFFFFF);
  }
  EXPECT_FLOAT_EQ(ZnClusterFadeEnd(1), 2208);
  EXPECT_FLOAT_EQ(ZnClusterFadeEnd(2), 7968);
}

TEST_F(ZnClusterTest, WindPhaseWrapsAtTwoPi) {
  ZnSetWindConstant(&gcover, 1, 4);
  EXPECT_FLOAT_EQ(gcover.swayPhase, 4);
  ZnSetWindConstant(&gcover, 1, 4);
  // The expected value uses the same double constant as the code, a float 2 pi widened, so both
  // sides wrap at the same point.
  EXPECT_FLOAT_EQ(gcover.swayPhase, (float)(8 - 6.2831854820251465));
  ZnSetWindConstant(&gcover, 0.5f, 0);
  EXPECT_FLOAT_EQ(gcover.swayPhase, (float)(8 - 6.2831854820251465));
  EXPECT_EQ(gcover.afsId, GrMatConstGetId("znAfs"));
}

// The light map's transform takes the view-space position the programs
// feed it back to the world and onto the terrain chunk holding the block.
TEST_F(ZnClusterTest, LightMapTransformMapsViewPositionsOntoTheChunk) {
  Table(1, 0);
  const float p[3] = {0, 0, 0};
  source.Add(40, 8, 1, p);
  ZnBuildCluster(&gcover, &source, 40, 8, -64, 64, &cluster);
  ASSERT_TRUE(cluster.flags & CLUSTER_FLAG_MULTITEXTURED);
  // Column 40 + 64 = 104 lies in the chunk from column 96, whose left edge is cell 32, at 3072
  // units.
  EXPECT_FLOAT_EQ(cluster.lightOffset[0], -3072);
  EXPECT_FLOAT_EQ(cluster.lightOffset[1], 0);
  // The view has to be in place before the cluster's transform is set, because its inverse is
  // taken from the current matrix.
  GrTransformPush(GR_TRANSFORM_VIEW);
  const float eye[3] = {3500, -800, -900}, target[3] = {4200, 1500, 0}, up[3] = {0, 0, -1};
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  ZnSetClusterTexTransform(&cluster);
  uint32_t count = 0;
  const GrMatrix *matrices = nullptr;
  GrModelGetTextureTransforms(IGrModelFromHandle(cluster.model), &count, &matrices);
  ASSERT_GE(count, 1u);
  // The second point is the chunk's top left corner, expected at u = 0 and v = 0.
  const float world[3][3] = {{4000, 1000, -30}, {3072, 3072, 0}, {6000, 2000, -500}};
  for (const auto &w : world) {
    float point[1][3] = {{w[0], w[1], w[2]}}, uv[3];
    // The point goes into view space first, and the stored matrix then has to undo the view before
    // mapping it onto the chunk. The heights differ between the points and must not affect u or v.
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, point);
    GrMatrixTransformPoint(uv, &matrices[0], point[0]);
    EXPECT_NEAR(uv[0], (w[0] - 3072) / 3072, 1e-4) << w[0];
    EXPECT_NEAR(uv[1], 1 - w[1] / 3072, 1e-4) << w[1];
  }
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

TEST_F(ZnClusterTest, LightMapTransformNeedsTheMultitexturedMaterial) {
  Table(1, 0);
  // Without the shading bits the build falls through to the single layer, so
  // CLUSTER_FLAG_MULTITEXTURED stays unset.
  Caps(0x200);  // single layer
  const float p[3] = {0, 0, 0};
  source.Add(0, 0, 1, p);
  ZnBuildCluster(&gcover, &source, 0, 0, -64, 64, &cluster);
  ASSERT_NE(cluster.model, nullptr);
  // The pattern is part of the assertion's message. The death test runs the call in a child
  // process, so the fixture here carries on to its normal teardown.
  EXPECT_DEATH(ZnSetClusterTexTransform(&cluster), "CLUSTER_FLAG_MULTITEXTURED");
}

}  // namespace
