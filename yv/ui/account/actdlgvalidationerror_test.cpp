/*
 * Drives the validation dialog through child notifications and simulated client events, and checks
 * what reaches its parent and the services. Parent notifications are read back from m_world.notes
 * and service calls from m_world.calls. The fixture adds a resend service and a login block with
 * status 3 (rejected), and each test opens the dialog on that block.
 */
#include "engine/controls/ctlml.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actdlglogin.h"
#include "yv/ui/account/actdlgvalidationerror.h"
#include "yv/ui/account/actfrlogin.h"

namespace {

class ValidationTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    m_services.gcResendValidation = [] { ActCall("resend"); };
    // Twelve characters and the terminator make 13 units, or 26 bytes.
    std::memcpy(m_block + LOGIN_RESULT_ACCOUNT, u"tester@north", 26);
  }
  uint32_t OpenDialog() { return Open(ActDlgValidationErrorProc, &m_login, {340, 290}); }
  uint8_t m_block[LOGIN_RESULT_BYTES] = {};
  LoginDlgLoggedIn m_login = {m_block, 3};
};

TEST_F(ValidationTest, ChoicesGoToTheLoginFrame) {
  const struct {
    int32_t child;
    uint32_t id;
    uint32_t note;
  } CASES[] = {
      {VALIDATION_CHILD_CHANGE, CTLML_NOTIFY_LINK, VALIDATION_NOTIFY_CHANGE},
      {VALIDATION_CHILD_CONTINUE, CTLML_NOTIFY_LINK, VALIDATION_NOTIFY_CONTINUE},
      {VALIDATION_CHILD_CANCEL, CTL_BTN_NOTIFY_CLICK, VALIDATION_NOTIFY_CANCEL},
  };
  uint32_t dlg = OpenDialog();
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.child);
    // Cleared per case, because one dialog serves the three choices and exactly one note is
    // expected.
    m_world.notes.clear();
    FrameNotifyParent(FrameGetChild(dlg, c.child), c.id, (void *)(uintptr_t)1, nullptr);
    ASSERT_EQ(m_world.notes.size(), 1u);
    EXPECT_EQ(m_world.notes[0].id, c.note);
  }
  // These choices must not call a service; acting on them is the parent's part.
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(ValidationTest, ResendWaitsForTheServer) {
  // Result 0 leaves the dialog disabled for the parent to close, 1 gives it back, and 42 is an
  // ordinary failure code.
  const struct {
    uint32_t result;
    std::vector<std::string> calls;
    bool enabled;
    std::vector<uint32_t> notes;
  } CASES[] = {
      {0, {"resend"}, false, {VALIDATION_NOTIFY_SENT}},
      {1, {"resend"}, true, {}},
      {42, {"resend", "error box 5 kind 17 code 42"}, false, {}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.result);
    m_world.calls.clear();
    m_world.notes.clear();
    uint32_t dlg = OpenDialog();
    FrameNotifyParent(FrameGetChild(dlg, VALIDATION_CHILD_RESEND), CTLML_NOTIFY_LINK,
                      (void *)(uintptr_t)1, nullptr);
    EXPECT_FALSE(FrameIsEnabled(dlg));
    EXPECT_TRUE(FrameGetChild(dlg, VALIDATION_CHILD_NET_WAIT));
    Word(GC_EVENT_VALIDATION_SENT, c.result);
    EXPECT_FALSE(FrameGetChild(dlg, VALIDATION_CHILD_NET_WAIT));
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_EQ(FrameIsEnabled(dlg), c.enabled);
    std::vector<uint32_t> notes;
    for (const ActNote &n : m_world.notes)
      notes.push_back(n.id);
    EXPECT_EQ(notes, c.notes);
    if (uint32_t box = FrameGetChild(dlg, VALIDATION_CHILD_ERROR_BOX)) {
      // Closing the box gives the dialog back.
      FrameNotifyParent(box, 6, nullptr, nullptr);
      EXPECT_TRUE(FrameIsEnabled(dlg));
    }
    // A fresh dialog per case keeps a disabled state from reaching the next one.
    FrameDestroy(dlg);
  }
}

TEST_F(ValidationTest, CancellingTheWaitCancelsTheResend) {
  uint32_t dlg = OpenDialog();
  FrameNotifyParent(FrameGetChild(dlg, VALIDATION_CHILD_RESEND), CTLML_NOTIFY_LINK,
                    (void *)(uintptr_t)1, nullptr);
  // Notification 7 is the wait frame's cancel; the expected 4 is the dialog's CANCEL_RESEND.
  FrameNotifyParent(FrameGetChild(dlg, VALIDATION_CHILD_NET_WAIT), 7, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"resend", "cancel 4"}));
}

}  // namespace
