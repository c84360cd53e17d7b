#include "base/rtl/exe/archivemgr.h"

#include <gtest/gtest.h>

#include "base/rtl/exe/testdisk_test.h"

TEST(ArchiveMgr, Smoke) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  EXPECT_EQ(disk.openResult, ARCHIVE_OPEN_CREATED);
  disk.Run();
  Bytes a = MakeData(1, 1000);
  ArchiveMgrWriteStream(disk.mgr, 7, 0, a.data(), (uint32_t)a.size(), 0);
  disk.Run();
  disk.Close();
  ASSERT_TRUE(disk.Open());
  Bytes b;
  ASSERT_TRUE(disk.ReadStream(7, 0, &b));
  EXPECT_EQ(a, b);
}
