// Core table slots that tests and benchmarks of the back end fake alike:
// depth rows that give depth = z, no skinning matrices, identity camera and
// model transforms, and no precompiled shaders.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/gr/grint.h"

inline constexpr float DX_FAKE_IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline void DxFakeDepthRows(uint32_t, uint32_t, uint32_t, const float **rows) {
  static const float ROW[4] = {0, 0, 1, 0};
  *rows = ROW;
}
inline uint32_t DxFakeModelMatrices(uint32_t, uint32_t, const GrMatrix **matrices) {
  *matrices = nullptr;
  return 0;
}
inline void DxFakeCamera(uint32_t, float *view, float *projection, float *eye) {
  memcpy(view, DX_FAKE_IDENTITY, sizeof DX_FAKE_IDENTITY);
  memcpy(projection, DX_FAKE_IDENTITY, sizeof DX_FAKE_IDENTITY);
  eye[0] = eye[1] = eye[2] = 0;
}
inline void DxFakeModel4x4(uint32_t, uint32_t, uint32_t *count, const float **matrices) {
  *count = 1;
  *matrices = DX_FAKE_IDENTITY;
}
inline uint32_t DxFakeIsBinary(uint32_t) {
  return 0;
}
