// Music: streams from files or the music plug-in, fed by the decode thread.
// One stream sounds at a time; a new request fades the current one out and
// takes its place when it has ended. Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/sound.h"

typedef HHandle HMusic;

constexpr uint32_t SND_MUSIC_MAX_FADE_MS = 3500;

// States of a stream.
enum : uint32_t {
  SND_MUSIC_OPENING = 0,
  SND_MUSIC_LOADING = 1,
  SND_MUSIC_PLAYING = 2,
  SND_MUSIC_STOPPING = 3,
  SND_MUSIC_DONE = 4,
};

// Closing the handle stops its stream. With sound off the handle has none.
HMusic SndMusicCreate(const char16_t *fileName, const SndPlayInfo *info);
void SndMusicSetVolume(HMusic music, float volume);
bool SndMusicExists(HMusic music);
void SndMusicOnTypeVolume(uint32_t type);
// Re-sends the current stream's volume (window focus changed).
void SndMusicRecomputeVolume();
void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3);
void SndMusicSetMode(int32_t mode);
void SndMusicSetContext(int32_t context);
// Fades the current stream over at most 3500 ms; destroys the others.
void SndMusicStop(uint32_t fadeMs);
void SndMusicStopAll();
void SndMusicDestroyAll();
// Every frame: steps the current stream.
void SndMusicUpdate();

// For tests: the streams, current first.
uint32_t SndMusicCount();
uint32_t SndMusicCurrentState();  // SND_MUSIC_DONE + 1 when there is none
const char16_t *SndMusicCurrentName();
DeviceSound *SndMusicCurrentBuffer();
uint32_t SndMusicCurrentFade();
