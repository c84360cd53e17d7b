// System queries of the OS layer: disk space, memory status and error texts.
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

// Bytes the caller may still write on the volume holding path; 0 on failure.
uint64_t OsGetDiskFreeSpace(const char16_t *path);

// The system's text for an error code (errno), on one line, cut to chars
// characters with the terminator.
void OsGetErrorText(uint32_t code, unsigned chars, char16_t *dst);
