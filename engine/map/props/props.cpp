// The Props object and its interface; the chunk is read in propsimport.cpp.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/map/props/props_internal.h"
#include "engine/model/mdlseq.h"

namespace {

// Read only when a Props is created, so a change leaves existing ones as they are.
float s_detail = 1.0f;

IProps::Prop *PropAt(const Props *props, uint32_t index) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
  return props->propArray[index];
}

// Returns the data shared by all props of one file, made on first use. Names differing only in
// ASCII case share an entry, which keeps the spelling it was first given. A new entry has radius
// 0, meaning not known yet.
PropModelData *FindModelData(Props *props, const char16_t *fileName) {
  std::u16string key(fileName);
  for (char16_t &c : key)
    if (c >= u'A' && c <= u'Z')
      c = (char16_t)(c - u'A' + u'a');
  auto it = props->modelData.find(key);
  if (it != props->modelData.end())
    return it->second;
  PropModelData *data = new PropModelData{StrDup(fileName), 0.0f, 0.0f, 0.0f, 0};
  props->modelData.emplace(std::move(key), data);
  return data;
}

// The float's bit pattern, for a key that tells apart even values that compare equal, such as 0
// and -0.
uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof(u));
  return u;
}

}  // namespace

// Makes an empty set of props over the given rectangle. The detail factor scales the view distance
// up to a fixed maximum, and the distance in turn sets how many partition cells a query must
// reach.
Props *PropsCreate(const float rect[4]) {
  Props *props = new Props;
  PartitionInit(&props->partition);
  props->partition.m_nodeOffset = offsetof(IProps::Prop, node);
  PartitionSetup(&props->partition, rect, PROP_PARTITION_TILES);
  float distance = s_detail * PROP_VIEW_DISTANCE;
  props->viewDistance = distance < PROP_VIEW_DISTANCE_MAX ? distance : PROP_VIEW_DISTANCE_MAX;
  // log2(16 tiles a cell) - log2(2 tiles a visibility bit)
  props->visLevel = 3;
  // Rounded up to whole cells so that the full distance is covered. A cell is 16 x 96 = 1536 units
  // wide, so a distance of 2000 gives 2.
  props->queryRadius = (uint32_t)std::ceil(props->viewDistance / (PROP_PARTITION_TILES * 96.0f));
  props->fadeSuppressed = 0;
  props->visMode = 6;
  props->frameCounter = 1;
  props->queryCounter = 0;
  props->postTarget = nullptr;
  for (uint32_t i = 0; i < 3; ++i)
    props->eye[i] = props->viewVec[i] = props->unitView[i] = 0.0f;
  props->viewDist = 0.0f;
  // Entry 0 of both tables stands for none. Props start with index 0, and the searches below begin
  // at 1 and use 0 for not found.
  props->tints.Add(PropTint{});
  props->callbacks.Add(PropCallback{});
  return props;
}

// The partition is emptied first, while the props it refers to still exist. Model data is shared
// between props, so it is freed through its map and not with each prop.
void PropsDestroy(Props *props) {
  ASSERT_MSG(props, "props");
  PartitionRemoveAll(&props->partition);
  PartitionDestroy(&props->partition);
  for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
    IProps::Prop *prop = props->propArray[i];
    HandleCloseSafe(prop->model);
    if (prop->textureName)
      MemFree(prop->textureName);
    delete prop;
  }
  for (auto &entry : props->modelData) {
    MemFree(entry.second->fileName);
    delete entry.second;
  }
  delete props;
}

// Adds a prop without opening its model; functions that need the model check for it. The Props
// owns the returned pointer and frees it in PropsDestroy.
IProps::Prop *PropAdd(Props *props, const char16_t *fileName, const float position[3],
                      const float up[3], const float forward[3], float scale, float radius,
                      uint32_t flags) {
  IProps::Prop *prop = new IProps::Prop{};
  prop->viewStamp = 0xFFFFFFFF;
  prop->reflectStamp = 0xFFFFFFFF;
  // Taken before the prop is appended, so it equals the prop's place in propArray. That place is
  // the index the interface functions take.
  prop->propIndex = props->propArray.Count();
  memcpy(prop->position, position, sizeof(prop->position));
  memcpy(prop->up, up, sizeof(prop->up));
  memcpy(prop->forward, forward, sizeof(prop->forward));
  prop->scale = scale;
  prop->flags = flags;
  prop->opacity = 1.0f;
  prop->fadeTimer = 1.5f;
  prop->node.words[0] = prop->node.words[1] = -1;
  prop->modelData = FindModelData(props, fileName);
  float r = radius;
  // A radius of 0 means not given. The model's radius times the scale is tried next, which is also
  // 0 while the model data is new, and then the default is used.
  if (r == 0.0f)
    r = prop->modelData->radius * scale;
  if (r == 0.0f)
    r = PROP_DEFAULT_RADIUS;
  // These props stay out of the partition, so a search of it will not find them; they must be
  // taken from this list.
  if (flags & PROP_FLAG_ALWAYS_VISIBLE)
    props->alwaysVisible.Add(prop);
  else
    PartitionInsertCircle(&props->partition, prop, position[0], position[1], r);
  props->propArray.Add(prop);
  return prop;
}

// Reserves n points and returns the index of the first. Keep the index and not an address, as
// later growth may move the array.
uint32_t PropAllocPoints(Props *props, uint32_t n) {
  // Props are never removed one by one, so runs only ever append.
  uint32_t first = props->points.Count();
  props->points.Grow(n);
  return first;
}

// Works in double and rounds each component once. Angles of zero give forward (0, 1, 0) and up (0,
// 0, -1), so up points towards negative z. The third angle alone turns forward to (sin, cos, 0).
void PropOrientFromAngles(const float angles[3], float forward[3], float up[3]) {
  double s0 = std::sin((double)angles[0]), c0 = std::cos((double)angles[0]);
  double s1 = std::sin((double)angles[1]), c1 = std::cos((double)angles[1]);
  double s2 = std::sin((double)angles[2]), c2 = std::cos((double)angles[2]);
  forward[0] = (float)(s2 * c1 - c2 * s0 * s1);
  forward[1] = (float)(c2 * c0);
  forward[2] = (float)(-s2 * s1 - c2 * s0 * c1);
  up[0] = (float)(-s1 * c0);
  up[1] = (float)(-s0);
  up[2] = (float)(-c0 * c1);
}

uint32_t PropsGetCount(const Props *props) {
  ASSERT_MSG(props, "props");
  return props->propArray.Count();
}

// Null while the prop has no open model, even though its file name is known. The string belongs to
// the Props and must not be freed or kept beyond it.
const char16_t *PropsGetName(const Props *props, uint32_t index) {
  const IProps::Prop *prop = PropAt(props, index);
  return prop->model ? prop->modelData->fileName : nullptr;
}

// The caller gets a handle of its own and has to close it.
HModel PropsGetModel(const Props *props, uint32_t index) {
  const IProps::Prop *prop = PropAt(props, index);
  return prop->model ? HandleDuplicate(prop->model) : nullptr;
}

// The hash leads to a place in ids, and the record there names the prop. An unknown id gives -1.
int32_t PropsFindById(const Props *props, uint32_t id) {
  ASSERT_MSG(props, "props");
  auto it = props->idHash.find(id);
  return it == props->idHash.end() ? -1 : (int32_t)props->ids[it->second].propIndex;
}

void PropsRestoreTexture(Props *props, uint32_t index, uint32_t blitId) {
  IProps::Prop *prop = PropAt(props, index);
  const PropModelProcs *procs = PropGetModelProcs();
  if (prop->model && procs->restoreTexture)
    procs->restoreTexture(prop->model, blitId);
}

// The request is stored on the prop even when no model is open; an open model also starts playing
// at once.
void PropsPlaySequence(Props *props, uint32_t index, uint32_t sequence, uint32_t flags) {
  IProps::Prop *prop = PropAt(props, index);
  prop->sequenceId = sequence;
  prop->sequenceFlags = flags;
  if (prop->model)
    ModelPlaySequence(prop->model, sequence, flags);
}

// Equal colors share one entry in the tint table. The key merely speeds up the search: it is an
// XOR, so the same five values in another order give the same key, and memcmp decides.
void PropsSetColor(Props *props, uint32_t index, const float color[5]) {
  IProps::Prop *prop = PropAt(props, index);
  uint32_t key = 0;
  for (uint32_t i = 0; i < 5; ++i)
    key ^= Bits(color[i]);
  uint32_t found = 0;
  for (uint32_t i = 1; i < props->tints.Count() && !found; ++i) {
    const PropTint &tint = props->tints[i];
    if (tint.key == key && !memcmp(tint.color, color, sizeof(tint.color)))
      found = i;
  }
  if (!found) {
    PropTint tint;
    tint.key = key;
    memcpy(tint.color, color, sizeof(tint.color));
    found = props->tints.Add(tint);
  }
  // An unchanged tint is not applied to the model again.
  if (found != prop->tintIndex) {
    prop->tintIndex = (uint16_t)found;
    if (prop->model)
      PropApplyTint(props, prop);
  }
}

// Key 0 takes the callback away. A key already in the table keeps the callback it was first
// registered with, and the one passed now is not used.
void PropsSetCallback(Props *props, uint32_t index, uint32_t key, PropCallbackProc callback) {
  IProps::Prop *prop = PropAt(props, index);
  uint32_t found = 0;
  if (key) {
    for (uint32_t i = 1; i < props->callbacks.Count() && !found; ++i)
      if (props->callbacks[i].key == key)
        found = i;
    if (!found)
      found = props->callbacks.Add(PropCallback{key, callback});
  }
  prop->callbackIndex = (uint16_t)found;
  if (prop->model)
    PropApplyCallback(props, prop);
}

// Steps through the modes 0 to 6 and back to 0. PropsCreate starts at 6, so the first call gives
// 0. Open models are told the old mode along with the new one.
void PropsCycleVisMode(Props *props) {
  ASSERT_MSG(props, "props");
  uint32_t previous = props->visMode;
  switch (props->visMode) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      ++props->visMode;
      break;
    case 6:
      props->visMode = 0;
      break;
    DEFAULT_FATAL(props->visMode);
  }
  for (uint32_t i = 0; i < props->propArray.Count(); ++i)
    if (props->propArray[i]->model)
      PropApplyVisMode(props->propArray[i], props->visMode, previous);
}

// A factor of 0 stands for the normal detail of 1.
void PropsSetDetail(float factor) { s_detail = factor == 0.0f ? 1.0f : factor; }

void PropsSetFadeEnabled(Props *props, uint32_t enabled) {
  ASSERT_MSG(props, "props");
  props->fadeSuppressed = !enabled;
}

// The pointer leads into the Props' own table and holds only as long as that Props does. The index
// is a map number, the value the prop it belongs to.
const uint16_t *PropsGetMapTable(const Props *props, uint32_t *count) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(count, "count");
  *count = props->mapTable.Count();
  return props->mapTable.Ptr();
}

// Appends to both arrays without clearing them, so a caller who reuses arrays must empty them
// first.
void PropsGetPathData(const Props *props, TArray<PropPathPoint> *collisionPoints,
                      TArray<PropPoint> *portalPoints) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(collisionPoints, "collisionPoints");
  ASSERT_MSG(portalPoints, "portalPoints");
  collisionPoints->Append(props->collisionPoints.Ptr(), props->collisionPoints.Count());
  portalPoints->Append(props->portalPoints.Ptr(), props->portalPoints.Count());
}

// Appends one record for each prop in index order, with or without an open model. The file names
// are borrowed from the Props, so the records must not outlive it.
void PropsGetSightList(const Props *props, TArray<PropSightRecord> *records) {
  ASSERT_MSG(props, "props");
  for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
    const IProps::Prop *prop = props->propArray[i];
    PropSightRecord r;
    r.fileName = prop->modelData->fileName;
    memcpy(r.position, prop->position, sizeof(r.position));
    memcpy(r.forward, prop->forward, sizeof(r.forward));
    memcpy(r.up, prop->up, sizeof(r.up));
    r.scale = prop->scale;
    // idRecord is a place in ids plus one, which leaves 0 for a prop without an id: 3 means
    // ids[2], and 0 is reported as 0xFFFFFFFF.
    r.id = prop->idRecord ? props->ids[prop->idRecord - 1].id : 0xFFFFFFFF;
    r.flags = prop->flags;
    r.propIndex = prop->propIndex;
    records->Add(r);
  }
}
