// The update flow's program step, shared with its tests.
#pragma once

#include <cstdint>

enum DnApplyResult : uint32_t {
  DN_APPLY_DONE,     // installed, or the self-patch step took over
  DN_APPLY_FAILED,   // the install could not be written
  DN_APPLY_REFUSED,  // no valid release signature: nothing was run
};

// The program file as served: the program's bytes, its build number, the
// release signature over those two, then the signature's byte count (the
// numbers 32-bit little-endian). False when the trailer does not fit.
bool DnSplitSignedProgram(const uint8_t *data, uint32_t bytes, uint32_t *imageBytes,
                          uint32_t *build, const uint8_t **signature, uint32_t *sigBytes);
DnApplyResult DnApplyProgram(uint32_t programFileId);
