// Online and offline reports of friends and guild members. The friend list
// and the guild roster report the same change separately; each report waits
// two seconds as a pending notification of its character so that both meet
// in one. One context per game context; UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"

enum : uint32_t {
  PERSON_NOTIFICATION_OFFLINE = 0,
  PERSON_NOTIFICATION_ONLINE = 1,
  NOTIFICATION_TYPES = 2,
};

constexpr float PERSON_DISPATCH_SECONDS = 2.0f;

struct PersonNotification {
  TLink<PersonNotification> link;
  uint32_t type;
  float secondsUntilDispatch;
  TArray<char16_t> characterName;    // terminated
  TArray<char16_t> friendName;       // empty unless a friend report merged in
  TArray<char16_t> guildMemberName;  // empty unless a guild report merged in
};

// Asserts "!Person::s_context".
void PersonContextCreate();
// Frees every pending notification, then the context.
void PersonContextDestroy();
// Drops every pending notification without dispatching it.
void PersonClear();
// Counts down and dispatches the due notifications; once per frame.
void PersonUpdate(float elapsedSeconds);

void PersonNotifyFriendOffline(const char16_t *friendName, const char16_t *characterName);
void PersonNotifyFriendOnline(const char16_t *friendName, const char16_t *characterName);
void PersonNotifyGuildMemberOffline(const char16_t *guildMemberName,
                                    const char16_t *characterName);
void PersonNotifyGuildMemberOnline(const char16_t *guildMemberName,
                                   const char16_t *characterName);

// For tests: the pending notifications in arrival order (null without a
// context).
const TList<PersonNotification> *PersonGetPending();
