// The sample cache as far as instances need it: entries by file name whose
// decoded buffer is supplied from outside until files are decoded here.
#include <algorithm>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"

namespace {

std::vector<CSndCacheImp *> s_entries;
uint32_t s_bytes;

CSndCacheImp *Find(const char16_t *fileName) {
  for (CSndCacheImp *entry : s_entries)
    if (!StrCmpI(entry->name, fileName))
      return entry;
  return nullptr;
}

}  // namespace

void SndCacheAddSample(const char16_t *fileName, const SndWaveFormat *format, DeviceSound *buffer,
                       uint32_t bytes) {
  CSndCacheImp *entry = Find(fileName);
  if (!entry) {
    entry = new CSndCacheImp;
    s_entries.push_back(entry);
  } else if (entry->buffer) {
    SndGetDevice()->ReleaseSound(entry->buffer);
    s_bytes -= entry->bytes;
  }
  StrCopy(entry->name, fileName, (uint32_t)(sizeof(entry->name) / sizeof(entry->name[0])));
  entry->format = *format;
  entry->buffer = buffer;
  entry->bytes = bytes;
  s_bytes += bytes;
}

void SndCacheCreateInstance(const char16_t *fileName, CSoundHandle *handle, SndPlayInfo *info) {
  CSndCacheImp *entry = Find(fileName);
  if (!entry) {
    LogMsg(2, u"Sound: file not found '%s'", fileName);
    return;
  }
  CSoundImp *sound = SndCreateInstance(entry, handle, info, info->flags);
  if (!sound->Start())
    SndDestroyInstance(sound);
}

DeviceSound *SndCacheDuplicate(CSndCacheImp *entry) {
  if (!entry->buffer)
    return nullptr;
  DeviceSound *copy = SndGetDevice()->DuplicateSound(entry->buffer);
  if (!copy) {
    SndGetDevice()->ReleaseSound(entry->buffer);
    entry->buffer = nullptr;
    s_bytes -= entry->bytes;
    entry->bytes = 0;
  }
  return copy;
}

void SndCacheRemoveInstance(CSndCacheImp *entry, CSoundImp *sound) {
  auto it = std::find(entry->instances.begin(), entry->instances.end(), sound);
  if (it != entry->instances.end())
    entry->instances.erase(it);
}

float SndCacheGetLevel(CSndCacheImp *) { return 0.0f; }

uint32_t SndCacheBytes() { return s_bytes; }

void SndCacheDestroyAll() {
  for (CSndCacheImp *entry : s_entries) {
    if (entry->buffer)
      SndGetDevice()->ReleaseSound(entry->buffer);
    s_bytes -= entry->bytes;
    delete entry;
  }
  s_entries.clear();
}
