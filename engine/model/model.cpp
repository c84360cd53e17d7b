// The public model operations: creation, placement, linking, opacity,
// effects, collision queries, file queries, the clock and the view stack.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlseq_internal.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"

namespace {

// Serves both as the starting distance of the downward height ray and as the impostor distance
// that turns the impostor off.
constexpr float INF = std::numeric_limits<float>::infinity();
// The action point id that ModelGetCenterPoint looks for.
constexpr uint32_t CENTER_POINT_ID = 0x64B0B3FAu;
// The axes used when a caller gives none or gives bad ones. Up is minus z: height falls as z
// grows, which is why the collision rays below start at a smaller z and travel along plus z.
static const float DEFAULT_FORWARD[3] = {0.0f, 1.0f, 0.0f};
static const float DEFAULT_UP[3] = {0.0f, 0.0f, -1.0f};

uint32_t s_keepIdle = 0;

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Most operations here return early when this is false, because the model's materials and effects
// are not there to work on yet.
bool Loaded(const CModel *model) {
  return model->flags & MODEL_FLAG_LOADED;
}

// Drops one reference and deletes the model if it was the last, so the caller must not touch the
// pointer afterwards.
void Release(CModel *model) {
  if (model->m_refCount.Release())
    delete model;
}

// The first action point state whose id is attachId, or null.
ModelActionPoint *FindActionPoint(CModel *model, uint32_t attachId) {
  // The file data is a packed run of 24-byte records with the id in the first four bytes.
  // m_actionPoints runs parallel to it, so the record's index also selects the live state.
  const ModelSkeletonDesc &s = model->m_skel->desc;
  for (uint32_t i = 0; i < s.actionPointCount; ++i)
    if (ByteGetLe32(s.actionPoints + 24 * i) == attachId)
      return &model->m_actionPoints[i];
  return nullptr;
}

// Calls fn with each directly linked child and the action point it hangs from. A point's children
// array stays null until its first link. fn must not unlink from the point being walked: the later
// children would shift down and one would be skipped.
template <class Fn>
void ForEachChild(CModel *model, Fn fn) {
  if (!model->m_actionPoints)
    return;
  for (uint32_t a = 0; a < model->m_skel->desc.actionPointCount; ++a) {
    TArray<CModel *> *children = model->m_actionPoints[a].children;
    for (uint32_t c = 0; children && c < children->Count(); ++c)
      fn((*children)[c], model->m_actionPoints[a]);
  }
}

// Records the wanted opacity; what is drawn follows appliedOpacity, which ApplyOpacity changes.
// The request passes down through children that follow their parent, and stops at a child that
// already wants the same value, so nothing below that child is visited.
void RequestOpacity(CModel *model, uint32_t opacity) {
  model->opacity = opacity;
  model->flags |= MODEL_FLAG_CHANGED | MODEL_FLAG_OPACITY_CHANGED;
  ForEachChild(model, [opacity](CModel *child, ModelActionPoint &) {
    if ((child->flags & MODEL_FLAG_FOLLOW_OPACITY) && child->opacity != opacity)
      RequestOpacity(child, opacity);
  });
}

// Makes an opacity take effect on the render model and on following children. A model already at
// this value returns at once, and its children are then not visited either.
void ApplyOpacity(CModel *model, uint32_t opacity) {
  if (opacity == model->appliedOpacity)
    return;
  uint32_t old = model->appliedOpacity;
  // Stored before the materials are bound, since ModelBindMaterials reads appliedOpacity to choose
  // between the two sets.
  model->appliedOpacity = opacity;
  // The material set changes only on entering or leaving full opacity. Going from 255 to 128
  // rebinds; going from 128 to 64 just sets a new alpha.
  if ((old == 255 || opacity == 255) && Loaded(model))
    ModelBindMaterials(model);
  if (model->m_grModel)
    GrModelSetAlpha(model->m_grModel, (uint8_t)opacity);
  model->flags |= MODEL_FLAG_CHANGED | MODEL_FLAG_OPACITY_CHANGED;
  ForEachChild(model, [opacity](CModel *child, ModelActionPoint &) {
    if (child->flags & MODEL_FLAG_FOLLOW_OPACITY)
      ApplyOpacity(child, opacity);
  });
}

enum EffectChange { EFFECTS_SAME, EFFECTS_ADDED, EFFECTS_REMOVED };

// Both material sets again, for a new effect key or new blit textures. A
// new key also brings the effects' fixed constants and, for an added id,
// their colours and projection before the materials are bound.
void RebuildMaterials(CModel *model, EffectChange change = EFFECTS_SAME) {
  const ModelMaterialProcs &procs = ModelGetMaterialProcs();
  // The texture animation count goes to both acquire calls as their slot argument.
  uint32_t slot = model->m_skel->desc.texAnimCount;
  procs.prepareTextures(model->m_geom, model->flags & MODEL_CREATE_MATERIAL_FLAG,
                        model->blitTextures, model->flags);
  // Set 0 is keyed by the active effects and is used at full opacity; set 1 has the fixed key 1
  // and is used while the model is translucent. Both are renewed here so that a later opacity
  // change can switch sets without acquiring anything.
  procs.setAcquire(model->m_geom, ModelEffectKey(model), model->blitTextures, slot,
                   &model->materialSets[0], &model->flags);
  procs.setAcquire(model->m_geom, 1, model->blitTextures, slot, &model->materialSets[1],
                   &model->flags);
  if (change != EFFECTS_SAME)
    procs.effectsChanged(model, change == EFFECTS_ADDED);
  ModelBindMaterials(model);
  model->flags |= MODEL_FLAG_CHANGED;
}

// The model's placement as the current world matrix.
void PushPlacement(const CModel *model) {
  float r0[4], r1[4], r2[4];
  ModelMatrixFromAxes(model->position, model->forward, model->up, model->scale, r0, r1, r2);
  // Leaves one extra world matrix on the stack, so each caller must pop exactly once on every
  // path. The identity load makes the placement replace the inherited matrix instead of combining
  // with it.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
}

// A positive radius sweeps a cylinder; zero, a negative value or NaN falls through to a cone of
// zero size, which acts as a plain ray. Callers set dist before the call.
bool CastRay(HGrGeoset geoset, const float origin[3], const float dir[3], float radius,
             float *dist) {
  return radius > 0.0f ? GrGeosetIntersectCylinder(geoset, origin, dir, radius, dist)
                       : GrGeosetIntersectCone(geoset, origin, dir, 0.0f, dist);
}

}  // namespace

// Turns a public handle into the record behind it. MODEL_KEY must be the key used in
// ModelCreateRecord, or the cast would have no basis.
CModel *ModelFromHandle(HModel model) {
  CModel *record = (CModel *)HandleGetObject(model, MODEL_KEY);
  ASSERT_MSG(record, "iModel");
  return record;
}

void ModelApplyOpacity(CModel *model, uint32_t opacity) {
  ApplyOpacity(model, opacity);
}

HModel ModelCreateRecord(CModel *model) {
  return HandleCreate(model, "HModel", MODEL_KEY, nullptr, nullptr);
}

uint32_t ModelGetKeepIdleFiles() {
  return s_keepIdle;
}

// Packs the first four effect ids into one number, lowest byte first: ids 9, 5, 0, 0 give 9 + 5 *
// 256 = 1289. ModelAddEffect keeps the ids in descending order, so the same effects give the same
// key whatever order they were added in.
uint32_t ModelEffectKey(const CModel *model) {
  return ByteGetLe32(model->effects);
}

// Gives the render model the materials of the set that suits the applied opacity. It does nothing
// until the model is loaded and has both a render model and that set, so it may be called early.
void ModelBindMaterials(CModel *model) {
  if (!Loaded(model) || !model->m_grModel)
    return;
  // A model in material mode 2 stays on set 0 at any opacity; other models move to set 1 as soon
  // as the applied opacity drops below 255.
  bool alpha = !(model->flags & MODEL_FLAG_MATERIAL_MODE_2) && model->appliedOpacity < 255;
  ModelMaterialSet *set = model->materialSets[alpha ? 1 : 0];
  if (!set)
    return;
  uint32_t count = 0;
  const HGrMaterial *mtls = ModelGetMaterialProcs().setMaterials(set, &count);
  const ModelGeometryDesc &d = model->m_geom->desc;
  for (uint32_t i = 0; i < d.geosetCount; ++i) {
    uint32_t index = d.geosets[i].materialIndex;
    ASSERT_MSG(index < count && mtls[index], "mtls[mtlIndex]");
    GrModelSetSubmodelMaterial(model->m_grModel, i, mtls[index]);
  }
  // Submodels are numbered geosets first, then clouds, then cloths. With 3 geosets and 2 clouds,
  // cloth 0 is submodel 5. Word 17 of a cloth record holds its material index. Cloud submodels get
  // no material here.
  for (uint32_t j = 0; j < d.clothCount; ++j) {
    uint32_t index = d.cloths[j][17];
    ASSERT_MSG(index < count && mtls[index], "mtls[mtlIndex]");
    GrModelSetSubmodelMaterial(model->m_grModel, d.geosetCount + d.cloudCount + j, mtls[index]);
  }
}

//============================================================================
// Creation and files
//============================================================================

HModel ModelCreate(const char16_t *fileName, const float position[3], uint32_t createFlags,
                   const HGrTexture *blitTextures) {
  ASSERT_MSG(fileName && fileName[0], "fileName");
  ModelGeometry *geometry = nullptr;
  ModelSkeleton *skeleton = nullptr;
  HFile file = nullptr;
  // Fills in the geometry, the skeleton and an open file handle together; the two descriptions are
  // then handed to ModelConstruct.
  ModelLoadFile(fileName, &geometry, &skeleton, &file);
  CModel *model = new CModel();
  ModelConstruct(model, skeleton, geometry, createFlags, position);
  // The model holds its own duplicates, so the caller keeps and closes its handles as before. They
  // are put in place before ModelBuild runs.
  for (uint32_t i = 0; blitTextures && i < MODEL_NUM_TEX_BLITIDS; ++i)
    if (blitTextures[i])
      model->blitTextures[i] = HandleDuplicate(blitTextures[i]);
  ModelBuild(model);
  // The file stays open until the build is done, and is closed here because the model record does
  // not keep it.
  HandleCloseSafe(file);
  return ModelCreateRecord(model);
}

HModel ModelCreateDefault(const char16_t *fileName, const float position[3]) {
  return ModelCreate(fileName, position, 0, nullptr);
}

// Builds a model from a cloned skeleton and a new geometry object with no file loaded into it;
// ModelSetGeometryFiles can supply the geometry later. The impostor is ruled out whatever
// createFlags says.
HModel ModelCreateFromSkeleton(const char16_t *skelFileName, const float position[3],
                               uint32_t createFlags, const HGrTexture *blitTextures) {
  ASSERT_MSG(skelFileName, "skelFileName");
  ModelSkeleton *skeleton = ModelCloneSkeleton(skelFileName);
  ModelGeometry *geometry = new ModelGeometry(u"");
  CModel *model = new CModel();
  ModelConstruct(model, skeleton, geometry, createFlags | MODEL_CREATE_NO_IMPOSTOR, position);
  for (uint32_t i = 0; blitTextures && i < MODEL_NUM_TEX_BLITIDS; ++i)
    if (blitTextures[i])
      model->blitTextures[i] = HandleDuplicate(blitTextures[i]);
  ModelBuild(model);
  return ModelCreateRecord(model);
}

// Swaps the geometry of an existing model. The model's current blit textures are passed along so
// that they carry over to the new geometry.
void ModelSetGeometryFiles(HModel model, uint32_t geomCount, const char16_t *const *geomFileNames,
                           const char16_t **) {
  ASSERT_MSG(geomCount, "geomCount");
  ASSERT_MSG(geomFileNames, "geomFileNames");
  CModel *record = ModelFromHandle(model);
  ModelReplaceGeometry(record, geomCount, geomFileNames, record->blitTextures);
}

// Turns file ids into paths and goes on through ModelSetGeometryFiles. The paths and the name
// pointers live only until this call returns.
void ModelSetGeometryFileIds(HModel model, uint32_t geomCount, const uint32_t *fileIds,
                             const char16_t **scratch) {
  ASSERT_MSG(geomCount, "geomCount");
  // One buffer with a fixed-size slot per path, so path 2 starts at 2 * FILE_ID_PATH_CHARS. It is
  // sized once up front, which keeps the pointers collected in names valid. The cast to size_t
  // keeps the product from wrapping at 32 bits.
  std::vector<char16_t> paths((size_t)geomCount * FILE_ID_PATH_CHARS);
  std::vector<const char16_t *> names(geomCount);
  for (uint32_t i = 0; i < geomCount; ++i) {
    FileIdToPath(fileIds[i], &paths[(size_t)i * FILE_ID_PATH_CHARS]);
    names[i] = &paths[(size_t)i * FILE_ID_PATH_CHARS];
  }
  ModelSetGeometryFiles(model, geomCount, names.data(), scratch);
}

//============================================================================
// Placement
//============================================================================

uint32_t ModelSetPosition(HModel model, const float position[3], const float forward[3],
                          const float up[3]) {
  CModel *m = ModelFromHandle(model);
  float f = Dot(forward, forward), u = Dot(up, up);
  // f and u are squared lengths, so a length of 1.004 passes (1.008) and 1.006 fails (1.012). The
  // negated comparison also catches NaN, which would slip past a plain test for being too large.
  // If either axis fails, both are replaced, so that a default is not paired with an unrelated
  // axis.
  if (!(std::fabs(f - 1.0f) < 0.01f) || !(std::fabs(u - 1.0f) < 0.01f)) {
    LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
            forward[0], forward[1], forward[2], f, up[0], up[1], up[2], u);
    forward = DEFAULT_FORWARD;
    up = DEFAULT_UP;
  }
  memcpy(m->position, position, sizeof(m->position));
  memcpy(m->forward, forward, sizeof(m->forward));
  memcpy(m->up, up, sizeof(m->up));
  m->flags |= MODEL_FLAGS_AT_CREATION;
  if (m->impostor)
    ModelGetUnitProcs().impostorMove(m->impostor, m->position, m->forward, m->up);
  return 0;
}

void ModelSetPositionFacing(HModel model, const float position[3], const float forward[3]) {
  CModel *m = ModelFromHandle(model);
  float f = Dot(forward, forward);
  if (!(std::fabs(f - 1.0f) < 0.01f))
    LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward[0], forward[1], forward[2]);
  memcpy(m->position, position, sizeof(m->position));
  memcpy(m->forward, forward, sizeof(m->forward));
  // Up returns to the default, so a tilt given earlier through ModelSetPosition is lost.
  memcpy(m->up, DEFAULT_UP, sizeof(m->up));
  m->flags |= MODEL_FLAGS_AT_CREATION;
  // The impostor follows every placement, or it would be drawn where the
  // model was.
  if (m->impostor)
    ModelGetUnitProcs().impostorMove(m->impostor, m->position, m->forward, m->up);
}

// Also resets the axes to their defaults and clears the oriented flag, so any earlier rotation is
// discarded. To move a turned model and keep its facing, pass the axes again through
// ModelSetPosition.
void ModelSetPositionOnly(HModel model, const float position[3]) {
  CModel *m = ModelFromHandle(model);
  memcpy(m->position, position, sizeof(m->position));
  memcpy(m->forward, DEFAULT_FORWARD, sizeof(m->forward));
  memcpy(m->up, DEFAULT_UP, sizeof(m->up));
  m->flags = (m->flags | MODEL_FLAG_CHANGED) & ~MODEL_FLAG_ORIENTED;
  if (m->impostor)
    ModelGetUnitProcs().impostorMove(m->impostor, m->position, m->forward, m->up);
}

// Both limits are exclusive. A scale of zero would reduce ModelMatrixFromAxes to a bare
// translation, with the whole model collapsed into one point.
void ModelSetScale(HModel model, float scale) {
  CModel *m = ModelFromHandle(model);
  ASSERT_MSG(scale > 0.0f, "scale>0");
  ASSERT_MSG(scale < 10000.0f, "scale<10000.0f");
  m->scale = scale;
  m->flags |= MODEL_FLAG_CHANGED;
}

float ModelGetScale(HModel model) {
  return ModelFromHandle(model)->scale;
}

// Builds three rows of a matrix from forward x up, forward and up, with the x and z columns
// negated and the position in the last column. The default axes give a plain scale: the cross
// product is (-1,0,0), so row0 starts with +scale. Forward (1,0,0) with the default up gives row0
// (0,s,0) and row1 (-s,0,0), which turns the model's y axis to world x. The axes must already be
// of unit length, or they add to the scale.
void ModelMatrixFromAxes(const float position[3], const float forward[3], const float up[3],
                         float scale, float row0[4], float row1[4], float row2[4]) {
  float c[3] = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                forward[0] * up[1] - forward[1] * up[0]};
  const float *axes[3] = {c, forward, up};
  float *rows[3] = {row0, row1, row2};
  for (int r = 0; r < 3; ++r) {
    rows[r][0] = -scale * axes[r][0];
    rows[r][1] = scale * axes[r][1];
    rows[r][2] = -scale * axes[r][2];
    rows[r][3] = position[r];
  }
}

// Applies to the render models that exist now. The layer is not stored in the record, so a call
// made before they exist has no effect later.
void ModelSetRenderLayer(HModel model, int32_t layer) {
  CModel *m = ModelFromHandle(model);
  if (m->m_grModel)
    GrModelSetLayer(m->m_grModel, (uint32_t)layer);
  if (m->m_grEffectModel)
    GrModelSetLayer(m->m_grEffectModel, (uint32_t)layer);
}

//============================================================================
// Linking
//============================================================================

void ModelBindChildEmitters(CModel *parent, CModel *child, bool bind) {
  const ModelGeometryDesc &p = parent->m_geom->desc;
  const ModelGeometryDesc &c = child->m_geom->desc;
  // Binding needs the parent's render model to point at; unbinding passes null and so works
  // without one.
  if (!p.geosetCount || !child->clouds || (bind && !parent->m_grModel))
    return;
  // A render model numbers its geosets first, so the list 0, 1, 2 and so on names the parent's
  // geosets and leaves out its clouds and cloths.
  std::vector<uint32_t> submodels(p.geosetCount);
  for (uint32_t i = 0; i < p.geosetCount; ++i)
    submodels[i] = i;
  for (uint32_t e = 0; e < c.m_emitterCount; ++e) {
    // Emitter records are 80 bytes long, and only those with the value 2 at offset 20 take their
    // shape from the parent model. The others are left alone.
    if (ByteGetLe32(c.emitters + 80 * e + 20) != 2)
      continue;
    // Several emitters can share a cloud: emitterCloud gives the cloud, and emitterOrdinal the
    // emitter's place inside it.
    HGrCloud cloud = child->clouds[c.emitterCloud[e]].cloud;
    if (!cloud)
      continue;
    if (bind)
      GrCloudSetEmitterModel(cloud, c.emitterOrdinal[e], parent->m_grModel, p.geosetCount,
                             submodels.data());
    else
      GrCloudSetEmitterModel(cloud, c.emitterOrdinal[e], nullptr, 0, nullptr);
  }
}

// Hangs child on the first action point of parent with this id. All refusals come before the first
// change, so a failed link leaves both models as they were. A child has at most one parent at a
// time; ModelUnlinkChild undoes the link.
void ModelLinkInternal(CModel *parent, uint32_t attachId, CModel *child, uint32_t linkFlags) {
  if (child->flags & MODEL_FLAG_LINKED) {
    LogMsgA(2, "ModelLink(): Trying to link model that is already linked");
    return;
  }
  ModelActionPoint *point = FindActionPoint(parent, attachId);
  if (!point)
    return;
  if ((linkFlags & MODEL_LINK_SELF_ENDING) && !Loaded(child)) {
    char16_t name[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(child->m_skel->m_name.c_str(), name, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Model %S: invalid model file cannot be linked", name);
    return;
  }
  if (!point->children)
    point->children = new TArray<CModel *>(64);
  point->children->Add(child);
  child->flags |= MODEL_FLAG_LINKED;
  if (linkFlags & MODEL_LINK_SELF_ENDING)
    child->flags |= MODEL_FLAG_SELF_ENDING;
  ++parent->linkedCount;
  // This reference belongs to the link and is given back by Release in ModelUnlinkChild, so the
  // child stays alive while the parent's array points at it.
  child->m_refCount.AddRef();
  if (linkFlags & MODEL_LINK_ALWAYS)
    child->flags |= MODEL_FLAG_ALWAYS;
  // A follower takes the parent's requested opacity at once, and its own followers get it in turn.
  // Later changes reach it through the flag.
  if (!(linkFlags & MODEL_LINK_OWN_OPACITY)) {
    child->flags |= MODEL_FLAG_FOLLOW_OPACITY;
    RequestOpacity(child, parent->opacity);
  }
  // A follower plays the parent's sequence; one that ends with its
  // effects plays it once.
  if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
    child->flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
    if (parent->current.sequence && child->m_skel->desc.m_seqCount)
      ModelSeqPlayId(child, parent->current.sequence->id,
                     MODEL_PLAY_SWITCH |
                         ((linkFlags & MODEL_LINK_SELF_ENDING) ? (uint32_t)MODEL_PLAY_ONCE : 0u));
  }
  if (linkFlags & MODEL_LINK_FULL_PLACEMENT)
    child->flags |= MODEL_FLAG_FULL_PLACEMENT;
  // Does nothing if the parent has no render model yet.
  ModelBindChildEmitters(parent, child, true);
  parent->flags |= MODEL_FLAG_CHANGED;
  if (parent->flags & MODEL_CREATE_FULL_DETAIL)
    child->flags |= MODEL_CREATE_FULL_DETAIL;
}

void ModelLink(HModel parent, uint32_t attachId, HModel child, uint32_t linkFlags) {
  CModel *p = ModelFromHandle(parent);
  CModel *c = (CModel *)HandleGetObject(child, MODEL_KEY);
  ASSERT_MSG(c, "iLink");
  ModelLinkInternal(p, attachId, c, linkFlags);
}

// Takes c off this one action point. If c is not there, nothing changes, so a wrong point leaves
// the link intact.
void ModelUnlinkChild(CModel *p, ModelActionPoint *point, CModel *c) {
  if (!point->children)
    return;
  TArray<CModel *> &children = *point->children;
  uint32_t at = 0;
  while (at < children.Count() && children[at] != c)
    ++at;
  if (at == children.Count())
    return;
  // Done while the child is still held: its clouds must stop using the parent's render model
  // before the two part.
  ModelBindChildEmitters(p, c, false);
  // Closes the gap and keeps the order of the rest: removing A from A, B, C gives B, C, C, and the
  // shorter count then drops the last entry.
  for (uint32_t i = at; i + 1 < children.Count(); ++i)
    children[i] = children[i + 1];
  children.SetCount(children.Count() - 1);
  c->flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_SELF_ENDING | MODEL_FLAG_FULL_PLACEMENT |
                MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);
  c->flags |= MODEL_FLAG_CHANGED;
  --p->linkedCount;
  // Must stay last, since it may delete c.
  Release(c);
}

void ModelUnlink(HModel parent, uint32_t attachId, HModel child) {
  CModel *p = ModelFromHandle(parent);
  CModel *c = (CModel *)HandleGetObject(child, MODEL_KEY);
  ASSERT_MSG(c, "iLink");
  if (!(c->flags & MODEL_FLAG_LINKED))
    return;
  // Uses the same lookup as ModelLinkInternal, so when several points share an id, both settle on
  // the first one.
  ModelActionPoint *point = FindActionPoint(p, attachId);
  if (point)
    ModelUnlinkChild(p, point, c);
}

// Appends to ids without clearing it, and an id shared by several points appears once for each.
void ModelEnumAttachPoints(HModel model, TArray<uint32_t> *ids) {
  const ModelSkeletonDesc &s = ModelFromHandle(model)->m_skel->desc;
  for (uint32_t i = 0; i < s.actionPointCount; ++i)
    ids->Add(ByteGetLe32(s.actionPoints + 24 * i));
}

uint32_t ModelGetAttachId(HModel model) {
  return ModelFromHandle(model)->m_skel->desc.attachId;
}

float ModelGetAttachScale(HModel model) {
  return ModelFromHandle(model)->m_skel->desc.attachScale;
}

// Appends one entry for each action point with this id, not just the first as FindActionPoint
// does. Nothing is added for an unloaded model, so callers should check the count.
void ModelGetActionPoints(HModel model, uint32_t attachId, TArray<ModelVec3> *positions,
                          TArray<ModelVec3> *directions) {
  CModel *m = ModelFromHandle(model);
  if (!Loaded(m))
    return;
  const ModelSkeletonDesc &s = m->m_skel->desc;
  bool posed = m->flags & MODEL_FLAG_POSED;
  for (uint32_t i = 0; i < s.actionPointCount; ++i) {
    if (ByteGetLe32(s.actionPoints + 24 * i) != attachId)
      continue;
    const ModelActionPoint &a = m->m_actionPoints[i];
    ModelVec3 p, d;
    // Until the model has been posed, the points have no placement of their own, and the model's
    // position and forward stand in for them.
    memcpy(p.v, posed ? a.position : m->position, sizeof(p.v));
    memcpy(d.v, posed ? a.direction : m->forward, sizeof(d.v));
    positions->Add(p);
    if (directions)
      directions->Add(d);
  }
}

uint32_t ModelHasInstanceActionPoints(HModel model) {
  return (ModelFromHandle(model)->flags & MODEL_FLAG_POSED) ? 1 : 0;
}

// Succeeds only for bound level 2 on a loaded model with exactly one centre point. On a return of
// 0, position and radius are left untouched.
uint32_t ModelGetCenterPoint(HModel model, uint32_t boundLevel, float position[3], float *radius) {
  ASSERT_MSG(radius, "radius");
  CModel *m = ModelFromHandle(model);
  if (!Loaded(m) || boundLevel != 2)
    return 0;
  const ModelSkeletonDesc &s = m->m_skel->desc;
  int32_t found = -1;
  for (uint32_t i = 0; i < s.actionPointCount; ++i) {
    if (ByteGetLe32(s.actionPoints + 24 * i) != CENTER_POINT_ID)
      continue;
    // A second match makes the centre ambiguous, so the answer is none rather than the first.
    if (found >= 0)
      return 0;
    found = (int32_t)i;
  }
  if (found < 0)
    return 0;
  bool posed = m->flags & MODEL_FLAG_POSED;
  memcpy(position, posed ? m->m_actionPoints[found].position : m->position, 3 * sizeof(float));
  *radius = s.cylinders[2].radius;
  return 1;
}

//============================================================================
// Appearance
//============================================================================

void ModelSetOpacity(HModel model, uint32_t opacity) {
  CModel *m = ModelFromHandle(model);
  // Only the low byte counts, so 300 becomes 44. It is compared with the requested opacity, not
  // the applied one, so repeating a request is free.
  if (!Loaded(m) || (opacity & 0xFF) == m->opacity)
    return;
  RequestOpacity(m, opacity & 0xFF);
}

// Keeps the ids in descending order with zeros at the end, as ModelEffectKey needs. Adding an id
// twice does nothing, and neither does adding one smaller than all ids of a full list.
void ModelAddEffect(HModel model, uint32_t effectId) {
  ASSERT_MSG(effectId <= 255, "id<=255");
  CModel *m = ModelFromHandle(model);
  if (!Loaded(m) || !effectId)
    return;
  uint8_t *ids = m->effects;
  uint32_t at = 0;
  while (at < MODEL_EFFECT_SLOTS && ids[at] > effectId)
    ++at;
  if (at == MODEL_EFFECT_SLOTS || ids[at] == effectId)
    return;
  // Shifts from the back so that no id is overwritten before it is copied. With four slots, adding
  // 6 to 9, 7, 5, 3 gives 9, 7, 6, 5: the smallest id falls off.
  for (uint32_t i = MODEL_EFFECT_SLOTS - 1; i > at; --i)
    ids[i] = ids[i - 1];
  ids[at] = (uint8_t)effectId;
  RebuildMaterials(m, EFFECTS_ADDED);
}

void ModelRemoveEffect(HModel model, uint32_t effectId) {
  ASSERT_MSG(effectId <= 255, "id<=255");
  CModel *m = ModelFromHandle(model);
  // Id 0 marks an empty slot, so searching for it would match one and cause a needless rebuild.
  if (!Loaded(m) || !effectId)
    return;
  uint8_t *ids = m->effects;
  uint32_t at = 0;
  while (at < MODEL_EFFECT_SLOTS && ids[at] != effectId)
    ++at;
  if (at == MODEL_EFFECT_SLOTS)
    return;
  // Closing the gap keeps the descending order: removing 7 from 9, 7, 5, 0 gives 9, 5, 0, 0.
  for (uint32_t i = at; i + 1 < MODEL_EFFECT_SLOTS; ++i)
    ids[i] = ids[i + 1];
  ids[MODEL_EFFECT_SLOTS - 1] = 0;
  RebuildMaterials(m, EFFECTS_REMOVED);
}

// The model keeps its own duplicate of the texture, and null clears the slot. On a model that is
// not loaded the texture is just stored, with no materials to rebuild yet.
void ModelSetBlitTexture(HModel model, uint32_t blitTexId, HGrTexture texture) {
  ASSERT_MSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
  CModel *m = ModelFromHandle(model);
  HandleCloseSafe(m->blitTextures[blitTexId]);
  m->blitTextures[blitTexId] = texture ? HandleDuplicate(texture) : nullptr;
  if (Loaded(m))
    RebuildMaterials(m);
}

// blitTexture receives a duplicate that the caller must close, or null for an empty slot. Either
// output may be left out.
void ModelGetTexture(HModel model, uint32_t blitTexId, HGrTexture *blitTexture,
                     HGrTexture *fileTexture) {
  ASSERT_MSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
  CModel *m = ModelFromHandle(model);
  if (blitTexture)
    *blitTexture = m->blitTextures[blitTexId] ? HandleDuplicate(m->blitTextures[blitTexId]) : nullptr;
  // The geometry's own textures belong to the material unit.
  if (fileTexture)
    *fileTexture = nullptr;
}

void ModelRestoreTexture(HModel model, uint32_t blitTexId) {
  ASSERT_MSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
  CModel *m = ModelFromHandle(model);
  HGrTexture texture = m->blitTextures[blitTexId];
  HGrTexture restore = texture && m->m_geom ? ModelGetRestoreTexture(m->m_geom, blitTexId) : nullptr;
  // Copies pixels into the existing blit texture, so everyone who holds that handle sees the
  // restored image and no materials need rebuilding.
  if (restore)
    GrTextureBltAll(texture, Coord2u{0, 0}, restore, 0);
}

// Overrides the opaque set; zero goes back to the one for the current effects. A translucent model
// does not show the change until it is opaque again, and the next RebuildMaterials replaces the
// override with the effect key's set.
void ModelSetMaterialSet(HModel model, uint32_t set) {
  CModel *m = ModelFromHandle(model);
  if (!Loaded(m))
    return;
  const ModelMaterialProcs &procs = ModelGetMaterialProcs();
  procs.setAcquire(m->m_geom, set ? set : ModelEffectKey(m), m->blitTextures,
                   m->m_skel->desc.texAnimCount, &m->materialSets[0], &m->flags);
  ModelBindMaterials(m);
  m->flags |= MODEL_FLAG_CHANGED;
}

float ModelGetEffectTime(HModel model, int32_t stop) {
  CModel *m = ModelFromHandle(model);
  return Loaded(m) ? ModelEffectTime(m, stop != 0) : 0.0f;
}

void ModelSetShaderParam(HModel model, uint32_t index, const float value[4]) {
  ModelSetShaderParamInternal(ModelFromHandle(model), index, value);
}

void ModelSetImpostorDistance(HModel model, float distance) {
  CModel *m = ModelFromHandle(model);
  if (!Loaded(m) || !(m->m_skel->desc.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
    return;
  // Zero asks for the distance given in the skeleton file.
  if (distance == 0.0f)
    distance = m->m_skel->desc.impostorDistance;
  // Stores the square but keeps the sign: 20 becomes 400 and -3 becomes -9.
  m->impostorDistance = distance * std::fabs(distance);
  // An infinite distance switches the impostor off. A finite one switches it on only if the model
  // has an impostor.
  if (distance >= INF) {
    m->flags = (m->flags & ~MODEL_FLAG_IMPOSTOR) | MODEL_FLAG_CHANGED;
  } else if (m->impostor) {
    m->flags |= MODEL_FLAG_IMPOSTOR;
  }
}

// Keeps the parameters sorted by key, one entry per key, and passes a changed value on to the
// sounds the model currently holds.
void ModelSetSoundParam(HModel model, uint32_t key, uint32_t value) {
  CModel *m = ModelFromHandle(model);
  TArray<ModelSoundParam> &params = m->soundParams;
  uint32_t lo = 0, hi = params.Count();
  // Finds the first entry whose key is not below the wanted one, which is also where a new key
  // belongs. For keys 2, 5, 9 and a search for 6, lo ends at 2, and inserting there keeps the
  // order.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (params[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < params.Count() && params[lo].key == key) {
    if (params[lo].value == value)
      return;
    params[lo].value = value;
  } else {
    params.Insert(ModelSoundParam{key, value}, lo);
  }
  for (TArray<ModelSoundEntry> *sounds : {&m->oneShotSounds, &m->ambientSounds})
    for (uint32_t i = 0; i < sounds->Count(); ++i)
      SndSetParam((*sounds)[i].sound, key, (int32_t)value);
}

//============================================================================
// Queries
//============================================================================

uint32_t ModelIsLoaded(HModel model) {
  return Loaded(ModelFromHandle(model)) ? 1 : 0;
}

// The name comes from the skeleton, so it stays the same when ModelSetGeometryFiles replaces the
// geometry.
void ModelGetFileName(HModel model, uint32_t chars, char16_t *fileName) {
  ASSERT_MSG(fileName, "filename");
  StrCopy(fileName, ModelFromHandle(model)->m_skel->m_name.c_str(), chars);
}

uint32_t ModelGetFileFlags(HModel model) {
  return ModelFromHandle(model)->m_geom->desc.classFlags;
}

uint32_t ModelGetSkeletonFlags(HModel model) {
  return ModelFromHandle(model)->m_skel->desc.classFlags;
}

void ModelGetBoundingCylinder(HModel model, uint32_t level, float *radius, float *top,
                              float *bottom) {
  ASSERT(level < 3);
  const ModelCylinder &c = ModelFromHandle(model)->m_skel->desc.cylinders[level];
  *radius = c.radius;
  *top = c.top;
  *bottom = c.bottom;
}

// Appends the paths of all sounds with this id. The strings belong to the skeleton and must not be
// used after it is gone.
void ModelGetSoundFiles(HModel model, uint32_t soundId, TArray<const char16_t *> *files) {
  ASSERT_MSG(files, "files");
  const ModelSkeletonDesc &s = ModelFromHandle(model)->m_skel->desc;
  // The trailer starts right after the 22-byte sound events. Its 12-byte records hold a path index
  // at offset 0 and the sound id at offset 8, and must be sorted by id for the search below.
  const uint8_t *trailer = s.soundEvents + 22ull * s.soundEventCount;
  uint32_t lo = 0, hi = s.soundTrailerCount;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (ByteGetLe32(trailer + 12 * mid + 8) < soundId)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search stops at the first record with the id, so this loop collects the whole run of equal
  // ids. A path index beyond the table is skipped.
  for (; lo < s.soundTrailerCount && ByteGetLe32(trailer + 12 * lo + 8) == soundId; ++lo) {
    uint32_t path = ByteGetLe32(trailer + 12 * lo);
    if (path < s.soundPaths.count)
      files->Add(s.soundPaths.names[path]);
  }
}

uint32_t ModelGetCollisionHeight(HModel model, const float position[3], uint32_t layer,
                                 float radius, float *height) {
  ASSERT_MSG(layer, "layer");
  ASSERT_MSG(height, "height");
  CModel *m = ModelFromHandle(model);
  const ModelGeometryDesc &d = m->m_geom->desc;
  // Layers count from 1, so layer 1 is collision[0] and a layer equal to the count is still valid.
  if (layer > d.m_collisionCount)
    return 0;
  // Starts 12000 units above the position and casts downwards, so surfaces above the position are
  // found too. From z 0 the ray starts at -12000, and a hit at distance 12050 gives a height of
  // 50.
  float start[3] = {position[0], position[1], position[2] - 12000.0f};
  static const float DOWN[3] = {0.0f, 0.0f, 1.0f};
  float dist = INF;
  PushPlacement(m);
  bool hit = CastRay(d.collision[layer - 1], start, DOWN, radius, &dist);
  // Popped before the result is looked at, so that a miss also restores the world matrix.
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  if (!hit)
    return 0;
  *height = position[2] - 12000.0f + dist;
  return 1;
}

uint32_t ModelIntersectSegment(HModel model, const float from[3], const float to[3], float radius,
                               float *dist, uint32_t *layer) {
  ASSERT_MSG(dist, "dist");
  ASSERT_MSG(layer, "layer");
  CModel *m = ModelFromHandle(model);
  const ModelGeometryDesc &d = m->m_geom->desc;
  float dir[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  float length = std::sqrt(Dot(dir, dir));
  *layer = 0;
  // A segment of no length has no direction, and dividing by it would spoil dir. The negated test
  // rejects NaN as well.
  if (!(length > 0.0f))
    return 0;
  for (float &c : dir)
    c /= length;
  PushPlacement(m);
  uint32_t result = 0;
  for (uint32_t i = 0; i < d.m_collisionCount; ++i) {
    // Each layer starts from the caller's distance in a copy, so a miss cannot disturb *dist.
    float best = *dist;
    if (CastRay(d.collision[i], from, dir, radius, &best)) {
      *dist = best;
      *layer = i + 1;
      result = 1;
      // The first layer that is hit wins, even if a later one has a nearer surface.
      break;
    }
  }
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  return result;
}

// Collects the layer's triangles under the position as a world-space geoset. geoset and checksum
// carry state between calls: pass back what the last call left, and the geoset is rebuilt only
// when the triangles differ. The caller owns the geoset.
void ModelGetCollisionGeoset(HModel model, const float position[3], uint32_t layer, float radius,
                             HGrGeoset *geoset, uint32_t *checksum, uint32_t *geosetChanged) {
  ASSERT_MSG(geoset, "geoset");
  ASSERT_MSG(checksum, "checksum");
  ASSERT_MSG(geosetChanged, "geosetChanged");
  CModel *m = ModelFromHandle(model);
  const ModelGeometryDesc &d = m->m_geom->desc;
  ASSERT_MSG(layer, "layer");
  TArray<float> points;
  uint32_t count = 0;
  if (layer > d.m_collisionCount) {
    // The layer comes from the map's path data, which may name a layer this
    // model's file lacks: nothing there to lay an overlay on.
    char16_t name[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(m->m_skel->m_name.c_str(), name, MDL_DISPLAY_NAME_CHARS);
    LogMsgFileLineA(2, __FILE__, __LINE__, "Model '%S' has no collision layer %u", name, layer);
  } else {
    float start[3] = {position[0], position[1], position[2] - 12000.0f};
    static const float DOWN[3] = {0.0f, 0.0f, 1.0f};
    PushPlacement(m);
    GrGeosetGatherTriangles(d.collision[layer - 1], start, DOWN, radius, &points);
    // Corners come in the geoset's own coordinates.
    count = points.Count() / 3;
    // Keeps whole triangles only. The limit comes from the 16-bit indices below; 65535 divides by
    // 3, so the cap is 21845 full triangles.
    count -= count % 3;
    if (count > 65535)
      count = 65535 - 65535 % 3;
    if (count)
      GrTransformPoints(GR_TRANSFORM_WORLD, false, count, (float(*)[3])points.Ptr());
    // Popped after the points are transformed, since GrTransformPoints needs the model's placement
    // on the stack.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  if (!count) {
    *checksum = 0;
    // With nothing to draw, the old geoset goes away and a change is reported, even if there was
    // none before.
    HandleCloseSafe(*geoset);
    *geoset = nullptr;
    *geosetChanged = 1;
    return;
  }
  // Mixes the raw bits of the world-space corners, so moving the model can change the sum as well
  // as picking up different triangles.
  uint32_t sum = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t x, y, z;
    memcpy(&x, &points[3 * i], 4);
    memcpy(&y, &points[3 * i + 1], 4);
    memcpy(&z, &points[3 * i + 2], 4);
    sum = (sum << 4) ^ x ^ y ^ z;
  }
  // The geoset must exist too, or a first call whose sum happened to match would return nothing.
  if (sum == *checksum && *geoset) {
    *geosetChanged = 0;
    return;
  }
  // Corners are not shared between triangles, so the indices simply count up.
  std::vector<uint16_t> indices(count);
  for (uint32_t i = 0; i < count; ++i)
    indices[i] = (uint16_t)i;
  HandleCloseSafe(*geoset);
  *geoset = GrGeosetCreate(count, GR_FVF_POSITION, points.Ptr(), count, indices.data(), 0);
  *checksum = sum;
  *geosetChanged = 1;
}

//============================================================================
// Frame and global operations
//============================================================================

void ModelSetKeepIdleFiles(uint32_t keep) {
  s_keepIdle = keep;
}

// Preloads are released while the file and material units are still running, and the material unit
// goes last.
void ModelShutdown() {
  ModelPreloadRelease();
  ModelFileShutdown();
  ModelGetMaterialProcs().shutdown();
}
