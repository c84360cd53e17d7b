// Character actions, effects and triggers: what the game's character events
// queue on a view, played in step with its animations. An action waits on
// the moments of the animation that shows it (hit, impact, end); effects tied
// to an action change the view's state when the action completes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmodel.h"

using IAgentView::ActionChar;
using IAgentView::CCharData;
using IAgentView::CTrigger;
using IAgentView::EffectChar;
using IAgentView::StatGroup;

namespace {

// Stands for "no time": SequenceEventTime and s_nextActivation use it where there is nothing to
// wait for.
constexpr float INF = std::numeric_limits<float>::infinity();
// RunActions lifts a pause once the oldest action still in the queue is older than this.
constexpr float WAIT_CONGESTION_SECONDS = 6.0f;
// A head younger than this is played normally; from this age on, RunActions forces the pending
// triggers to catch up.
constexpr float CATCH_UP_SECONDS = 2.0f;
// Catching up goes on until the head is younger than this, well below CATCH_UP_SECONDS, so that
// one late action does not leave the queue just under the threshold.
constexpr float CATCH_UP_MIN_AGE = 0.05f;
constexpr float STALL_SECONDS = 5.0f;
constexpr float STALL_GRACE = 30.0f;
// Firing a trigger may add another one, so FlushQueues needs a limit on its rounds.
constexpr uint32_t FLUSH_ROUNDS = 100;
constexpr float FLASH_SECONDS = 0.15f;
// A code for records that live only in the sequence queue. ActOn has no case for it, so it must
// not be linked into a view's action queue.
constexpr uint32_t ACTION_BARRIER = 16;
// Floating texts of the effects.
constexpr uint32_t TEXT_NUMBER = 1149;
constexpr uint32_t TEXT_RESULT = 1150;

// What ActionFlags returns. The melee bit is set together with the hit bit and selects which
// trigger the action waits on first.
enum : uint32_t {
  ACTION_WAIT_HIT = 0x1,
  ACTION_WAIT_IMPACT = 0x2,
  ACTION_WAIT_MELEE = 0x4,
  ACTION_STARTS_ATTACK = 0x8,
};

// Tells ParkFollowing whether an action can wait on a moment of the animation already playing.
// Code 0 gives 5, which is ACTION_WAIT_HIT plus ACTION_WAIT_MELEE, so it waits for the melee hit;
// code 11 gives 1 and waits for the hit itself. The waiting codes here must agree with the WaitOn
// cases in ActOn.
uint32_t ActionFlags(uint32_t code) {
  switch (code) {
    case 0:
    case 17:
      return 5;
    case 1:
    case 18:
      return 2;
    case 3:
    case 21:
    case 25:
      return 8;
    case 11:
    case 22:
      return 1;
    default:
      return 0;
  }
}

// Maps a trigger type to the bit of m_animFlags that says one is pending. Types without a bit give
// 0, so setting or clearing their flag changes nothing. FlushQueues clears the same four bits by
// value, so a new bit has to be added there too.
uint32_t TriggerTypeFlag(uint32_t type) {
  switch (type) {
    case CHAR_TRIGGER_ANIM_END:
      return 0x40;
    case CHAR_TRIGGER_ATTACK_START:
      return 0x100;
    case CHAR_TRIGGER_SKILL_START:
      return 0x200;
    case CHAR_TRIGGER_FOOTFALL:
      return 0x80;
    default:
      return 0;
  }
}

// Decides what FlushQueues does with an unfired trigger: true fires it early, false cancels it
// without its consequences.
bool TriggerFlushFires(uint32_t type) {
  switch (type) {
    case 0:
    case 9:
    case 10:
    case 11:
    case 12:
    case 17:
    case 20:
      return false;
    default:
      return true;
  }
}

// Payload words are integers, so floats travel through them as raw bits. Copying with memcpy keeps
// the exact value and avoids the undefined behaviour of a pointer cast; Float reverses it.
uint32_t Bits(float v) {
  uint32_t u;
  memcpy(&u, &v, sizeof(u));
  return u;
}
float Float(uint32_t u) {
  float v;
  memcpy(&v, &u, sizeof(v));
  return v;
}

// Every action of every view in queue order, with barrier records that run
// a callback once the actions before them are gone.
TList<ActionChar> &SequenceQueue() {
  // Created on first use and not destroyed at exit, so code that runs during static destruction
  // can still reach it. The list runs through sequenceLink, which lets an action be in this queue
  // and in its view's queue at the same time.
  static TList<ActionChar> *s_queue = [] {
    auto *q = new TList<ActionChar>;
    q->SetLinkOffset(AvLinkOffset(&ActionChar::sequenceLink));
    return q;
  }();
  return *s_queue;
}

// The agent and code of the last action an effect may be tied to.
struct TieMark {
  bool set = false;
  uint32_t agent = 0;
  uint32_t code = 0;
};
// Holds an agent and a code rather than a pointer, because the action may be completed and freed
// before the next effect arrives. QueueEffect looks the action up again each time.
TieMark s_tie;
// Set by MarkNextAttack and used up by the next queued attack or skill attack. It is shared by the
// views, not kept for each of them.
bool s_markedAttack;
// Written by action 24, reset when an attack or skill ends or is interrupted, and read once
// through AvCharTakeNextActivation.
float s_nextActivation = INF;
// The one view without an agent. Agent 0 means this view in ViewOf, and it is null before the
// module starts and after it shuts down.
CCharView *s_preview;

// Leaves the link pointing at itself after taking it out of its ring. RemoveAction uses this on
// every link of an action, including a trigger link that may not be in use.
void UnlinkLink(CBaseLink *link) {
  link->RemoveFromRing();
  link->Reset((unsigned_ptr)link);
}

}  // namespace

// Frees an action unplayed; its effects are left free to apply.
void AvCharFreeAction(ActionChar *action) {
  // The effects stay in the queues of their own views. With the action pointer cleared,
  // ApplyFreeEffects no longer stops at them.
  while (EffectChar *e = action->effects.Head()) {
    e->action = nullptr;
    UnlinkLink(&e->effectLink);
  }
  ActionCharFree(action);
}

namespace {

// Runs the barriers that have reached the front and stops at the first real action, so a callback
// waits for the actions queued before it on every view.
void RunBarriers() {
  TList<ActionChar> &q = SequenceQueue();
  while (ActionChar *head = q.Head()) {
    if (head->code != ACTION_BARRIER)
      break;
    void (*callback)();
    memcpy(&callback, head->payload, sizeof(callback));
    // The barrier is unlinked and freed before its callback runs, since the callback may itself
    // use the queue. That is why the pointer is copied out of the payload first.
    UnlinkLink(&head->sequenceLink);
    ActionCharFree(head);
    if (callback)
      callback();
  }
}

CCharView *ViewOf(uint32_t agent) {
  return agent ? AvFindCharView(agent) : s_preview;
}

// Triggers of the preview have no agent to be delivered through, so they come back here. The
// preview may be gone by then, hence the test.
void PreviewTriggerCallback(CTrigger *trigger) {
  if (s_preview)
    s_preview->OnTrigger(trigger);
}

// The first trigger of the list that has not fired yet.
CTrigger *FirstUnfired(const AvTriggerList &list) {
  for (CTrigger *t = list.Head(); t; t = list.Next(t))
    if (!t->m_fired)
      return t;
  return nullptr;
}

// Gives the catch-up and flush loops a fixed number of steps, so triggers added while firing are
// left for the next round.
uint32_t CountUnfired(const AvTriggerList &list) {
  uint32_t n = 0;
  for (CTrigger *t = list.Head(); t; t = list.Next(t))
    n += !t->m_fired;
  return n;
}

}  // namespace

//============================================================================
// Shared record changes
//============================================================================

float AvCharSharedDamage(uint32_t agent, float amount, uint32_t flags) {
  // With this flag the shared record is left alone, and the effect that QueueDamage builds carries
  // an applied amount of 0.
  if (flags & 0x2)
    return 0;
  return StatGroupApply(&AvGetCharData(agent)->stats[AV_CHAR_STAT_HEALTH], amount);
}

float AvCharSharedStatChange(uint32_t agent, uint32_t stat, float amount, uint32_t) {
  ASSERT(stat < AV_CHAR_STATS);
  return StatGroupApply(&AvGetCharData(agent)->stats[stat], amount);
}

void AvCharSharedStatSet(uint32_t agent, uint32_t stat, float fraction, float rate) {
  ASSERT(stat < AV_CHAR_STATS);
  StatGroup &g = AvGetCharData(agent)->stats[stat];
  g.serverFraction = fraction;
  g.serverRate = rate;
}

// Changes the shared record at once; effect 14 repeats the same steps on the visible record when
// it is played, so the two must be kept alike.
void AvCharSharedMax(uint32_t agent, uint32_t stat, uint32_t max) {
  ASSERT(stat < AV_CHAR_STATS);
  CCharData *d = AvGetCharData(agent);
  StatGroup &g = d->stats[stat];
  // A dead character gets the plain number, without the adjustments StatGroupSetMax may make to
  // the rest of the group.
  if (d->status & CHAR_STATUS_DEAD)
    g.max = max;
  else
    StatGroupSetMax(&g, max);
  if (AvCharServ().mapKind() == 0)
    g.localFraction = 1.0f;
}

void AvCharSharedLocalRate(uint32_t agent, uint32_t stat, float rate) {
  ASSERT(stat < AV_CHAR_STATS);
  AvGetCharData(agent)->stats[stat].localRate = rate;
}

uint32_t AvCharSharedStatus(uint32_t agent, uint32_t status) {
  CCharData *d = AvGetCharData(agent);
  uint32_t old = d->status;
  d->status = status;
  // Acts only on the change from alive to dead, so repeating a dead status does not clear the
  // local values a second time.
  if ((status & CHAR_STATUS_DEAD) && !(old & CHAR_STATUS_DEAD))
    for (StatGroup &g : d->stats) {
      g.localFraction = 0;
      g.localRate = 0;
    }
  return old;
}

void AvCharSharedLevel(uint32_t agent, uint32_t level) {
  AvGetCharData(agent)->level = (uint8_t)level;
}

void AvCharSharedProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
  CCharData *d = AvGetCharData(agent);
  d->primaryProfession = (uint8_t)primary;
  d->secondaryProfession = (uint8_t)secondary;
}

//============================================================================
// Triggers
//============================================================================

CTrigger *CCharView::AddTrigger(float delay, uint32_t type, uint32_t value, void *data) {
  // An agent's trigger is created for that agent, while the preview's goes through a callback.
  // Both are linked at the end of the view's list and set the pending flag of their type, which
  // OnTrigger and the cancel methods clear again.
  CTrigger *t = m_agent ? TriggerCreateForAgent(type, delay, value, data, m_agent)
                        : TriggerCreateWithCallback(type, delay, value, data,
                                                    PreviewTriggerCallback);
  m_animFlags |= TriggerTypeFlag(type);
  m_triggerList.Link(t, LIST_LINK_BEFORE, nullptr);
  return t;
}

// Returns the first unfired trigger of the type in list order. Fired ones may still be in the
// list, so they have to be skipped.
CTrigger *CCharView::FindPendingTrigger(uint32_t type) {
  for (CTrigger *t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
    if (t->m_type == type && !t->m_fired)
      return t;
  return nullptr;
}

uint32_t CCharView::PendingTriggers(uint32_t type) const {
  uint32_t n = 0;
  for (CTrigger *t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
    n += t->m_type == type && !t->m_fired;
  return n;
}

// Spares triggers that have actions waiting on them: cancelling one would leave those actions on
// the sideline with nothing to complete them.
void CCharView::CancelTriggersOfType(uint32_t type) {
  CTrigger *next;
  for (CTrigger *t = m_triggerList.Head(); t; t = next) {
    // The successor is read first, because cancelling may take the trigger out of the list.
    next = m_triggerList.Next(t);
    if (t->m_type == type && !t->m_fired && !t->m_actions.Head())
      TriggerCancel(t);
  }
  // A spared trigger is still pending, so the flag is cleared only when none of the type is left.
  if (!PendingTriggers(type))
    m_animFlags &= ~TriggerTypeFlag(type);
}

// Drops the first trigger of the type that nobody waits on. Others of the same type may belong to
// a later attack and stay.
void CCharView::CancelOneTriggerOfType(uint32_t type) {
  for (CTrigger *t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
    if (t->m_type == type && !t->m_fired && !t->m_actions.Head()) {
      TriggerCancel(t);
      break;
    }
  if (!PendingTriggers(type))
    m_animFlags &= ~TriggerTypeFlag(type);
}

void CCharView::OnTrigger(CTrigger *trigger) {
  // The flag of the type stays while another one is pending.
  if (!PendingTriggers(trigger->m_type))
    m_animFlags &= ~TriggerTypeFlag(trigger->m_type);
  // The count above relies on the firing trigger being marked as fired or already off the list;
  // otherwise it would count itself and the flag would stay set.
  TriggerFired(trigger);
}

// Turns a moment of the animation into its consequences. For hit, impact and arrival that means
// completing the actions waiting on the trigger, which in turn applies their effects.
void CCharView::TriggerFired(CTrigger *trigger) {
  switch (trigger->m_type) {
    case CHAR_TRIGGER_STANCE_END:
      LeaveCombatStance();
      break;
    case CHAR_TRIGGER_ANIM_END:
      AnimationEnded(trigger->m_value);
      break;
    case CHAR_TRIGGER_HIT: {
      // Lifting the pause lets RunActions play the rest of the queue on a later update.
      m_animFlags &= ~CHAR_ANIM_PAUSED;
      while (ActionChar *a = trigger->m_actions.Head()) {
        if (a->code == 0)
          Detach(CHAR_LINK_ARROW, 0);
        if (a->code == 11)
          LaunchProjectile(a);
        // Sent before m_actionSkill is reset below, since the message carries the skill.
        if (a->code == 17 || a->code == 22) {
          uint32_t payload[2] = {m_agent, m_actionSkill};
          AvServ().broadcast(UI_MSG_CHAR_SKILL_HIT, payload);
        }
        // Takes the action off this trigger's list as well, which is what ends the loop.
        CompleteAction(a);
      }
      // An impact still to come belongs to the same skill, so the skill and the streak are kept
      // until it fires.
      if (!PendingTriggers(CHAR_TRIGGER_IMPACT)) {
        m_actionSkill = 0;
        m_attackStreak = 0;
      }
      break;
    }
    case CHAR_TRIGGER_PROJECTILE:
      AttachHeldProjectile();
      break;
    case CHAR_TRIGGER_IMPACT: {
      ImpactReaction(trigger);
      m_animFlags &= ~CHAR_ANIM_PAUSED;
      // Must be read before the loop empties the list. An impact that no action waited for leaves
      // the current skill and streak as they are.
      bool any = trigger->m_actions.Head() != nullptr;
      while (ActionChar *a = trigger->m_actions.Head())
        CompleteAction(a);
      if (any) {
        m_actionSkill = 0;
        m_attackStreak = 0;
      }
      break;
    }
    case CHAR_TRIGGER_MELEE_HIT: {
      MeleeHitReaction(trigger);
      // The blow lands: the waiting actions move on to the hit moment, now.
      // A blow nobody waits for ends the wait, or the queue would stall
      // until its congestion limit.
      if (!trigger->m_actions.Head()) {
        if (!PendingTriggers(CHAR_TRIGGER_HIT) && !PendingTriggers(CHAR_TRIGGER_IMPACT))
          m_animFlags &= ~CHAR_ANIM_PAUSED;
        break;
      }
      // A hit trigger already pending is reused, so the moved actions complete together with those
      // waiting there. Without one, a trigger with no delay is added.
      CTrigger *hit = FindPendingTrigger(CHAR_TRIGGER_HIT);
      if (!hit)
        hit = AddTrigger(0, CHAR_TRIGGER_HIT, 0, nullptr);
      // Linking an action to the other trigger takes it off this one, so the list drains. The
      // action stays on the sideline and is not completed yet.
      while (ActionChar *a = trigger->m_actions.Head())
        hit->m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
      break;
    }
    case CHAR_TRIGGER_FIDGET:
      FidgetFired();
      break;
    case CHAR_TRIGGER_FLASH_END:
      m_viewFlags &= ~CHAR_VIEW_HIT_FLASH;
      if (m_model)
        AvModel().removeEffect(m_model, 8);
      break;
    case CHAR_TRIGGER_ARRIVAL:
      while (ActionChar *a = trigger->m_actions.Head())
        CompleteAction(a);
      break;
    case CHAR_TRIGGER_FOOTFALL:
      Footfall(trigger->m_value);
      break;
    case CHAR_TRIGGER_PICK_UP:
      ItemPickUpMoment(m_agent);
      break;
    case CHAR_TRIGGER_SWING:
      AvApiServ().swingSoundPlay(m_model, m_weaponSound, (m_viewFlags & CHAR_VIEW_CONTROLLED) != 0);
      break;
    case CHAR_TRIGGER_ATTACK_START:
    case CHAR_TRIGGER_SKILL_START:
      AvCharStartCarriedSequence(this, trigger);
      break;
    case CHAR_TRIGGER_LINK_FADED:
      FreeLink((IAgentView::LinkObject *)trigger->m_object);
      break;
    case CHAR_TRIGGER_GET_UP:
      // The character may have left the knockdown or started something more important since the
      // trigger was set, and then getting up is skipped.
      if ((m_animFlags & CHAR_ANIM_KNOCKED_DOWN) && Priority() <= 0x201) {
        uint32_t id;
        int32_t index;
        // The trigger value holds the bits of a float. If there is no sequence 58 for the weapon
        // class, the character goes straight to its idle animation.
        if (m_animData && FindAnimationSequence(m_animData, m_weaponClass, 58, &id, &index))
          SetAnimation(58, id, index, Float(trigger->m_value));
        else
          PlayAnimation(IdleAnimationNow());
      }
      break;
    default:
      break;
  }
}

//============================================================================
// Queueing
//============================================================================

ActionChar *CCharView::QueueAction(uint32_t code) {
  // A flood from the server must not grow the queue without end: the
  // oldest action completes unplayed.
  if (ActionCount() >= CHAR_ACTION_QUEUE_MAX) {
    LogMsg(2, u"ActionChar queue congestion");
    CompleteAction(m_actionQueue.Head());
  }
  ActionChar *a = ActionCharAlloc();
  a->code = code;
  a->agent = m_agent;
  // RunActions and AvSequenceQueueStalled judge the age of an action by this time.
  a->time = (float)TriggersGetClock();
  m_actionQueue.Link(a, LIST_LINK_BEFORE, nullptr);
  SequenceQueue().Link(a, LIST_LINK_BEFORE, nullptr);
  return a;
}

// Effects queued from now on, on whichever view, are tied to the newest action with this code on
// this view, until another call replaces or clears the mark.
void CCharView::MarkTie(uint32_t code) {
  s_tie.set = true;
  s_tie.agent = m_agent;
  s_tie.code = code;
}

// Links the effect into its view's queue and, if a tie is marked, to the action it should wait
// for. Only the action queue is searched: once the action has been sidelined or completed, the
// effect gets no action and is free to apply.
EffectChar *CCharView::QueueEffect(uint32_t code) {
  EffectChar *e = EffectCharAlloc();
  e->code = code;
  e->agent = m_agent;
  m_effectQueue.Link(e, LIST_LINK_BEFORE, nullptr);
  if (s_tie.set) {
    if (CCharView *marked = ViewOf(s_tie.agent)) {
      ActionChar *newest = nullptr;
      for (ActionChar *a = marked->m_actionQueue.Head(); a; a = marked->m_actionQueue.Next(a))
        if (a->code == s_tie.code)
          newest = a;
      // The newest match wins. With two hits of code 0 queued, a damage effect that follows the
      // second belongs to the second.
      if (newest) {
        e->action = newest;
        newest->effects.Link(e, LIST_LINK_BEFORE, nullptr);
      }
    }
  }
  return e;
}

void CCharView::QueueHit() {
  QueueAction(0);
  MarkTie(0);
}
void CCharView::QueueImpact() {
  QueueAction(1);
  MarkTie(1);
}
void CCharView::QueueAttackEnd() {
  QueueAction(2);
}
void CCharView::QueueAttack(uint32_t target, uint32_t value) {
  ActionChar *a = QueueAction(3);
  a->payload[0] = target;
  a->payload[2] = value;
  // Takes the mark and clears it, so one MarkNextAttack counts for one attack.
  a->payload[3] = s_markedAttack;
  s_markedAttack = false;
  // What follows the start of an attack must not be tied to a hit queued earlier.
  s_tie.set = false;
}
void CCharView::QueueEmote(uint32_t sequenceId, uint32_t variant, uint32_t flags) {
  ActionChar *a = QueueAction(5);
  a->payload[0] = sequenceId;
  a->payload[1] = flags;
  a->payload[2] = variant;
  s_tie.set = false;
}
void CCharView::MarkNextAttack() {
  s_markedAttack = true;
}
void CCharView::QueueClassGesture(uint32_t value, uint32_t level) {
  ActionChar *a = QueueAction(6);
  a->payload[0] = value;
  a->payload[1] = level;
  s_tie.set = false;
}
void CCharView::QueueGesture(uint32_t sequenceId, uint32_t level) {
  ActionChar *a = QueueAction(7);
  a->payload[0] = sequenceId;
  a->payload[1] = level;
  s_tie.set = false;
}
void CCharView::QueueGestureEffect(uint32_t sequenceId, uint32_t effectIndex) {
  ActionChar *a = QueueAction(8);
  a->payload[0] = sequenceId;
  a->payload[1] = effectIndex;
  s_tie.set = false;
}
void CCharView::QueueCompositeEffect() {
  QueueAction(15);
  s_tie.set = false;
}
void CCharView::QueueEquip(uint32_t slot, uint32_t item) {
  ActionChar *a = QueueAction(9);
  a->payload[0] = slot;
  a->payload[1] = item;
  s_tie.set = false;
}
void CCharView::QueueProjectile(const AgentPoint &point, float flightTime, uint32_t effectId,
                                uint32_t target) {
  // Nothing is launched here. The payload keeps the target, flight time, effect and landing point
  // until the hit moment, when TriggerFired calls LaunchProjectile.
  ActionChar *a = QueueAction(11);
  a->payload[0] = target;
  a->payload[1] = Bits(flightTime);
  a->payload[2] = effectId;
  a->payload[3] = Bits(point.x);
  a->payload[4] = Bits(point.y);
  a->payload[5] = (uint32_t)point.plane;
  MarkTie(11);
}
void CCharView::QueueArrivalWait(uint32_t value, uint32_t extra) {
  ActionChar *a = QueueAction(12);
  a->payload[0] = value;
  a->payload[1] = extra;
  if (m_agent)
    MarkTie(12);
  else
    s_tie.set = false;
}
void CCharView::QueuePickUp(uint32_t item) {
  QueueAction(13)->payload[0] = item;
  s_tie.set = false;
}
void CCharView::QueueSkillHit() {
  QueueAction(17);
  MarkTie(17);
}
void CCharView::QueueSkillImpact() {
  QueueAction(18);
  MarkTie(18);
}
void CCharView::QueueSkillEnd() {
  QueueAction(19);
}
void CCharView::QueueSkillAttack(uint32_t target, uint32_t skill) {
  ActionChar *a = QueueAction(21);
  a->payload[0] = target;
  a->payload[2] = skill;
  a->payload[3] = s_markedAttack;
  s_markedAttack = false;
  s_tie.set = false;
}
void CCharView::QueueSkillRelease() {
  QueueAction(22);
  MarkTie(22);
}
void CCharView::QueueSkillInterrupt() {
  QueueAction(23);
}
void CCharView::SetNextActivation(float seconds) {
  QueueAction(24)->payload[0] = Bits(seconds);
}
void CCharView::QueueSkillCast(uint32_t target, uint32_t skill) {
  ActionChar *a = QueueAction(25);
  a->payload[0] = target;
  a->payload[1] = skill;
  s_tie.set = false;
}
void CCharView::QueueUnequip(uint32_t slot) {
  QueueAction(27)->payload[0] = slot;
  s_tie.set = false;
}

// Completes one wait with this value for each call. The sideline is searched first because its
// actions left the queue earlier and are older than those still queued.
void CCharView::CompleteArrivalWait(uint32_t value) {
  for (ActionChar *a = m_actionSidelineQueue.Head(); a; a = m_actionSidelineQueue.Next(a))
    if (a->code == 12 && a->payload[0] == value) {
      CompleteAction(a);
      return;
    }
  for (ActionChar *a = m_actionQueue.Head(); a; a = m_actionQueue.Next(a))
    if (a->code == 12 && a->payload[0] == value) {
      CompleteAction(a);
      return;
    }
}

void CCharView::QueueAura(uint32_t auraId, bool on) {
  EffectChar *e = QueueEffect(0);
  e->payload[0] = auraId;
  e->payload[1] = on;
}
void CCharView::QueueUiNotice() {
  QueueEffect(1);
}
void CCharView::QueueNumberText(uint32_t number) {
  QueueEffect(4)->payload[0] = number;
}
void CCharView::QueueResultText(uint32_t kind, uint32_t number) {
  EffectChar *e = QueueEffect(5);
  e->payload[0] = kind;
  e->payload[1] = number;
}
void CCharView::QueueEvade(uint32_t source, uint32_t value) {
  EffectChar *e = QueueEffect(7);
  e->payload[0] = source;
  e->payload[1] = value;
}
void CCharView::QueueEffectAt(uint32_t source, uint32_t effectId) {
  EffectChar *e = QueueEffect(9);
  e->payload[0] = source;
  e->payload[1] = effectId;
}
void CCharView::QueueEffectAtPoint(const AgentPoint &point, uint32_t agent, uint32_t effectId,
                                   uint32_t seconds, uint32_t teamColour) {
  EffectChar *e = QueueEffect(10);
  e->payload[0] = agent;
  e->payload[1] = effectId;
  e->payload[2] = Bits(point.x);
  e->payload[3] = Bits(point.y);
  // The plane in the low half, then the lifetime (whole seconds, at most
  // 255) and the team colour, a byte each.
  e->payload[4] = ((uint32_t)point.plane & 0xFFFF) | (std::min(seconds, 255u) << 16) |
                  ((teamColour & 0xFF) << 24);
  // Without an action to wait for, the effect is shown at once, ahead of others in the queue.
  // ApplyEffect frees it, so it must not be used after this.
  if (!e->action)
    ApplyEffect(e);
}
void CCharView::QueueValueText(uint32_t value) {
  QueueEffect(13)->payload[0] = value;
}
// The shared record loses the amount now, while the visible one follows when the effect is played.
// The amount actually applied is stored in the effect, as it can only be known at this point.
void CCharView::QueueDamage(uint32_t source, float amount, uint32_t skill, uint32_t flags) {
  float applied = m_agent ? AvCharSharedDamage(m_agent, amount, flags) : 0;
  EffectChar *e = QueueEffect(2);
  // What the tying action was decides the impact sound.
  e->payload[5] = e->action ? e->action->code + 1 : 0;
  e->payload[0] = source;
  e->payload[1] = Bits(amount);
  e->payload[2] = Bits(applied);
  e->payload[3] = skill;
  e->payload[4] = flags;
}

void CCharView::SetTargetMark(uint32_t value) {
  // A mark still waiting in the queue is dropped first, so an old one cannot be shown after this
  // call. The loop must stop after the free, as the effect is no longer valid.
  for (EffectChar *e = m_effectQueue.Head(); e; e = m_effectQueue.Next(e))
    if (e->code == 3) {
      EffectCharFree(e);
      break;
    }
  // A new mark takes its turn in the effect queue; clearing it takes place at once.
  if (value) {
    QueueEffect(3)->payload[0] = value;
  } else {
    m_targetMark = 0;
    uint32_t payload[2] = {m_agent, 0};
    AvServ().broadcast(UI_MSG_CHAR_TARGET_MARK, payload);
  }
}

// Changes the shared record now and the visible one when the effect plays, whereas SetLevel
// changes both at once and broadcasts immediately.
void CCharView::QueueLevel(uint32_t level) {
  if (m_agent)
    AvCharSharedLevel(m_agent, level);
  QueueEffect(6)->payload[0] = level;
}

void CCharView::SetLevel(uint32_t level) {
  if (m_agent)
    AvCharSharedLevel(m_agent, level);
  m_dataVisible.level = (uint8_t)level;
  uint32_t payload[2] = {m_agent, level};
  AvServ().broadcast(UI_MSG_CHAR_LEVEL, payload);
}

void CCharView::QueueAgentKind(uint32_t kind) {
  QueueEffect(8)->payload[0] = kind;
}

void CCharView::QueueStatChange(uint32_t source, uint32_t stat, float amount, uint32_t skill,
                                uint32_t flags) {
  ASSERT(stat < AV_CHAR_STATS);
  float applied = m_agent ? AvCharSharedStatChange(m_agent, stat, amount, flags) : 0;
  EffectChar *e = QueueEffect(11);
  e->payload[0] = source;
  e->payload[1] = stat;
  e->payload[2] = Bits(amount);
  e->payload[3] = Bits(applied);
  e->payload[4] = skill;
  e->payload[5] = flags;
}

void CCharView::QueueStatSet(uint32_t stat, float fraction, float rate) {
  if (m_agent)
    AvCharSharedStatSet(m_agent, stat, fraction, rate);
  EffectChar *e = QueueEffect(12);
  e->payload[0] = stat;
  e->payload[1] = Bits(fraction);
  e->payload[2] = Bits(rate);
}

void CCharView::SetLocalFraction(uint32_t stat, float fraction) {
  ASSERT(stat < AV_CHAR_STATS);
  if (m_agent)
    AvGetCharData(m_agent)->stats[stat].localFraction = fraction;
  m_dataVisible.stats[stat].localFraction = fraction;
}

void CCharView::QueueMax(uint32_t stat, uint32_t max) {
  ASSERT(stat < AV_CHAR_STATS);
  if (m_agent)
    AvCharSharedMax(m_agent, stat, max);
  // A visible group without a maximum takes it immediately, so it does not stay at zero until the
  // effect is played.
  if (m_dataVisible.stats[stat].max == 0)
    m_dataVisible.stats[stat].max = max;
  EffectChar *e = QueueEffect(14);
  e->payload[0] = stat;
  e->payload[1] = max;
}

void CCharView::QueueLocalRate(uint32_t stat, float rate) {
  if (m_agent)
    AvCharSharedLocalRate(m_agent, stat, rate);
  EffectChar *e = QueueEffect(15);
  e->payload[0] = stat;
  e->payload[1] = Bits(rate);
}

void CCharView::QueueEnergy(uint32_t stat, float amount) {
  ASSERT_MSG(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
  if (m_agent)
    AvCharSharedStatChange(m_agent, stat, amount, 0);
  EffectChar *e = QueueEffect(16);
  e->payload[0] = stat;
  e->payload[1] = Bits(amount);
}

void CCharView::QueueStatus(uint32_t status) {
  if (m_agent)
    AvCharSharedStatus(m_agent, status);
  QueueEffect(17)->payload[0] = status;
}

void CCharView::QueueStatusChange(uint32_t status) {
  if (m_agent)
    AvCharSharedStatus(m_agent, status);
  QueueEffect(18)->payload[0] = status;
}

// Touches no shared record. Whether the character is dead is tested when the effect is played, not
// here.
void CCharView::QueueKnockdown(float seconds) {
  QueueEffect(19)->payload[0] = Bits(seconds);
}

void CCharView::SetProfessions(uint32_t primary, uint32_t secondary) {
  if (m_agent)
    AvCharSharedProfessions(m_agent, primary, secondary);
  m_dataVisible.primaryProfession = (uint8_t)primary;
  m_dataVisible.secondaryProfession = (uint8_t)secondary;
  uint32_t payload[3] = {m_agent, primary, secondary};
  AvServ().broadcast(UI_MSG_CHAR_PROFESSIONS, payload);
}

void CCharView::SetGuild(uint32_t guildId) {
  if (m_agent)
    AvGetCharData(m_agent)->guildId = (uint16_t)guildId;
  m_dataVisible.guildId = (uint16_t)guildId;
}

void CCharView::SetTeamColor(uint32_t colour) {
  if (m_agent)
    AvGetCharData(m_agent)->teamColor = (uint8_t)colour;
  m_dataVisible.teamColor = (uint8_t)colour;
}

void CCharView::SetPoseVariant(uint32_t variant) {
  if (m_agent)
    AvGetCharData(m_agent)->poseVariant = (uint8_t)variant;
  m_dataVisible.poseVariant = (uint8_t)variant;
}

//============================================================================
// Playing the queue
//============================================================================

uint32_t CCharView::ActionCount() const {
  uint32_t n = 0;
  for (ActionChar *a = m_actionQueue.Head(); a; a = m_actionQueue.Next(a))
    ++n;
  return n;
}

uint32_t CCharView::SidelineCount() const {
  uint32_t n = 0;
  for (ActionChar *a = m_actionSidelineQueue.Head(); a; a = m_actionSidelineQueue.Next(a))
    ++n;
  return n;
}

uint32_t CCharView::EffectCount() const {
  uint32_t n = 0;
  for (EffectChar *e = m_effectQueue.Head(); e; e = m_effectQueue.Next(e))
    ++n;
  return n;
}

// Takes the action out of the view's queue or sideline, the sequence queue and its trigger, then
// frees it. Effects still tied to it become free. Barrier callbacks may run before this returns,
// so callers must not use the action afterwards.
void CCharView::RemoveAction(ActionChar *action) {
  UnlinkLink(&action->queueLink);
  UnlinkLink(&action->sequenceLink);
  UnlinkLink(&action->triggerLink);
  AvCharFreeAction(action);
  RunBarriers();
}

// Finishes an action and brings the views of its effects up to date. The effects and their agents
// are copied first, because removing the action unties them and applying one may free another on
// the list.
void CCharView::CompleteAction(ActionChar *action) {
  // Its effects apply on their own views, each with the effects queued
  // before it there.
  TArray<EffectChar *> effects;
  for (EffectChar *e = action->effects.Head(); e; e = action->effects.Next(e))
    effects.Add(e);
  TArray<uint32_t> agents;
  for (uint32_t i = 0; i < effects.Count(); ++i)
    agents.Add(effects[i]->agent);
  RemoveAction(action);
  for (uint32_t i = 0; i < effects.Count(); ++i) {
    CCharView *view = ViewOf(agents[i]);
    if (!view)
      continue;
    // Still queued there unless an earlier round applied it.
    bool queued = false;
    // The effect may already be freed, so it is compared by address and not read. Its agent comes
    // from the copy for the same reason.
    for (EffectChar *e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
      if (e == effects[i]) {
        queued = true;
        break;
      }
    if (!queued)
      continue;
    // Order within a view is kept by applying everything ahead of the effect too. With A, B and C
    // queued and B tied to this action, A and B are applied and C stays.
    while (EffectChar *e = view->m_effectQueue.Head()) {
      bool last = e == effects[i];
      view->ApplyEffect(e);
      if (last)
        break;
    }
    view->RefreshShownFractions();
  }
}

// Moves an action from the queue to the sideline and hangs it on a trigger. It remains in the
// sequence queue, so barriers still wait for it.
void CCharView::WaitOn(ActionChar *action, uint32_t type) {
  CTrigger *t = FindPendingTrigger(type);
  // If the animation has no such moment pending, a trigger without delay is added, so the action
  // has something that will complete it.
  if (!t)
    t = AddTrigger(0, type, 0, nullptr);
  m_actionSidelineQueue.Link(action, LIST_LINK_BEFORE, nullptr);
  t->m_actions.Link(action, LIST_LINK_BEFORE, nullptr);
  EnterCombatStance();
  // Keeps RunActions from playing later actions until the moment has come or the congestion limit
  // has passed.
  m_animFlags |= CHAR_ANIM_PAUSED;
}

// Once an attack has paused the queue, the hits and impacts right behind it are hung on its
// moments; left in the queue they would be held back by that same pause. For codes 0, 1, 2 the
// first waits on the melee hit, the second on the impact, and 2 stops the loop.
void CCharView::ParkFollowing() {
  while (ActionChar *head = m_actionQueue.Head()) {
    uint32_t flags = ActionFlags(head->code);
    if (flags & ACTION_WAIT_HIT)
      WaitOn(head, flags & ACTION_WAIT_MELEE ? CHAR_TRIGGER_MELEE_HIT : CHAR_TRIGGER_HIT);
    else if (flags & ACTION_WAIT_IMPACT)
      WaitOn(head, CHAR_TRIGGER_IMPACT);
    else
      break;
  }
}

// Cancels what is left of an attack's timing. Triggers with waiting actions survive, since
// CancelOneTriggerOfType passes over them, so damage already tied to a hit is still applied.
void CCharView::EndAttack(bool skill) {
  if (!skill)
    Detach(CHAR_LINK_ARROW, 0);
  s_nextActivation = INF;
  if (!skill && (m_animFlags & 0x100))
    CancelOneTriggerOfType(CHAR_TRIGGER_ATTACK_START);
  for (uint32_t type : {CHAR_TRIGGER_PROJECTILE, CHAR_TRIGGER_SWING, CHAR_TRIGGER_MELEE_HIT,
                        CHAR_TRIGGER_HIT, CHAR_TRIGGER_IMPACT})
    CancelOneTriggerOfType(type);
  // Returns to idle or movement only if an animation of the attack is still showing; something
  // else that has replaced it is left to play.
  if (!skill && (m_animation == 35 || (m_animation >= 41 && m_animation <= 44)))
    PlayIdleOrMove();
  if (skill && m_animation == 45)
    PlayIdleOrMove();
}

// Starts one action. A case must either move the action to the sideline or remove it, or
// ProcessActions would meet the same head again.
void CCharView::ActOn(ActionChar *a) {
  switch (a->code) {
    case 0:
    case 17:
      WaitOn(a, CHAR_TRIGGER_MELEE_HIT);
      break;
    case 11:
    case 22:
      WaitOn(a, CHAR_TRIGGER_HIT);
      break;
    case 1:
    case 18:
      WaitOn(a, CHAR_TRIGGER_IMPACT);
      break;
    case 2:
    case 19: {
      bool skill = a->code == 19;
      // Copied before m_actionSkill is cleared below, as the message goes out with the skill that
      // ended.
      uint32_t payload[2] = {m_agent, m_actionSkill};
      EndAttack(skill);
      RemoveAction(a);
      if (skill)
        AvServ().broadcast(UI_MSG_CHAR_SKILL_END, payload);
      m_actionSkill = 0;
      m_attackStreak = 0;
      break;
    }
    case 3:
    case 21: {
      // The attack speed arrives with its own message; an attack before it
      // cannot be timed and is passed over.
      bool needsSpeed = a->code == 3 || !m_attackModifier;
      // Code 3 needs both the interval and the modifier. Code 21 with a modifier of 1 passes even
      // when the interval is 0; with a modifier of 0 it is dropped like the other.
      if (needsSpeed && (m_attackInterval == 0 || m_attackModifier == 0)) {
        LogMsg(2, u"ActionChar: attack of agent %u before its attack speed, ignored", m_agent);
        RemoveAction(a);
        break;
      }
      if (a->code == 3)
        Attack(a);
      else
        SkillAttack(a);
      // This pause makes ProcessActions stop after the attack and park the hits behind it.
      m_animFlags |= CHAR_ANIM_PAUSED;
      EnterCombatStance();
      RemoveAction(a);
      break;
    }
    case 5:
      Emote(a);
      RemoveAction(a);
      break;
    case 7:
    case 8: {
      // Without a model or a matching variant the gesture is dropped, and the queue moves on.
      int32_t index = m_model ? PickVariant(m_model, a->payload[0], 0) : SEQ_INDEX_UNDEFINED;
      if (index != SEQ_INDEX_UNDEFINED)
        SetAnimation(12, a->payload[0], index, INF);
      RemoveAction(a);
      break;
    }
    case 12: {
      CTrigger *t = nullptr;
      // Arrivals are told apart by value, so FindPendingTrigger, which compares only the type,
      // would not do here.
      for (CTrigger *p = m_triggerList.Head(); p; p = m_triggerList.Next(p))
        if (p->m_type == CHAR_TRIGGER_ARRIVAL && !p->m_fired && p->m_value == a->payload[0]) {
          t = p;
          break;
        }
      if (!t)
        t = AddTrigger(0, CHAR_TRIGGER_ARRIVAL, a->payload[0], nullptr);
      // Done by hand rather than through WaitOn, which would pause the queue and enter the combat
      // stance; actions behind this one go on playing.
      m_actionSidelineQueue.Link(a, LIST_LINK_BEFORE, nullptr);
      t->m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
      break;
    }
    case 13: {
      // Has to come before the event time is read, which looks at the sequence in m_seqIndex.
      if (Priority() < 0x50)
        PlayAnimation(33);
      float at = m_model ? SequenceEventTime(m_model, m_seqIndex, 1) : INF;
      if (at == INF)
        at = 0;
      // Event time is at normal speed, so it is divided by the playing speed: 0.6 seconds at scale
      // 1.5 gives 0.4. A missing event counts as 0, and a scale of 0 or less as 1.
      AddTrigger(at / (m_animScale > 0 ? m_animScale : 1.0f), CHAR_TRIGGER_PICK_UP, 0, nullptr);
      RemoveAction(a);
      break;
    }
    case 20:
      if (Priority() <= 0x110)
        PlayAnimation(40);
      RemoveAction(a);
      break;
    case 23: {
      s_nextActivation = INF;
      if (m_animFlags & 0x200)
        CancelOneTriggerOfType(CHAR_TRIGGER_SKILL_START);
      // A hit that has an action waiting on it is passed over and still completes.
      CancelOneTriggerOfType(CHAR_TRIGGER_HIT);
      if (m_animFlags & CHAR_ANIM_CASTING)
        PlayIdleOrMove();
      uint32_t payload[2] = {m_agent, m_actionSkill};
      AvServ().broadcast(UI_MSG_CHAR_SKILL_END, payload);
      RemoveAction(a);
      m_actionSkill = 0;
      m_attackStreak = 0;
      break;
    }
    case 24:
      s_nextActivation = Float(a->payload[0]);
      RemoveAction(a);
      break;
    case 25:
      SkillCast(a);
      RemoveAction(a);
      break;
    case 9:
      Equip(a->payload[0], a->payload[1]);
      RemoveAction(a);
      break;
    case 27:
      Unequip(a->payload[0]);
      RemoveAction(a);
      break;
    case 6:
      ClassGesture(a);
      RemoveAction(a);
      break;
    case 15:
      RemoveAction(a);
      break;
    default:
      // The action is not removed here, so a new code needs its own case above.
      ErrAssert("No valid case for switch variable 'action->code'", __FILE__, __LINE__);
      break;
  }
}

void CCharView::ProcessActions() {
  uint32_t loop = 0;
  while (ActionChar *head = m_actionQueue.Head()) {
    // A flood of events is played over several updates.
    if (loop++ >= CHAR_PROCESS_PASS) {
      LogMsg(2, u"ActionChar: more than %u actions in one pass, the rest waits", CHAR_PROCESS_PASS);
      break;
    }
    ActOn(head);
    // The action just started has to play out first. Those behind it that belong to its moments
    // are parked, and the rest stay queued.
    if (m_animFlags & CHAR_ANIM_PAUSED) {
      ParkFollowing();
      break;
    }
  }
}

void CCharView::RunActions() {
  ActionChar *head = m_actionQueue.Head();
  if (!head)
    return;
  float now = (float)TriggersGetClock();
  if (m_animFlags & CHAR_ANIM_PAUSED) {
    if (now - head->time <= WAIT_CONGESTION_SECONDS)
      return;
    LogMsg(2, u"ActionChar queue congestion");
    m_animFlags &= ~CHAR_ANIM_PAUSED;
  }
  if (now - head->time < CATCH_UP_SECONDS) {
    ProcessActions();
    return;
  }
  // Catching up: the moments of what is playing happen at once.
  while ((head = m_actionQueue.Head()) && now - head->time >= CATCH_UP_MIN_AGE) {
    uint32_t n = CountUnfired(m_triggerList);
    for (uint32_t i = 0; i < n; ++i) {
      // Searched from the front each time, because firing a trigger may add or remove others.
      CTrigger *t = FirstUnfired(m_triggerList);
      if (!t)
        break;
      TriggerFire(t);
    }
    ProcessActions();
    if (m_actionQueue.Head() == head)
      break;  // nothing moved it; the next update tries again
  }
}

void CCharView::ApplyFreeEffects() {
  bool any = false;
  while (EffectChar *e = m_effectQueue.Head()) {
    // Effects behind a tied one wait as well, so changes to a view appear in the order they were
    // queued.
    if (e->action)
      break;
    ApplyEffect(e);
    any = true;
  }
  // A view with an agent is refreshed even without effects, as its shared record can change
  // between calls.
  if (any || m_agent)
    RefreshShownFractions();
}

void CCharView::RefreshShownFractions() {
  if (!m_charData)
    return;
  // Shows the lower of the two values: a server fraction of 0.5 and a local one of 0.7 show as
  // 0.5.
  for (uint32_t s = 0; s < AV_CHAR_STATS; ++s)
    m_dataVisible.stats[s].localFraction = std::min(m_charData->stats[s].serverFraction,
                                                    m_charData->stats[s].localFraction);
}

// Plays one effect on the visible record and frees it. Changes to the shared record were made when
// the effect was queued, so they must not be repeated here.
void CCharView::ApplyEffect(EffectChar *e) {
  const uint32_t *p = e->payload;
  switch (e->code) {
    case 1: {
      struct {
        float a, b;
        uint32_t agent;
      } payload = {16.0f, 0.25f, m_agent};
      AvServ().broadcast(UI_MSG_CHAR_NOTICE, &payload);
      break;
    }
    case 2:
      // A blow from the server heals nothing: a positive amount is not damage.
      if (!(p[4] & 0x2) && Float(p[1]) > 0) {
        LogMsg(2, u"ActionChar: damage %g to agent %u is not a loss, ignored",
               (double)Float(p[1]), m_agent);
        break;
      }
      Damage(e);
      break;
    case 11:
      // The range is checked again because the preview skips the shared functions and their
      // asserts.
      if (p[1] < AV_CHAR_STATS)
        StatChange(e);
      break;
    case 3: {
      m_targetMark = (uint8_t)p[0];
      uint32_t payload[2] = {m_agent, p[0]};
      AvServ().broadcast(UI_MSG_CHAR_TARGET_MARK, payload);
      break;
    }
    case 6: {
      m_dataVisible.level = (uint8_t)p[0];
      uint32_t payload[2] = {m_agent, p[0]};
      AvServ().broadcast(UI_MSG_CHAR_LEVEL, payload);
      break;
    }
    case 4:
      SendFloatingText(2, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, p[0], 0), 0xFF00FF00,
                       8, 0);
      break;
    case 5: {
      static const uint32_t COLOURS[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
      SendFloatingText(2, TextEncodeIdArgs(TEXT_RESULT, TEXT_PARAM_NUM_FIRST, p[1], 0),
                       p[0] < 4 ? COLOURS[p[0]] : 0xFFFFFFFF, 8, 0);
      break;
    }
    case 7: {
      EnterCombatStance();
      // Both sides enter the combat stance. The source may be 0, the character itself or an agent
      // without a view, and then only this view does.
      if (p[0] && p[0] != m_agent)
        if (CCharView *attacker = AvFindCharView(p[0]))
          attacker->EnterCombatStance();
      // What the controlled character's blow met.
      if (p[0] && p[0] == ManagerGetControlledAgent()) {
        static const uint32_t TEXTS[5] = {471, 473, 475, 476, 478};
        // A value of 3 picks text 476, and anything from 5 up falls back to 480.
        SendFloatingEvent(TextEncodeId(p[1] < 5 ? TEXTS[p[1]] : 480), 0xFFFFFF00, 9, 2);
      }
      break;
    }
    case 8:
      m_agentKind = (uint8_t)p[0];
      AvCharServ().selectRefreshAgent(m_agent);
      break;
    case 10:
      ShowEffectAtPoint(p);
      break;
    case 12:
      if (p[0] < AV_CHAR_STATS) {
        m_dataVisible.stats[p[0]].serverFraction = Float(p[1]);
        m_dataVisible.stats[p[0]].serverRate = Float(p[2]);
      }
      break;
    case 13:
      SendFloatingValue(p[0], 0, 0);
      break;
    case 14:
      if (p[0] < AV_CHAR_STATS) {
        StatGroup &g = m_dataVisible.stats[p[0]];
        if (m_dataVisible.status & CHAR_STATUS_DEAD)
          g.max = p[1];
        else
          StatGroupSetMax(&g, p[1]);
        if (AvCharServ().mapKind() == 0)
          g.localFraction = 1.0f;
      }
      break;
    case 15:
      if (p[0] < AV_CHAR_STATS)
        m_dataVisible.stats[p[0]].localRate = Float(p[1]);
      break;
    case 16:
      if (p[0] < AV_CHAR_STATS)
        StatGroupApply(&m_dataVisible.stats[p[0]], Float(p[1]));
      break;
    case 17:
    case 18:
      if (m_agent)
        StatusChanged(m_dataVisible.status, p[0]);
      break;
    case 19:
      if (!(m_viewFlags & CHAR_VIEW_DEAD))
        Knockdown(Float(p[0]));
      break;
    default:
      // Auras, texts and effect models are shown by the attachments.
      break;
  }
  // Every case must get here by break. Callers loop on the head of the queue, and an effect left
  // in place would keep them looping.
  EffectCharFree(e);
}

void CCharView::ShowEffectAtPoint(const uint32_t *p) {
  const char16_t *file = AvCharServ().effectFile(p[1]);
  if (!file)
    return;
  // Undoes the packing of QueueEffectAtPoint: 0x03FF0002 gives plane 2, 255 seconds and colour 3.
  // Colour 0 leaves the model without a team colour.
  int32_t plane = (int32_t)(p[4] & 0xFFFF);
  float x = Float(p[2]), y = Float(p[3]);
  const float position[3] = {x, y, AvServ().mapGetAltitude(x, y, plane)};
  uint32_t seconds = (p[4] >> 16) & 0xFF;
  uint32_t colour = p[4] >> 24;
  Ghost *ghost = GhostCreateFromFile(file, 0, (float)seconds, position, GHOST_FLAG_LOAD_FILE);
  if (ghost && colour)
    GhostSetTeamColor(ghost, colour);
}

void CCharView::ClearActionState() {
  m_animFlags &= ~CHAR_ANIM_PAUSED;
}

// Brings the view to rest at once: pending moments are fired or cancelled, queued actions started,
// and whatever remains is completed so that its effects still apply.
void CCharView::FlushQueues() {
  if (!(m_animFlags & CHAR_ANIM_PAUSED))
    ProcessActions();
  for (uint32_t round = 0; round < FLUSH_ROUNDS; ++round) {
    if (!FirstUnfired(m_triggerList) && !m_actionQueue.Head())
      break;
    uint32_t n = CountUnfired(m_triggerList);
    for (uint32_t i = 0; i < n; ++i) {
      CTrigger *t = FirstUnfired(m_triggerList);
      if (!t)
        break;
      if (TriggerFlushFires(t->m_type))
        TriggerFire(t);
      else
        TriggerCancel(t);
    }
    ProcessActions();
    // Nothing left to fire would free the wait.
    if (!FirstUnfired(m_triggerList))
      ClearActionState();
  }
  while (CTrigger *t = FirstUnfired(m_triggerList)) {
    if (TriggerFlushFires(t->m_type) && !t->m_actions.Head())
      TriggerFire(t);
    else
      break;
  }
  // The sideline goes first, since its actions were queued before those still waiting in the
  // queue.
  while (ActionChar *a = m_actionSidelineQueue.Head())
    CompleteAction(a);
  while (ActionChar *a = m_actionQueue.Head())
    CompleteAction(a);
  CTrigger *next;
  for (CTrigger *t = m_triggerList.Head(); t; t = next) {
    next = m_triggerList.Next(t);
    if (!t->m_fired)
      TriggerCancel(t);
  }
  // With no trigger left pending, the flags of their types have to go too, or later code would
  // believe one is still coming.
  m_animFlags &= ~(CHAR_ANIM_PAUSED | 0x40 | 0x80 | 0x100 | 0x200);
}

void CCharView::Shutdown() {
  // Applies even effects tied to unfinished actions. The flush that follows can still apply
  // effects on other views through the actions it completes.
  while (EffectChar *e = m_effectQueue.Head())
    ApplyEffect(e);
  FlushQueues();
}

//============================================================================
// The module
//============================================================================

CCharView *AvCharPreview() {
  return s_preview;
}

void AvRunAfterSequences(void (*callback)()) {
  TList<ActionChar> &q = SequenceQueue();
  // With nothing to wait for, a barrier would sit in the queue until some later action was
  // removed, so the callback runs now.
  if (!q.Head()) {
    callback();
    return;
  }
  ActionChar *barrier = ActionCharAlloc();
  barrier->code = ACTION_BARRIER;
  memcpy(barrier->payload, &callback, sizeof(callback));
  q.Link(barrier, LIST_LINK_BEFORE, nullptr);
}

// Reading resets the value, so one activation time serves one caller; INF means none was set.
float AvCharTakeNextActivation() {
  float seconds = s_nextActivation;
  s_nextActivation = INF;
  return seconds;
}

bool AvSequenceQueueStalled() {
  ActionChar *head = SequenceQueue().Head();
  float now = (float)TriggersGetClock();
  // Nothing counts as stalled during the first 30 seconds of the clock. At 40, a head queued at 34
  // is 6 seconds old and counts; sidelined actions do too, as they stay in this queue.
  return head && now > STALL_GRACE && now - head->time > STALL_SECONDS;
}

// Counts sidelined actions and barriers as well as those still waiting to start.
uint32_t AvSequenceQueueCount() {
  uint32_t n = 0;
  TList<ActionChar> &q = SequenceQueue();
  for (ActionChar *a = q.Head(); a; a = q.Next(a))
    ++n;
  return n;
}

namespace {

AvServices s_services;

void CharAdvanceShared(float elapsed) {
  AvCharDataAdvanceAll(elapsed);
}
void CharPreviewShutdown() {
  if (s_preview)
    s_preview->Shutdown();
}
void CharSetControlled(CAgentView *view, bool controlled) {
  // Views that are not characters are ignored.
  if (CCharView *c = dynamic_cast<CCharView *>(view))
    c->SetControlled(controlled);
}

}  // namespace

void AvCharModuleInit() {
  // Starts from the current table so that entries not set below keep their functions. The copy is
  // static because the address handed to AvSetServices must outlive this call.
  s_services = AvServ();
  s_services.charAdvanceShared = CharAdvanceShared;
  s_services.charQueueCongested = AvSequenceQueueStalled;
  s_services.charPreviewShutdown = CharPreviewShutdown;
  s_services.charSetControlled = CharSetControlled;
  s_services.charAdvancePointer = AvCharAdvancePointer;
  AvSetServices(&s_services);
  SequenceRegisterModelFallbacks();
  if (!s_preview)
    s_preview = new CCharView(0, 0, 0, 0);
}

void AvCharModuleShutdown() {
  delete s_preview;
  // Cleared before the queue is emptied, so ViewOf and the preview callback find no view instead
  // of a deleted one.
  s_preview = nullptr;
  TList<ActionChar> &q = SequenceQueue();
  // Leftover actions are freed unplayed. RunBarriers is not called, so callbacks still waiting in
  // the queue do not run.
  while (ActionChar *a = q.Head())
    AvCharFreeAction(a);
  AvCharDataFreeAll();
  // Resets the marks shared by the views, so nothing queued before the shutdown affects the next
  // start.
  s_markedAttack = false;
  s_tie = TieMark();
  s_nextActivation = INF;
}
