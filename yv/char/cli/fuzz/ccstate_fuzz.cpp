// Fuzzing entry of the buff, hero and skill bar states: any run of the
// server's messages, as their handlers pass them on, goes into the
// receivers. Nothing may assert, and the queries of the UI must hold
// afterwards: every bar ordered by agent with its active slot in range,
// every list ordered by its key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// The messages these receivers take, chosen by an input byte.
const uint32_t MESSAGES[] = {63,  64,  65,  66,  67,  68,  98,  99,  100, 101, 102, 103, 104,
                             105, 114, 115, 116, 117, 118, 119, 121, 157, 208, 209, 210, 211,
                             212, 215, 218, 219, 220, 221, 222, 223, 227, 228, 229, 230, 231,
                             232, 233, 249};
constexpr uint32_t MESSAGE_COUNT = sizeof(MESSAGES) / sizeof(MESSAGES[0]);
// Tested before the modulo, so this byte does not select a message. Table indexes must stay below
// it for Put to encode them.
constexpr uint8_t RUN_QUEUED = 0xff;  // plays the agent view's queue
constexpr uint32_t MAX_VALUES = 64;

uint32_t s_now;
uint32_t s_mapKind;
// Callbacks the receivers hand to the host wait here until a marker byte or the end of the input
// plays them.
std::vector<void (*)()> s_queued;

void Check(bool ok) {
  if (!ok)
    abort();
}

// The entries are plain function pointers and cannot capture, which is why the clock, map kind and
// queue are file-level variables. Skill ids come from the input, so the last entry bounds them
// before the table lookup and answers null for the rest.
const CharCliSkillHost SKILL_HOST = {
    [](uint32_t, const void *) {},
    [] { return s_now; },
    [] { return s_mapKind; },
    [](void (*callback)()) { s_queued.push_back(callback); },
    [](uint32_t) {},
    [](uint32_t id) { return id < SKILLS ? ConstSkillGet(id) : nullptr; },
};

void CheckStates() {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->hotKeyStates.Count(); ++i) {
    const HotKeyState *bar = c->hotKeyStates[i];
    // The strict comparison also rules out two bars for one agent.
    Check(i == 0 || c->hotKeyStates[i - 1]->agent < bar->agent);
    // The "none" value itself is allowed, as the upper end of the range.
    Check(bar->activeSlot <= CHAR_SKILL_SLOT_NONE);
    // A pending entry must still be referenced, and keys must rise strictly, so an entry whose
    // count drops to zero may not stay in the list.
    for (uint32_t p = 0; p < bar->pending.Count(); ++p)
      Check(bar->pending[p].refCount && (p == 0 || bar->pending[p - 1].key < bar->pending[p].key));
    // The bar of agent 0 is queried only while the synth flag is set; its order and pending list
    // are checked either way.
    if (!bar->agent && !(c->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
      continue;
    for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
      // The results are dropped: the calls are here so that an assert inside the queries would
      // fire.
      CharCliSkillBarGetRecharge(bar->agent, slot);
      CharCliSkillBarIsSlotPending(bar->agent, slot);
    }
  }
  for (uint32_t i = 0; i < c->buffStates.Count(); ++i) {
    const BuffState *buffs = c->buffStates[i];
    Check(i == 0 || c->buffStates[i - 1]->agent < buffs->agent);
    for (uint32_t t = 1; t < buffs->targets.Count(); ++t)
      Check(buffs->targets[t - 1].buffId < buffs->targets[t].buffId);
    for (uint32_t s = 1; s < buffs->sources.Count(); ++s)
      Check(buffs->sources[s - 1].buffId < buffs->sources[s].buffId);
  }
  uint32_t cursor = 0, last = 0;
  while (const CharCliHero *hero = CharCliHeroEnumActive(&cursor)) {
    // At cursor 1 there is no earlier hero to compare with. Beyond it, the agent must exceed the
    // last one seen, which starts at 0.
    Check(cursor == 1 || last < hero->agent);
    last = hero->agent;
    Check(CharCliHeroGetData(hero->hero) && CharCliHeroGetData(hero->hero)->agent == hero->agent);
  }
  uint32_t skill, copies;
  cursor = 0;
  // The limit of 64 bounds the work per message. Each skill visited must have a copy, and the
  // direct lookup must agree with the enumeration.
  for (uint32_t n = 0; n < 64 && CharCliSkillEnumUnlocked(&cursor, &skill, &copies); ++n)
    Check(copies >= 1 && CharCliSkillGetCopies(skill) == copies);
}

// One call: [message index][value count][mapKind][values as 32-bit words].
void Run(const uint8_t *data, size_t size) {
  static const char16_t *const TEXT[] = {u"Tumble"};
  while (size >= 3) {
    // A marker is one byte long, but the loop needs three bytes to go on, so one in the last two
    // bytes is not played here.
    if (data[0] == RUN_QUEUED) {
      std::vector<void (*)()> queued;
      // Swapping the list out first lets a callback queue another without disturbing this loop;
      // the new one waits for the next marker or the end of the input.
      queued.swap(s_queued);
      for (void (*callback)() : queued)
        callback();
      data += 1;
      size -= 1;
      continue;
    }
    const uint32_t id = MESSAGES[data[0] % MESSAGE_COUNT];
    uint32_t count = data[1] % (MAX_VALUES + 1);
    // Set before the receivers run, as they can ask the host for it during the call.
    s_mapKind = data[2] % 3;
    data += 3;
    size -= 3;
    if (count > size / 4)
      count = (uint32_t)(size / 4);
    uint32_t values[MAX_VALUES];
    memcpy(values, data, count * 4);
    data += count * 4;
    size -= count * 4;
    // Starting from 0xFFFF0000, the 263rd message of an input takes the clock past its wrap, to
    // 214.
    s_now += 250;
    CharRecvCall call{id, "", count, values, 1, TEXT};
    // The message is offered to the buff, hero and skill receivers in turn, stopping at the first
    // that takes it.
    if (!CharCliBuffRecv(&call) && !CharCliHeroRecv(&call))
      CharCliSkillRecv(&call);
    CheckStates();
  }
}

// Mirrors the layout Run reads. The id must be in MESSAGES, the map kind below 3 and the values at
// most 64, or the search overruns or Run's modulo alters them.
void Put(std::vector<uint8_t> *out, uint32_t id, uint8_t mapKind, std::vector<uint32_t> values) {
  uint8_t index = 0;
  while (MESSAGES[index] != id)
    ++index;
  out->push_back(index);
  out->push_back((uint8_t)values.size());
  out->push_back(mapKind);
  for (uint32_t v : values)
    out->insert(out->end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
}

// Message values are 32-bit words, so a float travels as its bit pattern: 1.5 becomes 0x3FC00000.
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}

void WriteSeeds(const char *folder) {
  std::vector<uint8_t> bar;
  Put(&bar, 219, 1, {5, 3, 1, 2, 1, 3, 0, 0, 1, 1});
  Put(&bar, 229, 1, {5, 2, 0});
  Put(&bar, 208, 1, {5, 30});
  // Plays what the messages above have queued before the next ones arrive.
  bar.push_back(RUN_QUEUED);
  Put(&bar, 230, 1, {5, 1, 0, 3});
  Put(&bar, 233, 1, {5, 2, 0, 4, Bits(1.5f)});
  Put(&bar, 211, 1, {5, 1, 1});
  Put(&bar, 104, 1, {5, 2, 0});
  Put(&bar, 101, 1, {5, 0x81});
  Put(&bar, 227, 1, {5, 2, 0});
  Put(&bar, 249, 1, {5});
  fuzzseed::Write(folder, "skill-bar", bar);

  std::vector<uint8_t> unlocked;
  Put(&unlocked, 220, 0, {2, 0x6, 0x1});
  Put(&unlocked, 221, 0, {7, 3});
  Put(&unlocked, 222, 0, {9, 2});
  Put(&unlocked, 215, 0, {11, 7, 1});
  Put(&unlocked, 223, 0, {7});
  fuzzseed::Write(folder, "unlocked", unlocked);

  std::vector<uint8_t> buffs;
  Put(&buffs, 63, 0, {4, 5, 10, 1, 30});
  Put(&buffs, 65, 0, {4, 5, 10, 1, 30});
  Put(&buffs, 66, 0, {4, 11, 2, 20, Bits(3.0f)});
  Put(&buffs, 67, 0, {4, 3, 20, Bits(5.0f)});
  Put(&buffs, 68, 0, {4, 30});
  Put(&buffs, 64, 0, {5, 30});
  Put(&buffs, 249, 0, {4});
  fuzzseed::Write(folder, "buffs", buffs);

  std::vector<uint8_t> heroes;
  Put(&heroes, 116, 0, {6, 20, 1, 2, 3, 4, 5, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Put(&heroes, 114, 0, {6, 70, 3, 1});
  Put(&heroes, 98, 0, {70, 2});
  Put(&heroes, 102, 0, {70, Bits(1.0f), Bits(2.0f), 0, 0});
  Put(&heroes, 157, 0, {70, 12});
  Put(&heroes, 118, 0, {6});
  Put(&heroes, 117, 0, {70});
  fuzzseed::Write(folder, "heroes", heroes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seeds need no context, so this path exits before one is created and has nothing to tear down.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    WriteSeeds(folder);
    exit(0);
  }
  static PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  // The context's event scheduler must be gone before the process's
  // timers shut down.
  atexit([] {
    PropContextSet(nullptr);
    PropContextDestroy(context);
  });
  // The host is passed by address, so it has to be an object that outlives this function.
  CharCliSkillSetHost(&SKILL_HOST);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  s_now = 0xFFFF0000;  // the clock wraps within the run
  // The clock and queue start the same for each input, whatever the previous one left.
  s_queued.clear();
  Run(data, size);
  CharCliReset();
  std::vector<void (*)()> queued;
  queued.swap(s_queued);
  for (void (*callback)() : queued)
    callback();  // after a reset they find nothing to do
  return 0;
}
