#include "yv/const/programmer/programmer_internal.h"

#include "base/rtl/random.h"
#include "yv/const/constskill.h"

using namespace ConstData;

namespace {

// Every deck holds these two.
const uint32_t s_commonSkill[] = {0, 2};

constexpr uint32_t DRAWS = 2 * arrsize(s_sealedDeck);

struct PickLists {
  const uint32_t *main;
  uint32_t mainCount;
  const uint32_t *oneOf[2];
  uint32_t oneOfCount[2];
};

// Deals up to n skills: one from each one-of list, the rest drawn from a
// pool of the one-of lists' other skills and the main list. The pool never
// holds more than the largest set, so it lives on the stack.
template <typename Sink>
void Pick(const PickLists &lists, uint32_t seed, uint32_t n, Sink deal) {
  if (!n)
    return;
  CRandomLcg random;
  random.Init(seed);
  uint32_t pool[256];
  uint32_t poolCount = 0;
  ASSERT(lists.oneOfCount[0] + lists.oneOfCount[1] + lists.mainCount <= arrsize(pool));
  for (uint32_t l = 0; l < 2; ++l) {
    const uint32_t count = lists.oneOfCount[l];
    if (!count)
      continue;
    const uint32_t chosen = random.Next() % count;
    // A deck too small for both one-of lists deals from the first only.
    if (n) {
      deal(lists.oneOf[l][chosen]);
      --n;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (i != chosen)
        pool[poolCount++] = lists.oneOf[l][i];
    }
  }
  for (uint32_t i = 0; i < lists.mainCount; ++i)
    pool[poolCount++] = lists.main[i];
  for (uint32_t taken = 0; taken < n && poolCount; ++taken) {
    const uint32_t r = random.Next() % poolCount;
    deal(pool[r]);
    --poolCount;
    for (uint32_t i = r; i < poolCount; ++i)
      pool[i] = pool[i + 1];
  }
}

PickLists PrimaryLists(const SealedDeckSet &set) {
  return {set.main, set.mainCount, {set.oneOf[0], set.oneOf[1]},
          {set.oneOfCount[0], set.oneOfCount[1]}};
}

PickLists SecondaryLists(const SealedDeckSet &set) {
  return {set.secondary, set.secondaryCount, {nullptr, nullptr}, {0, 0}};
}

// The seeds of the picks: one per profession for its primary picks, then
// one per profession for its secondary picks, in deal order.
void Draw(uint32_t seed, uint32_t draws[DRAWS]) {
  CRandomLcg random;
  random.Init(seed);
  for (uint32_t i = 0; i < DRAWS; ++i)
    draws[i] = random.Next();
}

const SealedDeckSet &Find(uint32_t profession, uint32_t *order) {
  for (uint32_t k = 0; k < arrsize(s_sealedDeck); ++k) {
    if (s_sealedDeck[k].profession == profession) {
      *order = k;
      return s_sealedDeck[k];
    }
  }
  ASSERT_ALWAYS("no sealed deck set for the profession");
}

void CheckProfession(uint32_t profession) {
  ASSERT(profession != CHAR_PROFESSION_NONE);
  ASSERT(profession < CHAR_PROFESSIONS);
}

}  // namespace

uint32_t ConstSealedDeckGetPrimaryCount(uint32_t deckSize, uint32_t profession) {
  CheckProfession(profession);
  uint32_t order;
  if (deckSize == SEALED_DECK_STANDARD_SIZE)
    return Find(profession, &order).primary20;
  return deckSize - deckSize / 4;
}

uint32_t ConstSealedDeckGetSecondaryCount(uint32_t deckSize, uint32_t profession) {
  CheckProfession(profession);
  uint32_t order;
  if (deckSize == SEALED_DECK_STANDARD_SIZE)
    return Find(profession, &order).secondary20;
  return deckSize / 4;
}

void ConstSealedDeckBuild(TArray<uint32_t> *deck, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool primaryOnly) {
  if (!seed)
    return;
  // The secondary seeds are drawn even when only primaries are dealt, so
  // that the primary picks stay the same.
  uint32_t draws[DRAWS];
  Draw(seed, draws);
  const auto deal = [deck](uint32_t skill) { deck->Add(skill); };
  for (uint32_t k = 0; k < arrsize(s_sealedDeck); ++k) {
    const SealedDeckSet &set = s_sealedDeck[k];
    if (profession != SEALED_DECK_ALL_PROFESSIONS && profession != set.profession)
      continue;
    const uint32_t primary = ConstSealedDeckGetPrimaryCount(deckSize, set.profession);
    const uint32_t secondary = ConstSealedDeckGetSecondaryCount(deckSize, set.profession);
    uint32_t fixed = 0;
    for (uint32_t skill : set.fixed) {
      if (skill != SKILLS) {
        deal(skill);
        ++fixed;
      }
    }
    // A small deck may hold fewer primaries than fixed skills.
    Pick(PrimaryLists(set), draws[k], primary > fixed ? primary - fixed : 0, deal);
    if (!primaryOnly)
      Pick(SecondaryLists(set), draws[arrsize(s_sealedDeck) + k], secondary, deal);
  }
  if (profession == SEALED_DECK_ALL_PROFESSIONS || profession == CHAR_PROFESSION_NONE) {
    for (uint32_t skill : s_commonSkill)
      deal(skill);
  }
}

uint32_t ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, uint32_t profession,
                                 bool secondary) {
  if (!seed)
    return 1;
  if (profession == CHAR_PROFESSION_NONE)
    return skill == s_commonSkill[0] || skill == s_commonSkill[1];
  CheckProfession(profession);
  uint32_t k;
  const SealedDeckSet &set = Find(profession, &k);
  uint32_t draws[DRAWS];
  Draw(seed, draws);
  bool found = false;
  const auto match = [skill, &found](uint32_t dealt) { found = found || dealt == skill; };
  if (secondary) {
    Pick(SecondaryLists(set), draws[arrsize(s_sealedDeck) + k], set.secondary20, match);
    return found;
  }
  uint32_t fixed = 0;
  for (uint32_t f : set.fixed) {
    if (f != SKILLS) {
      ++fixed;
      found = found || f == skill;
    }
  }
  if (!found)
    Pick(PrimaryLists(set), draws[k], set.primary20 - fixed, match);
  return found;
}

uint32_t ConstSealedDeckIsDeckMap(uint32_t mapId) {
  return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

uint32_t ConstSealedDeckIsOpenSkillMap(uint32_t mapId) {
  return mapId >= 721 && mapId <= 725;
}
