#include "yv/mission/cli/mcmanifest.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/services/riff.h"
#include "yv/mission/cli/mcconn_internal.h"

namespace {

enum : uint32_t {
  CHUNK_HEADER = 0,
  CHUNK_MASK = 1,
  CHUNK_VERSIONS = 2,
  HEADER_BYTES = 12,
  VERSIONS_BYTES = 4 * MISSION_MANIFEST_MISSIONS,
};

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
  bool ok = headerBytes == HEADER_BYTES && ByteGetLe32(header + 8) == MISSION_MANIFEST_MISSIONS &&
            maskBytes == MISSION_MASK_BYTES && versionBytes == VERSIONS_BYTES;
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

bool MissionCliDecodeManifestList(uint32_t bytes, const void *data, TArray<uint32_t> *ids) {
  const uint8_t *p = (const uint8_t *)data;
  if (bytes < 2)
    return bytes == 0;
  uint32_t count = ByteGetLe16(p);
  if (!count)
    return true;
  if (bytes < 6)
    return false;
  ids->Reserve(count);
  uint32_t id = ByteGetLe32(p + 2);
  ids->Add(id);
  for (uint32_t at = 6; at < bytes;) {
    uint8_t code = p[at++];
    if (code < 254) {
      id += code + 1u;
    } else if (code == 254) {
      if (bytes - at < 2)
        return false;
      id += ByteGetLe16(p + at) + 255u;
      at += 2;
    } else {
      if (bytes - at < 4)
        return false;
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
  if (!ok) {
    Empty(cache, MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED);
    return;
  }
  uint64_t now = TimeGetFileTime();
  if (now > cache->saveTime && now - cache->saveTime > MISSION_MANIFEST_MASK_LIFETIME) {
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

void MissionCliManifestCacheSave(MissionCliManifestCache *cache) {
  const uint32_t both = MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED;
  if ((cache->flags & both) != both)
    return;
  cache->flags &= ~MISSION_CACHE_CHANGED;
  HRiff riff = RiffCreate(MISSION_MANIFEST_CACHE_TYPE);
  TArray<uint8_t> *chunk = RiffChunkWriteLock(riff, CHUNK_HEADER);
  uint8_t *p = chunk->Grow(HEADER_BYTES);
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

void MissionCliManifestCacheClear(MissionCliManifestCache *cache) {
  Empty(cache, MISSION_CACHE_CHANGED);
}

void MissionCliManifestCacheRecord(MissionCliManifestCache *cache, uint32_t missionId,
                                   uint32_t version) {
  ASSERT(missionId < MISSION_MANIFEST_MISSIONS);
  uint8_t bit = (uint8_t)(1u << (missionId % 8));
  if ((cache->mask[missionId / 8] & bit) && cache->versions[missionId] == version)
    return;
  cache->mask[missionId / 8] |= bit;
  cache->versions[missionId] = version;
  cache->flags |= MISSION_CACHE_CHANGED;
}

void MissionCliManifestQueueStep() {
  MissionCliContext *c = MissionCliCurrentContext();
  MissionCliManifestCacheLoadIfNeeded(&c->manifestCache);
  MissionCliManifestQueue *q = &c->manifestQueue;
  if (q->head < q->ids.Count()) {
    uint32_t missionId = q->ids[q->head++];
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
    MissionCliManifestCacheLoadIfNeeded(cache);
    uint32_t missionId = pairs[i][0], version = pairs[i][1];
    // Ids come from the server: one outside the table is skipped, and the
    // queue never holds more than one entry per mission.
    if (missionId >= MISSION_MANIFEST_MISSIONS ||
        q->ids.Count() - q->head >= MISSION_MANIFEST_MISSIONS)
      continue;
    if (cache->versions[missionId] == version)
      MissionCliManifestCacheRecord(cache, missionId, version);
    else
      q->ids.Add(missionId);
  }
  MissionCliManifestCacheSave(cache);
  MissionCliManifestQueueStep();
}

namespace {

void LanguageChanged(uint32_t messageId, uint32_t language) {
  if (language > 10)
    return;
  MissionCliContext *c = MissionCliCurrentContext();
  if (c->playerFlags & PLAYER_FLAG_CONNECTED)
    MissionCliHostOf()->send(messageId, &language, 1);
  MissionCliManifestCache *cache = &c->manifestCache;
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
