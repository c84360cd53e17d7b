// Overlay effects of the skill image: the hot-key glyph and the recharge
// sweep with its clock, the adrenaline charge and the static marks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr uint32_t CLOCK_COLOR = 0xA0000000;
constexpr uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t MODEL_LAYER = 6;
constexpr float KEY_SIZE = 24;
// What an effect shows, for the image's checks: extra points to the answer.
constexpr uint32_t MSG_QUERY = GM_CTL_SKILL_EFFECT_MSG_SET + 32;

struct FanQuery {
  GmClockPoint *out;
  uint32_t count;
};

struct ClockVertex {
  float pos[3];
  uint32_t color;
  float uv[2];
};
static_assert(sizeof(ClockVertex) == 24);

// Where the fan turns: up to each limit the boundary runs along one side.
struct Corner {
  float limit;
  float value;
  uint32_t side;
};
const Corner CORNERS[] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};
constexpr uint32_t CORNER_COUNT = sizeof CORNERS / sizeof CORNERS[0];

GmClockPoint Boundary(const float rect[4], uint32_t side, float k) {
  float hw = (rect[2] - rect[0]) / 2, hh = (rect[3] - rect[1]) / 2;
  float cx = rect[0] + hw, cy = rect[1] + hh;
  switch (side) {
    case 0: return {rect[0], cy - hw / k};
    case 1: return {cx - hh * k, rect[1]};
    case 2: return {rect[2], cy + hw / k};
    case 3: return {cx + hh * k, rect[3]};
    default: ASSERT_ALWAYS("No valid case for switch variable 'side'"); return {cx, cy};
  }
}

// ---- The recharge sweep --------------------------------------------------------

HGrMaterial s_clockMaterial;
uint32_t s_count;

struct Sweep {
  uint32_t m_frameId = 0;
  HGrDynaset set = nullptr;
  HGrModel model = nullptr;
  float elapsed = 0, total = 0;
  GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES] = {};
  uint32_t fanCount = 0;
};

const float UNIT_RECT[4] = {0, 0, 1, 1};

// The vertices stay as they are when no time is left to show.
void Rebuild(Sweep *s) {
  GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES];
  uint32_t count = GmClockBuildFan(s->elapsed, s->total, UNIT_RECT, fan);
  if (!count)
    return;
  memcpy(s->fan, fan, sizeof fan);
  s->fanCount = count;
  auto *v = (ClockVertex *)GrDynasetLockVertices(s->set, count);
  for (uint32_t i = 0; i < count; ++i)
    v[i] = {{fan[i].x, fan[i].y, 0}, 0xFFFFFFFF, {0.5f, 0.5f}};
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0};
  GrDynasetUnlockVertices(s->set, lo, hi);
  uint16_t indices[GM_CTL_SKILL_CLOCK_VERTICES];
  for (uint32_t i = 0; i < count; ++i)
    indices[i] = (uint16_t)i;
  GrDynasetSetIndices(s->set, count, indices);
}

void SetClock(Sweep *s, float elapsed, float total) {
  ASSERT_MSG(elapsed <= total, "elapsedSeconds <= seconds");
  s->elapsed = elapsed;
  s->total = total;
  Rebuild(s);
}

void CreateSweep(const FrameMsgHdr *hdr) {
  Sweep *s = CtlRecordCreate<Sweep>(hdr);
  if (!s)
    return;
  s->m_frameId = hdr->frameId;
  if (!s_count++)
    s_clockMaterial = GrBuildSolidMaterial(CLOCK_COLOR, 0x3E0, 0);
  s->set = GrDynasetCreate(CLOCK_FVF, 0);
  HHandle geometry = s->set;
  s->model = GrModelCreate(1, &geometry, &s_clockMaterial, nullptr, nullptr);
  GrModelSetLayer(s->model, MODEL_LAYER);
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(s->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void DestroySweep(const FrameMsgHdr *hdr) {
  CtlRecordDestroy<Sweep>(hdr, [](Sweep *s) {
    HandleCloseSafe(s->model);
    HandleCloseSafe(s->set);
    if (!--s_count) {
      HandleCloseSafe(s_clockMaterial);
      s_clockMaterial = nullptr;
    }
  });
}

// ---- The hot-key glyph ---------------------------------------------------------

struct Key {
  uint32_t m_frameId = 0;
  uint32_t key = GM_CTL_SKILL_IMAGE_KEYS;
};

// ---- The adrenaline charge -----------------------------------------------------

constexpr uint32_t ART_ADRENALINE = 143772;
constexpr uint32_t ANIMATION_FRAMES = 16;
constexpr float ANIMATION_STEP = 1.0f / 16;
constexpr float BLINK_LEAD = 4;

HFrameImageList sm_adrenalineImages;

struct Adrenaline {
  uint32_t m_frameId = 0;
  float fraction = 1;
  uint32_t image = 0;
  float phase = 0;
  float timer = INFINITY;
  float threshold = 0;
  bool blink = false;
};

// Neighbouring icons start at random frames so that they do not animate in
// step.
void CreateAdrenaline(const FrameMsgHdr *hdr) {
  Adrenaline *a = CtlRecordCreate<Adrenaline>(hdr);
  if (!a)
    return;
  a->m_frameId = hdr->frameId;
  a->image = RandomUnsigned() & (ANIMATION_FRAMES - 1);
  a->phase = RandomFloatRange(0, ANIMATION_STEP);
  FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
}

// The blinking starts BLINK_LEAD seconds before the timer runs out and
// quickens towards the end.
void TickAdrenaline(Adrenaline *a, float seconds) {
  a->phase += seconds;
  if (a->phase >= ANIMATION_STEP) {
    a->image = (a->image + 1) & (ANIMATION_FRAMES - 1);
    a->phase = 0;
    FrameContentInvalidateLayers(a->m_frameId, 1);
  }
  if (!(a->timer > 0))
    return;
  a->timer -= seconds;
  if (a->timer <= 0) {
    a->blink = true;
    FrameContentInvalidateLayers(a->m_frameId, 1);
  } else if (a->timer <= a->threshold) {
    a->blink = !a->blink;
    float step = std::fmax(a->timer * 0.125f, 0.0625f);
    a->threshold = std::fmax(a->timer - std::fmin(step, 1.0f / 3), 0.0f);
    FrameContentInvalidateLayers(a->m_frameId, 1);
  }
}

// The charged share shows the image cropped to the fraction, the rest the
// image's first texel row.
void DrawAdrenaline(Adrenaline *a, const FrameDrawRec *draw) {
  if (!sm_adrenalineImages || !(draw->dirtyLayers & 1))
    return;
  FramePoint size, pos;
  HGrMaterial material = FrameImageListGetImage(sm_adrenalineImages, a->image, &size, &pos);
  const FrameRect &r = draw->frameRect;
  float e = a->blink ? 0 : (r.y1 - r.y0) * a->fraction;
  FrameContentAddMaterial(a->m_frameId, {r.x0, e, r.x1, r.y1}, material, {size.x, 0}, pos, 0,
                          nullptr);
  FrameContentAddMaterial(a->m_frameId, {r.x0, r.y0, r.x1, e}, material,
                          {size.x, size.y * a->fraction}, pos, 0, nullptr);
  HandleCloseSafe(material);
}

}  // namespace

int32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!sm_adrenalineImages, "!sm_imageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ART_ADRENALINE, path);
      sm_adrenalineImages = FrameImageListCreateFromArt(17, 7, 0, Coord2u(64, 64),
                                                        Coord2u(256, 256), path, ANIMATION_FRAMES);
      break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_adrenalineImages, "sm_imageList");
      HandleCloseSafe(sm_adrenalineImages);
      sm_adrenalineImages = nullptr;
      break;
    case FRAME_MSG_CREATE:
      CreateAdrenaline(hdr);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Adrenaline>(hdr);
      break;
    case FRAME_MSG_TICK:
      if (Adrenaline *a = CtlRecordGet<Adrenaline>(hdr); a && param)
        TickAdrenaline(a, ((const FrameTickRec *)param)->smoothed);
      break;
    case FRAME_MSG_DRAW:
      if (Adrenaline *a = CtlRecordGet<Adrenaline>(hdr); a && param)
        DrawAdrenaline(a, (const FrameDrawRec *)param);
      break;
    case GM_CTL_SKILL_EFFECT_MSG_SET: {
      Adrenaline *a = CtlRecordGet<Adrenaline>(hdr);
      ASSERT_MSG(a, "ptr");
      if (!a || !param)
        return 1;
      float fraction = std::clamp(*(const float *)param, 0.0f, 1.0f);
      if (fraction != a->fraction) {
        a->fraction = fraction;
        FrameContentInvalidateLayers(hdr->frameId, 1);
      }
      return 1;
    }
    case GM_CTL_SKILL_EFFECT_MSG_SET + 1: {
      Adrenaline *a = CtlRecordGet<Adrenaline>(hdr);
      ASSERT_MSG(a, "ptr");
      if (!a || !param)
        return 1;
      a->timer = std::fmax(*(const float *)param, 0.0f);
      a->threshold = std::fmin(a->timer, BLINK_LEAD);
      a->blink = false;
      return 1;
    }
    case MSG_QUERY:
      if (Adrenaline *a = CtlRecordGet<Adrenaline>(hdr); a && extra)
        *(GmCtlSkillAdrenalineState *)extra = {a->fraction, a->timer, a->blink};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

GmCtlSkillAdrenalineState GmCtlSkillAdrenalineGet(uint32_t frame) {
  GmCtlSkillAdrenalineState state = {0, 0, false};
  FrameSendMessage(frame, MSG_QUERY, nullptr, &state);
  return state;
}

uint32_t GmClockBuildFan(float elapsed, float total, const float rect[4],
                         GmClockPoint out[GM_CTL_SKILL_CLOCK_VERTICES]) {
  ASSERT_MSG(rect[0] <= rect[2] && rect[1] <= rect[3], "MathRectIsValid(rect)");
  if (!(total > 0))
    return 0;
  float angle = elapsed / total * 2 * PI;
  uint32_t found = 0;
  while (found < CORNER_COUNT && !(CORNERS[found].limit > angle))
    ++found;
  if (found == CORNER_COUNT)
    return 0;
  float hw = (rect[2] - rect[0]) / 2, hh = (rect[3] - rect[1]) / 2;
  GmClockPoint centre = {rect[0] + hw, rect[1] + hh};
  GmClockPoint previous = Boundary(rect, CORNERS[found].side, tanf(angle));
  uint32_t n = 0;
  for (uint32_t i = found; i < CORNER_COUNT; ++i) {
    GmClockPoint corner = Boundary(rect, CORNERS[i].side, CORNERS[i].value);
    out[n++] = centre;
    out[n++] = previous;
    out[n++] = corner;
    previous = corner;
  }
  return n;
}

uint32_t GmCtlSkillRechargeGetFan(uint32_t sweepFrame,
                                  GmClockPoint out[GM_CTL_SKILL_CLOCK_VERTICES]) {
  FanQuery query = {out, 0};
  FrameSendMessage(sweepFrame, MSG_QUERY, nullptr, &query);
  return query.count;
}

int32_t GmCtlSkillRechargeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CreateSweep(hdr);
      break;
    case FRAME_MSG_DESTROY:
      DestroySweep(hdr);
      break;
    case FRAME_MSG_DRAW: {
      Sweep *s = CtlRecordGet<Sweep>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (!s || !draw || !(draw->dirtyLayers & 1))
        break;
      const FrameRect &r = draw->frameRect;
      ASSERT_MSG(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
      const float scale[3] = {r.x1 - r.x0, r.y1 - r.y0, 1}, at[3] = {r.x0, r.y0, 0};
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
      GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, at);
      GrModelSetTransform(s->model, 0);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
      FrameContentAddModels(hdr->frameId, 1, &s->model, 0);
      break;
    }
    case FRAME_MSG_TICK: {
      Sweep *s = CtlRecordGet<Sweep>(hdr);
      auto *tick = (const FrameTickRec *)param;
      if (!s || !tick)
        break;
      s->elapsed = std::fmin(s->elapsed + tick->smoothed, s->total);
      Rebuild(s);
      if (!(s->total > s->elapsed)) {
        FrameUnregisterMessage(hdr->frameId, FRAME_MSG_TICK);
        FrameNotifyParent(hdr->frameId, GM_CTL_SKILL_EFFECT_NOTIFY_DONE, nullptr, nullptr);
        return 1;
      }
      break;
    }
    case GM_CTL_SKILL_EFFECT_MSG_SET: {
      Sweep *s = CtlRecordGet<Sweep>(hdr);
      ASSERT_MSG(s, "ptr");
      if (!s || !param)
        return 1;
      auto *pair = (const float *)param;
      float remaining = pair[0], total = pair[1];
      float elapsed = total - remaining;
      if (remaining == total || elapsed < 0)
        elapsed = 0;
      SetClock(s, elapsed, total);
      FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
      return 1;
    }
    case MSG_QUERY:
      if (Sweep *s = CtlRecordGet<Sweep>(hdr); s && extra) {
        auto *query = (FanQuery *)extra;
        memcpy(query->out, s->fan, sizeof s->fan);
        query->count = s->fanCount;
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The hot-key glyph ---------------------------------------------------------

int32_t GmCtlSkillKeyGlyph(uint32_t key) {
  if (key >= 49 && key <= 57)
    return (int32_t)key - 49;
  if (key >= 96 && key <= 104)
    return (int32_t)key - 96;
  if (key == 48 || key == 95)
    return 9;
  if (key >= 32 && key <= 43)
    return (int32_t)key - 32 + 10;
  return -1;
}

uint32_t GmCtlSkillKeyGet(uint32_t keyFrame) {
  uint32_t key = GM_CTL_SKILL_IMAGE_KEYS;
  FrameSendMessage(keyFrame, MSG_QUERY, nullptr, &key);
  return key;
}

int32_t GmCtlSkillKeyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Key *k = CtlRecordCreate<Key>(hdr))
        k->m_frameId = hdr->frameId;
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Key>(hdr);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {std::fmin(rec->availWidth, KEY_SIZE), std::fmin(rec->availHeight, KEY_SIZE)};
        return 1;
      }
      break;
    case MSG_QUERY:
      if (Key *k = CtlRecordGet<Key>(hdr); k && extra)
        *(uint32_t *)extra = k->key;
      return 1;
    case GM_CTL_SKILL_EFFECT_MSG_SET: {
      Key *k = CtlRecordGet<Key>(hdr);
      ASSERT_MSG(k, "ptr");
      uint32_t key = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(key <= GM_CTL_SKILL_IMAGE_KEYS, "key <= KEYS");
      if (k && key != k->key) {
        k->key = key;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Static marks ---------------------------------------------------------------

namespace {

// The art of the marks that show one image of a list over the whole rect.
struct MarkArt {
  int32_t child;
  uint32_t fileId;
  uint32_t imageSide, artSide, count, image;
};
const MarkArt MARKS[] = {
    {GM_CTL_SKILL_IMAGE_CHILD_DISABLED, 157942, 32, 64, 4, 3},
    {GM_CTL_SKILL_IMAGE_CHILD_SELECTED, 265557, 56, 64, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_HIGHLIGHT, 144753, 64, 64, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, 157942, 32, 64, 4, 1},
    {GM_CTL_SKILL_IMAGE_CHILD_HINT, 143776, 64, 64, 1, 0},
    {GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET, 265562, 56, 64, 1, 0},
};
constexpr uint32_t MARK_COUNT = sizeof MARKS / sizeof MARKS[0];
constexpr uint32_t ART_UNAVAILABLE = 122685;
constexpr uint32_t UNAVAILABLE_COLOR = 0x80FFFFFF;

HFrameImageList sm_markImages[MARK_COUNT];
HFrameImageList sm_unavailableImages;

HFrameImageList ListFromArt(uint32_t fileId, uint32_t imageSide, uint32_t artSide,
                            uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(17, 7, 0, Coord2u(imageSide, imageSide),
                                     Coord2u(artSide, artSide), path, count);
}

// The unavailable mark is the locked-skill picture copied into a 56 x 56
// image, drawn at half opacity.
void MarksInit() {
  for (uint32_t i = 0; i < MARK_COUNT; ++i) {
    ASSERT_MSG(!sm_markImages[i], "!sm_imageList");
    sm_markImages[i] = ListFromArt(MARKS[i].fileId, MARKS[i].imageSide, MARKS[i].artSide,
                                   MARKS[i].count);
  }
  ASSERT_MSG(!sm_unavailableImages, "!sm_imageList");
  sm_unavailableImages = FrameImageListCreate(17, 7, 0, Coord2u(56, 56), 0);
  uint32_t index = FrameImageListAllocImage(sm_unavailableImages);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_UNAVAILABLE, path);
  HGrTexture locked = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
  FrameImageListBlitImage(sm_unavailableImages, index, locked, Coord2u(0, 0), 0, 0);
  HandleClose(locked);
}

void MarksShutdown() {
  for (HFrameImageList &list : sm_markImages) {
    ASSERT_MSG(list, "sm_imageList");
    HandleCloseSafe(list);
    list = nullptr;
  }
  ASSERT_MSG(sm_unavailableImages, "sm_imageList");
  HandleCloseSafe(sm_unavailableImages);
  sm_unavailableImages = nullptr;
}

void DrawMark(uint32_t frame, const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  int32_t code = FrameGetCode(frame);
  if (code == GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE && sm_unavailableImages) {
    HGrModel model = nullptr;
    FrameContentAddImage(frame, draw->frameRect, sm_unavailableImages, 0, 0, &model);
    if (model) {
      GrModelSetColor(model, &UNAVAILABLE_COLOR);
      HandleClose(model);
    }
    return;
  }
  for (uint32_t i = 0; i < MARK_COUNT; ++i) {
    if (MARKS[i].child == code && sm_markImages[i])
      FrameContentAddImage(frame, draw->frameRect, sm_markImages[i], MARKS[i].image, 0, nullptr);
  }
}

}  // namespace

int32_t GmCtlSkillMarkProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      MarksInit();
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      MarksShutdown();
      break;
    case FRAME_MSG_DRAW:
      if (param)
        DrawMark(hdr->frameId, (const FrameDrawRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
