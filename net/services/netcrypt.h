// Credential digests and the entropy pool of the login client and the
// message connections.
#pragma once

#include <cstdint>

enum : uint32_t {
  CRYPT_NAME_MAX_CHARS = 63,
  CRYPT_PASSWORD_MAX_CHARS = 100,
};

// SHA-1 (digest form of base/crypt) over the password's characters followed
// by the name's with A-Z folded to a-z; the password is cut to 100
// characters and the name to 63, and no terminator is hashed.
void CryptCredentialDigest(const char16_t *name, const char16_t *password, uint8_t digest[20]);
// SHA-1 over {u32 salt1, u32 salt2, the 20 digest bytes}.
void CryptSaltedDigest(uint32_t salt1, uint32_t salt2, const uint8_t digest20[20], uint8_t out[20]);

// Stirs the buffer's current contents into the process-wide pool and XORs
// fresh pool output over the buffer. Any thread may draw.
void CryptRandom(uint32_t bytes, void *buffer);
void CryptRandomSeed4(void *buffer);
