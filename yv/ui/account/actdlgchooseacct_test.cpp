/*
 * Exercises both dialogs through the fixture, with the account and login services replaced by
 * stubs. The stubs read shared account data and log what the dialogs send; the tests open a
 * dialog, click or inject events, then compare the recorded notes and calls with the controls'
 * state. The plain ordering function is tested on its own.
 */
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actdlgchooseacct.h"

namespace {

// Shared by the stubs and not reset in SetUp, so a test that opens the account list has to fill or
// clear it first.
std::vector<std::u16string> g_accounts;

// Installs the service stubs after the base SetUp. The lambdas capture nothing, which is why their
// data sits in a global and a static member.
class ChooseAccountTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    m_services.gameAccountCount = [] { return (uint32_t)g_accounts.size(); };
    m_services.gameAccountName = [](uint32_t i, char16_t *buffer, uint32_t chars) {
      // Cuts the name to leave room for the terminator; the count is in characters, so memcpy
      // needs twice as many bytes.
      size_t n = std::min<size_t>(g_accounts[i].size(), chars - 1);
      std::memcpy(buffer, g_accounts[i].data(), n * 2);
      buffer[n] = 0;
    };
    m_services.heldAccount = [](char16_t *buffer, uint32_t chars) {
      size_t n = std::min<size_t>(g_held.size(), chars - 1);
      std::memcpy(buffer, g_held.data(), n * 2);
      buffer[n] = 0;
    };
    m_services.gcLoginSecondaryAuth = [](const char16_t *code, uint32_t flags) {
      // Writes code and flags into one string, so that a single comparison checks both, as in
      // "code 12345678 0".
      ActCall("code " + ActNarrow(code) + " " + std::to_string(flags));
    };
    g_held.clear();
  }
  // The entries' names in list order, and the selected one.
  std::vector<std::u16string> Names(uint32_t dlg, std::u16string *selected) {
    // Walks the list through its public messages and asks each entry for its name. The selected
    // output stays untouched if nothing is selected, so a value from an earlier call would remain.
    uint32_t list = FrameGetChild(dlg, CHOOSE_ACCT_CHILD_LIST);
    CtlFrameListSelection selection = {};
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    std::vector<std::u16string> names;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      TArray<char16_t> name;
      FrameSendMessage(item, CHOOSE_ACCT_ENTRY_MSG_GET_NAME, &name, nullptr);
      names.push_back(name.Ptr());
      if (selection.hasSelection && selection.code == code && selected)
        *selected = name.Ptr();
      // The code goes in as the starting point and comes back as that of the next item; an item of
      // 0 ends the loop.
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return names;
  }
  static inline std::u16string g_held;
};

// Prefix pairs appear in both orders because neither may sort after the other. "Zed" against "abe"
// pins down that case is not folded.
TEST(ChooseAccountOrder, ComparesOverTheShorterName) {
  const struct {
    const char16_t *a, *b;
    bool after;
  } CASES[] = {{u"beta", u"alpha", true},  {u"alpha", u"beta", false}, {u"Zed", u"abe", false},
               {u"abc", u"ab", false},     {u"ab", u"abc", false},     {u"", u"x", false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(ActNarrow(c.a) + " " + ActNarrow(c.b));
    EXPECT_EQ(ChooseAccountSortsAfter(c.a, c.b), c.after);
  }
}

TEST_F(ChooseAccountTest, ListsTheAccountsInOrderAndSendsTheChoice) {
  // Deliberately out of order: the codes are north 0, East 1, west 2, while the sorted list begins
  // with East.
  g_accounts = {u"north", u"East", u"west"};
  m_world.noteTexts = true;
  uint32_t dlg = Open(ActDlgChooseAcctProc, nullptr, {340, 290});
  std::u16string selected;
  EXPECT_EQ(Names(dlg, &selected), (std::vector<std::u16string>{u"East", u"north", u"west"}));
  EXPECT_EQ(selected, u"East");
  uint32_t confirm = FrameGetChild(dlg, CHOOSE_ACCT_CHILD_CONFIRM);
  EXPECT_TRUE(FrameIsEnabled(confirm));

  // Picking another entry, then confirming once.
  uint32_t list = FrameGetChild(dlg, CHOOSE_ACCT_CHILD_LIST);
  // The parameter is the item code, here the index of west in g_accounts.
  FrameSendMessage(list, CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)2, nullptr);
  Step();
  Names(dlg, &selected);
  EXPECT_EQ(selected, u"west");
  Click(confirm);
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, CHOOSE_ACCT_NOTIFY_CONFIRMED);
  EXPECT_EQ(m_world.notes[0].text, u"west");
  EXPECT_FALSE(FrameIsEnabled(confirm));
  // The button is disabled by now, so the second click must add no note. Cancel, in contrast,
  // still notifies afterwards.
  Click(confirm);
  EXPECT_EQ(m_world.notes.size(), 1u);
  Click(FrameGetChild(dlg, CHOOSE_ACCT_CHILD_CANCEL));
  EXPECT_EQ(m_world.notes.back().id, CHOOSE_ACCT_NOTIFY_CANCELLED);
}

TEST_F(ChooseAccountTest, HeldAccountAndAnEmptyListCannotBeConfirmed) {
  g_accounts = {u"north", u"south"};
  // The held account also sorts first, so the selection made on opening is the one that must be
  // refused.
  g_held = u"north";
  uint32_t dlg = Open(ActDlgChooseAcctProc, nullptr, {340, 290});
  uint32_t confirm = FrameGetChild(dlg, CHOOSE_ACCT_CHILD_CONFIRM);
  EXPECT_FALSE(FrameIsEnabled(confirm));
  // Code 1 is south, which is not held, so Confirm has to become enabled through the list's
  // selection notification.
  FrameSendMessage(FrameGetChild(dlg, CHOOSE_ACCT_CHILD_LIST), CTL_FRAMELIST_MSG_SELECT_ITEM,
                   (void *)(uintptr_t)1, nullptr);
  Step();
  EXPECT_TRUE(FrameIsEnabled(confirm));
  FrameDestroy(dlg);

  // With no entries there is no selection, so Confirm stays disabled while Cancel remains the way
  // out.
  g_accounts.clear();
  dlg = Open(ActDlgChooseAcctProc, nullptr, {340, 290});
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, CHOOSE_ACCT_CHILD_CONFIRM)));
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, CHOOSE_ACCT_CHILD_CANCEL)));
}

TEST_F(ChooseAccountTest, SecondaryCodeTextFollowsTheEventValue) {
  // Gives the two text ids distinct strings, so the shown text tells which id was chosen.
  m_table.Set(0, 99707, u"Again");
  m_table.Set(0, 88922, u"First");
  // 4 is surrounded by 0 and 5 to show that the choice is an exact match and not a threshold.
  for (auto [value, text] : {std::pair<uintptr_t, const char16_t *>{4, u"Again"}, {0, u"First"},
                             {5, u"First"}}) {
    SCOPED_TRACE(value);
    uint32_t dlg = Open(ActDlgSecondaryAuthProc, (void *)value, {400, 200});
    Step();
    TArray<char16_t> shown;
    CtlTextMlGetText(FrameGetChild(dlg, SECONDARY_AUTH_CHILD_TEXT), &shown);
    ASSERT_TRUE(shown.Count());
    EXPECT_EQ(std::u16string(shown.Ptr()), text);
    FrameDestroy(dlg);
  }
}

TEST_F(ChooseAccountTest, SecondaryCodeIsSentWithTheCheckBox) {
  uint32_t dlg = Open(ActDlgSecondaryAuthProc, (void *)(uintptr_t)1, {400, 200});
  // The help link opens the account page.
  FrameNotifyParent(FrameGetChild(dlg, SECONDARY_AUTH_CHILD_LINK), CTLML_NOTIFY_LINK,
                    (void *)(uintptr_t)1, nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"url 10"});
  m_world.calls.clear();
  uint32_t edit = FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CODE);
  // The field holds eight characters.
  CtlEditSetText(edit, u"1234567890");
  // Ten characters are set and eight remain, which checks that the limit of 9 includes the
  // terminator.
  EXPECT_EQ(EditText(edit), u"12345678");
  uint32_t check = FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CHECK);
  EXPECT_TRUE(CtlBtnIsChecked(check));
  // The box starts checked, so clearing it proves that the flag sent follows the control and not
  // the default.
  CtlBtnSetChecked(check, false);
  uint32_t confirm = FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CONFIRM);
  Click(confirm);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"code 12345678 0"});
  EXPECT_FALSE(FrameIsEnabled(confirm));
  // Confirm sent the code without notifying the parent, so the one note expected here comes from
  // Cancel.
  Click(FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CANCEL));
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, SECONDARY_AUTH_NOTIFY_CLOSED);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CANCEL)));
}

TEST_F(ChooseAccountTest, LoginResultClosesTheSecondaryDialog) {
  const struct {
    uint32_t result;
    bool cancelStaysEnabled;
  } CASES[] = {{42, true}, {49, true}, {241, true}, {244, true}, {0, false}, {7, false}};
  // The four portal results must leave Cancel enabled. 0 and 7 stand for all others, where it is
  // disabled, yet each case closes with one note.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.result);
    // The loop shares one world, so the notes of the previous case have to go before the count is
    // checked.
    m_world.notes.clear();
    uint32_t dlg = Open(ActDlgSecondaryAuthProc, (void *)(uintptr_t)1, {400, 200});
    Word(GC_EVENT_LOGIN_RESULT, c.result);
    ASSERT_EQ(m_world.notes.size(), 1u);
    EXPECT_EQ(m_world.notes[0].id, SECONDARY_AUTH_NOTIFY_CLOSED);
    EXPECT_EQ(FrameIsEnabled(FrameGetChild(dlg, SECONDARY_AUTH_CHILD_CANCEL)),
              c.cancelStaysEnabled);
    // Only the first result counts.
    Word(GC_EVENT_LOGIN_RESULT, c.result);
    // The dialog gave up its raw event registration on the first result, so the repeat changes
    // nothing.
    EXPECT_EQ(m_world.notes.size(), 1u);
    FrameDestroy(dlg);
  }
}

}  // namespace
