// The MP3 stream layer: start-up, binding a state to its data, frame
// synchronisation and header checks, side information, and handing each
// frame's PCM to the caller.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/sound/mp3_internal.h"

namespace {

// Set by Mp3Startup and cleared by Mp3Shutdown; Mp3Open and Mp3Decode assert it, because decoding
// needs the built tables.
bool s_mp3Started;

constexpr uint32_t SYNC_SEARCH_BYTES = 4096;

// Bits per second, indexed by the mpeg1 flag and then the header's 4-bit index. Fifteen columns
// are enough because AcceptHeader turns index 15 away.
const uint32_t BITRATES[2][15] = {
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000,
     160000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
     256000, 320000},
};
const uint32_t RATES[3][3] = {
    {11025, 12000, 8000},   // MPEG-2.5
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
};

// Reads big-endian bit fields from a byte range; past its end reads fail.
struct FieldReader {
  const uint8_t *data;
  uint32_t bits;
  uint32_t pos;

  // Takes bits from the top of each byte down: at pos 9 it reads byte 1 shifted right by 6.
  uint32_t Get(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++pos)
      v = v << 1 | (data[pos >> 3] >> (7 - (pos & 7)) & 1);
    return v;
  }
};

void ReadGranule(FieldReader *r, Mp3GranuleInfo *gi, bool mpeg1) {
  // Fields that the branch below doesn't read, such as the region counts of a window-switched
  // granule, stay zero.
  memset(gi, 0, sizeof(*gi));
  gi->part23Length = r->Get(12);
  gi->bigValues = r->Get(9);
  gi->globalGain = r->Get(8);
  gi->scalefacCompress = r->Get(mpeg1 ? 4 : 9);
  gi->windowSwitching = r->Get(1);
  // Both branches use 22 bits, so the fields after them line up either way. An MPEG-1 granule is
  // 59 bits and the others 63.
  if (gi->windowSwitching) {
    gi->blockType = r->Get(2);
    gi->mixedBlock = r->Get(1);
    for (uint32_t i = 0; i < 2; ++i)
      gi->tableSelect[i] = r->Get(5);
    for (uint32_t i = 0; i < 3; ++i)
      gi->subblockGain[i] = r->Get(3);
  } else {
    for (uint32_t i = 0; i < 3; ++i)
      gi->tableSelect[i] = r->Get(5);
    gi->region0Count = r->Get(4);
    gi->region1Count = r->Get(3);
  }
  if (mpeg1)
    gi->preflag = r->Get(1);
  gi->scalefacScale = r->Get(1);
  gi->count1Table = r->Get(1);
}

// The side information at the stream position; false on a short read.
bool ReadSideInfo(Mp3State *mp) {
  uint32_t bytes = mp->mpeg1 ? (mp->channels == 2 ? 32 : 17) : (mp->channels == 2 ? 17 : 9);
  // A skipped CRC can put pos beyond size, so that is tested first; otherwise the unsigned
  // subtraction would wrap and let the read through.
  if (mp->pos > mp->size || mp->size - mp->pos < bytes)
    return false;
  FieldReader r = {mp->data + mp->pos, bytes * 8, 0};
  mp->pos += bytes;
  Mp3SideInfo &side = mp->side;
  if (mp->mpeg1) {
    side.mainDataBegin = r.Get(9);
    // Skips the private bits. With them MPEG-1 stereo adds up to 9 + 3 + 8 + 4 * 59 = 256 bits,
    // exactly the 32 bytes taken above.
    r.Get(mp->channels == 1 ? 5 : 3);
    for (uint32_t ch = 0; ch < mp->channels; ++ch)
      for (uint32_t g = 0; g < 4; ++g)
        side.scfsi[ch][g] = r.Get(1);
  } else {
    side.mainDataBegin = r.Get(8);
    r.Get(mp->channels == 1 ? 1 : 2);
    memset(side.scfsi, 0, sizeof(side.scfsi));
  }
  for (uint32_t gr = 0; gr < mp->granules; ++gr)
    for (uint32_t ch = 0; ch < mp->channels; ++ch)
      ReadGranule(&r, &side.gr[gr][ch], mp->mpeg1);
  return true;
}

// Takes the header when it is one this stream can decode.
bool AcceptHeader(Mp3State *mp, uint32_t h) {
  uint32_t mpeg25 = !(h >> 20 & 1);
  uint32_t mpeg1 = h >> 19 & 1;
  uint32_t layer = h >> 17 & 3;
  uint32_t bitrateIndex = h >> 12 & 15;
  uint32_t freqIndex = h >> 10 & 3;
  uint32_t mode = h >> 6 & 3;
  uint32_t channels = mode == 3 ? 1 : 2;
  // Layer code 1 is Layer III. The two index tests also keep the BITRATES and RATES lookups in
  // range.
  if (bitrateIndex == 15 || freqIndex == 3 || layer != 1)
    return false;
  if (mpeg25 && mpeg1)
    return false;  // a reserved version
  // The first accepted header fixes the format for the life of the state. Bitrate isn't compared,
  // so it may vary from frame to frame, and so may stereo and joint stereo, which both count as
  // two channels.
  if (mp->locked) {
    // Frames of another version or rate, or another channel count, cannot
    // join the PCM the stream has already given out.
    if (mpeg1 != mp->lockMpeg1 || mpeg25 != mp->lockMpeg25 || freqIndex != mp->lockFreqIndex ||
        channels != mp->lockChannels)
      return false;
  } else {
    mp->locked = 1;
    mp->lockMpeg1 = mpeg1;
    mp->lockMpeg25 = mpeg25;
    mp->lockFreqIndex = freqIndex;
    mp->lockChannels = channels;
    mp->lockProtection = h >> 16 & 1;
    mp->lockMode = mode;
    mp->lockFlags = h >> 2 & 3;
  }
  mp->mpeg1 = mpeg1;
  mp->mpeg25 = mpeg25;
  mp->layer = layer;
  mp->protection = h >> 16 & 1;
  mp->bitrateIndex = bitrateIndex;
  mp->freqIndex = freqIndex;
  mp->padding = h >> 9 & 1;
  mp->mode = mode;
  mp->modeExt = h >> 4 & 3;
  mp->channels = channels;
  mp->granules = mpeg1 ? 2 : 1;
  mp->rate = RATES[mpeg1 ? 2 : mpeg25 ? 0 : 1][freqIndex];
  return true;
}

// Finds the next frame from start (-1: the stream position) and reads its
// header and side information.
bool Mp3SyncFrame(Mp3State *mp, int32_t start) {
  uint32_t pos = start < 0 ? mp->pos : (uint32_t)start;
  uint32_t from = pos;
  uint32_t window = 0;  // the last four bytes, the oldest lowest
  uint32_t held = 0;
  for (;;) {
    // A search that runs out here leaves mp->pos untouched, since only an accepted header moves
    // it.
    if (pos >= mp->size || pos - from > SYNC_SEARCH_BYTES)
      return false;
    window = window >> 8 | (uint32_t)mp->data[pos++] << 24;
    // Needs four bytes in hand, then eleven set sync bits: 0xFF in the oldest byte and the top
    // three bits of the next.
    if (++held < 4 || (window & 0xE0FF) != 0xE0FF)
      continue;
    uint32_t h = (window & 0xFF) << 24 | (window >> 8 & 0xFF) << 16 | (window >> 16 & 0xFF) << 8 |
                 window >> 24;
    // After a false sync the window slides on by one byte, so a real header overlapping it is
    // still found.
    if (!AcceptHeader(mp, h))
      continue;
    mp->pos = pos;
    uint32_t headerBytes = 4;
    if (!mp->protection) {
      mp->pos += 2;  // the CRC is not checked
      headerBytes = 6;
    }
    if (!ReadSideInfo(mp))
      return false;
    uint32_t sideBytes = mp->mpeg1 ? (mp->channels == 2 ? 32 : 17) : (mp->channels == 2 ? 17 : 9);
    // For example, MPEG-1 at 128000 and 44100 gives 417 bytes before padding; stereo without a CRC
    // then leaves 417 - 32 - 4 = 381 for main data.
    uint32_t frameBytes =
        BITRATES[mp->mpeg1][mp->bitrateIndex] * (mp->mpeg1 ? 144 : 72) / mp->rate + mp->padding;
    uint32_t overhead = sideBytes + headerBytes;
    // Bitrate index 0 gives a frame size of just the padding, so the result is held at 0 rather
    // than wrapping.
    mp->mainDataBytes = frameBytes > overhead ? frameBytes - overhead : 0;
    return true;
  }
}

}  // namespace

void Mp3Startup() {
  // Repeated calls do nothing until Mp3Shutdown clears the flag.
  if (s_mp3Started)
    return;
  Mp3BuildDecodeTables();
  s_mp3Started = true;
}

void Mp3Shutdown() {
  Mp3FreeDecodeTables();
  s_mp3Started = false;
}

int32_t Mp3Open(Mp3State *mp, const void *data, uint32_t bytes, SndWaveFormat *format) {
  ASSERT(s_mp3Started);
  // Also drops the format lock, so a state can be reused for a stream of another format.
  memset(mp, 0, sizeof(*mp));
  // Only the pointer is kept, so the caller's buffer must outlive the decoding. Null data counts
  // as empty and makes the open return 0.
  mp->data = (const uint8_t *)data;
  mp->size = data ? bytes : 0;
  if (!Mp3SyncFrame(mp, 0))
    return 0;
  // Opening has already read past the first header, so the first Mp3Decode must sync again from
  // byte 0 to output that frame.
  mp->nextStart = 0;
  if (format) {
    format->formatTag = SND_WAVE_FORMAT_PCM;
    format->channels = (uint16_t)mp->channels;
    format->samplesPerSec = mp->rate;
    format->bitsPerSample = 16;
    format->blockAlign = (uint16_t)(mp->channels * 2);
    format->avgBytesPerSec = mp->channels * mp->rate * 2;
    format->extraSize = 0;
  }
  return 1;
}

int32_t Mp3Decode(Mp3State *mp, uint8_t **dstPtr, uint32_t *dstBytes) {
  ASSERT(s_mp3Started);
  ASSERT(mp);
  ASSERT(dstPtr);
  ASSERT(dstBytes);
  int32_t start = mp->nextStart;
  // Later calls carry on from mp->pos.
  mp->nextStart = -1;
  if (!Mp3SyncFrame(mp, start) || !Mp3DecodeFrame(mp))
    return 0;
  uint32_t n = mp->pcmBytes;
  // Tested before the copy, so on -2 the caller's pointer and byte count are unchanged.
  if (n > *dstBytes)
    return -2;
  memcpy(*dstPtr, mp->pcm, n);
  mp->pcmDelivered = n;
  *dstPtr += n;
  *dstBytes -= n;
  return n ? 1 : 0;
}

uint32_t Mp3GetFrameBytes(uint32_t rate, uint32_t channels, uint32_t bytesPerSample) {
  ASSERT_MSG(channels == 1 || channels == 2, "channels==1 || channels==2");
  ASSERT(bytesPerSample == 2);
  // Rates below 32000 belong to MPEG-2 and 2.5, with one granule of 576 samples against two in
  // MPEG-1. Stereo at 44100 gives 1152 * 2 * 2 = 4608 bytes.
  return (rate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
