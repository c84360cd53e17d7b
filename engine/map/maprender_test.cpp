// The map of a hill in a lake (the fixture generator's "env") drawn on the
// OpenGL device (llvmpipe, headless) through the back end: the sky of two
// layers, the water round the hill and the hill itself. The frame is kept as
// a PNG beside the test's build output and compared with our stored picture
// by ImageMagick's compare.
#include "engine/map/maprender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxshbin.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envsky.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapgl_test.h"
#include "engine/map/mapterrain.h"
#include "engine/map/mapwater.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/zones/zngcover.h"
#include "engine/map/zones/zones_internal.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/win/win.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t WIDTH = MAP_GL_WIDTH, HEIGHT = MAP_GL_HEIGHT;

// Mean colour (red, green, blue), luminance and the luminance's standard
// deviation of the 16 x 16 pixels from (x, y).
struct PatchStats {
  double mean[3], luminance, deviation;
};

PatchStats Patch(const std::vector<uint32_t> &px, int x0, int y0) {
  PatchStats s = {};
  std::vector<double> lum;
  for (int y = y0; y < y0 + 16; ++y)
    for (int x = x0; x < x0 + 16; ++x) {
      uint32_t p = px[(size_t)y * WIDTH + x];
      double c[3] = {(double)(p >> 16 & 0xFF), (double)(p >> 8 & 0xFF), (double)(p & 0xFF)};
      for (int i = 0; i < 3; ++i)
        s.mean[i] += c[i] / 256;
      lum.push_back(0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]);
    }
  for (double l : lum)
    s.luminance += l / 256;
  for (double l : lum)
    s.deviation += (l - s.luminance) * (l - s.luminance) / 256;
  s.deviation = std::sqrt(s.deviation);
  return s;
}

class MapRenderGl : public MapGlTest {
protected:
  // A texture of side x side ARGB texels from pixel(x, y).
  template <typename F>
  static HHandle Texture(uint32_t side, F pixel) {
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, {side, side}, 1, nullptr);
    uint32_t *texels = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        texels[y * side + x] = pixel(x, y);
    HHandle texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, {side, side}, 1, 0);
    GrImageFree(bits);
    return texture;
  }

  // The whole target drawn with a high-detail terrain material: a quad of
  // the terrain's vertex format whose first coordinate set runs across the
  // top half of the atlas, the second and third stay at (0.5, 0.75) and the
  // fourth (the light map's) covers it. The frame's pixels.
  std::vector<uint32_t> DrawTerrainQuad(uint32_t blob, HHandle atlas, HHandle lightMap) {
    struct Vertex {
      float position[3], normal[3], uv[4][2];
    } quad[4];
    for (uint32_t k = 0; k < 4; ++k) {
      float u = (float)(k & 1), v = (float)(k >> 1);
      quad[k] = {{2 * u - 1, 1 - 2 * v, 0.5f}, {0, 0, 1},
                 {{u, 0.25f}, {0.5f, 0.75f}, {0.5f, 0.75f}, {u, v}}};
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HHandle geoset = GrGeosetCreate(4, 0xF05, quad, 6, indices, 0);
    TrnBuiltinBlob b = TrnTexBuiltinBlob(blob);
    const HHandle textures[4] = {atlas, atlas, atlas, lightMap};
    HHandle material = GrMaterialCreateFromData(b.bytes, b.data, 4, textures, 0, nullptr, 0);
    std::vector<uint32_t> px;
    if (geoset && material) {
      HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
      GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
      GrModelSetTransform(model, 0);
      GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
      GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
      GrModelsSetView(1, &model);
      uint32_t black = 0xFF000000;
      GrDeviceClear(m_dev, 3, &black);
      GrDeviceDrawModels(m_dev, 1, &model, 0);
      GrDeviceFlush(m_dev);
      px = ReadBack();
      GrDeviceEndFrame(m_dev);
      HandleClose(model);
    }
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    return px;
  }
};

// The material blocks of our sky and water are ones the back end takes.
TEST_F(MapRenderGl, BuiltinMaterialBlocksAreAccepted) {
  auto check = [](const uint8_t *data, uint32_t bytes) {
    for (uint32_t at = 8; at + 8 <= bytes; at += 8 + ByteGetLe32(data + at + 4))
      if (!memcmp(data + at, "DX9S", 4))
        return IDxShaderBinaryCheck(data + at);
    return false;
  };
  for (uint32_t i = SKY_BLOB_MATERIAL_DOME1; i <= SKY_BLOB_MATERIAL_UPPER2; ++i) {
    EnvSkyBlob b = EnvSkyBuiltinBlob(i);
    EXPECT_TRUE(check(b.data, b.bytes)) << i;
  }
  MapWaterBlob water = MapWaterBuiltinBlob(WATER_BLOB_MATERIAL);
  EXPECT_TRUE(check(water.data, water.bytes));
  HGrTexture t[2] = {GrBuildSolidTexture(0xff808080), GrBuildSolidTexture(0xff808080)};
  EnvSkyBlob dome = EnvSkyBuiltinBlob(SKY_BLOB_MATERIAL_DOME1);
  HGrMaterial m = GrMaterialCreateFromData(dome.bytes, dome.data, 2, t, 0, nullptr, 0xc0);
  ASSERT_TRUE(m);
  EXPECT_TRUE(GrDeviceValidateMaterial(m_dev, m));
  HandleClose(m);
  HandleClose(t[0]);
  HandleClose(t[1]);
}

// The OpenGL device renders into textures, with and without alpha: water
// reflections and impostor sheets rely on it.
TEST_F(MapRenderGl, DeviceOffersRenderTargetTextures) {
  uint32_t caps = GrDeviceGetMetric(m_dev, GR_METRIC_DEVICE_CAPS);
  EXPECT_EQ(caps & 0x80000, 0x80000u) << std::hex << caps;
  EXPECT_EQ(caps & 0x100000, 0x100000u) << std::hex << caps;
}

// The terrain's lit material on the device: each tile layer reads its own
// coordinate set (the left of the quad red, the right green, the other
// layers transparent), and the light map's alpha takes the pixel from the
// full light down to the ambient.
TEST_F(MapRenderGl, TerrainMaterialReadsItsCoordinatesAndLight) {
  HHandle atlas = Texture(64, [](uint32_t x, uint32_t y) {
    return y >= 32 ? 0x00000000u : x < 32 ? 0xFFFF0000u : 0xFF00FF00u;
  });
  HHandle clear = Texture(4, [](uint32_t, uint32_t) { return 0x00000000u; });
  HHandle dark = Texture(4, [](uint32_t, uint32_t) { return 0xFF000000u; });
  // Full light 0.5 of white; ambient a quarter.
  const uint8_t white[3] = {255, 255, 255}, quarter[3] = {64, 64, 64};
  const float down[3] = {0, 0, 1};
  TrnSetLighting(white, 0.5f, quarter, 1.0f, down);
  struct {
    const char *name;
    HHandle lightMap;
    int red, green;  // at the left, at the right
  } cases[] = {{"lit", clear, 64 + 128, 64 + 128}, {"dark", dark, 64, 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> px = DrawTerrainQuad(TRN_BLOB_NEAR_LIT, atlas, c.lightMap);
    ASSERT_EQ(px.size(), (size_t)WIDTH * HEIGHT);
    uint32_t left = px[120 * WIDTH + 40], right = px[120 * WIDTH + 280];
    EXPECT_NEAR((int)(left >> 16 & 0xFF), c.red, 3) << std::hex << left;
    EXPECT_EQ(left >> 8 & 0xFF, 0u) << std::hex << left;
    EXPECT_NEAR((int)(right >> 8 & 0xFF), c.green, 3) << std::hex << right;
    EXPECT_EQ(right >> 16 & 0xFF, 0u) << std::hex << right;
  }
  HandleClose(atlas);
  HandleClose(clear);
  HandleClose(dark);
}

TEST_F(MapRenderGl, LakeUnderASky) {
  std::vector<uint8_t> stripped = MapGen("m.make('env', m.STAGE_STRIP)");
  ASSERT_FALSE(stripped.empty());
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> file;
  ASSERT_TRUE(MapDataConvert(u"F7.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &file, nullptr, nullptr));
  MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"F7.map", 0, file.Count(), file.Ptr(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->terrain && map->water && map->environment);
  PropContextSetSlot(PROP_SLOT_MAP, map);
  LogQueue *log = LogQueueOpen(0);

  // The generator's hill: under the water at the shores, 752 units above
  // it at the top (z grows downward).
  struct {
    float x, altitude;
  } ground[] = {{50, 118}, {1488, -752}, {3000, 128}};
  for (const auto &g : ground) {
    const PathPos p = {g.x, 3072 - 1296, 0, nullptr};
    EXPECT_EQ(MapGetAltitude(p, 10), g.altitude) << g.x;
  }

  // From the south shore over the hill toward the horizon; the terrain's
  // light comes from -x, the left of the picture.
  const float eye[3] = {1488, 30, -1100}, target[3] = {1488, 1776, -420};
  std::vector<uint32_t> px;
  uint32_t models = 0;
  // The terrain builds, lights and textures its chunk over a few frames.
  for (int frame = 0; frame < 40; ++frame)
    px = Frame(1 / 30.0f, eye, target, &models);
  ASSERT_EQ(px.size(), (size_t)WIDTH * HEIGHT);
  EXPECT_EQ(models, 3u);  // the terrain's chunk, the sky dome, the water

  // Sky above the horizon (blue over red), water at the sides, and the
  // grass of the hill in the middle, textured: its brightness varies. The
  // slope facing the light is brighter than the one facing away.
  auto channel = [&](int x, int y, int shift) { return (int)(px[y * WIDTH + x] >> shift & 0xFF); };
  EXPECT_GT(channel(160, 10, 0), channel(160, 10, 16) + 40);
  EXPECT_GT(channel(10, 110, 0), channel(10, 110, 16) + 60);
  PatchStats middle = Patch(px, 152, 170), lit = Patch(px, 60, 160), away = Patch(px, 250, 160);
  EXPECT_GT(middle.mean[1], middle.mean[2] + 30);
  EXPECT_GT(middle.mean[1], middle.mean[0]);
  EXPECT_GT(middle.deviation, 6.0);
  EXPECT_GT(lit.luminance, 2.5 * away.luminance);

  // The hill's stored shadows decode.
  unsigned severity = 0;
  while (const char16_t *line = LogQueueRead(log, &severity))
    EXPECT_EQ(std::u16string(line).find(u"Shadow decompression failure"), std::u16string::npos);
  LogQueueClose(log);

  // The map lights the terrain with the environment's sun and ambient: a
  // white layer under a clear light map shows the full light, the ambient
  // plus the sun's colour by its intensity and height. The fixture's sun is
  // (blue, green, red) 200, 235, 255 at 235 / 256, 40 / 256 of a turn up;
  // the ambient 110, 100, 90 at 110 / 256.
  HHandle white = Texture(4, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
  HHandle clear = Texture(4, [](uint32_t, uint32_t) { return 0x00000000u; });
  std::vector<uint32_t> lightPx = DrawTerrainQuad(TRN_BLOB_NEAR_LIT, white, clear);
  ASSERT_EQ(lightPx.size(), (size_t)WIDTH * HEIGHT);
  const double up = std::sin(40 * 2 * M_PI / 256), sun[3] = {255, 235, 200}, amb[3] = {90, 100, 110};
  for (int i = 0; i < 3; ++i) {
    double full = std::min(1.0, 110.0 / 256 * amb[i] / 255 + up * 235.0 / 256 * sun[i] / 255);
    EXPECT_NEAR((int)(lightPx[120 * WIDTH + 160] >> (16 - 8 * i) & 0xFF), 255 * full, 3) << i;
  }
  HandleClose(white);
  HandleClose(clear);

  std::string png = BuildPath("engine/map/maprender_f7.png");
  ASSERT_TRUE(UiWritePng(png, px.data(), WIDTH, HEIGHT));
  std::string stored = SourcePath("engine/map/maprender_f7.png");
  int64_t differing = UiCompareAe(png, stored, "6%");
  EXPECT_GE(differing, 0) << "compare could not read " << png << " and " << stored;
  EXPECT_LT(differing, WIDTH * HEIGHT / 100) << "see " << png;
}


// Blades of grass for the meadow's groundcover: an upright quad 32 units
// wide and high whose 16 x 16 DXT3 texture holds three tapering blades,
// light at the tips and darker at the foot, clear between them.
HGrTexture GrassTexture() {
  auto rgb565 = [](uint32_t r, uint32_t g, uint32_t b) {
    return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
  };
  const uint16_t tip = rgb565(190, 235, 80), foot = rgb565(50, 130, 25);
  uint8_t bits[16 * 16];
  memset(bits, 0, sizeof bits);
  for (uint32_t by = 0; by < 4; ++by)
    for (uint32_t bx = 0; bx < 4; ++bx) {
      uint8_t *block = bits + (by * 4 + bx) * 16;
      for (uint32_t ty = 0; ty < 4; ++ty)
        for (uint32_t tx = 0; tx < 4; ++tx) {
          int x = (int)(bx * 4 + tx), y = (int)(by * 4 + ty);
          // Row 0 is the tip: blades widen toward the foot.
          int half = y / 6;
          bool blade = std::abs(x - 2) <= half || std::abs(x - 8) <= half || std::abs(x - 13) <= half;
          uint32_t texel = ty * 4 + tx;
          block[texel / 2] |= (uint8_t)((blade ? 15 : 0) << (4 * (texel & 1)));
          uint32_t index = y < 5 ? 0 : (y < 10 ? 2 : 1);
          block[12 + ty] |= (uint8_t)(index << (2 * tx));
        }
      BytePutLe16(block + 8, tip);
      BytePutLe16(block + 10, foot);
    }
  void *level = bits;
  return GrTextureCreate(&level, GR_FORMAT_DXT3, {16, 16}, 1, 0);
}

void GrassParts(uint32_t count, const char16_t *const *, HGrGeoset *geosets, uint32_t *textureCount,
                const Coord2u *, uint32_t *texIndex, HGrTexture *textures, uint32_t *flags) {
  struct Vertex {
    float p[3], n[3], t[2];
  };
  const Vertex v[4] = {{{-16, 0, 0}, {0, -1, 0}, {0, 1}},
                       {{16, 0, 0}, {0, -1, 0}, {1, 1}},
                       {{-16, 0, -32}, {0, -1, 0}, {0, 0}},
                       {{16, 0, -32}, {0, -1, 0}, {1, 0}}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  for (uint32_t i = 0; i < count; ++i) {
    geosets[i] = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, v, 6,
                                indices, 0);
    texIndex[i] = 0;
    flags[i] = 0;
  }
  textures[0] = GrassTexture();
  *textureCount = 1;
}

// The hill of F7 with grass on its southern slope, seen from just above
// the ground: the groundcover clusters stand as blades on the terrain.
TEST_F(MapRenderGl, GrassOnTheHill) {
  std::vector<uint8_t> stripped = MapGen("m.make('meadow', m.STAGE_STRIP)");
  ASSERT_FALSE(stripped.empty());
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> file;
  ASSERT_TRUE(MapDataConvert(u"F7.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &file, nullptr, nullptr));
  ZnSetClusterPartsProc(GrassParts);
  MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"F7.map", 0, file.Count(), file.Ptr(), &progress);
  ZnSetClusterPartsProc(nullptr);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->terrain && map->zones && map->environment);
  PropContextSetSlot(PROP_SLOT_MAP, map);

  // The terrain sends its lighting only when the light changes, and this
  // test's device may carry the id of an earlier test's: make the map's
  // light a change.
  const uint8_t dark[3] = {0, 0, 0};
  const float down[3] = {0, 0, 1};
  TrnSetLighting(dark, 0, dark, 0, down);

  // Low over the slope, looking up it toward the top of the hill.
  const PathPos foot = {1488, 640, 0, nullptr}, slope = {1488, 1300, 0, nullptr};
  const float eye[3] = {1488, 640, MapGetAltitude(foot, 10) - 70};
  const float target[3] = {1488, 1300, MapGetAltitude(slope, 10) - 10};
  std::vector<uint32_t> px;
  uint32_t models = 0;
  for (int frame = 0; frame < 40; ++frame)
    px = Frame(1 / 30.0f, eye, target, &models);
  ASSERT_EQ(px.size(), (size_t)WIDTH * HEIGHT);
  const ZonePropMap &props = static_cast<Zones *>(map->zones)->m_propMap;
  uint32_t clusters = 0;
  for (uint32_t i = 0; i < props.visibleClusters[0].Count(); ++i)
    clusters += props.visibleClusters[0][i]->opacity != 0;
  EXPECT_GT(clusters, 4u);
  EXPECT_GE(models, clusters);
  // The terrain has lit its chunk by now: the clusters multiply by its
  // light map.
  const uint32_t tile[2] = {15, 20}, outside[2] = {32, 20};
  HHandle light = MapGetTerrainLightTexture(tile);
  EXPECT_TRUE(light);
  HandleCloseSafe(light);
  EXPECT_FALSE(MapGetTerrainLightTexture(outside));
  for (uint32_t i = 0; i < props.visibleClusters[0].Count(); ++i) {
    const ZoneCluster *cluster = static_cast<const ZoneCluster *>(props.visibleClusters[0][i]->data);
    EXPECT_TRUE(cluster->flags & CLUSTER_FLAG_MULTITEXTURED) << i;
  }

  // The same view without the clusters: the blades are what changed, over
  // a good part of the lower half.
  ZnSetClusterHooks(nullptr);
  std::vector<uint32_t> bare = Frame(0, eye, target, &models);
  ZnInstallGroundcover(MapGetTerrainLightTexture);
  ASSERT_EQ(bare.size(), px.size());
  uint32_t blades = 0;
  for (size_t i = (size_t)WIDTH * HEIGHT / 2; i < px.size(); ++i) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs((int)(px[i] >> shift & 0xFF) - (int)(bare[i] >> shift & 0xFF)));
    blades += most > 40;
  }
  EXPECT_GT(blades, (uint32_t)(WIDTH * HEIGHT / 50)) << "too little grass";

  std::string png = BuildPath("engine/map/maprender_f7grass.png");
  ASSERT_TRUE(UiWritePng(png, px.data(), WIDTH, HEIGHT));
  std::string stored = SourcePath("engine/map/maprender_f7grass.png");
  int64_t differing = UiCompareAe(png, stored, "6%");
  EXPECT_GE(differing, 0) << "compare could not read " << png << " and " << stored;
  EXPECT_LT(differing, WIDTH * HEIGHT / 100) << "see " << png;
}

}  // namespace
