// Fuzzing entry of the tournament window: the bytes are tournament and
// party records as the mission client keeps them from the server (ids,
// periods, rounds, instance counts, opponents, statuses, active flags).
// Every stage and sort's rows must list a party at most once per group,
// pair only mutual opponents on adjacent rows, and the open window must
// take every tournament and instance without asserting.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prdata.h"
#include "yv/ui/game/autotourn/atnmodel.h"
#include "yv/ui/game/autotourn/atnwin.h"

namespace {

// Turns the input bytes into a few tournaments and party lists held in an Input, which a table of
// service callbacks serves through the s_in pointer. A run first builds rows straight from the
// party lists and checks their pairing, then opens the window on the same data, shows it the
// tournaments in the order read and broadcasts messages about their instances. At the end it
// empties the tournament map before the window is destroyed. The rig, services and preferences are
// set up once per process, before the first run.
void Show(uint32_t window, uint32_t id) {
  uintptr_t record[1] = {id};
  FrameSendMessage(window, ATN_MSG_SHOW_TOURNAMENT, record, nullptr);
}

// Aborts instead of reporting, so the fuzzer keeps the input as a crash, and it works in builds
// where assert is compiled out.
void Check(bool ok) {
  if (!ok)
    abort();
}

std::unique_ptr<UiRig> s_rig;
// Captured while the rig starts and set again after each Step, so the code that follows does not
// depend on which context the step left current.
PropContext *s_props;

struct Input {
  std::map<uint32_t, std::unique_ptr<MissionCliTournament>> tourns;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<MissionCliListingEntry>> parties;
  std::map<uint32_t, uint32_t> registered;
};
// Points at the Input on the current run's stack. The callbacks dereference it without a test, so
// it is set before rows or window ask for data and cleared only after both are done.
Input *s_in;

const AtnServices SERVICES = {
    [](uint32_t id) -> const MissionCliTournament * {
      auto it = s_in->tourns.find(id);
      return it == s_in->tourns.end() ? nullptr : it->second.get();
    },
    [](uint32_t *cursor) -> const MissionCliTournament * {
      // The cursor is a position in id order and starts at 0. With two tournaments it goes 0, 1,
      // 2, and the third call returns null.
      if (*cursor >= s_in->tourns.size())
        return nullptr;
      auto it = s_in->tourns.begin();
      std::advance(it, *cursor);
      ++*cursor;
      return it->second.get();
    },
    [] { return (uint32_t)s_in->tourns.size(); },
    [](uint32_t id, uint32_t instance, uint32_t index) -> const MissionCliListingEntry * {
      auto it = s_in->parties.find({id, instance});
      // The pointer leads into the vector, so a list must not grow once the services are in use;
      // parsing is finished by then.
      return it == s_in->parties.end() || index >= it->second.size() ? nullptr
                                                                      : &it->second[index];
    },
    [](uint32_t id, uint32_t instance) {
      auto it = s_in->parties.find({id, instance});
      return it == s_in->parties.end() ? 0u : (uint32_t)it->second.size();
    },
    [](uint32_t id) {
      auto it = s_in->registered.find(id);
      return it == s_in->registered.end() ? 0u : it->second;
    },
    [](uint32_t, uint32_t) { return 0u; },
};

struct Reader {
  const uint8_t *data;
  size_t size, at = 0;
  // Past the end a read gives 0, so a record cut short is still completed and no input is
  // rejected.
  uint32_t Byte() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

struct Instance {
  uint32_t id, instance;
};
bool ReadParty(void *param, uint32_t index, AtnParty *out) {
  const Instance *in = (const Instance *)param;
  return AtnGetParty(in->id, in->instance, index, out);
}

void CheckRows(const TArray<AtnRow> &rows, const Instance &in) {
  // The key includes the group, so one party may appear again in another group.
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    const AtnRow &r = rows[i];
    Check(seen.insert({r.group, r.party}).second);
    Check(r.rowKind <= ATN_ROW_SINGLE);
    // Kinds 0 and 2 open a pair that kinds 1 and 3 close on the next row. If party 4 is followed
    // by party 9, then 4 must name 9 as opponent and 9 must name 4. The bound is tested before the
    // next row is read.
    if (r.rowKind == 0 || r.rowKind == 2) {
      Check(i + 1 < rows.Count() && rows[i + 1].rowKind == r.rowKind + 1);
      AtnParty a, b;
      Check(ReadParty((void *)&in, r.party, &a) && ReadParty((void *)&in, rows[i + 1].party, &b));
      Check(a.opponent == (int32_t)rows[i + 1].party && b.opponent == (int32_t)r.party);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  s_rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStart(rig);
    s_props = PropContextGet();
  }));
  Check(s_rig->Ok() && s_props);
  PropContextSet(s_props);
  atexit([] { s_rig.reset(); });
  AtnSetServices(&SERVICES);
  // The sort choice is a preference: the preferences run on a file of the
  // run's own.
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
  static char path[64];
  // The process id keeps fuzzing processes that run side by side from sharing one file.
  snprintf(path, sizeof path, "/tmp/yv-atn-fuzz-%d.ini", (int)getpid());
  static char16_t wide[64] = {};
  for (uint32_t i = 0; path[i]; ++i)
    wide[i] = (char16_t)path[i];
  PrefLocalSetPath(wide);
  PrefInitialize();
  // The handler captures nothing and runs after this function has returned, so path has to be
  // static.
  atexit([] { unlink(path); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in;
  s_in = &in;
  Reader r{data, size};
  // Up to four tournaments of 8 bytes, then parties of 5 bytes each.
  const uint32_t tournCount = r.Byte() % 5;
  std::vector<uint32_t> ids;
  for (uint32_t t = 0; t < tournCount; ++t) {
    auto m = std::make_unique<MissionCliTournament>();
    uint32_t id = r.Byte() | r.Byte() << 8;
    if (id == 0xffff)
      id = 0xFFFFFFF0u;  // an id near the top of the range
    m->id = id;
    m->kind = r.Byte() % 3;
    m->bytes[0] = r.Byte() % 8;  // period
    // Drawn independently of the number of rounds, so the current round can lie beyond the last
    // one.
    m->bytes[2] = r.Byte() % 6;  // current round
    m->bytes[4] = r.Byte() % 6;  // rounds
    m->bytes[3] = r.Byte() % 5;  // instances
    m->value = 100298;
    in.registered[id] = r.Byte() % 6;
    ids.push_back(id);
    in.tourns[id] = std::move(m);
  }
  // The test for ids also protects the modulo below from a zero divisor.
  while (r.More() && !ids.empty()) {
    const uint32_t which = r.Byte();
    // One byte picks both keys: with three tournaments, 0x52 (82) gives ids[1] and instance 5 % 5
    // = 0.
    const uint32_t id = ids[which % ids.size()];
    const uint32_t instance = (which >> 4) % 5;
    auto &list = in.parties[{id, instance}];
    // A full list skips the entry after using up only the selector byte, so the loop still
    // advances and the next byte is read as a new selector.
    if (list.size() >= 64)
      continue;
    MissionCliListingEntry e = {};
    e.name[0] = u'P';
    const uint32_t opp = r.Byte();
    // Bytes from 0xf0 up give a value no list index can reach. The others give 0 to 69, so an
    // opponent can also lie past the end of a list of at most 64; 0xef (239) gives 29.
    e.value = opp >= 0xf0 ? 0xffffffff : opp % 70;
    e.last = r.Byte() % 15;       // status
    e.fields[13] = r.Byte() % 2;  // active
    e.fields[12] = r.Byte() % 3;  // seed
    list.push_back(e);
  }

  for (const auto &entry : in.parties) {
    const Instance inst = {entry.first.first, entry.first.second};
    for (uint32_t stage = 0; stage <= 4; ++stage)
      for (uint32_t sort = 0; sort <= 2; ++sort) {
        TArray<AtnRow> rows(16);
        AtnFillRows(stage, sort, ReadParty, (void *)&inst, &rows);
        CheckRows(rows, inst);
      }
  }

  AtnContextCreate();
  uint32_t window = FrameCreate(0, 0, 3, AtnMainProc, nullptr, nullptr);
  FrameSetRect(window, {0, 0}, {560, 600});
  s_rig->Step(16);
  PropContextSet(s_props);
  for (uint32_t id : ids) {
    // The messages may close the window, so its id is tested again before each use.
    if (!FrameIsValid(window))
      break;
    Show(window, id);
    // Instances 1 to 4 are announced whatever count the tournament holds, so the window also hears
    // of ones beyond it.
    for (uint32_t instance = 1; instance <= 4 && FrameIsValid(window); ++instance) {
      uintptr_t words[2] = {id, instance};
      FrameBroadcastMessage(0x1000015c, words, nullptr);
      FrameBroadcastMessage(0x1000015b, words, nullptr);
    }
    s_rig->Step(16);
    PropContextSet(s_props);
  }
  // The tournaments vanish under the open window.
  in.tourns.clear();
  // Party lists and registrations still answer here, while looking up their tournament now gives
  // null.
  FrameBroadcastMessage(0x1000015b, nullptr, nullptr);
  s_rig->Step(16);
  PropContextSet(s_props);
  // The window goes before the context it was created under.
  if (FrameIsValid(window))
    FrameDestroy(window);
  AtnContextDestroy();
  s_in = nullptr;
  return 0;
}
