// The server text popup, the standing entry of the view's blurb queue.
#include <algorithm>

#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/uiapi.h"

namespace {

const GmTextPopupServices POPUP_DEFAULTS = {
    CharCliAnimEnum,
    GmTextPopupPlaySound,
};
// Holds a pointer, not a copy: a table given to GmTextPopupSetServices must live for as long as it
// is installed.
const GmTextPopupServices *s_popupServices = &POPUP_DEFAULTS;

enum : uint32_t {
  LIST_STYLE = 0x4280,
  BULLET_STYLE = 0x300,
  HEADING_FONT = 8,
  HEADING_COLOR = 0xffffeab8,
  LINE_FONT = 7,
  // The two timers follow each other. Show starts the first and FadeOut the second, and both kill
  // the pair beforehand, so at most one is running.
  TIMER_SHOWN = 0,
  TIMER_FADED = 1,
  ITEM_MSG_SHOW_BULLET = 70,
  BULLET_MSG_SET = 74,
  // Flags of the popup.
  CLEAR_ON_NEXT_LINE = 0x1,
  // Set when a line goes into an empty list or arrives while the popup is not active. Show uses it
  // up, so further lines on a visible popup make no sound.
  SOUND_ON_NEXT_SHOW = 0x2,
};
enum : int32_t { ITEM_CHILD_TEXT = 0, ITEM_CHILD_BULLET = 1 };
// The 21 seconds count from the start of the fade-in, so the popup stands at full opacity for
// about 20 and then takes one more to fade out.
constexpr float FADE_SECONDS = 1, SHOWN_SECONDS = 21, MAX_WIDTH = 500;

// ---- Line items --------------------------------------------------------------------

struct PopupLine {
  const char16_t *text;
  uint32_t flags;
};

void ItemCreate(uint32_t frame, const PopupLine *line) {
  const uint32_t text = FrameCreate(frame, 0, ITEM_CHILD_TEXT, CtlTextMlProc,
                                    line ? (void *)line->text : nullptr, nullptr);
  FrameSetMouseFlags(text, 0, ~0u);
  // A heading returns without making a bullet, so ITEM_MSG_SHOW_BULLET later finds no child and
  // changes nothing.
  if (line && (line->flags & GM_TEXT_LINE_HEADING)) {
    FrameSetTextStyle(text, HEADING_FONT);
    CtlTextMlSetColor(text, HEADING_COLOR);
    return;
  }
  FrameSetTextStyle(text, LINE_FONT);
  const uint32_t bullet =
      FrameCreate(frame, BULLET_STYLE, ITEM_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
  FrameSendMessage(bullet, BULLET_MSG_SET, nullptr, nullptr);
}

// The bullet (when shown) at the left, the text beside it.
FramePoint ItemArrange(uint32_t frame, float w, float h, bool place) {
  // Measuring and placing share this function so that both take the bullet first and the text
  // second from the same rectangle. When placing, the returned size stays zero and is not used.
  FrameRect m = {0, 0, w, h};
  FramePoint used = {};
  const uint32_t bullet = FrameGetChild(frame, ITEM_CHILD_BULLET);
  const uint32_t side = FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
  // A hidden bullet takes no room, so a lone line starts at the left edge.
  if (bullet && FrameIsShown(bullet)) {
    if (place)
      FrameMarginsPlace(bullet, side, &m, nullptr);
    else
      FrameMarginsMeasure(bullet, side, &m, &used, nullptr);
  }
  if (uint32_t text = FrameGetChild(frame, ITEM_CHILD_TEXT)) {
    if (place)
      FrameMarginsPlace(text, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
    else
      FrameMarginsMeasure(text, side, &m, &used, nullptr);
  }
  return used;
}

int32_t ItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The create parameter points to the pointer given to CtlFrameListAddItem, hence the extra
      // dereference.
      ItemCreate(frame, param ? *(const PopupLine **)param : nullptr);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 2, 0, 2};
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        ItemArrange(frame, layout->clientWidth, layout->clientHeight, true);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = ItemArrange(frame, rec->availWidth, rec->availHeight, false);
        return 1;
      }
      break;
    case ITEM_MSG_SHOW_BULLET:
      if (uint32_t bullet = FrameGetChild(frame, ITEM_CHILD_BULLET)) {
        // The message carries a plain yes or no in its pointer. The layout is redone because the
        // text's room depends on the bullet.
        FrameShow(bullet, param != nullptr);
        FrameInvalidateLayout(frame);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Popup -------------------------------------------------------------------------

struct TextPopup {
  uint32_t m_frameId = 0;
  uint32_t m_flags = 0;
};

uint32_t List(const TextPopup *p) {
  return FrameGetChild(p->m_frameId, GM_TEXT_POPUP_CHILD_LIST);
}

bool ListEmpty(const TextPopup *p) {
  // Starts as empty, so a missing list or an unanswered message counts as nothing to show.
  uint32_t empty = 1;
  if (uint32_t list = List(p))
    FrameSendMessage(list, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
  return empty != 0;
}

void KillTimers(uint32_t frame) {
  FrameKillTimer(frame, TIMER_SHOWN);
  FrameKillTimer(frame, TIMER_FADED);
}

void AddLine(TextPopup *p, const PopupLine &line) {
  const uint32_t list = List(p);
  if (!list)
    return;
  // Clearing comes before the emptiness test below, so a replacing line is treated as the first of
  // a new popup, with the sound and without a bullet.
  if ((p->m_flags & CLEAR_ON_NEXT_LINE) || (line.flags & GM_TEXT_LINE_REPLACES)) {
    p->m_flags &= ~CLEAR_ON_NEXT_LINE;
    CtlFrameListClear(list);
  }
  // Must be read before the item is added, since the list is not empty afterwards. Its opposite
  // becomes the bullet state sent to the first item: off for the first line added, on for those
  // after it.
  const bool empty = ListEmpty(p);
  if (empty)
    p->m_flags |= SOUND_ON_NEXT_SHOW;
  CtlFrameListAddItem(list, 0, 0, ItemProc, (void *)&line);
  // Bullets only while the popup holds more than one line.
  if (uint32_t first = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0))
    FrameSendMessage(first, ITEM_MSG_SHOW_BULLET, (void *)(uintptr_t)!empty, nullptr);
}

// Starts the showing afresh, also when a line arrives on a visible popup: the fade runs from 0
// again and the 21 seconds begin anew.
void Show(TextPopup *p) {
  const uint32_t frame = p->m_frameId;
  KillTimers(frame);
  FrameFadeOpacity(frame, 0, 1, FADE_SECONDS, 0);
  FrameSetTimer(frame, TIMER_SHOWN, SHOWN_SECONDS);
  if (p->m_flags & SOUND_ON_NEXT_SHOW) {
    p->m_flags &= ~SOUND_ON_NEXT_SHOW;
    GmTextPopupSvc().playSound(GM_TEXT_POPUP_SOUND);
  }
  FrameActivate(frame);
}

// The timer lasts as long as the fade, so the queue is told to hide the popup once it has become
// invisible. Telling the queue that the popup is leaving is left to the callers.
void FadeOut(uint32_t frame) {
  KillTimers(frame);
  FrameFadeOpacity(frame, 1, 0, FADE_SECONDS, 0);
  FrameSetTimer(frame, TIMER_FADED, FADE_SECONDS);
}

// Put away at once: the queue takes the popup out.
void PutAway(uint32_t frame) {
  // Without this a pending timer would still send a leave or hide notice after the finished one.
  KillTimers(frame);
  FrameSetOpacity(frame, 0);
  FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_FINISHED, nullptr, nullptr);
}

void LineAdded(TextPopup *p, const CharCliChatAnimAdded *added) {
  if (!added)
    return;
  AddLine(p, {added->name, added->value});
  // Remains 0 if the parent does not answer, which leads to the requeue.
  uint32_t shown = 0;
  FrameNotifyParent(p->m_frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, &shown, nullptr);
  if (!shown) {
    // AddLine asks for the sound only if the list was empty. Here the popup has to come up again,
    // so it sounds even if older lines are still in it. Show itself waits for the queue's
    // UI_FRAME_QUEUE_ITEM_SHOWN.
    p->m_flags |= SOUND_ON_NEXT_SHOW;
    FrameNotifyParent(p->m_frameId, UI_FRAME_QUEUE_NOTIFY_REQUEUE, nullptr, nullptr);
  } else {
    Show(p);
  }
}

void PopupCreate(TextPopup *p) {
  const uint32_t frame = p->m_frameId;
  const uint32_t list =
      FrameCreate(frame, LIST_STYLE, GM_TEXT_POPUP_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
  FrameSetMouseFlags(list, 0, ~0u);
  FrameAddClass(frame, UiCtlTipProc, 1);
  FrameRegisterMessage(frame, GM_MSG_TEXT_LINE_ADDED);
  FrameRegisterMessage(frame, GM_MSG_TEXT_LINES_CLEARED);
  uint32_t cursor = 0;
  CharCliAnim line = {};
  bool any = false;
  // Collects the lines that came before this popup existed; later ones arrive through the message
  // registered above.
  while (GmTextPopupSvc().lineEnum(&cursor, &line)) {
    AddLine(p, {line.text, line.value});
    any = true;
  }
  if (!any)
    FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_FINISHED, nullptr, nullptr);
  // Stays invisible until Show fades it in, even when lines were found.
  FrameSetOpacity(frame, 0);
}

}  // namespace

// The parent queue decides when the popup appears. Its shown message leads to Show, the first
// timer to FadeOut with a leave notice, and the second timer to the hide notice. Closing, a double
// click or an empty list goes through PutAway instead, which skips the fade.
int32_t GmTextPopupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (TextPopup *p = CtlRecordCreate<TextPopup>(hdr)) {
        // Set before PopupCreate, which reaches the frame and its list through this field.
        p->m_frameId = frame;
        PopupCreate(p);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TextPopup>(hdr);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      if (extra)
        *(uint32_t *)extra = 1;
      PutAway(frame);
      return 1;
    case FRAME_MSG_MOUSE_DOWN:
      // Only a double click of button 0 inside the popup puts it away; other presses go on to
      // FrameDefProc.
      if (auto *mouse = (const FrameMouseMsg *)param;
          mouse && mouse->inside && mouse->button == 0 && (mouse->doubleClick & 1)) {
        PutAway(frame);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        if (uint32_t list = FrameGetChild(frame, GM_TEXT_POPUP_CHILD_LIST)) {
          // The list is measured at no more than 500 wide: 900 available gives 500, while 320
          // stays 320.
          FrameMeasure(rec->desired, list, {std::min(rec->availWidth, MAX_WIDTH), 0});
          return 1;
        }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t list = FrameGetChild(frame, GM_TEXT_POPUP_CHILD_LIST)) {
          FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
          FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m,
                            nullptr);
          return 1;
        }
      break;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == TIMER_SHOWN) {
        FadeOut(frame);
        FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, nullptr, nullptr);
      } else if (timer && timer->timerId == TIMER_FADED) {
        // Killed on its first firing so that the hide notice goes out once.
        FrameKillTimer(frame, TIMER_FADED);
        FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_HIDE, nullptr, nullptr);
      }
      return 1;
    case GM_MSG_TEXT_LINE_ADDED:
      if (TextPopup *p = CtlRecordGet<TextPopup>(hdr))
        LineAdded(p, (const CharCliChatAnimAdded *)param);
      break;
    case GM_MSG_TEXT_LINES_CLEARED:
      if (TextPopup *p = CtlRecordGet<TextPopup>(hdr)) {
        // The lines are left in the list so that the text stays readable during the fade. The next
        // AddLine removes them.
        p->m_flags |= CLEAR_ON_NEXT_LINE;
        FadeOut(frame);
        FrameNotifyParent(frame, UI_FRAME_QUEUE_NOTIFY_LEAVE, nullptr, nullptr);
      }
      break;
    case UI_FRAME_QUEUE_ITEM_SHOWN:
      if (TextPopup *p = CtlRecordGet<TextPopup>(hdr)) {
        // An empty popup has nothing to show and would hold the queues.
        if (ListEmpty(p))
          PutAway(frame);
        else
          Show(p);
      }
      return 1;
    // Answers 0 and begins the fade; the hide notice follows from TIMER_FADED a second later.
    case UI_FRAME_QUEUE_ITEM_HIDE_QUERY:
      if (extra)
        *(uint32_t *)extra = 0;
      FadeOut(frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Gives the queue the popup's procedure instead of a frame. From then on the popup talks to its
// parent through the UI_FRAME_QUEUE_NOTIFY codes.
void GmTextPopupAddStanding(uint32_t blurbQueue) {
  UiPlacementItem item = {0, 0, GmTextPopupProc, nullptr};
  uint32_t created = 0;
  FrameSendMessage(blurbQueue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &created);
}

void GmTextPopupPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

// Null selects the defaults, so the stored pointer is never null and GmTextPopupSvc can
// dereference it unchecked. The returned pointer can be passed back to undo the change.
const GmTextPopupServices *GmTextPopupSetServices(const GmTextPopupServices *services) {
  const GmTextPopupServices *previous = s_popupServices;
  s_popupServices = services ? services : &POPUP_DEFAULTS;
  return previous;
}

const GmTextPopupServices *GmTextPopupDefaultServices() {
  return &POPUP_DEFAULTS;
}

// Looked up at each use, so a newly installed table also serves popups that already exist.
const GmTextPopupServices &GmTextPopupSvc() {
  return *s_popupServices;
}
