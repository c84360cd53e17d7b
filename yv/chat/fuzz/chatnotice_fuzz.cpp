// Fuzzing entry of the login client's notices (network event 35) that the
// friend list and the chat read: friend results, renames, locations and
// statuses, whispers, status texts, message notices and counts. Input: the
// first byte picks the notice code, the second how the declared length
// relates to the bytes (whole, shorter, longer), the third the preferences
// and whether whisper delivery is on; the rest is the notice data. Nothing
// may assert or read outside the data, and the friend table stays whole:
// every entry is found by its names, and the counts add up.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "yv/chat/chat.h"
#include "yv/chat/chatfilter.h"
#include "yv/comm/commcli.h"
#include "yv/friend/friend.h"

namespace {

uint8_t s_prefs;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}

const FriendServices FRIEND_SERVICES = {
    [](uint32_t, const void *) {},
    [](EventProc) {},
    [](EventProc) {},
};

const ChatServices CHAT_SERVICES = {
    [](uint32_t, const void *) {},
    [](EventProc) {},
    [](EventProc) {},
    [](uint32_t pref) { return (uint32_t)((s_prefs >> (pref % 7)) & 1); },
    [] { return (uint32_t)(s_prefs >> 6); },
    [](uint32_t, uint32_t) {},
    [](const char16_t *name) { return name[0] == u'P'; },
    [](const char16_t *name) { return name[0] == u'T'; },
    [](void (*add)(const char16_t *)) { add(u"Party Member (x)"); },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, u"\\nonexistent", chars); },
    [](const char16_t *, TextResultFunc, uint32_t) {},
    [] {},
};

const CommCliServices COMM_SERVICES = {
    [](const MsgFieldValue *, uint32_t) {},
    [](const char16_t *) {},
    [](uint32_t, const void *) {},
    [](uint32_t) { return (const char16_t *)nullptr; },
};

const ChatFilterServices FILTER_SERVICES = {
    [] { return 0u; },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, u"\\nonexistent", chars); },
    [](const char16_t *, uint64_t *) { return false; },
    [] { return false; },
    [](char16_t *, uint32_t) {},
};

const uint32_t CODES[] = {38, 39, 40, 44, 45, 46, 47, 48, 49, 50};

// The number of entries.
uint32_t CheckFriends() {
  uint32_t counts[FRIEND_CATEGORIES] = {}, cursor = 0, total = 0;
  while (const FriendEntry *entry = FriendEnum(&cursor)) {
    Check(entry->category < FRIEND_CATEGORIES && entry->status <= FRIEND_STATUSES);
    Check(StrLen(entry->friendName) < FRIEND_NAME_CHARS);
    Check(FriendFindByFriendName(entry->friendName) == entry);
    Check(FriendGet(entry->friendId) == entry);
    ++counts[entry->category];
    ++total;
  }
  for (uint32_t c = 0; c < FRIEND_CATEGORIES; ++c)
    Check(FriendGetCategoryCount(c) == counts[c]);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  static PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  TimeContextStart(132000000000000000ull, 1000);
  FriendSetServices(&FRIEND_SERVICES);
  ChatSetServices(&CHAT_SERVICES);
  CommCliSetServices(&COMM_SERVICES);
  ChatFilterSetServices(&FILTER_SERVICES);
  ChatEditEnable();
  ChatStart();
  // The context goes before the executive checks at exit that none is left.
  atexit([] {
    ChatClear();
    FriendClear();
    PropContextSet(nullptr);
    PropContextDestroy(context);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 8192)
    return 0;
  const uint32_t code = CODES[data[0] % (sizeof(CODES) / sizeof(CODES[0]))];
  const uint32_t bytes = (uint32_t)size - 3;
  uint32_t declared = bytes;
  if (data[1] % 3 == 1)
    declared = bytes / 2;
  else if (data[1] % 3 == 2)
    declared = bytes + data[1];
  s_prefs = data[2];
  if (s_prefs & 1)
    ChatLogEnable();
  else
    ChatLogDisable();

  std::vector<uint8_t> payload(sizeof(EventNetworkHead) + bytes);
  BytePutLe32(payload.data(), code);
  BytePutLe32(payload.data() + 4, 0);
  BytePutLe32(payload.data() + 8, declared);
  memcpy(payload.data() + sizeof(EventNetworkHead), data + 3, bytes);
  uint32_t stop = 0;
  EventRecord event = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), &stop, nullptr};
  FriendListOnNotice(&event, payload.data());
  ChatLogOnNotice(&event, payload.data());
  ChatEditOnNotice(&event, payload.data());
  // The friend list stays small across inputs; whisperers age.
  if (CheckFriends() > 256 || data[1] == 0xff)
    FriendClear();
  TimeContextAdvance(data[2] * 1000u);
  TextResetScratch();
  return 0;
}
