// The template rules: capture from an agent, can-apply with its reasons
// and text, and the requests that apply a template. Every template window
// and control asks these; none keeps rules of its own.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/templates/templates.h"

namespace {

enum : uint32_t {
  MAP_OUTPOST = 0,
  SKILL_FLAG_PVP_VERSION = 0x400000,
  SKILL_OLD_VERSION = 3068,
  SKILL_OLD_VERSION_BECOMES = 411,
  EQUIP_SLOTS = 9,
  EQUIP_SLOT_COSTUME_BODY = 7,
  EQUIP_SLOT_COSTUME_HEAD = 8,
  CREATE_PVP_ITEM_FLAG = 255,
  CODE_ATTRIBS = ACCOUNT_TEMPLATE_ATTRIBS - 1,
};

// The PvP tables name no profession field of their own: a PvP item keeps
// it in its class word, an unlock in its kind word. Rows past the table
// (a template from a file or a server) are of no profession.
uint32_t PvpItemProfession(uint32_t pvpItem) {
  return pvpItem < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGet(pvpItem)->itemClass
                                       : (uint32_t)TEMPLATES_PROFESSION_NONE;
}

uint32_t PvpUnlockProfession(uint32_t unlock) {
  return unlock < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlock)->kind
                                        : (uint32_t)TEMPLATES_PROFESSION_NONE;
}

const TemplatesServices DEFAULT_SERVICES = {
    MissionCliIsObserver,
    MissionCliGetMap,
    CharCliAgentGetControlled,
    CharCliIsPvpCharacter,
    CharCliAgentGetPrimaryProfession,
    CharCliAgentGetSecondaryProfession,
    CharCliAgentGetSecondaryProfessionBits,
    CharCliAgentGetName,
    CharCliAttribEnum,
    CharCliSkillBarGetSlot,
    ConstSkillGet,
    PvpItemProfession,
    PvpUnlockProfession,
    AccountCliTemplateUsesSecondary,
    AccountCliTemplateFixSecondary,
    CharCliSetSecondaryProfession,
    CharCliAttribSetValues,
    CharCliSkillBarLoad,
    GmItemGetAgentInventory,
    ItemCliGetEquippedItem,
    ItemCliGetData,
    ItemCliGetPvpItemIndex,
    ItemCliCreatePvpItem,
    ItemCliGetEquipmentTemplate,
    AccountCliTemplateRescan,
};
const TemplatesServices *s_services = &DEFAULT_SERVICES;

const TemplatesServices &Svc() {
  return *s_services;
}

void SetFlags(uint32_t *errorFlags, uint32_t flags) {
  if (errorFlags)
    *errorFlags = flags;
}

// Templates come from files and other players' codes: a profession the
// game does not have can never match the target.
bool ProfessionKnown(uint32_t profession) {
  return profession < CHAR_PROFESSIONS;
}

// The coded name of the agent for a text argument; null when the name
// does not decode (it came from the server).
const char16_t *CodedAgentName(uint32_t agent) {
  const char16_t *name = Svc().agentName(agent);
  return name && TextValidateCoded(name) ? name : nullptr;
}

}  // namespace

const TemplatesServices &TemplatesSvc() {
  return *s_services;
}

const TemplatesServices *TemplatesSetServices(const TemplatesServices *services) {
  const TemplatesServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const TemplatesServices *TemplatesDefaultServices() {
  return &DEFAULT_SERVICES;
}

// ---- Can-apply ---------------------------------------------------------------------

bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill &data,
                             uint32_t *errorFlags) {
  if (Svc().isObserver()) {
    SetFlags(errorFlags, TEMPLATE_ERROR_LOCATION);
    return false;
  }
  uint32_t flags = 0;
  if (Svc().mapKind() != MAP_OUTPOST)
    flags |= TEMPLATE_ERROR_LOCATION;
  if (!ProfessionKnown(data.profPrimary) || !ProfessionKnown(data.profSecondary)) {
    SetFlags(errorFlags, flags | TEMPLATE_ERROR_PROFESSION);
    return false;
  }
  if (Svc().primaryProfession(agent) != data.profPrimary)
    flags |= TEMPLATE_ERROR_PROFESSION;
  // Heroes take any secondary profession.
  if (Svc().usesSecondary(data) && agent == Svc().controlledAgent() &&
      !(Svc().secondaryProfessionBits(agent) >> data.profSecondary & 1))
    flags |= TEMPLATE_ERROR_SECONDARY;
  SetFlags(errorFlags, flags);
  return flags == 0;
}

bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip &data,
                                uint32_t *errorFlags, uint32_t *profession) {
  SetFlags(errorFlags, 0);
  if (profession)
    *profession = TEMPLATES_PROFESSION_NONE;
  if (Svc().isObserver()) {
    SetFlags(errorFlags, TEMPLATE_ERROR_LOCATION);
    return false;
  }
  // Equipment templates dress heroes, and the own character only when it
  // was made for PvP play.
  if (agent == Svc().controlledAgent() && !Svc().isPvpCharacter())
    return false;
  uint32_t flags = 0;
  if (Svc().mapKind() != MAP_OUTPOST)
    flags |= TEMPLATE_ERROR_LOCATION;
  const uint32_t targetProfession = Svc().primaryProfession(agent);
  uint32_t armourProfession = TEMPLATES_PROFESSION_NONE;
  auto meet = [&](uint32_t p) {
    if (p == TEMPLATES_PROFESSION_NONE)
      return;
    armourProfession = p;
    if (p != targetProfession)
      flags |= TEMPLATE_ERROR_PROFESSION;
  };
  const uint32_t count = std::min(data.itemCount, (uint32_t)ACCOUNT_TEMPLATE_ITEMS);
  for (uint32_t i = 0; i < count; ++i) {
    const AccountTemplateEquipItem &item = data.item[i];
    if (item.slot >= EQUIP_SLOTS || !GmItemEquipMaskIsArmor(1u << item.slot))
      continue;
    if (item.pvpItem) {
      meet(Svc().pvpItemProfession(item.pvpItem));
      continue;
    }
    for (uint32_t u = std::min(item.upgradeCount, (uint32_t)ACCOUNT_TEMPLATE_UPGRADES); u--;)
      meet(Svc().pvpUnlockProfession(item.upgrade[u]));
  }
  if (profession)
    *profession = armourProfession;
  SetFlags(errorFlags, flags);
  return flags == 0;
}

const char16_t *TemplatesGetCanApplyErrorText(uint32_t agent, uint32_t errorFlags,
                                              uint32_t profPrimary, uint32_t profSecondary) {
  // A template naming a profession the game lacks is refused without
  // words: there is nothing to name.
  if (!ProfessionKnown(profPrimary) || !ProfessionKnown(profSecondary))
    return nullptr;
  if (errorFlags & TEMPLATE_ERROR_PROFESSION) {
    const uint32_t target = Svc().primaryProfession(agent);
    if (!ProfessionKnown(target))
      return nullptr;
    const char16_t *templ = TextEncodeId(ConstCharGetProfessionName(profPrimary));
    const char16_t *own = TextEncodeId(ConstCharGetProfessionName(target));
    if (const char16_t *name = CodedAgentName(agent))
      return TextEncodeIdArgs(TEMPLATES_TEXT_WRONG_PROFESSION, TEXT_PARAM_CODED_FIRST, templ,
                              TEXT_PARAM_CODED_FIRST + 1, own, TEXT_PARAM_CODED_FIRST + 2, name,
                              0u);
    return TextEncodeIdArgs(TEMPLATES_TEXT_WRONG_PROFESSION, TEXT_PARAM_CODED_FIRST, templ,
                            TEXT_PARAM_CODED_FIRST + 1, own, 0u);
  }
  if (errorFlags & TEMPLATE_ERROR_SECONDARY) {
    if (profSecondary == CHAR_PROFESSION_NONE)
      return nullptr;
    return TextEncodeIdArgs(TEMPLATES_TEXT_NO_SECONDARY, TEXT_PARAM_CODED_FIRST,
                            TextEncodeId(ConstCharGetProfessionName(profSecondary)), 0u);
  }
  // A refusal for the location alone explains itself.
  return nullptr;
}

// ---- Apply -------------------------------------------------------------------------

bool TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill &data) {
  if (!TemplatesSkillsCanApply(agent, data, nullptr))
    return false;
  if (Svc().usesSecondary(data))
    Svc().setSecondaryProfession(agent, data.profSecondary);
  Svc().attribSetValues(agent, std::min(data.attribCount, (uint32_t)ACCOUNT_TEMPLATE_ATTRIBS),
                        data.attrib, data.attribValue);
  Svc().skillBarLoad(agent, ACCOUNT_TEMPLATE_SKILLS, data.skill);
  return true;
}

bool TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip &data) {
  if (!TemplatesEquipmentCanApply(agent, data, nullptr, nullptr))
    return false;
  const uint32_t inventory = Svc().agentInventory(agent);
  if (!inventory)
    return false;
  const bool own = agent == Svc().controlledAgent();
  const uint32_t count = std::min(data.itemCount, (uint32_t)ACCOUNT_TEMPLATE_ITEMS);
  for (uint32_t i = 0; i < count; ++i) {
    const AccountTemplateEquipItem &item = data.item[i];
    if (item.slot >= EQUIP_SLOTS)
      continue;
    uint32_t shown = 0;
    const uint32_t worn = Svc().equippedItem(inventory, item.slot, &shown);
    const ItemCliData *wornData = worn ? Svc().itemData(worn) : nullptr;
    // An ordinary item the player put on stays where it is.
    if (worn && (!wornData || !(wornData->flags & ITEM_FLAG_PVP)))
      continue;
    uint32_t pvpItem = item.pvpItem;
    // Without an item of its own the entry changes the upgrades and the
    // colour of the PvP item worn.
    if (!pvpItem && worn && own)
      pvpItem = Svc().pvpItemIndex(worn);
    if (own && !pvpItem)
      continue;
    Svc().createPvpItem(inventory, pvpItem,
                        std::min(item.upgradeCount, (uint32_t)ACCOUNT_TEMPLATE_UPGRADES),
                        item.upgrade, item.color, item.slot, CREATE_PVP_ITEM_FLAG);
  }
  return true;
}

// ---- Capture -----------------------------------------------------------------------

uint32_t TemplatesNormalizeSkill(uint32_t skill) {
  if (skill && skill < SKILLS) {
    const ConstSkill *record = Svc().skill(skill);
    if (record && (record->flags & SKILL_FLAG_PVP_VERSION) && record->linkedSkill != SKILLS)
      skill = record->linkedSkill;
  }
  return skill == SKILL_OLD_VERSION ? (uint32_t)SKILL_OLD_VERSION_BECOMES : skill;
}

bool TemplatesSkillsFromAgent(uint32_t agent, AccountTemplateDataSkill *data) {
  AccountTemplateDataSkill t = {};
  t.profPrimary = Svc().primaryProfession(agent);
  t.profSecondary = Svc().secondaryProfession(agent);
  if (!ProfessionKnown(t.profPrimary) || !ProfessionKnown(t.profSecondary)) {
    LogMsgA(2, "templates: agent %u has professions %u/%u no template holds", agent,
            t.profPrimary, t.profSecondary);
    return false;
  }
  uint32_t cursor = 0;
  while (const CharCliAttrib *attrib = Svc().attribEnum(agent, &cursor)) {
    // The bought rank: what applying the template buys again.
    if (attrib->baseValue < 1)
      continue;
    // A template code holds eleven attributes: a record with more could
    // be neither saved nor shared.
    if (t.attribCount == CODE_ATTRIBS) {
      LogMsgA(2, "templates: agent %u has more than %u attributes", agent, CODE_ATTRIBS);
      return false;
    }
    if (attrib->id >= ATTRIBUTES) {
      LogMsgA(2, "templates: agent %u has attribute %u no template holds", agent, attrib->id);
      return false;
    }
    t.attrib[t.attribCount] = attrib->id;
    t.attribValue[t.attribCount] =
        std::min((uint32_t)attrib->baseValue, (uint32_t)ACCOUNT_TEMPLATE_MAX_RANK);
    ++t.attribCount;
  }
  for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot--;) {
    uint32_t skill = 0, copy = 0;
    Svc().skillBarGetSlot(agent, slot, &skill, &copy);
    skill = TemplatesNormalizeSkill(skill);
    t.skill[slot] = skill < SKILLS ? skill : 0;
  }
  Svc().fixSecondary(&t);
  *data = t;
  return true;
}

namespace {

// The server's entry as a template code can write it: a slot, PvP item,
// upgrades and colour of the game's tables.
bool EntryFits(const ItemCliEquipTemplateEntry &entry) {
  if (entry.equipSlot >= EQUIP_SLOTS || entry.pvpItemIndex >= ITEM_PVP_ITEM_COUNT ||
      entry.unlockCount > ACCOUNT_TEMPLATE_UPGRADES || entry.option >= ITEM_COLORS)
    return false;
  for (uint32_t u = 0; u < entry.unlockCount; ++u)
    if (entry.unlockIds[u] >= ITEM_PVP_UNLOCK_COUNT)
      return false;
  return true;
}

}  // namespace

bool TemplatesEquipmentFromInventory(uint32_t inventory, AccountTemplateDataEquip *data) {
  ItemCliEquipTemplate source = {};
  if (!inventory || !Svc().equipmentTemplate(inventory, &source))
    return false;
  AccountTemplateDataEquip t = {};
  const uint32_t count = std::min(source.count, (uint32_t)ITEM_EQUIP_TEMPLATE_ENTRIES);
  for (uint32_t i = 0; i < count && t.itemCount < ACCOUNT_TEMPLATE_ITEMS; ++i) {
    const ItemCliEquipTemplateEntry &entry = source.entries[i];
    if (entry.equipSlot == EQUIP_SLOT_COSTUME_BODY || entry.equipSlot == EQUIP_SLOT_COSTUME_HEAD)
      continue;
    if (!EntryFits(entry)) {
      LogMsgA(2, "templates: inventory %u sent an item no template holds (slot %u, item %u)",
              inventory, entry.equipSlot, entry.pvpItemIndex);
      continue;
    }
    AccountTemplateEquipItem &item = t.item[t.itemCount++];
    item.slot = entry.equipSlot;
    item.pvpItem = entry.pvpItemIndex;
    item.upgradeCount = entry.unlockCount;
    for (uint32_t u = 0; u < item.upgradeCount; ++u)
      item.upgrade[u] = entry.unlockIds[u];
    item.color = entry.option;
  }
  *data = t;
  return true;
}

// ---- Names -------------------------------------------------------------------------

const char16_t *TemplatesGetTypeName(uint32_t store, uint32_t type) {
  ASSERT(store == ACCOUNT_TEMPLATE_STORE_LOCAL);
  ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
  return TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_TYPE_SKILL
                                                          : TEMPLATES_TEXT_TYPE_EQUIP);
}
