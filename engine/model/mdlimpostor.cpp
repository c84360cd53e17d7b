// The impostor manager: target sets and their cells on the render-target
// sheets, the picture of a cell, the choice made each frame, the quad and
// its placement, and the refresh pass driven by the model clock.
//
// Clock values are kept in 64 bits, as the model clock counts; fades step
// by clamped differences, so a long pause or a clock set back never
// overflows them.
#include "engine/model/mdlimpostor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtexsheet.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdlseq.h"
#include "engine/model/mdltick_internal.h"

namespace {

constexpr float REFERENCE = 0.9659258f;  // cos 15 degrees
// Up is (0, 0, -1) throughout the pictures, so a negative height lies above the model's origin.
constexpr float LOOK_AT_HEIGHT = -76.0f;
constexpr float CAMERA_OFFSET = -129.4f;
// Fraction of the whole sheet taken off each side of a cell when it is sampled, whatever the
// cell's own size. On a sheet 1000 texels wide it would be 6 texels per side.
constexpr float INSET = 0.006f;
// The slot count has to be a power of two, because Slot masks with size - 1. HashAdd only doubles
// it, so 8 grows to 16, 32 and so on up to the maximum.
constexpr uint32_t HASH_SLOTS_FIRST = 8;
constexpr uint32_t HASH_SLOTS_MAX = 1024;
constexpr uint32_t PICTURE_SEQUENCE = 0x8985FC36;
constexpr uint32_t PICTURE_FLAGS = 0x36;
constexpr uint32_t PICTURE_EFFECT = 2;

// Offset from the model to the camera of each angle, already scaled by
// the reference factor.
const float DIR_X[MODEL_IMPOSTOR_ANGLES] = {0.892399f,  0.369644f,  -0.369644f, -0.892399f,
                                           -0.892399f, -0.369644f, 0.369644f,  0.892399f};
// The order of both tables must match ImpostorOctant, which is given the opposite direction, from
// camera to model. A camera at +x and slightly -y sees the model along (-0.92, 0.38); that is
// octant 0, and entry 0 here is (0.892, -0.370).
const float DIR_Y[MODEL_IMPOSTOR_ANGLES] = {-0.369644f, -0.892399f, -0.892399f, -0.369644f,
                                           0.369644f,  0.892399f,  0.892399f,  0.369644f};

// One angle of a target set: where its picture is taken from, its cell on a sheet and how often it
// was wanted. Both handles belong to the target and are closed by FreeCell or ReleaseEverything. A
// zeroed target must read as having no cell.
struct ImpTarget {
  float camera[3];
  // Clock of the latest counted selection; uses counts the selections made at that same clock and
  // starts again at 1 when the clock differs.
  uint64_t lastUse;
  uint32_t uses;
  uint32_t width, height;
  HGrMaterial mtl;
  HGrTexture renderTarget;
  uint32_t status;
  float rect[4];  // left, top, right, bottom
  uint32_t largestFade;
};

// Pictures shared by the impostors that agree in geometry, skeleton, flag and facing octant. The
// position and facing are those of the impostor that first asked for the set; later sharers do not
// change them.
struct ImpTargetSet {
  uint32_t hash;
  ModelGeometry *geometry;
  ModelSkeleton *skel;
  uint32_t octant;
  uint32_t flag;
  uint32_t binaryOnly;
  // Number of impostors holding the set. Zero means the record waits on the free list, where its
  // geometry and skeleton pointers must no longer be followed.
  uint32_t count;
  // Place of the record in the manager's array. It stays the same when the record is recycled and
  // serves as the target id.
  uint32_t index;
  uint32_t numAngles;
  float position[3];
  float facing[3];
  float projRect[4];  // left, bottom, right, top of the view plane at depth
  float projDepth;
  ImpTarget targets[MODEL_IMPOSTOR_ANGLES];
  ImpTargetSet *nextFree;
  ImpTargetSet *nextHash;
};

struct ImpImpostor {
  HGrModel quad;
  // Material last put on the quad, kept only to compare against. It is not owned here, so it is
  // set to null or replaced but not closed.
  HGrMaterial current;
  uint32_t numAngles;
  uint32_t alpha;
  bool alphaSet;  // the first opacity call sets the colour whatever it is
  uint32_t targetId;
  float position[3];
  uint64_t lastClock;
  // -1 until the first ImpostorSelect, then 0 (model only) to IMP_FADE_TICKS (picture only).
  int32_t fade;
  float rotA[4], rotB[4];
  uint32_t index;
  ImpImpostor *nextFree;
};

// Ids are indices into the two arrays. Records are recycled through the free lists and stay in the
// arrays until the manager is destroyed, so an id can later name a different impostor or set.
struct ImpManager {
  ImpManager();
  ~ImpManager();

  uint32_t sheetWidth = IMP_SHEET_SIZE, sheetHeight = IMP_SHEET_SIZE;
  uint32_t enabled = 0;
  // Set when sheets are made or a cell is allocated; lets ImpostorTick skip the sheet work when
  // nothing was added since its last refresh.
  uint32_t dirty = 0;
  // Sheets with room, in order, and full ones.
  std::vector<HGrTextureSheet> freeSheets;
  std::vector<HGrTextureSheet> fullSheets;
  TArray<ImpImpostor *> impostors{64};
  TArray<ImpTargetSet *> sets{64};
  std::vector<ImpTargetSet *> slots;
  uint32_t hashed = 0;
  ImpImpostor *freeImpostors = nullptr;
  ImpTargetSet *freeSets = nullptr;
};

// White material a quad wears while it has no picture. FreeCell needs it to exist before any cell
// is given up.
HGrMaterial s_dummyMtl = nullptr;
// More than statistics: Rebalance takes the number of cells in use from IMP_COUNTER_TARGETS, so
// each allocation and release has to keep it exact.
uint32_t s_perfCounts[IMP_COUNTERS] = {};
// Holds the device's reset count as last seen, not a number of drawn frames.
uint32_t s_lastFrameCount = 0;
uint64_t s_lastRefresh = 0;

ImpManager &Mgr() {
  static ImpManager s_manager;
  return s_manager;
}

// One list reused by the picture renders. RenderCell empties it before and after use, so two
// pictures must not be built at the same time.
ModelRenderList &ModelArray() {
  static ModelRenderList s_modelArray(64);
  return s_modelArray;
}

void ReleaseEverything();

ImpManager::ImpManager() {
  slots.assign(HASH_SLOTS_FIRST, nullptr);
  // Entry 0 of both arrays is a placeholder, which lets id 0 mean none. The set still needs its
  // angle count, because Rebalance walks from entry 0 and asserts it; its reference count of 0
  // keeps it from ever getting a picture.
  auto *placeholder = new ImpTargetSet{};
  placeholder->numAngles = MODEL_IMPOSTOR_ANGLES;
  sets.Add(placeholder);
  impostors.Add(new ImpImpostor{});
}

ImpManager::~ImpManager() {
  ReleaseEverything();
  // Recycled records are still in the arrays, so walking the arrays deletes each record once and
  // the free lists need no pass of their own.
  for (uint32_t i = 0; i < impostors.Count(); ++i)
    delete impostors[i];
  for (uint32_t i = 0; i < sets.Count(); ++i)
    delete sets[i];
}

uint32_t DeviceCaps() {
  // Without a device the result is 0, so each capability test fails and no sheets are made.
  return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS) : 0;
}

ImpImpostor *Impostor(uint32_t id) {
  ImpManager &m = Mgr();
  ASSERT_MSG(id, "impostorId");
  ASSERT_MSG(id < m.impostors.Count(), "impostorId < m_impostors.Count()");
  return m.impostors[id];
}

ImpTargetSet *TargetSet(uint32_t id) {
  ImpManager &m = Mgr();
  ASSERT_MSG(id, "targetId");
  ASSERT_MSG(id < m.sets.Count(), "targetId < m_targetSetRef.Count()");
  return m.sets[id];
}

void Close(HHandle *handle) {
  if (*handle) {
    HandleClose(*handle);
    *handle = nullptr;
  }
}

void Normalize2(float *x, float *y) {
  float v[3] = {*x, *y, 0.0f};
  MathNormalize3(v);
  *x = v[0];
  *y = v[1];
}

// The octant of a horizontal forward, (0, 1) when it has none.
uint32_t FacingOctant(const float forward[3]) {
  float x = forward[0], y = forward[1];
  Normalize2(&x, &y);
  // The exact comparison catches a forward that points straight up or down. The replacement (0, 1)
  // falls in octant 2.
  if (x == 0.0f && y == 0.0f)
    y = 1.0f;
  return ImpostorOctant(x, y);
}

void Rotations(const float up[3], const float f[3], float a[4], float b[4]) {
  // The cross product of the horizontal up and forward measures the sideways lean, the dot product
  // below the lean along forward. Multiplying by the absolute value squares each but keeps its
  // sign: -0.6 becomes -0.36.
  float e = up[0] * f[1] - up[1] * f[0], se = e * std::fabs(e);
  float g = up[0] * f[0] + up[1] * f[1], sg = g * std::fabs(g);
  // Each rotation is (s, 1) divided by its own length, so it has unit length and the divisor is at
  // least 1. An upright model, up (0, 0, -1), gives (0, 0, 0, -1) twice. With up (0.6, 0, -0.8)
  // and forward (1, 0), sg is 0.36 and b becomes (0, 0.339, 0, -0.941). An up with positive z
  // swaps the two components.
  if (up[2] > 0.0f) {
    float ne = std::sqrt(1.0f + se * se), ng = std::sqrt(1.0f + sg * sg);
    const float ra[4] = {0.0f, -1.0f / ne, 0.0f, se / ne}, rb[4] = {0.0f, -1.0f / ng, 0.0f, sg / ng};
    memcpy(a, ra, sizeof(ra));
    memcpy(b, rb, sizeof(rb));
  } else {
    float ne = std::sqrt(se * se + 1.0f), ng = std::sqrt(sg * sg + 1.0f);
    const float ra[4] = {0.0f, se / ne, 0.0f, -1.0f / ne}, rb[4] = {0.0f, sg / ng, 0.0f, -1.0f / ng};
    memcpy(a, ra, sizeof(ra));
    memcpy(b, rb, sizeof(rb));
  }
}

//----------------------------------------------------------------------------
// Hash of target sets

uint32_t SetHash(const ModelGeometry *geometry, const ModelSkeleton *skel) {
  // The two references as they sit in memory, one after the other.
  uint8_t bytes[2 * sizeof(void *)];
  // The hash is made from addresses, so it holds only while both objects stay where they are and
  // differs between runs. Flag and octant are not part of it: sets that differ only in those share
  // a chain and are told apart in AcquireTargetSet.
  memcpy(bytes, &geometry, sizeof(void *));
  memcpy(bytes + sizeof(void *), &skel, sizeof(void *));
  return HashBytes(bytes, sizeof(bytes)) ^ 0x325d1eae;
}

// Address of the chain head for a hash; with 8 slots, hash 0x2D lands in slot 5. The address
// points into the vector and is void once HashAdd grows the table.
ImpTargetSet **Slot(uint32_t hash) {
  std::vector<ImpTargetSet *> &slots = Mgr().slots;
  return &slots[hash & (slots.size() - 1)];
}

void HashAdd(ImpTargetSet *set) {
  ImpManager &m = Mgr();
  // Grows when there would be more sets than slots: the ninth set turns 8 slots into 16. At the
  // maximum the table stays as it is and the chains get longer.
  if (m.hashed + 1 > m.slots.size() && m.slots.size() < HASH_SLOTS_MAX) {
    std::vector<ImpTargetSet *> old;
    // The new table must be in place before the loop, since Slot looks at the manager's current
    // one.
    old.swap(m.slots);
    m.slots.assign(old.size() * 2, nullptr);
    for (ImpTargetSet *head : old)
      for (ImpTargetSet *s = head, *next; s; s = next) {
        // The successor is read first because nextHash is overwritten when the set enters its new
        // chain.
        next = s->nextHash;
        ImpTargetSet **slot = Slot(s->hash);
        s->nextHash = *slot;
        *slot = s;
      }
  }
  // Looked up only now, as growing moves the slots and changes the mask.
  ImpTargetSet **slot = Slot(set->hash);
  set->nextHash = *slot;
  *slot = set;
  ++m.hashed;
}

void HashRemove(ImpTargetSet *set) {
  // Walks the links rather than the sets, so the head of a chain is unlinked like any other
  // member. A set that is not found leaves the count alone.
  for (ImpTargetSet **link = Slot(set->hash); *link; link = &(*link)->nextHash)
    if (*link == set) {
      *link = set->nextHash;
      set->nextHash = nullptr;
      --Mgr().hashed;
      return;
    }
}

//----------------------------------------------------------------------------
// Sheets and cells

void MoveFullSheets() {
  ImpManager &m = Mgr();
  for (size_t i = 0; i < m.freeSheets.size();) {
    ASSERT_MSG(m.freeSheets[i], "(*curr).sheet");
    // The index stays put after an erase, because the next sheet has moved into this place.
    if (GrTextureSheetIsFull(m.freeSheets[i])) {
      m.fullSheets.push_back(m.freeSheets[i]);
      m.freeSheets.erase(m.freeSheets.begin() + (long)i);
    } else {
      ++i;
    }
  }
}

void MoveRoomySheets() {
  ImpManager &m = Mgr();
  for (size_t i = 0; i < m.fullSheets.size();) {
    if (!GrTextureSheetIsFull(m.fullSheets[i])) {
      // A sheet that regains room goes to the end of the list, so AllocateCell tries the others
      // before it.
      m.freeSheets.push_back(m.fullSheets[i]);
      m.fullSheets.erase(m.fullSheets.begin() + (long)i);
    } else {
      ++i;
    }
  }
}

// Looks only at the list of sheets with room. After cells are freed on a full sheet,
// MoveRoomySheets has to run before that space is seen here.
bool Room(uint32_t width, uint32_t height) {
  for (HGrTextureSheet sheet : Mgr().freeSheets)
    if (GrTextureSheetCanFit(sheet, Coord2u(width, height)))
      return true;
  return false;
}

// Used both when a cell is counted and when it is taken off again, so a target's size must not
// change while it has a cell.
uint32_t SizeCounter(const ImpTarget &t) {
  if (t.width == 32 && t.height == 32)
    return IMP_COUNTER_CELLS_32;
  if (t.width == 64 && t.height == 64)
    return IMP_COUNTER_CELLS_64;
  return IMP_COUNTER_CELLS_OTHER;
}

// Takes a cell from the first sheet that accepts the size. On failure the target is untouched. On
// success it has a texture but no material yet: RenderCell must follow before the cell can be
// shown.
bool AllocateCell(uint32_t targetId, uint32_t angle) {
  ImpManager &m = Mgr();
  ImpTargetSet *set = TargetSet(targetId);
  ImpTarget &t = set->targets[angle];
  ASSERT_MSG(t.status == IMP_STATUS_NOT_AVAILABLE,
             "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
  for (HGrTextureSheet sheet : m.freeSheets) {
    Rect2u rect = {};
    HGrTexture texture = GrTextureSheetAdd(sheet, Coord2u(t.width, t.height), &rect);
    if (!texture)
      continue;
    ASSERT_MSG(!t.renderTarget, "!impostor->renderTarget");
    t.renderTarget = texture;
    // Texels become fractions of the sheet: 64 to 128 on a sheet 1024 wide is 0.0625 to 0.125.
    // This relies on sheetWidth and sheetHeight being the size the sheets were created with.
    t.rect[0] = (float)rect.x0 / (float)m.sheetWidth;
    t.rect[1] = (float)rect.y0 / (float)m.sheetHeight;
    t.rect[2] = (float)rect.x1 / (float)m.sheetWidth;
    t.rect[3] = (float)rect.y1 / (float)m.sheetHeight;
    t.status = IMP_STATUS_ALLOCATED;
    ++s_perfCounts[SizeCounter(t)];
    ++s_perfCounts[set->binaryOnly ? IMP_COUNTER_BINARY_CELLS : IMP_COUNTER_OTHER_CELLS];
    ++s_perfCounts[IMP_COUNTER_TARGETS];
    m.dirty = 1;
    return true;
  }
  return false;
}

void FreeCell(uint32_t targetId, uint32_t angle) {
  ImpManager &m = Mgr();
  ImpTargetSet *set = TargetSet(targetId);
  ImpTarget &t = set->targets[angle];
  ASSERT_MSG(t.renderTarget, "m_targetSetRef[targetId]->targets[angle].renderTarget");
  ASSERT_MSG(s_perfCounts[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
  ASSERT_MSG(s_dummyMtl, "s_dummyMtl");
  // The quads must let go of the picture before its material is closed. The test is by set, not by
  // angle, so impostors showing another angle turn white too; their next ImpostorSelect sees the
  // difference and puts the right material back.
  for (uint32_t i = 1; i < m.impostors.Count(); ++i) {
    ImpImpostor *imp = m.impostors[i];
    if (imp->targetId == targetId && imp->quad && imp->current != s_dummyMtl) {
      GrModelSetMaterial(imp->quad, s_dummyMtl);
      imp->current = s_dummyMtl;
    }
  }
  Close(&t.mtl);
  Close(&t.renderTarget);
  t.status = IMP_STATUS_NOT_AVAILABLE;
  t.uses = 0;
  --s_perfCounts[SizeCounter(t)];
  --s_perfCounts[set->binaryOnly ? IMP_COUNTER_BINARY_CELLS : IMP_COUNTER_OTHER_CELLS];
  --s_perfCounts[IMP_COUNTER_TARGETS];
}

HGrMaterial WhiteMaterial() {
  HGrTexture white = GrBuildSolidTexture(0xFFFFFFFF);
  const uint32_t op = 0, flags = 0x12;
  HGrMaterial mtl = GrMaterialCreate(1, &white, &op, &flags, nullptr, nullptr, 0, 0);
  // Only the material is handed out. The caller owns it and has to close it.
  HandleClose(white);
  return mtl;
}

void CreateSheets(uint32_t count, uint32_t width, uint32_t height) {
  ImpManager &m = Mgr();
  ASSERT_MSG(m.freeSheets.empty(), "!m_freeSheetCount");
  // Without the capability enabled stays 0, and DecideProc then turns down each request without
  // looking at the impostor.
  if (!(DeviceCaps() & IMP_CAP_SHEETS))
    return;
  m.sheetWidth = width;
  m.sheetHeight = height;
  m.enabled = 1;
  m.dirty = 1;
  std::vector<HGrTexture> textures;
  for (uint32_t i = 0; i < count; ++i) {
    HGrTextureSheet sheet = GrTextureSheetCreate(Coord2u(width, height));
    m.freeSheets.push_back(sheet);
    textures.push_back(GrTextureSheetGetTexture(sheet));
  }
  // The device is told of the sheet textures all at once; the handles gathered for the call are
  // closed right after it.
  GrDeviceUseTextures(nullptr, count, textures.data());
  for (HGrTexture t : textures)
    HandleClose(t);
  if (!s_dummyMtl)
    s_dummyMtl = WhiteMaterial();
}

//----------------------------------------------------------------------------
// Pictures

// Renders the picture of one angle of a set into its cell and makes the
// cell's material.
void RenderCell(uint32_t targetId, uint32_t angle) {
  ASSERT_MSG(targetId != 0, "targetId != 0");
  ImpTargetSet *set = TargetSet(targetId);
  ImpTarget &t = set->targets[angle];
  ASSERT_MSG(t.status != IMP_STATUS_NOT_AVAILABLE,
             "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");

  // A separate model is posed just for the picture. It is not deleted here; closing its record at
  // the end lets it go.
  CModel *model = new CModel();
  ModelConstruct(model, set->skel, set->geometry, PICTURE_FLAGS | set->flag, set->position);
  ModelBuild(model);
  HModel picture = ModelCreateRecord(model);
  static const float UP[3] = {0.0f, 0.0f, -1.0f};
  ModelSetPosition(picture, set->position, set->facing, UP);
  ModelPlaySequence(picture, PICTURE_SEQUENCE, 2);

  // The frame's own projection and view are pushed here and popped at the end, as a picture can be
  // drawn from ImpostorSelect in the middle of a frame's work.
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  // One rectangle serves all eight angles: the cameras stand at the same height and horizontal
  // distance as the eye in Projection.
  GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, set->projRect, set->projDepth);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  const float target[3] = {set->position[0], set->position[1], set->position[2] + LOOK_AT_HEIGHT};
  GrTransformLookAt(GR_TRANSFORM_VIEW, t.camera, target, UP);

  ModelRenderList &models = ModelArray();
  models.Trunc(0);
  ModelRender(picture, 0.0f, &models, 0);
  // A model that queues nothing (its materials still loading) leaves the
  // cell cleared; the next restore or rebalance draws it again.
  if (models.Count())
    GrModelsSetView(models.Count(), models.Ptr());
  ASSERT_MSG(t.renderTarget, "tex");
  // From here to the restore below the device state is changed for the picture: target, haze,
  // debug mode and viewport. An early return in between would leave it that way.
  GrDeviceSetRenderTarget(nullptr, t.renderTarget, true);
  GrDevicePushHaze(nullptr);
  // All four bytes are 0, alpha included, so whatever the model does not cover keeps zero alpha.
  const uint32_t black = 0;
  GrDeviceSetHaze(nullptr, &black, 0.0f, 0.0f);
  GrDeviceSetHazeHeight(nullptr, 0.0f, 0.0f);
  uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
  if (debugMode != 1)
    GrDeviceSetDebugMode(nullptr, 0);
  // The viewport counts y from the bottom: the picture sits mirrored in the
  // sheet, which the quad's texture transform undoes.
  GrDeviceSetViewport(nullptr, GrViewport{t.rect[0], t.rect[1], t.rect[2], t.rect[3]});
  GrDeviceClear(nullptr, 1 | 2, &black);
  auto draw = [&models] {
    if (models.Count())
      GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(nullptr);
  };
  // With the capability, a set without layered materials is drawn once with the effect on. Any
  // other set is drawn plain and then a second time with the effect, over the first pass, as
  // nothing is cleared in between.
  if (DeviceCaps() & IMP_CAP_EFFECT_PICTURES) {
    if (set->binaryOnly) {
      ModelAddEffect(picture, PICTURE_EFFECT);
      draw();
    } else {
      draw();
      ModelAddEffect(picture, PICTURE_EFFECT);
      // Emptied so that the entries of the first pass are not drawn again with those of the
      // second.
      models.Trunc(0);
      ModelRender(picture, 0.0f, &models, 0);
      if (models.Count())
        GrModelsSetView(models.Count(), models.Ptr());
      draw();
    }
  } else {
    draw();
  }
  GrDeviceSetRenderTarget(nullptr, nullptr, true);
  GrDeviceSetViewport(nullptr, GrViewport{0.0f, 0.0f, 1.0f, 1.0f});
  GrDevicePopHaze(nullptr);
  GrDeviceSetDebugMode(nullptr, debugMode);
  ++s_perfCounts[IMP_COUNTER_IMAGES];
  models.Trunc(0);

  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
  HandleClose(picture);

  // A new material would overwrite the old handle, so callers redrawing a cell close it first, as
  // ImpostorTick does.
  ASSERT_MSG(!t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
  ModelBuiltinBlob blob = ImpBuiltinBlob(IMP_BLOB_MATERIAL);
  const uint32_t transform = 0;
  t.mtl = GrMaterialCreateFromData(blob.bytes, blob.data, 1, &t.renderTarget, 1, &transform, 0);
}

//----------------------------------------------------------------------------
// Target sets

void Projection(ImpTargetSet *set) {
  const ModelCylinder &c = set->skel->desc.cylinders[0];
  float d = set->skel->desc.impostorDistance;
  float corners[8][3];
  // The eight corners of a box around the cylinder, one bit of i per axis. Heights are negated
  // because up is -z. The box faces the eye, and a cylinder looks the same from each side, so the
  // result holds for the other angles.
  for (uint32_t i = 0; i < 8; ++i) {
    corners[i][0] = (i & 1) ? c.radius : -c.radius;
    corners[i][1] = (i & 2) ? c.radius : -c.radius;
    corners[i][2] = (i & 4) ? -c.top : -c.bottom;
  }
  const float eye[3] = {REFERENCE * d, 0.0f, LOOK_AT_HEIGHT + CAMERA_OFFSET};
  const float target[3] = {0.0f, 0.0f, LOOK_AT_HEIGHT};
  const float up[3] = {0.0f, 0.0f, -1.0f};
  // The world stack only serves as a place to build the view matrix; its former top comes back
  // with the pop.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformLookAt(GR_TRANSFORM_WORLD, eye, target, up);
  GrTransformPoints(GR_TRANSFORM_WORLD, false, 8, corners);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  // The plane is laid through the corner farthest from the eye.
  float depth = corners[0][2];
  for (uint32_t i = 1; i < 8; ++i)
    depth = std::max(depth, corners[i][2]);
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (uint32_t i = 0; i < 8; ++i) {
    // Slides each corner along its line of sight onto that plane. With depth 500, a corner at z =
    // 400 and x = 20 has k = 1.25 and lands at x = 25. This needs the corners in front of the eye,
    // with z above 0.
    float k = depth / corners[i][2];
    float x = corners[i][0] * k, y = corners[i][1] * k;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  set->projRect[0] = minX;
  set->projRect[1] = minY;
  set->projRect[2] = maxX;
  set->projRect[3] = maxY;
  set->projDepth = depth;
}

void CellSize(const ModelCylinder &c, uint32_t *width, uint32_t *height) {
  float h = std::fabs(c.top - c.bottom);
  // Radius 40 and height 80 give 32x32. Beyond that the larger side is 64 and a long shape halves
  // the other: radius 50 and height 20 give 64x32, radius 10 and height 120 give 32x64.
  if (c.radius <= 45.0f && h <= 90.0f) {
    *width = *height = 32;
    return;
  }
  *width = *height = 64;
  if (c.radius > 2.0f * h)
    *height = 32;
  else if (h > 4.0f * c.radius)
    *width = 32;
}

// Points the impostor at a matching set, or makes one. It does not release a set the impostor
// already holds; the caller must do that first. No cell is taken here: that waits until
// ImpostorSelect wants an angle.
void AcquireTargetSet(ImpImpostor *imp, ModelGeometry *geometry, ModelSkeleton *skel,
                      const float position[3], const float forward[3], uint32_t flag) {
  ImpManager &m = Mgr();
  uint32_t octant = FacingOctant(forward);
  uint32_t hash = SetHash(geometry, skel);
  for (ImpTargetSet *s = *Slot(hash); s; s = s->nextHash) {
    if (s->hash == hash && s->geometry == geometry && s->skel == skel && s->flag == flag &&
        s->octant == octant) {
      ASSERT_MSG(s->count, "existing->count");
      ASSERT_MSG(s->skel == skel, "existing->skel == skel");
      ++s->count;
      imp->targetId = s->index;
      return;
    }
  }
  // The index of a recycled record is read before the record is wiped below, then stored again.
  ImpTargetSet *set = m.freeSets;
  uint32_t index;
  if (set) {
    m.freeSets = set->nextFree;
    index = set->index;
  } else {
    set = new ImpTargetSet;
    index = m.sets.Add(set);
  }
  *set = ImpTargetSet{};
  set->hash = hash;
  set->geometry = geometry;
  set->skel = skel;
  set->octant = octant;
  set->flag = flag;
  set->count = 1;
  // True when the geometry has no layered materials; it decides how RenderCell applies the effect
  // and which counter a cell goes to.
  set->binaryOnly = geometry->desc.m_layeredMtls.mtlCount == 0;
  set->index = index;
  ASSERT_MSG(imp->numAngles, "m_impostors[impostorId]->numAngles");
  set->numAngles = imp->numAngles;
  memcpy(set->position, position, sizeof(set->position));
  // The facing is the impostor's real one, not the middle of its octant, so later sharers may see
  // a picture turned by up to nearly 45 degrees from their own facing.
  set->facing[0] = forward[0];
  set->facing[1] = forward[1];
  set->facing[2] = 0.0f;
  MathNormalize3(set->facing);
  if (set->facing[0] == 0.0f && set->facing[1] == 0.0f)
    set->facing[1] = 1.0f;
  Projection(set);
  uint32_t w, h;
  CellSize(skel->desc.cylinders[0], &w, &h);
  float d = skel->desc.impostorDistance;
  for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
    ImpTarget &t = set->targets[k];
    // The table already holds the reference factor. With a distance of 1000, angle 0 stands at
    // +892.4 and -369.6, which is 965.9 away horizontally.
    t.camera[0] = position[0] + d * DIR_X[k];
    t.camera[1] = position[1] + d * DIR_Y[k];
    t.camera[2] = position[2] + LOOK_AT_HEIGHT + CAMERA_OFFSET;
    t.width = w;
    t.height = h;
  }
  HashAdd(set);
  imp->targetId = index;
}

void ReleaseTargetSet(uint32_t targetId) {
  ImpManager &m = Mgr();
  ImpTargetSet *set = TargetSet(targetId);
  ASSERT_MSG(set->count, "count");
  // Only the last holder gives up the cells and the record.
  if (--set->count)
    return;
  for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k)
    if (set->targets[k].renderTarget)
      FreeCell(targetId, k);
  // Needed after the cells are freed, or sheets on the full list would stay hidden from Room and
  // AllocateCell.
  MoveRoomySheets();
  HashRemove(set);
  set->nextFree = m.freeSets;
  m.freeSets = set;
}

//----------------------------------------------------------------------------
// The quad

void CreateQuad(ImpImpostor *imp) {
  // Safe to call again at each use: ReleaseEverything drops the quads but keeps the impostors, and
  // the next call builds the quad anew.
  if (imp->quad)
    return;
  ImpManager &m = Mgr();
  ASSERT_MSG(imp->targetId, "id");
  ASSERT_MSG(imp->targetId < m.sets.Count(), "id < m_targetSetRef.Count()");
  ImpTargetSet *set = m.sets[imp->targetId];
  const ModelCylinder &c = set->skel->desc.cylinders[0];
  // Brings the rectangle from the plane at projDepth to the model's axis. With distance 1000 and
  // depth 1100 the factor is 965.9 / 1100 = 0.878, so an edge at -50 moves to -43.9.
  float s = set->skel->desc.impostorDistance * REFERENCE / set->projDepth;
  float left = s * set->projRect[0], right = s * set->projRect[2];
  // Middle of the cylinder, negated because up is -z: bottom 0 and top 100 give -50. So mid - h is
  // the upper edge of the quad.
  float mid = (-c.bottom - c.top) / 2.0f;
  float h = s * (set->projRect[3] - set->projRect[1]) / 2.0f;
  const float vertices[4][5] = {{left, 0.0f, mid - h, 1.0f, 1.0f},
                                {right, 0.0f, mid - h, 0.0f, 1.0f},
                                {left, 0.0f, mid + h, 1.0f, 0.0f},
                                {right, 0.0f, mid + h, 0.0f, 0.0f}};
  static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
  HGrGeoset geoset =
      GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, INDICES, 0);
  HGrMaterial own = s_dummyMtl ? nullptr : WhiteMaterial();
  HGrMaterial mtl = s_dummyMtl ? s_dummyMtl : own;
  imp->quad = GrModelCreate(1, &geoset, &mtl, nullptr, nullptr);
  ASSERT_MSG(imp->quad, "grImpostor");
  imp->current = mtl;
  // A new quad has none of the earlier colour, so the next ImpostorSetOpacity must set it even if
  // the alpha is unchanged.
  imp->alphaSet = false;
  HandleClose(geoset);
  if (own)
    HandleClose(own);
  GrModelSetLayer(imp->quad, 3);
  uint32_t fileId = ExtractArchiveFileId(set->skel->m_name.c_str(), nullptr);
  GrModelSetDebugId(imp->quad, fileId | 0xC0000000u);
}

//----------------------------------------------------------------------------
// Refresh

struct RebalanceEntry {
  uint32_t priority;
  uint32_t setId;
  uint32_t angle;
};

// The partition sort of the model layer with its comparisons reversed:
// descending by priority.
void SortDescending(std::vector<RebalanceEntry> *v) {
  // The loop below assumes at least one element to take as pivot.
  if (v->size() < 2)
    return;
  std::vector<std::pair<size_t, size_t>> stack;
  size_t lo = 0, hi = v->size();
  for (;;) {
    std::swap((*v)[lo], (*v)[lo + (hi - lo) / 2]);
    uint32_t pivot = (*v)[lo].priority;
    size_t i = lo, j = hi;
    for (;;) {
      ++i;
      // Both scans step over values equal to the pivot. If all are equal, i runs to hi and j to
      // lo, both parts come out empty and the range is done in one pass. Equal priorities do not
      // keep their order.
      while (i < hi && (*v)[i].priority >= pivot)
        ++i;
      --j;
      while (j > lo && (*v)[j].priority <= pivot)
        --j;
      if (j < i)
        break;
      std::swap((*v)[i], (*v)[j]);
    }
    std::swap((*v)[lo], (*v)[j]);
    std::pair<size_t, size_t> left(lo, j), right(i, hi);
    // The larger part is put aside and the smaller one sorted at once, so the stack holds at most
    // about log2 of the entry count.
    std::pair<size_t, size_t> larger = j - lo >= hi - i ? left : right;
    std::pair<size_t, size_t> smaller = j - lo >= hi - i ? right : left;
    if (larger.second - larger.first > 1)
      stack.push_back(larger);
    if (smaller.second - smaller.first > 1) {
      lo = smaller.first;
      hi = smaller.second;
      continue;
    }
    if (stack.empty())
      return;
    lo = stack.back().first;
    hi = stack.back().second;
    stack.pop_back();
  }
}

void Rebalance(uint64_t clock) {
  ImpManager &m = Mgr();
  std::vector<RebalanceEntry> entries;
  // Takes in all sets, the placeholder and released ones too, with eight entries each; those
  // without holders get priority 0.
  for (uint32_t id = 0; id < m.sets.Count(); ++id) {
    ImpTargetSet *set = m.sets[id];
    ASSERT_MSG(set->numAngles == MODEL_IMPOSTOR_ANGLES,
               "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
    for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
      const ImpTarget &t = set->targets[k];
      // Only uses counted at exactly this clock matter. A target last wanted at an earlier clock
      // ranks with the unused ones.
      uint32_t priority = (t.lastUse == clock && set->count) ? t.uses : 0;
      entries.push_back({priority, id, k});
    }
  }
  SortDescending(&entries);
  auto hasCell = [&m](const RebalanceEntry &e) {
    return m.sets[e.setId]->targets[e.angle].status != IMP_STATUS_NOT_AVAILABLE;
  };
  // Copied before any cell is freed, because FreeCell lowers the counter. It stands for how many
  // pictures the sheets were holding, so the first T entries are the ones that deserve a cell.
  const size_t T = s_perfCounts[IMP_COUNTER_TARGETS];
  size_t pos = entries.size();
  // First gives up the unused cells ranked beyond T, from the end. If no used entry is left beyond
  // T, that is all there is to do.
  while (pos > T && entries[pos - 1].priority == 0) {
    --pos;
    if (hasCell(entries[pos]))
      FreeCell(entries[pos].setId, entries[pos].angle);
  }
  MoveRoomySheets();
  if (pos <= T || T <= 1)
    return;
  // Donors are taken from the least used end, down to position T.
  size_t donor = entries.size();
  // With T = 10 and 24 entries, positions 0 to 8 may receive a cell and positions 23 down to 10
  // may give one. The donor position only moves down, so no entry is asked twice.
  for (size_t p = 0; p + 1 < T; ++p) {
    const RebalanceEntry &e = entries[p];
    // A released set's geometry may be gone: it never gets a picture.
    if (!e.setId || !m.sets[e.setId]->count || hasCell(e))
      continue;
    // Cell sizes differ, so one donor may not be enough: cells are freed until the wanted size
    // fits or the donors run out.
    for (;;) {
      if (donor <= T)
        return;
      --donor;
      const RebalanceEntry &d = entries[donor];
      if (hasCell(d))
        FreeCell(d.setId, d.angle);
      MoveRoomySheets();
      if (AllocateCell(e.setId, e.angle)) {
        RenderCell(e.setId, e.angle);
        MoveFullSheets();
        break;
      }
    }
  }
}

void ReleaseEverything() {
  ImpManager &m = Mgr();
  // Only device objects are dropped. The sets, impostors and their ids stay valid, and quads and
  // cells can be made again later.
  for (uint32_t id = 0; id < m.sets.Count(); ++id)
    for (ImpTarget &t : m.sets[id]->targets) {
      Close(&t.mtl);
      Close(&t.renderTarget);
      t.status = IMP_STATUS_NOT_AVAILABLE;
    }
  for (uint32_t i = 0; i < m.impostors.Count(); ++i) {
    Close(&m.impostors[i]->quad);
    m.impostors[i]->current = nullptr;
  }
  for (HGrTextureSheet sheet : m.freeSheets)
    HandleClose(sheet);
  for (HGrTextureSheet sheet : m.fullSheets)
    HandleClose(sheet);
  m.freeSheets.clear();
  m.fullSheets.clear();
  // The cell counters must go to 0 along with the cells. The count of drawn pictures is left,
  // since ImpostorTick restarts it.
  for (uint32_t c = 0; c < IMP_COUNTERS; ++c)
    if (c != IMP_COUNTER_IMAGES)
      s_perfCounts[c] = 0;
  m.enabled = 0;
  Close(&s_dummyMtl);
}

//----------------------------------------------------------------------------
// The model layer's hooks

uint32_t IdOf(const void *impostor) {
  // The model's impostor field carries the id itself, cast to a pointer, and must not be
  // dereferenced. Null is id 0.
  return (uint32_t)(uintptr_t)impostor;
}

void *CreateProc(CModel *model, uint32_t numAngles, uint32_t flag) {
  uint32_t id = ImpostorCreate(model->m_geom, model->m_skel, model->position, model->forward,
                               model->up, numAngles, flag);
  return (void *)(uintptr_t)id;
}
void DestroyProc(void *impostor) {
  ImpostorDestroy(IdOf(impostor));
}
void MoveProc(void *impostor, const float position[3], const float forward[3],
              const float up[3]) {
  ImpostorMove(IdOf(impostor), position, forward, up);
}

bool DecideProc(CModel *model, const float *camera, float switchDist2, uint64_t clock,
                uint32_t renderFlags, bool *hold, int32_t *fadeState) {
  uint32_t id = IdOf(model->impostor);
  // The fade of -1 is the same value an impostor has before its first selection.
  if (!Mgr().enabled) {
    *hold = false;
    *fadeState = -1;
    return false;
  }
  uint32_t engaged = 0;
  bool show = ImpostorSelect(id, camera, switchDist2, clock, renderFlags, &engaged) != 0;
  *hold = engaged != 0;
  *fadeState = ImpostorGetFade(id);
  return show;
}
HGrModel ModelProc(CModel *model) {
  return ImpostorGetModel(IdOf(model->impostor));
}
void PlaceProc(CModel *model, const float *billboard, const float *, const float dir[2],
               float scale) {
  // The quad faces the camera as the picture's camera faced the model.
  ImpostorPlace(IdOf(model->impostor), billboard, dir, &scale);
}
bool FadeProc(CModel *model, uint32_t target, uint32_t *alpha) {
  uint8_t modelAlpha = 0;
  uint32_t complete = ImpostorSetOpacity(IdOf(model->impostor), (float)target, &modelAlpha);
  *alpha = modelAlpha;
  // The hook reports the opposite of ImpostorSetOpacity: true while the model still has to be
  // drawn along with the picture's fade.
  return !complete;
}
int32_t FadeStateProc(CModel *model) {
  return ImpostorGetFade(IdOf(model->impostor));
}

// Installs the hooks while this file's statics are initialised. ImpostorInstall does not touch
// Mgr, so the manager is not created by it.
[[maybe_unused]] const bool s_installed = (ImpostorInstall(), true);

}  // namespace

//============================================================================
// Public calls
//============================================================================

uint32_t ImpostorOctant(float x, float y) {
  // Picks one of eight 45 degree sectors from the signs and the larger component, so the length
  // does not matter. (0.6, 0.8) gives 2 and (-0.9, 0.1) gives 0. A tie goes to the y branch, and
  // (0, 0) gives 5. The numbers must stay in step with DIR_X and DIR_Y.
  if (std::fabs(x) <= std::fabs(y)) {
    if (y > 0.0f)
      return x >= 0.0f ? 2 : 1;
    return x >= 0.0f ? 5 : 6;
  }
  if (y > 0.0f)
    return x >= 0.0f ? 3 : 0;
  return x >= 0.0f ? 4 : 7;
}

uint32_t ImpostorCreate(ModelGeometry *geometry, ModelSkeleton *skeleton, const float position[3],
                        const float forward[3], const float up[3], uint32_t numAngles,
                        uint32_t flag) {
  ImpManager &m = Mgr();
  float f[3] = {forward[0], forward[1], 0.0f};
  MathNormalize3(f);
  ImpImpostor *imp = m.freeImpostors;
  uint32_t index;
  // As with sets, the index of a recycled record is taken before the record is reset.
  if (imp) {
    m.freeImpostors = imp->nextFree;
    index = imp->index;
  } else {
    imp = new ImpImpostor;
    index = m.impostors.Add(imp);
  }
  ASSERT_MSG(index, "newIndex");
  *imp = ImpImpostor{};
  imp->index = index;
  imp->numAngles = numAngles;
  memcpy(imp->position, position, sizeof(imp->position));
  imp->lastClock = UINT64_MAX;
  imp->fade = -1;
  Rotations(up, f, imp->rotA, imp->rotB);
  // Must come before CreateQuad, which sizes the quad from the set.
  AcquireTargetSet(imp, geometry, skeleton, position, f, flag);
  CreateQuad(imp);
  return index;
}

uint32_t ImpostorDestroy(uint32_t impostorId) {
  if (!impostorId)
    return 0;
  ImpManager &m = Mgr();
  ImpImpostor *imp = Impostor(impostorId);
  ASSERT_MSG(imp->index == impostorId, "m_impostors[impostorId]->index == impostorId");
  // Done while the quad still exists, since FreeCell may have to change its material.
  ReleaseTargetSet(imp->targetId);
  Close(&imp->quad);
  imp->current = nullptr;
  // With id 0 the record no longer matches any set in FreeCell's scan while it waits on the free
  // list.
  imp->targetId = 0;
  imp->nextFree = m.freeImpostors;
  m.freeImpostors = imp;
  return 1;
}

uint32_t ImpostorSelect(uint32_t impostorId, const float *camera, float switchDist2,
                        uint64_t clock, uint32_t flags, uint32_t *engaged) {
  ImpImpostor *imp = Impostor(impostorId);
  ImpTargetSet *set = TargetSet(imp->targetId);
  ASSERT_MSG(engaged, "status");
  float dx = imp->position[0] - camera[0], dy = imp->position[1] - camera[1],
        dz = imp->position[2] - camera[2];
  float dist2 = dx * dx + dy * dy + dz * dz;
  float len2 = dx * dx + dy * dy;
  float dir[2] = {dx, dy};
  // MathRecipSqrt replaces the squared length by its inverse root: (3, 4) has 25, which becomes
  // 0.2 and gives (0.6, 0.8). A zero or infinite length is skipped; the octant depends only on
  // signs and proportions.
  if (len2 > 0.0f && std::isfinite(len2)) {
    MathRecipSqrt(&len2);
    dir[0] *= len2;
    dir[1] *= len2;
  }
  uint32_t angle = ImpostorOctant(dir[0], dir[1]);
  ASSERT_MSG(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
  ImpTarget &t = set->targets[angle];
  uint32_t status = t.status;
  bool room = Room(t.width, t.height);
  bool far = dist2 >= switchDist2;
  // The picture can be used only beyond the switch distance, and only if it exists or a sheet can
  // still take a cell of its size.
  bool use = far && (room || status == IMP_STATUS_ALLOCATED);

  // The first selection starts at one end of the fade, so a model that appears far away shows its
  // picture at once.
  if (imp->fade == -1) {
    imp->lastClock = clock;
    imp->fade = use ? (int32_t)IMP_FADE_TICKS : 0;
  }
  if (!(flags & IMP_SELECT_NO_FADE)) {
    // A clock set back counts as no time passed.
    int64_t step = (int64_t)(clock - imp->lastClock);
    // A clock going from 100 to 90 gives -10, which becomes 0. The upper bound keeps a long pause
    // within one full fade and the sum below within 32 bits.
    step = std::clamp<int64_t>(step, 0, IMP_FADE_TICKS);
    int64_t fade = imp->fade + (use ? step : -step);
    imp->lastClock = clock;
    imp->fade = (int32_t)std::clamp<int64_t>(fade, 0, IMP_FADE_TICKS);
  }
  // Leaves engaged as the caller set it, so the caller has to start it at 0.
  if ((flags & IMP_SELECT_NEAR_IS_NONE) && !far)
    return 0;
  // Wants are counted even for an angle without a cell; that is how Rebalance learns which missing
  // pictures are in demand.
  if (!(flags & IMP_SELECT_NO_FADE) && (far || imp->fade != 0)) {
    if (t.lastUse == clock) {
      ++t.uses;
    } else {
      t.lastUse = clock;
      t.uses = 1;
      t.largestFade = 0;
    }
    t.largestFade = std::max(t.largestFade, (uint32_t)imp->fade);
  }
  *engaged = 1;
  // The impostor is engaged but cannot be shown, as there is neither a picture nor room for one.
  if (status == IMP_STATUS_NOT_AVAILABLE && !room)
    return 0;
  CreateQuad(imp);
  if (t.status == IMP_STATUS_NOT_AVAILABLE && AllocateCell(imp->targetId, angle))
    RenderCell(imp->targetId, angle);
  ASSERT_MSG(t.mtl, "mtl");
  // Differs when the angle changed or FreeCell put the white material on. The texture transform
  // belongs to the cell, so it is renewed together with the material.
  if (imp->current != t.mtl) {
    GrModelSetSubmodelMaterial(imp->quad, 0, t.mtl);
    imp->current = t.mtl;
    float left = t.rect[0] + INSET, top = t.rect[1] + INSET;
    float right = t.rect[2] - INSET, bottom = t.rect[3] - INSET;
    // Scale and shift map the quad's 0 to 1 onto the cell, with v reversed. For a cell from 0.25
    // to 0.5 in height, top is 0.256 and bottom 0.494, so v = 0 reads 0.744 and v = 1 reads 0.506.
    const float shift[3] = {left, 1.0f - top, 0.0f};
    const float scale[3] = {right - left, -(bottom - top), 1.0f};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(imp->quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
  return 1;
}

int32_t ImpostorGetFade(uint32_t impostorId) {
  return Impostor(impostorId)->fade;
}

HGrModel ImpostorGetModel(uint32_t impostorId) {
  return Impostor(impostorId)->quad;
}

void ImpostorPlace(uint32_t impostorId, const float *rows, const float dir[2], const float *scale) {
  ImpImpostor *imp = Impostor(impostorId);
  float r[3][4];
  // Takes the three axes of the billboard and replaces the fourth value of each row with the
  // impostor's own position.
  for (uint32_t i = 0; i < 3; ++i) {
    memcpy(r[i], rows + 4 * i, 3 * sizeof(float));
    r[i][3] = imp->position[i];
  }
  // The current world transform is overwritten and not pushed, so callers that need it have to
  // save it.
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r[0], r[1], r[2]);
  float a[4];
  memcpy(a, imp->rotA, sizeof(a));
  if (dir[1] > 0.0f)
    a[1] = -a[1];
  float q0[4], q1[4], q2[4];
  // dir has unit length, so the square is a weight from 0 to 1: (0.6, 0.8) gives 0.64. The blend
  // follows the camera round the model; the sign change above turns rotA the other way when seen
  // from the opposite side.
  ModelQuatBlendToMatrix(imp->rotB, a, dir[1] * dir[1], q0, q1, q2);
  GrTransformMultiply(GR_TRANSFORM_WORLD, q0, q1, q2);
  if (*scale != 1.0f)
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, *scale);
  CreateQuad(imp);
  GrModelSetTransform(imp->quad, 0);
}

void ImpostorMove(uint32_t impostorId, const float position[3], const float forward[3],
                  const float up[3]) {
  if (!impostorId)
    return;
  ImpImpostor *imp = Impostor(impostorId);
  memcpy(imp->position, position, sizeof(imp->position));
  ASSERT_MSG(imp->targetId, "targetId");
  ImpTargetSet *set = TargetSet(imp->targetId);
  float f[3] = {forward[0], forward[1], 0.0f};
  MathNormalize3(f);
  // Within the same octant only the position changes; the set and both rotations stay as they
  // were.
  if (FacingOctant(f) == set->octant)
    return;
  // Copied first because the release may put this very record at the head of the free list, and
  // the acquire then wipes and reuses it. The quad can stay: its size depends only on the
  // skeleton.
  ModelGeometry *geometry = set->geometry;
  ModelSkeleton *skel = set->skel;
  uint32_t flag = set->flag;
  ReleaseTargetSet(imp->targetId);
  AcquireTargetSet(imp, geometry, skel, position, f, flag);
  Rotations(up, f, imp->rotA, imp->rotB);
}

uint32_t ImpostorSetOpacity(uint32_t impostorId, float opacity, uint8_t *modelAlpha) {
  ImpImpostor *imp = Impostor(impostorId);
  int32_t fade = std::max(imp->fade, 0);
  // Splits the opacity between picture and model so that both add up to it. Opacity 255 at half
  // the fade gives 127.5, cut to 127 for the picture and 128 for the model. The opacity must lie
  // within 0 to 255.
  uint32_t alpha = (uint32_t)(uint8_t)(opacity * (float)fade / (float)IMP_FADE_TICKS);
  *modelAlpha = (uint8_t)(opacity - (float)alpha);
  if (!imp->alphaSet || alpha != imp->alpha) {
    imp->alpha = alpha;
    imp->alphaSet = true;
    if (imp->quad) {
      uint32_t color = alpha << 24 | 0xFFFFFF;
      GrModelSetSubmodelColor(imp->quad, 0, &color);
    }
  }
  // 1 only once the fade has reached IMP_FADE_TICKS in full.
  return imp->fade > (int32_t)IMP_FADE_TICKS - 1;
}

void ImpostorTick(uint64_t clock) {
  ImpManager &m = Mgr();
  if (GrDeviceExists()) {
    // The reset count moves with every restore of the device, when render
    // targets lose their pixels.
    uint32_t frames = GrDeviceGetResetCount(nullptr);
    // A changed count means the pictures are lost, though cells, rectangles and textures are still
    // held. Each one is drawn again in its old place.
    if (frames != s_lastFrameCount) {
      s_lastFrameCount = frames;
      if (!(DeviceCaps() & IMP_CAP_SHEETS)) {
        ReleaseEverything();
        return;
      }
      if (m.freeSheets.empty() && m.fullSheets.empty() && m.enabled)
        CreateSheets(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
      for (uint32_t id = 1; id < m.sets.Count(); ++id)
        for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
          ImpTarget &t = m.sets[id]->targets[k];
          if (t.status == IMP_STATUS_NOT_AVAILABLE)
            continue;
          ASSERT_MSG(t.mtl, "m_targetSetRef[id]->targets[angle].mtl");
          // RenderCell asserts that there is no material, so the old one goes first.
          Close(&t.mtl);
          RenderCell(id, k);
        }
    }
  }
  // Unsigned difference: a clock set back refreshes at once.
  if (clock - s_lastRefresh <= IMP_REFRESH_TICKS)
    return;
  s_lastRefresh = clock;
  // The picture counter therefore covers the time since the last refresh, not the whole run.
  s_perfCounts[IMP_COUNTER_IMAGES] = 0;
  if (!m.dirty)
    return;
  MoveFullSheets();
  MoveRoomySheets();
  // 32x32 is the smallest size CellSize gives, so cells are taken from others only when not even
  // that fits anywhere.
  if (!Room(32, 32))
    Rebalance(clock);
  m.dirty = 0;
}

void ImpostorStartup() {
  ImpostorInstall();
  // Starting from the present clock and reset count keeps the first tick from refreshing or
  // redrawing at once.
  s_lastRefresh = ModelClock();
  if (GrDeviceExists())
    s_lastFrameCount = GrDeviceGetResetCount(nullptr);
  if (Mgr().freeSheets.empty() && Mgr().fullSheets.empty())
    CreateSheets(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
}

void ImpostorShutdown() {
  ReleaseEverything();
}

uint32_t ImpostorsEnabled() {
  return Mgr().enabled;
}

float ModelSkeletonDefaultImpostorDistance(const ModelSkeleton *skeleton) {
  return ModelDefaultImpostorDistance(skeleton->desc.cylinders[0]);
}

void ImpostorInstall() {
  ModelUnitProcs unit = ModelGetUnitProcs();
  unit.impostorCreate = CreateProc;
  unit.impostorDestroy = DestroyProc;
  unit.impostorMove = MoveProc;
  ModelSetUnitProcs(unit);
  // The call that sets the hooks also returns the former ones, so an empty table is put in to read
  // them. They are then written back with the impostor entries replaced, which keeps the others.
  ModelTickProcs tick = ModelSetTickProcs(ModelTickProcs{});
  tick.impostorDecide = DecideProc;
  tick.impostorModel = ModelProc;
  tick.impostorPlace = PlaceProc;
  tick.impostorFade = FadeProc;
  tick.impostorFadeState = FadeStateProc;
  tick.impostorTick = ImpostorTick;
  ModelSetTickProcs(tick);
}

uint32_t ImpostorGetCounter(uint32_t counter) {
  ASSERT(counter < IMP_COUNTERS);
  return s_perfCounts[counter];
}

uint32_t ImpostorGetTargetSet(uint32_t impostorId) {
  return Impostor(impostorId)->targetId;
}

uint32_t ImpostorTargetSetCount() {
  ImpManager &m = Mgr();
  uint32_t n = 0;
  // Released records stay in the array, so only those with holders are counted.
  for (uint32_t id = 1; id < m.sets.Count(); ++id)
    n += m.sets[id]->count != 0;
  return n;
}

void ImpostorGetCell(uint32_t targetId, uint32_t angle, ImpostorCellInfo *info) {
  ImpTargetSet *set = TargetSet(targetId);
  ASSERT(angle < MODEL_IMPOSTOR_ANGLES);
  const ImpTarget &t = set->targets[angle];
  info->width = t.width;
  info->height = t.height;
  info->status = t.status;
  // The handles are copied without taking a reference here, and the target goes on owning them.
  // They are null while the angle has no cell, but the rectangle may still show the last one.
  info->renderTarget = t.renderTarget;
  info->mtl = t.mtl;
  memcpy(info->rect, t.rect, sizeof(info->rect));
  info->uses = t.uses;
}
