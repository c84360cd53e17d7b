// The guild UI context.
#include "yv/ui/game/guild/guildctx.h"

#include "base/os/exe/errdump/errassert.h"

namespace {
GuildUiContext *s_context;
}

void GuildUiContextCreate() {
  ASSERT(!s_context);
  s_context = new GuildUiContext{};
}

void GuildUiContextDestroy() {
  delete s_context;
  s_context = nullptr;
}

// The game context resets its siblings before it creates them.
void GuildUiContextReset() {
  if (!s_context)
    return;
  *s_context = GuildUiContext{};
}

GuildUiContext *GuildUiContextGet() {
  ASSERT(s_context);
  return s_context;
}
