// The display's input method as the window layer sees it: SDL's
// text-editing events become the input-method messages of the window that
// holds an input context, and its composition can be read back the way the
// input-method layer asks for it.
//
// A window has a context only while the layer above associates one; without
// it, text-editing events are dropped and committed text arrives as WM_CHAR,
// as it always does. No candidate lists or readings: the system's input
// method draws those itself here. UI thread only.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Messages of the input method.
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;

// Composition string parts (as flags in a composition message's lParam).
enum : uint32_t {
  GCS_COMPSTR = 0x8,
  GCS_COMPATTR = 0x10,
  GCS_COMPCLAUSE = 0x20,
  GCS_CURSORPOS = 0x80,
  GCS_RESULTSTR = 0x800,
};
// Attributes of composition characters.
enum : uint8_t {
  ATTR_INPUT = 0,
  ATTR_TARGET_CONVERTED = 1,
};
// Actions of WinImeNotify.
enum : uint32_t {
  NI_CLOSECANDIDATE = 0x11,
  NI_SELECTCANDIDATESTR = 0x12,
  NI_COMPOSITIONSTR = 0x15,
  NI_SETCANDIDATE_PAGESTART = 0x16,
  CPS_COMPLETE = 1,
  CPS_CANCEL = 4,
};

// The keyboard layout handle of the input method the user's locale implies
// (Japanese, Korean, Traditional or Simplified Chinese); an English layout
// for any other locale.
uint32_t WinImeLayout();
// Gives the window the input context (on) or takes it away. Either way the
// window gets WM_IME_SETCONTEXT, preceded by WM_INPUTLANGCHANGE the first
// time it learns the layout. On removal an open composition ends where it
// stands and the system's input method lets go of it.
void WinImeAssociate(WinWindow window, bool on);
bool WinImeHasContext(WinWindow window);
// Open while the window has the context; always in native conversion mode.
bool WinImeStatus(WinWindow window, bool *open, uint32_t *conversion);
// One part (GCS_) of the composition: bytes copied into buffer (cut to
// bytes), or -1. Strings are UTF-16, attributes one byte per unit, clauses
// 32-bit offsets; the cursor position is the return value itself.
int32_t WinImeComposition(WinWindow window, uint32_t part, void *buffer, uint32_t bytes);
// NI_COMPOSITIONSTR with CPS_COMPLETE commits the composition, CPS_CANCEL
// drops it; the system's input method starts afresh either way. Candidate
// actions do nothing: no list is shown through this layer.
void WinImeNotify(WinWindow window, uint32_t action, uint32_t index, uint32_t value);
// Where the edit control draws its text (client coordinates), so that the
// system's own windows open beside it.
void WinImeSetRect(WinWindow window, const WinRect *rect);
bool WinImeGetRect(WinWindow window, WinRect *rect);
