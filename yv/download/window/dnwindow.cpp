/*
 * Puts up the fixed-size windows that show errors, start choices, disc requests and download
 * progress, and draws the pictures they use. A page is a set of controls that ShowPage swaps in; a
 * pressed button comes back through OnCommand to OnControl, which mostly just changes m_state. The
 * blocking functions pump messages until m_state changes or the window is gone, while the update
 * window is stepped by repeated calls to DnUpdateWindowUpdate. Those steps move from page to page
 * on the client state, the clock in s_now and the callbacks in s_hooks, which are shared by all
 * the windows. The hooks must be set before an install runs, because a missing createFolder counts
 * as a failure.
 */
#include "yv/download/window/dnwindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/compress/compress.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey.h"
#include "base/rtl/utf.h"
#include "yv/const/const.h"
#include "yv/download/window/dnwindow_internal.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t GREY = 0xFF464646;
constexpr uint32_t LIGHT = 0xFFE0E0E0;
constexpr uint32_t BUTTON_FACE = 0xFFD4D0C8;
constexpr uint32_t PUMP_SLEEP_MS = 10;
constexpr uint32_t PAGE_REFRESH_MS = 200;
constexpr uint32_t CONNECTED_PAGE_MS = 750;
constexpr uint32_t GLOW_MS = 500;
constexpr uint32_t STYLE_PERCENT = ALERT_STYLE_CENTER | ALERT_STYLE_VCENTER | ALERT_STYLE_BOLD;

DnWindowHooks s_hooks;

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Callers therefore
// compare times only by unsigned subtraction, which stays right across one wrap.
uint32_t RealNow() {
  using namespace std::chrono;
  return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
uint32_t (*s_now)() = RealNow;

const char *Txt(uint32_t n) {
  return ConstTxtEmbGet(n);
}

// Reads a control's value as a number. A missing value or one shorter than 4 bytes reads as 0, and
// memcpy avoids any need for the bytes to be aligned. The control pointer itself must not be null.
uint32_t ValueU32(const CAlertControl *c) {
  uint32_t v = 0;
  if (c->m_value && c->m_valueBytes >= 4)
    memcpy(&v, c->m_value, 4);
  return v;
}

// ---- Pictures --------------------------------------------------------------

uint16_t Pack565(uint32_t rgb) {
  // Drops the low bits of each channel, and the masks drop the alpha. 0x203040 gives red 4, green
  // 12, blue 8, packed as 0x2188.
  return (uint16_t)(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

// Repeats the top bits of each channel in the freed low bits, so that 31 becomes 255 and 0 stays
// 0. The trip through 16 bits is not exact: 0x203040 packs to 0x2188 and comes back as 0xFF213042.
uint32_t Unpack565(uint16_t c) {
  uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return 0xFF000000 | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// The pictures are drawn by code here and kept compressed, as the program
// keeps its embedded pictures. texel(x, y) gives 0xAARRGGBB, alpha 0 or 255.
struct PictureStore {
  // picture.compressed points into data, so the store must not be copied, nor data resized, once
  // MakePicture has filled it in.
  DnPicture picture = {};
  std::vector<uint8_t> data;
};

// Encodes a picture as DXT1 blocks, 8 bytes for each 4 by 4 texels, then compresses them. Width
// and height must be multiples of 4, since texel is called for whole blocks and DnDecodePicture
// refuses other sizes.
template <typename TexelFn>
void MakePicture(PictureStore *store, uint32_t width, uint32_t height, TexelFn texel) {
  std::vector<uint8_t> blocks;
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      // Two end colours from the block's extremes by brightness; transparent
      // texels use the three-colour form.
      uint32_t lo = 0, hi = 0;
      // Start values outside the range of a brightness sum (0 to 765), so the first opaque texel
      // sets both ends. A block with no opaque texel keeps lo and hi at 0 and gets index 3
      // throughout.
      int loSum = 1 << 30, hiSum = -1;
      bool transparent = false;
      uint32_t px[16];
      for (uint32_t i = 0; i < 16; ++i) {
        px[i] = texel(bx + i % 4, by + i / 4);
        if (!(px[i] >> 24)) {
          transparent = true;
          continue;
        }
        int sum = (int)((px[i] >> 16) & 0xFF) + (int)((px[i] >> 8) & 0xFF) + (int)(px[i] & 0xFF);
        if (sum < loSum)
          loSum = sum, lo = px[i];
        if (sum > hiSum)
          hiSum = sum, hi = px[i];
      }
      uint16_t c0 = Pack565(hi), c1 = Pack565(lo);
      // The order of the two colours tells the decoder which form is used: c0 > c1 means four
      // colours, c0 <= c1 means three colours with index 3 transparent. A wrong order would turn
      // holes into a mixed colour, or leave an opaque block without its four-colour form.
      if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
      if (!transparent && c0 == c1) {
        c1 = 0;  // one colour: index 0 everywhere, four-colour form kept
        // Black would leave both colours at 0, which reads as the three-colour form. With c0 = 1
        // and c1 = 0 the order holds, and the distance test below finds exact black at index 1.
        if (c0 == 0)
          c0 = 1;
      }
      // Distances are measured to the unpacked colours, as the decoder will show them. Entries 2
      // and 3 stay unused here because the search picks between the two end colours only.
      uint32_t palette[4] = {Unpack565(c0), Unpack565(c1), 0, 0};
      uint32_t indexes = 0;
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t index;
        if (!(px[i] >> 24)) {
          index = 3;
        } else {
          // The nearer end colour: blocks here are plain or two-toned.
          auto dist = [](uint32_t a, uint32_t b) {
            int d = 0;
            for (int s = 0; s < 24; s += 8)
              d += abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
            return d;
          };
          index = dist(px[i], palette[0]) <= dist(px[i], palette[1]) ? 0 : 1;
        }
        // Texel i takes bits 2i and 2i + 1, counted row by row from the top left, the same order
        // in which DnDecodePicture reads them.
        indexes |= index << (2 * i);
      }
      // Written byte by byte, low byte first, so the layout does not depend on the machine's byte
      // order.
      uint8_t block[8] = {(uint8_t)c0,      (uint8_t)(c0 >> 8),       (uint8_t)c1,
                          (uint8_t)(c1 >> 8), (uint8_t)indexes,         (uint8_t)(indexes >> 8),
                          (uint8_t)(indexes >> 16), (uint8_t)(indexes >> 24)};
      blocks.insert(blocks.end(), block, block + 8);
    }
  }
  // The buffer starts at the uncompressed size and is cut down to the bytes really written. The
  // picture's pointer is taken after that last resize, since a resize could move the data.
  store->data.resize(blocks.size());
  uint32_t packed = 0;
  CmpCompress(store->data.data(), &packed, blocks.data(), (uint32_t)blocks.size(), nullptr, 0, 0);
  store->data.resize(packed);
  store->picture = DnPicture{width, height, packed, store->data.data(), (uint32_t)blocks.size()};
}

// The table is built on the first call and never freed, so the pointers given out by DnGetPicture
// stay good until the program ends. C++ runs the initialiser once even if threads arrive together.
PictureStore *Pictures() {
  static PictureStore *s_pictures = [] {
    PictureStore *p = new PictureStore[DN_PICTURES];
    // Banner: a dark plate with a lighter band and a ring mark.
    for (uint32_t which = DN_PICTURE_BANNER; which <= DN_PICTURE_BANNER_CHT; ++which) {
      uint32_t tint = which == DN_PICTURE_BANNER ? 0x203040 : 0x402020;
      MakePicture(&p[which], 456, 136, [tint](uint32_t x, uint32_t y) -> uint32_t {
        int dx = (int)x - 228, dy = (int)y - 68;
        // Quartering dx squared makes the distance elliptical, twice as wide as high. The ring
        // test below thus spans 80 to 96 texels from the centre across, but 40 to 48 up and down.
        int d = dx * dx / 4 + dy * dy;
        // The limit works out to 2025. The nearest texels of the 8-texel margin lie at dy = 60,
        // where d is at least 3600, so the whole margin is transparent. Its width is a multiple of
        // 4, so no block mixes margin and plate.
        if (d > 60 * 60 / 4 * 9 / 4 && (x < 8 || x >= 448 || y < 8 || y >= 128))
          return 0;  // open corners show the stripes
        if (d > 40 * 40 && d < 48 * 48)
          return 0xFFE0E0E0;
        // The shade changes every 16 rows, which is always a block edge. A block therefore holds
        // one band shade plus at most the ring colour, which two end colours can carry.
        return (y / 4) % 8 < 4 ? 0xFF000000 | tint : 0xFF000000 | (tint + 0x101010);
      });
    }
    MakePicture(&p[DN_PICTURE_LOGO], 80, 64, [](uint32_t x, uint32_t y) -> uint32_t {
      int dx = (int)x - 40, dy = (int)y - 32;
      if (dx * dx + dy * dy > 28 * 28)
        return 0;
      return (dx * dx + dy * dy) < 16 * 16 ? 0xFF6A6A6A : 0xFF404040;
    });
    MakePicture(&p[DN_PICTURE_FOLDER], 16, 16, [](uint32_t x, uint32_t y) -> uint32_t {
      if (y < 4)
        return x < 8 ? 0xFFE8C060 : 0;
      return y == 15 || x == 0 || x == 15 ? 0xFFA07820 : 0xFFF0D070;
    });
    MakePicture(&p[DN_PICTURE_SHADE], 4, 84, [](uint32_t, uint32_t y) -> uint32_t {
      // Runs from 255 at the top down to 171 at row 42 and back up to 253 at row 83. Drawn with
      // shading, this darkens the middle of the strip most.
      uint32_t v = 255 - (y < 42 ? y : 84 - y) * 2;
      return 0xFF000000 | v << 16 | v << 8 | v;
    });
    return p;
  }();
  return s_pictures;
}

// ---- Controls of the download windows --------------------------------------

class CFrame : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override { AlertFrame(&window->Target(), m_color[0], m_rect, 2); }
};

// A button that looks like plain text: the focus picks the second colour and the mouse over it
// adds an underline.
class CLinkButton : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    uint32_t color = (m_flags & ALERT_CTL_FOCUS) ? m_color[1] : m_color[0];
    uint32_t style = m_style | ((m_flags & ALERT_CTL_HOVER) ? (uint32_t)ALERT_STYLE_UNDERLINE : 0u);
    AlertDrawText(window, AlertTextSpec{color, m_rect, style, GetText()});
  }
};

// Fills one-pixel columns in four passes, pass i taking every fourth column from left + i. The
// four colours of m_stripe so repeat across the whole rectangle.
class CStripes : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t x = m_rect.left + i; x < m_rect.right; x += 4)
        AlertFill(&window->Target(), m_stripe[i], WinRect{x, m_rect.top, x + 1, m_rect.bottom});
    }
  }
  uint32_t m_stripe[4];
};

// A bar without a frame, whose value runs from 0 to DN_PROGRESS_MAX. Larger values are clamped so
// that the fill cannot pass the right edge.
class CProgressBar : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    uint32_t v = ValueU32(this);
    if (v > DN_PROGRESS_MAX)
      v = DN_PROGRESS_MAX;
    // Multiplies in 64 bits because width times value could overflow 32 bits, and before dividing
    // so that the fraction is not lost early.
    int32_t right = m_rect.left + (int32_t)((int64_t)m_width * v / DN_PROGRESS_MAX);
    AlertFill(&window->Target(), m_color[0], WinRect{m_rect.left, m_rect.top, right, m_rect.bottom});
  }
};

class CPercentBar : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    uint32_t v = ValueU32(this);
    if (v > 100)
      v = 100;
    const AlertTarget *t = &window->Target();
    AlertFrame(t, m_color[0], m_rect, 2);
    // Fills the space left by 2 pixels on either side, rounded to the nearest pixel. At width 456
    // a value of 1 gives (452 + 50) / 100 = 5 pixels, and 100 gives the full 452.
    int32_t bar = (int32_t)((v * (int64_t)(m_width - 4) + 50) / 100);
    AlertFill(t, m_color[0],
              WinRect{m_rect.left + 2, m_rect.top + 2, m_rect.left + 2 + bar, m_rect.bottom - 2});
    char text[16];
    snprintf(text, sizeof(text), "%u%%", v);
    AlertDrawText(window, AlertTextSpec{m_color[1], m_rect, STYLE_PERCENT, text});
  }
};

class CPicture : public CAlertControl {
public:
  // Decodes the picture once here, so drawing needs only the texels. With shading set, Draw
  // multiplies the picture into what is already on the target instead of covering it.
  explicit CPicture(const DnPicture *picture, bool shading) : m_shading(shading) {
    m_texels.resize((size_t)picture->width * picture->height);
    m_picW = picture->width;
    m_picH = picture->height;
    if (!DnDecodePicture(picture, m_texels.data()))
      m_texels.assign(m_texels.size(), 0);  // a damaged picture shows nothing
  }
  void Draw(CAlertWindow *window) override {
    const AlertTarget &t = window->Target();
    for (int32_t y = m_rect.top; y < m_rect.bottom; ++y) {
      if (y < 0 || y >= t.height)
        continue;
      for (int32_t x = m_rect.left; x < m_rect.right; ++x) {
        if (x < 0 || x >= t.width)
          continue;
        // The modulo repeats the picture when the rectangle is larger than it: the 4-texel-wide
        // shade fills a 512-pixel strip this way. Both differences are zero or more because the
        // loops start at the rectangle's edges.
        uint32_t texel = m_texels[(size_t)((y - m_rect.top) % m_picH) * m_picW +
                                  (size_t)((x - m_rect.left) % m_picW)];
        if (!(texel >> 24))
          continue;
        // The target holds 3 bytes a pixel with rows packed end to end, and byte 0 takes the low
        // (blue) byte of the texel.
        uint8_t *p = t.bits + 3 * ((size_t)y * t.width + x);
        for (int i = 0; i < 3; ++i) {
          uint32_t c = (texel >> (8 * i)) & 0xFF;
          // A shading texel of 255 leaves the pixel as it was, and smaller ones darken it: 128
          // over 200 gives (25600 + 128) / 255 = 100.
          p[i] = m_shading ? (uint8_t)((c * p[i] + 128) / 255) : (uint8_t)c;
        }
      }
    }
  }

protected:
  std::vector<uint32_t> m_texels;
  // Both serve as divisors in Draw, so neither may be 0.
  uint32_t m_picW = 1, m_picH = 1;
  bool m_shading;
};

// Brightens the picture's texels whose colour lies in [m_color[0],
// m_color[1]] towards m_highlight, along a 64-step ramp that moves with the
// value.
class CGlow : public CPicture {
public:
  CGlow(const DnPicture *picture) : CPicture(picture, false) {}
  void Draw(CAlertWindow *window) override {
    const AlertTarget &t = window->Target();
    uint32_t position = ValueU32(this);
    for (int32_t y = m_rect.top; y < m_rect.bottom && y < t.height; ++y) {
      for (int32_t x = m_rect.left; x < m_rect.right && x < t.width; ++x) {
        if (x < 0 || y < 0)
          continue;
        uint32_t texel = m_texels[(size_t)((y - m_rect.top) % m_picH) * m_picW +
                                  (size_t)((x - m_rect.left) % m_picW)];
        // The blue byte stands for the brightness, which works because the pictures lit this way
        // are grey. Only the low bytes of the two limits count.
        uint32_t grey = texel & 0xFF;
        if (!(texel >> 24) || grey < (m_color[0] & 0xFF) || grey > (m_color[1] & 0xFF))
          continue;
        // Points on the same falling-left diagonal share a step, and a growing position moves the
        // light right and down. The 64 is added before the subtraction so that the sum cannot go
        // below zero.
        uint32_t step = (uint32_t)(x - m_rect.left + y - m_rect.top + 64 - position % 64) % 64;
        uint32_t ramp = step < 32 ? step * 8 : (63 - step) * 8;  // 0 to 248 and back
        uint32_t alpha = ramp > 255 ? 255 : ramp;
        uint8_t *p = t.bits + 3 * ((size_t)y * t.width + x);
        for (int i = 0; i < 3; ++i) {
          uint32_t h = (m_highlight >> (8 * i)) & 0xFF;
          // Blends with the pixels already on the target, so the plain picture must be drawn
          // before the glow. The ramp stops at 248, so the highlight never covers a pixel fully.
          p[i] = (uint8_t)((h * alpha + p[i] * (255 - alpha) + 128) / 255);
        }
      }
    }
  }
  uint32_t m_highlight = 0;
};

CAlertControl *Frame(const WinRect &r, uint32_t color) {
  CAlertControl *c = new CFrame;
  AlertControlInit(c, 0, r, 0);
  c->m_color[0] = color;
  return c;
}

CAlertControl *LinkButton(uint32_t id, const WinRect &r, uint32_t color, uint32_t focusColor,
                          uint32_t style, const char *caption) {
  CAlertControl *c = new CLinkButton;
  AlertControlInit(c, id, r, ALERT_CTL_PRESSABLE | ALERT_CTL_TRACKS_MOUSE | ALERT_CTL_FOCUSABLE);
  c->m_color[0] = color;
  c->m_color[1] = focusColor;
  c->m_style = style;
  // The count includes the closing zero, so the stored value can be read back as a string by
  // GetText.
  c->SetValue(caption, (uint32_t)strlen(caption) + 1);
  return c;
}

CAlertControl *Stripes(const WinRect &r) {
  CStripes *c = new CStripes;
  AlertControlInit(c, 0, r, 0);
  const uint32_t colors[4] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
  memcpy(c->m_stripe, colors, sizeof(colors));
  return c;
}

CAlertControl *Progress(uint32_t id, const WinRect &r, uint32_t color) {
  CAlertControl *c = new CProgressBar;
  AlertControlInit(c, id, r, 0);
  c->m_color[0] = color;
  uint32_t zero = 0;
  c->SetValue(&zero, 4);
  return c;
}

CAlertControl *Percent(uint32_t id, const WinRect &r, uint32_t barColor, uint32_t textColor) {
  CAlertControl *c = new CPercentBar;
  AlertControlInit(c, id, r, 0);
  c->m_color[0] = barColor;
  c->m_color[1] = textColor;
  uint32_t zero = 0;
  c->SetValue(&zero, 4);
  return c;
}

// Gives the control id 0, as with the other controls that are never looked up again to change
// their value. The picture is decoded anew for each control made.
CAlertControl *Picture(uint32_t which, const WinRect &r, bool shading = false) {
  CAlertControl *c = new CPicture(DnGetPicture(which), shading);
  AlertControlInit(c, 0, r, 0);
  return c;
}

CAlertControl *Logo() {
  return Picture(DN_PICTURE_LOGO, WinRect{415, 292, 495, 356});
}

CAlertControl *Text(uint32_t id, const WinRect &r, uint32_t color, uint32_t style,
                    const char *text) {
  return AlertTextCreate(id, r, color, style, text);
}

// Stripes and banner come first on every page.
void AddBackground(CDnWindow *w) {
  AlertWindowAppend(w, Stripes(WinRect{0, 0, DN_WINDOW_WIDTH, DN_WINDOW_HEIGHT}));
  // Both conditions must hold for the second banner; any other pair of values gets the first.
  uint32_t cls = OsGetCodePageClass(), lang = OsGetUserLanguage();
  const DnPicture *banner =
      DnGetPicture(cls == 3 && lang == 6 ? DN_PICTURE_BANNER_CHT : DN_PICTURE_BANNER);
  // Centres the banner in a 460 by 136 area. The 456 by 136 banners land at left 30, top 50; a
  // larger picture would be held at 0 and cut at the window's edge.
  int32_t left = 28 + (460 - (int32_t)banner->width) / 2;
  int32_t top = 50 + (136 - (int32_t)banner->height) / 2;
  left = left < 0 ? 0 : left;
  top = top < 0 ? 0 : top;
  WinRect r = {left, top, left + (int32_t)banner->width, top + (int32_t)banner->height};
  if (r.right > DN_WINDOW_WIDTH)
    r.right = DN_WINDOW_WIDTH;
  if (r.bottom > DN_WINDOW_HEIGHT)
    r.bottom = DN_WINDOW_HEIGHT;
  AlertWindowAppend(w, Picture(banner == DnGetPicture(DN_PICTURE_BANNER) ? DN_PICTURE_BANNER
                                                                          : DN_PICTURE_BANNER_CHT,
                               r));
}

// Replaces every control by the background and the given ones (drawn in
// order), then sets the focus.
void ShowPage(CDnWindow *w, std::initializer_list<CAlertControl *> controls) {
  // Clearing comes first, so any value kept in a control of the old page is gone afterwards. Read
  // it before calling, as DnDiscWindowAskDisc does with the percentage.
  AlertWindowClear(w);
  AddBackground(w);
  for (CAlertControl *c : controls)
    AlertWindowAppend(w, c);
  AlertWindowMoveFocus(w, 0);
  w->m_redraw = true;
}

void SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- The windows -----------------------------------------------------------

class CErrorWindow : public CDnWindow {
public:
  void OnControl(uint32_t id) override {
    if (id == 1)
      m_state = 1;
  }
};

class CSplashWindow : public CDnWindow {
public:
  // Maps buttons 1 to 3 to the results 0 to 2. That makes 0 a real choice, which is why
  // DnSplashWindowRun waits on -1 instead.
  void OnControl(uint32_t id) override {
    if (id >= 1 && id <= 3)
      m_state = (int32_t)id - 1;
  }
};

class CDiscWindow : public CDnWindow {
public:
  void OnControl(uint32_t id) override {
    if (id == 1)
      m_state = 1;
  }
};

// Two sets of states share m_state, and their numbers overlap: 3 is PATCH_CONFIRMED in one and
// INSTALL_DOWNLOAD_PAGE in the other. Check m_install before comparing.
enum : int32_t {
  PATCH_START = 0,
  PATCH_DOWNLOADING = 1,
  PATCH_FAILURE = 2,
  PATCH_CONFIRMED = 3,
  INSTALL_START = 0,
  INSTALL_CONNECTING = 1,
  INSTALL_LOCATION = 2,
  INSTALL_DOWNLOAD_PAGE = 3,
  INSTALL_DOWNLOADING = 4,
  INSTALL_FAILURE = 5,
  INSTALL_WRITE_FAILURE = 6,
  INSTALL_CONFIRMED = 7,
};

// The window for both patching and installing, with m_install choosing which set of pages and
// states applies. Its two update methods do one step per call and return, while OnControl records
// what the player pressed.
class CUpdateWindow : public CDnWindow {
public:
  CUpdateWindow(bool install, char16_t *folder, uint32_t chars)
      : m_install(install), m_folder(folder), m_folderChars(chars) {}
  void OnControl(uint32_t id) override;

  void PatchUpdate(EFileCliState state, const FileCliProgress *progress);
  void InstallUpdate(EFileCliState state, const FileCliProgress *progress);
  void PatchDownloadingPage();
  void PatchFailurePage(const char *text);
  void InstallConnectingPage();
  void InstallLocationPage();
  void InstallDownloadingPage();
  void InstallFailurePage(bool write, const char *text = nullptr);

  bool m_install;
  // The caller's buffer, not a copy: it must outlive the window, and the chooseFolder hook is
  // handed it together with its capacity in m_folderChars.
  char16_t *m_folder;
  uint32_t m_folderChars;
  // Starts at a value meant to differ from the first code reported, so that the first status is
  // shown.
  uint32_t m_lastCode = 0xFFFFFFFF;
  uint32_t m_lastRefresh = 0;
  bool m_glow = false;
  bool m_choose = false;
};

// Controls 2, 3 and 4 are the ones PatchUpdate fills in later: percentage, status and files left.
// The two texts share one rectangle and differ in style.
void CUpdateWindow::PatchDownloadingPage() {
  ShowPage(this, {Percent(2, WinRect{28, 254, 484, 278}, GREY, LIGHT),
                  Text(4, WinRect{28, 234, 484, 254}, LIGHT, 34, ""),
                  Text(3, WinRect{28, 234, 484, 254}, LIGHT, 32, Txt(14))});
  m_state = PATCH_DOWNLOADING;
}

// Adds its controls on top of the page already shown instead of replacing it. Moving to
// PATCH_FAILURE keeps PatchUpdate from adding them again on the next call.
void CUpdateWindow::PatchFailurePage(const char *text) {
  AlertWindowAppend(this, AlertBoxCreate(0, WinRect{20, 180, 492, 340}, 0xC0C02040));
  AlertWindowAppend(this, Frame(WinRect{20, 180, 492, 340}, 0xFFC02040));
  AlertWindowAppend(this, Text(0, WinRect{24, 184, 470, 334}, 0xFFFFFFE0, 48, text));
  AlertWindowAppend(this, AlertButtonCreate(6, WinRect{400, 308, 484, 332}, 0xE0E0E0C0,
                                            0x20202020, 4, Txt(13)));
  AlertWindowMoveFocus(this, 0);
  m_state = PATCH_FAILURE;
}

void CUpdateWindow::InstallConnectingPage() {
  ShowPage(this, {Progress(5, WinRect{80, 330, 404, 334}, GREY),
                  Text(0, WinRect{60, 298, 502, 326}, GREY, 256, Txt(15))});
  m_state = INSTALL_CONNECTING;
  // Start of the time that drives both the creeping bar and the minimum stay on this page.
  // m_progress mirrors the bar's value so that unchanged values need no redraw.
  m_time[0] = s_now();
  m_progress = 0;
}

// Converts the folder each time the page is built, so building it again is how a newly chosen
// folder gets shown. Button 2 asks for another folder and button 3 accepts this one.
void CUpdateWindow::InstallLocationPage() {
  char folder[1040];
  UtfToUtf8(folder, m_folder, sizeof(folder));
  ShowPage(this, {Picture(DN_PICTURE_SHADE, WinRect{0, 214, 512, 298}, true),
                  AlertBoxCreate(0, WinRect{15, 230, 404, 254}, BUTTON_FACE),
                  Frame(WinRect{15, 230, 404, 254}, 0xFF404040),
                  Picture(DN_PICTURE_FOLDER, WinRect{22, 234, 38, 252}),
                  Text(0, WinRect{42, 234, 402, 252}, BLACK, 0, folder),
                  AlertButtonCreate(2, WinRect{417, 230, 496, 254}, BUTTON_FACE, BLACK, 0, Txt(12)),
                  AlertButtonCreate(3, WinRect{417, 258, 496, 282}, BUTTON_FACE, BLACK, 4, Txt(13)),
                  Logo()});
  m_state = INSTALL_LOCATION;
}

// Leaves m_state alone; the caller must set it, since the same page serves both
// INSTALL_DOWNLOAD_PAGE and INSTALL_DOWNLOADING.
void CUpdateWindow::InstallDownloadingPage() {
  ShowPage(this, {Progress(5, WinRect{80, 330, 404, 334}, GREY),
                  Text(0, WinRect{60, 298, 502, 326}, GREY, 256, Txt(16)), Logo()});
  m_progress = 0;
}

// Without a text it falls back on message 9 for a write failure and 8 otherwise. InstallUpdate has
// no step for either failure state, so the page stays until button 4 is pressed.
void CUpdateWindow::InstallFailurePage(bool write, const char *text) {
  if (!text)
    text = Txt(write ? 9 : 8);
  ShowPage(this, {AlertBoxCreate(0, WinRect{32, 158, 480, 294}, 0xF0804040),
                  Frame(WinRect{32, 158, 480, 294}, BLACK),
                  Text(0, WinRect{36, 162, 458, 290}, 0xFFFFFFFF, 48, text),
                  AlertButtonCreate(4, WinRect{388, 258, 468, 282}, BUTTON_FACE, BLACK, 0,
                                    Txt(13))});
  if (write)
    AlertWindowAppend(this, Logo());
  m_state = write ? INSTALL_WRITE_FAILURE : INSTALL_FAILURE;
}

void CUpdateWindow::OnControl(uint32_t id) {
  if (!m_install) {
    if (id == 6)
      m_state = PATCH_CONFIRMED;
    return;
  }
  switch (id) {
    case 2:
      m_choose = true;  // the dialog runs outside this window's input handling
      break;
    case 3:
      // Only the page changes here. The folder is created in the next InstallUpdate call, after
      // the new page has had a chance to be painted.
      InstallDownloadingPage();
      m_state = INSTALL_DOWNLOAD_PAGE;
      break;
    case 4:
      m_state = INSTALL_CONFIRMED;
      break;
  }
}

void CUpdateWindow::PatchUpdate(EFileCliState state, const FileCliProgress *progress) {
  if (m_state == PATCH_START)
    PatchDownloadingPage();
  if (m_state != PATCH_DOWNLOADING)
    return;
  // Relies on the order of the enum: every state after FILECLI_STATE_COMPLETE is taken as a
  // failure.
  if (state > FILECLI_STATE_COMPLETE) {
    PatchFailurePage(Txt(8));
    return;
  }
  DnTrackView view = {};
  view.filesLeft = -1;
  if (s_hooks.trackQuery)
    s_hooks.trackQuery(state, progress, &view);
  uint32_t now = s_now();
  // An unchanged code is skipped outright. A changed one waits until 200 ms have passed since the
  // last refresh, unless it brings 100 percent. A skipped code is not stored, so a later call with
  // it still counts as new.
  if (view.code == m_lastCode || (now - m_lastRefresh < PAGE_REFRESH_MS && view.percent != 100))
    return;
  m_lastCode = view.code;
  m_lastRefresh = now;
  DnSetControlValue(this, 2, &view.percent, 4);
  char text[256];
  DnFormatStatus(view, text, sizeof(text));
  DnSetControlText(this, 3, text);
  DnFormatFilesLeft(view.filesLeft, text, sizeof(text));
  DnSetControlText(this, 4, text);
}

// Performs one step of the install. States without a case, such as the location and failure pages,
// are left only through OnControl.
void CUpdateWindow::InstallUpdate(EFileCliState state, const FileCliProgress *progress) {
  uint32_t now = s_now();
  switch (m_state) {
    case INSTALL_START:
      InstallConnectingPage();
      break;
    case INSTALL_CONNECTING:
      if (state > FILECLI_STATE_COMPLETE) {
        InstallFailurePage(false);
      } else if (state <= FILECLI_STATE_CONNECTING) {
        // Before the connection stands, the bar moves by elapsed time alone, as there is no real
        // progress to show.
        uint32_t i = DnConnectCreep(now - m_time[0]);
        if (i != m_progress) {
          m_progress = i;
          DnSetControlValue(this, 5, &i, 4);
        }
      } else if (now - m_time[0] >= CONNECTED_PAGE_MS) {
        // Runs once, 750 ms or more after the page appeared. The logo goes in before the glow
        // because controls are drawn in the order added, and the glow must be in the window before
        // its value can be set below.
        if (!m_glow) {
          m_glow = true;
          m_time[1] = now;
          CGlow *glow = new CGlow(DnGetPicture(DN_PICTURE_LOGO));
          AlertControlInit(glow, 1, WinRect{415, 292, 495, 356}, 0);
          glow->m_color[0] = 0xFF404040;
          glow->m_color[1] = 0xFF6A6A6A;
          glow->m_highlight = LIGHT;
          AlertWindowAppend(this, Logo());
          AlertWindowAppend(this, glow);
        }
        // Moves the light one step every 2 ms. Over the 500 ms of the glow that is 250 steps,
        // nearly four rounds of the 64-step ramp.
        uint32_t position = (now - m_time[1]) / 2;
        DnSetControlValue(this, 1, &position, 4);
        uint32_t full = DN_PROGRESS_MAX;
        DnSetControlValue(this, 5, &full, 4);
        if (now - m_time[1] >= GLOW_MS) {
          if (s_hooks.installFolderKnown && s_hooks.installFolderKnown()) {
            InstallDownloadingPage();
            m_state = INSTALL_DOWNLOAD_PAGE;
          } else {
            InstallLocationPage();
          }
        }
      }
      break;
    case INSTALL_DOWNLOAD_PAGE:
      // If the folder cannot be made, the player is sent to the location page to choose again,
      // even when the folder was known beforehand.
      if (s_hooks.createFolder && s_hooks.createFolder(m_folder)) {
        InstallDownloadingPage();
        m_state = INSTALL_DOWNLOADING;
      } else {
        InstallLocationPage();
      }
      break;
    case INSTALL_DOWNLOADING: {
      if (state > FILECLI_STATE_COMPLETE) {
        InstallFailurePage(false);
        break;
      }
      DnTrackView view = {};
      if (s_hooks.trackQuery)
        s_hooks.trackQuery(state, progress, &view);
      if (view.position != m_progress) {
        m_progress = view.position;
        DnSetControlValue(this, 5, &view.position, 4);
      }
      break;
    }
  }
}

}  // namespace

// ---- Public ----------------------------------------------------------------

const DnPicture *DnGetPicture(uint32_t which) {
  ASSERT(which < DN_PICTURES);
  return &Pictures()[which].picture;
}

// Unpacks a picture into width times height values of 0xAARRGGBB; the caller provides the room.
// Every failure is found before the first texel is written, so texels is untouched when it returns
// false.
bool DnDecodePicture(const DnPicture *picture, uint32_t *texels) {
  uint32_t blocksX = picture->width / 4, blocksY = picture->height / 4;
  // The size must match the block count exactly, for example 114 * 34 * 8 = 31008 bytes for a 456
  // by 136 banner. The loops below index the data without further checks.
  if (picture->width % 4 || picture->height % 4 ||
      picture->outputBytes != blocksX * blocksY * 8)
    return false;
  std::vector<uint8_t> blocks(picture->outputBytes);
  if (!CmpDecompress(blocks.data(), picture->outputBytes, picture->compressed,
                     picture->compressedBytes, nullptr, 0))
    return false;
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx) {
      const uint8_t *b = &blocks[(by * blocksX + bx) * 8];
      uint16_t c0 = (uint16_t)(b[0] | b[1] << 8), c1 = (uint16_t)(b[2] | b[3] << 8);
      uint32_t p[4] = {Unpack565(c0), Unpack565(c1), 0, 0};
      auto mix = [&p](uint32_t wa, uint32_t wb, uint32_t div) {
        uint32_t out = 0xFF000000;
        for (int s = 0; s < 24; s += 8)
          out |= ((((p[0] >> s) & 0xFF) * wa + ((p[1] >> s) & 0xFF) * wb) / div) << s;
        return out;
      };
      // The order of the two colours selects the form, as set up in MakePicture. Here entry 3 is a
      // mixed colour; in the other branch it is alpha 0, which the drawing code skips.
      if (c0 > c1) {
        p[2] = mix(2, 1, 3);
        p[3] = mix(1, 2, 3);
      } else {
        p[2] = mix(1, 1, 2);
        p[3] = 0;  // transparent
      }
      uint32_t indexes = (uint32_t)b[4] | (uint32_t)b[5] << 8 | (uint32_t)b[6] << 16 |
                         (uint32_t)b[7] << 24;
      for (uint32_t i = 0; i < 16; ++i) {
        texels[(size_t)(by * 4 + i / 4) * picture->width + bx * 4 + i % 4] =
            p[(indexes >> (2 * i)) & 3];
      }
    }
  }
  return true;
}

// Texts 17 and 18 are used as format strings, so their placeholders must match the arguments in
// number and order. The others go through "%s" and may hold a percent sign.
void DnFormatStatus(const DnTrackView &view, char *dst, uint32_t chars) {
  // Rounds to the nearest 1024 bytes: a rate of 1535 shows 1 and 1536 shows 2.
  uint32_t kbRate = (view.rate + 512) >> 10;
  switch (view.phase) {
    case 2:
      // Switches units at 1,024,000 bytes so that the smaller unit stays below 1000. The larger
      // one shows one decimal, cut off: 1,536,000 bytes gives 1 and 5.
      if (view.bytes < 1024000)
        snprintf(dst, chars, Txt(18), view.bytes >> 10, kbRate);
      else
        snprintf(dst, chars, Txt(17), view.bytes / 1024000, (view.bytes / 102400) % 10, kbRate);
      break;
    case 3:
      snprintf(dst, chars, "%s", Txt(19));
      break;
    case 4:
      snprintf(dst, chars, "%s", Txt(20));
      break;
    case 5:
      snprintf(dst, chars, "%s", Txt(21));
      break;
    default:
      snprintf(dst, chars, "%s", Txt(14));
      break;
  }
}

// A count of -1 means unknown and gives an empty text. One file has its own wording in text 22;
// any other count, 0 included, uses text 23.
void DnFormatFilesLeft(int32_t filesLeft, char *dst, uint32_t chars) {
  if (filesLeft == -1)
    snprintf(dst, chars, "%s", "");
  else
    snprintf(dst, chars, Txt(filesLeft == 1 ? 22 : 23), (uint32_t)filesLeft);
}

// Turns elapsed time into a bar position that slows down as it goes. Each step uses up c /
// DN_PROGRESS_MAX milliseconds, and c grows by 1/1024 each time: 4000, 4003, 4006. The result
// depends on ms alone, so it can be asked for at any moment.
uint32_t DnConnectCreep(uint32_t ms) {
  uint64_t t = ms;
  if (t * DN_PROGRESS_MAX < 4000)
    return 0;
  uint64_t c = 4000;
  uint32_t i = 0;
  do {
    // Cannot go below zero: the test before the loop and the loop condition both make sure that t
    // covers at least one more step at the current c.
    t -= c / DN_PROGRESS_MAX;
    c += c / 1024;
    ++i;
  } while (i != DN_PROGRESS_MAX && t * DN_PROGRESS_MAX / c != 0);
  return i;
}

// Null brings back the real clock. An open update window holds times from the old clock, so switch
// clocks before creating one.
void DnWindowSetClock(uint32_t (*now)()) {
  s_now = now ? now : RealNow;
}

CDnWindow::CDnWindow() : CAlertWindow(Txt(TEXTEMB_PRODUCT_NAME), DN_WINDOW_WIDTH, DN_WINDOW_HEIGHT) {}

void CDnWindow::OnCommand(uint32_t id) {
  OnControl(id);
}

void CDnWindow::OnControl(uint32_t) {}

// Keeps a copy of the struct, so the caller's may go away. Null clears all hooks, and the code
// tests each one before calling it.
void DnWindowSetHooks(const DnWindowHooks *hooks) {
  s_hooks = hooks ? *hooks : DnWindowHooks{};
}

// The id must belong to the page now shown, since ShowPage removes the earlier controls; the
// assertion catches a stale id. Marking the window lets the next idle pump repaint it.
void DnSetControlValue(CDnWindow *window, uint32_t id, const void *bytes, uint32_t count) {
  CAlertControl *c = window->FindControl(id);
  ASSERT(c);
  c->SetValue(bytes, count);
  window->m_redraw = true;
}

void DnSetControlText(CDnWindow *window, uint32_t id, const char *text) {
  DnSetControlValue(window, id, text, (uint32_t)strlen(text) + 1);
}

void DnClearControls(CDnWindow *window) {
  AlertWindowClear(window);
}

// Handles all waiting messages, then idles once, and returns false when the window is gone. The
// handle is tested again before every peek because a message may have closed the window.
bool DnWindowPump(CDnWindow *window) {
  WinMessage msg;
  while (window->GetWindow() && WinPeekMessage(&msg, 0, 0, 0, PM_NOREMOVE))
    OsWindowPump(false);
  if (window->GetWindow())
    OsWindowPump(false);  // nothing waits: idle, which repaints when marked
  return window->GetWindow() != 0;
}

void DnWindowRedraw(CDnWindow *window) {
  // Cleared before drawing, so that a mark set during Redraw is kept for the next pass.
  window->m_redraw = false;
  window->Redraw();
}

// For windows from the Create functions. DnShowError and DnSplashWindowRun keep theirs on the
// stack and need no call.
void DnWindowDelete(CDnWindow *window) {
  delete window;
}

void DnShowError(const char *text) {
  CErrorWindow window;
  ShowPage(&window, {AlertBoxCreate(0, WinRect{32, 158, 480, 294}, 0xF0804040),
                     Frame(WinRect{32, 158, 480, 294}, BLACK),
                     Text(0, WinRect{36, 162, 476, 290}, 0xFFFFFFFF, 48, text),
                     AlertButtonCreate(1, WinRect{388, 258, 468, 282}, BUTTON_FACE, BLACK, 0,
                                       Txt(13))});
  // Blocks until the button sets m_state or the window is closed, sleeping 10 ms between rounds to
  // spare the processor.
  while (DnWindowPump(&window) && !window.m_state)
    SleepMs(PUMP_SLEEP_MS);
}

// A plain CDnWindow is enough because the page has no buttons. The caller moves the bar by setting
// DN_REPAIR_BAR and deletes the window itself.
CDnWindow *DnRepairWindowCreate() {
  CDnWindow *w = new CDnWindow;
  ShowPage(w, {Progress(DN_REPAIR_BAR, WinRect{80, 330, 404, 334}, GREY),
               Text(0, WinRect{80, 298, 404, 326}, GREY, 256, Txt(7))});
  return w;
}

static void DiscPage(CDnWindow *w, uint32_t percent) {
  ShowPage(w, {Text(0, WinRect{28, 234, 484, 254}, LIGHT, 32, Txt(24)),
               Percent(DN_DISC_BAR, WinRect{28, 254, 484, 278}, GREY, LIGHT),
               Text(0, WinRect{56, 310, 484, 350}, LIGHT, 48, Txt(26))});
  // Set after ShowPage, because the bar starts at 0 and can only be found by id once it is in the
  // window.
  DnSetControlValue(w, DN_DISC_BAR, &percent, 4);
}

CDnWindow *DnDiscWindowCreate() {
  CDnWindow *w = new CDiscWindow;
  DiscPage(w, 0);
  return w;
}

// Replaces the progress page by a question and blocks until it is answered. Returns true if the
// button was pressed and false if the window was closed. The progress bar must be on the page when
// this is called.
bool DnDiscWindowAskDisc(CDnWindow *window, uint32_t discNumber) {
  uint32_t percent = ValueU32(window->FindControl(DN_DISC_BAR));
  char text[128];
  snprintf(text, sizeof(text), Txt(25), discNumber);
  ShowPage(window, {Stripes(WinRect{0, 230, 512, 360}),
                    Text(0, WinRect{28, 250, 484, 300}, LIGHT, 272, text),
                    AlertButtonCreate(1, WinRect{350, 308, 484, 332}, GREY, LIGHT, 4, Txt(13))});
  window->m_state = 0;
  while (DnWindowPump(window) && !window->m_state)
    SleepMs(PUMP_SLEEP_MS);
  // Saved before m_state is reset, so that the next question starts unanswered.
  bool again = window->m_state == 1;
  window->m_state = 0;
  // Brings the progress page back with the percentage read at the start, unless the window was
  // closed meanwhile.
  if (window->GetWindow())
    DiscPage(window, percent);
  return again;
}

int32_t DnSplashWindowRun(const char16_t *installedPath, bool uninstallOption,
                          bool internetCafe) {
  CSplashWindow window;
  // Marks that nothing has been chosen, since 0 is the result of the first link.
  window.m_state = -1;
  char path[1040];
  UtfToUtf8(path, installedPath, sizeof(path));
  AlertWindowClear(&window);
  AddBackground(&window);
  for (CAlertControl *c : {AlertBoxCreate(0, WinRect{54, 204, 466, 228}, 0xFF949088),
                           Frame(WinRect{54, 204, 466, 228}, 0xFF404040),
                           Picture(DN_PICTURE_FOLDER, WinRect{61, 208, 77, 224}),
                           Text(0, WinRect{81, 208, 464, 226}, BLACK, 0, path),
                           Text(0, WinRect{54, 180, 502, 204}, GREY, 128, Txt(0))})
    AlertWindowAppend(&window, c);
  // The first link is made only without the uninstall option; with it, a plain text takes that row
  // and the result 0 cannot occur.
  if (!uninstallOption) {
    AlertWindowAppend(&window, internetCafe
                                   ? Text(0, WinRect{54, 240, 502, 264}, 0xFFCF0000, 128, Txt(2))
                                   : Text(0, WinRect{54, 240, 502, 264}, GREY, 128, Txt(1)));
    AlertWindowAppend(&window, LinkButton(1, WinRect{54, 264, 502, 288}, GREY, LIGHT, 128,
                                          Txt(internetCafe ? 6 : 3)));
  } else {
    AlertWindowAppend(&window, Text(0, WinRect{54, 264, 502, 288}, GREY, 128, Txt(1)));
  }
  AlertWindowAppend(&window, LinkButton(2, WinRect{54, 288, 502, 312}, GREY, LIGHT, 128, Txt(4)));
  AlertWindowAppend(&window, LinkButton(3, WinRect{54, 312, 502, 336}, GREY, LIGHT, 128, Txt(5)));
  AlertWindowMoveFocus(&window, 0);
  while (window.m_state < 0 && DnWindowPump(&window))
    SleepMs(PUMP_SLEEP_MS);
  return window.m_state < 0 ? DN_SPLASH_CLOSED : window.m_state;
}

// Shows the background alone; the first DnUpdateWindowUpdate call puts up the first real page.
CDnWindow *DnUpdateWindowCreate(bool install, char16_t *folder, uint32_t folderChars) {
  CUpdateWindow *w = new CUpdateWindow(install, folder, folderChars);
  ShowPage(w, {});
  return w;
}

// Call it repeatedly while it returns true. False means that the player confirmed the end or that
// the window was closed. The window must come from DnUpdateWindowCreate, because the cast is not
// checked.
bool DnUpdateWindowUpdate(CDnWindow *window, EFileCliState state,
                          const FileCliProgress *progress) {
  CUpdateWindow *w = static_cast<CUpdateWindow *>(window);
  if (w->m_install) {
    w->InstallUpdate(state, progress);
    // The location page waits for the player.
    while (w->m_state == INSTALL_LOCATION && w->GetWindow()) {
      if (w->m_choose) {
        // Cleared first, so that one press opens the dialog once. A cancelled choice leaves the
        // page and the folder as they were.
        w->m_choose = false;
        if (s_hooks.chooseFolder && s_hooks.chooseFolder(w->m_folderChars, w->m_folder))
          w->InstallLocationPage();
        continue;
      }
      w->OnIdle();
      OsWindowPump(true);
    }
  } else {
    w->PatchUpdate(state, progress);
  }
  DnWindowPump(w);
  if (w->m_install ? w->m_state == INSTALL_CONFIRMED : w->m_state == PATCH_CONFIRMED)
    return false;
  return w->GetWindow() != 0;
}

// For an install this turns true only after the createFolder hook has succeeded, so files have a
// place to go.
bool DnUpdateWindowCanApply(const CDnWindow *window) {
  const CUpdateWindow *w = static_cast<const CUpdateWindow *>(window);
  return w->m_state == (w->m_install ? INSTALL_DOWNLOADING : PATCH_DOWNLOADING);
}

// For install windows only: the page's button 4 is ignored by OnControl when m_install is false.
void DnUpdateWindowShowInstallFailure(CDnWindow *window) {
  static_cast<CUpdateWindow *>(window)->InstallFailurePage(true);
}

// An install replaces its page, and a null text there falls back on message 8. A patch needs the
// downloading page underneath, so it is put up first if it is not showing.
void DnUpdateWindowShowFailure(CDnWindow *window, const char *text) {
  CUpdateWindow *w = static_cast<CUpdateWindow *>(window);
  if (w->m_install) {
    w->InstallFailurePage(false, text);
    return;
  }
  // The failure page lies over the downloading page, as a connect failure's.
  if (w->m_state != PATCH_DOWNLOADING)
    w->PatchDownloadingPage();
  w->PatchFailurePage(text);
}
