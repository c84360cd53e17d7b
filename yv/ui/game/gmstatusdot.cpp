// The status dots: small marks for an agent's conditions and its combo
// state, in a row from the right edge.
#include <algorithm>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimglist.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/agentview/avchar.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmstatus_internal.h"

namespace {

// Shows up to five dots for one agent: child 0 carries the combo image and children 1 to 4 each
// follow one state bit. GmAgentStatusDotProc takes the frame messages. SetAgent reads the agent's
// present state through the services, and later character messages bring the changes, which go
// through FollowFlags and SetCombo to Show. Show toggles a child and asks for a new layout, and
// Layout then closes the gaps of hidden dots. The two image lists are shared by the frames of the
// class, so class init has to run before a frame is created.
enum : uint32_t { VIEW_CHARACTER = 219, DOT_CHILDREN = 5 };

// Children 1 to 4 and the state bit each follows.
const uint32_t DOT_BITS[DOT_CHILDREN] = {0, AGENT_DOT_STATE_1, AGENT_DOT_STATE_2,
                                         AGENT_DOT_STATE_3, AGENT_DOT_STATE_4};

HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

struct Dots {
  uint32_t m_frameId = 0;
  // 0 means no agent: the dots are hidden and status messages are ignored.
  uint32_t agentId = 0;
};

// A new layout is asked for only when the visibility really changes, so repeated messages with the
// same state cost none.
void Show(const Dots *d, int32_t code, bool show) {
  if (uint32_t child = FrameGetChild(d->m_frameId, code))
    if (show != FrameIsShown(child)) {
      FrameShow(child, show);
      FrameRecalcLayout(d->m_frameId);
    }
}

void FollowFlags(const Dots *d, uint32_t flags) {
  // Starts at 1 because child 0 is the combo dot; its entry in DOT_BITS is 0 and could match no
  // flags.
  for (int32_t code = 1; code < (int32_t)DOT_CHILDREN; ++code)
    Show(d, code, (flags & DOT_BITS[code]) != 0);
}

// State 0 hides the combo dot; 1 to 3 show images 0 to 2. Others are not
// combo states: hidden too.
void SetCombo(const Dots *d, uint32_t state) {
  uint32_t child = FrameGetChild(d->m_frameId, 0);
  if (!child)
    return;
  if (state == 0 || state >= CHAR_COMBO_STATES) {
    Show(d, 0, false);
    return;
  }
  // The image is set before the dot is shown, so the dot does not appear with the previous state's
  // picture.
  CtlImageListSetIndex(child, (int32_t)state - 1);
  Show(d, 0, true);
}

void SetAgent(Dots *d, uint32_t agent) {
  const GmAgentStatusServices &svc = GmAgentStatusServicesNow();
  d->agentId = agent;
  // viewType is asked only about an agent that agentValid accepts. An agent of another view kind
  // is remembered but shows no dots.
  if (agent && svc.agentValid(agent) && svc.viewType(agent) == VIEW_CHARACTER) {
    FollowFlags(d, svc.charFlags(agent));
    SetCombo(d, svc.comboState(agent));
  } else {
    FollowFlags(d, 0);
    Show(d, 0, false);
  }
  FrameRecalcLayout(d->m_frameId);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  Dots *d = CtlRecordCreate<Dots>(hdr);
  if (!d)
    return;
  d->m_frameId = hdr->frameId;
  // param points to a pointer to the agent id; if either is null the frame starts without an
  // agent.
  const uint32_t *rec = param ? *(const uint32_t **)param : nullptr;
  for (int32_t code = 0; code < (int32_t)DOT_CHILDREN; ++code) {
    CtlImageListImage image = {code ? s_dotImageList : s_comboImageList, code ? code - 1 : 0};
    // The children start hidden and SetAgent reveals the ones that apply, so it must come after
    // this loop. Child 3 gets image 2 of the dot list.
    uint32_t child = FrameCreate(hdr->frameId, FRAME_STYLE_HIDDEN, code, CtlImageListProc,
                                 image.imageList ? &image : nullptr, nullptr);
    FrameSetMouseFlags(child, 0, ~0u);
  }
  for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_STATUS, (uint32_t)UI_MSG_CHAR_TARGET_MARK})
    FrameRegisterMessage(hdr->frameId, msg);
  SetAgent(d, rec ? *rec : 0);
}

float Side(float height) {
  return std::min(height, (float)AGENT_DOT_SIDE);
}

uint32_t ShownCount(const Dots *d) {
  uint32_t n = 0;
  for (int32_t code = 0; code < (int32_t)DOT_CHILDREN; ++code)
    if (uint32_t child = FrameGetChild(d->m_frameId, code); child && FrameIsShown(child))
      ++n;
  return n;
}

void Layout(const Dots *d, const FrameLayoutRec *rec) {
  float b = Side(rec->clientHeight);
  float x = rec->clientWidth;
  for (int32_t code = 0; code < (int32_t)DOT_CHILDREN; ++code) {
    uint32_t child = FrameGetChild(d->m_frameId, code);
    if (!child || !FrameIsShown(child))
      continue;
    // In a row 80 wide with a side of 16, children 0 and 3 shown alone land at x 64 and 48.
    x -= b;
    FrameSetRect(child, {x, (rec->clientHeight - b) / 2}, {b, b});
  }
}

}  // namespace

int32_t GmAgentStatusDotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      // Shutdown sets both handles back to null, so a later class init passes these checks.
      ASSERT_MSG(!s_dotImageList, "!s_dotImageList");
      ASSERT_MSG(!s_comboImageList, "!s_comboImageList");
      s_dotImageList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(16, 16), Coord2u(32, 32),
                                            AGENT_STATUS_ART_DOTS, 4);
      s_comboImageList = UiCtlCreateImageList(15, UI_CTL_TEX_OP, 18, Coord2u(16, 16),
                                              Coord2u(32, 32), AGENT_STATUS_ART_COMBO, 3);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_dotImageList);
      HandleCloseSafe(s_comboImageList);
      s_dotImageList = s_comboImageList = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Dots>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Dots *d = CtlRecordGet<Dots>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *rec = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(d, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        // A height of 0 or less counts as no limit, and the side is then AGENT_DOT_SIDE.
        float b = Side(m->availHeight > 0 ? m->availHeight : (float)AGENT_DOT_SIDE);
        *m->desired = {b * (float)ShownCount(d), b};
        return 1;
      }
      break;
    case AGENT_STATUS_MSG_SET_AGENT:
      SetAgent(d, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_CHAR_STATUS:
      // The record holds the agent, its new flags and a mask; a mask that touches none of the dot
      // bits is ignored.
      if (rec && d->agentId && rec[0] == d->agentId && (rec[2] & AGENT_DOT_STATE_MASK))
        FollowFlags(d, rec[1]);
      break;
    case UI_MSG_CHAR_TARGET_MARK:
      if (!rec)
        break;
      // A mark for a different agent hides the combo dot here, so the dot does not stay on after
      // the mark has moved.
      if (d->agentId && rec[0] == d->agentId)
        SetCombo(d, rec[1]);
      else
        Show(d, 0, false);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
