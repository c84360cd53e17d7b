// Map overlays and the map's list of them.
#include "engine/map/mapoverlay_internal.h"

#include <cmath>
#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/model.h"

namespace {

constexpr float TWO_PI = 6.2831855f;

constexpr uint32_t TEX_OP = 7, TEX_OP_ALT = 15;
constexpr uint32_t TEX_FLAGS = 0x980, TEX_FLAGS_ALT = 0x99A;
constexpr uint32_t MATERIAL_FLAGS = 0x40;
constexpr uint32_t SORT_ORDER = 4;
// Half a unit up (altitudes grow downwards), above the ground it lies on.
constexpr float LIFT = -0.5f;

// Indexed by MAP_OVERLAY_PARAM_*, and read only where the layer's flag asks. Opacity dips by half
// over a 2 second cycle (frequency 0.5), size by a tenth twice a second, and the spin takes 8
// seconds a turn. The values must pass ValidateParams, which checks whole overlays after a partial
// change.
const float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

}  // namespace

// Closes the overlay's own handles, then unlinks it. The list pointer is null for an overlay that
// was never published, which has no neighbours to mend.
MapOverlay::~MapOverlay() {
  HandleCloseSafe(model);
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  for (uint32_t i = 0; i < layers.Count(); ++i)
    HandleCloseSafe(layers[i].texture);
  if (list) {
    (prev ? prev->next : list->head) = next;
    (next ? next->prev : list->tail) = prev;
  }
}

namespace {

// The key must be the one Publish creates the handle with.
MapOverlay *Resolve(HMapOverlay handle) {
  auto *overlay = static_cast<MapOverlay *>(HandleGetObject(handle, MAP_OVERLAY_KEY));
  ASSERT_MSG(overlay, "overlay");
  return overlay;
}

// The map comes from the property context, so creating an overlay needs a context whose map slot
// is filled. Rebuild is handed its map instead.
MapData *CurrentMap() {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  return map;
}

uint8_t Alpha(const MapOverlay *o) {
  return (uint8_t)(o->colour >> 24);
}

// The radius must not be zero. With radius 10 the scale is 0.05, so an edge point 10 from the
// centre lands 0.5 from the texture's middle, which is its border.
void SetCircle(MapOverlay *o, float r) {
  o->radius = r;
  o->rect[0] = o->rect[1] = -r;
  o->rect[2] = o->rect[3] = r;
  o->texScaleX = o->texScaleY = 0.5f / r;
  o->flags |= OVERLAY_CIRCLE;
}

// Width and height must not be zero. The radius becomes half the diagonal, 2.5 for a 3 by 4
// rectangle, and serves the ground queries on props. The negative y scale runs the texture against
// the y axis, unlike a circle's.
void SetRect(MapOverlay *o, const float rect[4]) {
  memcpy(o->rect, rect, sizeof(o->rect));
  float w = rect[2] - rect[0], h = rect[3] - rect[1];
  o->radius = 0.5f * std::sqrt(w * w + h * h);
  o->texScaleX = 1.0f / w;
  o->texScaleY = -1.0f / h;
  o->flags &= ~OVERLAY_CIRCLE;
}

// A layer without a texture (its file missing from the archive) leaves the
// overlay without a material: it is kept, and drawn once every layer has one.
void BuildMaterial(MapOverlay *o) {
  // Overwrites o->material without closing it, so a caller replacing a material must close the old
  // one first.
  uint32_t count = o->layers.Count();
  TArray<HGrTexture> textures;
  TArray<uint32_t> ops, texFlags;
  TArray<int32_t> arrays, transforms;
  for (uint32_t i = 0; i < count; ++i) {
    const MapOverlayLayer &layer = o->layers[i];
    if (!layer.texture) {
      LogMsgFileLine(2, __FILE__, __LINE__, u"Map overlay layer %u has no texture", i);
      o->material = nullptr;
      return;
    }
    textures.Add(layer.texture);
    ops.Add((layer.flags & MAP_OVERLAY_LAYER_TEX_OP) ? TEX_OP_ALT : TEX_OP);
    texFlags.Add((layer.flags & MAP_OVERLAY_LAYER_TEX_FLAGS) ? TEX_FLAGS_ALT : TEX_FLAGS);
    arrays.Add(-1);
    // Layer i reads texture transform i, the slot Animate fills for it.
    transforms.Add((int32_t)i);
  }
  o->material = GrMaterialCreate(count, textures.Ptr(), ops.Ptr(), texFlags.Ptr(), arrays.Ptr(),
                                 transforms.Ptr(), MATERIAL_FLAGS, SORT_ORDER);
}

void SetLayers(MapOverlay *o, uint32_t count, const HGrTexture *textures, const uint32_t *flags) {
  o->texFactor = 1.0f;
  o->colour = 0xFFFFFFFF;
  o->layers.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) {
    MapOverlayLayer &layer = o->layers[i];
    // The duplicate belongs to the overlay and is closed by its destructor, so the caller may
    // close its own handle at any time.
    layer.texture = textures[i] ? HandleDuplicate(textures[i]) : nullptr;
    layer.flags = flags ? flags[i] : 0;
    memcpy(layer.params, DEFAULT_PARAMS, sizeof(layer.params));
  }
  BuildMaterial(o);
}

// Appends at the tail, so overlays are collected in the order they were made. The list holds plain
// pointers: the handle keeps the overlay alive, and the destructor takes it off the list.
HMapOverlay Publish(MapOverlay *o) {
  MapData *map = CurrentMap();
  MapOverlayList *list = map->overlays;
  ASSERT_MSG(list, "map->overlays");
  o->list = list;
  o->prev = list->tail;
  (list->tail ? list->tail->next : list->head) = o;
  list->tail = o;
  return HandleCreate(o, "HMapOverlay", MAP_OVERLAY_KEY, nullptr, nullptr);
}

// Checks only the parameters of effects a layer has switched on. The comparisons are negated so
// that a NaN fails as well.
bool ValidateParams(const MapOverlay *o) {
  const float *pulse = nullptr;
  for (uint32_t i = 0; i < o->layers.Count(); ++i) {
    const MapOverlayLayer &layer = o->layers[i];
    const float *p = layer.params;
    if (layer.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
      if (!(p[0] > 0.0f && p[0] <= 1.0f) || !(p[2] >= 0.0f))
        return false;
      // One colour serves every layer: their pulses must agree.
      if (pulse && (pulse[0] != p[0] || pulse[1] != p[1] || pulse[2] != p[2]))
        return false;
      pulse = p;
    }
    if ((layer.flags & MAP_OVERLAY_LAYER_PULSE_SIZE) &&
        (!(p[3] > 0.0f && p[3] <= 1.0f) || !(p[5] >= 0.0f)))
      return false;
  }
  return true;
}

// Fetches the ground under the shape and remakes the model only if that ground changed or the
// model is absent. The stored geoset and hash go to the query by address, and changed reports
// whether they were replaced.
void Rebuild(MapOverlay *o, MapData *map) {
  uint32_t changed = 0;
  const PathPos &at = o->position;
  // A non-zero map index means the anchor stands on a prop, whose collision geometry then replaces
  // the terrain as the ground.
  if (at.map != 0) {
    uint32_t propIndex, layer;
    auto *path = static_cast<PathState *>(map->path);
    auto *props = static_cast<Props *>(map->props);
    if (!path || !props || !PathGetProp(path, at.map, &propIndex, &layer) ||
        propIndex >= PropsGetCount(props))
      return;
    HModel model = PropsGetModel(props, propIndex);
    if (!model)
      return;
    float altitude = 0.0f;
    float normal[3];
    MapQueryAltitude(at, o->radius, &altitude, normal);
    const float point[3] = {at.x, at.y, altitude};
    ModelGetCollisionGeoset(model, point, layer + 1, o->radius, &o->geoset, &o->geometryHash,
                            &changed);
    // The handle from PropsGetModel is closed here, after the query has finished with it.
    HandleClose(model);
  } else if (auto *terrain = static_cast<ITerrain::CTerrain *>(map->terrain)) {
    if (o->flags & OVERLAY_CIRCLE) {
      TrnQueryCircleGeoset(terrain, {at.x, at.y, o->radius}, &o->geoset, &o->geometryHash,
                           &changed);
    } else {
      // The corners go round the edge, so neighbours in the array are neighbours in the shape.
      const float local[4][2] = {{o->rect[0], o->rect[1]},
                                 {o->rect[0], o->rect[3]},
                                 {o->rect[2], o->rect[3]},
                                 {o->rect[2], o->rect[1]}};
      float quad[4][2];
      for (uint32_t i = 0; i < 4; ++i) {
        // Turns each corner about the anchor. With rect {-10, -100, 10, 100}, anchor (1500, 1500),
        // sine 1 and cosine 0, the first corner (-10, -100) goes to (1600, 1490).
        quad[i][0] = at.x + o->rotCos * local[i][0] - o->rotSin * local[i][1];
        quad[i][1] = at.y + o->rotSin * local[i][0] + o->rotCos * local[i][1];
      }
      TrnQueryQuadGeoset(terrain, quad, &o->geoset, &o->geometryHash, &changed);
    }
  }
  // A model missing with its ground unchanged waits for the material.
  if (!changed && (o->model || !o->geoset || !o->material))
    return;
  HandleCloseSafe(o->model);
  // Cleared before the return below, since Collect draws whatever handle is left here.
  o->model = nullptr;
  if (!o->geoset || !o->material)
    return;
  HHandle geometry = o->geoset;
  o->model = GrModelCreate(1, &geometry, &o->material, nullptr, &o->colour);
  // The geoset is already in map coordinates, so the world transform carries nothing but the lift.
  // It is set on the model before the pop restores the caller's transform.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  const float lift[3] = {0.0f, 0.0f, LIFT};
  GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
  GrModelSetTransform(o->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Sets this frame's colour and texture transforms from the clock alone, without touching the
// geometry. The model must exist. Nothing is accumulated in the overlay, so a skipped frame does
// no harm to the next.
void Animate(MapOverlay *o, double clock) {
  float t = (float)clock;
  for (uint32_t i = 0; i < o->layers.Count(); ++i) {
    const MapOverlayLayer &layer = o->layers[i];
    const float *p = layer.params;
    if (layer.flags & MAP_OVERLAY_LAYER_PULSE_ALPHA) {
      // k swings between 1 - depth and 1, and the phase is in seconds because it is added to the
      // time. With the defaults and alpha 200, time 0 gives k = 0.5 and alpha 100; time 1 gives k
      // = 1 and alpha 200.
      float k = 1.0f - (std::cos((t + p[1]) * TWO_PI * p[2]) + 1.0f) * p[0] / 2.0f;
      uint32_t alpha = MathRoundToUnsigned((float)Alpha(o) * k);
      // Starts from the stored colour, not the last pulsed one, so the pulse cannot drift.
      uint32_t colour = (o->colour & 0x00FFFFFF) | (alpha & 0xFF) << 24;
      GrModelSetSubmodelColor(o->model, 0, &colour);
    }
    // A layer that does not spin keeps the turn of the shape itself.
    float s = o->rotSin, c = o->rotCos;
    if (layer.flags & MAP_OVERLAY_LAYER_SPIN) {
      s = std::cos(t * p[6]);
      c = std::sin(t * p[6]);
    }
    float sx = o->texScaleX * o->texFactor, sy = o->texScaleY * o->texFactor;
    if (layer.flags & MAP_OVERLAY_LAYER_PULSE_SIZE) {
      // Coordinates grow as the image shrinks. With depth 0.1 the factor peaks at 2 / 1.8 = 1.11,
      // drawing the image at 0.9 of its size, and falls back to 1 half a cycle later.
      float f = 2.0f / (2.0f - (std::cos((p[4] + t) * TWO_PI * p[5]) + 1.0f) * p[3]);
      sx *= f;
      sy *= f;
    }
    // Texture coordinate (0.5, 0.5) at the shape's centre; at texFactor 1
    // the texture spans the shape once.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    // The steps act on a coordinate from the last call up: out of view space, to the shape's
    // centre, turned, scaled, then shifted by 0.5. Reordering them would turn or scale about the
    // wrong point.
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    const float scale[3] = {sx, sy, 1.0f}, half[3] = {0.5f, 0.5f, 0.0f};
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, half);
    const float r0[4] = {c, -s, 0.0f, 0.0f}, r1[4] = {s, c, 0.0f, 0.0f},
                r2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
    const float centre[3] = {-o->position.x - o->rect[0] - (o->rect[2] - o->rect[0]) / 2.0f,
                             -o->position.y - o->rect[1] - (o->rect[3] - o->rect[1]) / 2.0f,
                             0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, centre);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(o->model, i);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
}

// Without a model the colour waits in the overlay, and Rebuild passes it to the new model.
void ApplyColour(MapOverlay *o) {
  if (o->model)
    GrModelSetSubmodelColor(o->model, 0, &o->colour);
}

}  // namespace

// ---------------------------------------------------------------------------
// Overlays

HMapOverlay MapOverlayCreate(float radius, uint32_t layerCount, const HGrTexture *textures,
                             const uint32_t *flags) {
  // Called for its assertion alone: a missing map is caught before anything is allocated.
  CurrentMap();
  MapOverlay *o = new MapOverlay;
  // The minimum keeps the texture scale finite. It applies at creation only; MapOverlaySetRadius
  // takes its value as given.
  SetCircle(o, std::max(radius, 1.0f));
  SetLayers(o, layerCount, textures, flags);
  return Publish(o);
}

HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount,
                                 const HGrTexture *textures, const uint32_t *flags) {
  CurrentMap();
  ASSERT_MSG(rect[0] < rect[2] && rect[1] < rect[3], "!MathRectIsEmpty(rect)");
  // Works on a copy, widening a short side from its low edge: {0, 0, 0.5, 10} becomes {0, 0, 1,
  // 10}.
  float r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (!(r[0] + 1.0f < r[2]))
    r[2] = r[0] + 1.0f;
  if (!(r[1] + 1.0f < r[3]))
    r[3] = r[1] + 1.0f;
  MapOverlay *o = new MapOverlay;
  SetRect(o, r);
  SetLayers(o, layerCount, textures, flags);
  return Publish(o);
}

// May be called every frame, as an unchanged place costs no ground query. The trapezoid is left
// out of the comparison, so a call that differs in nothing else is dropped and the old one stays
// stored.
void MapOverlaySetPosition(HMapOverlay overlay, const PathPos &anchor, const float rotation[2]) {
  MapOverlay *o = Resolve(overlay);
  if (o->position.x == anchor.x && o->position.y == anchor.y && o->position.map == anchor.map &&
      o->rotSin == rotation[0] && o->rotCos == rotation[1])
    return;
  o->position = anchor;
  o->rotSin = rotation[0];
  o->rotCos = rotation[1];
  o->flags |= OVERLAY_REBUILD;
}

// Turns a rectangle into a circle, since SetCircle replaces the rectangle and sets the shape flag.
void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
  MapOverlay *o = Resolve(overlay);
  SetCircle(o, radius);
  o->flags |= OVERLAY_REBUILD;
}

// Turns a circle into a rectangle. The minimum side of MapOverlayCreateRect is not applied here.
void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]) {
  MapOverlay *o = Resolve(overlay);
  SetRect(o, rect);
  o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
  MapOverlay *o = Resolve(overlay);
  ASSERT_MSG(scale > 0.0f, "scale > 0.0f");
  ASSERT_MSG(scale <= 1.0f, "scale <= 1.0f");
  // Stored inverted because Animate multiplies by it: scale 0.5 becomes 2, and the texture spans
  // the shape twice.
  o->texFactor = 1.0f / scale;
  o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t color[4]) {
  MapOverlay *o = Resolve(overlay);
  // Bytes {0x10, 0x20, 0x30, 0xFF} pack to 0xFF302010.
  uint32_t colour = (uint32_t)color[0] | (uint32_t)color[1] << 8 | (uint32_t)color[2] << 16 |
                    (uint32_t)color[3] << 24;
  if (colour == o->colour)
    return;
  o->colour = colour;
  ApplyColour(o);
}

// Alpha 0 takes the overlay out of collection altogether, so a pending rebuild waits until it is
// visible again.
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
  MapOverlay *o = Resolve(overlay);
  if (alpha == Alpha(o))
    return;
  o->colour = (o->colour & 0x00FFFFFF) | (uint32_t)alpha << 24;
  ApplyColour(o);
}

// Validates once, after the whole batch is written, so that pulsing layers which must agree can be
// changed together in one call. No rebuild is needed because Animate reads the parameters at each
// collection.
void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam *params) {
  MapOverlay *o = Resolve(overlay);
  for (uint32_t i = 0; i < count; ++i) {
    const MapOverlayParam *ptr = &params[i];
    ASSERT_MSG(ptr->layerIndex < o->layers.Count(), "ptr->layerIndex < m_layerArray.Count()");
    ASSERT_MSG(ptr->param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
    o->layers[ptr->layerIndex].params[ptr->param] = ptr->value;
  }
  bool validated = ValidateParams(o);
  ASSERT_MSG(validated, "validated");
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture) {
  MapOverlay *o = Resolve(overlay);
  ASSERT_MSG(layerIndex < o->layers.Count(), "layerIndex < m_layerArray.Count()");
  MapOverlayLayer &layer = o->layers[layerIndex];
  HandleCloseSafe(layer.texture);
  HandleCloseSafe(o->material);
  layer.texture = texture ? HandleDuplicate(texture) : nullptr;
  // One material covers all the layers, so changing a single texture means making it anew.
  BuildMaterial(o);
  // A live model just takes the new material. With no material the model is dropped, and Rebuild
  // makes another once every layer has a texture again.
  if (o->model && o->material) {
    GrModelSetMaterial(o->model, o->material);
  } else {
    HandleCloseSafe(o->model);
    o->model = nullptr;
  }
  o->flags |= OVERLAY_REBUILD;
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex) {
  MapOverlay *o = Resolve(overlay);
  ASSERT_MSG(layerIndex < o->layers.Count(), "index < m_count");
  HGrTexture texture = o->layers[layerIndex].texture;
  return texture ? HandleDuplicate(texture) : nullptr;
}

// Leaves a pending rebuild flag alone, so changes made while hidden are picked up after
// MapOverlayShow.
void MapOverlayHide(HMapOverlay overlay) {
  Resolve(overlay)->flags |= OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
  Resolve(overlay)->flags &= ~OVERLAY_HIDDEN;
}

// ---------------------------------------------------------------------------
// The list

MapOverlayList *MapOverlayListCreate() {
  return new MapOverlayList;
}

void MapOverlayListDestroy(MapOverlayList *list) {
  if (!list)
    return;
  // Overlays keep a pointer to their list and write through it when destroyed, so none may outlive
  // it.
  ASSERT_MSG(!list->head, "!m_list.Head()");
  delete list;
}

void MapOverlayListCollect(MapOverlayList *list, MapData *map, float elapsed,
                           TArray<HGrModel> *models) {
  ASSERT_MSG(list, "list");
  list->clock += elapsed;
  // With no overlays the time starts over, which also keeps the clock small for the float
  // arithmetic in Animate.
  if (!list->head)
    list->clock = 0.0;
  for (MapOverlay *o = list->head; o; o = o->next) {
    if ((o->flags & OVERLAY_HIDDEN) || !Alpha(o))
      continue;
    if ((o->flags & OVERLAY_REBUILD) || list->dirty) {
      o->flags &= ~OVERLAY_REBUILD;
      Rebuild(o, map);
    }
    // Still null after a rebuild if there is no ground under the shape or a layer lacks its
    // texture.
    if (o->model) {
      Animate(o, list->clock);
      // The handle is not duplicated: it stays the overlay's, and a later rebuild may close it.
      models->Add(o->model);
    }
  }
  list->dirty = 0;
}

// Only sets a flag, so several marks before a collection cost one pass. Overlays whose ground
// proves unchanged keep their models.
void MapOverlayListMarkDirty(MapOverlayList *list) {
  ASSERT_MSG(list, "list");
  list->dirty = 1;
}
