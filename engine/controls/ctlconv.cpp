// The default procs of controls and dialogs, the focus walk they share,
// and the layout steps of instance records.
#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"

namespace {

// Compared with the key field of the key-down record in CtlDefProc.
constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t MOD_SHIFT = 4;

// Accept callback of the focus walks. Returning true ends the walk, so the focus goes to the first
// tab stop met.
bool FocusIfTabStop(uint32_t frame, void *) {
  if (!FrameTestStyles(frame, CTL_STYLE_TABSTOP))
    return false;
  FrameSetFocus(frame);
  return true;
}

bool IsDialog(uint32_t frame) {
  return frame && FrameHasClass(frame, CtlDefDlgProc);
}

// State one walk shares through its recursion. The two relations must match: first child goes with
// next, last child with previous.
struct Walk {
  uint32_t enter;  // relation entering a frame
  uint32_t next;   // relation moving on
  CtlWalkAcceptProc accept;
  void *user;
  // Tells a false that means "back at the start" from one that means "nothing accepted here", so
  // callers test it after a failed search.
  bool stopped;  // came back to the start
};

// The accept callback comes last because it may act, as FocusIfTabStop does; it must not run on a
// hidden or disabled frame.
bool Candidate(uint32_t frame, Walk *walk) {
  return FrameHasClass(frame, CtlDefProc) && FrameIsEffectivelyEnabled(frame) &&
         FrameIsVisible(frame) && walk->accept(frame, walk->user);
}

// The children of frame in walk order, each subtree before its root; true
// when accepted. Reaching stop ends the whole walk.
bool SearchChildren(uint32_t frame, uint32_t stop, Walk *walk);

bool SearchSubtree(uint32_t frame, uint32_t stop, Walk *walk) {
  if (frame == stop) {
    walk->stopped = true;
    return false;
  }
  if (SearchChildren(frame, stop, walk) || walk->stopped)
    return !walk->stopped;
  // The frame itself is tried after its children. An accept call on one of them may have destroyed
  // it, hence the validity test.
  return FrameIsValid(frame) && Candidate(frame, walk);
}

bool SearchChildren(uint32_t frame, uint32_t stop, Walk *walk) {
  for (uint32_t child = FrameGetRelative(frame, walk->enter, 0); child;) {
    // The next sibling first: accept may change the tree.
    uint32_t after = FrameGetRelative(frame, walk->next, child);
    if (SearchSubtree(child, stop, walk))
      return true;
    if (walk->stopped)
      return false;
    child = after;
  }
  return false;
}

// The first child itself may be chosen, as the start is not skipped. A dialog without children
// passes 0 and the walk returns at once.
void DialogFocusFirst(uint32_t dialog) {
  CtlFocusWalk(FrameGetRelative(dialog, FRAME_RELATION_FIRST_CHILD, 0), 0, FocusIfTabStop,
               nullptr);
}

void EnableChildren(uint32_t frame, bool enable) {
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    // Skips the child's whole subtree too, since the recursion below is not reached.
    if (FrameTestStyles(child, CTL_STYLE_OWN_ENABLE))
      continue;
    FrameEnable(child, enable);
    EnableChildren(child, enable);
  }
}

}  // namespace

// Searches outward from start: following siblings with their subtrees, then the parent's siblings,
// up to a dialog, where it wraps. With controls 1, 2, 3 and a group of g1 and g2, going on from 3
// gives g1, and from g2 it climbs to the group, finds no sibling and wraps to 1.
void CtlFocusWalk(uint32_t start, uint32_t flags, CtlWalkAcceptProc accept, void *user) {
  if (!start)
    return;
  bool back = (flags & CTL_WALK_BACKWARD) != 0;
  Walk walk = {back ? FRAME_RELATION_LAST_CHILD : FRAME_RELATION_FIRST_CHILD,
               back ? FRAME_RELATION_PREV_CHILD : FRAME_RELATION_NEXT_CHILD, accept, user, false};
  if (!(flags & CTL_WALK_SKIP_START) && SearchSubtree(start, 0, &walk))
    return;
  uint32_t p = start;
  for (;;) {
    uint32_t c = FrameGetParent(p);
    if (!c)
      return;
    uint32_t f = FrameGetRelative(c, walk.next, p);
    if (!f) {
      // Only a dialog wraps. Any other parent is climbed out of.
      if (!IsDialog(c)) {
        p = c;
        continue;
      }
      // Wrap around inside the dialog.
      f = FrameGetRelative(c, walk.enter, 0);
      ASSERT_MSG(f, "frameId");
      if (!f)
        return;
    }
    // A lone control meets itself after the wrap, and the focus stays put.
    if (f == start)
      return;
    // The walk also stops when start lies inside f, as when the wrap returns to the group it set
    // out from.
    if (SearchChildren(f, start, &walk) || walk.stopped)
      return;
    if (Candidate(f, &walk))
      return;
    p = f;
  }
}

int32_t CtlDefProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
      // The draw step's own background is the control's to draw, not the
      // base frame class's.
      if (param && ((const FrameContentRequest *)param)->kind == 0)
        return 0;
      break;
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = FrameBaseProc;
      break;
    }
    case FRAME_MSG_CREATE:
      ASSERT_MSG(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
      break;
    case FRAME_MSG_KEY_DOWN: {
      auto *key = (const FrameKeyRec *)param;
      uint32_t dialog = FrameGetParent(hdr->frameId);
      while (dialog && !IsDialog(dialog))
        dialog = FrameGetParent(dialog);
      if (!dialog || key->key != KEY_TAB)
        break;
      // Exact matches: Shift together with another modifier moves nothing.
      if (key->modifiers == 0)
        CtlFocusWalk(hdr->frameId, CTL_WALK_SKIP_START, FocusIfTabStop, nullptr);
      else if (key->modifiers == MOD_SHIFT)
        CtlFocusWalk(hdr->frameId, CTL_WALK_SKIP_START | CTL_WALK_BACKWARD, FocusIfTabStop,
                     nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_DOWN:
      if (((const FrameMouseMsg *)param)->button == 0 &&
          (hdr->style & CTL_STYLE_TABSTOP))
        FrameSetFocus(hdr->frameId);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CtlDefDlgProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_ACTIVATE:
      // Activation leaves the focus alone when it is already inside the dialog.
      if (param && !FrameIsAncestor(frame, FrameGetFocus()))
        DialogFocusFirst(frame);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (!FrameIsAncestor(frame, FrameGetFocus()))
        DialogFocusFirst(frame);
      break;
    case FRAME_MSG_CREATE:
      ASSERT_MSG(FrameHasClass(frame, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
      break;
    case FRAME_MSG_ENABLE:
      EnableChildren(frame, param != nullptr);
      break;
    case FRAME_MSG_FOCUS:
      if (param) {
        DialogFocusFirst(frame);
        // No tab stop took the focus, so it is cleared rather than left on the dialog.
        if (FrameGetFocus() == frame)
          FrameSetFocus(0);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
