// Who is in the map: the account's name record, the player records, the
// monster classes, the per-agent display records, the minions and the
// tracked agents, and the messages that make the client forget an agent.
// Game thread only.
#pragma once

#include <cstdint>

struct CharRecvCall;

enum : uint32_t {
  UI_MSG_CHAR_MINION_RENAMED = 0x1000001e,   // {agent, pointer to the name}
  UI_MSG_CHAR_ACCT_NAME_INIT = 0x1000002a,   // the account name record
  UI_MSG_CHAR_ACCT_NAME_SET = 0x1000002b,    // the account name record
  UI_MSG_CHAR_ACCT_NAME_VALUES = 0x1000002c, // the account name record
  UI_MSG_CHAR_TRACKED_ADDED = 0x10000036,    // {agent}
  UI_MSG_CHAR_TRACKED_REMOVED = 0x10000037,  // {agent}
};

// The text a player's display name is made from, its one argument the name.
constexpr uint32_t CHAR_TEXT_PLAYER_NAME = 2729;

// A minion's name notice.
struct CharCliMinionNameNotice {
  uint32_t agent;
  const char16_t *name;
};

// What the receivers need of the UI, the agent view, the party and mission
// clients and the preferences.
struct CharCliPlayerHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // The coded display name of a player's name.
  const char16_t *(*displayName)(const char16_t *name);
  void (*setProfessions)(uint32_t agent, uint32_t primary, uint32_t secondary);
  void (*resetCharData)(uint32_t agent);
  void (*partySetMemberAgent)(uint32_t member, uint32_t agent);
  uint32_t (*mapKind)();  // CHAR_MAP_KIND_*
  // The team of the group at index, 0 past the last.
  uint32_t (*findTeam)(uint32_t group, uint32_t index);
  void (*teamAddAgent)(uint32_t team, uint32_t agent);
  void (*teamRemoveAgent)(uint32_t team, uint32_t agent);
  void (*loadPreferences)(uint32_t bytes, const uint8_t data[]);
};
// Kept by pointer; null restores the default. Returns the previous one.
const CharCliPlayerHost *CharCliPlayerSetHost(const CharCliPlayerHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliPlayerHost *CharCliPlayerDefaultHost();

// The agent left the map: its minion entry, character data, display record
// and tracking go.
void CharCliAgentRemove(uint32_t agent);

// Takes messages 49 to 51, 53, 62, 86 to 90, 113, 155, 156, 171, 176, 182
// and the agent's leaving (249: the effect pairs; still false); false
// for any other.
// A message that does not fit the state is logged and dropped.
bool CharCliPlayerRecv(const CharRecvCall *call);
