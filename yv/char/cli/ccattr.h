// Attributes of the agents the server describes: ranks bought with
// attribute points, and the player's own changes, applied at once and sent
// with a sequence number. The server's later values are re-based on the
// changes it has not yet confirmed; its confirmation of a sequence number
// removes that change. UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  CHAR_ATTRIBS = 51,
};

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_ATTRIB_REMOVED = 0x1000002d,      // CharCliAttribNotice {agent, attrib}
  UI_MSG_CHAR_ATTRIB_POINTS_AVAIL = 0x1000002e,  // CharCliAttribNotice {agent, points}
  UI_MSG_CHAR_ATTRIB_POINTS_TOTAL = 0x1000002f,  // CharCliAttribNotice {agent, total}
  UI_MSG_CHAR_ATTRIB_CHANGED = 0x10000030,       // CharCliAttribChangeNotice
};

struct CharCliAttrib {
  uint32_t id;
  int32_t baseValue;  // the bought rank, never below 0
  int32_t value;      // with what the server adds, never below 0
  int32_t cost;       // points paid for the last rank bought
  int32_t nextCost;   // points for the next rank; -1: cannot be bought
};

struct CharCliAttribNotice {
  uint32_t agent;
  uint32_t value;
};
struct CharCliAttribChangeNotice {
  uint32_t agent;
  const CharCliAttrib *attrib;
};

// One agent's attributes; the character client keeps them sorted by agent.
struct AttribState;

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliAttribHost {
  // The current character client's states.
  TArray<AttribState *> *(*states)();
  // The agent's primary and secondary profession (0: none).
  void (*professions)(uint32_t agent, uint32_t *primary, uint32_t *secondary);
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // Messages 14 (increase) and 13 (decrease) {agent, sequence, attrib}.
  void (*sendChange)(bool increase, uint32_t agent, uint32_t sequence, uint32_t attrib);
  // Message 15 {agent, ids, values}, cut to its 16 pairs.
  void (*sendSet)(uint32_t agent, uint32_t count, const uint32_t *ids, const uint32_t *values);
};
// Kept by pointer; null restores the character client's own (its context
// and the game connection, no UI). Returns the previous one.
const CharCliAttribHost *CharCliAttribSetHost(const CharCliAttribHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliAttribHost *CharCliAttribDefaultHost();

// ---------------------------------------------------------------------------
// The player's API

const CharCliAttrib *CharCliAttribGet(uint32_t agent, uint32_t attrib);
// The next attribute the agent has, in id order; start with *cursor = 0;
// null at the end.
const CharCliAttrib *CharCliAttribEnum(uint32_t agent, uint32_t *cursor);
int32_t CharCliAttribGetPointsAvail(uint32_t agent);
uint32_t CharCliAttribGetPointsTotal(uint32_t agent);
void CharCliAttribIncrease(uint32_t agent, uint32_t attrib);
void CharCliAttribDecrease(uint32_t agent, uint32_t attrib);
// Asks the server to set ranks; nothing changes here until it answers.
void CharCliAttribSetValues(uint32_t agent, uint32_t count, const uint32_t *ids,
                            const uint32_t *values);

// ---------------------------------------------------------------------------
// From the server's messages. Inconsistent data (a second create, an
// unknown agent or attribute, a confirmation out of order, a rank out of
// range) is logged and ignored.

void CharCliAttribCreate(uint32_t agent, int32_t pointsAvail, uint32_t pointsTotal);
void CharCliAttribRemove(uint32_t agent);
void CharCliAttribConfirm(uint32_t agent, uint32_t sequence);
void CharCliAttribSetPointsAvail(uint32_t agent, int32_t value);
void CharCliAttribSetPointsTotal(uint32_t agent, uint32_t value);
void CharCliAttribSet(uint32_t agent, uint32_t attrib, int32_t base, int32_t value);
void CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t *ids, const int32_t *bases,
                         const int32_t *values);
void CharCliAttribRefresh(uint32_t agent);

struct CharRecvCall;
// Takes the server's attribute messages (55 to 60) from the character
// message handler; false for any other. The agent's leaving (249) drops
// its state and still returns false, for the other modules to see.
bool CharCliAttribRecv(const CharRecvCall *call);

// Frees every state (the character client's reset and destruction).
void CharCliAttribStatesClear(TArray<AttribState *> *states);
