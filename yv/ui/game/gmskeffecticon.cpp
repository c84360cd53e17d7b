// The effects monitor's icons of skill effects, with their countdown, and
// of the enchantments the agent maintains.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtip.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskeffect_internal.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  FX_FLOATER_STYLE = 0x1080,
  FX_SKILL_IMAGE_STYLE = 0x1080,
  FX_UPKEEP_IMAGE_STYLE = 0x80,
  // UpdateRank subtracts this from any stored rank above 99, so 112 is shown as 12 and 100 becomes
  // 0. Ranks up to 99 pass unchanged.
  FX_RANK_OFFSET = 100,
};
// Serves both as the opacity of the dim phase and as the threshold OnTick tests to learn which
// phase the icon is in.
constexpr float FX_DIMMED = 0.25f;

// The pop-in: fade in while growing past full size, then settle.
const GmEffectFloaterKey FX_OPACITY[2] = {{0, 0, 0}, {0.2f, 3, 1.0f}};
const GmEffectFloaterPivotKey FX_PIVOT[1] = {{0, 0, 0.5f, 0.5f}};
const GmEffectFloaterKey FX_SIZE[3] = {{0, 0, 0.25f}, {0.2f, 3, 4.0f}, {0.3f, 2, 1.0f}};
// Used when Compact() holds: the same key times, but the peak is 1.6 instead of 4. PopIn passes a
// fixed key count of 3 for either table, so both must keep three entries.
const GmEffectFloaterKey FX_SIZE_COMPACT[3] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};

// A skill image's icon as the floater's model.
bool FxImagePicture(uint32_t image, GmEffectFloaterCreate *rec) {
  // Zeroed first, so an image that leaves the record untouched counts as having no picture. A
  // non-null model is a handle that passes to the caller, who has to close it.
  GmCtlSkillImageIconModel model = {};
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &model);
  rec->iconModel = model.model;
  rec->texRect[0] = model.x0;
  rec->texRect[1] = model.y0;
  rec->texRect[2] = model.x1;
  rec->texRect[3] = model.y1;
  return model.model != nullptr;
}

}  // namespace

// ---- The icons' shared part ---------------------------------------------------------
void GmEffect::ApplyTip() {
  // Runs at creation and again whenever the rank changes. With tips switched off, the old tip is
  // cleared rather than left standing with outdated content.
  if (GmEffectTipsOff())
    FrameClearTooltip(m_frameId);
  else
    SetTip();
}

// Hides the real icon and lets a floater frame with the same picture play the animation in its
// place. The floater's done notice leads through OnChildNotify to PopInEnded, which swaps them
// back.
void GmEffect::PopIn() {
  const FrameProc floaterProc = GmEffectSvc().floaterProc;
  const uint32_t icon = Child(IconCode());
  // A floater that still exists means a pop-in is under way; a second request is dropped, not
  // queued or restarted.
  if (!floaterProc || !icon || Child(FloaterCode()))
    return;
  GmEffectFloaterCreate rec = {};
  // Comes before the icon is hidden, so an icon without a picture simply stays visible.
  if (!TakePicture(icon, &rec))
    return;
  rec.scale[0] = rec.scale[1] = 1;
  rec.opacity = FX_OPACITY;
  // The key counts are written by hand and must match the lengths of the FX_ tables above.
  rec.opacityKeys = 2;
  rec.pivot = FX_PIVOT;
  rec.pivotKeys = 1;
  rec.size = Compact() ? FX_SIZE_COMPACT : FX_SIZE;
  rec.sizeKeys = 3;
  FrameShow(icon, false);
  const uint32_t floater =
      FrameCreate(m_frameId, FX_FLOATER_STYLE, FloaterCode(), floaterProc, &rec, nullptr);
  // Closes the model handle obtained by TakePicture. It stands before the failure check so that
  // the handle is released whether or not the floater was created.
  HandleCloseSafe(rec.iconModel);
  if (!floater) {
    // Without a floater no done notice will ever arrive, so the icon has to be shown again here.
    FrameShow(icon, true);
    return;
  }
  FrameSetMouseFlags(floater, 0, ~0u);
  FrameSetZOrder(floater, FloaterZ());
}

// Once the floater is destroyed its child code is free again, which is what lets a later PopIn
// through.
void GmEffect::PopInEnded(uint32_t floater) {
  if (uint32_t icon = Child(IconCode()))
    FrameShow(icon, true);
  FrameDestroy(floater);
}

void GmEffect::OnChildNotify(const FrameNotifyRec *notify) {
  if (notify && notify->childCode == FloaterCode() &&
      notify->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE)
    PopInEnded(notify->childId);
}

// Only button 0 counts as a click; other buttons are ignored.
void GmEffect::OnMouseDown(const FrameMouseMsg *mouse) {
  if (mouse && mouse->button == 0)
    Clicked(mouse->doubleClick != 0);
}

// The tip opens away from the screen's nearest corner.
int32_t GmEffect::Control(uint32_t msgId, void *param) {
  switch (msgId) {
    case GM_EFFECT_ICON_MSG_POP_IN:
      PopIn();
      return 1;
    case GM_EFFECT_ICON_MSG_PLACEMENT: {
      // The placement flags travel in the pointer value itself; param is not dereferenced.
      const uint32_t flags = (uint32_t)(uintptr_t)param;
      // Stored as bool so that the comparisons with tall below compare truth values and not
      // differing flag bits.
      const bool right = flags & GM_EFFECT_PLACE_RIGHT, low = flags & GM_EFFECT_PLACE_LOW;
      const uint32_t anchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) |
                              (low ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
      const bool tall = flags & GM_EFFECT_PLACE_TALL;
      // Without TALL the tip shares the anchor's horizontal side and takes the opposite vertical
      // one; with TALL it is the other way round. RIGHT and LOW give anchor LEFT|TOP with align
      // LEFT|BOTTOM; adding TALL turns the align into RIGHT|TOP.
      const uint32_t alignX = (right != tall) ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT;
      const uint32_t alignY = (low == tall) ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM;
      const uint32_t align = alignX | alignY;
      FrameSetTooltipPlacement(m_frameId, anchor, align, FramePoint{0, 0});
      return 1;
    }
    default:
      return 0;
  }
}

namespace {

// ---- Skill effects ----------------------------------------------------------------

struct FxInstance {
  uint32_t buffId;
  uint32_t sourceAgent;
  uint32_t rank;
};

// One icon stands for all buffs of one skill on one agent. Each buff is an entry in m_instances;
// together they yield a single shown rank and a single countdown, and the icon asks to be removed
// when the last entry goes.
class GmEffectSkill : public GmEffect {
public:
  void OnCreate(void *createParam) override;
  void OnTick(const FrameTickRec *tick) override;
  int32_t Control(uint32_t msgId, void *param);
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  int32_t IconCode() const override { return 0; }
  int32_t FloaterCode() const override { return 1; }
  int32_t FloaterZ() const override { return 1; }
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override;
  void Clicked(bool doubleClick) override;
  void SetTip() override;

private:
  void Add(const CharCliBuffTarget &buff);
  void Extend(const CharCliBuffExtendNotice &extend);
  void Remove(uint32_t buffId);
  void UpdateRank();
  void StartCountdown(float seconds);
  void SetIconOpacity(float opacity);

  // Add places an entry by its raw rank, lowest first, before the 100 offset is taken off. Extend
  // changes a rank in place, so an entry's position reflects its rank at insertion.
  TArray<FxInstance> m_instances{21};
  uint32_t m_agentId = 0;
  uint32_t m_skillId = 0;
  // The rank shown in the tip, offset already removed; 0 stands for none known.
  uint32_t m_rank = 0;
  // The longest time any countdown was started with. It is not reset, so later, shorter countdowns
  // are still measured against it.
  float m_longest = 0;
  float m_elapsed = 0;
  float m_duration = 0;
  // Measured on the same clock as m_elapsed: seconds since the countdown began, not seconds left.
  float m_nextBlink = 0;
  // Mirrors whether the frame is registered for ticks, so that registering and unregistering stay
  // paired.
  bool m_ticking = false;
};

// Creates the icon but adds no buff: instances arrive later through GM_EFFECT_SKILL_MSG_ADD or the
// UI messages registered here.
void GmEffectSkill::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  if (!createParam)
    return;
  const auto *create = (const GmEffectSkillCreate *)createParam;
  m_agentId = create->agent;
  m_skillId = create->skill;
  ASSERT_MSG(m_agentId, "m_agentId");
  ASSERT_MSG(m_skillId, "m_skillId");
  const uint32_t image = FrameCreate(m_frameId, FX_SKILL_IMAGE_STYLE, IconCode(),
                                     GmCtlSkillImageProc, nullptr, nullptr);
  FrameSetMouseFlags(image, 0, ~0u);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)m_skillId, nullptr);
  for (uint32_t msg : {GM_EFFECT_UI_BUFF_TARGET_ADDED, GM_EFFECT_UI_BUFF_TARGET_EXTENDED,
                       GM_EFFECT_UI_BUFF_TARGET_REMOVED, GM_EFFECT_UI_PREF_FLAG})
    FrameRegisterMessage(m_frameId, msg);
  ApplyTip();
}

int32_t GmEffectSkill::Control(uint32_t msgId, void *param) {
  // Anything but the add message goes to the shared part, which handles pop-in and placement.
  if (msgId != GM_EFFECT_SKILL_MSG_ADD)
    return GmEffect::Control(msgId, param);
  const auto *buff = (const CharCliBuffTarget *)param;
  ASSERT_MSG(buff, "targetBuff");
  if (buff) {
    ASSERT_MSG(buff->skill == m_skillId, "targetBuff.skill == m_skillId");
    if (buff->skill == m_skillId)
      Add(*buff);
  }
  return 1;
}

void GmEffectSkill::UiMessage(uint32_t msgId, const void *param) {
  switch (msgId) {
    case GM_EFFECT_UI_BUFF_TARGET_ADDED: {
      const auto *notice = (const CharCliBuffTargetNotice *)param;
      // Added notices may concern other agents or skills, so both must match before the buff is
      // taken in.
      if (notice && notice->agent == m_agentId && notice->target &&
          notice->target->skill == m_skillId)
        Add(*notice->target);
      break;
    }
    case GM_EFFECT_UI_BUFF_TARGET_EXTENDED:
      if (param)
        Extend(*(const CharCliBuffExtendNotice *)param);
      break;
    case GM_EFFECT_UI_BUFF_TARGET_REMOVED:
      // Here param is the buff id itself, not a pointer to a notice as in the two cases above.
      Remove((uint32_t)(uintptr_t)param);
      break;
    case GM_EFFECT_UI_PREF_FLAG:
      PrefChanged(param);
      break;
    default:
      break;
  }
}

void GmEffectSkill::Add(const CharCliBuffTarget &buff) {
  uint32_t at = 0;
  // Stops at the first entry of equal or higher rank, so a newcomer lands before its equals.
  // Adding 12 to 8, 12, 15 puts it at index 1.
  while (at < m_instances.Count() && m_instances[at].rank < buff.value)
    ++at;
  m_instances.Insert({buff.buffId, buff.sourceAgent, buff.value}, at);
  if (buff.duration > 0) {
    // The start time is in milliseconds, the duration in seconds. A 30 s buff that began 4500 ms
    // ago has 25.5 s left. A buff without a duration, or one already past its end, still counts as
    // an instance but starts no countdown.
    const float left = buff.duration - (float)(GmEffectSvc().nowMs() - buff.startTime) / 1000;
    if (left > 0)
      StartCountdown(left);
  }
  UpdateRank();
  Notify(GM_EFFECT_NOTIFY_ACTIVATE);
}

// The rank is taken over, the order kept.
void GmEffectSkill::Extend(const CharCliBuffExtendNotice &extend) {
  for (uint32_t i = 0; i < m_instances.Count(); ++i) {
    // The notice is matched by buff id alone; an id not held here changes nothing.
    if (m_instances[i].buffId != extend.buffId)
      continue;
    m_instances[i].rank = extend.value;
    StartCountdown(extend.duration);
    UpdateRank();
    Notify(GM_EFFECT_NOTIFY_ACTIVATE);
    return;
  }
}

void GmEffectSkill::Remove(uint32_t buffId) {
  for (uint32_t i = m_instances.Count(); i-- > 0;) {
    if (m_instances[i].buffId != buffId)
      continue;
    m_instances.DeleteOrdered(i);
    // The tip follows the remaining entries, while the countdown runs on as it was set.
    UpdateRank();
    // The removal notice goes out last, and no member is touched after it. Keep it so, since the
    // receiver may react by taking the icon down.
    if (!m_instances.Count())
      Notify(GM_EFFECT_NOTIFY_REMOVE);
    return;
  }
}

void GmEffectSkill::UpdateRank() {
  uint32_t rank = 0;
  if (m_instances.Count()) {
    rank = m_instances.Top()->rank;
    if (rank > 99)
      rank -= FX_RANK_OFFSET;
  }
  // Rebuilding the tip is skipped when the shown rank is the same, as when a further buff of lower
  // rank arrives.
  if (rank == m_rank)
    return;
  m_rank = rank;
  ApplyTip();
}

// The tip describes the skill at the rank it lies on the agent with; at
// rank 0 (none known) it gives the whole range.
void GmEffectSkill::SetTip() {
  const FrameProc tip = GmCtlSkillCardSvc().tipSkillProc;
  if (!tip) {
    FrameClearTooltip(m_frameId);
    return;
  }
  GmCtlSkillTipCreate create = {m_skillId, 0, m_rank ? 2u : 1u, m_agentId, m_rank};
  FrameSetTooltip(m_frameId, 0, tip, &create, sizeof create);
}

// A longer time restarts the countdown; a shorter one than is left is
// ignored.
void GmEffectSkill::StartCountdown(float seconds) {
  // With 5 s left, 10 s restarts the countdown, while 5 s or 3 s does nothing. After a countdown
  // has run out the time left is below zero, so any positive time is accepted.
  if (!(seconds > m_duration - m_elapsed))
    return;
  m_longest = std::max(m_longest, seconds);
  m_elapsed = 0;
  m_duration = seconds;
  // Undoes the dimming left by a blink or by an earlier countdown that ran out.
  SetIconOpacity(1);
  // The maximum covers times shorter than the lead: a 1 s countdown has a lead of 2 s and so
  // blinks from the start.
  m_nextBlink = std::max(0.0f, seconds - GmEffectBlinkLead(seconds));
  // The time to run, then the longest seen: 10 s after an earlier 30 s sends 10 and 30. The array
  // lives on the stack, so the image has to read it during the call.
  const float sweep[2] = {seconds, m_longest};
  if (uint32_t image = Child(IconCode()))
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (void *)sweep, nullptr);
  if (!m_ticking) {
    FrameRegisterMessage(m_frameId, FRAME_MSG_TICK);
    m_ticking = true;
  }
}

void GmEffectSkill::OnTick(const FrameTickRec *tick) {
  if (!tick || !m_ticking)
    return;
  m_elapsed += tick->smoothed;
  if (m_elapsed > m_duration) {
    // Run out: dimmed until the server takes the buff away.
    SetIconOpacity(FX_DIMMED);
    FrameUnregisterMessage(m_frameId, FRAME_MSG_TICK);
    m_ticking = false;
    return;
  }
  if (m_elapsed <= m_nextBlink)
    return;
  const uint32_t image = Child(IconCode());
  // The phase is read back from the image rather than kept in a member: at or below FX_DIMMED it
  // turns full, otherwise dim.
  SetIconOpacity(image && FrameGetOpacity(image) <= FX_DIMMED ? 1.0f : FX_DIMMED);
  // Advances from the planned time, not from m_elapsed, and by one step per tick, so a late tick
  // does not shift the rhythm.
  m_nextBlink += GmEffectBlinkStep(m_duration, m_nextBlink);
}

void GmEffectSkill::SetIconOpacity(float opacity) {
  if (uint32_t image = Child(IconCode()))
    FrameSetOpacity(image, opacity);
}

bool GmEffectSkill::TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) {
  return FxImagePicture(icon, rec);
}

// Selects the newest caster still in sight; with the call-target key the
// effect is called out to the party.
void GmEffectSkill::Clicked(bool doubleClick) {
  const GmEffectServices &svc = GmEffectSvc();
  // Goes from the highest index down, so casters of higher-placed buffs are tried first. Entries
  // with no source or an invalid agent are passed over, and only one selection is broadcast.
  for (uint32_t i = m_instances.Count(); i-- > 0;) {
    const uint32_t source = m_instances[i].sourceAgent;
    if (!source || !svc.agentValid(source))
      continue;
    UiMsgGameSelect select = {
        UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT, source};
    if (doubleClick)
      select.selectFlags |= UiMsgGameSelect::FLAG_DBL_CLICK;
    FrameBroadcastMessage(UI_MSG_GAME_SELECT, &select, nullptr);
    break;
  }
  // Does not depend on the loop above: the call is made even if no caster could be selected.
  if (!GmViewInputServices().callTargetKeyDown())
    return;
  if (m_skillId == GM_EFFECT_SKILL_CALL_TARGET)
    svc.callTarget(GM_EFFECT_CALL_SKILL, m_agentId);
  else
    svc.dropOnAgent(m_agentId, m_skillId);
}

// ---- Upkeep -------------------------------------------------------------------------

class GmEffectUpkeep : public GmEffect {
public:
  void OnCreate(void *createParam) override;
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  int32_t IconCode() const override { return 1; }
  int32_t FloaterCode() const override { return 0; }
  int32_t FloaterZ() const override { return 1; }
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override;
  void Clicked(bool doubleClick) override;

private:
  uint32_t m_sourceAgentId = 0;
  CharCliBuffSource m_sourceBuff = {};
};

void GmEffectUpkeep::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  const auto *create = (const GmEffectUpkeepCreate *)createParam;
  if (!create || !create->source)
    return;
  m_sourceAgentId = create->sourceAgent;
  // Copied by value, so the later click and removal handling does not depend on the creator's
  // record staying alive.
  m_sourceBuff = *create->source;
  ASSERT_MSG(m_sourceAgentId, "m_sourceAgentId");
  // Equivalent to CTL_EFFECT_UPKEEP_FIRST + buffId staying below CTL_EFFECT_UPKEEP_TERM.
  ASSERT_MSG(m_sourceBuff.buffId < (uint32_t)(CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST),
             "m_sourceBuff.buffId");
  const uint32_t image = FrameCreate(m_frameId, FX_UPKEEP_IMAGE_STYLE, IconCode(),
                                     GmCtlSkillImageProc, nullptr, nullptr);
  FrameSetZOrder(image, 0);
  FrameSetMouseFlags(image, 0, ~0u);
  // An id beyond the skill table shows skill 0 instead; the tip record below still gets the
  // original id.
  const uint32_t skill = m_sourceBuff.skill < SKILLS ? m_sourceBuff.skill : 0;
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
  FrameRegisterMessage(m_frameId, GM_EFFECT_UI_BUFF_SOURCE_REMOVED);
  if (FrameProc tip = GmEffectSvc().upkeepTipProc) {
    GmEffectUpkeepTipCreate record = {m_sourceBuff.buffId, m_sourceBuff.skill,
                                      m_sourceBuff.targetAgent};
    FrameSetTooltip(m_frameId, 0, tip, &record, sizeof record);
  }
}

void GmEffectUpkeep::UiMessage(uint32_t msgId, const void *param) {
  const auto *removed = (const CharCliBuffRemovedNotice *)param;
  // The id and null tests come first because param is only a removal notice for this message.
  // Agent and buff id must both match.
  if (msgId == GM_EFFECT_UI_BUFF_SOURCE_REMOVED && removed &&
      removed->agent == m_sourceAgentId && removed->buffId == m_sourceBuff.buffId)
    Notify(GM_EFFECT_NOTIFY_REMOVE);
}

bool GmEffectUpkeep::TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) {
  return FxImagePicture(icon, rec);
}

// A double click ends the enchantment; a click targets its bearer.
void GmEffectUpkeep::Clicked(bool doubleClick) {
  const GmEffectServices &svc = GmEffectSvc();
  if (doubleClick) {
    svc.cancel(m_sourceBuff.buffId);
    return;
  }
  if (svc.agentValid(m_sourceBuff.targetAgent))
    svc.setTarget(m_sourceBuff.targetAgent);
  if (GmViewInputServices().callTargetKeyDown())
    svc.drop(m_sourceAgentId, m_sourceBuff.buffId);
}

}  // namespace

// ---- The arithmetic ----------------------------------------------------------------------

float GmEffectBlinkLead(float seconds) {
  return std::clamp(0.2f * seconds, 2.0f, 4.0f);
}

// An eighth of the time left, so blinking quickens towards the end. For 10 s the first step, at 8
// s, is 0.25 and the next about 0.219. The lower bound of 0.0625 applies from half a second left
// and keeps the next blink moving forward even at zero.
float GmEffectBlinkStep(float duration, float nextBlink) {
  return std::clamp((duration - nextBlink) * 0.125f, 0.0625f, 0.333f);
}

// ---- The procedures -----------------------------------------------------------------------

int32_t GmEffectSkillProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return GmEffectIconProc<GmEffectSkill>(hdr, param, extra);
}

int32_t GmEffectUpkeepProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return GmEffectIconProc<GmEffectUpkeep>(hdr, param, extra);
}

