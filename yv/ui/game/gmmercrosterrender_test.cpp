// The mercenary roster with four slots, two of them mercenaries and an
// empty one selected (the player may sign up: the chatter shows), then
// the release of a mercenary waiting for its name, drawn by the OpenGL device and compared with the
// picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmmercroster.h"

namespace {

// Draws the roster with the OpenGL device over a plain backdrop and compares two stages with
// stored pictures. Art, texts and a fake service table are in place before the device starts and
// the frames are created. The service lambdas capture nothing, so the heroes they hand out live in
// this static array. The second stage goes on in the same window as the first, so the order of the
// selections matters.
CharCliHeroPoolEntry s_heroes[MERC_SLOTS];

// Bit 0 of dirtyLayers stands for layer 0, the one the rectangle is drawn on; a redraw of other
// layers alone adds nothing.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmMercRosterRender = UiRenderTest;

TEST_F(GmMercRosterRender, SlotsPreviewAndButtonsOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmcmdgen", m_scratch.Native("cmd"));
  UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{93651, u"Release"},
               {24, u"Cancel"},
               {93650, u"Sign up"},
               {MERC_TEXT_INFO_NAME, u"%str1%"},
               {MERC_TEXT_AVAILABLE, u"This slot is free."},
               {93735, u"Chatter: stern"},
               {MERC_TEXT_CONFIRM, u"Type %str1% to release this mercenary."},
               {448, u"Release"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  // The array is static and outlives one run of the test, so leftovers are cleared before slots 1
  // and 3 are filled.
  for (uint32_t i = 0; i < MERC_SLOTS; ++i)
    s_heroes[i] = {};
  for (uint32_t slot : {1u, 3u}) {
    s_heroes[slot].appearance = 0x1000 + slot;
    StrCopy(s_heroes[slot].name, slot == 1 ? u"Tavi Ren" : u"Osk Vale", CHAR_HERO_NAME_CHARS);
  }
  GmMercServices s = {};
  // One feature gives all four slots; the others add nothing.
  s.featureTotal = [](uint32_t feature) { return feature == 121 ? 4u : 0u; };
  // Hero ids equal slot indices here, so 0 is a valid hero.
  s.slotHero = [](uint32_t slot) { return slot; };
  s.heroData = [](uint32_t hero) -> const CharCliHeroPoolEntry * {
    return hero < MERC_SLOTS ? &s_heroes[hero] : nullptr;
  };
  // Matches neither mercenary's name, so the free slot can offer the sign-up.
  s.playerName = [] { return u"Mira Fen"; };
  s.mercenarySet = [](uint32_t, uint32_t) {};
  s.mercenaryRelease = [](uint32_t) {};
  s.playerAppearance = [] { return 0u; };
  s.equippedItem = [](uint32_t) { return 0u; };
  s.visibility = [] { return 0u; };
  GmMercSetServices(&s);
  // The roster's services keep a pointer to the local table, so the defaults have to return
  // however the test ends, the skip below included.
  AtEnd([] { GmMercSetServices(nullptr); });
  if (!StartGl(true, 560, 440))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t roster =
      FrameCreate(view, FRAME_STYLE_POPUP, 24, GmMercRosterProc, nullptr, u"MercenaryRoster");
  ASSERT_TRUE(roster);
  FrameAddClass(roster, UiCtlDlgProc, 65);
  FrameSetRect(roster, {20, 20}, {screen.x - 40, screen.y - 40});
  // Slot 2 is one of the two empty ones.
  FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_PICKER), MERC_PICK_NOTIFY_SELECT, (void *)2,
                    nullptr);
  // The dolls fade in over a second.
  Steps(80, true, 20);
  ExpectPicture("yv/ui/game/merc_roster.png");

  // Releasing Tavi Ren: the name typed in full lets the player confirm.
  FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_PICKER), MERC_PICK_NOTIFY_SELECT, (void *)1,
                    nullptr);
  FrameNotifyParent(FrameGetChild(roster, MERC_CHILD_APPLY), 6, nullptr, nullptr);
  uint32_t confirm = FrameGetChild(roster, MERC_CHILD_CONFIRM);
  ASSERT_TRUE(confirm);
  uint32_t edit = FrameGetChild(confirm, NAME_CONFIRM_CHILD_EDIT);
  // Lower case on purpose: the match ignores case, so the picture shows the confirmation ready to
  // accept.
  CtlEditSetText(edit, u"tavi ren");
  // Sends the edit's notification by hand, as the dialog checks the name on it.
  FrameNotifyParent(edit, 6, nullptr, nullptr);
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/merc_release.png");
  // The roster and its confirmation are below the view and go with it.
  FrameDestroy(view);
}

}  // namespace
