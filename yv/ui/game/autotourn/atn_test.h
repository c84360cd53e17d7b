// A tournament source of the tests' own in place of the mission client:
// tournaments and the parties of their instances, the registered instance
// and the party requests made.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "yv/mission/cli/mcgame.h"
#include "yv/ui/game/autotourn/atnmodel.h"

// The mission client's records the window reads, made from the fields it
// reads them as.
inline void AtnTestRecord(const AtnTourn &t, MissionCliTournament *m) {
  m->id = t.tournamentId;
  m->kind = t.type;
  m->nameTextId = t.titleTextId;
  m->value = t.descriptionTextId;
  m->time1 = t.startTime;
  m->time2 = t.endTime;
  m->nextEvent = t.nextTime;
  // The order must match the indices AtnTournFrom reads. formatKind is not written: it comes back
  // equal to period, because both are read from bytes[0].
  const uint32_t bytes[5] = {t.period, t.ticketType, t.currentRound, t.instanceCount,
                             t.roundCount};
  const uint32_t shorts[5] = {t.formatFirst, t.formatSecond, t.limitA, t.limitB, t.cost};
  for (uint32_t i = 0; i < 5; ++i)
    m->bytes[i] = bytes[i], m->shorts[i] = shorts[i];
  m->value2 = t.extraNumber;
}

inline MissionCliListingEntry AtnTestRecord(const AtnParty &p) {
  MissionCliListingEntry e = {};
  // Stops one short of the array, so a long name is cut and the zeroed entry still supplies the
  // terminator. A null name gives an empty string.
  for (uint32_t i = 0; p.name && p.name[i] && i + 1 < MISSION_TOURNAMENT_NAME_CHARS; ++i)
    e.name[i] = p.name[i];
  for (uint32_t i = 0; p.tag && p.tag[i] && i + 1 < MISSION_TOURNAMENT_TAG_CHARS; ++i)
    e.tag[i] = p.tag[i];
  // AtnPartyFrom turns this value back into -1.
  e.value = p.opponent < 0 ? 0xffffffff : (uint32_t)p.opponent;
  // The two sets lie end to end in fields 0 to 11: set 1, value 2 goes to field 8. Seed, active
  // flag and number follow.
  for (uint32_t set = 0; set < 2; ++set)
    for (uint32_t i = 0; i < 6; ++i)
      e.fields[set * 6 + i] = p.stats[set].s[i];
  e.fields[12] = p.seed;
  e.fields[13] = p.active;
  e.fields[14] = p.number;
  e.last = p.status;
  return e;
}

struct AtnFakeSource {
  static inline AtnFakeSource *s_fake;
  std::map<uint32_t, AtnTourn> tourns;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<AtnParty>> parties;
  std::map<uint32_t, uint32_t> registered;
  std::vector<std::pair<uint32_t, uint32_t>> requests;
  // The records handed out, kept until the next call.
  std::unique_ptr<MissionCliTournament> record = std::make_unique<MissionCliTournament>();
  // One entry serves all party reads, and AtnPartyFrom keeps pointers into it. The name and tag of
  // a party read earlier therefore change with the next getParty.
  MissionCliListingEntry entry = {};

  static const MissionCliTournament *Record(const AtnTourn &t) {
    AtnTestRecord(t, s_fake->record.get());
    return s_fake->record.get();
  }
  static const AtnServices *Services() {
    // Filled by position, so the lambdas must keep the member order of AtnServices.
    static const AtnServices SERVICES = {
        [](uint32_t id) -> const MissionCliTournament * {
          auto it = s_fake->tourns.find(id);
          return it == s_fake->tourns.end() ? nullptr : Record(it->second);
        },
        [](uint32_t *cursor) -> const MissionCliTournament * {
          // The cursor is a position here, not an id: with tournaments 5 and 9, cursor 0 gives 5,
          // 1 gives 9 and 2 ends the walk.
          if (*cursor >= s_fake->tourns.size())
            return nullptr;
          auto it = s_fake->tourns.begin();
          std::advance(it, *cursor);
          ++*cursor;
          return Record(it->second);
        },
        [] { return (uint32_t)s_fake->tourns.size(); },
        [](uint32_t id, uint32_t instance, uint32_t index) -> const MissionCliListingEntry * {
          auto it = s_fake->parties.find({id, instance});
          if (it == s_fake->parties.end() || index >= it->second.size())
            return nullptr;
          s_fake->entry = AtnTestRecord(it->second[index]);
          return &s_fake->entry;
        },
        [](uint32_t id, uint32_t instance) {
          auto it = s_fake->parties.find({id, instance});
          return it == s_fake->parties.end() ? 0u : (uint32_t)it->second.size();
        },
        [](uint32_t id) {
          auto it = s_fake->registered.find(id);
          return it == s_fake->registered.end() ? 0u : it->second;
        },
        [](uint32_t id, uint32_t instance) {
          // Only notes the request; parties appear when the test adds them to the map.
          s_fake->requests.push_back({id, instance});
          return 0u;
        },
    };
    return &SERVICES;
  }
  void Install() {
    // Set before the table goes in, since its functions dereference this pointer; Remove undoes
    // the two steps in reverse.
    s_fake = this;
    AtnSetServices(Services());
  }
  static void Remove() {
    AtnSetServices(nullptr);
    s_fake = nullptr;
  }

  // Gives a tournament of two hours whose description is hidden by ATN_NO_TEXT. Period, current
  // round and round count are the caller's because they decide the stage.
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
    // Set 0 gets 1 to 6 and set 1 gets 11 to 16, so the twelve values differ and a misplaced one
    // shows.
    for (uint32_t set = 0; set < 2; ++set)
      for (uint32_t i = 0; i < 6; ++i)
        p.stats[set].s[i] = set * 10 + i + 1;
    return p;
  }
};
