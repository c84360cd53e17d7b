// The friend list: the client's copy of the account's contacts that the
// login server keeps (friends and ignored players), plus two categories
// kept on this client only. The server's answers and changes arrive as
// notices of the login client (network event 35); the player's changes go
// back as login-client requests. One module-wide table, UI thread only.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

enum : uint32_t {
  FRIEND_CATEGORY_NONE = 0,  // not on the list; from the server it removes
  FRIEND_CATEGORY_FRIEND = 1,
  FRIEND_CATEGORY_IGNORED = 2,
  FRIEND_CATEGORY_LOCAL = 3,    // this client only
  FRIEND_CATEGORY_LOCAL_2 = 4,  // this client only
  FRIEND_CATEGORIES = 5,

  FRIEND_STATUS_OFFLINE = 0,
  FRIEND_STATUSES = 4,
  FRIEND_STATUS_NONE = 4,  // none reported yet

  FRIEND_NAME_CHARS = 20,

  // Login-client notices (network event 35) this module reads.
  FRIEND_NOTICE_RESULT = 38,    // result of an add or category change, or a list entry
  FRIEND_NOTICE_RENAME = 39,    // result of a rename
  FRIEND_NOTICE_LOCATION = 40,  // the map a friend is on
  FRIEND_NOTICE_STATUS = 44,    // a friend's status and character

  UI_MSG_FRIEND_ADDED = 0x10000085,    // FriendNoticeEntry
  UI_MSG_FRIEND_REFUSED = 0x10000086,  // no payload
  UI_MSG_FRIEND_REMOVED = 0x10000087,  // {u32 friend id}
  UI_MSG_FRIEND_RENAMED = 0x10000088,  // FriendNoticeRename
  UI_MSG_FRIEND_CHANGED = 0x10000089,  // FriendNoticeChange
};

struct FriendEntry {
  uint32_t category;
  uint32_t status;
  uint8_t guid[16];                           // all zero when none was reported
  char16_t friendName[FRIEND_NAME_CHARS];     // the key towards the login server
  char16_t characterName[FRIEND_NAME_CHARS];  // the friend name when none given
  uint32_t friendId;
  uint32_t mapId;  // 0 when none was reported
};

struct FriendNoticeEntry {
  const FriendEntry *entry;
};
struct FriendNoticeRename {
  const char16_t *name;
  uint32_t statusCode;
};
struct FriendNoticeChange {
  const FriendEntry *entry;
  uint32_t categoryBefore;
  uint32_t statusBefore;
};

// ---------------------------------------------------------------------------
// API

// Empties the table and starts reading the login client's notices.
void FriendListInit();
// Sends the own status 0, stops reading notices and empties the table.
void FriendListShutdown();
// Frees every entry without UI messages; the own status becomes 4.
void FriendClear();

// Asserts an id without entry.
FriendEntry *FriendGet(uint32_t friendId);
// The next entry at or after *cursor (start with 0), advancing past it;
// null at the end.
FriendEntry *FriendEnum(uint32_t *cursor);
FriendEntry *FriendFindByCharacterName(const char16_t *name);
FriendEntry *FriendFindByFriendName(const char16_t *name);
FriendEntry *FriendFindByUserGuid(const uint8_t guid[16]);
uint32_t FriendGetCategoryCount(uint32_t category);
bool FriendIsIgnored(const char16_t *characterName);
uint32_t FriendGetMyStatus();
void FriendSetMyStatus(uint32_t status);

// Categories 0 to 2 (and values past 4) ask the login server, and the table
// changes with its answer: null then. Categories 3 and 4 add at once, or
// return the entry the friend name already has.
FriendEntry *FriendAdd(const char16_t *characterName, const char16_t *friendName,
                       uint32_t category);
void FriendRemove(uint32_t friendId);
// Only server entries (categories 1 and 2) can be renamed; the answer
// arrives as notice 39.
void FriendSetName(uint32_t friendId, const char16_t *newName);
void FriendMove(uint32_t friendId, uint32_t category);

// The event 35 handler; reads notices 38, 39, 40 and 44, ignores the rest.
void FriendListOnNotice(const EventRecord *event, const void *payload);

// ---------------------------------------------------------------------------
// Seams

struct FriendServices {
  // FrameBroadcastMessage by default.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // EventHandlerRegister and EventHandlerUnregister for network event 35 by
  // default.
  void (*eventRegister)(EventProc handler);
  void (*eventUnregister)(EventProc handler);
};
// Null restores the defaults; returns the previous services.
const FriendServices *FriendSetServices(const FriendServices *services);
// The real entries, which null restores (start-up installs them).
const FriendServices *FriendDefaultServices();
