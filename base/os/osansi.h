// System queries of the OS layer that take or return text or sizes: disk
// space, memory status and error texts.
#pragma once

#include <cstdint>

// Sizes in whole megabytes; the load in percent of physical memory in use.
struct OsMemoryStatus {
  uint32_t totalPhys;
  uint32_t availPhys;
  uint32_t totalPageFile;
  uint32_t availPageFile;
  uint32_t totalVirtual;
  uint32_t availVirtual;
  uint32_t memoryLoad;
};

void OsGetMemoryStatus(OsMemoryStatus *status);
