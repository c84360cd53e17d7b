// The player entry's small controls: the ready menu's button and entry
// icons, and the assist button that targets what a party member called.
#include <algorithm>
#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Draws the ready menu's button, the icons of its entries and the assist button, and reports
// assist clicks to the parent, which decides what to do with them. The art sits in image lists
// shared by all frames: a class opens its lists on class init and closes them on shutdown, and the
// icons borrow the ready button's list. Ready state is asked from the services at each use, while
// an assist button keeps its side, highlight and caption in a record per frame. Its caption is
// decoded by callback and comes back as a private message. Small functions without state pick the
// images.
enum : uint32_t {
  // Item numbers are added to this: item 1 is image 19 and item 2 is image 20, the last of the
  // list's 21.
  READY_FIRST_IMAGE = 18,
  HIGHLIGHT_LAYER = 5,
  TEXT_READY = 65933,
  TEXT_NOT_READY = 68603,
  GAME_KEY_ASSIST = 159,
  TEXT_NO_KEY = 1,
  ASSIST_RIGHT = 0x2,
  // PtAssistShowsCaption takes these state bits from its callers, so their values matter outside
  // this code too.
  ASSIST_HIGHLIGHTED = 0x1,
  // Private: the decoded caption arrives (param: the text).
  ASSIST_MSG_CAPTION = 0x7ffffff2,
  ASSIST_CAPTION_CHARS = 2,
};
constexpr float READY_SIDE = 23, ICON_SIDE = 22, ASSIST_WIDTH = 32, ASSIST_HEIGHT = 16;
constexpr float CAPTION_HEIGHT = 13;

HFrameImageList s_readyList, s_readyHighlight, s_readyBackground;
HFrameImageList s_assistList;

HFrameImageList OpenList(HFrameImageList *list, const char *name, uint32_t format,
                         uint32_t texOp, uint32_t layerFlags, Coord2u image, Coord2u art,
                         uint32_t fileId, uint32_t count) {
  // A slot must be empty before it is filled, or the handle in it would be lost. The name serves
  // only as the assert's text, hence the "!" the callers put before it.
  ASSERT_MSG(!*list, name);
  *list = UiCtlCreateImageList(format, texOp, layerFlags, image, art, fileId, count);
  return *list;
}

void CloseList(HFrameImageList *list, const char *name) {
  ASSERT_MSG(*list, name);
  // Clearing the slot after closing lets a later class init pass OpenList's assert and makes the
  // draw code see that there is no list.
  HandleCloseSafe(*list);
  *list = nullptr;
}

bool LocalReady() {
  return PtButtonSvc().isReady(PtUtilSvc().playerId());
}

void SetTextTooltip(uint32_t frame, uint32_t text) {
  const char16_t *coded = TextEncodeId(text);
  uint32_t length = 0;
  while (coded[length])
    ++length;
  // The size is in bytes and includes the closing zero: 5 characters make 12 bytes.
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

// ---- Assist -----------------------------------------------------------------

struct Assist {
  uint32_t state;
  // The full decoded length, which may exceed what caption holds; check it with
  // PtAssistShowsCaption before using it as a length.
  uint32_t captionLength;
  char16_t caption[ASSIST_CAPTION_CHARS + 1];
};

void CaptionDecoded(uint32_t frame, const char16_t *text) {
  // The callback knows only the frame, so it sends a message, whose handler can reach the frame's
  // record and copies the text.
  FrameSendMessage(frame, ASSIST_MSG_CAPTION, (void *)text, nullptr);
}

// The first key that calls for assistance names the button.
void RefreshCaption(uint32_t frame) {
  uint32_t index = 0, osKey = 0;
  // Only the first key is asked for; with none bound, a fixed text takes its place.
  const char16_t *coded = FrameEnumKeyRemap(GAME_KEY_ASSIST, &index, &osKey)
                              ? ConstKeyGetName(osKey)
                              : TextEncodeId(TEXT_NO_KEY);
  // A decode still under way is dropped first, or an old key's name could arrive after the new
  // one.
  TextDecodeCancel(CaptionDecoded, frame);
  TextDecode(coded, CaptionDecoded, frame);
}

void SetBit(Assist *a, uint32_t frame, uint32_t bit, bool on) {
  uint32_t state = on ? a->state | bit : a->state & ~bit;
  // Setting a bit to the value it has costs no redraw.
  if (state == a->state)
    return;
  a->state = state;
  FrameContentInvalidate(frame);
}

void AssistDraw(const Assist *a, uint32_t frame, const FrameDrawRec *draw) {
  bool right = (a->state & ASSIST_RIGHT) != 0, lit = (a->state & ASSIST_HIGHLIGHTED) != 0;
  FrameRect r = draw->clientRect;
  if (FrameIsMouseOver(frame)) {
    // Under the mouse the image grows by a tenth on each side, so 32 by 16 becomes 38.4 by 19.2.
    // The caption is placed from the plain client rectangle and doesn't move.
    float dx = (r.x1 - r.x0) * 0.1f, dy = (r.y1 - r.y0) * 0.1f;
    r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
  }
  ASSERT_MSG(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
  if (s_assistList)
    FrameContentAddImage(frame, r, s_assistList, PtAssistImage(lit, right), 0, nullptr);
  // Also guards the buffer: past this point captionLength is 1 or 2, so the text call stays within
  // caption.
  if (!PtAssistShowsCaption(a->state, a->captionLength))
    return;
  float x = draw->clientRect.x0 + (right ? 12.0f : 0.0f), w = right ? 32.0f : 18.0f;
  // Centres the caption: in a button 16 high it starts 1.5 below the top.
  float y = (draw->clientRect.y0 + draw->clientRect.y1 - CAPTION_HEIGHT) / 2;
  FrameContentAddText(frame, a->caption, a->captionLength, {x, y, x + w, y + CAPTION_HEIGHT}, 0,
                      -1, 0, 0xFFFFFFFF, nullptr, nullptr, 1);
}

}  // namespace

// The number returned counts within a list that depends on kind, so the caller must choose the
// list by the same kind; -1 means draw nothing.
int32_t PtReadyImage(uint32_t kind, uint32_t item, bool enabled, bool ready) {
  switch (kind) {
    case UI_DROPMENU_ART_FIELD_OPEN:
    case UI_DROPMENU_ART_FIELD:
      // The field is the closed control's own background, so rows of the menu get none.
      if (item)
        return -1;
      return !enabled ? 0 : kind == UI_DROPMENU_ART_FIELD_OPEN ? 2 : 1;
    case UI_DROPMENU_ART_HOVER:
      return 0;
    case UI_DROPMENU_ART_VALUE_OPEN:
    case UI_DROPMENU_ART_VALUE:
      // Item 0 stands for the current value and follows ready: 19 when ready, 20 when not. A row
      // of the menu shows its own item whatever the state is.
      if (item == 0)
        return (int32_t)READY_FIRST_IMAGE + (ready ? 1 : 2);
      ASSERT_MSG(item == PT_READY_ITEM_READY || item == PT_READY_ITEM_NOT_READY,
                 "offset != (unsigned)-1");
      return (int32_t)(READY_FIRST_IMAGE + item);
    default:
      return -1;
  }
}

uint32_t PtAssistImage(bool highlighted, bool right) {
  // Gives 0 to 3, matching the order of the four images in s_assistList; lit and right is 3.
  return 2 * (highlighted ? 1u : 0u) + (right ? 1u : 0u);
}

bool PtAssistShowsCaption(uint32_t state, uint32_t captionLength) {
  // Length 0 covers a caption not decoded yet, and 3 or more wouldn't fit.
  return (state & ASSIST_HIGHLIGHTED) && captionLength >= 1 &&
         captionLength <= ASSIST_CAPTION_CHARS;
}

int32_t PtReadyButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Names the drop menu button as the class this one builds on.
      return CtlClassQuery(hdr, param, extra, UiCtlDropMenuButtonProc);
    case FRAME_MSG_CLASS_INIT:
      OpenList(&s_readyList, "!sm_buttonImageList", 2, UI_CTL_TEX_OP, 18, Coord2u(22, 22),
               Coord2u(256, 64), PT_ART_INVITE, 21);
      // Three images for the three field states of PtReadyImage: 0 disabled, 1 closed, 2 open.
      OpenList(&s_readyBackground, "!sm_backgroundImageList", 19, UI_CTL_TEX_OP, 18,
               Coord2u(24, 24), Coord2u(64, 64), PT_ART_READY_BACKGROUND, 3);
      OpenList(&s_readyHighlight, "!sm_highlightImageList", 21, 14, 0x100000, Coord2u(32, 32),
               Coord2u(32, 32), PT_ART_HIGHLIGHT, 1);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseList(&s_readyList, "sm_buttonImageList");
      CloseList(&s_readyBackground, "sm_backgroundImageList");
      CloseList(&s_readyHighlight, "sm_highlightImageList");
      break;
    case FRAME_MSG_CREATE:
      SetTextTooltip(frame, LocalReady() ? TEXT_READY : TEXT_NOT_READY);
      break;
    // The tooltip holds the text chosen when it was set, so it must be set again when the ready
    // state changes; the redraw then asks for the value image anew.
    case PT_READY_MSG_REFRESH:
      SetTextTooltip(frame, LocalReady() ? TEXT_READY : TEXT_NOT_READY);
      FrameContentInvalidate(frame);
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // This range and the choice of list below depend on the order of the art kinds: the two
      // field kinds first, the value last. A new kind in between needs a look at both.
      if (!request || request->kind < UI_DROPMENU_ART_FIELD_OPEN ||
          request->kind > UI_DROPMENU_ART_VALUE)
        break;
      int32_t image = PtReadyImage(request->kind, 0, FrameIsEffectivelyEnabled(frame),
                                   LocalReady());
      HFrameImageList list = request->kind <= UI_DROPMENU_ART_FIELD ? s_readyBackground
                             : request->kind == UI_DROPMENU_ART_HOVER ? s_readyHighlight
                                                                      : s_readyList;
      // The highlight goes on a layer of its own; other art stays on the layer asked for.
      uint32_t layer = request->kind == UI_DROPMENU_ART_HOVER ? HIGHLIGHT_LAYER : request->layer;
      if (list && image >= 0)
        FrameContentAddImage(frame, request->rect, list, (uint32_t)image, layer, request->model);
      return 1;
    }
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {READY_SIDE, READY_SIDE};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtReadyIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The creation argument is a slot that holds the item number itself in place of a pointer.
      // Without one the item is 0.
      FrameSetUserData(frame, param ? (uint32_t)(uintptr_t)*(void **)param : 0);
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    case FRAME_MSG_DRAW:
      // The list belongs to the ready button's class, so an icon stays blank while that class has
      // none open.
      if (auto *draw = (const FrameDrawRec *)param;
          draw && (draw->dirtyLayers & 1) && s_readyList) {
        int32_t image = PtReadyImage(UI_DROPMENU_ART_VALUE, FrameGetUserData(frame), true, false);
        // Items 1 and 2 give images 19 and 20. Item 0 gives 20, as ready is passed as false; any
        // other item trips the assert in PtReadyImage.
        FrameContentAddImage(frame, draw->clientRect, s_readyList, (uint32_t)image, 0, nullptr);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {ICON_SIDE, ICON_SIDE};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtAssistButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    // Class messages and creation are dealt with before the record is fetched, since none exists
    // yet.
    case FRAME_MSG_CLASS_INIT:
      OpenList(&s_assistList, "!s_iconImageList", 2, UI_CTL_TEX_OP, 18, Coord2u(32, 16),
               Coord2u(64, 32), PT_ART_ASSIST, 4);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseList(&s_assistList, "s_iconImageList");
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (Assist *a = CtlRecordCreate<Assist>(hdr)) {
        *a = {};
        // The record must be cleared before this, as the decoded caption is written into it.
        RefreshCaption(frame);
        FrameRegisterMessage(frame, FRAME_MSG_KEY_REMAP);
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Assist *a = CtlRecordGet<Assist>(hdr);
  // Covers a frame whose record could not be created.
  if (!a)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The decode is cancelled before the record goes, so no caption can arrive for a frame
      // without one.
      TextDecodeCancel(CaptionDecoded, frame);
      CtlRecordDestroy<Assist>(hdr);
      break;
    case FRAME_MSG_KEY_REMAP:
      RefreshCaption(frame);
      break;
    case ASSIST_MSG_CAPTION: {
      auto *text = (const char16_t *)param;
      uint32_t n = 0;
      while (text && text[n])
        ++n;
      // Longer names are not drawn; keep only whether they were.
      a->captionLength = n;
      // Fills all three slots, so the text always ends in zero: "F1" is kept whole with length 2,
      // while "Space" leaves "Sp" with length 5 and isn't drawn. Null text empties the caption.
      for (uint32_t i = 0; i <= ASSIST_CAPTION_CHARS; ++i)
        a->caption[i] = i < n && i < ASSIST_CAPTION_CHARS ? text[i] : 0;
      FrameContentInvalidate(frame);
      return 1;
    }
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 3))
        AssistDraw(a, frame, draw);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      if (param)
        FrameActivate(frame);
      // Redrawn on entering and on leaving, because the image's size depends on the mouse.
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MOUSE_UP:
      // Only button 0 released inside counts; letting go outside the frame gives up the click.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && m->inside) {
        FrameNotifyParent(frame, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
        return 1;
      }
      break;
    case PT_ASSIST_MSG_GET_RIGHT:
      // The answer goes out both ways, so a caller may read either extra or the result.
      if (extra)
        *(uint32_t *)extra = (a->state & ASSIST_RIGHT) ? 1 : 0;
      return (a->state & ASSIST_RIGHT) ? 1 : 0;
    case PT_ASSIST_MSG_SET_RIGHT:
      // Param is used as a yes or no: any value but null sets the bit.
      SetBit(a, frame, ASSIST_RIGHT, param != nullptr);
      return 1;
    case PT_ASSIST_MSG_SET_HIGHLIGHT:
      SetBit(a, frame, ASSIST_HIGHLIGHTED, param != nullptr);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {ASSIST_WIDTH, ASSIST_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
