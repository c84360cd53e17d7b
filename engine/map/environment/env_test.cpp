/*
 * Builds Environment chunks byte by byte, loads them and checks the decoded records, their
 * weights, the blend, fades, the fireworks override and the reference counts of interned names.
 * ChunkMaker starts as a small valid chunk that a test alters before Build turns it into bytes for
 * Load. The EnvTest fixture installs hooks that count into s_calls, so a test can tell what an
 * update sent and what it left out. Name counts are global, so a test that checks for 0 has to
 * destroy its environment first. The last test loads seed files from the source tree instead.
 */
#include "engine/map/environment/env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "testing/paths.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Low byte first; bits above 16 are dropped.
void Put16(Bytes *b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
void Put32(Bytes *b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutF(Bytes *b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(b, v);
}

// Three colour bytes with blue first, then four 32-bit integers: 19 bytes in all.
Bytes HazeRow(uint8_t blue, uint32_t start, uint32_t end, int32_t hs = 0, int32_t he = 0) {
  Bytes b = {blue, 0, 0};
  Put32(&b, start);
  Put32(&b, end);
  Put32(&b, (uint32_t)hs);
  Put32(&b, (uint32_t)he);
  return b;
}

// 0xFFFF as a name index means no name. The 16-bit scroll speeds are centred on 0x8000: that value
// decodes to 0 and 0x4000 to -0.5. The trailing bias byte belongs to the wide row of minor version
// 1.
Bytes SkyRow(uint8_t dome, uint16_t tex1, uint8_t bias, bool wide) {
  Bytes b = {dome};
  Put16(&b, tex1);
  Put16(&b, 0xFFFF);
  Put16(&b, 0xFFFF);
  Put16(&b, 0xFFFF);
  b.push_back(0);
  Put16(&b, 0x8000);
  Put16(&b, 0x4000);
  b.push_back(0);
  if (wide)
    b.push_back(bias);
  return b;
}

// The nine floats hold 0 to 8, so a value tells its own position; the eight colour bytes run 0,
// 10, up to 70.
Bytes WaterRow(uint8_t kind, uint32_t flags, float level, uint16_t pattern = 0xFFFF) {
  Bytes b = {kind};
  Put32(&b, flags);
  PutF(&b, level);
  for (int i = 0; i < 9; ++i)
    PutF(&b, (float)i);
  for (int i = 0; i < 8; ++i)
    b.push_back((uint8_t)(10 * i));
  Put16(&b, pattern);
  Put16(&b, 0xFFFF);
  return b;
}

// One row index per table, padded with 0, so a test lists just the leading tables it cares about.
// In a local record index 0 means that the part is not overridden.
Bytes Indices(std::vector<uint16_t> idx) {
  idx.resize(8, 0);
  Bytes b;
  for (uint16_t i : idx)
    Put16(&b, i);
  return b;
}

// An Environment chunk made field by field; every table starts with a row
// 0 the global record uses.
struct ChunkMaker {
  uint32_t minor = 0;
  // Indexed by table: 1 is post, 2 haze, 3 light, 5 sky, 6 water and 7 wind. Rows carry no length
  // in the chunk, so one of the wrong size would shift everything after it.
  std::vector<Bytes> rows[8];
  Bytes global;
  std::vector<Bytes> locals;
  std::vector<Bytes> tags;
  std::vector<Bytes> polygons;
  bool withPolygons = false;
  bool withEnd = true;

  ChunkMaker() {
    Bytes cloud(10, 0);
    cloud[8] = cloud[9] = 0xFF;
    rows[0].push_back(cloud);
    rows[1].push_back(Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF});
    rows[2].push_back(HazeRow(0x10, 100, 1000));
    rows[3].push_back(Bytes{1, 2, 3, 0, 4, 5, 6, 128});
    rows[4].push_back(Bytes{0xFF, 0xFF});
    rows[5].push_back(SkyRow(0, 0xFFFF, 0, false));
    rows[6].push_back(WaterRow(1, 7, 5.0f));
    rows[7].push_back(Bytes{0, 0, 0, 0});
    global = Indices({});
    global.push_back(64);  // a quarter turn
  }
  // Takes plain radii; the import squares them, so 100 is stored as 10000. Negative coordinates
  // pass through the unsigned cast with their bits unchanged.
  void Local(std::vector<uint16_t> idx, int32_t x, int32_t y, uint32_t inner, uint32_t outer) {
    Bytes b = Indices(idx);
    Put32(&b, (uint32_t)x);
    Put32(&b, (uint32_t)y);
    Put32(&b, inner);
    Put32(&b, outer);
    locals.push_back(b);
  }
  // Index 0xFFFF names the global record, and flag 1 makes the tagged record inactive.
  void Tag(uint16_t tag, uint16_t index, uint8_t flags) {
    Bytes b;
    Put16(&b, tag);
    Put16(&b, index);
    b.push_back(flags);
    tags.push_back(b);
  }
  Bytes Build() const {
    Bytes b;
    Put32(&b, 0x92991030);
    // The low half is fixed at 16 and the high half is the minor version, so minor 1 gives
    // 0x00010010.
    Put32(&b, 16 | minor << 16);
    for (uint32_t t = 0; t < 8; ++t) {
      b.push_back((uint8_t)t);
      Put16(&b, (uint32_t)rows[t].size());
      for (const Bytes &r : rows[t])
        b.insert(b.end(), r.begin(), r.end());
    }
    b.push_back(8);
    b.insert(b.end(), global.begin(), global.end());
    auto list = [&b](uint8_t tag, const std::vector<Bytes> &items) {
      b.push_back(tag);
      Put16(&b, (uint32_t)items.size());
      for (const Bytes &r : items)
        b.insert(b.end(), r.begin(), r.end());
    };
    list(9, locals);
    list(11, tags);
    if (withPolygons)
      list(12, polygons);
    if (withEnd)
      b.push_back(255);
    return b;
  }
};

// Names end with a null each, and the literal's own terminator adds the empty name that closes the
// list. Index 0 is sky.dds and index 1 Water.dds.
const char16_t kNames[] = u"sky.dds\0Water.dds\0";
const float kRect[4] = {0, 0, 6144, 6144};

Env *Load(const ChunkMaker &m) {
  Bytes b = m.Build();
  return EnvLoad(kRect, (uint32_t)b.size(), b.data(), kNames, nullptr, nullptr);
}

// What the seams received.
struct Calls {
  int haze = 0, hazeHeight = 0, wind = 0, skyRebuild = 0;
  float hazeStart = 0, hazeEnd = 0;
} s_calls;

class EnvTest : public testing::Test {
protected:
  void SetUp() override {
    // The hooks are plain function pointers and cannot capture the fixture, so they count in a
    // static that has to be cleared for each test.
    s_calls = Calls();
    EnvHooks hooks = {};
    hooks.setHaze = [](uint32_t, float start, float end) {
      ++s_calls.haze;
      s_calls.hazeStart = start;
      s_calls.hazeEnd = end;
    };
    hooks.setHazeHeight = [](float, float) { ++s_calls.hazeHeight; };
    hooks.setWind = [](const float *) { ++s_calls.wind; };
    hooks.skyRebuild = [](Env *) { ++s_calls.skyRebuild; };
    EnvSetHooks(&hooks);
    // The fog scale outlives an environment, so a value set by an earlier test would change the
    // haze sent in this one.
    EnvSetFogScale(1);
  }
  void TearDown() override { EnvSetHooks(nullptr); }

  void Update(Env *env, float x, float y) {
    const float focus[3] = {x, y, 0}, dir[3] = {0, 0, 1};
    EnvUpdate(env, nullptr, 0.1f, focus, dir);
  }
};

TEST_F(EnvTest, ImportDecodesRowsAndRecords) {
  // The sky row grows with the minor version, so the same bias of 64 / 256 = 0.25 is expected in
  // minor 1 and 0 in minor 0.
  for (uint32_t minor : {0u, 1u}) {
    SCOPED_TRACE(minor);
    ChunkMaker m;
    m.minor = minor;
    m.rows[5][0] = SkyRow(128, 0, 64, minor != 0);
    m.rows[6].push_back(WaterRow(3, 0xFF, -20.0f, 1));
    m.rows[7].push_back(Bytes{64, 192, 128, 200});
    m.Local({0, 0, 0, 0, 0, 0, 1, 1}, 1000, -2000, 100, 300);
    Env *env = Load(m);
    ASSERT_NE(env, nullptr);
    const EnvSettings &g = env->global.settings;
    EXPECT_EQ(g.partFlags, ENV_PART_ALL);
    EXPECT_FLOAT_EQ(g.sunAngle, (float)M_PI / 2);
    EXPECT_EQ(g.sky.upperDomeScale, 0.5f);
    EXPECT_EQ(g.sky.hazeBias, minor ? 0.25f : 0.0f);
    EXPECT_EQ(g.sky.scrollSpeed1, 0.0f);
    EXPECT_EQ(g.sky.scrollSpeed2, -0.5f);
    EXPECT_EQ(std::u16string(g.sky.texture1), u"sky.dds");
    EXPECT_EQ(g.light.sunIntensity, 0.5f);

    ASSERT_EQ(env->records.Count(), 1u);
    const EnvSettings &l = env->records[0]->settings;
    EXPECT_EQ(l.partFlags, ENV_PART_WATER | ENV_PART_WIND);
    EXPECT_EQ(l.x, 1000.0f);
    EXPECT_EQ(l.y, -2000.0f);
    EXPECT_EQ(l.innerRadiusSq, 10000.0f);
    EXPECT_EQ(l.outerRadiusSq, 90000.0f);
    EXPECT_EQ(l.sunAngle, g.sunAngle);  // inherited
    EXPECT_EQ(l.water.kind, 3u);
    // The row says 0xFF, but only the low three bits are kept.
    EXPECT_EQ(l.water.flags, 7u);
    EXPECT_EQ(l.water.level, -20.0f);
    EXPECT_EQ(std::u16string(l.water.patternTexture), u"Water.dds");
    EXPECT_FLOAT_EQ(l.wind.azimuth, (float)M_PI / 2);
    // 192 / 256 of a turn is 1.5 pi, which the import wraps to -pi / 2.
    EXPECT_FLOAT_EQ(l.wind.elevation, (float)M_PI * 1.5f - 2 * (float)M_PI);
    EXPECT_EQ(l.wind.speed, 200 * 3.90625f);
    EnvDestroy(env);
  }
  EXPECT_EQ(EnvNameRefs(u"sky.dds"), 0u);
}

TEST_F(EnvTest, ImportRefusesBadChunks) {
  struct Case {
    const char *what;
    // Alters the maker before Build, so the counts and tags around the spoiled value still match.
    void (*spoil)(ChunkMaker *m);
  } cases[] = {
      {"water kind 4", [](ChunkMaker *m) { m->rows[6][0][0] = 4; }},
      {"part index past its table", [](ChunkMaker *m) { m->global[4] = 1; }},
      {"name index past the list", [](ChunkMaker *m) { m->rows[5][0][1] = 7, m->rows[5][0][2] = 0; }},
      {"tag names a missing record", [](ChunkMaker *m) { m->Tag(5, 3, 0); }},
      {"polygon of a missing record",
       [](ChunkMaker *m) {
         m->withPolygons = true;
         // No points, then record index 2 as 16 bits, while the chunk has no local record at all.
         m->polygons.push_back(Bytes{0, 2, 0});
       }},
      {"no end tag", [](ChunkMaker *m) { m->withEnd = false; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ChunkMaker m;
    c.spoil(&m);
    EXPECT_EQ(Load(m), nullptr);
  }
  // Every truncation and a wrong head fail too, and leak no names.
  ChunkMaker m;
  // Gives the global sky a name, so an import that fails after interning it would show in the
  // reference count below.
  m.rows[5][0] = SkyRow(0, 0, 0, false);
  m.Local({}, 0, 0, 1, 2);
  m.Tag(1, 0, 0);
  Bytes full = m.Build();
  // Stops short of the full size, so each length tried is a real truncation, from 0 bytes up to a
  // missing end tag.
  for (size_t n = 0; n < full.size(); ++n)
    EXPECT_EQ(EnvDataImport((uint32_t)n, full.data(), kNames), nullptr) << n;
  for (int field : {0, 4}) {
    Bytes bad = full;
    bad[field] ^= 1;
    EXPECT_EQ(EnvDataImport((uint32_t)bad.size(), bad.data(), kNames), nullptr);
  }
  EXPECT_EQ(EnvNameRefs(u"sky.dds"), 0u);
}

TEST_F(EnvTest, PolygonsAppendAndSetCentreAndReach) {
  ChunkMaker m;
  m.Local({}, 0, 0, 10, 20);
  m.withPolygons = true;
  // A point count, the 16-bit record index 0 and the points as x, y pairs.
  auto poly = [](std::vector<float> pts) {
    Bytes b = {(uint8_t)(pts.size() / 2), 0, 0};
    for (float f : pts)
      PutF(&b, f);
    return b;
  };
  m.polygons.push_back(poly({100, 100, 300, 100}));
  // A second entry for the same record adds to the first, giving the square from 100 to 300. Its
  // centre is (200, 200), and the squared reach to a corner is 100 * 100 + 100 * 100 = 20000.
  m.polygons.push_back(poly({300, 300, 100, 300}));
  Env *env = Load(m);
  ASSERT_NE(env, nullptr);
  EnvRecord *r = env->records[0];
  EXPECT_EQ(r->polygon.Count(), 8u);
  EXPECT_EQ(r->settings.x, 200.0f);
  EXPECT_EQ(r->settings.y, 200.0f);
  EXPECT_EQ(r->settings.outerRadiusSq, 20000.0f);
  EXPECT_EQ(r->settings.innerRadiusSq, 100.0f);  // the fade width
  float w;
  EXPECT_FALSE(EnvRecordWeight(r, 50, 200, &w));
  ASSERT_TRUE(EnvRecordWeight(r, 200, 200, &w));
  EXPECT_EQ(w, 1.0f);
  // x = 105 is 5 units inside the left edge, and the fade width is 10: 25 / 100 = 0.25.
  ASSERT_TRUE(EnvRecordWeight(r, 105, 200, &w));
  EXPECT_EQ(w, 0.25f);  // 5 units from the border, on squares
  EnvDestroy(env);
}

TEST_F(EnvTest, CircleWeights) {
  EnvRecord r;
  // Clears just the settings; clearing the whole record would overwrite the constructed polygon
  // array, whose emptiness makes this a circle.
  memset(&r.settings, 0, sizeof(r.settings));
  r.settings.innerRadiusSq = 100;
  r.settings.outerRadiusSq = 400;
  struct {
    float x;
    bool applies;
    float weight;
  } cases[] = {{0, true, 1}, {9, true, 1}, {10, true, 1}, {15, true, (400 - 225) / 300.0f}, {20, true, 0}, {21, false, 0}};
  // Between the radii the weight is (outer - d2) / (outer - inner) on squares, so 15 gives 175 /
  // 300, about 0.58, not the 0.5 of plain distances. The outer edge itself still applies, with
  // weight 0.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    float w = -1;
    EXPECT_EQ(EnvRecordWeight(&r, c.x, 0, &w), c.applies);
    if (c.applies) {
      EXPECT_FLOAT_EQ(w, c.weight);
    }
  }
  // With equal radii that formula would divide 0 by 0; the edge must count as fully inside
  // instead.
  r.settings.innerRadiusSq = r.settings.outerRadiusSq;
  float w;
  ASSERT_TRUE(EnvRecordWeight(&r, 20, 0, &w));
  EXPECT_EQ(w, 1.0f);
}

TEST_F(EnvTest, BlendByWeight) {
  ChunkMaker m;
  m.rows[2].push_back(HazeRow(0x40, 300, 2000));
  m.rows[2].push_back(HazeRow(0x70, 600, 3000));
  m.rows[1].push_back(Bytes{128, 0, 0, 0, 0, 0});
  // Haze record A weighs 0.75 and B 0.5 at the focus (3000, 3000); C is
  // inactive and D too far away.
  m.Local({0, 0, 1}, 3010, 3000, 0, 20);    // d2 100 of 400
  // The weight is (900 - 500) / (900 - 100) = 0.5.
  m.Local({0, 0, 2}, 3020, 3010, 10, 30);   // d2 500 between 100 and 900
  m.Local({0, 1, 2}, 3000, 3000, 50, 60);
  m.Local({0, 1, 2}, 3200, 3200, 5, 10);
  // C sits right on the focus and would weigh 1, so any share of it would show in the results
  // below.
  m.Tag(7, 2, 1);
  Env *env = Load(m);
  ASSERT_NE(env, nullptr);
  float wa, wb;
  ASSERT_TRUE(EnvRecordWeight(env->records[0], 3000, 3000, &wa));
  ASSERT_TRUE(EnvRecordWeight(env->records[1], 3000, 3000, &wb));
  EXPECT_EQ(wa, 0.75f);
  EXPECT_EQ(wb, 0.5f);

  Update(env, 3000, 3000);
  const EnvSettings &c = env->current;
  // The weights add up to 1.25, so they are divided by their sum and the global record gets no
  // share: (225 + 300) / 1.25 = 420.
  EXPECT_FLOAT_EQ(c.haze.start, (0.75f * 300 + 0.5f * 600) / 1.25f);
  EXPECT_FLOAT_EQ(c.haze.end, (0.75f * 2000 + 0.5f * 3000) / 1.25f);
  EXPECT_EQ(c.haze.color[0], 83);  // (0.75 * 64 + 0.5 * 112) / 1.25 = 83.2
  EXPECT_EQ(c.post.bloom, 0.0f);     // neither has post; C is inactive
  // Neither A nor B overrides the sky, so the global record fills that list alone.
  ASSERT_EQ(env->skyList.Count(), 1u);
  EXPECT_EQ(env->skyList[0].index, -1);
  EXPECT_FLOAT_EQ(env->skyList[0].weight, 1.0f);
  EXPECT_EQ(s_calls.hazeStart, c.haze.start);

  // Nowhere near a record: the lists hold the global record alone and the
  // settings are the global ones.
  Update(env, 100, 100);
  EXPECT_EQ(env->cloudList.Count(), 1u);
  EXPECT_EQ(env->cloudList[0].index, -1);
  EXPECT_EQ(env->cloudList[0].weight, 1.0f);
  EXPECT_EQ(env->current.haze.start, 100.0f);
  EXPECT_EQ(env->current.haze.color[0], 0x10);
  EnvDestroy(env);
}

TEST_F(EnvTest, FogScaleAndViewDistance) {
  // Values below 0.1 are raised to it.
  EnvSetFogScale(0.01f);
  EXPECT_EQ(EnvGetFogScale(), 0.1f);
  // Each scale differs from the one before, so each update has to send the haze once more. The
  // view distance is not simply the scaled haze end: at scale 2 that end is 2000 but the distance
  // 2500.
  struct {
    float scale, distance;
  } cases[] = {{2, 2500}, {0.5f, 500}, {1, 1000}};
  Env *env = Load(ChunkMaker());
  ASSERT_NE(env, nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    EnvSetFogScale(c.scale);
    int before = s_calls.haze;
    Update(env, 10, 10);
    EXPECT_EQ(s_calls.haze, before + 1);  // the scale changed
    EXPECT_EQ(s_calls.hazeEnd, 1000 * c.scale);
    EXPECT_EQ(EnvGetViewDistance(env), c.distance);
  }
  int before = s_calls.haze;
  Update(env, 10, 10);
  EXPECT_EQ(s_calls.haze, before);  // nothing changed
  EnvDestroy(env);
}

TEST_F(EnvTest, WindSentOnlyWhenGustyOrChanged) {
  ChunkMaker m;
  Env *env = Load(m);
  ASSERT_NE(env, nullptr);
  // A marker no unit direction could hold: it survives the first update because calm, unchanged
  // wind is neither sent nor recomputed.
  env->windDirection[0] = 7;
  Update(env, 10, 10);
  EXPECT_EQ(s_calls.wind, 0);
  EXPECT_EQ(env->windDirection[0], 7.0f);
  env->global.settings.wind.gust = 0.5f;
  Update(env, 10, 10);
  Update(env, 10, 10);
  // With a gust the wind goes out at each update, even when its settings stay the same.
  EXPECT_EQ(s_calls.wind, 2);
  EXPECT_FLOAT_EQ(env->windDirection[0], 1.0f);
  EnvDestroy(env);
}

TEST_F(EnvTest, FadeCopiesTaggedSettings) {
  ChunkMaker m;
  m.rows[2].push_back(HazeRow(0x40, 300, 2000));
  m.rows[5].push_back(SkyRow(0, 0, 0, false));
  m.Local({0, 0, 1, 0, 0, 1}, 500, 500, 10, 20);
  m.Local({}, 900, 900, 30, 40);
  // The source is inactive for blending, yet a fade can still copy from it.
  m.Tag(1, 0, 1);
  m.Tag(2, 1, 0);
  m.Tag(3, 0xFFFF, 0);
  Env *env = Load(m);
  ASSERT_NE(env, nullptr);
  LogQueue *q = LogQueueOpen(0);
  EnvFade(env, 2, 99, 1);
  unsigned severity;
  const char16_t *line = LogQueueRead(q, &severity);
  ASSERT_NE(line, nullptr);
  EXPECT_NE(std::u16string(line).find(u"EnvFade() could not find tagged environment 99"), std::u16string::npos);
  LogQueueClose(q);

  EnvFade(env, 2, 1, 5);
  const EnvSettings &t = env->records[1]->settings;
  EXPECT_EQ(t.haze.start, 300.0f);
  // Position, radii and part flags stay the target's own; 40 * 40 = 1600 is still its outer
  // radius.
  EXPECT_EQ(t.x, 900.0f);
  EXPECT_EQ(t.outerRadiusSq, 1600.0f);
  EXPECT_EQ(t.partFlags, 0u);
  // One reference is held by the source record and one by the copy.
  EXPECT_EQ(EnvNameRefs(u"sky.dds"), 2u);
  // One rebuild after two fades: the one whose source was missing asked for none.
  EXPECT_EQ(s_calls.skyRebuild, 1);

  EnvFade(env, 42, 1, 0);  // no such target: the global record
  EXPECT_EQ(env->global.settings.haze.start, 300.0f);
  EXPECT_EQ(env->global.settings.partFlags, ENV_PART_ALL);

  // A source tag on the global record copies the global settings.
  env->global.settings.haze.start = 700;
  EnvFade(env, 1, 3, 0);
  EXPECT_EQ(env->records[0]->settings.haze.start, 700.0f);
  // Source and target are the same record here; its settings must survive, and the count of 0 at
  // the end shows that its names stayed balanced.
  EnvFade(env, 3, 3, 0);  // onto itself
  EXPECT_EQ(env->global.settings.haze.start, 700.0f);
  EnvDestroy(env);
  EXPECT_EQ(EnvNameRefs(u"sky.dds"), 0u);
}

TEST_F(EnvTest, FireworksOverrideAndRestore) {
  ChunkMaker m;
  m.rows[5][0] = SkyRow(0, 0, 0, false);
  m.rows[5][0][3] = 1;  // texture2
  m.rows[5][0][4] = 0;
  Env *env = Load(m);
  ASSERT_NE(env, nullptr);
  // Holds the name pointers without references of its own. The memcmp after the show therefore
  // also demands that the same interned pointers come back.
  EnvSettings before = env->global.settings;
  EnvFireworksEnd(env);  // no show: only a rebuild
  EXPECT_EQ(s_calls.skyRebuild, 1);
  EnvFireworksBegin(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(env->global.settings.sky.texture2, nullptr);
  EXPECT_EQ(env->global.settings.post.bloom, 0.6f);
  EXPECT_EQ(env->global.settings.light.sunIntensity, 0.896094f);
  // A marker value: a second Begin that applied the override again would put 0.6 back.
  env->global.settings.post.bloom = 0.3f;
  EnvFireworksBegin(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(env->global.settings.post.bloom, 0.3f);  // a show runs already
  EXPECT_EQ(EnvNameRefs(u"water.dds"), 1u);          // the saved copy's reference
  EnvFireworksEnd(env);
  EXPECT_EQ(memcmp(&env->global.settings, &before, sizeof(before)), 0);
  // The count is still 1 because the saved reference went back to the global record. The lookup
  // ignores case, so this finds Water.dds.
  EXPECT_EQ(EnvNameRefs(u"WATER.DDS"), 1u);
  EnvDestroy(env);
  EXPECT_EQ(EnvNameRefs(u"water.dds"), 0u);
}

TEST_F(EnvTest, CreateUsesDefaults) {
  Env *env = EnvCreate(kRect);
  EXPECT_EQ(env->global.settings.water.kind, 1u);
  EXPECT_EQ(env->global.settings.water.values[6], 0.5f);
  EXPECT_EQ(env->global.settings.haze.color[2], 0x60);
  // Creation itself sends the haze and its heights once, before any update.
  EXPECT_EQ(s_calls.haze, 1);
  EXPECT_EQ(s_calls.hazeHeight, 1);
  Update(env, 10, 10);
  // With no local records the blend has to pass the global haze through unchanged, byte for byte.
  EXPECT_EQ(memcmp(&env->current.haze, &EnvDefaultSettings().haze, sizeof(EnvHazePart)), 0);
  EnvDestroy(env);
}

}  // namespace

namespace {

TEST_F(EnvTest, ImportsChunksOfAnotherWriter) {
  struct {
    const char *file;
    uint32_t records;
    float hazeBias;
  } cases[] = {{"global_only", 0, 0}, {"wide_sky", 0, 0.25f}, {"locals_tags", 2, 0}, {"polygon", 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    FILE *f = fopen((SourcePath("engine/map/environment/fuzz/seeds/engine_map_environment_import_fuzz/") + c.file).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes b(4096);
    // Shrinks the buffer to what was read, so the importer sees the file's real size; a seed has
    // to fit in 4096 bytes.
    b.resize(fread(b.data(), 1, b.size(), f));
    fclose(f);
    Env *env = EnvLoad(kRect, (uint32_t)b.size(), b.data(), kNames, nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->records.Count(), c.records);
    EXPECT_EQ(env->global.settings.sky.hazeBias, c.hazeBias);
    EXPECT_EQ(env->global.settings.haze.end, 1000.0f);
    EXPECT_EQ(std::u16string(env->global.settings.water.patternTexture), u"Water.dds");
    // Runs one blend as well, since a record that imports must also survive an update.
    Update(env, 3000, 3000);
    EnvDestroy(env);
  }
}

}  // namespace
