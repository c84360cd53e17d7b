// Text for the player from the game server: chat lines assembled from
// coded-text fragments, NPC dialog text, the emote list and the notices
// the client only passes on to the game UI. Coded strings are localized
// texts in transit; nothing here shows them raw. UI and game thread only.
#pragma once

#include <cstdint>

// UI messages. Payload records below; texts are terminated UTF-16 strings,
// null for none.
enum : uint32_t {
  UI_MSG_CHAT_AGENT_SPEECH = 0x1000000c,     // CharCliChatSpeech
  UI_MSG_CHAT_MAP_STATE_RESET = 0x10000013,  // no payload
  UI_MSG_CHAT_AGENT_TEXT = 0x10000017,      // CharCliChatAgentText
  UI_MSG_CHAT_GAME_VIEW_TEXT = 0x10000028,  // the text itself
  UI_MSG_CHAT_SPEECH = 0x10000029,          // CharCliChatSpeechNotice
  UI_MSG_CHAT_GAME_VIEW_RATIO = 0x10000034,  // CharCliChatRatio
  UI_MSG_CHAT_AGENT_NOTICE_0 = 0x10000040,  // CharCliChatAgentFlags
  UI_MSG_CHAT_AGENT_NOTICE_1 = 0x10000041,  // CharCliChatWords (agent)
  UI_MSG_CHAT_AGENT_NOTICE_2 = 0x10000042,  // CharCliChatWords (agent, value)
  UI_MSG_CHAT_AGENT_NOTICE_3 = 0x10000043,  // no payload
  UI_MSG_CHAT_AGENT_NOTICE_4 = 0x10000044,  // no payload
  UI_MSG_CHAT_AGENT_NOTICE_5 = 0x10000045,  // no payload
  UI_MSG_CHAT_NAMED_NOTICE = 0x1000006d,    // CharCliChatNamedNotice
  UI_MSG_CHAT_CINEMATIC = 0x10000070,       // CharCliChatWords (A, B)
  UI_MSG_CHAT_AGENT_VIEW = 0x10000072,      // CharCliChatWords (A, B, agent)
  UI_MSG_CHAT_POINT = 0x10000073,           // CharCliChatWords (A, B, x, y, plane, 0)
  UI_MSG_CHAT_LINE = 0x1000007e,            // CharCliChatLine
  UI_MSG_CHAT_AGENT_LINE = 0x1000007f,      // CharCliChatAgentLine
  UI_MSG_CHAT_NAMED_LINE = 0x10000080,      // CharCliChatNamedLine
  UI_MSG_CHAT_PLAYER_LINE = 0x10000081,     // CharCliChatPlayerLine
  UI_MSG_CHAT_NPC_INTERACT = 0x100000a1,    // CharCliChatNpcInteract
  UI_MSG_CHAT_DIALOG = 0x100000a4,          // CharCliChatDialog
  UI_MSG_CHAT_HINT = 0x100000df,            // CharCliChatHint
  UI_MSG_CHAT_GAME_VIEW_VALUE = 0x100000e0,  // CharCliChatWords (value)
  UI_MSG_CHAT_ANIM_NOTICE = 0x10000146,     // CharCliChatWords (0, 0, 1)
  UI_MSG_CHAT_ANIM_ADDED = 0x10000147,      // CharCliChatAnimAdded
  UI_MSG_CHAT_ANIM_CLEARED = 0x10000148,    // no payload
  UI_MSG_CHAT_TWO_TEXTS = 0x10000158,       // CharCliChatTwoTexts
};

// Hint ids with this bit are the client's own; the server never sends one.
constexpr uint32_t CHAR_CHAT_HINT_ID_BIT_CLIENT = 0x10000000;

// Coded text a chat line or dialog gathers before its closing message;
// fragments past it are dropped.
constexpr uint32_t CHAR_CHAT_TEXT_MAX = 8192;

struct CharCliChatWords {
  uint32_t words[6];
};
struct CharCliChatLine {
  uint32_t channel;
  const char16_t *text;
};
struct CharCliChatAgentLine {
  uint32_t channel;
  const char16_t *text;
  const char16_t *shortName;
  uint32_t agent;
  uint32_t reserved;  // 0
};
struct CharCliChatNamedLine {
  uint32_t channel;
  const char16_t *text;
  const char16_t *senderName;
  const char16_t *tag;
};
struct CharCliChatPlayerLine {
  uint32_t channel;
  const char16_t *text;
  uint32_t sender;
};
struct CharCliChatDialog {
  uint32_t one;  // 1
  uint32_t agent;
  const char16_t *text;
};
struct CharCliChatNpcInteract {
  uint32_t kind;
  const char16_t *text;
  uint32_t valueA;
  uint32_t valueB;
};
struct CharCliChatAnimAdded {
  const char16_t *name;
  uint32_t value;
};
struct CharCliChatSpeechNotice {
  const char16_t *shortName;
  const char16_t *text;
  uint32_t valueA;
  float minusOne;  // -1
  uint32_t valueB;
};
struct CharCliChatRatio {
  uint32_t value;
  float ratio;  // the server's fifths
};
struct CharCliChatHint {
  uint32_t hintId;
  const char16_t *text;
  uint32_t valueA;
  uint32_t durationMs;
  uint32_t valueB;
};
struct CharCliChatAgentFlags {
  uint32_t agent;
  uint32_t bit0;  // value AND 1
  uint32_t bit1;  // value AND 2
};
struct CharCliChatSpeech {
  uint32_t agent;
  const char16_t *name;
  const char16_t *text;
  uint32_t reserved;  // 0
  uint32_t value;
};
struct CharCliChatAgentText {
  uint32_t agent;
  const char16_t *text;
  uint32_t reserved[2];  // 0
};
struct CharCliChatTwoTexts {
  uint32_t valueA;
  const char16_t *text1;
  uint32_t valueB;
  const char16_t *text2;
  uint32_t valueC;
};
struct CharCliChatNamedNotice {
  uint32_t value;
  const char16_t *name;
};

// ---------------------------------------------------------------------------
// Services

struct CharCliCharacter;
struct CharCliChatHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // Whether the character name is on the ignore list.
  bool (*isIgnored)(const char16_t *name);
  void (*turnToward)(CharCliCharacter *character, uint32_t agent);
};
// Kept by pointer; null restores the default (no UI, no ignore list yet,
// the character's own turning). Returns the previous one.
const CharCliChatHost *CharCliChatSetHost(const CharCliChatHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliChatHost *CharCliChatDefaultHost();

struct CharRecvCall;
// Takes the chat, dialog, emote and notice messages; false for any other.
bool CharCliChatRecv(const CharRecvCall *call);
