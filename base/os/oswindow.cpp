#include "base/os/oswindow.h"

COsWindow::COsWindow(const char *, int32_t, int32_t, bool) : m_slot(0) {}
COsWindow::~COsWindow() {}
void COsWindow::OnIdle() {}
void COsWindow::OnInput(const OsMsg &) {}
void COsWindow::OnPaint(uint8_t *, int32_t) {}
void COsWindow::Destroy() {}
void COsWindow::StartTimer(uint32_t) {}
void COsWindow::StopTimer() {}
uint32_t COsWindow::AddFont(int32_t, bool, bool) { return 0; }
void COsWindow::DrawText(uint32_t, uint32_t, const WinRect &, uint32_t, const char *text,
                         const char **next) { *next = text; }
int32_t COsWindow::GetTextWidth(uint32_t, const char *) { return 0; }
int32_t COsWindow::GetFontHeight(uint32_t) { return 0; }
uint32_t COsWindow::GetFontSizeClass(uint32_t) { return 0; }
void COsWindow::Redraw() {}
WinWindow COsWindow::GetWindow() const { return 0; }
int32_t COsWindow::GetWidth() const { return 0; }
int32_t COsWindow::GetHeight() const { return 0; }
const uint8_t *COsWindow::GetBits() const { return nullptr; }
bool OsWindowPump(bool) { return false; }
WinWindow OsWindowGetCurrent() { return 0; }
void OsWindowCenter(WinWindow) {}
bool OsWindowMinimize(WinWindow) { return false; }
void OsWindowRestore(WinWindow) {}
void OsWindowSetLocale(uint32_t, uint32_t) {}
