// The mission client's messages on the game connection: the descriptions
// of what it sends (135 to 149) and receives (372 to 439), registered on
// the game channel before main, and the receive handlers that read each
// record and hand it to the context, manifest and observer units.
#pragma once

#include <cstdint>

enum : uint32_t {
  MISSION_SEND_FIRST = 135,
  MISSION_SEND_LAST = 149,
  MISSION_RECV_FIRST = 372,
  MISSION_RECV_LAST = 439,
  MISSION_SEND_MESSAGES = 15,
  MISSION_RECV_MESSAGES = 66,  // 386 and 388 have no entry

  MISSION_SUMMARY_MAX_BYTES = 64,
  MISSION_NOTICE_TEXT_MAX = 8192,  // units collected from messages 437
  MISSION_OBSERVE_STAGED_MAX = 1024,

  // UI messages of the protocol.
  UI_MSG_MISSION_OUTCOME_TEXT = 0x10000029,
  UI_MSG_MISSION_PLAYER_FLAGS = 0x1000008a,
  UI_MSG_MISSION_NEW_CHARACTER = 0x10000094,
  UI_MSG_MISSION_CHAR_CREATE_ERROR = 0x10000095,
  UI_MSG_MISSION_SKILL_VALUE = 0x10000097,
  UI_MSG_MISSION_VALUE_410 = 0x10000098,
  UI_MSG_MISSION_SUMMARY_REQUEST = 0x10000099,
  UI_MSG_MISSION_NOTICE_TEXT = 0x100000a0,
  UI_MSG_MISSION_DIALOG_TEXT = 0x100000a8,
  UI_MSG_MISSION_DISTRICT = 0x100000c3,

  MISSION_OUTCOME_GREEN = 0xff00ff00,
  MISSION_OUTCOME_RED = 0xffff0000,
};

// Payloads of the UI messages; pointers hold only during the broadcast.
struct MissionCliOutcomeText {
  const char16_t *text;
  const char16_t *secondText;  // or null
  uint32_t zero;
  float value;  // -1.0
  uint32_t color;
};
struct MissionCliNewCharacterNotice {
  uint32_t guid[4];
  const char16_t *name;
  uint32_t value;
  uint32_t bytes;
  const uint8_t *summary;
};

// Registers the tables on the game channel (protocol 0); a static
// initialiser does it once before main.
void MissionCliRegisterMessages();
// The receive defs of the teams, scores, outcome notices and tournaments
// alone, on a game channel of owner's: the party fuzz target's.
void MissionCliRegisterGameMessages(void *owner);
// The receive handler of one message, for tests that feed records.
typedef uint32_t (*MissionCliRecvProc)(const void *record, void *param);
MissionCliRecvProc MissionCliGetRecvProc(uint32_t messageId);
