// The push button, also the check box and the radio button. It shows an
// optional image of a frame image list and a coded (or plain) label whose
// first underscore marks a mnemonic key, reacts to the mouse, to keys and
// to bound keys, can flash its label, and tells its parent when it was
// clicked, checked or unchecked. Subclasses answer its queries 72, 73, 79
// and 80 to change its look. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"

enum : uint32_t {
  CTL_BTN_STYLE_CANCEL = 0x2000,        // binds Esc
  CTL_BTN_STYLE_ENTER = 0x4000,         // binds Enter, keypad Enter and Space
  CTL_BTN_STYLE_TOGGLE = 0x8000,        // check box
  CTL_BTN_STYLE_CLICK_ON_PRESS = 0x10000,
  CTL_BTN_STYLE_NO_CHECK_AREA = 0x20000,
  CTL_BTN_STYLE_RADIO = 0x40000,
  CTL_BTN_STYLE_GROUP = 0x80000,        // first radio button of a group
  CTL_BTN_STYLE_MIN_WIDTH_3 = 0x100000,   // minimum width 3 times the height
  CTL_BTN_STYLE_MIN_WIDTH_4_5 = 0x200000, // 4.5 times
  CTL_BTN_STYLE_MIN_WIDTH_6 = 0x300000,   // 6 times
  CTL_BTN_STYLE_DEFAULT = 0x400000,     // binds Enter, keypad Enter and Space
};

enum : uint32_t {
  CTL_BTN_MSG_CLICK = 70,
  CTL_BTN_MSG_SET_CHECKED = 71,      // param: the value
  CTL_BTN_MSG_IS_CHECKED = 72,       // extra: uint32_t *
  CTL_BTN_MSG_IS_PUSHED = 73,        // extra: uint32_t *
  CTL_BTN_MSG_SET_IMAGE_INDEX = 74,  // param: the index
  CTL_BTN_MSG_SET_IMAGE_LIST = 75,   // param: HFrameImageList or null
  CTL_BTN_MSG_SET_CODED_TEXT = 76,   // param: coded string
  CTL_BTN_MSG_SET_FLASH = 77,        // param: const float * seconds, or null
  CTL_BTN_MSG_SET_TEXT = 78,         // param: plain string
  CTL_BTN_MSG_DRAW_LABEL = 79,       // param: FrameTextParams * (c: the flash phase)
  CTL_BTN_MSG_CHECK_METRICS = 80,    // extra: float[3] {height, width, gap}
};

// Notifications.
enum : uint32_t {
  CTL_BTN_NOTIFY_CLICK = 6,  // after 7 or 8
  CTL_BTN_NOTIFY_CHECKED = 7,
  CTL_BTN_NOTIFY_UNCHECKED = 8,
};

// Content request kind of the check mark, on layer 4, answered by a subclass.
constexpr uint32_t CTL_BTN_CONTENT_CHECK = 1;

// Create param: a coded label, or null.
int32_t CtlBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlBtnClick(uint32_t frameId);
void CtlBtnSetChecked(uint32_t frameId, bool checked);
bool CtlBtnIsChecked(uint32_t frameId);
bool CtlBtnIsPushed(uint32_t frameId);
void CtlBtnSetImageIndex(uint32_t frameId, uint32_t index);
void CtlBtnSetImageList(uint32_t frameId, HFrameImageList imageList);
void CtlBtnSetCodedText(uint32_t frameId, const char16_t *codedText);
// null stops flashing.
void CtlBtnSetFlash(uint32_t frameId, const float *seconds);
void CtlBtnSetText(uint32_t frameId, const char16_t *text);
