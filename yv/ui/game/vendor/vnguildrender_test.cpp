// The guild pages drawn by the OpenGL device and compared with the pictures
// kept beside this file: the tabard designer with the player's doll
// wearing a design, and the guild registration form.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/gmposse_test.h"
#include "yv/ui/game/vendor/vnguild_test.h"
#include "yv/ui/uiicon.h"

namespace {

class VnGuildRender : public UiRenderTest {
protected:
  // The art, the texts, the archive and the fakes both pictures share;
  // false when the device cannot be made.
  bool Start() {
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
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const VendorServiceRecord record = {VN_KIND_GUILD_TABARD, 5, 10000, 1};
  const uint32_t window = Window(&record, 560, 640);
  const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  ASSERT_TRUE(page);
  const uint32_t pattern = FrameGetChild(page, VN_TABARD_CHILD_PATTERN);
  FrameNotifyParent(FrameGetChild(pattern, VN_PATTERN_CHILD_RIGHT), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps(30, true, 50);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT)));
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
