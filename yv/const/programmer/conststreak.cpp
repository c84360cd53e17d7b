/*
 * Reads two fixed streak tables by asserted index, returning a pointer into one and copying two
 * words from the other.
 */
#include "yv/const/programmer/programmer_internal.h"

using namespace ConstData;

const ConstStreakClass *ConstStreakGetClass(uint32_t index) {
  ASSERT(index < arrsize(s_streakClass));
  return &s_streakClass[index];
}

void ConstStreakGetSound(uint32_t index, uint32_t *first, uint32_t *second) {
  ASSERT(index < arrsize(s_streakSound));
  *first = s_streakSound[index].words[0];
  *second = s_streakSound[index].words[1];
}
