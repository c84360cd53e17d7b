// The character view: the client's picture of one character agent (its
// model, the animation it plays, health bar, name colour, opacity) and the
// queues through which the game's character events reach it, played in
// step with its animations. Beside the views, one shared record of
// character data per agent id, kept while no view exists, so that a view
// created later starts with the current data.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "yv/const/programmer/programmer.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avseq.h"

//============================================================================
// Shared character data
//============================================================================

enum : uint32_t {
  AV_CHAR_STAT_ENERGY = 0,
  AV_CHAR_STAT_HEALTH = 1,
  AV_CHAR_STATS = 2,
  CHAR_STATUS_UI_MASK = 0x80008892,  // the bits reported to the UI
  AV_CHAR_LEVEL_UNKNOWN = 255,
  AV_CHAR_ALLEGIANCE_NONE = 7,
};

// UI messages of the character view.
enum : uint32_t {
  UI_MSG_CHAR_STATUS = 0x10000009,      // {agent, status bits, mask}
  UI_MSG_CHAR_TARGET_MARK = 0x1000000A, // {agent, value}
  UI_MSG_CHAR_LEVEL = 0x10000014,       // {agent, level}
  UI_MSG_CHAR_PROFESSIONS = 0x1000001D, // {agent, primary, secondary}
  UI_MSG_CHAR_SKILL_HIT = 0x10000024,   // {agent, skill}
  UI_MSG_CHAR_SKILL_END = 0x10000026,   // {agent, skill}
  UI_MSG_CHAR_NOTICE = 0x10000072,      // {16.0, 0.25, agent}
  UI_MSG_CHAR_DIED = 0x1000008B,        // the controlled character's death ended
  UI_MSG_CHAR_RESURRECTED = 0x1000008C,
};

namespace IAgentView {

// A model (two for the two-model kinds) linked to an attach point of the
// character model.
struct LinkObject {
  uint32_t kind;
  uint32_t key;
  bool fading;
  HModel model1;
  HModel model2;
};

// A stat as fractions of its maximum: the server's and the one moved by
// local damage and healing, each with its change per second.
struct StatGroup {
  float serverRate;
  float localRate;
  float serverFraction;
  float localFraction;
  uint32_t max;
};

struct CCharData {
  uint16_t guildId;
  uint8_t primaryProfession;
  uint8_t secondaryProfession;
  uint8_t level;  // AV_CHAR_LEVEL_UNKNOWN: not known
  uint8_t teamColor;
  uint8_t poseVariant;
  StatGroup stats[AV_CHAR_STATS];  // energy, health
  uint32_t status;
};

}  // namespace IAgentView

// The stat record of the queries.
struct AvCharStat {
  float fraction;  // shown: 0 when dead
  uint32_t max;
  float rate;            // localRate; 0 when dead
  float serverFraction;  // at least 0; 1.0 when dead
  uint32_t status;
};

void StatGroupInit(IAgentView::StatGroup *group);
// min(serverFraction, localFraction) clamped to 0..1.
float StatGroupShown(const IAgentView::StatGroup &group);
// Each fraction moves by its rate while the rate is not 0, capped at 1.0
// and never pushed below 0 (nor below itself when already at or below 0).
void StatGroupAdvance(IAgentView::StatGroup *group, float elapsed);
// Adds a fraction of the maximum to localFraction, starting from the shown
// fraction; returns the change actually applied.
float StatGroupApply(IAgentView::StatGroup *group, float amount);
// A new maximum keeps the absolute values (a growth counts in full up to
// the new maximum) and rescales the rates; 0 resets the group.
void StatGroupSetMax(IAgentView::StatGroup *group, uint32_t max);
void CharDataInit(IAgentView::CCharData *data);
void CharStatRecord(const IAgentView::CCharData &data, uint32_t stat, AvCharStat *out);

// The agent's record, created on first use; agent 0 asserts.
IAgentView::CCharData *AvGetCharData(uint32_t agent);
// Null when the agent has none.
IAgentView::CCharData *AvFindCharData(uint32_t agent);
// Every field back to its initial value except poseVariant.
void AvResetCharData(uint32_t agent);
// Each frame: both stat groups of every record.
void AvCharDataAdvanceAll(float elapsed);
void AvCharDataFreeAll();

// What the commands change in the shared record at once, with or without a
// view (the view then queues the matching effect). Damage and stat changes
// return the change actually applied.
float AvCharSharedDamage(uint32_t agent, float amount, uint32_t flags);
float AvCharSharedStatChange(uint32_t agent, uint32_t stat, float amount, uint32_t flags);
void AvCharSharedStatSet(uint32_t agent, uint32_t stat, float fraction, float rate);
void AvCharSharedMax(uint32_t agent, uint32_t stat, uint32_t max);
void AvCharSharedLocalRate(uint32_t agent, uint32_t stat, float rate);
// Returns the old status.
uint32_t AvCharSharedStatus(uint32_t agent, uint32_t status);
void AvCharSharedLevel(uint32_t agent, uint32_t level);
void AvCharSharedProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);

//============================================================================
// Queries of the game UI
//============================================================================

// From the view's shown data, else the shared record, else defaults.
void AvGetCharEnergy(uint32_t agent, AvCharStat *out);
void AvGetCharHealth(uint32_t agent, AvCharStat *out);
uint32_t AvGetCharLevel(uint32_t agent);
void AvGetCharProfessions(uint32_t agent, uint32_t *primary, uint32_t *secondary);
uint32_t AvGetCharFlags(uint32_t agent);  // the status word
bool AvIsCharKnown(uint32_t agent);
// m_agentKind; AV_CHAR_ALLEGIANCE_NONE without a view.
uint32_t AvGetCharAllegiance(uint32_t agent);
// The name colour; 0 without a view.
uint32_t AvGetCharColor(uint32_t agent);

//============================================================================
// Name colour and health bar
//============================================================================

struct CharColourState {
  bool dead;
  uint32_t agentKind;
  uint32_t mapKind;        // 0 outpost, 1 game map, 2 none
  bool playerChar;
  bool ownChar;            // view flag 0x4
  uint32_t linkedValue;    // the linked-player record's value
  bool teamColours;        // mission flag 0x40000
  uint32_t teamColour;     // ARGB of teamColor; 0 for none
  uint32_t teams;          // teams in the game
};
uint32_t CharNameColour(const CharColourState &state);

// Rebuilt at a change of 0.005 or more, or on reaching exactly 0.
bool HealthBarNeedsRebuild(float drawn, float fraction);

struct HealthBarVertex {
  float x, z;
  float u0, v0;  // filled or empty row
  float u1, v1;  // highlight row
};
enum : uint32_t { HEALTH_BAR_VERTICES = 24 };  // four quads of two triangles
void HealthBarBuild(float fraction, bool highlighted, HealthBarVertex out[HEALTH_BAR_VERTICES]);

//============================================================================
// Services the character view asks of the client
//============================================================================

struct AvCharServices {
  const char16_t *(*charName)(uint32_t agent);
  uint32_t (*classFlags)(uint32_t classId);
  uint32_t (*classLevel)(uint32_t classId);
  uint32_t (*mapKind)();       // captured at map load: 0 outpost, 1 game map, 2 none
  uint32_t (*missionFlags)();
  uint32_t (*missionPlayerId)();
  bool (*cinematicPlaying)();
  uint32_t (*teamColour)(uint32_t index);  // ARGB; 0 for none
  uint32_t (*teamCount)();
  uint32_t (*linkedPlayerValue)(uint32_t playerId);

  // The combat alert: whether the party client knows the player, hero or
  // henchman, and whether the character client has a display record.
  bool (*partyHasPlayer)(uint32_t playerId);
  bool (*partyHasHero)(uint32_t agent);
  bool (*partyHasHenchman)(uint32_t agent);
  bool (*charHasDisplay)(uint32_t agent);
  // Music that follows a player character's animation.
  void (*musicCueAdd)(uint32_t agent, uint32_t sequenceId);
  void (*musicCueRemove)(uint32_t agent);
  // The selection shows the agent anew (colour, kind, death).
  void (*selectRefreshAgent)(uint32_t agent);

  // Camera: its distance from what it looks at, and the shadow preference
  // (enum preference 4).
  float (*cameraDistance)();
  uint32_t (*shadowPreference)();
  // Shadows. Update returns true when its silhouette pass has already
  // advanced the model this frame.
  HHandle (*shadowCreate)(HModel model, bool controlled);
  bool (*shadowUpdate)(HHandle shadow, HModel model, const float position[3], int32_t plane,
                       float elapsed, float animScale, float cameraDistance);
  void (*shadowSetFadeOut)(HHandle shadow, float seconds);
  void (*shadowClose)(HHandle shadow);
  // Health bar and target pointer, queued with the frame's models.
  void (*drawHealthBar)(const float position[3], float scale, uint32_t colour,
                        const HealthBarVertex vertices[HEALTH_BAR_VERTICES]);
  void (*drawPointer)(const float position[3], float scale, uint32_t colour);

  // Sounds that follow the character.
  bool (*soundIsPlaying)(HHandle sound);
  void (*soundSetPosition)(HHandle sound, const float position[3]);
  float (*soundGetLevel)(HHandle sound);
  void (*soundFadeOut)(HHandle sound, uint32_t ms);
  void (*soundClose)(HHandle sound);
  // The effect models of the map's water kind; null for none.
  const char16_t *(*waterSplashFile)();
  const char16_t *(*waterRippleFile)();

  // Name texts: a guild's tag (a literal, null for none), the player's own
  // guild and the alliance membership kind of a guild of the player's
  // alliance (0 for other guilds), whether the own character shows a
  // display-name override, the player's title formatted for the tag (a
  // coded string, null for none), and the mission client's current map kind.
  const char16_t *(*guildTag)(uint32_t guildId);
  uint32_t (*ownGuild)();
  uint32_t (*allianceKind)(uint32_t guildId);
  bool (*displayNameOverride)(uint32_t agent);
  const char16_t *(*playerTitle)(uint32_t agent);
  uint32_t (*currentMapKind)();
  // The file of an effect model (its alternative in territories that ask
  // for one); null when the effect has none.
  const char16_t *(*effectFile)(uint32_t effectId);
  // The map records the player's own walk.
  void (*walkedPathMark)(const float position[3], int32_t plane);
};
const AvCharServices &AvCharServ();
// The client's own calls where they exist, quiet answers elsewhere.
const AvCharServices &AvCharDefaultServices();
// Null restores the defaults; returns the previous table.
const AvCharServices *AvCharSetServices(const AvCharServices *services);

// Module start and stop: the manager's character hooks, the preview view;
// stop frees every queued record, shared record and pool.
void AvCharModuleInit();
void AvCharModuleShutdown();

//============================================================================
// The view
//============================================================================

// m_viewFlags.
enum : uint32_t {
  CHAR_VIEW_COMBAT = 0x1,
  CHAR_VIEW_PROP = 0x2,
  CHAR_VIEW_OWN = 0x4,
  CHAR_VIEW_DEAD = 0x8,
  CHAR_VIEW_EMOTE_PROPS = 0x40,
  CHAR_VIEW_DANCE = 0x80,
  CHAR_VIEW_TINTED = 0x400,
  CHAR_VIEW_GLOW = 0x800,
  CHAR_VIEW_TINT_OFF = 0x1000,
  CHAR_VIEW_HIT_FLASH = 0x2000,
  CHAR_VIEW_IN_WATER = 0x4000,
  CHAR_VIEW_DEEP_WATER = 0x8000,
  CHAR_VIEW_DEATH_PENDING = 0x10000,
  CHAR_VIEW_ALERT = 0x20000,
  CHAR_VIEW_POSED = 0x40000,
  CHAR_VIEW_SEQ_FLAGS = 0x100000,
  CHAR_VIEW_SEQ_STARTED = 0x200000,
  CHAR_VIEW_CONTROLLED = 0x400000,
};

// Character trigger types.
enum : uint32_t {
  CHAR_TRIGGER_STANCE_END = 1,
  CHAR_TRIGGER_PROJECTILE = 2,
  CHAR_TRIGGER_ANIM_END = 3,
  CHAR_TRIGGER_ATTACK_START = 4,
  CHAR_TRIGGER_SKILL_START = 5,
  CHAR_TRIGGER_HIT = 6,
  CHAR_TRIGGER_IMPACT = 7,
  CHAR_TRIGGER_MELEE_HIT = 8,
  CHAR_TRIGGER_FIDGET = 9,
  CHAR_TRIGGER_FOOTFALL = 10,
  CHAR_TRIGGER_FLASH_END = 13,
  CHAR_TRIGGER_ARRIVAL = 14,
  CHAR_TRIGGER_PICK_UP = 16,
  CHAR_TRIGGER_SWING = 18,
  CHAR_TRIGGER_GET_UP = 19,
  CHAR_TRIGGER_LINK_FADED = 21,
  CHAR_TRIGGER_TYPES = 22,
};

// Linked object kinds.
enum : uint32_t {
  CHAR_LINK_ARROW = 0,
  CHAR_LINK_AURA = 1,
  CHAR_LINK_MARKER = 2,
  CHAR_LINK_PROP = 3,
  CHAR_LINK_EMOTE_PROP = 5,
  CHAR_LINK_STATUS_AURA = 6,
  CHAR_LINK_ALT_WEAPON = 7,
  CHAR_LINK_OFF_HAND = 8,
  CHAR_LINK_MAIN_HAND = 9,
  CHAR_LINK_OFF_HAND_2 = 10,
  CHAR_LINK_ANY = 11,
};

// Effect models started at or on characters wait here until their file is
// loaded; the agent-view update polls them.
void AvCharEffectsPoll();
void AvCharEffectsFreeAll();
// Map unload: every dance ghost goes.
void AvCharDancersFreeAll();
uint32_t AvCharEffectsPending();

// Bounds of the queues: a server flood is played in passes, and an action
// queue that grows beyond this drops its oldest entries.
enum : uint32_t {
  CHAR_PROCESS_PASS = 500,
  CHAR_ACTION_QUEUE_MAX = 256,
};

class CCharView : public CAgentView {
public:
  // Agent 0 makes the preview view, which plays what is addressed to no agent.
  CCharView(uint32_t agent, uint32_t classId, uint32_t agentKind, uint32_t playerId);
  ~CCharView() override;

  void GetSelectArt(uint32_t reason, uint32_t out[2]) override;
  void GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) override;
  void Update(float elapsed) override;
  void Shutdown() override;
  uint32_t HitTest(const float origin[3], const float direction[3], float *distance) override;
  uint32_t Render(uint32_t culled, float elapsed, ModelRenderList *list) override;
  uint32_t Filter(uint32_t mask, float *priority) override;
  void OnTrigger(IAgentView::CTrigger *trigger) override;

  // The model (from the composite): takes the reference; starts the pose
  // or the idle animation.
  void AttachModel(HModel model);

  // State.
  uint32_t NameColour() const;
  // The coded name of the tag and the log: the display name with the guild
  // tag of a player, or the dead-monster form.
  const char16_t *NameText() const;
  void SetOpacityFade(float target, uint32_t ms);
  void SetControlled(bool on);
  void SetAttackSpeed(float interval, float modifier);
  void SetAlertFlag(bool on);
  // The combat alert flag as the party and character clients tell it.
  bool ComputeAlert() const;
  void RecomputeAlert();
  void SetStatusDead(bool dead);
  // A sound that follows the character until it ends; the view takes the
  // handle.
  void AddFollowingSound(HHandle sound);
  // The sound that drives the mouth; the view takes the handle.
  void StartLipSync(HHandle sound);
  void StopLipSync();
  uint32_t FollowingSoundCount() const { return m_soundList.Count(); }

  // Animations.
  void PlayAnimation(uint32_t animation);
  void PlayAnimationFor(uint32_t animation, float duration);
  void SetAnimation(uint32_t animation, uint32_t sequenceId, int32_t index, float duration);
  void StartSequence(uint32_t sequenceId, int32_t index, float duration);
  uint32_t PlayCustomSequence(uint32_t sequenceId, bool loop, uint32_t variant);
  void EndCustomSequence();
  void BlendSequence(uint32_t sequenceId, bool once);
  void RemoveBlendSequence(uint32_t sequenceId);
  void SetBlendPosition(uint32_t sequenceId, float position);
  uint32_t IdleAnimationNow();
  void PlayIdleOrMove();
  void EnterCombatStance();
  void LeaveCombatStance();
  void ScheduleFidget();
  uint32_t Priority() const;

  // Triggers.
  IAgentView::CTrigger *AddTrigger(float delay, uint32_t type, uint32_t value, void *data);
  void CancelTriggersOfType(uint32_t type);
  void CancelOneTriggerOfType(uint32_t type);
  IAgentView::CTrigger *FindPendingTrigger(uint32_t type);
  uint32_t PendingTriggers(uint32_t type) const;

  // Actions and effects (queued by the character commands).
  void QueueHit();
  void QueueImpact();
  void QueueAttackEnd();
  void QueueAttack(uint32_t target, uint32_t value);
  static void MarkNextAttack();
  void QueueEmote(uint32_t sequenceId, uint32_t variant, uint32_t flags);
  void QueueClassGesture(uint32_t value, uint32_t level);
  void QueueGesture(uint32_t sequenceId, uint32_t level);
  void QueueGestureEffect(uint32_t sequenceId, uint32_t effectIndex);
  void QueueCompositeEffect();
  void QueueEquip(uint32_t slot, uint32_t item);
  void QueueProjectile(const AgentPoint &point, float flightTime, uint32_t effectId,
                       uint32_t target);
  void QueueArrivalWait(uint32_t value, uint32_t extra);
  void QueuePickUp(uint32_t item);
  void QueueSkillHit();
  void QueueSkillImpact();
  void QueueSkillEnd();
  void QueueSkillAttack(uint32_t target, uint32_t skill);
  void QueueSkillRelease();
  void QueueSkillInterrupt();
  void SetNextActivation(float seconds);
  void QueueSkillCast(uint32_t target, uint32_t skill);
  void QueueUnequip(uint32_t slot);
  void CompleteArrivalWait(uint32_t value);
  void QueueAura(uint32_t auraId, bool on);
  void QueueUiNotice();
  void QueueDamage(uint32_t source, float amount, uint32_t skill, uint32_t flags);
  void QueueNumberText(uint32_t number);
  void QueueResultText(uint32_t kind, uint32_t number);
  void QueueEvade(uint32_t source, uint32_t value);
  void QueueEffectAt(uint32_t source, uint32_t effectId);
  // On the preview view: an effect model at a point of the ground.
  void QueueEffectAtPoint(const AgentPoint &point, uint32_t agent, uint32_t effectId,
                          uint32_t seconds, uint32_t teamColour);
  void QueueValueText(uint32_t value);
  void SetTargetMark(uint32_t value);
  void QueueLevel(uint32_t level);
  void SetLevel(uint32_t level);
  void QueueAgentKind(uint32_t kind);
  void QueueStatChange(uint32_t source, uint32_t stat, float amount, uint32_t skill,
                       uint32_t flags);
  void QueueStatSet(uint32_t stat, float fraction, float rate);
  void SetLocalFraction(uint32_t stat, float fraction);
  void QueueMax(uint32_t stat, uint32_t max);
  void QueueLocalRate(uint32_t stat, float rate);
  void QueueEnergy(uint32_t stat, float amount);
  void QueueStatus(uint32_t status);
  void QueueStatusChange(uint32_t status);
  void QueueKnockdown(float seconds);
  void SetProfessions(uint32_t primary, uint32_t secondary);
  void SetGuild(uint32_t guildId);
  void SetTeamColor(uint32_t colour);
  void SetPoseVariant(uint32_t variant);

  // Attachments, equipment and appearance.
  // flags 0x1: no second link of the kind and key; 0x2: no preload needed.
  void Attach(uint32_t kind, uint32_t key, const char16_t *file, float scale, uint32_t flags);
  void Detach(uint32_t kind, uint32_t key);
  void DetachAllExcept(bool immediate, uint32_t kind);
  // Links of the kind (any kind for CHAR_LINK_ANY), fading ones included.
  uint32_t LinkCount(uint32_t kind) const;
  void StartEffectAt(uint32_t fileId, const char16_t *file, uint32_t target);
  // An effect model with the record's flags word (0x1 link, 0x2 scale by
  // the radius, 0x4 follow, 0x8 at the point) and ghost flags.
  void StartEffectModel(const char16_t *file, uint32_t flagsWord, uint32_t ghostFlags,
                        const float point[3], uint32_t target);
  void PlaySound(const char16_t *file, uint32_t flags);
  void Equip(uint32_t slot, uint32_t item);
  void Unequip(uint32_t slot);
  void SetWeaponClass(uint32_t mainItem, uint32_t offItem);
  void ShowWeaponEffect();
  void ShowAlternateWeapon();
  void RebuildComposite();
  // A composite of another class, made ready to swap in; false (logged)
  // when none could be made or its scale is out of range.
  bool PrepareClassComposite(uint32_t classId);
  void SwapInComposite();
  void Transform(uint32_t classId);
  void EndTransform();
  void MakePreviewModel(HAvComposite *composite, HModel *model);
  void RefreshAppearance();
  void Tint();
  void Glow(uint32_t index);
  void SetTintSwitch(bool on);
  void WeaponStreak(uint32_t streakClass, float seconds);
  void AttachProp(uint32_t index);
  void DetachProps();
  uint32_t ArmourSoundFlags(uint32_t slot);
  HAvComposite Composite() const { return m_composite; }

  // Combat presentation (run by the action and effect queues).
  void Attack(IAgentView::ActionChar *action);
  void SkillAttack(IAgentView::ActionChar *action);
  void SkillCast(IAgentView::ActionChar *action);
  void Emote(IAgentView::ActionChar *action);
  void AttackTiming(uint32_t animation, uint32_t sequenceId, int32_t index, bool marked,
                    float interval, uint32_t e, uint32_t f, IAgentView::ActionChar *action);
  void Damage(IAgentView::EffectChar *effect);
  void ShowNumber(uint32_t source, float amount, float applied, uint32_t skill, bool gain);
  void StatChange(IAgentView::EffectChar *effect);
  void HitReaction(uint32_t victim, uint32_t flags, uint32_t item);
  // Trigger steps of an attack: the arrow nocked at the draw, the blow of
  // a melee hit, the impact on the target the blow met.
  void AttachHeldProjectile();
  void MeleeHitReaction(IAgentView::CTrigger *trigger);
  void ImpactReaction(IAgentView::CTrigger *trigger);
  void Knockdown(float seconds);
  void HitFlash();
  void ClassGesture(IAgentView::ActionChar *action);
  void Footfall(uint32_t foot);
  void LaunchProjectile(IAgentView::ActionChar *action);
  // The shown primary profession, else the class record's.
  uint32_t ShownProfession() const;

  // The queue machinery.
  void RunActions();
  void ProcessActions();
  void ApplyFreeEffects();
  void FlushQueues();
  uint32_t ActionCount() const;
  uint32_t SidelineCount() const;
  uint32_t EffectCount() const;

  // Fields after the base's, in the program's order.
  TList<IAgentView::ActionChar> m_actionQueue;
  TList<IAgentView::ActionChar> m_actionSidelineQueue;
  uint32_t m_animation = CHAR_ANIMATION_NONE;
  float m_animScale = 1.0f;
  AvAnimData *m_animData = nullptr;
  AvAnimData *m_animDataOverride = nullptr;
  float m_attackInterval = 0;
  float m_attackModifier = 1.0f;
  uint32_t m_classId = 0;
  uint32_t m_transformClassId = 0;
  IAgentView::CCharData *m_charData = nullptr;
  IAgentView::CCharData m_dataVisible;
  TList<IAgentView::EffectChar> m_effectQueue;
  float m_alpha = 1.0f;
  float m_alphaRate = 0;
  float m_alphaTarget = 1.0f;
  uint32_t m_animFlags = 0;
  uint32_t m_viewFlags = 0;
  float m_healthBarFraction = 1.0f;  // as drawn
  bool m_healthBarHighlighted = false;
  uint32_t m_healthBarBuilds = 0;
  HealthBarVertex m_healthBar[HEALTH_BAR_VERTICES];
  HHandle m_lipSyncSound = nullptr;
  uint32_t m_playerId = 0;
  float m_seqLength = 0;
  uint32_t m_seqId = 0;
  int32_t m_seqIndex = SEQ_INDEX_UNDEFINED;
  HHandle m_shadow = nullptr;
  TArray<HHandle> m_soundList;
  HHandle m_voiceSound = nullptr;
  AvTriggerList m_triggerList;
  uint8_t m_targetMark = 0;
  uint8_t m_agentKind = 0;
  uint8_t m_attackStreak = 0;
  uint16_t m_actionSkill = 0;
  uint8_t m_weaponClass = 0;
  // Attachments and equipment.
  TArray<IAgentView::LinkObject *> m_linkList;
  HAvComposite m_composite = nullptr;
  HAvComposite m_transformComposite = nullptr;
  HAvComposite m_preparedComposite = nullptr;
  uint32_t m_mainItem = 0;
  uint32_t m_offItem = 0;
  uint32_t m_mainType = AV_ITEM_TYPE_NONE;
  uint32_t m_offType = AV_ITEM_TYPE_NONE;
  uint32_t m_weaponSound = 0;

private:
  void ApplySequence();
  void AnimationEnded(uint32_t ended);
  void FidgetFired();
  void UpdateMovement();
  void UpdateHealthBar();
  void UpdateWater();
  void UpdateSounds();
  void RenderShadow(float elapsed, float *step);
  void RenderBar();
  void CloseShadow();
  void StatusChanged(uint32_t oldStatus, uint32_t newStatus);
  void Die();
  void Dying();
  void Resurrect();
  void TriggerFired(IAgentView::CTrigger *trigger);
  // Actions.
  IAgentView::ActionChar *QueueAction(uint32_t code);
  IAgentView::EffectChar *QueueEffect(uint32_t code);
  void MarkTie(uint32_t code);
  void ActOn(IAgentView::ActionChar *action);
  void WaitOn(IAgentView::ActionChar *action, uint32_t type);
  void ParkFollowing();
  void RemoveAction(IAgentView::ActionChar *action);
  void CompleteAction(IAgentView::ActionChar *action);
  void EndAttack(bool skill);
  void ApplyEffect(IAgentView::EffectChar *effect);
  void RefreshShownFractions();
  void ClearActionState();
  void ShowEffectAtPoint(const uint32_t *payload);
  void FreeLink(IAgentView::LinkObject *link);
  void ShowItemsPlainly();
  void SetHandSlot(uint32_t slot, uint32_t item, bool onTransform);
  void ApplyScale(HAvComposite composite);
  void ShowCompositeModel(HAvComposite composite);
};

// Frees an action unplayed; its effects are left free to apply.
void AvCharFreeAction(IAgentView::ActionChar *action);

// The target pointer's bobbing phase, radians in [0, 2 pi).
float AvCharPointerPhase();
void AvCharAdvancePointer(float elapsed);

// The views of the manager, by agent; null for none or another kind.
CCharView *AvFindCharView(uint32_t agent);
CCharView *AvCharPreview();
// Runs the callback at once when no action of any view is queued, else
// after the actions queued so far.
void AvRunAfterSequences(void (*callback)());
// The activation override of the next skill cast, taken once; +infinity
// when none is pending.
float AvCharTakeNextActivation();
// Starts the sequence a type-4 or type-5 trigger carries.
void AvCharStartCarriedSequence(CCharView *view, IAgentView::CTrigger *trigger);
// True when the oldest queued action is more than 5 s old past 30 s of play.
bool AvSequenceQueueStalled();
uint32_t AvSequenceQueueCount();
