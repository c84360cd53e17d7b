// The selection ring, the hint panel, the divider, the group header and the
// shy text.
#include "yv/ui/controls/uismall.h"

#include <cmath>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uiwindow.h"

// ---- Selection ring ----------------------------------------------------------

namespace {

enum : uint32_t {
  RING_ART = 164397,
  RING_TEXTURE_FLAGS = 32,
  RING_TEX_OP = 4,
  RING_LAYER_FLAGS = 794,
  RING_MATERIAL_FLAGS = 480,
  RING_SORT = 15,
  RING_FVF = 257,
  RING_CONTENT_LAYER = 9,
  RING_TIMER = 0,
};
// The timer is set anew on each tick. The offset moves by elapsed time, so this period changes how
// smooth the motion is but not how fast.
constexpr float RING_PERIOD = 0.01666f;

// One record per frame, made on create and freed on destroy.
struct UiSelectionRing {
  // Texture offset along the ring, kept in [0, 1); one whole unit is one turn around the frame.
  float u = 0;
  float speed = 0;
  // Owned by the record and closed in the destroy handler. The timer and draw handlers check it
  // for null.
  HGrModel model = nullptr;
};

// Handed to GrGeosetCreate as raw memory, so the order and number of fields must stay in step with
// RING_FVF.
struct RingVertex {
  float x, y, z, u, v;
};

// Builds a square ring in a unit square, two triangles per side. The thickness is a fraction of
// the side, so the draw handler can fit the ring to a frame by scaling alone.
HGrGeoset RingGeoset(float thickness, float vOuter, float vInner) {
  const float t = thickness;
  // Outer corners top-left, top-right, bottom-right, bottom-left and
  // top-left again, then the same moved inward.
  const float ox[5] = {0, 1, 1, 0, 0}, oy[5] = {1, 1, 0, 0, 1};
  const float ix[5] = {t, 1 - t, 1 - t, t, t}, iy[5] = {1 - t, 1 - t, t, t, 1 - t};
  RingVertex v[10];
  for (int i = 0; i < 5; ++i) {
    // The corners get u = 0, 0.25, 0.5, 0.75 and 1. The first corner is repeated with u = 1;
    // reusing its vertex would make the last side run backwards from 0.75 to 0.
    float u = 0.25f * (float)i;
    v[i] = {ox[i], oy[i], 0, u, vOuter};
    v[5 + i] = {ix[i], iy[i], 0, u, vInner};
  }
  // Vertices 0 to 4 are the outer corners and 5 to 9 the inner ones. The rows of six cover the top
  // (0, 1, 6, 5), right (1, 2, 7, 6), bottom (2, 3, 8, 7) and left (3, 4, 9, 8) sides.
  static const uint16_t INDICES[24] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7,
                                       8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};
  return GrGeosetCreate(10, RING_FVF, v, 24, INDICES, 0);
}

HGrModel RingModel(bool thin) {
  // The ring is 4 or 10 units wide on a frame of 77 units, about 0.052 or 0.130 of the side, and
  // scales with the frame.
  float thickness = (thin ? 4.0f : 10.0f) / 77.0f;
  HGrTexture texture = GrTextureLoad(UiCtlArt(RING_ART).text, RING_TEXTURE_FLAGS);
  const uint32_t texOp = RING_TEX_OP;
  HGrMaterial materials[2];
  const uint32_t layerFlags[2] = {RING_LAYER_FLAGS, RING_LAYER_FLAGS | 0x800};
  for (int i = 0; i < 2; ++i)
    materials[i] = GrMaterialCreate(1, &texture, &texOp, &layerFlags[i], nullptr, nullptr,
                                    RING_MATERIAL_FLAGS, RING_SORT);
  // Both sets cover the same area but take different halves of the texture, v from 0.5 to 1 and v
  // from 0 to 0.5, each with its own material.
  HGrGeoset sets[2] = {RingGeoset(thickness, 0.5f, 1.0f), RingGeoset(thickness, 0.0f, 0.5f)};
  HHandle geometry[2] = {sets[0], sets[1]};
  HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
  // The local handles are closed once the model has been built, which leaves the caller just the
  // model to close.
  for (int i = 0; i < 2; ++i) {
    HandleCloseSafe(sets[i]);
    HandleCloseSafe(materials[i]);
  }
  HandleCloseSafe(texture);
  return model;
}

}  // namespace

float UiCtlAnimSelectionGetOffset(uint32_t frame) {
  // The ring's offset is never negative, so -1 tells the caller that the frame has no ring to
  // report.
  float u = -1;
  FrameSendMessage(frame, FRAME_MSG_EX, nullptr, &u);
  return u;
}

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
      UiSelectionRing *ring = CtlRecordCreate<UiSelectionRing>(hdr);
      if (!ring)
        break;
      bool thin = hdr->style & UI_SELECTION_STYLE_THIN;
      // A full turn takes 1 / speed: 5 units of time for the thin ring, 2 for the other.
      ring->speed = thin ? 0.2f : 0.5f;
      ring->model = RingModel(thin);
      FrameSetTimer(frame, RING_TIMER, RING_PERIOD);
      break;
    }
    case FRAME_MSG_TIMER: {
      // Set again before the early exits below, so a tick that cannot be used does not stop the
      // animation.
      FrameSetTimer(frame, RING_TIMER, RING_PERIOD);
      UiSelectionRing *ring = CtlRecordGet<UiSelectionRing>(hdr);
      auto *timer = (const FrameTimerMsg *)param;
      if (!ring || !timer)
        break;
      float u = ring->u + ring->speed * timer->elapsed;
      // Removing the whole part copes with a long pause: 0.9 + 0.5 * 3 = 2.4 becomes 0.4.
      u -= std::floor(u);
      ring->u = u < 1.0f ? u : 0.0f;  // a sum just under a whole rounds up to it
      if (ring->model) {
        // The texture moves against the offset, so the pattern runs towards larger u as the offset
        // grows.
        const float shift[3] = {-ring->u, 0, 0};
        // The model takes its transform from the top of the stack. Push and pop bracket the
        // change, so that other users of the stack find their own matrix again.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
        GrModelSetTextureTransform(ring->model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
      }
      FrameContentInvalidate(frame);
      break;
    }
    case FRAME_MSG_DRAW: {
      UiSelectionRing *ring = CtlRecordGet<UiSelectionRing>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (!ring || !ring->model || !draw)
        break;
      // Stretches the unit square to the client area. It is done on each draw, so the ring follows
      // a resize without new geometry.
      const float scale[3] = {draw->clientSize[0], draw->clientSize[1], 1};
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
      GrTransformScale(GR_TRANSFORM_WORLD, scale);
      GrModelSetTransform(ring->model, 0);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
      FrameContentAddModels(frame, 1, &ring->model, RING_CONTENT_LAYER);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<UiSelectionRing>(hdr, [](UiSelectionRing *ring) {
        HandleCloseSafe(ring->model);
      });
      break;
    case FRAME_MSG_EX:
      // Without a record nothing is written, and the caller's preset stays.
      if (UiSelectionRing *ring = CtlRecordGet<UiSelectionRing>(hdr); ring && extra)
        *(float *)extra = ring->u;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Hint panel -----------------------------------------------------------------

namespace {

enum : uint32_t {
  HINT_ART_STANDARD = 151817,
  HINT_ART_WARNING = 151819,
  HINT_ART_THIRD = 344369,
  HINT_CLOSE_STANDARD = 151818,
  HINT_CLOSE_OTHER = 151820,
  HINT_CLOSE_TEX_FLAGS = 18,
};

// The three lists are shared by all hint frames. They are made at class init and closed at class
// shutdown, not by a single frame.
HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeThirdImgList;

// Warning wins if both flags are set. UiCtlHintPanelArt tests them in the same order, so the
// button and the panel match.
HFrameImageList CloseList(uint32_t flags) {
  if (flags & UI_HINT_WARNING)
    return s_closeWarningImgList;
  if (flags & UI_HINT_THIRD_LOOK)
    return s_closeThirdImgList;
  return s_closeStandardImgList;
}

HFrameImageList MakeCloseList(uint32_t art) {
  // A 32 x 16 texture holds two 16 x 16 images: 0 for the normal state and 1 for the highlighted
  // one.
  return UiCtlCreateImageList(0, UI_CTL_TEX_OP, HINT_CLOSE_TEX_FLAGS, Coord2u(16, 16),
                              Coord2u(32, 16), art, 2);
}

// The 16 x 16 box of the close button near the top right corner. In a panel of 200 x 100 it covers
// x from 182 up to but not including 198, and y from 74 up to 90. The draw handler uses the same
// offsets; change both together, or clicks miss the picture.
bool InClose(float x, float y, float w, float h) {
  return x >= w - 18 && x < w - 2 && y >= h - 26 && y < h - 10;
}

}  // namespace

uint32_t UiCtlHintPanelArt(uint32_t flags) {
  if (flags & UI_HINT_WARNING)
    return HINT_ART_WARNING;
  if (flags & UI_HINT_THIRD_LOOK)
    return HINT_ART_THIRD;
  return HINT_ART_STANDARD;
}

uint32_t UiCtlHintCloseArt(uint32_t flags) {
  return (flags & (UI_HINT_WARNING | UI_HINT_THIRD_LOOK)) ? HINT_CLOSE_OTHER : HINT_CLOSE_STANDARD;
}

int32_t UiCtlHintProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_closeStandardImgList, "!s_closeStandardImgList");
      ASSERT_MSG(!s_closeWarningImgList, "!s_closeWarningImgList");
      s_closeStandardImgList = MakeCloseList(HINT_CLOSE_STANDARD);
      s_closeWarningImgList = MakeCloseList(HINT_CLOSE_OTHER);
      s_closeThirdImgList = MakeCloseList(HINT_CLOSE_OTHER);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      // Setting the pointers back to null lets the asserts at class init hold if the class is set
      // up again.
      for (HFrameImageList *list :
           {&s_closeStandardImgList, &s_closeWarningImgList, &s_closeThirdImgList}) {
        HandleCloseSafe(*list);
        *list = nullptr;
      }
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (!draw)
        break;
      const FrameRect &r = draw->frameRect;
      // Panel and button are on different layers, so a change of the button's highlight does not
      // rebuild the panel.
      if (draw->dirtyLayers & 2)
        UiCtlAddGrid(frame, r, UiCtlHintPanelArt(hdr->flags), Coord2u(32, 32), 1);
      if ((draw->dirtyLayers & 4) && (hdr->flags & UI_HINT_CLOSE)) {
        uint32_t click = 0, track = 0;
        FrameGetNonclientElements(frame, &click, &track);
        // The button lights up while it is either pressed or under the mouse.
        uint32_t image = (click == UI_HINT_HIT_CLOSE || track == UI_HINT_HIT_CLOSE) ? 1 : 0;
        if (HFrameImageList list = CloseList(hdr->flags))
          FrameContentAddImage(frame, {r.x1 - 18, r.y1 - 26, r.x1 - 2, r.y1 - 10}, list, image, 2,
                               nullptr);
      }
      break;
    }
    // With a close button the top inset grows from 12 to 26, exactly the distance from the top
    // edge to the lower side of the button, so the content stays below it.
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {10, 12, 10, (hdr->flags & UI_HINT_CLOSE) ? 26.0f : 12.0f};
      return 1;
    case FRAME_MSG_HIT_TEST: {
      auto *hit = (const FrameHitTestRec *)param;
      // A miss leaves the result as the caller set it, and a panel without the close flag does not
      // report the button even inside its box.
      if (hit && hit->result && (hdr->flags & UI_HINT_CLOSE) &&
          InClose(hit->x, hit->y, hit->width, hit->height))
        *hit->result = UI_HINT_HIT_CLOSE;
      return 1;
    }
    case FRAME_MSG_NC_ELEMENTS: {
      auto *msg = (const FrameNcElementsMsg *)param;
      // The mask has one bit per element code. Changes of other elements do not concern the
      // drawing.
      if (msg && (msg->changed & (1u << UI_HINT_HIT_CLOSE)))
        FrameContentInvalidateLayers(frame, 4);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Divider ----------------------------------------------------------------------

namespace {

enum : uint32_t {
  DIVIDER_ART_GAP = 294789,     // 32x16, a 3x3 grid
  DIVIDER_ART_SECOND = 329728,  // 32x4
  DIVIDER_ART = 143760,         // 32x4
};

// The art is horizontal, so a vertical divider is built lying down with width and height swapped
// and then turned.
void DividerDraw(const FrameMsgHdr *hdr, const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  FrameRect rect = draw->clientRect;
  ASSERT_MSG(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
  bool vertical = hdr->style & UI_DIVIDER_STYLE_VERTICAL;
  float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  // The long side h becomes the width. The origin is 0 because the turn below is about the origin.
  if (vertical)
    rect = {0, 0, h, w};
  HGrModel model = nullptr;
  if (hdr->style & UI_DIVIDER_STYLE_GAP) {
    // The art reaches past the client area by 7 at the start and 8 at the end: a length of 100 is
    // drawn from -7 to 108.
    rect.x0 -= 7;
    rect.x1 += 8;
    const float margins[4] = {5, 0, 5, 0};
    FrameContentAddArtGrid(hdr->frameId, rect, margins, UiCtlArt(DIVIDER_ART_GAP).text,
                           Coord2u(32, 16), UI_CTL_TEX_OP, 0, 0, &model);
  } else {
    uint32_t art = (hdr->style & UI_DIVIDER_STYLE_SECOND_ART) ? DIVIDER_ART_SECOND : DIVIDER_ART;
    FrameContentAddArt(hdr->frameId, rect, UiCtlArt(art).text, Coord2u(32, 4), FramePoint{0, 0},
                       FramePoint{32, 1}, UI_CTL_TEX_OP, 0, 0, &model);
  }
  // The model stays null if no art was added, and then there is nothing to turn.
  if (model && vertical) {
    // A quarter turn (x, y) -> (-y, x) about the origin, then back into the
    // frame. Row vectors: the angle turns the other way.
    const float axis[3] = {0, 0, 1}, shift[3] = {w, 0, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Rotation has to come before the shift. With w = 4 and h = 100 the point (100, 1) turns to
    // (-1, 100) and then moves to (3, 100), inside the frame; without the shift the divider would
    // lie to the left of it.
    GrTransformRotate(GR_TRANSFORM_WORLD, -(float)M_PI / 2, axis);
    GrTransformTranslate(GR_TRANSFORM_WORLD, shift);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  // The content call handed out a handle through its last argument, and it is closed here once the
  // transform is set.
  HandleCloseSafe(model);
}

}  // namespace

int32_t UiCtlDividerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      return 1;
    case FRAME_MSG_DRAW:
      if (param)
        DividerDraw(hdr, (const FrameDrawRec *)param);
      return 1;
    case FRAME_MSG_GET_INSETS: {
      auto *insets = (FrameRect *)extra;
      if (!insets)
        return 1;
      // Clearance is given in physical pixels, so it keeps its look at other UI scales. The gap
      // style has none and asks for 12 pixels of thickness in the measure handler instead.
      float p = FrameGetPixelSize();
      if (hdr->style & UI_DIVIDER_STYLE_GAP)
        *insets = {0, 0, 0, 0};
      else if (hdr->style & UI_DIVIDER_STYLE_VERTICAL)
        *insets = {3 * p, 0, 3 * p, 0};
      else
        *insets = {0, 3 * p, 0, 4 * p};
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        return 1;
      float p = FrameGetPixelSize();
      float thickness = (hdr->style & UI_DIVIDER_STYLE_GAP) ? 12 * p : p;
      // Only the size across the line is set; the length stays as the caller filled it in.
      if (hdr->style & UI_DIVIDER_STYLE_VERTICAL)
        rec->desired->x = thickness;
      else
        rec->desired->y = thickness;
      return 1;
    }
    default:
      // Nothing else is answered or passed on.
      return 0;
  }
}

// ---- Group header -------------------------------------------------------------------

namespace {

enum : uint32_t {
  NAME_STYLE = 0xa0000,
  NAME_COLOR = 0xffffeab8,
  NAME_HOVER_COLOR = 0xfffff5df,
  NAME_TEXT_FLAGS = 16,
  NAME_TEXT_STYLE = 8,
};

// Pairs an expand button with a clickable name. A click on the name is turned into a click on the
// button, so the button's checked state is the one record of open or closed, and the parent hears
// of a change through a single path.
class CGroupHeader : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    uint32_t frame = m_frameId;
    uint32_t style = FrameTestStyles(frame, ~0u);
    uint32_t expand = FrameCreate(frame, 0, UI_GROUP_CHILD_EXPAND, UiCtlBtnExpandProc, nullptr,
                                  u"CheckOpen");
    // The header's own create argument goes on to the name button, so the creator of a header
    // passes what CtlTextBtnProc expects.
    uint32_t name = FrameCreate(frame, NAME_STYLE, UI_GROUP_CHILD_NAME, CtlTextBtnProc,
                                createParam, u"TxtName");
    CtlTextBtnSetColor(name, NAME_COLOR);
    CtlTextBtnSetHoverColor(name, NAME_HOVER_COLOR);
    CtlTextBtnSetTextFlags(name, NAME_TEXT_FLAGS);
    FrameSetTextStyle(name, NAME_TEXT_STYLE);
    if (style & UI_GROUP_STYLE_NAME_NO_MOUSE)
      FrameSetMouseFlags(name, 0, ~0u);
    FrameSetFormName(frame, u"UiCtlGroupHeader");
    // The inert style hides the expand button and disables the name, while the no-mouse style
    // above changes nothing but the name's mouse flags.
    if (style & UI_GROUP_STYLE_NAME_INERT) {
      FrameShow(expand, false);
      FrameEnable(name, false);
    }
  }

  void OnChildNotify(const FrameNotifyRec *notify) override {
    if (!notify)
      return;
    if (notify->childCode == (int32_t)UI_GROUP_CHILD_EXPAND) {
      // The new state travels in the pointer argument itself, 1 for open and 0 for closed; it must
      // not be dereferenced.
      if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
        FrameNotifyParent(m_frameId, UI_GROUP_NOTIFY_TOGGLED, (void *)1, nullptr);
      else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
        FrameNotifyParent(m_frameId, UI_GROUP_NOTIFY_TOGGLED, (void *)0, nullptr);
    } else if (notify->childCode == (int32_t)UI_GROUP_CHILD_NAME) {
      auto *mouse = (const FrameMouseMsg *)notify->a;
      if (notify->notifyId == FRAME_NOTIFY_MOUSE && mouse && mouse->button == 0) {
        // The parent is not notified here. The click changes the expand button, whose own
        // notification arrives in the branch above; sending one here too would report the toggle
        // twice.
        if (uint32_t expand = FrameGetChild(m_frameId, UI_GROUP_CHILD_EXPAND))
          CtlBtnClick(expand);
      } else if (notify->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
        FrameNotifyParent(m_frameId, UI_GROUP_NOTIFY_DECODED, notify->a, nullptr);
      }
    }
  }
};

}  // namespace

// The messages about state and name are answered straight from the two child frames, so the class
// needs no copy of either. Everything else goes to the CGroupHeader instance.
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case UI_GROUP_MSG_IS_OPEN: {
      ASSERT_MSG(extra, "isOpen");
      uint32_t expand = FrameGetChild(frame, UI_GROUP_CHILD_EXPAND);
      // A header whose expand button is missing counts as closed.
      if (extra)
        *(uint32_t *)extra = expand && CtlBtnIsChecked(expand) ? 1 : 0;
      return 1;
    }
    case UI_GROUP_MSG_GET_NAME: {
      auto *out = (TArray<char16_t> *)param;
      ASSERT_MSG(out, "decodedName");
      uint32_t name = FrameGetChild(frame, UI_GROUP_CHILD_NAME);
      if (!out || !name)
        return 1;
      uint32_t length = CtlTextBtnGetTextLength(name);
      // One element more than the length, for the terminator: a name of 5 characters gives a count
      // of 6, and an empty name gives a single 0.
      out->SetCount(length + 1);
      if (length)
        CtlTextBtnGetText(name, out->Ptr(), length + 1);
      (*out)[length] = 0;
      return 1;
    }
    case UI_GROUP_MSG_SET_OPEN:
      // Works on the button directly; a non-null param opens and null closes.
      if (uint32_t expand = FrameGetChild(frame, UI_GROUP_CHILD_EXPAND))
        CtlBtnSetChecked(expand, param != nullptr);
      return 1;
    case UI_GROUP_MSG_SET_NAME:
      ASSERT_MSG(param, "codedName");
      if (uint32_t name = FrameGetChild(frame, UI_GROUP_CHILD_NAME); name && param)
        CtlTextBtnSetCodedText(name, (const char16_t *)param);
      return 1;
    default:
      break;
  }
  return UiCtlInstanceProc<CGroupHeader>(hdr, param, extra);
}

// ---- Shy text -------------------------------------------------------------------------

namespace {

struct ShyText {
  uint32_t frameId = 0;
  // Child code of the watched sibling, with -1 for none, which is the state until UI_SHY_MSG_WATCH
  // arrives.
  int32_t watched = -1;
};

// Looks the sibling up by code on each call and keeps no frame id, so a sibling created again
// under the same code is found and a missing one gives 0.
uint32_t Watched(const ShyText *shy, int32_t code) {
  uint32_t parent = FrameGetParent(shy->frameId);
  ASSERT_MSG(parent, "parentFrameId");
  return (parent && code != -1) ? FrameGetChild(parent, code) : 0;
}

// Either id may be 0, for a missing sibling or a mouse over no frame; both count as outside.
bool Inside(uint32_t sibling, uint32_t frame) {
  return sibling && frame && FrameIsAncestor(sibling, frame);
}

// The two fades run between the same opacities, 0.2 and 1.0, in opposite directions, so the text
// does not vanish completely.
void Fade(uint32_t frame, bool entered) {
  if (entered)
    FrameFadeOpacity(frame, 1.0f, 0.2f, 0.2f, 0);
  else
    FrameFadeOpacity(frame, 0.2f, 1.0f, 0.6f, 0);
}

}  // namespace

int32_t UiCtlTextShyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Text drawing and the text messages come from CtlTextProc as the base class; this proc adds
      // just the fading.
      return CtlClassQuery(hdr, param, extra, CtlTextProc);
    case FRAME_MSG_CREATE: {
      ShyText *shy = CtlRecordCreate<ShyText>(hdr);
      if (shy)
        shy->frameId = frame;
      // The mouse moves over other frames, not this one, so the text has to register to hear of
      // it.
      FrameRegisterMessage(frame, FRAME_MSG_MOUSE_OVER_FRAME);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ShyText>(hdr);
      break;
    case FRAME_MSG_MOUSE_OVER_FRAME: {
      ShyText *shy = CtlRecordGet<ShyText>(hdr);
      auto *over = (const FrameMouseOverRec *)param;
      if (!shy || !over || shy->watched == -1)
        break;
      uint32_t sibling = Watched(shy, shy->watched);
      if (!sibling)
        break;
      bool was = Inside(sibling, over->oldFrame), is = Inside(sibling, over->newFrame);
      // A move between two frames inside the sibling gives true for both and starts no new fade.
      if (was != is)
        Fade(frame, is);
      break;
    }
    case UI_SHY_MSG_WATCH: {
      ShyText *shy = CtlRecordGet<ShyText>(hdr);
      if (!shy)
        return 1;
      int32_t code = (int32_t)(intptr_t)param;
      uint32_t mouse = FrameGetMouseFocus();
      // Both checks use the present mouse position, so a fade starts only if the switch changes
      // the outcome. With nothing watched before, the old side is false, and a mouse already over
      // the new sibling starts the fade at once.
      bool inOld = Inside(Watched(shy, shy->watched), mouse);
      bool inNew = Inside(Watched(shy, code), mouse);
      if (inOld != inNew)
        Fade(frame, inNew);
      // Stored last, because the check of the old sibling above still needs the previous code.
      shy->watched = code;
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
