#include "engine/gr/dx9/dxdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/os/osinput.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/python.h"
#include "testing/time/faketime.h"

namespace {

// The calls that make up a frame, in the log's order; state setting and
// queries are left out.
std::vector<std::string> FrameCalls() {
  std::vector<std::string> out;
  for (const std::string &call : D3dRecCalls()) {
    for (const char *name : {"CreateDevice(", "BeginScene(", "Clear(", "EndScene(", "Present(",
                             "TestCooperativeLevel(", "Reset("}) {
      if (call.rfind(name, 0) == 0)
        out.push_back(call);
    }
  }
  return out;
}

// Kinds of the OS input records queued since the last call.
std::vector<uint32_t> InputKinds() {
  std::vector<uint32_t> kinds;
  OsMsg msg;
  while (OsInputGet(&msg))
    kinds.push_back(msg.kind);
  return kinds;
}

uint32_t Count(const std::vector<uint32_t> &kinds, uint32_t kind) {
  return (uint32_t)std::count(kinds.begin(), kinds.end(), kind);
}

// Behaviour flags of the CreateDevice calls in the log, failed ones too.
std::vector<std::pair<uint32_t, std::string>> CreateCalls() {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const std::string &call : D3dRecCalls()) {
    if (call.rfind("CreateDevice(", 0) != 0)
      continue;
    uint32_t adapter, type, window, flags;
    sscanf(call.c_str(), "CreateDevice(%u, %u, %u, %u", &adapter, &type, &window, &flags);
    out.emplace_back(flags, call.find(" -> ") == std::string::npos ? "ok" : "failed");
  }
  return out;
}

// Drops a binding left by a query that took no reference, so that counts of
// live objects start from nothing bound.
void Unbind() {
  IDxD3DAcquire();
  IDxD3DRelease();
}

// A graphics core device on the Direct3D back end over the recording
// device, with its first update sent (which creates the Direct3D device).
class DxDeviceTest : public testing::Test {
protected:
  void SetUp() override {
    D3dRecReset();
    Unbind();
    m_liveBefore = D3dRecLiveObjects();
    m_dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_dev);
    GrDeviceSetMode(m_dev, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 200);
    m_context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_dev)));
    ASSERT_NE(m_context, nullptr);
    if (!m_deferFirstUpdate)
      FirstUpdate();
  }
  void FirstUpdate() {
    ASSERT_TRUE(GrDeviceValidate(m_dev));
    ASSERT_NE(m_context->device, nullptr);
    D3dRecClearCalls();
    InputKinds();
  }
  void TearDown() override {
    if (m_dev)
      HandleClose(m_dev);
    // The device, the Direct3D object and the library are all given back.
    EXPECT_EQ(D3dRecLiveObjects(), m_liveBefore);
    D3dRecReset();
  }
  D3dRecState State() {
    D3dRecState state;
    EXPECT_TRUE(D3dRecGetState(m_context->device, &state));
    return state;
  }
  uint32_t Execute(const std::vector<uint32_t> &words) {
    return IDxDdiExecute(m_context->deviceIndex, (uint32_t)words.size() * 4, words.data());
  }
  uint32_t Dispatch(const std::vector<uint32_t> &words) {
    uint32_t bytes = 0;
    return IDxDdiDispatch(m_context->deviceIndex, m_context, (const DdiCommand *)words.data(),
                          &bytes);
  }

  HGrDevice m_dev = nullptr;
  IDxContext *m_context = nullptr;
  bool m_deferFirstUpdate = false;
  uint32_t m_liveBefore = 0;
};

TEST_F(DxDeviceTest, AFrameOfQueuedCommandsReachesTheDevice) {
  EXPECT_EQ(GrDeviceGetInterface(m_dev), GR_INTERFACE_DX9);
  D3dRecState state = State();
  EXPECT_EQ(state.params.BackBufferWidth, 320u);
  EXPECT_EQ(state.params.BackBufferHeight, 200u);
  EXPECT_EQ(m_context->frameNumber, 1u);

  for (uint32_t color : {0xFF0000FFu, 0xFF00FF00u}) {
    SCOPED_TRACE(color);
    D3dRecClearCalls();
    GrDeviceClear(m_dev, 1, &color);
    GrDeviceClear(m_dev, 3, &color);
    GrDeviceEndFrame(m_dev);
    std::string clear = "Clear(0, 0, 1, " + std::to_string(color) + ", 1, 0)";
    std::string clearBoth = "Clear(0, 0, 3, " + std::to_string(color) + ", 1, 0)";
    EXPECT_EQ(FrameCalls(), std::vector<std::string>({"BeginScene()", clear, clearBoth,
                                                      "EndScene()",
                                                      "Present(null, null, 0, 0)"}));
  }
  EXPECT_EQ(State().presents, 2u);
  EXPECT_EQ(m_context->frameNumber, 3u);

  // The last release of the device ends the binding.
  HandleClose(m_dev);
  m_dev = nullptr;
  EXPECT_EQ(IDxContextGet(0), nullptr);
}

// The first update waits, so that a test can shape the adapter record.
class DxDeviceSetupTest : public DxDeviceTest {
protected:
  DxDeviceSetupTest() { m_deferFirstUpdate = true; }
};

TEST_F(DxDeviceSetupTest, TheWindowLeavesOtherWindowsAlone) {
  // A window of another program's class outlives the device's creation.
  static const WinClass OTHER = {u"MOM Class", WinDefWindowProc, 0};
  WinRegisterClass(&OTHER);
  WinWindow other = WinCreateWindow(u"MOM Class", u"", 0, 0, 0, 10, 10, nullptr);
  ASSERT_TRUE(other);
  HGrDevice second = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
  ASSERT_TRUE(second);
  EXPECT_TRUE(WinIsWindow(other));
  HandleClose(second);
  WinDestroyWindow(other);

  FirstUpdate();
  WinWindow window = m_context->devWindow;
  ASSERT_TRUE(window);
  EXPECT_EQ(GrDeviceGetWindow(m_dev), (void *)(uintptr_t)window);
  EXPECT_TRUE(WinIsVisible(window));
  WinRect client;
  WinGetClientRect(window, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);
  char16_t title[32];
  WinGetWindowText(window, title, 32);
  EXPECT_EQ(std::u16string(title), u"Untitled");
}

TEST_F(DxDeviceSetupTest, AnEmptyClientAreaGetsAOnePixelBackBuffer) {
  GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 0);
  GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 0);
  FirstUpdate();
  D3dRecState state = State();
  EXPECT_EQ(state.params.BackBufferWidth, 1u);
  EXPECT_EQ(state.params.BackBufferHeight, 1u);
}

TEST_F(DxDeviceSetupTest, DepthFormatsAndCreationFallBackInOrder) {
  constexpr uint32_t PURE_HW = D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;
  constexpr uint32_t HW = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  constexpr uint32_t SW = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  struct Case {
    uint32_t compat;
    uint32_t failures;  // CreateDevice calls that fail first
    D3DFORMAT depth;
    uint32_t stencilBit;
    std::vector<uint32_t> attempts;
  } cases[] = {
      {0, 0, D3DFMT_D24S8, IDX_CAPS_STENCIL, {PURE_HW}},
      {0, 1, D3DFMT_D24S8, IDX_CAPS_STENCIL, {PURE_HW, HW}},
      {0, 2, D3DFMT_D24S8, IDX_CAPS_STENCIL, {PURE_HW, HW, SW}},
      // Every way with D24S8 failed: D16 from the start.
      {0, 3, D3DFMT_D16, 0, {PURE_HW, HW, SW, PURE_HW}},
      {COMPAT_WINDOWED_DEPTH16, 0, D3DFMT_D16, 0, {PURE_HW}},
      {COMPAT_WINDOWED_DEPTH16, 2, D3DFMT_D16, 0, {PURE_HW, HW, SW}},
      // Software vertex processing asked for: a pure device is not possible.
      {COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, 0, D3DFMT_D24S8, IDX_CAPS_STENCIL,
       {D3DCREATE_PUREDEVICE | SW, SW}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.compat << " " << c.failures);
    HGrDevice dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, m_dev);
    ASSERT_TRUE(dev);
    IDxContext *context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(dev)));
    context->adapter.compatFlags |= c.compat;
    D3dRecClearCalls();
    if (c.failures)
      D3dRecFail("CreateDevice", E_FAIL, 0, c.failures);
    ASSERT_TRUE(GrDeviceValidate(dev));
    std::vector<std::pair<uint32_t, std::string>> calls = CreateCalls();
    ASSERT_EQ(calls.size(), c.attempts.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].first, c.attempts[i]) << i;
      EXPECT_EQ(calls[i].second, i + 1 == calls.size() ? "ok" : "failed") << i;
    }
    D3dRecState state;
    ASSERT_TRUE(D3dRecGetState(context->device, &state));
    EXPECT_EQ(state.params.AutoDepthStencilFormat, c.depth);
    EXPECT_EQ(GrDeviceGetMetric(dev, GR_METRIC_DEVICE_CAPS) & IDX_CAPS_STENCIL, c.stencilBit);
    // Clearing the stencil only happens with a stencil buffer.
    uint32_t color = 0;
    D3dRecClearCalls();
    GrDeviceClear(dev, 7, &color);
    GrDeviceEndFrame(dev);
    std::string flags = std::to_string(c.stencilBit ? 7 : 3);
    EXPECT_EQ(FrameCalls()[1], "Clear(0, 0, " + flags + ", 0, 1, 0)");
    HandleClose(dev);
  }
}

TEST_F(DxDeviceSetupTest, DeviceInfoRoundsVideoMemoryToMegabytes) {
  struct Case {
    uint64_t bytes;
    uint32_t metric;
    uint32_t megabytes;
  } cases[] = {
      {256ull << 20, 256u << 20, 256},
      {(256ull << 20) + 0x7FFFF, (256u << 20) + 0x7FFFF, 256},
      {(256ull << 20) + 0x80000, (256u << 20) + 0x80000, 257},
      // Above 4 GiB the figure stays at its largest, and so does the report.
      {8ull << 30, 0xFFFFFFFF, 4096},
  };
  HandleClose(m_dev);
  m_dev = nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    D3dRecAdapter adapter = D3dRecDefaultAdapter();
    adapter.videoMemory = c.bytes;
    adapter.vendorId = 0x1AF4;
    adapter.deviceId = 0x0102;
    adapter.driverVersion = IDxDriverVersion(6, 14, 10, 6681);
    adapter.description = "Test adapter";
    D3dRecSetAdapters(&adapter, 1);
    D3dRecSetVideoMemorySources(false, true);
    IDxEnumResetVideoMemory();
    IDxDeviceForgetInfoReport();
    HGrDevice dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(dev);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(dev));
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
      EXPECT_EQ(GrDeviceGetModeMetric(dev, mode, GR_METRIC_VIDEO_MEMORY), c.metric);
    EXPECT_EQ(GrDeviceGetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_ADAPTER_VENDOR_ID),
              0x1AF4u);
    uint32_t bytes = 0;
    const char *text = ErrExtraText(&bytes);
    std::string extra(text, bytes);
    size_t at = extra.rfind("*--> DirectX Device Info <--*\r\n");
    ASSERT_NE(at, std::string::npos) << extra;
    char expected[400];
    snprintf(expected, sizeof expected,
             "VendorId    = 0x1af4\r\nDeviceId    = 0x0102\r\nVersion     = 6.14.0010.6681\r\n"
             "Description = Test adapter\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(dev)))->adapter.compatFlags,
             c.megabytes);
    EXPECT_EQ(extra.substr(at + 31, strlen(expected)), expected);
    HandleClose(dev);
    Unbind();
  }
  D3dRecReset();
  IDxEnumResetVideoMemory();
}

TEST_F(DxDeviceTest, AltEnterFallsBackToTheDefaultRefreshThenToWindowed) {
  WinWindow window = m_context->devWindow;
  GrDeviceSetModeMetric(m_dev, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
  struct Case {
    uint32_t resetFailures;  // two depth formats per attempt
    uint32_t windowed;
    uint32_t refresh;        // of the device after the switch
    uint32_t metric;         // refresh rate of mode 0 afterwards
  } cases[] = {
      {0, 0, 75, 75},
      {2, 0, 0, 0},
      {4, 1, 0, 75},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.resetFailures);
    GrDeviceSetModeMetric(m_dev, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    if (c.resetFailures)
      D3dRecFail("Reset", E_FAIL, 0, c.resetFailures);
    WinSendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 13);
    D3dRecState state = State();
    EXPECT_EQ(state.params.Windowed, (int32_t)c.windowed);
    EXPECT_EQ(state.params.FullScreen_RefreshRateInHz, c.refresh);
    EXPECT_EQ(GrDeviceGetModeMetric(m_dev, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), c.metric);
    EXPECT_EQ(m_context->devMode, c.windowed ? IDX_DEV_MODE_WINDOWED : IDX_DEV_MODE_FULLSCREEN);
    EXPECT_EQ(m_context->devLost, 0u);
    if (!c.windowed) {
      // Full screen without a size of its own takes the desktop's.
      EXPECT_EQ(state.params.BackBufferWidth, 1024u);
      WinSendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 13);
      EXPECT_EQ(State().params.Windowed, 1);
    }
    EXPECT_EQ(GrDeviceGetMode(m_dev), GR_MODE_WINDOWED);
  }
  // Other menu keys are swallowed.
  uint32_t resets = State().resets;
  EXPECT_EQ(WinSendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 'f'), 0);
  EXPECT_EQ(State().resets, resets);
}

TEST_F(DxDeviceTest, ALostDeviceResetsAtTheNextScene) {
  uint32_t color = 0xFF112233;
  D3dRecFail("Present", D3DERR_DEVICELOST);
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  EXPECT_EQ(m_context->devLost, 1u);
  InputKinds();

  // While the driver keeps the device lost no scene opens.
  D3dRecSetLoss(m_context->device, D3DREC_LOSS_LOST);
  std::vector<uint32_t> clear = {16, DDI_CMD_CLEAR, 1, color};
  EXPECT_EQ(Dispatch(clear), DDI_RESULT_DEVICE_LOST);
  EXPECT_EQ(Execute(clear), DDI_RESULT_OK);
  EXPECT_EQ(State().resets, 0u);
  EXPECT_EQ(GrDeviceGetResetCount(m_dev), 0u);

  // Once it may be reset, the next scene resets it; the game hears of it
  // through its input queue and the core counts it.
  D3dRecSetLoss(m_context->device, D3DREC_LOSS_RESETTABLE);
  D3dRecClearCalls();
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  std::vector<std::string> calls = FrameCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "TestCooperativeLevel() -> 0x88760869");
  EXPECT_EQ(calls[1].rfind("Reset(320, 200, 22, 1, 75, 0)", 0), 0u);
  EXPECT_EQ(calls[2], "BeginScene()");
  EXPECT_EQ(m_context->devLost, 0u);
  EXPECT_EQ(State().resets, 1u);
  EXPECT_EQ(GrDeviceGetResetCount(m_dev), 1u);
  std::vector<uint32_t> kinds = InputKinds();
  EXPECT_EQ(Count(kinds, OS_MSG_DEVICE_RESET), 1u);

  // A driver's internal error asks the game for an update at the frame end.
  IDxDeviceMarkNeedsUpdate(m_context);
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  kinds = InputKinds();
  EXPECT_EQ(Count(kinds, OS_MSG_DEVICE_RESET_NEEDED), 1u);
  EXPECT_EQ(Count(kinds, OS_MSG_DEVICE_RESET), 0u);
}

TEST_F(DxDeviceTest, GammaFollowsThePowerCurveAndRepeatsReachTheDriver) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::vector<std::string> lines = PythonRun(
      "import math\n"
      "print(' '.join(str(math.floor((i / 255) ** (1 / 1.5) * 65535)) for i in range(256)))\n");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<uint16_t> expected;
  {
    std::istringstream in(lines[0]);
    uint32_t v;
    while (in >> v)
      expected.push_back((uint16_t)v);
  }
  ASSERT_EQ(expected.size(), 256u);

  m_context->adapter.caps |= IDX_CAPS_FULLSCREEN_GAMMA;
  GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x18000);
  ASSERT_TRUE(GrDeviceValidate(m_dev));
  D3dRecState state = State();
  EXPECT_EQ(std::vector<uint16_t>(state.gammaRamp.red, state.gammaRamp.red + 256), expected);
  EXPECT_EQ(std::vector<uint16_t>(state.gammaRamp.blue, state.gammaRamp.blue + 256), expected);

  // The same request again differs in the lowest bit of the last entry.
  GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x18000);
  ASSERT_TRUE(GrDeviceValidate(m_dev));
  state = State();
  std::vector<uint16_t> flipped = expected;
  flipped[255] ^= 1;
  EXPECT_EQ(std::vector<uint16_t>(state.gammaRamp.green, state.gammaRamp.green + 256), flipped);

  // Without the capability the ramp is left alone.
  m_context->adapter.caps &= ~IDX_CAPS_FULLSCREEN_GAMMA;
  D3dRecClearCalls();
  GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000);
  ASSERT_TRUE(GrDeviceValidate(m_dev));
  for (const std::string &call : D3dRecCalls())
    EXPECT_EQ(call.find("GammaRamp"), std::string::npos) << call;
}

TEST_F(DxDeviceTest, ACapPacesPresents) {
  FakeTime fake;
  fake.fileTime = 1000000000;
  FakeTimeScope scope(&fake);
  struct Case {
    uint32_t cap;
    uint32_t workMs;
    uint32_t sleepMs;  // each frame after the first
  } cases[] = {
      {60, 5, 11},
      {60, 20, 0},
      {0, 5, 0},
      {100, 3, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cap << " " << c.workMs);
    GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_CAP, c.cap);
    ASSERT_TRUE(GrDeviceValidate(m_dev));
    uint32_t color = 0;
    uint64_t lastPresent = 0;
    for (uint32_t frame = 0; frame < 4; ++frame) {
      fake.Advance(c.workMs);
      uint32_t before = fake.sleptMs;
      GrDeviceClear(m_dev, 1, &color);
      GrDeviceEndFrame(m_dev);
      if (frame) {
        EXPECT_EQ(fake.sleptMs - before, c.sleepMs) << frame;
        if (c.cap) {
          EXPECT_EQ(m_context->lastPresent - lastPresent, (uint64_t)(c.workMs + c.sleepMs) * 10000);
        }
      }
      lastPresent = m_context->lastPresent;
    }
  }
}

TEST_F(DxDeviceTest, ViewportAndClipPlanesReachTheDevice) {
  GrViewport viewport = {0.25f, 0.5f, 0.75f, 1.0f};
  GrDeviceSetViewport(m_dev, viewport);
  uint32_t color = 0;
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  D3DVIEWPORT9 v = State().viewport;
  // y runs upward: the upper half of a 320 x 200 back buffer.
  EXPECT_EQ(v.X, 80u);
  EXPECT_EQ(v.Y, 0u);
  EXPECT_EQ(v.Width, 160u);
  EXPECT_EQ(v.Height, 100u);

  // An adapter without user clip planes clips by projection instead.
  m_context->adapter.compatFlags &= ~COMPAT_NO_USER_CLIP_PLANES;
  float planes[2][4] = {{1, 0, 0, -1}, {0, 1, 0, 2}};
  GrDeviceSetClipPlanes(m_dev, 2, planes[0]);
  ASSERT_TRUE(GrDeviceValidate(m_dev));
  D3dRecState state = State();
  EXPECT_EQ(state.renderStates[D3DRS_CLIPPLANEENABLE], 3u);
  EXPECT_EQ(state.clipPlanes[1][3], 2.0f);
  EXPECT_EQ(m_context->frustumId, -1);
  // With a matrix each plane is a row vector times it.
  float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  IDxDeviceSetFrustum(m_context, scale, 5);
  state = State();
  EXPECT_EQ(state.clipPlanes[0][0], 2.0f);
  EXPECT_EQ(state.clipPlanes[1][1], 3.0f);
  EXPECT_EQ(m_context->frustumId, 5);
}

TEST_F(DxDeviceTest, WindowMessagesWriteTheMetrics) {
  WinWindow window = m_context->devWindow;
  InputKinds();
  WinSendMessage(window, WM_SIZE, SIZE_RESTORED, WinMakeLParam(400, 300));
  EXPECT_EQ(GrDeviceGetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 400u);
  // The core sends the change back as an update that resizes the device.
  EXPECT_EQ(State().params.BackBufferWidth, 400u);
  EXPECT_EQ(State().params.BackBufferHeight, 300u);
  uint32_t width = 0;
  // A minimized window keeps its size.
  WinSendMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
  width = GrDeviceGetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH);
  EXPECT_EQ(width, 400u);
  WinSendMessage(window, WM_MOVE, 0, WinMakeLParam((uint32_t)-5, 40));
  EXPECT_EQ(GrDeviceGetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X), (uint32_t)-5);
  EXPECT_EQ(WinSendMessage(window, WM_ERASEBKGND, 0, 0), 1);
  // Close reaches the game's input queue, not the default procedure.
  WinSendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WinIsWindow(window));
  std::vector<uint32_t> kinds = InputKinds();
  EXPECT_GE(Count(kinds, OS_MSG_SIZE), 1u);
}

TEST_F(DxDeviceTest, RunsOnADeviceAnswerTheLastRecord) {
  std::vector<uint32_t> clear = {16, DDI_CMD_CLEAR, 1, 0};
  std::vector<uint32_t> unknown = {8, 19};
  std::vector<uint32_t> endFrame = {12, DDI_CMD_END_FRAME, 0};
  auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto &part : parts)
      out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  EXPECT_EQ(Execute(join({clear, endFrame, unknown})), DDI_RESULT_ERROR);
  EXPECT_EQ(Execute(join({unknown, clear, endFrame})), DDI_RESULT_OK);
  EXPECT_EQ(State().presents, 2u);
}

TEST(DxDevice, CreateFailuresKeepNoReference) {
  D3dRecReset();
  Unbind();
  uint32_t live = D3dRecLiveObjects();
  uint32_t loads = D3dRecLibraryLoads();
  // No such adapter, then no library: the core is refused and keeps no
  // device; the back end keeps no Direct3D reference.
  EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_DX9, 3, nullptr), nullptr);
  D3dRecSetLibraryPresent(false);
  EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr), nullptr);
  D3dRecSetLibraryPresent(true);
  EXPECT_EQ(D3dRecLiveObjects(), live);
  EXPECT_EQ(D3dRecLibraryLoads(), loads);
  // Nor a context: another thread may drive the back end now.
  bool found = false;
  std::thread other([&] {
    uint32_t caps = 0;
    found = GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, nullptr);
  });
  other.join();
  EXPECT_TRUE(found);
  // And a device created afterwards is whole.
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
  ASSERT_TRUE(dev);
  HandleClose(dev);
  EXPECT_EQ(D3dRecLiveObjects(), live);
}

}  // namespace
