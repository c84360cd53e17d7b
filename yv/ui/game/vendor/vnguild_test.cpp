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
  // The fee is the third word of the record: the page weighs it against the player's gold and
  // sends it back in message 53. Open is given only the record's address, so the record is a
  // member and lasts as long as the window.
  uint32_t OpenPage(uint32_t fee = 1000, float width = 420, float height = 520) {
    m_record = {VN_KIND_GUILD_REGISTER, 5, fee, 1};
    return Open(&m_record, width, height);
  }
  // The form sits inside a scroll view, as the first child of the view's content frame. Without a
  // view, as when the page shows its notice, the result is 0, which the tests read as "no form".
  static uint32_t Entry(uint32_t page) {
    const uint32_t view = FrameGetChild(page, VN_REG_CHILD_ENTRY);
    return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
  }
  // The code picks the name or the tag field, each a name creator with its own edit inside. The
  // assertion in Type returns from Type alone, so a missing field is reported but the calling test
  // runs on.
  static void TypeIn(uint32_t page, int32_t code, const char16_t *text) {
    Type(FrameGetChild(FrameGetChild(Entry(page), code), NAME_CREATOR_CHILD_EDIT), text);
  }
  static uint32_t Accept(uint32_t page) { return FrameGetChild(page, VN_REG_CHILD_ACCEPT); }

  VendorServiceRecord m_record = {};
};

// Each case gets a new window, so nothing typed or refused in one case can reach the next. The
// gold is set before the page opens, and no gold message has to follow.
TEST_F(VnGuildRegisterTest, AcceptNeedsTheFeeAValidNameAndTagAndNothingInFlight) {
  struct Case {
    uint32_t gold;
    const char16_t *name, *tag;
    bool enabled;
  };
  // Each refused row breaks one condition and meets the others. The third holds the largest 32-bit
  // amount, so only the digit in its tag can keep the button disabled.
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
    // The failure label takes exactly two characters of the tag, so a tag added to the table must
    // have at least two.
    EXPECT_EQ(Enabled(Accept(page)), c.enabled) << c.gold << " " << std::string(c.tag, c.tag + 2);
    FrameDestroy(m_window);
  }
}

TEST_F(VnGuildRegisterTest, AcceptSendsTheNameAndTagAndFollowsTheAnswer) {
  // The large variant of the window holds the same page.
  for (const auto &[width, height] : {std::pair{420.0f, 520.0f}, std::pair{640.0f, 600.0f}}) {
    // The world outlives each pass of the loop. One pass sends three requests, so without this the
    // second pass would find four after its first click where it expects one.
    m_guild.requests.clear();
    m_world.gold = 2000;
    const uint32_t page = OpenPage(1500, width, height);
    TypeIn(page, VN_REG_ENTRY_NAME, u"Stone Oath");
    TypeIn(page, VN_REG_ENTRY_TAG, u"SO");
    FramePoint pos = {}, size = {}, pagePos = {}, pageSize = {};
    FrameGetPlacement(Accept(page), &pos, &size, nullptr, nullptr);
    FrameGetPlacement(page, &pagePos, &pageSize, nullptr, nullptr);
    EXPECT_GT(size.x, 0);
    // The button's right edge is held against the page's width, with its position taken as
    // relative to the page.
    EXPECT_LE(pos.x + size.x, pageSize.x) << width;
    ASSERT_TRUE(Enabled(Accept(page)));
    Click(Accept(page));
    // Gold, name and tag are unchanged here, so only the request in flight can have disabled the
    // button.
    EXPECT_FALSE(Enabled(Accept(page)));
    ASSERT_EQ(m_guild.requests.size(), 1u);
    EXPECT_EQ(m_guild.requests[0].message, 53u);
    EXPECT_EQ(m_guild.requests[0].words, std::vector<uint32_t>{1500});
    EXPECT_EQ(m_guild.requests[0].name, u"Stone Oath");
    EXPECT_EQ(m_guild.requests[0].tag, u"SO");

    // A taken name is named in the error; the form stays as it was.
    Refuse(VN_KIND_GUILD_REGISTER, 14);
    // Refusal code 14 gives text 1034 with the typed name as a literal parameter. The button comes
    // back because the answer ends the request and both fields keep their text.
    const uint32_t box = FrameGetChild(page, VN_REG_CHILD_ERROR);
    ASSERT_TRUE(box);
    EXPECT_EQ(ErrorText(box), std::u16string(TextEncodeIdArgs(1034, TEXT_PARAM_LITERAL_FIRST, u"Stone Oath", 0u)));
    EXPECT_TRUE(Enabled(Accept(page)));
    // Without a request in flight a refusal is not the page's; with one,
    // its box replaces the last.
    Refuse(VN_KIND_GUILD_REGISTER, 12);
    // A handled refusal builds a new box, as the next one shows, so finding the same frame id
    // proves this refusal was ignored.
    EXPECT_EQ(FrameGetChild(page, VN_REG_CHILD_ERROR), box);
    Click(Accept(page));
    Refuse(VN_KIND_GUILD_REGISTER, 12);
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_REG_CHILD_ERROR)), 1035));

    // The page must look at the kind in a success message: another page's kind leaves it open, its
    // own closes the window. The window's end is checked only after some steps have run.
    Click(Accept(page));
    Done(VN_KIND_GUILD_TABARD);
    EXPECT_TRUE(FrameIsValid(page));
    Done(VN_KIND_GUILD_REGISTER);
    Steps();
    EXPECT_FALSE(FrameIsValid(m_window));
  }
}

// A player already in a guild gets a notice naming that guild in place of the form, and no Accept
// button. Guild id 4 stands for any nonzero id here, since the fake returns the same name for
// each.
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
  // The message carries no data, so the guild id has to change first: a page that asks again must
  // already find 0.
  m_guild.guild = 0;
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(page, VN_REG_CHILD_NOTICE));
  EXPECT_TRUE(Entry(page));
  EXPECT_TRUE(Accept(page));
  // A second clear changes nothing; joining a guild closes the window.
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_TRUE(Entry(page));
  // The guild id is still 0 at this point, so it is the message itself that closes the window.
  FrameBroadcastMessage(UI_MSG_GUILD_OWN, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_window));
}

// ---- Services ---------------------------------------------------------------------

class VnGuildServiceTest : public VnGuildTest {
protected:
  // The two masks hold one bit per service and follow the record's head as its first two values.
  // Bit 3 in both, for instance, means service 3 is listed and already owned.
  uint32_t OpenPage(uint32_t offered, uint32_t owned) {
    m_record = {{VN_KIND_GUILD_ADD_SERVICE, 5, 0, 1}, {offered, owned, 0}};
    return Open(&m_record.head);
  }
  static uint32_t List(uint32_t page) { return VnGuildList(FrameGetChild(page, VN_SVC_CHILD_LIST)); }
  static uint32_t Buy(uint32_t page) { return FrameGetChild(page, VN_SVC_CHILD_BUY); }
  // The page writes a pointer through the extra argument. It starts as null and stays so when Buy
  // has no tooltip, which reads here as an empty string.
  static std::u16string Tip(uint32_t page) {
    const char16_t *tip = nullptr;
    FrameSendMessage(page, VN_SVC_MSG_GET_BUY_TIP, nullptr, &tip);
    return tip ? tip : u"";
  }
  // Builds the coded string expected of the page, with the service's name nested as a coded
  // parameter. Named(984, 3) is text 984 around name 990.
  static std::u16string Named(uint32_t text, uint32_t service) {
    const std::u16string name = TextEncodeId(VnGuildServiceGetName(service));
    return TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u);
  }

  // The page gets a pointer to the head but reads the masks behind it, so the whole record has to
  // stay alive while the window is open.
  CharCliVendorValues m_record = {};
};

TEST_F(VnGuildServiceTest, PricesAndNamesOfTheServices) {
  // The index is the service number, which is also its bit in the offered and owned masks.
  const uint32_t prices[VN_GUILD_SERVICES] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                              100000, 10000, 25000,  10000, 10000,  10000,  10000};
  // The ids follow no single formula: services 1 to 11 run from 986 in steps of two, 12 to 14 from
  // 79112, and service 0 stands apart.
  const uint32_t names[VN_GUILD_SERVICES] = {100298, 986,  988,  990,   992,   994,   996,  998,
                                             1000,   1002, 1004, 1006, 79112, 79114, 79116};
  for (uint32_t s = 0; s < VN_GUILD_SERVICES; ++s) {
    EXPECT_EQ(VnGuildServicePrice(s), prices[s]) << s;
    EXPECT_EQ(VnGuildServiceGetName(s), names[s]) << s;
  }
  // 15 is the first number past the table. Its price is 0 and its name falls back to that of
  // service 0.
  EXPECT_EQ(VnGuildServicePrice(15), 0u);
  EXPECT_EQ(VnGuildServiceGetName(15), 100298u);
}

TEST_F(VnGuildServiceTest, BuyNeedsThePriceAndAServiceNotOwned) {
  // Offered: 0, 1, 3 and a bit past the table; 3 is owned.
  m_world.gold = 9999;
  const uint32_t page = OpenPage(1u << 0 | 1u << 1 | 1u << 3 | 1u << 20, 1u << 3);
  const uint32_t list = List(page);
  EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 0));
  // Bit 20 was offered but has no service behind it, so the page must make no row for it.
  EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 20));
  CtlFrameListSelectItem(list, 1);
  EXPECT_FALSE(Enabled(Buy(page)));
  const std::u16string name = TextEncodeId(986);
  // Service 1 costs 10000 and the player has 9999, so the tooltip must name a shortfall of 1. Text
  // 4 is how the fake formatGold codes an amount.
  const std::u16string shortfall = TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, 1u, 0u);
  EXPECT_EQ(Tip(page), std::u16string(TextEncodeIdArgs(983, TEXT_PARAM_CODED_FIRST, name.c_str(),
                                                       TEXT_PARAM_CODED_FIRST + 1, shortfall.c_str(), 0u)));
  m_world.gold = 10000;
  // Changing the scripted gold tells the page nothing. This message makes it work out the button
  // and the tooltip again.
  FrameBroadcastMessage(UI_MSG_ITEM_GOLD, nullptr, nullptr);
  EXPECT_TRUE(Enabled(Buy(page)));
  EXPECT_EQ(Tip(page), u"");

  // Owned: selectable, never bought, the detail row says so.
  CtlFrameListSelectItem(list, 3);
  EXPECT_FALSE(Enabled(Buy(page)));
  // Service 3 costs 50000 and the player has 10000, so both reasons to refuse apply. The tooltip
  // gives ownership, which therefore comes before the shortfall.
  EXPECT_EQ(Tip(page), Named(984, 3));
  const uint32_t detail = FrameGetChild(page, VN_SVC_CHILD_DETAIL);
  EXPECT_TRUE(Shown(FrameGetChild(detail, VN_SVC_ROW_OWNED)));
  EXPECT_FALSE(Shown(FrameGetChild(detail, VN_SVC_ROW_GOLD)));
  // A double click on it sends nothing.
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, 3), 8, nullptr, nullptr);
  EXPECT_TRUE(m_guild.requests.empty());

  // Service 0: no name, no icon.
  CtlFrameListSelectItem(list, 0);
  EXPECT_FALSE(Shown(FrameGetChild(detail, VN_SVC_ROW_ICON)));
  // Service 0 costs 1000, within the 10000 held, so it can be bought although it has no icon.
  EXPECT_TRUE(Enabled(Buy(page)));
  // A double click buys as the button would.
  CtlFrameListSelectItem(list, 1);
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, 1), 8, nullptr, nullptr);
  ASSERT_EQ(m_guild.requests.size(), 1u);
  EXPECT_EQ(m_guild.requests[0].message, 51u);
  // The words are the service, its price and an item count of 0.
  EXPECT_EQ(m_guild.requests[0].words, (std::vector<uint32_t>{1, 10000, 0}));
  EXPECT_FALSE(Enabled(Buy(page)));
}

TEST_F(VnGuildServiceTest, ASuccessMarksTheRowOwnedAndPostsTheNotice) {
  // Enough for service 2 at 100000 and service 9 at 10000, so gold never decides the button in
  // this test.
  m_world.gold = 200000;
  const uint32_t page = OpenPage(1u << 2 | 1u << 9, 0);
  const uint32_t list = List(page);
  CtlFrameListSelectItem(list, 2);
  Click(Buy(page));
  Refuse(VN_KIND_GUILD_ADD_SERVICE, 9);
  ASSERT_TRUE(FrameGetChild(page, VN_SVC_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_SVC_CHILD_ERROR)), 1087));
  EXPECT_TRUE(Enabled(Buy(page)));

  Click(Buy(page));
  // Another row selected meanwhile: the bought one still turns owned.
  CtlFrameListSelectItem(list, 9);
  Done(VN_KIND_GUILD_TABARD);
  EXPECT_TRUE(m_guild.notices.empty());
  Done(VN_KIND_GUILD_ADD_SERVICE);
  ASSERT_EQ(m_guild.notices.size(), 1u);
  EXPECT_EQ(m_guild.notices[0].first, 10u);
  // The notice goes to channel 10 and names service 2, the one bought, while row 9 is selected.
  EXPECT_EQ(m_guild.notices[0].second, Named(1834, 2));
  EXPECT_TRUE(Shown(FrameGetChild(CtlFrameListGetItemFrameId(list, 2), VN_SVC_ROW_OWNED)));
  // Row 9 is selected, not owned and affordable, so the button returns as soon as the request is
  // answered.
  EXPECT_TRUE(Enabled(Buy(page)));
  CtlFrameListSelectItem(list, 2);
  EXPECT_EQ(Tip(page), Named(984, 2));
  // Unlike registration, a purchase leaves the window open for the next one.
  EXPECT_TRUE(FrameIsValid(page));
}

// ---- Faction ----------------------------------------------------------------------

class VnGuildFactionTest : public VnGuildTest {
protected:
  // An allied member of faction 0 with the points given.
  void Allied(uint32_t points) {
    m_guild.guild = 12;
    m_guild.allegiance = 4;
    m_guild.allianceFaction = 0;
    m_guild.alliancePoints = 70000;
    m_guild.stats[1] = points;
  }
  uint32_t OpenPage(uint32_t faction = 0) {
    m_record = {{VN_KIND_GUILD_ADJUST_FACTION, 5, 0, 1}, {faction, 0, 0}};
    // The scripted display name is text 8 around the player's name. As a bare placeholder it
    // decodes to exactly the name the tests type.
    m_table.Set(0, 8, u"%str1%");
    const uint32_t page = Open(&m_record.head);
    for (int i = 0; i < 4; ++i) {  // the name is decoded
      // Decoding takes several frames, with the text table going before the page in each round.
      // Until it is done the page has no name to compare the typed one with.
      m_table.Update(16);
      Steps(1);
    }
    return page;
  }
  // An empty result means the page gave no text, so a comparison with an expected id fails and
  // nothing reads a null pointer.
  static std::u16string Situation(uint32_t page) {
    TArray<char16_t> coded(64);
    FrameSendMessage(FrameGetChild(page, VN_FACTION_CHILD_SITUATION), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
  static uint32_t Edit(uint32_t page) {
    return FrameGetChild(FrameGetChild(page, VN_FACTION_CHILD_CONFIRM), VN_FACTION_CONFIRM_EDIT);
  }
  static uint32_t Contribute(uint32_t page) { return FrameGetChild(page, VN_FACTION_CHILD_CONTRIBUTE); }

  CharCliVendorValues m_record = {};
};

TEST_F(VnGuildFactionTest, OneSituationTextPerStanding) {
  struct Case {
    const char *what;
    uint32_t guild, allegiance, allianceFaction, points, pageFaction, text;
    bool eligible;
  };
  // The first five rows each fail for one reason. The points show the edges: 2499 gives text 1014,
  // 4999 gives 1016 and 5000 is enough.
  const Case cases[] = {
      {"rival leaning", 12, 1, 0, 9000, 0, 1013, false},
      {"no guild", 0, 4, 0, 9000, 0, 1017, false},
      {"alliance elsewhere", 12, 4, 1, 9000, 0, 1015, false},
      {"under 2,500", 12, 0, 0, 2499, 0, 1014, false},
      {"under 5,000", 12, 4, 0, 4999, 0, 1016, false},
      {"exactly 5,000", 12, 4, 0, 5000, 0, 1011, true},
      {"faction 1 eligible", 12, 1, 1, 6000, 1, 31190, true},
  };
  for (const Case &c : cases) {
    // Assigning a fresh world clears the last case's stats while the object keeps its address, so
    // the fakes' pointer to it stays good.
    m_guild = {};
    m_guild.guild = c.guild;
    m_guild.allegiance = c.allegiance;
    m_guild.allianceFaction = c.allianceFaction;
    // Faction 0 keeps its points in stat 1, faction 1 in stat 3.
    m_guild.stats[c.pageFaction ? 3 : 1] = c.points;
    const uint32_t page = OpenPage(c.pageFaction);
    EXPECT_TRUE(IsText(Situation(page), c.text)) << c.what;
    EXPECT_EQ(Shown(FrameGetChild(page, VN_FACTION_CHILD_CONFIRM)), c.eligible) << c.what;
    EXPECT_EQ(Shown(Contribute(page)), c.eligible) << c.what;
    FrameDestroy(m_window);
  }
}

TEST_F(VnGuildFactionTest, TheTypedNameMustMatchAndThePageStaysOpen) {
  m_guild.playerName = u"Abcdefghij Klmnopqrs";
  Allied(5000);
  const uint32_t page = OpenPage();
  ASSERT_TRUE(Shown(Contribute(page)));
  EXPECT_FALSE(Enabled(Contribute(page)));
  // Near misses: 19 of the 20 characters, a small first letter and a capital last one. The match
  // must be exact in length and case, up to the last character.
  for (const char16_t *typed : {u"Abcdefghij Klmnopqr", u"abcdefghij Klmnopqrs", u"Abcdefghij KlmnopqrS"}) {
    Type(Edit(page), typed);
    EXPECT_FALSE(Enabled(Contribute(page)));
  }
  Type(Edit(page), u"Abcdefghij Klmnopqrs");
  ASSERT_TRUE(Enabled(Contribute(page)));
  // Enter in the field contributes as the button would.
  FrameNotifyParent(Edit(page), CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  ASSERT_EQ(m_guild.requests.size(), 1u);
  EXPECT_EQ(m_guild.requests[0].message, 52u);
  // The words are a value of 0, faction 0 and the 5000 points of one contribution.
  EXPECT_EQ(m_guild.requests[0].words, (std::vector<uint32_t>{0, 0, 5000}));
  EXPECT_FALSE(Enabled(Contribute(page)));

  Refuse(VN_KIND_GUILD_ADJUST_FACTION, 17);
  ASSERT_TRUE(FrameGetChild(page, VN_FACTION_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_FACTION_CHILD_ERROR)), 1090));
  // The typed name survives the refusal, so the player can try again without entering it anew.
  EXPECT_TRUE(Enabled(Contribute(page)));

  Click(Contribute(page));
  Done(VN_KIND_GUILD_ADJUST_FACTION);
  EXPECT_TRUE(FrameIsValid(page));
  // The points that follow leave the character below the mark.
  m_guild.stats[1] = 0;
  // The message names the stat that changed, and its new value is already in place. With 0 points
  // the page drops below 2500, shows text 1014 and hides the button.
  uint32_t stat = 1;
  FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, &stat, nullptr);
  EXPECT_TRUE(IsText(Situation(page), 1014));
  EXPECT_FALSE(Shown(Contribute(page)));
}

}  // namespace
