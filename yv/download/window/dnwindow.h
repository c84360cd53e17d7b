// The download module's own windows (512 x 360, titled with the product
// name): the start-up update window in its install and patch variants, the
// install splash, the archive-repair window, the disc-install window with
// its insert-disc prompt, and the error window. Drawn in software on the
// alert window base; each runs while the code that opened it pumps it.
// UI thread (or the first thread) only.
#pragma once

#include <cstdint>

#include "net/filecli/filecli.h"
#include "yv/alert/alertctl.h"

enum : int32_t {
  DN_WINDOW_WIDTH = 512,
  DN_WINDOW_HEIGHT = 360,
  DN_PROGRESS_MAX = 4096,
};

// Install splash choices.
enum : int32_t {
  DN_SPLASH_RUN = 0,  // or patch, in the internet-cafe variant
  DN_SPLASH_REINSTALL = 1,
  DN_SPLASH_UNINSTALL = 2,
  DN_SPLASH_CLOSED = 3,
};

class CDnWindow : public CAlertWindow {
 public:
  CDnWindow();
  void OnCommand(uint32_t id) override;
  // The window's control handler: the id of a pressed button.
  virtual void OnControl(uint32_t id);

  int32_t m_state = 0;
  uint32_t m_progress = 0;
  uint32_t m_time[2] = {0, 0};
};

// What the update window shows of the download tracker.
struct DnTrackView {
  uint32_t code;      // changes whenever anything shown changes
  uint32_t percent;   // 0 to 100
  uint32_t position;  // 0 to 4,096
  uint32_t phase;     // 0 connecting, 2 downloading, 3 decompressing, 4 loading, 5 failed
  uint32_t bytes;
  uint32_t rate;      // bytes per second
  int32_t filesLeft;  // -1 hidden
};

// The download module and the installer plug in here; a null member does
// nothing (or answers false).
struct DnWindowHooks {
  void (*trackQuery)(EFileCliState state, const FileCliProgress *progress, DnTrackView *view);
  // The installer already knows an installation folder.
  bool (*installFolderKnown)();
  // The installer's folder dialog on folder; true after OK (folder replaced).
  bool (*chooseFolder)(uint32_t chars, char16_t *folder);
  // Creates and checks the folder; false has told the player why.
  bool (*createFolder)(const char16_t *folder);
};
void DnWindowSetHooks(const DnWindowHooks *hooks);

// ---- Controls --------------------------------------------------------------

// The control with that id must exist. Marks the window for redraw.
void DnSetControlValue(CDnWindow *window, uint32_t id, const void *bytes, uint32_t count);
void DnSetControlText(CDnWindow *window, uint32_t id, const char *text);
// Destroys every control, last first.
void DnClearControls(CDnWindow *window);

// ---- Every window ----------------------------------------------------------

// Runs the pending messages; false once the window no longer exists.
bool DnWindowPump(CDnWindow *window);
// Draws the controls into the bitmap and shows it.
void DnWindowRedraw(CDnWindow *window);
// Destroys the window and its object (null is ignored).
void DnWindowDelete(CDnWindow *window);

// ---- The windows -----------------------------------------------------------

// Shows text, waits (pumping every 10 ms) until OK is pressed or the window
// is closed, then destroys it.
void DnShowError(const char *text);

// Repair window: progress bar id 1 takes a u32 of 0 to 4,096.
CDnWindow *DnRepairWindowCreate();
enum : uint32_t { DN_REPAIR_BAR = 1 };

// Disc-install window: percent bar id 2 takes a u32 of 0 to 100.
CDnWindow *DnDiscWindowCreate();
enum : uint32_t { DN_DISC_BAR = 2 };
// Insert-disc prompt on that window: true to try again, false when the
// window was closed; the disc-install controls are back afterwards.
bool DnDiscWindowAskDisc(CDnWindow *window, uint32_t discNumber);

// Install splash with the installed path; pumps until a choice is made.
int32_t DnSplashWindowRun(const char16_t *installedPath, bool uninstallOption,
                          bool internetCafe);

// Start-up update window, install (folder: the installation folder buffer,
// changed by the location page) or patch variant, in its start state.
CDnWindow *DnUpdateWindowCreate(bool install, char16_t *folder, uint32_t folderChars);
// Lets the window follow the file client; false when it was closed or its
// failure page confirmed.
bool DnUpdateWindowUpdate(CDnWindow *window, EFileCliState state,
                          const FileCliProgress *progress);
// Whether the downloaded program may be applied now.
bool DnUpdateWindowCanApply(const CDnWindow *window);
// Install variant: the install-failure page.
void DnUpdateWindowShowInstallFailure(CDnWindow *window);
// The failure page of either variant with text in place of the connect
// failure's; its OK ends the window as that page's does.
void DnUpdateWindowShowFailure(CDnWindow *window, const char *text);
