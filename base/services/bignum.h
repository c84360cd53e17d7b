// Unsigned arbitrary-precision integers for the public-key operations of the
// message connections (512-bit modulus) and the login data (2048-bit modulus).
//
// Words are 32 bits, least significant first. A number is kept normalised:
// its top word is never 0, and zero has no words.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBigNum {
public:
  typedef uint32_t Val;

  CBigNum();
  // Borrows `words` words at `buffer` (typically a stack block) instead of
  // heap memory. Growing past the block moves the number to the heap; the
  // block itself is never freed.
  CBigNum(Val *buffer, uint32_t words);
  CBigNum(const CBigNum &) = delete;
  CBigNum &operator=(const CBigNum &) = delete;
  ~CBigNum();

  uint32_t Count() const { return m_words.Count(); }
  const Val *Ptr() const { return m_words.Ptr(); }
  Val &operator[](uint32_t index) { return m_words[index]; }
  const Val &operator[](uint32_t index) const { return m_words[index]; }

  // Lowers the word count without normalising.
  void Trunc(uint32_t count) { m_words.Trunc(count); }
  // Sets the word count to count, then drops zero top words.
  void Trim(uint32_t count);

  void SetU32(Val value);
  // Reads bytes least significant first.
  void SetBytes(uint32_t bytes, const void *data);
  // The number's words as bytes, least significant first: four bytes per
  // word, so the image may end in up to three zero bytes.
  const uint8_t *GetBytes(uint32_t *bytes) const;
  void Copy(const CBigNum &source);

  // 1, 0 or -1.
  int Compare(const CBigNum &other) const;

  void Mul(const CBigNum &a, const CBigNum &b);
  void Square(const CBigNum &a);
  // Shifts by fewer than 32 bits.
  void ShiftLeft(const CBigNum &a, uint32_t b);
  void ShiftRight(const CBigNum &a, uint32_t b);
  // The number whose bits first .. first + count - 1 are set.
  void SetBitRange(uint32_t first, uint32_t count);

  // Either output may be null; they must differ. The operands may be the
  // outputs themselves.
  static void DivMod(const CBigNum &numerator, const CBigNum &denominator, CBigNum *remainder,
                     CBigNum *quotient);
  // Remainder only, for a denominator whose top bit is set.
  void Mod(const CBigNum &numerator, const CBigNum &denominator);
  // base^exponent mod modulus; an empty exponent gives 1.
  void ModPow(const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus);

  // A number of at most `bits` bits expanded from `seed`, which is advanced.
  void SetRandom(uint32_t bits, CBigNum *seed);

private:
  // Sets the word count, growing by the array's rule (or off a borrowed
  // block); new words are undefined.
  void SetCount(uint32_t count);
  void Normalize();
  static void DivNormalized(CBigNum *remainder, CBigNum *numer, const CBigNum &b, CBigNum *quotient);

  TArray<Val> m_words;
  bool m_borrowed;
};
