// The graphics page (with the advanced page inside it) and the key
// bindings page in a skinned dialog, with the art of the skin generator,
// drawn by the OpenGL device and compared with the pictures kept beside
// this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgkey.h"
#include "yv/ui/dialog/dlgoptgr.h"

namespace {

// The texts the pages show, by id.
const struct {
  uint32_t id;
  const char16_t *text;
} TEXTS[] = {
    {1349, u"Graphics"}, {1350, u"Resolution"}, {1351, u"Windowed"}, {1352, u"%str1%"},
    {1353, u"Refresh rate"}, {1354, u"%num1% Hz"}, {1355, u"Default"}, {1357, u"Quality"},
    {1358, u"Low"}, {1359, u"High"}, {1360, u"None"}, {1361, u"2x"}, {1364, u"Anti-aliasing"},
    {1365, u"Post-processing"}, {1366, u"Advanced"}, {1367, u"Auto-detect"}, {1368, u"Gamma"},
    {1369, u"Vertical sync"}, {1388, u"Terrain"}, {1390, u"Medium"}, {1383, u"Reflections"},
    {1384, u"None"}, {1385, u"Terrain only"}, {1386, u"All"}, {1401, u"None"}, {1370, u"Interface: %str1%"}, {1372, u"Direct3D 9"}, {1402, u"Low"}, {1406, u"Textures"}, {1409, u"High"}, {1400, u"Shadows"},
    {1403, u"Medium"}, {44168, u"Shaders"}, {44171, u"High"}, {78865, u"Frame rate"},
    {1395, u"Interface size"}, {1396, u"Normal"}, {73189, u"Force texture filtering"},
    {94122, u"Player resolution"}, {78869, u"No level of detail"}, {38703, u"Key bindings"},
    {167, u"Actions"}, {168, u"Press a key"}, {169, u"Keys bound"}, {1, u"No key"},
    {20, u"Assign"}, {21, u"Remove"}, {41930, u"Restore defaults"}, {41982, u"Revert"},
    {8, u"%str1%"},
};

class DlgRender : public UiRenderTest {
protected:
  void Draw(const char *picture, FrameProc proc) {
    StartArt();
    PrefSetKeys(CONST_KEY_BINDINGS, ConstKeyGetDefaultBindings());
    UiStringTable &table = Texts();
    for (const auto &t : TEXTS)
      table.Set(0, t.id, t.text);
    if (!StartGl(false))
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    FramePoint screen;
    FrameGetScreenSize(&screen);
    const FramePoint size = {720, 700};
    uint32_t dlg = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
    FrameAddClass(dlg, UiCtlDlgProc, 0);
    FrameSetRect(dlg, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
    // Names the table lacks (the actions' and keys') are made up from
    // their ids on a first opening; the second one is drawn.
    uint32_t page = FrameCreate(dlg, FRAME_STYLE_FILL_PARENT, 1, proc, nullptr, nullptr);
    Steps(30);
    FrameDestroy(page);
    for (uint32_t id : table.missingIds)
      table.Set(0, id, u"Name " + std::u16string(1, (char16_t)(u'A' + id % 26)) +
                           std::u16string(1, (char16_t)(u'a' + id / 26 % 26)) + u" %num1%");
    page = FrameCreate(dlg, FRAME_STYLE_FILL_PARENT, 1, proc, nullptr, nullptr);
    Steps(30);
    ExpectPicture(picture);
    FrameDestroy(page);
    FrameDestroy(dlg);
  }
};

TEST_F(DlgRender, GraphicsPageOnTheOpenGlDevice) {
  Draw("yv/ui/dialog/graphics_page.png", DlgOptGrProc);
}

TEST_F(DlgRender, KeyBindingsPageOnTheOpenGlDevice) {
  Draw("yv/ui/dialog/key_bindings_page.png", DlgKeyProc);
}

}  // namespace
