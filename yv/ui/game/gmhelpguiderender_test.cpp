// The help guide over the game view: its search row and the link page with
// its groups (the quests group, empty, hidden), drawn by the OpenGL device with the
// skin's art and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/services/url.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmhelpguide.h"

namespace {

// Fills the whole frame with one flat colour, so the picture does not depend on a game view. It
// adds the rectangle only when layer bit 0 is being redrawn, and hands each message on to the
// default procedure.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmHelpGuideRender = UiRenderTest;

// Fixes every input of the picture: the texts, the services, the recent lists and the screen size.
// A change to any of them changes the drawn result and needs a new reference picture.
TEST_F(GmHelpGuideRender, LinkGroupsOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{69097, u"Help Guide"},      {70138, u"Search"},
               {69096, u"Help Topics"},     {70163, u"About You"},
               {69095, u"Quests"},          {70159, u"Guilds"},
               {70160, u"Recent Places"},   {70161, u"Recent Skills"},
               {70162, u"My Character"},    {69093, u"First Steps"},
               {69091, u"Controls"},        {70158, u"Skills"},
               {69090, u"Game Wiki"},       {91435, u"Support"},
               {70157, u"%str1% (profession)"}, {70139, u"%str1% (%str2%)"},
               {70143, u"mission"},         {70144, u"outpost"},
               {8, u"%str1%"},              {62012, u"Old Harbour"},
               {62007, u"Stone Gate"},      {61001, u"Warden"},
               {61002, u"Scholar"},         {60100, u"Shield Wall"},
               {60101, u"Quick Step"},      {60300, u"Ember"},
               {60301, u"Frost Bite"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  GmHelpGuideServices s = {};
  s.challengeEnum = [](uint32_t *) { return 0xffffffffu; };
  s.questInfoEnum = [](uint32_t *) { return 0xffffffffu; };
  s.missionId = [] { return 7u; };
  s.mapKind = [] { return 0u; };
  // The names are static, so the pointers handed out stay valid after the lambda returns.
  s.allianceGuildNames = [](const char16_t **names, uint32_t max) {
    static const char16_t *const GUILDS[] = {u"Lantern Keepers", u"Ash Circle"};
    uint32_t n = 0;
    for (const char16_t *name : GUILDS)
      if (n < max)
        names[n++] = name;
    return n;
  };
  s.tableGuildNames = [](const char16_t **, uint32_t) { return 0u; };
  s.controlledAgent = [] { return 5u; };
  // Only slots 0 and 1 are filled, with skills 100 and 101. The recent skills 300 and 301 are not
  // on the bar, so both are listed.
  s.skillBarSkill = [](uint32_t, uint32_t slot) {
    return slot < 2 ? 100 + slot : (uint32_t)SKILLS;
  };
  s.primaryProfession = [](uint32_t) { return 1u; };
  s.secondaryProfession = [](uint32_t) { return 2u; };
  // Mission 7 is named by text 62007 (Stone Gate) and mission 12 by 62012 (Old Harbour), while
  // word 3 reads as 0 for both.
  s.missionWord = [](uint32_t mission, uint32_t word) { return word == 3 ? 0u : 62000 + mission; };
  s.skillNameText = [](uint32_t skill) { return 60000 + skill; };
  s.professionNameText = [](uint32_t p) { return 61000 + p; };
  GmHelpGuideSetServices(&s);
  // Each cleanup is registered right beside its setup, so it also runs when the test is skipped or
  // an assertion returns early.
  AtEnd([] { GmHelpGuideSetServices(nullptr); });
  UrlSetLanguage(LANGUAGE_ENGLISH);
  HelpGuideCreate();
  AtEnd([] { HelpGuideDestroy(); });
  if (!StartGl(true, 420, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Entries are added oldest first, so mission 12 is listed above mission 7 and skill 300 (Ember)
  // above 301 (Frost Bite).
  HelpGuideAddRecentMission(7, 0);
  HelpGuideAddRecentMission(12, 1);
  HelpGuideAddRecentSkill(301);
  HelpGuideAddRecentSkill(300);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t dialog =
      FrameCreate(view, FRAME_STYLE_POPUP, 34, GmHelpGuideProc, nullptr, u"HelpGuide");
  ASSERT_TRUE(dialog);
  FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT |
                                          UI_DLG_TITLE);
  FrameSetTitle(dialog, TextEncodeId(69097));
  // Leaves a margin of 40 on the left and right and 20 above and below, so the backdrop shows
  // around the dialog.
  FrameSetRect(dialog, {40, 20}, {screen.x - 80, screen.y - 40});
  Steps(16);
  ExpectPicture("yv/ui/game/help_guide.png");
  // The dialog is a child of the view and goes with it, while the context and the test services
  // are still in place.
  FrameDestroy(view);
}

}  // namespace
