// What the character cards, the info panel and the delete and rename
// dialogs reach outside the frame system: the login client's summaries and
// requests, the map table and the card picture art. One table, so tests
// replace any entry; the defaults call the real services. UI thread only.
#pragma once

#include <cstdint>

#include "yv/net/cli/gcapi.h"

struct UiCharHost {
  // name null: the account's current character; a missing one copies zeros.
  void (*getCharacterSummary)(const char16_t *name, GcCharacterSummary *out);
  void (*renameCharacter)(const char16_t *oldName, const char16_t *newName);
  void (*renameCharacterConfirmed)(const char16_t *oldName, const char16_t *newName);
  // A word of a map's client record; 0 for an id past the table.
  uint32_t (*mapWord)(uint32_t mapId, uint32_t word);
  // A UI sound of the archive.
  void (*playSound)(uint32_t fileId);
};

enum : uint32_t {
  UI_CHAR_MAP_WORD_REGION = 2,  // byte 8 of the record
  UI_CHAR_MAP_WORD_FLAGS = 4,
  UI_CHAR_MAP_WORD_NAME = 29,   // byte 116: the map's name text
  UI_CHAR_MAPS = 877,           // map ids run below this
};

// A login-client event as it reaches a frame (message 66): its kind, and
// its block with the block's size checked against the event's. False for
// any other event or a short one.
struct FrameRawEventRec;
bool UiCharClientEvent(const FrameRawEventRec *event, uint32_t *kind, const uint8_t **data,
                       uint32_t *bytes);

// The table in use; tests may overwrite entries and put the defaults back
// with UiCharHostReset.
UiCharHost *UiCharHostGet();
void UiCharHostReset();
