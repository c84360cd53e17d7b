// The message box.
#include "engine/controls/ctlmsgbox.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"

namespace {

// Any of these bits makes the box create an icon child; MsgBoxIconIndex then picks the image.
constexpr uint32_t MSGBOX_STYLE_ICONS =
    DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_2;
constexpr uint32_t MSGBOX_TEXT_STYLE = 0x20300;
constexpr uint32_t MSGBOX_CHECK_STYLE = 0x8300;
// Every button: minimum width 4.5 heights, no check area, 0x300.
constexpr uint32_t MSGBOX_BTN_BASE = 0x220300;
constexpr uint32_t MSGBOX_BTN_ENTER = MSGBOX_BTN_BASE | CTL_BTN_STYLE_ENTER;
constexpr uint32_t MSGBOX_BTN_ESC = MSGBOX_BTN_BASE | CTL_BTN_STYLE_CANCEL;
// For a box with a single button, which has to answer both Enter and Esc.
constexpr uint32_t MSGBOX_BTN_BOTH = MSGBOX_BTN_ENTER | CTL_BTN_STYLE_CANCEL;
constexpr float MSGBOX_BTN_MIN_WIDTH = 120;
constexpr float MSGBOX_ICON_SIZE = 56, MSGBOX_ICON_GAP = 10, MSGBOX_ICON_TEXT_GAP = 20;
constexpr float MSGBOX_CHECK_GAP = 10, MSGBOX_TOP_GAP = 10;
// Widths offered to the content while measuring, not the final size: the box may come out
// narrower, down to the minimum below. An icon widens the offer, so 360 becomes 400 and 560
// becomes 600.
constexpr float MSGBOX_WIDTH = 360, MSGBOX_WIDTH_WIDE = 560, MSGBOX_ICON_EXTRA = 40;
constexpr float MSGBOX_MIN_WIDTH = 330, MSGBOX_MIN_HEIGHT = 130;
// Buttons line up from the right edge in this order.
constexpr int32_t MSGBOX_BUTTON_ORDER[] = {DLG_MSG_CHILD_CANCEL, DLG_MSG_CHILD_OK,
                                           DLG_MSG_CHILD_NO, DLG_MSG_CHILD_YES};

// Owned duplicate shared by all boxes, null until DlgMsgSetImageList is called. A box created
// while it is null still gets its icon child, but no image is set on it.
HFrameImageList s_imageList;

// The pointer is cleared along with the handle so that neither a later box nor a later
// DlgMsgSetImageList uses a closed list.
void MsgBoxQuit(const EventRecord *, const void *) {
  HandleCloseSafe(s_imageList);
  s_imageList = nullptr;
}

// With several icon bits set, 2 wins over 0 and 0 over 1: ICON_2 with ICON_0 gives 2. A style
// without icon bits also gives 1, but the caller asks only when an icon child exists.
uint32_t MsgBoxIconIndex(uint32_t style) {
  if (style & DLG_MSG_STYLE_ICON_2)
    return 2;
  if (style & DLG_MSG_STYLE_ICON_0)
    return 0;
  return 1;
}

void MsgBoxCreateButton(uint32_t frame, int32_t code, uint32_t style) {
  FrameCreate(frame, style, code, CtlBtnProc, nullptr, nullptr);
}

// Builds the children the style asks for. The other functions look children up by code and skip
// absent ones, so what is created here decides what is laid out, measured and labelled. The text
// and the icon image are set last because both need their child to exist.
void MsgBoxCreate(uint32_t frame, uint32_t style, const char16_t *coded) {
  if (style & MSGBOX_STYLE_ICONS)
    FrameCreate(frame, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
  // The text child is a view with the markup control as its page, so a long message can scroll.
  CtlViewPage page = {0, CtlTextMlProc, nullptr};
  FrameCreate(frame, MSGBOX_TEXT_STYLE, DLG_MSG_CHILD_TEXT, CtlViewProc, &page, nullptr);
  // Yes and no count only as a pair. YES without NO falls through to the branches below and,
  // without OK, ends as a lone cancel button. When the pair is present, the OK bit is ignored.
  bool yesNo = (style & DLG_MSG_STYLE_BTN_YES) && (style & DLG_MSG_STYLE_BTN_NO);
  bool cancel = style & DLG_MSG_STYLE_BTN_CANCEL;
  if (yesNo) {
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_YES, MSGBOX_BTN_ENTER);
    // Esc belongs to cancel when there is one, otherwise to no, so that just one button answers
    // it.
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_NO, cancel ? MSGBOX_BTN_BASE : MSGBOX_BTN_ESC);
    if (cancel)
      MsgBoxCreateButton(frame, DLG_MSG_CHILD_CANCEL, MSGBOX_BTN_ESC);
  } else if ((style & DLG_MSG_STYLE_BTN_OK) && cancel) {
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_OK, MSGBOX_BTN_ENTER);
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_CANCEL, MSGBOX_BTN_ESC);
  } else if (style & DLG_MSG_STYLE_BTN_OK) {
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_OK, MSGBOX_BTN_BOTH);
  } else {
    // Reached even with no button bits at all, so that every box has a button to close it.
    MsgBoxCreateButton(frame, DLG_MSG_CHILD_CANCEL, MSGBOX_BTN_BOTH);
  }
  if (style & DLG_MSG_STYLE_BTN_CHECK)
    FrameCreate(frame, MSGBOX_CHECK_STYLE, DLG_MSG_CHILD_CHECK, CtlBtnProc, nullptr, nullptr);
  // Without a message the view starts unset; DLG_MSG_MSG_SET_TEXT can fill it later.
  if (coded)
    DlgMsgSetText(frame, coded);
  uint32_t icon = FrameGetChild(frame, DLG_MSG_CHILD_ICON);
  if (icon && s_imageList) {
    CtlImgImage image = {};
    image.material =
        FrameImageListGetImage(s_imageList, MsgBoxIconIndex(style), &image.uvSize, &image.uvPos);
    FrameImageListGetImageSize(&image.artSize, s_imageList);
    FrameSendMessage(icon, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    // FrameImageListGetImage gave this function a material handle of its own, which is let go once
    // the icon has had the message.
    HandleCloseSafe(image.material);
  }
}

// Runs on FRAME_MSG_CREATED, when MsgBoxCreate has already made the children. The query goes to
// the box itself, where a class stacked on it can fill in the procedures; the zeroed struct makes
// no answer mean no extra classes.
void MsgBoxCreated(uint32_t frame) {
  DlgMsgClasses classes = {};
  FrameSendMessage(frame, DLG_MSG_MSG_GET_CLASSES, nullptr, &classes);
  if (classes.buttonProc) {
    // Codes 2 to 6 take in the check box at 3 as well as the buttons; codes without a child are
    // skipped.
    for (int32_t code = DLG_MSG_CHILD_CANCEL; code <= DLG_MSG_CHILD_YES; ++code)
      if (uint32_t child = FrameGetChild(frame, code))
        FrameAddClass(child, classes.buttonProc, 0);
  }
  if (classes.textProc)
    if (uint32_t text = FrameGetChild(frame, DLG_MSG_CHILD_TEXT))
      FrameAddClass(text, classes.textProc, 0);
}

// Tells the parent, then closes unless told to stay or already gone.
void MsgBoxAnswer(uint32_t frame, uint32_t style, uint32_t notifyId, void *a, bool close) {
  FrameNotifyParent(frame, notifyId, a, nullptr);
  // The parent may destroy the box while handling the notification, so the frame is tested again
  // before it is destroyed here.
  if (close && FrameIsValid(frame) && !FrameIsDestroying(frame) &&
      !(style & DLG_MSG_STYLE_STAY_OPEN))
    FrameDestroy(frame);
}

// Turns what a child reports into the box's own notification. The text and the check box are dealt
// with first because they answer to other notifications than the click that buttons send.
void MsgBoxChildNotify(uint32_t frame, uint32_t style, const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  if (code == DLG_MSG_CHILD_TEXT) {
    // The link's value is passed on untouched, and a link closes the box just as a button does.
    if (rec->notifyId == CTLML_NOTIFY_LINK)
      MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_LINK, rec->a, true);
    return;
  }
  if (code == DLG_MSG_CHILD_CHECK) {
    // The new state travels in the pointer argument as 1 or 0. Passing false for close keeps the
    // box open whatever its style.
    if (rec->notifyId == CTL_BTN_NOTIFY_CHECKED || rec->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
      MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_CHECK,
                   (void *)(uintptr_t)(rec->notifyId == CTL_BTN_NOTIFY_CHECKED), false);
    return;
  }
  if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
    return;
  switch (code) {
    case DLG_MSG_CHILD_CANCEL: MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_CANCEL, nullptr, true); break;
    case DLG_MSG_CHILD_NO: MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_NO, nullptr, true); break;
    case DLG_MSG_CHILD_OK: MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_OK, nullptr, true); break;
    case DLG_MSG_CHILD_YES: MsgBoxAnswer(frame, style, DLG_MSG_NOTIFY_YES, nullptr, true); break;
    default: break;
  }
}

// Shared by MsgBoxLayout and MsgBoxMeasure so that both size a button alike. The width is a lower
// bound, so a long label can still make a button wider than 120.
FrameMarginsParams MsgBoxButtonParams() {
  FrameMarginsParams params = {};
  params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
  params.width = MSGBOX_BTN_MIN_WIDTH;
  return params;
}

// Fixes the icon at 56 by 56 whatever the size of the image in the list.
FrameMarginsParams MsgBoxIconParams() {
  FrameMarginsParams params = {};
  params.inputMask = FrameMarginsParams::INPUT_WIDTH_FIXED | FrameMarginsParams::INPUT_HEIGHT_FIXED;
  params.width = MSGBOX_ICON_SIZE;
  params.height = MSGBOX_ICON_SIZE;
  return params;
}

// The USE flags tell which dimension a placed child takes out of the free area: buttons and icon
// use up width, so the next child goes beside them; check box and text use up height.
constexpr uint32_t MSGBOX_PLACE_BUTTON =
    FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_WIDTH;
constexpr uint32_t MSGBOX_PLACE_ICON =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_WIDTH;
constexpr uint32_t MSGBOX_PLACE_CHECK =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_HEIGHT;
constexpr uint32_t MSGBOX_PLACE_TEXT =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_HEIGHT;

// Hands out the client area step by step: button row, icon, check box, then the text in what
// remains. `margins` holds the edges of the free area, not thicknesses. MsgBoxMeasure takes the
// same steps with the same gaps; a change to one needs the same change in the other, or the
// measured size no longer fits the layout.
void MsgBoxLayout(uint32_t frame, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, h = rec->clientHeight;
  FrameRect margins = {0, 0, w, h};
  float tallest = 0;
  for (int32_t code : MSGBOX_BUTTON_ORDER) {
    uint32_t button = FrameGetChild(frame, code);
    if (!button)
      continue;
    // Made afresh for each button because placing writes its results, such as outHeight, back into
    // it.
    FrameMarginsParams params = MsgBoxButtonParams();
    FrameMarginsPlace(button, MSGBOX_PLACE_BUTTON, &margins, &params);
    tallest = std::max(tallest, params.outHeight);
  }
  // The buttons used up width from the right. What sits above them may span the box again, so the
  // sides are reset and only the row's height is taken off the bottom.
  margins.x0 = 0;
  margins.x1 = w;
  FrameMarginsShrink(tallest, FRAME_MARGINS_BOTTOM, &margins);
  uint32_t icon = FrameGetChild(frame, DLG_MSG_CHILD_ICON);
  if (icon) {
    FrameMarginsParams params = MsgBoxIconParams();
    FrameMarginsPlace(icon, MSGBOX_PLACE_ICON, &margins, &params);
    FrameMarginsShrink(MSGBOX_ICON_GAP, FRAME_MARGINS_LEFT, &margins);
  }
  uint32_t check = FrameGetChild(frame, DLG_MSG_CHILD_CHECK);
  if (check) {
    // The gap comes before the check box, between it and the buttons: with buttons 24 high its
    // lower edge is at 34.
    FrameMarginsShrink(MSGBOX_CHECK_GAP, FRAME_MARGINS_BOTTOM, &margins);
    FrameMarginsPlace(check, MSGBOX_PLACE_CHECK, &margins, nullptr);
  }
  float gap = check ? 16.0f : 14.0f;
  FrameMarginsShrink(gap, FRAME_MARGINS_BOTTOM, &margins);
  FrameMarginsShrink(MSGBOX_TOP_GAP, FRAME_MARGINS_TOP, &margins);
  // Balances the icon with space on the far side. In a client area 400 wide, the icon and its gap
  // take 66 on the left and this takes 20 on the right, so the text runs from 66 to 380.
  if (icon)
    FrameMarginsShrink(MSGBOX_ICON_TEXT_GAP, FRAME_MARGINS_RIGHT, &margins);
  // The text takes the whole width left: at its bare measured width a
  // wrapped line could need a scroll bar that leaves it narrower still.
  if (uint32_t text = FrameGetChild(frame, DLG_MSG_CHILD_TEXT))
    FrameMarginsPlace(text, MSGBOX_PLACE_TEXT | FRAME_MARGINS_FILL_WIDTH, &margins, nullptr);
}

// Repeats the steps of MsgBoxLayout on a provisional width, collecting the size of each block,
// then joins the blocks into the size wanted.
void MsgBoxMeasure(uint32_t frame, uint32_t style, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  uint32_t icon = FrameGetChild(frame, DLG_MSG_CHILD_ICON);
  uint32_t check = FrameGetChild(frame, DLG_MSG_CHILD_CHECK);
  float width = (style & DLG_MSG_STYLE_WIDE) ? MSGBOX_WIDTH_WIDE : MSGBOX_WIDTH;
  if (icon)
    width += MSGBOX_ICON_EXTRA;
  FrameRect margins = {0, 0, width, rec->availHeight};

  FramePoint buttons = {0, 0};
  for (int32_t code : MSGBOX_BUTTON_ORDER) {
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = MsgBoxButtonParams();
      // Narrows the margins as placing would and adds the button to the size of the row.
      FrameMarginsMeasure(button, MSGBOX_PLACE_BUTTON, &margins, &buttons, &params);
    }
  }
  margins.x0 = 0;
  margins.x1 = width;
  FrameMarginsShrink(buttons.y, FRAME_MARGINS_BOTTOM, &margins);

  FramePoint iconBlock = {0, 0};
  if (icon) {
    FrameMarginsParams params = MsgBoxIconParams();
    FrameMarginsMeasure(icon, MSGBOX_PLACE_ICON, &margins, &iconBlock, &params);
    // Reserve takes the gap from the margins and also adds it to the block, where Shrink changes
    // the margins only.
    FrameMarginsReserve(MSGBOX_ICON_GAP, FRAME_MARGINS_LEFT, &margins, &iconBlock);
  }

  FramePoint checkBlock = {0, 0};
  if (check) {
    FrameMarginsReserve(MSGBOX_CHECK_GAP, FRAME_MARGINS_BOTTOM, &margins, &checkBlock);
    FrameMarginsMeasure(check, MSGBOX_PLACE_CHECK, &margins, &checkBlock, nullptr);
  }
  // This gap is counted in checkBlock even without a check box, so the space under the text is
  // never lost from the height.
  FrameMarginsReserve(check ? 16.0f : 14.0f, FRAME_MARGINS_BOTTOM, &margins, &checkBlock);

  FramePoint textBlock = {0, 0};
  FrameMarginsShrink(MSGBOX_TOP_GAP, FRAME_MARGINS_TOP, &margins);
  if (icon)
    FrameMarginsShrink(MSGBOX_ICON_TEXT_GAP, FRAME_MARGINS_RIGHT, &margins);
  // FILL_WIDTH is left out here: the text reports the width it needs, which lets a short message
  // make a box narrower than the offer.
  if (uint32_t text = FrameGetChild(frame, DLG_MSG_CHILD_TEXT))
    FrameMarginsMeasure(text, MSGBOX_PLACE_TEXT, &margins, &textBlock, nullptr);
  // The top and right gaps were only shrunk from the margins, so they are added to the block by
  // hand.
  textBlock.y += MSGBOX_TOP_GAP;
  if (icon)
    textBlock.x += MSGBOX_ICON_TEXT_GAP;

  FramePoint out;
  // Icon and text stand side by side, so their widths add up; the check box and button rows only
  // have to fit.
  out.x = std::max({textBlock.x + iconBlock.x, checkBlock.x, buttons.x, MSGBOX_MIN_WIDTH});
  // Rows add up, with the taller of icon and text counted once. Buttons 24 high, no check box (14)
  // and a text block of 30 make 68, which is raised to 130.
  out.y = std::max(checkBlock.y + buttons.y + std::max(iconBlock.y, textBlock.y),
                   MSGBOX_MIN_HEIGHT);
  *rec->desired = out;
}

// Also used for the check box, which is a button control too. A label for a child the box doesn't
// have is dropped.
void MsgBoxSetLabel(uint32_t frame, int32_t code, const char16_t *coded) {
  if (uint32_t button = FrameGetChild(frame, code))
    CtlBtnSetCodedText(button, coded);
}

}  // namespace

// The box's frame procedure. Most messages go on to FrameDefProc after the work here; the measure
// message calls it first, and a box destroyed by a child's notification must not reach it.
int32_t DlgMsgProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = CtlDefDlgProc;
      if (query->style)
        *query->style |= FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_POPUP;
      break;
    }
    case FRAME_MSG_CREATE:
      // The create message's param points to the create parameter, so one more read gets the coded
      // text; both levels may be null.
      MsgBoxCreate(frame, hdr->style, (const char16_t *)(param ? *(void **)param : nullptr));
      break;
    case FRAME_MSG_CREATED:
      MsgBoxCreated(frame);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param) {
        MsgBoxChildNotify(frame, hdr->style, (const FrameNotifyRec *)param);
        // The answer may have closed the box, and its frame id must not be passed on after that.
        if (!FrameIsValid(frame))
          return 0;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        MsgBoxLayout(frame, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default goes first so that the box's own size overwrites whatever it put in `desired`.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        MsgBoxMeasure(frame, hdr->style, (const FrameMeasureRec *)param);
      return result;
    }
    case DLG_MSG_MSG_GET_CHECK: {
      ASSERT_MSG(extra, "isChecked");
      ASSERT_MSG(FrameTestStyles(frame, DLG_MSG_STYLE_BTN_CHECK),
                 "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
      uint32_t check = FrameGetChild(frame, DLG_MSG_CHILD_CHECK);
      // Without a check box child the caller's value is left alone, which is why DlgMsgGetCheck
      // starts from 0.
      if (extra && check)
        *(uint32_t *)extra = CtlBtnIsChecked(check);
      break;
    }
    case DLG_MSG_MSG_SET_TEXT:
      if (uint32_t text = FrameGetChild(frame, DLG_MSG_CHILD_TEXT))
        CtlTextMlSetCodedText(text, (const char16_t *)param);
      // New text can need another size, so the content is invalidated even if only the text
      // changed.
      FrameContentInvalidate(frame);
      break;
    case DLG_MSG_MSG_SET_CANCEL_TEXT:
      MsgBoxSetLabel(frame, DLG_MSG_CHILD_CANCEL, (const char16_t *)param);
      break;
    case DLG_MSG_MSG_SET_CHECK: {
      ASSERT_MSG(FrameTestStyles(frame, DLG_MSG_STYLE_BTN_CHECK),
                 "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
      // Any non-null param means checked; the pointer itself is not read.
      if (uint32_t check = FrameGetChild(frame, DLG_MSG_CHILD_CHECK))
        CtlBtnSetChecked(check, param != nullptr);
      break;
    }
    case DLG_MSG_MSG_SET_CHECK_TEXT:
      MsgBoxSetLabel(frame, DLG_MSG_CHILD_CHECK, (const char16_t *)param);
      break;
    case DLG_MSG_MSG_SET_NO_TEXT:
      MsgBoxSetLabel(frame, DLG_MSG_CHILD_NO, (const char16_t *)param);
      break;
    case DLG_MSG_MSG_SET_OK_TEXT:
      MsgBoxSetLabel(frame, DLG_MSG_CHILD_OK, (const char16_t *)param);
      break;
    case DLG_MSG_MSG_SET_YES_TEXT:
      MsgBoxSetLabel(frame, DLG_MSG_CHILD_YES, (const char16_t *)param);
      break;
    case DLG_MSG_MSG_SET_ICON:
      if (uint32_t icon = FrameGetChild(frame, DLG_MSG_CHILD_ICON)) {
        FrameSendMessage(icon, CTLIMG_MSG_SET_IMAGE, param, nullptr);
        FrameContentInvalidate(frame);
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
  ASSERT_MSG(imageList, "imageList");
  if (!imageList)
    return;
  // Duplicated before the old list is closed: if the same list is passed again, closing first
  // could let go of the last reference to it. The caller still owns the handle it passed.
  auto held = (HFrameImageList)HandleDuplicate(imageList);
  HandleCloseSafe(s_imageList);
  s_imageList = held;
  // Unregistering first keeps a single registration however often the list is replaced.
  EventHandlerUnregister(EVENT_QUIT, MsgBoxQuit);
  EventHandlerRegister(EVENT_QUIT, MsgBoxQuit, 0);
}

uint32_t DlgMsgGetCheck(uint32_t frameId) {
  uint32_t checked = 0;
  FrameSendMessage(frameId, DLG_MSG_MSG_GET_CHECK, nullptr, &checked);
  return checked;
}

// This and the setters below only wrap a message, so classes stacked on the box see the change as
// well and the work stays in DlgMsgProc.
void DlgMsgSetText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetCancelText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_CANCEL_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetCheck(uint32_t frameId, bool checked) {
  // True becomes 1 and false a null pointer, matching the null test in DlgMsgProc.
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_CHECK, (void *)(uintptr_t)checked, nullptr);
}

void DlgMsgSetCheckText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_CHECK_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetNoText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_NO_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetOkText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_OK_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetYesText(uint32_t frameId, const char16_t *codedText) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_YES_TEXT, (void *)codedText, nullptr);
}

void DlgMsgSetIcon(uint32_t frameId, const CtlImgImage *image) {
  FrameSendMessage(frameId, DLG_MSG_MSG_SET_ICON, (void *)image, nullptr);
}
