// The sound file: an optional 11-byte header ("QMP", then the leading and
// trailing trims as little-endian u32 sample units), then MP3 data. The
// trims cut the encoder's padding off fully decoded PCM.
#pragma once

#include <cstdint>

constexpr uint32_t SND_FILE_HEADER_BYTES = 11;

// The trims of the file's header; both 0 (and false) for a file without
// one. A file of 10 bytes or less never has a header.
bool SndFileReadHeader(const void *data, uint32_t bytes, uint32_t *leadTrim,
                       uint32_t *trailTrim);

// Cuts the trims off decoded PCM in place: lead x bytesPerSample bytes from
// the front, trail x bytesPerSample from the end, each rounded down to whole
// sample frames (blockAlign bytes) so that channels never swap. Returns the
// PCM bytes left.
uint32_t SndFileTrimPcm(uint8_t *pcm, uint32_t bytes, uint32_t leadTrim, uint32_t trailTrim,
                        uint32_t bytesPerSample, uint32_t blockAlign);
