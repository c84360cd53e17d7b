// The MP3 decoder: MPEG-1, MPEG-2 and MPEG-2.5 Layer III, mono or stereo,
// into 16-bit PCM. A process-wide start-up builds the tables; each stream
// decodes through its own Mp3State, bound to a byte range in memory, one
// frame per Mp3Decode. The decode thread is the only caller of a state.
#pragma once

#include <cstdint>

#include "platform/sound/snddev.h"

// ---------------------------------------------------------------------------
// Stream state. The caller owns the memory (one per stream, no pointers of
// its own); its fields belong to the decoder.

constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;
constexpr uint32_t MP3_MAX_FRAME_SAMPLES = 1152;  // per channel

struct Mp3GranuleInfo {
  uint32_t part23Length;
  uint32_t bigValues;
  uint32_t globalGain;
  uint32_t scalefacCompress;
  uint32_t windowSwitching;
  uint32_t blockType;
  uint32_t mixedBlock;
  uint32_t tableSelect[3];
  uint32_t subblockGain[3];
  uint32_t region0Count;
  uint32_t region1Count;
  uint32_t preflag;
  uint32_t scalefacScale;
  uint32_t count1Table;
};

struct Mp3SideInfo {
  uint32_t mainDataBegin;
  uint32_t scfsi[2][4];
  Mp3GranuleInfo gr[2][2];  // [granule][channel]
};

struct Mp3State {
  // Bound data and positions in it.
  const uint8_t *data;
  uint32_t size;
  uint32_t pos;
  int32_t nextStart;  // where the next Mp3Decode searches; -1 = where the last frame ended

  // The current frame's header.
  uint32_t mpeg1;  // ID bit
  uint32_t mpeg25;
  uint32_t layer;
  uint32_t protection;
  uint32_t bitrateIndex;
  uint32_t freqIndex;
  uint32_t padding;
  uint32_t mode;
  uint32_t modeExt;
  uint32_t channels;
  uint32_t granules;
  uint32_t rate;

  // Locked by the first accepted header.
  uint32_t locked;
  uint32_t lockMpeg1;
  uint32_t lockMpeg25;
  uint32_t lockFreqIndex;
  uint32_t lockChannels;
  uint32_t lockProtection;
  uint32_t lockMode;
  uint32_t lockFlags;

  Mp3SideInfo side;
  uint32_t mainDataBytes;

  // Bit reservoir.
  uint8_t reservoir[MP3_RESERVOIR_BYTES];
  uint32_t resWrite;
  int32_t bitPos;

  // Per granule and channel: scalefactors (long bands 0-21, then short
  // bands 0-12 by window), the largest legal value of each (intensity
  // stereo of the lower rates), and the spectral lines.
  uint8_t scalefac[2][22 + 13 * 3];
  uint8_t scalefacMax[22 + 13 * 3];
  uint32_t intensityScale;
  alignas(16) float lines[2][576];
  uint32_t nonZero[2];

  // Hybrid synthesis history.
  alignas(16) float overlap[2][32][18];
  alignas(16) float synth[2][16][64];
  uint32_t synthOffset[2];

  // The frame's PCM, interleaved.
  int16_t pcm[MP3_MAX_FRAME_SAMPLES * 2];
  uint32_t pcmBytes;
  uint32_t pcmDelivered;
};

// ---------------------------------------------------------------------------
// Process

// Builds the tables once per process; later calls do nothing.
void Mp3Startup();
// Frees the tables' memory; Mp3Startup may run again.
void Mp3Shutdown();

// ---------------------------------------------------------------------------
// Streams

// Zero-fills the state, binds it to data and finds the first frame. 0 when
// there is none within the first 4096 bytes; otherwise 1, with *format (when
// given) filled as 16-bit PCM of the stream's rate and channels. Opening a
// bound state again restarts its stream.
int32_t Mp3Open(Mp3State *mp, const void *data, uint32_t bytes, SndWaveFormat *format);
// Decodes the next frame into *dstPtr, advancing it and lowering *dstBytes
// by the bytes written. 1 with PCM written; 0 at the end of the data, with no
// valid frame, or for a frame that produced no samples; -2 when the frame's
// PCM does not fit (that PCM is lost).
int32_t Mp3Decode(Mp3State *mp, uint8_t **dstPtr, uint32_t *dstBytes);
// The PCM bytes of one frame at this rate.
uint32_t Mp3GetFrameBytes(uint32_t rate, uint32_t channels, uint32_t bytesPerSample);
