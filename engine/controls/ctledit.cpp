// The edit control's text model. The text array always ends in its
// terminator (count = length + 1); cursor and anchor index into it and
// never pass the length. Every change runs the text through the style
// filter again and cuts it to the capacity, so that no path (typing,
// pasting, setting) can leave a character the styles forbid or more text
// than fits.
#include "engine/controls/ctledit.h"

#include "engine/controls/ctledit_internal.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osinput.h"
#include "base/os/osclipboard.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"

namespace {

// With none of these bits set, EditFilter stops after replacing control characters and mapping the
// case.
constexpr uint32_t EDIT_FILTER_STYLES = 0xF02000;
constexpr uint32_t EDIT_REFILTER_STYLES = 0x10C000;
// Both case bits together are a third mode of their own: a capital at the start of each word and
// small letters after it.
constexpr uint32_t EDIT_CASE_STYLES = CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE;
// Compared with the squared distance from the press. A move message at the very point of the press
// is ignored, so it cannot undo the word selection of a double click.
constexpr float EDIT_DRAG_EPSILON = 1.1920929e-7f;

// The basic Latin letters and the accented ones up to 0x24F. The multiplication sign 0xD7 and the
// division sign 0xF7 sit among the letters in that range and are left out.
bool EditLatinLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// Shared by every edit control and never null, since CtlEditSetLetterProc puts the default back
// when given null.
CtlEditLetterProc s_letterProc = EditLatinLetter;

// Returns the character to insert, or 0 when the styles reject c. p is the
// character before the insertion point (0 at the start), n the one after.
char16_t EditFilter(uint32_t style, char16_t c, char16_t p, char16_t n) {
  // Control characters become a space instead of being refused, so a pasted tab still separates
  // words. A line feed survives only in a multiline edit; a carriage return becomes a space there
  // too.
  if ((c < 32 || c == 127) && !(c == 10 && (style & CTL_EDIT_STYLE_MULTILINE)))
    c = 32;
  // Case is mapped before the letter test and for A to Z only; accented letters keep the case they
  // came in.
  uint32_t caseStyle = style & EDIT_CASE_STYLES;
  if (caseStyle == CTL_EDIT_STYLE_LOWERCASE) {
    if (c >= u'A' && c <= u'Z')
      c += 32;
  } else if (caseStyle == CTL_EDIT_STYLE_UPPERCASE) {
    if (c >= u'a' && c <= u'z')
      c -= 32;
  } else if (caseStyle == EDIT_CASE_STYLES) {
    // p is the character already kept, so "hELLO wORLD" comes out as "Hello World".
    if (!p || EditIsSpace(p)) {
      if (c >= u'a' && c <= u'z')
        c -= 32;
    } else if (c >= u'A' && c <= u'Z') {
      c += 32;
    }
  }
  if (!(style & EDIT_FILTER_STYLES))
    return c;
  if ((style & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
    return 0;
  if ((style & CTL_EDIT_STYLE_NO_WHITESPACE) && EditIsSpace(c))
    return 0;
  // Refuses a space at the start, after a space or before one. For "a  b" the first space sees
  // another behind it and is dropped, the second sees "a" and "b" and is kept. At the end of the
  // text n is 0, which is not a space, so a trailing space passes and the user can go on to the
  // next word.
  if ((style & CTL_EDIT_STYLE_MULTIWORD) && EditIsSpace(c)) {
    if (!p || EditIsSpace(p) || EditIsSpace(n))
      return 0;
    return 32;  // a single space between words; the letter test is not for it
  }
  // The two styles add up: with both set, a letter or a digit passes. With neither, whatever got
  // this far is kept.
  if (!(style & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
    return c;
  if ((style & CTL_EDIT_STYLE_ALPHA) && s_letterProc(c))
    return c;
  if ((style & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
    return c;
  return 0;
}

}  // namespace

// The terminator 0 does not count as a space, and the filter and the word searches rely on that at
// the end of the text.
bool EditIsSpace(char16_t c) { return (c >= 9 && c <= 13) || c == 32; }

// Runs the text through the filter again and cuts it to the capacity;
// limited: only when a style that looks at neighbours is set. The filter
// leaves a running composition alone. Returns whether the text changed.
bool EditRefilter(CtlEdit *ed, uint32_t style, bool limited, bool resend) {
  bool changed = false;
  if (!ed->composing && (!limited || (style & EDIT_REFILTER_STYLES))) {
    // The text is compacted in place. out never passes i, so the characters still to be read,
    // text[i + 1] included, are untouched; at the last character text[i + 1] is the terminator.
    char16_t *text = ed->m_text.Ptr();
    uint32_t length = ed->Length(), out = 0;
    char16_t prev = 0;
    for (uint32_t i = 0; i < length; ++i) {
      char16_t c = text[i];
      char16_t kept = EditFilter(style, c, prev, text[i + 1]);
      if (kept) {
        text[out++] = kept;
        prev = kept;
        changed |= kept != c;
        continue;
      }
      changed = true;
      // out is where the dropped character would have gone, so a position beyond it moves back by
      // one. For "a1b" with letters only and the cursor at 3, dropping "1" happens at out = 1 and
      // leaves the cursor at 2, the end of "ab".
      if (ed->cursor > out)
        --ed->cursor;
      if (ed->anchor > out)
        --ed->anchor;
    }
    text[out] = 0;
    ed->m_text.Trunc(out + 1);
  }
  // The capacity counts the terminator. With a capacity of 5, "abcdef" has a count of 7 and is cut
  // to "abcd" plus a new terminator. The capacity must be at least 1, or the subtraction below
  // would wrap.
  uint32_t count = ed->m_text.Count() - (ed->composing ? ed->SelLength() : 0);
  if (count > ed->m_maxCharCount) {
    ed->m_text.Trunc(ed->m_maxCharCount - 1);
    ed->m_text.Add(0);
    changed = true;
  }
  // The cut may have removed the text under the cursor or the anchor, so both are brought back to
  // the length.
  ed->cursor = std::min(ed->cursor, ed->Length());
  ed->anchor = std::min(ed->anchor, ed->Length());
  // A caller that has edited the text itself passes resend, because EditImeText must then be
  // called even when the filter finds nothing to change.
  if (changed || resend)
    EditImeText(ed, style);
  return changed;
}

// For changes that affect only the drawing, such as the caret or the selection; EditChanged also
// redoes the layout, for when the text itself may have changed.
void EditRedraw(uint32_t frame) { FrameContentInvalidate(frame); }

void EditChanged(uint32_t frame) {
  FrameContentInvalidate(frame);
  FrameRecalcLayout(frame);
}

// The parent may destroy the frame while handling this, and the edit object goes with it. After
// this call, test FrameIsValid before touching the object again.
void EditNotify(uint32_t frame, uint32_t id) { FrameNotifyParent(frame, id, nullptr, nullptr); }

// The area left for text inside the inset on both sides, never negative even when the frame is
// smaller than its insets.
void EditClientSize(uint32_t frame, float *width, float *height) {
  FramePoint size = {0, 0};
  FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
  *width = std::max(0.0f, size.x - 2 * EDIT_INSET);
  *height = std::max(0.0f, size.y - 2 * EDIT_INSET);
}

// Copies the terminator along, which keeps count = length + 1. The cursor and anchor are left as
// they were and nothing is filtered, so the caller must follow with EditRefilter or do the same
// work. The text must not lie inside m_text, which is emptied first.
void EditReplaceText(CtlEdit *ed, const char16_t *text) {
  ed->m_text.Clear();
  ed->m_text.Append(text, StrLen(text) + 1);
}

namespace {

// Removes [a, b) in either order; the caret and anchor land on its start.
void EditDeleteRange(CtlEdit *ed, uint32_t a, uint32_t b) {
  uint32_t lo = std::min(a, b), hi = std::max(a, b);
  if (hi > lo) {
    // The part moved down includes the terminator. Removing [1, 3) from "hello" moves "lo" and its
    // terminator, three elements, to index 1, and cutting the count from 6 to 4 leaves "hlo".
    ed->m_text.Move(lo, hi, ed->m_text.Count() - hi);
    ed->m_text.Trunc(ed->m_text.Count() - (hi - lo));
  }
  // Done for an empty range too, so the selection is collapsed in any case.
  ed->cursor = ed->anchor = lo;
}

void EditDeleteSelection(CtlEdit *ed) { EditDeleteRange(ed, ed->cursor, ed->anchor); }

// Inserts at the cursor and leaves the caret behind the new characters with nothing selected. It
// neither checks the capacity nor removes a selection; callers do both first. The characters must
// not come from m_text itself, which may move as it grows.
void EditInsert(CtlEdit *ed, const char16_t *chars, uint32_t n) {
  // Counts the terminator, so the tail is at least 1 and the text stays terminated after the move.
  uint32_t at = ed->cursor, tail = ed->m_text.Count() - at;
  ed->m_text.SetCount(ed->m_text.Count() + n);
  ed->m_text.Move(at + n, at, tail);
  std::copy(chars, chars + n, ed->m_text.Ptr() + at);
  ed->cursor = ed->anchor = at + n;
}

// Skips the rest of the current word and the spaces after it, stopping at the length: from 1 in
// "one two" it gives 4.
uint32_t EditNextWord(const CtlEdit *ed, uint32_t i) {
  const char16_t *text = ed->m_text.Ptr();
  uint32_t length = ed->Length();
  while (i < length && !EditIsSpace(text[i]))
    ++i;
  while (i < length && EditIsSpace(text[i]))
    ++i;
  return i;
}

// Steps back over spaces at i and then to the start of the word. From 5 in "one two" it gives 4,
// and from 4 it stays at 4; to reach the previous word a caller must pass a smaller index, as
// Ctrl+Left does with cursor - 1: 3 gives 0.
uint32_t EditPrevWord(const CtlEdit *ed, uint32_t i) {
  const char16_t *text = ed->m_text.Ptr();
  i = std::min(i, ed->Length());
  while (i > 0 && EditIsSpace(text[i]))
    --i;
  while (i > 0 && !EditIsSpace(text[i - 1]))
    --i;
  return i;
}

// Returns whether something was put on the clipboard. Cutting depends on this: a password field
// refuses to copy, so its text is not deleted either.
bool EditCopy(const CtlEdit *ed, uint32_t style) {
  if (style & CTL_EDIT_STYLE_PASSWORD)
    return false;
  if (ed->HintShown()) {
    // The hint array holds the coded string first and the decoded text after it; the user gets the
    // decoded part.
    OsClipboardSetText(ed->hint.Ptr() + ed->hintDecodedStart);
    return true;
  }
  if (!ed->SelLength())
    return false;
  // The selection has no terminator of its own, so it is copied out and given one.
  TArray<char16_t> copy;
  copy.Append(ed->m_text.Ptr() + ed->SelMin(), ed->SelLength());
  copy.Add(0);
  OsClipboardSetText(copy.Ptr());
  return true;
}

// Replaces the selection with clipboard text. Returns true once the text has been touched; the
// caller sends the change notification.
bool EditPaste(CtlEdit *ed, uint32_t style) {
  if (ed->readOnly || (style & CTL_EDIT_STYLE_NO_PASTE))
    return false;
  // Before the room is measured, since finishing a composition may alter the text and the
  // selection.
  EditCompleteComposition(ed);
  uint32_t room = ed->FreeRoom();
  if (!room)
    return false;
  TArray<char16_t> pasted;
  OsClipboardGetText(room + 1, &pasted);
  // The clipboard is outside input: take no more than the room, and stop
  // at the first terminator whatever the count says.
  uint32_t n = pasted.Count() ? std::min(StrLen(pasted.Ptr()), room) : 0;
  EditDeleteSelection(ed);
  EditInsert(ed, pasted.Ptr(), n);
  // The whole filter runs, not the limited form, because none of the pasted characters has been
  // through it yet.
  EditRefilter(ed, style, false, true);
  EditChanged(ed->frame);
  return true;
}

void EditMouseMove(CtlEdit *ed, uint32_t style, const FrameMouseMsg *mouse) {
  if (!(mouse->buttonState & 1) || ed->composing)
    return;
  float dx = mouse->x - ed->pressX, dy = mouse->y - ed->pressY;
  if (dx * dx + dy * dy <= EDIT_DRAG_EPSILON)
    return;
  // Only the cursor follows the mouse. The anchor stays where the press put it, and the text
  // between the two is the selection. HitTest takes positions relative to the text area, hence the
  // inset.
  ed->cursor = ed->HitTest(style, mouse->x - EDIT_INSET, mouse->y - EDIT_INSET);
  EditRedraw(ed->frame);
  EditImeSelection(ed, style);
}

// Handles both directions of a focus change. The notifications come after the object's own state
// is settled, because the parent may destroy the frame in response.
void EditFocus(CtlEdit *ed, uint32_t style, bool gained) {
  uint32_t frame = ed->frame;
  if (gained) {
    EditSetImeTarget(frame);
    EditCapsWarning(ed, style, FrameIsOsKeyDown(EDIT_KEY_CAPS_LOCK));
    // Selects the whole text so that typing replaces it, unless the edit is read-only or its style
    // keeps the old selection.
    if (!ed->readOnly && !(style & CTL_EDIT_STYLE_KEEP_SELECTION)) {
      ed->anchor = 0;
      ed->cursor = ed->Length();
    }
    EditRedraw(frame);
    EditNotify(frame, CTL_EDIT_NOTIFY_FOCUS_GAINED);
    // Asked again because the notification just sent may have destroyed the frame, and with it ed.
    if (FrameIsValid(frame) && (style & CTL_EDIT_STYLE_ENABLE_IME))
      EditImeOn(ed, style);
    return;
  }
  // Another edit may already have made itself the target; only this frame's own claim is
  // withdrawn.
  if (EditGetImeTarget() == frame)
    EditSetImeTarget(0);
  EditCapsWarning(ed, style, false);
  EditImeOff(ed, style);
  if (!FrameIsValid(frame))
    return;
  if (!(style & CTL_EDIT_STYLE_KEEP_SELECTION))
    ed->anchor = ed->cursor;
  EditRedraw(frame);
  EditNotify(frame, CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void EditSetHint(CtlEdit *ed, const char16_t *coded) {
  // Null or an empty string removes the hint. The pending decoding is cancelled as well, so that
  // its text does not arrive for a hint that is gone.
  if (!coded || !*coded) {
    FrameCancelCodedText(ed->frame);
    ed->hint.Clear();
    ed->hintDecodedStart = -1;
    EditRedraw(ed->frame);
    return;
  }
  // -1 means that no decoded text is there yet; it arrives with FRAME_MSG_DECODED_TEXT.
  ed->hintDecodedStart = -1;
  // Needed for the hint to be decoded again when FRAME_MSG_UI_SCALE comes.
  FrameRegisterMessage(ed->frame, FRAME_MSG_UI_SCALE);
  ed->hint.Clear();
  ed->hint.Append(coded, StrLen(coded) + 1);
  FrameSetCodedText(ed->frame, ed->hint.Ptr(), 0);
}

// Asserts on style combinations that contradict each other. With NO_WHITESPACE, for instance, the
// filter would refuse each space before MULTIWORD could allow one between words.
void EditCheckStyles(uint32_t style) {
  ASSERT_MSG(!((style & CTL_EDIT_STYLE_ENABLE_IME) && (style & CTL_EDIT_STYLE_PASSWORD)),
             "!(ENABLE_IME && PASSWORD)");
  if (style & CTL_EDIT_STYLE_MULTIWORD) {
    ASSERT_MSG(style & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC), "MULTIWORD needs ALPHA or NUMERIC");
    ASSERT_MSG(!(style & CTL_EDIT_STYLE_NO_WHITESPACE), "!(MULTIWORD && NO_WHITESPACE)");
  }
}

}  // namespace

// Takes one typed character: filter it, replace the selection with it, filter the neighbours
// again, then notify. The filter is asked before anything is altered, so a refused character
// leaves the text, selection and composition as they were.
void EditTyped(CtlEdit *ed, uint32_t style, char16_t ch) {
  if (ed->readOnly)
    return;
  // Typing into a password field takes the caps lock warning away.
  if (style & CTL_EDIT_STYLE_PASSWORD)
    EditCapsWarning(ed, style, false);
  if (!ed->FreeRoom())
    return;
  const char16_t *text = ed->m_text.Ptr();
  // 0 stands for the start of the text. With the cursor at the end, text[cursor] is the
  // terminator, so the filter sees 0 there as well.
  char16_t p = ed->cursor ? text[ed->cursor - 1] : 0;
  char16_t c = EditFilter(style, ch, p, text[ed->cursor]);
  if (!c)
    return;
  EditCompleteComposition(ed);
  EditDeleteSelection(ed);
  EditInsert(ed, &c, 1);
  // The new character has passed the filter, so the rest needs another run only under styles that
  // look at neighbours.
  EditRefilter(ed, style, true, true);
  EditChanged(ed->frame);
  // Last, because the parent may destroy the frame; CtlEditProc checks for that before going on.
  EditNotify(ed->frame, CTL_EDIT_NOTIFY_CHANGED);
}

// The switch edits the state and records what happened in changed, moved and consumed; the code
// after it then does the filtering, notifying and redrawing in one place. Escape, Enter and Tab
// only tell the parent and return at once, since the object may be gone afterwards.
void EditSingleKey(CtlEdit *ed, uint32_t style, const FrameKeyRec *rec) {
  if (rec->modifiers & EDIT_MOD_ALT)
    return;
  uint32_t frame = ed->frame;
  bool ctrl = rec->modifiers & EDIT_MOD_CTRL, shift = rec->modifiers & EDIT_MOD_SHIFT;
  bool consumed = true, changed = false, moved = false;
  // Kept so that EditImeSelection is called at the end only if the cursor really moved.
  uint32_t oldCursor = ed->cursor;
  switch (rec->key) {
    case EDIT_KEY_ESCAPE:
      EditNotify(frame, CTL_EDIT_NOTIFY_ESCAPE);
      return;
    case EDIT_KEY_ENTER:
    case EDIT_KEY_PAD_ENTER:
      EditNotify(frame, CTL_EDIT_NOTIFY_ENTER);
      return;
    case EDIT_KEY_TAB:
      EditNotify(frame, CTL_EDIT_NOTIFY_TAB);
      return;
    case EDIT_KEY_CAPS_LOCK:
      EditCapsWarning(ed, style, FrameIsOsKeyDown(EDIT_KEY_CAPS_LOCK));
      return;
    case EDIT_KEY_BACKSPACE:
      if (ed->readOnly)
        break;
      if (ed->SelLength())
        EditDeleteSelection(ed);
      else if (ed->cursor)
        EditDeleteRange(ed, ed->cursor - 1, ed->cursor);
      changed = true;
      break;
    case EDIT_KEY_DELETE:
      if (ed->readOnly)
        break;
      if (ed->SelLength())
        EditDeleteSelection(ed);
      else if (ed->cursor < ed->Length())
        EditDeleteRange(ed, ed->cursor, ed->cursor + 1);
      changed = true;
      break;
    case EDIT_KEY_END:
    case EDIT_KEY_HOME:
      ed->cursor = rec->key == EDIT_KEY_END ? ed->Length() : 0;
      moved = true;
      break;
    case EDIT_KEY_LEFT:
      if (ctrl) {
        // Tested first because cursor - 1 would wrap at 0. Starting one back lets a cursor at the
        // start of a word reach the word before it.
        if (ed->cursor)
          ed->cursor = EditPrevWord(ed, ed->cursor - 1);
      } else if (ed->SelLength() && !shift) {
        // Without Shift, an arrow first collapses the selection to the end on its side: Left from
        // a selection of 2 to 5 goes to 2, Right goes to 5.
        ed->cursor = ed->SelMin();
      } else if (ed->cursor) {
        --ed->cursor;
      }
      moved = true;
      break;
    case EDIT_KEY_RIGHT:
      if (ctrl) {
        if (ed->cursor < ed->Length())
          ed->cursor = EditNextWord(ed, ed->cursor + 1);
      } else if (ed->SelLength() && !shift) {
        ed->cursor = ed->SelMax();
      } else if (ed->cursor < ed->Length()) {
        ++ed->cursor;
      }
      moved = true;
      break;
    case EDIT_KEY_A:
      // Without Ctrl the letter keys are left alone here; their text comes separately as
      // FRAME_MSG_CHAR.
      if (!ctrl)
        return;
      // moved stays false on purpose, as it would pull the anchor to the cursor and lose the
      // selection.
      ed->cursor = ed->Length();
      ed->anchor = 0;
      break;
    case EDIT_KEY_C:
      if (!ctrl)
        return;
      EditCopy(ed, style);
      break;
    case EDIT_KEY_V:
      if (!ctrl)
        return;
      changed = EditPaste(ed, style);
      break;
    case EDIT_KEY_X:
      if (!ctrl || ed->readOnly)
        return;
      // Deletes only what was really copied, so a refused copy loses no text.
      if (EditCopy(ed, style)) {
        EditDeleteSelection(ed);
        changed = true;
      }
      break;
    default:
      consumed = false;
      break;
  }
  // With Shift the anchor stays behind, and the selection grows or shrinks with the cursor.
  if (moved && !shift)
    ed->anchor = ed->cursor;
  // Before the notification, so that the parent reads filtered text. Deleting "c" from "ab c d",
  // for example, brings two spaces together, which MULTIWORD does not allow.
  if (changed)
    EditRefilter(ed, style, true, true);
  if (!FrameIsValid(frame))
    return;
  if (changed) {
    EditNotify(frame, CTL_EDIT_NOTIFY_CHANGED);
    // The parent may have destroyed the frame while handling the change; ed must not be used then.
    if (!FrameIsValid(frame))
      return;
  }
  if (consumed)
    EditChanged(frame);
  if (ed->cursor != oldCursor)
    EditImeSelection(ed, style);
}

// Places the caret or selects a word, for the first button only. During a composition the click
// just finishes it and moves nothing.
void CtlEdit::MouseButton(uint32_t style, const FrameMouseMsg *mouse) {
  if (mouse->button != 0)
    return;
  if (composing) {
    EditCompleteComposition(this);
    return;
  }
  // EditMouseMove measures the drag from this point.
  pressX = mouse->x;
  pressY = mouse->y;
  if (mouse->doubleClick & 1) {
    // Works from the cursor that the first click left, not from the mouse position. In "one two"
    // with the cursor at 5, the anchor goes to 4 and the cursor to 7.
    uint32_t at = cursor;
    anchor = EditPrevWord(this, at);
    cursor = EditNextWord(this, at);
  } else {
    cursor = HitTest(style, mouse->x - EDIT_INSET, mouse->y - EDIT_INSET);
    // A click with Shift keeps the anchor and so extends the selection to the new place.
    if (!(mouse->modifiers & EDIT_MOD_SHIFT))
      anchor = cursor;
  }
  EditRedraw(frame);
  EditImeSelection(this, style);
}

// Replaces the letter test for all edit controls at once; null brings back the default. Returns
// the previous test so that a caller can restore it. Text already entered is not checked again
// until an edit is next filtered.
CtlEditLetterProc CtlEditSetLetterProc(CtlEditLetterProc proc) {
  CtlEditLetterProc previous = s_letterProc;
  s_letterProc = proc ? proc : EditLatinLetter;
  return previous;
}

// Creation and destruction are handled first, as they need no existing object. Other messages go
// to the input method code next, and only those it does not take reach the second switch. Most
// cases then fall through to FrameDefProc. Cases that may notify the parent check FrameIsValid
// first and return 0 when the frame is gone, since ed is then freed memory.
int32_t CtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      // The styles are checked here, before an object is made for them.
      EditCheckStyles(*query->style);
      *query->baseProc = CtlDefProc;
      *query->style |= CTL_STYLE_TABSTOP;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!*hdr->param, "!obj");
      // The multiline style chooses the kind of object once, at creation; later calls through ed
      // reach the matching Draw, Key, HitTest and so on.
      CtlEdit *ed = (hdr->style & CTL_EDIT_STYLE_MULTILINE) ? EditNewMulti() : EditNewSingle();
      *hdr->param = ed;
      ed->frame = frame;
      // Even an empty text holds its terminator, so count = length + 1 is true from the first
      // message on.
      ed->m_text.Add(0);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(hdr->param && *hdr->param, "obj");
      if (hdr->param && *hdr->param) {
        auto *ed = (CtlEdit *)*hdr->param;
        // The input method must not be left pointing at a frame that is going away.
        if (EditGetImeTarget() == frame)
          EditSetImeTarget(0);
        // The destructor is run by hand and the memory given back with MemFree, so both creating
        // functions must allocate to match. The pointer is cleared next, and later messages then
        // go to FrameDefProc.
        ed->~CtlEdit();
        MemFree(ed);
        *hdr->param = nullptr;
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  CtlAssertInstance(hdr);
  if (!hdr->param || !*hdr->param)
    return FrameDefProc(hdr, param, extra);
  auto *ed = (CtlEdit *)*hdr->param;
  uint32_t style = hdr->style;

  // A message taken by the input method code still goes to FrameDefProc, provided the frame has
  // survived it.
  if (EditImeMessage(ed, style, hdr->msgId, param)) {
    if (!FrameIsValid(frame))
      return 0;
    return FrameDefProc(hdr, param, extra);
  }
  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
      if (EditAnswerRequest(frame, (const FrameContentRequest *)param))
        return 1;
      break;
    case FRAME_MSG_CREATED:
      ed->Created(style);
      break;
    case FRAME_MSG_CHAR:
      if (param)
        EditTyped(ed, style, (char16_t)((const FrameCharRec *)param)->ch);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_KEY_DOWN:
      if (param)
        ed->Key(style, (const FrameKeyRec *)param);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_FOCUS:
      // A non-null param means that the focus was gained.
      EditFocus(ed, style, param != nullptr);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        ed->MouseButton(style, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        EditMouseMove(ed, style, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_WHEEL:
      // For the wheel, the button field carries the signed amount of turning.
      if (param)
        ed->Wheel((int32_t)((const FrameMouseMsg *)param)->button);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ed->ChildNotify((const FrameNotifyRec *)param);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_DRAW:
      if (param)
        ed->Draw(style, (const FrameDrawRec *)param);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {EDIT_INSET, EDIT_INSET, EDIT_INSET, EDIT_INSET};
      return 1;
    case FRAME_MSG_LAYOUT: {
      // The default layout runs first and the edit's own work follows it; the default result is
      // what is returned.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param && FrameIsValid(frame))
        EditLayout(ed, style, (const FrameLayoutRec *)param);
      return result;
    }
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        EditMeasure(ed, style, (const FrameMeasureRec *)param);
      return result;
    }
    case FRAME_MSG_TEXT_STYLE:
      EditChanged(frame);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      // A decoded text that arrives when there is no hint any more is ignored.
      if (!decoded || !decoded->text || !ed->hint.Count())
        break;
      // Drops an earlier decoded text and keeps the coded string before it. For a coded string of
      // one character and its terminator the decoded text starts at 2, and again at 2 after each
      // new decoding.
      if (ed->hintDecodedStart != -1)
        ed->hint.Trunc((uint32_t)ed->hintDecodedStart);
      ed->hintDecodedStart = (int32_t)ed->hint.Count();
      ed->hint.Append(decoded->text, StrLen(decoded->text) + 1);
      // The hint is visible only while the text is empty, so otherwise there is nothing to redraw.
      if (!ed->Length())
        EditRedraw(frame);
      break;
    }
    case FRAME_MSG_UI_SCALE:
      if (!ed->hint.Count())
        break;
      // Cuts back to the coded string, which is then handed over for decoding again.
      if (ed->hintDecodedStart != -1)
        ed->hint.Trunc((uint32_t)ed->hintDecodedStart);
      ed->hintDecodedStart = -1;
      FrameSetCodedText(frame, ed->hint.Ptr(), 0);
      break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
      ASSERT_MSG(extra, "readOnly");
      if (extra)
        *(uint32_t *)extra = ed->readOnly;
      break;
    case CTL_EDIT_MSG_GET_TEXT: {
      ASSERT_MSG(extra, "text");
      // The parameter word itself is the buffer size in characters, terminator included.
      uint32_t chars = (uint32_t)(uintptr_t)param;
      auto *buffer = (char16_t *)extra;
      if (!buffer || !chars)
        break;
      StrCopy(buffer, ed->m_text.Ptr(), chars);
      uint32_t length = StrLen(buffer);
      // MULTIWORD lets a trailing space stand while the user types; it is removed from the
      // caller's copy only. CTL_EDIT_MSG_GET_TEXT_LENGTH leaves it out in the same way, so both
      // give 2 characters for "ab ".
      if ((style & CTL_EDIT_STYLE_MULTIWORD) && length && EditIsSpace(buffer[length - 1]))
        buffer[length - 1] = 0;
      break;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
      ASSERT_MSG(extra, "textLen");
      uint32_t length = ed->Length();
      if ((style & CTL_EDIT_STYLE_MULTIWORD) && length && EditIsSpace(ed->m_text[length - 1]))
        --length;
      if (extra)
        *(uint32_t *)extra = length;
      break;
    }
    case CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES: {
      auto *attributes = (const CtlEditCharAttributes *)param;
      // A null param or null values count as no attributes and clear those that are set.
      uint32_t count = attributes && attributes->values ? attributes->count : 0;
      // Setting the same attributes again causes no redraw. With a count of 0 there may be no
      // values to point at, so the array is compared with itself over an empty range.
      if (count == ed->charAttributes.Count() &&
          std::equal(ed->charAttributes.Ptr(), ed->charAttributes.Ptr() + count,
                     count ? attributes->values : ed->charAttributes.Ptr()))
        break;
      ed->charAttributes.Clear();
      if (count)
        ed->charAttributes.Append(attributes->values, count);
      EditRedraw(frame);
      break;
    }
    case CTL_EDIT_MSG_SET_MAX_CHARS: {
      // The capacity includes the terminator, so 1 allows only an empty text. A text too long for
      // it is cut at once, without a change notification from here.
      uint32_t charCount = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(charCount >= 1, "charCount >= 1");
      if (charCount < 1)
        break;
      ed->m_maxCharCount = charCount;
      if (EditRefilter(ed, style, true, false))
        EditChanged(frame);
      break;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
      // A running composition is finished while the edit can still take its text.
      EditCompleteComposition(ed);
      ed->readOnly = param != nullptr;
      EditRedraw(frame);
      break;
    case CTL_EDIT_MSG_SET_CODED_HINT:
      EditSetHint(ed, (const char16_t *)param);
      break;
    case CTL_EDIT_MSG_SET_SELECTION: {
      auto *selection = (const CtlEditSelection *)param;
      ASSERT_MSG(selection, "selection");
      if (!selection)
        break;
      // An index equal to the length is valid: it is the place of the terminator, behind the last
      // character.
      ASSERT_MSG(selection->cursorIndex < ed->m_text.Count(), "selection.cursorIndex < m_text.Count()");
      ASSERT_MSG(selection->selectionTermIndex < ed->m_text.Count(),
                 "selection.selectionTermIndex < m_text.Count()");
      ed->cursor = std::min(selection->cursorIndex, ed->Length());
      ed->anchor = std::min(selection->selectionTermIndex, ed->Length());
      EditRedraw(frame);
      EditImeSelection(ed, style);
      break;
    }
    case CTL_EDIT_MSG_SET_TEXT:
      ASSERT_MSG(param, "text");
      if (param) {
        EditCompleteComposition(ed);
        ed->SetText(style, (const char16_t *)param);
        // The text comes from outside, so the whole filter runs over it whatever the styles. No
        // change notification is sent here; it is meant for changes made by the user.
        EditRefilter(ed, style, false, true);
        EditChanged(frame);
      }
      break;
    case CTL_EDIT_MSG_TEXT_CONTENT:
      if (auto *rec = (const FrameTextContentRec *)param)
        FrameContentAddText(frame, rec->text, rec->length, rec->rect, rec->alignFlags, -1,
                            rec->extraFlags, rec->color, rec->params, rec->models,
                            FRAME_CONTENT_LAYER_TEXT);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

uint32_t CtlEditIsReadOnly(uint32_t frameId) {
  // Stays 0 if nothing answers the message.
  uint32_t readOnly = 0;
  FrameSendMessage(frameId, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
  return readOnly;
}

void CtlEditGetText(uint32_t frameId, uint32_t chars, char16_t *buffer) {
  ASSERT_MSG(buffer, "buffer");
  if (!buffer)
    return;
  // The buffer is a terminated empty string before the message goes out, so the caller can read it
  // even if nothing answers. With a size of 0 it is not touched.
  if (chars)
    buffer[0] = 0;
  FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)chars, buffer);
}

uint32_t CtlEditGetTextLength(uint32_t frameId) {
  uint32_t length = 0;
  FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
  return length;
}

// The selection runs between the two positions in either order, with the caret at cursor; equal
// values only place the caret. Both may be at most the length of the text.
void CtlEditSetSelection(uint32_t frameId, uint32_t cursor, uint32_t anchor) {
  CtlEditSelection selection = {cursor, anchor};
  FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(uint32_t frameId, const char16_t *text) {
  ASSERT_MSG(text, "text");
  // The cast drops const only because param is a plain void pointer; CtlEditProc reads it as const
  // text again.
  if (text)
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
}
