// Fuzzing entry of the friends window: the input is a run of the login
// server's friend notices (list entries and results, statuses, locations,
// renames, well formed over a few names and guids or any bytes at all) as
// the friend list reads them, mixed with the player's typing into the add
// edits, the entries' actions, collapsing groups and reopening the window.
// Nothing may assert or read outside its record, and after every step each
// group lists exactly the friend list's entries that belong in it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "yv/friend/friend.h"
#include "yv/friend/gcnotice_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmfriends.h"

namespace {

PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

[[noreturn]] void Fail() {
  abort();
}

void Check(bool ok) {
  if (!ok)
    Fail();
}

struct World {
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
  uint32_t window = 0;
};
World *world;

void Step() {
  world->rig->Step(16);
  PropContextSet(s_props);
}

// Only the categories this client keeps alone change the table at once; the
// server's categories wait for a notice, which the input brings.
const GmFriendsServices SERVICES = {
    .serviceAvailable = [] { return true; },
    .reauthProc = nullptr,
    .playerName = [] { return u"Player"; },
    .add = [](const char16_t *character, const char16_t *name,
              uint32_t category) -> FriendEntry * {
      return category >= FRIEND_CATEGORY_LOCAL ? FriendAdd(character, name, category) : nullptr;
    },
    .move = [](uint32_t, uint32_t) {},
    .remove =
        [](uint32_t id) {
          uint32_t cursor = id;
          const FriendEntry *entry = FriendEnum(&cursor);
          if (entry && entry->friendId == id && entry->category >= FRIEND_CATEGORY_LOCAL)
            FriendRemove(id);
        },
    .setMyStatus = [](uint32_t) {},
    .whisper = [](const char16_t *) {},
};

const FriendServices QUIET = {
    [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    },
    [](EventProc) {},
    [](EventProc) {},
};

void Open() {
  if (world->window)
    FrameDestroy(world->window);
  world->window = FrameCreate(world->parent, 0, 13, FriendsWindowProc, nullptr, u"Friends");
  FrameSetRect(world->window, {10, 10}, {360, 420});
}

World *Start() {
  if (world)
    return world;
  world = new World;
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStart(rig);
    s_props = PropContextGet();
  }));
  Check(world->rig->Ok() && s_props);
  PropContextSet(s_props);
  FriendSetServices(&QUIET);
  GmFriendsSetServices(&SERVICES);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // No pass runs at exit: the graphics core's statics may be gone.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    GmFriendsSetServices(nullptr);
    FriendSetServices(nullptr);
    FriendClear();
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> out;
    while (n && out.size() < count)
      out.push_back(Byte());
    return out;
  }
};

// A few names differing in case and spacing, so that entries meet.
const char16_t *const NAMES[] = {u"Ann Lee", u"ann lee", u"Bo Dee", u"Cy Ode",
                                 u"Rude Boy", u"", u"Twenty Units Long Nm"};
constexpr uint32_t NAME_COUNT = sizeof NAMES / sizeof NAMES[0];

std::vector<uint8_t> Guid(uint8_t seed) {
  std::vector<uint8_t> g(16, 0);
  g[0] = seed % 6;
  g[15] = seed % 6 ? 1 : 0;
  return g;
}

void Notice(Reader &in) {
  const uint32_t codes[] = {FRIEND_NOTICE_RESULT, FRIEND_NOTICE_RENAME, FRIEND_NOTICE_LOCATION,
                            FRIEND_NOTICE_STATUS};
  const uint8_t how = in.Byte();
  const uint32_t code = codes[how % 4];
  GcNoticeData data;
  if (how & 0x80) {
    // Any bytes, with any declared size.
    data.bytes = in.Bytes(in.Byte() % 96);
    uint32_t declared = in.Byte() & 1 ? in.Byte() : 0xffffffff;
    GcNoticeDeliver(FriendListOnNotice, code, data, declared);
    return;
  }
  const std::u16string a = NAMES[in.Byte() % NAME_COUNT], b = NAMES[in.Byte() % NAME_COUNT];
  switch (code) {
    case FRIEND_NOTICE_RESULT:
      data.Word(in.Byte() % 4).Word(in.Byte() % 7).Raw(Guid(in.Byte())).Text(a, 20).Text(b, 20);
      break;
    case FRIEND_NOTICE_RENAME:
      data.Word(in.Byte() % 4).Raw(Guid(in.Byte())).Text(a, 20);
      break;
    case FRIEND_NOTICE_LOCATION:
      data.Text(a, 20).Word(in.Byte() % 3);
      break;
    default:
      data.Raw(Guid(in.Byte())).Text(a, 20).Text(b, 20).Word(in.Byte() % 7);
      break;
  }
  GcNoticeDeliver(FriendListOnNotice, code, data);
}

uint32_t Group(uint32_t g) {
  uint32_t list = FrameGetChild(FrameGetChild(world->window, FRIENDS_CHILD_LIST), 0);
  return CtlFrameListGetItemFrameId(list, FRIENDS_ITEM_GROUP_FIRST + g);
}

uint32_t GroupItem(uint32_t g, uint32_t code) {
  return CtlFrameListGetItemFrameId(FrameGetChild(Group(g), 0), code);
}

// The codes an entry list holds, front to back.
std::vector<uint32_t> Listed(uint32_t g) {
  std::vector<uint32_t> codes;
  uint32_t list = GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES);
  Check(list != 0);
  uint32_t frame = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
  while (frame && codes.size() <= 1000) {
    codes.push_back(code);
    uint32_t next = 0;
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &next, &code);
    frame = next;
  }
  return codes;
}

// Every group lists exactly the entries of the friend list that belong in
// it, each once.
void CheckGroups() {
  std::vector<uint32_t> expected[FRIENDS_GROUPS];
  uint32_t cursor = 0;
  while (const FriendEntry *entry = FriendEnum(&cursor)) {
    uint32_t g = GmFriendsGroupOf(entry->category, entry->status);
    if (g < FRIENDS_GROUPS)
      expected[g].push_back(entry->friendId);
  }
  for (uint32_t g = 0; g < FRIENDS_GROUPS; ++g) {
    std::vector<uint32_t> listed = Listed(g);
    Check(listed.size() == expected[g].size());
    for (uint32_t id : expected[g])
      Check(GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES) &&
            CtlFrameListGetItemFrameId(GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES), id));
  }
}

void Type(Reader &in) {
  const uint32_t g = in.Byte() & 1 ? 2 : 0;
  const uint32_t edit =
      GroupItem(g, g ? FRIENDS_GROUP_ITEM_ADD_IGNORED : FRIENDS_GROUP_ITEM_ADD_FRIEND);
  if (!edit || !FrameIsEnabled(edit))
    return;
  CtlEditSetText(edit, NAMES[in.Byte() % NAME_COUNT]);
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
}

void Act(Reader &in) {
  const uint32_t g = in.Byte() % FRIENDS_GROUPS;
  std::vector<uint32_t> listed = Listed(g);
  if (listed.empty())
    return;
  uint32_t entry =
      CtlFrameListGetItemFrameId(GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES),
                                 listed[in.Byte() % listed.size()]);
  Check(entry != 0);
  FrameNotifyParent(entry, FRIENDS_ENTRY_NOTIFY_ACTION, (void *)(uintptr_t)(in.Byte() % 7),
                    nullptr);
}

void Toggle(Reader &in) {
  const uint32_t g = in.Byte() % FRIENDS_GROUPS;
  if (uint32_t header = GroupItem(g, FRIENDS_GROUP_ITEM_HEADER))
    FrameNotifyParent(header, UI_GROUP_NOTIFY_TOGGLED, (void *)(uintptr_t)(in.Byte() & 1),
                      nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Start();
  PropContextSet(s_props);
  FriendClear();
  GmFriendsSetExpanded(FRIENDS_ALL_EXPANDED);
  Reader in = {data, size};
  // Some entries before the window opens, the rest while it is open.
  for (uint32_t n = in.Byte() % 8; n; --n)
    Notice(in);
  Open();
  CheckGroups();
  for (int ops = 0; in.n && ops < 128; ++ops) {
    switch (in.Byte() % 8) {
      case 0:
      case 1:
      case 2:
        Notice(in);
        break;
      case 3:
        Type(in);
        break;
      case 4:
        Act(in);
        break;
      case 5:
        Toggle(in);
        break;
      case 6:
        FrameBroadcastMessage(UI_MSG_FRIEND_REFUSED, nullptr, nullptr);
        break;
      default:
        if (in.Byte() & 1)
          Open();
        else
          Step();
        break;
    }
    CheckGroups();
  }
  Step();
  FrameDestroy(world->window);
  world->window = 0;
  FriendClear();
  PropContextSet(s_outside);
  return 0;
}
