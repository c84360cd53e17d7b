// Encryption of the login data with the login service's public key
// (RSAES-OAEP, SHA-1, MGF1-SHA-1, empty label).
#pragma once

#include <cstdint>

enum : uint32_t {
  ZEL_HASH_LEN = 20,
  // Longest UTF-8 text that one block of the 2048-bit key carries.
  ZEL_MAX_TEXT_BYTES = 256 - 2 * ZEL_HASH_LEN - 2,
};

// Encrypts the UTF-8 form of "first:second" into dst, most significant byte
// first, and returns the bytes written (the key's size). Text too long for
// the key, or missing keys, write nothing and return 0 (logged). dstBytes
// below the key's size asserts.
uint32_t ZelEncrypt(uint32_t dstBytes, void *dst, const char16_t *first, const char16_t *second);
// XORs MGF1-SHA-1 of the seed over the target.
void ZelMgf1(const void *seed, uint32_t seedBytes, void *target, uint32_t targetBytes);
