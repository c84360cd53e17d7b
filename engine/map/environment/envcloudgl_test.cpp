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
#include "engine/map/maprender.h"
#include "engine/map/path/pathapi.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/win/win.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t WIDTH = 320, HEIGHT = 240;

class CloudGl : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    m_dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!m_dev)
      GTEST_SKIP() << "no graphics device";
    GrDeviceSetMode(m_dev, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    if (!GrDeviceValidate(m_dev) || !*D3dGlRendererName(IDxD3DGet()))
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    m_cwd = cwd;
    ASSERT_EQ(chdir(m_folder.Native().c_str()), 0);
    PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools/mapfixture") + "')\nimport mapfixture as m\n"
              "for name, data in m.env_files().items():\n"
              "    open(name, 'wb').write(data)\n");
  }
  void TearDown() override {
    if (MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP))) {
      MapDataDestroy(map);
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    }
    if (!m_cwd.empty()) {
      EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    }
    if (m_dev)
      HandleClose(m_dev);
  }

  std::vector<uint32_t> ReadBack() {
    IDxContext *context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_dev)));
    std::vector<uint32_t> px;
    if (!context || !context->device)
      return px;
    IDirect3DDevice9 *dev = context->device;
    IDirect3DSurface9 *back = nullptr, *mem = nullptr;
    if (dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK)
      return px;
    D3DSURFACE_DESC desc = {};
    back->GetDesc(&desc);
    if (dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &mem,
                                         nullptr) == D3D_OK) {
      D3DLOCKED_RECT lr;
      if (dev->GetRenderTargetData(back, mem) == D3D_OK && mem->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        px.resize((size_t)desc.Width * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
          memcpy(&px[(size_t)y * desc.Width], (const uint8_t *)lr.pBits + (size_t)y * lr.Pitch, desc.Width * 4);
        mem->UnlockRect();
        for (uint32_t &p : px)
          p |= 0xFF000000;
      }
      mem->Release();
    }
    back->Release();
    return px;
  }

  std::vector<uint32_t> Frame(float dt, const float eye[3], const float target[3], uint32_t *modelCount) {
    const float up[3] = {0, 0, -1};
    float dir[3];
    MapSetView(dt, eye, target, up, dir);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1.2f, 40000.0f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    TArray<HGrModel> models(64);
    uint32_t clear = 0, color = 0xFF000000;
    MapRender(dt, &models, nullptr, &clear, &color);
    *modelCount = models.Count();
    GrDeviceClear(m_dev, 3, &color);
    GrDeviceDrawModels(m_dev, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(m_dev);
    std::vector<uint32_t> px = ReadBack();
    GrDeviceEndFrame(m_dev);
    return px;
  }

  HGrDevice m_dev = nullptr;
  ScratchFolder m_folder;
  std::string m_cwd;
};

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
