// Queries about agents: their classes, display data, names, relation to
// the local player, the controlled character, and skill targets.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"

namespace {

constexpr uint32_t RECENT_EVENT_MS = 2500;
// Indexes into the words that ClassWords returns. The flags word has this index for monsters
// alone; a player's is at CHAR_PLAYER_INFO_FLAGS.
constexpr uint32_t MONSTER_WORD_FLAGS = 2;
constexpr uint32_t CLASS_WORD_KIND = 4;
constexpr uint32_t CLASS_WORD_MODEL = 7;

// Packs four letters with the first in the top byte, so "anim" becomes 0x616E696D. The array
// length of 5 counts the closing zero and makes literals of another length fail to compile.
constexpr uint32_t FourCc(const char (&s)[5]) {
  return (uint32_t)s[0] << 24 | (uint32_t)s[1] << 16 | (uint32_t)s[2] << 8 | (uint32_t)s[3];
}

// The agent's character object; the agent must be a character.
CharCliCharacter *MustChar(uint32_t agent) {
  // Both outputs start empty, so an agent that AgentGetInfo does not fill in fails the first
  // assertion. The cast relies on the second one, as the type of data depends on def.
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(agent, &def, &data);
  ASSERT_MSG(data, "result");
  ASSERT_MSG(def == YV_AGENTDEF_CHAR, "targetDef == YV_AGENTDEF_CHAR");
  return (CharCliCharacter *)data;
}

// An override of 0 means none is set. The result holds the class kind in the bits of
// CHAR_CLASS_BASE_MASK and an index in the others.
uint32_t ClassOf(const CharCliCharacter *ch) {
  return ch->classOverride ? ch->classOverride : ch->baseClass;
}

// The class word comes from the server; one of no known kind reads as
// empty words.
const uint32_t *ClassWords(uint32_t classId) {
  return CharCliGetClassData(classId);
}

bool IsMonster(uint32_t classId) {
  return (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE;
}

// Null when the table has no row for the agent. A row can exist and still be all zeros, so callers
// also test the field they want.
const CharCliAgentDisplay *FindDisplay(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  return agent < c->agentDisplays.Count() ? &c->agentDisplays[agent] : nullptr;
}

CharCliAgentDisplay *GrowDisplay(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  // Rows up to and including the agent's are added and zeroed, so that each new one reads as no
  // data. With 5 rows and agent 7 the count becomes 8 and rows 5 to 7 are cleared. Growing may
  // move the table, so don't keep a row pointer across this call.
  if (agent >= c->agentDisplays.Count()) {
    uint32_t from = c->agentDisplays.Count();
    c->agentDisplays.SetCount(agent + 1);
    c->agentDisplays.ZeroRange(from, agent + 1 - from);
  }
  return &c->agentDisplays[agent];
}

const CharCliMinionDisplay *FindMinion(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->minionDisplays.Count(); ++i) {
    if (c->minionDisplays[i].agent == agent)
      return &c->minionDisplays[i];
  }
  return nullptr;
}

const CharCliProfession *FindProfession(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->professionTable.Count(); ++i) {
    if (c->professionTable[i].agent == agent)
      return &c->professionTable[i];
  }
  return nullptr;
}

// The store holds pointers, so the result is the hero itself and not a place in the array.
const CharCliHero *FindHero(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->heroStoreActive.Count(); ++i) {
    if (c->heroStoreActive[i]->agent == agent)
      return c->heroStoreActive[i];
  }
  return nullptr;
}

// Takes the values of CharCliAgentGetKind. Animals (2) count as friendly; of the kinds 1 to 6 just
// 3, the foes, does not.
bool IsFriendly(uint32_t kind) {
  return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes and display data

const uint32_t *CharCliAgentGetClassData(uint32_t agent) {
  return ClassWords(ClassOf(MustChar(agent)));
}

const uint32_t *CharCliAgentGetBaseClassData(uint32_t agent) {
  return ClassWords(MustChar(agent)->baseClass);
}

uint32_t CharCliAgentGetFlags(uint32_t agent) {
  uint32_t classId = ClassOf(MustChar(agent));
  const uint32_t *words = ClassWords(classId);
  if (!IsMonster(classId))
    return words[CHAR_PLAYER_INFO_FLAGS];
  const CharCliAgentDisplay *display = FindDisplay(agent);
  // The display's flags replace the class's as a whole, but just when their top byte is not zero:
  // 0x01000004 is returned as it is, while 0x00000004 is passed over for the class word.
  if (display && (display->flags & 0xFF000000))
    return display->flags;
  return words[MONSTER_WORD_FLAGS];
}

uint32_t CharCliAgentGetModelValue(uint32_t agent) {
  // A model in the display row wins and is returned without looking at the character. The
  // assertion of MustChar therefore applies to the fallback alone.
  const CharCliAgentDisplay *display = FindDisplay(agent);
  if (display && display->model)
    return display->model;
  return ClassWords(ClassOf(MustChar(agent)))[CLASS_WORD_MODEL];
}

uint32_t CharCliAgentGetComposite(uint32_t agent) {
  const CharCliAgentDisplay *display = FindDisplay(agent);
  return display ? display->composite : 0;
}

uint32_t CharCliAgentGetEquipModel(uint32_t agent, uint32_t id) {
  ASSERT_MSG(id < CHAR_AGENT_DISPLAY_SLOTS, "id < 5");
  const CharCliAgentDisplay *display = FindDisplay(agent);
  return display ? display->equipment[id] : 0;
}

uint32_t CharCliAgentGetEquipDye(uint32_t agent, uint32_t id) {
  ASSERT_MSG(id < CHAR_AGENT_DISPLAY_SLOTS, "id < 5");
  const CharCliAgentDisplay *display = FindDisplay(agent);
  return display ? display->dyes[id] : 0;
}

uint32_t CharCliAgentGetBundle(uint32_t agent) {
  // Looked up without asserting, so other agents give 0. Slot 0 holds a bundle just while the
  // weapon type says so; otherwise its content must not be reported as one.
  const CharCliCharacter *ch = CharCliCharacterGet(agent);
  if (!ch || ch->weaponType != CHAR_WEAPON_TYPE_BUNDLE)
    return 0;
  return ch->equipment[0];
}

uint32_t CharCliAgentGetProp(uint32_t agent, uint32_t prop) {
  // View order of the equipment slots.
  static const uint8_t s_slots[] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
  const CharCliCharacter *ch = MustChar(agent);
  // One byte per entry makes sizeof the number of slots. View slots 3 to 6 are the reordered ones:
  // they read equipment 4, 6, 3 and 5.
  ASSERT_MSG(prop < sizeof(s_slots), "No valid case for switch variable 'prop'");
  return ch->equipment[s_slots[prop]];
}

bool CharCliAgentHasDisplay(uint32_t agent) {
  // Looks in the minion table, not in agentDisplays. A true result is what
  // CharCliMinionGetClassData needs to get past its first assertion.
  return FindMinion(agent) != nullptr;
}

const CharCliMonsterClass *CharCliMinionGetClassData(uint32_t agent) {
  const CharCliMinionDisplay *display = FindMinion(agent);
  ASSERT_MSG(display, "display");
  ASSERT_MSG(display->agent == agent, "display->agent == agent");
  // The class comes as the server sent it: one that is no monster class,
  // or one not described, has no data.
  CharCliContext *c = CharCliGetContext();
  // Removes the kind bits and leaves the index, which means something for monster classes alone;
  // the next line checks the kind before it uses the index.
  uint32_t index = display->monsterClass & ~CHAR_CLASS_BASE_MASK;
  if (!IsMonster(display->monsterClass) || index >= c->monsterClasses.Count()) {
    LogMsgA(2, "CharCliMinionGetClassData (agent %u): no monster class 0x%x", agent,
            display->monsterClass);
    return nullptr;
  }
  return &c->monsterClasses[index];
}

bool CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t *cursor, uint32_t *outId) {
  const CharCliCharacter *ch = MustChar(agent);
  uint32_t classId = ClassOf(ch);
  *outId = 0;
  if (!IsMonster(classId))
    return false;
  CharCliContext *c = CharCliGetContext();
  uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
  if (index >= c->monsterClasses.Count())
    return false;  // not described by the server
  const TArray<uint32_t> *composites = c->monsterClasses[index].composites;
  while (composites && *cursor < composites->Count()) {
    // The cursor moves past hidden entries too, so the next call does not meet them again. With
    // three composites and hideMask 5, the first call skips 0, returns 1 and leaves the cursor at
    // 2; the second skips 2 and ends.
    uint32_t i = (*cursor)++;
    // The mask has 32 bits, so later entries cannot be hidden. The range test comes first because
    // a shift by 32 or more is undefined.
    if (i < 32 && (ch->hideMask >> i) & 1)
      continue;
    *outId = (*composites)[i];
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Names, relations, professions

const char16_t *CharCliAgentGetName(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  // Agent 0 is ruled out first, since it would equal the controlled agent when there is none.
  if (c->ownDisplayName && agent && agent == CharCliAgentGetControlled())
    return c->ownDisplayName;
  const CharCliAgentDisplay *display = FindDisplay(agent);
  if (display && display->name && display->name[0])
    return display->name;
  if (const CharCliHero *hero = FindHero(agent)) {
    ASSERT_MSG(hero->hero, "hero->hero");
    return CharCliHeroGetNameText(hero->hero);
  }
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(agent, &def, &data);
  // An agent with no definition gets the placeholder text here, before MustChar would assert on
  // it.
  if (!def)
    return TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT);
  uint32_t classId = ClassOf(MustChar(agent));
  if (IsMonster(classId)) {
    uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    if (index >= c->monsterClasses.Count())
      return TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT);  // not described by the server
    return c->monsterClasses[index].name;
  }
  if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_PLAYER_BASE)
    return TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT);  // a class word of no known kind
  return CharCliPlayerGetDisplayName(classId & ~CHAR_CLASS_BASE_MASK);
}

uint32_t CharCliAgentGetKind(uint32_t agent) {
  // Asking for the kind makes sure that the agent has a display row, so this query can change the
  // context and move the table.
  GrowDisplay(agent);
  uint32_t token = AgentGetTeamToken(agent);
  // The class is read just for the local player's team. Other agents are judged by their team
  // token alone and need not be characters.
  if (token == CharCliGetContext()->playerTeamToken) {
    uint32_t classId = ClassOf(MustChar(agent));
    if (!IsMonster(classId))
      return 1;
    // The bits are tested in order and the first match decides: a word with both 0x200 and 0x100
    // gives 6, and one with a bit of 0x30 as well gives 1.
    uint32_t kind = ClassWords(classId)[CLASS_WORD_KIND];
    if (kind & 0x30)
      return 1;
    if (kind & 0x200)
      return 6;
    if (kind & 0x100)
      return 5;
    return 4;
  }
  if (token == FourCc("anim"))
    return 2;
  if (token == FourCc("nonc") || token == FourCc("nonn"))
    return 6;
  // Tokens that are neither the own team's nor one of the three known ones count as foes.
  return 3;
}

uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) {
  const CharCliProfession *p = FindProfession(agent);
  // An agent without an entry gets the value for no profession, since 0 could not be told from a
  // stored 0. The bit query below answers 0, an empty set.
  return p ? p->primary : CHAR_NO_PROFESSION;
}

uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) {
  const CharCliProfession *p = FindProfession(agent);
  return p ? p->secondary : CHAR_NO_PROFESSION;
}

uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent) {
  const CharCliProfession *p = FindProfession(agent);
  return p ? p->secondaryBits : 0;
}

// ---------------------------------------------------------------------------
// The controlled character

void CharCliGetControlledPosition(float out[2]) {
  const CharCliCharacter *ch = CharCliGetContext()->playerControlledChar;
  out[0] = ch ? ch->facing[0] : 0;
  out[1] = ch ? ch->facing[1] : 0;
}

bool CharCliControlledHadRecentEvent() {
  const CharCliCharacter *ch = CharCliGetContext()->playerControlledChar;
  // A time of 0 means that no event has been recorded.
  if (!ch || !ch->eventTime)
    return false;
  // The signed difference stays right when the clock wraps: now 0x100 and an event at 0xFFFFFF00
  // are 512 ms apart. 2499 ms is still recent and 2500 is not. An event time slightly ahead of the
  // clock gives a negative difference and counts as recent.
  return (int32_t)(AgentGetTime() - ch->eventTime) < (int32_t)RECENT_EVENT_MS;
}

uint32_t CharCliControlledGetFlag() {
  const CharCliCharacter *ch = CharCliGetContext()->playerControlledChar;
  // Gives the masked bit itself, so test it against 0 and not against 1.
  return ch ? ch->m_flags & CharCliCharacter::FLAG_IMMOBILE : 0;
}

// ---------------------------------------------------------------------------
// Skill targets

bool CharCliCheckSkillTarget(uint32_t targetType, uint32_t targetAgent) {
  ASSERT_MSG(targetAgent, "targetAgent");
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(targetAgent, &def, &data);
  // Other kinds of agents are turned down before a controlled agent is required, so for them the
  // call works without one.
  if (def != YV_AGENTDEF_CHAR)
    return false;
  uint32_t controlledAgent = CharCliAgentGetControlled();
  ASSERT_MSG(controlledAgent, "controlledAgent");
  uint32_t controlledDef = 0;
  void *controlledData = nullptr;
  AgentGetInfo(controlledAgent, &controlledDef, &controlledData);
  if (!controlledDef)
    return false;
  ASSERT_MSG(controlledDef == YV_AGENTDEF_CHAR, "agentDef == YV_AGENTDEF_CHAR");

  const CharCliCharacter *t = (const CharCliCharacter *)data;
  const CharCliCharacter *self = (const CharCliCharacter *)controlledData;
  // 8 and 10 are never valid; the rest need the target's object.
  if (targetType == 8 || targetType == 10)
    return false;
  // Comes before the test of the target's object, so a bad type asserts whatever the target is.
  if (targetType == 17 || targetType > 19)
    ASSERT_MSG(false, "No valid case for switch variable 'targetType'");
  if (!t)
    return false;

  bool alive = !t->IsDead();
  bool isSelf = t == self;
  // These flags come from the base class, while player follows the override. An override can thus
  // change whether the target counts as a player without changing its flags.
  uint32_t classFlags = CharCliGetClassData(t->baseClass)[CLASS_WORD_KIND];
  bool player = !IsMonster(ClassOf(t));
  // Kept as a call because CharCliAgentGetKind may grow the display table. It runs just for the
  // types that ask for it, and after the cheaper tests beside it have passed.
  auto friendly = [&] { return IsFriendly(CharCliAgentGetKind(targetAgent)); };

  switch (targetType) {
    case 0:
      return alive && isSelf;
    case 1:
      return alive;
    case 2:
      return alive && !isSelf;
    case 3:
      return alive && friendly();
    case 4:
      return alive && !isSelf && friendly();
    case 5:
    case 16:
      // Kinds run from 1 to 6, so not friendly means kind 3, a foe.
      return alive && !friendly();
    // A dead party member other than oneself. The host takes either a player number or an agent,
    // with 0 for the one that does not apply.
    case 6: {
      if (alive || isSelf)
        return false;
      uint32_t classId = ClassOf(t);
      if (player)
        return CharCliWorldGetHost()->partyHasMember(classId & ~CHAR_CLASS_BASE_MASK, 0);
      return CharCliWorldGetHost()->partyHasMember(0, targetAgent);
    }
    case 7:
      // A dead target whose owner, according to the host, is the controlled agent.
      return !alive && CharCliWorldGetHost()->petOwner(targetAgent) == controlledAgent;
    case 9:
      return alive && (classFlags & 0x200);
    case 11:
      // The target must be dead, must not carry the CHAR_STATUS_DEAD_TARGET status, and its base
      // class must have flag 8.
      return !alive && !(t->m_status & CHAR_STATUS_DEAD_TARGET) && (classFlags & 8);
    case 12:
      return alive && player;
    case 13:
      return alive && player && !isSelf;
    case 14:
      return alive && friendly() && (classFlags & 0x100);
    case 15:
      return !alive && !isSelf && friendly();
    case 18:
      // Tests the same class flag as type 19 below, but also asks for a friendly target.
      return alive && friendly() && (classFlags & 0x4000);
    case 19:
      return alive && (classFlags & 0x4000);
    // Types 8, 10, 17 and those above 19 are dealt with before the switch and the others have a
    // case, so this just gives each path a result.
    default:
      return false;
  }
}
