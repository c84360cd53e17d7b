// The input method on SDL's text-editing events: a composition opens with
// the first non-empty update, follows each update and ends with committed
// text (its result) or an empty update (dropped), each step posted to the
// window as the input-method messages.
#include "platform/win/winime.h"

#include <cstdlib>
#include <cstring>

#include "platform/win/win_internal.h"

namespace {

// Layout handles (input-method flag, sub id 1, language id).
constexpr uint32_t LAYOUT_ENGLISH = 0x04090409;
constexpr uint32_t LAYOUT_JAPANESE = 0xE0010411;
constexpr uint32_t LAYOUT_KOREAN = 0xE0010412;
constexpr uint32_t LAYOUT_TRADITIONAL = 0xE0010404;
constexpr uint32_t LAYOUT_SIMPLIFIED = 0xE0010804;

constexpr uint32_t COMPOSITION_PARTS = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS;

// Lock held.
void PostLocked(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  WinWindowRec *rec = WinFind(window);
  if (rec) {
    WinPostLocked(rec->queue, WinMessage{window, message, wParam, lParam}, false);
  }
}

// Lock held. The window that takes the input method's messages for an
// event at `target`, 0 when it has no context.
WinWindow ContextWindowLocked(WinWindow target) {
  WinWindow window = g_win.focus ? g_win.focus : target;
  return window && window == g_win.ime.window ? window : 0;
}

// UTF-16 offset of a code point index into the text.
int32_t UnitOffset(const std::u16string &text, int32_t points) {
  size_t i = 0;
  for (int32_t n = 0; n < points && i < text.size(); ++n) {
    bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
    i += pair ? 2 : 1;
  }
  return (int32_t)i;
}

// Lock held. Ends an open composition, with its text as the result when
// `commit`, else with an empty composition.
void EndLocked(WinWindow window, bool commit) {
  WinImeFeed &f = g_win.ime;
  if (!f.composing) {
    return;
  }
  if (commit) {
    f.result = f.composition;
  }
  f.composition.clear();
  f.cursor = f.targetStart = f.targetEnd = 0;
  f.composing = false;
  PostLocked(window, WM_IME_COMPOSITION, 0, commit ? GCS_RESULTSTR : GCS_COMPSTR | GCS_CURSORPOS);
  PostLocked(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

// Lock held. The system's input method drops what it was composing.
void ResetSystemLocked() {
  if (g_win.display && SDL_IsTextInputActive()) {
    SDL_StopTextInput();
    SDL_StartTextInput();
  }
}

int32_t CopyOut(void *buffer, uint32_t bytes, const void *src, size_t srcBytes) {
  uint32_t n = srcBytes < bytes ? (uint32_t)srcBytes : bytes;
  if (n && buffer) {
    memcpy(buffer, src, n);
  }
  return (int32_t)n;
}

}  // namespace

bool WinImeEditing(WinWindow target, const char *text, int32_t start, int32_t length) {
  auto lock = WinLock();
  WinWindow window = ContextWindowLocked(target);
  if (!window) {
    return false;
  }
  WinImeFeed &f = g_win.ime;
  std::u16string composition = WinFromUtf8(text);
  if (composition.empty()) {
    EndLocked(window, false);
    return true;
  }
  if (!f.composing) {
    f.composing = true;
    PostLocked(window, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  f.composition = composition;
  // The event counts characters; the cursor sits at the start of the part
  // being converted, which is `length` characters long (none while typing).
  f.cursor = UnitOffset(composition, start < 0 ? 0 : start);
  f.targetStart = f.cursor;
  f.targetEnd = length > 0 ? UnitOffset(composition, start + length) : f.cursor;
  PostLocked(window, WM_IME_COMPOSITION, 0, COMPOSITION_PARTS);
  return true;
}

bool WinImeText(WinWindow target, const char *text) {
  auto lock = WinLock();
  WinWindow window = ContextWindowLocked(target);
  if (!window || !g_win.ime.composing) {
    return false;
  }
  g_win.ime.composition = WinFromUtf8(text);
  EndLocked(window, true);
  return true;
}

uint32_t WinImeLayout() {
  // The locale's variables in the order the C library reads them.
  const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char *locale = nullptr;
  for (const char *name : names) {
    locale = getenv(name);
    if (locale && *locale) {
      break;
    }
  }
  if (!locale) {
    return LAYOUT_ENGLISH;
  }
  if (!strncmp(locale, "ja", 2)) {
    return LAYOUT_JAPANESE;
  }
  if (!strncmp(locale, "ko", 2)) {
    return LAYOUT_KOREAN;
  }
  if (!strncmp(locale, "zh_TW", 5) || !strncmp(locale, "zh_HK", 5) ||
      !strncmp(locale, "zh_MO", 5)) {
    return LAYOUT_TRADITIONAL;
  }
  if (!strncmp(locale, "zh", 2)) {
    return LAYOUT_SIMPLIFIED;
  }
  return LAYOUT_ENGLISH;
}

void WinImeAssociate(WinWindow window, bool on) {
  uint32_t layout = WinImeLayout();
  auto lock = WinLock();
  if (!WinFind(window)) {
    return;
  }
  WinImeFeed &f = g_win.ime;
  if (on) {
    f.window = window;
    if (g_win.display) {
      SDL_StartTextInput();
    }
  } else if (f.window == window) {
    // Text input stays on: without a context, typed text is plain
    // characters. What was composed stays in the control's text.
    EndLocked(window, false);
    ResetSystemLocked();
    f.window = 0;
  }
  if (f.told != window) {
    f.told = window;
    PostLocked(window, WM_INPUTLANGCHANGE, 0, (WinLParam)layout);
  }
  PostLocked(window, WM_IME_SETCONTEXT, on ? 1 : 0, 0);
}

bool WinImeHasContext(WinWindow window) {
  auto lock = WinLock();
  return window && g_win.ime.window == window;
}

bool WinImeStatus(WinWindow window, bool *open, uint32_t *conversion) {
  auto lock = WinLock();
  if (!WinFind(window)) {
    return false;
  }
  *open = g_win.ime.window == window;
  *conversion = 1;  // native
  return true;
}

int32_t WinImeComposition(WinWindow window, uint32_t part, void *buffer, uint32_t bytes) {
  auto lock = WinLock();
  const WinImeFeed &f = g_win.ime;
  if (!window || f.window != window) {
    return -1;
  }
  switch (part) {
    case GCS_COMPSTR:
      return CopyOut(buffer, bytes, f.composition.data(), f.composition.size() * 2);
    case GCS_RESULTSTR:
      return CopyOut(buffer, bytes, f.result.data(), f.result.size() * 2);
    case GCS_CURSORPOS:
      return f.cursor;
    case GCS_COMPATTR: {
      std::string attributes(f.composition.size(), (char)ATTR_INPUT);
      for (int32_t i = f.targetStart; i < f.targetEnd; ++i) {
        attributes[i] = (char)ATTR_TARGET_CONVERTED;
      }
      return CopyOut(buffer, bytes, attributes.data(), attributes.size());
    }
    case GCS_COMPCLAUSE: {
      // Clauses around the part being converted, ended by the length.
      uint32_t n = (uint32_t)f.composition.size();
      uint32_t clauses[4];
      uint32_t count = 0;
      if (!n) {
        return 0;
      }
      clauses[count++] = 0;
      for (uint32_t edge : {(uint32_t)f.targetStart, (uint32_t)f.targetEnd}) {
        if (f.targetEnd > f.targetStart && edge > clauses[count - 1] && edge < n) {
          clauses[count++] = edge;
        }
      }
      clauses[count++] = n;
      return CopyOut(buffer, bytes, clauses, count * sizeof(uint32_t));
    }
    default:
      return -1;
  }
}

void WinImeNotify(WinWindow window, uint32_t action, uint32_t index, uint32_t) {
  auto lock = WinLock();
  if (action != NI_COMPOSITIONSTR || !window || g_win.ime.window != window) {
    return;
  }
  if (index == CPS_COMPLETE || index == CPS_CANCEL) {
    EndLocked(window, index == CPS_COMPLETE);
    ResetSystemLocked();
  }
}

void WinImeSetRect(WinWindow window, const WinRect *rect) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return;
  }
  g_win.ime.rect = *rect;
  g_win.ime.hasRect = true;
  if (g_win.display && rec->sdl) {
    SDL_Rect area = {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    SDL_SetTextInputRect(&area);
  }
}

bool WinImeGetRect(WinWindow, WinRect *rect) {
  auto lock = WinLock();
  *rect = g_win.ime.rect;
  return g_win.ime.hasRect;
}
