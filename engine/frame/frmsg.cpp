// Frame ids, class chains, delivery, notifications and broadcasts.
//
// Every walk that calls out to a proc re-checks what the proc may have
// changed: a proc may create, destroy, subscribe and unsubscribe frames
// (itself included) from inside any message.
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/hash.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace_internal.h"

namespace {

// ---- Ids ---------------------------------------------------------------------

// The slot of a frame that is gone and whose id waits for the next update.
Frame *const FRAME_ID_RELEASING = (Frame *)~(uintptr_t)0;

// Maps ids to frames; an id is an index into m_refArray. A slot holds a frame, null when it is
// free, or FRAME_ID_RELEASING between Release and the next flush. That middle state keeps a stale
// id from naming a new frame within the same update.
struct FrameIdMgr {
  TArray<Frame *> m_refArray{64};
  TArray<uint32_t> m_freeList{64};
  TArray<uint32_t> m_releaseList{64};

  // Slot 0 is never handed out, so 0 always means no frame.
  FrameIdMgr() { m_refArray.Add(nullptr); }
};

FrameIdMgr s_frameIds;

// ---- Procs -------------------------------------------------------------------

// Distinct procs by ascending address; each got FRAME_MSG_CLASS_INIT once.
TArray<FrameProc> s_procTable{64};
// Counts the CMsgs constructed and not yet released. When it falls to zero, Release sends class
// shutdown to the registered procs.
uint32_t s_liveMsgs;

// Gives the first index whose address is not below proc, or Count() if there is none. With {0x10,
// 0x20, 0x30}, 0x20 gives 1, where it stands, and 0x25 gives 2, where it would be inserted.
uint32_t ProcLowerBound(FrameProc proc) {
  uint32_t lo = 0, hi = s_procTable.Count();
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if ((uintptr_t)s_procTable[mid] < (uintptr_t)proc)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Registers a proc on its first use and gives it class init.
void ProcAdd(FrameProc proc) {
  uint32_t index = ProcLowerBound(proc);
  if (index < s_procTable.Count() && s_procTable[index] == proc)
    return;
  // The proc enters the table before it is called, so a class init that creates frames of the same
  // class finds it there and doesn't run twice.
  s_procTable.Insert(proc, index);
  CMsg::CallProc(proc, FRAME_MSG_CLASS_INIT, nullptr);
}

// ---- Broadcast table -----------------------------------------------------------

struct FrameMsgReg : THashKeyVal {
  THashLink m_link;
  TList<FrameMsgRegNode> m_list;

  explicit FrameMsgReg(uint32_t msgId) : THashKeyVal(msgId) {
    // A node sits in two lists at once: here through m_msgLink, and in its owner's m_regList
    // through m_ownerLink. Each list must be given its own offset before anything is linked.
    m_list.SetLinkOffset((int32_t)offsetof(FrameMsgRegNode, m_msgLink));
  }
  uint32_t GetValue() const { return m_value; }
};

struct FrameMsgTable {
  THashTable<FrameMsgReg, THashKeyVal> m_table;

  FrameMsgTable() {
    // The offset is measured on a real object because a type with data in both itself and its base
    // is not standard-layout, and offsetof is not guaranteed to work on it.
    FrameMsgReg probe(0);
    m_table.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), 8);
  }
  // Records live to the end of the run; by then nobody is subscribed.
  ~FrameMsgTable() {
    while (FrameMsgReg *reg = m_table.Head()) {
      ASSERT(!reg->m_list.Head());
      m_table.Unlink(reg);
      // The record was built with placement new on heap memory, so the destructor call and the
      // free are separate steps.
      reg->~FrameMsgReg();
      MemFree(reg);
    }
  }
};

FrameMsgTable s_msgTable;

FrameMsgReg *FindReg(uint32_t msgId) {
  return s_msgTable.m_table.Find(THashKeyVal(msgId));
}

void FreeNode(FrameMsgRegNode *node) {
  node->~FrameMsgRegNode();  // the links leave both lists
  MemFree(node);
}

// The topmost entry with a proc that is dispatchable, or null.
FrameClass *TopDispatchable(CMsg *msg) {
  for (uint32_t i = msg->m_classes.Count(); i-- > 0;) {
    FrameClass *entry = &msg->m_classes[i];
    if (entry->proc && (entry->flags & CLASS_FLAG_DISPATCHABLE))
      return entry;
  }
  return nullptr;
}

// Goes through the id table, so it asserts once Release has marked the id.
Frame *OwnerOf(const CMsg *msg) {
  return FrameFromId(msg->m_frameId);
}

}  // namespace

// ---- Ids -----------------------------------------------------------------------

bool CMsg::Validate(uint32_t id) {
  // Id 0 passes the range check but fails below, since slot 0 holds null.
  if (id >= s_frameIds.m_refArray.Count())
    return false;
  Frame *slot = s_frameIds.m_refArray[id];
  return slot && slot != FRAME_ID_RELEASING;
}

Frame *FrameFromId(uint32_t id) {
  if (!CMsg::Validate(id)) {
    ASSERT_ALWAYS("Validate(id)");
  }
  return s_frameIds.m_refArray[id];
}

// Makes the ids of destroyed frames usable again. If frame 5 was released, slot 5 goes from
// FRAME_ID_RELEASING to null and 5 moves to the free list, where Construct looks before it grows
// the table.
void IdMgrFlushReleased() {
  for (uint32_t i = 0; i < s_frameIds.m_releaseList.Count(); ++i) {
    uint32_t index = s_frameIds.m_releaseList[i];
    // A null slot here would mean the id had been released and flushed already.
    ASSERT_MSG(s_frameIds.m_refArray[index], "m_refArray[index]");
    s_frameIds.m_refArray[index] = nullptr;
    s_frameIds.m_freeList.Add(index);
  }
  s_frameIds.m_releaseList.Clear();
}

uint32_t FrameMsgLiveCount() {
  return s_liveMsgs;
}

uint32_t FrameProcCount() {
  return s_procTable.Count();
}

// ---- Construction and the chain ------------------------------------------------

void CMsg::Construct(Frame *owner, int32_t childCode) {
  ASSERT_MSG(owner, "object");
  m_childCode = childCode;
  m_regList.SetLinkOffset((int32_t)offsetof(FrameMsgRegNode, m_ownerLink));
  if (s_frameIds.m_freeList.Count()) {
    m_frameId = s_frameIds.m_freeList.Pop();
    s_frameIds.m_refArray[m_frameId] = owner;
  } else {
    m_frameId = s_frameIds.m_refArray.Add(owner);
  }
  ++s_liveMsgs;
}

// Builds the class chain in two passes. The first asks each class for its base, from proc
// downwards, until one names none. The second, after the chain is reversed and the frame's members
// are attached, sends create from the base up, so a derived class can rely on its bases being
// ready.
void CMsg::Initialize(FrameProc proc, void *createParam) {
  Frame *frame = OwnerOf(this);
  TArray<void *> createParams(64);
  uint32_t pendingFlags = 0;
  Frame *parent = frame->relation.GetParent();
  while (proc) {
    ProcAdd(proc);
    // An entry carries the flags its derived class declared for it. If C names B with 0x3 and B
    // names A with 0x10, then A gets 0x10, B gets 0x3 and C gets 0.
    m_classes.Add(FrameClass{proc, nullptr, pendingFlags});
    createParams.Add(createParam);

    FrameProc baseProc = nullptr;
    uint32_t baseFlags = 0;
    // Preset to the class's own parameter, so a base gets the same one unless the class replaces
    // it.
    void *baseParam = createParam;
    FrameBaseClassQuery query = {parent ? parent->msg.m_frameId : 0,
                                 &frame->style,
                                 createParam,
                                 &baseProc,
                                 &baseFlags,
                                 &baseParam};
    // The query carries frame id 0, so FrameDefProc returns 0 for it and does not walk a chain
    // that is still being built.
    FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
    proc(&hdr, &query, nullptr);
    ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
    // A class that named itself would keep this loop going for good.
    ASSERT(baseProc != proc);
    proc = baseProc;
    createParam = baseParam;
    pendingFlags = baseFlags;
  }

  // Most derived first so far: turn it round, base-most at index 0.
  uint32_t count = m_classes.Count();
  // Both arrays are swapped together so parameter i still belongs to class i. With three classes,
  // 0 and 2 trade places and 1 stays.
  for (uint32_t i = 0; i < count / 2; ++i) {
    FrameClass tmp = m_classes[i];
    m_classes[i] = m_classes[count - 1 - i];
    m_classes[count - 1 - i] = tmp;
    void *p = createParams[i];
    createParams[i] = createParams[count - 1 - i];
    createParams[count - 1 - i] = p;
  }

  // The members attach before any class sees a frame message: content,
  // keys and mouse (their layers hook in here), the placement, then the
  // popup or overlay table, then the state bits the style asks for.
  FramePlacementAttach(frame);
  frame->relation.AttachTopLevel(frame->style);
  if (frame->style & FRAME_STYLE_HIDDEN)
    frame->state.m_bits |= FRAME_STATE_HIDDEN;
  if (frame->style & FRAME_STYLE_DISABLED)
    frame->state.m_bits |= FRAME_STATE_DISABLED;

  // Copied to a local because a create handler may destroy the frame, after which this object
  // can't be read.
  uint32_t frameId = m_frameId;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Validate(frameId) || i >= m_classes.Count())
      return;  // a class destroyed the frame while it was being created
    FrameClass *entry = &m_classes[i];
    // The flags are read before the bit is set, so create shows them as declared. The bit is set
    // before the call, so messages sent from inside create reach this class, while the classes
    // above it are still passed over.
    uint32_t flags = entry->flags;
    entry->flags |= CLASS_FLAG_DISPATCHABLE;
    void *param = createParams[i];
    FrameMsgHdr hdr = {frameId, FRAME_MSG_CREATE, &entry->param, frame->style, flags, 0};
    entry->proc(&hdr, &param, nullptr);
  }
}

// Tells the classes from the top down, the reverse of creation. Each keeps its dispatchable bit
// during its own destroy and loses it afterwards, so a message sent while B is destroyed starts at
// B and skips C above it.
void CMsg::DestroyClasses() {
  Frame *frame = OwnerOf(this);
  for (uint32_t i = m_classes.Count(); i-- > 0;) {
    FrameClass *entry = &m_classes[i];
    if (!entry->proc)
      continue;
    FrameMsgHdr hdr = {m_frameId, FRAME_MSG_DESTROY, &entry->param, frame->style, entry->flags, 0};
    entry->proc(&hdr, nullptr, nullptr);
    // The handler may have shortened the chain, so the index is checked again before the entry is
    // touched.
    if (i < m_classes.Count())
      m_classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
  }
  m_classes.Clear();
}

void CMsg::Release() {
  if (m_frameId) {
    s_frameIds.m_refArray[m_frameId] = FRAME_ID_RELEASING;
    s_frameIds.m_releaseList.Add(m_frameId);
  }
  // FreeNode takes the node out of this list, so Head moves on and the loop ends. The broadcast
  // lists lose their nodes in the same step.
  while (FrameMsgRegNode *node = m_regList.Head())
    FreeNode(node);
  ASSERT(s_liveMsgs);
  if (!--s_liveMsgs) {
    // Highest address first; a proc of the shutdown cannot add to the table
    // it is being told from.
    TArray<FrameProc> procs(64);
    // Taking the whole table leaves it empty, so a proc used again later is registered anew and
    // gets class init again.
    procs.Take(&s_procTable);
    for (uint32_t i = procs.Count(); i-- > 0;) {
      ASSERT_MSG(procs[i], "proc");
      CallProc(procs[i], FRAME_MSG_CLASS_SHUTDOWN, nullptr);
    }
  }
  m_classes.Clear();
}

// Reserves an index without a class. Sends and FrameDefProc pass over an entry whose proc is null
// until SetClass fills it.
uint32_t CMsg::AddClassSlot() {
  return m_classes.Add(FrameClass{nullptr, nullptr, 0});
}

// Replaces the class in one slot: the old proc gets destroy, the new one gets class init if it is
// new, then create. A null proc just empties the slot. The slot's param must already be null.
void CMsg::SetClass(uint32_t index, FrameProc proc, uint32_t flags) {
  ASSERT(index < m_classes.Count());
  ASSERT(!m_classes[index].param);
  if (m_classes[index].proc)
    CallClass(&m_classes[index], FRAME_MSG_DESTROY, nullptr, nullptr);
  m_classes[index].proc = proc;
  // Unlike in Initialize, the bit is set before create is sent, so the header shows it: flags 0x4
  // arrive as 0x80000004.
  m_classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
  if (!proc)
    return;
  ProcAdd(proc);
  uint32_t frameId = m_frameId;
  if (!Validate(frameId) || index >= m_classes.Count())
    return;
  // Create expects a pointer to the parameter, so a class set this way gets the address of a null
  // pointer.
  void *zero = nullptr;
  CallClass(&m_classes[index], FRAME_MSG_CREATE, &zero, nullptr);
  if (Validate(frameId) && index < m_classes.Count())
    m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
}

// Takes off the last entry, so the indexes of the others stay as they were. The proc gets no
// destroy message.
void CMsg::RemoveTopClass(uint32_t index) {
  ASSERT(index == m_classes.Count() - 1);
  m_classes.Trunc(index);
}

bool CMsg::HasClass(FrameProc proc) const {
  for (uint32_t i = 0; i < m_classes.Count(); ++i) {
    if (m_classes[i].proc == proc)
      return true;
  }
  return false;
}

void CMsg::SetClassFlags(FrameProc proc, uint32_t set, uint32_t clear) {
  ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
  ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
  for (uint32_t i = 0; i < m_classes.Count(); ++i) {
    // Acts on every entry with this proc. Bits are cleared before others are set, so a bit in both
    // masks ends up set: 0x1 with set 0x100 and clear 0x1 becomes 0x100. The dispatchable bit is
    // kept, as neither mask may hold it.
    if (m_classes[i].proc == proc)
      m_classes[i].flags = set | (m_classes[i].flags & ~clear);
  }
}

// ---- Delivery ------------------------------------------------------------------

int32_t CMsg::Send(uint32_t msgId, void *param, void *extra) {
  // Create and destroy belong to the class walks, which address one entry at a time; Send would
  // give them to the top class.
  ASSERT(msgId != FRAME_MSG_CREATE);
  ASSERT(msgId != FRAME_MSG_DESTROY);
  FrameClass *entry = TopDispatchable(this);
  return entry ? CallClass(entry, msgId, param, extra) : 0;
}

int32_t CMsg::CallClass(FrameClass *curr, uint32_t msgId, void *param, void *extra) {
  ASSERT(curr);
  ASSERT(curr->proc);
  // Messages 9 and 11 always carry index 0.
  uint32_t index = (msgId == FRAME_MSG_CREATE || msgId == FRAME_MSG_DESTROY)
                       ? 0
                       : (uint32_t)(curr - m_classes.Ptr());
  FrameMsgHdr hdr = {m_frameId, msgId, &curr->param, OwnerOf(this)->style, curr->flags, index};
  return curr->proc(&hdr, param, extra);
}

void CMsg::CallProc(FrameProc proc, uint32_t msgId, void *param) {
  ASSERT(proc);
  FrameMsgHdr hdr = {0, msgId, nullptr, 0, 0, 0};
  proc(&hdr, param, nullptr);
}

// Hands a message on to the next class down that has a proc. It calls one class at most; the walk
// goes on only if that class calls here too. From C at index 2 it reaches B at 1, and B's own call
// reaches A at 0.
int32_t FrameDefProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  ASSERT(hdr);
  // A class may have destroyed the frame before it passes the message on.
  if (!hdr->frameId || !CMsg::Validate(hdr->frameId))
    return 0;
  if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
    return 0;
  Frame *frame = FrameFromId(hdr->frameId);
  ASSERT(frame);
  TArray<FrameClass> &classes = frame->msg.m_classes;
  ASSERT(hdr->reserved < classes.Count());
  for (uint32_t i = hdr->reserved; i-- > 0;) {
    FrameClass *entry = &classes[i];
    if (!entry->proc)
      continue;
    FrameMsgHdr next = {hdr->frameId, hdr->msgId, &entry->param, hdr->style, entry->flags, i};
    return entry->proc(&next, param, extra);
  }
  return 0;
}

// Offers a notification to the frame's own classes first, then to its parent. The child's result
// is dropped and the parent's is returned; with no parent, a handled word that was set, or either
// frame gone, the result is 0.
int32_t CMsg::Notify(uint32_t notifyId, void *a, void *b) {
  Frame *parent = OwnerOf(this)->relation.GetParent();
  if (!parent)
    return 0;
  uint32_t parentId = parent->msg.m_frameId;
  // The record lives on this stack frame, so receivers may use its address only during the call.
  FrameNotifyRec rec = {m_frameId, m_childCode, notifyId, a, b};
  uint32_t handled = 0;
  uint32_t frameId = m_frameId;
  Send(FRAME_MSG_NOTIFY, &rec, &handled);
  // This CMsg may be gone now: only ids from here on.
  if (!Validate(frameId) || handled || !Validate(parentId))
    return 0;
  return FrameFromId(parentId)->msg.Send(FRAME_MSG_CHILD_NOTIFY, &rec, nullptr);
}

// ---- Broadcasts ------------------------------------------------------------------

void CMsg::Register(uint32_t msgId) {
  for (FrameMsgRegNode *node = m_regList.Head(); node; node = m_regList.Next(node)) {
    if (node->msgId == msgId)
      return;
  }
  FrameMsgReg *reg = FindReg(msgId);
  // The record stays when its last subscriber leaves. Broadcast relies on this, as it keeps using
  // the pointer after calling procs.
  if (!reg) {
    reg = new (MEM_ALLOC(sizeof(FrameMsgReg), 0)) FrameMsgReg(msgId);
    s_msgTable.m_table.HashAdd(reg, reg->GetHash());
  }
  FrameMsgRegNode *node = new (MEM_ALLOC(sizeof(FrameMsgRegNode), 0)) FrameMsgRegNode;
  node->owner = this;
  node->msgId = msgId;
  reg->m_list.Link(node, LIST_LINK_BEFORE, nullptr);
  m_regList.Link(node, LIST_LINK_BEFORE, nullptr);
}

void CMsg::Unregister(uint32_t msgId) {
  for (FrameMsgRegNode *node = m_regList.Head(); node; node = m_regList.Next(node)) {
    if (node->msgId == msgId) {
      FreeNode(node);
      return;
    }
  }
}

void CMsg::Broadcast(uint32_t msgId, void *param, void *extra) {
  FrameMsgReg *reg = FindReg(msgId);
  if (!reg)
    return;
  // Nodes wait on a local list and go back to the message's list as they
  // are served: a node unlinked meanwhile drops out of whichever list holds
  // it, and a node added meanwhile lands behind the waiting ones.
  TList<FrameMsgRegNode> pending;
  pending.SetLinkOffset((int32_t)offsetof(FrameMsgRegNode, m_msgLink));
  pending.Splice(&reg->m_list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
  while (FrameMsgRegNode *node = pending.Head()) {
    ASSERT_MSG(node->msgId == reg->GetValue(), "node->id == GetValue()");
    // The node goes back before its proc is called, because the proc may free it by unsubscribing
    // or destroying the frame; nothing reads it after the call. A nested broadcast of the same id
    // reaches only nodes already back in this list, the current one included.
    reg->m_list.Link(node, LIST_LINK_BEFORE, nullptr);
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    if (FrameClass *entry = TopDispatchable(node->owner))
      node->owner->CallClass(entry, msgId, param, extra);
  }
}

// ---- Public calls ------------------------------------------------------------------

namespace {

// The record of a required frame id, or null after the assertion.
Frame *Need(uint32_t frame) {
  if (!frame) {
    ASSERT_ALWAYS("frameId");
  }
  return FrameFromId(frame);
}

}  // namespace

int32_t FrameSendMessage(uint32_t frame, uint32_t msgId, void *param, void *extra) {
  // Ids below FRAME_MSG_EX are kept for the frame system and refused here.
  ASSERT(msgId >= FRAME_MSG_EX);
  return Need(frame)->msg.Send(msgId, param, extra);
}

int32_t FrameSendTextParams(uint32_t frame, uint32_t msgId, const char16_t *text, uint32_t length,
                            const FrameRect *rect, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                            uint32_t e) {
  ASSERT(text);
  ASSERT(rect);
  FrameTextParams params = {text, length, *rect, a, b, c, d, e};
  return FrameSendMessage(frame, msgId, &params, nullptr);
}

int32_t FrameNotifyParent(uint32_t childFrame, uint32_t notifyId, void *a, void *b) {
  ASSERT(notifyId >= FRAME_NOTIFY_EX);
  if (!childFrame) {
    ASSERT_ALWAYS("childId");
  }
  return FrameFromId(childFrame)->msg.Notify(notifyId, a, b);
}

// The new class sits on top of the chain and so is the first to get later sends. The index
// returned is the one FrameSetClass and FrameRemoveClass take.
uint32_t FrameAddClass(uint32_t frame, FrameProc proc, uint32_t flags) {
  CMsg *msg = &Need(frame)->msg;
  uint32_t index = msg->AddClassSlot();
  msg->SetClass(index, proc, flags);
  return index;
}

void FrameSetClass(uint32_t frame, uint32_t index, FrameProc proc, uint32_t flags) {
  Need(frame)->msg.SetClass(index, proc, flags);
}

void FrameRemoveClass(uint32_t frame, uint32_t index) {
  Need(frame)->msg.RemoveTopClass(index);
}

void FrameSetClassFlags(uint32_t frame, FrameProc proc, uint32_t set, uint32_t clear) {
  ASSERT_MSG(proc, "subclassFrameProc");
  Need(frame)->msg.SetClassFlags(proc, set, clear);
}

bool FrameHasClass(uint32_t frame, FrameProc proc) {
  return Need(frame)->msg.HasClass(proc);
}

void FrameRegisterMessage(uint32_t frame, uint32_t msgId) {
  Need(frame)->msg.Register(msgId);
}

void FrameUnregisterMessage(uint32_t frame, uint32_t msgId) {
  Need(frame)->msg.Unregister(msgId);
}

void FrameBroadcastMessage(uint32_t msgId, void *param, void *extra) {
  ASSERT(msgId >= FRAME_MSG_EX);
  CMsg::Broadcast(msgId, param, extra);
}
