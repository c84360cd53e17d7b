// The sample cache: one entry per sound file and variant in use, holding
// the decoded buffer that every instance duplicates, or for large files the
// open file each instance streams from. Loads run asynchronously (the file
// read, then the decode thread); unused entries are evicted oldest first
// while the cache is over its budget. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "base/rtl/file.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndscript_internal.h"
#include "engine/sound/sound.h"

class CSoundImp;
class CSoundHandle;

struct CSndCacheImp {
  std::vector<CSoundImp *> instances;
  // Instances made but not yet started.
  std::vector<CSoundImp *> waiting;
  HFile file = nullptr;  // while loading or streaming
  int32_t valid = 1;
  // Not loaded under load: the next request opens the file again.
  bool skipped = false;
  SndWaveFormat format = {};
  uint32_t flags = 0;  // of the request that made the entry
  DeviceSound *buffer = nullptr;
  uint32_t bytes = 0;  // counted against the budget
  HSndScriptCode script = nullptr;  // when the file is a sound script
  const void *data = nullptr;  // locked while loading or streaming
  uint32_t dataBytes = 0;
  uint32_t bufferBytes = 0;
  HDecodeTask decode = nullptr;
  SndFilter *filter = nullptr;
  float level = 0.0f;
  uint32_t hash = 0;
  // Membership of the pending list or the LRU list (never both).
  enum { LIST_NONE, LIST_PENDING, LIST_LRU } list = LIST_NONE;
  std::list<CSndCacheImp *>::iterator listPos;
  char16_t name[260] = {};
};

// From physical memory: 16, 32 or 64 MiB.
void SndCacheSetBudget();
void SndCacheSetBudgetBytes(uint32_t bytes);
uint32_t SndCacheGetBudget();

// Makes and starts the instance of a play request; the handle may be null.
void SndCacheCreateInstance(const char16_t *fileName, CSoundHandle *handle, SndPlayInfo *info);
// Every frame: advances the loads and starts the instances that waited.
void SndCacheStepPending();
// Every frame: destroys unused entries, oldest first, while over budget.
void SndCacheEvict();
// Destroys every entry that is not a script.
void SndCacheFreeSamples();
void SndCacheDestroyAll();

// A new reference for one instance: a duplicate of the entry's buffer. On
// failure the entry drops its own buffer.
DeviceSound *SndCacheDuplicate(CSndCacheImp *entry);
void SndCacheRemoveInstance(CSndCacheImp *entry, CSoundImp *sound);
// Streaming entries: a task per instance, and its buffer's bytes counted.
HDecodeTask SndCacheNewStreamTask(CSndCacheImp *entry);
void SndCacheAccountStreamBuffer(CSndCacheImp *entry, uint32_t bytes);
void SndCacheReleaseStreamBytes(CSndCacheImp *entry, uint32_t bytes);
// Advances the entry's level filter by ms and keeps its level.
void SndCacheMeterStep(CSndCacheImp *entry, uint32_t ms);
// The metered output level of the entry's file (0 without metering).
float SndCacheGetLevel(CSndCacheImp *entry);
uint32_t SndCacheBytes();
// Bytes of the script entries, which SndCacheFreeSamples keeps.
uint32_t SndCacheScriptBytes();
uint32_t SndCacheEntryCount();

// An entry that is decoded already, for the variant of flags (the bits
// 0x700); it takes the buffer's reference. For tests of the layers above.
void SndCacheAddSample(const char16_t *fileName, uint32_t flags, const SndWaveFormat *format,
                       DeviceSound *buffer, uint32_t bytes);
