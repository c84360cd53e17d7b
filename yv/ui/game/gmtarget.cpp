// The target frame and its clear button.
#include "yv/ui/game/gmtarget.h"

#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmstatus.h"

namespace {

// The entries are matched to the struct's fields by position alone. Several neighbours share one
// signature, such as manualTarget and target, so two swapped entries would still compile. Keep
// this order in step with GmAgentSelectionServices.
const GmAgentSelectionServices REAL_SERVICES = {
    AvGetManualTarget,
    AvGetTarget,
    AvSetTarget,
    MissionCliGetMap,
    MissionCliGetMissionFlags,
    AvValidate,
    AvGetType,
    AgentGetTeamToken,
    ConstCharIsNonTag,
    AvGetCharAllegiance,
    AvGetCharColor,
    AgentExists,
};
// A full copy, not a pointer, so a caller's table need not outlive GmAgentSelectionSetServices.
GmAgentSelectionServices s_services = REAL_SERVICES;

enum : uint32_t {
  VIEW_CHARACTER = 219,
  MAP_GAME = 1,
  UI_MSG_TARGETS = 0x10000020,
  PANEL_STYLE = FRAME_STYLE_FILL_PARENT,
  CLEAR_SIDE = 16,
  LABEL_STYLE = 0,  // the label names gadgets and items by their kind
};
// The blink starts at 0.65 opacity and climbs back to 1 in a quarter of a second.
constexpr float BLINK_FROM = 0.65f, BLINK_SECONDS = 0.25f;

HFrameImageList s_imageList;  // the clear button's

// The agent sent to the status and the name falls back to the automatic target, but visibility
// follows the manual one alone. With manual 0 and automatic 41 both children receive 41 and are
// then hidden.
void Refresh(uint32_t frame) {
  uint32_t manual = s_services.manualTarget();
  uint32_t target = manual ? manual : s_services.target();
  uint32_t status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS);
  uint32_t panel = FrameGetChild(frame, AGENT_SELECTION_CHILD_PANEL);
  // This has to run before the show loop below: whether the status is already shown is what
  // separates a blink from a first appearance at full opacity.
  if (status)
    FrameSendMessage(status, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)target, nullptr);
  if (uint32_t name = FrameGetChild(frame, AGENT_SELECTION_CHILD_NAME))
    FrameSendMessage(name, AGENT_LABEL_MSG_SET_AGENT, (void *)(uintptr_t)target, nullptr);
  if (manual) {
    // A new target while one is shown blinks the frame.
    if (status && FrameIsShown(status))
      FrameFadeOpacity(status, BLINK_FROM, 1, BLINK_SECONDS, FRAME_FADE_FROM_SOURCE);
    else if (status)
      FrameSetOpacity(status, 1);
    // A tint of 0 is sent as well, so the colour of the previous target does not stay on the
    // panel.
    uint32_t tint = GmAgentSelectionPanelColor(manual);
    if (panel)
      FrameSendMessage(panel, UI_CTL_MSG_SET_TINT, &tint, nullptr);
  }
  for (int32_t code : {AGENT_SELECTION_CHILD_STATUS, AGENT_SELECTION_CHILD_PANEL,
                       AGENT_SELECTION_CHILD_CLEAR, AGENT_SELECTION_CHILD_NAME})
    if (uint32_t child = FrameGetChild(frame, code))
      FrameShow(child, manual != 0);
}

void Create(uint32_t frame) {
  FrameSetMouseFlags(frame, 0, ~0u);
  // The status starts out with agent 0; the Refresh at the end sends it the current one.
  uint32_t none = 0;
  FrameCreate(frame, AGENT_SELECTION_STATUS_STYLE, AGENT_SELECTION_CHILD_STATUS, GmAgentStatusProc,
              &none, nullptr);
  // The panel goes to -1 and the clear button and name to 1, which leaves the status, at its
  // default order, between them.
  if (uint32_t panel = FrameCreate(frame, PANEL_STYLE, AGENT_SELECTION_CHILD_PANEL, UiCtlTipProc,
                                   nullptr, nullptr))
    FrameSetZOrder(panel, -1);
  if (uint32_t clear = FrameCreate(frame, 0, AGENT_SELECTION_CHILD_CLEAR,
                                   GmAgentSelectionClearProc, nullptr, nullptr))
    FrameSetZOrder(clear, 1);
  // The target's name and level over its bar.
  if (uint32_t name = FrameCreate(frame, LABEL_STYLE, AGENT_SELECTION_CHILD_NAME, GmAgentLabelProc,
                                  nullptr, nullptr))
    FrameSetZOrder(name, 1);
  // Refresh finds the children by code and skips missing ones, so it has to come after their
  // creation. It also hides them when there is no manual target.
  Refresh(frame);
  FrameRegisterMessage(frame, UI_MSG_TARGETS);
}

// The children share the one rectangle m, and the status, which fills it both ways, is placed
// last. A client area of 300 by 60 gives an m of 286 by 42. The panel is not placed here because
// its style fills the parent.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsShrink(7, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
  FrameMarginsShrink(9, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &m);
  if (uint32_t clear = FrameGetChild(frame, AGENT_SELECTION_CHILD_CLEAR))
    FrameMarginsPlace(clear, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER,
                      &m, nullptr);
  if (uint32_t name = FrameGetChild(frame, AGENT_SELECTION_CHILD_NAME)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(name, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &m, &params);
  }
  if (uint32_t status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS))
    FrameMarginsPlace(status, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
}

}  // namespace

uint32_t GmAgentSelectionPanelColor(uint32_t target) {
  // The tests stop at the first failure, and their order matters: the view is validated before its
  // type is read, and the world's agent is checked before its team token is asked for.
  if (s_services.mapKind() != MAP_GAME || !target || !s_services.agentValid(target) ||
      s_services.viewType(target) != VIEW_CHARACTER || !s_services.agentExists(target) ||
      s_services.isNonTag(s_services.teamToken(target)))
    return 0;
  // Without the mission flag any allegiance passes. With it, allegiance 1 yields 0 and only 3 goes
  // on to the colour.
  if ((s_services.missionFlags() & MISSION_FLAG_ENEMY_TINT) &&
      s_services.allegiance(target) != CHAR_ALLEGIANCE_ENEMY)
    return 0;
  // The colour's own alpha is dropped and replaced by 0x80: 0xff2040c0 becomes 0x802040c0.
  return (s_services.charColor(target) & 0x00ffffff) | 0x80000000;
}

int32_t GmAgentSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr->frameId);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 1, 0, 2};
      return 1;
    // Only the target is changed here. The children are hidden later, when UI_MSG_TARGETS brings
    // Refresh round again.
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *n = (const FrameNotifyRec *)param;
          n && n->childCode == AGENT_SELECTION_CHILD_CLEAR && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        s_services.setTarget(0);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    // Takes the whole width and a fifth of it as height, capped by what is available: 300 wide
    // asks for 60, or 40 if only 40 is left.
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {m->availWidth, std::min(0.2f * m->availWidth, m->availHeight)};
        return 1;
      }
      break;
    case UI_MSG_TARGETS:
      Refresh(hdr->frameId);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmAgentSelectionClearProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // CtlBtnProc is the base class, so this procedure adds just the size, the insets and the art.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // One list serves the whole class, so it must be made once, before any button draws.
      ASSERT_MSG(!s_imageList, "!s_imageList");
      s_imageList = UiCtlCreateImageList(0, UI_CTL_TEX_OP, 18, Coord2u(16, 16), Coord2u(64, 16),
                                         AGENT_SELECTION_ART_CLEAR, 3);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(s_imageList, "s_imageList");
      HandleCloseSafe(s_imageList);
      // Back to null, so that the assert in a later class init holds and drawing is skipped
      // meanwhile.
      s_imageList = nullptr;
      return 1;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {(float)CLEAR_SIDE, (float)CLEAR_SIDE};
        return 1;
      }
      break;
    // Marks the layer that the draw case tests, so the image is chosen again. It breaks instead of
    // returning, so that FrameDefProc still gets the mouse message.
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_UP:
      FrameContentInvalidateLayers(hdr->frameId, 1);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 1) && s_imageList) {
        // Pushed wins over hover: a button held down under the mouse draws image 2, not 1.
        uint32_t image = CtlBtnIsPushed(hdr->frameId) ? 2 : FrameIsMouseOver(hdr->frameId) ? 1 : 0;
        FrameContentAddImage(hdr->frameId, draw->clientRect, s_imageList, image, 0, nullptr);
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The table is replaced as a whole, so a caller changing one entry must start from a filled one.
// The previous table is returned by value and can be passed back to restore it.
GmAgentSelectionServices GmAgentSelectionSetServices(const GmAgentSelectionServices *services) {
  GmAgentSelectionServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const GmAgentSelectionServices *GmAgentSelectionDefaultServices() {
  return &REAL_SERVICES;
}
