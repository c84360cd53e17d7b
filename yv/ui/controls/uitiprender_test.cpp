// A dialog with a text tooltip, a map thumbnail of the generated map
// picture and a row of composed skill icons, drawn by the OpenGL device
// and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlimg.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Skills with icons of their own: four plain ones and an elite one.
std::vector<uint32_t> PickSkills() {
  // Walks the skill ids upwards and takes a skill only if its icon file is neither 0 nor already
  // taken, so the chosen skills all have different files. A skill whose group is full is dropped
  // without noting its file, so a later skill of the other group can still take that file.
  std::vector<uint32_t> plain, elite;
  std::vector<uint32_t> files;
  for (uint32_t s = 1; s < SKILLS && (plain.size() < 4 || elite.empty()); ++s) {
    uint32_t file = UiSkillGetIconFileId(s);
    if (!file || std::count(files.begin(), files.end(), file))
      continue;
    std::vector<uint32_t> &into = (ConstSkillGet(s)->flags & 4) ? elite : plain;
    if (into.size() < ((ConstSkillGet(s)->flags & 4) ? 1u : 4u)) {
      into.push_back(s);
      files.push_back(file);
    }
  }
  // The elite skill goes last, with 0 in its place if none was found, so the caller can test index
  // 4. Too few plain skills show up as a size below 5.
  plain.push_back(elite.empty() ? 0 : elite[0]);
  return plain;
}

using UiTipRender = UiRenderTest;

TEST_F(UiTipRender, TipThumbnailAndSkillIconsRenderOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  std::vector<uint32_t> skills = PickSkills();
  ASSERT_EQ(skills.size(), 5u);
  ASSERT_NE(skills[4], 0u) << "an elite skill";
  // The number passed repeats after four: 4 % 4 is 0, so the elite skill's file is made with the
  // same number as the first plain one's.
  for (uint32_t i = 0; i < 5; ++i)
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), i % 4,
                           UiSkillGetIconFileId(skills[i]));
  // File requests do nothing during this test; the services are reset at its end so that the
  // change does not reach later tests.
  UiServicesEdit()->dnRequestFile = [](uint32_t, uint32_t) {};
  AtEnd(UiResetServices);
  UiStringTable &table = Texts();
  table.Set(0, 30, u"Map thumbnails and skill icons");
  table.Set(0, 31,
            u"A text tooltip: its words wrap inside the narrow tip, two hundred units wide at "
            u"the most.");
  table.Set(0, 691, u"The island");
  // A coded text of one word, the base plus the table index, and a terminator: 30 selects the
  // entry set above.
  const char16_t TITLE[] = {(char16_t)(UI_WORD_VALUE_BASE + 30), 0};
  const char16_t TIP[] = {(char16_t)(UI_WORD_VALUE_BASE + 31), 0};
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  UiIconInit();
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const FramePoint dlgSize = {620, 420};
  uint32_t dlg = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, UI_DLG_TITLE);
  FrameSetRect(dlg, {(screen.x - dlgSize.x) / 2, (screen.y - dlgSize.y) / 2}, dlgSize);
  FrameSetTitle(dlg, TITLE);

  uint32_t tip = FrameCreate(dlg, UI_TIP_STYLE_NARROW, 1, UiTipTextProc, (void *)TIP, nullptr);
  uint32_t mapId = 0;
  uint32_t thumb = FrameCreate(dlg, 0, 2, UiMapThumbnailProc, &mapId, nullptr);
  FrameSetRect(thumb, {330, 110}, {256, 256});

  // Plain, elite, disabled, locked, marked, and an empty slot.
  const struct {
    uint32_t skill, flags;
  } ICONS[] = {
      {skills[0], 0},
      {skills[4], 0},
      {skills[1], UI_ICON_SKILL_DISABLED},
      {skills[2], UI_ICON_SKILL_LOCKED},
      {skills[3], UI_ICON_SKILL_MARK_A | UI_ICON_SKILL_MARK_B},
      {0, 0},
  };
  HFrameImageList icons = UiIconCreateImageList(6, UI_ICON_LIST_COMPRESSED);
  for (uint32_t i = 0; i < std::size(ICONS); ++i) {
    uint32_t index = FrameImageListAllocImage(icons);
    UiIconComposeSkill(icons, index, ICONS[i].skill, ICONS[i].flags);
  }
  Steps(6);
  // The images are fetched by i and not by the index kept from allocation, so this counts on a new
  // list handing out 0 to 5 in order.
  for (uint32_t i = 0; i < std::size(ICONS); ++i) {
    FramePoint size, pos;
    HGrMaterial material = FrameImageListGetImage(icons, i, &size, &pos);
    uint32_t image = FrameCreate(dlg, 0, 10 + (int32_t)i, CtlImgProc, nullptr, nullptr);
    CtlImgSetImage(image, material, pos, size, {56, 56});
    HandleCloseSafe(material);
    FrameSetRect(image, {20.0f + 64 * i, 30}, {56, 56});
  }
  FramePoint tipSize = {};
  // The tip is offered 400 units, so a width of at most 214 shows that the narrow style limits it
  // and not the room. Since y grows upwards, placing it at 350 minus its height keeps the top edge
  // at 350 however many lines the text takes.
  FrameMeasure(&tipSize, tip, FramePoint{400, 300});
  EXPECT_LE(tipSize.x, 214);
  FrameSetRect(tip, {20, 350 - tipSize.y}, tipSize);
  Steps(30);
  ExpectPicture("yv/ui/controls/tip_thumbnail_icons.png");
  // The dialog goes first because its controls show images of the list; the list goes before the
  // icon service.
  FrameDestroy(dlg);
  HandleClose(icons);
  UiIconShutdown();
}

}  // namespace
