/*
 * Sets, clears, merges and searches bits kept in an array of 32-bit words. Writers that may reach
 * past the end first grow the array with zeroed words, and trim afterwards wherever the top word
 * may be zero. Tests and searches stop at the word count, so growing without zeroing would expose
 * stray bits.
 */
#include "base/rtl/bitarray.h"

#include <cstring>

// The word must not be 0, for which the builtin is undefined; both callers test that first.
static int32_t LowestBit(uint32_t word) {
  return __builtin_ctz(word);
}

void CBitArray::GrowZero(uint32_t words) {
  uint32_t old = m_count;
  if (words <= old)
    return;
  SetCount(words, words);
  ZeroRange(old, words - old);
}

bool CBitArray::BitTest(uint32_t n) const {
  uint32_t word = n / 32;
  if (word >= m_count)
    return false;
  return (m_data[word] >> (n % 32)) & 1;
}

void CBitArray::BitSet(uint32_t n) {
  uint32_t word = n / 32;
  GrowZero(word + 1);
  m_data[word] |= 1u << (n % 32);
}

void CBitArray::BitClear(uint32_t n) {
  uint32_t word = n / 32;
  if (word >= m_count)
    return;
  m_data[word] &= ~(1u << (n % 32));
  if (word + 1 == m_count && !m_data[word])
    Trim(m_count);
}

void CBitArray::SetBits(uint32_t position, uint32_t count, uint32_t value) {
  ASSERT(count <= 32);
  ASSERT(count == 32 || !(value >> count));
  if (!count)
    return;
  uint32_t mask = count == 32 ? ~0u : (1u << count) - 1;
  uint32_t word = position / 32;
  uint32_t shift = position % 32;
  // Writing 5 bits at position 30 touches words 30 / 32 = 0 and 34 / 32 = 1: the low 2 bits go to
  // the first, the other 3 to the second. The 64-bit sum keeps a position near the top from
  // wrapping.
  uint32_t lastWord = (uint32_t)(((uint64_t)position + count - 1) / 32);
  GrowZero(lastWord + 1);
  m_data[word] = (m_data[word] & ~(mask << shift)) | (value << shift);
  if (lastWord != word) {
    // shift is 1..31 here: the bits that did not fit go to the next word.
    uint32_t spill = 32 - shift;
    m_data[lastWord] = (m_data[lastWord] & ~(mask >> spill)) | (value >> spill);
  }
  if (lastWord + 1 == m_count)
    Trim(m_count);
}

void CBitArray::SetBytes(const void *data, uint32_t bytes) {
  GrowZero((uint32_t)(((uint64_t)bytes * 8 + 31) / 32));
  ASSERT(Bytes() >= bytes);
  if (bytes)
    memcpy(m_data, data, bytes);
  Trim(m_count);
}

void CBitArray::Or(const CBitArray &other) {
  uint32_t words = other.m_count;
  GrowZero(words);
  for (uint32_t i = words; i-- > 0;)
    m_data[i] |= other.m_data[i];
  Trim(m_count);
}

int32_t CBitArray::FindNextSet(uint32_t wordIndex, uint32_t firstMask) const {
  for (uint32_t i = wordIndex; i < m_count; ++i) {
    uint32_t bits = m_data[i];
    if (i == wordIndex)
      bits &= firstMask;
    if (bits)
      return (int32_t)(i * 32) + LowestBit(bits);
  }
  return -1;
}

// A result of -1 covers the stored words only; the bit just past them still reads as clear.
int32_t CBitArray::FindNextClear(uint32_t wordIndex, uint32_t firstMask) const {
  for (uint32_t i = wordIndex; i < m_count; ++i) {
    uint32_t bits = ~m_data[i];
    if (i == wordIndex)
      bits &= firstMask;
    if (bits)
      return (int32_t)(i * 32) + LowestBit(bits);
  }
  return -1;
}

void CBitArray::Trim(uint32_t count) {
  ASSERT(count <= this->m_count);
  while (count && !m_data[count - 1])
    --count;
  m_count = count;
}
