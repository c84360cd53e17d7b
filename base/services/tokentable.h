// Keyword recognition at a position in a wide text, ignoring A-Z case, with
// one open-addressed probe sequence per lookup. Only the length of the
// shortest token is hashed, so tokens sharing that many first characters
// share a probe sequence and the one given first to Init is found first:
// give the longer of two such tokens first when both must be recognised.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct TokenPair {
  const char16_t *token;  // not copied: it must outlive the table
  int32_t id;
};

class CTokenTable {
public:
  // count > 0 and no empty token.
  void Init(uint32_t count, const TokenPair *pairs);
  // When a token starts at *cursor: moves the cursor past it and gives its
  // id. Otherwise *id = -1 and false.
  bool Match(const char16_t **cursor, int32_t *id) const;
  // When the whole text is a token: its id; otherwise -1 and false.
  bool Find(const char16_t *text, int32_t *id) const;

private:
  struct Slot {
    const char16_t *token;  // null: empty
    int32_t id;
    uint32_t hash;
    uint32_t length;
  };
  const Slot *Probe(const char16_t *text, bool whole) const;

  TFixedArray<Slot> m_slots;
  uint32_t m_hashLength = 0;
  uint32_t m_mask = 0;
};
