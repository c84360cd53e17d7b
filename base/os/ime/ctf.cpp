/*
 * Keeps a copy of an edit control's text, selection and caret, and lets an input method read and
 * replace them under a document lock. RequestLock calls the sink's OnLockGranted, and the sink
 * works on the store from inside that call; Unlock then serves a queued write request and reports
 * a changed layout. The composition callbacks maintain the composed range, and OnEndEdit packs it
 * with text and selection into one posted record. MirrorText and MirrorSelection bring the
 * control's state the other way. Positions are UTF-16 units from the text start.
 */
#include "base/os/ime/ctf.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/heap.h"

namespace {

// One less than m_compText holds, which leaves room for its terminator.
constexpr uint32_t MAX_COMPOSITION = 255;
constexpr uint32_t ATTR_TABLE = 256;

void Post(WinWindow window, uint32_t message, void *payload) {
  OsInput record = {window, message, 0, 0, payload};
  OsInputPostRecord(&record);
}

// A complete record, copied out by the layer and freed.
void PostMsg(WinWindow window, const OsMsg &msg) {
  // The message is a local of the caller, so the record carries a heap copy that outlives the
  // call.
  void *payload = MEM_ALLOC(sizeof(OsMsg), MEM_FLAG_ZERO);
  memcpy(payload, &msg, sizeof(msg));
  Post(window, IME_RECORD_MSG, payload);
}

}  // namespace

CTextStore::CTextStore(WinWindow window) : m_window(window) {
  // The terminator is part of m_text, so Count() is 1 for empty text and TextEnd() gives 0, not
  // -1.
  m_text.SetCount(1);
  m_text[0] = 0;
}

// The store keeps the bare pointer and does not own the sink, which must stay alive until
// UnadviseSink.
int32_t CTextStore::AdviseSink(CTextStoreSink *sink, uint32_t mask) {
  if (!sink)
    return TS_E_INVALIDARG;
  if (m_sink && m_sink != sink)
    return CONNECT_E_ADVISELIMIT;
  m_sink = sink;
  m_mask = mask;
  return TS_OK;
}

int32_t CTextStore::UnadviseSink(CTextStoreSink *sink) {
  if (!sink || sink != m_sink)
    return CONNECT_E_NOCONNECTION;
  m_sink = nullptr;
  m_mask = 0;
  return TS_OK;
}

// The return value tells whether the request was handled, *lockResult what became of the lock. On
// a grant the sink does all its work inside OnLockGranted; the lock is gone again when this
// returns.
int32_t CTextStore::RequestLock(uint32_t flags, int32_t *lockResult) {
  if (!m_sink)
    return TS_E_UNEXPECTED;
  if (!lockResult)
    return TS_E_INVALIDARG;
  *lockResult = TS_E_FAIL;
  if (!m_locked) {
    m_locked = true;
    m_lockType = flags;
    *lockResult = m_sink->OnLockGranted(flags);
    Unlock();
    return TS_OK;
  }
  // The caller wants the lock now, but an outer one is still held, so waiting is no choice.
  if (flags & TS_LF_SYNC) {
    *lockResult = TS_E_SYNCHRONOUS;
    return TS_OK;
  }
  // Only an upgrade from read to read-write is queued. Held 2, asked 6: 2 & 6 is 2, so it waits
  // for Unlock; held 6 fails the first test and the request is refused.
  if ((m_lockType & TS_LF_READWRITE) == TS_LF_READ &&
      (flags & TS_LF_READWRITE) == TS_LF_READWRITE) {
    m_queuedWrite = true;
    *lockResult = TS_S_ASYNC;
    return TS_OK;
  }
  return TS_E_FAIL;
}

// The lock is cleared first, since both calls below may lead the sink back into RequestLock.
// m_sink is tested again because the sink may have detached itself during the lock.
void CTextStore::Unlock() {
  m_locked = false;
  m_lockType = 0;
  if (m_queuedWrite && m_sink) {
    // Cleared before the request: that one ends in Unlock too and would otherwise ask again
    // without end.
    m_queuedWrite = false;
    int32_t result;
    RequestLock(TS_LF_READWRITE, &result);
  }
  if (m_layoutChanged && m_sink) {
    m_layoutChanged = false;
    m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
  }
}

int32_t CTextStore::GetStatus(uint32_t *dynamicFlags, uint32_t *staticFlags) {
  if (!dynamicFlags || !staticFlags)
    return TS_E_INVALIDARG;
  *dynamicFlags = 0;
  *staticFlags = TS_SS_REGIONS;
  return TS_OK;
}

int32_t CTextStore::QueryInsert(int32_t start, int32_t end, int32_t *resultStart,
                                int32_t *resultEnd) {
  if (!resultStart || !resultEnd || start < 0 || end < start || end > TextEnd())
    return TS_E_INVALIDARG;
  *resultStart = start;
  *resultEnd = end;
  return TS_OK;
}

int32_t CTextStore::GetSelection(uint32_t index, uint32_t count, CtfSelection *selection,
                                 uint32_t *fetched) {
  if (!selection || !fetched)
    return TS_E_INVALIDARG;
  *fetched = 0;
  // TS_LF_READWRITE contains the read bit, so this test passes for both kinds of lock.
  if (!(m_lockType & TS_LF_READ))
    return TS_E_NOLOCK;
  if (!count)
    return TS_OK;
  if (index != TS_DEFAULT_SELECTION && index > 1)
    return TS_E_INVALIDARG;
  selection->start = m_selStart;
  selection->end = m_selEnd;
  // An empty selection counts as active at its start, since the caret then equals m_selStart.
  selection->activeEnd = m_interim ? TS_AE_NONE : m_caret == m_selStart ? TS_AE_START : TS_AE_END;
  selection->interim = m_interim;
  *fetched = 1;
  return TS_OK;
}

int32_t CTextStore::SetSelection(uint32_t count, const CtfSelection *selection) {
  if (!selection || count > 1)
    return TS_E_INVALIDARG;
  if (!m_locked)
    return TS_E_NOLOCK;
  if (!count)
    return TS_OK;
  int32_t end = TextEnd();
  // The end is clamped against the new start, so the selection is never reversed: with text end 5,
  // a request for 7 to 3 becomes 5 to 5.
  m_selStart = std::clamp(selection->start, 0, end);
  m_selEnd = std::clamp(selection->end, m_selStart, end);
  m_interim = selection->interim;
  m_caret = m_interim || selection->activeEnd != TS_AE_START ? m_selEnd : m_selStart;
  // While composing, the selection travels in the record of OnEndEdit instead.
  if (!m_composing && Reporting()) {
    OsMsg msg = {};
    msg.kind = OS_MSG_IME_SELECTION;
    msg.x = m_caret;
    msg.value = (uint32_t)m_selStart;
    msg.flag = (uint32_t)m_selEnd;
    PostMsg(m_window, msg);
  }
  return TS_OK;
}

int32_t CTextStore::GetText(int32_t start, int32_t end, char16_t *buffer, uint32_t size,
                            uint32_t *copied, uint32_t *runs, int32_t *next) {
  if (!copied || !next || (size && !buffer))
    return TS_E_INVALIDARG;
  *copied = 0;
  if (runs)
    *runs = 0;
  if (!(m_lockType & TS_LF_READ))
    return TS_E_NOLOCK;
  int32_t textEnd = TextEnd();
  if (start < 0 || start > textEnd)
    return TS_E_INVALIDPOS;
  *next = start;
  if (start == textEnd)
    return TS_OK;
  if (end < start || end > textEnd)
    end = textEnd;
  // A small buffer gets a part, and *next tells where to go on: 10 units of text, start 4, end -1
  // and size 3 copy 3 units and give 7.
  uint32_t n = std::min((uint32_t)(end - start), size);
  memcpy(buffer, m_text.Ptr() + start, n * sizeof(char16_t));
  *copied = n;
  if (runs)
    *runs = n ? 1 : 0;
  *next = start + (int32_t)n;
  return TS_OK;
}

// Selects the range and inserts over it, so the new text is left selected.
int32_t CTextStore::SetText(int32_t start, int32_t end, const char16_t *text, uint32_t count,
                            CtfTextChange *change) {
  int32_t textEnd = TextEnd();
  m_selStart = std::clamp(start, 0, textEnd);
  m_selEnd = std::clamp(end, m_selStart, textEnd);
  m_interim = false;
  int32_t s, e;
  return InsertTextAtSelection(TS_IAS_NOQUERY, text, count, &s, &e, change);
}

// Needs 0 <= start <= end <= TextEnd(). The result is built in a second array because the tail
// moves. Replacing 1 to 3 of "abcde" by "X" has a tail of 6 - 3 = 3 units, "de" and the
// terminator, and gives "aXde".
void CTextStore::Replace(int32_t start, int32_t end, const char16_t *text, uint32_t count) {
  uint32_t length = m_text.Count();  // with the terminator
  uint32_t tail = length - (uint32_t)end;
  TArray<char16_t> next(256);
  next.SetCount((uint32_t)start + count + tail);
  memcpy(next.Ptr(), m_text.Ptr(), start * sizeof(char16_t));
  if (count)
    memcpy(next.Ptr() + start, text, count * sizeof(char16_t));
  memcpy(next.Ptr() + start + count, m_text.Ptr() + end, tail * sizeof(char16_t));
  m_text.SetCount(next.Count());
  memcpy(m_text.Ptr(), next.Ptr(), next.Count() * sizeof(char16_t));
}

int32_t CTextStore::InsertTextAtSelection(uint32_t flags, const char16_t *text, uint32_t count,
                                          int32_t *start, int32_t *end, CtfTextChange *change) {
  if ((flags & TS_IAS_NOQUERY) && (flags & TS_IAS_QUERYONLY))
    return TS_E_INVALIDARG;
  if ((flags & TS_IAS_NOQUERY) && !text && count)
    return TS_E_INVALIDARG;
  if (!m_locked)
    return TS_E_NOLOCK;
  if (flags & TS_IAS_QUERYONLY) {
    if (!start || !end)
      return TS_E_INVALIDARG;
    *start = m_selStart;
    *end = m_selEnd;
    return TS_OK;
  }
  int32_t oldStart = m_selStart, oldEnd = m_selEnd;
  Replace(oldStart, oldEnd, text, count);
  // The start stays, so the selection now covers the inserted text. Four units over 2 to 5 give
  // the change {2, 5, 6}.
  m_selEnd = oldStart + (int32_t)count;
  if (start)
    *start = m_selStart;
  if (end)
    *end = m_selEnd;
  if (change)
    *change = {oldStart, oldEnd, m_selEnd};
  // Only noted here; Unlock tells the sink once the lock is released.
  m_layoutChanged = true;
  return TS_OK;
}

int32_t CTextStore::GetEndACP(int32_t *end) {
  if (!end)
    return TS_E_INVALIDARG;
  if (!m_locked)
    return TS_E_NOLOCK;
  *end = TextEnd();
  return TS_OK;
}

bool CTextStore::OnStartComposition() {
  if (!m_composing) {
    m_composing = true;
    // Attributes left from the previous composition must not colour this one.
    m_attrsValid = false;
    m_interim = false;
  }
  return true;  // every composition is accepted
}

void CTextStore::OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart,
                                     int32_t newEnd) {
  int32_t textEnd = TextEnd();
  newStart = std::clamp(newStart, 0, textEnd);
  newEnd = std::clamp(newEnd, newStart, textEnd);
  uint32_t length = (uint32_t)(newEnd - newStart);
  // The front of the composition was dropped: going from 0..5 to 3..5, a caret at 1 moves up to 3.
  if (newStart > oldStart && newEnd - newStart < oldEnd - oldStart)
    m_caret = std::max(m_caret, newStart);
  const char16_t *at = m_text.Ptr() + newStart;
  // m_compLength is at most MAX_COMPOSITION, so a longer text fails the length test and memcmp
  // stays inside m_compText.
  if (length == m_compLength && !memcmp(at, m_compText, length * sizeof(char16_t)))
    return;
  m_compLength = std::min(length, MAX_COMPOSITION);
  memcpy(m_compText, at, m_compLength * sizeof(char16_t));
  m_compText[m_compLength] = 0;
  m_compStart = newStart;
  m_compEnd = newEnd;
}

void CTextStore::OnEndComposition(int32_t start, int32_t end) {
  if (end > start)
    m_caret = m_selEnd;
  m_composing = false;
  // Collapses the range to its end, or to start when end lies before it.
  m_compStart = m_compEnd = start + std::max(end - start, 0);
  m_compLength = 0;
  m_compText[0] = 0;
  m_attrsValid = false;
  m_interim = false;
}

// Relies on m_compEnd from OnUpdateComposition. A range of unknown attribute takes over that of
// the range before it, even of a skipped one, and values outside 0 to 5 become 6: 2, unknown, 9
// are stored as 2, 2, 6.
void CTextStore::OnEndEdit(const CtfAttrRange *ranges, uint32_t count) {
  uint32_t attribute = 6;
  for (uint32_t i = 0; i < count; ++i) {
    const CtfAttrRange &r = ranges[i];
    if (r.attribute != CTF_ATTR_UNKNOWN)
      attribute = r.attribute >= 0 && r.attribute <= 5 ? (uint32_t)r.attribute : 6;
    if (r.end > m_compEnd)
      continue;
    // The table ends at 256 positions; a composition further in keeps no
    // attributes there rather than writing past it.
    for (int32_t p = std::max(r.start, 0); p < r.end && p < (int32_t)ATTR_TABLE; ++p)
      m_attrs[p] = attribute;
    m_attrsValid = true;
  }
  if (m_shuttingDown)
    return;
  ImeRun runs[IME_MAX_RUNS];
  uint32_t runCount = 0;
  if (m_attrsValid) {
    uint32_t from = (uint32_t)std::max(m_compStart, 0);
    uint32_t to = std::min(from + m_compLength, ATTR_TABLE);
    // Neighbouring positions of equal attribute are merged: 1, 1, 2 from position 4 on give the
    // runs {4, 6, 1} and {6, 7, 2}.
    for (uint32_t p = from; p < to && runCount < IME_MAX_RUNS; ++p) {
      if (runCount && runs[runCount - 1].end == p && runs[runCount - 1].attribute == m_attrs[p])
        ++runs[runCount - 1].end;
      else
        runs[runCount++] = {p, p + 1, m_attrs[p]};
    }
  }
  // The text goes with its terminator, and the header holds both sizes, so the runs can be found
  // behind the text.
  uint32_t textBytes = m_text.Count() * 2;
  uint32_t runBytes = runCount * sizeof(ImeRun);
  uint8_t *block =
      (uint8_t *)MEM_ALLOC(sizeof(ImeCompositionHeader) + textBytes + runBytes, MEM_FLAG_ZERO);
  ImeCompositionHeader header = {(uint32_t)m_selStart, (uint32_t)m_selEnd, (uint32_t)m_caret,
                                 m_composing, m_interim, runCount, textBytes, runBytes};
  memcpy(block, &header, sizeof(header));
  memcpy(block + sizeof(header), m_text.Ptr(), textBytes);
  if (runBytes)
    memcpy(block + sizeof(header) + textBytes, runs, runBytes);
  Post(m_window, IME_RECORD_COMPOSITION, block);
}

void CTextStore::ReportStatus(uint32_t languageId, bool open) {
  if (!Reporting())
    return;
  OsMsg msg = {};
  msg.kind = OS_MSG_IME_STATUS;
  msg.x = 1;
  msg.value = open ? 1 : 0;
  msg.flag = ImeLanguageOf(languageId);
  PostMsg(m_window, msg);
}

void CTextStore::MirrorText(const char16_t *text, uint32_t count) {
  if (m_locked)
    return;
  // Takes the lock directly, without OnLockGranted, as the sink has no part in this change; Unlock
  // still serves whatever is pending.
  m_locked = true;
  m_lockType = TS_LF_READWRITE;
  m_text.SetCount(count + 1);
  if (count)
    memcpy(m_text.Ptr(), text, count * sizeof(char16_t));
  m_text[count] = 0;
  // A selection past the new end would read outside the text.
  m_selStart = std::min(m_selStart, TextEnd());
  m_selEnd = std::min(m_selEnd, TextEnd());
  m_caret = std::min(m_caret, TextEnd());
  Unlock();
}

void CTextStore::MirrorSelection(uint32_t caret, uint32_t a, uint32_t b) {
  if (m_locked)
    return;
  m_locked = true;
  m_lockType = TS_LF_READWRITE;
  uint32_t end = (uint32_t)TextEnd();
  // The two ends may come in either order: 9 and 4 with text end 7 give 4 to 7.
  m_selStart = (int32_t)std::min(std::min(a, b), end);
  m_selEnd = (int32_t)std::min(std::max(a, b), end);
  m_caret = (int32_t)caret;
  Unlock();
}
