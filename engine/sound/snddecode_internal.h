// The decode thread "DsDecodeThread" and its tasks: whole-file decodes into
// device buffers, streams kept fed from a file or the music plug-in, and
// fade-outs of stopped sounds. The sound file format: an optional 11-byte
// header "QMP" with two trims, then MPEG audio.
//
// Threads: every call here is the main thread's; the tasks run on the
// decode thread and reach the device only.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/sound/sndfile.h"
#include "engine/sound/sndfilter.h"
#include "platform/sound/snddev.h"

typedef HHandle HDecodeTask;

// Larger files stream unless they must loop without the encoder's gap.
constexpr uint32_t SND_STREAM_MIN_BYTES = 0x40000;
constexpr uint32_t SND_STREAM_CHUNKS = 152;
constexpr uint32_t SND_DECODE_BLOCK_BYTES = 4608;

// ---------------------------------------------------------------------------
// The sound file format

bool SndShouldStream(const void *data, uint32_t bytes, uint32_t flags);

// ---------------------------------------------------------------------------
// Seams

// The MPEG audio decoder, Mp3Open and Mp3Decode unless replaced. A state is bound to data by open (which fills the
// format when given); decode writes one frame at *dst, advancing *dst and
// lowering *dstBytes, and returns 1 for PCM, 0 at the end or for a frame of
// no samples, -2 when the frame does not fit.
struct SndDecoderProcs {
  void (*startup)();
  void *(*create)();
  void (*destroy)(void *state);
  int32_t (*open)(void *state, const void *data, uint32_t bytes, SndWaveFormat *format);
  int32_t (*decode)(void *state, uint8_t **dst, uint32_t *dstBytes);
  uint32_t (*frameBytes)(uint32_t rate, uint32_t channels, uint32_t bytesPerSample);
};
// Null puts back the MP3 decoder.
void SndSetDecoder(const SndDecoderProcs *procs);

// The music plug-in as its streams use it. A token names one started
// stream; getData returns the bytes written (0 at the end).
struct SndMusicParams {
  uint32_t one;
  int32_t mode;
  int32_t context;
  int32_t p1, p2, p3;
};
struct SndMusicPluginProcs {
  void (*load)();
  void (*unload)();
  void *(*start)(const SndMusicParams *params);  // null when it does not start
  void (*stop)(void *token);
  int32_t (*getFormat)(void *token, SndWaveFormat *format);  // 0 on failure
  uint32_t (*getData)(void *token, void *dst, uint32_t bytes);
  int32_t (*getVolume)(void *token);  // mB
};
// Null puts back the bridge to the configured plug-in (sndplugin_internal.h).
void SndSetMusicPlugin(const SndMusicPluginProcs *procs);
const SndMusicPluginProcs *SndGetMusicPlugin();

// ---------------------------------------------------------------------------
// The thread

// With the result of the device's Init.
bool SndDecodeThreadStart(int32_t initResult);
// Ends the thread and destroys every task.
void SndDecodeThreadStop();
bool SndDecodeIsRunning();
// Whole decodes take this many 4608-byte steps per pass (0 pauses them).
void SndDecodeSetChunksPerRun(uint32_t chunks);

// ---------------------------------------------------------------------------
// Tasks

// A whole decode, or with SND_FLAG_STREAMING a stream. The task keeps its
// own duplicate of the file; the filter may be null.
HDecodeTask SndDecodeStart(HFile file, const void *data, uint32_t bytes, uint32_t flags,
                           SndFilter *filter);
HDecodeTask SndDecodeStartPlugin(void *token);
// Fades the buffer out over ms from millibels and then releases it; the
// task holds its own reference.
void SndDecodeFadeOut(DeviceSound *buffer, int32_t millibels, uint32_t ms);
// False while the task works. True when done: *buffer carries a new
// reference (null when the task made none) and the handle is closed and
// zeroed, except for a stream that feeds its buffer.
bool SndDecodePoll(HDecodeTask *handle, DeviceSound **buffer, uint32_t *bytes,
                   SndWaveFormat *format);
// Called when the task is destroyed; at once when it already is.
typedef void (*SndDecodeCompletionProc)(void *param);
void SndDecodeSetCompletion(HDecodeTask handle, SndDecodeCompletionProc proc, void *param);
// Destroys finished tasks nobody waits for; at most every 166 ms.
void SndDecodeCollect();
// Whole decodes created and not yet destroyed.
uint32_t SndDecodePendingCount();
