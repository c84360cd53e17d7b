/*
 * Checks IPv4 address parsing, printing and comparison, then the asynchronous lookups. Each lookup
 * test passes Record or OtherRecord as the procedure; it runs on the lookup thread, copies its
 * arguments into the fixture's Results under the mutex and signals. The test thread waits for a
 * number of results, then finds one by the tag address it gave as param. Setting hold makes Record
 * block the lookup thread, so later lookups stay outstanding while a test cancels them or shuts
 * down. s_results must point to live Results as long as a procedure can run.
 */
#include "base/os/exe/exeaddr.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exe.h"

namespace {

using namespace std::chrono_literals;

NetAddress Make(const char *dotted, uint16_t port) {
  // Zeroing also covers the tail bytes, which the tests compare with memcmp along with the rest of
  // the record.
  NetAddress addr = {};
  addr.family = ADDR_FAMILY_INET;
  addr.port = htons(port);
  inet_pton(AF_INET, dotted, &addr.addr);
  return addr;
}

// Keeps only the low byte of each unit, which is enough for the ASCII text used here.
std::string Narrow(const char16_t *text) {
  std::string narrow;
  for (; *text; ++text)
    narrow += (char)*text;
  return narrow;
}

// ---------------------------------------------------------------------------
// Parsing and printing

TEST(AddrTest, FromStringParsesDottedAddressesAndPorts) {
  struct Case {
    const char16_t *text;
    uint32_t defaultPort;
    const char *address;  // null: the text is refused
    uint16_t port;
  };
  const Case cases[] = {
      {u"10", 6112, "10.0.0.0", 6112},
      {u"1.2.3.4:0", 6112, nullptr, 0},
      {u"0.0.0.0", 6112, nullptr, 0},
      {u"1.2.3.256", 6112, nullptr, 0},
      {u" 1.2.3.4:80", 6112, "1.2.3.4", 80},
      {u"\t\n1.2.3.4", 80, "1.2.3.4", 80},
      {u"192.168.1", 80, "192.168.1.0", 80},
      {u"1.2.3.4 and more", 80, "1.2.3.4", 80},
      {u"1.2.3.4", 0, nullptr, 0},             // no port at all
      {u"1.2.3.4:65535", 1, "1.2.3.4", 65535},
      {u"1.2.3.4:65536", 1, nullptr, 0},
      {u"1.2.3.4: 0x50xyz", 1, "1.2.3.4", 80},  // the port reads like strtoul
      {u"1.2.3.4:+010", 1, "1.2.3.4", 8},
      {u"1.2.3.4:", 80, nullptr, 0},           // empty port is 0
      {u"0x7f.0.0.01", 1, "127.0.0.1", 1},     // octets by prefix
      {u"010.1.1.1", 1, "8.1.1.1", 1},
      {u"09.1.1.1", 1, nullptr, 0},            // octal 0 stops before 9
      {u"1.2.3.4.5", 1, nullptr, 0},
      {u"1..2", 1, nullptr, 0},
      {u"1.", 1, nullptr, 0},
      {u".1", 1, nullptr, 0},
      {u"1.2.3.4x", 1, nullptr, 0},
      {u"1,2", 1, nullptr, 0},
      {u"-1.2.3.4", 1, nullptr, 0},
      {u"host.example", 1, nullptr, 0},
      {u"", 1, nullptr, 0},
      {u"4294967296.1", 1, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    NetAddress addr;
    // The filler makes the memcmp below fail if parsing leaves any byte of the record unwritten,
    // the zero tail included.
    memset(&addr, 0xAB, sizeof(addr));
    bool ok = AddrFromString(&addr, c.text, c.defaultPort);
    ASSERT_EQ(ok, c.address != nullptr);
    if (!ok)
      continue;
    NetAddress expected = Make(c.address, c.port);
    EXPECT_EQ(memcmp(&addr, &expected, sizeof(addr)), 0);
    EXPECT_EQ(AddrGetPort(&addr), c.port);
  }
}

TEST(AddrTest, ToStringPrintsAddressAndPortAndCuts) {
  NetAddress addr = Make("192.168.10.200", 6112);
  char16_t text[32];
  EXPECT_EQ(AddrToString(&addr, text, 32, ADDR_FMT_ADDRESS), 14u);
  EXPECT_EQ(Narrow(text), "192.168.10.200");
  EXPECT_EQ(AddrToString(&addr, text, 32, ADDR_FMT_ADDRESS_PORT), 19u);
  EXPECT_EQ(Narrow(text), "192.168.10.200:6112");
  // Eight units hold seven characters and the terminator, so the cut falls after "192.168" and the
  // result is the length written, not the 19 the whole text needs.
  EXPECT_EQ(AddrToString(&addr, text, 8, ADDR_FMT_ADDRESS_PORT), 7u);
  EXPECT_EQ(Narrow(text), "192.168");

  // What it prints parses back to the same record.
  NetAddress back;
  ASSERT_TRUE(AddrFromString(&back, u"192.168.10.200:6112", 1));
  EXPECT_EQ(AddrCompare(&back, &addr), 0);
}

TEST(AddrTest, CompareOrdersByStoredAddressThenPortDifference) {
  NetAddress a = Make("1.2.3.4", 80);
  NetAddress b = Make("1.2.3.4", 6112);
  // The stored (network order) ports differ by their raw 16-bit values.
  EXPECT_EQ(AddrCompare(&a, &b), (int32_t)htons(80) - (int32_t)htons(6112));
  // On a little-endian machine port 80 is stored as 20480 and 6112 as 57367, so a against b gives
  // -36887 and the reverse 36887. The sign therefore need not follow the order of the real port
  // numbers.
  EXPECT_EQ(AddrCompare(&b, &a), -AddrCompare(&a, &b));
  EXPECT_EQ(AddrCompare(&a, &a), 0);
  EXPECT_TRUE(AddrSameHost(&a, &b));

  NetAddress c = Make("1.2.3.5", 80);
  NetAddress d = Make("2.2.3.4", 80);
  // Compared as stored: the low byte of the last octet weighs most here.
  EXPECT_EQ(AddrCompare(&a, &c), a.addr < c.addr ? -1 : 1);
  EXPECT_EQ(AddrCompare(&c, &a), -AddrCompare(&a, &c));
  EXPECT_EQ(AddrCompare(&a, &d), a.addr < d.addr ? -1 : 1);
  EXPECT_FALSE(AddrSameHost(&a, &c));

  AddrSetPort(443, &a);
  EXPECT_EQ(AddrGetPort(&a), 443u);
  EXPECT_EQ(a.port, htons(443));
}

// Each EXPECT_EXIT runs its statement in a child process, which must exit with code 1 and print
// text matching the pattern. Format 2 is the first value past the two defined ones.
TEST(AddrDeathTest, PreconditionsHold) {
  NetAddress addr = Make("1.2.3.4", 80);
  char16_t text[8];
  EXPECT_EXIT(AddrToString(&addr, text, 8, 2), testing::ExitedWithCode(1),
              "format < arrsize\\(s_fmts\\)");
  EXPECT_EXIT(AddrToString(&addr, nullptr, 8, 0), testing::ExitedWithCode(1), "str");
  EXPECT_EXIT(AddrFromString(nullptr, u"1", 1), testing::ExitedWithCode(1), "addr");
  EXPECT_EXIT(AddrFromString(&addr, nullptr, 1), testing::ExitedWithCode(1), "str");
  uint32_t id;
  EXPECT_EXIT(AddrLookup(&id, nullptr, u"x", 1, nullptr), testing::ExitedWithCode(1),
              "lookupProc");
}

// ---------------------------------------------------------------------------
// Lookups

struct Result {
  // The tag the test passed to AddrLookup, which tells results apart whatever order they arrive
  // in.
  void *param;
  std::string name;
  std::vector<NetAddress> addrs;
  std::string thread;
};

struct Results {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Result> results;
  // While set, the procedure holds the lookup thread.
  bool hold = false;
  // Set by Record once it is blocking the lookup thread, so a test knows that further lookups will
  // have to wait.
  bool holding = false;

  // False when fewer than count results came within ten seconds. More than count also passes, so a
  // test that must rule out extra calls checks the size itself.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return results.size() >= count; });
  }
  void WaitHolding() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, 10s, [&] { return holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }
  // The pointer leads into the vector and the lock ends with the call, so use it only while no
  // further result can be added.
  const Result *Find(void *param) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Result &result : results) {
      if (result.param == param)
        return &result;
    }
    return nullptr;
  }
};

// The procedure is a plain function and its param is taken by the tag, so the running test's
// Results are reached through this global.
Results *s_results;

void Record(void *param, const char16_t *name, uint32_t count, const NetAddress *addrs) {
  Result result;
  result.param = param;
  result.name = Narrow(name);
  if (count)
    result.addrs.assign(addrs, addrs + count);
  char thread[32] = {};
  pthread_getname_np(pthread_self(), thread, sizeof(thread));
  result.thread = thread;
  // The result is built before the lock is taken and stored before any hold, so a held lookup
  // already counts as answered.
  std::unique_lock<std::mutex> lock(s_results->mutex);
  s_results->results.push_back(result);
  if (s_results->hold) {
    s_results->holding = true;
    s_results->changed.notify_all();
    // Waiting gives up the mutex, which lets the test thread see holding and later call Release.
    // The ten-second limit keeps a failed test from blocking the lookup thread for good.
    s_results->changed.wait_for(lock, 10s, [] { return !s_results->hold; });
    s_results->holding = false;
  }
  s_results->changed.notify_all();
}

// Has its own function address, so a cancel aimed at Record must pass over its lookups, while the
// results still land in the same list.
void OtherRecord(void *param, const char16_t *name, uint32_t count, const NetAddress *addrs) {
  Record(param, name, count, addrs);
}

class LookupTest : public testing::Test {
protected:
  void SetUp() override { s_results = &m_results; }
  void TearDown() override {
    // The order matters: a procedure still held would stall the shutdown, and the thread must end
    // before s_results is cleared, because Record dereferences it.
    m_results.Release();
    AddrLookupShutdown(10000);
    AddrHostMapClear();
    s_results = nullptr;
  }

  Results m_results;
  // Only the addresses of these elements are used, as distinct params; their values are never
  // read.
  int m_tag[8];
};

TEST_F(LookupTest, FirstCancelIdIsThreeAndIdsStayOdd) {
  // The ids count for the whole process: its first lookup is asked of a
  // process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test afresh in a new process, so this is the first lookup there.
  // The id travels back as the exit code, and _exit leaves without running static destructors
  // beside the live lookup thread.
  EXPECT_EXIT(
      {
        uint32_t id = 0;
        AddrLookup(&id, Record, u"localhost", 80, nullptr);
        _exit((int)id);
      },
      testing::ExitedWithCode(3), "");
  uint32_t ids[3];
  for (uint32_t &id : ids)
    AddrLookup(&id, Record, u"localhost", 80, nullptr);
  EXPECT_EQ(ids[0] % 2, 1u);
  EXPECT_EQ(ids[1], ids[0] + 2);
  EXPECT_EQ(ids[2], ids[0] + 4);
  ASSERT_TRUE(m_results.WaitFor(3));
}

TEST_F(LookupTest, MappedNameWithPortReachesTheMappedAddress) {
  NetAddress first = Make("127.0.0.1", 0);
  NetAddress second = Make("127.0.0.2", 0);
  // The two spellings differ only in case, so both addresses must join one name. Their port is 0
  // because the results take theirs from the lookup.
  AddrHostMapAdd(u"File1.Example.Net", &first);
  AddrHostMapAdd(u"file1.example.net", &second);
  // The counter may already include lookups of earlier tests, so only its growth is checked.
  int32_t started = IoGetPerfCounter(IOPERF_LOOKUPS_STARTED);

  uint32_t id;
  AddrLookup(&id, Record, u"FILE1.example.net:8080", 6112, &m_tag[0]);
  AddrLookup(&id, Record, u"file1.example.net", 6112, &m_tag[1]);
  AddrLookup(&id, Record, u"file1.example.net:0", 6112, &m_tag[2]);
  ASSERT_TRUE(m_results.WaitFor(3));

  struct Expect {
    int *tag;
    const char *name;
    uint16_t port;
  };
  const Expect expects[] = {
      {&m_tag[0], "FILE1.example.net:8080", 8080},
      {&m_tag[1], "file1.example.net", 6112},
      {&m_tag[2], "file1.example.net:0", 6112},  // port 0 keeps the default
  };
  for (const Expect &e : expects) {
    SCOPED_TRACE(e.name);
    const Result *result = m_results.Find(e.tag);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->name, e.name);
    EXPECT_EQ(result->thread, "ExeLookup");
    ASSERT_EQ(result->addrs.size(), 2u);
    NetAddress a = Make("127.0.0.1", e.port);
    NetAddress b = Make("127.0.0.2", e.port);
    EXPECT_EQ(memcmp(&result->addrs[0], &a, sizeof(a)), 0);
    EXPECT_EQ(memcmp(&result->addrs[1], &b, sizeof(b)), 0);
  }
  // A lookup counts as running until its procedure has returned.
  AddrLookupShutdown(10000);
  EXPECT_EQ(IoGetPerfCounter(IOPERF_LOOKUPS_STARTED), started + 3);
  EXPECT_EQ(IoGetPerfCounter(IOPERF_LOOKUPS_RUNNING), 0);
}

TEST_F(LookupTest, SystemResolverAndItsFailures) {
  uint32_t id;
  // Nothing is mapped in this test, so localhost goes to the system resolver.
  AddrLookup(&id, Record, u"localhost:99", 80, &m_tag[0]);
  AddrLookup(&id, Record, u"", 80, &m_tag[1]);
  AddrLookup(&id, Record, u"localhost:70000", 80, &m_tag[2]);  // no such port
  ASSERT_TRUE(m_results.WaitFor(3));

  const Result *local = m_results.Find(&m_tag[0]);
  ASSERT_NE(local, nullptr);
  NetAddress loopback = Make("127.0.0.1", 99);
  ASSERT_FALSE(local->addrs.empty());
  EXPECT_EQ(memcmp(&local->addrs[0], &loopback, sizeof(loopback)), 0);
  for (int *tag : {&m_tag[1], &m_tag[2]}) {
    const Result *failed = m_results.Find(tag);
    // A failed lookup still calls its procedure, so a result must exist and merely hold no
    // addresses.
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->addrs.empty());
  }
}

TEST_F(LookupTest, CancelFailsOutstandingLookupsOfTheProcedure) {
  NetAddress addr = Make("127.0.0.1", 0);
  AddrHostMapAdd(u"server", &addr);
  // The first lookup's procedure holds the thread while the rest wait.
  m_results.hold = true;
  uint32_t id, cancelId;
  AddrLookup(&id, Record, u"server", 1, &m_tag[0]);
  // Without this wait the cancels below could reach the first lookup before it was answered.
  m_results.WaitHolding();
  AddrLookup(&id, Record, u"server", 1, &m_tag[1]);
  AddrLookup(&cancelId, Record, u"server", 1, &m_tag[2]);
  AddrLookup(&id, OtherRecord, u"server", 1, &m_tag[3]);
  AddrLookup(&id, Record, u"server", 1, &m_tag[4]);
  AddrLookupCancel(Record, cancelId);  // only that one
  AddrLookupCancel(Record, 0);         // every outstanding one of Record
  AddrLookupCancel(Record, 0);         // nothing left: no second completion
  m_results.Release();
  ASSERT_TRUE(m_results.WaitFor(5));
  // A wrong second completion would come from the lookup thread after the fifth result, so it gets
  // a moment to show up before the exact count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_results.results.size(), 5u);

  EXPECT_EQ(m_results.Find(&m_tag[0])->addrs.size(), 1u);  // answered before
  EXPECT_EQ(m_results.Find(&m_tag[1])->addrs.size(), 0u);
  EXPECT_EQ(m_results.Find(&m_tag[2])->addrs.size(), 0u);
  EXPECT_EQ(m_results.Find(&m_tag[3])->addrs.size(), 1u);  // another procedure
  EXPECT_EQ(m_results.Find(&m_tag[4])->addrs.size(), 0u);
  // The last procedure may not have returned when its result is seen; ending the thread makes sure
  // of it before the running count is read.
  AddrLookupShutdown(10000);
  EXPECT_EQ(IoGetPerfCounter(IOPERF_LOOKUPS_RUNNING), 0);
}

TEST_F(LookupTest, ShutdownFailsWhatIsLeftAndLookupsStartItAgain) {
  NetAddress addr = Make("127.0.0.1", 0);
  AddrHostMapAdd(u"server", &addr);
  m_results.hold = true;
  uint32_t id;
  AddrLookup(&id, Record, u"server", 1, &m_tag[0]);
  m_results.WaitHolding();
  AddrLookup(&id, Record, u"server", 1, &m_tag[1]);
  // The shutdown blocks this thread, so another must let the procedure go. The delay gives the
  // shutdown time to begin while the first lookup is held and the second still outstanding.
  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    m_results.Release();
  });
  AddrLookupShutdown(10000);
  release.join();
  // No WaitFor is needed: the shutdown waited for the thread, so both procedures have already run.
  ASSERT_EQ(m_results.results.size(), 2u);
  EXPECT_EQ(m_results.Find(&m_tag[1])->addrs.size(), 0u);

  // With the old thread gone, this lookup is answered only if AddrLookup starts a new one.
  AddrLookup(&id, Record, u"server", 1, &m_tag[2]);
  ASSERT_TRUE(m_results.WaitFor(3));
  EXPECT_EQ(m_results.Find(&m_tag[2])->addrs.size(), 1u);
  EXPECT_EQ(m_results.Find(&m_tag[2])->thread, "ExeLookup");
}

}  // namespace
