// Keyboard focus and key dispatch: routes the event context's key,
// character and input-method events to the focus frame, registered frames
// and modal frames, and sends every release to the frame that got the press.
#include "engine/frame/frkey.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"

namespace {

constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;

// The registrations of one code, or the presses of one held OS key, in
// order of insertion.
struct KeyRecord : THashKeyVal {
  THashLink m_link;
  TList<KeyRegistration> list;
};

typedef THashTable<KeyRecord, THashKeyVal> KeyTable;

Frame *s_focus;
TArray<Frame *> s_modalStack{8};
TArray<Frame *> s_savedFocus{8};  // s_focus when each modal frame was made
KeyTable s_keyRegistrations;       // by code; a record stays once made
KeyTable s_pressedKeys;            // by OS key, from the press to the release
TList<KeyRegistration> s_anyKeyList;  // KEY_ANY registrations, oldest first
uint32_t s_remapTable[KEY_NUM_KEYS];
uint32_t s_imeState;
bool s_ready;
FrameKeyEscapeProc s_escapeProc;

int32_t FrameLinkOffset() {
  KeyRegistration node;
  return (int32_t)((char *)&node.m_frameLink - (char *)&node);
}

int32_t KeyLinkOffset() {
  KeyRegistration node;
  return (int32_t)((char *)&node.m_keyLink - (char *)&node);
}

void ResetRemap() {
  for (uint32_t i = 0; i < KEY_NUM_KEYS; ++i)
    s_remapTable[i] = i;
}

void Ready() {
  if (s_ready)
    return;
  KeyRecord record;
  uint32_t offset = (uint32_t)((char *)&record.m_link - (char *)&record);
  s_keyRegistrations.SetLinkOffset(offset, 8);
  s_pressedKeys.SetLinkOffset(offset, 8);
  s_anyKeyList.SetLinkOffset(KeyLinkOffset());
  ResetRemap();
  s_ready = true;
}

Frame *Need(uint32_t frame) {
  if (!frame)
    ASSERT_ALWAYS("frameId");
  return FrameFromId(frame);
}

KeyRecord *FindRecord(const KeyTable &table, uint32_t key) {
  if (!s_ready)
    return nullptr;
  return table.Find(THashKeyVal(key));
}

KeyRecord *MakeRecord(KeyTable *table, uint32_t key) {
  KeyRecord *record = new (MEM_ALLOC(sizeof(KeyRecord), 0)) KeyRecord;
  record->m_value = key;
  record->list.SetLinkOffset(KeyLinkOffset());
  table->HashAdd(record, record->GetHash());
  return record;
}

KeyRecord *FindOrMakeRecord(KeyTable *table, uint32_t key) {
  KeyRecord *record = FindRecord(*table, key);
  return record ? record : MakeRecord(table, key);
}

void FreeRecord(KeyTable *table, KeyRecord *record) {
  table->Unlink(record);
  record->~KeyRecord();
  MemFree(record);
}

// A node linked at the ends of both lists.
KeyRegistration *NewNode(uint32_t key, uint32_t flags, Frame *frame, TList<KeyRegistration> *frameList,
                         TList<KeyRegistration> *keyList) {
  KeyRegistration *node = new (MEM_ALLOC(sizeof(KeyRegistration), 0)) KeyRegistration;
  node->key = key;
  node->flags = flags;
  node->frame = frame;
  frameList->Link(node, LIST_LINK_BEFORE, nullptr);
  keyList->Link(node, LIST_LINK_BEFORE, nullptr);
  return node;
}

// The links' destructors take the node out of both its lists.
void FreeNode(KeyRegistration *node) {
  node->~KeyRegistration();
  MemFree(node);
}

// The frame's position in the current draw order; later-drawn is higher.
int32_t DrawPosition(const Frame *frame) {
  const Frame *const *frames;
  uint32_t count = FrameCacheGetOrder(&frames);
  for (uint32_t i = count; i-- > 0;) {
    if (frames[i] == frame)
      return (int32_t)i;
  }
  return -1;
}

// Whether candidate (next, nextFlags) replaces (curr, currFlags) for OS
// key osKey: the one comparison behind every choice of a receiver.
bool Beats(const Frame *curr, uint32_t currFlags, const Frame *next, uint32_t nextFlags,
           uint32_t osKey) {
  if (!FrameKeyCanReceive(next))
    return false;
  if (!FrameKeyCanReceive(curr))
    return true;
  uint32_t diff = currFlags ^ nextFlags;
  // The function keys go to registrations before the focus frame.
  if (osKey >= KEY_F1 && osKey <= KEY_F12 && (diff & KEY_FLAG_REGISTERED))
    return (nextFlags & KEY_FLAG_REGISTERED) != 0;
  if (diff & KEY_FLAG_PRIORITY)
    return (nextFlags & KEY_FLAG_PRIORITY) != 0;
  if (curr == s_focus)
    return false;
  if (next == s_focus)
    return true;
  if (diff & KEY_FLAG_ANY_MODIFIERS)
    return (currFlags & KEY_FLAG_ANY_MODIFIERS) != 0;
  return DrawPosition(curr) < DrawPosition(next);
}

// The modifier mask a registration of code without KEY_FLAG_ANY_MODIFIERS
// needs; a modifier key's own press carries its bit.
uint32_t NeededMask(uint32_t code, uint32_t flags) {
  uint32_t mask = 0;
  if ((flags & KEY_FLAG_ALT) || code == 0)
    mask |= 1;
  if ((flags & KEY_FLAG_CTRL) || code == 1)
    mask |= 2;
  if ((flags & KEY_FLAG_SHIFT) || code == 2)
    mask |= 4;
  return mask;
}

// No messages go out during the walk, so plain iteration keeps the order.
KeyRegistration *BestRegistration(uint32_t code, uint32_t modifiers, uint32_t osKey) {
  KeyRecord *record = FindRecord(s_keyRegistrations, code);
  if (!record)
    return nullptr;
  KeyRegistration *best = nullptr;
  for (KeyRegistration *node = record->list.Head(); node; node = record->list.Next(node)) {
    ASSERT_MSG(node->key == code, "regNode->key == key");
    if (!(node->flags & KEY_FLAG_ANY_MODIFIERS) && NeededMask(code, node->flags) != modifiers)
      continue;
    if (Beats(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags, osKey))
      best = node;
  }
  return best;
}

void SendFocus(Frame *frame, bool gained) {
  frame->msg.Send(FRAME_MSG_FOCUS, gained ? (void *)1 : nullptr, nullptr);
}

// The holder loses the focus and hears of it.
void ClearFocus() {
  Frame *old = s_focus;
  if (!old)
    return;
  s_focus = nullptr;
  old->state.Set(0, FRAME_STATE_FOCUS, 0);
  SendFocus(old, false);
}

// Every press the frame still holds ends now: FRAME_MSG_KEY_UP {key, 0, 0}
// at once, and the real release later goes nowhere.
void ReleasePresses(Frame *frame) {
  uint32_t id = frame->msg.m_frameId;
  while (KeyRegistration *node = frame->keys.m_dispatchList.Head()) {
    ASSERT_MSG(node->frame == frame, "node->frame == frame");
    FrameKeyRec rec = {node->key, 0, 0};
    FreeNode(node);
    frame->msg.Send(FRAME_MSG_KEY_UP, &rec, nullptr);
    if (!CMsg::Validate(id))
      return;
  }
}

void FreeRegistrations(Frame *frame) {
  while (KeyRegistration *node = frame->keys.m_registerList.Head())
    FreeNode(node);
}

void DropFrameFromSaved(const Frame *frame) {
  for (uint32_t i = 0; i < s_savedFocus.Count(); ++i) {
    if (s_savedFocus[i] == frame)
      s_savedFocus[i] = nullptr;
  }
}

// With the root gone no frame is left: the tables empty and the state
// returns to that of start-up.
void Shutdown() {
  if (!s_ready)
    return;
  for (KeyTable *table : {&s_keyRegistrations, &s_pressedKeys}) {
    while (KeyRecord *record = table->Head()) {
      while (KeyRegistration *node = record->list.Head())
        FreeNode(node);
      FreeRecord(table, record);
    }
  }
  ASSERT(!s_anyKeyList.Head());
  ASSERT(!s_modalStack.Count());
  s_focus = nullptr;
  s_savedFocus.Clear();
  s_imeState = 0;
  ResetRemap();
}

// ---- Events ----------------------------------------------------------------------

void KeyDown(uint32_t osKey, uint32_t repeat, uint32_t modifiers) {
  if (s_escapeProc && osKey == KEY_ESCAPE && s_escapeProc(osKey))
    return;
  Ready();
  KeyRecord *pressed = nullptr;
  if (!repeat) {
    // A second press without a release is dropped.
    if (FindRecord(s_pressedKeys, osKey))
      return;
    pressed = MakeRecord(&s_pressedKeys, osKey);
  }

  Frame *target = s_focus;
  uint32_t code = osKey;
  uint32_t flags = 0;
  if (KeyRegistration *best = BestRegistration(osKey, modifiers, osKey)) {
    if (Beats(target, 0, best->frame, best->flags, osKey)) {
      target = best->frame;
      flags = best->flags;
    }
  }
  // A registration for the remapped code competes with the raw key's winner.
  uint32_t remapped = osKey < KEY_NUM_KEYS ? s_remapTable[osKey] : osKey;
  if (remapped != osKey) {
    if (KeyRegistration *best = BestRegistration(remapped, modifiers, osKey)) {
      if (Beats(target, flags, best->frame, best->flags, osKey)) {
        target = best->frame;
        code = remapped;
        flags = best->flags;
      }
    }
  }
  if (!target)
    return;
  if (repeat && !(flags & KEY_FLAG_REPEAT) && target != s_focus)
    return;
  if (pressed)
    NewNode(code, flags, target, &target->keys.m_dispatchList, &pressed->list);
  FrameKeyRec rec = {code, repeat, modifiers};
  target->msg.Send(FRAME_MSG_KEY_DOWN, &rec, nullptr);
}

void KeyUp(uint32_t osKey, uint32_t flags, uint32_t modifiers) {
  KeyRecord *record = FindRecord(s_pressedKeys, osKey);
  if (!record)
    return;
  // Out of the table first: the key counts as released while the
  // receivers hear of it.
  s_pressedKeys.Unlink(record);
  while (KeyRegistration *node = record->list.Head()) {
    Frame *frame = node->frame;
    FrameKeyRec rec = {node->key, flags, modifiers};
    FreeNode(node);
    frame->msg.Send(FRAME_MSG_KEY_UP, &rec, nullptr);
  }
  record->~KeyRecord();
  MemFree(record);
}

void Char(uint32_t ch, uint32_t flags, uint32_t modifiers) {
  FrameCharRec rec = {(uint16_t)ch, flags, modifiers};
  KeyRegistration *best = nullptr;
  for (KeyRegistration *node = s_anyKeyList.Head(); node; node = s_anyKeyList.Next(node)) {
    ASSERT_MSG(node->key == KEY_ANY, "regNode->key == (unsigned)-1");
    if (Beats(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags,
              KEY_ANY))
      best = node;
  }
  if (best) {
    if (!flags || (best->flags & KEY_FLAG_REPEAT))
      best->frame->msg.Send(FRAME_MSG_CHAR, &rec, nullptr);
    return;
  }
  // Only while the focus frame holds a press: a character whose key went
  // to a registration, or to nobody, is not the focus frame's.
  if (FrameKeyCanReceive(s_focus) && s_focus->keys.m_dispatchList.Head())
    s_focus->msg.Send(FRAME_MSG_CHAR, &rec, nullptr);
}

void ImeChar(uint32_t ch, uint32_t flags, uint32_t modifiers) {
  FrameCharRec rec = {(uint16_t)ch, flags, modifiers};
  if (FrameKeyCanReceive(s_focus))
    s_focus->msg.Send(FRAME_MSG_CHAR, &rec, nullptr);
}

void SendToFocus(uint32_t msgId, void *param) {
  if (FrameKeyCanReceive(s_focus))
    s_focus->msg.Send(msgId, param, nullptr);
}

void ReadWords(const void *payload, uint32_t *words, uint32_t count) {
  memcpy(words, payload, count * sizeof(uint32_t));
}

// Keyboard payloads are three words; anything else is not a key event.
bool ThreeWords(const EventRecord *event, const void *payload, uint32_t words[3]) {
  if (event->bytes != 3 * sizeof(uint32_t))
    return false;
  ReadWords(payload, words, 3);
  return true;
}

void OnKeyDown(const EventRecord *event, const void *payload) {
  uint32_t w[3];
  if (ThreeWords(event, payload, w))
    KeyDown(w[0], w[1], w[2]);
}

void OnKeyUp(const EventRecord *event, const void *payload) {
  uint32_t w[3];
  if (ThreeWords(event, payload, w))
    KeyUp(w[0], w[1], w[2]);
}

void OnChar(const EventRecord *event, const void *payload) {
  uint32_t w[3];
  if (ThreeWords(event, payload, w))
    Char(w[0] & 0xFFFF, w[1], w[2]);
}

void OnImeChar(const EventRecord *event, const void *payload) {
  uint32_t w[3];
  if (ThreeWords(event, payload, w))
    ImeChar(w[0] & 0xFFFF, w[1], w[2]);
}

// Input-method events go to the focus frame only. A payload shorter than
// its head, or whose counts run past its end, is dropped. An opened list
// asks the focus to show it; a changed one updates what it shows.
void OnIme(const EventRecord *event, const void *payload) {
  const uint8_t *bytes = (const uint8_t *)payload;
  uint32_t size = event->bytes;
  switch (event->id) {
    case EVENT_IME_CANDIDATES:
    case EVENT_IME_CANDIDATES_OPENED: {
      if (size < 32)
        return;
      FrameImeListRec rec;
      ReadWords(bytes, rec.head, 8);
      if (rec.head[7] > size - 32)  // the strings' byte count
        return;
      rec.data = bytes + 32;
      SendToFocus(event->id == EVENT_IME_CANDIDATES ? FRAME_MSG_IME_CANDIDATES_OPEN
                                                    : FRAME_MSG_IME_CANDIDATES_CHANGE,
                  &rec);
      return;
    }
    case EVENT_IME_CANDIDATES_CLOSED:
      SendToFocus(FRAME_MSG_IME_CANDIDATES_CLOSE, nullptr);
      return;
    case EVENT_IME_READING: {
      if (size < 16)
        return;
      FrameImeReadingRec rec;
      ReadWords(bytes, rec.head, 4);
      if (rec.head[3] > size - 16)  // the characters' byte count
        return;
      rec.data = bytes + 16;
      if (rec.head[1] == 0)
        SendToFocus(FRAME_MSG_IME_READING_HIDE, nullptr);
      else
        SendToFocus(FRAME_MSG_IME_READING, &rec);
      return;
    }
    case EVENT_IME_READING_CLOSED:
      SendToFocus(FRAME_MSG_IME_READING_HIDE, nullptr);
      return;
    case EVENT_IME_SELECTION: {
      if (size < 12)
        return;
      FrameImeEventRec rec;
      ReadWords(bytes, rec.words, 3);
      SendToFocus(FRAME_MSG_IME_EVENT, &rec);
      return;
    }
    case EVENT_IME_COMPOSITION: {
      // Head: start, end, caret, composing, interim, clause count, text
      // bytes, clause bytes, bytes behind the head.
      if (size < 36)
        return;
      uint32_t w[9];
      ReadWords(bytes, w, 9);
      uint64_t clauseBytes = (uint64_t)w[5] * FRAME_IME_CLAUSE_BYTES;
      uint64_t end = 36ull + w[6] + clauseBytes;
      if (end > size || (w[6] & 1))
        return;
      FrameImeCompositionRec rec;
      memcpy(rec.words, w, sizeof(rec.words));
      rec.text = (const char16_t *)(bytes + 36);
      rec.length = w[6] / 2;
      rec.clauses = w[5] ? bytes + 36 + w[6] : nullptr;
      rec.clauseCount = w[5];
      SendToFocus(FRAME_MSG_IME_COMPOSITION, &rec);
      return;
    }
    default:
      return;
  }
}

struct Handler {
  uint32_t id;
  EventProc proc;
};

const Handler HANDLERS[] = {
    {EVENT_CHAR, OnChar},
    {EVENT_IME_CHAR, OnImeChar},
    {EVENT_KEY_DOWN, OnKeyDown},
    {EVENT_KEY_UP, OnKeyUp},
    {EVENT_IME_CANDIDATES, OnIme},
    {EVENT_IME_CANDIDATES_CLOSED, OnIme},
    {EVENT_IME_CANDIDATES_OPENED, OnIme},
    {EVENT_IME_READING, OnIme},
    {EVENT_IME_READING_CLOSED, OnIme},
    {EVENT_IME_SELECTION, OnIme},
    {EVENT_IME_COMPOSITION, OnIme},
};

// The mouse's extra buttons press and release keys 110 and 111.
const FrameMouseKeyProcs MOUSE_KEYS = {KeyDown, KeyUp};

}  // namespace

// ---- The frame record's key part ---------------------------------------------------

FrameKeyPart::FrameKeyPart() {
  m_dispatchList.SetLinkOffset(FrameLinkOffset());
  m_registerList.SetLinkOffset(FrameLinkOffset());
}

FrameKeyPart::~FrameKeyPart() {
  ASSERT_MSG(!m_dispatchList.Head(), "!m_dispatchList.Head()");
  ASSERT_MSG(!m_registerList.Head(), "!m_registerList.Head()");
}

// ---- Hooks of the frame core -------------------------------------------------------

void FrameKeyOnCreate(Frame *frame) {
  if (!(frame->style & FRAME_STYLE_MODAL))
    return;
  s_modalStack.Add(frame);
  s_savedFocus.Add(s_focus);
  ClearFocus();
}

void FrameKeyOnStateChange(Frame *frame, uint32_t newState, uint32_t changed) {
  if (frame->state.VisibilityFlipped(newState, changed) && s_focus &&
      !s_focus->state.IsVisibleDeep())
    ClearFocus();
  if (changed & newState & FRAME_STATE_DISABLED)
    ReleasePresses(frame);
}

void FrameKeyOnDestroy(Frame *frame) {
  if (frame->style & FRAME_STYLE_MODAL) {
    ASSERT_MSG(s_modalStack.Count(), "s_modalStack.Count()");
    uint32_t index = (uint32_t)-1;
    for (uint32_t i = s_modalStack.Count(); i-- > 0;) {
      if (s_modalStack[i] == frame) {
        index = i;
        break;
      }
    }
    ASSERT_MSG(index != (uint32_t)-1, "index != (unsigned)-1");
    Frame *saved = s_savedFocus[index];
    s_modalStack.DeleteOrdered(index);
    s_savedFocus.DeleteOrdered(index);
    FrameSetFocus(saved ? saved->msg.m_frameId : 0);
  }
  // A modal frame whose saved focus could not take it back, too: a dying
  // frame never keeps the focus.
  if (frame == s_focus)
    ClearFocus();
  DropFrameFromSaved(frame);
  FreeRegistrations(frame);
  ReleasePresses(frame);
  ASSERT_MSG(frame != s_focus, "Frame::FromKey(this)!= s_focus");
  if (!frame->relation.GetParent())
    Shutdown();
}

bool FrameKeyCanReceive(const Frame *frame) {
  if (!frame)
    return false;
  if (!frame->state.IsVisibleDeep() || !frame->state.IsEnabledDeep())
    return false;
  if (frame == s_focus)
    return true;
  if (s_modalStack.Count())
    return (*s_modalStack.Top())->relation.IsAncestorOf(frame);
  return true;
}

uint32_t FrameKeyGetImeState() {
  return s_imeState;
}

void FrameKeyRegisterHandlers() {
  Ready();
  for (const Handler &h : HANDLERS)
    EventHandlerRegister(h.id, h.proc, 0);
  FrameMouseSetKeyProcs(&MOUSE_KEYS);
}

void FrameKeyUnregisterHandlers() {
  for (const Handler &h : HANDLERS)
    EventHandlerUnregister(h.id, h.proc);
  FrameMouseSetKeyProcs(nullptr);
}

void FrameKeyOnImeStatus(uint32_t, uint32_t status, uint32_t mode) {
  s_imeState = mode;
  FrameImeStateRec rec = {status, mode};
  SendToFocus(FRAME_MSG_IME_STATE, &rec);
}

void FrameKeySetEscapeProc(FrameKeyEscapeProc proc) {
  s_escapeProc = proc;
}

// ---- Frame API -------------------------------------------------------------------

void FrameSetFocus(uint32_t frameId) {
  Frame *frame = frameId ? FrameFromId(frameId) : nullptr;
  if (frame == s_focus)
    return;
  if (frame && !frame->state.IsVisibleDeep())
    return;
  Frame *old = s_focus;
  ClearFocus();
  if (old && frame) {
    // The loser's handler may have placed the focus, or destroyed the frame.
    if (s_focus || !CMsg::Validate(frameId))
      return;
  }
  if (!frame)
    return;
  s_focus = frame;
  frame->state.Set(FRAME_STATE_FOCUS, 0, 0);
  SendFocus(frame, true);
}

uint32_t FrameGetFocus() {
  return s_focus ? s_focus->msg.m_frameId : 0;
}

void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
  Frame *frame = Need(frameId);
  Ready();
  flags |= KEY_FLAG_REGISTERED;
  KeyRecord *record = FindOrMakeRecord(&s_keyRegistrations, key);
  for (KeyRegistration *node = record->list.Head(); node; node = record->list.Next(node)) {
    if (node->frame == frame && (node->flags == flags || (node->flags & KEY_FLAG_ANY_MODIFIERS)))
      return;
  }
  // A wildcard registration replaces the frame's exact ones.
  if (flags & KEY_FLAG_ANY_MODIFIERS) {
    for (KeyRegistration *node = record->list.Head(); node;) {
      KeyRegistration *next = record->list.Next(node);
      if (node->frame == frame)
        FreeNode(node);
      node = next;
    }
  }
  NewNode(key, flags, frame, &frame->keys.m_registerList, &record->list);
}

void FrameRegisterAnyKey(uint32_t frameId, uint32_t flags) {
  Frame *frame = Need(frameId);
  Ready();
  for (KeyRegistration *node = frame->keys.m_registerList.Head(); node;
       node = frame->keys.m_registerList.Next(node)) {
    if (node->key == KEY_ANY) {
      FreeNode(node);
      break;
    }
  }
  NewNode(KEY_ANY, flags, frame, &frame->keys.m_registerList, &s_anyKeyList);
}

void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
  Frame *frame = Need(frameId);
  TList<KeyRegistration> &list = frame->keys.m_registerList;
  for (KeyRegistration *node = list.Head(); node;) {
    KeyRegistration *next = list.Next(node);
    if (node->key == key && (node->flags & ~KEY_FLAG_REGISTERED) == flags)
      FreeNode(node);
    node = next;
  }
}

void FrameUnregisterAllKeys(uint32_t frameId) {
  FreeRegistrations(Need(frameId));
}

void FrameExpectKeyRelease(uint32_t frameId, uint32_t key) {
  Frame *frame = Need(frameId);
  if (KeyRegistration *first = frame->keys.m_dispatchList.Head())
    FreeNode(first);
  // A record made for a key not held would swallow its next press.
  KeyRecord *record = FindRecord(s_pressedKeys, key);
  if (!record)
    return;
  NewNode(key, 0xFFFFFFFF, frame, &frame->keys.m_dispatchList, &record->list);
}

void FrameForgetKeyRelease(uint32_t frameId) {
  Frame *frame = Need(frameId);
  if (KeyRegistration *first = frame->keys.m_dispatchList.Head())
    FreeNode(first);
}

void FrameSetKeyRemapTable(uint32_t count, const uint32_t *table) {
  ASSERT_MSG(count == KEY_NUM_KEYS, "count == arrsize(s_remapTable)");
  ASSERT(table);
  Ready();
  memcpy(s_remapTable, table, sizeof(s_remapTable));
  CMsg::Broadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemapTable(uint32_t count, uint32_t *table) {
  ASSERT_MSG(count == KEY_NUM_KEYS, "count == arrsize(s_remapTable)");
  ASSERT(table);
  Ready();
  memcpy(table, s_remapTable, sizeof(s_remapTable));
}

bool FrameEnumKeyRemap(uint32_t key, uint32_t *enumIndex, uint32_t *osKey) {
  ASSERT_MSG(enumIndex, "enumIndex");
  ASSERT_MSG(osKey, "osKey");
  Ready();
  for (uint32_t i = *enumIndex; i < KEY_NUM_KEYS; ++i) {
    *osKey = i;
    *enumIndex = i + 1;
    if (s_remapTable[i] == key)
      return true;
  }
  return false;
}

bool FrameIsKeyDown(uint32_t key) {
  ASSERT_MSG(key < KEY_NUM_KEYS, "key < KEYS");
  return EventIsKeyDown(key);
}

bool FrameIsOsKeyDown(uint32_t key) {
  ASSERT_MSG(key < KEY_NUM_KEYS, "key < KEYS");
  if (key == OS_KEY_CAPS_LOCK)
    return OsCapsLockIsOn(key);
  return OsKeyIsDown(key);
}
