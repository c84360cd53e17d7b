// The agent-view API: what the rest of the client sees of the agent views.
// The game view advances and draws them every frame; the character, gadget
// and item clients create, change and destroy the views of their agents;
// the game UI asks for positions, targets and the agent under the cursor.
// Most calls find the view through the manager and forward to it.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/agent/agent.h"
#include "engine/model/model.h"
#include "yv/agentview/avchar.h"

enum : uint32_t {
  UI_MSG_AGENT_VIEW_CREATED = 0x10000007,      // plain agent id
  UI_MSG_AGENT_VIEW_DESTROYED = 0x10000008,    // plain agent id
  UI_MSG_AGENT_CONTROLLED = 0x10000022,        // plain agent id
  UI_MSG_AGENT_INIT_REPORTING = 0x1000006f,    // {marker id, marker record[4]}
  AV_MANNEQUINS = 64,
  ITEM_VIEW_PICKING_UP = 0x10000,
};

//============================================================================
// Frame and map
//============================================================================

// Once per frame from the game view; 0 does nothing.
void AvUpdate(float elapsed);
// The render pass: *first is the list's count before the views, *count the
// entries the views added.
void AvRender(float elapsed, ModelRenderList *list, uint32_t *first, uint32_t *count);
void AvLoadMap();
// Every agent removed (their notifications run while the views exist),
// then every module of the agent view torn down.
void AvUnloadMap();
void AvSaveLog();

void AvSetCamera(const float point[3], const float target[3]);
void AvGetCameraPoint(float out[3]);
void AvGetViewDir2d(float out[2]);
float AvGetCameraDistance(const float point[3]);

// The agent-view UI stays hidden from Begin to End, whatever else hides
// and shows it in between.
void AvBeginCinematic();
void AvEndCinematic();
bool AvIsCinematic();
void AvHideAll();
void AvShowAll();

//============================================================================
// Creation and destruction
//============================================================================

void AvCreateChar(uint32_t agent, uint32_t classId);
void AvCreateCharEx(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvCreateGadget(uint32_t agent, void *gadget);
// Replaces (and logs) a view of another kind.
void AvCreateItem(uint32_t agent, uint32_t itemId);
// Broadcasts UI_MSG_AGENT_VIEW_DESTROYED with or without a view.
void AvDestroyChar(uint32_t agent);
void AvDestroyGadget(uint32_t agent);
// Kept while it is being picked up.
void AvDestroyItem(uint32_t agent);

//============================================================================
// Queries and settings on any view ("ptr" asserts a missing view where noted)
//============================================================================

bool AvValidate(uint32_t agent);
uint32_t AvGetType(uint32_t agent);
void AvGetPosition(float out[3], uint32_t agent);  // asserts
void AvGetFacing(float out[2], uint32_t agent);    // asserts
void AvGetVelocity(float out[3], uint32_t agent);  // asserts
float AvGetHeight(uint32_t agent);                 // asserts
void AvSetMaxOpacity(uint32_t agent, uint8_t value);  // asserts
bool AvFilterAgent(uint32_t agent, uint32_t mask);
void AvEnumAgents(uint32_t mask, TArray<uint32_t> *ids);
void AvEnumAgentsInArea(const float area[4], uint32_t mask, TArray<uint32_t> *ids);
uint32_t AvGetAgentAtPoint(uint32_t mask, const float screenPoint[2]);
uint32_t AvGetControlledAgent();
void AvSetControlledAgent(uint32_t agent);
void AvSetMarker(uint32_t markerId);
uint32_t AvGetMarker();
void AvSetAlwaysNameMask(uint32_t mask);
void AvSetNearNameMask(uint32_t mask);
const void *AvGetWalkedGrid(uint32_t *width, uint32_t *height);
void AvPlayMusic(uint32_t track, uint32_t flags);
void AvFlagShow(uint32_t agent, const float point[3]);
void AvFlagHide(uint32_t agent);

//============================================================================
// Targets and selection
//============================================================================

uint32_t AvGetTarget();
uint32_t AvGetAutoTarget();
uint32_t AvGetManualTarget();
uint32_t AvGetHighlight();
void AvSetTarget(uint32_t agent);
void AvSetHighlight(uint32_t agent);
// Each makes its result (or 0) the manual target and returns it.
uint32_t AvTargetNearest(uint32_t mask);
uint32_t AvTargetNext(uint32_t mask);
uint32_t AvTargetPrevious(uint32_t mask);
uint32_t AvTargetScreenRight(uint32_t mask);
uint32_t AvTargetScreenLeft(uint32_t mask);
void AvTargetClear();
void AvSetScoreTargeting(bool on);
void AvSetNearestFallback(bool on);
void AvShowTargetCursor(const float screenPoint[2]);

//============================================================================
// Gadget and item views, mannequins
//============================================================================

void AvGadgetActivate(uint32_t agent, uint32_t flags);
void AvGadgetDeactivate(uint32_t agent, uint32_t flags);
uint32_t AvGadgetGetData(uint32_t agent);
void AvGadgetFire(uint32_t agent, const float point[3], uint32_t a, uint32_t b, uint32_t c);
void AvGadgetAction(uint32_t agent, uint32_t a, uint32_t b);
void AvGadgetLaunch(uint32_t agent);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId);
void AvGadgetSetParty(uint32_t agent, uint32_t party);
void AvGadgetSetHidden(uint32_t agent, bool hidden);

void AvSetItemOwner(uint32_t agent, uint32_t owner);
uint32_t AvGetItemId(uint32_t agent);
void AvRefreshItem(uint32_t agent);
void AvPickUpItem(uint32_t agent, uint32_t charAgent);
void AvDropItem(uint32_t itemAgent, uint32_t droppingAgent);

// Indexes come from server messages: AV_MANNEQUINS or more is logged and
// ignored.
// Each list holds count words, one per item.
void MannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *items,
                     const uint32_t *dyes, const uint32_t *dyeFlags);
void MannequinRelease(uint32_t index);
void MannequinPlace(uint32_t index, float facing, const float position[3]);

//============================================================================
// Preferences
//============================================================================

enum : uint32_t { AV_PREF_SHADOW_QUALITY = 0 };
uint32_t AvGetShadowPref(uint32_t pref);
void AvSetShadowPref(uint32_t pref, uint32_t value);

//============================================================================
// Character views
//============================================================================

// Queries of the game UI.
uint32_t AvGetCharComboState(uint32_t agent);
void AvGetCharColor(uint32_t *colour, uint32_t agent, bool selected);
uint32_t AvGetCharPlayerId(uint32_t agent);
uint32_t AvGetCharTeamColor(uint32_t agent);
bool AvIsCharHero(uint32_t agent);
bool AvHasCharPlayer(uint32_t agent);

// Commands: each finds the agent's character view and hands the request to
// it; without a view most do nothing, some keep the shared record current.
void AvSetCharTintFlag(uint32_t agent, uint32_t value);
uint32_t AvCharPlaySequence(uint32_t agent, uint32_t sequenceId, bool looped, uint32_t variant);
void AvCharEndSequence(uint32_t agent);
void AvCharMakePreview(uint32_t agent, HHandle *composite, HModel *model);
void AvCharPlayModelSequence(uint32_t agent, uint32_t sequenceId, bool once);
void AvCharStopModelSequence(uint32_t agent, uint32_t sequenceId);
void AvCharSetSequenceVar(uint32_t agent, uint32_t variable, float value);
// The view keeps a duplicate of the handle.
void AvSetCharLipSyncSound(uint32_t agent, HHandle sound);
void AvStopCharLipSync(uint32_t agent);
void AvCharReapplyComposite(uint32_t agent);
void AvCharQueueHit(uint32_t agent);
void AvCharQueueImpact(uint32_t agent);
void AvCharQueueAttackEnd(uint32_t agent);
void AvCharQueueAttack(uint32_t agent, uint32_t target, uint32_t value);
void AvCharQueueAura(uint32_t agent, uint32_t auraId, bool on);
void AvCharQueueUiNotice(uint32_t agent);
void AvCharAttachProp(uint32_t agent, uint32_t propId);
void AvCharDetachProps(uint32_t agent);
void AvCharSetTargetMark(uint32_t agent, uint32_t value);
void AvCharQueueHealthChange(uint32_t agent, uint32_t source, float amount, uint32_t skill,
                             uint32_t flags);
void MarkNextAttack(uint32_t agent);
void AvCharQueueEffectAtPoint(const AgentPoint &point, uint32_t agent, uint32_t effectId,
                              uint32_t seconds, uint32_t teamColour);
void AvCharQueueEffectAt(uint32_t agent, uint32_t source, uint32_t effectId);
void AvCharQueueEmote(uint32_t agent, uint32_t sequenceId, uint32_t variant, uint32_t flags);
void AvCharQueueClassGesture(uint32_t agent, uint32_t value, uint32_t level);
void AvCharQueueGesture(uint32_t agent, uint32_t sequenceId, uint32_t level);
void AvCharQueueGestureEffect(uint32_t agent, uint32_t sequenceId, uint32_t effectIndex);
// From server messages: without a view logged and ignored.
void AvCharQueueEquip(uint32_t agent, uint32_t slot, uint32_t item);
void AvCharQueueUnequip(uint32_t agent, uint32_t slot);
void AvCharQueueNumberText(uint32_t agent, uint32_t number);
void AvCharQueueResultText(uint32_t agent, uint32_t kind, uint32_t number);
void AvCharSetGlow(uint32_t agent, uint32_t glowId);
void AvCharSetGuild(uint32_t agent, uint32_t guildId);
void AvCharRetintGuild(uint32_t agent, uint32_t guildId);
void AvCharQueueLevel(uint32_t agent, uint32_t level);
void AvCharSetLevel(uint32_t agent, uint32_t level);
void AvCharQueueEvade(uint32_t agent, uint32_t source, uint32_t value);
void AvCharQueueProjectile(uint32_t agent, const AgentPoint &point, float flightTime,
                           uint32_t effectId, uint32_t target);
void AvCharQueueArrivalWait(uint32_t agent, uint32_t value, uint32_t extra);
void AvCharRefreshAlertFlag(uint32_t agent);
void AvRefreshAllAlertFlags();
void AvCharQueuePickUp(uint32_t agent, uint32_t item);
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvCharQueueCompositeEffect(uint32_t agent);
void AvCharQueueAgentKind(uint32_t agent, uint32_t kind);
void AvCharFind(uint32_t agent);
void AvCharQueueSkillHit(uint32_t agent);
void AvCharQueueSkillImpact(uint32_t agent);
void AvCharQueueSkillEnd(uint32_t agent);
void AvCharQueueSkillAttack(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharQueueStatChange(uint32_t agent, uint32_t source, uint32_t stat, float amount,
                           uint32_t skill, uint32_t flags);
void AvCharQueueSkillRelease(uint32_t agent);
void AvCharQueueSkillInterrupt(uint32_t agent);
void AvCharSetNextActivation(uint32_t agent, float seconds);
void AvCharQueueSkillCast(uint32_t agent, uint32_t target, uint32_t skill);
void AvCharQueueStatSet(uint32_t agent, uint32_t stat, float fraction, float rate);
void AvCharQueueValueText(uint32_t agent, uint32_t unused, uint32_t value);
void AvCharSetLocalFraction(uint32_t agent, uint32_t stat, float fraction);
void AvCharQueueMax(uint32_t agent, uint32_t stat, uint32_t max);
void AvCharQueueLocalRate(uint32_t agent, uint32_t stat, float rate);
void AvSetCharStat(uint32_t agent, uint32_t stat, float amount);
void AvCharQueueStatus(uint32_t agent, uint32_t status);
void AvCharQueueStatusChange(uint32_t agent, uint32_t status);
void AvCharQueueKnockdown(uint32_t agent, float seconds);
void AvCharSetTeamColor(uint32_t agent, uint32_t colour);
void AvCharSetPoseVariant(uint32_t agent, uint32_t variant);
// From server messages: a missing view or a scale out of range is logged
// and ignored.
void AvSetCharScale(uint32_t agent, uint32_t classId);
void AvRebuildCharComposite(uint32_t agent);
void AvSetCharLipSync(uint32_t agent, const char16_t *file, uint32_t flags);
// From a server message: a missing view or a zero speed is logged and
// ignored.
void AvSetCharStatModifier(uint32_t agent, float base, float modifier);
void AvCharSetFade(uint32_t agent, float opacity, uint32_t ms);
void AvCharSetWeaponsShown(uint32_t agent, bool hide);

//============================================================================
// Seams: modules of the agent view and clients not built here
//============================================================================

enum : uint32_t {
  AV_SELECT_TARGET = 0,
  AV_SELECT_AUTO = 1,
  AV_SELECT_MANUAL = 2,
  AV_SELECT_HIGHLIGHT = 3,
  AV_SELECT_OPTION_SCORE = 0,
  AV_SELECT_OPTION_NEAREST = 1,
};

struct AvSkillInfo {
  float activation;
  uint32_t type;
  uint32_t effectIndex;
  uint32_t sequenceBase[2];
  uint32_t streak;
  uint32_t flags;
};

struct AvApiServices {
  // Agent layer.
  void (*agentAdvanceTime)(uint32_t ms);
  void (*agentRemoveAll)(bool advance);
  bool (*agentExists)(uint32_t agent);
  // The loaded map's rectangle {x0, y0, x1, y1}.
  void (*mapWorldRect)(float rect[4]);

  // Map data, decals, footprints, shadows (at load: before the character
  // module), selection, reusable files and music (after it); their
  // teardown; per frame decals and music, then selection and shadows.
  void (*modulesLoadEarly)();
  void (*modulesLoadLate)();
  void (*modulesUnload)();
  void (*frameAdvance)(float elapsed);
  void (*frameLate)();
  // Render pass: pending composites, shadows and footprints before the
  // ghosts; projectiles and streaks after the views.
  void (*renderBefore)(float elapsed, ModelRenderList *list);
  void (*renderAfter)(float elapsed, ModelRenderList *list);

  // Selection.
  void (*selectRestoreRemembered)(uint32_t agent);
  uint32_t (*selectGet)(uint32_t which);
  void (*selectSetManual)(uint32_t agent);
  void (*selectSetHighlight)(uint32_t agent);
  void (*selectSetOption)(uint32_t option, bool on);
  void (*targetCursorShow)(const float screenPoint[2]);

  // Shadow quality, walked grid, music, flags.
  uint32_t (*shadowGetQuality)();
  void (*shadowSetQuality)(uint32_t quality);
  const void *(*walkedGrid)(uint32_t *width, uint32_t *height);
  void (*musicPlay)(uint32_t track, uint32_t flags);
  void (*flagShow)(uint32_t agent, const float point[3]);
  void (*flagHide)(uint32_t agent);

  // Gadget and item views; null when they cannot be made.
  CAgentView *(*gadgetCreate)(uint32_t agent, void *gadget);
  CAgentView *(*itemCreate)(uint32_t agent, uint32_t itemId);
  uint32_t (*itemViewFlags)(CAgentView *item);
  // Gadget operation codes 0..8 in the order of the API's calls.
  uint32_t (*gadgetCall)(CAgentView *gadget, uint32_t op, const float *point, uint32_t a,
                         uint32_t b, uint32_t c);
  // Item operation codes 0..4 (owner, id, refresh, pick up, drop); the
  // drop names the item and the dropping agent without a view.
  uint32_t (*itemCall)(CAgentView *item, uint32_t op, uint32_t a, uint32_t b);
  void (*mannequinCreate)(uint32_t index, uint32_t appearance, uint32_t count,
                          const uint32_t *items, const uint32_t *dyes, const uint32_t *dyeFlags);
  void (*mannequinRelease)(uint32_t index);
  void (*mannequinPlace)(uint32_t index, float facing, const float position[3]);

  // Character client.
  uint32_t (*charAgentKind)(uint32_t agent);
  bool (*charMarkerGet)(uint32_t markerId, uint32_t record[4]);
  // The hand items (properties 0 and 1); 0 when not set.
  uint32_t (*charHandItem)(uint32_t agent, uint32_t slot);
  uint32_t (*classProfession)(uint32_t classId);
  // Plays a voice file at a point; null when it cannot.
  HHandle (*soundPlay3d)(const char16_t *file, uint32_t flags, const float position[3]);
  HHandle (*soundDuplicate)(HHandle sound);

  // Combat presentation: weapon streaks, impact sounds (attacker model,
  // sound kind, armour flags, place, value, critical, victim dead, either
  // controlled), the time since the last combat event, and skill records.
  void (*streakCreate)(HModel model, uint32_t streakClass, float seconds);
  void (*impactSoundPlay)(HModel attacker, uint32_t kind, uint32_t armourFlags,
                          const float position[3], uint32_t value, bool critical, bool dead,
                          bool controlled);
  void (*musicCombatEvent)();
  bool (*skillGet)(uint32_t skill, AvSkillInfo *info);
  // Effect models by role (AV_EFFECT_*) with a value (a skill effect index).
  const char16_t *(*effectModelFile)(uint32_t role, uint32_t value);
  // Appearance slot 6 of a class (1 for the first of the two sexes).
  uint32_t (*classSex)(uint32_t classId);
  // Footfalls: the ground kind under a point, the mission, footstep and
  // armour sounds, footprints.
  uint32_t (*mapSurfaceType)(float x, float y, int32_t plane);
  uint32_t (*missionId)();
  void (*tileSoundPlay)(HModel model, uint32_t foot, uint32_t profession, uint32_t tile,
                        const float position[3], bool controlled);
  void (*stateSoundPlay)(uint32_t armourFlags, const float position[3], bool controlled);
  void (*footprintAdd)(const float position[3], int32_t plane, const float facing[2],
                       float scale, uint32_t kind);
  // Projectiles: from a model (or, when null, a file) between two points;
  // the fly-by sound.
  void (*projectileCreate)(HModel model, const char16_t *file, const float start[3],
                           const float target[3], float flightTime, uint32_t streak);
  void (*whooshSoundPlay)(float flightTime, const float from[3], const float to[3]);
  void (*swingSoundPlay)(HModel model, uint32_t weaponSound, bool controlled);
};


enum : uint32_t {
  AV_EFFECT_SKILL = 0,     // value: the effect index
  AV_EFFECT_GAIN = 1,
  AV_EFFECT_LOSS = 2,
  AV_EFFECT_SPARKS = 3,    // value: kind 0..2
  AV_EFFECT_STATUS_AURA = 4,
  AV_EFFECT_FOOTFALL = 5,       // value: the ground kind
  AV_EFFECT_DANCER = 6,         // value: profession x 2 + (appearance slot 6 == 1)
  AV_EFFECT_EMOTE_PROP = 7,     // value: profession (linked kind 5)
  AV_EFFECT_PROFESSION_PROP = 8,  // value: profession 9 or 10 (linked kind 1)
  AV_EFFECT_PROJECTILE = 9,     // value: the effect id
  AV_EFFECT_HELD_PROJECTILE = 10,  // the arrow on the string
};
const AvApiServices &AvApiServ();
const AvApiServices &AvApiDefaultServices();
// Null restores the defaults; returns the previous table.
const AvApiServices *AvApiSetServices(const AvApiServices *services);
