/*
 * Runs the observer options panel against fake services: the camera's follow mode is a plain
 * variable, and select calls go into a list. The fixture puts the fakes in before each test and
 * restores the previous services afterwards. Tests set preference and camera first, then create
 * the panel, and check its toggles, opacity or layout. The last test brings its own services and
 * texts and compares a drawn picture, with a game selection window next to the panel.
 */
#include "yv/ui/game/observe/obpanel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obselect.h"

namespace {

// Global because the fake services are lambdas without captures and can reach nothing else.
uint32_t g_camMode;
std::vector<uint32_t> g_selects;

class ObPanelTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_camMode = 0;
    g_selects.clear();
    // Modes other than follow read as 0 and are dropped on set, so a panel using a wrong mode
    // number fails the checks.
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
    // Prints camera then preference, so a failure under "10" means camera on, preference off.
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
  // Drops anything reported while the panel was created, so the list holds only what the clicks
  // cause.
  g_selects.clear();
  FrameSendMessage(follow, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_EQ(g_selects, (std::vector<uint32_t>{1}));
  EXPECT_EQ(g_camMode, 1u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_FOLLOW), 1u);
  FrameSendMessage(follow, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  // The list is not cleared between the clicks, so this also proves that each click reports
  // exactly once.
  EXPECT_EQ(g_selects, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(g_camMode, 0u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_FOLLOW), 0u);
  FrameDestroy(panel);
}

// Resting dim, the panel brightens over 0.2 s while the mouse is anywhere in
// it and dims again when it leaves, from wherever the fade had got to.
TEST_F(ObPanelTest, BrightensWhileTheMouseIsOverIt) {
  uint32_t panel = Make();
  uint32_t follow = FrameGetChild(panel, OB_PANEL_CHILD_FOLLOW);
  uint32_t hide = FrameGetChild(panel, OB_PANEL_CHILD_HIDE);
  // The frame entered comes first in the record, the frame left second.
  auto mouse = [](uint32_t to, uint32_t from) {
    FrameMouseOverRec rec = {to, from};
    CMsg::Broadcast(FRAME_MSG_MOUSE_OVER_FRAME, &rec, nullptr);
  };
  EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);

  mouse(follow, m_parent);
  Steps(6);  // about 0.1 s
  float half = FrameGetOpacity(panel);
  // Halfway from 0.7 to 1.0 is 0.85; the band around it leaves room for step timing.
  EXPECT_GT(half, 0.75f);
  EXPECT_LT(half, 0.95f);
  mouse(hide, follow);  // from one toggle to the other: the fade goes on
  // Fourteen steps in all are about 0.23 s, enough for one 0.2 s fade. Eight alone are about 0.13
  // s, too few for a fade started afresh at the second toggle.
  Steps(8);
  EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
  EXPECT_FALSE(FrameIsFading(panel));

  mouse(m_parent, hide);
  Steps(6);
  float dimming = FrameGetOpacity(panel);
  EXPECT_GT(dimming, 0.75f);
  EXPECT_LT(dimming, 0.95f);
  // Back in before it is dim, out again at once: no jump to full.
  mouse(panel, m_parent);
  Steps(1);
  mouse(m_parent, panel);
  // With a last reading near 0.85 the limit is near 0.95, which a jump to 1.0 would break.
  EXPECT_LE(FrameGetOpacity(panel), dimming + 0.1f);
  Steps(20);
  EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
  FrameDestroy(panel);
}

// 130 units wide inside its skin, the toggles one under the other from the
// top, both at the left.
TEST_F(ObPanelTest, StacksTheTogglesInAFixedWidth) {
  uint32_t panel = Make();
  FrameRect insets;
  FrameGetInsets(&insets, panel);
  FramePoint size;
  // No space is offered, yet the width must still come out as 130 plus the skin.
  FrameMeasure(&size, panel, {0, 0});
  EXPECT_EQ(size.x, 130 + insets.x0 + insets.x1);
  FramePoint follow, hide;
  FrameMeasure(&follow, FrameGetChild(panel, OB_PANEL_CHILD_FOLLOW), {130, 0});
  FrameMeasure(&hide, FrameGetChild(panel, OB_PANEL_CHILD_HIDE), {130, 0});
  EXPECT_EQ(size.y, follow.y + hide.y + insets.y0 + insets.y1);

  FrameSetRect(panel, {10, 10}, size);
  // The toggles get their positions in layout, so the pass has to run before they are read.
  FrameLayoutPass();
  FramePoint followPos, hidePos;
  FrameGetPlacement(FrameGetChild(panel, OB_PANEL_CHILD_FOLLOW), &followPos, nullptr, nullptr, nullptr);
  FrameGetPlacement(FrameGetChild(panel, OB_PANEL_CHILD_HIDE), &hidePos, nullptr, nullptr, nullptr);
  // Inside the skin, y upward: the follow toggle on top, the hide toggle
  // right below.
  float inner = size.y - insets.y0 - insets.y1;
  EXPECT_EQ(followPos.x, 0);
  EXPECT_EQ(hidePos.x, 0);
  // Positions are lower left corners: with 48 inside and toggles 24 high, follow sits at 24 and
  // hide at 0.
  EXPECT_EQ(followPos.y, inner - follow.y);
  EXPECT_EQ(hidePos.y, followPos.y - hide.y);
  FrameDestroy(panel);
}

}  // namespace

namespace {

// Gives the translucent panel a known flat colour to be blended with.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using ObPanelRender = UiRenderTest;

// The options panel, dim at rest in its tooltip skin, beside the game
// selection window with nothing to watch.
TEST_F(ObPanelRender, DimOptionsAndNoGameToWatch) {
  StartArt("uiskingen", "skin");
  ObServices services = {};
  // Camera mode on, together with the follow preference set below, shows the follow toggle
  // checked.
  services.camGetMode = [](uint32_t) { return 1u; };
  services.gameCount = [] { return 0u; };
  services.refreshGames = [] {};
  // A fixed clock keeps the picture independent of when the test runs.
  services.clockMs = [] { return 5000u; };
  services.log = [](const char *) {};
  const ObServices *saved = ObSetServices(&services);
  // Registered now, because the skip and the ASSERT lines below leave the test early.
  AtEnd([saved] { ObSetServices(saved); });
  PrefSetFlag(OB_PREF_FLAG_FOLLOW, 1);
  PrefSetFlag(OB_PREF_FLAG_HIDE, 0);
  const uint32_t lang = Texts().Language();
  for (auto [id, text] : {std::pair{828u, u"Follow"}, {831u, u"Games you can watch"},
                          {832u, u"No games to watch right now"}, {40u, u"Close"},
                          {827u, u"Observe"}, {50512u, u"Observe automatically"}})
    Texts().Set(lang, id, text);
  if (!StartGl(true, 480, 300))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t panel = FrameCreate(view, 0, 86, ObObservePanelProc, nullptr, nullptr);
  ASSERT_TRUE(panel);
  FramePoint size;
  FrameMeasure(&size, panel, {0, 0});
  // With y upward, a panel 60 high on a screen 300 high starts at 230, ten below the top.
  FrameSetRect(panel, {10, screen.y - 10 - size.y}, size);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 89, ObGameSelectProc, nullptr, nullptr);
  ASSERT_TRUE(window);
  FrameSetRect(window, {180, 10}, {screen.x - 190, screen.y - 20});
  FrameBroadcastMessage(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr, nullptr);
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/observe/observe_options.png");
  FrameDestroy(view);
}

}  // namespace
