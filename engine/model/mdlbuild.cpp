// Model building: a model record is constructed over a skeleton and a
// geometry and built into the graphics objects of one instance (geosets at
// three details, particle clouds, cloths, lightning, streaks, lights,
// ambient sounds, materials), and torn down again. What a geometry yields
// for every instance (graphics geosets, resolved track indices, the base
// texture array) is made by its first build and kept with it.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"

namespace {

// Set once by the client at start-up, before any model is built.
uint32_t s_buildSwitch = 0;

// Stands for "nowhere" or "never": ModelConstruct gives it to action point positions and to the
// impostor distance of a model that has no impostor.
constexpr float INF = std::numeric_limits<float>::infinity();

// Goes up in ModelConstruct and down in ~CModel, there only for a model that has a geometry. When
// it falls to zero, the destructor may purge the idle files and the materials.
uint32_t s_liveModels = 0;

//----------------------------------------------------------------------------
// Default seams: solid materials, no combining, no impostors.

struct DefaultSet {
  uint32_t key;
  // One handle per material, the layered ones first and the binary ones after them. The material
  // indices that ModelBuild collects count in this same order.
  std::vector<HGrMaterial> materials;
};

void DefaultPrepare(ModelGeometry *, uint32_t, HGrTexture *, uint32_t) {}

// Makes one solid material for each material of the geometry, half transparent white for key 1 and
// opaque white for any other key. The textures and flags are left alone.
void DefaultAcquire(ModelGeometry *geometry, uint32_t key, const HGrTexture *, uint32_t,
                    ModelMaterialSet **set, uint32_t *) {
  // A set already held is given back first, through the installed table and not by a direct call
  // to DefaultRelease. ModelSetMaterialProcs replaces acquire, release and materials together, so
  // the table's release fits the set.
  if (*set)
    ModelGetMaterialProcs().setRelease(geometry, *set);
  auto *made = new DefaultSet{key, {}};
  uint32_t count = geometry->desc.m_layeredMtls.mtlCount + geometry->desc.m_binaryMtls.mtlCount;
  for (uint32_t i = 0; i < count; ++i)
    made->materials.push_back(GrBuildSolidMaterialDefault(key == 1 ? 0x80FFFFFFu : 0xFFFFFFFFu));
  *set = (ModelMaterialSet *)made;
}

// The set must come from DefaultAcquire, since the opaque pointer is cast straight back to
// DefaultSet. The set owns its handles, so each is closed before the set itself goes.
void DefaultRelease(ModelGeometry *, ModelMaterialSet *set) {
  auto *s = (DefaultSet *)set;
  for (HGrMaterial m : s->materials)
    HandleClose(m);
  delete s;
}

// The returned array belongs to the set and lives only until the set is released; ModelBuild
// copies the handles it needs out of it.
const HGrMaterial *DefaultMaterials(ModelMaterialSet *set, uint32_t *count) {
  auto *s = (DefaultSet *)set;
  *count = (uint32_t)s->materials.size();
  return s->materials.data();
}

void DefaultPurge(int32_t) {}
void DefaultNone() {}
void DefaultEffectsChanged(CModel *, bool) {}

// The entries are positional and must follow the field order of the struct. The null one gets no
// default in ModelSetMaterialProcs either, so whoever calls it has to test it first.
ModelMaterialProcs s_materialProcs = {DefaultPrepare, DefaultAcquire, DefaultRelease,
                                      DefaultMaterials, DefaultPurge,  DefaultNone,
                                      DefaultNone,      nullptr,        DefaultEffectsChanged};

void DefaultCombine(ModelSkeleton *, ModelGeometry *, uint32_t, ModelGeometry *const *,
                    const HGrTexture *) {}
// ModelConstruct still sets MODEL_FLAG_IMPOSTOR after a null result, so the flag alone does not
// prove that an impostor exists. ~CModel tests the pointer before it calls destroy.
void *DefaultImpostorCreate(CModel *, uint32_t, uint32_t) {
  return nullptr;
}
void DefaultImpostorDestroy(void *) {}
void DefaultImpostorMove(void *, const float *, const float *, const float *) {}

ModelUnitProcs s_unitProcs = {DefaultCombine, DefaultImpostorCreate, DefaultImpostorDestroy,
                              DefaultImpostorMove};

//----------------------------------------------------------------------------

float F(const uint8_t *p) {
  return MdlGetF32(p);
}

// Index + 1 of the first track of the table whose hash is `hash`, else 0.
uint32_t FindTrack(const ModelTrackTable &table, uint32_t hash) {
  // A hash of zero means that no track was asked for. It must not reach the scan, where a track
  // stored with hash 0 would match.
  if (!hash)
    return 0;
  // Each record starts with its hash. The first match wins, and its index goes up by one so that 0
  // stays free for "none": a match at index 2 returns 3, and users subtract one again.
  for (uint32_t i = 0; i < table.count; ++i)
    if (ByteGetLe32(table.tracks[i]) == hash)
      return i + 1;
  return 0;
}

// Index of the texture animation whose hash is `hash`, 0 when none.
uint32_t FindTexAnim(const ModelSkeletonDesc &s, uint32_t hash) {
  // The index is not shifted by one as in FindTrack, so 0 is the answer both for the first
  // animation and for a hash that is not found.
  for (uint32_t i = 0; i < s.texAnimCount; ++i)
    if (ByteGetLe32(s.texAnims[i].head + 16) == hash)
      return i;
  return 0;
}

// The first build of a geometry resolves its hashes against the skeleton.
void ResolveTracks(ModelGeometry *geometry, const ModelSkeletonDesc &s) {
  // The results are written into the geometry's own description, which its instances share. They
  // are therefore indices into the tables of the skeleton that took part in the first build;
  // ModelBuild uses m_built to run this once.
  ModelGeometryDesc &d = geometry->desc;
  const ModelTrackTable &colors = s.named[MODEL_TRACK_COLOR];
  // The material's value field holds the hash of its colour track. colorTrack receives the index
  // plus one, or 0 when the skeleton has no such track.
  for (uint32_t i = 0; i < d.m_layeredMtls.mtlCount; ++i)
    d.m_layeredMtls.mtls[i].colorTrack = FindTrack(colors, d.m_layeredMtls.mtls[i].value);
  for (uint32_t i = 0; i < d.m_binaryMtls.mtlCount; ++i)
    d.m_binaryMtls.mtls[i].colorTrack = FindTrack(colors, d.m_binaryMtls.mtls[i].value);
  bool identity = d.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
  // Texture slots run in the order animations, identity (if reserved), projection. With 3
  // animations the projection slot is 4 when identity is reserved and 3 when it is not. ModelBuild
  // fills the slots in the same order, so both places must change together.
  uint32_t projectionSlot = s.texAnimCount + (identity ? 1 : 0);
  ModelStageTable &t = d.m_layeredMtls.stages;
  for (uint32_t i = 0; i < t.count; ++i) {
    if (t.arrays[MODEL_STAGE_HASH][i])
      t.arrays[MODEL_STAGE_SLOT][i] = FindTexAnim(s, t.arrays[MODEL_STAGE_HASH][i]);
    // Generated coordinates without an animation of their own take the
    // projection slot.
    if ((int32_t)t.arrays[MODEL_STAGE_TEXCOORD][i] < 0 && !(t.arrays[MODEL_STAGE_FLAGS][i] & 0x800)) {
      t.arrays[MODEL_STAGE_SLOT][i] = projectionSlot;
      // The bit marks the stage as having a slot of its own. The test above relies on it to leave
      // stages with their own animation alone.
      t.arrays[MODEL_STAGE_FLAGS][i] |= 0x800;
    }
  }
  for (uint32_t i = 0; i < d.m_binaryMtls.constCount; ++i) {
    ModelAnimConst &c = d.m_binaryMtls.consts[i];
    // Both bits together mean a byte track, so that case is tested first; either single-bit test
    // would also accept it. Bit 0x2 alone is a float track, 0x4 alone a colour track, and neither
    // a vector track.
    uint32_t kind = (c.first & 0x2) && (c.first & 0x4) ? MODEL_TRACK_BYTE
                    : (c.first & 0x2)                   ? MODEL_TRACK_FLOAT
                    : (c.first & 0x4)                   ? MODEL_TRACK_COLOR
                                                        : MODEL_TRACK_VECTOR;
    c.track = FindTrack(s.named[kind], c.second);
  }
  for (uint32_t i = 0; i < d.m_binaryMtls.bindingCount; ++i) {
    ModelTexBinding &b = d.m_binaryMtls.bindings[i];
    // A binding with a hash uses that animation's slot. Without one, bit 0 picks the projection
    // slot, and otherwise the slot right after the animations is used, which is the identity slot
    // when one is reserved.
    if (b.second)
      b.slot = FindTexAnim(s, b.second);
    else
      b.slot = (b.first & 0x1) ? projectionSlot : s.texAnimCount;
  }
  // The parentheses zero the array, so every base texture starts as a null handle.
  if (d.textureNames.count)
    geometry->m_baseTexs = new HGrTexture[d.textureNames.count]();
}

// Three graphics geosets per geoset; false when the graphics core refuses
// one (its data do not hold together).
bool MakeGeosets(ModelGeometry *geometry) {
  const ModelGeometryDesc &d = geometry->desc;
  // The three details lie one after another, each geosetCount long. With 4 geosets, geoset 1 is
  // found at 1, 5 and 9. ModelBuild takes its components from the first block only.
  std::vector<HGrGeoset> made(3 * (size_t)d.geosetCount);
  bool ok = true;
  for (uint32_t i = 0; i < d.geosetCount && ok; ++i) {
    const ModelGeosetInfo &g = d.geosets[i];
    HGrGeoset d1 = GrGeosetCreateGrouped(g.vertexCount, g.grFvf, g.vertices, g.indexCount[0],
                                         g.indices[0], g.groupCount, g.groups, g.yCount,
                                         g.groupTransforms, 0);
    HGrGeoset d2 = nullptr, d4 = nullptr;
    // An equal index count is taken to mean the same mesh, so the handle is duplicated and no
    // second geoset is built. Each slot still owns a handle of its own, which lets the cleanup
    // close every slot alike.
    if (d1)
      d2 = g.indexCount[1] == g.indexCount[0]
               ? HandleDuplicate(d1)
               : GrGeosetCreateFromGeoset(d1, g.indexCount[1], g.indices[1], 0);
    // The third detail is compared with the second but, when it differs, is built from the first,
    // which was created with the full vertex data.
    if (d2)
      d4 = g.indexCount[2] == g.indexCount[1]
               ? HandleDuplicate(d2)
               : GrGeosetCreateFromGeoset(d1, g.indexCount[2], g.indices[2], 0);
    // The handles are stored before the result is judged, so that the cleanup below also finds
    // those of a geoset that was only partly made.
    made[i] = d1;
    made[d.geosetCount + i] = d2;
    made[2 * d.geosetCount + i] = d4;
    ok = d1 && d2 && d4;
  }
  // On failure grGeosets keeps its former size. ModelBuild compares that size with three times the
  // geoset count, so the next build of this geometry tries again.
  if (!ok) {
    for (HGrGeoset h : made)
      HandleCloseSafe(h);
    return false;
  }
  geometry->grGeosets = std::move(made);
  return true;
}

void DisplayName(const ModelSkeleton *s, char16_t *out) {
  ModelDisplayName(s->m_name.c_str(), out, MDL_DISPLAY_NAME_CHARS);
}

// Colour keys of a material's colour track: times in seconds, ARGB.
void ColorKeys(const ModelSkeletonDesc &s, uint32_t track, std::vector<float> *times,
               std::vector<uint32_t> *colors) {
  // The track argument is an index plus one, as FindTrack returns it, and must not be 0. A record
  // holds the hash, the key count n, n times and then n values: with n = 2 the times are at bytes
  // 8 and 12, the colours at 16 and 20.
  const uint8_t *t = s.named[MODEL_TRACK_COLOR].tracks[track - 1];
  uint32_t n = ByteGetLe32(t + 4);
  for (uint32_t k = 0; k < n; ++k) {
    // Times are stored as signed integers in steps of 0.00001 second, so 100000 becomes 1.0.
    times->push_back((float)(int32_t)ByteGetLe32(t + 8 + 4 * k) * 0.00001f);
    const uint8_t *c = t + 8 + 4 * n + 4 * k;
    // The file stores red, green, blue, alpha. The bytes 10 20 30 FF in hex become 0xFF102030.
    colors->push_back((uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2]);
  }
}

// The colour track of material `index` (file materials first), 0 when it
// has none or is not colour animated.
uint32_t MaterialColorTrack(const ModelGeometryDesc &d, uint32_t index) {
  // One index runs through both material lists. With 3 layered and 2 binary materials, index 4 is
  // binary material 1, and index 5 or more gives 0. Bit 0 of stateBits has to be set for the track
  // to count.
  if (index < d.m_layeredMtls.mtlCount) {
    const ModelFileMaterial &m = d.m_layeredMtls.mtls[index];
    return (m.stateBits & 1) ? m.colorTrack : 0;
  }
  index -= d.m_layeredMtls.mtlCount;
  if (index < d.m_binaryMtls.mtlCount) {
    const ModelBinaryMaterial &m = d.m_binaryMtls.mtls[index];
    return (m.stateBits & 1) ? m.colorTrack : 0;
  }
  return 0;
}

// Makes each cloud, adds it with its material index to the two parallel lists, then attaches the
// emitters. On false, whatever was made stays in model->clouds, where ModelTeardown closes it; the
// other component builders work the same way.
bool BuildClouds(CModel *model, std::vector<HHandle> *components, std::vector<uint32_t> *mtls) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!d.cloudCount)
    return true;
  // Zeroed, because a refusal part way leaves entries that were never filled and ModelTeardown
  // still walks all cloudCount of them.
  model->clouds = new ModelCloudInstance[d.cloudCount]();
  for (uint32_t i = 0; i < d.cloudCount; ++i) {
    const uint8_t *c = d.m_sClouds + 88 * i;
    int32_t slot = (int32_t)ByteGetLe32(c + 4);
    float force[3] = {F(c + 28), F(c + 32), F(c + 36)};
    float accel[3] = {F(c + 40), F(c + 44), F(c + 48)};
    GrCloudRange life = {F(c + 52), F(c + 56)};
    float scale = F(c + 16);
    HGrCloud cloud = nullptr;
    // A negative scale skips the creation and ends in the refusal below. Written this way round,
    // the test turns down NaN as well. A negative slot selects boneCount, the transform slot just
    // past the bones.
    if (scale >= 0.0f)
      cloud = GrCloudCreate(slot < 0 ? d.boneCount : (uint32_t)slot, scale, force, accel,
                            F(c + 24), &life, 0.0f, nullptr, ByteGetLe32(c));
    if (!cloud)
      return false;
    // Stored at once, so that ModelTeardown can close the cloud if a later cloud or emitter is
    // refused.
    model->clouds[i] = {1, cloud};
    if (uint32_t hash = ByteGetLe32(c + 12)) {
      // A hash that matches no track is only logged: the cloud keeps the fixed scale it was
      // created with and the build goes on.
      uint32_t track = FindTrack(s.named[MODEL_TRACK_CLOUD_SCALE], hash);
      if (track) {
        // Same layout as the tracks read in ColorKeys, with the count, the times and then the
        // values, except that the values here are floats.
        const uint8_t *t = s.named[MODEL_TRACK_CLOUD_SCALE].tracks[track - 1];
        uint32_t n = ByteGetLe32(t + 4);
        std::vector<float> times(n), values(n);
        for (uint32_t k = 0; k < n; ++k) {
          times[k] = (float)(int32_t)ByteGetLe32(t + 8 + 4 * k) * 0.00001f;
          values[k] = F(t + 8 + 4 * n + 4 * k);
        }
        GrCloudSetScaleRamp(cloud, n, times.data(), values.data());
      } else {
        char16_t name[MDL_DISPLAY_NAME_CHARS];
        DisplayName(model->m_skel, name);
        LogMsgA(2, "%S: missing cloud scale anim", name);
      }
    }
    if (uint32_t cellX = ByteGetLe32(c + 60))
      GrCloudSetFlipbook(cloud, cellX, ByteGetLe32(c + 64), ByteGetLe32(c + 68),
                         ByteGetLe32(c + 72), F(c + 76));
    uint32_t material = ByteGetLe32(c + 8);
    if (uint32_t track = MaterialColorTrack(d, material)) {
      std::vector<float> times;
      std::vector<uint32_t> colors;
      ColorKeys(s, track, &times, &colors);
      GrCloudSetColorRamp(cloud, (uint32_t)times.size(), times.data(), colors.data());
    }
    // Both lists grow together, so entry i of one belongs to entry i of the other. ModelBuild
    // pairs components and materials by this position.
    components->push_back(cloud);
    mtls->push_back(material);
  }
  // Translates the file's emitter types to those of the graphics core, which differ for the last
  // two: 3 becomes 4 and 4 becomes 3. A type of 5 or more is treated like file type 3.
  static const uint32_t SHAPES[5] = {0, 1, 2, 4, 3};
  for (uint32_t e = 0; e < d.m_emitterCount; ++e) {
    const uint8_t *r = d.emitters + 80 * e;
    // Emitters of all clouds share one table, and emitterCloud names the cloud each belongs to.
    // That is why they are added only after every cloud exists.
    HGrCloud cloud = model->clouds[d.emitterCloud[e]].cloud;
    uint32_t type = ByteGetLe32(r + 20);
    GrCloudRange size = {F(r + 28), F(r + 32)}, inherit = {F(r + 48), F(r + 52)};
    GrCloudRange radial = {F(r + 56), F(r + 60)}, random = {F(r + 64), F(r + 68)};
    GrCloudRange mass = {F(r + 72), F(r + 76)};
    float velocity[3] = {F(r + 36), F(r + 40), F(r + 44)};
    if (GrCloudAddEmitter(cloud, type < 5 ? SHAPES[type] : 4, F(r + 24), &size, velocity,
                          &inherit, &radial, &random, &mass) < 0)
      return false;
  }
  return true;
}

// Cloth record parts are copied out of the chunk so that every array the
// graphics core reads is aligned.
template <class T>
std::vector<T> Copy(const uint8_t **p, uint64_t count) {
  // Moves the caller's pointer past what was copied, so the calls must come in the order of the
  // parts in the record. An empty part moves nothing and skips memcpy, as the data pointer of an
  // empty vector may be null.
  std::vector<T> out(count);
  if (count)
    memcpy(out.data(), *p, count * sizeof(T));
  *p += count * sizeof(T);
  return out;
}

// Reads the records that MdlDecompCloth writes: a head of 46 bytes and then the parts in a fixed
// order. A change to the layout has to be made on both sides.
bool BuildCloths(CModel *model, std::vector<HHandle> *components, std::vector<uint32_t> *mtls) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!d.clothCount)
    return true;
  model->m_iCloths = new HHandle[d.clothCount]();
  // The normalize flag is requested when there is no device or when its capabilities lack this
  // bit.
  bool normalize = !(GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS) & 0x100));
  for (uint32_t i = 0; i < d.clothCount; ++i) {
    const uint8_t *h = d.cloths[i];
    uint32_t P = ByteGetLe32(h), Q = ByteGetLe32(h + 4), flags = h[12], T = h[19];
    uint32_t V = ByteGetLe16(h + 20), I = ByteGetLe32(h + 22), L = ByteGetLe32(h + 26);
    uint32_t R = ByteGetLe32(h + 30), E = ByteGetLe16(h + 34), Fc = ByteGetLe16(h + 36);
    uint32_t G = ByteGetLe16(h + 38), V1 = ByteGetLe16(h + 40), I1 = ByteGetLe32(h + 42);
    // With flag 0x40 there is a value for each vertex, otherwise only for the L locked ones. A
    // wrong count here would shift every part that follows.
    uint32_t N = (flags & 0x40) ? V : L;
    bool reduced = !(flags & 0x2);
    const uint8_t *p = h + 46;
    auto table1 = Copy<uint32_t>(&p, P), table2 = Copy<uint32_t>(&p, Q);
    auto values = Copy<uint32_t>(&p, N);
    auto vertices = Copy<float>(&p, (uint64_t)V * (3 + 2 * T));
    auto indices = Copy<uint16_t>(&p, I);
    // The collider records are only stepped over here. They are read later byte by byte through
    // the accessors, so they need no aligned copy.
    const uint8_t *records = p;
    p += 36ull * R;
    auto weights = Copy<float>(&p, E);
    auto pairs = Copy<uint16_t>(&p, 2ull * Fc);
    auto lengths = Copy<float>(&p, Fc);
    auto pairs1 = Copy<uint16_t>(&p, 2ull * G);
    auto lengths1 = Copy<float>(&p, G);
    auto indices1 = Copy<uint16_t>(&p, I1);
    // Counts the vertices that only the full mesh uses; each has three weights and three corners.
    // V = 100 and V1 = 60 give 40 such vertices and 120 entries in each array. Without a reduced
    // mesh nothing is read.
    uint64_t M = reduced ? V - V1 : 0;
    auto bary = Copy<float>(&p, 3 * M);
    auto baryIndex = Copy<uint16_t>(&p, 3 * M);
    uint32_t createFlags = (flags & 0x1 ? GR_CLOTH_DOUBLE_SIDED : 0) |
                           (normalize ? GR_CLOTH_NORMALIZE_NORMALS : 0) |
                           (flags & 0x40 ? GR_CLOTH_GROUP_ALL_VERTS : 0);
    HGrCloth cloth = GrClothCreate(T, V, vertices.data(), I, indices.data(), L, values.data(), P,
                                   table1.data(), Q, table2.data(), createFlags);
    if (!cloth)
      return false;
    model->m_iCloths[i] = cloth;
    // Constraint level 0 belongs to the full mesh. Level 1 belongs to the reduced mesh and is set
    // only after GrClothAddLodLevel has been given that mesh.
    GrClothSetConstraints(cloth, 0, Fc, pairs.data(), lengths.data());
    if (reduced && V1) {
      GrClothAddLodLevel(cloth, V1, I1, indices1.data(), bary.data(), baryIndex.data());
      GrClothSetConstraints(cloth, 1, G, pairs1.data(), lengths1.data());
    }
    for (uint32_t r = 0; r < R; ++r) {
      const uint8_t *rec = records + 36 * r;
      float center[3] = {F(rec + 8), F(rec + 12), F(rec + 16)};
      float axis[3] = {F(rec + 20), F(rec + 24), F(rec + 28)};
      GrClothAddCollider(cloth, ByteGetLe32(rec + 4), ByteGetLe32(rec), center, axis, F(rec + 32));
    }
    // The weights are used only when the record also has values for all vertices; otherwise they
    // are read past and dropped.
    if (E && (flags & 0x40))
      GrClothSetSoftLock(cloth, E, weights.data());
    components->push_back(cloth);
    mtls->push_back(h[17]);
  }
  return true;
}

bool BuildLightning(CModel *model, std::vector<HHandle> *components, std::vector<uint32_t> *mtls) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!d.lightningCount)
    return true;
  model->m_iLightnings = new HHandle[d.lightningCount]();
  // The sources of all bolts lie back to back, and so do the targets. Each bolt moves the pointers
  // on by its own counts: if the first has 2 sources, those of the second start at byte 48.
  const uint8_t *src = d.lightningSources, *tgt = d.lightningTargets;
  for (uint32_t i = 0; i < d.lightningCount; ++i) {
    const uint8_t *r = d.lightnings + 48 * i;
    uint32_t sources = ByteGetLe32(r + 40), targets = ByteGetLe32(r + 44);
    GrCloudRange life = {F(r + 8), F(r + 12)};
    HGrLightning bolt = GrLightningCreate(d.boneCount, &life, F(r + 16), ByteGetLe32(r + 20),
                                          F(r + 24), F(r + 28), F(r + 32), F(r + 36),
                                          ByteGetLe32(r) & 0x4);
    const uint8_t *mySources = src, *myTargets = tgt;
    src += 24ull * sources;
    tgt += 16ull * targets;
    if (!bolt)
      return false;
    // Stored before its sources and targets are added, so that teardown also closes a bolt for
    // which one of them is refused.
    model->m_iLightnings[i] = bolt;
    // Starting points for every source and target, 200 units apart along x, in use until the
    // updates by index replace them.
    static const float FROM[3] = {-100.0f, 0.0f, 0.0f}, TO[3] = {100.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < sources; ++k) {
      const uint8_t *e = mySources + 24 * k;
      uint32_t type = ByteGetLe32(e + 4);
      GrCloudRange range = {F(e + 12), F(e + 16)};
      // Sources and targets are updated by index every frame: one the
      // graphics core refused would be missing then.
      if (GrLightningAddSource(bolt, type <= 2 ? type : 0, F(e + 8), &range, FROM,
                               ByteGetLe32(e + 20)) != (int32_t)k)
        return false;
    }
    for (uint32_t k = 0; k < targets; ++k) {
      const uint8_t *e = myTargets + 16 * k;
      uint32_t type = ByteGetLe32(e + 4);
      GrCloudRange range = {F(e + 8), F(e + 12)};
      if (GrLightningAddTarget(bolt, type <= 2 ? type : 0, &range, TO) != (int32_t)k)
        return false;
    }
    uint32_t material = ByteGetLe32(r + 4);
    if (uint32_t track = MaterialColorTrack(d, material)) {
      std::vector<float> times;
      std::vector<uint32_t> colors;
      ColorKeys(s, track, &times, &colors);
      GrLightningSetColorRamp(bolt, (uint32_t)times.size(), times.data(), colors.data());
    }
    components->push_back(bolt);
    mtls->push_back(material);
  }
  return true;
}

bool BuildStreaks(CModel *model, std::vector<HHandle> *components, std::vector<uint32_t> *mtls) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!d.streakCount)
    return true;
  ASSERT_MSG(!model->streaks, "iStreaks&&!*iStreaks");
  model->streaks = new HHandle[d.streakCount]();
  // Seven values per emitter. The extra element keeps the array from having zero length when there
  // are no emitters. Note the two counts: streakCount is the number of streaks, m_streakCount that
  // of their emitters.
  model->streakStates = new uint32_t[7 * (size_t)d.m_streakCount + 1]();
  for (uint32_t i = 0; i < d.streakCount; ++i) {
    const uint8_t *r = d.streaks + 16 * i;
    int32_t slot = (int32_t)ByteGetLe32(r + 8);
    // Slot -1 selects the transform slot just past the bones, as a negative slot does for clouds.
    model->streaks[i] = GrStreakCreate(slot == -1 ? d.boneCount : (uint32_t)slot);
    if (!model->streaks[i])
      return false;
  }
  for (uint32_t e = 0; e < d.m_streakCount; ++e) {
    const uint8_t *r = d.streakEmitters + 84 * e;
    HGrStreak streak = model->streaks[ByteGetLe32(r + 4)];
    if (GrStreakAddEmitter(streak, F(r + 68), F(r + 72), F(r + 76), ByteGetLe32(r) & 0x7) < 0)
      return false;
    // The first of the emitter's seven values is its colour track as an index plus one, 0 for
    // none. The other six stay zero here.
    model->streakStates[7 * e] = FindTrack(s.named[MODEL_TRACK_COLOR], ByteGetLe32(r + 80));
  }
  for (uint32_t i = 0; i < d.streakCount; ++i) {
    components->push_back(model->streaks[i]);
    mtls->push_back(ByteGetLe32(d.streaks + 16 * i + 4));
  }
  return true;
}

// Lights are not components of the graphics model, so a refused one just leaves a null entry and
// does not fail the build.
void BuildLights(CModel *model) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!d.lightCount)
    return;
  model->lights = new HHandle[d.lightCount]();
  for (uint32_t i = 0; i < d.lightCount; ++i) {
    const uint8_t *r = d.lights + 28 * i;
    // Type 1 is directional and every other type becomes an omni light. The colour is handed over
    // as a pointer to the bytes that follow the type.
    HGrLight light = GrLightCreate(r[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI, r + 1, F(r + 4));
    // Only omni lights have a range; a directional one from the file keeps none.
    if (light && F(r + 12) != 0.0f && r[0] != 1)
      GrLightSetRange(light, F(r + 8), F(r + 12));
    model->lights[i] = light;
  }
}

// The events beyond the sequences are ambient sounds, started at build.
void BuildAmbientSounds(CModel *model) {
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (model->flags & MODEL_CREATE_NO_SOUNDS)
    return;
  // The table starts with one 4-byte index per event, followed by the 18-byte records in the same
  // order. With 3 events the records begin at byte 12.
  const uint8_t *indices = s.soundEvents, *records = s.soundEvents + 4ull * s.soundEventCount;
  for (uint32_t i = 0; i < s.soundEventCount; ++i)
    if (ByteGetLe32(indices + 4 * i) >= s.m_seqCount)
      ModelPlaySound(model, records + 18 * i, 0x811, &model->ambientSounds);
  // Set even when none of the events was ambient, but left out when the model was created without
  // sounds.
  model->flags |= MODEL_FLAG_SOUNDS;
}

// Gives the model a plain ring in place of its geometry. Clearing MODEL_FLAG_LOADED is what tells
// it from a real build, as m_grModel is set in both cases.
void Placeholder(CModel *model) {
  model->flags &= ~MODEL_FLAG_LOADED;
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFFu);
  static const float CENTRE[2] = {0.0f, 0.0f}, EXTENT[2] = {-72.0f, 0.0f};
  model->m_grModel = GrBuildRingModel(CENTRE, 36.0f, EXTENT, 4, material);
  HandleClose(material);
}

// The graphics core refused part of the geometry: the model is the marker.
void Refused(CModel *model) {
  char16_t name[MDL_DISPLAY_NAME_CHARS];
  DisplayName(model->m_skel, name);
  LogMsgA(2, "Model %S: geometry refused by the graphics core", name);
  // ModelBuild may have set these flags before a part was refused. The ring has none of the
  // components that animation would index, so they must go.
  model->flags &= ~(MODEL_FLAG_ANIMATED | MODEL_FLAG_COLOR_ANIMATION | MODEL_FLAG_MATERIAL_ANIMATION);
  Placeholder(model);
}

}  // namespace

// Installs a copy of the table with defaults in place of most null entries and returns the former
// table, so that a caller can put it back later.
ModelMaterialProcs ModelSetMaterialProcs(const ModelMaterialProcs &procs) {
  ModelMaterialProcs previous = s_materialProcs;
  ModelMaterialProcs next = procs;
  if (!next.prepareTextures)
    next.prepareTextures = DefaultPrepare;
  // The three set functions are taken together or not at all. A set is opaque, and only the
  // functions that belong to its maker know its layout.
  if (!next.setAcquire || !next.setRelease || !next.setMaterials) {
    next.setAcquire = DefaultAcquire;
    next.setRelease = DefaultRelease;
    next.setMaterials = DefaultMaterials;
  }
  if (!next.purge)
    next.purge = DefaultPurge;
  if (!next.purgeAll)
    next.purgeAll = DefaultNone;
  if (!next.shutdown)
    next.shutdown = DefaultNone;
  if (!next.effectsChanged)
    next.effectsChanged = DefaultEffectsChanged;
  s_materialProcs = next;
  return previous;
}

const ModelMaterialProcs &ModelGetMaterialProcs() {
  return s_materialProcs;
}

// Here each null entry gets its default on its own, unlike the set functions of the material
// table.
ModelUnitProcs ModelSetUnitProcs(const ModelUnitProcs &procs) {
  ModelUnitProcs previous = s_unitProcs;
  s_unitProcs = procs;
  if (!s_unitProcs.combine)
    s_unitProcs.combine = DefaultCombine;
  if (!s_unitProcs.impostorCreate)
    s_unitProcs.impostorCreate = DefaultImpostorCreate;
  if (!s_unitProcs.impostorDestroy)
    s_unitProcs.impostorDestroy = DefaultImpostorDestroy;
  if (!s_unitProcs.impostorMove)
    s_unitProcs.impostorMove = DefaultImpostorMove;
  return previous;
}

const ModelUnitProcs &ModelGetUnitProcs() {
  return s_unitProcs;
}

uint32_t ModelLiveCount() {
  return s_liveModels;
}

CModel::CModel() = default;

// Prepares a model up to the point where ModelBuild can run; no graphics model is made yet. It
// takes a reference on both files, which ~CModel gives back.
void ModelConstruct(CModel *model, ModelSkeleton *skeleton, ModelGeometry *geometry,
                    uint32_t createFlags, const float position[3]) {
  memcpy(model->position, position, sizeof(model->position));
  model->flags = createFlags | MODEL_FLAGS_AT_CREATION;
  ++s_liveModels;
  ASSERT_MSG(!model->m_geom, "!m_geom");
  ModelFileAddRef(geometry);
  model->m_geom = geometry;
  ModelFileAddRef(skeleton);
  model->m_skel = skeleton;
  const ModelSkeletonDesc &s = skeleton->desc;
  if (s.actionPointCount) {
    model->m_actionPoints = new ModelActionPoint[s.actionPointCount]();
    for (uint32_t i = 0; i < s.actionPointCount; ++i) {
      ModelActionPoint &a = model->m_actionPoints[i];
      // No position has been worked out yet, and infinity keeps the point from being mistaken for
      // one at the origin.
      a.position[0] = a.position[1] = a.position[2] = INF;
      a.visible = 1;
    }
  }
  if (s.m_seqCount) {
    // The model starts at the beginning of its first sequence, whose start time need not be zero.
    model->current.sequence = &s.sequences[0];
    model->current.time = s.sequences[0].start;
  }
  if ((createFlags & MODEL_CREATE_NO_IMPOSTOR) || !(s.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
    model->impostorDistance = INF;
  } else {
    model->impostor = s_unitProcs.impostorCreate(model, 8, createFlags & MODEL_CREATE_IMPOSTOR_FLAG);
    model->flags |= MODEL_FLAG_IMPOSTOR;
    // Kept squared, so it has to be compared with squared distances: 30 is stored as 900.
    model->impostorDistance = s.impostorDistance * s.impostorDistance;
  }
  // ModelBuild packs the first three values into the colour of each component, cutting off
  // fractions: 0.4, 0.4 and 0.5 become 0x66, 0x66 and 0x7F.
  static const float BASE[4] = {0.4f, 0.4f, 0.5f, 1.0f};
  memcpy(model->shaderParams[3], BASE, sizeof(BASE));
}

// Builds the components first, then the materials, then the graphics model that joins them, and
// last the transforms, lights and sounds that need it. Every early return leaves a ring in
// m_grModel and no level in detail, so a later build still counts as the first.
void ModelBuild(CModel *model) {
  ASSERT_MSG(!model->m_grModel, "!m_grModel");
  // A geometry replaced later builds again and keeps what the first made.
  bool firstBuild = !(model->detail & MODEL_DETAIL_LEVEL_MASK);
  ModelGeometry *geometry = model->m_geom;
  ModelSkeleton *skeleton = model->m_skel;
  const ModelGeometryDesc &d = geometry->desc;
  const ModelSkeletonDesc &s = skeleton->desc;
  if (!geometry->PartCount() || !skeleton->IsValid()) {
    Placeholder(model);
    return;
  }
  // Kept apart from the geoset test below: the tracks stay resolved even if the geosets are
  // refused and have to be tried again.
  if (!geometry->m_built) {
    ResolveTracks(geometry, s);
    geometry->m_built = true;
  }
  if (geometry->grGeosets.size() != 3 * (size_t)d.geosetCount && !MakeGeosets(geometry)) {
    Refused(model);
    return;
  }
  model->flags |= MODEL_FLAG_LOADED;
  if ((s.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) ||
      (d.m_geometryFlags & MODEL_GEOMETRY_FLAG_ANIMATED) || d.lightCount || d.lightAnimCount ||
      d.clothCount || s.texAnimCount || d.m_streakCount)
    model->flags |= MODEL_FLAG_ANIMATED;
  if (s.named[MODEL_TRACK_COLOR].count)
    model->flags |= MODEL_FLAG_COLOR_ANIMATION | MODEL_FLAG_ANIMATED;
  if (d.m_binaryMtls.mtlCount)
    model->flags |= MODEL_FLAG_MATERIAL_ANIMATION | MODEL_FLAG_ANIMATED;

  // The order of the components is fixed: geosets, clouds, cloths, bolts, streaks. Each entry of
  // mtlIndex belongs to the component at the same place.
  std::vector<HHandle> components;
  std::vector<uint32_t> mtlIndex;
  for (uint32_t i = 0; i < d.geosetCount; ++i) {
    components.push_back(geometry->grGeosets[i]);
    mtlIndex.push_back(d.geosets[i].materialIndex);
  }
  // Parts the graphics core refuses leave the whole model a marker: the
  // component order that materials and animation index by must hold.
  if (!BuildClouds(model, &components, &mtlIndex) || !BuildCloths(model, &components, &mtlIndex) ||
      !BuildLightning(model, &components, &mtlIndex) ||
      !BuildStreaks(model, &components, &mtlIndex)) {
    // Teardown must come before Refused. It closes the parts made so far along with m_grModel, so
    // in the other order it would take away the ring.
    ModelTeardown(model);
    Refused(model);
    return;
  }

  const ModelMaterialProcs &procs = s_materialProcs;
  // The textures are prepared before the sets are acquired, because both calls are handed the same
  // blitTextures array.
  procs.prepareTextures(geometry, model->flags & MODEL_CREATE_MATERIAL_FLAG, model->blitTextures,
                        model->flags);
  // Set 0 follows the model's effect key and set 1 always uses key 1. Only set 0 goes into the new
  // graphics model.
  procs.setAcquire(geometry, ModelEffectKey(model), model->blitTextures, s.texAnimCount,
                   &model->materialSets[0], &model->flags);
  procs.setAcquire(geometry, 1, model->blitTextures, s.texAnimCount, &model->materialSets[1],
                   &model->flags);
  uint32_t mtlCount = 0;
  const HGrMaterial *set = procs.setMaterials(model->materialSets[0], &mtlCount);
  std::vector<HGrMaterial> materials;
  std::vector<uint32_t> colors;
  // Alpha, red, green, blue from the top byte down. Opacity 255 with the base colour set in
  // ModelConstruct gives 0xFF66667F.
  uint32_t color = (model->opacity & 0xFF) << 24 |
                   (uint32_t)(255.0f * model->shaderParams[3][0]) << 16 |
                   (uint32_t)(255.0f * model->shaderParams[3][1]) << 8 |
                   (uint32_t)(255.0f * model->shaderParams[3][2]);
  for (uint32_t i = 0; i < components.size(); ++i) {
    // The loader checked every material index against the materials.
    ASSERT_MSG(mtlIndex[i] < mtlCount, "mtlIndex < mtlCount");
    ASSERT_MSG(set[mtlIndex[i]], "mtls[mtlIndex]");
    materials.push_back(set[mtlIndex[i]]);
    colors.push_back(color);
  }
  model->m_grModel = GrModelCreate((uint32_t)components.size(), components.data(),
                                   materials.data(), nullptr, colors.data());
  // The new graphics model was given set 0, so a model that is not fully opaque has its materials
  // bound once more.
  if ((model->opacity & 0xFF) != 255)
    ModelBindMaterials(model);
  // Marks the model as built, so that a rebuild after a change of geometry does not run the
  // lasting attachments again.
  model->detail |= 1;
  if (model->flags & MODEL_CREATE_READY)
    model->detail |= 0x20;
  uint32_t fileId = ExtractArchiveFileId(skeleton->m_name.c_str(), nullptr);
  GrModelSetDebugId(model->m_grModel, fileId | (geometry->m_name.empty() ? 0xE0000000u : 0xF0000000u));

  // Continues the numbering from ResolveTracks: identity first if it is reserved, then projection.
  // The increment after the identity slot keeps the two in step.
  uint32_t slot = s.texAnimCount;
  if (d.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
    // Push and pop bracket the change so that the caller's current texture transform is the same
    // afterwards.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model->m_grModel, slot++);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
  if (d.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
    static const float HALF[3] = {0.5f, 0.5f, 0.0f}, FLIP[3] = {0.5f, -0.5f, 1.0f};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, HALF);
    GrTransformScale(GR_TRANSFORM_TEXTURE, FLIP);
    GrModelSetTextureTransform(model->m_grModel, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
  if (d.m_geometryFlags & MODEL_GEOMETRY_FLAG_WORLD_SLOT) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Slot boneCount is the one that clouds and streaks without a bone, and all bolts, were
    // created with. It gets the identity transform here, as does slot 0.
    GrModelSetTransform(model->m_grModel, d.boneCount);
    GrModelSetTransform(model->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  BuildLights(model);
  BuildAmbientSounds(model);

  // Children linked before a rebuild emit from the new graphics model.
  if (model->m_actionPoints) {
    for (uint32_t a = 0; a < s.actionPointCount; ++a) {
      // The list pointer is null for an action point without children, hence the test inside the
      // loop condition.
      TArray<CModel *> *children = model->m_actionPoints[a].children;
      for (uint32_t c = 0; children && c < children->Count(); ++c)
        ModelBindChildEmitters(model, (*children)[c], true);
    }
  }
  if (firstBuild)
    ModelRunLastingAttach(model);
}

// Closes every graphics object, sound and material set the build made.
void ModelTeardown(CModel *model) {
  // The array lengths come from the geometry's description, so this has to run while the geometry
  // the parts were built from is still in place. Every pointer is cleared after use, so a second
  // call, as from ~CModel after a refused build, closes nothing twice.
  ASSERT(model->m_geom);
  for (ModelMaterialSet *&set : model->materialSets) {
    if (set)
      s_materialProcs.setRelease(model->m_geom, set);
    set = nullptr;
  }
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (model->lights) {
    for (uint32_t i = 0; i < d.lightCount; ++i)
      HandleCloseSafe(model->lights[i]);
    delete[] model->lights;
    model->lights = nullptr;
  }
  // One-shot sounds are stopped along with the ambient ones. Action points, the impostor and the
  // blit textures are not touched here; they outlast a rebuild and go in ~CModel.
  for (TArray<ModelSoundEntry> *sounds : {&model->oneShotSounds, &model->ambientSounds}) {
    for (uint32_t i = 0; i < sounds->Count(); ++i)
      HandleCloseSafe((*sounds)[i].sound);
    sounds->Clear();
  }
  if (model->m_iCloths) {
    for (uint32_t i = 0; i < d.clothCount; ++i)
      HandleCloseSafe(model->m_iCloths[i]);
    delete[] model->m_iCloths;
    model->m_iCloths = nullptr;
  }
  if (model->clouds) {
    for (uint32_t i = d.cloudCount; i-- > 0;)
      HandleCloseSafe(model->clouds[i].cloud);
    delete[] model->clouds;
    model->clouds = nullptr;
  }
  if (model->m_iLightnings) {
    for (uint32_t i = 0; i < d.lightningCount; ++i)
      HandleCloseSafe(model->m_iLightnings[i]);
    delete[] model->m_iLightnings;
    model->m_iLightnings = nullptr;
  }
  if (model->streaks) {
    for (uint32_t i = 0; i < d.streakCount; ++i)
      HandleCloseSafe(model->streaks[i]);
    delete[] model->streaks;
    delete[] model->streakStates;
    model->streaks = nullptr;
    model->streakStates = nullptr;
  }
  HandleCloseSafe(model->m_grModel);
  // ModelBuild asserts that this is null, so a model has to pass through here before it can be
  // built again.
  model->m_grModel = nullptr;
}

CModel::~CModel() {
  // A model that never went through ModelConstruct has no geometry, and there is then nothing for
  // teardown to measure its arrays by.
  if (m_geom)
    ModelTeardown(this);
  for (HGrTexture &texture : blitTextures) {
    HandleCloseSafe(texture);
    texture = nullptr;
  }
  if (m_actionPoints) {
    // The number of action points is read from the skeleton, so the skeleton may only be released
    // further down.
    for (uint32_t a = m_skel->desc.actionPointCount; a-- > 0;) {
      TArray<CModel *> *children = m_actionPoints[a].children;
      for (uint32_t c = 0; children && c < children->Count(); ++c) {
        CModel *child = (*children)[c];
        // A child can outlive its parent if others hold it, so its link flag is cleared before the
        // parent's reference is dropped. Only the last reference deletes it.
        child->flags &= ~MODEL_FLAG_LINKED;
        if (child->m_refCount.Release())
          delete child;
      }
      delete children;
    }
    delete[] m_actionPoints;
  }
  HandleCloseSafe(m_grEffectModel);
  if (impostor)
    s_unitProcs.impostorDestroy(impostor);
  // The files go after everything that reads their descriptions, teardown and the action points
  // included.
  if (m_geom)
    ModelFileRelease(m_geom, false);
  if (m_skel)
    ModelFileRelease(m_skel, false);
  // The pointer is only tested here, not followed, as the reference is already gone. It shows that
  // this model was counted in ModelConstruct; the last one to go purges the files first and the
  // materials after them.
  if (m_geom && !--s_liveModels && !ModelGetKeepIdleFiles()) {
    ModelFilePurgeAll();
    s_materialProcs.purgeAll();
  }
}

void ModelSetBuildSwitch(uint32_t value) {
  s_buildSwitch = value;
}
