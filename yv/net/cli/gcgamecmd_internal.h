// What the game channel asks of other subsystems; tests put fakes here.
#pragma once

#include <cstdint>

struct MsgConn;

struct GcGameServices {
  // The graphics core's performance counter over a period.
  uint64_t (*perfCounter)(uint32_t counter, uint32_t period);
  // Hands the game connection (or null) to the agent layer.
  void (*setTrackOwner)(MsgConn *conn);
};
// Null restores the defaults; returns the previous services.
const GcGameServices *GcGameSetServices(const GcGameServices *services);
// The real entries, which null restores (start-up installs them).
const GcGameServices *GcGameDefaultServices();
