// The upgrade confirmation: the item an upgrade makes, shown before the
// player applies the upgrade or declines it.
#include "yv/ui/game/inventory/invsalvage.h"

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/inventory/inventory.h"

namespace {

enum : uint32_t {
  STYLE_BUTTON = 0x20300,
  STYLE_TEXT = 0x300,
  TEXT_STYLE_NAME = 7,
  TEXT_CANCEL = 24,
  TEXT_APPLY = 39909,
  TEXT_PROMPT = 52391,
  NAME_FLAGS_PLAIN = 1,
  NAME_FLAGS_TARGET = 65,
  NAME_FLAGS_DISPLAY = 69,
  NOTIFY_CLICKED = 6,
};
constexpr float BUTTON_WIDTH = 100, IMAGE_W = 52, IMAGE_H = 64;

// The one record of a dialog, made on create and freed on destroy. Its flag joins the two ways
// out: the apply click and the close query both test and set it, so whichever comes first sends
// the only answer.
struct Upgrade {
  uint32_t m_frame = 0;
  // 128 or 129 went out: the exchange is answered, and no later close
  // may send 128 again.
  bool m_answered = false;
};

// Falls back to an empty string when the item is not valid, has no name, or has a name that fails
// the coded-text check, so callers can hand the result on without a null test.
const char16_t *CodedName(uint32_t item, uint32_t flags) {
  const char16_t *name = InvSvc().itemValid(item) ? InvSvc().itemName(item, flags, 0) : nullptr;
  return name && TextValidateCoded(name) ? name : u"";
}

// The child code ties the button to the rest: ChildNotify compares it to tell the clicks apart and
// Layout finds the button by it. A failed create returns 0 and sets no text.
uint32_t MakeButton(uint32_t frame, int32_t code, uint32_t text, const char16_t *name) {
  const uint32_t button = FrameCreate(frame, STYLE_BUTTON, code, UiCtlBtnProc, nullptr, name);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

// Reads words 0, 2 and 3 of the block, so the caller must supply at least four words. The prompt
// speaks of the upgrade and its target, while the description, picture and name all show the
// answered item.
void Create(Upgrade *u, const uint32_t *words) {
  const uint32_t frame = u->m_frame;
  const uint32_t target = words[0], answered = words[2], upgrade = words[3];
  MakeButton(frame, INV_UPGRADE_CHILD_CANCEL, TEXT_CANCEL, u"Cancel");
  MakeButton(frame, INV_UPGRADE_CHILD_APPLY, TEXT_APPLY, u"Apply");
  // The upgrade's name is the first coded argument and the target's the second, so the order of
  // the pairs must agree with the text.
  const char16_t *prompt =
      TextEncodeIdArgs(TEXT_PROMPT, TEXT_PARAM_CODED_FIRST, CodedName(upgrade, NAME_FLAGS_PLAIN),
                       TEXT_PARAM_CODED_FIRST + 1, CodedName(target, NAME_FLAGS_TARGET), 0u);
  FrameCreate(frame, STYLE_TEXT, INV_UPGRADE_CHILD_PROMPT, CtlTextMlProc, (void *)prompt,
              u"Prompt");
  // This name comes from the salvage service and not through CodedName, so the same item and
  // coded-text checks are made here. A null left by either one becomes an empty text in the create
  // call.
  const char16_t *display =
      InvSvc().itemValid(answered) ? InvSalvageSvc().displayName(answered, NAME_FLAGS_DISPLAY)
                                   : nullptr;
  if (display && !TextValidateCoded(display))
    display = nullptr;
  FrameCreate(frame, STYLE_TEXT, INV_UPGRADE_CHILD_DESCRIPTION, CtlTextMlProc,
              (void *)(display ? display : u""), u"Description");
  // Item 0 gets the type GM_CTL_ITEM_TYPES in place of a real item type. The block lives on the
  // stack, so its address is good only until Create returns.
  const GmCtlItemImageCreate image = {0, 0, answered,
                                      answered ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  if (uint32_t frameImage = FrameCreate(frame, 0, INV_UPGRADE_CHILD_IMAGE, GmCtlItemImageProc,
                                        (void *)&image, u"Item")) {
    // This has to agree with the rectangle Layout gives the picture; both use the same two
    // constants.
    const float size[2] = {IMAGE_W, IMAGE_H};
    FrameSendMessage(frameImage, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, (void *)size, nullptr);
  }
  const char16_t *name = CodedName(answered, NAME_FLAGS_TARGET);
  if (uint32_t text = FrameCreate(frame, STYLE_TEXT, INV_UPGRADE_CHILD_NAME, CtlTextMlProc,
                                  (void *)name, u"Name"))
    FrameSetTextStyle(text, TEXT_STYLE_NAME);
  FrameSetDefSize(frame, 360, 220);
}

void Decline(Upgrade *u) {
  if (u->m_answered)
    return;
  // The flag goes up before the send, so a close query raised while the decline is under way
  // returns at the top and sends nothing more.
  u->m_answered = true;
  InvSalvageSvc().upgradeDecline();
}

void ChildNotify(Upgrade *u, const FrameNotifyRec *n) {
  if (n->notifyId != NOTIFY_CLICKED)
    return;
  // Cancel takes the same path as any other close and leaves m_answered alone. Setting the flag
  // here would make Decline return early, and no answer would go out at all.
  if (n->childCode == INV_UPGRADE_CHILD_CANCEL) {
    FrameClose(u->m_frame);  // the close query declines
  } else if (n->childCode == INV_UPGRADE_CHILD_APPLY && !u->m_answered) {
    // Marked before the accept and the destroy, so that a close query raised by either cannot
    // follow the accept with a decline.
    u->m_answered = true;
    InvSalvageSvc().upgradeAccept();
    // The destroy message frees the record, so u must not be touched after this call.
    FrameDestroy(u->m_frame);
  }
}

// The prompt along the bottom, the buttons at the top right, and between
// them the item's picture with its name and the description above it.
void Layout(const Upgrade *u, const FrameLayoutRec *rec) {
  if (rec->clientWidth <= 0 || rec->clientHeight <= 0)
    return;
  const uint32_t frame = u->m_frame;
  // Half a line of the frame's font is the gap between the parts, so the spacing grows with the
  // font.
  const float half = FrameGetFontHeight(frame) / 2;
  // r is the space still free. Each step below takes its part away from it, which makes the order
  // of the steps matter.
  FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t prompt = FrameGetChild(frame, INV_UPGRADE_CHILD_PROMPT)) {
    FrameMarginsPlace(prompt, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, nullptr);
    FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &r);
  }
  float buttons = 0;
  // The buttons are placed in a copy because each one narrows it from the right, while r must keep
  // its full width for the parts underneath.
  FrameRect band = r;
  // Cancel is placed first and takes the right edge; Apply then lands to its left.
  for (int32_t code : {INV_UPGRADE_CHILD_CANCEL, INV_UPGRADE_CHILD_APPLY}) {
    const uint32_t button = FrameGetChild(frame, code);
    if (!button)
      continue;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, BUTTON_WIDTH, 0, 0, 0, 0, 0};
    FrameMarginsPlace(button, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                      &band, &params);
    FrameMarginsShrink(half, FRAME_MARGINS_RIGHT, &band);
    // The taller button sets the height of the row. If neither exists the height stays 0, and only
    // the gap is taken from the top.
    buttons = params.outHeight > buttons ? params.outHeight : buttons;
  }
  FrameMarginsShrink(buttons, FRAME_MARGINS_TOP, &r);
  FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r);
  if (uint32_t image = FrameGetChild(frame, INV_UPGRADE_CHILD_IMAGE))
    FrameSetRect(image, {r.x0, r.y0}, {IMAGE_W, IMAGE_H});
  // The texts start right of the picture even when it could not be created. With a gap of 8 the
  // left edge moves by 52 + 8 = 60.
  FrameMarginsShrink(IMAGE_W + half, FRAME_MARGINS_LEFT, &r);
  // The name takes its own height from the bottom first and the description fills what remains. In
  // the other order the description would leave the name no room.
  if (uint32_t name = FrameGetChild(frame, INV_UPGRADE_CHILD_NAME))
    FrameMarginsPlace(name, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, nullptr);
  if (uint32_t description = FrameGetChild(frame, INV_UPGRADE_CHILD_DESCRIPTION))
    FrameMarginsPlace(description, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

}  // namespace

int32_t InvUpgradeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Upgrade *u = CtlRecordCreate<Upgrade>(hdr);
      const int32_t result = FrameDefProc(hdr, param, extra);
      // param holds the address of the create argument, so one step through it gives the word
      // block, which may itself be null.
      const uint32_t *words = param ? *(const uint32_t *const *)param : nullptr;
      if (u) {
        u->m_frame = hdr->frameId;
        // Gives Create four readable words when the frame was opened with none. The dialog is then
        // still built, buttons included.
        static const uint32_t NONE[4] = {};
        if (!words)
          LogMsgA(2, "upgrade: opened without an answer");
        Create(u, words ? words : NONE);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Upgrade>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Upgrade *u = hdr->param ? CtlRecordGet<Upgrade>(hdr) : nullptr;
  if (u) {
    switch (hdr->msgId) {
      // The break leads on to FrameDefProc below, unlike the two cases after it, which return 1
      // and end the handling here.
      case FRAME_MSG_CLOSE_QUERY:
        Decline(u);  // the close goes on
        break;
      case FRAME_MSG_CHILD_NOTIFY:
        if (param)
          ChildNotify(u, (const FrameNotifyRec *)param);
        return 1;
      case FRAME_MSG_LAYOUT:
        if (param)
          Layout(u, (const FrameLayoutRec *)param);
        return 1;
      default:
        break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
