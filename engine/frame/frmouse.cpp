// Mouse dispatch: the frame under the mouse, the mouse focus, implicit
// capture of presses, drag and drop, ephemeral frames, wheel and
// mouse-look.
//
// Every walk that sends messages either sets its nodes aside first or
// re-validates the frame after each message: a proc may destroy any frame,
// itself included, from inside any mouse message.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frcursor_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frtip_internal.h"

namespace {

// The frame that gets moves and presses. It follows the mouse while no button is held and stays
// put during a press.
Frame *s_focus;
// The enabled frame last found under the mouse, whichever element was hit; s_focus is set from it
// only when the hit element is 1.
Frame *s_nonclientFocus;
// The innermost ephemeral frame; outer ones are found again through its parents when it is
// destroyed.
Frame *s_ephemeral;
// Non-null exactly while a drag is running, which is how the rest of the code tests for one.
Frame *s_dragSource;
Frame *s_dragTarget;
uint32_t s_dragButton;
uint32_t s_dragMode;
uint32_t s_dragType;
// Points at s_dragCopy or straight at the caller's memory, which then has to stay valid until the
// drag ends.
const void *s_dragData;
void *s_dragCopy;  // owned copy of the drag's data, or null
int32_t s_dropAccepted;
// One node per held press, in press order. Each node is also in its frame's m_dispatchList,
// through a second link.
TList<MouseButtonNode> s_buttonNodes;
EventMousePayload s_lastMouseEvent;
// Asks FrameMouseUpdate to run the last event again, because frames may have changed under a mouse
// that has not moved.
bool s_mouseDirty;
bool s_mouseLook;
bool s_listsReady;

// The cursor layer: the system shape, the mouse focus's art, the position
// for the software cursor and the drag frame, and the show counter.
const FrameMouseCursorProcs CURSOR_LAYER = {
    FrameSelectSysCursor,
    // A frame without art of its own leaves the system cursor showing, so
    // that the non-client layer's resize shapes reach the screen.
    [](Frame *frame) { FrameActivateCursor(frame && frame->cursor ? frame->msg.m_frameId : 0); },
    [](const EventMousePayload *event) { FrameCursorOnMouseMove(event->x, event->y); },
    FrameDestroyDragFrame,
    FrameShowCursor,
};
// Stays non-null, as setting null procs restores CURSOR_LAYER; single entries may be null and are
// tested before use.
const FrameMouseCursorProcs *s_cursor = &CURSOR_LAYER;
const FrameMouseKeyProcs *s_keys;

void ListsReady() {
  // Called from both the FrameMouse constructor and the system's init, so it must not depend on
  // which runs first or reset a list in use.
  if (s_listsReady)
    return;
  s_buttonNodes.SetLinkOffset((int32_t)offsetof(MouseButtonNode, m_globalLink));
  s_listsReady = true;
}

uint32_t IdOf(const Frame *frame) {
  return frame ? frame->msg.m_frameId : 0;
}

bool Alive(uint32_t id) {
  return CMsg::Validate(id);
}

// Event positions are fractions of the screen: x = 0.5 on a root 800 wide gives 400.
FramePoint ToUi(float x, float y) {
  FramePoint root;
  FrameGetScreenSize(&root);
  return {x * root.x, y * root.y};
}

FramePoint ToFrame(const Frame *frame, float x, float y) {
  FramePoint p = FramePlacementScreenToClient(frame, ToUi(x, y));
  if (frame->style & FRAME_STYLE_NORM_COORDS)
    p = FramePlacementClientToNorm(frame, p);
  return p;
}

// The button must be below 3; Press and Release turn higher ones away before calling this.
uint32_t PurposeOfButton(uint32_t button) {
  static const uint32_t PURPOSES[3] = {MOUSE_FLAG_LEFT, MOUSE_FLAG_MIDDLE, MOUSE_FLAG_RIGHT};
  return PURPOSES[button];
}

bool Enabled(const Frame *frame) {
  return frame->state.IsEnabledDeep();
}

// ---- Focus switches ------------------------------------------------------------

// Shared by the mouse focus and the drag target.
void SwitchFocus(Frame **slot, Frame *next, uint32_t stateBit, uint32_t msgId) {
  ASSERT_MSG(*slot != next, "currFocus[0] != nextFocus");
  Frame *old = *slot;
  *slot = nullptr;
  // Taken before any message goes out, because the old frame's proc may destroy next and its
  // pointer could not be read then.
  uint32_t nextId = IdOf(next);
  if (old) {
    old->state.Set(0, stateBit, 0);
    old->msg.Send(msgId, nullptr, nullptr);
    // The old frame's proc may have set a focus of its own or destroyed next. In either case the
    // switch stops here, so the nested choice stands.
    if (next && (*slot || !Alive(nextId)))
      return;
  }
  *slot = next;
  if (next) {
    next->state.Set(stateBit, 0, 0);
    next->msg.Send(msgId, (void *)(uintptr_t)1, nullptr);
  }
}

void SetMouseFocus(Frame *frame) {
  uint32_t oldId = IdOf(s_focus);
  SwitchFocus(&s_focus, frame, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER);
  // Reads s_focus again instead of using frame, since the procs just called may have moved it, and
  // reports a destroyed old frame as 0.
  FrameMouseOverRec rec = {IdOf(s_focus), Alive(oldId) ? oldId : 0};
  CMsg::Broadcast(FRAME_MSG_MOUSE_OVER_FRAME, &rec, nullptr);
  if (s_cursor->setSource)
    s_cursor->setSource(s_focus);
}

void SetDragTarget(Frame *frame) {
  SwitchFocus(&s_dragTarget, frame, FRAME_STATE_DRAG_TARGET, FRAME_MSG_DRAG_HOVER);
}

void SetNonclientFocus(Frame *frame) {
  if (s_nonclientFocus)
    FrameNcLeave();
  s_nonclientFocus = frame;
  FrameNcTrack(frame);
}

// ---- Delivery --------------------------------------------------------------------

void Deliver(Frame *frame, uint32_t msgId, const EventMousePayload &event, bool inside) {
  FrameMouse &mouse = frame->mouse;
  if (msgId == FRAME_MSG_MOUSE_DOWN) {
    // A press is recorded before its message is sent, so a proc that destroys or disables the
    // frame finds the node and Cleanup can release it.
    MouseButtonNode *node = new (MEM_ALLOC(sizeof(MouseButtonNode), 0)) MouseButtonNode;
    node->button = event.value;
    node->frame = frame;
    s_buttonNodes.Link(node, LIST_LINK_BEFORE, nullptr);
    mouse.m_dispatchList.Link(node, LIST_LINK_BEFORE, nullptr);
    mouse.m_buttonState |= 1u << event.value;
  } else if (msgId == FRAME_MSG_MOUSE_UP) {
    // A release needs an earlier press on the same frame. The bit changes before the message: with
    // buttons 0 and 2 held, releasing 0 sends a state of 4.
    ASSERT_MSG(mouse.m_buttonState & (1u << event.value), "m_buttonState & (1 << evt.button)");
    mouse.m_buttonState &= ~(1u << event.value);
  }
  FrameMouseMsg msg;
  msg.button = event.value;
  msg.doubleClick = event.flag & 1;
  // These are movements already scaled by RelativeMove, not positions, so they must not be
  // converted to frame space.
  if (msgId == FRAME_MSG_MOUSE_LOOK_MOVE) {
    msg.x = event.x;
    msg.y = event.y;
  } else {
    FramePoint p = ToFrame(frame, event.x, event.y);
    msg.x = p.x;
    msg.y = p.y;
  }
  msg.inside = inside ? 1 : 0;
  msg.buttonState = mouse.m_buttonState;
  msg.modifiers = event.modifiers;
  uint32_t id = IdOf(frame);
  frame->msg.Send(msgId, &msg, nullptr);
  // The frame may have been destroyed by its own proc, so the notification goes out only if its id
  // is still valid.
  if (msgId == FRAME_MSG_MOUSE_DOWN && Alive(id))
    frame->msg.Notify(FRAME_NOTIFY_MOUSE, &msg, nullptr);
}

// The node was built with placement new in MEM_ALLOC memory, so it is destroyed by hand and then
// freed.
void FreeNode(MouseButtonNode *node) {
  node->~MouseButtonNode();  // leaves both lists
  MemFree(node);
}

// Only the target gets a pointer through which to accept the drop; the source sees just the
// current value.
void DeliverDrag(Frame *frame, uint32_t msgId, const EventMousePayload &event, bool toTarget) {
  FramePoint p = ToFrame(frame, event.x, event.y);
  FrameDragMsg msg = {p.x,
                      p.y,
                      s_dragType,
                      s_dragData,
                      s_dropAccepted,
                      toTarget ? &s_dropAccepted : nullptr,
                      event.modifiers,
                      event.flag & 1};
  frame->msg.Send(msgId, &msg, nullptr);
}

void SendToTarget(uint32_t msgId, const EventMousePayload &event) {
  ASSERT_MSG(s_dragTarget, "s_dragTarget");
  DeliverDrag(s_dragTarget, msgId, event, true);
}

void SendToSource(uint32_t msgId, const EventMousePayload &event) {
  ASSERT_MSG(s_dragSource, "s_dragSource");
  DeliverDrag(s_dragSource, msgId, event, false);
}

// Every press in press order. Each node is back in the list before visit
// sees it, so visit may free it and its messages may add or free others.
template <class Visit>
void WalkPresses(Visit visit) {
  // All nodes move to a local list and return one at a time. A press added by a message goes to
  // the global list and is not visited in this walk, and a node freed early simply leaves pending.
  TList<MouseButtonNode> pending;
  pending.SetLinkOffset((int32_t)offsetof(MouseButtonNode, m_globalLink));
  pending.Splice(&s_buttonNodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
  while (MouseButtonNode *node = pending.Head()) {
    s_buttonNodes.Link(node, LIST_LINK_BEFORE, nullptr);
    visit(node);
  }
}

// Message msgId once to every frame holding a button of the event, in
// press order.
void SendToHolders(uint32_t msgId, const EventMousePayload &event, Frame *under) {
  ASSERT_MSG(event.buttons, "evt.buttonState");
  // Ids already served, so that a frame holding two buttons gets one message, carrying the button
  // it was pressed with first.
  std::vector<uint32_t> served;
  WalkPresses([&](MouseButtonNode *node) {
    if (!(event.buttons & (1u << node->button)))
      return;
    Frame *frame = node->frame;
    uint32_t id = IdOf(frame);
    bool seen = false;
    for (uint32_t s : served)
      seen |= s == id;
    if (seen)
      return;
    served.push_back(id);
    EventMousePayload copy = event;
    copy.value = node->button;
    Deliver(frame, msgId, copy, frame == under);
  });
}

// ---- Drag ------------------------------------------------------------------------

void DragFinish(const EventMousePayload &event) {
  // The source hears of the end while the data and the accepted flag are still valid; only then is
  // the copy freed.
  if (s_dragSource)
    SendToSource(FRAME_MSG_DRAG_END, event);
  MemFree(s_dragCopy);
  s_dragCopy = nullptr;
  s_dragData = nullptr;
  s_dragSource = nullptr;
  if (s_cursor->endDrag)
    s_cursor->endDrag();
  // Cleared after s_dragSource, so the target's proc no longer finds a drag running when it is
  // told that the hover is over.
  if (s_dragTarget)
    SetDragTarget(nullptr);
  s_mouseDirty = true;
}

// Clearing the flag first lets the source see a cancelled drag as a drop that was not accepted.
void DragCancel(const EventMousePayload &event) {
  s_dropAccepted = 0;
  DragFinish(event);
}

// A press or release during a drag; true when it ended the drag.
bool DragEndTest(const EventMousePayload &event) {
  // Without FRAME_DRAG_CLICK the drag ends once its button is up; with it, once the button is
  // down. The comparison relies on that flag being 1.
  bool held = (event.buttons & (1u << s_dragButton)) != 0;
  if ((s_dragMode & FRAME_DRAG_CLICK) != (held ? 1u : 0u))
    return false;
  s_dropAccepted = 0;
  if (s_dragTarget) {
    uint32_t target = IdOf(s_dragTarget);
    // The target is asked again at the moment of the drop, since its answer to an earlier move may
    // be out of date.
    SendToTarget(FRAME_MSG_DRAG_OVER, event);
    // Its answer may also have destroyed the target or ended the hover, so both are checked before
    // the drop is sent.
    if (s_dropAccepted && Alive(target) && s_dragTarget)
      SendToTarget(FRAME_MSG_DROP, event);
  }
  DragFinish(event);
  return true;
}

// ---- The algorithms ----------------------------------------------------------------

// The frame under the mouse for purpose, whose tooltip becomes the active
// one; null when it is disabled.
Frame *Hover(const EventMousePayload &event, uint32_t purpose, uint32_t *element) {
  // The tooltip is activated before the enabled test, so a disabled frame can still show one
  // although it is not returned.
  Frame *under = FrameMouseHitTest(event.x, event.y, purpose, element);
  if (!s_mouseLook)
    FrameTipActivate(under);
  return under && Enabled(under) ? under : nullptr;
}

void Update(const EventMousePayload &event) {
  // Cleared first, so that a proc called below can mark the state dirty again for the next pass.
  s_mouseDirty = false;
  uint32_t element = 0;
  // While a drag runs, the normal focus and move messages are skipped; only the drag's target and
  // source hear of the mouse.
  if (s_dragSource) {
    Frame *target = Hover(event, MOUSE_FLAG_DROP, &element);
    if (target != s_dragTarget)
      SetDragTarget(target);
    s_dropAccepted = 0;
    if (s_dragTarget)
      SendToTarget(FRAME_MSG_DRAG_OVER, event);
    // The target's proc may have cancelled the drag, so the source is tested again.
    if (s_dragSource)
      SendToSource(FRAME_MSG_DRAG_MOVE, event);
    return;
  }
  Frame *under = Hover(event, MOUSE_FLAG_MOVE, &element);
  // With no button held the focus follows the mouse. Otherwise it stays where it is and the frames
  // holding buttons get the move, wherever the mouse is.
  if (!event.buttons) {
    if (under != s_nonclientFocus)
      SetNonclientFocus(under);
    // Element 1 alone gives a frame the mouse focus; on other elements just the non-client layer
    // tracks the mouse.
    Frame *want = element == 1 ? s_nonclientFocus : nullptr;
    if (want != s_focus)
      SetMouseFocus(want);
    if (s_focus)
      Deliver(s_focus, FRAME_MSG_MOUSE_MOVE, event, true);
  } else {
    SendToHolders(FRAME_MSG_MOUSE_MOVE, event, under);
  }
  if (s_nonclientFocus)
    FrameNcOnMove(event, under == s_nonclientFocus ? element : 0);
}

void Press(const EventMousePayload &event) {
  uint32_t n = event.value;
  if (n >= 3) {
    // Buttons 3 and 4 are passed on as keys 110 and 111; higher ones are dropped.
    if (s_keys && n < 5)
      s_keys->keyDown(n + 107, 0, event.modifiers);
    return;
  }
  // A press that ends a drag is used up and does not reach the frame under the mouse.
  if (s_dragSource && DragEndTest(event))
    return;
  uint32_t element = 0;
  Frame *under = FrameMouseHitTest(event.x, event.y, PurposeOfButton(n), &element);
  if (element) {
    ASSERT_MSG(under, "underMouse");
    uint32_t id = IdOf(under);
    // Activation comes before the enabled test and may run procs, so the frame is checked again by
    // id.
    under->relation.Activate();
    if (!Alive(id))
      under = nullptr;
  }
  // A press closes the ephemeral frame unless it lands on that frame, one of its descendants or
  // its parent.
  if (s_ephemeral && under != s_ephemeral && !s_ephemeral->relation.IsAncestorOf(under) &&
      under != s_ephemeral->relation.GetParent()) {
    uint32_t id = IdOf(under);
    FrameDestroy(IdOf(s_ephemeral));
    if (under && !Alive(id))
      under = nullptr;
  }
  // Only the first button of a group may move the focus: for button 2 the state must be exactly 4.
  // Later buttons go to the frame that got the first.
  if (event.buttons == (1u << n)) {
    if (under && !Enabled(under))
      under = nullptr;
    if (under != s_nonclientFocus)
      SetNonclientFocus(under);
    Frame *want = element == 1 ? s_nonclientFocus : nullptr;
    if (want != s_focus)
      SetMouseFocus(want);
  }
  if (s_focus)
    Deliver(s_focus, FRAME_MSG_MOUSE_DOWN, event, true);
  if (s_nonclientFocus)
    FrameNcOnPress(event, element);
}

void Release(const EventMousePayload &event) {
  // Reset even when no drag is running; DragEndTest asks the target afresh in any case.
  s_dropAccepted = 0;
  uint32_t n = event.value;
  if (n >= 3) {
    if (s_keys && n < 5)
      s_keys->keyUp(n + 107, 0, event.modifiers);
    return;
  }
  // The result is ignored on purpose of the flow below: a frame holding this button still needs
  // its release message after the drag has ended.
  if (s_dragSource)
    DragEndTest(event);
  uint32_t element = 0;
  Frame *under = FrameMouseHitTest(event.x, event.y, PurposeOfButton(n), &element);
  if (s_nonclientFocus)
    FrameNcOnRelease(event, under == s_nonclientFocus ? element : 0);
  WalkPresses([&](MouseButtonNode *node) {
    if (node->button != n)
      return;
    // The frame is read before the node is freed, and the node is freed before the message, so a
    // Cleanup run by the proc does not release the same press twice.
    Frame *frame = node->frame;
    FreeNode(node);
    Deliver(frame, FRAME_MSG_MOUSE_UP, event, frame == under);
  });
}

void Wheel(const EventMousePayload &event) {
  uint32_t element = 0;
  // The wheel goes to the frame under the mouse whatever has the focus, and event.value travels in
  // the message's button field.
  Frame *target = FrameMouseHitTest(event.x, event.y, MOUSE_FLAG_WHEEL, &element);
  if (!target || !Enabled(target))
    return;
  FramePoint p = ToFrame(target, event.x, event.y);
  FrameMouseMsg msg = {event.value, event.flag & 1, p.x, p.y, 1, target->mouse.m_buttonState,
                       event.modifiers};
  target->msg.Send(FRAME_MSG_MOUSE_WHEEL, &msg, nullptr);
}

void RelativeMove(const EventMousePayload &event) {
  EventMousePayload scaled = event;
  FramePoint root;
  FrameGetScreenSize(&root);
  scaled.x *= root.x;
  scaled.y *= root.y;
  ASSERT_MSG(scaled.buttons, "evt->buttonState");
  if (!scaled.buttons)
    return;
  // Only frames holding a button get these moves. With no frame given as the one under the mouse,
  // inside is 0.
  SendToHolders(FRAME_MSG_MOUSE_LOOK_MOVE, scaled, nullptr);
}

// ---- Event handlers ------------------------------------------------------------------

bool ReadEvent(const EventRecord *record, const void *payload, EventMousePayload *event) {
  ASSERT_MSG(record->bytes == sizeof(*event), "hdr.bytes == sizeof(*data)");
  if (record->bytes != sizeof(*event))
    return false;
  // Works on a copy, so the handlers do not depend on the payload while procs run.
  memcpy(event, payload, sizeof(*event));
  return true;
}

void OnPress(const EventRecord *record, const void *payload) {
  EventMousePayload event;
  if (ReadEvent(record, payload, &event))
    Press(event);
}

void OnRelease(const EventRecord *record, const void *payload) {
  EventMousePayload event;
  if (ReadEvent(record, payload, &event))
    Release(event);
}

void OnMove(const EventRecord *record, const void *payload) {
  EventMousePayload event;
  if (!ReadEvent(record, payload, &event))
    return;
  if (s_cursor->setPosition)
    s_cursor->setPosition(&event);
  Update(event);
  // Stored after Update, so a proc that starts or cancels a drag during this move works with the
  // previous event.
  s_lastMouseEvent = event;
}

void OnLeave(const EventRecord *, const void *) {
  // Only the mouse focus is dropped; held presses and the non-client focus stay as they are.
  if (s_focus)
    SetMouseFocus(nullptr);
}

void OnWheel(const EventRecord *record, const void *payload) {
  EventMousePayload event;
  if (ReadEvent(record, payload, &event))
    Wheel(event);
}

void OnRelative(const EventRecord *record, const void *payload) {
  EventMousePayload event;
  if (ReadEvent(record, payload, &event))
    RelativeMove(event);
}

// {0} relative mode entered, {1} left.
void OnMouseMode(const EventRecord *record, const void *payload) {
  // A payload too short to hold a mode counts as leaving relative mode.
  uint32_t mode = 1;
  if (record->bytes >= sizeof(mode))
    memcpy(&mode, payload, sizeof(mode));
  bool look = mode == 0;
  // Repeated modes are ignored, which keeps the cursor's show and hide calls in pairs.
  if (look == s_mouseLook)
    return;
  s_mouseLook = look;
  if (s_cursor->show)
    s_cursor->show(!look);
  if (look)
    FrameTipActivate(nullptr);
  else
    s_mouseDirty = true;
}

struct Handler {
  uint32_t id;
  EventProc proc;
};

// Init and shutdown both walk this table, so an event added here is registered and unregistered
// alike.
const Handler HANDLERS[] = {
    {EVENT_MOUSE_MOVE_RELATIVE, OnRelative}, {EVENT_MOUSE_DOWN, OnPress},
    {EVENT_MOUSE_LEAVE, OnLeave},            {EVENT_MOUSE_MOVE, OnMove},
    {EVENT_MOUSE_UP, OnRelease},             {EVENT_MOUSE_WHEEL, OnWheel},
    {EVENT_MOUSE_MODE, OnMouseMode},
};

// Presses still held by a frame that is disabled or going away.
void Cleanup(Frame *frame) {
  uint32_t id = IdOf(frame);
  // Takes the head afresh each time, because the release message may free further nodes or destroy
  // the frame.
  while (MouseButtonNode *node = frame->mouse.m_dispatchList.Head()) {
    ASSERT_MSG(node->frame == frame, "node->frame == Frame::FromMouse(this)");
    // No real release took place, so one is made up from the last event's position and the node's
    // button, with inside 0.
    EventMousePayload event = s_lastMouseEvent;
    event.value = node->button;
    FreeNode(node);
    Deliver(frame, FRAME_MSG_MOUSE_UP, event, false);
    if (!Alive(id))
      return;
  }
  // The drag goes first: cancelling it normally clears s_dragTarget too, and the next test handles
  // a frame that was only the target.
  if (s_dragSource == frame)
    DragCancel(s_lastMouseEvent);
  if (s_dragTarget == frame)
    SetDragTarget(nullptr);
  if (s_focus == frame)
    SetMouseFocus(nullptr);
  if (s_nonclientFocus == frame) {
    FrameNcLeave();
    s_nonclientFocus = nullptr;
  }
}

}  // namespace

// ---- Frame part and hooks ----------------------------------------------------------

FrameMouse::FrameMouse() {
  ListsReady();
  // Uses m_frameLink where the global list uses m_globalLink, which is what lets one node be in
  // both.
  m_dispatchList.SetLinkOffset((int32_t)offsetof(MouseButtonNode, m_frameLink));
  s_mouseDirty = true;
}

void FrameMouseOnCreate(Frame *frame) {
  if (!(frame->style & FRAME_STYLE_EPHEMERAL))
    return;
  // An ephemeral frame created inside the current one leaves it open and becomes the innermost;
  // any other replaces it.
  if (s_ephemeral && s_ephemeral != frame && !s_ephemeral->relation.IsAncestorOf(frame))
    FrameDestroy(IdOf(s_ephemeral));
  s_ephemeral = frame;
}

void FrameMouseOnStateChange(Frame *frame, uint32_t newState, uint32_t changed) {
  if (frame->state.VisibilityFlipped(newState, changed))
    s_mouseDirty = true;
  // True only when the disabled bit has just been set, so other changes to a disabled frame do not
  // clean up again.
  if (changed & newState & FRAME_STATE_DISABLED)
    Cleanup(frame);
}

void FrameMouseOnDestroy(Frame *frame) {
  if (s_ephemeral == frame) {
    s_ephemeral = nullptr;
    // Falls back to the nearest ephemeral ancestor, so that nested ones close one level at a time.
    for (Frame *up = frame->relation.GetParent(); up; up = up->relation.GetParent()) {
      if (up->style & FRAME_STYLE_EPHEMERAL) {
        s_ephemeral = up;
        break;
      }
    }
  }
  Cleanup(frame);
}

void FrameMouseRelease(Frame *frame) {
  // FrameMouseOnDestroy has to run before this; the checks make sure that no static still points
  // at the frame.
  ASSERT_MSG(!frame->mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
  ASSERT_MSG(frame != s_dragSource, "Frame::FromMouse(this) != s_dragSource");
  ASSERT_MSG(frame != s_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
  ASSERT_MSG(frame != s_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
  ASSERT_MSG(frame != s_focus, "Frame::FromMouse(this) != s_focus");
  ASSERT_MSG(frame != s_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
  ASSERT_MSG(!frame->mouse.m_buttonState, "!m_buttonState");
  s_mouseDirty = true;
}

// ---- Passes ------------------------------------------------------------------------

void FrameMouseSystemInit() {
  ListsReady();
  s_focus = s_nonclientFocus = s_ephemeral = s_dragSource = s_dragTarget = nullptr;
  s_dropAccepted = 0;
  s_lastMouseEvent = EventMousePayload{};
  s_mouseDirty = false;
  s_mouseLook = false;
  for (const Handler &h : HANDLERS)
    EventHandlerRegister(h.id, h.proc, 0);
  FrameKeySetEscapeProc(FrameMouseTakeEscape);
}

void FrameMouseSystemShutdown() {
  // The handlers can be removed only while an event context is active.
  if (EventContextGetActive()) {
    for (const Handler &h : HANDLERS)
      EventHandlerUnregister(h.id, h.proc);
  }
  s_mouseLook = false;
  FrameKeySetEscapeProc(nullptr);
}

void FrameMouseUpdate() {
  if (s_mouseDirty)
    Update(s_lastMouseEvent);
}

void FrameMouseMarkDirty() {
  s_mouseDirty = true;
}

bool FrameMouseTakeEscape(uint32_t osKey) {
  if (osKey != 9)
    return false;
  // One key press undoes one thing: a running drag first, otherwise the innermost ephemeral frame.
  // True means that the key was used.
  if (s_dragSource) {
    DragCancel(s_lastMouseEvent);
    return true;
  }
  if (s_ephemeral) {
    FrameDestroy(IdOf(s_ephemeral));
    return true;
  }
  return false;
}

Frame *FrameMouseHitTest(float x, float y, uint32_t purpose, uint32_t *element) {
  ASSERT_MSG(element, "element");
  *element = 0;
  if (std::isinf(x) || std::isinf(y) || std::isnan(x) || std::isnan(y))
    return nullptr;
  FramePoint p = ToUi(x, y);
  const Frame *const *frames;
  uint32_t count = FrameCacheGetOrder(&frames);
  // The order may be rebuilt by a proc answering the hit test: keep ids.
  std::vector<uint32_t> ids(count);
  for (uint32_t i = 0; i < count; ++i)
    ids[i] = IdOf(frames[i]);
  // Runs from the end of the order, so a later frame wins over an earlier one at the same point.
  for (uint32_t i = count; i-- > 0;) {
    if (!Alive(ids[i]))
      continue;
    Frame *frame = FrameFromId(ids[i]);
    // All bits of purpose must be set, not just one of them.
    if ((frame->mouse.m_flags & purpose) == purpose) {
      uint32_t hit = FramePlacementHitTest(frame, p);
      if (hit && Alive(ids[i])) {
        *element = hit;
        return frame;
      }
      if (!Alive(ids[i]))
        continue;
    }
    // A modal frame ends the search even when it was missed or lacks the flags, so nothing earlier
    // in the order can be hit.
    if (frame->style & FRAME_STYLE_MODAL)
      return nullptr;
  }
  return nullptr;
}

void FrameMouseSetCursorProcs(const FrameMouseCursorProcs *procs) {
  s_cursor = procs ? procs : &CURSOR_LAYER;
}

const FrameMouseCursorProcs *FrameMouseDefaultCursorProcs() {
  return &CURSOR_LAYER;
}

const FrameMouseCursorProcs *FrameMouseGetCursorProcs() {
  return s_cursor;
}

void FrameMouseSetKeyProcs(const FrameMouseKeyProcs *procs) {
  s_keys = procs;
}

// ---- The frame API -------------------------------------------------------------------

void FrameSetMouseFlags(uint32_t frame, uint32_t set, uint32_t clear) {
  ASSERT_MSG(frame, "frameId");
  FrameMouse &mouse = FrameFromId(frame)->mouse;
  // A bit in both set and clear ends up set: flags 3 with set 4 and clear 1 become 6.
  mouse.m_flags = set | (mouse.m_flags & ~clear);
}

uint32_t FrameGetMouseFlags(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  return FrameFromId(frame)->mouse.m_flags;
}

uint32_t FrameGetMouseFocus() {
  return IdOf(s_focus);
}

void FrameDragBegin(uint32_t sourceFrame, uint32_t button, uint32_t mode, uint32_t type,
                    const void *data, uint32_t dataBytes) {
  ASSERT_MSG(sourceFrame, "sourceFrameId");
  Frame *source = FrameFromId(sourceFrame);
  ASSERT_MSG(source, "sourceFrame");
  ASSERT(button < 3);
  // Cancelling the running drag sends messages that may destroy the new source, so it is checked
  // again by id.
  if (s_dragSource) {
    DragCancel(s_lastMouseEvent);
    if (!Alive(sourceFrame))
      return;
  }
  s_dragButton = button;
  s_dragMode = mode;
  s_dragType = type;
  s_dragSource = source;
  // Stays -1 until the first pass over a possible target resets it to 0.
  s_dropAccepted = -1;
  if (dataBytes) {
    ASSERT(data);
    s_dragCopy = MEM_ALLOC(dataBytes, 0);
    memcpy(s_dragCopy, data, dataBytes);
    s_dragData = s_dragCopy;
  } else {
    s_dragData = data;
  }
  if (s_focus != source)
    SetMouseFocus(source);
  // The focus change may have cancelled the drag. If not, the pass runs at once, so a target is
  // found without waiting for a move.
  if (s_dragSource)
    Update(s_lastMouseEvent);
}

void FrameDragCancel() {
  if (s_dragSource)
    DragCancel(s_lastMouseEvent);
}

uint32_t FrameGetDragSource() {
  // Mouse-look hides the source from callers, but the drag itself goes on.
  return s_mouseLook ? 0 : IdOf(s_dragSource);
}

void FrameBeginMouseLook(uint32_t button) {
  if (EventIsPlayback())
    return;
  EventCaptureMouse(button);
}

bool FrameIsMouseLook() {
  return s_mouseLook;
}
