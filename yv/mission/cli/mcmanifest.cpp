/*
 * Receives lists of file ids from the server, turns them into download requests, and keeps an
 * on-disk record of which version of each mission's content is held. Phase and data messages fill
 * two byte buffers. The complete message decodes them, weighs the new manifest against a running
 * one by priority, and requests the files; the completion callback then records the version and
 * may ask for the next queued mission. All of this works on the current context's cache, queue and
 * download state. The cache must be loaded before it is changed, because saving skips an unloaded
 * one.
 */
#include "yv/mission/cli/mcmanifest.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/services/riff.h"
#include "yv/mission/cli/mcconn_internal.h"

namespace {

// Chunk numbers and sizes of the cache file. The header's 12 bytes are the 8-byte save time and
// the 4-byte mission count; the versions take 4 * 877 = 3508 bytes.
enum : uint32_t {
  CHUNK_HEADER = 0,
  CHUNK_MASK = 1,
  CHUNK_VERSIONS = 2,
  HEADER_BYTES = 12,
  VERSIONS_BYTES = 4 * MISSION_MANIFEST_MISSIONS,
};

// The flags are replaced, not merged, so a caller that leaves out MISSION_CACHE_LOADED makes the
// next LoadIfNeeded read the file again.
void Empty(MissionCliManifestCache *cache, uint32_t flags) {
  memset(cache, 0, sizeof(*cache));
  cache->flags = flags;
}

// Takes the cache from a container's bytes; false when they are not one.
bool Parse(MissionCliManifestCache *cache, uint32_t bytes, const void *data) {
  if (RiffGetType(bytes, data) != MISSION_MANIFEST_CACHE_TYPE)
    return false;
  HRiff riff = RiffOpen(0, bytes, data);
  if (!riff)
    return false;
  uint32_t headerBytes = 0, maskBytes = 0, versionBytes = 0;
  const uint8_t *header = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_HEADER, &headerBytes);
  const uint8_t *mask = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_MASK, &maskBytes);
  const uint8_t *versions = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_VERSIONS, &versionBytes);
  // The size test comes first and short-circuits, so the mission count is not read from an absent
  // or short header. A file written for another number of missions is refused as a whole.
  bool ok = headerBytes == HEADER_BYTES && ByteGetLe32(header + 8) == MISSION_MANIFEST_MISSIONS &&
            maskBytes == MISSION_MASK_BYTES && versionBytes == VERSIONS_BYTES;
  // The cache is touched only after all three chunks have passed, so a refused file leaves no
  // half-filled cache. The copy has to happen here, while the chunks are still locked.
  if (ok) {
    cache->saveTime = ByteGetLe64(header);
    memcpy(cache->mask, mask, MISSION_MASK_BYTES);
    for (uint32_t i = 0; i < MISSION_MANIFEST_MISSIONS; ++i)
      cache->versions[i] = ByteGetLe32(versions + 4 * i);
  }
  // Only chunks that exist were locked.
  if (header)
    RiffChunkReadUnlock(riff, CHUNK_HEADER);
  if (mask)
    RiffChunkReadUnlock(riff, CHUNK_MASK);
  if (versions)
    RiffChunkReadUnlock(riff, CHUNK_VERSIONS);
  HandleClose(riff);
  return ok;
}

}  // namespace

// The count only sizes the reservation; the bytes decide how many ids come out. For 03 00, 64 00
// 00 00, 00, fe 02 01 the first id is 100, code 0 adds 1 for 101, and code 254 adds 0x0102 + 255 =
// 513 for 614.
bool MissionCliDecodeManifestList(uint32_t bytes, const void *data, TArray<uint32_t> *ids) {
  const uint8_t *p = (const uint8_t *)data;
  // No bytes at all is a valid empty list, while a single byte cannot hold the count.
  if (bytes < 2)
    return bytes == 0;
  uint32_t count = ByteGetLe16(p);
  if (!count)
    return true;
  // A non-zero count needs the first id too: 2 + 4 bytes.
  if (bytes < 6)
    return false;
  ids->Reserve(count);
  uint32_t id = ByteGetLe32(p + 2);
  ids->Add(id);
  for (uint32_t at = 6; at < bytes;) {
    uint8_t code = p[at++];
    // Codes 0 to 253 stand for steps of 1 to 254, so a one-byte code cannot repeat an id.
    if (code < 254) {
      id += code + 1u;
    } else if (code == 254) {
      // The position is at most the size here, so the unsigned subtraction cannot wrap.
      if (bytes - at < 2)
        return false;
      // The bias of 255 carries on where the one-byte steps end at 254.
      id += ByteGetLe16(p + at) + 255u;
      at += 2;
    } else {
      if (bytes - at < 4)
        return false;
      // The 32-bit step has no bias: 10 with a step of 0x10 gives 26.
      id += ByteGetLe32(p + at);
      at += 4;
    }
    ids->Add(id);
  }
  return true;
}

void MissionCliManifestCacheLoad(MissionCliManifestCache *cache) {
  Empty(cache, 0);
  bool ok = false;
  HFile file = FileOpenId(MISSION_MANIFEST_CACHE_FILE_ID, FILE_OPEN_READ, nullptr);
  if (file) {
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    if (data) {
      ok = Parse(cache, bytes, data);
      FileUnlock(file, data);
    }
    HandleClose(file);
  }
  // A missing file and a refused one end alike: an empty cache marked changed, so that the next
  // save writes a good file.
  if (!ok) {
    Empty(cache, MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED);
    return;
  }
  // The first comparison keeps the unsigned difference from wrapping when the clock stands before
  // the save time; the mask is then kept. An age of exactly one day is kept as well.
  uint64_t now = TimeGetFileTime();
  if (now > cache->saveTime && now - cache->saveTime > MISSION_MANIFEST_MASK_LIFETIME) {
    // Only the mask expires. The versions stay, so when the server names the same version again,
    // MissionCliOnManifestVersions sets the bit back without a download.
    memset(cache->mask, 0, sizeof(cache->mask));
    cache->saveTime = now;
    cache->flags = MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED;
  } else {
    cache->flags = MISSION_CACHE_LOADED;
  }
}

void MissionCliManifestCacheLoadIfNeeded(MissionCliManifestCache *cache) {
  if (!(cache->flags & MISSION_CACHE_LOADED))
    MissionCliManifestCacheLoad(cache);
}

// Both flags are required. After MissionCliManifestCacheClear the cache is marked changed but not
// loaded, and writing it would replace the file's content with zeros.
void MissionCliManifestCacheSave(MissionCliManifestCache *cache) {
  const uint32_t both = MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED;
  if ((cache->flags & both) != both)
    return;
  cache->flags &= ~MISSION_CACHE_CHANGED;
  HRiff riff = RiffCreate(MISSION_MANIFEST_CACHE_TYPE);
  TArray<uint8_t> *chunk = RiffChunkWriteLock(riff, CHUNK_HEADER);
  uint8_t *p = chunk->Grow(HEADER_BYTES);
  // The save time is written as it stands, so saving does not restart the mask's day.
  BytePutLe64(p, cache->saveTime);
  BytePutLe32(p + 8, MISSION_MANIFEST_MISSIONS);
  RiffChunkWriteUnlock(riff, CHUNK_HEADER);
  chunk = RiffChunkWriteLock(riff, CHUNK_MASK);
  chunk->Append(cache->mask, MISSION_MASK_BYTES);
  RiffChunkWriteUnlock(riff, CHUNK_MASK);
  chunk = RiffChunkWriteLock(riff, CHUNK_VERSIONS);
  p = chunk->Grow(VERSIONS_BYTES);
  for (uint32_t i = 0; i < MISSION_MANIFEST_MISSIONS; ++i)
    BytePutLe32(p + 4 * i, cache->versions[i]);
  RiffChunkWriteUnlock(riff, CHUNK_VERSIONS);
  TArray<uint8_t> bytes;
  RiffWrite(riff, &bytes);
  HandleClose(riff);
  HFile file = FileOpenId(MISSION_MANIFEST_CACHE_FILE_ID, FILE_OPEN_WRITE, nullptr);
  if (!file)
    return;  // the save is lost; the next one writes it all again
  FileWrite(file, bytes.Ptr(), bytes.Count());
  HandleClose(file);
}

// Without the loaded flag the zeros here cannot reach the file, and they are replaced by the
// file's content at the next use.
void MissionCliManifestCacheClear(MissionCliManifestCache *cache) {
  Empty(cache, MISSION_CACHE_CHANGED);
}

void MissionCliManifestCacheRecord(MissionCliManifestCache *cache, uint32_t missionId,
                                   uint32_t version) {
  ASSERT(missionId < MISSION_MANIFEST_MISSIONS);
  // Mission 876 is bit 4 of byte 109, since 876 = 109 * 8 + 4; the 112 mask bytes have room for
  // 896 bits.
  uint8_t bit = (uint8_t)(1u << (missionId % 8));
  // The bit is tested along with the version, because a version can match while the bit is clear:
  // after the mask expired, or for version 0 in an empty cache.
  if ((cache->mask[missionId / 8] & bit) && cache->versions[missionId] == version)
    return;
  cache->mask[missionId / 8] |= bit;
  cache->versions[missionId] = version;
  cache->flags |= MISSION_CACHE_CHANGED;
}

// Sends one message per call. The chain goes on from MissionCliManifestDownloadDone, which calls
// this again after a manifest of type 3, until the queue is empty and the mask goes out.
void MissionCliManifestQueueStep() {
  MissionCliContext *c = MissionCliCurrentContext();
  MissionCliManifestCacheLoadIfNeeded(&c->manifestCache);
  MissionCliManifestQueue *q = &c->manifestQueue;
  if (q->head < q->ids.Count()) {
    uint32_t missionId = q->ids[q->head++];
    // Taken entries stay in the array in front of head until the last one is taken; then both
    // start over. The id was copied out first, so it outlives the reset.
    if (q->head == q->ids.Count()) {
      q->ids.SetCount(0);
      q->head = 0;
    }
    MissionCliHostOf()->send(MISSION_SEND_MANIFEST_REQUEST, &missionId, 1);
    return;
  }
  MissionCliHostOf()->sendBytes(MISSION_SEND_MISSION_MASK, c->manifestCache.mask,
                                MISSION_MASK_BYTES);
}

void MissionCliOnManifestVersions(const uint32_t (*pairs)[2], uint32_t count) {
  MissionCliContext *c = MissionCliCurrentContext();
  MissionCliManifestCache *cache = &c->manifestCache;
  MissionCliManifestQueue *q = &c->manifestQueue;
  if (count > MISSION_MANIFEST_VERSION_PAIRS)
    count = MISSION_MANIFEST_VERSION_PAIRS;
  for (uint32_t i = 0; i < count; ++i) {
    // Needed before the comparison below, which would otherwise run against the zeros of a cleared
    // cache. After the first pass it does nothing.
    MissionCliManifestCacheLoadIfNeeded(cache);
    uint32_t missionId = pairs[i][0], version = pairs[i][1];
    // Ids come from the server: one outside the table is skipped, and the
    // queue never holds more than one entry per mission.
    if (missionId >= MISSION_MANIFEST_MISSIONS ||
        q->ids.Count() - q->head >= MISSION_MANIFEST_MISSIONS)
      continue;
    // Recording an equal version is not idle: it sets the mask bit again if that was cleared.
    if (cache->versions[missionId] == version)
      MissionCliManifestCacheRecord(cache, missionId, version);
    else
      q->ids.Add(missionId);
  }
  // Saved before the step, so newly set bits are on file by the time the mask is sent.
  MissionCliManifestCacheSave(cache);
  MissionCliManifestQueueStep();
}

namespace {

void LanguageChanged(uint32_t messageId, uint32_t language) {
  if (language > 10)
    return;
  MissionCliContext *c = MissionCliCurrentContext();
  // The server is told only while connected, but the cache is changed in either case.
  if (c->playerFlags & PLAYER_FLAG_CONNECTED)
    MissionCliHostOf()->send(messageId, &language, 1);
  MissionCliManifestCache *cache = &c->manifestCache;
  // The file must be read first: the save below skips an unloaded cache, and a later load would
  // overwrite the cleared mask.
  MissionCliManifestCacheLoadIfNeeded(cache);
  memset(cache->mask, 0, sizeof(cache->mask));
  cache->saveTime = TimeGetFileTime();
  cache->flags |= MISSION_CACHE_CHANGED;
  MissionCliManifestCacheSave(cache);
}

}  // namespace

void MissionCliSetPrimaryLanguage(uint32_t language) {
  LanguageChanged(MISSION_SEND_TEXT_LANGUAGE, language);
}

void MissionCliSetAlternateLanguage(uint32_t language) {
  LanguageChanged(MISSION_SEND_AUDIO_LANGUAGE, language);
}

// ---------------------------------------------------------------------------
// Manifest download

namespace {

// How a manifest type is handled: flags go to dnRequestFiles, priority settles conflicts with a
// running manifest, callback says whether completion is reported, and list is passed on to
// dnAddCompletion.
struct ManifestType {
  uint32_t flags;
  uint32_t priority;
  bool callback;
  uint32_t list;
};
// Indexed by the manifest type. Row 3 alone carries the low-priority bit (9 = 8 + 1) and has the
// lowest priority.
constexpr ManifestType MANIFEST_TYPE_ROWS[MANIFEST_TYPES] = {
    {3, 3, true, 1},
    {0x11, 2, true, 1},
    {1, 3, false, 1},
    {9, 1, true, 0},
};

const uint32_t LOW_PRIORITY_FLAG = 8;

void Fault(const char *text) {
  if (MissionCliHostOf()->log)
    MissionCliHostOf()->log(2, text);
}

void EmptyBuffers(MissionCliDownload *d) {
  d->buffers[0].SetCount(0);
  d->buffers[1].SetCount(0);
}

// Both values lie one past their valid range. The mission id is what makes a late
// MissionCliManifestDownloadDone return early.
void SetNoneActive(MissionCliDownload *d) {
  d->activeType = MANIFEST_TYPES;
  d->missionId = MISSION_MANIFEST_MISSIONS;
  d->version = 0;
}

// The completion is removed before the cancel, so that cancelling cannot report the stopped
// manifest as finished and record its version.
void StopActive(MissionCliDownload *d) {
  const MissionCliHost *h = MissionCliHostOf();
  h->dnRemoveCompletion(MissionCliManifestDownloadDone);
  h->dnCancelAll();
  SetNoneActive(d);
}

// Binary search over the half-open range lo to hi. It relies on the ascending order that
// MissionCliBuildSkillEffectFiles gives its set; an empty set yields false.
bool Contains(const TArray<uint32_t> &sorted, uint32_t id) {
  uint32_t lo = 0, hi = sorted.Count();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (sorted[mid] < id)
      lo = mid + 1;
    else if (sorted[mid] > id)
      hi = mid;
    else
      return true;
  }
  return false;
}

}  // namespace

// Sets fields only; unlike StopActive it cancels nothing in the download module.
void MissionCliManifestReset(MissionCliDownload *download) {
  download->phase = MANIFEST_PHASE_NONE;
  SetNoneActive(download);
}

bool MissionCliOnManifestPhase(uint32_t phase) {
  MissionCliDownload *d = &MissionCliCurrentContext()->download;
  // The phase indexes the two buffers, so MANIFEST_PHASE_NONE, which is 2, is refused as well.
  if (phase > 1) {
    Fault("Invalid manifest phase");
    return false;
  }
  // Beginning a phase again drops what it had gathered; the other buffer is left alone.
  d->buffers[phase].SetCount(0);
  d->phase = phase;
  return true;
}

bool MissionCliOnManifestData(uint32_t bytes, const void *data) {
  MissionCliDownload *d = &MissionCliCurrentContext()->download;
  if (d->phase == MANIFEST_PHASE_NONE) {
    Fault("Manifest data outside a manifest phase");
    return false;
  }
  // No list is longer than its 16-bit count allows.
  TArray<uint8_t> *buffer = &d->buffers[d->phase];
  // Compared by subtraction because adding the count to a huge size could wrap. The buffer cannot
  // exceed the maximum, so the right side does not wrap.
  if (bytes > MISSION_MANIFEST_LIST_MAX - buffer->Count()) {
    Fault("Manifest data too long");
    return false;
  }
  buffer->Append((const uint8_t *)data, bytes);
  return true;
}

bool MissionCliOnManifestComplete(uint32_t type, uint32_t missionId, uint32_t version) {
  MissionCliContext *c = MissionCliCurrentContext();
  MissionCliDownload *d = &c->download;
  const MissionCliHost *h = MissionCliHostOf();
  // The mission id indexes the cache's versions and mask.
  if (c->map == MISSION_MAPS || type >= MANIFEST_TYPES || missionId >= MISSION_MANIFEST_MISSIONS) {
    Fault("Manifest without a map, or of an unknown type or mission");
    EmptyBuffers(d);
    d->phase = MANIFEST_PHASE_NONE;
    return false;
  }
  const ManifestType &row = MANIFEST_TYPE_ROWS[type];
  // Dropped, not postponed. The result is true because the server did nothing wrong, and false
  // would end the connection.
  if ((row.flags & LOW_PRIORITY_FLAG) && h->dnIsLowPriorityHeld()) {
    EmptyBuffers(d);
    return true;
  }
  if (d->activeType != MANIFEST_TYPES) {
    uint32_t active = MANIFEST_TYPE_ROWS[d->activeType].priority;
    // Equal priority falls through both branches: the running download goes on and the new one is
    // requested beside it.
    if (row.priority > active) {
      StopActive(d);
    } else if (row.priority < active) {
      EmptyBuffers(d);
      return true;
    }
  }
  TArray<uint32_t> files, composites;
  // Buffer 1 holds the files and buffer 0 the composites. Both are emptied only after decoding,
  // which reads straight from them.
  bool ok = MissionCliDecodeManifestList(d->buffers[1].Count(), d->buffers[1].Ptr(), &files) &&
            MissionCliDecodeManifestList(d->buffers[0].Count(), d->buffers[0].Ptr(), &composites);
  EmptyBuffers(d);
  d->phase = MANIFEST_PHASE_NONE;
  if (!ok) {
    Fault("Manifest list runs past its end");
    return false;
  }
  if (type == 0 && c->map == MISSION_MAP_OUTPOST)
    h->compositeBaseFiles(&files);
  for (uint32_t i = 0; i < composites.Count(); ++i)
    h->compositeFiles(composites[i], &files);
  // Runs after the composites were expanded, so their files are matched too. Type 2 is left out;
  // it registers no completion that could announce them.
  if (type != 2 && c->map == MISSION_MAP_GAME) {
    for (uint32_t i = 0; i < files.Count(); ++i)
      if (Contains(c->skillEffectFiles, files[i]))
        d->skillFiles.Add(files[i]);
  }
  // Set before the completion is registered, since the callback reads these fields.
  d->version = version;
  d->missionId = missionId;
  d->activeType = type;
  h->dnRequestFiles(files.Count(), files.Ptr(), row.flags);
  if (row.callback)
    h->dnAddCompletion(MissionCliManifestDownloadDone, row.list);
  return true;
}

void MissionCliManifestDownloadDone() {
  MissionCliContext *c = MissionCliCurrentContext();
  MissionCliDownload *d = &c->download;
  const MissionCliHost *h = MissionCliHostOf();
  // Copied out before the state is reset, so code reached through the broadcast or the sends below
  // already finds no manifest active.
  uint32_t type = d->activeType;
  uint32_t missionId = d->missionId, version = d->version;
  SetNoneActive(d);
  if (missionId >= MISSION_MANIFEST_MISSIONS)
    return;  // stopped before it finished
  if (type == 3) {
    MissionCliManifestCacheLoadIfNeeded(&c->manifestCache);
    MissionCliManifestCacheRecord(&c->manifestCache, missionId, version);
    MissionCliManifestCacheSave(&c->manifestCache);
    MissionCliManifestQueueStep();
  } else if (type == 0) {
    // For type 0 the version is recorded on a game map only, while the done message further down
    // goes out on other maps too.
    if (c->map == MISSION_MAP_GAME) {
      MissionCliManifestCacheLoadIfNeeded(&c->manifestCache);
      MissionCliManifestCacheRecord(&c->manifestCache, missionId, version);
      MissionCliManifestCacheSave(&c->manifestCache);
      // The notice points into skillFiles, so the list may be cleared only after the broadcast.
      if (d->skillFiles.Count()) {
        struct {
          uint32_t count;
          const uint32_t *ids;
        } notice = {d->skillFiles.Count(), d->skillFiles.Ptr()};
        h->broadcast(UI_MSG_MISSION_SKILL_FILES, &notice);
        d->skillFiles.Clear();
      }
    }
    h->send(MISSION_SEND_MANIFEST_DONE, nullptr, 0);
  }
}

// The order matters: the save needs the loaded flag, which the clear takes away.
void MissionCliManifestStopAndSave() {
  MissionCliContext *c = MissionCliCurrentContext();
  if (c->download.activeType != MANIFEST_TYPES)
    StopActive(&c->download);
  MissionCliManifestCacheSave(&c->manifestCache);
  MissionCliManifestCacheClear(&c->manifestCache);
}

void MissionCliBuildSkillEffectFiles(MissionCliContext *c) {
  TArray<uint32_t> *set = &c->skillEffectFiles;
  // A filled set is kept, so repeated calls cost nothing.
  if (set->Count())
    return;
  const MissionCliHost *h = MissionCliHostOf();
  set->Reserve(2 * MISSION_SKILLS);
  for (uint32_t skill = 0; skill < MISSION_SKILLS; ++skill) {
    for (uint32_t word : {MISSION_SKILL_WORD_EFFECT, MISSION_SKILL_WORD_EFFECT2}) {
      uint32_t id = h->skillWord(skill, word);
      // A zero word names no file.
      if (id)
        set->Add(id);
    }
  }
  // Sorting serves the binary search in Contains and brings duplicates side by side for the pass
  // below.
  std::sort(set->Ptr(), set->Ptr() + set->Count());
  uint32_t kept = 0;
  // Compacts in place; kept never passes i. From 5, 5, 9 the second 5 is skipped and 9 moves to
  // index 1, leaving a count of 2.
  for (uint32_t i = 0; i < set->Count(); ++i)
    if (!kept || (*set)[kept - 1] != (*set)[i])
      (*set)[kept++] = (*set)[i];
  set->SetCount(kept);
}
