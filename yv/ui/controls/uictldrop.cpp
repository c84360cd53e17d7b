// The skinned drop list and its pop-up list.
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frtext.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

enum : uint32_t {
  DROP_ART = 134713,
  DROP_ART_DISABLED = 300838,
  DROP_ART_OPEN = 134715,
  DROP_ART_POPUP = 134714,
};

}  // namespace

// Skins the toolkit drop list: cases that return 1 end here, those that break go on to the base
// class through FrameDefProc.
int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlDropListProc;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request->kind != 0)
        break;
      // Open is tested first, so an open list keeps its open art even while disabled.
      uint32_t art = CtlDropListIsOpen(frame)  ? DROP_ART_OPEN
                     : FrameIsEnabled(frame) ? DROP_ART
                                             : DROP_ART_DISABLED;
      // The field always sits on layer 0; the light follows the request.
      UiCtlAddGrid(frame, request->rect, art, Coord2u(128, 32), 0, request->model);
      if (FrameIsMouseOver(frame)) {
        const FrameRect &r = request->rect;
        UiCtlAddHover(frame, {r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3}, request->layer);
      }
      return 1;
    }
    // Both the field art and the hover light are chosen from these states, so the content must be
    // drawn again; the toolkit still gets the message.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {14, 9, 36, 11};  // room for the arrow on the right
      return 1;
    // Names the pop-up's class, so that the list opens with UiCtlDropListPopupProc; the filled
    // record then goes on down the chain.
    case CTL_DROPLIST_MSG_GET_METRICS:
      if (extra)
        *(CtlDropListMetrics *)extra = {UiCtlDropListPopupProc, 4, -4, 5, -5};
      break;
    // Draws the text in place of the toolkit, grey while disabled. The extra flags are added to
    // the caller's, and a null record counts as handled with nothing drawn.
    case CTL_DROPLIST_MSG_DRAW_TEXT: {
      auto *text = (const FrameTextContentRec *)param;
      if (!text)
        return 1;
      uint32_t color = FrameIsEnabled(frame) ? 0xffffffff : 0xffa0a0a0;
      FrameContentAddText(frame, text->text, text->length, text->rect, text->alignFlags | 4, -1,
                          text->extraFlags | 0x10, color, text->params, text->models,
                          FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Builds on UiCtlListProc and replaces its background and insets. Unlike the field, the background
// follows the request's layer.
int32_t UiCtlDropListPopupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlListProc;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request->kind != 0)
        break;
      UiCtlAddGrid(hdr->frameId, request->rect, DROP_ART_POPUP, Coord2u(32, 32), request->layer,
                   request->model);
      return 1;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {4, 4, 4, 2};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
