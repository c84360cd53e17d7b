#include "net/msg/msgperf.h"

#include <gtest/gtest.h>

#include "base/rtl/time.h"
#include "net/msg/msgperf_internal.h"
#include "testing/time/faketime.h"

namespace {

class MsgPerfTest : public testing::Test {
protected:
  MsgPerfTest() : m_scope(&m_fake) {}
  void SetUp() override {
    MsgPerfReset();
    // Far from the zero times of unused slots, at the start of a period.
    m_fake.Advance(100000);
    m_fake.Advance((512 - TimeGetMs() % 512) % 512);
  }
  FakeTime m_fake;
  FakeTimeScope m_scope;
};

TEST_F(MsgPerfTest, OnePeriodKeepsItsSlot) {
  MsgPerfAdd(MSG_PERF_RECV, 10);
  uint32_t slot = MsgPerfGetTable(MSG_PERF_RECV)->current;
  m_fake.Advance(300);
  MsgPerfAdd(MSG_PERF_RECV, 20);
  m_fake.Advance(211);
  MsgPerfAdd(MSG_PERF_RECV, 30);
  const MsgPerfTable *table = MsgPerfGetTable(MSG_PERF_RECV);
  EXPECT_EQ(table->current, slot);
  EXPECT_EQ(table->slots[slot].total, 60u);
  // Traffic only in the current period has no rate yet.
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u);
  // The other counter saw nothing.
  EXPECT_EQ(MsgPerfGetTable(MSG_PERF_SEND)->slots[MsgPerfGetTable(MSG_PERF_SEND)->current].total,
            0u);
}

TEST_F(MsgPerfTest, RateSinceTheOldestSlotOfTheWindow) {
  MsgPerfAdd(MSG_PERF_SEND, 100);
  m_fake.Advance(512);
  MsgPerfAdd(MSG_PERF_SEND, 2048);
  m_fake.Advance(512);
  // 2,048 bytes after a period that began 1,024 ms ago.
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 2000u);
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u);

  // Quiet periods leave no slots: the next one carries the total on.
  m_fake.Advance(2048);
  MsgPerfAdd(MSG_PERF_SEND, 1000);
  const MsgPerfTable *table = MsgPerfGetTable(MSG_PERF_SEND);
  EXPECT_EQ(table->slots[table->current].total, 3148u);
  // The first period is now 3,072 ms old: (3148 - 100) * 1000 / 3072.
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 992u);

  // More than four seconds later nothing qualifies.
  m_fake.Advance(4608);
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 0u);
}

TEST_F(MsgPerfTest, EightSlotsWrapAndFastTrafficDoesNotOverflow) {
  for (int k = 0; k < 20; ++k) {
    MsgPerfAdd(MSG_PERF_RECV, 1000);
    m_fake.Advance(512);
  }
  // Periods 0 to 19 took 1,000 bytes each. Besides the current period
  // (20), the slots of 13 to 19 remain; the oldest, 3,584 ms back, closed
  // with a total of 14,000.
  MsgPerfAdd(MSG_PERF_RECV, 0);
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), (20000u - 14000u) * 1000u / 3584u);

  // 10 MB within a second: the product passes 32 bits.
  MsgPerfReset();
  MsgPerfAdd(MSG_PERF_RECV, 1);
  m_fake.Advance(512);
  MsgPerfAdd(MSG_PERF_RECV, 10000000);
  m_fake.Advance(512);
  EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 9765625u);
}

TEST(MsgPerfDeathTest, UnknownCounter) {
  EXPECT_EXIT(MsgPerfGetRate(2), testing::ExitedWithCode(1), "counter < arrsize\\(s_tables\\)");
}

}  // namespace
