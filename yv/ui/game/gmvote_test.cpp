#include "yv/ui/game/gmvote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

struct Cast {
  std::u16string name;
  uint32_t reason;
};
std::vector<Cast> g_cast;

const GmVoteServices FAKES = {
    [](const char16_t *name, uint32_t reason) { g_cast.push_back({name, reason}); },
};

class GmVoteTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_cast.clear();
    m_old = GmVoteSetServices(&FAKES);
  }
  void TearDown() override {
    GmVoteSetServices(m_old);
    UiCtlTest::TearDown();
  }
  uint32_t Open(uint32_t leechAllowed) {
    const GmVoteCreate create = {leechAllowed, u"Ada Lane"};
    const uint32_t vote = FrameCreate(m_parent, 0, 5, GmVoteProc, (void *)&create, nullptr);
    FrameSetRect(vote, {100, 100}, {500, 400});
    Steps();
    return vote;
  }
  // The reason whose button is checked; CHAR_VOTES when none or several.
  static uint32_t Checked(uint32_t vote) {
    uint32_t checked = 6, count = 0;
    for (uint32_t reason = 0; reason < 6; ++reason)
      if (CtlBtnIsChecked(FrameGetChild(vote, GmVoteButtonOfReason(reason)))) {
        checked = reason;
        ++count;
      }
    return count == 1 ? checked : 6;
  }

  const GmVoteServices *m_old = nullptr;
};

// The remembered reason is checked when the window opens; the leech
// reason, when it may not be chosen, falls back to reason 2. A reason past
// the six (a hand-edited preference file) shows and sends reason 0.
TEST_F(GmVoteTest, OpensWithTheRememberedReason) {
  const struct {
    uint32_t stored, leechAllowed, shown;
    bool leechEnabled;
  } cases[] = {
      {3, 0, 2, false}, {3, 1, 3, true}, {1, 0, 1, false}, {5, 1, 5, true}, {9, 1, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " leech " << c.leechAllowed);
    PrefSetValue(GM_VOTE_PREF_REASON, c.stored);
    LogQueue *log = LogQueueOpen(0);
    const uint32_t vote = Open(c.leechAllowed);
    unsigned severity = 0;
    bool logged = false;
    while (const char16_t *line = LogQueueRead(log, &severity))
      logged |= std::u16string(line).find(u"GmVote") != std::u16string::npos;
    LogQueueClose(log);
    EXPECT_EQ(logged, c.stored > 5);
    EXPECT_EQ(Checked(vote), c.shown);
    EXPECT_EQ(FrameIsEnabled(FrameGetChild(vote, 5)), c.leechEnabled);
    CtlBtnClick(FrameGetChild(vote, GM_VOTE_CHILD_VOTE));
    ASSERT_EQ(g_cast.size(), 1u);
    EXPECT_EQ(g_cast[0].name, u"Ada Lane");
    EXPECT_EQ(g_cast[0].reason, c.stored > 5 ? 0 : c.stored);
    EXPECT_FALSE(FrameIsValid(vote));
    g_cast.clear();
  }
}

// A chosen reason is remembered at once, even when the window is then
// cancelled; cancelling sends nothing.
TEST_F(GmVoteTest, ChoosingRemembersAndCancelSendsNothing) {
  PrefSetValue(GM_VOTE_PREF_REASON, 0);
  uint32_t vote = Open(1);
  for (int32_t button = 0; button < 6; ++button) {
    SCOPED_TRACE(button);
    CtlBtnClick(FrameGetChild(vote, button));
    EXPECT_EQ(PrefGetValue(GM_VOTE_PREF_REASON), GmVoteReasonOfButton(button));
    EXPECT_EQ(Checked(vote), GmVoteReasonOfButton(button));
  }
  CtlBtnClick(FrameGetChild(vote, 2));  // reason 4
  CtlBtnClick(FrameGetChild(vote, GM_VOTE_CHILD_CANCEL));
  EXPECT_FALSE(FrameIsValid(vote));
  EXPECT_TRUE(g_cast.empty());
  vote = Open(1);
  EXPECT_EQ(Checked(vote), 4u);
  CtlBtnClick(FrameGetChild(vote, GM_VOTE_CHILD_VOTE));
  ASSERT_EQ(g_cast.size(), 1u);
  EXPECT_EQ(g_cast[0].reason, 4u);
}

}  // namespace
