// The edit control's instance and the helpers its files share: the text
// model (ctledit.cpp), the display and the single-line class
// (ctleditdraw.cpp), the multi-line class (ctleditmulti.cpp) and the input
// method (ctleditime.cpp). UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"

constexpr float EDIT_INSET = 4;

// Child codes of the edit frame.
enum : int32_t {
  EDIT_CHILD_SCROLL = 0,
  EDIT_CHILD_CANDIDATES = 1,
  EDIT_CHILD_READING = 2,
  EDIT_CHILD_CAPS_WARNING = 3,
};

// Content types the control requests of itself (FrameContentRequest::kind).
enum : uint32_t {
  EDIT_CONTENT_BACKGROUND = 0,
  EDIT_CONTENT_CARET = 1,
  EDIT_CONTENT_IME_INDICATOR = 12,
  EDIT_CONTENT_SELECTION = 13,
};

// The engine's key codes.
enum : uint32_t {
  EDIT_KEY_CAPS_LOCK = 5,
  EDIT_KEY_ESCAPE = 9,
  EDIT_KEY_BACKSPACE = 18,
  EDIT_KEY_DELETE = 19,
  EDIT_KEY_ENTER = 20,
  EDIT_KEY_TAB = 22,
  EDIT_KEY_END = 23,
  EDIT_KEY_HOME = 24,
  EDIT_KEY_PAGE_DOWN = 26,
  EDIT_KEY_PAGE_UP = 27,
  EDIT_KEY_DOWN = 28,
  EDIT_KEY_LEFT = 29,
  EDIT_KEY_RIGHT = 30,
  EDIT_KEY_UP = 31,
  EDIT_KEY_A = 65,
  EDIT_KEY_C = 67,
  EDIT_KEY_V = 86,
  EDIT_KEY_X = 88,
  EDIT_KEY_PAD_ENTER = 105,
};

enum : uint32_t { EDIT_MOD_ALT = 1, EDIT_MOD_CTRL = 2, EDIT_MOD_SHIFT = 4 };

struct CtlEditRange {
  uint32_t min, max;
  bool Holds(uint32_t i) const { return i >= min && i <= max; }
  bool operator==(const CtlEditRange &o) const { return min == o.min && max == o.max; }
};

struct CtlEditClause {
  uint32_t min, max, attribute;
};

// What one draw shows: the indices that must stay in view (primary before
// secondary), the caret and the selection.
struct CtlEditVisual {
  uint32_t primary, secondary, cursor, anchor;
  bool blinkSelection, showCaret;
};

// The single-line and multi-line classes share this record; the virtual
// operations are where they differ.
struct CtlEdit {
  virtual ~CtlEdit() = default;
  // Client coordinates to a caret index.
  virtual uint32_t HitTest(uint32_t style, float x, float y) = 0;
  virtual void SetText(uint32_t style, const char16_t *text) = 0;
  virtual void Draw(uint32_t style, const FrameDrawRec *rec) = 0;
  virtual void Created(uint32_t style) = 0;
  virtual void Key(uint32_t style, const FrameKeyRec *rec) = 0;
  virtual void MouseButton(uint32_t style, const FrameMouseMsg *mouse);
  virtual void Wheel(int32_t) {}
  virtual void ChildNotify(const FrameNotifyRec *) {}

  uint32_t frame = 0;
  uint32_t cursor = 0;
  uint32_t anchor = 0;
  TArray<CtlEditClause> imeClauses{21};
  uint32_t composing = 0;
  CtlEditRange composition = {0, 0};  // the composed characters while composing
  uint32_t imeEnabled = 0;
  uint32_t imeTargetSelected = 0;
  uint32_t imeOpen = 0;
  uint32_t imeMode = 0;
  float compositionX = 0, compositionY = 0;
  float scrollX = 0;
  uint32_t m_maxCharCount = 0xFFFF;
  uint32_t readOnly = 0;
  TArray<char16_t> m_text;
  TArray<char16_t> hint;
  int32_t hintDecodedStart = -1;
  TArray<uint32_t> charAttributes{64};
  float pressX = 0, pressY = 0;

  uint32_t Length() const { return m_text.Count() - 1; }
  uint32_t SelMin() const { return std::min(cursor, anchor); }
  uint32_t SelMax() const { return std::max(cursor, anchor); }
  uint32_t SelLength() const { return SelMax() - SelMin(); }
  // Characters that may still go in, the selection being replaced.
  uint32_t FreeRoom() const {
    int64_t room = (int64_t)m_maxCharCount + SelLength() - m_text.Count();
    return room > 0 ? (uint32_t)room : 0;
  }
  bool HintShown() const { return !Length() && !composing && hintDecodedStart != -1; }
};

CtlEdit *EditNewSingle();
CtlEdit *EditNewMulti();

// ---- Model (ctledit.cpp) ----------------------------------------------------
bool EditIsSpace(char16_t c);
// Refilters (limited: only under the styles that look at neighbours) and
// cuts to the capacity; true when the text changed.
bool EditRefilter(CtlEdit *ed, uint32_t style, bool limited, bool resend);
void EditRedraw(uint32_t frame);
// Redraw and re-layout.
void EditChanged(uint32_t frame);
void EditNotify(uint32_t frame, uint32_t id);
void EditTyped(CtlEdit *ed, uint32_t style, char16_t ch);
// The single-line key table; the multi-line class falls back on it.
void EditSingleKey(CtlEdit *ed, uint32_t style, const FrameKeyRec *rec);
void EditReplaceText(CtlEdit *ed, const char16_t *text);
void EditClientSize(uint32_t frame, float *width, float *height);

// ---- Display (ctleditdraw.cpp) ------------------------------------------------
// The hint while it shows, stars for a password, else the text; always
// terminated.
void EditDisplayText(const CtlEdit *ed, uint32_t style, TArray<char16_t> *out);
CtlEditVisual EditVisualIndices(const CtlEdit *ed, uint32_t style);
// Width of the first n characters laid out on one line.
float EditPrefixWidth(uint32_t frame, const char16_t *text, uint32_t n);
// A content request of the given type, when its layer is being drawn.
void EditRequest(uint32_t frame, uint32_t dirtyLayers, uint32_t type, const FrameRect &rect,
                 uint32_t layer);
bool EditAnswerRequest(uint32_t frame, const FrameContentRequest *request);
void EditMeasure(const CtlEdit *ed, uint32_t style, const FrameMeasureRec *rec);
void EditLayout(CtlEdit *ed, uint32_t style, const FrameLayoutRec *rec);
// The Caps Lock warning of a password field fades in or out.
void EditCapsWarning(CtlEdit *ed, uint32_t style, bool on);
// Places the reading and candidate windows at the composition point and
// tells the input method where the text is.
void EditPlaceImeWindows(CtlEdit *ed, uint32_t style);
// Child procs asked of the class chain (message 81).
CtlEditChildProcs EditChildProcs(uint32_t frame);
// Runs of equal highlight values and the composition's clauses; x maps a
// text index to client x, lines give the vertical extent.
void EditDrawMarks(const CtlEdit *ed, uint32_t dirtyLayers, uint32_t from, uint32_t to,
                   float (*x)(const void *ctx, uint32_t index), const void *ctx, float y0,
                   float y1);

// ---- Input method (ctleditime.cpp) --------------------------------------------
bool EditIsImeTarget(const CtlEdit *ed, uint32_t style);
void EditSetImeTarget(uint32_t frame);
uint32_t EditGetImeTarget();
void EditImeText(const CtlEdit *ed, uint32_t style);
void EditImeSelection(const CtlEdit *ed, uint32_t style);
void EditCompleteComposition(const CtlEdit *ed);
void EditImeOn(CtlEdit *ed, uint32_t style);
void EditImeOff(CtlEdit *ed, uint32_t style);
// Frame messages 22 to 29; false for any other.
bool EditImeMessage(CtlEdit *ed, uint32_t style, uint32_t msgId, const void *param);
