// Character animations and their sequences.
#include "yv/agentview/avseq.h"

#include <cmath>
#include <cstdarg>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "yv/agentview/avanim.h"
#include "yv/agentview/avmodel.h"
#include "engine/text/text.h"

namespace {

// N marks an empty sequence entry. P has the same value, so the lookups skip both alike.
constexpr uint32_t N = SEQ_NONE;
// Placeholders find nothing: those animations get their sequence from the caller.
constexpr uint32_t P = SEQ_NONE;

// The row number is the animation's identity: MovementAnimation and IdleAnimation return these
// numbers as literals, and cached answers are indexed by them. Inserting a row in the middle would
// shift the meaning of every later number.
const CharAnimationInfo s_animations[CHAR_ANIMATIONS] = {
    // base, alternate, priority, own class, sets, sets chain, keeps chain, play flags
    {0x33E48DF5, N, 0x000, false, 0, false, false, 0},          // 0 idle (status 0x4000)
    {0x33E48D3C, N, 0x000, false, 0, false, false, 0},          // 1 idle (status 0x2000)
    {0x33E46F23, N, 0x000, false, 0, false, false, 0},          // 2 idle
    {0x3712868A, N, 0x001, false, 0, false, true, 0},           // 3 combat idle
    {0x372F7BDC, N, 0x010, false, 0, false, false, 4},          // 4 fidget of 0
    {0x370D234D, 0x33E3FEA7, 0x010, false, 0, false, false, 4}, // 5 fidget of 1
    {0x33E46E31, N, 0x010, false, 0, false, false, 4},          // 6 fidget of 2
    {0x37128598, N, 0x011, false, 0, false, true, 4},           // 7 combat idle variant
    {0x31B7057B, N, 0x018, false, 0, false, false, 4},          // 8
    {0x372F7CCE, N, 0x018, false, 0, false, false, 4},          // 9
    {0x300025FB, N, 0x018, false, 0, false, false, 4},          // 10
    {0x370D243F, N, 0x018, false, 0, false, false, 4},          // 11
    {P, N, 0x020, false, 0x2, false, false, 4},                 // 12 emote, once
    {P, N, 0x020, false, 0x2, false, false, 0},                 // 13 emote, looped
    {0x3001CE8E, N, 0x030, false, 0, false, false, 4},          // 14
    {0x30022D0D, N, 0x030, false, 0, false, false, 4},          // 15 transformation
    {0x33BBD495, N, 0x030, false, 0, false, false, 4},          // 16 pose
    {0x365BE353, N, 0x040, false, 0x8, false, false, 0},        // 17 slow
    {0x337428C9, N, 0x040, false, 0x8, false, false, 0},        // 18 back
    {0x3712C1C2, N, 0x040, false, 0x8, false, false, 0},        // 19
    {0x372C6088, N, 0x040, false, 0x8, false, false, 0},        // 20
    {0x365BD0E4, N, 0x040, false, 0x8, false, false, 0},        // 21
    {0x37136D6F, N, 0x040, false, 0x8, false, false, 0},        // 22
    {0x372D0C35, N, 0x040, false, 0x8, false, false, 0},        // 23
    {0x365BEA51, N, 0x040, false, 0x8, false, false, 0},        // 24
    {0x304ED229, N, 0x040, false, 0x8, false, false, 0},        // 25
    {0x304FEF53, N, 0x040, false, 0x8, false, false, 0},        // 26
    {0x371386DC, N, 0x040, false, 0x8, false, false, 0},        // 27
    {0x372D25A2, N, 0x040, false, 0x8, false, false, 0},        // 28
    {0x35A3BF31, P, 0x040, false, 0x8, false, false, 0},        // 29 status 0x8
    {0x365BF223, 0x37316AC3, 0x040, false, 0x8, false, false, 0}, // 30 fastest
    {0x36FF1A97, N, 0x040, false, 0x8, false, false, 0},        // 31 turning +
    {0x304FEF10, N, 0x040, false, 0x8, false, false, 0},        // 32 turning -
    {0x35B1C59C, N, 0x050, false, 0, false, false, 4},          // 33 pick up
    {0x33D7112B, 0x300F0B66, 0x050, false, 0x400, false, false, 4}, // 34 resurrection
    {0x3712868A, N, 0x110, false, 0, true, false, 0},           // 35 attack end
    {0x30321B82, N, 0x110, false, 0x1, false, false, 0},        // 36
    {0x3158BD67, N, 0x110, false, 0x1, false, false, 0},        // 37
    {0x36557AF2, N, 0x110, false, 0x1, false, false, 0},        // 38
    {0x3719E6E0, N, 0x110, false, 0x1, false, false, 0},        // 39
    {0x305EA15B, N, 0x110, false, 0, false, false, 0},          // 40 channel
    {0x337C96C1, N, 0x120, false, 0, true, false, 4},           // 41 attack
    {0x3001DCFE, N, 0x120, false, 0, true, false, 4},           // 42 marked
    {0x3011E7B1, N, 0x120, false, 0, true, false, 4},           // 43 with value
    {0x34D2901F, N, 0x120, true, 0, true, false, 4},            // 44 alternate swing
    {P, N, 0x120, false, 0, false, false, 4},                   // 45 skill attack
    {0x34249693, N, 0x120, false, 0x1, false, false, 4},        // 46
    {0x35621277, N, 0x120, false, 0x1, false, false, 4},        // 47
    {0x30398267, N, 0x120, false, 0x1, false, false, 4},        // 48
    {0x3160244C, N, 0x120, false, 0x1, false, false, 4},        // 49
    {0x305009BE, N, 0x120, false, 0x1, false, false, 4},        // 50
    {0x3176ABA3, N, 0x120, false, 0x1, false, false, 4},        // 51
    {0x37306E37, 0x30500FF1, 0x120, false, 0x1, false, false, 4}, // 52
    {0x338019B5, N, 0x180, false, 0, false, false, 4},          // 53 flinch
    {0x36738A6D, N, 0x180, false, 0, false, false, 4},          // 54 flinch (0x4000)
    {0x338019B5, 0x36D2D133, 0x200, false, 0x410, false, false, 4}, // 55
    {0x3001EFF5, N, 0x201, false, 0x410, false, false, 4},      // 56 knocked down
    {0x33E47BF0, N, 0x200, false, 0x410, false, false, 0},      // 57 lying
    {0x33D7112B, 0x300F0B66, 0x201, false, 0x410, false, false, 4}, // 58 getting up
    {P, N, 0x300, false, 0, false, false, 4},                   // 59 custom, once
    {P, N, 0x300, false, 0, false, false, 0},                   // 60 custom, looped
    {0x30213BC4, N, 0x500, false, 0, false, false, 7},          // 61 dead
    {0x30213BC4, N, 0x500, false, 0x400, false, false, 4},      // 62 dying
};

// Each row holds the letter, the digit SequenceLetterDigit gives for it, and eight classes in
// order of preference. The first preference is the row's own index, which a search limited to the
// own class relies on. Classes 6, 10 and 11 appear in no other row's list, so other classes reach
// them only in the second pass of SearchClasses.
const CharWeaponClass s_weaponClasses[CHAR_WEAPON_CLASSES] = {
    {'u', 19, {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', 17, {1, 9, 5, 0, 3, 4, 8, 7}},
    {'w', 20, {2, 1, 9, 5, 0, 3, 4, 7}},  {'h', 7, {3, 4, 2, 1, 9, 0, 8, 7}},
    {'b', 1, {4, 1, 2, 9, 0, 3, 8, 7}},   {'t', 18, {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', 14, {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', 16, {7, 1, 2, 8, 9, 0, 4, 3}},
    {'c', 2, {8, 7, 1, 2, 9, 0, 3, 4}},   {'d', 3, {9, 1, 2, 5, 0, 3, 8, 4}},
    {'y', 22, {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', 0, {11, 5, 1, 8, 2, 7, 3, 9}},
};

// The two fallbacks serve the lookup in this file; model is the separate substitute handed to the
// model code, or SEQ_NONE for no pair.
struct SeqFallbackRow {
  uint32_t base;
  uint32_t fallback[2];
  uint32_t model;
};

constexpr uint32_t M = 0x9F04883F;

// Fallbacks are not followed from row to row: a lookup uses the row of the base it started with.
// 0x33E46F23 and 0x3712868A name each other, so following them would never end. Each base may have
// one row, because the hash would never reach a second.
const SeqFallbackRow s_fallbackRows[] = {
    {0x337C96C1, {0x3712868A, N}, M},          {0x34D2901F, {0x337C96C1, 0x3712868A}, M},
    {0x30213BC4, {0x3001EFF5, N}, M},          {0x3001DCFE, {0x337C96C1, 0x3712868A}, M},
    {0x33E47BF0, {N, N}, N},                   {0x3001EFF5, {0x338019B5, N}, M},
    {0x37128598, {0x3712868A, 0x33E46F23}, N}, {0x33E46E31, {0x33E46F23, N}, N},
    {0x370D234D, {0x33E48D3C, N}, N},          {0x372F7BDC, {0x33E48DF5, N}, N},
    {0x30022D0D, {0x3001CE8E, N}, N},          {0x3001CE8E, {0x3001EFF5, N}, M},
    {0x3011E7B1, {0x337C96C1, N}, M},          {0x35B1C59C, {0x33E46F23, N}, N},
    {0x365BD0E4, {0x365BEA51, 0x365BE353}, M}, {0x37136D6F, {0x371386DC, 0x365BEA51}, M},
    {0x372D0C35, {0x372D25A2, 0x365BEA51}, M}, {0x35A3BF31, {0x365BE353, 0x365BEA51}, M},
    {0x365BEA51, {0x37316AC3, 0x365BE353}, M}, {0x371386DC, {0x365BEA51, 0x365BE353}, M},
    {0x372D25A2, {0x365BEA51, 0x365BE353}, M}, {0x304ED229, {0x365BEA51, 0x365BE353}, M},
    {0x304FEF53, {0x365BEA51, 0x365BE353}, M}, {0x37316AC3, {0x365BEA51, 0x365BE353}, M},
    {0x300025FB, {0x33E46F23, N}, N},          {0x33E48D3C, {0x33E46F23, N}, N},
    {0x305EA15B, {0x30321B82, 0x3158BD67}, M}, {0x34249693, {0x35731EB7, 0x305009BE}, M},
    {0x30398267, {0x305009BE, 0x337C96C1}, M}, {0x3160244C, {0x30398267, 0x305009BE}, M},
    {0x305009BE, {0x3176ABA3, 0x337C96C1}, M}, {0x3176ABA3, {0x305009BE, 0x337C96C1}, M},
    {0x3869A0D8, {0x3712868A, N}, N},          {0x37306E37, {0x305009BE, 0x337C96C1}, M},
    {0x30500FF1, {0x37306E37, 0x337C96C1}, M}, {0x35621277, {0x35731EB7, 0x305009BE}, M},
    {0x30321B82, {0x3158BD67, 0x3712868A}, M}, {0x3158BD67, {0x30321B82, 0x3712868A}, M},
    {0x36557AF2, {0x30321B82, 0x3158BD67}, M}, {0x3719E6E0, {0x30321B82, 0x33E46F23}, M},
    {0x300F0B66, {0x3712868A, N}, N},          {0x3712868A, {0x33E46F23, N}, N},
    {0x33D7112B, {0x300F0B66, 0x3712868A}, N}, {0x33E46F23, {0x3712868A, N}, N},
    {0x370D243F, {0x33D7112B, N}, N},          {0x372F7CCE, {0x370D243F, N}, N},
    {0x338019B5, {N, N}, N},                   {0x36FF1A97, {0x304FEF10, 0x33E46F23}, M},
    {0x304FEF10, {0x36FF1A97, 0x33E46F23}, M}, {0x33E48DF5, {0x33E48D3C, 0x33E46F23}, N},
    {0x36738A6D, {0x338019B5, N}, N},          {0x31B7057B, {0x300025FB, 0x33E46F23}, N},
    {0x33BBD495, {0x300F0B66, 0x305009BE}, M}, {0x337428C9, {0x365BE353, N}, M},
    {0x3712C1C2, {0x365BE353, N}, M},          {0x372C6088, {0x365BE353, N}, M},
    {0x365BE353, {0x365BEA51, 0x337428C9}, M},
};
constexpr uint32_t FALLBACK_ROWS = sizeof(s_fallbackRows) / sizeof(s_fallbackRows[0]);
// Changing the table means changing this number too, and checking the hash: row numbers must fit a
// uint8_t, and some of the 128 slots must stay free, because a free slot is what ends a probe.
static_assert(FALLBACK_ROWS == 57);

// Open addressing over the bases: twice the next power of two above the
// row count, linear probing, SEQ_NONE marks a free slot.
constexpr uint32_t FALLBACK_SLOTS = 128;

// The two arrays run in parallel. A row entry means something only where its key is not SEQ_NONE.
struct SeqFallbackHash {
  uint32_t key[FALLBACK_SLOTS];
  uint8_t row[FALLBACK_SLOTS];

  // Each step can be undone (xor with a right shift, multiplication by an odd number), so
  // different bases give different results and collisions arise only when the mask cuts them to 7
  // bits.
  static uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
  }

  SeqFallbackHash() {
    for (uint32_t i = 0; i < FALLBACK_SLOTS; ++i)
      key[i] = SEQ_NONE;
    for (uint32_t r = 0; r < FALLBACK_ROWS; ++r) {
      // Masking works as a remainder because the slot count is a power of two. If the slot is
      // taken, the row goes into the next free one, wrapping from 127 to 0.
      uint32_t slot = Mix(s_fallbackRows[r].base) & (FALLBACK_SLOTS - 1);
      while (key[slot] != SEQ_NONE)
        slot = (slot + 1) & (FALLBACK_SLOTS - 1);
      key[slot] = s_fallbackRows[r].base;
      row[slot] = (uint8_t)r;
    }
  }

  const SeqFallbackRow *Find(uint32_t base) const {
    uint32_t slot = Mix(base) & (FALLBACK_SLOTS - 1);
    // A free slot proves the base is absent: insertion would have used it, and entries are never
    // removed.
    while (key[slot] != SEQ_NONE) {
      if (key[slot] == base)
        return &s_fallbackRows[row[slot]];
      slot = (slot + 1) & (FALLBACK_SLOTS - 1);
    }
    return nullptr;
  }
};

// Built on the first call and kept for the rest of the program.
const SeqFallbackHash &FallbackHash() {
  static const SeqFallbackHash s_hash;
  return s_hash;
}

// The first run with the id, by binary search over the ascending runs.
int32_t FindRun(const TArray<AvAnimRun> &runs, uint32_t id) {
  // Narrows to the first run whose id is not below the wanted one. For ids 10, 20, 20, 30 and the
  // wanted id 20, lo and hi go from 0,4 to 0,2 to 0,1 to 1,1, so run 1 is found.
  uint32_t lo = 0;
  uint32_t hi = runs.Count();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (runs[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo equals the count when every id is smaller or the list is empty, so the bound is tested
  // before the element is read.
  return lo < runs.Count() && runs[lo].id == id ? (int32_t)lo : -1;
}

// Tries the first n preferred classes, then, unless n is 1, the remaining ones in table order. For
// class 4 with n = 8 the letters are b, s, w, d, u, h, c, r and then t, p, y, a. Returns a run
// index, or -1.
int32_t SearchClasses(const AvAnimData *data, uint32_t base, uint32_t weaponClass, uint32_t n) {
  bool tried[CHAR_WEAPON_CLASSES] = {};
  const CharWeaponClass &own = s_weaponClasses[weaponClass];
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = own.preference[i];
    tried[c] = true;
    int32_t run = FindRun(data->runs, SequenceIdMake(base, s_weaponClasses[c].letter));
    if (run >= 0)
      return run;
  }
  if (n <= 1)
    return -1;
  for (uint32_t c = 0; c < CHAR_WEAPON_CLASSES; ++c) {
    if (tried[c])
      continue;
    int32_t run = FindRun(data->runs, SequenceIdMake(base, s_weaponClasses[c].letter));
    if (run >= 0)
      return run;
  }
  return -1;
}

}  // namespace

const uint32_t POSE_SEQUENCE[6] = {0, 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74,
                                   0x34EEBC0B};

const CharAnimationInfo &CharAnimationGet(uint32_t animation) {
  ASSERT(animation < CHAR_ANIMATIONS);
  return s_animations[animation];
}

const CharWeaponClass &CharWeaponClassGet(uint32_t weaponClass) {
  ASSERT(weaponClass < CHAR_WEAPON_CLASSES);
  return s_weaponClasses[weaponClass];
}

// Maps a letter to a digit from 0 to 22, so that it fits below the factor 23 in SequenceIdMake.
// Three pairs share a digit: j and k give 9, q and v give 15, x and z give 21. For example, v is
// 21 - 1 - 1 - 4 = 15.
uint32_t SequenceLetterDigit(char c) {
  ASSERT(c >= 'a' && c <= 'z');
  return (uint32_t)(c - 'a') - (c >= 'k') - (c >= 'v') - 4 * (c == 'v') - (c >= 'z') - (c == 'z');
}

// Unsigned arithmetic wraps at 32 bits, and the ids depend on that. Base 0x33E46F23 with letter a
// gives 0x8985FC25, and with h, whose digit is 7, 0x8985FC2C.
uint32_t SequenceIdMake(uint32_t base, char letter) {
  return 23u * base + SequenceLetterDigit(letter) + 0xE0000000u;
}

// Attempt 0 is the base itself and later attempts read its row. For 0x37128598 the sequence is
// 0x37128598, 0x3712868A, 0x33E46F23. A base without a row gives SEQ_NONE from attempt 1 on.
uint32_t SequenceFallback(uint32_t base, uint32_t attempt) {
  ASSERT(attempt <= SEQ_FALLBACKS);
  if (attempt == 0)
    return base;
  const SeqFallbackRow *row = FallbackHash().Find(base);
  return row ? row->fallback[attempt - 1] : SEQ_NONE;
}

// Adds one pair per letter for each row that has a model substitute. The classes r, c, y and a get
// no pairs. The substitute goes in as it stands in the row, without a letter worked into it.
void SequenceBuildModelFallbacks(TArray<ModelSequenceFallback> *pairs) {
  static const char LETTERS[] = "bhwsutpd";
  for (const SeqFallbackRow &row : s_fallbackRows) {
    if (row.model == SEQ_NONE)
      continue;
    for (const char *l = LETTERS; *l; ++l)
      pairs->Add(ModelSequenceFallback{SequenceIdMake(row.base, *l), row.model});
  }
}

void SequenceRegisterModelFallbacks() {
  static bool s_registered;
  // Later calls do nothing, so callers need not track whether the pairs were already handed over.
  if (s_registered)
    return;
  s_registered = true;
  TArray<ModelSequenceFallback> pairs;
  SequenceBuildModelFallbacks(&pairs);
  ModelSetSequenceFallbacks(pairs.Count(), pairs.Ptr());
}

// Finds the run of sequences for an animation and weapon class, then picks one sequence from it.
// The search result, including a failure, is cached in data->answers, so it holds only while
// data->runs stays unchanged.
bool FindAnimationSequence(AvAnimData *data, uint32_t weaponClass, uint32_t animation,
                           uint32_t *sequenceId, int32_t *sequenceIndex) {
  ASSERT(animation < CHAR_ANIMATIONS);
  ASSERT(weaponClass < CHAR_WEAPON_CLASSES);
  // One slot per pair, with the weapon classes adjacent: class 4 and animation 41 use slot 4 + 12
  // * 41 = 496. It is a reference, so the assignment after the search fills the cache.
  uint16_t &slot = data->answers[weaponClass + CHAR_WEAPON_CLASSES * animation];
  int32_t run = -1;
  if (slot == AV_ANIM_ABSENT) {
    run = -1;
  } else if (slot != AV_ANIM_UNKNOWN) {
    run = AvAnimSlotRun(slot);
  } else {
    const CharAnimationInfo &info = s_animations[animation];
    const uint32_t bases[2] = {info.base, info.alternate};
    // The base and its fallbacks are exhausted before the alternate is tried. Animation 5 tries
    // 0x370D234D, then 0x33E48D3C, and only then 0x33E3FEA7.
    for (uint32_t b = 0; b < 2 && run < 0; ++b) {
      if (bases[b] == SEQ_NONE)
        continue;
      for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS && run < 0; ++attempt) {
        uint32_t base = SequenceFallback(bases[b], attempt);
        if (base == SEQ_NONE)
          continue;
        // The own-class limit covers the first attempt only. Animation 44 looks for 0x34D2901F in
        // its own class, then for 0x337C96C1 in all classes. Without the limit, another weapon's
        // swing would be preferred to the fallback.
        uint32_t n = attempt == 0 && info.ownClassOnly ? 1 : 8;
        run = SearchClasses(data, base, weaponClass, n);
      }
    }
    slot = run < 0 ? (uint16_t)AV_ANIM_ABSENT : (uint16_t)AvAnimRunSlot((uint32_t)run);
  }
  // On failure the index is 0, which is also a possible sequence index, so callers must go by the
  // return value or the id.
  if (run < 0) {
    *sequenceId = SEQ_NONE;
    *sequenceIndex = 0;
    return false;
  }
  // The cache holds the run, not the sequence, so repeated calls can still vary. A run with first
  // 10 and count 3 yields 10, 11 or 12; a run of one draws no random number.
  const AvAnimRun &r = data->runs[(uint32_t)run];
  *sequenceId = r.id;
  *sequenceIndex = (int32_t)(r.count >= 2 ? r.first + RandomUnsigned() % r.count : r.first);
  return true;
}

// Variants count from 1 and wrap, while 0 asks for a random one. With first 10 and count 3,
// variant 1 gives 10, variant 3 gives 12 and variant 4 gives 10 again.
int32_t PickVariant(HModel model, uint32_t sequenceId, uint32_t variant) {
  uint32_t count = 0;
  uint32_t first = 0;
  AvModel().findSequence(model, sequenceId, &count, &first);
  if (count == 0)
    return SEQ_INDEX_UNDEFINED;
  if (count == 1)
    return (int32_t)first;
  if (variant > 0)
    return (int32_t)(first + (variant - 1) % count);
  return (int32_t)(first + RandomUnsigned() % count);
}

// Returns the time of the first listed event with the key. Infinity stands for no such event, so
// the result compares later than any finite time.
float SequenceEventTime(HModel model, int32_t sequenceIndex, uint32_t key) {
  if (sequenceIndex == SEQ_INDEX_UNDEFINED)
    return std::numeric_limits<float>::infinity();
  TArray<AvModelEvent> events;
  AvModel().getSequenceEvents(model, (uint32_t)sequenceIndex, &events);
  for (uint32_t i = 0; i < events.Count(); ++i)
    if (events[i].id == key)
      return events[i].time;
  return std::numeric_limits<float>::infinity();
}

// An undefined sequence counts as lasting 1, not 0, which keeps the result usable as a divisor.
float SequenceLength(HModel model, int32_t sequenceIndex) {
  if (sequenceIndex == SEQ_INDEX_UNDEFINED)
    return 1.0f;
  AvModelSequenceInfo info = {};
  AvModel().getSequenceInfo(model, (uint32_t)sequenceIndex, &info);
  return info.duration;
}

// Clears what the old animation had set, then sets what the new one needs; setting comes last so
// that shared bits survive. From 56 to 57 the bits 0x410 are cleared and set again. The attack
// chain bit goes unless the new animation keeps it, as 3 does, or sets it, as 35 does.
uint32_t AnimFlagsChange(uint32_t animFlags, uint32_t from, uint32_t to) {
  const CharAnimationInfo &next = CharAnimationGet(to);
  uint32_t set = next.sets | (next.setsChain ? (uint32_t)CHAR_ANIM_ATTACK_CHAIN : 0u);
  // CharAnimationGet asserts on its range, so having no previous animation must be handled before
  // the call.
  uint32_t cleared = from == CHAR_ANIMATION_NONE ? 0 : CharAnimationGet(from).sets;
  if (!next.keepsChain)
    cleared |= CHAR_ANIM_ATTACK_CHAIN;
  return (animFlags & ~cleared) | set;
}

// Divides the circle around the facing into eight sectors of 45 degrees, 0 being straight ahead
// and 4 straight back. Both vectors must have length 1, because d is compared with cosines.
uint32_t MovementSector(const float u[2], const float f[2]) {
  const float COS_22_5 = 0.92388f;
  const float COS_67_5 = 0.382683f;
  float d = u[0] * f[0] + u[1] * f[1];
  if (d > COS_22_5)
    return 0;
  if (d < -COS_22_5)
    return 4;
  // The cross product tells the two sides apart, which the cosine cannot. With f = (1, 0), u = (0,
  // 1) gives 1 and sector 6, while u = (0, -1) gives -1 and sector 2.
  bool positive = u[1] * f[0] - f[1] * u[0] >= 0;
  if (d > COS_67_5)
    return positive ? 7 : 1;
  if (d > -COS_67_5)
    return positive ? 6 : 2;
  return positive ? 5 : 3;
}

// The row comes from status and speed, the column from MovementSector. Velocity (0, 200) with
// facing (1, 0), no status bit and no combat stance has speed2 40,000, hence row 3, sector 6 and
// animation 25.
uint32_t MovementAnimation(const CharMoveState &s) {
  static const uint8_t TABLE[5][8] = {
      {29, 29, 29, 20, 18, 19, 29, 29},  // status 0x8
      {30, 30, 26, 20, 18, 19, 25, 30},  // player, fastest
      {21, 23, 26, 20, 18, 19, 25, 22},  // fast, combat stance
      {24, 28, 26, 20, 18, 19, 25, 27},  // fast
      {17, 17, 17, 20, 18, 19, 17, 17},  // slow
  };
  float speed2 = s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1];
  // Standing still is settled first, since the division by speed below would fail on zero. If both
  // turn bits are set, 0x2000 wins.
  if (speed2 == 0) {
    if (s.turnFlags & 0x2000)
      return 31;
    if (s.turnFlags & 0x4000)
      return 32;
    return CHAR_ANIMATION_NONE;
  }
  float speed = std::sqrt(speed2);
  const float u[2] = {s.velocity[0] / speed, s.velocity[1] / speed};
  uint32_t sector = MovementSector(u, s.facing);
  uint32_t row;
  // The order of the tests matters: status 0x8 overrides speed, and a player at 315 or more
  // (99,225 is 315 squared) ignores the combat stance. Other characters at that speed fall to the
  // next test, whose limit is 150 squared.
  if (s.status & 0x8)
    row = 0;
  else if (s.player && speed2 >= 99225.0f)
    row = 1;
  else if (speed2 >= 22500.0f)
    row = s.combatStance ? 2 : 3;
  else
    row = 4;
  return TABLE[row][sector];
}

// The tests run in order of precedence: dead, then status 0x4000, then 0x2000. The random numbers
// are passed in, so the result depends on the arguments alone.
uint32_t IdleAnimation(const CharIdleState &s, uint32_t random1, uint32_t random2) {
  if (s.dead)
    return 61;
  if (s.status & 0x4000)
    return 0;
  if (s.status & 0x2000)
    return 1;
  // Outside the combat stance, a character with a fidget class gets here for one in four values of
  // random1. Of the eight values of random2 & 7, five choose animation 7 and three choose 3.
  if (s.combatStance || (s.fidgetClass && (random1 & 3) == 3))
    return (random2 & 7) < 5 ? 7 : 3;
  return 2;
}

// Corrects by one turn at most, so the input must lie within three times PI of zero to end up in
// range. An angle of 4 becomes about -2.283; exactly PI stays as it is.
float WrapAngle(float angle) {
  const float PI = 3.14159265358979f;
  if (angle > PI)
    return angle - 2 * PI;
  if (angle < -PI)
    return angle + 2 * PI;
  return angle;
}

void AvSeqLog(int32_t severity, const char16_t *format, ...) {
  char16_t line[256];
  va_list args;
  va_start(args, format);
  StrPrintfV(line, 256, format, args);
  va_end(args);
  // The finished line is passed as an argument, not as the format, so percent signs in it are
  // printed and not interpreted.
  LogMsg(severity, u"%s", line);
}

namespace {

// Lines waiting for their text to be decoded, by slot.
struct PendingCharLog {
  bool used;
  int32_t severity;
  char16_t line[256];
};
// Waiting lines are known by index, which stays valid when the array grows, as a pointer to an
// element might not.
TArray<PendingCharLog> s_pendingLogs;
constexpr uint32_t TEXT_CHAR_LOG = 1864;

void CharLogDecoded(uint32_t slot, const char16_t *text) {
  // Ignores a slot that does not exist or has already been logged, so a repeated answer prints
  // nothing.
  if (slot >= s_pendingLogs.Count() || !s_pendingLogs[slot].used)
    return;
  PendingCharLog &pending = s_pendingLogs[slot];
  pending.used = false;
  // A language without the prefix text still logs the line itself.
  LogMsg(pending.severity, u"%s", text && text[0] ? text : pending.line);
}

}  // namespace

void AvSeqCharLog(const char16_t *name, int32_t severity, const char16_t *format, ...) {
  char16_t line[256];
  va_list args;
  va_start(args, format);
  StrPrintfV(line, 256, format, args);
  va_end(args);
  // The name goes in front through the prefix text, which needs a coded
  // name and the thread's text module.
  if (!TextValidateCoded(name) || !PropContextGetSlot(PROP_SLOT_TEXT)) {
    // Without the prefix text the line is logged at once and the name is left out.
    LogMsg(severity, u"%s", line);
    return;
  }
  // The line is embedded in coded text as a literal argument, so units below STRING_CHAR_FIRST are
  // replaced by spaces first. The length does not change.
  for (char16_t *c = line; *c; ++c)
    if (*c < STRING_CHAR_FIRST)
      *c = u' ';
  // Reuses the first free slot and grows by one when none is free, so the array gets no longer
  // than the largest number of lines that waited at once.
  uint32_t slot = 0;
  while (slot < s_pendingLogs.Count() && s_pendingLogs[slot].used)
    ++slot;
  if (slot == s_pendingLogs.Count())
    s_pendingLogs.Grow(1);
  PendingCharLog &pending = s_pendingLogs[slot];
  pending.used = true;
  pending.severity = severity;
  // The local buffer is gone once this function returns, so the waiting entry needs its own copy.
  StrCopy(pending.line, line, 256);
  const char16_t *coded =
      TextEncodeIdArgs(TEXT_CHAR_LOG, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_LITERAL_FIRST, line, 0);
  // The slot is filled in completely before this call, so the callback finds its line even if it
  // runs before TextDecode returns.
  TextDecode(coded, CharLogDecoded, slot);
}
