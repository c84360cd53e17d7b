// The observer UI context is a marker: its presence is all the game UI
// checks. The windows keep their own state.
#include "yv/ui/game/observe/obcontext.h"

#include <cstddef>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccreq.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/ptroster.h"

namespace {

struct ObContext {
  uint32_t unused;
};
ObContext *s_context;

// The game UI context resets its siblings before it creates them, so the
// reset only checks a marker that has been made.
void Reset() {
  if (s_context)
    ObContextValidate();
}

struct ObRegistration {
  ObRegistration() {
    GmContextSetSibling(GM_SIBLING_OBSERVER, {ObContextCreate, ObContextDestroy, Reset});
  }
} s_registration;

const ObServices DEFAULT_SERVICES = {
    .random = RandomUnsigned,
    .findGame = MissionCliFindObservableGame,
    .findTeam = MissionCliFindTeam,
    .refreshParties = CharCliObserverRefreshParties,
    .rosterProc = PtRosterProc,
    .refreshGames = MissionCliRefreshObservableGames,
    .gameCount = MissionCliGetObservableGameCount,
    .gameAt = MissionCliGetObservableGame,
    .observe = MissionCliObserveGame,
    .observeSelect = CharCliObserveSelect,
    .camSetMode = GmCamSetMode,
    .camGetMode = GmCamGetMode,
    .clockMs = ExeTimeGetMs,
    .log = [](const char *text) { LogMsgA(2, "observe: %s", text); },
    .enumTeams = MissionCliEnumTeams,
    .teamColor = MissionCliGetTeamColor,
    .teamCape = MissionCliGetTeamGuildCape,
};
ObServices s_svc = DEFAULT_SERVICES;
const ObServices *s_given = &DEFAULT_SERVICES;

}  // namespace

void ObContextCreate() {
  ASSERT_MSG(!s_context, "!s_context");
  if (s_context)
    return;
  s_context = new (MEM_ALLOC(sizeof(ObContext), 0)) ObContext{};
}

void ObContextDestroy() {
  if (!s_context)
    return;
  MemFree(s_context);
  s_context = nullptr;
}

void ObContextValidate() {
  ASSERT_MSG(s_context, "s_context");
}

bool ObContextExists() {
  return s_context != nullptr;
}

const ObServices *ObSetServices(const ObServices *services) {
  const ObServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  s_svc = *s_given;
  // Fill what the caller left out.
  auto *out = (void **)&s_svc;
  auto *def = (void *const *)&DEFAULT_SERVICES;
  for (size_t i = 0; i < sizeof(s_svc) / sizeof(void *); ++i)
    if (!out[i])
      out[i] = def[i];
  return previous;
}

const ObServices *ObDefaultServices() {
  return &DEFAULT_SERVICES;
}

const ObServices &ObSvc() {
  return s_svc;
}
