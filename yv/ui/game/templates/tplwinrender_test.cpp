// The template load window with a folder, templates and the selected
// template's summary, drawn by the OpenGL device and compared with the
// picture kept beside this file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "engine/frame/frplace.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using TemplatesWindowRender = UiRenderTest;

// The folder handed out by the third callback of ACCOUNT. That callback is a lambda without
// captures, so it can only reach the path through a variable at this scope, and the test must fill
// it in before it saves any template.
std::u16string s_dataPath;

const AccountCliServices ACCOUNT = {
    [](uint32_t id, void *payload) { FrameBroadcastMessage(id, payload, nullptr); },
    [](uint32_t, uint32_t, uint32_t, const uint32_t *, const char16_t **, uint32_t *) { return 0; },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_dataPath.c_str(), chars); },
};

TEST_F(TemplatesWindowRender, LoadWindowWithFoldersAndSummary) {
  // The list's folder and template icons.
  UiArtGenLoad(&m_files, "templategen", m_scratch.Native("templates"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const std::pair<uint32_t, const char16_t *> TEXTS[] = {
      {24, u"Close"},       {50491, u"Load"},          {59775, u"Open"},
      {27, u"Back"},        {59046, u"Refresh"},       {59953, u"Code"},
      {54246, u"skill template"}, {767, u"%str1%/%str2%"}, {3, u"None"},
      {8, u"%str1%"},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.first, t.second);
  for (uint32_t p = 1; p < 11; ++p)
    table.Set(0, ConstCharGetProfessionName(p), u"Profession");
  // The list's title names the folder on disk: a fixed one keeps the
  // picture the same from run to run.
  const std::string data = "/tmp/yv-template-render";
  // Starting from an empty folder keeps templates left by an interrupted run out of the list. A
  // failure here returns before any service table is swapped, so there is nothing to put back yet.
  ASSERT_EQ(system(("rm -rf " + data + " && mkdir -p " + data).c_str()), 0);
  char16_t path[MAX_PATH];
  ASSERT_TRUE(PathFromNative(path, data.c_str(), MAX_PATH));
  s_dataPath = path;
  const AccountCliServices *oldAccount = AccountCliSetServices(&ACCOUNT);
  // A copy of the services in force, so entries not replaced below keep their present behaviour.
  TemplatesServices rules = TemplatesSvc();
  rules.isObserver = [] { return false; };
  rules.mapKind = [] { return 0u; };
  rules.controlledAgent = [] { return 7u; };
  // Matches the primary profession of `mine` and differs from the 5 in `other`, so the list holds
  // templates of both sorts.
  rules.primaryProfession = [](uint32_t) { return 3u; };
  rules.secondaryProfessionBits = [](uint32_t) { return ~0u; };
  rules.usesSecondary = [](const AccountTemplateDataSkill &) { return false; };
  rules.agentName = [](uint32_t) -> const char16_t * { return nullptr; };
  const TemplatesServices *oldRules = TemplatesSetServices(&rules);
  static const TemplatesWindowServices WINDOW = {
      [](uint32_t, const char16_t *) {}, [] { return false; }, [](uint32_t) {}, [] { return false; }};
  const TemplatesWindowServices *oldWindow = TemplatesSetWindowServices(&WINDOW);
  // Registered before StartGl so that the skip below also restores the three tables and removes
  // the folder. A failed removal uses ADD_FAILURE, which does not return, so the restoring calls
  // after it still run.
  AtEnd([=] {
    if (system(("rm -rf " + data).c_str()))
      ADD_FAILURE() << "could not remove " << data;
    TemplatesSetWindowServices(oldWindow);
    TemplatesSetServices(oldRules);
    AccountCliSetServices(oldAccount);
  });
  if (!StartGl(true, 480, 420))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  AccountTemplateDataSkill mine = {}, other = {};
  mine.profPrimary = 3;
  other.profPrimary = 5;
  uint32_t error = 0;
  // The backslash puts Arena inside a folder named PvP. Fire 2 and Fire 10 sort differently by
  // number than by plain text, where 10 would come first, so the picture also pins the list's
  // order.
  for (const char16_t *name : {u"Fire 2", u"Fire 10", u"PvP\\Arena"})
    AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name, &mine, &error);
  AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, u"Healer", &other, &error);

  TemplatesLoadCreate create = {ACCOUNT_TEMPLATE_TYPE_SKILL, 7};
  uint32_t window = FrameCreate(0, 0, 5, TemplatesLoadProc, &create, nullptr);
  FrameAddClass(window, UiCtlDlgProc, 89);
  FrameSetRect(window, {20, 20}, {440, 380});
  // The walk starts from 0 and each call moves id on; the break leaves it at the template called
  // Fire 2.
  uint32_t id = 0;
  while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id))
    if (!StrCmp(AccountCliTemplateGetName(id), u"Fire 2"))
      break;
  ASSERT_NE(id, 0u);
  TemplatesListSelection sel = {id, 1};
  FrameSendMessage(FrameGetChild(window, 4), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(30);
  ExpectPicture("yv/ui/game/templates/template_load.png");
  // The window goes while the scripted services are still installed.
  FrameDestroy(window);
  AccountCliTemplateClearType(ACCOUNT_TEMPLATE_TYPE_SKILL);
}

}  // namespace
