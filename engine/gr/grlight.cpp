/*
 * Keeps lights grouped in zones and decides which of them occupy the limited hardware slots for a
 * given bound. Setters change a light's data, give up its slot and, where lookup is affected,
 * place it again in its zone's list or partition. A gather walks those lists and partitions, tests
 * the candidates against the bound and binds those that pass; a light record is queued only when
 * the light does not already hold its slot. The slot table and the current and default zones are
 * shared by all calls. Partition procedures must be installed before a zone is given a partition.
 */
#include "engine/gr/grlight.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlightpart.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t LIGHT_KEY = HandleKey("grlt");
constexpr uint32_t ZONE_KEY = HandleKey("grlz");
constexpr uint32_t BIT_COUNT = GR_LIGHT_SLOTS;
// {bytes, cmd, slot} and the light's twelve words.
constexpr uint32_t LIGHT_RECORD_BYTES = 60;
// Marks a light that no partition query has visited yet; GatherZone never uses it as a query's
// stamp.
constexpr uint32_t NO_STAMP = 0xFFFFFFFF;

}  // namespace

class CGrLight : public CRefObject {
public:
  ~CGrLight() override;

  bool IsOmni() const { return m_type != GR_LIGHT_DIRECTIONAL; }
  float GetFarDist() const { return m_farDist; }
  // UNATTENUATING_NEAR_DIST doubles as the "no limit" value of the far distance. Such a light
  // reaches everywhere, so it belongs in the list and not in a partition cell.
  bool HasRange() const { return m_farDist != UNATTENUATING_NEAR_DIST; }

  CGrLightZone *m_zone = nullptr;
  // What the back end receives, in this order.
  uint32_t m_type = GR_LIGHT_DIRECTIONAL;
  float m_color[3] = {};
  float m_color2[3] = {};
  float m_vector[3] = {};  // direction, or position of an omni light
  float m_nearDist = UNATTENUATING_NEAR_DIST;
  float m_farDist = UNATTENUATING_NEAR_DIST;

  uint32_t m_enabled = 1;
  // Only a hint: the light is bound just while the slot table's entry at this index points back to
  // it. The value survives losing the slot, so that BindSlot can try the same one first.
  uint32_t m_slot = 0;  // the slot last given to the light
  // After Place at most one of these two flags is set, and neither is for a disabled light. They
  // make unlinking and removal harmless when repeated.
  bool m_inList = false;
  bool m_inPartition = false;
  // Copies made for a duplicated zone have no handle: the zone holds their
  // one reference and they hold none on it.
  bool m_ownedByZone = false;
  uint32_t m_queryStamp = NO_STAMP;
};

class CGrLightZone : public CRefObject {
public:
  // GR_LIGHTZONE_EXCLUSIVE in the flags keeps GrLightGather from adding the default zone's lights
  // after this zone's.
  explicit CGrLightZone(uint32_t flags) : m_flags(flags) {}
  ~CGrLightZone() override;

  // Lights offered to every bound: directional ones first, then omni ones.
  // Ranged omni lights of a partitioned zone sit in the partition instead.
  std::vector<CGrLight *> m_list;
  uint32_t m_flags;
  // The tile count and the bounds are kept so that GrLightZoneDuplicate can build an equal
  // partition.
  uint32_t m_tileCount = 0;
  IPartition *m_partition = nullptr;
  float m_bounds[4] = {};
  // Advanced once per partition query and compared with the stamps of the lights found.
  uint32_t m_queryStamp = 0;
  // Every light of the zone, in the list, the partition or disabled.
  std::vector<CGrLight *> m_lights;
};

namespace {

struct LightSlot {
  CGrLight *light;
};

// The hardware slots and their reuse order: s_order[0] is reused first,
// the most recently bound slot is last. Bound slots always form the tail.
struct SlotTable {
  LightSlot slot[BIT_COUNT];
  uint8_t order[BIT_COUNT];
};

// The order must be a permutation of the slot indices from the start, because OrderPos expects to
// find each one exactly once.
constexpr SlotTable MakeSlotTable() {
  SlotTable table{};
  for (uint32_t i = 0; i < BIT_COUNT; ++i)
    table.order[i] = (uint8_t)i;
  return table;
}

SlotTable s_slots = MakeSlotTable();
uint32_t s_ambient = 0;
uint32_t s_frameMax = 0;
CGrLightZone *s_defaultZone = nullptr;
CGrLightZone *s_currentZone = nullptr;
GrLightPartitionProcs s_part = {};

uint32_t OrderPos(uint32_t index) {
  for (uint32_t pos = 0; pos < BIT_COUNT; ++pos) {
    if (s_slots.order[pos] == index)
      return pos;
  }
  ASSERT_ALWAYS("slot in order");
  return 0;
}

// Closes the gap the slot leaves and appends it. With four slots in order {0, 1, 2, 3}, moving
// slot 1 shifts two bytes and gives {0, 2, 3, 1}.
void SlotMoveToBack(uint32_t index) {
  uint32_t pos = OrderPos(index);
  memmove(&s_slots.order[pos], &s_slots.order[pos + 1], BIT_COUNT - 1 - pos);
  s_slots.order[BIT_COUNT - 1] = (uint8_t)index;
}

// The mirror of SlotMoveToBack: with {0, 2, 3, 1}, moving slot 3 shifts the two entries before it
// and gives {3, 0, 2, 1}.
void SlotMoveToFront(uint32_t index) {
  uint32_t pos = OrderPos(index);
  memmove(&s_slots.order[1], &s_slots.order[0], pos);
  s_slots.order[0] = (uint8_t)index;
}

// The back end keeps the light's old data until the light is bound again.
void FreeSlot(CGrLight *light) {
  LightSlot &slot = s_slots.slot[light->m_slot];
  // The slot may have gone to another light since; BindSlot does not tell the light it evicts, so
  // ownership is checked here.
  if (slot.light != light)
    return;
  slot.light = nullptr;
  // An emptied slot must leave the tail of bound slots, or GrLightUnbindAll would stop at it too
  // early. At the front it is also the first to be reused.
  SlotMoveToFront(light->m_slot);
}

CGrLight *LightFromHandle(HGrLight handle) {
  CGrLight *ptr = static_cast<CGrLight *>(HandleGetObject(handle, LIGHT_KEY));
  ASSERT(ptr);
  return ptr;
}

// Directional lights go to the front and omni lights to the end, so a gather that runs out of
// slots has served the directional ones first. The newest directional light comes first of all.
void ListLink(CGrLight *light) {
  if (light->m_inList)
    return;
  std::vector<CGrLight *> &list = light->m_zone->m_list;
  if (light->IsOmni())
    list.push_back(light);
  else
    list.insert(list.begin(), light);
  light->m_inList = true;
}

void ListUnlink(CGrLight *light) {
  if (!light->m_inList)
    return;
  std::vector<CGrLight *> &list = light->m_zone->m_list;
  list.erase(std::find(list.begin(), list.end(), light));
  light->m_inList = false;
}

void PartitionTake(CGrLight *light) {
  if (!light->m_inPartition)
    return;
  // Uses the zone's partition, so this must run before that partition is destroyed.
  s_part.PartitionRemove(light->m_zone->m_partition, light);
  light->m_inPartition = false;
}

// Puts the light where the gathers look for it, or nowhere when disabled.
void Place(CGrLight *light) {
  CGrLightZone *zone = light->m_zone;
  if (!light->m_enabled) {
    ListUnlink(light);
    PartitionTake(light);
    return;
  }
  if (light->IsOmni() && zone->m_partition && light->HasRange()) {
    s_part.PartitionInsertCircle(zone->m_partition, light, light->m_vector[0],
                                 light->m_vector[1], light->m_farDist);
    light->m_inPartition = true;
    ListUnlink(light);
  } else {
    PartitionTake(light);
    ListLink(light);
  }
}

// Scales bytes to floats without clamping: a component of 255 gives the intensity itself, so
// intensity 2 yields 2.0.
void SetColor(float out[3], const uint8_t color[3], float intensity) {
  for (int i = 0; i < 3; ++i)
    out[i] = intensity * (float)color[i] / 255.0f;
}

CGrLight *NewLight(CGrLightZone *zone, uint32_t type, const uint8_t color[3], float intensity) {
  CGrLight *light = new CGrLight;
  light->m_zone = zone;
  // The light holds its zone until its destructor releases this reference, so a zone outlives the
  // handles given out for its lights.
  zone->m_refCount.AddRef();
  zone->m_lights.push_back(light);
  light->m_type = type;
  SetColor(light->m_color, color, intensity);
  // The type must be set by now, since Place and ListLink choose by it.
  Place(light);
  return light;
}

HGrLight CreateLight(CGrLightZone *zone, uint32_t type, const uint8_t color[3], float intensity) {
  ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
  return HandleCreate(NewLight(zone, type, color, intensity), "HGrLight", LIGHT_KEY, nullptr,
                      nullptr);
}

// The queue call has already stored the byte count at offset 0. The type fills offset 12 and the
// eleven floats offsets 16 to 59, which makes up the 60 bytes. The order must match what the back
// end reads.
void QueueLightRecord(uint32_t deviceId, const CGrLight *light) {
  void *record = GrDeviceQueueCommandById(deviceId, GR_QUEUE_DRAW, LIGHT_RECORD_BYTES);
  DdiPut<uint32_t>(record, 4, DDI_CMD_LIGHT);
  DdiPut<uint32_t>(record, 8, light->m_slot);
  DdiPut<uint32_t>(record, 12, light->m_type);
  const float words[11] = {light->m_color[0],  light->m_color[1],  light->m_color[2],
                           light->m_color2[0], light->m_color2[1], light->m_color2[2],
                           light->m_vector[0], light->m_vector[1], light->m_vector[2],
                           light->m_nearDist,  light->m_farDist};
  for (uint32_t i = 0; i < 11; ++i)
    DdiPut<float>(record, 16 + 4 * i, words[i]);
}

// Returns the light's slot, or BIT_COUNT when none can be had. A light that still holds its slot
// is only marked as recently used, without a record, because every setter that changes its data
// frees the slot first. Otherwise the light's former slot is taken if empty, and failing that the
// first slot in reuse order that the batch does not need.
uint32_t BindSlot(uint32_t deviceId, CGrLight *light, uint32_t batchMask) {
  ASSERT_MSG(light->m_slot < BIT_COUNT, "bit < BIT_COUNT");
  if (s_slots.slot[light->m_slot].light == light) {
    SlotMoveToBack(light->m_slot);
    return light->m_slot;
  }
  uint32_t index = light->m_slot;
  if (s_slots.slot[index].light) {
    index = BIT_COUNT;
    for (uint32_t pos = 0; pos < BIT_COUNT; ++pos) {
      // Slots in batchMask serve draws of the same batch and must keep their lights. With order
      // {0, 1, 2, 3} and mask 0x3, slots 0 and 1 are passed over and slot 2 is taken, evicting its
      // light if it has one.
      if (!(batchMask & (1u << s_slots.order[pos]))) {
        index = s_slots.order[pos];
        break;
      }
    }
    if (index == BIT_COUNT)
      return BIT_COUNT;
  }
  s_slots.slot[index].light = light;
  SlotMoveToBack(index);
  // Must be stored before the record is queued, which takes its slot number from the light.
  light->m_slot = index;
  QueueLightRecord(deviceId, light);
  return index;
}

struct Gather {
  uint32_t deviceId;
  const GrBound *bound;
  bool includeOmni;
  uint32_t *slotMask;
  uint32_t *batchMask;
  uint32_t boundCount;
};

// False when the light found no slot.
bool Offer(Gather &g, CGrLight *light) {
  if (light->m_nearDist != UNATTENUATING_NEAR_DIST) {
    float min[3], max[3];
    for (int i = 0; i < 3; ++i) {
      // The box encloses the light's sphere: at x = 10 with far distance 4 it spans 6 to 14.
      min[i] = light->m_vector[i] - light->m_farDist;
      max[i] = light->m_vector[i] + light->m_farDist;
    }
    if (!GrBoundOverlapsBox(g.bound, min, max))
      return true;
  }
  if (light->IsOmni() && !g.includeOmni)
    return true;
  uint32_t slot = BindSlot(g.deviceId, light, *g.batchMask);
  if (slot == BIT_COUNT)
    return false;
  *g.slotMask |= 1u << slot;
  *g.batchMask |= 1u << slot;
  // Counts a light whether it was newly bound or already held its slot.
  ++g.boundCount;
  return true;
}

// Offers the zone's list and then, if omni lights are wanted, the partition cells under the bound.
// Stops with false at the first light that finds no slot; lights bound before that stay bound and
// keep their mask bits.
bool GatherZone(Gather &g, CGrLightZone *zone) {
  // Restarted for each zone, so the frame statistic is the largest count from a single zone, not
  // the sum for one bound.
  g.boundCount = 0;
  bool ok = true;
  for (CGrLight *light : zone->m_list) {
    ASSERT_MSG(!zone->m_partition || !light->IsOmni() ||
                   light->GetFarDist() == UNATTENUATING_NEAR_DIST,
               "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
    if (!Offer(g, light)) {
      ok = false;
      break;
    }
  }
  if (ok && zone->m_partition && g.includeOmni) {
    const float *c = g.bound->m_center;
    const float r = g.bound->m_sphereRadius;
    // Only the first two coordinates select cells. A centre of (100, 50) with radius 10 gives {90,
    // 40, 110, 60}; the third coordinate matters only in Offer's box test.
    const float rect[4] = {c[0] - r, c[1] - r, c[0] + r, c[1] + r};
    PartitionCellRange range = s_part.PartitionGetCellRange(zone->m_partition, rect);
    s_part.PartitionCollect(zone->m_partition, range);
    // An item in several cells is offered once per query.
    uint32_t stamp = ++zone->m_queryStamp;
    // Reached once the counter wraps; another step makes the stamp 0. Otherwise lights never
    // visited would look as if they had been offered already.
    if (stamp == NO_STAMP)
      stamp = ++zone->m_queryStamp;
    uint32_t cells = s_part.PartitionGetCollectedCount(zone->m_partition);
    for (uint32_t cell = 0; ok && cell < cells; ++cell) {
      void *const *items;
      uint32_t count = s_part.PartitionGetCellItems(zone->m_partition, cell, &items);
      for (uint32_t i = 0; i < count; ++i) {
        CGrLight *light = static_cast<CGrLight *>(items[i]);
        if (light->m_queryStamp == stamp)
          continue;
        // Set before the offer, so a light that was rejected is not tested again in the next cell.
        light->m_queryStamp = stamp;
        if (!Offer(g, light)) {
          ok = false;
          break;
        }
      }
    }
  }
  s_frameMax = std::max(s_frameMax, g.boundCount);
  return ok;
}

// Reuses the zone's partition after emptying it, or creates one. It leaves the lights'
// m_inPartition flags alone, so the caller has to clear them and place the lights again.
void NewPartition(CGrLightZone *zone, const float bounds[4], uint32_t tileCount) {
  ASSERT_MSG(s_part.PartitionInit, "partition service");
  if (zone->m_partition) {
    s_part.PartitionRemoveAll(zone->m_partition);
  } else {
    zone->m_partition = s_part.PartitionInit();
    zone->m_queryStamp = 0;
  }
  s_part.PartitionSetup(zone->m_partition, bounds, tileCount);
  memcpy(zone->m_bounds, bounds, sizeof zone->m_bounds);
  zone->m_tileCount = tileCount;
}

struct HookInit {
  HookInit() {
    // Swapping in an empty set is how the current hooks are read. Only two members are changed
    // before the set goes back, so hooks put there by other units are kept.
    GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
    hooks.clearLightSlots = GrLightUnbindAll;
    hooks.frameSteps[GR_FRAME_STEP_LIGHTS] = GrLightFrameStats;
    GrDeviceSetHooks(hooks);
  }
} s_hookInit;

}  // namespace

// The zone is released last, because that may delete it and the steps before still use its list,
// partition and light table. A copy owned by its zone skips the release, as it never took a
// reference.
CGrLight::~CGrLight() {
  // A later light at this address must not pass for the one the slot holds.
  FreeSlot(this);
  ListUnlink(this);
  PartitionTake(this);
  std::vector<CGrLight *> &all = m_zone->m_lights;
  all.erase(std::find(all.begin(), all.end(), this));
  if (!m_ownedByZone)
    GrLightZoneRelease(m_zone);
}

CGrLightZone::~CGrLightZone() {
  // Both globals are plain pointers without a reference, so they are reset here. After the default
  // zone has gone, the next GrLightCreate makes a new one.
  if (this == s_defaultZone) {
    s_defaultZone = nullptr;
    if (s_currentZone == this)
      s_currentZone = nullptr;
  } else if (s_currentZone == this) {
    s_currentZone = s_defaultZone;
  }
  // Lights with handles hold the zone, so only its own copies are left.
  while (!m_lights.empty()) {
    CGrLight *light = m_lights.back();
    ASSERT_MSG(light->m_ownedByZone, "light->m_ownedByZone");
    if (light->m_refCount.Release())
      delete light;
  }
  // Comes after the lights, whose destructors still remove themselves from the partition.
  if (m_partition) {
    s_part.PartitionRemoveAll(m_partition);
    s_part.PartitionDestroy(m_partition);
  }
}

//============================================================================
// Lights
//============================================================================

HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity) {
  ASSERT_MSG(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
  if (type >= GR_LIGHTTYPES)
    return nullptr;
  if (!s_defaultZone) {
    // No reference is taken for the global pointer: the zone lives through those of its lights and
    // other holders, and goes with the last of them.
    s_defaultZone = new CGrLightZone(0);
    if (!s_currentZone)
      s_currentZone = s_defaultZone;
  }
  return CreateLight(s_defaultZone, type, color, intensity);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity) {
  CGrLightZone *zonePtr = GrLightZoneFromHandle(zone);
  ASSERT_MSG(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
  if (type >= GR_LIGHTTYPES)
    return nullptr;
  return CreateLight(zonePtr, type, color, intensity);
}

// Freeing the slot makes the next bind queue a fresh record.
void GrLightEnable(HGrLight light) {
  CGrLight *ptr = LightFromHandle(light);
  ptr->m_enabled = 1;
  Place(ptr);
  FreeSlot(ptr);
}

void GrLightDisable(HGrLight light) {
  CGrLight *ptr = LightFromHandle(light);
  ptr->m_enabled = 0;
  Place(ptr);
  FreeSlot(ptr);
}

// Colour has no bearing on where gathers look, so the light is not placed again; giving up the
// slot is enough to have the new data sent.
void GrLightSetDiffuse(HGrLight light, const uint8_t color[3], float intensity) {
  CGrLight *ptr = LightFromHandle(light);
  SetColor(ptr->m_color, color, intensity);
  FreeSlot(ptr);
}

void GrLightSetAmbient(HGrLight light, const uint8_t color[3], float intensity) {
  CGrLight *ptr = LightFromHandle(light);
  SetColor(ptr->m_color2, color, intensity);
  FreeSlot(ptr);
}

// The world transform is applied once, at the time of the call, so later changes to it do not turn
// the light. Normalising comes afterwards because the transform may change the length.
void GrLightSetDirection(HGrLight light, const float dir[3], bool useWorld) {
  CGrLight *ptr = LightFromHandle(light);
  ASSERT_MSG(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
  float v[1][3] = {{dir[0], dir[1], dir[2]}};
  if (useWorld)
    GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, v);
  MathNormalize3(v[0]);
  memcpy(ptr->m_vector, v[0], sizeof ptr->m_vector);
  FreeSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const float pos[3], bool useWorld) {
  CGrLight *ptr = LightFromHandle(light);
  ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
  float p[1][3] = {{pos[0], pos[1], pos[2]}};
  if (useWorld)
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
  // An unchanged position keeps the slot, which saves a record when a caller sets the same place
  // every frame.
  if (p[0][0] == ptr->m_vector[0] && p[0][1] == ptr->m_vector[1] && p[0][2] == ptr->m_vector[2])
    return;
  memcpy(ptr->m_vector, p[0], sizeof ptr->m_vector);
  FreeSlot(ptr);
  // Must follow the copy, as the partition insert reads the position from m_vector. A disabled
  // light stays out of both containers and is placed here once enabled.
  Place(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
  CGrLight *ptr = LightFromHandle(light);
  ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
  if (nearDist == ptr->m_nearDist && farDist == ptr->m_farDist)
    return;
  ptr->m_nearDist = nearDist;
  ptr->m_farDist = farDist;
  FreeSlot(ptr);
  // The new far distance can move the light between list and partition, or change the circle it
  // covers there.
  Place(ptr);
}

//============================================================================
// Zones
//============================================================================

HGrLightZone GrLightZoneCreate(uint32_t flags) {
  ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
  return HandleCreate(new CGrLightZone(flags), "HGrLightZone", ZONE_KEY, nullptr, nullptr);
}

// A null handle means the default zone, which exists only once GrLightCreate has made it. Calling
// this again replaces the earlier grid.
void GrLightZoneSetPartition(HGrLightZone zone, const float bounds[4], uint32_t tileCount) {
  CGrLightZone *zonePtr = zone ? GrLightZoneFromHandle(zone) : s_defaultZone;
  ASSERT(zonePtr);
  bool hadPartition = zonePtr->m_partition != nullptr;
  NewPartition(zonePtr, bounds, tileCount);
  // Lights of the old grid go into the new one with those of the list.
  for (CGrLight *light : zonePtr->m_lights) {
    if (hadPartition)
      light->m_inPartition = false;
    if (light->m_enabled)
      Place(light);
  }
}

// Takes no reference. If the zone is destroyed while current, its destructor falls back to the
// default zone.
void GrLightZoneSetCurrent(HGrLightZone zone) {
  s_currentZone = static_cast<CGrLightZone *>(HandleGetObject(zone, ZONE_KEY));
}

void GrLightZoneResetCurrent() {
  s_currentZone = s_defaultZone;
}

CGrLightZone *GrLightZoneGetCurrent() {
  return s_currentZone;
}

CGrLightZone *GrLightZoneFromHandle(HGrLightZone zone) {
  CGrLightZone *zonePtr = static_cast<CGrLightZone *>(HandleGetObject(zone, ZONE_KEY));
  ASSERT(zonePtr);
  return zonePtr;
}

void GrLightZoneAddRef(CGrLightZone *zone) {
  ASSERT_MSG(zone, "ptr");
  zone->m_refCount.AddRef();
}

void GrLightZoneRelease(CGrLightZone *zone) {
  ASSERT_MSG(zone, "ptr");
  if (zone->m_refCount.Release())
    delete zone;
}

// Returns a copy holding one reference, which the caller gives back through GrLightZoneRelease;
// null gives null. Later changes to the source's lights do not reach the copy.
CGrLightZone *GrLightZoneDuplicate(CGrLightZone *zone) {
  if (!zone)
    return nullptr;
  CGrLightZone *copy = new CGrLightZone(zone->m_flags);
  copy->m_refCount.AddRef();
  copy->m_tileCount = zone->m_tileCount;
  memcpy(copy->m_bounds, zone->m_bounds, sizeof copy->m_bounds);
  if (zone->m_partition)
    NewPartition(copy, zone->m_bounds, zone->m_tileCount);
  auto copyLight = [copy](const CGrLight *source) {
    CGrLight *light = new CGrLight;
    light->m_refCount.AddRef();
    light->m_ownedByZone = true;
    // Set without a reference on the zone: zone and light would otherwise hold each other and
    // neither would ever go.
    light->m_zone = copy;
    copy->m_lights.push_back(light);
    light->m_type = source->m_type;
    memcpy(light->m_color, source->m_color, sizeof light->m_color);
    memcpy(light->m_color2, source->m_color2, sizeof light->m_color2);
    memcpy(light->m_vector, source->m_vector, sizeof light->m_vector);
    light->m_nearDist = source->m_nearDist;
    light->m_farDist = source->m_farDist;
    light->m_enabled = source->m_enabled;
    // Copied as a hint only. The slot table still names the source light, so the copy counts as
    // unbound until its own first bind.
    light->m_slot = source->m_slot;
    return light;
  };
  // The list keeps its order; the rest are placed as the source's were.
  for (const CGrLight *source : zone->m_list) {
    CGrLight *light = copyLight(source);
    // Appended directly, because ListLink puts each directional light in front and would turn D1,
    // D2 into D2, D1.
    copy->m_list.push_back(light);
    light->m_inList = true;
  }
  for (const CGrLight *source : zone->m_lights) {
    // These are the partitioned lights, which Place puts into the copy's grid, and the disabled
    // ones, which it leaves in neither container.
    if (!source->m_inList)
      Place(copyLight(source));
  }
  return copy;
}

//============================================================================
// Binding
//============================================================================

uint32_t GrLightBindSlot(uint32_t deviceId, HGrLight light, uint32_t batchMask) {
  return BindSlot(deviceId, LightFromHandle(light), batchMask);
}

// Gathers from ownZone, then from the given or current zone, then from the default zone unless
// that was just done or the zone is exclusive. slotMask starts empty on each call, while batchMask
// adds up over the calls of one batch, so a later gather cannot evict lights an earlier one relies
// on. False means the slots ran out; bits set before that remain in both masks.
bool GrLightGather(uint32_t deviceId, CGrLightZone *zone, CGrLightZone *ownZone,
                   const GrBound *bound, bool includeOmni, uint32_t *slotMask,
                   uint32_t *batchMask) {
  *slotMask = 0;
  Gather g = {deviceId, bound, includeOmni, slotMask, batchMask, 0};
  if (ownZone && !GatherZone(g, ownZone))
    return false;
  CGrLightZone *zonePtr = zone ? zone : s_currentZone;
  // Without any zone there is nothing to light with, which counts as success.
  if (!zonePtr)
    return true;
  if (!GatherZone(g, zonePtr))
    return false;
  if (s_defaultZone && zonePtr != s_defaultZone &&
      !(zonePtr->m_flags & GR_LIGHTZONE_EXCLUSIVE))
    return GatherZone(g, s_defaultZone);
  return true;
}

uint32_t GrLightGetAmbient() {
  return s_ambient;
}

void GrLightUnbindAll() {
  // Bound slots form the tail of the order, so the walk goes backwards and ends at the first empty
  // slot. Lights keep their slot numbers but need a new record at their next bind.
  for (uint32_t pos = BIT_COUNT; pos-- > 0;) {
    LightSlot &slot = s_slots.slot[s_slots.order[pos]];
    if (!slot.light)
      break;
    slot.light = nullptr;
  }
}

// Reports the largest light count of a single zone gather since the last call, then starts again
// from 0.
void GrLightFrameStats() {
  GrPerfAddCounterCore(GR_COUNTER_ZONE_LIGHTS, s_frameMax);
  s_frameMax = 0;
}

// The whole table is swapped, and partitions that already exist are served by the new procedures
// from then on. The returned table lets the caller restore the old one.
GrLightPartitionProcs GrLightSetPartitionProcs(const GrLightPartitionProcs &procs) {
  GrLightPartitionProcs previous = s_part;
  s_part = procs;
  return previous;
}
