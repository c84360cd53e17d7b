// The character card selector: the account's character slots as a row of
// cards on a card-select control (its child 0), every character card with
// a live portrait of its preview model rendered into one of eight small
// render targets in front of a picture of the character's region. Empty
// slots keep the plain card picture. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/net/cli/gcapi.h"

class UiCharModel;

enum : uint32_t {
  CHAR_SELECTOR_MSG_ADD = 70,     // param: CharSelectorAdd
  CHAR_SELECTOR_MSG_CLEAR = 71,
  CHAR_SELECTOR_MSG_SELECT = 72,  // param: name or null
  CHAR_SELECTOR_MSG_GET_SELECTION = 73,  // extra: out s32
  CHAR_SELECTOR_MSG_REMOVE = 74,  // param: name
  CHAR_SELECTOR_MSG_RENAME = 75,  // param: CharSelectorRename

  CHAR_SELECTOR_NOTIFY_CHOSEN = 7,  // a: CharSelectorChoice
  CHAR_SELECTOR_TARGETS = 8,
  CHAR_SELECTOR_REGIONS = 27,
  CHAR_SELECTOR_FALLBACK_REGION = 7,
};

// A slot: info and model null for an empty one. The selector keeps its own
// copy of the record and its own reference to the model.
struct CharSelectorAdd {
  const GcCharacterSummary *info;
  UiCharModel *model;
};

struct CharSelectorRename {
  char16_t oldName[GC_CHARACTER_CHARS];
  char16_t newName[GC_CHARACTER_CHARS];
};

struct CharSelectorChoice {
  const char16_t *name;  // null for an empty slot
  uint32_t doubleClick;
  int32_t cardIndex;
};

int32_t CharSelectorProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The archive file of the picture behind a portrait, for the summary bytes
// of a character: by its map's region, region 7 for a summary that does
// not decode, a map past the table or an unknown region.
uint32_t CharSelectorRegionArt(uint32_t bytes, const void *summary);
