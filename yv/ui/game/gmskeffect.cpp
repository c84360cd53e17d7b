// The effects monitor: which icons the strip holds, their order and their
// layout. The icons themselves are in gmskeffecticon.cpp.
#include "yv/ui/game/gmskeffect.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmfloater.h"
#include "yv/ui/game/gmupkeep.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmskeffect_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// ---- Services ---------------------------------------------------------------------

const GmEffectServices FX_DEFAULTS = {
    CharCliBuffEnumSource,
    CharCliBuffEnumTarget,
    CharCliEffectFindAgent,
    CharCliMoraleGet,
    CharCliGetEffectValueA,
    CharCliGetEffectValueB,
    MissionCliGetMissionId,
    [](uint32_t map) { return map < MISSIONS ? ConstMissionGetClientData(map) : nullptr; },
    CharCliGetMissionBitsAltA,
    CharCliGetMissionBitsAltB,
    CharCliGetMissionStateAlt,
    CharCliAgentGetControlled,
    CharCliAgentGetName,
    AvValidate,
    AvSetTarget,
    CharCliCallTarget,
    CharCliEffectDropOnAgent,
    CharCliEffectCancel,
    CharCliEffectDrop,
    PrefGetFlag,
    ExeTimeGetMs,
    HelpGuideAddRecentSkill,
    GmEffectFloaterProc,
    GmUpkeepInfoProc,
};

// s_fxGiven remembers the table as the caller passed it, to be handed back by GmEffectSetServices.
// s_fxServices is the merged copy that the code calls through.
const GmEffectServices *s_fxGiven = &FX_DEFAULTS;
GmEffectServices s_fxServices = FX_DEFAULTS;

// Overrides a slot only when a replacement is given, so a null entry keeps the default already
// there.
template <typename T>
void Keep(T *slot, T given) {
  if (given)
    *slot = given;
}

// ---- Sort groups ------------------------------------------------------------------

enum : uint32_t {
  // Sort keys for the strip: lower groups come first. Groups 4 to 12 are assigned by skill type in
  // FX_TYPE_GROUPS.
  FX_GROUP_MISSION = 0,
  FX_GROUP_MORALE = 1,
  FX_GROUP_COUNTER = 2,
  FX_GROUP_UPKEEP = 3,
  FX_GROUP_OTHER_SKILL = 13,
  FX_SKILL_TYPE_LAST = 29,
  FX_ICON_STYLE = 0x300,
  FX_ICON_STYLE_COMPACT = 0x1300,
};

// Pairs a skill type with its sort group.
struct FxTypeGroup {
  uint32_t type;
  uint32_t group;
};
// The types given a place of their own, in display order. Type 8 sorts to group 4 and type 22 to
// group 6, while a type not listed here, such as 1, falls to group 13.
const FxTypeGroup FX_TYPE_GROUPS[] = {{8, 4},  {4, 5},   {22, 6},  {5, 7}, {10, 8},
                                      {3, 9},  {19, 10}, {12, 11}, {6, 12}};

// Icon codes run from 1 to just below the end of the upkeep range. Other children of the strip are
// left out of sorting, layout and counting.
bool FxIsIcon(int32_t code) {
  return code > 0 && code < CTL_EFFECT_UPKEEP_TERM;
}

// Looks the skill's type up in the table, then puts the remaining types from 1 to 29 together in
// the last group. An id outside the skill table is treated as type 0, which belongs to no group
// and is logged.
uint32_t FxSkillGroup(uint32_t skill) {
  const uint32_t type = skill < SKILLS ? ConstSkillGet(skill)->type : 0;
  for (const FxTypeGroup &g : FX_TYPE_GROUPS)
    if (g.type == type)
      return g.group;
  if (type >= 1 && type <= FX_SKILL_TYPE_LAST)
    return FX_GROUP_OTHER_SKILL;
  LogMsgA(2,
          "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. "
          "(Skill: %u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
          type, skill);
  return GM_EFFECT_GROUP_UNSORTED;
}

// The icons in child order; 0 past the last.
uint32_t FxNextIcon(uint32_t monitor, uint32_t after) {
  uint32_t c = after ? FrameGetRelative(monitor, FRAME_RELATION_NEXT_CHILD, after)
                     : FrameGetRelative(monitor, FRAME_RELATION_FIRST_CHILD, 0);
  // Children that are not icons are stepped over, so callers can treat the strip as if it held
  // icons alone.
  while (c && !FxIsIcon(FrameGetCode(c)))
    c = FrameGetRelative(monitor, FRAME_RELATION_NEXT_CHILD, c);
  return c;
}

// ---- The monitor ------------------------------------------------------------------

class GmEffectMonitor : public CUiWindow {
public:
  // One class serves two kinds of strip, told apart by GM_EFFECT_STYLE_UPKEEP: the buffs an agent
  // maintains, or the effects that lie on it. SetAgent rebuilds the strip, UiMessage adds to it,
  // and the icons themselves ask by notification to be moved or removed.
  void OnCreate(void *createParam) override;
  void OnChildNotify(const FrameNotifyRec *notify) override;
  void OnMove(const FramePlacedRec *placed) override;
  void OnLayout(const FrameLayoutRec *layout) override;
  void OnMeasure(FrameMeasureRec *measure) override;

  void SetAgent(uint32_t agent);
  void SetIconMax(float size);
  void UiMessage(uint32_t msgId, const void *param);

private:
  bool Upkeep() const { return FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP) != 0; }
  // Icons are square and fit the strip's shorter side up to the set maximum: a strip of 200 by 30
  // with a maximum of 64 gives 30. The lower bound of 1 keeps the divisions by the side in layout
  // and measure valid.
  float IconSide(float w, float h) const { return std::max(1.0f, std::min({w, h, m_iconMax})); }
  uint32_t IconCount() const;
  void AddBuff(const CharCliBuffTarget &buff, bool fromBroadcast);
  void AddUpkeep(const CharCliBuffSource &source);
  void EnsureCounter();
  void EnsureMorale();
  void CreateIcon(int32_t code, FrameProc proc, void *createParam);
  void ActivateEffect(uint32_t icon, int32_t code);

  // The agent shown, 0 for none. Several icons receive the address of this field as their create
  // parameter, so it must be set before they are made.
  uint32_t m_agentId = 0;
  float m_iconMax = GM_EFFECT_ICON_MAX;
  // Grows with each icon created or moved, so the latest one lies on top. It is not reset when the
  // agent changes.
  int32_t m_nextZ = 0;
  // The GM_EFFECT_PLACE flags last computed by OnMove. Existing icons are told when they change,
  // new ones in CreateIcon.
  uint32_t m_placeFlags = 0;
};

void GmEffectMonitor::OnCreate(void *createParam) {
  FrameSetMouseFlags(m_frameId, 0, ~0u);
  // These broadcasts reach GmEffectMonitorProc, which hands them to UiMessage.
  for (uint32_t msg : {GM_EFFECT_UI_BUFF_TARGET_ADDED, GM_EFFECT_UI_BUFF_SOURCE_ADDED,
                       GM_EFFECT_UI_COUNTER, GM_EFFECT_UI_MORALE})
    FrameRegisterMessage(m_frameId, msg);
  // The game view creates its strips with the controlled agent.
  if (createParam)
    SetAgent(*(const uint32_t *)createParam);
}

// Drops all children and rebuilds the strip from the character client. Agent 0 leaves it empty,
// and the agent already shown is left untouched.
void GmEffectMonitor::SetAgent(uint32_t agent) {
  if (agent == m_agentId)
    return;
  // Set before any icon is created, since the helpers below read the agent from this field.
  m_agentId = agent;
  FrameDestroyChildren(m_frameId);
  if (!agent)
    return;
  const GmEffectServices &svc = GmEffectSvc();
  uint32_t cursor = 0;
  // An upkeep strip lists only what the agent maintains; the counter, morale and received buffs
  // belong to the other kind.
  if (Upkeep()) {
    while (const CharCliBuffSource *source = svc.buffEnumSource(agent, &cursor))
      AddUpkeep(*source);
    return;
  }
  EnsureCounter();
  EnsureMorale();
  while (const CharCliBuffTarget *buff = svc.buffEnumTarget(agent, &cursor))
    AddBuff(*buff, false);
}

// Lays the strip out at once instead of waiting for the next pass, so the new size applies on
// return.
void GmEffectMonitor::SetIconMax(float size) {
  if (size == m_iconMax)
    return;
  m_iconMax = size;
  FrameInvalidateLayout(m_frameId);
  FrameRecalcLayout(m_frameId);
}

void GmEffectMonitor::UiMessage(uint32_t msgId, const void *param) {
  if (!param || !m_agentId)
    return;
  // Every message handled here starts with the agent's id, so it can be read before the message
  // type is known. Messages about other agents are dropped.
  const uint32_t agent = *(const uint32_t *)param;
  if (agent != m_agentId)
    return;
  switch (msgId) {
    case GM_EFFECT_UI_BUFF_TARGET_ADDED:
      if (auto *notice = (const CharCliBuffTargetNotice *)param; !Upkeep() && notice->target)
        AddBuff(*notice->target, true);
      break;
    case GM_EFFECT_UI_BUFF_SOURCE_ADDED:
      if (auto *notice = (const CharCliBuffSourceNotice *)param; Upkeep() && notice->source)
        AddUpkeep(*notice->source);
      break;
    // Counter and morale messages only add an icon that is missing; one that exists is left alone
    // here.
    case GM_EFFECT_UI_COUNTER:
      if (!Upkeep())
        EnsureCounter();
      break;
    case GM_EFFECT_UI_MORALE:
      if (!Upkeep())
        EnsureMorale();
      break;
    default:
      break;
  }
}

// A broadcast reaches the existing skill icons itself; while the strip is
// rebuilt from the character client, every further buff of a skill goes to
// its icon from here, or the icon would lose all but the first.
void GmEffectMonitor::AddBuff(const CharCliBuffTarget &buff, bool fromBroadcast) {
  // There is one icon for each skill, whatever the number of buffs: the child code is
  // CTL_EFFECT_SKILL_FIRST plus the skill id, and further buffs are sent to the icon found under
  // that code.
  const GmEffectServices &svc = GmEffectSvc();
  // The mission effect has a fixed code and its own proc, so it is taken out before the skill
  // checks. Repeats change nothing.
  if (buff.skill == GM_EFFECT_SKILL_MISSION) {
    if (!FrameGetChild(m_frameId, CTL_EFFECT_MISSION))
      CreateIcon(CTL_EFFECT_MISSION, GmEffectMissionProc, &m_agentId);
    return;
  }
  // The second bound keeps the sum below CTL_EFFECT_SKILL_TERM; a larger id would land in the code
  // range of another kind of icon.
  if (!buff.skill || buff.skill >= SKILLS ||
      buff.skill >= (uint32_t)(CTL_EFFECT_SKILL_TERM - CTL_EFFECT_SKILL_FIRST)) {
    LogMsgA(2, "effects: agent %u has buff %u of skill %u, no skill of the table", m_agentId,
            buff.buffId, buff.skill);
    return;
  }
  const int32_t code = CTL_EFFECT_SKILL_FIRST + (int32_t)buff.skill;
  uint32_t icon = FrameGetChild(m_frameId, code);
  if (!icon) {
    GmEffectSkillCreate create = {m_agentId, buff.skill};
    CreateIcon(code, GmEffectSkillProc, &create);
    // CreateIcon returns nothing and can fail, so the icon is looked up again and tested before it
    // is used.
    icon = FrameGetChild(m_frameId, code);
    // The create parameter names only the agent and the skill, so a new icon has to be sent its
    // first buff even when a broadcast caused it.
    fromBroadcast = false;
  }
  if (icon && !fromBroadcast)
    FrameSendMessage(icon, GM_EFFECT_SKILL_MSG_ADD, (void *)&buff, nullptr);
  if (ConstSkillGet(buff.skill)->type != GM_EFFECT_SKILL_TYPE_UNNOTED)
    svc.addRecentSkill(buff.skill);
}

// Upkeep icons are keyed by buff id, not by skill, so the same skill maintained on two agents gets
// two icons. An id already shown is logged and skipped.
void GmEffectMonitor::AddUpkeep(const CharCliBuffSource &source) {
  if (source.buffId >= (uint32_t)(CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST)) {
    LogMsgA(2, "effects: agent %u maintains buff %u, past the upkeep icons", m_agentId,
            source.buffId);
    return;
  }
  const int32_t code = CTL_EFFECT_UPKEEP_FIRST + (int32_t)source.buffId;
  if (FrameGetChild(m_frameId, code)) {
    LogMsgA(2, "effects: agent %u maintains buff %u twice", m_agentId, source.buffId);
    return;
  }
  // Lives on the stack and points at the caller's source, so it is good only during the creation
  // call.
  GmEffectUpkeepCreate create = {m_agentId, &source};
  CreateIcon(code, GmEffectUpkeepProc, &create);
}

// Shows the counter only once its value is not 0, and never twice.
void GmEffectMonitor::EnsureCounter() {
  if (GmEffectSvc().counterValue(m_agentId) && !FrameGetChild(m_frameId, CTL_EFFECT_COUNTER))
    CreateIcon(CTL_EFFECT_COUNTER, GmEffectCounterProc, &m_agentId);
}

// An agent the character client never reported morale for has none to
// show: 0 stands for "no record", not for a penalty of 100 %.
void GmEffectMonitor::EnsureMorale() {
  const uint32_t morale = GmEffectSvc().morale(m_agentId);
  if (morale && morale != GM_EFFECT_MORALE_NEUTRAL && !FrameGetChild(m_frameId, CTL_EFFECT_MORALE))
    CreateIcon(CTL_EFFECT_MORALE, GmEffectMoraleProc, &m_agentId);
}

// Creates an icon and brings it into its place. No icon may exist under the code yet, so callers
// check for one first.
void GmEffectMonitor::CreateIcon(int32_t code, FrameProc proc, void *createParam) {
  ASSERT_MSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
  const uint32_t style = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_COMPACT)
                             ? (uint32_t)FX_ICON_STYLE_COMPACT
                             : (uint32_t)FX_ICON_STYLE;
  const uint32_t icon = FrameCreate(m_frameId, style, code, proc, createParam, nullptr);
  if (!icon)
    return;
  FrameSetZOrder(icon, m_nextZ++);
  // The icon has missed earlier placement changes, so it gets the current flags before it is
  // shown.
  FrameSendMessage(icon, GM_EFFECT_ICON_MSG_PLACEMENT, (void *)(uintptr_t)m_placeFlags, nullptr);
  // The marker tells ActivateEffect that this icon is new and still needs a group, so it has to be
  // set before that call.
  FrameSetUserData(icon, GM_EFFECT_GROUP_UNSORTED);
  FrameReorder(icon, 1, 0);
  ActivateEffect(icon, code);
}

// Icons stay in group order, and within a group in the order of their
// latest move, the newest last.
void GmEffectMonitor::ActivateEffect(uint32_t icon, int32_t code) {
  // The group is kept in the icon's user data, so it is worked out from the code when the icon
  // first arrives and then reused.
  uint32_t group = FrameGetUserData(icon);
  bool isNew = false;
  if (group == GM_EFFECT_GROUP_UNSORTED) {
    group = GmEffectGroupOfCode(code);
    FrameSetUserData(icon, group);
    isNew = true;
  }
  // Finds the first icon of a later group; 0 means there is none and the icon belongs at the end.
  // With groups 1, 4, 4, 13, an icon of group 4 goes before the 13 and so behind the other two.
  uint32_t before = 0;
  for (uint32_t c = FxNextIcon(m_frameId, 0); c; c = FxNextIcon(m_frameId, c))
    if (FrameGetUserData(c) > group) {
      before = c;
      break;
    }
  // Comparing with the icon that follows now avoids a needless move. An old icon already in the
  // right place returns below without popping in again, while a new one still pops in.
  if (FxNextIcon(m_frameId, icon) != before) {
    FrameReorder(icon, 1, before);
    FrameInvalidateLayout(m_frameId);
  } else if (!isNew) {
    return;
  }
  FrameSendMessage(icon, GM_EFFECT_ICON_MSG_POP_IN, nullptr, nullptr);
  // The icon handles the message above itself and may be gone afterwards, so it is tested before
  // it is raised.
  if (FrameIsValid(icon))
    FrameSetZOrder(icon, m_nextZ++);
}

// Icons do not move or destroy themselves; they notify the strip, which does it and keeps the
// layout up to date.
void GmEffectMonitor::OnChildNotify(const FrameNotifyRec *notify) {
  if (!notify || !FxIsIcon(notify->childCode))
    return;
  if (notify->notifyId == GM_EFFECT_NOTIFY_ACTIVATE) {
    ActivateEffect(notify->childId, notify->childCode);
  } else if (notify->notifyId == GM_EFFECT_NOTIFY_REMOVE) {
    FrameDestroy(notify->childId);
    FrameInvalidateLayout(m_frameId);
  }
}

void GmEffectMonitor::OnMove(const FramePlacedRec *placed) {
  if (!placed)
    return;
  // Works out which side of the screen holds the strip's centre. With a root of 1000 by 800, a
  // centre at 900, 100 sets the right and low flags. A centre exactly in the middle counts as
  // right but not as low.
  FramePoint centre = {0, 0}, root = {0, 0};
  FrameConvertPoint(&centre, m_frameId, FramePoint{placed->width / 2, placed->height / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  uint32_t flags = 0;
  if (centre.x >= root.x / 2)
    flags |= GM_EFFECT_PLACE_RIGHT;
  if (centre.y < root.y / 2)
    flags |= GM_EFFECT_PLACE_LOW;
  if (placed->width < placed->height)
    flags |= GM_EFFECT_PLACE_TALL;
  // Moves that stay within the same part of the screen change no flag and need no new layout.
  if (flags == m_placeFlags)
    return;
  m_placeFlags = flags;
  for (uint32_t c = FxNextIcon(m_frameId, 0); c; c = FxNextIcon(m_frameId, c))
    FrameSendMessage(c, GM_EFFECT_ICON_MSG_PLACEMENT, (void *)(uintptr_t)flags, nullptr);
  FrameInvalidateLayout(m_frameId);
}

// From the corner nearest the screen's edge: a line along the longer side,
// wrapping into the next line when more than one fits.
void GmEffectMonitor::OnLayout(const FrameLayoutRec *layout) {
  if (!layout)
    return;
  const float w = layout->clientWidth, h = layout->clientHeight;
  const float s = IconSide(w, h);
  const bool right = m_placeFlags & GM_EFFECT_PLACE_RIGHT;
  const bool low = m_placeFlags & GM_EFFECT_PLACE_LOW;
  // Heights count upwards, so a low strip starts at 0 and grows up, any other starts one icon
  // below its top and grows down. A right-hand strip 200 wide with icons of 32 starts at x 168 and
  // steps by -32.
  const FramePoint start = {right ? w - s : 0, low ? 0 : h - s};
  const FramePoint step = {right ? -s : s, low ? s : -s};
  const bool alongX = w >= h;
  // In a strip of 200 by 64 with icons of 32, a line holds floor(200 / 32) = 6 icons and there are
  // 2 lines, so the seventh icon starts the second line.
  const float perLine = std::floor((alongX ? w : h) / s);
  const float lines = std::floor((alongX ? h : w) / s);
  FramePoint pos = start;
  float inLine = 0;
  for (uint32_t c = FxNextIcon(m_frameId, 0); c; c = FxNextIcon(m_frameId, c)) {
    FrameSetRect(c, pos, FramePoint{s, s});
    // References to the two coordinates let the same steps serve wide and tall strips.
    float &primary = alongX ? pos.x : pos.y;
    float &other = alongX ? pos.y : pos.x;
    primary += alongX ? step.x : step.y;
    // With room for a single line there is no wrapping; further icons continue past the end of the
    // strip.
    if (lines < 2)
      continue;
    if (++inLine >= perLine) {
      inLine = 0;
      primary = alongX ? start.x : start.y;
      other += alongX ? step.y : step.x;
    }
  }
}

// Asks for just the space the icons need, or for all that is offered when the strip has the fill
// style.
void GmEffectMonitor::OnMeasure(FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  const float w = measure->availWidth, h = measure->availHeight;
  if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_FILL)) {
    *measure->desired = {w, h};
    return;
  }
  const float s = IconSide(w, h);
  // A side shorter than one unit holds no line; count it as one.
  const float nW = std::max(1.0f, std::floor(w / s)), nH = std::max(1.0f, std::floor(h / s));
  // Fills the shorter side first. With 200 by 64 available and icons of 32, five icons take 2 rows
  // and ceil(5 / 2) = 3 columns, so 96 by 64. Without icons the count is 0 and the strip asks for
  // no height in a wide space.
  const float n = (float)IconCount();
  if (h <= w)
    *measure->desired = {(nW < 2 ? 1 : std::ceil(n / nH)) * s, std::min(n, nH) * s};
  else
    *measure->desired = {std::min(n, nW) * s, (nH < 2 ? 1 : std::ceil(n / nW)) * s};
}

uint32_t GmEffectMonitor::IconCount() const {
  uint32_t n = 0;
  for (uint32_t c = FxNextIcon(m_frameId, 0); c; c = FxNextIcon(m_frameId, c))
    ++n;
  return n;
}

}  // namespace

// Reads one word of the current map's client data, or 0 when the map has none. The index must lie
// within the words array.
uint32_t GmEffectMissionWord(uint32_t word) {
  const GmEffectServices &svc = GmEffectSvc();
  const ConstMissionClientData *data = svc.missionData(svc.missionId());
  return data ? data->words[word] : 0;
}

// Maps an icon's child code to its sort group: the fixed codes first, then the skill range, whose
// offset is the skill id, then the upkeep range. A code in none of them stays unsorted.
uint32_t GmEffectGroupOfCode(int32_t code) {
  ASSERT_MSG(FxIsIcon(code), "effectCode");
  switch (code) {
    case CTL_EFFECT_MISSION:
      return FX_GROUP_MISSION;
    case CTL_EFFECT_COUNTER:
      return FX_GROUP_COUNTER;
    case CTL_EFFECT_MORALE:
      return FX_GROUP_MORALE;
    default:
      break;
  }
  if (code >= CTL_EFFECT_SKILL_FIRST && code < CTL_EFFECT_SKILL_TERM)
    return FxSkillGroup((uint32_t)(code - CTL_EFFECT_SKILL_FIRST));
  if (code >= CTL_EFFECT_UPKEEP_FIRST && code < CTL_EFFECT_UPKEEP_TERM)
    return FX_GROUP_UPKEEP;
  return GM_EFFECT_GROUP_UNSORTED;
}

// Tells how the current map's completion is to be shown. All three results are cleared first, so
// every early return means that there is no status to show.
void GmEffectGetMissionState(bool *missionCanBeCompleted, bool *missionUsesMedals,
                             bool *missionIsComplete) {
  ASSERT_MSG(missionCanBeCompleted, "missionCanBeCompleted");
  ASSERT_MSG(missionUsesMedals, "missionUsesMedals");
  ASSERT_MSG(missionIsComplete, "missionIsComplete");
  if (!missionCanBeCompleted || !missionUsesMedals || !missionIsComplete)
    return;
  *missionCanBeCompleted = *missionUsesMedals = *missionIsComplete = false;
  const GmEffectServices &svc = GmEffectSvc();
  const uint32_t map = svc.missionId();
  const ConstMissionClientData *data = svc.missionData(map);
  if (!data)
    return;
  // Only maps whose word 3 is 5 or 6 have a status.
  const uint32_t kind = data->words[3];
  if (kind != 5 && kind != 6)
    return;
  const uint32_t type = data->words[1];
  switch (type) {
    // Type 0 is complete when the map's bit is set in both arrays; a missing array counts as not
    // complete.
    case 0: {
      const CBitArray *a = svc.missionBitsA(), *b = svc.missionBitsB();
      *missionIsComplete = a && b && a->BitTest(map) && b->BitTest(map);
      break;
    }
    // These types use medals and are complete when the map's state is 3.
    case 2:
    case 4:
    case 5:
    case 6:
      *missionUsesMedals = true;
      *missionIsComplete = svc.missionStateAlt(map) == 3;
      break;
    default:
      LogMsgA(2, "effects: map %u has map type %u, no mission status", map, type);
      return;
  }
  *missionCanBeCompleted = true;
}

// Window proc of the strip. The first test makes sure the instance exists, so creation and
// anything before it go straight to UiCtlInstanceProc.
int32_t GmEffectMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    GmEffectMonitor *m = UiCtlInstance<GmEffectMonitor>(hdr);
    switch (hdr->msgId) {
      case GM_EFFECT_MSG_SET_AGENT:
        m->SetAgent((uint32_t)(uintptr_t)param);
        return 1;
      case GM_EFFECT_MSG_SET_ICON_MAX:
        if (param)
          m->SetIconMax(*(const float *)param);
        return 1;
      case GM_EFFECT_UI_BUFF_TARGET_ADDED:
      case GM_EFFECT_UI_BUFF_SOURCE_ADDED:
      case GM_EFFECT_UI_COUNTER:
      case GM_EFFECT_UI_MORALE:
        m->UiMessage(hdr->msgId, param);
        // Broadcasts are handled and still passed to the default proc, while the strip's own two
        // messages end with 1.
        return FrameDefProc(hdr, param, extra);
      default:
        break;
    }
  }
  return UiCtlInstanceProc<GmEffectMonitor>(hdr, param, extra);
}

// Installs a table of replacements and returns the one set before, so a caller can put it back
// later. Null restores the defaults. The pointer is kept for that return, so the table should
// outlive its use.
const GmEffectServices *GmEffectSetServices(const GmEffectServices *services) {
  const GmEffectServices *previous = s_fxGiven;
  s_fxGiven = services ? services : &FX_DEFAULTS;
  // Start from the defaults each time, so nothing from the previous table remains. A table that
  // fills in only nowMs then changes the clock and nothing else.
  s_fxServices = FX_DEFAULTS;
  const GmEffectServices &g = *s_fxGiven;
  GmEffectServices &s = s_fxServices;
  // Entries are copied one by one, so a new field in GmEffectServices needs its own line here or
  // its replacement is ignored.
  Keep(&s.buffEnumSource, g.buffEnumSource);
  Keep(&s.buffEnumTarget, g.buffEnumTarget);
  Keep(&s.counterValue, g.counterValue);
  Keep(&s.morale, g.morale);
  Keep(&s.missionCounterA, g.missionCounterA);
  Keep(&s.missionCounterB, g.missionCounterB);
  Keep(&s.missionId, g.missionId);
  Keep(&s.missionData, g.missionData);
  Keep(&s.missionBitsA, g.missionBitsA);
  Keep(&s.missionBitsB, g.missionBitsB);
  Keep(&s.missionStateAlt, g.missionStateAlt);
  Keep(&s.controlledAgent, g.controlledAgent);
  Keep(&s.agentName, g.agentName);
  Keep(&s.agentValid, g.agentValid);
  Keep(&s.setTarget, g.setTarget);
  Keep(&s.callTarget, g.callTarget);
  Keep(&s.dropOnAgent, g.dropOnAgent);
  Keep(&s.cancel, g.cancel);
  Keep(&s.drop, g.drop);
  Keep(&s.prefFlag, g.prefFlag);
  Keep(&s.nowMs, g.nowMs);
  Keep(&s.addRecentSkill, g.addRecentSkill);
  Keep(&s.floaterProc, g.floaterProc);
  Keep(&s.upkeepTipProc, g.upkeepTipProc);
  return previous;
}

const GmEffectServices *GmEffectDefaultServices() {
  return &FX_DEFAULTS;
}

// Returns the merged table, never the caller's own. The reference stays the same when services are
// replaced; only the entries behind it change.
const GmEffectServices &GmEffectSvc() {
  return s_fxServices;
}
