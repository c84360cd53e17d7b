#include "net/services/zelencrypt.h"

#include <cstring>

#include "base/crypt/crypt.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"
#include "net/services/netcrypt.h"
#include "net/services/netkeys.h"

static constexpr uint32_t HASH_LEN = ZEL_HASH_LEN;

// SHA-1 of the empty label, in the standard byte order.
static const uint8_t s_emptyLabelHash[HASH_LEN] = {
    0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
    0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09,
};

void ZelMgf1(const void *seed, uint32_t seedBytes, void *target, uint32_t targetBytes) {
  uint8_t *dst = (uint8_t *)target;
  for (uint32_t counter = 0; targetBytes; ++counter) {
    uint8_t counterBytes[4] = {(uint8_t)(counter >> 24), (uint8_t)(counter >> 16),
                               (uint8_t)(counter >> 8), (uint8_t)counter};
    const uint32_t bytesArray[2] = {seedBytes, 4};
    const void *const dataArray[2] = {seed, counterBytes};
    uint8_t t[HASH_LEN];
    CryptHashPieces(CRYPT_SHA1, t, 2, bytesArray, dataArray);
    uint32_t n = targetBytes < HASH_LEN ? targetBytes : HASH_LEN;
    // The digest's words are stored least significant byte first.
    for (uint32_t k = 0; k < n; ++k)
      dst[k] ^= t[(k & ~3u) + 3 - (k & 3)];
    dst += n;
    targetBytes -= n;
    // The mask opens the padded login data.
    explicit_bzero(t, sizeof(t));
  }
}

uint32_t ZelEncrypt(uint32_t dstBytes, void *dst, const char16_t *first, const char16_t *second) {
  const NetKeys *keys = NetKeysGet();
  if (!keys) {
    LogMsg(2, u"Login data not encrypted: no network keys");
    return 0;
  }

  CBigNum n, e;
  n.SetBytes(NETKEYS_LOGIN_MODULUS_BYTES, keys->loginModulus);
  e.SetBytes(NETKEYS_LOGIN_EXPONENT_BYTES, keys->loginExponent);
  uint32_t destBytes;
  n.GetBytes(&destBytes);
  // The block is always the key's size, so the caller's room is checked
  // before any work.
  ASSERT_MSG(dstBytes >= destBytes, "dstBytes >= outBytes");

  // The text comes from the player: refuse what the key cannot carry
  // rather than stop the program.
  uint32_t firstBytes = StrUtf8Bytes(first) - 1;
  uint32_t secondBytes = StrUtf8Bytes(second) - 1;
  uint64_t srcBytes = (uint64_t)firstBytes + 1 + secondBytes;
  if (srcBytes > destBytes - 2 * HASH_LEN - 2) {
    LogMsg(2, u"Login data too long to encrypt (%u bytes)", (uint32_t)srcBytes);
    return 0;
  }
  uint32_t m = (uint32_t)srcBytes;

  uint8_t em[NETKEYS_LOGIN_MODULUS_BYTES] = {};
  uint8_t *seed = em + 1;
  uint8_t *db = em + 1 + HASH_LEN;
  CryptRandom(HASH_LEN, seed);
  memcpy(db, s_emptyLabelHash, HASH_LEN);
  em[destBytes - m - 1] = 0x01;
  uint8_t *text = em + destBytes - m;
  // StrToUtf8 wants room for its terminator; the byte after the first text
  // is the separator anyway, and the second text ends the block.
  char scratch[ZEL_MAX_TEXT_BYTES + 1];
  StrToUtf8(scratch, first, firstBytes + 1);
  memcpy(text, scratch, firstBytes);
  text[firstBytes] = ':';
  StrToUtf8(scratch, second, secondBytes + 1);
  memcpy(text + firstBytes + 1, scratch, secondBytes);
  explicit_bzero(scratch, sizeof(scratch));

  ZelMgf1(seed, HASH_LEN, db, destBytes - HASH_LEN - 1);
  ZelMgf1(db, destBytes - HASH_LEN - 1, seed, HASH_LEN);

  uint8_t reversed[NETKEYS_LOGIN_MODULUS_BYTES];
  for (uint32_t k = 0; k < destBytes; ++k)
    reversed[k] = em[destBytes - 1 - k];
  CBigNum c0, c;
  c0.SetBytes(destBytes, reversed);
  c.ModPow(c0, e, n);

  // Always the key's full size: a result with zero top bytes is still one
  // block of the key's length.
  uint32_t cBytes;
  const uint8_t *image = c.GetBytes(&cBytes);
  uint8_t *out = (uint8_t *)dst;
  memset(out, 0, destBytes);
  for (uint32_t k = 0; k < cBytes && k < destBytes; ++k)
    out[destBytes - 1 - k] = image[k];
  // The padded block opens to the login texts; c0 wipes itself.
  explicit_bzero(em, sizeof(em));
  explicit_bzero(reversed, sizeof(reversed));
  return destBytes;
}
