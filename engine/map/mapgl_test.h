// The OpenGL device for a test program that draws maps: a 320 x 240
// windowed device on EGL's software renderer (the test is skipped where
// none can be made), a scratch folder with the environment fixture's files
// as the current folder, one frame of the map drawn and read back. The
// slot's map is destroyed at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/maprender.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/win/win.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

constexpr int32_t MAP_GL_WIDTH = 320, MAP_GL_HEIGHT = 240;

class MapGlTest : public testing::Test {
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
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, MAP_GL_WIDTH);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, MAP_GL_HEIGHT);
    if (!GrDeviceValidate(m_dev) || !*D3dGlRendererName(IDxD3DGet()))
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    // The map's lists name its textures relative to the current folder.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    m_cwd = cwd;
    ASSERT_EQ(chdir(m_folder.Native().c_str()), 0);
    // The generator runs once a process; every test gets its own copies.
    std::vector<std::string> files = PythonRunOnce(
        "import sys\nsys.path.insert(0, '" + SourcePath("tools/mapfixture") +
        "')\nimport mapfixture as m\n"
        "for name, data in m.env_files().items():\n"
        "    print(name, data.hex())\n");
    ASSERT_FALSE(files.empty());
    for (const std::string &line : files) {
      size_t space = line.find(' ');
      ASSERT_NE(space, std::string::npos);
      std::vector<uint8_t> data = FromHex(line.substr(space + 1));
      FILE *f = fopen(line.substr(0, space).c_str(), "wb");
      ASSERT_TRUE(f);
      EXPECT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
      fclose(f);
    }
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
    if (dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                         &mem, nullptr) == D3D_OK) {
      D3DLOCKED_RECT lr;
      if (dev->GetRenderTargetData(back, mem) == D3D_OK &&
          mem->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        px.resize((size_t)desc.Width * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
          memcpy(&px[(size_t)y * desc.Width], (const uint8_t *)lr.pBits + (size_t)y * lr.Pitch,
                 desc.Width * 4);
        mem->UnlockRect();
        for (uint32_t &p : px)
          p |= 0xFF000000;
      }
      mem->Release();
    }
    back->Release();
    return px;
  }

  // One frame: the camera, the map's models, cleared and drawn; the
  // frame's pixels, read before it is presented.
  std::vector<uint32_t> Frame(float dt, const float eye[3], const float target[3],
                              uint32_t *modelCount) {
    const float up[3] = {0, 0, -1};
    float dir[3];
    MapSetView(dt, eye, target, up, dir);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1.2f, 40000.0f,
                                 GR_PERSPECTIVE_HORIZONTAL);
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
