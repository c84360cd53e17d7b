// The map's file-name list (a run of NUL-terminated wide strings ended by an
// empty one) as an index: chunk records name files by their position in
// the list.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MsPathPack {
  const char16_t *m_list = nullptr;
  TArray<uint32_t> m_charIndex;  // offset in characters of each name
};

// Indexes the list (null: no names); the pack must be empty.
void MsPathPackBuild(MsPathPack *pack, const char16_t *list);
uint32_t MsPathPackCount(const MsPathPack *pack);
bool MsPathPackIsValid(const MsPathPack *pack, uint32_t index);
// The name at a valid index.
const char16_t *MsPathPackGet(const MsPathPack *pack, uint32_t index);
