// The minion roster: which minions it lists and in which group, the group
// headers, and the changed flag the window refits by.
#include "yv/ui/game/party/ptminion.h"

#include "yv/ui/game/party/pt_test.h"

namespace {

// Sends party messages to a minion roster and reads back what a player would see: the items in
// each group, whether the group headers show, and the changed flag. Each test sets the class flags
// of its agents in m_world before it adds them, as the flags decide the group. Reading the changed
// flag also clears it, so the tests read it once to start from zero and again after each step they
// judge.
class PtMinionTest : public PtTest {
protected:
  uint32_t MinionRoster(uint32_t party = 0) {
    uint32_t r = FrameCreate(m_host, 0x300, 1, PtMinionRosterProc, &party, nullptr);
    // Building the roster may set the flag; reading it here keeps that out of a test's first
    // expectation.
    Changed(r);
    return r;
  }
  static void AddMinion(uint32_t party, uint32_t agent) {
    // The added message carries a pointer to the agent id, the removed message the id itself. The
    // pointer is to a local, so it holds only until Send returns.
    uint32_t id = agent;
    Send(UI_MSG_PARTY_MINION_ADDED, {party, (MsgFieldValue)&id});
  }
  static void RemoveMinion(uint32_t party, uint32_t agent) {
    Send(UI_MSG_PARTY_MINION_REMOVED, {party, agent});
  }
  static uint32_t Changed(uint32_t roster) {
    uint32_t changed = 0;
    FrameSendMessage(roster, ROSTER_MSG_CHANGED, nullptr, &changed);
    return changed;
  }
  static bool HeaderShown(uint32_t roster, uint32_t code) {
    return FrameIsShown(FrameGetChild(roster, (int32_t)code));
  }
};

TEST_F(PtMinionTest, ClassFlagsChooseTheGroup) {
  // 0x4000 wins over 0x100, so 0x4100 lands among the spirits. With ROSTER_STYLE_MONSTER_CLASS the
  // flag 0x400 is needed too: 0x100 is dropped, while 0x500 (0x400 | 0x100) is listed.
  const struct {
    uint32_t flags;
    uint32_t style;
    uint32_t list;  // 0: not listed
  } CASES[] = {
      {0, 0, 0},
      {0x400, 0, 0},
      {0x100, 0, PT_MINION_CHILD_LIST},
      {0x4000, 0, PT_MINION_CHILD_SPIRITS},
      {0x4100, 0, PT_MINION_CHILD_SPIRITS},
      {0x100, ROSTER_STYLE_MONSTER_CLASS, 0},
      {0x500, ROSTER_STYLE_MONSTER_CLASS, PT_MINION_CHILD_LIST},
  };
  for (auto c : CASES) {
    SCOPED_TRACE(c.flags);
    m_world.minionFlags = {{40, c.flags}};
    uint32_t party = 0;
    uint32_t r = FrameCreate(m_host, 0x300 | c.style, 1, PtMinionRosterProc, &party, nullptr);
    Changed(r);
    AddMinion(0, 40);
    for (uint32_t list : {PT_MINION_CHILD_LIST, PT_MINION_CHILD_SPIRITS}) {
      EXPECT_EQ(Items(r, list), list == c.list ? 1u : 0u);
      // A header's code is its list's code plus 3: 1 gives 4, and 2 gives 5.
      EXPECT_EQ(HeaderShown(r, list + 3), list == c.list);
    }
    // An unlisted minion's removal changes nothing.
    EXPECT_EQ(Changed(r), c.list ? 1u : 0u);
    RemoveMinion(0, 40);
    // The read before the removal cleared the flag, so a 1 here comes from the removal alone.
    EXPECT_EQ(Changed(r), c.list ? 1u : 0u);
    EXPECT_FALSE(HeaderShown(r, PT_MINION_CHILD_LIST_HEADER));
    EXPECT_FALSE(HeaderShown(r, PT_MINION_CHILD_SPIRITS_HEADER));
    FrameDestroy(r);
  }
}

TEST_F(PtMinionTest, HeaderFollowsItsGroupAndOtherPartiesAreIgnored) {
  m_world.minionFlags = {{40, 0x100}, {41, 0x100}, {50, 0x4000}};
  uint32_t r = MinionRoster();
  AddMinion(0, 40);
  AddMinion(0, 41);
  AddMinion(0, 50);
  AddMinion(3, 42);  // another party's
  EXPECT_EQ(Items(r, PT_MINION_CHILD_LIST), 2u);
  EXPECT_EQ(Items(r, PT_MINION_CHILD_SPIRITS), 1u);
  // Agent 40 is in the list, but the message names party 3, so the entry must stay.
  RemoveMinion(3, 40);
  EXPECT_EQ(Items(r, PT_MINION_CHILD_LIST), 2u);
  RemoveMinion(0, 40);
  EXPECT_TRUE(HeaderShown(r, PT_MINION_CHILD_LIST_HEADER));
  RemoveMinion(0, 41);
  EXPECT_FALSE(HeaderShown(r, PT_MINION_CHILD_LIST_HEADER));
  EXPECT_TRUE(HeaderShown(r, PT_MINION_CHILD_SPIRITS_HEADER));
  AddMinion(0, 41);
  EXPECT_TRUE(HeaderShown(r, PT_MINION_CHILD_LIST_HEADER));
  // The server telling one minion twice leaves one entry and a log line.
  m_world.logs.clear();
  AddMinion(0, 41);
  EXPECT_EQ(Items(r, PT_MINION_CHILD_LIST), 1u);
  EXPECT_EQ(m_world.logs.size(), 1u);
  FrameDestroy(r);
}

TEST_F(PtMinionTest, ClosingAGroupHidesItsList) {
  m_world.minionFlags = {{50, 0x4000}};
  uint32_t r = MinionRoster();
  AddMinion(0, 50);
  Changed(r);
  uint32_t header = FrameGetChild(r, PT_MINION_CHILD_SPIRITS_HEADER);
  // The value sent with the notification is the open state: null hides the list, non-null shows it
  // again.
  FrameNotifyParent(header, 6, nullptr, nullptr);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(r, PT_MINION_CHILD_SPIRITS)));
  // No minion came or went, yet the height differs, so the window must still hear of it.
  EXPECT_EQ(Changed(r), 1u);
  FrameNotifyParent(header, 6, (void *)1, nullptr);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(r, PT_MINION_CHILD_SPIRITS)));
  FrameDestroy(r);
}

}  // namespace
