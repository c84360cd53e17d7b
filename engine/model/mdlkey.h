// Key tracks of model animation: locating a time among a track's keys and
// interpolating vectors, floats, colours and rotations, and the quaternion
// helpers the pose and the impostors share.
//
// A track's keys are read in place as stored: keyCount little-endian i32
// tick times, rising, then keyCount values. A track searched here has at
// least one key (asserted); a lone key holds at every time.
#pragma once

#include <cstdint>

// lo and f with times[lo] <= time < times[lo + 1] and f the fraction of the
// way; before the first key (0, 0), at or past the last (keyCount - 2, 1);
// (0, 0) for a lone key.
void ModelKeyFindSegment(const uint8_t *times, uint32_t keyCount, int32_t time, uint32_t *lo,
                         float *f);
// The last key at or before time (0 before the first key).
uint32_t ModelKeyFind(const uint8_t *times, uint32_t keyCount, int32_t time);

// Values of 12 bytes (vector), 4 (float), 4 (B, G, R, A bytes: an ARGB
// word) and 16 (quaternion x, y, z, w).
void ModelKeyLerpVector(const uint8_t *keys, uint32_t keyCount, int32_t time, float out[3]);
float ModelKeyLerpFloat(const uint8_t *keys, uint32_t keyCount, int32_t time);
// Per byte, truncated; the alpha byte is scaled by alphaFactor first.
uint32_t ModelKeyLerpColor(const uint8_t *keys, uint32_t keyCount, int32_t time, float alphaFactor);
void ModelKeyLerpRotation(const uint8_t *keys, uint32_t keyCount, int32_t time, float q[4]);

// Blends along the short arc and renormalises.
void ModelQuatBlend(const float a[4], const float b[4], float t, float q[4]);
// Rows of the rotation of q, with the translation in the fourth column.
void ModelQuatToMatrix(const float q[4], const float translation[3], float row0[4], float row1[4],
                       float row2[4]);
void ModelQuatBlendToMatrix(const float a[4], const float b[4], float t, float row0[4],
                            float row1[4], float row2[4]);
