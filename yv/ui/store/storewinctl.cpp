// The store base window's small children: its buttons, the warning line,
// the top bar, the logo, the panel behind the pages, and the place holder
// of pages this build does not have.
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storewin_internal.h"

namespace {

// Frame procedures for the store window's small children, each answering the few messages it cares
// about and passing the others to FrameDefProc. The buttons and the warning line name their base
// control in the class query and receive their text at creation. The logo, top bar and panel add
// their art while a draw message is handled, depending on the dirty layer bits. None of them keeps
// state between messages: what they need comes from the message record or the frame id.
constexpr uint32_t BTN_STYLE_LEFT = 0x2000;
constexpr uint32_t BTN_STYLE_RIGHT = 0x4000;
constexpr uint32_t BTN_STYLE_GAME = 0x20000;
constexpr uint32_t TEXT_WARNING = 40542;
constexpr uint32_t TEXT_LOGO = 33141;
constexpr uint32_t LOGO_TEXT_STYLE = 0x4300;
constexpr uint32_t LOGO_TEXT_LAYOUT = 64;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t ART_TEX_OP = 7;
constexpr float PANEL_INSET = 5;

// A skinned button with its style bits and its default label.
int32_t Button(const FrameMsgHdr *hdr, void *param, void *extra, uint32_t style, uint32_t text) {
  // The class query is answered here and returns early, so the default handling and the label
  // below are not reached for it.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    auto *query = (FrameBaseClassQuery *)param;
    // A query may come without a style pointer. The bits are added with OR, so what the creator
    // asked for survives: a left button adds 0x2000 and 0x20000, together 0x22000.
    if (query->style)
      *query->style |= style | BTN_STYLE_GAME;
    return CtlClassQuery(hdr, param, extra, UiCtlBtnProc);
  }
  // The creation message goes through the default handling before the label is set, and that
  // handling's result is what the caller gets.
  int32_t result = FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_CREATE)
    CtlBtnSetCodedText(hdr->frameId, TextEncodeId(text));
  return result;
}

// Maps a whole picture onto the rectangle. The corner points come from dims, so a 256 by 8 bar
// uses 0,0 to 256,8; a new caller must pass the size of its picture.
void AddArt(uint32_t frame, const FrameRect &rect, uint32_t fileId, Coord2u dims) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FrameContentAddArt(frame, rect, path, dims, FramePoint{0, 0},
                     FramePoint{(float)dims.x, (float)dims.y}, ART_TEX_OP, 0, 0, nullptr);
}

}  // namespace

int32_t StoreBtnCancelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Button(hdr, param, extra, BTN_STYLE_LEFT, 24);
}

int32_t StoreBtnCheckoutNextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Button(hdr, param, extra, BTN_STYLE_RIGHT, 37736);
}

int32_t StoreBtnNextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Button(hdr, param, extra, BTN_STYLE_RIGHT, 28);
}

int32_t StoreBtnPrevProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Button(hdr, param, extra, BTN_STYLE_LEFT, 27);
}

// Nothing here decides when the line is visible; it only fixes the text, once, at creation.
int32_t StoreWarningProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, CtlTextProc);
  int32_t result = FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_CREATE)
    CtlTextSetCodedText(hdr->frameId, TextEncodeId(TEXT_WARNING));
  return result;
}

int32_t StoreTopBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && param) {
    const auto *draw = (const FrameDrawRec *)param;
    // Art is added only when bit 0 of the dirty layers is set; for a draw message without it the
    // bar adds nothing.
    if (draw->dirtyLayers & 1)
      AddArt(hdr->frameId, draw->frameRect, STORE_ART_TOP_BAR, Coord2u(256, 8));
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t StoreLogoProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The caption is child 0, the code the layout case looks up. If creation fails the logo goes
      // on without a caption, as both places check for it.
      uint32_t text = FrameCreate(frame, LOGO_TEXT_STYLE, 0, CtlTextProc, nullptr, nullptr);
      if (text) {
        CtlTextSetCodedText(text, TextEncodeId(TEXT_LOGO));
        FrameSetTextStyle(text, 7);
        CtlTextSetColor(text, WHITE);
        CtlTextSetLayoutParam(text, LOGO_TEXT_LAYOUT);
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(frame, 0))
          FrameSetRect(text, {0, 0}, {layout->clientWidth, layout->clientHeight});
      // Layout is fully handled here, with or without a caption, and does not reach FrameDefProc.
      return 1;
    case FRAME_MSG_DRAW:
      if (const auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1))
        AddArt(frame, draw->frameRect, STORE_ART_LOGO, Coord2u(512, 128));
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Only button 0 counts as a click; other buttons get the default handling. The notification
      // comes last, so the frame is not used again after the parent has reacted.
      if (const auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        StoreSvc().playSound(STORE_SOUND_CLICK);
        FrameNotifyParent(frame, 6, nullptr, nullptr);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t StorePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
      if (auto *insets = (FrameRect *)param) {
        *insets = {PANEL_INSET, PANEL_INSET, PANEL_INSET, PANEL_INSET};
        return 1;
      }
      break;
    case FRAME_MSG_DRAW:
      // Both low layer bits must be dirty: a value of 1 or 2 alone draws nothing, 3 or 7 does.
      if (const auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 3) == 3) {
        // The art's shadow and rim lie outside the page.
        FrameRect r = draw->frameRect;
        // A page from 100,100 to 500,400 gets art from 87,74 to 511 across, with the upper y at
        // 400 plus the rim constant.
        r = {r.x0 - 13, r.y0 - 26, r.x1 + 11, r.y1 + STORE_PANEL_RIM_ABOVE};
        char16_t path[FILE_ID_PATH_CHARS];
        // The lowest bit of the message header's flags picks the second panel picture.
        FileIdToPath((hdr->flags & 1) ? STORE_ART_PANEL_2 : STORE_ART_PANEL, path);
        FrameContentAddArtGridThirds(hdr->frameId, r, path, Coord2u(128, 128), ART_TEX_OP, 0, 0,
                                     nullptr);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t StorePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
