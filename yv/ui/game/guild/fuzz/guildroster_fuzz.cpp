// Fuzzing entry of the guild window: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the guild
// client, whose UI messages (0x100000c6 to 0x100000de) reach the open
// guild window on a headless frame system. The stream is cut at each byte
// 0xfe; before each piece the byte before it starts a guild transaction of
// the window, clears the guild client or reopens the window on its roster
// or its alliance page. Nothing may assert or read outside its record,
// every roster category keeps 0 <= online <= total with the totals adding
// up to the guild's members, and every alliance category counts the
// entries it lists.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"
#include "engine/controls/ctlframelist.h"
#include "yv/ui/game/guild/guildalliance.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildroster.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

using gcrecvfuzz::Check;

std::unique_ptr<UiRig> s_rig;
PropContext *s_props;  // the rig's event context's, where the frames live
uint32_t s_window;

const GuildCliServices SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      Check(count >= 2 && fields[0] >= GUILD_SEND_FIRST && fields[0] <= GUILD_SEND_LAST);
    },
    [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    },
    [](uint32_t, const char16_t *) {},
    [] { return (const char16_t *)u"Player"; },
    [](uint32_t, const char *) {},
};

const GuildUiServices UI_SERVICES = {
    [](uint32_t, const char16_t *) {},
    [](const char16_t *, const void *) -> HHandle { return nullptr; },
    [](uint32_t, int32_t, const char16_t *, bool, bool) -> uint32_t { return 0; },
    nullptr,
    nullptr,
    nullptr,
};

void Open() {
  FrameDestroy(s_window);
  s_window = FrameCreate(0, 0, 3, GuildWindowProc, nullptr, nullptr);
  FrameSetRect(s_window, {0, 0}, {400, 500});
}

// The member of slot n, for the member requests.
const GuildCliMember *SomeMember(uint32_t n) {
  uint32_t position = 0;
  const GuildCliMember *found = nullptr;
  while (const GuildCliMember *m = GuildCliEnumMembers(&position)) {
    found = m;
    if (!n--)
      break;
  }
  return found;
}

void Act(uint8_t which) {
  const uint32_t arg = which >> 4;
  const uint32_t type = which % 20;
  if (type == 0) {
    if (arg == 15) {
      GuildCliClear();
    } else if (arg == 14 || arg == 13) {
      GuildUiContextGet()->page = arg == 13 ? GUILD_NAV_PAGE_ALLIANCE : GUILD_NAV_PAGE_ROSTER;
      Open();
    }
    return;
  }
  if (type >= GUILD_TX_TYPES)
    return;
  uintptr_t operand = 0;
  switch (type) {
    case GUILD_TX_LEAVE_AS_LEADER:
    case GUILD_TX_LEAVE:
    case GUILD_TX_LEAVE_ALLIANCE: break;
    case GUILD_TX_INVITE_GUILD:
    case GUILD_TX_INVITE_GUEST:
    case GUILD_TX_INVITE_MEMBER:
    case GUILD_TX_NAMED_GUILD: operand = (uintptr_t)u"Wolves"; break;
    case GUILD_TX_ACCEPT:
    case GUILD_TX_ACCEPT_MEMBER:
    case GUILD_TX_DECLINE:
    case GUILD_TX_DECLINE_MEMBER:
    case GUILD_TX_ALLIANCE_VALUE: operand = arg; break;
    default:
      operand = (uintptr_t)SomeMember(arg);
      if (!operand)
        return;
  }
  GuildTransactionStart(type, operand, u"name");
}

// Every category of the open roster, against the guild client's members.
void CheckRoster() {
  s_rig->Step(16);
  PropContextSet(s_props);
  const uint32_t page = FrameGetChild(s_window, GUILD_WIN_CHILD_PAGE);
  const uint32_t pages = page ? FrameGetChild(page, GUILD_NAV_CHILD_PAGES) : 0;
  uint32_t roster = 0;
  if (pages)
    FrameSendMessage(pages, 74 /* the page frame */, (void *)(uintptr_t)GUILD_NAV_PAGE_ROSTER,
                     &roster);
  uint32_t alliance = 0;
  if (pages)
    FrameSendMessage(pages, 74, (void *)(uintptr_t)GUILD_NAV_PAGE_ALLIANCE, &alliance);
  if (const uint32_t guilds = alliance ? FrameGetChild(alliance, GUILD_ALLIANCE_CHILD_LIST) : 0) {
    for (uint32_t kind = 0; kind < 256; ++kind) {
      const uint32_t category = FrameGetChild(guilds, (int32_t)kind);
      if (!category)
        continue;
      uint32_t count = ~0u, listed = 0, item = 0, code = 0;
      FrameSendMessage(category, GUILD_ALLIANCE_CAT_MSG_COUNT, &count, nullptr);
      const uint32_t entries = FrameGetChild(category, GUILD_ALLIANCE_CAT_CHILD_LIST);
      for (CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
           CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, code, &item, &code))
        ++listed;
      Check(count == listed);
    }
  }
  const uint32_t list = roster ? FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS) : 0;
  if (!list)
    return;
  uint32_t total = 0;
  for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
    const uint32_t category = FrameGetChild(list, (int32_t)rank);
    if (!category)
      continue;
    GuildCatCounts counts = {~0u, ~0u};
    FrameSendMessage(category, GUILD_CAT_MSG_COUNTS, &counts, nullptr);
    Check(counts.online <= counts.total && counts.total != ~0u);
    total += counts.total;
  }
  Check(total == GuildCliGetContext()->memberCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static int s_owner;
  GuildCliRegisterMessages(&s_owner);
  gcrecvfuzz::Start(GC_PROTOCOL_GAME, &s_owner);
  GuildCliSetServices(&SERVICES);
  GuildUiSetServices(&UI_SERVICES);
  static const MissionCliHost HOST = {};
  MissionCliSetHost(&HOST);
  // The tabard's art cache reads the default archive: an empty one of the
  // run's own, where every cape part is missing.
  static char path[64];
  snprintf(path, sizeof path, "/tmp/yv-guild-fuzz-%d.dat", (int)getpid());
  char16_t wide[64] = {};
  for (uint32_t i = 0; path[i]; ++i)
    wide[i] = (char16_t)path[i];
  uint32_t error = 0;
  static HArchive archive;
  archive = ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(archive != nullptr);
  FileSetDefaultArchive(archive);
  atexit([] {
    HandleCloseSafe(archive);
    unlink(path);
  });
  s_rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStart(rig);
    s_props = PropContextGet();
  }));
  Check(s_rig->Ok() && s_props);
  PropContextSet(s_props);
  atexit([] { s_rig.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuildUiContextCreate();
  Open();
  gcrecvfuzz::Feed(data, size, Act, CheckRoster);
  CheckRoster();
  FrameDestroy(s_window);
  s_window = 0;
  Check(!GuildTransactionMgrExists());
  GuildUiContextDestroy();
  GuildCliClear();
  return 0;
}
