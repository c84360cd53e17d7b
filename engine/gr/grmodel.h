// Models: what the graphics core draws. A model is a list of submodels, each
// one piece of geometry (a geoset or a dynamic set) with one material, plus
// the model's world transforms, texture and perturbation matrices, colour,
// layer, light zones and the transform snapshot it is drawn with.
//
// World transforms are not drawn directly: the model's combiner turns them
// into one matrix per geometry group (a group placed by several transforms
// takes their average) and keeps the submodels' bounds in world space.
//
// The device queues a model's visible submodels into its sort groups
// (GrModelQueue); from then until the device releases its queue row the
// model's view, light zones, geometry and materials may not change.
//
// Threads: the thread of the interactive event context only; reference
// counts are interlocked, the queue rows and scratch arrays are not locked.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatrix.h"

class CGrDynamic;
class CGrGeoset;
class CGrMaterial;
class CGrLightZone;
class CGrModel;
class GrIdObject;
typedef HHandle HGrModel;
typedef HHandle HGrLightZone;

constexpr uint32_t GR_MODEL_KEY = HandleKey("grmd");

// Flags of GrModelQueue and GrDeviceDrawModels.
enum : uint32_t {
  GR_MODEL_QUEUE_KEEP_DEPTHS = 0x1,  // read by the device's drawing
  GR_MODEL_QUEUE_SORT_16 = 0x2,      // this pass draws sort group 16 only
};

// Flags of GrModelIntersectRay.
enum : uint32_t {
  GR_MODEL_RAY_SKIP_TRANSLUCENT = 0x1,  // skip submodels whose shader is translucent
};

// A submodel shader constant: the key is the material constant's index
// (its id less the built-in ids), values are one register. Draw records
// point the back end at these entries as they stand, so the layout is the
// one the back end reads: 20 bytes an entry.
struct GrSubmodelConstant {
  uint32_t key;
  float value[4];
};
static_assert(sizeof(GrSubmodelConstant) == 20);

// The submodel's constants, sorted by key (unsigned). A plain record so
// that submodels stay flat; the model owns the block.
struct GrSubmodelConstants {
  GrSubmodelConstant *data;
  uint32_t alloc;
  uint32_t count;
  uint32_t chunk;  // 12
};

// One submodel, also the entry the device's sort groups point to: the
// device's drawing reads these fields straight from the groups.
struct GrSubmodel {
  uint32_t modelId;
  uint32_t index;
  int32_t dynasetId;  // -1 for a geoset
  int32_t geosetId;   // -1 for a dynamic set
  uint32_t sortOrder;  // below GR_SORTS
  float depth;         // written when queued; 0 or more
  int32_t shaderId;
  uint32_t shaderFlags;
  int32_t collageId;
  uint32_t materialFlags;
  int32_t snapshotId;  // the view's id when queued, -1 before
  uint32_t color;      // ARGB
  CGrLightZone *lightZone;         // the model's when queued
  CGrLightZone *privateLightZone;  // the model's when queued
  GrBound bound;                   // world space
  uint32_t lights;  // hardware light slots bound by the device's drawing
  GrSubmodelConstants constants;
  CGrDynamic *dynaset;     // one reference, or null
  CGrGeoset *geoset;       // one reference, or null
  CGrGeoset *rayGeoset;    // one more reference to the geoset, or null
  CGrMaterial *material;   // one reference
  uint32_t shown;          // 0 hides the submodel from drawing and rays
};
static_assert(std::is_trivially_copyable_v<GrSubmodel>);

// The device's sort groups: GR_SORTS arrays of submodel pointers.
typedef TArray<GrSubmodel *> GrSortGroup;

// Render layers are bit indices 0 to 31.
constexpr uint32_t GR_MODEL_LAYERS = 32;

//============================================================================
// Creation (handles). Each asserts PropIsInteractive(); a handle that does
// not resolve asserts and gives null.
//============================================================================

// Geometry handles are geosets or dynamic sets ('grgm'). shown and colors
// may be null: shown, colour 0xffffffff.
HGrModel GrModelCreate(uint32_t count, const HHandle *geometry, const HGrMaterial *material,
                       const uint32_t *shown, const uint32_t *colors);
// One submodel over one geoset built from all the geosets, each placed by
// its world matrix rows (x, y, z: 4 floats each) and its texture rows (u,
// v: 3 floats each). modes holds a 4-bit field per texture-coordinate set:
// 1 fills a missing set with the geoset's world translation, 2 with zeros.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                             const float (*x)[4], const float (*y)[4], const float (*z)[4],
                             const float (*u)[3], const float (*v)[3], uint32_t modes);
// A new model sharing geometry and materials, with copies of everything
// else; layer, debug id and the cache count start at 0.
HGrModel GrModelDuplicate(HGrModel model);

//============================================================================
// Per model
//============================================================================

void GrModelSetColor(HGrModel model, const uint32_t *color);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t *color);
// Replaces the top byte of every submodel's colour.
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetVisible(HGrModel model, uint32_t shown);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t shown);
void GrModelSetLayer(HGrModel model, uint32_t layer);
// Printed as 0x%x in every message about the model.
void GrModelSetDebugId(HGrModel model, uint32_t debugId);
// Stores the current world matrix as world transform `index`. A matrix
// with an infinite row or a translation of 1,000,000 or more is logged and
// replaced by the identity.
void GrModelSetTransform(HGrModel model, uint32_t index);
// Loads the combined matrix that holds world transform `index` as the
// current world matrix.
void GrModelLoadTransform(HGrModel model, uint32_t index);
// Copy the current texture (perturbation) matrix into the slot, growing
// the slots as needed.
void GrModelSetTextureTransform(HGrModel model, uint32_t slot);
void GrModelSetPerturbTransform(HGrModel model, uint32_t slot);
// Inserts or replaces the submodel's constant for key.
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key,
                                const float *value);
// Geometry and materials; the model may not be queued. World transforms
// set before survive a change of geometry.
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HHandle geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, const HHandle *geometry);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
// Binds the current transform snapshot; the model may not be queued.
void GrModelSetView(HGrModel model);
// Non-zero when a shown submodel is hit nearer than *distance, which is
// lowered to the hit. dir must be a unit vector (squared length within 0.02
// of 1); slope 0 asks for a thin ray, else a cone.
uint32_t GrModelIntersectRay(HGrModel model, const float origin[3], const float dir[3],
                             float slope, float *distance, uint32_t flags);

//============================================================================
// On arrays of models
//============================================================================

void GrModelsSetView(uint32_t count, const HGrModel *models);
// zone may be null.
void GrModelsSetLightZone(uint32_t count, const HGrModel *models, HGrLightZone zone);
void GrModelsSetCurrentLightZone(uint32_t count, const HGrModel *models);
// A cached model may not be destroyed; uncaching below 0 asserts.
void GrModelsCache(uint32_t count, const HGrModel *models);
void GrModelsUncache(uint32_t count, const HGrModel *models);

//============================================================================
// Model objects, for the rest of the graphics core
//============================================================================

CGrModel *IGrModelFromHandle(HGrModel model);
// GrModelCreate over objects (geosets or dynamic sets); one reference for
// the caller.
CGrModel *GrModelCreateObject(uint32_t count, GrIdObject *const *geometry,
                              CGrMaterial *const *material, const uint32_t *shown,
                              const uint32_t *colors);
void GrModelObjectAddRef(CGrModel *model);
void GrModelObjectRelease(CGrModel *model);
void GrModelObjectSetLayer(CGrModel *model, uint32_t layer);
// Makes world transform `index` the identity.
void GrModelObjectResetTransform(CGrModel *model, uint32_t index);
uint32_t GrModelObjectGetId(const CGrModel *model);
uint32_t GrModelGetSubmodelCount(const CGrModel *model);
GrSubmodel *GrModelGetSubmodel(CGrModel *model, uint32_t index);

// Queues the model for device `deviceId`: counts it in the device's queue
// row, and, when its layer is in layerMask, appends each visible, ready,
// unculled submodel with primitives to sortGroups[its sort order] (GR_SORTS
// groups) and adds its primitives to layerCounters[layer] (GR_MODEL_LAYERS
// floats). A view must be bound. flags GR_MODEL_QUEUE_SORT_16 selects sort
// group 16 only, otherwise every group but 16.
void GrModelQueue(uint32_t deviceId, CGrModel *model, float *layerCounters, uint32_t layerMask,
                  uint32_t flags, GrSortGroup *sortGroups);
// The device sent (or dropped) what it queued: the models of its row may
// change again. Nothing for a device that never queued.
void GrModelQueueRelease(uint32_t deviceId);

// The combined matrices of the submodel's groups (the combiner runs first
// when dirty).
void GrModelGetSubmodelTransforms(CGrModel *model, uint32_t submodel, uint32_t *count,
                                  const GrMatrix **matrices);
// The dynamic set, else the geoset, else the ray geoset.
GrIdObject *GrModelGetSubmodelGeometry(CGrModel *model, uint32_t index);
void GrModelGetTextureTransforms(CGrModel *model, uint32_t *count, const GrMatrix **matrices);
void GrModelGetPerturbTransforms(CGrModel *model, uint32_t *count, const GrMatrix **matrices);
// The combined matrix that holds world transform `index`.
const GrMatrix *GrModelGetWorldTransform(CGrModel *model, uint32_t index);
// Per group, its sphere {x, y, z, r} in world space.
void GrModelGetCombinedBounds(CGrModel *model, uint32_t *count, const float (**spheres)[4]);
uint32_t GrModelGetDebugId(const CGrModel *model);

// Core callback slot 19.
uint32_t DdiModelGetDebugId(uint32_t modelId);
