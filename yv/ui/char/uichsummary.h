// The character summary as the pre-game UI works with it: the small record
// the login server keeps for each character so that the character list can
// show and dress a character without entering the game. Decoded from the
// login client's summary bytes, compared and updated for the played
// character, and encoded for sending. Summaries come from the server: every
// length and count is checked and a malformed record is refused.
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  UI_CHAR_SUMMARY_PLACE_NEWB = 0x6e657762,  // 'newb'
  UI_CHAR_SUMMARY_GUILD_HALL_BYTES = 16,
  UI_CHAR_SUMMARY_MAP_NO_PLACE = 0x400,     // map flag: its place is not kept
};

struct UiCharSummaryItem {
  uint32_t compositeId;
  uint32_t color;
  uint32_t flags;
};

struct UiCharSummary {
  uint32_t appearance = 0;
  uint32_t chapter = 1;
  uint8_t guildHallId[UI_CHAR_SUMMARY_GUILD_HALL_BYTES] = {};
  TArray<UiCharSummaryItem> items{21};
  uint32_t level = 0;
  uint32_t mapId = 0;
  uint32_t placeCode = UI_CHAR_SUMMARY_PLACE_NEWB;
  uint32_t isPvp = 0;
  uint32_t secondaryProfession = 0;
  uint32_t extraItemsVisible = 0;
};

// Back to the initial values (items emptied).
void UiCharSummaryInit(UiCharSummary *summary);

// Decodes stored summary bytes. 8 bytes carry only an appearance word, one
// zero byte an empty appearance; anything else is the mission client's
// versioned record. *updated (when given) is cleared first and set when the
// record had an older version. False for a record that does not decode; the
// summary then holds the fallback values (appearance 0, chapter 1, ...).
bool UiCharSummaryDecode(UiCharSummary *summary, uint32_t bytes, const void *data,
                         uint32_t *updated);

// The index-th item; past the end every output is 0 and the result false.
bool UiCharSummaryGetItem(const UiCharSummary *summary, uint32_t index, uint32_t *compositeId,
                          uint32_t *color, uint32_t *flags);
uint32_t UiCharSummaryGetProfession(const UiCharSummary *summary);
bool UiCharSummaryHasGuildHall(const UiCharSummary *summary);

// The played character's look as the game reports it. Returns true when
// anything compared changed (the summary must be sent again), false when
// it is the same. A PvP character of chapter 1 is kept as chapter 0.
struct UiCharSummarySetArgs {
  uint32_t isPvp;
  uint32_t placeKnown;
  uint32_t mapId;
  uint32_t placeCode;
  const uint8_t *guildHallId;  // 16 bytes; null counts as all zero
  uint32_t appearance;
  uint32_t chapter;
  uint32_t itemCount;
  const uint32_t *itemIds;
  const uint32_t *itemColors;
  const uint32_t *itemFlags;
  uint32_t secondaryProfession;
  uint32_t level;
  uint32_t extraItemsVisible;
};
bool UiCharSummarySet(UiCharSummary *summary, const UiCharSummarySetArgs &args);

// Appends the mission client's packed record of every field. Only the first
// five items fit the record.
void UiCharSummaryEncode(const UiCharSummary *summary, TArray<uint8_t> *out);

