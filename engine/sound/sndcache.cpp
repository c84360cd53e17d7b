// The sample cache: entries by file name and variant, loaded from the file
// layer and decoded on the decode thread, shared by every instance, and
// evicted least-recently-used first while over budget.
#include <algorithm>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osansi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/sound/sndcache_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"

namespace {

constexpr uint32_t NAME_CHARS = 260;
// 2-D with pan, pitch control and 3-D buffers are made with different
// capabilities, so each is an entry of its own.
constexpr uint32_t VARIANT_FLAGS = SND_FLAG_2D_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

// Owns the entries. A multimap, because variants of one name share a hash and different names can
// collide.
std::unordered_multimap<uint32_t, CSndCacheImp *> s_entries;
// Entries whose load or waiting instances need another Step. An entry is on this list or on s_lru
// or on neither, never on both; its list and listPos fields say where.
std::list<CSndCacheImp *> s_pending;
// Entries without instances, the longest idle at the front.
std::list<CSndCacheImp *> s_lru;
// The sum of the bytes fields of all entries, so a change to one must be made to the other.
uint32_t s_cacheBytes;
uint32_t s_budget = 0x1000000;

// Erasing makes listPos invalid, so the list field is reset with it; a second call then does
// nothing.
void Unlink(CSndCacheImp *entry) {
  if (entry->list == CSndCacheImp::LIST_PENDING)
    s_pending.erase(entry->listPos);
  else if (entry->list == CSndCacheImp::LIST_LRU)
    s_lru.erase(entry->listPos);
  entry->list = CSndCacheImp::LIST_NONE;
}

// An entry already on the wanted list keeps its place, so repeated calls do not make an idle entry
// look younger.
void LinkTail(CSndCacheImp *entry, decltype(CSndCacheImp::list) list) {
  if (entry->list == list)
    return;
  Unlink(entry);
  std::list<CSndCacheImp *> &target = list == CSndCacheImp::LIST_PENDING ? s_pending : s_lru;
  entry->listPos = target.insert(target.end(), entry);
  entry->list = list;
}

// The hash only narrows the search; the name, ignoring case, and the variant bits decide. Other
// flags are not compared, so a looping request can share an entry that a one-shot created.
CSndCacheImp *Find(const char16_t *name, uint32_t hash, uint32_t flags) {
  auto range = s_entries.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    CSndCacheImp *entry = it->second;
    if ((entry->flags & VARIANT_FLAGS) == (flags & VARIANT_FLAGS) && !StrCmpI(entry->name, name))
      return entry;
  }
  return nullptr;
}

void AddBytes(CSndCacheImp *entry, uint32_t bytes) {
  entry->bytes += bytes;
  s_cacheBytes += bytes;
}

// Clears what it closes, so Destroy can call it again on an entry whose load has already closed
// the file.
void CloseFile(CSndCacheImp *entry) {
  if (entry->data) {
    ASSERT_MSG(entry->file, "m_file");
    FileUnlock(entry->file, entry->data);
    entry->data = nullptr;
    entry->dataBytes = 0;
  }
  HandleCloseSafe(entry->file);
  entry->file = nullptr;
}

// The entry must have no instances left. Its bytes come off the total, and it is erased from
// s_entries by pointer, because other entries can have the same hash.
void Destroy(CSndCacheImp *entry) {
  ASSERT_MSG(entry->instances.empty(), "!m_sounds.Head()");
  if (entry->buffer)
    SndGetDevice()->ReleaseSound(entry->buffer);
  ASSERT_MSG(s_cacheBytes >= entry->bytes, "s_cacheBytes >= m_cacheBytes");
  s_cacheBytes -= entry->bytes;
  CloseFile(entry);
  HandleCloseSafe(entry->script);
  if (entry->decode) {
    HandleClose(entry->decode);
    entry->decode = nullptr;
  }
  if (entry->filter)
    SndFilterReleaseLast(entry->filter);
  Unlink(entry);
  auto range = s_entries.equal_range(entry->hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == entry) {
      s_entries.erase(it);
      break;
    }
  }
  delete entry;
}

// Droppable sounds are skipped under load: one-shots of the lower types.
bool ShouldLoad(const CSndCacheImp *entry) {
  uint32_t type = entry->flags & SND_FLAG_TYPE_MASK;
  bool droppable = !(entry->flags & SND_FLAG_LOOPING) && type <= 2;
  if (!droppable)
    return true;
  // A droppable sound needs both: a type volume of at least 0.01 and fewer pending decodes than
  // the preset allows.
  return SndGetTypeVolume(type) >= 0.01f &&
         SndDecodePendingCount() < SndGetPreset()->maxPendingDecodes;
}

// The load of step A; false while the entry must wait.
bool Load(CSndCacheImp *entry) {
  // Step calls this repeatedly until it returns true. A decode task means that the file stage is
  // over, so later calls go straight to the poll. True means settled, not loaded: valid tells a
  // failed load apart.
  if (!entry->decode) {
    if (!entry->file) {
      entry->valid = 0;
      return true;
    }
    if (!FileIsReadComplete(entry->file))
      return false;
    entry->data = FileLock(entry->file, &entry->dataBytes);
    if (RiffGetType(entry->dataBytes, entry->data) == SND_SCRIPT_CONTAINER_TYPE) {
      // The RIFF is read in place from the locked file data, so it must be closed before CloseFile
      // unlocks them.
      HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, entry->dataBytes, entry->data);
      entry->script = SndScriptLoad(entry->name, riff);
      HandleCloseSafe(riff);
      entry->valid = entry->script != nullptr;
      // Counted before CloseFile, which sets dataBytes to 0.
      AddBytes(entry, entry->dataBytes);
      CloseFile(entry);
      return true;
    }
    // Skipping leaves valid set, so that a later request can reopen the file and try again.
    if (!ShouldLoad(entry)) {
      CloseFile(entry);
      entry->skipped = true;
      return true;
    }
    if (entry->flags & SND_FLAG_METER)
      entry->filter = SndFilterCreate(SND_FILTER_LEVEL);
    // The file stays open and locked for a streamed entry, because SndCacheNewStreamTask starts
    // decodes from the same data. The flag also keeps Step from loading the entry again.
    if (SndShouldStream(entry->data, entry->dataBytes, entry->flags)) {
      entry->flags |= SND_FLAG_STREAMING;
      return true;
    }
    entry->decode =
        SndDecodeStart(entry->file, entry->data, entry->dataBytes, entry->flags, entry->filter);
    if (!entry->decode)
      return true;
  }
  DeviceSound *buffer = nullptr;
  uint32_t bytes = 0;
  SndWaveFormat format = {};
  if (!SndDecodePoll(&entry->decode, &buffer, &bytes, &format))
    return false;
  // A finished decode without a buffer is a failure: the entry becomes invalid and adds no bytes.
  entry->buffer = buffer;
  entry->bufferBytes = buffer ? bytes : 0;
  if (buffer)
    entry->format = format;
  entry->valid = buffer != nullptr;
  AddBytes(entry, entry->bufferBytes);
  CloseFile(entry);
  return true;
}

// Takes an entry as far as it can go now: load it, start the instances that wait for it, then put
// it on the list that fits. An entry that has its data, or is invalid, skips the load.
void Step(CSndCacheImp *entry) {
  bool loading =
      !entry->buffer && !entry->script && !(entry->flags & SND_FLAG_STREAMING) && entry->valid;
  if (loading && !Load(entry)) {
    LinkTail(entry, CSndCacheImp::LIST_PENDING);
    return;
  }
  // The instances that waited for the data.
  std::vector<CSoundImp *> waiting;
  // Swapped out first, because the loop puts instances back into entry->waiting and destroying one
  // may remove it from there.
  waiting.swap(entry->waiting);
  for (CSoundImp *sound : waiting) {
    if (entry->script) {
      sound->StartScript(entry->script);
    } else if (entry->flags & SND_FLAG_STREAMING) {
      // 0 means not ready, so the instance waits for the next step; a negative result is a
      // failure.
      int32_t result = sound->StartStream();
      if (result == 0)
        entry->waiting.push_back(sound);
      else if (result < 0)
        SndDestroyInstance(sound);
    } else if (!sound->Start()) {
      SndDestroyInstance(sound);
    }
  }
  // An entry with instances but none waiting is on neither list, which keeps SndCacheEvict from
  // destroying it while it is in use.
  if (!entry->waiting.empty())
    LinkTail(entry, CSndCacheImp::LIST_PENDING);
  else if (entry->instances.empty())
    LinkTail(entry, CSndCacheImp::LIST_LRU);
  else
    Unlink(entry);
}

void Log(const char16_t *name) {
  uint32_t stream;
  // A name that yields an archive file ID is logged by that number instead of as text.
  if (uint32_t id = ExtractArchiveFileId(name, &stream))
    LogMsg(2, u"Sound '%#08x' not found", id);
  else
    LogMsg(2, u"Sound '%s' not found", name);
}

// A missing file leaves an invalid entry behind, so later requests for the name do not open it
// again until the entry is destroyed.
void OpenFile(CSndCacheImp *entry) {
  entry->file = FileOpen(entry->name, FILE_OPEN_READ, nullptr);
  if (!entry->file) {
    Log(entry->name);
    entry->valid = 0;
  }
}

}  // namespace

// Picks 16, 32 or 64 MiB by physical memory: a totalPhys of 256 gives 16, 384 gives 32 and 512
// gives 64.
void SndCacheSetBudget() {
  OsMemoryStatus status;
  OsGetMemoryStatus(&status);
  if (status.totalPhys < 272)
    s_budget = 0x1000000;
  else if (status.totalPhys < 400)
    s_budget = 0x2000000;
  else
    s_budget = 0x4000000;
}

void SndCacheSetBudgetBytes(uint32_t bytes) { s_budget = bytes; }
uint32_t SndCacheGetBudget() { return s_budget; }

void SndCacheCreateInstance(const char16_t *fileName, CSoundHandle *handle, SndPlayInfo *info) {
  char16_t name[NAME_CHARS];
  StrCopy(name, fileName, NAME_CHARS);
  // Hashed from the copy, so that the hash matches the text the entry stores.
  uint32_t hash = StrHashI(name);
  CSndCacheImp *entry = Find(name, hash, info->flags);
  if (entry) {
    // A single sound that already has an instance is refused without a new one, and handle is not
    // touched.
    if ((info->flags & SND_FLAG_SINGLE) && !entry->instances.empty())
      return;
    // A one-shot skipped while its type was silent or the decoder busy is
    // not dropped for good: this request tries to load it again.
    if (entry->skipped) {
      entry->skipped = false;
      OpenFile(entry);
    }
  } else {
    entry = new CSndCacheImp;
    entry->flags = info->flags;
    entry->hash = hash;
    StrCopy(entry->name, name, NAME_CHARS);
    s_entries.emplace(hash, entry);
    OpenFile(entry);
    LinkTail(entry, CSndCacheImp::LIST_PENDING);
  }
  CSoundImp *sound = SndCreateInstance(entry, handle, info, info->flags);
  // Queued even when the data is ready, because Step is what starts instances. With a cached entry
  // that happens before this function returns.
  entry->waiting.push_back(sound);
  Step(entry);
}

void SndCacheStepPending() {
  // Works on a copy, since Step can take entries off s_pending during the loop.
  std::vector<CSndCacheImp *> pending(s_pending.begin(), s_pending.end());
  for (CSndCacheImp *entry : pending)
    Step(entry);
}

// Only idle entries can go, so the total may stay over budget while the rest are in use. Reaching
// the budget exactly already evicts.
void SndCacheEvict() {
  while (s_cacheBytes >= s_budget && !s_lru.empty())
    Destroy(s_lru.front());
}

void SndCacheFreeSamples() {
  // Script entries stay: their instances restart from the beginning.
  std::vector<CSndCacheImp *> samples;
  // Collected first, because Destroy erases from s_entries. The instances of these entries must be
  // gone by now, as Destroy asserts.
  for (auto &it : s_entries)
    if (!it.second->script)
      samples.push_back(it.second);
  for (CSndCacheImp *entry : samples)
    Destroy(entry);
}

void SndCacheDestroyAll() {
  std::vector<CSndCacheImp *> all;
  for (auto &it : s_entries)
    all.push_back(it.second);
  for (CSndCacheImp *entry : all)
    Destroy(entry);
  // Listed entries are also in s_entries, so destroying them all must empty both lists.
  ASSERT_MSG(s_pending.empty(), "!s_pending.Head()");
  ASSERT_MSG(s_lru.empty(), "!s_lru.Head()");
}

// Returns null while there is no buffer to share. If the device cannot duplicate, the cached
// buffer is given up as well, and only its own bytes come off the entry and the total.
DeviceSound *SndCacheDuplicate(CSndCacheImp *entry) {
  if (!entry->valid || !entry->buffer)
    return nullptr;
  ASSERT_MSG(!(entry->flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
  DeviceSound *copy = SndGetDevice()->DuplicateSound(entry->buffer);
  if (!copy) {
    SndGetDevice()->ReleaseSound(entry->buffer);
    entry->buffer = nullptr;
    s_cacheBytes -= entry->bufferBytes;
    entry->bytes -= entry->bufferBytes;
    entry->bufferBytes = 0;
  }
  return copy;
}

void SndCacheRemoveInstance(CSndCacheImp *entry, CSoundImp *sound) {
  auto it = std::find(entry->instances.begin(), entry->instances.end(), sound);
  if (it != entry->instances.end())
    entry->instances.erase(it);
  // It may still be waiting for data; left there, Step would start an instance that is gone.
  it = std::find(entry->waiting.begin(), entry->waiting.end(), sound);
  if (it != entry->waiting.end())
    entry->waiting.erase(it);
  if (entry->instances.empty())
    LinkTail(entry, CSndCacheImp::LIST_LRU);
}

// Works only while the file is open and locked, as it stays for streamed entries. Each call starts
// a separate task over the same data.
HDecodeTask SndCacheNewStreamTask(CSndCacheImp *entry) {
  if (!entry->valid || !entry->file || !entry->data)
    return nullptr;
  return SndDecodeStart(entry->file, entry->data, entry->dataBytes, entry->flags, entry->filter);
}

// Pair this with SndCacheReleaseStreamBytes for the same size; otherwise the bytes count against
// the budget until the entry is destroyed.
void SndCacheAccountStreamBuffer(CSndCacheImp *entry, uint32_t bytes) { AddBytes(entry, bytes); }

void SndCacheReleaseStreamBytes(CSndCacheImp *entry, uint32_t bytes) {
  // Both counts are unsigned, so releasing more than was added would wrap them to huge values.
  ASSERT_MSG(s_cacheBytes >= bytes, "s_cacheBytes >= m_bufferSize");
  ASSERT_MSG(entry->bytes >= bytes, "m_cacheBytes >= m_bufferSize");
  s_cacheBytes -= bytes;
  entry->bytes -= bytes;
}

// Only entries loaded with SND_FLAG_METER have a filter; for the others the level stays as it was.
void SndCacheMeterStep(CSndCacheImp *entry, uint32_t ms) {
  if (!entry->filter)
    return;
  SndFilterSetStep(entry->filter, ms);
  entry->filter->GetLevel(&entry->level);
}

float SndCacheGetLevel(CSndCacheImp *entry) { return entry->level; }

uint32_t SndCacheBytes() { return s_cacheBytes; }
uint32_t SndCacheScriptBytes() {
  uint32_t bytes = 0;
  for (auto &it : s_entries)
    if (it.second->script)
      bytes += it.second->bytes;
  return bytes;
}

uint32_t SndCacheEntryCount() { return (uint32_t)s_entries.size(); }

// Adds a sample that is already decoded and takes over the caller's reference to buffer, which
// Destroy releases. An entry of the same name and variant is replaced, and must have no instances.
// The new one starts idle on the LRU list, so it can be evicted before its first use.
void SndCacheAddSample(const char16_t *fileName, uint32_t flags, const SndWaveFormat *format,
                       DeviceSound *buffer, uint32_t bytes) {
  uint32_t hash = StrHashI(fileName);
  CSndCacheImp *entry = Find(fileName, hash, flags);
  if (entry) {
    ASSERT(entry->instances.empty());
    Destroy(entry);
  }
  entry = new CSndCacheImp;
  entry->flags = flags & VARIANT_FLAGS;
  entry->hash = hash;
  StrCopy(entry->name, fileName, NAME_CHARS);
  s_entries.emplace(hash, entry);
  entry->format = *format;
  entry->buffer = buffer;
  entry->bufferBytes = bytes;
  AddBytes(entry, bytes);
  LinkTail(entry, CSndCacheImp::LIST_LRU);
}
