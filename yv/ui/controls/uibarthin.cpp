// The thin bar: two shared white quads, scaled and tinted, never rebuilt.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uibar_internal.h"

namespace {

// Draws a progress control as a tinted strip on a black ground. Class init builds one unit quad,
// and a bar duplicates it twice on creation so that it has its own colours and transforms. Recolor
// then follows changes of opacity, colour and pulse level, Transform follows layout and progress
// changes, and the bar message only hands the finished models to the frame. Class init has to run
// before a bar is created, since the duplicates come from this model.
HGrModel sm_whiteRectangleModel;

struct ThinBar {
  uint32_t frame = 0;
  float smoothing = 0.5f;
  // Pulse state: level 0 shows the plain colour and 1 shows white. The target stays 0, so ticks
  // lead the level back there; speed carries over between ticks.
  float level = 0, target = 0, speed = 0;
  float opacity = 1;
  HGrModel background = nullptr, foreground = nullptr;
  uint32_t color = 0xFFFFFFFF;
};

void Recolor(ThinBar *p) {
  // Opacity is squared before conversion, so 0.5 goes in as 0.25. Both quads share this alpha, and
  // the background's colour bits stay zero.
  uint32_t a = UiBarAlpha(p->opacity * p->opacity);
  uint32_t background = a << 24;
  uint32_t foreground = a << 24;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    float c = (float)((p->color >> shift) & 0xFF);
    // Moves the channel toward 255 by level: 64 at level 0.5 gives 159.5, cut to 159. The clamp
    // keeps a level outside 0 to 1 from spilling into neighbouring channels.
    auto channel = (uint32_t)std::clamp(c + (255 - c) * p->level, 0.0f, 255.0f);
    foreground |= channel << shift;
  }
  GrModelSetColor(p->background, &background);
  GrModelSetColor(p->foreground, &foreground);
}

void Place(HGrModel model, float x, float y, float w, float h) {
  // The quad spans 0 to 1, so the scale is the size itself and the translation places its corner.
  const float s[3] = {w, h, 1}, v[3] = {x, y, 0};
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformScaleTranslate(GR_TRANSFORM_WORLD, s, v);
  GrModelSetTransform(model, 0);
}

void Transform(ThinBar *p) {
  FramePoint size = {};
  FrameGetPlacement(p->frame, nullptr, &size, nullptr, nullptr);
  float px = FrameGetPixelSize();
  // Without a usable size the models keep their last transforms; px is also a divisor below.
  if (size.x <= 0 || size.y <= 0 || px <= 0)
    return;
  // Rounds to whole pixels: a width of 100.3 with px 0.5 becomes 201 pixels, or 100.5.
  float W = std::floor(size.x / px + 0.5f) * px, H = std::floor(size.y / px + 0.5f) * px;
  Place(p->background, 0, 0, W, H);
  float pixels = UiBarThinForegroundPixels(W, px, CtlProgressGetValue(p->frame),
                                           CtlProgressGetMax(p->frame));
  // A one-pixel margin above and below leaves one pixel of strip at the measured height of three.
  Place(p->foreground, px, px, pixels * px, H - 2 * px);
}

}  // namespace

int32_t UiCtlProgressThinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlProgressProc);
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!sm_whiteRectangleModel, "!sm_whiteRectangleModel");
      HGrMaterial white = GrBuildSolidMaterial(0xFFFFFFFF, 0x3E0, 0);
      const float unit[4] = {0, 0, 1, 1};
      sm_whiteRectangleModel = GrBuildQuadModel(unit, 0, GR_BUILD_TEXCOORD_TEXTURE, white);
      HandleCloseSafe(white);
      ++g_uiBarClassArt;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(sm_whiteRectangleModel);
      sm_whiteRectangleModel = nullptr;
      --g_uiBarClassArt;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      int32_t result = 0;
      if (auto *p = CtlRecordCreate<ThinBar>(hdr)) {
        p->frame = frame;
        FrameSetOwnOpacity(frame, true);
        p->background = GrModelDuplicate(sm_whiteRectangleModel);
        p->foreground = GrModelDuplicate(sm_whiteRectangleModel);
        // The base class goes first because Transform reads the progress value and maximum.
        result = FrameDefProc(hdr, param, extra);
        Recolor(p);
        Transform(p);
        return result;
      }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ThinBar>(hdr, [](ThinBar *p) {
        UiBarCloseModel(&p->background);
        UiBarCloseModel(&p->foreground);
      });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *p = CtlRecordGet<ThinBar>(hdr);
  ASSERT_MSG(p, "ptr");
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, 3 * FrameGetPixelSize()};
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      Transform(p);
      break;
    case FRAME_MSG_TICK:
      if (param) {
        UiBarThinSmooth(&p->level, &p->speed, p->target, ((const FrameTickRec *)param)->smoothed);
        Recolor(p);
      }
      break;
    case FRAME_MSG_OPACITY:
      if (param)
        p->opacity = *(const float *)param;
      Recolor(p);
      return 1;
    case CTL_PROGRESS_MSG_BAR: {
      auto *bar = (const CtlProgressBarRec *)param;
      // Bit n of dirtyLayers stands for layer n, and only layers marked dirty get their model
      // added again.
      if (bar && (bar->draw->dirtyLayers & 1))
        FrameContentAddModels(frame, 1, &p->background, 0);
      if (bar && (bar->draw->dirtyLayers & 2))
        FrameContentAddModels(frame, 1, &p->foreground, 1);
      return 1;
    }
    case CTL_PROGRESS_MSG_INVALIDATE:
      if ((uint32_t)(uintptr_t)param & 3)
        Transform(p);
      return 1;
    case UI_BAR_MSG_THIN_PULSE:
      p->level = 1;
      // Ticks bring the level down again after the jump to white.
      FrameRegisterMessage(frame, FRAME_MSG_TICK);
      Recolor(p);
      return 1;
    case UI_BAR_MSG_THIN_COLOR:
      ASSERT_MSG(param, "color");
      if (param && *(const uint32_t *)param != p->color) {
        p->color = *(const uint32_t *)param;
        Recolor(p);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
