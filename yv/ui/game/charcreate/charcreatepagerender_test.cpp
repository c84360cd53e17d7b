// The creation wizard's profession page (chapter 1: six cards) and its body
// state (the height slider beside the character and the five dye pickers),
// drawn by the OpenGL device over the pre-game scene: the local data's
// landscape with the preview character of its composite data standing on
// its spot, and the pages' generated art; compared with the pictures kept
// beside this file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/model/mdlmerge.h"
#include "engine/model/model.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/charcreate/charcreatebody.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uistate.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The one character of the list: the new one is made in the slot after it.
bool OneSummary(uint32_t index, GcCharacterSummary *out) {
  if (index)
    return false;
  memset(out, 0, sizeof(*out));
  StrCopy(out->name, u"Amber", 20);
  memset(out->id, 1, sizeof(out->id));
  out->bytes = 1;
  return true;
}

int32_t ChooserProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// The random words the context draws its appearances and dyes from: the
// same in every run.
uint32_t g_random;
uint32_t NextRandom() {
  g_random = g_random * 1103515245u + 12345u;
  return g_random >> 8;
}

class CrPageRender : public UiRenderTest {
protected:
  // The pages' and the skin's art, the texts, the local data's scene, its
  // preview models and composite data, a quiet preview server, the scene
  // with its creation slot made ready and the context in its first state;
  // false without OpenGL.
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
    g_random = 98;
    CharCreateServices quiet = {};
    quiet.random = NextRandom;
    quiet.charCreateRequest = [](uint32_t, uint32_t) {};
    quiet.setEquipColor = [](uint32_t, uint32_t) {};
    quiet.hasInventory = [] { return false; };
    quiet.setMusic = [](int32_t, int32_t) {};
    quiet.prefSetFlag = [](uint32_t, uint32_t) {};
    CharCreateSetServices(&quiet);
    AtEnd([] { CharCreateSetServices(nullptr); });
    if (!LoadScene())
      return false;
    if (!StartGl(true))
      return false;
    OpenScene();
    return true;
  }

  // The local data's scene models and preview pieces into a scratch archive
  // (models) and the texture files (textures), and its composite data.
  bool LoadScene() {
    // The preview's pieces are combined into one model, as the client's
    // start-up has them.
    MdlCombineInstall();
    const std::string folder = m_scratch.Native("scene");
    const std::vector<std::string> ids = PythonRun(
        "import sys, os, json\nsys.path.insert(0, '" + SourcePath("tools") +
        "')\nsys.path.insert(0, '" + SourcePath("tools/mdlgen") +
        "')\nimport localdata, localmodels, mdlgen\nout = '" + folder +
        "'\nos.makedirs(out + '/models')\nos.makedirs(out + '/textures')\n"
        "data, models = localdata.composite_data()\nmodels.update(localmodels.scene())\n"
        "textures = localmodels.textures()\n"
        "for i, d in models.items():\n"
        "    open('%s/models/%d' % (out, i), 'wb').write(\n"
        "        mdlgen.bloated_file(json.loads(json.dumps(d))))\n"
        "for i, b in textures.items():\n"
        "    open('%s/textures/%d' % (out, i), 'wb').write(b)\n"
        "open(out + '/composite', 'wb').write(data)\n"
        "print(' '.join(map(str, models)))\nprint(' '.join(map(str, textures)))\n");
    if (ids.size() != 2)
      return false;
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    if (!m_archive)
      return false;
    // The default archive belongs to the process's default context.
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(m_archive);
    PropContextSet(current);
    AtEnd([this] {
      CompositeReleaseAll();
      CompositeFreeData();
      ModelSetKeepIdleFiles(0);
      ModelShutdown();
      PropContext *now = PropContextGet();
      PropContextSet(nullptr);
      HandleClose(m_archive);
      PropContextSet(now);
    });
    auto each = [](const std::string &line, auto f) {
      size_t at = 0;
      while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
          end = line.size();
        f((uint32_t)std::stoul(line.substr(at, end - at)));
        at = end + 1;
      }
    };
    bool ok = true;
    each(ids[0], [&](uint32_t id) {
      std::vector<uint8_t> bytes = ReadAll(folder + "/models/" + std::to_string(id));
      HFile file = FileOpenArchiveId(nullptr, id, 2, FILE_OPEN_WRITE, nullptr);
      ok = ok && file && !bytes.empty();
      if (file) {
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
      }
    });
    each(ids[1], [&](uint32_t id) {
      m_files.files[UiCtlTestArtName(id)] = ReadAll(folder + "/textures/" + std::to_string(id));
    });
    std::vector<uint8_t> composite = ReadAll(folder + "/composite");
    return ok && CompositeParseData(composite.data(), (uint32_t)composite.size());
  }

  // The scene over the screen, its list of one character and the creation
  // slot after it made ready, as the shell does when the server offers the
  // creation.
  void OpenScene() {
    UiCharHost *cards = UiCharHostGet();
    cards->getCharacterSummary = [](const char16_t *name, GcCharacterSummary *out) {
      if (!name || !OneSummary(0, out) || StrCmp(name, out->name))
        memset(out, 0, sizeof(*out));
    };
    cards->playSound = [](uint32_t) {};
    CharSelectHost *select = CharSelectHostGet();
    select->getSummaryByIndex = OneSummary;
    select->selectCharacter = [](const char16_t *) {};
    PregameHost *host = PregameHostGet();
    host->chooserProc = ChooserProc;
    host->downloadStatusProc = nullptr;
    host->requestFiles = [](uint32_t, const uint32_t *, uint32_t) {};
    host->playSound = [](uint32_t, uint32_t) {};
    UiShellServicesEdit()->sndStopAll = [](uint32_t) {};
    AtEnd([] {
      UiCharHostReset();
      CharSelectHostReset();
      PregameHostReset();
      UiShellResetServices();
    });
    RandomSeed(98, 98);
    FrameGetScreenSize(&m_screen);
    m_shell = FrameCreate(0, 0, 40, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_shell, {0, 0}, m_screen);
    m_scene = FrameCreate(m_shell, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc, nullptr, nullptr);
    FrameSetRect(m_scene, {0, 0}, m_screen);
    FrameNotifyParent(FrameGetChild(m_scene, PREGAME_CHILD_SELECT), CHAR_SELECT_NOTIFY_CREATE,
                      (void *)(uintptr_t)1, nullptr);
    FrameSendMessage(m_scene, PREGAME_MSG_PREPARE_CREATION, nullptr, nullptr);
    m_window = FrameCreate(0, 0, 41, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, m_screen);
    FrameSetZOrder(m_window, 1);
    m_ctx.Construct(m_scene);
    m_ctx.SetPvp(false);
  }

  // The camera of a state as the wizard's state bar sets it; the preview
  // server's answer to the first profession has come. In the states that
  // show it, the doll keeps the preview like the context and the scene
  // draws it.
  void ShowPreview(uint32_t cameraMode, bool doll) {
    m_ctx.OnProfessionConfirmed(1);
    if (doll) {
      const uint32_t frame = FrameCreate(m_window, 0, CHAR_CREATE_CHILD_DOLL,
                                         CrAppearanceDollProc, &m_ctx, u"Doll");
      FrameSetRect(frame, {0, 0}, m_screen);
      FrameSendMessage(m_scene, PREGAME_MSG_FOCUS_CREATION, (void *)1, nullptr);
    }
    FrameSendMessage(m_scene, PREGAME_MSG_SET_CAMERA_MODE, (void *)(uintptr_t)cameraMode,
                     nullptr);
  }

  void TearDown() override {
    if (m_window)
      FrameDestroy(m_window);
    if (m_shell)
      FrameDestroy(m_shell);
    UiRenderTest::TearDown();
  }

  FramePoint m_screen = {};
  HArchive m_archive = nullptr;
  uint32_t m_shell = 0;
  uint32_t m_scene = 0;
  uint32_t m_window = 0;
  CCharCreateContext m_ctx = {};
};

TEST_F(CrPageRender, ProfessionPageOfChapter1ShowsSixCards) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  m_ctx.SetChapter(1);
  m_ctx.SetState(CR_STATE_PROFESSION);
  ShowPreview(0, false);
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
  ShowPreview(1, true);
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
