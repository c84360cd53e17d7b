// The skill card: one skill's icon, name, stat icons, an optional tag and
// its full description, shown below skill lists and in the skill-placement
// dialog. Its children are laid out by the forms "GmCtlSkList-Description-
// Tag" (while a tag shows) and "GmCtlSkList-Description-NoTag".
//
// Also the skill services the card, the skill stat and the skill progress
// ask of the skill module, gathered in one table.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Control messages; arguments are (void *)(uintptr_t) values.
enum : uint32_t {
  GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70,  // agent id
  GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71,  // entry flags (0x1 desaturated, 0x2 / 0x4 tags)
  GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72,  // skill id; 0: none
};

// Entry flags the card reads.
enum : uint32_t {
  GM_CTL_SKILL_CARD_FLAG_DESATURATED = 0x1,
  GM_CTL_SKILL_CARD_FLAG_TAG_A = 0x2,  // tag text 903
  GM_CTL_SKILL_CARD_FLAG_TAG_B = 0x4,  // tag text 904
};

// Children, with their form-control names.
enum : int32_t {
  GM_CTL_SKILL_CARD_CHILD_ICON = 0,         // "ImgIcon"
  GM_CTL_SKILL_CARD_CHILD_COST = 1,         // "SkillStat2"
  GM_CTL_SKILL_CARD_CHILD_ACTIVATION = 2,   // "SkillStat3"
  GM_CTL_SKILL_CARD_CHILD_RECHARGE = 3,     // "SkillStat4"
  GM_CTL_SKILL_CARD_CHILD_UPKEEP = 4,       // "SkillStat1": upkeep, sacrifice or overcast
  GM_CTL_SKILL_CARD_CHILD_DESCRIPTION = 5,  // "TxtDesc": a scroll view over a markup text
  GM_CTL_SKILL_CARD_CHILD_TAG = 6,          // "TxtTag"
  GM_CTL_SKILL_CARD_CHILD_NAME = 7,         // "TxtName"
};

// Notifications to the parent when a drag begins (a: the skill id):
// permission (b: uint32_t *, preset 0; the parent sets it to allow the
// drag), then the drag image's size (b: FramePoint *, preset 56 x 56).
enum : uint32_t {
  GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE = 6,
  GM_CTL_SKILL_CARD_NOTIFY_DRAG_PERMISSION = 7,
};

// The drag's type and payload.
enum : uint32_t { GM_CTL_SKILL_DRAG_TYPE = 8 };
struct GmCtlSkillDragData {
  uint32_t skillId;
  uint32_t agentId;
  uint32_t type;  // GM_CTL_SKILL_DRAG_TYPE
};

int32_t GmCtlSkillCardProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The stat type each stat child (1 to 4, at index code - 1) shows for a
// skill record; GM_CTL_SKILL_STAT_TYPES where the child is absent. A
// record with both an energy and an adrenaline cost, or an energy upkeep
// and a health sacrifice, asserts.
struct ConstSkill;
void GmCtlSkillCardChooseStats(const ConstSkill &skill, uint32_t statTypes[4]);

// ---- Seams -------------------------------------------------------------------

// The skill tooltip's create record (copied, 20 bytes).
struct GmCtlSkillTipCreate {
  uint32_t skillId;
  uint32_t flags;
  uint32_t powerType;  // 0 the agent's rank, 1 the whole range, 2 the rank below
  uint32_t agentId;
  uint32_t rank;
};
static_assert(sizeof(GmCtlSkillTipCreate) == 20);

// What the skill module answers. Until it installs itself the defaults
// stand: every skill available, no description (text 1), rank 0, no skill
// tooltip, and seconds formatted in quarters as a literal.
struct GmCtlSkillCardServices {
  // GmSkillGetDescription, GmSkillGetDescriptionAtRank: coded texts.
  const char16_t *(*skillDescription)(uint32_t skillId);
  const char16_t *(*skillDescriptionAtRank)(uint32_t skillId, uint32_t rank);
  // GmSkillGetAttributeRank, GmSkillIsAvailable, GmSkillFormatSeconds.
  uint32_t (*skillAttributeRank)(uint32_t skillId, uint32_t agentId);
  bool (*skillIsAvailable)(uint32_t skillId);
  const char16_t *(*skillFormatSeconds)(float seconds);
  // The skill tooltip, given a GmCtlSkillTipCreate.
  FrameProc tipSkillProc;
};
// null puts the defaults back; returns the previous table.
const GmCtlSkillCardServices *GmCtlSkillCardSetServices(const GmCtlSkillCardServices *services);
const GmCtlSkillCardServices &GmCtlSkillCardSvc();
// The default's seconds: rounded to quarters (at least one above 0), the
// whole seconds (none below 1) and a quarter sign, as a literal.
const char16_t *GmCtlSkillCardDefaultFormatSeconds(float seconds);
