// The input-method layer: composition text, candidate lists, readings and
// the open status of the system's input method become the OS input queue's
// records (kinds 4 to 12) for the game's own edit and candidate controls,
// which draw what the system would otherwise draw itself.
//
// The system's input method is reached through ImeMethods; on this system
// the window layer feeds it from the text-editing events. UI thread only.
#pragma once

#include <cstdint>

#include "base/os/osinput.h"
#include "platform/win/winime.h"

// Input-method languages of the active layout.
enum : uint32_t {
  IME_LANG_NONE = 0,
  IME_LANG_KOR = 1,
  IME_LANG_CHT = 2,
  IME_LANG_CHS = 3,
  IME_LANG_JPN = 4,
};

// WM_IME_NOTIFY's wParam.
enum : uint32_t {
  IMN_CLOSESTATUSWINDOW = 1,
  IMN_OPENSTATUSWINDOW = 2,
  IMN_CHANGECANDIDATE = 3,
  IMN_CLOSECANDIDATE = 4,
  IMN_OPENCANDIDATE = 5,
  IMN_SETCONVERSIONMODE = 6,
  IMN_SETOPENSTATUS = 8,
  IMN_PRIVATE = 14,
};
// The layer's own records in the OS input queue.
enum : uint32_t {
  IME_RECORD_READING = 0x8002,
  IME_RECORD_CHAR = 0x8003,
  IME_RECORD_MSG = 0x8004,
  IME_RECORD_COMPOSITION = 0x8005,
  IME_RECORD_CANDIDATES_OPENED = 0x8006,
  IME_RECORD_CANDIDATES = 0x8007,
  IME_RECORD_CANDIDATES_CLOSED = 0x8008,
  IME_RECORD_READING_TS = 0x8009,
  IME_RECORD_READING_CLOSED = 0x800A,
};
// Requests of the edit and candidate controls.
enum : uint32_t {
  IME_DISABLE = 0,
  IME_ENABLE = 1,
  IME_CLOSE_CANDIDATES = 2,
  IME_SELECT_CANDIDATE = 3,
  IME_SELECT_CANDIDATE_PAGE = 4,
  IME_CANCEL_COMPOSITION = 5,
  IME_COMPLETE_COMPOSITION = 6,
};

// A candidate list as the input method gives it.
struct ImeCandidateList {
  uint32_t count;
  uint32_t selection;
  uint32_t pageStart;
  uint32_t pageSize;
  const char16_t *const *strings;  // count of them
};

// The system's input method. Every member may be null: it counts as a
// failed call.
struct ImeMethods {
  uint32_t (*layout)();  // the active keyboard layout handle
  // Whether the window has an input context (associated and enabled).
  bool (*hasContext)(WinWindow window);
  // Open status and conversion mode of the window's context.
  bool (*status)(WinWindow window, bool *open, uint32_t *conversion);
  // One part (GCS_) of the composition: bytes copied into buffer, or -1.
  // Strings are UTF-16, attributes one byte per character, clauses 32-bit
  // offsets, the cursor position the return value itself.
  int32_t (*composition)(WinWindow window, uint32_t part, void *buffer, uint32_t bytes);
  bool (*candidates)(WinWindow window, ImeCandidateList *list);
  void (*notify)(WinWindow window, uint32_t action, uint32_t index, uint32_t value);
  // Associates the layer's own context (on) or none with the window.
  void (*associate)(WinWindow window, bool on);
  // The real key behind VK_PROCESSKEY.
  uint32_t (*virtualKey)(WinWindow window);
  // Whether a key is down (0x8000) or toggled (bit 0), as GetKeyState.
  int16_t (*keyState)(uint32_t virtualKey);
  // Where the focused edit control draws its text (client coordinates).
  void (*textRect)(WinWindow window, const WinRect *rect);
};

// The input method of the window layer (its text-editing events).
extern const ImeMethods IME_WINDOW_METHODS;

// Set-up and teardown, around the main window.
void ImeInitialize(const ImeMethods *methods);
void ImeAttachWindow(WinWindow window);
void ImeShutdown(WinWindow window);
// Installs the layer's hooks in the OS input queue (null methods remove it).
void ImeInstall(const ImeMethods *methods);

// The message path.
uint32_t ImeFilterMessage(OsInput *input);
bool ImeTranslate(const OsInput *input, OsMsg *msg);
bool ImeCopyRecord(const OsInput *input, OsMsg *msg);
// swallowed: the message is one of the input method's processed keys and
// must be neither translated nor dispatched.
bool ImeGetMessage(WinMessage *msg, bool *swallowed);
// True when the key behind VK_PROCESSKEY, with that Ctrl and Shift state,
// is one the input method keeps.
bool ImeIsProcessedKey(uint32_t virtualKey, bool ctrl, bool shift);

// Requests of the controls; any other request number is an assertion.
void ImeRequest(uint32_t request, uint32_t argument1, uint32_t argument2);
void ImePageDown();
void ImePageUp();
// count includes the terminator.
void ImeSetText(const char16_t *text, uint32_t count);
void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);
uint32_t ImeSetCompositionRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

uint32_t ImeLanguageOf(uint32_t layout);

// Blocks handed to the event layer with the records (heap memory that the
// receiver frees with MemFree).
constexpr uint32_t IME_CANDIDATE_BLOCK_BYTES = 5152;
struct ImeCandidateHeader {
  uint32_t vertical, count, horizontalReading, selection, pageStart, pageSize, strings, bytes;
};
struct ImeReadingHeader {
  uint32_t horizontal, count, errorIndex, bytes;
};
struct ImeCompositionHeader {
  uint32_t start, end, caret, composing, interim, runCount, textBytes, runBytes;
};
struct ImeRun {
  uint32_t start, end, attribute;
};
constexpr uint32_t IME_MAX_RUNS = 256;
