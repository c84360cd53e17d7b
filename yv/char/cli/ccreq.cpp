// Requests that need nothing of the controlled character: plain forwards to
// the message builders, and those the map kind allows or refuses.
#include "yv/char/cli/ccreq.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccpet.h"
#include "yv/const/constskill.h"

namespace {

void NoMapRect(float rect[4]) {
  rect[0] = rect[1] = rect[2] = rect[3] = 0;
}
bool NoParty(uint32_t, uint32_t) {
  return false;
}
uint32_t NoQuantity(uint32_t) {
  return 0;
}
// Matches the host's signature; the word count is dropped here because CharCliBroadcast takes only
// the message and its payload.
void Broadcast(uint32_t uiMessage, const uint32_t *payload, uint32_t) {
  CharCliBroadcast(uiMessage, payload);
}
void NoChat(const char16_t *, uint32_t) {}

// Filled by position, so the order must follow the members of CharCliWorldHost. The map kind, the
// broadcast and the pet owner go to real client functions, while the other entries answer with
// nothing.
const CharCliWorldHost s_hostDefault = {CharCliGetMapKind, NoMapRect,  NoParty, NoQuantity,
                                        Broadcast,         CharCliPetGetOwner, NoChat};
// Never null: it starts at the default and CharCliSetWorldHost replaces null with it, so the
// requests below call through it without a check.
const CharCliWorldHost *s_host = &s_hostDefault;

}  // namespace

// Only the pointer is stored, so the host must outlive its use here. The result can be passed back
// later to restore the earlier host, as the test fixture does.
const CharCliWorldHost *CharCliSetWorldHost(const CharCliWorldHost *host) {
  const CharCliWorldHost *prev = s_host;
  s_host = host ? host : &s_hostDefault;
  return prev;
}

const CharCliWorldHost *CharCliWorldGetHost() {
  return s_host;
}

// The shift drops the low four bits and leaves the top four zero, so the complement always has its
// sign bit set. The code is therefore negative and cannot be mistaken for 0 or 1: status 0x35
// gives 3 and then -4.
int32_t CharCliDeadCode(uint32_t status) {
  return (int32_t)~(status >> 4);
}

// ---------------------------------------------------------------------------
// Without a guard

void CharCliAgentSetAiMode(uint32_t agent, uint32_t mode) {
  // Modes run from 0 to CHAR_AI_MODES - 1. The check comes before the builder is called, as in the
  // other requests that assert.
  ASSERT_MSG(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
  CharCliSendAgentSetAiMode(agent, mode);
}

void CharCliHeroSetTarget(uint32_t heroAgent, uint32_t target) {
  CharCliSendHeroSetTarget(heroAgent, target);
}

void CharCliHeroDropBundle(uint32_t agent) {
  CharCliSendHeroDropBundle(agent);
}

void CharCliHeroToggleSkill(uint32_t heroAgent, uint32_t hotKey) {
  // The hot key is a zero-based index, so CHAR_SKILL_HOTKEYS itself is already out of range.
  ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
  CharCliSendHeroToggleSkill(heroAgent, hotKey);
}

void CharCliObserveSelect(uint32_t id) {
  CharCliSendObserveSelect(id);
}

void CharCliEffectDrop(uint32_t value1, uint32_t value2) {
  CharCliSendEffectDrop(value1, value2);
}

void CharCliEffectDropOnAgent(uint32_t agent, uint32_t value) {
  CharCliSendEffectDropOnAgent(agent, value);
}

void CharCliCallTarget(uint32_t kind, uint32_t agent) {
  CharCliSendCallTarget(kind, agent);
}

void CharCliSkillMonitorRequest(uint32_t agent, uint32_t value) {
  CharCliSendSkillMonitorRequest(agent, value);
}

void CharCliWeaponSetSwap(uint32_t agent, uint32_t value1, uint32_t value2) {
  CharCliSendWeaponSetSwap(agent, value1, value2);
}

// Each knot is a pair of 32-bit integers, and knotCount counts pairs, not integers. The tests pass
// a null pointer with a count of 0.
void CharCliDrawMinimapPath(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]) {
  CharCliSendDrawMinimapPath(value, knotCount, knots);
}

// The 46 is the id of the message that goes out, as the tests check; the builder goes by another
// name.
void CharCliSendCommand46(uint32_t value) {
  CharCliSendGameViewValue(value);
}

void CharCliItemEquip(uint32_t item) {
  CharCliSendItemEquip(item);
}

void CharCliHeroItemEquip(uint32_t heroAgent, uint32_t item) {
  CharCliSendHeroItemEquip(heroAgent, item);
}

void CharCliWeaponSetSelect(uint32_t slot) {
  CharCliSendWeaponSetSelect(slot);
}

void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession) {
  CharCliSendSetSecondaryProfession(agent, profession);
}

void CharCliChangeTarget(uint32_t agent) {
  CharCliSendChangeTarget(agent);
}

void CharCliMapTravel(uint32_t value) {
  CharCliSendMapTravel(value);
}

void CharCliSendCommand67(uint32_t player) {
  CharCliSendPlayerAction(player);
}

void CharCliItemUnequip(uint32_t slot, uint32_t bag, uint32_t bagSlot) {
  CharCliSendItemUnequip(slot, bag, bagSlot);
}

void CharCliHeroItemUnequip(uint32_t heroAgent, uint32_t slot, uint32_t bag, uint32_t bagSlot) {
  CharCliSendHeroItemUnequip(heroAgent, slot, bag, bagSlot);
}

void CharCliRequestHairstyle(uint32_t packedAppearance) {
  CharCliSendRequestHairstyle(packedAppearance);
}

void CharCliSetEquipmentVisibility(uint32_t mask, uint32_t slot) {
  CharCliSendSetEquipmentVisibility(mask, slot);
}

void CharCliSetDisplayedTitle(uint32_t title) {
  CharCliSendSetDisplayedTitle(title);
}

void CharCliHideTitle() {
  CharCliSendHideTitle();
}

void CharCliSkillCaptureCancel() {
  CharCliSendSkillCaptureCancel();
}

void CharCliSkillCapture(uint32_t skill) {
  CharCliSendSkillCapture(skill);
}

void CharCliCharCreateRequest(uint32_t value1, uint32_t value2) {
  CharCliSendCharCreateRequest(value1, value2);
}

void CharCliVote(const char16_t *name, uint32_t vote) {
  // With CHAR_VOTES at 6, votes 0 to 5 are accepted.
  ASSERT_MSG(vote < CHAR_VOTES, "vote < CHAR_VOTES");
  CharCliSendVote(name, vote);
}

// ---------------------------------------------------------------------------
// By map kind

void CharCliHeroFlagMove(uint32_t heroAgent, const CharCliPosition &point) {
  // In any other map kind the request is dropped silently, as there is no result to tell the
  // caller.
  if (s_host->mapKind() == CHAR_MAP_KIND_EXPLORABLE)
    CharCliSendHeroFlagMove(heroAgent, point.x, point.y, point.plane);
}

void CharCliHeroFlagAll(const CharCliPosition &point) {
  if (s_host->mapKind() == CHAR_MAP_KIND_EXPLORABLE)
    CharCliSendHeroFlagAll(point.x, point.y, point.plane);
}

uint32_t CharCliUseItemSlot(uint32_t item) {
  // Read once, so the kind that is tested is also the one returned on refusal.
  uint32_t kind = s_host->mapKind();
  if (kind != CHAR_MAP_KIND_EXPLORABLE)
    return kind;
  // The second argument is fixed at 1 here; CharCliUseItemSlotEx lets the caller choose it but
  // returns no code.
  CharCliSendUseItemSlot(item, 1);
  return 0;
}

void CharCliUseItemSlotEx(uint32_t item, uint32_t value) {
  if (s_host->mapKind() == CHAR_MAP_KIND_EXPLORABLE)
    CharCliSendUseItemSlot(item, value);
}

uint32_t CharCliHeroAddToParty(uint32_t hero) {
  // The asserts come before the map kind is looked at, so a bad hero id is caught even where the
  // request would have been refused.
  ASSERT_MSG(hero < HEROES, "hero < HEROES");
  ASSERT_MSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
  uint32_t kind = s_host->mapKind();
  if (kind != CHAR_MAP_KIND_OUTPOST)
    return kind;
  CharCliSendHeroAddToParty(hero);
  return 0;
}

uint32_t CharCliHeroKickFromParty(uint32_t hero) {
  // The limit is inclusive, unlike the one for adding: HEROES itself may be kicked but not added.
  ASSERT_MSG(hero <= HEROES, "hero <= HEROES");
  ASSERT_MSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
  uint32_t kind = s_host->mapKind();
  if (kind != CHAR_MAP_KIND_OUTPOST)
    return kind;
  CharCliSendHeroKickFromParty(hero);
  return 0;
}

// ---------------------------------------------------------------------------
// Challenges

namespace {

// A linear search that relies on no ordering of the array. The pointer leads into the array
// itself, so do not keep it across changes to the array.
CharCliChallenge *FindChallenge(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->challengeSortArray.Count(); ++i) {
    if (c->challengeSortArray[i].id == id)
      return &c->challengeSortArray[i];
  }
  return nullptr;
}

}  // namespace

void CharCliChallengeSetActive(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  // Stored before the lookup, so an id that is not in the array still becomes active; it is then
  // handled like a challenge without a marker.
  c->activeChallenge = id;
  const CharCliChallenge *ch = FindChallenge(id);
  // A marker counts as missing only when both coordinates are infinite; one finite coordinate is
  // enough to go on.
  if (ch && (!std::isinf(ch->marker.x) || !std::isinf(ch->marker.y))) {
    uint32_t x, y;
    // The payload is made of 32-bit words, so the floats travel as their bit patterns: 2.5 becomes
    // 0x40200000, where a conversion would give 2.
    memcpy(&x, &ch->marker.x, 4);
    memcpy(&y, &ch->marker.y, 4);
    const uint32_t payload[7] = {id, x, y, ch->marker.plane, ch->marker.reserved, ch->map,
                                 ch->flags};
    s_host->broadcast(UI_MSG_CHAR_CHALLENGE_ACTIVE, payload, 7);
    // The flag means "no marker": false here, true in the other branch, where the UI is not told
    // either.
    CharCliSendChallengeSetActive(id, false);
  } else {
    CharCliSendChallengeSetActive(id, true);
  }
}

void CharCliChallengeClearActive() {
  // All bits set stands for no active challenge. It is stored before the broadcast, so a listener
  // that reads the context already sees it cleared.
  CharCliGetContext()->activeChallenge = (uint32_t)-1;
  s_host->broadcast(UI_MSG_CHAR_CHALLENGE_CLEARED, nullptr, 0);
  CharCliSendChallengeClearActive();
}

void CharCliChallengeAbandon(uint32_t id) {
  // The id must be in the local array; the server is asked only about challenges the client knows.
  ASSERT_MSG(FindChallenge(id), "context->challengeSortArray.Find(challenge)");
  CharCliSendChallengeAbandon(id);
}

void CharCliChallengeRequestDescription(uint32_t id) {
  ASSERT_MSG(FindChallenge(id), "context->challengeSortArray.Find(challenge)");
  CharCliSendChallengeRequestDescription(id);
}
