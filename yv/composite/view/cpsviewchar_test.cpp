// The character client's side of the views' composite tests.
#include "yv/composite/view/cpsviewchar_test.h"

#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/charcli.h"

namespace cpsviewtest {

// Encodes profession and sex alone; no other appearance slot is ORed in.
uint32_t Appearance(uint32_t profession, uint32_t sex) {
  return CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, profession) |
         CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, sex);
}

// Fills the two fields CompositeViewPlayerAppearance reads, so its search by agent can find this
// player. playerId must name an entry CharCliPlayerGet can return.
void SetPlayer(uint32_t playerId, uint32_t agent, uint32_t appearance) {
  CharCliPlayer *player = CharCliPlayerGet(playerId);
  player->agent = agent;
  player->info[CHAR_PLAYER_INFO_APPEARANCE] = appearance;
}

}  // namespace cpsviewtest
