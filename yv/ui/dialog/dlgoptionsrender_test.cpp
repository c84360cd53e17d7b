// The options window on its general, sound and window-layout pages, with
// the art of the skin generator, drawn by the OpenGL device and compared
// with the pictures kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "yv/lang/langapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgoptgeneral.h"
#include "yv/ui/dialog/dlgoptions.h"

namespace {

// The second procedure accepts languages 0 to 3, where the fixture of the behaviour tests accepts
// language 0 alone.
const DlgGeneralLanguageProcs LANGUAGE = {
    [](uint32_t) { return 0; }, [](uint32_t l, uint32_t, uint32_t *) { return l <= 3; },
    [](uint32_t, uint32_t, uint32_t *) { return false; }};

using DlgOptionsRender = UiRenderTest;

TEST_F(DlgOptionsRender, PagesRenderOnTheOpenGlDevice) {
  StartArt();
  const DlgGeneralLanguageProcs *languageBefore = DlgOptGeneralSetLanguageProcs(&LANGUAGE);
  // Registered before the skip below, which leaves the test early, so the former procedures come
  // back on that path too.
  AtEnd([languageBefore] { DlgOptGeneralSetLanguageProcs(languageBefore); });
  UiStringTable &table = Texts();
  // The texts the pages look up by id, set before the window is created. In 1346 the number is the
  // build and the string the product abbreviation, as Create passes them.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {
      {1345, u"Options"}, {1346, u"Build %num1% (%str1%)"}, {38697, u"General"},
      {38700, u"Graphics"}, {38701, u"Sound"}, {38699, u"Keys"}, {38698, u"Windows"},
      {38702, u"General options"}, {1377, u"Language"}, {56290, u"Voices"},
      {1378, u"Chat filter"}, {1379, u"Off"}, {1380, u"Mild"}, {1381, u"Strict"},
      {78873, u"Clock"}, {78874, u"Local time"}, {78875, u"Server time"}, {78876, u"Both"},
      {56291, u"As the text"}, {1393, u"Walk with the mouse"}, {1394, u"Invert the mouse"},
      {1415, u"Double-tap to run"}, {78871, u"Lock the compass"}, {1392, u"Mouse actions"},
      {31686, u"Floating text"}, {100272, u"Field of view"}, {100273, u"Rotation speed"},
      {1410, u"Sound options"}, {78870, u"Master volume"}, {1413, u"Music"},
      {1411, u"Background"}, {1412, u"Effects"}, {38705, u"Dialog"}, {38706, u"Interface"},
      {50543, u"Mute without focus"}, {1414, u"Low"}, {50541, u"High"}, {50542, u"Quality"},
      {38707, u"Hardware 3-D sound"}, {38708, u"Reverb"}, {83476, u"Stereo optimisation"},
      {83470, u"Output: %str1%"}, {83475, u"None"}, {22, u"Restore defaults"},
      {38704, u"Window layout"}, {41930, u"Reset all"}, {41982, u"Undo changes"},
      {758, u"Drag the frames to move the windows."}, {760, u"Check a window to show it."},
  };
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  // Gives 11 languages a name, the same whichever language it is shown in: 0 is English and 2
  // becomes LangC, from 'A' + 2.
  for (uint32_t n = 0; n < 11; ++n)
    for (uint32_t in = 0; in < 11; ++in)
      table.Set(in, LangGetNameTextId(n), n == 0 ? u"English" : u"Lang" + std::u16string(1, u'A' + n));
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const FramePoint size = {620, 640};
  // As the root makes it.
  uint32_t options = FrameCreate(0, 0, 0, DlgOptionsProc, nullptr, nullptr);
  FrameAddClass(options, UiCtlDlgProc, 0x59);
  // Centred on the screen: 1024 across would put the left edge at (1024 - 620) / 2 = 202. The
  // fixed size keeps the pictures comparable.
  FrameSetRect(options, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
  FrameSetTitle(options, TextEncodeId(1345));
  FrameSetHotkey(options, u"");
  uint32_t pages = FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES);
  // The window was created with style 0, so it counts as inside the game and its layout page can
  // be selected.
  const struct {
    int32_t page;
    const char *picture;
  } PAGES[] = {{DLG_OPTIONS_PAGE_GENERAL, "yv/ui/dialog/options_general.png"},
               {DLG_OPTIONS_PAGE_SOUND, "yv/ui/dialog/options_sound.png"},
               {DLG_OPTIONS_PAGE_LAYOUT, "yv/ui/dialog/options_layout.png"}};
  for (const auto &p : PAGES) {
    SCOPED_TRACE(p.picture);
    CtlPageSelectPage(pages, p.page);
    // Lets the frames run after the switch before the picture is taken.
    Steps(6);
    ExpectPicture(p.picture);
  }
  FrameDestroy(options);
}

}  // namespace
