// A skill list sorted by cost, three groups of large icons under their
// headers and the sort and view menu buttons above them, drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Skills of one energy cost, each with an icon.
std::vector<uint32_t> SkillsCosting(uint32_t energy, uint32_t count) {
  // Fewer than count ids come back when the table runs out of matches.
  std::vector<uint32_t> skills;
  // Ids start at 1 because the skill controls use id 0 for no skill.
  for (uint32_t id = 1; id < SKILLS && skills.size() < count; ++id) {
    // A skill stores an index into the energy costs, not the cost itself, so the comparison goes
    // through ConstSkillGetEnergy. Skills with adrenaline are left out, or the group of cost 0
    // could take in skills that are paid for in adrenaline.
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && *ConstSkillGetEnergy(s->energyIndex) == energy && !s->adrenaline)
      skills.push_back(id);
  }
  return skills;
}

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Draws only when layer 0 is dirty. The message still goes on to FrameDefProc afterwards, as
  // every other message does.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff181c24, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmCtlSkillListRender = UiRenderTest;

TEST_F(GmCtlSkillListRender, GroupsOfIconsOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("menu"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // With full groups this gives 1 + 2 + 4 = 7 skills, so the groups differ in length and the
  // picture shows headers over unequal rows.
  std::vector<uint32_t> groups[3] = {SkillsCosting(0, 1), SkillsCosting(5, 2),
                                     SkillsCosting(10, 4)};
  UiStringTable &table = Texts();
  table.Set(0, 59833, u"%str1% (%num1%)");
  table.Set(0, 892, u"No cost");
  table.Set(0, 58916, u"Energy %num1%");
  table.Set(0, 1000, u"Skills by cost");
  uint32_t n = 0;
  for (const std::vector<uint32_t> &skills : groups) {
    ASSERT_FALSE(skills.empty());
    for (uint32_t skill : skills) {
      // Four icon pictures are shared out in turn, so the fifth skill gets the first picture
      // again.
      UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), n++ % 4,
                             UiSkillGetIconFileId(skill));
      // The call above has already advanced n, so the names run from Skill B for the first skill
      // to Skill H for the seventh.
      table.Set(0, ConstSkillGet(skill)->name, u"Skill " + std::u16string(1, u'A' + n));
    }
  }
  // Starts as a copy of the table that SetServices(nullptr) returns and replaces two callbacks
  // with ones that give 0. It is static because its address is handed to the list's code.
  static const GmCtlSkillListServices SERVICES = [] {
    GmCtlSkillListServices svc = *GmCtlSkillListSetServices(nullptr);
    svc.controlledAgent = [] { return 0u; };
    svc.missionId = [] { return 0u; };
    return svc;
  }();
  GmCtlSkillListSetServices(&SERVICES);
  AtEnd([] { GmCtlSkillListSetServices(nullptr); });
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  // The icons must already be in m_files from the loop above. This second pass waits until the
  // archive is open and set as the default.
  for (const std::vector<uint32_t> &skills : groups)
    for (uint32_t skill : skills)
      UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  // A machine without a usable context skips the test here, before any frame has been made.
  if (!StartGl(false, 480, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  PrefSetValue(17, SKILL_LIST_SORT_COST);
  PrefSetValue(18, SKILL_LIST_VIEW_LARGE);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The group header's design, as the game's form file gives it.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  // The design is 220 x 24. The expand button is centred in height (4 + 16 + 4 = 24), and the name
  // runs from 22 to 220, anchored at both sides so that it widens with the header.
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);
  uint32_t backdrop = FrameCreate(0, 0, 12, BackdropProc, nullptr, nullptr);
  FrameSetRect(backdrop, {0, 0}, screen);
  uint32_t list = FrameCreate(backdrop, GM_CTL_SKILL_LIST_STYLE_NO_CARD, 1, GmCtlSkillListProc,
                              nullptr, nullptr);
  // A margin of 16 on each side; a 480 x 400 screen leaves the list 448 x 368.
  FrameSetRect(list, {16, 16}, {screen.x - 32, screen.y - 32});
  FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (void *)TextEncodeId(1000),
                   nullptr);
  for (const std::vector<uint32_t> &skills : groups) {
    for (uint32_t skill : skills) {
      // One skill, the second of cost 5, gets 1 in the entry's second field, so the picture covers
      // both values.
      SkillListEntry entry = {skill, skill == groups[1][1] ? 1u : 0u};
      FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
    }
  }
  Steps(10);
  ExpectPicture("yv/ui/game/controls/skill_list.png");
  // The frames go within the test body, ahead of the AtEnd steps that reset the services and close
  // the archive.
  FrameDestroy(backdrop);
}

}  // namespace
