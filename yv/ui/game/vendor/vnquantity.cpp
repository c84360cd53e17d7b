// The quantity control: a numeric edit with a spinner, holding a value
// that is a multiple of its step and at most its maximum.
#include <cstdio>
#include <new>

#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Keeps one Quantity record per frame and passes new values through VnQuantityClamp. Typing and
// spinner clicks go through Store, which saves the clamped value and tells the parent, while the
// owner's set messages change the record and the edit text without a notification. The edit text
// may differ from the record while the player types; it is rewritten from the record when the
// focus leaves.
enum : uint32_t {
  TEXT_LABEL = 1044,
  STYLE_LABEL = 0x28000,
  STYLE_EDIT = 0x800000,
  STYLE_SPINNER = 0x8000,
  EDIT_MSG_SET_LIMIT = 74,
  EDIT_LIMIT = 10,
  SPINNER_MSG_CONFIGURE = 79,
};

struct Quantity {
  uint32_t m_frameId = 0;
  uint32_t step = 1;
  uint32_t maximum = 1;
  uint32_t value = 1;
};

void WriteEdit(const Quantity *q) {
  uint32_t edit = FrameGetChild(q->m_frameId, VN_QUANTITY_CHILD_EDIT);
  if (!edit)
    return;
  char ascii[16];
  int written = snprintf(ascii, sizeof ascii, "%u", q->value);
  ASSERT_MSG(written > 0 && written <= (int)EDIT_LIMIT, "charsWritten != (unsigned)-1");
  // The buffer is zeroed and the loop stops at 15 units, so the text is terminated without a
  // separate step.
  char16_t text[16] = {};
  for (int i = 0; i < written && i < 15; ++i)
    text[i] = (char16_t)ascii[i];
  CtlEditSetText(edit, text);
}

// The C library's unsigned conversion: blanks skipped, digits up to the
// first other character, a leading minus negating modulo 2^32.
uint32_t ParseUnsigned(const char16_t *s) {
  while (*s == u' ' || (*s >= u'\t' && *s <= u'\r'))
    ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-')
    negative = *s++ == u'-';
  // The total is kept in 64 bits so that passing 32 bits can be seen. The overflow flag stays set
  // once raised, so later digits cannot bring back a small result.
  uint64_t v = 0;
  bool overflow = false;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    v = v * 10 + (uint64_t)(*s - u'0');
    if (v > 0xFFFFFFFFu)
      overflow = true;
  }
  if (overflow)
    return 0xFFFFFFFFu;
  // "-1" gives 4294967295, which Store then cuts to the maximum. Text without digits gives 0,
  // which becomes the step.
  return negative ? (uint32_t)(0u - (uint32_t)v) : (uint32_t)v;
}

void Store(Quantity *q, uint32_t v, bool rewrite) {
  v = VnQuantityClamp(v, q->step, q->maximum);
  // The comparison uses the clamped value: with step 5 and maximum 20, typing 12 while 10 is held
  // gives 10 again, so the parent hears nothing.
  if (v == q->value)
    return;
  q->value = v;
  if (rewrite)
    WriteEdit(q);
  FrameNotifyParent(q->m_frameId, VN_QUANTITY_NOTIFY_VALUE, (void *)(uintptr_t)v, nullptr);
}

void OnEdit(Quantity *q, uint32_t notify) {
  uint32_t edit = FrameGetChild(q->m_frameId, VN_QUANTITY_CHILD_EDIT);
  switch (notify) {
    case CTL_EDIT_NOTIFY_CHANGED: {
      const uint32_t length = CtlEditGetTextLength(edit);
      TArray<char16_t> text{128};
      text.SetCount(length + 1);
      CtlEditGetText(edit, length + 1, text.Ptr());
      text[length] = 0;
      // The text is not rewritten here, or typing would be disturbed: with step 10, the "2" of an
      // intended "20" would at once turn into "10".
      Store(q, ParseUnsigned(text.Ptr()), false);
      break;
    }
    case CTL_EDIT_NOTIFY_FOCUS_LOST:
      // Replaces whatever was typed with the value actually held, such as 10 for a typed 12 at
      // step 5.
      WriteEdit(q);
      break;
    case CTL_EDIT_NOTIFY_ENTER:
    case CTL_EDIT_NOTIFY_ESCAPE:
    case CTL_EDIT_NOTIFY_TAB:
      // Dropping the focus finishes the edit (notify 8 follows).
      FrameSetFocus(0);
      break;
    default:
      break;
  }
}

// Both branches guard against wrapping around 32 bits before Store clamps the result. With step 5
// and maximum 20, down from 5 gives 0 and is raised back to 5, and up from 20 gives 25 and is cut
// back to 20.
void OnSpinner(Quantity *q, uint32_t notify) {
  uint32_t v = q->value;
  if (notify == GM_GOLD_SPIN_NOTIFY_DOWN)
    v = v >= q->step ? v - q->step : q->step;
  else if (notify == GM_GOLD_SPIN_NOTIFY_UP)
    v = v <= 0xFFFFFFFFu - q->step ? v + q->step : q->maximum;
  else
    return;
  Store(q, v, true);
}

// The edit takes what the label and the 16-wide spinner leave: a width of 200 gives 90, 94 and 16.
void Layout(const Quantity *q, const FrameLayoutRec *rec) {
  const float h = rec->clientHeight, w = rec->clientWidth;
  const float label = w * 0.45f, spin = 16;
  if (uint32_t c = FrameGetChild(q->m_frameId, VN_QUANTITY_CHILD_LABEL))
    FrameSetRect(c, {0, 0}, {label, h});
  if (uint32_t c = FrameGetChild(q->m_frameId, VN_QUANTITY_CHILD_EDIT))
    FrameSetRect(c, {label, 0}, {w - label - spin, h});
  if (uint32_t c = FrameGetChild(q->m_frameId, VN_QUANTITY_CHILD_SPINNER))
    FrameSetRect(c, {w - spin, 0}, {spin, h});
}

}  // namespace

// With step 5 and maximum 20, 23 gives 20, 3 gives 5 and 13 gives 10. A step of 0 skips the
// rounding, which would otherwise divide by zero.
uint32_t VnQuantityClamp(uint32_t v, uint32_t step, uint32_t maximum) {
  if (v > maximum)
    return maximum;
  if (v < step)
    return step;
  return step ? v - v % step : v;
}

int32_t VnQuantityProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      Quantity *q = CtlRecordCreate<Quantity>(hdr);
      if (!q)
        return result;
      const uint32_t frame = hdr->frameId;
      q->m_frameId = frame;
      VnMakeText(frame, STYLE_LABEL, VN_QUANTITY_CHILD_LABEL, u"TxtLabel", TextEncodeId(TEXT_LABEL));
      if (uint32_t edit = FrameCreate(frame, STYLE_EDIT, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, nullptr, u"Edit"))
        FrameSendMessage(edit, EDIT_MSG_SET_LIMIT, (void *)(uintptr_t)EDIT_LIMIT, nullptr);
      FrameCreate(frame, STYLE_SPINNER, VN_QUANTITY_CHILD_SPINNER, GmGoldSpinProc, nullptr, u"Spinner");
      // The parameter points to a pointer to the creation data. Without data the record keeps its
      // defaults of 1 for step, maximum and value.
      if (const auto *create = param ? *(const VnQuantityCreate *const *)param : nullptr) {
        q->step = create->step;
        q->maximum = create->maximum;
        q->value = VnQuantityClamp(create->value, q->step, q->maximum);
      }
      WriteEdit(q);
      FrameSetFormName(frame, u"VnQuantity");
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Quantity>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Quantity *q = CtlRecordGet<Quantity>(hdr);
  if (!q)
    return FrameDefProc(hdr, param, extra);
  const uint32_t word = (uint32_t)(uintptr_t)param;
  switch (hdr->msgId) {
    case VN_QUANTITY_MSG_GET_VALUE:
      if (extra)
        *(uint32_t *)extra = q->value;
      return (int32_t)q->value;
    case VN_QUANTITY_MSG_SET_STEP:
      q->step = word;
      return 1;
    case VN_QUANTITY_MSG_SET_MAX:
      q->maximum = word;
      // A lower maximum pulls the value down with it, and the parent is not notified. An owner
      // that shows the value must read it back.
      q->value = VnQuantityClamp(q->value, q->step, q->maximum);
      WriteEdit(q);
      return 1;
    case VN_QUANTITY_MSG_SET_VALUE:
      q->value = VnQuantityClamp(word, q->step, q->maximum);
      WriteEdit(q);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Notifications below FRAME_NOTIFY_EX are left to the default procedure.
      if (!n || n->notifyId < FRAME_NOTIFY_EX)
        break;
      if (n->childCode == VN_QUANTITY_CHILD_EDIT)
        OnEdit(q, n->notifyId);
      else if (n->childCode == VN_QUANTITY_CHILD_SPINNER)
        OnSpinner(q, n->notifyId);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(q, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      // Set after the default handling so that this size stands: the full available width and a
      // height of 22.
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, 22};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
