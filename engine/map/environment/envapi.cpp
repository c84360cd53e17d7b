// The environment object: records, the spatial blend, fades and the
// fireworks override.
#include "engine/map/environment/env.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"

namespace {

// Passed unchanged to the water hook in each EnvWaterBlock that EnvUpdate fills.
constexpr float ENV_FAR_DISTANCE = 33941.0f;
constexpr uint32_t ENV_CELL_TILES = 16;
// Side of the square that CollectRecords looks up in the partition. The square starts at the focus
// and extends towards +x and +y, so the focus is its corner, not its centre.
constexpr float ENV_GATHER_SIZE = 16.0f;

// A hook may be null, so each call is preceded by a test. With no hooks set the blend still runs
// and its result can still be read through the query functions.
EnvHooks s_hooks;
// The requested haze scale, shared by all environments. Each Env keeps the scale it last applied
// in fogScaleInUse, which is how EnvUpdate notices a change even when the haze itself is the same.
float s_fogScale = 1.0f;
// Phase of the gusts in seconds, shared by all environments. It advances only in updates that
// recompute the wind.
float s_windClock;
// Scratch list shared by all environments, so two EnvUpdate calls must not overlap. CollectRecords
// appends to it and leaves the clearing to its caller.
TArray<EnvRecord *> s_gather{64};

// Interned file names, shared by every record of every map.
struct EnvName : THashKeyStrI {
  THashLink link;
  uint32_t refs;
};
THashTable<EnvName, THashKeyStrI> *s_names;

// Creates the table on first use. The link offset has to be set before the first entry is added,
// and it is measured on a probe object because EnvName has a base class and offsetof is not
// guaranteed for such a type.
THashTable<EnvName, THashKeyStrI> *Names() {
  if (!s_names) {
    s_names = new THashTable<EnvName, THashKeyStrI>;
    EnvName probe;
    s_names->SetLinkOffset((uint32_t)((char *)&probe.link - (char *)&probe), 8);
  }
  return s_names;
}

// Clears the whole block first, so the fields not set below are zero and the file names are null.
// Null names need no interning, which lets EnvCreate copy these defaults directly.
EnvSettings MakeDefaults() {
  EnvSettings s;
  memset(&s, 0, sizeof(s));
  memset(s.post.tintColor, 0xff, 3);
  const uint8_t haze[3] = {0x80, 0x80, 0x60}, ambient[3] = {0xff, 0xc8, 0xc8},
                sun[3] = {0x80, 0xff, 0xff};
  memcpy(s.haze.color, haze, 3);
  memcpy(s.light.ambientColor, ambient, 3);
  memcpy(s.light.sunColor, sun, 3);
  s.water.kind = 1;
  s.water.flags = 7;
  for (uint32_t i = 0; i < 6; ++i)
    s.water.values[i] = 1.0f;
  s.water.values[6] = 0.5f;
  s.water.values[7] = 0.0f;
  s.water.values[8] = 0.5f;
  const uint8_t absorption[4] = {0xd0, 0xb0, 0x80, 0xc0}, pattern[4] = {0x80, 0x80, 0x80, 0x60};
  memcpy(s.water.absorptionColor, absorption, 4);
  memcpy(s.water.patternColor, pattern, 4);
  return s;
}
const EnvSettings s_defaults = MakeDefaults();

// The limit is 255.5 because anything below it rounds to at most 255. A value such as 256 would
// wrap to 0 in the byte, turning a full channel dark.
uint8_t ColorChannel(float c) {
  ASSERT(c < 255.5f);
  return (uint8_t)MathRoundToUnsigned(c);
}
// The channels are stored blue first, then green, then red, as the assert texts show. The float
// input is on the same 0 to 255 scale as the bytes.
void EnvColorToBytes(uint8_t out[3], const float c[3]) {
  ASSERT_MSG(c[0] < 255.5f, "color.b < 255.5");
  ASSERT_MSG(c[1] < 255.5f, "color.g < 255.5");
  ASSERT_MSG(c[2] < 255.5f, "color.r < 255.5");
  for (int i = 0; i < 3; ++i)
    out[i] = ColorChannel(c[i]);
}
void EnvColorToBytes4(uint8_t out[4], const float c[4]) {
  EnvColorToBytes(out, c);
  ASSERT_MSG(c[3] < 255.5f, "color.a < 255.5");
  out[3] = ColorChannel(c[3]);
}

// A weighted sum of floats and colour channels, finished by dividing by the
// weight sum after the global record has made up any weight below 1.
template <uint32_t FLOATS, uint32_t CHANNELS>
struct Accum {
  float weight;
  float f[FLOATS];
  // An array of length zero is not allowed, so the sums without colours keep one unused element.
  // The channel loops then run zero times, which is why AccumSky and AccumWind can pass a null
  // channel list.
  float c[CHANNELS ? CHANNELS : 1];
  void Add(float w, const float *floats, const uint8_t *const *channels) {
    weight += w;
    for (uint32_t i = 0; i < FLOATS; ++i)
      f[i] += w * floats[i];
    for (uint32_t i = 0; i < CHANNELS; ++i)
      c[i] += w * (float)*channels[i];
  }
  // Needs a non-zero weight. EnvUpdate ensures this by topping the weight up to 1 first. Two
  // records weighing 1.0 and 0.5 give a weight of 1.5, so they contribute two thirds and one
  // third.
  void Divide() {
    for (uint32_t i = 0; i < FLOATS; ++i)
      f[i] /= weight;
    for (uint32_t i = 0; i < CHANNELS; ++i)
      c[i] /= weight;
  }
};

typedef Accum<3, 3> PostAccum;
typedef Accum<4, 3> HazeAccum;
typedef Accum<2, 6> LightAccum;
typedef Accum<6, 0> SkyAccum;
typedef Accum<ENV_WATER_VALUES, 8> WaterAccum;
typedef Accum<4, 0> WindAccum;

void AccumPost(PostAccum *a, float w, const EnvPostPart &p) {
  const float f[3] = {p.bloom, p.saturation, p.tintAmount};
  const uint8_t *c[3] = {&p.tintColor[0], &p.tintColor[1], &p.tintColor[2]};
  a->Add(w, f, c);
}
void AccumHaze(HazeAccum *a, float w, const EnvHazePart &p) {
  const float f[4] = {p.start, p.end, p.heightStart, p.heightEnd};
  const uint8_t *c[3] = {&p.color[0], &p.color[1], &p.color[2]};
  a->Add(w, f, c);
}
void AccumLight(LightAccum *a, float w, const EnvLightPart &p) {
  const float f[2] = {p.ambientIntensity, p.sunIntensity};
  const uint8_t *c[6] = {&p.ambientColor[0], &p.ambientColor[1], &p.ambientColor[2],
                         &p.sunColor[0],     &p.sunColor[1],     &p.sunColor[2]};
  a->Add(w, f, c);
}
void AccumSky(SkyAccum *a, float w, const EnvSkyPart &p) {
  const float f[6] = {p.upperDomeScale, p.hazeBias, p.hazeScale, p.scrollSpeed1, p.scrollSpeed2, p.sunSize};
  a->Add(w, f, nullptr);
}
// Channels 0 to 3 are the absorption colour and 4 to 7 the pattern colour. EnvUpdate reads them
// back at wat.c and wat.c + 4, so both places must keep this order.
void AccumWater(WaterAccum *a, float w, const EnvWaterPart &p) {
  const uint8_t *c[8];
  for (int i = 0; i < 4; ++i) {
    c[i] = &p.absorptionColor[i];
    c[4 + i] = &p.patternColor[i];
  }
  a->Add(w, p.values, c);
}
void AccumWind(WindAccum *a, float w, const EnvWindPart &p) {
  const float f[4] = {p.azimuth, p.elevation, p.gust, p.speed};
  a->Add(w, f, nullptr);
}

// The select lists add the weight of an index already listed.
void ListAdd(TArray<EnvListEntry> *list, int32_t index, float weight) {
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if ((*list)[i].index == index) {
      (*list)[i].weight += weight;
      return;
    }
  }
  list->Add(EnvListEntry{index, weight});
}

// Counts how many edges a ray towards +x crosses; an odd count means inside. For the square (0,0)
// (10,0) (10,10) (0,10) and the point (5,5), the right edge is crossed at x = 10 and toggles the
// result, while the left edge at x = 0 does not, so the point is inside.
bool PointInPolygon(const float *pts, uint32_t n, float x, float y) {
  bool inside = false;
  // Starting j at the last vertex closes the outline, so the points need not repeat the first
  // vertex.
  for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
    float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
    // The comparison is strict on one side only, so a vertex shared by two edges is not counted
    // twice when the ray passes through it. Horizontal edges fail the first test, which keeps yj -
    // yi from being zero in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

void SendHaze(const EnvHazePart &haze, float endScale) {
  if (s_hooks.setHaze) {
    // Packs the first stored channel into the low byte and full alpha into the top byte. The
    // default haze colour 0x80, 0x80, 0x60 becomes 0xFF608080.
    uint32_t color = haze.color[0] | haze.color[1] << 8 | haze.color[2] << 16 | 0xFFu << 24;
    s_hooks.setHaze(color, haze.start, haze.end * endScale);
  }
}
// The settings hold the heights with the opposite sign to the one the hook takes.
void SendHazeHeight(const EnvHazePart &haze) {
  if (s_hooks.setHazeHeight)
    s_hooks.setHazeHeight(-haze.heightStart, -haze.heightEnd);
}

// Clouds are rebuilt on request only, since the fireworks override changes light, haze, post and
// sky values but leaves the cloud layer alone.
void RequestRebuild(Env *env, bool clouds) {
  if (clouds && s_hooks.cloudRebuild)
    s_hooks.cloudRebuild(env);
  if (s_hooks.skyRebuild)
    s_hooks.skyRebuild(env);
}

void CollectRecords(Env *env, const float focus[3]) {
  const float rect[4] = {focus[0], focus[1], focus[0] + ENV_GATHER_SIZE, focus[1] + ENV_GATHER_SIZE};
  PartitionCollect(&env->partition, PartitionGetCellRange(&env->partition, rect));
  // A new counter value marks a new search without resetting the records. A record whose circle
  // spans several cells appears once per cell, and the visit stamp lets it into s_gather just the
  // first time; otherwise its weight would be counted repeatedly.
  ++env->visitCounter;
  for (uint32_t i = 0; i < env->partition.m_results.Count(); ++i) {
    for (PartitionTag *tag = env->partition.m_results[i]->head; tag; tag = tag->cellNext) {
      EnvRecord *r = (EnvRecord *)tag->item;
      if (r->visit != env->visitCounter) {
        r->visit = env->visitCounter;
        s_gather.Add(r);
      }
    }
  }
}

// Shared by EnvCreate and EnvLoad, and run once the global settings and the records are in place.
// It also sends the initial haze, so the first EnvUpdate sends haze again only if the blend or the
// scale differs.
void EnvSetup(Env *env, const float *params, void *water) {
  env->windDirection[0] = 1;
  env->windDirection[1] = env->windDirection[2] = 0;
  // EnvUpdate compares its result with current to decide which hooks to call, so current must
  // match what is sent to the hooks at the end of this function.
  env->current = env->global.settings;
  env->fogScaleInUse = s_fogScale;
  env->reflectionWanted = 0;
  memcpy(env->mapRect, params, sizeof(env->mapRect));
  PartitionSetup(&env->partition, env->mapRect, ENV_CELL_TILES);
  for (uint32_t i = 0; i < env->records.Count(); ++i) {
    EnvRecord *r = env->records[i];
    // The settings store squared radii, while the partition takes a plain radius. Records with a
    // polygon are filed by this circle too, so the circle has to cover the polygon for the record
    // to be found everywhere inside it.
    float radius = r->settings.outerRadiusSq;
    if (radius > 0)
      MathSqrt(&radius);
    PartitionInsertCircle(&env->partition, r, r->settings.x, r->settings.y, radius);
    r->node.words[0] = (int32_t)i;
  }
  const EnvWaterPart &w = env->global.settings.water;
  // Null names are skipped. This is what allows EnvCreate to pass a null water object, because the
  // default settings have no water textures.
  if (w.patternTexture && s_hooks.waterSetPatternTexture)
    s_hooks.waterSetPatternTexture(water, w.patternTexture);
  if (w.perturbationTexture && s_hooks.waterSetPerturbationTexture)
    s_hooks.waterSetPerturbationTexture(water, w.perturbationTexture);
  SendHaze(env->global.settings.haze, env->fogScaleInUse);
  SendHazeHeight(env->global.settings.haze);
}

}  // namespace

void EnvSetHooks(const EnvHooks *hooks) {
  if (hooks)
    s_hooks = *hooks;
  else
    memset(&s_hooks, 0, sizeof(s_hooks));
}

const EnvSettings &EnvDefaultSettings() { return s_defaults; }

// Keeps the scale at 0.1 or more; a NaN fails the comparison and also gives 0.1. The new value
// reaches the haze hook at the next EnvUpdate.
void EnvSetFogScale(float scale) { s_fogScale = scale > 0.1f ? scale : 0.1f; }
float EnvGetFogScale() { return s_fogScale; }

//============================================================================
// Names
//============================================================================

const char16_t *EnvNameIntern(const char16_t *name) {
  if (!name)
    return nullptr;
  THashTable<EnvName, THashKeyStrI> *names = Names();
  EnvName *entry = names->Find(THashKeyStrI(name));
  if (!entry) {
    entry = new EnvName;
    entry->m_str = StrDup(name);
    entry->refs = 0;
    names->HashAdd(entry, entry->GetHash());
  }
  ++entry->refs;
  return entry->m_str;
}

// Looks the entry up by its text, so the name must still be interned. After the last release the
// shared string is freed and pointers to it are dead.
void EnvNameRelease(const char16_t *name) {
  if (!name)
    return;
  EnvName *entry = Names()->Find(THashKeyStrI(name));
  ASSERT_MSG(entry, "obj");
  if (--entry->refs == 0) {
    // The entry leaves the table before its string is freed, since that string is the key the
    // table finds it by.
    Names()->Unlink(entry);
    MemFree((void *)entry->m_str);
    delete entry;
  }
}

uint32_t EnvNameRefs(const char16_t *name) {
  EnvName *entry = name ? Names()->Find(THashKeyStrI(name)) : nullptr;
  return entry ? entry->refs : 0;
}

// Lists the eight file names an EnvSettings owns. A name field added to the settings must be added
// here as well, or its references will not be counted.
static void ApplyNames(EnvSettings *s, const char16_t *(*op)(const char16_t *)) {
  const char16_t **names[] = {&s->water.patternTexture, &s->water.perturbationTexture,
                              &s->cloudLayer.texture,   &s->extraName,
                              &s->sky.sunTexture,       &s->sky.texture1,
                              &s->sky.texture2,         &s->sky.texture3};
  for (const char16_t **n : names)
    *n = op(*n);
}

void EnvRecordInternNames(EnvSettings *settings) { ApplyNames(settings, EnvNameIntern); }

// Leaves the pointers in place after giving up their references, so the caller must overwrite or
// discard the settings before using the names again.
void EnvRecordReleaseNames(EnvSettings *settings) {
  ApplyNames(settings, [](const char16_t *n) -> const char16_t * {
    EnvNameRelease(n);
    return n;
  });
}

//============================================================================
// Life
//============================================================================

Env *EnvAlloc() {
  Env *env = new Env();
  // Zeroed settings have null names, so an environment can be passed to EnvFree before any
  // settings are loaded.
  memset(&env->current, 0, sizeof(env->current));
  memset(&env->savedSettings, 0, sizeof(env->savedSettings));
  memset(&env->global.settings, 0, sizeof(env->global.settings));
  memset(&env->global.node, 0, sizeof(env->global.node));
  // The same -1 that the select lists use for the global record.
  env->global.index = -1;
  env->global.visit = -1;
  env->global.tag = nullptr;
  env->reflectionWanted = 0;
  env->fogScaleInUse = s_fogScale;
  env->windDirection[0] = 1;
  env->windDirection[1] = env->windDirection[2] = 0;
  env->showRunning = false;
  env->show = nullptr;
  env->visitCounter = 0;
  PartitionInit(&env->partition);
  // The records and tags are not standard-layout: measure the offsets.
  static const uint32_t nodeOffset = [] {
    EnvRecord probe;
    return (uint32_t)((char *)&probe.node - (char *)&probe);
  }();
  static const uint32_t linkOffset = [] {
    EnvTag probe;
    return (uint32_t)((char *)&probe.link - (char *)&probe);
  }();
  env->partition.m_nodeOffset = nodeOffset;
  env->tags.SetLinkOffset(linkOffset, 8);
  return env;
}

// The modules go first, while the environment is still whole. The partition is emptied before the
// records are deleted because its links live inside them, and names are released before the
// settings that hold them disappear.
void EnvFree(Env *env) {
  if (env->modules && s_hooks.modulesDestroy)
    s_hooks.modulesDestroy(env);
  while (EnvTag *tag = env->tags.Head()) {
    env->tags.Unlink(tag);
    delete tag;
  }
  if (env->partition.m_created)
    PartitionRemoveAll(&env->partition);
  EnvRecordReleaseNames(&env->global.settings);
  for (uint32_t i = 0; i < env->records.Count(); ++i) {
    EnvRecordReleaseNames(&env->records[i]->settings);
    delete env->records[i];
  }
  env->records.Clear();
  env->tags.HashDestroy();
  PartitionDestroy(&env->partition);
  delete env;
}

// Makes an environment with no records, so the blend always yields the global settings. They carry
// all part flags.
Env *EnvCreate(const float *params) {
  Env *env = EnvAlloc();
  env->global.settings = s_defaults;
  env->global.settings.partFlags = ENV_PART_ALL;
  EnvSetup(env, params, nullptr);
  return env;
}

Env *EnvLoad(const float *params, uint32_t bytes, const void *data, const char16_t *names,
             void *terrain, void *water) {
  Env *env = EnvDataImport(bytes, data, names);
  if (!env)
    return nullptr;
  EnvSetup(env, params, water);
  if (terrain && s_hooks.cloudAlphaMasks)
    s_hooks.cloudAlphaMasks(env, terrain);
  return env;
}

void EnvDestroy(Env *env) {
  // The show has to end first: while it runs, savedSettings holds a second set of name references,
  // and EnvFree releases just those of the global settings and the records.
  if (env->showRunning)
    EnvFireworksEnd(env);
  EnvFree(env);
  if (s_hooks.setHaze)
    s_hooks.setHaze(0, 0, 0);
  if (s_hooks.setHazeHeight)
    s_hooks.setHazeHeight(0, 0);
  if (s_hooks.postReset)
    s_hooks.postReset();
}

//============================================================================
// The blend
//============================================================================

bool EnvRecordWeight(const EnvRecord *record, float x, float y, float *weight) {
  const EnvSettings &s = record->settings;
  uint32_t n = record->polygon.Count() / 2;
  if (n) {
    const float *pts = record->polygon.Ptr();
    if (!PointInPolygon(pts, n, x, y))
      return false;
    // A zero ramp width means full weight up to the edge, and returning here also avoids dividing
    // by zero below.
    if (s.innerRadiusSq == 0) {
      *weight = 1;
      return true;
    }
    const float p[2] = {x, y};
    float best = INFINITY;
    // Finds the smallest squared distance to an edge, with the modulo joining the last vertex to
    // the first. With innerRadiusSq at 400, a point 10 units from the nearest edge has best = 100
    // and weighs 0.25; from 20 units inwards the weight is 1.
    for (uint32_t i = 0; i < n; ++i) {
      const float *a = pts + 2 * i, *b = pts + 2 * ((i + 1) % n);
      float d = MathDistSqPointSegment2(p, a, b);
      if (d < best)
        best = d;
    }
    float w = best / s.innerRadiusSq;
    *weight = w < 1 ? w : 1;
    return true;
  }
  // The ramp is linear in squared distance, so no root is needed. With squared radii 2500 and
  // 10000, a point at distance 75 has d2 = 5625 and weighs 4375 / 7500, about 0.58, rather than
  // the 0.5 of a plain linear ramp.
  float dx = x - s.x, dy = y - s.y, d2 = dx * dx + dy * dy;
  if (d2 > s.outerRadiusSq)
    return false;
  // Equal radii leave no ramp: the whole disc weighs 1.
  if (d2 < s.innerRadiusSq || s.outerRadiusSq <= s.innerRadiusSq)
    *weight = 1;
  else
    *weight = (s.outerRadiusSq - d2) / (s.outerRadiusSq - s.innerRadiusSq);
  return true;
}

// Gathers the records near the focus, sums their settings by weight, fills the rest from the
// global record and reports the result to the hooks. Until the end, current holds the previous
// result, which the change tests depend on.
void EnvUpdate(Env *env, void *water, float dt, const float focus[3], const float viewDirection[3]) {
  if (env->showRunning && s_hooks.fireworksUpdate)
    s_hooks.fireworksUpdate(env->show, dt, focus, viewDirection);

  env->cloudList.SetCount(0);
  env->skyList.SetCount(0);
  // Starting below zero lets a record of weight 0 win over the global one. The strict comparisons
  // further down keep the first record found when weights are equal.
  float bestCloud = -1, bestSky = -1, bestWater = -1;
  const EnvRecord *cloudRec = &env->global, *skyRec = &env->global, *waterRec = &env->global;
  PostAccum post = {};
  HazeAccum haze = {};
  LightAccum light = {};
  SkyAccum sky = {};
  WaterAccum wat = {};
  WindAccum wind = {};
  float total = 0;
  const EnvSettings &g = env->global.settings;

  s_gather.SetCount(0);
  CollectRecords(env, focus);
  for (uint32_t i = 0; i < s_gather.Count(); ++i) {
    const EnvRecord *r = s_gather[i];
    float w;
    if (!EnvRecordWeight(r, focus[0], focus[1], &w) || (r->tag && r->tag->inactive))
      continue;
    const EnvSettings &s = r->settings;
    uint32_t f = s.partFlags;
    if (w > bestCloud && (f & ENV_PART_CLOUD)) {
      bestCloud = w;
      cloudRec = r;
    }
    if (w > bestSky && (f & ENV_PART_SKY)) {
      bestSky = w;
      skyRec = r;
    }
    if (w > bestWater && (f & ENV_PART_WATER)) {
      bestWater = w;
      waterRec = r;
    }
    // A record without the part still adds its weight, under the global index. Both lists
    // therefore sum to the same total as the accumulators.
    ListAdd(&env->cloudList, (f & ENV_PART_CLOUD) ? r->index : -1, w);
    ListAdd(&env->skyList, (f & ENV_PART_SKY) ? r->index : -1, w);
    // Where a record lacks a part, the global values take its share. Each accumulator thus
    // receives the same weights, and a missing part does not make the other records count for
    // more.
    AccumPost(&post, w, (f & ENV_PART_POST ? s : g).post);
    AccumHaze(&haze, w, (f & ENV_PART_HAZE ? s : g).haze);
    AccumLight(&light, w, (f & ENV_PART_LIGHT ? s : g).light);
    AccumSky(&sky, w, (f & ENV_PART_SKY ? s : g).sky);
    AccumWater(&wat, w, (f & ENV_PART_WATER ? s : g).water);
    AccumWind(&wind, w, (f & ENV_PART_WIND ? s : g).wind);
    total += w;
  }

  // Starting from the global settings decides every field that is not blended or picked below,
  // such as sunAngle and the three sky textures.
  EnvSettings next = g;
  // Brings the list weights to a sum of 1. A single record at 0.25 leaves 0.75 for the global
  // entry; records at 1.0 and 0.5 are scaled to about 0.67 and 0.33.
  if (total < 1) {
    ListAdd(&env->cloudList, -1, 1 - total);
    ListAdd(&env->skyList, -1, 1 - total);
  } else {
    for (uint32_t i = 0; i < env->cloudList.Count(); ++i)
      env->cloudList[i].weight /= total;
    for (uint32_t i = 0; i < env->skyList.Count(); ++i)
      env->skyList[i].weight /= total;
  }

  if (post.weight < 1)
    AccumPost(&post, 1 - post.weight, g.post);
  post.Divide();
  next.post.bloom = post.f[0];
  next.post.saturation = post.f[1];
  next.post.tintAmount = post.f[2];
  EnvColorToBytes(next.post.tintColor, post.c);

  if (haze.weight < 1)
    AccumHaze(&haze, 1 - haze.weight, g.haze);
  haze.Divide();
  EnvColorToBytes(next.haze.color, haze.c);
  next.haze.start = haze.f[0];
  next.haze.end = haze.f[1];
  next.haze.heightStart = haze.f[2];
  next.haze.heightEnd = haze.f[3];

  if (light.weight < 1)
    AccumLight(&light, 1 - light.weight, g.light);
  light.Divide();
  EnvColorToBytes(next.light.ambientColor, light.c);
  EnvColorToBytes(next.light.sunColor, light.c + 3);
  next.light.ambientIntensity = light.f[0];
  next.light.sunIntensity = light.f[1];

  if (sky.weight < 1)
    AccumSky(&sky, 1 - sky.weight, g.sky);
  sky.Divide();
  next.sky.upperDomeScale = sky.f[0];
  next.sky.hazeBias = sky.f[1];
  next.sky.hazeScale = sky.f[2];
  next.sky.scrollSpeed1 = sky.f[3];
  next.sky.scrollSpeed2 = sky.f[4];
  next.sky.sunSize = sky.f[5];

  if (wat.weight < 1)
    AccumWater(&wat, 1 - wat.weight, g.water);
  wat.Divide();
  memcpy(next.water.values, wat.f, sizeof(wat.f));
  EnvColorToBytes4(next.water.absorptionColor, wat.c);
  EnvColorToBytes4(next.water.patternColor, wat.c + 4);

  if (wind.weight < 1)
    AccumWind(&wind, 1 - wind.weight, g.wind);
  wind.Divide();
  next.wind = EnvWindPart{wind.f[0], wind.f[1], wind.f[2], wind.f[3]};

  // Textures and kinds cannot be averaged, so they come whole from the heaviest record that has
  // the part. The global record does not compete by weight: even a lone record at 0.1 supplies its
  // cloud layer here, while the cloud list still carries the weights.
  next.cloudLayer = cloudRec->settings.cloudLayer;
  next.sky.sunTexture = skyRec->settings.sky.sunTexture;
  const EnvWaterPart &bw = waterRec->settings.water;
  next.water.kind = bw.kind;
  next.water.flags = bw.flags;
  next.water.level = bw.level;
  // Each water texture falls back to the global one separately, so a record may override one and
  // inherit the other.
  next.water.patternTexture = bw.patternTexture ? bw.patternTexture : g.water.patternTexture;
  next.water.perturbationTexture = bw.perturbationTexture ? bw.perturbationTexture : g.water.perturbationTexture;

  if (s_hooks.postSetBloom)
    s_hooks.postSetBloom(next.post.bloom, 0);
  if (s_hooks.postSetTint)
    s_hooks.postSetTint(next.post.tintAmount, next.post.tintColor, next.post.saturation);
  if (s_hooks.postUpdate)
    s_hooks.postUpdate(dt);

  const EnvHazePart &ch = env->current.haze;
  // The scale is compared as well because haze.end is stored unscaled; a new scale alone would
  // otherwise go unsent.
  if (env->fogScaleInUse != s_fogScale || memcmp(next.haze.color, ch.color, 3) ||
      next.haze.start != ch.start || next.haze.end != ch.end)
    SendHaze(next.haze, s_fogScale);
  if (next.haze.heightStart != ch.heightStart || next.haze.heightEnd != ch.heightEnd)
    SendHazeHeight(next.haze);

  // A steady wind is sent when it changes, but a gusting one has to be recomputed in each update
  // because its direction moves with the clock.
  if (next.wind.gust > 0 || memcmp(&next.wind, &env->current.wind, sizeof(next.wind))) {
    s_windClock += dt;
    // The two sines run at different rates, so the gust direction wanders in the horizontal plane
    // instead of turning evenly. Scaling to unit length below leaves just the direction.
    float a = sinf(s_windClock * 3.223f + 0.1243123f), b = sinf(s_windClock * 2.223f);
    float gust[3] = {b, a, 0};
    float len = b * b + a * a;
    if (len > 0) {
      MathRecipSqrt(&len);
      gust[0] *= len;
      gust[1] *= len;
    }
    const EnvWindPart &wp = next.wind;
    float ce = cosf(wp.elevation);
    // Azimuth and elevation, in radians, become a unit vector. The environment keeps this steady
    // direction for clouds and water, while the wind hook gets the gusting one.
    float d[3] = {cosf(wp.azimuth) * ce, sinf(wp.azimuth) * ce, sinf(wp.elevation)};
    memcpy(env->windDirection, d, sizeof(d));
    float v[3];
    for (int i = 0; i < 3; ++i)
      v[i] = d[i] + (gust[i] - d[i]) * wp.gust;
    float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 > 0) {
      MathRecipSqrt(&l2);
      for (float &c : v)
        c *= l2;
    }
    for (float &c : v)
      c *= wp.speed;
    if (s_hooks.setWind)
      s_hooks.setWind(v);
  }

  if (s_hooks.cloudUpdate)
    s_hooks.cloudUpdate(env, dt, env->windDirection);
  // Receives the old and the new light together, so this call has to come before current is
  // replaced.
  if (s_hooks.lightUpdate)
    s_hooks.lightUpdate(env, viewDirection, &env->current.light, &next.light);
  if (s_hooks.skyUpdate)
    s_hooks.skyUpdate(env, dt, &next);

  // Interned names make the pointer comparison enough. A null name is passed as an empty string,
  // so the hook gets a valid pointer when a texture is removed.
  if (next.water.patternTexture != env->current.water.patternTexture && s_hooks.waterSetPatternTexture)
    s_hooks.waterSetPatternTexture(water, next.water.patternTexture ? next.water.patternTexture : u"");
  if (next.water.perturbationTexture != env->current.water.perturbationTexture &&
      s_hooks.waterSetPerturbationTexture)
    s_hooks.waterSetPerturbationTexture(water,
                                        next.water.perturbationTexture ? next.water.perturbationTexture : u"");

  if (s_hooks.waterUpdate) {
    float sunDir[3];
    EnvGetLightDirection(env, sunDir);
    float sc[3];
    // Intensity scales the stored bytes, and EnvColorToBytes asserts that each product stays below
    // 255.5. A channel of 200 at intensity 1.2 gives 240.
    for (int i = 0; i < 3; ++i)
      sc[i] = (float)next.light.sunColor[i] * next.light.sunIntensity;
    uint8_t sunColor[3];
    EnvColorToBytes(sunColor, sc);
    EnvWaterBlock block;
    block.level = next.water.level;
    block.farDistance = ENV_FAR_DISTANCE;
    memcpy(block.values, next.water.values, sizeof(block.values));
    // A vertical wind has no direction on the water: use the x axis.
    float wx = env->windDirection[0], wy = env->windDirection[1];
    float wl = sqrtf(wx * wx + wy * wy);
    block.windDir[0] = wl > 0 ? wx / wl : 1;
    block.windDir[1] = wl > 0 ? wy / wl : 0;
    memcpy(block.absorptionColor, next.water.absorptionColor, 4);
    memcpy(block.patternColor, next.water.patternColor, 4);
    // The hook gets the address of reflectionWanted, the value that EnvGetReflectionWanted
    // returns.
    s_hooks.waterUpdate(water, dt, focus, sunDir, sunColor, &block, &env->reflectionWanted);
  }

  // Must come after all hooks and comparisons, which need the previous result. The scale is stored
  // with it so that the next update compares against what was applied.
  env->current = next;
  env->fogScaleInUse = s_fogScale;
}

//============================================================================
// Fades and fireworks
//============================================================================

static EnvTag *EnvTagFind(Env *env, uint32_t tag) { return env->tags.Find(THashKeyVal(tag)); }

// Copies the source's settings onto the target at once. A target tag that is not found, or one
// with a negative index, means the global record; a missing source is logged and nothing changes.
void EnvFade(Env *env, uint32_t targetTag, uint32_t sourceTag, float seconds) {
  (void)seconds;
  EnvTag *target = EnvTagFind(env, targetTag), *source = EnvTagFind(env, sourceTag);
  if (!source) {
    LogMsg(2, u"EnvFade() could not find tagged environment %u", sourceTag);
    return;
  }
  if (target != source) {
    EnvRecord *to = &env->global;
    if (target && target->index >= 0) {
      ASSERT((uint32_t)target->index < env->records.Count());
      to = env->records[target->index];
    }
    // Tags come from the map file, so a source may name the global record:
    // its settings are then the ones copied.
    EnvRecord *from = &env->global;
    if (source->index >= 0) {
      ASSERT((uint32_t)source->index < env->records.Count());
      from = env->records[source->index];
    }
    EnvSettings copy = from->settings;
    // The copy takes its references before the target gives up its own. Source and target can both
    // resolve to the global record, when the target tag is unknown and the source index is
    // negative; releasing first could then free names that are about to be copied.
    EnvRecordInternNames(&copy);
    EnvRecordReleaseNames(&to->settings);
    // Everything after partFlags; the target keeps its place and flags.
    constexpr size_t first = offsetof(EnvSettings, cloudLayer);
    memcpy((char *)&to->settings + first, (const char *)&copy + first, sizeof(EnvSettings) - first);
  }
  RequestRebuild(env, true);
}

// Overrides parts of the global settings for a show and keeps the originals in savedSettings. A
// second call during a show does nothing, which prevents the override from being saved as the
// original.
void EnvFireworksBegin(Env *env, const char16_t *texture1, const char16_t *texture2,
                       const char16_t *texture3, const char16_t *texture4,
                       const char16_t *skyTexture, const char16_t *sound, uint32_t mode) {
  if (env->showRunning)
    return;
  const char16_t *const textures[4] = {texture1, texture2, texture3, texture4};
  env->show = s_hooks.fireworksCreate ? s_hooks.fireworksCreate(textures, sound, mode) : nullptr;
  env->showRunning = true;
  env->savedSettings = env->global.settings;
  // The saved copy needs references of its own, because the override releases two sky textures
  // below. Without them those strings could be freed before EnvFireworksEnd restores them.
  EnvRecordInternNames(&env->savedSettings);
  EnvSettings &g = env->global.settings;
  const uint8_t ambient[3] = {0x76, 0x74, 0x69}, sun[3] = {0xff, 0x7f, 0x76};
  memcpy(g.light.ambientColor, ambient, 3);
  g.light.ambientIntensity = 0.2f;
  memcpy(g.light.sunColor, sun, 3);
  uint32_t bits = 0x3F65666B;
  memcpy(&g.light.sunIntensity, &bits, sizeof(bits));
  memset(g.haze.color, 0, 3);
  g.post.bloom = 0.6f;
  g.sky.hazeScale = 1.0f;
  g.sky.sunSize = 0;
  EnvNameRelease(g.sky.texture2);
  EnvNameRelease(g.sky.texture3);
  g.sky.texture2 = g.sky.texture3 = nullptr;
  RequestRebuild(env, false);
  if (s_hooks.skyCacheTexture)
    s_hooks.skyCacheTexture(env, skyTexture);
}

void EnvFireworksEnd(Env *env) {
  if (env->showRunning) {
    if (s_hooks.fireworksDestroy)
      s_hooks.fireworksDestroy(env->show);
    env->show = nullptr;
    env->showRunning = false;
    // Drops the references of the overridden settings; the two cleared sky textures are null and
    // are skipped. The saved settings then move back with their references, and clearing
    // savedSettings leaves a single owner.
    EnvRecordReleaseNames(&env->global.settings);
    env->global.settings = env->savedSettings;
    memset(&env->savedSettings, 0, sizeof(env->savedSettings));
  }
  RequestRebuild(env, false);
}

//============================================================================
// Queries
//============================================================================

float EnvGetWaterAltitude(const Env *env) { return env->current.water.level; }
uint32_t EnvGetWaterKind(const Env *env) { return env->current.water.kind; }
uint32_t EnvGetWaterFlags(const Env *env) { return env->current.water.flags; }
float EnvGetWindStrength(const Env *env) { return env->current.wind.speed / 800; }
void EnvGetHazeColor(const Env *env, uint8_t out[3]) { memcpy(out, env->current.haze.color, 3); }
void EnvGetLight(const Env *env, EnvLightPart *light, float *sunAngle) {
  *light = env->current.light;
  *sunAngle = env->current.sunAngle;
}
void EnvGetMapLight(const Env *env, EnvLightPart *light, float *sunAngle) {
  *light = env->global.settings.light;
  *sunAngle = env->global.settings.sunAngle;
}
// Writes a default of +z first, which is the answer when no hook is set.
void EnvGetLightDirection(const Env *env, float out[3]) {
  const float down[3] = {0, 0, 1};
  memcpy(out, down, sizeof down);
  if (s_hooks.lightSunDirection)
    s_hooks.lightSunDirection(env, out);
}
uint32_t EnvGetReflectionWanted(const Env *env) { return env->reflectionWanted; }
// Scales up to 1 multiply the haze end directly; larger ones add half of it on top. With an end of
// 1000, a scale of 0.5 gives 500 and a scale of 2 gives 2500.
float EnvGetViewDistance(const Env *env) {
  float s = env->fogScaleInUse, e = env->current.haze.end;
  return s <= 1 ? s * e : e * (s + 0.5f);
}

// Quicksort in place, heaviest first; entries of equal weight may change order. The middle entry
// is moved to the front as the pivot. Weights 0.2, 0.5, 0.3 become 0.5, 0.2, 0.3 with nothing
// above the pivot, and the call on the last two swaps them to give 0.5, 0.3, 0.2.
void EnvSortByWeight(EnvListEntry *e, int32_t n) {
  if (n < 2)
    return;
  EnvListEntry t = e[0];
  e[0] = e[n / 2];
  e[n / 2] = t;
  int32_t last = 0;
  // After each step, entries 1 to last are heavier than the pivot and those from last + 1 to i are
  // not. Swapping the pivot with entry last then puts it in its final place, so both recursive
  // calls leave it out.
  for (int32_t i = 1; i < n; ++i)
    if (e[i].weight > e[0].weight) {
      ++last;
      t = e[last], e[last] = e[i], e[i] = t;
    }
  t = e[0], e[0] = e[last], e[last] = t;
  EnvSortByWeight(e, last);
  EnvSortByWeight(e + last + 1, n - last - 1);
}
