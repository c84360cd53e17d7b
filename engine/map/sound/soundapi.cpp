/*
 * Chooses which of a map's sounds play and how loud, from the listener's position. A load turns a
 * chunk into sources with names held in a counted registry shared by the process. From then on
 * MapSoundUpdate drives everything: it opens a new pass on both layers, lets Add collect weights
 * for the sounds in reach, and has Apply fade out what dropped away, start what is new and set
 * volumes. Layer entries borrow their name pointers from the MapSound, which holds the references
 * until MapSoundDestroy.
 */
#include "engine/map/sound/mapsound.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/map/services/mschunk.h"
#include "engine/sound/sound.h"

namespace {

constexpr uint32_t HEADER_BYTES = 8;
// Two 16-bit name indexes and five 32-bit values: 4 + 20 = 24.
constexpr uint32_t RECORD_BYTES = 24;
constexpr uint16_t NO_NAME = 0xFFFF;
constexpr uint32_t LEAVE_FADE_MS = 1000;
constexpr uint32_t LAYER_OFF_FADE_MS = 500;
constexpr uint32_t PLAY_FLAGS_A = 0;
constexpr uint32_t PLAY_FLAGS_B = 3;

// ---------------------------------------------------------------------------
// The name registry, shared by every map of the process.

struct NameRecord : THashKeyStrI {
  THashLink link;
  // One for each MapSoundNameIntern not yet released; at 0 the record is deleted.
  uint32_t refs = 0;
  // The record's own copy; m_str points at it too, so the key lives as long as the record.
  char16_t *text = nullptr;
};

THashTable<NameRecord, THashKeyStrI> s_names;

// Set up before the program's main code runs; HashDestroy runs with the
// table's destructor at exit.
[[maybe_unused]] const bool s_namesReady = [] {
  // The offset is measured on a real object because the record has a base with data, for which
  // offsetof is not guaranteed.
  NameRecord probe;
  s_names.SetLinkOffset((uint32_t)((char *)&probe.link - (char *)&probe), 8);
  s_names.m_maxSlots = 1024;
  return true;
}();

// ---------------------------------------------------------------------------
// Playing

HHandle PlaySystem(const char16_t *name, uint32_t flags) {
  return SndPlay(name, flags);
}

void CloseSystem(HHandle sound) {
  HandleClose(sound);
}

const MapSoundPlayer s_systemPlayer = {PlaySystem, SndStop, SndSetVolume, CloseSystem};
const MapSoundPlayer *s_player = &s_systemPlayer;

// The handle is closed right after the stop, while the fade is still to run; the device test
// expects the fade to last its full time all the same. Clearing the handle makes a second call do
// nothing.
void StopEntry(MapSoundEntry *entry, uint32_t fadeMs) {
  if (!entry->sound)
    return;
  s_player->stop(entry->sound, fadeMs);
  s_player->close(entry->sound);
  entry->sound = nullptr;
}

// The failed marks go with the entries, so a layer turned on again retries those sounds.
void ClearLayer(MapSoundLayer *layer, uint32_t fadeMs) {
  for (uint32_t i = 0; i < layer->entries.Count(); ++i)
    StopEntry(&layer->entries[i], fadeMs);
  layer->entries.SetCount(0);
}

// The key is the source's index, or -1 for the background or default sound. A known key keeps its
// entry and handle, so its sound runs on without a restart.
void Add(MapSoundLayer *layer, int32_t key, const char16_t *name, float weight) {
  if (!layer->enabled)
    return;
  for (uint32_t i = 0; i < layer->entries.Count(); ++i) {
    MapSoundEntry &e = layer->entries[i];
    if (e.key != key)
      continue;
    if (e.counter == layer->counter) {
      e.weight += weight;
    } else {
      // First touch in this pass: the last pass's weight is replaced, not added to.
      e.counter = layer->counter;
      e.weight = weight;
    }
    return;
  }
  layer->entries.Add({0, layer->counter, key, name, nullptr, weight});
}

void Apply(MapSoundLayer *layer, uint32_t flags) {
  if (!layer->enabled || !layer->entries.Count())
    return;
  // The loudest entries of this pass stay; ties keep the earlier entry.
  TArray<uint32_t> order(16);
  // An entry whose counter Add did not renew is out of reach now; it stays out of the order and is
  // stopped below.
  for (uint32_t i = 0; i < layer->entries.Count(); ++i)
    if (layer->entries[i].counter == layer->counter)
      order.Add(i);
  std::stable_sort(order.Ptr(), order.Ptr() + order.Count(), [&](uint32_t a, uint32_t b) {
    return layer->entries[a].weight > layer->entries[b].weight;
  });
  TArray<uint8_t> keep(16);
  keep.SetCount(layer->entries.Count());
  std::memset(keep.Ptr(), 0, keep.Count());
  for (uint32_t k = 0; k < order.Count() && k < MAP_SOUND_PLAYING; ++k)
    keep[order[k]] = 1;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < layer->entries.Count(); ++i) {
    MapSoundEntry &e = layer->entries[i];
    if (!keep[i]) {
      StopEntry(&e, LEAVE_FADE_MS);
      continue;
    }
    // Compacts in place: kept never passes i, so no entry is overwritten before it is read.
    layer->entries[kept++] = e;
  }
  layer->entries.SetCount(kept);

  float total = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    MapSoundEntry &e = layer->entries[i];
    // A failed entry is not tried again on later updates while it stays in the layer; once dropped
    // and added anew, it gets another try.
    if (!e.sound && !e.failed) {
      e.sound = s_player->play(e.name, flags);
      if (!e.sound)
        e.failed = 1;
    }
    total += e.weight;
  }
  // Weights are scaled down but not up: 1 and 1 play at 0.5 each, while a lone 0.3 stays at 0.3. A
  // failed entry still counts towards the total.
  if (total < 1.0f)
    total = 1.0f;
  for (uint32_t i = 0; i < kept; ++i) {
    MapSoundEntry &e = layer->entries[i];
    if (e.sound)
      s_player->setVolume(e.sound, e.weight / total);
  }
}

// The name'th of a list of NUL-terminated names ended by an empty one.
bool NameAt(const TArray<const char16_t *> &list, uint16_t index, const char16_t **name) {
  if (index == NO_NAME) {
    *name = nullptr;
    return true;
  }
  // An index past the list fails the whole load, unlike NO_NAME, which is a valid way to have no
  // sound.
  if (index >= list.Count())
    return false;
  *name = MapSoundNameIntern(list[index]);
  return true;
}

void ReleaseSource(const MapSoundSource &s) {
  if (s.first)
    MapSoundNameRelease(s.first);
  if (s.second)
    MapSoundNameRelease(s.second);
}

// On failure the names taken so far stay in the MapSound, and the caller must destroy it to
// release them.
bool ReadChunk(MapSound *sound, uint32_t bytes, const uint8_t *p, const char16_t *names) {
  TArray<const char16_t *> list(16);
  if (names)
    for (const char16_t *name = names; *name; name += StrLen(name) + 1)
      list.Add(name);
  if (bytes < HEADER_BYTES || ByteGetLe32(p) != MAP_SOUND_SIGNATURE ||
      ByteGetLe32(p + 4) != MAP_SOUND_VERSION)
    return false;
  const uint8_t *end = p + bytes;
  const uint8_t *cursor = p + HEADER_BYTES;

  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) || end - cursor < 4)
    return false;
  if (!NameAt(list, ByteGetLe16(cursor), &sound->background) ||
      !NameAt(list, ByteGetLe16(cursor + 2), &sound->defaultSecond))
    return false;
  cursor += 4;

  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 1, nullptr) || end - cursor < 2)
    return false;
  uint32_t count = ByteGetLe16(cursor);
  cursor += 2;
  // Checked once for the whole table, at most 65535 * 24 = 1572840 bytes, so the loop can read
  // without further checks.
  if ((uint64_t)(end - cursor) < (uint64_t)count * RECORD_BYTES)
    return false;
  sound->sources.Reserve(count);
  for (uint32_t i = 0; i < count; ++i, cursor += RECORD_BYTES) {
    uint16_t first = ByteGetLe16(cursor), second = ByteGetLe16(cursor + 2);
    int32_t x = (int32_t)ByteGetLe32(cursor + 4), y = (int32_t)ByteGetLe32(cursor + 8);
    uint32_t inner = ByteGetLe32(cursor + 12), outer = ByteGetLe32(cursor + 16),
             middle = ByteGetLe32(cursor + 20);
    // Radii must satisfy 0 < inner <= middle <= outer; a record that breaks this is skipped and
    // the load goes on.
    if (!inner || middle < inner || middle > outer)
      continue;
    MapSoundSource s = {nullptr, nullptr, (float)x, (float)y, 0, 0, 0};
    bool ok = NameAt(list, first, &s.first) && NameAt(list, second, &s.second);
    // This source is not in the list yet, so MapSoundDestroy would miss a name it already holds.
    if (!ok) {
      ReleaseSource(s);
      return false;
    }
    // Converted before squaring, since 65536 squared no longer fits 32 bits.
    float fi = (float)inner, fm = (float)middle, fo = (float)outer;
    s.inner2 = fi * fi;
    s.middle2 = fm * fm;
    s.outer2 = fo * fo;
    sound->sources.Add(s);
  }
  return MsChunkRead(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr);
}

}  // namespace

const char16_t *MapSoundNameIntern(const char16_t *name) {
  ASSERT(name);
  NameRecord *record = s_names.Find(THashKeyStrI(name));
  if (!record) {
    record = new NameRecord();
    record->text = StrDup(name);
    // The key must point at the copy before hashing and linking, as the caller's string may go
    // away.
    record->m_str = record->text;
    s_names.HashAdd(record, record->GetHash());
  }
  ++record->refs;
  return record->text;
}

void MapSoundNameRelease(const char16_t *name) {
  NameRecord *record = name ? s_names.Find(THashKeyStrI(name)) : nullptr;
  ASSERT_MSG(record, "obj");
  if (!record)
    return;
  if (--record->refs)
    return;
  // Unlinked while the text is still there, since the table's key points at it.
  s_names.Unlink(record);
  MemFree(record->text);
  delete record;
}

uint32_t MapSoundNameCount() {
  uint32_t n = 0;
  for (NameRecord *r = s_names.Head(); r; r = s_names.Next(r))
    ++n;
  return n;
}

void MapSoundSetPlayer(const MapSoundPlayer *player) {
  s_player = player ? player : &s_systemPlayer;
}

MapSound *MapSoundCreate() {
  MapSound *sound = new MapSound();
  sound->layerA.enabled = 1;
  sound->layerB.enabled = 1;
  return sound;
}

MapSound *MapSoundLoad(uint32_t bytes, const void *data, const char16_t *names) {
  ASSERT(!bytes || data);
  MapSound *sound = MapSoundCreate();
  if (!ReadChunk(sound, bytes, static_cast<const uint8_t *>(data), names)) {
    MapSoundDestroy(sound);
    return nullptr;
  }
  return sound;
}

void MapSoundDestroy(MapSound *sound) {
  if (!sound)
    return;
  if (sound->background)
    MapSoundNameRelease(sound->background);
  if (sound->defaultSecond)
    MapSoundNameRelease(sound->defaultSecond);
  // The entries' name pointers may dangle from here on; ClearLayer uses just their sound handles.
  for (uint32_t i = 0; i < sound->sources.Count(); ++i)
    ReleaseSource(sound->sources[i]);
  ClearLayer(&sound->layerA, LAYER_OFF_FADE_MS);
  ClearLayer(&sound->layerB, LAYER_OFF_FADE_MS);
  delete sound;
}

// Note the order of the flags, B before A. A layer turned on stays silent until the next
// MapSoundUpdate fills it.
void MapSoundSetLayers(MapSound *sound, bool layerB, bool layerA) {
  ASSERT(sound);
  sound->layerB.enabled = layerB;
  sound->layerA.enabled = layerA;
  if (!layerB)
    ClearLayer(&sound->layerB, LAYER_OFF_FADE_MS);
  if (!layerA)
    ClearLayer(&sound->layerA, LAYER_OFF_FADE_MS);
}

// Layer A mixes the first names of all sources in reach; layer B follows the second name of one
// chosen source.
void MapSoundUpdate(MapSound *sound, float x, float y) {
  ASSERT(sound);
  ++sound->layerA.counter;
  ++sound->layerB.counter;
  float sum = 0;
  int32_t best = -1;
  float bestD2 = 0;
  for (uint32_t i = 0; i < sound->sources.Count(); ++i) {
    const MapSoundSource &s = sound->sources[i];
    float dx = x - s.x, dy = y - s.y;
    float d2 = dx * dx + dy * dy;
    if (d2 > s.outer2)
      continue;
    float w = d2 < s.inner2 ? 1.0f : (s.outer2 - d2) / (s.outer2 - s.inner2);
    if (s.first) {
      Add(&sound->layerA, (int32_t)i, s.first, w);
      sum += w;
    }
    if (!s.second)
      continue;
    bool take;
    if (best < 0) {
      take = true;
    } else {
      const MapSoundSource &b = sound->sources[best];
      // Sources rank by their own radii first: within inner, within middle, then beyond. Distance
      // decides within a rank, and a tie goes to the later source. A best at 120 with middle 100
      // loses to a source at 140 with middle 150, though that one is farther.
      if (bestD2 > b.middle2)
        take = d2 <= s.middle2 || d2 <= bestD2;
      else if (bestD2 > b.inner2)
        take = d2 <= s.middle2 && (d2 <= s.inner2 || d2 <= bestD2);
      else
        take = d2 <= s.inner2 && d2 <= bestD2;
    }
    if (take) {
      best = (int32_t)i;
      bestD2 = d2;
    }
  }
  // The background fills what the sources leave: with a sum of 0.3 it gets 0.7.
  if (sum < 1.0f && sound->background)
    Add(&sound->layerA, -1, sound->background, 1.0f - sum);

  if (best >= 0) {
    const MapSoundSource &b = sound->sources[best];
    // Past the middle radius the default takes over, rising from 0 to 1 at the outer one. With 150
    // and 200, at 180 it gets (32400 - 22500) / (40000 - 22500), about 0.57.
    if (bestD2 > b.middle2) {
      if (sound->defaultSecond)
        Add(&sound->layerB, -1, sound->defaultSecond,
            (bestD2 - b.middle2) / (b.outer2 - b.middle2));
    } else {
      // The source's own sound reaches 0 at the middle radius, where the default starts. With
      // inner 100 and middle 150, at 120 it gets 8100 / 12500, about 0.65.
      float w = bestD2 <= b.inner2 ? 1.0f : (b.middle2 - bestD2) / (b.middle2 - b.inner2);
      Add(&sound->layerB, best, b.second, w);
    }
  } else if (sound->defaultSecond) {
    Add(&sound->layerB, -1, sound->defaultSecond, 1.0f);
  }
  Apply(&sound->layerA, PLAY_FLAGS_A);
  Apply(&sound->layerB, PLAY_FLAGS_B);
}
