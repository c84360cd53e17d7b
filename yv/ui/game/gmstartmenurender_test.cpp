// The start menu's button with its popup open over the lower left of the
// game view, in an outpost, one entry lit, drawn by the OpenGL device with
// the art of the start menu's generator and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmstartmenu.h"

namespace {

// The game view's place: a dim backdrop.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmStartMenuRender = UiRenderTest;

TEST_F(GmStartMenuRender, OpenPopupOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmstartmenugen", m_scratch.Native("menu"));
  UiArtGenLoad(&m_files, "gmsmallgen", m_scratch.Native("icons"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } LABELS[] = {{843, u"All Bags"},    {844, u"Attributes"},  {35893, u"Skills"},
                {846, u"Log Out"},     {847, u"Friends"},     {848, u"Guild"},
                {69098, u"Help"},      {849, u"Inventory"},   {850, u"World Map"},
                {851, u"Mission Map"}, {852, u"Observe"},     {853, u"Stop Observing"},
                {854, u"Options"},     {855, u"Party"},       {47732, u"Party Search"},
                {856, u"Quest Log"},   {1151, u"Score Chart"}};
  for (const auto &l : LABELS)
    table.Set(0, l.id, l.text);
  // An outpost, in a party; no score record, so the score chart is grey.
  static const GmStartMenuServices OUTPOST = {
      [] { return 0u; },    [] { return 0u; },    [] { return 0u; },
      [] { return false; }, [] { return false; }, [] { return false; },
      [] { return false; }, [] { return false; }, [] { return 3u; },
  };
  GmStartMenuSetServices(&OUTPOST);
  AtEnd([] { GmStartMenuSetServices(nullptr); });
  if (!StartGl(false, 400, 440))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t button = FrameCreate(view, FRAME_STYLE_POPUP, 110, GmStartMenuProc, nullptr, nullptr);
  FrameSetRect(button, {8, 8}, {84, 21});
  Steps(2);
  GmStartMenuToggle(button);
  Steps(4);
  uint32_t popup = FrameGetChild(button, 0);
  ASSERT_TRUE(popup);
  // Light the help entry as a sweep over it would.
  uint32_t help = FrameGetChild(popup, 6);
  ASSERT_TRUE(help);
  FramePoint at = {0, 0}, size = {0, 0};
  FrameGetPlacement(help, &at, &size, nullptr, nullptr);
  FramePoint mid = {at.x + size.x / 2, at.y + size.y / 2};
  FrameSendMessage(popup, GM_START_MENU_POPUP_MSG_HIGHLIGHT, &mid, nullptr);
  Steps(8);
  ExpectPicture("yv/ui/game/start_menu.png");
  FrameDestroy(view);
}

}  // namespace
