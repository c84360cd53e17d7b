// What the player does with mouse and keyboard in the world: clicks select
// agents, act on them or walk to the ground, the other buttons turn the
// camera, the wheel zooms, gold and items dragged onto the world are
// dropped, and command keys open windows, cycle targets, fire hero skills
// and drive a game master's tools. The game view hands its input messages
// here. UI thread only.
#pragma once

#include <cstdint>

// The record of UI message 0x100000b1 (and of 0x100000b2 with a player id
// in place of the agent).
struct UiMsgGameSelect {
  enum : uint32_t {
    FLAG_DBL_CLICK = 0x1,
    FLAG_DUE_TO_CLICK = 0x2,
    FLAG_NO_INTERACT = 0x4,
  };
  uint32_t selectFlags;
  uint32_t agent;
};

enum : uint32_t {
  UI_MSG_GAME_SELECT = 0x100000b1,
  UI_MSG_GAME_SELECT_PLAYER = 0x100000b2,
};

// Frame message 16: the two analog sticks.
struct GmViewAnalogRec {
  uint32_t device;
  float moveX, moveY;
  float lookX, lookY;
};

// Command keys are the remap table's codes.
enum : uint32_t {
  GM_KEY_COMMAND_FIRST = 128,
  GM_KEY_COMMAND_LAST = 306,
};

// Binds the command keys and the selection messages to the view.
void GmViewInputAttach(uint32_t view);
// Binds the command keys again (and a game master's keys): at creation and
// when the player's privileges change.
void GmViewInputBindKeys(uint32_t view);
// true when the message was the view's input and has been handled.
bool GmViewInputProc(uint32_t view, uint32_t msgId, void *param);
// The world action on an agent; see UiMsgGameSelect for the flags.
void GmViewInteract(uint32_t agent, uint32_t alternative, uint32_t selectFlags);
// The agent filter of the targeting keys and of name group B.
uint32_t GmViewTargetFilter();
// Applies name display groups A and B of the view flags to the agent view.
void GmViewApplyNameDisplay();
// Selects member index of the local party (FLAG_NO_INTERACT).
void GmViewSelectPartyMember(uint32_t index);
// Steps the selection to the next (or previous) member of the local party.
void GmViewSelectNextPartyMember(bool forward);

// World actions, as the core actions choose them for a target.
enum : uint32_t {
  WORLD_ACTION_ATTACK = 0,
  WORLD_ACTION_INTERACT = 1,
  WORLD_ACTION_TRADE = 4,
  WORLD_ACTION_PICK_UP = 5,
  WORLD_ACTIONS = 6,  // also "none"
};

// UI messages input broadcasts.
enum : uint32_t {
  UI_MSG_GAME_HINT = 0x100000df,          // {flags, text, 0, ms, kind}
  UI_MSG_STOP_OBSERVING = 0x10000178,
  // Single values travel as the param itself.
  UI_MSG_TRADE_WITH = 0x100001a0,             // agent
  UI_MSG_TEMPLATE_QUERY = 0x100001b5,         // GmViewTemplateQuery *
  UI_MSG_TEMPLATE_HIDE = 0x100001b4,          // kind
  UI_MSG_TEMPLATE_SKILLS = 0x100001b6,        // {load, agent}
  UI_MSG_TEMPLATE_MANAGE = 0x100001b7,        // {2}
  UI_MSG_TEMPLATE_EQUIP = 0x100001b8,         // {load, agent}
};

// UI_MSG_TEMPLATE_QUERY's record: a template window of the kind sets
// answered.
struct GmViewTemplateQuery {
  uint32_t kind;
  uint32_t answered;
};

// The gold amount and item split dialogs' create records.
struct GmViewGoldDropArg {
  uint32_t promptText;
  uint32_t okText;
};
struct GmViewItemDropArg {
  uint32_t itemId;
  uint32_t okText;
  uint32_t promptText;
};

// Child codes of the view that input opens.
enum : int32_t {
  CONTROL_DEV_SOUND = 16,
  CONTROL_DEV_TEXT = 17,
  CONTROL_STOP_OBSERVING = 87,
  CONTROL_DROP_QUESTION = 91,
  CONTROL_ITEM_USE_QUESTION = 98,
  CONTROL_ITEM_USE_QUESTION_2 = 99,
  CONTROL_GOLD_DROP = 105,
  CONTROL_ITEM_DROP = 106,
  CONTROL_ITEM_MOVE = 107,
};

// ---- The view's own state, kept by the game view ------------------------------------
// Creates a child of the view with the procedure installed for its code (a
// bare placeholder frame when none is).
uint32_t GmViewCreateChild(uint32_t view, int32_t code, uint32_t style, const char16_t *name,
                           void *param);
// The interaction-attempt counter, decayed by the elapsed seconds each tick.
float *GmViewInteractAttempts();

// ---- Seam ------------------------------------------------------------------------
// The neighbours input drives besides the view's own services, movement and
// camera: the agent view's targets, the character client's requests, the
// core actions, the party, heroes and items.
// Tests install a recording table; null members (or a null table) keep the
// real entries.
struct GmViewInputHost {
  uint32_t (*getTarget)();
  uint32_t (*getManualTarget)();
  uint32_t (*getAutoTarget)();
  void (*setTarget)(uint32_t agent);
  void (*setHighlight)(uint32_t agent);
  uint32_t (*getHighlight)();
  uint32_t (*targetNearest)(uint32_t mask);
  uint32_t (*targetNext)(uint32_t mask);
  uint32_t (*targetPrevious)(uint32_t mask);
  uint32_t (*targetScreenRight)(uint32_t mask);
  uint32_t (*targetScreenLeft)(uint32_t mask);
  void (*targetClear)();
  bool (*agentValid)(uint32_t agent);
  bool (*canReportPlayer)(uint32_t player);
  bool (*canReportAgent)(uint32_t agent);
  uint32_t (*agentPlayerId)(uint32_t agent);
  uint32_t (*playerAgent)(uint32_t player);
  void (*reportPlayer)(uint32_t player);
  void (*reportAgent)(uint32_t agent);
  void (*walkTo)(uint32_t agent);

  // The core actions: the default world action for an agent (WORLD_ACTIONS
  // for none) and its request.
  uint32_t (*actionDefault)(uint32_t agent);
  void (*actionPerform)(uint32_t action, uint32_t agent, bool singleClick);
  bool (*callTargetKeyDown)();
  void (*callTarget)(uint32_t kind, uint32_t agent);
  bool (*agentDead)(uint32_t agent);
  bool (*agentKnown)(uint32_t agent);
  bool (*privileged)();
  bool (*gameMaster)();
  bool (*pvpCharacter)();

  // The local party in member order: false past the end.
  bool (*partyMember)(uint32_t position, uint32_t *kind, uint32_t *id);
  // The agent the most recently marked player of the party called; 0 none.
  uint32_t (*partyCalledAgent)();

  // Heroes: the hero in commander slot (0 none), an activated hero's agent,
  // an agent's pet (0 none) and the bar slots.
  uint32_t (*commanderHero)(uint32_t slot);
  uint32_t (*heroAgent)(uint32_t hero);
  uint32_t (*petOf)(uint32_t owner);
  bool (*skillInSlot)(uint32_t agent, uint32_t slot);
  bool (*skillSlotActive)(uint32_t agent, uint32_t slot);
  void (*heroToggleSkill)(uint32_t agent, uint32_t slot);
  void (*heroUseSkill)(uint32_t agent, uint32_t slot, uint32_t target);
  void (*heroCancelSkill)(uint32_t agent, uint32_t slot);
  void (*skillUseHotKey)(uint32_t agent, uint32_t slot);

  // Requests of the controlled character.
  void (*actionCancel)();
  void (*syncPosition)();
  void (*dropBundle)();
  void (*dropGold)(uint32_t amount);
  void (*dropItem)(uint32_t item);
  void (*dropItemCount)(uint32_t item, uint32_t count);
  void (*dialogSendValue)(uint32_t agent, uint32_t value);
  void (*sendChatText)(const char16_t *text);
  void (*quit)();

  // Items: the item client's flags, quantity and coded name; an item
  // view's flags (0 for an agent that is no item).
  uint32_t (*gold)();
  bool (*itemKnown)(uint32_t item);
  uint32_t (*itemFlags)(uint32_t item);
  uint32_t (*itemQuantity)(uint32_t item);
  const char16_t *(*itemName)(uint32_t item);
  uint32_t (*itemViewFlags)(uint32_t agent);

  void (*setNameMask)(uint32_t mask);
  void (*prefSetFlag)(uint32_t pref, uint32_t value);
};
// Returns the table installed before (the defaults when none was).
const GmViewInputHost *GmViewInputSetHost(const GmViewInputHost *host);
// The real entries, which null restores (start-up installs them).
const GmViewInputHost *GmViewInputDefaultHost();
const GmViewInputHost &GmViewInputServices();
