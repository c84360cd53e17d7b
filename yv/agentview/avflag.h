// Agent flags: up to AV_FLAGS marker ghosts standing at ground points, set
// by index (the party's flag and one for each hero).
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

struct Ghost;

enum : uint32_t {
  AV_FLAGS = 8,
  // The archive's model file of flag 0; flag k's is the k-th after it.
  AV_FLAG_MODEL_FIRST = 301200,
};

// point = {x, y, plane}; the flag stands on the ground there. An earlier
// flag of the index goes; while the agent-view UI is hidden none is shown.
void FlagSet(uint32_t flag, const float point[3]);
// Out-of-range flags are ignored.
void FlagClear(uint32_t flag);
Ghost *FlagGetGhost(uint32_t flag);
// The game's names of the two: hero flag k (0 the whole party's flag).
inline void AvSetHeroFlag(uint32_t flag, const float point[3]) { FlagSet(flag, point); }
inline void AvClearHeroFlag(uint32_t flag) { FlagClear(flag); }
void FlagShutdown();

struct AvFlagServices {
  // The model file of the flag's ghost; null when the data has none. By
  // default the game view's table (AV_FLAG_MODEL_FIRST onwards).
  const char16_t *(*modelFile)(uint32_t flag);
};

const AvFlagServices &AvFlagServ();
// Null restores the defaults; returns the previous table.
const AvFlagServices *AvFlagSetServices(const AvFlagServices *services);
// The real entries, which null restores (start-up installs them).
const AvFlagServices *AvFlagDefaultServices();
