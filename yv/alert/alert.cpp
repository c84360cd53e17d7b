/*
 * Shows a modal message box with a clickable link, either as a notice with one button or as a
 * question with two. The constructor lays out the controls, OnCommand records the answer, and
 * AlertRunModal pumps messages until then; AlertShow and AlertAsk keep the window on the stack for
 * that time.
 */
#include "yv/alert/alert.h"

#include "base/services/url.h"
#include "engine/gr/grdev.h"
#include "yv/const/const.h"
#include "yv/alert/alert_internal.h"

namespace {

constexpr uint32_t FACE = 0xFFECE9D8;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t LINK = 0xFF003399;
constexpr uint32_t LINK_HOVER = 0xFFFF3300;

bool (*s_openUrl)(const char *url) = WinOpenUrl;

}  // namespace

CAlertMessageWindow::CAlertMessageWindow(const char *first, const char *second, uint32_t urlId,
                                         bool question)
    : CAlertWindow(ConstTxtEmbGet(TEXTEMB_PRODUCT_NAME), 600, 200), m_urlId(urlId) {
  char url[ALERT_URL_CHARS];
  UrlGet(urlId, sizeof(url), url);
  // The notice ignores second and gives its single button the id of Yes, so the same branch of
  // OnCommand closes both forms.
  if (!question) {
    AlertWindowAddControls(
        this, AlertBoxCreate(0, WinRect{0, 0, 600, 200}, FACE),
        AlertTextCreate(0, WinRect{16, 16, 584, 128}, BLACK, ALERT_STYLE_LINES, first),
        AlertButtonCreate(ALERT_ID_YES, WinRect{262, 167, 338, 190}, FACE, BLACK,
                          ALERT_CTL_DEFAULTABLE, ConstTxtEmbGet(TEXTEMB_OK)),
        AlertLinkCreate(ALERT_ID_LINK, WinRect{16, 128, 584, 144}, LINK, LINK_HOVER,
                        ALERT_STYLE_UNDERLINE, url),
        nullptr);
  } else {
    // The button pair is centred on x = 300, half the window's width: 220 to 296 and 304 to 380,
    // with a gap of 8.
    AlertWindowAddControls(
        this, AlertBoxCreate(0, WinRect{0, 0, 600, 200}, FACE),
        AlertTextCreate(0, WinRect{16, 16, 584, 96}, BLACK, ALERT_STYLE_LINES, first),
        AlertTextCreate(0, WinRect{16, 128, 584, 144}, BLACK, ALERT_STYLE_LINES, second),
        AlertButtonCreate(ALERT_ID_YES, WinRect{220, 167, 296, 190}, FACE, BLACK,
                          ALERT_CTL_DEFAULTABLE, ConstTxtEmbGet(TEXTEMB_YES)),
        AlertButtonCreate(ALERT_ID_NO, WinRect{304, 167, 380, 190}, FACE, BLACK,
                          ALERT_CTL_FLAG_2, ConstTxtEmbGet(TEXTEMB_NO)),
        AlertLinkCreate(ALERT_ID_LINK, WinRect{16, 96, 584, 128}, LINK, LINK_HOVER,
                        ALERT_STYLE_UNDERLINE, url),
        nullptr);
  }
}

void CAlertMessageWindow::OnCommand(uint32_t id) {
  if (id == ALERT_ID_LINK) {
    // The page must not open behind a full-screen game.
    if (GrDeviceExists())
      OsWindowMinimize((WinWindow)(uintptr_t)GrDeviceGetWindow(nullptr));
    char url[ALERT_URL_CHARS];
    UrlGet(m_urlId, sizeof(url), url);
    s_openUrl(url);
    // Following the link is not an answer: m_done stays as it was, so the modal loop goes on.
    return;
  }
  if (id == ALERT_ID_YES || id == ALERT_ID_NO) {
    Destroy();
    m_done = true;
    m_answer = id == ALERT_ID_YES;
  }
}

void AlertRunModal(CAlertMessageWindow *window) {
  // Ends on an answer, but also when the window is gone or the pump returns false, so the loop can
  // finish without a button having been pressed.
  while (!window->m_done && window->GetWindow() && OsWindowPump(true)) {
  }
}

void AlertSetUrlOpener(bool (*open)(const char *url)) {
  // Null puts WinOpenUrl back.
  s_openUrl = open ? open : WinOpenUrl;
}

void AlertShow(const char *message, uint32_t urlId) {
  CAlertMessageWindow window(message, "", urlId, false);
  AlertRunModal(&window);
}

bool AlertAsk(const char *first, const char *second, uint32_t urlId) {
  CAlertMessageWindow window(first, second, urlId, true);
  AlertRunModal(&window);
  return window.m_answer;
}
