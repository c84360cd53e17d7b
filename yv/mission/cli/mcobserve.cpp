/*
 * Keeps the observable games in two lists of the context's table: staged collects them one message
 * at a time, and current is what the getters read. The end-of-list handler replaces current with
 * staged in one step and tells the UI. A refresh either asks the server again or, soon after the
 * last request, just repeats the UI broadcast.
 */
#include "yv/mission/cli/mcobserve.h"


#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/time.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcconn_internal.h"

struct MissionCliObserveEntry {
  MissionCliObservableGame game;
  // The game's team names point into this buffer, so both live in one entry that the lists hold by
  // pointer.
  TArray<char16_t> names{128};
};

namespace {

void FreeEntries(TArray<MissionCliObserveEntry *> *entries) {
  for (uint32_t i = 0; i < entries->Count(); ++i)
    delete (*entries)[i];
  entries->SetCount(0);
}

MissionCliObserveTable *Table() {
  return &MissionCliCurrentContext()->observe;
}

}  // namespace

void MissionCliObserveClear(MissionCliObserveTable *table) {
  FreeEntries(&table->staged);
  FreeEntries(&table->current);
  table->requestMs = 0;
}

void MissionCliRefreshObservableGames() {
  MissionCliObserveTable *t = Table();
  uint32_t now = TimeGetMs();
  // Unsigned subtraction stays right when the clock wraps. After a request at 5000, a call at
  // 19900 only broadcasts, and one at 20000 sends.
  if (t->requestMs && now - t->requestMs < MISSION_OBSERVE_REFRESH_MS) {
    MissionCliHostOf()->broadcast(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr);
    return;
  }
  MissionCliHostOf()->send(MISSION_SEND_OBSERVABLE_GAMES, nullptr, 0);
  t->requestMs = now ? now : 1;  // 0 means never
}

uint32_t MissionCliGetObservableGameCount() {
  return Table()->current.Count();
}

// The pointer is good until the next list ends or the table is cleared.
const MissionCliObservableGame *MissionCliGetObservableGame(uint32_t index) {
  MissionCliObserveTable *t = Table();
  return index < t->current.Count() ? &t->current[index]->game : nullptr;
}

const MissionCliObservableGame *MissionCliFindObservableGame(uint32_t gameKey) {
  MissionCliObserveTable *t = Table();
  for (uint32_t i = 0; i < t->current.Count(); ++i) {
    if (t->current[i]->game.gameKey == gameKey)
      return &t->current[i]->game;
  }
  return nullptr;
}

void MissionCliObserveGame(uint32_t gameKey) {
  ASSERT(MissionCliFindObservableGame(gameKey));
  MissionCliHostOf()->send(MISSION_SEND_OBSERVE, &gameKey, 1);
}

void MissionCliOnObservableGame(const MissionCliObservableGameMsg &msg) {
  // The parentheses zero the game, so an unused team slot keeps a null name.
  MissionCliObserveEntry *e = new MissionCliObserveEntry();
  MissionCliObservableGame *g = &e->game;
  g->gameKey = msg.gameKey;
  for (uint32_t i = 0; i < 5; ++i)
    g->values[i] = msg.values[i];
  // The decoder caps the repeat group; a larger count is never trusted.
  g->teamCount = msg.teamCount < MISSION_OBSERVE_TEAMS ? msg.teamCount : MISSION_OBSERVE_TEAMS;
  // Offsets, not pointers, because appending may move the buffer: after "Red Lions" the second
  // name starts at 10.
  uint32_t nameStart[MISSION_OBSERVE_TEAMS] = {};
  for (uint32_t i = 0; i < g->teamCount; ++i) {
    MissionCliObserveTeam *team = &g->teams[i];
    team->flag0 = msg.teams[i].flags & 1;
    team->flag1 = msg.teams[i].flags >> 1 & 1;
    team->value = msg.teams[i].values[0];
    for (uint32_t v = 0; v < MISSION_OBSERVE_TEAM_VALUES; ++v)
      team->values[v] = msg.teams[i].values[1 + v];
    nameStart[i] = e->names.Count();
    const char16_t *name = msg.teams[i].name;
    uint32_t chars = 0;
    while (chars + 1 < MISSION_OBSERVE_NAME_CHARS && name[chars])
      ++chars;
    e->names.Append(name, chars);
    e->names.Add(0);
  }
  // The buffer is complete: only now do its addresses hold.
  for (uint32_t i = 0; i < g->teamCount; ++i)
    g->teams[i].name = e->names.Ptr() + nameStart[i];
  Table()->staged.Add(e);
}

void MissionCliOnObservableGamesDone() {
  MissionCliObserveTable *t = Table();
  FreeEntries(&t->current);
  // Only the pointers are copied, so current now owns the entries and staged is emptied without
  // deleting them.
  t->current.Append(t->staged.Ptr(), t->staged.Count());
  t->staged.SetCount(0);
  MissionCliHostOf()->broadcast(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr);
}
