#include "engine/map/sight/sight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/zones/zones.h"

namespace {

const uint32_t GUID[4] = {5, 6, 7, 8};
const float MAP_RECT[4] = {-1000, -1000, 1000, 1000};

// Collision data of the fake model files: per solid its flags and planes.
struct FakeSolid {
  uint8_t flags;
  std::vector<ModelPlane> planes;
};

std::map<std::u16string, std::vector<FakeSolid>> s_models;
int s_openCount;

FakeSolid Box(uint8_t flags, float hx, float hy, float hz) {
  return {flags,
          {{{1, 0, 0, -hx}}, {{-1, 0, 0, -hx}}, {{0, 1, 0, -hy}}, {{0, -1, 0, -hy}},
           {{0, 0, 1, -hz}}, {{0, 0, -1, -hz}}}};
}

const StModelProcs FAKE_MODELS = {
    [](const char16_t *name) -> void * {
      auto found = s_models.find(name);
      if (found == s_models.end())
        return nullptr;
      ++s_openCount;
      return &found->second;
    },
    [](void *handle, TArray<uint8_t> *flags, TArray<uint32_t> *counts, TArray<ModelPlane> *planes) {
      for (const FakeSolid &solid : *static_cast<std::vector<FakeSolid> *>(handle)) {
        flags->Add(solid.flags);
        counts->Add((uint32_t)solid.planes.size());
        planes->Append(solid.planes.data(), (uint32_t)solid.planes.size());
      }
    },
    [](void *) { --s_openCount; },
};

class Sight : public testing::Test {
protected:
  void SetUp() override {
    s_models = {
        {u"cube.mdl", {Box(8, 0.5f, 0.5f, 0.5f)}},
        {u"cube9.mdl", {Box(9, 0.5f, 0.5f, 0.5f)}},
        {u"cube4.mdl", {Box(4, 0.5f, 0.5f, 0.5f)}},
        {u"big.mdl", {Box(8, 600, 600, 10)}},
        {u"sliver.mdl", {Box(8, 1, 1, 1), {8, {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}}}}},
    };
    s_openCount = 0;
    StSetModelProcs(&FAKE_MODELS);
  }
  void TearDown() override {
    StSetModelProcs(nullptr);
    StDestroy(m_sight);
    EXPECT_EQ(s_openCount, 0);  // every opened model closed
  }

  // Builds the lists into a Bloated chunk and loads it.
  void Build(const std::vector<PropSightRecord> &props, const std::vector<ZonePlacement> &zones = {}) {
    TArray<uint8_t> nodes, placements, models;
    StBuild(MAP_RECT, (uint32_t)props.size(), props.data(), (uint32_t)zones.size(), zones.data(),
            &nodes, &placements, &models);
    m_nodes.assign(nodes.Ptr(), nodes.Term());
    m_placementBytes = placements.Count();
    m_modelBytes = models.Count();
    m_chunk = Chunk(nodes, placements, models);
    StDestroy(m_sight);
    m_sight = StLoad(GUID, MAP_RECT, (uint32_t)m_chunk.size(), m_chunk.data());
    ASSERT_TRUE(m_sight);
  }

  static std::vector<uint8_t> Chunk(const TArray<uint8_t> &nodes, const TArray<uint8_t> &placements,
                                    const TArray<uint8_t> &models) {
    TArray<uint8_t> out;
    MsAppendU32(&out, ST_MAGIC);
    MsAppendU32(&out, ST_VERSION);
    const TArray<uint8_t> *parts[3] = {&nodes, &placements, &models};
    for (uint32_t tag = 0; tag < 3; ++tag) {
      MsChunkBegin(MAP_STAGE_BLOAT, tag, parts[tag]->Count(), nullptr, &out);
      out.Append(parts[tag]->Ptr(), parts[tag]->Count());
    }
    MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Term());
  }

  // A node as stored: children, split and placement indices.
  struct Node {
    uint32_t child[2];
    float split;
    std::vector<uint32_t> placements;
  };
  Node NodeAt(uint32_t offset) const {
    Node n;
    const uint8_t *p = m_nodes.data() + offset;
    n.child[0] = ByteGetLe32(p);
    n.child[1] = ByteGetLe32(p + 4);
    n.split = MsGetFloat(p + 8);
    for (uint32_t i = 0; i < ByteGetLe32(p + 12); ++i)
      n.placements.push_back(ByteGetLe32(p + 16 + 4 * i));
    return n;
  }

  bool Query(const std::vector<float> &from, const std::vector<float> &to, uint32_t flags,
             float *nearest, float radius = 0) {
    return StQueryLineOfSight(m_sight, from.data(), to.data(), flags, nearest, radius);
  }

  StSight *m_sight = nullptr;
  std::vector<uint8_t> m_chunk;
  std::vector<uint8_t> m_nodes;
  uint32_t m_placementBytes = 0;
  uint32_t m_modelBytes = 0;
};

PropSightRecord Prop(const char16_t *name, float x, float y, uint32_t id = 0xFFFFFFFF,
                     uint32_t flags = 0, float scale = 1) {
  return {name, {x, y, 0}, {0, 1, 0}, {0, 0, 1}, scale, id, flags, 0};
}

TEST_F(Sight, AMapWithoutSolidsGivesOneEmptyRoot) {
  // No props; a prop without collision data; one whose only solid has two
  // planes (no corners); one left out by its flags.
  for (const auto &props : std::vector<std::vector<PropSightRecord>>{
           {}, {Prop(u"nothing.mdl", 0, 0)}, {Prop(u"sliver.mdl", 0, 0)},
           {Prop(u"cube.mdl", 0, 0, 7, 0x80)}}) {
    Build(props);
    ASSERT_EQ(m_nodes.size(), 16u);
    Node root = NodeAt(0);
    EXPECT_EQ(root.child[0], 0u);
    EXPECT_EQ(root.child[1], 0u);
    EXPECT_EQ(root.split, 0.0f);
    EXPECT_TRUE(root.placements.empty());
    EXPECT_EQ(m_placementBytes, 0u);
    EXPECT_EQ(m_modelBytes, 0u);
    EXPECT_EQ(m_sight->stamps.Count(), 0u);
    EXPECT_EQ(m_sight->states.Count(), 0u);
    float nearest = 5;
    EXPECT_FALSE(Query({-10, 0, 0}, {10, 0, 0}, 0, &nearest));
  }
}

TEST_F(Sight, TheSixthSmallPlacementSplitsTheRoot) {
  // Three small cubes on the low side of x = 0 and two on the high side,
  // then one straddling it. The model is stored once, the straddler once,
  // listed in both children.
  std::vector<PropSightRecord> props;
  for (int i = 0; i < 5; ++i)
    props.push_back(Prop(u"cube.mdl", i < 3 ? -100.0f - 10 * i : 100.0f + 10 * i, 50, 10 + i));
  Build(props);
  EXPECT_EQ(NodeAt(0).placements.size(), 5u);
  EXPECT_EQ(NodeAt(0).child[0], 0u);

  props.push_back(Prop(u"CUBE.MDL", 0, 50, 20));
  Build(props);
  Node root = NodeAt(0);
  EXPECT_TRUE(root.placements.empty());
  ASSERT_TRUE(root.child[0] && root.child[1]);
  // Pre-order with the high child first.
  EXPECT_EQ(root.child[1], 16u);
  Node low = NodeAt(root.child[0]), high = NodeAt(root.child[1]);
  EXPECT_EQ(low.split, 0.0f);  // the middle of y
  EXPECT_EQ(low.placements.size(), 4u);
  EXPECT_EQ(high.placements.size(), 3u);
  EXPECT_EQ(low.child[0] | high.child[0], 0u);
  EXPECT_EQ(m_placementBytes, 6 * ST_PLACEMENT_BYTES);
  EXPECT_EQ(m_modelBytes, 4u + 4 + 8 + 6 * 16);
  // The straddler is the high child's last, and written once.
  EXPECT_EQ(high.placements[2], low.placements[3]);
  EXPECT_EQ(m_sight->data->placements[high.placements[2]].key, 20u);
  EXPECT_EQ(m_sight->stamps.Count(), 6u);
}

TEST_F(Sight, LargePlacementsStayWhereTheyArrive) {
  std::vector<PropSightRecord> props;
  props.push_back(Prop(u"big.mdl", 700, 0, 1));  // before the split: goes down
  for (int i = 0; i < 5; ++i)
    props.push_back(Prop(u"cube.mdl", -100.0f - 10 * i, 50));
  props.push_back(Prop(u"big.mdl", -500, 500, 2));  // after it: stays in the root
  Build(props);
  Node root = NodeAt(0);
  ASSERT_EQ(root.placements.size(), 1u);
  EXPECT_EQ(m_sight->data->placements[root.placements[0]].key, 2u);
  Node high = NodeAt(root.child[1]);
  ASSERT_EQ(high.placements.size(), 1u);
  EXPECT_EQ(m_sight->data->placements[high.placements[0]].key, 1u);
}

TEST_F(Sight, ThinAndThickQueriesAgainstAUnitCube) {
  // A cube at (5, 2, 0); its faces at x 4.5 and 5.5.
  Build({Prop(u"cube.mdl", 5, 2)});
  const float eps = 1e-8f;
  const struct {
    const char *name;
    std::vector<float> from, to;
    float radius;
    bool blocked;
    float nearest;
  } cases[] = {
      {"through the centre", {0, 2, 0}, {10, 2, 0}, 0, true, (4.5f - eps) / (4.5f - -5.5f)},
      {"backwards", {10, 2, 0}, {0, 2, 0}, 0, true, (4.5f - eps) / (4.5f - -5.5f)},
      {"short of it", {0, 2, 0}, {4, 2, 0}, 0, false, 1},
      {"beside it", {0, 3, 0}, {10, 3, 0}, 0, false, 1},
      {"from inside", {5, 2, 0}, {10, 2, 0}, 0, false, 1},
      {"thick from inside", {5, 2, 0}, {10, 2, 0}, 1, true, 0},
      {"thick through it", {0, 2, 0}, {10, 2, 0}, 1, true, (3.5f - eps) / (3.5f - -6.5f)},
      {"thick passes within reach", {0, 3.2f, 0}, {10, 3.2f, 0}, 1, true,
       (3.5f - eps) / (3.5f - -6.5f)},
      {"thick passes out of reach", {0, 3.6f, 0}, {10, 3.6f, 0}, 1, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    float nearest = -5;
    EXPECT_EQ(Query(c.from, c.to, 0, &nearest, c.radius), c.blocked);
    EXPECT_FLOAT_EQ(nearest, c.nearest);
  }
}

TEST_F(Sight, ClassesAndGadgetStatesChooseTheSolids) {
  Build({Prop(u"cube9.mdl", 5, 0, 7), Prop(u"cube4.mdl", 5, 10, 8), Prop(u"cube.mdl", 20, 0)});
  float nearest;
  const std::vector<float> a = {0, 0, 0}, b = {10, 0, 0}, c = {0, 10, 0}, d = {10, 10, 0};
  // 0x9 blocks the default query only in state 1.
  EXPECT_FALSE(Query(a, b, 0, &nearest));
  StSetState(m_sight, 7, 1);
  EXPECT_TRUE(Query(a, b, 0, &nearest));
  StSetState(m_sight, 7, 2);
  EXPECT_FALSE(Query(a, b, 0, &nearest));
  StSetState(m_sight, 99, 1);  // no such prop: nothing changes
  EXPECT_FALSE(Query(a, b, 0, &nearest));
  // 0x4 only for a query that names its class.
  EXPECT_FALSE(Query(c, d, 0, &nearest));
  EXPECT_FALSE(Query(c, d, 8, &nearest));
  EXPECT_TRUE(Query(c, d, 4, &nearest));
  EXPECT_TRUE(Query(c, d, 0x14, &nearest));
}

TEST_F(Sight, TheNearerOfTwoPlacementsWins) {
  Build({Prop(u"cube.mdl", 20, 0), Prop(u"cube.mdl", 10, 0)});
  float nearest;
  EXPECT_TRUE(Query({0, 0, 0}, {100, 0, 0}, 0, &nearest));
  EXPECT_FLOAT_EQ(nearest, (9.5f - 1e-8f) / 100);
  EXPECT_TRUE(Query({100, 0, 0}, {0, 0, 0}, 0, &nearest));
  EXPECT_FLOAT_EQ(nearest, (79.5f - 1e-8f) / 100);
}

TEST_F(Sight, ManyPlacementsAgreeWithTestingEachOnce) {
  // A grid of cubes deep enough to split several levels: any segment's
  // answer must be that of the nearest cube it enters, whatever nodes it
  // walks (thin and thick).
  std::vector<PropSightRecord> props;
  for (int x = -9; x <= 9; ++x)
    for (int y = -9; y <= 9; ++y)
      props.push_back(Prop(u"cube.mdl", x * 40.0f + 3, y * 40.0f + 7));
  Build(props);
  ASSERT_NE(NodeAt(0).child[0], 0u);
  for (int i = 0; i < 40; ++i) {
    float y = -300 + 15.0f * i;
    float nearest;
    bool blocked = Query({-500, y, 0}, {500, y + 3, 0}, 0, &nearest);
    // Brute force over the grid: where the line y(x) crosses a cube's
    // band, it enters through the face x = cx - 0.5.
    float best = 1;
    for (const PropSightRecord &p : props) {
      float t = (p.position[0] - 0.5f + 500) / 1000;
      float yy = y + 3 * t;
      if (std::fabs(yy - p.position[1]) <= 0.5f)
        best = std::fmin(best, t);
    }
    SCOPED_TRACE(y);
    EXPECT_EQ(blocked, best < 1);
    EXPECT_NEAR(nearest, best, 1e-5);
  }
}

TEST_F(Sight, ASegmentOnASplitLineIsWalkedOnTheLowSide) {
  // By hand: the root splits x at 0 and lists nothing; its high child holds
  // a box across x = 0 (x -1..1, y 4..6); the low child is empty.
  TArray<uint8_t> nodes, placements, models;
  for (uint32_t v : {32u, 16u})
    MsAppendU32(&nodes, v);
  MsAppendFloat(&nodes, 0);
  MsAppendU32(&nodes, 0);
  for (int n = 0; n < 2; ++n) {  // high at 16, low at 32
    MsAppendU32(&nodes, 0);
    MsAppendU32(&nodes, 0);
    MsAppendFloat(&nodes, 0);
    MsAppendU32(&nodes, n == 0 ? 1 : 0);
    if (n == 0)
      MsAppendU32(&nodes, 0);
  }
  MsAppendU32(&models, 1);
  MsAppendU32(&models, 8);
  MsAppendU32(&models, 8);
  MsAppendU32(&models, 4);
  for (const ModelPlane &p : std::vector<ModelPlane>{{{1, 0, 0, -1}}, {{-1, 0, 0, -1}}, {{0, 1, 0, -6}}, {{0, -1, 0, 4}}})
    for (float f : p.v)
      MsAppendFloat(&models, f);
  MsAppendU32(&placements, 0);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (float f : identity)
    MsAppendFloat(&placements, f);
  MsAppendU32(&placements, ST_KEY_NONE);
  std::vector<uint8_t> chunk = Chunk(nodes, placements, models);
  m_sight = StLoad(GUID, MAP_RECT, (uint32_t)chunk.size(), chunk.data());
  ASSERT_TRUE(m_sight);
  float nearest;
  EXPECT_FALSE(Query({0, 0, 0}, {0, 10, 0}, 0, &nearest));
  EXPECT_TRUE(Query({0.001f, 0, 0}, {0.001f, 10, 0}, 0, &nearest));
  EXPECT_NEAR(nearest, 0.4f, 1e-6);
  // Thick, the segment within reach of the split line goes to both sides.
  EXPECT_TRUE(Query({0, 0, 0}, {0, 10, 0}, 0, &nearest, 0.5f));
}

TEST_F(Sight, TheStampCounterStartsOverWhenItWraps) {
  Build({Prop(u"cube.mdl", 5, 0)});
  m_sight->queryCounter = 0xFFFFFFFE;
  float nearest;
  EXPECT_TRUE(Query({0, 0, 0}, {10, 0, 0}, 0, &nearest));  // stamp 0xFFFFFFFF
  EXPECT_TRUE(Query({0, 0, 0}, {10, 0, 0}, 0, &nearest));  // wraps
  EXPECT_EQ(m_sight->queryCounter, 1u);
  EXPECT_TRUE(Query({0, 0, 0}, {10, 0, 0}, 0, &nearest));
}

TEST_F(Sight, DamagedChunksDoNotLoad) {
  // A good chunk: two placements of the cube in one node.
  Build({Prop(u"cube.mdl", 5, 0), Prop(u"cube.mdl", 9, 0)});
  const std::vector<uint8_t> good = m_chunk;
  // Offsets into the good chunk: header 8, then tag 0 (5 bytes) + 24 node
  // bytes, tag 1 + 112, tag 2 + model bytes, end tag.
  const uint32_t nodeAt = 8 + 5, placementAt = nodeAt + 24 + 5, modelAt = placementAt + 112 + 5;
  auto patched = [&](uint32_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    BytePutLe32(bytes.data() + at, value);
    return bytes;
  };
  std::vector<uint8_t> cut = good;
  cut.resize(good.size() - 5);
  std::vector<uint8_t> odd = good;
  BytePutLe32(odd.data() + placementAt - 4, 111);
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
      {"wrong magic", patched(0, 0x53474855)},
      {"wrong version", patched(4, 1)},
      {"wrong tag", [&] { auto b = good; b[8] = 1; return b; }()},
      {"placements not whole records", odd},
      {"no end tag", cut},
      {"child beyond the nodes", patched(nodeAt, 64)},
      {"placement index beyond", patched(nodeAt + 16, 2)},
      {"node count beyond", patched(nodeAt + 12, 3)},
      {"model beyond", patched(placementAt, 4000)},
      {"solid count beyond", patched(modelAt, 9)},
      {"solid beyond", patched(modelAt + 4, 500)},
      {"planes beyond", patched(modelAt + 8 + 4, 7)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StSight *sight = StLoad(GUID, MAP_RECT, (uint32_t)c.bytes.size(), c.bytes.data());
    EXPECT_FALSE(sight);
    StDestroy(sight);
  }
  StSight *sight = StLoad(GUID, MAP_RECT, (uint32_t)good.size(), good.data());
  EXPECT_TRUE(sight);
  StDestroy(sight);

  // Trees by hand (four words a node, no placements): the query must never
  // loop or walk a node twice.
  const struct {
    const char *name;
    std::vector<uint32_t> words;
    bool valid;
  } trees[] = {
      {"a tree", {16, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"a child pointing back", {16, 32, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0}, false},
      {"a child pointing at itself", {16, 0, 0, 0, 16, 0, 0, 0}, false},
      {"a shared child", {16, 16, 0, 0, 0, 0, 0, 0}, false},
      {"a child inside its parent", {8, 0, 0, 0, 0, 0}, false},
  };
  for (const auto &t : trees) {
    SCOPED_TRACE(t.name);
    TArray<uint8_t> nodes, none;
    for (uint32_t w : t.words)
      MsAppendU32(&nodes, w);
    std::vector<uint8_t> bytes = Chunk(nodes, none, none);
    StSight *tree = StLoad(GUID, MAP_RECT, (uint32_t)bytes.size(), bytes.data());
    EXPECT_EQ(tree != nullptr, t.valid);
    StDestroy(tree);
  }
}

TEST_F(Sight, BloatWritesTheChunkOfAStrippedOne) {
  // Stripped: magic, version and the end tag alone. Without props or zones
  // it bloats to an empty root.
  TArray<uint8_t> strip;
  MsAppendU32(&strip, ST_MAGIC);
  MsAppendU32(&strip, ST_VERSION);
  strip.Add(255);
  TArray<uint8_t> out;
  out.Add(0x11);
  ASSERT_TRUE(StBloat(MAP_RECT, strip.Count(), strip.Ptr(), nullptr, nullptr, &out));
  m_sight = StLoad(GUID, MAP_RECT, out.Count() - 1, out.Ptr() + 1);
  ASSERT_TRUE(m_sight);
  EXPECT_EQ(m_sight->data->nodes.Count(), 16u);
  // Damaged Stripped chunks.
  for (uint32_t cut : {0u, 7u, 8u}) {
    TArray<uint8_t> none;
    EXPECT_FALSE(StBloat(MAP_RECT, cut, strip.Ptr(), nullptr, nullptr, &none)) << cut;
  }
  EXPECT_FALSE(StBloat(MAP_RECT, 0, nullptr, nullptr, nullptr, &out));
}

}  // namespace
