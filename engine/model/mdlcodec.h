// The small codecs of stored model files: variable-length delta codes for
// 16-bit words and for second differences of 32-bit words, rotation keys
// made of three delta-coded angles, packed unit vectors and run-length
// texture coordinates. Each reads from a cursor that it advances past what
// it consumed and never past `end`; outputs are sized by the caller.
// Failures are logged at severity 2 and return false, the cursor left where
// the failing read stopped.
#pragma once

#include <cstdint>

// One signed delta code: previous plus or minus the coded value, modulo
// 65,536.
bool ExpandSignedDeltaVLEToWord(const uint8_t **cursor, const uint8_t *end, uint16_t *word,
                                uint16_t previous);

// count delta-delta codes into count little-endian u32 words at *out,
// which moves past them. The words never decrease.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint8_t **out, const uint8_t **cursor, const uint8_t *end,
                                        uint32_t count);

// count key times (u32) followed by count quaternions {x, y, z, w} of f32
// at *out, which moves 20 x count bytes. A key that does not come out of
// unit length fails.
bool MdlDecompRotationKeys(uint8_t **out, const uint8_t **cursor, const uint8_t *end,
                           uint32_t count);

// count packed unit vectors (two little-endian u16 each) into count float
// triples. False when a vector comes out far from unit length, which the
// arithmetic keeps from happening for any input.
bool MdlDecompUnpackNormals(uint32_t count, const uint8_t *packed, float *out);

// Run-length texture coordinates of `pairs` (u, v) pairs: the run header,
// the runs and the fractions at *cursor, expanded into 2 x pairs floats.
// False when the data leaves `end` or its runs end before the pairs do.
bool MdlDecompTexCoords(const uint8_t **cursor, const uint8_t *end, uint32_t pairs, float *out);
