// Overlay effects of the skill image: the hot-key glyph and the recharge
// sweep with its clock, the adrenaline charge, the animated highlight, the
// duration bar, the pending-download placeholder and the static marks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"

namespace {

// Implements the overlay frames of a skill image, one message procedure for each kind. Most kinds
// keep a small record per frame, change it through GM_CTL_SKILL_EFFECT_MSG_SET or the message
// after it, and invalidate their content when the picture has to change. The getters send
// MSG_QUERY with a local variable that the procedure fills in. Image lists are shared by a class
// and live from class init to class shutdown, while the recharge sweeps count their users to share
// one material. Time comes from tick messages, except for the download placeholder, which polls
// with a timer, and the duration bar, which runs by its own rate.
constexpr float PI = 3.14159265358979f;
// Black with alpha 0xA0, 160 of 255, so the picture stays visible under the sweep.
constexpr uint32_t CLOCK_COLOR = 0xA0000000;
constexpr uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t MODEL_LAYER = 6;
constexpr float KEY_SIZE = 24;
constexpr uint32_t MSG_QUERY = GM_CTL_SKILL_EFFECT_MSG_QUERY;

// What MSG_QUERY carries to a sweep. The buffer must hold GM_CTL_SKILL_CLOCK_VERTICES points,
// because the answer copies the whole array whatever the count.
struct FanQuery {
  GmClockPoint *out;
  uint32_t count;
};

// The members follow CLOCK_FVF: 12 bytes of position, 4 of colour and 8 of texture coordinates.
struct ClockVertex {
  float pos[3];
  uint32_t color;
  float uv[2];
};
static_assert(sizeof(ClockVertex) == 24);

// Where the fan turns: up to each limit the boundary runs along one side.
struct Corner {
  // Angle in radians at which this side ends. It grows from the middle of the y1 edge towards x1.
  float limit;
  // Tangent at the end of the side, passed to Boundary as k. The values 1 and -1 land on the
  // corners of a square; the closing 0 is the middle of the y1 edge, where the turn began.
  float value;
  // 0 is the x0 edge, 1 the y0 edge, 2 the x1 edge and 3 the y1 edge. Side 3 appears twice because
  // the turn starts and ends in its middle.
  uint32_t side;
};
const Corner CORNERS[] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};
constexpr uint32_t CORNER_COUNT = sizeof CORNERS / sizeof CORNERS[0];

// Finds where the ray from the centre with tangent k meets one side. Sides 1 and 3 multiply by k,
// and sides 0 and 2 divide by it: these are crossed around a quarter and three quarters of a turn,
// where the tangent grows without bound and the quotient goes to 0.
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
// Number of live sweeps. The first one builds s_clockMaterial and the last one closes it.
uint32_t s_count;

// Holds the clock in seconds and the geometry showing it. The fan is kept beside the vertex data
// so that a query can be answered without reading the dynaset back.
struct Sweep {
  uint32_t m_frameId = 0;
  HGrDynaset set = nullptr;
  HGrModel model = nullptr;
  float elapsed = 0, total = 0;
  GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES] = {};
  uint32_t fanCount = 0;
};

// The fan is built in this square and stretched to the frame's rectangle at draw time, so a new
// frame size needs no new vertices.
const float UNIT_RECT[4] = {0, 0, 1, 1};

// The vertices stay as they are when no time is left to show.
void Rebuild(Sweep *s) {
  // Built in a local array first, so that an empty result leaves the stored fan and its count
  // untouched.
  GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES];
  uint32_t count = GmClockBuildFan(s->elapsed, s->total, UNIT_RECT, fan);
  if (!count)
    return;
  memcpy(s->fan, fan, sizeof fan);
  s->fanCount = count;
  auto *v = (ClockVertex *)GrDynasetLockVertices(s->set, count);
  for (uint32_t i = 0; i < count; ++i)
    v[i] = {{fan[i].x, fan[i].y, 0}, 0xFFFFFFFF, {0.5f, 0.5f}};
  // Bounds of the vertices, which lie within the unit square whatever the time.
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0};
  GrDynasetUnlockVertices(s->set, lo, hi);
  // The fan comes as separate triangles that repeat the centre, so the indices simply count up.
  uint16_t indices[GM_CTL_SKILL_CLOCK_VERTICES];
  for (uint32_t i = 0; i < count; ++i)
    indices[i] = (uint16_t)i;
  GrDynasetSetIndices(s->set, count, indices);
}

// Expects elapsed not to exceed total. It does not start the ticking; the set message does that
// after this call.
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
  // Counted only once the record exists, so a failed creation does not leave the count too high.
  if (!s_count++)
    s_clockMaterial = GrBuildSolidMaterial(CLOCK_COLOR, 0x3E0, 0);
  s->set = GrDynasetCreate(CLOCK_FVF, 0);
  HHandle geometry = s->set;
  s->model = GrModelCreate(1, &geometry, &s_clockMaterial, nullptr, nullptr);
  GrModelSetLayer(s->model, MODEL_LAYER);
  // Gives the model an identity transform until the first draw places it in the frame.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(s->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void DestroySweep(const FrameMsgHdr *hdr) {
  CtlRecordDestroy<Sweep>(hdr, [](Sweep *s) {
    HandleCloseSafe(s->model);
    HandleCloseSafe(s->set);
    // Reaching 0 means no sweep uses the material any more. The next CreateSweep finds the count
    // at 0 and builds it anew.
    if (!--s_count) {
      HandleCloseSafe(s_clockMaterial);
      s_clockMaterial = nullptr;
    }
  });
}

// ---- The hot-key glyph ---------------------------------------------------------

constexpr uint32_t ART_KEYS = 143032;
// Matches the range of GmCtlSkillKeyGlyph, whose results run from 0 to 21.
constexpr uint32_t KEY_GLYPHS = 22;

HFrameImageList sm_keyImages;

struct Key {
  uint32_t m_frameId = 0;
  // Holds this value until a key is set.
  uint32_t key = GM_CTL_SKILL_IMAGE_KEYS;
};

// ---- The adrenaline charge -----------------------------------------------------

constexpr uint32_t ART_ADRENALINE = 143772;
// Has to stay a power of two, because the image number is wrapped and the random start is drawn
// with a mask of this less 1.
constexpr uint32_t ANIMATION_FRAMES = 16;
constexpr float ANIMATION_STEP = 1.0f / 16;
constexpr float BLINK_LEAD = 4;

HFrameImageList sm_adrenalineImages;

// Sixteen frames a second. Neighbouring icons start at random frames so
// that they do not animate in step.
struct Animation {
  // Current image, from 0 to ANIMATION_FRAMES - 1.
  uint32_t image = 0;
  // Seconds the current image has been shown.
  float phase = 0;
};

void StartAnimation(Animation *a) {
  a->image = RandomUnsigned() & (ANIMATION_FRAMES - 1);
  a->phase = RandomFloatRange(0, ANIMATION_STEP);
}

// True when the image changed.
bool StepAnimation(Animation *a, float seconds) {
  // Moves on by one image at most and drops the time left over. A tick of 0.2 seconds covers more
  // than three steps but still advances once, so slow ticks slow the animation down.
  a->phase += seconds;
  if (a->phase < ANIMATION_STEP)
    return false;
  a->image = (a->image + 1) & (ANIMATION_FRAMES - 1);
  a->phase = 0;
  return true;
}

struct Adrenaline {
  uint32_t m_frameId = 0;
  float fraction = 1;
  Animation animation;
  // Infinity means no countdown: taking seconds off leaves it infinite, and it does not come down
  // to the threshold.
  float timer = INFINITY;
  // Remaining time at which blink flips next.
  float threshold = 0;
  // While set, the charge is drawn as empty.
  bool blink = false;
};

void CreateAdrenaline(const FrameMsgHdr *hdr) {
  Adrenaline *a = CtlRecordCreate<Adrenaline>(hdr);
  if (!a)
    return;
  a->m_frameId = hdr->frameId;
  StartAnimation(&a->animation);
  FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
}

// The blinking starts BLINK_LEAD seconds before the timer runs out and
// quickens towards the end.
void TickAdrenaline(Adrenaline *a, float seconds) {
  // The animation runs on whether or not a countdown does.
  if (StepAnimation(&a->animation, seconds))
    FrameContentInvalidateLayers(a->m_frameId, 1);
  // Also ends the work after the countdown: blink then stays set, and the charge stays empty until
  // a new timer arrives.
  if (!(a->timer > 0))
    return;
  a->timer -= seconds;
  if (a->timer <= 0) {
    a->blink = true;
    FrameContentInvalidateLayers(a->m_frameId, 1);
  } else if (a->timer <= a->threshold) {
    a->blink = !a->blink;
    // The gap to the next flip is an eighth of the remaining time, held between 1/16 and 1/3
    // second. With 4 seconds left it is 1/3, with 1 second 0.125, and with 0.2 seconds 0.0625.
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
  // Yields the image as a material with its size and position in the texture. The handle belongs
  // to this call and is closed at the end.
  HGrMaterial material = FrameImageListGetImage(sm_adrenalineImages, a->animation.image, &size, &pos);
  const FrameRect &r = draw->frameRect;
  // Height at which the charged part ends. For a rect from y 0 to 64 and a fraction of 0.25 it is
  // 16: the charge fills 0 to 16 and the rest 16 to 64. A blink makes it 0, so the rest takes the
  // whole height.
  float e = a->blink ? 0 : (r.y1 - r.y0) * a->fraction;
  FrameContentAddMaterial(a->m_frameId, {r.x0, e, r.x1, r.y1}, material, {size.x, 0}, pos, 0,
                          nullptr);
  FrameContentAddMaterial(a->m_frameId, {r.x0, r.y0, r.x1, e}, material,
                          {size.x, size.y * a->fraction}, pos, 0, nullptr);
  HandleCloseSafe(material);
}

}  // namespace

// Makes a list of count images of imageSize from one art file of artSize. The caller owns the
// list; the classes here close theirs at class shutdown.
HFrameImageList GmCtlSkillEffectArt(uint32_t fileId, Coord2u imageSize, Coord2u artSize,
                                    uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(17, 7, 0, imageSize, artSize, path, count);
}

// The set message takes a pointer to the charge fraction, and the message after it a pointer to
// the seconds until the charge runs out. Both are accepted without effect when param is null.
int32_t GmCtlSkillAdrenalineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!sm_adrenalineImages, "!sm_imageList");
      sm_adrenalineImages = GmCtlSkillEffectArt(ART_ADRENALINE, Coord2u(64, 64), Coord2u(256, 256),
                                                ANIMATION_FRAMES);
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
      // Comparing after the clamp means that 1.5 following 1 does not cause a redraw.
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
      // A timer of 10 seconds starts to blink when 4 are left. One of 2 seconds gets a threshold
      // of 2 and flips on the next tick that takes time off.
      a->threshold = std::fmin(a->timer, BLINK_LEAD);
      // Nothing is invalidated here; the change shows with the next redraw, which the running
      // animation brings within about a step.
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
  // Returned as it is if the frame does not answer. It differs from a new frame's state, which is
  // fully charged with an infinite timer.
  GmCtlSkillAdrenalineState state = {0, 0, false};
  FrameSendMessage(frame, MSG_QUERY, nullptr, &state);
  return state;
}

// Covers the time still to run with triangles from the centre to the edge, from the current angle
// round to the full turn. It writes three points for each remaining entry of CORNERS, 15 at most,
// and returns their number, or 0 when total is not positive or the time is up.
uint32_t GmClockBuildFan(float elapsed, float total, const float rect[4],
                         GmClockPoint out[GM_CTL_SKILL_CLOCK_VERTICES]) {
  ASSERT_MSG(rect[0] <= rect[2] && rect[1] <= rect[3], "MathRectIsValid(rect)");
  if (!(total > 0))
    return 0;
  // One second of four gives a quarter turn. In the unit square the edge point is then (1, 0.5),
  // and four triangles, 12 points, follow the edge through (1, 0), (0, 0) and (0, 1) to (0.5, 1).
  float angle = elapsed / total * 2 * PI;
  uint32_t found = 0;
  // Finds the side the angle falls on. A full turn equals the last limit and passes it, and so
  // does an angle that is not a number; both yield no fan.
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
  // A count of 0 with out untouched is the result when the frame does not answer.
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
      // Maps the unit square onto the frame: x runs from x0 to x1 and y from y0 to y1.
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
      // Stops at total, which keeps the angle within one turn and lets the end test below succeed.
      s->elapsed = std::fmin(s->elapsed + tick->smoothed, s->total);
      Rebuild(s);
      // Ticking stops before the parent hears of it. A parent that answers with a new time
      // registers the tick again, and unregistering afterwards would cancel that. The record is
      // not touched after the notice, since the parent may destroy the frame while handling it.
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
      // The message carries the time left first and the full time second: 3 and 10 mean that 7
      // seconds have passed.
      float remaining = pair[0], total = pair[1];
      float elapsed = total - remaining;
      // Equality is tested by itself because two infinities subtract to a value that is not a
      // number; with 0 elapsed such a clock stays full and does not finish. More time left than
      // the total, such as 12 of 10, also starts at 0.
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
  // This value comes back when the frame does not answer, the same as from a frame whose key has
  // not been set.
  uint32_t key = GM_CTL_SKILL_IMAGE_KEYS;
  FrameSendMessage(keyFrame, MSG_QUERY, nullptr, &key);
  return key;
}

int32_t GmCtlSkillKeyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!sm_keyImages, "!sm_imageList");
      sm_keyImages = GmCtlSkillEffectArt(ART_KEYS, Coord2u(24, 24), Coord2u(128, 128), KEY_GLYPHS);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_keyImages, "sm_imageList");
      HandleCloseSafe(sm_keyImages);
      sm_keyImages = nullptr;
      break;
    case FRAME_MSG_DRAW: {
      Key *k = CtlRecordGet<Key>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (!k || !draw || !(draw->dirtyLayers & 1) || !sm_keyImages)
        break;
      // A key without a glyph leaves the frame empty.
      if (int32_t glyph = GmCtlSkillKeyGlyph(k->key); glyph >= 0)
        FrameContentAddImage(hdr->frameId, draw->frameRect, sm_keyImages, (uint32_t)glyph, 0,
                             nullptr);
      break;
    }
    case FRAME_MSG_CREATE:
      if (Key *k = CtlRecordCreate<Key>(hdr))
        k->m_frameId = hdr->frameId;
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Key>(hdr);
      break;
    case FRAME_MSG_MEASURE:
      // Asks for KEY_SIZE in each direction, or for what is available if that is less.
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
      // The key travels in the pointer value itself, so a null param is key 0 and not a missing
      // argument.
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
  // Frame code that selects this mark in DrawMark.
  int32_t child;
  uint32_t fileId;
  uint32_t imageSide, artSide, count, image;
};
// The position here is also the index in sm_markImages. Disabled and active use the same file but
// different images of it, and each loads its own list.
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

// The unavailable mark is the locked-skill picture copied into a 56 x 56
// image, drawn at half opacity.
void MarksInit() {
  for (uint32_t i = 0; i < MARK_COUNT; ++i) {
    ASSERT_MSG(!sm_markImages[i], "!sm_imageList");
    sm_markImages[i] = GmCtlSkillEffectArt(MARKS[i].fileId,
                                           Coord2u(MARKS[i].imageSide, MARKS[i].imageSide),
                                           Coord2u(MARKS[i].artSide, MARKS[i].artSide),
                                           MARKS[i].count);
  }
  ASSERT_MSG(!sm_unavailableImages, "!sm_imageList");
  // This list starts empty and gets its one image by a copy. DrawMark asks for image 0, so nothing
  // else may be allocated before it.
  sm_unavailableImages = FrameImageListCreate(17, 7, 0, Coord2u(56, 56), 0);
  uint32_t index = FrameImageListAllocImage(sm_unavailableImages);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_UNAVAILABLE, path);
  HGrTexture locked = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
  FrameImageListBlitImage(sm_unavailableImages, index, locked, Coord2u(0, 0), 0, 0);
  // The picture has been copied into the list, so the source texture can go.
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

// The marks keep no record: the code under which the parent created the frame decides which
// picture is drawn. A code that matches no mark draws nothing.
void DrawMark(uint32_t frame, const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  int32_t code = FrameGetCode(frame);
  if (code == GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE && sm_unavailableImages) {
    // Asks for the model of the added image so that its colour can be changed; the handle returned
    // has to be closed here.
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

// Serves the six marks of the table and the unavailable mark. Class init loads the art of all
// seven, even if a single kind is in use.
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

// ---- The animated highlight ------------------------------------------------------

namespace {

constexpr uint32_t ART_ANIMATED_HIGHLIGHT = 143774;

HFrameImageList sm_highlightImages;

struct AnimatedHighlight {
  uint32_t m_frameId = 0;
  Animation animation;
};

}  // namespace

// Loops the highlight art for as long as the frame exists. A tick invalidates the layer only when
// StepAnimation reports a new image, and a query returns the current image number.
int32_t GmCtlSkillAnimatedHighlightProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!sm_highlightImages, "!sm_imageList");
      sm_highlightImages = GmCtlSkillEffectArt(ART_ANIMATED_HIGHLIGHT, Coord2u(64, 64),
                                               Coord2u(256, 256), ANIMATION_FRAMES);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_highlightImages, "sm_imageList");
      HandleCloseSafe(sm_highlightImages);
      sm_highlightImages = nullptr;
      break;
    case FRAME_MSG_CREATE:
      if (auto *h = CtlRecordCreate<AnimatedHighlight>(hdr)) {
        h->m_frameId = hdr->frameId;
        StartAnimation(&h->animation);
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AnimatedHighlight>(hdr);
      break;
    case FRAME_MSG_TICK:
      if (auto *h = CtlRecordGet<AnimatedHighlight>(hdr); h && param &&
          StepAnimation(&h->animation, ((const FrameTickRec *)param)->smoothed))
        FrameContentInvalidateLayers(hdr->frameId, 1);
      break;
    case FRAME_MSG_DRAW: {
      auto *h = CtlRecordGet<AnimatedHighlight>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (h && draw && (draw->dirtyLayers & 1) && sm_highlightImages)
        FrameContentAddImage(hdr->frameId, draw->frameRect, sm_highlightImages,
                             h->animation.image, 0, nullptr);
      break;
    }
    case MSG_QUERY:
      if (auto *h = CtlRecordGet<AnimatedHighlight>(hdr); h && extra)
        *(uint32_t *)extra = h->animation.image;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The pending download ------------------------------------------------------

namespace {

constexpr uint32_t ART_PENDING = 257172;
constexpr uint32_t PENDING_TIMER = 1;
constexpr float PENDING_POLL_SECONDS = 1;
constexpr float PENDING_FADE_SECONDS = 1.5f;

HFrameImageList sm_pendingImages;

struct Pending {
  uint32_t m_frameId = 0;
  // File whose arrival ends the placeholder.
  uint32_t m_pendingFileId = 0;
};

}  // namespace

// Stands in for a picture that is still missing. It checks once a second whether the file is in
// the archive, and then fades out and destroys itself.
int32_t GmCtlSkillPendingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!sm_pendingImages, "!sm_imageList");
      sm_pendingImages = GmCtlSkillEffectArt(ART_PENDING, Coord2u(56, 56), Coord2u(64, 64), 1);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_pendingImages, "sm_imageList");
      HandleCloseSafe(sm_pendingImages);
      sm_pendingImages = nullptr;
      break;
    case FRAME_MSG_CREATE:
      if (auto *p = CtlRecordCreate<Pending>(hdr)) {
        // At creation param points to a slot that holds the caller's pointer, hence the two steps.
        // Either may be null, which gives id 0 and asserts below. The id is copied, so the
        // caller's variable need not outlive the call.
        auto *fileId = (const uint32_t *)(param ? *(void **)param : nullptr);
        p->m_frameId = hdr->frameId;
        p->m_pendingFileId = fileId ? *fileId : 0;
        ASSERT_MSG(p->m_pendingFileId, "m_pendingFileId");
        FrameSetTimer(hdr->frameId, PENDING_TIMER, PENDING_POLL_SECONDS);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Pending>(hdr);
      break;
    case FRAME_MSG_TIMER: {
      auto *p = CtlRecordGet<Pending>(hdr);
      auto *timer = (const FrameTimerMsg *)param;
      if (!p || !timer || timer->timerId != PENDING_TIMER)
        break;
      // The timer is set again only while the file is missing, so the polling ends when the fade
      // begins. The fade removes the frame when it is done.
      if (FileArchiveExists(nullptr, p->m_pendingFileId, 0))
        FrameFadeOpacity(hdr->frameId, 1, 0, PENDING_FADE_SECONDS, FRAME_FADE_DESTROY);
      else
        FrameSetTimer(hdr->frameId, PENDING_TIMER, PENDING_POLL_SECONDS);
      return 1;
    }
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 1) && sm_pendingImages)
        FrameContentAddImage(hdr->frameId, draw->frameRect, sm_pendingImages, 0, 0, nullptr);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The duration bar ------------------------------------------------------------

namespace {

// Steps of the full bar. SetDuration works with the maximum read back from the bar, so the share
// scales with it.
constexpr uint32_t DURATION_MAXIMUM = 10000;
constexpr float DURATION_WIDTH = 0.85f;
constexpr float DURATION_LIFT = 0.04f;

struct Duration {
  uint32_t m_frameId = 0;
  // Child frame that shows and counts the value; this frame only places it and passes the settings
  // on.
  uint32_t bar = 0;
};

// The bar counts down by itself and empties exactly when the remaining
// time runs out; it flashes when it has to grow.
void SetDuration(Duration *d, float remaining, float total) {
  // Read before anything is set, because the pulse below compares the old value with the new one.
  uint32_t current = CtlProgressGetValue(d->bar), maximum = CtlProgressGetMax(d->bar);
  uint32_t value;
  float rate;
  // An endless effect shows a full bar that stands still. This comes before the division, which
  // would turn infinity into a meaningless share.
  if (remaining == INFINITY) {
    value = maximum;
    rate = 0;
  } else if (total == 0) {
    CtlProgressSetValue(d->bar, 0);
    CtlProgressSetIncrementsPerSecond(d->bar, 0);
    return;
  } else {
    // Outside times may run past the total (or be nonsense): the bar stays
    // within its range.
    float share = std::floor(remaining / total * (float)maximum);
    // With 5 of 20 seconds left and a maximum of 10000 the value is 2500 and the rate -500 a
    // second, which empties the bar in 5 seconds. A share that is negative or not a number fails
    // the test and gives 0; one above the maximum is cut to it.
    value = share >= 0 ? (uint32_t)std::fmin(share, (float)maximum) : 0;
    rate = -((float)maximum / total);
  }
  if (current < value)
    FrameSendMessage(d->bar, UI_BAR_MSG_THIN_PULSE, nullptr, nullptr);
  CtlProgressSetValue(d->bar, value);
  CtlProgressSetIncrementsPerSecond(d->bar, rate);
}

// Centres the bar at 85 percent of the width and takes its height from its own measure. In a
// client 100 wide it is 85 wide and starts at 7.5.
void LayOutDuration(Duration *d, const FrameLayoutRec *rec) {
  float width = rec->clientWidth * DURATION_WIDTH;
  FramePoint size = {};
  FrameMeasure(&size, d->bar, {width, rec->clientHeight});
  float pixel = FrameGetPixelSize();
  // Rounds the offset down to whole pixels: a height of 100 gives 4, which becomes 3.75 when a
  // pixel is 0.75. The test avoids dividing by a pixel size of 0.
  float y = pixel > 0 ? std::floor(rec->clientHeight * DURATION_LIFT / pixel) * pixel : 0;
  FrameSetRect(d->bar, {(rec->clientWidth - width) / 2, y}, {width, size.y});
}

}  // namespace

uint32_t GmCtlSkillDurationGetBar(uint32_t durationFrame) {
  // Frame id 0 is the answer when the duration frame does not reply.
  uint32_t bar = 0;
  FrameSendMessage(durationFrame, MSG_QUERY, nullptr, &bar);
  return bar;
}

int32_t GmCtlSkillDurationProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (auto *d = CtlRecordCreate<Duration>(hdr)) {
        d->m_frameId = hdr->frameId;
        d->bar = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT, 0, UiCtlProgressThinProc,
                             nullptr, nullptr);
        // The maximum is set before the value, and the bar stays empty until the first duration
        // arrives.
        CtlProgressSetMax(d->bar, DURATION_MAXIMUM);
        CtlProgressSetValue(d->bar, 0);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Duration>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *d = CtlRecordGet<Duration>(hdr); d && param)
        LayOutDuration(d, (const FrameLayoutRec *)param);
      break;
    case MSG_QUERY:
      if (auto *d = CtlRecordGet<Duration>(hdr); d && extra)
        *(uint32_t *)extra = d->bar;
      return 1;
    case GM_CTL_SKILL_EFFECT_MSG_SET: {
      auto *d = CtlRecordGet<Duration>(hdr);
      ASSERT_MSG(d, "ptr");
      if (d) {
        // The colour arrives in the pointer value itself but is passed to the bar by address.
        uint32_t color = (uint32_t)(uintptr_t)param;
        FrameSendMessage(d->bar, UI_BAR_MSG_THIN_COLOR, &color, nullptr);
      }
      return 1;
    }
    // Expects two floats in param, the seconds left and then the full duration. A null param
    // leaves the bar as it is.
    case GM_CTL_SKILL_EFFECT_MSG_SET + 1: {
      auto *d = CtlRecordGet<Duration>(hdr);
      ASSERT_MSG(d, "ptr");
      if (d && param)
        SetDuration(d, ((const float *)param)[0], ((const float *)param)[1]);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
