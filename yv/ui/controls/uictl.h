// The game's skins over the toolkit's windows and controls. Each skin is a
// class procedure that names a toolkit control as its base (message 4),
// adds the game's art from the archive, and answers the size, inset and hit
// questions the toolkit asks its topmost class; everything else it passes
// on with FrameDefProc.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// Skinned dialog

// Class flags of the dialog's entry (FrameAddClass, FrameSetClassFlags, or
// the flags a window class gives its base).
enum : uint32_t {
  UI_DLG_CLOSE = 0x01,         // close button; Escape closes
  UI_DLG_NO_ESCAPE = 0x02,     // Escape is not bound
  UI_DLG_NO_MOVE_NOTICE = 0x04,
  UI_DLG_SIZE_WIDTH = 0x08,    // grip in the bottom right corner
  UI_DLG_SIZE_HEIGHT = 0x10,
  UI_DLG_NO_BORDER = 0x20,     // no outer border insets
  UI_DLG_TITLE = 0x40,         // caption band; implied by either size flag
  UI_DLG_TINT_FRAME = 0x80,    // without a title bar, a faded frame
};

enum : uint32_t {
  // To a dialog or a tooltip frame; param: const uint32_t * ARGB tint.
  UI_CTL_MSG_SET_TINT = 0x7fffffff,
  // Broadcast after a dialog was moved or resized: {frame id}.
  UI_MSG_WINDOW_MOVED = 0x10000083,
};

// The preference flag that keeps Escape from closing dialogs.
constexpr uint32_t UI_PREF_FLAG_NO_ESCAPE_CLOSE = 69;

int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Binds Escape to the frame when both flags are set and the preference
// does not forbid it; otherwise removes that binding.
void UiCtlDlgUpdateEscapeKey(uint32_t frame, bool closeFlag, bool escapeAllowed);

// ---------------------------------------------------------------------------
// Basic controls

// Class flags of the button skin's entry.
enum : uint32_t {
  UI_BTN_COMPACT = 0x01,
  UI_BTN_MIN_100 = 0x02,
  UI_BTN_MIN_120 = 0x04,
};
// Frame style that gives a button its background and insets.
constexpr uint32_t UI_BTN_STYLE_SKINNED = 0x20000;

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlTitleProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlViewProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlScrollProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Panels, tooltip frames and drop lists

// Class flags of the tooltip frame's entry.
constexpr uint32_t UI_TIP_CLOSE = 0x01;
// Class flags of the panel's entry: the first of WIDE, DARK, LIGHT, PLAIN
// that is set picks the art; OVERLAY draws over the children instead.
enum : uint32_t {
  UI_PANEL_OVERLAY = 0x01,
  UI_PANEL_DARK = 0x02,
  UI_PANEL_LIGHT = 0x04,
  UI_PANEL_WIDE = 0x08,
  UI_PANEL_PLAIN = 0x10,
  UI_PANEL_FADED = 0x20,
};

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropListPopupProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Lists, pages and small controls

int32_t UiCtlListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageBodyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageTabProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlTextItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlListBackProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlBulletProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);
