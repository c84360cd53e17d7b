/*
 * Looks an agent up in the character client's player table, leaving *appearance unwritten when no
 * player matches.
 */
#include "yv/char/cli/charcli.h"
#include "yv/composite/view/cpsview_internal.h"

bool CompositeViewPlayerAppearance(uint32_t agent, uint32_t *appearance) {
  const CharCliContext *c = CharCliGetContext();
  // Starts at 1, so entry 0 is never matched.
  for (uint32_t i = 1; i < c->players.Count(); ++i)
    if (c->players[i].agent == agent) {
      *appearance = c->players[i].info[CHAR_PLAYER_INFO_APPEARANCE];
      return true;
    }
  return false;
}
