// The text store behind the game's edit controls for a text-services style
// input method: the input method locks the store, reads and replaces its
// text and selection and tracks its composition; the store mirrors the
// focused edit control and reports to it through the OS input queue's
// private records, as the input-method layer's own path does. UI thread
// only; the locks are the document locks of the protocol, not thread locks.
#pragma once

#include <cstdint>

#include "base/os/ime/ime.h"
#include "base/rtl/array.h"

// Result codes.
constexpr int32_t TS_OK = 0;
constexpr int32_t TS_S_ASYNC = 0x40300;
constexpr int32_t TS_E_INVALIDPOS = (int32_t)0x80040200;
constexpr int32_t TS_E_NOLOCK = (int32_t)0x80040201;
constexpr int32_t TS_E_SYNCHRONOUS = (int32_t)0x80040208;
constexpr int32_t TS_E_INVALIDARG = (int32_t)0x80070057;
constexpr int32_t TS_E_FAIL = (int32_t)0x80004005;
constexpr int32_t TS_E_UNEXPECTED = (int32_t)0x8000FFFF;
constexpr int32_t CONNECT_E_NOCONNECTION = (int32_t)0x80040200;
constexpr int32_t CONNECT_E_ADVISELIMIT = (int32_t)0x80040201;

// Lock requests.
enum : uint32_t {
  TS_LF_SYNC = 1,
  TS_LF_READ = 2,
  TS_LF_READWRITE = 6,
};
// Insertion flags.
enum : uint32_t {
  TS_IAS_NOQUERY = 1,
  TS_IAS_QUERYONLY = 2,
};
constexpr uint32_t TS_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr uint32_t TS_SS_REGIONS = 2;
constexpr uint32_t TS_LC_CHANGE = 1;
// Active end of a selection.
enum : uint32_t {
  TS_AE_NONE = 0,
  TS_AE_START = 1,
  TS_AE_END = 2,
};

struct CtfSelection {
  int32_t start, end;
  uint32_t activeEnd;
  bool interim;
};
struct CtfTextChange {
  int32_t start, oldEnd, newEnd;
};
// A range of the composition with its display attribute; CTF_ATTR_UNKNOWN
// when none could be read.
struct CtfAttrRange {
  int32_t start, end;
  int32_t attribute;
};
constexpr int32_t CTF_ATTR_UNKNOWN = -1;

// The input method's side of the store.
class CTextStoreSink {
 public:
  virtual ~CTextStoreSink() = default;
  virtual int32_t OnLockGranted(uint32_t flags) = 0;
  virtual void OnLayoutChange(uint32_t change, uint32_t view) = 0;
};

class CTextStore {
 public:
  explicit CTextStore(WinWindow window);

  // ---- The input method's calls -------------------------------------------
  // The same sink again only changes the mask; another one is refused.
  int32_t AdviseSink(CTextStoreSink *sink, uint32_t mask);
  int32_t UnadviseSink(CTextStoreSink *sink);
  // A granted lock runs the sink's OnLockGranted before returning; a
  // read-write request during a read lock is granted right after it.
  int32_t RequestLock(uint32_t flags, int32_t *lockResult);
  int32_t GetStatus(uint32_t *dynamicFlags, uint32_t *staticFlags);
  int32_t QueryInsert(int32_t start, int32_t end, int32_t *resultStart, int32_t *resultEnd);
  int32_t GetSelection(uint32_t index, uint32_t count, CtfSelection *selection,
                       uint32_t *fetched);
  int32_t SetSelection(uint32_t count, const CtfSelection *selection);
  // end below start reads to the text end. runs (may be null) gets 1 when
  // anything was read: one plain run of `copied` units.
  int32_t GetText(int32_t start, int32_t end, char16_t *buffer, uint32_t size, uint32_t *copied,
                  uint32_t *runs, int32_t *next);
  int32_t SetText(int32_t start, int32_t end, const char16_t *text, uint32_t count,
                  CtfTextChange *change);
  int32_t InsertTextAtSelection(uint32_t flags, const char16_t *text, uint32_t count,
                                int32_t *start, int32_t *end, CtfTextChange *change);
  int32_t GetEndACP(int32_t *end);

  // ---- Composition ----------------------------------------------------------
  bool OnStartComposition();
  void OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd);
  void OnEndComposition(int32_t start, int32_t end);
  // The display attributes of an edit, then the composition record for it.
  void OnEndEdit(const CtfAttrRange *ranges, uint32_t count);
  // The open status for a language id, as a status record.
  void ReportStatus(uint32_t languageId, bool open);

  // ---- The edit control's mirror (ignored while the store is locked) ------
  void MirrorText(const char16_t *text, uint32_t count);  // count: no terminator
  void MirrorSelection(uint32_t caret, uint32_t a, uint32_t b);
  void SetTextRect(const WinRect &rect) { m_rect = rect; }

  // Records are made only while the enabled document has the focus and the
  // store is not shutting down.
  bool m_focused = false;
  bool m_shuttingDown = false;

 private:
  int32_t TextEnd() const { return (int32_t)m_text.Count() - 1; }
  void Unlock();
  void Replace(int32_t start, int32_t end, const char16_t *text, uint32_t count);
  bool Reporting() const { return m_focused && !m_shuttingDown; }

  WinWindow m_window;
  CTextStoreSink *m_sink = nullptr;
  uint32_t m_mask = 0;
  bool m_locked = false;
  uint32_t m_lockType = 0;
  bool m_queuedWrite = false;
  bool m_layoutChanged = false;
  bool m_composing = false;
  char16_t m_compText[256] = {};
  uint32_t m_compLength = 0;
  int32_t m_compStart = 0, m_compEnd = 0;
  bool m_attrsValid = false;
  uint32_t m_attrs[256] = {};
  TArray<char16_t> m_text{256};
  int32_t m_selStart = 0, m_selEnd = 0, m_caret = 0;
  bool m_interim = false;
  WinRect m_rect = {};
};
