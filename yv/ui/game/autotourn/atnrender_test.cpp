// The tournament window on a stage-2 instance: paired opponents sharing a
// band among the competing parties, and every party greyed below them,
// drawn by the OpenGL device and compared with the picture kept beside
// this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/autotourn/atn_test.h"
#include "yv/ui/game/autotourn/atnwin.h"

namespace {

void Show(uint32_t window, uint32_t id) {
  uintptr_t record[1] = {id};
  FrameSendMessage(window, ATN_MSG_SHOW_TOURNAMENT, record, nullptr);
}

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using AtnRender = UiRenderTest;

TEST_F(AtnRender, StageTwoInstanceOnTheOpenGlDevice) {
  setenv("TZ", "UTC", 1);
  tzset();
  // The sort menu's backgrounds and highlight are the skill menus' ones.
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("menu"));
  UiArtGenLoad(&m_files, "atngen", m_scratch.Native("atn"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{8, u"%str1%"},
               {4, u"%num1%"},
               {27, u"Back"},
               {40, u"Close"},
               {100298, u""},
               {70001, u"Lantern Cup"},
               {61756, u"%str1%"},
               {62465, u"%str1%"},
               {73510, u"Every week"},
               {61748, u"Parties of %num1% to %num2% players"},
               {69946, u"Entry: %num1% tickets"},
               {73505, u"Weekly tournament"},
               {63060, u"Instance %num1% (yours)"},
               {63059, u"Instance %num1%"},
               {73508, u"Competing"},
               {73509, u"All parties"},
               {2654, u"%str1% [%str2%]"},
               {64873, u"%str1%"},
               {61757, u"%str1% (seed %num1%)"},
               {63455, u"-"},
               {59857, u"%num1%-%num2%-%num3%"},
               {59855, u"%num1%.%str1%"},
               {61760, u"Waiting"},
               {61761, u"Playing"},
               {63121, u"Out"},
               {61764, u"Won"},
               {59851, u"No."},
               {61754, u"Status"},
               {59852, u"Record"},
               {59853, u"Rating"},
               {59849, u"Party"},
               {59773, u"Tournaments"},
               {59774, u"View"},
               {65453, u"Registered"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  if (!StartGl(true, 560, 600))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // The group header's design, as the game's form file gives it.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);

  static AtnFakeSource fake;
  fake = {};
  fake.record = std::make_unique<MissionCliTournament>();
  fake.Install();
  AtEnd([] { AtnFakeSource::Remove(); });
  AtnContextCreate();
  AtEnd([] { AtnContextDestroy(); });
  fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  fake.registered[5] = 1;
  auto party = [](const char16_t *name, int32_t opp, uint32_t status, uint32_t active,
                  uint32_t seed, uint32_t number) {
    AtnParty p = AtnFakeSource::Party(name, opp, status, active);
    p.seed = seed;
    p.number = number;
    return p;
  };
  fake.parties[{5, 1}] = {
      party(u"Ash Wardens", 1, 2, 1, 1, 3), party(u"Brine Court", 0, 2, 1, 0, 7),
      party(u"Cinder Reach", 3, 2, 1, 2, 1), party(u"Dusk Hollow", 2, 2, 1, 0, 0),
      party(u"Ember Vale", -1, 7, 1, 0, 4),  party(u"Fallow Keep", -1, 5, 0, 0, 9),
  };
  fake.parties[{5, 1}][1].tag = u"BC";

  // Opponents listed in pairs.
  PrefSetValue(0, 0);
  ASSERT_EQ(PrefGetValue(0), 0u);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window =
      FrameCreate(view, FRAME_STYLE_POPUP, 24, AtnMainProc, nullptr, u"AutoTourn");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, 89);
  FrameSetRect(window, {10, 10}, {screen.x - 20, screen.y - 20});
  Show(window, 5);
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/autotourn/tournament_window.png");
  {
    // A long instance name widens the instance choice; the title gives way.
    table.Set(0, 63060, u"Instance %num1% of the northern league (yours)");
    Show(window, 5);
    Steps(10, true, 20);
    const uint32_t parties = FrameGetChild(window, ATN_CHILD_PARTIES);
    FramePoint dropAt, dropSize, titleAt, titleSize;
    FrameGetPlacement(FrameGetChild(parties, 4), &dropAt, &dropSize, nullptr, nullptr);
    FrameGetPlacement(FrameGetChild(parties, 3), &titleAt, &titleSize, nullptr, nullptr);
    EXPECT_GT(dropSize.x, 200.f);
    EXPECT_LE(titleAt.x + titleSize.x, dropAt.x);
  }

  // Back on the list of more tournaments than it can show: the list
  // scrolls, the first is selected and described, the registered one is
  // marked.
  static const char16_t *const NAMES[] = {u"Ash", u"Brine", u"Cinder", u"Dusk", u"Ember",
                                          u"Fallow", u"Gale", u"Hearth", u"Iron", u"Juniper"};
  for (uint32_t i = 0; i < 3 * std::size(NAMES); ++i) {
    const uint32_t id = 10 + i;
    fake.tourns[id] = AtnFakeSource::Tourn(id, 2, 1, 3, 2);
    fake.tourns[id].startTime = 799286399 + i * 86400;
    fake.tourns[id].titleTextId = 70010 + i;
    std::u16string name = std::u16string(NAMES[i % std::size(NAMES)]) +
                          (i < 10 ? u" Cup" : i < 20 ? u" Shield" : u" Crown");
    table.Set(0, 70010 + i, name.c_str());
  }
  fake.tourns.erase(5);
  fake.registered[12] = 1;
  // The first one's description runs over several lines, all of them shown.
  fake.tourns[10].descriptionTextId = 70100;
  table.Set(0, 70100,
            u"Parties meet in rounds of single battles; the winners go on to the next round "
            u"until one party is left. Each round starts at the hour, and a party that is not "
            u"in the outpost by then gives up the battle. The last four parties meet in the "
            u"arena before the watchers of every district. Parties that win their first "
            u"three battles earn a place in the next month's tournament, and the winners "
            u"of the final take home the season's banner and the tickets of the losers, "
            u"shared out among the members who fought in every round.");
  FrameNotifyParent(FrameGetChild(window, ATN_CHILD_PARTIES), 6, nullptr, nullptr);
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/autotourn/tournament_list.png");
  const uint32_t detail = FrameGetChild(FrameGetChild(FrameGetChild(window, ATN_CHILD_LIST), 3), 1);
  const uint32_t description = FrameGetChild(detail, 0);
  FramePoint placed, needed;
  FrameGetPlacement(description, nullptr, &placed, nullptr, nullptr);
  FrameMeasure(&needed, description, {placed.x, 0});
  EXPECT_GT(needed.y, 3 * FrameGetFontHeight(description));
  EXPECT_GE(placed.y, needed.y);

  // A button whose words are longer than its least width grows to show
  // them and pushes its neighbour aside.
  table.Set(0, 40, u"Close the list of every tournament of the season");
  const uint32_t page = FrameGetChild(window, ATN_CHILD_LIST);
  CtlBtnSetCodedText(FrameGetChild(page, 0), TextEncodeId(40));
  Steps(10, true, 20);
  FramePoint closeAt, closeSize, viewAt, viewSize;
  FrameGetPlacement(FrameGetChild(page, 0), &closeAt, &closeSize, nullptr, nullptr);
  FrameGetPlacement(FrameGetChild(page, 1), &viewAt, &viewSize, nullptr, nullptr);
  EXPECT_GT(closeSize.x, 200.f);
  EXPECT_EQ(viewSize.x, 120.f);
  EXPECT_LE(viewAt.x + viewSize.x, closeAt.x);
  FrameDestroy(view);
}

}  // namespace
