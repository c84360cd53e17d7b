// The shared file records: the loader's table by kind and name, instance
// counting, the idle list whose records live on for a second after their
// last user, private copies of skeletons, geometry replacement on them,
// and the collision file of a model file.
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlload_internal.h"

namespace {

enum : uint32_t {
  STREAM_COLLISION = 11,
  IDLE_MS = 1000,
};

// Names compare ignoring ASCII case: the key is the name folded.
std::u16string Folded(const char16_t *name) {
  // Letters outside A to Z are left as they are, so two names that differ in the case of an
  // accented letter are two records.
  std::u16string key(name);
  for (char16_t &c : key)
    if (c >= u'A' && c <= u'Z')
      c = (char16_t)(c + 32);
  return key;
}

// One table for each kind, which must be 0 or 1 as it is used as an index unchecked. The tables
// hold plain pointers; a record takes itself out when it is destroyed.
std::unordered_map<std::u16string, ModelFile *> &Table(uint32_t kind) {
  static std::unordered_map<std::u16string, ModelFile *> s_tables[2];
  return s_tables[kind];
}

// Records are added at the tail with the same idle time, so the list runs from the earliest expiry
// to the latest and a purge need only look at the head.
ModelFile *s_unusedHead = nullptr;
ModelFile *s_unusedTail = nullptr;
uint32_t s_unusedCount = 0;

// A neighbour that does not exist is replaced by the list's own head or tail, so removing the only
// entry leaves both null.
void Unlink(ModelFile *file) {
  ASSERT_MSG(file->m_onUnused, "node");
  (file->m_unusedPrev ? file->m_unusedPrev->m_unusedNext : s_unusedHead) = file->m_unusedNext;
  (file->m_unusedNext ? file->m_unusedNext->m_unusedPrev : s_unusedTail) = file->m_unusedPrev;
  file->m_unusedPrev = file->m_unusedNext = nullptr;
  file->m_onUnused = false;
  --s_unusedCount;
}

}  // namespace

ModelFile::ModelFile(uint32_t kind, const char16_t *name) : m_kind(kind), m_name(name) {}

ModelFile::~ModelFile() {
  if (m_onUnused)
    Unlink(this);
  // Only a record that was inserted may erase its name. A private clone bears the name of the
  // shared record, and without this check would remove that record's entry.
  if (m_cached)
    Table(m_kind).erase(Folded(m_name.c_str()));
}

// Gives back the references taken on the lineage and the parent. Those without another user join
// the idle list, so deleting one skeleton can make the list longer.
ModelSkeleton::~ModelSkeleton() {
  for (uint32_t i = 0; i < m_lineageCount; ++i)
    ModelFileRelease(m_lineage[i], false);
  if (m_parent)
    ModelFileRelease(m_parent, false);
}

uint32_t ModelGeometry::PartCount() const {
  return desc.geosetCount + desc.cloudCount + desc.clothCount + desc.lightningCount +
         desc.streakCount;
}

// Returns the geometry to an empty, unbuilt state for another fill. The callback comes first,
// while handles and description are still whole.
void ModelGeometry::Reset() {
  if (ModelGetMaterialProcs().geometryReset)
    ModelGetMaterialProcs().geometryReset(this);
  for (HGrGeoset geoset : grGeosets)
    HandleCloseSafe(geoset);
  grGeosets.clear();
  for (HGrGeoset geoset : collisionHandles)
    HandleCloseSafe(geoset);
  collisionHandles.clear();
  // The number of textures is in the description, so they must be closed before it is cleared.
  if (m_baseTexs) {
    for (uint32_t i = 0; i < desc.textureNames.count; ++i)
      HandleCloseSafe(m_baseTexs[i]);
    delete[] m_baseTexs;
    m_baseTexs = nullptr;
  }
  m_built = false;
  // The loose flag is the only part of the description that survives.
  uint32_t loose = desc.m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE;
  desc = ModelGeometryDesc();
  desc.m_geometryFlags = loose;
}

ModelGeometry::~ModelGeometry() {
  Reset();
}

ModelFile *ModelFileFind(uint32_t kind, const char16_t *name) {
  auto &table = Table(kind);
  auto it = table.find(Folded(name));
  return it == table.end() ? nullptr : it->second;
}

bool ModelFindLoaded(uint32_t kind, const char16_t *name) {
  return ModelFileFind(kind, name) != nullptr;
}

// The name must not be in the table yet: the assignment would replace the older record, whose
// destructor would later erase this one's entry.
void ModelFileInsert(ModelFile *file) {
  ASSERT(!file->m_cached);
  Table(file->m_kind)[Folded(file->m_name.c_str())] = file;
  file->m_cached = true;
}

// A record coming back into use leaves the idle list first, so a purge can't delete it while it
// has users.
void ModelFileAddRef(ModelFile *file) {
  if (file->m_onUnused)
    Unlink(file);
  ++file->m_instanceCount;
}

void ModelFileRelease(ModelFile *file, bool destroyNow) {
  ASSERT_MSG(file->m_instanceCount, "m_instanceCount");
  if (--file->m_instanceCount)
    return;
  ASSERT_MSG(!file->m_onUnused, "!s_unused.IsLinked(this)");
  if (destroyNow) {
    delete file;
    return;
  }
  // The sum may wrap past zero, which the signed comparison in the purge allows for. Idle from
  // 0xFFFFFFF0, a record expires at 984; at time 0xFFFFFFF8 the difference is -992, so it stays.
  file->m_expiry = TimeGetMs() + IDLE_MS;
  file->m_unusedPrev = s_unusedTail;
  (s_unusedTail ? s_unusedTail->m_unusedNext : s_unusedHead) = file;
  s_unusedTail = file;
  file->m_onUnused = true;
  ++s_unusedCount;
}

void ModelFilePurgeExpired() {
  uint32_t now = TimeGetMs();
  // The destructor unlinks the record, which moves the head on. Records released by that deletion
  // join the tail with a new expiry and wait for a later purge.
  while (s_unusedHead && (int32_t)(now - s_unusedHead->m_expiry) > 0)
    delete s_unusedHead;
}

void ModelFilePurgeAll() {
  while (s_unusedHead)
    delete s_unusedHead;
}

void ModelFileShutdown() {
  ModelFilePurgeAll();
  // Records loaded for a caller that never took them.
  for (uint32_t kind : {MODEL_FILE_SKELETON, MODEL_FILE_GEOMETRY}) {
    // Collected first, because deleting a record erases it from the table being walked. Records
    // still in use are left alone.
    std::vector<ModelFile *> idle;
    for (auto &entry : Table(kind))
      if (!entry.second->m_instanceCount)
        idle.push_back(entry.second);
    for (ModelFile *file : idle)
      delete file;
  }
  // Deleting those skeletons may have sent their parents and lineage to the idle list.
  ModelFilePurgeAll();
}

uint32_t ModelFileUnusedCount() {
  return s_unusedCount;
}

//============================================================================
// Private skeletons and geometry replacement
//============================================================================

ModelSkeleton *ModelCloneSkeleton(const char16_t *skelFileName) {
  // The clone is not entered in the table and has no reference yet; taking one is up to the
  // caller.
  ASSERT_MSG(skelFileName, "skelFileName");
  ModelSkeleton *loaded = nullptr;
  ModelLoadFile(skelFileName, nullptr, &loaded, nullptr);
  ASSERT_MSG(!loaded->m_parent, "!m_parent");
  ModelSkeleton *clone = new ModelSkeleton(skelFileName);
  ModelFileAddRef(loaded);
  // The description is assigned as it stands, pointers included, so the clone holds a reference on
  // the record it shares them with.
  clone->m_parent = loaded;
  clone->desc = loaded->desc;
  // The lineage is copied too, in the same order, because a geometry replacement rewrites the
  // entries' descriptions. Each copy starts with one reference, which the clone's destructor gives
  // back.
  for (uint32_t i = 0; i < loaded->m_lineageCount; ++i) {
    ModelSkeleton *entry = loaded->m_lineage[i];
    ASSERT_MSG(entry, "m_lineage[i]");
    ASSERT_MSG(!entry->m_parent, "!m_lineage[i]->m_parent");
    ModelSkeleton *copy = new ModelSkeleton(entry->m_name.c_str());
    ModelFileAddRef(entry);
    copy->m_parent = entry;
    copy->desc = entry->desc;
    ModelFileAddRef(copy);
    clone->m_lineage[clone->m_lineageCount++] = copy;
  }
  return clone;
}

HFile ModelOpenCollisionData(const char16_t *fileName, uint32_t *error) {
  uint32_t code = 0;
  uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
  HFile file;
  if (fileId) {
    file = FileOpenArchiveId(nullptr, fileId, STREAM_COLLISION, FILE_OPEN_READ, &code);
    // A failed open is tried once more if ModelRebloat reports success for this id.
    if (!file && ModelRebloat(fileId))
      file = FileOpenArchiveId(nullptr, fileId, STREAM_COLLISION, FILE_OPEN_READ, &code);
  } else {
    file = FileOpen(fileName, FILE_OPEN_READ, &code);
  }
  if (!file) {
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Model: collision data for model file '%S' could not be opened (%u)", display,
            code);
  }
  // After a successful second try, code may still hold the error of the first, so success is
  // reported as 0 explicitly.
  if (error)
    *error = file ? 0 : code;
  return file;
}

// Rebuilds the model from the given geometries on its own skeleton, keeping action point states
// and linked children by point id. The skeleton must be a private clone with a parent, since its
// description is overwritten.
void ModelReplaceGeometry(CModel *model, uint32_t geomCount, const char16_t *const *geomFileNames,
                          const HGrTexture *blitTextures) {
  ModelSkeleton *skeleton = model->m_skel;
  // Whether a skeleton takes other geometry is its file's word: one that
  // does not keeps its own.
  if (!(skeleton->desc.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) && skeleton->IsValid()) {
    const ModelSkeleton *named = skeleton->m_parent ? skeleton->m_parent : skeleton;
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(named->m_name.c_str(), display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Model: skeleton of model file '%S' is not composited; its geometry stays", display);
    return;
  }
  ModelTeardown(model);

  // The action point states, kept by id across the new skeleton.
  uint32_t oldCount = skeleton->desc.actionPointCount;
  ModelActionPoint *oldPoints = model->m_actionPoints;
  // The ids lie in the skeleton's 24-byte point records, so they are read before the description
  // is replaced below.
  std::vector<uint32_t> oldIds(oldCount);
  for (uint32_t i = 0; i < oldCount; ++i)
    oldIds[i] = ByteGetLe32(skeleton->desc.actionPoints + 24 * i);
  model->m_actionPoints = nullptr;
  model->boneOverrides.Clear();

  // The skeleton and its lineage return to their parents' descriptions.
  ModelSkeleton *parent = skeleton->m_parent;
  ASSERT_MSG(parent, "m_parent");
  for (uint32_t i = 0; i < skeleton->m_lineageCount; ++i) {
    ModelSkeleton *entry = skeleton->m_lineage[i];
    ASSERT_MSG(entry->m_parent, "m_lineage[i]->m_parent");
    ASSERT_MSG(!entry->m_parent->m_parent, "!parent->m_lineage[i]->m_parent");
    entry->desc = entry->m_parent->desc;
  }
  skeleton->desc = parent->desc;

  model->m_geom->Reset();
  if (model->detail & 0x10)
    model->flags &= ~MODEL_CREATE_READY;
  // Clears bits 1, 2 and 28 to 30 and sets bit 0: 0x70000016 becomes 0x11.
  model->detail = (model->detail & 0x8FFFFFF9u) | 1;
  // Set after the reset, which would have cleared it.
  if (model->flags & 0x1)
    model->m_geom->desc.m_geometryFlags |= MODEL_GEOMETRY_FLAG_COMBINED;

  std::vector<ModelGeometry *> parts(geomCount);
  bool combinable = skeleton->IsValid();
  for (uint32_t i = 0; i < geomCount; ++i) {
    ModelLoadFile(geomFileNames[i], &parts[i], nullptr, nullptr);
    // The reference keeps a part loaded while the others follow. A name given twice is counted
    // twice and released twice.
    ModelFileAddRef(parts[i]);
    combinable = combinable && parts[i]->PartCount();
  }
  for (uint32_t i = 0; i < skeleton->m_lineageCount; ++i)
    combinable = combinable && skeleton->m_lineage[i]->IsValid();
  // One part without content, or one invalid skeleton in the lineage, leaves the whole geometry
  // uncombined; the model is still built below.
  if (combinable)
    ModelGetUnitProcs().combine(skeleton, model->m_geom, geomCount, parts.data(), blitTextures);
  for (ModelGeometry *part : parts)
    ModelFileRelease(part, false);

  ModelBuild(model);
  if (model->m_grModel)
    GrModelSetLayer(model->m_grModel, 1);
  if (model->m_grEffectModel)
    GrModelSetLayer(model->m_grEffectModel, 1);

  const ModelSkeletonDesc &s = skeleton->desc;
  if (s.actionPointCount) {
    // The parentheses zero every state, so the points start without children. A position stays
    // infinite until something sets it.
    model->m_actionPoints = new ModelActionPoint[s.actionPointCount]();
    for (uint32_t i = 0; i < s.actionPointCount; ++i) {
      ModelActionPoint &a = model->m_actionPoints[i];
      a.position[0] = a.position[1] = a.position[2] = std::numeric_limits<float>::infinity();
      a.visible = 1;
    }
  }
  for (uint32_t i = 0; i < oldCount; ++i) {
    ModelActionPoint &old = oldPoints[i];
    ModelActionPoint *moved = nullptr;
    // An id of 0 never matches, and a new point that already took over children is passed by, so
    // they are not overwritten.
    for (uint32_t k = 0; oldIds[i] && k < s.actionPointCount && !moved; ++k)
      if (ByteGetLe32(s.actionPoints + 24 * k) == oldIds[i] && !model->m_actionPoints[k].children)
        moved = &model->m_actionPoints[k];
    // The copy hands the child list over to the new point, so it is deleted only in the other
    // branch.
    if (moved) {
      *moved = old;
      moved->visible = 1;
    } else if (old.children) {
      // Children of a point the new skeleton lacks are let go.
      for (uint32_t c = 0; c < old.children->Count(); ++c) {
        CModel *child = (*old.children)[c];
        // Flag and count are settled before the release, which may be the child's last reference.
        child->flags &= ~MODEL_FLAG_LINKED;
        --model->linkedCount;
        if (child->m_refCount.Release())
          delete child;
      }
      delete old.children;
    }
  }
  delete[] oldPoints;
  model->visibilityMask = 0xFFFFFFFFu;
  model->flags |= MODEL_FLAG_CHANGED;
  // The rebuilt model has not been given the opacity yet, so a value other than 255 is marked as
  // changed.
  if (model->opacity != 255)
    model->flags |= MODEL_FLAG_CHANGED | MODEL_FLAG_OPACITY_CHANGED;
}
