// Props: the models the map's author placed one by one (buildings, bridges,
// rocks, doors). The Props object of a map owns every prop with its
// placement, its lazily made model, its tint or texture callback, its
// animation state and its fade, and while a map is bloated the pathing
// input the props give the path maps.
//
// Threads: the thread that owns the map; nothing is locked.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

struct Props;
struct MsProgress;

// A prop's texture callback: the texture, the callback's key and 1 when the
// model's blit texture 2 was used.
typedef void (*PropCallbackProc)(HGrTexture texture, uint32_t key, uint32_t usedBlit2);

// Line-of-sight input, one per prop.
struct PropSightRecord {
  const char16_t *fileName;
  float position[3];
  float forward[3];
  float up[3];
  float scale;
  uint32_t id;  // 0xFFFFFFFF: none
  uint32_t flags;
  uint32_t propIndex;
};

// The 24-byte input point of the path map build.
struct PropPathPoint {
  float x, y, z;
  uint32_t map;
  uint32_t flags;
  uint16_t portalId;
  uint16_t linkMap;
};

struct PropPoint {
  float x, y;
};

// ---------------------------------------------------------------------------
// Life

// rect = {x0, y0, x1, y1} of the map.
Props *PropsCreate(const float rect[4]);
void PropsDestroy(Props *props);

// Reads a Bloated Props chunk; none when it is damaged. keepPathData keeps
// the pathing input for the path build of a bloat.
Props *PropsImport(const float rect[4], uint32_t dataBytes, const void *data,
                   const char16_t *fileNames, uint32_t keepPathData);
// Converts a Stripped Props chunk to the Bloated stage, appended to buffer;
// false when the Stripped data is damaged (buffer then holds a partial
// chunk the caller drops).
bool PropsBloat(uint32_t dataBytes, const void *data, const char16_t *fileNames,
                MsProgress *progress, TArray<uint8_t> *buffer);

// ---------------------------------------------------------------------------
// The props

uint32_t PropsGetCount(const Props *props);
// The model file name, or none while the prop has no model.
const char16_t *PropsGetName(const Props *props, uint32_t index);
// A new handle to the prop's model, or none.
HModel PropsGetModel(const Props *props, uint32_t index);
// -1 when no prop has the id.
int32_t PropsFindById(const Props *props, uint32_t id);
void PropsRestoreTexture(Props *props, uint32_t index, uint32_t blitId);
void PropsPlaySequence(Props *props, uint32_t index, uint32_t sequence, uint32_t flags);
// Brightness, contrast, hue, saturation, value.
void PropsSetColor(Props *props, uint32_t index, const float color[5]);
// Key 0 removes the prop's callback.
void PropsSetCallback(Props *props, uint32_t index, uint32_t key, PropCallbackProc callback);
void PropsCycleVisMode(Props *props);
// Process-wide; 0 means 1. Props objects made afterwards see it.
void PropsSetDetail(float factor);
void PropsSetFadeEnabled(Props *props, uint32_t enabled);

// ---------------------------------------------------------------------------
// Pathing data of a bloat

// The prop of each path map index (entry 0 a placeholder).
const uint16_t *PropsGetMapTable(const Props *props, uint32_t *count);
void PropsGetPathData(const Props *props, TArray<PropPathPoint> *collisionPoints,
                      TArray<PropPoint> *portalPoints);
void PropsGetSightList(const Props *props, TArray<PropSightRecord> *records);

// ---------------------------------------------------------------------------
// What the pathing build reads of the model files. The model system
// installs these; without them every model has no pathing data.

// A pathing point of a model file, in model space.
struct PropModelPathPoint {
  uint8_t layer;  // 0 the ground, 1 and up the model's walkable layers
  uint8_t flags;  // path point flags 1, 2, 8, 16
  uint8_t portal;  // 0 none, else the portal's number within the model
  uint8_t link;   // layer on the portal's other side
  float x, y, z;
};

// A record of a model's radius list: {kind, radius}.
struct PropModelRadius {
  uint32_t kind;
  float radius;
};

struct PropPathModelProcs {
  // Whether the archive holds the file with that id.
  bool (*fileExists)(uint32_t fileId);
  // Appends the model file's pathing points and radius list; false when
  // its collision data does not open.
  bool (*readPathData)(const char16_t *fileName, TArray<PropModelPathPoint> *points,
                       TArray<PropModelRadius> *radii);
};

// Null puts back the defaults. The table must outlive its use. Returns the previous one.
const PropPathModelProcs *PropsSetPathModelProcs(const PropPathModelProcs *procs);
// The real entries, which null restores (start-up installs them).
const PropPathModelProcs *PropsDefaultPathModelProcs();

// ---------------------------------------------------------------------------
// Intersection

// Whether the segment start + direction x *distance (direction a unit
// vector) enters the prop's bounding cylinder; on true *distance is the
// horizontal distance to the entry point. Segments shorter than 0.1 never
// hit.
bool PropsIntersectBounds(const Props *props, uint32_t index, const float start[3],
                          const float direction[3], float *distance);
// Whether the ray hits a graphics model the prop drew in the current frame;
// each hit shortens *distance, so the nearest wins.
bool PropsIntersectModels(const Props *props, uint32_t index, const float start[3],
                          const float direction[3], float *distance);
// The walkable layers of the props in the view list along the ray within
// *distance: the nearest hit shortens *distance and gives its prop and its
// 1-based layer; both 0 when nothing is hit. Props without a model yet
// are passed over.
bool PropsIntersectLayers(const Props *props, const float start[3], const float direction[3],
                          float *distance, uint32_t *propIndex, uint32_t *layer);
// The altitude of the prop's layer (0-based) under the point, searching
// within maxDist; false, altitude 0, without a model or that layer.
bool PropsQueryAltitude(const Props *props, uint32_t index, uint32_t layer, const float point[3],
                        float maxDist, float *altitude);

// ---------------------------------------------------------------------------
// View and drawing

enum : uint32_t {
  PROPS_PASS_MAIN = 0,
  PROPS_PASS_REFLECTION = 1,
};

// Selects the props near the eye that the map's visibility grid lets be
// seen, for the main view and the reflection, within the smaller of the
// props' view distance and farDistance.
void PropsSetView(Props *props, const float eye[3], const float target[3], float farDistance);
// Appends the graphics models of the listed props to models, making their
// models the first time; the main pass also fades the props that hide the
// target and gives flag-0x40 props' models to secondModels (may be null).
// viewNumber animates each prop once per view.
void PropsRender(Props *props, uint32_t pass, float elapsed, uint32_t viewNumber,
                 TArray<HGrModel> *models, TArray<HGrModel> *secondModels);

// ---------------------------------------------------------------------------
// What the props ask of the map. Without them every cell is seen and no
// prop has a cube map.

struct PropMapProcs {
  // Bit 1: the visibility cell of `level` holding the tile (column from the
  // map's left edge, row from its top edge) is seen in the main view; bit 2
  // in the reflection.
  uint32_t (*cellVisibility)(uint32_t level, int32_t tileX, int32_t tileY);
  // The map's cube map nearest the point; no reference is added.
  HGrTexture (*nearestCubeMap)(const float position[3]);
};

// Model operations the model layer does not offer yet; each may be null
// and then does nothing.
struct PropModelProcs {
  // Puts back the texture the model was loaded with into the blit slot.
  void (*restoreTexture)(HModel model, uint32_t blitId);
  void (*setDisplayMode)(HModel model, uint32_t mode);
  void (*setMaterialSet)(HModel model, uint32_t set);
  // +infinity: never faded by distance.
  void (*setFadeDistance)(HModel model, float distance);
};

// The tables must outlive their use. Null removes the map's procs and puts
// back the model layer's.
void PropsSetMapProcs(const PropMapProcs *procs);
void PropsSetModelProcs(const PropModelProcs *procs);
// The real entries, which null restores (start-up installs them).
const PropModelProcs *PropsDefaultModelProcs();
