/*
 * Drives the change-email dialog as a user would, by putting text in its fields and clicking
 * submit, and checks which calls reach the fake services and what the parent is told. The fakes
 * for the error box, the name filter and the change request write strings to the fixture's shared
 * call list, which the tests compare. Those fakes capture nothing, so the current string table and
 * the filter's verdict reach them through two globals that SetUp must set before a dialog opens.
 */
#include "yv/ui/account/actctlchangeemail.h"
#include "yv/ui/account/actdlg_fixture_test.h"

namespace {

// Points at the running test's own m_table, so it is valid only between SetUp and TearDown.
UiStringTable *g_table;
bool g_reject;

class ChangeEmailTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    g_table = &m_table;
    g_reject = false;
    // Short fixed texts make the recorded "box" call show which refusal was raised.
    m_table.Set(0, 317, u"same address");
    m_table.Set(0, 316, u"addresses differ");
    m_table.Set(0, 1276, u"bad address %str1%");
    m_services.errorBoxText = [](uint32_t parent, int32_t code, const char16_t *coded, bool) {
      ActCall("box " + std::to_string(code) + " " + ActNarrow(g_table->Format(coded, 0).c_str()));
      return FrameCreate(parent, 0, code, ActQuietProc, nullptr, nullptr);
    };
    // The address is ignored; the verdict is whatever the running case put in g_reject.
    m_services.nameFilterAccount = [](const char16_t *) { return g_reject ? 30u : 0u; };
    m_services.gcChangeEmail = [](const char16_t *address, const char16_t *password) {
      ActCall("change " + ActNarrow(address) + " " + ActNarrow(password));
    };
  }
  void TearDown() override {
    g_table = nullptr;
    ActDlgTest::TearDown();
  }
  // Text put into a field, and the change it reports as typing does.
  static void Put(uint32_t dlg, int32_t code, const char16_t *text) {
    uint32_t edit = FrameGetChild(dlg, code);
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  uint32_t Fill(const char16_t *first, const char16_t *second, const char16_t *password) {
    uint32_t dlg = Open(ActCtlChangeEmailProc, nullptr, {340, 290});
    Put(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL1, first);
    Put(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL2, second);
    Put(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS, password);
    Step();
    return dlg;
  }
};

TEST_F(ChangeEmailTest, RefusedAddressesNeverReachTheServer) {
  // The first address is the fake world's accountName, so it is refused as the current one. The
  // second pair differs only in the confirmation, and the third is refused by the filter alone.
  const struct {
    const char16_t *first, *second;
    bool reject;
    std::string call;
  } CASES[] = {
      {u"tester@north", u"tester@north", false, "box 10 same address"},
      {u"new@north", u"new@south", false, "box 10 addresses differ"},
      // The box shows markup: the address comes quoted, as typed.
      {u"bad@@north", u"bad@@north", true, "box 10 bad address <quote=10>bad@@north"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.call);
    // m_world lives through the whole loop and the comparison below is exact, so a call left from
    // the previous case would fail this one. The exact match also proves that no "change" call was
    // made.
    m_world.calls.clear();
    g_reject = c.reject;
    uint32_t dlg = Fill(c.first, c.second, u"secret");
    Click(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_SUBMIT));
    EXPECT_EQ(m_world.calls, std::vector<std::string>{c.call});
    // Closing the box empties the password and gives the dialog back.
    FrameNotifyParent(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_ERROR_BOX), 6, nullptr, nullptr);
    EXPECT_EQ(EditText(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS)), u"");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_SUBMIT)));
    FrameDestroy(dlg);
  }
}

TEST_F(ChangeEmailTest, SubmitNeedsAllThreeFields) {
  uint32_t dlg = Fill(u"new@north", u"new@north", u"");
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_SUBMIT)));
  Put(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS, u"pw");
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_SUBMIT)));
}

TEST_F(ChangeEmailTest, ServerAnswerEndsTheRequest) {
  m_world.noteTexts = false;
  // Each result takes its own branch below: 0 notifies the parent, 1 leaves the dialog enabled
  // again, and 42 raises the login error box.
  for (uint32_t result : {0u, 1u, 42u}) {
    SCOPED_TRACE(result);
    m_world.calls.clear();
    m_world.notes.clear();
    uint32_t dlg = Fill(u"new@north", u"new@north", u"secret");
    Click(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_SUBMIT));
    ASSERT_EQ(m_world.calls, std::vector<std::string>{"change new@north secret"});
    EXPECT_FALSE(FrameIsEnabled(dlg));
    EXPECT_TRUE(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_NET_WAIT));
    // The layout is the result at byte 0, the old address at 4 and the new one at 132, so each
    // address has 128 bytes: 4 + 128 = 132 and 132 + 128 = 260. The copied sizes include the
    // terminator, as in (9 + 1) * 2 = 20 for "new@north".
    uint8_t record[260] = {};
    std::memcpy(record, &result, 4);
    std::memcpy(record + 4, u"tester@north", 26);
    std::memcpy(record + 132, u"new@north", 20);
    Event(GC_EVENT_EMAIL_CHANGED, record, sizeof record);
    EXPECT_FALSE(FrameGetChild(dlg, CHANGE_EMAIL_CHILD_NET_WAIT));
    if (result == 0) {
      ASSERT_EQ(m_world.notes.size(), 1u);
      EXPECT_EQ(m_world.notes[0].id, CHANGE_EMAIL_NOTIFY_CHANGED);
      auto *sent = (const uint8_t *)m_world.notes[0].a;
      EXPECT_EQ(std::u16string((const char16_t *)(sent + 132)), u"new@north");
    } else if (result == 1) {
      EXPECT_TRUE(FrameIsEnabled(dlg));
    } else {
      EXPECT_EQ(m_world.calls.back(), "error box 10 kind 16 code 42");
    }
    FrameDestroy(dlg);
  }
}

}  // namespace
