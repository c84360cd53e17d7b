// A skill list sorted by cost, three groups of large icons under their
// headers, drawn by the OpenGL device and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/prop.h"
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
  std::vector<uint32_t> skills;
  for (uint32_t id = 1; id < SKILLS && skills.size() < count; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && *ConstSkillGetEnergy(s->energyIndex) == energy && !s->adrenaline)
      skills.push_back(id);
  }
  return skills;
}

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff181c24, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

TEST(GmCtlSkillListRender, GroupsOfIconsOnTheOpenGlDevice) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  ScratchFolder scratch;
  FakeFiles files;
  UiArtGenLoad(&files, "gmctlgen", scratch.Native("art"));
  UiArtGenLoad(&files, "uiskingen", scratch.Native("skin"));
  UiIconTestLoadArt(&files, scratch.Native("icons"));
  std::vector<uint32_t> groups[3] = {SkillsCosting(0, 1), SkillsCosting(5, 2),
                                     SkillsCosting(10, 4)};
  UiStringTable table;
  table.Set(0, 59833, u"%str1% (%num1%)");
  table.Set(0, 892, u"No cost");
  table.Set(0, 58916, u"Energy %num1%");
  table.Set(0, 1000, u"Skills by cost");
  uint32_t n = 0;
  for (const std::vector<uint32_t> &skills : groups) {
    ASSERT_FALSE(skills.empty());
    for (uint32_t skill : skills) {
      UiIconTestPutSkillIcon(&files, scratch.Native("icons"), n++ % 4,
                             UiSkillGetIconFileId(skill));
      table.Set(0, ConstSkillGet(skill)->name, u"Skill " + std::u16string(1, u'A' + n));
    }
  }
  files.readsComplete = true;
  files.Install();
  UiCtlTestStartPrefs(scratch.Path("prefs.ini"));
  static const GmCtlSkillListServices SERVICES = [] {
    GmCtlSkillListServices svc = *GmCtlSkillListSetServices(nullptr);
    svc.controlledAgent = [] { return 0u; };
    svc.missionId = [] { return 0u; };
    return svc;
  }();
  GmCtlSkillListSetServices(&SERVICES);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  for (const std::vector<uint32_t> &skills : groups)
    for (uint32_t skill : skills)
      UiIconTestStoreInArchive(files, UiSkillGetIconFileId(skill));
  {
    static PropContext *s_eventProps;
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    options.width = 480;
    options.height = 400;
    UiRig rig(options);
    if (!rig.Ok()) {
      GmCtlSkillListSetServices(nullptr);
      UiCtlTestStopPrefs();
      files.Restore();
      HandleClose(archive);
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    PrefSetValue(17, SKILL_LIST_SORT_COST);
    PrefSetValue(18, SKILL_LIST_VIEW_LARGE);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    // The group header's design, as the game's form file gives it.
    uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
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
    FrameSetRect(list, {16, 16}, {screen.x - 32, screen.y - 32});
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, (void *)TextEncodeId(1000),
                     nullptr);
    for (const std::vector<uint32_t> &skills : groups) {
      for (uint32_t skill : skills) {
        SkillListEntry entry = {skill, skill == groups[1][1] ? 1u : 0u};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &entry, nullptr);
      }
    }
    for (int i = 0; i < 10; ++i) {
      UiTextGetSeam()->update(16);
      rig.Step(16);
      PropContextSet(s_eventProps);
    }
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    UiExpectStoredPicture("yv/ui/game/controls/skill_list.png", pixels, w, h);
    FrameDestroy(backdrop);
    rig.Step(16);
    PropContextSet(savedProps);
  }
  GmCtlSkillListSetServices(nullptr);
  HandleClose(archive);
  UiCtlTestStopPrefs();
  files.Restore();
}

}  // namespace
