// The guild window: which page it shows, the tab it reopens on, the
// travel button and the results it routes to the transactions.
#include "yv/ui/game/guild/guildwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/guild/guildui_test.h"

namespace {

// Opens the real guild window on the UI rig, with do-nothing procedures in place of three tabs and
// of the page without a guild. Records fed to the guild client become broadcasts, the frames
// react, and the tests look at the child frames, the saved tab and the recorded boxes and travels.
// The page table and the services must be set before Open, since the window reads the table while
// it builds.
int32_t StandInPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
// Has the same body as StandInPageProc but is a function of its own, so that FrameHasClass can
// tell which page the window chose.
int32_t UnguildedPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

class GuildWinTest : public GuildUiTest {
protected:
  static inline GuildWinTest *s_win;
  GuildUiServices m_ui = {};
  std::vector<std::u16string> m_boxes;
  std::vector<const uint8_t *> m_travels;
  // The page table is static and outlives the test, so TearDown has to put the earlier entries
  // back.
  GuildPageProcs m_savedPages = {};

  void SetUp() override {
    GuildUiTest::SetUp();
    s_win = this;
    m_ui.errorBox = [](uint32_t, int32_t, const char16_t *coded, bool, bool) -> uint32_t {
      s_win->m_boxes.push_back(coded);
      return 0;
    };
    m_ui.travelGuildHall = [](const uint8_t *guid) { s_win->m_travels.push_back(guid); };
    GuildUiSetServices(&m_ui);
    m_savedPages = GuildWindowPages();
    GuildWindowPages() = {UnguildedPageProc, StandInPageProc, StandInPageProc, StandInPageProc};
  }
  void TearDown() override {
    GuildWindowPages() = m_savedPages;
    GuildUiSetServices(nullptr);
    GuildUiTest::TearDown();
  }
  // Any earlier window is destroyed first, because a second one would fail the manager's assertion
  // that none exists.
  uint32_t Open() {
    FrameDestroy(m_window);
    m_window = FrameCreate(m_parent, 0, 3, GuildWindowProc, nullptr, nullptr);
    FrameSetRect(m_window, {10, 10}, {420, 520});
    Steps();
    return m_window;
  }
  uint32_t Page() const { return FrameGetChild(m_window, GUILD_WIN_CHILD_PAGE); }
  uint32_t Nav(uint32_t child) const { return FrameGetChild(Page(), (int32_t)child); }
  int32_t CurrentTab() const {
    // Stays -1 if nothing answers, which no tab number equals.
    int32_t page = -1;
    FrameSendMessage(Nav(GUILD_NAV_CHILD_PAGES), CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, &page);
    return page;
  }
};

TEST_F(GuildWinTest, ThePageWaitsForTheGuildClientAndFollowsMembership) {
  Open();
  EXPECT_EQ(Page(), 0u) << "not ready: empty";
  // Record 287 makes the client ready, and the window then builds its first page.
  ASSERT_EQ(GuildTest::Feed(287), 1u);
  Steps();
  ASSERT_NE(Page(), 0u);
  EXPECT_TRUE(FrameHasClass(Page(), UnguildedPageProc)) << "no guild: the invitations";
  Join(GUILD_RANK_MEMBER);
  Steps();
  EXPECT_TRUE(FrameHasClass(Page(), GuildNavPageProc));
  EXPECT_NE(FrameGetChild(Nav(GUILD_NAV_CHILD_PAGES), 0), 0u);
  GuildCliClear();
  Steps();
  EXPECT_EQ(Page(), 0u) << "cleared: not ready again";
}

TEST_F(GuildWinTest, ReopensOnTheTabChosenLastUntilTheContextIsReset) {
  ASSERT_EQ(GuildTest::Feed(287), 1u);
  Join(GUILD_RANK_MEMBER);
  Open();
  EXPECT_EQ(CurrentTab(), 0);
  FrameNotifyParent(FrameGetChild(Nav(GUILD_NAV_CHILD_PAGES), ~2), 6, nullptr, nullptr);
  // The tab control's notice is sent by hand with the page number in the pointer; the navigation
  // page stores it in the context.
  FrameNotifyParent(Nav(GUILD_NAV_CHILD_PAGES), CTL_PAGE_NOTIFY_SWITCHED, (void *)2, nullptr);
  EXPECT_EQ(GuildUiContextGet()->page, 2u);
  Open();
  EXPECT_EQ(CurrentTab(), 2);
  GuildUiContextReset();
  Open();
  EXPECT_EQ(CurrentTab(), 0);
}

// The level starts at 39, one below what the button needs. Raising guild 9 to 40 must change
// nothing, as the player belongs to guild 7.
TEST_F(GuildWinTest, TheTravelButtonShowsFromLevel40AndDisablesWhenPressed) {
  ASSERT_EQ(GuildTest::Feed(287), 1u);
  Join(GUILD_RANK_MEMBER, 39);
  Info(9, 0x33, u"Others");
  Open();
  const uint32_t travel = Nav(GUILD_NAV_CHILD_TRAVEL);
  EXPECT_FALSE(FrameIsShown(travel));
  ASSERT_EQ(GuildTest::Feed(297, {9, 40}), 1u);  // another guild's level
  EXPECT_FALSE(FrameIsShown(travel));
  ASSERT_EQ(GuildTest::Feed(297, {7, 40}), 1u);
  EXPECT_TRUE(FrameIsShown(travel));
  // Notification 6 is the one the navigation page takes as a click.
  FrameNotifyParent(travel, 6, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(travel));
  ASSERT_EQ(m_travels.size(), 1u);
  // The GUID passed on is that of the player's own guild, which Join filled with 0x11.
  EXPECT_EQ(m_travels[0][0], 0x11);
}

TEST_F(GuildWinTest, RoutesRefusalsAndResultsToItsTransactions) {
  ASSERT_EQ(GuildTest::Feed(287), 1u);
  Join(GUILD_RANK_MEMBER);
  Open();
  // A plain member may not invite, so the client refuses at once: the result runs through the
  // window to the manager, the box appears and the start returns 0.
  EXPECT_EQ(GuildTransactionStart(GUILD_TX_INVITE_MEMBER, (uintptr_t)u"Zed", u"Zed"), 0u);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0],
            std::u16string(TextEncodeIdArgs(632, TEXT_PARAM_LITERAL_FIRST, u"Zed", 0u)));
  const uint32_t id = GuildTransactionStart(GUILD_TX_LEAVE, 0, u"Lions");
  ASSERT_NE(id, 0u);
  // Takes the full route of a late result: record, broadcast, window procedure, manager. Code 19
  // is an error, hence the second box.
  ASSERT_EQ(GuildTest::Feed(309, {id, 19}), 1u);
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_FALSE(GuildTransactionIsPending(id));
  FrameDestroy(m_window);
  // Cleared so that TearDown does not destroy the same frame again.
  m_window = 0;
  EXPECT_FALSE(GuildTransactionMgrExists());
}

}  // namespace
