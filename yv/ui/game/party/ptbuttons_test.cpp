// The remove and leave buttons: what they allow and what their tooltips
// say, by leadership, lock and selection.
#include "yv/ui/game/party/ptbuttons.h"

#include "yv/ui/game/party/pt_test.h"

namespace {

// Creates action buttons against a test world and checks visibility, enabled state and tooltip ids
// through frame calls and messages. Both tests walk a table of cases: they set the world first,
// create the buttons, send a selection or a lock message, compare, and destroy the buttons before
// the next case.
class PtButtonTest : public PtTest {
protected:
  // The child code is type + 1, so remove gets 1 and leave gets 2 and both can live under one
  // host. The type itself travels in the pointer-sized create param.
  uint32_t Button(uint32_t type) {
    return FrameCreate(m_host, 0x300, (int32_t)type + 1, PtButtonProc, (void *)(uintptr_t)type,
                       nullptr);
  }
  static uint32_t Tooltip(uint32_t button) {
    uint32_t text = 0;
    FrameSendMessage(button, PARTY_BUTTON_MSG_GET_TOOLTIP, nullptr, &text);
    return text;
  }
};

// The tooltip is checked along with the enabled flag because a disabled button can carry 1209,
// 51806 or 51805, depending on why it refuses.
TEST_F(PtButtonTest, RemoveFollowsLeaderAndSelection) {
  const uint32_t SELF = 1, OTHER = 2;
  const struct {
    const char *name;
    bool leader;
    PartySelection selection;
    bool enabled;
    uint32_t tooltip;
  } CASES[] = {
      {"nothing selected", true, {}, false, 1209},
      {"leader, another player", true, {MEMBER_TYPE_PLAYER, 1, OTHER}, true, 1209},
      {"leader, himself", true, {MEMBER_TYPE_PLAYER, 1, SELF}, false, 1209},
      {"member, a player", false, {MEMBER_TYPE_PLAYER, 1, OTHER}, false, 51806},
      {"member, a henchman", false, {MEMBER_TYPE_HENCHMAN, 1, 40}, false, 51806},
      {"member, an invitation", false, {MEMBER_TYPE_INVITE_OUT, 1, 9}, false, 51806},
      {"leader, an invitation sent", true, {MEMBER_TYPE_INVITE_OUT, 1, 9}, true, 1211},
      {"member, own hero", false, {MEMBER_TYPE_HERO, 1, SELF << 16 | 200}, true, 1209},
      {"leader, another's hero", true, {MEMBER_TYPE_HERO, 1, OTHER << 16 | 200}, false, 51805},
      {"unselected record", true, {MEMBER_TYPE_PLAYER, 0, OTHER}, false, 1209},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.leader = c.leader;
    uint32_t button = Button(PARTY_BUTTON_REMOVE);
    FrameSendMessage(button, PARTY_BUTTON_MSG_SELECTION, (void *)&c.selection, nullptr);
    EXPECT_EQ(FrameIsEnabled(button), c.enabled);
    EXPECT_EQ(Tooltip(button), c.tooltip);
    EXPECT_TRUE(FrameIsShown(button));
    FrameDestroy(button);
  }
}

TEST_F(PtButtonTest, LeaveShowsForAnUnlockedPartyOfTwo) {
  const struct {
    uint32_t members;
    bool locked, shown;
  } CASES[] = {{1, false, false}, {2, false, true}, {2, true, false}, {8, false, true}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::to_string(c.members) + (c.locked ? " locked" : ""));
    m_world.members = c.members;
    m_world.locked = c.locked;
    uint32_t leave = Button(PARTY_BUTTON_LEAVE);
    uint32_t remove = Button(PARTY_BUTTON_REMOVE);
    EXPECT_EQ(FrameIsShown(leave), c.shown);
    EXPECT_EQ(Tooltip(leave), 39942u);
    // The lock hides the remove button too.
    EXPECT_EQ(FrameIsShown(remove), !c.locked);
    // And lifting it shows both again.
    m_world.locked = false;
    // The world has to change before the message goes out: the buttons ignore its field and ask
    // isLocked again, so the reverse order would leave them hidden.
    Send(UI_MSG_PARTY_LOCK, {0});
    EXPECT_EQ(FrameIsShown(leave), c.members >= 2);
    EXPECT_TRUE(FrameIsShown(remove));
    FrameDestroy(leave);
    FrameDestroy(remove);
  }
}

}  // namespace
