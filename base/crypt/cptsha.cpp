#include <atomic>
#include <cstring>

#include "base/crypt/crypt.h"
#include "base/crypt/crypt_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SHA_HAVE_NI 1
#endif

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

// The message schedule runs in a ring of 16 words inside the rounds, so that
// no word is computed before it is needed and the compiler has no array of
// 80 words to vectorise into shuffles.
#define F1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define F2(x, y, z) ((x) ^ (y) ^ (z))
#define F3(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define W(t) w[(t) & 15]
#define WLOAD(t) (W(t) = LoadBE(block + 4 * (t)))
#define WNEXT(t) (W(t) = Rol(W((t) + 13) ^ W((t) + 8) ^ W((t) + 2) ^ W(t), 1))
// Five rounds per step, renaming the variables instead of moving them.
#define R(f, k, wt, v, w0, x, y, z) \
  z += Rol(v, 5) + f(w0, x, y) + (k) + (wt); \
  w0 = Rol(w0, 30)
#define R5(f, k, ws, t)                          \
  R(f, k, ws(t), a, b, c, d, e);                 \
  R(f, k, ws((t) + 1), e, a, b, c, d);           \
  R(f, k, ws((t) + 2), d, e, a, b, c);           \
  R(f, k, ws((t) + 3), c, d, e, a, b);           \
  R(f, k, ws((t) + 4), b, c, d, e, a)

void Sha1BlocksPortable(uint32_t h[5], const uint8_t *block, size_t blocks) {
  for (; blocks; --blocks, block += 64) {
    uint32_t w[16];
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    R5(F1, 0x5a827999, WLOAD, 0);
    R5(F1, 0x5a827999, WLOAD, 5);
    R5(F1, 0x5a827999, WLOAD, 10);
    R(F1, 0x5a827999, WLOAD(15), a, b, c, d, e);
    R(F1, 0x5a827999, WNEXT(16), e, a, b, c, d);
    R(F1, 0x5a827999, WNEXT(17), d, e, a, b, c);
    R(F1, 0x5a827999, WNEXT(18), c, d, e, a, b);
    R(F1, 0x5a827999, WNEXT(19), b, c, d, e, a);
    R5(F2, 0x6ed9eba1, WNEXT, 20);
    R5(F2, 0x6ed9eba1, WNEXT, 25);
    R5(F2, 0x6ed9eba1, WNEXT, 30);
    R5(F2, 0x6ed9eba1, WNEXT, 35);
    R5(F3, 0x8f1bbcdc, WNEXT, 40);
    R5(F3, 0x8f1bbcdc, WNEXT, 45);
    R5(F3, 0x8f1bbcdc, WNEXT, 50);
    R5(F3, 0x8f1bbcdc, WNEXT, 55);
    R5(F2, 0xca62c1d6, WNEXT, 60);
    R5(F2, 0xca62c1d6, WNEXT, 65);
    R5(F2, 0xca62c1d6, WNEXT, 70);
    R5(F2, 0xca62c1d6, WNEXT, 75);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}
#undef R5
#undef R
#undef WNEXT
#undef WLOAD
#undef W
#undef F3
#undef F2
#undef F1

#ifdef SHA_HAVE_NI
// The SHA instructions have only the legacy SSE encoding, which runs at half
// speed or worse while AVX or AVX-512 code elsewhere (another library) has
// left the upper halves of the vector registers dirty; vzeroupper clears
// them, where there is AVX to have dirtied them (every CPU with the SHA
// instructions and AVX has AVX2).
static const bool s_avx = (CpuFeatures() & CPU_AVX2) != 0;

static inline void ShaCleanUpper() {
  if (s_avx)
    __asm__ volatile("vzeroupper");
}

// Four rounds per instruction; E travels separately from ABCD and the
// schedule is advanced four words at a time beside the rounds.
__attribute__((target("sha,sse4.1"))) void Sha1BlocksNi(uint32_t h[5], const uint8_t *block,
                                                        size_t blocks) {
  ShaCleanUpper();
  const __m128i SWAP = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)h), 0x1B);
  __m128i e0 = _mm_set_epi32((int)h[4], 0, 0, 0);
  for (; blocks; --blocks, block += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m[4], e1;
    // Rounds 0 to 15 take the words as loaded.
    m[0] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)block), SWAP);
    e0 = _mm_add_epi32(e0, m[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m[1] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(block + 16)), SWAP);
    e1 = _mm_sha1nexte_epu32(e1, m[1]);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m[0] = _mm_sha1msg1_epu32(m[0], m[1]);
    m[2] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(block + 32)), SWAP);
    e0 = _mm_sha1nexte_epu32(e0, m[2]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m[1] = _mm_sha1msg1_epu32(m[1], m[2]);
    m[0] = _mm_xor_si128(m[0], m[2]);
    m[3] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(block + 48)), SWAP);
    // Group g: its words finish the schedule of the groups ahead.
#define SHA1_GROUP(g, ein, eout)                                  \
  ein = _mm_sha1nexte_epu32(ein, m[(g) & 3]);                     \
  eout = abcd;                                                    \
  m[((g) + 1) & 3] = _mm_sha1msg2_epu32(m[((g) + 1) & 3], m[(g) & 3]); \
  abcd = _mm_sha1rnds4_epu32(abcd, ein, (g) / 5);                 \
  m[((g) + 3) & 3] = _mm_sha1msg1_epu32(m[((g) + 3) & 3], m[(g) & 3]); \
  m[((g) + 2) & 3] = _mm_xor_si128(m[((g) + 2) & 3], m[(g) & 3])
    SHA1_GROUP(3, e1, e0);
    SHA1_GROUP(4, e0, e1);
    SHA1_GROUP(5, e1, e0);
    SHA1_GROUP(6, e0, e1);
    SHA1_GROUP(7, e1, e0);
    SHA1_GROUP(8, e0, e1);
    SHA1_GROUP(9, e1, e0);
    SHA1_GROUP(10, e0, e1);
    SHA1_GROUP(11, e1, e0);
    SHA1_GROUP(12, e0, e1);
    SHA1_GROUP(13, e1, e0);
    SHA1_GROUP(14, e0, e1);
    SHA1_GROUP(15, e1, e0);
    SHA1_GROUP(16, e0, e1);
    SHA1_GROUP(17, e1, e0);
    SHA1_GROUP(18, e0, e1);
#undef SHA1_GROUP
    e1 = _mm_sha1nexte_epu32(e1, m[3]);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128((__m128i *)h, _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}
#endif

static Sha1BlocksProc Sha1Blocks();
static Sha256BlocksProc Sha256Blocks();

// The state words are kept in the digest buffer least significant byte first.
static void ShaBlock(uint8_t *digest, const uint8_t *block, size_t blocks = 1) {
  uint32_t h[5];
  for (int k = 0; k < 5; ++k)
    h[k] = ByteGetLe32(digest + 4 * k);
  Sha1Blocks()(h, block, blocks);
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
  if (bytes >= 64) {
    ShaBlock(static_cast<uint8_t *>(digest), in, bytes / 64);
    in += bytes & ~63u;
    bytes &= 63;
  }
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

// Eight rounds per step, renaming the variables instead of moving them; the
// schedule runs in a ring of 16 words beside the rounds.
#define W(t) w[(t) & 15]
#define WLOAD(t) (W(t) = LoadBE(block + 4 * (t)))
#define S0(x) (Ror(x, 7) ^ Ror(x, 18) ^ ((x) >> 3))
#define S1(x) (Ror(x, 17) ^ Ror(x, 19) ^ ((x) >> 10))
#define WNEXT(t) (W(t) += S0(W((t) + 1)) + W((t) + 9) + S1(W((t) + 14)))
#define R(wt, t, a, b, c, d, e, f, g, h)                                                     \
  do {                                                                                       \
    uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + (g ^ (e & (f ^ g))) +          \
                  s_sha256K[t] + (wt);                                                        \
    d += t1;                                                                                 \
    h = t1 + (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) | (c & (a | b)));              \
  } while (0)
#define R8(ws, t)                                  \
  R(ws(t), t, a, b, c, d, e, f, g, h);             \
  R(ws((t) + 1), (t) + 1, h, a, b, c, d, e, f, g); \
  R(ws((t) + 2), (t) + 2, g, h, a, b, c, d, e, f); \
  R(ws((t) + 3), (t) + 3, f, g, h, a, b, c, d, e); \
  R(ws((t) + 4), (t) + 4, e, f, g, h, a, b, c, d); \
  R(ws((t) + 5), (t) + 5, d, e, f, g, h, a, b, c); \
  R(ws((t) + 6), (t) + 6, c, d, e, f, g, h, a, b); \
  R(ws((t) + 7), (t) + 7, b, c, d, e, f, g, h, a)

void Sha256BlocksPortable(uint32_t state[8], const uint8_t *block, size_t blocks) {
  for (; blocks; --blocks, block += 64) {
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    R8(WLOAD, 0);
    R8(WLOAD, 8);
    R8(WNEXT, 16);
    R8(WNEXT, 24);
    R8(WNEXT, 32);
    R8(WNEXT, 40);
    R8(WNEXT, 48);
    R8(WNEXT, 56);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}
#undef R8
#undef R
#undef WNEXT
#undef S1
#undef S0
#undef WLOAD
#undef W

#ifdef SHA_HAVE_NI
// Two rounds per instruction on the state split as ABEF and CDGH; the
// schedule is advanced four words at a time beside the rounds.
__attribute__((target("sha,sse4.1"))) void Sha256BlocksNi(uint32_t state[8], const uint8_t *block,
                                                          size_t blocks) {
  ShaCleanUpper();
  const __m128i SWAP = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)state), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks; --blocks, block += 64) {
    const __m128i abefSave = abef, cdghSave = cdgh;
    __m128i m[4], k;
    for (int q = 0; q < 4; ++q)
      m[q] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(block + 16 * q)), SWAP);
#define SHA256_ROUNDS(g)                                                  \
  k = _mm_add_epi32(m[(g) & 3], _mm_loadu_si128((const __m128i *)(s_sha256K + 4 * (g)))); \
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);                            \
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E))
    // Group g's words finish the schedule of the next group and start the
    // one three ahead.
#define SHA256_GROUP(g)                                                                     \
  SHA256_ROUNDS(g);                                                                         \
  m[((g) + 1) & 3] = _mm_sha256msg2_epu32(                                                  \
      _mm_add_epi32(m[((g) + 1) & 3], _mm_alignr_epi8(m[(g) & 3], m[((g) + 3) & 3], 4)), m[(g) & 3]); \
  m[((g) + 3) & 3] = _mm_sha256msg1_epu32(m[((g) + 3) & 3], m[(g) & 3])
    SHA256_ROUNDS(0);
    SHA256_ROUNDS(1);
    m[0] = _mm_sha256msg1_epu32(m[0], m[1]);
    SHA256_ROUNDS(2);
    m[1] = _mm_sha256msg1_epu32(m[1], m[2]);
    SHA256_GROUP(3);
    SHA256_GROUP(4);
    SHA256_GROUP(5);
    SHA256_GROUP(6);
    SHA256_GROUP(7);
    SHA256_GROUP(8);
    SHA256_GROUP(9);
    SHA256_GROUP(10);
    SHA256_GROUP(11);
    SHA256_GROUP(12);
    SHA256_GROUP(13);
    SHA256_GROUP(14);
    SHA256_ROUNDS(15);
#undef SHA256_GROUP
#undef SHA256_ROUNDS
    abef = _mm_add_epi32(abef, abefSave);
    cdgh = _mm_add_epi32(cdgh, cdghSave);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128((__m128i *)state, _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128((__m128i *)(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// The schedule of two blocks at once, one in each 128-bit lane, four words a
// step, worked into the rounds of the two blocks before them so that the
// vector units run beside the scalar ones; the rounds add W + K from the
// stack, with BMI2's rotates that leave their source alone and the majority
// taken from the previous round's a ^ b. Results are those of the portable
// code, bit for bit.
#define SHA_AVX2 __attribute__((target("avx2,bmi,bmi2")))
#define SHA_AVX2_INLINE __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline

static SHA_AVX2_INLINE __m256i Sha256S0(__m256i x) {
  __m256i r = _mm256_xor_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
  r = _mm256_xor_si256(r, _mm256_srli_epi32(x, 18));
  r = _mm256_xor_si256(r, _mm256_slli_epi32(x, 14));
  return _mm256_xor_si256(r, _mm256_srli_epi32(x, 3));
}

static SHA_AVX2_INLINE __m256i Sha256S1(__m256i x) {
  __m256i r = _mm256_xor_si256(_mm256_srli_epi32(x, 17), _mm256_slli_epi32(x, 15));
  r = _mm256_xor_si256(r, _mm256_srli_epi32(x, 19));
  r = _mm256_xor_si256(r, _mm256_slli_epi32(x, 13));
  return _mm256_xor_si256(r, _mm256_srli_epi32(x, 10));
}

// Step g of the schedule of the blocks at n0 (low lanes) and n1 (high lanes)
// into next: W + K of n0's rounds 4g..4g+3, then n1's. Steps 0 to 3 load
// the words, the others extend them, words 0 and 1 from the last two of the
// step before and words 2 and 3 from those.
#define SHA256_STEP(g)                                                                          \
  do {                                                                                          \
    __m256i x_;                                                                                 \
    if ((g) < 4) {                                                                              \
      x_ = _mm256_shuffle_epi8(                                                                 \
          _mm256_inserti128_si256(                                                              \
              _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(n0 + 16 * (g)))),        \
              _mm_loadu_si128((const __m128i *)(n1 + 16 * (g))), 1),                            \
          SWAP);                                                                                \
    } else {                                                                                    \
      __m256i w0 = m[(g) & 3], w1 = m[((g) + 1) & 3], w2 = m[((g) + 2) & 3], w3 = m[((g) + 3) & 3]; \
      x_ = _mm256_add_epi32(w0, Sha256S0(_mm256_alignr_epi8(w1, w0, 4)));                     \
      x_ = _mm256_add_epi32(x_, _mm256_alignr_epi8(w3, w2, 4));                                \
      x_ = _mm256_add_epi32(x_, _mm256_srli_si256(Sha256S1(w3), 8));                           \
      x_ = _mm256_add_epi32(x_, _mm256_slli_si256(Sha256S1(x_), 8));                           \
    }                                                                                           \
    m[(g) & 3] = x_;                                                                            \
    _mm256_store_si256((__m256i *)(next + 8 * (g)),                                             \
                       _mm256_add_epi32(x_, _mm256_broadcastsi128_si256(_mm_loadu_si128(        \
                                            (const __m128i *)(s_sha256K + 4 * (g))))));         \
  } while (0)

// Round t of the block whose words start at wk; y holds b ^ c and x gets
// a ^ b for the next round. d takes the Sigma of e last (the compiler is kept
// from reordering the sum), so that it alone stands between one round's e
// and the next.
#define SHA_KEEP(v) __asm__("" : "+r"(v))
#define R(t, a, b, c, d, e, f, g, h, x, y)                                                   \
  do {                                                                                       \
    uint32_t t1 = h + wk[((t) >> 2) * 8 + ((t) & 3)] + ((e & f) + (~e & g));                 \
    uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);                                       \
    d += t1;                                                                                 \
    SHA_KEEP(d);                                                                             \
    d += s1;                                                                                 \
    t1 += s1;                                                                                \
    x = a ^ b;                                                                               \
    h = t1 + ((Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((x & y) ^ b));                        \
  } while (0)
#define R8(t)                                \
  R(t, a, b, c, d, e, f, g, h, x, y);        \
  R((t) + 1, h, a, b, c, d, e, f, g, y, x);  \
  R((t) + 2, g, h, a, b, c, d, e, f, x, y);  \
  R((t) + 3, f, g, h, a, b, c, d, e, y, x);  \
  R((t) + 4, e, f, g, h, a, b, c, d, x, y);  \
  R((t) + 5, d, e, f, g, h, a, b, c, y, x);  \
  R((t) + 6, c, d, e, f, g, h, a, b, x, y);  \
  R((t) + 7, b, c, d, e, f, g, h, a, y, x)

// 64 rounds from wk, with schedule steps s..s+7 of the next pair between.
#define SHA256_BLOCK(s)                                              \
  do {                                                               \
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3]; \
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7]; \
    uint32_t x, y = b ^ c;                                           \
    R8(0); SHA256_STEP((s) + 0);                                     \
    R8(8); SHA256_STEP((s) + 1);                                     \
    R8(16); SHA256_STEP((s) + 2);                                    \
    R8(24); SHA256_STEP((s) + 3);                                    \
    R8(32); SHA256_STEP((s) + 4);                                    \
    R8(40); SHA256_STEP((s) + 5);                                    \
    R8(48); SHA256_STEP((s) + 6);                                    \
    R8(56); SHA256_STEP((s) + 7);                                    \
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;      \
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;      \
  } while (0)

SHA_AVX2 void Sha256BlocksAvx2(uint32_t state[8], const uint8_t *block, size_t blocks) {
  // A lone block (a short message, or its last one) has no neighbour to share
  // the schedule with and no rounds to hide it behind.
  if (blocks <= 1) {
    Sha256BlocksPortable(state, block, blocks);
    return;
  }
  const __m256i SWAP = _mm256_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL,
                                         0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  alignas(32) uint32_t buf[2][128];
  __m256i m[4];
  uint32_t *next = buf[0];
  const uint8_t *n0 = block, *n1 = blocks > 1 ? block + 64 : block;
  SHA256_STEP(0); SHA256_STEP(1); SHA256_STEP(2); SHA256_STEP(3);
  SHA256_STEP(4); SHA256_STEP(5); SHA256_STEP(6); SHA256_STEP(7);
  SHA256_STEP(8); SHA256_STEP(9); SHA256_STEP(10); SHA256_STEP(11);
  SHA256_STEP(12); SHA256_STEP(13); SHA256_STEP(14); SHA256_STEP(15);
  for (int cur = 0;; cur ^= 1) {
    const uint32_t *wk = buf[cur];
    next = buf[cur ^ 1];
    // The next pair, or this one again where none follows.
    if (blocks > 2) {
      n0 = block + 128;
      n1 = blocks > 3 ? block + 192 : n0;
    }
    SHA256_BLOCK(0);
    if (blocks < 2)
      break;
    wk += 4;
    SHA256_BLOCK(8);
    if (blocks == 2)
      break;
    blocks -= 2;
    block += 128;
  }
  // W is message text.
  explicit_bzero(buf, sizeof(buf));
}
#undef SHA256_BLOCK
#undef R8
#undef R
#undef SHA_KEEP
#undef SHA256_STEP

// SHA-1 the same way: the schedule of two blocks in the vector lanes, worked
// into the rounds of the two before.
// Step g of the SHA-1 schedule of the blocks at n0 (low lanes) and n1 (high
// lanes) into next: W + K of n0's rounds 4g..4g+3, then n1's. Steps 0 to 3
// load the words; the others extend them, word 3 (which needs word 0 of the
// same step) first without it and then mended.
#define SHA1_STEP(g)                                                                              \
  do {                                                                                            \
    __m256i x_;                                                                                   \
    if ((g) < 4) {                                                                                \
      x_ = _mm256_shuffle_epi8(                                                                   \
          _mm256_inserti128_si256(                                                                \
              _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(n0 + 16 * (g)))),          \
              _mm_loadu_si128((const __m128i *)(n1 + 16 * (g))), 1),                              \
          SWAP);                                                                                  \
    } else {                                                                                      \
      __m256i w16 = m[(g) & 3], w12 = m[((g) + 1) & 3], w8 = m[((g) + 2) & 3],                    \
              w4 = m[((g) + 3) & 3];                                                              \
      x_ = _mm256_xor_si256(_mm256_srli_si256(w4, 4), w8);                                        \
      x_ = _mm256_xor_si256(x_, _mm256_alignr_epi8(w12, w16, 8));                                 \
      x_ = _mm256_xor_si256(x_, w16);                                                             \
      x_ = _mm256_or_si256(_mm256_slli_epi32(x_, 1), _mm256_srli_epi32(x_, 31));                  \
      __m256i fix_ = _mm256_slli_si256(x_, 12);                                                   \
      x_ = _mm256_xor_si256(x_, _mm256_or_si256(_mm256_slli_epi32(fix_, 1),                       \
                                                _mm256_srli_epi32(fix_, 31)));                    \
    }                                                                                             \
    m[(g) & 3] = x_;                                                                              \
    _mm256_store_si256((__m256i *)(next + 8 * (g)),                                               \
                       _mm256_add_epi32(x_, _mm256_set1_epi32((int)SHA1_K[(g) / 5])));            \
  } while (0)

#define F1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define F2(x, y, z) ((x) ^ (y) ^ (z))
#define F3(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define R(f, t, v, w0, x, y, z)                                \
  z += Rol(v, 5) + f(w0, x, y) + wk[((t) >> 2) * 8 + ((t) & 3)]; \
  w0 = Rol(w0, 30)
#define R5(f, t)                   \
  R(f, t, a, b, c, d, e);          \
  R(f, (t) + 1, e, a, b, c, d);    \
  R(f, (t) + 2, d, e, a, b, c);    \
  R(f, (t) + 3, c, d, e, a, b);    \
  R(f, (t) + 4, b, c, d, e, a)
// 80 rounds from wk, with schedule steps s..s+9 of the next pair between.
#define SHA1_BLOCK(s)                                                           \
  do {                                                                          \
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];                  \
    R5(F1, 0); SHA1_STEP((s) + 0);                                              \
    R5(F1, 5);                                                                  \
    R5(F1, 10); SHA1_STEP((s) + 1);                                             \
    R5(F1, 15);                                                                 \
    R5(F2, 20); SHA1_STEP((s) + 2);                                             \
    R5(F2, 25); SHA1_STEP((s) + 3);                                             \
    R5(F2, 30);                                                                 \
    R5(F2, 35); SHA1_STEP((s) + 4);                                             \
    R5(F3, 40); SHA1_STEP((s) + 5);                                             \
    R5(F3, 45);                                                                 \
    R5(F3, 50); SHA1_STEP((s) + 6);                                             \
    R5(F3, 55); SHA1_STEP((s) + 7);                                             \
    R5(F2, 60);                                                                 \
    R5(F2, 65); SHA1_STEP((s) + 8);                                             \
    R5(F2, 70); SHA1_STEP((s) + 9);                                             \
    R5(F2, 75);                                                                 \
    h[0] += a;                                                                  \
    h[1] += b;                                                                  \
    h[2] += c;                                                                  \
    h[3] += d;                                                                  \
    h[4] += e;                                                                  \
  } while (0)

SHA_AVX2 void Sha1BlocksAvx2(uint32_t h[5], const uint8_t *block, size_t blocks) {
  static const uint32_t SHA1_K[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};
  if (blocks <= 1) {
    Sha1BlocksPortable(h, block, blocks);
    return;
  }
  const __m256i SWAP = _mm256_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL,
                                         0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  alignas(32) uint32_t buf[2][160];
  __m256i m[4];
  uint32_t *next = buf[0];
  const uint8_t *n0 = block, *n1 = blocks > 1 ? block + 64 : block;
  SHA1_STEP(0); SHA1_STEP(1); SHA1_STEP(2); SHA1_STEP(3);
  SHA1_STEP(4); SHA1_STEP(5); SHA1_STEP(6); SHA1_STEP(7);
  SHA1_STEP(8); SHA1_STEP(9); SHA1_STEP(10); SHA1_STEP(11);
  SHA1_STEP(12); SHA1_STEP(13); SHA1_STEP(14); SHA1_STEP(15);
  SHA1_STEP(16); SHA1_STEP(17); SHA1_STEP(18); SHA1_STEP(19);
  for (int cur = 0;; cur ^= 1) {
    const uint32_t *wk = buf[cur];
    next = buf[cur ^ 1];
    // The next pair, or this one again where none follows.
    if (blocks > 2) {
      n0 = block + 128;
      n1 = blocks > 3 ? block + 192 : n0;
    }
    SHA1_BLOCK(0);
    if (blocks < 2)
      break;
    wk += 4;
    SHA1_BLOCK(10);
    if (blocks == 2)
      break;
    blocks -= 2;
    block += 128;
  }
  // W is message text.
  explicit_bzero(buf, sizeof(buf));
}
#undef SHA1_BLOCK
#undef R5
#undef R
#undef F3
#undef F2
#undef F1
#undef SHA1_STEP

#else
void Sha1BlocksNi(uint32_t h[5], const uint8_t *block, size_t blocks) {
  Sha1BlocksPortable(h, block, blocks);
}
void Sha256BlocksNi(uint32_t state[8], const uint8_t *block, size_t blocks) {
  Sha256BlocksPortable(state, block, blocks);
}
void Sha256BlocksAvx2(uint32_t state[8], const uint8_t *block, size_t blocks) {
  Sha256BlocksPortable(state, block, blocks);
}
void Sha1BlocksAvx2(uint32_t h[5], const uint8_t *block, size_t blocks) {
  Sha1BlocksPortable(h, block, blocks);
}
#endif

// ---- Choosing the block code ----

static std::atomic<Sha1BlocksProc> s_sha1Blocks;
static std::atomic<Sha256BlocksProc> s_sha256Blocks;

void CryptUseFastPaths(bool fast) {
  Sha1BlocksProc sha1 = Sha1BlocksPortable;
  Sha256BlocksProc sha256 = Sha256BlocksPortable;
#ifdef SHA_HAVE_NI
  uint32_t cpu = fast ? CpuFeatures() : 0;
  if (cpu & CPU_AVX2) {
    sha1 = Sha1BlocksAvx2;
    sha256 = Sha256BlocksAvx2;
  }
  if (cpu & CPU_SHA) {
    sha1 = Sha1BlocksNi;
    sha256 = Sha256BlocksNi;
  }
#endif
  s_sha1Blocks.store(sha1, std::memory_order_relaxed);
  s_sha256Blocks.store(sha256, std::memory_order_relaxed);
}

static Sha1BlocksProc Sha1Blocks() {
  Sha1BlocksProc proc = s_sha1Blocks.load(std::memory_order_relaxed);
  if (!proc) {
    CryptUseFastPaths(true);
    proc = s_sha1Blocks.load(std::memory_order_relaxed);
  }
  return proc;
}

static Sha256BlocksProc Sha256Blocks() {
  Sha256BlocksProc proc = s_sha256Blocks.load(std::memory_order_relaxed);
  if (!proc) {
    CryptUseFastPaths(true);
    proc = s_sha256Blocks.load(std::memory_order_relaxed);
  }
  return proc;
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
    Sha256Blocks()(info->state, info->block, 1);
    info->fill = 0;
  }
  if (bytes >= 64) {
    Sha256Blocks()(info->state, in, bytes / 64);
    in += bytes & ~63u;
    bytes &= 63;
  }
  if (bytes)
    memcpy(info->block, in, bytes);
  info->fill = bytes;
}

void Sha256Final(Sha256Info *info, uint8_t digest[32]) {
  uint32_t fill = info->fill;
  info->block[fill++] = 0x80;
  if (fill > 56) {
    memset(info->block + fill, 0, 64 - fill);
    Sha256Blocks()(info->state, info->block, 1);
    fill = 0;
  }
  memset(info->block + fill, 0, 56 - fill);
  StoreBE(info->block + 56, (uint32_t)(info->bits >> 32));
  StoreBE(info->block + 60, (uint32_t)info->bits);
  Sha256Blocks()(info->state, info->block, 1);
  for (int k = 0; k < 8; ++k)
    StoreBE(digest + 4 * k, info->state[k]);
}
