// The mission's windows on the HUD.
//
// The mission status stack ("MissionStatus") tells the player what the
// party waits for: a redirect countdown or the notice that the party
// waits for its leader, the mission clock and the tournament queue. Each
// is a status entry with an optional text, an optional running clock and
// up to three buttons; they stand above the score box, which shows while
// neither the redirect nor the queue entry does.
//
// The mission progress display ("MissionProgress") shows the progress bars
// a mission's script opens (capture progress, morale and the like): one
// item per bar, stacked along the screen edge the display sits at.
//
// Both only listen to the mission and party clients' UI messages. UI
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/mission/cli/mcclock.h"

struct PartyCliPlayer;

// ---- Mission status ---------------------------------------------------------------

// Children of the status window.
enum : int32_t {
  GM_MISSION_STATUS_SCORE = 0,
  GM_MISSION_STATUS_REDIRECT = 1,
  GM_MISSION_STATUS_QUEUE = 2,
  GM_MISSION_STATUS_CLOCK = 3,
};

// Children of an entry: the buttons 0 to 2, the clock text and the text.
enum : int32_t {
  GM_MISSION_ENTRY_BUTTON_START = 0,   // starts the mission of the context value
  GM_MISSION_ENTRY_BUTTON_ENTER = 1,   // the leader's start request
  GM_MISSION_ENTRY_BUTTON_TOURN = 2,   // opens the automated tournament window
  GM_MISSION_ENTRY_CLOCK = 3,
  GM_MISSION_ENTRY_TEXT = 4,
};

// Entry flags.
enum : uint32_t {
  GM_MISSION_ENTRY_ALERT = 0x01,        // red background (with TIP_SKIN)
  GM_MISSION_ENTRY_HAS_START = 0x02,
  GM_MISSION_ENTRY_BLINK = 0x04,        // the entry's own: countdown at 30 s or less
  GM_MISSION_ENTRY_HAS_ENTER = 0x08,
  GM_MISSION_ENTRY_TIP_SKIN = 0x10,
  GM_MISSION_ENTRY_HAS_TOURN = 0x40,
};

// How an entry's clock runs.
enum : uint32_t {
  GM_MISSION_TIMER_NONE = 0,
  GM_MISSION_TIMER_COUNTDOWN = 1,  // from clockSeconds down to 0
  GM_MISSION_TIMER_COUNT_UP = 2,   // from 0
  GM_MISSION_TIMER_MISSION = 3,    // the mission client's countdown
};

// Control message 70: to an entry, const GmMissionEntryRec *; to the
// status window, the leader notice with param locked (0 or 1).
constexpr uint32_t GM_MISSION_MSG_SET = 70;

struct GmMissionEntryRec {
  uint32_t clockSeconds;  // a countdown's start
  uint32_t reserved;
  uint32_t flags;
  const char16_t *codedText;  // null or empty: none
  uint32_t timerType;
  uint32_t context;  // handed back with the buttons' messages
};

// UI messages the entries send and hear.
enum : uint32_t {
  GM_MSG_MISSION_START = 0x100001a2,        // {context}: start that mission
  GM_MSG_TOURN_OPEN = 0x10000187,           // {context}: open the tournament window
  GM_MSG_TOURN_BUTTON_QUERY = 0x10000186,   // extra: uint32_t *, non-zero disables
  GM_MSG_TOURN_BUTTON_DISABLE = 0x10000188, // {disable}
};

// Records of the party client's messages the status window reads.
enum : uint32_t {
  GM_MSG_PARTY_REDIRECT = 0x1000012b,  // {coded text, leader flag, seconds}
  GM_MSG_PARTY_LOCK = 0x1000012e,      // {locked}
  GM_MSG_PARTY_MEMBER_LOCK = 0x10000116,  // {locked}
  GM_MSG_TOURN_QUEUE = 0x1000013b,     // {coded text, flags, context, seconds}
};

int32_t GmMissionStatusProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmMissionEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Mission progress bars -------------------------------------------------------------

enum : uint32_t {
  GM_MISSION_PROGRESS_ORIENTATIONS = 2,  // 0 horizontal with label, 1 vertical
  GM_MISSION_PROGRESS_MAX = 2048,        // the bar's maximum; fractions are scaled by it
  GM_MISSION_SMOOTHED = 467,             // the mission whose bars glide to their values
};

// Children of an item: the bar control and its label; the bar control's
// skinned progress bar.
enum : int32_t {
  GM_MISSION_PROGRESS_ITEM_BAR = 0,
  GM_MISSION_PROGRESS_ITEM_LABEL = 1,
  GM_MISSION_PROGRESS_BAR = 0,
};

// Control message 70 to an item or a bar control: param, the orientation.
constexpr uint32_t GM_MISSION_PROGRESS_MSG_ORIENT = 70;

// The container: one item per open bar, the bar id its child code.
int32_t GmMissionProgressProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Created with a const MissionCliProgressBarInfo *.
int32_t GmMissionProgressItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmMissionProgressBarProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam -------------------------------------------------------------------------
// The mission, party and character clients the windows ask. Tests install
// fakes; null members keep the defaults.
struct GmMissionServices {
  uint32_t (*missionId)();                    // MissionCliGetMissionId
  uint32_t (*mapKind)();                      // MissionCliGetMap
  uint32_t (*missionType)();                  // MissionCliGetMissionType
  bool (*countdown)(uint32_t *ms);            // MissionCliGetCountdown
  bool (*progressBar)(uint32_t id, MissionCliProgressBarInfo *info);  // MissionCliGetProgressBar
  bool (*hasOwnParty)();
  bool (*isLeader)();                         // PartyCliIsLeader
  bool (*isPartyActive)();                    // PartyCliIsPartyActive
  PartyCliPlayer *(*partyPlayer)(uint32_t party, uint32_t index);  // PartyCliGetPlayer
  const char16_t *(*playerName)(uint32_t playerId);  // CharCliPlayerGetDisplayName
  void (*requestStart)();                     // the party's start request (message 162)
};
// Returns the table installed before (the defaults when none was).
const GmMissionServices *GmMissionSetServices(const GmMissionServices *services);
// The real entries, which null restores (start-up installs them).
const GmMissionServices *GmMissionDefaultServices();
const GmMissionServices &GmMissionSvc();
