#include "base/os/osinfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(OsInfo, GuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    uint8_t guid[16];
    ASSERT_TRUE(OsCreateGuid(guid));
    EXPECT_EQ(guid[7] >> 4, 4);
    EXPECT_EQ(guid[8] >> 6, 2);
    EXPECT_TRUE(seen.insert(std::string((const char *)guid, 16)).second);
  }
}
