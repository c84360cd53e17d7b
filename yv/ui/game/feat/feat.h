// The feat board: the floating window "FeatBoard" that shows the game
// server's ranking of one board of feats, with a page for each of three
// cycles. Each page lists ranked entries (medal or rank number, value,
// name); hovering an entry that has details shows the players who share
// it. The window asks the mission client for the shown page when a board
// is shown, when the page changes and every 30 seconds while it is open.
//
// The game view creates the window on UI_MSG_FEAT_BOARD {agent, board} and
// passes the message on as message 70; the mission client answers a
// request with UI_MSG_MISSION_FEAT_BOARD {board, cycle}.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct ConstFeatData;
struct MissionCliFeatEntry;

enum : uint32_t {
  UI_MSG_FEAT_BOARD = 0x10000042,  // {agent, board}
  FEAT_BOARDS = 13,                // boards 0 to 12; 13 is none
  FEAT_CYCLES = 3,
  FEAT_MSG_SHOW_BOARD = 70,        // param: const uint32_t[2] {agent, board}
  FEAT_MSG_GET_BOARD = 71,         // extra: uint32_t *, FEAT_BOARDS when none
  FEAT_TIMER_REFRESH = 0,
  FEAT_ART_ICONS = 371201,         // 128 x 32: three 32 x 32 medals
  FEAT_ART_MEDALS = 371202,        // 256 x 128: four 64 x 96 medals
  FEAT_ENTRY_SHADE = 0x20FFFFFF,
  // Cycle page messages.
  FEAT_PAGE_MSG_ADD = 70,          // param: const MissionCliFeatEntry *
  FEAT_PAGE_MSG_CLEAR = 71,
};
constexpr float FEAT_REFRESH_SECONDS = 30;

enum : int32_t {
  FEAT_CHILD_TITLE = 0,
  FEAT_CHILD_PAGES = 1,
  FEAT_PAGE_CHILD_HEADING = 0,
  FEAT_PAGE_CHILD_LIST = 1,
  FEAT_ENTRY_CHILD_RANK = 0,
  FEAT_ENTRY_CHILD_VALUE = 1,
  FEAT_ENTRY_CHILD_NAME = 2,
  FEAT_ENTRY_CHILD_MEDAL = 3,
  FEAT_DETAIL_CHILD_MEDAL = 0,
  FEAT_DETAIL_CHILD_LINE = 1,
  FEAT_DETAIL_CHILD_MAP = 2,
  FEAT_DETAIL_CHILD_NAME_FIRST = 3,    // + member index
  FEAT_DETAIL_CHILD_BULLET_FIRST = 11,  // + member index
};

// The tab text of a cycle; 0 (no text) for any other.
uint32_t FeatGetCycleText(uint32_t cycle);

int32_t FeatBoardProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: the cycle.
int32_t FeatCyclePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const MissionCliFeatEntry *.
int32_t FeatEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Tooltip argument block: FeatDetailCreate.
struct FeatDetailCreate {
  uint32_t board, cycle, rank;
};
int32_t FeatDetailProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The board shown by a board window (FEAT_BOARDS: none).
uint32_t FeatBoardGetBoard(uint32_t window);
// The cycle page frame of a board window.
uint32_t FeatBoardGetPage(uint32_t window, uint32_t cycle);

// ---- Seam ------------------------------------------------------------------------
// The mission client, the constant tables and the agents as the board reads
// them. Tests install fakes; a null member keeps the default, which names
// the real call.
struct FeatServices {
  void (*request)(uint32_t board, uint32_t cycle);  // MissionCliRequestFeatBoard
  const MissionCliFeatEntry *(*entry)(uint32_t board, uint32_t cycle, uint32_t index);  // MissionCliGetFeatEntry
  const ConstFeatData *(*board)(uint32_t board);   // ConstFeatGet
  bool (*agentExists)(uint32_t agent);              // AgentExists
  const char16_t *(*agentName)(uint32_t agent);    // CharCliAgentGetName
  uint32_t (*mapName)();                            // the current map's name text, 0: none
};
const FeatServices &FeatSvc();
// Null puts the defaults back; returns the table installed before.
FeatServices FeatSetServices(const FeatServices *services);
// The real entries, which null restores (start-up installs them).
const FeatServices *FeatDefaultServices();
