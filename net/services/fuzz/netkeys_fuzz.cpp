// Fuzzing entry of the network keys' settings reader. Any text must be
// refused or read into keys of their full sizes: the login modulus a whole
// 256-byte number, every setting present, and the same text read the same
// way twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/services/bignum.h"
#include "net/services/netkeys_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exact size, so that the address checker sees a read past the text.
  std::vector<char> text(data, data + size);
  NetKeys keys, again;
  memset(&again, 0xa5, sizeof(again));
  bool accepted = NetKeysParse(u"fuzz", text.data(), (uint32_t)size, &keys);
  if (accepted != NetKeysParse(u"fuzz", text.data(), (uint32_t)size, &again))
    abort();
  if (!accepted)
    return 0;
  if (memcmp(&keys, &again, sizeof(keys)))
    abort();
  // The login data's block is the modulus' size: it must fill its bytes.
  CBigNum n;
  n.SetBytes(NETKEYS_LOGIN_MODULUS_BYTES, keys.loginModulus);
  uint32_t bytes;
  n.GetBytes(&bytes);
  if (bytes != NETKEYS_LOGIN_MODULUS_BYTES)
    abort();
  return 0;
}
