#include "platform/d3d9/d3d9gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t W = 64, H = 64;

class D3dGlTest : public testing::Test {
protected:
  void SetUp() override {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    d3d = D3dGlCreate9(D3D_SDK_VERSION);
    if (!d3d)
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = W;
    p.BackBufferHeight = H;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    params = p;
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

  // The back buffer's pixels as D3DCOLOR values, row by row from the top.
  std::vector<uint32_t> ReadBack(IDirect3DSurface9 *target = nullptr, uint32_t w = W,
                                 uint32_t h = H) {
    IDirect3DSurface9 *rt = target, *mem = nullptr;
    if (!rt)
      EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt), D3D_OK);
    else
      rt->AddRef();
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem,
                                               nullptr),
              D3D_OK);
    EXPECT_EQ(dev->GetRenderTargetData(rt, mem), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(mem->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++)
      memcpy(&px[size_t(y) * w], static_cast<uint8_t *>(lr.pBits) + size_t(y) * lr.Pitch, w * 4);
    mem->UnlockRect();
    mem->Release();
    rt->Release();
    return px;
  }

  IDirect3D9 *d3d = nullptr;
  IDirect3DDevice9 *dev = nullptr;
  D3DPRESENT_PARAMETERS params = {};
};

TEST_F(D3dGlTest, ClearFillsTheViewportAndRects) {
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0),
            D3D_OK);
  D3DRECT r = {4, 8, 20, 10};
  ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0x80FF0000, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0], 0xFF102030u);
  EXPECT_EQ(px[8 * W + 4], 0x80FF0000u);
  EXPECT_EQ(px[9 * W + 19], 0x80FF0000u);
  EXPECT_EQ(px[10 * W + 19], 0xFF102030u);
  EXPECT_EQ(px[9 * W + 20], 0xFF102030u);
}

}  // namespace
