// The item split dialog: how many of a stack to take. The quantity is at
// least 1 and at most the stack, which may change while the dialog is
// open; the dialog goes when the item leaves the inventory.
#include <cstdio>
#include <cstdlib>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmgold_internal.h"

namespace {

// The two UI messages carry arrays of 32-bit words in the order shown; the handlers pick the item
// id by its index.
enum : uint32_t {
  UI_MSG_ITEM_CHANGED = 0x10000104,  // {item}
  UI_MSG_ITEM_REMOVED = 0x100000ef,  // {inventory, item, bag slot, position}
  TEXT_CANCEL = 24,
  TEXT_MAX = 962,
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  EDIT_STYLE = CTL_STYLE_TABSTOP,
  // The edit is given EDIT_CHARS + 1 = 8 as its limit, and OnTyped reads into 9 elements, room for
  // 8 characters and the terminator. Change them together.
  EDIT_CHARS = 7,
  NOTIFY_CLICKED = 6,
  // Start value of maximum. It differs from any real stack, 0 included, so the first ReadMaximum
  // always goes through and sets the button text.
  MAX_UNREAD = 0xFFFFFFFF,
};
constexpr float WIDTH = 280;
constexpr float BUTTON_MIN = 100;

// The record of one dialog frame. value is 0 while the field holds no usable quantity, otherwise 1
// to maximum; slot is only kept for the owner to set and read back.
struct ItemSplit {
  uint32_t m_frameId;
  uint32_t itemId;
  uint32_t value;
  uint32_t maximum;
  uint32_t slot[2];
};

uint32_t Child(const ItemSplit *s, int32_t code) {
  return FrameGetChild(s->m_frameId, code);
}

// Every change of the quantity goes through here, so value, the text in the field and the state of
// the OK button agree. 0 shows as an empty field and disables OK, so 0 is never confirmed.
void SetValue(ItemSplit *s, uint32_t v) {
  s->value = v;
  char16_t text[16] = {};
  if (v) {
    char ascii[16];
    snprintf(ascii, sizeof ascii, "%d", (int32_t)v);
    for (uint32_t i = 0; ascii[i]; ++i)
      text[i] = (char16_t)ascii[i];
  }
  if (uint32_t edit = Child(s, GM_ITEM_SPLIT_CHILD_EDIT))
    CtlEditSetText(edit, text);
  FrameEnable(Child(s, GM_ITEM_SPLIT_CHILD_OK), v != 0);
}

// The stack as the item client has it now; the maximum button names it.
void ReadMaximum(ItemSplit *s) {
  // Called at creation and on each change of the item. A shrinking stack pulls the quantity down:
  // with 7 chosen and the stack going from 10 to 4, value becomes 4. A growing stack leaves it
  // alone, and a stack of 0 empties the field.
  uint32_t maximum = GmGoldSvc().quantity(s->itemId);
  if (maximum == s->maximum)
    return;
  s->maximum = maximum;
  if (uint32_t button = Child(s, GM_ITEM_SPLIT_CHILD_MAX))
    CtlBtnSetCodedText(button, TextEncodeIdArgs(TEXT_MAX, TEXT_PARAM_NUM_FIRST, maximum, 0u));
  if (s->value > maximum)
    SetValue(s, maximum);
}

// What the player typed, read as C reads an unsigned number: a leading 0x
// is hexadecimal, a leading 0 octal.
void OnTyped(ItemSplit *s, uint32_t edit) {
  char16_t text[EDIT_CHARS + 2] = {};
  CtlEditGetText(edit, EDIT_CHARS + 2, text);
  char ascii[EDIT_CHARS + 2] = {};
  // A character outside ASCII becomes '?', which ends the number at that point in strtoull.
  for (uint32_t i = 0; text[i] && i < EDIT_CHARS + 1; ++i)
    ascii[i] = text[i] < 0x80 ? (char)text[i] : '?';
  // Base 0 gives the C prefixes: "12" is 12, "0x1f" is 31, "010" is 8. Empty text or text without
  // a number gives 0.
  unsigned long long n = strtoull(ascii, nullptr, 0);
  // Too large a number is dropped and the old value written back: with a stack of 10 and 5 chosen,
  // typing 50 restores 5. A minus sign wraps to a huge number and is dropped the same way.
  SetValue(s, n > s->maximum ? s->value : (uint32_t)n);
}

void OnSpin(ItemSplit *s, int32_t delta) {
  ASSERT_MSG(delta == 1 || delta == -1, "MathAbs(delta) == 1");
  // Unsigned arithmetic covers the lower end: 1 - 1 gives 0 and is refused, and 0 - 1 wraps to
  // 0xFFFFFFFF, which is above the stack.
  uint32_t v = s->value + (uint32_t)delta;
  if (v != 0 && v <= s->maximum)
    SetValue(s, v);
}

// Builds the children first, then reads the stack, then sets the quantity; the later steps write
// into the edit and the buttons, which must exist by then.
void Create(ItemSplit *s, uint32_t frame, const GmItemSplitCreate *create) {
  ASSERT_MSG(create && create->itemId, "param->itemId");
  *s = {frame, create ? create->itemId : 0, 0, MAX_UNREAD, {0, 0}};
  FrameSetFormName(frame, u"GmItemSplit");
  FrameCreate(frame, 0, GM_ITEM_SPLIT_CHILD_PROMPT, CtlTextMlProc,
              create ? (void *)TextEncodeId(create->promptText) : nullptr, u"TxtPrompt");
  uint32_t edit = FrameCreate(frame, EDIT_STYLE, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, nullptr,
                              u"EditValue");
  if (edit)
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(EDIT_CHARS + 1), nullptr);
  FrameCreate(frame, 0, GM_ITEM_SPLIT_CHILD_SPINNER, GmGoldSpinProc, nullptr, u"Spinner");
  for (const auto &b : {std::pair<int32_t, const char16_t *>{GM_ITEM_SPLIT_CHILD_OK, u"BtnOk"},
                        {GM_ITEM_SPLIT_CHILD_MAX, u"BtnMax"},
                        {GM_ITEM_SPLIT_CHILD_CANCEL, u"BtnCancel"}})
    FrameCreate(frame, BUTTON_STYLE, b.first, UiCtlBtnProc, nullptr, b.second);
  if (create)
    CtlBtnSetCodedText(Child(s, GM_ITEM_SPLIT_CHILD_OK), TextEncodeId(create->okText));
  CtlBtnSetCodedText(Child(s, GM_ITEM_SPLIT_CHILD_CANCEL), TextEncodeId(TEXT_CANCEL));
  FrameRegisterMessage(frame, UI_MSG_ITEM_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_ITEM_REMOVED);
  // value is still 0 here, so this sets the maximum and its button text without touching the
  // field.
  ReadMaximum(s);
  // Nothing to split: the stack changed before the dialog came up.
  if (s->maximum < 2 || s->maximum == MAX_UNREAD) {
    LogMsgA(2, "item split: item %u has a stack of %u", s->itemId, s->maximum);
    // The frame is still being created, so it isn't destroyed here: the timer message closes it
    // afterwards.
    FrameSetTimer(frame, 0, 0.0f);
  }
  SetValue(s, 1);
  FrameSetFocus(edit);
}

// Turns the children's notifications into changes of the quantity or the end of the dialog; OK is
// the only path that reports a quantity to the parent.
void OnNotify(ItemSplit *s, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GM_ITEM_SPLIT_CHILD_EDIT:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        OnTyped(s, rec->childId);
      break;
    case GM_ITEM_SPLIT_CHILD_SPINNER:
      if (rec->notifyId == GM_GOLD_SPIN_NOTIFY_UP || rec->notifyId == GM_GOLD_SPIN_NOTIFY_DOWN)
        OnSpin(s, rec->notifyId == GM_GOLD_SPIN_NOTIFY_UP ? 1 : -1);
      break;
    case GM_ITEM_SPLIT_CHILD_OK:
      if (rec->notifyId == NOTIFY_CLICKED) {
        // Item and quantity are copied out, and so is the frame id: once the parent has been
        // notified, nothing here reads the record again.
        uint32_t pick[2] = {s->itemId, s->value};
        uint32_t frame = s->m_frameId;
        FrameNotifyParent(frame, GM_ITEM_SPLIT_NOTIFY_QUANTITY, pick, nullptr);
        FrameDestroy(frame);
      }
      break;
    case GM_ITEM_SPLIT_CHILD_MAX:
      if (rec->notifyId == NOTIFY_CLICKED) {
        SetValue(s, s->maximum);
        FrameSetFocus(Child(s, GM_ITEM_SPLIT_CHILD_EDIT));
      }
      break;
    case GM_ITEM_SPLIT_CHILD_CANCEL:
      if (rec->notifyId == NOTIFY_CLICKED)
        FrameDestroy(s->m_frameId);
      break;
  }
}

// Stacks the prompt, a row of edit, spinner and maximum button, and the closing buttons at the
// bottom. With a font height of 16 and a client width of 280, the margin is 8, the row is 32 high
// and the maximum button gets 264 - 104 = 160.
void Layout(ItemSplit *s, const FrameLayoutRec *rec) {
  float margin = FrameGetFontHeight(s->m_frameId) / 2;
  FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsShrink(margin, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT |
                                 FRAME_MARGINS_RIGHT, &r);
  if (uint32_t prompt = Child(s, GM_ITEM_SPLIT_CHILD_PROMPT)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(prompt, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, &params);
  }
  FrameMarginsShrink(margin, FRAME_MARGINS_TOP, &r);
  // Frames grow upwards: the row hangs from the top of what is left.
  float row = 2 * FrameGetFontHeight(s->m_frameId), y = r.y1 - row;
  if (uint32_t edit = Child(s, GM_ITEM_SPLIT_CHILD_EDIT))
    FrameSetRect(edit, {r.x0, y}, {80, row});
  if (uint32_t spin = Child(s, GM_ITEM_SPLIT_CHILD_SPINNER))
    FrameSetRect(spin, {r.x0 + 82, y}, {16, row});
  if (uint32_t max = Child(s, GM_ITEM_SPLIT_CHILD_MAX))
    FrameSetRect(max, {r.x0 + 104, y}, {r.x1 - r.x0 - 104, row});
  FrameRect band = r;
  // Each placement takes its space out of band, so Cancel, placed first, gets the right edge and
  // OK the place to its left.
  for (int32_t code : {GM_ITEM_SPLIT_CHILD_CANCEL, GM_ITEM_SPLIT_CHILD_OK})
    if (uint32_t button = Child(s, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_MIN, 0, 0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                        &band, &params);
    }
}

}  // namespace

int32_t GmItemSplitProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Class query and creation come before there is a record, so they are handled ahead of the
    // lookup below.
    case FRAME_MSG_CLASS_QUERY:
      if (param)
        *((FrameBaseClassQuery *)param)->style |= FRAME_STYLE_POPUP | FRAME_STYLE_MODAL;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // The create parameter points to the caller's argument pointer, hence the double
      // indirection.
      if (ItemSplit *s = CtlRecordCreate<ItemSplit>(hdr))
        Create(s, hdr->frameId, param ? *(const GmItemSplitCreate *const *)param : nullptr);
      return result;
    }
    default:
      break;
  }
  ItemSplit *s = CtlRecordGet<ItemSplit>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ItemSplit>(hdr);
      break;
    // The only timer is the one Create sets when there is nothing to split, so its id isn't
    // checked.
    case FRAME_MSG_TIMER:
      FrameDestroy(hdr->frameId);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        OnNotify(s, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(s, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // The default runs first, so that the size written next is the one that stands.
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {WIDTH, 8 * FrameGetFontHeight(hdr->frameId)};
      return 1;
    case GM_ITEM_SPLIT_MSG_SET_SLOT:
      ASSERT_MSG(param, "inventorySlot");
      if (param) {
        s->slot[0] = ((const uint32_t *)param)[0];
        s->slot[1] = ((const uint32_t *)param)[1];
      }
      return 1;
    case GM_ITEM_SPLIT_MSG_GET_SLOT:
      ASSERT_MSG(extra, "inventorySlot");
      if (extra) {
        ((uint32_t *)extra)[0] = s->slot[0];
        ((uint32_t *)extra)[1] = s->slot[1];
      }
      return 1;
    case UI_MSG_ITEM_CHANGED:
      // The message arrives for any item; word 0 is the item id.
      if (param && GmGoldWord(param, 0) == s->itemId)
        ReadMaximum(s);
      return 1;
    case UI_MSG_ITEM_REMOVED:
      // The item id is word 1 here, after the inventory.
      if (param && GmGoldWord(param, 1) == s->itemId)
        FrameDestroy(hdr->frameId);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
