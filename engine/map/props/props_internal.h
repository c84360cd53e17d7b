// The Props object's records, shared by the import, the pathing build and
// the drawing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/map/props/props.h"
#include "engine/services/partition.h"

enum : uint32_t {
  PROP_FLAG_NO_PATHING = 0x01,
  PROP_FLAG_ALWAYS_VISIBLE = 0x02,
  PROP_FLAG_KEEP_FADE = 0x04,
  PROP_FLAG_MODEL_40 = 0x08,
  PROP_FLAG_HAS_ID = 0x10,
  PROP_FLAG_CUBE_MAP = 0x20,
  PROP_FLAG_POST_TARGET = 0x40,
  PROP_FLAG_VIS_ALT = 0x80,
};

constexpr float PROP_DEFAULT_RADIUS = 200.0f;  // placement before the bounds are known
constexpr uint32_t PROP_PARTITION_TILES = 16;
constexpr float PROP_VIEW_DISTANCE = 21504.0f;
constexpr float PROP_VIEW_DISTANCE_MAX = 36864.0f;

struct PropModelData {
  char16_t *fileName;
  float radius;
  float top;
  float bottom;
  uint32_t flags;  // 1 bounds read, 2 file flag 0x40
};

struct PropTint {
  uint32_t key;  // XOR of the five words
  float color[5];
};

struct PropCallback {
  uint32_t key;
  PropCallbackProc callback;
};

struct PropIdRecord {
  uint32_t id;
  uint32_t propIndex;
};

namespace IProps {
struct Prop {
  uint16_t tintIndex;
  uint16_t callbackIndex;
  PartitionNode node;
  uint32_t viewStamp;
  uint32_t reflectStamp;
  uint32_t propIndex;
  float position[3];
  float forward[3];
  float up[3];
  float scale;
  PropModelData *modelData;
  HModel model;
  uint32_t animView;
  uint32_t drawnFrame;
  uint32_t grIndex;
  uint32_t grCount;
  uint32_t sequenceId;
  uint32_t sequenceFlags;
  uint32_t flags;
  float opacity;
  float fadeTimer;
  uint32_t pointCount;
  uint32_t firstPoint;
  uint32_t idRecord;  // index into the id table + 1; 0 none
  char16_t *textureName;
};
}  // namespace IProps

struct Props {
  TArray<IProps::Prop *> propArray;
  IPartition partition;
  TArray<IProps::Prop *> alwaysVisible;
  TArray<IProps::Prop *> viewList;
  TArray<IProps::Prop *> reflectList;
  TArray<HGrModel> grModels;
  float viewDistance;
  uint32_t queryRadius;
  uint32_t visLevel;
  uint32_t fadeSuppressed;
  uint32_t visMode;
  uint32_t frameCounter;
  uint32_t queryCounter;
  std::unordered_map<std::u16string, PropModelData *> modelData;  // by lower-case name
  TArray<PropTint> tints;
  TArray<PropCallback> callbacks;
  TArray<PropIdRecord> ids;
  std::unordered_map<uint32_t, uint32_t> idHash;  // id -> index into ids
  TArray<PropPoint> points;
  HGrTexture postTarget;
  TArray<PropPathPoint> collisionPoints;
  TArray<uint16_t> mapTable;
  TArray<PropPoint> portalPoints;
  // The last view.
  float eye[3];
  float viewVec[3];  // target - eye
  float viewDist;
  float unitView[3];

  // Fades a prop drawn in the main pass while it hides the view's target.
  static void UpdateOpacity(Props *props, float elapsed, IProps::Prop *prop);
};

// Drawing (propsview.cpp).
void PropCreateModel(Props *props, IProps::Prop *prop);
void PropApplyTint(Props *props, IProps::Prop *prop);
void PropApplyCallback(Props *props, IProps::Prop *prop);
void PropApplyVisMode(IProps::Prop *prop, uint32_t mode, uint32_t previousMode);
// The installed model procs, never null (a table of nulls by default).
const PropModelProcs *PropGetModelProcs();

// A bloated prop record as the chunk holds it, for the pathing build.
struct PropBloatRecord {
  uint32_t fileIndex;
  float position[3];
  float up[3];
  float forward[3];
  float scale;
  float radius;
  uint32_t flags;
  uint32_t pointCount;
  const PropPoint *points;  // absolute
};

// Adds a prop read from the chunk; its index is the next one.
IProps::Prop *PropAdd(Props *props, const char16_t *fileName, const float position[3],
                      const float up[3], const float forward[3], float scale, float radius,
                      uint32_t flags);
// A run of n points of the shared store; returns its first index.
uint32_t PropAllocPoints(Props *props, uint32_t n);
// Forward and up from three angles in radians.
void PropOrientFromAngles(const float angles[3], float forward[3], float up[3]);

// Builds the props' pathing input from the bloated records: fills in each
// record's radius, the path points, the prop map table and the portal
// points. False fails the bloat.
bool PropPathBuild(const char16_t *fileNames, TArray<PropBloatRecord> *records,
                   TArray<PropPathPoint> *collisionPoints, TArray<uint16_t> *mapTable,
                   TArray<PropPoint> *portalPoints);
