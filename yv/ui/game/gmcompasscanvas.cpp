// The compass's drawing layer: freehand paths that fade knot by knot, pings
// with their ripples, and the markers of placed hero flags. Positions are
// kept in game units and projected every frame.
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/game/gmcompass_internal.h"

namespace {

// Keeps paths, pings and hero flags in game units and turns them into models placed on the compass
// disc. Press, Drag and Release build the player's own path and queue its rounded knots in
// pending; other calls add received paths, external paths, pings and flags. Update is the
// per-frame step: it ages and places pings, places flags, sends queued knots when the countdown
// ends and rebuilds the ribbon mesh. Models reach the frame through AddContent, so whatever adds
// or drops a ping or flag model must invalidate the frame's content. Path ribbons share one model
// whose buffers are rewritten instead.
constexpr uint32_t PATH_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;  // 265
constexpr uint32_t FLAG_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;                   // 257
constexpr uint32_t ART_PATH = 50465;
constexpr uint32_t ART_PING = 50468;
constexpr uint32_t ART_RIPPLE = 49225;
constexpr uint32_t SOUND_PING = 63533;
constexpr uint32_t SOUND_FLAG = 50466;
constexpr uint32_t RENDER_LAYER = 6;
constexpr uint32_t PATH_CONTENT_LAYER = 4;
constexpr uint32_t MARK_CONTENT_LAYER = 8;
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t KNOT_MS = 25;      // own knots are sampled at most this often
constexpr uint32_t SEND_MS = 250;     // and sent this often
constexpr float KNOT_SECONDS = 5;     // a knot fades out over this
constexpr float PING_SECONDS = 3;
// A fraction of the rect's width: in a rect 256 wide, paths and ping markers stay within 96 of the
// centre.
constexpr float PATH_RIM = 0.375f;
constexpr float RIBBON = 1.92f;       // half the width of a path
// Ids 0 to 7 start on the free list; new numbers from 8 up are handed out only while that list is
// empty.
constexpr uint32_t FIRST_OWN_IDS = 8;
constexpr float INF = INFINITY;

// The member order and the 24 bytes (12 position, 4 colour, 8 texture) must match PATH_FVF,
// because the locked vertex buffer is written through this type.
struct PathVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PathVertex) == 24);

// Laid out for FLAG_FVF, which has no colour per vertex.
struct FlagVertex {
  float x, y, z;
  float u, v;
};

// The texture handle is closed here once the material has been made. The returned material belongs
// to the caller, who closes it after building a model from it.
HGrMaterial ArtMaterial(uint32_t fileId, uint32_t loadFlags, uint32_t op, uint32_t word,
                        uint32_t sort) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, loadFlags);
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, MATERIAL_FLAGS, sort);
  HandleCloseSafe(texture);
  return material;
}

float Width(const float rect[4]) {
  return rect[2] - rect[0];
}
float Height(const float rect[4]) {
  return rect[3] - rect[1];
}

// Projects with the canvas's own rect in place of the one in the caller's view, so points and
// models agree on one rect.
GmCompassView ViewOf(const GmCompassCanvas *canvas, const GmCompassView &view) {
  GmCompassView v = view;
  std::memcpy(v.rect, canvas->rect, sizeof(v.rect));
  return v;
}

// The compass point of a game point, from the rect's bottom edge.
void LocalPoint(const GmCompassView &view, float x, float y, float out[2]) {
  const float game[2] = {x, y};
  GmCompassToFrame(view, game, out);
  // Path vertices use this form directly, since the path model itself sits at rect[1]. Callers
  // that place a single model have to add rect[1] back.
  out[1] -= view.rect[1];
}

// The scale acts on the model before the move, so a unit quad with scale 19.2 is 19.2 wide and
// centred on (x, y). The push and pop leave the current world transform as it was.
void PlaceModel(HGrModel model, float x, float y, float scale) {
  const float at[3] = {x, y, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, at);
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void SetColour(HGrModel model, uint32_t colour) {
  GrModelSetColor(model, &colour);
}

// alpha must be within 0..255, as higher bits are shifted out. Alpha 0x80 on 0xffffff20 gives
// 0x80ffff20.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
  return (colour & 0x00ffffff) | alpha << 24;
}

// ---- Paths ------------------------------------------------------------------------

GmCompassPath *NewPath(GmCompassCanvas *canvas, int32_t owner, int32_t id, uint32_t colour) {
  // Built in plain memory, so it must go through DeletePath, which runs the destructor and frees
  // the block by hand. The canvas's list owns it.
  GmCompassPath *path = new (MemAllocPlain(sizeof(GmCompassPath))) GmCompassPath;
  path->owner = owner;
  path->id = id;
  path->colour = colour;
  canvas->paths.Add(path);
  return path;
}

// Later paths move down by one, so a caller that loops must look at the same index again or stop.
void DeletePath(GmCompassCanvas *canvas, uint32_t index) {
  GmCompassPath *path = canvas->paths[index];
  // Owner 0 is the local player. Only those ids come from this canvas's free list; ids of received
  // and external paths must not enter it.
  if (path->owner == 0)
    canvas->freeIds.Add(path->id);
  canvas->paths.DeleteOrdered(index);
  path->~GmCompassPath();
  MemFreePlain(path);
}

GmCompassIntKnot Rounded(float x, float y) {
  // Knots travel in units of 96 game units.
  const float limit = 0x1fffff;
  // Clamping comes before rounding so that a far-off or infinite coordinate still fits the
  // integer. 4800 becomes 50, and the receiver multiplies by 96 again, so a point moves by at most
  // 48 units unless it was clamped.
  return {MathRoundToInt(std::fmax(-limit, std::fmin(limit, x / 96))),
          MathRoundToInt(std::fmax(-limit, std::fmin(limit, y / 96)))};
}

// A batch never exceeds what one path message carries; longer ones go as
// several messages.
void SendPending(GmCompassCanvas *canvas) {
  const GmCompassIntKnot *knots = canvas->pending.Ptr();
  for (uint32_t sent = 0; sent < canvas->pending.Count();) {
    const uint32_t n = std::min(COMPASS_MAX_BATCH, canvas->pending.Count() - sent);
    // The messages all carry currentPathId, so pending may hold knots of one path only. Press
    // keeps that rule by refusing a new path while knots are waiting.
    GmCompassSvc().drawMinimapPath((uint32_t)canvas->currentPathId, n,
                                   (const int32_t(*)[2])(knots + sent));
    sent += n;
  }
  canvas->pending.Clear();
}

// Gives the point and tangent at t in the stretch from p1 to p2; p0 and p3 only shape it. At t = 0
// the point is p1 itself. Evenly spaced values 0, 10, 20, 30 make a = b = 0 and c = 10, so t =
// 0.25 gives 12.5.
void CatmullRom(const GmCompassPoint *p0, const GmCompassPoint *p1, const GmCompassPoint *p2,
                const GmCompassPoint *p3, float t, float point[2], float tangent[2]) {
  const float P0[2] = {p0->x, p0->y}, P1[2] = {p1->x, p1->y}, P2[2] = {p2->x, p2->y},
              P3[2] = {p3->x, p3->y};
  for (int k = 0; k < 2; ++k) {
    const float a = (-P0[k] + 3 * P1[k] - 3 * P2[k] + P3[k]) / 2;
    const float b = (2 * P0[k] - 5 * P1[k] + 4 * P2[k] - P3[k]) / 2;
    const float c = (P2[k] - P0[k]) / 2;
    point[k] = ((a * t + b) * t + c) * t + P1[k];
    tangent[k] = (3 * a * t + 2 * b) * t + c;
  }
}

// Writes ribbons as pairs of vertices, each joined to the pair before it. Indices are 16 bits wide
// and next runs on over the paths, which share one buffer.
struct RibbonWriter {
  PathVertex *vb, *vbTerm;
  uint16_t *ib, *ibTerm;
  uint16_t next;  // index of the next vertex
  float previous[2];
  bool first;

  void Pair(const float p[2], const float t[2], uint32_t colour, float v) {
    float d[2] = {t[0], t[1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // Coincident knots, such as the two that Press adds, have no direction. The offset then stays
    // zero and both vertices fall on the point, without a division by zero.
    if (len > 0) {
      d[0] /= len;
      d[1] /= len;
    }
    // Where the curve doubles back, the direction is flipped to agree with the previous pair, so
    // left and right don't swap and twist the ribbon. After (1, 0), a direction near (-1, 0.1)
    // becomes (1, -0.1).
    if (d[0] * previous[0] + d[1] * previous[1] < 0) {
      d[0] = -d[0];
      d[1] = -d[1];
    }
    previous[0] = d[0];
    previous[1] = d[1];
    const float o[2] = {-d[1] * RIBBON, d[0] * RIBBON};
    ASSERT_MSG(vb + 2 <= vbTerm, "vb < vbTerm");
    *vb++ = {p[0] - o[0], p[1] - o[1], 0, colour, 0, v};
    *vb++ = {p[0] + o[0], p[1] + o[1], 0, colour, 0.5f, v};
    // The first pair of a path has nothing to join to. Later ones add a quad of two triangles:
    // with next at 4, b is 2 and the triangles are 2, 4, 3 and 3, 4, 5.
    if (!first) {
      ASSERT_MSG(ib + 6 <= ibTerm, "ib < ibTerm");
      const uint16_t b = (uint16_t)(next - 2);
      const uint16_t tri[6] = {b, (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 1),
                               (uint16_t)(b + 2), (uint16_t)(b + 3)};
      std::memcpy(ib, tri, sizeof(tri));
      ib += 6;
    }
    first = false;
    next = (uint16_t)(next + 2);
  }
};

// Works in two passes: the first ages, drops and projects knots into flat arrays, the second locks
// buffers of the exact size and writes the ribbons. The size depends on what the first pass kept,
// so they can't be merged.
void UpdatePaths(GmCompassCanvas *canvas, const GmCompassView &view, float dt, uint32_t now) {
  canvas->points.Clear();
  canvas->intensities.Clear();
  canvas->colours.Clear();
  canvas->knotCounts.Clear();
  const float w = Width(view.rect), h = Height(view.rect);
  for (uint32_t p = 0; p < canvas->paths.Count();) {
    GmCompassPath *path = canvas->paths[p];
    const uint32_t before = canvas->points.Count();
    for (uint32_t i = 0; i < path->knots.Count();) {
      GmCompassKnot &knot = path->knots[i];
      knot.age += dt;
      // Knots are appended with age 0 and age together, so the oldest is at the front and expiry
      // can only strike index 0. Code that inserts a knot elsewhere or resets an age would break
      // the assertion.
      if (knot.age > KNOT_SECONDS) {
        ASSERT_MSG(!i, "!index");
        path->knots.DeleteOrdered(i);
        continue;
      }
      float point[2];
      LocalPoint(view, knot.x, knot.y, point);
      GmCompassPullIn(view, point, PATH_RIM);
      float intensity;
      // A received knot fades in over the 25 ms before its time: 10 ms early gives 1 - 10 / 25 =
      // 0.6, and earlier than 25 ms goes negative and is clamped below. The signed difference
      // holds when the clock wraps. After that, age 2.5 gives 1 - 0.25 = 0.75.
      if (path->owner != 0 && (int32_t)(now - knot.appearTime) < 0)
        intensity = 1 - (float)(knot.appearTime - now) / KNOT_MS;
      else
        intensity = 1 - (knot.age / KNOT_SECONDS) * (knot.age / KNOT_SECONDS);
      canvas->points.Add({point[0], point[1]});
      canvas->intensities.Add(intensity < 0 ? 0 : intensity);
      ++i;
    }
    const uint32_t added = canvas->points.Count() - before;
    // One knot makes no ribbon, so its entries are taken out again. The size formula and the
    // second pass rely on runs of at least two.
    if (added == 1) {
      canvas->points.Trunc(before);
      canvas->intensities.Trunc(before);
    } else if (added >= 2) {
      canvas->colours.Add(path->colour);
      canvas->knotCounts.Add(added);
    }
    // A path without knots is deleted here, and p then already names the next one.
    if (!path->knots.Count())
      DeletePath(canvas, p);
    else
      ++p;
  }

  ASSERT_MSG(canvas->intensities.Count() == canvas->points.Count(),
             "m_intensities.Count() == m_points.Count()");
  const uint32_t I = canvas->points.Count(), J = canvas->knotCounts.Count();
  // A path of n knots has n + 3(n - 1) = 4n - 3 samples, hence 2(4n - 3) vertices and 4n - 4 quads
  // of 6 indices. Paths of 3 and 2 knots give I = 5 and J = 2: 28 vertices and 72 indices.
  const uint32_t vertices = 2 * (4 * I - 3 * J), indices = 24 * (I - J);
  canvas->lockedVertices = vertices;
  canvas->lockedIndices = indices;
  // Without a set (a canvas of paths only) the ribbons are written to a
  // scratch block.
  TArray<PathVertex> scratchVertices;
  TArray<uint16_t> scratchIndices;
  RibbonWriter writer = {};
  if (canvas->pathSet) {
    writer.vb = (PathVertex *)GrDynasetLockVertices(canvas->pathSet, vertices);
    writer.ib = GrDynasetLockIndices(canvas->pathSet, indices);
  } else {
    scratchVertices.SetCount(vertices);
    scratchIndices.SetCount(indices);
    writer.vb = scratchVertices.Ptr();
    writer.ib = scratchIndices.Ptr();
  }
  writer.vbTerm = writer.vb + vertices;
  writer.ibTerm = writer.ib + indices;
  // In local coordinates, measured from the rect's bottom edge like the points, so rect[1] is left
  // out.
  const float centre[2] = {w / 2, h / 2};
  const float rim = PATH_RIM * w;
  uint32_t base = 0;
  for (uint32_t j = 0; j < J; ++j) {
    const uint32_t n = canvas->knotCounts[j];
    ASSERT_MSG(n >= 2, "knotCount >= 2");
    const GmCompassPoint *k = canvas->points.Ptr() + base;
    // Direction and first are reset for each path so that no quad bridges the gap between two
    // paths; next must go on, since the vertices share a buffer.
    writer.previous[0] = writer.previous[1] = 0;
    writer.first = true;
    for (uint32_t i = 0; i < n; ++i) {
      // At the ends a missing neighbour is replaced by the nearest knot, so the curve still starts
      // and ends exactly on the outer knots.
      const GmCompassPoint *p0 = &k[i ? i - 1 : 0], *p1 = &k[i];
      const GmCompassPoint *p2 = &k[i + 1 < n ? i + 1 : i];
      const GmCompassPoint *p3 = i + 2 < n ? &k[i + 2] : p2;
      // The three samples after a knot take its alpha, so the fade runs along the path in steps.
      // Intensity is within 0..1 here, which keeps alpha within 0..255.
      const uint32_t alpha = (uint32_t)MathFloorToInt(canvas->intensities[base + i] * 255);
      const uint32_t colour = WithAlpha(canvas->colours[j], alpha);
      float point[2], tangent[2];
      CatmullRom(p0, p1, p2, p3, 0, point, tangent);
      // Texture v is 0 at the first knot, 0.5 at the last and 0.25 in between, so the two ends get
      // their own parts of the art however long the path is.
      writer.Pair(point, tangent, colour, i == 0 ? 0 : i == n - 1 ? 0.5f : 0.25f);
      if (i + 1 < n) {
        // t = 1 is left out because it is the next knot, which writes its own pair.
        for (float t : {0.25f, 0.5f, 0.75f}) {
          CatmullRom(p0, p1, p2, p3, t, point, tangent);
          const float dx = point[0] - centre[0], dy = point[1] - centre[1];
          const float d = std::sqrt(dx * dx + dy * dy);
          // Knots were pulled in already, but the curve between two of them can bulge past the
          // rim. With a rim of 96, a sample 100 from the centre moves back along its radius to 96.
          if (d > rim) {
            point[0] = centre[0] + dx * rim / d;
            point[1] = centre[1] + dy * rim / d;
          }
          writer.Pair(point, tangent, colour, 0.25f);
        }
      }
    }
    base += n;
  }
  // The buffers must be filled exactly; a change to the samples per stretch needs the same change
  // in the size formula above.
  ASSERT_MSG(writer.vb == writer.vbTerm && writer.ib == writer.ibTerm, "vb == vbTerm");
  if (!canvas->pathSet)
    return;
  const float lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
  // With no points the bounds shrink to a single point. The buffers were locked in that case too,
  // so they still have to be unlocked.
  GrDynasetUnlockVertices(canvas->pathSet, lo, I ? hi : lo);
  GrDynasetUnlockIndices(canvas->pathSet);
}

// ---- Pings ------------------------------------------------------------------------

void ClosePing(GmCompassPing *ping) {
  HandleCloseSafe(ping->markerModel);
  HandleCloseSafe(ping->rippleModel);
}

// Returns whether a ping was removed, because the frame's content then still lists its models and
// has to be rebuilt.
bool UpdatePings(GmCompassCanvas *canvas, const GmCompassView &view, float dt) {
  const GmCompassServices &svc = GmCompassSvc();
  const float w = Width(view.rect), h = Height(view.rect);
  bool removed = false;
  for (uint32_t i = 0; i < canvas->pings.Count();) {
    GmCompassPing &ping = canvas->pings[i];
    ping.age += dt;
    if (ping.age > PING_SECONDS || (ping.follow == 1 && !svc.validate(ping.agent))) {
      ClosePing(&ping);
      // The models are closed first, while the reference still names this ping. Another ping may
      // move into slot i, so i is not advanced.
      canvas->pings.DeleteUnordered(i);
      removed = true;
      continue;
    }
    if (ping.follow == 1) {
      float at[3];
      svc.position(at, ping.agent);
      ping.x = at[0];
      ping.y = at[1];
    }
    // The factor goes into the texture scale, where larger means a smaller picture: a followed
    // agent's ripple is drawn at half size.
    const float k = ping.follow == 1 ? 2.0f : 1.0f;
    // The ripple restarts each second, so a ping shows three. At age 1.5, f is 0.5: alpha 255
    // drops to 191 and s is 0.5 * 0.4 = 0.2, as ripples after the first grow to 40 percent only.
    const float f = std::fmod(ping.age, 1.0f);
    const uint32_t alpha = ping.colour >> 24;
    const uint32_t faded = (uint32_t)MathFloorToInt((float)alpha * (1 - f * f));
    if (ping.rippleModel) {
      SetColour(ping.rippleModel, WithAlpha(ping.colour, faded));
      float s = ping.age > 1 ? f * 0.4f : f;
      // f is 0 at the start of a ripple, and s is a divisor below.
      s = std::fmax(s, 0.001f);
      const float dx = ping.x - view.centre[0], dy = ping.y - view.centre[1];
      const float hx = view.heading[0], hy = view.heading[1];
      // Turns the offset from the view's centre into the compass's axes: v runs along the heading,
      // u across it. A ping one COMPASS_RANGE straight ahead has v = 1 and shifts the texture by
      // half.
      const float u = (dy * hx - dx * hy) / COMPASS_RANGE, v = (dy * hy + dx * hx) / COMPASS_RANGE;
      const float half[3] = {0.5f, 0.5f, 0}, back[3] = {-0.5f, -0.5f, 0}, off[3] = {u / 2, v / 2, 0};
      GrTransformPush(GR_TRANSFORM_TEXTURE);
      GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
      // The last call acts first: shift to the ping, move the middle to the origin, scale, move
      // back. In another order the ripple would not grow around the ping.
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
      GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, k / s);
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, back);
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, off);
      GrModelSetTextureTransform(ping.rippleModel, 0);
      GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    if (ping.markerModel) {
      float point[2];
      LocalPoint(view, ping.x, ping.y, point);
      GmCompassPullIn(view, point, PATH_RIM);
      PlaceModel(ping.markerModel, point[0], view.rect[1] + point[1], 19.2f);
      // The marker keeps its full colour for two seconds. f is 0 again at age 2, so the fade
      // starts without a jump.
      SetColour(ping.markerModel, ping.age > 2 ? WithAlpha(ping.colour, faded) : ping.colour);
    }
    (void)w;
    (void)h;
    ++i;
  }
  return removed;
}

// ---- Flags ------------------------------------------------------------------------

HGrModel FlagModel(GmCompassCanvas *canvas, uint32_t slot, bool onMarker) {
  if (!canvas->flagImages)
    return nullptr;
  // Slots above 3 share image 1, and the on-marker versions lie four further on: slot 2 uses image
  // 2 or 6, slot 5 image 1 or 5.
  const uint32_t image = (slot <= 3 ? slot : 1) + (onMarker ? 4 : 0);
  FramePoint dims = {}, pos = {};
  HGrMaterial material = FrameImageListGetImage(canvas->flagImages, image, &dims, &pos);
  if (!material)
    return nullptr;
  const float l = pos.x, t = pos.y, r = pos.x + dims.x, b = pos.y + dims.y;
  const FlagVertex v[4] = {{-0.5f, 0.5f, 0, l, t},
                           {-0.5f, -0.5f, 0, l, b},
                           {0.5f, 0.5f, 0, r, t},
                           {0.5f, -0.5f, 0, r, b}};
  const uint16_t indices[6] = {0, 2, 3, 0, 3, 1};
  HGrGeoset geoset = GrGeosetCreate(4, FLAG_FVF, v, 6, indices, 0);
  HHandle geometry = geoset;
  HGrModel model = geoset ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
  // This function's own handles are closed whether or not the model was made; the caller gets the
  // model alone and owns it.
  HandleCloseSafe(geoset);
  HandleClose(material);
  if (model)
    GrModelSetLayer(model, RENDER_LAYER);
  return model;
}

void UpdateFlags(GmCompassCanvas *canvas, const GmCompassView &view) {
  const float w = Width(view.rect), h = Height(view.rect);
  for (GmCompassFlag &flag : canvas->flags) {
    if (!flag.model)
      continue;
    float point[2];
    LocalPoint(view, flag.x, flag.y, point);
    // Flags are held to COMPASS_DISC, not to the rim used for paths and pings. Their size follows
    // the rect's shorter side: 192 gives 192 / 256 * 32 = 24.
    GmCompassPullIn(view, point, COMPASS_DISC);
    PlaceModel(flag.model, point[0], view.rect[1] + point[1], std::fmin(w, h) / 256 * 32);
  }
}

// Shows a flag that already exists, so unlike GmCompassCanvasSetFlag it plays no sound and calls
// no service.
void ShowFlag(GmCompassCanvas *canvas, uint32_t slot, float x, float y, bool onMarker) {
  GmCompassFlag &flag = canvas->flags[slot];
  if (!flag.model)
    flag.model = FlagModel(canvas, slot, onMarker);
  flag.x = x;
  flag.y = y;
}

}  // namespace

// Makes a canvas without graphics. Path handling still works on it: UpdatePaths writes to a
// scratch block and FlagModel returns null without images.
GmCompassCanvas *GmCompassCanvasAlloc(uint32_t frame, const float rect[4]) {
  GmCompassCanvas *canvas = new (MemAllocPlain(sizeof(GmCompassCanvas))) GmCompassCanvas;
  std::memset(canvas->flags, 0, sizeof(canvas->flags));
  canvas->frame = frame;
  std::memcpy(canvas->rect, rect, sizeof(canvas->rect));
  canvas->drawing = false;
  canvas->currentPathId = 0;
  canvas->lastKnotTime = 0;
  canvas->lockedVertices = canvas->lockedIndices = 0;
  canvas->nextNewId = FIRST_OWN_IDS;
  // Leaves the list as 7 down to 0. Press takes from the front and DeletePath adds at the back, so
  // a released id waits longest before reuse; reused too early, it could extend an old path that
  // has not faded on the receiving side.
  for (int32_t id = FIRST_OWN_IDS - 1; id >= 0; --id)
    canvas->freeIds.Add(id);
  canvas->sendCountdown = SEND_MS;
  canvas->lastUpdate = GmCompassSvc().timeMs();
  canvas->flagImages = nullptr;
  canvas->pathSet = nullptr;
  canvas->pathModel = nullptr;
  return canvas;
}

GmCompassCanvas *GmCompassCanvasCreate(uint32_t frame, const float rect[4],
                                       HFrameImageList flagImages) {
  GmCompassCanvas *canvas = GmCompassCanvasAlloc(frame, rect);
  // The canvas holds its own handle, closed in GmCompassCanvasDestroy, so the caller may close the
  // one passed in.
  canvas->flagImages = flagImages ? HandleDuplicate(flagImages) : nullptr;
  canvas->pathSet = GrDynasetCreate(PATH_FVF, 0);
  if (canvas->pathSet) {
    HHandle geometry = canvas->pathSet;
    HGrMaterial material = ArtMaterial(ART_PATH, 16, 4, 482, 4);
    canvas->pathModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    if (canvas->pathModel) {
      GrModelSetLayer(canvas->pathModel, RENDER_LAYER);
      PlaceModel(canvas->pathModel, 0, rect[1], 1);
    }
  }
  // Flags placed before the compass existed.
  const GmCompassServices &svc = GmCompassSvc();
  uint32_t party[4];
  svc.partyFlag(party);
  float px, py;
  std::memcpy(&px, &party[0], 4);
  std::memcpy(&py, &party[1], 4);
  if (std::isfinite(px) || std::isfinite(py))
    ShowFlag(canvas, 0, px, py, false);
  // Slot 0 is the party's flag; heroes take 1, 2 and so on in the order of the enumeration.
  // GmCompassCanvasSetFlag counts the same way, and the two must agree.
  uint32_t cursor = 0, n = 0;
  while (const CharCliHero *hero = svc.heroEnumActive(&cursor)) {
    if (++n >= AI_COMMAND_FLAGS)
      break;
    if (std::isfinite(hero->flagPoint.x) || std::isfinite(hero->flagPoint.y))
      ShowFlag(canvas, n, hero->flagPoint.x, hero->flagPoint.y, false);
  }
  return canvas;
}

void GmCompassCanvasDestroy(GmCompassCanvas *canvas) {
  if (!canvas)
    return;
  for (GmCompassPing &ping : GmEach(canvas->pings))
    ClosePing(&ping);
  HandleCloseSafe(canvas->pathModel);
  HandleCloseSafe(canvas->pathSet);
  // DeletePath adds to freeIds, so this has to run before the canvas's destructor. Going from the
  // end means nothing has to move down.
  while (canvas->paths.Count())
    DeletePath(canvas, canvas->paths.Count() - 1);
  for (GmCompassFlag &flag : canvas->flags)
    HandleCloseSafe(flag.model);
  HandleCloseSafe(canvas->flagImages);
  canvas->~GmCompassCanvas();
  MemFreePlain(canvas);
}

// Flags and ping markers need no work here, since the next update places them from the stored
// rect; the path model is placed only on creation and here.
void GmCompassCanvasSetRect(GmCompassCanvas *canvas, const float rect[4]) {
  std::memcpy(canvas->rect, rect, sizeof(canvas->rect));
  if (canvas->pathModel)
    PlaceModel(canvas->pathModel, 0, rect[1], 1);
}

void GmCompassCanvasAddContent(GmCompassCanvas *canvas, uint32_t frame) {
  if (canvas->pathModel)
    FrameContentAddModels(frame, 1, &canvas->pathModel, PATH_CONTENT_LAYER);
  for (GmCompassPing &ping : GmEach(canvas->pings)) {
    if (ping.rippleModel)
      FrameContentAddModels(frame, 1, &ping.rippleModel, MARK_CONTENT_LAYER);
    if (ping.markerModel)
      FrameContentAddModels(frame, 1, &ping.markerModel, MARK_CONTENT_LAYER);
  }
  for (GmCompassFlag &flag : canvas->flags)
    if (flag.model)
      FrameContentAddModels(frame, 1, &flag.model, MARK_CONTENT_LAYER);
}

void GmCompassCanvasUpdate(GmCompassCanvas *canvas, const GmCompassView &given) {
  const GmCompassView view = ViewOf(canvas, given);
  const uint32_t now = GmCompassSvc().timeMs();
  // Unsigned subtraction gives the right step even when the millisecond clock wraps.
  const uint32_t elapsed = now - canvas->lastUpdate;
  const float dt = (float)elapsed / 1000;
  const bool pingsGone = UpdatePings(canvas, view, dt);
  UpdateFlags(canvas, view);
  if (elapsed < canvas->sendCountdown) {
    canvas->sendCountdown -= elapsed;
  } else {
    canvas->sendCountdown = SEND_MS - std::min(canvas->sendCountdown, SEND_MS);
    if (canvas->pending.Count())
      SendPending(canvas);
  }
  canvas->lastUpdate = now;
  UpdatePaths(canvas, view, dt, now);
  // Only a lost ping changes the set of models here. Paths come and go inside the one path model.
  if (pingsGone)
    FrameContentInvalidate(canvas->frame);
}

// Id alone is not enough: different owners may use the same number. Owner 0 is the local player,
// -1 the external path.
GmCompassPath *GmCompassCanvasFindPath(GmCompassCanvas *canvas, int32_t owner, int32_t id) {
  for (GmCompassPath *path : GmEach(canvas->paths))
    if (path->owner == owner && path->id == id)
      return path;
  return nullptr;
}

void GmCompassCanvasPress(GmCompassCanvas *canvas, const GmCompassView &given,
                          const float point[2], bool place) {
  const GmCompassView view = ViewOf(canvas, given);
  float game[2];
  GmCompassToGame(view, point, game);
  if (place) {
    // Preset to no command, so that nothing is placed if the message is not answered.
    uint32_t armed = AI_COMMAND_NONE;
    FrameSendMessage(canvas->frame, COMPASS_MSG_GET_ARMED, nullptr, &armed);
    if (armed < AI_COMMAND_FLAGS && GmCompassIsOnDisc(view, point))
      GmCompassPlaceFlag(armed, {game[0], game[1], 0, 0});
    return;
  }
  // Waiting knots would be sent under the new path's id, so a new path has to wait until the last
  // one has gone out.
  if (canvas->pending.Count())
    return;
  int32_t id;
  if (canvas->freeIds.Count()) {
    id = canvas->freeIds[0];
    canvas->freeIds.DeleteOrdered(0);
  } else {
    id = canvas->nextNewId++;
  }
  canvas->currentPathId = id;
  GmCompassPath *path = NewPath(canvas, 0, id, 0xffffffff);
  const GmCompassKnot knot = {0, 0, game[0], game[1]};
  // Added twice on purpose: the first stays as the start, the second is the live end that Drag
  // moves. Two knots are also the least that a ribbon can be drawn from.
  path->knots.Add(knot);
  path->knots.Add(knot);
  canvas->lastKnotTime = GmCompassSvc().timeMs();
  canvas->drawing = true;
}

void GmCompassCanvasDrag(GmCompassCanvas *canvas, const GmCompassView &given,
                         const float point[2]) {
  if (!canvas->drawing)
    return;
  // The path may have faded away while the button was held, in which case the drag does nothing.
  GmCompassPath *path = GmCompassCanvasFindPath(canvas, 0, canvas->currentPathId);
  if (!path || !path->knots.Count())
    return;
  const GmCompassView view = ViewOf(canvas, given);
  float game[2];
  GmCompassToGame(view, point, game);
  const uint32_t now = GmCompassSvc().timeMs();
  if (now - canvas->lastKnotTime > KNOT_MS) {
    canvas->lastKnotTime = now;
    // Press queues nothing, so the start goes out ahead of the first sampled knot. Afterwards the
    // path has more than two knots, and the start is not sent again even when pending has been
    // emptied.
    if (!canvas->pending.Count() && path->knots.Count() == 2)
      canvas->pending.Add(Rounded(path->knots[0].x, path->knots[0].y));
    path->knots.Add({0, 0, game[0], game[1]});
    canvas->pending.Add(Rounded(game[0], game[1]));
  } else {
    // Within 25 ms of the last sample the end just follows the pointer; nothing is queued for this
    // move.
    GmCompassKnot *last = path->knots.Top();
    last->x = game[0];
    last->y = game[1];
  }
}

void GmCompassCanvasRelease(GmCompassCanvas *canvas, const GmCompassView &given,
                            const float point[2]) {
  if (!canvas->drawing)
    return;
  canvas->drawing = false;
  const GmCompassView view = ViewOf(canvas, given);
  float game[2];
  GmCompassToGame(view, point, game);
  for (uint32_t i = 0; i < canvas->paths.Count(); ++i) {
    GmCompassPath *path = canvas->paths[i];
    if (path->owner != 0 || path->id != canvas->currentPathId || !path->knots.Count())
      continue;
    GmCompassKnot *last = path->knots.Top();
    last->x = game[0];
    last->y = game[1];
    canvas->pending.Add(Rounded(game[0], game[1]));
    // A click: a ping here, and the one knot still goes out so that the
    // party sees it too.
    if (path->knots.Count() <= 2 && canvas->pending.Count() == 1) {
      // The path's id goes back to the free list here while its knot is still waiting. That works
      // because currentPathId is kept and Press takes no new id until pending is empty.
      GmCompassCanvasAddPing(canvas, game, COMPASS_PING_RED, 0, 0);
      DeletePath(canvas, i);
    }
    break;
  }
}

void GmCompassCanvasAddReceivedPath(GmCompassCanvas *canvas, int32_t owner, int32_t id,
                                    uint32_t count, const CharCliMinimapKnot *knots) {
  GmCompassPath *path = GmCompassCanvasFindPath(canvas, owner, id);
  if (!path) {
    // A single knot for an unknown path is how a click arrives. If the path is known, the same
    // message simply extends it.
    if (count == 1) {
      const float at[2] = {(float)knots[0].x * 96, (float)knots[0].y * 96};
      GmCompassCanvasAddPing(canvas, at, COMPASS_PING_RED, 0, 0);
      return;
    }
    path = NewPath(canvas, owner, id, 0xffffffff);
  }
  const uint32_t now = GmCompassSvc().timeMs();
  // Knots are spread 25 ms apart: three show at 25, 50 and 75 ms from now. A batch sent after 250
  // ms holds about ten, so it plays back at roughly the pace it was drawn.
  for (uint32_t i = 0; i < count; ++i)
    path->knots.Add({now + KNOT_MS * (i + 1), 0, (float)knots[i].x * 96, (float)knots[i].y * 96});
}

bool GmCompassCanvasAddPing(GmCompassCanvas *canvas, const float point[2], uint32_t colour,
                            uint32_t agent, uint32_t follow) {
  // When the list is full the new ping is refused; older ones are not pushed out.
  if (canvas->pings.Count() >= COMPASS_MAX_PINGS)
    return false;
  GmCompassPing ping = {};
  ping.colour = colour;
  ping.agent = agent;
  ping.follow = follow;
  // A ping that follows an agent ignores point, and UpdatePings fetches the agent's position
  // before drawing it.
  ping.x = follow ? 0 : point[0];
  ping.y = follow ? 0 : point[1];
  const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  HGrMaterial marker = ArtMaterial(ART_PING, 32, 4, 410, 0);
  ping.markerModel = marker ? GrBuildQuadModel(quad, 0, 1, marker) : nullptr;
  HandleCloseSafe(marker);
  const float w = Width(canvas->rect), h = Height(canvas->rect);
  const float centre[3] = {w / 2, h / 2, 0};
  HGrMaterial ripple = ArtMaterial(ART_RIPPLE, 32, 4, 2458, 0);
  // The disc covers the compass and stays put; the ripple moves and grows by its texture transform
  // alone, which keeps it inside the disc.
  ping.rippleModel =
      ripple ? GrBuildDiscModel(centre, std::fmin(w, h) * COMPASS_DISC, 16, 1, ripple) : nullptr;
  HandleCloseSafe(ripple);
  if (ping.markerModel)
    GrModelSetLayer(ping.markerModel, RENDER_LAYER);
  if (ping.rippleModel) {
    GrModelSetLayer(ping.rippleModel, RENDER_LAYER);
    PlaceModel(ping.rippleModel, 0, canvas->rect[1], 1);
  }
  canvas->pings.Add(ping);
  if (FrameIsVisible(canvas->frame))
    GmCompassSvc().playSound(SOUND_PING);
  // The new models are not in the frame's content until it is built again.
  FrameContentInvalidate(canvas->frame);
  return true;
}

void GmCompassCanvasShowExternalPath(GmCompassCanvas *canvas, uint32_t count,
                                     const float (*points)[2]) {
  for (uint32_t i = 0; i < canvas->paths.Count(); ++i) {
    // There is at most one external path, so the old one goes before the new one is added. A count
    // of 0 therefore clears it: the empty path is deleted at the next update.
    if (canvas->paths[i]->owner == -1 && canvas->paths[i]->id == -1) {
      DeletePath(canvas, i);
      break;
    }
  }
  GmCompassPath *path = NewPath(canvas, -1, -1, 0xffffff20);
  const uint32_t now = GmCompassSvc().timeMs();
  // The knots share one start time and age, so the whole path appears at once and fades as one.
  for (uint32_t i = 0; i < count; ++i)
    path->knots.Add({now, 0, points[i][0], points[i][1]});
}

void GmCompassCanvasSetFlag(GmCompassCanvas *canvas, uint32_t heroAgent,
                            const CharCliPosition &point, bool onMarker) {
  const GmCompassServices &svc = GmCompassSvc();
  uint32_t slot = 0;
  if (heroAgent) {
    uint32_t cursor = 0, n = 0;
    while (const CharCliHero *hero = svc.heroEnumActive(&cursor)) {
      if (++n >= AI_COMMAND_FLAGS)
        return;
      if (hero->agent == heroAgent) {
        slot = n;
        break;
      }
    }
    // An agent that is not among the active heroes changes nothing; going on would move the
    // party's flag in slot 0.
    if (!slot)
      return;
  }
  GmCompassFlag &flag = canvas->flags[slot];
  // One finite coordinate or a nonzero plane is enough to place the flag. Removal needs both
  // coordinates infinite and plane 0.
  if (std::isfinite(point.x) || std::isfinite(point.y) || point.plane) {
    // A flag that is already shown keeps its model, so onMarker counts only when the flag is first
    // placed.
    if (!flag.model)
      flag.model = FlagModel(canvas, slot, onMarker);
    svc.playUiSound(SOUND_FLAG);
    flag.x = point.x;
    flag.y = point.y;
    const float at[3] = {point.x, point.y, (float)point.plane};
    svc.setHeroFlag(slot, at);
  } else {
    svc.clearHeroFlag(slot);
    HandleCloseSafe(flag.model);
    // Cleared because a null model is what marks the slot as empty for UpdateFlags, AddContent and
    // the next placing.
    flag.model = nullptr;
  }
  FrameContentInvalidate(canvas->frame);
}

// AI_COMMAND_NONE stands for all commands here. Commands without a placed flag are skipped, so no
// removal is asked for them.
void GmCompassCanvasRemoveFlags(uint32_t command) {
  for (uint32_t c = 0; c < AI_COMMAND_FLAGS; ++c)
    if ((command == AI_COMMAND_NONE || command == c) && GmCompassFlagPlaced(c))
      GmCompassRemoveFlag(c);
}
