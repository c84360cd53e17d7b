// The marketplace removal confirmation: names the item whose listing an
// action would end and asks before it goes on. The acting window keeps
// the pending action's agent and inventory slot here and reads them back
// when the player confirms.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/marketplace/marketplace.h"

namespace {

// Runs a confirmation dialog as a frame procedure. The creation message builds a record, two
// buttons and a text that names an item; from then on Handle serves layout, clicks and the owner's
// requests from that record. A click sends the parent one notification carrying the target item
// and then ends the dialog, while a close query only sends the cancel notification. The owner can
// park an agent and an inventory slot in the record, and must set each of them before reading it
// back. Item names come through a replaceable service table shared by the whole process.
enum : uint32_t {
  STYLE_ADDED = 0x30,
  CONFIRM_STYLE = 0x24300,
  CANCEL_STYLE = 0x22300,
  TEXT_STYLE = 0x300,
  BUTTON_CLASS_FLAGS = 2,
  TEXT_CONFIRM = 32,
  TEXT_CANCEL = 24,
  DIALOG_CLASS_ARG = 1,
};

// Indexed by reason. Reason 1 has no text, and reasons 6 to 9 share one, so using an item and
// dropping dye read the same.
const uint32_t REASON_TEXTS[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {
    78775, CONST_TEXT_NONE, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779};

const MarpServices DEFAULT_SERVICES = {
    .itemName =
        [](uint32_t item, uint32_t flags) -> const char16_t * {
          // An item that is 0 or fails validation gives no name; Create then puts an empty string
          // into the message.
          if (!item || !ItemCliValidate(item))
            return nullptr;
          const char16_t *name = nullptr, *description = nullptr;
          ItemCliGetNameTextEx(item, flags, 0, 0, &name, &description);
          return name;
        },
};
// The live table that Create asks for names. It starts as a copy, so replacing an entry leaves the
// defaults intact for a later restore.
MarpServices s_services = DEFAULT_SERVICES;

struct Dialog {
  // Set before Create runs, because the children are made under this frame.
  uint32_t m_frame = 0;
  uint32_t m_targetItemId = 0;
  // May differ from the target: the text names this item, while notifications and
  // MARP_MSG_GET_TARGET report the target.
  uint32_t m_nameItemId = 0;
  uint32_t m_removalReason = 0;
  // Null means never set, which keeps an agent of 0 distinct from no agent. The record owns both
  // buffers, and they are freed on FRAME_MSG_DESTROY.
  uint32_t *m_contextAgentId = nullptr;        // made when first set
  uint32_t *m_contextInventorySlot = nullptr;  // two words, made when first set
};

uint32_t MakeButton(uint32_t frame, uint32_t style, int32_t code, uint32_t text) {
  const uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc, nullptr, nullptr);
  // When creation fails the button gets no flags or caption and 0 is returned. Callers ignore the
  // result, since later code finds the buttons by child code.
  if (button) {
    FrameSetClassFlags(button, UiCtlBtnProc, BUTTON_CLASS_FLAGS, 0);
    CtlBtnSetCodedText(button, TextEncodeId(text));
  }
  return button;
}

void Create(Dialog *d, const MarpConfirmRemovalCreate *create) {
  ASSERT_MSG(create && create->targetItem, "targetItem");
  ASSERT_MSG(create && create->reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS,
             "reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS");
  if (create) {
    d->m_targetItemId = create->targetItem;
    // With target 40 and name item 41 the text names 41; with name item 0 it names 40.
    d->m_nameItemId = create->nameItem ? create->nameItem : create->targetItem;
    d->m_removalReason = create->reason;
  }
  MakeButton(d->m_frame, CONFIRM_STYLE, MARP_CHILD_CONFIRM, TEXT_CONFIRM);
  MakeButton(d->m_frame, CANCEL_STYLE, MARP_CHILD_CANCEL, TEXT_CANCEL);
  const char16_t *name = s_services.itemName(d->m_nameItemId, MARP_NAME_FLAGS);
  // The name goes in as an already coded argument, so it is decoded together with the message
  // around it.
  const std::u16string text = TextEncodeIdArgs(MarpRemovalReasonText(d->m_removalReason),
                                               TEXT_PARAM_CODED_FIRST, name ? name : u"", 0u);
  FrameCreate(d->m_frame, TEXT_STYLE, MARP_CHILD_TEXT, CtlTextMlProc, (void *)text.c_str(),
              nullptr);
}

void Close(Dialog *d, uint32_t notify) {
  uint32_t words[2] = {d->m_targetItemId, 0};
  // The parent may destroy the dialog while it handles the notification, which would free d. The
  // frame id is therefore copied first, d is not touched afterwards, and the frame is destroyed
  // only if it still exists.
  const uint32_t frame = d->m_frame;
  FrameNotifyParent(frame, notify, words, nullptr);
  if (FrameIsValid(frame))
    FrameDestroy(frame);
}

// A missing child counts as zero size, so the sums in Layout and Measure still work without it.
FramePoint Measured(uint32_t frame, FramePoint avail) {
  FramePoint size = {0, 0};
  if (frame)
    FrameMeasure(&size, frame, avail);
  return size;
}

struct Sizes {
  FramePoint text, confirm, cancel;
  float line;
};

// Layout and Measure both take their sizes from here, so for equal widths the height asked for
// matches the height laid out. Each child is measured against the full width.
Sizes MeasureChildren(const Dialog *d, float width) {
  return {Measured(FrameGetChild(d->m_frame, MARP_CHILD_TEXT), {width, 0}),
          Measured(FrameGetChild(d->m_frame, MARP_CHILD_CONFIRM), {width, 0}),
          Measured(FrameGetChild(d->m_frame, MARP_CHILD_CANCEL), {width, 0}),
          FrameGetFontHeight(d->m_frame)};
}

// The text along the top, a line below it the buttons at the right, the
// cancel button outermost.
void Layout(const Dialog *d, float w, float h) {
  // The y axis runs upward from the bottom edge. In a 300 by 120 window with text 20 high, a line
  // of 10 and buttons of 80 by 20, the text sits at y 100 and the buttons at y 70, with cancel at
  // x 220 and confirm at x 140.
  const Sizes s = MeasureChildren(d, w);
  if (uint32_t text = FrameGetChild(d->m_frame, MARP_CHILD_TEXT))
    FrameSetRect(text, {0, h - s.text.y}, {w, s.text.y});
  const float buttonsTop = h - s.text.y - s.line;
  if (uint32_t cancel = FrameGetChild(d->m_frame, MARP_CHILD_CANCEL))
    FrameSetRect(cancel, {w - s.cancel.x, buttonsTop - s.cancel.y}, s.cancel);
  if (uint32_t confirm = FrameGetChild(d->m_frame, MARP_CHILD_CONFIRM))
    FrameSetRect(confirm, {w - s.cancel.x - s.confirm.x, buttonsTop - s.confirm.y}, s.confirm);
}

FramePoint Measure(const Dialog *d, float w) {
  const Sizes s = MeasureChildren(d, w);
  // The buttons stand side by side, so their widths add up, but only the taller one counts towards
  // the height.
  return {std::max(s.text.x, s.confirm.x + s.cancel.x),
          s.text.y + s.line + std::max(s.confirm.y, s.cancel.y)};
}

int32_t Handle(Dialog *d, const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      FrameAddClass(d->m_frame, UiCtlDlgProc, DIALOG_CLASS_ARG);
      return result;
    }
    case FRAME_MSG_CLOSE_QUERY: {
      uint32_t words[2] = {d->m_targetItemId, 0};
      // Only reports the cancel; unlike Close, it leaves the frame standing.
      FrameNotifyParent(d->m_frame, MARP_NOTIFY_CANCELLED, words, nullptr);
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Notifications other than clicks go on to the default procedure. A click is consumed even
      // when its child code is neither button.
      if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICK)
        break;
      if (n->childCode == MARP_CHILD_CONFIRM)
        Close(d, MARP_NOTIFY_CONFIRMED);
      else if (n->childCode == MARP_CHILD_CANCEL)
        Close(d, MARP_NOTIFY_CANCELLED);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param)
        Layout(d, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      // The result goes through the caller's pointer, so without one nothing is measured.
      if (rec && rec->desired)
        *rec->desired = Measure(d, rec->availWidth);
      return 1;
    }
    case MARP_MSG_GET_TARGET:
      if (extra)
        *(uint32_t *)extra = d->m_targetItemId;
      return 1;
    case MARP_MSG_GET_AGENT:
      // Reading before MARP_MSG_SET_AGENT breaks the contract and asserts; the slot request below
      // has the same rule.
      ASSERT_MSG(d->m_contextAgentId, "m_contextAgentId");
      if (extra)
        *(uint32_t *)extra = d->m_contextAgentId ? *d->m_contextAgentId : 0;
      return 1;
    case MARP_MSG_GET_INVENTORY_SLOT:
      ASSERT_MSG(d->m_contextInventorySlot, "m_contextInventorySlot");
      if (extra) {
        auto *out = (uint32_t *)extra;
        out[0] = d->m_contextInventorySlot ? d->m_contextInventorySlot[0] : 0;
        out[1] = d->m_contextInventorySlot ? d->m_contextInventorySlot[1] : 0;
      }
      return 1;
    case MARP_MSG_SET_AGENT:
      // The buffer is allocated on the first set and overwritten by later ones, so the last agent
      // wins.
      if (!d->m_contextAgentId)
        d->m_contextAgentId = new uint32_t;
      *d->m_contextAgentId = (uint32_t)(uintptr_t)param;
      return 1;
    case MARP_MSG_SET_INVENTORY_SLOT:
      // A null slot is ignored and keeps whatever was stored before.
      if (!param)
        return 1;
      if (!d->m_contextInventorySlot)
        d->m_contextInventorySlot = new uint32_t[2];
      d->m_contextInventorySlot[0] = ((const uint32_t *)param)[0];
      d->m_contextInventorySlot[1] = ((const uint32_t *)param)[1];
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

uint32_t MarpRemovalReasonText(uint32_t reason) {
  // The bound check keeps an out-of-range reason from reading past the table: 9 gives the last
  // entry, 10 gives CONST_TEXT_NONE.
  return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS ? REASON_TEXTS[reason]
                                                      : (uint32_t)CONST_TEXT_NONE;
}

// Handles the messages that concern the record's lifetime itself and passes the rest to Handle
// once a record exists.
int32_t MarpConfirmRemovalProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Adds its bits to the style and keeps those already there.
      if (param)
        *((FrameBaseClassQuery *)param)->style |= STYLE_ADDED;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (Dialog *d = CtlRecordCreate<Dialog>(hdr)) {
        d->m_frame = hdr->frameId;
        // Here param points to a pointer to the creation data, hence the extra dereference.
        Create(d, (const MarpConfirmRemovalCreate *)(param ? *(void **)param : nullptr));
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // The context buffers are released with the record. Either may still be null, which delete
      // accepts, and the slot needs the array form to match its allocation.
      CtlRecordDestroy<Dialog>(hdr, [](Dialog *d) {
        delete d->m_contextAgentId;
        delete[] d->m_contextInventorySlot;
      });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Messages that arrive without a record get the default handling, so Handle can rely on d.
  Dialog *d = hdr->param ? CtlRecordGet<Dialog>(hdr) : nullptr;
  if (!d)
    return FrameDefProc(hdr, param, extra);
  return Handle(d, hdr, param, extra);
}

// Refers to the live table, so a later MarpSetServices shows through the reference.
const MarpServices &MarpSvc() {
  return s_services;
}

MarpServices MarpSetServices(const MarpServices *services) {
  MarpServices previous = s_services;
  // Starting from the defaults means that a null table, or a null member in one, ends with the
  // default entry. The old table is returned by value and can be passed back to restore it.
  s_services = DEFAULT_SERVICES;
  if (services && services->itemName)
    s_services.itemName = services->itemName;
  return previous;
}

const MarpServices *MarpDefaultServices() {
  return &DEFAULT_SERVICES;
}
