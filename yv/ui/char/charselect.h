// The character select window "UiCharSelect": the account's characters as
// cards, the selected one's summary, and play, create, delete, rename,
// account editing, logout, a sort order and a friend-status choice. The
// pre-game scene creates it as its child 1 once the player is logged in
// and learns from its notifications which models to stand in the scene.
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/uichselector.h"

// The login client's record of one account character.
typedef GcCharacterSummary CharacterInfo;

enum : uint32_t {
  CHAR_SELECT_STATUS_RENAME = 107,  // a new name is needed before play
  CHAR_SELECT_SLOTS_BASE = 2,       // every account has two slots
  FRIEND_STATUSES = 4,
};

// One card of the list; an entry whose name is empty is an empty slot.
struct CharListEntry {
  int32_t index;  // position in the custom order; -1 not placed yet
  CharacterInfo info;
};

// What the window hands its parent to play a character.
struct CharPlayRecord {
  uint8_t characterId[16];
  char16_t characterName[20];
  uint32_t summaryBytes;
  uint8_t summary[GC_SUMMARY_DATA_BYTES];
  uint32_t statusOverride;  // the friend status chosen, 0..3
};
static_assert(sizeof(CharPlayRecord) == 128, "a play record is 128 bytes");

// Sort modes (enumeration preference 0).
enum : uint32_t {
  CHAR_SORT_CUSTOM = 0,
  CHAR_SORT_NAME = 1,
  CHAR_SORT_PVP_FIRST = 2,
};

// Notifications to the parent.
enum : uint32_t {
  CHAR_SELECT_NOTIFY_EDIT_ACCOUNT = 6,
  CHAR_SELECT_NOTIFY_ADD_SLOT = 7,      // const CharSelectorAdd *
  CHAR_SELECT_NOTIFY_CREATE = 8,        // card index
  CHAR_SELECT_NOTIFY_CLEAR_SLOTS = 9,
  CHAR_SELECT_NOTIFY_REMOVE_SLOT = 10,  // character name
  CHAR_SELECT_NOTIFY_LOGOUT = 11,
  CHAR_SELECT_NOTIFY_STORE = 12,       // const StoreCreateRec * (three words)
  CHAR_SELECT_NOTIFY_RENAMED = 13,      // const CharSelectorRename *
  CHAR_SELECT_NOTIFY_PLAY = 14,         // const CharPlayRecord *
  CHAR_SELECT_NOTIFY_SELECTED = 15,     // character name or null
};

// Control messages the window takes.
enum : uint32_t {
  CHAR_SELECT_MSG_GET_CREATE_SLOT = 70,  // extra: uint32_t *
  CHAR_SELECT_MSG_PLAY = 71,             // param: name
  CHAR_SELECT_MSG_SELECT = 72,           // param: name
};

// The window's class; created by the scene as its child 1, style 0x80.
int32_t CharSelectProc(const FrameMsgHdr *hdr, void *param, void *extra);

// What the window reaches in the login client beyond the cards' table
// (UiCharHost): the defaults call the real client; tests replace entries.
struct CharSelectHost {
  bool (*getSummaryByIndex)(uint32_t index, GcCharacterSummary *out);
  void (*deleteCharacter)(const char16_t *name);
  void (*selectCharacter)(const char16_t *name);
  void (*cancel)(uint32_t transaction);
  uint32_t (*extraCharacterSlots)();
};
CharSelectHost *CharSelectHostGet();
void CharSelectHostReset();

// Login-client transactions the window cancels.
enum : uint32_t {
  CHAR_SELECT_CANCEL_DELETE = 12,
  CHAR_SELECT_CANCEL_SELECT = 17,
};

// ---- Order of the list ------------------------------------------------------
// The custom order is kept in the string preference "SlotOrder" as bytes:
// byte i is the display position + 1 of the i-th character in name order.

// Sets each entry's index from the stored order; positions the bytes leave
// unusable (repeated, out of range, missing) get the smallest free index.
// True when any byte was unusable: the caller saves the repaired order.
bool CharSelectApplyOrder(TArray<CharListEntry> *list, const uint8_t *order, uint32_t orderBytes);
// The order bytes of the list, zero-filled to count + (count & 1) + 2.
void CharSelectSaveOrder(const TArray<CharListEntry> &list, TArray<uint8_t> *order);
// After a delete: list is the list as built with an entry holding only the
// deleted name sorted in; that entry's position is taken out of the order,
// so the other characters keep theirs.
void CharSelectOrderWithout(TArray<CharListEntry> *list, const char16_t *name,
                            const uint8_t *order, uint32_t orderBytes, TArray<uint8_t> *saved);
// The stored order's bytes (up to its first zero) and storing new ones.
void CharSelectReadOrderPref(TArray<uint8_t> *order);
void CharSelectWriteOrderPref(const TArray<uint8_t> &order);

// Whether the entry's character plays PvP: 1 yes, 0 no, -1 when its summary
// does not decode or is of an older version.
typedef int32_t (*CharSelectPvpProc)(const CharacterInfo &info);
void CharSelectSortByName(TArray<CharListEntry> *list);
void CharSelectSortByIndex(TArray<CharListEntry> *list);
// PvP characters first, then the others, each group by name; characters
// whose summary cannot be read next; empty slots last.
void CharSelectSortPvpFirst(TArray<CharListEntry> *list, CharSelectPvpProc pvpOf);
