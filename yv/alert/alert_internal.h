// The alert windows themselves, for their tests.
#pragma once

#include "yv/alert/alertctl.h"

enum : uint32_t {
  ALERT_ID_LINK = 1,
  ALERT_ID_YES = 2,  // OK in the message window
  ALERT_ID_NO = 3,
  ALERT_URL_CHARS = 260,
};

class CAlertMessageWindow : public CAlertWindow {
public:
  // question: the two-text window with "Yes" and "No".
  CAlertMessageWindow(const char *first, const char *second, uint32_t urlId, bool question);
  void OnCommand(uint32_t id) override;

  bool m_done = false;
  bool m_answer = false;
  uint32_t m_urlId;
};

// Runs the window's loop until it is closed or answered.
void AlertRunModal(CAlertMessageWindow *window);

// The link's opener: the browser unless a test replaces it (null restores).
void AlertSetUrlOpener(bool (*open)(const char *url));
