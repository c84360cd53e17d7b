// The model layer: every three-dimensional object the client draws is a
// model instance behind an HModel. An instance is built from two records
// that every instance of one model file shares (its skeleton and its
// geometry, loaded once, kept one second after their last user) into
// graphics models of the graphics core.
//
// Threads: the UI and game thread only. Handle reference counts are
// interlocked; nothing else is locked.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

typedef HHandle HModel;

constexpr uint32_t MODEL_KEY = HandleKey("mdl ");

enum : uint32_t {
  MODEL_NUM_TEX_BLITIDS = 6,
  MODEL_VIEW_ABUSE = 10,
  MODEL_EFFECT_SLOTS = 4,
};

// Creation flags (the low bits of the model's flags).
enum : uint32_t {
  MODEL_CREATE_NO_IMPOSTOR = 0x2,
  MODEL_CREATE_NO_SOUNDS = 0x4,
  MODEL_CREATE_SOUND_FLAG = 0x8,
  MODEL_CREATE_FULL_DETAIL = 0x10,
  MODEL_CREATE_READY = 0x20,
  MODEL_CREATE_IMPOSTOR_FLAG = 0x40,
  MODEL_CREATE_MATERIAL_FLAG = 0x80,
};

// Link flags of ModelLink.
enum : uint32_t {
  MODEL_LINK_SELF_ENDING = 0x1,   // the child must be loaded; plays once
  MODEL_LINK_OWN_OPACITY = 0x2,   // the child does not follow the opacity
  MODEL_LINK_ALWAYS = 0x4,        // drawn even where the point is hidden
  MODEL_LINK_FULL_PLACEMENT = 0x8,
  MODEL_LINK_OWN_SEQUENCE = 0x10,  // the child does not follow the sequence
};

// Render flags of ModelRender.
enum : uint32_t {
  MODEL_RENDER_NO_IMPOSTOR_FADE = 0x1,
  MODEL_RENDER_KEEP_DETAIL = 0x2,
  MODEL_RENDER_HIDE_CLOUDS = 0x4,
  MODEL_RENDER_NO_QUEUE = 0x8,
  MODEL_RENDER_HIDE_GEOSETS = 0x10,
};

struct ModelVec3 {
  float v[3];
};
struct ModelPlane {
  float v[4];  // nx, ny, nz, d
};

// The render list ModelRender appends graphics models to.
typedef TArray<HGrModel> ModelRenderList;

//============================================================================
// Creation and files
//============================================================================

// Loads (or reuses) the file's shared records and builds an instance; a
// missing or invalid file gives a valid handle of a model that is not
// loaded and draws as a white ring. blitTextures (6 entries) may be null;
// each non-null one is referenced.
HModel ModelCreate(const char16_t *fileName, const float position[3], uint32_t createFlags,
                   const HGrTexture *blitTextures);
HModel ModelCreateDefault(const char16_t *fileName, const float position[3]);
// A model of the skeleton alone, whose geometry ModelSetGeometryFiles gives.
HModel ModelCreateFromSkeleton(const char16_t *skelFileName, const float position[3],
                               uint32_t createFlags, const HGrTexture *blitTextures);
// Replaces the geometry of a model made by ModelCreateFromSkeleton by the
// combination of the files, and rebuilds it. scratch is not used.
void ModelSetGeometryFiles(HModel model, uint32_t geomCount, const char16_t *const *geomFileNames,
                           const char16_t **scratch);
void ModelSetGeometryFileIds(HModel model, uint32_t geomCount, const uint32_t *fileIds,
                             const char16_t **scratch);
// The collision file of a model file, bloating the stored file again when
// it is missing; null with a log line and *error set when it cannot be
// opened. The caller closes it.
HFile ModelOpenCollisionData(const char16_t *fileName, uint32_t *error);
// 1 when the file needs no preloading or its model exists, 0 while the
// archive still reads it.
uint32_t ModelPreload(const char16_t *fileName);

// Collision file readers. Each output may be null.
struct ModelFileEntry16 {
  uint8_t bytes[16];
};
void ModelReadFileInfo(HFile file, uint32_t *skelClassFlags, uint32_t *geomClassFlags,
                       TArray<ModelFileEntry16> *entries4004, TArray<ModelFileEntry16> *entries4007);
// Appends per plane group its kind byte (12, 13, 14, 4 or 8), its plane
// count and its planes; a chunk with an unknown kind is dropped whole.
uint32_t ModelReadFilePlanes(HFile file, TArray<uint8_t> *flags, TArray<uint32_t> *planeCounts,
                             TArray<ModelPlane> *planes);

//============================================================================
// Placement
//============================================================================

uint32_t ModelSetPosition(HModel model, const float position[3], const float forward[3],
                          const float up[3]);
void ModelSetPositionFacing(HModel model, const float position[3], const float forward[3]);
void ModelSetPositionOnly(HModel model, const float position[3]);
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
void ModelMatrixFromAxes(const float position[3], const float forward[3], const float up[3],
                         float scale, float row0[4], float row1[4], float row2[4]);
void ModelSetRenderLayer(HModel model, int32_t layer);

//============================================================================
// Linking
//============================================================================

void ModelLink(HModel parent, uint32_t attachId, HModel child, uint32_t linkFlags);
void ModelUnlink(HModel parent, uint32_t attachId, HModel child);
void ModelEnumAttachPoints(HModel model, TArray<uint32_t> *ids);
uint32_t ModelGetAttachId(HModel model);
float ModelGetAttachScale(HModel model);
void ModelGetActionPoints(HModel model, uint32_t attachId, TArray<ModelVec3> *positions,
                          TArray<ModelVec3> *directions);
uint32_t ModelHasInstanceActionPoints(HModel model);
uint32_t ModelGetCenterPoint(HModel model, uint32_t boundLevel, float position[3], float *radius);

//============================================================================
// Appearance
//============================================================================

void ModelSetOpacity(HModel model, uint32_t opacity);
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);
void ModelSetBlitTexture(HModel model, uint32_t blitTexId, HGrTexture texture);
void ModelGetTexture(HModel model, uint32_t blitTexId, HGrTexture *blitTexture,
                     HGrTexture *fileTexture);
// Parameter 0 to 3: 0 colours the geosets and cloths while the effects ask
// for shader colours, 1 and 2 are the lightning override points, 3 the base
// colour, taken at the next render.
void ModelSetShaderParam(HModel model, uint32_t index, const float value[4]);
// Squared and kept: 0 takes the skeleton's default, +infinity never fades
// the model to its impostor. The map's callers know it as the fade distance.
void ModelSetImpostorDistance(HModel model, float distance);
// Copies the geometry's restore image of the blit id over the whole of the
// model's blit texture of that id, when it has both (a tint starts anew).
void ModelRestoreTexture(HModel model, uint32_t blitTexId);
// Selects the opaque material set: 0 the one of the model's effects, 1 and
// 2 the alpha-blended and the black-stage sets. Until the next rebuild of
// the model's materials; nothing before the file is loaded.
void ModelSetMaterialSet(HModel model, uint32_t set);
// Seconds the particle clouds of the model and its linked models still need
// to end; stop first tells their emitters to stop spawning.
float ModelGetEffectTime(HModel model, int32_t stop);
// Debug displays: material mode 0 normal, 1 mip-level colours, 2 a colour
// by part count; effect model type 0 none, 1 to 10 a diagnostic model
// drawn with the model.
void ModelSetMaterialMode(HModel model, uint32_t mode);
void ModelSetEffectModel(HModel model, uint32_t type);
void ModelSetSoundParam(HModel model, uint32_t key, uint32_t value);

//============================================================================
// Queries
//============================================================================

uint32_t ModelIsLoaded(HModel model);
void ModelGetFileName(HModel model, uint32_t chars, char16_t *fileName);
uint32_t ModelGetFileFlags(HModel model);
uint32_t ModelGetSkeletonFlags(HModel model);
void ModelGetBoundingCylinder(HModel model, uint32_t level, float *radius, float *top,
                              float *bottom);
void ModelGetSoundFiles(HModel model, uint32_t soundId, TArray<const char16_t *> *files);
// Collision layers are 1-based.
uint32_t ModelGetCollisionHeight(HModel model, const float position[3], uint32_t layer,
                                 float radius, float *height);
uint32_t ModelIntersectSegment(HModel model, const float from[3], const float to[3], float radius,
                               float *dist, uint32_t *layer);
void ModelGetCollisionGeoset(HModel model, const float position[3], uint32_t layer, float radius,
                             HGrGeoset *geoset, uint32_t *checksum, uint32_t *geosetChanged);

// For the map's clusters of small props: per file its full-detail geoset,
// the index of its texture among the distinct textures and its cluster
// flags (0x1 geometry class flag 0x1000, 0x2 texture coordinates). Every
// array has one entry per file; the caller owns the references it gets.
void GetClusterInfo(uint32_t fileNameCount, const char16_t *const *fileNames, HGrGeoset *geosets,
                    uint32_t *textureCount, uint32_t *textureIndices, HGrTexture *textures,
                    uint32_t *clusterFlags);

//============================================================================
// Frame and global operations
//============================================================================

// Applies pending changes and queues the model's graphics models (and its
// linked children's) into list, which may be null.
void ModelRender(HModel model, float elapsed, ModelRenderList *list, uint32_t renderFlags);
void ModelTick(float elapsed);
void ModelViewPush();
void ModelViewPop();
void ModelViewSet(const float cameraPosition[3], const float viewDirection[3]);
// A global switch of the model builder; the client sets it to 1 at start-up.
void ModelSetBuildSwitch(uint32_t value);
int32_t ModelDisableImpostors(int32_t push);
void ModelForceFullDetail(int32_t push);
void ModelSetWind(const float wind[3]);
void ModelSetKeepIdleFiles(uint32_t keep);
void ModelShutdown();
