// Skinned views, scroll bars and sliders.
#include "base/rtl/handle.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

// Each art id stands beside its counterpart. Scroll bars choose between the two by
// SCROLL_STYLE_ALT, and sliders choose by whether the frame is enabled.
enum : uint32_t {
  SCROLL_ART_ARROWS = 134723,
  SCROLL_ART_ARROWS_ALT = 134724,
  SCROLL_ART_TRACK = 134725,
  SCROLL_ART_TRACK_ALT = 134726,
  SCROLL_ART_THUMB = 134727,
  SCROLL_ART_THUMB_ALT = 134728,
  SLIDER_ART_TRACK = 134729,
  SLIDER_ART_TRACK_DISABLED = 205451,
  SLIDER_ART_THUMB = 134730,
  SLIDER_ART_THUMB_DISABLED = 205452,
};

// Frame style of a scroll bar drawn with the second set of art.
constexpr uint32_t SCROLL_STYLE_ALT = 0x2000;

// One list per art set, indexed by the alt flag and shared by the scroll bars of the class. Class
// init fills both entries, and class shutdown closes and nulls them.
HFrameImageList s_scrollArrows[2];

// Returns true when the requested part is one drawn here, which makes UiCtlScrollProc return 1.
// False sends the request on to FrameDefProc.
bool ScrollContent(const FrameMsgHdr *hdr, FrameContentRequest *request) {
  uint32_t frame = hdr->frameId;
  uint32_t alt = (hdr->style & SCROLL_STYLE_ALT) ? 1 : 0;
  uint32_t element = CtlScrollGetElement(frame);
  switch (request->kind) {
    case CTL_SCROLL_CONTENT_NEXT_ARROW:
    case CTL_SCROLL_CONTENT_PREV_ARROW: {
      // The next arrow uses images 1 and 3, the previous arrow 0 and 2. The higher one of a pair
      // is taken when the frame's current element is that same arrow, so a next arrow that is
      // current gets 3 while the previous arrow beside it gets 0.
      uint32_t image = request->kind == CTL_SCROLL_CONTENT_NEXT_ARROW
                           ? (element == CTL_SCROLL_ELEMENT_NEXT_ARROW ? 3 : 1)
                           : (element == CTL_SCROLL_ELEMENT_PREV_ARROW ? 2 : 0);
      // Without a list no image is added, yet the request still counts as handled and does not
      // reach FrameDefProc.
      if (s_scrollArrows[alt])
        FrameContentAddImage(frame, request->rect, s_scrollArrows[alt], image, request->layer,
                             request->model);
      return true;
    }
    case CTL_SCROLL_CONTENT_TRACK:
      FrameContentAddArt(frame, request->rect,
                         UiCtlArt(alt ? SCROLL_ART_TRACK_ALT : SCROLL_ART_TRACK).text,
                         Coord2u(16, 16), FramePoint{0, 0}, FramePoint{16, 16}, UI_CTL_TEX_OP, 0,
                         request->layer, request->model);
      return true;
    case CTL_SCROLL_CONTENT_THUMB:
      UiCtlAddGrid(frame, request->rect, alt ? SCROLL_ART_THUMB_ALT : SCROLL_ART_THUMB,
                   Coord2u(16, 16), request->layer, request->model);
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t UiCtlViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlViewProc;
      return 1;
    // The proc is handed back through extra, so a view gets its scroll bars from UiCtlScrollProc.
    // The message then continues to FrameDefProc.
    case CTL_VIEW_MSG_SCROLL_BAR_CLASS:
      if (extra)
        *(FrameProc *)extra = UiCtlScrollProc;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlScrollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlScrollProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // An entry that already holds a list is kept, so a repeated init does not overwrite a handle
      // that is still open. Each sheet is 64x16 and gives four 16x16 images, matching indices 0 to
      // 3 in ScrollContent.
      for (uint32_t i = 0; i < 2; ++i)
        if (!s_scrollArrows[i])
          s_scrollArrows[i] = UiCtlCreateImageList(
              17, UI_CTL_TEX_OP, 18, Coord2u(16, 16), Coord2u(64, 16),
              i ? SCROLL_ART_ARROWS_ALT : SCROLL_ART_ARROWS, 4);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      // The loop variable is a reference so that the null lands in the array itself. A later class
      // init then creates the list again, and drawing in between finds null instead of a closed
      // handle.
      for (HFrameImageList &list : s_scrollArrows) {
        HandleCloseSafe(list);
        list = nullptr;
      }
      return 1;
    case FRAME_MSG_CONTENT_REQUEST:
      if (ScrollContent(hdr, (FrameContentRequest *)param))
        return 1;
      break;
    case CTL_SCROLL_MSG_GET_METRICS:
      if (extra)
        *(CtlScrollMetrics *)extra = {16, 16};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlSliderProc;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // The enabled state is read while the content is built and is not stored, so content already
      // built keeps the art of the old state until it is invalidated.
      bool enabled = FrameIsEnabled(frame);
      if (request->kind == CTL_SLIDER_CONTENT_TRACK) {
        UiCtlAddGrid(frame, request->rect, enabled ? SLIDER_ART_TRACK : SLIDER_ART_TRACK_DISABLED,
                     Coord2u(32, 16), request->layer, request->model);
        return 1;
      }
      if (request->kind == CTL_SLIDER_CONTENT_THUMB) {
        FrameContentAddArt(frame, request->rect,
                           UiCtlArt(enabled ? SLIDER_ART_THUMB : SLIDER_ART_THUMB_DISABLED).text,
                           Coord2u(32, 32), FramePoint{0, 0}, FramePoint{32, 32}, UI_CTL_TEX_OP,
                           0, request->layer, request->model);
        return 1;
      }
      break;
    }
    case FRAME_MSG_ENABLE:
      // Asks for new content so that track and thumb switch between normal and disabled art. The
      // message still goes on to FrameDefProc.
      FrameContentInvalidate(frame);
      break;
    case CTL_SLIDER_MSG_GET_METRICS:
      // The slider's metrics are returned through param, whereas the scroll bar's are returned
      // through extra.
      if (param)
        *(CtlSliderMetrics *)param = {16, 32, 32};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
