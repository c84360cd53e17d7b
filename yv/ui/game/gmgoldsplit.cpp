// The gold amount dialog: a prompt, a gold edit bounded by the deposit,
// the withdraw or the carried-gold limit, a button for the whole maximum,
// OK and Cancel.
#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmgold_internal.h"

namespace {

enum : uint32_t {
  TEXT_CANCEL = 24,
  TEXT_MAX = 963,
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  NOTIFY_CLICKED = 6,
};
constexpr float WIDTH = 300;
constexpr float BUTTON_MIN = 100;

// Record kept per dialog, made on FRAME_MSG_CREATE and released on FRAME_MSG_DESTROY. It holds no
// amount: the edit child owns the value and is asked for it when OK is clicked.
struct GoldSplit {
  uint32_t m_frameId;
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// A null coded text leaves the button without a label, as with the maximum button, whose text
// ShowMaximum sets later.
uint32_t MakeButton(uint32_t frame, int32_t code, const char16_t *name, const char16_t *coded) {
  uint32_t button = FrameCreate(frame, BUTTON_STYLE, code, UiCtlBtnProc, nullptr, name);
  if (button && coded)
    CtlBtnSetCodedText(button, coded);
  return button;
}

// The formatted amount is itself a coded text, so it goes in as the first coded parameter of
// TEXT_MAX; the closing 0u ends the argument list.
void ShowMaximum(uint32_t frame, uint32_t maximum) {
  if (uint32_t button = Child(frame, GM_GOLD_SPLIT_CHILD_MAX))
    CtlBtnSetCodedText(button, TextEncodeIdArgs(TEXT_MAX, TEXT_PARAM_CODED_FIRST,
                                                GmGoldSvc().formatGold(maximum, 1), 0u));
}

void Create(uint32_t frame, const GmGoldSplitCreate *create) {
  FrameSetFormName(frame, u"GmGoldSplit");
  uint32_t style = FrameTestStyles(frame, GM_GOLD_SPLIT_STYLE_DEPOSIT | GM_GOLD_SPLIT_STYLE_WITHDRAW);
  // Deposit wins when both style bits are set.
  uint32_t editStyle = (style & GM_GOLD_SPLIT_STYLE_DEPOSIT)    ? GM_GOLD_EDIT_STYLE_DEPOSIT
                       : (style & GM_GOLD_SPLIT_STYLE_WITHDRAW) ? GM_GOLD_EDIT_STYLE_WITHDRAW
                                                                 : GM_GOLD_EDIT_STYLE_SPEND;
  FrameCreate(frame, 0, GM_GOLD_SPLIT_CHILD_PROMPT, CtlTextMlProc,
              create ? (void *)TextEncodeId(create->promptText) : nullptr, u"TxtPrompt");
  uint32_t edit = FrameCreate(frame, editStyle, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, nullptr,
                              u"GoldEdit");
  MakeButton(frame, GM_GOLD_SPLIT_CHILD_MAX, u"BtnMax", nullptr);
  uint32_t ok = MakeButton(frame, GM_GOLD_SPLIT_CHILD_OK, u"BtnOk",
                           create ? TextEncodeId(create->okText) : nullptr);
  // OK starts disabled because no amount has been entered; OnNotify enables it once the edit
  // reports a value other than 0.
  FrameEnable(ok, false);
  MakeButton(frame, GM_GOLD_SPLIT_CHILD_CANCEL, u"BtnCancel", TextEncodeId(TEXT_CANCEL));
  // The limit is asked of the edit after the maximum button exists, since ShowMaximum finds that
  // button by its child code. Focus goes to the gold field inside the edit, not to the edit frame
  // itself.
  if (edit) {
    ShowMaximum(frame, (uint32_t)FrameSendMessage(edit, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, nullptr));
    FrameSetFocus(Child(edit, GM_GOLD_EDIT_CHILD_GOLD));
  }
}

void OnNotify(uint32_t frame, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GM_GOLD_SPLIT_CHILD_EDIT:
      // The first word of the notification's data carries the new amount or the new limit. An
      // amount of 0 disables OK again, and a limit below the minimum closes the dialog without
      // sending the parent an amount.
      if (rec->notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
        FrameEnable(Child(frame, GM_GOLD_SPLIT_CHILD_OK), GmGoldWord(rec->a, 0) != 0);
      else if (rec->notifyId == GM_GOLD_EDIT_NOTIFY_MAX)
        ShowMaximum(frame, GmGoldWord(rec->a, 0));
      else if (rec->notifyId == GM_GOLD_EDIT_NOTIFY_BELOW_MIN)
        FrameDestroy(frame);
      break;
    case GM_GOLD_SPLIT_CHILD_MAX:
      if (rec->notifyId == NOTIFY_CLICKED) {
        uint32_t edit = Child(frame, GM_GOLD_SPLIT_CHILD_EDIT);
        // The edit sets its own value, so the limit is not passed along; OK is then enabled here
        // without waiting for a value notification.
        FrameSendMessage(edit, GM_GOLD_EDIT_MSG_SET_TO_MAX, nullptr, nullptr);
        FrameEnable(Child(frame, GM_GOLD_SPLIT_CHILD_OK), true);
      }
      break;
    case GM_GOLD_SPLIT_CHILD_OK:
      if (rec->notifyId == NOTIFY_CLICKED) {
        uint32_t amount = (uint32_t)FrameSendMessage(Child(frame, GM_GOLD_SPLIT_CHILD_EDIT),
                                                     GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, nullptr);
        // The amount is passed as a pointer to a local, so the parent must read it during this
        // call. The notification goes out before the frame is destroyed.
        FrameNotifyParent(frame, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount, nullptr);
        FrameDestroy(frame);
      }
      break;
    case GM_GOLD_SPLIT_CHILD_CANCEL:
      if (rec->notifyId == NOTIFY_CLICKED)
        FrameDestroy(frame);
      break;
  }
}

// Top to bottom: prompt, the edit beside the maximum button, OK and
// Cancel.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  float margin = FrameGetFontHeight(frame) / 2;
  FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsShrink(margin, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT |
                                 FRAME_MARGINS_RIGHT, &r);
  if (uint32_t prompt = Child(frame, GM_GOLD_SPLIT_CHILD_PROMPT)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(prompt, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, &params);
  }
  FrameMarginsShrink(margin, FRAME_MARGINS_TOP, &r);
  // The edit and the maximum button side by side; frames grow upwards.
  FramePoint editSize = {0, 0}, maxSize = {0, 0};
  uint32_t edit = Child(frame, GM_GOLD_SPLIT_CHILD_EDIT), max = Child(frame, GM_GOLD_SPLIT_CHILD_MAX);
  const FramePoint available = {r.x1 - r.x0, r.y1 - r.y0};
  if (edit)
    FrameMeasure(&editSize, edit, available);
  if (max)
    FrameMeasure(&maxSize, max, available);
  // Both frames get the taller height so that their edges line up. With r.y1 at 100, an edit 20
  // high and a button 24 high, row is 24 and both start at y 76.
  float row = std::max(editSize.y, maxSize.y);
  if (edit)
    FrameSetRect(edit, {r.x0, r.y1 - row}, {editSize.x, row});
  if (max) {
    float width = std::max(maxSize.x, BUTTON_MIN);
    FrameSetRect(max, {r.x1 - width, r.y1 - row}, {width, row});
  }
  FrameRect band = r;
  // Cancel is placed first and takes the right end; OK then goes to its left. Reversing the list
  // would swap the buttons.
  for (int32_t code : {GM_GOLD_SPLIT_CHILD_CANCEL, GM_GOLD_SPLIT_CHILD_OK})
    if (uint32_t button = Child(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_MIN, 0, 0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                        &band, &params);
    }
}

}  // namespace

int32_t GmGoldSplitProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      if (param)
        *((FrameBaseClassQuery *)param)->style |= FRAME_STYLE_POPUP | FRAME_STYLE_MODAL;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE: {
      // The default handling runs first, then the record and the children are made. param points
      // at the caller's create pointer rather than at the struct, and a null one leaves the prompt
      // and OK without text.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (GoldSplit *s = CtlRecordCreate<GoldSplit>(hdr)) {
        s->m_frameId = frame;
        Create(frame, param ? *(const GmGoldSplitCreate *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<GoldSplit>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        OnNotify(frame, (const FrameNotifyRec *)param);
      // Returns without the default handling, since OnNotify may have destroyed the frame.
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      FrameDefProc(hdr, param, extra);
      // The default measure runs first and its result is replaced: a font height of 16 gives 300
      // by 128.
      if (param && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {WIDTH, 8 * FrameGetFontHeight(frame)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
