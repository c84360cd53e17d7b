// The skill texts and rules every skill display shares.
#include "yv/ui/game/gmskhelpers.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmskhelpers_internal.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

// Turns skill records into display text and decides where, by whom and on what target a skill may
// be used. Callers pass a skill id, which SkillOf checks against the table; functions ending in Of
// take the record itself. A description is put together from three scaled values, a requirement
// and a type line, and the type line comes from tables indexed by type and flags. Bad data is
// logged and replaced by an empty, missing or nearest text, so these lookups do not stop the
// program; the hot key function instead asserts its arguments.
constexpr uint32_t SKILLFLAG_TOUCH = 0x2;
constexpr uint32_t SKILLFLAG_ELITE = 0x4;
constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;
// Two bits tested together: either one alone keeps the skill out of such a map.
constexpr uint32_t SKILLFLAG_NOT_IN_SEALED_MAPS = 0x80000 | 0x2000000;
constexpr uint32_t SKILLFLAG_LINK_IN_DECKS = 0x400000;
constexpr uint32_t SKILLFLAG_ALT_TYPE_LINE = 0x800000;
constexpr uint32_t MAP_FLAG_SEALED_RULES = 0x40000;
constexpr uint32_t MAP_WORD_ELITE_RULE = 13;

constexpr uint32_t PREF_FLAG_CONCISE = 50;
constexpr uint32_t PREF_VALUE_SEALED_SEED = 34;

constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_NUMBER_RANGE = 859;
constexpr uint32_t TEXT_WITH_TYPE = 876;
constexpr uint32_t TEXT_WITHOUT_TYPE = 877;
constexpr uint32_t TEXT_NEEDS_ATTRIBUTE = 878;
constexpr uint32_t TEXT_NEEDS_TITLE = 97702;

constexpr uint32_t TITLE_GLOBAL = 40;
constexpr uint32_t RANK_MAX = 15;
// Upper end of a displayed range for skills without a title. Skills tied to a title use RANK_MAX,
// which also caps the rank a title tier can give.
constexpr uint32_t RANK_MAX_ATTRIBUTE = 12;

// ---- Type lines ------------------------------------------------------------------

// 0: the type does not allow the flag.
struct TypeLine {
  // The key of the row: a skill type in TYPE_LINES, a weapon compatibility word in ATTACK_LINES.
  // LineFor does not read it, so AttackLine's temporary row leaves it 0.
  uint32_t type;
  uint32_t plain, elite, half, eliteHalf, touch, eliteTouch;
};
// Types 14 and 22 are missing because AttackLine and GlobalLine choose their texts, and 17 and 18
// because they show no type line. Any other type without a row is logged and gets the missing
// text.
const TypeLine TYPE_LINES[] = {
    {1, 34036, 0, 0, 0, 0, 0},
    {2, 931, 0, 0, 0, 0, 0},
    {3, 956, 957, 0, 0, 0, 0},
    {4, 948, 949, 64890, 71977, 64891, 64889},
    {5, 946, 947, 64887, 71976, 64888, 64886},
    {6, 950, 951, 0, 0, 950, 951},  // 92313 / 92312 with the alternative flag
    {7, 936, 937, 82819, 82818, 64885, 64884},
    {8, 940, 941, 0, 0, 0, 0},
    {9, 32224, 32225, 0, 0, 0, 0},
    {10, 960, 961, 71979, 71978, 64895, 64894},
    {11, 32222, 32223, 0, 0, 0, 0},
    {12, 952, 953, 0, 0, 0, 0},
    {13, 52243, 0, 0, 0, 0, 0},
    {15, 944, 945, 0, 0, 0, 0},
    {16, 942, 943, 0, 0, 0, 0},
    {19, 923, 924, 0, 0, 0, 0},
    {20, 938, 939, 0, 0, 0, 0},
    {21, 958, 959, 0, 0, 0, 0},
    {23, 32219, 0, 0, 0, 0, 0},
    {24, 32220, 32221, 0, 0, 0, 0},
    {25, 954, 955, 0, 0, 0, 0},
    {26, 38863, 39729, 0, 0, 0, 0},
    {27, 36382, 36383, 0, 0, 0, 0},
    {28, 18450, 18451, 0, 0, 0, 0},
    {29, 51773, 0, 0, 0, 0, 0},
};

// Attack skills that provide no combo, by weapon compatibility.
const TypeLine ATTACK_LINES[] = {
    {0x01, 913, 914, 0, 0, 0, 0},         {0x02, 915, 916, 64883, 71973, 0, 0},
    {0x10, 917, 918, 0, 0, 0, 0},         {0x20, 36630, 36631, 0, 0, 0, 0},
    {0x40, 36632, 36633, 0, 0, 71975, 71974}, {0x46, 40705, 40706, 0, 0, 0, 0},
    {0x80, 921, 922, 0, 0, 0, 0},         {0xB9, 919, 920, 0, 0, 0, 0},
    {0xFF, 911, 912, 0, 0, 0, 0},
};

// The column of a line for the flags. Skills come from the tables and from
// the server, so a flag the line has no text for is logged and left out: the
// line shown is the nearest one the type has, down to the plain one.
uint32_t LineFor(const TypeLine &line, uint32_t flags, uint32_t skillId) {
  bool elite = flags & SKILLFLAG_ELITE, half = flags & SKILLFLAG_HALF_RANGE,
       touch = flags & SKILLFLAG_TOUCH;
  // The table has no column for both at once, so both are dropped rather than one being preferred.
  if (half && touch) {
    LogMsgA(2, "Skill %u is both half range and touch; its type line shows neither.", skillId);
    half = touch = false;
  }
  // Elite is settled before the column is chosen, so an elite skill of type 13, which has only a
  // plain line, ends at 52243.
  if (elite && !line.elite) {
    LogMsgA(2, "Skill %u is elite but its type has no elite line.", skillId);
    elite = false;
  }
  if (half && !line.half) {
    LogMsgA(2, "Skill %u is half range but its type has no half range line.", skillId);
    half = false;
  }
  if (touch && !line.touch) {
    LogMsgA(2, "Skill %u is touch but its type has no touch line.", skillId);
    touch = false;
  }
  // Half range or touch selects a pair and elite selects within it: type 5 with elite and half
  // range gives 71976.
  uint32_t id = half ? (elite ? line.eliteHalf : line.half)
                : touch ? (elite ? line.eliteTouch : line.touch)
                        : 0;
  // Reached with 0 when neither half range nor touch is left, so the line is simply elite or
  // plain.
  if (!id)
    id = elite ? line.elite : line.plain;
  return id;
}

// Picks the text for an attack skill from its weapon compatibility and the combo state it
// provides, then leaves the flags to LineFor.
uint32_t AttackLine(const ConstSkill &s, uint32_t flags) {
  const uint32_t compat = s.flagWords[4];
  const uint32_t combo = s.uiValues[0];
  if (!combo) {
    // The compatibility word is compared as a whole and not bit by bit: 0x46 has its own row,
    // while 0x03 matches nothing even though 0x01 and 0x02 do.
    for (const TypeLine &line : ATTACK_LINES)
      if (line.type == compat)
        return LineFor(line, flags, s.id);
    LogMsgA(2, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
            compat, s.id);
    return GM_SKILL_TEXT_MISSING;
  }
  uint32_t base = 0;
  if (compat == 0x08 && combo <= 3) {
    // Entry 0 only fills the gap, since a combo of 0 has returned above. States 1, 2 and 3 give
    // 927, 929 and 925.
    static const uint32_t BY_COMBO[4] = {0, 927, 929, 925};
    base = BY_COMBO[combo];
  } else if (compat == 0xB9 && combo <= 3) {
    base = 919;
  }
  if (!base) {
    LogMsgA(2,
            "There is no string to describe an attack skill that provides combo state %u and has "
            "attackCompat flags of 0x%04x. (skill %u)",
            combo, compat, s.id);
    return GM_SKILL_TEXT_MISSING;
  }
  // The elite text follows its plain one directly, so 927 pairs with 928. The zero columns make
  // LineFor log and drop half range and touch.
  return LineFor({0, base, base + 1, 0, 0, 0, 0}, flags, s.id);
}

uint32_t GlobalLine(const ConstSkill &s, uint32_t flags) {
  // Global skills have no touch or half range lines.
  if (flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE))
    LogMsgA(2, "Skill %u is a global skill with touch or half range; its type line shows neither.",
            s.id);
  // The title is tested before the profession, so a skill with title 40 gets 73526 even if its
  // profession is 2 or 8.
  uint32_t base = s.title == TITLE_GLOBAL ? 73526 : s.profession == 2 ? 932 : s.profession == 8 ? 934 : 0;
  if (!base) {
    LogMsgA(2,
            "There is no string to describe a global skill that is associated with profession %u and "
            "title %u. (skill %u)",
            (uint32_t)s.profession, (uint32_t)s.title, s.id);
    return GM_SKILL_TEXT_MISSING;
  }
  // The same pairing as in AttackLine: an elite skill takes the next id, for example 933 after
  // 932.
  return (flags & SKILLFLAG_ELITE) ? base + 1 : base;
}

// ---- Records -----------------------------------------------------------------------

// Skill ids reach here from the server: one past the table is no skill.
const ConstSkill *SkillOf(uint32_t skillId, const char *caller) {
  // Id 0 passes and gives the table's first record; callers for whom 0 means an empty slot test
  // for it themselves. SKILLS itself, used elsewhere as "none", is refused and logged.
  if (skillId < SKILLS)
    return ConstSkillGet(skillId);
  LogMsgA(2, "UI: %s given skill %u, past the skill table", caller, skillId);
  return nullptr;
}

bool Concise() {
  return PrefGetFlag(PREF_FLAG_CONCISE) != 0;
}

// A title takes precedence: the attribute is looked at only when the skill has no title. Every way
// out returns an encoded text, so the caller can insert it without a test.
const char16_t *Requirement(const ConstSkill &s) {
  if (s.title == SKILL_TITLE_NONE) {
    // The "no attribute" mark is settled before the range test below, so it is not logged as bad
    // data. Type 8 shows no attribute even if it names one.
    if (s.attribute == SKILL_ATTRIBUTE_NONE || s.type == 8)
      return TextEncodeId(GM_SKILL_TEXT_EMPTY);
    if (s.attribute >= CHAR_ATTRIBS) {
      LogMsgA(2, "UI: skill %u names attribute %u, past the attributes", s.id, (uint32_t)s.attribute);
      return TextEncodeId(GM_SKILL_TEXT_EMPTY);
    }
    return TextEncodeIdArgs(TEXT_NEEDS_ATTRIBUTE, TEXT_PARAM_CODED_FIRST,
                            TextEncodeId(ConstAttribGetName(s.attribute)), 0u);
  }
  if (s.title >= TITLES) {
    LogMsgA(2, "UI: skill %u names title %u, past the titles", s.id, (uint32_t)s.title);
    return TextEncodeId(GM_SKILL_TEXT_EMPTY);
  }
  return TextEncodeIdArgs(TEXT_NEEDS_TITLE, TEXT_PARAM_CODED_FIRST,
                          TextEncodeId(ConstTitleGet(s.title)->name), 0u);
}

bool IsTitleSkill(const ConstSkill &s) {
  return s.title != SKILL_TITLE_NONE;
}

}  // namespace

// ---- Descriptions ------------------------------------------------------------

const char16_t *GmSkillFormatValue(TextWordArray *buffer, int32_t value0, int32_t value15,
                                   uint32_t lowRank, uint32_t highRank) {
  // Everything below appends, so text left from an earlier value would end up in front of this
  // one.
  buffer->Clear();
  const uint32_t low = (uint32_t)ConstSkillScaleByRank(lowRank, value0, value15);
  const uint32_t high = (uint32_t)ConstSkillScaleByRank(highRank, value0, value15);
  // Asks whether the value depends on rank at all, not whether the two ends differ. A value going
  // from 10 to 40 is coloured even when one rank is asked for and a single number is shown.
  const bool scales = value0 != value15;
  if (scales)
    TextAppendIdArgs(buffer, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=#8fff8f>", 0u);
  const char16_t *text =
      low == high ? TextAppendIdArgs(buffer, TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, low, 0u)
                  : TextAppendIdArgs(buffer, TEXT_NUMBER_RANGE, TEXT_PARAM_NUM_FIRST, low,
                                     TEXT_PARAM_NUM_FIRST + 1, high, 0u);
  // The closing tag is appended last and its result returned, so the text includes both tags.
  if (scales)
    text = TextAppendIdArgs(buffer, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
  return text;
}

// Works out which flags may show, sends types 14 and 22 to their own functions and looks the
// others up in TYPE_LINES. An empty result means no type line is wanted; the missing text means
// one was wanted but not found.
uint32_t GmSkillGetTypeTextIdOf(const ConstSkill &s, bool plain) {
  if (s.type == 17 || s.type == 18 || (s.type == 29 && MissionCliIsChapter5Mission()))
    return GM_SKILL_TEXT_EMPTY;
  uint32_t flags = s.flags;
  if (plain)
    flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
  // Half range and touch are named only when the concise preference is on. Clearing them here also
  // keeps LineFor from logging them in the other mode.
  if (!Concise())
    flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
  if (s.type == 14)
    return AttackLine(s, flags);
  if (s.type == 22)
    return GlobalLine(s, flags);
  for (const TypeLine &line : TYPE_LINES) {
    if (line.type != s.type)
      continue;
    const uint32_t id = LineFor(line, flags, s.id);
    // The alternative line replaces the table's choice for type 6. With the plain option the elite
    // bit is already gone from flags, but s.flags is not tested here: only the local copy decides.
    if (s.type == 6 && (flags & SKILLFLAG_ALT_TYPE_LINE))
      return (flags & SKILLFLAG_ELITE) ? 92312 : 92313;
    return id;
  }
  LogMsgA(2, "There is no string to describe skill %u's type.", s.id);
  return GM_SKILL_TEXT_MISSING;
}

uint32_t GmSkillGetTypeTextId(uint32_t skillId, bool plain) {
  const ConstSkill *s = SkillOf(skillId, "skill type line");
  return s ? GmSkillGetTypeTextIdOf(*s, plain) : GM_SKILL_TEXT_EMPTY;
}

// The plain form: elite, touch and half range are left out of the line.
const char16_t *GmSkillGetTypeText(uint32_t skillId) {
  return TextEncodeId(GmSkillGetTypeTextId(skillId, true));
}

const char16_t *GmSkillGetDescriptionOf(const ConstSkill &s, uint32_t lowRank, uint32_t highRank,
                                        bool concise) {
  // The encoder copies its parameters: the buffers may be reused at once.
  static thread_local TextWordArray s_values[3];
  // Each value has its own buffer because all three texts must still be intact when the
  // description is encoded below.
  const char16_t *a = GmSkillFormatValue(&s_values[0], s.valueA[0], s.valueA[1], lowRank, highRank);
  const char16_t *b = GmSkillFormatValue(&s_values[1], s.valueB[0], s.valueB[1], lowRank, highRank);
  const char16_t *c = GmSkillFormatValue(&s_values[2], (int32_t)s.valueC[0], (int32_t)s.valueC[1],
                                         lowRank, highRank);
  const char16_t *requirement = Requirement(s);
  const char16_t *description =
      TextEncodeIdArgs(concise ? s.conciseDescription : s.description, TEXT_PARAM_CODED_FIRST, a,
                       TEXT_PARAM_CODED_FIRST + 1, b, TEXT_PARAM_CODED_FIRST + 2, c, 0u);
  const uint32_t typeLine = GmSkillGetTypeTextIdOf(s, false);
  // Only the empty id drops the type line. The missing text goes through the other branch and is
  // shown, which makes the gap visible.
  if (typeLine == GM_SKILL_TEXT_EMPTY)
    return TextEncodeIdArgs(TEXT_WITHOUT_TYPE, TEXT_PARAM_CODED_FIRST, description,
                            TEXT_PARAM_CODED_FIRST + 1, requirement, 0u);
  return TextEncodeIdArgs(TEXT_WITH_TYPE, TEXT_PARAM_CODED_FIRST, TextEncodeId(typeLine),
                          TEXT_PARAM_CODED_FIRST + 1, description, TEXT_PARAM_CODED_FIRST + 2,
                          requirement, 0u);
}

const char16_t *GmSkillGetDescription(uint32_t skillId, uint32_t lowRank, uint32_t highRank,
                                      bool concise) {
  const ConstSkill *s = SkillOf(skillId, "skill description");
  return s ? GmSkillGetDescriptionOf(*s, lowRank, highRank, concise) : TextEncodeId(GM_SKILL_TEXT_EMPTY);
}

const char16_t *GmSkillGetDescriptionRange(uint32_t skillId) {
  const ConstSkill *s = SkillOf(skillId, "skill description");
  if (!s)
    return TextEncodeId(GM_SKILL_TEXT_EMPTY);
  // A skill tied to a title is shown for ranks 0 to 15, any other for 0 to 12.
  return GmSkillGetDescriptionOf(*s, 0, IsTitleSkill(*s) ? RANK_MAX : RANK_MAX_ATTRIBUTE, Concise());
}

const char16_t *GmSkillGetDescriptionAtRank(uint32_t skillId, uint32_t rank) {
  // With the same rank at both ends each value comes out as one number instead of a range.
  return GmSkillGetDescription(skillId, rank, rank, Concise());
}

const char16_t *GmSkillGetAttributeName(uint32_t skillId) {
  const ConstSkill *s = SkillOf(skillId, "skill attribute");
  // A skill without a usable attribute gives an empty text, without the log entry that Requirement
  // makes.
  if (!s || s->attribute >= CHAR_ATTRIBS)
    return TextEncodeId(GM_SKILL_TEXT_EMPTY);
  return TextEncodeId(ConstAttribGetName(s->attribute));
}

float GmSkillGetActivation(uint32_t skillId) {
  const ConstSkill *s = SkillOf(skillId, "skill activation");
  return s ? s->activation : 0.0f;
}

// ---- Ranks and numbers ---------------------------------------------------------

uint32_t GmSkillRankOfTitleTier(const CharCliTitle &title, const CharCliTitleTier &tier) {
  // Bit 0 marks a tier whose number cannot be turned into a rank.
  if (tier.word & 1) {
    LogMsgA(2, "UI: title tier marked 0x%x gives no skill rank", tier.word);
    return 0;
  }
  const uint32_t divisor = title.words[6];
  if (!divisor) {
    LogMsgA(2, "UI: title with no tier divisor gives no skill rank");
    return 0;
  }
  // Scaled so that half the divisor already gives the full 15: with a divisor of 12, tier rank 3
  // gives 7 and tier rank 8 gives 20, capped to 15. The 64-bit product keeps a large tier rank
  // from overflowing.
  const uint64_t rank = 30ull * tier.rank / divisor;
  return rank > RANK_MAX ? RANK_MAX : (uint32_t)rank;
}

// Reads the rank from the agent's attributes, or from the player's titles for a title skill. 0
// stands both for a real rank of 0 and for a rank that cannot be known.
uint32_t GmSkillGetAgentRank(uint32_t skillId, uint32_t agentId) {
  const ConstSkill *s = SkillOf(skillId, "skill rank");
  if (!s || !agentId)
    return 0;
  if (!IsTitleSkill(*s)) {
    if (s->attribute >= CHAR_ATTRIBS)
      return 0;
    // The server sends an agent's attributes some time after the agent.
    uint32_t cursor = 0;
    // Asks for just one entry, to learn whether the attributes have arrived before
    // CharCliAttribGet's result is dereferenced.
    if (!CharCliAttribEnum(agentId, &cursor))
      return 0;
    const int32_t value = CharCliAttribGet(agentId, s->attribute)->value;
    return value < 0 ? 0 : (uint32_t)value;
  }
  // A hero has no title rank to give, and that is an ordinary case: it returns before the check
  // below, which would log it.
  if (CharCliHeroGetActiveByAgent(agentId))
    return 0;
  if (CharCliAgentGetControlled() != agentId) {
    LogMsgA(2, "UI: title rank of skill %u asked for agent %u, not the own character", skillId, agentId);
    return 0;
  }
  uint32_t cursor = 0;
  // Walks the player's titles until the skill's own turns up. If it is not among them the loop
  // ends and the rank is 0.
  for (uint32_t id; (id = CharCliTitleEnum(&cursor)) != CHAR_CHALLENGE_NONE;) {
    if (id != s->title)
      continue;
    const CharCliTitle *title = CharCliTitleGet(id);
    // A tier the server never sent ranks nothing.
    if (!CharCliTitleTierFormat(title->words[2], 0, false))
      return 0;
    return GmSkillRankOfTitleTier(*title, *CharCliTitleTierGet(title->words[2]));
  }
  return 0;
}

// Writes a time in whole and quarter seconds: 2.75 is 11 quarters, so whole is 2 and the fraction
// index 3, which gives "2¾".
const char16_t *GmSkillFormatQuarters(float value) {
  // Written as a negated comparison so that NaN, which fails every comparison, is caught along
  // with negative values.
  if (!(value >= 0.0f)) {
    LogMsgA(2, "UI: %f seconds shown as 0", (double)value);
    value = 0.0f;
  }
  // The integer division gives 1048575, so the product below stays under 2^24, where a float still
  // holds each whole number exactly.
  if (value > 0x3FFFFF / 4)
    value = 0x3FFFFF / 4;
  uint32_t quarters = MathRoundToUnsigned(value * 4.0f);
  // A time above 0 must not look like none: 0.1 is 0.4 quarters, rounds to 0 and is raised to one
  // quarter.
  if (value > 0.0f && !quarters)
    quarters = 1;
  static const char16_t FRACTION_WCHAR_LUT[4][2] = {{0}, {u'\u00BC'}, {u'\u00BD'}, {u'\u00BE'}};
  const uint32_t whole = quarters / 4;
  const uint32_t fractionIndex = quarters % 4;
  // Without whole seconds the text starts empty, so 0.75 reads "¾" and not "0¾". A value of 0
  // gives the empty text alone.
  const char16_t *text = whole ? TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, whole, 0u)
                               : TextEncodeId(GM_SKILL_TEXT_EMPTY);
  if (fractionIndex)
    text = TextConcatIdArgs(text, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                            FRACTION_WCHAR_LUT[fractionIndex], 0u);
  return text;
}

// ---- Use ----------------------------------------------------------------------

bool GmSkillIsUsableHere(uint32_t skillId) {
  // An empty slot breaks no rule. An id past the table is also let through below, after SkillOf
  // has logged it.
  if (!skillId)
    return true;
  const ConstSkill *s = SkillOf(skillId, "skill availability");
  if (!s)
    return true;
  const uint32_t mapId = MissionCliGetMissionId();
  if (mapId >= MISSIONS)
    return true;  // no map yet
  const ConstMissionClientData *map = ConstMissionGetClientData(mapId);
  if ((map->words[MISSION_WORD_FLAGS] & MAP_FLAG_SEALED_RULES) && (s->flags & SKILLFLAG_NOT_IN_SEALED_MAPS))
    return false;
  const bool elite = s->flags & SKILLFLAG_ELITE;
  // In maps of type 1 elite skills are barred unless the map's rule word is 20.
  if (elite && map->words[MISSION_WORD_TYPE] == 1 && map->words[MAP_WORD_ELITE_RULE] != 20)
    return false;
  // From here on only sealed decks can refuse the skill; open maps, maps without decks and a seed
  // of 0 all allow it.
  if (ConstSealedDeckIsOpenSkillMap(mapId))
    return true;
  const uint32_t seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
  if (!ConstSealedDeckIsDeckMap(mapId) || !seed)
    return true;
  // In decks a linked skill stands in for this one: elite, profession and id are all read from the
  // linked record afterwards. If the link is bad, the skill is judged by itself.
  if ((s->flags & SKILLFLAG_LINK_IN_DECKS) && s->linkedSkill != SKILLS) {
    const ConstSkill *linked = SkillOf(s->linkedSkill, "sealed deck link");
    if (linked)
      s = linked;
  }
  // Worked out again instead of reusing elite, because s may now be the linked skill.
  const bool deckElite = s->flags & SKILLFLAG_ELITE;
  if (deckElite && s->profession != CharCliAgentGetPrimaryProfession(CharCliAgentGetControlled()))
    return false;
  // The deck is asked twice: for the skill's own profession, then for profession 0.
  return ConstSealedDeckHasSkill(s->id, seed, s->profession, deckElite) ||
         ConstSealedDeckHasSkill(s->id, seed, 0, deckElite);
}

// Tries the manual target, then the agent itself, then the automatic target. The calls come in as
// function pointers, so the order can be exercised without a running world.
GmSkillTargetChoice GmSkillChooseTarget(uint32_t agentId, uint32_t targetType,
                                        const GmSkillTargetProcs &procs) {
  uint32_t manual = procs.manualTarget();
  // A target that has gone is forgotten here, so the last return cannot hand it out either.
  if (manual && !procs.agentValid(manual))
    manual = 0;
  if (manual && procs.validFor(targetType, manual))
    return {manual, false};
  if (procs.validFor(targetType, agentId))
    return {agentId, false};
  const uint32_t autoTarget = procs.autoTarget();
  // Only this choice sets becomesManual, which tells the caller to select the target as well.
  if (autoTarget && procs.agentValid(autoTarget) && procs.validFor(targetType, autoTarget))
    return {autoTarget, true};
  // Nothing fits. The manual target, or 0 if there is none, is passed on even though it does not
  // suit the target type.
  return {manual, false};
}

// Uses the skill in a bar slot of the controlled agent. An empty slot does nothing, and a skill
// that needs a target has one chosen for it.
void GmSkillUseHotKey(uint32_t agentId, uint32_t hotKey) {
  ASSERT_MSG(agentId, "agentId");
  ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
  ASSERT_MSG(CharCliAgentGetControlled() == agentId, "CharCliAgentGetControlled() == agentId");
  // Starts as "no skill", so a slot lookup that writes nothing is treated like an empty slot.
  uint32_t skillId = SKILLS, copy = 0;
  CharCliSkillBarGetSlot(agentId, hotKey, &skillId, &copy);
  // Both marks for an empty slot are tested before SkillOf, so that pressing an empty key does not
  // write a log entry.
  const ConstSkill *s = skillId && skillId != SKILLS ? SkillOf(skillId, "skill bar use") : nullptr;
  if (!s)
    return;
  const uint32_t callTarget = GmViewInputServices().callTargetKeyDown() ? 1 : 0;
  // A target type of 0 means the skill takes no target, so the choice is skipped and 0 is sent.
  if (!s->uiValues[1]) {
    CharCliSkillUse(agentId, hotKey, 0, callTarget);
    return;
  }
  static const GmSkillTargetProcs PROCS = {AvGetManualTarget, AvGetAutoTarget, AvValidate,
                                           CharCliCheckSkillTarget};
  const GmSkillTargetChoice choice = GmSkillChooseTarget(agentId, s->uiValues[1], PROCS);
  CharCliSkillUse(agentId, hotKey, choice.target, callTarget);
  // An automatic target becomes the player's selection only after the skill has been sent.
  if (choice.becomesManual)
    AvSetTarget(choice.target);
}
