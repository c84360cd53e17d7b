#include "base/os/osinfo.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "base/os/exe/errdump/ederror.h"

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
