// The main game frame "GmView": the frame in which play happens. It draws
// the world, owns every HUD element as a child frame, keeps the HUD's hide
// bits and the player's HUD customisation, and runs the per-pass work of
// play (movement, camera, agent views) on the frame system's broadcasts.
// One view at a time, under the game frame as its child 6; UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "yv/pref/prapi.h"

// s_viewFlags.
enum : uint32_t {
  GM_VIEW_FLAG_HOVER_HIGHLIGHT = 0x1,
  GM_VIEW_FLAG_HIGHLIGHT_REQUESTED = 0x2,
  GM_VIEW_FLAG_SKILL_LINES = 0x4,
  GM_VIEW_FLAG_EXAMINE = 0x8,
  GM_VIEW_FLAG_LABELS = 0x10,
  GM_VIEW_FLAG_LABELS_WAITING = 0x20,
  GM_VIEW_FLAG_LABELS_SUPPRESSED = 0x40,
  GM_VIEW_FLAG_SELECT_ONLY = 0x80,
  GM_VIEW_FLAG_CURSOR_OVER_WORLD = 0x100,
  GM_VIEW_FLAG_PICK_REQUESTED = 0x200,
  GM_VIEW_FLAG_NO_CLICK_MOVE = 0x400,
  GM_VIEW_FLAG_AGENT_MODELS_TO_MAP = 0x800,
  GM_VIEW_FLAG_POST_PROCESS = 0x1000,
  GM_VIEW_FLAG_NAMES_A = 0x4000,
  GM_VIEW_FLAG_NAMES_B = 0x8000,
  GM_VIEW_FLAG_NO_INTERACT = 0x10000,
  GM_VIEW_FLAG_CONCISE_SKILLS = 0x20000,
  GM_VIEW_FLAG_HUD_WAITING = 0x40000,
  GM_VIEW_FLAG_WORLD_MAP = 0x80000,
};

// Child codes of the view.
enum : int32_t {
  CONTROL_ANIM_MONITOR = 0,
  CONTROL_CINEMATIC = 1,
  CONTROL_PERF = 7,
  CONTROL_BUNDLE = 11,
  CONTROL_CHAT = 12,
  CONTROL_COMPASS = 13,
  CONTROL_DAMAGE_MONITOR = 14,
  CONTROL_CLOCK = 15,
  CONTROL_EFFECTS = 75,
  CONTROL_DISTRICT = 76,
  CONTROL_DOWNLOAD_STATUS = 77,
  CONTROL_LEVEL_PROGRESS = 79,
  CONTROL_MISSION_PROGRESS = 84,
  CONTROL_MISSION_STATUS = 85,
  CONTROL_OBSERVE_AUTO = 86,
  CONTROL_OBSERVED_PARTIES = 88,
  CONTROL_PARTY_MAIN = 89,
  CONTROL_NPC_DIALOGUE_1 = 92,
  CONTROL_NPC_DIALOGUE_2 = 93,
  CONTROL_BLURB = 94,
  CONTROL_HINT = 95,
  CONTROL_NOTIFY_TEXT = 96,
  CONTROL_SCORE_SUMMARY = 100,
  CONTROL_SKILL_BAR = 101,
  CONTROL_SKILL_MONITOR = 102,
  CONTROL_SKILL_UPKEEP = 103,
  CONTROL_SKILL_WARMUP = 104,
  CONTROL_STAT_ENERGY = 108,
  CONTROL_STAT_HEALTH = 109,
  CONTROL_START_MENU_BAR = 110,
  CONTROL_TARGET = 111,
  CONTROL_BTN_TRADE = 112,
  CONTROL_WEAPON_BAR = 113,
  CONTROL_START_MENU_ICON_FIRST = 114,  // + start-menu type (0 to 16)
  CONTROL_WORLD_MAP = 133,
  CONTROL_DIRECTLY_MAPPED_TERM = 134,
  CONTROL_OBSERVER_PARTY = 134,  // several frames may share it
  CONTROL_PARTY_MARKER_FIRST = 0x4000000,  // + agent
};

// Hide bits of s_controlHidden, one per show type.
enum : uint32_t {
  SHOW_TYPE_GAME_STATE = 0,
  SHOW_TYPE_HUD = 1,
  SHOW_TYPE_WORLD_MAP = 2,
  SHOW_TYPE_CUSTOMIZE = 3,
  SHOW_TYPES = 4,
};

// UI messages the view answers itself.
enum : uint32_t {
  UI_MSG_CINEMATIC_CAPTURE = 0x1000006e,  // {float *eye, float *lookAt, float *fov}
  UI_MSG_CINEMATIC_STARTED = 0x10000075,
  UI_MSG_HUD_BACK = 0x10000079,
  UI_MSG_HUD_CUSTOMIZE_QUERY = 0x10000169,
  UI_MSG_GAME_LEFT = 0x1000009b,
};

// The answer to UI_MSG_HUD_CUSTOMIZE_QUERY; param points to it.
struct GmHudCustomization {
  uint32_t view;
  uint32_t count;
  const int32_t *codes;
  const uint8_t *alwaysShown;
  const uint32_t *prefIds;
  uint32_t codeTerm;  // CONTROL_DIRECTLY_MAPPED_TERM + 1
};

// Create argument: the shell's mission-connect flags; bit 0 set when play
// starts without a loading screen.
enum : uint32_t { GM_VIEW_CREATE_NO_LOADING_SCREEN = 0x1 };

int32_t GmViewProc(const FrameMsgHdr *hdr, void *param, void *extra);

void GmViewGetHoverPoint(float out[2]);
// Clears (shown) or sets the show type's hide bit of a child; the child,
// when it exists, shows exactly while none of its bits is set.
void GmViewSetControlShown(uint32_t view, int32_t controlCode, bool shown, uint32_t showType);
// Show type 1 applies to codes 10 to 133, show type 2 to codes 11 to 131.
void GmViewSetHudShown(uint32_t view, uint32_t showType, bool shown);
void GmViewApplyHudCustomization(uint32_t view, uint32_t customizeIndex);
// Opens the world map over the view when it is absent or closing, closes
// it when it is opening or open. While it is open the HUD hides (show
// type 2).
void GmViewToggleWorldMap(uint32_t view);
bool GmViewDestroyChild(uint32_t view, int32_t code);
void GmViewDestroyAllChildren(uint32_t view, int32_t code);

// The procedure a HUD element's code is created with. Elements whose
// window is not installed get a bare frame that keeps their place, title
// and hide bits. Returns the previous one.
FrameProc GmViewSetChildProc(int32_t code, FrameProc proc);
FrameProc GmViewGetChildProc(int32_t code);

// The record a party-member marker is created with.
struct GmPartyMarker {
  uint32_t playerId;
  uint32_t linkedWord;
  uint32_t color;
};
// Replaces the agent's party-member markers with a new one when the agent is
// another player's, whose linked record names that player.
void GmViewCreatePartyMarker(uint32_t view, uint32_t agent);

// ---- State, for the view's own windows and tests -------------------------------
uint32_t GmViewGetFlags();
void GmViewSetFlags(uint32_t flags, bool on);
// The NPC whose dialogue the view shows.
void GmViewSetVendorAgent(uint32_t agent);
// new flags = set | (old & ~clear)
void GmViewModifyFlags(uint32_t set, uint32_t clear);
void GmViewSetHoverPoint(const float point[2]);
uint8_t GmViewGetControlHidden(int32_t controlCode);
uint32_t GmViewGetId();
// The view's size {width, height} in pixels as last laid out.
void GmViewGetSize(float out[2]);

// An activated hero as the notices at the start of play need it.
struct GmViewHero {
  uint32_t agent;
  uint32_t kind;
  uint32_t unspentPoints;
  uint32_t totalPoints;
  bool skillBarEmpty;  // all 8 slots
  bool weaponEquipped;  // equip slot 0
  const char16_t *name;  // the hero pool's name, else the agent's
};
// Tells the player in chat when the hero has more than 9 attribute points
// left and more than half of its total.
void GmViewReportUnspentPoints(const GmViewHero &hero);

// ---- Seams ----------------------------------------------------------------------
// The neighbours the view drives. A null member keeps the default: the
// mission client, preferences, agent view, map and graphics where they are
// in this build; a do-nothing stand-in where they are not.
struct GmViewServices {
  // Where play happens.
  uint32_t (*missionId)();
  uint32_t (*mapKind)();  // 0 outpost, 1 game map
  uint32_t (*missionType)();
  uint32_t (*missionFlags)();
  uint32_t (*missionChapter)();
  uint32_t (*missionClientWord)(uint32_t word);
  uint32_t (*world)();
  uint32_t (*district)();  // 0: none
  uint32_t (*territory)();
  uint32_t (*districtLanguage)();
  bool (*isObserving)();
  uint32_t (*localPlayerId)();
  uint32_t (*controlledAgent)();
  uint32_t (*prefFlag)(uint32_t pref);
  void (*prefGetWindow)(uint32_t pref, PrefWindow *window);
  bool (*paramFlag)(uint32_t id);
  bool (*deviceWindowed)();
  uint32_t (*nowMs)();

  // Modules told about play starting and ending.
  void (*chatSetInMap)(bool inMap);
  void (*avSetNameOptions)(uint32_t first, uint32_t second, uint32_t third);
  void (*avSetFilter)(uint32_t filter);
  void (*avHideAll)();
  bool (*interfaceShown)();
  void (*overlaysCreate)();
  void (*overlaysRelease)();
  void (*agentTextsInit)();
  void (*agentTextsShutdown)();
  void (*skillListReset)();
  void (*observeSelect)(uint32_t agent);
  void (*createNameLabels)(uint32_t view);
  void (*showHint)(uint32_t textId, uint32_t kind);
  void (*helpGuideOpen)(uint32_t missionId, uint32_t mapKind);
  bool (*startMenuWanted)(uint32_t type);
  void (*startMenuCreateIcon)(uint32_t view, uint32_t type);
  void (*playSound)(uint32_t fileId, uint32_t flags);

  // Camera and movement.
  void (*camSetTargetAgent)(uint32_t agent);
  void (*camReset)();
  void (*camSetMode)(uint32_t mode, bool on);
  void (*camSetInvertY)(bool invert);
  void (*camUpdate)(float elapsed, float position[3], float target[3], float *fov);
  void (*listenerSet)(const float position[3], const float target[3]);
  bool (*cinematicPlays)();
  void (*walkSetPlayer)(uint32_t playerId);
  void (*walkReset)();
  void (*walkSetDoubleTap)(bool on);
  void (*walkUpdate)(float elapsed);

  // Per pass.
  void (*downloadTick)();
  void (*textTick)(uint32_t elapsedMs);
  uint32_t (*serverSetting)(const char *name, uint32_t def);
  void (*connectionFlush)(uint32_t flushMs);
  void (*agentTextsTick)(float elapsed);
  void (*personTick)(float elapsed);
  void (*avTick)(float elapsed);
  // The agent views' models for this draw, appended to list.
  void (*avRender)(float elapsed, TArray<HGrModel> *list);
  void (*missionProgressTick)(float elapsed);
  // Draws the world for the camera under the view's HUD; true when the
  // post-process pass is wanted.
  bool (*drawWorld)(uint32_t view, float elapsed, const float position[3], const float target[3],
                    float fov, bool agentModelsToMap);
  uint32_t (*pickAgent)(uint32_t filter, const float point[2]);
  uint32_t (*agentType)(uint32_t agent);
  uint32_t (*agentAllegiance)(uint32_t agent);
  bool (*mouseButtonHeld)(uint32_t button);
  void (*setHighlight)(uint32_t agent);
  void (*setCursorArt)(uint32_t view, uint32_t fileId);  // 0 clears
  void (*postProcRender)(bool mapWantsIt);

  // Party-member markers: the agents of the views that pass filter (up to
  // max), and for one of them its player's id and linked record's second
  // word; false unless the agent is a player's valid agent whose linked
  // record names that player.
  uint32_t (*enumAgents)(uint32_t filter, uint32_t *agents, uint32_t max);
  bool (*partyMember)(uint32_t agent, uint32_t *playerId, uint32_t *linkedWord);
  int32_t (*partyMarkerProc)(const FrameMsgHdr *hdr, void *param, void *extra);

  // The blurb's standing entry (the animation monitor's), the item count of
  // a bag, and the auxiliary inventory dialog of outposts.
  void (*blurbAddStanding)(uint32_t blurb);
  uint32_t (*bagItemCount)(uint32_t bag);
  void (*auxInventoryOpen)(uint32_t view);

  // The activated heroes, and chat notices about them: textId with the
  // hero's name (null for none), then argTextId (0 for none) carrying count
  // and the name of the key bound to command.
  uint32_t (*heroCount)();
  bool (*heroGet)(uint32_t index, GmViewHero *hero);
  void (*chatNotice)(uint32_t channel, uint32_t textId, const char16_t *name, uint32_t argTextId,
                     uint32_t count, uint32_t command);

  // Whether the party plays in the mode whose completions show the party's
  // medal model.
  bool (*partyModeFlag)();

  // The HUD's switchboard: where agents stand as displayed (false when the
  // agent is gone), camera shakes, and the post-processing screen effect
  // (rates are the effect's smoothing times; colours ARGB).
  bool (*agentPosition)(uint32_t agent, float out[3]);
  void (*camShake)(float amplitude, float duration);
  bool (*postProcEnabled)();
  void (*effectBlur)(float alpha, float zoom);
  void (*effectTint)(float amount, uint32_t color, float saturation);
  void (*effectDistort)(float amplitude, float frequency, float speed);
  void (*effectFade)(bool in, float rate);
  bool (*markerKnown)(uint32_t marker);
  uint32_t (*playerAgent)(uint32_t player);  // 0: none
};
const GmViewServices &GmViewSvc();
// null puts the defaults back; null members of services keep theirs.
void GmViewSetServices(const GmViewServices *services);
// The real entries, which null restores (start-up installs them).
const GmViewServices *GmViewDefaultServices();

