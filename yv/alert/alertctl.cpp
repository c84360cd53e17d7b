#include "yv/alert/alertctl.h"

CAlertControl::~CAlertControl() {}
void CAlertControl::SetValue(const void *, uint32_t) {}
const char *CAlertControl::GetText() const { return ""; }
CAlertControl *AlertBoxCreate(uint32_t, const WinRect &, uint32_t) { return nullptr; }
CAlertControl *AlertTextCreate(uint32_t, const WinRect &, uint32_t, uint32_t, const char *) { return nullptr; }
CAlertControl *AlertButtonCreate(uint32_t, const WinRect &, uint32_t, uint32_t, uint32_t, const char *) { return nullptr; }
CAlertControl *AlertLinkCreate(uint32_t, const WinRect &, uint32_t, uint32_t, uint32_t, const char *) { return nullptr; }
void AlertControlInit(CAlertControl *, uint32_t, const WinRect &, uint32_t) {}
CAlertWindow::CAlertWindow(const char *title, int32_t width, int32_t height)
    : COsWindow(title, width, height, true), m_controls(64) {}
CAlertWindow::~CAlertWindow() {}
void CAlertWindow::OnIdle() {}
void CAlertWindow::OnInput(const OsMsg &) {}
void CAlertWindow::OnPaint(uint8_t *, int32_t) {}
void CAlertWindow::OnCommand(uint32_t) {}
uint32_t CAlertWindow::FontOfStyle(uint32_t) const { return 0; }
CAlertControl *CAlertWindow::FindControl(uint32_t) const { return nullptr; }
void AlertWindowAddControls(CAlertWindow *, ...) {}
void AlertWindowAppend(CAlertWindow *, CAlertControl *) {}
void AlertWindowClear(CAlertWindow *) {}
void AlertWindowMoveFocus(CAlertWindow *, int32_t) {}
void AlertFill(const AlertTarget *, uint32_t, const WinRect &) {}
void AlertFrame(const AlertTarget *, uint32_t, const WinRect &, int32_t) {}
void AlertBevel(const AlertTarget *, uint32_t, const WinRect &, int32_t, int32_t, int32_t, int32_t) {}
void AlertFocusRect(const AlertTarget *, uint32_t, const WinRect &) {}
void AlertDrawText(CAlertWindow *, const AlertTextSpec &) {}
void AlertDrawButton(CAlertWindow *, const CAlertControl *, uint32_t, uint32_t) {}
