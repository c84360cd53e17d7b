// Map manifests: the id lists the server sends, and the cache in archive
// file 5 of which missions' content the client holds in which version.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  MISSION_MANIFEST_MISSIONS = 877,
  MISSION_MASK_BYTES = 112,
  MISSION_MANIFEST_CACHE_FILE_ID = 5,
  MISSION_MANIFEST_CACHE_TYPE = 4,

  MISSION_CACHE_CHANGED = 2,
  MISSION_CACHE_LOADED = 4,

  MISSION_SEND_MANIFEST_DONE = 135,
  MISSION_SEND_MISSION_MASK = 145,
  MISSION_SEND_MANIFEST_REQUEST = 146,
  MISSION_SEND_TEXT_LANGUAGE = 147,
  MISSION_MANIFEST_VERSION_PAIRS = 16,
  MISSION_SEND_AUDIO_LANGUAGE = 148,

  MANIFEST_TYPES = 4,
  MANIFEST_PHASE_NONE = 2,
  MISSION_MANIFEST_LIST_MAX = 6 + 5 * 0xffff,  // a full list, every code the longest

  // Skill records whose words 35 and 36 name skill-effect files.
  MISSION_SKILLS = 3433,
  MISSION_SKILL_WORD_EFFECT = 35,
  MISSION_SKILL_WORD_EFFECT2 = 36,
};

// One day in FILETIME units: an older mask no longer counts.
constexpr uint64_t MISSION_MANIFEST_MASK_LIFETIME = 864000000000ull;

struct MissionCliManifestCache {
  uint32_t versions[MISSION_MANIFEST_MISSIONS];
  uint32_t flags;
  uint64_t saveTime;
  uint8_t mask[MISSION_MASK_BYTES];
};

// Missions whose manifest is wanted, oldest first.
struct MissionCliManifestQueue {
  TArray<uint32_t> ids{64};
  uint32_t head = 0;
};

// The manifest download: the two receive buffers (0 composites, 1 files),
// the manifest being fetched and the skill-effect files of the map.
struct MissionCliDownload {
  TArray<uint8_t> buffers[2]{TArray<uint8_t>(256), TArray<uint8_t>(256)};
  uint32_t phase = MANIFEST_PHASE_NONE;
  uint32_t version = 0;
  uint32_t missionId = MISSION_MANIFEST_MISSIONS;
  uint32_t activeType = MANIFEST_TYPES;  // none
  TArray<uint32_t> skillFiles{64};
};

// Appends the ids of a manifest list to *ids: a 16-bit count, the first id,
// then one difference code per further id. False when a code runs past the
// end; the ids before it are kept.
bool MissionCliDecodeManifestList(uint32_t bytes, const void *data, TArray<uint32_t> *ids);

// Reads archive file 5; a missing or damaged file gives an empty cache
// that is marked changed. Either way the cache is loaded afterwards.
void MissionCliManifestCacheLoad(MissionCliManifestCache *cache);
void MissionCliManifestCacheLoadIfNeeded(MissionCliManifestCache *cache);
// Writes archive file 5 when the cache is loaded and changed.
void MissionCliManifestCacheSave(MissionCliManifestCache *cache);
// Empties the cache without saving it: the next use reads the file again.
void MissionCliManifestCacheClear(MissionCliManifestCache *cache);
// Notes that a mission's content is held in `version`.
void MissionCliManifestCacheRecord(MissionCliManifestCache *cache, uint32_t missionId,
                                   uint32_t version);
// Asks for the oldest queued mission's manifest, or when none is queued
// sends the mission mask.
void MissionCliManifestQueueStep();
// Message 421: pairs of {mission id, version}; missions whose cached version
// differs are queued.
void MissionCliOnManifestVersions(const uint32_t (*pairs)[2], uint32_t count);
// Message handlers; false is a fault of the server (logged), which ends
// the connection. 414 begins a phase, 412 appends to its buffer, 413 turns
// the buffers into download requests.
bool MissionCliOnManifestPhase(uint32_t phase);
bool MissionCliOnManifestData(uint32_t bytes, const void *data);
bool MissionCliOnManifestComplete(uint32_t type, uint32_t missionId, uint32_t version);
// The completion callback of the manifest download.
void MissionCliManifestDownloadDone();
// When the map connection ends: stops the download, saves the cache and
// forgets it.
void MissionCliManifestStopAndSave();
// The manifest state that a reset puts back.
void MissionCliManifestReset(MissionCliDownload *download);

// The languages the UI chose; ids above 10 are ignored. Each clears the
// mission mask, since content differs by language.
void MissionCliSetPrimaryLanguage(uint32_t language);
void MissionCliSetAlternateLanguage(uint32_t language);
