#include <atomic>
#include <cstring>

#include "base/crypt/crypt_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"

void Rc4Init(Rc4State *state, uint32_t bytes, const uint8_t *key) {
  uint8_t *s = state->s;
  for (uint32_t k = 0; k < 256; ++k)
    s[k] = (uint8_t)k;
  uint8_t j = 0;
  uint32_t index1 = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    ASSERT(index1 < bytes);
    uint8_t t = s[k];
    j = (uint8_t)(j + t + key[index1]);
    s[k] = s[j];
    s[j] = t;
    if (++index1 == bytes)
      index1 = 0;
  }
  state->i = 0;
  state->j = 0;
}

void Rc4Apply(Rc4State *state, uint32_t bytes, const uint8_t *source, uint8_t *dest) {
  if (!bytes)
    return;
  uint8_t i = state->i, j = state->j;
  uint8_t *s = state->s;
  // The next step's s[i + 1] is read before this step's swap stores, so that
  // the load does not wait on them; the swap changes it only when it wrote
  // there, that is when j == i + 1.
  uint8_t si = s[(uint8_t)(i + 1)];
  for (uint32_t k = 0; k < bytes; ++k) {
    i = (uint8_t)(i + 1);
    j = (uint8_t)(j + si);
    uint8_t sj = s[j];
    uint8_t next = s[(uint8_t)(i + 1)];
    s[i] = sj;
    s[j] = si;
    uint8_t key = s[(uint8_t)(si + sj)];
    next = (uint8_t)(i + 1) == j ? si : next;
    dest[k] = source[k] ^ key;
    si = next;
  }
  state->i = i;
  state->j = j;
}

namespace {

class CRc4Key : public CCryptKey {
public:
  void Apply(uint32_t bytes, const uint8_t *source, uint8_t *dest) override {
    Rc4Apply(&m_state, bytes, source, dest);
  }
  static void *operator new(size_t bytes) { return MEM_ALLOC(bytes, 0); }
  static void operator delete(void *block) { MemFree(block); }

  Rc4State m_state;
};

}  // namespace

CCryptKey *Rc4KeyCreate(uint32_t bytes, const uint8_t *key) {
  CRc4Key *object = new CRc4Key;
  Rc4Init(&object->m_state, bytes, key);
  return object;
}

static inline uint32_t Rol(uint32_t x, uint32_t n) {
  return (x << n) | (x >> (32 - n));
}

static std::atomic<CryptFoldMixProc> s_foldMixProc;

void CryptSetFoldMixProc(CryptFoldMixProc proc) {
  s_foldMixProc = proc;
}

void Rc4KeyFold(uint32_t bytes, const uint8_t *data, uint8_t out[20]) {
  uint32_t F[CRYPT_FOLD_MIX_WORDS];
  CryptFoldMixProc proc = s_foldMixProc;
  if (!proc || !proc(F)) {
    // No key of ours could match the producer's: give none rather than a
    // wrong one.
    memset(out, 0, CRYPT_FOLD_BYTES);
    LogMsg(2, u"Key fold: no mixing constants in the settings");
    return;
  }

  // Short keys repeat; long ones are folded onto the first 20 bytes.
  for (uint32_t k = 0; k < 20; ++k)
    out[k] = data[k % bytes];
  for (uint32_t k = 20; k < bytes; ++k)
    out[k % 20] ^= data[k];

  uint32_t w[5];
  for (int k = 0; k < 5; ++k)
    w[k] = ByteGetLe32(out + 4 * k);
  uint32_t a = w[0] + F[0];
  uint32_t b = w[1] + F[1] + Rol(a, 5);
  uint32_t c = w[2] + Rol(b, 5) + (~(a & F[2]) & F[3]) + F[4];
  uint32_t a30 = Rol(a, 30);
  uint32_t d = w[3] + Rol(c, 5) + (((a30 ^ F[5]) & b) ^ F[5]) + F[6];
  uint32_t b30 = Rol(b, 30);
  uint32_t e = Rol(d, 5) + F[7] + w[0] + (((a30 ^ b30) & c) ^ a30) + w[4];
  w[0] = e;
  w[1] += d;
  w[2] += Rol(c, 30);
  w[3] += b30;
  w[4] += a30;
  for (int k = 0; k < 5; ++k)
    BytePutLe32(out + 4 * k, w[k]);
}
