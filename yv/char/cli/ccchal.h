// Challenges (quests), their markers and descriptions, the flag and mission
// bit sets and the map markers, as the server sends them. They feed the
// quest log, the map and the compass. UI and game thread only.
#pragma once

#include <cstdint>

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_MAP_MARKER = 0x1000008f,         // the marker id as the message argument
  UI_MSG_CHAR_LOCATION_BIT = 0x100000c0,       // CharCliLocationBitNotice
  UI_MSG_CHAR_MINIMAP_PATH = 0x1000009c,       // CharCliMinimapPathNotice
  UI_MSG_CHAR_MINIMAP_PING = 0x1000009d,       // CharCliMinimapPingNotice
  UI_MSG_CHAR_MISSION_BITS = 0x100000c5,       // no payload
  UI_MSG_CHAR_CHALLENGE_ADDED = 0x10000149,    // CharCliChallengeNotice
  UI_MSG_CHAR_CHALLENGE_DESC = 0x1000014a,     // CharCliChallengeNotice
  UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER = 0x1000014c,  // CharCliChallengeNotice
  UI_MSG_CHAR_CHALLENGE_REMOVED = 0x1000014d,  // pointer to the id
  UI_MSG_CHAR_CHALLENGE_SET_ACTIVE = 0x1000014e,  // CharCliChallengeNotice
  UI_MSG_CHAR_CHALLENGE_MARKER = 0x1000014f,   // CharCliChallengeNotice
  UI_MSG_CHAR_QUEST_REWARD_A = 0x10000150,     // CharCliRewardNotice
  UI_MSG_CHAR_QUEST_REWARD_B = 0x10000151,     // CharCliRewardNotice
  UI_MSG_CHAR_QUEST_REWARD_TEXT = 0x10000152,  // CharCliRewardTextNotice
  UI_MSG_CHAR_QUEST_REWARD_C = 0x10000153,     // CharCliRewardKindNotice
  UI_MSG_CHAR_MISSION_REWARD = 0x10000154,     // CharCliRewardNotice
  UI_MSG_CHAR_QUEST_INFO_ADDED = 0x10000155,   // CharCliQuestInfoNotice
  UI_MSG_CHAR_QUEST_INFO_DONE = 0x10000156,    // pointer to the id
  UI_MSG_CHAR_QUEST_INFO_TEXT = 0x10000157,    // pointer to the id
};

// Quest-info values.
constexpr uint32_t CHAR_QUEST_INFO_DONE = 1u << 1;

// Flag bits past this are not kept; the server's whole set fits below it.
constexpr uint32_t CHAR_CHALLENGE_FLAG_BITS_MAX = 64 * 32;

struct CharCliChallengeNotice {
  uint32_t id;
  float x;
  float y;
  uint32_t plane;
  uint32_t word;
  uint32_t map;
  uint32_t flags;
};

struct CharCliLocationBitNotice {
  uint32_t bit;
  uint32_t value;
};

struct CharCliQuestInfoNotice {
  uint32_t id;
  const char16_t *text;
  uint32_t value;
};

// One reward line; words[0] is always 4.
struct CharCliRewardEntry {
  uint32_t words[4];
};
struct CharCliRewardNotice {
  uint32_t word;  // 0
  uint32_t count;
  const CharCliRewardEntry *entries;  // null when count is 0
  CharCliRewardEntry entry;
};
struct CharCliRewardKindNotice {
  uint32_t word;  // 0
  uint32_t count;
  const CharCliRewardEntry *entries;
  uint32_t kinds[2];
  CharCliRewardEntry entry;
};
struct CharCliRecord4;
struct CharCliRewardTextNotice {
  const char16_t *text;
  uint32_t count;
  const CharCliRecord4 *records;
  uint32_t value;
};

// Minimap knots, in units of 96 game units; the server packs each as
// (y << 16) | x, 16 signed bits apiece.
constexpr uint32_t CHAR_MINIMAP_KNOTS_MAX = 16;
struct CharCliMinimapKnot {
  int32_t x;
  int32_t y;
};
struct CharCliMinimapPathNotice {
  uint32_t owner;
  uint32_t path;
  uint32_t count;
  const CharCliMinimapKnot *knots;
};
struct CharCliMinimapPingNotice {
  int32_t x;
  int32_t y;
  uint32_t value;
};

struct CharCliChalHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
};
// Kept by pointer; null restores the default (no UI). Returns the previous one.
const CharCliChalHost *CharCliChalSetHost(const CharCliChalHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliChalHost *CharCliChalDefaultHost();

struct CharRecvCall;
// Takes the challenge, flag bit, mission bit and map marker messages (73 to
// 78, 80 to 84, 108, 141, 143 to 147, 149 to 154, 188 to 190, 251, 252);
// false for any other.
bool CharCliChalRecv(const CharRecvCall *call);
