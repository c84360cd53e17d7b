// Pieces of the crypt module shared between its units.
#pragma once

#include <cstdint>

#include "base/crypt/crypt.h"
#include "base/rtl/handle.h"

struct Sha256Info {
  uint64_t bits;  // message length
  uint32_t state[8];
  uint8_t block[64];
  uint32_t fill;  // bytes in block
};
void Sha256Init(Sha256Info *info);
void Sha256Update(Sha256Info *info, const void *data, uint32_t bytes);
void Sha256Final(Sha256Info *info, uint8_t digest[32]);

// The RC4 key object.
class CCryptKey : public CRefObject {
public:
  ~CCryptKey() override = default;
  virtual void Apply(uint32_t bytes, const uint8_t *source, uint8_t *dest) = 0;
};
CCryptKey *Rc4KeyCreate(uint32_t bytes, const uint8_t *key);

void Rc4KeyFold(uint32_t bytes, const uint8_t *data, uint8_t out[20]);
