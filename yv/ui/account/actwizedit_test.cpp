/*
 * Drives the wizard through its frames: each account type must give its page, title and buttons,
 * and a topic must enable the next button, whose click asks for URL 17. The account type comes
 * from a service stub that reads a global, so a test sets it before it opens the wizard.
 */
#include "yv/ui/account/actwizedit.h"

#include "engine/controls/ctltext.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actwizcreate.h"

namespace {

uint32_t g_accountType;

class WizEditTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    g_accountType = 0;
    // The lambda captures nothing and reads the global when called, so a case can change the type
    // after SetUp.
    m_services.gcGetAccountType = [] { return g_accountType; };
  }
  // False for a missing child as well as for a hidden one, so a page may leave a button out in
  // either way.
  static bool Shown(uint32_t wiz, int32_t code) {
    uint32_t child = FrameGetChild(wiz, code);
    return child && FrameIsShown(child);
  }
  static std::u16string Title(uint32_t wiz) {
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(wiz, ACT_EDIT_CHILD_TITLE), &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
};

TEST_F(WizEditTest, OpensOnThePageOfTheAccountType) {
  const struct {
    uint32_t type;
    uint32_t page;
    uint32_t title;
    bool nameButton;
  } CASES[] = {
      {0, 15, 149, true}, {4, 19, 150, false}, {13, 19, 150, false},
      {8, 21, 153, false}, {9, 18, 151, false}, {12, 15, 149, true},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ActWizEditFirstPage(c.type), c.page);
    g_accountType = c.type;
    uint32_t wiz = Open(ActWizEditProc, nullptr, {1024, 768});
    EXPECT_EQ(Title(wiz), std::u16string(TextEncodeId(c.title)));
    EXPECT_EQ(Shown(wiz, ACT_EDIT_CHILD_ACCOUNT_NAME), c.nameButton);
    EXPECT_TRUE(Shown(wiz, ACT_EDIT_CHILD_PASSWORD));
    EXPECT_TRUE(Shown(wiz, ACT_EDIT_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(wiz, ACT_EDIT_CHILD_NEXT)));
    // The old wizard goes, with a step to settle, before the next case opens its own.
    FrameDestroy(wiz);
    Step();
  }
}

TEST_F(WizEditTest, TopicLeadsToTheAccountPageAndCancelEnds) {
  uint32_t wiz = Open(ActWizEditProc, nullptr, {1024, 768});
  uint32_t next = FrameGetChild(wiz, ACT_EDIT_CHILD_NEXT);
  // Clicked while still disabled: no topic is chosen, so no service may be called.
  Click(next);
  EXPECT_TRUE(m_world.calls.empty());
  for (int32_t topic : {ACT_EDIT_CHILD_ACCOUNT_NAME, ACT_EDIT_CHILD_PASSWORD,
                        ACT_EDIT_CHILD_ADDRESS}) {
    SCOPED_TRACE(topic);
    m_world.calls.clear();
    Click(FrameGetChild(wiz, topic));
    EXPECT_TRUE(FrameIsEnabled(next));
    Click(next);
    // One call for one click, and the same URL for all three topics.
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"url 17"});
    // The page stays.
    EXPECT_EQ(Title(wiz), std::u16string(TextEncodeId(149)));
  }
  EXPECT_TRUE(m_world.notes.empty());
  Click(FrameGetChild(wiz, ACT_EDIT_CHILD_CANCEL));
  ASSERT_EQ(m_world.notes.size(), 1u);
  EXPECT_EQ(m_world.notes[0].id, ACT_WIZ_NOTIFY_END);
  // Once faded out the wizard is gone, so the shell can open a new one.
  for (int i = 0; i < 30; ++i)
    Step();
  EXPECT_FALSE(FrameGetChild(m_parent, 2));
}

}  // namespace
