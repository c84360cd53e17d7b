#include <cstring>

#include "base/crypt/crypt.h"
#include "base/crypt/crypt_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"

static inline uint32_t Rol(uint32_t x, uint32_t n) {
  return (x << n) | (x >> (32 - n));
}

static inline uint32_t Ror(uint32_t x, uint32_t n) {
  return (x >> n) | (x << (32 - n));
}

static inline uint32_t LoadBE(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static inline void StoreBE(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// ---- SHA-1 ----

static void ShaTransform(uint32_t h[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t)
    w[t] = LoadBE(block + 4 * t);
  for (int t = 16; t < 80; ++t)
    w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  // Five rounds per step, renaming the variables instead of moving them.
#define F1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define F2(x, y, z) ((x) ^ (y) ^ (z))
#define F3(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define R(f, k, v, w0, x, y, z, t) \
  z += Rol(v, 5) + f(w0, x, y) + k + w[t]; \
  w0 = Rol(w0, 30)
#define R5(f, k, t)                \
  R(f, k, a, b, c, d, e, t);     \
  R(f, k, e, a, b, c, d, t + 1); \
  R(f, k, d, e, a, b, c, t + 2); \
  R(f, k, c, d, e, a, b, t + 3); \
  R(f, k, b, c, d, e, a, t + 4)
  for (int t = 0; t < 20; t += 5) {
    R5(F1, 0x5a827999, t);
  }
  for (int t = 20; t < 40; t += 5) {
    R5(F2, 0x6ed9eba1, t);
  }
  for (int t = 40; t < 60; t += 5) {
    R5(F3, 0x8f1bbcdc, t);
  }
  for (int t = 60; t < 80; t += 5) {
    R5(F2, 0xca62c1d6, t);
  }
#undef R5
#undef R
#undef F3
#undef F2
#undef F1
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

// The state words are kept in the digest buffer least significant byte first.
static void ShaBlock(uint8_t *digest, const uint8_t block[64]) {
  uint32_t h[5];
  for (int k = 0; k < 5; ++k)
    h[k] = ByteGetLe32(digest + 4 * k);
  ShaTransform(h, block);
  for (int k = 0; k < 5; ++k)
    BytePutLe32(digest + 4 * k, h[k]);
  // After the last block this is the digest, which may be a drawn secret.
  explicit_bzero(h, sizeof(h));
}

void ShaInit(ShaInfo *shsInfo, void *digest) {
  ASSERT(shsInfo);
  ASSERT(digest);
  static const uint32_t init[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  uint8_t *out = static_cast<uint8_t *>(digest);
  for (int k = 0; k < 5; ++k)
    BytePutLe32(out + 4 * k, init[k]);
  shsInfo->countLo = 0;
  shsInfo->countHi = 0;
}

void ShaUpdate(ShaInfo *shsInfo, void *digest, const void *buffer, uint32_t bytes) {
  ASSERT(shsInfo);
  ASSERT(digest);
  ASSERT(buffer || !bytes);
  if (!bytes)
    return;
  const uint8_t *in = static_cast<const uint8_t *>(buffer);
  uint32_t fill = (shsInfo->countLo >> 3) & 63;
  uint64_t bits = ((uint64_t)shsInfo->countHi << 32 | shsInfo->countLo) + ((uint64_t)bytes << 3);
  shsInfo->countLo = (uint32_t)bits;
  shsInfo->countHi = (uint32_t)(bits >> 32);
  if (fill) {
    uint32_t take = 64 - fill < bytes ? 64 - fill : bytes;
    memcpy(shsInfo->data + fill, in, take);
    fill += take;
    in += take;
    bytes -= take;
    if (fill < 64)
      return;
    ShaBlock(static_cast<uint8_t *>(digest), shsInfo->data);
  }
  for (; bytes >= 64; in += 64, bytes -= 64)
    ShaBlock(static_cast<uint8_t *>(digest), in);
  if (bytes)
    memcpy(shsInfo->data, in, bytes);
}

void ShaFinal(ShaInfo *shsInfo, void *digest) {
  ASSERT(shsInfo);
  ASSERT(digest);
  uint32_t lo = shsInfo->countLo, hi = shsInfo->countHi;
  uint32_t fill = (lo >> 3) & 63;
  uint8_t *block = shsInfo->data;
  block[fill++] = 0x80;
  if (fill > 56) {
    memset(block + fill, 0, 64 - fill);
    ShaBlock(static_cast<uint8_t *>(digest), block);
    fill = 0;
  }
  memset(block + fill, 0, 56 - fill);
  StoreBE(block + 56, hi);
  StoreBE(block + 60, lo);
  ShaBlock(static_cast<uint8_t *>(digest), block);
}

// ---- SHA-256 ----

static const uint32_t s_sha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

static void Sha256Transform(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t)
    w[t] = LoadBE(block + 4 * t);
  for (int t = 16; t < 64; ++t) {
    uint32_t s0 = Ror(w[t - 15], 7) ^ Ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = Ror(w[t - 2], 17) ^ Ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < 64; ++t) {
    uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + ch + s_sha256K[t] + w[t];
    uint32_t s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void Sha256Init(Sha256Info *info) {
  static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  info->bits = 0;
  memcpy(info->state, init, sizeof(init));
  info->fill = 0;
}

void Sha256Update(Sha256Info *info, const void *data, uint32_t bytes) {
  if (!bytes)
    return;
  const uint8_t *in = static_cast<const uint8_t *>(data);
  info->bits += (uint64_t)bytes << 3;
  if (info->fill) {
    uint32_t take = 64 - info->fill < bytes ? 64 - info->fill : bytes;
    memcpy(info->block + info->fill, in, take);
    info->fill += take;
    in += take;
    bytes -= take;
    if (info->fill < 64)
      return;
    Sha256Transform(info->state, info->block);
    info->fill = 0;
  }
  for (; bytes >= 64; in += 64, bytes -= 64)
    Sha256Transform(info->state, in);
  if (bytes)
    memcpy(info->block, in, bytes);
  info->fill = bytes;
}

void Sha256Final(Sha256Info *info, uint8_t digest[32]) {
  uint32_t fill = info->fill;
  info->block[fill++] = 0x80;
  if (fill > 56) {
    memset(info->block + fill, 0, 64 - fill);
    Sha256Transform(info->state, info->block);
    fill = 0;
  }
  memset(info->block + fill, 0, 56 - fill);
  StoreBE(info->block + 56, (uint32_t)(info->bits >> 32));
  StoreBE(info->block + 60, (uint32_t)info->bits);
  Sha256Transform(info->state, info->block);
  for (int k = 0; k < 8; ++k)
    StoreBE(digest + 4 * k, info->state[k]);
}
