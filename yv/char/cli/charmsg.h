// The character client's messages on the game connection: the 85 the
// client sends, each with its builder, and the 202 the server sends, each
// decoded into its receiver. Builders and handlers run on the UI thread.
#pragma once

#include <cstdint>

struct MsgRecvDef;

enum : uint32_t {
  CHAR_MSG_PROTOCOL = 0,  // the game connection
  CHAR_MSG_SEND_COUNT = 85,
  CHAR_MSG_RECV_COUNT = 202,
  CHAR_MAX_TRANSACT_ITEM_COUNT = 16,
  CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16,
  CHAR_MAX_ATTRIB_SET_PAIRS = 16,
  CHAR_MAX_SKILL_BAR_SKILLS = 8,
  CHAR_MAX_PREFERENCE_BYTES = 256,
  CHAR_MAX_GUILD_SERVICE_ITEMS = 4,
  CHAR_MSG_NAME_CHARS = 32,
  CHAR_MSG_TAG_CHARS = 6,
  CHAR_MSG_TEXT_CHARS = 122,
};

// Outgoing message ids.
enum : uint32_t {
  CHAR_CLI_ATTRIB_DECREASE = 13,
  CHAR_CLI_ATTRIB_INCREASE = 14,
  CHAR_CLI_ATTRIB_SET_VALUES = 15,
  CHAR_CLI_CHALLENGE_ABANDON = 16,
  CHAR_CLI_CHALLENGE_REQUEST_DESCRIPTION = 17,
  CHAR_CLI_CHALLENGE_CLEAR_ACTIVE = 18,
  CHAR_CLI_CHALLENGE_SET_ACTIVE = 19,
  CHAR_CLI_AGENT_SET_AI_MODE = 20,
  CHAR_CLI_HERO_SET_TARGET = 21,
  CHAR_CLI_HERO_DROP_BUNDLE = 22,
  CHAR_CLI_RESERVED_23 = 23,
  CHAR_CLI_HERO_TOGGLE_SKILL = 24,
  CHAR_CLI_HERO_FLAG_MOVE = 25,
  CHAR_CLI_HERO_FLAG_ALL = 26,
  CHAR_CLI_HERO_USE_SKILL = 27,
  CHAR_CLI_HERO_CANCEL_SKILL = 28,
  CHAR_CLI_HERO_ADD_TO_PARTY = 29,
  CHAR_CLI_HERO_KICK_FROM_PARTY = 30,
  CHAR_CLI_OBSERVE_SELECT = 31,
  CHAR_CLI_EFFECT_DROP = 32,
  CHAR_CLI_EFFECT_DROP_ON_AGENT = 33,
  CHAR_CLI_CALL_TARGET = 34,
  CHAR_CLI_SKILL_MONITOR_REQUEST = 35,
  CHAR_CLI_WEAPON_SET_SWAP = 36,
  CHAR_CLI_ACTION_ATTACK = 37,
  CHAR_CLI_SKILL_USE_TYPE14 = 38,
  CHAR_CLI_ACTION_CANCEL = 39,
  CHAR_CLI_EFFECT_CANCEL = 40,
  CHAR_CLI_RESERVED_41 = 41,
  CHAR_CLI_DRAW_MINIMAP_PATH = 42,
  CHAR_CLI_USE_ITEM_SLOT = 43,
  CHAR_CLI_DROP_BUNDLE = 45,
  CHAR_CLI_GAME_VIEW_VALUE = 46,
  CHAR_CLI_ITEM_EQUIP = 47,
  CHAR_CLI_HERO_ITEM_EQUIP = 48,
  CHAR_CLI_WEAPON_SET_SELECT = 49,
  CHAR_CLI_ACTION_INTERACT = 50,
  CHAR_CLI_TRANSACT_GUILD_SERVICE = 51,
  CHAR_CLI_TRANSACT_GUILD_FACTION = 52,
  CHAR_CLI_TRANSACT_GUILD_REGISTER = 53,
  CHAR_CLI_RESERVED_54 = 54,
  CHAR_CLI_TRANSACT_GUILD_TABARD = 55,
  CHAR_CLI_ACTION_WORLD_2 = 56,
  CHAR_CLI_RESERVED_57 = 57,
  CHAR_CLI_DIALOG_SEND_CHOICE = 58,
  CHAR_CLI_SKILL_PLACE_SELECT = 59,
  CHAR_CLI_MOVE_DIRECTION = 60,
  CHAR_CLI_MOVE_TO_POINT = 61,
  CHAR_CLI_ACTION_WORLD_3 = 62,
  CHAR_CLI_ROTATION = 63,
  CHAR_CLI_SET_SECONDARY_PROFESSION = 64,
  CHAR_CLI_CHANGE_TARGET = 65,
  CHAR_CLI_MAP_TRAVEL = 66,
  CHAR_CLI_PLAYER_ACTION = 67,
  CHAR_CLI_PREFERENCES = 68,
  CHAR_CLI_SKILL_USE = 69,
  CHAR_CLI_SYNC_POSITION = 70,
  CHAR_CLI_MAP_PING = 71,
  CHAR_CLI_ACTION_AGENT = 72,
  CHAR_CLI_TRANSACT_EXECUTE = 73,
  CHAR_CLI_TRANSACT_CANCEL = 74,
  CHAR_CLI_TRANSACT_REQUEST_QUOTE = 75,
  CHAR_CLI_TRANSACT_EXECUTE_COUNTS = 76,
  CHAR_CLI_SET_ACCOUNT_NAME = 77,
  CHAR_CLI_ITEM_UNEQUIP = 78,
  CHAR_CLI_HERO_ITEM_UNEQUIP = 79,
  CHAR_CLI_ACTION_WORLD_5 = 80,
  CHAR_CLI_DIALOG_SEND_VALUE = 81,
  CHAR_CLI_DIALOG_SEND_BUTTON = 82,
  CHAR_CLI_RESERVED_83 = 83,
  CHAR_CLI_REQUEST_HAIRSTYLE = 84,
  CHAR_CLI_MERCENARY_SET = 85,
  CHAR_CLI_SET_EQUIPMENT_VISIBILITY = 86,
  CHAR_CLI_SET_DISPLAYED_TITLE = 87,
  CHAR_CLI_HIDE_TITLE = 88,
  CHAR_CLI_SKILL_CAPTURE_CANCEL = 89,
  CHAR_CLI_SKILL_CAPTURE = 90,
  CHAR_CLI_SKILL_BAR_SET_SLOT = 91,
  CHAR_CLI_SKILL_BAR_LOAD = 92,
  CHAR_CLI_SKILL_BAR_SWAP = 93,
  CHAR_CLI_SKILL_BAR_MOVE = 94,
  CHAR_CLI_CHAR_CREATE_REQUEST = 95,
  CHAR_CLI_RESERVED_96 = 96,
  CHAR_CLI_RESERVED_97 = 97,
  CHAR_CLI_VOTE = 191,
};

// ---------------------------------------------------------------------------
// Registration

// Files both tables with the game connection's channel. Run once at
// start-up by a static initialiser; tests may run it again after
// MsgChannelShutdown.
void CharCliRegisterMessages();

// ---------------------------------------------------------------------------
// Builders. Each fills the message's record (unused reserved space zero)
// and hands exactly the record's reserved size to the send. Strings are
// truncated to their field and always terminated.

void CharCliSendAttribDecrease(uint32_t agent, uint32_t pendingId, uint32_t attrib);
void CharCliSendAttribIncrease(uint32_t agent, uint32_t pendingId, uint32_t attrib);
// More than 16 pairs are cut to 16; both count fields carry the cut count.
void CharCliSendAttribSetValues(uint32_t agent, uint32_t count, const uint32_t *attribs,
                                const uint32_t *values);
void CharCliSendChallengeAbandon(uint32_t challenge);
void CharCliSendChallengeRequestDescription(uint32_t challenge);
void CharCliSendChallengeClearActive();
void CharCliSendChallengeSetActive(uint32_t challenge, bool noMarker);
void CharCliSendAgentSetAiMode(uint32_t agent, uint32_t mode);
void CharCliSendHeroSetTarget(uint32_t hero, uint32_t target);
void CharCliSendHeroDropBundle(uint32_t agent);
void CharCliSendHeroToggleSkill(uint32_t hero, uint32_t hotKey);
void CharCliSendHeroFlagMove(uint32_t hero, float x, float y, uint32_t plane);
void CharCliSendHeroFlagAll(float x, float y, uint32_t plane);
void CharCliSendHeroUseSkill(uint32_t hero, uint32_t skill, uint32_t copy, uint32_t target);
void CharCliSendHeroCancelSkill(uint32_t hero, uint32_t skill, uint32_t copy);
void CharCliSendHeroAddToParty(uint32_t hero);
void CharCliSendHeroKickFromParty(uint32_t hero);
void CharCliSendObserveSelect(uint32_t selection);
void CharCliSendEffectDrop(uint32_t value1, uint32_t value2);
void CharCliSendEffectDropOnAgent(uint32_t agent, uint32_t value);
void CharCliSendCallTarget(uint32_t kind, uint32_t agent);
void CharCliSendSkillMonitorRequest(uint32_t agent, uint32_t value);
void CharCliSendWeaponSetSwap(uint32_t agent, uint32_t value1, uint32_t value2);
void CharCliSendActionAttack(uint32_t agent, bool callOut);
void CharCliSendSkillUseType14(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag);
void CharCliSendActionCancel();
void CharCliSendEffectCancel(uint32_t value);
// Knots are {x, y} pairs; at most 16 (asserted).
void CharCliSendDrawMinimapPath(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]);
void CharCliSendUseItemSlot(uint32_t item, uint32_t value);
void CharCliSendDropBundle();
void CharCliSendGameViewValue(uint32_t value);
void CharCliSendItemEquip(uint32_t item);
void CharCliSendHeroItemEquip(uint32_t hero, uint32_t item);
void CharCliSendWeaponSetSelect(uint32_t slot);
void CharCliSendActionInteract(uint32_t agent);
// At most 4 items; the caller must not pass more (asserted).
void CharCliSendTransactGuildService(uint32_t gold, uint32_t selection, uint32_t itemCount,
                                     const uint32_t *items);
void CharCliSendTransactGuildFaction(uint32_t value1, uint32_t value2, uint32_t value3);
void CharCliSendTransactGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag);

// The seven values of a tabard, in the order they travel.
struct CharGuildTabard {
  uint8_t values[5];
  uint16_t word;
  uint8_t last;
};
void CharCliSendTransactGuildTabard(uint32_t value, const CharGuildTabard &tabard);
void CharCliSendActionWorld2(uint32_t agent, bool callOut);
void CharCliSendDialogSendChoice(uint32_t choice);
void CharCliSendSkillPlaceSelect(uint32_t value);
void CharCliSendMoveDirection(float x, float y, uint32_t plane, float dirX, float dirY,
                              uint32_t dirCode);
void CharCliSendMoveToPoint(float x, float y, uint32_t plane);
void CharCliSendActionWorld3(uint32_t agent, bool callOut);
void CharCliSendRotation(float heading, float rate);
void CharCliSendSetSecondaryProfession(uint32_t agent, uint32_t profession);
void CharCliSendChangeTarget(uint32_t agent);
void CharCliSendMapTravel(uint32_t value);
void CharCliSendPlayerAction(uint32_t player);
// At most 256 bytes (asserted).
void CharCliSendPreferenceBytes(uint32_t bytes, const uint8_t *data);
void CharCliSendSkillUse(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag);
void CharCliSendSyncPosition(float x, float y, uint32_t plane);
void CharCliSendMapPing(float x, float y, uint32_t plane);
void CharCliSendActionAgent(uint32_t agent);

// One side of a transaction: a value and at most 16 items, with a count
// byte per item or none.
struct CharTransactSide {
  uint32_t value;
  uint32_t itemCount;
  const uint32_t *items;
  const uint8_t *itemCounts;  // null: every item counts 1
};
// Message 76 when either side has counts, else message 73.
void CharCliSendTransactExecute(uint32_t kind, const CharTransactSide &give,
                                const CharTransactSide &recv);
void CharCliSendTransactCancel(uint32_t kind);
void CharCliSendTransactRequestQuote(uint32_t kind, bool flag, const CharTransactSide &give,
                                     const CharTransactSide &recv);
void CharCliSendSetAccountName(uint32_t value, const char16_t *text);
void CharCliSendItemUnequip(uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliSendHeroItemUnequip(uint32_t hero, uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliSendActionWorld5(uint32_t agent, uint32_t value);
void CharCliSendDialogSendValue(uint32_t agent, uint32_t value);
void CharCliSendDialogSendButton(uint32_t button);
void CharCliSendRequestHairstyle(uint32_t appearance);
void CharCliSendMercenarySet(uint32_t hero, uint32_t entry);
void CharCliSendSetEquipmentVisibility(uint32_t mask, uint32_t slot);
void CharCliSendSetDisplayedTitle(uint32_t title);
void CharCliSendHideTitle();
void CharCliSendSkillCaptureCancel();
void CharCliSendSkillCapture(uint32_t skill);
void CharCliSendSkillBarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
// More than 8 skills are cut to 8.
void CharCliSendSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t *skills);
void CharCliSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                             uint32_t copy2);
void CharCliSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey);
void CharCliSendCharCreateRequest(uint32_t value1, uint32_t value2);
void CharCliSendVote(const char16_t *name, uint32_t vote);

// ---------------------------------------------------------------------------
// Incoming messages

// A decoded message as its receiver takes it: the message's values in
// field order (floats by their bits, lists as their count and then only
// the counted entries), after the handler's repackaging, and its texts.
struct CharRecvCall {
  uint32_t messageId;
  const char *receiver;  // the operation the message goes to
  uint32_t valueCount;
  const uint32_t *values;
  uint32_t textCount;
  const char16_t *const *texts;
};
typedef void (*CharRecvProc)(const CharRecvCall *call);

// The handler of every character message: unpacks the record, checks the
// server's ids and indexes, and hands the message to its receiver. A
// message with an id or index out of range is dropped with a log line.
// Always 1: no message ends the connection.
uint32_t CharCliRecvDispatch(const void *record, void *param);

// Where decoded messages go. The default hands them to the receivers built
// so far (attributes and pools) and drops the rest; null drops every one.
// Returns the previous procedure.
CharRecvProc CharCliSetRecvProc(CharRecvProc proc);
// The real entry, which null restores (start-up installs it).
CharRecvProc CharCliDefaultRecvProc();

// ---------------------------------------------------------------------------
// Seams

// Where the builders' records go; by default the game connection (nothing
// when there is none). Returns the previous procedure; null restores it.
typedef void (*CharMsgSendProc)(uint32_t bytes, const void *record);
CharMsgSendProc CharCliSetSendProc(CharMsgSendProc proc);
