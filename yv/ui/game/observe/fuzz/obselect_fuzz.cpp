// Fuzzing entry of the game selection window: the bytes are lists of
// observable games as the server sends them (keys that repeat and vanish,
// any kind, event type, map, minutes and team count), handed to the mission
// client where it receives them, and the player's moves between the lists
// (pressing and double-clicking entries, folding categories, the observe
// button, the end of a request, the auto-observe countdown running out, time
// passing). After every step the list must show each current key once and
// no empty category, and the list or the text that there is nothing to
// watch as the table says; the window must ask to observe only a current
// game and never while a request is pending.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "yv/mission/cli/fuzz/mcfuzzhost.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prdata.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/game/observe/obgame.h"
#include "yv/ui/game/observe/oblist.h"
#include "yv/ui/game/observe/obpool.h"
#include "yv/ui/game/observe/obselect.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

// ---- The input -------------------------------------------------------------------------
// A run of steps, each an op byte and its operands:
//   0 a list: a count (mod 9), then per game GAME_BYTES bytes (Game below)
//   1 a press on an entry: its index among all entries, then 1 for a double click
//   2 a category's header toggled: the category's index
//   3 the observe button clicked
//   4 the observe request ended (0x1000010b)
//   5 the auto-observe countdown ran out
//   6 time passes: a byte of 64 ms steps
//   7 the auto-observe box: 1 checks it, 0 unchecks it

enum : uint8_t {
  OP_LIST,
  OP_PRESS,
  OP_TOGGLE,
  OP_OBSERVE,
  OP_DONE,
  OP_EXPIRED,
  OP_TIME,
  OP_AUTO,
  OP_COUNT,
};

// One game of a list, as its bytes give it.
struct Game {
  uint8_t key;        // 0xF0 and up: a key near the top of the range; else mod 16
  uint8_t kind;       // mod 12
  uint8_t eventType;  // below 200: mod 30; else as it stands
  uint8_t minutes;
  uint8_t map;        // 0xF0 and up: a map far beyond the table
  uint8_t teams;      // mod 4: the decoder's count, which the client caps at 2
  uint8_t colour[2];  // mod 12
  uint8_t flags;      // bits 0-1 the first team's, 2-3 the second's
  uint8_t nameChars;  // mod 8, both names
};
constexpr size_t GAME_BYTES = 10;

uint32_t KeyOf(uint8_t b) {
  return b >= 0xF0 ? 0xFFFFFF00u | b : b % 16u;
}

MissionCliObservableGameMsg Decode(const Game &g) {
  MissionCliObservableGameMsg m = {};
  m.gameKey = KeyOf(g.key);
  m.values[OB_GAME_MAP_ID] = g.map >= 0xF0 ? 0xFFFFFF00u | g.map : g.map;
  m.values[OB_GAME_MINUTES] = g.minutes;
  m.values[OB_GAME_KIND] = g.kind % 12u;
  m.values[OB_GAME_EVENT_TYPE] = g.eventType < 200 ? g.eventType % 30u : g.eventType;
  m.teamCount = g.teams % 4u;
  for (uint32_t t = 0; t < MISSION_OBSERVE_TEAMS; ++t) {
    m.teams[t].flags = (g.flags >> (2 * t)) & 3u;
    m.teams[t].values[0] = g.colour[t] % 12u;
    for (uint32_t v = 1; v <= MISSION_OBSERVE_TEAM_VALUES; ++v)
      m.teams[t].values[v] = (g.minutes + v) % 8u;
    for (uint32_t c = 0; c < g.nameChars % 8u; ++c)
      m.teams[t].name[c] = (char16_t)(u'A' + (g.key + c + t) % 26);
  }
  return m;
}

// The writer of inputs: the seeds are scripts made with it.
struct Script {
  std::vector<uint8_t> bytes;
  Script &List(const std::vector<Game> &games) {
    bytes.push_back(OP_LIST);
    bytes.push_back((uint8_t)games.size());
    for (const Game &g : games)
      bytes.insert(bytes.end(), {g.key, g.kind, g.eventType, g.minutes, g.map, g.teams,
                                 g.colour[0], g.colour[1], g.flags, g.nameChars});
    return *this;
  }
  Script &Op(uint8_t op) {
    bytes.push_back(op);
    return *this;
  }
  Script &Op(uint8_t op, uint8_t a) {
    bytes.insert(bytes.end(), {op, a});
    return *this;
  }
  Script &Op(uint8_t op, uint8_t a, uint8_t b) {
    bytes.insert(bytes.end(), {op, a, b});
    return *this;
  }
};

void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  // key, kind, event type, minutes, map, teams, colours, flags, name chars
  const Game special = {1, 0, 5, 12, 1, 2, {1, 2}, 0x2, 6};
  const Game team = {2, 2, 0, 7, 1, 2, {3, 4}, 0, 5};
  const Game lone = {3, 2, 0, 25, 1, 1, {5, 0}, 0, 4};
  const Game guild = {4, 6, 0, 3, 1, 2, {0, 7}, 0xA, 7};
  const Game event = {5, 0, 27, 40, 75, 2, {1, 1}, 0, 3};
  fuzzseed::Write(folder, "empty", Script().List({}).Op(OP_OBSERVE).bytes);
  fuzzseed::Write(folder, "two-categories-observe",
                  Script().List({special, team, lone}).Op(OP_OBSERVE).Op(OP_DONE).bytes);
  fuzzseed::Write(folder, "double-click",
                  Script().List({special, team, guild}).Op(OP_PRESS, 2, 0).Op(OP_PRESS, 2, 1).bytes);
  fuzzseed::Write(folder, "selected-game-vanishes",
                  Script().List({team, lone, event}).Op(OP_PRESS, 1, 0).List({team, event}).bytes);
  fuzzseed::Write(folder, "collapse-then-auto",
                  Script()
                      .List({special, team, guild})
                      .Op(OP_TOGGLE, 0)
                      .Op(OP_AUTO, 1)
                      .Op(OP_EXPIRED)
                      .Op(OP_DONE)
                      .Op(OP_EXPIRED)
                      .Op(OP_TOGGLE, 0)
                      .bytes);
  Game twice = team;
  twice.kind = 0;
  twice.eventType = 5;
  fuzzseed::Write(folder, "key-sent-twice", Script().List({team, special, twice}).Op(OP_TIME, 255).bytes);
  exit(0);
}

// ---- The world -------------------------------------------------------------------------

std::unique_ptr<UiRig> s_rig;
PropContext *s_props;
MissionCliHost s_host;
std::vector<uint32_t> s_observed;  // keys of the observe requests sent
char s_prefPath[64];

void Step(uint32_t ms) {
  s_rig->Step(ms);
  PropContextSet(s_props);
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

uint32_t Categories(uint32_t window) {
  return ObGameListGetCategories(FrameGetChild(window, OB_SELECT_CHILD_LIST));
}

// Every category frame of the list with its code, in list order.
std::vector<std::pair<uint32_t, uint32_t>> CategoryFrames(uint32_t window) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const uint32_t categories = Categories(window);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    out.push_back({item, code});
    CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
  return out;
}

// Every entry frame with its key and category, in list order.
struct Shown {
  uint32_t frame, key;
};
std::vector<Shown> Entries(uint32_t window) {
  std::vector<Shown> out;
  for (auto [category, code] : CategoryFrames(window)) {
    (void)code;
    const uint32_t entries = FrameGetChild(category, 1);
    uint32_t item = 0, key = 0;
    CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &key);
    while (item) {
      out.push_back({item, key});
      CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, key, &item, &key);
    }
  }
  return out;
}

void CheckList(uint32_t window) {
  std::set<uint32_t> current;
  const uint32_t count = MissionCliGetObservableGameCount();
  for (uint32_t i = 0; i < count; ++i)
    current.insert(MissionCliGetObservableGame(i)->gameKey);
  std::set<uint32_t> listed;
  for (const Shown &s : Entries(window))
    Check(listed.insert(s.key).second);
  Check(listed == current);
  // No category stays without games (74: is the category empty?).
  for (auto [category, code] : CategoryFrames(window)) {
    (void)code;
    uint32_t empty = 1;
    FrameSendMessage(category, 74, nullptr, &empty);
    Check(!empty);
  }
  Check(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_LIST)) == (count != 0));
  Check(FrameIsShown(FrameGetChild(window, OB_SELECT_CHILD_EMPTY)) == (count == 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder())
    WriteSeeds(folder);
  // The card's tabards paint from the default archive: a scratch one, set
  // while the default properties are current.
  MissionFuzzOpenArchive();
  s_rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStart(rig);
    s_props = PropContextGet();
  }));
  Check(s_rig->Ok() && s_props);
  PropContextSet(s_props);
  // The mission client receives the lists; its requests are kept, its
  // broadcasts reach the frames.
  s_host = MissionFuzzHost();
  s_host.send = [](uint32_t id, const uint32_t *fields, uint32_t count) {
    if (id == MISSION_SEND_OBSERVE && count)
      s_observed.push_back(fields[0]);
  };
  s_host.broadcast = [](uint32_t message, const void *payload) {
    FrameBroadcastMessage(message, (void *)payload, nullptr);
  };
  MissionCliSetHost(&s_host);
  // The card's map picture asks for its file; nothing downloads here.
  UiServicesEdit()->dnRequestFile = [](uint32_t, uint32_t) {};
  // The folding of categories and the auto-observe box are preferences:
  // they run on a file of the run's own.
  static const PrefHooks HOOKS = {
      [](uint32_t, uint32_t, uintptr_t) {},
      [](uint32_t, const uint32_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [] { return 0u; },
      [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
        *caps = 0;
        *mem = 0;
        *a = *b = 1;
      },
      [] { return false; },
      [](float, EventProc, uint32_t) {},
      [](EventProc, uint32_t) {},
  };
  PrefSetHooks(&HOOKS);
  snprintf(s_prefPath, sizeof s_prefPath, "/tmp/yv-obselect-fuzz-%d.ini", (int)getpid());
  static char16_t wide[64] = {};
  for (uint32_t i = 0; s_prefPath[i]; ++i)
    wide[i] = (char16_t)s_prefPath[i];
  PrefLocalSetPath(wide);
  PrefInitialize();
  atexit([] {
    // The rig goes before the platform's statics; the scratch archive
    // closes under the default properties.
    PropContextSet(s_props);
    s_rig.reset();
    PropContextSet(nullptr);
    unlink(s_prefPath);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PropContextSet(s_props);
  MissionCliObserveClear(&MissionCliCurrentContext()->observe);
  ObRandomPoolClear();
  for (uint32_t flag = OB_PREF_FLAG_AUTO; flag <= OB_PREF_FLAG_FIRST_COLLAPSED + 8; ++flag)
    PrefSetFlag(flag, 0);
  s_observed.clear();

  const uint32_t window = FrameCreate(0, 0, 89, ObGameSelectProc, nullptr, nullptr);
  Check(window != 0);
  FrameSetRect(window, {20, 20}, {400, 500});
  Step(16);
  bool pending = false;
  Reader in = {data, size};
  for (int ops = 0; in.n && ops < 64 && FrameIsValid(window); ++ops) {
    const size_t before = s_observed.size();
    switch (in.Byte() % OP_COUNT) {
      case OP_LIST: {
        const uint32_t count = in.Byte() % 9;
        for (uint32_t i = 0; i < count; ++i) {
          uint8_t b[GAME_BYTES];
          for (uint8_t &x : b)
            x = in.Byte();
          const Game g = {b[0], b[1], b[2], b[3], b[4], b[5], {b[6], b[7]}, b[8], b[9]};
          MissionCliOnObservableGame(Decode(g));
        }
        MissionCliOnObservableGamesDone();
        break;
      }
      case OP_PRESS: {
        const std::vector<Shown> entries = Entries(window);
        const uint8_t which = in.Byte(), twice = in.Byte();
        if (!entries.empty()) {
          // As the mouse layer hands a press to the frame under it.
          FrameMouseMsg press = {0, (uint32_t)(twice & 1), 1, 1, 1, 1, 0};
          FrameFromId(entries[which % entries.size()].frame)
              ->msg.Send(FRAME_MSG_MOUSE_DOWN, &press, nullptr);
        }
        break;
      }
      case OP_TOGGLE: {
        const auto categories = CategoryFrames(window);
        const uint8_t which = in.Byte();
        if (!categories.empty()) {
          const uint32_t category = categories[which % categories.size()].first;
          const uint32_t header = FrameGetChild(category, 0);
          uint32_t open = 0;
          FrameSendMessage(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
          FrameNotifyParent(header, UI_GROUP_NOTIFY_TOGGLED, (void *)(uintptr_t)!open, nullptr);
        }
        break;
      }
      case OP_OBSERVE:
        FrameSendMessage(FrameGetChild(window, OB_SELECT_CHILD_OBSERVE), CTL_BTN_MSG_CLICK, nullptr,
                         nullptr);
        break;
      case OP_DONE:
        FrameBroadcastMessage(UI_MSG_OBSERVE_DONE, nullptr, nullptr);
        pending = false;
        break;
      case OP_EXPIRED:
        FrameNotifyParent(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_NOTIFY_EXPIRED,
                          nullptr, nullptr);
        break;
      case OP_TIME:
        for (uint32_t t = in.Byte() % 32; t; --t)
          Step(64 * 16);
        break;
      default: {
        const uint32_t check =
            FrameGetChild(FrameGetChild(window, OB_SELECT_CHILD_AUTO), OB_AUTO_CHILD_CHECK);
        FrameNotifyParent(check, (in.Byte() & 1) ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED,
                          nullptr, nullptr);
        break;
      }
    }
    Step(16);
    // At most one request, for a current game, and none while one is pending.
    Check(s_observed.size() <= before + 1);
    if (s_observed.size() > before) {
      Check(!pending);
      Check(MissionCliFindObservableGame(s_observed.back()) != nullptr);
      pending = true;
    }
    Check(!(pending && FrameIsEnabled(FrameGetChild(window, OB_SELECT_CHILD_OBSERVE))));
    CheckList(window);
  }
  FrameDestroy(window);
  Step(16);
  return 0;
}
