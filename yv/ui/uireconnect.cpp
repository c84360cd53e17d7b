// The reconnect dialog.
#include "yv/ui/uireconnect.h"

#include <cmath>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"

namespace {

enum : uint32_t {
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_COUNTDOWN = 1130,
  STYLE_YES = 0x224000,
  STYLE_NO = 0x222000,
  STYLE_TIMER = 0x28000,
  STYLE_DEFAULTS = 0x10,
  ART_ICONS = 0x1F1012,  // 256 x 64: three 64 x 64 images
  ICON_IMAGE = 1,
};
// The countdown is negative seconds that rise to zero, so it is over once its floor reaches 0.
constexpr float COUNTDOWN_START = -3;
constexpr float ICON_SIZE = 64;
constexpr float BUTTON_WIDTH = 120;

const UiReconnectSkinProcs DEFAULT_SKIN = {nullptr, CtlBtnProc, CtlViewProc};
// Read while a dialog is being created, so a new table shows in dialogs opened after the change.
const UiReconnectSkinProcs *s_skin = &DEFAULT_SKIN;

// The record each dialog frame owns from its create message to its destroy message. A dialog
// without a countdown keeps counting false and ignores ticks.
struct Reconnect {
  float countdown = 0;
  bool counting = false;
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

int32_t IconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *draw = (const FrameDrawRec *)param;
    if (draw->dirtyLayers & 1) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ART_ICONS, path);
      // The source offset is 64 * ICON_IMAGE, so image 1 covers the columns 64 to 127 of the art.
      FrameContentAddArt(hdr->frameId, draw->clientRect, path, Coord2u(256, 64),
                         FramePoint{ICON_SIZE * (float)ICON_IMAGE, 0}, FramePoint{ICON_SIZE, ICON_SIZE},
                         4, 0, 0, nullptr);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

void Create(uint32_t dlg, Reconnect *r, const UiReconnectCreate *create) {
  FrameCreate(dlg, 0, UI_RECONNECT_CHILD_ICON, IconProc, nullptr, u"ImgIcon");
  CtlViewPage page = {0, CtlTextMlProc, (void *)TextEncodeId(create->messageText)};
  FrameCreate(dlg, 0, UI_RECONNECT_CHILD_MESSAGE, s_skin->view, &page, u"TxtMessage");
  uint32_t yes = FrameCreate(dlg, STYLE_YES, UI_RECONNECT_CHILD_YES, s_skin->button, nullptr,
                             u"BtnYes");
  CtlBtnSetCodedText(yes, TextEncodeId(TEXT_YES));
  uint32_t no =
      FrameCreate(dlg, STYLE_NO, UI_RECONNECT_CHILD_NO, s_skin->button, nullptr, u"BtnNo");
  CtlBtnSetCodedText(no, TextEncodeId(TEXT_NO));
  // Only this branch disables Yes, creates the timer line and subscribes to ticks; Tick undoes all
  // three together. Without it Yes can be pressed from the start.
  if (create->withCountdown) {
    r->countdown = COUNTDOWN_START;
    r->counting = true;
    FrameEnable(yes, false);
    uint32_t timer = FrameCreate(dlg, STYLE_TIMER, UI_RECONNECT_CHILD_TIMER, CtlTextProc, nullptr,
                                 u"TxtTimer");
    CtlTextSetCodedText(timer, UiReconnectCountdownText(r->countdown));
    FrameRegisterMessage(dlg, FRAME_MSG_TICK);
  }
}

// Compares whole seconds before and after the step, so the text is set only when it changes: from
// -3, a step of 0.4 gives -2.6, whose floor is still -3, while a step of 1 gives -2 and a new
// text.
void Tick(uint32_t dlg, Reconnect *r, float dt) {
  float before = std::floor(r->countdown);
  r->countdown += dt;
  float now = std::floor(r->countdown);
  // One long step ends the countdown directly: -3 plus 5 is 2, and no text in between is shown.
  if (now >= 0) {
    if (uint32_t timer = Child(dlg, UI_RECONNECT_CHILD_TIMER))
      FrameDestroy(timer);
    FrameEnable(Child(dlg, UI_RECONNECT_CHILD_YES), true);
    FrameUnregisterMessage(dlg, FRAME_MSG_TICK);
    r->counting = false;
  } else if (now != before) {
    if (uint32_t timer = Child(dlg, UI_RECONNECT_CHILD_TIMER))
      CtlTextSetCodedText(timer, UiReconnectCountdownText(r->countdown));
  }
}

// The icon on the left; the message beside it above the timer; the two
// buttons in the bottom row.
void Layout(uint32_t dlg, const FrameLayoutRec *layout) {
  // Heights count from the bottom edge. With a 400 x 200 client and a font height of 16, gap is 8
  // and bh 28: the buttons sit at 8, the timer at 44 and the message from 68 up, 124 high.
  float w = layout->clientWidth, h = layout->clientHeight;
  float font = FrameGetFontHeight(dlg);
  float gap = font / 2, bh = font + 12;
  if (uint32_t icon = Child(dlg, UI_RECONNECT_CHILD_ICON))
    FrameSetRect(icon, {gap, h - gap - ICON_SIZE}, {ICON_SIZE, ICON_SIZE});
  float x = 2 * gap + ICON_SIZE, right = w - x - gap;
  float bottom = 2 * gap + bh;
  if (uint32_t timer = Child(dlg, UI_RECONNECT_CHILD_TIMER)) {
    // The timer takes its row only while it exists; without it the message starts directly above
    // the buttons.
    FrameSetRect(timer, {x, bottom}, {right, font});
    bottom += font + gap;
  }
  // In a very low dialog the space left would be negative, so the height stops at 0.
  if (uint32_t message = Child(dlg, UI_RECONNECT_CHILD_MESSAGE))
    FrameSetRect(message, {x, bottom}, {right, h - gap - bottom > 0 ? h - gap - bottom : 0});
  // The buttons lie on either side of the middle, half a gap away each: at width 400 and gap 8,
  // Yes covers 76 to 196 and No starts at 204.
  if (uint32_t yes = Child(dlg, UI_RECONNECT_CHILD_YES))
    FrameSetRect(yes, {w / 2 - gap / 2 - BUTTON_WIDTH, gap}, {BUTTON_WIDTH, bh});
  if (uint32_t no = Child(dlg, UI_RECONNECT_CHILD_NO))
    FrameSetRect(no, {w / 2 + gap / 2, gap}, {BUTTON_WIDTH, bh});
}


}  // namespace

const UiReconnectSkinProcs *UiReconnectSetSkinProcs(const UiReconnectSkinProcs *procs) {
  const UiReconnectSkinProcs *previous = s_skin;
  // Keeps the pointer and not a copy, so the caller's table must stay alive while it is installed.
  s_skin = procs ? procs : &DEFAULT_SKIN;
  return previous;
}

const char16_t *UiReconnectCountdownText(float countdown) {
  // The floor rounds away from zero, so a started second counts in full: -2.5 becomes 3 and -0.1
  // becomes 1. The text 00:00 never shows while the countdown runs.
  uint32_t s = (uint32_t)std::fabs(std::floor(countdown));
  char16_t minutes[8], seconds[8];
  char narrow[16];
  // The remainder keeps the minutes at two digits; -61 gives 01 here and 01 for the seconds.
  snprintf(narrow, sizeof narrow, "%02u", (s / 60) % 100);
  for (uint32_t i = 0; i < 8; ++i)
    minutes[i] = (char16_t)narrow[i];
  snprintf(narrow, sizeof narrow, "%02u", s % 60);
  for (uint32_t i = 0; i < 8; ++i)
    seconds[i] = (char16_t)narrow[i];
  return TextEncodeIdArgs(TEXT_COUNTDOWN, TEXT_PARAM_LITERAL_FIRST, minutes,
                          TEXT_PARAM_LITERAL_FIRST + 1, seconds, 0);
}

// Each message ends in FrameDefProc as well, except the class query, which returns the dialog base
// class's answer.
int32_t UiReconnectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= STYLE_DEFAULTS;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    }
    case FRAME_MSG_CREATE: {
      // The create message carries a pointer to the creation parameter, hence the double
      // indirection.
      auto *create = param ? *(const UiReconnectCreate *const *)param : nullptr;
      ASSERT_MSG(create, "msg.createParam");
      Reconnect *r = CtlRecordCreate<Reconnect>(hdr);
      if (r && create)
        Create(dlg, r, create);
      break;
    }
    case FRAME_MSG_CREATED:
      if (s_skin->dialog)
        FrameAddClass(dlg, s_skin->dialog, 0);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Reconnect>(hdr);
      break;
    case FRAME_MSG_TICK:
      if (Reconnect *r = CtlRecordGet<Reconnect>(hdr); r && r->counting && param)
        Tick(dlg, r, ((const FrameTickRec *)param)->raw);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
        break;
      // The dialog only passes the answer to its parent and stays open; closing it is up to the
      // parent.
      if (rec->childCode == UI_RECONNECT_CHILD_YES)
        FrameNotifyParent(dlg, UI_RECONNECT_NOTIFY_YES, nullptr, nullptr);
      else if (rec->childCode == UI_RECONNECT_CHILD_NO)
        FrameNotifyParent(dlg, UI_RECONNECT_NOTIFY_NO, nullptr, nullptr);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
