#include "engine/gr/dx9/dxdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"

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
    ASSERT_TRUE(GrDeviceValidate(m_dev));
    m_context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_dev)));
    ASSERT_NE(m_context, nullptr);
    ASSERT_NE(m_context->device, nullptr);
    D3dRecClearCalls();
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

TEST_F(DxDeviceTest, ALostDeviceReachesTheCore) {
  uint32_t color = 0xFF112233;
  // Present loses the device; the frame still counts as sent.
  D3dRecFail("Present", D3DERR_DEVICELOST);
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  EXPECT_EQ(m_context->devLost, 1u);

  // While the driver keeps the device lost nothing is drawn: each record
  // answers "device lost", which the entry hands on as success.
  D3dRecSetLoss(m_context->device, D3DREC_LOSS_LOST);
  std::vector<uint32_t> clear = {16, DDI_CMD_CLEAR, 1, color};
  EXPECT_EQ(Dispatch(clear), DDI_RESULT_DEVICE_LOST);
  EXPECT_EQ(Execute(clear), DDI_RESULT_OK);
  D3dRecClearCalls();
  GrDeviceClear(m_dev, 1, &color);
  EXPECT_TRUE(GrDeviceFlush(m_dev));
  GrDeviceEndFrame(m_dev);
  EXPECT_EQ(FrameCalls(), std::vector<std::string>({"TestCooperativeLevel() -> 0x88760868"}));
  EXPECT_EQ(GrDeviceGetResetCount(m_dev), 0u);

  // Once it may be reset, the next clear resets it and the core hears of
  // the reset.
  D3dRecSetLoss(m_context->device, D3DREC_LOSS_RESETTABLE);
  D3dRecClearCalls();
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  std::vector<std::string> calls = FrameCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "TestCooperativeLevel() -> 0x88760869");
  EXPECT_EQ(calls[1].rfind("Reset(320, 200, ", 0), 0u);
  EXPECT_EQ(calls[2], "BeginScene()");
  EXPECT_EQ(calls[5], "Present(null, null, 0, 0)");
  EXPECT_EQ(m_context->devLost, 0u);
  EXPECT_EQ(GrDeviceGetResetCount(m_dev), 1u);
  EXPECT_EQ(State().resets, 1u);

  // The core skips the present of the frame after a reset.
  D3dRecClearCalls();
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  EXPECT_EQ(FrameCalls().back(), "EndScene()");

  // A reset that runs out of video memory fails the flush.
  D3dRecFail("Present", D3DERR_DEVICELOST);
  GrDeviceClear(m_dev, 1, &color);
  GrDeviceEndFrame(m_dev);
  ASSERT_EQ(m_context->devLost, 1u);
  D3dRecFail("Reset", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Dispatch(clear), DDI_RESULT_OUT_OF_VIDEO_MEMORY);
  D3dRecFail("Reset", D3DERR_OUTOFVIDEOMEMORY);
  GrDeviceClear(m_dev, 1, &color);
  EXPECT_FALSE(GrDeviceFlush(m_dev));
  // Only the last record of a run answers.
  D3dRecFail("Reset", D3DERR_OUTOFVIDEOMEMORY);
  std::vector<uint32_t> run = clear;
  run.insert(run.end(), {12, DDI_CMD_DISABLE_CAPS, 0});
  EXPECT_EQ(Execute(run), DDI_RESULT_OK);
  EXPECT_TRUE(m_context->devLost);
  GrDeviceEndFrame(m_dev);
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
