// The trade window and its carts on the UI kit's rig, driven by the trade
// UI messages, with a recording fake trade client.
#include "yv/ui/game/gmtrade.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmtrade_test.h"

namespace {

// Drives the trade window through gtest cases and checks what it asks of the trade client.
// OwnerProc is the window's parent and stores its extended notifications in the shared
// g_tradeWorld; other messages go to FrameDefProc. The fixture installs the fake clients, and Open
// creates the window. A test then clicks a child, looks at the recorded calls and controls, and
// plays the client's reply with Answer or Broadcast. The two drag tests at the end use real mouse
// input from the rig instead of messages. g_tradeWorld has to be set before the window calls a
// fake client, as the fakes work on it.
int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && g_tradeWorld &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
    g_tradeWorld->notices.push_back(((const FrameNotifyRec *)param)->notifyId);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Whether a coded string is the text id's, whatever its parameters.
bool IsText(const std::u16string &coded, uint32_t textId) {
  return coded.rfind(TextEncodeId(textId), 0) == 0;
}

// Each test gets its own world, owner frame and fake clients. Open stores the window in m_trade,
// and the helpers below look up their children there, so they need an Open first.
class GmTradeTest : public UiCtlTest {
protected:
  // The world pointer is set before the fakes go in, and the services they replace are kept for
  // TearDown.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_tradeWorld = &m_world;
    m_oldTrade = GmTradeSetServices(&GM_TRADE_FAKE);
    m_oldGold = GmGoldSetServices(&GM_TRADE_GOLD);
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  // Undoes SetUp in the order the fakes need: their functions dereference g_tradeWorld, so they
  // are taken out before the pointer becomes null. OwnerProc checks the pointer itself and can
  // still be called while the base class tears down.
  void TearDown() override {
    GmTradeSetServices(&m_oldTrade);
    GmGoldSetServices(&m_oldGold);
    g_tradeWorld = nullptr;
    UiCtlTest::TearDown();
  }
  // With asked the window starts as the prompt, without it as the full window with its carts. The
  // id is also returned, so a test can still check it after the window has closed.
  uint32_t Open(bool asked) {
    GmTradeCreate create = {asked ? 1u : 0u, GM_TRADE_TEST_PARTNER};
    uint32_t trade = FrameCreate(m_owner, 0, 71, GmTradeProc, &create, u"DlgTrade");
    FrameSetRect(trade, {10, 10}, {420, 560});
    Steps();
    m_trade = trade;
    return trade;
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_trade, code); }
  uint32_t Cart(int32_t code) const { return Child(code); }
  // Sends the child's notification 6 to its parent directly, so no mouse input or hit test is
  // involved.
  void Click(int32_t code) { FrameNotifyParent(Child(code), 6, nullptr, nullptr); }
  // Receivers get the address of the word, not its value, and that address holds only during the
  // broadcast.
  static void Broadcast(uint32_t msg, uint32_t word = 0) {
    FrameBroadcastMessage(msg, &word, nullptr);
  }
  // The trade client answers the request that waits.
  void Answer(bool success) {
    // Cleared before the broadcast because the window may send its next request while handling the
    // answer. When a withdraw is answered, for instance, "remove 50" goes out at once and sets
    // pending again; clearing it afterwards would lose that.
    m_world.pending = false;
    Broadcast(success ? UI_MSG_TRADE_DONE : UI_MSG_TRADE_REFUSED);
  }
  // Hands the item id to the player's cart as a finished drop, skipping the drag. The cart still
  // applies its own checks.
  void Drop(uint32_t item) {
    FrameSendMessage(Cart(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_DROP_ITEM,
                     (void *)(uintptr_t)item, nullptr);
  }
  uint32_t CartCount(int32_t code) const {
    return (uint32_t)FrameSendMessage(Cart(code), GM_TRADE_CART_MSG_GET_COUNT, nullptr, nullptr);
  }
  // True only when both buttons are enabled; the tests use it to see whether the window is waiting
  // for an answer.
  bool ControlsEnabled() const {
    return FrameIsEnabled(Child(GM_TRADE_CHILD_MODIFY)) &&
           FrameIsEnabled(Child(GM_TRADE_CHILD_CANCEL));
  }
  // Offers the gold in the edit: the window goes to OFFERED.
  void OfferGold() {
    Click(GM_TRADE_CHILD_MODIFY);
    Answer(true);
  }
  // Reads the question in its coded form, so IsText can compare it by text id. An empty array
  // gives an empty string without reading its pointer.
  std::u16string ConfirmText() const {
    TArray<char16_t> coded(64);
    FrameSendMessage(FrameGetChild(Child(GM_TRADE_CHILD_CONFIRM), DLG_MSG_CHILD_TEXT),
                     CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }

  GmTradeWorld m_world;
  GmTradeServices m_oldTrade = {};
  GmGoldServices m_oldGold = {};
  uint32_t m_owner = 0, m_trade = 0;
};

TEST_F(GmTradeTest, PromptBecomesTheFullWindow) {
  uint32_t trade = Open(true);
  EXPECT_EQ(FrameSendMessage(trade, GM_TRADE_MSG_UNDER_WAY, nullptr, nullptr), 0);
  // The fake client turns an agent into a player by adding 100, so partner 41 is reported as 141.
  EXPECT_EQ(FrameSendMessage(trade, GM_TRADE_MSG_PARTNER, nullptr, nullptr),
            (int32_t)GM_TRADE_TEST_PARTNER + 100);
  EXPECT_TRUE(Child(GM_TRADE_CHILD_VIEW));
  EXPECT_FALSE(Child(GM_TRADE_CHILD_CART_PLAYER));
  EXPECT_TRUE(m_world.calls.empty());
  FrameSendMessage(trade, GM_TRADE_MSG_VIEW, nullptr, nullptr);
  EXPECT_FALSE(Child(GM_TRADE_CHILD_VIEW));
  EXPECT_TRUE(Child(GM_TRADE_CHILD_CART_PLAYER));
  EXPECT_EQ(FrameSendMessage(trade, GM_TRADE_MSG_UNDER_WAY, nullptr, nullptr), 1);
  // The partner's name is set only when the full window appears; the prompt has made no call up to
  // then.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"name set"});
  EXPECT_EQ(m_world.notices, std::vector<uint32_t>{GM_TRADE_NOTIFY_FULL});
}

TEST_F(GmTradeTest, CloseAsksTheTradeClientAndWaitsForItsAnswer) {
  uint32_t trade = Open(false);
  m_world.calls.clear();
  // While a request waits nothing is sent and the window stays.
  m_world.pending = true;
  FrameClose(trade);
  EXPECT_TRUE(FrameIsValid(trade));
  EXPECT_TRUE(m_world.calls.empty());
  m_world.pending = false;
  // The close now sends the cancel request, but the window stays with its controls disabled until
  // the client has answered.
  FrameClose(trade);
  EXPECT_TRUE(FrameIsValid(trade));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"cancel"});
  EXPECT_FALSE(ControlsEnabled());
  Answer(true);
  EXPECT_FALSE(FrameIsValid(trade));
  // The name is cleared as the window goes, after the answered cancel.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"cancel", "name cleared"}));
  EXPECT_EQ(m_world.notices, std::vector<uint32_t>{GM_TRADE_NOTIFY_ENDED});
  ASSERT_EQ(m_world.chat.size(), 1u);
  EXPECT_EQ(m_world.chat[0].first, (uint32_t)GM_TRADE_CHAT_CHANNEL);
  EXPECT_TRUE(IsText(m_world.chat[0].second, 1113));
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{GM_TRADE_SOUND_CANCELLED});
}

// The trade client may have no trade left (its flags came from the
// server): its cancel then sends nothing, and the window goes at once.
TEST_F(GmTradeTest, CancelWithoutATradeClosesAtOnce) {
  uint32_t trade = Open(false);
  // A copy of the fake in which cancel succeeds without setting pending. The window then has no
  // answer to wait for, which is the difference from Request.
  GmTradeServices noTrade = GM_TRADE_FAKE;
  noTrade.cancel = [] {
    g_tradeWorld->calls.push_back("cancel");
    return true;
  };
  GmTradeSetServices(&noTrade);
  FrameClose(trade);
  EXPECT_FALSE(FrameIsValid(trade));
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{GM_TRADE_SOUND_CANCELLED});
  // noTrade lives only in this test, so the shared fake goes back in before the scope ends.
  GmTradeSetServices(&GM_TRADE_FAKE);
}

TEST_F(GmTradeTest, ClicksWhileARequestWaitsSendNothing) {
  Open(false);
  m_world.calls.clear();
  // Set by hand, as if an earlier request were still out.
  m_world.pending = true;
  for (int32_t code : {GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL})
    Click(code);
  // A dropped item goes back out of the cart.
  Drop(50);
  EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(GmTradeTest, CustomizedPartnerItemAsksBeforeTheSubmit) {
  struct Case {
    const char *name;
    std::vector<TradeCliOfferItem> items;
    uint32_t asks;  // 0: submits at once
  } cases[] = {
      {"nothing offered", {}, 0},
      {"plain items", {{60, 1}, {61, 3}}, 0},
      {"a customized item", {{60, 1}, {62, 1}}, 1110},
      {"a bound item", {{63, 1}}, 77619},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh world keeps the object's address, so g_tradeWorld stays valid from case to
    // case.
    m_world = {};
    // Item 62 counts as customized and item 63 carries the flag behind the second question; 60 and
    // 61 have neither and pass without one.
    m_world.customized = {62};
    m_world.flags[63] = 0x40000000;
    m_world.partnerItems = c.items;
    uint32_t trade = Open(false);
    // The accept button needs both sides: the player's offer here and the partner's flags message
    // after it.
    OfferGold();
    Broadcast(UI_MSG_TRADE_FLAGS);  // the partner submitted
    ASSERT_TRUE(FrameIsEnabled(Child(GM_TRADE_CHILD_ACCEPT)));
    m_world.calls.clear();
    Click(GM_TRADE_CHILD_ACCEPT);
    if (!c.asks) {
      EXPECT_EQ(m_world.calls, std::vector<std::string>{"submit"});
      EXPECT_FALSE(Child(GM_TRADE_CHILD_CONFIRM));
    } else {
      // The question holds the submit back; it goes out only with the yes below.
      EXPECT_TRUE(m_world.calls.empty());
      ASSERT_TRUE(Child(GM_TRADE_CHILD_CONFIRM));
      EXPECT_TRUE(IsText(ConfirmText(), c.asks));
      FrameNotifyParent(Child(GM_TRADE_CHILD_CONFIRM), DLG_MSG_NOTIFY_YES, nullptr, nullptr);
      EXPECT_EQ(m_world.calls, std::vector<std::string>{"submit"});
    }
    Answer(true);
    // Submitted: the modify button accepts.
    m_world.calls.clear();
    // The same button that offered the gold now sends the accept, since its action follows the
    // state of the trade.
    Click(GM_TRADE_CHILD_MODIFY);
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"accept"});
    // Destroyed rather than closed, as a close would first ask the client to cancel.
    FrameDestroy(trade);
  }
}

TEST_F(GmTradeTest, RemovingTheOnlyItemWhenOfferedWithdrawsTheGoldFirst) {
  Open(false);
  Drop(50);
  Answer(true);
  OfferGold();
  // An offer that stands locks the gold edit; it opens again only once the offer is withdrawn.
  EXPECT_FALSE(FrameIsEnabled(Child(GM_TRADE_CHILD_GOLD_PLAYER)));
  m_world.calls.clear();
  // The item leaves the inventory: its slot empties and the offer follows.
  uint32_t left[4] = {1, 50, 0, 0};
  // The cart reads the item from the second word of this message, here 50.
  FrameBroadcastMessage(0x100000ef, left, nullptr);
  EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
  // The removal cannot go out while the offer stands, so the window withdraws first and keeps the
  // item's removal until that is answered.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"withdraw"});
  Answer(true);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"withdraw", "remove 50"}));
  // The follow-up request is now waiting in its turn, so a second answer is needed before the
  // controls return.
  EXPECT_FALSE(ControlsEnabled());
  Answer(true);
  EXPECT_TRUE(ControlsEnabled());
  // Back in OPEN the gold may be changed again.
  EXPECT_TRUE(FrameIsEnabled(Child(GM_TRADE_CHILD_GOLD_PLAYER)));
  m_world.calls.clear();
  Click(GM_TRADE_CHILD_MODIFY);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"offer 0"});
}

TEST_F(GmTradeTest, TheCartHoldsSevenItems) {
  Open(false);
  m_world.calls.clear();
  // Eight items, 50 to 57, for seven slots. The last one, 57, is dropped on a full cart and sends
  // nothing, so the final call is for 56.
  for (uint32_t item = 50; item < 58; ++item) {
    Drop(item);
    Answer(true);
  }
  EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 7u);
  EXPECT_EQ(m_world.calls.size(), 7u);
  EXPECT_EQ(m_world.calls.back(), "add 56 1");
  // The same item twice is refused by the cart.
  Drop(50);
  EXPECT_EQ(m_world.calls.size(), 7u);
}

TEST_F(GmTradeTest, AStackAsksForTheQuantity) {
  // The stack size must be known before the drop, because the cart decides then whether to ask for
  // a quantity.
  m_world.stacks[51] = 5;
  uint32_t cart = Open(false) ? Cart(GM_TRADE_CHILD_CART_PLAYER) : 0;
  m_world.calls.clear();
  Drop(51);
  uint32_t split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
  ASSERT_TRUE(split);
  EXPECT_TRUE(m_world.calls.empty());
  // The quantity prompt answers with the item and the number chosen, 3 of the 5 here.
  uint32_t pick[2] = {51, 3};
  FrameNotifyParent(split, GM_ITEM_SPLIT_NOTIFY_QUANTITY, pick, nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"add 51 3"});
  // Refused by the server: the cart gives it back.
  Answer(false);
  EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
  Drop(52);
  EXPECT_EQ(m_world.calls.back(), "add 52 1");
  Answer(true);
  uint32_t slot[2] = {};
  // A null parameter means slot 0. The cart writes the item and its quantity into the two words.
  FrameSendMessage(cart, GM_TRADE_CART_MSG_GET_SLOT, nullptr, slot);
  EXPECT_EQ(slot[0], 52u);
  EXPECT_EQ(slot[1], 1u);
}

TEST_F(GmTradeTest, PartnerCartShowsTheOfferEachTime) {
  m_world.partnerItems = {{60, 2}, {61, 1}};
  m_world.partnerGold = 1500;
  Open(false);
  EXPECT_TRUE(FrameIsShown(Child(GM_TRADE_CHILD_STATUS)));
  EXPECT_FALSE(FrameIsShown(Child(GM_TRADE_CHILD_CART_PARTNER)));
  // The second round repeats the same offer. The count must stay at 2 and not grow to 4, so the
  // cart has to be emptied before it is filled again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Broadcast(UI_MSG_TRADE_FLAGS);
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PARTNER), 2u);
    EXPECT_TRUE(FrameIsShown(Child(GM_TRADE_CHILD_CART_PARTNER)));
    EXPECT_FALSE(FrameIsShown(Child(GM_TRADE_CHILD_STATUS)));
  }
  // The partner changes the offer: the warning shows once it is submitted again.
  Broadcast(UI_MSG_TRADE_PARTNER_CLEARED);
  EXPECT_TRUE(FrameIsShown(Child(GM_TRADE_CHILD_STATUS)));
  Broadcast(UI_MSG_TRADE_FLAGS);
  EXPECT_TRUE(FrameIsShown(Child(GM_TRADE_CHILD_WARN_MODIFIED)));
}

TEST_F(GmTradeTest, CompletionListsBothOffersInTheChat) {
  m_world.partnerItems = {{60, 2}};
  m_world.flags[60] = 0x80000;
  m_world.playerGold = 2500;
  uint32_t trade = Open(false);
  // The trade ends without a request from this window, so no Answer is needed to close it.
  Broadcast(UI_MSG_TRADE_ENDED);
  EXPECT_FALSE(FrameIsValid(trade));
  ASSERT_EQ(m_world.chat.size(), 2u);
  EXPECT_EQ(m_world.chat[0].first, (uint32_t)GM_TRADE_CHAT_CHANNEL);
  EXPECT_TRUE(IsText(m_world.chat[0].second, 1100));
  EXPECT_EQ(m_world.chat[1].first, (uint32_t)GM_TRADE_CHAT_CHANNEL);
  EXPECT_TRUE(IsText(m_world.chat[1].second, 1101));
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{GM_TRADE_SOUND_COMPLETED});
  EXPECT_EQ(m_world.notices, std::vector<uint32_t>{GM_TRADE_NOTIFY_ENDED});

  // An empty side is not listed.
  m_world.chat.clear();
  // The player has no items either, so with the gold at 0 that side is empty and its line, text
  // 1101, is left out.
  m_world.playerGold = 0;
  Open(false);
  Broadcast(UI_MSG_TRADE_ENDED);
  ASSERT_EQ(m_world.chat.size(), 1u);
  EXPECT_TRUE(IsText(m_world.chat[0].second, 1100));
}

TEST_F(GmTradeTest, ARefusedRequestEndsAsAFailure) {
  Open(false);
  // The trade client turns the offer down (its state moved on): the
  // controls come back and the next request goes out.
  m_world.refuse = {"offer 0"};
  Click(GM_TRADE_CHILD_MODIFY);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_TRUE(FrameIsEnabled(Child(GM_TRADE_CHILD_GOLD_PLAYER)));
  m_world.refuse.clear();
  Click(GM_TRADE_CHILD_MODIFY);
  EXPECT_EQ(m_world.calls.back(), "offer 0");
  Answer(true);
  // Offered: a refused withdraw leaves the offer as it stands.
  m_world.refuse = {"withdraw"};
  Click(GM_TRADE_CHILD_MODIFY);
  EXPECT_EQ(m_world.calls.back(), "withdraw");
  EXPECT_TRUE(ControlsEnabled());
  // The edit is still locked, which shows that the window stayed in the offered state.
  EXPECT_FALSE(FrameIsEnabled(Child(GM_TRADE_CHILD_GOLD_PLAYER)));
  // Locked, the modify button has nothing to do.
  Broadcast(UI_MSG_TRADE_STATUS_3);
  m_world.calls.clear();
  Click(GM_TRADE_CHILD_MODIFY);
  EXPECT_TRUE(m_world.calls.empty());
}

}  // namespace

namespace {

// The drag gets the address of this variable, so it has to hold the item before the button goes
// down.
uint32_t g_draggedItem;

// An inventory slot stand-in: a press drags its item.
int32_t BagSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) {
    // Type 5 is the cart's DRAG_ITEM, one of the two drag types its slots take.
    FrameDragBegin(hdr->frameId, 0, 0, 5, &g_draggedItem, sizeof g_draggedItem);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmTradeTest, ItemsDraggedFromABagGoIntoThePlayersCart) {
  m_world.flags[53] = 0x100;  // may not be traded
  Open(false);
  Steps(2);
  m_world.calls.clear();
  uint32_t bag = FrameCreate(m_parent, 0, 9, BagSlotProc, nullptr, nullptr);
  FrameSetRect(bag, {600, 500}, {40, 40});
  FramePoint screen = {0, 0};
  FrameGetScreenSize(&screen);
  FrameRect slot = {};
  // Aims at the fourth slot although the cart is empty: each slot takes a drop for the whole cart,
  // and the item lands in slot 0.
  FrameGetVisibleRect(&slot, FrameGetChild(FrameGetChild(Cart(GM_TRADE_CHILD_CART_PLAYER),
                                                         GM_TRADE_CART_CHILD_LIST),
                                           3));
  // UiToPixel is given fractions of the screen size. The bag spans 600 to 640 by 500 to 540, so
  // 620, 520 is its centre.
  WinPoint from = m_rig->UiToPixel(620 / screen.x, 520 / screen.y);
  WinPoint to = m_rig->UiToPixel((slot.x0 + slot.x1) / 2 / screen.x,
                                 (slot.y0 + slot.y1) / 2 / screen.y);
  for (uint32_t item : {52u, 53u, 52u}) {
    SCOPED_TRACE(item);
    g_draggedItem = item;
    // Each mouse event gets a step of its own, so press, move and release are handled one after
    // the other.
    m_rig->MouseMove(from.x, from.y);
    Steps(1);
    m_rig->ButtonDown(0, from.x, from.y);
    Steps(1);
    m_rig->MouseMove(to.x, to.y);
    Steps(1);
    m_rig->ButtonUp(0, to.x, to.y);
    Steps(1);
    // Answers each round, even one in which nothing was sent, so that no pending request blocks
    // the next drop.
    Answer(true);
  }
  // The item that may not be traded and the second drop of 52 stay out.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"add 52 1"});
  EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 1u);
  FrameDestroy(bag);
}

}  // namespace

namespace {

TEST_F(GmTradeTest, AnItemDraggedOutOfTheCartLeavesTheOffer) {
  Open(false);
  Drop(50);
  Answer(true);
  Drop(51);
  Answer(true);
  Steps(2);
  m_world.calls.clear();
  FramePoint screen = {0, 0};
  FrameGetScreenSize(&screen);
  FrameRect slot = {};
  FrameGetVisibleRect(&slot, FrameGetChild(FrameGetChild(Cart(GM_TRADE_CHILD_CART_PLAYER),
                                                         GM_TRADE_CART_CHILD_LIST),
                                           0));
  WinPoint from = m_rig->UiToPixel((slot.x0 + slot.x1) / 2 / screen.x,
                                   (slot.y0 + slot.y1) / 2 / screen.y);
  // The window covers 10 to 430 by 10 to 570, so this point lies outside it and no slot is there
  // to take the drop.
  WinPoint to = m_rig->UiToPixel(700 / screen.x, 700 / screen.y);
  m_rig->MouseMove(from.x, from.y);
  Steps(1);
  m_rig->ButtonDown(0, from.x, from.y);
  Steps(1);
  // A first short move takes the mouse past the cart's drag threshold, so the drag is under way
  // before the jump to the target.
  m_rig->MouseMove(from.x + 20, from.y + 20);
  Steps(1);
  m_rig->MouseMove(to.x, to.y);
  Steps(1);
  m_rig->ButtonUp(0, to.x, to.y);
  Steps(1);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"remove 50"});
  // The other item moved up into the first slot.
  uint32_t first[2] = {};
  FrameSendMessage(Cart(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_GET_SLOT, nullptr, first);
  EXPECT_EQ(first[0], 51u);
  Answer(true);
  EXPECT_TRUE(ControlsEnabled());
}

}  // namespace
