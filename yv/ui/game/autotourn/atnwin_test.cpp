// The tournament window on the UI rig over a tournament source of the
// test's own: instance choice, the open and close broadcasts, the empty
// instance and the timer's requests.
#include "yv/ui/game/autotourn/atnwin.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/autotourn/atn_test.h"
#include "yv/ui/game/autotourn/atnmodel.h"

namespace {

void Show(uint32_t window, uint32_t id) {
  uintptr_t record[1] = {id};
  FrameSendMessage(window, ATN_MSG_SHOW_TOURNAMENT, record, nullptr);
}

std::vector<uintptr_t> s_openBroadcasts;

int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == ATN_MSG_WINDOW_OPEN && param)
    s_openBroadcasts.push_back(((const uintptr_t *)param)[0]);
  return FrameDefProc(hdr, param, extra);
}

class AtnWindowTest : public UiCtlTest {
protected:
  AtnFakeSource m_fake;
  uint32_t m_window = 0;

  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    m_fake.Install();
    AtnContextCreate();
    s_openBroadcasts.clear();
    uint32_t listener = FrameCreate(m_parent, 0, 2, ListenerProc, nullptr, nullptr);
    FrameRegisterMessage(listener, ATN_MSG_WINDOW_OPEN);
  }
  void TearDown() override {
    FrameDestroy(m_window);
    AtnContextDestroy();
    AtnFakeSource::Remove();
    UiCtlTest::TearDown();
  }
  void Open() {
    m_window = FrameCreate(m_parent, FRAME_STYLE_POPUP, 3, AtnMainProc, nullptr, nullptr);
    ASSERT_TRUE(m_window);
    FrameSetRect(m_window, {0, 0}, {560, 600});
    Steps();
  }
  AtnMainState State() {
    AtnMainState s = {};
    EXPECT_TRUE(AtnMainGetState(m_window, &s));
    return s;
  }
  uint32_t PartyList() {
    return FrameGetChild(FrameGetChild(m_window, ATN_CHILD_PARTIES), 6);
  }
  // The party list's groups (item code = group number) in their view.
  uint32_t Groups() { return CtlViewGetPage(FrameGetChild(PartyList(), 0)); }
  // A group's row frames, top to bottom.
  std::vector<uint32_t> Rows(uint32_t group) {
    std::vector<uint32_t> out;
    uint32_t rows = FrameGetChild(CtlFrameListGetItemFrameId(Groups(), group), 1);
    uint32_t item = 0, code = 0;
    for (CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_NEXT, code, &item, &code))
      out.push_back(item);
    return out;
  }
  uint32_t ListView() { return FrameGetChild(FrameGetChild(FrameGetChild(m_window, ATN_CHILD_LIST), 3), 0); }
  // The tournament list's entries (item code = tournament id), in order.
  std::vector<uint32_t> Entries() {
    std::vector<uint32_t> out;
    uint32_t entries = CtlViewGetPage(ListView());
    uint32_t item = 0, code = 0;
    for (CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
         CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, code, &item, &code))
      out.push_back(item);
    return out;
  }
  void TournamentsChanged() {
    uintptr_t words[2] = {};
    FrameBroadcastMessage(0x1000015b, words, nullptr);
    Steps();
  }
};

TEST_F(AtnWindowTest, ChoosesTheRememberedOrRegisteredInstance) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 3);
  m_fake.registered[5] = 2;
  Open();
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);
  Show(m_window, 5);
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_PARTIES);
  EXPECT_EQ(State().instanceId, 2u);  // the registered one
  ASSERT_FALSE(m_fake.requests.empty());
  EXPECT_EQ(m_fake.requests.back(), (std::pair<uint32_t, uint32_t>{5, 2}));

  // The instance chosen last is shown again after reopening, while it is
  // within the count.
  AtnContextSetInstance(5, 3);
  FrameDestroy(m_window);
  Open();
  Show(m_window, 5);
  EXPECT_EQ(State().instanceId, 3u);
  // Above the count: the registered instance, or 1 without one.
  AtnContextSetInstance(5, 4);
  m_fake.registered.clear();
  Show(m_window, 5);
  EXPECT_EQ(State().instanceId, 1u);

  // The timer asks again every 5 s while the parties page is shown.
  m_fake.requests.clear();
  for (int i = 0; i < 20; ++i)
    m_rig->Step(300);
  EXPECT_GE(m_fake.requests.size(), 1u);
}

// Opened without a remembered place, the window sits in the middle of the
// game view at its own size, and stays there when the view changes size;
// a remembered place is kept.
TEST_F(AtnWindowTest, OpensCentredUnlessItHasAPlace) {
  FrameSetRect(m_parent, {0, 0}, {1024, 768});
  m_window = FrameCreate(m_parent, FRAME_STYLE_POPUP, 3, AtnMainProc, nullptr, nullptr);
  ASSERT_TRUE(m_window);
  Steps();
  FramePoint at = {}, size = {};
  FrameGetPlacement(m_window, &at, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 560.f);
  EXPECT_EQ(size.y, 600.f);
  EXPECT_EQ(at.x, 232.f);
  EXPECT_EQ(at.y, 84.f);
  FrameSetRect(m_parent, {0, 0}, {900, 700});
  Steps();
  FrameGetPlacement(m_window, &at, &size, nullptr, nullptr);
  EXPECT_EQ(at.x, 170.f);
  EXPECT_EQ(at.y, 50.f);
  EXPECT_EQ(size.x, 560.f);

  uint32_t placed = FrameCreate(m_parent, FRAME_STYLE_POPUP, 4, AtnMainProc, nullptr, nullptr);
  ASSERT_TRUE(placed);
  const FramePosition remembered = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 40, 30, 600, 630};
  FrameSetPosition(placed, &remembered);
  Steps();
  FrameGetPlacement(placed, &at, &size, nullptr, nullptr);
  EXPECT_EQ(at.x, 40.f);
  EXPECT_EQ(at.y, 30.f);
  EXPECT_EQ(size.x, 560.f);
  FrameDestroy(placed);
}

TEST_F(AtnWindowTest, BroadcastsOpenOnceAndCloseOnce) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 3);
  Open();
  Show(m_window, 5);
  EXPECT_EQ(s_openBroadcasts, (std::vector<uintptr_t>{1}));
  FrameDestroy(m_window);
  m_window = 0;
  Steps();
  EXPECT_EQ(s_openBroadcasts, (std::vector<uintptr_t>{1, 0}));
}

TEST_F(AtnWindowTest, EmptyInstanceShowsItsText) {
  struct Case {
    uint32_t period, textId;
  } cases[] = {{1, 61758}, {2, 61759}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.period);
    m_fake.tourns[5] = AtnFakeSource::Tourn(5, c.period, 1, 3, 2);
    Open();
    Show(m_window, 5);
    Steps();
    uint32_t view = FrameGetChild(PartyList(), 1);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameIsShown(view));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(PartyList(), 0)));
    uint32_t empty = CtlViewGetPage(view);
    TArray<char16_t> coded(16);
    CtlTextGetCodedText(empty, &coded);
    std::u16string want = TextEncodeId(c.textId);
    EXPECT_EQ(std::u16string(coded.Ptr(), coded.Count() ? coded.Count() - 1 : 0), want);
    FrameDestroy(m_window);
    m_window = 0;
  }
}

TEST_F(AtnWindowTest, HugeTournamentIdIsOneContextEntry) {
  const uint32_t id = 0xFFFFFFF0u;
  m_fake.tourns[id] = AtnFakeSource::Tourn(id, 2, 1, 3, 2);
  m_fake.parties[{id, 1}] = {AtnFakeSource::Party(u"A", 1, 1), AtnFakeSource::Party(u"B", 0, 1)};
  Open();
  Show(m_window, id);
  uintptr_t words[2] = {};
  FrameBroadcastMessage(0x1000015b, words, nullptr);
  Steps();
  EXPECT_EQ(State().instanceId, 1u);
  EXPECT_EQ(AtnContextCount(), 1u);
  // Opened for one tournament, the window closes when it vanishes.
  m_fake.tourns.clear();
  FrameBroadcastMessage(0x1000015b, words, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_window));
  m_window = 0;
}

TEST_F(AtnWindowTest, VanishedTournamentReturnsToTheList) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  Open();
  // Chosen from the list: the back button is shown.
  uint32_t list = FrameGetChild(m_window, ATN_CHILD_LIST);
  FrameNotifyParent(list, 7, (void *)(uintptr_t)5, nullptr);
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_PARTIES);
  m_fake.tourns.clear();
  uintptr_t words[2] = {};
  FrameBroadcastMessage(0x1000015b, words, nullptr);
  Steps();
  ASSERT_TRUE(FrameIsValid(m_window));
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);
}

TEST_F(AtnWindowTest, SortMenuFollowsStageAndSetsTheChoice) {
  struct Case {
    uint32_t period;
    bool shown;
  } cases[] = {{1, false}, {2, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.period);
    m_fake.tourns[5] = AtnFakeSource::Tourn(5, c.period, 1, 3, 2);
    Open();
    Show(m_window, 5);
    uint32_t page = FrameGetChild(m_window, ATN_CHILD_PARTIES);
    uint32_t menu = FrameGetChild(page, 5);
    ASSERT_TRUE(menu);
    EXPECT_EQ(FrameIsShown(menu), c.shown);
    uint32_t button = 0;
    FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, AtnSortIcon));
    // A choice from the menu is the preference every tournament uses; the
    // button's tooltip names the choice.
    for (uint32_t choice : {0u, 1u}) {
      FrameNotifyParent(menu, 7, (void *)(uintptr_t)choice, nullptr);
      EXPECT_EQ(PrefGetValue(0), choice);
      EXPECT_TRUE(FrameHasTooltip(button)) << choice;
    }
    FrameDestroy(m_window);
    m_window = 0;
  }
}

TEST_F(AtnWindowTest, ListSortsByStartThenIdAndSelectsTheFirst) {
  const struct {
    uint32_t id, start;
  } TOURNS[] = {{9, 100}, {3, 100}, {1, 200}};
  for (const auto &t : TOURNS) {
    m_fake.tourns[t.id] = AtnFakeSource::Tourn(t.id, 2, 1, 3, 2);
    m_fake.tourns[t.id].startTime = t.start;
  }
  m_fake.registered[9] = 1;
  // A record without an id is not listed.
  m_fake.tourns[0] = AtnFakeSource::Tourn(0, 2, 1, 3, 2);
  Open();
  uint32_t page = FrameGetChild(m_window, ATN_CHILD_LIST);
  std::vector<uint32_t> ids;
  std::vector<bool> marked;
  for (uint32_t entry : Entries()) {
    ids.push_back((uint32_t)FrameGetCode(entry));
    marked.push_back(FrameGetChild(entry, 2) != 0);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 9, 1}));
  EXPECT_EQ(marked, (std::vector<bool>{false, true, false}));
  // The first is selected: the view button opens it.
  uint32_t view = FrameGetChild(page, 1);
  EXPECT_TRUE(FrameIsEnabled(view));
  FrameNotifyParent(view, 6, nullptr, nullptr);
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_PARTIES);
  EXPECT_EQ(State().tournId, 3u);
}

// When the last tournament goes, its description goes with it and the view
// button is disabled.
TEST_F(AtnWindowTest, DetailGoesWithTheLastTournament) {
  m_fake.tourns[3] = AtnFakeSource::Tourn(3, 2, 1, 3, 2);
  Open();
  uint32_t page = FrameGetChild(m_window, ATN_CHILD_LIST);
  uint32_t detail = FrameGetChild(FrameGetChild(page, 3), 1);
  EXPECT_TRUE(FrameIsShown(detail));
  m_fake.tourns.clear();
  TournamentsChanged();
  EXPECT_FALSE(FrameIsShown(detail));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 1)));
}

// A press selects an entry and a double click on it opens its parties, as
// the view button does.
TEST_F(AtnWindowTest, DoubleClickOpensTheEntry) {
  for (uint32_t id : {3, 9})
    m_fake.tourns[id] = AtnFakeSource::Tourn(id, 2, 1, 3, 2);
  Open();
  uint32_t entry = CtlFrameListGetItemFrameId(CtlViewGetPage(ListView()), 9);
  ASSERT_TRUE(entry);
  FrameNotifyParent(entry, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  FrameNotifyParent(entry, 9, nullptr, nullptr);
  Steps();
  EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_PARTIES);
  EXPECT_EQ(State().tournId, 9u);
}

}  // namespace


TEST_F(AtnWindowTest, SortIconsDrawFromTheirThreeLists) {
  // The class builds its lists when a window first uses it.
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  Open();
  Show(m_window, 5);
  EXPECT_TRUE(AtnSortIconListsOpen());

  const struct {
    uint32_t part, choice;
    bool drawn;
    AtnSortIconList list;
    uint32_t image;
  } cases[] = {
      {1, 0, true, ATN_SORT_LIST_BACKGROUND, 2}, {2, 7, true, ATN_SORT_LIST_BACKGROUND, 1},
      {3, 0, true, ATN_SORT_LIST_HIGHLIGHT, 0},  {4, 0, true, ATN_SORT_LIST_ICON, 3},
      {5, 0, true, ATN_SORT_LIST_ICON, 2},       {4, 1, true, ATN_SORT_LIST_ICON, 1},
      {5, 1, true, ATN_SORT_LIST_ICON, 0},       {5, 2, false, ATN_SORT_LIST_ICON, 0},
      {0, 0, false, ATN_SORT_LIST_ICON, 0},      {6, 0, false, ATN_SORT_LIST_ICON, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.choice);
    AtnSortIconList list = ATN_SORT_LIST_ICON;
    uint32_t image = 0;
    ASSERT_EQ(AtnSortIconImage(c.part, c.choice, &list, &image), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(list, c.list);
      EXPECT_EQ(image, c.image);
    }
  }
}

TEST_F(AtnWindowTest, ColumnTitlesExplainThemselves) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  Open();
  Show(m_window, 5);
  uint32_t header = CtlViewGetHeader(FrameGetChild(PartyList(), 0));
  ASSERT_TRUE(header);
  for (int32_t column = 1; column <= 5; ++column) {
    uint32_t title = FrameGetChild(header, column);
    ASSERT_TRUE(title) << column;
    EXPECT_TRUE(FrameHasTooltip(title)) << column;
  }
}

TEST_F(AtnWindowTest, CollapsedGroupStaysCollapsedAcrossRefreshes) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  m_fake.parties[{5, 1}] = {AtnFakeSource::Party(u"A", 1, 2, 1), AtnFakeSource::Party(u"B", 0, 2, 1),
                            AtnFakeSource::Party(u"C", -1, 5, 0)};
  Open();
  Show(m_window, 5);
  Steps();
  // Stage 2: the competing parties (group 1), then every party (group 2).
  uint32_t all = CtlFrameListGetItemFrameId(Groups(), 2);
  ASSERT_TRUE(all);
  ASSERT_TRUE(CtlFrameListGetItemFrameId(Groups(), 1));
  EXPECT_EQ(Rows(1).size(), 2u);
  ASSERT_EQ(Rows(2).size(), 3u);
  uint32_t header = FrameGetChild(all, 0), rows = FrameGetChild(all, 1);
  EXPECT_TRUE(FrameIsShown(rows));

  FrameNotifyParent(header, UI_GROUP_NOTIFY_TOGGLED, nullptr, nullptr);
  Steps();
  EXPECT_NE(PrefGetFlag(1), 0u);
  EXPECT_EQ(PrefGetFlag(0), 0u);
  EXPECT_FALSE(FrameIsShown(rows));

  FrameSendMessage(PartyList(), 70, nullptr, nullptr);
  Steps();
  all = CtlFrameListGetItemFrameId(Groups(), 2);
  uint32_t open = 1;
  FrameSendMessage(FrameGetChild(all, 0), UI_GROUP_MSG_IS_OPEN, nullptr, &open);
  EXPECT_EQ(open, 0u);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(all, 1)));
  // The competing group stays open.
  EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(Groups(), 1), 1)));

  FrameNotifyParent(FrameGetChild(all, 0), UI_GROUP_NOTIFY_TOGGLED, (void *)1, nullptr);
  Steps();
  EXPECT_EQ(PrefGetFlag(1), 0u);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(all, 1)));
}

TEST_F(AtnWindowTest, PairedRowsGetInsetsAtTheirOuterEdges) {
  // Stage 2, competing group: A and B, then C and D are pairs; E stands alone.
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  m_fake.parties[{5, 1}] = {AtnFakeSource::Party(u"A", 1, 2), AtnFakeSource::Party(u"B", 0, 2),
                            AtnFakeSource::Party(u"C", 3, 2), AtnFakeSource::Party(u"D", 2, 2),
                            AtnFakeSource::Party(u"E", -1, 7)};
  PrefSetValue(0, 0);  // sorted into pairs
  Open();
  Show(m_window, 5);
  Steps();
  const std::vector<uint32_t> rows = Rows(1);
  const FrameRect WANT[] = {
      {11, 0, 0, 4}, {11, 4, 0, 0},  // first pair: outer edges top and bottom
      {11, 0, 0, 4}, {11, 4, 0, 0},  // second pair
      {0, 0, 0, 0},                  // alone: the default
  };
  ASSERT_EQ(rows.size(), std::size(WANT));
  for (size_t i = 0; i < std::size(WANT); ++i) {
    SCOPED_TRACE(i);
    uint32_t row = rows[i];
    FrameRect insets = {};
    FrameGetInsets(&insets, row);
    EXPECT_EQ(insets.x0, WANT[i].x0);
    EXPECT_EQ(insets.y0, WANT[i].y0);
    EXPECT_EQ(insets.x1, WANT[i].x1);
    EXPECT_EQ(insets.y1, WANT[i].y1);
  }
}

TEST_F(AtnWindowTest, ListKeepsSelectionAndScrollAcrossRefreshes) {
  for (uint32_t id = 1; id <= 40; ++id) {
    m_fake.tourns[id] = AtnFakeSource::Tourn(id, 2, 1, 3, 2);
    m_fake.tourns[id].startTime = 1000 + id;
  }
  Open();
  std::vector<uint32_t> before = Entries();
  ASSERT_EQ(before.size(), 40u);
  // The player picks the 30th and scrolls down to it.
  FrameNotifyParent(before[29], CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  CtlViewSetVScrollPos(ListView(), 400);
  Steps();
  CtlViewScrollData scrolled = {};
  CtlViewGetVScrollData(ListView(), &scrolled);
  ASSERT_GT(scrolled.pos, 0u);

  // One tournament ends, another comes, one moves up; the list refreshes.
  m_fake.tourns.erase(2);
  m_fake.tourns[41] = AtnFakeSource::Tourn(41, 2, 1, 3, 2);
  m_fake.tourns[41].startTime = 5000;
  m_fake.tourns[40].startTime = 10;
  TournamentsChanged();
  std::vector<uint32_t> after = Entries();
  ASSERT_EQ(after.size(), 40u);
  EXPECT_EQ(FrameGetCode(after.front()), 40);
  EXPECT_EQ(FrameGetCode(after.back()), 41);
  // The entries that stayed are the same frames, the selection and the
  // scroll position stay put.
  EXPECT_EQ(after[29], before[29]);
  uint32_t selected = 0;
  EXPECT_TRUE(CtlFrameListGetSelection(CtlViewGetPage(ListView()), &selected));
  EXPECT_EQ(selected, 30u);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(FrameGetChild(m_window, ATN_CHILD_LIST), 1)));
  CtlViewScrollData now = {};
  CtlViewGetVScrollData(ListView(), &now);
  EXPECT_EQ(now.pos, scrolled.pos);

  // The selected tournament ends: the selection moves on to a neighbour.
  m_fake.tourns.erase(30);
  TournamentsChanged();
  EXPECT_TRUE(CtlFrameListGetSelection(CtlViewGetPage(ListView()), &selected));
  EXPECT_NE(selected, 30u);
}

TEST_F(AtnWindowTest, PartyRowsRefillInPlaceAndKeepTheScroll) {
  m_fake.tourns[5] = AtnFakeSource::Tourn(5, 2, 1, 3, 2);
  std::vector<AtnParty> parties;
  static const char16_t *const NAMES[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H",
                                          u"I", u"J", u"K", u"L", u"M", u"N", u"O", u"P"};
  for (int32_t i = 0; i < 16; ++i)
    parties.push_back(AtnFakeSource::Party(NAMES[i], -1, 2));
  m_fake.parties[{5, 1}] = parties;
  Open();
  Show(m_window, 5);
  Steps();
  const uint32_t view = FrameGetChild(PartyList(), 0);
  const std::vector<uint32_t> before = Rows(2);
  ASSERT_EQ(before.size(), 16u);
  CtlViewSetVScrollPos(view, 300);
  Steps();
  CtlViewScrollData scrolled = {};
  CtlViewGetVScrollData(view, &scrolled);
  ASSERT_GT(scrolled.pos, 0u);

  // The parties of the instance come again, one fewer.
  m_fake.parties[{5, 1}].pop_back();
  uintptr_t words[2] = {5, 1};
  FrameBroadcastMessage(0x1000015c, words, nullptr);
  Steps();
  const std::vector<uint32_t> after = Rows(2);
  ASSERT_EQ(after.size(), 15u);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
  CtlViewScrollData now = {};
  CtlViewGetVScrollData(view, &now);
  EXPECT_EQ(now.pos, scrolled.pos);
}

// The ticket kind is the server's byte: one past the ticket table shows the
// cost without a ticket name, and the list's detail pane still fills.
TEST_F(AtnWindowTest, TicketKindPastTheTableNamesNoTicket) {
  TextWordArray none, bare;
  TextEncodeIdInto(&none, ATN_NO_TEXT);
  TextEncodeIdArgsInto(&bare, 69946, TEXT_PARAM_NUM_FIRST, 3u, TEXT_PARAM_CODED_FIRST, none.Ptr(),
                       0);
  for (uint32_t ticketType : {2u, 31u, 32u, 255u}) {
    SCOPED_TRACE(ticketType);
    AtnTourn t = AtnFakeSource::Tourn(5, 0, 1, 3, 2);
    t.ticketType = ticketType;
    t.cost = 3;
    m_fake.tourns[5] = t;
    if (m_window)
      FrameDestroy(m_window);
    Open();
    EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);
    AtnDetailTexts d;
    AtnBuildDetail(t, &d);
    ASSERT_TRUE(d.cost);
    EXPECT_EQ(std::u16string(d.cost) == std::u16string(bare.Ptr()), ticketType >= 32);
  }
}
