/*
 * Runs the window-layout page against a small fake game view that answers the page's query with
 * three windows. The fixture clears the preferences, creates the view with two of the windows, and
 * only then opens the page, because the page queries the view and copies the places while it is
 * being created. The tests then change preferences or send button notifications and check which
 * buttons are enabled and what the preferences hold. The preferences are the state that the page,
 * its list and the tests share.
 */
#include "yv/ui/dialog/dlgcustomize.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/game/gmview.h"

namespace {

// Three movable windows; the third has no frame now. The second is always
// shown and is not offered in the list.
const int32_t CODES[] = {10, 11, 12};
// The three arrays run in parallel by index. They are static because the query's answer holds
// pointers to them.
const uint8_t ALWAYS[] = {0, 1, 0};
const uint32_t PREFS[] = {5, 6, 7};
// The placement frames get the codes 50 to 52, clear of the windows' own 10 to 12.
constexpr uint32_t FIRST_PLACE = 50;

// Must be registered for the query before the page opens, or the broadcast finds no view and the
// page has no entries.
int32_t GameViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameRegisterMessage(hdr->frameId, UI_MSG_HUD_CUSTOMIZE_QUERY);
      break;
    case FRAME_MSG_DESTROY:
      FrameUnregisterMessage(hdr->frameId, UI_MSG_HUD_CUSTOMIZE_QUERY);
      break;
    case UI_MSG_HUD_CUSTOMIZE_QUERY:
      *(GmHudCustomization *)param = {hdr->frameId, 3, CODES, ALWAYS, PREFS, FIRST_PLACE};
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class DlgCustomizeTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Reset before the page is created, so that the places it copies are the defaults whatever an
    // earlier test left.
    for (uint32_t pref : PREFS)
      PrefResetWindow(pref);
    m_view = FrameCreate(m_parent, 0, 3, GameViewProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {800, 600});
    // Stops at two so that the third window has a preference and a code but no frame.
    for (int i = 0; i < 2; ++i) {
      uint32_t w = FrameCreate(m_view, 0, CODES[i], FrameDefProc, nullptr, nullptr);
      FrameSetRect(w, {10.0f + 100 * i, 10}, {80, 60});
      FrameSetTitle(w, TextEncodeId(900 + i));
    }
    m_page = FrameCreate(m_parent, 0, 4, DlgCustomizeProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {500, 400});
    Steps(2);
  }
  uint32_t Button(int32_t code) { return FrameGetChild(m_page, code); }
  uint32_t List() { return CtlViewGetPage(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_VIEW)); }
  // Sends the page the button's click notification directly, with no mouse input.
  void Click(int32_t code) { FrameNotifyParent(Button(code), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr); }
  // Writes a place 80 wide and 60 high straight into the preference. The x given here ends up in
  // p1, which the last test reads back.
  static void Move(uint32_t pref, float x) {
    PrefWindow w = {12 | 1, x, 100, x + 80, 160};
    PrefSetWindow(pref, &w);
  }
  uint32_t m_view = 0, m_page = 0;
};

TEST_F(DlgCustomizeTest, PlacementFramesForEveryWindowBoxesForTheOffered) {
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The third window gets a placement frame too, since the page goes by the reported count and
    // not by the frames that exist.
    EXPECT_TRUE(FrameGetChild(m_view, FIRST_PLACE + i)) << "a placement frame";
  }
  uint32_t list = List();
  ASSERT_TRUE(list);
  EXPECT_TRUE(FrameGetChild(list, PREFS[0]));
  EXPECT_FALSE(FrameGetChild(list, PREFS[1])) << "always shown";
  EXPECT_FALSE(FrameGetChild(list, PREFS[2])) << "no frame";
  // Every window at its default: nothing to reset or restore.
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));

  // The box shows and hides its window, and follows the preference.
  uint32_t check = FrameGetChild(list, PREFS[0]);
  // Starts from the present visibility and flips it, so the test does not depend on the default.
  bool shown = PrefIsWindowVisible(PREFS[0]);
  EXPECT_EQ(CtlBtnIsChecked(check), shown);
  FrameNotifyParent(check, shown ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED, nullptr,
                    nullptr);
  EXPECT_EQ(PrefIsWindowVisible(PREFS[0]), !shown);
  PrefSetWindowVisible(PREFS[0], shown);
  EXPECT_EQ(CtlBtnIsChecked(check), shown);

  // Closing the page takes the placement frames away.
  FrameDestroy(m_page);
  // The frames are looked for only after a step has run.
  Steps(1);
  EXPECT_FALSE(FrameGetChild(m_view, FIRST_PLACE));
}

TEST_F(DlgCustomizeTest, ResetAndRestoreFollowTheWindowPreferences) {
  // A window moved (its placement frame writes the preference).
  Move(PREFS[0], 300);
  // No step is needed here: the preference message reaches the page within the call that sets the
  // preference.
  EXPECT_TRUE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
  EXPECT_TRUE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));
  // Restore puts it back as it was at opening, which was the default.
  Click(DLG_CUSTOMIZE_CHILD_RESTORE);
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));
  EXPECT_TRUE(PrefIsWindowDefault(PREFS[0]));
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));

  // Reset all: every window to its default, reset disabled, restore
  // available because the reset moved a window.
  Move(PREFS[2], 400);
  Click(DLG_CUSTOMIZE_CHILD_RESET);
  for (uint32_t pref : PREFS)
    EXPECT_TRUE(PrefIsWindowDefault(pref)) << pref;
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
  // The page opened with every window at its default, so the reset also brings them back to their
  // places at opening and leaves nothing to restore.
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));
}

// The page is opened again after the move, so its copy holds x 200 and not the default. Reset
// therefore leaves a difference from the opening, and restore leaves a difference from the
// default: the two buttons swap states at each click.
TEST_F(DlgCustomizeTest, RestoreGoesBackToThePlacesOfTheOpening) {
  FrameDestroy(m_page);
  Move(PREFS[0], 200);
  m_page = FrameCreate(m_parent, 0, 4, DlgCustomizeProc, nullptr, nullptr);
  Steps(1);
  EXPECT_TRUE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
  Click(DLG_CUSTOMIZE_CHILD_RESET);
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
  EXPECT_TRUE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));
  Click(DLG_CUSTOMIZE_CHILD_RESTORE);
  PrefWindow w = {};
  PrefGetWindow(PREFS[0], &w);
  EXPECT_FLOAT_EQ(w.p1, 200);
  EXPECT_FALSE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESTORE)));
  EXPECT_TRUE(FrameIsEnabled(Button(DLG_CUSTOMIZE_CHILD_RESET)));
}

}  // namespace
