// Helpers shared by the OpenGL device's tests: a headless device with a
// 64 x 64 A8R8G8B8 back buffer, and reading a target back as D3DCOLORs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9gl.h"

inline constexpr uint32_t D3DGL_TEST_SIZE = 64;

inline D3DPRESENT_PARAMETERS D3dGlTestParams() {
  D3DPRESENT_PARAMETERS p = {};
  p.BackBufferWidth = D3DGL_TEST_SIZE;
  p.BackBufferHeight = D3DGL_TEST_SIZE;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  return p;
}

// Llvmpipe without a display; null when no 3.3 core context can be made.
inline IDirect3D9 *D3dGlTestCreate() {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  return D3dGlCreate9(D3D_SDK_VERSION);
}

// The target's pixels (the back buffer when null), row by row from the top.
inline std::vector<uint32_t> D3dGlTestReadBack(IDirect3DDevice9 *dev,
                                               IDirect3DSurface9 *target = nullptr,
                                               uint32_t w = D3DGL_TEST_SIZE,
                                               uint32_t h = D3DGL_TEST_SIZE) {
  IDirect3DSurface9 *rt = target, *mem = nullptr;
  if (!rt)
    EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt), D3D_OK);
  else
    rt->AddRef();
  std::vector<uint32_t> px(size_t(w) * h);
  EXPECT_EQ(dev->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem,
                                             nullptr),
            D3D_OK);
  D3DLOCKED_RECT lr;
  if (mem && dev->GetRenderTargetData(rt, mem) == D3D_OK &&
      mem->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (uint32_t y = 0; y < h; y++)
      memcpy(&px[size_t(y) * w], static_cast<uint8_t *>(lr.pBits) + size_t(y) * lr.Pitch, w * 4);
    mem->UnlockRect();
  } else {
    ADD_FAILURE() << "target not read back";
  }
  if (mem)
    mem->Release();
  rt->Release();
  return px;
}

// A headless device on D3dGlTestParams with lighting and culling off. It is
// released at the end and must then hold no reference. Fixtures that add to
// SetUp call this one first and stop when it skipped or failed.
class D3dGlDeviceTest : public testing::Test {
public:
  void SetUp() override {
    d3d = D3dGlTestCreate();
    if (!d3d)
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    params = D3dGlTestParams();
    D3DPRESENT_PARAMETERS p = params;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &dev),
              D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    if (dev) {
      EXPECT_EQ(dev->Release(), 0u);
    }
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
  }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  IDirect3D9 *d3d = nullptr;
  IDirect3DDevice9 *dev = nullptr;
  D3DPRESENT_PARAMETERS params = {};
};
