// The chat window's state-switch button and tab strip.
#include "yv/ui/game/gmchatbtn.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"

namespace {

// Per-frame data of GmChatBtnProc, allocated on create and deleted on destroy; the frame's param
// slot holds the pointer in between.
struct ChatBtn {
  uint32_t frame = 0;
  uint32_t state = GM_CHAT_BTN_STATE_NONE;
  HFrameImageList images = nullptr;
};

struct ChatPage {
  uint32_t frame = 0;
  uint32_t value = 3;
};

}  // namespace

int32_t GmChatBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *btn = hdr->param ? (ChatBtn *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
    // Answered here without FrameDefProc, so neither query reaches the base button proc; the
    // insets rect keeps whatever the caller put in it.
    case FRAME_MSG_GET_INSETS:
      return 1;
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlBtnProc;
      return 1;
    case FRAME_MSG_CREATE:
      btn = new ChatBtn;
      btn->frame = hdr->frameId;
      btn->images = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(40, 32), Coord2u(64, 64),
                                         GM_CHAT_BTN_ART, 2);
      *hdr->param = btn;
      break;
    case FRAME_MSG_DESTROY:
      if (btn) {
        // The image list belongs to this frame, and its handle must be closed while btn still
        // exists to name it.
        if (btn->images)
          HandleClose(btn->images);
        delete btn;
        *hdr->param = nullptr;
      }
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Bit 5 of the dirty mask stands for the same layer 5 the image is added to. State 0 picks
      // image 0, states 1 and 2 both pick image 1, and state 3 adds nothing.
      if (btn && draw && (draw->dirtyLayers & (1u << 5)) && btn->state != GM_CHAT_BTN_STATE_NONE &&
          btn->images)
        FrameContentAddImage(hdr->frameId, draw->frameRect, btn->images, btn->state ? 1 : 0, 5,
                             nullptr);
      break;
    }
    case GM_CHAT_BTN_MSG_SET_STATE: {
      uint32_t state = (uint32_t)(uintptr_t)param;
      // An unchanged state costs no redraw. A new button already holds 3, so a first message with
      // 3 does nothing, while 1 to 2 redraws although the image is the same.
      if (btn && state != btn->state) {
        btn->state = state;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmChatPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *page = hdr->param ? (ChatPage *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlPageProc;
      return 1;
    case FRAME_MSG_CREATE:
      page = new ChatPage;
      page->frame = hdr->frameId;
      *hdr->param = page;
      FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
      break;
    case FRAME_MSG_DESTROY:
      delete page;
      *hdr->param = nullptr;
      break;
    case CTL_PAGE_MSG_GET_LAYOUT: {
      // The base page fills the layout first and then just the tab proc is replaced. In the other
      // order the base could overwrite it.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (extra)
        ((CtlPageLayout *)extra)->tabProc = GmChatTabButtonProc;
      return result;
    }
    case GM_CHAT_PAGE_MSG_SET_VALUE: {
      uint32_t value = (uint32_t)(uintptr_t)param;
      // As with the button, a repeated value causes no redraw, but this message still goes on to
      // FrameDefProc.
      if (page && value != page->value) {
        page->value = value;
        FrameContentInvalidate(hdr->frameId);
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmChatTabButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 1))
        UiCtlAddGrid(hdr->frameId, draw->frameRect, GM_CHAT_TAB_ART, Coord2u(32, 32), 0);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      // Zeroes are written out and the query ends here, so a tab never takes insets from a base
      // class.
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
