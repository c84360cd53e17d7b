// The vendor pages paid with reward points, account unlocks or a skill
// point: the skill trainer, and the skill, upgrade component and hero
// unlock pages, with the two small controls the unlock pages share (the
// reward points line and the summary of account unlocks left) and the
// profession buttons that filter the skill unlock page.
//
// Lists arrive from the character client's vendor feed: 0x100000b5 hero
// offers, 0x100000b6 components, 0x100000b8 skills (unlocked, locked) and
// 0x100000ba a component's new id once unlocked. Choices go back as
// dialogue choices, except the component unlock, which is a transaction.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "yv/ui/game/vendor/vendor.h"

struct ConstSkill;
struct ConstHero;
typedef HHandle HComposite;

enum : uint32_t {
  // Reward points are character statistic 11; skill points 13, skills
  // learned so far 14.
  VN_STAT_REWARD_POINTS = 11,
  VN_STAT_SKILL_POINTS = 13,
  VN_STAT_SKILLS_LEARNED = 14,

  // Price kinds: what a price is for, and so which account unlock pays it.
  VN_PRICE_COMPONENT_TYPE0 = 0,  // a component for item type 0
  VN_PRICE_COMPONENT = 1,        // a component for another item type
  VN_PRICE_SKILL = 2,
  VN_PRICE_ELITE_SKILL = 3,
  VN_PRICE_NONE = 4,
  VN_PRICE_KINDS = 5,

  VN_SKILL_FLAG_ELITE = 0x4,
  VN_SKILL_FLAG_STACKS = 0x10,      // owned copies do not mark it owned
  VN_SKILL_FLAG_PAIR_BUYS = 0x400000,  // bought through its paired skill

  // Dialogue choices.
  VN_CHOICE_LEARN_SKILL = 0x0A000000,   // | skill
  VN_CHOICE_UNLOCK_HERO = 0x0E000000,   // | hero
  VN_CHOICE_ITEM_TYPE = 0x0F000000,     // | item type (24 bits)
  VN_CHOICE_UNLOCK_SKILL = 0x10000000,  // | skill (16 bits), or | profession << 16

  // Reward points control.
  VN_POINTS_STYLE_COLOR_AFFORD = 0x1000,
  VN_POINTS_STYLE_SHOW_AVAILABLE = 0x2000,
  VN_POINTS_MSG_CAN_AFFORD = 70,  // extra: uint32_t * (required)
  VN_POINTS_MSG_SET_COST = 71,    // param: points
  VN_POINTS_MSG_SET_KIND = 72,    // param: price kind
  VN_POINTS_COLOR = 0xFFFFEAB8,
  VN_POINTS_COLOR_SHORT = 0xFFFC423B,

  // Account unlock summary.
  VN_SUMMARY_STYLE_INCLUDE_UNLOCKS = 0x1000,
  VN_SUMMARY_MSG_IS_DEPLETED = 70,  // extra: uint32_t * (required)
  VN_SUMMARY_MSG_SET_KIND = 71,     // param: price kind highlighted

  // Profession button.
  VN_PROF_BUTTON_MSG_GET = 81,  // extra: uint32_t * (required)
  VN_PROF_BUTTON_MSG_SET = 82,  // param: profession 0 to 11
  VN_PROF_BUTTON_NONE = 11,

  // Hero offers: at most this many records are read from one message.
  VN_HERO_OFFERS_MAX = 32,

  // Button art: the profession sheet (22 cells of 32 by 32 on 256 by
  // 128, two per profession, the second pushed), the item type sheet (24
  // cells likewise), and the 32 by 32 check and hover images both share.
  VN_ART_PROFESSION_BUTTONS = 266420,
  VN_ART_ITEM_TYPE_BUTTONS = 266421,
  VN_ART_UNLOCK_CHECK = 266422,
  VN_ART_UNLOCK_HIGHLIGHT = 266423,
};

enum : int32_t {
  VN_POINTS_CHILD_TEXT = 0,
  VN_SUMMARY_CHILD_TEXT = 0,
  // Skill trainer.
  VN_TRAIN_CHILD_ACCEPT = 0,
  VN_TRAIN_CHILD_CANCEL = 1,
  VN_TRAIN_CHILD_ERROR = 2,
  VN_TRAIN_CHILD_LIST = 3,
  VN_TRAIN_CHILD_COST = 4,
  // Skill unlock.
  VN_USKILL_CHILD_SUMMARY = 0,
  VN_USKILL_CHILD_UNLOCK = 1,
  VN_USKILL_CHILD_CANCEL = 2,
  VN_USKILL_CHILD_ERROR = 3,
  VN_USKILL_CHILD_LIST = 4,
  VN_USKILL_CHILD_POINTS = 5,
  VN_USKILL_CHILD_PRICE = 6,
  VN_USKILL_CHILD_HELP = 7,
  VN_USKILL_CHILD_PROF_FIRST = 8,  // to 17
  VN_USKILL_CHILD_PROF_LAST = 17,
  // Component unlock.
  VN_UITEM_CHILD_SUMMARY = 0,
  VN_UITEM_CHILD_UNLOCK = 1,
  VN_UITEM_CHILD_CANCEL = 2,
  VN_UITEM_CHILD_ERROR = 3,
  VN_UITEM_CHILD_DETAIL = 4,
  VN_UITEM_CHILD_LIST = 5,
  VN_UITEM_CHILD_POINTS = 6,
  VN_UITEM_CHILD_PRICE = 7,
  VN_UITEM_CHILD_HELP = 8,
  VN_UITEM_CHILD_TYPE_FIRST = 9,  // to 20
  VN_UITEM_CHILD_TYPE_LAST = 20,
  // Hero unlock.
  VN_UHERO_CHILD_HELP = 0,
  VN_UHERO_CHILD_POINTS = 1,
  VN_UHERO_CHILD_STATUS = 2,
  VN_UHERO_CHILD_LIST = 3,
  VN_UHERO_CHILD_UNLOCK = 4,
  VN_UHERO_CHILD_CANCEL = 5,
  VN_UHERO_CHILD_ERROR = 6,
};

// The account unlock type a price kind spends: VN_PRICE_COMPONENT_TYPE0
// spends type 0 while the account has any, else type 1; VN_PRICE_COMPONENT
// type 2, else 1; the skill kinds 3 and 4; VN_PRICE_NONE none
// (UI_ACCOUNT_UNLOCK_NONE).
uint32_t VnRewardPointsGetAccountUnlockType(uint32_t priceKind);
// Whether a price of `cost` points of the kind can be paid: by an account
// unlock when one of its type is left (*byUnlock set), else by the
// character's reward points. Never for VN_PRICE_NONE.
bool VnRewardPointsCanAfford(uint32_t priceKind, uint32_t cost, bool *byUnlock);
// The summary's coded text, the line of the kind's unlock type marked.
std::u16string VnAccountSummaryText(uint32_t highlightKind);
// The price kind of a component: 0 or 1 by its upgrade target type;
// VN_PRICE_NONE for an item that is no component or a target type no
// account unlock covers.
uint32_t VnItemUnlockPriceKind(uint32_t itemId);

int32_t VnRewardPointsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnAccountSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnProfessionButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Pages; create param: const VendorServiceRecord *const *.
int32_t VnTrainerProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnSkillUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnItemUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnHeroUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The character, account, mission and item answers these pages read, and
// the controls they build on. Ids from the server may name no skill or
// hero: the defaults answer those with null. A null member keeps the
// default.
struct VnUnlockServices {
  uint32_t (*stat)(uint32_t stat);                 // CharCliGetStat
  uint32_t (*unlockCount)(uint32_t unlockType);    // UiAccountGetUnlockCount
  uint32_t (*unlockName)(uint32_t unlockType);     // UiAccountUnlockTypeGetName
  void (*sendChoice)(uint32_t choice);             // CharCliDialogSendChoice
  uint32_t (*costTable)(uint32_t index);           // CharCliGetCostTable
  uint32_t (*controlledAgent)();                   // CharCliAgentGetControlled
  uint32_t (*primaryProfession)(uint32_t agent);   // CharCliAgentGetPrimaryProfession
  uint32_t (*secondaryProfession)(uint32_t agent); // CharCliAgentGetSecondaryProfession
  // The primary profession of the player's character as the player list
  // knows it; 0 when unknown.
  uint32_t (*playerProfession)();
  const ConstSkill *(*skill)(uint32_t skill);      // ConstSkillGet; null past the table
  uint32_t (*skillCopies)(uint32_t skill);         // CharCliSkillGetCopies
  uint32_t (*missionFlags)();                      // MissionCliGetMissionFlags
  uint32_t (*missionType)();                       // MissionCliGetMissionType
  const ConstHero *(*hero)(uint32_t hero);         // ConstHeroGet; null past the table
  // The preview composite of a hero from its two model files.
  HComposite (*heroComposite)(uint32_t modelFile, uint32_t geometryFile);
  uint32_t (*itemUnlockCost)(uint32_t item);       // 0: unlocked or unknown
  uint32_t (*itemTargetType)(uint32_t item);       // ITEM_TYPES: none
  uint32_t (*itemProfession)(uint32_t item);
  uint32_t (*itemTypeText)(uint32_t itemType, uint32_t flags);  // GmItemTypeGetSlotTextId
  FrameProc skillListProc;  // the HUD skill list
  FrameProc dollProc;       // the character doll
};
const VnUnlockServices &VnUnlockSvc();
// Null puts the defaults back; returns the table installed before.
VnUnlockServices VnUnlockSetServices(const VnUnlockServices *services);
// The real entries, which null restores (start-up installs them).
const VnUnlockServices *VnUnlockDefaultServices();
