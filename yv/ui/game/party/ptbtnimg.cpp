// The party windows' image buttons: the party mode pair with its panel,
// the invite button and the commander button of heroes and pets.
#include <algorithm>
#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/party/ptbuttons.h"

namespace {

// The two mode texts serve both as button tooltips and as the panel's line, so a button's tooltip
// matches what the panel says once that mode is on. The highlight layers lie above layer 0, where
// the button images are drawn.
enum : uint32_t {
  TEXT_MODE_1 = 61769,
  TEXT_MODE_0 = 64897,
  HIGHLIGHT_LAYER = 5,
  COMMANDER_HIGHLIGHT_LAYER = 2,
  MODE_TEXT_STYLE = 0x300,
  COMMANDER_STYLE = CTL_BTN_STYLE_TOGGLE,
  COLOR_DISABLED = 0xFFA0A0A0,
  COLOR_OVER = 0xFFFFFF00,
  COLOR_PLAIN = 0xFFFFFFFF,
};
// The buttons are square with these sides. The gap follows each child of the mode panel, the last
// one included.
constexpr float MODE_SIDE = 24, INVITE_SIDE = 22, COMMANDER_SIDE = 20, PANEL_GAP = 4;

// Each pair belongs to a window class and not to one button: it is opened at class init, shared by
// all buttons of the class and closed at class shutdown. Drawing skips a list that is null.
HFrameImageList s_modeList, s_modeHighlight;
HFrameImageList s_inviteList, s_inviteHighlight;
HFrameImageList s_commanderList, s_commanderHighlight;

// Opens a class's pair of lists. The button images differ in format, size and count from class to
// class, while the highlight is a single 32 by 32 image each time and differs in its file id
// alone.
void OpenLists(HFrameImageList *list, const char *listName, HFrameImageList *highlight,
               const char *highlightName, uint32_t format, Coord2u image, Coord2u art,
               uint32_t fileId, uint32_t count, uint32_t highlightId) {
  // Both must still be null, or a second class init would lose the handles of the first. The name
  // is the text that the assertion reports.
  ASSERT_MSG(!*list, listName);
  ASSERT_MSG(!*highlight, highlightName);
  *list = UiCtlCreateImageList(format, UI_CTL_TEX_OP, 18, image, art, fileId, count);
  *highlight = UiCtlCreateImageList(21, 14, 0x100000, Coord2u(32, 32), Coord2u(32, 32),
                                    highlightId, 1);
}

// Counterpart of OpenLists. It expects both lists to be open and sets them to null afterwards, so
// that a later class init passes its assertions.
void CloseLists(HFrameImageList *list, const char *listName, HFrameImageList *highlight,
                const char *highlightName) {
  ASSERT_MSG(*list, listName);
  ASSERT_MSG(*highlight, highlightName);
  HandleCloseSafe(*list);
  HandleCloseSafe(*highlight);
  *list = *highlight = nullptr;
}

// Answers a measure request with a square. It returns false when there is nowhere to write the
// size, and the callers then leave the message to the default handling.
bool Measure(void *param, float side) {
  auto *m = (FrameMeasureRec *)param;
  if (!m || !m->desired)
    return false;
  *m->desired = {side, side};
  return true;
}

// The tooltip takes its data as a block of bytes, so the length is counted by hand and includes
// the terminator: 5 units of coded text make (5 + 1) * 2 = 12 bytes.
void SetTextTooltip(uint32_t frame, uint32_t text) {
  const char16_t *coded = TextEncodeId(text);
  uint32_t length = 0;
  while (coded[length])
    ++length;
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

// ---- Mode buttons -----------------------------------------------------------

uint32_t ModeImage(uint32_t value) {
  // Images come in threes, 0 to 2 for mode 0 and 3 to 5 for mode 1: available, active, not to be
  // changed. The active test goes first, so members who cannot change the mode still see which one
  // is on. With the flag clear and no leadership, mode 1 gives 2 + 3 = 5.
  uint32_t n = 0;
  if (PartyCliIsModeFlagSet() == (value != 0))
    n = 1;
  else if (!PartyCliIsLeader() || PartyCliIsMembershipLocked())
    n = 2;
  return value ? n + 3 : n;
}

void ModePanelRefresh(uint32_t panel) {
  if (uint32_t text = FrameGetChild(panel, PT_MODE_CHILD_TEXT))
    CtlTextSetCodedText(text, TextEncodeId(PartyCliIsModeFlagSet() ? TEXT_MODE_1 : TEXT_MODE_0));
  // The button image depends on the party client's state and not on the frame's own, so the
  // buttons must be told to redraw.
  for (int32_t code : {0, 1})
    if (uint32_t button = FrameGetChild(panel, code))
      FrameContentInvalidate(button);
  // The same condition by which ModeImage picks the third image, so the look and the enabled state
  // agree; change them together.
  FrameEnable(panel, PartyCliIsLeader() && !PartyCliIsMembershipLocked());
  // The two texts can differ in width, so the children are placed again.
  FrameInvalidateLayout(panel);
}

// Mode 0 first, then mode 1, then the text, from the left.
void ModePanelLayout(uint32_t panel, const FrameLayoutRec *rec) {
  float x = 0;
  // These are child codes and not mode values: the mode 0 button was created under code 1 and the
  // mode 1 button under code 0.
  for (int32_t code : {1, 0, (int32_t)PT_MODE_CHILD_TEXT}) {
    uint32_t child = FrameGetChild(panel, code);
    if (!child)
      continue;
    FramePoint size;
    // Each child is offered the width left over by those before it.
    FrameMeasure(&size, child, {rec->clientWidth - x, 0});
    // Centres the child vertically: a button 24 high in a panel 30 high starts at 3. With buttons
    // 24 wide, the second one starts at x 28 and the text at 56.
    FrameSetRect(child, {x, (rec->clientHeight - size.y) / 2}, {size.x, size.y});
    x += size.x + PANEL_GAP;
  }
}

// ---- Invite -----------------------------------------------------------------

struct Invite {
  // Set from the primary button's press on the invite button until its release.
  uint32_t pressed;
};

}  // namespace

// One procedure serves both mode buttons, and the user data tells which mode a button stands for.
// A click tells the party client and changes nothing here; the new image comes with the redraw
// after UI_MSG_PARTY_LOCK or a refresh of the panel.
int32_t PtModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      OpenLists(&s_modeList, "!s_imageList", &s_modeHighlight, "!s_highlightImageList", 2,
                Coord2u(22, 22), Coord2u(128, 64), PT_ART_MODE, 6, PT_ART_HIGHLIGHT);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseLists(&s_modeList, "s_imageList", &s_modeHighlight, "s_highlightImageList");
      break;
    case FRAME_MSG_CREATE: {
      // The create parameter points to a word holding the value that was given to FrameCreate.
      // Without one the button stands for mode 0.
      uint32_t value = param ? (uint32_t)*(const uintptr_t *)param : 0;
      FrameSetUserData(frame, value);
      SetTextTooltip(frame, value ? TEXT_MODE_1 : TEXT_MODE_0);
      FrameRegisterMessage(frame, UI_MSG_PARTY_LOCK);
      break;
    }
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1)) {
        if (s_modeList)
          FrameContentAddImage(frame, draw->clientRect, s_modeList,
                               ModeImage(FrameGetUserData(frame)), 0, nullptr);
        if (s_modeHighlight && FrameIsMouseOver(frame))
          FrameContentAddImage(frame, draw->clientRect, s_modeHighlight, 0, HIGHLIGHT_LAYER,
                               nullptr);
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
    case UI_MSG_PARTY_LOCK:
      // The mouse changes the highlight and the party message changes the image; both are chosen
      // while drawing.
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Acts on the press and not on the release. Other mouse buttons fall through to the default
      // handling.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0) {
        PartyCliSetModeFlag(FrameGetUserData(frame) != 0);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (Measure(param, MODE_SIDE))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Holds the two mode buttons and the text. It registers for no party message itself, so after
// creation its text and enabled state follow the party when PT_MODE_MSG_REFRESH arrives.
int32_t PtModePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      for (uint32_t value : {1u, 0u})
        FrameCreate(frame, 0x300, value ? 0 : 1, PtModeButtonProc, (void *)(uintptr_t)value,
                    nullptr);
      FrameCreate(frame, MODE_TEXT_STYLE, PT_MODE_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
      // Comes after the children are created, because the refresh skips those it cannot find and
      // the text would stay empty.
      ModePanelRefresh(frame);
      break;
    case PT_MODE_MSG_REFRESH:
      ModePanelRefresh(frame);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        ModePanelLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        // Adds up the same children and gaps as ModePanelLayout, so the two must change together.
        // Two buttons of 24 and a text of 100 give 28 + 28 + 104 = 160. The height never falls
        // below a button's side.
        float w = 0, h = MODE_SIDE;
        for (int32_t code : {1, 0, (int32_t)PT_MODE_CHILD_TEXT}) {
          uint32_t child = FrameGetChild(frame, code);
          if (!child)
            continue;
          FramePoint size;
          FrameMeasure(&size, child, {0, 0});
          w += size.x + PANEL_GAP;
          h = std::max(h, size.y);
        }
        *m->desired = {w, h};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// A push button that reports to its parent on release. The class messages are answered in the
// first switch, before the record is fetched, since they belong to no single button.
int32_t PtInviteButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      OpenLists(&s_inviteList, "!sm_buttonImageList", &s_inviteHighlight,
                "!sm_highlightImageList", 2, Coord2u(22, 22), Coord2u(256, 64), PT_ART_INVITE,
                21, PT_ART_HIGHLIGHT);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseLists(&s_inviteList, "sm_buttonImageList", &s_inviteHighlight,
                 "sm_highlightImageList");
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      // Without a record the button is left to the default handling, by the null check further
      // down.
      if (Invite *i = CtlRecordCreate<Invite>(hdr))
        *i = {0};
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Invite *i = CtlRecordGet<Invite>(hdr);
  if (!i)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Leaves the switch instead of returning, so the default handling sees the destroy message
      // too.
      CtlRecordDestroy<Invite>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1)) {
        // Image 8 shows the disabled state, 7 the pressed and 6 the normal one. Disabled wins over
        // pressed and also suppresses the highlight.
        bool enabled = FrameIsEffectivelyEnabled(frame);
        if (s_inviteList)
          FrameContentAddImage(frame, draw->clientRect, s_inviteList,
                               !enabled ? 8 : i->pressed ? 7 : 6, 0, nullptr);
        if (s_inviteHighlight && enabled && FrameIsMouseOver(frame))
          FrameContentAddImage(frame, draw->clientRect, s_inviteHighlight, 0, HIGHLIGHT_LAYER,
                               nullptr);
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0) {
        i->pressed = 1;
        FrameContentInvalidate(frame);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_UP:
      // A release counts when the press began on this button; a stray one goes to the default
      // handling.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && i->pressed) {
        // The record is finished with before the parent is told, since the parent may destroy this
        // button in answer.
        i->pressed = 0;
        FrameContentInvalidate(frame);
        FrameNotifyParent(frame, PT_INVITE_NOTIFY_PRESSED, nullptr, nullptr);
        return 1;
      }
      break;
    case PT_INVITE_MSG_ACTIVATE:
      // Lets other code trigger the button without the mouse: the parent gets the same
      // notification, and the pressed image is not shown.
      FrameNotifyParent(frame, PT_INVITE_NOTIFY_PRESSED, nullptr, nullptr);
      return 1;
    case FRAME_MSG_MEASURE:
      if (Measure(param, INVITE_SIDE))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Builds on the standard button, which keeps the checked state, and replaces its look. Presses are
// not handled here, so toggling is left to that base.
int32_t PtCommanderButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      // Adds the toggle style to the bits the creator asked for instead of replacing them.
      if (query->style)
        *query->style |= COMMANDER_STYLE;
      return CtlClassQuery(hdr, param, extra, CtlBtnProc);
    }
    case FRAME_MSG_CLASS_INIT:
      OpenLists(&s_commanderList, "!s_imageList", &s_commanderHighlight,
                "!s_highlightImageList", 17, Coord2u(20, 20), Coord2u(64, 32), PT_ART_COMMANDER,
                2, PT_ART_COMMANDER_HIGHLIGHT);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseLists(&s_commanderList, "s_imageList", &s_commanderHighlight,
                 "s_highlightImageList");
      break;
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1)) {
        // Image 1 is the checked state and 0 the unchecked one, which is why the list holds two
        // images.
        if (s_commanderList)
          FrameContentAddImage(frame, draw->clientRect, s_commanderList,
                               CtlBtnIsChecked(frame) ? 1 : 0, 0, nullptr);
        if (s_commanderHighlight && FrameIsMouseOver(frame))
          FrameContentAddImage(frame, draw->clientRect, s_commanderHighlight, 0,
                               COMMANDER_HIGHLIGHT_LAYER, nullptr);
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MEASURE:
      if (Measure(param, COMMANDER_SIDE))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
