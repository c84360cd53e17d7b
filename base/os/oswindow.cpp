/*
 * Runs small software-painted dialog windows on top of the Win layer and FreeType. Each COsWindow
 * holds only an index into s_slots; the slot has the bitmap, fonts and window handle, and the
 * window's user data leads back to it. Messages go from OsWindowPump through OsWindowProc, which
 * paints or passes translated input to the owner's virtual methods. Text is drawn and measured
 * only while Paint runs OnPaint, after which the bitmap is converted and presented. The slot
 * lists, current window, FreeType library and locale are shared by the windows without locks.
 */
#include "base/os/oswindow.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/utf.h"

namespace {

constexpr char16_t CLASS_NAME[] = u"Quorlith_Dialog_Class";
// The face the dialog fonts are drawn with, small or large (the dialog face
// and the family's own choice are the same font here); the bold weight has
// a face of its own.
constexpr const char *FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The system's button-face colour (blue, green, red).
constexpr uint8_t FACE_BGR[3] = {0xC8, 0xD0, 0xD4};

// One entry of a window's font list. It owns its FreeType face, which the COsWindow destructor
// releases.
struct OsFont {
  FT_Face face;
  int32_t height;  // absolute
  bool underline;
};

// State of one COsWindow, kept from its constructor to its destructor. It outlives the system
// window, which the user or Destroy may close earlier.
struct OsWindowSlot {
  uint8_t *bits = nullptr;  // null until the first paint
  TArray<OsFont> fonts{32};
  // Set only inside Paint. It stops a nested paint and is what lets DrawText and GetTextWidth
  // work.
  bool painting = false;  // the memory context of a running paint
  COsWindow *owner = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // 0 until creation returns and again after the window is destroyed, so users of the handle test
  // it first.
  WinWindow window = 0;
};

// A destroyed object leaves a null entry, because removing it would shift the indices the other
// windows hold.
TArray<OsWindowSlot *> s_slots;
// Indices of the null entries in s_slots, reused before the array grows.
TArray<uint32_t> s_freeSlots;
WinWindow s_current;
// Started by the first AddFont and then shared by the fonts of later windows.
FT_Library s_freetype;
bool s_localeSet;
uint32_t s_codePageClass;
uint32_t s_userLanguage;

// Asks the survey once and keeps the answer. OsWindowSetLocale fills the same values, after which
// the survey is not asked.
void Locale(uint32_t *codePageClass, uint32_t *userLanguage) {
  if (!s_localeSet) {
    s_codePageClass = OsGetCodePageClass();
    s_userLanguage = OsGetUserLanguage();
    s_localeSet = true;
  }
  *codePageClass = s_codePageClass;
  *userLanguage = s_userLanguage;
}

// Locales whose texts wrap anywhere instead of at spaces.
bool EastAsianLocale() {
  uint32_t cls, lang;
  Locale(&cls, &lang);
  // Both numbers must match: class 2 with language 1 wraps anywhere, class 2 with language 2 at
  // spaces.
  return (cls == 5 && lang == 8) || (cls == 2 && lang == 1) || (cls == 3 && lang == 6) ||
         (cls == 4 && lang == 7);
}

// Declared early because RegisterClassOnce needs its address and the definition uses helpers that
// follow.
WinResult OsWindowProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam);

void RegisterClassOnce() {
  // A repeated registration fails harmlessly.
  WinClass c = {CLASS_NAME, OsWindowProc, 0};
  WinRegisterClass(&c);
}

// The user data is the slot index plus one, so slot 0 is stored as 1 and a window whose data is
// still 0 gives index -1 and null. Callers must expect null, also for a freed slot.
OsWindowSlot *SlotOfWindow(WinWindow window) {
  intptr_t index = WinGetUserData(window) - 1;
  if (index < 0 || (uint32_t)index >= s_slots.Count())
    return nullptr;
  return s_slots[(uint32_t)index];
}

// Advance of one character in whole pixels; 0 for a missing glyph.
int32_t Advance(FT_Face face, char32_t ch) {
  if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT))
    return 0;
  // FreeType counts in 1/64 pixel, and adding 32 rounds to the nearest pixel: 480 (7.5 pixels)
  // gives 8, 479 gives 7. RenderBytes rounds the same way, so measured and drawn widths agree.
  return (int32_t)((face->glyph->advance.x + 32) >> 6);
}

int32_t MeasureBytes(FT_Face face, const char *text, size_t bytes) {
  int32_t width = 0;
  size_t at = 0;
  while (at < bytes) {
    char32_t ch;
    size_t used;
    UtfDecode8(text + at, bytes - at, &ch, &used);
    width += Advance(face, ch);
    at += used;
  }
  return width;
}

struct Clip {
  int32_t left, top, right, bottom;
};

// Mixes colour and background by coverage, with 127 added for rounding. Black at coverage 128 over
// 200 gives (0 + 200 x 127 + 127) / 255 = 100; coverage 255 gives the colour itself.
void BlendPixel(uint8_t *p, const uint8_t bgr[3], uint32_t coverage) {
  for (int i = 0; i < 3; ++i)
    p[i] = (uint8_t)((bgr[i] * coverage + p[i] * (255 - coverage) + 127) / 255);
}

// Draws bytes of text with its top-left at (x, y).
void RenderBytes(const OsWindowSlot *slot, const OsFont &font, uint32_t color, int32_t x,
                 int32_t y, const Clip &clip, const char *text, size_t bytes) {
  const uint8_t bgr[3] = {(uint8_t)color, (uint8_t)(color >> 8), (uint8_t)(color >> 16)};
  FT_Face face = font.face;
  // y is the top of the line, but glyphs are placed from the baseline, which lies the font's
  // ascender below it.
  int32_t baseline = y + (int32_t)(face->size->metrics.ascender >> 6);
  int32_t pen = x;
  size_t at = 0;
  while (at < bytes) {
    char32_t ch;
    size_t used;
    UtfDecode8(text + at, bytes - at, &ch, &used);
    at += used;
    // A glyph that fails to load does not move the pen, just as Advance counts it as 0.
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER))
      continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    for (uint32_t row = 0; row < bm.rows; ++row) {
      int32_t py = baseline - g->bitmap_top + (int32_t)row;
      // This clip is the only bounds check before the bitmap is written, so it must lie within the
      // slot's width and height.
      if (py < clip.top || py >= clip.bottom)
        continue;
      for (uint32_t col = 0; col < bm.width; ++col) {
        int32_t px = pen + g->bitmap_left + (int32_t)col;
        if (px < clip.left || px >= clip.right)
          continue;
        // Rows are pitch bytes apart, which can be more than the glyph's width.
        uint32_t coverage = bm.buffer[row * bm.pitch + col];
        if (coverage)
          BlendPixel(slot->bits + 3 * ((size_t)py * slot->width + px), bgr, coverage);
      }
    }
    pen += (int32_t)((g->advance.x + 32) >> 6);
  }
  if (font.underline) {
    // The line drops further below the baseline as the font grows: 2 pixels at height 15, 3 at
    // height 24. It runs from x to where the pen stopped.
    int32_t py = baseline + 1 + font.height / 12;
    if (py >= clip.top && py < clip.bottom) {
      for (int32_t px = x < clip.left ? clip.left : x; px < pen && px < clip.right; ++px)
        BlendPixel(slot->bits + 3 * ((size_t)py * slot->width + px), bgr, 255);
    }
  }
}

// Fills the bitmap with the face colour, lets the owner draw, then presents a 32-bit copy. It does
// nothing when called from inside OnPaint or without a window.
void Paint(OsWindowSlot *slot) {
  if (slot->painting || !slot->window)
    return;
  slot->painting = true;
  size_t pixels = (size_t)slot->width * slot->height;
  // Allocated once and reused, since a slot's size does not change after the constructor.
  if (!slot->bits)
    slot->bits = (uint8_t *)malloc(pixels * 3);
  for (size_t i = 0; i < pixels; ++i)
    memcpy(slot->bits + 3 * i, FACE_BGR, 3);
  slot->owner->OnPaint(slot->bits, slot->width);
  // The window layer shows 32-bit pixels.
  uint32_t *shown = (uint32_t *)malloc(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *p = slot->bits + 3 * i;
    shown[i] = 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  }
  WinPresent(slot->window, shown, slot->width, slot->height, slot->width * 4);
  free(shown);
  slot->painting = false;
}

// Handles the window's own messages first, then offers what did not return early to the owner as
// an OsMsg, and ends in the default handling.
WinResult OsWindowProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  switch (message) {
    case WM_CREATE: {
      const WinCreateInfo *info = (const WinCreateInfo *)lParam;
      // The parameter is the slot index cast to a pointer, not an address. This runs inside
      // WinCreateWindow, before the constructor has stored the handle in the slot.
      WinSetUserData(window, (intptr_t)info->param + 1);
      s_current = window;
      break;
    }
    case WM_DESTROY:
      // Reached also when the user closes the window; clearing the handle tells the object that
      // its window is gone.
      if (OsWindowSlot *slot = SlotOfWindow(window))
        slot->window = 0;
      if (s_current == window)
        s_current = 0;
      break;
    case WM_PAINT:
      if (OsWindowSlot *slot = SlotOfWindow(window))
        Paint(slot);
      // Done even without a slot, since an invalid area would keep producing WM_PAINT.
      WinValidate(window);
      return 0;
    case WM_ACTIVATEAPP:
      // The process would drop to idle priority while inactive; an
      // unprivileged process here could not raise it again, so it stays.
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_KEYMENU)
        return 0;  // Alt does not open the system menu
      break;
    case WM_LBUTTONDOWN:
      // With the capture, the button's release arrives here even when the mouse has left the
      // window.
      WinSetCapture(window);
      break;
    case WM_LBUTTONUP:
      WinReleaseCapture();
      break;
  }
  // Looked up after the switch, so that WM_CREATE already finds the user data it has just set.
  OsWindowSlot *slot = SlotOfWindow(window);
  if (slot && slot->owner) {
    OsInput record = {window, message, (uint32_t)wParam, (uint32_t)lParam, nullptr};
    OsMsg msg = {};
    if (OsInputTranslate(&record, &msg)) {
      slot->owner->OnInput(msg);
      if (message == WM_CLOSE)
        return 0;  // the translation destroyed the window
    }
  }
  return WinDefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// The slot must be listed and filled before WinCreateWindow, because messages arrive during that
// call. Input translated then reaches COsWindow's own empty OnInput, as the derived class is not
// built yet.
COsWindow::COsWindow(const char *title, int32_t width, int32_t height, bool sysMenu) {
  OsWindowSlot *slot = new OsWindowSlot;
  if (s_freeSlots.Count()) {
    m_slot = s_freeSlots.Pop();
    s_slots[m_slot] = slot;
  } else {
    m_slot = s_slots.Add(slot);
  }
  slot->owner = this;
  // Rounds up to a multiple of 4: 401 becomes 404, 400 stays.
  slot->width = (width + 3) & ~3;
  slot->height = (height + 3) & ~3;
  RegisterClassOnce();

  uint32_t style = WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | (sysMenu ? WS_SYSMENU : 0);
  int32_t screenW, screenH;
  WinGetScreenSize(&screenW, &screenH);
  int32_t x = (screenW - slot->width) / 2;
  int32_t y = (screenH - slot->height) / 2;
  char16_t wideTitle[256];
  UtfToUtf16(wideTitle, title ? title : "", 256);
  // A window larger than the screen starts at 0 rather than at a negative position, which keeps
  // its caption reachable.
  slot->window = WinCreateWindow(CLASS_NAME, wideTitle, style, x < 0 ? 0 : x, y < 0 ? 0 : y,
                                 slot->width, slot->height, (void *)(uintptr_t)m_slot);
  // The object stays usable without a window: its handle is 0 and the methods that need one do
  // nothing.
  if (!slot->window)
    LogMsgA(2, "oswindow: the window \"%s\" could not be created", title ? title : "");
}

COsWindow::~COsWindow() {
  OsWindowSlot *slot = s_slots[m_slot];
  free(slot->bits);
  while (slot->fonts.Count())
    FT_Done_Face(slot->fonts.Pop().face);
  ASSERT_MSG(!slot->painting, "!data->memDc");
  // Sends WM_DESTROY, whose handler finds the slot through s_slots, so the slot is deleted and its
  // entry cleared only afterwards.
  if (slot->window)
    WinDestroyWindow(slot->window);
  delete slot;
  s_slots[m_slot] = nullptr;
  s_freeSlots.Add(m_slot);
  // No window object is left, so both arrays give up their memory and numbering starts at 0 again.
  if (s_freeSlots.Count() == s_slots.Count()) {
    s_slots.SetAlloc(0, 0);
    s_freeSlots.SetAlloc(0, 0);
  }
}

void COsWindow::OnIdle() {}
void COsWindow::OnInput(const OsMsg &) {}
void COsWindow::OnPaint(uint8_t *, int32_t) {}

void COsWindow::Destroy() {
  OsWindowSlot *slot = s_slots[m_slot];
  if (slot->window) {
    WinWindow window = slot->window;
    // Cleared before the call, so code reached during the destruction already sees no window and
    // cannot destroy it twice.
    slot->window = 0;
    WinDestroyWindow(window);
  }
}

void COsWindow::StartTimer(uint32_t periodMs) {
  if (WinWindow window = s_slots[m_slot]->window)
    WinSetTimer(window, OS_WINDOW_TIMER_ID, periodMs);
}

void COsWindow::StopTimer() {
  if (WinWindow window = s_slots[m_slot]->window)
    WinKillTimer(window, OS_WINDOW_TIMER_ID);
}

uint32_t COsWindow::AddFont(int32_t height, bool bold, bool underline) {
  if (!s_freetype && FT_Init_FreeType(&s_freetype)) {
    s_freetype = nullptr;
    ASSERT_ALWAYS("FreeType could not start");
  }
  int32_t abs = height < 0 ? -height : height;
  FT_Face face = nullptr;
  // The second attempt runs only if the first fails, so a missing bold face falls back to the
  // regular one.
  if (FT_New_Face(s_freetype, bold ? FONT_BOLD : FONT_REGULAR, 0, &face) &&
      FT_New_Face(s_freetype, FONT_REGULAR, 0, &face))
    ASSERT_ALWAYS("the dialog font is missing");
  // A negative height is the characters' height, a positive one the cell's.
  FT_Size_RequestRec req = {};
  req.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_CELL;
  // In 1/64 pixel, as no resolution is given: height 15 becomes 960.
  req.height = (FT_Long)abs << 6;
  FT_Request_Size(face, &req);
  return s_slots[m_slot]->fonts.Add(OsFont{face, abs, underline});
}

// Takes one line up to a line feed or the end, shortens it if it must wrap, places and draws it,
// and sets *next past it. A caller draws a whole text by passing *next back in until it points at
// the final zero.
void COsWindow::DrawText(uint32_t font, uint32_t color, const WinRect &rect, uint32_t flags,
                         const char *text, const char **next) {
  *next = text;
  OsWindowSlot *slot = s_slots[m_slot];
  if (!slot->painting || font >= slot->fonts.Count())
    return;
  const OsFont &f = slot->fonts[font];

  size_t lineBytes = 0;
  while (text[lineBytes] && text[lineBytes] != '\n')
    ++lineBytes;
  size_t drawBytes = lineBytes;
  if (flags & OS_TEXT_WRAP) {
    int32_t room = rect.right - rect.left;
    size_t fit = 0;  // bytes of the whole characters that fit
    int32_t width = 0;
    while (fit < lineBytes) {
      char32_t ch;
      size_t used;
      UtfDecode8(text + fit, lineBytes - fit, &ch, &used);
      width += Advance(f.face, ch);
      // Tested before fit grows, so fit ends on a whole character and never inside a multi-byte
      // one.
      if (width > room)
        break;
      fit += used;
    }
    if (fit < lineBytes) {
      drawBytes = fit;
      if (!EastAsianLocale()) {
        // Searches back for the last space that fits and keeps it on this line. With "aaaa bbbb"
        // and fit 7 the space is byte 4, so 5 bytes are drawn and the next line starts at the
        // first b. Without a space the cut stays at fit, inside the word.
        for (size_t i = fit; i > 1; --i) {
          if (text[i - 1] == ' ') {
            drawBytes = i;
            break;
          }
        }
      }
    }
  }

  int32_t textWidth = MeasureBytes(f.face, text, drawBytes);
  int32_t x = rect.left;
  if (flags & OS_TEXT_RIGHT)
    x = rect.right - textWidth;
  else if (flags & OS_TEXT_CENTER)
    x = (rect.left + rect.right) / 2 - textWidth / 2;
  int32_t y = rect.top;
  // Bottom wins over vertical centring, as right wins over centre above. Centring needs a font
  // lower than the rectangle; otherwise the text starts at the top.
  if (flags & OS_TEXT_BOTTOM)
    y = rect.bottom - f.height;
  else if ((flags & OS_TEXT_VCENTER) && f.height < rect.bottom - rect.top)
    y = rect.top + (rect.bottom - rect.top - f.height) / 2;

  Clip clip = {0, 0, slot->width, slot->height};
  // Starts from the whole bitmap and only shrinks, so the clip never reaches outside it, however
  // large the rectangle is.
  if (!(flags & OS_TEXT_WRAP)) {
    if (rect.left > clip.left)
      clip.left = rect.left;
    if (rect.top > clip.top)
      clip.top = rect.top;
    if (rect.right < clip.right)
      clip.right = rect.right;
    if (rect.bottom < clip.bottom)
      clip.bottom = rect.bottom;
  }
  RenderBytes(slot, f, color, x, y, clip, text, drawBytes);

  const char *after = text + drawBytes;
  // Spaces at the break are dropped, then at most one line feed, so an empty line in the text
  // stays an empty line.
  while (*after == ' ')
    ++after;
  if (*after == '\n')
    ++after;
  *next = after;
}

// Measures the whole string; unlike DrawText it does not stop at a line feed.
int32_t COsWindow::GetTextWidth(uint32_t font, const char *text) {
  OsWindowSlot *slot = s_slots[m_slot];
  if (!slot->painting || font >= slot->fonts.Count())
    return 0;
  return MeasureBytes(slot->fonts[font].face, text, strlen(text));
}

int32_t COsWindow::GetFontHeight(uint32_t font) {
  OsWindowSlot *slot = s_slots[m_slot];
  return font < slot->fonts.Count() ? slot->fonts[font].height : 0;
}

uint32_t COsWindow::GetFontSizeClass(uint32_t font) {
  uint32_t cls, lang;
  Locale(&cls, &lang);
  if (!cls || !lang)
    return 0;
  // An unknown font has height 0 and so falls into class 1.
  int32_t height = GetFontHeight(font);
  return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

void COsWindow::Redraw() {
  Paint(s_slots[m_slot]);
}

WinWindow COsWindow::GetWindow() const {
  return s_slots[m_slot]->window;
}

int32_t COsWindow::GetWidth() const {
  return s_slots[m_slot]->width;
}

int32_t COsWindow::GetHeight() const {
  return s_slots[m_slot]->height;
}

const uint8_t *COsWindow::GetBits() const {
  return s_slots[m_slot]->bits;
}

bool OsWindowPump(bool wait) {
  bool any = false;
  // Both tests are needed: an entry is null after its object is gone, and the handle is 0 when
  // only the window is.
  for (uint32_t i = 0; i < s_slots.Count(); ++i)
    any |= s_slots[i] && s_slots[i]->window;
  if (!any)
    return false;
  WinMessage msg;
  // Only looks, so the message stays queued for WinGetMessage below.
  if (!WinPeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
    // OnIdle may close windows, so the count and the slot are read afresh on each round.
    for (uint32_t i = 0; i < s_slots.Count(); ++i) {
      if (s_slots[i] && s_slots[i]->window)
        s_slots[i]->owner->OnIdle();
    }
    // With wait set, the call goes on into WinGetMessage and blocks until a message comes.
    if (!wait)
      return true;
  }
  // A WM_QUIT taken here goes nowhere, as it would in any modal loop.
  if (WinGetMessage(&msg, 0, 0, 0)) {
    WinTranslateMessage(&msg);
    WinDispatchMessage(&msg);
  }
  // True even if that message closed the last window; the next call then reports false.
  return true;
}

WinWindow OsWindowGetCurrent() {
  return s_current;
}

// Centres the window's outer rectangle and leaves its size, stacking order and activation alone.
void OsWindowCenter(WinWindow window) {
  WinRect r;
  if (!WinGetWindowRect(window, &r))
    return;
  int32_t screenW, screenH;
  WinGetScreenSize(&screenW, &screenH);
  int32_t x = (screenW - (r.right - r.left)) / 2;
  int32_t y = (screenH - (r.bottom - r.top)) / 2;
  WinSetWindowPos(window, 0, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0,
                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool OsWindowMinimize(WinWindow window) {
  if (!WinIsWindow(window))
    return false;
  if (!WinIsIconic(window))
    WinShowWindow(window, SW_MINIMIZE);
  return true;
}

void OsWindowRestore(WinWindow window) {
  if (WinIsWindow(window))
    WinShowWindow(window, SW_RESTORE);
}

void OsWindowSetLocale(uint32_t codePageClass, uint32_t userLanguage) {
  s_codePageClass = codePageClass;
  s_userLanguage = userLanguage;
  s_localeSet = true;
}
