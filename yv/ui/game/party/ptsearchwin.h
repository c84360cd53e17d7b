// The party search window ("PartySearch"): the parties advertised in the
// map, the own advertisement with its description, and the buttons that
// ask, accept, decline or cancel a merge. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/party/cli/partycli.h"

enum : uint32_t {
  // Children of the window. Buttons 0 to 9 are the action buttons.
  PT_SEARCH_CHILD_ACCEPT = 0,
  PT_SEARCH_CHILD_DECLINE = 3,
  PT_SEARCH_CHILD_CLOSE = 4,
  PT_SEARCH_CHILD_REQUEST = 5,
  PT_SEARCH_CHILD_CANCEL = 7,
  PT_SEARCH_CHILD_WHISPER = 8,
  PT_SEARCH_CHILD_TRAVEL = 9,
  PT_SEARCH_CHILD_ADVERTISE = 11,
  PT_SEARCH_CHILD_DESCRIPTION = 12,
  PT_SEARCH_CHILD_LIST = 13,
  PT_SEARCH_CHILD_STATUS = 14,
  PT_SEARCH_DESCRIPTION_CHARS = 32,
  // The description editor: the edit and the category list; it tells its
  // parent enter (6) and a chosen category (7, a: the category).
  PT_SEARCH_DESC_CHILD_EDIT = 0,
  PT_SEARCH_DESC_CHILD_CATEGORY = 1,
  PT_SEARCH_DESC_NOTIFY_ENTER = 6,
  PT_SEARCH_DESC_NOTIFY_CATEGORY = 7,
  // The tabs: parties, heroes, henchmen.
  PT_SEARCH_LIST_PARTIES = 0,
  PT_SEARCH_LIST_HEROES = 1,
  PT_SEARCH_LIST_HENCHMEN = 2,
  PT_SEARCH_LISTS = 3,
  PT_SEARCH_CHILD_ADD_HERO = 1,
  PT_SEARCH_CHILD_ADD_HENCHMAN = 2,
  PT_SEARCH_CHILD_REMOVE = 6,
  PT_SEARCH_CHILD_LANGUAGE = 10,
  // Notifications of a list: an item activated (double click), the
  // selection changed (a: search id, hero id or agent id; 0 none).
  PT_SEARCH_LIST_NOTIFY_ACTIVATE = 6,
  PT_SEARCH_LIST_NOTIFY_SELECT = 7,
  PT_SEARCH_LIST_MSG_GET_SELECTION = 70,  // extra: uint32_t *
  PT_SEARCH_LIST_MSG_REFILTER = 72,       // the language filter changed
  // An item of the hero or henchman list tells its list a click (7) or a
  // double click (8); it takes its selected (71) and in-party (73) flags.
  PT_SEARCH_ITEM_NOTIFY_SELECT = 7,
  PT_SEARCH_ITEM_NOTIFY_ACTIVATE = 8,
  PT_SEARCH_ITEM_MSG_SELECT = 71,    // param: the flag
  PT_SEARCH_ITEM_MSG_IN_PARTY = 73,  // param: the flag
  // UI broadcasts with the selected party's leader name.
  PT_SEARCH_MSG_WHISPER = 0x10000090,
  PT_SEARCH_MSG_TRAVEL = 0x1000006d,
  PT_SEARCH_MSG_OPENED = 0x100001a7,
  PT_SEARCH_MSG_CLOSED = 0x100001a5,
  PT_SEARCH_MSG_PREF_CHANGED = 0x1000013f,  // {preference flag}
  PT_SEARCH_MSG_REFUSED = 0x10000117,       // {code, coded text}
  PT_SEARCH_MSG_IS_OPEN = 0x100001a6,       // extra: uint32_t *, 1 while open
};

int32_t PtSearchWindowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtSearchDescriptionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The list of advertised parties: one entry per search id, its child code;
// the description shows filtered and as plain text.
int32_t PtSearchListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The player's heroes, by profession, and the henchmen of the map; each
// marked while it is in the party.
int32_t PtSearchHeroListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtSearchHenchmanListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The description an entry shows: bounded by its record and passed through
// the chat filter; shown as literal text (never markup).
void PtSearchEntryText(const PartyCliSearchEntry &entry, char16_t *out, uint32_t chars);
// An advertised party in the list; its child code is its search id. It
// tells its list a click (7) or double click (8) and takes its selected
// flag (71).
int32_t PtSearchPartyEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
enum : uint32_t {
  PT_ART_SEARCH_REQUEST = 265576,  // 3 images 32 x 16 in 128 x 16
  PT_SEARCH_ENTRY_CHILD_ICON = 0,
  PT_SEARCH_ENTRY_CHILD_LEADER = 1,
  PT_SEARCH_ENTRY_CHILD_COUNT = 3,
  PT_SEARCH_ENTRY_CHILD_LOCATION = 4,
  PT_SEARCH_ENTRY_CHILD_DESCRIPTION = 5,
  PT_SEARCH_ENTRY_CHILD_SELECTION = 6,
  PT_SEARCH_ENTRY_MSG_REFRESH = 74,
  PT_SEARCH_ENTRY_MSG_GET_REQUESTS = 0x7ffffff5,  // extra: uint32_t * (tests)
};
