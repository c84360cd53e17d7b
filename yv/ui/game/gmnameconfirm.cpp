// The name confirmation: the player types a name in full before a step
// that cannot be undone (a mercenary's release, a character's deletion).
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmmercroster.h"

namespace {

// Runs a modal-style name check as one frame procedure with four children: a prompt, an edit field
// and two buttons. Creation copies the expected name into the frame's own slot, and that copy
// lives until the destroy message frees it. Each change of the edit field is compared with the
// copy and switches the accept button on or off. A click on either button reports to the parent
// first and closes the dialog afterwards. Measure and layout build the same column, so a change to
// one needs the matching change in the other.
enum : uint32_t {
  TEXT_STYLE = 768,
  TEXT_STYLE_INDEX = 8,
  EDIT_STYLE = 0x2C300,
  ACCEPT_STYLE = 0x24300,
  CANCEL_STYLE = 0x22300,
  TEXT_ACCEPT = 448,
  TEXT_CANCEL = 24,
};
// Two buttons of BUTTON_WIDTH stand side by side, 120 + 120 = 240, so the minimum width is just
// enough to keep them from overlapping.
constexpr float MIN_WIDTH = 240;
constexpr float MEASURE_WIDTH = 300;
constexpr float BUTTON_WIDTH = 120;

void NameConfirmCreate(const FrameMsgHdr *hdr, const char16_t *name) {
  uint32_t frame = hdr->frameId;
  FrameSetTextStyle(frame, TEXT_STYLE_INDEX);
  // The dialog keeps its own copy, terminator included, because the name is needed again at every
  // edit and at the final click. It goes into the frame's slot before the children exist, since
  // child notices are handled only while the slot is filled.
  char16_t *copy = (char16_t *)MEM_ALLOC((StrLen(name) + 1) * sizeof(char16_t), 0);
  StrCopy(copy, name, StrLen(name) + 1);
  *hdr->param = copy;
  uint32_t text = FrameCreate(frame, TEXT_STYLE, NAME_CONFIRM_CHILD_TEXT, CtlTextProc,
                              nullptr, nullptr);
  if (text)
    CtlTextSetCodedText(text, TextEncodeIdArgs(MERC_TEXT_CONFIRM, TEXT_PARAM_LITERAL_FIRST, name,
                                               0u));
  uint32_t edit = FrameCreate(frame, EDIT_STYLE, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc,
                              nullptr, nullptr);
  if (edit)
    FrameSetFocus(edit);
  uint32_t accept = FrameCreate(frame, ACCEPT_STYLE, NAME_CONFIRM_CHILD_ACCEPT,
                                UiCtlBtnProc, nullptr, nullptr);
  if (accept) {
    FrameSendMessage(accept, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_ACCEPT), nullptr);
    // The edit field starts without text, so accept stays off until a change notice finds a match.
    FrameEnable(accept, false);
  }
  if (uint32_t cancel = FrameCreate(frame, CANCEL_STYLE, NAME_CONFIRM_CHILD_CANCEL,
                                    UiCtlBtnProc, nullptr, nullptr))
    FrameSendMessage(cancel, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
}

// A missing child measures as 0 by 0 and so adds nothing to the dialog's size.
FramePoint Measured(uint32_t frame, int32_t code, float width) {
  FramePoint size = {0, 0};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, {width, 0});
  return size;
}

}  // namespace

// Handles the notices of the edit field and the two buttons; name is the dialog's own copy.
void NameConfirmDialogNotify(uint32_t dialog, const char16_t *name, const FrameNotifyRec *rec) {
  if (!rec)
    return;
  if (rec->childCode == NAME_CONFIRM_CHILD_EDIT) {
    if (rec->notifyId != CTL_EDIT_NOTIFY_CHANGED)
      return;
    // Only the exact name, in its normal form, lets the player go on.
    char16_t typed[MERC_NAME_CHARS + 1] = {};
    CtlEditGetText(rec->childId, MERC_NAME_CHARS + 1, typed);
    // Only the typed text is normalized, not the stored name. The creator must therefore pass a
    // name that is already in normal form, or no input can match it.
    GmNameNormalize(typed);
    FrameEnable(FrameGetChild(dialog, NAME_CONFIRM_CHILD_ACCEPT), name && !StrCmp(typed, name));
    return;
  }
  if (rec->notifyId != CTL_BTN_NOTIFY_CLICK ||
      (rec->childCode != NAME_CONFIRM_CHILD_ACCEPT && rec->childCode != NAME_CONFIRM_CHILD_CANCEL))
    return;
  // The parent may close the dialog itself when told.
  uint32_t notify = rec->childCode == NAME_CONFIRM_CHILD_ACCEPT ? NAME_CONFIRM_NOTIFY_CONFIRMED
                                                                 : NAME_CONFIRM_NOTIFY_CANCELLED;
  // The confirmed notice carries the dialog's own copy, which is freed with the dialog, so a
  // parent that needs the name later has to copy it while handling the notice. Cancelling carries
  // null.
  FrameNotifyParent(dialog, notify, notify == NAME_CONFIRM_NOTIFY_CONFIRMED ? (void *)name : nullptr,
                    nullptr);
  // Covers both outcomes of the notice: a dialog the parent has already destroyed, or begun to
  // destroy, is left alone, and any other is closed here.
  if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
    FrameDestroy(dialog);
}

void NameConfirmDialogMeasure(uint32_t dialog, FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  FramePoint text = Measured(dialog, NAME_CONFIRM_CHILD_TEXT, MEASURE_WIDTH);
  FramePoint edit = Measured(dialog, NAME_CONFIRM_CHILD_EDIT, MEASURE_WIDTH);
  FramePoint accept = Measured(dialog, NAME_CONFIRM_CHILD_ACCEPT, BUTTON_WIDTH);
  FramePoint cancel = Measured(dialog, NAME_CONFIRM_CHILD_CANCEL, BUTTON_WIDTH);
  float font = FrameGetFontHeight(dialog);
  // The prompt wraps at 300, so the dialog takes the widest of prompt and edit field but never
  // less than 240. With a prompt 280 wide and an edit field 200 wide the result is 280.
  measure->desired->x = std::max({text.x, edit.x, MIN_WIDTH});
  // One font height separates prompt and edit field, another the edit field and the button row,
  // which is as high as its taller button.
  measure->desired->y = text.y + font + edit.y + font + std::max(accept.y, cancel.y);
}

int32_t NameConfirmDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *name = (const char16_t *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(name, "msg.createParam");
      if (name && hdr->param)
        NameConfirmCreate(hdr, name);
      break;
    }
    case FRAME_MSG_DESTROY:
      // Clearing the slot after the free makes a late child notice fall through to the default
      // handling instead of reading a freed name.
      if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (hdr->param && *hdr->param) {
        NameConfirmDialogNotify(hdr->frameId, (const char16_t *)*hdr->param,
                                (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      NameConfirmDialogMeasure(hdr->frameId, (FrameMeasureRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      uint32_t frame = hdr->frameId;
      float font = FrameGetFontHeight(frame);
      FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
      FrameMarginsParams used = {};
      if (uint32_t text = FrameGetChild(frame, NAME_CONFIRM_CHILD_TEXT))
        FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
      // used starts zeroed, so without a prompt only the one font height is taken off the top. The
      // edit field then goes to the top of what is left.
      FrameMarginsShrink(used.outHeight + font, FRAME_MARGINS_TOP, &m);
      if (uint32_t edit = FrameGetChild(frame, NAME_CONFIRM_CHILD_EDIT))
        FrameMarginsPlace(edit, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, nullptr);
      for (int32_t code : {NAME_CONFIRM_CHILD_ACCEPT, NAME_CONFIRM_CHILD_CANCEL})
        if (uint32_t button = FrameGetChild(frame, code)) {
          FrameMarginsParams width = {FrameMarginsParams::INPUT_WIDTH_FIXED, BUTTON_WIDTH,
                                      0, 0, 0, 0, 0};
          // Both buttons hang from the bottom edge, accept on the left and cancel on the right, so
          // extra height opens up between them and the edit field.
          FrameMarginsPlace(button,
                            FRAME_MARGINS_BOTTOM | (code == NAME_CONFIRM_CHILD_ACCEPT
                                                        ? FRAME_MARGINS_LEFT
                                                        : FRAME_MARGINS_RIGHT),
                            &m, &width);
        }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
