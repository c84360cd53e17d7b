// Models: submodels pairing geometry with materials, their slots of
// texture and perturbation matrices, and their queueing into the device's
// sort groups. The world transforms go through the combiner
// (grcombiner.cpp).

#include "engine/gr/grmodel.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

// Builds models as arrays of submodels, each holding references on one geometry and one material,
// beside shared slots of texture and perturbation matrices and a combiner for the world matrices.
// A model is created, given transforms and a view, then handed to GrModelQueue, which runs the
// combiner, culls the submodels and puts pointers to the survivors into sort groups. From then
// until GrModelQueueRelease the model counts as queued, and its geometry, materials, view and
// light zone must not change, nor may it be deleted. The queue rows and the buffer for saved world
// matrices are file-wide state shared by all models.
constexpr uint32_t GEOMETRY_KEY = HandleKey("grgm");
constexpr uint32_t CONSTANT_CHUNK = 12;
constexpr uint32_t SHADER_PERTURB_SLOTS = 0x4000;  // the texture-transform range sizes both
constexpr uint32_t SORT_SEPARATE = 16;             // drawn by its own pass
// Values of the 4-bit fields in the modes argument of GrModelCreateMerged. Field k acts on texture
// coordinate set k; values other than these two leave the set as the append wrote it.
constexpr uint32_t MODE_FILL_TRANSLATION = 1;
constexpr uint32_t MODE_CLEAR = 2;
// Applied to the squared length of a ray direction, so 0.98 to 1.02 passes, which is a length of
// about 0.99 to 1.01.
constexpr float UNIT_TOLERANCE = 0.02f;

// Queue rows by device id: the models each device queued and has not yet
// released. Rows hold no reference; they count in m_renderRefCount.
struct QueueRows {
  // The index is the device id. The rows are allocated in GrModelQueue, owned here and deleted by
  // the destructor; the models in them are not.
  TArray<TArray<CGrModel *> *> rows{4};
  ~QueueRows() {
    for (uint32_t i = 0; i < rows.Count(); ++i)
      delete rows[i];
  }
};
QueueRows s_queue;
TArray<TArray<CGrModel *> *> &s_rows = s_queue.rows;
// World matrices kept across a rebuild; shared by all models.
TArray<GrMatrix> s_savedWorld{16};

// Callers use the result without testing it, so the functions taking a model handle need one that
// resolves.
CGrModel *Resolve(HGrModel model) {
  return GrIdFromHandleAs<CGrModel>(model, GR_MODEL_KEY, DDI_ID_MODEL);
}

// A geometry handle's object, or null when it does not resolve.
GrIdObject *ResolveGeometry(HHandle geometry) {
  return static_cast<GrIdObject *>(HandleGetObject(geometry, GEOMETRY_KEY));
}

void ZoneAddRef(CGrLightZone *zone) {
  if (zone)
    GrLightZoneAddRef(zone);
}

void ZoneRelease(CGrLightZone *zone) {
  if (zone)
    GrLightZoneRelease(zone);
}

// Takes the submodel's references on new geometry without releasing the old, so ReleaseGeometry
// must come first on a submodel already in use. A geoset is referenced twice, because the geoset
// and rayGeoset pointers are released separately; a dynamic object is referenced once. The id that
// does not apply becomes -1.
void SetGeometry(GrSubmodel *s, GrIdObject *geometry) {
  geometry->m_refCount.AddRef();
  if (geometry->m_type == DDI_ID_GEOSET) {
    geometry->m_refCount.AddRef();  // the ray geoset's
    s->dynaset = nullptr;
    s->geoset = IGrGeosetFromObject(geometry);
    s->rayGeoset = s->geoset;
    s->dynasetId = -1;
    s->geosetId = geometry->m_id;
  } else {
    // Any type other than DDI_ID_GEOSET is cast to CGrDynamic unchecked, so callers must pass one
    // of these two kinds.
    s->dynaset = static_cast<CGrDynamic *>(geometry);
    s->geoset = nullptr;
    s->rayGeoset = nullptr;
    s->dynasetId = geometry->m_id;
    s->geosetId = -1;
  }
}

void ReleaseObject(GrIdObject *object) {
  if (object && object->m_refCount.Release())
    delete object;
}

// Drops one reference for each pointer that is set, which matches what SetGeometry took. The ids
// keep their old values until SetGeometry writes them again.
void ReleaseGeometry(GrSubmodel *s) {
  ReleaseObject(s->dynaset);
  ReleaseObject(s->geoset ? IGrGeosetToObject(s->geoset) : nullptr);
  ReleaseObject(s->rayGeoset ? IGrGeosetToObject(s->rayGeoset) : nullptr);
  s->dynaset = nullptr;
  s->geoset = nullptr;
  s->rayGeoset = nullptr;
}

// The submodel keeps copies of the material's draw values: queueing picks the sort group by
// sortOrder and the ray test reads shaderFlags. The copies do not follow the material by
// themselves, so this must run each time the material pointer is replaced.
void RefreshDrawInfo(GrSubmodel *s) {
  GrMaterialDrawInfo info;
  IGrMaterialGetDrawInfo(s->material, &info);
  s->sortOrder = info.sortOrder;
  s->shaderId = info.shaderId;
  s->shaderFlags = info.shaderFlags;
  s->collageId = info.collageId;
  s->materialFlags = info.materialFlags;
}

// Grows a slot array to count matrices, the new ones zero.
void GrowSlots(TArray<GrMatrix> *slots, uint32_t count) {
  uint32_t old = slots->Count();
  // Slots are never dropped, so matrices already set survive a change to a material with a smaller
  // range.
  if (count <= old)
    return;
  slots->SetCount(count);
  // Growing from 2 to 5 slots clears three matrices, starting at index 2, and leaves the first two
  // alone.
  memset(slots->Ptr() + old, 0, (size_t)(count - old) * sizeof(GrMatrix));
}

void FreeConstants(GrSubmodelConstants *c) {
  MemFree(c->data);
  c->data = nullptr;
  c->alloc = c->count = 0;
}

void CopyConstants(GrSubmodelConstants *dst, const GrSubmodelConstants &src) {
  *dst = src;
  // The struct copy left dst pointing at the source's array. Clearing it first keeps each submodel
  // the sole owner of its entries, also when the source has none.
  dst->data = nullptr;
  // The copy has no spare room, so the next new key set on it makes it grow.
  dst->alloc = src.count;
  if (src.count)
    dst->data = (GrSubmodelConstant *)MemDup(src.data, src.count * sizeof(GrSubmodelConstant), 0,
                                             __FILE__, __LINE__);
}

// The model with its submodels set up from geometry and materials, the
// slots sized and the combiner built; no reference yet.
CGrModel *Create(uint32_t count, GrIdObject *const *geometry, CGrMaterial *const *material,
                 const uint32_t *shown, const uint32_t *colors) {
  CGrModel *model = new CGrModel;
  model->m_submodel.SetAlloc(count, count);
  uint32_t textureSlots = 0, perturbSlots = 0;
  for (uint32_t i = 0; i < count; ++i) {
    GrSubmodel *s = &model->m_submodel[i];
    // Makes the pointers null and the constants empty before the fields are filled in one by one.
    memset(s, 0, sizeof *s);
    s->constants.chunk = CONSTANT_CHUNK;
    SetGeometry(s, geometry[i]);
    s->material = material[i];
    IGrMaterialAddRef(s->material);
    s->modelId = (uint32_t)model->m_id;
    s->index = i;
    RefreshDrawInfo(s);
    // Without the arrays a submodel starts visible and opaque white.
    s->shown = shown ? shown[i] : 1;
    s->color = colors ? colors[i] : 0xffffffff;
    s->snapshotId = -1;
    // The slots belong to the model, not to a submodel, so they are sized for the largest range
    // among the materials. With ranges 2 and 4, where only the first has the perturbation flag,
    // the model gets 4 texture slots and 2 perturbation slots.
    uint32_t range = IGrMaterialGetTexTransformRange(s->material);
    if (range > textureSlots)
      textureSlots = range;
    if ((s->shaderFlags & SHADER_PERTURB_SLOTS) && range > perturbSlots)
      perturbSlots = range;
  }
  GrowSlots(&model->m_texture, textureSlots);
  GrowSlots(&model->m_perturb, perturbSlots);
  // The combiner is given the submodels, so it is built only once all of them have their geometry.
  GrCombinerBuild(&model->m_combiner, count, model->m_submodel.Ptr());
  return model;
}

HGrModel MakeHandle(CGrModel *model) {
  return HandleCreate(model, "HGrModel", GR_MODEL_KEY, nullptr, nullptr);
}

// A model with entries in m_dynasetToBound runs its combiner on each call, dirty or not. Queueing
// and the combined bounds go through here, while the ray test and GrModelGetSubmodelTransforms run
// the combiner only when it is dirty.
void RunCombinerIfNeeded(CGrModel *model) {
  if (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count())
    GrCombinerRun(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                  model->m_debugId);
}

// After a change of geometry: the groups changed, the world matrices set
// before stay, and the devices drop what they built from the model.
void RebuildCombiner(CGrModel *model) {
  // The matrices must be saved before the build and put back after it. The buffer is shared, so
  // one rebuild has to finish before another begins.
  GrCombinerSaveWorld(&model->m_combiner, &s_savedWorld);
  GrCombinerBuild(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr());
  GrCombinerRestoreWorld(&model->m_combiner, s_savedWorld.Count(), s_savedWorld.Ptr());
  GrIdReleaseDeviceRefs(DDI_ID_MODEL, (uint32_t)model->m_id);
}

// Leaves the combiner as it was. Callers follow with RebuildCombiner, once after all their
// replacements.
void ReplaceGeometry(CGrModel *model, uint32_t index, GrIdObject *geometry) {
  GrSubmodel *s = &model->m_submodel[index];
  ReleaseGeometry(s);
  SetGeometry(s, geometry);
}

void ReplaceMaterial(CGrModel *model, uint32_t index, CGrMaterial *material) {
  // Sort groups hold pointers to the submodels of a queued model, filed under the old material's
  // sort order.
  ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
  GrSubmodel *s = &model->m_submodel[index];
  // The new reference is taken before the old one is dropped, so setting the same material again
  // cannot free it in between.
  IGrMaterialAddRef(material);
  IGrMaterialRelease(s->material);
  s->material = material;
  RefreshDrawInfo(s);
  // Both arrays grow to the material's range here, whether or not its shader flags ask for
  // perturbation slots, as Create would require.
  uint32_t range = IGrMaterialGetTexTransformRange(material);
  GrowSlots(&model->m_texture, range);
  GrowSlots(&model->m_perturb, range);
}

// Keeps the current transform snapshot as the view the model is culled against. The new snapshot
// is referenced before the old one is released, since both may be the same object. A null snapshot
// is stored as it is, but GrModelQueue then asserts.
void SetView(CGrModel *model) {
  ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
  GrTransformSnapshot *snapshot = GrTransformGetSnapshot();
  if (snapshot)
    GrTransformSnapshotAddRef(snapshot);
  if (model->m_frustum)
    GrTransformSnapshotRelease(model->m_frustum);
  model->m_frustum = snapshot;
}

// Zone may be null, which leaves the model without one. As with the view, the reference is added
// before the old one is released, in case the zone is unchanged.
void SetLightZone(CGrModel *model, CGrLightZone *zone) {
  ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
  ZoneAddRef(zone);
  ZoneRelease(model->m_lightZone);
  model->m_lightZone = zone;
}

// Stores the current value of a transform, so later changes to that transform do not reach the
// model. The array grows on demand: slot 5 of an array of 2 makes it 6 long, with slots 2 to 4
// zero.
void CopySlot(TArray<GrMatrix> *slots, uint32_t slot, uint32_t transform) {
  GrowSlots(slots, slot + 1);
  (*slots)[slot] = *GrTransformGetMatrix(transform);
}

// Transform callbacks of the back end read models by id.
CGrModel *ModelById(uint32_t modelId) {
  return GrIdGetAs<CGrModel>(DDI_ID_MODEL, modelId);
}

// May run the combiner before it returns, so this lookup can change the model.
const GrMatrix *HookSubmodelTransforms(uint32_t modelId, uint32_t submodel, uint32_t *count) {
  const GrMatrix *matrices;
  GrModelGetSubmodelTransforms(ModelById(modelId), submodel, count, &matrices);
  return matrices;
}

const GrMatrix *HookPerturb(uint32_t modelId, uint32_t *count) {
  const GrMatrix *matrices;
  GrModelGetPerturbTransforms(ModelById(modelId), count, &matrices);
  return matrices;
}

const GrMatrix *HookTexture(uint32_t modelId, uint32_t *count) {
  const GrMatrix *matrices;
  GrModelGetTextureTransforms(ModelById(modelId), count, &matrices);
  return matrices;
}

// Mesh emitters of particle clouds hold their model as a plain id object.
uint32_t CloudSubmodelCount(GrIdObject *model) {
  return GrModelGetSubmodelCount(static_cast<CGrModel *>(model));
}

void CloudSubmodelTransforms(GrIdObject *model, uint32_t submodel, uint32_t *count,
                             const GrMatrix **matrices) {
  GrModelGetSubmodelTransforms(static_cast<CGrModel *>(model), submodel, count, matrices);
}

GrIdObject *CloudSubmodelGeometry(GrIdObject *model, uint32_t submodel) {
  return GrModelGetSubmodelGeometry(static_cast<CGrModel *>(model), submodel);
}

// The flag exists so that the lambda runs while the globals are initialised, which puts the hooks
// in place without an explicit setup call.
const bool s_installed = [] {
  GrCoreCallbacksEdit()->modelGetDebugId = DdiModelGetDebugId;
  GrTransformSetModelHooks({HookSubmodelTransforms, HookPerturb, HookTexture});
  const GrCloudModelProcs cloudProcs = {CloudSubmodelCount, CloudSubmodelTransforms,
                                        CloudSubmodelGeometry};
  GrCloudSetModelProcs(&cloudProcs);
  return true;
}();

}  // namespace

//============================================================================
// The object
//============================================================================

CGrModel::CGrModel() : GrIdObject(DDI_ID_MODEL) {}

CGrModel::~CGrModel() {
  // The queue rows and sort groups hold plain pointers to the model and its submodels, which would
  // dangle if it were deleted before GrModelQueueRelease.
  if (m_renderRefCount) {
    LogMsgA(2, "Model 0x%x closed while queued for render.\n", m_debugId);
    ASSERT_ALWAYS("Model closed while in render queue");
  }
  if (m_cachedCount) {
    LogMsgA(2, "Model 0x%x closed while cached.\n", m_debugId);
    ASSERT_ALWAYS("Model closed while cached");
  }
  // GrSubmodel is treated as plain data, cleared with memset and copied by assignment, so its
  // references and constants have to be released by hand here.
  for (uint32_t i = m_submodel.Count(); i-- > 0;) {
    GrSubmodel *s = &m_submodel[i];
    IGrMaterialRelease(s->material);
    ReleaseGeometry(s);
    FreeConstants(&s->constants);
  }
  if (m_frustum)
    GrTransformSnapshotRelease(m_frustum);
  ZoneRelease(m_lightZone);
  ZoneRelease(m_privateLightZone);
}

//============================================================================
// Creation
//============================================================================

HGrModel GrModelCreate(uint32_t count, const HHandle *geometry, const HGrMaterial *material,
                       const uint32_t *shown, const uint32_t *colors) {
  ASSERT(PropIsInteractive());
  ASSERT_MSG(geometry, "geoset");
  ASSERT_MSG(material, "material");
  TArray<GrIdObject *> geometryObjects{4};
  TArray<CGrMaterial *> materialObjects{4};
  // All handles are resolved before anything is built, so a bad one returns null with no
  // references to undo.
  for (uint32_t i = 0; i < count; ++i) {
    GrIdObject *g = ResolveGeometry(geometry[i]);
    CGrMaterial *m =
        static_cast<CGrMaterial *>(HandleGetObject(material[i], GR_MATERIAL_KEY));
    if (!g || !m) {
      ASSERT_ALWAYS("result");
      return nullptr;
    }
    geometryObjects.Add(g);
    materialObjects.Add(m);
  }
  return MakeHandle(
      Create(count, geometryObjects.Ptr(), materialObjects.Ptr(), shown, colors));
}

// Works from objects instead of handles and makes no handle. The caller receives one reference, to
// be given back with GrModelObjectRelease.
CGrModel *GrModelCreateObject(uint32_t count, GrIdObject *const *geometry,
                              CGrMaterial *const *material, const uint32_t *shown,
                              const uint32_t *colors) {
  ASSERT(PropIsInteractive());
  ASSERT_MSG(geometry, "geoset");
  ASSERT_MSG(material, "material");
  CGrModel *model = Create(count, geometry, material, shown, colors);
  model->m_refCount.AddRef();
  return model;
}

// Bakes several geosets into one new geoset, each transformed by its own world and texture
// matrices, and returns a model with a single submodel. The first pass adds up the sizes, the
// second appends the vertices and indices. Each geoset may have at most one group, and the indices
// are 16 bits wide.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                             const float (*x)[4], const float (*y)[4], const float (*z)[4],
                             const float (*u)[3], const float (*v)[3], uint32_t modes) {
  ASSERT(PropIsInteractive());
  ASSERT_MSG(x, "xWorldTransform");
  ASSERT_MSG(y, "yWorldTransform");
  ASSERT_MSG(z, "zWorldTransform");
  ASSERT_MSG(u, "xTextureTransform");
  ASSERT_MSG(v, "yTextureTransform");
  CGrMaterial *materialPtr = IGrMaterialFromHandle(material);

  // Counts: what IGrGeosetAppend writes of each geoset.
  uint32_t vertexCount = 0, indexCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CGrGeoset *geoset = IGrGeosetFromHandle(geosets[i]);
    ASSERT_MSG(IGrGeosetGetGroupCount(geoset) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
    vertexCount += IGrGeosetGetVertexTotal(geoset);
    indexCount += IGrGeosetGetIndexCount(geoset);
  }
  // The number of fields up to the highest one that is not zero. For modes 0x201 the fields are 1,
  // 0 and 2, so this is 3, though the middle one does nothing.
  uint32_t modeFields = 0;
  for (uint32_t k = 0; k < 8; ++k)
    if ((modes >> (4 * k)) & 0xf)
      modeFields = k + 1;
  // The vertices need a coordinate set for each one the material reads and for each one modes
  // touches. A material range of 1 with modes 0x201 gives 3 sets, within the limit of the vertex
  // format.
  uint32_t sets = IGrMaterialGetTexArrayRange(materialPtr);
  if (modeFields > sets)
    sets = modeFields;
  if (sets > GR_FVF_MAX_TEXCOORDS)
    sets = GR_FVF_MAX_TEXCOORDS;
  uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
  uint32_t stride = GrFvfGetVertexSize(fvf);

  TArray<uint8_t> vertices{1024};
  vertices.SetCount(vertexCount * stride);
  TArray<uint16_t> indices{64};
  indices.SetCount(indexCount);
  uint32_t vertexOffset = 0, indexOffset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CGrGeoset *geoset = IGrGeosetFromHandle(geosets[i]);
    GrMatrix world, texture;
    GrMatrixFromRows(&world, x[i], y[i], z[i]);
    GrMatrixFromTexRows(&texture, u[i], v[i]);
    // The append moves vertexOffset past this geoset, so its start is kept for the mode fields to
    // rewrite only its own vertices.
    uint32_t first = vertexOffset;
    IGrGeosetAppend(geoset, vertices.Ptr(), fvf, indices.Ptr(), &vertexOffset, &indexOffset,
                    &world, sets ? &texture : nullptr);
    uint8_t *dest = vertices.Ptr() + (size_t)first * stride;
    for (uint32_t k = 0; k < modeFields; ++k) {
      uint32_t mode = (modes >> (4 * k)) & 0xf;
      if (mode == MODE_FILL_TRANSLATION) {
        // The x and y translation of this geoset's world matrix: an x row ending in 5 and a y row
        // ending in 7 give (5, 7).
        float value[2] = {world.m[0][3], world.m[1][3]};
        IGrGeosetFillTexCoord(geoset, dest, fvf, stride, value, k);
      } else if (mode == MODE_CLEAR) {
        IGrGeosetClearTexCoord(geoset, dest, fvf, stride, k);
      }
    }
  }
  // The buffers were sized from the first pass, so the append must have written exactly those
  // amounts.
  ASSERT_MSG(vertexOffset == vertexCount, "vertexOffset == vertexCount");
  ASSERT_MSG(indexOffset == indexCount, "indexOffset == indexCount");

  CGrGeoset *merged = IGrGeosetCreate(vertexCount, fvf, vertices.Ptr(), indexCount,
                                      indices.Ptr(), 0);
  if (!merged) {
    ASSERT_ALWAYS("result");
    return nullptr;
  }
  GrIdObject *geometry = IGrGeosetToObject(merged);
  CGrModel *model = Create(1, &geometry, &materialPtr, nullptr, nullptr);
  // Create has taken the submodel's own references by now, so the one from creation can go.
  // Dropping it earlier could free the geoset before the model holds it.
  IGrGeosetRelease(merged);
  return MakeHandle(model);
}

// The copy shares geometry, materials, view and light zone by reference, but owns its constants,
// matrix slots, combiner and private light zone. The layer, the debug id and the queue and cache
// counts are not copied.
HGrModel GrModelDuplicate(HGrModel handle) {
  ASSERT(PropIsInteractive());
  CGrModel *src = Resolve(handle);
  CGrModel *model = new CGrModel;
  uint32_t count = src->m_submodel.Count();
  model->m_submodel.SetAlloc(count, count);
  for (uint32_t i = 0; i < count; ++i) {
    GrSubmodel *s = &model->m_submodel[i];
    *s = src->m_submodel[i];
    // The assignment copied the source's id and its pointers without references. The id must be
    // the new model's, because the back end finds models by id, and each pointer needs a reference
    // of its own to match the destructor.
    s->modelId = (uint32_t)model->m_id;
    if (s->dynaset)
      s->dynaset->m_refCount.AddRef();
    if (s->geoset)
      IGrGeosetToObject(s->geoset)->m_refCount.AddRef();
    if (s->rayGeoset)
      IGrGeosetToObject(s->rayGeoset)->m_refCount.AddRef();
    IGrMaterialAddRef(s->material);
    // Replaces the array pointer that came with the assignment, which still belongs to the source.
    CopyConstants(&s->constants, src->m_submodel[i].constants);
  }
  GrCombinerCopy(&model->m_combiner, src->m_combiner);
  model->m_perturb.Append(src->m_perturb.Ptr(), src->m_perturb.Count());
  model->m_texture.Append(src->m_texture.Ptr(), src->m_texture.Count());
  model->m_frustum = src->m_frustum;
  if (model->m_frustum)
    GrTransformSnapshotAddRef(model->m_frustum);
  model->m_lightZone = src->m_lightZone;
  ZoneAddRef(model->m_lightZone);
  // Duplicated rather than shared, unlike m_lightZone, so each model has a private zone of its own
  // to release.
  model->m_privateLightZone = GrLightZoneDuplicate(src->m_privateLightZone);
  return MakeHandle(model);
}

//============================================================================
// Per model
//============================================================================

void GrModelSetColor(HGrModel handle, const uint32_t *color) {
  CGrModel *model = Resolve(handle);
  for (uint32_t i = 0; i < model->m_submodel.Count(); ++i)
    model->m_submodel[i].color = *color;
}

void GrModelSetSubmodelColor(HGrModel handle, uint32_t index, const uint32_t *color) {
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  model->m_submodel[index].color = *color;
}

// Replaces the top byte of each submodel's color and keeps the rest: 0x80ff4020 with alpha 0x40
// becomes 0x40ff4020.
void GrModelSetAlpha(HGrModel handle, uint8_t alpha) {
  CGrModel *model = Resolve(handle);
  for (uint32_t i = 0; i < model->m_submodel.Count(); ++i)
    model->m_submodel[i].color = (model->m_submodel[i].color & 0x00ffffff) | (uint32_t)alpha << 24;
}

// Overwrites the flag of each submodel, so what GrModelSetSubmodelVisible set before is lost.
void GrModelSetVisible(HGrModel handle, uint32_t shown) {
  CGrModel *model = Resolve(handle);
  for (uint32_t i = 0; i < model->m_submodel.Count(); ++i)
    model->m_submodel[i].shown = shown;
}

void GrModelSetSubmodelVisible(HGrModel handle, uint32_t index, uint32_t shown) {
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  model->m_submodel[index].shown = shown;
}

void GrModelSetLayer(HGrModel handle, uint32_t layer) {
  GrModelObjectSetLayer(Resolve(handle), layer);
}

void GrModelSetDebugId(HGrModel handle, uint32_t debugId) {
  Resolve(handle)->m_debugId = debugId;
}

void GrModelSetTransform(HGrModel handle, uint32_t index) {
  CGrModel *model = Resolve(handle);
  GrCombinerSetWorld(&model->m_combiner, index, model->m_debugId);
}

// Makes one of the model's world matrices the current world transform. It reads the stored matrix
// and does not run the combiner.
void GrModelLoadTransform(HGrModel handle, uint32_t index) {
  GrTransformLoad(GR_TRANSFORM_WORLD, GrModelGetWorldTransform(Resolve(handle), index));
}

void GrModelSetTextureTransform(HGrModel handle, uint32_t slot) {
  CopySlot(&Resolve(handle)->m_texture, slot, GR_TRANSFORM_TEXTURE);
}

void GrModelSetPerturbTransform(HGrModel handle, uint32_t slot) {
  CopySlot(&Resolve(handle)->m_perturb, slot, GR_TRANSFORM_PERTURB);
}

// Entries stay sorted by key with no key twice, which the binary search depends on. A known key
// has its value replaced in place; a new one is inserted where the search ends.
void GrModelSetSubmodelConstant(HGrModel handle, uint32_t index, uint32_t key,
                                const float *value) {
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  GrSubmodelConstants *c = &model->m_submodel[index].constants;
  // The first entry whose key is not below the new one.
  uint32_t lo = 0, hi = c->count;
  // With keys 3, 7, 9 and new key 8, mid is 1 and 7 is below 8, so lo becomes 2; then mid is 2 and
  // 9 is not below, so hi becomes 2. The new entry goes to index 2.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (c->data[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  // When the key is above all others, or there are none, lo equals count and there is no entry to
  // read.
  if (lo < c->count && c->data[lo].key == key) {
    memcpy(c->data[lo].value, value, sizeof c->data[lo].value);
    return;
  }
  // An empty array has count and alloc both zero, so the first key also allocates here.
  if (c->count == c->alloc) {
    uint32_t chunk = c->chunk ? c->chunk : CONSTANT_CHUNK;
    uint32_t alloc = ArrayCalcAlloc(c->count + 1, c->alloc, &chunk);
    c->chunk = chunk;
    c->data = (GrSubmodelConstant *)MemRealloc(c->data, alloc * sizeof(GrSubmodelConstant), 0,
                                               __FILE__, __LINE__);
    c->alloc = alloc;
  }
  // Moves the entries from lo on up by one to open the gap; nothing moves when the new key goes
  // last.
  memmove(c->data + lo + 1, c->data + lo, (size_t)(c->count - lo) * sizeof(GrSubmodelConstant));
  c->data[lo].key = key;
  memcpy(c->data[lo].value, value, sizeof c->data[lo].value);
  ++c->count;
}

void GrModelSetSubmodelGeoset(HGrModel handle, uint32_t index, HHandle geometry) {
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  // The old geometry is about to be released, and a queued submodel may still be drawn from it.
  ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
  GrIdObject *geometryPtr = ResolveGeometry(geometry);
  ASSERT_MSG(geometryPtr, "geometryPtr");
  ReplaceGeometry(model, index, geometryPtr);
  RebuildCombiner(model);
}

// Replaces the geometry of the first count submodels and leaves the rest. The combiner is rebuilt
// once, after the whole loop.
void GrModelSetGeosets(HGrModel handle, uint32_t count, const HHandle *geometry) {
  ASSERT_MSG(count, "count");
  ASSERT_MSG(geometry, "geoset");
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(count <= model->m_submodel.Count(), "count <= m_submodel.Count()");
  ASSERT_MSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
  for (uint32_t i = 0; i < count; ++i) {
    GrIdObject *geometryPtr = ResolveGeometry(geometry[i]);
    ASSERT_MSG(geometryPtr, "geometryPtr");
    ReplaceGeometry(model, i, geometryPtr);
  }
  RebuildCombiner(model);
}

void GrModelSetSubmodelMaterial(HGrModel handle, uint32_t index, HGrMaterial material) {
  CGrModel *model = Resolve(handle);
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  CGrMaterial *materialPtr =
      static_cast<CGrMaterial *>(HandleGetObject(material, GR_MATERIAL_KEY));
  ASSERT_MSG(materialPtr, "materialPtr");
  ReplaceMaterial(model, index, materialPtr);
  // A new material leaves the combiner and its matrices alone, but what the devices built from the
  // model has to go.
  GrIdReleaseDeviceRefs(DDI_ID_MODEL, (uint32_t)model->m_id);
}

void GrModelSetMaterial(HGrModel handle, HGrMaterial material) {
  CGrModel *model = Resolve(handle);
  CGrMaterial *materialPtr =
      static_cast<CGrMaterial *>(HandleGetObject(material, GR_MATERIAL_KEY));
  ASSERT_MSG(materialPtr, "materialPtr");
  // Each submodel takes its own reference on the material, so the model ends up holding one for
  // each of them.
  for (uint32_t i = model->m_submodel.Count(); i-- > 0;)
    ReplaceMaterial(model, i, materialPtr);
  GrIdReleaseDeviceRefs(DDI_ID_MODEL, (uint32_t)model->m_id);
}

void GrModelSetView(HGrModel handle) {
  SetView(Resolve(handle));
}

// Tests each visible submodel's bounding sphere first and its triangles only if that passes.
// Distance is the limit on entry and is passed on to each geoset test, so a shorter value written
// there also narrows the tests that follow. Returns 1 if a submodel was hit, otherwise 0.
uint32_t GrModelIntersectRay(HGrModel handle, const float origin[3], const float dir[3],
                             float slope, float *distance, uint32_t flags) {
  CGrModel *model = Resolve(handle);
  float magnitude = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  // Written as a negated comparison so that a direction containing a NaN is rejected too. The
  // check uses the squared length, while the log prints the length itself.
  if (!(std::fabs(magnitude - 1.0f) <= UNIT_TOLERANCE)) {
    LogMsgA(2, "(%g, %g, %g) magnitude %g", (double)dir[0], (double)dir[1], (double)dir[2],
            std::sqrt((double)magnitude));
    ASSERT_ALWAYS("Invalid unit vector");
  }
  // The loop reads the submodels' bounds before it asks for matrices, so waiting for
  // GrModelGetSubmodelTransforms to run the combiner would be too late.
  if (model->m_combiner.m_combinedDirty)
    GrCombinerRun(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                  model->m_debugId);
  uint32_t hit = 0;
  for (uint32_t i = model->m_submodel.Count(); i-- > 0;) {
    const GrSubmodel &s = model->m_submodel[i];
    // Dynamic geometry has no ray geoset, so it is never hit.
    if (!s.shown || !s.rayGeoset)
      continue;
    if ((flags & GR_MODEL_RAY_SKIP_TRANSLUCENT) && (s.shaderFlags & GR_SHADER_TRANSLUCENT))
      continue;
    float sphere[4] = {s.bound.m_center[0], s.bound.m_center[1], s.bound.m_center[2],
                       s.bound.m_sphereRadius};
    // A slope of zero means a plain ray, and the sphere must then be nearer than the current
    // distance: with a limit of 50, one at 60 is skipped. Any other slope uses the cone test,
    // which does not look at the distance.
    if (slope == 0.0f ? !(GrSphereRayDistance(sphere, origin, dir) < *distance)
                      : !GrSphereInCone(sphere, origin, dir, slope))
      continue;
    uint32_t count;
    const GrMatrix *matrices;
    GrModelGetSubmodelTransforms(model, i, &count, &matrices);
    if (IGrGeosetIntersectCone(s.rayGeoset, matrices, origin, dir, slope, distance))
      hit = 1;
  }
  return hit;
}

//============================================================================
// On arrays of models
//============================================================================

void GrModelsSetView(uint32_t count, const HGrModel *models) {
  for (uint32_t i = 0; i < count; ++i)
    SetView(Resolve(models[i]));
}

void GrModelsSetLightZone(uint32_t count, const HGrModel *models, HGrLightZone zone) {
  // A null zone handle takes the light zone away from the models; any other handle has to resolve.
  CGrLightZone *zonePtr = zone ? GrLightZoneFromHandle(zone) : nullptr;
  ASSERT_MSG(!zone || zonePtr, "zonePtr");
  for (uint32_t i = 0; i < count; ++i)
    SetLightZone(Resolve(models[i]), zonePtr);
}

void GrModelsSetCurrentLightZone(uint32_t count, const HGrModel *models) {
  CGrLightZone *zone = GrLightZoneGetCurrent();
  for (uint32_t i = 0; i < count; ++i)
    SetLightZone(Resolve(models[i]), zone);
}

// Only counts. Each call needs a matching GrModelsUncache before the model is deleted, which the
// destructor checks.
void GrModelsCache(uint32_t count, const HGrModel *models) {
  for (uint32_t i = 0; i < count; ++i)
    ++Resolve(models[i])->m_cachedCount;
}

void GrModelsUncache(uint32_t count, const HGrModel *models) {
  for (uint32_t i = 0; i < count; ++i) {
    CGrModel *model = Resolve(models[i]);
    ASSERT_MSG(model->m_cachedCount, "m_cachedCount");
    --model->m_cachedCount;
  }
}

//============================================================================
// Model objects
//============================================================================

CGrModel *IGrModelFromHandle(HGrModel model) {
  return Resolve(model);
}

void GrModelObjectAddRef(CGrModel *model) {
  model->m_refCount.AddRef();
}

void GrModelObjectRelease(CGrModel *model) {
  if (model->m_refCount.Release())
    delete model;
}

void GrModelObjectSetLayer(CGrModel *model, uint32_t layer) {
  // GrModelQueue uses the layer as a bit number in a 32-bit mask and as an index into
  // layerCounters.
  ASSERT(layer < GR_MODEL_LAYERS);
  model->m_layer = layer;
}

void GrModelObjectResetTransform(CGrModel *model, uint32_t index) {
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  GrCombinerSetWorldMatrix(&model->m_combiner, index, &identity, model->m_debugId);
}

uint32_t GrModelObjectGetId(const CGrModel *model) {
  return (uint32_t)model->m_id;
}

uint32_t GrModelGetSubmodelCount(const CGrModel *model) {
  return model->m_submodel.Count();
}

GrSubmodel *GrModelGetSubmodel(CGrModel *model, uint32_t index) {
  ASSERT_MSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
  return &model->m_submodel[index];
}

// Culls the submodels against the model's view and adds the survivors to the sort group of their
// sort order. The groups receive pointers into the model, so its submodel array must stay put
// until GrModelQueueRelease is called for the device.
void GrModelQueue(uint32_t deviceId, CGrModel *model, float *layerCounters, uint32_t layerMask,
                  uint32_t flags, GrSortGroup *sortGroups) {
  // Counted and recorded before the layer test, so the release finds a matching entry even when
  // nothing is submitted. A model queued twice has two entries and a count of 2.
  ++model->m_renderRefCount;
  // Fills the gap up to the device id: the first call with id 2 creates rows 0, 1 and 2.
  while (s_rows.Count() <= deviceId)
    s_rows.Add(new TArray<CGrModel *>(16));
  s_rows[deviceId]->Add(model);
  if (!(layerMask & (1u << model->m_layer)))
    return;

  // Culling reads the bounds, so the combiner has to be up to date first.
  RunCombinerIfNeeded(model);
  // GrModelSetView or GrModelsSetView must have stored a view beforehand.
  ASSERT_MSG(model->m_frustum, "m_frustum");
  uint32_t snapshotId, occluderPlaneCount;
  const float(*planes)[4];
  const float(*occluderPlanes)[4];
  float viewDepth;
  GrTransformSnapshotGetCull(model->m_frustum, &snapshotId, &planes, &viewDepth,
                             &occluderPlaneCount, &occluderPlanes);
  uint32_t shaderLevel = GrDeviceGetShaderLevel(deviceId);

  // One call takes either only the submodels with sort order 16 or only the others, so a model
  // that has both kinds needs two calls.
  bool separatePass = (flags & GR_MODEL_QUEUE_SORT_16) != 0;
  uint32_t examined = 0, queued = 0;
  for (uint32_t i = 0; i < model->m_submodel.Count(); ++i) {
    GrSubmodel &s = model->m_submodel[i];
    ++examined;
    if (!s.shown || !IGrMaterialIsReady(s.material))
      continue;
    float depth = 0.0f;
    // Occluder planes come in sets of five, so 10 planes are 2 occluders.
    if (!GrBoundCullFrustum(&s.bound, planes, viewDepth, occluderPlaneCount / 5, occluderPlanes,
                            &depth))
      continue;
    s.depth = depth > 0.0f ? depth : 0.0f;  // negative or not a number
    if (separatePass != (s.sortOrder == SORT_SEPARATE))
      continue;
    uint32_t primitives, vertexCount;
    if (s.geoset) {
      primitives = IGrGeosetGetIndexCount(s.geoset) / 3;
      vertexCount = IGrGeosetGetVertexCount(s.geoset);
    } else {
      // Dynamic geometry without indices is counted as plain triangles: 36 vertices and no indices
      // make 12.
      uint32_t indexCount = s.dynaset->GetIndexCount();
      vertexCount = s.dynaset->GetVertexCount();
      primitives = (indexCount ? indexCount / 3 : vertexCount / 3) & 0x7fffffff;
    }
    // Empty geometry is left out here, so the sort groups never receive a submodel without
    // triangles.
    if (!primitives)
      continue;
    ASSERT_MSG(vertexCount, "vertexCount");
    // The sort groups hold only the submodel pointer, so the view and zones are copied onto the
    // submodel for drawing. These zone pointers take no references; the model's own keep them
    // alive while it is queued.
    s.snapshotId = (int32_t)snapshotId;
    s.lightZone = model->m_lightZone;
    s.privateLightZone = model->m_privateLightZone;
    ASSERT_MSG(s.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
    sortGroups[s.sortOrder].Add(&s);
    IGrMaterialUseTextures(s.material, deviceId, shaderLevel, s.depth);
    layerCounters[model->m_layer] += (float)primitives;
    ++queued;
    GrPerfAddCounterCore(GR_COUNTER_TRIANGLES, primitives);
    GrPerfAddCounterCore(GR_COUNTER_VERTICES, vertexCount);
  }
  // Hidden and culled submodels count as examined, but a model whose layer is masked out returned
  // earlier and adds nothing.
  GrPerfAddCounterCore(GR_COUNTER_SUBMODELS, examined);
  GrPerfAddCounterCore(GR_COUNTER_SUBMODELS_SUBMITTED, queued);
}

// Ends the queued state for one device by taking back one count for each entry in its row, so the
// models must still exist. A device that has no row is ignored, and the emptied row is kept for
// the next use.
void GrModelQueueRelease(uint32_t deviceId) {
  if (deviceId >= s_rows.Count())
    return;
  TArray<CGrModel *> *row = s_rows[deviceId];
  for (uint32_t i = 0; i < row->Count(); ++i) {
    CGrModel *model = (*row)[i];
    ASSERT_MSG(model->m_renderRefCount, "m_renderRefCount");
    --model->m_renderRefCount;
  }
  row->SetCount(0);
}

void GrModelGetSubmodelTransforms(CGrModel *model, uint32_t submodel, uint32_t *count,
                                  const GrMatrix **matrices) {
  ASSERT_MSG(submodel < model->m_submodel.Count(), "submodel < m_submodel.Count()");
  if (model->m_combiner.m_combinedDirty)
    GrCombinerRun(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                  model->m_debugId);
  GrCombinerGetRange(&model->m_combiner, submodel, count, matrices);
}

// SetGeometry fills either dynaset or geoset, so the first one set is the submodel's geometry. No
// reference is added for the caller.
GrIdObject *GrModelGetSubmodelGeometry(CGrModel *model, uint32_t index) {
  const GrSubmodel &s = model->m_submodel[index];
  if (s.dynaset)
    return s.dynaset;
  if (s.geoset)
    return IGrGeosetToObject(s.geoset);
  return s.rayGeoset ? IGrGeosetToObject(s.rayGeoset) : nullptr;
}

void GrModelGetTextureTransforms(CGrModel *model, uint32_t *count, const GrMatrix **matrices) {
  *count = model->m_texture.Count();
  *matrices = model->m_texture.Ptr();
}

void GrModelGetPerturbTransforms(CGrModel *model, uint32_t *count, const GrMatrix **matrices) {
  *count = model->m_perturb.Count();
  *matrices = model->m_perturb.Ptr();
}

// World indices go through a map, since the combined array has its own order: if
// m_worldToCombined[2] is 5, index 2 returns m_combined[5]. The pointer leads into the model's own
// array and should not be kept across a rebuild of the combiner.
const GrMatrix *GrModelGetWorldTransform(CGrModel *model, uint32_t index) {
  const GrCombiner &c = model->m_combiner;
  ASSERT_MSG(index < c.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
  return &c.m_combined[c.m_worldToCombined[index]];
}

// Each bound is handed out as four floats straight from the combiner's array, without a copy. The
// combiner runs first where needed, so the pointer should be fetched again after the model
// changes.
void GrModelGetCombinedBounds(CGrModel *model, uint32_t *count, const float (**spheres)[4]) {
  RunCombinerIfNeeded(model);
  *count = model->m_combiner.m_combinedTransformedBound.Count();
  *spheres = reinterpret_cast<const float(*)[4]>(model->m_combiner.m_combinedTransformedBound.Ptr());
}

uint32_t GrModelGetDebugId(const CGrModel *model) {
  return model->m_debugId;
}

uint32_t DdiModelGetDebugId(uint32_t modelId) {
  return ModelById(modelId)->m_debugId;
}
