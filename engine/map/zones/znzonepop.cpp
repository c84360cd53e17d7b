// Zones: population. Every client derives the same props from the cell,
// the zone's seed, its definition, the terrain and the coarser props, so
// every step below is fixed down to the order of random draws.
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// Lower corners of the slots as fractions of the chunk's side. Each slot is a square 0.4 wide, and
// the five do not overlap, even where slot 0 (y from 0.8 to 1.2) and slot 1 (x from 0.8 to 1.2)
// run into the next chunk.
const float SLOT_OFFSET[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f},
};

// ZnNoise reads this as rows by b and columns by a, wrapping at 16 both ways. Changing an entry
// changes which props the noise patterns place.
const float NOISE[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f, 0.4150f, 0.0197f, 0.2829f, 0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.8260f, 0.8870f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.8010f, 0.1507f, 0.7345f, 0.3134f, 0.9681f, 0.4908f, 0.9051f, 0.4209f, 0.2831f},
    {0.8239f, 0.2238f, 0.6723f, 0.5786f, 0.1021f, 0.4450f, 0.9774f, 0.4402f, 0.0601f, 0.0001f, 0.8146f, 0.7065f, 0.2339f, 0.0603f, 0.6804f, 0.0047f},
    {0.0504f, 0.7173f, 0.3066f, 0.2297f, 0.9792f, 0.3121f, 0.9130f, 0.7358f, 0.7350f, 0.0031f, 0.4273f, 0.8366f, 0.6424f, 0.9750f, 0.7517f, 0.9394f},
    {0.4879f, 0.6982f, 0.5572f, 0.3746f, 0.9147f, 0.0665f, 0.0618f, 0.2859f, 0.6194f, 0.7753f, 0.0128f, 0.7540f, 0.8851f, 0.6702f, 0.0463f, 0.1983f},
    {0.2238f, 0.2691f, 0.7770f, 0.0006f, 0.2358f, 0.3878f, 0.5813f, 0.1606f, 0.3750f, 0.1143f, 0.8891f, 0.9503f, 0.8275f, 0.7313f, 0.2632f, 0.0203f},
    {0.4767f, 0.0162f, 0.1824f, 0.6397f, 0.6144f, 0.7920f, 0.5244f, 0.1978f, 0.2423f, 0.7357f, 0.9890f, 0.3080f, 0.8184f, 0.1633f, 0.6970f, 0.7214f},
    {0.1232f, 0.6777f, 0.9814f, 0.0371f, 0.8081f, 0.5370f, 0.9423f, 0.4055f, 0.8440f, 0.8534f, 0.0535f, 0.1396f, 0.3668f, 0.9520f, 0.1516f, 0.5431f},
    {0.7414f, 0.1613f, 0.3261f, 0.4239f, 0.9205f, 0.6285f, 0.9007f, 0.6115f, 0.3350f, 0.7022f, 0.8385f, 0.0352f, 0.6659f, 0.4445f, 0.8046f, 0.5055f},
    {0.7220f, 0.8373f, 0.2951f, 0.1888f, 0.4123f, 0.0536f, 0.5965f, 0.0102f, 0.1659f, 0.7909f, 0.9141f, 0.7990f, 0.5490f, 0.5227f, 0.2337f, 0.6504f},
    {0.0066f, 0.7916f, 0.1294f, 0.9731f, 0.0575f, 0.0015f, 0.3080f, 0.3616f, 0.6376f, 0.6362f, 0.6364f, 0.5782f, 0.9566f, 0.6150f, 0.7316f, 0.5220f},
    {0.7208f, 0.3106f, 0.4354f, 0.5064f, 0.9113f, 0.8995f, 0.0416f, 0.9726f, 0.2059f, 0.1462f, 0.1052f, 0.7022f, 0.7686f, 0.7614f, 0.0000f, 0.3824f},
    {0.9721f, 0.0099f, 0.3964f, 0.0032f, 0.4603f, 0.7563f, 0.7832f, 0.3205f, 0.6875f, 0.6340f, 0.7505f, 0.4118f, 0.4060f, 0.5276f, 0.5136f, 0.0039f},
    {0.9432f, 0.4697f, 0.0839f, 0.5478f, 0.7322f, 0.0602f, 0.1588f, 0.0335f, 0.7617f, 0.7378f, 0.5673f, 0.5659f, 0.6901f, 0.4698f, 0.0307f, 0.0386f},
    {0.8381f, 0.8615f, 0.2984f, 0.3056f, 0.7223f, 0.0037f, 0.4518f, 0.3850f, 0.4412f, 0.8482f, 0.4455f, 0.3593f, 0.8469f, 0.3103f, 0.1348f, 0.7006f},
    {0.0170f, 0.7615f, 0.9713f, 0.8771f, 0.5563f, 0.0118f, 0.5173f, 0.7998f, 0.2819f, 0.9838f, 0.5867f, 0.9075f, 0.8004f, 0.0873f, 0.6122f, 0.2420f},
};

constexpr float TILE = 96.0f;
constexpr int32_t PROP_RENDER_LAYER = 8;

// A level-0 chunk is 96 units wide, one terrain tile, and each level doubles that: level 4 gives
// 1536, or 16 tiles.
float CellSize(uint32_t level) {
  return (float)(96 << level);
}

// Squared distance test with each term rounded to f32.
bool TooClose(const float p[2], float r, const ZoneProp &q) {
  float dx = p[0] - q.position[0];
  float dy = p[1] - q.position[1];
  float dx2 = dx * dx;
  float dy2 = dy * dy;
  float reach = r + q.layer->spacing;
  return dx2 + dy2 < reach * reach;
}

// Climbs from the chunk to each coarser level in turn and tests the disc against the props there,
// so a finer prop gives way to a coarser one.
bool ZnBlockedByCoarser(Zones *zones, const float p[2], float r, uint32_t level, int32_t cx,
                        int32_t cy) {
  for (uint32_t i = level + 1; i < ZONE_LEVEL_COUNT; ++i) {
    // q is the quarter of the parent chunk that holds this one: bit 0 for the right half, bit 1
    // for the upper. For cx = 5 and cy = 2, q is 1 and the parent is (2, 1).
    uint32_t q = (uint32_t)(cx & 1) + 2 * (uint32_t)(cy & 1);
    cx /= 2;
    cy /= 2;
    uint32_t count, slots;
    const ZoneProp *props = ZnGetCellProps(zones, i, cx, cy, &count, &slots);
    for (uint32_t k = 0; k < count; ++k)
      if (TooClose(p, r, props[k]))
        return true;
    const int32_t *rect = zones->m_propMap.levels[i].mapRect;
    // Slots 0 and 1 reach into the chunks above and to the right.
    if (q == 1 && cy > rect[1]) {
      props = ZnGetCellProps(zones, i, cx, cy - 1, &count, &slots);
      if ((slots & 1) && TooClose(p, r, props[0]))
        return true;
    } else if (q == 0 && cx > rect[0]) {
      props = ZnGetCellProps(zones, i, cx - 1, cy, &count, &slots);
      if ((slots & 2) && TooClose(p, r, props[(slots & 1) ? 1 : 0]))
        return true;
    }
  }
  return false;
}

// Leaves a zero vector as it is, so a caller can still test for it afterwards.
void Normalize(float v[3]) {
  float lenSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (lenSq == 0)
    return;
  MathRecipSqrt(&lenSq);
  v[0] *= lenSq;
  v[1] *= lenSq;
  v[2] *= lenSq;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Starts from an upright prop turned by angle, with up as (0, 0, -1) because z grows downwards,
// and then lets the flags bend it to the ground. A normal with no z part is fetched again when
// there is a terrain.
void ZnOrientProp(Zones *zones, ZoneProp *prop, uint32_t flags, const float normal[3], float angle) {
  float n[3] = {normal[0], normal[1], normal[2]};
  if (n[2] == 0 && zones->m_terrain)
    zones->m_terrain->Normal(prop->position, n);
  float c = std::cos(angle), s = std::sin(angle);
  prop->forward[0] = c;
  prop->forward[1] = s;
  prop->forward[2] = 0;
  prop->up[0] = 0;
  prop->up[1] = 0;
  prop->up[2] = -1;
  if (flags & ZONE_MODEL_STEEP) {
    // A steep model faces along the level part of the normal and stays upright, so angle counts
    // only where the ground is level.
    if (n[0] != 0 || n[1] != 0) {
      float f[3] = {n[0], n[1], 0};
      Normalize(f);
      prop->forward[0] = f[0];
      prop->forward[1] = f[1];
      prop->forward[2] = 0;
    }
    return;
  }
  if (!(flags & (ZONE_MODEL_TILT | ZONE_MODEL_HALF_TILT)))
    return;
  if (!(flags & ZONE_MODEL_TILT)) {
    // Blends 35% of the normal with 65% of straight up. A normal of (0.6, 0, -0.8) becomes (0.21,
    // 0, -0.93), about (0.22, 0, -0.98) once normalized, which cuts a tilt of 37 degrees to about
    // 13.
    n[0] *= 0.35f;
    n[1] *= 0.35f;
    n[2] = 0.35f * n[2] - 0.65f;
    Normalize(n);
  }
  const float d[3] = {c, s, 0};
  float a[3], b[3];
  Cross(n, d, a);
  Normalize(a);
  // Without a terrain a fully tilting model has a zero normal and so a zero cross product; the
  // upright axes set above then stand.
  if (a[0] == 0 && a[1] == 0 && a[2] == 0)
    return;
  Cross(a, n, b);
  Normalize(b);
  prop->forward[0] = b[1];
  prop->forward[1] = a[1];
  prop->forward[2] = n[1];
  prop->up[0] = b[2];
  prop->up[1] = a[2];
  prop->up[2] = n[2];
}

// One layer of one zone that reaches the chunk, with the zone's coverage code there, which is not
// 0.
struct Entry {
  const IZones::Zone *zone;
  const ZoneLayer *layer;
  uint32_t coverage;
};

// Entries compete for the chunk's slots in order: a slot once filled is closed to later entries,
// while one that an entry fails to fill stays open. Each check that rejects a slot also ends its
// random draws, so moving a check or a draw changes the later slots of that layer too.
void ZnPopulateChunk(Zones *zones, uint32_t level, int32_t x, int32_t y, const Entry *entries,
                     uint32_t entryCount) {
  const float S = CellSize(level);
  const float x0 = S * (float)x, y0 = S * (float)y;
  bool reported = false;
  // While recording, a chunk that was reported before is still populated but adds no second set of
  // placements.
  if (zones->m_recording)
    reported = zones->m_reported.count({level, x, y}) != 0;

  ZoneProp made[SLOTS_PER_CHUNK];
  uint32_t count = 0, slotBits = 0;
  CRandomLcg random;
  for (uint32_t e = 0; e < entryCount && count < SLOTS_PER_CHUNK; ++e) {
    const Entry &entry = entries[e];
    const ZoneLayer *layer = entry.layer;
    const int32_t seed = entry.zone->seed;
    // The shifts bind tighter than the last xor. For x = 1, y = 2, level 3 and seed 0 this is (18
    // << 8 ^ 3) << 12 = 4611 << 12. The layer has no part in it, so layers of one zone start from
    // the same draws.
    uint32_t seedValue = (((((uint32_t)x << 4) ^ (uint32_t)y) << 8) ^ level) << 12 ^ (uint32_t)seed;
    random.Init(seedValue);
    const float r = layer->radius;
    // The play left for the centre once the disc must stay inside its slot's square. At level 2
    // with r = 20 it is 0.4 * 384 - 40 = 113.6, which puts the centre 20 to 133.6 units from the
    // slot's corner.
    const float J = 0.4f * S - 2 * r;
    const int32_t na = x ^ seed, nb = y ^ seed;
    for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k) {
      if (slotBits & (1u << k))
        continue;
      float v;
      // Patterns 1 to 3 give the same v for all slots of the chunk, as na and nb do not depend on
      // k; pattern 0 draws anew for each slot.
      switch (layer->pattern) {
        case 0: v = random.NextFloat(); break;
        case 1: v = ZnNoise(na, nb, 0.5f) + ZnNoise(na, nb, 0.125f); break;
        case 2: v = 2 * ZnNoise(na, nb, 0.5f); break;
        case 3: v = 2.5f * ZnNoise(na, nb, 0.5f); break;
        case 4: v = 1; break;
        default:
          // The import refuses such layers; a definition made here by hand
          // places nothing further in this chunk.
          LogMsg(2, u"Zones: no valid case for pattern %u", layer->pattern);
          // The continue belongs to the slot loop, so both counters are set past their ends to
          // stop both loops. Props made so far are still stored.
          e = entryCount;
          k = SLOTS_PER_CHUNK;
          continue;
      }
      // Scaled noise above 1 leaves a gap and takes no draw: under pattern 3, noise of 0.3 gives
      // 0.75 and goes on, while 0.5 gives 1.25 and is dropped.
      if (layer->pattern != 4 && v > 1)
        continue;
      // Keeps the slot with a chance of density * v: a density of 0.5 and v = 0.6 pass draws up to
      // 0.3.
      if (layer->density * v < random.NextFloat())
        continue;
      // Pattern 4 takes the full play without drawing, so its props stand at the same place in
      // each slot and form a regular layout.
      float jx = J, jy = J;
      if (layer->pattern != 4) {
        jx = random.NextFloat() * J;
        jy = random.NextFloat() * J;
      }
      const float ox = S * SLOT_OFFSET[k][0], oy = S * SLOT_OFFSET[k][1];
      const float bx = jx + r, by = jy + r;
      const float p[2] = {x0 + ox + bx, y0 + oy + by};
      if (entry.coverage != ZONE_COVERAGE_INSIDE &&
          !ZnBspDiscInside(&zones->m_store, entry.zone, p, r))
        continue;
      if (level < 4 && ZnBlockedByCoarser(zones, p, r, level, x, y))
        continue;
      float u = random.NextFloat();
      // cumProb holds running sums, so with {0.25, 1} a draw of 0.6 picks model 1. The last model
      // is the fallback if rounding leaves the final sum below u. modelCount must be at least 1,
      // or this wraps.
      uint32_t m = layer->modelCount - 1;
      for (uint32_t i = 0; i < layer->modelCount; ++i)
        if (layer->cumProb[i] >= u) {
          m = i;
          break;
        }
      float normal[3] = {};
      uint32_t t = ZnPlacementTest(zones, p, r, entry.zone->refAltitude, layer->flags[m], normal);
      if (t == 2)
        continue;
      uint32_t groundcoverIndex = 0;
      float collisionRadius = 0;
      if (level == 0) {
        ZoneGroundcover *record = ZnGroundcoverFind(zones, layer->names[m]);
        if (!record)
          continue;  // a groundcover name without a record draws nothing
        layer->records[m] = record;
        groundcoverIndex = record->index;
      } else {
        // records[m] holds a groundcover record in level-0 layers and a model in the others, so
        // this cast is valid only in this branch. A model is loaded on first use, and its fade
        // distance is then capped at the layer's fadeStart.
        ZoneModel *model = (ZoneModel *)layer->records[m];
        if (!model) {
          model = ZnModelLoad(zones, layer->names[m]);
          layer->records[m] = model;
          layer->fadeDist[m] = model->fadeDist < layer->fadeStart ? model->fadeDist : layer->fadeStart;
        }
        collisionRadius = model->radius;
      }
      // The index is stored in the prop as a uint8_t, which a larger one would not fit.
      ASSERT_MSG(m < 256, "modelIndex < 256");

      // The prop itself.
      ZoneProp *prop = &made[count];
      *prop = {};
      prop->position[0] = p[0];
      prop->position[1] = p[1];
      if (layer->flags[m] & ZONE_MODEL_AT_REFERENCE)
        prop->position[2] = entry.zone->refAltitude;
      else
        prop->position[2] = zones->m_terrain ? zones->m_terrain->Altitude(p) : 0;
      prop->occlusionTimer = 1.5f;
      prop->opacity = 1;
      prop->mipLevel = (uint8_t)level;
      prop->modelIndex = (uint8_t)m;
      prop->layer = layer;
      prop->renderStamp = -1;
      prop->scale = 1;
      // Groundcover and recorded props get no model; the pointer stays null and the model calls
      // below are skipped. Bit 0 of t asks for an impostor.
      if (level && !zones->m_recording) {
        prop->model = ModelCreate(layer->names[m], prop->position,
                                  (t & 1) ? (uint32_t)MODEL_CREATE_IMPOSTOR_FLAG : 0u, nullptr);
        ModelSetRenderLayer(prop->model, PROP_RENDER_LAYER);
      }
      // Drawn even for models whose orientation ignores it, so the draws that follow keep their
      // places.
      float angle = random.NextFloat() * 6.2831855f;
      ZnOrientProp(zones, prop, layer->flags[m], normal, angle);
      if (level == 0) {
        prop->groundcover = groundcoverIndex;
      } else {
        if (layer->scale != 0) {
          // With a layer scale of 0.2 a shrink-only model ranges from 0.8 to 1, others from 0.8 to
          // 1.2. The result is rounded to steps of 0.004: 0.9013 becomes 225 steps, or 0.9. A
          // layer scale of 0 takes no draw.
          float c = random.NextFloat();
          float s = (layer->flags[m] & ZONE_MODEL_SHRINK_ONLY) ? 1 + layer->scale * (c - 1)
                                                               : 1 + layer->scale * (2 * c - 1);
          prop->scale = (float)(int32_t)std::nearbyint(s * 250) * 0.004f;
        }
        // Must come before the model is set up, which copies prop->opacity as a value from 0 to
        // 255.
        ZnInitPropOpacity(zones, prop);
        if (prop->model) {
          ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
          ModelSetScale(prop->model, prop->scale);
          ModelSetImpostorDistance(prop->model, layer->fadeDist[m]);
          ModelSetOpacity(prop->model, (uint32_t)std::lround(prop->opacity * 255.0f));
        }
      }
      ++count;
      slotBits |= 1u << k;

      if (zones->m_recording && !reported && !(layer->flags[m] & ZONE_MODEL_NO_REPORT)) {
        // Groundcover has a collision radius of 0, so m_skipZeroRadius leaves it out of the
        // recording.
        float b = prop->scale * collisionRadius;
        if (!(zones->m_skipZeroRadius && b == 0)) {
          ZonePlacement placement = {layer->names[m], {}, {}, {}, b, prop->scale};
          for (int i = 0; i < 3; ++i) {
            placement.position[i] = prop->position[i];
            placement.forward[i] = prop->forward[i];
            placement.up[i] = prop->up[i];
          }
          zones->m_recording->Add(placement);
        }
      }
      if (count == SLOTS_PER_CHUNK)
        break;
    }
  }
  // Marked even when nothing was placed, and only after the loops, so that all props of this pass
  // are recorded.
  if (zones->m_recording && !reported)
    zones->m_reported.insert({level, x, y});
  if (count)
    ZnStoreGroup(zones, level, x, y, count, slotBits, made);
}

}  // namespace

// The terrain may be null: props then stand at altitude 0 unless they use the reference altitude,
// and ZnPlacementTest checks only the map's bounds. Props already placed are not touched here.
void ZnSetTerrain(Zones *zones, ZoneTerrain *terrain) {
  ASSERT(zones);
  zones->m_terrain = terrain;
}

// Blends the four table entries around the scaled point. For a = 3, b = 0 and frequency 0.5, fx is
// 1.5, halfway between columns 1 and 2 of row 0: 0.5044 + 0.5 * (0.0287 - 0.5044) = 0.2666.
float ZnNoise(int32_t a, int32_t b, float frequency) {
  float fx = frequency * (float)a, fy = frequency * (float)b;
  float ix = std::floor(fx), iy = std::floor(fy);
  float ux = fx - ix, uy = fy - iy;
  // Masking wraps negative cells as well: fx = -0.5 floors to -1, which becomes column 15, and its
  // neighbour is column 0.
  uint32_t c0 = (uint32_t)(int64_t)ix & 15, r0 = (uint32_t)(int64_t)iy & 15;
  uint32_t c1 = (c0 + 1) & 15, r1 = (r0 + 1) & 15;
  float top = NOISE[r0][c0] + ux * (NOISE[r0][c1] - NOISE[r0][c0]);
  float bottom = NOISE[r1][c0] + ux * (NOISE[r1][c1] - NOISE[r1][c0]);
  return top + uy * (bottom - top);
}

// Returns 2 to refuse the spot, 1 if it is accepted, small enough and fully lit, and 0 if
// otherwise accepted. normal is written only when there is a terrain and the tile and height
// checks have passed.
uint32_t ZnPlacementTest(Zones *zones, const float point[2], float radius, float refAltitude,
                         uint32_t flags, float normal[3]) {
  const float *map = zones->m_store.m_rect;
  const float x = point[0], y = point[1], r = radius;
  // The upper bounds are exclusive. Written as a negated range, the test refuses a NaN coordinate
  // too.
  if (!(map[0] <= x && x < map[2] && map[1] <= y && y < map[3]))
    return 2;
  ZoneTerrain *terrain = zones->m_terrain;
  if (!terrain)
    return 0;
  auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  const float columns = std::floor((map[2] - map[0]) / TILE);
  const float rows = std::floor((map[3] - map[1]) / TILE);
  // Columns count from the map's left edge and rows down from its top; c1 and r1 are exclusive and
  // reach one tile further. With map[0] = 0, x = 200 and r = 10, c0 is floor(190 / 96) = 1 and c1
  // is ceil(306 / 96) = 4.
  uint32_t c0 = (uint32_t)clamp(std::floor((x - r - map[0]) / TILE), 0, columns);
  uint32_t c1 = (uint32_t)clamp(std::ceil((x + r + TILE - map[0]) / TILE), 0, columns);
  uint32_t r0 = (uint32_t)clamp(std::floor((map[3] - (y + r)) / TILE), 0, rows);
  uint32_t r1 = (uint32_t)clamp(std::ceil((map[3] - (y - r - TILE)) / TILE), 0, rows);

  uint32_t flagCount = 0;
  const uint32_t *flagTable = terrain->TileFlagTable(&flagCount);
  for (uint32_t row = r0; row < r1; ++row)
    for (uint32_t column = c0; column < c1; ++column) {
      uint32_t type = terrain->TileId(column, row);
      // A tile type past the table is the terrain data's fault: refuse.
      if (type >= flagCount)
        return 2;
      // One unsuitable tile in the range is enough to refuse: bit 0x2 bars models without the
      // matching flag, and bit 0x40 must be on all of them for models that need it.
      if ((flagTable[type] & 0x2) && !(flags & ZONE_MODEL_ON_FLAGGED_TILES))
        return 2;
      if ((flags & ZONE_MODEL_NEEDS_TILE_FLAG) && !(flagTable[type] & 0x40))
        return 2;
    }
  if (!(flags & ZONE_MODEL_ANY_HEIGHT)) {
    // Larger z is lower ground. With R = 0, deep models need each corner at 120 or more, those at
    // or below the reference at 0 or more, and the rest at -16 or less, so at least 16 units above
    // it.
    const float R = refAltitude;
    for (uint32_t row = r0; row < r1; ++row)
      for (uint32_t column = c0; column < c1; ++column) {
        float z = terrain->CornerHeight(column, row);
        if (flags & ZONE_MODEL_DEEP) {
          if (z < R + 120)
            return 2;
        } else if (flags & (ZONE_MODEL_AT_REFERENCE | ZONE_MODEL_BELOW_REFERENCE)) {
          if (z < R)
            return 2;
        } else if (z > R - 16) {
          return 2;
        }
      }
  }
  terrain->Normal(point, normal);
  // Squares stand in for the slope's angle: 2.9929 is 1.73 squared, so flat models accept slopes
  // up to about 30 degrees, and 0.332929 is 0.577 squared, so steep ones need about 60 or more.
  float flat = normal[0] * normal[0] + normal[1] * normal[1];
  float vertical = normal[2] * normal[2];
  if (flags & ZONE_MODEL_FLAT) {
    if (vertical < 2.9929f * flat)
      return 2;
  } else if (flags & ZONE_MODEL_STEEP) {
    if (0.332929f * flat < vertical)
      return 2;
  }
  return r <= 76.8f && terrain->FullyLit(point) ? 1 : 0;
}

// Collects the zones near the chunk, drops those without a definition or with no coverage, and
// lists their layers for this level. Layers keep the order of the zones and of each definition,
// which decides who gets a slot first. Without a partition nothing is placed.
void ZnPopulateCell(Zones *zones, uint32_t level, int32_t x, int32_t y) {
  ZoneStore *store = &zones->m_store;
  ASSERT_MSG(!store->m_reusableZoneArray.Count(), "!m_reusableZoneArray.Count()");
  const int32_t *rect = zones->m_propMap.levels[level].mapRect;
  if (store->m_partitioned) {
    // The zones of the 16-tile partition cell the chunk lies in.
    const int32_t px = (x - rect[0]) >> (4 - level);
    const int32_t py = (rect[3] - 1 - y) >> (4 - level);
    if (px < 0 || py < 0)
      return;
    PartitionRange range = {(uint32_t)px, (uint32_t)py, (uint32_t)px + 1, (uint32_t)py + 1};
    IPartition *partition = &store->m_partition;
    PartitionCollect(partition, range);
    for (uint32_t c = 0; c < partition->m_results.Count(); ++c)
      for (const PartitionTag *tag = partition->m_results[c]->head; tag; tag = tag->cellNext)
        store->m_reusableZoneArray.Add(static_cast<const IZones::Zone *>(tag->item));
  }
  TArray<Entry> entries{21};
  for (uint32_t i = 0; i < store->m_reusableZoneArray.Count(); ++i) {
    const IZones::Zone *zone = store->m_reusableZoneArray[i];
    if (!zone->def)
      continue;
    uint32_t c = ZnChunkCoverage(store, zone, level, x, y);
    if (!c)
      continue;
    for (uint32_t l = 0; l < zone->def->layerCount; ++l)
      if (zone->def->layers[l].level == level)
        entries.Add({zone, &zone->def->layers[l], c});
  }
  // Emptied before ZnPopulateChunk runs, so that the assert at the top holds if populating this
  // chunk leads to populating another.
  store->m_reusableZoneArray.SetCount(0);
  if (entries.Count())
    ZnPopulateChunk(zones, level, x, y, entries.Ptr(), entries.Count());
}

// A null array stops the recording and forgets which chunks were reported. Switching straight to
// another array keeps that set, so chunks already reported are not written to the new one.
void ZnSetRecording(Zones *zones, TArray<ZonePlacement> *placementArray, bool skipZeroRadius) {
  zones->m_recording = placementArray;
  zones->m_skipZeroRadius = skipZeroRadius;
  if (!placementArray)
    zones->m_reported.clear();
}
