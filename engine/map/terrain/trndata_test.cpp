/*
 * Runs generated Stripped chunks through the bloat and the import and compares the results with
 * what the generator expects. Generator options go in as JSON, and the chunk comes back as bytes
 * together with hex text of the Bloated form. The local helpers wrap the two conversions, and the
 * tests then damage, cut or patch either form to see it refused. The last test drives the same
 * path through the map's chunk handlers, where the terrain passes between map, bloat state and
 * test.
 */
#include "engine/map/terrain/trndata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/services/mschunk.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapterrain.h"
#include "engine/map/terrain/trnfixture_test.h"

namespace {

// One generated case. The two strings are hex, two digits a byte, so their sizes are halved
// wherever a byte count is needed. For the intensity only the length is given; its values are
// checked separately where the ground is flat.
struct Chunk {
  std::vector<uint8_t> strip;
  std::string head;  // expected Bloated chunk up to the intensity body
  uint32_t intensityBytes;
  std::string rest;
};

Chunk MakeChunk(const std::string &options) {
  std::vector<std::string> lines = TrnGenerate({"chunk", options});
  EXPECT_EQ(lines.size(), 4u);
  // The EXPECT above does not stop the function, and an ASSERT cannot be used in one that returns
  // a value, so the lines are not indexed unless all four are there.
  if (lines.size() != 4)
    return {};
  return {FromHex(lines[0]), lines[1], (uint32_t)std::stoul(lines[2]), lines[3]};
}

// Where two hex strings first differ, in bytes; -1 when they are equal.
long FirstDiff(const std::string &a, const std::string &b) {
  // Steps by two digits so that a difference is reported as a byte offset.
  for (size_t i = 0; i < a.size() && i < b.size(); i += 2)
    if (a.compare(i, 2, b, i, 2))
      return (long)(i / 2);
  // When one string is a prefix of the other, the difference is where the shorter ends: "aabb"
  // against "aa" gives 1.
  return a.size() == b.size() ? -1 : (long)(std::min(a.size(), b.size()) / 2);
}

bool Bloat(const std::vector<uint8_t> &strip, TArray<uint8_t> *out) {
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  return TrnDataBloat((uint32_t)strip.size(), strip.data(), &progress, out);
}

CTerrain *Import(const TArray<uint8_t> &data, uint32_t flags = 0,
                 const char16_t *deps = u"a.tex\0b.tex\0") {
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  // Width and height are read from the data itself, after the 8-byte header and a 5-byte sub-chunk
  // header, so the rectangle always fits. Tests that need a mismatch call TrnDataImport directly.
  uint32_t w = ByteGetLe32(data.Ptr() + 13), h = ByteGetLe32(data.Ptr() + 17);
  TrnRect rect{0, 0, 96.0f * (float)w, 96.0f * (float)h};
  return TrnCreate(rect, flags, data.Count(), data.Ptr(), deps, &progress);
}

TEST(TrnDataBloat, MatchesTheGeneratorAndImports) {
  struct Case {
    const char *options;
    int intensity;  // every corner, or -1 when the heights are not flat
  } cases[] = {
      {R"({"seed": 3})", -1},
      {R"({"flat": -50, "shadows": [0, 255, 18], "shiny": [1.5, 2, 3, 4], "wf": 0, "hf": 1})", 255},
      {R"({"flat": 7, "e": 0, "width": 2, "types": [3, 0, 1, 2], "flags": [1, 2, 3, 0]})", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    Chunk chunk = MakeChunk(c.options);
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(chunk.strip, &out));
    size_t head = chunk.head.size() / 2;
    // An ASSERT, because the comparisons below read out at offsets that hold only if the total
    // size is right.
    ASSERT_EQ(out.Count(), head + chunk.intensityBytes + chunk.rest.size() / 2);
    EXPECT_EQ(FirstDiff(HexBytes(out.Ptr(), head), chunk.head), -1);
    EXPECT_EQ(FirstDiff(HexBytes(out.Ptr() + head + chunk.intensityBytes, chunk.rest.size() / 2),
                        chunk.rest),
              -1);
    // On flat ground every corner has the same light: none with the angle byte at 0, where the
    // light is level.
    if (c.intensity >= 0) {
      for (uint32_t i = 0; i < chunk.intensityBytes; ++i)
        ASSERT_EQ(out[(uint32_t)head + i], c.intensity) << i;
    }

    CTerrain *terrain = Import(out);
    ASSERT_TRUE(terrain);
    TrnMap *map = &terrain->mapMgr;
    // The map has one more column and row than the data, and they repeat the last ones loaded.
    for (uint32_t y = 0; y < terrain->dimY; ++y)
      ASSERT_EQ(map->heights.At(terrain->dimX, y), map->heights.At(terrain->dimX - 1, y));
    for (uint32_t x = 0; x <= terrain->dimX; ++x)
      ASSERT_EQ(map->heights.At(x, terrain->dimY), map->heights.At(x, terrain->dimY - 1));
    // The first height of the Bloated data is corner (0, 0).
    EXPECT_EQ(map->heights.At(0, 0), MsGetFloat(out.Ptr() + 8 + 31 + 5));
    // The import masks the top bit of each flag.
    for (uint32_t i = 0; i < map->tileFlags.Count(); ++i)
      EXPECT_LT(map->tileFlags[i], 0x80u);
    EXPECT_EQ(map->GetTileCount(), map->tileFlags.Count());
    EXPECT_EQ(terrain->texturing.textures.size(), 2u);
    EXPECT_EQ(terrain->texturing.hasShiny, strstr(c.options, "shiny") ? 1u : 0u);
    // Written back, the shadow records are the ones read.
    TArray<uint8_t> shadows;
    // The sub-chunk header is not part of what this writes, so the comparison skips 10 hex digits,
    // or 5 bytes, of the expected text.
    TrnShadowMapWrite(map, &shadows);
    EXPECT_EQ(HexBytes(shadows.Ptr(), shadows.Count()), chunk.rest.substr(10, 2 * shadows.Count()));
    TrnDestroy(terrain);
  }
}

// The first three cases each break one check on the packed dimensions word, the other two the
// checks on the packed lists. The cuts then shorten a whole chunk, with shadows and shiny present,
// to many lengths.
TEST(TrnDataBloat, RefusesDamagedChunks) {
  struct Case {
    const char *name;
    const char *options;
  } cases[] = {
      {"bit 7 clear", R"({"packed": 24581})"},              // 96 << 8 | 5
      {"bit 6 set", R"({"packed": 24773})"},                // | 0xC0
      {"tile size 95", R"({"packed": 24453})"},             // 95 << 8 | 0x85
      {"empty tile type list", R"({"types": [], "flags": [1]})"},
      {"width 0", R"({"width": 0, "types": [0], "flags": [0]})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Chunk chunk = MakeChunk(c.options);
    TArray<uint8_t> out;
    EXPECT_FALSE(Bloat(chunk.strip, &out));
  }
  // Every cut short of the end tag fails, and nothing is read past it.
  Chunk chunk = MakeChunk(R"({"flat": 1, "shadows": [255, 18], "shiny": [1, 2, 3, 4]})");
  for (size_t cut = 0; cut < chunk.strip.size(); cut += 53) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(chunk.strip.begin(), chunk.strip.begin() + cut);
    // A new array each time, since a failed bloat leaves an incomplete chunk behind.
    TArray<uint8_t> out;
    EXPECT_FALSE(Bloat(part, &out));
  }
}

// Tile ids at random over four types leave tiles that would need four or
// five texture layers: the import refuses them, naming the first. The same
// types made valid by the generator import.
TEST(TrnDataImport, RefusesTilesOfMoreThanThreeLayers) {
  for (bool unchecked : {true, false}) {
    SCOPED_TRACE(unchecked ? "unchecked" : "made valid");
    Chunk chunk = MakeChunk(std::string(R"({"flat": 7, "types": [3, 0, 1, 2], "flags": [1, 2, 3, 0])") +
                            (unchecked ? R"(, "unchecked": 1})" : "}"));
    TArray<uint8_t> out;
    // The bloat copies the tile ids without judging them, so it succeeds in both cases; the
    // refusal belongs to the import.
    ASSERT_TRUE(Bloat(chunk.strip, &out));
    // Must exist before the import runs in order to catch the line it logs.
    MapLogCapture log;
    CTerrain *terrain = Import(out);
    EXPECT_EQ(terrain == nullptr, unchecked);
    bool named = false;
    for (const std::u16string &line : log.Texts())
      named |= line.find(u"needs more than 3 texture layers") != std::u16string::npos;
    EXPECT_EQ(named, unchecked);
    if (terrain)
      TrnDestroy(terrain);
  }
}

TEST(TrnDataImport, DimensionsRecord) {
  Chunk chunk = MakeChunk(R"({"e": 254, "s1": 0, "s2": 255, "k": 3})");
  TArray<uint8_t> out;
  ASSERT_TRUE(Bloat(chunk.strip, &out));
  // e = 254 is pi / 2 as f32 exactly.
  std::vector<std::string> pi = PythonRun("import math, struct\nprint(struct.pack('<f', math.pi / 2).hex())\n");
  ASSERT_EQ(pi.size(), 1u);
  // The angle is 12 bytes into the record, behind the 8-byte header and a 5-byte sub-chunk header.
  EXPECT_EQ(HexBytes(out.Ptr() + 8 + 5 + 12, 4), pi[0]);
  CTerrain *terrain = Import(out);
  ASSERT_TRUE(terrain);
  // A stored scale of 0 is lifted to the floor; 255 reaches the full 2.0.
  EXPECT_EQ(terrain->texturing.lightScale1, 0.01f);
  EXPECT_EQ(terrain->texturing.lightScale2, 2.0f);
  // k = 3 is bloated to a distance of 9216, three steps of 3072.
  EXPECT_EQ(terrain->viewRadius, 3u);
  TrnDestroy(terrain);

  struct Case {
    const char *name;
    uint32_t offset;  // into the Bloated record
    uint32_t value;
  } cases[] = {
      {"W 8192", 0, 8192}, {"H 33", 4, 33}, {"H 0", 4, 0},
      {"angle from e = 255", 12, 0}, {"negative view", 8, 0xBF800000},
  };
  // Each case patches one field in a fresh copy of a record that has just imported, so the refusal
  // comes from that field. 0xBF800000 is -1.0 as a float.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TArray<uint8_t> bad;
    bad.Append(out.Ptr(), out.Count());
    uint32_t value = c.value;
    if (!strcmp(c.name, "angle from e = 255")) {
      // One step above pi / 2: about 1.577 against a limit of about 1.571.
      float angle = (float)(255 * 282.74334716796875 / 45720);
      memcpy(&value, &angle, 4);
    }
    BytePutLe32(bad.Ptr() + 8 + 5 + c.offset, value);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // The rectangle is the right one for the unpatched 64 x 32 grid: 64 * 96 by 32 * 96.
    EXPECT_FALSE(TrnDataImport({0, 0, 6144, 3072}, 0, bad.Count(), bad.Ptr(), u"", &progress));
  }
}

TEST(TrnDataImport, RefusesDataTheMapCannotHold) {
  Chunk chunk = MakeChunk(R"({"flat": 3, "shadows": [255, 18]})");
  TArray<uint8_t> out;
  ASSERT_TRUE(Bloat(chunk.strip, &out));
  // A tile id past the shorter of the two lists.
  TArray<uint8_t> bad;
  bad.Append(out.Ptr(), out.Count());
  // Start of the tile id body: header, dimensions sub-chunk (5 + 26), the heights with their own
  // 5-byte header, then the 5-byte header of the ids. That makes 8241.
  uint32_t tileIds = 8 + 31 + 5 + 4 * 64 * 32 + 5;
  bad[tileIds + 100] = 3;
  EXPECT_FALSE(Import(bad));
  // Shadow records longer than their sub-chunk.
  TArray<uint8_t> longer;
  longer.Append(out.Ptr(), out.Count());
  // Shadows follow the intensity directly; the 5 skips their sub-chunk header, so the patch hits
  // the first record and not the length.
  uint32_t shadows = (uint32_t)(chunk.head.size() / 2 + chunk.intensityBytes) + 5;
  BytePutLe32(longer.Ptr() + shadows, 0x00FFFFFF);
  EXPECT_FALSE(Import(longer));
  // Every cut fails.
  for (uint32_t cut = 0; cut < out.Count(); cut += 211) {
    SCOPED_TRACE(cut);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    EXPECT_FALSE(TrnDataImport({0, 0, 6144, 3072}, 0, cut, out.Ptr(), u"", &progress));
  }
  // The shiny texture comes first with flag 0x8; the rest are the slots.
  CTerrain *terrain = Import(out, 0x8, u"shiny.tex\0");
  // The literal's own closing NUL serves as the empty name that ends the list, so no tile textures
  // remain after the shiny one.
  ASSERT_TRUE(terrain);
  EXPECT_EQ(terrain->texturing.shinyTexture, u"shiny.tex");
  EXPECT_TRUE(terrain->texturing.textures.empty());
  TrnDestroy(terrain);
}

TEST(TrnIntensityBake, FlatTerrain) {
  struct Case {
    float angle;
    uint8_t value;
  } cases[] = {{40.0f * 3.14159265f / 180.0f, 251}, {1.5707963705062866f, 255}, {0.0f, 0}};
  std::vector<uint8_t> heights(4 * 64 * 32);
  // One height everywhere, so the block order does not matter and the edge corners must come out
  // like the inner ones.
  for (size_t i = 0; i < heights.size(); i += 4) {
    float v = -320.5f;
    memcpy(&heights[i], &v, 4);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    TArray<uint8_t> out;
    TrnIntensityBake(64, 32, cosf(c.angle), sinf(c.angle), heights.data(), &out);
    ASSERT_EQ(out.Count(), 64u * 32u);
    for (uint32_t i = 0; i < out.Count(); ++i)
      ASSERT_EQ(out[i], c.value) << i;
  }
}

}  // namespace

namespace {

// Follows a terrain through create, destroy, bloat and load, then checks that refused calls leave
// no terrain behind.
TEST(TrnChunk, HandlersCreateLoadBloatAndDestroy) {
  MapData *map = MapDataAlloc();
  // Bounds of 32 by 64 tiles, the same size as the generated chunk further down, so the load can
  // use the same map.
  map->params = {0, -96.0f * 64, 96.0f * 32, 0, 0, {}};
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  const float dims[2] = {96.0f * 32, 96.0f * 64};
  TrnChunkCreate(dims, 0, MAP_STAGE_BLOAT, &progress, map);
  ASSERT_TRUE(map->terrain);
  EXPECT_EQ(static_cast<CTerrain *>(map->terrain)->dimY, 64u);
  TrnChunkDestroy(MAP_STAGE_BLOAT, map);
  EXPECT_FALSE(map->terrain);

  Chunk chunk = MakeChunk(R"({"flat": 2, "wf": 0, "hf": 1})");
  MapBloatState state{};
  state.params = map->params;
  TArray<uint8_t> out;
  out.Add(0xEE);  // the chunk is appended after what the file holds
  ASSERT_TRUE(TrnChunkBloat(MAP_STAGE_BLOAT, 0, (uint32_t)chunk.strip.size(), chunk.strip.data(),
                            u"t.tex\0", &state, &progress, &out));
  EXPECT_EQ(out[0], 0xEE);
  // The bloat leaves its terrain to the later bloats.
  ASSERT_TRUE(state.terrain);
  EXPECT_EQ(static_cast<CTerrain *>(state.terrain)->texturing.textures.size(), 1u);
  TrnDestroy(static_cast<CTerrain *>(state.terrain));
  // Cleared after the destroy, so that the checks below show whether a refused bloat left a
  // terrain here.
  state.terrain = nullptr;
  // Starts one byte in, past the 0xEE placed before the chunk.
  EXPECT_TRUE(TrnChunkLoad(MAP_STAGE_BLOAT, u"m.map", 0, 0, out.Count() - 1, out.Ptr() + 1,
                           nullptr, &progress, map));
  ASSERT_TRUE(map->terrain);
  EXPECT_EQ(static_cast<CTerrain *>(map->terrain)->mapMgr.heights.At(5, 5), 2.0f);
  TrnChunkDestroy(MAP_STAGE_BLOAT, map);

  TArray<uint8_t> none;
  // Only the first 20 bytes of the chunk are offered, so the bloat fails part way.
  EXPECT_FALSE(TrnChunkBloat(MAP_STAGE_BLOAT, 0, 20, chunk.strip.data(), nullptr, &state,
                             &progress, &none));
  EXPECT_FALSE(state.terrain);
  // The data is whole this time; it is the server map type that gets refused.
  EXPECT_FALSE(TrnChunkBloat(MAP_STAGE_BLOAT, MAP_TYPE_SERVER, (uint32_t)chunk.strip.size(),
                             chunk.strip.data(), nullptr, &state, &progress, &none));
  EXPECT_FALSE(state.terrain);
  EXPECT_FALSE(TrnChunkLoad(MAP_STAGE_BLOAT, u"m.map", 0, 0, 0, nullptr, nullptr, &progress, map));
  EXPECT_FALSE(map->terrain);
  // The death check runs its statement in a child process, so the map is still intact here and can
  // be freed.
  EXPECT_DEATH(TrnChunkLoad(MAP_STAGE_STRIP, u"m.map", 0, 0, 1, out.Ptr(), nullptr, &progress, map),
               "switch variable 'stage'");
  MapDataFree(map);  // only the terrain was made
}

}  // namespace
