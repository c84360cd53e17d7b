// Frame relations: the tree, the lookup tables by child code and control
// name, the popup stack and the overlay list; and the state word.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_internal.h"

namespace {

// Keeps every frame's place in the tree and answers lookups by parent, child code or name. Init
// links a relation into its parent's child list and depth list and into the tables, and Unlink
// undoes it; a popup or overlay must go through DetachTopLevel before Unlink. The popup stack
// decides who is told about activation, and those messages can destroy frames, so ids are checked
// again after sending. Changes to the order go through FrameCacheInvalidateOrder, which
// FrameState::Set also uses when visibility flips.
typedef THashTable<FrameRelation::CodeNode, FrameRelation::KeyCode> CodeTable;
typedef THashTable<FrameRelation::NameNode, FrameRelation::NameKey> NameTable;

// Every frame by (parent, child code); its full list is in creation order,
// so its head is the root.
CodeTable s_codeTable;
// Named frames by (parent, name hash); only the first of a name enters.
NameTable s_nameTable;
bool s_tablesReady;

// Bottom to top; the last entry is the active popup.
TArray<FrameRelation *> s_popups{8};
// In the order the frames were attached; unlike popups, overlays are never raised.
TArray<FrameRelation *> s_overlays{8};

// Frame ids rather than pointers; 0 means there is none.
uint32_t s_tipFrame;
uint32_t s_dragFrame;
uint32_t s_orderSerial;

// The tables need their link offsets before first use, so Init and the lookups call this first.
// The offsets are measured on two throwaway nodes.
void TablesReady() {
  if (s_tablesReady)
    return;
  FrameRelation::CodeNode code;
  FrameRelation::NameNode name;
  s_codeTable.SetLinkOffset((uint32_t)((char *)&code.m_link - (char *)&code), 8);
  s_nameTable.SetLinkOffset((uint32_t)((char *)&name.m_link - (char *)&name), 8);
  s_tablesReady = true;
}

// The key's eight bytes: the parent folded to 32 bits, then the value.
uint32_t HashKey8(const FrameRelation *parent, uint32_t value) {
  uintptr_t p = (uintptr_t)parent;
  // Widening to 64 bits first keeps the shift by 32 defined where pointers have 32 bits.
  uint32_t words[2] = {(uint32_t)p ^ (uint32_t)((uint64_t)p >> 32), value};
  return HashBytes(words, sizeof(words));
}

// Meaningful only for nodes taken from a sibling list: the root has no parent either, but it sits
// in no such list.
bool IsMarker(const FrameRelation *rel) {
  return !rel->m_keyCode.m_parent;
}

template <class T>
T *Tail(const TList<T> &list) {
  // The list is a ring through its terminator, so the link before it is the last node's; an empty
  // list's terminator points at itself. The offset turns the link back into its node.
  CBaseLink *link = list.m_terminator.m_prevLink;
  if (link == &list.m_terminator)
    return nullptr;
  return (T *)((uintptr_t)link - (uintptr_t)(intptr_t)list.m_linkOffset);
}

// Skips markers from node on, in the direction of travel.
FrameRelation *SkipMarkers(const TList<FrameRelation> &list, FrameRelation *node, bool forward) {
  while (node && IsMarker(node))
    node = forward ? list.Next(node) : list.Prev(node);
  return node;
}

int32_t Find(const TArray<FrameRelation *> &array, const FrameRelation *rel) {
  for (uint32_t i = 0; i < array.Count(); ++i) {
    if (array[i] == rel)
      return (int32_t)i;
  }
  return -1;
}

// The target index counts after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
void MoveTo(TArray<FrameRelation *> *array, uint32_t from, uint32_t to) {
  FrameRelation *rel = (*array)[from];
  array->DeleteOrdered(from);
  array->Insert(rel, to);
}

// The receiver may destroy frames or change the popup stack, so callers must look up again
// whatever they use afterwards.
void SendActivate(FrameRelation *rel, uintptr_t active) {
  rel->m_frame->msg.Send(FRAME_MSG_ACTIVATE, (void *)active, nullptr);
}

bool IsTip(const FrameRelation *rel) {
  return s_tipFrame && rel->m_frame->msg.m_frameId == s_tipFrame;
}

bool IsDrag(const FrameRelation *rel) {
  return s_dragFrame && rel->m_frame->msg.m_frameId == s_dragFrame;
}

// Raises node among the popups: the tooltip goes on top, the drag frame
// right below the tooltip, any other popup above the first ordinary popup
// from the top. Message 2 with 1 to node afterwards.
void PopupRaise(FrameRelation *node) {
  int32_t at = Find(s_popups, node);
  if (at < 0)
    return;  // destroyed by the deactivation
  uint32_t count = s_popups.Count();
  uint32_t from = (uint32_t)at;
  uint32_t to = from;
  if (IsTip(node)) {
    to = count - 1;
  } else if (IsDrag(node)) {
    to = count - 1;
    if (to != from && IsTip(s_popups[to]))
      --to;
  } else {
    // The slot allows for node's own removal. With A, B, C, tip and node A, C is found at 2 and A
    // goes to 2, giving B, C, A, tip. With A, B, tip, C and node C, B is found at 1 and C goes to
    // 2, right above it.
    for (uint32_t i = count; i-- > 0;) {
      FrameRelation *rel = s_popups[i];
      if (rel == node || IsTip(rel) || IsDrag(rel))
        continue;
      to = i < from ? i + 1 : i;
      break;
    }
  }
  if (to != from) {
    MoveTo(&s_popups, from, to);
    FrameCacheInvalidateOrder();
  }
  uint32_t id = node->m_frame->msg.m_frameId;
  if (CMsg::Validate(id))
    SendActivate(node, 1);
}

// The top popup, when there is one, is told it lost activation (even when
// it is node itself); then node, if any, is raised.
void PopupActivate(FrameRelation *node) {
  if (s_popups.Count()) {
    // Read before sending, because the message may destroy node and its m_frame could then no
    // longer be followed.
    uint32_t nodeId = node ? node->m_frame->msg.m_frameId : 0;
    SendActivate(*s_popups.Top(), 0);
    if (node && !CMsg::Validate(nodeId))
      return;
  }
  if (node)
    PopupRaise(node);
}

}  // namespace

// ---- Keys ------------------------------------------------------------------------

uint32_t FrameRelation::KeyCode::GetHash() const {
  return HashKey8(m_parent, (uint32_t)code);
}

uint32_t FrameRelation::NameKey::GetHash() const {
  return HashKey8(m_parent, hash);
}

// ---- Relation --------------------------------------------------------------------

FrameRelation::FrameRelation() {
  // Children are chained through links inside their own relations, and the offset of a link is the
  // same in each relation, so this object can supply it.
  m_childList.SetLinkOffset((int32_t)((char *)&m_childLink - (char *)this));
  m_depthList.SetLinkOffset((int32_t)((char *)&m_depthLink - (char *)this));
  // Lets a table hit lead back to the relation that owns the key.
  m_keyCode.m_owner = this;
  m_nameKey.m_owner = this;
}

FrameRelation::~FrameRelation() {
  // A marker leaves whatever list it still sits in through its links.
  m_childList.UnlinkAll();
  m_depthList.UnlinkAll();
}

void FrameRelation::Init(Frame *frame, Frame *parent, int32_t code, const char16_t *name) {
  TablesReady();
  m_frame = frame;
  FrameRelation *parentRel = parent ? &parent->relation : nullptr;
  m_keyCode.m_parent = parentRel;
  m_keyCode.code = code;
  m_nameKey.m_parent = parentRel;
  m_nameKey.hash = name ? StrHashI(name) : 0;
  m_sortKey = 0;
  if (!parentRel) {
    // Only one root may exist, and it must be created before any other frame, because FrameGetRoot
    // takes the table's head.
    ASSERT_MSG(!s_codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
  } else {
    parentRel->m_childList.Link(this, LIST_LINK_BEFORE, nullptr);
    // Depth insertion: before the first sibling with a greater key.
    FrameRelation *next = SkipMarkers(parentRel->m_depthList, parentRel->m_depthList.Head(), true);
    // Equal keys are passed over, so a new frame follows its equals: with keys 0, 0, 5 a new 0
    // goes in third.
    while (next && next->m_sortKey <= m_sortKey)
      next = SkipMarkers(parentRel->m_depthList, parentRel->m_depthList.Next(next), true);
    parentRel->m_depthList.Link(this, LIST_LINK_BEFORE, next);
  }
  s_codeTable.HashAdd(&m_keyCode, m_keyCode.GetHash());
  // A later sibling with the same name stays out of the table and keeps m_named unset, so its
  // Unlink leaves the first one's entry alone.
  if (name && !s_nameTable.Find(m_nameKey)) {
    s_nameTable.HashAdd(&m_nameKey, m_nameKey.GetHash());
    m_named = true;
  }
}

// A marker is a place holder in a sibling list. The null parent is what IsMarker tests, and walks
// skip it because it has no frame to return.
void FrameRelation::InitMarker() {
  m_keyCode.m_parent = nullptr;
  m_keyCode.code = 0;
  m_nameKey.m_parent = nullptr;
  m_nameKey.hash = 0;
  m_sortKey = 0;
  m_frame = nullptr;
}

void FrameRelation::AttachTopLevel(uint32_t style) {
  ASSERT_MSG(!((style & FRAME_STYLE_POPUP) && (style & FRAME_STYLE_OVERLAY)),
             "A frame cannot be both a popup and an overlay.");
  if (style & FRAME_STYLE_POPUP) {
    // The old top is told before the new popup joins the stack.
    uint32_t id = m_frame->msg.m_frameId;
    if (s_popups.Count())
      SendActivate(*s_popups.Top(), 0);
    // The message may have destroyed this very frame; it must not join the stack then.
    if (!CMsg::Validate(id))
      return;
    s_popups.Add(this);
    // Starts from the top slot just added, moves below the tooltip or drag frame if needed, and
    // sends the activation.
    PopupRaise(this);
  } else if (style & FRAME_STYLE_OVERLAY) {
    s_overlays.Add(this);
  }
}

void FrameRelation::DetachTopLevel() {
  uint32_t style = m_frame->style;
  if (style & FRAME_STYLE_POPUP) {
    int32_t at = Find(s_popups, this);
    ASSERT_MSG(at >= 0, "thisNode");
    if ((uint32_t)at == s_popups.Count() - 1) {
      // This popup is still on the stack, so it gets the deactivation itself, and the one below is
      // raised over it. With A, B and B leaving, the stack becomes B, A, and A is told it is
      // active.
      PopupActivate(at > 0 ? s_popups[(uint32_t)at - 1] : nullptr);
      // The raise and its messages may have moved or removed this entry, so the old index is
      // stale.
      at = Find(s_popups, this);
    }
    if (at >= 0) {
      s_popups.DeleteOrdered((uint32_t)at);
      FrameCacheInvalidateOrder();
    }
  } else if (style & FRAME_STYLE_OVERLAY) {
    int32_t at = Find(s_overlays, this);
    ASSERT_MSG(at >= 0, "thisNode");
    s_overlays.DeleteOrdered((uint32_t)at);
    FrameCacheInvalidateOrder();
  }
}

// Takes the relation out of the tables and its parent's lists. The asserts hold the caller to the
// order: DetachTopLevel must have run already.
void FrameRelation::Unlink() {
  FrameRelation *parent = m_keyCode.m_parent;
  if (parent) {
    ASSERT(m_childLink.IsLinked());
    ASSERT(m_depthLink.IsLinked());
  }
  ASSERT_MSG(Find(s_overlays, this) < 0, "!s_overlayTable.Find(this)");
  ASSERT_MSG(Find(s_popups, this) < 0, "!s_popupTable.Find(this)");
  if (m_named) {
    s_nameTable.Unlink(&m_nameKey);
    m_named = false;
  }
  s_codeTable.Unlink(&m_keyCode);
  if (parent) {
    parent->m_depthList.Unlink(this);
    parent->m_childList.Unlink(this);
  }
  m_childList.UnlinkAll();
  m_depthList.UnlinkAll();
}

Frame *FrameRelation::GetParent() const {
  return m_keyCode.m_parent ? m_keyCode.m_parent->m_frame : nullptr;
}

// Called on the parent. FIRST and LAST ignore ref; NEXT and PREV need a ref that is linked in the
// list asked for, and it may be a marker. Returns null past either end.
Frame *FrameRelation::GetRelative(uint32_t relation, const FrameRelation *ref) const {
  FrameRelation *node = nullptr;
  FrameRelation *r = (FrameRelation *)ref;
  switch (relation) {
    case FRAME_RELATION_FIRST_DEPTH:
      node = SkipMarkers(m_depthList, m_depthList.Head(), true);
      break;
    case FRAME_RELATION_FIRST_CHILD:
      node = SkipMarkers(m_childList, m_childList.Head(), true);
      break;
    case FRAME_RELATION_NEXT_DEPTH:
      ASSERT(r);
      node = SkipMarkers(m_depthList, m_depthList.Next(r), true);
      break;
    case FRAME_RELATION_LAST_CHILD:
      node = SkipMarkers(m_childList, Tail(m_childList), false);
      break;
    case FRAME_RELATION_PREV_DEPTH:
      ASSERT(r);
      node = SkipMarkers(m_depthList, m_depthList.Prev(r), false);
      break;
    case FRAME_RELATION_NEXT_CHILD:
      ASSERT(r);
      node = SkipMarkers(m_childList, m_childList.Next(r), true);
      break;
    case FRAME_RELATION_PREV_CHILD:
      ASSERT(r);
      node = SkipMarkers(m_childList, m_childList.Prev(r), false);
      break;
    case FRAME_RELATION_LAST_DEPTH:
      node = SkipMarkers(m_depthList, Tail(m_depthList), false);
      break;
    DEFAULT_FATAL(relation);
  }
  return node ? node->m_frame : nullptr;
}

// Tells the caller when a step crosses to a sibling with another sort key; at the end of the list
// layerChanged is false.
Frame *FrameRelation::GetRelativeLayer(uint32_t relation, const FrameRelation *sibling,
                                       bool *layerChanged) const {
  ASSERT(sibling);
  ASSERT(layerChanged);
  Frame *frame = GetRelative(relation, sibling);
  *layerChanged = frame && frame->relation.m_sortKey != sibling->m_sortKey;
  return frame;
}

// Steps through children while the caller may destroy or reorder them. The marker is parked just
// beyond the returned frame: in A, B, C the first step returns A and leaves A, marker, B, C. If A
// is then destroyed, NEXT from the marker still finds B. At the end the marker stays where it was.
Frame *FrameRelation::StepMarker(uint32_t relation, FrameRelation *marker) {
  ASSERT(marker);
  Frame *frame = GetRelative(relation, marker);
  if (!frame)
    return nullptr;
  FrameRelation *rel = &frame->relation;
  switch (relation) {
    case FRAME_RELATION_FIRST_DEPTH:
    case FRAME_RELATION_NEXT_DEPTH:
      m_depthList.Link(marker, LIST_LINK_AFTER, rel);
      break;
    case FRAME_RELATION_PREV_DEPTH:
    case FRAME_RELATION_LAST_DEPTH:
      m_depthList.Link(marker, LIST_LINK_BEFORE, rel);
      break;
    case FRAME_RELATION_FIRST_CHILD:
    case FRAME_RELATION_NEXT_CHILD:
      m_childList.Link(marker, LIST_LINK_AFTER, rel);
      break;
    case FRAME_RELATION_LAST_CHILD:
    case FRAME_RELATION_PREV_CHILD:
      m_childList.Link(marker, LIST_LINK_BEFORE, rel);
      break;
  }
  return frame;
}

void FrameRelation::SetSortKey(int32_t key) {
  if (key == m_sortKey)
    return;
  m_sortKey = key;
  if (FrameRelation *parent = m_keyCode.m_parent) {
    // Unlinked first so the search does not meet this node. It lands after equal keys: with A, B
    // at 0 and C at 1, setting A to 1 gives B, C, A. The child list keeps its order.
    parent->m_depthList.Unlink(this);
    FrameRelation *next = SkipMarkers(parent->m_depthList, parent->m_depthList.Head(), true);
    while (next && next->m_sortKey <= m_sortKey)
      next = SkipMarkers(parent->m_depthList, parent->m_depthList.Next(next), true);
    parent->m_depthList.Link(this, LIST_LINK_BEFORE, next);
  }
  FrameCacheInvalidateOrder();
}

// Changes the child list only, not the depth order. Where 0 puts this right after sibling, or
// first if sibling is null; where 1 puts it right before sibling, or last if null. Other values do
// nothing.
void FrameRelation::Reorder(uint32_t where, FrameRelation *sibling) {
  FrameRelation *parent = m_keyCode.m_parent;
  ASSERT(parent);
  ASSERT_MSG(!sibling || sibling->m_keyCode.m_parent == parent,
             "!sibling || sibling->relation.GetParent() == parent");
  if (sibling == this)
    return;
  switch (where) {
    case 0:
      if (sibling)
        parent->m_childList.Link(this, LIST_LINK_AFTER, sibling);
      else
        parent->m_childList.Link(this, LIST_LINK_AFTER, nullptr);
      break;
    case 1:
      parent->m_childList.Link(this, LIST_LINK_BEFORE, sibling);
      break;
    default:
      break;
  }
}

// Climbs to the nearest popup, this frame included. If there is none, or it is not on the stack,
// the top popup is still told it lost activation and nothing is raised.
void FrameRelation::Activate() {
  FrameRelation *rel = this;
  while (rel && !(rel->m_frame->style & FRAME_STYLE_POPUP))
    rel = rel->m_keyCode.m_parent;
  PopupActivate(rel && Find(s_popups, rel) >= 0 ? rel : nullptr);
}

// A frame counts as its own ancestor; a null frame gives false.
bool FrameRelation::IsAncestorOf(const Frame *frame) const {
  for (const FrameRelation *rel = frame ? &frame->relation : nullptr; rel;
       rel = rel->m_keyCode.m_parent) {
    if (rel == this)
      return true;
  }
  return false;
}

// A null parent matches only the root, as no other frame is entered without one. Returns null if
// nothing matches.
Frame *FrameFindChild(const FrameRelation *parent, int32_t code) {
  TablesReady();
  FrameRelation::KeyCode key;
  key.m_parent = (FrameRelation *)parent;
  key.code = code;
  FrameRelation::CodeNode *node = s_codeTable.Find(key);
  return node ? node->m_owner->m_frame : nullptr;
}

Frame *FrameFindNamed(const FrameRelation *parent, uint32_t nameHash) {
  TablesReady();
  FrameRelation::NameKey key;
  key.m_parent = (FrameRelation *)parent;
  key.hash = nameHash;
  FrameRelation::NameNode *node = s_nameTable.Find(key);
  return node ? node->m_owner->m_frame : nullptr;
}

Frame *FrameGetRoot() {
  TablesReady();
  FrameRelation::CodeNode *head = s_codeTable.Head();
  ASSERT_MSG(head, "s_codeTable.Head()");
  return head->m_owner->m_frame;
}

bool FrameHasRoot() {
  TablesReady();
  return s_codeTable.Head() != nullptr;
}

// Appends bottom to top without clearing the array first.
void FrameCollectPopups(TArray<Frame *> *array) {
  ASSERT(array);
  for (uint32_t i = 0; i < s_popups.Count(); ++i)
    array->Add(s_popups[i]->m_frame);
}

void FrameCollectOverlays(TArray<Frame *> *array) {
  ASSERT(array);
  for (uint32_t i = 0; i < s_overlays.Count(); ++i)
    array->Add(s_overlays[i]->m_frame);
}

// Only records the id; the stack is not rearranged until a popup is next raised.
void FrameTipSetFrame(uint32_t frame) {
  s_tipFrame = frame;
}

bool FrameTipIsTipFrame(const Frame *frame) {
  return frame && s_tipFrame && frame->msg.m_frameId == s_tipFrame;
}

void FrameDragSetFrame(uint32_t frame) {
  s_dragFrame = frame;
}

// A changed serial tells holders of a cached order that it is out of date. The mouse is marked
// dirty because another frame may now lie under it.
void FrameCacheInvalidateOrder() {
  ++s_orderSerial;
  FrameMouseMarkDirty();
}

uint32_t FrameCacheOrderSerial() {
  return s_orderSerial;
}

// ---- State -----------------------------------------------------------------------

void FrameState::Set(uint32_t set, uint32_t clear, uint32_t toggle) {
  uint32_t old = m_bits;
  // Clear goes first, then set, then toggle, so a bit in both set and clear ends up set. From 6,
  // set 1, clear 2 and toggle 4 give 1, and changed is 7.
  uint32_t now = (set | (old & ~clear)) ^ toggle;
  // Stored before the layers are told, so they already read the new state.
  m_bits = now;
  uint32_t changed = old ^ now;
  // The render cache rebuilds its list when visibility flips; the content,
  // key, mouse and text layers watch their own bits here as they come in.
  if (VisibilityFlipped(now, changed)) {
    FrameCacheInvalidateOrder();
    if (m_owner)
      FrameContentOnVisibility(m_owner);
  }
  if ((changed & FRAME_STATE_FOCUS) && m_owner)
    FrameContentOnFocus(m_owner, (now & FRAME_STATE_FOCUS) != 0);
  if (changed && m_owner) {
    FrameKeyOnStateChange(m_owner, now, changed);
    FrameMouseOnStateChange(m_owner, now, changed);
  }
}

// A popup or overlay ends the climb, so a disabled ancestor does not disable it; its own bit is
// tested first.
bool FrameState::IsEnabledDeep() const {
  for (const Frame *frame = m_owner; frame; frame = frame->relation.GetParent()) {
    if (frame->state.m_bits & FRAME_STATE_DISABLED)
      return false;
    if (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
      return true;
  }
  return true;
}

// Unlike IsEnabledDeep this climbs to the root, so a hidden ancestor hides popups and overlays
// too.
bool FrameState::IsVisibleDeep() const {
  for (const Frame *frame = m_owner; frame; frame = frame->relation.GetParent()) {
    if (frame->state.m_bits & FRAME_STATE_INVISIBLE_MASK)
      return false;
  }
  return true;
}

bool FrameState::VisibilityFlipped(uint32_t newState, uint32_t changed) const {
  uint32_t old = newState ^ changed;
  // Compares hidden with not hidden, so adding a second hiding bit to a hidden frame is no flip.
  return !(old & FRAME_STATE_INVISIBLE_MASK) != !(newState & FRAME_STATE_INVISIBLE_MASK);
}
