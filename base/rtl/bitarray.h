// Growable sets of bit positions over 32-bit words.
//
// Bit n lives in word n / 32 at bit n % 32. The word count never ends in a
// zero word, so the count bounds every scan; bits beyond it read as clear.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitArray : public TArray<uint32_t> {
public:
  bool BitTest(uint32_t n) const;
  void BitSet(uint32_t n);
  void BitClear(uint32_t n);

  // Writes the low `count` bits (at most 32) of value at bit `position`.
  void SetBits(uint32_t position, uint32_t count, uint32_t value);
  // Copies raw bytes over the first words in memory order; words beyond
  // them keep their contents.
  void SetBytes(const void *data, uint32_t bytes);
  void Or(const CBitArray &other);

  // The lowest set (clear) bit of the stored words at or after word
  // wordIndex, the first word masked with firstMask; -1 when there is none.
  int32_t FindNextSet(uint32_t wordIndex, uint32_t firstMask) const;
  int32_t FindNextClear(uint32_t wordIndex, uint32_t firstMask) const;

  // Keeps at most `count` words, dropping the zero words at the top.
  void Trim(uint32_t count);

private:
  void GrowZero(uint32_t words);
};
