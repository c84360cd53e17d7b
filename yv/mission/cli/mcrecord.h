// The mission client's two small binary records: the reconnect record kept
// as archive file 11, and the versioned character summary that travels
// between the pre-game UI and the login service. Both are read field by
// field; a record that fails any check gives false and changes nothing.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// ---------------------------------------------------------------------------
// Redirect and reconnect record

// Where a redirect sends the client; the server words only travel through.
struct MissionCliRedirect {
  uint32_t serverA;
  uint32_t missionId;
  uint32_t missionKind;  // non-zero for the kinds a reconnect may return to
  uint8_t serverKey[24];
  uint32_t serverD;
  uint32_t guildWord;  // not kept in the reconnect record
  uint32_t characterE;
};

enum : uint32_t {
  MISSION_RECONNECT_FILE_ID = 11,
  MISSION_RECONNECT_VERSION = 1,
  MISSION_RECONNECT_BYTES = 73,
  MISSION_RECONNECT_CRC_OFFSET = 69,
  MISSION_RECONNECT_MAX_AGE = 10,  // minutes
};

// The 73 bytes of a record for `redirect` and `characterGuid` written at
// `minutes` (since 2001-01-01).
void MissionCliReconnectBuild(const MissionCliRedirect &redirect, const uint8_t characterGuid[16],
                              uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]);
// Checks a record's bytes against this build and the time `nowMinutes`;
// copies an accepted one to out, else fills out with zeros.
bool MissionCliReconnectCheck(const void *data, uint32_t bytes, uint32_t nowMinutes,
                              uint8_t out[MISSION_RECONNECT_BYTES]);
// The redirect and character GUID an accepted record holds (guild word 0).
void MissionCliReconnectFields(const uint8_t record[MISSION_RECONNECT_BYTES],
                               MissionCliRedirect *redirect, uint8_t characterGuid[16]);

// Writes the record as the whole of archive file 11, stamped with the current
// minute; false when the file cannot be opened.
bool MissionCliReconnectWriteFile(const MissionCliRedirect &redirect,
                                  const uint8_t characterGuid[16]);
// Reads archive file 11 and checks it at the current minute; a refused file
// stays where it is.
bool MissionCliReconnectRead(uint8_t out[MISSION_RECONNECT_BYTES]);
void MissionCliReconnectDeleteFile();

// ---------------------------------------------------------------------------
// Character summary

enum : uint32_t {
  MISSION_SUMMARY_WORDS = 28,
  MISSION_SUMMARY_ITEMS = 5,
  MISSION_SUMMARY_VERSION = 6,
  MISSION_SUMMARY_HEADER = 37,  // bytes before the items

  // Word numbers.
  MISSION_SUMMARY_WORD_COUNT = 6,
  MISSION_SUMMARY_WORD_ITEM_ID = 7,
  MISSION_SUMMARY_WORD_ITEM_COLOR = 12,
  MISSION_SUMMARY_WORD_ITEM_EXTRA = 17,
  MISSION_SUMMARY_WORD_MISSION = 23,
  MISSION_SUMMARY_WORD_LOCATION = 24,
};

struct MissionCliCharacterSummary {
  uint32_t words[MISSION_SUMMARY_WORDS];
};

// Appends a current-version record of 37 + 5 x (word 6) bytes. Word 6 must
// be at most 5.
void MissionCliEncodeCharacterSummary(const MissionCliCharacterSummary &summary,
                                      TArray<uint8_t> *out);
// Fills *summary from a record of any version from 3 up; *converted (when
// given) becomes 1 when an old version-3 record was converted.
bool MissionCliDecodeCharacterSummary(uint32_t bytes, const void *record,
                                      MissionCliCharacterSummary *summary, uint32_t *converted);
