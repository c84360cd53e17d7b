// Model drawing: models put their visible submodels into the sort groups,
// each group is ordered by its sort type, lights are bound per submodel and
// the result goes into the device's draw queue as batches that share the 32
// hardware light slots.
#include "engine/gr/grdev.h"
#include "engine/gr/grdev_internal.h"

#include <cstring>
#include <limits>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"

namespace {

constexpr uint32_t SORT_CHUNK = 64;
constexpr float NO_DEPTH = std::numeric_limits<float>::infinity();

// Shader flag of materials that take hardware lights. Dynamic geometry is
// lit only when its vertex format carries normals.
constexpr uint32_t SHADER_LIT = 0x80000;
// Material flag of draws whose colour counts half.
constexpr uint32_t MATERIAL_HALF_COLOR = 0x2000;
constexpr uint32_t HALF_COLOR_MASK = 0x7F7F7F7F;

enum : uint32_t {
  SORT_NONE = 0,
  SORT_FRONT_TO_BACK_BY_MATERIAL = 1,
  SORT_BACK_TO_FRONT = 2,
  SORT_BY_STATE = 3,
};

constexpr uint32_t s_sortType[GR_SORTS] = {
    SORT_NONE,          SORT_FRONT_TO_BACK_BY_MATERIAL, SORT_FRONT_TO_BACK_BY_MATERIAL,
    SORT_FRONT_TO_BACK_BY_MATERIAL, SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT,
    SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT,
    SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT,
    SORT_BY_STATE,      SORT_BY_STATE,      SORT_BY_STATE,
    SORT_BACK_TO_FRONT, SORT_BACK_TO_FRONT,
};

// Kept between calls so that a frame's drawing allocates only while the
// arrays still grow. Shared by every device.
struct DrawState {
  GrSortGroup groups[GR_SORTS];
  // The submodels of every group, lowest group first: the drawing order.
  TArray<GrSubmodel *> chain{1024};
  // The nearest depth of the call's submodels, by shader id and by
  // collage id.
  TArray<float> depthByShader{SORT_CHUNK};
  TArray<float> depthByCollage{SORT_CHUNK};
  float layerPrimitives[GR_MODEL_LAYERS] = {};

  DrawState() {
    for (GrSortGroup &group : groups)
      group = GrSortGroup(SORT_CHUNK);
  }
};

DrawState &State() {
  static DrawState s_state;
  return s_state;
}

void FillDepths(TArray<float> &table, float value) {
  float *depth = table.Ptr();
  for (uint32_t i = 0; i < table.Count(); ++i)
    depth[i] = value;
}

float *DepthEntry(TArray<float> &table, int32_t id, float fresh) {
  ASSERT(id >= 0);
  uint32_t index = (uint32_t)id;
  if (index >= table.Count()) {
    uint32_t old = table.Count();
    table.SetCount(index + 1);
    float *depth = table.Ptr();
    for (uint32_t i = old; i <= index; ++i)
      depth[i] = fresh;
  }
  return &table[index];
}

// Without keepDepths every table entry becomes the nearest depth of this
// call's submodels of that id; with it, the previous call's depths stand
// and ids met for the first time count as nearest of all.
void UpdateDepths(DrawState &state, bool keepDepths) {
  float fresh = keepDepths ? 0.0f : NO_DEPTH;
  if (!keepDepths) {
    FillDepths(state.depthByShader, NO_DEPTH);
    FillDepths(state.depthByCollage, NO_DEPTH);
  }
  for (uint32_t group = GR_SORTS - 1; group >= 1; --group) {
    GrSortGroup &entries = state.groups[group];
    for (uint32_t i = 0; i < entries.Count(); ++i) {
      const GrSubmodel *s = entries[i];
      float *shader = DepthEntry(state.depthByShader, s->shaderId, fresh);
      float *collage = DepthEntry(state.depthByCollage, s->collageId, fresh);
      if (!keepDepths) {
        if (s->depth < *shader)
          *shader = s->depth;
        if (s->depth < *collage)
          *collage = s->depth;
      }
    }
  }
}

//----------------------------------------------------------------------------
// Sorting
//----------------------------------------------------------------------------

// Front to back by material: shader blocks by the shader's nearest depth,
// collage blocks within them by the collage's, then by transform snapshot
// so that draws with one view stay together.
struct ByMaterial {
  const float *shaderDepth;
  const float *collageDepth;
  bool operator()(const GrSubmodel *a, const GrSubmodel *b) const {
    if (a->shaderId != b->shaderId) {
      float da = shaderDepth[a->shaderId], db = shaderDepth[b->shaderId];
      if (da != db)
        return da < db;
      return a->shaderId < b->shaderId;
    }
    if (a->collageId != b->collageId) {
      float da = collageDepth[a->collageId], db = collageDepth[b->collageId];
      if (da != db)
        return da < db;
      return a->collageId < b->collageId;
    }
    return a->snapshotId < b->snapshotId;
  }
};

struct ByState {
  bool operator()(const GrSubmodel *a, const GrSubmodel *b) const {
    if (a->shaderId != b->shaderId)
      return a->shaderId < b->shaderId;
    if (a->collageId != b->collageId)
      return a->collageId < b->collageId;
    return a->snapshotId < b->snapshotId;
  }
};

// Back to front by each submodel's own depth, ties by state.
struct BackToFront {
  bool operator()(const GrSubmodel *a, const GrSubmodel *b) const {
    if (a->depth != b->depth)
      return a->depth > b->depth;
    return ByState()(a, b);
  }
};

// In-place quicksort: the middle element is the pivot, the larger part of
// each split waits on a stack while the smaller goes on, so the stack never
// holds more than log2(count) ranges. Equal keys split evenly, so a group
// of identical draws costs n log n, not n squared. Not stable.
template <class Less>
void QuickSort(GrSubmodel **v, uint32_t count, Less less) {
  constexpr uint32_t STACK = 32;
  constexpr int32_t SMALL = 8;
  struct Range {
    int32_t lo, hi;
  } stack[STACK];
  uint32_t top = 0;
  int32_t lo = 0, hi = (int32_t)count - 1;
  for (;;) {
    if (hi - lo < SMALL) {
      for (int32_t i = lo + 1; i <= hi; ++i) {
        GrSubmodel *x = v[i];
        int32_t j = i;
        for (; j > lo && less(x, v[j - 1]); --j)
          v[j] = v[j - 1];
        v[j] = x;
      }
      if (!top)
        return;
      --top;
      lo = stack[top].lo;
      hi = stack[top].hi;
      continue;
    }
    std::swap(v[lo], v[lo + (hi - lo) / 2]);
    GrSubmodel *pivot = v[lo];
    int32_t i = lo, j = hi + 1;
    for (;;) {
      while (less(v[++i], pivot))
        if (i == hi)
          break;
      while (less(pivot, v[--j]))
        ;  // stops at v[lo], the pivot itself
      if (i >= j)
        break;
      std::swap(v[i], v[j]);
    }
    std::swap(v[lo], v[j]);
    // [lo, j - 1] and [j + 1, hi] remain.
    ASSERT(top < STACK);
    if (j - lo > hi - j) {
      stack[top++] = {lo, j - 1};
      lo = j + 1;
    } else {
      stack[top++] = {j + 1, hi};
      hi = j - 1;
    }
  }
}

void SortGroup(DrawState &state, uint32_t group) {
  GrSortGroup &entries = state.groups[group];
  if (entries.Count() < 2)
    return;
  switch (s_sortType[group]) {
    case SORT_FRONT_TO_BACK_BY_MATERIAL:
      QuickSort(entries.Ptr(), entries.Count(),
                ByMaterial{state.depthByShader.Ptr(), state.depthByCollage.Ptr()});
      break;
    case SORT_BACK_TO_FRONT: QuickSort(entries.Ptr(), entries.Count(), BackToFront()); break;
    case SORT_BY_STATE: QuickSort(entries.Ptr(), entries.Count(), ByState()); break;
    default:
      ASSERT_MSG(false, "No valid case for switch variable 's_sortType[sortGroup]'");
  }
}

//----------------------------------------------------------------------------
// Batches
//----------------------------------------------------------------------------

bool IsLit(const GrSubmodel *s, bool debugObject) {
  if (!debugObject && !(s->shaderFlags & SHADER_LIT))
    return false;
  return s->dynasetId == DDI_INVALID_ID ||
         (DdiDynamicGetFvf((uint32_t)s->dynasetId) & GR_FVF_NORMAL);
}

// Binds lights for the submodels from `start` on and returns the end of
// the batch: the first submodel whose lights no longer fit, unless it is
// the batch's first, which goes with the lights that did fit.
uint32_t GatherBatch(uint32_t deviceId, GrSubmodel *const *chain, uint32_t start, uint32_t count,
                     bool debugObject) {
  uint32_t batchMask = 0;
  uint32_t end = start;
  for (; end < count; ++end) {
    GrSubmodel *s = chain[end];
    uint32_t mask = 0;
    if (IsLit(s, debugObject)) {
      bool fit = GrLightGather(deviceId, s->lightZone, s->privateLightZone, &s->bound, true,
                               &mask, &batchMask);
      if (!fit && end != start)
        break;
    }
    s->lights = mask;
  }
  return end;
}

void PutWords(uint8_t *p, std::initializer_list<uint32_t> words) {
  for (uint32_t word : words) {
    DdiPut(p, 0, word);
    p += 4;
  }
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

// The material a draw is written with: its own, or in a debug drawing mode
// the override's choice for it.
struct DrawMaterial {
  int32_t shaderId;
  uint32_t shaderFlags;
  int32_t collageId;
  uint32_t materialFlags;
};

DrawMaterial MaterialOf(const GrSubmodel *s, GrDebugOverride *debug) {
  DrawMaterial m = {s->shaderId, s->shaderFlags, s->collageId, s->materialFlags};
  if (debug)
    debug->Select(&m.shaderId, &m.shaderFlags, &m.collageId, &m.materialFlags);
  return m;
}

// One batch as one record: its size is known once the lights are bound,
// so the header's total is stored before the draws are written. Both
// passes ask the debug override alike, so that the changes counted are the
// changes written.
void QueueBatch(GrDevice *dev, const DrawState &state, GrDebugOverride *debug,
                GrSubmodel *const *draws, uint32_t count, uint32_t ambient) {
  uint32_t total = DDI_BATCH_HEADER_BYTES;
  int32_t shader = 0, collage = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DrawMaterial m = MaterialOf(draws[i], debug);
    if (!i || m.shaderId != shader)
      total += DDI_BATCH_CHANGE_BYTES;
    if (!i || m.collageId != collage)
      total += DDI_BATCH_CHANGE_BYTES;
    shader = m.shaderId;
    collage = m.collageId;
    total += DDI_DRAW_BYTES;
  }

  uint8_t *p = (uint8_t *)GrDeviceQueueCommand(dev, GR_QUEUE_DRAW, total);
  uint8_t *const end = p + total;
  PutWords(p, {DDI_BATCH_HEADER_BYTES, DDI_CMD_DRAW_BATCH, ambient, total});
  p += DDI_BATCH_HEADER_BYTES;
  uint32_t orderKey = 0;
  uint32_t group = draws[0]->sortOrder;
  for (uint32_t i = 0; i < count; ++i) {
    const GrSubmodel *s = draws[i];
    DrawMaterial m = MaterialOf(s, debug);
    if (i && (s->sortOrder != group || s_sortType[s->sortOrder] == SORT_BACK_TO_FRONT))
      ++orderKey;
    group = s->sortOrder;
    if (!i || m.shaderId != shader) {
      PutWords(p, {DDI_BATCH_CHANGE_BYTES, DDI_CMD_BATCH_SHADER, (uint32_t)m.shaderId,
                   m.shaderFlags});
      p += DDI_BATCH_CHANGE_BYTES;
    }
    if (!i || m.collageId != collage) {
      // The depth tables hold the collages the models brought; an override
      // collage was never measured (and may lie past the table's end), so
      // its draw carries the nearest depth of the collage it stands in for.
      float depth = state.depthByCollage.Ptr()[s->collageId];
      PutWords(p, {DDI_BATCH_CHANGE_BYTES, DDI_CMD_BATCH_COLLAGE, (uint32_t)m.collageId,
                   FloatBits(depth)});
      p += DDI_BATCH_CHANGE_BYTES;
    }
    shader = m.shaderId;
    collage = m.collageId;
    bool dynamic = s->dynasetId != DDI_INVALID_ID;
    uint32_t color = s->color;
    if (m.materialFlags & MATERIAL_HALF_COLOR)
      color = (color >> 1) & HALF_COLOR_MASK;
    PutWords(p, {DDI_DRAW_BYTES, dynamic ? DDI_CMD_BATCH_DRAW_DYNAMIC : DDI_CMD_BATCH_DRAW_GEOSET,
                 s->modelId, s->index, (uint32_t)(dynamic ? s->dynasetId : s->geosetId),
                 (uint32_t)s->snapshotId, m.materialFlags, color, orderKey, s->lights});
    DdiPut<const void *>(p, DDI_DRAW_CONSTS, s->constants.data);
    DdiPut<uint32_t>(p, DDI_DRAW_CONST_COUNT, s->constants.count);
    p += DDI_DRAW_BYTES;
  }
  ASSERT(p == end);
}

// Submitted models keep their render reference until the device's
// sub-frame has handed their draws to the back end.
struct HookInit {
  HookInit() {
    GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
    hooks.endModelPass = GrModelQueueRelease;
    GrDeviceSetHooks(hooks);
  }
} s_hookInit;

}  // namespace

void GrDeviceDrawModels(HGrDevice device, uint32_t count, const HGrModel *models,
                        uint32_t flags) {
  GrDevice *dev = GrDeviceFromHandle(device);
  ASSERT_MSG(dev, "ptr");
  GrDeviceOpenSubFrame(dev);
  GrPerfAddCounterCore(GR_COUNTER_DRAW_MODELS_CALLS, 1);
  GrPerfAddCounterCore(GR_COUNTER_MODELS, count);

  DrawState &state = State();
  for (GrSortGroup &group : state.groups)
    group.Trunc(0);
  uint32_t deviceId = GrDeviceGetId(dev);
  for (uint32_t i = 0; i < count; ++i)
    GrModelQueue(deviceId, IGrModelFromHandle(models[i]), state.layerPrimitives, ~0u, flags,
                 state.groups);

  UpdateDepths(state, flags & GR_MODEL_QUEUE_KEEP_DEPTHS);
  ASSERT_MSG(!state.groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
  state.chain.Trunc(0);
  for (uint32_t group = 1; group < GR_SORTS; ++group) {
    SortGroup(state, group);
    state.chain.Append(state.groups[group].Ptr(), state.groups[group].Count());
  }
  uint32_t total = state.chain.Count();
  if (!total)
    return;

  uint32_t ambient = GrLightGetAmbient();
  GrDebugOverride *debug = GrDeviceGetDebugOverride(dev);
  GrSubmodel *const *chain = state.chain.Ptr();
  for (uint32_t start = 0; start < total;) {
    uint32_t end = GatherBatch(deviceId, chain, start, total, debug != nullptr);
    QueueBatch(dev, state, debug, chain + start, end - start, ambient);
    start = end;
  }
}
