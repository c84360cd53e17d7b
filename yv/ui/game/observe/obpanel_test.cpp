#include "yv/ui/game/observe/obpanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"

namespace {

uint32_t g_camMode;
std::vector<uint32_t> g_selects;

class ObPanelTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_camMode = 0;
    g_selects.clear();
    m_services.camGetMode = [](uint32_t mode) { return mode == OB_CAM_MODE_FOLLOW ? g_camMode : 0u; };
    m_services.camSetMode = [](uint32_t mode, uint32_t on) {
      if (mode == OB_CAM_MODE_FOLLOW)
        g_camMode = on;
    };
    m_services.observeSelect = [](uint32_t on) { g_selects.push_back(on); };
    m_saved = ObSetServices(&m_services);
  }
  void TearDown() override {
    ObSetServices(m_saved);
    UiCtlTest::TearDown();
  }
  uint32_t Make() { return FrameCreate(m_parent, 0, 86, ObObservePanelProc, nullptr, nullptr); }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
};

TEST_F(ObPanelTest, FollowIsCheckedOnlyWithTheCameraModeAndThePreference) {
  struct Case {
    uint32_t camMode, pref;
    bool checked;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.camMode << c.pref);
    g_camMode = c.camMode;
    PrefSetFlag(OB_PREF_FLAG_FOLLOW, c.pref);
    uint32_t panel = Make();
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(panel, OB_PANEL_CHILD_FOLLOW)), c.checked);
    FrameDestroy(panel);
  }
}

TEST_F(ObPanelTest, TogglesTellTheServerTheCameraAndThePreferences) {
  PrefSetFlag(OB_PREF_FLAG_FOLLOW, 0);
  uint32_t panel = Make();
  uint32_t follow = FrameGetChild(panel, OB_PANEL_CHILD_FOLLOW);
  g_selects.clear();
  FrameSendMessage(follow, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_EQ(g_selects, (std::vector<uint32_t>{1}));
  EXPECT_EQ(g_camMode, 1u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_FOLLOW), 1u);
  FrameSendMessage(follow, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_EQ(g_selects, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(g_camMode, 0u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_FOLLOW), 0u);
  FrameDestroy(panel);
}

}  // namespace
