/*
 * Drives the account creation wizard and its e-mail panel without a server: input arrives as frame
 * notifications, and the answers of the login client as events the test sends itself. Results are
 * read from the state of the child frames and from two logs of the fixture, m_world.notes for what
 * reaches the opened frame's parent and m_world.calls for service calls and boxes. The tests go
 * from the panel alone, through the pages, to the request with its answers and its cancelling.
 * Loops clear the logs they use before each round, since the checks look at the last entry or the
 * exact count.
 */
#include "yv/ui/account/actwizcreate.h"

#include "engine/controls/ctlimglist.h"
#include "yv/ui/account/actdlg_fixture_test.h"

namespace {

class WizCreateTest : public ActDlgTest {
protected:
  // The base runs first, so the two services replaced here stay in place after it.
  void SetUp() override {
    ActDlgTest::SetUp();
    // The name rules refuse an address without '@'.
    m_services.nameFilterAccount = [](const char16_t *name) {
      return std::u16string(name).find(u'@') == std::u16string::npos ? 30u : 0u;
    };
    // Only logs the request, as in "create new@north secret7", and sends no answer. The wizard
    // therefore stays waiting until the test sends the event.
    m_services.gcCreateAccount = [](const char16_t *email, const char16_t *password) {
      ActCall("create " + ActNarrow(email) + " " + ActNarrow(password));
    };
  }
  static void Put(uint32_t panel, int32_t code, const char16_t *text) {
    uint32_t edit = FrameGetChild(panel, code);
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  // Each Put notifies on its own, so the panel checks four times, the first three with fields
  // still missing. Only the last notification speaks for the whole set.
  static void Fill(uint32_t panel, const char16_t *email, const char16_t *emailAgain,
                   const char16_t *password, const char16_t *passwordAgain) {
    Put(panel, ACT_CR_EMAIL_CHILD_EDIT, email);
    Put(panel, ACT_CR_EMAIL_CHILD_VERIFY_EDIT, emailAgain);
    Put(panel, ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, password);
    Put(panel, ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, passwordAgain);
  }
  // Marks in the order of the edit boxes, children 11 to 14: e-mail, e-mail again, password,
  // password again. 1 is valid and 3 invalid.
  static std::vector<int32_t> Marks(uint32_t panel) {
    std::vector<int32_t> marks;
    for (int32_t i = 0; i < 4; ++i)
      marks.push_back(CtlImageListGetIndex(FrameGetChild(panel, ACT_CR_EMAIL_CHILD_MARK_FIRST + i)));
    return marks;
  }
  // False for a missing child as well as a hidden one, so a test that needs to tell them apart
  // asks FrameGetChild itself.
  static bool Shown(uint32_t wiz, int32_t code) {
    uint32_t child = FrameGetChild(wiz, code);
    return child && FrameIsShown(child);
  }
  // A missing child counts as disabled.
  static bool Enabled(uint32_t wiz, int32_t code) {
    uint32_t child = FrameGetChild(wiz, code);
    return child && FrameIsEnabled(child);
  }
  // A wizard moved on to its e-mail page with every field valid.
  uint32_t OnEmailPage() {
    uint32_t wiz = Open(ActWizCreateProc, nullptr, {1024, 768}, 1);
    Click(FrameGetChild(FrameGetChild(wiz, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_LOGIN_CHILD_CREATE));
    Click(FrameGetChild(wiz, ACT_CREATE_CHILD_NEXT));
    uint32_t panel = FrameGetChild(wiz, ACT_CREATE_CHILD_EMAIL);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; hence
    // the check before Fill.
    EXPECT_TRUE(panel);
    if (panel)
      Fill(panel, u"new@north", u"new@north", u"secret7", u"secret7");
    Step();
    return wiz;
  }
};

TEST_F(WizCreateTest, FieldsAreCheckedAsTyped) {
  const struct {
    const char16_t *email, *emailAgain, *password, *passwordAgain;
    // Expected marks in the order Marks returns them. In the last case both confirmations would
    // pass alone, "new@south" having its '@' and "secret8" seven characters, but neither matches
    // its partner, which gives 1, 3, 1, 3.
    std::vector<int32_t> marks;
  } CASES[] = {
      {u"new@north", u"new@north", u"secret7", u"secret7", {1, 1, 1, 1}},
      // Six characters are too few.
      {u"new@north", u"new@north", u"secre6", u"secre6", {1, 1, 3, 3}},
      // A confirmation that matches a refused address is itself refused.
      {u"newnorth", u"newnorth", u"secret7", u"secret7", {3, 3, 1, 1}},
      {u"new@north", u"new@south", u"secret7", u"secret8", {1, 3, 1, 3}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(ActNarrow(c.password));
    m_world.notes.clear();
    uint32_t panel = Open(ActCrEmailProc, nullptr, {480, 380});
    // An empty panel starts with all four fields invalid.
    EXPECT_EQ(Marks(panel), std::vector<int32_t>(4, 3));
    Fill(panel, c.email, c.emailAgain, c.password, c.passwordAgain);
    EXPECT_EQ(Marks(panel), c.marks);
    // back() on an empty vector is undefined, so the test stops here if nothing was notified.
    ASSERT_FALSE(m_world.notes.empty());
    bool valid = c.marks == std::vector<int32_t>(4, 1);
    // One invalid field is enough for 7; 6 needs all four marks at 1.
    EXPECT_EQ(m_world.notes.back().id, valid ? 6u : 7u);
    if (valid) {
      ActCrEmailFields fields = {};
      FrameSendMessage(panel, ACT_CR_EMAIL_MSG_READ, &fields, nullptr);
      EXPECT_EQ(std::u16string(fields.email), c.email);
      EXPECT_EQ(std::u16string(fields.password), c.password);
    }
    FrameDestroy(panel);
  }
}

TEST_F(WizCreateTest, PagesFollowTheChoices) {
  uint32_t wiz = Open(ActWizCreateProc, nullptr, {1024, 768}, 1);
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_LOGIN));
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_CANCEL));
  EXPECT_FALSE(Enabled(wiz, ACT_CREATE_CHILD_NEXT));
  // The panel does not exist yet: a page's children are created when it is first shown.
  EXPECT_FALSE(FrameGetChild(wiz, ACT_CREATE_CHILD_EMAIL));

  // The start page's button opens the way on; Next takes it.
  Click(FrameGetChild(FrameGetChild(wiz, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_LOGIN_CHILD_CREATE));
  EXPECT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_NEXT));
  Click(FrameGetChild(wiz, ACT_CREATE_CHILD_NEXT));
  EXPECT_FALSE(Shown(wiz, ACT_CREATE_CHILD_LOGIN));
  EXPECT_FALSE(Shown(wiz, ACT_CREATE_CHILD_CANCEL));
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_EMAIL));
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_PREV));
  EXPECT_FALSE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));

  uint32_t panel = FrameGetChild(wiz, ACT_CREATE_CHILD_EMAIL);
  Fill(panel, u"new@north", u"new@north", u"secret7", u"secret7");
  EXPECT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));
  // Six characters and no match for "secret7": a single field going bad takes Create away again.
  Put(panel, ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, u"secret");
  EXPECT_FALSE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));

  // A language change titles the page again and keeps it.
  FrameSetUiScale(2, 1);  // how the language change reaches every frame
  Step();
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_EMAIL));

  Click(FrameGetChild(wiz, ACT_CREATE_CHILD_PREV));
  EXPECT_TRUE(Shown(wiz, ACT_CREATE_CHILD_LOGIN));
  EXPECT_FALSE(Shown(wiz, ACT_CREATE_CHILD_EMAIL));

  // Cancel ends the wizard and logs out.
  Click(FrameGetChild(wiz, ACT_CREATE_CHILD_CANCEL));
  // Just one, although the fields changed several times: the panel's notifications go to the
  // wizard, its parent, and are not passed on.
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].childCode, 1);
  EXPECT_EQ(m_world.notes[0].id, ACT_WIZ_NOTIFY_END);
  // The whole log is compared, which also proves that filling in the page sent no request.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"logout"});
}

TEST_F(WizCreateTest, RequestAndAnswer) {
  // Result 0 opens the message box as child 18, 1 ends the wait silently, and 42 stands for an
  // error, shown in the error box as child 17 with its code. A null call means nothing is added to
  // the log.
  const struct {
    uint32_t result;
    const char *call;
  } CASES[] = {
      {0, "message box 18"},
      {1, nullptr},
      {42, "error box 17 kind 13 code 42"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.result);
    m_world.calls.clear();
    m_world.notes.clear();
    uint32_t wiz = OnEmailPage();
    ASSERT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));
    Click(FrameGetChild(wiz, ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"create new@north secret7"});
    EXPECT_TRUE(FrameGetChild(wiz, ACT_CREATE_CHILD_NET_WAIT));
    // Nothing can be pressed twice while the request runs.
    for (int32_t code : {ACT_CREATE_CHILD_CREATE, ACT_CREATE_CHILD_PREV, ACT_CREATE_CHILD_EMAIL})
      EXPECT_FALSE(Enabled(wiz, code)) << code;
    // Create is disabled by now, so a second click must leave the log at the one request.
    Click(FrameGetChild(wiz, ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(m_world.calls.size(), 1u);

    // The result is the first four bytes of the answer; the rest stays zero.
    uint8_t reply[184] = {};
    std::memcpy(reply, &c.result, 4);
    Event(GC_EVENT_ACCOUNT_CREATED, reply, sizeof reply);
    EXPECT_FALSE(FrameGetChild(wiz, ACT_CREATE_CHILD_NET_WAIT));
    if (c.call)
      EXPECT_EQ(m_world.calls.back(), c.call);
    else
      EXPECT_EQ(m_world.calls.size(), 1u);
    if (c.result == 0) {
      // Closing the box ends the wizard.
      FrameNotifyParent(FrameGetChild(wiz, ACT_CREATE_CHILD_MESSAGE_BOX), 6, nullptr, nullptr);
      ASSERT_EQ(m_world.notes.size(), 1u);
      EXPECT_EQ(m_world.notes[0].id, ACT_WIZ_NOTIFY_END);
      EXPECT_EQ(m_world.calls.back(), "logout");
    } else {
      // Result 1 opened no box, so there is none to close before the page must be usable again.
      if (c.result != 1)
        FrameNotifyParent(FrameGetChild(wiz, ACT_CREATE_CHILD_ERROR_BOX), 6, nullptr, nullptr);
      EXPECT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));
      EXPECT_TRUE(m_world.notes.empty());
    }
    FrameDestroy(wiz);
    Step();
  }
}

TEST_F(WizCreateTest, CancellingTheWaitGivesThePageBack) {
  uint32_t wiz = OnEmailPage();
  Click(FrameGetChild(wiz, ACT_CREATE_CHILD_CREATE));
  // Notification 7 from the wait is its cancel. The page comes back at once, without waiting for
  // the login client to answer.
  FrameNotifyParent(FrameGetChild(wiz, ACT_CREATE_CHILD_NET_WAIT), 7, nullptr, nullptr);
  EXPECT_EQ(m_world.calls.back(), "cancel 0");
  EXPECT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));
  // The login client's own answer to the cancel changes nothing more.
  Word(GC_EVENT_ACCOUNT_CREATED, 1);
  EXPECT_TRUE(Enabled(wiz, ACT_CREATE_CHILD_CREATE));
}

}  // namespace
