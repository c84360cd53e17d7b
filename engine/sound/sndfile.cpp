/*
 * Reads two trim counts from a header and cuts that much off decoded PCM; the two steps share no
 * state.
 */
#include "engine/sound/sndfile.h"

#include <cstring>

#include "base/rtl/byteorder.h"

bool SndFileReadHeader(const void *data, uint32_t bytes, uint32_t *leadTrim,
                       uint32_t *trailTrim) {
  const uint8_t *p = (const uint8_t *)data;
  *leadTrim = *trailTrim = 0;
  if (!p || bytes < SND_FILE_HEADER_BYTES || memcmp(p, "QMP", 3))
    return false;
  *leadTrim = ByteGetLe32(p + 3);
  *trailTrim = ByteGetLe32(p + 7);
  return true;
}

uint32_t SndFileTrimPcm(uint8_t *pcm, uint32_t bytes, uint32_t leadTrim, uint32_t trailTrim,
                        uint32_t bytesPerSample, uint32_t blockAlign) {
  if (!blockAlign)
    blockAlign = 1;
  // Wide products keep huge trims from wrapping: at 2 bytes per sample, 0x80000000 would become 0
  // in 32 bits, but here it exceeds the size and gives 0.
  uint64_t lead = (uint64_t)leadTrim * bytesPerSample;
  uint64_t trail = (uint64_t)trailTrim * bytesPerSample;
  lead -= lead % blockAlign;
  trail -= trail % blockAlign;
  if (lead + trail >= bytes)
    return 0;
  uint32_t left = (uint32_t)(bytes - lead - trail);
  memmove(pcm, pcm + lead, left);
  return left;
}
