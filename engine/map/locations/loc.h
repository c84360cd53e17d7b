// Locations of a map: two lists of marked points with a value and a facing.
// The chunk is read in the Bloated stage and made from the shipped
// (Stripped) stage by LocBloat.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t LOC_SIGNATURE = 0x090923F8;
constexpr uint32_t LOC_LISTS = 2;

struct LocRecord {
  float x;
  float y;
  float value;
  float angle;  // radians
};

struct LocLocations {
  TArray<LocRecord> lists[LOC_LISTS] = {TArray<LocRecord>(16), TArray<LocRecord>(16)};
};

LocLocations *LocCreate();
// Null when the data is not a whole Bloated chunk.
LocLocations *LocLoad(uint32_t bytes, const void *data);
void LocDestroy(LocLocations *locations);
// Appends the Bloated form of a Stripped chunk to out; false (with part of
// it appended) when the data is damaged.
bool LocBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out);
