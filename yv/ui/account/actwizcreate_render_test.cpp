// The account wizards with the skin and account art, drawn by the OpenGL
// device and compared with the pictures kept beside this file: the
// creation's start page with its banner, its e-mail page over the panel
// backdrop with a valid and an invalid field marked, and the edit wizard's
// explanation over the backdrop in its own colours.
#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uitext.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/account/actwizcreate.h"
#include "yv/ui/account/actwizedit.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Parent of the wizards under test: it passes every message on unchanged, the wizards' own
// notifications included.
int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// Each test calls Start first and creates its wizard under m_scene only after Start has returned
// true. Start reports failure as a bool because GTEST_SKIP returns only from the function it
// stands in, so the skip has to be in the test body.
class WizardRender : public UiRenderTest {
 protected:
  // The art, the texts and the device; false when no device can be made.
  bool Start() {
    UiArtGenLoad(&m_files, "actgen", m_scratch.Native("account"));
    StartArt();
    UiStringTable &table = Texts();
    const struct {
      uint32_t id;
      const char16_t *text;
    } TEXTS[] = {
        {24, u"Cancel"},
        {27, u"Back"},
        {28, u"Next"},
        {55, u"E-mail"},
        {56, u"E-mail again"},
        {57, u"Password again"},
        {76, u"Your account"},
        {78, u"New account"},
        {52, u"Not an address"},
        {129, u"Not the same"},
        {136, u"Choose what to change."},
        {137, u"Account name"},
        {138, u"Address"},
        {140, u"Password"},
        {149, u"Your account"},
        {160, u"Make an account to play."},
        {162, u"Create account"},
        {172, u"Password"},
        {447, u"Create"},
    };
    for (const auto &t : TEXTS)
      table.Set(0, t.id, t.text);
    // Static because ActSetServices takes its address and the object has to outlive this call.
    // Copying the defaults anew each time keeps one test's overrides out of the next.
    static ActServices services;
    services = *ActDefaultServices();
    services.textLanguage = [] { return 0u; };
    // 0 accepts a name and 30 refuses it: "new@north" gives 0, "newnorth" would give 30.
    services.nameFilterAccount = [](const char16_t *name) {
      return std::u16string(name).find(u'@') == std::u16string::npos ? 30u : 0u;
    };
    services.gcGetAccountType = [] { return 0u; };
    ActSetServices(&services);
    // Registered before StartGl can fail, so a skipped test takes the services out again too.
    AtEnd([] { ActSetServices(nullptr); });
    if (!StartGl())
      return false;
    FramePoint screen;
    FrameGetScreenSize(&screen);
    m_scene = FrameCreate(0, 0, 5, QuietProc, nullptr, nullptr);
    FrameSetRect(m_scene, {0, 0}, screen);
    return true;
  }
  // Sends the click notification directly, without mouse input and without looking at whether the
  // button is enabled. A failed ASSERT leaves only this helper, and the test goes on.
  static void Click(uint32_t button) {
    ASSERT_TRUE(button);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }
  // The text goes in before the change is notified, so the panel's check sees the new text.
  static void Put(uint32_t panel, int32_t code, const char16_t *text) {
    uint32_t edit = FrameGetChild(panel, code);
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }

  // Stays 0 until Start has a device.
  uint32_t m_scene = 0;
};

TEST_F(WizardRender, CreationPagesRenderOnTheOpenGlDevice) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  uint32_t wiz = FrameCreate(m_scene, 0, 1, ActWizCreateProc, nullptr, nullptr);
  FrameSetRect(wiz, {0, 0}, {1024, 768});
  Steps(30);
  ExpectPicture("yv/ui/account/create_start.png");

  // The start page's button has to come first: Next is disabled until it has been pressed.
  Click(FrameGetChild(FrameGetChild(wiz, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_LOGIN_CHILD_CREATE));
  Click(FrameGetChild(wiz, ACT_CREATE_CHILD_NEXT));
  uint32_t panel = FrameGetChild(wiz, ACT_CREATE_CHILD_EMAIL);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(FrameHasClass(panel, ActPanelBackdropProc));
  Put(panel, ACT_CR_EMAIL_CHILD_EDIT, u"new@north");
  // Passes the name filter but differs from the first address, so the marks read valid, invalid.
  // The two password fields stay empty and keep the invalid mark they start with.
  Put(panel, ACT_CR_EMAIL_CHILD_VERIFY_EDIT, u"new@south");
  Steps(30);
  ExpectPicture("yv/ui/account/create_email.png");
  FrameDestroy(m_scene);
}

TEST_F(WizardRender, EditExplanationRendersOnTheOpenGlDevice) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  uint32_t wiz = FrameCreate(m_scene, 0, 2, ActWizEditProc, nullptr, nullptr);
  FrameSetRect(wiz, {0, 0}, {1024, 768});
  // Checked apart from the picture, so a missing backdrop class shows up as its own failure.
  EXPECT_TRUE(FrameHasClass(FrameGetChild(wiz, ACT_EDIT_CHILD_EXPLAIN), ActPanelBackdropProc));
  Steps(30);
  ExpectPicture("yv/ui/account/edit_explain.png");
  FrameDestroy(m_scene);
}

}  // namespace
