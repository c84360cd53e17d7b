/*
 * Works out reading times, slot text ids, bare player names, and which selections may be reported.
 * The text and slot functions compute from their arguments alone; the selection checks and the
 * friend add ask their neighbours through the function table s_services. An agent that belongs to
 * a player is handed on to the player check, so both ways of selecting a player follow one rule.
 * Replacing the table changes the answers from the next call on.
 */
#include "yv/ui/game/gmapi.h"

#include "base/os/exe/errdump/errassert.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccquery.h"
#include "yv/friend/friend.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"

namespace {

enum : uint32_t {
  CHAR_FLAG_DEAD = 0x10,
  PLAIN_NAME_MAX = 64,
};

const GmApiServices DEFAULT_SERVICES = {
    .isObserving = MissionCliIsObserver,
    .localPlayerId = MissionCliGetPlayerId,
    .controlledAgent = AvGetControlledAgent,
    .charFlags = AvGetCharFlags,
    .agentPlayerId = AvGetCharPlayerId,
    .playerGetNameRaw = CharCliPlayerGetNameRaw,
    // In the player's own party; nobody without one.
    .partyFindPlayer =
        [](uint32_t playerId) {
          // The party id is fetched on each call, so the lookup follows the player into another
          // party without reinstalling the table.
          return PartyCliFindPlayer(PartyCliGetPlayerPartyId(), playerId, nullptr);
        },
    .partyFindHenchman =
        [](uint32_t agent) {
          return PartyCliFindHenchman(PartyCliGetPlayerPartyId(), agent, nullptr);
        },
    .partyFindHero =
        [](uint32_t agent) { return PartyCliFindHero(PartyCliGetPlayerPartyId(), agent, nullptr); },
    .friendAdd = [](const char16_t *characterName, const char16_t *friendName,
                    uint32_t category) {
      // A name such as "(x)" is empty once its decorations are gone; both names are tested before
      // FriendAdd runs.
      return characterName[0] && friendName[0] &&
             FriendAdd(characterName, friendName, category) != nullptr;
    },
};
// A copy, not a pointer, so the struct a caller installs may live on its stack.
GmApiServices s_services = DEFAULT_SERVICES;

bool ControlledIsDead() {
  uint32_t agent = s_services.controlledAgent();
  return agent && (s_services.charFlags(agent) & CHAR_FLAG_DEAD);
}

// The text of a slot variant: {type, first variant, second variant, neither}.
struct SlotText {
  uint32_t type;
  uint32_t first, second, neither;
  bool firstNeedsSecond;  // the first variant names the slot only with the second flag
};
// Type 12 shows the last column at work: the first flag alone gives TEXT_ID_NONE, both flags give
// 39659.
const SlotText SLOT_TEXTS[] = {
    {0, 53717, 8629, 8629, false},   {4, 53717, 8629, 8629, false},
    {7, 53717, 8629, 8629, false},   {13, 53717, 8629, 8629, false},
    {16, 53717, 8629, 8629, false},  {19, 53717, 8629, 8629, false},
    {2, 8624, 8636, TEXT_ID_NONE, false},   {5, 8625, 8637, TEXT_ID_NONE, false},
    {12, 39659, 39659, TEXT_ID_NONE, true}, {15, 8626, 8638, TEXT_ID_NONE, false},
    {22, 39660, 39660, TEXT_ID_NONE, true}, {24, 39661, 39661, TEXT_ID_NONE, true},
    {26, 8627, 8639, TEXT_ID_NONE, false},  {27, 8628, 8640, TEXT_ID_NONE, false},
    {32, 21694, 21697, TEXT_ID_NONE, false}, {35, 39535, 39539, TEXT_ID_NONE, false},
    {36, 39536, 39540, TEXT_ID_NONE, false},
};

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t';
}

}  // namespace

const GmApiServices &GmApiSvc() {
  return s_services;
}

GmApiServices GmApiSetServices(const GmApiServices *services) {
  const GmApiServices previous = s_services;
  s_services = services ? *services : DEFAULT_SERVICES;
  return previous;
}

const GmApiServices *GmApiDefaultServices() {
  return &DEFAULT_SERVICES;
}

float GmTextGetReadSeconds(const char16_t *text) {
  ASSERT_MSG(text, "text");
  uint32_t count = 0;
  while (text[count])
    ++count;
  return 1.0f + 0.075f * (float)count;
}

uint32_t GmItemTypeGetSlotTextId(uint32_t itemType, uint32_t flags) {
  // Tested before the table, so it also answers for types that have no row.
  if (flags & GM_SLOT_FLAG_OVERRIDE)
    return 39906;
  for (const SlotText &s : SLOT_TEXTS) {
    if (s.type != itemType)
      continue;
    // The first flag wins when both are set; the second then only matters to rows with
    // firstNeedsSecond.
    if (flags & GM_SLOT_FLAG_FIRST)
      return !s.firstNeedsSecond || (flags & GM_SLOT_FLAG_SECOND) ? s.first : TEXT_ID_NONE;
    return flags & GM_SLOT_FLAG_SECOND ? s.second : s.neither;
  }
  return TEXT_ID_NONE;
}

bool GmCanReportPlayerSelection(uint32_t playerId) {
  // Observers pass before the id checks, so they need no local player.
  if (s_services.isObserving())
    return true;
  uint32_t local = s_services.localPlayerId();
  if (!local)
    return false;
  if (playerId == local)
    return true;
  // While the controlled agent lives, only the player's own id passes; party members pass once it
  // is dead.
  return ControlledIsDead() && s_services.partyFindPlayer(playerId);
}

bool GmCanReportAgentSelection(uint32_t agentId) {
  if (s_services.isObserving())
    return true;
  uint32_t controlled = s_services.controlledAgent();
  if (!controlled)
    return false;
  if (agentId == controlled)
    return true;
  // A nonzero player id settles the matter here; the henchman and hero lookups are only for agents
  // without a player.
  if (uint32_t playerId = s_services.agentPlayerId(agentId))
    return GmCanReportPlayerSelection(playerId);
  return ControlledIsDead() &&
         (s_services.partyFindHenchman(agentId) || s_services.partyFindHero(agentId));
}

void GmGetPlainName(const char16_t *name, char16_t *out, uint32_t capacity) {
  ASSERT(capacity);
  uint32_t begin = 0;
  // The terminator is not a space, so an empty or blank name stops here with begin at its end.
  while (IsSpace(name[begin]))
    ++begin;
  uint32_t end = begin;
  while (name[end] && name[end] != u'(' && name[end] != u'[')
    ++end;
  // For "  Amber [tag] Lake" begin is 2 and end stops at 8, on the bracket; this step takes it
  // back to 7, leaving "Amber".
  while (end > begin && IsSpace(name[end - 1]))
    --end;
  uint32_t count = 0;
  // One unit is kept back for the terminator: a capacity of 4 copies at most three.
  for (uint32_t i = begin; i < end && count + 1 < capacity; ++i)
    out[count++] = name[i];
  out[count] = 0;
}

bool GmFriendAddRecent(uint32_t playerId, uint32_t category) {
  const char16_t *raw = s_services.playerGetNameRaw(playerId);
  if (!raw)
    return false;
  char16_t name[PLAIN_NAME_MAX];
  GmGetPlainName(raw, name, PLAIN_NAME_MAX);
  return s_services.friendAdd(name, name, category);
}
