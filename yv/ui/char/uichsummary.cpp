/*
 * Converts character summaries between their stored bytes and the form the UI reads, and decides
 * whether new character data changes one. Decoding tells two short forms by their length and hands
 * the rest to the mission record decoder; encoding fills the same record words in reverse. The two
 * sides must agree on each word index, so a change to one needs the same change in the other.
 * Setting a summary compares before it stores, and its result tells the caller whether anything
 * differed.
 */
#include "yv/ui/char/uichsummary.h"

#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/ccdata.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcrecord.h"
#include "yv/ui/char/uichhost.h"

namespace {

// The part of the summary that names where the character is.
void ClearPlace(UiCharSummary *summary) {
  summary->mapId = 0;
  summary->placeCode = UI_CHAR_SUMMARY_PLACE_NEWB;
  memset(summary->guildHallId, 0, sizeof(summary->guildHallId));
}


}  // namespace

void UiCharSummaryInit(UiCharSummary *summary) {
  summary->appearance = 0;
  summary->chapter = 1;
  summary->items.SetCount(0);
  summary->level = 0;
  summary->isPvp = 0;
  summary->secondaryProfession = 0;
  summary->extraItemsVisible = 0;
  ClearPlace(summary);
}

bool UiCharSummaryDecode(UiCharSummary *summary, uint32_t bytes, const void *data,
                         uint32_t *updated) {
  // Cleared first, so the short forms and a failed decode both report 0.
  if (updated)
    *updated = 0;
  const uint8_t *in = (const uint8_t *)data;
  // The first four bytes are the appearance, low byte first, and the other four are not read. Both
  // short forms set only the appearance and the place; other fields keep what the summary held
  // before.
  if (bytes == 8 && in) {
    summary->appearance = ByteGetLe32(in);
    ClearPlace(summary);
    return true;
  }
  if (bytes == 1 && in && in[0] == 0) {
    summary->appearance = 0;
    ClearPlace(summary);
    return true;
  }

  MissionCliCharacterSummary record;
  uint32_t converted = 0;
  // Null data is refused before the decoder is called. On failure the items and the PvP flag are
  // left as they were, so a caller should not read them after a false result.
  if (!in || !MissionCliDecodeCharacterSummary(bytes, in, &record, &converted)) {
    summary->appearance = 0;
    summary->chapter = 1;
    summary->level = 0;
    summary->secondaryProfession = 0;
    ClearPlace(summary);
    return false;
  }
  if (updated)
    *updated = converted;

  const uint32_t *w = record.words;
  summary->appearance = w[0];
  summary->chapter = w[1];
  // Words 2 to 5 become the 16 bytes of the guild hall id, low byte first whatever the machine's
  // byte order.
  for (uint32_t i = 0; i < 4; ++i)
    BytePutLe32(summary->guildHallId + 4 * i, w[2 + i]);
  uint32_t count = w[MISSION_SUMMARY_WORD_COUNT];
  summary->items.SetCount(count);
  // The record keeps ids, colors and flags in three parallel runs of words; entry i of each makes
  // up item i.
  for (uint32_t i = 0; i < count; ++i) {
    summary->items[i].compositeId = w[MISSION_SUMMARY_WORD_ITEM_ID + i];
    summary->items[i].color = w[MISSION_SUMMARY_WORD_ITEM_COLOR + i];
    summary->items[i].flags = w[MISSION_SUMMARY_WORD_ITEM_EXTRA + i];
  }
  summary->level = w[22];
  summary->mapId = w[MISSION_SUMMARY_WORD_MISSION];
  summary->placeCode = w[MISSION_SUMMARY_WORD_LOCATION];
  summary->isPvp = w[25];
  summary->secondaryProfession = w[26];
  summary->extraItemsVisible = w[27];
  return true;
}

bool UiCharSummaryGetItem(const UiCharSummary *summary, uint32_t index, uint32_t *compositeId,
                          uint32_t *color, uint32_t *flags) {
  ASSERT_MSG(compositeId, "compositeId");
  ASSERT_MSG(color, "color");
  // Past the end the outputs are zeroed, so a caller that ignores the result sees an empty item
  // and not stale values. Only flags may be null.
  if (index >= summary->items.Count()) {
    *compositeId = 0;
    *color = 0;
    if (flags)
      *flags = 0;
    return false;
  }
  const UiCharSummaryItem &item = summary->items[index];
  *compositeId = item.compositeId;
  *color = item.color;
  if (flags)
    *flags = item.flags;
  return true;
}

uint32_t UiCharSummaryGetProfession(const UiCharSummary *summary) {
  // The primary profession is packed into the appearance and has no field of its own, unlike the
  // secondary one.
  return CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_PROFESSION, summary->appearance);
}

bool UiCharSummaryHasGuildHall(const UiCharSummary *summary) {
  // An id of all zero bytes means no hall, which is also what ClearPlace writes.
  for (uint8_t b : summary->guildHallId)
    if (b)
      return true;
  return false;
}

bool UiCharSummarySet(UiCharSummary *summary, const UiCharSummarySetArgs &args) {
  static const uint8_t NO_HALL[UI_CHAR_SUMMARY_GUILD_HALL_BYTES] = {};
  // A missing hall becomes zeros, so that the comparison and the copy below need no special case.
  const uint8_t *hall = args.guildHallId ? args.guildHallId : NO_HALL;
  // A PvP character of chapter 1 is stored as chapter 0; chapter 2 stays 2. This is done before
  // comparing, or such a character would differ from its stored summary every time.
  uint32_t chapter = (args.isPvp && args.chapter == 1) ? 0 : args.chapter;

  bool same = args.isPvp == summary->isPvp && args.appearance == summary->appearance &&
              args.level == summary->level && chapter == summary->chapter &&
              args.secondaryProfession == summary->secondaryProfession;
  // An unknown place is neither compared here nor stored below.
  if (same && args.placeKnown)
    same = !memcmp(hall, summary->guildHallId, sizeof(summary->guildHallId)) &&
           args.mapId == summary->mapId && args.placeCode == summary->placeCode;
  // Must come before the loop, which indexes the stored items by the new count.
  if (same && args.itemCount != summary->items.Count())
    same = false;
  for (uint32_t i = 0; same && i < args.itemCount; ++i) {
    const UiCharSummaryItem &item = summary->items[i];
    same = item.compositeId == args.itemIds[i] && item.color == args.itemColors[i] &&
           item.flags == args.itemFlags[i];
  }
  if (same)
    return false;

  // Some maps (outposts shared between campaigns, say) are not a place to
  // come back to: the stored place stays the last real one.
  if (args.placeKnown &&
      (args.mapId >= UI_CHAR_MAPS ||
       !(UiCharHostGet()->mapWord(args.mapId, UI_CHAR_MAP_WORD_FLAGS) &
         UI_CHAR_SUMMARY_MAP_NO_PLACE))) {
    // The range test comes first, so the host is asked only about maps inside its table; a map
    // past the table is stored without asking.
    memcpy(summary->guildHallId, hall, sizeof(summary->guildHallId));
    summary->mapId = args.mapId;
    summary->placeCode = args.placeCode;
  }
  summary->appearance = args.appearance;
  summary->level = args.level;
  summary->extraItemsVisible = args.extraItemsVisible;
  summary->chapter = chapter;
  summary->isPvp = args.isPvp;
  // Compared above, so kept too: else a character with a secondary
  // profession would count as changed (and be sent) every time.
  summary->secondaryProfession = args.secondaryProfession;
  summary->items.SetCount(args.itemCount);
  for (uint32_t i = 0; i < args.itemCount; ++i)
    summary->items[i] = {args.itemIds[i], args.itemColors[i], args.itemFlags[i]};
  return true;
}

void UiCharSummaryEncode(const UiCharSummary *summary, TArray<uint8_t> *out) {
  MissionCliCharacterSummary record;
  // Item words past the count thus go out as zero.
  memset(&record, 0, sizeof(record));
  uint32_t *w = record.words;
  w[0] = summary->appearance;
  w[1] = summary->chapter;
  for (uint32_t i = 0; i < 4; ++i)
    w[2 + i] = ByteGetLe32(summary->guildHallId + 4 * i);
  uint32_t count = summary->items.Count();
  // Items beyond the record's capacity are dropped from the end, which keeps the writes below
  // inside their runs of words.
  if (count > MISSION_SUMMARY_ITEMS)
    count = MISSION_SUMMARY_ITEMS;
  w[MISSION_SUMMARY_WORD_COUNT] = count;
  for (uint32_t i = 0; i < count; ++i) {
    w[MISSION_SUMMARY_WORD_ITEM_ID + i] = summary->items[i].compositeId;
    w[MISSION_SUMMARY_WORD_ITEM_COLOR + i] = summary->items[i].color;
    w[MISSION_SUMMARY_WORD_ITEM_EXTRA + i] = summary->items[i].flags;
  }
  // Words 22 and 25 to 27 are the same plain indices that the decoder reads.
  w[22] = summary->level;
  w[MISSION_SUMMARY_WORD_MISSION] = summary->mapId;
  w[MISSION_SUMMARY_WORD_LOCATION] = summary->placeCode;
  w[25] = summary->isPvp;
  w[26] = summary->secondaryProfession;
  w[27] = summary->extraItemsVisible;
  MissionCliEncodeCharacterSummary(record, out);
}
