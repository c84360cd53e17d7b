#include "base/os/osansi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/os/exe/heap.h"

TEST(OsAnsi, MemoryStatus) {
  OsMemoryStatus status;
  OsGetMemoryStatus(&status);
  uint64_t physBytes = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
  EXPECT_EQ(status.totalPhys, (uint32_t)(physBytes >> 20));
  EXPECT_LE(status.availPhys, status.totalPhys);
  EXPECT_GE(status.totalPageFile, status.totalPhys);
  EXPECT_LE(status.availPageFile, status.totalPageFile);
  EXPECT_GE(status.availPageFile, status.availPhys);
  EXPECT_LT(status.availVirtual, status.totalVirtual);
  EXPECT_LE(status.memoryLoad, 100u);
  EXPECT_NEAR(status.memoryLoad, 100 - (double)status.availPhys * 100 / status.totalPhys, 1.0);

  // A large mapping shows in the available address space.
  void *block = MEM_ALLOC(512u << 20, 0);
  OsMemoryStatus after;
  OsGetMemoryStatus(&after);
  EXPECT_LE(after.availVirtual + 500, status.availVirtual);
  MemFree(block);
}
