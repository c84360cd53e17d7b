#include "yv/download/window/dnwindow.h"

CDnWindow::CDnWindow() : CAlertWindow("Yolvane", DN_WINDOW_WIDTH, DN_WINDOW_HEIGHT) {}
void CDnWindow::OnCommand(uint32_t id) { OnControl(id); }
void CDnWindow::OnControl(uint32_t) {}
void DnWindowSetHooks(const DnWindowHooks *) {}
void DnSetControlValue(CDnWindow *, uint32_t, const void *, uint32_t) {}
void DnSetControlText(CDnWindow *, uint32_t, const char *) {}
void DnClearControls(CDnWindow *) {}
bool DnWindowPump(CDnWindow *) { return false; }
void DnWindowRedraw(CDnWindow *) {}
void DnWindowDelete(CDnWindow *window) { delete window; }
void DnShowError(const char *) {}
CDnWindow *DnRepairWindowCreate() { return nullptr; }
CDnWindow *DnDiscWindowCreate() { return nullptr; }
bool DnDiscWindowAskDisc(CDnWindow *, uint32_t) { return false; }
int32_t DnSplashWindowRun(const char16_t *, bool, bool) { return DN_SPLASH_CLOSED; }
CDnWindow *DnUpdateWindowCreate(bool, char16_t *, uint32_t) { return nullptr; }
bool DnUpdateWindowUpdate(CDnWindow *, EFileCliState, const FileCliProgress *) { return false; }
bool DnUpdateWindowCanApply(const CDnWindow *) { return false; }
void DnUpdateWindowShowInstallFailure(CDnWindow *) {}
