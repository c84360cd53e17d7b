/*
 * Looks up tournament texts: a ticket index out of range asserts, while an unknown tournament kind
 * falls back to a general text.
 */
#include "yv/const/programmer/programmer_internal.h"

#include "engine/text/text.h"

namespace {

const uint32_t s_ticketName[TOURNAMENT_TICKETS] = {
    59135, 75506, 81892, 81893, 81894, 81895, 81896, 81897, 81898, 81899, 81900,
    81901, 81902, 81903, 81904, 81905, 81906, 81907, 81908, 81909, 81910, 81911,
    81912, 81913, 81914, 81915, 81916, 81917, 81918, 81919, 81920, 81921,
};

}  // namespace

uint32_t ConstTournamentGetTicketName(uint32_t index) {
  ASSERT(index < arrsize(s_ticketName));
  return s_ticketName[index];
}

const char16_t *ConstTournamentFormatName(uint32_t kind, uint32_t first, uint32_t second) {
  static const uint32_t s_kindText[] = {73504, 73499, 73500, 73501, 73497};
  // Kinds 0 to 4 have their own text, so 3 gives 73501, and 5 or more give 73496 with the same two
  // numbers.
  const uint32_t textId = kind < arrsize(s_kindText) ? s_kindText[kind] : 73496;
  return TextEncodeIdArgs(textId, TEXT_PARAM_NUM_FIRST, first, TEXT_PARAM_NUM_FIRST + 1, second,
                          0u);
}
