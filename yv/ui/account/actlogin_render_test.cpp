// The login screen with the skin generator's art, drawn by the OpenGL
// device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uitext.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Adds nothing to the default handling; it serves both as the scene's procedure and as the hide-UI
// toggle's.
int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

using LoginRender = UiRenderTest;

TEST_F(LoginRender, LoginScreenRendersOnTheOpenGlDevice) {
  StartArt();
  UiStringTable &table = Texts();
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

  // Kept for the last pass after the test.
  static ActServices services;
  // Starts from the defaults and replaces what depends on the machine, the login client or stored
  // preferences, so that each run draws the same picture.
  services = *ActDefaultServices();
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
  // Registered before the skip below, so the services are taken out again even where no OpenGL
  // context can be made.
  AtEnd([] { ActSetServices(nullptr); });
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t scene = FrameCreate(0, 0, 5, QuietProc, nullptr, nullptr);
  FrameSetRect(scene, {0, 0}, screen);
  uint32_t frame = FrameCreate(scene, 0x80, 0, ActFrLoginProc, nullptr, nullptr);
  FrameSetRect(frame, {0, 0}, screen);
  Steps(10);
  // A name typed into the focused field; the password shows masked.
  uint32_t dialog = FrameGetChild(frame, 11);
  // Dialog d is child d + 10, so child 11 above is the login dialog (DLG_LOGIN is 1). Its control
  // holds a page list, and page 0 of that has the edit fields.
  uint32_t pages = FrameGetChild(FrameGetChild(dialog, 1), 0);
  uint32_t control = CtlPageGetPageFrame(pages, 0);
  for (const char16_t *p = u"tester"; *p; ++p) {
    // Subtracting 32 turns a lower-case letter into its key code: 't' is 116 and its key 84, 'T'.
    // The name must therefore stay in lower-case letters.
    Rig().Key(*p - 32, true);
    Rig().Type(std::u16string(1, *p));
    Rig().Key(*p - 32, false);
  }
  Steps(2);
  // Child 4 is the password field. Without this the letters below would be added to the name.
  FrameSetFocus(FrameGetChild(control, 4));
  for (int i = 0; i < 6; ++i) {
    Rig().Key('K', true);
    Rig().Type(u"k");
    Rig().Key('K', false);
  }
  Steps(30);
  ExpectPicture("yv/ui/account/login_screen.png");
  FrameDestroy(scene);
}

}  // namespace
