/*
 * Keeps the client's tables of account name, monster classes, players, agent displays, tracked
 * agents and minions in step with numbered messages. CharCliPlayerRecv checks that a message
 * carries enough values and texts, then passes them to a small handler that updates the shared
 * CharCliContext and, for some changes, tells the UI or the party through s_host. Tables indexed
 * by id grow on demand, so handlers check the id's range first; the minion and tracked agent lists
 * are sorted by agent and searched by halving. CharCliAgentRemove undoes an agent's entries and is
 * used both for its own message and when a player is removed.
 */
#include "yv/char/cli/ccplayer.h"

#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

const char16_t *DefaultDisplayName(const char16_t *name) {
  return TextEncodeIdArgs(CHAR_TEXT_PLAYER_NAME, 7u, name, 0u);
}

// The party client and the mission client's teams come in through the host
// once they exist; until then there is no party and no team. The map kind
// is the mission client's, through the character client's services.
const CharCliPlayerHost DEFAULT_HOST = {
    CharCliBroadcast,
    DefaultDisplayName,
    AvCharSetProfessions,
    AvResetCharData,
    [](uint32_t, uint32_t) {},
    CharCliGetMapKind,
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, const uint8_t[]) {},
};

// Never null: CharCliPlayerSetHost puts the default back when it is given null, so callers use it
// without a check.
const CharCliPlayerHost *s_host = &DEFAULT_HOST;

const uint32_t GAME_MAP = CHAR_MAP_KIND_EXPLORABLE;

// The copy is made before the old text is freed, so the new text may be the old one or point into
// it. A null text is stored as an empty string. The slot must hold null or heap memory it owns.
void ReplaceText(char16_t **slot, const char16_t *text) {
  char16_t *copy = StrDup(text ? text : u"");
  if (*slot)
    MemFree(*slot);
  *slot = copy;
}

// Clearing the slot makes a second call harmless and lets ReplaceText use the slot again.
void FreeText(char16_t **slot) {
  if (*slot)
    MemFree(*slot);
  *slot = nullptr;
}

uint32_t MinionLowerBound(uint32_t agent) {
  return CharCliLowerBound(
      CharCliGetContext()->minionDisplays, agent,
      [](const CharCliMinionDisplay &entry) { return entry.agent; });
}

// Gives the position even when the agent is missing; MinionAdd inserts there, which keeps the list
// sorted. The pointer is good only until the list changes.
CharCliMinionDisplay *FindMinion(uint32_t agent, uint32_t *index) {
  TArray<CharCliMinionDisplay> &list = CharCliGetContext()->minionDisplays;
  *index = MinionLowerBound(agent);
  return *index < list.Count() && list[*index].agent == agent ? &list[*index]
                                                              : nullptr;
}

uint32_t TrackedLowerBound(uint32_t agent) {
  return CharCliLowerBound(CharCliGetContext()->trackedAgents, agent,
                           [](uint32_t entry) { return entry; });
}

void ForEachTeam(uint32_t group, void (*proc)(uint32_t team, uint32_t agent),
                 uint32_t agent) {
  // Groups have teams only on this map kind. The host is asked for index 0, 1, 2 and so on, and a
  // team of 0 ends the walk.
  if (s_host->mapKind() != GAME_MAP)
    return;
  for (uint32_t index = 0;; ++index) {
    const uint32_t team = s_host->findTeam(group, index);
    if (!team)
      break;
    proc(team, agent);
  }
}

// Grows a table indexed by a server id to hold it, the new records zero.
template <typename T> T *Grow(TArray<T> &table, uint32_t id) {
  // With 3 records and id 5, the table grows to 6 and records 3 to 5 are zeroed. The id comes from
  // a message, so callers must limit it first, and growth can move the table, so older record
  // pointers must not be used afterwards.
  if (id >= table.Count()) {
    const uint32_t from = table.Count();
    table.SetCount(id + 1);
    table.ZeroRange(from, id + 1 - from);
  }
  return &table[id];
}

// Every new class gets its empty composite array.
CharCliMonsterClass *MonsterClass(uint32_t index) {
  TArray<CharCliMonsterClass> &classes = CharCliGetContext()->monsterClasses;
  // The old count is kept so that classes created only to fill the gap get an array too: going
  // from 2 classes to index 4 gives one each to 2, 3 and 4. Handlers therefore use composites
  // without a null check.
  const uint32_t from = classes.Count();
  Grow(classes, index);
  for (uint32_t i = from; i < classes.Count(); ++i)
    classes[i].composites = new TArray<uint32_t>(MONSTER_COMPOSITE_MAX_DWORDS);
  return &classes[index];
}

// The display name is built from the stored copy, so the raw name has to be replaced first.
void SetPlayerNames(CharCliPlayer *record, const char16_t *name) {
  ReplaceText(&record->name, name);
  ReplaceText(&record->displayName, s_host->displayName(record->name));
}

// ---------------------------------------------------------------------------
// Account name

void AcctNameInit(const char16_t *name, const uint32_t values[6]) {
  CharCliContext *c = CharCliGetContext();
  // The account name is set up once; a second message is logged and changes nothing. Later changes
  // go through AcctNameSet and AcctNameValues, which in turn need this record to exist.
  if (c->acctNameData) {
    LogMsgA(2, "CharCliAcctNameInit: !context->acctNameData failed, ignored");
    return;
  }
  CharCliAcctNameData *data = new CharCliAcctNameData{};
  data->name = StrDup(name ? name : u"");
  for (uint32_t i = 0; i < 6; ++i)
    data->values[i] = values[i];
  data->word = 0;
  c->acctNameData = data;
  s_host->broadcast(UI_MSG_CHAR_ACCT_NAME_INIT, data);
}

void AcctNameSet(const char16_t *name) {
  CharCliAcctNameData *data = CharCliGetContext()->acctNameData;
  if (!data) {
    LogMsgA(2, "CharCliAcctNameSet: context->acctNameData failed, ignored");
    return;
  }
  ReplaceText(&data->name, name);
  s_host->broadcast(UI_MSG_CHAR_ACCT_NAME_SET, data);
}

void AcctNameValues(const uint32_t values[6]) {
  CharCliAcctNameData *data = CharCliGetContext()->acctNameData;
  if (!data) {
    LogMsgA(2, "CharCliAcctNameValues: context->acctNameData failed, ignored");
    return;
  }
  for (uint32_t i = 0; i < 6; ++i)
    data->values[i] = values[i];
  s_host->broadcast(UI_MSG_CHAR_ACCT_NAME_VALUES, data);
}

// ---------------------------------------------------------------------------
// Monster classes

void MonsterClassSet(uint32_t index, const uint32_t words[8],
                     const char16_t *name) {
  // Must come before MonsterClass, which would otherwise grow the table to whatever index the
  // message names.
  if (index >= CHAR_MAX_MONSTER_CLASS_COUNT) {
    LogMsgA(2, "CharCliMonsterClassSet (class %u): Class index out of range",
            index);
    return;
  }
  CharCliMonsterClass *record = MonsterClass(index);
  for (uint32_t i = 0; i < 8; ++i)
    record->words[i] = words[i];
  ReplaceText(&record->name, name);
  // Defining a class again drops its composites, so the message that lists them has to follow this
  // one.
  record->composites->Clear();
}

void MonsterClassComposite(uint32_t index, uint32_t count,
                           const uint32_t *ids) {
  if (index >= CHAR_MAX_MONSTER_CLASS_COUNT ||
      count > MONSTER_COMPOSITE_MAX_DWORDS) {
    LogMsgA(2,
            "CharCliMonsterClassComposite (class %u, count %u): Out of range",
            index, count);
    return;
  }
  CharCliMonsterClass *record = MonsterClass(index);
  record->composites->Clear();
  record->composites->Append(ids, count);
}

// ---------------------------------------------------------------------------
// Players

bool PlayerInRange(const char *operation, uint32_t player) {
  if (player < CHAR_MAX_PLAYER_COUNT)
    return true;
  LogMsgA(2, "%s (player %u): Player out of range", operation, player);
  return false;
}

void PlayerName(uint32_t player, const char16_t *name) {
  if (!PlayerInRange("CharCliPlayerName", player))
    return;
  CharCliPlayer *record = CharCliPlayerGet(player);
  // A name alone describes a player without an agent, so agent and info are wiped, including the
  // filled flag that PlayerInfo sets.
  record->agent = 0;
  for (uint32_t &word : record->info)
    word = 0;
  SetPlayerNames(record, name);
}

void PlayerInfo(uint32_t player, uint32_t agent,
                const uint32_t info[CHAR_PLAYER_INFO_WORDS],
                const char16_t *name) {
  if (!PlayerInRange("CharCliPlayerInfo", player))
    return;
  CharCliPlayer *record = CharCliPlayerGet(player);
  record->agent = agent;
  for (uint32_t i = 0; i < CHAR_PLAYER_INFO_WORDS; ++i)
    record->info[i] = info[i];
  // Added to the flags that arrived rather than replacing them.
  record->info[CHAR_PLAYER_INFO_FLAGS] |= CHAR_PLAYER_FLAG_FILLED;
  SetPlayerNames(record, name);
  // Agent 0 means the player has none at the moment, so there is nothing to give professions to.
  if (agent)
    s_host->setProfessions(agent, record->info[CHAR_PLAYER_INFO_PROFESSION],
                           record->info[CHAR_PLAYER_INFO_PROFESSION + 1]);
}

void PlayerRemove(uint32_t player) {
  if (!PlayerInRange("CharCliPlayerRemove", player))
    return;
  const uint32_t agent = CharCliPlayerGet(player)->agent;
  // Runs while the record still names the agent, so its minion, display and tracking entries go
  // before the link to it is lost.
  if (agent)
    CharCliAgentRemove(agent);
  // The removal may have grown the table; look the record up again.
  CharCliPlayer *record = CharCliPlayerGet(player);
  record->agent = 0;
  for (uint32_t &word : record->info)
    word = 0;
  record->linkedPlayer = 0;
  record->title = 0;
  // The list is created only when needed, so it may be null; an existing one is emptied and kept
  // for reuse.
  if (record->followers)
    record->followers->Clear();
}

// ---------------------------------------------------------------------------
// Agents

bool AgentInRange(const char *operation, uint32_t agent) {
  // The limit is itself a valid id, unlike the player and class limits, which are counts.
  if (agent <= CHAR_MAX_AGENT_ID)
    return true;
  LogMsgA(2, "%s (agent %u): Agent out of range", operation, agent);
  return false;
}

void TrackedAgentAdd(uint32_t agent) {
  TArray<uint32_t> &tracked = CharCliGetContext()->trackedAgents;
  const uint32_t at = TrackedLowerBound(agent);
  // An agent already tracked is neither added again nor announced again.
  if (at < tracked.Count() && tracked[at] == agent)
    return;
  tracked.Insert(agent, at);
  const uint32_t notice[1] = {agent};
  s_host->broadcast(UI_MSG_CHAR_TRACKED_ADDED, notice);
}

void AgentDisplayFlags(uint32_t agent, uint32_t value) {
  if (!AgentInRange("CharCliAgentDisplayFlags", agent))
    return;
  Grow(CharCliGetContext()->agentDisplays, agent)->flags = value;
}

void AgentDisplayName(uint32_t agent, const char16_t *name) {
  if (!AgentInRange("CharCliAgentDisplayName", agent))
    return;
  TArray<CharCliAgentDisplay> &displays = CharCliGetContext()->agentDisplays;
  const char16_t *text = name ? name : u"";
  // Worked out before the record is touched, since ReplaceText frees the old name. An agent
  // without a stored name counts as changed, even when the new name is empty.
  const bool changed = agent >= displays.Count() || !displays[agent].name ||
                       StrCmp(displays[agent].name, text) != 0;
  CharCliAgentDisplay *record = Grow(displays, agent);
  ReplaceText(&record->name, text);
  uint32_t index;
  if (changed && FindMinion(agent, &index)) {
    // The notice lends out the stored name, which lasts only until the next rename or removal of
    // the agent.
    const CharCliMinionNameNotice notice = {agent, record->name};
    s_host->broadcast(UI_MSG_CHAR_MINION_RENAMED, &notice);
  }
}

void MinionAdd(uint32_t agent, uint32_t group, uint32_t monsterClass) {
  uint32_t index;
  // A repeated add is ignored whole, so a minion keeps its first group and class and is not added
  // to its teams twice.
  if (FindMinion(agent, &index))
    return;
  CharCliGetContext()->minionDisplays.Insert({agent, group, monsterClass},
                                             index);
  ForEachTeam(group, s_host->teamAddAgent, agent);
}

void OwnDisplayName(const char16_t *name) {
  ReplaceText(&CharCliGetContext()->ownDisplayName, name);
}

void AgentForget(uint32_t agent) {
  TArray<CharCliEffectAgent> &pairs = CharCliGetContext()->effectAgents;
  for (uint32_t i = 0; i < pairs.Count(); ++i) {
    if (pairs[i].agent == agent) {
      // The list is searched from the start each time, so its order may change. Only the first
      // match is dropped.
      pairs.DeleteUnordered(i);
      return;
    }
  }
}

} // namespace

// Returns the host that was in use, so a caller can put it back later. The struct is not copied
// and must outlive its use here.
const CharCliPlayerHost *CharCliPlayerSetHost(const CharCliPlayerHost *host) {
  const CharCliPlayerHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliPlayerHost *CharCliPlayerDefaultHost() {
  return &DEFAULT_HOST;
}

void CharCliAgentRemove(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  uint32_t index;
  if (const CharCliMinionDisplay *minion = FindMinion(agent, &index)) {
    // The group is read from the minion's record, so the teams are told before that record is
    // deleted.
    ForEachTeam(minion->group, s_host->teamRemoveAgent, agent);
    c->minionDisplays.DeleteOrdered(index);
  }
  // Done for any agent, including those in none of the tables here.
  s_host->resetCharData(agent);
  if (agent < c->agentDisplays.Count()) {
    CharCliAgentDisplay &display = c->agentDisplays[agent];
    FreeText(&display.name);
    // Resets the flags along with the name. The text was freed just before, as the assignment
    // alone would lose it.
    display = CharCliAgentDisplay{};
  }
  const uint32_t at = TrackedLowerBound(agent);
  if (at < c->trackedAgents.Count() && c->trackedAgents[at] == agent) {
    // Deleted in order, because the binary search needs the list to stay sorted. The notice goes
    // out only for an agent that was tracked.
    c->trackedAgents.DeleteOrdered(at);
    const uint32_t notice[1] = {agent};
    s_host->broadcast(UI_MSG_CHAR_TRACKED_REMOVED, notice);
  }
}

// True means the message belongs here, even when it was too short and ignored; false passes it on
// to other modules.
bool CharCliPlayerRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  auto has = [call](uint32_t values, uint32_t texts) {
    // These are minimum counts, so extra values or texts are accepted.
    if (call->valueCount >= values && call->textCount >= texts)
      return true;
    LogMsgA(2, "CharCliPlayerRecv(message %u): %u values, %u texts, ignored",
            call->messageId, call->valueCount, call->textCount);
    return false;
  };
  switch (call->messageId) {
  case 49:
    if (has(6, 1))
      AcctNameInit(call->texts[0], v);
    return true;
  case 50:
    if (has(0, 1))
      AcctNameSet(call->texts[0]);
    return true;
  case 51:
    if (has(6, 0))
      AcctNameValues(v);
    return true;
  case 53:
    if (has(2, 0))
      s_host->partySetMemberAgent(v[0], v[1]);
    return true;
  case 62:
    if (has(1, 0) && CharCliRecvAgentValid(call, 0))
      CharCliAgentRemove(v[0]);
    return true;
  case 86:
    // One class index and eight words make the nine values.
    if (has(9, 1))
      MonsterClassSet(v[0], v + 1, call->texts[0]);
    return true;
  case 87:
    if (has(2, 0) &&
        has(2 + (v[1] < MONSTER_COMPOSITE_MAX_DWORDS ? v[1] : 0), 0))
      MonsterClassComposite(v[0], v[1], v + 2);
    return true;
  case 88:
    if (has(1, 1) && CharCliRecvLiteralValid(call, 0))
      PlayerName(v[0], call->texts[0]);
    return true;
  case 89:
    if (has(2 + CHAR_PLAYER_INFO_WORDS, 1) && CharCliRecvLiteralValid(call, 0))
      PlayerInfo(v[0], v[1], v + 2, call->texts[0]);
    return true;
  case 90:
    if (has(1, 0))
      PlayerRemove(v[0]);
    return true;
  case 113:
    if (has(1, 0) && CharCliRecvAgentValid(call, 0))
      TrackedAgentAdd(v[0]);
    return true;
  case 155:
    if (has(2, 0) && CharCliRecvAgentValid(call, 0))
      AgentDisplayFlags(v[0], v[1]);
    return true;
  case 156:
    if (has(1, 1) && CharCliRecvAgentValid(call, 0))
      AgentDisplayName(v[0], call->texts[0]);
    return true;
  case 171:
    if (has(3, 0) && CharCliRecvAgentValid(call, 0))
      MinionAdd(v[0], v[1], v[2]);
    return true;
  case 176:
    if (has(0, 1))
      OwnDisplayName(call->texts[0]);
    return true;
  case 182: {
    if (!has(1, 0))
      return true;
    const uint32_t count = v[0];
    // The check above guarantees at least one value, so the subtraction cannot wrap. The first
    // value is the byte count and each byte has a word of its own: a count of 3 needs 4 values.
    if (call->valueCount - 1 < count) {
      LogMsgA(2, "CharCliPreferencesLoad (bytes %u): Only %u given, ignored",
              count, call->valueCount - 1);
      return true;
    }
    TArray<uint8_t> bytes;
    bytes.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
      bytes[i] = (uint8_t)v[1 + i];
    s_host->loadPreferences(count, bytes.Ptr());
    return true;
  }
  case 249:
    // The other modules drop the agent too.
    if (has(1, 0))
      AgentForget(v[0]);
    return false;
  default:
    return false;
  }
}
