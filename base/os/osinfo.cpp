#include "base/os/osinfo.h"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"

namespace {

// Narrow buffers of the system's name queries, terminator included.
constexpr size_t COMPUTER_NAME_BYTES = 16;
constexpr size_t USER_NAME_BYTES = 257;

void SetName(unsigned chars, char16_t *dst, const char *name) {
  ASSERT(dst);
  if (chars)
    StrToWide(dst, name, chars);
}

}  // namespace

bool OsCreateGuid(uint8_t guid[16]) {
  ASSERT(guid);
  size_t got = 0;
  while (got < 16) {
    ssize_t n = getrandom(guid + got, 16 - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      memset(guid, 0, 16);
      return false;
    }
    got += (size_t)n;
  }
  // A random (version 4, RFC 4122 variant) GUID, as the system makes them.
  // Byte 7 is the high byte of the little-endian third field.
  guid[7] = (uint8_t)((guid[7] & 0x0F) | 0x40);
  guid[8] = (uint8_t)((guid[8] & 0x3F) | 0x80);
  return true;
}

void OsGetComputerName(unsigned chars, char16_t *dst) {
  char host[256];
  if (gethostname(host, sizeof(host)))
    host[0] = 0;
  host[sizeof(host) - 1] = 0;
  // Computer names hold 15 characters; a longer host name is cut there
  // rather than lost.
  size_t len = strlen(host);
  size_t cut = len < COMPUTER_NAME_BYTES - 1 ? len : COMPUTER_NAME_BYTES - 1;
  // Never split a UTF-8 sequence.
  while (cut < len && cut > 0 && ((unsigned char)host[cut] & 0xC0) == 0x80)
    --cut;
  host[cut] = 0;
  SetName(chars, dst, host);
}

void OsGetUserName(unsigned chars, char16_t *dst) {
  char buffer[4096];
  passwd entry, *result = nullptr;
  const char *name = "";
  if (!getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &result) && result &&
      strlen(result->pw_name) < USER_NAME_BYTES)
    name = result->pw_name;
  SetName(chars, dst, name);
}

void OsFileOpenAccess(const char16_t *path) {
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  if (!path || !PathToNative(native, path, sizeof(native)) || stat(native, &st) ||
      !S_ISREG(st.st_mode))
    return;
  mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
  if (mode != (st.st_mode & 07777))
    chmod(native, mode);
}
