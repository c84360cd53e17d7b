/*
 * Turns the installed parameter block and a secret into a shared and a public value, and runs the
 * stream cipher. MsgKeyAgree reads the block at fixed offsets: version at 0, generator at 4,
 * modulus at 8, server value at 72. MsgCipherInit mixes the padded key with cipherMix from the
 * network keys, so these must be loaded before it runs. MsgCipherApply then advances the state
 * with each call.
 */
#include "net/msg/msgcrypt.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/services/bignum.h"
#include "net/services/netkeys.h"

// n must be 1 to 31, since a shift by 32 is undefined; the calls here use 5 and 30.
static inline uint32_t Rol(uint32_t x, uint32_t n) {
  return (x << n) | (x >> (32 - n));
}

static bool AtLeastTwo(const CBigNum &n) {
  return n.Count() > 1 || (n.Count() == 1 && n[0] >= 2);
}

const uint8_t *MsgKeyGetParams(uint32_t *bytes) {
  const NetKeys *keys = NetKeysGet();
  *bytes = keys ? (uint32_t)MSG_KEY_PARAMS_BYTES : 0;
  return keys ? keys->agreeBlock : nullptr;
}

void MsgKeyAgree(uint32_t blockBytes, const void *block, uint32_t secretBytes, const void *secret,
                 CBigNum *shared, CBigNum *publicValue) {
  // Cleared first, so each early return below leaves both results empty, even when they held
  // earlier values.
  shared->Trunc(0);
  publicValue->Trunc(0);
  const uint8_t *params = (const uint8_t *)block;
  if (blockBytes != MSG_KEY_PARAMS_BYTES || !params)
    return;
  uint32_t version = ByteGetLe32(params);
  if (version != MSG_KEY_PARAMS_VERSION)
    return;

  CBigNum g, p, y, x, e;
  g.SetBytes(4, params + 4);
  p.SetBytes(64, params + 8);
  y.SetBytes(64, params + 72);
  // The block comes from a settings file: a modulus short of 512 bits (or
  // zero) or a value of 0 or 1 would give a key that anyone could compute.
  if (!params[8 + 63] || !AtLeastTwo(g) || !AtLeastTwo(y) || y.Compare(p) >= 0)
    return;
  x.SetBytes(secretBytes, secret);
  e.SetRandom(512, &x);
  shared->ModPow(y, e, p);
  publicValue->ModPow(g, e, p);
}

void MsgCipherInit(MsgCipherState *state, uint32_t keyBytes, const void *key) {
  ASSERT_MSG(keyBytes <= MSG_KEY_BYTES, "init");

  uint8_t work[MSG_KEY_BYTES] = {};
  const uint8_t *src = (const uint8_t *)key;
  for (uint32_t k = 0; k < keyBytes; ++k)
    work[k] ^= src[k];

  uint32_t K[11] = {};
  if (const NetKeys *keys = NetKeysGet())
    memcpy(K + 1, keys->cipherMix, sizeof(keys->cipherMix));

  uint32_t w[5];
  for (int k = 0; k < 5; ++k)
    w[k] = ByteGetLe32(work + 4 * k);
  // Each of a to e needs earlier ones and the unchanged words, so w is updated only after all five
  // are known.
  uint32_t a = w[0] + K[1];
  uint32_t b = w[1] + K[3] + Rol(a, 5);
  uint32_t c = w[2] + Rol(b, 5) + (~(a & K[5]) & K[6]) + K[7];
  uint32_t d = Rol(a, 30) + K[8] + w[3] + (b ^ c ^ K[6]);
  uint32_t e = Rol(d, 5) + w[4] + (c ^ K[9]) + K[10] + b;
  w[0] += K[2];
  w[1] -= K[4];
  w[2] += c;
  w[3] += e;
  w[4] += d;
  for (int k = 0; k < 5; ++k)
    BytePutLe32(work + 4 * k, w[k]);

  Rc4Init(state, MSG_KEY_BYTES, work);
  explicit_bzero(work, sizeof(work));
  explicit_bzero(w, sizeof(w));
}

void MsgCipherApply(MsgCipherState *state, uint32_t bytes, const void *source, void *destination) {
  Rc4Apply(state, bytes, (const uint8_t *)source, (uint8_t *)destination);
}
