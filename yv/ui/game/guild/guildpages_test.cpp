// The invitation lists and the message of the day against the guild client,
// fed with the server's records, on the UI kit's rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/guild/cli/guildfixture_test.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/guild/guildalliance.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildmotd.h"
#include "yv/ui/game/guild/guildtrans.h"

namespace {

TEST(GuildGuestTimeTest, RemainingHoursRoundUpAndTheLastHourCountsMinutes) {
  struct Case {
    uint32_t elapsed, text, value;
  } cases[] = {
      {0, GUILD_TEXT_HOURS_LEFT, 8},     {419, GUILD_TEXT_HOURS_LEFT, 2},
      {420, GUILD_TEXT_HOURS_LEFT, 1},   {421, GUILD_TEXT_MINUTES_LEFT, 59},
      {479, GUILD_TEXT_MINUTES_LEFT, 1}, {480, GUILD_TEXT_MINUTES_LEFT, 0},
      {5000, GUILD_TEXT_MINUTES_LEFT, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    GuildGuestTime t = GuildGuestTimeLeft(c.elapsed);
    EXPECT_EQ(t.textId, c.text);
    EXPECT_EQ(t.value, c.value);
  }
}

struct World {
  std::vector<std::vector<MsgFieldValue>> sent;
  std::vector<std::u16string> names;  // the invitations' name fields, copied while they live
  std::vector<std::u16string> boxes;
};
World *g_world;

class GuildPagesTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    m_guild = *GuildCliSetServices(nullptr);
    m_guild.send = [](const MsgFieldValue *fields, uint32_t count) {
      g_world->sent.push_back({fields, fields + count});
      uint32_t id = (uint32_t)fields[0];
      if (id == 180 && count > 2)
        g_world->names.push_back((const char16_t *)fields[2]);
    };
    m_guild.broadcast = [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    };
    m_guild.characterName = [] { return (const char16_t *)u"Mira Fen"; };
    GuildCliSetServices(&m_guild);
    m_ui.errorBox = [](uint32_t, int32_t, const char16_t *coded, bool, bool) -> uint32_t {
      g_world->boxes.push_back(coded);
      return 0;
    };
    GuildUiSetServices(&m_ui);
    GuildTransactionMgrCreate();
    GuildUiContextCreate();
    // The pages ask the map's world and mission type: none here.
    static const MissionCliHost MISSION_HOST = {};
    MissionCliSetHost(&MISSION_HOST);
  }
  void TearDown() override {
    if (m_page)
      FrameDestroy(m_page);
    MissionCliSetHost(nullptr);
    GuildUiContextDestroy();
    GuildTransactionMgrDestroy();
    GuildUiSetServices(nullptr);
    GuildCliClear();
    GuildCliSetServices(nullptr);
    UiCtlTest::TearDown();
  }
  static void Feed(const GuildRecord &r) {
    GuildCliRecvProc proc = GuildCliGetRecvProc(ByteGetLe32(r.bytes.data()));
    ASSERT_TRUE(proc);
    proc(r.bytes.data(), nullptr);
  }
  static void Join(uint32_t rank) {
    Feed(GuildRecord(291).U(7).G(0x11).S(u"Lions", GUILD_NAME_CHARS).S(u"TAG", 6).U(1).Cape(100)
             .U(4).U(0).U(0));
    Feed(GuildRecord(283).U(7).G(0x11).U(rank));
  }
  static void Invitation(uint8_t fill, uint32_t kind, uint32_t minutes = 0) {
    Feed(GuildRecord(294).G(fill).S(u"Bears", GUILD_NAME_CHARS).S(u"BR", 6).S(u"Osk", 20)
             .U(minutes).U(0).U(kind));
  }
  uint32_t Child(uint32_t code) { return FrameGetChild(m_page, (int32_t)code); }
  void Click(uint32_t code) {
    FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }

  World m_world;
  GuildCliServices m_guild = {};
  GuildUiServices m_ui = {};
  uint32_t m_page = 0;
};

TEST_F(GuildPagesTest, MotdButtonsOnlyAboveRankThree) {
  for (uint32_t rank : {3u, 4u, 5u}) {
    SCOPED_TRACE(rank);
    Join(rank);
    m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
    for (uint32_t code : {GUILD_MOTD_CHILD_BTN_EDIT, GUILD_MOTD_CHILD_BTN_SUBMIT,
                          GUILD_MOTD_CHILD_BTN_CANCEL})
      EXPECT_EQ(FrameIsShown(Child(code)), rank > 3);
    EXPECT_EQ(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_EDIT)), rank > 3);
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_SUBMIT)));
    EXPECT_TRUE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
    FrameDestroy(m_page);
    m_page = 0;
  }
}

TEST_F(GuildPagesTest, DemotionWhileEditingCancels) {
  Join(4);
  m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
  Click(GUILD_MOTD_CHILD_BTN_EDIT);
  EXPECT_FALSE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
  EXPECT_TRUE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_SUBMIT)));
  Feed(GuildRecord(288).U(3));
  EXPECT_FALSE(FrameIsShown(Child(GUILD_MOTD_CHILD_BTN_EDIT)));
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_CANCEL)));
  EXPECT_TRUE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
}

TEST_F(GuildPagesTest, ARefusedSubmitShowsTheRankError) {
  Join(4);
  m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
  // A refusal nobody waits for shows nothing.
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  EXPECT_TRUE(m_world.boxes.empty());
  Click(GUILD_MOTD_CHILD_BTN_EDIT);
  CtlEditSetText(Child(GUILD_MOTD_CHILD_EDIT), u"Raid at nine");
  Click(GUILD_MOTD_CHILD_BTN_SUBMIT);
  ASSERT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(m_world.sent[0][0], 189u);
  EXPECT_EQ(m_world.sent[0][1], 0u);  // no transaction of the manager
  // The server refuses: the player was demoted meanwhile.
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  EXPECT_EQ(m_world.boxes,
            std::vector<std::u16string>{TextEncodeId(CommCliGetCodeTextId(GUILD_MOTD_REFUSED_RANK))});
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  EXPECT_EQ(m_world.boxes.size(), 1u);
}

TEST_F(GuildPagesTest, APendingAcceptBlocksAcceptNotDecline) {
  Join(5);
  Invitation(0x21, GUILD_INVITE_KIND_ALLIANCE);
  Invitation(0x22, GUILD_INVITE_KIND_ALLIANCE);
  Invitation(0x23, GUILD_INVITE_KIND_GUEST);
  m_page = FrameCreate(m_parent, 0, 5, GuildInvitationListProc,
                       (void *)(uintptr_t)GUILD_INVITE_KIND_ALLIANCE, nullptr);
  uint32_t list = Child(GUILD_INVITE_LIST_CHILD_LIST);
  uint32_t first = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
  ASSERT_TRUE(first);
  uint32_t firstSlot = code, second = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, firstSlot, &second, &code);
  ASSERT_TRUE(second);
  uint32_t secondSlot = code, third = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, secondSlot, &third, &code);
  EXPECT_FALSE(third);  // the guest invitation has a list of its own
  uint32_t accept = Child(GUILD_INVITE_LIST_CHILD_ACCEPT);
  uint32_t decline = Child(GUILD_INVITE_LIST_CHILD_DECLINE);
  // The first invitation starts selected.
  EXPECT_TRUE(FrameIsEnabled(accept));
  Click(GUILD_INVITE_LIST_CHILD_ACCEPT);
  ASSERT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(m_world.sent[0][0], 181u);
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_FALSE(FrameIsEnabled(decline));
  CtlFrameListSelectItem(list, secondSlot);
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_TRUE(FrameIsEnabled(decline));
  // A refusal frees both entries again.
  Feed(GuildRecord(309).U(1).U(26));
  EXPECT_TRUE(FrameIsEnabled(accept));

  CtlFrameListSelectItem(list, firstSlot);
  EXPECT_TRUE(FrameIsEnabled(decline));
}

}  // namespace

namespace {

uint32_t s_gold;

class GuildInviteEditTest : public GuildPagesTest {
protected:
  void SetUp() override {
    GuildPagesTest::SetUp();
    GuildInviteSetGoldProc([] { return s_gold; });
  }
  void TearDown() override {
    GuildInviteSetGoldProc(nullptr);
    GuildPagesTest::TearDown();
  }
  void TypeAndInvite(uint32_t type, const char16_t *name) {
    m_page = FrameCreate(m_parent, 0, 5, GuildInviteEditProc, (void *)(uintptr_t)type, nullptr);
    uint32_t edit = Child(GUILD_INVITE_EDIT_CHILD_EDIT);
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
    CtlEditSetText(edit, name);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  }
};

TEST_F(GuildInviteEditTest, ShortGoldIsToldBeforeAnythingIsSent) {
  Join(5);
  s_gold = 999;
  TypeAndInvite(GUILD_INVITE_TYPE_GUILD, u"Bears");
  EXPECT_TRUE(m_world.sent.empty());
  EXPECT_EQ(m_world.boxes,
            std::vector<std::u16string>{TextEncodeIdArgs(
                28231, TEXT_PARAM_CODED_FIRST, ItemCliFormatGold(1, 0),
                TEXT_PARAM_LITERAL_FIRST + 1, u"Bears", 0u)});
}

TEST_F(GuildInviteEditTest, AMemberInviteAsksWithTheCostThenSends) {
  Join(5);
  s_gold = 5000;
  TypeAndInvite(GUILD_INVITE_TYPE_MEMBER, u"Tavi Ren");
  uint32_t question = Child(GUILD_INVITE_EDIT_CHILD_QUESTION);
  ASSERT_TRUE(question);
  EXPECT_TRUE(m_world.sent.empty());
  FrameNotifyParent(question, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  ASSERT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(m_world.names, std::vector<std::u16string>{u"Tavi Ren"});
  EXPECT_EQ(CtlEditGetTextLength(Child(GUILD_INVITE_EDIT_CHILD_EDIT)), 0u);
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
}

}  // namespace

namespace {

TEST(GuildAllianceButtonsTest, RequestsFollowTheTable) {
  enum { T = GUILD_ALLIANCE_CHILD_TRAVEL, K = GUILD_ALLIANCE_CHILD_KICK,
         L = GUILD_ALLIANCE_CHILD_LEAVE, H = GUILD_ALLIANCE_CHILD_LEAVE_HALL,
         C = GUILD_ALLIANCE_CHILD_CANCEL };
  struct Case {
    const char *what;
    GuildAllianceState state;
    std::vector<int> shown, enabled;
  } cases[] = {
      // leader, own, hall, active, kind, level, rank
      {"a non-leader selects his own guild", {false, true, false, true, 2, 45, 4}, {T, H}, {T, H}},
      {"standing in another hall, own guild", {false, true, true, true, 2, 45, 4}, {H}, {H}},
      {"the leader selects a member guild", {true, false, false, true, 2, 10, 5}, {T, K}, {K}},
      {"the leader selects an invited guild", {true, false, false, true, 1, 45, 5}, {T, C}, {C}},
      {"the leading guild cannot leave", {true, true, false, true, 3, 45, 5}, {T, L, H}, {T, H}},
      {"a member guild's leader may leave", {false, true, false, true, 2, 45, 5}, {T, L, H},
       {T, L, H}},
      {"a pending request blocks every button", {true, false, false, false, 2, 45, 5}, {T, K}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuildAllianceButtons b = GuildAllianceGetButtons(c.state);
    std::vector<int> shown, enabled;
    for (int code : {K, L, H, C, T}) {
      if (b.shown[code])
        shown.push_back(code);
      if (b.enabled[code])
        enabled.push_back(code);
    }
    std::vector<int> wantShown = c.shown, wantEnabled = c.enabled;
    std::sort(wantShown.begin(), wantShown.end());
    std::sort(wantEnabled.begin(), wantEnabled.end());
    std::sort(shown.begin(), shown.end());
    std::sort(enabled.begin(), enabled.end());
    EXPECT_EQ(shown, wantShown);
    EXPECT_EQ(enabled, wantEnabled);
  }
}

TEST_F(GuildPagesTest, AllianceInvitationsGetTheirListWhileThereAreAny) {
  Join(5);
  m_page = FrameCreate(m_parent, 0, 5, GuildAlliancePageProc, nullptr, nullptr);
  EXPECT_FALSE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Invitation(0x31, GUILD_INVITE_KIND_ALLIANCE);
  EXPECT_TRUE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Invitation(0x32, GUILD_INVITE_KIND_ALLIANCE);
  Feed(GuildRecord(295).G(0x31).U(GUILD_INVITE_KIND_ALLIANCE));
  EXPECT_TRUE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Feed(GuildRecord(295).G(0x32).U(GUILD_INVITE_KIND_ALLIANCE));
  EXPECT_FALSE(Child(GUILD_ALLIANCE_CHILD_INVITES));
}

// The page shows the cape of the alliance's leading guild once one leads.
TEST_F(GuildPagesTest, AllianceTabardShowsTheLeadingGuildsCape) {
  Join(5);
  Feed(GuildRecord(291).U(9).G(0x22).S(u"Owls", GUILD_NAME_CHARS).S(u"OW", 6).U(30).Cape(100)
           .U(4).U(0).U(0));
  m_page = FrameCreate(m_parent, 0, 5, GuildAlliancePageProc, nullptr, nullptr);
  ASSERT_TRUE(Child(GUILD_ALLIANCE_CHILD_TABARD));
  EXPECT_FALSE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_TABARD)));
  Feed(GuildRecord(281).U(9).G(0x22).U(GUILD_ALLIANCE_KIND_LEADER).U(0));
  EXPECT_TRUE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_TABARD)));
  uint32_t id = 0;
  FrameSendMessage(Child(GUILD_ALLIANCE_CHILD_TABARD), UI_TABARD_MSG_GET_ID, &id, nullptr);
  EXPECT_NE(id, 0u);
}

}  // namespace
