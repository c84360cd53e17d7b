// The skinned dialog: frame art, title bar, close button, size grip and the
// Escape binding of most game windows.
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  DLG_ART_CLOSE = 134733,
  DLG_ART_FRAME = 134710,
  DLG_ART_TITLE = 134731,
  DLG_ART_BODY = 134712,
  DLG_ART_BODY_GRIP = 134711,
  DLG_ART_BODY_GRIP_WIDTH = 293020,
  DLG_ART_BODY_GRIP_HEIGHT = 293021,
  DLG_ART_BODY_GRIP_TINTED = 158484,
};

constexpr uint32_t DLG_KEY_ESCAPE = 9;
constexpr uint32_t DLG_FADED_FRAME = 0x50ffffff;
constexpr uint32_t DLG_TITLE_COLOR = 0xffdcdcdc;

// One close-button image list shared by the dialogs of this class, made at class init and closed
// at class shutdown; image 0 is idle, 1 under the pointer, 2 pressed.
HFrameImageList s_imgList;

// A dialog that can be resized gets a title bar even without the flag. Drawing, insets and hit
// tests all take their style from here, so they agree on where the title is.
uint32_t DlgStyle(uint32_t flags) {
  if (flags & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT))
    flags |= UI_DLG_TITLE;
  return flags;
}

// The tint check comes before the width and height checks, so a tinted dialog gets the same grip
// art whichever way it can be resized.
uint32_t DlgBodyArt(uint32_t style, uint32_t tint) {
  uint32_t grip = style & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT);
  if (!grip)
    return DLG_ART_BODY;
  if (tint >> 24)
    return DLG_ART_BODY_GRIP_TINTED;
  if (grip == UI_DLG_SIZE_WIDTH)
    return DLG_ART_BODY_GRIP_WIDTH;
  if (grip == UI_DLG_SIZE_HEIGHT)
    return DLG_ART_BODY_GRIP_HEIGHT;
  return DLG_ART_BODY_GRIP;
}

void DlgDrawTitle(uint32_t frame, uint32_t style, const FrameRect &r) {
  char16_t text[UI_DLG_TITLE_CHARS];
  UiCtlDlgFormatTitle(FrameGetTitle(frame), FrameGetHotkey(frame), text);
  // y grows upwards, so this is the top 20 units. With a close button the text ends at x1 - 28, 4
  // short of the button's left edge at x1 - 24.
  FrameRect rect = {r.x0 + 16, r.y1 - 20, r.x1 - 16, r.y1};
  if (style & UI_DLG_CLOSE)
    rect.x1 -= 12;
  FrameContentAddText(frame, text, (uint32_t)-1, rect,
                      FRAME_TEXT_ALIGN_VCENTER | FRAME_TEXT_SINGLE_LINE, 1, 0x40, DLG_TITLE_COLOR,
                      nullptr, nullptr, 3);
}

void DlgDraw(const FrameMsgHdr *hdr, const FrameDrawRec *draw) {
  uint32_t frame = hdr->frameId;
  uint32_t style = DlgStyle(hdr->flags);
  uint32_t tint = UiCtlSlotWord(hdr);
  bool title = style & UI_DLG_TITLE;
  const FrameRect &r = draw->frameRect;
  // The art reaches past the frame: 3 at the sides, 5 below and 12 above. The seam at a.y1 - 32 is
  // thus r.y1 - 20, the lower edge of the title text.
  const FrameRect a = {r.x0 - 3, r.y0 - 5, r.x1 + 3, r.y1 + 12};
  // Only marked layers are rebuilt: 0x1 tint fill, 0x2 frame art, 0x4 close button, 0x8 title
  // text.
  uint32_t dirty = draw->dirtyLayers;
  if (!title) {
    if (dirty & 0x2) {
      HGrModel model = nullptr;
      UiCtlAddGrid(frame, a, DLG_ART_FRAME, Coord2u(128, 128), 1, &model);
      if (model && (style & UI_DLG_TINT_FRAME)) {
        const uint32_t faded = DLG_FADED_FRAME;
        GrModelSetColor(model, &faded);
      }
      HandleCloseSafe(model);
    }
  } else {
    if (dirty & 0x2)
      UiCtlAddGrid(frame, {a.x0, a.y1 - 32, a.x1, a.y1}, DLG_ART_TITLE, Coord2u(128, 32), 1);
    if ((dirty & 0x1) && (tint >> 24)) {
      HGrMaterial material = GrBuildSolidMaterial(tint, 0x3e0, 0);
      FrameContentAddMaterial(frame, {a.x0 + 10, a.y0 + 14, a.x1 - 10, a.y1 - 32}, material,
                              FramePoint{1, 1}, FramePoint{0, 0}, 0, nullptr);
      HandleCloseSafe(material);
    }
    if (dirty & 0x2)
      UiCtlAddGrid(frame, {a.x0, a.y0, a.x1, a.y1 - 32}, DlgBodyArt(style, tint),
                   Coord2u(128, 128), 1);
    if (dirty & 0x8)
      DlgDrawTitle(frame, style, r);
  }
  if ((dirty & 0x4) && (style & UI_DLG_CLOSE)) {
    uint32_t click = 0, track = 0;
    FrameGetNonclientElements(frame, &click, &track);
    // The pressed image needs the pointer still over the button; pressed and dragged off, it shows
    // the idle one.
    uint32_t image = track != FRAME_NC_CLOSE ? 0 : click == FRAME_NC_CLOSE ? 2 : 1;
    FrameRect box = title ? FrameRect{r.x1 - 24, r.y1 - 18, r.x1 - 8, r.y1 - 2}
                          : FrameRect{r.x1 - 26, r.y1 - 14, r.x1 - 10, r.y1 + 2};
    if (s_imgList)
      FrameContentAddImage(frame, box, s_imgList, image, 2, nullptr);
  }
}

void DlgInsets(uint32_t style, FrameRect *insets) {
  if (!insets)
    return;
  *insets = {9, 10, 9, 3};
  // x0 and y0 are left and bottom, x1 and y1 right and top. With border and title the top is 3 + 7
  // + 20 = 30; without a title a close button sets it to 16, border or not.
  if (!(style & UI_DLG_NO_BORDER)) {
    insets->x0 += 5;
    insets->y0 += 6;
    insets->x1 += 5;
    insets->y1 += 7;
  }
  if (style & UI_DLG_TITLE)
    insets->y1 += 20;
  else if (style & UI_DLG_CLOSE)
    insets->y1 = 16;
}

void DlgHitTest(uint32_t style, const FrameHitTestRec *rec) {
  if (!rec || !rec->result)
    return;
  float x = rec->x, y = rec->y, w = rec->width, h = rec->height;
  bool title = style & UI_DLG_TITLE;
  uint32_t grip = style & (UI_DLG_SIZE_WIDTH | UI_DLG_SIZE_HEIGHT);
  // The grip is a corner 28 wide and 24 high at the bottom right, and the edge it drags follows
  // the size flags.
  if (grip && w - 28 <= x && x < w && 0 <= y && y < 24) {
    *rec->result = grip == UI_DLG_SIZE_WIDTH    ? FRAME_NC_RIGHT
                   : grip == UI_DLG_SIZE_HEIGHT ? FRAME_NC_BOTTOM
                                                : FRAME_NC_BOTTOM_RIGHT;
    return;
  }
  if (style & UI_DLG_CLOSE) {
    // Must match the box in DlgDraw. At 300 by 200 with a title the button covers x 276 to 292 and
    // y 182 to 198, inside the title strip, so it has to be tested before the title.
    float dx = title ? -8 : -10, dy = title ? -2 : 2;
    if (w + dx - 16 <= x && x < w + dx && h + dy - 16 <= y && y < h + dy) {
      *rec->result = FRAME_NC_CLOSE;
      return;
    }
  }
  if (title && 0 <= x && x < w && h - 20 <= y && y < h)
    *rec->result = FRAME_NC_TITLE;
}

// The error boxes and the network-wait dialog get the dialog's look once
// the game UI starts.
void SkinStart() {
  UiErrorSetDialogClasses(UiCtlDlgProc, nullptr);
  DlgNetCancelSetDialogSkin(UiCtlDlgProc);
}
// The comma expression registers SkinStart while statics are initialized; the bool exists only to
// carry that call.
const bool s_skinStartInstalled = (UiWindowSetSkinStartProc(SkinStart), true);

}  // namespace

void UiCtlDlgFormatTitle(const char16_t *title, const char16_t *hotkey,
                         char16_t out[UI_DLG_TITLE_CHARS]) {
  // "%s  [%s]", cut to the buffer with room for the terminator.
  uint32_t n = 0;
  // A null string adds nothing, and n stops at UI_DLG_TITLE_CHARS - 1, so the terminator below
  // fits. The title goes in first, so an overlong one pushes out the hotkey.
  auto append = [&](const char16_t *s) {
    for (; s && *s && n + 1 < UI_DLG_TITLE_CHARS; ++s)
      out[n++] = *s;
  };
  append(title);
  if (hotkey && *hotkey) {
    append(u"  [");
    append(hotkey);
    append(u"]");
  }
  out[n] = 0;
}

void UiCtlDlgUpdateEscapeKey(uint32_t frame, bool closeFlag, bool escapeAllowed) {
  // Unbind first so that a repeated call never stacks a second binding.
  FrameUnregisterKey(frame, DLG_KEY_ESCAPE, 0);
  // Without a close button Escape is not bound, and the player's preference overrides both
  // arguments.
  if (closeFlag && escapeAllowed && !PrefGetFlag(UI_PREF_FLAG_NO_ESCAPE_CLOSE))
    FrameRegisterKey(frame, DLG_KEY_ESCAPE, 0);
}

int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t style = DlgStyle(hdr->flags);
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_imgList, "!s_imgList");
      s_imgList = UiCtlCreateImageList(0, UI_CTL_TEX_OP, 18, Coord2u(16, 16), Coord2u(64, 16),
                                       DLG_ART_CLOSE, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_imgList);
      // Cleared so that a later class init passes its assertion and drawing skips the image.
      s_imgList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      UiCtlDlgUpdateEscapeKey(hdr->frameId, style & UI_DLG_CLOSE, !(style & UI_DLG_NO_ESCAPE));
      FrameRegisterMessage(hdr->frameId, PREF_MSG_FLAG);
      break;
    case PREF_MSG_FLAG:
      if (param && *(const uint32_t *)param == UI_PREF_FLAG_NO_ESCAPE_CLOSE)
        UiCtlDlgUpdateEscapeKey(hdr->frameId, style & UI_DLG_CLOSE, !(style & UI_DLG_NO_ESCAPE));
      break;
    case FRAME_MSG_KEY_DOWN:
      if (param && ((const FrameKeyRec *)param)->key == DLG_KEY_ESCAPE)
        FrameClose(hdr->frameId);
      break;
    case FRAME_MSG_DRAW:
      DlgDraw(hdr, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_GET_INSETS:
      DlgInsets(style, (FrameRect *)extra);
      return 1;
    case FRAME_MSG_HIT_TEST:
      DlgHitTest(style, (const FrameHitTestRec *)param);
      return 1;
    case FRAME_MSG_NC_ELEMENTS:
      // Only the close button's look depends on the pointer, so its layer alone is redrawn.
      if (param && (((const FrameNcElementsMsg *)param)->changed & (1u << FRAME_NC_CLOSE)))
        FrameContentInvalidateLayers(hdr->frameId, 0x4);
      break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
      if (!(style & UI_DLG_NO_MOVE_NOTICE)) {
        uint32_t frame = hdr->frameId;
        FrameBroadcastMessage(UI_MSG_WINDOW_MOVED, &frame, nullptr);
      }
      break;
    // The tint also picks the grip art, so the whole content is redrawn and not just the tint
    // layer.
    case UI_CTL_MSG_SET_TINT:
      if (param && UiCtlSetSlotWord(hdr, *(const uint32_t *)param))
        FrameContentInvalidate(hdr->frameId);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
