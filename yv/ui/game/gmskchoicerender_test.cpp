// The skill place window with its eight bar slots, one chosen (the new
// skill's marker under it) and one under the mouse, grown by a tenth on
// every side, drawn by the OpenGL device and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/bitarray.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

constexpr uint32_t PLAYER = 100;
// The bar that the barSlot service reads. The test fills slots 0, 2, 4 and 6; the odd ones stay 0
// and so appear empty.
uint32_t s_bar[8];
const CBitArray s_noUnlocks;

// Filled by position, so the entries must stay in the field order of GmSkChoiceServices. The
// entries with empty bodies swallow their calls: this test judges the window by its picture alone.
const GmSkChoiceServices SERVICES = {
    [] { return PLAYER; },
    [](uint32_t) { return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Aria", 0u); },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 2u; },
    [](uint32_t profession) { return 1000 + profession; },
    [](uint32_t) { return 1u; },
    [](uint32_t, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = s_bar[hotKey];
      *copy = 0;
    },
    []() -> const CBitArray & { return s_noUnlocks; },
    [](uint32_t) {},
    [] {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
};

using GmSkChoiceRender = UiRenderTest;

// Prepares art, texts, services and an archive first, then opens the window, places its children
// by hand, works the mouse and compares the result.
TEST_F(GmSkChoiceRender, PlaceWindowWithAChosenAndAHoveredSlot) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("card"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  std::vector<uint32_t> skills;
  // Takes the first five skills of profession 1 that have an icon and lack flag 4. Four fill the
  // bar and the fifth is the one to be placed.
  for (uint32_t id = 1; id < SKILLS && skills.size() < 5; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && s->profession == 1 && !(s->flags & 4))
      skills.push_back(id);
  }
  ASSERT_EQ(skills.size(), 5u);
  // Holds the window's texts for an owned skill only, matching the record below.
  UiStringTable &table = Texts();
  for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
           {1, u""}, {3, u""}, {8, u"%str1%"}, {870, u"New Skill"},
           {871, u"You have learned a new skill."}, {872, u"Choose the slot it takes:"},
           {873, u"You may place it later in the deck builder."}, {874, u"Equip"},
           {875, u"Not now"}})
    table.Set(0, id, text);
  for (uint32_t i = 0; i < skills.size(); ++i) {
    // There are four pictures for five skills, so the fifth gets the same one as the first (4 % 4
    // = 0).
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), i % 4,
                           UiSkillGetIconFileId(skills[i]));
    if (i < 4)
      s_bar[2 * i] = skills[i];
  }
  GmSkChoiceSetServices(&SERVICES);
  AtEnd([] { GmSkChoiceSetServices(nullptr); });
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  for (uint32_t skill : skills)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  if (!StartGl(true, 560, 230))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  GmSkPlaceCreate record = {skills[4], PLAYER, 1};
  uint32_t place = FrameCreate(0, FRAME_STYLE_POPUP, 28, GmSkPlaceProc, &record, u"DlgSkillPlace");
  ASSERT_TRUE(place);
  FrameAddClass(place, UiCtlDlgProc, 1);
  FrameSetRect(place, {10, 10}, {screen.x - 20, screen.y - 20});
  // The form file's places, made here: texts in a column, the slots in a
  // row, the buttons at the bottom; the card is left out of the picture.
  auto at = [&](int32_t code, float x, float y, float w, float h) {
    FrameSetRect(FrameGetChild(place, code), {x, y}, {w, h});
  };
  at(GM_SK_PLACE_CHILD_TITLE, 16, 190, 300, 20);
  at(GM_SK_PLACE_CHILD_LEARNED, 16, 170, 500, 18);
  at(GM_SK_PLACE_CHILD_NO_ROOM, 16, 150, 500, 18);
  FrameShow(FrameGetChild(place, GM_SK_PLACE_CHILD_INFO), false);
  // Slots start 62 apart and are 48 wide, leaving gaps of 14. Slot 6 begins at 24 + 372 = 396;
  // grown by 4.8 on each side it covers 391.2 to 448.8 and stays clear of slots 5 and 7.
  for (int32_t slot = 0; slot < 8; ++slot)
    at(GM_SK_PLACE_CHILD_ICON_FIRST + slot, 24.0f + 62 * slot, 90, 48, 48);
  at(GM_SK_PLACE_CHILD_LATER, 16, 12, 300, 18);
  at(GM_SK_PLACE_CHILD_EQUIP, 300, 8, 100, 26);
  at(GM_SK_PLACE_CHILD_CANCEL, 410, 8, 100, 26);
  Steps(2);
  // Choose slot 3, then rest the mouse on slot 6.
  auto pixel = [&](int32_t slot) {
    // Finds the centre of a slot in its own coordinates, converts it to the root frame, and
    // divides by the screen size, because UiToPixel is given fractions of the screen.
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(FrameGetChild(place, GM_SK_PLACE_CHILD_ICON_FIRST + slot), &pos, &size,
                      nullptr, nullptr);
    FramePoint client = {0, 0};
    FrameConvertPoint(&client, FrameGetChild(place, GM_SK_PLACE_CHILD_ICON_FIRST + slot),
                      {size.x / 2, size.y / 2}, 0);
    return Rig().UiToPixel(client.x / screen.x, client.y / screen.y);
  };
  WinPoint chosen = pixel(3), hovered = pixel(6);
  // Each input gets a step before the next, so that the window handles the move, the press and the
  // release in turn. Slot 3 is an empty one, so this also covers choosing a slot without a skill.
  Rig().MouseMove(chosen.x, chosen.y);
  Steps(1);
  Rig().ButtonDown(0, chosen.x, chosen.y);
  Steps(1);
  Rig().ButtonUp(0, chosen.x, chosen.y);
  // Moving on to slot 6 leaves slot 3 chosen, so one picture shows both states.
  Rig().MouseMove(hovered.x, hovered.y);
  Steps(8);
  ExpectPicture("yv/ui/game/skill_place.png");
  FrameDestroy(place);
}

}  // namespace
