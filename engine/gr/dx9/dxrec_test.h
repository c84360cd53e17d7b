// A back-end device over the recording device, for the back end's tests.
// SetUp keeps the core callback table, so that a fixture may fake slots of
// it before OpenDevice makes the device (the back end takes its copy of the
// table then); TearDown closes the device and puts the table and the
// recording device back as they were.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"

class DxRecordingTest : public testing::Test {
protected:
  void SetUp() override {
    D3dRecReset();
    m_saved = *GrCoreCallbacks();
  }
  // A validated windowed device, its window width x height when both are
  // given, with the calls that made it forgotten. Fixtures call it under
  // ASSERT_NO_FATAL_FAILURE so that their own steps after it are skipped
  // when it fails.
  void OpenDevice(uint32_t width = 0, uint32_t height = 0) {
    m_dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_dev);
    GrDeviceSetMode(m_dev, GR_MODE_WINDOWED);
    if (width && height) {
      GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
      GrDeviceSetModeMetric(m_dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    }
    ASSERT_TRUE(GrDeviceValidate(m_dev));
    m_context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_dev)));
    ASSERT_TRUE(m_context && m_context->device);
    D3dRecClearCalls();
  }
  void TearDown() override {
    if (m_dev)
      HandleClose(m_dev);
    *GrCoreCallbacksEdit() = m_saved;
    D3dRecReset();
  }
  // The recorded calls whose text starts with prefix, in order.
  std::vector<std::string> Calls(const char *prefix) {
    std::vector<std::string> out;
    for (const std::string &call : D3dRecCalls())
      if (call.rfind(prefix, 0) == 0)
        out.push_back(call);
    return out;
  }
  D3dRecState State() {
    D3dRecState state;
    EXPECT_TRUE(D3dRecGetState(m_context->device, &state));
    return state;
  }

  DdiCoreCallbacks m_saved;
  HGrDevice m_dev = nullptr;
  IDxContext *m_context = nullptr;
};
