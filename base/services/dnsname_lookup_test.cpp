// The server names the clients build reach peers on this machine through
// the address lookup's host map.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "base/os/exe/exeaddr.h"
#include "base/services/dnsname.h"

namespace {

std::mutex s_lock;
std::condition_variable s_done;
std::map<std::u16string, std::u16string> s_found;  // name -> first address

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
  ASSERT_TRUE(AddrFromString(&local, u"127.0.0.1", 1));
  std::map<std::u16string, uint32_t> names;
  auto build = [](const char16_t *prefix, uint32_t number) {
    char16_t name[256];
    DnsNameBuild(DNS_BASE_NETWORK, prefix, number, 1, 256, name, 0);
    return std::u16string(name);
  };
  names[build(u"Auth", 1)] = 6112;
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
    ASSERT_TRUE(s_done.wait_for(hold, std::chrono::seconds(10),
                                [&] { return s_found.size() == names.size(); }));
  }
  for (const auto &[name, port] : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    std::string want = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(s_found[name], std::u16string(want.begin(), want.end()));
  }
  AddrLookupShutdown(10000);
  AddrHostMapClear();
}

}  // namespace
