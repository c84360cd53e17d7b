// Skinned buttons and the title banner.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

// Gives the toolkit's button and text controls the game's look. Each procedure names its toolkit
// control as base class, answers the drawing and size messages it wants to change, and sends the
// rest on with FrameDefProc. The button helpers read the frame's enabled, checked and pushed state
// afresh on each call, so art, check image and insets follow the same state without a stored copy.
// The check images are shared by all buttons and live from class init to class shutdown.
enum : uint32_t {
  BTN_ART_CHECK = 134699,
  BTN_ART_COMPACT_DISABLED = 134707,
  BTN_ART_COMPACT_DOWN = 134708,
  BTN_ART_COMPACT_UP = 134709,
  BTN_ART_DISABLED = 134703,
  BTN_ART_DOWN = 134704,
  BTN_ART_UP = 134705,
  BTN_ART_DEFAULT_DOWN = 195338,
  BTN_ART_DEFAULT_UP = 134702,
  TITLE_ART = 164469,
};

// Frame styles that mark a default (Enter) button: its raised look differs.
constexpr uint32_t BTN_STYLE_DEFAULT_LOOK = 0x400000 | CTL_BTN_STYLE_ENTER;

HFrameImageList s_btnCheckImageList;

// Picks the face by priority: disabled beats pressed, and a checked button looks the same as a
// pushed one. Compact buttons are settled first, so they have no default-button look.
uint32_t BtnArt(uint32_t frame, uint32_t style, uint32_t flags) {
  bool down = CtlBtnIsChecked(frame) || CtlBtnIsPushed(frame);
  if (flags & UI_BTN_COMPACT)
    return !FrameIsEnabled(frame) ? BTN_ART_COMPACT_DISABLED
           : down                 ? BTN_ART_COMPACT_DOWN
                                  : BTN_ART_COMPACT_UP;
  if (!FrameIsEnabled(frame))
    return BTN_ART_DISABLED;
  if (style & BTN_STYLE_DEFAULT_LOOK)
    return down ? BTN_ART_DEFAULT_DOWN : BTN_ART_DEFAULT_UP;
  return down ? BTN_ART_DOWN : BTN_ART_UP;
}

// Gives an index into the six check images: 0 and 1 are unchecked, 2 and 3 checked, the odd one of
// each pair being pushed. Disabled is 4 when checked and 5 when not, so a checked, pushed, enabled
// button gets 2 + 1 = 3.
uint32_t BtnCheckImage(uint32_t frame) {
  bool checked = CtlBtnIsChecked(frame);
  if (!FrameIsEnabled(frame))
    return checked ? 4 : 5;
  return (checked ? 2 : 0) + (CtlBtnIsPushed(frame) ? 1 : 0);
}

void BtnInsets(uint32_t frame, uint32_t flags, FrameRect *insets) {
  if (!insets)
    return;
  bool compact = flags & UI_BTN_COMPACT;
  *insets = compact ? FrameRect{6, 5, 8, 6} : FrameRect{10, 11, 10, 9};
  if (CtlBtnIsChecked(frame) || CtlBtnIsPushed(frame)) {
    // The caption moves down with the pressed face.
    if (!compact)
      insets->x0 += 1;
    // Opposite edges change by opposite amounts, so the caption area shifts but keeps its size. A
    // compact button shifts only vertically.
    insets->y0 -= 1;
    if (!compact)
      insets->x1 -= 1;
    insets->y1 += 1;
  }
}

}  // namespace

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_btnCheckImageList, "!s_btnCheckImageList");
      s_btnCheckImageList = UiCtlCreateImageList(17, UI_CTL_TEX_OP, 18, Coord2u(21, 21),
                                                 Coord2u(128, 32), BTN_ART_CHECK, 6);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_btnCheckImageList);
      // Cleared so that the assertion in a later class init holds and check requests find no
      // closed handle.
      s_btnCheckImageList = nullptr;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // The request counts as answered even without the skinned style, so such a button gets no
      // background from here and the base class is not asked.
      if (request->kind == 0) {
        if (hdr->style & UI_BTN_STYLE_SKINNED) {
          UiCtlAddGrid(frame, request->rect, BtnArt(frame, hdr->style, hdr->flags),
                       Coord2u(32, 32), request->layer, request->model);
          // The hover light goes on the same layer as the face, so it is added after it.
          if (FrameIsMouseOver(frame))
            UiCtlAddHover(frame, request->rect, request->layer);
        }
        return 1;
      }
      if (request->kind == CTL_BTN_CONTENT_CHECK) {
        if (s_btnCheckImageList)
          FrameContentAddImage(frame, request->rect, s_btnCheckImageList, BtnCheckImage(frame),
                               request->layer, request->model);
        return 1;
      }
      break;
    }
    case FRAME_MSG_GET_INSETS:
      // Unskinned buttons keep the insets of the base class.
      if (!(hdr->style & UI_BTN_STYLE_SKINNED))
        break;
      BtnInsets(frame, hdr->flags, (FrameRect *)extra);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The base class measures first, because the minimum only raises the width it found: with
      // UI_BTN_MIN_120, 84 becomes 120 and 150 stays. If both minimum flags are set, 100 wins.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *measure = (FrameMeasureRec *)param;
      float least = (hdr->flags & UI_BTN_MIN_100) ? 100 : (hdr->flags & UI_BTN_MIN_120) ? 120 : 0;
      if (measure && measure->desired && measure->desired->x < least)
        measure->desired->x = least;
      return result;
    }
    case CTL_BTN_MSG_DRAW_LABEL: {
      auto *text = (const FrameTextParams *)param;
      // Bit 0 of c greys the label even on an enabled button.
      uint32_t color = (!FrameIsEnabled(frame) || (text->c & 1)) ? 0xffa0a0a0 : 0xffffffff;
      // The d and e words carry pointers as integers and are cast back here, so the sender must
      // keep what they point to alive during the call.
      FrameContentAddText(frame, text->text, text->length, text->rect, text->a, -1, text->b | 0x40,
                          color, (FrameTextLayoutParams *)(uintptr_t)text->d,
                          (TArray<HGrModel> *)(uintptr_t)text->e, FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    case CTL_BTN_MSG_CHECK_METRICS:
      // The caller's buffer must have room for three floats.
      if (extra) {
        float *metrics = (float *)extra;
        metrics[0] = 18;
        metrics[1] = 18;
        metrics[2] = 4;
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlTitleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlTextProc;
      return 1;
    case FRAME_MSG_CREATE:
      CtlTextSetColor(frame, 0xffffffff);
      CtlTextSetLayoutParam(frame, 16);
      FrameSetTextStyle(frame, 8);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Bit 0x4 is layer 2, where the banner is drawn. The message still goes on to the base class
      // afterwards.
      if (draw->dirtyLayers & 0x4)
        FrameContentAddArtGridThirds(frame, draw->frameRect, UiCtlArt(TITLE_ART).text,
                                     Coord2u(512, 32), UI_CTL_TEX_OP, 0, 2, nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {12, 8, 12, 8};
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
