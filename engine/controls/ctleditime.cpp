// The edit control and the input method. The focused edit is the input
// method's target: its text and selection are mirrored into the input
// method's text store, the composition arrives as whole-text updates, and
// the candidate and reading windows are children of the edit placed at the
// composition point. Window commands go through the graphics device, which
// owns the game window the input method is attached to.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osinput.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"

namespace {

// Window commands of the input method.
enum : uint32_t {
  EDIT_IME_OFF = 0,
  EDIT_IME_ON = 1,
  EDIT_IME_CLOSE_CANDIDATES = 2,
  EDIT_IME_CANCEL = 5,
  EDIT_IME_COMPLETE = 6,
};

// The input state the event layer reports while an edit holds the input
// method.
constexpr uint32_t EDIT_IME_STATE_ON = 5;
// Candidate entries are numbered 1 to 9, then 0, as on the keyboard.
constexpr uint32_t EDIT_IME_FIRST_LABEL = 1;

uint32_t s_imeTarget;

void EditImeCommand(uint32_t command) {
  if (HandleRecord *device = FrameSystemGetDevice())
    GrDeviceInputMethodCommand(device, command, 0, 0);
}

void EditImeState(const CtlEdit *ed, uint32_t state) {
  EventImeStatus status = {0, state, ed->imeMode};
  EventSetImeStatus(&status);
}

void EditDestroyChild(uint32_t frame, int32_t code) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameDestroy(child);
}

// The candidate or reading window, created on its first data.
uint32_t EditImeWindow(CtlEdit *ed, int32_t code) {
  if (uint32_t child = FrameGetChild(ed->frame, code))
    return child;
  CtlEditChildProcs procs = EditChildProcs(ed->frame);
  FrameProc proc = code == EDIT_CHILD_CANDIDATES ? procs.candidateProc : procs.readingProc;
  if (!proc)
    return 0;
  return FrameCreate(ed->frame, 0x120, code, proc, nullptr, nullptr);
}

// A composition update replaces the whole text: the input method holds
// the edit's text with the composition inside it. Everything in the record
// is the input method's, so indices and counts are bounded here.
void EditComposition(CtlEdit *ed, uint32_t style, const FrameImeCompositionRec *rec) {
  if (ed->readOnly || !ed->imeOpen)
    return;
  uint32_t length = 0;
  if (rec->text)
    while (length < rec->length && rec->text[length])
      ++length;
  ed->m_text.Clear();
  if (length)
    ed->m_text.Append(rec->text, length);
  ed->m_text.Add(0);
  ed->cursor = std::min(rec->words[0], length);
  ed->anchor = std::min(rec->words[1], length);
  ed->composing = rec->words[3] != 0;
  ed->composition = {ed->SelMin(), ed->SelMax()};
  ed->imeTargetSelected = rec->words[4] != 0;
  ed->imeClauses.Clear();
  uint32_t clauses = rec->clauses ? rec->clauseCount : 0;
  const auto *bytes = (const uint8_t *)rec->clauses;
  for (uint32_t i = 0; i < clauses; ++i) {
    uint32_t words[3];
    memcpy(words, bytes + i * FRAME_IME_CLAUSE_BYTES, sizeof(words));
    uint32_t lo = std::min(words[0], length), hi = std::min(words[1], length);
    if (lo < hi)
      ed->imeClauses.Add(CtlEditClause{lo, hi, words[2]});
  }
  EditRefilter(ed, style, true, false);
  EditRedraw(ed->frame);
  EditNotify(ed->frame, CTL_EDIT_NOTIFY_CHANGED);
}

// How many whole NUL-terminated strings, up to max, the input method's
// bytes hold: the windows walk the strings to their terminators, so a
// count is never passed on beyond what is there.
uint32_t EditImeStrings(const void *data, uint32_t bytes, uint32_t max) {
  const auto *p = (const uint8_t *)data;
  uint32_t found = 0;
  for (uint32_t i = 0; p && i + 1 < bytes && found < max; i += 2) {
    char16_t unit;
    memcpy(&unit, p + i, sizeof(unit));
    found += unit == 0;
  }
  return found;
}

void EditImeCandidates(uint32_t window, const FrameImeListRec *rec) {
  if (!window || !rec)
    return;
  CtlImeCandidates cand;
  cand.vertical = rec->head[0];
  cand.count = rec->head[1];
  // head[2] is the reading window's orientation, nothing of the list's.
  cand.firstLabel = EDIT_IME_FIRST_LABEL;
  cand.selection = (int32_t)rec->head[3];
  cand.pageStart = rec->head[4];
  cand.pageSize = rec->head[5];
  cand.curPageSize =
      EditImeStrings(rec->data, rec->head[7], std::min(rec->head[6], CTL_IMECAND_MAX_PAGE));
  cand.strings = (const char16_t *)rec->data;
  FrameSendMessage(window, CTL_IMECAND_MSG_SET_CANDIDATES, &cand, nullptr);
}

// Each reading character comes in a {unit, 0} slot: one string apiece.
void EditImeReading(uint32_t window, const FrameImeReadingRec *rec) {
  if (!window || !rec)
    return;
  CtlImeReadingRec reading;
  reading.horizontal = rec->head[0];
  reading.count = EditImeStrings(rec->data, rec->head[3], rec->head[1]);
  reading.selection = (int32_t)rec->head[2];
  reading.reserved = rec->head[3];
  reading.strings = (const char16_t *)rec->data;
  FrameSendMessage(window, CTL_IMEREAD_MSG_SET, &reading, nullptr);
}

}  // namespace

bool EditIsImeTarget(const CtlEdit *ed, uint32_t style) {
  return s_imeTarget == ed->frame && (style & CTL_EDIT_STYLE_ENABLE_IME);
}

void EditSetImeTarget(uint32_t frame) { s_imeTarget = frame; }

uint32_t EditGetImeTarget() { return s_imeTarget; }

void EditImeSelection(const CtlEdit *ed, uint32_t style) {
  if (EditIsImeTarget(ed, style))
    OsImeSetSelection(ed->cursor, ed->SelMin(), ed->SelMax());
}

void EditImeText(const CtlEdit *ed, uint32_t style) {
  if (!EditIsImeTarget(ed, style))
    return;
  OsImeSetText(ed->m_text.Ptr(), ed->m_text.Count());
  EditImeSelection(ed, style);
}

void EditCompleteComposition(const CtlEdit *ed) {
  if (s_imeTarget == ed->frame && ed->imeEnabled && ed->composing)
    EditImeCommand(EDIT_IME_COMPLETE);
}

void EditImeOn(CtlEdit *ed, uint32_t style) {
  if (!ed->imeEnabled) {
    ed->imeEnabled = 1;
    EditImeCommand(EDIT_IME_ON);
    EditImeState(ed, EDIT_IME_STATE_ON);
  }
  EditImeText(ed, style);
}

// The composition is dropped, not committed: the focus went elsewhere.
// Its characters leave the text with it, since the input method's answer
// to the cancel goes to the new focus, never to this edit.
void EditImeOff(CtlEdit *ed, uint32_t) {
  if (!ed->imeEnabled)
    return;
  if (ed->composing) {
    ed->composing = 0;
    ed->imeClauses.Clear();
    uint32_t lo = std::min(ed->composition.min, ed->Length());
    uint32_t hi = std::min(ed->composition.max, ed->Length());
    if (hi > lo) {
      ed->m_text.Move(lo, hi, ed->m_text.Count() - hi);
      ed->m_text.Trunc(ed->m_text.Count() - (hi - lo));
    }
    ed->cursor = ed->anchor = lo;
    EditImeCommand(EDIT_IME_CANCEL);
  }
  if (uint32_t candidates = FrameGetChild(ed->frame, EDIT_CHILD_CANDIDATES)) {
    FrameDestroy(candidates);
    EditImeCommand(EDIT_IME_CLOSE_CANDIDATES);
  }
  EditDestroyChild(ed->frame, EDIT_CHILD_READING);
  ed->imeEnabled = 0;
  EditImeCommand(EDIT_IME_OFF);
  EditImeState(ed, 0);
  ed->imeOpen = 0;
  EditRedraw(ed->frame);
  EditNotify(ed->frame, CTL_EDIT_NOTIFY_CHANGED);
}

bool EditImeMessage(CtlEdit *ed, uint32_t style, uint32_t msgId, const void *param) {
  switch (msgId) {
    case FRAME_MSG_IME_CANDIDATES_OPEN:
      EditImeCandidates(FrameGetChild(ed->frame, EDIT_CHILD_CANDIDATES),
                        (const FrameImeListRec *)param);
      return true;
    case FRAME_MSG_IME_CANDIDATES_CLOSE:
      EditDestroyChild(ed->frame, EDIT_CHILD_CANDIDATES);
      return true;
    case FRAME_MSG_IME_CANDIDATES_CHANGE:
      EditImeCandidates(EditImeWindow(ed, EDIT_CHILD_CANDIDATES), (const FrameImeListRec *)param);
      return true;
    case FRAME_MSG_IME_STATE: {
      auto *state = (const FrameImeStateRec *)param;
      if (state && (state->mode != ed->imeMode || state->status != ed->imeOpen)) {
        ed->imeMode = state->mode;
        ed->imeOpen = state->status;
        EditRedraw(ed->frame);
      }
      return true;
    }
    case FRAME_MSG_IME_READING_HIDE:
      EditDestroyChild(ed->frame, EDIT_CHILD_READING);
      return true;
    case FRAME_MSG_IME_READING:
      EditImeReading(EditImeWindow(ed, EDIT_CHILD_READING), (const FrameImeReadingRec *)param);
      return true;
    case FRAME_MSG_IME_EVENT: {
      auto *rec = (const FrameImeEventRec *)param;
      if (!rec)
        return true;
      uint32_t a = rec->words[0], b = rec->words[1], c = rec->words[2];
      ed->cursor = std::min(a, ed->Length());
      ed->anchor = std::min(c == a ? b : c, ed->Length());
      EditRedraw(ed->frame);
      return true;
    }
    case FRAME_MSG_IME_COMPOSITION:
      if (param)
        EditComposition(ed, style, (const FrameImeCompositionRec *)param);
      return true;
    default:
      return false;
  }
}
