#include "base/services/bignum.h"

#include <bit>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/math.h"

typedef CBigNum::Val Val;

static_assert(std::endian::native == std::endian::little,
              "GetBytes hands out the word array as its byte image");

// Temporaries of division and exponentiation live in stack blocks that hold
// the products of 2048-bit operands; larger ones move to the heap.
enum : uint32_t { STACK_WORDS = 2 * 64 + 4 };
#define BIGNUM_TEMP(name)       \
  Val name##Block[STACK_WORDS]; \
  CBigNum name(name##Block, STACK_WORDS)

// Constants of the seeded expansion; its output only serves as a secret
// exponent, so they need only spread the bits well.
static const Val RANDOM_MASK = 0x5bd1e995;
static const Val RANDOM_MUL = 0x41c64e6d;
static const Val RANDOM_DIV = 0x8000;

CBigNum::CBigNum() : m_words(64), m_borrowed(false) {}

CBigNum::CBigNum(Val *buffer, uint32_t words) : m_words(64), m_borrowed(true) {
  m_words.m_data = buffer;
  m_words.m_alloc = words;
}

// The numbers are keys, secret exponents and padded login data: no block
// of words is given up with its contents in it.
CBigNum::~CBigNum() {
  if (m_words.m_data)
    explicit_bzero(m_words.m_data, (size_t)m_words.m_alloc * sizeof(Val));
  if (m_borrowed)
    m_words.m_data = nullptr;
}

void CBigNum::SetCount(uint32_t count) {
  if (count <= m_words.m_alloc) {
    m_words.m_count = count;
    return;
  }
  // Move to a larger heap block of our own, wiping the one left behind.
  uint32_t alloc = ArrayCalcAlloc(count, m_words.m_alloc, &m_words.m_chunk);
  Val *block = static_cast<Val *>(MEM_ALLOC((size_t)alloc * sizeof(Val), 0));
  if (m_words.m_count)
    memcpy(block, m_words.m_data, (size_t)m_words.m_count * sizeof(Val));
  if (m_words.m_data)
    explicit_bzero(m_words.m_data, (size_t)m_words.m_alloc * sizeof(Val));
  if (!m_borrowed)
    MemFree(m_words.m_data);
  m_words.m_data = block;
  m_words.m_alloc = alloc;
  m_words.m_count = count;
  m_borrowed = false;
}

void CBigNum::Normalize() {
  uint32_t count = m_words.m_count;
  while (count && !m_words.m_data[count - 1])
    --count;
  m_words.m_count = count;
}

void CBigNum::Trim(uint32_t count) {
  ASSERT(count <= Count());
  m_words.m_count = count;
  Normalize();
}

void CBigNum::SetU32(Val value) {
  SetCount(value ? 1 : 0);
  if (value)
    m_words.m_data[0] = value;
}

void CBigNum::SetBytes(uint32_t bytes, const void *data) {
  ASSERT(data || !bytes);
  const uint8_t *in = static_cast<const uint8_t *>(data);
  uint32_t words = bytes / 4 + (bytes % 4 ? 1 : 0);
  SetCount(words);
  Val *out = m_words.m_data;
  for (uint32_t k = 0; k < words; ++k) {
    Val word = 0;
    for (uint32_t b = 0; b < 4 && 4 * k + b < bytes; ++b)
      word |= (Val)in[4 * k + b] << (8 * b);
    out[k] = word;
  }
  Normalize();
}

const uint8_t *CBigNum::GetBytes(uint32_t *bytes) const {
  *bytes = Count() * (uint32_t)sizeof(Val);
  return reinterpret_cast<const uint8_t *>(m_words.m_data);
}

void CBigNum::Copy(const CBigNum &source) {
  if (&source == this)
    return;
  uint32_t count = source.Count();
  SetCount(count);
  if (count)
    memcpy(m_words.m_data, source.m_words.m_data, (size_t)count * sizeof(Val));
}

int CBigNum::Compare(const CBigNum &a) const {
  uint32_t thisCount = Count();
  uint32_t compCount = a.Count();
  ASSERT(!thisCount || (*this)[thisCount - 1]);
  ASSERT(!compCount || a[compCount - 1]);
  if (thisCount != compCount)
    return thisCount > compCount ? 1 : -1;
  for (uint32_t k = thisCount; k-- > 0;) {
    Val x = m_words.m_data[k], y = a.m_words.m_data[k];
    if (x != y)
      return x > y ? 1 : -1;
  }
  return 0;
}

// out[0 .. ac + bc) = a * b; out must not overlap either operand.
static void MulWords(Val *out, const Val *a, uint32_t ac, const Val *b, uint32_t bc) {
  memset(out, 0, (size_t)(ac + bc) * sizeof(Val));
  for (uint32_t i = 0; i < ac; ++i) {
    uint64_t carry = 0;
    uint64_t ai = a[i];
    for (uint32_t j = 0; j < bc; ++j) {
      uint64_t t = ai * b[j] + out[i + j] + carry;
      out[i + j] = (Val)t;
      carry = t >> 32;
    }
    out[i + bc] = (Val)carry;
  }
}

void CBigNum::Mul(const CBigNum &a, const CBigNum &b) {
  uint32_t ac = a.Count(), bc = b.Count();
  if (!ac || !bc) {
    SetCount(0);
    return;
  }
  if (this == &a || this == &b) {
    BIGNUM_TEMP(product);
    product.Mul(a, b);
    Copy(product);
    return;
  }
  SetCount(ac + bc);
  MulWords(m_words.m_data, a.m_words.m_data, ac, b.m_words.m_data, bc);
  Normalize();
}

void CBigNum::Square(const CBigNum &a) {
  Mul(a, a);
}

void CBigNum::ShiftLeft(const CBigNum &a, uint32_t b) {
  ASSERT(b < 8 * sizeof(Val));
  if (!b) {
    Copy(a);
    return;
  }
  uint32_t ac = a.Count();
  if (!ac) {
    SetCount(0);
    return;
  }
  SetCount(ac + 1);  // may move a's words when a is this
  const Val *in = a.m_words.m_data;
  Val *out = m_words.m_data;
  // From the top down, so that a may be this.
  out[ac] = in[ac - 1] >> (32 - b);
  for (uint32_t k = ac - 1; k > 0; --k)
    out[k] = (in[k] << b) | (in[k - 1] >> (32 - b));
  out[0] = in[0] << b;
  Normalize();
}

void CBigNum::ShiftRight(const CBigNum &a, uint32_t b) {
  ASSERT(b < 8 * sizeof(Val));
  if (!b) {
    Copy(a);
    return;
  }
  uint32_t ac = a.Count();
  if (this != &a)
    SetCount(ac);
  if (!ac)
    return;
  const Val *in = a.m_words.m_data;
  Val *out = m_words.m_data;
  // From the bottom up, so that a may be this.
  for (uint32_t k = 0; k + 1 < ac; ++k)
    out[k] = (in[k] >> b) | (in[k + 1] << (32 - b));
  out[ac - 1] = in[ac - 1] >> b;
  Normalize();
}

void CBigNum::SetBitRange(uint32_t first, uint32_t count) {
  if (!count) {
    SetCount(0);
    return;
  }
  uint64_t top = (uint64_t)first + count - 1;
  ASSERT(top / 32 < 0xffffffffu);
  uint32_t words = (uint32_t)(top / 32) + 1;
  SetCount(words);
  Val *out = m_words.m_data;
  memset(out, 0, (size_t)words * sizeof(Val));
  for (uint64_t bit = first; bit <= top; ++bit)
    out[bit / 32] |= (Val)1 << (bit % 32);
}

// Subtracts q * d from the window r[0 .. rc), rc being dc or dc + 1.
// The window must hold at least q * d.
static void SubMulWords(Val *r, uint32_t rc, const Val *d, uint32_t dc, uint64_t q) {
  uint64_t carry = 0;
  uint32_t borrow = 0;
  for (uint32_t k = 0; k < dc; ++k) {
    uint64_t p = q * d[k] + carry;
    carry = p >> 32;
    uint64_t sub = (uint64_t)(Val)p + borrow;
    borrow = r[k] < sub;
    r[k] = (Val)(r[k] - sub);
  }
  if (rc > dc) {
    uint64_t sub = carry + borrow;
    borrow = r[dc] < sub;
    r[dc] = (Val)(r[dc] - sub);
    carry = 0;
  }
  ASSERT(!carry);
  ASSERT(!borrow);
}

// Whether the window r[0 .. rc) is at least d[0 .. dc), rc being dc or dc + 1.
static bool WindowAtLeast(const Val *r, uint32_t rc, const Val *d, uint32_t dc) {
  if (rc > dc && r[dc])
    return true;
  for (uint32_t k = dc; k-- > 0;) {
    if (r[k] != d[k])
      return r[k] > d[k];
  }
  return true;
}

// Long division by a denominator whose top bit is set; the remainder is left
// in the numerator.
void CBigNum::DivNormalized(CBigNum *remainder, CBigNum *numer, const CBigNum &b, CBigNum *quotient) {
  ASSERT(remainder == numer);
  ASSERT(b.Count() && b[b.Count() - 1]);
  ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
  uint32_t numerCount = numer->Count();
  uint32_t denomCount = b.Count();
  if (numerCount < denomCount) {
    if (quotient)
      quotient->SetCount(0);
    numer->Normalize();
    return;
  }
  uint32_t quotCount = numerCount - denomCount + 1;
  if (quotient)
    quotient->SetCount(quotCount);
  Val *r = numer->m_words.m_data;
  const Val *d = b.m_words.m_data;
  // One more than the top word, so that the estimate never overshoots.
  uint64_t t = (uint64_t)d[denomCount - 1] + 1;
  for (uint32_t quotientIndex = quotCount; quotientIndex-- > 0;) {
    uint32_t windowCount = quotientIndex + denomCount < numerCount ? denomCount + 1 : denomCount;
    Val high = windowCount > denomCount ? r[quotientIndex + denomCount] : 0;
    Val low = r[quotientIndex + denomCount - 1];
    ASSERT(high < t);
    uint64_t q = (((uint64_t)high << 32) | low) / t;
    if (q)
      SubMulWords(r + quotientIndex, windowCount, d, denomCount, q);
    while (WindowAtLeast(r + quotientIndex, windowCount, d, denomCount)) {
      ++q;
      SubMulWords(r + quotientIndex, windowCount, d, denomCount, 1);
    }
    ASSERT((quotientIndex + denomCount == numerCount) || !(*numer)[quotientIndex + denomCount]);
    if (quotient)
      quotient->m_words.m_data[quotientIndex] = (Val)q;
  }
  if (quotient)
    quotient->Normalize();
  numer->Normalize();
}

void CBigNum::DivMod(const CBigNum &numerator, const CBigNum &denominator, CBigNum *remainder,
                     CBigNum *quotient) {
  CBigNum *instance = quotient;
  if (instance)
    ASSERT(instance != remainder);
  const CBigNum &b = denominator;
  ASSERT(b.Count() && b[b.Count() - 1]);
  uint32_t s = 31 - MathHighBitPos(b[b.Count() - 1]);
  // Both operands are copied first, so the outputs may be either of them.
  BIGNUM_TEMP(numer);
  BIGNUM_TEMP(denom);
  numer.ShiftLeft(numerator, s);
  denom.ShiftLeft(denominator, s);
  DivNormalized(&numer, &numer, denom, quotient);
  if (remainder)
    remainder->ShiftRight(numer, s);
}

void CBigNum::Mod(const CBigNum &numerator, const CBigNum &denominator) {
  if (this == &denominator) {
    BIGNUM_TEMP(result);
    result.Mod(numerator, denominator);
    Copy(result);
    return;
  }
  Copy(numerator);
  DivNormalized(this, this, denominator, nullptr);
}

void CBigNum::ModPow(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus) {
  BIGNUM_TEMP(baseCopy);
  BIGNUM_TEMP(expCopy);
  BIGNUM_TEMP(modCopy);
  const CBigNum *b = &base, *e = &exponent, *m = &modulus;
  if (b == this) {
    baseCopy.Copy(base);
    b = &baseCopy;
  }
  if (e == this) {
    expCopy.Copy(exponent);
    e = &expCopy;
  }
  if (m == this) {
    modCopy.Copy(modulus);
    m = &modCopy;
  }

  // Powers 1 to 3 of the base for the 2-bit windows.
  BIGNUM_TEMP(t2);
  BIGNUM_TEMP(t3);
  t2.Square(*b);
  DivMod(t2, *m, &t2, nullptr);
  t3.Mul(t2, *b);
  DivMod(t3, *m, &t3, nullptr);
  const CBigNum *table[4] = {nullptr, b, &t2, &t3};

  // The working value is kept multiplied by 2^s, so that every reduction
  // divides by the already normalised shifted modulus.
  uint32_t s = 31 - MathHighBitPos((*m)[m->Count() - 1]);
  BIGNUM_TEMP(shifted);
  BIGNUM_TEMP(r);
  BIGNUM_TEMP(p);
  shifted.ShiftLeft(*m, s);
  r.SetU32(1);
  r.ShiftLeft(r, s);
  bool started = false;
  for (uint32_t word = e->Count(); word-- > 0;) {
    Val bits = (*e)[word];
    for (int shift = 30; shift >= 0; shift -= 2) {
      if (started) {
        for (int k = 0; k < 2; ++k) {
          p.Square(r);
          p.ShiftRight(p, s);
          r.Mod(p, shifted);
        }
      }
      uint32_t w = (bits >> shift) & 3;
      if (w) {
        p.Mul(r, *table[w]);
        r.Mod(p, shifted);
        started = true;
      }
    }
  }
  ShiftRight(r, s);
}

void CBigNum::SetRandom(uint32_t bits, CBigNum *seed) {
  ASSERT(seed != this);
  if (!seed->Count()) {
    seed->SetCount(1);
    seed->m_words.m_data[0] = 0;
  }
  uint32_t seedCount = seed->Count();
  Val *state = seed->m_words.m_data;
  uint32_t words = (uint32_t)(((uint64_t)bits + 31) / 32);
  SetCount(words);
  Val *out = m_words.m_data;
  uint32_t j = 0;
  for (uint32_t k = 0; k < words; ++k) {
    Val x = state[j];
    if (k == j)
      x ^= RANDOM_MASK;
    x = (x * RANDOM_MUL + x / RANDOM_DIV) & 0x7fffffff;
    Val low = x & 0xffff;
    x = (x * RANDOM_MUL + x / RANDOM_DIV) & 0x7fffffff;
    out[k] = low | (x & 0xffff) << 16;
    state[j] = x;
    if (++j == seedCount)
      j = 0;
  }
  if (words && bits % 32)
    out[words - 1] &= ((Val)1 << (bits % 32)) - 1;
  Normalize();

  // The next call starts with the first word this one did not use.
  if (j) {
    BIGNUM_TEMP(rotated);
    rotated.SetCount(seedCount);
    for (uint32_t k = 0; k < seedCount; ++k)
      rotated.m_words.m_data[k] = state[(j + k) % seedCount];
    seed->Copy(rotated);
  }
  seed->Normalize();
}
