// Combat on the character view: attacks and skills timed so that their hit
// lands when the server's attack speed says, skill casts, emotes, damage
// numbers, hit flashes and reactions, status changes and knockdowns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avutil.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Turns action and effect payloads into animations and timed triggers on a CCharView. Attack and
// SkillAttack choose a sequence and an interval, then share AttackTiming, while SkillCast
// schedules its own preparation and release. The triggers carry state forward in one value word
// and one object word, so sequences, durations and victims are packed into them. A melee reaction
// may run ahead of its damage; it then marks the damage payload so that Damage does not react
// twice, and hands the victim to the pending impact trigger. Dance ghosts live in a list shared by
// all views and tied to them by agent id.
constexpr float COMBAT_INF = std::numeric_limits<float>::infinity();
constexpr float HIT_FLASH_SECONDS = 0.15f;
constexpr uint32_t DANCE_SEQUENCE = 0x43394F1D;
constexpr uint32_t UI_MSG_CHAR_SKILL_TIMING = 0x10000027;  // {agent, skill, hit, duration}
constexpr uint32_t UI_MSG_CHAR_NUMBER = 0x1000000B;        // {-number, skill}
constexpr uint32_t UI_MSG_CHAR_HIDDEN_NUMBER = 0x1000001F; // {colour, 1}
constexpr uint32_t SKILL_TYPE_ATTACK = 14;
constexpr uint32_t SKILL_TYPE_RITUAL = 27;
// Highest effect index accepted; both skill paths test 1 to 2076 inclusive, so index 0 starts no
// effect.
constexpr uint32_t SKILL_EFFECT_COUNT = 2076;
constexpr uint32_t SKILL_EFFECT_ATTACK = 620;
constexpr uint32_t SKILL_EFFECT_SHORT = 1587;
constexpr uint32_t SKILL_EFFECT_LONG = 1588;
constexpr uint32_t COLOUR_GAIN = 0xFF00FFFF;
constexpr uint32_t COLOUR_FRIEND = 0xFFFF8080;
constexpr uint32_t COLOUR_FOE = 0xFFFFFF00;

// Action payloads and trigger values are 32-bit words, so floats travel as raw bits. Copying the
// bytes keeps fractions that an integer cast would drop, and avoids the undefined behaviour of
// reading through a cast pointer.
uint32_t FloatBits(float v) {
  uint32_t u;
  memcpy(&u, &v, sizeof(u));
  return u;
}

float BitsFloat(uint32_t u) {
  float v;
  memcpy(&v, &u, sizeof(v));
  return v;
}

// A sequence carried by a trigger: the animation in the top byte, the index
// below it; the id in the trigger's object word.
uint32_t PackSequence(uint32_t animation, int32_t index) {
  // Animation 45 with index 3 becomes 0x2D000003. A real index must stay below 0xFFFFFF, because
  // UnpackSequence reads that value as undefined, and the animation must fit in eight bits.
  return (animation << 24) | ((uint32_t)index & 0xFFFFFF);
}

void UnpackSequence(uint32_t value, uint32_t *animation, int32_t *index) {
  *animation = value >> 24;
  uint32_t low = value & 0xFFFFFF;
  *index = low == 0xFFFFFF ? SEQ_INDEX_UNDEFINED : (int32_t)low;
}

void SendSkillTiming(uint32_t agent, uint32_t skill, float hit, float duration) {
  // Receivers get only an address, so the field order is the message layout. The struct lives on
  // this stack frame and is gone once the broadcast returns.
  struct {
    uint32_t agent, skill;
    float hit, duration;
  } payload = {agent, skill, hit, duration};
  AvServ().broadcast(UI_MSG_CHAR_SKILL_TIMING, &payload);
}

// Accepts null, so callers can pass the result of a view lookup without testing it first.
bool IsControlled(const CCharView *view) {
  return view && (view->m_viewFlags & CHAR_VIEW_CONTROLLED);
}

}  // namespace

//============================================================================
// Attacks
//============================================================================

void CCharView::AttackTiming(uint32_t animation, uint32_t sequenceId, int32_t index, bool marked,
                             float interval, uint32_t e, uint32_t f, ActionChar *action) {
  // Event times are seconds from the start of the unscaled sequence, with infinity for an event
  // that is absent. The tiny substitute for a missing hit keeps the division t / hit below finite.
  float hit = m_model ? SequenceEventTime(m_model, index, 1) : COMBAT_INF;
  if (hit == COMBAT_INF)
    hit = 0.001f;
  float release = COMBAT_INF;
  if (m_mainType == 5 || m_mainType == 28) {
    // For main types 5 and 28 the caller's f replaces whatever payload[4] held; the callers copy
    // it into m_attackStreak after this returns, and LaunchProjectile passes that on.
    action->payload[4] = f;
    if (m_mainType == 5 && m_model)
      release = SequenceEventTime(m_model, index, 19);
  }
  // The hit moment within the interval. Callers lengthen a marked interval by 1.25, and 1.25 * 0.4
  // equals 0.5, so a marked blow lands at the same moment as a plain one and only the time after
  // it grows.
  float t = marked ? interval * 0.4f : interval * 0.5f;
  float end = m_model ? SequenceEventTime(m_model, index, 21) : COMBAT_INF;
  if (end == COMBAT_INF && marked)
    end = t + 0.3f * interval;
  // More than 0.05 s to spare means waiting instead of slowing the sequence down. With t = 1.0 and
  // hit = 0.6, animation 35 fills 0.4 s and the sequence then runs at normal speed. Smaller gaps
  // go to the scaling branch.
  if (hit + 0.05f < t) {
    // The sequence starts late, so that its hit lands at t.
    float d = t - hit;
    // Adding to infinity leaves infinity, so an absent release event stays absent and gets no
    // trigger below.
    release += d;
    end += d;
    PlayAnimationFor(35, d);
    CTrigger *start = AddTrigger(d, CHAR_TRIGGER_ATTACK_START, PackSequence(animation, index),
                                 (void *)(uintptr_t)sequenceId);
    (void)start;
  } else {
    // The whole sequence is scaled so that its hit falls on t: with hit = 1.25 and t = 1.0, s is
    // 0.8 and a length of 2.0 plays in 1.6 s. The later events need the same factor to stay in
    // step with the picture.
    float s = t / hit;
    float length = m_model ? SequenceLength(m_model, index) : 1.0f;
    SetAnimation(animation, sequenceId, index, length * s);
    release *= s;
    end *= s;
    if (e && GetOpacity() != 0)
      WeaponStreak(e, t);
  }
  // Very fast attacks can put these lead times before now, so they are clamped to zero. For t =
  // 0.08 the swing fires at 0 and the melee hit at 0.03.
  AddTrigger(std::max(t - 0.1f, 0.0f), CHAR_TRIGGER_SWING, 0, nullptr);
  AddTrigger(std::max(t - 0.05f, 0.0f), CHAR_TRIGGER_MELEE_HIT, 0, nullptr);
  AddTrigger(t, CHAR_TRIGGER_HIT, 0, nullptr);
  if (release != COMBAT_INF)
    AddTrigger(release, CHAR_TRIGGER_PROJECTILE, 0, nullptr);
  if (end != COMBAT_INF) {
    AddTrigger(std::max(end - 0.05f, 0.0f), CHAR_TRIGGER_SWING, 0, nullptr);
    // MeleeHitReaction looks for this trigger and writes the victim into its value, which starts
    // as 0. Without an end time there is no impact trigger and so no second reaction.
    AddTrigger(end, CHAR_TRIGGER_IMPACT, 0, nullptr);
  }
}

// Payload[0] is the target, [2] and [3] choose the animation, and [4] is an output holding the
// streak. A mark wins over payload[2], which wins over the chain flag.
void CCharView::Attack(ActionChar *a) {
  bool marked = a->payload[3] != 0;
  uint32_t animation = marked            ? 42
                       : a->payload[2]   ? 43
                       : (m_animFlags & CHAR_ANIM_ATTACK_CHAIN) ? 44
                                         : 41;
  uint32_t id = SEQ_NONE;
  int32_t index = SEQ_INDEX_UNDEFINED;
  AvAnimData *data = m_animDataOverride ? m_animDataOverride : m_animData;
  if (!data || !FindAnimationSequence(data, m_weaponClass, animation, &id, &index))
    index = SEQ_INDEX_UNDEFINED;
  float interval = m_attackInterval * m_attackModifier * (marked ? 1.25f : 1.0f);
  uint32_t e = 1, f = 2;
  // Cleared first because the branches below and AttackTiming write it only for certain weapon
  // types; otherwise the value that came with the action would end up in m_attackStreak.
  a->payload[4] = 0;
  if (((m_dataVisible.status >> 24) & 0x7F) == 2) {
    if (m_mainType == 36) {
      e = f = 10;
      a->payload[4] = 10;
    } else {
      e = m_mainType == 27 ? 10 : m_mainType == 35 ? 9 : m_mainType == 15 ? 11 : 1;
    }
  }
  // An interval of 2.0 with modifier 0.5 gives 1.0 here, so the blow lands at 0.5 s; marked, the
  // interval is 1.25 and the blow still lands at 0.5 s.
  AttackTiming(animation, id, index, marked, interval, e, f, a);
  m_attackStreak = (uint8_t)a->payload[4];
  if (CCharView *target = AvFindCharView(a->payload[0]))
    if (target != this)
      target->EnterCombatStance();
}

// Skills that are not of the attack type get only their effects and a timing message here; no
// animation and no triggers. For attack skills the rest follows Attack, but the skill's own
// sequence and streak replace the weapon's.
void CCharView::SkillAttack(ActionChar *a) {
  uint32_t skill = a->payload[2];
  bool marked = a->payload[3] != 0;
  m_actionSkill = (uint16_t)skill;
  AvSkillInfo info = {};
  AvApiServ().skillGet(skill, &info);
  const AvApiServices &s = AvApiServ();
  float activation = info.activation;
  if (info.type == SKILL_TYPE_RITUAL)
    StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL,
                                       activation < 1.5f ? SKILL_EFFECT_SHORT : SKILL_EFFECT_LONG),
                  0);
  if (info.effectIndex >= 1 && info.effectIndex <= SKILL_EFFECT_COUNT)
    StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL, info.effectIndex), 0);
  if (info.type != SKILL_TYPE_ATTACK) {
    SendSkillTiming(m_agent, skill, activation, activation);
    return;
  }
  StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL, SKILL_EFFECT_ATTACK), 0);
  uint32_t animation = marked ? 42 : 41;
  uint32_t id = SEQ_NONE;
  int32_t index = SEQ_INDEX_UNDEFINED;
  AvAnimData *data = m_animDataOverride ? m_animDataOverride : m_animData;
  bool own = false;
  // The first non-zero base that the animation data has for this weapon class wins, and its base
  // id is kept as the sequence id. When none is found, the ordinary attack animation 41 or 42 is
  // looked up instead.
  for (uint32_t base : info.sequenceBase) {
    uint32_t first;
    if (base && data && FindAnimationBase(data, m_weaponClass, base, &first)) {
      animation = 45;
      index = (int32_t)first;
      id = base;
      own = true;
      break;
    }
  }
  if (!own && (!data || !FindAnimationSequence(data, m_weaponClass, animation, &id, &index)))
    index = SEQ_INDEX_UNDEFINED;
  // An activation of zero means that the skill takes the character's normal attack interval.
  float base = activation != 0 ? activation : m_attackInterval;
  float interval = base * m_attackModifier * (marked ? 1.25f : 1.0f);
  uint32_t e = info.streak;
  a->payload[4] = info.streak;
  AttackTiming(animation, id, index, marked, interval, e, e ? e : 2, a);
  m_attackStreak = (uint8_t)a->payload[4];
  if (CCharView *target = AvFindCharView(a->payload[0]))
    if (target != this)
      target->EnterCombatStance();
  // The hit time repeats the formula in AttackTiming; change both together, or the message will
  // disagree with the triggers.
  SendSkillTiming(m_agent, skill, marked ? interval * 0.4f : interval * 0.5f, interval);
}

// Works back from the activation time: a preparation plays until the release sequence can start
// with its hit on the activation moment. The hit trigger is set at the activation time whichever
// sequence is found.
void CCharView::SkillCast(ActionChar *a) {
  uint32_t target = a->payload[0];
  uint32_t skill = a->payload[1];
  m_actionSkill = (uint16_t)skill;
  AvSkillInfo info = {};
  const AvApiServices &s = AvApiServ();
  s.skillGet(skill, &info);
  float activation = info.activation;
  // Infinity means that no override is waiting. It must be applied before the ritual effect is
  // chosen and before any timing is computed, since all of them depend on the activation.
  float override = AvCharTakeNextActivation();
  if (override != COMBAT_INF)
    activation = override;
  if (info.type == SKILL_TYPE_RITUAL)
    StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL,
                                       activation < 1.5f ? SKILL_EFFECT_SHORT : SKILL_EFFECT_LONG),
                  0);
  if (info.type == SKILL_TYPE_ATTACK)
    StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL, SKILL_EFFECT_ATTACK), 0);
  if (info.effectIndex >= 1 && info.effectIndex <= SKILL_EFFECT_COUNT)
    StartEffectAt(0, s.effectModelFile(AV_EFFECT_SKILL, info.effectIndex), 0);
  // Too short for any animation: only the hit trigger and the timing message are produced.
  if (activation < 0.1f) {
    AddTrigger(activation, CHAR_TRIGGER_HIT, 0, nullptr);
    SendSkillTiming(m_agent, skill, activation, activation);
    return;
  }
  bool self = !target || target == m_agent;
  uint32_t release, preparation;
  if (info.flags & 0x100) {
    release = info.type == 22 ? 46 : 47;
    preparation = info.type == 22 ? 38 : 39;
  } else {
    // Longer casts use different releases: up to 0.667 s it is 52 for any target, up to 1.5 s it
    // is 50 or 51, beyond that 48 or 49. The lower number of each pair is for casting on oneself,
    // which includes having no target.
    if (activation <= 0.667f)
      release = 52;
    else if (activation <= 1.5f)
      release = self ? 50 : 51;
    else
      release = self ? 48 : 49;
    preparation = self ? 36 : 37;
  }
  uint32_t id = SEQ_NONE;
  int32_t index = SEQ_INDEX_UNDEFINED;
  AvAnimData *data = m_animDataOverride ? m_animDataOverride : m_animData;
  bool own = false;
  for (uint32_t base : info.sequenceBase) {
    uint32_t first;
    if (base && data && FindAnimationBase(data, m_weaponClass, base, &first)) {
      index = (int32_t)first;
      id = base;
      own = true;
      break;
    }
  }
  if (!own && (!data || !FindAnimationSequence(data, m_weaponClass, release, &id, &index)))
    index = SEQ_INDEX_UNDEFINED;
  // A missing hit event counts as a hit at the very start, so the preparation then fills the whole
  // activation and the release begins when it ends.
  float hit = m_model ? SequenceEventTime(m_model, index, 1) : COMBAT_INF;
  if (hit == COMBAT_INF)
    hit = 0;
  // With activation 2.0 and hit 0.5 the release starts at 1.5 s and hits at 2.0 s. With activation
  // 1.0, hit 1.25 and length 2.0 it starts at once, squeezed to 1.6 s, and hits at 1.0 s.
  if (activation - hit > 0.1f) {
    PlayAnimation(preparation);
    AddTrigger(activation - hit, CHAR_TRIGGER_SKILL_START, PackSequence(release, index),
               (void *)(uintptr_t)id);
  } else {
    float length = m_model ? SequenceLength(m_model, index) : 1.0f;
    // A sequence without a hit moment plays at its own pace.
    SetAnimation(release, id, index, hit > 0 ? length * activation / hit : COMBAT_INF);
  }
  AddTrigger(activation, CHAR_TRIGGER_HIT, 0, nullptr);
  SendSkillTiming(m_agent, skill, activation, activation);
}

namespace {

// Dance ghosts attached to characters, by agent.
struct Dancer {
  uint32_t agent;
  Ghost *ghost;
};
// Holds at most one entry per agent as long as CHAR_VIEW_DANCE and the list change together: Emote
// adds an entry only when the flag is clear and sets it afterwards.
TArray<Dancer> s_dancers;

// Also the ghost's destroy callback, so the entry goes when the ghost is destroyed elsewhere. The
// view may already be gone, in which case only the entry is removed.
void DancerGone(Ghost *ghost) {
  for (uint32_t i = 0; i < s_dancers.Count(); ++i)
    if (s_dancers[i].ghost == ghost) {
      if (CCharView *view = AvFindCharView(s_dancers[i].agent))
        view->m_viewFlags &= ~CHAR_VIEW_DANCE;
      // The last entry fills the gap, so order is not kept and indices held across this call
      // become stale.
      s_dancers[i] = s_dancers[s_dancers.Count() - 1];
      s_dancers.SetCount(s_dancers.Count() - 1);
      return;
    }
}

// The entry is removed and the callback cleared before the ghost is destroyed, so destruction does
// not come back into DancerGone. The pointer is copied first because the array slot is
// overwritten.
void RemoveDancer(uint32_t agent) {
  for (uint32_t i = 0; i < s_dancers.Count(); ++i)
    if (s_dancers[i].agent == agent) {
      Ghost *ghost = s_dancers[i].ghost;
      DancerGone(ghost);
      ghost->destroyCallback = nullptr;
      GhostDestroy(ghost);
      return;
    }
}

}  // namespace

uint32_t CCharView::ShownProfession() const {
  uint32_t p = m_dataVisible.primaryProfession;
  // Only classes with one of these flag bits fall back to their class profession; for others the
  // result stays 0, and callers must accept that.
  if (!p && (AvCharServ().classFlags(m_classId) & 0x2030))
    p = AvApiServ().classProfession(m_classId);
  return p;
}

// Flag 0x10 selects animation 13 instead of 12, and 0x8 then makes a repeat of the running
// sequence a no-op. Without 0x8 an earlier dancer is removed first, which also clears the flag
// that would stop a new one being made.
void CCharView::Emote(ActionChar *a) {
  uint32_t sequence = a->payload[0];
  uint32_t flags = a->payload[1];
  uint32_t variant = a->payload[2];
  if (Priority() > 0x20)
    return;
  uint32_t animation = 12;
  if (flags & 0x10) {
    animation = 13;
    if (!(flags & 0x8))
      m_viewFlags |= CHAR_VIEW_SEQ_FLAGS;
    else if (sequence == m_seqId && m_animation == 13)
      return;
  }
  if (!(flags & 0x8) && (m_viewFlags & CHAR_VIEW_DANCE))
    RemoveDancer(m_agent);
  const AvApiServices &s = AvApiServ();
  uint32_t p = ShownProfession();
  uint32_t q = s.classProfession(m_classId);
  uint32_t sex = s.classSex(m_classId) == 1;
  bool transformed = m_transformClassId != 0;
  if (sequence == DANCE_SEQUENCE && (flags & 0x2) && (p == 7 || p == 8) && !transformed) {
    if (!(m_viewFlags & CHAR_VIEW_DANCE)) {
      if (q == 7 || q == 8) {
        // Files come in pairs per profession, with sex 1 second: profession 7 gives 14 or 15, and
        // 8 gives 16 or 17.
        const char16_t *file = s.effectModelFile(AV_EFFECT_DANCER, q * 2 + sex);
        Ghost *dancer = file ? GhostCreateFromFile(file, DANCE_SEQUENCE, COMBAT_INF, m_position,
                                                   GHOST_FLAG_LOAD_FILE)
                             : nullptr;
        ASSERT_MSG(!file || dancer, "dancer");
        if (dancer) {
          GhostFollowAgent(dancer, m_agent);
          GhostSetFacing(dancer, m_facing);
          dancer->destroyCallback = DancerGone;
          s_dancers.Add(Dancer{m_agent, dancer});
          m_viewFlags |= CHAR_VIEW_DANCE;
        }
      } else {
        // The shown profession may be 7 or 8 while the class itself is not; no dancer file is
        // requested then, and another sequence replaces the dance.
        sequence = 0x31939CBB;
      }
    }
  } else if (sequence == DANCE_SEQUENCE) {
    if ((flags & 0x4) && (p == 9 || p == 10) && !transformed &&
        !(m_viewFlags & CHAR_VIEW_EMOTE_PROPS) && (q == 9 || q == 10)) {
      Attach(CHAR_LINK_AURA, 0, s.effectModelFile(AV_EFFECT_PROFESSION_PROP, q), 1.0f, 3);
      m_viewFlags |= CHAR_VIEW_EMOTE_PROPS;
    } else {
      sequence = 0x31939CBB;
    }
  }
  // Tested after the replacements above, so a dance that was replaced can still bring the prop.
  // The aura and the prop share one view flag, so neither is attached while the other's flag is
  // set.
  if ((flags & 0x1) && sequence != DANCE_SEQUENCE && !transformed &&
      !(m_viewFlags & CHAR_VIEW_EMOTE_PROPS)) {
    Attach(CHAR_LINK_EMOTE_PROP, 0, s.effectModelFile(AV_EFFECT_EMOTE_PROP, q), 1.0f, 3);
    m_viewFlags |= CHAR_VIEW_EMOTE_PROPS;
  }
  int32_t index = m_model ? PickVariant(m_model, sequence, variant) : SEQ_INDEX_UNDEFINED;
  // The model has no such sequence: a dead character goes to animation 61 instead of standing up
  // into idle.
  if (index == SEQ_INDEX_UNDEFINED) {
    if (m_viewFlags & CHAR_VIEW_DEAD)
      PlayAnimation(61);
    else
      PlayIdleOrMove();
    return;
  }
  SetAnimation(animation, sequence, index, COMBAT_INF);
}

void CCharView::ClassGesture(ActionChar *) {
  static const uint32_t GESTURES[11][2] = {
      {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013},
      {0x4EF90442, 0x51A96BA6}, {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742},
      {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742}, {0x3730E015, 0x3730E015},
      {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2},
  };
  const AvApiServices &s = AvApiServ();
  uint32_t q = s.classProfession(m_classId);
  // Professions above 10 use row 0, which keeps the lookup inside the eleven rows. The first
  // column is for sex 1.
  const uint32_t *row = GESTURES[q <= 10 ? q : 0];
  uint32_t sequence = row[s.classSex(m_classId) == 1 ? 0 : 1];
  int32_t index = m_model ? PickVariant(m_model, sequence, 0) : SEQ_INDEX_UNDEFINED;
  if (index != SEQ_INDEX_UNDEFINED)
    SetAnimation(12, sequence, index, COMBAT_INF);
}

void CCharView::Footfall(uint32_t foot) {
  const AvApiServices &s = AvApiServ();
  bool controlled = (m_viewFlags & CHAR_VIEW_CONTROLLED) != 0;
  uint32_t kind;
  // Water outranks the map surface, and deep water outranks shallow, except on mission 677 where
  // the surface is always asked for.
  if ((m_viewFlags & (CHAR_VIEW_IN_WATER | CHAR_VIEW_DEEP_WATER)) && s.missionId() != 677)
    kind = (m_viewFlags & CHAR_VIEW_DEEP_WATER) ? 36 : 32;
  else
    kind = s.mapSurfaceType(m_position[0], m_position[1], m_plane);
  if (controlled && (kind == 4 || kind == 44 || kind == 24 || kind == 48)) {
    // Places the effect where the character will be 0.06 s from now at its current velocity.
    const float point[3] = {m_position[0] + m_velocity[0] * 0.06f,
                            m_position[1] + m_velocity[1] * 0.06f, m_position[2]};
    StartEffectModel(s.effectModelFile(AV_EFFECT_FOOTFALL, kind), 8, 0, point, 0);
  }
  // Done after the effect test, so an unknown surface gets a footstep sound but no step effect.
  // Sounds are indexed by kind / 4: the defaults 4 and 12 become 1 and 3, deep water 36 becomes 9.
  if (kind == 0)
    kind = m_plane == 0 ? 4 : 12;
  s.tileSoundPlay(m_model, foot, ShownProfession(), kind / 4, m_position, controlled);
  s.stateSoundPlay(ArmourSoundFlags(3) | ArmourSoundFlags(2), m_position, controlled);
  float point[3];
  if (!m_model || !AvGetActionPoint(m_model, foot ? 0x5F19F6F2 : 0x0932A411, point))
    memcpy(point, m_position, sizeof(point));
  uint32_t print = (m_viewFlags & 0x200) ? foot : foot ? 3 : 2;
  s.footprintAdd(point, m_plane, m_facing, m_scale, print);
}

// Payload[1] is the flight time and [3] and [4] are the destination, all as float bits; [5] is the
// plane of the destination. The start falls back to another body point when the model lacks the
// first one.
void CCharView::LaunchProjectile(ActionChar *a) {
  const AvApiServices &s = AvApiServ();
  uint32_t target = a->payload[0];
  float flight = BitsFloat(a->payload[1]);
  uint32_t effect = a->payload[2];
  float start[3];
  float probe[3];
  bool own = m_model && AvGetActionPoint(m_model, 0xAFF10225, probe);
  GetBodyPoint(own ? 0xAFF10225 : 0x5F19EA9B, start);
  // Never from under the ground (z grows downward).
  float ground = AvServ().mapGetAltitude(start[0], start[1], 0);
  // A larger z is lower: with ground at 100, a start of 120 is raised to 99.
  if (start[2] > ground - 1)
    start[2] = ground - 1;
  Detach(CHAR_LINK_ARROW, 0);
  HModel model = nullptr;
  const char16_t *file = nullptr;
  if (m_mainType == 36 && effect == 143)
    model = AvComposite().itemModel(m_mainItem);
  else
    file = s.effectModelFile(AV_EFFECT_PROJECTILE, effect);
  float x = BitsFloat(a->payload[3]), y = BitsFloat(a->payload[4]);
  const float to[3] = {x, y, AvServ().mapGetAltitude(x, y, (int32_t)a->payload[5]) - 24};
  s.projectileCreate(model, file, start, to, flight, m_attackStreak);
  // The item model's handle belongs to this method and is closed once the projectile has been
  // created; with a file no handle was opened.
  if (model)
    AvModel().close(model);
  if (m_weaponClass == 4 && flight > 0.25f)
    s.whooshSoundPlay(flight, start, to);
  AddTrigger(flight, CHAR_TRIGGER_ARRIVAL, target, nullptr);
}

void AvCharDancersFreeAll() {
  // Each pass removes the entry it names, whether or not its view still exists, so the loop ends.
  // Going through RemoveDancer also destroys the ghosts, which clearing the array alone would not.
  while (s_dancers.Count())
    RemoveDancer(s_dancers[0].agent);
  s_dancers.Clear();
}

// A trigger that carries a sequence starts it at normal speed.
void AvCharStartCarriedSequence(CCharView *view, CTrigger *trigger) {
  uint32_t animation;
  int32_t index;
  UnpackSequence(trigger->m_value, &animation, &index);
  view->SetAnimation(animation, (uint32_t)(uintptr_t)trigger->m_object, index, COMBAT_INF);
}

//============================================================================
// Damage and stats
//============================================================================

void CCharView::HitFlash() {
  // While the flag is set, further hits add neither another model effect nor another end trigger,
  // so effects and their end triggers stay paired.
  if (!ManagerIsUiShown() || (m_viewFlags & CHAR_VIEW_HIT_FLASH) || !m_model)
    return;
  m_viewFlags |= CHAR_VIEW_HIT_FLASH;
  AvModel().addEffect(m_model, 8);
  AddTrigger(HIT_FLASH_SECONDS, CHAR_TRIGGER_FLASH_END, 0, nullptr);
}

// Amounts are signed fractions of maximum health, negative for loss. This view is the victim; the
// reaction runs on the attacker's view with this agent as its argument, and is skipped when
// MeleeHitReaction has already set 0x20000.
void CCharView::Damage(EffectChar *effect) {
  const uint32_t *p = effect->payload;
  uint32_t source = p[0];
  float amount = BitsFloat(p[1]);
  float applied = BitsFloat(p[2]);
  uint32_t skill = p[3];
  uint32_t flags = p[4];
  uint32_t tie = p[5];  // the tying action's code + 1
  if (tie == 22 + 1)
    flags |= 0x40000;  // a skill release sounds on its own
  else if (tie == 12 + 1)
    flags |= 0x80000;
  if (!(flags & 0x2))
    ShowNumber(source, amount, applied, skill, false);
  HitFlash();
  EnterCombatStance();
  // Heavier blows are likelier to be voiced: a loss of 0.1 is compared with 0.2. The sound is 2
  // for losses under a quarter, 3 for losses under a half, and 4 from there on.
  if (amount != 0 && m_model && RandomFloat() < -2 * amount)
    AvModel().soundPlay(m_model, amount > -0.25f ? 2 : amount > -0.5f ? 3 : 4);
  CCharView *attacker = source && source != m_agent ? AvFindCharView(source) : nullptr;
  if (!attacker)
    return;
  attacker->EnterCombatStance();
  bool mine = (m_viewFlags & CHAR_VIEW_ALERT) != 0;
  bool theirs = (attacker->m_viewFlags & CHAR_VIEW_ALERT) != 0;
  if (mine != theirs)
    AvApiServ().musicCombatEvent();
  if (!(flags & 0x20000))
    attacker->HitReaction(m_agent, flags, 0);
}

void CCharView::ShowNumber(uint32_t source, float amount, float applied, uint32_t skill,
                           bool gain) {
  const AvServices &s = AvServ();
  bool observing = s.observerMode() && (m_viewFlags & CHAR_VIEW_CONTROLLED);
  CCharView *attacker = source ? AvFindCharView(source) : nullptr;
  bool shown = (m_viewFlags & CHAR_VIEW_OWN) ||
               (attacker && (attacker->m_viewFlags & CHAR_VIEW_OWN)) || observing;
  bool dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
  IAgentView::StatGroup &health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
  if (shown) {
    // The displayed number uses amount while the bar uses applied. With a maximum of 480, an
    // amount of -0.1 gives -48, broadcast as 48.
    int32_t number = (int32_t)std::lround(amount * (float)health.max);
    uint32_t colour = gain                          ? COLOUR_GAIN
                      : observing || m_agentKind != 3 ? COLOUR_FRIEND
                                                      : COLOUR_FOE;
    if ((observing || colour == COLOUR_FRIEND) && (gain ? number < 0 : number <= 0)) {
      uint32_t payload[2] = {(uint32_t)-number, skill};
      s.broadcast(UI_MSG_CHAR_NUMBER, payload);
    }
    if (GetOpacity() != 0) {
      if (skill)
        SendFloatingSkill(skill, (uint32_t)number, 0, 0);
      else
        SendFloatingValue((uint32_t)number, 0, 0);
    } else if (!observing && colour == COLOUR_FRIEND) {
      uint32_t payload[2] = {colour, 1};
      s.broadcast(UI_MSG_CHAR_HIDDEN_NUMBER, payload);
    }
  }
  // Runs even when no number is shown, since every character's health must follow the damage. A
  // dead character's fraction is left alone.
  if (!dead)
    health.localFraction += applied;
}

// Energy ends early and never shows a number; every other stat goes on to ShowNumber, which works
// on health. Flag 0x1 suppresses the stat change in both paths but leaves the effects.
void CCharView::StatChange(EffectChar *effect) {
  const uint32_t *p = effect->payload;
  uint32_t source = p[0];
  uint32_t stat = p[1];
  float amount = BitsFloat(p[2]);
  float applied = BitsFloat(p[3]);
  uint32_t skill = p[4];
  uint32_t flags = p[5];
  const AvApiServices &s = AvApiServ();
  CCharView *sourceView = source ? AvFindCharView(source) : nullptr;
  uint32_t ghostFlags = IsControlled(this) || IsControlled(sourceView) ? 4 : 0;
  if (stat == AV_CHAR_STAT_ENERGY) {
    if (!(flags & 0x1))
      StatGroupApply(&m_dataVisible.stats[AV_CHAR_STAT_ENERGY], applied);
    StartEffectModel(s.effectModelFile(AV_EFFECT_GAIN, 0), 6, ghostFlags, nullptr, 0);
    return;
  }
  if (amount > 0) {
    StartEffectModel(s.effectModelFile(AV_EFFECT_GAIN, 0), 6, ghostFlags, nullptr, 0);
  } else if (amount < 0) {
    EnterCombatStance();
    HitFlash();
    StartEffectModel(s.effectModelFile(AV_EFFECT_LOSS, 0), 6, ghostFlags, nullptr, 0);
  }
  if (!(flags & 0x1))
    ShowNumber(source, amount, applied, skill, amount > 0);
}

// Called on the attacker's view. Flag 0x40000 drops the impact sound, 0x80000 takes its kind from
// the item instead of the weapon, 0x10000 drops the flinch, and 0x1 picks other sparks and a
// stronger flinch.
void CCharView::HitReaction(uint32_t victim, uint32_t flags, uint32_t item) {
  CCharView *v = AvFindCharView(victim);
  if (!v)
    return;
  const AvApiServices &s = AvApiServ();
  bool controlled = IsControlled(this) || IsControlled(v);
  uint32_t kind = (flags & 0x80000) ? AvComposite().itemImpactKind(item) : m_weaponSound;
  // Dead by the server's word already, though the view may not show it yet.
  bool dead = (v->m_viewFlags & (CHAR_VIEW_DEAD | CHAR_VIEW_DEATH_PENDING)) ||
              (v->m_charData && (v->m_charData->status & CHAR_STATUS_DEAD));
  if (!(flags & 0x40000)) {
    // Weighted choice of the armour slot that is heard: three of the eight entries are 2, two are
    // 3, and 4, 5 and 6 have one each.
    static const uint32_t BODY[8] = {2, 2, 2, 3, 3, 4, 5, 6};
    uint32_t armour = v->ArmourSoundFlags(BODY[RandomUnsigned() & 7]);
    bool fast = IsControlled(this) &&
                (m_weaponClass == 4 || m_weaponClass == 7 || m_weaponClass == 8);
    bool noHealth = StatGroupShown(v->m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) <= 0;
    // The struck model: a kind-0 impact takes its sounds from it.
    s.impactSoundPlay(v->m_model, kind, armour, v->m_position, fast ? 2000 : 0, flags & 0x1,
                      noHealth, controlled);
  }
  // Sparks between the two, at 0.45 of the victim's height.
  float point[3] = {v->m_position[0], v->m_position[1], v->m_position[2]};
  float dx = m_position[0] - point[0], dy = m_position[1] - point[1];
  float len = std::sqrt(dx * dx + dy * dy);
  // Two characters on the same spot have no direction between them; the sparks then stay on the
  // victim's axis instead of dividing by zero.
  if (len > 0) {
    // Moves the point from the victim's centre towards the attacker by half the radius: 10 units
    // for a radius of 20.
    float r = v->GetBound(1).radius * 0.5f;
    point[0] += dx / len * r;
    point[1] += dy / len * r;
  }
  point[2] -= 0.45f * v->GetBound(1).height;
  v->StartEffectModel(s.effectModelFile(AV_EFFECT_SPARKS, (flags & 0x1) ? 2 : 0), 8,
                      controlled ? 4 : 0, point, 0);
  if ((flags & 0x10000) || (v->m_animFlags & CHAR_ANIM_KNOCKED_DOWN) || dead || !v->m_model)
    return;
  uint32_t flinch = (v->m_dataVisible.status & 0x4000) ? 54 : 53;
  uint32_t id;
  int32_t index;
  AvAnimData *data = v->m_animDataOverride ? v->m_animDataOverride : v->m_animData;
  if (data && FindAnimationSequence(data, v->m_weaponClass, flinch, &id, &index))
    AvModel().blendSequence(v->m_model, id, (flags & 0x1) ? 0.8f : 0.5f, MODEL_PLAY_ONCE);
}

void CCharView::AttachHeldProjectile() {
  Attach(CHAR_LINK_ARROW, 0, AvApiServ().effectModelFile(AV_EFFECT_HELD_PROJECTILE, 0), 1.0f, 3);
}

// The blow lands a moment before the hit: the victim of the damage it
// carries reacts now (without a flinch when it is knocked down or dies by
// the same blow), the damage itself will not react again, and the impact
// that follows knows whom it met.
void CCharView::MeleeHitReaction(CTrigger *trigger) {
  if (!IsAnimated())
    return;
  EffectChar *damage = nullptr;
  bool followUp = false;
  for (ActionChar *a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a))
    for (EffectChar *e = a->effects.Head(); e; e = a->effects.Next(e)) {
      // Only the first damage effect is used, and a knockdown or death counts only when it comes
      // after that damage, so the order of the effects matters.
      if (!damage) {
        if (e->code == 2)
          damage = e;
      } else if (e->code == 19 || (e->code == 18 && (e->payload[0] & CHAR_STATUS_DEAD))) {
        followUp = true;
      }
    }
  if (!damage || (damage->payload[4] & 0x20000))
    return;
  uint32_t flags = damage->payload[4];
  uint32_t tie = damage->payload[5];
  uint32_t item = 0;
  if (tie == 22 + 1) {
    flags |= 0x40000;
  } else if (tie == 12 + 1) {
    flags |= 0x80000;
    item = damage->action ? damage->action->payload[5] : 0;
  }
  if (followUp)
    flags |= 0x10000;
  uint32_t victim = damage->agent;
  // Written to the stored payload, not the local flags, because Damage reads it when the effect is
  // applied.
  damage->payload[4] |= 0x20000;
  HitReaction(victim, flags, item);
  if (CTrigger *impact = FindPendingTrigger(CHAR_TRIGGER_IMPACT))
    impact->m_value = victim;
}

void CCharView::ImpactReaction(CTrigger *trigger) {
  // Zero means that no melee hit named a victim. Flag 0x10000 keeps this second contact to sound
  // and sparks.
  if (trigger->m_value)
    HitReaction(trigger->m_value, 0x10000, 0);
}

void CCharView::Knockdown(float seconds) {
  if (Priority() > 0x201)
    return;
  uint32_t down, up;
  int32_t downIndex, upIndex;
  AvAnimData *data = m_animDataOverride ? m_animDataOverride : m_animData;
  bool has56 = data && FindAnimationSequence(data, m_weaponClass, 56, &down, &downIndex);
  bool has58 = data && FindAnimationSequence(data, m_weaponClass, 58, &up, &upIndex);
  if (!has56 || !has58) {
    PlayAnimationFor(58, seconds);
    return;
  }
  float l56 = SequenceLength(m_model, downIndex);
  float l58 = SequenceLength(m_model, upIndex);
  // Both parts shrink together when they do not fit: 1.5 and 1.0 in 2.0 s become 1.2 and 0.8, with
  // the get-up at 1.2 s. In 4.0 s they keep their lengths and the get-up waits until 3.0 s.
  if (l56 + l58 > seconds) {
    float s = seconds / (l56 + l58);
    l56 *= s;
    l58 *= s;
  }
  // A character already falling or lying is not thrown down again; its old get-up is cancelled so
  // that it cannot rise before the new time is over.
  if (!(m_animFlags & CHAR_ANIM_KNOCKED_DOWN) || (m_animation != 56 && m_animation != 57))
    SetAnimation(56, down, downIndex, l56);
  else
    CancelTriggersOfType(CHAR_TRIGGER_GET_UP);
  // The trigger's value carries the get-up length as float bits, so the scaled duration reaches
  // the moment when it is needed.
  AddTrigger(seconds - l58, CHAR_TRIGGER_GET_UP, FloatBits(l58), nullptr);
}
