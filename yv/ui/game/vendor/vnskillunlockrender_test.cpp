// The skill unlock page with a profession's skills in the HUD skill list,
// one selected with its price, and the account's unlocks left summed up
// above, drawn by the OpenGL device and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/file.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uipiece.h"
#include "yv/const/constskill.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using VnUnlockRender = UiRenderTest;

// Unlock counts by type, read through the unlockCount entry set further down. Types 1 and 2 are
// zero, and the text table names just types 0, 3 and 4, as 2100, 2103 and 2104.
uint32_t s_unlocks[5] = {3, 0, 0, 2, 1};

TEST_F(VnUnlockRender, SkillUnlockPageWithItsSummary) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("menu"));
  UiArtGenLoad(&m_files, "vnunlockgen", m_scratch.Native("unlock"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  std::vector<uint32_t> skills;
  // Takes the first five ids from 1 up that have an icon and whose linkedSkill is SKILLS, a value
  // no id in this loop reaches.
  for (uint32_t id = 1; id < SKILLS && skills.size() < 5; ++id)
    if (ConstSkillGet(id)->icons[0] && ConstSkillGet(id)->linkedSkill == SKILLS)
      skills.push_back(id);
  // The code below indexes skills[0] to skills[4], so a shorter list has to stop the test here.
  ASSERT_EQ(skills.size(), 5u);
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{1077, u"Unlock skills"},
               {1078, u"Unlock"},
               {967, u"Leave"},
               {1079, u"Pick a profession, then a skill to unlock for your account."},
               {1070, u"Reward points: %num1%"},
               {1081, u"Price: %num1% reward points"},
               {1080, u"Price: %num1% %str1%"},
               {1065, u"%num1% x %str1%"},
               {1066, u"Account unlocks left: %str1%"},
               {1068, u"%str1%, %str2%"},
               {1069, u"%str1% and %str2%"},
               {2100, u"component unlock"},
               {2103, u"skill unlock"},
               {2104, u"elite skill unlock"},
               {58902, u"Skills of %str1%"},
               {2043, u"Cobalt"},
               {59833, u"%str1% (%num1%)"},
               {3, u""},
               {8, u"%str1%"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t n = 0;
  // n moves on in the second statement, so both use the same value. The fifth skill has n = 4: it
  // gets picture 4 % 4 = 0 again and the name "Skill E".
  for (uint32_t skill : skills) {
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), n % 4, UiSkillGetIconFileId(skill));
    table.Set(0, ConstSkillGet(skill)->name, u"Skill " + std::u16string(1, char16_t(u'A' + n++)));
  }
  // Static because the setter is handed its address. It starts as a copy of the table the setter
  // returns and replaces two entries.
  static const GmCtlSkillListServices LIST = [] {
    GmCtlSkillListServices svc = *GmCtlSkillListSetServices(nullptr);
    svc.controlledAgent = [] { return 0u; };
    svc.missionId = [] { return 0u; };
    return svc;
  }();
  GmCtlSkillListSetServices(&LIST);
  // The rest stays the real entries.
  static const VnUnlockServices UNLOCK = [] {
    // Entries not assigned here stay null, so a page change that calls another service needs an
    // entry here first.
    VnUnlockServices svc = {};
    svc.stat = [](uint32_t stat) { return stat == VN_STAT_REWARD_POINTS ? 1500u : 0u; };
    // The bound keeps a type past the table from reading beyond s_unlocks; it counts as zero.
    svc.unlockCount = [](uint32_t type) { return type < 5 ? s_unlocks[type] : 0u; };
    svc.unlockName = [](uint32_t type) { return 2100 + type; };
    svc.sendChoice = [](uint32_t) {};
    svc.controlledAgent = [] { return 0u; };
    svc.playerProfession = [] { return 3u; };
    return svc;
  }();
  VnUnlockServices oldUnlock = VnUnlockSetServices(&UNLOCK);
  // The lambda carries its own copy of the old table. It is registered before the archive
  // assertion and the OpenGL skip, which both leave the body early.
  AtEnd([oldUnlock] {
    VnUnlockSetServices(&oldUnlock);
    GmCtlSkillListSetServices(nullptr);
  });
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  // Set before the icons are stored, since the store call below is given no archive.
  FileSetDefaultArchive(archive);
  for (uint32_t skill : skills)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  if (!StartGl(true, 480, 600))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Fixes sort order and view, so the picture does not depend on what the preferences held.
  PrefSetValue(17, SKILL_LIST_SORT_COST);
  PrefSetValue(18, SKILL_LIST_VIEW_SMALL);
  // A throwaway frame that serves to define the group header form from memory before the window is
  // built. The name control starts at 22 and is 198 wide, ending at the form's width of 220.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);

  uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 72, VendorProc, nullptr, u"Vendor");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  // Text 8 is just "%str1%", so the title reads "Skill keeper".
  FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Skill keeper", 0u));
  // Leaves 10 units free on each side of the 480 by 600 surface: 10 + 460 = 470 and 10 + 580 =
  // 590.
  FrameSetRect(window, {10, 10}, {460, 580});
  const VendorServiceRecord record = {VN_KIND_UNLOCK_SKILL, 5, 0, 1};
  FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&record, nullptr);
  // Two unlocked, three locked; the first locked one selected.
  const uint32_t unlocked[2] = {skills[0], skills[1]};
  const uint32_t locked[3] = {skills[2], skills[3], skills[4]};
  // Each list is a count and a pointer, so the counts 2 and 3 must match the arrays above.
  const CharCliVendorListNotice lists = {VN_KIND_UNLOCK_SKILL, {{2, unlocked}, {3, locked}}};
  // Sent after the page is added, so that it is there to hear it, and before the selection, which
  // needs the skill listed.
  FrameBroadcastMessage(UI_MSG_CHAR_SKILL_UNLOCK_LIST, (void *)&lists, nullptr);
  uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  // The skill id travels as the pointer's value, not as an address.
  FrameSendMessage(FrameGetChild(page, VN_USKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL,
                   (void *)(uintptr_t)skills[2], nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/vendor/vendor_skill_unlock.png");
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
