// The message box: a dialog that dims the screen and shows a coded message
// in a scrolling markup view, an optional icon from the shared box image
// list, up to three buttons out of four roles (OK, cancel, yes, no) and an
// optional check box. The caller gives every label; the box lays itself
// out, tells its parent which button was pressed and closes itself unless
// DLG_MSG_STYLE_STAY_OPEN is set. UI thread only.
#pragma once

#include <cstdint>

#include "engine/controls/ctlimg.h"
#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"

enum : uint32_t {
  DLG_MSG_STYLE_BTN_CANCEL = 0x1000,
  DLG_MSG_STYLE_BTN_CHECK = 0x2000,
  DLG_MSG_STYLE_BTN_NO = 0x4000,
  DLG_MSG_STYLE_BTN_OK = 0x8000,
  DLG_MSG_STYLE_BTN_YES = 0x10000,
  DLG_MSG_STYLE_ICON_2 = 0x20000,
  DLG_MSG_STYLE_ICON_1 = 0x40000,
  DLG_MSG_STYLE_ICON_0 = 0x80000,
  DLG_MSG_STYLE_STAY_OPEN = 0x100000,
  DLG_MSG_STYLE_WIDE = 0x400000,
};

// Child codes.
enum : int32_t {
  DLG_MSG_CHILD_ICON = 0,
  DLG_MSG_CHILD_TEXT = 1,
  DLG_MSG_CHILD_CANCEL = 2,
  DLG_MSG_CHILD_CHECK = 3,
  DLG_MSG_CHILD_NO = 4,
  DLG_MSG_CHILD_OK = 5,
  DLG_MSG_CHILD_YES = 6,
};

enum : uint32_t {
  DLG_MSG_MSG_GET_CLASSES = 70,     // extra: DlgMsgClasses *, zeroed; a skin answers
  DLG_MSG_MSG_GET_CHECK = 71,       // extra: uint32_t *
  DLG_MSG_MSG_SET_TEXT = 72,        // param: coded string
  DLG_MSG_MSG_SET_CANCEL_TEXT = 73, // param: coded string
  DLG_MSG_MSG_SET_CHECK = 74,       // param: the value
  DLG_MSG_MSG_SET_CHECK_TEXT = 75,  // param: coded string
  DLG_MSG_MSG_SET_NO_TEXT = 76,     // param: coded string
  DLG_MSG_MSG_SET_OK_TEXT = 77,     // param: coded string
  DLG_MSG_MSG_SET_YES_TEXT = 78,    // param: coded string
  DLG_MSG_MSG_SET_ICON = 79,        // param: const CtlImgImage *
};

// Notifications; the box closes after each but DLG_MSG_NOTIFY_CHECK.
enum : uint32_t {
  DLG_MSG_NOTIFY_LINK = 6,  // a: the anchor id of the link clicked in the text
  DLG_MSG_NOTIFY_CANCEL = 7,
  DLG_MSG_NOTIFY_CHECK = 8,  // a: 1 checked, 0 unchecked
  DLG_MSG_NOTIFY_NO = 9,
  DLG_MSG_NOTIFY_OK = 10,
  DLG_MSG_NOTIFY_YES = 11,
};

// Classes a skin stacks on the buttons (check box included) and the text.
struct DlgMsgClasses {
  FrameProc buttonProc;
  FrameProc textProc;
};

// Create param: the coded message text, or null.
int32_t DlgMsgProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The icons of every message box: the box keeps a duplicate of the handle
// until the next call or the quit event.
void DlgMsgSetImageList(HFrameImageList imageList);

uint32_t DlgMsgGetCheck(uint32_t frameId);  // needs DLG_MSG_STYLE_BTN_CHECK
void DlgMsgSetText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetCancelText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetCheck(uint32_t frameId, bool checked);  // needs DLG_MSG_STYLE_BTN_CHECK
void DlgMsgSetCheckText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetNoText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetOkText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetYesText(uint32_t frameId, const char16_t *codedText);
void DlgMsgSetIcon(uint32_t frameId, const CtlImgImage *image);
