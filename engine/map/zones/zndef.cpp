// Zone definitions: the layers that say what a zone places, how densely and
// how far away it fades.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/zones/zones_internal.h"

// Fade distance of each level at distance factor 1.
static const float s_levelDistance[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Fade width of fade classes 0 to 2; any other class fades as class 1.
static const float s_fadeWidth[3] = {500, 1000, 2000};

uint32_t ZnLayerLevel(float radius) {
  // A footprint below a tenth of the cell's size fits that level.
  for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
    if (radius < 9.6f * (float)(1u << level))
      return level;
  }
  return ZONE_LEVEL_COUNT - 1;
}

// Fading starts one fade width before the distance runs out: level 1, class 2 and factor 2 give 2
// x 4416 - 2000 = 6832.
float ZnLayerFadeStart(uint32_t level, uint32_t fadeClass, uint32_t distanceFactor) {
  ASSERT(level < ZONE_LEVEL_COUNT);
  float distance = (float)distanceFactor * s_levelDistance[level];
  if (!level && distanceFactor >= 2)
    distance *= 2;
  float width = fadeClass < 3 ? s_fadeWidth[fadeClass] : 1000;
  float half = distance / 2;
  // Keeps the start at half the distance or beyond. Level 0 with class 2 at factor 1 would give
  // 1920 - 2000 = -80, so 960 is used.
  return half > distance - width ? half : distance - width;
}

ZoneDef *ZnDefCreate(Zones *zones, uint32_t id, const char16_t *name, const ZoneDefDesc &desc) {
  uint32_t modelTotal = 0;
  for (uint32_t i = 0; i < desc.layerCount; ++i)
    modelTotal += desc.modelCount[i];

  // Id 0 asks for a free one: the id purged last, or else the next past the end. Gaps left by an
  // explicit id are not handed out, so after id 7 the next is 8.
  if (!id)
    id = zones->m_freeIds.Count() ? zones->m_freeIds.Pop() : zones->m_defArray.Count();
  if (zones->m_defArray.Count() <= id) {
    uint32_t old = zones->m_defArray.Count();
    zones->m_defArray.SetCount(id + 1);
    // New slots are cleared because null marks an unused id, both for the assert below and for
    // ZnDefPurge.
    for (uint32_t i = old; i <= id; ++i)
      zones->m_defArray[i] = nullptr;
  }
  ASSERT(!zones->m_defArray[id]);

  if (!modelTotal) {
    if (name)
      LogMsg(1, u"Zones: Zone definition %s has zero models", name);
    else
      LogMsg(1, u"Zones: Zone id #%d has zero models", (int)id);
  }

  ZoneDef *def = new ZoneDef;
  def->name = name ? StrDup(name) : nullptr;
  def->id = id;
  def->layerCount = desc.layerCount;

  def->cumProb.Append(desc.cumProb, modelTotal);
  def->flags.Append(desc.flags, modelTotal);
  def->fadeDist.SetCount(modelTotal);
  def->records.SetCount(modelTotal);
  def->names.SetCount(modelTotal);
  for (uint32_t i = 0; i < modelTotal; ++i) {
    def->fadeDist[i] = 0;
    def->records[i] = nullptr;
  }
  // The names are copied into one block, then pointed at.
  const char16_t *src = desc.names;
  for (uint32_t i = 0; i < modelTotal; ++i) {
    uint32_t chars = StrLen(src) + 1;
    def->nameChars.Append(src, chars);
    src += chars;
  }
  // Append may move the block, so pointers are taken after the last name is in.
  const char16_t *copy = def->nameChars.Ptr();
  for (uint32_t i = 0; i < modelTotal; ++i) {
    def->names[i] = copy;
    copy += StrLen(copy) + 1;
  }

  def->layers.SetCount(desc.layerCount);
  // Layers share flat arrays: with model counts 2 and 1, the second layer's slices start at 2. The
  // arrays must not grow after this, or the slices would dangle.
  uint32_t first = 0;
  for (uint32_t i = 0; i < desc.layerCount; ++i) {
    ZoneLayer *curr = &def->layers[i];
    curr->fadeClass = desc.fadeClass[i];
    curr->radius = desc.radius[i];
    curr->spacing = desc.spacing[i];
    curr->density = desc.density[i];
    curr->scale = desc.scale[i];
    curr->pattern = desc.pattern[i];
    curr->modelCount = desc.modelCount[i];
    ASSERT(curr->scale >= 0 && curr->scale <= 0.5f);
    curr->level = ZnLayerLevel(curr->radius);
    curr->fadeStart = ZnLayerFadeStart(curr->level, curr->fadeClass, zones->m_distanceFactor);
    curr->cumProb = def->cumProb.Ptr() + first;
    curr->flags = def->flags.Ptr() + first;
    curr->names = def->names.Ptr() + first;
    curr->records = def->records.Ptr() + first;
    curr->fadeDist = def->fadeDist.Ptr() + first;
    first += curr->modelCount;
  }

  // Unnamed definitions stay out of the hash, so ZnDefFind cannot return them.
  if (def->name) {
    def->m_str = def->name;
    zones->m_defNames.HashAdd(def, def->GetHash());
  }
  zones->m_defArray[id] = def;
  return def;
}

ZoneDef *ZnDefFind(Zones *zones, const char16_t *name) {
  return name ? zones->m_defNames.Find(THashKeyStrI(name)) : nullptr;
}

// Leaves the slot in m_defArray as it was; the caller must clear it.
static void ZnDefDelete(Zones *zones, ZoneDef *def) {
  if (def->name)
    zones->m_defNames.Unlink(def);
  MemFree(def->name);
  delete def;
}

void ZnDefPurge(Zones *zones) {
  // Ids are freed in ascending order and popped from the end, so the highest is reused first. Slot
  // 0 is passed over, since id 0 stands for no definition.
  for (uint32_t id = 1; id < zones->m_defArray.Count(); ++id) {
    ZoneDef *def = zones->m_defArray[id];
    if (!def || def->refCount)
      continue;
    ZnDefDelete(zones, def);
    zones->m_defArray[id] = nullptr;
    zones->m_freeIds.Add(id);
    ++zones->m_changeCount;
  }
}

void ZnDefTableDestroy(Zones *zones) {
  // Zones must be released first: a definition still referenced survives the purge and trips the
  // assert below.
  ZnDefPurge(zones);
  for (ZoneDef **ptr = zones->m_defArray.Ptr(); ptr != zones->m_defArray.Term(); ++ptr)
    ASSERT(!*ptr);
  zones->m_defArray.SetAlloc(0, 0);
  zones->m_freeIds.SetAlloc(0, 0);
  zones->m_defNames.HashDestroy();
}
