/*
 * Answers system queries from sysinfo, /proc, the resource limits, statvfs and strerror_r. Memory
 * figures are worked out in bytes and turned into megabytes at the end, so rounding does not add
 * up. Queries that fail give zeros instead of an error.
 */
#include "base/os/osansi.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"

namespace {

// A "Name: value kB" line of a /proc file, in bytes; false when missing.
bool ReadProcKb(const char *file, const char *name, uint64_t *bytes) {
  FILE *f = fopen(file, "r");
  if (!f)
    return false;
  char line[256];
  size_t nameLen = strlen(name);
  bool found = false;
  while (!found && fgets(line, sizeof(line), f)) {
    unsigned long long kb;
    // The colon test makes the name match whole, not as the start of a longer one. It runs after
    // strncmp has matched, so the index stays within the line.
    if (!strncmp(line, name, nameLen) && line[nameLen] == ':' &&
        sscanf(line + nameLen + 1, "%llu", &kb) == 1) {
      *bytes = (uint64_t)kb * 1024;
      found = true;
    }
  }
  fclose(f);
  return found;
}

uint32_t Megabytes(uint64_t bytes) {
  uint64_t mb = bytes >> 20;
  // Caps the result at the largest 32-bit value instead of letting it wrap to a small one.
  return mb > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)mb;
}

}  // namespace

void OsGetMemoryStatus(OsMemoryStatus *status) {
  ASSERT(status);
  memset(status, 0, sizeof(*status));
  struct sysinfo info;
  // On failure the status keeps the zeros set above.
  if (sysinfo(&info))
    return;
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  uint64_t totalPhys = (uint64_t)info.totalram * unit;
  uint64_t availPhys;
  if (!ReadProcKb("/proc/meminfo", "MemAvailable", &availPhys))
    availPhys = ((uint64_t)info.freeram + info.bufferram) * unit;
  // The two figures come from separate reads. Without the cap, the unsigned subtraction for
  // memoryLoad could wrap.
  if (availPhys > totalPhys)
    availPhys = totalPhys;
  uint64_t totalSwap = (uint64_t)info.totalswap * unit;
  uint64_t freeSwap = (uint64_t)info.freeswap * unit;

  // The address space this process may use: its limit, else the user half
  // of a 48-bit address space.
  uint64_t totalVirtual = 1ull << 47;
  rlimit limit;
  if (!getrlimit(RLIMIT_AS, &limit) && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
    totalVirtual = limit.rlim_cur;
  // Stays 0 when VmSize cannot be read, and the whole limit then counts as available.
  uint64_t usedVirtual = 0;
  ReadProcKb("/proc/self/status", "VmSize", &usedVirtual);

  status->totalPhys = Megabytes(totalPhys);
  status->availPhys = Megabytes(availPhys);
  status->totalPageFile = Megabytes(totalPhys + totalSwap);
  status->availPageFile = Megabytes(availPhys + freeSwap);
  status->totalVirtual = Megabytes(totalVirtual);
  status->availVirtual = Megabytes(usedVirtual < totalVirtual ? totalVirtual - usedVirtual : 0);
  // With 16000 bytes in total and 4000 available, 12000 * 100 / 16000 gives 75; fractions are
  // dropped.
  status->memoryLoad = totalPhys ? (uint32_t)((totalPhys - availPhys) * 100 / totalPhys) : 0;
}

uint64_t OsGetDiskFreeSpace(const char16_t *path) {
  char native[NATIVE_PATH_BYTES];
  struct statvfs info;
  if (!path || !PathToNative(native, path, sizeof(native)) || statvfs(native, &info))
    return 0;
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree includes them; the
  // smaller result is returned.
  uint64_t available = (uint64_t)info.f_bavail * info.f_frsize;
  uint64_t free = (uint64_t)info.f_bfree * info.f_frsize;
  return available < free ? available : free;
}

void OsGetErrorText(uint32_t code, unsigned chars, char16_t *dst) {
  ASSERT(chars);
  char buffer[512];
  // The GNU form may return a static text instead of filling the buffer.
  const char *text = strerror_r((int)code, buffer, sizeof(buffer));
  char line[512];
  size_t i = 0;
  // Line breaks become spaces one for one, and the bound keeps room for the terminator.
  for (; text[i] && i < sizeof(line) - 1; ++i)
    line[i] = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  line[i] = 0;
  StrToWide(dst, line, chars);
}
