// The sample cache as the instances see it: one entry per sound file, with
// its wave format, the decoded buffer that instances duplicate, and the
// instances made from it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound/sound.h"

class CSoundImp;
class CSoundHandle;

struct CSndCacheImp {
  char16_t name[260];
  SndWaveFormat format;
  DeviceSound *buffer;  // the cache's own reference; null once the device refused a duplicate
  uint32_t bytes;
  std::vector<CSoundImp *> instances;
};

// Makes and starts the instance of a play request; the handle may be null.
void SndCacheCreateInstance(const char16_t *fileName, CSoundHandle *handle, SndPlayInfo *info);
// A new reference for one instance: a duplicate of the entry's buffer. On
// failure the entry drops its own buffer.
DeviceSound *SndCacheDuplicate(CSndCacheImp *entry);
void SndCacheRemoveInstance(CSndCacheImp *entry, CSoundImp *sound);
// The metered output level of the entry's file (0 without metering).
float SndCacheGetLevel(CSndCacheImp *entry);
uint32_t SndCacheBytes();
// Releases every buffer and forgets every entry.
void SndCacheDestroyAll();

// Until files are decoded here, the test or caller supplies each file's
// decoded buffer: the entry takes the reference.
void SndCacheAddSample(const char16_t *fileName, const SndWaveFormat *format, DeviceSound *buffer,
                       uint32_t bytes);
