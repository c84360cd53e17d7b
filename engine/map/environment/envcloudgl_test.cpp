// The cloud layer over the map of a hill in a lake (the fixture generator's
// "env", given a cloud layer below the hill's top) on the OpenGL device
// (llvmpipe, headless): the clouds cover the lake and are cut away where
// the hill rises through them. The frame is kept as a PNG beside the test's
// build output and compared with our stored picture by ImageMagick.
#include "engine/map/environment/envcloud.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapgl_test.h"
#include "engine/map/maprender.h"
#include "engine/map/path/pathapi.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/win/win.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t WIDTH = MAP_GL_WIDTH, HEIGHT = MAP_GL_HEIGHT;

class CloudGl : public MapGlTest {};

TEST_F(CloudGl, CloudsOverTheLakeAroundTheHill) {
  // The global record's cloud row: opacity 200 / 256, fade 64 / 256,
  // altitude 450, tiling 1 + 15 x 255 / 256, no scroll, clouds.dds. The
  // hill's top lies 752 units up.
  std::vector<uint8_t> stripped = MapGen(
      "(setattr(m, 'env_body', (lambda orig: lambda names: orig(names)[:11] + "
      "__import__('struct').pack('<BBIBBH', 200, 64, 450, 255, 0, names.index('clouds.dds')) + "
      "orig(names)[21:])(m.env_body)), m.make('env', m.STAGE_STRIP))[1]");
  ASSERT_FALSE(stripped.empty());
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> file;
  ASSERT_TRUE(MapDataConvert(u"F7.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, &progress, &file, nullptr, nullptr));
  MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"F7.map", 0, file.Count(), file.Ptr(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->terrain && map->environment);
  PropContextSetSlot(PROP_SLOT_MAP, map);
  const EnvCloudPart &layer = static_cast<Env *>(map->environment)->global.settings.cloudLayer;
  ASSERT_EQ(layer.altitude, 450);
  ASSERT_NE(layer.texture, nullptr);

  // From over the south shore down onto the hill.
  const float eye[3] = {1488, 100, -1500}, target[3] = {1488, 1776, -300};
  std::vector<uint32_t> px;
  uint32_t models = 0;
  for (int frame = 0; frame < 40; ++frame)
    px = Frame(1 / 30.0f, eye, target, &models);
  ASSERT_EQ(px.size(), (size_t)WIDTH * HEIGHT);
  EXPECT_EQ(models, 4u);  // the terrain's chunk, the clouds, the sky dome, the water

  std::string png = BuildPath("engine/map/environment/envcloud_f7.png");
  ASSERT_TRUE(UiWritePng(png, px.data(), WIDTH, HEIGHT));
  std::string stored = SourcePath("engine/map/environment/envcloud_f7.png");
  int64_t differing = UiCompareAe(png, stored, "6%");
  EXPECT_GE(differing, 0) << "compare could not read " << png << " and " << stored;
  EXPECT_LT(differing, WIDTH * HEIGHT / 100) << "see " << png;
}

}  // namespace
