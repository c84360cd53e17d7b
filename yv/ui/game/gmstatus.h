// The agent status control: one agent's health and energy bars, its
// portrait (an agent doll), a row of status dots and, for party members in
// an outpost, a ready mark. The target frame, the HUD's own bars and party
// windows create it with a style word that picks its parts; a click selects
// the agent.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct AvCharStat;

// Frame styles.
enum : uint32_t {
  AGENT_STATUS_STYLE_NO_DOTS = 0x1000,
  AGENT_STATUS_STYLE_TALL = 0x2000,
  AGENT_STATUS_STYLE_CORE_ACTIONS = 0x4000,
  AGENT_STATUS_STYLE_SELECTION = 0x8000,
  AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000,
  AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000,
  AGENT_STATUS_STYLE_TRACK_VIEW = 0x40000,
  AGENT_STATUS_STYLE_BARS_ONLY = 0x80000,
  AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000,
  AGENT_STATUS_STYLE_DIMMED = 0x200000,
  AGENT_STATUS_STYLE_UNKNOWN_FULL = 0x400000,
};

// Flags of the control.
enum : uint32_t {
  AGENT_STATUS_FLAG_DEAD = 0x1,
  AGENT_STATUS_FLAG_DISABLED = 0x2,
  AGENT_STATUS_FLAG_MOUSE_OVER = 0x4,
  AGENT_STATUS_FLAG_VIEW_GONE = 0x8,
  AGENT_STATUS_FLAG_SELECTED = 0x10,
};

// Children.
enum : int32_t {
  AGENT_STATUS_CHILD_CORE_ACTIONS = 0,
  AGENT_STATUS_CHILD_READY = 1,
  AGENT_STATUS_CHILD_DOLL = 2,
  AGENT_STATUS_CHILD_HEALTH = 3,
  AGENT_STATUS_CHILD_ENERGY = 4,
  AGENT_STATUS_CHILD_DOTS = 5,
};

// Control messages.
enum : uint32_t {
  AGENT_STATUS_MSG_SET_AGENT = 70,     // param: agent id
  AGENT_STATUS_MSG_ENABLE = 71,        // param: flag
  AGENT_STATUS_MSG_SET_PLAYER = 72,    // param: player id
  AGENT_STATUS_MSG_SET_SELECTED = 73,  // param: flag
  // Passed on to the portrait: its hover and selection frames.
  AGENT_STATUS_MSG_DOLL_HOVER = 74,     // param: flag
  AGENT_STATUS_MSG_DOLL_SELECTED = 75,  // param: flag
  AGENT_STATUS_MSG_GET_FLAGS = 0x7ffffff3,  // extra: uint32_t * (tests, hosts)
};

// Notification to the parent: the control was clicked in an outpost or
// became the target there (a: 1).
constexpr uint32_t AGENT_STATUS_NOTIFY_SELECTED = 6;

// Doll colours by flags; the first that applies wins.
enum : uint32_t {
  AGENT_STATUS_COLOR_DISABLED = 0xff808080,
  AGENT_STATUS_COLOR_DEAD = 0xffa0a0a0,
  AGENT_STATUS_COLOR_GONE = 0xffc0c0c0,
  AGENT_STATUS_COLOR_TARGET = 0xffffeb46,
  AGENT_STATUS_COLOR_PLAIN = 0xffffffff,
};

enum : uint32_t {
  AGENT_STATUS_BAR_MAX = 2048,
  AGENT_STATUS_TEXT_NUMBER = 4,  // "%num1%"
  // Art: the ready mark (two 32 x 32 images in 128 x 32), the status dots
  // (four 16 x 16 in 32 x 32) and the combo dots (three 16 x 16 in 32 x 32).
  AGENT_STATUS_ART_READY = 301080,
  AGENT_STATUS_ART_DOTS = 143004,
  AGENT_STATUS_ART_COMBO = 164481,
  CHAR_COMBO_STATES = 4,
};

// Status dots: children 1 to 4 follow these character state bits; child 0
// the combo state.
enum : uint32_t {
  AGENT_DOT_STATE_1 = 0x80,
  AGENT_DOT_STATE_2 = 0x2,
  AGENT_DOT_STATE_3 = 0x800,
  AGENT_DOT_STATE_4 = 0x8000,
  AGENT_DOT_STATE_MASK = 0x8882,
  AGENT_DOT_SIDE = 16,
  // The combo state arrives as UI_MSG_CHAR_TARGET_MARK {agent, state}.
};

int32_t GmAgentStatusProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmAgentStatusReadyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmAgentStatusDotProc(const FrameMsgHdr *hdr, void *param, void *extra);

// What a stat record gives a bar.
struct GmAgentStatusBar {
  uint32_t value;  // of AGENT_STATUS_BAR_MAX
  uint32_t limit;
  int32_t rate;
  uint32_t number;  // the number shown with the bars-only style
};
// scale 0: none. numbers: whether the record's number is shown.
GmAgentStatusBar GmAgentStatusCalcBar(const AvCharStat &stat, float rateDivisor, float minShown,
                                      float scale);

// ---- Seams ------------------------------------------------------------------------

// The agent views and clients the control asks; tests give fakes.
struct GmAgentStatusServices {
  bool (*agentValid)(uint32_t agent);              // AvValidate
  uint32_t (*viewType)(uint32_t agent);            // AvGetType
  bool (*charKnown)(uint32_t agent);               // AvIsCharKnown
  uint32_t (*charFlags)(uint32_t agent);           // AvGetCharFlags
  uint32_t (*comboState)(uint32_t agent);          // AvGetCharComboState
  uint32_t (*teamColor)(uint32_t agent);           // AvGetCharTeamColor
  void (*energy)(uint32_t agent, AvCharStat *out);  // AvGetCharEnergy
  void (*health)(uint32_t agent, AvCharStat *out);  // AvGetCharHealth
  uint32_t (*manualTarget)();                      // AvGetManualTarget
  uint32_t (*mapKind)();                           // MissionCliGetMap: 0 outpost
  bool (*isObserving)();                           // MissionCliIsObserver
  uint32_t (*playerAgent)(uint32_t player);        // CharCliPlayerGetAgent
  uint32_t (*controlledAgent)();                   // CharCliAgentGetControlled
  uint32_t (*partyId)();                           // PartyCliGetPlayerPartyId
  bool (*inParty)(uint32_t party, uint32_t player);
  bool (*playerReady)(uint32_t party, uint32_t player);  // PartyCliIsPlayerReady
  bool (*calloutHeld)();                           // GmChatIsCallTargetKeyDown
  void (*callTarget)(uint32_t kind, uint32_t agent);  // CharCliCallTarget
};
// Null restores the real ones; returns the previous ones.
GmAgentStatusServices GmAgentStatusSetServices(const GmAgentStatusServices *services);
// The real entries, which null restores (start-up installs them).
const GmAgentStatusServices *GmAgentStatusDefaultServices();
