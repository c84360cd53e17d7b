// The friends window: the player's own name and online status above five
// collapsible groups of the friend list (friends online, friends offline,
// ignored players and the two categories this client keeps alone). Every
// entry offers its group's actions through a character-action button; the
// friends and ignored groups carry an edit box to add a name. Without the
// login connection's friend service the window shows the
// re-authentication panel instead. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/friend/friend.h"

enum : uint32_t {
  FRIENDS_GROUPS = 5,
  FRIENDS_GROUP_NONE = FRIENDS_GROUPS,
  FRIENDS_ALL_EXPANDED = (1u << FRIENDS_GROUPS) - 1,
  FRIENDS_MAX_FRIENDS = 100,
  FRIENDS_MAX_IGNORED = 20,
  FRIENDS_STATUS_ITEMS = 4,

  // The window's children.
  FRIENDS_CHILD_LIST = 0,
  FRIENDS_CHILD_REAUTH = 1,
  // The list's items: the status panel, then group g as code g + 2.
  FRIENDS_ITEM_STATUS = 1,
  FRIENDS_ITEM_GROUP_FIRST = 2,
  // A group's items.
  FRIENDS_GROUP_ITEM_ADD_FRIEND = 1,
  FRIENDS_GROUP_ITEM_ADD_IGNORED = 2,
  FRIENDS_GROUP_ITEM_ENTRIES = 3,
  FRIENDS_GROUP_ITEM_HEADER = 4,
  // An entry's children.
  FRIENDS_ENTRY_CHILD_ACTIONS = 0,
  FRIENDS_ENTRY_CHILD_NAME = 1,
  FRIENDS_ENTRY_CHILD_SUFFIX = 2,
  FRIENDS_GROUP_CHILD_RENAME = 5,
  // The rename dialog's children.
  FRIENDS_RENAME_CHILD_OK = 0,
  FRIENDS_RENAME_CHILD_CANCEL = 1,
  FRIENDS_RENAME_CHILD_CURRENT_LABEL = 2,
  FRIENDS_RENAME_CHILD_CURRENT = 3,
  FRIENDS_RENAME_CHILD_NEW_LABEL = 4,
  FRIENDS_RENAME_CHILD_EDIT = 5,
  FRIENDS_RENAME_CHILD_ERROR = 6,

  // To a group.
  FRIENDS_GROUP_MSG_ADD = 70,          // param: const FriendEntry *
  FRIENDS_GROUP_MSG_ENABLE_ADD = 71,   // param: flag
  FRIENDS_GROUP_MSG_REMOVE = 72,       // param: friend id
  FRIENDS_GROUP_MSG_ADD_DONE = 73,     // param: clear flag
  // From a group to the list: a name was typed (a: const char16_t *).
  FRIENDS_GROUP_NOTIFY_NAME = 6,
  // To an entry: its friend name (extra: const char16_t **).
  FRIENDS_ENTRY_MSG_GET_NAME = 70,
  // From an entry to its group: an action was chosen (a: the action).
  FRIENDS_ENTRY_NOTIFY_ACTION = 6,

  FRIENDS_ACTION_WHISPER = 0,
  FRIENDS_ACTION_BEFRIEND = 1,
  FRIENDS_ACTION_REMOVE = 2,
  FRIENDS_ACTION_IGNORE = 3,
  FRIENDS_ACTION_REMOVE_2 = 4,
  FRIENDS_ACTION_RENAME = 5,
};

// The group an entry is shown in, FRIENDS_GROUP_NONE for none.
uint32_t GmFriendsGroupOf(uint32_t category, uint32_t status);
// The category a name typed into a group's edit is filed under.
uint32_t GmFriendsGroupCategory(uint32_t group);
// The status drop list: item to own status and back.
uint32_t GmFriendsStatusOfItem(uint32_t item);
uint32_t GmFriendsItemOfStatus(uint32_t status);
// The groups expanded for the whole run (bit g: group g).
uint32_t GmFriendsGetExpanded();
void GmFriendsSetExpanded(uint32_t mask);

// The "Friends" floating dialog.
int32_t FriendsWindowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmFriendsListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: the group index (value).
int32_t GmFriendsGroupProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const FriendEntry *.
int32_t GmFriendsEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmFriendsStatusProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The dialog that renames a server entry (a group's child
// FRIENDS_GROUP_CHILD_RENAME); create argument: const FriendEntry *. It
// marks the characters of the new name that the chat-text check or the
// chat filter would change and waits for the login server's answer.
int32_t GmFriendsRenameProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Asks the game view to open a whisper to the character in the chat window.
void GmFriendsWhisper(const char16_t *characterName);

// ---- Seams ------------------------------------------------------------------
struct GmFriendsServices {
  // Whether the login connection's friend service answers; true by default
  // while the connection keeps no such state.
  bool (*serviceAvailable)();
  // The re-authentication panel; a bare frame by default (the dialog
  // library sits above this one and installs it at start-up).
  FrameProc reauthProc;
  // The player's display name: coded text, or the plain name.
  const char16_t *(*playerName)();
  // The friend list's requests: FriendAdd, FriendMove, FriendRemove and
  // FriendSetMyStatus by default.
  FriendEntry *(*add)(const char16_t *characterName, const char16_t *friendName,
                      uint32_t category);
  void (*move)(uint32_t friendId, uint32_t category);
  void (*remove)(uint32_t friendId);
  void (*setMyStatus)(uint32_t status);
  // Opens a whisper to the character in the chat: GmFriendsWhisper by
  // default.
  void (*whisper)(const char16_t *characterName);
  // The rename dialog's request, territory and chat filter: FriendSetName,
  // GcGetTerritory and ChatFilterText by default.
  void (*setName)(uint32_t friendId, const char16_t *newName);
  uint32_t (*territory)();
  void (*filterText)(char16_t *text, uint32_t filterLevel);
};
// Null restores the defaults; returns the previous services.
const GmFriendsServices *GmFriendsSetServices(const GmFriendsServices *services);
