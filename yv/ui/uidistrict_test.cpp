/*
 * Drives the district count cache and the UI context through their public functions, with faked
 * services and a fake clock advanced by hand. Requests show up as text lines in a call log, which
 * TakeCalls returns and empties, so a comparison covers just what happened since the last one.
 * Answers come back as hand-built network events, passed to the handler that creating the context
 * registered. Time limits are tested on both sides of the exact millisecond.
 */
#include "yv/ui/uidistrict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/event/event.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/uiapi_fixture_test.h"
#include "yv/ui/uictx.h"

namespace {

class UiDistricts : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    UiContextCreate();
    // Drops the calls logged while the context was created, so a test compares only its own.
    TakeCalls();
  }

  // The login client's notice 27 as it arrives on event 35.
  void Answer(uint32_t mapId, uint32_t key, uint32_t result = 0, uint32_t bytes = 64,
              uint32_t kind = GC_KIND_DISTRICTS) {
    // Built at full size, then resized to the wanted length. The head carries the new length too,
    // so a 40-byte notice fails the handler's minimum of 64 and not its compare with the event
    // size.
    std::vector<uint8_t> data(64);
    BytePutLe32(data.data(), result);
    BytePutLe32(data.data() + 4, 4);
    BytePutLe32(data.data() + 8, mapId);
    BytePutLe32(data.data() + 12, key);
    // Each count names its language: language 4 reads back as 104, so a shifted offset shows.
    for (uint32_t i = 0; i < 11; ++i)
      BytePutLe32(data.data() + 20 + 4 * i, 100 + i);
    data.resize(bytes);
    std::vector<uint8_t> payload(sizeof(EventNetworkHead) + data.size());
    EventNetworkHead head = {kind, 0, (uint32_t)data.size()};
    memcpy(payload.data(), &head, sizeof(head));
    memcpy(payload.data() + sizeof(head), data.data(), data.size());
    EventRecord event = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), nullptr,
                         nullptr};
    ASSERT_TRUE(m_fakes.handlers.count(EVENT_NETWORK));
    m_fakes.handlers[EVENT_NETWORK](&event, payload.data());
  }
};

TEST_F(UiDistricts, OneRequestUntilAnsweredThenFreshFor31Seconds) {
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_NONE);
  DistrictCountsRequest(10, 1);
  DistrictCountsRequest(10, 1);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GcRequestDistrictCounts 4 10 1"});
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_FRESH);

  Answer(10, 1);
  EXPECT_EQ(DistrictCountsGet(10, 1, 0), 100u);
  EXPECT_EQ(DistrictCountsGet(10, 1, 10), 110u);
  FakeClockScope::Advance(30999);
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_FRESH);
  DistrictCountsRequest(10, 1);
  EXPECT_TRUE(TakeCalls().empty());
  // The age is now 31,000 ms, the first that is stale and may be asked again.
  FakeClockScope::Advance(1);
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_STALE);
  DistrictCountsRequest(10, 1);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GcRequestDistrictCounts 4 10 1"});
  // Another key is another record.
  DistrictCountsRequest(10, 2);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GcRequestDistrictCounts 4 10 2"});
}

TEST_F(UiDistricts, RequestLogsInWhenTheLoginConnectionIsDown) {
  m_fakes.authConnected = false;
  DistrictCountsRequest(3, 0);
  // Both calls come from one request, in this order: it doesn't wait for the login to finish
  // before sending.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"GcLogin", "GcRequestDistrictCounts 4 3 0"}));
}

// Answers are outside input: only well-formed successful answers to a
// record that exists are stored.
TEST_F(UiDistricts, OnlyWellFormedAnswersAreStored) {
  DistrictCountsRequest(10, 1);
  Answer(10, 1, 5);            // failed
  Answer(10, 1, 0, 40);        // short
  Answer(10, 1, 0, 64, 26);    // another notice
  Answer(11, 1);               // nobody asked
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_FRESH);
  // Almost twice the 31 s limit, yet the status holds because age counts only for an answered
  // record.
  FakeClockScope::Advance(60000);
  EXPECT_EQ(DistrictCountsGetStatus(10, 1), (uint32_t)DISTRICT_STATUS_FRESH);  // still waiting
  EXPECT_EQ(DistrictCountsGetStatus(11, 1), (uint32_t)DISTRICT_STATUS_NONE);
  // A death test runs its statement in a child process, so the abort leaves this process and its
  // records untouched.
  EXPECT_DEATH(DistrictCountsGet(11, 1, 0), "queryRecord");
  EXPECT_DEATH(DistrictCountsGet(10, 1, 11), "language < marrsize");
}

TEST_F(UiDistricts, ExpireKeepsRecentAnswersAndWaitingRequests) {
  DistrictCountsRequest(1, 0);
  DistrictCountsRequest(2, 0);
  DistrictCountsRequest(3, 0);
  Answer(1, 0);
  // This one millisecond puts the two answers on opposite sides of the expiry limit.
  FakeClockScope::Advance(1);
  Answer(2, 0);
  FakeClockScope::Advance(300999);
  // Record 1 answered 301,000 ms ago, record 2 exactly 300,999 ms ago,
  // record 3 still waits.
  DistrictCountsExpire();
  EXPECT_EQ(DistrictCountsGetStatus(1, 0), (uint32_t)DISTRICT_STATUS_NONE);
  EXPECT_EQ(DistrictCountsGetStatus(2, 0), (uint32_t)DISTRICT_STATUS_STALE);
  EXPECT_EQ(DistrictCountsGetStatus(3, 0), (uint32_t)DISTRICT_STATUS_FRESH);
  // The waiting chooser gets its answer after all.
  Answer(3, 0);
  EXPECT_EQ(DistrictCountsGet(3, 0, 4), 104u);
  // An answer for an expired record is dropped; asking again sends.
  TakeCalls();
  Answer(1, 0);
  EXPECT_EQ(DistrictCountsGetStatus(1, 0), (uint32_t)DISTRICT_STATUS_NONE);
  DistrictCountsRequest(1, 0);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GcRequestDistrictCounts 4 1 0"});
}

TEST_F(UiDistricts, AnotherAccountRestartsThePlayClockAndForgetsCaches) {
  const uint8_t FIRST[16] = {1, 2, 3, 4};
  const uint8_t SECOND[16] = {9};
  uint32_t start = UiContextGet()->startTime;
  DistrictCountsRequest(1, 0);
  Answer(1, 0);
  TakeCalls();
  // Whole minutes, so the minute count rises by exactly 5 wherever in a minute the test began.
  FakeClockScope::Advance(5 * 60000);
  UiContextSetAccount(FIRST);
  EXPECT_EQ(UiContextGet()->startTime, start + 5);
  EXPECT_EQ(UiContextGet()->accountKey[0], 0x04030201u);
  EXPECT_EQ(DistrictCountsGetStatus(1, 0), (uint32_t)DISTRICT_STATUS_NONE);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GmContextReset"});

  DistrictCountsRequest(1, 0);
  FakeClockScope::Advance(60000);
  UiContextSetAccount(FIRST);  // the same account again
  EXPECT_EQ(UiContextGet()->startTime, start + 5);
  EXPECT_EQ(DistrictCountsGetStatus(1, 0), (uint32_t)DISTRICT_STATUS_FRESH);
  TakeCalls();
  // One minute after the first login, so the clock reads 5 + 1 = 6; a different key restarts both
  // times.
  UiContextSetAccount(SECOND);
  EXPECT_EQ(UiContextGet()->startTime, start + 6);
  EXPECT_EQ(UiContextGet()->noticeTime, start + 6);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"GmContextReset"});
}

TEST_F(UiDistricts, ContextMisuseIsACallerFault) {
  EXPECT_DEATH(UiContextCreate(), "!s_context");
  // The context is still there, since the failing create above ran in the child; the calls below
  // need it gone.
  UiContextDestroy();
  UiContextDestroy();  // nothing without a context
  EXPECT_DEATH(UiContextGet(), "s_context");
  EXPECT_DEATH(DistrictCountsRequest(1, 0), "DistrictCounts::s_context");
}

}  // namespace
