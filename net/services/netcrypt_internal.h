// Seams of the entropy pool for its tests.
#pragma once

#include <cstdint>

// Fills a buffer with the system's random bytes; false when it has none.
typedef bool (*CryptEntropyProc)(uint8_t *buffer, uint32_t bytes);

// Installs the source of system randomness (null: getrandom) and returns
// the previous one.
CryptEntropyProc CryptSetEntropySource(CryptEntropyProc proc);
// Copies the pool out or in (20 bytes).
void CryptPoolGet(uint8_t pool[20]);
void CryptPoolSet(const uint8_t pool[20]);
