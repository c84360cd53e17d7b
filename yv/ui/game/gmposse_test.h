// The world the agent doll and roster tests show: the player's character
// and the heroes of the party, behind the dolls' service seam.
#pragma once

#include <vector>

#include "yv/char/cli/cchero.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/gmposse.h"

namespace posse_test {

// Stands in for the game's clients behind the doll service table, so a test can run agent dolls
// and rosters on a small in-memory world. A test points s_world at its own World first and then
// installs what FakeServices returns. Several of the fakes look through s_world at the moment of
// the call, so a change to heroes or gold shows in the next query without installing anything
// again.
constexpr uint32_t PLAYER = 1, OTHER_PLAYER = 2, PLAYER_AGENT = 10, PARTY = 5;
constexpr uint32_t INVENTORY = 77, HERO_INVENTORY = 78;
constexpr uint32_t WEAPON = 501, ARMOUR = 502;

// The world the dolls ask about: the player's character and the heroes of
// the party.
struct World {
  std::vector<PartyCliHero> heroes;
  std::vector<CharCliHero> active;
  uint32_t gold = 0, storageGold = 0;

  // An active hero of the party (hero number agent - 100).
  void AddHero(uint32_t agent, uint32_t owner) {
    // Fills both lists, since hero and heroCount read heroes while activeHero searches active.
    // Agent 120 becomes hero number 20; an agent below 100 would wrap around.
    PartyCliHero hero = {};
    hero.agentId = agent;
    hero.ownerId = owner;
    hero.heroId = agent - 100;
    heroes.push_back(hero);
    CharCliHero entry = {};
    entry.hero = agent - 100;
    entry.agent = agent;
    entry.inventoryId = HERO_INVENTORY;
    active.push_back(entry);
  }
};
// The service table holds plain function pointers, so its lambdas can't capture a world and need
// this global.
inline World *s_world;

inline GmAgentDollServices FakeServices() {
  // Passing null hands back the installed table, which the next line puts back at once. A service
  // added to the struct but not faked below therefore keeps its installed function.
  GmAgentDollServices s = GmAgentDollSetServices(nullptr);
  GmAgentDollSetServices(&s);
  s.controlledAgent = [] { return PLAYER_AGENT; };
  s.controlledAppearance = [] { return 0u; };
  s.agentRecord = [](uint32_t) { return 0u; };
  s.equipModel = [](uint32_t, uint32_t) { return 0u; };
  s.equipDye = [](uint32_t, uint32_t) { return 0u; };
  s.activeHero = [](uint32_t agent) -> const CharCliHero * {
    for (const CharCliHero &h : s_world->active)
      if (h.agent == agent)
        return &h;
    return nullptr;
  };
  s.isPet = [](uint32_t) { return false; };
  s.agentComposite = [](uint32_t) -> HComposite { return nullptr; };
  s.agentName = [](uint32_t) -> const char16_t * { return u"Someone"; };
  s.playerInventory = [] { return INVENTORY; };
  s.equippedItem = [](uint32_t, uint32_t, uint32_t *shown) {
    *shown = 0;
    return 0u;
  };
  s.ownGuildCape = []() -> const uint32_t * { return nullptr; };
  s.statVisibility = [] { return 0xffu; };
  // Neither an outpost (0) nor a game map (1).
  s.mapKind = [] { return 2u; };
  s.mapFlags = [] { return 0u; };
  s.gold = [] { return s_world->gold; };
  s.storageGold = [] { return s_world->storageGold; };
  s.canEquip = [](uint32_t item) { return item == WEAPON || item == ARMOUR; };
  s.equipSlotMask = [](uint32_t item) { return item == WEAPON ? 0x1u : 0x4u; };
  s.playerId = [] { return PLAYER; };
  s.playerAgent = [](uint32_t player) { return player == PLAYER ? PLAYER_AGENT : 0u; };
  s.partyId = [] { return PARTY; };
  s.heroCount = [](uint32_t) { return (uint32_t)s_world->heroes.size(); };
  // There is no range check: i must be below heroCount, and the pointer lasts only until heroes
  // changes.
  s.hero = [](uint32_t, uint32_t i) -> const PartyCliHero * { return &s_world->heroes[i]; };
  return s;
}

}  // namespace posse_test
