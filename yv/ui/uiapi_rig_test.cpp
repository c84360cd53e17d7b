// The API's broadcasts reaching a frame of the toolkit on the UI kit's rig.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiroot.h"
#include "yv/ui/uistate.h"

namespace {

std::vector<std::string> g_uiApiHeard;
uint32_t g_uiApiState;

// Answers the UI state and keeps every address it is asked to open.
int32_t UiApiListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameRegisterMessage(hdr->frameId, UI_MSG_GET_STATE);
      FrameRegisterMessage(hdr->frameId, UI_MSG_OPEN_URL);
      break;
    case UI_MSG_GET_STATE:
      *(uint32_t *)extra = g_uiApiState;
      return 0;
    case UI_MSG_OPEN_URL:
      g_uiApiHeard.push_back((const char *)param);
      return 0;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

class UiApiRig : public testing::Test {
protected:
  void SetUp() override {
    UiRigOptions options;
    options.start = [](UiRig *rig) {
      EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
      FrameSystemInit(rig->Device());
    };
    options.stop = [](UiRig *) { FrameSystemShutdown(); };
    m_rig = std::make_unique<UiRig>(options);
    g_uiApiHeard.clear();
  }
  void TearDown() override { m_rig.reset(); }

  std::unique_ptr<UiRig> m_rig;
};

TEST_F(UiApiRig, StateIsWhatTheGameFrameAnswers) {
  EXPECT_EQ(UiGetState(), UI_STATE_NONE);
  uint32_t frame = FrameCreate(0, 0, 1, UiApiListenerProc, nullptr, nullptr);
  g_uiApiState = UI_STATE_GAME;
  EXPECT_EQ(UiGetState(), UI_STATE_GAME);
  FrameDestroy(frame);
  EXPECT_EQ(UiGetState(), UI_STATE_NONE);
}

// An address of any length reaches the root as UTF-8.
TEST_F(UiApiRig, WideAddressesArriveAsUtf8) {
  uint32_t frame = FrameCreate(0, 0, 1, UiApiListenerProc, nullptr, nullptr);
  std::u16string wide = u"https://example.com/";
  std::string narrow = "https://example.com/";
  for (int i = 0; i < 2000; ++i) {
    wide += u"\u00df\u20ac";
    narrow += "\xc3\x9f\xe2\x82\xac";
  }
  UiOpenUrlW(wide.c_str());
  UiOpenUrlA("https://example.com/a");
  UrlSetLanguage(0);
  UiOpenUrl(1);
  ASSERT_EQ(g_uiApiHeard.size(), 3u);
  EXPECT_EQ(g_uiApiHeard[0], narrow);
  EXPECT_EQ(g_uiApiHeard[1], "https://example.com/a");
  EXPECT_EQ(g_uiApiHeard[2].rfind("http", 0), 0u) << g_uiApiHeard[2];
  FrameDestroy(frame);
}

// The root's window buttons, layout and debug key work on the default
// device through the shell's table.
TEST_F(UiApiRig, ShellDeviceEntriesReachTheDefaultDevice) {
  ASSERT_TRUE(m_rig->Ok());
  const UiShellServices &shell = UiShell();
  ASSERT_TRUE(GrDeviceExists());
  EXPECT_EQ(shell.deviceGetMode(), GrDeviceGetMode(nullptr));

  shell.deviceSetMode(UI_DEVICE_MODE_WINDOWED);
  EXPECT_EQ(shell.deviceGetMode(), (uint32_t)UI_DEVICE_MODE_WINDOWED);
  struct {
    uint32_t metric, value;
  } metrics[] = {{UI_DEVICE_METRIC_BORDERLESS, 1}, {UI_DEVICE_METRIC_BORDERLESS, 0},
                 {UI_DEVICE_METRIC_POS_X, 40},     {UI_DEVICE_METRIC_POS_Y, 30}};
  for (const auto &m : metrics) {
    shell.deviceSetMetric(UI_DEVICE_MODE_WINDOWED, m.metric, m.value);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, UI_DEVICE_MODE_WINDOWED, m.metric), m.value)
        << m.metric;
    EXPECT_EQ(shell.deviceGetMetric(UI_DEVICE_MODE_WINDOWED, m.metric), m.value) << m.metric;
  }
  shell.deviceSetDebugMode(true);
  EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 1u);
  shell.deviceSetDebugMode(false);
  EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 0u);

  // Mode 3 is "no device": its metrics read 0 instead of tripping the
  // device's range checks, and writes to it go nowhere.
  EXPECT_EQ(shell.deviceGetMetric(GR_MODE_NONE, UI_DEVICE_METRIC_WIDTH), 0u);
  EXPECT_EQ(shell.deviceGetMetric(UI_DEVICE_MODE_WINDOWED, GR_METRICS), 0u);
  shell.deviceSetMetric(GR_MODE_NONE, UI_DEVICE_METRIC_WIDTH, 5);
  shell.deviceSetMode(GR_MODE_NONE);
  EXPECT_EQ(shell.deviceGetMode(), (uint32_t)UI_DEVICE_MODE_WINDOWED);
}

// Before the device exists (and after it went) the entries answer "no
// device" and do nothing: the root lays itself out only with a device.
TEST(UiShellDevice, EntriesWithoutADeviceAnswerNone) {
  ASSERT_FALSE(GrDeviceExists());
  const UiShellServices &shell = UiShell();
  EXPECT_EQ(shell.deviceGetMode(), (uint32_t)GR_MODE_NONE);
  EXPECT_EQ(shell.deviceGetMetric(UI_DEVICE_MODE_WINDOWED, UI_DEVICE_METRIC_WIDTH), 0u);
  shell.deviceSetMetric(UI_DEVICE_MODE_WINDOWED, UI_DEVICE_METRIC_BORDERLESS, 0);
  shell.deviceSetMode(UI_DEVICE_MODE_WINDOWED);
  shell.deviceSetDebugMode(true);
  shell.windowMinimize();
  EXPECT_FALSE(GrDeviceExists());
}

}  // namespace
