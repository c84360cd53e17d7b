// A dialog holding the network status indicator, a placement frame over a
// window, a stat line, a reference-site link, a hint panel, dividers, a
// group header and a selection ring, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "base/services/url.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/controls/uilink.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/uiicongen_test.h"

namespace {

const UiCtlDnStatServices FAKE_NET = {
    [](uint32_t *last, uint32_t *average) { *last = *average = 300; },
    [] { return true; },
    [] {},
    [] {},
    [] { return 4096000u; },
    [](uint32_t, uint32_t) { return (uint64_t)16; },
    [](uint8_t key[24]) { key[0] = 0; },
    nullptr,
    nullptr,
    nullptr,
};

// A window that takes whatever size it is given, as a resizable game window.
int32_t ResizableWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
      *rec->desired = {rec->availWidth, rec->availHeight};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

using UiUtilRender = UiRenderTest;

TEST_F(UiUtilRender, UtilityControlsRenderOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  UiCtlDnStatSetServices(&FAKE_NET);
  AtEnd([] { UiCtlDnStatSetServices(nullptr); });
  UrlSetLanguage(LANGUAGE_ENGLISH);
  UiStringTable &table = Texts();
  table.Set(0, 3, u"Reference page");
  table.Set(0, 4, u"%num1%");
  table.Set(0, 8, u"%str1%");
  table.Set(0, 30, u"Utility controls");
  table.Set(0, 31, u"Skill bar");
  const char16_t TITLE[] = {(char16_t)(UI_WORD_VALUE_BASE + 30), 0};
  const char16_t WINDOW_TITLE[] = {(char16_t)(UI_WORD_VALUE_BASE + 31), 0};
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  AtEnd([] {
    DnStatEnable(false);  // the fake download never ends
    DnStatEnable(true);
  });
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const FramePoint dlgSize = {620, 420};
  uint32_t dlg = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, UI_DLG_TITLE);
  FrameSetRect(dlg, {(screen.x - dlgSize.x) / 2, (screen.y - dlgSize.y) / 2}, dlgSize);
  FrameSetTitle(dlg, TITLE);

  // The indicator in the top-right corner: a fair ping and a download.
  uint32_t status = FrameCreate(dlg, 0, 21, UiCtlDnStatProc, nullptr, UI_DNSTAT_FORM_NAME);
  FrameSetRect(status, {560, 340}, {40, 24});

  // A window with its placement frame, which has the focus. The codes
  // start at 20, above the dialog's own children.
  uint32_t window = FrameCreate(dlg, 0, 22, ResizableWindowProc, nullptr, nullptr);
  FrameAddClass(window, UiCtlPanelProc, UI_PANEL_LIGHT);
  FrameSetRect(window, {30, 230}, {220, 110});
  FrameSetTitle(window, WINDOW_TITLE);
  UiCtlPlaceCreate placeArg = {22, 3};
  uint32_t place = FrameCreate(dlg, 0, 23, UiCtlPlaceProc, &placeArg, nullptr);

  uint32_t stat = FrameCreate(dlg, 0, 24, UiCtlStatProc, nullptr, nullptr);
  FrameSendMessage(stat, UI_STAT_MSG_SET_NAME, (void *)TextEncodeIdArgs(8, 7, u"Health", 0),
                   nullptr);
  FrameSendMessage(stat, UI_STAT_MSG_SET_NUMBER, (void *)(intptr_t)480, nullptr);
  FrameSetRect(stat, {30, 180}, {220, 26});

  uint32_t link = FrameCreate(dlg, 0, 25, UiCtlWebLinkProc, nullptr, nullptr);
  FrameSendMessage(link, UI_LINK_MSG_SET_SKILL, (void *)42, nullptr);
  FrameSetRect(link, {30, 140}, {220, 24});

  uint32_t header = FrameCreate(dlg, 0, 26, UiCtlGroupHeaderProc,
                                (void *)TextEncodeIdArgs(8, 7, u"Party members", 0), nullptr);
  FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)1, nullptr);
  FrameSetRect(header, {30, 100}, {220, 24});
  uint32_t expand = FrameGetChild(header, UI_GROUP_CHILD_EXPAND);
  uint32_t name = FrameGetChild(header, UI_GROUP_CHILD_NAME);
  FrameSetRect(expand, {0, 4}, {16, 16});
  FrameSetRect(name, {22, 0}, {190, 24});

  uint32_t divider = FrameCreate(dlg, 0, 28, UiCtlDividerProc, nullptr, nullptr);
  FrameSetRect(divider, {30, 80}, {220, 8});
  uint32_t gap = FrameCreate(dlg, UI_DIVIDER_STYLE_GAP | UI_DIVIDER_STYLE_VERTICAL, 29,
                             UiCtlDividerProc, nullptr, nullptr);
  FrameSetRect(gap, {280, 40}, {12, 300});

  uint32_t hint = FrameCreate(dlg, 0, 30, FrameDefProc, nullptr, nullptr);
  FrameAddClass(hint, UiCtlHintProc, UI_HINT_CLOSE | UI_HINT_WARNING);
  FrameSetRect(hint, {320, 200}, {240, 110});
  uint32_t plainHint = FrameCreate(dlg, 0, 31, FrameDefProc, nullptr, nullptr);
  FrameAddClass(plainHint, UiCtlHintProc, UI_HINT_CLOSE);
  FrameSetRect(plainHint, {320, 120}, {240, 70});

  uint32_t ring = FrameCreate(dlg, 0, 32, UiCtlAnimSelectionProc, nullptr, nullptr);
  FrameSetRect(ring, {320, 30}, {77, 77});

  Steps(10);
  FrameSetFocus(place);
  Steps(60);
  EXPECT_EQ(UiCtlDnStatGetQuality(status), (uint32_t)UI_DNSTAT_QUALITY_FAIR);
  EXPECT_FALSE(UiCtlPlaceIsWaiting(place));
  ExpectPicture("yv/ui/controls/utility_controls.png");
  FrameDestroy(dlg);
}

}  // namespace
