// The chat window's edit-line class with its warning bubble, and the row
// of channel filter buttons.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/chat/chat.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmchatwin_internal.h"

namespace {

enum : uint32_t {
  WARNING_STYLE = 0x120,
  WARNING_MAX_WIDTH = 400,
  FILTER_BUTTONS = 6,
  FILTER_STYLE = CTL_BTN_STYLE_TOGGLE,
};

struct FilterRow {
  uint32_t commType;
  uint32_t label;
  uint32_t observerLabel;
};
// A row's position is also its button's child id and its place from the left, so reordering rows
// moves the buttons without further changes. Only type 11 has a different label for observers.
constexpr FilterRow FILTERS[FILTER_BUTTONS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};

// The bubble's existence is the only record of a warning being shown. GM_CHAT_TEXT_NONE destroys
// it, and any other id reuses the present bubble or creates one, then replaces its text.
void ShowWarning(uint32_t edit, uint32_t textId) {
  uint32_t bubble = FrameGetChild(edit, GM_CHAT_WARNING_CHILD);
  if (textId == GM_CHAT_TEXT_NONE) {
    if (bubble)
      FrameDestroy(bubble);
    return;
  }
  if (!bubble)
    bubble = FrameCreate(edit, WARNING_STYLE, GM_CHAT_WARNING_CHILD, GmChatWarningProc, nullptr,
                         nullptr);
  if (bubble)
    CtlTextMlSetCodedText(bubble, TextEncodeId(textId));
}

// Beside the line towards the middle of the screen: right of a line in the
// left half, above a line in the lower half (y grows upwards).
void PlaceWarning(uint32_t edit, const FrameLayoutRec &layout) {
  uint32_t bubble = FrameGetChild(edit, GM_CHAT_WARNING_CHILD);
  if (!bubble)
    return;
  FramePoint screen = {};
  FrameGetPlacement(0, nullptr, &screen, nullptr, nullptr);
  FramePoint centre = {};
  // The line's centre is converted into frame 0's coordinates, because it is compared with half of
  // that frame's size below.
  FrameConvertPoint(&centre, edit, {layout.clientWidth / 2, layout.clientHeight / 2}, 0);
  FramePoint size = {};
  FrameMeasure(&size, bubble, {0, 0});
  // Coordinates are relative to the edit line. With a screen 1000 wide and a bubble 150 wide, a
  // centre at 200 puts the bubble at the line's right edge; a centre at 700 gives x = -150, so the
  // bubble ends where the line begins.
  float x = centre.x < screen.x / 2 ? layout.clientWidth : -size.x;
  float y = centre.y < screen.y / 2 ? layout.clientHeight : -size.y;
  FrameSetRect(bubble, {x, y}, size);
}

}  // namespace

int32_t GmChatEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
      FrameNotifyParent(frame, GM_CHAT_EDIT_NOTIFY_KEY, param, nullptr);
      // The parent's key handler may destroy this frame, so the id is checked again before the
      // default handling touches it.
      if (!FrameIsValid(frame))
        return 1;
      break;
    case CTL_EDIT_MSG_TEXT_CONTENT: {
      auto *rec = (const FrameTextContentRec *)param;
      // Stays 0 unless the parent fills it in; 0 leaves the drawing to the default handler.
      uint32_t color = 0;
      FrameNotifyParent(frame, GM_CHAT_EDIT_NOTIFY_COLOR, nullptr, &color);
      if (!rec || !color || !FrameIsValid(frame))
        break;
      // Adds the same run with the parent's colour in place of the default one. Returning 1 then
      // keeps the base class from drawing the text a second time.
      FrameContentAddText(frame, rec->text, rec->length, rec->rect, rec->alignFlags, -1,
                          rec->extraFlags, color, rec->params, rec->models,
                          FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    // The colour is asked for only while content is being built, so a change of colour with
    // unchanged text needs this to show.
    case GM_CHAT_EDIT_MSG_INVALIDATE:
      FrameContentInvalidate(frame);
      return 1;
    case GM_CHAT_EDIT_MSG_WARNING:
      // The parameter carries the text id itself, not a pointer to it.
      ShowWarning(frame, (uint32_t)(uintptr_t)param);
      return 1;
    // The bubble is placed only here, and the message still goes on to the default handler for the
    // edit line's own layout.
    case FRAME_MSG_LAYOUT:
      if (param)
        PlaceWarning(frame, *(const FrameLayoutRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmChatWarningProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Names the text control as base class, which is what lets ShowWarning set the bubble's text
    // with CtlTextMlSetCodedText.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlTextMlProc;
      return 1;
    case FRAME_MSG_CREATE:
      FrameAddClass(hdr->frameId, UiCtlTipProc, 0);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // Zero, negative and overly large widths all become 400, while 250 stays 250. The message
      // then continues to the base class, which measures with the adjusted width.
      if (measure && (measure->availWidth <= 0 || measure->availWidth > (float)WARNING_MAX_WIDTH))
        measure->availWidth = (float)WARNING_MAX_WIDTH;
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmChatFiltersProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      bool observing = GmChatSvc().isObserver();
      for (uint32_t i = 0; i < FILTER_BUTTONS; ++i) {
        const FilterRow &row = FILTERS[i];
        const char16_t *label = TextEncodeId(observing ? row.observerLabel : row.label);
        uint32_t button =
            FrameCreate(frame, FILTER_STYLE, (int32_t)i, UiCtlBtnProc, (void *)label, nullptr);
        // The sense is inverted: a checked button means the channel is shown, so a filtered type
        // starts unchecked.
        CtlBtnSetChecked(button, !ChatIsCommFiltered(row.commType));
      }
      break;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (!layout)
        break;
      // Equal shares of the row: at a width of 600 each button gets 100, and child 2 starts at
      // 200.
      float width = layout->clientWidth / (float)FILTER_BUTTONS;
      for (uint32_t i = 0; i < FILTER_BUTTONS; ++i)
        if (uint32_t button = FrameGetChild(frame, (int32_t)i))
          FrameSetRect(button, {width * (float)i, 0}, {width, layout->clientHeight});
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // The child code indexes FILTERS below, so both ends of its range are checked first.
      // Notifications other than the two toggles go to the default handler.
      if (!rec || rec->childCode < 0 || rec->childCode >= (int32_t)FILTER_BUTTONS ||
          (rec->notifyId != CTL_BTN_NOTIFY_CHECKED && rec->notifyId != CTL_BTN_NOTIFY_UNCHECKED))
        break;
      uint32_t pref = ChatGetCommFilterPref(FILTERS[rec->childCode].commType);
      ASSERT_MSG(pref != CHAT_PREF_NONE, "PREF_FLAGS != prefFilterFlag");
      // The flag means "filtered", so checking a button writes 0 and unchecking it writes 1,
      // matching the inverted state set at creation.
      if (pref != CHAT_PREF_NONE)
        PrefSetFlag(pref, rec->notifyId == CTL_BTN_NOTIFY_CHECKED ? 0 : 1);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
