// The server names the clients build reach peers on this machine through
// the address lookup's host map.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "base/os/exe/exeaddr.h"
#include "base/services/dnsname.h"

namespace {

// Guards s_found, which Record fills while a test waits on s_done for the expected number of
// names.
std::mutex s_lock;
std::condition_variable s_done;
std::map<std::u16string, std::u16string> s_found;  // name -> first address

// Files the first address as text under the looked-up name. A lookup without addresses leaves an
// empty string, so it still counts towards the number awaited and the test fails on the
// comparison, not on the timeout.
void Record(void *, const char16_t *name, uint32_t count, const NetAddress *addrs) {
  char16_t text[64] = u"";
  if (count)
    AddrToString(&addrs[0], text, 64, ADDR_FMT_ADDRESS_PORT);
  std::lock_guard<std::mutex> hold(s_lock);
  s_found[name] = text;
  s_done.notify_all();
}

TEST(DnsNameLookup, ServerNamesReachMappedPeers) {
  NetAddress local;
  // The port 1 must not show up in the results: they are expected with the port handed to
  // AddrLookup.
  ASSERT_TRUE(AddrFromString(&local, u"127.0.0.1", 1));
  std::map<std::u16string, uint32_t> names;
  auto build = [](const char16_t *prefix, uint32_t number) {
    char16_t name[256];
    DnsNameBuild(DNS_BASE_NETWORK, prefix, number, 1, 256, name, 0);
    return std::u16string(name);
  };
  names[build(u"Auth", 1)] = 6112;
  // Auth1 has 6112 and File1 to File12 have 6113 to 6124, so an answer filed under the wrong name
  // shows by its port.
  for (uint32_t n = 1; n <= 12; ++n)
    names[build(u"File", n)] = 6112 + n;
  for (const auto &[name, port] : names)
    AddrHostMapAdd(name.c_str(), &local);

  for (const auto &[name, port] : names) {
    uint32_t cancelId;
    AddrLookup(&cancelId, Record, name.c_str(), port, nullptr);
  }
  {
    std::unique_lock<std::mutex> hold(s_lock);
    // The predicate counts names, so it also holds when answers arrive before the wait begins.
    ASSERT_TRUE(s_done.wait_for(hold, std::chrono::seconds(10),
                                [&] { return s_found.size() == names.size(); }));
  }
  for (const auto &[name, port] : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    std::string want = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(s_found[name], std::u16string(want.begin(), want.end()));
  }
  // Lookups are shut down before the map they read is cleared.
  AddrLookupShutdown(10000);
  AddrHostMapClear();
}

std::u16string Build(const char16_t *prefix, uint32_t number, int32_t index, uint32_t flags) {
  char16_t name[256];
  DnsNameBuild(DNS_BASE_NETWORK, prefix, number, index, 256, name, flags);
  return name;
}

// The server host and the environment variables belong to the process, so TearDown clears them
// even after a test that stopped at a failed assertion, and the next test starts with the real
// names.
class DnsNameServerHost : public testing::Test {
protected:
  void TearDown() override {
    DnsNameSetServerHost(nullptr, nullptr);
    unsetenv("YV_SERVER_HOST");
    unsetenv("YV_SERVER_PORTS");
  }
};

// A set host stands for every server name, with the port of its prefix when
// one is given; a setting that cannot be read leaves the real names.
TEST_F(DnsNameServerHost, NamesBecomeTheSetHost) {
  const std::u16string real = Build(u"File", 3, 1, 0);
  ASSERT_EQ(real, u"File3.net.game.example.net");
  // file3 is built with index 2 and DNS_NAME_FQDN, yet the set host is expected without ".2" or a
  // final dot. Rows with set false need no texts, since the earlier host is expected instead.
  static const struct {
    const char *host;
    const char *ports;
    bool set;
    const char16_t *file3;  // File3, program 2, fully qualified
    const char16_t *auth1;
  } CASES[] = {
      {"127.0.0.1", "", true, u"127.0.0.1", u"127.0.0.1"},
      {"127.0.0.1", nullptr, true, u"127.0.0.1", u"127.0.0.1"},
      {"127.0.0.1", "File=4001,auth=65535", true, u"127.0.0.1:4001", u"127.0.0.1:65535"},
      {"dev-box.local", "Auth=7", true, u"dev-box.local", u"dev-box.local:7"},
      {"", "", false, nullptr, nullptr},
      {"127.0.0.1:4001", "", false, nullptr, nullptr},  // ports go in their own list
      {"127.0.0.1", "File=65536", false, nullptr, nullptr},
      {"127.0.0.1", "File=0", false, nullptr, nullptr},
      {"127.0.0.1", "File=", false, nullptr, nullptr},
      {"127.0.0.1", "=4001", false, nullptr, nullptr},
      {"127.0.0.1", "File=4001,", false, nullptr, nullptr},
      {"127.0.0.1", "File=4001;Auth=4002", false, nullptr, nullptr},
      {"127.0.0.1", "File=+4001", false, nullptr, nullptr},
      {"127.0.0.1", "A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9", false, nullptr, nullptr},
      {"127.0.0.1", "VeryLongPrefixName=1", false, nullptr, nullptr},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::string(c.host) + " / " + (c.ports ? c.ports : "(null)"));
    // A setting that cannot be read keeps the one before it.
    ASSERT_TRUE(DnsNameSetServerHost("10.1.2.3", "File=9"));
    EXPECT_EQ(DnsNameSetServerHost(c.host, c.ports), c.set);
    // After a refused setting File keeps port 9 from the list "File=9", while Auth, which is not
    // in it, gets the bare host.
    EXPECT_EQ(Build(u"File", 3, 2, DNS_NAME_FQDN), c.set ? c.file3 : u"10.1.2.3:9");
    EXPECT_EQ(Build(u"Auth", 1, 1, 0), c.set ? c.auth1 : u"10.1.2.3");
    DnsNameSetServerHost(nullptr, nullptr);
    EXPECT_EQ(Build(u"File", 3, 1, 0), real);
  }
}

// Set through the environment as a developer does, the names' lookups reach
// the set host, on the listed port or else on the caller's.
TEST_F(DnsNameServerHost, LookupsGoToTheHostFromTheEnvironment) {
  EXPECT_TRUE(DnsNameReadEnvironment());  // unset: nothing changes
  EXPECT_EQ(Build(u"Auth", 1, 1, 0), u"Auth1.net.game.example.net");
  setenv("YV_SERVER_HOST", "127.0.0.1", 1);
  // "nonsense" is a run of letters without "=", so the whole setting is refused and the valid host
  // is not taken either.
  setenv("YV_SERVER_PORTS", "nonsense", 1);
  EXPECT_FALSE(DnsNameReadEnvironment());
  EXPECT_EQ(Build(u"Auth", 1, 1, 0), u"Auth1.net.game.example.net");
  setenv("YV_SERVER_PORTS", "File=40001", 1);
  ASSERT_TRUE(DnsNameReadEnvironment());

  {
    // Names left by an earlier test would keep the size from being 2.
    std::lock_guard<std::mutex> hold(s_lock);
    s_found.clear();
  }
  std::u16string file = Build(u"File", 5, 1, 0), auth = Build(u"Auth", 1, 1, DNS_NAME_FQDN);
  uint32_t cancelId;
  AddrLookup(&cancelId, Record, file.c_str(), 6112, nullptr);
  AddrLookup(&cancelId, Record, auth.c_str(), 6112, nullptr);
  {
    std::unique_lock<std::mutex> hold(s_lock);
    ASSERT_TRUE(s_done.wait_for(hold, std::chrono::seconds(10), [&] { return s_found.size() == 2; }));
  }
  // Both lookups pass 6112; the port written in the File name wins, and the bare host takes the
  // caller's.
  EXPECT_EQ(s_found[file], u"127.0.0.1:40001");
  EXPECT_EQ(s_found[auth], u"127.0.0.1:6112");
  AddrLookupShutdown(10000);
}

}  // namespace
