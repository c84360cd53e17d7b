// The network keys: the key-agreement parameters and cipher mixing constants
// of the message connections, the public key of the login data and the
// mixing constants of the text records' key fold. They belong to the
// deployment (the servers hold the private halves), so they are read from
// the settings file "netkeys.cfg" beside the program.
#pragma once

#include <cstdint>

enum : uint32_t {
  NETKEYS_AGREE_BLOCK_BYTES = 136,
  NETKEYS_CIPHER_MIX_WORDS = 10,
  NETKEYS_LOGIN_MODULUS_BYTES = 256,
  NETKEYS_LOGIN_EXPONENT_BYTES = 3,
  NETKEYS_FOLD_MIX_WORDS = 8,
};

struct NetKeys {
  // {u32 version, u32 generator, 64-byte modulus, 64-byte server value},
  // little-endian.
  uint8_t agreeBlock[NETKEYS_AGREE_BLOCK_BYTES];
  uint32_t cipherMix[NETKEYS_CIPHER_MIX_WORDS];
  // Least significant byte first.
  uint8_t loginModulus[NETKEYS_LOGIN_MODULUS_BYTES];
  uint8_t loginExponent[NETKEYS_LOGIN_EXPONENT_BYTES];
  uint32_t foldMix[NETKEYS_FOLD_MIX_WORDS];
};

// Reads the settings from a file; on failure (logged, naming the line) the
// keys in use stay as they were.
bool NetKeysLoad(const char16_t *path);
// The keys in use. When none were loaded the first call reads "netkeys.cfg"
// from the program's folder; null when that fails too. The key fold of
// base/crypt takes its constants from here.
const NetKeys *NetKeysGet();
