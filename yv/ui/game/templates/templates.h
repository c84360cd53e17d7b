// Skill and equipment templates in the game UI: the rules every template
// window follows (capture from an agent, whether a template may be applied
// and why not, the requests that apply one), the UI messages that open,
// close and query the template windows with their create records, and the
// storage menu, the drop-down button of the skill window and the
// inventory's equipment pane from which those windows are opened.
//
// The template store and the template codes belong to the account client
// (yv/account/cli/accttmpl.h); nothing here keeps templates of its own.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/account/cli/accttmpl.h"

struct CharCliAttrib;
struct ConstSkill;
struct ItemCliData;
struct ItemCliEquipTemplate;

// ---------------------------------------------------------------------------
// Rules

// Why a template may not be applied; 0 = nothing against it.
enum : uint32_t {
  TEMPLATE_ERROR_LOCATION = 0x1,    // observing another game, or not in an outpost
  TEMPLATE_ERROR_SECONDARY = 0x2,   // the target cannot take the secondary profession
  TEMPLATE_ERROR_PROFESSION = 0x10, // the template's profession is not the target's
};

enum : uint32_t {
  TEMPLATES_PROFESSION_NONE = 11,  // in the answers below: no profession
  TEMPLATES_TEXT_TYPE_SKILL = 54246,
  TEMPLATES_TEXT_TYPE_EQUIP = 54245,
  TEMPLATES_TEXT_WRONG_PROFESSION = 47356,  // 10 template's, 11 target's, 12 target's name
  TEMPLATES_TEXT_NO_SECONDARY = 47352,      // 10 the secondary profession
};

// Whether the skill template may be applied to the agent; errorFlags (may
// be null) receives TEMPLATE_ERROR_* as the reasons.
bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill &data,
                             uint32_t *errorFlags);
// The same for an equipment template; profession (may be null) receives
// the profession its armour is made for (TEMPLATES_PROFESSION_NONE: any).
// The own character takes equipment templates only when it is a PvP
// character.
bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip &data,
                                uint32_t *errorFlags, uint32_t *profession);
// The coded text that explains a refusal, or null when none is shown (a
// refusal for the location alone).
const char16_t *TemplatesGetCanApplyErrorText(uint32_t agent, uint32_t errorFlags,
                                              uint32_t profPrimary, uint32_t profSecondary);

// The requests that change the agent. Each asks the matching can-apply
// first; a refusal sends nothing and answers false.
bool TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill &data);
bool TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip &data);

// Fills the template from the agent's professions, bought attribute ranks
// and skill bar. False, with the record left as it was and a log line,
// when the agent has more attributes than a template code holds (eleven).
bool TemplatesSkillsFromAgent(uint32_t agent, AccountTemplateDataSkill *data);
// The skill a template stores for a bar skill: a PvP version becomes the
// skill it stands for.
uint32_t TemplatesNormalizeSkill(uint32_t skill);
// An equipment template from the item client's answer to
// ItemCliRequestEquipmentTemplate (UI message UI_MSG_ITEM_EQUIP_TEMPLATE
// naming the inventory): false when none has arrived. Costumes (slots 7
// and 8) are left out, and so are, with a log line, items the game's
// tables do not have.
bool TemplatesEquipmentFromInventory(uint32_t inventory, AccountTemplateDataEquip *data);

// The coded name of a template type for the result texts of the windows.
const char16_t *TemplatesGetTypeName(uint32_t store, uint32_t type);

// ---------------------------------------------------------------------------
// Template windows

// The floating dialogs of the game view, in the order of its table (dialog
// 46 + index).
enum : uint32_t {
  TEMPLATES_DLG_CODE_EQUIP = 0,
  TEMPLATES_DLG_CODE_SKILL = 1,
  TEMPLATES_DLG_LOAD_EQUIP = 2,
  TEMPLATES_DLG_LOAD_SKILL = 3,
  TEMPLATES_DLG_MANAGE = 4,
  TEMPLATES_DLG_SAVE_EQUIP = 5,
  TEMPLATES_DLG_SAVE_SKILL = 6,
  GM_INT_TEMPLATES_DIALOGS = 7,
};

// Broadcast UI messages; the game view opens and closes the windows.
enum : uint32_t {
  UI_MSG_TEMPLATES_CLOSE = 0x100001b4,     // const uint32_t * dialog index; only while open
  UI_MSG_TEMPLATES_IS_SHOWN = 0x100001b5,  // TemplatesShownQuery *
  UI_MSG_TEMPLATES_LOAD = 0x100001b6,      // const TemplatesLoadCreate *
  UI_MSG_TEMPLATES_MANAGE = 0x100001b7,    // const TemplatesManageCreate *; only while closed
  UI_MSG_TEMPLATES_SAVE = 0x100001b8,      // const TemplatesSaveCreate *
  UI_MSG_TEMPLATES_CODE = 0x100001b9,      // const TemplatesCodeCreate *
};

// The records the open requests carry, handed on as the window's create
// argument.
struct TemplatesShownQuery {
  uint32_t dialog;
  uint32_t shown;  // out
};
struct TemplatesLoadCreate {
  uint32_t type;  // ACCOUNT_TEMPLATE_TYPE_SKILL or _EQUIP
  uint32_t agent;
};
struct TemplatesSaveCreate {
  uint32_t type;
  uint32_t agent;  // 0: save the data below
  union {
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
  } data;
};
struct TemplatesManageCreate {
  uint32_t type;  // ACCOUNT_TEMPLATE_TYPES: the skill page
};
struct TemplatesCodeCreate {
  uint32_t agent;  // 0: none
  uint32_t type;
  const char16_t *code;  // null: none
  const char16_t *name;  // null: none
};

// ---------------------------------------------------------------------------
// Storage menu

enum : uint32_t {
  TEMPLATES_STORAGE_MSG_SET_AGENT = 70,  // param: agent id, 0 = none
  TEMPLATES_STORAGE_MSG_SET_TYPE = 71,   // param: type, ACCOUNT_TEMPLATE_TYPES = manage only
  // Entry codes (the drop-down menu's user data).
  TEMPLATES_STORAGE_CODE = 0,
  TEMPLATES_STORAGE_LOAD = 1,
  TEMPLATES_STORAGE_MANAGE = 2,
  TEMPLATES_STORAGE_SAVE = 3,
  STORAGE_ICONS = 5,
  // Art of the three image lists, archive file ids.
  TEMPLATES_ART_BACKGROUND = 164470,  // 64 x 32: two 24 x 24 images
  TEMPLATES_ART_ICONS = 164471,       // 128 x 64: ten 24 x 24 images
  TEMPLATES_ART_HIGHLIGHT = 164472,   // one 32 x 32 image
};
// No create argument; the owner sends the agent and type at once.
int32_t TemplatesStorageMenuProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Seam
// What the rules and the menu ask and send. The defaults are the mission,
// character, item and account clients and the constant tables.
struct TemplatesServices {
  bool (*isObserver)();                                  // MissionCliIsObserver
  uint32_t (*mapKind)();                                 // MissionCliGetMap: 0 outpost
  uint32_t (*controlledAgent)();                         // CharCliAgentGetControlled
  bool (*isPvpCharacter)();                              // CharCliIsPvpCharacter
  uint32_t (*primaryProfession)(uint32_t agent);         // CharCliAgentGetPrimaryProfession
  uint32_t (*secondaryProfession)(uint32_t agent);       // CharCliAgentGetSecondaryProfession
  uint32_t (*secondaryProfessionBits)(uint32_t agent);   // CharCliAgentGetSecondaryProfessionBits
  const char16_t *(*agentName)(uint32_t agent);          // CharCliAgentGetName
  const CharCliAttrib *(*attribEnum)(uint32_t agent, uint32_t *cursor);  // CharCliAttribEnum
  void (*skillBarGetSlot)(uint32_t agent, uint32_t slot, uint32_t *skill, uint32_t *copy);
  const ConstSkill *(*skill)(uint32_t skill);            // ConstSkillGet
  uint32_t (*pvpItemProfession)(uint32_t pvpItem);       // the PvP item table
  uint32_t (*pvpUnlockProfession)(uint32_t unlock);      // the PvP unlock table
  bool (*usesSecondary)(const AccountTemplateDataSkill &data);  // AccountCliTemplateUsesSecondary
  void (*fixSecondary)(AccountTemplateDataSkill *data);  // AccountCliTemplateFixSecondary
  void (*setSecondaryProfession)(uint32_t agent, uint32_t profession);
  void (*attribSetValues)(uint32_t agent, uint32_t count, const uint32_t *ids,
                          const uint32_t *values);
  uint32_t (*skillBarLoad)(uint32_t agent, uint32_t count, const uint32_t *skills);
  uint32_t (*agentInventory)(uint32_t agent);            // GmItemGetAgentInventory
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot, uint32_t *shown);
  const ItemCliData *(*itemData)(uint32_t item);         // ItemCliGetData
  uint32_t (*pvpItemIndex)(uint32_t item);               // ItemCliGetPvpItemIndex
  void (*createPvpItem)(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount,
                        const uint32_t *unlocks, uint32_t color, uint32_t slot, uint32_t flag);
  bool (*equipmentTemplate)(uint32_t inventory, ItemCliEquipTemplate *out);
  void (*rescan)(uint32_t type);                         // AccountCliTemplateRescan
};
const TemplatesServices &TemplatesSvc();
// Null restores the defaults; returns the table installed before.
const TemplatesServices *TemplatesSetServices(const TemplatesServices *services);
// The real entries, which null restores (start-up installs them).
const TemplatesServices *TemplatesDefaultServices();
