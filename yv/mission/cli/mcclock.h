// The small tables the server fills for the UI during a map connection:
// the mission clock, the progress bars, the feat boards and the named
// server settings. They hang off the mission context and are emptied with
// it. UI thread only.
#pragma once

#include <cstdint>

struct MissionCliContext;
struct MissionCliClockTables;

enum : uint32_t {
  MISSION_PROGRESS_BARS = 32,  // ids 0 to 31
  MISSION_FEAT_NAMES = 8,
  MISSION_FEAT_TEXT_CHARS = 64,
  MISSION_FEAT_NAME_CHARS = 20,
  MISSION_FEAT_REFRESH_MS = 60000,
  // A server may name at most this many boards or settings per table: the
  // tables live for a whole map connection and are fed from outside.
  MISSION_FEAT_BOARDS_MAX = 1024,
  MISSION_SETTINGS_MAX = 1024,
  MISSION_SETTING_NAME_BYTES = 128,  // ANSI, terminator included
  MISSION_CLOCK_CAPTION_CHARS = 122,

  MISSION_SEND_FEAT_REQUEST = 140,

  MISSION_CLOCK_FLAG_RUNNING = 0x4,

  UI_MSG_MISSION_FEAT_BOARD = 0x10000084,    // MissionCliFeatBoardNotice
  UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091,  // no payload
  UI_MSG_MISSION_CLOCK = 0x10000092,          // MissionCliClockNotice
  UI_MSG_MISSION_BAR_ADDED = 0x100000ac,      // uint32_t id
  UI_MSG_MISSION_BAR_REMOVED = 0x100000ad,    // uint32_t id
  UI_MSG_MISSION_BAR_CHANGED = 0x100000ae,    // uint32_t id
};

// Payloads of the UI messages; pointers hold only during the broadcast.
struct MissionCliClockNotice {
  uint32_t flag0;
  uint32_t flag1;
  const char16_t *caption;
};
struct MissionCliFeatBoardNotice {
  uint32_t category;
  uint32_t board;
};

// What MissionCliGetProgressBar answers; captions are owned by the bar.
struct MissionCliProgressBarInfo {
  uint32_t id;
  const char16_t *caption;   // or null
  const char16_t *caption2;  // or null
  int32_t color;
  float rate;   // per second
  float value;  // 0 to 1
  uint32_t uiValues[2];
};

struct MissionCliFeatEntry {
  uint32_t category;
  uint32_t value;
  uint32_t board;
  uint32_t entryIndex;
  uint32_t secondValue;
  uint32_t nameCount;  // 0 to MISSION_FEAT_NAMES
  char16_t *text;      // one block: the text, then each name
  const char16_t *names[MISSION_FEAT_NAMES];  // into text; null where none
};

// ---------------------------------------------------------------------------
// The UI's reading

// False and 0 without a clock; else the time left, or the time elapsed for
// a clock without limit.
bool MissionCliGetCountdown(uint32_t *ms);
// False and a zeroed record when no bar has that id.
bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBarInfo *info);
// Once per pass from the game view: moves every bar by its rate.
void MissionCliProgressUpdate(float elapsedSeconds);
const MissionCliFeatEntry *MissionCliGetFeatEntry(uint32_t category, uint32_t board,
                                                   uint32_t entryIndex);
// Answers from the cache (UI_MSG_MISSION_FEAT_BOARD at once) for a minute
// after a complete listing; otherwise asks the server.
void MissionCliRequestFeatBoard(uint32_t category, uint32_t board);
// The integer the server set with message 396, else the default. Safe to
// call before any mission context exists.
int32_t MissionCliGetConfigInt(const char *name, int32_t defaultValue);

// ---------------------------------------------------------------------------
// The mission context's side

// Empties every table (the end of a map connection); FreeTables also
// releases them. Both take a context without tables.
void MissionCliClockReset(MissionCliContext *context);
void MissionCliClockFreeTables(MissionCliContext *context);

// Receive handlers of messages 389 to 396, 408, 409 and 422 to 425, on the
// game channel's decoded records. A record that breaks the table's rules
// (a bar id of 32 or more, a second bar under one id, a change of a bar
// that does not exist, a table grown past its bound) returns 0, which ends
// the connection.
uint32_t MissionCliRecvClockStart(const void *record, void *param);    // 391
uint32_t MissionCliRecvClockElapsed(const void *record, void *param);  // 390
uint32_t MissionCliRecvClockStop(const void *record, void *param);     // 392
uint32_t MissionCliRecvClockCaption(const void *record, void *param);  // 393
uint32_t MissionCliRecvClockRemove(const void *record, void *param);   // 389
uint32_t MissionCliRecvSettingInt(const void *record, void *param);    // 394, 396
uint32_t MissionCliRecvSettingText(const void *record, void *param);   // 395
uint32_t MissionCliRecvFeatEntry(const void *record, void *param);     // 408
uint32_t MissionCliRecvFeatDone(const void *record, void *param);      // 409
uint32_t MissionCliRecvBarAdd(const void *record, void *param);        // 422
uint32_t MissionCliRecvBarRemove(const void *record, void *param);     // 423
uint32_t MissionCliRecvBarValues(const void *record, void *param);     // 424
uint32_t MissionCliRecvBarCaptions(const void *record, void *param);   // 425
