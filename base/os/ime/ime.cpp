/*
 * Turns the input method's window messages into messages for the edit control. ImeFilterMessage
 * runs as messages arrive, keeps the composition in s_ime up to date and attaches candidate
 * blocks. ImeTranslate later builds the outgoing message when a record is read, and ImeCopyRecord
 * passes on records that already hold finished data. The edit control's text and selection are
 * mirrored here through ImeSetText and ImeSetSelection, so that a composition can be spliced into
 * them. The system is reached through a table of methods that may have null entries. ImeInitialize
 * must run before the first composition message.
 */
#include "base/os/ime/ime.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"

namespace {

constexpr uint32_t NO_SELECTION = 0xFFFFFFFF;
// 255 UTF-16 units, which leaves room for the terminator in a buffer of 256.
constexpr uint32_t MAX_STRING_BYTES = 510;
constexpr uint32_t MAX_CANDIDATE_CHARS = 255;
constexpr uint32_t PAGE_MAX = 10;

// The edit control's text with the composition spliced in. The text keeps its terminator, so its
// length is the count minus one and the count must not fall to zero; start and end mark the part
// the next input replaces.
struct Composition {
  uint32_t start, end, caret, composing, interim, runCount;
  TArray<char16_t> text{256};
  ImeRun runs[IME_MAX_RUNS];
};

struct ImeState {
  const ImeMethods *methods;
  WinWindow window;
  bool enabled;
  uint32_t layout;
  uint32_t lang;
  bool verticalCandidates;
  bool horizontalReading;
  bool candidatesOpen;
  // Owned here: made by ImeInitialize, destroyed by ImeShutdown and null outside that span.
  Composition *comp;
} s_ime;

// Keys the input method keeps for itself: {Ctrl, Shift, virtual key}.
const struct {
  bool ctrl, shift;
  uint32_t key;
} PROCESSED_KEYS[] = {
    {true, false, 0x08}, {true, false, 0x38}, {true, false, 0x59}, {true, false, 0x20},
    {true, false, 0x2E}, {false, false, 0x5D}, {false, false, 0x71}, {false, false, 0x72},
    {false, false, 0x73}, {false, false, 0x74}, {false, true, 0x75}, {true, false, 0x76},
    {false, true, 0x76}, {false, true, 0x77}, {true, false, 0x78}, {true, false, 0x79},
    {true, true, 0x79}, {true, false, 0x7A}, {true, false, 0x7B},
};

const ImeMethods *M() { return s_ime.methods; }

uint32_t SubId(uint32_t layout) { return (layout >> 16) & 0x1FFF; }
bool IsImmLayout(uint32_t layout) { return (layout & 0xE0000000) != 0; }
// No input-method file can be read here: an input method is never
// identified, and Chinese input takes the generic paths.
bool Identified() { return false; }

bool KeyDown(uint32_t key) {
  // The high bit tells that the key is down. Without a keyState method no key counts as down.
  return M()->keyState && (M()->keyState(key) & 0x8000) != 0;
}

void PostRecord(uint32_t message, uint32_t wParam, uint32_t lParam, void *payload) {
  OsInput record = {s_ime.window, message, wParam, lParam, payload};
  OsInputPostRecord(&record);
}

void *AllocBlock(uint32_t bytes) { return MEM_ALLOC(bytes, MEM_FLAG_ZERO); }

void TakeLayout(uint32_t layout) {
  s_ime.layout = layout;
  s_ime.horizontalReading = true;
  s_ime.lang = ImeLanguageOf(layout);
  s_ime.verticalCandidates = s_ime.lang != IME_LANG_KOR && s_ime.lang != IME_LANG_NONE;
  if (s_ime.lang == IME_LANG_CHT && SubId(layout) == 6)
    s_ime.horizontalReading = false;
  if (s_ime.lang == IME_LANG_CHS && Identified())
    s_ime.verticalCandidates = false;
}

uint32_t StatusIndicator() {
  uint32_t sub = SubId(s_ime.layout);
  if (s_ime.lang == IME_LANG_CHT)
    return sub >= 1 && sub <= 9 ? sub : sub == 31 ? 10 : sub == 32 ? 11 : 0;
  return 0;  // Simplified Chinese maps the identified input method's sub id
}

bool MakeStatus(uint32_t layout, OsMsg *msg) {
  bool open = false;
  uint32_t conversion = 0;
  if (!M()->status || !M()->status(s_ime.window, &open, &conversion))
    return false;
  // Taken only after the status was read, because a failed read returns without touching the
  // state. The language and indicator used below depend on it.
  if (layout != s_ime.layout)
    TakeLayout(layout);
  // Korean and Chinese in alphanumeric mode count as closed.
  if ((s_ime.lang == IME_LANG_KOR || s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS) &&
      !(conversion & 1))
    open = false;
  msg->kind = OS_MSG_IME_STATUS;
  msg->x = 0;
  // Bit 0 tells open, the upper half holds the indicator: open Traditional Chinese with sub id 31
  // gives 1 | 10 << 16 = 0xA0001. A closed method sends 0 with no indicator.
  msg->value = open ? 1 | (StatusIndicator() << 16) : 0;
  msg->flag = s_ime.lang;
  msg->payload = nullptr;
  return true;
}

// Reads a UTF-16 part of the composition, cut at 510 bytes.
uint32_t ReadString(uint32_t part, char16_t *dst) {
  int32_t bytes = M()->composition ? M()->composition(s_ime.window, part, dst, MAX_STRING_BYTES)
                                   : -1;
  if (bytes < 0)
    bytes = 0;
  if ((uint32_t)bytes > MAX_STRING_BYTES)
    bytes = MAX_STRING_BYTES;
  dst[bytes / 2] = 0;
  return (uint32_t)bytes / 2;
}

// Replaces the mirrored text between start and end.
void ReplaceText(const char16_t *text, uint32_t count) {
  Composition *c = s_ime.comp;
  uint32_t length = c->text.Count() - 1;  // without the terminator
  // The range may be stale, since ImeSetText can shorten the text without moving it. Both ends are
  // cut to the length, and an end before the start makes an empty range: with length 5, 3..99
  // becomes 3..5.
  uint32_t start = c->start < length ? c->start : length;
  uint32_t end = c->end < start ? start : c->end < length ? c->end : length;
  // Includes the terminator. Replacing 1..3 of hello by a gives a tail of 5 + 1 - 3 = 3 units and
  // a new count of 1 + 1 + 3 = 5, halo and its terminator.
  uint32_t tail = length + 1 - end;
  uint32_t newCount = start + count + tail;
  TArray<char16_t> next(256);
  next.SetCount(newCount);
  memcpy(next.Ptr(), c->text.Ptr(), start * sizeof(char16_t));
  memcpy(next.Ptr() + start, text, count * sizeof(char16_t));
  memcpy(next.Ptr() + start + count, c->text.Ptr() + end, tail * sizeof(char16_t));
  c->text.SetCount(newCount);
  memcpy(c->text.Ptr(), next.Ptr(), newCount * sizeof(char16_t));
  // The end is left to the caller, which collapses the range after a result and spans the new text
  // for a composition.
  c->start = start;
}

uint32_t FoldAttribute(uint32_t attribute) { return attribute <= 5 ? attribute : 6; }

// Japanese clauses become runs of the composition's first-character
// attribute.
void JapaneseRuns(uint32_t length) {
  uint8_t attributes[256];
  uint32_t clauses[256];
  int32_t attributeBytes =
      M()->composition(s_ime.window, GCS_COMPATTR, attributes, sizeof(attributes));
  int32_t clauseBytes = M()->composition(s_ime.window, GCS_COMPCLAUSE, clauses, sizeof(clauses));
  if (clauseBytes <= 0)
    return;
  // Clauses are 32-bit offsets that mark boundaries. With 0, 2, 5 and a length of 5 the loop makes
  // 0..2 and 2..5, each with the attribute of its first unit, and stops at the 5.
  uint32_t clauseCount = (uint32_t)clauseBytes / 4;
  uint32_t attributeCount = attributeBytes > 0 ? (uint32_t)attributeBytes : 0;
  Composition *c = s_ime.comp;
  uint32_t runs = 0;
  for (uint32_t i = 0; i < clauseCount && runs < IME_MAX_RUNS; ++i) {
    uint32_t offset = clauses[i];
    if (offset == length || offset >= attributeCount)
      break;
    if (i + 1 < clauseCount) {
      c->runs[runs++] = {offset, clauses[i + 1], FoldAttribute(attributes[offset])};
    } else {
      c->runs[runs++] = {offset, length, 0};
      break;
    }
  }
  // The offsets count from the composition, the stored runs from the text, so the start must
  // already have been settled by ReplaceText: with start 10, 0..2 becomes 10..12.
  for (uint32_t i = 0; i < runs; ++i) {
    c->runs[i].start += c->start;
    c->runs[i].end += c->start;
  }
  c->runCount = runs;
}

void PostReading(const char16_t *text, uint32_t count, uint32_t message) {
  // Four bytes per unit: each UTF-16 unit is followed by a zero unit that comes from the block's
  // zero fill, so three units take 12 bytes after the header.
  uint32_t bytes = sizeof(ImeReadingHeader) + 4 * count;
  uint8_t *block = (uint8_t *)AllocBlock(bytes);
  ImeReadingHeader header = {1, count, NO_SELECTION, 4 * count};
  memcpy(block, &header, sizeof(header));
  for (uint32_t i = 0; i < count; ++i)
    memcpy(block + sizeof(header) + 4 * i, &text[i], 2);  // {unit, 0}
  PostRecord(message, 0, 0, block);
}

void CompositionChanged(uint32_t flags) {
  if (!(flags & (GCS_RESULTSTR | GCS_COMPSTR)) || !M()->hasContext ||
      !M()->hasContext(s_ime.window))
    return;
  Composition *c = s_ime.comp;
  char16_t text[MAX_STRING_BYTES / 2 + 1];
  // One message can carry a result and a new composition. The result goes in first and the range
  // collapses behind it, so that the composition lands after it instead of replacing it: with
  // start 3 and two result units, start and end become 5.
  if (flags & GCS_RESULTSTR) {
    uint32_t n = ReadString(GCS_RESULTSTR, text);
    uint32_t start = c->start;
    ReplaceText(text, n);
    c->start = c->end = start + n;
    c->composing = 0;
  }
  if (flags & GCS_COMPSTR) {
    bool asReading = s_ime.lang == IME_LANG_CHT && !Identified();
    uint32_t n = ReadString(GCS_COMPSTR, text);
    if (asReading) {
      // Unidentified Traditional Chinese: the composition is the reading.
      PostReading(text, n, IME_RECORD_READING);
      return;
    }
    int32_t cursor = M()->composition(s_ime.window, GCS_CURSORPOS, nullptr, 0);
    ReplaceText(text, n);
    // Computed after ReplaceText, which may have moved the start back into the text. A negative
    // cursor counts as 0.
    c->caret = c->start + (cursor > 0 ? (uint32_t)cursor : 0);
    c->interim = s_ime.lang == IME_LANG_KOR;
    c->end = c->start + n;
    c->composing = 1;
    if (s_ime.lang == IME_LANG_JPN)
      JapaneseRuns(n);
  }
}

// Copies the string without spaces and control characters.
uint32_t CopyCandidate(char16_t *dst, uint32_t room, const char16_t *src) {
  // Returns the units used with the terminator, at most room, which must be at least 1: a b
  // becomes ab and returns 3.
  uint32_t n = 0;
  for (uint32_t i = 0; src[i] && i < MAX_CANDIDATE_CHARS; ++i)
    if (src[i] > 32 && n + 1 < room)
      dst[n++] = src[i];
  dst[n] = 0;
  return n + 1;
}

uint32_t StrLen16(const char16_t *s) {
  uint32_t n = 0;
  while (s[n])
    ++n;
  return n;
}

// Builds the candidate block of the window's list; null when none.
void *CandidateBlock() {
  ImeCandidateList list = {};
  if (!M()->candidates || !M()->candidates(s_ime.window, &list) || !list.count)
    return nullptr;
  // A selection past the list selects nothing, and pages nothing.
  if (list.selection >= list.count)
    list.selection = NO_SELECTION;
  uint32_t pageStart, pageSize;
  if (s_ime.lang == IME_LANG_CHS && (Identified() || SubId(s_ime.layout) == 4)) {
    // Pages that hold up to 9 characters of candidates.
    pageStart = 0;
    uint32_t sum = 0, i = 0;
    // A new page starts where the sum would pass 9, and the loop stops at the first page that
    // begins after the selection. Lengths 4, 4, 3, 5 with selection 2: the sum is 11 at index 2,
    // so the page starts there and holds two candidates.
    for (; i < list.count; ++i) {
      sum += StrLen16(list.strings[i]);
      if (sum > 9) {
        if (i > list.selection)
          break;
        pageStart = i;
        sum = StrLen16(list.strings[i]);
      }
    }
    pageSize = i - pageStart;
  } else {
    pageSize = list.pageSize < PAGE_MAX ? list.pageSize : PAGE_MAX;
    pageStart = list.pageStart;
    // Moves the page to the multiple of its size that holds the selection: selection 13 with a
    // page size of 9 gives 13 - 4 = 9. A page size of 0 must not reach the remainder.
    if (s_ime.lang == IME_LANG_JPN && pageSize && list.selection != NO_SELECTION &&
        list.selection != list.pageStart)
      pageStart = list.selection - list.selection % pageSize;
  }
  uint8_t *block = (uint8_t *)AllocBlock(IME_CANDIDATE_BLOCK_BYTES);
  char16_t *strings = (char16_t *)(block + sizeof(ImeCandidateHeader));
  uint32_t room = (IME_CANDIDATE_BLOCK_BYTES - sizeof(ImeCandidateHeader)) / 2;
  uint32_t used = 0, copied = 0;
  // A string needs a unit and its terminator, so copying goes on only with two units free. The
  // block may thus hold fewer strings than the page size, and the header carries both counts.
  for (uint32_t i = pageStart; i < list.count && copied < pageSize && room - used > 1; ++i) {
    used += CopyCandidate(strings + used, room - used, list.strings[i]);
    ++copied;
  }
  bool noSelection = s_ime.lang == IME_LANG_KOR ||
                     ((s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS) && !Identified());
  ImeCandidateHeader header = {s_ime.verticalCandidates, list.count, s_ime.horizontalReading,
                               noSelection ? NO_SELECTION : list.selection,
                               pageStart, pageSize, copied, used * 2};
  memcpy(block, &header, sizeof(header));
  return block;
}

// The character test of Simplified Chinese input.
bool ChsCharPasses(uint32_t c) {
  uint32_t sub = SubId(s_ime.layout);
  if (!IsImmLayout(s_ime.layout) || Identified() || sub == 33 || sub == 34 ||
      KeyDown(VK_SHIFT))
    return false;
  // The operator keys of the number pad have virtual keys 0x40 above their characters, as * is
  // 0x2A and its key 0x6A. This tells them from the same characters typed on the main keys.
  bool operatorKey = c >= 0x2A && c <= 0x2F && KeyDown(c + 0x40);
  if (sub == 4) {
    if (operatorKey)
      return false;
    // The low bit is the toggle: with Caps Lock on, the character passes without a look at the
    // open status.
    if (M()->keyState && (M()->keyState(VK_CAPITAL) & 1))
      return true;
  }
  if (sub == 5 && (operatorKey || (c >= '0' && c <= '9' && KeyDown(c + 0x30))))
    return false;
  bool open = false;
  uint32_t conversion = 0;
  return M()->status && M()->status(s_ime.window, &open, &conversion) && open &&
         conversion != 0x500;
}

bool FullScreen(WinWindow window) { return (WinGetStyle(window) & WS_POPUP) != 0; }

void *CompositionBlock() {
  Composition *c = s_ime.comp;
  // Counts the terminator. Header, text and runs follow each other without gaps, and the block is
  // a copy, so later input does not change it.
  uint32_t textBytes = c->text.Count() * 2;
  uint32_t runBytes = c->runCount * sizeof(ImeRun);
  uint8_t *block = (uint8_t *)AllocBlock(sizeof(ImeCompositionHeader) + textBytes + runBytes);
  ImeCompositionHeader header = {c->start, c->end,     c->caret,  c->composing,
                                 c->interim, c->runCount, textBytes, runBytes};
  memcpy(block, &header, sizeof(header));
  memcpy(block + sizeof(header), c->text.Ptr(), textBytes);
  memcpy(block + sizeof(header) + textBytes, c->runs, runBytes);
  return block;
}

void Payload(OsMsg *msg, uint32_t kind, void *payload) {
  msg->kind = kind;
  msg->payload = payload;
}

}  // namespace

uint32_t ImeLanguageOf(uint32_t layout) {
  uint32_t language = layout & 0xFFFF;
  // The low ten bits are the primary language, the rest the variant: 0x0804 gives 4 and 2,
  // Simplified Chinese, and 0x0404 gives 4 and 1, Traditional. Other Chinese variants count as no
  // language.
  uint32_t primary = language & 0x3FF, sub = language >> 10;
  if (primary == 0x12)
    return IME_LANG_KOR;
  if (primary == 0x11)
    return IME_LANG_JPN;
  if (primary == 0x04 && sub == 1)
    return IME_LANG_CHT;
  if (primary == 0x04 && sub == 2)
    return IME_LANG_CHS;
  return IME_LANG_NONE;
}

void ImeInitialize(const ImeMethods *methods) {
  s_ime.methods = methods;
  // Built in heap memory by placement new, which is why ImeShutdown calls the destructor by hand
  // before MemFree.
  s_ime.comp = new (MEM_ALLOC(sizeof(Composition), MEM_FLAG_ZERO)) Composition;
  // Empty text is a lone terminator, not an empty array, because ReplaceText subtracts one from
  // the count.
  s_ime.comp->text.SetCount(1);
  s_ime.comp->text[0] = 0;
  s_ime.layout = 0xFFFFFFFF;
}

void ImeAttachWindow(WinWindow window) {
  s_ime.window = window;
  s_ime.enabled = false;
  // Input methods start disabled until an edit control asks for them.
  if (M()->associate)
    M()->associate(window, false);
}

void ImeShutdown(WinWindow window) {
  // Gives the window its input method back. This has to come first, since the reset below also
  // clears the method table.
  if (M() && M()->associate)
    M()->associate(window, true);
  if (s_ime.comp) {
    s_ime.comp->~Composition();
    MemFree(s_ime.comp);
  }
  s_ime = ImeState{};
}

uint32_t ImeFilterMessage(OsInput *input) {
  switch (input->message) {
    case WM_CHAR:
      if (s_ime.lang == IME_LANG_CHS && ChsCharPasses(input->wParam))
        PostRecord(IME_RECORD_CHAR, input->wParam, input->lParam, nullptr);
      return 0;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
      return 1;
    case WM_IME_ENDCOMPOSITION: {
      // Ended here, in message order, not when the record is read: a
      // composition that starts in the same batch must not be ended too.
      Composition *c = s_ime.comp;
      // Collapses the range behind the composed text, which therefore stays and is not replaced by
      // the next composition.
      c->start = c->end;
      c->caret = c->composing = c->interim = c->runCount = 0;
      return 1;
    }
    case WM_IME_COMPOSITION:
      CompositionChanged(input->lParam);
      return 1;
    case WM_IME_SETCONTEXT:
      return FullScreen(input->window);
    case WM_IME_NOTIFY:
      switch (input->wParam) {
        case IMN_CLOSESTATUSWINDOW:
        case IMN_OPENSTATUSWINDOW:
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
          return FullScreen(input->window);
        case IMN_CHANGECANDIDATE:
        case IMN_OPENCANDIDATE:
          if (input->lParam != 1)
            return 0;
          s_ime.candidatesOpen = true;
          // Built now, so that the record shows the list as it was when the message arrived.
          // ImeTranslate later hands the same block on.
          input->payload = CandidateBlock();
          return input->payload != nullptr;
        case IMN_CLOSECANDIDATE:
          if (input->lParam == 1)
            s_ime.candidatesOpen = false;
          return 1;
        case IMN_PRIVATE:
          return 0;  // readings come only from identified input methods
        default:
          return 1;
      }
    default:
      return 0;
  }
}

bool ImeTranslate(const OsInput *input, OsMsg *msg) {
  switch (input->message) {
    case WM_INPUTLANGCHANGE:
      return MakeStatus(input->lParam, msg);
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
      Payload(msg, OS_MSG_IME_COMPOSITION, CompositionBlock());
      return true;
    case WM_IME_SETCONTEXT:
      // A wParam of 0 means that the window is being deactivated, which calls for no status.
      return input->wParam && MakeStatus(s_ime.layout, msg);
    case WM_IME_NOTIFY:
      switch (input->wParam) {
        case IMN_CHANGECANDIDATE:
          if (!input->payload)
            return false;
          Payload(msg, OS_MSG_IME_CANDIDATES, input->payload);
          return true;
        case IMN_OPENCANDIDATE:
          if (!input->payload)
            return false;
          Payload(msg, OS_MSG_IME_CANDIDATES_OPENED, input->payload);
          return true;
        case IMN_CLOSECANDIDATE:
          Payload(msg, OS_MSG_IME_CANDIDATES_CLOSED, nullptr);
          return true;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
          return MakeStatus(s_ime.layout, msg);
        case IMN_PRIVATE:
          if (!input->payload)
            return false;
          Payload(msg, OS_MSG_IME_READING, input->payload);
          return true;
        default:
          return false;
      }
    case IME_RECORD_READING:
      Payload(msg, OS_MSG_IME_READING, input->payload);
      return true;
    default:
      return false;
  }
}

bool ImeCopyRecord(const OsInput *input, OsMsg *msg) {
  switch (input->message) {
    case IME_RECORD_MSG:
      // The payload is a whole OsMsg, so it is copied out and freed here. The other records hand
      // their block on unfreed, and the receiver owns it.
      memcpy(msg, input->payload, sizeof(OsMsg));
      MemFree(input->payload);
      return true;
    case IME_RECORD_COMPOSITION:
      Payload(msg, OS_MSG_IME_COMPOSITION, input->payload);
      return true;
    case IME_RECORD_CANDIDATES_OPENED:
      Payload(msg, OS_MSG_IME_CANDIDATES_OPENED, input->payload);
      return true;
    case IME_RECORD_CANDIDATES:
      Payload(msg, OS_MSG_IME_CANDIDATES, input->payload);
      return true;
    case IME_RECORD_CANDIDATES_CLOSED:
      Payload(msg, OS_MSG_IME_CANDIDATES_CLOSED, nullptr);
      return true;
    case IME_RECORD_READING_TS:
      Payload(msg, OS_MSG_IME_READING, input->payload);
      return true;
    case IME_RECORD_READING_CLOSED:
      Payload(msg, OS_MSG_IME_READING_CLOSED, nullptr);
      return true;
    default:
      return false;
  }
}

bool ImeIsProcessedKey(uint32_t virtualKey, bool ctrl, bool shift) {
  for (const auto &k : PROCESSED_KEYS)
    if (k.key == virtualKey && k.ctrl == ctrl && k.shift == shift)
      return true;
  return false;
}

bool ImeGetMessage(WinMessage *msg, bool *swallowed) {
  bool notQuit = WinGetMessage(msg, 0, 0, 0);
  *swallowed = false;
  // The input method replaced the key by VK_PROCESSKEY, so the key really pressed has to be asked
  // for before it can be looked up.
  if (notQuit && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
      msg->wParam == VK_PROCESSKEY && M() && M()->virtualKey) {
    uint32_t key = M()->virtualKey(msg->window);
    *swallowed = ImeIsProcessedKey(key, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT));
  }
  return notQuit;
}

void ImeRequest(uint32_t request, uint32_t argument1, uint32_t argument2) {
  const ImeMethods *m = M();
  WinWindow w = s_ime.window;
  auto notify = [&](uint32_t action, uint32_t index, uint32_t value) {
    if (m && m->notify)
      m->notify(w, action, index, value);
  };
  switch (request) {
    case IME_DISABLE:
    case IME_ENABLE:
      s_ime.enabled = request == IME_ENABLE;
      if (m && m->associate)
        m->associate(w, s_ime.enabled);
      break;
    case IME_CLOSE_CANDIDATES:
      notify(NI_CLOSECANDIDATE, argument1, 0);
      break;
    case IME_SELECT_CANDIDATE:
    case IME_SELECT_CANDIDATE_PAGE: {
      // The control's index may lie past the list the input method holds
      // now (a scroll position, a list shrunk since it was shown).
      ImeCandidateList list = {};
      // A missing method leaves the count at 0, so the index is refused and nothing is sent.
      if (!m || !m->candidates || !m->candidates(w, &list) || argument2 >= list.count) {
        LogMsg(2, u"IME: candidate %u is past the list of %u", argument2, list.count);
        break;
      }
      notify(NI_SELECTCANDIDATESTR, argument1, argument2);
      if (request == IME_SELECT_CANDIDATE_PAGE)
        notify(NI_SETCANDIDATE_PAGESTART, argument1, argument2);
      break;
    }
    case IME_CANCEL_COMPOSITION:
      notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
      break;
    case IME_COMPLETE_COMPOSITION:
      notify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
      break;
    default:
      ASSERT_ALWAYS("unknown input-method request");
  }
}

void ImePageDown() { WinPostMessage(s_ime.window, WM_KEYDOWN, VK_NEXT, 1); }
void ImePageUp() { WinPostMessage(s_ime.window, WM_KEYDOWN, VK_PRIOR, 1); }

void ImeSetText(const char16_t *text, uint32_t count) {
  Composition *c = s_ime.comp;
  // A count of 0 would empty the array and make the write at count - 1 wrap around.
  if (!c || !count)
    return;
  c->text.SetCount(count);
  memcpy(c->text.Ptr(), text, count * sizeof(char16_t));
  c->text[count - 1] = 0;  // the caller's count includes the terminator
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
  if (!s_ime.comp)
    return;
  // Stored unchecked. ReplaceText cuts the range to the text when it is used.
  s_ime.comp->caret = caret;
  s_ime.comp->start = start;
  s_ime.comp->end = end;
}

uint32_t ImeSetCompositionRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Nothing of the layer's own; the system's input method is told where
  // the text is so that its windows open beside it.
  WinRect rect = {left, top, right, bottom};
  if (M() && M()->textRect && s_ime.window)
    M()->textRect(s_ime.window, &rect);
  return 0;
}

static bool PeekHook(WinMessage *msg) { return WinPeekMessage(msg, 0, 0, 0, PM_NOREMOVE); }
static void SetRectHook(int32_t l, int32_t t, int32_t r, int32_t b) {
  ImeSetCompositionRect(l, t, r, b);
}

void ImeInstall(const ImeMethods *methods) {
  static const OsImeHooks HOOKS = {ImeFilterMessage, ImeTranslate, ImeCopyRecord, PeekHook,
                                   ImeGetMessage,    nullptr,      nullptr,       ImePageDown,
                                   ImePageUp,        ImeSetText,   SetRectHook,   ImeSetSelection};
  // Set before the hooks, which use the table when they are called. The composition is not made
  // here but in ImeInitialize.
  s_ime.methods = methods;
  OsInputSetImeHooks(methods ? &HOOKS : nullptr);
}

// Filled by position, so the order must follow the fields of ImeMethods. Null entries are methods
// this table does not offer.
const ImeMethods IME_WINDOW_METHODS = {
    WinImeLayout,       WinImeHasContext, WinImeStatus,   WinImeComposition,
    nullptr,            WinImeNotify,     WinImeAssociate, nullptr,
    WinGetKeyState,     WinImeSetRect,
};
