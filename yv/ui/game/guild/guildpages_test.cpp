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
#include "base/os/ostime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/guild/cli/guildfixture_test.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/guild/guildalliance.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildmotd.h"
#include "yv/ui/game/guild/guildtrans.h"

namespace {

// Tests the guild window's pages end to end: records shaped like the server's go into the guild
// client, its broadcasts reach real frames, and the tests look at those frames and at what was
// sent back. GuildPagesTest swaps the client's send, broadcast and player name and the UI's error
// box for callbacks that write into a World, reached through a global pointer set before they are
// installed. Two derived fixtures add a gold amount and an alliance with several guilds. Table
// tests beside them call the deciding functions directly, without opening a page.
TEST(GuildGuestTimeTest, RemainingHoursRoundUpAndTheLastHourCountsMinutes) {
  // Elapsed minutes out of 480. At 419 there are 61 left, which rounds up to 2 hours; at 420
  // exactly 60, still 1 hour; at 421 the text switches to 59 minutes. From 480 on the value stays
  // 0, and 5000 shows that the subtraction does not wrap.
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

// Collects what leaves the client and the UI during one test. It is a member of the fixture, so
// each test starts with empty lists.
struct World {
  // One inner vector for each message, holding a copy of its fields; the first field is the
  // message number.
  std::vector<std::vector<MsgFieldValue>> sent;
  std::vector<std::u16string> names;  // the invitations' name fields, copied while they live
  std::vector<std::u16string> boxes;
};
// The service callbacks capture nothing, so they find the running test's World through this
// pointer.
World *g_world;
// Serves TravelCatcher in the same way; the one test that uses it points it at a local vector.
std::vector<std::pair<uint32_t, uint32_t>> *g_travel;  // {message, first GUID byte}

class GuildPagesTest : public UiCtlTest {
protected:
  // Both service tables go in before the transaction manager and the context are created, and
  // TearDown takes the managers away before the services.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    // Starts from a copy of the table the call hands back, so the entries not replaced below keep
    // their values.
    m_guild = *GuildCliSetServices(nullptr);
    m_guild.send = [](const MsgFieldValue *fields, uint32_t count) {
      g_world->sent.push_back({fields, fields + count});
      uint32_t id = (uint32_t)fields[0];
      // Field 2 of message 180 is a pointer to a name. The copy of the fields above keeps just the
      // address, so the string itself has to be copied during the call.
      if (id == 180 && count > 2)
        g_world->names.push_back((const char16_t *)fields[2]);
    };
    // Goes on to the frames, so a page reacts to a record in the course of Feed.
    m_guild.broadcast = [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    };
    m_guild.characterName = [] { return (const char16_t *)u"Mira Fen"; };
    GuildCliSetServices(&m_guild);
    m_ui.errorBox = [](uint32_t, int32_t, const char16_t *coded, bool, bool) -> uint32_t {
      // Keeps the coded text instead of opening a box, and returns 0 in place of a frame.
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
    // The page goes first, while the client, the managers and the services its procs use are still
    // there.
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
  // Picks the handler by the record's first four bytes, little-endian, and hands it the whole
  // record with that number still in front.
  static void Feed(const GuildRecord &r) {
    GuildCliRecvProc proc = GuildCliGetRecvProc(ByteGetLe32(r.bytes.data()));
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_TRUE(proc);
    proc(r.bytes.data(), nullptr);
  }
  // Describes guild 7 first and then makes it the player's own at the given rank. Its GUID is
  // built from 0x11, the value by which later records name it.
  static void Join(uint32_t rank) {
    Feed(GuildRecord(291).U(7).G(0x11).S(u"Lions", GUILD_NAME_CHARS).S(u"TAG", 6).U(1).Cape(100)
             .U(4).U(0).U(0));
    Feed(GuildRecord(283).U(7).G(0x11).U(rank));
  }
  // Different fill bytes give different GUIDs, so calls with 0x21 and 0x22 make two separate
  // invitations.
  static void Invitation(uint8_t fill, uint32_t kind, uint32_t minutes = 0) {
    Feed(GuildRecord(294).G(fill).S(u"Bears", GUILD_NAME_CHARS).S(u"BR", 6).S(u"Osk", 20)
             .U(minutes).U(0).U(kind));
  }
  uint32_t Child(uint32_t code) { return FrameGetChild(m_page, (int32_t)code); }
  // Notifies the page as the button would, bypassing the button itself. It works on a disabled
  // button too, so tests check the enabled state separately.
  void Click(uint32_t code) {
    FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }

  World m_world;
  // The setters get the address of this table and of the next one; TearDown unsets both before the
  // fixture dies.
  GuildCliServices m_guild = {};
  GuildUiServices m_ui = {};
  // Zero means no page is open. TearDown destroys a page left here, so a test that destroys its
  // own has to clear this.
  uint32_t m_page = 0;
};

TEST_F(GuildPagesTest, MotdButtonsOnlyAboveRankThree) {
  // Ranks on both sides of the limit of 4, with a new page for each because the buttons are set up
  // on create.
  for (uint32_t rank : {3u, 4u, 5u}) {
    SCOPED_TRACE(rank);
    Join(rank);
    m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
    for (uint32_t code : {GUILD_MOTD_CHILD_BTN_EDIT, GUILD_MOTD_CHILD_BTN_SUBMIT,
                          GUILD_MOTD_CHILD_BTN_CANCEL})
      EXPECT_EQ(FrameIsShown(Child(code)), rank > 3);
    EXPECT_EQ(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_EDIT)), rank > 3);
    // Even a rank that may edit starts in reading mode: Submit is disabled and the box locked
    // until Edit is pressed.
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_SUBMIT)));
    EXPECT_TRUE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
    FrameDestroy(m_page);
    // Cleared so that TearDown does not destroy the same frame again.
    m_page = 0;
  }
}

// The buttons stand on the title's row at the top, clear of the author
// line and the text at the bottom.
TEST_F(GuildPagesTest, MotdButtonsStandOnTheTitlesRow) {
  Join(5);
  m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
  FrameSetRect(m_page, {0, 0}, {400, 300});
  // Lets the layout run; the positions read below depend on it.
  Steps();
  FramePoint button, buttonSize, edit, editSize;
  FrameGetPlacement(Child(GUILD_MOTD_CHILD_BTN_EDIT), &button, &buttonSize, nullptr, nullptr);
  FrameGetPlacement(Child(GUILD_MOTD_CHILD_EDIT), &edit, &editSize, nullptr, nullptr);
  // The page is 300 high, so 150 is its middle.
  EXPECT_GT(button.y, 150.0f);  // y grows upwards
  EXPECT_GE(button.y, edit.y + editSize.y);
}

TEST_F(GuildPagesTest, DemotionWhileEditingCancels) {
  Join(4);
  m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
  // Opens an edit at the lowest rank that may; the next two checks make sure the demotion below
  // really interrupts one.
  Click(GUILD_MOTD_CHILD_BTN_EDIT);
  EXPECT_FALSE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
  EXPECT_TRUE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_SUBMIT)));
  Feed(GuildRecord(288).U(3));
  // The record carried rank 3. The pane has to press Cancel before hiding the buttons, or the box
  // would stay open for typing.
  EXPECT_FALSE(FrameIsShown(Child(GUILD_MOTD_CHILD_BTN_EDIT)));
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_MOTD_CHILD_BTN_CANCEL)));
  EXPECT_TRUE(CtlEditIsReadOnly(Child(GUILD_MOTD_CHILD_EDIT)));
}

TEST_F(GuildPagesTest, ARefusedSubmitShowsTheRankError) {
  Join(4);
  m_page = FrameCreate(m_parent, 0, 5, GuildMotdProc, nullptr, nullptr);
  // A refusal nobody waits for shows nothing.
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  // No submit has been made, so the pending flag is still false and the pane drops the refusal.
  EXPECT_TRUE(m_world.boxes.empty());
  Click(GUILD_MOTD_CHILD_BTN_EDIT);
  // Replaces the text that pressing Edit loaded from the client, as typing would.
  CtlEditSetText(Child(GUILD_MOTD_CHILD_EDIT), u"Raid at nine");
  Click(GUILD_MOTD_CHILD_BTN_SUBMIT);
  ASSERT_EQ(m_world.sent.size(), 1u);
  // First field is the message number, second the transaction id. That 0 is why the refusal below
  // carries 0 as well.
  EXPECT_EQ(m_world.sent[0][0], 189u);
  EXPECT_EQ(m_world.sent[0][1], 0u);  // no transaction of the manager
  // The server refuses: the player was demoted meanwhile.
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  // The box shows the text for code 25, looked up through the same call the page uses.
  EXPECT_EQ(m_world.boxes,
            std::vector<std::u16string>{TextEncodeId(CommCliGetCodeTextId(GUILD_MOTD_REFUSED_RANK))});
  Feed(GuildRecord(309).U(0).U(GUILD_MOTD_REFUSED_RANK));
  // The first answer used up the pending flag, so the same refusal again adds no second box.
  EXPECT_EQ(m_world.boxes.size(), 1u);
}

TEST_F(GuildPagesTest, APendingAcceptBlocksAcceptNotDecline) {
  Join(5);
  // Two alliance invitations and one guest invitation; the page opened below asks for the alliance
  // kind, so its list must hold two.
  Invitation(0x21, GUILD_INVITE_KIND_ALLIANCE);
  Invitation(0x22, GUILD_INVITE_KIND_ALLIANCE);
  Invitation(0x23, GUILD_INVITE_KIND_GUEST);
  m_page = FrameCreate(m_parent, 0, 5, GuildInvitationListProc,
                       (void *)(uintptr_t)GUILD_INVITE_KIND_ALLIANCE, nullptr);
  uint32_t list = Child(GUILD_INVITE_LIST_CHILD_LIST);
  uint32_t first = 0, code = 0;
  // Returns the item's frame and its code. The code is the starting point for the next step
  // through the list, and later the key for selecting.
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
  // The request is still unanswered, so the entry it belongs to can be neither accepted again nor
  // declined.
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_FALSE(FrameIsEnabled(decline));
  CtlFrameListSelectItem(list, secondSlot);
  // One open accept blocks accepting the other invitation too, while declining that one stays
  // possible.
  EXPECT_FALSE(FrameIsEnabled(accept));
  EXPECT_TRUE(FrameIsEnabled(decline));
  // A refusal frees both entries again.
  Feed(GuildRecord(309).U(1).U(26));
  // The refusal named transaction 1, the one the accept opened. The second entry is still selected
  // here.
  EXPECT_TRUE(FrameIsEnabled(accept));

  CtlFrameListSelectItem(list, firstSlot);
  // The entry that was being accepted can be declined again, so its own block is gone as well.
  EXPECT_TRUE(FrameIsEnabled(decline));
}

}  // namespace

namespace {

// Read by a callback without captures, hence static. The value outlives a test, so each test sets
// it before inviting.
uint32_t s_gold;

class GuildInviteEditTest : public GuildPagesTest {
protected:
  void SetUp() override {
    GuildPagesTest::SetUp();
    // Installed after the base setup and removed before the base teardown, so the gold source
    // spans just the life of this fixture's page.
    GuildInviteSetGoldProc([] { return s_gold; });
  }
  void TearDown() override {
    GuildInviteSetGoldProc(nullptr);
    GuildPagesTest::TearDown();
  }
  // Plays the whole input: open the editor, type a name, press Enter. The button must be disabled
  // while the box is empty and enabled once there is a name.
  void TypeAndInvite(uint32_t type, const char16_t *name) {
    m_page = FrameCreate(m_parent, 0, 5, GuildInviteEditProc, (void *)(uintptr_t)type, nullptr);
    uint32_t edit = Child(GUILD_INVITE_EDIT_CHILD_EDIT);
    EXPECT_FALSE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
    CtlEditSetText(edit, name);
    // Sent by hand so that the page looks at the new text, as it would after typing.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  }
};

TEST_F(GuildInviteEditTest, ShortGoldIsToldBeforeAnythingIsSent) {
  Join(5);
  // An amount that is too small for the invitation, so the page has to stop before the client
  // sends.
  s_gold = 999;
  TypeAndInvite(GUILD_INVITE_TYPE_GUILD, u"Bears");
  EXPECT_TRUE(m_world.sent.empty());
  // The expected text is built like the page's own: the price as a coded parameter, then the typed
  // name as a literal.
  EXPECT_EQ(m_world.boxes,
            std::vector<std::u16string>{TextEncodeIdArgs(
                28231, TEXT_PARAM_CODED_FIRST, ItemCliFormatGold(1, 0),
                TEXT_PARAM_LITERAL_FIRST + 1, u"Bears", 0u)});
}

TEST_F(GuildInviteEditTest, AMemberInviteAsksWithTheCostThenSends) {
  Join(5);
  // Enough gold, so the page goes on to its question.
  s_gold = 5000;
  TypeAndInvite(GUILD_INVITE_TYPE_MEMBER, u"Tavi Ren");
  uint32_t question = Child(GUILD_INVITE_EDIT_CHILD_QUESTION);
  ASSERT_TRUE(question);
  // Enter alone sends nothing; the message waits for the answer to the question.
  EXPECT_TRUE(m_world.sent.empty());
  // Answers in the name of the dialog, which reports to the page as its parent.
  FrameNotifyParent(question, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  ASSERT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(m_world.names, std::vector<std::u16string>{u"Tavi Ren"});
  // After the send the editor is back at its start: empty text and a disabled button.
  EXPECT_EQ(CtlEditGetTextLength(Child(GUILD_INVITE_EDIT_CHILD_EDIT)), 0u);
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_INVITE_EDIT_CHILD_BUTTON)));
}

}  // namespace

namespace {

TEST(GuildAllianceButtonsTest, RequestsFollowTheTable) {
  // Short names for the child codes, to keep each table row readable.
  enum { T = GUILD_ALLIANCE_CHILD_TRAVEL, K = GUILD_ALLIANCE_CHILD_KICK,
         L = GUILD_ALLIANCE_CHILD_LEAVE, H = GUILD_ALLIANCE_CHILD_LEAVE_HALL,
         C = GUILD_ALLIANCE_CHILD_CANCEL };
  struct Case {
    const char *what;
    GuildAllianceState state;
    // Shown and enabled are listed apart because a button may be visible yet disabled. A member
    // guild of level 10 shows Travel without enabling it, while the same button is enabled in the
    // rows with level 45.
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
    // The child codes serve as indices into both arrays of the result.
    for (int code : {K, L, H, C, T}) {
      if (b.shown[code])
        shown.push_back(code);
      if (b.enabled[code])
        enabled.push_back(code);
    }
    // The rows list buttons in reading order and the loop gathers them in another, so both sides
    // are sorted before they are compared.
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
  // Without an invitation the list does not exist at all, which is why the test asks for the child
  // and not for its visibility.
  EXPECT_FALSE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Invitation(0x31, GUILD_INVITE_KIND_ALLIANCE);
  EXPECT_TRUE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Invitation(0x32, GUILD_INVITE_KIND_ALLIANCE);
  Feed(GuildRecord(295).G(0x31).U(GUILD_INVITE_KIND_ALLIANCE));
  // The record took away the invitation from 0x31; the one from 0x32 remains and keeps the list
  // alive.
  EXPECT_TRUE(Child(GUILD_ALLIANCE_CHILD_INVITES));
  Feed(GuildRecord(295).G(0x32).U(GUILD_INVITE_KIND_ALLIANCE));
  // With the last invitation gone the list is destroyed.
  EXPECT_FALSE(Child(GUILD_ALLIANCE_CHILD_INVITES));
}

// The page shows the cape of the alliance's leading guild once one leads.
TEST_F(GuildPagesTest, AllianceTabardShowsTheLeadingGuildsCape) {
  Join(5);
  Feed(GuildRecord(291).U(9).G(0x22).S(u"Owls", GUILD_NAME_CHARS).S(u"OW", 6).U(30).Cape(100)
           .U(4).U(0).U(0));
  m_page = FrameCreate(m_parent, 0, 5, GuildAlliancePageProc, nullptr, nullptr);
  ASSERT_TRUE(Child(GUILD_ALLIANCE_CHILD_TABARD));
  // The frame exists from the start but stays hidden, as guild 9 is known to the client without
  // leading an alliance yet.
  EXPECT_FALSE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_TABARD)));
  Feed(GuildRecord(281).U(9).G(0x22).U(GUILD_ALLIANCE_KIND_LEADER).U(0));
  EXPECT_TRUE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_TABARD)));
  // Starts at 0 and is filled in through the message, so a value other than 0 shows that the
  // tabard has received a cape.
  uint32_t id = 0;
  FrameSendMessage(Child(GUILD_ALLIANCE_CHILD_TABARD), UI_TABARD_MSG_GET_ID, &id, nullptr);
  EXPECT_NE(id, 0u);
}

// The alliance page's list, fed with the guild client's records: the own
// guild Lions (7) leads; Owls (9) and Bats (10) are members, Crows (11)
// invited.
class GuildAllianceListTest : public GuildPagesTest {
protected:
  // Opened before the base setup and closed after the base teardown, so it is there for as long as
  // a page may read from it.
  HArchive m_archive = nullptr;
  void SetUp() override {
    // The tabards' art cache reads the default archive: an empty one here.
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    GuildPagesTest::SetUp();
  }
  void TearDown() override {
    GuildPagesTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  // Two different packed dates, so a mix-up between joining and inviting would show in the
  // expected texts.
  static constexpr uint32_t JOINED = 0x2a41f, INVITED = 0x2a500;
  // The tag comes from the name: Owls gets TO, Bats gets TB. Feeding the same id again updates
  // that guild.
  static void Guild(uint32_t id, uint8_t fill, const std::u16string &name, uint32_t level = 30,
                    uint32_t faction = 1, uint32_t points = 0) {
    Feed(GuildRecord(291).U(id).G(fill).S(name, GUILD_NAME_CHARS).S(u"T" + name.substr(0, 1), 6)
             .U(level).Cape(100).U(faction).U(points).U(0));
  }
  // Gives a guild its standing in the alliance. Leaving the date at 0 stands for no date, and the
  // entry then hides its date line.
  static void Ally(uint32_t id, uint8_t fill, uint32_t kind, uint32_t date = 0) {
    Feed(GuildRecord(281).U(id).G(fill).U(kind).U(date));
  }
  void Open() {
    m_page = FrameCreate(m_parent, 0, 5, GuildAlliancePageProc, nullptr, nullptr);
    // Size and steps are needed because Kinds reads the order of the categories from their
    // laid-out positions.
    FrameSetRect(m_page, {0, 0}, {700, 560});
    Steps();
  }
  uint32_t List() { return Child(GUILD_ALLIANCE_CHILD_LIST); }
  uint32_t Category(uint32_t kind) { return FrameGetChild(List(), (int32_t)kind); }
  uint32_t Count(uint32_t kind) {
    // Starts at a value no real count has, so a message that goes unanswered cannot pass for a
    // count of 0.
    uint32_t count = ~0u;
    FrameSendMessage(Category(kind), GUILD_ALLIANCE_CAT_MSG_COUNT, &count, nullptr);
    return count;
  }
  // Entries are keyed by guild id inside the category's list, so the same guild has to be looked
  // up under its current kind.
  uint32_t Entry(uint32_t kind, uint32_t guildId) {
    return CtlFrameListGetItemFrameId(
        FrameGetChild(Category(kind), GUILD_ALLIANCE_CAT_CHILD_LIST), guildId);
  }
  // The kinds of the categories from the top down.
  std::vector<uint32_t> Kinds() {
    // Runs the layout first, since a category that was just added or removed shifts the others.
    Steps();
    std::vector<std::pair<float, uint32_t>> at;
    for (uint32_t kind = 0; kind < 8; ++kind)
      if (uint32_t c = Category(kind)) {
        FramePoint pos, size;
        FrameGetPlacement(c, &pos, &size, nullptr, nullptr);
        // Height is negated because y grows upwards: a category at 500 becomes -500 and sorts
        // ahead of one at 300, which puts the topmost first.
        at.push_back({-pos.y, kind});
      }
    std::sort(at.begin(), at.end());
    std::vector<uint32_t> kinds;
    for (auto &a : at)
      kinds.push_back(a.second);
    return kinds;
  }
  static std::u16string Coded(uint32_t text) {
    TArray<char16_t> coded(16);
    CtlTextGetCodedText(text, &coded);
    // An empty array yields an empty string here, without a read through its pointer.
    return coded.Count() ? std::u16string(coded.Ptr()) : u"";
  }
  // Guild descriptions come before the standings that refer to them. Owls has a level of 45,
  // points and a joining date; Bats keeps level 30 and no date, which later tests use as the
  // opposite case.
  void Alliance(uint32_t rank) {
    Join(rank);
    Guild(9, 0x22, u"Owls", 45, 1, 1200);
    Guild(10, 0x23, u"Bats");
    Guild(11, 0x24, u"Crows");
    Ally(7, 0x11, GUILD_ALLIANCE_KIND_LEADER);
    Ally(9, 0x22, GUILD_ALLIANCE_KIND_MEMBER, JOINED);
    Ally(10, 0x23, GUILD_ALLIANCE_KIND_MEMBER);
    Ally(11, 0x24, GUILD_ALLIANCE_KIND_INVITED, INVITED);
  }
};

TEST_F(GuildAllianceListTest, GuildsByStandingWithTheirTextsAndCounts) {
  Alliance(5);
  Open();
  // From the top down: leader 3, members 2, invited 1.
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(Count(GUILD_ALLIANCE_KIND_LEADER), 1u);
  EXPECT_EQ(Count(GUILD_ALLIANCE_KIND_MEMBER), 2u);
  // Members by name: Bats before Owls.
  uint32_t first = 0, code = 0;
  CtlFrameListGetRelativeItem(FrameGetChild(Category(2), GUILD_ALLIANCE_CAT_CHILD_LIST),
                              CTL_FRAMELIST_FIRST, 0, &first, &code);
  // Owls has the lower id and was fed first, so finding Bats in front shows that the name decides
  // the order.
  EXPECT_EQ(code, 10u);

  const uint32_t owls = Entry(GUILD_ALLIANCE_KIND_MEMBER, 9);
  ASSERT_TRUE(owls);
  EXPECT_EQ(Coded(FrameGetChild(owls, GUILD_ALLIANCE_ENTRY_CHILD_TITLE)),
            TextEncodeIdArgs(510, TEXT_PARAM_LITERAL_FIRST, u"Owls", TEXT_PARAM_LITERAL_FIRST + 1,
                             u"TO", 0u));
  EXPECT_EQ(Coded(FrameGetChild(owls, GUILD_ALLIANCE_ENTRY_CHILD_FACTION)),
            TextEncodeIdArgs(34456, TEXT_PARAM_NUM_FIRST, 1200u, 0u));
  struct Case {
    uint32_t kind, guildId, text, date;
  } dates[] = {
      {GUILD_ALLIANCE_KIND_MEMBER, 9, 566, JOINED},
      {GUILD_ALLIANCE_KIND_INVITED, 11, 31678, INVITED},
      {GUILD_ALLIANCE_KIND_MEMBER, 10, 0, 0},  // no date: hidden
  };
  for (const Case &c : dates) {
    SCOPED_TRACE(c.guildId);
    const uint32_t date = FrameGetChild(Entry(c.kind, c.guildId), GUILD_ALLIANCE_ENTRY_CHILD_DATE);
    ASSERT_TRUE(date);
    // Bats has no date: its date child still exists but is hidden.
    EXPECT_EQ(FrameIsShown(date), c.date != 0);
    if (c.date) {
      EXPECT_EQ(Coded(date),
                TextEncodeIdArgs(c.text, TEXT_PARAM_CODED_FIRST,
                                 ConstTimeFormatDateNumeric(TimePackedToFileTime(c.date), 1), 0u));
    }
  }

  // Guild information refreshes the entry's faction points.
  Guild(9, 0x22, u"Owls", 45, 1, 1300);
  // The handle is the one fetched before the update, so the entry must have been changed in place
  // and not built anew.
  EXPECT_EQ(Coded(FrameGetChild(owls, GUILD_ALLIANCE_ENTRY_CHILD_FACTION)),
            TextEncodeIdArgs(34456, TEXT_PARAM_NUM_FIRST, 1300u, 0u));
}

TEST_F(GuildAllianceListTest, AGuildMovesWithItsStandingAndEmptyCategoriesGo) {
  Alliance(4);  // an officer: no guild view, the invited category may go
  Open();
  // Crows accept: the invited category empties and goes.
  Ally(11, 0x24, GUILD_ALLIANCE_KIND_MEMBER, JOINED);
  // Crows was the one invited guild, so its category goes once it becomes a member.
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(Count(GUILD_ALLIANCE_KIND_MEMBER), 3u);
  EXPECT_TRUE(Entry(GUILD_ALLIANCE_KIND_MEMBER, 11));
  Feed(GuildRecord(282).G(0x22));
  Feed(GuildRecord(282).G(0x23));
  // Record 282 removes a guild by its GUID. Owls and Bats are gone, and Crows is the member left
  // out of three.
  EXPECT_EQ(Count(GUILD_ALLIANCE_KIND_MEMBER), 1u);
  Feed(GuildRecord(282).G(0x24));
  // The member category goes with its last guild, leaving the leader's.
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3}));
}

// The leader keeps the invited category, with the invite editor, even when
// nobody is invited.
TEST_F(GuildAllianceListTest, TheLeaderKeepsTheInvitedCategory) {
  Join(5);
  Guild(7, 0x11, u"Lions", 30, 1);
  Guild(9, 0x22, u"Owls");
  Ally(7, 0x11, GUILD_ALLIANCE_KIND_LEADER);
  Ally(9, 0x22, GUILD_ALLIANCE_KIND_MEMBER);
  Open();
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2, 1}));
  // No guild is invited here, so the category stands for the sake of the editor inside it.
  EXPECT_TRUE(FrameGetChild(Category(1), GUILD_ALLIANCE_CAT_CHILD_INVITE));
  // Demoted: the empty invited category goes.
  Feed(GuildRecord(288).U(4));
  // Rank 4 no longer has the editor, and with nobody invited nothing keeps the category.
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{3, 2}));
}

TEST_F(GuildAllianceListTest, TheInvitedNoteAndEditorFollowThePlayersStanding) {
  // The first three rows each fail one condition: rank 4, level 19, faction 4. The last passes
  // with rank 5 at level 20 exactly, which fixes the level limit as inclusive.
  struct Case {
    const char *what;
    uint32_t rank, level, faction, note;
    bool editor;
  } cases[] = {
      {"not the alliance's leader", 4, 30, 1, 33164, false},
      {"a leader below guild level 20", 5, 19, 1, 33165, false},
      {"a leader without a faction", 5, 30, 4, 33162, false},
      {"a leader who may invite", 5, 20, 2, 514, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Guild(7, 0x11, u"Lions", c.level, c.faction);
    Feed(GuildRecord(283).U(7).G(0x11).U(c.rank));
    GuildAllianceInvitedView view = GuildAllianceGetInvitedView();
    EXPECT_EQ(view.noteText, c.note);
    EXPECT_EQ(view.inviteEditor, c.editor);
    // Forgets the guild, so that the next row starts from an empty client.
    GuildCliClear();
  }
  // On the page: a leader whose guild reaches level 20 gets the editor.
  Guild(7, 0x11, u"Lions", 19, 1);
  Feed(GuildRecord(283).U(7).G(0x11).U(5));
  Ally(7, 0x11, GUILD_ALLIANCE_KIND_LEADER);
  Open();
  ASSERT_TRUE(Category(1));
  EXPECT_FALSE(FrameGetChild(Category(1), GUILD_ALLIANCE_CAT_CHILD_INVITE));
  // Raises the level from 19 to 20 while the page is open; the category has to add the editor
  // without being reopened.
  Feed(GuildRecord(297).U(7).U(20));
  EXPECT_TRUE(FrameGetChild(Category(1), GUILD_ALLIANCE_CAT_CHILD_INVITE));
}

// Selecting an entry highlights it and sets the page's buttons; a click on
// another category's entry moves the one selection there.
TEST_F(GuildAllianceListTest, OneSelectionAcrossTheCategories) {
  Alliance(5);
  Open();
  // The first entry of the first shown category starts selected: the own
  // guild, leading, which may not leave.
  const uint32_t lions = Entry(GUILD_ALLIANCE_KIND_LEADER, 7);
  // The title's color tells a selected entry from the others; the first value marks selection, the
  // one checked for the same title further down its absence.
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(lions, GUILD_ALLIANCE_ENTRY_CHILD_TITLE)), 0xFFFFEAB8u);
  EXPECT_FALSE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_KICK)));

  const uint32_t crows = Entry(GUILD_ALLIANCE_KIND_INVITED, 11);
  // An entry asks to be selected through its parent, so the page can clear the selection held in
  // another category.
  FrameNotifyParent(crows, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(lions, GUILD_ALLIANCE_ENTRY_CHILD_TITLE)), 0xFFF0F0F0u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(crows, GUILD_ALLIANCE_ENTRY_CHILD_TITLE)), 0xFFFFEAB8u);
  EXPECT_TRUE(GmCtlSelectionGetState(FrameGetChild(crows, GUILD_ALLIANCE_ENTRY_CHILD_SELECTION)) &
              GM_CTL_SELECTION_SELECTED);
  // The leader may take back the invitation of the selected guild.
  EXPECT_TRUE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_CANCEL)));
  EXPECT_TRUE(FrameIsEnabled(Child(GUILD_ALLIANCE_CHILD_CANCEL)));
  Click(GUILD_ALLIANCE_CHILD_CANCEL);
  const uint32_t question = Child(GUILD_ALLIANCE_CHILD_QUESTION);
  ASSERT_TRUE(question);
  FrameNotifyParent(question, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  ASSERT_EQ(m_world.sent.size(), 1u);
  // The request is on its way, so the same invitation cannot be taken back twice.
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_ALLIANCE_CHILD_CANCEL)));

  // The selected guild leaves: nothing is selected.
  Feed(GuildRecord(282).G(0x24));
  EXPECT_FALSE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_CANCEL)));
  // With no selection left there is no guild to travel to, so that button is disabled too.
  EXPECT_FALSE(FrameIsEnabled(Child(GUILD_ALLIANCE_CHILD_TRAVEL)));
}

// The own guild leaves its alliance: the others' entries go with it.
TEST_F(GuildAllianceListTest, LeavingTheAllianceEmptiesTheList) {
  // Rank 3 is enough here, as the player only watches the alliance break up.
  Alliance(3);
  Open();
  Feed(GuildRecord(282).G(0x11));
  EXPECT_FALSE(Category(GUILD_ALLIANCE_KIND_MEMBER));
  EXPECT_FALSE(Category(GUILD_ALLIANCE_KIND_INVITED));
  // The own guild keeps its entry in the leader category even without an alliance.
  EXPECT_TRUE(Entry(GUILD_ALLIANCE_KIND_LEADER, 7));
}

// Travel goes to the game frame, which starts it: a double click on a guild
// of level 40 or more asks for its hall by the guild's GUID.
int32_t TravelCatcher(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_TRAVEL_KEY && param)
    g_travel->push_back({hdr->msgId, ((const uint8_t *)param)[0]});
  else if (hdr->msgId == UI_MSG_TRAVEL_SIMPLE || hdr->msgId == 0x10000090)
    g_travel->push_back({hdr->msgId, 0});
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GuildAllianceListTest, ADoubleClickTravelsToTheGuildsHall) {
  std::vector<std::pair<uint32_t, uint32_t>> travel;
  // Points at a local vector, so the catcher has to be destroyed before the test returns.
  g_travel = &travel;
  const uint32_t catcher = FrameCreate(m_parent, 0, 9, TravelCatcher, nullptr, nullptr);
  // The catcher sees these broadcasts because it registers for them, as the game frame would.
  for (uint32_t msg : {(uint32_t)UI_MSG_TRAVEL_KEY, (uint32_t)UI_MSG_TRAVEL_SIMPLE, 0x10000090u})
    FrameRegisterMessage(catcher, msg);
  Alliance(3);
  Open();
  ASSERT_TRUE(Child(GUILD_ALLIANCE_CHILD_TRAVEL));
  // Bats are below level 40: no travel.
  const uint32_t bats = Entry(GUILD_ALLIANCE_KIND_MEMBER, 10);
  // Selection comes first and activation second, the order in which a double click delivers them.
  FrameNotifyParent(bats, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  FrameNotifyParent(bats, GUILD_ALLIANCE_NOTIFY_ACTIVATE, nullptr, nullptr);
  // Bats has the default level of 30, short of the required 40.
  EXPECT_TRUE(travel.empty());
  const uint32_t owls = Entry(GUILD_ALLIANCE_KIND_MEMBER, 9);
  FrameNotifyParent(owls, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  FrameNotifyParent(owls, GUILD_ALLIANCE_NOTIFY_ACTIVATE, nullptr, nullptr);
  // 0x22 is the fill byte of Owls' GUID, while its guild id is 9; travel is therefore asked for by
  // GUID.
  EXPECT_EQ(travel, (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TRAVEL_KEY, 0x22}}));
  // The member entries' whisper reaches the game view the same way.
  GuildUiSvc().whisper(u"Osk");
  GuildUiSvc().leaveGuildHall();
  // One message from the double click and one for each of the two service calls, in the order they
  // were made.
  EXPECT_EQ(travel.size(), 3u);
  EXPECT_EQ(travel[1].first, 0x10000090u);
  EXPECT_EQ(travel[2].first, (uint32_t)UI_MSG_TRAVEL_SIMPLE);
  FrameDestroy(catcher);
}

}  // namespace

