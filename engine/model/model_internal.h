// Internals of the model layer: the shared file records (skeleton and
// geometry) every instance of a model file references, the model record
// behind an HModel, the file cache and the seams to the material, combining
// and impostor units built on this one.
//
// Loaded data lives in blocks that a record's description holds by shared
// ownership: a private copy of a skeleton shares every block of its parent
// until it is given its own, and frees only those.
#pragma once

#include <cstdint>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlseq.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"

typedef std::shared_ptr<uint8_t[]> ModelBlock;

// Seconds to model clock ticks of 1/100,000 s, truncated toward zero;
// values beyond the 32-bit range stop at its ends, NaN gives 0.
inline int32_t ModelSecondsToTicks(float seconds) {
  float ticks = seconds * 100000.0f;
  if (!(ticks == ticks))
    return 0;
  if (ticks >= 2147483520.0f)
    return INT32_MAX;
  if (ticks <= -2147483648.0f)
    return INT32_MIN;
  return (int32_t)ticks;
}

// A block of `count` zeroed T, kept alive by *blocks.
template <class T>
T *ModelAllocBlock(std::vector<ModelBlock> *blocks, size_t count) {
  if (!count)
    return nullptr;
  ModelBlock block(new uint8_t[count * sizeof(T)]());
  blocks->push_back(block);
  return (T *)block.get();
}

// A name list of a model file: count strings.
struct ModelNameList {
  uint32_t count = 0;
  const char16_t *const *names = nullptr;
};

//============================================================================
// Shared file records
//============================================================================

enum : uint32_t {
  MODEL_FILE_SKELETON = 0,
  MODEL_FILE_GEOMETRY = 1,
  MODEL_LINEAGE_MAX = 7,
};

enum : uint32_t {
  MODEL_SKELETON_FLAG_IMPOSTOR = 0x1,
  MODEL_SKELETON_FLAG_ANIMATED = 0x2,
  MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

enum : uint32_t {
  MODEL_GEOMETRY_FLAG_WORLD_SLOT = 0x1,
  MODEL_GEOMETRY_FLAG_ANIMATED = 0x2,
  MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4,
  MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8,
  MODEL_GEOMETRY_FLAG_COMBINED = 0x10,
  MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20,
  MODEL_GEOMETRY_FLAG_LOOSE = 0x40,
};

// Kind, name, instance count, expiry and the idle list link. The name is
// the name as the caller gave it.
struct ModelFile {
  explicit ModelFile(uint32_t kind, const char16_t *name);
  virtual ~ModelFile();
  ModelFile(const ModelFile &) = delete;
  ModelFile &operator=(const ModelFile &) = delete;

  uint32_t m_kind;
  std::u16string m_name;
  uint32_t m_instanceCount = 0;
  uint32_t m_expiry = 0;
  ModelFile *m_unusedPrev = nullptr;
  ModelFile *m_unusedNext = nullptr;
  bool m_onUnused = false;
  bool m_cached = false;  // in the loader's table
};

struct ModelCylinder {
  float radius, top, bottom;
};

struct ModelSequence {
  uint32_t id;
  uint32_t skelIndex;  // 0 this file, n lineage entry n - 1
  uint32_t start, end;  // ticks
  float d;
  uint32_t c;
  uint32_t eventCount;
  const ModelTimeEntry *events;
};

// A track: a head of fixed size and its key block.
struct ModelTrack {
  const uint8_t *head;
  const uint8_t *keys;
};

// Named key tracks {u32 hash, u32 key count, count times, count values}.
enum : uint32_t {
  MODEL_TRACK_CLOUD_SCALE,  // section 0x400
  MODEL_TRACK_COLOR,        // 0x40
  MODEL_TRACK_FLOAT,        // 0x800
  MODEL_TRACK_VECTOR,       // 0x1000
  MODEL_TRACK_BYTE,         // 0x2000
  MODEL_TRACK_KINDS,
};
struct ModelTrackTable {
  uint32_t count = 0;
  const uint8_t *const *tracks = nullptr;
};

// What the loader reads of a skeleton; copied whole into a private copy.
struct ModelSkeletonDesc {
  uint32_t m_skeletonFlags = 0;
  uint32_t modelSignature = 0, visSignature = 0, classFlags = 0;
  ModelCylinder cylinders[3] = {{36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}};
  uint32_t m_seqCount = 0;
  const ModelSequence *sequences = nullptr;
  // k u32 sequence indices, k 18-byte records, then the m 12-byte trailer.
  uint32_t soundEventCount = 0, soundTrailerCount = 0;
  const uint8_t *soundEvents = nullptr;
  ModelNameList soundPaths;  // m_soundPathCount = soundPaths.count
  uint32_t timeCount = 0;
  const ModelTimeEntry *times = nullptr;
  // n u32 times, then n records {u32 kind, u32 attach name index}.
  uint32_t attachEventCount = 0;
  const uint8_t *attachEvents = nullptr;
  ModelNameList attachNames;
  uint32_t deformerCount = 0;
  const uint8_t *const *deformers = nullptr;
  uint32_t animCount = 0, animHeadWord = 0;
  const ModelTrack *boneTracks = nullptr;  // 16-byte heads
  uint32_t toggleCount = 0;
  const uint8_t *const *toggles = nullptr;
  uint32_t texAnimCount = 0;
  const ModelTrack *texAnims = nullptr;  // 20-byte heads
  ModelTrackTable named[MODEL_TRACK_KINDS];
  uint32_t actionPointCount = 0;
  const uint8_t *actionPoints = nullptr;  // 24 bytes each, id first
  uint32_t attachId = 0;
  uint8_t linkMode = 0;  // as a linked child
  float attachScale = 1.0f;
  float impostorDistance = 0.0f;
  ModelNameList lineageNames;
  std::vector<ModelBlock> blocks;
};

struct ModelSkeleton : ModelFile {
  explicit ModelSkeleton(const char16_t *name) : ModelFile(MODEL_FILE_SKELETON, name) {}
  ~ModelSkeleton() override;
  bool IsValid() const { return desc.m_seqCount != 0; }

  ModelSkeletonDesc desc;
  uint32_t m_lineageCount = 0;
  ModelSkeleton *m_lineage[MODEL_LINEAGE_MAX] = {};
  ModelSkeleton *m_parent = nullptr;
  bool m_loading = false;  // a lineage that comes back to it is a cycle
};

// A geoset of chunk 4000 with its parts located.
struct ModelGeosetInfo {
  const uint8_t *head;  // 36 bytes
  uint32_t materialIndex;
  uint32_t flags;
  uint32_t indexCount[3];  // details 1, 2 and 4
  const uint16_t *indices[3];
  uint32_t vertexCount;
  uint32_t grFvf;
  const uint8_t *vertices;
  uint32_t groupCount;
  const uint32_t *groups;  // vertex count of each group
  uint32_t yCount;
  const uint32_t *groupTransforms;  // the Y words: bone indices
  uint32_t anchorCount;
  const uint8_t *anchors;
};

// File material, in memory (28 bytes in the file's own order).
struct ModelFileMaterial {
  uint32_t materialFlags;
  uint32_t stateBits;
  uint32_t stageCount;
  uint32_t kind;
  uint32_t value;
  uint32_t colorTrack;  // colour track index + 1, written at the first build
  uint32_t pixelShaderId;
};

// The texture-stage table: seven parallel arrays of one word per stage.
enum : uint32_t {
  MODEL_STAGE_ADDRESS,    // address mode
  MODEL_STAGE_FLAGS,      // engine stage flags
  MODEL_STAGE_TEXCOORD,   // i32 coordinate set, -1 to -3 generated
  MODEL_STAGE_HASH,       // texture-transform hash
  MODEL_STAGE_SLOT,       // texture-transform slot, written at the first build
  MODEL_STAGE_OP,         // engine stage operation
  MODEL_STAGE_TEXTURE,    // texture byte: bits 0-6 texture name, bit 7 a flag
  MODEL_STAGE_ARRAYS,
};
struct ModelStageTable {
  uint32_t count = 0;
  uint32_t *arrays[MODEL_STAGE_ARRAYS] = {};
};
void ModelStageTableInit(ModelStageTable *table, uint32_t *base, uint32_t step);

struct ModelLayeredMaterials {
  uint32_t mtlCount = 0;
  uint32_t stageCount = 0;
  uint32_t option = 0;
  ModelFileMaterial *mtls = nullptr;
  ModelStageTable stages;
};

struct ModelBinaryMaterial {
  uint32_t materialFlags;
  uint32_t stateBits;
  uint32_t byte1;
  uint32_t byte6;
  uint32_t value;
  uint32_t colorTrack;  // written at the first build
  uint32_t constFirst, constEnd;
  uint32_t byte8;
};
struct ModelBinaryTexture {
  uint32_t stageFlags;
  uint32_t texture;
  uint32_t addressMode;
};
struct ModelAnimConst {
  uint32_t first;  // flags
  uint32_t second;  // hash
  uint32_t track;  // index + 1, written at the first build
  uint32_t constId;
  const char *name;
};
struct ModelTexBinding {
  uint32_t first;  // flags, bit 0 projection
  uint32_t slot;   // written at the first build
  uint32_t second;  // texture animation hash, 0 a reserved slot
};
struct ModelBinaryMaterials {
  uint32_t mtlCount = 0;
  uint32_t constCount = 0;
  uint32_t texCount = 0;
  uint32_t bindingCount = 0;
  ModelBinaryMaterial *mtls = nullptr;
  ModelBinaryTexture *texs = nullptr;
  ModelAnimConst *consts = nullptr;
  ModelTexBinding *bindings = nullptr;
};

struct ModelGeometryDesc {
  uint32_t m_geometryFlags = 0;
  uint32_t word12 = 0, word16 = 0, classFlags = 0;
  uint32_t lightCount = 0;
  const uint8_t *lights = nullptr;  // 28 bytes each
  uint32_t lightAnimCount = 0;
  const uint8_t *const *lightAnims = nullptr;
  uint32_t boneCount = 0;  // the world slot
  // Clouds: the copied section, its 88-byte records, the emitters sorted,
  // per emitter its cloud and its ordinal within the cloud, the sources.
  uint32_t cloudCount = 0;
  uint32_t m_emitterCount = 0;
  uint32_t sourceCount = 0;
  const uint8_t *m_sClouds = nullptr;
  const uint8_t *emitters = nullptr;  // 80 bytes each
  const uint8_t *emitterCloud = nullptr;
  const uint8_t *emitterOrdinal = nullptr;
  const uint8_t *sources = nullptr;  // 16 bytes each, then two u32 arrays
  uint32_t clothCount = 0;
  const uint8_t *const *cloths = nullptr;
  uint32_t lightningCount = 0;
  const uint8_t *lightnings = nullptr;  // 48 bytes each
  const uint8_t *lightningSources = nullptr;  // 24 bytes each
  const uint8_t *lightningTargets = nullptr;  // 16 bytes each
  uint32_t streakCount = 0;  // 16-byte records
  uint32_t m_streakCount = 0;  // 84-byte emitter records
  const uint8_t *streaks = nullptr;
  const uint8_t *streakEmitters = nullptr;
  uint32_t geosetCount = 0;
  const ModelGeosetInfo *geosets = nullptr;
  uint32_t m_collisionCount = 0;
  const HGrGeoset *collision = nullptr;
  uint32_t toggleActionCount = 0;
  const uint8_t *const *toggleActions = nullptr;
  ModelNameList textureNames;
  ModelNameList materialNames;
  ModelLayeredMaterials m_layeredMtls;
  ModelBinaryMaterials m_binaryMtls;
  std::vector<ModelBlock> blocks;
};

struct ModelMaterialSet;

struct ModelGeometry : ModelFile {
  explicit ModelGeometry(const char16_t *name) : ModelFile(MODEL_FILE_GEOMETRY, name) {}
  ~ModelGeometry() override;
  uint32_t PartCount() const;
  // Frees what the description holds and what the builds made of it.
  void Reset();

  ModelGeometryDesc desc;
  // Collision geosets: one handle each, closed with the geometry.
  std::vector<HGrGeoset> collisionHandles;
  // Made by the first build: three graphics geosets per geoset (details
  // 1, 2, 4, each group in record order), the base textures, and whether
  // the stage table's hashes are resolved.
  bool m_built = false;
  std::vector<HGrGeoset> grGeosets;
  HGrTexture *m_baseTexs = nullptr;
  // The material unit's sets and texture objects of this geometry.
  ModelMaterialSet *m_materialSets = nullptr;
  void *m_materialData = nullptr;
};

//============================================================================
// Cache (the loader's table, s_unused, purge)
//============================================================================

ModelFile *ModelFileFind(uint32_t kind, const char16_t *name);
void ModelFileInsert(ModelFile *file);
void ModelFileAddRef(ModelFile *file);
void ModelFileRelease(ModelFile *file, bool destroyNow);
void ModelFilePurgeExpired();
// Destroys every record on s_unused.
void ModelFilePurgeAll();
// At shut-down: also every cached record that has no instance.
void ModelFileShutdown();
uint32_t ModelFileUnusedCount();
bool ModelFindLoaded(uint32_t kind, const char16_t *name);

//============================================================================
// Loader
//============================================================================

// Fills the requested records from the cache or the file; *file (when
// given) receives the open model file, or null.
void ModelLoadFile(const char16_t *fileName, ModelGeometry **geometry, ModelSkeleton **skeleton,
                   HFile *file);
HFile ModelOpenModelFile(const char16_t *fileName, uint32_t openFlags);
uint32_t ModelLoadSkeleton(ModelSkeleton *skeleton, const char16_t *fileName, HRiff riff);
uint32_t ModelLoadGeometryChunk(ModelGeometry *geometry, const uint8_t *start, const uint8_t *end);
void ModelReportLoadError(const char16_t *fileName, uint32_t code);
// "%#08x" of an archive id path, else the path.
void ModelDisplayName(const char16_t *name, char16_t *out, uint32_t chars);
bool ModelIsArchivePath(const char16_t *name);
void ModelPreloadTick();
void ModelPreloadRelease();
uint32_t ModelPreloadCount();

uint32_t ModelConvertLayerFlags(uint32_t fileFlags);
uint32_t ModelConvertMaterialFlags(uint8_t flagByte, uint32_t *stateBits);
uint32_t ModelConvertMaterialKind(uint8_t kind);
uint32_t ModelConvertStageOp(uint8_t op);
// False for a set below -3.
bool ModelConvertTexCoordSet(int8_t set, int32_t *out);
uint32_t ModelConvertAddressMode(uint8_t mode, uint8_t textureByte);

//============================================================================
// Model record
//============================================================================

struct ModelActionPoint {
  float position[3];
  float direction[3];
  uint32_t visible;
  uint32_t id;
  TArray<struct CModel *> *children;
};

struct ModelSoundEntry {
  HHandle sound;
  float position[3];
};
struct ModelSoundParam {
  uint32_t key;
  uint32_t value;
};
struct ModelBoneOverride {
  uint32_t playFlags;
  uint32_t time;
  const ModelSequence *sequence;
  uint32_t bone;
  float weight;
};
struct ModelSequenceState {
  uint32_t playFlags;
  uint32_t time;
  const ModelSequence *sequence;
};
struct ModelCloudInstance {
  uint32_t enabled;
  HHandle cloud;
};

// Model flags.
enum : uint32_t {
  MODEL_FLAG_EFFECT_MODEL = 0x400,
  MODEL_FLAG_MATERIAL_MODE_2 = 0x1000,
  MODEL_FLAG_FOLLOW_OPACITY = 0x2000,
  MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000,
  MODEL_FLAG_FULL_PLACEMENT = 0x8000,
  MODEL_FLAG_OVERLAY_SEQUENCE = 0x10000,
  MODEL_FLAG_ORIENTED = 0x20000,
  MODEL_FLAG_ANIMATED = 0x40000,
  MODEL_FLAG_SELF_ENDING = 0x80000,
  MODEL_FLAG_STOPPED = 0x100000,
  MODEL_FLAG_ALWAYS = 0x200000,
  MODEL_FLAG_SOUNDS = 0x400000,
  MODEL_FLAG_LINKED = 0x800000,
  MODEL_FLAG_LOADED = 0x1000000,
  MODEL_FLAG_POSED = 0x2000000,
  MODEL_FLAG_CHANGED = 0x4000000,
  MODEL_FLAG_IMPOSTOR = 0x8000000,
  MODEL_FLAG_OPACITY_CHANGED = 0x20000000,
  MODEL_FLAG_COLOR_ANIMATION = 0x40000000,
  MODEL_FLAG_MATERIAL_ANIMATION = 0x80000000,
  MODEL_FLAGS_AT_CREATION = 0x4020000,
  MODEL_FLAGS_FULL_PATH = 0xFC000000,
};

struct CModel : CRefObject {
  CModel();
  ~CModel() override;

  ModelGeometry *m_geom = nullptr;
  ModelSkeleton *m_skel = nullptr;
  float position[3] = {};
  float forward[3] = {0.0f, 1.0f, 0.0f};
  float up[3] = {0.0f, 0.0f, -1.0f};
  float scale = 1.0f;
  HGrModel m_grModel = nullptr;
  HGrModel m_grEffectModel = nullptr;
  void *impostor = nullptr;
  float impostorDistance = 0.0f;
  uint32_t fadeClock = 0;
  float fadeWeight = 0.0f;
  uint32_t fadeLength = 0, fadeInLength = 0, fadeOutLength = 0;
  uint32_t fadeInStart = 0;
  uint32_t linkedCount = 0;
  ModelSequenceState current = {};
  ModelSequenceState previous = {};
  ModelCloudInstance *clouds = nullptr;
  HHandle *m_iCloths = nullptr;
  HHandle *lights = nullptr;
  HHandle *m_iLightnings = nullptr;
  HHandle *streaks = nullptr;  // then 7 words per streak emitter
  uint32_t *streakStates = nullptr;
  uint32_t cloudTicks = 0;
  ModelMaterialSet *materialSets[2] = {};
  ModelActionPoint *m_actionPoints = nullptr;
  TArray<ModelBoneOverride> boneOverrides{12};
  HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS] = {};
  uint8_t effects[MODEL_EFFECT_SLOTS] = {};
  uint32_t materialMode = 0;
  uint32_t effectModelType = 0;
  uint32_t visibilityMask = 0xFFFFFFFFu;
  uint32_t opacity = 255;
  uint32_t appliedOpacity = 255;
  uint32_t flags = 0;
  uint32_t detail = 0;
  TArray<ModelSoundEntry> oneShotSounds{16};
  TArray<ModelSoundParam> soundParams{32};
  TArray<ModelSoundEntry> ambientSounds{16};
  float shaderParams[4][4] = {};
};

CModel *ModelFromHandle(HModel model);
// Construct, build, destroy.
void ModelConstruct(CModel *model, ModelSkeleton *skeleton, ModelGeometry *geometry,
                    uint32_t createFlags, const float position[3]);
void ModelBuild(CModel *model);
void ModelLinkInternal(CModel *parent, uint32_t attachId, CModel *child, uint32_t linkFlags);
// Points the child's surface emitters at the parent's geosets, or frees them.
void ModelBindChildEmitters(CModel *parent, CModel *child, bool bind);
// Closes what the build made (materials, graphics objects, sounds).
void ModelTeardown(CModel *model);
// Binds the material set for the applied opacity to the graphics model.
void ModelBindMaterials(CModel *model);
// The effect key of the active effect ids.
uint32_t ModelEffectKey(const CModel *model);
uint32_t ModelLiveCount();
uint32_t ModelGetKeepIdleFiles();
HModel ModelCreateRecord(CModel *model);
// The body of ModelSetGeometryFiles.
void ModelReplaceGeometry(CModel *model, uint32_t geomCount, const char16_t *const *geomFileNames,
                          const HGrTexture *blitTextures);
// Private copies of a skeleton and its lineage.
ModelSkeleton *ModelCloneSkeleton(const char16_t *skelFileName);

//============================================================================
// Seams to the units built on this one
//============================================================================

// Material sets: one HGrMaterial per material of a geometry for an effect
// key. The default builds one solid material per slot, opaque for every
// key but 1 (the alpha set), which is translucent.
struct ModelMaterialProcs {
  void (*prepareTextures)(ModelGeometry *geometry, uint32_t bit, HGrTexture *blitTexs,
                          uint32_t modelFlags);
  void (*setAcquire)(ModelGeometry *geometry, uint32_t key, const HGrTexture *blitTexs,
                     uint32_t firstReservedSlot, ModelMaterialSet **set, uint32_t *modelFlags);
  void (*setRelease)(ModelGeometry *geometry, ModelMaterialSet *set);
  // The set's materials, one per material slot.
  const HGrMaterial *(*setMaterials)(ModelMaterialSet *set, uint32_t *count);
  void (*purge)(int32_t ticks);
  void (*purgeAll)();
  void (*shutdown)();
  // The geometry is emptied or destroyed: its sets and textures go.
  void (*geometryReset)(ModelGeometry *geometry);
  // The model's effect ids changed and its sets were acquired again, before
  // the materials are bound; added: an id joined the set.
  void (*effectsChanged)(CModel *model, bool added);
};
// Returns the previous procs; null entries take the defaults.
ModelMaterialProcs ModelSetMaterialProcs(const ModelMaterialProcs &procs);
const ModelMaterialProcs &ModelGetMaterialProcs();

// Combining geometry files on a composited skeleton, and impostors.
struct ModelUnitProcs {
  // Merges the geometries into `out`; the default merges nothing.
  void (*combine)(ModelSkeleton *skeleton, ModelGeometry *out, uint32_t count,
                  ModelGeometry *const *geometries, const HGrTexture *blitTexs);
  // The per-model impostor state; the default makes none.
  void *(*impostorCreate)(CModel *model, uint32_t size, uint32_t flag);
  void (*impostorDestroy)(void *impostor);
  void (*impostorMove)(void *impostor, const float position[3], const float forward[3],
                       const float up[3]);
};
ModelUnitProcs ModelSetUnitProcs(const ModelUnitProcs &procs);
const ModelUnitProcs &ModelGetUnitProcs();
