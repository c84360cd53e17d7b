// The skill bar: the eight slots of one agent's skill bar as the character
// client keeps it. A click on a slot uses its skill (in a game map) or
// starts dragging it; skills dragged between slots swap, skills dragged in
// from a skill list or card are placed (outposts only); every slot shows
// the recharge, adrenaline, disabled, pending and active states of its
// skill and the key bound to it.
//
// The game view's HUD bar, the hero commander's bar and the deck builder's
// bar are all made of GmSkillBarProc, which creates its eight slots
// (GmSkillSlotProc, child codes 0 to 7) itself. Main thread.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

class CBitArray;
struct CharCliHero;

// Bar styles. The bar copies the three slot bits (0x1000, 0x2000, 0x4000)
// into each slot it creates.
enum : uint32_t {
  SKILL_BAR_STYLE_ALWAYS_TIPS = 0x1000,           // tooltips even with flag preference 52
  SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000,  // a click opens the deck builder
  SKILL_BAR_STYLE_IN_PLAY = 0x4000,               // clicks use skills; key labels shown
  SKILL_BAR_STYLE_BACKGROUND = 0x8000,            // draws the edge's background art
  SKILL_BAR_STYLE_SINGLE_ROW = 0x10000,           // always one row of eight
  SKILL_BAR_SLOT_STYLES = 0x7000,
};

// Bar messages.
enum : uint32_t {
  SKILLBAR_MSG_GET_ICON_DIMS = 70,  // param: FramePoint * (required), the size of slot 0
  SKILLBAR_MSG_SET_AGENT = 71,      // param: agent id
};

// Slot messages (the bar sends them).
enum : uint32_t {
  SKILLSLOT_MSG_SET_AGENT = 70,  // param: agent id
  SKILLSLOT_MSG_SET_MODE = 71,   // param: const GmSkillSlotMode *
};

// Which edge of its parent the bar lies along, and whether the bar may be
// edited (outposts).
enum : uint32_t {
  MODE_EDGE_BOTTOM = 0,  // horizontal, lower half
  MODE_EDGE_LEFT = 1,    // vertical, left half
  MODE_EDGE_RIGHT = 2,
  MODE_EDGE_TOP = 3,
  MODE_EDGES = 4,
  MODE_TYPE_LOCKED = 0,
  MODE_TYPE_UNLOCKED = 1,
  MODE_TYPES = 2,
};

struct GmSkillSlotMode {
  uint32_t modeEdge;
  uint32_t modeType;
};

// The payload of a skill drag. hotKeyIndex is the source slot (0 to 7), or
// CHAR_SKILL_HOTKEYS for a skill from anywhere else (a list or a card).
enum : uint32_t { MOUSE_OP_DRAG_SKILL = 8 };
struct SkillMouseOp {
  uint32_t skillId;
  uint32_t agentId;
  uint32_t hotKeyIndex;
};

// UI messages the slots broadcast. The two queries carry the address of
// an answer word, preset 0, as the extra argument.
enum : uint32_t {
  UI_MSG_SKILL_BAR_HERO_CLICK_QUERY = 0x1000019B,  // a subscriber sets it: toggle, don't use
  UI_MSG_SKILL_BAR_DECK_AGENT_QUERY = 0x1000018C,  // the open deck builder writes its agent
  UI_MSG_SKILL_BAR_OPEN_DECK = 0x1000018D,         // param: the agent id
  // Received: the deck builder's agent (0 when it closes) and a hint's
  // target number (the param itself).
  UI_MSG_SKILL_BAR_DECK_AGENT = 0x1000018B,
  UI_MSG_SKILL_BAR_HINT_TARGET = 0x1000019A,
};

int32_t GmSkillBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmSkillSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The slots' grid for an available size: square icons in 1, 2, 4 or 8
// columns, whichever grid's aspect comes nearest the size's (the smaller
// count on a tie); one row of eight with SKILL_BAR_STYLE_SINGLE_ROW or
// without height.
struct GmSkillBarGrid {
  uint32_t columns;
  uint32_t rows;
  float iconSize;
};
GmSkillBarGrid GmSkillBarComputeGrid(uint32_t style, float width, float height);

// ---- Seams ----------------------------------------------------------------------

// The neighbours the slots ask and drive. A null table puts the defaults
// back: the character, account and mission clients, preferences, the agent
// view and the skill helpers; no call-target key and no tooltip until the
// chat and the skill tooltip install theirs. Returns the previous table.
struct GmSkillBarServices {
  uint32_t (*controlledAgent)();                                // CharCliAgentGetControlled
  const CharCliHero *(*activeHeroByAgent)(uint32_t agent);      // CharCliHeroGetActiveByAgent
  void (*slotGet)(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy);
  uint32_t (*slotAdrenaline)(uint32_t agent, uint32_t hotKey);  // CharCliSkillBarGetAdrenaline
  bool (*slotDisabled)(uint32_t agent, uint32_t hotKey);
  bool (*slotPending)(uint32_t agent, uint32_t hotKey);
  bool (*slotActive)(uint32_t agent, uint32_t hotKey);
  uint32_t (*slotRecharge)(uint32_t agent, uint32_t hotKey);    // milliseconds
  uint32_t (*slotSet)(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
  void (*slotSwap)(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);
  uint32_t (*skillCopies)(uint32_t skill);                      // CharCliSkillGetCopies
  void (*heroToggleSkill)(uint32_t heroAgent, uint32_t hotKey);
  uint32_t (*heroUseSkill)(uint32_t heroAgent, uint32_t hotKey, uint32_t target);
  uint32_t (*heroCancelSkill)(uint32_t heroAgent, uint32_t hotKey);
  void (*callTarget)(uint32_t kind, uint32_t agent);            // CharCliCallTarget
  const CBitArray &(*skillUnlocks)();                          // AccountCliGetSkillUnlocks
  uint8_t (*barConflicts)(uint32_t skill, uint32_t slot, const uint32_t skills[8]);
  uint32_t (*mapKind)();                                        // MissionCliGetMap
  uint32_t (*missionId)();                                      // MissionCliGetMissionId
  uint32_t (*isSealedDeckMap)(uint32_t mapId);                  // ConstSealedDeckIsDeckMap
  uint32_t (*isOpenSkillMap)(uint32_t mapId);                   // ConstSealedDeckIsOpenSkillMap
  uint32_t (*sealedDeckHasSkill)(uint32_t skill, uint32_t seed, uint32_t profession,
                                 bool secondary);
  void (*displayCodedText)(uint32_t commType, const char16_t *codedText);
  uint32_t (*target)();                                         // AvGetTarget
  uint32_t (*prefFlag)(uint32_t pref);
  uint32_t (*prefValue)(uint32_t pref);
  void (*useHotKey)(uint32_t agentId, uint32_t hotKey);         // GmSkillUseHotKey
  bool (*isUsableHere)(uint32_t skillId);                       // GmSkillIsUsableHere
  bool (*callTargetKeyDown)();                                  // GmChatIsCallTargetKeyDown
  // The skill tooltip (GmTipSkillProc), created with {skill id, hero state
  // (0 none, 1 enabled, 2 disabled), 0, agent id, 0}; null: no tooltip.
  FrameProc tipSkillProc;
};
const GmSkillBarServices *GmSkillBarSetServices(const GmSkillBarServices *services);
// The real entries, which null restores (start-up installs them).
const GmSkillBarServices *GmSkillBarDefaultServices();
