/*
 * Hashes credentials and draws random bytes from one 20-byte pool shared by all threads. A draw
 * mixes the caller's buffer, two clock readings and system randomness into the pool, hashes the
 * pool, and XORs the digest over the buffer. The digest then goes back into the pool, so that the
 * next draw starts from another state; all of this happens under one hold of the lock. Local
 * copies of passwords, digests and drawn bytes are wiped before return.
 */
#include "net/services/netcrypt.h"

#include <sys/random.h>

#include <cstring>

#include "base/crypt/crypt.h"
#include "base/os/critsect.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/byteorder.h"
#include "net/services/netcrypt_internal.h"

namespace {

constexpr uint32_t POOL_BYTES = 20;

bool SystemEntropy(uint8_t *buffer, uint32_t bytes) {
  uint32_t got = 0;
  while (got < bytes) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those already
    // received.
    ssize_t n = getrandom(buffer + got, bytes - got, 0);
    if (n <= 0)
      return false;
    got += (uint32_t)n;
  }
  return true;
}

// The pool is drawn from on several threads (login client, connection
// manager, socket notifications).
CCritSect s_lock;
uint8_t s_pool[POOL_BYTES];
CryptEntropyProc s_entropy = SystemEntropy;

void XorWord(uint8_t *p, uint32_t value) {
  BytePutLe32(p, ByteGetLe32(p) ^ value);
}

}  // namespace

void CryptCredentialDigest(const char16_t *name, const char16_t *password, uint8_t digest[20]) {
  // Two bytes for each of at most 100 + 63 characters, 326 in all: the limits in both loops keep
  // the writes inside.
  uint8_t text[2 * (CRYPT_PASSWORD_MAX_CHARS + CRYPT_NAME_MAX_CHARS)];
  uint32_t bytes = 0;
  for (uint32_t k = 0; k < CRYPT_PASSWORD_MAX_CHARS && password[k]; ++k) {
    BytePutLe16(text + bytes, password[k]);
    bytes += 2;
  }
  for (uint32_t k = 0; k < CRYPT_NAME_MAX_CHARS && name[k]; ++k) {
    char16_t ch = name[k];
    if (ch >= u'A' && ch <= u'Z')
      ch = (char16_t)(ch - u'A' + u'a');
    BytePutLe16(text + bytes, ch);
    bytes += 2;
  }
  CryptHash(CRYPT_SHA1, digest, bytes, text);
  explicit_bzero(text, sizeof(text));
}

void CryptSaltedDigest(uint32_t salt1, uint32_t salt2, const uint8_t digest20[20], uint8_t out[20]) {
  uint8_t data[28] = {};
  // The block starts as zeros, so the XOR simply stores the salt in little-endian order.
  XorWord(data, salt1);
  XorWord(data + 4, salt2);
  memcpy(data + 8, digest20, 20);
  CryptHash(CRYPT_SHA1, out, sizeof(data), data);
  // The digest stands for the password.
  explicit_bzero(data, sizeof(data));
}

void CryptRandom(uint32_t bytes, void *buffer) {
  if (!bytes)
    return;
  uint8_t *buf = (uint8_t *)buffer;
  // At least 20 steps, so that a short buffer reaches the whole pool: of 4 bytes, byte 0 meets
  // pool and digest bytes 0, 4, 8, 12 and 16.
  uint32_t n = bytes > POOL_BYTES ? bytes : POOL_BYTES;

  // Read before taking the lock: the clocks and the system may block.
  uint32_t ms = ExeTimeGetMs();
  uint32_t fileTimeLow = (uint32_t)ExeTimeGetFileTime();
  uint8_t system[POOL_BYTES];
  if (!s_entropy(system, POOL_BYTES))
    memset(system, 0, sizeof(system));

  s_lock.Enter();
  // Must come before the digest is XORed over the buffer, since it stirs in what the caller
  // passed.
  for (uint32_t k = 0; k < n; ++k)
    s_pool[k % POOL_BYTES] ^= buf[k % bytes];
  XorWord(s_pool, ms);
  XorWord(s_pool + 8, fileTimeLow);
  for (uint32_t k = 0; k < POOL_BYTES; ++k)
    s_pool[k] ^= system[k];

  uint8_t d[POOL_BYTES];
  CryptHash(CRYPT_SHA1, d, POOL_BYTES, s_pool);
  for (uint32_t k = 0; k < n; ++k)
    buf[k % bytes] ^= d[k % POOL_BYTES];
  for (uint32_t k = 0; k < POOL_BYTES; k += 4)
    XorWord(s_pool + k, ByteGetLe32(d + k));
  s_lock.Leave();
  // A buffer that started at zero now holds d: the draw may be a secret.
  explicit_bzero(d, sizeof(d));
  explicit_bzero(system, sizeof(system));
}

// The four bytes are read as well as written, so the caller must have initialized them.
void CryptRandomSeed4(void *buffer) {
  CryptRandom(4, buffer);
}

CryptEntropyProc CryptSetEntropySource(CryptEntropyProc proc) {
  s_lock.Enter();
  CryptEntropyProc old = s_entropy;
  s_entropy = proc ? proc : SystemEntropy;
  s_lock.Leave();
  return old;
}

void CryptPoolGet(uint8_t pool[20]) {
  s_lock.Enter();
  memcpy(pool, s_pool, POOL_BYTES);
  s_lock.Leave();
}

void CryptPoolSet(const uint8_t pool[20]) {
  s_lock.Enter();
  memcpy(s_pool, pool, POOL_BYTES);
  s_lock.Leave();
}
