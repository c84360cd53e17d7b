// The main game frame.
#include "yv/ui/game/gmview.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmmatchstatus.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/uigame.h"

namespace {

enum : uint32_t {
  // The agent view's notice of the controlled agent (plain agent id).
  GM_MSG_AGENT_CONTROLLED = 0x10000022,

  // Preferences read at creation.
  PREF_CAMERA_OPTION = 17,
  // The view flag for this is the reverse: GM_VIEW_FLAG_SELECT_ONLY is set when the preference is
  // off. PREF_CLICK_MOVES is turned round in the same way.
  PREF_SINGLE_CLICK_INTERACTS = 21,
  PREF_INVERT_Y = 22,
  PREF_CLICK_MOVES = 23,
  PREF_OBSERVE_OVERVIEW = 24,
  PREF_NAMES_FIRST = 57,
  PREF_NAMES_SECOND = 58,
  PREF_OBSERVE_FILTER = 59,
  PREF_DOUBLE_TAP = 66,
  PREF_NAMES_A = 89,
  PREF_NAMES_B = 90,

  PARAM_NO_PROJECTION_FLAG = 21,
  PARAM_PERF = 22,

  MISSION_FLAG_AGENT_MODELS_TO_MAP = 0x20000,
  MISSION_FLAG_OBSERVE_FILTER = 0x40000,
  MISSION_TYPE_NO_LABELS = 4,
  MISSION_TYPE_NO_HELP = 14,
  MISSION_WORD_NO_LABELS = 10,
  CHAPTER_NO_WEAPON_BAR = 5,
  MAP_OUTPOST = 0,
  MAP_GAME = 1,

  AV_FILTER_DEFAULT = 1028,
  // In each observer and player pair the player's filter is the observer's with bit 0x2000000
  // added: 512 becomes 33554944. The marker filters below follow the same pattern.
  AV_FILTER_OBSERVER = 134227103,
  AV_FILTER_PLAYER = 167781535,
  PICK_FILTER_OBSERVER = 67118811,
  PICK_FILTER_PLAYER = 100673243,
  PICK_FILTER_DRAG_OBSERVER = 512,
  PICK_FILTER_DRAG_PLAYER = 33554944,
  AGENT_TYPE_CHARACTER = 219,
  ALLEGIANCE_ENEMY = 3,
  CURSOR_ART_ENEMY = 9077,
  CURSOR_ART_AGENT = 9075,

  SOUND_LEAVE = 265626,
  SOUND_LEAVE_FLAGS = 65,
  MOUSE_FLAGS = 47,
  STYLE_CINEMATIC_NO_LOADING = 4224,
  STYLE_CINEMATIC = 128,
  START_MENU_TYPES = 17,
  // Picking under the cursor runs on draws 0, 4, 8 and so on, not on each one.
  HOVER_PICK_EVERY = 4,
  TRADE_EVENT_BACK_MS = 7500,
  NOTICE_QUEUE_KIND = 0,  // "NotifyText"
  HINT_QUEUE_KIND = 2,    // "Hint"
  NPC_SPEECH_QUEUE_KIND = 3,  // "NpcDialogue1", "NpcDialogue2"
  FLUSH_MS_DEFAULT = 16,

  BAG_AUXILIARY = 6,
  WORLD_NO_MARKERS = 1,
  MISSION_TYPE_NO_MARKERS_A = 13,
  MISSION_TYPE_NO_MARKERS_B = 19,
  MISSION_FLAGS_NO_MARKERS = 0x80010,
  MARKER_FILTER_OBSERVER = 256,
  MARKER_FILTER_PLAYER = 0x2000100,
  MARKER_AGENTS_MAX = 256,
  MARKER_STYLE = 256,
  MARKER_COLOR_OTHER = 0xff00ffff,
  MARKER_COLOR_LINKED = 0xffffffff,
  AGENT_RANGE = 0x1000000,

  CHAT_CHANNEL_NOTICE = 11,
  TEXT_UNSPENT_NAME = 1643,
  TEXT_UNSPENT_COUNT = 56362,
  TEXT_NO_SKILLS = 56560,
  TEXT_NO_WEAPON = 56561,
  TEXT_HERO_KIND_NOTE = 82876,
  TEXT_HERO_KIND_NOTE_ARG = 82779,
  COMMAND_ATTRIBUTES = 143,
  COMMAND_INVENTORY = 139,
  HERO_KIND_NOTED = 16,
  MISSION_FLAG_HERO_NOTE = 0x40000,
  // The count must be greater than this, so 10 is the first number of unspent points that can be
  // reported.
  UNSPENT_POINTS_MIN = 9,
};
constexpr float FAR_PLANE = 48000.0f;
constexpr float FRUSTUM_LIMIT = 1000000.0f;
// Taken as radians this is 75 degrees. It must not be zero, because CheckFrustum asserts on a zero
// field of view.
constexpr float CAM_FOV_START = 1.3089970f;

// Who a HUD element is created for.
enum HudFor : uint8_t { HUD_PLAYER, HUD_OBSERVER, HUD_ALWAYS };

// One row of the HUD tables. CreateHudChild reads zero in title or sortKey as nothing to set, so
// such a child keeps the title and order it was created with.
struct HudChild {
  int32_t code;
  const char16_t *name;
  uint32_t title;
  int32_t sortKey;
  uint32_t style;
  HudFor who;
  bool tellAgent;  // created with the controlled agent as its argument
};

const HudChild OBSERVER_HUD[] = {
    {CONTROL_OBSERVE_AUTO, u"ObserveAuto", 743, 0, 0, HUD_OBSERVER, false},
    {CONTROL_OBSERVED_PARTIES, u"ObservedPartiesHud", 744, -3, 0, HUD_OBSERVER, false},
};

const HudChild PLAYER_HUD[] = {
    {CONTROL_NPC_DIALOGUE_1, u"NpcDialogue1", 731, 0, 0, HUD_PLAYER, false},
    {CONTROL_NPC_DIALOGUE_2, u"NpcDialogue2", 732, 0, 0, HUD_PLAYER, false},
    {CONTROL_BUNDLE, u"Bundle", 734, 2, 0, HUD_PLAYER, false},
    {CONTROL_COMPASS, u"Compass", 735, -1, 0, HUD_PLAYER, false},
    {CONTROL_EFFECTS, u"Effects", 737, -2, 4096, HUD_PLAYER, true},
    {CONTROL_HINT, u"Hint", 741, 0, 0, HUD_PLAYER, false},
    {CONTROL_LEVEL_PROGRESS, u"LevelProgress", 739, 0, 0, HUD_PLAYER, false},
    {CONTROL_MISSION_PROGRESS, u"MissionProgress", 742, 0, 0, HUD_PLAYER, false},
    {CONTROL_SKILL_BAR, u"SkillBar", 745, 0, 0xc000, HUD_PLAYER, true},  // 0xe000 in outposts
    {CONTROL_SKILL_WARMUP, u"SkillWarmup", 747, 1, 0, HUD_PLAYER, false},
    {CONTROL_SKILL_UPKEEP, u"SkillUpkeep", 748, 0, 0x3000, HUD_PLAYER, true},
    {CONTROL_STAT_ENERGY, u"StatEnergy", 738, 1, 0x92000, HUD_PLAYER, true},
    {CONTROL_STAT_HEALTH, u"StatHealth", 740, 1, 0xa2000, HUD_PLAYER, true},
    {CONTROL_BTN_TRADE, u"BtnTrade", 39368, 0, 0x20000, HUD_PLAYER, false},
    {CONTROL_WEAPON_BAR, u"WeaponBar", 752, 0, 0, HUD_PLAYER, false},
};

// These are created after the observer's or the player's own table, in either mode. The district,
// clock and blurb rows trigger further steps in CreateHud once their child has been made.
const HudChild COMMON_HUD[] = {
    {CONTROL_BLURB, u"Blurb", 733, 0, 0, HUD_ALWAYS, false},
    {CONTROL_CHAT, u"Chat", 845, 0, 0, HUD_ALWAYS, false},
    {CONTROL_DAMAGE_MONITOR, u"DamageMonitor", 51742, 1, 0, HUD_ALWAYS, false},
    {CONTROL_DISTRICT, u"District", 736, 0, 8192, HUD_ALWAYS, false},
    {CONTROL_DOWNLOAD_STATUS, u"DnStat", 57883, 0, 0, HUD_ALWAYS, false},
    {CONTROL_CLOCK, u"StClock", 78872, 9, 0, HUD_ALWAYS, false},
    {CONTROL_MISSION_STATUS, u"MissionStatus", 59866, 4, 0, HUD_ALWAYS, false},
    {CONTROL_NOTIFY_TEXT, u"NotifyText", 51771, 0, 0, HUD_ALWAYS, false},
    {CONTROL_PERF, u"Perf", 0, 8, 0, HUD_ALWAYS, false},
    {CONTROL_SKILL_MONITOR, u"SkillMonitor", 746, 1, 0, HUD_ALWAYS, false},
    {CONTROL_START_MENU_BAR, u"StartMenuBar", 749, 7, 32, HUD_ALWAYS, false},
    {CONTROL_TARGET, u"Target", 750, 0, 0, HUD_ALWAYS, false},
};

// The HUD customisation lists: {code, always shown, window preference}.
const int32_t PLAYER_CODES[] = {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93,
                                94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
// The three player arrays are read with one index, so an entry must be added or moved in all of
// them together. Index 20, for example, is code 110, which is always shown and keeps its window in
// preference 26.
const uint8_t PLAYER_ALWAYS[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
const uint32_t PLAYER_PREFS[] = {3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1,
                                 2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
// Parallel in the same way as the player's arrays. Index 7 is code 110 again, always shown, but
// with preference 27, so observers keep a placement of their own.
const int32_t OBSERVER_CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
const uint8_t OBSERVER_ALWAYS[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
const uint32_t OBSERVER_PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
// These checks catch an array of the wrong length, not entries in the wrong order. The counts 26
// and 9 are written out again where OnCreate picks the list.
static_assert(sizeof PLAYER_CODES / sizeof *PLAYER_CODES == 26);
static_assert(sizeof PLAYER_PREFS / sizeof *PLAYER_PREFS == 26);
static_assert(sizeof PLAYER_ALWAYS == 26);
static_assert(sizeof OBSERVER_CODES / sizeof *OBSERVER_CODES == 9);
static_assert(sizeof OBSERVER_PREFS / sizeof *OBSERVER_PREFS == 9);
static_assert(sizeof OBSERVER_ALWAYS == 9);

// Borrows the static tables above. The pointers are also handed out in answer to
// UI_MSG_HUD_CUSTOMIZE_QUERY, so they must refer to storage that outlives the view.
struct CustomizeList {
  uint32_t codeCount;
  const int32_t *codes;
  const uint8_t *alwaysShown;
  const uint32_t *prefIds;
};

// ---- State: one view at a time -------------------------------------------------

uint32_t s_view;
uint32_t s_viewFlags;
// One byte for each control code, with one bit for each show type that hides it. A control is
// visible only while its byte is zero.
uint8_t s_controlHidden[CONTROL_DIRECTLY_MAPPED_TERM];
CustomizeList s_customize;
float s_hoverPoint[2];
// Written by the camera update before each draw. The frustum check, the sound listener and the
// world drawing all read these same values.
float s_camPosition[3], s_camTarget[3], s_camFov;
FramePoint s_viewSize;
uint32_t s_drawCount;
// The type of the agent last found under the cursor, 0 for none. It lets HoverPick leave the
// cursor alone while the type stays the same.
uint32_t s_hoverType;
uint32_t s_hoverAgent;
float s_interactAttempts;
uint32_t s_lastTradeEventMs;
uint32_t s_observerPartyFrames;
uint32_t s_vendorAgent;
// Window procs installed for each control code. ResetState leaves them alone, so an installed proc
// serves every later view as well.
FrameProc s_childProcs[CONTROL_DIRECTLY_MAPPED_TERM];

// The shell sits below the game UI and reaches the view through this.
struct GmViewRegistration {
  // Runs while statics are constructed, so the proc is registered before main starts.
  GmViewRegistration() { UiGameSetGameViewProc(GmViewProc); }
} s_registration;

// ---- Services ------------------------------------------------------------------

const GmViewServices &Svc() {
  return GmViewSvc();
}

// A HUD element whose window is not installed: a plain frame that keeps its
// place among its siblings. It draws nothing: the base frame class would
// answer the draw step's content request with a solid black background.
// Nor does it take the mouse: it may cover the world, whose clicks are the
// view's.
int32_t HudPlaceholderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  return FrameDefProc(hdr, param, extra);
}

// A code outside the mapped range, or one with no proc installed, gets the placeholder, so
// FrameCreate is not handed a null proc from the table.
uint32_t CreateChild(uint32_t view, int32_t code, uint32_t style, const char16_t *name,
                     void *param) {
  FrameProc proc = code >= 0 && code < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM && s_childProcs[code]
                       ? s_childProcs[code]
                       : HudPlaceholderProc;
  return FrameCreate(view, style, code, proc, param, name);
}

// The create argument is the address of a parameter or a local of this function, so a child must
// copy what it needs while it is being created. The agent takes precedence over the queue kind.
// Hint gets kind 2, the two speech windows 3, and the notice text and blurb 0.
void CreateHudChild(uint32_t view, const HudChild &c, uint32_t style, uint32_t agent) {
  // The notice queues are created with their kind.
  bool speech = c.code == CONTROL_NPC_DIALOGUE_1 || c.code == CONTROL_NPC_DIALOGUE_2;
  uint32_t queueKind = c.code == CONTROL_HINT ? HINT_QUEUE_KIND
                       : speech               ? NPC_SPEECH_QUEUE_KIND
                                              : NOTICE_QUEUE_KIND;
  bool queue = c.code == CONTROL_HINT || c.code == CONTROL_NOTIFY_TEXT ||
               c.code == CONTROL_BLURB || speech;
  uint32_t child =
      CreateChild(view, c.code, style, c.name, c.tellAgent ? &agent : queue ? &queueKind : nullptr);
  if (!child)
    return;
  if (c.title)
    FrameSetTitle(child, TextEncodeId(c.title));
  if (c.sortKey)
    FrameSetZOrder(child, c.sortKey);
  // A child created while its hide bits are set starts hidden.
  if (c.code < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM && s_controlHidden[c.code])
    FrameShow(child, false);
}

// The district chooser shows where the player is: {mission, territory,
// district language, district}.
void TellDistrict(uint32_t view) {
  uint32_t district[4] = {Svc().missionId(), Svc().territory(), Svc().districtLanguage(),
                          Svc().district()};
  if (uint32_t child = FrameGetChild(view, CONTROL_DISTRICT))
    FrameSendMessage(child, FRAME_MSG_EX, district, nullptr);
}

// Observers and players get different tables, followed by the common one. The hide bits must be
// set before a child is made, since CreateHudChild reads them to decide whether it starts hidden.
void CreateHud(uint32_t view) {
  bool observing = Svc().isObserving();
  uint32_t agent = Svc().controlledAgent();
  uint32_t mapKind = Svc().mapKind();
  if (observing) {
    for (const HudChild &c : OBSERVER_HUD)
      CreateHudChild(view, c, c.style, agent);
  } else {
    for (const HudChild &c : PLAYER_HUD) {
      uint32_t style = c.style;
      if (c.code == CONTROL_SKILL_BAR && mapKind == MAP_OUTPOST)
        style = 0xe000;
      // The weapon bar is left out altogether in missions of this chapter. Code that looks the bar
      // up must therefore accept that there is none.
      if (c.code == CONTROL_WEAPON_BAR && mapKind == MAP_GAME &&
          Svc().missionChapter() == CHAPTER_NO_WEAPON_BAR)
        continue;
      // The trade button waits for a trade partner.
      if (c.code == CONTROL_BTN_TRADE)
        s_controlHidden[c.code] |= 1u << SHOW_TYPE_GAME_STATE;
      CreateHudChild(view, c, style, agent);
      // The skill bar shows the controlled character's skills.
      if (c.code == CONTROL_SKILL_BAR)
        if (uint32_t bar = FrameGetChild(view, CONTROL_SKILL_BAR))
          FrameSendMessage(bar, SKILLBAR_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    }
  }
  for (const HudChild &c : COMMON_HUD) {
    // The district chooser exists only in an outpost that has a district number; zero counts as
    // having none.
    if (c.code == CONTROL_DISTRICT && (mapKind != MAP_OUTPOST || !Svc().district()))
      continue;
    if (c.code == CONTROL_PERF && !Svc().paramFlag(PARAM_PERF))
      continue;
    CreateHudChild(view, c, c.style, agent);
    if (c.code == CONTROL_DISTRICT)
      TellDistrict(view);
    if (c.code == CONTROL_BLURB)
      if (uint32_t blurb = FrameGetChild(view, CONTROL_BLURB))
        Svc().blurbAddStanding(blurb);
    // Items left in the outpost's own bag are offered back as the player
    // arrives.
    if (c.code == CONTROL_CLOCK && mapKind == MAP_OUTPOST && Svc().bagItemCount(BAG_AUXILIARY))
      Svc().auxInventoryOpen(view);
  }
  // Goes from type 16 down to 0. An icon that already exists is passed over, so no type gets a
  // second one here.
  for (int32_t type = START_MENU_TYPES - 1; type >= 0; --type)
    if (Svc().startMenuWanted((uint32_t)type) &&
        !FrameGetChild(view, CONTROL_START_MENU_ICON_FIRST + type))
      Svc().startMenuCreateIcon(view, (uint32_t)type);
}

// The child appears only when no show type hides it. If both the world map and the player's
// customisation hide a control, closing the map clears one bit and the control stays hidden.
void ApplyHideByte(uint32_t view, int32_t code) {
  if (uint32_t child = FrameGetChild(view, code))
    FrameShow(child, s_controlHidden[code] == 0);
}

// Clears what the previous view left in the statics. The installed child procs, the hover point
// and s_view itself are not touched.
void ResetState() {
  s_viewFlags = 0;
  s_vendorAgent = 0;
  s_observerPartyFrames = 0;
  // Dates the last trade event 7.5 seconds back, so a new view does not start as if one had just
  // happened. The subtraction is unsigned, so a clock still below 7500 wraps and later differences
  // come out right.
  s_lastTradeEventMs = Svc().nowMs() - TRADE_EVENT_BACK_MS;
  s_drawCount = 0;
  s_hoverType = 0;
  s_hoverAgent = 0;
  s_interactAttempts = 0;
  memset(s_controlHidden, 0, sizeof s_controlHidden);
  // The camera writes its view only once a controller has one; until then
  // the view looks nowhere with the camera's starting field of view.
  memset(s_camPosition, 0, sizeof s_camPosition);
  memset(s_camTarget, 0, sizeof s_camTarget);
  s_camFov = CAM_FOV_START;
}

// Markers show party members in outposts only, and not in the places whose
// missions hide them.
bool PartyMarkersWanted() {
  const GmViewServices &svc = Svc();
  if (svc.world() == WORLD_NO_MARKERS || svc.mapKind() == MAP_GAME)
    return false;
  uint32_t type = svc.missionType();
  if (type == MISSION_TYPE_NO_MARKERS_A || type == MISSION_TYPE_NO_MARKERS_B)
    return false;
  return !(svc.missionFlags() & MISSION_FLAGS_NO_MARKERS);
}

// What each activated hero still lacks as play starts.
void HeroNotices(uint32_t mapKind, uint32_t missionFlags) {
  const GmViewServices &svc = Svc();
  uint32_t count = svc.heroCount();
  // A hero whose data cannot be fetched is skipped. Unspent points are reported on any kind of
  // map, but an empty skill bar or a missing weapon only in a mission.
  for (uint32_t i = 0; i < count; ++i) {
    GmViewHero hero = {};
    if (!svc.heroGet(i, &hero))
      continue;
    GmViewReportUnspentPoints(hero);
    if (mapKind == MAP_GAME && hero.skillBarEmpty)
      svc.chatNotice(CHAT_CHANNEL_NOTICE, TEXT_NO_SKILLS, nullptr, 0, 0, COMMAND_ATTRIBUTES);
    if (mapKind == MAP_GAME && !hero.weaponEquipped)
      svc.chatNotice(CHAT_CHANNEL_NOTICE, TEXT_NO_WEAPON, nullptr, 0, 0, COMMAND_INVENTORY);
    if (hero.kind == HERO_KIND_NOTED && (missionFlags & MISSION_FLAG_HERO_NOTE))
      svc.chatNotice(CHAT_CHANNEL_NOTICE, TEXT_HERO_KIND_NOTE, nullptr, TEXT_HERO_KIND_NOTE_ARG, 0,
                     0);
  }
}

// Builds the whole view in a fixed order: state, agent view, camera, HUD, saved placements,
// message registration, then labels and notices. Later steps depend on earlier ones, above all on
// the HUD children being there. Only one view may exist at a time, which the assertion on s_view
// enforces.
void OnCreate(uint32_t view, uint32_t createFlags) {
  ASSERT_MSG(!s_view, "!s_view");
  s_view = view;
  const GmViewServices &svc = Svc();
  bool observing = svc.isObserving();
  uint32_t mapKind = svc.mapKind();
  uint32_t missionFlags = svc.missionFlags();
  svc.chatSetInMap(true);
  FrameEnableCache(view, false);
  // The post-processing pass runs from the view's render message, which
  // the frame system sends only to frames with this style.
  FrameGetRecord(view)->style |= FRAME_STYLE_RENDER_MSG;

  // Has to come before the preferences are read into s_viewFlags and before CreateHud sets hide
  // bits, or it would wipe both.
  ResetState();
  svc.avSetNameOptions(svc.prefFlag(PREF_NAMES_FIRST), svc.prefFlag(PREF_NAMES_SECOND),
                       svc.prefFlag(PREF_CAMERA_OPTION));
  // The special filters need three things at once: the preference, a mission map and the mission's
  // own flag. If one of them is absent the default filter stays.
  uint32_t filter = AV_FILTER_DEFAULT;
  if (svc.prefFlag(PREF_OBSERVE_FILTER) && mapKind == MAP_GAME &&
      (missionFlags & MISSION_FLAG_OBSERVE_FILTER))
    filter = observing ? AV_FILTER_OBSERVER : AV_FILTER_PLAYER;
  svc.avSetFilter(filter);
  if (!svc.interfaceShown())
    svc.avHideAll();
  svc.overlaysCreate();
  svc.agentTextsInit();
  svc.camSetTargetAgent(svc.controlledAgent());
  if (!observing)
    svc.walkSetPlayer(svc.localPlayerId());
  svc.camReset();
  bool overview = observing && svc.prefFlag(PREF_OBSERVE_OVERVIEW);
  svc.camSetMode(CAM_MODE_OBSERVE, observing);
  svc.camSetMode(CAM_MODE_OVERVIEW, overview);
  svc.camSetMode(CAM_MODE_OUTPOST, mapKind == MAP_OUTPOST);
  if (observing && !overview)
    svc.observeSelect(0);
  svc.camSetInvertY(svc.prefFlag(PREF_INVERT_Y) != 0);
  svc.skillListReset();
  svc.walkReset();
  svc.walkSetDoubleTap(svc.prefFlag(PREF_DOUBLE_TAP) != 0);
  if (!svc.prefFlag(PREF_CLICK_MOVES))
    s_viewFlags |= GM_VIEW_FLAG_NO_CLICK_MOVE;
  if (!svc.prefFlag(PREF_SINGLE_CLICK_INTERACTS))
    s_viewFlags |= GM_VIEW_FLAG_SELECT_ONLY;
  if (mapKind == MAP_GAME && (missionFlags & MISSION_FLAG_AGENT_MODELS_TO_MAP))
    s_viewFlags |= GM_VIEW_FLAG_AGENT_MODELS_TO_MAP;

  ASSERT_MSG(!FrameGetChild(view, CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
  if (PartyMarkersWanted()) {
    uint32_t agents[MARKER_AGENTS_MAX];
    uint32_t count = svc.enumAgents(observing ? MARKER_FILTER_OBSERVER : MARKER_FILTER_PLAYER,
                                    agents, MARKER_AGENTS_MAX);
    // The second bound keeps the loop inside the array even if the count returned is larger than
    // the room given.
    for (uint32_t i = 0; i < count && i < MARKER_AGENTS_MAX; ++i)
      GmViewCreatePartyMarker(view, agents[i]);
  }

  // Play starting without a loading screen keeps the HUD hidden until the
  // cinematic that opens it has started.
  bool noLoading = (createFlags & GM_VIEW_CREATE_NO_LOADING_SCREEN) != 0;
  CreateHud(view);
  GmViewDialogOnCreate(view);
  if (GmMatchIsMatch(Svc().mapKind(), Svc().missionType()))
    GmMatchShow(view);

  FrameSetFormName(view, u"GmView");
  bool player = !observing;
  // Must be chosen before the loop below, because GmViewApplyHudCustomization looks its index up
  // in this list.
  s_customize = player ? CustomizeList{26, PLAYER_CODES, PLAYER_ALWAYS, PLAYER_PREFS}
                       : CustomizeList{9, OBSERVER_CODES, OBSERVER_ALWAYS, OBSERVER_PREFS};
  // Runs once the HUD exists, since a code without a child is passed over and would not get its
  // saved place.
  for (uint32_t i = 0; i < s_customize.codeCount; ++i)
    GmViewApplyHudCustomization(view, i);
  for (uint32_t msg : {UI_MSG_CINEMATIC_CAPTURE, UI_MSG_CINEMATIC_STARTED, UI_MSG_HUD_BACK,
                       UI_MSG_HUD_CUSTOMIZE_QUERY})
    FrameRegisterMessage(view, msg);
  FrameRegisterMessage(view, GM_MSG_AGENT_CONTROLLED);
  GmViewMsgSubscribe(view);
  // The skill lists open the groups of the attributes the party has ranks in.
  GmCtlSkillListSyncAll();
  for (uint32_t msg : {FRAME_MSG_PRE_RENDER, FRAME_MSG_TICK, FRAME_MSG_KEY_REMAP, FRAME_MSG_RENDER})
    FrameRegisterMessage(view, msg);
  FrameSetMouseFlags(view, MOUSE_FLAGS, 0);
  GmViewInputAttach(view);

  if (svc.missionType() == MISSION_TYPE_NO_LABELS || svc.missionClientWord(MISSION_WORD_NO_LABELS))
    s_viewFlags |= GM_VIEW_FLAG_LABELS_SUPPRESSED;
  // Hiding comes after CreateHud and the saved placements, so it reaches the children already
  // made. It uses a show type of its own and leaves the customised hide bits as they are.
  if (noLoading) {
    s_viewFlags |= GM_VIEW_FLAG_HUD_WAITING | GM_VIEW_FLAG_LABELS_WAITING;
    GmViewSetHudShown(view, SHOW_TYPE_HUD, false);
  } else {
    s_viewFlags &= ~GM_VIEW_FLAG_LABELS_WAITING;
  }
  if (svc.prefFlag(PREF_NAMES_A))
    s_viewFlags |= GM_VIEW_FLAG_NAMES_A;
  if (svc.prefFlag(PREF_NAMES_B))
    s_viewFlags |= GM_VIEW_FLAG_NAMES_B;
  GmViewApplyNameDisplay();
  // Made with CreateChild and not with CreateHudChild, so the hide bits that may just have been
  // set do not make it start hidden.
  uint32_t cinematic = CreateChild(view, CONTROL_CINEMATIC,
                                   noLoading ? STYLE_CINEMATIC_NO_LOADING : STYLE_CINEMATIC,
                                   nullptr, nullptr);
  if (cinematic)
    FrameSetZOrder(cinematic, 5);
  // The labels are made once. If they are still waiting for the opening cinematic, UI_MSG_HUD_BACK
  // makes them later, and where the mission suppresses them they are not made at all.
  if (!(s_viewFlags & (GM_VIEW_FLAG_LABELS_WAITING | GM_VIEW_FLAG_LABELS_SUPPRESSED)) &&
      !(s_viewFlags & GM_VIEW_FLAG_LABELS)) {
    svc.createNameLabels(view);
    s_viewFlags |= GM_VIEW_FLAG_LABELS;
  }

  if (mapKind == MAP_OUTPOST) {
    svc.showHint(32923, 2);
    svc.showHint(32921, 0);
    svc.showHint(32922, 1);
  }
  HeroNotices(mapKind, missionFlags);
  if (svc.missionType() != MISSION_TYPE_NO_HELP)
    svc.helpGuideOpen(svc.missionId(), mapKind);
}

// The broadcast goes out while s_view is still set, so its receivers can still ask for the view.
// Clearing s_view comes last, and only then may another view be created.
void OnDestroy() {
  const GmViewServices &svc = Svc();
  if (!svc.isObserving())
    svc.playSound(SOUND_LEAVE, SOUND_LEAVE_FLAGS);
  svc.chatSetInMap(false);
  svc.walkReset();
  svc.camReset();
  svc.agentTextsShutdown();
  svc.overlaysRelease();
  uint32_t words[2] = {0, 0};
  FrameBroadcastMessage(UI_MSG_GAME_LEFT, words, nullptr);
  s_viewSize = {};
  s_view = 0;
}

// Logs a view volume that leaves the world's range: a camera whose position
// meets its target, or a broken field of view, would otherwise fail later
// with nothing to say why.
void CheckFrustum(uint32_t view) {
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  const float UP[3] = {0, 0, -1};
  GrTransformLookAt(GR_TRANSFORM_VIEW, s_camPosition, s_camTarget, UP);
  ASSERT_MSG(s_camFov != 0.0f, "fov != 0.0f");
  uint32_t type = Svc().cinematicPlays() || Svc().paramFlag(PARAM_NO_PROJECTION_FLAG) ? 0 : 2;
  FrameSetProjection(view, s_camFov, FAR_PLANE, type);
  float points[8][3];
  bool invalid = false;
  // The three bits of i pick the corner: bit 0 the x side, bit 1 the y side, bit 2 the depth.
  // Corner 5, binary 101, is x = 1, y = -1 with the depth flag on.
  for (uint32_t i = 0; i < 8; ++i) {
    GrTransformScreenToWorld(points[i], i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, (i & 4) != 0);
    for (float v : points[i])
      if (!(v >= -FRUSTUM_LIMIT && v <= FRUSTUM_LIMIT))  // NaN counts as outside
        invalid = true;
  }
  if (invalid) {
    LogMsgA(2, "Invalid frustum:");
    LogMsgA(2, "Fov = %f", s_camFov);
    LogMsgA(2, "Position = %f, %f, %f", s_camPosition[0], s_camPosition[1], s_camPosition[2]);
    LogMsgA(2, "Target = %f, %f, %f", s_camTarget[0], s_camTarget[1], s_camTarget[2]);
    LogMsgA(2, "Fov = %f", s_camFov);
    for (uint32_t i = 0; i < 8; ++i)
      LogMsgA(2, "Point %u: %f, %f, %f", i, points[i][0], points[i][1], points[i][2]);
  }
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
}

// Compares the position with the target, not with the frame before. Both are zero after a reset,
// so this stays false until the camera has written a view, and the frustum check is not run on an
// empty one.
bool CameraMoved() {
  return memcmp(s_camPosition, s_camTarget, sizeof s_camPosition) != 0;
}

// The camera is updated before the frustum check and the listener, so both work with this frame's
// view and not the last one.
void OnPreDraw(uint32_t view, const FrameTickRec *tick) {
  const GmViewServices &svc = Svc();
  svc.downloadTick();
  // The tick is in seconds and the text system takes whole milliseconds, rounded to the nearest:
  // 0.0167 becomes 17.
  svc.textTick((uint32_t)lroundf(tick->smoothed * 1000.0f));
  svc.connectionFlush(svc.serverSetting("MsgQueueFlushMs", FLUSH_MS_DEFAULT));
  svc.camUpdate(tick->smoothed, s_camPosition, s_camTarget, &s_camFov);
  if (CameraMoved())
    CheckFrustum(view);
  svc.listenerSet(s_camPosition, s_camTarget);
  svc.agentTextsTick(tick->smoothed);
  svc.personTick(tick->smoothed);
  // The sender may leave this pointer null. If it is given, it must have room for two words, and
  // both are written.
  if (tick->eventParam) {
    uint32_t *words = (uint32_t *)tick->eventParam;
    words[0] = RandomUnsigned();
    words[1] = 0;
  }
}

// Mission progress runs on the raw time step, while movement, the agent view and the interaction
// count use the smoothed one. An observer has no character to walk.
void OnTick(const FrameTickRec *tick) {
  const GmViewServices &svc = Svc();
  if (!svc.isObserving())
    svc.walkUpdate(tick->smoothed);
  svc.avTick(tick->smoothed);
  svc.missionProgressTick(tick->raw);
  // The count drains by one for each second and stops at zero: 0.5 left with a step of 0.7 gives
  // 0, not -0.2.
  s_interactAttempts -= tick->smoothed;
  if (s_interactAttempts < 0)
    s_interactAttempts = 0;
}

// With the cursor over the world the wide filter is used. Otherwise a pick is made only if one was
// requested, and then with the narrower drag filter. With neither flag set the agent stays 0,
// which clears the highlight and the cursor art.
void HoverPick(uint32_t view) {
  const GmViewServices &svc = Svc();
  bool observing = svc.isObserving();
  uint32_t agent = 0;
  if (s_viewFlags & GM_VIEW_FLAG_CURSOR_OVER_WORLD)
    agent = svc.pickAgent(observing ? PICK_FILTER_OBSERVER : PICK_FILTER_PLAYER, s_hoverPoint);
  else if (s_viewFlags & GM_VIEW_FLAG_PICK_REQUESTED)
    agent = svc.pickAgent(observing ? PICK_FILTER_DRAG_OBSERVER : PICK_FILTER_DRAG_PLAYER,
                          s_hoverPoint);
  // While a mouse button is down the highlight is not changed, so it does not jump between agents
  // as the mouse is dragged.
  bool held = svc.mouseButtonHeld(0) || svc.mouseButtonHeld(1) || svc.mouseButtonHeld(2);
  // Both bits are masked and compared with one of them: hover highlighting has to be on, and no
  // highlight may have been requested from elsewhere.
  if ((s_viewFlags & (GM_VIEW_FLAG_HOVER_HIGHLIGHT | GM_VIEW_FLAG_HIGHLIGHT_REQUESTED)) ==
          GM_VIEW_FLAG_HOVER_HIGHLIGHT &&
      !held)
    svc.setHighlight(agent);
  uint32_t type = agent ? svc.agentType(agent) : 0;
  if (type == s_hoverType)
    return;
  s_hoverType = type;
  if (!agent)
    svc.setCursorArt(view, 0);
  else if (type == AGENT_TYPE_CHARACTER && svc.agentAllegiance(agent) == ALLEGIANCE_ENEMY)
    svc.setCursorArt(view, CURSOR_ART_ENEMY);
  else
    svc.setCursorArt(view, CURSOR_ART_AGENT);
}

// During a cinematic the cursor art is reset and nothing is picked. The draw count does not
// advance then either, because it is incremented in the other branch.
void OnDraw(uint32_t view, float elapsed) {
  const GmViewServices &svc = Svc();
  if (svc.cinematicPlays())
    svc.setCursorArt(view, 0);
  else if (s_drawCount++ % HOVER_PICK_EVERY == 0)
    HoverPick(view);
  bool post = svc.drawWorld(view, elapsed, s_camPosition, s_camTarget, s_camFov,
                            (s_viewFlags & GM_VIEW_FLAG_AGENT_MODELS_TO_MAP) != 0);
  // Kept as a flag because the post-processing runs later, from the view's custom render message,
  // and needs the result of this draw.
  if (post)
    s_viewFlags |= GM_VIEW_FLAG_POST_PROCESS;
  else
    s_viewFlags &= ~GM_VIEW_FLAG_POST_PROCESS;
}

void OnLayout(uint32_t view, const FrameLayoutRec *rec) {
  float width = rec->clientWidth, height = rec->clientHeight;
  // The score summary may use up to 40% of the width and is centred 95 units above the bottom. In
  // a view of 1000 by 800, a summary of 300 by 200 goes to x 350 and y 505, or y 405 while the HUD
  // is waiting.
  if (uint32_t score = FrameGetChild(view, CONTROL_SCORE_SUMMARY)) {
    FramePoint size = {};
    FrameMeasure(&size, score, FramePoint{0.4f * width, height});
    float y = height - 95 - size.y;
    if (s_viewFlags & GM_VIEW_FLAG_HUD_WAITING)
      y -= 100;
    FrameSetRect(score, FramePoint{(width - size.x) / 2, y}, size);
  }
  FrameSetFormName(view, Svc().deviceWindowed() ? u"GmView-Windowed" : u"GmView-FullScreen");
  s_viewSize = {width, height};
}

// The world map filling the view: user data 0 opening, 1 closing, 2 open.
enum : uint32_t {
  WORLD_MAP_OPENING = 0,
  WORLD_MAP_CLOSING = 1,
  WORLD_MAP_OPEN = 2,
  WORLD_MAP_STYLE = 160,
  WORLD_MAP_MSG_SHOWN = 70,
  TIMER_WORLD_MAP = 1,
};
constexpr float WORLD_MAP_FADE_SECONDS = 0.3f;

// The fade-in is over. The HUD is hidden only now, so it stays in place behind the map while the
// map is still partly transparent. The timer is killed so that it acts once for each opening.
void OnWorldMapTimer(uint32_t view) {
  uint32_t worldMapFrameId = FrameGetChild(view, CONTROL_WORLD_MAP);
  ASSERT_MSG(worldMapFrameId, "worldMapFrameId");
  FrameKillTimer(view, TIMER_WORLD_MAP);
  FrameSetUserData(worldMapFrameId, WORLD_MAP_OPEN);
  s_viewFlags |= GM_VIEW_FLAG_WORLD_MAP;
  GmViewSetHudShown(view, SHOW_TYPE_WORLD_MAP, false);
}

// Nothing is post-processed while the HUD waits for the opening cinematic, or while the open world
// map covers the view. If the map's control is hidden the pass runs after all.
void OnPostProcess() {
  if (s_viewFlags & GM_VIEW_FLAG_HUD_WAITING)
    return;
  if ((s_viewFlags & GM_VIEW_FLAG_WORLD_MAP) && s_controlHidden[CONTROL_WORLD_MAP] == 0)
    return;
  Svc().postProcRender((s_viewFlags & GM_VIEW_FLAG_POST_PROCESS) != 0);
}

// Returns 1 for a message handled here and 0 for the rest. The caller passes the message to
// GmViewMsgDispatch in either case.
int32_t OnUiMessage(uint32_t view, uint32_t msgId, void *param) {
  switch (msgId) {
    case GM_MSG_AGENT_CONTROLLED:
      // The view may open before the server hands the character over.
      Svc().camSetTargetAgent((uint32_t)(uintptr_t)param);
      // The effect strips follow the controlled character.
      for (int32_t code : {CONTROL_EFFECTS, CONTROL_SKILL_UPKEEP})
        if (uint32_t strip = FrameGetChild(view, code))
          FrameSendMessage(strip, GM_EFFECT_MSG_SET_AGENT, param, nullptr);
      // So does the skill bar, with its skills and key labels.
      if (uint32_t bar = FrameGetChild(view, CONTROL_SKILL_BAR))
        FrameSendMessage(bar, SKILLBAR_MSG_SET_AGENT, param, nullptr);
      // And the HUD's health and energy bars.
      for (int32_t code : {CONTROL_STAT_ENERGY, CONTROL_STAT_HEALTH})
        if (uint32_t bar = FrameGetChild(view, code))
          FrameSendMessage(bar, AGENT_STATUS_MSG_SET_AGENT, param, nullptr);
      return 1;
    case UI_MSG_CINEMATIC_STARTED:
      // Ends the wait that began at creation: post-processing may run again, and the next layout
      // no longer lifts the score summary.
      s_viewFlags &= ~GM_VIEW_FLAG_HUD_WAITING;
      Svc().camSetMode(CAM_MODE_CINEMATIC, true);
      return 1;
    case UI_MSG_CINEMATIC_CAPTURE: {
      // The cut scene starts from where the game camera stands.
      const uintptr_t *words = (const uintptr_t *)param;
      // The sender passes three pointers of its own to fill: three floats for the eye, three for
      // the point looked at, and one for the field of view.
      const CCameraRig *rig = GmCamGetRig();
      memcpy((float *)words[0], rig->m_eye.current, 3 * sizeof(float));
      memcpy((float *)words[1], rig->m_lookAt.current, 3 * sizeof(float));
      *(float *)words[2] = rig->m_fov.value;
      return 1;
    }
    case UI_MSG_HUD_BACK:
      Svc().camSetMode(CAM_MODE_CINEMATIC, false);
      // Makes the labels that OnCreate put off. The waiting flag is cleared even when the mission
      // suppresses labels, and the labels flag prevents a second set when this message comes
      // again.
      if ((s_viewFlags & GM_VIEW_FLAG_LABELS_WAITING)) {
        s_viewFlags &= ~GM_VIEW_FLAG_LABELS_WAITING;
        if (!(s_viewFlags & (GM_VIEW_FLAG_LABELS | GM_VIEW_FLAG_LABELS_SUPPRESSED))) {
          Svc().createNameLabels(view);
          s_viewFlags |= GM_VIEW_FLAG_LABELS;
        }
      }
      return 1;
    case UI_MSG_HUD_CUSTOMIZE_QUERY: {
      GmHudCustomization *answer = (GmHudCustomization *)param;
      ASSERT(answer);
      *answer = {view, s_customize.codeCount, s_customize.codes, s_customize.alwaysShown,
                 s_customize.prefIds, CONTROL_DIRECTLY_MAPPED_TERM + 1};
      return 1;
    }
  }
  return 0;
}

}  // namespace

// Input handling sees a message first, then the dialogs, then the switch below, and the first two
// can end it there. Both are guarded by s_view, which is still zero while the view is being
// created, so the create message goes straight to OnCreate.
int32_t GmViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t view = hdr->frameId;
  if (view == s_view && GmViewInputProc(view, hdr->msgId, param))
    return 1;
  int32_t dialogResult = 0;
  if (view == s_view && GmViewDialogOnFrameMessage(view, hdr->msgId, param, &dialogResult))
    return dialogResult;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    {
      // The create argument points to the shell's mission-connect flags.
      const uint32_t *flags = param ? *(const uint32_t *const *)param : nullptr;
      OnCreate(view, flags ? *flags : 0);
      break;
    }
    case FRAME_MSG_DESTROY:
      OnDestroy();
      break;
    case FRAME_MSG_PRE_RENDER:
      OnPreDraw(view, (const FrameTickRec *)param);
      return 1;
    case FRAME_MSG_TICK:
      OnTick((const FrameTickRec *)param);
      return 1;
    case FRAME_MSG_RENDER:
      OnDraw(view, param ? *(const float *)param : 0.0f);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        OnLayout(view, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      OnPostProcess();
      break;
    // The world map's timer is handled here, and other ids are offered to GmViewMsgOnTimer. A
    // timer that neither of them takes goes on to the default proc.
    case FRAME_MSG_TIMER:
      if (param && ((const FrameTimerMsg *)param)->timerId == TIMER_WORLD_MAP) {
        OnWorldMapTimer(view);
        return 1;
      }
      if (param && GmViewMsgOnTimer(view, ((const FrameTimerMsg *)param)->timerId))
        return 1;
      break;
    default:
      // Ids from here up are the broadcast UI messages; lower ones belong to the frame system and
      // fall through to the default proc.
      if (hdr->msgId >= 0x10000000) {
        if (view == s_view && CameraMoved())
          CheckFrustum(view);
        // Both answer the cinematic's start and end.
        int32_t handled = OnUiMessage(view, hdr->msgId, param);
        // A plain | is used because || would be open to skipping a handler once the order is
        // changed. Here both have run by the time the results are joined.
        if (GmViewMsgDispatch(view, hdr->msgId, param) | handled)
          return 1;
      }
      break;
  }
  // Not the base frame class: its black background would cover the world.
  return FrameDefProc(hdr, param, extra);
}

void GmViewGetHoverPoint(float out[2]) {
  out[0] = s_hoverPoint[0];
  out[1] = s_hoverPoint[1];
}

// Changes only the bit of the given show type, then works out the visibility again from the whole
// byte. The bit is recorded even when the control has no child yet, so a HUD child created later
// starts in the right state.
void GmViewSetControlShown(uint32_t view, int32_t controlCode, bool shown, uint32_t showType) {
  ASSERT_MSG(controlCode >= 0 && controlCode < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM,
             "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
  ASSERT_MSG(showType < SHOW_TYPES, "showType < SHOW_TYPES");
  uint8_t bit = (uint8_t)(1u << showType);
  if (shown)
    s_controlHidden[controlCode] &= (uint8_t)~bit;
  else
    s_controlHidden[controlCode] |= bit;
  ApplyHideByte(view, controlCode);
}

// Hides or shows a whole range of codes under one show type. The world map's range is narrower and
// leaves codes 10, 132 and 133 alone. Each code goes through the range assertion in
// GmViewSetControlShown, so the mapped range must reach past 133.
void GmViewSetHudShown(uint32_t view, uint32_t showType, bool shown) {
  int32_t first, last;
  switch (showType) {
    case SHOW_TYPE_HUD:
      first = 10;
      last = 133;
      break;
    case SHOW_TYPE_WORLD_MAP:
      first = 11;
      last = 131;
      break;
    default:
      ErrAssert("No valid case for switch variable 'showType'", __FILE__, __LINE__);
      return;
  }
  for (int32_t code = first; code <= last; ++code)
    GmViewSetControlShown(view, code, shown, showType);
  // Several observer party frames can share one code, so a lookup by code would not reach all of
  // them. The children are walked instead, and each follows the hide byte of the main party
  // window.
  if (Svc().isObserving()) {
    bool show = s_controlHidden[CONTROL_PARTY_MAIN] == 0;
    for (uint32_t child = FrameGetRelative(view, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(view, FRAME_RELATION_NEXT_CHILD, child))
      if (FrameGetCode(child) == CONTROL_OBSERVER_PARTY)
        FrameShow(child, show);
  }
}

// Takes an index into the current customisation list, not a control code. The saved place is
// applied first, then the visibility: shown if the list says always, or if bit 0 of the saved
// flags is set. Another show type can still keep the control hidden.
void GmViewApplyHudCustomization(uint32_t view, uint32_t customizeIndex) {
  ASSERT_MSG(customizeIndex < s_customize.codeCount, "customizeIndex < create.codeCount");
  int32_t code = s_customize.codes[customizeIndex];
  uint32_t child = FrameGetChild(view, code);
  if (!child)
    return;
  PrefWindow window = {};
  Svc().prefGetWindow(s_customize.prefIds[customizeIndex], &window);
  PrefPlacement placement = {};
  PrefWindowToPlacement(&window, &placement);
  FramePosition position = {placement.flags, placement.q1, placement.q2, placement.q3,
                            placement.q4};
  FrameSetPosition(child, &position);
  bool shown = s_customize.alwaysShown[customizeIndex] || (window.flags & 1);
  GmViewSetControlShown(view, code, shown, SHOW_TYPE_CUSTOMIZE);
}

bool GmViewDestroyChild(uint32_t view, int32_t code) {
  uint32_t child = FrameGetChild(view, code);
  if (!child)
    return false;
  FrameDestroy(child);
  return true;
}

// The loop ends only because each round takes one child out of the lookup, so FrameDestroy has to
// remove the child at once.
void GmViewDestroyAllChildren(uint32_t view, int32_t code) {
  while (GmViewDestroyChild(view, code)) {
  }
}

// Steps through the states kept in the map's user data: closing or absent goes to opening, the
// timer turns opening into open, and a call in either of those goes to closing. A closed map is
// not destroyed here, only faded out, and the next call uses it again.
void GmViewToggleWorldMap(uint32_t view) {
  uint32_t map = FrameGetChild(view, CONTROL_WORLD_MAP);
  uint32_t state = map ? FrameGetUserData(map) : WORLD_MAP_CLOSING;
  if (state == WORLD_MAP_CLOSING) {
    if (!map) {
      // The map shows the world the player is in.
      uint32_t world = Svc().world();
      map = CreateChild(view, CONTROL_WORLD_MAP, WORLD_MAP_STYLE, nullptr, &world);
      ASSERT(map);
      // A new map starts fully transparent, so it is not seen at full strength before the fade
      // begins.
      FrameSetOpacity(map, 0);
    }
    FrameSetUserData(map, WORLD_MAP_OPENING);
    FrameFadeOpacity(map, 0, 1, WORLD_MAP_FADE_SECONDS, 0);
    // Lasts as long as the fade, so OnWorldMapTimer hides the HUD just as the map becomes opaque.
    FrameSetTimer(view, TIMER_WORLD_MAP, WORLD_MAP_FADE_SECONDS);
    uint32_t shown = 1;
    FrameSendMessage(map, WORLD_MAP_MSG_SHOWN, &shown, nullptr);
    return;
  }
  if (state == WORLD_MAP_OPENING) {
    // Closed before the fade-in ended, so the HUD was not hidden yet and needs no showing. Left
    // running, the timer would mark the closing map as open and hide the HUD.
    FrameKillTimer(view, TIMER_WORLD_MAP);
  } else {
    s_viewFlags &= ~GM_VIEW_FLAG_WORLD_MAP;
    GmViewSetHudShown(view, SHOW_TYPE_WORLD_MAP, true);
  }
  uint32_t shown = 0;
  FrameSendMessage(map, WORLD_MAP_MSG_SHOWN, &shown, nullptr);
  FrameSetUserData(map, WORLD_MAP_CLOSING);
  FrameFadeOpacity(map, 1, 0, WORLD_MAP_FADE_SECONDS, 0);
}

// Reports only when more than half of the points are unspent and there are at least 10 of them.
// With 10 unspent out of 19 there is a notice, since 20 is greater than 19; with 10 out of 20
// there is none.
void GmViewReportUnspentPoints(const GmViewHero &hero) {
  // Compared in 64 bits: twice a large count must not wrap.
  if (hero.unspentPoints > UNSPENT_POINTS_MIN &&
      2 * (uint64_t)hero.unspentPoints > (uint64_t)hero.totalPoints)
    Svc().chatNotice(CHAT_CHANNEL_NOTICE, TEXT_UNSPENT_NAME, hero.name, TEXT_UNSPENT_COUNT,
                     hero.unspentPoints, COMMAND_ATTRIBUTES);
}

// Does nothing for an agent outside the party or for the local player. The agent id is added to
// the first marker code, so each agent has a code of its own, and the assertion keeps that sum
// inside the range set aside for markers.
void GmViewCreatePartyMarker(uint32_t view, uint32_t agent) {
  const GmViewServices &svc = Svc();
  uint32_t playerId = 0, linkedWord = 0;
  if (!svc.partyMember(agent, &playerId, &linkedWord) || playerId == svc.localPlayerId())
    return;
  ASSERT_MSG(agent < AGENT_RANGE, "code >= rangeBegin && code < rangeBegin + 0x01000000");
  int32_t code = CONTROL_PARTY_MARKER_FIRST + (int32_t)agent;
  // A marker made earlier for the same agent is removed first, so calling this again replaces it
  // instead of stacking a second one.
  GmViewDestroyAllChildren(view, code);
  GmPartyMarker marker = {playerId, linkedWord,
                          linkedWord != 1 ? MARKER_COLOR_OTHER : MARKER_COLOR_LINKED};
  // The order -7 is lower than any sort key in the HUD tables, where the lowest is -3.
  if (uint32_t child = FrameCreate(view, MARKER_STYLE, code, svc.partyMarkerProc, &marker, nullptr))
    FrameSetZOrder(child, -7);
}

// Affects only children created afterwards; one that already exists keeps its proc. The previous
// proc is returned so the caller can put it back, and null brings the placeholder back.
FrameProc GmViewSetChildProc(int32_t code, FrameProc proc) {
  ASSERT(code >= 0 && code < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM);
  FrameProc previous = s_childProcs[code];
  s_childProcs[code] = proc;
  return previous;
}

FrameProc GmViewGetChildProc(int32_t code) {
  ASSERT(code >= 0 && code < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM);
  return s_childProcs[code];
}

uint32_t GmViewGetFlags() {
  return s_viewFlags;
}

void GmViewSetFlags(uint32_t flags, bool on) {
  if (on)
    s_viewFlags |= flags;
  else
    s_viewFlags &= ~flags;
}

void GmViewSetVendorAgent(uint32_t agent) {
  s_vendorAgent = agent;
}

void GmViewSetLastTradeEvent(uint32_t ms) {
  s_lastTradeEventMs = ms;
}

uint32_t GmViewGetLastTradeEvent() {
  return s_lastTradeEventMs;
}

// The clearing is done first, so a bit named in both masks ends up set. Flags of 6 with set 1 and
// clear 3 become 5.
void GmViewModifyFlags(uint32_t set, uint32_t clear) {
  s_viewFlags = set | (s_viewFlags & ~clear);
}

void GmViewSetHoverPoint(const float point[2]) {
  s_hoverPoint[0] = point[0];
  s_hoverPoint[1] = point[1];
}

// Returns the whole byte, so zero means shown and any other value tells which show types are
// hiding the control.
uint8_t GmViewGetControlHidden(int32_t controlCode) {
  ASSERT(controlCode >= 0 && controlCode < (int32_t)CONTROL_DIRECTLY_MAPPED_TERM);
  return s_controlHidden[controlCode];
}

// Zero when no view exists.
uint32_t GmViewGetId() {
  return s_view;
}

// Gives the client size from the last layout, which is zero before the first one and again after
// the view is destroyed.
void GmViewGetSize(float out[2]) {
  out[0] = s_viewSize.x;
  out[1] = s_viewSize.y;
}

// Does not apply the control's hide bits, unlike the way the HUD children are made. A caller that
// needs them must set the visibility itself.
uint32_t GmViewCreateChild(uint32_t view, int32_t code, uint32_t style, const char16_t *name,
                           void *param) {
  return CreateChild(view, code, style, name, param);
}

// Hands out the counter itself, so a caller can raise it in place while OnTick keeps draining it.
float *GmViewInteractAttempts() {
  return &s_interactAttempts;
}
