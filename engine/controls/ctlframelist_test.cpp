/*
 * Drives the frame list control through its CtlFrameList calls, on a host frame supplied by
 * ScrollRigTest. A test makes a list under the host, adds items that keep a number as their frame
 * user data, acts on the list, and then reads back its order, rectangles or selection. Two logs
 * record what was told to whom: the host's notifications, and g_flItemHeard, to which the items'
 * own proc appends. Reading a log through the Heard helpers empties it, so tests drain both before
 * the step they measure.
 */
#include "engine/controls/ctlframelist.h"

#include <algorithm>

#include "engine/controls/ctlscroll_test.h"

namespace {

// An item whose value (its create param) is its user data: 10 units high
// and 20 units wide per value. It logs the selection messages it gets.
inline std::vector<std::string> g_flItemHeard;

// Every case ends in FrameDefProc, so the proc only adds to the default handling. The value lives
// in the frame's user data, which lets a test change it later with FrameSetUserData and so alter
// both sort order and width.
int32_t FlItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // Here param points at the create param and not at the value itself, hence the one
      // dereference. A null param stores 0.
      FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr));
      break;
    case FRAME_MSG_MEASURE:
      *((const FrameMeasureRec *)param)->desired = {20.0f * (float)FrameGetUserData(hdr->frameId), 10};
      break;
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
      // One entry per message: "3+" when the item with code 3 is selected, "3-" when it is
      // deselected.
      g_flItemHeard.push_back(std::to_string(FrameGetCode(hdr->frameId)) +
                              (hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT ? "+" : "-"));
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Tells whether a belongs after b, so a list sorted with it runs from low to high values. It must
// stay a strict comparison: equal values give 0 both ways, which is what lets equal items keep
// their order.
uint32_t FlGreater(uint32_t a, uint32_t b) { return FrameGetUserData(a) > FrameGetUserData(b); }

class CtlFrameListTest : public ScrollRigTest {
protected:
  void SetUp() override {
    ScrollRigTest::SetUp();
    // The item log is a global and outlives each fixture, so entries from an earlier test would
    // otherwise show up in this one.
    g_flItemHeard.clear();
  }
  uint32_t MakeList(FrameProc proc, uint32_t style) {
    uint32_t list = FrameCreate(m_host, style, 9, proc, nullptr, nullptr);
    // The layout test computes its expected rectangles from this position and size.
    FrameSetRect(list, {10, 10}, {200, 100});
    return list;
  }
  // The value travels as a pointer-sized create param, and FlItemProc turns it back into a number
  // while the item is being created.
  uint32_t Add(uint32_t list, uint32_t code, uint32_t value) {
    return CtlFrameListAddItem(list, 0, code, FlItemProc, (void *)(uintptr_t)value);
  }
  // The codes in list order.
  static std::vector<uint32_t> Codes(uint32_t list) {
    std::vector<uint32_t> codes;
    uint32_t item = 0, code = 0;
    // Walks with the control's own FIRST and NEXT queries, so the result also exercises them. An
    // item of 0 ends the walk, which makes an empty list give an empty vector.
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      codes.push_back(code);
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return codes;
  }
  // Joins the entries with spaces and empties the log. This name hides the base class's Heard, so
  // the host's log has to be read as ScrollRigTest::Heard().
  static std::string Heard(std::vector<std::string> *log) {
    std::string out;
    for (const std::string &s : *log)
      out += (out.empty() ? "" : " ") + s;
    log->clear();
    return out;
  }
  // The selection notifications the host heard: "8:3" for 3 selected.
  std::string SelectionHeard() {
    // Empties the host's whole log, including the notifications it filters out. Calling it and
    // ignoring the result is therefore a way to drain that log.
    std::string out;
    for (const ScrollHeard &h : ScrollRigTest::Heard())
      if (h.id == CTL_FRAMELIST_NOTIFY_DESELECTED || h.id == CTL_FRAMELIST_NOTIFY_SELECTED)
        out += (out.empty() ? "" : " ") + std::to_string(h.id) + ":" + std::to_string(h.value);
    return out;
  }
  std::string Selected(uint32_t list) {
    uint32_t code = 0;
    return CtlFrameListGetSelection(list, &code) ? std::to_string(code) : "none";
  }
};

TEST_F(CtlFrameListTest, SortedListsKeepEqualItemsInInsertionOrder) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> added;  // code, value
    // Expected codes, lowest value first. In the "equal values" row, value 1 belongs to codes 5
    // and 7, value 3 to 2 and 4, and value 5 to 1, 3 and 6, each group in the order it was added.
    std::vector<uint32_t> order;
  } cases[] = {
      {"3 1 2", {{3, 3}, {1, 1}, {2, 2}}, {1, 2, 3}},
      {"equal values", {{1, 5}, {2, 3}, {3, 5}, {4, 3}, {5, 1}, {6, 5}, {7, 1}}, {5, 7, 2, 4, 1, 3, 6}},
      {"descending", {{1, 4}, {2, 3}, {3, 2}, {4, 1}}, {4, 3, 2, 1}},
      {"all equal", {{1, 2}, {2, 2}, {3, 2}}, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t list = MakeList(CtlFrameListProc, 0);
    // Set while the list is still empty, so each Add has to find the item's place. The next test
    // takes the other path and sets the function on a full list.
    CtlFrameListSetSortFunc(list, FlGreater);
    for (auto [code, value] : c.added)
      Add(list, code, value);
    EXPECT_EQ(Codes(list), c.order);
    FrameDestroy(list);
  }
}

TEST_F(CtlFrameListTest, SortingALongListMatchesAStableSort) {
  uint32_t list = MakeList(CtlFrameListProc, 0);
  // The value comes first because the reference sort compares only that half. The codes then show
  // whether ties kept their insertion order.
  std::vector<std::pair<uint32_t, uint32_t>> items;  // value, code
  for (uint32_t code = 1; code <= 77; ++code) {
    // Values run from 0 to 8, so 77 items are certain to contain ties.
    uint32_t value = m_rig->Random().Next() % 9;
    items.push_back({value, code});
    Add(list, code, value);
  }
  CtlFrameListSetSortFunc(list, FlGreater);
  std::stable_sort(items.begin(), items.end(),
                   [](auto &a, auto &b) { return a.first < b.first; });
  std::vector<uint32_t> expected;
  for (auto &item : items)
    expected.push_back(item.second);
  EXPECT_EQ(Codes(list), expected);

  // One item's value changes: re-sorting it alone puts it in its place,
  // behind its new equals when it moves back and before them when forward.
  uint32_t moving = expected[40];
  FrameSetUserData(CtlFrameListGetItemFrameId(list, moving), 0);
  CtlFrameListResortItem(list, moving);
  std::vector<uint32_t> codes = Codes(list);
  auto at = std::find(codes.begin(), codes.end(), moving) - codes.begin();
  // Counts the values as they were added. The item from index 40 held a nonzero value unless at
  // least 41 draws were zero, so it is not in the count itself. With 8 zeros at indices 0 to 7, it
  // must land at 8.
  uint32_t zeros = (uint32_t)std::count_if(items.begin(), items.end(), [](auto &i) { return i.first == 0; });
  EXPECT_EQ(at, (long)zeros);
  // 9 is above every drawn value, so the item must end up last.
  FrameSetUserData(CtlFrameListGetItemFrameId(list, moving), 9);
  CtlFrameListResortItem(list, moving);
  EXPECT_EQ(Codes(list).back(), moving);
  // Changes the value and sorts the whole list this time. The check accepts equal neighbours in
  // either order, so it proves the values ascend but not where the item stands among the other
  // fours.
  FrameSetUserData(CtlFrameListGetItemFrameId(list, moving), 4);
  CtlFrameListSort(list);
  codes = Codes(list);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(), [&](uint32_t a, uint32_t b) {
    return FrameGetUserData(CtlFrameListGetItemFrameId(list, a)) <
           FrameGetUserData(CtlFrameListGetItemFrameId(list, b));
  }));
}

TEST_F(CtlFrameListTest, QueriesAndMovesFollowTheChildOrder) {
  uint32_t list = MakeList(CtlFrameListProc, 0);
  EXPECT_TRUE(CtlFrameListIsEmpty(list));
  for (uint32_t code = 1; code <= 5; ++code)
    Add(list, code, 1);
  // Leaves only items 2 and 4 shown, so the answers over all items and over shown ones differ.
  CtlFrameListShowItem(list, 1, false);
  CtlFrameListShowItem(list, 3, false);
  CtlFrameListShowItem(list, 5, false);
  EXPECT_FALSE(CtlFrameListIsItemShown(list, 3));
  EXPECT_TRUE(CtlFrameListIsItemShown(list, 4));
  // A query for a code that is not in the list answers false or 0 quietly. The calls in the death
  // test assert on such a code instead.
  EXPECT_FALSE(CtlFrameListIsItemShown(list, 9));
  EXPECT_EQ(CtlFrameListGetItemFrameId(list, 9), 0u);
  struct Case {
    uint32_t relation, sibling;
    // The expected neighbour among all items, then among shown ones. After 2 comes 3, but since 3
    // is hidden the next shown item is 4. After 4 comes 5, and nothing shown.
    uint32_t any, shown;  // codes, 0 for none
  } cases[] = {
      {CTL_FRAMELIST_NEXT, 2, 3, 4}, {CTL_FRAMELIST_PREV, 4, 3, 2}, {CTL_FRAMELIST_FIRST, 0, 1, 2},
      {CTL_FRAMELIST_LAST, 0, 5, 4}, {CTL_FRAMELIST_NEXT, 4, 5, 0}, {CTL_FRAMELIST_PREV, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.relation << " of " << c.sibling);
    // Starts at values no row expects, so a call that leaves its outputs untouched fails even
    // where the answer is 0.
    uint32_t frame = 99, code = 99;
    CtlFrameListGetRelativeItem(list, c.relation, c.sibling, &frame, &code);
    EXPECT_EQ(code, c.any);
    EXPECT_EQ(frame, CtlFrameListGetItemFrameId(list, c.any));
    CtlFrameListGetRelativeShownItem(list, c.relation, c.sibling, nullptr, &code);
    EXPECT_EQ(code, c.shown);
  }
  // Every item hidden is still an item.
  CtlFrameListShowItem(list, 2, false);
  CtlFrameListShowItem(list, 4, false);
  EXPECT_FALSE(CtlFrameListIsEmpty(list));

  // All five items are hidden by now, so these moves also show that order does not depend on
  // visibility. NEXT places the item right behind the sibling and PREV right before it.
  CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_NEXT, 3);
  EXPECT_EQ(Codes(list), (std::vector<uint32_t>{2, 3, 1, 4, 5}));
  CtlFrameListMoveItem(list, 5, CTL_FRAMELIST_PREV, 2);
  EXPECT_EQ(Codes(list), (std::vector<uint32_t>{5, 2, 3, 1, 4}));
  CtlFrameListMoveItem(list, 3, CTL_FRAMELIST_FIRST, 0);
  // Two moves are checked at once: 5 2 3 1 4 becomes 3 5 2 1 4, and then 3 5 1 4 2.
  CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_LAST, 0);
  EXPECT_EQ(Codes(list), (std::vector<uint32_t>{3, 5, 1, 4, 2}));
  CtlFrameListRemoveItem(list, 1);
  EXPECT_EQ(Codes(list), (std::vector<uint32_t>{3, 5, 4, 2}));
  CtlFrameListClear(list);
  EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesByStyle) {
  for (uint32_t style : {0u, (uint32_t)CTL_FRAMELIST_STYLE_RESERVE_HIDDEN}) {
    SCOPED_TRACE(style);
    uint32_t list = MakeList(CtlFrameListProc, style);
    for (uint32_t code = 1; code <= 3; ++code)
      Add(list, code, code);
    // The rectangles are read only after a step of the rig, here and again after item 2 is hidden.
    m_rig->Step(16);
    FrameRect r;
    CtlFrameListGetItemRect(list, 3, &r);
    // In root units: the list stands at (10, 10) of the host at the origin.
    EXPECT_FLOAT_EQ(r.x0, 10);
    // The y axis points up. The list covers 10 to 110 and rows are 10 high, so the third row from
    // the top covers 80 to 90.
    EXPECT_FLOAT_EQ(r.y0, 10 + 100 - 30);
    EXPECT_FLOAT_EQ(r.x1, 10 + 200);
    EXPECT_FLOAT_EQ(r.y1, 10 + 100 - 20);
    CtlFrameListShowItem(list, 2, false);
    m_rig->Step(16);
    CtlFrameListGetItemRect(list, 3, &r);
    EXPECT_FLOAT_EQ(r.y1, style ? 10 + 100 - 20 : 10 + 100 - 10) << "item 3 moves up unless reserved";
    FramePoint size;
    FrameMeasure(&size, list, {150, 400});
    // Without FIT_WIDTH the list asks for the full 150 on offer, although its widest item is only
    // 60. The height is 10 for each row that is shown or reserved.
    EXPECT_FLOAT_EQ(size.x, 150);
    EXPECT_FLOAT_EQ(size.y, style ? 30 : 20);
    FrameDestroy(list);
  }
  // The widest item's width under FIT_WIDTH.
  uint32_t list = MakeList(CtlFrameListProc, CTL_FRAMELIST_STYLE_FIT_WIDTH);
  Add(list, 1, 2);
  // Wants 20 * 5 = 100 units, less than the 150 offered below, so the result tells a fitted width
  // from a filled one.
  Add(list, 2, 5);
  FramePoint size;
  FrameMeasure(&size, list, {150, 400});
  EXPECT_FLOAT_EQ(size.x, 100);
  EXPECT_FLOAT_EQ(size.y, 20);

  // The caller's functions get the shown items in order.
  static std::vector<uint32_t> given;
  // The lambda captures nothing and reaches the vector only because that is static.
  CtlFrameListSetLayoutFunc(list, [](uint32_t count, const uint32_t *items, const FrameLayoutRec *) {
    given.assign(items, items + count);
  });
  // Reports the item count as the width, so the measured 2 proves that the hidden one of the three
  // items was left out.
  CtlFrameListSetMeasureFunc(list, [](uint32_t count, const uint32_t *, const FrameMeasureRec *rec) {
    *rec->desired = {(float)count, 7};
  });
  Add(list, 3, 1);
  CtlFrameListShowItem(list, 1, false);
  m_rig->Step(16);
  EXPECT_EQ(given, (std::vector<uint32_t>{CtlFrameListGetItemFrameId(list, 2),
                                          CtlFrameListGetItemFrameId(list, 3)}));
  FrameMeasure(&size, list, {150, 400});
  EXPECT_FLOAT_EQ(size.x, 2);
  EXPECT_FLOAT_EQ(size.y, 7);
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentWrapped) {
  uint32_t list = MakeList(CtlFrameListProc, 0);
  uint32_t item = Add(list, 4, 1);
  static FrameNotifyRec seen;
  // The record is static, so it is reset in case the test runs more than once in a process.
  seen = {};
  FrameAddClass(m_host, [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    auto *rec = (const FrameNotifyRec *)param;
    // The list's notification carries a pointer to the item's original record in a. The record is
    // copied whole, so the checks below do not rely on that pointer once the message is over.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
      seen = *(const FrameNotifyRec *)rec->a;
    return FrameDefProc(hdr, param, extra);
  }, 0);
  ScrollRigTest::Heard();
  FrameNotifyParent(item, 11, (void *)(uintptr_t)5, (void *)(uintptr_t)6);
  std::vector<ScrollHeard> heard = ScrollRigTest::Heard();
  // An ASSERT, since reading the first entry of an empty log would be out of bounds.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, (uint32_t)CTL_FRAMELIST_NOTIFY_ITEM);
  EXPECT_EQ(seen.childId, item);
  EXPECT_EQ(seen.childCode, 4);
  EXPECT_EQ(seen.notifyId, 11u);
  EXPECT_EQ((uintptr_t)seen.a, 5u);
  EXPECT_EQ((uintptr_t)seen.b, 6u);
  // The frame system's own (a child created) go no further.
  Add(list, 5, 1);
  EXPECT_TRUE(ScrollRigTest::Heard().empty());
}

TEST_F(CtlFrameListTest, SelectionMovesOnWhenItsItemGoesAway) {
  const uint32_t NEXT = CTL_FRAMELIST_STYLE_SELECT_NEXT;
  struct Case {
    const char *name;
    uint32_t style;
    uint32_t selected;
    char action;  // 'h' hide, 'r' remove, 'g' the item gives it up
    // What the host hears, where 7 is a deselection and 8 a selection, then what the items hear,
    // then the code left selected. From 2 the selection skips hidden 3 and goes to 4. From 4
    // nothing shown follows, so it falls back to 2.
    const char *heard, *items, *after;
  } cases[] = {
      {"hide, next", NEXT, 2, 'h', "7:2 8:4", "2- 4+", "4"},
      {"hide, last", NEXT, 4, 'h', "7:4 8:2", "4- 2+", "2"},
      {"hide, cleared", 0, 2, 'h', "7:2", "2-", "none"},
      {"remove, next", NEXT, 2, 'r', "7:2 8:4", "2- 4+", "4"},
      {"remove, cleared", 0, 4, 'r', "7:4", "4-", "none"},
      {"give up, next", NEXT, 1, 'g', "7:1 8:2", "1- 2+", "2"},
      {"give up, cleared", 0, 1, 'g', "7:1", "1-", "none"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Items 1 2 3 4, item 3 hidden.
    uint32_t list = MakeList(CtlFrameListSelProc, c.style);
    for (uint32_t code = 1; code <= 4; ++code)
      Add(list, code, 1);
    CtlFrameListShowItem(list, 3, false);
    CtlFrameListSelectItem(list, c.selected);
    // Drops what the setup caused, so only the action's own messages are compared.
    ScrollRigTest::Heard();
    g_flItemHeard.clear();
    if (c.action == 'h')
      CtlFrameListShowItem(list, c.selected, false);
    else if (c.action == 'r')
      CtlFrameListRemoveItem(list, c.selected);
    else
      FrameNotifyParent(CtlFrameListGetItemFrameId(list, c.selected),
                        CTL_FRAMELIST_ITEM_NOTIFY_GIVE_UP, nullptr, nullptr);
    EXPECT_EQ(SelectionHeard(), c.heard);
    EXPECT_EQ(Heard(&g_flItemHeard), c.items);
    EXPECT_EQ(Selected(list), c.after);
    FrameDestroy(list);
  }
}

TEST_F(CtlFrameListTest, ItemsAskForTheSelectionAndTheFirstMayTakeIt) {
  uint32_t list = MakeList(CtlFrameListSelProc, CTL_FRAMELIST_STYLE_SELECT_FIRST);
  // The style selects an item that arrives while nothing is selected. The two added after it find
  // a selection in place and change nothing.
  Add(list, 1, 1);
  EXPECT_EQ(SelectionHeard(), "8:1");
  Add(list, 2, 1);
  Add(list, 3, 1);
  EXPECT_EQ(SelectionHeard(), "");
  EXPECT_EQ(Selected(list), "1");
  // An item asks: the old one is told first. Asking again changes nothing.
  g_flItemHeard.clear();
  uint32_t three = CtlFrameListGetItemFrameId(list, 3);
  FrameNotifyParent(three, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  FrameNotifyParent(three, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  EXPECT_EQ(SelectionHeard(), "7:1 8:3");
  EXPECT_EQ(Heard(&g_flItemHeard), "1- 3+");
  // Giving up is ignored from an item that is not selected.
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, 2), CTL_FRAMELIST_ITEM_NOTIFY_GIVE_UP, nullptr,
                    nullptr);
  EXPECT_EQ(Selected(list), "3");
  CtlFrameListClearSelection(list);
  EXPECT_EQ(SelectionHeard(), "7:3");
  // With nothing selected, clearing again must send no notification.
  CtlFrameListClearSelection(list);
  EXPECT_EQ(SelectionHeard(), "");
  // Clearing the list clears its selection first.
  CtlFrameListSelectItem(list, 2);
  SelectionHeard();
  CtlFrameListClear(list);
  EXPECT_EQ(SelectionHeard(), "7:2");
  EXPECT_EQ(Selected(list), "none");
  // A cleared list selects its next first item again.
  Add(list, 8, 1);
  EXPECT_EQ(Selected(list), "8");
}

using CtlFrameListDeathTest = CtlFrameListTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others. Each death statement
// runs in a child process, so the list here keeps its two items throughout.
TEST_F(CtlFrameListDeathTest, BadCodesAndRelationsAssert) {
  // In this style the child starts the test program afresh and runs the test again up to the
  // statement, so everything before it must work the same way twice.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t list = MakeList(CtlFrameListSelProc, 0);
  Add(list, 1, 1);
  Add(list, 2, 1);
  CtlFrameListShowItem(list, 2, false);
  EXPECT_DEATH(CtlFrameListGetRelativeItem(list, 4, 1, nullptr, nullptr),
               "No valid case for switch variable 'msg.relation'");
  EXPECT_DEATH(CtlFrameListMoveItem(list, 1, 4, 2), "No valid case for switch variable 'msg.relation'");
  // No item has code 7, so the lookup of the sibling is what fails.
  EXPECT_DEATH(CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, 7, nullptr, nullptr),
               "siblingFrameId");
  EXPECT_DEATH(CtlFrameListRemoveItem(list, 7), "itemFrameId");
  EXPECT_DEATH(CtlFrameListSelectItem(list, 7), "itemFrameId");
  // Item 2 exists but is hidden, so it passes the lookup and stops at the visibility check. The
  // parentheses are escaped because the expected text is a regular expression.
  EXPECT_DEATH(CtlFrameListSelectItem(list, 2), "FrameIsShown\\(itemFrameId\\)");
  EXPECT_DEATH(CtlFrameListGetItemRect(list, 1, nullptr), "itemRect");
  EXPECT_DEATH(CtlFrameListGetSelection(list, nullptr), "selectedCode");
}

}  // namespace
