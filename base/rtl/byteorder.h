// Little-endian fields of files and wire records, read and written a byte at
// a time: the result is the same on any host and any alignment, and the
// compiler folds each into one load or store where the host allows it.
#pragma once

#include <cstdint>

inline uint16_t ByteGetLe16(const uint8_t *p) {
  return (uint16_t)((uint32_t)p[0] | (uint32_t)p[1] << 8);
}

inline uint32_t ByteGetLe32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline uint64_t ByteGetLe64(const uint8_t *p) {
  return (uint64_t)ByteGetLe32(p) | (uint64_t)ByteGetLe32(p + 4) << 32;
}

inline void BytePutLe16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

inline void BytePutLe32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

inline void BytePutLe64(uint8_t *p, uint64_t v) {
  BytePutLe32(p, (uint32_t)v);
  BytePutLe32(p + 4, (uint32_t)(v >> 32));
}

// Big-endian fields, for the few file formats that store them.
inline uint16_t ByteGetBe16(const uint8_t *p) {
  return (uint16_t)((uint32_t)p[0] << 8 | (uint32_t)p[1]);
}

inline uint32_t ByteGetBe32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

inline void BytePutBe16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}

inline void BytePutBe32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}
