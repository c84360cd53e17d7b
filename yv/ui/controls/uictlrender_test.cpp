// A skinned dialog holding every skinned control, with the art of the
// skin generator, drawn by the OpenGL device and compared with the picture
// kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// A page of text lines taller than its view.
int32_t RenderPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *measure = (FrameMeasureRec *)param;
    if (measure && measure->desired)
      *measure->desired = {200, 600};
    return 1;
  }
  // The mask 0x10 is layer 4, the layer the rectangles are added to below.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10)) {
    auto *rec = (const FrameDrawRec *)param;
    for (int i = 0; i < 12; ++i) {
      // Rows run down from the top, 50 units apart. The last, i = 11, starts 580 below the top and
      // so still fits the measured height of 600.
      float y = rec->clientRect.y1 - 30 - 50 * i;
      // The shade repeats every three rows: 0xff405870, 0xff486078, 0xff506880. This makes the
      // scroll position visible in the picture.
      FrameContentAddRect(hdr->frameId, {10, y, 180, y + 20}, 0xff405870 + 0x080808 * (i % 3),
                          0, 4, nullptr);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Set by the test before the menu is clicked, since MenuOwnerProc reads it as soon as the list
// opens.
const UiCtlDropMenuEntry *s_menuEntries;

// Fills the drop menu each time it opens: two entries and a disabled one.
int32_t MenuOwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  // The notify id is read only once the message is known to be a child notice; other messages
  // carry other records in param.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == UI_DROPMENU_NOTIFY_FILL) {
    FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ENTRY, (void *)&s_menuEntries[0], nullptr);
    FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ENTRY, (void *)&s_menuEntries[1], nullptr);
    // Null extra: the frame id of this item between the entries is not needed here.
    FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ITEM, nullptr, nullptr);
    FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_DISABLED_ENTRY, (void *)&s_menuEntries[2],
                     nullptr);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

using UiCtlRender = UiRenderTest;

// Builds the whole dialog first, then opens the drop menu by a click and compares the frame with
// the stored picture. Positions, texts and child order all feed that picture, so changing any of
// them can call for a new one.
TEST_F(UiCtlRender, SkinnedDialogRendersOnTheOpenGlDevice) {
  StartArt();
  UiStringTable &table = Texts();
  // Later code addresses these by index: 0 is the dialog title, 1 to 3 the page tabs, 4 to 6 the
  // drop list, 7 to 12 the list rows, 13 the edit label and 15 to 17 the menu. Inserting a text in
  // the middle shifts the rest.
  const char16_t *const TEXTS[] = {u"Skinned controls", u"General", u"Sound", u"Keys",
                                   u"Windowed", u"Full screen", u"Borderless", u"Maple",
                                   u"Cedar", u"Birch", u"Willow", u"Aspen", u"Rowan", u"Name",
                                   u"Hide", u"Open", u"Close", u"Lock"};
  // Holds one coded character per text. Growing the vector can move the strings, so pointers into
  // them are taken only after the loop below has ended.
  std::vector<std::u16string> coded;
  for (uint32_t i = 0; i < std::size(TEXTS); ++i) {
    table.Set(0, 20 + i, TEXTS[i]);
    coded.push_back(std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + 20 + i)));
  }
  // Titles decode through the kit's string table too, and the test's calls
  // use the event context's text module, as handlers do.
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  table.Set(0, 50513, u"Hide");
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The children are placed for this size; the dialog itself is centred, so its place follows the
  // screen size.
  const FramePoint dlgSize = {760, 580};
  uint32_t dlg = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT);
  FrameSetRect(dlg, {(screen.x - dlgSize.x) / 2, (screen.y - dlgSize.y) / 2}, dlgSize);
  FrameSetTitle(dlg, coded[0].c_str());
  FrameSetHotkey(dlg, u"");

  uint32_t banner = FrameCreate(dlg, 0, 1, UiCtlTitleProc, nullptr, nullptr);
  CtlTextSetText(banner, u"Controls of the game");
  FrameSetRect(banner, {20, 470}, {360, 40});

  const struct {
    uint32_t style, flags;
    const char16_t *text;
    bool disabled, checked;
    FramePoint pos, size;
  } BUTTONS[] = {
      {UI_BTN_STYLE_SKINNED, 0, u"Accept", false, false, {20, 420}, {110, 36}},
      {UI_BTN_STYLE_SKINNED | 0x400000, 0, u"Default", false, false, {140, 420}, {110, 36}},
      {UI_BTN_STYLE_SKINNED, 0, u"Disabled", true, false, {260, 420}, {110, 36}},
      {UI_BTN_STYLE_SKINNED | CTL_BTN_STYLE_TOGGLE, 0, u"Pressed", false, true, {20, 372}, {110, 36}},
      {UI_BTN_STYLE_SKINNED, UI_BTN_COMPACT, u"Small", false, false, {140, 376}, {80, 28}},
      {CTL_BTN_STYLE_TOGGLE, 0, u"Check box", false, true, {20, 330}, {160, 24}},
      {CTL_BTN_STYLE_TOGGLE, 0, u"Another", false, false, {200, 330}, {160, 24}},
  };
  // Counts up over the buttons and the small controls that follow: 7 buttons take 10 to 16 and the
  // next loop 17 to 20, which stays below the fixed codes from 30 on.
  int32_t code = 10;
  for (const auto &b : BUTTONS) {
    uint32_t btn = FrameCreate(dlg, b.style, code++, UiCtlBtnProc, nullptr, nullptr);
    // The class is already attached by FrameCreate, so its flags are set afterwards; only the
    // compact button has any.
    FrameSetClassFlags(btn, UiCtlBtnProc, b.flags, 0);
    CtlBtnSetText(btn, b.text);
    FrameSetRect(btn, b.pos, b.size);
    if (b.disabled)
      FrameEnable(btn, false);
    if (b.checked)
      CtlBtnSetChecked(btn, true);
  }
  // Each pass makes one expander and one bullet in opposite states: the first expander is
  // unchecked and the second checked, while the bullets get 1 and then 0.
  for (int i = 0; i < 2; ++i) {
    uint32_t expand = FrameCreate(dlg, 0, code++, UiCtlBtnExpandProc, nullptr, nullptr);
    FrameSetRect(expand, {240.0f + 24 * i, 382}, {16, 16});
    CtlBtnSetChecked(expand, i == 1);
    uint32_t bullet = FrameCreate(dlg, 0, code++, UiCtlBulletProc, nullptr, nullptr);
    FrameSetRect(bullet, {300.0f + 20 * i, 384}, {13, 13});
    FrameSendMessage(bullet, 74, (void *)(uintptr_t)(i == 0), nullptr);
  }

  // Both sliders share this range. One stands at 7 and enabled, the other at 3 and disabled, so
  // that the two looks can be told apart.
  const CtlSliderRange range = {0, 10};
  uint32_t slider = FrameCreate(dlg, 0, 30, UiCtlSliderProc, (void *)&range, nullptr);
  FrameSetRect(slider, {20, 284}, {300, 32});
  CtlSliderSetValue(slider, 7);
  uint32_t off = FrameCreate(dlg, 0, 31, UiCtlSliderProc, (void *)&range, nullptr);
  FrameSetRect(off, {20, 244}, {300, 32});
  CtlSliderSetValue(off, 3);
  FrameEnable(off, false);

  // Appending the zeros as characters keeps them inside the string; a literal with embedded zeros
  // would be cut at the first. The extra zero at the end closes the list.
  std::u16string items = coded[4] + u'\0' + coded[5] + u'\0' + coded[6] + u'\0' + u'\0';
  uint32_t drop = FrameCreate(dlg, 0, 32, UiCtlDropListProc, (void *)items.c_str(), nullptr);
  FrameSetRect(drop, {20, 196}, {220, 34});
  // Index 1 is coded[5], "Full screen".
  FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(uintptr_t)1, nullptr);

  uint32_t label = FrameCreate(dlg, 0x20000, 33, UiCtlLabelProc, nullptr, nullptr);
  CtlTextSetText(label, u"A label over the tooltip frame");
  FrameSetRect(label, {20, 150}, {340, 30});

  uint32_t tip = FrameCreate(dlg, 0, 34, CtlTextProc, nullptr, nullptr);
  FrameAddClass(tip, UiCtlTipProc, UI_TIP_CLOSE);
  CtlTextSetText(tip, u"A tooltip frame with a close box.");
  FrameSetRect(tip, {20, 80}, {340, 64});
  uint32_t tinted = FrameCreate(dlg, 0, 35, CtlTextProc, nullptr, nullptr);
  FrameAddClass(tinted, UiCtlTipProc, 0);
  // The top byte is nonzero, so the frame gets both the colour fill and the tinted art, next to
  // the untinted one above.
  const uint32_t tint = 0x60305090;
  FrameSendMessage(tinted, UI_CTL_MSG_SET_TINT, (void *)&tint, nullptr);
  CtlTextSetText(tinted, u"Tinted");
  FrameSetRect(tinted, {20, 20}, {160, 50});
  uint32_t panel = FrameCreate(dlg, 0, 36, FrameDefProc, nullptr, nullptr);
  FrameAddClass(panel, UiCtlPanelProc, UI_PANEL_DARK);
  FrameSetRect(panel, {200, 20}, {60, 50});
  uint32_t hide = FrameCreate(dlg, UI_BTN_STYLE_SKINNED, 38, UiCtlHideUiProc, nullptr, nullptr);
  FrameSetRect(hide, {270, 28}, {90, 34});

  uint32_t pages = FrameCreate(dlg, 0, 37, UiCtlPageProc, nullptr, nullptr);
  FrameSetRect(pages, {400, 300}, {320, 210});
  for (int32_t i = 0; i < 3; ++i) {
    // Tab i takes text 1 + i, giving General, Sound and Keys.
    CtlPageItem item = {coded[1 + i].c_str(), 0, i, FrameDefProc, nullptr};
    CtlPageAddPage(pages, &item);
  }

  // The edit controls are children of the first page's frame, so their positions count from that
  // page, not from the dialog.
  uint32_t general = CtlPageGetPageFrame(pages, 0);
  UiCtlLabelEditCreate labelEdit = {0, coded[13].c_str()};
  uint32_t named = FrameCreate(general, 0, 1, UiCtlLabelEditProc, &labelEdit, nullptr);
  FrameSetRect(named, {10, 120}, {280, 28});
  FrameSendMessage(named, CTL_EDIT_MSG_SET_TEXT, (void *)u"Sample text", nullptr);
  uint32_t edit = FrameCreate(general, 0, 2, UiCtlEditProc, nullptr, nullptr);
  FrameSetRect(edit, {10, 70}, {280, 26});
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"An edit box with the focus", nullptr);
  // Given after the box exists and has its text, so the picture shows a focused edit box.
  FrameSetFocus(edit);

  CtlViewPage page = {0, RenderPageProc, nullptr};
  uint32_t view = FrameCreate(dlg, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 40, UiCtlViewProc, &page,
                              nullptr);
  // The page measures 200 by 600, far taller than this view, which gives the scroll bar something
  // to scroll.
  FrameSetRect(view, {400, 20}, {150, 260});

  uint32_t list = FrameCreate(dlg, 0, 41, UiCtlListProc, nullptr, nullptr);
  FrameSetRect(list, {570, 20}, {150, 260});
  for (uint32_t i = 7; i < 13; ++i) {
    CtlListItem row = {};
    // The mask names the fields that are set; the rest of the row stays zeroed.
    row.fieldMask = CtlListItem::FIELD_TEXT;
    row.text = coded[i].data();
    CtlListInsertRow(list, &row);
  }
  // Row 2 is coded[9], "Birch", as the rows start at index 7.
  CtlListSetSelection(list, 2);

  // A drop menu, opened by a click on its button and filled by its owner.
  static const UiCtlDropMenuCreate MENU = {nullptr, nullptr};
  // Static because s_menuEntries, which is file-wide, goes on pointing here after the test
  // returns.
  static UiCtlDropMenuEntry s_entries[3];
  for (uint32_t i = 0; i < 3; ++i)
    s_entries[i] = {i, {nullptr, nullptr, nullptr, coded[15 + i].c_str()}};
  uint32_t owner = FrameCreate(dlg, 0, 42, MenuOwnerProc, nullptr, nullptr);
  FrameSetRect(owner, {250, 200}, {24, 24});
  // The menu fills its owner, so the owner's 24 by 24 rectangle decides where the button lies.
  uint32_t menu = FrameCreate(owner, FRAME_STYLE_FILL_PARENT, 0, UiCtlDropMenuProc,
                              (void *)&MENU, nullptr);
  // Has to come before the click below, which makes the owner read the entries.
  s_menuEntries = s_entries;
  // Lets the layout settle; the button's visible rectangle is asked for next and must be its final
  // one.
  Steps(4);
  uint32_t menuButton = 0;
  FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &menuButton);
  FrameRect buttonRect;
  FrameGetVisibleRect(&buttonRect, menuButton);
  // ClickUi takes fractions of the screen, so the button's centre is divided by the screen size.
  Rig().ClickUi(0, (buttonRect.x0 + buttonRect.x1) / 2 / screen.x,
              (buttonRect.y0 + buttonRect.y1) / 2 / screen.y);
  // Gives the list time to open, be filled and reach its size before the picture is taken.
  Steps(40);
  EXPECT_TRUE(FrameGetChild(menu, 1)) << "the menu's list is open";
  ExpectPicture("yv/ui/controls/skinned_dialog.png");
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
  // The generator's gold edge of the title bar shows near the top.
  auto count = [&](auto match) {
    // Splits each pixel into red, green and blue from the high byte down, ignoring the top byte.
    return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
      return match((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    });
  };
  // A check apart from the stored picture: an exact colour match, without tolerance, on more than
  // 1000 pixels shows that the skin art was really drawn.
  EXPECT_GT(count([](uint32_t r, uint32_t g, uint32_t b) {
              return r == 220 && g == 190 && b == 110;
            }),
            1000)
      << "the gold edges";
  // Destroyed while the strings handed to its controls are still alive.
  FrameDestroy(dlg);
}

}  // namespace
