// Pieces of the crypt module shared between its units.
#pragma once

#include <cstdint>

struct Sha256Info {
  uint64_t bits;  // message length
  uint32_t state[8];
  uint8_t block[64];
  uint32_t fill;  // bytes in block
};
void Sha256Init(Sha256Info *info);
void Sha256Update(Sha256Info *info, const void *data, uint32_t bytes);
void Sha256Final(Sha256Info *info, uint8_t digest[32]);
