// Teams, outcome notices, scores and tournaments of the mission client.
#include "yv/mission/cli/mcgame.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "base/rtl/byteorder.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "net/msg/msgrecord.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/mission/cli/mcproto.h"

// One score entry, owned by the scores table. A new message for the same index replaces it whole.
struct MissionCliScore {
  uint32_t flags, limit;
  char16_t caption[MISSION_SCORE_TEXT_CHARS];
  uint32_t value;
  char16_t caption2[MISSION_SCORE_TEXT_CHARS];
  uint32_t values[3];
  uint32_t timer;  // start while running, frozen elapsed while stopped
};

// Tied to a tournament by key, which is compared with tournament ids. It stays in its own list and
// may outlive or precede the tournament it names.
struct MissionCliRegistration {
  uint32_t key, kind, value;
  char16_t partyName[MISSION_TOURNAMENT_NAME_CHARS];
};

// Slots are indexed by tournament id and may be null. count is the number of filled slots, so
// whatever fills or clears a slot has to adjust it.
struct MissionCliTournamentTable {
  TArray<MissionCliTournament *> byId{64};
  uint32_t count = 0;
};

// The game state of one mission context, made on first use by Tables.
struct MissionCliGameTables {
  // An index into the same objects as order, which is the owner. Deleting through both would free
  // a team twice.
  TArray<MissionCliTeam *> teams{64};  // by team id
  TArray<MissionCliTeam *> order{64};  // in the order they came
  TArray<MissionCliScore *> scores{64};
  MissionCliTournamentTable tables[2];
  // The getters read visible and the messages write fill. The two differ only while a batch is
  // running. Both point into this very object, so it must not be copied or moved.
  MissionCliTournamentTable *visible = &tables[0];
  MissionCliTournamentTable *fill = &tables[0];
  // There is one list for both tables, so a batch empties it at its start and not at its end.
  TArray<MissionCliRegistration> registrations{16};
  uint32_t flags = 0;  // 2: a tournament notice is shown
  // Rows of a party listing gather here until message 383 names the tournament and group they
  // belong to.
  TArray<MissionCliListingEntry> staged{16};
};

namespace {

// Used until hooks are set, and again when they are set to null, so the callers need no null
// check.
const MissionCliPartyHooks NO_PARTY = {
    [] { return 0u; },
    [] { return false; },
    [] { return false; },
    [] { return false; },
};
const MissionCliPartyHooks *s_party = &NO_PARTY;

// Creates the tables on the first call for a context. A context must be current, since it is
// dereferenced unchecked.
MissionCliGameTables *Tables() {
  MissionCliContext *c = MissionCliCurrentContext();
  if (!c->gameTables)
    c->gameTables = new MissionCliGameTables();
  return c->gameTables;
}

const MissionCliHost *Host() {
  return MissionCliHostOf();
}

// Returns 0 so that a handler can write return Fault(...). 0 is the failure answer of the message
// handlers, while messages that are merely ignored return 1. The log function is optional.
uint32_t Fault(const char *what, uint32_t id) {
  char line[160];
  snprintf(line, sizeof line, "MissionCli: %s (%u), connection ended", what, id);
  if (Host()->log)
    Host()->log(2, line);
  return 0;
}

// The words live in the caller's initializer list and end with the call, so a receiver has to copy
// what it wants to keep. Pointers travel as uintptr_t, and an empty list is sent as null.
void Broadcast(uint32_t message, std::initializer_list<uintptr_t> words) {
  Host()->broadcast(message, words.size() ? words.begin() : nullptr);
}

// Makes index a valid slot and fills the new slots with null, so a gap reads as nothing there.
// With 3 slots and index 5 the count becomes 6, and slots 3 to 5 are zeroed.
template <class T>
void GrowTo(TArray<T *> *a, uint32_t index) {
  uint32_t old = a->Count();
  if (index < old)
    return;
  a->SetCount(index + 1);
  a->ZeroRange(old, index + 1 - old);
}

// Answers null both for an id past the table and for a gap in it.
MissionCliTeam *TeamOf(uint32_t teamId) {
  MissionCliGameTables *t = Tables();
  return teamId < t->teams.Count() ? t->teams[teamId] : nullptr;
}

// Deletes through order, where each team stands once, and then clears both arrays so that teams
// keeps no stale pointers. Teams without account or guild data hold null there, which delete
// accepts.
void FreeTeams(MissionCliGameTables *t) {
  for (uint32_t i = 0; i < t->order.Count(); ++i) {
    delete t->order[i]->account;
    delete t->order[i]->guild;
    delete t->order[i];
  }
  t->order.Clear();
  t->teams.Clear();
}

void FreeGroups(MissionCliTournament *m) {
  for (uint32_t i = 0; i < m->groups.Count(); ++i)
    delete m->groups[i];
  m->groups.Clear();
}

// The groups hang on their tournament by pointer, so they are freed before it.
void EmptyTable(MissionCliTournamentTable *table) {
  for (uint32_t i = 0; i < table->byId.Count(); ++i) {
    if (MissionCliTournament *m = table->byId[i]) {
      FreeGroups(m);
      delete m;
    }
  }
  table->byId.Clear();
  table->count = 0;
}

void FreeScores(MissionCliGameTables *t) {
  for (uint32_t i = 0; i < t->scores.Count(); ++i)
    delete t->scores[i];
  t->scores.Clear();
}

// Returns the tables to the state of new ones while keeping the object itself, including both
// pointers on the first table.
void EmptyAll(MissionCliGameTables *t) {
  FreeTeams(t);
  FreeScores(t);
  EmptyTable(&t->tables[0]);
  EmptyTable(&t->tables[1]);
  t->visible = t->fill = &t->tables[0];
  t->registrations.Clear();
  t->staged.Clear();
  t->flags = 0;
}

// True between messages 373 and 374, when the new list is being built out of sight of the getters.
bool InBatch(MissionCliGameTables *t) {
  return t->visible != t->fill;
}

MissionCliTournament *Find(MissionCliTournamentTable *table, uint32_t id) {
  return id < table->byId.Count() ? table->byId[id] : nullptr;
}

// Finds the first match or answers -1. With anyKind set, the kind argument is not looked at.
int32_t RegistrationIndex(MissionCliGameTables *t, uint32_t key, uint32_t kind, bool anyKind) {
  for (uint32_t i = 0; i < t->registrations.Count(); ++i)
    if (t->registrations[i].key == key && (anyKind || t->registrations[i].kind == kind))
      return (int32_t)i;
  return -1;
}

void DropRegistration(MissionCliGameTables *t, uint32_t key, uint32_t kind, bool anyKind) {
  int32_t at = RegistrationIndex(t, key, kind, anyKind);
  if (at >= 0)
    t->registrations.DeleteOrdered((uint32_t)at);
}

// Cuts the text to chars - 1 characters and fills the rest with zeros, so the result is
// terminated: abcdef into 4 characters gives abc and a zero.
void CopyText(char16_t *out, uint32_t chars, const char16_t *in) {
  uint32_t i = 0;
  for (; i + 1 < chars && in[i]; ++i)
    out[i] = in[i];
  for (; i < chars; ++i)
    out[i] = 0;
}

// ---------------------------------------------------------------------------
// Outcome notices

const uint32_t WHITE = 0xffffffff;
enum Colour { DEFAULT, RED, WHITE_C, KIND11 };
// The text is chosen by who is looking: the player's own team, a player of another team, or an
// observer. The withTeam flags say whether that text takes the team's colour name as an argument.
struct OutcomeRow {
  uint32_t own, other, observing;  // text ids, 0 nothing
  bool otherWithTeam, observingWithTeam;
  Colour colour;
};
// Kind 4 observing and kind 6 not observing are handled by the code below.
const OutcomeRow OUTCOMES[18] = {
    {2628, 0, 0, false, false, RED},
    {2629, 0, 0, false, false, RED},
    {2630, 2631, 2632, false, true, DEFAULT},
    {37712, 54519, 54520, false, true, DEFAULT},
    {2636, 2638, 2638, true, true, DEFAULT},
    {2633, 2634, 2635, false, true, DEFAULT},
    {2639, 0, 2640, false, true, DEFAULT},
    {2641, 2641, 2641, false, false, WHITE_C},
    {2642, 2642, 2642, false, false, WHITE_C},
    {2643, 2644, 2645, false, true, DEFAULT},
    {28139, 28139, 28139, false, false, DEFAULT},
    {54746, 54745, 54747, false, true, KIND11},
    {58608, 58608, 58608, false, false, KIND11},
    {0, 0, 0, false, false, DEFAULT},
    {2646, 2646, 2646, false, false, WHITE_C},
    {2647, 2647, 2647, false, false, WHITE_C},
    {2648, 0, 2649, false, true, DEFAULT},
    {2650, 0, 2651, false, true, DEFAULT},
};

// Turns an outcome message into one coloured text for the UI. Key 0 means an outcome without a
// team. Messages that have nothing to show return 1, since they are no fault.
uint32_t OnOutcome(uint32_t kind, uint32_t key) {
  MissionCliGameTables *t = Tables();
  MissionCliTeam *team = nullptr;
  for (uint32_t i = 0; key && i < t->order.Count() && !team; ++i)
    if (t->order[i]->key == key)
      team = t->order[i];
  // A key was given but no such team has come, so the notice is dropped in place of being shown
  // without its team.
  if (key && !team)
    return 1;
  // The first test keeps the index inside the 18 rows, and kind 13 has no text at all.
  if (kind >= 18 || kind == 13)
    return 1;
  MissionCliTeam *mine = TeamOf(s_party->playerPartyId());
  // Compares keys and not ids, so another team entry with the player's key also counts as own.
  bool own = team && mine && mine->key == team->key;
  bool observing = MissionCliIsObserver();
  uint32_t teamText = team && team->colorIndex ? ConstColorGetTeamColorName(team->colorIndex) : 3;
  uint32_t colour;
  // A player sees green for the own team and red otherwise. An observer sees the team's own colour
  // when it has one, and green when it has none or there is no team.
  if (!observing || !team) {
    colour = own || observing ? MISSION_OUTCOME_GREEN : MISSION_OUTCOME_RED;
  } else if (team->colorIndex) {
    ConstColorGetTeamTextColor(&colour, team->colorIndex);
  } else {
    colour = MISSION_OUTCOME_GREEN;
  }
  const OutcomeRow &row = OUTCOMES[kind];
  uint32_t textId;
  bool withTeam;
  if (observing) {
    // For kind 4 an observer whose own team is named gets the own text 2636, without a team
    // argument. Otherwise the observing column applies.
    textId = kind == 4 && own ? row.own : row.observing;
    withTeam = !(kind == 4 && own) && row.observingWithTeam;
  } else {
    textId = own ? row.own : row.other;
    withTeam = !own && row.otherWithTeam;
  }
  if (!textId)
    return 1;
  // The row's colour overrides the one worked out above; DEFAULT keeps it, apart from kind 6.
  switch (row.colour) {
    case RED:
      colour = MISSION_OUTCOME_RED;
      break;
    case WHITE_C:
      colour = WHITE;
      break;
    case KIND11:
      colour = own ? MISSION_OUTCOME_RED : observing ? WHITE : MISSION_OUTCOME_GREEN;
      break;
    default:
      // For a player, kind 6 has a text for the own team alone, which would be green by the
      // general rule and is turned red here.
      if (kind == 6 && !observing)
        colour = MISSION_OUTCOME_RED;
      break;
  }
  // These arrays hold the encoded texts that the notice points to, so they have to live until the
  // broadcast below has returned.
  TextWordArray first, second;
  const char16_t *text =
      withTeam ? TextEncodeIdArgsInto(&first, textId, TEXT_PARAM_CODED_FIRST,
                                      TextEncodeId(teamText), 0)
               : TextEncodeIdInto(&first, textId);
  const char16_t *secondText = nullptr;
  if (kind == 14) {
    secondText = TextEncodeIdInto(&second, 2653);
  } else if ((kind == 16 || kind == 17) && !observing) {
    // Kinds 16 and 17 add a line with the outcome count for players, except on mission types 0, 3
    // and 16.
    uint32_t type = MissionCliGetMissionType();
    if (type != 0 && type != 3 && type != 16)
      secondText = TextEncodeIdArgsInto(&second, 2652, TEXT_PARAM_NUM_FIRST,
                                        MissionCliCurrentContext()->outcomeCount, 0);
  }
  MissionCliOutcomeText notice = {text, secondText, 0, -1.0f, colour};
  Host()->broadcast(UI_MSG_MISSION_OUTCOME_TEXT, &notice);
  return 1;
}

// ---------------------------------------------------------------------------
// Teams

uint32_t OnTeam(MsgRecordFields *r) {
  // Reads the whole message before any check, in the order of the fields. Both faults are found
  // before anything is stored, so a refused team changes nothing.
  MissionCliGameTables *t = Tables();
  MissionCliTeam team = {};
  team.id = r->U32();
  team.key = r->U32();
  // The three one-byte fields: flags, colour index, territory.
  team.flags = r->U32();
  team.colorIndex = r->U32();
  team.territory = r->U32();
  r->Text(team.name, TEAM_NAME_CHARS);
  if (TeamOf(team.id))
    return Fault("team slot already taken", team.id);
  if (t->order.Count() >= MISSION_TEAMS_MAX)
    return Fault("too many teams", team.id);
  GrowTo(&t->teams, team.id);
  // Both arrays get the same pointer. Account and guild start as null and are filled by messages
  // 434 and 435's counterpart 436.
  MissionCliTeam *kept = new MissionCliTeam(team);
  t->teams[team.id] = kept;
  t->order.Add(kept);
  return 1;
}

// The team must already be known and flagged as an account team, so message 435 has to come first.
// A repeated message overwrites the data in place.
uint32_t OnTeamAccount(MsgRecordFields *r) {
  uint32_t id = r->U32();
  MissionCliTeam *team = TeamOf(id);
  if (!team || !(team->flags & TEAM_PARTY_FLAG_ACCOUNT))
    return Fault("account information for no account team", id);
  if (!team->account)
    team->account = new MissionCliTeamAccount();
  team->account->rank = r->U32();
  team->account->rating = r->U32();
  r->Text(team->account->name, TEAM_NAME_CHARS);
  return 1;
}

uint32_t OnTeamGuild(MsgRecordFields *r) {
  uint32_t id = r->U32();
  MissionCliTeam *team = TeamOf(id);
  if (!team || !(team->flags & TEAM_PARTY_FLAG_GUILD))
    return Fault("guild information for no guild team", id);
  if (!team->guild)
    team->guild = new MissionCliTeamGuild();
  MissionCliTeamGuild *g = team->guild;
  for (uint32_t &v : g->cape.values)
    v = r->U32();
  g->rank = r->U32();
  g->rating = r->U32();
  r->Text(g->name, TEAM_GUILD_NAME_CHARS);
  // Read into a buffer with room for the whole field, then cut to the size of the stored tag.
  char16_t tag[6];
  r->Text(tag, 6);
  CopyText(g->tag, TEAM_GUILD_TAG_CHARS, tag);
  return 1;
}

// ---------------------------------------------------------------------------
// Scores

uint32_t OnScore(MsgRecordFields *r) {
  MissionCliGameTables *t = Tables();
  uint32_t index = r->U32();
  MissionCliScore *s = new MissionCliScore();
  s->flags = r->U32();
  s->limit = r->U32();
  r->Text(s->caption, MISSION_SCORE_TEXT_CHARS);
  s->value = r->U32();
  r->Text(s->caption2, MISSION_SCORE_TEXT_CHARS);
  for (uint32_t &v : s->values)
    v = r->U32();
  // Built before the running bit is set, so the UI gets the flags as the server sent them. The
  // captions point into the new entry, which stays in the table after the broadcast.
  MissionCliScoreNotice notice = {s->flags, s->limit,   s->caption, s->value,
                                  s->caption2, {s->values[0], s->values[1], s->values[2]}};
  if (s->flags & MISSION_SCORE_FLAG_TIMED) {
    // A timed score starts running on arrival, with the present time as its start.
    s->flags |= MISSION_SCORE_FLAG_RUNNING;
    s->timer = TimeGetMs();
  }
  GrowTo(&t->scores, index);
  // Frees the entry the index held before; for a new slot this is null.
  delete t->scores[index];
  t->scores[index] = s;
  Broadcast(UI_MSG_MISSION_SCORE, {index, (uintptr_t)&notice});
  return 1;
}

MissionCliScore *ScoreOf(uint32_t index) {
  MissionCliGameTables *t = Tables();
  return index < t->scores.Count() ? t->scores[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Tournaments

MissionCliTournament *ReadTournament(MsgRecordFields *r) {
  // The fields are read in message order, so the lines must not be reordered. That is why pair is
  // filled from its second element.
  MissionCliTournament *m = new MissionCliTournament();
  m->id = r->U32();
  m->kind = r->U32();
  m->nameTextId = r->U32();
  m->value = r->U32();
  m->time1 = r->U32();
  m->time2 = r->U32();
  m->nextEvent = r->U32();
  uint32_t serverNow = r->U32();
  for (uint32_t &v : m->bytes)
    v = r->U32();
  for (uint32_t &v : m->shorts)
    v = r->U32();
  m->value2 = r->U32();
  m->pair[1] = r->U32();
  m->pair[0] = r->U32();
  m->value3 = r->U32();
  m->state = r->U32();
  // Local clock minus server clock, in seconds. With 1000 here and 940 at the server it is 60, and
  // adding it to a server time gives the local time. Signed 64 bits let the difference be
  // negative.
  m->clockDifference = (int64_t)TimeGetSeconds() - (int64_t)serverNow;
  return m;
}

// Takes ownership of m and puts it into the fill table. An older entry with the same id is freed
// with its groups, and count rises only for a slot that was empty.
void StoreTournament(MissionCliGameTables *t, MissionCliTournament *m) {
  MissionCliTournamentTable *table = t->fill;
  GrowTo(&table->byId, m->id);
  if (MissionCliTournament *old = table->byId[m->id]) {
    FreeGroups(old);
    delete old;
  } else {
    ++table->count;
  }
  table->byId[m->id] = m;
}

// Works on the fill table like StoreTournament, so during a batch the visible list stays as it
// was.
bool RemoveTournament(MissionCliGameTables *t, uint32_t id) {
  MissionCliTournament *m = Find(t->fill, id);
  if (!m)
    return false;
  FreeGroups(m);
  delete m;
  t->fill->byId[id] = nullptr;
  --t->fill->count;
  return true;
}

void Refresh() {
  MissionCliTournamentRefresh();
}

uint32_t OnTournamentMessage(uint32_t id, MsgRecordFields *r) {
  MissionCliGameTables *t = Tables();
  switch (id) {
    case 373:
      if (InBatch(t))
        return Fault("tournament batch begun twice", 373);
      // Picks the table that is not visible and empties it. Until message 374 the getters go on
      // answering from the old one.
      t->fill = t->visible == &t->tables[0] ? &t->tables[1] : &t->tables[0];
      EmptyTable(t->fill);
      t->registrations.SetCount(0);
      return 1;
    case 374:
      if (!InBatch(t))
        return Fault("tournament batch ended without a begin", 374);
      // Frees the old list and then shows the new one, which makes both pointers equal and ends
      // the batch. The broadcasts come after the switch, so a listener that calls the getters
      // finds the new list.
      EmptyTable(t->visible);
      t->visible = t->fill;
      Broadcast(UI_MSG_MISSION_BATTLES, {});
      Broadcast(UI_MSG_MISSION_TOURNAMENTS, {});
      Refresh();
      return 1;
    case 375:
    case 378: {
      MissionCliTournament *m = ReadTournament(r);
      // Checked before the id is used as a table index, as GrowTo would size the table to it.
      if (m->id >= MISSION_TOURNAMENT_ID_LIMIT) {
        delete m;
        return Fault("tournament id past the table", id);
      }
      // Message 378 replaces and so requires the tournament to be there, while 375 adds or
      // overwrites. The parsed object is not stored yet on these error paths and has to be deleted
      // here.
      if (id == 378 && !RemoveTournament(t, m->id)) {
        uint32_t missing = m->id;
        delete m;
        return Fault("replaced tournament unknown", missing);
      }
      StoreTournament(t, m);
      if (!InBatch(t))
        Broadcast(UI_MSG_MISSION_TOURNAMENTS, {});
      Refresh();
      return 1;
    }
    case 376:
    case 377: {
      uint32_t tid = r->U32();
      MissionCliTournament *m = Find(t->fill, tid);
      if (!m)
        return Fault("tournament unknown", tid);
      DropRegistration(t, tid, 0, true);
      // Message 376 removes the tournament itself, while 377 keeps it and throws away its party
      // listings.
      if (id == 376)
        RemoveTournament(t, tid);
      else
        FreeGroups(m);
      if (!InBatch(t))
        Broadcast(UI_MSG_MISSION_TOURNAMENTS, {});
      if (id == 377)
        Refresh();
      return 1;
    }
    case 379:
    case 381: {
      MissionCliRegistration g = {};
      g.key = r->U32();
      g.kind = r->U32();
      g.value = r->U32();
      char16_t name[64];
      r->Text(name, 64);
      CopyText(g.partyName, MISSION_TOURNAMENT_NAME_CHARS, name);
      if (id == 379) {
        if (t->registrations.Count() >= MISSION_TOURNAMENT_REGISTRATIONS_MAX)
          return Fault("too many tournament registrations", g.key);
        t->registrations.Add(g);
      } else {
        // Message 381 updates the first registration with that key, whatever its kind. An unknown
        // key changes nothing and is not a fault.
        int32_t at = RegistrationIndex(t, g.key, 0, true);
        if (at >= 0)
          t->registrations[(uint32_t)at] = g;
      }
      Broadcast(UI_MSG_MISSION_BATTLES, {});
      Refresh();
      return 1;
    }
    case 380: {
      uint32_t key = r->U32(), kind = r->U32();
      // Kind 0 in the message means that the kind does not matter, so the first registration with
      // that key goes.
      DropRegistration(t, key, kind, kind == 0);
      Broadcast(UI_MSG_MISSION_BATTLES, {});
      Refresh();
      return 1;
    }
    case 382: {
      if (t->staged.Count() >= MISSION_TOURNAMENT_LISTING_MAX)
        return Fault("tournament listing too long", 382);
      MissionCliListingEntry e = {};
      e.id = r->U32();
      char16_t name[64], tag[6];
      r->Text(name, 64);
      r->Text(tag, 6);
      CopyText(e.name, MISSION_TOURNAMENT_NAME_CHARS, name);
      CopyText(e.tag, MISSION_TOURNAMENT_TAG_CHARS, tag);
      uint32_t v = r->U32();
      // Values from 0xffff up become 0xffffffff, so 65534 stays and 65535 turns into the 32-bit
      // mark.
      e.value = v >= 0xffff ? 0xffffffff : v;
      for (uint32_t &f : e.fields)
        f = r->U32();
      // Each 16-bit pair after a run of four 8-bit values is kept swapped.
      std::swap(e.fields[4], e.fields[5]);
      std::swap(e.fields[10], e.fields[11]);
      e.last = r->U32();
      t->staged.Add(e);
      return 1;
    }
    default: {  // 383
      uint32_t tid = r->U32(), group = r->U32(), version = r->U32();
      MissionCliTournament *m = Find(t->fill, tid);
      if (!m || group >= MISSION_TOURNAMENT_GROUP_LIMIT) {
        // The rows have no owner, so they are dropped. Left in place, they would end up at the
        // front of the next listing.
        t->staged.SetCount(0);
        return 1;
      }
      GrowTo(&m->groups, group);
      if (!m->groups[group])
        m->groups[group] = new MissionCliTournamentGroup();
      MissionCliTournamentGroup *g = m->groups[group];
      // The arrival counts as the time of the last request, so MissionCliRequestTournamentParties
      // holds back new requests from now on.
      g->requestMs = TimeGetMs();
      g->version = version;
      g->entries.SetCount(0);
      for (uint32_t i = 0; i < t->staged.Count(); ++i) {
        // Ranks count from 1 in the order in which the rows came.
        t->staged[i].rank = i + 1;
        g->entries.Add(t->staged[i]);
      }
      t->staged.SetCount(0);
      Broadcast(UI_MSG_MISSION_TOURNAMENT_PARTIES, {tid, group});
      return 1;
    }
  }
}

// Reads the visible table. The answer may be null for a valid tournament, since groups without a
// listing have a null slot or none. The cast lets the request time be updated.
MissionCliTournamentGroup *GroupOf(uint32_t id, uint32_t group) {
  const MissionCliTournament *m = MissionCliGetTournament(id);
  if (!m || group >= m->groups.Count())
    return nullptr;
  return const_cast<MissionCliTournament *>(m)->groups[group];
}

}  // namespace

// ---------------------------------------------------------------------------
// API

void MissionCliSetPartyHooks(const MissionCliPartyHooks *hooks) {
  s_party = hooks ? hooks : &NO_PARTY;
}

// Does not create tables that were not there, unlike Tables.
void MissionCliGameReset(MissionCliContext *context) {
  if (context->gameTables)
    EmptyAll(context->gameTables);
}

// The reset frees what the arrays point to, which deleting the tables alone would not do. The
// pointer is set to null so that a later Tables call starts afresh.
void MissionCliGameFreeTables(MissionCliContext *context) {
  MissionCliGameReset(context);
  delete context->gameTables;
  context->gameTables = nullptr;
}

// Away from a map the mission id is MISSIONS, which is no row of the mission table, so the answer
// is 0 without asking the host.
uint32_t MissionCliGetMissionWord(uint32_t word) {
  uint32_t missionId = MissionCliGetMissionId();
  return missionId < MISSIONS ? Host()->missionWord(missionId, word) : 0;
}

uint32_t MissionCliGetTeamCount() {
  return Tables()->order.Count();
}

// n counts from 0 among the teams with this key, in order of arrival. It is lowered only on a key
// match, because the right side of the && is not evaluated otherwise.
uint32_t MissionCliFindTeam(uint32_t key, uint32_t n) {
  MissionCliGameTables *t = Tables();
  for (uint32_t i = 0; i < t->order.Count(); ++i)
    if (t->order[i]->key == key && n-- == 0)
      return t->order[i]->id;
  return 0;
}

bool MissionCliValidateTeam(uint32_t key) {
  MissionCliGameTables *t = Tables();
  for (uint32_t i = 0; i < t->order.Count(); ++i)
    if (t->order[i]->key == key)
      return true;
  return false;
}

// Appends without clearing the array, and a key shared by two teams is added twice.
void MissionCliEnumTeams(TArray<uint32_t> *keys) {
  MissionCliGameTables *t = Tables();
  for (uint32_t i = 0; i < t->order.Count(); ++i)
    keys->Add(t->order[i]->key);
}

// The flag alone is not enough: until the account or guild message has come, the plain team name
// is used. Account data goes before guild data, and an unknown team gets text 3.
const char16_t *MissionCliGetTeamName(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  if (!team)
    return TextEncodeId(3);
  if ((team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->account)
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, team->account->name, 0);
  if ((team->flags & TEAM_PARTY_FLAG_GUILD) && team->guild)
    return TextEncodeIdArgs(2654, TEXT_PARAM_LITERAL_FIRST, team->guild->name,
                            TEXT_PARAM_LITERAL_FIRST + 1, team->guild->tag, 0);
  return TextEncodeIdArgs(2656, TEXT_PARAM_LITERAL_FIRST, team->name, 0);
}

uint32_t MissionCliGetTeamColor(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  return team ? team->colorIndex : 0;
}

uint32_t MissionCliGetTeamRank(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  if (team && (team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->account)
    return team->account->rank;
  if (team && (team->flags & TEAM_PARTY_FLAG_GUILD) && team->guild)
    return team->guild->rank;
  return 0;
}

uint32_t MissionCliGetTeamRating(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  if (team && (team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->account)
    return team->account->rating;
  if (team && (team->flags & TEAM_PARTY_FLAG_GUILD) && team->guild)
    return team->guild->rating;
  return 0;
}

const MissionCliTeamCape *MissionCliGetTeamGuildCape(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  return team && (team->flags & TEAM_FLAG_CAPE) && team->guild ? &team->guild->cape : nullptr;
}

uint32_t MissionCliGetTeamTerritory(uint32_t teamId) {
  MissionCliTeam *team = TeamOf(teamId);
  return team ? team->territory : TEAM_TERRITORY_NONE;
}

// Counts up without a limit and down with one, stopping at 0. With a limit of 60000, a start at
// 5000 and the clock at 25000, elapsed is 20000 and the answer 40000. A stopped timer holds the
// elapsed time itself.
uint32_t MissionCliGetScoreTimer(uint32_t index) {
  MissionCliScore *s = ScoreOf(index);
  if (!s || !(s->flags & MISSION_SCORE_FLAG_TIMED))
    return 0;
  uint32_t elapsed = s->flags & MISSION_SCORE_FLAG_RUNNING ? TimeGetMs() - s->timer : s->timer;
  if (!s->limit)
    return elapsed;
  return elapsed < s->limit ? s->limit - elapsed : 0;
}

const MissionCliTournament *MissionCliGetTournament(uint32_t id) {
  return Find(Tables()->visible, id);
}

// The caller starts with a cursor of 0 and passes it back unchanged. It is moved past each slot
// looked at, so empty slots are skipped and null marks the end.
const MissionCliTournament *MissionCliNextTournament(uint32_t *cursor) {
  MissionCliTournamentTable *table = Tables()->visible;
  while (*cursor < table->byId.Count())
    if (MissionCliTournament *m = table->byId[(*cursor)++])
      return m;
  return nullptr;
}

uint32_t MissionCliGetTournamentCount() {
  return Tables()->visible->count;
}

uint32_t MissionCliGetTournamentType(uint32_t id) {
  MissionCliGameTables *t = Tables();
  int32_t at = RegistrationIndex(t, id, 0, true);
  return at < 0 ? 0 : t->registrations[(uint32_t)at].kind;
}

const MissionCliListingEntry *MissionCliGetTournamentParty(uint32_t id, uint32_t group,
                                                           uint32_t index) {
  MissionCliTournamentGroup *g = GroupOf(id, group);
  return g && index < g->entries.Count() ? &g->entries[index] : nullptr;
}

uint32_t MissionCliGetTournamentPartyCount(uint32_t id, uint32_t group) {
  MissionCliTournamentGroup *g = GroupOf(id, group);
  return g ? g->entries.Count() : 0;
}

// Asks the server for a party listing unless the last request or listing is too recent. In that
// case it sends nothing and returns the milliseconds passed since then.
uint32_t MissionCliRequestTournamentParties(uint32_t id, uint32_t group) {
  if (!MissionCliGetTournament(id))
    return 0;
  MissionCliTournamentGroup *g = GroupOf(id, group);
  uint32_t now = TimeGetMs();
  uint32_t version = 0;
  if (g) {
    uint32_t elapsed = now - g->requestMs;
    if (g->requestMs && elapsed < MISSION_TOURNAMENT_REQUEST_MS)
      return elapsed;
    // Below the full interval the known version goes along; after it, or without a listing,
    // version 0 is sent.
    if (!g->requestMs || elapsed < MISSION_TOURNAMENT_FULL_MS)
      version = g->version;
    g->requestMs = now;
  }
  uint32_t fields[3] = {id, group, version};
  Host()->send(MISSION_SEND_TOURNAMENT_PARTIES, fields, 3);
  return 0;
}

// Picks the registered tournament with the nearest next event and tells the UI about it, or takes
// an earlier notice away when none fits any more.
void MissionCliTournamentRefresh() {
  MissionCliGameTables *t = Tables();
  // During a batch the visible list is about to be replaced and the registrations are already
  // emptied, so a result would be wrong.
  if (InBatch(t) || !t->visible->count)
    return;
  uint32_t type = MissionCliGetMissionType();
  if (type != 4 && type != 15)
    return;
  uint32_t now = TimeGetSeconds();
  uint32_t best = 0xffffffff;
  const MissionCliTournament *found = nullptr;
  const MissionCliRegistration *foundReg = nullptr;
  for (uint32_t i = 0; i < t->visible->byId.Count(); ++i) {
    const MissionCliTournament *m = t->visible->byId[i];
    if (!m)
      continue;
    int32_t at = RegistrationIndex(t, m->id, 0, true);
    if (at < 0)
      continue;
    // Kind 1 belongs to mission type 4 and kind 0 to type 15. Other kinds pass on both.
    if ((m->kind == 1 && type != 4) || (m->kind == 0 && type != 15))
      continue;
    const MissionCliRegistration *reg = &t->registrations[(uint32_t)at];
    // The mask accepts the values 1, 4 and 6 to 12. The test for 32 comes first because a shift by
    // 32 or more is undefined.
    if (reg->value >= 32 || !(0x1fd2u >> reg->value & 1))
      continue;
    if (m->state < 1 || m->state > 3)
      continue;
    // Brings the server time to the local clock: with an event at 1060, a difference of 60 and a
    // local time of 1000, 120 seconds remain. A past event gives 0, and the upper bound keeps the
    // result below the starting value of best.
    int64_t at64 = (int64_t)m->nextEvent + m->clockDifference - (int64_t)now;
    uint32_t remaining = at64 > 0 ? (at64 > 0xfffffffe ? 0xfffffffe : (uint32_t)at64) : 0;
    // Strictly less, so of two equal times the lower tournament id wins.
    if (remaining < best) {
      best = remaining;
      found = m;
      foundReg = reg;
    }
  }
  if (!found) {
    // The flag makes the empty notice go out once and not on each refresh without a result.
    if (t->flags & 2) {
      Broadcast(UI_MSG_MISSION_TOURNAMENT_NOTICE, {0, 0, 0, 0});
      t->flags &= ~2u;
    }
    return;
  }
  const MissionCliTournament *m = found;
  // The text handed to the UI lies in these arrays, so they stay alive until the broadcast at the
  // end.
  TextWordArray nameText, formatted, out;
  const char16_t *name = TextEncodeIdInto(&nameText, m->nameTextId);
  const char16_t *format = ConstTournamentFormatName(m->bytes[0], m->shorts[0], m->shorts[1]);
  TextAppendCoded(&formatted, format);
  const char16_t *text;
  uint32_t kind = 4;
  // State 1 announces the tournament by name. State 2 asks the party hooks unless the registration
  // value is 1, and state 3 keeps text 59901 with kind 4.
  if (m->state == 1) {
    text = TextEncodeIdArgsInto(&out, 59884, TEXT_PARAM_CODED_FIRST, name, 0);
  } else if (m->state == 2 && foundReg->value == 1) {
    text = TextEncodeIdInto(&out, 63053);
  } else {
    uint32_t textId = 59901;
    if (m->state == 2) {
      if (s_party->isEntryBlocked()) {
        textId = 59885;
        // Kind 6 needs a blocked entry, a party that is entering and a player who leads it.
        kind = s_party->isEntering() && s_party->isLeader() ? 6 : 4;
      } else {
        textId = 61782;
        kind = 5;
      }
    }
    // State 2 also passes the party name of the registration, which the text for state 3 does not
    // take.
    if (m->state == 2)
      text = TextEncodeIdArgsInto(&out, textId, TEXT_PARAM_NUM_FIRST, m->bytes[2],
                                  TEXT_PARAM_NUM_FIRST + 1, m->bytes[4], TEXT_PARAM_CODED_FIRST,
                                  name, TEXT_PARAM_LITERAL_FIRST, foundReg->partyName,
                                  TEXT_PARAM_CODED_FIRST + 1, formatted.Ptr(), 0);
    else
      text = TextEncodeIdArgsInto(&out, textId, TEXT_PARAM_CODED_FIRST, name,
                                  TEXT_PARAM_CODED_FIRST + 1, formatted.Ptr(),
                                  TEXT_PARAM_NUM_FIRST, m->bytes[2], TEXT_PARAM_NUM_FIRST + 1,
                                  m->bytes[4], 0);
  }
  Broadcast(UI_MSG_MISSION_TOURNAMENT_NOTICE, {(uintptr_t)text, kind, m->id, best});
  t->flags |= 2;
}

// Entry point for the game messages; the first four bytes of the record hold the id. The default
// branch takes whatever is left as 436, so other ids must not be routed here.
uint32_t MissionCliRecvGame(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  if (id >= 373 && id <= 383)
    return OnTournamentMessage(id, &r);
  switch (id) {
    case 406: {
      // Read in a statement of its own, because the order in which function arguments are
      // evaluated is not fixed and the two fields could be swapped.
      uint32_t kind = r.U32();
      return OnOutcome(kind, r.U32());
    }
    case 428:
      return OnScore(&r);
    case 429: {
      uint32_t index = r.U32();
      MissionCliGameTables *t = Tables();
      if (MissionCliScore *s = ScoreOf(index)) {
        delete s;
        // The slot stays and becomes null, so the other scores keep their index. The UI is told
        // even when there was no such score.
        t->scores[index] = nullptr;
      }
      Broadcast(UI_MSG_MISSION_SCORE_REMOVED, {index});
      return 1;
    }
    case 430:
    case 431: {
      MissionCliScore *s = ScoreOf(r.U32());
      uint32_t value = r.U32();
      if (!s || !(s->flags & MISSION_SCORE_FLAG_TIMED))
        return 1;
      bool running = s->flags & MISSION_SCORE_FLAG_RUNNING;
      if (id == 430 && !running) {
        // Resuming turns the frozen elapsed time back into a start time: with 20000 elapsed and
        // the clock at 90000 the start becomes 70000, so 5 seconds later 25000 have passed.
        s->timer = TimeGetMs() - s->timer;
        s->flags |= MISSION_SCORE_FLAG_RUNNING;
      } else if (id == 431 && running) {
        // On a stop the server's value is taken as the elapsed time, which replaces the locally
        // measured one. A stop for a timer already stopped is ignored.
        s->timer = value;
        s->flags &= ~MISSION_SCORE_FLAG_RUNNING;
      }
      return 1;
    }
    case 434:
      return OnTeamAccount(&r);
    case 435:
      return OnTeam(&r);
    default:  // 436
      return OnTeamGuild(&r);
  }
}
