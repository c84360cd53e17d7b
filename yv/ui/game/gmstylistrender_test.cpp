// The stylist with its preview doll, its four pickers of swatches (the
// chosen one framed in gold) and the size slider, a change made so that
// Apply and the cost show, drawn by the OpenGL device and compared with the
// picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccquery.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmstylist.h"

namespace {

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmStylistRender = UiRenderTest;

TEST_F(GmStylistRender, DollPickersAndSliderOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmsmallgen", m_scratch.Native("small"));
  UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{84439, u"Other sex"},     {84440, u"Show helm"},
               {87740, u"Apply"},         {24, u"Cancel"},
               {34, u"Random"},           {84436, u"Face"},
               {84434, u"Hair style"},    {84435, u"Hair colour"},
               {84438, u"Size"},          {84437, u"Skin colour"},
               {87540, u"Makeovers left: %num1%"},
               {87541, u"This change costs one makeover."}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  GmStylistServices s = {};
  s.appearance = [] {
    return CharCliAppearanceSetSlot(3, 1) | CharCliAppearanceSetSlot(2, 1) |
           CharCliAppearanceSetSlot(5, (uint32_t)-2);
  };
  s.featureRemaining = [](uint32_t feature) {
    return feature == GM_STYLIST_FEATURE_MAKEOVER ? 2u : 0u;
  };
  s.isGameMaster = [] { return false; };
  s.requestHairstyle = [](uint32_t) {};
  s.playSound = [](uint32_t) {};
  s.random = [] { return 0u; };
  s.playerInventory = [] { return 0u; };
  s.equippedItem = [](uint32_t, uint32_t, uint32_t *shown) {
    *shown = 0;
    return 0u;
  };
  s.typeEquipSlot = [](uint32_t) { return 0u; };
  s.statVisibility = [] { return 0u; };
  const GmStylistServices *old = GmStylistSetServices(&s);
  AtEnd([old] { GmStylistSetServices(old); });
  if (!StartGl(true, 720, 700))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  const uint32_t stylist =
      FrameCreate(view, FRAME_STYLE_POPUP, 33, GmStylistProc, nullptr, u"HairStyle");
  ASSERT_TRUE(stylist);
  FrameAddClass(stylist, UiCtlDlgProc, 65);
  FrameSetRect(stylist, {20, 20}, {screen.x - 40, screen.y - 40});
  // A second face: the gold frame moves to it and Apply comes on.
  FrameNotifyParent(FrameGetChild(stylist, GM_STYLIST_CHILD_FACE), GM_STYLIST_PICKER_NOTIFY_PICKED,
                    (void *)1, nullptr);
  // The dolls fade in over a second.
  Steps(80, true, 20);
  ExpectPicture("yv/ui/game/stylist.png");
  FrameDestroy(view);
}

}  // namespace
