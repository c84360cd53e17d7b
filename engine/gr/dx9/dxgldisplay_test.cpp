// The back end on the OpenGL device in a real window on a virtual X screen:
// Alt+Enter and a resize go through the window procedure and the update
// path, and the screen shows what was presented.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/win/win.h"
#include "platform/win/win_display_test.h"

namespace {

constexpr int32_t SCREEN_WIDTH = 800, SCREEN_HEIGHT = 600;  // display_test.sh's screen

class DxGlDisplay : public testing::Test {
protected:
  void SetUp() override {
    const char *run = getenv("YV_WIN_DISPLAY_TEST");
    if (!run || strcmp(run, "1"))
      GTEST_SKIP() << "needs an X display; display_test.sh provides one";
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ASSERT_TRUE(WinInit(WIN_MODE_DISPLAY));
    m_dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_dev);
    GrDeviceSetMode(m_dev, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, X);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, Y);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
    m_context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_dev)));
    ASSERT_NE(m_context, nullptr);
    ASSERT_TRUE(GrDeviceValidate(m_dev));
    ASSERT_NE(m_context->device, nullptr);
    // A player's binding: the OpenGL device, not the recording one.
    ASSERT_STRNE(D3dGlRendererName(IDxD3DGet()), "");
    WinTestPumpWindows();
  }
  void TearDown() override {
    // The window layer stays up: the back end keeps its cursor and class
    // for the process.
    if (m_dev)
      HandleClose(m_dev);
    WinTestPumpWindows();
  }

  // Presents a cleared frame and lets the display catch up. The frame that
  // follows a reset is not presented, so there are two.
  void Present(uint32_t color) {
    for (int frame = 0; frame < 2; frame++) {
      GrDeviceClear(m_dev, 1, &color);
      GrDeviceEndFrame(m_dev);
    }
    WinTestPumpWindows();
  }
  D3DSURFACE_DESC BackBuffer() {
    IDirect3DSurface9 *back = nullptr;
    D3DSURFACE_DESC desc = {};
    EXPECT_EQ(m_context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (back) {
      back->GetDesc(&desc);
      back->Release();
    }
    return desc;
  }
  // The window shows color over its client area and the screen is black
  // just past its far corner.
  void ExpectWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
    WinRect rect;
    ASSERT_TRUE(WinGetWindowRect(m_context->devWindow, &rect));
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    D3DSURFACE_DESC desc = BackBuffer();
    EXPECT_EQ(desc.Width, uint32_t(width));
    EXPECT_EQ(desc.Height, uint32_t(height));
    EXPECT_EQ(WinTestScreenPixel(x, y), color & 0xFFFFFF);
    EXPECT_EQ(WinTestScreenPixel(x + width - 1, y + height - 1), color & 0xFFFFFF);
    EXPECT_EQ(WinTestScreenPixel(x + width, y + height), 0u);
  }

  static constexpr int32_t X = 40, Y = 30, W = 320, H = 200;
  HGrDevice m_dev = nullptr;
  IDxContext *m_context = nullptr;
};

TEST_F(DxGlDisplay, AltEnterFillsTheScreenAndComesBackToTheWindow) {
  Present(0xFF20C040);
  ExpectWindow(X, Y, W, H, 0xFF20C040);

  // Alt+Enter reaches the window as the system command the window layer
  // makes of it.
  WinPostMessage(m_context->devWindow, WM_SYSCOMMAND, SC_KEYMENU, 13);
  WinTestPumpWindows();
  EXPECT_EQ(m_context->devMode, IDX_DEV_MODE_FULLSCREEN);
  EXPECT_EQ(GrDeviceGetMode(m_dev), GR_MODE_FULLSCREEN);
  Present(0xFF3060C0);
  D3DSURFACE_DESC desc = BackBuffer();
  EXPECT_EQ(desc.Width, uint32_t(SCREEN_WIDTH));
  EXPECT_EQ(desc.Height, uint32_t(SCREEN_HEIGHT));
  for (WinPoint corner : {WinPoint{0, 0}, WinPoint{SCREEN_WIDTH - 1, 0},
                          WinPoint{0, SCREEN_HEIGHT - 1},
                          WinPoint{SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}})
    EXPECT_EQ(WinTestScreenPixel(corner.x, corner.y), 0x3060C0u) << corner.x << ", " << corner.y;

  WinPostMessage(m_context->devWindow, WM_SYSCOMMAND, SC_KEYMENU, 13);
  WinTestPumpWindows();
  EXPECT_EQ(m_context->devMode, IDX_DEV_MODE_WINDOWED);
  Present(0xFFC04020);
  ExpectWindow(X, Y, W, H, 0xFFC04020);
}

// A window resized from outside the back end (here by the window layer, as
// a window manager's resize arrives) resets the device at the next frame
// with the window's new size.
TEST_F(DxGlDisplay, AResizedWindowGetsABackBufferOfItsSize) {
  Present(0xFF20C040);
  ASSERT_TRUE(WinSetWindowPos(m_context->devWindow, 0, 0, 0, 400, 300,
                              SWP_NOMOVE | SWP_NOZORDER));
  WinTestPumpWindows();
  Present(0xFF4080A0);
  ExpectWindow(X, Y, 400, 300, 0xFF4080A0);
}

}  // namespace
