// The account name page over a scripted character list.
#include "yv/ui/game/vendor/vnguild_test.h"

namespace {

// Drives the account name page through its own frames against the scripted services in m_guild. A
// test scripts summaries, the account's name and the player's name, then opens the page, which
// reads them while it is created, so the script has to be complete by then. Rows and SelectName
// work the list through messages, and clicks and typing follow the player's path through the
// confirmation. The checks then read button states, the recorded requests and notices, and whether
// the window is still there.
class VnAcctNameTest : public VnGuildTest {
protected:
  uint32_t OpenPage() {
    // The record is a fixture member, so the pointer given to Open stays valid after this returns.
    m_record = {VN_KIND_ACCT_NAME_SET, 5, 0, 1};
    return Open(&m_record);
  }
  static uint32_t List(uint32_t page) { return VnGuildList(FrameGetChild(page, VN_ACCT_CHILD_LIST)); }
  // The rows' names in list order, each with "*" when marked as in use.
  static std::vector<std::u16string> Rows(uint32_t page) {
    std::vector<std::u16string> names;
    const uint32_t list = List(page);
    uint32_t frame = 0, code = 0;
    CtlFrameListRelative rel = {CTL_FRAMELIST_FIRST, 0, &frame, &code};
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM, &rel, nullptr);
    // Each call writes the next row into frame and code through the pointers in rel; a frame of 0
    // ends the walk.
    while (frame) {
      char16_t name[21] = {};
      // 72 repeats ROW_MSG_GET_NAME, which is private to the page's source, so the two must change
      // together. The buffer holds 20 characters and the terminator.
      FrameSendMessage(frame, 72, nullptr, name);
      names.push_back(std::u16string(name) + (FrameGetChild(frame, VN_ACCT_ROW_CURRENT) ? u"*" : u""));
      // The current code is copied into rel as the starting point before the call overwrites it.
      rel = {CTL_FRAMELIST_NEXT, code, &frame, &code};
      FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM, &rel, nullptr);
    }
    return names;
  }
  static void SelectName(uint32_t page, const std::u16string &name) {
    const uint32_t list = List(page);
    // Row codes can have gaps where a summary was skipped, so codes without a frame are passed
    // over. Rows with a code of 16 or more are out of reach, and an unknown name leaves the
    // selection alone.
    for (uint32_t code = 0; code < 16; ++code)
      if (uint32_t row = CtlFrameListGetItemFrameId(list, code)) {
        char16_t got[21] = {};
        FrameSendMessage(row, 72, nullptr, got);
        if (name == got)
          CtlFrameListSelectItem(list, code);
      }
  }
  static uint32_t Set(uint32_t page) { return FrameGetChild(page, VN_ACCT_CHILD_SET); }
  static uint32_t Confirm(uint32_t page) { return FrameGetChild(page, VN_ACCT_CHILD_CONFIRM); }

  VendorServiceRecord m_record = {};
};

TEST_F(VnAcctNameTest, RowsListTheLiveCharactersAndTheOwnNameSorted) {
  struct Case {
    std::vector<std::pair<const char16_t *, uint32_t>> summaries;
    std::u16string account;
    std::vector<std::u16string> rows;
  };
  const Case cases[] = {
      // No summaries: the own name alone, not in use.
      {{}, u"", {u"Ada Quill"}},
      // Deleted records are skipped; the own name joins; sorted by name.
      {{{u"Zed Row", 0}, {u"Bo Lee", 1}, {u"Cy Fen", 0}}, u"Cy Fen", {u"Ada Quill", u"Cy Fen*", u"Zed Row"}},
      // The own name among the summaries is listed once. Names compare
      // over the shorter length: a prefix keeps its place.
      {{{u"Ada Quill", 0}, {u"Ada", 0}, {u"Abe", 0}}, u"Ada Quill", {u"Abe", u"Ada Quill*", u"Ada"}},
  };
  for (const Case &c : cases) {
    // The scripted world outlives each case, so the summaries of the previous one have to go
    // first.
    m_guild.summaries.clear();
    for (const auto &[name, state] : c.summaries)
      m_guild.Summary(name, state);
    m_guild.account = c.account;
    const uint32_t page = OpenPage();
    EXPECT_EQ(Rows(page), c.rows) << c.rows.size();
    // Each case needs a fresh page, because the rows are built only at creation.
    FrameDestroy(m_window);
  }
}

TEST_F(VnAcctNameTest, AnOwnNamePastTwentyCharactersIsRefusedNotCut) {
  // Ten letters, a space and ten letters make 21 characters, one past the limit. The row must be
  // absent, not shortened.
  m_guild.playerName = u"Abcdefghij Klmnopqrst";
  m_guild.Summary(u"Bo Lee");
  const uint32_t page = OpenPage();
  EXPECT_EQ(Rows(page), std::vector<std::u16string>{u"Bo Lee"});
}

TEST_F(VnAcctNameTest, SetIsDisabledOnTheNameInUseAndConfirmationNeedsTheExactName) {
  // Twenty characters: the whole of the name must be typed.
  const std::u16string longName = u"Abcdefghij Klmnopqrs";
  // The full length puts the last letter at the very end of the compared range, where an
  // off-by-one would ignore it.
  ASSERT_EQ(longName.size(), 20u);
  m_guild.Summary(longName.c_str());
  m_guild.Summary(u"Bo Lee");
  m_guild.account = u"Bo Lee";
  const uint32_t page = OpenPage();
  SelectName(page, u"Bo Lee");
  EXPECT_FALSE(Enabled(Set(page)));
  SelectName(page, longName);
  ASSERT_TRUE(Enabled(Set(page)));

  // Cancelling the confirmation returns to the idle page.
  Click(Set(page));
  ASSERT_TRUE(Confirm(page));
  // Set stays disabled while the dialog is open, so a second one cannot be started.
  EXPECT_FALSE(Enabled(Set(page)));
  Click(FrameGetChild(Confirm(page), VN_ACCT_CONFIRM_CANCEL));
  EXPECT_FALSE(Confirm(page));
  EXPECT_TRUE(Enabled(Set(page)));

  Click(Set(page));
  const uint32_t box = Confirm(page);
  const uint32_t edit = FrameGetChild(box, VN_ACCT_CONFIRM_EDIT);
  const uint32_t ok = FrameGetChild(box, VN_ACCT_CONFIRM_OK);
  // The first text is one letter short; the other two differ from the name only in the case of the
  // last or the first letter.
  for (const char16_t *typed : {u"Abcdefghij Klmnopqr", u"Abcdefghij KlmnopqrS", u"abcdefghij Klmnopqrs"}) {
    Type(edit, typed);
    // Copies 20 units in each case; for the 19-character text the last of them is its terminator,
    // still inside the array.
    EXPECT_FALSE(Enabled(ok)) << std::string(typed, typed + 20);
  }
  Type(edit, longName.c_str());
  ASSERT_TRUE(Enabled(ok));
  // A matching text alone sends nothing; the request waits for the click on OK.
  EXPECT_TRUE(m_guild.requests.empty());
  Click(ok);
  EXPECT_FALSE(Confirm(page));
  ASSERT_EQ(m_guild.requests.size(), 1u);
  EXPECT_EQ(m_guild.requests[0].message, 77u);
  EXPECT_EQ(m_guild.requests[0].words, std::vector<uint32_t>{0});
  EXPECT_EQ(m_guild.requests[0].name, longName);
  // The request is still unanswered, so Set must stay disabled although the dialog is gone.
  EXPECT_FALSE(Enabled(Set(page)));
}

TEST_F(VnAcctNameTest, ResultsOfTheRequestCloseOrShowTheError) {
  m_guild.Summary(u"Cy Fen");
  const uint32_t page = OpenPage();
  // Takes the page from idle to a request under way. It runs twice, which also shows that a
  // refusal leaves the page usable.
  auto request = [&] {
    SelectName(page, u"Cy Fen");
    Click(Set(page));
    Type(FrameGetChild(Confirm(page), VN_ACCT_CONFIRM_EDIT), u"Cy Fen");
    Click(FrameGetChild(Confirm(page), VN_ACCT_CONFIRM_OK));
  };
  request();
  // A refusal of another kind is not the page's; its own shows the text.
  Refuse(VN_KIND_GUILD_REGISTER, 2);
  EXPECT_FALSE(FrameGetChild(page, VN_ACCT_CHILD_ERROR));
  Refuse(VN_KIND_ACCT_NAME_SET, 2);
  ASSERT_TRUE(FrameGetChild(page, VN_ACCT_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(FrameGetChild(page, VN_ACCT_CHILD_ERROR)), 58770));
  // The refusal ended the request, so the same selection can be tried again.
  EXPECT_TRUE(Enabled(Set(page)));

  request();
  Done(VN_KIND_GUILD_TABARD);
  // Success of another kind must not close the page while its own request is pending.
  EXPECT_TRUE(FrameIsValid(page));
  Done(VN_KIND_ACCT_NAME_SET);
  ASSERT_EQ(m_guild.notices.size(), 1u);
  EXPECT_EQ(m_guild.notices[0].first, 10u);
  EXPECT_EQ(m_guild.notices[0].second,
            std::u16string(TextEncodeIdArgs(58769, TEXT_PARAM_LITERAL_FIRST, u"Cy Fen", 0u)));
  // The page only asks its parent to close, so the window gets its steps before the check.
  Steps();
  EXPECT_FALSE(FrameIsValid(m_window));
}

}  // namespace
