// The server's messages that change how a character looks or what the
// local player's statistics are: equipment and costume auras, the
// statistics and their visibility, faction maxima and titles. UI and game
// thread only.
#pragma once

#include <cstdint>

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_BUNDLE_TAKEN = 0x10000031,    // {agent, item}
  UI_MSG_CHAR_BUNDLE_DROPPED = 0x10000032,  // {agent}
  UI_MSG_CHAR_PLAYER_TITLE = 0x10000064,    // {player, title}
  UI_MSG_CHAR_TITLE_CHANGED = 0x10000065,   // the title as the message argument
  UI_MSG_CHAR_FACTION_MAX_A = 0x10000067,   // A to D follow in order; no payload
  UI_MSG_CHAR_STAT_VISIBILITY = 0x1000006b, // {mask, visibility}
  UI_MSG_CHAR_EFFECT_VALUES = 0x1000006c,   // {A, B}
  UI_MSG_CHAR_EFFECT_AGENT = 0x10000046,    // {agent, value}
  UI_MSG_CHAR_PARTY_FORMATION = 0x10000035, // {value}
  UI_MSG_CHAR_CONTROLLED_LOOK = 0x10000007, // the agent as the message argument
  UI_MSG_CHAR_AGENT_SKILL = 0x100000a3,     // {skill, agent, unlocked}
  UI_MSG_CHAR_SKILL_BAR_RESET = 0x10000061, // the value as the message argument
};

enum : uint32_t {
  CHAR_MANNEQUIN_ITEMS = 5,
  CHAR_LIP_SYNC_FLAGS = 4,
  CHAR_SKILL_BAR_PREF_VALUE = 34,
  CHAR_SKILL_BAR_PREF_VALUE_B = 35,
  CHAR_SKILL_BAR_PREF_VALUE_B_RESET = 20,
  CHAR_SKILL_BAR_PREF_FLAG_FIRST = 73,  // to 77
  CHAR_SKILL_BAR_PREF_FLAG_LAST = 77,
  CHAR_ITEM_TYPE_BUNDLE = 6,
  CHAR_AURA_NONE = 44,
  CHAR_VIEW_SLOT_COSTUME_BODY = 7,
  CHAR_VIEW_SLOT_COSTUME_HAT = 8,
};

// ---------------------------------------------------------------------------
// Services of the character client, the item data, the costume tables and
// the agent view.

struct AgentPoint;
struct CharRecvCall;

struct CharCliStatHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // False when the agent is no character with a character object.
  bool (*getEquipment)(uint32_t agent, uint32_t slot, uint32_t *item);
  void (*setEquipment)(uint32_t agent, uint32_t slot, uint32_t item);
  uint32_t (*itemType)(uint32_t item);
  // The costume aura of an item worn in view slot 7 or 8; CHAR_AURA_NONE
  // for none.
  uint32_t (*costumeAura)(uint32_t viewSlot, uint32_t item);
  void (*preloadAura)(uint32_t aura);
  void (*queueAura)(uint32_t agent, uint32_t aura, uint32_t on);
  void (*queueEquip)(uint32_t agent, uint32_t viewSlot, uint32_t item);
  void (*queueUnequip)(uint32_t agent, uint32_t viewSlot);
  uint32_t (*controlledAgent)();  // 0 when the client controls no character
  void (*queueNumberText)(uint32_t agent, int32_t delta);
  void (*queueResultText)(uint32_t agent, uint32_t kind, int32_t delta);
  // Runs the procedure once the agent view's action queues have drained.
  void (*runAfterSequences)(void (*proc)());
  // Asks the downloader for one file.
  void (*requestFile)(uint32_t fileId);
  // Agent view commands passed straight on.
  void (*setStatModifier)(uint32_t agent, float base, float modifier);
  void (*setTintFlag)(uint32_t agent, uint32_t value);
  void (*setProfessions)(uint32_t agent, uint32_t primary, uint32_t secondary);
  void (*setTargetMark)(uint32_t agent, uint32_t value);
  void (*reapplyComposite)(uint32_t agent);
  // The per-agent pools take the message first (the character client's
  // pools receiver at the agent clock).
  void (*pools)(const CharRecvCall *call);
  void (*queueStatSet)(uint32_t agent, uint32_t stat, float a, float b);
  void (*queueStatus)(uint32_t agent, uint32_t flags, bool change);
  // The agent's character object, when it has one, takes the status.
  void (*setStatus)(uint32_t agent, uint32_t flags);
  // False when the agent is no character with a character object.
  bool (*setClassOverride)(uint32_t agent, uint32_t classId);
  void (*setScale)(uint32_t agent, uint32_t classId);
  void (*rebuildComposite)(uint32_t agent);
  // The agent's kind (YV_AGENTDEF_*); 0 for an agent the engine does not know.
  uint32_t (*agentKind)(uint32_t agent);
  void (*queueArrivalWait)(uint32_t agent, uint32_t a, uint32_t b);
  void (*gadgetAction)(uint32_t agent, uint32_t a, uint32_t b);
  // Mannequins by index (below AV_MANNEQUINS); each list holds
  // CHAR_MANNEQUIN_ITEMS words, of which the first count are used.
  void (*mannequinCreate)(uint32_t index, uint32_t appearance, uint32_t count,
                          const uint32_t *items, const uint32_t *dyes, const uint32_t *dyeFlags);
  void (*mannequinRelease)(uint32_t index);
  void (*mannequinPlace)(uint32_t index, const float facing[2], const float position[3]);
  void (*queueEffectAtPoint)(const AgentPoint &point, uint32_t effect, uint32_t value,
                             uint32_t a, uint32_t b);
  void (*queueProjectile)(uint32_t agent, const AgentPoint &point, float flightTime, uint32_t a,
                          uint32_t b);
  // point[2] carries the plane.
  void (*gadgetFire)(uint32_t agent, const float point[3], uint32_t flightTime, uint32_t a,
                     uint32_t b);
  void (*setLipSync)(uint32_t agent, uint32_t fileId);
  // A 3-D sound at the point's ground; its handle, 0 for none.
  uint32_t (*playSound3d)(uint32_t fileId, const AgentPoint &point);
  void (*setPrefValue)(uint32_t pref, uint32_t value);
  void (*setPrefFlag)(uint32_t pref, uint32_t word);
};
// Kept by pointer; null restores the character client's own.
void CharCliStatSetHost(const CharCliStatHost *host);
// The character client's own services, for a host that changes a few.
const CharCliStatHost &CharCliStatDefaultHost();

// Equipment slot (0 to 8) to the character view's visible slot.
uint32_t CharCliEquipViewSlot(uint32_t slot);

struct CharRecvCall;
// Takes the equipment (109 to 111), statistic (234 to 240), title (244 to
// 247), client state (91, 106, 112, 124, 125, 130, 148, 169, 224, 243, 253)
// and agent view (54, 72, 92, 135 to 137, 158, 162, 165, 167, 168, 170,
// 175, 191, 241, 242) messages; false for any other.
bool CharCliStatRecv(const CharRecvCall *call);
