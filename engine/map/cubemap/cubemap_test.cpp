// The CubeMap chunk: samples with DDS cube images made here, the nearest
// lookup and the global cube map.
#include "engine/map/cubemap/cubemap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexcube.h"

namespace {

// Appends little-endian values and returns itself so that calls chain. U8 keeps the low byte,
// which lets U16 and U32 pass their value on unmasked: U32(0x45425543) appends 43 55 42 45.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &U8(uint32_t v) { b.push_back((uint8_t)v); return *this; }
  Bytes &U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes &U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes &F32(float f) { uint32_t u; memcpy(&u, &f, 4); return U32(u); }
  Bytes &Raw(const std::vector<uint8_t> &r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
};

// A DDS file of 32-bit ARGB pixels, one level: six faces when cube is set.
std::vector<uint8_t> Dds(uint32_t side, bool cube) {
  Bytes d;
  d.U32(0x20534444).U32(124).U32(0x1 | 0x2 | 0x4 | 0x1000).U32(side).U32(side).U32(side * 4);
  d.U32(0).U32(1);
  for (int i = 0; i < 11; ++i)
    d.U32(0);
  d.U32(32).U32(0x41).U32(0).U32(32).U32(0x00FF0000).U32(0x0000FF00).U32(0x000000FF).U32(0xFF000000);
  // 0xFE00 marks a cube map with all six faces present; a plain texture leaves that field 0.
  d.U32(cube ? 0x1008 : 0x1000).U32(cube ? 0xFE00 : 0).U32(0).U32(0).U32(0);
  for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face)
    for (uint32_t i = 0; i < side * side; ++i)
      d.U32(0xFF102030 + face);
  return d.b;
}

struct Sample {
  float x, y, z;
  uint32_t flags;
  std::vector<uint8_t> image;
};

// The tag byte sits at offset 8, the sample count at 9 and 10 and the first sample header at 11.
// DamagedChunksFail relies on these offsets.
std::vector<uint8_t> Chunk(const std::vector<Sample> &samples, uint32_t version = 2) {
  Bytes c;
  c.U32(0x45425543).U32(version).U8(0).U16((uint32_t)samples.size());
  for (const Sample &s : samples)
    c.U32((uint32_t)s.image.size()).F32(s.x).F32(s.y).F32(s.z).U32(s.flags).Raw(s.image);
  c.U8(255);
  return c.b;
}

CubeMap *Load(const std::vector<uint8_t> &chunk) {
  return CubeMapLoad((uint32_t)chunk.size(), chunk.data(), nullptr);
}

// Drains the queue, so a second call returns just the lines logged since. Each line starts with
// its severity, as in "2:Failed ...".
std::vector<std::string> Read(LogQueue *log) {
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    std::string line = std::to_string(severity) + ":";
    for (const char16_t *c = text; *c; ++c)
      line += (char)*c;
    lines.push_back(line);
  }
  return lines;
}

TEST(CubeMap, NoSamplesGiveOneGreyCube) {
  uint32_t before = GrTextureCubeGetCount();
  CubeMap *set = Load(Chunk({}));
  ASSERT_TRUE(set);
  const float a[3] = {0, 0, 0}, b[3] = {1000, -5, 7};
  HGrTextureCube grey = CubeMapGetNearest(set, a);
  ASSERT_TRUE(grey);
  EXPECT_EQ(CubeMapGetNearest(set, b), grey);
  // One texture more after two lookups shows that the grey cube is shared; the count after the
  // destroy shows that the set closed it.
  EXPECT_EQ(GrTextureCubeGetCount(), before + 1);
  EXPECT_EQ(CubeMapGetTexture(set, CUBEMAP_KIND_GLOBAL), nullptr);
  CubeMapDestroy(set);
  EXPECT_EQ(GrTextureCubeGetCount(), before);
  EXPECT_EQ(CubeMapGetTexture(nullptr, CUBEMAP_KIND_GLOBAL), nullptr);
}

TEST(CubeMap, NearestSampleAndTheEarlierOfEquals) {
  std::vector<uint8_t> image = Dds(4, true);
  CubeMap *set = Load(Chunk({{-100, 0, 0, 0, image}, {100, 0, 0, 0, image}, {0, 50, 0, 0, image}}));
  ASSERT_TRUE(set);
  // Each point lies 10 units from its own sample and more than 100 from the other two.
  const float left[3] = {-90, 0, 0}, right[3] = {90, 0, 0}, upper[3] = {0, 40, 0};
  HGrTextureCube a = CubeMapGetNearest(set, left), b = CubeMapGetNearest(set, right),
                 c = CubeMapGetNearest(set, upper);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  // (0, -1000) is equally far from the first two and farther from the
  // third: the first wins.
  const float equal[3] = {0, -1000, 0};
  // The squared distances are 100 * 100 + 1000 * 1000 = 1010000 for the first two and 1050 * 1050
  // = 1102500 for the third.
  EXPECT_EQ(CubeMapGetNearest(set, equal), a);
  EXPECT_EQ(CubeMapGetTexture(set, CUBEMAP_KIND_GLOBAL), nullptr) << "the first is not flagged";
  CubeMapDestroy(set);
}

TEST(CubeMap, TheFlaggedFirstSampleIsTheGlobalCubeMap) {
  CubeMap *set = Load(Chunk({{0, 0, 0, CUBEMAP_SAMPLE_GLOBAL, Dds(8, true)}}));
  ASSERT_TRUE(set);
  const float origin[3] = {0, 0, 0};
  HGrTextureCube global = CubeMapGetTexture(set, CUBEMAP_KIND_GLOBAL);
  ASSERT_TRUE(global);
  // The global lookup returns a duplicated handle, so the textures behind the handles are compared
  // rather than the handles.
  EXPECT_EQ(GrTextureFromHandle(global), GrTextureFromHandle(CubeMapGetNearest(set, origin)));
  EXPECT_EQ(CubeMapGetTexture(set, 2), nullptr);
  // The duplicate is the caller's to close; destroying the set closes the set's own handle.
  HandleClose(global);
  CubeMapDestroy(set);
}

TEST(CubeMap, BadImagesGiveWhiteAndOneLineEach) {
  LogQueue *log = LogQueueOpen(0);
  struct Case {
    const char *name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"a plain texture", Dds(4, false)},
      {"not a DDS file", {1, 2, 3, 4, 5}},
      {"no image", {}},
      {"sides of 2", Dds(2, true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The second image is good, so exactly one line is due per case. The origin is at distance 0
    // from the bad sample, so the lookup returns its replacement texture.
    CubeMap *set = Load(Chunk({{0, 0, 0, 0, c.image}, {10, 0, 0, 0, Dds(4, true)}}));
    ASSERT_TRUE(set);
    const float origin[3] = {0, 0, 0};
    EXPECT_TRUE(CubeMapGetNearest(set, origin));
    EXPECT_EQ(Read(log), std::vector<std::string>{"2:Failed to load cubeMap sample cube texture data."});
    CubeMapDestroy(set);
  }
  LogQueueClose(log);
}

TEST(CubeMap, DamagedChunksFail) {
  std::vector<uint8_t> good = Chunk({{0, 0, 0, 0, Dds(4, true)}});
  // Each case damages one thing. "short image" drops the end tag and one image byte, leaving the
  // image one byte shorter than its size field says. "short header" keeps 9 of the 20 header
  // bytes, and "no count" one of the two count bytes. "huge count" claims 65535 samples with just
  // the end tag left, so the first header check fails.
  struct Case {
    const char *name;
    std::vector<uint8_t> chunk;
  } cases[] = {
      {"version 1", Chunk({}, 1)},
      {"version 3", Chunk({}, 3)},
      {"magic", [&] { auto c = good; c[0] ^= 1; return c; }()},
      {"tag", [&] { auto c = good; c[8] = 1; return c; }()},
      {"no end tag", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"end tag", [&] { auto c = good; c.back() = 254; return c; }()},
      {"short image", std::vector<uint8_t>(good.begin(), good.end() - 2)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"no count", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"huge count", [&] { auto c = Chunk({}); c[9] = c[10] = 0xFF; return c; }()},
      {"empty", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.chunk), nullptr);
  }
  // The undamaged chunk loads, so the failures above come from the damage and not from the chunk
  // they started with.
  CubeMap *set = Load(good);
  EXPECT_TRUE(set);
  CubeMapDestroy(set);
}

}  // namespace
