// The gold display, the gold edit, the gold amount dialog and the item
// split dialog on the UI kit's rig, with fake gold counters and stacks.
#include "yv/ui/game/gmgold.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg_internal.h"

namespace {

// Runs the gold controls and dialogs under an owner frame that records their notifications, with
// fake counters the tests set directly. The fake services read g_counters and RecordProc writes to
// g_notices; both point into the fixture from SetUp to TearDown. Changing a counter tells the
// controls nothing, so a test broadcasts the change as well. Typing and clicks are sent as notices
// from the child concerned, while the coin test drives the rig's mouse through a whole drag.
struct Counters {
  uint32_t gold = 0, storage = 0;
  std::map<uint32_t, uint32_t> stacks;
};
// Null outside a test. The fake services use it unchecked, so they may be installed only while it
// is set.
Counters *g_counters;

// The words are copied out of the sender's memory, so a notice can still be compared after the
// dialog that sent it is gone. The defaulted comparison lets a test check a whole list, order
// included.
struct Notice {
  int32_t code;
  uint32_t id;
  std::vector<uint32_t> words;
  bool operator==(const Notice &) const = default;
};
std::vector<Notice> *g_notices;
uint32_t g_words;  // how many words the next notices carry

// The parent of the frames under test: it keeps their notifications.
int32_t RecordProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Notices below FRAME_NOTIFY_EX are left to the default handling and never recorded.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && g_notices &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
    auto *rec = (const FrameNotifyRec *)param;
    Notice n = {rec->childCode, rec->notifyId, {}};
    // The sender's pointer must cover g_words words. A notice without one is kept with an empty
    // list.
    for (uint32_t i = 0; rec->a && i < g_words; ++i)
      n.words.push_back(((const uint32_t *)rec->a)[i]);
    g_notices->push_back(n);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The members follow the order of GmGoldServices. Asking for the stack of an unknown item yields
// 0, because the map creates the missing entry.
const GmGoldServices FAKE = {
    [] { return g_counters->gold; },
    [] { return g_counters->storage; },
    [](uint32_t item) { return g_counters->stacks[item]; },
    [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); },
};

class GmGoldTest : public UiCtlTest {
protected:
  // The base runs first and the owner is made last, since it hangs on the base's parent frame. The
  // table that was installed before is kept for TearDown.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_counters = &m_counters;
    g_notices = &m_notices;
    g_words = 1;
    m_old = GmGoldSetServices(&FAKE);
    m_owner = FrameCreate(m_parent, 0, 2, RecordProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {600, 400});
  }
  // The services go back before g_counters is cleared, so the fakes are no longer called with a
  // null pointer. RecordProc checks g_notices itself and stays usable while the base tears down.
  void TearDown() override {
    GmGoldSetServices(&m_old);
    g_counters = nullptr;
    g_notices = nullptr;
    UiCtlTest::TearDown();
  }
  // The default code 3 is the one the expected notices name. The coin test's mouse position
  // depends on the rectangle set here.
  uint32_t Make(FrameProc proc, uint32_t style, const void *create = nullptr, int32_t code = 3) {
    uint32_t frame = FrameCreate(m_owner, style, code, proc, (void *)create, nullptr);
    FrameSetRect(frame, {10, 10}, {400, 200});
    Steps();
    return frame;
  }
  // Compares the coded text, not the words on screen, so the results need no string table. An
  // empty array gives an empty string instead of reading its pointer.
  static std::u16string Coded(uint32_t text) {
    TArray<char16_t> coded(32);
    CtlTextGetCodedText(text, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
  static std::u16string Number(uint32_t n) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, n, 0u); }
  static std::u16string Field(uint32_t edit) {
    char16_t text[32] = {};
    CtlEditGetText(edit, 32, text);
    return text;
  }
  // Replaces the whole field and then sends the change notice by hand, as one finished entry
  // rather than key by key.
  static void Type(uint32_t edit, const char16_t *text) {
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  static void Click(uint32_t button) { FrameNotifyParent(button, 6, nullptr, nullptr); }
  // The value is passed as the pointer itself, the way the set messages expect it.
  static int32_t Send(uint32_t frame, uint32_t msg, uintptr_t value = 0) {
    return FrameSendMessage(frame, msg, (void *)value, nullptr);
  }
  // The amount goes in the second word. The fake counters stay as they are, so a test that needs
  // both to agree sets the counter first.
  static void Broadcast(uint32_t msg, uint32_t amount) {
    uint32_t words[2] = {0, amount};
    FrameBroadcastMessage(msg, words, nullptr);
  }

  // Each test gets a fresh fixture object, so counters and notices start empty.
  Counters m_counters;
  std::vector<Notice> m_notices;
  GmGoldServices m_old = {};
  uint32_t m_owner = 0;
};

// The cases sit on both sides of one platinum, 999 and 1000, then cover a mixed amount, 0 with
// platinum forced to show, and the plain style, which keeps 123456 in one number.
TEST_F(GmGoldTest, DisplayShowsPlatinumOnlyWhenThereIsSome) {
  struct Case {
    uint32_t style, amount;
    bool platinum;
    uint32_t goldPart, platinumPart;
  } cases[] = {
      {0, 999, false, 999, 0},
      {0, 1000, true, 0, 1},
      {0, 123456, true, 456, 123},
      {GM_GOLD_STYLE_SHOW_PLATINUM, 0, true, 0, 0},
      {GM_GOLD_STYLE_PLAIN, 123456, false, 123456, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    uint32_t gold = Make(GmGoldProc, c.style);
    Send(gold, GM_GOLD_MSG_SET_AMOUNT, c.amount);
    uint32_t platinum = FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM);
    EXPECT_EQ(FrameIsShown(platinum), c.platinum);
    EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM_COIN)), c.platinum);
    EXPECT_EQ(Coded(FrameGetChild(gold, GM_GOLD_CHILD_GOLD)), Number(c.goldPart));
    if (c.platinum) {
      EXPECT_EQ(Coded(platinum), Number(c.platinumPart));
    }
    EXPECT_EQ(FrameGetChild(gold, GM_GOLD_CHILD_LABEL) != 0, (c.style & GM_GOLD_STYLE_PLAIN) != 0);
    // The next round makes its display under the same child code, so this one has to go first.
    FrameDestroy(gold);
  }
}

// With 5000 carried and 3000 stored, the limits are 5000 for the carried gold and 8000 for both.
// Each is tried exactly and one above. Without an afford style even 1,000,000 keeps the text
// colour.
TEST_F(GmGoldTest, DisplayReddensWhatThePlayerCannotPay) {
  m_counters = {5000, 3000, {}};
  struct Case {
    uint32_t style, amount, color;
  } cases[] = {
      {GM_GOLD_STYLE_AFFORD, 5001, GM_GOLD_COLOR_SHORT},
      {GM_GOLD_STYLE_AFFORD, 5000, GM_GOLD_COLOR_TEXT},
      {GM_GOLD_STYLE_AFFORD_ACCOUNT, 8000, GM_GOLD_COLOR_TEXT},
      {GM_GOLD_STYLE_AFFORD_ACCOUNT, 8001, GM_GOLD_COLOR_SHORT},
      {0, 1000000, GM_GOLD_COLOR_TEXT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    uint32_t gold = Make(GmGoldProc, c.style);
    Send(gold, GM_GOLD_MSG_SET_AMOUNT, c.amount);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(gold, GM_GOLD_CHILD_GOLD)), c.color);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(gold, GM_GOLD_CHILD_PLATINUM)), c.color);
    FrameDestroy(gold);
  }
  // The colour follows the purse.
  uint32_t gold = Make(GmGoldProc, GM_GOLD_STYLE_AFFORD);
  Send(gold, GM_GOLD_MSG_SET_AMOUNT, 5001);
  // Set before the broadcast, because the colour comes from the service and not from the message.
  // 5001 is too much for 5000 but not for 6000.
  m_counters.gold = 6000;
  Broadcast(UI_MSG_GOLD_CARRIED, 6000);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(gold, GM_GOLD_CHILD_GOLD)), GM_GOLD_COLOR_TEXT);
}

TEST_F(GmGoldTest, DisplayFollowsItsCounter) {
  m_counters = {2500, 70000, {}};
  // Two child codes, so that both displays can exist side by side. 2500 leaves 500 in the gold
  // part and 70000 makes 70 platinum.
  uint32_t carried = Make(GmGoldProc, GM_GOLD_STYLE_CARRIED, nullptr, 3);
  uint32_t storage = Make(GmGoldProc, GM_GOLD_STYLE_STORAGE | GM_GOLD_STYLE_NO_DRAG, nullptr, 4);
  EXPECT_EQ(Coded(FrameGetChild(carried, GM_GOLD_CHILD_GOLD)), Number(500));
  EXPECT_EQ(Coded(FrameGetChild(storage, GM_GOLD_CHILD_PLATINUM)), Number(70));
  // The counter still says 2500: the display must take its amount from the message. The storage
  // display is not touched by the carried message.
  Broadcast(UI_MSG_GOLD_CARRIED, 7);
  EXPECT_EQ(Coded(FrameGetChild(carried, GM_GOLD_CHILD_GOLD)), Number(7));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(carried, GM_GOLD_CHILD_PLATINUM)));
  EXPECT_EQ(Coded(FrameGetChild(storage, GM_GOLD_CHILD_PLATINUM)), Number(70));
  // Only a display of a counter drags it.
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_COIN)));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(storage, GM_GOLD_CHILD_GOLD_COIN)));
}

// The first case has 1,000,000 - 950,000 = 50,000 room in the storage, less than the 90,000
// carried, and 100,000 - 90,000 = 10,000 room in the purse. A count above a limit must give 0,
// since the unsigned difference would wrap. Carrying 150,000 stops withdrawals but not deposits.
TEST_F(GmGoldTest, DepositAndWithdrawLimits) {
  struct Case {
    uint32_t carried, storage, deposit, withdraw;
  } cases[] = {
      {90000, 950000, 50000, 10000},
      {90000, 1000000, 0, 10000},
      {90000, 1200000, 0, 10000},  // more than the limit: nothing, not a wrapped count
      {99500, 10000, 99500, 500},
      {99500, 200, 99500, 200},
      {100000, 5000, 100000, 0},
      {150000, 5000, 150000, 0},
      {0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.carried << " carried, " << c.storage << " stored");
    m_counters.gold = c.carried;
    m_counters.storage = c.storage;
    EXPECT_EQ(GmGoldGetMaxDeposit(), c.deposit);
    EXPECT_EQ(GmGoldGetMaxWithdraw(), c.withdraw);
  }
}

// A typed part replaces its own field only: from 1234, platinum 2 gives 2 * 1000 + 234 = 2234 and
// gold 5 gives 1005. Platinum 6 would make 6234, above 5500, and platinum 0 would make 234, below
// 1000, so both are refused rather than moved to the nearest bound.
TEST_F(GmGoldTest, EditTakesTypedPartsWithinItsBounds) {
  uint32_t edit = Make(GmGoldEditProc, 0);
  uint32_t platinum = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLATINUM);
  uint32_t gold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_GOLD);
  struct Case {
    int32_t field;
    const char16_t *typed;
    uint32_t value;
    const char16_t *platinumShown, *goldShown;
  } cases[] = {
      {GM_GOLD_EDIT_CHILD_PLATINUM, u"2", 2234, u"2", u"234"},
      {GM_GOLD_EDIT_CHILD_GOLD, u"5", 1005, u"1", u"5"},
      {GM_GOLD_EDIT_CHILD_GOLD, u"0", 1000, u"1", u"0"},
      // Above the maximum of 5,500 or below the minimum of 1,000: both
      // fields show the value again.
      {GM_GOLD_EDIT_CHILD_PLATINUM, u"6", 1234, u"1", u"234"},
      {GM_GOLD_EDIT_CHILD_PLATINUM, u"0", 1234, u"1", u"234"},
      {GM_GOLD_EDIT_CHILD_PLATINUM, u"99999", 1234, u"1", u"234"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    // Bounds and value are set anew each round, so that no case depends on the one before it.
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAX, 5500);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MIN, 1000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 1234);
    m_notices.clear();
    Type(c.field == GM_GOLD_EDIT_CHILD_PLATINUM ? platinum : gold, c.typed);
    EXPECT_EQ((uint32_t)Send(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.value);
    EXPECT_EQ(Field(platinum), c.platinumShown);
    EXPECT_EQ(Field(gold), c.goldShown);
    std::vector<Notice> expected;
    // A refused entry must send no notice at all.
    if (c.value != 1234)
      expected.push_back({3, GM_GOLD_EDIT_NOTIFY_VALUE, {c.value}});
    EXPECT_EQ(m_notices, expected);
  }
}

// The platinum spinner steps by 1000 and the gold spinner by 1. A step down that would pass 0 is
// dropped whole, so 500 stays 500, while a step up stops at the maximum: 500 becomes 1200, not
// 1500. In the overflow case 0xFFFFFF00 + 1000 would wrap to 744.
TEST_F(GmGoldTest, EditSpinnersStepWithinBounds) {
  uint32_t edit = Make(GmGoldEditProc, 0);
  uint32_t spinGold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_GOLD);
  uint32_t spinPlatinum = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_PLATINUM);
  struct Case {
    uint32_t max, value;
    uint32_t spin;
    uint32_t notify;
    uint32_t after;
  } cases[] = {
      {100000, 500, spinPlatinum, GM_GOLD_SPIN_NOTIFY_DOWN, 500},  // would go below 0
      {100000, 500, spinPlatinum, GM_GOLD_SPIN_NOTIFY_UP, 1500},
      {100000, 500, spinGold, GM_GOLD_SPIN_NOTIFY_DOWN, 499},
      {1200, 500, spinPlatinum, GM_GOLD_SPIN_NOTIFY_UP, 1200},
      {0xFFFFFFFF, 0xFFFFFF00, spinPlatinum, GM_GOLD_SPIN_NOTIFY_UP, 0xFFFFFFFF},  // overflow
      {100000, 0, spinGold, GM_GOLD_SPIN_NOTIFY_DOWN, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.max);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAX, c.max);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, c.value);
    m_notices.clear();
    FrameNotifyParent(c.spin, c.notify, nullptr, nullptr);
    EXPECT_EQ((uint32_t)Send(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.after);
    // One notice for a change, none when the step has no effect.
    EXPECT_EQ(m_notices.size(), c.after != c.value ? 1u : 0u);
  }
}

// The spending edit has the carried gold as its maximum. Value 3000 and minimum 2500 meet a new
// maximum of 2000: the minimum wins, so the value becomes 2500. The notices are compared in order:
// value, maximum, then the maximum below the minimum.
TEST_F(GmGoldTest, EditMaximumFollowsTheCounters) {
  m_counters = {3000, 0, {}};
  uint32_t edit = Make(GmGoldEditProc, GM_GOLD_EDIT_STYLE_SPEND);
  EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAX), 3000);
  Send(edit, GM_GOLD_EDIT_MSG_SET_TO_MAX);
  Send(edit, GM_GOLD_EDIT_MSG_SET_MIN, 2500);
  m_notices.clear();
  m_counters.gold = 2000;
  Broadcast(UI_MSG_GOLD_CARRIED, 2000);
  // The value falls to the minimum still; the maximum is below it.
  EXPECT_EQ(m_notices, (std::vector<Notice>{{3, GM_GOLD_EDIT_NOTIFY_VALUE, {2500}},
                                            {3, GM_GOLD_EDIT_NOTIFY_MAX, {2000}},
                                            {3, GM_GOLD_EDIT_NOTIFY_BELOW_MIN, {}}}));
  // Stopped, it keeps its maximum.
  Send(edit, GM_GOLD_EDIT_MSG_FOLLOW, 0);
  m_counters.gold = 9000;
  Broadcast(UI_MSG_GOLD_CARRIED, 9000);
  EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAX), 2000);
  // Following again reads the counter at once; no broadcast is sent between this and the check.
  Send(edit, GM_GOLD_EDIT_MSG_FOLLOW, 1);
  EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAX), 9000);
}

// The deposit limit is the 50,000 left in the storage. The OK button goes with the amount: off at
// 0, on at 7, off again at 0.
TEST_F(GmGoldTest, GoldSplitConfirmsTheAmountOnce) {
  m_counters = {90000, 950000, {}};
  GmGoldSplitCreate create = {809, 808};
  uint32_t dialog = Make(GmGoldSplitProc, GM_GOLD_SPLIT_STYLE_DEPOSIT, &create);
  uint32_t edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
  uint32_t ok = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_OK);
  EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAX), 50000);
  EXPECT_FALSE(FrameIsEnabled(ok));
  Type(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_GOLD), u"7");
  EXPECT_TRUE(FrameIsEnabled(ok));
  Type(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_GOLD), u"0");
  EXPECT_FALSE(FrameIsEnabled(ok));
  Click(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_MAX));
  EXPECT_TRUE(FrameIsEnabled(ok));
  // Cleared just before the click, so the list holds only the answer. The dialog must close and
  // send the amount exactly once.
  m_notices.clear();
  Click(ok);
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_EQ(m_notices, (std::vector<Notice>{{3, GM_GOLD_SPLIT_NOTIFY_AMOUNT, {50000}}}));

  // Cancel says nothing; a storage that fills up closes the dialog.
  dialog = Make(GmGoldSplitProc, GM_GOLD_SPLIT_STYLE_DEPOSIT, &create);
  m_notices.clear();
  Click(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_CANCEL));
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_TRUE(m_notices.empty());
  dialog = Make(GmGoldSplitProc, GM_GOLD_SPLIT_STYLE_DEPOSIT, &create);
  // With a minimum of 1, a full storage brings the maximum to 0, below the minimum, and that has
  // to close the dialog.
  Send(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_MIN, 1);
  m_counters.storage = 1000000;
  Broadcast(UI_MSG_GOLD_STORAGE, 1000000);
  EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmGoldTest, ItemSplitReadsTheQuantityTyped) {
  m_counters.stacks[77] = 10;
  // The order is item, OK text, prompt text; GmGoldSplitCreate has the prompt first.
  GmItemSplitCreate create = {77, 806, 807};
  uint32_t dialog = Make(GmItemSplitProc, 0, &create);
  uint32_t edit = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT);
  uint32_t ok = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_OK);
  EXPECT_EQ(Field(edit), u"1");
  EXPECT_TRUE(FrameIsEnabled(ok));
  // The cases run in order on one dialog, and a refused entry shows the value left by an earlier
  // one: 11 falls back to 4, and -1 to 10. Numbers follow their prefix, so 0x5 is 5 and 010 is
  // octal 8. Both 0 and text without a number empty the field and turn the OK button off.
  struct Case {
    const char16_t *typed;
    const char16_t *shown;
    bool ok;
  } cases[] = {
      {u"4", u"4", true},   {u"11", u"4", true},  // above the stack: the value stays
      {u"0", u"", false},   {u"0x5", u"5", true}, {u"010", u"8", true},
      {u"10", u"10", true}, {u"-1", u"10", true}, {u"abc", u"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    Type(edit, c.typed);
    EXPECT_EQ(Field(edit), c.shown);
    EXPECT_EQ(FrameIsEnabled(ok), c.ok);
  }
  // The spinner stops at 1 and at the stack.
  uint32_t spinner = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_SPINNER);
  Type(edit, u"1");
  FrameNotifyParent(spinner, GM_GOLD_SPIN_NOTIFY_DOWN, nullptr, nullptr);
  EXPECT_EQ(Field(edit), u"1");
  Type(edit, u"10");
  FrameNotifyParent(spinner, GM_GOLD_SPIN_NOTIFY_UP, nullptr, nullptr);
  EXPECT_EQ(Field(edit), u"10");
  FrameNotifyParent(spinner, GM_GOLD_SPIN_NOTIFY_DOWN, nullptr, nullptr);
  EXPECT_EQ(Field(edit), u"9");
  // A smaller stack lowers the value.
  m_counters.stacks[77] = 6;
  // The message carries the item whose stack changed. The value of 9 no longer fits a stack of 6
  // and drops to 6.
  uint32_t changed = 77;
  FrameBroadcastMessage(0x10000104, &changed, nullptr);
  EXPECT_EQ(Field(edit), u"6");
  // This answer has two words, the item and the quantity, so RecordProc must copy both.
  g_words = 2;
  m_notices.clear();
  Click(ok);
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_EQ(m_notices, (std::vector<Notice>{{3, GM_ITEM_SPLIT_NOTIFY_QUANTITY, {77, 6}}}));

  // The item leaving the inventory takes the dialog with it.
  dialog = Make(GmItemSplitProc, 0, &create);
  uint32_t slot[2] = {3, 255}, back[2] = {0, 0};
  FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_SET_SLOT, slot, nullptr);
  FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, back);
  EXPECT_EQ(back[1], 255u);
  // The item stands in the second word. Removing item 78 must leave the dialog open; removing 77
  // closes it.
  uint32_t other[4] = {1, 78, 0, 0}, removed[4] = {1, 77, 0, 0};
  FrameBroadcastMessage(0x100000ef, other, nullptr);
  EXPECT_TRUE(FrameIsValid(dialog));
  FrameBroadcastMessage(0x100000ef, removed, nullptr);
  EXPECT_FALSE(FrameIsValid(dialog));
}

// A stack of one cannot be divided, so the dialog has to close by itself, without a click or a
// message.
TEST_F(GmGoldTest, ItemSplitOfNoStackGoesAway) {
  m_counters.stacks[77] = 1;
  GmItemSplitCreate create = {77, 806, 807};
  uint32_t dialog = Make(GmItemSplitProc, 0, &create);
  Steps();
  EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace

namespace {

// Global because the fakes are plain function pointers, which a lambda that captures the local
// list could not become.
std::vector<std::string> *g_moves;

// The inventory window's split move: the dialog asks, and its answer
// moves that part where the window asked.
TEST_F(GmGoldTest, StackMoveAsksThenMovesThePart) {
  // The dialog reads the stack through the gold services and the move code has its own item
  // services, so both fakes give 10.
  m_counters.stacks[77] = 10;
  std::vector<std::string> moves;
  g_moves = &moves;
  GmItemServices fake = GmItemSetServices(nullptr);
  fake.itemValidate = [](uint32_t) { return true; };
  fake.quantity = [](uint32_t) { return 10u; };
  fake.equippedSlot = [](uint32_t) { return (uint32_t)ITEM_EQUIP_SLOTS; };
  fake.bagInfo = [](uint32_t, uint32_t *bagSlot, uint32_t *count) {
    *bagSlot = ITEM_BAG_SLOTS;
    *count = 0;
  };
  // The two move fakes write different lines, so moving the whole stack cannot pass for moving a
  // part of it.
  fake.moveItem = [](uint32_t item, int32_t bag, uint32_t position) {
    g_moves->push_back("move " + std::to_string(item) + " to " + std::to_string(bag) + "/" +
                       std::to_string(position));
    return true;
  };
  fake.moveItemQuantity = [](uint32_t item, uint32_t quantity, int32_t bag, uint32_t position) {
    g_moves->push_back("move " + std::to_string(quantity) + " of " + std::to_string(item) +
                       " to " + std::to_string(bag) + "/" + std::to_string(position));
    return true;
  };
  GmItemServices previous = GmItemSetServices(&fake);
  FrameProc oldProc = GmViewSetChildProc(CONTROL_ITEM_MOVE, GmItemSplitProc);

  // The first three words are the item, the bag and the position: they come back in the expected
  // line as 77 and 2/255.
  uint32_t split[4] = {77, 2, 255, 1};
  gmviewmsg::OnItemMove(m_owner, 0x1000019e, split);
  uint32_t dialog = FrameGetChild(m_owner, CONTROL_ITEM_MOVE);
  ASSERT_TRUE(dialog);
  // Opening the dialog alone must not move the item.
  EXPECT_TRUE(moves.empty());
  Type(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT), u"4");
  Click(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_OK));
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_EQ(moves, std::vector<std::string>{"move 4 of 77 to 2/255"});
  // Cancelled, nothing moves.
  gmviewmsg::OnItemMove(m_owner, 0x1000019e, split);
  dialog = FrameGetChild(m_owner, CONTROL_ITEM_MOVE);
  Click(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_CANCEL));
  EXPECT_FALSE(FrameIsValid(dialog));
  // Still the one move of the first dialog; the cancelled one added nothing.
  EXPECT_EQ(moves.size(), 1u);

  // The fakes write through g_moves, so they are taken out before it is cleared. It must not
  // outlive the local list it points at.
  GmViewSetChildProc(CONTROL_ITEM_MOVE, oldProc);
  GmItemSetServices(&previous);
  g_moves = nullptr;
}

}  // namespace

namespace {

// Both zero means that nothing was dropped, which is what the cases without a drag expect.
struct Dropped {
  uint32_t kind = 0, amount = 0;
};
Dropped *g_dropped;

// A window that takes any gold dropped on it.
int32_t GoldTargetProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Cast early but read only once the message id is known, since param is a drag record for the
  // two drag messages alone.
  auto *drag = (const FrameDragMsg *)param;
  if ((hdr->msgId == FRAME_MSG_DRAG_OVER || hdr->msgId == FRAME_MSG_DROP) && drag &&
      (drag->type == GM_GOLD_DRAG_CARRIED || drag->type == GM_GOLD_DRAG_STORAGE)) {
    if (drag->accept)
      *drag->accept = 1;
    // The amount is the first word of the drag's data, as CoinDrag passes it.
    if (hdr->msgId == FRAME_MSG_DROP && g_dropped && drag->data)
      *g_dropped = {drag->type, *(const uint32_t *)drag->data};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmGoldTest, CoinsDragTheirCounter) {
  Dropped dropped;
  g_dropped = &dropped;
  uint32_t target = FrameCreate(m_parent, 0, 9, GoldTargetProc, nullptr, nullptr);
  FrameSetRect(target, {450, 300}, {100, 80});
  FrameSetMouseFlags(target, MOUSE_FLAG_DROP, 0);
  FramePoint screen = {0, 0};
  FrameGetScreenSize(&screen);
  struct Case {
    uint32_t style, carried, storage;
    Dropped expected;
  } cases[] = {
      {GM_GOLD_STYLE_CARRIED, 2500, 900, {GM_GOLD_DRAG_CARRIED, 2500}},
      {GM_GOLD_STYLE_STORAGE, 2500, 900, {GM_GOLD_DRAG_STORAGE, 900}},
      {GM_GOLD_STYLE_CARRIED, 0, 900, {0, 0}},  // nothing to drag
      {GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, 2500, 900, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << ", " << c.carried);
    // Set before the display is made, because it reads its counter while it is created.
    m_counters.gold = c.carried;
    m_counters.storage = c.storage;
    dropped = {};
    uint32_t display = Make(GmGoldProc, c.style);
    Steps(2);
    // Only the number of notices is checked below. The drop notice points at a drag record, whose
    // first word is recorded but not compared.
    m_notices.clear();
    // The gold coin stands at the right end of the row, 32 high.
    WinPoint from = m_rig->UiToPixel(394 / screen.x, 26 / screen.y);
    // The display spans x 10 to 410, so its 32 wide gold coin covers 378 to 410 with its middle at
    // 394, and 26 is the middle of its height. The end point is the middle of the target: 450 + 50
    // and 300 + 40.
    WinPoint to = m_rig->UiToPixel(500 / screen.x, 340 / screen.y);
    // A step after each mouse event lets it be handled before the next one; the press must start
    // the drag before the mouse moves on to the target.
    m_rig->MouseMove(from.x, from.y);
    Steps(1);
    m_rig->ButtonDown(0, from.x, from.y);
    Steps(1);
    m_rig->MouseMove(to.x, to.y);
    Steps(1);
    m_rig->ButtonUp(0, to.x, to.y);
    Steps(1);
    EXPECT_EQ(dropped.kind, c.expected.kind);
    EXPECT_EQ(dropped.amount, c.expected.amount);
    // The display's owner hears how the drag ended.
    EXPECT_EQ(m_notices.size(), c.expected.kind ? 1u : 0u);
    FrameDestroy(display);
  }
  // Cleared because it points at a local of this test.
  g_dropped = nullptr;
}

}  // namespace
