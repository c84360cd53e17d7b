// The props' pathing input, made by a bloat over fake model files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"

namespace {

const float RECT[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

struct FakeModel {
  std::vector<PropModelPathPoint> points;
  std::vector<PropModelRadius> radii;
};

std::map<std::u16string, FakeModel> s_models;
uint32_t s_missingId;

// Stands in for the archive and the model files: a file exists unless its id is s_missingId, and a
// name that is not in s_models fails to read.
const PropPathModelProcs FAKE_PROCS = {
    [](uint32_t id) { return id != s_missingId; },
    [](const char16_t *name, TArray<PropModelPathPoint> *points, TArray<PropModelRadius> *radii) {
      auto it = s_models.find(name);
      if (it == s_models.end())
        return false;
      points->Append(it->second.points.data(), (uint32_t)it->second.points.size());
      radii->Append(it->second.radii.data(), (uint32_t)it->second.radii.size());
      return true;
    },
};

// One prop of the stripped chunk. The offsets are whole units from the prop's position, so {-5, 7}
// at (1000, 1000) is the point (995, 1007).
struct StrippedProp {
  uint16_t file;
  float x, y;
  uint8_t flags;
  std::vector<std::pair<int16_t, int16_t>> offsets;
};

// Props unrotated with scale byte 128 (1.00390625).
std::vector<uint8_t> Stripped(const std::vector<StrippedProp> &props) {
  std::vector<uint8_t> b;
  // The writers build on each other, low byte first, so the chunk's bytes do not depend on the
  // machine's order for integers.
  auto u8 = [&](uint32_t v) { b.push_back((uint8_t)v); };
  auto u16 = [&](uint32_t v) { u8(v); u8(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v); u16(v >> 16); };
  auto f32 = [&](float f) { uint32_t u; memcpy(&u, &f, 4); u32(u); };
  u32(0x39583392);
  u8(17);
  u8(0);
  u16((uint32_t)props.size());
  for (const StrippedProp &p : props) {
    u16(p.file);
    f32(p.x);
    f32(p.y);
    f32(0);
    // Three zero bytes for the angles, then scale, flags and the number of offsets, which must
    // match the pairs written next.
    u8(0), u8(0), u8(0), u8(128), u8(p.flags), u8((uint32_t)p.offsets.size());
    for (auto [dx, dy] : p.offsets)
      u16((uint16_t)dx), u16((uint16_t)dy);
  }
  u8(4);
  u16(0);
  u8(255);
  return b;
}

// Swaps the model procedures for the fakes during each test. They are global, so TearDown puts the
// defaults back for whatever runs afterwards.
class PropPathTest : public testing::Test {
 protected:
  void SetUp() override {
    PropsSetPathModelProcs(&FAKE_PROCS);
    s_missingId = 0;
    s_models.clear();
  }
  void TearDown() override {
    PropsSetPathModelProcs(nullptr);
    if (props)
      PropsDestroy(props);
  }

  // Bloats and loads back with the pathing data kept.
  void Bloat(const std::u16string &names, const std::vector<StrippedProp> &list) {
    std::vector<uint8_t> chunk = Stripped(list);
    TArray<uint8_t> out;
    // A failed ASSERT leaves only this helper and not the test that called it.
    ASSERT_TRUE(PropsBloat((uint32_t)chunk.size(), chunk.data(), names.c_str(), nullptr, &out));
    bloated.assign(out.Ptr(), out.Term());
    props = PropsImport(RECT, out.Count(), out.Ptr(), names.c_str(), 1);
    ASSERT_NE(props, nullptr);
    PropsGetPathData(props, &points, &portals);
  }

  // The points of one map index as {x, y} in stored order; index 0 is the ground of all props
  // together.
  std::vector<std::pair<float, float>> XY(uint32_t map) const {
    std::vector<std::pair<float, float>> xy;
    for (uint32_t i = 0; i < points.Count(); ++i)
      if (points[i].map == map)
        xy.push_back({points[i].x, points[i].y});
    return xy;
  }

  // The radius written into record `index` of a bloat of props without
  // extra points.
  float Radius(uint32_t index) const {
    float r;
    // Without extra points each record takes 48 bytes after the 12 in front, so the radius of
    // record 1 is at 12 + 48 + 42 = 102. The offset is not a multiple of 4, hence the memcpy.
    memcpy(&r, &bloated[12 + 48 * index + 42], 4);
    return r;
  }

  Props *props = nullptr;
  std::vector<uint8_t> bloated;
  TArray<PropPathPoint> points;
  TArray<PropPoint> portals;
};

using XYList = std::vector<std::pair<float, float>>;

// The middle point of the straight model is 0 away from its line and goes. In the bent model it is
// 2.05 away, at least 2.03 even with the root's error, and stays; scaled, it lies at (32.125,
// 2.058), which rounds to (1032, 1002).
TEST_F(PropPathTest, PointOnTheLineIsDropped) {
  s_models[u"straight.mdl"] = {{{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 0, 0},
                                {0, 2, 0, 0, 100, 0, 0}},
                               {}};
  // The fast reciprocal root errs low by up to 1/128, so a point must lie
  // a little more than 2 away to stay.
  s_models[u"bent.mdl"] = {{{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 32, 2.05f, 0},
                            {0, 2, 0, 0, 64, 0, 0}},
                           {}};
  // The explicit length of 22 keeps the zeros inside the list, where a plain literal would end at
  // the first name.
  Bloat(std::u16string(u"straight.mdl\0bent.mdl\0", 22), {{0, 1000, 1000, 0, {}}});
  EXPECT_EQ(XY(0), (XYList{{1000, 1000}, {1100, 1000}}));
  PropsDestroy(props);
  props = nullptr;
  // PropsGetPathData appends, so the first load's points must go before the second.
  points.SetCount(0);
  Bloat(std::u16string(u"straight.mdl\0bent.mdl\0", 22), {{1, 1000, 1000, 0, {}}});
  EXPECT_EQ(XY(0), (XYList{{1000, 1000}, {1032, 1002}, {1064, 1000}}));
}

TEST_F(PropPathTest, LayersTakeMapIndicesAndTheTable) {
  // Layer 1 and 2 polylines, a ground portal, and a radius list whose
  // kind-0 record gives the path radius.
  s_models[u"deck.mdl"] = {{{1, 0, 0, 0, 0, 0, -10},
                            {1, 2, 0, 0, 100, 0, -10},
                            {2, 0, 0, 0, 0, 50, -20},
                            {2, 2, 0, 0, 100, 50, -20},
                            {0, 0, 3, 1, -10, 0, 0},
                            {0, 2, 0, 0, -10, 100, 0}},
                           {{1, 5.0f}, {0, 30.0f}}};
  Bloat(std::u16string(u"deck.mdl\0", 9), {{0, 1000, 1000, 0, {}}, {0, 2000, 1000, 0, {}}});
  uint32_t count;
  const uint16_t *table = PropsGetMapTable(props, &count);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(std::vector<uint16_t>(table, table + 5), (std::vector<uint16_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(XY(1), (XYList{{1000, 1000}, {1100, 1000}}));
  // Layer 2 of the second prop is map 2 + 2 = 4, since the first prop used up indices 1 and 2. Its
  // y is 1000 + 50 x 1.00390625, rounded to 1050.
  EXPECT_EQ(XY(4), (XYList{{2000, 1050}, {2100, 1050}}));
  // The ground portal: flag 4, ids after the first prop's, link to its layer 1.
  XYList ground = XY(0);
  ASSERT_EQ(ground.size(), 4u);
  EXPECT_EQ(points[0].flags, 4u);
  EXPECT_EQ(points[0].portalId, 3u);
  EXPECT_EQ(points[0].linkMap, 1u);
  EXPECT_EQ(points[2].portalId, 6u);
  // The link to layer 1 is shifted by the same base as the layers, 1 + 2 = 3.
  EXPECT_EQ(points[2].linkMap, 3u);
  ASSERT_EQ(portals.Count(), 4u);
  EXPECT_EQ(portals[1].y, 1100.0f);
  // Layer points follow every ground point.
  EXPECT_EQ(points[4].map, 1u);
  // Height is scaled but not rounded, unlike x and y.
  EXPECT_FLOAT_EQ(points[4].z, -10.0390625f);
  // Radius = scale x the path radius.
  EXPECT_EQ(Radius(1), 30.0f * 1.00390625f);
}

// Prop flag 1 leaves out the wall's own polyline. The two extra points remain, placed by their
// plain offsets without the scale, and the second carries the end flag.
TEST_F(PropPathTest, NoPathingFlagKeepsOnlyExtraPoints) {
  s_models[u"wall.mdl"] = {{{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 100, 0, 0}}, {{0, 40.0f}}};
  Bloat(std::u16string(u"wall.mdl\0", 9), {{0, 1000, 1000, 1, {{-5, 7}, {10, -20}}}});
  EXPECT_EQ(XY(0), (XYList{{995, 1007}, {1010, 980}}));
  ASSERT_EQ(points.Count(), 2u);
  EXPECT_EQ(points[0].flags, 0u);
  EXPECT_EQ(points[1].flags, 2u);
}

TEST_F(PropPathTest, MissingArchiveFileIsReported) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(0x1234, name);
  s_missingId = 0x1234;
  // Opened before the bloat so that the queue receives the lines logged during it.
  LogQueue *log = LogQueueOpen(0);
  std::u16string names = std::u16string(name) + u'\0' + u"rock.mdl" + u'\0';
  s_models[u"rock.mdl"] = {{{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 10, 0, 0}}, {{0, 8.0f}}};
  // The missing file is used by the first and third prop, which shows that the failed lookup is
  // cached and not repeated.
  Bloat(names, {{0, 100, 100, 0, {}}, {1, 500, 500, 0, {}}, {0, 900, 900, 0, {}}});
  std::vector<std::u16string> lines;
  unsigned severity;
  while (const char16_t *line = LogQueueRead(log, &severity))
    if (severity == 2)
      lines.push_back(line);
  LogQueueClose(log);
  // Once per file; its props get no points and radius 0, the others go on.
  EXPECT_EQ(lines, std::vector<std::u16string>{u"Prop FileExists: 00001234"});
  EXPECT_EQ(Radius(0), 0.0f);
  EXPECT_EQ(Radius(1), 8.0f * 1.00390625f);
  // Both points come from the one prop with rock.mdl.
  EXPECT_EQ(points.Count(), 2u);
}

// The list holds one name, so index 3 is out of range. The literal's own terminator supplies the
// second zero that ends the list.
TEST_F(PropPathTest, InvalidNameIndexFailsTheBloat) {
  std::vector<uint8_t> chunk = Stripped({{3, 0, 0, 0, {}}});
  TArray<uint8_t> out;
  EXPECT_FALSE(PropsBloat((uint32_t)chunk.size(), chunk.data(), u"a.mdl\0", nullptr, &out));
}

}  // namespace
