// The compass's drawing parts besides the terrain and the canvas: map
// markers in shared icon atlases, the sprites of the agents around with the
// target ring and the player's arrow, the pointer to the quest target with
// its burst, and the rose.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmworldhelp.h"

namespace {

// The component order matches SpriteVertex, whose bytes are copied straight into the vertex
// buffer, so the two must change together; ARROW_FVF and UvVertex are paired in the same way.
constexpr uint32_t SPRITE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t ARROW_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t RENDER_LAYER = 6;
constexpr uint32_t PREF_FIXED_COMPASS = 92;
constexpr uint32_t MARKER_FLAG_ALWAYS = 0x1;
constexpr uint32_t MARKER_FLAG_ON_MAPS = 0x2;
// One atlas is 128 by 128 texels, cut into four rows of four 32-texel icons. Group, CellRect and
// the blit in GmCompassMarkersAddOrUpdate all rely on this layout.
constexpr uint32_t ATLAS_CELLS = 16;
constexpr float TWO_PI = 6.283185307f;

struct SpriteVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// FillSet copies count times this size, and GmCompassMarkersUpdate divides a byte count by it, so
// padding would shift each sprite after the first.
static_assert(sizeof(SpriteVertex) == 24);

struct UvVertex {
  float x, y, z;
  float u, v;
};

// Marker icons come from the server: an id of 0 names no file.
HGrTexture LoadArt(uint32_t fileId, uint32_t flags) {
  if (!fileId)
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, flags);
}

// A negative slot passes no slot array at all, while 0 and above pass a one-element array. The
// texture handle stays with the caller.
HGrMaterial Material(HGrTexture texture, uint32_t op, uint32_t word, int32_t slot,
                     uint32_t sort) {
  return GrMaterialCreate(1, &texture, &op, &word, nullptr, slot < 0 ? nullptr : &slot,
                          MATERIAL_FLAGS, sort);
}

HGrMaterial ArtMaterial(uint32_t fileId, uint32_t flags, uint32_t op, uint32_t word,
                        int32_t slot, uint32_t sort) {
  HGrTexture texture = LoadArt(fileId, flags);
  HGrMaterial material = Material(texture, op, word, slot, sort);
  // The texture handle is closed as soon as the material exists, which relies on the material
  // holding a reference of its own.
  HandleCloseSafe(texture);
  return material;
}

// Takes over the material handle and closes it on both paths, so callers can nest the creation
// call. The quad is one unit wide and centred on the origin: a world translation therefore places
// its middle and a uniform scale is its width.
HGrModel QuadModel(HGrMaterial material) {
  const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  HGrModel model = material ? GrBuildQuadModel(quad, 0, 1, material) : nullptr;
  HandleCloseSafe(material);
  if (model)
    GrModelSetLayer(model, RENDER_LAYER);
  return model;
}

// Consumes the material but not the set, which the caller keeps because FillSet rewrites it on
// each update. A null set or material gives a null model.
HGrModel SetModel(HGrDynaset set, HGrMaterial material) {
  HHandle geometry = set;
  HGrModel model =
      set && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
  HandleCloseSafe(material);
  if (model) {
    GrModelSetLayer(model, RENDER_LAYER);
    // Sprite vertices are already written in frame coordinates, so the model gets an identity
    // transform; the push and pop keep the current world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  return model;
}

float Side(const float rect[4]) {
  return std::fmin(rect[2] - rect[0], rect[3] - rect[1]);
}

// Expects each quad as top left, top right, bottom left, bottom right, and splits it along the
// edge between its second and third vertices. Quad 1, for example, becomes 4, 5, 6 and 6, 5, 7.
void WriteQuadIndices(uint16_t *ib, uint32_t quads) {
  for (uint32_t q = 0; q < quads; ++q) {
    const uint16_t i = (uint16_t)(q * 4);
    const uint16_t six[6] = {i, (uint16_t)(i + 1), (uint16_t)(i + 2), (uint16_t)(i + 2),
                             (uint16_t)(i + 1), (uint16_t)(i + 3)};
    std::memcpy(ib + q * 6, six, sizeof(six));
  }
}

// Replaces the whole contents of the set; count is in vertices and must be a multiple of four, so
// 8 vertices give 12 indices. A count of 0 still goes through both locks, so a frame without
// sprites is written as well, and only the copy is skipped.
void FillSet(HGrDynaset set, const void *vertices, uint32_t count) {
  const float lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
  void *vb = GrDynasetLockVertices(set, count);
  if (count)
    std::memcpy(vb, vertices, count * sizeof(SpriteVertex));
  GrDynasetUnlockVertices(set, lo, hi);
  uint16_t *ib = GrDynasetLockIndices(set, count / 4 * 6);
  WriteQuadIndices(ib, count / 4);
  GrDynasetUnlockIndices(set);
}

// ---- Markers -----------------------------------------------------------------------

float MarkerX(const CharCliMarkerInfo &m) {
  // The coordinate is stored as the raw bits of a float inside an integer word; copying the bytes
  // reads it without a numeric conversion or an aliasing violation.
  float v;
  std::memcpy(&v, &m.words[0], 4);
  return v;
}
float MarkerY(const CharCliMarkerInfo &m) {
  float v;
  std::memcpy(&v, &m.words[1], 4);
  return v;
}
uint32_t MarkerTeam(const CharCliMarkerInfo &m) {
  return m.words[4];
}
uint32_t MarkerFlags(const CharCliMarkerInfo &m) {
  return m.words[5];
}
uint32_t MarkerIcon(const CharCliMarkerInfo &m) {
  return m.words[6];
}

// The tests run from cheapest to dearest: a marker not flagged for maps is hidden whatever else is
// set, then the always flag or a mission image shows it, and only the rest depend on explored
// ground.
bool MarkerVisible(const GmCompassMarkers *markers, const CharCliMarkerInfo &m) {
  if (!(MarkerFlags(m) & MARKER_FLAG_ON_MAPS))
    return false;
  if ((MarkerFlags(m) & MARKER_FLAG_ALWAYS) || MapWindowUsesMissionImage())
    return true;
  const uint32_t *dims = GmWorldHelpSvc().mapDims();
  // Without map dimensions there is nothing to test exploration against, so the marker is shown.
  if (!dims || !dims[0])
    return true;
  float mapRect[4];
  GmWorldHelpSvc().mapRect(mapRect);
  const uint32_t *t = markers->mapTexelRect;
  // Stays at the rectangle's first corner when the texel rectangle is empty or reversed.
  float p[2] = {(float)t[0], (float)t[1]};
  if (t[0] < t[2] && t[1] < t[3]) {
    // One map texel covers 96 game units, and rows count down from the top edge while game y grows
    // upwards. A marker 9600 units right of the left edge and 4800 below the top lies 100 texels
    // across and 50 down from the rectangle's corner.
    p[0] = (MarkerX(m) - mapRect[0]) / 96 + (float)t[0];
    p[1] = (mapRect[3] - MarkerY(m)) / 96 + (float)t[1];
  }
  return MapIsExplored(p);
}

// Entries are kept by marker id in a sorted array, not indexed by the id
// the server chose.
GmCompassMarkerEntry *FindEntry(GmCompassMarkers *markers, uint32_t id, uint32_t *at) {
  // Finds the first entry whose id is not below the wanted one. With ids 3, 7 and 9, looking for 8
  // ends at index 2 and returns null, and that index is where an insert keeps the order. The
  // returned pointer refers into the array, so an insert can make it stale.
  uint32_t lo = 0, hi = markers->entries.Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (markers->entries[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (at)
    *at = lo;
  return lo < markers->entries.Count() && markers->entries[lo].id == id ? &markers->entries[lo]
                                                                         : nullptr;
}

// Creates each group up to the one needed, so position in the array always equals slot / 16: slot
// 35 needs group 2 and adds groups 0 and 1 first if they are absent. A group whose atlas or model
// failed is still added to keep that numbering, so callers test its handles.
GmCompassMarkerGroup *Group(GmCompassMarkers *markers, uint32_t slot) {
  const uint32_t g = slot / ATLAS_CELLS;
  while (markers->groups.Count() <= g) {
    auto *group = new (MemAllocPlain(sizeof(GmCompassMarkerGroup))) GmCompassMarkerGroup;
    group->atlas = GrTextureCreateModifiable(GR_FORMAT_ARGB8888, Coord2u(128, 128), 0, 112);
    group->set = GrDynasetCreate(SPRITE_FVF, 0);
    group->model = SetModel(group->set, group->atlas ? Material(group->atlas, 7, 482, -1, 11)
                                                     : nullptr);
    markers->groups.Add(group);
  }
  return markers->groups[g];
}

// Gives the texture rectangle of a cell within one atlas as left, top, right, bottom. Cell 6 is
// column 2 of row 1, at texel (64, 32), which yields 0.5, 0.25, 0.75, 0.5.
void CellRect(uint32_t slot, float out[4]) {
  const float x = (float)((slot & 3) * 32), y = (float)(((slot >> 2) & 3) * 32);
  out[0] = x / 128;
  out[1] = y / 128;
  out[2] = (x + 32) / 128;
  out[3] = (y + 32) / 128;
}

// ---- Quest effect ------------------------------------------------------------------

struct QuestEffect {
  // Side of the square effect in frame units; the burst is centred at half of it.
  float size;
  uint32_t frame;
  HGrModel model;
  // The value is the current scale of the burst and chases targetValue with the given velocity;
  // elapsed counts seconds since creation and ends the effect once past 1.
  float value, targetValue, velocity, elapsed;
};

}  // namespace

// ---- Markers -----------------------------------------------------------------------

uint32_t GmCompassMarkerAlpha(float g, bool hovered) {
  // Hovering overrides the distance fade, so a marker under the mouse is fully opaque even at the
  // very centre.
  if (hovered)
    return 255;
  // Tested before the next band, which has no upper limit of its own and would otherwise keep
  // rising with distance.
  if (g > COMPASS_DISC)
    return 191;
  // Rises from 158 at 0.328125 to 191 at 0.40625, starting level with the flat middle band.
  if (g > 0.328125f)
    return (uint32_t)MathFloorToInt((g - 0.328125f) / 0.078125f * 33.15f + 158.1f);
  // Fades markers out towards the player: a distance of 0.05 gives 77, and the ramp reaches 158
  // just where the flat band begins.
  if (g < 0.1015625f)
    return (uint32_t)MathFloorToInt(g * 158.1f / 0.1015625f);
  return 158;
}

GmCompassMarkers *GmCompassMarkersCreate(const float rect[4]) {
  auto *markers = new (MemAllocPlain(sizeof(GmCompassMarkers))) GmCompassMarkers;
  std::memcpy(markers->rect, rect, sizeof(markers->rect));
  markers->nextSlot = 0;
  markers->hovered = 0;
  // The mission image branch below sets just the far corner, so the near corner has to be zero
  // beforehand.
  std::memset(markers->mapTexelRect, 0, sizeof(markers->mapTexelRect));
  const GmWorldHelpServices &svc = GmWorldHelpSvc();
  if (MapWindowUsesMissionImage()) {
    float mapRect[4];
    svc.mapRect(mapRect);
    // The map's size in texels of 96 units, so 12288 units give 128. The clamp at zero matters
    // because converting a negative float to an unsigned integer is undefined.
    markers->mapTexelRect[2] = (uint32_t)std::fmax(0.0f, std::floor((mapRect[2] - mapRect[0]) / 96));
    markers->mapTexelRect[3] = (uint32_t)std::fmax(0.0f, std::floor((mapRect[3] - mapRect[1]) / 96));
  } else {
    const uint32_t *words = svc.missionData(svc.missionId())->words;
    std::memcpy(markers->mapTexelRect,
                words + (svc.mapKind() ? MISSION_COL_RECT_B : MISSION_COL_RECT_A), 16);
  }
  // Picks up markers that existed before the compass did. This has to come after mapTexelRect is
  // filled, since adding a marker tests its visibility against that rectangle.
  uint32_t cursor = 0;
  CharCliMarkerInfo info;
  while (GmCompassSvc().markerEnum(&cursor, &info))
    GmCompassMarkersAddOrUpdate(markers, info.id);
  return markers;
}

// Accepts null. The objects were built by placement new in plain memory, so each destructor is
// called by hand before the block is freed.
void GmCompassMarkersDestroy(GmCompassMarkers *markers) {
  if (!markers)
    return;
  for (GmCompassMarkerGroup *group : GmEach(markers->groups)) {
    HandleCloseSafe(group->model);
    HandleCloseSafe(group->set);
    HandleCloseSafe(group->atlas);
    group->~GmCompassMarkerGroup();
    MemFreePlain(group);
  }
  markers->~GmCompassMarkers();
  MemFreePlain(markers);
}

// Stored marker points keep their old positions until the next GmCompassMarkersUpdate recomputes
// them, and picking uses those points.
void GmCompassMarkersSetRect(GmCompassMarkers *markers, const float rect[4]) {
  std::memcpy(markers->rect, rect, sizeof(markers->rect));
}

// Adds the groups that exist at the time of the call; a group created later needs another call
// before its model is among the frame's content.
void GmCompassMarkersAddContent(GmCompassMarkers *markers, uint32_t frame) {
  for (GmCompassMarkerGroup *group : GmEach(markers->groups))
    if (group->model)
      FrameContentAddModels(frame, 1, &group->model, 9);
}

// Does nothing for id 0 or for an id the service does not know. Calling it again for a known
// marker keeps its atlas slot and draws the icon over the same cell.
void GmCompassMarkersAddOrUpdate(GmCompassMarkers *markers, uint32_t id) {
  CharCliMarkerInfo info;
  if (!id || !GmCompassSvc().markerGet(id, &info))
    return;
  uint32_t at = 0;
  GmCompassMarkerEntry *entry = FindEntry(markers, id, &at);
  if (!entry) {
    GmCompassMarkerEntry fresh = {};
    fresh.id = id;
    // An infinite point means not yet placed, and GmCompassMarkersPick skips such an entry until
    // an update gives it a position.
    fresh.point[0] = fresh.point[1] = INFINITY;
    entry = markers->entries.Insert(fresh, at);
  }
  entry->visible = MarkerVisible(markers, info);
  // A marker hidden merely because its ground is unexplored goes on to load its icon, so that
  // GmCompassMarkersRefreshVisibility can reveal it later by setting a flag. A marker that is not
  // for maps takes no slot.
  if (!entry->visible && !(MarkerFlags(info) & MARKER_FLAG_ON_MAPS))
    return;
  if (!entry->hasSlot) {
    // Slots are handed out in rising order and stay with the entry, which ties it to one atlas and
    // one cell.
    entry->slot = markers->nextSlot++;
    entry->hasSlot = true;
  }
  GmCompassMarkerGroup *group = Group(markers, entry->slot);
  if (!group->atlas)
    return;
  HGrTexture icon = LoadArt(MarkerIcon(info), 112);
  if (!icon)
    return;
  // The tint is applied to the loaded icon before it is copied, so the neighbouring cells in the
  // shared atlas keep their colours. Team 0 leaves the icon as it is.
  if (const uint32_t team = MarkerTeam(info)) {
    if (const float *tint = ConstColorGetTeamTint(team))
      GrTextureAdjustColor(icon, tint[0], tint[1], tint[2], tint[3], tint[4]);
  }
  const uint32_t cell = entry->slot % ATLAS_CELLS;
  // The destination in texels must agree with CellRect, which gives the same cell in texture
  // coordinates.
  GrTextureBltAll(group->atlas, Coord2u((cell & 3) * 32, ((cell >> 2) & 3) * 32), icon, 0);
  HandleClose(icon);
}

// Recomputes the flags alone and loads no icons. An entry whose marker the service no longer
// returns keeps its last state, and GmCompassMarkersUpdate then passes over it.
void GmCompassMarkersRefreshVisibility(GmCompassMarkers *markers) {
  CharCliMarkerInfo info;
  for (GmCompassMarkerEntry &entry : GmEach(markers->entries))
    if (entry.id && GmCompassSvc().markerGet(entry.id, &info))
      entry.visible = MarkerVisible(markers, info);
}

void GmCompassMarkersUpdate(GmCompassMarkers *markers, const GmCompassView &view) {
  const float *r = markers->rect;
  ASSERT_MSG(r[0] <= r[2] && r[1] <= r[3], "MathRectIsValid(rect)");
  // Half the width of a marker: on a compass 256 units wide q is 16, so a 32-texel icon is drawn
  // at its own size.
  const float d = Side(r), q = d * 16 / 256;
  const float hx = view.heading[0], hy = view.heading[1];
  CharCliMarkerInfo info;
  for (GmCompassMarkerEntry &entry : GmEach(markers->entries)) {
    if (!entry.visible || !entry.hasSlot || !GmCompassSvc().markerGet(entry.id, &info))
      continue;
    float e = (MarkerX(info) - view.centre[0]) * COMPASS_K;
    float f = (MarkerY(info) - view.centre[1]) * COMPASS_K;
    const float g = std::sqrt(e * e + f * f);
    // A marker beyond the disc is pulled back to its rim along the same direction. The unclamped g
    // is kept, because the alpha below depends on the true distance.
    if (g > COMPASS_DISC) {
      e = e * COMPASS_DISC / g;
      f = f * COMPASS_DISC / g;
    }
    const uint32_t alpha = GmCompassMarkerAlpha(g, entry.id == markers->hovered);
    // Turns the offset so that the heading points up, then moves the origin from the middle of the
    // compass to its corner. Heading (0, 1) leaves the offset unturned; with heading (1, 0) a
    // marker to the east ends up straight above the centre.
    const float px = (hy * e - hx * f + 0.5f) * d, py = (hx * e + hy * f + 0.5f) * d + r[1];
    entry.point[0] = px;
    entry.point[1] = py;
    GmCompassMarkerGroup *group = Group(markers, entry.slot);
    float cell[4];
    CellRect(entry.slot % ATLAS_CELLS, cell);
    const uint32_t colour = alpha << 24 | 0xffffff;
    // Larger y is higher on screen, so the upper edge at py + q takes the top of the atlas cell.
    const SpriteVertex quad[4] = {{px - q, py + q, 0, colour, cell[0], cell[1]},
                                  {px + q, py + q, 0, colour, cell[2], cell[1]},
                                  {px - q, py - q, 0, colour, cell[0], cell[3]},
                                  {px + q, py - q, 0, colour, cell[2], cell[3]}};
    group->vertices.Append((const uint8_t *)quad, sizeof(quad));
  }
  // Groups that gathered nothing this time are filled too, which clears sprites left from the last
  // update. The byte buffers are then emptied for the next call.
  for (GmCompassMarkerGroup *group : GmEach(markers->groups)) {
    if (group->set)
      FillSet(group->set, group->vertices.Ptr(), group->vertices.Count() / sizeof(SpriteVertex));
    group->vertices.Clear();
  }
}

// Returns the id of the nearest visible marker, or 0 with out untouched. It works on the points of
// the last update, so the given point must be in the same frame coordinates.
uint32_t GmCompassMarkersPick(GmCompassMarkers *markers, const float point[2], float out[2]) {
  const float h = markers->rect[3] - markers->rect[1];
  float best = COMPASS_PICK;
  uint32_t found = 0;
  CharCliMarkerInfo info;
  for (const GmCompassMarkerEntry &entry : GmEach(markers->entries)) {
    if (!entry.visible || !std::isfinite(entry.point[0]) ||
        !GmCompassSvc().markerGet(entry.id, &info))
      continue;
    const float dx = point[0] - entry.point[0], dy = point[1] - entry.point[1];
    // A squared distance relative to the compass height, which makes the reach scale with the
    // compass; COMPASS_PICK is therefore a squared limit. On a tie the entry met first wins, which
    // is the lower id.
    const float dist = (dx * dx + dy * dy) / (h * h);
    if (dist < best) {
      best = dist;
      found = entry.id;
      if (out) {
        out[0] = entry.point[0];
        out[1] = entry.point[1];
      }
    }
  }
  return found;
}

uint32_t GmCompassMarkersFlagOnMarker(GmCompassMarkers *markers, const GmCompassView &,
                                      const float game[2]) {
  float best = INFINITY;
  uint32_t found = 0;
  CharCliMarkerInfo info;
  for (const GmCompassMarkerEntry &entry : GmEach(markers->entries)) {
    if (!entry.visible || !GmCompassSvc().markerGet(entry.id, &info))
      continue;
    // Uses the markers' current game positions, not the points of the last update, so neither the
    // heading nor the clamping at the rim affects the result.
    const float dx = (MarkerX(info) - game[0]) * COMPASS_K;
    const float dy = (MarkerY(info) - game[1]) * COMPASS_K;
    const float dist = dx * dx + dy * dy;
    // The limit is the square of 0.046875, which is 12 units on a compass 256 wide.
    if (dist <= 0.0021972656f && dist < best) {
      best = dist;
      found = entry.id;
    }
  }
  return found;
}

// ---- Agents and the quest target ---------------------------------------------------

namespace {

struct Pass {
  uint32_t mask;
  uint32_t style;  // 0 dimmed, 1 second sprite, 2 normal
};
// Passes run in this order and their quads are appended one after another to a single batch, so
// the order of the table is the order of the sprites in the set.
const Pass PASSES[] = {{0xfc0008, 0}, {0x140900, 0}, {0x40001, 0}, {0x1f8d0, 1},
                       {0x1f808, 2},  {0x5f900, 2},  {0x801, 2}};

// The quad is 32 units square but reaches 20.5 above the origin and 11.5 below it, so the arrow
// turns about a point under its middle. The art depends on whether the player is observing when
// the model is made; a later change does not swap it.
HGrModel ArrowModel() {
  // Insets the texture by 1/64 on each side, keeping its outermost edge out of the picture.
  const float lo = 0.015625f, hi = 0.984375f;
  const UvVertex v[4] = {{-16, 20.5f, 0, lo, lo},
                         {16, 20.5f, 0, hi, lo},
                         {-16, -11.5f, 0, lo, hi},
                         {16, -11.5f, 0, hi, hi}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  HGrGeoset geoset = GrGeosetCreate(4, ARROW_FVF, v, 6, indices, 0);
  HGrMaterial material =
      ArtMaterial(GmWorldHelpSvc().isObserver() ? 158487 : 23867, 16, 7, 402, -1, 0);
  HHandle geometry = geoset;
  HGrModel model =
      geoset && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  if (model)
    GrModelSetLayer(model, RENDER_LAYER);
  return model;
}

// Models are null when their art failed to load, and this lets callers skip that check.
void Visible(HGrModel model, bool shown) {
  if (model)
    GrModelSetVisible(model, shown ? 1 : 0);
}

// Collects the sprites of all passes into one vertex batch and records each drawn agent and its
// point at the same index of two parallel arrays. These are rebuilt on every call, and so hold
// just the agents inside the disc.
void Sprites(GmCompassTarget *t, const GmCompassView &view) {
  const GmCompassServices &svc = GmCompassSvc();
  const float *r = t->rect;
  const float w = r[2] - r[0], h = r[3] - r[1], d = Side(r) * 6 / 256;
  const float hx = view.heading[0], hy = view.heading[1];
  const bool fixed = svc.prefFlag(PREF_FIXED_COMPASS) != 0;
  const uint32_t controlled = svc.controlledAgent();
  TArray<SpriteVertex> vertices(64);
  t->drawn.Clear();
  t->points.Clear();
  for (const Pass &pass : PASSES) {
    t->scratch.Clear();
    svc.enumAgents(pass.mask, &t->scratch);
    for (uint32_t agent : GmEach(t->scratch)) {
      // With the fixed compass, the controlled agent is shown by Arrow and would otherwise appear
      // twice.
      if (fixed && agent == controlled)
        continue;
      float at[2];
      svc.position2d(at, agent);
      const float e = (at[0] - view.centre[0]) * COMPASS_K, f = (at[1] - view.centre[1]) * COMPASS_K;
      // Agents past the rim are dropped, unlike markers, which are held at the edge.
      if (e * e + f * f > COMPASS_DISC_SQ)
        continue;
      const float x = (hy * e - hx * f + 0.5f) * w, y = (hx * e + hy * f + 0.5f) * h;
      uint32_t colour = svc.charColor(agent);
      // Halves red, green and blue at once and keeps alpha; the mask removes the bit each channel
      // would pass down to its neighbour. For example, 0xff80ff40 becomes 0xff407f20.
      if (pass.style == 0)
        colour = (colour & 0xff000000) | ((colour >> 1) & 0x7f7f7f);
      // The texture holds two sprites side by side, and style 1 takes the right one.
      const float u0 = pass.style == 1 ? 0.5f : 0, u1 = u0 + 0.5f;
      const float top = r[1] + y + d, bottom = r[1] + y - d;
      vertices.Add({x - d, top, 0, colour, u0, 0});
      vertices.Add({x + d, top, 0, colour, u1, 0});
      // Stops at 31/64, just short of the lower half of the texture.
      vertices.Add({x - d, bottom, 0, colour, u0, 0.484375f});
      vertices.Add({x + d, bottom, 0, colour, u1, 0.484375f});
      t->drawn.Add(agent);
      // This point is stored before r[1] is added, whereas the vertices and the ring include it.
      t->points.Add({x, y});
      if (agent == t->highlighted && t->ringModel) {
        const float place[3] = {x, r[1] + y, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, place);
        // The ring's quad is one unit wide, so it becomes 3 * d across, one and a half times the
        // sprite's 2 * d.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * d);
        GrModelSetTransform(t->ringModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // Maps the quad's texture range to half size, shifted by u0, so the ring uses the same
        // left or right column as the sprite it surrounds.
        const float shift[3] = {u0, 0, 0}, half[3] = {0.5f, 0.5f, 1};
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
        GrTransformScale(GR_TRANSFORM_TEXTURE, half);
        GrModelSetTextureTransform(t->ringModel, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        Visible(t->ringModel, true);
      }
    }
  }
  ASSERT_MSG(vertices.Count() == t->drawn.Count() * 4, "v == vertex + targetCount * 4");
  if (t->agentSet)
    FillSet(t->agentSet, vertices.Ptr(), vertices.Count());
}

void Arrow(GmCompassTarget *t, const GmCompassView &view) {
  const GmCompassServices &svc = GmCompassSvc();
  const uint32_t controlled = svc.controlledAgent();
  if (!t->arrowModel)
    return;
  // The arrow belongs to the fixed compass; in the other mode the controlled agent already has an
  // ordinary sprite.
  if (!svc.prefFlag(PREF_FIXED_COMPASS) || !controlled) {
    Visible(t->arrowModel, false);
    return;
  }
  const float *r = t->rect;
  const float w = r[2] - r[0], h = r[3] - r[1];
  float at[2];
  svc.position2d(at, controlled);
  const float e = (at[0] - view.centre[0]) * COMPASS_K, f = (at[1] - view.centre[1]) * COMPASS_K;
  const float hx = view.heading[0], hy = view.heading[1];
  const float place[3] = {(hy * e - hx * f + 0.5f) * w, r[1] + (hx * e + hy * f + 0.5f) * h, 0};
  const float sx = t->storedHeading[0], sy = t->storedHeading[1];
  // A rotation that carries the model's up direction onto the stored heading: heading (0, 1) gives
  // the identity and heading (1, 0) turns the arrow to the right.
  const float r0[4] = {sy, sx, 0, 0}, r1[4] = {-sx, sy, 0, 0}, r2[4] = {0, 0, 1, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, place);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
  // The quad is 32 units wide, so on a compass 256 across the arrow measures 19.2.
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, Side(r) * 0.6f / 256);
  GrModelSetTransform(t->arrowModel, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  Visible(t->arrowModel, true);
}

void QuestPointer(GmCompassTarget *t, const GmCompassView &view, float elapsed) {
  if (!t->questModel || !std::isfinite(t->questPoint[0]))
    return;
  // One sixteenth of a turn per second, kept within a single turn. Both size pulses below use
  // whole multiples of spin, so they do not jump when it wraps.
  t->spin -= elapsed * 0.0625f * TWO_PI;
  if (t->spin < 0)
    t->spin += TWO_PI;
  const float hx = view.heading[0], hy = view.heading[1];
  float e = (t->questPoint[0] - view.centre[0]) * COMPASS_K;
  float f = (t->questPoint[1] - view.centre[1]) * COMPASS_K;
  float tx = hy * e - hx * f, ty = hx * e + hy * f;
  const float angle = std::atan2(ty, tx);
  float size, rotation;
  uint32_t colour = 0xffffffff;
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  const float halfWidth[3] = {0.5f, 1, 1};
  const float distSq = e * e + f * f;
  // Past the disc the pointer takes the right half of the texture, is pinned to the rim and aims
  // outwards at the target. Its size swings between 1.4 and 1.6.
  if (distSq > COMPASS_DISC_SQ) {
    const float right[3] = {0.5f, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, right);
    GrTransformScale(GR_TRANSFORM_TEXTURE, halfWidth);
    const float g = std::sqrt(distSq);
    tx = tx * COMPASS_DISC / g;
    ty = ty * COMPASS_DISC / g;
    size = std::sin(12 * t->spin) * 0.1f + 1.5f;
    rotation = angle;
  } else {
    // Inside the disc the left half of the texture is shown, turning steadily and swinging between
    // 0.8 and 1.2 in size.
    GrTransformScale(GR_TRANSFORM_TEXTURE, halfWidth);
    const float dist = std::sqrt(distSq);
    // Fades the pointer out as the player reaches the target: full beyond 0.1015625, 125 at 0.05
    // and 0 on the spot.
    const uint32_t alpha =
        dist >= 0.1015625f ? 255 : (uint32_t)MathFloorToInt(dist * 255 / 0.1015625f);
    colour = alpha << 24 | 0xffffff;
    size = std::sin(8 * t->spin) * 0.2f + 1;
    rotation = angle + t->spin;
  }
  GrModelSetTextureTransform(t->questModel, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  GrModelSetColor(t->questModel, &colour);
  const float d = Side(t->rect);
  const float place[3] = {(tx + 0.5f) * d, t->rect[1] + (ty + 0.5f) * d, 0};
  const float axis[3] = {0, 0, -1};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, place);
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, size * 16 * d / 256);
  GrTransformRotate(GR_TRANSFORM_WORLD, rotation, axis);
  GrModelSetTransform(t->questModel, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  // The burst is child 0 of the compass frame. Half its side of 65 is subtracted so that its
  // centre stays on the pointer while the map moves.
  if (const uint32_t effect = FrameGetChild(t->frame, 0))
    FrameMove(effect, {place[0] - 32.5f, place[1] - 32.5f});
}

void DestroyEffect(GmCompassTarget *t) {
  if (const uint32_t effect = FrameGetChild(t->frame, 0))
    FrameDestroy(effect);
}

}  // namespace

GmCompassTarget *GmCompassTargetCreate(uint32_t frame, const float rect[4]) {
  auto *t = new (MemAllocPlain(sizeof(GmCompassTarget))) GmCompassTarget;
  t->frame = frame;
  std::memcpy(t->rect, rect, sizeof(t->rect));
  t->centre[0] = t->centre[1] = 0;
  t->storedHeading[0] = 0;
  t->storedHeading[1] = 1;
  t->questId = -1;
  t->questPoint[0] = t->questPoint[1] = INFINITY;
  t->spin = 0;
  t->highlighted = 0;
  t->agentSet = GrDynasetCreate(SPRITE_FVF, 0);
  t->agentModel = SetModel(t->agentSet, ArtMaterial(50465, 32, 7, 482, -1, 10));
  t->questModel = QuadModel(ArtMaterial(111829, 16, 7, 2458, -1, 11));
  // This material uses texture slot 0 because Sprites switches the ring between the two halves of
  // its art.
  t->ringModel = QuadModel(ArtMaterial(50466, 32, 4, 2458, 0, 11));
  if (t->ringModel) {
    const uint32_t yellow = 0xffffff00;
    GrModelSetColor(t->ringModel, &yellow);
  }
  t->arrowModel = ArrowModel();
  uint32_t id = 0, map = 0;
  CharCliPosition position = {};
  // A quest already active when the compass is built is shown without the burst or its sound. A
  // position that is not finite counts as no target.
  if (GmCompassSvc().challengeActive(&id, &position, &map) && std::isfinite(position.x) &&
      std::isfinite(position.y)) {
    const float point[2] = {position.x, position.y};
    GmCompassTargetShowQuest(t, (int32_t)id, point, false);
  } else {
    GmCompassTargetHideQuest(t);
  }
  return t;
}

void GmCompassTargetDestroy(GmCompassTarget *t) {
  if (!t)
    return;
  HandleCloseSafe(t->agentModel);
  HandleCloseSafe(t->agentSet);
  HandleCloseSafe(t->questModel);
  HandleCloseSafe(t->ringModel);
  HandleCloseSafe(t->arrowModel);
  t->~GmCompassTarget();
  MemFreePlain(t);
}

void GmCompassTargetSetRect(GmCompassTarget *t, const float rect[4]) {
  std::memcpy(t->rect, rect, sizeof(t->rect));
}

void GmCompassTargetAddContent(GmCompassTarget *t, uint32_t frame) {
  if (t->agentModel)
    FrameContentAddModels(frame, 1, &t->agentModel, 4);
  if (t->ringModel)
    FrameContentAddModels(frame, 1, &t->ringModel, 4);
  if (t->questModel)
    FrameContentAddModels(frame, 1, &t->questModel, 8);
  if (t->arrowModel)
    FrameContentAddModels(frame, 1, &t->arrowModel, 8);
}

void GmCompassTargetUpdate(GmCompassTarget *t, const GmCompassView &view,
                           const float storedHeading[2], float elapsed) {
  const GmCompassServices &svc = GmCompassSvc();
  const uint32_t controlled = svc.controlledAgent();
  // An observer has the controlled agent ringed in place of a target.
  t->highlighted = GmWorldHelpSvc().isObserver() ? controlled : svc.target();
  t->centre[0] = view.centre[0];
  t->centre[1] = view.centre[1];
  t->storedHeading[0] = storedHeading[0];
  t->storedHeading[1] = storedHeading[1];
  // The ring is hidden first because Sprites shows it again only when the highlighted agent is
  // actually drawn; otherwise it would stay behind at its old place. The stored heading likewise
  // has to be set before Arrow reads it.
  Visible(t->ringModel, false);
  Sprites(t, view);
  Arrow(t, view);
  QuestPointer(t, view, elapsed);
}

// Works for a first quest and for a change of target alike. With animate set, a burst still
// running is destroyed and a new one started in the same child position.
void GmCompassTargetShowQuest(GmCompassTarget *t, int32_t id, const float point[2],
                              bool animate) {
  t->questId = id;
  t->questPoint[0] = point[0];
  t->questPoint[1] = point[1];
  Visible(t->questModel, true);
  if (!animate)
    return;
  DestroyEffect(t);
  // The frame receives a pointer to this local, and its procedure reads it while handling the
  // create message and not afterwards.
  float size = 65;
  if (const uint32_t effect =
          FrameCreate(t->frame, 0, 0, CompassQuestEffectFrameProc, &size, nullptr)) {
    FrameSetZOrder(effect, 1);
    FrameSetRect(effect, {0, 0}, {65, 65});
  }
  GmCompassSvc().playUiSound(122702);
}

void GmCompassTargetHideQuest(GmCompassTarget *t) {
  // The infinite point makes QuestPointer return early, so a hidden pointer is neither moved nor
  // spun. The quest id is left as it was.
  t->questPoint[0] = t->questPoint[1] = INFINITY;
  Visible(t->questModel, false);
  DestroyEffect(t);
}

// ---- The rose ----------------------------------------------------------------------

namespace {

// The rose's quad runs from 0 to 1, so the translation goes to the rectangle's corner and the
// width alone sets the scale; the height is not consulted.
void PlaceRose(GmCompassRose *rose) {
  if (!rose->model)
    return;
  const float at[3] = {rose->rect[0], rose->rect[1], 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, at);
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, rose->rect[2] - rose->rect[0]);
  GrModelSetTransform(rose->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void RoseLayer(HGrModel model, uint32_t slot, const float r0[4], const float r1[4]) {
  const float r2[4] = {0, 0, 1, 0};
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
  GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
  GrModelSetTextureTransform(model, slot);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

GmCompassRose *GmCompassRoseCreate(const float rect[4]) {
  auto *rose = (GmCompassRose *)MemAllocPlain(sizeof(GmCompassRose));
  // No constructor runs for this type, so zeroing gives its starting state and the destroy
  // function frees it without calling a destructor.
  std::memset(rose, 0, sizeof(*rose));
  std::memcpy(rose->rect, rect, sizeof(rose->rect));
  HGrTexture textures[3] = {LoadArt(143016, 16), LoadArt(143015, 16), LoadArt(143017, 16)};
  const uint32_t ops[3] = {7, 7, 14}, words[3] = {0x980, 0x980, 0x100980};
  // The first and third layers share slot 1, which is set once below and stays still. The second
  // layer alone uses slot 0, the one GmCompassRoseUpdate turns.
  const int32_t slots[3] = {1, 0, 1};
  HGrMaterial material = GrMaterialCreate(3, textures, ops, words, nullptr, slots, MATERIAL_FLAGS, 15);
  for (HGrTexture texture : textures)
    HandleCloseSafe(texture);
  const float quad[4] = {0, 0, 1, 1};
  rose->model = material ? GrBuildQuadModel(quad, 0, 0, material) : nullptr;
  HandleCloseSafe(material);
  if (rose->model) {
    GrModelSetLayer(rose->model, RENDER_LAYER);
    PlaceRose(rose);
    // A vertical flip with no rotation. For slot 0 it equals what GmCompassRoseUpdate computes for
    // heading (0, 1), so the rose starts out unturned.
    const float r0[4] = {1, 0, 0, 0.5f}, r1[4] = {0, -1, 0, 0.5f};
    RoseLayer(rose->model, 1, r0, r1);
    const float t0[4] = {1, 0, 0, 0.5f}, t1[4] = {0, -1, 0, 0.5f};
    RoseLayer(rose->model, 0, t0, t1);
  }
  return rose;
}

void GmCompassRoseDestroy(GmCompassRose *rose) {
  if (!rose)
    return;
  HandleCloseSafe(rose->model);
  MemFreePlain(rose);
}

void GmCompassRoseSetRect(GmCompassRose *rose, const float rect[4]) {
  std::memcpy(rose->rect, rect, sizeof(rose->rect));
  PlaceRose(rose);
}

void GmCompassRoseAddContent(GmCompassRose *rose, uint32_t frame) {
  if (rose->model)
    FrameContentAddModels(frame, 1, &rose->model, 5);
}

void GmCompassRoseUpdate(GmCompassRose *rose, const float heading[2]) {
  if (!rose->model)
    return;
  const float hx = heading[0], hy = heading[1];
  const float r0[4] = {hy, hx, 0, 0.5f}, r1[4] = {hx, -hy, 0, 0.5f};
  RoseLayer(rose->model, 0, r0, r1);
}

// ---- The quest burst ---------------------------------------------------------------

namespace {

// Builds two quads lying on top of each other, told apart by the group number in their vertices,
// so that one model can show two independently moving layers. Each is two units wide, from -1 to
// 1.
HGrModel BurstModel() {
  struct Vertex {
    float x, y, z;
    uint32_t group;
    float u, v;
  };
  Vertex v[8];
  const float corners[4][4] = {{-1, 1, 0, 1}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};
  for (uint32_t g = 0; g < 2; ++g)
    for (uint32_t i = 0; i < 4; ++i)
      v[g * 4 + i] = {corners[i][0], corners[i][1], 0, g, corners[i][2], corners[i][3]};
  const uint16_t indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
  // Each group turns and grows by a transform of its own.
  const uint32_t groupTransforms[2] = {1, 1}, transformIndex[2] = {0, 1};
  HGrGeoset geoset = GrGeosetCreateGrouped(8, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0, v,
                                           12, indices, 2, groupTransforms, 2, transformIndex, 0);
  HGrMaterial material = ArtMaterial(111831, 16, 4, 410, -1, 0);
  HHandle geometry = geoset;
  HGrModel model =
      geoset && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  return model;
}

// Advances the burst by dt seconds and draws it; the frame may be gone when this returns.
void RenderBurst(QuestEffect *q, float dt) {
  q->elapsed += dt;
  const float p = std::fmin(q->elapsed, 1.0f);
  // The scale heads for full size in the first half second and back to almost nothing in the
  // second.
  q->targetValue = p < 0.5f ? 1 : 0.0001f;
  // A critically damped spring step, where e approximates the exponential decay of x and stays
  // stable for long steps. From rest at 0.0001 with dt 0.1, x is 0.4, e about 0.671 and the new
  // value about 0.061.
  const float w = 2 / 0.5f, x = w * dt;
  const float e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  const float change = q->value - q->targetValue;
  const float temp = dt * (q->velocity + w * change);
  q->value = q->targetValue + (change + temp) * e;
  q->velocity = (q->velocity - w * temp) * e;
  // The burst grows to its full size and shrinks back to a point: a value
  // the step carried outside that range (or not a number) is reset.
  if (!(q->value >= 0.0001f && q->value <= 2.0f)) {
    q->value = q->targetValue;
    q->velocity = 0;
  }
  // Fades in over the first tenth of the second and out over the last. With the 0.85 factor below,
  // alpha peaks at 216, and p = 0.05 gives 108.
  float alpha = p <= 0.1f ? p / 0.1f : p <= 0.9f ? 1 : 1 - (p - 0.9f) / 0.1f;
  alpha = std::fmax(0.0f, std::fmin(1.0f, alpha));
  const uint32_t a = (uint32_t)MathFloorToInt(alpha * 0.85f * 255);
  const uint32_t colour = a << 24 | 255u << 16 | 128u << 8 | 25u;
  if (q->model) {
    GrModelSetColor(q->model, &colour);
    const float centre[3] = {q->size / 2, q->size / 2, 0}, axis[3] = {0, 0, -1};
    // The layers turn in opposite directions, ending at 162 and 270 degrees.
    const float turns[2] = {-0.9f * 3.14159265f * p, 1.5f * 3.14159265f * p};
    const float scales[2] = {q->size * q->value, q->size * q->value * 1.65f};
    // Written so that a size that is not a number fails the test as well and takes the branch that
    // ends the effect.
    if (scales[0] > 0 && scales[1] < 10000) {
      GrTransformPush(GR_TRANSFORM_WORLD);
      for (uint32_t g = 0; g < 2; ++g) {
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
        GrTransformRotate(GR_TRANSFORM_WORLD, turns[g], axis);
        // Halved because each quad is two units wide: size 65 at value 1 draws the first layer 65
        // across.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scales[g] / 2);
        GrModelSetTransform(q->model, g);
      }
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
    } else {
      LogMsgA(2, "compass: quest burst of size %g x %g not drawn", (double)q->size,
              (double)q->value);
      q->elapsed = 2;  // and ended below
    }
  }
  // Tests elapsed because p is capped at 1 and could not exceed it. This stays the last step,
  // since destroying the frame also releases the record behind q.
  if (q->elapsed > 1)
    FrameDestroy(q->frame);
}

}  // namespace

int32_t CompassQuestEffectFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (QuestEffect *q = CtlRecordCreate<QuestEffect>(hdr)) {
        *q = {};
        // The create message carries a pointer to the creator's argument.
        const float *size = param ? *(const float *const *)param : nullptr;
        q->size = size ? *size : 65;
        q->frame = hdr->frameId;
        // Matches the lowest scale RenderBurst accepts; zero would fail its range check.
        q->value = 0.0001f;
        q->model = BurstModel();
        // The render message drives the animation, and without it the burst would neither advance
        // nor destroy itself.
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_RENDER);
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<QuestEffect>(hdr, [](QuestEffect *q) { HandleCloseSafe(q->model); });
      break;
    case FRAME_MSG_DRAW:
      if (QuestEffect *q = CtlRecordGet<QuestEffect>(hdr); q && q->model)
        FrameContentAddModels(hdr->frameId, 1, &q->model, 4);
      break;
    case FRAME_MSG_RENDER:
      if (QuestEffect *q = CtlRecordGet<QuestEffect>(hdr); q && param) {
        RenderBurst(q, *(const float *)param);
        // Returns at once because RenderBurst may have destroyed this frame, which must not then
        // reach the default procedure.
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
