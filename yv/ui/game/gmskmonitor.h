// The skill monitor and the skill warm-up: two small HUD frames that show
// skills in use as skill progress icons that fade in, run and fade out.
// The monitor keeps one hidden sub-frame of icons for every agent that
// uses skills and shows only the one of the player's manual target; the
// warm-up bar shows the controlled character's own activations of at
// least 1.5 seconds. Both read the agent view's broadcasts.
//
// Agent ids come from the server: an id the sub-frames' codes cannot hold
// is logged and ignored. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes: the monitor's sub-frames by agent; a sub-frame's icons of
// skills used at once and of activations, each code counting round its
// range.
enum : int32_t {
  CHILD_MONITOR_FIRST = 0x1000000,  // + agent
  CHILD_MONITOR_TERM = 0x1FFFFFF,
  CHILD_FAST_BOOST_FIRST = 0x1000000,
  CHILD_FAST_BOOST_TERM = 0x1FFFFFF,
  CHILD_WARMUP_FIRST = 0x2000000,
  CHILD_WARMUP_TERM = 0x2FFFFFF,
};

// UI messages both read.
enum : uint32_t {
  GM_SK_MSG_AGENT_GONE = 0x10000008,        // the agent id itself
  GM_SK_MSG_TARGETS = 0x10000020,           // UiMsgTargetsChanged
  GM_SK_MSG_COMPLETED = 0x10000024,         // GmSkUse
  GM_SK_MSG_INSTANT = 0x10000025,           // GmSkUse
  GM_SK_MSG_INTERRUPTED = 0x10000026,       // GmSkUse
  GM_SK_MSG_ACTIVATING = 0x10000027,        // GmSkUse with the seconds
};

struct GmSkUse {
  uint32_t agent;
  uint32_t skill;
  float seconds;  // GM_SK_MSG_ACTIVATING only
};

// The shortest activation the warm-up bar shows, in seconds.
constexpr float GM_SK_WARMUP_MIN = 1.5f;
// How long an icon stays after its activation time, and its fades.
constexpr float GM_SK_ICON_LINGER = 5;

int32_t GmSkMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A sub-frame of the monitor; created with a pointer to its agent.
int32_t GmSkMonitorAgentProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmSkWarmupProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam -------------------------------------------------------------------------
// The agent view's targets, the controlled character, the request that
// calls a skill out and the help guide's recent skills; the call-target key
// is the game view input's. Tests install fakes; null members keep the
// defaults.
struct GmSkMonitorServices {
  uint32_t (*manualTarget)();
  uint32_t (*target)();
  uint32_t (*controlledAgent)();
  void (*skillMonitorRequest)(uint32_t agent, uint32_t skill);
  void (*addRecentSkill)(uint32_t skill);
};
// Returns the table installed before (the defaults when none was).
const GmSkMonitorServices *GmSkMonitorSetServices(const GmSkMonitorServices *services);
// The real entries, which null restores (start-up installs them).
const GmSkMonitorServices *GmSkMonitorDefaultServices();
const GmSkMonitorServices &GmSkMonitorSvc();
