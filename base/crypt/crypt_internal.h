// Pieces of the crypt module shared between its units.
#pragma once

#include <cstddef>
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

// The block code of the digests: portable, on the SHA instructions where
// CpuFeatures() has CPU_SHA, and without them on AVX2 where it has CPU_AVX2.
// Each runs over a whole number of 64-byte blocks.
typedef void (*Sha1BlocksProc)(uint32_t h[5], const uint8_t *block, size_t blocks);
typedef void (*Sha256BlocksProc)(uint32_t state[8], const uint8_t *block, size_t blocks);
void Sha1BlocksPortable(uint32_t h[5], const uint8_t *block, size_t blocks);
void Sha1BlocksNi(uint32_t h[5], const uint8_t *block, size_t blocks);
void Sha1BlocksAvx2(uint32_t h[5], const uint8_t *block, size_t blocks);
void Sha256BlocksPortable(uint32_t state[8], const uint8_t *block, size_t blocks);
void Sha256BlocksNi(uint32_t state[8], const uint8_t *block, size_t blocks);
void Sha256BlocksAvx2(uint32_t state[8], const uint8_t *block, size_t blocks);
// Picks the fastest code the CPU has (true, the start) or the portable code
// (false), for the test that holds the two equal. Not for use while another
// thread hashes.
void CryptUseFastPaths(bool fast);

// The RC4 key object.
class CCryptKey : public CRefObject {
public:
  ~CCryptKey() override = default;
  virtual void Apply(uint32_t bytes, const uint8_t *source, uint8_t *dest) = 0;
};
CCryptKey *Rc4KeyCreate(uint32_t bytes, const uint8_t *key);

void Rc4KeyFold(uint32_t bytes, const uint8_t *data, uint8_t out[20]);
