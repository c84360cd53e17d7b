// Frame records: creation, destruction, closing, and the frame API calls
// on the tree and the state word.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/frame/franchor.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcursor_internal.h"
#include "engine/frame/frfade_internal.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip_internal.h"

namespace {

// The record of a required frame id. Asserts "frameId" on 0.
Frame *Need(uint32_t frame) {
  if (!frame) {
    ASSERT_ALWAYS("frameId");
  }
  return FrameFromId(frame);
}

// 0 names the root.
Frame *NeedOrRoot(uint32_t frame) {
  return frame ? FrameFromId(frame) : FrameGetRoot();
}

Frame *NewRecord(Frame *parent, uint32_t style, int32_t childCode, const char16_t *controlName) {
  Frame *frame = new (MEM_ALLOC(sizeof(Frame), 0)) Frame;
  frame->state.m_owner = frame;
  frame->msg.Construct(frame, childCode);
  FramePlacementInit(frame);
  frame->relation.Init(frame, parent, childCode, controlName);
  frame->style = style;
  // Copied once at creation; the root has no parent to copy from and starts at 0.
  frame->textStyle = parent ? parent->textStyle : 0;
  FrameContentInit(frame);
  return frame;
}

void FreeRecord(Frame *frame) {
  frame->~Frame();
  MemFree(frame);
}

// Takes a frame down with its subtree: announces it, destroys the children, then the classes, then
// releases each layer and frees the memory. Handlers run along the way may destroy this same
// frame, so the id is kept in a local and tested after such steps. Once it is dead, the nested
// call has finished the work and the frame pointer must not be touched.
void DestroyRecord(Frame *frame) {
  if (!frame->state.Test(FRAME_STATE_CREATED)) {
    ASSERT_ALWAYS("frame->state.Test(FRAME_STATE_CREATED)");
  }
  uint32_t id = frame->msg.m_frameId;
  // Read before the bit is set, so that a nested destruction of the same frame does not announce
  // it a second time.
  bool wasDestroying = frame->state.Test(FRAME_STATE_DESTROYING) != 0;
  frame->state.Set(FRAME_STATE_DESTROYING, 0, 0);
  if (!wasDestroying)
    frame->msg.Notify(FRAME_NOTIFY_CHILD_DESTROYING, nullptr, nullptr);
  if (!CMsg::Validate(id))
    return;

  // Last child first; a handler may take this frame down meanwhile.
  while (Frame *child = frame->relation.GetRelative(FRAME_RELATION_LAST_CHILD, nullptr)) {
    // The recursion unlinks the child, which moves the loop on. Fetching the last child afresh
    // each turn also copes with handlers that add or destroy siblings.
    DestroyRecord(child);
    if (!CMsg::Validate(id))
      return;
  }

  frame->relation.DetachTopLevel();
  if (!CMsg::Validate(id))
    return;
  frame->msg.DestroyClasses();
  if (!CMsg::Validate(id))
    return;
  FrameKeyOnDestroy(frame);
  if (!CMsg::Validate(id))
    return;
  FrameCursorOnDestroy(frame);
  FrameFadeOnDestroy(frame);

  FrameMouseOnDestroy(frame);
  if (!CMsg::Validate(id))
    return;
  // The id is not tested again from here on, so nothing added below may run code that could
  // destroy this frame.
  FrameCancelCodedText(id);
  // Release in the record's order. The key, cursor, content and
  // render-cache layers release their share here as they come in.
  FrameTipRelease(frame);
  frame->timers.Destroy();
  frame->relation.Unlink();
  // A parent that follows its children's sizes hears of it; the frame
  // leaves the layout queue.
  FramePlacementDetach(frame);
  FrameNcOnDestroy(frame);
  frame->msg.Release();
  FrameMouseRelease(frame);
  FrameLayoutItemsRelease(frame);
  FrameContentRelease(frame);
  FreeRecord(frame);
}

}  // namespace

// ---- Creation and destruction ----------------------------------------------------

uint32_t FrameCreate(uint32_t parentId, uint32_t style, int32_t childCode, FrameProc proc,
                     void *createParam, const char16_t *controlName) {
  Frame *parent = NeedOrRoot(parentId);
  Frame *frame = NewRecord(parent, style, childCode, controlName);
  // Kept apart from the record, because after the class procedures have run only the id can tell
  // whether the record still exists.
  uint32_t id = frame->msg.m_frameId;
  FrameMouseOnCreate(frame);
  frame->msg.Initialize(proc, createParam);
  if (!CMsg::Validate(id))
    return 0;
  FrameKeyOnCreate(frame);
  // Must come before the notification and the created message: either handler may destroy the
  // frame, and DestroyRecord asserts this bit.
  frame->state.Set(FRAME_STATE_CREATED, 0, 0);
  frame->msg.Notify(FRAME_NOTIFY_CHILD_CREATED, nullptr, nullptr);
  if (CMsg::Validate(id))
    frame->msg.Send(FRAME_MSG_CREATED, nullptr, nullptr);
  // Returned even if one of the last two handlers destroyed the frame, so a non-zero result may
  // already be a dead id.
  return id;
}

Frame *FrameCreateRoot() {
  Frame *frame = NewRecord(nullptr, 0, 0, nullptr);
  frame->msg.Initialize(nullptr, nullptr);
  // Written straight into the word, so the layers that FrameState::Set informs hear nothing of it.
  frame->state.m_bits |= FRAME_STATE_CREATED;
  return frame;
}

uint32_t FrameDestroy(uint32_t frame) {
  if (!CMsg::Validate(frame))
    return 0;
  DestroyRecord(FrameFromId(frame));
  return 1;
}

void FrameDestroyChildren(uint32_t frame) {
  Frame *record = NeedOrRoot(frame);
  // Taken from the record because the argument may be 0 for the root, and 0 is never a live id.
  uint32_t id = record->msg.m_frameId;
  while (Frame *child = record->relation.GetRelative(FRAME_RELATION_LAST_CHILD, nullptr)) {
    DestroyRecord(child);
    if (!CMsg::Validate(id))
      return;
  }
}

// Asks the frame first and its parent second, and destroys the frame only if neither sets the veto
// word. A handler may also destroy the frame itself; that counts as closed and is tested before
// the veto, so it gives 1 even if the veto word was set.
uint32_t FrameCloseInternal(uint32_t frame) {
  Frame *record = Need(frame);
  uint32_t veto = 0;
  record->msg.Send(FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
  if (!CMsg::Validate(frame))
    return 1;
  if (veto)
    return 0;
  record->msg.Notify(FRAME_NOTIFY_CLOSING, nullptr, &veto);
  if (!CMsg::Validate(frame))
    return 1;
  if (veto)
    return 0;
  FrameDestroy(frame);
  return 1;
}

void FrameClose(uint32_t frame) {
  FrameCloseInternal(frame);
}

// ---- Queries ---------------------------------------------------------------------

bool FrameIsValid(uint32_t frame) {
  return CMsg::Validate(frame);
}

void FrameAssertValid(uint32_t frame) {
  // The lookup is made for its assert alone.
  FrameFromId(frame);
}

uint32_t FrameIsDestroying(uint32_t frame) {
  // Gives the bit itself, so a frame being destroyed yields 8, not 1.
  return Need(frame)->state.Test(FRAME_STATE_DESTROYING);
}

Frame *FrameGetRecord(uint32_t frame) {
  return Need(frame);
}

uint32_t FrameGetParent(uint32_t frame) {
  Frame *parent = Need(frame)->relation.GetParent();
  return parent ? parent->msg.m_frameId : 0;
}

uint32_t FrameGetChild(uint32_t parentId, int32_t childCode) {
  Frame *child = FrameFindChild(&NeedOrRoot(parentId)->relation, childCode);
  return child ? child->msg.m_frameId : 0;
}

uint32_t FrameGetRelative(uint32_t frame, uint32_t relation, uint32_t fromFrame) {
  Frame *record = NeedOrRoot(frame);
  const FrameRelation *from = fromFrame ? &FrameFromId(fromFrame)->relation : nullptr;
  Frame *result = record->relation.GetRelative(relation, from);
  return result ? result->msg.m_frameId : 0;
}

int32_t FrameGetCode(uint32_t frame) {
  return Need(frame)->msg.m_childCode;
}

bool FrameIsAncestor(uint32_t ancestor, uint32_t frame) {
  // Here 0 means no frame, which has no ancestor, while 0 as the ancestor means the root.
  if (!frame)
    return false;
  return NeedOrRoot(ancestor)->relation.IsAncestorOf(FrameFromId(frame));
}

// ---- Stacking --------------------------------------------------------------------

void FrameActivate(uint32_t frame) {
  Need(frame)->relation.Activate();
}

void FrameSetZOrder(uint32_t frame, int32_t layer) {
  Need(frame)->relation.SetSortKey(layer);
}

void FrameReorder(uint32_t frame, uint32_t where, uint32_t sibling) {
  Frame *record = Need(frame);
  record->relation.Reorder(where, sibling ? &FrameFromId(sibling)->relation : nullptr);
}

// ---- State -----------------------------------------------------------------------

int32_t FrameEnable(uint32_t frame, bool enable) {
  Frame *record = Need(frame);
  bool enabled = !record->state.Test(FRAME_STATE_DISABLED);
  // Without a change no message is sent and the current state is the result.
  if (enabled == enable)
    return enabled ? 1 : 0;
  // A toggle is enough, since the test above has shown that the bit is the opposite of what is
  // wanted: enabling turns 0x4114 into 0x4104.
  record->state.Set(0, 0, FRAME_STATE_DISABLED);
  // After a change the result is the class's answer, not the new state. The param slot carries the
  // flag itself, 0 or 1, and must not be dereferenced.
  return record->msg.Send(FRAME_MSG_ENABLE, (void *)(uintptr_t)enable, nullptr);
}

bool FrameIsEnabled(uint32_t frame) {
  return !Need(frame)->state.Test(FRAME_STATE_DISABLED);
}

bool FrameIsEffectivelyEnabled(uint32_t frame) {
  return Need(frame)->state.IsEnabledDeep();
}

int32_t FrameShow(uint32_t frame, bool show) {
  Frame *record = Need(frame);
  bool shown = !record->state.Test(FRAME_STATE_HIDDEN);
  if (shown == show)
    return shown ? 1 : 0;
  // Flipped before the message goes out, so a handler that asks FrameIsShown already gets the new
  // value.
  record->state.Set(0, 0, FRAME_STATE_HIDDEN);
  return record->msg.Send(FRAME_MSG_SHOW, (void *)(uintptr_t)show, nullptr);
}

bool FrameIsShown(uint32_t frame) {
  // Looks at this frame's own bit only, so a frame under a hidden parent still counts as shown.
  return !Need(frame)->state.Test(FRAME_STATE_HIDDEN);
}

bool FrameIsVisible(uint32_t frame) {
  return Need(frame)->state.IsVisibleDeep();
}

bool FrameHasFocus(uint32_t frame) {
  return Need(frame)->state.Test(FRAME_STATE_FOCUS) != 0;
}

bool FrameIsMouseOver(uint32_t frame) {
  return Need(frame)->state.Test(FRAME_STATE_MOUSE_OVER) != 0;
}

uint32_t FrameTestStyles(uint32_t frame, uint32_t mask) {
  // Gives the matching bits rather than a yes or no: style 0x60 with mask 0x30 yields 0x20, so one
  // match among several is enough to be non-zero.
  return Need(frame)->style & mask;
}

void FrameSetUserData(uint32_t frame, uint32_t value) {
  Need(frame)->userData = value;
}

uint32_t FrameGetUserData(uint32_t frame) {
  return Need(frame)->userData;
}
