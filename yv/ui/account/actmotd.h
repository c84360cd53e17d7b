// The message of the day: the "Motd" panel of the login screen. It lists
// the sections of the server's message-of-the-day profile (archive file 10)
// that match the player's territory and text language, the seasonal events
// whose date window holds the current time and this week's entries of the
// two weekly rotations, each as an entry with a header and a body that
// expands and collapses. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/services/profile.h"
#include "engine/frame/frame.h"

int32_t ActMotdProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  MOTD_FILE_ID = 10,
  MOTD_TEXT_NONE = 100298,  // the entry shows its string instead
  MOTD_SEASONS = 14,
  // Bounds on the server's profile: sections looked at, characters of a
  // flag token (a longer one hides its section like an unknown one), of a
  // header and of a body.
  MOTD_MAX_SECTIONS = 256,
  MOTD_MAX_TOKEN_CHARS = 256,
  MOTD_MAX_HEADER_CHARS = 256,
  MOTD_MAX_BODY_CHARS = 8192,
};

enum : int32_t {
  MOTD_CHILD_ANNOUNCE = 0,
  MOTD_CHILD_LIST = 1,
  MOTD_ENTRY_CHILD_BUTTON = 0,
  MOTD_ENTRY_CHILD_HEADER = 1,
  MOTD_ENTRY_CHILD_BODY = 2,
};

// What an entry shows: its strings, or the texts of its ids (an id of
// MOTD_TEXT_NONE shows the string).
struct MotdEntry {
  std::u16string header, body;
  uint32_t headerText, bodyText;
};

// What the list is chosen for.
struct MotdContext {
  int32_t territory;   // -1 counts as 0
  uint32_t language;   // text language
  int64_t unixSeconds; // the current time, UTC
  uint32_t rotationA, rotationB;  // this week's values of the two rotations
};

// The flag bits of one key's value: the values of its blank-separated
// tokens ORed. False, with the token in *bad, for a token that starts with
// no known name or is longer than MOTD_MAX_TOKEN_CHARS.
bool MotdParseFlags(const char16_t *value, uint32_t *flags, std::u16string *bad);
// Bit i set when seasonal row i is active at the time.
uint32_t MotdActiveSeasons(int64_t unixSeconds);
// The entries in the order the panel lists them: the matching sections of
// the profile (null: none), the active seasons, then the two rotations.
void MotdCollect(HProfile profile, const MotdContext &context, std::vector<MotdEntry> *out);
