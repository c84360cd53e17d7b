// The login screen with the skin generator's art, drawn by the OpenGL
// device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/rtl/prop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/ui/uitext.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

void LoadSkinArt(FakeFiles *files, const std::string &folder) {
  PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
            "')\nimport uiskingen\nsys.exit(uiskingen.main(['uiskingen', '" + folder + "']))\n");
  for (const std::string &line : PythonRun("import sys\nsys.path.insert(0, '" +
                                           SourcePath("tools") +
                                           "')\nimport uiskingen\nuiskingen.main(['u', '--list'])\n")) {
    uint32_t id = (uint32_t)std::stoul(line);
    std::ifstream in(folder + "/" + std::to_string(id) + ".dds", std::ios::binary);
    files->files[UiCtlTestArtName(id)] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
}

int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

TEST(LoginRender, LoginScreenRendersOnTheOpenGlDevice) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  ScratchFolder scratch;
  FakeFiles files;
  LoadSkinArt(&files, scratch.Native("art"));
  files.Install();
  UiCtlTestStartPrefs(scratch.Path("prefs.ini"));
  UiStringTable table;
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {171, u"Account"},         {172, u"Password"},      {173, u"Sign in"},
      {174, u"New account"},     {175, u"Remember me"},   {177, u"Lost password"},
      {1345, u"Options"},        {47364, u"Territory"},   {47369, u"North"},
      {47368, u"East"},          {47759, u"West"},        {82770, u"Check network"},
      {89218, u"Account"},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  ActServices services = *ActDefaultServices();
  services.gcQueryTerritory = [] { return -1; };
  services.gcGetAccountTerritory = [] { return -1; };
  services.textLanguage = [] { return 0u; };
  services.osLanguage = [] { return 0u; };
  services.localeCountry = [] { return 0u; };
  services.installTerritory = [] { return 0; };
  services.option = [](ActOption) { return u""; };
  services.prefGetFlag = [](uint32_t) { return 0u; };
  services.prefGetString = [](uint32_t) { return u""; };
  services.urlText = [](uint32_t, uint32_t chars, char *buffer) {
    snprintf(buffer, chars, "https://example.invalid/help");
  };
  services.nameCharAllowed = [](char16_t) { return true; };
  services.hideUiProc = QuietProc;
  ActSetServices(&services);
  {
    static PropContext *s_eventProps;
    UiRig rig(FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL));
    if (!rig.Ok()) {
      ActSetServices(nullptr);
      UiCtlTestStopPrefs();
      files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    static const FrameTextDecoderProcs TITLE_DECODER = {
        [](const char16_t *coded, TextResultFunc func, uint32_t param) {
          UiTextGetSeam()->decode(coded, func, param);
        },
        [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
    FrameNcSetDecoder(&TITLE_DECODER);
    PropContext *saved = PropContextGet();
    PropContextSet(s_eventProps);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    uint32_t scene = FrameCreate(0, 0, 5, QuietProc, nullptr, nullptr);
    FrameSetRect(scene, {0, 0}, screen);
    uint32_t frame = FrameCreate(scene, 0x80, 0, ActFrLoginProc, nullptr, nullptr);
    FrameSetRect(frame, {0, 0}, screen);
    auto steps = [&](int n) {
      for (int i = 0; i < n; ++i) {
        UiTextGetSeam()->update(16);
        rig.Step(16);
        PropContextSet(s_eventProps);
      }
    };
    steps(10);
    // A name typed into the focused field; the password shows masked.
    uint32_t dialog = FrameGetChild(frame, 11);
    uint32_t pages = FrameGetChild(FrameGetChild(dialog, 1), 0);
    uint32_t control = CtlPageGetPageFrame(pages, 0);
    for (const char16_t *p = u"tester"; *p; ++p) {
      rig.Key(*p - 32, true);
      rig.Type(std::u16string(1, *p));
      rig.Key(*p - 32, false);
    }
    steps(2);
    FrameSetFocus(FrameGetChild(control, 4));
    for (int i = 0; i < 6; ++i) {
      rig.Key('K', true);
      rig.Type(u"k");
      rig.Key('K', false);
    }
    steps(30);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    UiExpectStoredPicture("yv/ui/account/login_screen.png", pixels, w, h);
    FrameDestroy(scene);
    rig.Step(16);
    FrameNcSetDecoder(nullptr);
    PropContextSet(saved);
  }
  ActSetServices(nullptr);
  UiCtlTestStopPrefs();
  files.Restore();
}

}  // namespace
