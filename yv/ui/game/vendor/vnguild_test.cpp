// The guild registration, guild services and faction pages over a
// scripted guild.
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/vendor/vnguild_test.h"

namespace {

// ---- Registration -----------------------------------------------------------------

class VnGuildRegisterTest : public VnGuildTest {
protected:
  uint32_t OpenPage(uint32_t fee = 1000, float width = 420, float height = 520) {
    m_record = {VN_KIND_GUILD_REGISTER, 5, fee, 1};
    return Open(&m_record, width, height);
  }
  static uint32_t Entry(uint32_t page) {
    const uint32_t view = FrameGetChild(page, VN_REG_CHILD_ENTRY);
    return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
  }
  static void TypeIn(uint32_t page, int32_t code, const char16_t *text) {
    Type(FrameGetChild(FrameGetChild(Entry(page), code), NAME_CREATOR_CHILD_EDIT), text);
  }
  static uint32_t Accept(uint32_t page) { return FrameGetChild(page, VN_REG_CHILD_ACCEPT); }

  VendorServiceRecord m_record = {};
};

TEST_F(VnGuildRegisterTest, AcceptNeedsTheFeeAValidNameAndTagAndNothingInFlight) {
  struct Case {
    uint32_t gold;
    const char16_t *name, *tag;
    bool enabled;
  };
  const Case cases[] = {
      {1000, u"Stone Oath", u"SO", true},   // gold equal to the fee
      {999, u"Stone Oath", u"SO", false},   // one less
      {0xFFFFFFFF, u"Stone Oath", u"S1", false},  // a tag takes no digits
      {5000, u"", u"SO", false},
  };
  for (const Case &c : cases) {
    m_world.gold = c.gold;
    const uint32_t page = OpenPage(1000);
    TypeIn(page, VN_REG_ENTRY_NAME, c.name);
    TypeIn(page, VN_REG_ENTRY_TAG, c.tag);
    EXPECT_EQ(Enabled(Accept(page)), c.enabled) << c.gold << " " << std::string(c.tag, c.tag + 2);
    FrameDestroy(m_window);
  }
}

TEST_F(VnGuildRegisterTest, AcceptSendsTheNameAndTagAndFollowsTheAnswer) {
  // The large variant of the window holds the same page.
  for (const auto &[width, height] : {std::pair{420.0f, 520.0f}, std::pair{640.0f, 600.0f}}) {
    m_guild.requests.clear();
    m_world.gold = 2000;
    const uint32_t page = OpenPage(1500, width, height);
    TypeIn(page, VN_REG_ENTRY_NAME, u"Stone Oath");
    TypeIn(page, VN_REG_ENTRY_TAG, u"SO");
    FramePoint pos = {}, size = {}, pagePos = {}, pageSize = {};
    FrameGetPlacement(Accept(page), &pos, &size, nullptr, nullptr);
    FrameGetPlacement(page, &pagePos, &pageSize, nullptr, nullptr);
    EXPECT_GT(size.x, 0);
    EXPECT_LE(pos.x + size.x, pageSize.x) << width;
    ASSERT_TRUE(Enabled(Accept(page)));
    Click(Accept(page));
    EXPECT_FALSE(Enabled(Accept(page)));
    ASSERT_EQ(m_guild.requests.size(), 1u);
    EXPECT_EQ(m_guild.requests[0].message, 53u);
    EXPECT_EQ(m_guild.requests[0].words, std::vector<uint32_t>{1500});
    EXPECT_EQ(m_guild.requests[0].name, u"Stone Oath");
    EXPECT_EQ(m_guild.requests[0].tag, u"SO");

    // A taken name is named in the error; the form stays as it was.
    Refuse(VN_KIND_GUILD_REGISTER, 14);
    const uint32_t box = FrameGetChild(page, VN_REG_CHILD_ERROR);
    ASSERT_TRUE(box);
    EXPECT_EQ(ErrorText(box), std::u16string(TextEncodeIdArgs(1034, TEXT_PARAM_LITERAL_FIRST, u"Stone Oath", 0u)));
    EXPECT_TRUE(Enabled(Accept(page)));
    // Without a request in flight a refusal is not the page's; with one,
    // its box replaces the last.
    Refuse(VN_KIND_GUILD_REGISTER, 12);
    EXPECT_EQ(FrameGetChild(page, VN_REG_CHILD_ERROR), box);
    Click(Accept(page));
    Refuse(VN_KIND_GUILD_REGISTER, 12);
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_REG_CHILD_ERROR)), 1035));

    Click(Accept(page));
    Done(VN_KIND_GUILD_TABARD);
    EXPECT_TRUE(FrameIsValid(page));
    Done(VN_KIND_GUILD_REGISTER);
    Steps();
    EXPECT_FALSE(FrameIsValid(m_window));
  }
}

TEST_F(VnGuildRegisterTest, TheNoticeTurnsIntoTheFormWhenTheGuildIsLeft) {
  m_guild.guild = 4;
  uint32_t page = OpenPage();
  const uint32_t notice = FrameGetChild(page, VN_REG_CHILD_NOTICE);
  ASSERT_TRUE(notice);
  TArray<char16_t> coded;
  CtlTextGetCodedText(notice, &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()),
            std::u16string(TextEncodeIdArgs(1032, TEXT_PARAM_LITERAL_FIRST, u"Stone Oath", 0u)));
  EXPECT_FALSE(Accept(page));
  m_guild.guild = 0;
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(page, VN_REG_CHILD_NOTICE));
  EXPECT_TRUE(Entry(page));
  EXPECT_TRUE(Accept(page));
  // A second clear changes nothing; joining a guild closes the window.
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_TRUE(Entry(page));
  FrameBroadcastMessage(UI_MSG_GUILD_OWN, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_window));
}

}  // namespace
