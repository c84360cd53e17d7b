// The skill monitor, its agents' sub-frames, and the warm-up bar.
#include "yv/ui/game/gmskmonitor.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avselect.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlskprogress.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

enum : uint32_t {
  SKM_SUB_STYLE = 0x80,
  SKM_ICON_STYLE = 0x100,
  SKM_WARMUP_ICON_STYLE = 0x1080,
  // The skill progress ends a run with 70 when the skill went off and 72
  // when it was cut short.
  SKM_PROGRESS_DONE = 70,
  SKM_PROGRESS_CUT = 72,
};
constexpr float SKM_SWAP_FADE = 0.1f;
constexpr float SKM_ICON_FADE_IN = 0.1f;
constexpr float SKM_ICON_FADE_OUT = 1.0f;
constexpr float SKM_WARMUP_FADE_IN = 1.0f;
constexpr float SKM_WARMUP_FADE_DONE = 1.0f;
constexpr float SKM_WARMUP_FADE_CUT = 2.0f;
// Share of the available width, limited by the available height; the minimum below wins over both.
constexpr float SKM_WARMUP_HEIGHT = 0.08f;
constexpr float SKM_WARMUP_MIN_HEIGHT = 20;

// The game's own functions, used as they are by default and as the fallback for each member a
// given set leaves null.
const GmSkMonitorServices SKM_DEFAULTS = {
    AvGetManualTarget,
    AvGetTarget,
    CharCliAgentGetControlled,
    CharCliSkillMonitorRequest,
    HelpGuideAddRecentSkill,
};
// The set as the caller gave it, kept so that the next change can hand it back. Calls go through
// the merged copy below.
const GmSkMonitorServices *s_skmGiven = &SKM_DEFAULTS;
GmSkMonitorServices s_skmServices = SKM_DEFAULTS;

// Agents the sub-frames' codes can hold.
bool SkmAgentFits(uint32_t agent) {
  // A sub-frame's code is the first code plus the agent id, so the id must be smaller than the
  // width of the range. With 1000 codes, 999 fits and 1000 would land on the end code. Agent 0
  // means none.
  return agent && agent < (uint32_t)(CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST);
}

// Codes count round their range.
int32_t SkmNext(int32_t code, int32_t first, int32_t term) {
  // With first 10 and term 13 the codes run 10, 11, 12, 10; term itself is never given out.
  return code + 1 < term ? code + 1 : first;
}

// ---- The monitor ------------------------------------------------------------------

struct SkMonitor {
  uint32_t m_frameId = 0;
  // The manual target, or 0 for none. It may name an agent that has no sub-frame yet;
  // SkmMonitorUse reads it to decide whether a new one starts out visible.
  uint32_t m_selectedAgentId = 0;
  // Only counts up, so a sub-frame just made or just selected gets a higher order than those
  // before it.
  int32_t m_nextZ = 0;
};

void SkmMonitorCreate(SkMonitor *m) {
  FrameSetMouseFlags(m->m_frameId, 0, ~0u);
  // Completed and interrupted are not registered here: they matter only to a sub-frame that
  // already exists, and that registers for them itself.
  for (uint32_t msg : {GM_SK_MSG_AGENT_GONE, GM_SK_MSG_TARGETS, GM_SK_MSG_INSTANT,
                       GM_SK_MSG_ACTIVATING})
    FrameRegisterMessage(m->m_frameId, msg);
  // A target may already be set when the monitor is made. Without this read, its sub-frame would
  // be hidden until the target changed.
  const uint32_t manual = GmSkMonitorSvc().manualTarget();
  m->m_selectedAgentId = SkmAgentFits(manual) ? manual : 0;
}

// A sub-frame made now missed the broadcast: it is handed the message.
void SkmMonitorUse(SkMonitor *m, uint32_t msgId, void *param, void *extra) {
  // A null message counts as agent 0, which does not fit, so it is logged and dropped.
  const uint32_t agent = param ? ((const GmSkUse *)param)->agent : 0;
  if (!SkmAgentFits(agent)) {
    LogMsgA(2, "skill monitor: agent %u in message 0x%08x", agent, msgId);
    return;
  }
  const int32_t code = CHILD_MONITOR_FIRST + (int32_t)agent;
  // An existing sub-frame is registered for these messages itself. Passing this one on as well
  // would show the skill twice.
  if (FrameGetChild(m->m_frameId, code))
    return;
  // A local is enough for the create argument, because the sub-frame's procedure copies the id
  // while it handles its creation.
  uint32_t arg = agent;
  const uint32_t sub =
      FrameCreate(m->m_frameId, SKM_SUB_STYLE, code, GmSkMonitorAgentProc, &arg, nullptr);
  if (!sub)
    return;
  FrameSendMessage(sub, msgId, param, extra);
  // The frame is checked again because handling the message could have ended it.
  if (!FrameIsValid(sub))
    return;
  // Other agents' sub-frames are hidden, not skipped: they go on collecting icons, so a change of
  // target shows what is already running.
  if (agent != m->m_selectedAgentId)
    FrameSetOpacity(sub, 0);
  FrameSetZOrder(sub, m->m_nextZ++);
}

// Only the manual target's sub-frame shows.
void SkmMonitorTargets(SkMonitor *m, const UiMsgTargetsChanged *targets) {
  if (!targets)
    return;
  const uint32_t manual = targets->manual;
  // Manual target 0 is let through and clears the selection. An id out of range is logged and
  // leaves the selection as it was.
  if (manual && !SkmAgentFits(manual)) {
    LogMsgA(2, "skill monitor: manual target %u", manual);
    return;
  }
  // The message may report another change of targets; with the same manual target there is nothing
  // to fade again.
  if (manual == m->m_selectedAgentId)
    return;
  // The old sub-frame only fades to 0 and is not destroyed, so its icons and timers carry on and
  // it can be shown again.
  if (m->m_selectedAgentId)
    if (uint32_t old =
            FrameGetChild(m->m_frameId, CHILD_MONITOR_FIRST + (int32_t)m->m_selectedAgentId))
      FrameFadeOpacity(old, 1, 0, SKM_SWAP_FADE, FRAME_FADE_FROM_SOURCE);
  // If the new target has no sub-frame yet, nothing fades in now; the id stored below makes its
  // sub-frame visible once it is made.
  if (manual)
    if (uint32_t sub = FrameGetChild(m->m_frameId, CHILD_MONITOR_FIRST + (int32_t)manual)) {
      FrameFadeOpacity(sub, 0, 1, SKM_SWAP_FADE, FRAME_FADE_FROM_SOURCE);
      FrameSetZOrder(sub, m->m_nextZ++);
    }
  // Stored last, since the fade-out above still needs the old id.
  m->m_selectedAgentId = manual;
}

// The selected id is kept, so if the same agent is still the manual target when it next uses a
// skill, its new sub-frame shows.
void SkmMonitorGone(SkMonitor *m, uint32_t agent) {
  if (SkmAgentFits(agent))
    if (uint32_t sub = FrameGetChild(m->m_frameId, CHILD_MONITOR_FIRST + (int32_t)agent))
      FrameDestroy(sub);
}

// ---- An agent's sub-frame ---------------------------------------------------------

struct SkMonitorAgent {
  uint32_t m_frameId = 0;
  uint32_t m_agentId = 0;
  // The code of the current activation's icon. It moves on when that activation ends, or when a
  // new one finds the code still taken.
  int32_t m_warmupCode = CHILD_WARMUP_FIRST;
  // The code the next skill used at once will take; it moves on after every such use.
  int32_t m_fastBoostCode = CHILD_FAST_BOOST_FIRST;
  int32_t m_nextZ = 0;
};

bool SkmIsIconCode(int32_t code) {
  return (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM) ||
         (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM);
}

// Creates an icon that runs for the given seconds, or shows as used at once when they are 0. If
// the frame cannot be made, no timer is started either.
void SkmAgentAddIcon(SkMonitorAgent *a, int32_t code, uint32_t skill, float seconds) {
  const uint32_t icon =
      FrameCreate(a->m_frameId, SKM_ICON_STYLE, code, GmCtlSkillProgressProc, nullptr, nullptr);
  if (!icon)
    return;
  FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
  // The message takes a pointer to the local seconds, which is valid only while the call runs.
  if (seconds != 0)
    FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
  else
    FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_INSTANT, nullptr, nullptr);
  FrameFadeOpacity(icon, 0, 1, SKM_ICON_FADE_IN, FRAME_FADE_FROM_SOURCE);
  // The timer belongs to the sub-frame and uses the icon's code as its id, which is how
  // SkmAgentTimer finds the icon. An activation of 2 seconds stays for 2 plus the linger time; a
  // negative one counts as 0.
  FrameSetTimer(a->m_frameId, (uint32_t)code, std::max(0.0f, seconds) + GM_SK_ICON_LINGER);
  FrameSetZOrder(icon, a->m_nextZ++);
}

void SkmAgentUse(SkMonitorAgent *a, uint32_t msgId, const GmSkUse *use) {
  // Each sub-frame is registered for these messages, so those of other agents have to be passed
  // over here.
  if (!use || use->agent != a->m_agentId)
    return;
  if (!use->skill) {
    LogMsgA(2, "skill monitor: agent %u used no skill (0x%08x)", a->m_agentId, msgId);
    return;
  }
  switch (msgId) {
    case GM_SK_MSG_ACTIVATING:
      // An icon still on this code belongs to an earlier activation whose end was not reported or
      // is fading. The new icon takes the next code and leaves that one to its timer.
      if (FrameGetChild(a->m_frameId, a->m_warmupCode))
        a->m_warmupCode = SkmNext(a->m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
      SkmAgentAddIcon(a, a->m_warmupCode, use->skill, use->seconds);
      break;
    case GM_SK_MSG_COMPLETED:
    case GM_SK_MSG_INTERRUPTED:
      // The icon shows how the run ended and stays until its timer fades it. Moving the code on
      // gives the next activation an icon of its own and keeps a second end message from reaching
      // this one.
      if (uint32_t icon = FrameGetChild(a->m_frameId, a->m_warmupCode)) {
        FrameSendMessage(icon, msgId == GM_SK_MSG_COMPLETED ? SKM_PROGRESS_DONE : SKM_PROGRESS_CUT,
                         nullptr, nullptr);
        a->m_warmupCode = SkmNext(a->m_warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
      }
      break;
    case GM_SK_MSG_INSTANT:
      // Zero seconds makes SkmAgentAddIcon send the message for a skill used at once.
      SkmAgentAddIcon(a, a->m_fastBoostCode, use->skill, 0);
      a->m_fastBoostCode =
          SkmNext(a->m_fastBoostCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
      break;
    default:
      return;
  }
  const GmSkMonitorServices &svc = GmSkMonitorSvc();
  // Compared with the current target, not the manual one that decides which sub-frame shows. All
  // four messages reach this point, so the end of a skill reports it as well.
  if (a->m_agentId == svc.target())
    svc.addRecentSkill(use->skill);
}

void SkmAgentTimer(SkMonitorAgent *a, const FrameTimerMsg *timer) {
  if (!timer)
    return;
  // The timer id is the icon's code, as set in SkmAgentAddIcon; any other id is a programming
  // error.
  const int32_t code = (int32_t)timer->timerId;
  ASSERT_MSG(SkmIsIconCode(code),
             "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < CHILD_FAST_BOOST_TERM)) || "
             "((CHILD_WARMUP_FIRST <= childCode) && (childCode < CHILD_WARMUP_TERM))");
  const uint32_t icon = FrameGetChild(a->m_frameId, code);
  ASSERT_MSG(icon, "childFrameId");
  // The fade destroys the icon at its end, which frees the code for when the numbering comes round
  // again.
  if (icon)
    FrameFadeOpacity(icon, 1, 0, SKM_ICON_FADE_OUT, FRAME_FADE_DESTROY);
}

// A click with the call-target key calls the skill out.
void SkmAgentNotify(SkMonitorAgent *a, const FrameNotifyRec *rec) {
  // Other notices, and children outside the two icon ranges, are ignored.
  if (!rec || rec->notifyId != GM_CTL_SKILL_PROGRESS_NOTIFY_MOUSE || !SkmIsIconCode(rec->childCode))
    return;
  // The notice's data points to a number, and only the value 0 is acted on, and only with the key
  // held.
  if (!rec->a || *(const uint32_t *)rec->a != 0 || !GmViewInputServices().callTargetKeyDown())
    return;
  // The icon writes its skill through the last argument; it stays 0 if nothing is written.
  uint32_t skill = 0;
  FrameSendMessage(rec->childId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
  GmSkMonitorSvc().skillMonitorRequest(a->m_agentId, skill);
}

// Activations fill the frame; skills used at once sit half an icon to the
// right and below.
void SkmAgentLayout(SkMonitorAgent *a, const FrameLayoutRec *layout) {
  if (!layout)
    return;
  // The shorter side sets the shift: in a frame of 100 by 80, skills used at once start 40 to the
  // right and, with negative y pointing down, 40 below.
  const float w = layout->clientWidth, h = layout->clientHeight, s = std::min(w, h);
  // The walk starts from the first child and then asks for the one after the current child until 0
  // comes back.
  for (uint32_t c = FrameGetRelative(a->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(a->m_frameId, FRAME_RELATION_NEXT_CHILD, c)) {
    const int32_t code = FrameGetCode(c);
    if (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM) {
      FrameSetRect(c, FramePoint{0, 0}, FramePoint{w, h});
    } else if (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM) {
      FrameSetRect(c, FramePoint{s / 2, -s / 2}, FramePoint{w, h});
    } else {
      // A sub-frame has no children but its icons, so any other code is a programming error.
      ASSERT_ALWAYS("childCode");
    }
  }
}

// ---- The warm-up bar ---------------------------------------------------------------

struct SkWarmup {
  uint32_t m_frameId = 0;
  // The code of the latest activation. It steps before an icon is made and again when one ends:
  // starting at the first code, an activation uses the second, its end moves on to the third, and
  // the next activation uses the fourth.
  int32_t m_code = CHILD_FAST_BOOST_FIRST;
  int32_t m_nextZ = 0;
};

// The bar's progress has no icon, and the progress asserts when it is given
// a skill without one: the skill's name goes onto its bar here.
void SkmWarmupName(uint32_t progress, uint32_t skill) {
  if (uint32_t bar = FrameGetChild(progress, GM_CTL_SKILL_PROGRESS_CHILD_BAR))
    CtlProgressSetCodedText(bar,
                            skill < SKILLS ? TextEncodeId(ConstSkillGet(skill)->name) : nullptr);
}

void SkmWarmupUse(SkWarmup *w, uint32_t msgId, const GmSkUse *use) {
  // The last test matters when no agent is controlled: 0 would otherwise match a message for agent
  // 0.
  if (!use || use->agent != GmSkMonitorSvc().controlledAgent() || !use->agent)
    return;
  if (msgId == GM_SK_MSG_ACTIVATING) {
    // Short activations get no bar. Written as a negated comparison so that a NaN is turned away
    // too.
    if (!(use->seconds >= GM_SK_WARMUP_MIN))
      return;
    w->m_code = SkmNext(w->m_code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
    const uint32_t icon = FrameCreate(w->m_frameId, SKM_WARMUP_ICON_STYLE, w->m_code,
                                      GmCtlSkillProgressProc, nullptr, nullptr);
    if (!icon)
      return;
    // The message takes a pointer to a float that may be written, while the use record is const,
    // hence the copy.
    float seconds = use->seconds;
    SkmWarmupName(icon, use->skill);
    FrameSendMessage(icon, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    FrameSetZOrder(icon, w->m_nextZ++);
    FrameFadeOpacity(icon, 0, 1, SKM_WARMUP_FADE_IN, FRAME_FADE_FROM_SOURCE);
    return;
  }
  // There is nothing to end when the activation was too short for a bar or its icon is already
  // gone.
  const uint32_t icon = FrameGetChild(w->m_frameId, w->m_code);
  if (!icon)
    return;
  const bool done = msgId == GM_SK_MSG_COMPLETED;
  FrameSendMessage(icon, done ? SKM_PROGRESS_DONE : SKM_PROGRESS_CUT, nullptr, nullptr);
  // A skill cut short fades over 2.0, twice as long as one that went off, so the player can see it
  // was stopped.
  FrameFadeOpacity(icon, 1, 0, done ? SKM_WARMUP_FADE_DONE : SKM_WARMUP_FADE_CUT,
                   FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
  // Leaves the fading icon's code behind, so a second end message does not find it.
  w->m_code = SkmNext(w->m_code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
}

}  // namespace

// The monitor's record lives from create to destroy, and messages that find no record are skipped.
// Every message still goes on to the default procedure.
int32_t GmSkMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (SkMonitor *m = CtlRecordCreate<SkMonitor>(hdr)) {
        m->m_frameId = hdr->frameId;
        SkmMonitorCreate(m);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkMonitor>(hdr);
      break;
    case GM_SK_MSG_INSTANT:
    case GM_SK_MSG_ACTIVATING:
      if (SkMonitor *m = CtlRecordGet<SkMonitor>(hdr))
        SkmMonitorUse(m, hdr->msgId, param, extra);
      break;
    case GM_SK_MSG_TARGETS:
      if (SkMonitor *m = CtlRecordGet<SkMonitor>(hdr))
        SkmMonitorTargets(m, (const UiMsgTargetsChanged *)param);
      break;
    case GM_SK_MSG_AGENT_GONE:
      if (SkMonitor *m = CtlRecordGet<SkMonitor>(hdr))
        SkmMonitorGone(m, (uint32_t)(uintptr_t)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmSkMonitorAgentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The parameter points to the create argument, which is itself a pointer to the agent id,
      // hence the two steps.
      const uint32_t *agent = param ? *(const uint32_t **)param : nullptr;
      ASSERT_MSG(agent && *agent, "m_agentId");
      if (SkMonitorAgent *a = CtlRecordCreate<SkMonitorAgent>(hdr)) {
        a->m_frameId = hdr->frameId;
        a->m_agentId = agent ? *agent : 0;
        // Registering here lets the sub-frame follow later broadcasts on its own. The one that
        // caused its creation came too early and is passed on by SkmMonitorUse.
        for (uint32_t msg : {GM_SK_MSG_COMPLETED, GM_SK_MSG_INSTANT, GM_SK_MSG_INTERRUPTED,
                             GM_SK_MSG_ACTIVATING})
          FrameRegisterMessage(hdr->frameId, msg);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkMonitorAgent>(hdr);
      break;
    case GM_SK_MSG_COMPLETED:
    case GM_SK_MSG_INSTANT:
    case GM_SK_MSG_INTERRUPTED:
    case GM_SK_MSG_ACTIVATING:
      if (SkMonitorAgent *a = CtlRecordGet<SkMonitorAgent>(hdr))
        SkmAgentUse(a, hdr->msgId, (const GmSkUse *)param);
      break;
    case FRAME_MSG_TIMER:
      if (SkMonitorAgent *a = CtlRecordGet<SkMonitorAgent>(hdr))
        SkmAgentTimer(a, (const FrameTimerMsg *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (SkMonitorAgent *a = CtlRecordGet<SkMonitorAgent>(hdr))
        SkmAgentNotify(a, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (SkMonitorAgent *a = CtlRecordGet<SkMonitorAgent>(hdr))
        SkmAgentLayout(a, (const FrameLayoutRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmSkWarmupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (SkWarmup *w = CtlRecordCreate<SkWarmup>(hdr)) {
        w->m_frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        // Skills used at once are not registered: the bar shows only activations that take time.
        for (uint32_t msg : {GM_SK_MSG_COMPLETED, GM_SK_MSG_INTERRUPTED, GM_SK_MSG_ACTIVATING})
          FrameRegisterMessage(hdr->frameId, msg);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkWarmup>(hdr);
      break;
    case GM_SK_MSG_COMPLETED:
    case GM_SK_MSG_INTERRUPTED:
    case GM_SK_MSG_ACTIVATING:
      if (SkWarmup *w = CtlRecordGet<SkWarmup>(hdr))
        SkmWarmupUse(w, hdr->msgId, (const GmSkUse *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // The bar ran full: the icon goes.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_FULL)
        FrameFadeOpacity(rec->childId, 1, 0, SKM_WARMUP_FADE_DONE,
                         FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        // At 400 available width the bar is 0.08 * 400 = 32 high if the height allows; at 200 it
        // would be 16 and is raised to 20.
        const float h = std::max(SKM_WARMUP_MIN_HEIGHT,
                                 std::min(SKM_WARMUP_HEIGHT * rec->availWidth, rec->availHeight));
        *rec->desired = {rec->availWidth, h};
        // Returns at once so that the default procedure does not measure again.
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Null goes back to the defaults. The members are copied here, so changing the given set
// afterwards has no effect until it is set again, but its address is kept and returned by the next
// call, so it should stay alive.
const GmSkMonitorServices *GmSkMonitorSetServices(const GmSkMonitorServices *services) {
  const GmSkMonitorServices *previous = s_skmGiven;
  s_skmGiven = services ? services : &SKM_DEFAULTS;
  const GmSkMonitorServices &g = *s_skmGiven;
  // Starting from the defaults keeps functions of the previous set from lingering where the new
  // one leaves a member null.
  s_skmServices = SKM_DEFAULTS;
  if (g.manualTarget)
    s_skmServices.manualTarget = g.manualTarget;
  if (g.target)
    s_skmServices.target = g.target;
  if (g.controlledAgent)
    s_skmServices.controlledAgent = g.controlledAgent;
  if (g.skillMonitorRequest)
    s_skmServices.skillMonitorRequest = g.skillMonitorRequest;
  if (g.addRecentSkill)
    s_skmServices.addRecentSkill = g.addRecentSkill;
  return previous;
}

const GmSkMonitorServices *GmSkMonitorDefaultServices() {
  return &SKM_DEFAULTS;
}

// Callers need not check members for null: the merged copy has a function in each one.
const GmSkMonitorServices &GmSkMonitorSvc() {
  return s_skmServices;
}
