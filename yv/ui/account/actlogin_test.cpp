/*
 * Drives the login frame, its dialogs and the re-authentication dialog on a simulated UI, with the
 * login client, the preferences and the boxes replaced by fakes. The fixture installs the fake
 * services and g_world before it creates a frame. A test then types and clicks through the dialogs
 * and posts the client's answers as events. The fakes write what they were asked to do into the
 * shared FakeWorld, the parent frame adds the notifications it hears, and Step notes which
 * follow-up dialogs appeared. Tests compare these records, so a loop clears the ones it is about
 * to compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"
#include "yv/ui/account/actdlglogin.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actfrlogin_internal.h"
#include "yv/ui/account/actsvc.h"

namespace {

// Makes UTF-16 text printable for the call log. Null gives an empty string, and a unit of 128 or
// above becomes '?', so two names that differ only there look alike in the log.
std::string Narrow(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += *text < 128 ? (char)*text : '?';
  return out;
}

// ---------------------------------------------------------------------------
// Fakes

struct Note {
  uint32_t id;
  // The bare argument, not a copy of what it points at. For a logged-in note it points into the
  // login frame, so read it before that frame is destroyed; for a create-account note it is a
  // number.
  void *a;
};

// What the fakes answer and what they were asked to do. A test sets the answers before the step
// that reads them and compares the records afterwards.
struct FakeWorld {
  std::vector<std::string> calls;
  std::map<uint32_t, uint32_t> flags;
  std::map<uint32_t, std::u16string> strings;
  std::vector<std::string> prefWrites;
  std::vector<Note> notes;  // notifications the login frame's parent heard
  // -1 means unknown, so by default the rating follows the user's locale.
  int32_t territory = -1;
  int32_t accountTerritory = 0;
  // 0 means there is no licence version to accept, which keeps the agreement out of tests that do
  // not set one.
  uint32_t eulaVersion = 0;
  uint32_t textLanguage = 0;
  uint32_t country = 0;
  int32_t installTerritory = 0;
  bool rejectName = false;
  std::u16string optionEmail;
};
// The service lambdas capture nothing, so they reach the running test's world through this
// pointer. It is set only between SetUp and TearDown.
FakeWorld *g_world;

void Call(const std::string &text) {
  g_world->calls.push_back(text);
}

int32_t QuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// Creates a real child frame under the given code instead of a box, so a test can find it with
// FrameGetChild and close it by sending a notification in its name.
uint32_t FakeBox(uint32_t parent, int32_t code) {
  return FrameCreate(parent, 0, code, QuietProc, nullptr, nullptr);
}

// Begins with the default services, so a service that is not replaced here keeps its default
// behaviour.
ActServices FakeServices() {
  ActServices s = *ActDefaultServices();
  s.gcLogin = [](const char16_t *account, const char16_t *password, const char16_t *character,
                 const char16_t *) {
    // The fourth argument is not logged. The character is empty in these tests, which is why the
    // expected strings end in a space: "login tester secret ".
    Call("login " + Narrow(account) + " " + Narrow(password) + " " + Narrow(character));
  };
  s.gcLogout = [] { Call("logout"); };
  s.gcCancel = [](uint32_t type) { Call("cancel " + std::to_string(type)); };
  s.gcAcceptEula = [](uint8_t v) { Call("eula " + std::to_string(v)); };
  s.gcSelectGameAccount = [](const char16_t *name) { Call("select " + Narrow(name)); };
  s.gcSendMatrixCardAnswer = [](const char16_t *answer) { Call("answer " + Narrow(answer)); };
  s.gcQueryTerritory = [] { return g_world->territory; };
  s.gcGetAccountTerritory = [] { return g_world->accountTerritory; };
  s.friendListClear = [] {};
  // Twelve bytes are the five letters of the name and the terminator, two bytes each.
  s.gcGetAccountName = [](char16_t *buffer, uint32_t) { std::memcpy(buffer, u"plain", 12); };
  s.currentCharacter = [](char16_t *buffer, uint32_t) { buffer[0] = 0; };
  s.nameFilterAccount = [](const char16_t *) { return g_world->rejectName ? 30u : 0u; };
  s.nameCharAllowed = [](char16_t ch) { return ch != u'#'; };
  s.eulaVersion = [](int32_t) { return g_world->eulaVersion; };
  // Indexing the map creates a missing entry as 0, so a preference that was never set reads as
  // off.
  s.prefGetFlag = [](uint32_t pref) { return g_world->flags[pref]; };
  s.prefSetFlag = [](uint32_t pref, uint32_t v) {
    g_world->flags[pref] = v;
    g_world->prefWrites.push_back("flag " + std::to_string(pref) + "=" + std::to_string(v));
  };
  // The pointer leads into the map's own string. Adding other preferences does not move it, but
  // setting the same one again may invalidate it.
  s.prefGetString = [](uint32_t pref) { return g_world->strings[pref].c_str(); };
  s.prefSetString = [](uint32_t pref, const char16_t *text) {
    g_world->strings[pref] = text;
    g_world->prefWrites.push_back("string " + std::to_string(pref) + "=" + Narrow(text));
  };
  s.option = [](ActOption option) {
    return option == ACT_OPTION_EMAIL ? g_world->optionEmail.c_str() : u"";
  };
  s.textLanguage = [] { return g_world->textLanguage; };
  s.osLanguage = [] { return 0u; };
  s.localeCountry = [] { return g_world->country; };
  s.installTerritory = [] { return g_world->installTerritory; };
  s.openUrl = [](uint32_t id) { Call("url " + std::to_string(id)); };
  s.runNetDiag = [] { Call("diag"); };
  s.urlText = [](uint32_t, uint32_t chars, char *buffer) {
    snprintf(buffer, chars, "https://example.invalid/help");
  };
  s.errorBoxForLogin = [](uint32_t parent, int32_t code, uint32_t kind, const uint8_t *block) {
    uint32_t result;
    // The result code is the first word of the block. It is logged beside the box's code because
    // the block handed over can differ from the one received: 3039 arrives here as 247.
    std::memcpy(&result, block, 4);
    Call("error box " + std::to_string(code) + " kind " + std::to_string(kind) + " code " +
         std::to_string(result));
    return FakeBox(parent, code);
  };
  s.errorBoxText = [](uint32_t parent, int32_t code, const char16_t *, bool) {
    Call("text box " + std::to_string(code));
    return FakeBox(parent, code);
  };
  s.messageBox = [](uint32_t parent, int32_t code, const char16_t *) {
    Call("message box " + std::to_string(code));
    return FakeBox(parent, code);
  };
  s.broadcast = [](uint32_t id) { Call("broadcast " + std::to_string(id)); };
  s.netWaitProc = QuietProc;
  s.hideUiProc = QuietProc;
  return s;
}

// Records what child 0 tells its parent and still passes every message on to the default handling.
// Both the login frame and the re-authentication dialog are created as child 0; ids below
// FRAME_NOTIFY_EX are left out.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->childCode == 0 && rec->notifyId >= FRAME_NOTIFY_EX)
      g_world->notes.push_back({rec->notifyId, rec->a});
  }
  return FrameDefProc(hdr, param, extra);
}

// A login block as the login client reports it.
struct Block {
  // Zero-filled, so each field not written below reads as 0 and the texts copied in are terminated
  // without writing a terminator.
  uint8_t bytes[LOGIN_RESULT_BYTES] = {};
  explicit Block(uint32_t code, const char16_t *account = u"tester@north") {
    std::memcpy(bytes, &code, 4);
    // Copies up to the terminator without checking the length, so the account must stay below the
    // field's 64 units.
    for (uint32_t i = 0; account[i]; ++i)
      std::memcpy(bytes + LOGIN_RESULT_ACCOUNT + 2 * i, &account[i], 2);
    // Six letters of two bytes; the terminator is the zero already there.
    std::memcpy(bytes + LOGIN_RESULT_SECURITY_CHARACTER, u"Pebble", 12);
  }
  // Overwrites one 32-bit field and returns the block, so that several fields can be set in one
  // expression.
  Block &Word(uint32_t offset, uint32_t value) {
    std::memcpy(bytes + offset, &value, 4);
    return *this;
  }
};

// ---------------------------------------------------------------------------
// Fixture: the login frame under a recording parent on the rig

class LoginTest : public testing::Test {
protected:
  // The world and the services must be in place before the first frame is created, since the
  // frames ask the services from then on.
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    // A failed assertion leaves SetUp here, with no rig made. TearDown still runs and checks for
    // that.
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    g_world = &m_world;
    m_services = FakeServices();
    ActSetServices(&m_services);
    UiRigOptions options = FrameRigOptions();
    // Remembers the property context that is current when the rig starts its frames. The callback
    // captures nothing, so the context goes into a static member.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    // Frames created directly by the test now use the same property context as those the rig
    // handles. The old one is kept for TearDown.
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
  }
  void TearDown() override {
    if (m_rig) {
      FrameDestroy(m_parent);
      // One more step after the parent is destroyed lets the rig run while the services and the
      // world still exist.
      Step();
      PropContextSet(m_savedProps);
      m_rig.reset();
    }
    ActSetServices(nullptr);
    // Cleared only after the rig is gone and the services are taken out, because the fakes use
    // this pointer without checking it.
    g_world = nullptr;
    HandleClose(m_archive);
  }
  void Step(uint32_t ms = 16) {
    m_rig->Step(ms);
    // Sets the context again whatever the rig's step left current, so the frame calls the test
    // makes next find the right properties.
    PropContextSet(s_eventProps);
    ScanDialogs();
  }
  uint32_t Open() {
    // Forgets the dialogs of an earlier frame, so that a handle used again would still count as
    // new. The list in m_opened is kept; a test that opens several frames calls ForgetOpened.
    std::memset(m_present, 0, sizeof m_present);
    m_frame = FrameCreate(m_parent, 0x80, 0, ActFrLoginProc, nullptr, nullptr);
    FrameSetRect(m_frame, {0, 0}, {1024, 768});
    Step();
    return m_frame;
  }
  uint32_t Dialog() { return FrameGetChild(m_frame, 10 + DLG_LOGIN); }
  // The login dialog's child 1 holds the page list and page 0 the fields. Here child 1 is the
  // account, 2 the remember box and 4 the password.
  uint32_t Control() {
    uint32_t pages = FrameGetChild(FrameGetChild(Dialog(), 1), 0);
    return CtlPageGetPageFrame(pages, 0);
  }
  uint32_t AccountEdit() { return FrameGetChild(Control(), 1); }
  uint32_t PasswordEdit() { return FrameGetChild(Control(), 4); }
  std::u16string Text(uint32_t edit) {
    char16_t buffer[128];
    CtlEditGetText(edit, 128, buffer);
    return buffer;
  }
  // Keys as the player types them, into empty fields.
  void TypeInto(uint32_t edit, const char16_t *text) {
    // Keys go to the focused frame, so the focus has to move first. Only a to z get their own key
    // code; another character, such as '@' or a backslash, is sent with the key 'K' and counts
    // through its character message.
    FrameSetFocus(edit);
    for (; *text; ++text) {
      // A character message follows the press of its key.
      uint32_t key = (*text >= u'a' && *text <= u'z') ? *text - 32 : 'K';
      m_rig->Key(key, true);
      m_rig->Type(std::u16string(1, *text));
      m_rig->Key(key, false);
    }
    Step();
  }
  void Type(const char16_t *account, const char16_t *password) {
    // TypeInto adds to what a field holds, so both are emptied first.
    FrameSendMessage(Dialog(), LOGIN_DLG_MSG_CLEAR_ALL, nullptr, nullptr);
    TypeInto(AccountEdit(), account);
    TypeInto(PasswordEdit(), password);
  }
  bool LoginButtonEnabled() { return FrameIsEnabled(FrameGetChild(Dialog(), 2)); }
  // Sends the notification in the button's name and does not look at whether the button is
  // enabled; LoginButtonEnabled checks that.
  void ClickLogin() { FrameNotifyParent(FrameGetChild(Dialog(), 2), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr); }
  // As the login client posts its results into the UI's context.
  void Event(uint32_t code, const void *data, uint32_t bytes) {
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, code, data, bytes));
    Step();
  }
  void Result(const Block &block) { Event(GC_EVENT_LOGIN_RESULT, block.bytes, LOGIN_RESULT_BYTES); }
  void Word(uint32_t code, uint32_t value) { Event(code, &value, 4); }
  // Logs in through the dialog up to the server's answer.
  void LogIn(const Block &block, uint32_t emailStatus = 0) {
    Type(u"tester", u"secret");
    ClickLogin();
    // The status has to arrive before the result, because a successful result starts the follow-up
    // steps that depend on it. Status 0 posts nothing.
    if (emailStatus)
      Word(GC_EVENT_EMAIL_STATUS, emailStatus);
    Result(block);
  }
  // The follow-up dialogs in the order they appeared, looked for after
  // every step and before each answer.
  void ScanDialogs() {
    // Steps also run before the first Open and after a frame was destroyed; there is nothing to
    // scan then.
    if (!m_frame || !FrameIsValid(m_frame))
      return;
    for (int32_t code = 10; code <= 16; ++code) {
      // Code 11 is the login dialog itself, which is there from the start and is no follow-up.
      uint32_t child = code == 11 ? 0 : FrameGetChild(m_frame, code);
      // Compares handles rather than presence: a dialog that stays open over many steps is listed
      // once, while one replaced by a new frame between two scans is listed again.
      if (child && child != m_present[code - 10])
        m_opened.push_back(code);
      m_present[code - 10] = child;
    }
  }
  std::vector<int32_t> Opened() {
    ScanDialogs();
    return m_opened;
  }
  // The handles in m_present stay, so a dialog already seen and still open is not listed a second
  // time.
  void ForgetOpened() {
    m_opened.clear();
    ScanDialogs();
  }
  // Answers a follow-up dialog in its own name. What an id means depends on the dialog: 6 accepts
  // the agreement (10) but gives up the matrix card (12), and 7 declines the agreement but hands
  // in the card's answer.
  void Close(int32_t code, uint32_t notifyId = 6, void *a = nullptr) {
    ScanDialogs();
    uint32_t child = FrameGetChild(m_frame, code);
    ASSERT_TRUE(child) << code;
    FrameNotifyParent(child, notifyId, a, nullptr);
  }
  // Looks through all notes since they were last cleared, so a loop that logs in more than once
  // must clear them.
  bool LoggedIn() const {
    for (const Note &n : m_world.notes) {
      if (n.id == LOGIN_FRAME_NOTIFY_LOGGED_IN)
        return true;
    }
    return false;
  }
  bool Restored() { return FrameIsShown(Dialog()) && FrameIsEnabled(Dialog()); }

  // Static because the rig's start callback can capture nothing; each SetUp sets it again.
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  FakeWorld m_world;
  ActServices m_services = {};
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
  uint32_t m_frame = 0;
  // The handle last seen for each dialog, at index code - 10: the card, code 12, is at index 2.
  // Index 1, the login dialog, stays 0.
  uint32_t m_present[7] = {};
  std::vector<int32_t> m_opened;
};

// ---------------------------------------------------------------------------
// Login dialog

TEST_F(LoginTest, LoginResultCodes) {
  // Code 1 gives the fields back without a box. 3039 opens box 10 but leaves the dialog usable. 8
  // and 42 block it until box 12 is closed, and 8 also logs out.
  const struct {
    uint32_t code;
    std::vector<std::string> calls;  // after the login call
    bool enabledAtOnce;              // the dialog takes input again without a box closing
    int32_t box;                     // box to close; 0 none
  } CASES[] = {
      {1, {}, true, 0},
      {3039, {"error box 10 kind 14 code 247"}, true, 0},
      {8, {"logout", "error box 12 kind 14 code 8"}, false, 12},
      {42, {"error box 12 kind 14 code 42"}, false, 12},
  };
  Open();
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.code);
    m_world.calls.clear();
    Type(u"tester", u"secret");
    ClickLogin();
    // Must hold before the code below skips the first call with begin() + 1, which would be
    // invalid on an empty list.
    ASSERT_EQ(m_world.calls.size(), 1u);
    EXPECT_EQ(m_world.calls[0], "login tester secret ");
    EXPECT_FALSE(FrameIsEnabled(Dialog()));
    EXPECT_TRUE(FrameGetChild(Dialog(), 11));  // waiting
    Result(Block(c.code));
    EXPECT_FALSE(FrameGetChild(Dialog(), 11));
    std::vector<std::string> after(m_world.calls.begin() + 1, m_world.calls.end());
    EXPECT_EQ(after, c.calls);
    EXPECT_EQ(FrameIsEnabled(Dialog()), c.enabledAtOnce);
    if (c.box) {
      FrameNotifyParent(FrameGetChild(Dialog(), c.box), 6, nullptr, nullptr);
      EXPECT_FALSE(FrameGetChild(Dialog(), c.box));
      EXPECT_TRUE(FrameIsEnabled(Dialog()));
    }
    // Box 10 does not block the dialog and nothing has closed it, so it is removed here before the
    // next round.
    if (uint32_t box = FrameGetChild(Dialog(), 10))
      FrameDestroy(box);
    // Every way back to the fields empties the password, never the name.
    EXPECT_EQ(Text(PasswordEdit()), u"");
    EXPECT_EQ(Text(AccountEdit()), u"tester");
    EXPECT_FALSE(LoggedIn());
    // Once answered the dialog no longer listens.
    Result(Block(0));
    EXPECT_FALSE(LoggedIn());
  }
}

TEST_F(LoginTest, SuccessNotifiesAndRemembersOnlyTheAccountName) {
  for (uint32_t remember : {1u, 0u}) {
    SCOPED_TRACE(remember);
    // The flag behind the remember box, set before Open so that the new dialog starts with it.
    m_world.flags[ACT_PREF_FLAG_EMAIL_ADDRESS] = remember;
    m_world.prefWrites.clear();
    m_world.notes.clear();
    Open();
    LogIn(Block(0, u"tester@north"));
    ASSERT_EQ(m_world.notes.size(), 1u);
    EXPECT_EQ(m_world.notes[0].id, LOGIN_FRAME_NOTIFY_LOGGED_IN);
    auto *in = (const LoginFrameLoggedIn *)m_world.notes[0].a;
    // Compares all 344 bytes, so the block must reach the parent unchanged. The frame still exists
    // here, which keeps the pointer valid.
    EXPECT_EQ(std::memcmp(in->loginResult, Block(0, u"tester@north").bytes, LOGIN_RESULT_BYTES), 0);
    EXPECT_FALSE(FrameIsEnabled(m_frame));
    // With the flag off both strings are written empty rather than left alone, so a name
    // remembered earlier is removed.
    std::vector<std::string> expected =
        remember ? std::vector<std::string>{"string 0=tester@north", "string 2=Pebble"}
                 : std::vector<std::string>{"string 0=", "string 2="};
    EXPECT_EQ(m_world.prefWrites, expected);
    FrameDestroy(m_frame);
    Step();
  }
}

TEST_F(LoginTest, AccountNameRulesAndCanLogIn) {
  m_world.rejectName = true;
  Open();
  Type(u"tester", u"secret");
  ClickLogin();
  // The refused name stops the login before it reaches the client: the box is the only call.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"text box 12"});
  FrameNotifyParent(FrameGetChild(Dialog(), 12), 6, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(Dialog()));
  m_world.rejectName = false;

  // A backslash in the name logs in without a password.
  const struct {
    const char16_t *account, *password;
    bool can;
  } CASES[] = {
      {u"", u"secret", false},
      {u"tester", u"", false},
      {u"tester", u"secret", true},
      {u"domain\\tester", u"", true},
  };
  // Only the button's state is checked, without a click, so no login is running when the next pair
  // is typed.
  for (const auto &c : CASES) {
    SCOPED_TRACE(Narrow(c.account));
    Type(c.account, c.password);
    EXPECT_EQ(LoginButtonEnabled(), c.can);
  }
  // Upper-case letters are lowered.
  Type(u"TeSter#", u"");
  EXPECT_EQ(Text(AccountEdit()), u"tester#");
}

TEST_F(LoginTest, PasswordIsClearedWhenTheDialogHidesOrLosesTheFocus) {
  Open();
  Type(u"tester", u"secret");
  // Hiding the dialog empties the password at once; no step runs before the check.
  FrameShow(Dialog(), false);
  EXPECT_EQ(Text(PasswordEdit()), u"");
  EXPECT_EQ(Text(AccountEdit()), u"tester");
  FrameShow(Dialog(), true);
  // Showing again puts the focus into the password field.
  EXPECT_EQ(FrameGetFocus(), PasswordEdit());

  // Moving between the fields keeps it; leaving the dialog does not.
  TypeInto(PasswordEdit(), u"secret");
  FrameSetFocus(AccountEdit());
  // The step comes before the check, so a password cleared one step late would be noticed too.
  Step();
  EXPECT_EQ(Text(PasswordEdit()), u"secret");
  // A sibling of the login frame, so the focus leaves the login dialog altogether instead of
  // moving between its fields.
  uint32_t elsewhere = FrameCreate(m_parent, 0, 5, QuietProc, nullptr, nullptr);
  FrameSetFocus(elsewhere);
  Step();
  EXPECT_EQ(Text(PasswordEdit()), u"");
  EXPECT_EQ(Text(AccountEdit()), u"tester");
}

TEST_F(LoginTest, SubmittedPasswordLogsInWithTheTypedName) {
  Open();
  // Without a typed password the login button would stay disabled, so the login below comes from
  // the message alone.
  Type(u"tester", u"");
  LoginFrameSubmitPassword(m_frame, u"given");
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"login tester given "});
  // Nothing more while that login runs.
  LoginFrameSubmitPassword(m_frame, u"again");
  EXPECT_EQ(m_world.calls.size(), 1u);
  EXPECT_TRUE(FrameGetChild(Dialog(), 11));
}

TEST_F(LoginTest, InitialAccountPutsTheFocusIntoThePassword) {
  // The account given as a start option fills the name field, so the password is the next thing to
  // type.
  m_world.optionEmail = u"starter";
  Open();
  EXPECT_EQ(Text(AccountEdit()), u"starter");
  EXPECT_EQ(FrameGetFocus(), PasswordEdit());
}

TEST(LoginSuffix, KindFollowsLoginTerritoryThenLanguageThenServer) {
  const struct {
    uint32_t loginTerritory, language;
    int32_t territory;
    uint32_t kind;
  } CASES[] = {
      {2, 1, 4, 6}, {1, 6, 3, 5}, {0, 1, -1, 1}, {3, 1, -1, 1}, {3, 6, 1, 3},
      {3, 8, 1, 4}, {0, 0, 1, 1}, {3, 0, 3, 3}, {3, 0, 4, 4}, {3, 0, 2, 7},
      {3, 0, -1, 7}, {0, 0, 0, 7},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.loginTerritory << " " << c.language << " " << c.territory);
    EXPECT_EQ(LoginCtlSuffixKind(c.loginTerritory, c.language, c.territory), c.kind);
    // The kind without a suffix has a null text, which must not be indexed; it is checked after
    // the loop.
    if (c.kind != LOGIN_SUFFIX_NONE) {
      EXPECT_EQ(LoginCtlSuffixText(c.kind)[0], u'@');
    }
  }
  EXPECT_EQ(LoginCtlSuffixText(LOGIN_SUFFIX_NONE), nullptr);
}

TEST_F(LoginTest, SuffixFollowsTheTypedName) {
  m_world.textLanguage = 1;
  Open();
  // Looks the suffix up each time, because the frame goes and comes back with the typed name. Its
  // user data is the suffix kind.
  auto suffix = [&] { return FrameGetChild(AccountEdit(), 0); };
  Type(u"tester", u"secret");
  ASSERT_TRUE(suffix());
  EXPECT_EQ(FrameGetUserData(suffix()), 1u);
  ClickLogin();
  // The account sent to the client is the typed name with the suffix joined to it.
  EXPECT_EQ(m_world.calls.back(), "login tester" + Narrow(LoginCtlSuffixText(1)) + " secret ");
  Result(Block(1));
  // A name that brings its own '@' must not get a second one, so the suffix goes.
  Type(u"tester@own", u"");
  EXPECT_FALSE(suffix());
  Type(u"tester", u"");
  EXPECT_TRUE(suffix());
  // A chosen login territory overrides the language.
  FrameSendMessage(FrameGetChild(Dialog(), 1), LOGIN_CTL_SET_TERRITORY, (void *)2, nullptr);
  EXPECT_EQ(FrameGetUserData(suffix()), 6u);
  // Territory 2 was accepted above and 3 is refused, so the limit is 3. The death test runs the
  // message in a child process, and the frame here is unaffected.
  EXPECT_DEATH(FrameSendMessage(FrameGetChild(Dialog(), 1), LOGIN_CTL_SET_TERRITORY, (void *)3,
                                nullptr),
               "territory < LOGIN_TERRITORIES");
}

TEST_F(LoginTest, TerritoryChoiceShowsForSimplifiedChinese) {
  // Language 7 shows the list, and server territory 6 preselects its index 1. The suffix then has
  // kind 5, as for login territory 1 in the table of suffix kinds.
  m_world.textLanguage = 7;
  m_world.territory = 6;
  Open();
  uint32_t drop = FrameGetChild(Dialog(), 4);
  EXPECT_TRUE(FrameIsShown(drop));
  // Index 1 of the list: login territory 1 and its suffix.
  EXPECT_EQ(FrameGetUserData(FrameGetChild(AccountEdit(), 0)), 5u);
  FrameDestroy(m_frame);
  m_world.textLanguage = 0;
  Open();
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Dialog(), 4)));
}

// ---------------------------------------------------------------------------
// Login frame: follow-up steps

TEST_F(LoginTest, FollowUpsRunInOrder) {
  // The version to be accepted. A block that reports 17 skips the agreement; 16 or 0 opens it.
  m_world.eulaVersion = 17;
  const struct {
    const char *name;
    uint32_t emailStatus, accepted, matrix;
    std::vector<int32_t> opened;  // dialogs as they open, each passed on
  } CASES[] = {
      {"nothing due", 0, 17, 0, {}},
      {"agreement", 0, 16, 0, {10}},
      {"card", 0, 17, 1, {12}},
      {"all", 2, 0, 1, {14, 10, 12}},
      {"rejected address", 3, 17, 0, {14}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.notes.clear();
    m_world.calls.clear();
    Open();
    // The list still holds the dialogs of the round before, which would spoil the comparison at
    // the end.
    ForgetOpened();
    Block block(0);
    block.Word(LOGIN_RESULT_EULA_VERSION, c.accepted).Word(LOGIN_RESULT_MATRIX_FLAG, c.matrix);
    // A cell is row * 9 + column, counted from 0: 5 is row 0, column 5; 40 is row 4, column 4; 80
    // is row 8, column 8.
    block.Word(LOGIN_RESULT_MATRIX_CELLS, 5).Word(LOGIN_RESULT_MATRIX_CELLS + 4, 40);
    block.Word(LOGIN_RESULT_MATRIX_CELLS + 8, 80);
    LogIn(block, c.emailStatus);
    for (int32_t code : c.opened) {
      ASSERT_FALSE(LoggedIn()) << code;
      // The next dialog must already be open once the one before it is answered, and the parent
      // must not have been told of a login yet.
      ASSERT_EQ(Opened().back(), code);
      EXPECT_FALSE(FrameIsShown(Dialog()));
      if (code == 14) {
        Close(14, 8);  // go on with the address as it is
      } else if (code == 10) {
        Close(10, 6, (void *)(uintptr_t)0x111);
        // The version sent is the current one, 17, and not the older one in the block.
        EXPECT_EQ(m_world.calls.back(), "eula 17");
      } else if (code == 12) {
        // The card marks the cells the server named.
        uint32_t card = FrameGetChild(FrameGetChild(m_frame, 12), 5);
        // A cell's item is (row + 1) * 10 + column + 1. Cell 5 gives 10 + 6 = 16, cell 40 gives 50
        // + 5 = 55 and cell 80 gives 90 + 9 = 99. The marks follow the order in which the server
        // named the cells.
        for (auto [item, mark] : {std::pair<int32_t, char16_t>{16, u'1'}, {55, u'2'}, {99, u'3'}}) {
          TArray<char16_t> text;
          CtlTextGetText(FrameGetChild(card, item), &text);
          // An empty item counts as 0, so the check fails instead of reading past the array.
          ASSERT_EQ(text.Count() ? text[0] : 0, mark) << item;
        }
        Close(12, 7, (void *)u"1234");
        EXPECT_EQ(m_world.calls.back(), "answer 1234");
        // The card stays open but disabled until the server has judged the answer; the result 0
        // below lets the login go on.
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_frame, 12)));
        Word(GC_EVENT_MATRIX_CARD_RESULT, 0);
      }
      EXPECT_FALSE(FrameGetChild(m_frame, code));
    }
    // Compares the whole list, so a dialog that opened without being due fails here as well.
    EXPECT_EQ(Opened(), c.opened);
    EXPECT_TRUE(LoggedIn());
    EXPECT_FALSE(FrameIsEnabled(m_frame));
    FrameDestroy(m_frame);
    Step();
  }
}

TEST_F(LoginTest, AgreementIsSkippedWithoutAVersionOrTerritory) {
  // Either condition is enough: -1 with version 17 has no territory, and 0 with version 0 has
  // nothing to accept. The block reports 0 as accepted, which would otherwise open the agreement
  // for 17.
  for (auto [territory, version] : {std::pair<int32_t, uint32_t>{-1, 17}, {0, 0}}) {
    m_world.accountTerritory = territory;
    m_world.eulaVersion = version;
    m_world.notes.clear();
    Open();
    LogIn(Block(0));
    EXPECT_TRUE(LoggedIn());
    EXPECT_TRUE(Opened().empty());
    FrameDestroy(m_frame);
    Step();
  }
}

TEST_F(LoginTest, DecliningAStepLogsOutAndShowsTheLoginAgain) {
  m_world.eulaVersion = 17;
  // Each row makes exactly one step due and then turns it down with that dialog's own id.
  const struct {
    const char *name;
    uint32_t accepted, matrix, emailStatus;
    int32_t code;
    uint32_t notifyId;
    std::vector<std::string> calls;
  } CASES[] = {
      {"agreement declined", 0, 0, 0, 10, 7, {"logout"}},
      {"card closed", 17, 1, 0, 12, 6, {"logout"}},
      {"address dialog closed", 17, 0, 2, 14, 7, {"logout"}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    Open();
    Block block(0);
    block.Word(LOGIN_RESULT_EULA_VERSION, c.accepted).Word(LOGIN_RESULT_MATRIX_FLAG, c.matrix);
    LogIn(block, c.emailStatus);
    // Drops the login call, so that only what declining causes is compared.
    m_world.calls.clear();
    Close(c.code, c.notifyId);
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_FALSE(FrameGetChild(m_frame, c.code));
    EXPECT_TRUE(Restored());
    // The fields take input again, with the name kept and no password.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Dialog(), 1)));
    EXPECT_EQ(Text(AccountEdit()), u"tester");
    EXPECT_EQ(Text(PasswordEdit()), u"");
    FrameDestroy(m_frame);
    Step();
  }
}

TEST_F(LoginTest, RefusedCardAnswerShowsErrorBoxAndLogsOutOnClose) {
  Open();
  LogIn(Block(0).Word(LOGIN_RESULT_MATRIX_FLAG, 1));
  Close(12, 7, (void *)u"9999");
  m_world.calls.clear();
  // Any word but 0 refuses the answer, and the word itself is passed to the error box as the code.
  Word(GC_EVENT_MATRIX_CARD_RESULT, 33);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"error box 7 kind 191 code 33"});
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_frame, 12)));
  // Closing the error box, not the card, ends the attempt: both frames go and the login dialog
  // comes back.
  Close(7);
  EXPECT_EQ(m_world.calls.back(), "logout");
  EXPECT_FALSE(FrameGetChild(m_frame, 7));
  EXPECT_FALSE(FrameGetChild(m_frame, 12));
  EXPECT_TRUE(Restored());
  EXPECT_FALSE(LoggedIn());
}

TEST_F(LoginTest, AccountDialogsAndSecondaryCode) {
  Open();
  // A code asked for by the portal.
  Type(u"tester", u"secret");
  ClickLogin();
  Word(GC_EVENT_SECONDARY_AUTH, 4);
  // Child 4 is the message of the day, which has to make room while the code is asked for.
  ASSERT_EQ(Opened(), std::vector<int32_t>{16});
  EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, 4)));
  // The message of the day that arrives meanwhile stays hidden.
  FrameDestroy(FrameGetChild(m_frame, 4));
  // The event creates child 4 anew. It must start hidden because dialog 16 is still open, and it
  // shows once that is closed.
  Event(GC_EVENT_MOTD, nullptr, 0);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, 4)));
  m_world.calls.clear();
  Close(16);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"cancel 1"});
  EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, 4)));

  // Choosing a game account.
  FrameNotifyParent(Dialog(), LOGIN_DLG_NOTIFY_CHOOSE_ACCOUNT, nullptr, nullptr);
  EXPECT_EQ(Opened().back(), 15);
  // Id 6 carries the chosen name and selects the account; 7 further down leaves the choice and
  // cancels the login.
  Close(15, 6, (void *)u"second");
  EXPECT_EQ(m_world.calls.back(), "select second");
  EXPECT_TRUE(Restored());
  FrameNotifyParent(Dialog(), LOGIN_DLG_NOTIFY_CHOOSE_ACCOUNT, nullptr, nullptr);
  Close(15, 7);
  EXPECT_EQ(m_world.calls.back(), "cancel 1");

  // Create account goes to the parent with the rating territory.
  FrameNotifyParent(FrameGetChild(Dialog(), 3), CTL_TEXTBTN_NOTIFY_CLICK, nullptr, nullptr);
  ASSERT_FALSE(m_world.notes.empty());
  EXPECT_EQ(m_world.notes.back().id, LOGIN_FRAME_NOTIFY_CREATE_ACCOUNT);
  // The argument is a number here. The server's territory is unknown (-1), so the locale's rating
  // is sent, which is 0 for any but a Korean locale.
  EXPECT_EQ((intptr_t)m_world.notes.back().a, 0);
}

TEST_F(LoginTest, RefusedPortalLoginWithGameAccountsOpensTheChoice) {
  // Having game accounts does not open the choice by itself: the first login succeeds without it,
  // and the refusal with code 45 brings it up.
  m_services.gameAccountCount = [] { return 2u; };
  m_services.gameAccountName = [](uint32_t i, char16_t *buffer, uint32_t) {
    // The sizes include the terminator: "second" is seven units or 14 bytes, "first" six units or
    // 12.
    std::memcpy(buffer, i ? u"second" : u"first", i ? 14 : 12);
  };
  Open();
  LogIn(Block(0));
  EXPECT_TRUE(Opened().empty());
  FrameDestroy(m_frame);
  Open();
  ForgetOpened();
  LogIn(Block(45));
  ASSERT_EQ(Opened(), std::vector<int32_t>{15});
  EXPECT_FALSE(FrameIsShown(Dialog()));
  uint32_t chooser = FrameGetChild(m_frame, 15);
  // Confirms without picking a line, so the first account is taken.
  FrameNotifyParent(FrameGetChild(chooser, 3), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(m_world.calls.back(), "select first");
  EXPECT_FALSE(FrameGetChild(m_frame, 15));
}

TEST_F(LoginTest, RatingMarksFollowTheTerritory) {
  // Country 82 gives the locale rating 1, so the marks (children 2, 3 and 9) are there before the
  // server has named a territory.
  m_world.country = 82;
  Open();
  uint32_t marks = FrameGetChild(m_frame, 2);
  ASSERT_TRUE(marks);
  EXPECT_TRUE(FrameGetChild(m_frame, 3));
  EXPECT_TRUE(FrameGetChild(m_frame, 9));
  Word(GC_EVENT_TERRITORY, 1);
  EXPECT_EQ(FrameGetChild(m_frame, 2), marks);  // built for that value already
  // A territory with another rating takes the marks away, and returning to 1 builds them again.
  Word(GC_EVENT_TERRITORY, 2);
  EXPECT_FALSE(FrameGetChild(m_frame, 2));
  EXPECT_FALSE(FrameGetChild(m_frame, 9));
  Word(GC_EVENT_TERRITORY, 1);
  EXPECT_TRUE(FrameGetChild(m_frame, 2));
  FrameDestroy(m_frame);
  m_world.country = 1;
  Open();
  EXPECT_FALSE(FrameGetChild(m_frame, 2));
}

TEST_F(LoginTest, DialogsAreOpenedOnceAndOnlyFromTheTable) {
  Open();
  // The login dialog is child 11 from the start, so opening it again breaks the rule that a dialog
  // is new. The patterns match the text of the assertions, so rewording those breaks this test.
  EXPECT_DEATH(LoginFrameOpenDialog(m_frame, DLG_LOGIN, nullptr), "!FrameGetChild\\(frame, code\\)");
  EXPECT_DEATH(LoginFrameOpenDialog(m_frame, LOGIN_DIALOGS, nullptr), "dialog < DIALOGS");
}

TEST(LoginBackground, HangsFromTheTopCentredPerLanguage) {
  const struct {
    uint32_t text, os;
    FrameRect rect;
  } CASES[] = {
      {0, 0, {256, 622, 768, 750}},
      {6, 0, {256, 512, 768, 768}},
      {0, 6, {256, 512, 768, 768}},
      {7, 6, {256, 512, 768, 768}},
      {7, 0, {256, 538, 768, 794}},
      {1, 7, {256, 538, 768, 794}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.os);
    LoginBackground bg = LoginFrameCalcBackground(1024, 768, c.text, c.os);
    EXPECT_EQ(bg.rect.x0, c.rect.x0);
    EXPECT_EQ(bg.rect.y0, c.rect.y0);
    EXPECT_EQ(bg.rect.x1, c.rect.x1);
    EXPECT_EQ(bg.rect.y1, c.rect.y1);
  }
}

}  // namespace

namespace {

TEST_F(LoginTest, ButtonsAndPreferencesOfTheScreen) {
  Open();
  const struct {
    int32_t code;  // of the dialog's child
    std::string call;
  } LINKS[] = {{6, "url 11"}, {8, "url 13"}, {9, "diag"}};
  for (const auto &link : LINKS) {
    FrameNotifyParent(FrameGetChild(Dialog(), link.code), CTL_TEXTBTN_NOTIFY_CLICK, nullptr,
                      nullptr);
    EXPECT_EQ(m_world.calls.back(), link.call);
  }
  FrameNotifyParent(FrameGetChild(m_frame, 5), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(m_world.calls.back(), "broadcast " + std::to_string(0x1000016d));

  // The remember box and the hide-UI toggle keep their flags; the
  // password never reaches a preference.
  FrameNotifyParent(FrameGetChild(Control(), 2), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
  FrameNotifyParent(FrameGetChild(m_frame, 1), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
  FrameNotifyParent(FrameGetChild(m_frame, 1), CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
  // Flag 45 belongs to the remember box and flag 20 to the hide-UI toggle. Each is written as soon
  // as its box changes, without waiting for a login.
  EXPECT_EQ(m_world.prefWrites, (std::vector<std::string>{"flag 45=1", "flag 20=1", "flag 20=0"}));
  // The remember box is now on, so this login writes the account to the preferences; the search
  // below covers those writes too.
  LogIn(Block(0));
  for (const std::string &write : m_world.prefWrites)
    EXPECT_EQ(write.find("secret"), std::string::npos) << write;

  // Cancelling the wait asks the client to stop the login.
  FrameDestroy(m_frame);
  Open();
  Type(u"tester", u"secret");
  ClickLogin();
  FrameNotifyParent(FrameGetChild(Dialog(), 11), 7, nullptr, nullptr);
  EXPECT_EQ(m_world.calls.back(), "cancel 1");
  // The waiting box is not closed at once. It is disabled, so the cancel cannot be pressed twice.
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Dialog(), 11)));
}

TEST_F(LoginTest, AddressDialogsLeadBackToTheLogin) {
  Open();
  // Changing the address: the new address is confirmed and both fields empty.
  LogIn(Block(0), 2);
  Close(14, 6);
  EXPECT_EQ(Opened().back(), 13);
  EXPECT_FALSE(FrameIsShown(Dialog()));
  // A number of 4 bytes, then the old and the new address with 64 units (128 bytes) each: 4 + 128
  // + 128 = 260. Each address has nine letters, 18 bytes, and is ended by the zeros.
  uint8_t changed[260] = {};
  std::memcpy(changed + 4, u"old@place", 18);
  std::memcpy(changed + 4 + 128, u"new@place", 18);
  m_world.calls.clear();
  Close(13, 6, changed);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"logout", "message box 0"}));
  EXPECT_TRUE(Restored());
  // Unlike after a declined step, the name goes too, because it is the address that was just
  // replaced.
  EXPECT_EQ(Text(AccountEdit()), u"");

  // Going on unvalidated: a notice naming the account, then the agreement.
  m_world.eulaVersion = 17;
  LogIn(Block(0, u"tester@north"), 3);
  m_world.calls.clear();
  // Id 9 goes on without validation. The login dialog is shown again under the notice, and the
  // agreement opens only when the notice is closed.
  Close(14, 9);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"message box 6"});
  EXPECT_TRUE(Restored());
  Close(6);
  EXPECT_EQ(Opened().back(), 10);
}

TEST_F(LoginTest, LateCardAnswerIsIgnored) {
  Open();
  LogIn(Block(0).Word(LOGIN_RESULT_MATRIX_FLAG, 1));
  Close(12, 6);
  m_world.calls.clear();
  // The card was given up before the server answered. A 0 must not log in any more, and a 5 must
  // not open error box 7.
  Word(GC_EVENT_MATRIX_CARD_RESULT, 0);
  Word(GC_EVENT_MATRIX_CARD_RESULT, 5);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_FALSE(LoggedIn());
  EXPECT_FALSE(FrameGetChild(m_frame, 7));
}

TEST_F(LoginTest, ReauthenticationDialog) {
  // Created as child 0 of the recording parent, so its notifications are noted like those of the
  // login frame.
  uint32_t dlg = FrameCreate(m_parent, 0, 0, ActDlgAuthProc, nullptr, nullptr);
  Step();
  uint32_t ctl = CtlPageGetPageFrame(FrameGetChild(FrameGetChild(dlg, 1), 0), 0);
  // The account is the session's and cannot be changed; nothing to remember.
  EXPECT_EQ(Text(FrameGetChild(ctl, 1)), u"plain");
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(ctl, 1)));
  // There is no remember box. The login button waits for a password, as the account is already
  // filled in.
  EXPECT_FALSE(FrameGetChild(ctl, 2));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, 2)));
  TypeInto(FrameGetChild(ctl, 4), u"secret");
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, 2)));
  // Emptied because the loop below types into the field without clearing it first.
  CtlEditSetText(FrameGetChild(ctl, 4), u"");

  const struct {
    uint32_t code;
    std::vector<std::string> calls;
    int32_t box;
  } CASES[] = {
      {11, {"error box 5 kind 14 code 11"}, 5},
      {3039, {"error box 6 kind 14 code 247"}, 6},
      {8, {"logout", "error box 7 kind 14 code 8"}, 7},
      {1, {}, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.code);
    // An error box takes the focus away, and with it the password.
    TypeInto(FrameGetChild(ctl, 4), u"secret");
    m_world.calls.clear();
    FrameNotifyParent(FrameGetChild(dlg, 2), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
    ASSERT_EQ(m_world.calls.size(), 1u);
    EXPECT_EQ(m_world.calls[0], "login plain secret ");
    EXPECT_FALSE(FrameIsEnabled(dlg));
    Result(Block(c.code));
    std::vector<std::string> after(m_world.calls.begin() + 1, m_world.calls.end());
    EXPECT_EQ(after, c.calls);
    if (c.box)
      FrameNotifyParent(FrameGetChild(dlg, c.box), 6, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(dlg));
    EXPECT_FALSE(FrameGetChild(dlg, c.box ? c.box : 4));
    // A box took the focus and with it the password. Code 1 opened none, so what was typed is
    // still there.
    EXPECT_EQ(Text(FrameGetChild(ctl, 4)).empty(), c.box != 0);
  }
  // No login is waiting for this success. The click after it starts one, with the password that
  // code 1 left in the field.
  Result(Block(0));
  FrameNotifyParent(FrameGetChild(dlg, 2), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Result(Block(0));
  ASSERT_FALSE(m_world.notes.empty());
  // Id 6 reports the passed login to the parent; 7, from the dialog's other button, reports that
  // it was given up.
  EXPECT_EQ(m_world.notes.back().id, 6u);
  FrameNotifyParent(FrameGetChild(dlg, 3), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(m_world.notes.back().id, 7u);
}

}  // namespace
