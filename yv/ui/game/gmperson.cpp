// Pending online and offline notifications, merged per character and type.
#include "yv/ui/game/gmperson.h"

#include <cstddef>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "yv/ui/game/gmcontext.h"

namespace {

struct PersonContext {
  TList<PersonNotification> notifications;
};
// Null until PersonContextCreate and again after PersonContextDestroy. Merge, PersonClear and
// PersonUpdate test it; Free and FreeAll rely on their callers having done so.
PersonContext *s_context;

enum : uint32_t {
  NAME_FRIEND,
  NAME_GUILD_MEMBER,
};

// The game UI's context brings this one with it.
struct PersonRegistration {
  // Runs during static initialisation through s_registration, so the three functions are hooked up
  // without a call from elsewhere.
  PersonRegistration() {
    GmContextSetSibling(GM_SIBLING_PERSON, {PersonContextCreate, PersonContextDestroy, PersonClear});
  }
} s_registration;

// The count includes the terminator, so even an empty name gives 1 and a Count() of 0 means that
// no name was copied.
void CopyName(TArray<char16_t> *dst, const char16_t *src) {
  uint32_t chars = StrLen(src) + 1;
  dst->SetCount(chars);
  StrCopy(dst->Ptr(), src, chars);
}

// Unlinks first, while the node and its link are still alive. The destructor must be called by
// hand because MemFree only returns memory, and the name arrays need destroying.
void Free(PersonNotification *n) {
  s_context->notifications.Unlink(n);
  n->~PersonNotification();
  MemFree(n);
}

// Takes the head afresh each time, since Free has just unlinked the last one.
void FreeAll() {
  while (PersonNotification *n = s_context->notifications.Head())
    Free(n);
}

// Both defined types end here: the notification has done its work once the
// two reports of a change have met.
void Dispatch(const PersonNotification &notification) {
  ASSERT_MSG(notification.type < NOTIFICATION_TYPES, "notification.type < NOTIFICATION_TYPES");
  ASSERT_MSG(notification.secondsUntilDispatch <= 0, "notification.secondsUntilDispatch <= 0");
  ASSERT_MSG(notification.characterName.Count(), "notification.characterName.Count()");
}

// Finds the pending notification with the same type and character, or starts one. Only a new one
// gets the two second wait, so reports at 0 s and 1.5 s still leave together at 2 s.
void Merge(uint32_t type, uint32_t which, const char16_t *name, const char16_t *characterName) {
  ASSERT_MSG(s_context, "Person::s_context");
  ASSERT_MSG(name, which == NAME_FRIEND ? "friendName" : "guildMemberName");
  ASSERT_MSG(characterName, "characterName");
  if (!s_context || !name || !characterName)
    return;
  TList<PersonNotification> &list = s_context->notifications;
  PersonNotification *found = nullptr;
  for (PersonNotification *it = list.Head(); it; it = list.Next(it)) {
    ASSERT_MSG(it->type < NOTIFICATION_TYPES, "iterator->type < NOTIFICATION_TYPES");
    ASSERT_MSG(it->characterName.Count(), "iterator->characterName.Count()");
    // Letter case is ignored for the character, but an offline report never joins an online one.
    if (it->type == type && !StrCmpI(it->characterName.Ptr(), characterName)) {
      found = it;
      break;
    }
  }
  if (!found) {
    found = list.New();
    found->type = type;
    found->secondsUntilDispatch = PERSON_DISPATCH_SECONDS;
    CopyName(&found->characterName, characterName);
  }
  // Fills just the reporter's own field. A repeated report from the same source replaces its name
  // and leaves the other source's alone.
  CopyName(which == NAME_FRIEND ? &found->friendName : &found->guildMemberName, name);
}

}  // namespace

void PersonContextCreate() {
  ASSERT_MSG(!s_context, "!Person::s_context");
  if (s_context)
    return;
  s_context = new (MEM_ALLOC(sizeof(PersonContext), 0)) PersonContext;
  s_context->notifications.SetLinkOffset((int32_t)offsetof(PersonNotification, link));
}

void PersonContextDestroy() {
  ASSERT_MSG(s_context, "Person::s_context");
  if (!s_context)
    return;
  // The nodes go first, because Free reaches the list through s_context.
  FreeAll();
  s_context->~PersonContext();
  MemFree(s_context);
  s_context = nullptr;
}

void PersonClear() {
  if (s_context)
    FreeAll();
}

void PersonUpdate(float elapsedSeconds) {
  if (!s_context)
    return;
  TList<PersonNotification> &list = s_context->notifications;
  PersonNotification *next;
  for (PersonNotification *n = list.Head(); n; n = next) {
    // Read before Free can release n.
    next = list.Next(n);
    n->secondsUntilDispatch -= elapsedSeconds;
    if (n->secondsUntilDispatch > 0)
      continue;
    Dispatch(*n);
    Free(n);
  }
}

void PersonNotifyFriendOffline(const char16_t *friendName, const char16_t *characterName) {
  Merge(PERSON_NOTIFICATION_OFFLINE, NAME_FRIEND, friendName, characterName);
}

void PersonNotifyFriendOnline(const char16_t *friendName, const char16_t *characterName) {
  Merge(PERSON_NOTIFICATION_ONLINE, NAME_FRIEND, friendName, characterName);
}

void PersonNotifyGuildMemberOffline(const char16_t *guildMemberName,
                                    const char16_t *characterName) {
  Merge(PERSON_NOTIFICATION_OFFLINE, NAME_GUILD_MEMBER, guildMemberName, characterName);
}

void PersonNotifyGuildMemberOnline(const char16_t *guildMemberName,
                                   const char16_t *characterName) {
  Merge(PERSON_NOTIFICATION_ONLINE, NAME_GUILD_MEMBER, guildMemberName, characterName);
}

const TList<PersonNotification> *PersonGetPending() {
  return s_context ? &s_context->notifications : nullptr;
}
