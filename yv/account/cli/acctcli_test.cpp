/*
 * Checks the account client in two ways: by calling its receivers and queries directly, and by
 * decoding wire bytes so that the message handlers call the same receivers. Record and Name stand
 * in for the broadcast and naming services and write what they are given to g_sent and g_named,
 * which the tests compare with expected lists. Those two are globals shared by the tests, so the
 * fixture empties them in SetUp, and a test clears g_sent again before a step it wants to judge
 * alone. The fixture also gives each test a new interactive context and a fake clock standing at
 * NOW, from which expected end and expiry times are counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "net/msg/msgcodec.h"
#include "testing/time/fakeclock.h"
#include "yv/account/cli/acctcli.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"

namespace {

// A UI message as the test keeps it: the payload's words (or text).
struct Sent {
  uint32_t id;
  std::vector<uint32_t> words;
  std::u16string text;
  // Compares id and words only. A wrong text does not make two records differ, so tests that care
  // about it check the text member separately.
  bool operator==(const Sent &o) const { return id == o.id && words == o.words; }
};
std::vector<Sent> g_sent;

// How many words Record may copy from the payload of a message. Ids not listed count as having
// none, so a new message with a word payload needs a case here or Record reports a failure.
uint32_t PayloadWords(uint32_t id) {
  switch (id) {
    case UI_MSG_ACCOUNT_FEATURE_SET:
    case UI_MSG_ACCOUNT_PROMOTION_COUNTDOWN:
      return 3;
    case UI_MSG_ACCOUNT_UNLOCK_SET:
    case UI_MSG_ACCOUNT_PROMOTION_RUNNING:
      return 4;
    case UI_MSG_ACCOUNT_SKILL_UNLOCK_SET:
      return 2;
    case UI_MSG_ACCOUNT_UNLOCK_CLEARED:
    case UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED:
    case UI_MSG_ACCOUNT_SKILL_UNLOCK_CLEARED:
    case UI_MSG_ACCOUNT_PROMOTION_REMOVED:
      return 1;
    default:
      return 0;
  }
}

// Copies the payload during the call, since the sender may keep it on its stack, as the notice
// text handler does.
void Record(uint32_t id, void *payload) {
  Sent s{id, {}, {}};
  if (id == UI_MSG_ACCOUNT_NOTICE_TEXT) {
    s.text = (const char16_t *)payload;
  } else if (id == UI_MSG_ACCOUNT_PVP_UNLOCK_SET) {
    const AccountCliPvpUnlockNotice *n = (const AccountCliPvpUnlockNotice *)payload;
    // This payload holds a pointer between its words, so it cannot be copied as a run of 32-bit
    // values; the fields are picked one by one and the text is kept as a string.
    s.words = {n->unlock, n->second, n->itemKey};
    s.text = n->text ? n->text : u"";
  } else {
    uint32_t n = PayloadWords(id);
    // A payload for an id that PayloadWords gives no size would otherwise be lost silently. The id
    // is printed in hex to match the header's list.
    EXPECT_TRUE(n || !payload) << std::hex << id;
    s.words.assign((const uint32_t *)payload, (const uint32_t *)payload + n);
  }
  g_sent.push_back(s);
}

// The values the item client was asked to name.
std::vector<uint32_t> g_named;
// Makes its arguments visible in its results: the return value is the value count, and second
// mixes unlock and flags, so unlock 12 with flags 1 gives 121.
int Name(uint32_t unlock, uint32_t flags, uint32_t count, const uint32_t *values,
         const char16_t **text, uint32_t *second) {
  g_named.assign(values, values + count);
  *text = u"named";
  *second = unlock * 10 + flags;
  return (int)count;
}

const AccountCliServices SERVICES = {Record, Name, nullptr};

constexpr uint32_t NOW = 800000000;

class AccountCliTest : public ::testing::Test {
protected:
  // The services go in before the context is made, so whatever its creation broadcasts reaches
  // Record; g_sent is cleared last for the same reason.
  void SetUp() override {
    FakeClockScope::fileTime = TimeSecondsToFileTime(NOW);
    m_prev = AccountCliSetServices(&SERVICES);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    // The event layer, linked in through the frame system, switches the
    // program to per-context clocks when a context is made; these tests
    // run on the fake system clock instead.
    TimeSetModeSystem();
    g_sent.clear();
    g_named.clear();
  }
  void TearDown() override {
    // The context is detached from the thread before it is destroyed, so the thread is not left
    // with a dead pointer. The previous services come back last, after the context's destruction
    // has run.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    AccountCliSetServices(m_prev);
  }
  // The fake clock counts in milliseconds. The product is 32 bits wide, enough for about 4.29
  // million seconds; the tests here move by 1000 at most.
  static void Advance(uint32_t seconds) { FakeClockScope::Advance(seconds * 1000); }

  FakeClockScope m_clock;
  const AccountCliServices *m_prev = nullptr;
  PropContext *m_context = nullptr;
};

TEST_F(AccountCliTest, FeaturesKeepSortedAndCountRemainingUses) {
  AccountCliFeatureSet(9, 5, 2);
  AccountCliFeatureSet(3, 1, 4);
  AccountCliFeatureSet(6, 2, 2);
  AccountCliFeatureSet(9, 7, 2);  // replaces, no second record
  const TArray<AccountCliFeature> &f = AccountCliGetContext()->features;
  ASSERT_EQ(f.Count(), 3u);
  EXPECT_EQ(f[0].feature, 3u);
  EXPECT_EQ(f[1].feature, 6u);
  EXPECT_EQ(f[2].feature, 9u);
  // Remaining is total less used: 7 - 2 is 5 for feature 9, while 1 - 4 for feature 3 stops at 0
  // and does not wrap. Feature 4 was never set and reads as 0 in both queries.
  struct Case {
    uint32_t feature, total, remaining;
  } cases[] = {{9, 7, 5}, {3, 1, 0}, {6, 2, 0}, {4, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(AccountCliFeatureGetTotal(c.feature), c.total);
    EXPECT_EQ(AccountCliFeatureGetRemaining(c.feature), c.remaining);
  }
  // The message carries total and used as they were received, not the remaining count.
  EXPECT_EQ(g_sent.back(), (Sent{UI_MSG_ACCOUNT_FEATURE_SET, {9, 7, 2}, {}}));
}

TEST_F(AccountCliTest, CountdownNoticesFireOncePerThreshold) {
  AccountCliPromotionSet(4, 1000, 100000);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], (Sent{UI_MSG_ACCOUNT_PROMOTION_RUNNING, {4, 1000, 100000, NOW + 100000}, {}}));
  // A start at 1000 seconds is already below the first two thresholds, so their bits are set at
  // once and no countdown notice is sent for them.
  EXPECT_EQ(AccountCliGetContext()->promotions[0].noticeFlags, 3u);  // 2700 and 1800
  EXPECT_EQ(AccountCliGetFirstPromotion(), 4u);

  g_sent.clear();
  Advance(100);
  // 900 seconds are left when the update brings them down to 500. That passes only the 600
  // threshold, hence a single notice.
  AccountCliPromotionUpdate(4, 500);
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PROMOTION_COUNTDOWN, {4, 500, 0}, {}}}));

  // More time than is left never extends the entry, nor repeats a notice.
  g_sent.clear();
  AccountCliPromotionUpdate(4, 5000);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(AccountCliGetContext()->promotions[0].duration, 500u);
  // Still the end set by the earlier update: 100 seconds had passed and 500 were left.
  EXPECT_EQ(AccountCliGetContext()->promotions[0].endTime, NOW + 600);

  // A drop past several thresholds announces each of them.
  AccountCliPromotionUpdate(4, 20);
  std::vector<Sent> expected;
  for (int i = 0; i < 3; ++i)
    expected.push_back({UI_MSG_ACCOUNT_PROMOTION_COUNTDOWN, {4, 20, 0}, {}});
  EXPECT_EQ(g_sent, expected);
  // All six bits are now set: two from the start at 1000, one from the drop to 500 and three from
  // the drop to 20.
  EXPECT_EQ(AccountCliGetContext()->promotions[0].noticeFlags, 0x3fu);
  AccountCliPromotionUpdate(7, 1);  // unknown: ignored
  EXPECT_EQ(g_sent.size(), 3u);
}

TEST_F(AccountCliTest, WaitingPromotionsAnnounceNothingAndCountFromExpiry) {
  AccountCliPromotionSet(1, 5000, 90000);
  g_sent.clear();
  // Behind the first entry: min(expiry 400, duration 3000) is 400.
  AccountCliPromotionSet(2, 3000, 400);
  EXPECT_TRUE(g_sent.empty());
  // 400 seconds lie below 2700, 1800 and 600 but above 300, so bits 0 to 2 are set. Had the
  // duration of 3000 been used, no bit would be.
  EXPECT_EQ(AccountCliGetContext()->promotions[1].noticeFlags, 7u);

  // Removing the second restarts the first from its stored duration.
  Advance(1000);
  AccountCliPromotionRemove(2);
  // The removal is announced before the promotion that runs on. Its time to expiry has shrunk from
  // 90000 to 89000, while the absolute expiry time is unchanged.
  EXPECT_EQ(g_sent, (std::vector<Sent>{
                        {UI_MSG_ACCOUNT_PROMOTION_REMOVED, {2}, {}},
                        {UI_MSG_ACCOUNT_PROMOTION_RUNNING, {1, 5000, 89000, NOW + 90000}, {}},
                    }));
  // The 1000 seconds already spent are not taken off: the end is the current time plus the full
  // 5000.
  EXPECT_EQ(AccountCliGetContext()->promotions[0].endTime, NOW + 1000 + 5000);
  g_sent.clear();
  AccountCliPromotionRemove(2);
  EXPECT_TRUE(g_sent.empty());
}

// A head already past its expiry has no time to expiry left; it is not
// announced as four billion seconds.
TEST_F(AccountCliTest, ExpiredHeadReportsNoTimeToExpiry) {
  AccountCliPromotionSet(1, 100, 50);
  AccountCliPromotionSet(2, 100, 90000);
  g_sent.clear();
  // Ten seconds past the expiry of promotion 1. An unsigned 50 - 60 would give 4294967286, so the
  // expected 0 below shows that the difference is clamped.
  Advance(60);
  AccountCliPromotionRemove(2);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1], (Sent{UI_MSG_ACCOUNT_PROMOTION_RUNNING, {1, 100, 0, NOW + 50}, {}}));
  AccountCliPromotionRemove(1);
  EXPECT_EQ(AccountCliGetFirstPromotion(), ACCOUNT_PROMOTIONS);
}

TEST_F(AccountCliTest, PvpUnlockValuesLiveInThePool) {
  const uint32_t three[] = {1, 2, 3}, four[] = {4, 5, 6, 7}, other[] = {8, 9, 10, 11};
  AccountCliPvpUnlockSet(12, 1, 3, three);
  AccountCliPvpUnlockSet(12, 1, 4, four);
  AccountCliContext *c = AccountCliGetContext();
  // Four values do not fit the place of three, so they go to the end of the pool at position 3.
  // The first three stay behind unreferenced, which makes seven.
  EXPECT_EQ(c->pvpPool.Count(), 7u);
  ASSERT_EQ(c->pvpEntries.Count(), 1u);
  EXPECT_EQ(c->pvpEntries[0].position, 3u);
  EXPECT_EQ(c->pvpEntries[0].count, 4u);
  EXPECT_TRUE(g_sent.empty()) << "quiet";

  // The same count again overwrites in place and is announced.
  AccountCliPvpUnlockSet(12, 0, 4, other);
  EXPECT_EQ(c->pvpPool.Count(), 7u);
  EXPECT_EQ(g_named, std::vector<uint32_t>(other, other + 4));
  ASSERT_EQ(g_sent.size(), 1u);
  // The 121 is Name's 12 * 10 + 1, so a newly set unlock is named with flags 1. The item key comes
  // from the constant table's row.
  EXPECT_EQ(g_sent[0], (Sent{UI_MSG_ACCOUNT_PVP_UNLOCK_SET, {12, 121, ConstItemPvpGetUnlock(12)->key}, {}}));
  EXPECT_EQ(g_sent[0].text, u"named");

  // Held unlocks are named from their values, others from the table's.
  const char16_t *text;
  uint32_t second;
  EXPECT_EQ(AccountCliPvpItemGetInfo(12, 2, &text, &second), 4);
  EXPECT_EQ(g_named, std::vector<uint32_t>(other, other + 4));
  // Unlock 13 was never set, so the expected values and their count are read from its table row
  // and not written out here.
  const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(13);
  EXPECT_EQ(AccountCliPvpItemGetInfo(13, 2, &text, &second), (int)row->valueCount);
  EXPECT_EQ(g_named, std::vector<uint32_t>(row->values, row->values + row->valueCount));

  g_sent.clear();
  AccountCliPvpUnlockRemove(40);  // not held
  EXPECT_TRUE(g_sent.empty());
  AccountCliPvpUnlockRemove(12);
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED, {12}, {}}}));
  EXPECT_FALSE(AccountCliGetPvpItemUnlocks().BitTest(12));
  EXPECT_EQ(c->pvpEntries.Count(), 0u);

  // An announced unlock the table lacks is dropped, not asserted.
  g_sent.clear();
  // The count serves as the first id past the table. Quiet is 0, so the missing message comes from
  // the unknown id and not from the quiet flag.
  AccountCliPvpUnlockSet(ITEM_PVP_UNLOCK_COUNT, 0, 3, three);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(AccountCliGetPvpItemUnlocks().BitTest(ITEM_PVP_UNLOCK_COUNT));
}

// Pending unlocks arrive in any order and possibly twice; the committed
// set is sorted for its lookups, the last value set of an unlock wins and
// the pool keeps only what the entries point at.
TEST_F(AccountCliTest, CommitSortsDeduplicatesAndCompacts) {
  AccountCliContext *c = AccountCliGetContext();
  const uint32_t old[] = {99, 99};
  AccountCliPvpUnlockSet(5, 1, 2, old);
  // One value in place of two changes the count, so it is appended and the old pair remains in the
  // pool. The commit must carry over neither.
  AccountCliPvpUnlockSet(5, 1, 1, old);  // leaves two values unreferenced

  const uint32_t a[] = {1, 2}, b[] = {3}, b2[] = {4, 5, 6}, d[] = {7};
  AccountCliPvpUnlockAddPending(300, 2, a);
  AccountCliPvpUnlockAddPending(20, 1, b);
  AccountCliPvpUnlockAddPending(150, 1, d);
  // The second set for unlock 20. Its three values win, and the single 3 sent before must be
  // missing from the committed pool.
  AccountCliPvpUnlockAddPending(20, 3, b2);
  EXPECT_FALSE(AccountCliIsUnlockDataReady());
  g_sent.clear();
  AccountCliPvpUnlockCommit();
  EXPECT_TRUE(AccountCliIsUnlockDataReady());
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PVP_UNLOCKS_COMMITTED, {}, {}}}));

  ASSERT_EQ(c->pvpEntries.Count(), 3u);
  std::vector<uint32_t> pool(c->pvpPool.Ptr(), c->pvpPool.Ptr() + c->pvpPool.Count());
  // The values follow the order of the sorted entries, not of arrival: 20 has 4, 5, 6 at 0, 150
  // has 7 at 3 and 300 has 1, 2 at 4.
  EXPECT_EQ(pool, (std::vector<uint32_t>{4, 5, 6, 7, 1, 2}));
  uint32_t unlocks[] = {20, 150, 300}, positions[] = {0, 3, 4}, counts[] = {3, 1, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c->pvpEntries[i].unlock, unlocks[i]);
    EXPECT_EQ(c->pvpEntries[i].position, positions[i]);
    EXPECT_EQ(c->pvpEntries[i].count, counts[i]);
    EXPECT_TRUE(AccountCliGetPvpItemUnlocks().BitTest(unlocks[i]));
  }
  // Unlock 5 was committed before but is not in the pending set: a commit replaces the old set and
  // does not merge with it.
  EXPECT_FALSE(AccountCliGetPvpItemUnlocks().BitTest(5));
  EXPECT_EQ(c->pendingEntries.Count() + c->pendingPool.Count() + c->pendingFlags.Count(), 0u);

  // A set held past a commit is found by its lookups.
  AccountCliPvpUnlockRemove(150);
  EXPECT_EQ(c->pvpEntries.Count(), 2u);

  // An empty set empties the committed one; the data stays ready, even
  // across a reset.
  AccountCliPvpUnlockCommit();
  EXPECT_EQ(c->pvpEntries.Count() + c->pvpPool.Count() + c->pvpFlags.Count(), 0u);
  // Leaves a set half sent, so that the reset has something pending to drop.
  AccountCliPvpUnlockAddPending(7, 1, d);
  AccountCliReset();
  EXPECT_TRUE(AccountCliIsUnlockDataReady());
  EXPECT_EQ(c->pendingEntries.Count(), 0u);
}

TEST_F(AccountCliTest, UnlockFlagsAndTheirNotices) {
  AccountCliUnlockSet(40, 2, 7, 8, 0);
  AccountCliUnlockSet(41, 2, 7, 8, 1);
  AccountCliSkillUnlockSet(3000, 0);
  AccountCliSkillUnlockSet(3001, 1);
  AccountCliUnlockClear(40);
  AccountCliSkillUnlockClear(3000);
  // The quiet sets of 41 and 3001 leave no trace in this list, though their flags are checked
  // below. Clears have no quiet form and are announced.
  EXPECT_EQ(g_sent, (std::vector<Sent>{
                        {UI_MSG_ACCOUNT_UNLOCK_SET, {40, 2, 7, 8}, {}},
                        {UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, {3000, 0}, {}},
                        {UI_MSG_ACCOUNT_UNLOCK_CLEARED, {40}, {}},
                        {UI_MSG_ACCOUNT_SKILL_UNLOCK_CLEARED, {3000}, {}},
                    }));
  AccountCliContext *c = AccountCliGetContext();
  EXPECT_TRUE(c->unlockFlags.BitTest(41));
  EXPECT_TRUE(AccountCliGetSkillUnlocks().BitTest(3001));
  EXPECT_FALSE(AccountCliGetSkillUnlocks().BitTest(3000));

  // A list replaces the flags whole; its zero words at the top are not kept.
  const uint32_t words[] = {0x5, 0, 0x80000000, 0, 0};
  g_sent.clear();
  AccountCliSkillUnlockSetList(5, words);
  AccountCliUnlockSetList(2, words);
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_SKILL_UNLOCKS_REPLACED, {}, {}},
                                       {UI_MSG_ACCOUNT_UNLOCKS_REPLACED, {}, {}}}));
  // Count is in 32-bit words. The last nonzero word is the third, so three of five are kept; its
  // top bit is 2 * 32 + 31 = 95.
  EXPECT_EQ(c->skillUnlockFlags.Count(), 3u);
  EXPECT_TRUE(c->skillUnlockFlags.BitTest(95));
  EXPECT_FALSE(c->skillUnlockFlags.BitTest(3001));
  // Only the first two words were passed here: the zero one is trimmed, and 5 sets bits 0 and 2.
  EXPECT_EQ(c->unlockFlags.Count(), 1u);
  EXPECT_TRUE(c->unlockFlags.BitTest(2));
}

TEST_F(AccountCliTest, ResetForgetsFeaturesAndPromotionsOnly) {
  AccountCliFeatureSet(1, 2, 0);
  AccountCliPromotionSet(1, 10, 10);
  AccountCliSkillUnlockSet(5, 1);
  AccountCliUnlockSet(6, 0, 0, 0, 1);
  // The map reset must leave the features alone; only the full reset below forgets them.
  AccountCliResetMapState();
  EXPECT_EQ(AccountCliFeatureGetTotal(1), 2u);
  AccountCliReset();
  EXPECT_EQ(AccountCliFeatureGetTotal(1), 0u);
  EXPECT_EQ(AccountCliGetFirstPromotion(), ACCOUNT_PROMOTIONS);
  EXPECT_TRUE(AccountCliGetSkillUnlocks().BitTest(5));
  EXPECT_TRUE(AccountCliGetContext()->unlockFlags.BitTest(6));
}

// ---------------------------------------------------------------------------
// The messages as the server sends them: a 16-bit id, then each field in
// its wire width (lists and groups with their counts).

class Wire {
public:
  explicit Wire(uint16_t id) { U16(id); }
  Wire &U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  // Low byte first, so U32 of 0xaabbccdd is sent as dd, cc, bb, aa.
  Wire &U16(uint16_t v) { return U8((uint8_t)v).U8((uint8_t)(v >> 8)); }
  Wire &U32(uint32_t v) { return U16((uint16_t)v).U16((uint16_t)(v >> 16)); }
  // The count is in characters, and no terminator is sent.
  Wire &Text(const std::u16string &s) {
    U16((uint16_t)s.size());
    for (char16_t ch : s)
      U16(ch);
    return *this;
  }
  Wire &Words(const std::vector<uint32_t> &w) {
    U16((uint16_t)w.size());
    for (uint32_t v : w)
      U32(v);
    return *this;
  }
  // Unlike a list, a group has a one-byte count, so a test can send at most 255 items.
  Wire &Group(const std::vector<uint32_t> &w) {
    U8((uint8_t)w.size());
    for (uint32_t v : w)
      U32(v);
    return *this;
  }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

// Sends bytes through the real channel. Nothing is registered here, because a static object in the
// handlers' unit has filed the receive table before the tests run.
class AccountMsgTest : public AccountCliTest {
protected:
  void SetUp() override {
    AccountCliTest::SetUp();
    m_channel = MsgChannelAcquire(ACCOUNT_MSG_PROTOCOL, nullptr, &m_largest);
    ASSERT_TRUE(m_channel);
    // The decoder is given a pointer into this buffer, so it gets its final size first and must
    // not be resized while the decoder is in use.
    m_record.resize(m_largest);
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
  }
  void TearDown() override {
    MsgChannelRelease(m_channel);
    AccountCliTest::TearDown();
  }
  // Clears g_sent first, so the checks after a call see only what that one message caused. A
  // failed assertion here leaves this helper but not the calling test.
  void Recv(const Wire &w) {
    g_sent.clear();
    ASSERT_EQ(MsgDecode(&m_decoder, w.Bytes().data(), (uint32_t)w.Bytes().size(), nullptr), 1u);
  }

  MsgChannel *m_channel = nullptr;
  uint32_t m_largest = 0;
  std::vector<uint8_t> m_record;
  MsgDecoder m_decoder;
};

TEST_F(AccountMsgTest, EveryMessageHasItsRecordSize) {
  // The channel's size of a record with a group keeps room for one item
  // more than the group holds (26 and 27: 272 and 268 bytes in use).
  const uint32_t bytes[] = {16, 8, 8, 8, 8, 16, 12, 248, 24, 40, 276, 272, 4, 12, 520};
  for (uint32_t id = ACCOUNT_MSG_RECV_FIRST; id < ACCOUNT_MSG_RECV_FIRST + ACCOUNT_MSG_RECV_COUNT;
       ++id) {
    SCOPED_TRACE(id);
    const MsgRecvDef *def = MsgChannelGetRecvDef(m_channel, id);
    ASSERT_TRUE(def);
    EXPECT_EQ(MsgDefValidate(def->cmds, def->count, MSG_FIELD_LARGE_LIMIT),
              bytes[id - ACCOUNT_MSG_RECV_FIRST]);
  }
}

TEST_F(AccountMsgTest, MessagesReachTheirReceivers) {
  Recv(Wire(16).U16(0x1234).U16(5).U16(3));
  EXPECT_EQ(AccountCliFeatureGetRemaining(0x1234), 2u);

  Recv(Wire(21).U8(6).U32(1000).U32(2000));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PROMOTION_RUNNING, {6, 1000, 2000, NOW + 2000}, {}}}));
  Recv(Wire(22).U8(6).U32(100));
  EXPECT_EQ(g_sent.size(), 2u);  // 600 and 300
  Recv(Wire(20).U8(6));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PROMOTION_REMOVED, {6}, {}}}));

  Recv(Wire(23).Text(u"Server notice"));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].text, u"Server notice");

  Recv(Wire(24).U8(9).U8(1).U32(0xaabbccdd).U32(2).U8(0));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_UNLOCK_SET, {9, 1, 0xaabbccdd, 2}, {}}}));
  Recv(Wire(17).U8(9));
  EXPECT_FALSE(AccountCliGetContext()->unlockFlags.BitTest(9));
  Recv(Wire(25).Words({1, 2}));
  // Bit 33 is bit 1 of the second word, whose value is 2.
  EXPECT_TRUE(AccountCliGetContext()->unlockFlags.BitTest(33));

  Recv(Wire(26).U16(300).U8(1).Group({7, 8, 9}));
  // A reference to the context's own array, so the later check after the commit sees the new
  // contents.
  const TArray<uint32_t> &pool = AccountCliGetContext()->pvpPool;
  EXPECT_EQ(std::vector<uint32_t>(pool.Ptr(), pool.Ptr() + pool.Count()),
            (std::vector<uint32_t>{7, 8, 9}));
  Recv(Wire(18).U16(300));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED, {300}, {}}}));

  Recv(Wire(27).U16(200).Group({1, 2}));
  // An unlock without values is valid: it gets an entry with count 0 and adds nothing to the pool.
  Recv(Wire(27).U16(100).Group({}));
  Recv(Wire(28));
  EXPECT_TRUE(AccountCliIsUnlockDataReady());
  EXPECT_EQ(AccountCliGetContext()->pvpEntries.Count(), 2u);
  // 100 arrived after 200 but comes first, since the commit sorts by unlock.
  EXPECT_EQ(AccountCliGetContext()->pvpEntries[0].unlock, 100u);
  EXPECT_EQ(AccountCliGetContext()->pvpEntries[1].count, 2u);
  EXPECT_EQ(pool.Count(), 2u);

  Recv(Wire(29).U16(2047).U8(0));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, {2047, 0}, {}}}));
  Recv(Wire(19).U16(2047));
  EXPECT_FALSE(AccountCliGetSkillUnlocks().BitTest(2047));
  std::vector<uint32_t> list(128, 0);
  // Fills the longest list the message allows; bit 0 of its last word is unlock 127 * 32 = 4064.
  list[127] = 1;
  Recv(Wire(30).Words(list));
  EXPECT_TRUE(AccountCliGetSkillUnlocks().BitTest(127 * 32));
}

}  // namespace
