// Fuzzing entry of the template rules and the storage menu: the input is
// the world the clients answer with (professions, attributes, bar skills,
// worn items, the item client's equipment template, the PvP tables'
// professions), the template records a player's code or file could hold,
// and a run of the template windows' news and the player's choices in a
// storage menu. No input may crash or assert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uitext.h"
#include "yv/char/cli/ccattr.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/templates.h"

namespace {

// The context that was current inside the rig's set-up callback. Frame calls run with it
// installed, so Start, each input and the exit handler set it first.
PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// A cursor over the input. Past the end every byte reads as 0, so callers need no length checks
// and a short input still gives a complete world.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // Little-endian: the bytes 01 02 00 00 give 0x201, or 513.
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // Mostly small values, now and then any word.
  uint32_t Small(uint32_t bound) {
    // The top bit selects a full word from the next four bytes; otherwise the byte is reduced by
    // bound, which must not be 0. With bound 13, 0x1B (27) gives 1. For bounds above 128 the short
    // form reaches only 0 to 127, and larger values come from the word form.
    const uint8_t b = Byte();
    return b & 0x80 ? Word() : b % bound;
  }
};

// What the clients answer, read from the input.
struct Answers {
  bool observer, pvp;
  uint32_t mapKind, controlled;
  uint32_t primary[2], secondary[2], bits;
  std::vector<CharCliAttrib> attribs;
  uint32_t bar[8];
  uint32_t professions[16];
  uint32_t worn[9], wornFlags[9];
  ItemCliData wornData[9];
  ItemCliEquipTemplate equip;
  bool hasEquip;
};
// Global because the fakes are plain function pointers and cannot capture anything.
Answers s_a;

// Built once from the table in force at the first call, then partly replaced. The entries read s_a
// when they are called, so a new input changes the answers without installing the table again.
const TemplatesServices *Fakes() {
  static TemplatesServices s = [] {
    TemplatesServices f = TemplatesSvc();  // the tables and the account client's checks
    f.isObserver = [] { return s_a.observer; };
    f.mapKind = [] { return s_a.mapKind; };
    f.controlledAgent = [] { return s_a.controlled; };
    f.isPvpCharacter = [] { return s_a.pvp; };
    // Only the low bit picks the record, so any agent id stays in bounds; agents 1 and 3 share
    // one.
    f.primaryProfession = [](uint32_t agent) { return s_a.primary[agent & 1]; };
    f.secondaryProfession = [](uint32_t agent) { return s_a.secondary[agent & 1]; };
    f.secondaryProfessionBits = [](uint32_t) { return s_a.bits; };
    // Ids with bit 1 set, such as 2 and 3, have no name, which takes the refusal texts through
    // their null case.
    f.agentName = [](uint32_t agent) -> const char16_t * { return agent & 2 ? nullptr : u"Name"; };
    // The caller's cursor is the index of the next attribute. The returned pointers lead into
    // s_a.attribs and hold only until the next input resizes it.
    f.attribEnum = [](uint32_t, uint32_t *cursor) -> const CharCliAttrib * {
      return *cursor < s_a.attribs.size() ? &s_a.attribs[(*cursor)++] : nullptr;
    };
    f.skillBarGetSlot = [](uint32_t, uint32_t slot, uint32_t *skill, uint32_t *copy) {
      *skill = s_a.bar[slot % 8];
      *copy = 0;
    };
    f.pvpItemProfession = [](uint32_t item) { return s_a.professions[item % 16]; };
    // Shifted by 7 so that equal item and unlock numbers read different entries: item 3 reads
    // entry 3, unlock 3 reads entry 10.
    f.pvpUnlockProfession = [](uint32_t unlock) { return s_a.professions[(unlock + 7) % 16]; };
    f.setSecondaryProfession = [](uint32_t, uint32_t) {};
    f.attribSetValues = [](uint32_t, uint32_t, const uint32_t *, const uint32_t *) {};
    f.skillBarLoad = [](uint32_t, uint32_t, const uint32_t *) { return 0u; };
    f.agentInventory = [](uint32_t agent) { return agent % 3; };
    f.equippedItem = [](uint32_t, uint32_t slot, uint32_t *shown) {
      *shown = 1;
      return slot < 9 ? s_a.worn[slot] : 0u;
    };
    f.itemData = [](uint32_t item) -> const ItemCliData * {
      // Item 0 is an empty slot and matches nothing. When two slots hold the same id, the first
      // slot's data answers for both.
      for (uint32_t i = 0; i < 9; ++i)
        if (item && s_a.worn[i] == item)
          return &s_a.wornData[i];
      return nullptr;
    };
    f.pvpItemIndex = [](uint32_t item) { return item % 400; };
    f.createPvpItem = [](uint32_t, uint32_t, uint32_t count, const uint32_t *unlocks, uint32_t,
                         uint32_t, uint32_t) {
      // The request reads every upgrade it is told of.
      volatile uint32_t sum = 0;
      // The volatile sum keeps these loads in the program, so a count larger than the array
      // becomes a real read past its end that a sanitizer can report.
      for (uint32_t i = 0; i < count; ++i)
        sum = sum + unlocks[i];
    };
    f.equipmentTemplate = [](uint32_t, ItemCliEquipTemplate *out) {
      *out = s_a.equip;
      return s_a.hasEquip;
    };
    f.rescan = [](uint32_t) {};
    return f;
  }();
  return &s;
}

// The order of these reads is the input's layout; moving one changes what saved inputs mean.
void ReadAnswers(Reader *in) {
  Answers &a = s_a;
  a.observer = in->Byte() & 1;
  a.pvp = in->Byte() & 1;
  a.mapKind = in->Small(3);
  a.controlled = in->Small(4);
  for (uint32_t i = 0; i < 2; ++i) {
    a.primary[i] = in->Small(13);
    a.secondary[i] = in->Small(13);
  }
  a.bits = in->Word();
  // Up to 15 attributes, more than the eleven a template code holds, so the refusal in
  // TemplatesSkillsFromAgent is reached too.
  a.attribs.resize(in->Byte() % 16);
  for (CharCliAttrib &attrib : a.attribs)
    attrib = {in->Small(60), (int32_t)in->Small(20), (int32_t)in->Small(20), 0, 0};
  for (uint32_t &skill : a.bar)
    skill = in->Byte() & 1 ? in->Small(3433) : 3068;
  for (uint32_t &p : a.professions)
    p = in->Small(13);
  // Ids are mostly 0 to 7 over nine slots, so empty slots and duplicates are common.
  for (uint32_t i = 0; i < 9; ++i) {
    a.worn[i] = in->Small(8);
    a.wornData[i] = {};
    a.wornData[i].flags = in->Byte() & 1 ? 0x10000000u : in->Word();
  }
  a.hasEquip = in->Byte() & 1;
  // Usually 0 to 8, but Small can also return any word, so the count may claim far more entries
  // than the record holds.
  a.equip.count = in->Small(9);
  // Braced initialisers are evaluated left to right, which fixes the order in which the input is
  // consumed.
  for (ItemCliEquipTemplateEntry &e : a.equip.entries)
    e = {in->Small(10), in->Small(340), in->Small(4), {in->Word(), in->Word(), in->Word()},
         in->Small(14)};
}

// Fills a record with raw words, mostly 0 to 15, without regard to what its fields allow. T must
// be trivially copyable and a multiple of four bytes long.
template <typename T>
void ReadRecord(Reader *in, T *record) {
  uint32_t words[sizeof(T) / 4];
  for (uint32_t &w : words)
    w = in->Small(16);
  std::memcpy(record, words, sizeof words);
}

// The captures from the agent come last because they overwrite the records that the checks and
// requests use. The error texts are asked for even when nothing was refused.
void Rules(Reader *in) {
  AccountTemplateDataSkill skill;
  ReadRecord(in, &skill);
  AccountTemplateDataEquip equip;
  ReadRecord(in, &equip);
  const uint32_t agent = in->Small(4);
  uint32_t flags = 0, profession = 0;
  TemplatesSkillsCanApply(agent, skill, &flags);
  TemplatesGetCanApplyErrorText(agent, flags, skill.profPrimary, skill.profSecondary);
  TemplatesSkillsApply(agent, skill);
  TemplatesEquipmentCanApply(agent, equip, &flags, &profession);
  TemplatesGetCanApplyErrorText(agent, flags, profession, 0);
  TemplatesEquipmentApply(agent, equip);
  TemplatesSkillsFromAgent(agent, &skill);
  TemplatesEquipmentFromInventory(agent, &equip);
}

void Menu(Reader *in, uint32_t parent) {
  uint32_t menu = FrameCreate(parent, 0, 4, TemplatesStorageMenuProc, nullptr, nullptr);
  FrameSetRect(menu, {40, 40}, {23, 23});
  // Each round takes at least one byte, so the loop ends with the input or after 32 rounds.
  for (int ops = 0; in->n && ops < 32; ++ops) {
    switch (in->Byte() % 4) {
      case 0:
        FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)in->Small(4),
                         nullptr);
        break;
      case 1:
        // The extra value, ACCOUNT_TEMPLATE_TYPES, is the menu's manage-only state.
        FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_TYPE,
                         (void *)(uintptr_t)(in->Byte() % (ACCOUNT_TEMPLATE_TYPES + 1)), nullptr);
        break;
      case 2: {
        static const uint32_t NEWS[] = {UI_MSG_TEMPLATES_CLOSE, UI_MSG_TEMPLATES_LOAD,
                                        UI_MSG_TEMPLATES_MANAGE, UI_MSG_TEMPLATES_SAVE,
                                        UI_MSG_TEMPLATES_CODE};
        // For UI_MSG_TEMPLATES_CLOSE the first word is the dialog index; 0 to 7 covers the seven
        // dialogs and one number past them.
        TemplatesCodeCreate record = {in->Small(8), in->Small(4), nullptr, nullptr};
        FrameBroadcastMessage(NEWS[in->Byte() % 5], &record, nullptr);
        break;
      }
      default:
        // Sent in the name of the menu's child 0, as if the player had chosen an entry. Codes 0 to
        // 3 are entries; 4 is none of them.
        FrameNotifyParent(FrameGetChild(menu, 0), UI_DROPMENU_NOTIFY_CHOSEN,
                          (void *)(uintptr_t)in->Small(5), nullptr);
        break;
    }
  }
  FrameDestroy(menu);
}

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
};
World *world;

// Builds the world on the first input and returns the same one afterwards, so only the answers and
// the menu are new each time.
World *Start() {
  if (world)
    return world;
  world = new World;
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  TemplatesSetServices(Fakes());
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // The parent frame goes while the services and the rig still exist, then the rig goes under its
  // own context. The outer context is put back before the world is deleted.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    TemplatesSetServices(nullptr);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  ReadAnswers(&in);
  Rules(&in);
  Menu(&in, w->parent);
  // Steps after the menu is destroyed, so trouble left by its destruction shows in the input that
  // caused it.
  w->rig->Step(16);
  PropContextSet(s_outside);
  return 0;
}
