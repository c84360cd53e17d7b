// The sight data: the Sight chunk's import and bloat, and the object's
// lifecycle. The build of the kd-tree is in stbuild.cpp.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sight.h"
#include "engine/map/zones/zones.h"

namespace {

// StCreate and StLoad both start here. The query counter is raised before it is used, so the first
// query stamps with 1 and cannot match the zeroed stamps an import leaves.
StSight *StNew(const uint32_t guid[4], const float rect[4]) {
  StData *data = new StData;
  memcpy(data->guid, guid, sizeof(data->guid));
  memcpy(data->rect, rect, sizeof(data->rect));
  data->keys.reserve(8);
  StSight *sight = new StSight;
  sight->data = data;
  sight->queryCounter = 0;
  return sight;
}

// A model at offset `at` of the model bytes: its solid offsets and every
// solid's planes lie inside them.
bool StModelValid(const TArray<uint8_t> &models, uint32_t at) {
  // Sizes are 64-bit so that the sums below cannot wrap: an offset of 0xFFFFFFFF plus 4 would be 3
  // in 32 bits and pass the test.
  uint64_t size = models.Count();
  if ((uint64_t)at + 4 > size)
    return false;
  const uint8_t *base = models.Ptr();
  uint32_t solids = ByteGetLe32(base + at);
  if ((uint64_t)at + 4 + 4 * (uint64_t)solids > size)
    return false;
  for (uint32_t s = 0; s < solids; ++s) {
    uint32_t solid = ByteGetLe32(base + at + 4 + 4 * s);
    if ((uint64_t)solid + 8 > size)
      return false;
    uint32_t planes = ByteGetLe32(base + solid + 4);
    // A solid is a flags word, a plane count and 16 bytes per plane: one at offset 100 with 6
    // planes needs 100 + 8 + 96 = 204 bytes.
    if ((uint64_t)solid + 8 + 16 * (uint64_t)planes > size)
      return false;
  }
  return true;
}

// The tree as the query walks it: every node inside the node bytes with
// its placement indices, each child after its parent's record and reached
// once, so no walk can loop or revisit.
bool StNodesValid(const TArray<uint8_t> &nodes, uint32_t placementCount) {
  uint64_t size = nodes.Count();
  // No nodes is a valid tree: the query returns before it reads a root.
  if (!size)
    return true;
  // Nodes are named by byte offset, so there is one mark per byte of the node data.
  TArray<uint8_t> reached;
  reached.SetCount((uint32_t)size);
  reached.ZeroRange(0, (uint32_t)size);
  TArray<uint32_t> stack;
  stack.Add(0);
  while (stack.Count()) {
    uint32_t at = stack.Pop();
    // The mark refuses a node that two parents share, which the offset test on children would let
    // through.
    if ((uint64_t)at + ST_NODE_HEADER_BYTES > size || reached[at])
      return false;
    reached[at] = 1;
    const uint8_t *p = nodes.Ptr() + at;
    uint32_t count = ByteGetLe32(p + 12);
    if ((uint64_t)at + ST_NODE_HEADER_BYTES + 4 * (uint64_t)count > size)
      return false;
    for (uint32_t i = 0; i < count; ++i)
      if (ByteGetLe32(p + ST_NODE_HEADER_BYTES + 4 * i) >= placementCount)
        return false;
    for (uint32_t c = 0; c < 2; ++c) {
      uint32_t child = ByteGetLe32(p + 4 * c);
      // Offset 0 is the root, which is nobody's child, so 0 can stand for "no child".
      if (!child)
        continue;
      if (child < at + ST_NODE_HEADER_BYTES + 4 * (uint64_t)count)
        return false;
      stack.Add(child);
    }
  }
  return true;
}

// Fills the sight in place and stops at the first fault, leaving what it has read so far. The
// caller must then destroy the sight, as StLoad does.
bool StImport(StSight *sight, uint32_t bytes, const uint8_t *data) {
  StData *d = sight->data;
  const uint8_t *p = data;
  const uint8_t *end = data + bytes;
  // The length is tested first, so neither header word is read from a shorter or null buffer.
  if (bytes < 8 || ByteGetLe32(p) != ST_MAGIC || ByteGetLe32(p + 4) != ST_VERSION)
    return false;
  p += 8;
  uint32_t length;
  if (!MsChunkRead(MAP_STAGE_BLOAT, &p, end, 0, &length))
    return false;
  d->nodes.Append(p, length);
  p += length;
  // A length that is not a whole number of records is refused, since the loop below steps by full
  // records.
  if (!MsChunkRead(MAP_STAGE_BLOAT, &p, end, 1, &length) || length % ST_PLACEMENT_BYTES)
    return false;
  uint32_t count = length / ST_PLACEMENT_BYTES;
  d->placements.SetCount(count);
  for (uint32_t i = 0; i < count; ++i, p += ST_PLACEMENT_BYTES) {
    StPlacement &placement = d->placements[i];
    placement.model = ByteGetLe32(p);
    // Three rows of four floats follow the model offset: bytes 4 to 51 of the record, which puts
    // the key at 52.
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 4; ++c)
        placement.rows[r][c] = MsGetFloat(p + 4 + 16 * r + 4 * c);
    placement.key = ByteGetLe32(p + 52);
  }
  if (!MsChunkRead(MAP_STAGE_BLOAT, &p, end, 2, &length))
    return false;
  d->models.Append(p, length);
  p += length;

  // The query trusts these offsets: check them once here.
  if (!StNodesValid(d->nodes, count))
    return false;
  // Placements may share a model, so each offset is checked once. Only good results are stored,
  // because a bad one ends the import.
  std::unordered_map<uint32_t, bool> checked;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t model = d->placements[i].model;
    auto found = checked.find(model);
    bool valid = found != checked.end() ? found->second : StModelValid(d->models, model);
    if (!valid)
      return false;
    checked.emplace(model, true);
  }

  for (uint32_t i = 0; i < count; ++i)
    if (d->placements[i].key != ST_KEY_NONE)
      d->keys.emplace(d->placements[i].key, i);
  // Stamps and states run parallel to the placements, by the same index. With state 0 the query
  // skips solids that ask for state 1 or 2 until StSetState changes it.
  sight->stamps.SetCount(count);
  sight->stamps.ZeroRange(0, count);
  sight->states.SetCount(count);
  sight->states.ZeroRange(0, count);
  return MsChunkRead(MAP_STAGE_BLOAT, &p, end, MS_CHUNK_TAG_END, &length);
}

}  // namespace

StSight *StCreate(const uint32_t guid[4], const float rect[4]) {
  return StNew(guid, rect);
}

// Returns null on a refused chunk, after freeing the partly filled sight. Null data of length 0
// gets as far as the import, which refuses it as too short.
StSight *StLoad(const uint32_t guid[4], const float rect[4], uint32_t bytes, const void *data) {
  ASSERT_MSG(data || !bytes, "bloatData || !bloatDataLength");
  if (!data && bytes)
    return nullptr;
  StSight *sight = StNew(guid, rect);
  if (!StImport(sight, bytes, static_cast<const uint8_t *>(data))) {
    StDestroy(sight);
    return nullptr;
  }
  return sight;
}

void StDestroy(StSight *sight) {
  if (!sight)
    return;
  ASSERT_MSG(!sight->data->m_refCount.Count(), "!m_refCount");
  delete sight->data;
  delete sight;
}

// A key that no placement carries is ignored.
void StSetState(StSight *sight, uint32_t key, uint32_t value) {
  ASSERT_MSG(sight, "sight");
  auto found = sight->data->keys.find(key);
  if (found != sight->data->keys.end() && found->second < sight->states.Count())
    sight->states[found->second] = value;
}

// Turns a stripped chunk, which holds only a header and an end tag, into the bloated form that
// StImport reads. The output is appended to, and only after the input has passed, so a failure
// leaves it untouched.
bool StBloat(const float rect[4], uint32_t bytes, const void *data, const Props *props,
             Zones *zones, TArray<uint8_t> *out) {
  ASSERT_MSG(data || !bytes, "stripData || !stripDataLength");
  ASSERT_MSG(out, "buffer");
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // Null data gives an empty range, which the length test below refuses.
  const uint8_t *end = p + (data ? bytes : 0);
  if (end - p < 8 || ByteGetLe32(p) != ST_MAGIC || ByteGetLe32(p + 4) != ST_VERSION) {
    LogMsg(2, u"Sight: invalid Stripped header");
    return false;
  }
  p += 8;
  if (!MsChunkRead(MAP_STAGE_STRIP, &p, end, MS_CHUNK_TAG_END, nullptr)) {
    LogMsg(2, u"Sight: corrupt Stripped chunk");
    return false;
  }

  TArray<PropSightRecord> propList(128);
  if (props)
    PropsGetSightList(props, &propList);
  TArray<ZonePlacement> zoneList(128);
  if (zones)
    ZnCollectPlacements(zones, 1, true, &zoneList);
  TArray<uint8_t> nodes(256), placements(256), models(256);
  StBuild(rect, propList.Count(), propList.Ptr(), zoneList.Count(), zoneList.Ptr(), &nodes,
          &placements, &models);

  MsAppendU32(out, ST_MAGIC);
  MsAppendU32(out, ST_VERSION);
  // The position in this array is the chunk tag, and StImport expects the same order: 0 nodes, 1
  // placements, 2 models.
  const TArray<uint8_t> *parts[3] = {&nodes, &placements, &models};
  for (uint32_t tag = 0; tag < 3; ++tag) {
    MsChunkBegin(MAP_STAGE_BLOAT, tag, parts[tag]->Count(), nullptr, out);
    out->Append(parts[tag]->Ptr(), parts[tag]->Count());
  }
  MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, out);
  return true;
}
