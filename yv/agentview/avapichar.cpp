// The agent-view API's commands on character views: each finds the agent's
// view and hands the request to it; without a view, commands that carry
// character data keep the shared record current so that a view created
// later starts from it.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmodel.h"

namespace {

constexpr uint32_t CLASS_HERO = 0x10;
// Three separate bits: 0x2000, 0x20 and 0x10. The test in AvGetCharProfessions passes when one of
// them is set, so a class with CLASS_HERO (0x10) qualifies too.
constexpr uint32_t CLASS_PROFESSION_KNOWN = 0x2030;

CCharView *Find(uint32_t agent) {
  return AvFindCharView(agent);
}

// Commands whose fallback writes the shared record check the id first.
CCharView *FindNonZero(uint32_t agent) {
  ASSERT_MSG(agent, "agent");
  return Find(agent);
}

// For calls that use the view at once and have no answer to give without it: a missing view
// asserts here with the caller's text. Commands that can do without a view use Find and test the
// result.
CCharView *FindRequired(uint32_t agent, const char *text) {
  CCharView *view = Find(agent);
  ASSERT_MSG(view, text);
  return view;
}

// Stat indexes arrive in server messages: one out of range is reported.
bool StatValid(const char16_t *call, uint32_t agent, uint32_t stat) {
  // The index is unsigned, so this one comparison bounds it at both ends. Callers return on false,
  // before the value can index the stats array of the shared record.
  if (stat < AV_CHAR_STATS)
    return true;
  LogMsg(2, u"%s: agent %u stat %u out of range, ignored", call, agent, stat);
  return false;
}

// Used when there is no view to take the level. The payload order, agent then level, is what
// listeners to the message have to read.
void SendLevel(uint32_t agent, uint32_t level) {
  uint32_t payload[2] = {agent, level};
  AvServ().broadcast(UI_MSG_CHAR_LEVEL, payload);
}

// Only status is masked here; changed is sent as given, so callers pass bits already limited to
// CHAR_STATUS_UI_MASK.
void SendStatus(uint32_t agent, uint32_t status, uint32_t changed) {
  uint32_t payload[3] = {agent, status & CHAR_STATUS_UI_MASK, changed};
  AvServ().broadcast(UI_MSG_CHAR_STATUS, payload);
}

}  // namespace

//============================================================================
// Queries
//============================================================================

uint32_t AvGetCharComboState(uint32_t agent) {
  return FindRequired(agent, "agent")->m_targetMark;
}

void AvGetCharColor(uint32_t *colour, uint32_t agent, bool) {
  *colour = FindRequired(agent, "agent")->NameColour();
}

// Zero covers two cases, an agent without a view and a view without a player, and the caller can't
// tell them apart.
uint32_t AvGetCharPlayerId(uint32_t agent) {
  CCharView *view = Find(agent);
  return view ? view->m_playerId : 0;
}

uint32_t AvGetCharTeamColor(uint32_t agent) {
  // Called for its assertion alone. The colour itself is read from the shared record, not from the
  // view's m_dataVisible.
  FindRequired(agent, "agent");
  return AvGetCharData(agent)->teamColor;
}

bool AvIsCharHero(uint32_t agent) {
  CCharView *view = Find(agent);
  return view && (AvCharServ().classFlags(view->m_classId) & CLASS_HERO);
}

bool AvHasCharPlayer(uint32_t agent) {
  CCharView *view = Find(agent);
  return view && view->m_playerId;
}

// Both outputs are written on every path. With a view the visible data counts; without one the
// shared record is looked up, and a missing record gives 0 for both. AvFindCharData may return
// null, hence the test on d.
void AvGetCharProfessions(uint32_t agent, uint32_t *primary, uint32_t *secondary) {
  if (CCharView *view = Find(agent)) {
    *primary = view->m_dataVisible.primaryProfession;
    *secondary = view->m_dataVisible.secondaryProfession;
    // A primary profession of 0 in the visible data is filled in from the class, but only for
    // classes flagged as having one. The secondary profession gets no such substitute and stays 0.
    if (!*primary && (AvCharServ().classFlags(view->m_classId) & CLASS_PROFESSION_KNOWN))
      *primary = AvApiServ().classProfession(view->m_classId);
    return;
  }
  const IAgentView::CCharData *d = AvFindCharData(agent);
  *primary = d ? d->primaryProfession : 0;
  *secondary = d ? d->secondaryProfession : 0;
}

//============================================================================
// Appearance, sequences and sounds
//============================================================================

void AvSetCharTintFlag(uint32_t agent, uint32_t value) {
  if (CCharView *view = Find(agent))
    view->SetTintSwitch(value != 0);
}

// Returns what the view's PlayCustomSequence returns, or 0 when the agent has no view.
uint32_t AvCharPlaySequence(uint32_t agent, uint32_t sequenceId, bool looped, uint32_t variant) {
  CCharView *view = Find(agent);
  return view ? view->PlayCustomSequence(sequenceId, looped, variant) : 0;
}

void AvCharEndSequence(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->EndCustomSequence();
}

// Both outputs are cleared first, so a caller whose agent has no view gets nulls rather than
// leftover values.
void AvCharMakePreview(uint32_t agent, HHandle *composite, HModel *model) {
  *composite = nullptr;
  *model = nullptr;
  if (CCharView *view = Find(agent)) {
    // The view fills in an HAvComposite while the caller's output is an HHandle, so the result
    // goes through a local and is cast afterwards.
    HAvComposite c = nullptr;
    view->MakePreviewModel(&c, model);
    *composite = (HHandle)c;
  }
}

void AvCharPlayModelSequence(uint32_t agent, uint32_t sequenceId, bool once) {
  CCharView *view = Find(agent);
  // A view can exist without a model, so both are tested here and in the two calls below. The flag
  // values differ by bit 0x8 alone: 4 for once, 12 (8 + 4) otherwise.
  if (view && view->GetModel())
    AvModel().playSequence(view->GetModel(), sequenceId, once ? 4 : 12);
}

void AvCharStopModelSequence(uint32_t agent, uint32_t sequenceId) {
  CCharView *view = Find(agent);
  if (view && view->GetModel())
    AvModel().stopSequence(view->GetModel(), sequenceId);
}

void AvCharSetSequenceVar(uint32_t agent, uint32_t variable, float value) {
  CCharView *view = Find(agent);
  if (view && view->GetModel())
    AvModel().setSequenceVar(view->GetModel(), variable, value);
}

void AvSetCharLipSyncSound(uint32_t agent, HHandle sound) {
  if (CCharView *view = Find(agent)) {
    // The old lip sync has to end first: the assertion below demands that the view holds no lip
    // sync sound when a new one starts.
    view->StopLipSync();
    ASSERT_MSG(!view->m_lipSyncSound, "!m_lipSyncSound");
    // The view is handed a duplicate, so the handle passed in stays with the caller.
    view->StartLipSync(AvApiServ().soundDuplicate(sound));
  }
}

void AvStopCharLipSync(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->StopLipSync();
}

void AvCharReapplyComposite(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->RefreshAppearance();
}

void AvCharAttachProp(uint32_t agent, uint32_t propId) {
  if (CCharView *view = Find(agent))
    view->AttachProp(propId);
}

void AvCharDetachProps(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->DetachProps();
}

void AvCharSetGlow(uint32_t agent, uint32_t glowId) {
  if (CCharView *view = Find(agent))
    view->Glow(glowId);
}

void AvCharSetGuild(uint32_t agent, uint32_t guildId) {
  CCharView *view = Find(agent);
  if (!view) {
    // The record holds 16 bits of the guild id. The comparison below makes the same cut: 0x10005
    // is stored and compared as 5.
    AvGetCharData(agent)->guildId = (uint16_t)guildId;
    return;
  }
  // Compared before SetGuild runs, since afterwards the old id may be gone. An unchanged guild
  // skips the retint; AvCharRetintGuild is the call that retints regardless.
  bool changed = view->m_dataVisible.guildId != (uint16_t)guildId;
  view->SetGuild(guildId);
  if (changed)
    view->Tint();
}

void AvCharRetintGuild(uint32_t agent, uint32_t guildId) {
  if (CCharView *view = Find(agent)) {
    view->SetGuild(guildId);
    view->Tint();
  }
}

// First of two steps. The view builds a composite for classId and sets it aside with its scale
// checked; what is on screen changes only when AvRebuildCharComposite swaps it in. The result is
// not needed here because the view logs a failure itself.
void AvSetCharScale(uint32_t agent, uint32_t classId) {
  CCharView *view = Find(agent);
  if (!view) {
    LogMsg(2, u"AvSetCharScale: agent %u has no character view, ignored", agent);
    return;
  }
  view->PrepareClassComposite(classId);
}

// Second step after AvSetCharScale: swaps in the composite set aside there, or rebuilds the
// character's own one when nothing was prepared. A missing view asserts.
void AvRebuildCharComposite(uint32_t agent) {
  FindRequired(agent, "agent")->SwapInComposite();
}

// Goes through PlaySound, so the file is dropped while an earlier voice sound still plays, and the
// mouth moves only when flags has 0x10000.
void AvSetCharLipSync(uint32_t agent, const char16_t *file, uint32_t flags) {
  if (CCharView *view = Find(agent))
    view->PlaySound(file, flags);
}

void AvCharSetFade(uint32_t agent, float opacity, uint32_t ms) {
  if (CCharView *view = Find(agent))
    view->SetOpacityFade(opacity, ms);
}

// True empties both hands, false puts back what charHandItem reports for them. Slot 0 is the main
// hand and slot 1 the off hand, and both directions go through the view's queue.
void AvCharSetWeaponsShown(uint32_t agent, bool hide) {
  CCharView *view = Find(agent);
  if (!view)
    return;
  for (uint32_t slot = 0; slot < 2; ++slot) {
    // In the else branch an item of 0 means an empty hand, and nothing is queued for it.
    if (hide)
      view->QueueUnequip(slot);
    else if (uint32_t item = AvApiServ().charHandItem(agent, slot))
      view->QueueEquip(slot, item);
  }
}

//============================================================================
// Actions and effects
//============================================================================

void AvCharQueueHit(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueHit();
}

void AvCharQueueImpact(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueImpact();
}

void AvCharQueueAttackEnd(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueAttackEnd();
}

void AvCharQueueAttack(uint32_t agent, uint32_t target, uint32_t value) {
  if (CCharView *view = Find(agent))
    view->QueueAttack(target, value);
}

void AvCharQueueAura(uint32_t agent, uint32_t auraId, bool on) {
  if (CCharView *view = Find(agent))
    view->QueueAura(auraId, on);
}

void AvCharQueueUiNotice(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueUiNotice();
}

void AvCharSetTargetMark(uint32_t agent, uint32_t value) {
  if (CCharView *view = Find(agent))
    view->SetTargetMark(value);
}

void AvCharQueueHealthChange(uint32_t agent, uint32_t source, float amount, uint32_t skill,
                             uint32_t flags) {
  // Without a view only the amount and flags reach the shared record; source and skill are
  // dropped.
  if (CCharView *view = FindNonZero(agent))
    view->QueueDamage(source, amount, skill, flags);
  else
    AvCharSharedDamage(agent, amount, flags);
}

void MarkNextAttack(uint32_t) {
  // A static call: the mark belongs to the class as a whole and not to the view of one agent.
  CCharView::MarkNextAttack();
}

void AvCharQueueEffectAtPoint(const AgentPoint &point, uint32_t agent, uint32_t effectId,
                              uint32_t seconds, uint32_t teamColour) {
  // Queued on the preview view, not on the agent's own, so the effect doesn't depend on the agent
  // having a view. The agent id is just passed along, and without a preview view the effect is
  // dropped.
  if (CCharView *preview = AvCharPreview())
    preview->QueueEffectAtPoint(point, agent, effectId, seconds, teamColour);
}

void AvCharQueueEffectAt(uint32_t agent, uint32_t source, uint32_t effectId) {
  if (CCharView *view = Find(agent))
    view->QueueEffectAt(source, effectId);
}

void AvCharQueueEmote(uint32_t agent, uint32_t sequenceId, uint32_t variant, uint32_t flags) {
  if (CCharView *view = Find(agent))
    view->QueueEmote(sequenceId, variant, flags);
}

void AvCharQueueClassGesture(uint32_t agent, uint32_t value, uint32_t level) {
  if (CCharView *view = Find(agent))
    view->QueueClassGesture(value, level);
}

void AvCharQueueGesture(uint32_t agent, uint32_t sequenceId, uint32_t level) {
  if (CCharView *view = Find(agent))
    view->QueueGesture(sequenceId, level);
}

void AvCharQueueGestureEffect(uint32_t agent, uint32_t sequenceId, uint32_t effectIndex) {
  if (CCharView *view = Find(agent))
    view->QueueGestureEffect(sequenceId, effectIndex);
}

// Equipment messages may name an agent whose view is gone or not made yet.
void AvCharQueueEquip(uint32_t agent, uint32_t slot, uint32_t item) {
  if (CCharView *view = Find(agent))
    view->QueueEquip(slot, item);
  else
    LogMsg(2, u"AvCharQueueEquip: agent %u has no character view, slot %u item %u ignored",
           agent, slot, item);
}

void AvCharQueueUnequip(uint32_t agent, uint32_t slot) {
  if (CCharView *view = Find(agent))
    view->QueueUnequip(slot);
  else
    LogMsg(2, u"AvCharQueueUnequip: agent %u has no character view, slot %u ignored", agent,
           slot);
}

void AvCharQueueNumberText(uint32_t agent, uint32_t number) {
  if (CCharView *view = Find(agent))
    view->QueueNumberText(number);
}

void AvCharQueueResultText(uint32_t agent, uint32_t kind, uint32_t number) {
  if (CCharView *view = Find(agent))
    view->QueueResultText(kind, number);
}

void AvCharQueueLevel(uint32_t agent, uint32_t level) {
  if (CCharView *view = Find(agent)) {
    view->QueueLevel(level);
    return;
  }
  AvCharSharedLevel(agent, level);
  SendLevel(agent, level);
}

void AvCharSetLevel(uint32_t agent, uint32_t level) {
  if (CCharView *view = Find(agent)) {
    view->SetLevel(level);
    return;
  }
  AvCharSharedLevel(agent, level);
  SendLevel(agent, level);
}

void AvCharQueueEvade(uint32_t agent, uint32_t source, uint32_t value) {
  if (CCharView *view = Find(agent))
    view->QueueEvade(source, value);
}

void AvCharQueueProjectile(uint32_t agent, const AgentPoint &point, float flightTime,
                           uint32_t effectId, uint32_t target) {
  if (CCharView *view = Find(agent))
    view->QueueProjectile(point, flightTime, effectId, target);
}

void AvCharQueueArrivalWait(uint32_t agent, uint32_t value, uint32_t extra) {
  // An agent without a view still gets its wait queued, on the preview view if there is one.
  if (CCharView *view = FindNonZero(agent))
    view->QueueArrivalWait(value, extra);
  else if (CCharView *preview = AvCharPreview())
    preview->QueueArrivalWait(value, extra);
}

void AvCharRefreshAlertFlag(uint32_t agent) {
  CCharView *view = Find(agent);
  // While mapKind is 0 the flag is left as it stands.
  if (view && AvCharServ().mapKind() != 0)
    view->RecomputeAlert();
}

void AvRefreshAllAlertFlags() {
  TArray<uint32_t> ids;
  // The ids are collected first and each is looked up again in AvCharRefreshAlertFlag, so an id
  // whose view can't be found is simply skipped.
  ManagerEnumAgents(AV_TYPE_CHAR, &ids);
  for (uint32_t i = 0; i < ids.Count(); ++i)
    AvCharRefreshAlertFlag(ids[i]);
}

void AvCharQueuePickUp(uint32_t agent, uint32_t item) {
  if (CCharView *view = Find(agent))
    view->QueuePickUp(item);
}

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  if (CCharView *view = FindNonZero(agent)) {
    view->SetProfessions(primary, secondary);
    return;
  }
  // With no view to take the change, the record is updated before the broadcast, so a listener
  // that reads the record back finds the new professions.
  AvCharSharedProfessions(agent, primary, secondary);
  uint32_t payload[3] = {agent, primary, secondary};
  AvServ().broadcast(UI_MSG_CHAR_PROFESSIONS, payload);
}

void AvCharQueueCompositeEffect(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueCompositeEffect();
}

void AvCharQueueAgentKind(uint32_t agent, uint32_t kind) {
  if (CCharView *view = Find(agent))
    view->QueueAgentKind(kind);
}

void AvCharFind(uint32_t agent) {
  Find(agent);
}

void AvCharQueueSkillHit(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueSkillHit();
}

void AvCharQueueSkillImpact(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueSkillImpact();
}

void AvCharQueueSkillEnd(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueSkillEnd();
}

void AvCharQueueSkillAttack(uint32_t agent, uint32_t target, uint32_t skill) {
  if (CCharView *view = Find(agent))
    view->QueueSkillAttack(target, skill);
}

void AvCharQueueStatChange(uint32_t agent, uint32_t source, uint32_t stat, float amount,
                           uint32_t skill, uint32_t flags) {
  // Without a view, a change with flag 0x1 is dropped and others are applied to the shared record.
  // For example, flags 0x3 leaves the record alone, while 0x2 changes it.
  if (CCharView *view = FindNonZero(agent))
    view->QueueStatChange(source, stat, amount, skill, flags);
  else if (!(flags & 0x1))
    AvCharSharedStatChange(agent, stat, amount, flags);
}

void AvCharQueueSkillRelease(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueSkillRelease();
}

void AvCharQueueSkillInterrupt(uint32_t agent) {
  if (CCharView *view = Find(agent))
    view->QueueSkillInterrupt();
}

void AvCharSetNextActivation(uint32_t agent, float seconds) {
  if (CCharView *view = Find(agent))
    view->SetNextActivation(seconds);
}

void AvCharQueueSkillCast(uint32_t agent, uint32_t target, uint32_t skill) {
  if (CCharView *view = Find(agent))
    view->QueueSkillCast(target, skill);
}

void AvCharQueueStatSet(uint32_t agent, uint32_t stat, float fraction, float rate) {
  // Asserted before the stat check, so that an agent of 0 is caught even when the stat is out of
  // range and the call would return early. The three stat commands below keep the same order.
  ASSERT_MSG(agent, "agent");
  if (!StatValid(u"AvCharQueueStatSet", agent, stat))
    return;
  if (CCharView *view = FindNonZero(agent))
    view->QueueStatSet(stat, fraction, rate);
  else
    AvCharSharedStatSet(agent, stat, fraction, rate);
}

void AvCharQueueValueText(uint32_t agent, uint32_t, uint32_t value) {
  if (CCharView *view = Find(agent))
    view->QueueValueText(value);
}

void AvCharSetLocalFraction(uint32_t agent, uint32_t stat, float fraction) {
  ASSERT_MSG(agent, "agent");
  if (!StatValid(u"AvCharSetLocalFraction", agent, stat))
    return;
  if (CCharView *view = FindNonZero(agent)) {
    view->SetLocalFraction(stat, fraction);
    return;
  }
  ASSERT(stat < AV_CHAR_STATS);
  // Written straight into the record with no broadcast; the index was bounded by StatValid above.
  AvGetCharData(agent)->stats[stat].localFraction = fraction;
}

void AvCharQueueMax(uint32_t agent, uint32_t stat, uint32_t max) {
  ASSERT_MSG(agent, "agent");
  if (!StatValid(u"AvCharQueueMax", agent, stat))
    return;
  if (CCharView *view = FindNonZero(agent))
    view->QueueMax(stat, max);
  else
    AvCharSharedMax(agent, stat, max);
}

void AvCharQueueLocalRate(uint32_t agent, uint32_t stat, float rate) {
  ASSERT_MSG(agent, "agent");
  if (!StatValid(u"AvCharQueueLocalRate", agent, stat))
    return;
  if (CCharView *view = FindNonZero(agent))
    view->QueueLocalRate(stat, rate);
  else
    AvCharSharedLocalRate(agent, stat, rate);
}

void AvSetCharStat(uint32_t agent, uint32_t stat, float amount) {
  // Here a wrong stat is a caller's error and asserts, whereas the commands above log it and go
  // on.
  ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
  if (CCharView *view = Find(agent))
    view->QueueEnergy(stat, amount);
  else
    AvCharSharedStatChange(agent, stat, amount, 0);
}

void AvCharQueueStatus(uint32_t agent, uint32_t status) {
  if (CCharView *view = FindNonZero(agent)) {
    view->QueueStatus(status);
    return;
  }
  AvCharSharedStatus(agent, status);
  // Every UI bit is reported as changed, whatever the status was before. AvCharQueueStatusChange
  // is the variant that reports real differences only.
  SendStatus(agent, status, CHAR_STATUS_UI_MASK);
}

void AvCharQueueStatusChange(uint32_t agent, uint32_t status) {
  if (CCharView *view = FindNonZero(agent)) {
    view->QueueStatusChange(status);
    return;
  }
  // AvCharSharedStatus stores the new status and returns the one it replaced. The exclusive or
  // leaves the bits that differ: old 0x5 and new 0x4 give 0x1. If no bit within the UI mask
  // differs, nothing is sent.
  uint32_t old = AvCharSharedStatus(agent, status);
  uint32_t changed = (old ^ status) & CHAR_STATUS_UI_MASK;
  if (changed)
    SendStatus(agent, status, changed);
}

void AvCharQueueKnockdown(uint32_t agent, float seconds) {
  if (CCharView *view = Find(agent))
    view->QueueKnockdown(seconds);
}

void AvCharSetTeamColor(uint32_t agent, uint32_t colour) {
  if (CCharView *view = FindNonZero(agent)) {
    view->SetTeamColor(colour);
    // Tint works from the view's visible team colour, so it has to come after SetTeamColor.
    view->Tint();
    return;
  }
  // The record keeps 8 bits, so 0x105 would be stored as 5. No view is there to retint, so
  // selectRefreshAgent is told about the agent instead.
  AvGetCharData(agent)->teamColor = (uint8_t)colour;
  AvCharServ().selectRefreshAgent(agent);
}

void AvCharSetPoseVariant(uint32_t agent, uint32_t variant) {
  if (CCharView *view = FindNonZero(agent))
    view->SetPoseVariant(variant);
  else
    AvGetCharData(agent)->poseVariant = (uint8_t)variant;
}

// The attack speed comes from a server message: a speed that cannot time an
// attack, or an agent without a view, is reported and left alone.
void AvSetCharStatModifier(uint32_t agent, float base, float modifier) {
  CCharView *view = Find(agent);
  if (!view) {
    LogMsg(2, u"AvSetCharStatModifier: agent %u has no character view, ignored", agent);
    return;
  }
  // Written as !(x > 0) rather than x <= 0 so that NaN is rejected too, since every ordered
  // comparison with NaN is false. Infinity passes that test and needs isfinite.
  if (!(base > 0) || !(modifier > 0) || !std::isfinite(base) || !std::isfinite(modifier)) {
    LogMsg(2, u"AvSetCharStatModifier: agent %u attack speed %g x %g invalid, ignored", agent,
           (double)base, (double)modifier);
    return;
  }
  view->SetAttackSpeed(base, modifier);
}
