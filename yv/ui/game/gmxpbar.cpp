// The experience bar and its level-up button.
#include "yv/ui/game/gmxpbar.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uilink.h"
#include "yv/ui/game/gmchatwin.h"

namespace {

// Runs a frame that holds a progress bar and, while a flag preference is set, a button outside the
// bar's edge. GmLevelProgressProc receives the frame's messages, fetches the XpBar record made at
// creation and passes it to the Xp helpers. Character numbers and targeting go through the table
// that GmXpBarSvc returns, so replacing the table redirects them. The button's state is not stored
// in the record: the preference decides it and XpSyncButton brings the child frame into line.
enum : uint32_t {
  XP_BUTTON_STYLE = 0x20120,
  XP_BAR_STYLE = 0x10080,
  XP_BAR_MOUSE_FLAGS = 17,
  XP_BAR_SKIN = 4,
  XP_TEXT_BUTTON = 822,
  XP_TEXT_LEVEL = 821,
  // Serves twice: as the term that marks the last step in XpRefresh, and as the statistic that
  // matches nothing in XpStatIndex.
  XP_NO_TERM = 0xffffffff,
  XP_CLICKED = 6,
  XP_CALL_TARGET_KIND = 2,
};
constexpr float XP_THICKNESS = 0.08f;
constexpr float XP_MIN_THICKNESS = 4;

const GmXpBarServices XP_DEFAULTS = {
    CharCliGetStat,  CharCliExperienceGetSkillBounds, CharCliAgentGetControlled, AvValidate,
    AvSetTarget,     GmChatIsCallTargetKeyDown,       CharCliCallTarget,
};
// The table as it was installed, kept so that GmXpBarSetServices can hand it back; calls go
// through the merged copy below, where null members are already filled in.
const GmXpBarServices *s_xpGiven = &XP_DEFAULTS;
GmXpBarServices s_xpServices = XP_DEFAULTS;

// The three flags hold the last placement XpPlaced worked out, and XpLayout reads them to put the
// button on the right side.
struct XpBar {
  uint32_t m_frameId = 0;
  bool m_vertical = false;
  bool m_lower = false;
  bool m_right = false;
};

// The button comes and goes with the preference.
void XpSyncButton(XpBar *x, bool shown) {
  // Looking the child up each time makes repeated calls harmless: a second level-up finds the
  // button and creates no other.
  const uint32_t button = FrameGetChild(x->m_frameId, GM_XP_BAR_BUTTON);
  if (shown && !button) {
    FrameCreate(x->m_frameId, XP_BUTTON_STYLE, GM_XP_BAR_BUTTON, UiCtlFramedBtnProc,
                (void *)TextEncodeId(XP_TEXT_BUTTON), nullptr);
    FrameInvalidateLayout(x->m_frameId);
  } else if (!shown && button) {
    FrameDestroy(button);
  }
}

// The preference's change reaches every window that listens; the bar does
// not wait for that broadcast to show its own button.
void XpSetLevelUp(XpBar *x, bool on) {
  PrefSetFlag(GM_XP_PREF_LEVEL_UP, on ? 1 : 0);
  XpSyncButton(x, on);
}

void XpRefresh(XpBar *x, bool withText) {
  const GmXpBarServices &svc = GmXpBarSvc();
  const uint32_t bar = FrameGetChild(x->m_frameId, GM_XP_BAR_BAR);
  if (!bar)
    return;
  const uint32_t experience = svc.stat(GM_XP_STAT_EXPERIENCE);
  uint32_t start = 0, term = 0;
  svc.bounds(experience, &start, &term);
  // The differences below are unsigned, so experience outside its step would wrap or overfill the
  // bar. With 1500 in a step from 1000 to 2000 the bar gets value 500 of 1000.
  ASSERT_MSG(experience >= start, "experience >= levelStart");
  ASSERT_MSG(experience <= term, "experience <= levelTerm");
  // Past the last step the bar stays full.
  const bool last = term == XP_NO_TERM;
  CtlProgressSetMax(bar, last ? 1 : term - start);
  CtlProgressSetValue(bar, last ? 1 : experience - start);
  // The text carries only the level, so a change of experience alone leaves it as it is.
  if (withText)
    CtlProgressSetCodedText(
        bar, TextEncodeIdArgs(XP_TEXT_LEVEL, TEXT_PARAM_NUM_FIRST, svc.stat(GM_XP_STAT_LEVEL), 0u));
}

void XpCreate(XpBar *x) {
  const uint32_t frame = x->m_frameId;
  FrameSetMouseFlags(frame, 0, ~0u);
  if (uint32_t bar =
          FrameCreate(frame, XP_BAR_STYLE, GM_XP_BAR_BAR, UiCtlProgressStatProc, nullptr, nullptr)) {
    FrameSetMouseFlags(bar, XP_BAR_MOUSE_FLAGS, 0);
    FrameSendMessage(bar, UI_BAR_MSG_STAT_SKIN, (void *)(uintptr_t)XP_BAR_SKIN, nullptr);
  }
  XpSyncButton(x, PrefGetFlag(GM_XP_PREF_LEVEL_UP) != 0);
  XpRefresh(x, true);
  // Each message listed here needs its case in GmLevelProgressProc and in XpUiMessage.
  const uint32_t heard[] = {UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, UI_MSG_CHAR_STAT_CHANGED, PREF_MSG_FLAG};
  for (uint32_t msg : heard)
    FrameRegisterMessage(frame, msg);
}

void XpNotify(XpBar *x, const FrameNotifyRec *n) {
  if (n->childCode == GM_XP_BAR_BUTTON && n->notifyId == XP_CLICKED) {
    FrameNotifyParent(x->m_frameId, GM_XP_NOTIFY_SPEND, nullptr, nullptr);
    if (FrameIsValid(x->m_frameId))
      XpSetLevelUp(x, false);
    return;
  }
  // Only a mouse notification whose record begins with 0 goes on; a click with button 2 does
  // nothing.
  if (n->childCode != GM_XP_BAR_BAR || n->notifyId != FRAME_NOTIFY_MOUSE || !n->a ||
      *(const uint32_t *)n->a != 0)
    return;
  const GmXpBarServices &svc = GmXpBarSvc();
  const uint32_t agent = svc.controlledAgent();
  if (!svc.agentValid(agent))
    return;
  svc.setTarget(agent);
  // The call comes on top of targeting, not instead of it: with the key down, agent 55 is first
  // targeted and then called.
  if (svc.callTargetKeyDown())
    svc.callTarget(XP_CALL_TARGET_KIND, agent);
}

// Compares the centres of bar and parent, with y growing upwards. In an 800 by 600 parent, a 12 by
// 6 bar at (700, 40) has its centre at (706, 43), so it is lower and right. A square bar counts as
// horizontal.
void XpPlaced(XpBar *x, const FramePlacedRec *p) {
  const bool vertical = p->height > p->width;
  const bool lower = p->parentHeight / 2 > p->y + p->height / 2;
  const bool right = p->parentWidth / 2 < p->x + p->width / 2;
  // Moves that change none of the three flags need no new layout, because the button's rectangle
  // is relative to the bar.
  if (vertical == x->m_vertical && lower == x->m_lower && right == x->m_right)
    return;
  x->m_vertical = vertical;
  x->m_lower = lower;
  x->m_right = right;
  FrameInvalidateLayout(x->m_frameId);
}

// The button sits just above a bar in the lower half, just below one in
// the upper half; the bar itself fills the frame.
void XpLayout(XpBar *x, float width, float height) {
  const uint32_t button = FrameGetChild(x->m_frameId, GM_XP_BAR_BUTTON);
  if (!button)
    return;
  FramePoint screen = {}, size = {};
  FrameGetScreenSize(&screen);
  // Measured against the whole screen, since the bar is too thin to give the label room.
  FrameMeasure(&size, button, screen);
  float x0, w = size.x;
  if (x->m_vertical) {
    x0 = width / 2 - w / 2;
  } else {
    // A horizontal bar's button is at least as long as the bar. In the right half the excess goes
    // left: a bar 12 wide with a button 100 wide gives x0 = -88, so the right ends meet.
    w = std::max(width, size.x);
    x0 = x->m_right ? width - w : 0;
  }
  // Leaves a gap of 1 either way: a bar 6 high puts the button at 7 when lower, and a button 20
  // high starts at -21 when upper.
  const float y0 = x->m_lower ? height + 1 : -1 - size.y;
  FrameSetRect(button, {x0, y0}, {w, size.y});
}

// {statistic}; a message without one names none.
uint32_t XpStatIndex(const void *param) {
  return param ? *static_cast<const uint32_t *>(param) : XP_NO_TERM;
}

void XpUiMessage(XpBar *x, uint32_t msgId, const void *param) {
  switch (msgId) {
    case UI_MSG_CHAR_STAT_CHANGED: {
      const uint32_t stat = XpStatIndex(param);
      if (stat == GM_XP_STAT_EXPERIENCE) {
        XpRefresh(x, false);
      } else if (stat == GM_XP_STAT_LEVEL) {
        XpRefresh(x, true);
        // Any level message sets the preference; the level is not compared with an earlier one.
        XpSetLevelUp(x, true);
      }
      break;
    }
    case UI_MSG_CHAR_ATTRIB_POINTS_AVAIL:
      if (param && ((const CharCliAttribNotice *)param)->value == 0)
        XpSetLevelUp(x, false);
      break;
    case PREF_MSG_FLAG:
      // The parameter is a pair of flag and value. Only the button is synced here, as XpSetLevelUp
      // would write the preference back in answer to its own change.
      if (param && ((const uint32_t *)param)[0] == GM_XP_PREF_LEVEL_UP)
        XpSyncButton(x, ((const uint32_t *)param)[1] != 0);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t GmLevelProgressProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (XpBar *x = CtlRecordCreate<XpBar>(hdr)) {
        // Must be set before XpCreate, which creates the children under this id.
        x->m_frameId = hdr->frameId;
        XpCreate(x);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<XpBar>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (XpBar *x = CtlRecordGet<XpBar>(hdr); x && param)
        XpNotify(x, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_PLACED:
      if (XpBar *x = CtlRecordGet<XpBar>(hdr); x && param)
        XpPlaced(x, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (XpBar *x = CtlRecordGet<XpBar>(hdr); x && param) {
        auto *layout = (const FrameLayoutRec *)param;
        XpLayout(x, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        const float w = m->availWidth, h = m->availHeight;
        // The minimum is applied last and wins over the space available: 1000 by 200 gives 80
        // high, 1000 by 50 gives 50, and 30 by 20 gives 2.4, raised to 4.
        if (h <= w)
          *m->desired = {w, std::max(std::min(h, XP_THICKNESS * w), XP_MIN_THICKNESS)};
        else
          *m->desired = {std::max(std::min(w, XP_THICKNESS * h), XP_MIN_THICKNESS), h};
        return 1;
      }
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
    case UI_MSG_CHAR_ATTRIB_POINTS_AVAIL:
    case PREF_MSG_FLAG:
      if (XpBar *x = CtlRecordGet<XpBar>(hdr))
        XpUiMessage(x, hdr->msgId, param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Keeps the pointer but copies the members, so the table must outlive its installation, and later
// edits to it have no effect until it is installed again.
const GmXpBarServices *GmXpBarSetServices(const GmXpBarServices *services) {
  const GmXpBarServices *previous = s_xpGiven;
  s_xpGiven = services ? services : &XP_DEFAULTS;
  const GmXpBarServices &g = *s_xpGiven;
  // Starting from the defaults keeps a null member from inheriting the entry of the table
  // installed before.
  s_xpServices = XP_DEFAULTS;
#define XP_TAKE(member) \
  if (g.member)         \
    s_xpServices.member = g.member;
  XP_TAKE(stat)
  XP_TAKE(bounds)
  XP_TAKE(controlledAgent)
  XP_TAKE(agentValid)
  XP_TAKE(setTarget)
  XP_TAKE(callTargetKeyDown)
  XP_TAKE(callTarget)
#undef XP_TAKE
  return previous;
}

const GmXpBarServices *GmXpBarDefaultServices() {
  return &XP_DEFAULTS;
}

const GmXpBarServices &GmXpBarSvc() {
  return s_xpServices;
}
