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
  // The template list's icons, 64 x 16: three 16 x 16 images.
  TEMPLATES_ART_FOLDER_ICONS = 164473,    // 0 a folder, 1 the parent entry
  TEMPLATES_ART_TEMPLATE_ICONS = 164474,  // 2 a template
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

// ---------------------------------------------------------------------------
// Template windows' controls
//
// The summary shows one template (a record handed over or a template of
// the store); the list browses the store of one type in folders; the
// code, load, save and manage windows are the game view's template
// dialogs (create records above). Paths of the list are "\"-separated,
// start and end with "\" and are relative to the type's folder.

enum : uint32_t {
  TEMPLATES_PATH_CHARS = 260,
  // Summary styles; both together are refused.
  TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000,
  TEMPLATES_SUMMARY_STYLE_TIP = 0x2000,
  // Summary messages.
  TEMPLATES_SUMMARY_MSG_SET_TITLE = 70,     // coded text or null
  TEMPLATES_SUMMARY_MSG_SET_NAME = 71,      // UTF-16 name
  TEMPLATES_SUMMARY_MSG_SET_AGENT = 72,     // agent id
  TEMPLATES_SUMMARY_MSG_SET_EQUIP = 73,     // const AccountTemplateDataEquip *
  TEMPLATES_SUMMARY_MSG_SET_TEMPLATE = 74,  // template id or 0
  TEMPLATES_SUMMARY_MSG_SET_SKILL = 75,     // const AccountTemplateDataSkill *
  // List messages.
  TEMPLATES_LIST_MSG_GET_PATH = 70,       // char16_t[TEMPLATES_PATH_CHARS]
  TEMPLATES_LIST_MSG_GET_SELECTION = 71,  // TemplatesListSelection *
  TEMPLATES_LIST_MSG_ENTER = 72,
  TEMPLATES_LIST_MSG_RELOAD = 73,
  TEMPLATES_LIST_MSG_SELECT = 74,         // const TemplatesListSelection *
  TEMPLATES_LIST_MSG_SET_AGENT = 75,      // agent id
  TEMPLATES_LIST_MSG_SET_TYPE = 76,       // type, ACCOUNT_TEMPLATE_TYPES: nothing
  // List notifications: a folder was entered (a 0) or a template lost the
  // selection (a its id); a template was double-clicked (a its item
  // code); an item was selected (a const TemplatesListSelection *).
  TEMPLATES_LIST_NOTIFY_CHANGED = 6,
  TEMPLATES_LIST_NOTIFY_ACTIVATED = 7,
  TEMPLATES_LIST_NOTIFY_SELECTED = 8,
  // Texts of the result lines on chat channel 10.
  TEMPLATES_RESULT_CHANNEL = 10,
};

struct TemplatesListSelection {
  uint32_t id;          // 0 with isTemplate 0: the parent entry
  uint32_t isTemplate;
};

// A list item's code: a folder d is 2 d (the parent entry 0), a template
// t is 2 t + 1.
inline uint32_t TemplatesListItemCode(uint32_t id, bool isTemplate) {
  return 2 * id + (isTemplate ? 1u : 0u);
}
// The parent of a list path ("\Alpha\Beta\" gives "\Alpha\"); false and
// nothing changed for the root or a path without a folder to cut.
bool TemplatesListParentPath(char16_t *path);
// The list's order: non-zero when item a belongs after item b.
// Folders before templates, the parent entry first, templates that can
// be applied before those that cannot, then natural name order.
struct TemplatesListKey {
  bool isTemplate;
  bool isParent;
  bool cannotApply;
  const char16_t *name;
};
bool TemplatesListAfter(const TemplatesListKey &a, const TemplatesListKey &b);

// A name or folder the player typed may go to the store: no component
// "..", no "/", drive letter, leading separator or control character.
bool TemplatesNameIsSafe(const char16_t *typed);
// The chat link "[name;code]"; false (and nothing written) when the name
// holds "[", ";" or "]", which would end the link early.
bool TemplatesMakeLink(const char16_t *name, const char16_t *code, char16_t *link,
                       uint32_t chars);

int32_t TemplatesSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplatesListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The game view's template dialogs; create arguments as above.
int32_t TemplatesCodeProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplatesLoadProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplatesSaveProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplatesManageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// What the windows tell and ask beyond the rules' table. The defaults are
// the comm, party and item clients.
struct TemplatesWindowServices {
  void (*displayText)(uint32_t channel, const char16_t *coded);  // CommCliDisplayCodedText
  bool (*membershipLocked)();                       // PartyCliIsMembershipLocked
  void (*requestEquipmentTemplate)(uint32_t inventory);  // ItemCliRequestEquipmentTemplate
  // The current mission plays with the skills' PvP versions (mission flag
  // 0x40000 or mission type 4).
  bool (*pvpSkillMission)();
};
const TemplatesWindowServices &TemplatesWindowSvc();
// Null restores the defaults; returns the table installed before.
const TemplatesWindowServices *TemplatesSetWindowServices(const TemplatesWindowServices *services);
const TemplatesWindowServices *TemplatesDefaultWindowServices();
