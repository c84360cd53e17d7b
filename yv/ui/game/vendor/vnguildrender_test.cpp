// The guild pages drawn by the OpenGL device and compared with the pictures
// kept beside this file: the tabard designer with the player's doll
// wearing a design (the local data's figure, with the guild generator's
// tabard as its emblem piece and the cape pictures the composite paints
// the design from), and the guild registration form.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/model/mdlmerge.h"
#include "engine/model/model.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse_test.h"
#include "yv/ui/game/vendor/vnguild_test.h"
#include "yv/ui/uiicon.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each number of a line of numbers.
template <typename F>
void EachNumber(const std::string &line, F f) {
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos)
      end = line.size();
    if (end > at)
      f((uint32_t)std::stoul(line.substr(at, end - at)));
    at = end + 1;
  }
}

class VnGuildRender : public UiRenderTest {
protected:
  // The art, the texts, the archive and the fakes both pictures share;
  // false when the device cannot be made. With the figure the doll wears
  // what the composite paints.
  bool Start(bool figure = false) {
    UiIconShutdown();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
    UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
    UiArtGenLoad(&m_files, "gmdyegen", m_scratch.Native("dye"));
    UiArtGenLoad(&m_files, "vnguildgen", m_scratch.Native("guild"));
    StartArt("uiskingen", "skin");
    UiStringTable &table = Texts();
    const struct {
      uint32_t id;
      const char16_t *text;
    } TEXTS[] = {{4, u"%num1%"},          {8, u"%str1%"},          {34, u"Random"},
                 {35, u"Accept"},         {967, u"Leave"},         {1023, u"Guild registration"},
                 {1025, u"Guild name"},   {1026, u"Guild tag"},    {1027, u"Design your guild's cape."},
                 {1028, u"Pattern"},      {1029, u"Emblem"},       {1030, u"Background"},
                 {1031, u"Pattern"},      {1036, u"Guild cape"}};
    for (const auto &t : TEXTS)
      table.Set(0, t.id, t.text);
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error,
                                   nullptr);
    EXPECT_TRUE(archive) << error;
    if (!archive)
      return false;
    AtEnd([archive] { HandleClose(archive); });
    FileSetDefaultArchive(archive);
    if (figure && !LoadFigure())
      return false;

    g_vnGuild = &m_guild;
    g_uiPiece = &m_world;
    static const GmGoldServices GOLD = {
        [] { return g_uiPiece->gold; }, [] { return 0u; }, UiPieceWorld::Quantity,
        [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); }};
    VnGuildServices guild = VN_GUILD_FAKE;
    guild.agentDollProc = GmAgentDollProc;
    guild.controlledAgent = [] { return posse_test::PLAYER_AGENT; };
    const VnServices oldVendor = VnSetServices(&VN_TEST_FAKE);
    const VnGuildServices oldGuild = VnGuildSetServices(&guild);
    const GmGoldServices oldGold = GmGoldSetServices(&GOLD);
    posse_test::s_world = &m_posse;
    const GmAgentDollServices oldDoll = GmAgentDollSetServices(nullptr);
    const GmAgentDollServices doll = posse_test::FakeServices();
    GmAgentDollSetServices(&doll);
    AtEnd([oldVendor, oldGuild, oldGold, oldDoll] {
      VnSetServices(&oldVendor);
      VnGuildSetServices(&oldGuild);
      GmGoldSetServices(&oldGold);
      GmAgentDollSetServices(&oldDoll);
      posse_test::s_world = nullptr;
      g_vnGuild = nullptr;
    });
    return StartGl(true, 600, 680);
  }

  // The local data's figure with the generator's cape as its emblem piece:
  // the models into the archive, the composite data parsed, and the
  // pictures the tabard is painted from (cape shapes, patterns, trims and
  // emblems at the game's file ids) beside the art.
  bool LoadFigure() {
    MdlCombineInstall();

    auto numbers = [](auto count, auto file) {
      std::string line;
      for (uint32_t i = 0; i < count; ++i)
        line += std::to_string(file(i)) + ",";
      return "[" + line + "]";
    };
    const uint32_t shapes = ConstGuildGetCapeShapeCount();
    const std::string folder = m_scratch.Native("figure");
    const std::vector<std::string> ids = PythonRun(
        "import sys, os, json\nsys.path.insert(0, '" + SourcePath("tools") + "')\nsys.path.insert(0, '" +
        SourcePath("tools/mdlgen") + "')\nimport localmodels, mdlgen, vnguildgen\nout = '" + folder +
        "'\nos.makedirs(out + '/models')\nos.makedirs(out + '/textures')\n"
        "data, models = vnguildgen.cape_data()\ntextures = localmodels.textures()\n"
        "textures.update(vnguildgen.tabard_textures(" +
        numbers(shapes, [](uint32_t i) { return ConstGuildGetCapeShape(i)[0]; }) + ", " +
        numbers(shapes, [](uint32_t i) { return ConstGuildGetCapeShape(i)[1]; }) + ", " +
        numbers(ConstGuildGetCapeTrimCount(), ConstGuildGetCapeTrim) + ", " +
        numbers(ConstGuildGetEmblemCount(), ConstGuildGetEmblemFile) +
        "))\n"
        "for i, d in models.items():\n"
        "    open('%s/models/%d' % (out, i), 'wb').write(mdlgen.bloated_file(json.loads(json.dumps(d))))\n"
        "for i, b in textures.items():\n"
        "    open('%s/textures/%d' % (out, i), 'wb').write(b)\n"
        "open(out + '/composite', 'wb').write(data)\n"
        "print(' '.join(map(str, models)))\nprint(' '.join(map(str, textures)))\n");
    EXPECT_EQ(ids.size(), 2u);
    if (ids.size() != 2)
      return false;
    AtEnd([] {
      CompositeReleaseAll();
      CompositeTextureCacheClear();
      CompositeFreeData();
      ModelSetKeepIdleFiles(0);
      ModelShutdown();
    });
    bool ok = true;
    EachNumber(ids[0], [&](uint32_t id) {
      const std::vector<uint8_t> bytes = ReadAll(folder + "/models/" + std::to_string(id));
      HFile file = FileOpenArchiveId(nullptr, id, 2, FILE_OPEN_WRITE, nullptr);
      ok = ok && file && !bytes.empty();
      if (file) {
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
      }
    });
    // The composite looks for its pictures in the archive too.
    EachNumber(ids[1], [&](uint32_t id) {
      const std::vector<uint8_t> bytes = ReadAll(folder + "/textures/" + std::to_string(id));
      m_files.files[UiCtlTestArtName(id)] = bytes;
      if (HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
      }
    });
    const std::vector<uint8_t> composite = ReadAll(folder + "/composite");
    EXPECT_TRUE(ok);
    return ok && CompositeParseData(composite.data(), (uint32_t)composite.size());
  }

  uint32_t Window(const VendorServiceRecord *r, float width, float height) {
    uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 72, VendorProc, nullptr, u"Vendor");
    FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
    FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Guild Herald", 0u));
    FrameSetRect(window, {20, 20}, {width, height});
    FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)r, nullptr);
    return window;
  }

  VnGuildWorld m_guild;
  UiPieceWorld m_world;
  posse_test::World m_posse;
};

TEST_F(VnGuildRender, TabardDesignerWithTheDollWearingADesign) {
  // A leader whose guild has a cape; one step of the pattern away from it.
  m_guild.guild = 12;
  m_guild.rank = 5;
  m_guild.hasCape = true;
  m_guild.cape = {0x3A, 0xC8, 0xF6, 2, 5, 17, 0};
  m_world.gold = 50000;
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the figure's models";
  if (!Start(true))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const VendorServiceRecord record = {VN_KIND_GUILD_TABARD, 5, 10000, 1};
  const uint32_t window = Window(&record, 560, 640);
  const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  ASSERT_TRUE(page);
  const uint32_t pattern = FrameGetChild(page, VN_TABARD_CHILD_PATTERN);
  FrameNotifyParent(FrameGetChild(pattern, VN_PATTERN_CHILD_RIGHT), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // The zoom's first view: the whole figure.
  FrameNotifyParent(FrameGetChild(page, VN_TABARD_CHILD_ZOOM), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // The composites take their pieces and the models' clock moves on
  // between frames, as the game's loop has them do.
  for (int i = 0; i < 30; ++i) {
    CompositeUpdatePending();
    ModelTick(0.05f);
    Steps(1, true, 50);
  }
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT)));
  // The doll draws the composite's figure, not the stand-in of a doll
  // without composite data.
  GmDollState doll = {};
  ASSERT_TRUE(GmDollGetState(FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_DOLL), AGENT_DOLL_CHILD_DOLL), &doll));
  EXPECT_EQ(doll.drawnModels, 1u);
  EXPECT_EQ(doll.cameraSlot, 6u);
  ExpectPicture("yv/ui/game/vendor/vendor_tabard.png");
  FrameDestroy(window);
  UiIconShutdown();
}

TEST_F(VnGuildRender, RegistrationFormWithANameAndTag) {
  m_world.gold = 2400;
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const VendorServiceRecord record = {VN_KIND_GUILD_REGISTER, 5, 1000, 1};
  const uint32_t window = Window(&record, 440, 560);
  const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  ASSERT_TRUE(page);
  const uint32_t view = FrameGetChild(page, VN_REG_CHILD_ENTRY);
  const uint32_t entry = FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0);
  for (const auto &[code, text] : {std::pair{VN_REG_ENTRY_NAME, u"Stone Oath"}, std::pair{VN_REG_ENTRY_TAG, u"SO"}}) {
    const uint32_t edit = FrameGetChild(FrameGetChild(entry, code), NAME_CREATOR_CHILD_EDIT);
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  Steps(30, true, 50);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_REG_CHILD_ACCEPT)));
  ExpectPicture("yv/ui/game/vendor/vendor_guild_register.png");
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
