// A tournament source of the tests' own in place of the mission client:
// tournaments and the parties of their instances, the registered instance
// and the party requests made.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "yv/ui/game/autotourn/atnmodel.h"

struct AtnFakeSource {
  static inline AtnFakeSource *s_fake;
  std::map<uint32_t, AtnTourn> tourns;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<AtnParty>> parties;
  std::map<uint32_t, uint32_t> registered;
  std::vector<std::pair<uint32_t, uint32_t>> requests;

  static const AtnSource *Source() {
    static const AtnSource SOURCE = {
        [](uint32_t id, AtnTourn *out) {
          auto it = s_fake->tourns.find(id);
          if (it == s_fake->tourns.end())
            return false;
          *out = it->second;
          return true;
        },
        [](uint32_t *cursor, AtnTourn *out) {
          auto it = s_fake->tourns.begin();
          std::advance(it, std::min<size_t>(*cursor, s_fake->tourns.size()));
          if (it == s_fake->tourns.end())
            return false;
          ++*cursor;
          *out = it->second;
          return true;
        },
        [] { return (uint32_t)s_fake->tourns.size(); },
        [](uint32_t id, uint32_t instance, uint32_t index, AtnParty *out) {
          auto it = s_fake->parties.find({id, instance});
          if (it == s_fake->parties.end() || index >= it->second.size())
            return false;
          *out = it->second[index];
          return true;
        },
        [](uint32_t id, uint32_t instance) {
          auto it = s_fake->parties.find({id, instance});
          return it == s_fake->parties.end() ? 0u : (uint32_t)it->second.size();
        },
        [](uint32_t id) {
          auto it = s_fake->registered.find(id);
          return it == s_fake->registered.end() ? 0u : it->second;
        },
        [](uint32_t id, uint32_t instance) { s_fake->requests.push_back({id, instance}); },
    };
    return &SOURCE;
  }
  void Install() {
    s_fake = this;
    AtnSetSource(Source());
  }
  static void Remove() {
    AtnSetSource(nullptr);
    s_fake = nullptr;
  }

  static AtnTourn Tourn(uint32_t id, uint32_t period, uint32_t current, uint32_t rounds,
                        uint32_t instances) {
    AtnTourn t = {};
    t.tournamentId = id;
    t.type = 1;
    t.titleTextId = 70001;
    t.descriptionTextId = ATN_NO_TEXT;
    t.startTime = 799286399;
    t.endTime = 799286399 + 7200;
    t.nextTime = 799286399;
    t.period = period;
    t.currentRound = current;
    t.roundCount = rounds;
    t.instanceCount = instances;
    t.limitA = 4;
    t.limitB = 8;
    t.cost = 2;
    return t;
  }
  static AtnParty Party(const char16_t *name, int32_t opponent, uint32_t status,
                        uint32_t active = 1) {
    AtnParty p = {};
    p.name = name;
    p.tag = u"";
    p.opponent = opponent;
    p.status = status;
    p.active = active;
    for (uint32_t set = 0; set < 2; ++set)
      for (uint32_t i = 0; i < 6; ++i)
        p.stats[set].s[i] = set * 10 + i + 1;
    return p;
  }
};
