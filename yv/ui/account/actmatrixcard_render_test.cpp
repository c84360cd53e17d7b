// The matrix-card dialog on the login screen with the skin and account art,
// drawn by the OpenGL device and compared with the picture kept beside
// this file. The keypad's shuffle draws from a fixed sequence here.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "testing/ui/uitext.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiicongen_test.h"

namespace {

int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

class MatrixCardRender : public UiRenderTest {};

TEST_F(MatrixCardRender, CardDialogRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "actgen", m_scratch.Native("account"));
  StartArt();
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {24, u"Cancel"},
      {31, u"OK"},
      {58760, u"Matrix card"},
      {58761, u"Type the codes of the cells marked 1, 2 and 3 of your card."},
      {61655, u"Clear"},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  static ActServices services;
  services = *ActDefaultServices();
  services.textLanguage = [] { return 0u; };
  services.keypadDraw = [](uint32_t bound, void *) { return bound / 2; };
  ActSetServices(&services);
  AtEnd([] { ActSetServices(nullptr); });
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t scene = FrameCreate(0, 0, 5, QuietProc, nullptr, nullptr);
  FrameSetRect(scene, {0, 0}, screen);
  static const uint32_t cells[3] = {3, 40, 76};
  uint32_t dlg = FrameCreate(scene, 0, 12, ActMatrixCardProc, (void *)cells, u"MatrixCard");
  FrameAddClass(dlg, UiCtlDlgProc, 0);
  FrameSetTitle(dlg, TextEncodeId(58760));
  FrameSetRect(dlg, {(screen.x - 460) / 2, (screen.y - 400) / 2}, {460, 400});
  Steps(4);
  // Three digits typed on the keypad show masked.
  uint32_t keypad = FrameGetChild(dlg, MATRIX_CHILD_KEYPAD);
  for (int32_t d : {4, 2, 7})
    FrameNotifyParent(FrameGetChild(keypad, d), 6, nullptr, nullptr);
  Steps(30);
  ExpectPicture("yv/ui/account/matrix_card.png");
  FrameDestroy(scene);
}

}  // namespace
