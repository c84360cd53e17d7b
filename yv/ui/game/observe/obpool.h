// The random pool: which observable game the automatic pick takes next.
// It is one static record that outlives the selection window, so games
// already picked stay picked from one opening of the window to the next.
#pragma once

#include <cstdint>

// keys: the games of the expanded categories. Games gone from keys leave
// the pool and the history; new ones join the pool, which is reshuffled.
void ObRandomPoolRefresh(const uint32_t *keys, uint32_t count);
// The games of the collapsed categories; they are never picked.
void ObRandomPoolSetExcluded(const uint32_t *keys, uint32_t count);
// The next game to observe, or 0. Unpicked games first; then the picked
// ones again, never the one picked last.
uint32_t ObRandomPoolNext();
// Forgets everything.
void ObRandomPoolClear();
