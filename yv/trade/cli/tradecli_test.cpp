// The trade client's requests, the server's answers to them and its
// notices, with the sends and the UI messages recorded in order.
#include "yv/trade/cli/tradecli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

// Drives the trade client's requests and message handlers without a connection, through two
// recorders that turn each send and each UI broadcast into a line of text. The fixture makes a
// fresh property context, takes the client's state from it and passes hand-built records to the
// handlers. A typical test opens a trade, makes a request, feeds in the answer with Recv, and
// compares the lines from Take, the flags and the offers. A request stays pending until answered,
// so its answer must come before the next request. The operator below lets whole vectors of offer
// items be compared.
static bool operator==(const TradeCliOfferItem &a, const TradeCliOfferItem &b) {
  return a.itemId == b.itemId && a.quantity == b.quantity;
}

namespace {

// "send 2 7 3", "ui 10000102 7", "ui 1000015e".
std::vector<std::string> *s_calls;

// Words of each UI message's payload.
uint32_t PayloadWords(uint32_t message) {
  switch (message) {
    case UI_MSG_TRADE_ITEM_ADDED:
    case UI_MSG_TRADE_ITEM_REMOVED:
    case UI_MSG_TRADE_OFFER_COUNT:
      return 1;
    case UI_MSG_TRADE_OPENED:
      return 2;
    default:
      return 0;
  }
}

const TradeCliServices FAKE = {
    [](const MsgFieldValue *fields, uint32_t count) {
      std::string line = "send";
      for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(fields[i]);
      s_calls->push_back(line);
    },
    [](uint32_t message, const uint32_t *payload) {
      char line[32];
      snprintf(line, sizeof(line), "ui %08x", message);
      std::string out = line;
      const uint32_t words = PayloadWords(message);
      // The payload must be null exactly when the message has no words, so a missing payload and
      // an unexpected one both fail.
      EXPECT_EQ(payload != nullptr, words != 0) << out;
      for (uint32_t i = 0; payload && i < words; ++i)
        out += " " + std::to_string(payload[i]);
      s_calls->push_back(out);
    },
};

class TradeCliTest : public testing::Test {
protected:
  // The order matters: the context has to be current before TradeCliGetContext is asked for the
  // trade state, which the tests then read and change through c.
  void SetUp() override {
    s_calls = &m_calls;
    TradeCliSetServices(&FAKE);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    c = TradeCliGetContext();
  }
  // The services are taken away before s_calls is cleared, so the recorders are no longer
  // installed once their target is gone.
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    TradeCliSetServices(nullptr);
    s_calls = nullptr;
  }
  // Builds the record as a handler reads it: the message id, then four little-endian bytes per
  // field, whatever the field's size on the wire. {9, 2} gives 12 bytes. A result of 0 means the
  // connection should end, and is also what an id without a handler gives, after a failed
  // expectation.
  static uint32_t Recv(uint32_t id, std::vector<uint32_t> fields = {}) {
    std::vector<uint8_t> record(4 + 4 * fields.size());
    BytePutLe32(record.data(), id);
    for (size_t i = 0; i < fields.size(); ++i)
      BytePutLe32(record.data() + 4 + 4 * i, fields[i]);
    TradeCliRecvProc proc = TradeCliGetRecvProc(id);
    EXPECT_TRUE(proc) << id;
    return proc ? proc(record.data(), nullptr) : 0;
  }
  // Swapping empties the recorder, so each comparison covers only the lines since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
  }
  // Returns a copy, so the result stays as it was when the offer changes later.
  std::vector<TradeCliOfferItem> PlayerItems(uint32_t *gold = nullptr) {
    uint32_t g, count;
    const TradeCliOfferItem *items;
    TradeCliGetPlayerOffer(&g, &count, &items);
    if (gold)
      *gold = g;
    return std::vector<TradeCliOfferItem>(items, items + count);
  }
  // An open trade with the player offering these items, gold 0.
  void Open(std::vector<TradeCliOfferItem> items = {}) {
    Recv(TRADE_RECV_OPENED, {77});
    for (const TradeCliOfferItem &item : items) {
      ASSERT_TRUE(TradeCliAddItem(item.itemId, item.quantity));
      Recv(TRADE_RECV_STATUS, {TRADE_STATUS_DONE});
    }
    Take();
  }

  std::vector<std::string> m_calls;
  PropContext *m_context = nullptr;
  TradeCliContext *c = nullptr;
};

TEST_F(TradeCliTest, TheServerOpensTrades) {
  EXPECT_EQ(Recv(TRADE_RECV_REQUESTED, {0x40000012}), 1u);
  EXPECT_EQ(c->flags, (uint32_t)TRADE_FLAG_OPEN);
  // Only a requested trade sends the partner's id back. The first payload word tells the two
  // openings apart: 1 here, 0 for TRADE_RECV_OPENED. 0x40000012 is 1073741842 in decimal.
  EXPECT_EQ(Take(), (std::vector<std::string>{"send 0 1073741842", "ui 10000160 1 1073741842"}));
  TradeCliReset();
  EXPECT_EQ(Recv(TRADE_RECV_OPENED, {9}), 1u);
  EXPECT_EQ(c->flags, (uint32_t)TRADE_FLAG_OPEN);
  EXPECT_EQ(Take(), (std::vector<std::string>{"ui 10000160 0 9"}));
}

TEST_F(TradeCliTest, EachRequestWaitsForItsAnswer) {
  Open();
  // flagsAfter holds the flags right after sending, before any answer: submit and offer gold set
  // their flag at once, while accept and withdraw leave theirs until the server agrees.
  struct Case {
    const char *name;
    uint32_t flagsBefore;
    bool (*request)();
    bool sent;
    const char *line;
    uint32_t flagsAfter;
  } cases[] = {
      {"cancel", TRADE_FLAG_OPEN, TradeCliCancel, true, "send 1", TRADE_FLAG_OPEN},
      {"submit", TRADE_FLAG_OPEN, TradeCliSubmitOffer, true, "send 7",
       TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED},
      {"add", TRADE_FLAG_OPEN, [] { return TradeCliAddItem(5, 3); }, true, "send 2 5 3",
       TRADE_FLAG_OPEN},
      {"accept unsubmitted", TRADE_FLAG_OPEN, TradeCliAccept, false, nullptr, TRADE_FLAG_OPEN},
      {"accept", TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, TradeCliAccept, true, "send 4",
       TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED},
      {"remove an item not offered", TRADE_FLAG_OPEN, [] { return TradeCliRemoveItem(5); },
       false, nullptr, TRADE_FLAG_OPEN},
      {"withdraw without gold", TRADE_FLAG_OPEN, TradeCliWithdrawGold, false, nullptr,
       TRADE_FLAG_OPEN},
      {"withdraw", TRADE_FLAG_OPEN | TRADE_FLAG_GOLD, TradeCliWithdrawGold, true, "send 6",
       TRADE_FLAG_OPEN | TRADE_FLAG_GOLD},
      {"offer gold", TRADE_FLAG_OPEN, [] { return TradeCliOfferGold(100); }, true, "send 3 100",
       TRADE_FLAG_OPEN | TRADE_FLAG_GOLD},
      {"offer gold twice", TRADE_FLAG_OPEN | TRADE_FLAG_GOLD,
       [] { return TradeCliOfferGold(100); }, false, nullptr, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // No case gets an answer, so the pending request of the case before is cleared by hand and the
    // flags are forced to this case's start.
    c->flags = k.flagsBefore;
    c->pending = TRADE_REQUEST_NONE;
    EXPECT_EQ(k.request(), k.sent);
    EXPECT_EQ(c->flags, k.flagsAfter);
    EXPECT_EQ(Take(), k.sent ? std::vector<std::string>{k.line} : std::vector<std::string>{});
    EXPECT_EQ(TradeCliIsRequestPending(), k.sent);
    // Nothing else goes out while it waits.
    if (k.sent) {
      const uint32_t flags = c->flags;
      // Gives each request below the flags it would otherwise need, so only the pending request
      // can stop it: accept needs SUBMITTED, offering gold needs GOLD clear, and withdrawing needs
      // it set.
      c->flags |= TRADE_FLAG_SUBMITTED;
      c->flags &= ~TRADE_FLAG_GOLD;
      EXPECT_FALSE(TradeCliCancel());
      EXPECT_FALSE(TradeCliSubmitOffer());
      EXPECT_FALSE(TradeCliAddItem(1, 1));
      EXPECT_FALSE(TradeCliAccept());
      EXPECT_FALSE(TradeCliOfferGold(1));
      c->flags |= TRADE_FLAG_GOLD;
      EXPECT_FALSE(TradeCliWithdrawGold());
      EXPECT_TRUE(Take().empty());
      c->flags = flags;
    }
  }
}

TEST_F(TradeCliTest, CancelWithoutATradeIsDoneAtOnce) {
  // True here means there is nothing left to cancel, not that a message went out.
  EXPECT_TRUE(TradeCliCancel());
  EXPECT_FALSE(TradeCliIsRequestPending());
  EXPECT_TRUE(Take().empty());
}

TEST_F(TradeCliTest, AnswersFinishTheirRequest) {
  // Each case starts from an open trade offering {4, 1}, makes one request and gets one status.
  // The expected UI lines are in order: an item's own message comes before the general done
  // message, as in "add done" with 10000102 and then 10000166.
  struct Case {
    const char *name;
    void (*request)();
    uint32_t status;
    uint32_t flags;  // the trade's flags afterwards
    uint32_t gold;
    std::vector<TradeCliOfferItem> items;
    std::vector<std::string> ui;
  } cases[] = {
      {"add done", [] { TradeCliAddItem(8, 2); }, 0, TRADE_FLAG_OPEN, 0, {{4, 1}, {8, 2}},
       {"ui 10000102 8", "ui 10000166"}},
      {"add refused", [] { TradeCliAddItem(8, 2); }, 1, TRADE_FLAG_OPEN, 0, {{4, 1}},
       {"ui 10000165"}},
      {"remove done", [] { TradeCliRemoveItem(4); }, 0, TRADE_FLAG_OPEN, 0, {},
       {"ui 10000103 4", "ui 10000166"}},
      {"remove refused", [] { TradeCliRemoveItem(4); }, 1, TRADE_FLAG_OPEN, 0, {{4, 1}},
       {"ui 10000165"}},
      {"gold done", [] { TradeCliOfferGold(250); }, 0, TRADE_FLAG_OPEN | TRADE_FLAG_GOLD, 250,
       {{4, 1}}, {"ui 10000166"}},
      {"gold refused", [] { TradeCliOfferGold(250); }, 1, TRADE_FLAG_OPEN, 0, {{4, 1}},
       {"ui 10000165"}},
      {"submit refused", [] { TradeCliSubmitOffer(); }, 1, TRADE_FLAG_OPEN, 0, {{4, 1}},
       {"ui 10000165"}},
      {"submit done", [] { TradeCliSubmitOffer(); }, 0, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED,
       0, {{4, 1}}, {"ui 10000166"}},
      {"status 3", [] { TradeCliSubmitOffer(); }, 3, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, 0,
       {{4, 1}}, {"ui 10000163"}},
      {"status 4", [] { TradeCliSubmitOffer(); }, 4, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, 0,
       {{4, 1}}, {}},
      {"closed", [] { TradeCliSubmitOffer(); }, 2, 0, 0, {}, {"ui 10000103 4", "ui 1000015d"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TradeCliReset();
    ASSERT_NO_FATAL_FAILURE(Open({{4, 1}}));
    // The request's result is not checked here; the Take after it drops the send line, so that
    // only the answer's effects are compared.
    k.request();
    Take();
    EXPECT_EQ(Recv(TRADE_RECV_STATUS, {k.status}), 1u);
    EXPECT_EQ(Take(), k.ui);
    uint32_t gold;
    EXPECT_EQ(PlayerItems(&gold), k.items);
    EXPECT_EQ(gold, k.gold);
    EXPECT_EQ(c->flags, k.flags);
    // Statuses 0 to 2 finish the request. Statuses 3 and 4 leave it pending, and with it the
    // SUBMITTED flag set on sending.
    EXPECT_EQ(TradeCliIsRequestPending(), k.status > 2);
    if (k.status <= 2) {
      EXPECT_EQ(c->arg1, 0u);
    }
  }
}

TEST_F(TradeCliTest, AcceptClearsGoldAndSubmittedAndKeepsTheOffers) {
  ASSERT_NO_FATAL_FAILURE(Open({{4, 1}}));
  // The steps follow what the client demands: each request is answered before the next, and accept
  // goes out only once the offer is submitted.
  ASSERT_TRUE(TradeCliOfferGold(30));
  Recv(TRADE_RECV_STATUS, {0});
  Recv(TRADE_RECV_PARTNER_ITEM, {9, 2});
  ASSERT_TRUE(TradeCliSubmitOffer());
  Recv(TRADE_RECV_STATUS, {0});
  ASSERT_TRUE(TradeCliAccept());
  Recv(TRADE_RECV_STATUS, {0});
  EXPECT_EQ(c->flags, (uint32_t)TRADE_FLAG_OPEN);
  uint32_t gold, count;
  const TradeCliOfferItem *items;
  EXPECT_EQ(PlayerItems(&gold), (std::vector<TradeCliOfferItem>{{4, 1}}));
  // Only the GOLD flag is cleared; the amount stays at 30.
  EXPECT_EQ(gold, 30u);
  TradeCliGetPartnerOffer(&gold, &count, &items);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(items[0], (TradeCliOfferItem{9, 2}));
}

TEST_F(TradeCliTest, RemovingAnItemOfferedTwiceRemovesTheFirstPair) {
  ASSERT_NO_FATAL_FAILURE(Open({{4, 2}, {6, 1}, {4, 2}, {4, 5}}));
  ASSERT_TRUE(TradeCliRemoveItem(4));
  // The request carries the quantity of the first entry with that id, so {4, 2} is sent rather
  // than {4, 5}. The answer then deletes the first entry equal in both id and quantity and keeps
  // the others in order.
  EXPECT_EQ(Take(), (std::vector<std::string>{"send 5 4 2"}));
  Recv(TRADE_RECV_STATUS, {0});
  EXPECT_EQ(PlayerItems(), (std::vector<TradeCliOfferItem>{{6, 1}, {4, 2}, {4, 5}}));
  EXPECT_EQ(Take(), (std::vector<std::string>{"ui 10000103 4", "ui 10000166"}));
  // The offer changed before the answer: nothing equal is left to remove.
  ASSERT_TRUE(TradeCliRemoveItem(6));
  // The pending request names {6, 1}, but the entry is now {6, 3}. The answer matches nothing, so
  // there is no removed message, yet the request still finishes with the done message.
  c->playerOffer.items[0].quantity = 3;
  Recv(TRADE_RECV_STATUS, {0});
  EXPECT_EQ(Take(), (std::vector<std::string>{"send 5 6 1", "ui 10000166"}));
}

TEST_F(TradeCliTest, TheEndOfATradeGivesBackEveryItem) {
  ASSERT_NO_FATAL_FAILURE(Open({{4, 2}, {6, 1}}));
  ASSERT_TRUE(TradeCliOfferGold(10));
  Recv(TRADE_RECV_STATUS, {0});
  Recv(TRADE_RECV_PARTNER_ITEM, {9, 2});
  // Left unanswered on purpose: the end of the trade must also drop a pending request.
  ASSERT_TRUE(TradeCliSubmitOffer());
  Take();
  EXPECT_EQ(Recv(TRADE_RECV_ENDED), 1u);
  // Only the player's items are announced, in the order they were offered; the gold and the
  // partner's items go without a message.
  EXPECT_EQ(Take(), (std::vector<std::string>{"ui 10000103 4", "ui 10000103 6", "ui 1000015f"}));
  uint32_t gold;
  EXPECT_TRUE(PlayerItems(&gold).empty());
  EXPECT_EQ(gold, 0u);
  EXPECT_EQ(c->flags, 0u);
  EXPECT_FALSE(TradeCliIsRequestPending());
  uint32_t count;
  const TradeCliOfferItem *items;
  TradeCliGetPartnerOffer(&gold, &count, &items);
  EXPECT_EQ(count, 0u);
}

TEST_F(TradeCliTest, AnswersWithoutAnOpenTradeAreIgnored) {
  ASSERT_TRUE(TradeCliAddItem(3, 1));  // sent, though no trade is open
  Take();
  for (uint32_t status : {0u, 1u, 2u, 3u})
    EXPECT_EQ(Recv(TRADE_RECV_STATUS, {status}), 1u);
  EXPECT_TRUE(Take().empty());
  // The handler returns before looking at the status, so even a DONE leaves the request waiting.
  EXPECT_TRUE(TradeCliIsRequestPending());
  EXPECT_TRUE(PlayerItems().empty());
}

TEST_F(TradeCliTest, ThePartnersNotices) {
  Open();
  c->flags |= TRADE_FLAG_SUBMITTED;
  Recv(TRADE_RECV_PARTNER_ITEM, {9, 2});
  Recv(TRADE_RECV_PARTNER_ITEM, {9, 2});
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Recv(TRADE_RECV_PARTNER_NOTICE), 1u);
  EXPECT_EQ(Recv(TRADE_RECV_PARTNER_CLEARED), 1u);
  EXPECT_EQ(c->flags, (uint32_t)(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED));
  // Fills the partner's offer again, so that the reset has something to empty. Unlike the clearing
  // before it, the reset also takes back SUBMITTED, though both send the UI the same message.
  Recv(TRADE_RECV_PARTNER_ITEM, {9, 2});
  EXPECT_EQ(Recv(TRADE_RECV_PARTNER_RESET), 1u);
  EXPECT_EQ(c->flags, (uint32_t)TRADE_FLAG_OPEN);
  uint32_t gold, count;
  const TradeCliOfferItem *items;
  TradeCliGetPartnerOffer(&gold, &count, &items);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Recv(TRADE_RECV_FLAGS, {6}), 1u);
  // The server's word replaces all the flags, including OPEN and SUBMITTED, instead of being
  // merged in.
  EXPECT_EQ(c->flags, 6u);
  EXPECT_EQ(Recv(TRADE_RECV_OFFER_COUNT, {TRADE_STATUS_OFFER_COUNT, 12}), 1u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"ui 10000161", "ui 10000162", "ui 10000162",
                                              "ui 1000015e", "ui 10000164 12"}));
}

TEST_F(TradeCliTest, ServerFaultsAreLogged) {
  LogQueue *log = LogQueueOpen(0);
  // Another status in message 2 ends the connection.
  EXPECT_EQ(Recv(TRADE_RECV_OFFER_COUNT, {1, 12}), 0u);
  // The partner's offer stops growing at its cap.
  Open();
  // Sends 131 items with ids 0 to 130. The first 128 are kept, so the last id is 127, and the
  // other three are dropped with a log line each but still return 1, which keeps the connection.
  for (uint32_t i = 0; i < TRADE_OFFER_ITEMS_MAX + 3; ++i)
    EXPECT_EQ(Recv(TRADE_RECV_PARTNER_ITEM, {i, 1}), 1u);
  uint32_t gold, count;
  const TradeCliOfferItem *items;
  TradeCliGetPartnerOffer(&gold, &count, &items);
  EXPECT_EQ(count, (uint32_t)TRADE_OFFER_ITEMS_MAX);
  EXPECT_EQ(items[count - 1].itemId, TRADE_OFFER_ITEMS_MAX - 1u);
  EXPECT_TRUE(Take().empty());
  std::vector<std::u16string> lines;
  unsigned severity;
  while (const char16_t *line = LogQueueRead(log, &severity))
    lines.push_back(line);
  LogQueueClose(log);
  // One line for the wrong status and three for the dropped items. This is an ASSERT because the
  // lines are indexed next.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(u"not an offer count"), std::u16string::npos);
  EXPECT_NE(lines[1].find(u"offer past 128 items"), std::u16string::npos);
}

TEST_F(TradeCliTest, ThePartnersName) {
  EXPECT_FALSE(TradeCliIsPartner(u"Ash"));
  TradeCliSetPartnerName(u"Ash");
  EXPECT_TRUE(TradeCliIsPartner(u"Ash"));
  // Names are compared with case, and a null name matches nobody.
  EXPECT_FALSE(TradeCliIsPartner(u"ash"));
  EXPECT_FALSE(TradeCliIsPartner(nullptr));
  TradeCliSetPartnerName(u"Rowan");
  EXPECT_TRUE(TradeCliIsPartner(u"Rowan"));
  TradeCliSetPartnerName(nullptr);
  EXPECT_FALSE(TradeCliIsPartner(u"Rowan"));
  TradeCliSetPartnerName(u"Elm");  // freed with the context
}

}  // namespace
