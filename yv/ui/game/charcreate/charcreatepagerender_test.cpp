// The creation wizard's profession page (chapter 1: six cards) and its body
// state (the height slider beside the character and the five dye pickers),
// drawn by the OpenGL device from the generated art and compared with the
// pictures kept beside this file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/charcreate/charcreatebody.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uipregame.h"

namespace {

// The preview character stands in the middle of the screen, from 0.7 below
// its middle to 0.6 above.
int32_t SceneProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == PREGAME_MSG_CREATION_EXTENT && extra) {
    float *extent = (float *)extra;
    extent[0] = -0.7f;
    extent[1] = 0.6f;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// A dusk-blue backdrop over the whole screen, where the scene would be.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && param)
    FrameContentAddRect(hdr->frameId, ((const FrameDrawRec *)param)->clientRect, 0xFF283448, 0, 0,
                        nullptr);
  return FrameDefProc(hdr, param, extra);
}

class CrPageRender : public UiRenderTest {
protected:
  // The pages' and the skin's art, the texts, a quiet preview server and
  // the context in its first state; false without OpenGL.
  bool Start() {
    UiArtGenLoad(&m_files, "charcreatepagegen", m_scratch.Native("pages"));
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
    UiArtGenLoad(&m_files, "gmdyegen", m_scratch.Native("dye"));
    StartArt("uiskingen", "skin");
    UiStringTable &table = Texts();
    for (uint32_t profession = 1; profession <= 10; ++profession) {
      const std::u16string number(1, (char16_t)(u'0' + profession % 10));
      table.Set(0, ConstCharGetProfessionName(profession), u"Calling " + number);
      table.Set(0, ConstCharGetProfessionDescription(profession), u"Calling " + number);
    }
    for (uint32_t id : {425u, 428u, 429u, 430u, 431u, 432u, 426u, 427u, 31546u, 31547u})
      table.Set(0, id, u"%str1% fights with what the calling gives.");
    const std::pair<uint32_t, const char16_t *> texts[] = {
        {418, u"Height"}, {385, u"Head"},  {386, u"Torso"}, {387, u"Legs"},
        {388, u"Hands"},  {389, u"Feet"}, {409, u"Show helm"}};
    for (auto [id, text] : texts)
      table.Set(0, id, text);
    CharCreateServices quiet = {};
    quiet.charCreateRequest = [](uint32_t, uint32_t) {};
    quiet.setEquipColor = [](uint32_t, uint32_t) {};
    quiet.hasInventory = [] { return false; };
    quiet.setMusic = [](int32_t, int32_t) {};
    quiet.prefSetFlag = [](uint32_t, uint32_t) {};
    CharCreateSetServices(&quiet);
    AtEnd([] { CharCreateSetServices(nullptr); });
    if (!StartGl(true))
      return false;
    FrameGetScreenSize(&m_screen);
    m_scene = FrameCreate(0, 0, 40, SceneProc, nullptr, nullptr);
    FrameSetRect(m_scene, {0, 0}, {1, 1});
    m_window = FrameCreate(0, 0, 41, BackdropProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, m_screen);
    m_ctx.Construct(m_scene);
    m_ctx.SetPvp(false);
    return true;
  }
  void TearDown() override {
    if (m_window)
      FrameDestroy(m_window);
    if (m_scene)
      FrameDestroy(m_scene);
    UiRenderTest::TearDown();
  }

  FramePoint m_screen = {};
  uint32_t m_scene = 0;
  uint32_t m_window = 0;
  CCharCreateContext m_ctx = {};
};

TEST_F(CrPageRender, ProfessionPageOfChapter1ShowsSixCards) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  m_ctx.SetChapter(1);
  m_ctx.SetState(CR_STATE_PROFESSION);
  const uint32_t page = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_PROFESSION, CrProfessionProc,
                                    &m_ctx, u"Profession");
  FrameSetRect(page, {0, 0}, m_screen);
  Steps(60, true, 50);
  const uint32_t cards = FrameGetChild(page, CR_PAGE_CHILD_CARDS);
  uint32_t count = 0;
  CardSelectCardState card = {};
  while (CardSelectGetCardState(cards, count, &card))
    ++count;
  EXPECT_EQ(count, 6u);
  ExpectPicture("yv/ui/game/charcreate/profession_page.png");
}

TEST_F(CrPageRender, BodyPageWithSliderAndDyePickers) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the forms";
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The dye pickers' forms of the local data, as a form file.
  const std::vector<std::string> lines = PythonRunOnce(
      "import sys\nsys.path.insert(0, '" + SourcePath("tools") +
      "')\nimport localdata\nprint(localdata.CHAR_CREATE_DYE_FORMS)\n");
  std::u16string forms = u"\xFEFF";
  for (const std::string &line : lines) {
    forms += std::u16string(line.begin(), line.end());
    forms += u"\r\n";
  }
  const std::string formPath = m_scratch.Native("forms.txt");
  {
    std::ofstream out(formPath, std::ios::binary);
    out.write((const char *)forms.data(), (std::streamsize)(forms.size() * 2));
  }
  FrameLoadFormFile(std::u16string(formPath.begin(), formPath.end()).c_str());
  m_ctx.SetChapter(1);
  m_ctx.SetState(CR_STATE_BODY);
  const uint32_t scale = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_BODY_SCALE, CrBodyScaleProc,
                                     &m_ctx, u"BodyScale");
  const uint32_t colors = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_ITEM_COLOR, CrItemColorProc,
                                      &m_ctx, u"ItemColor");
  FrameSetRect(colors, {24, m_screen.y - 664}, {280, 640});
  ASSERT_TRUE(scale && colors);
  Steps(40, true, 50);
  ExpectPicture("yv/ui/game/charcreate/body_page.png");
}

}  // namespace
