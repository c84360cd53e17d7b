/*
 * Turns an item's fields and modifier code into coded texts: a name for its quantity, a singular
 * name and a description. Build resets the shared State, writes the header lines, reads the
 * attribute requirement ahead, then runs the code group by group. Each word may set the prefix or
 * suffix, or add to a pending head and its notes, which Flush moves to one of three lines. NameFor
 * runs last because its colour and layout depend on flags set on the way. The results point into
 * the builder's own buffers, so the next Build overwrites them.
 */
#include "yv/item/itemname.h"

#include "yv/char/cli/ccattr.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/itemcode.h"

namespace {

constexpr uint32_t NONE = ITEM_NAME_TEXT_NONE;

// Builder flags.
enum : uint32_t {
  F_ITEM_COLOR = 0x1,
  // Set when the damage type supplied the name's prefix; the next damage line then takes the
  // item's colour, and the flag is cleared.
  F_DAMAGE_WORD = 0x2,
  F_COLORED = 0x4,
  F_COUNTED = 0x8,
  F_INSCRIPTION = 0x10,
  F_PREFIX = 0x20,
  F_SUFFIX = 0x40,
  F_SKIP_CODE = 0x80,
  F_PRICE = 0x100,
  F_REQ_COLOR = 0x200,
  // Says that the pending notes hold a requirement. It belongs to one line, so Flush clears it
  // together with the notes.
  F_REQ_NOTE = 0x400,
  F_TYPE_LINE = 0x800,
  F_SKIP_ATTRIBS = 0x1000,
  F_DYED = 0x2000,
};

// Attribute kinds an attribute word applied, seen by the next word.
enum : uint32_t {
  // The bit is set even when the attribute has no text of its own, which lets the next word supply
  // the missing prefix or suffix.
  JUST_INSCRIPTION = 0x1,
  JUST_PREFIX = 0x2,
  JUST_SUFFIX = 0x4,
};

// Indexed by the colour number given to Head. Number 2 stands for the item's own colour and has no
// text here, because Flush replaces it with 3 to 7 before the lookup.
const uint32_t COLOR_TEXT[] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};
const uint32_t RANK_WORD[] = {NONE, 2394, 2395, 2396};
// Several modifiers share this table, each with its own offset: 611 starts at 0, 615 at 2, 606 at
// 3 and 609 at 13. Inserting an entry in the middle shifts the words of the later ones.
const uint32_t WORD_TABLE[] = {NONE,  2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                               74699, NONE,  84431, 84432, 69416, 69417, 69418, 69419, 69420};
constexpr uint32_t WORD_TABLE_COUNT = sizeof(WORD_TABLE) / sizeof(WORD_TABLE[0]);

// Values that one modifier word is spread over: the word gives a single amount, and a line is
// written for each value in the list.
const uint32_t L1[] = {1, 3, 5};
const uint32_t L2[] = {1, 2, 3};
const uint32_t L3[] = {1, 2, 3, 4};
const uint32_t L4[] = {80, 60, 40, 20};
const uint32_t L5[] = {2094, 2096, 2100, 2102};

struct List {
  const uint32_t *items;
  uint32_t count;
};
template <size_t N>
constexpr List ListOf(const uint32_t (&items)[N]) {
  return {items, (uint32_t)N};
}

// The number in the name is the requirement argument that selects the list, so 45 covers five
// attributes, each given by its text id.
const uint32_t R45[] = {2104, 2078, 2092, 2098, 2146};
const uint32_t R46[] = {2078, 2080, 2082, 2084};
const uint32_t R47[] = {2092, 2086, 2090, 2088};
const uint32_t R48[] = {2098, 2094, 2096, 2100, 2102};
const uint32_t R49[] = {2104, 2106, 2110, 2108};
const uint32_t R50[] = {2144, 2148, 2150, 2146};
// Ordered by restriction value, 45 first, since the lookup uses restrict - 45.
const List RESTRICTION_LISTS[] = {ListOf(R45), ListOf(R46), ListOf(R47),
                                  ListOf(R48), ListOf(R49), ListOf(R50)};

// A linear search, as the values have gaps: 13 or 22, for example, yields NONE, and the callers
// then write nothing for the word.
uint32_t TypeWord(uint32_t value) {
  static const struct {
    uint8_t value;
    uint32_t text;
  } WORDS[] = {{1, 34036},  {2, 931},   {3, 956},   {4, 948},   {5, 946},   {6, 950},
               {7, 936},    {8, 940},   {9, 32224}, {10, 960},  {11, 32222}, {12, 952},
               {14, 911},   {15, 944},  {16, 942},  {19, 923},  {20, 938},  {21, 958},
               {23, 32219}, {24, 32220}, {25, 954}, {26, 38863}, {27, 36382}, {28, 18450},
               {29, 51773}};
  for (const auto &w : WORDS)
    if (w.value == value)
      return w.text;
  return NONE;
}

}  // namespace

// Working data of one builder, reused from run to run so that the buffers persist. Nothing resets
// it as a whole; Build sets the fields one by one, so a new field needs its reset there too.
struct CItemNameBuilder::State {
  // Inputs of the run.
  const char16_t *baseName = nullptr;
  uint32_t itemFlags = 0, type = 0, extra = 0;
  const uint32_t *code = nullptr;
  uint32_t codeCount = 0;

  // CHAR_ATTRIBS, one past the last attribute, means that no restriction was given; Attrib then
  // returns null for it.
  uint32_t rank = 0, restrict = CHAR_ATTRIBS;
  uint32_t color = 1, damage = ITEM_DAMAGE_TYPES, flags = 0;
  uint32_t inscription = NONE;
  // Carry operands from one word to a later one: 8 to 546 or 548, 579 to 578, and 600 to 601. They
  // are cleared per build, not per group.
  uint32_t scratch1 = 0, scratch2 = 0;
  uint32_t line = 2;
  uint32_t just = 0;  // JUST_* of the previous word
  bool skipNext = false;

  TextWordArray notes, prefix, head, lines[3], suffix;
  TextWordArray name, singular, description, work;
  // Held by pointer so that growing the vector doesn't move the arrays; texts handed out earlier
  // in the same expression stay valid.
  std::vector<std::unique_ptr<TextWordArray>> temps;
  uint32_t tempsUsed = 0;

  // A scratch buffer that lives until the next word starts.
  TextWordArray *Tmp() {
    if (tempsUsed == temps.size())
      temps.push_back(std::make_unique<TextWordArray>());
    TextWordArray *t = temps[tempsUsed++].get();
    t->SetCount(0);
    return t;
  }
  const char16_t *Id(uint32_t textId) { return TextEncodeIdInto(Tmp(), textId); }
  template <class... A>
  const char16_t *Make(uint32_t textId, A... args) {
    // Arguments go in pairs of slot and value: slots 1 and 2 take a number, 10 to 12 a coded text.
    // The final 0 ends the list.
    return TextEncodeIdArgsInto(Tmp(), textId, args..., 0u);
  }

  // Coded names of table entries; null for an index past the table, and
  // the word that asked for it is skipped.
  const char16_t *Attrib(uint32_t a) { return a < CHAR_ATTRIBS ? Id(ConstAttribGetName(a)) : nullptr; }
  const char16_t *Damage(uint32_t d) {
    return d < ITEM_DAMAGE_TYPES ? Id(ConstCharGetDamageName(d)) : nullptr;
  }
  const char16_t *Kind(uint32_t k) { return k < CHAR_KINDS ? Id(ConstCharGetKindName(k)) : nullptr; }
  const char16_t *Slaying(uint32_t k) {
    return k < CHAR_KINDS ? Id(ConstCharGetKindSlayingName(k)) : nullptr;
  }
  const char16_t *Condition(uint32_t c) {
    return c < CHAR_CONDITIONS ? Id(ConstCharGetConditionName(c)) : nullptr;
  }
  const char16_t *Skill(uint32_t s) { return s < SKILLS ? Id(ConstSkillGet(s)->name) : nullptr; }
  // Callers add offsets to raw fields of a word, so an index past the table is an ordinary case
  // and yields NONE.
  static uint32_t Word(uint32_t index) { return index < WORD_TABLE_COUNT ? WORD_TABLE[index] : NONE; }

  template <class... A>
  void Note(uint32_t textId, A... args) {
    // Notes pile up until a head is flushed; from the second one on, text 2475 goes between them.
    if (notes.Count())
      TextAppendId(&notes, 2475);
    TextAppendIdArgs(&notes, textId, args..., 0u);
  }
  template <class... A>
  void Head(uint32_t line_, uint32_t color_, uint32_t textId, A... args) {
    // Head appends and doesn't flush. Two calls without a Flush between them share one line, and
    // the later call's line number and colour hold for both.
    line = line_;
    color = color_;
    TextAppendIdArgs(&head, textId, args..., 0u);
  }
  void Sign(uint32_t line_, uint32_t color_, uint32_t plus, uint32_t minus, const char16_t *x,
            int32_t n) {
    // The text takes a magnitude, so the sign picks the wording: n = -5 uses the minus text with
    // 5, while 0 uses the plus text.
    if (n >= 0)
      Head(line_, color_, plus, 10u, x, 1u, (uint32_t)n);
    else
      Head(line_, color_, minus, 10u, x, 1u, (uint32_t)-n);
  }
  // False only when bit 0x10 is set without 0x10000000: flags 0x10 refuse, 0x10000010 allow.
  // Despite the name, it governs prefixes as well.
  bool SuffixAllowed() const { return (itemFlags & 0x10000010) != 0x10; }
  void SetPrefix(const char16_t *text) {
    // The first text wins, so an attribute's own name takes precedence over the one its following
    // modifier would offer.
    if (!prefix.Count() && SuffixAllowed())
      TextAppendCoded(&prefix, text);
  }
  void SetSuffix(const char16_t *text) {
    if (!suffix.Count() && SuffixAllowed())
      TextAppendCoded(&suffix, text);
  }
  // Requirement note; false when no attribute restriction was given.
  bool RequirementNote() {
    const char16_t *a = Attrib(restrict);
    if (!a)
      return false;
    Note(2473, 10u, a, 1u, rank);
    flags |= F_REQ_NOTE;
    return true;
  }

  void Flush();
  void NameFor(uint32_t count, TextWordArray *out);
  void ProcessGroup(uint32_t first, uint32_t end);
  void ProcessWord(uint32_t index, uint32_t groupFirst);
  void AttributeWord(uint32_t word);
  void ArmourLines(uint32_t line_, uint32_t color_, uint32_t text, const char16_t *x, uint32_t n);
  void DamageLine(uint32_t v, uint32_t a, const char16_t *noteText);
  void SkillLine(uint32_t skill, uint32_t rank_);
  // Looks past the end of the current group, up to the terminator. Modifiers that may repeat use
  // it to leave the line to their last word.
  bool LaterWordHas(uint32_t index, uint32_t modId) const {
    for (uint32_t i = index + 1; i < codeCount && ItemModIsModifier(code[i]); ++i)
      if (ItemModId(code[i]) == modId)
        return true;
    return false;
  }
};

CItemNameBuilder::CItemNameBuilder() : m_state(std::make_unique<State>()) {}
// Defined here, where State is complete, because the owning pointer needs the full type to delete
// it.
CItemNameBuilder::~CItemNameBuilder() = default;

// Moves the pending head and its notes to the end of the chosen line buffer. Without a head it
// does nothing, and notes already written stay pending for the next head.
void CItemNameBuilder::State::Flush() {
  if (!head.Count())
    return;
  uint32_t c = color;
  // Resolves the item's own colour from its flags, the first match winning: with only 0x20000 set,
  // c becomes 5 and the text is 2368. F_ITEM_COLOR tells NameFor that some line used this colour.
  if (c == 2) {
    if (itemFlags & 0x10)
      c = (itemFlags & 0x10000000) ? 7 : 6;
    else if (itemFlags & 0x400000)
      c = 4;
    else if (itemFlags & 0x20000)
      c = 5;
    else
      c = 3;
    flags |= F_ITEM_COLOR;
  }
  // Colours come from the builder's own table; one past it drops the line.
  if (c >= sizeof(COLOR_TEXT) / sizeof(COLOR_TEXT[0]) || COLOR_TEXT[c] == NONE) {
    head.SetCount(0);
    notes.SetCount(0);
    flags &= ~F_REQ_NOTE;
    return;
  }
  TextWordArray &out = lines[line];
  // Text 2 separates entries within a line buffer, as it does between the buffers in Build.
  if (out.Count())
    TextAppendId(&out, 2);
  if (flags & F_COLORED)
    TextAppendIdArgs(&out, COLOR_TEXT[c], 10u, head.Ptr(), 0u);
  else
    TextAppendCoded(&out, head.Ptr());
  if (notes.Count()) {
    // This takes another scratch buffer without resetting the pool, so a text that the caller
    // reuses over several flushes, such as x in ArmourLines, remains intact.
    const char16_t *n = Make(2472, 10u, notes.Ptr());
    if (flags & F_COLORED) {
      // The requirement colour needs both the caller's request and a requirement among the notes;
      // it then covers all notes of this line.
      uint32_t wrap = (flags & F_REQ_COLOR) && (flags & F_REQ_NOTE) ? 2369 : 2366;
      TextAppendIdArgs(&out, wrap, 10u, n, 0u);
    } else {
      TextAppendCoded(&out, n);
    }
  }
  flags &= ~F_REQ_NOTE;
  notes.SetCount(0);
  head.SetCount(0);
}

// Writes a bonus scaled by the armour piece. With n = 5, type 7 shows 15, type 19 shows 10, and
// types 4, 13 and 16 show 5. Other types get three lines, 15, 10 and 5, each with a note of its
// own.
void CItemNameBuilder::State::ArmourLines(uint32_t line_, uint32_t color_, uint32_t text,
                                          const char16_t *x, uint32_t n) {
  if (type == 4 || type == 13 || type == 16 || type == 7 || type == 19) {
    uint32_t m = type == 7 ? 3 * n : type == 19 ? 2 * n : n;
    Head(line_, color_, text, 10u, x, 1u, m);
    Flush();
    return;
  }
  const uint32_t PARTS[3][2] = {{3, 51815}, {2, 51816}, {1, 51817}};
  for (const auto &p : PARTS) {
    Head(line_, color_, text, 10u, x, 1u, p[0] * n);
    Note(p[1]);
    // Flushing inside the loop keeps the three amounts on separate lines; notes that were pending
    // before the call go with the first.
    Flush();
  }
}

// One damage line with its requirement. It leaves F_DAMAGE_WORD set, because modifier 634 may call
// it once per attribute and all those lines need the same colour.
void CItemNameBuilder::State::DamageLine(uint32_t v, uint32_t a, const char16_t *noteText) {
  if (damage == ITEM_DAMAGE_TYPES)
    Head(0, 1, 2440, 10u, Id(2382), 1u, v, 2u, a);
  else
    Head(0, (flags & F_DAMAGE_WORD) ? 2 : 1, 2441, 10u, Id(2382), 11u, Damage(damage), 1u, v, 2u,
         a);
  Note(2473, 10u, noteText, 1u, rank);
  flags |= F_REQ_NOTE;
  Flush();
}

void CItemNameBuilder::State::SkillLine(uint32_t skill, uint32_t r) {
  // The id comes straight from a code word, so it is checked before the record is fetched; an
  // unknown skill writes no line.
  if (skill >= SKILLS)
    return;
  const ConstSkill *record = ConstSkillGet(skill);
  if (just & JUST_SUFFIX) {
    const char16_t *n = Id(record->name);
    if (r >= 1 && r <= 3)
      n = Make(2443, 10u, n, 11u, Id(RANK_WORD[r]));
    SetSuffix(Make(8, 10u, n));
  }
  if (record->flags & 0x10000)
    Note(8, 10u, Id(2481));
  else if (record->flags & 0x20000)
    Note(8, 10u, Id(2482));
  // Maps the skill's rank to an attribute rank in integer arithmetic: 1 gives 0, 2 gives 8, 3
  // gives 15 and 4 gives 23. The shown value is scaled from valueA at that rank.
  uint32_t attribRank = r ? (r * 15 - 14) / 2 : 0;
  int32_t value = ConstSkillScaleByRank(attribRank, record->valueA[0], record->valueA[1]);
  Head(1, 2, 8, 10u, Make(record->description, 1u, (uint32_t)value));
  Flush();
}

// Bit 17 marks an inscription; otherwise bit 0 tells suffix from prefix, and bits 1 to 16 hold the
// index. Low bits 0xb thus mean suffix attribute 5. Only the first word of each kind counts; later
// ones leave both the name and the just bits alone.
void CItemNameBuilder::State::AttributeWord(uint32_t word) {
  uint32_t index = (word >> 1) & 0xffff;
  if (index >= ITEM_ATTRIBUTES)
    return;
  uint32_t text = ConstItemGetAttribute(index);
  if (word & 0x20000) {
    if (!(flags & F_INSCRIPTION)) {
      inscription = text;
      // A component gets no inscription line, since NameFor uses the inscription as its whole
      // name.
      if (type != ITEM_TYPE_COMPONENT && text != NONE) {
        Head(1, 2, 56261, 10u, Id(text));
        Flush();
      }
      just |= JUST_INSCRIPTION;
    }
    flags |= F_INSCRIPTION;
  } else if (word & 1) {
    if (!(flags & F_SUFFIX)) {
      if (text != NONE)
        SetSuffix(Id(text));
      just |= JUST_SUFFIX;
    }
    flags |= F_SUFFIX;
  } else {
    if (!(flags & F_PREFIX)) {
      if (text != NONE)
        SetPrefix(Id(text));
      just |= JUST_PREFIX;
    }
    flags |= F_PREFIX;
  }
}

// Handles one visible modifier. Its texts go to prefix, suffix, head or notes, and most cases
// leave the flush to ProcessGroup. A return on a bad index drops the word but keeps what earlier
// words of the group have written.
void CItemNameBuilder::State::ProcessWord(uint32_t index, uint32_t groupFirst) {
  const uint32_t word = code[index];
  const uint32_t v = ItemModByte(word), a = ItemModArg(word), w = ItemModWide(word);
  const int32_t s = ItemModSignedArg(word);
  // The previous word's attribute kind is saved before just is cleared, so it reaches exactly one
  // following word.
  const bool afterSuffix = just & JUST_SUFFIX;
  const bool afterPrefix = just & JUST_PREFIX;
  just = 0;
  // Recycles the scratch buffers, which ends the life of every text that Id or Make returned for
  // the previous word.
  tempsUsed = 0;
  // Lines that several modifiers have in common, named after the modifier or text ids they write;
  // the cases below differ only in the notes they add.
  auto head528 = [&] { Head(1, 2, 2436, 10u, Id(2372), 1u, v); };
  auto head557 = [&] { Head(1, 2, 2436, 10u, Id(2383), 1u, v); };
  auto head564 = [&] { Head(1, 2, 2436, 10u, Id(2386), 1u, a); };
  auto head574 = [&] { Head(1, 2, 2437, 10u, Id(2373), 1u, v); };
  auto head2437_2380 = [&] { Head(1, 2, 2437, 10u, Id(2380), 1u, v); };
  auto head2430_56143 = [&] { Head(1, 2, 2430, 10u, Id(56143), 1u, v); };
  auto note2439 = [&](uint32_t n) { Note(2439, 10u, Id(2376), 1u, n); };

  switch (ItemModId(word)) {
    case 1:
    case 14: {
      const char16_t *attrib = Attrib(a);
      if (!attrib)
        return;
      Note(ItemModId(word) == 1 ? 2473 : 2483, 10u, attrib, 1u, v);
      flags |= F_REQ_NOTE;
      break;
    }
    case 3: Note(2477); break;
    case 4: Note(2480); break;
    // Values above 13 are past the damage table and take text 3, so Damage can't return null here.
    case 5: Note(2476, 10u, a > 13 ? Id(3) : Damage(a)); break;
    case 6:
      if (word >= 0x80000000) {
        Note(2473, 10u, Id(2390), 1u, a);
        flags |= F_REQ_NOTE;
      } else {
        Head(2, 0, 2474, 10u, Id(2389), 1u, a);
      }
      break;
    case 7:
    case 595:
      if (flags & F_SKIP_ATTRIBS) {
        // An attribute word and the word after it belong together, so both are left out;
        // ProcessGroup consumes the flag.
        skipNext = true;  // the word that goes with it
        return;
      }
      AttributeWord(word);
      break;
    case 8:
      if (a >= CHAR_KINDS)
        return;
      Note(2479, 10u, Kind(a));
      // Kept for modifier 546 or 548 two words later, which can name the suffix after this kind.
      scratch1 = a;
      break;
    case 9: Note(2484); break;
    case 10: Note(2496); break;
    case 11:
    case 20:
      if (TypeWord(a) != NONE) {
        Note(ItemModId(word) == 11 ? 52124 : 52125, 10u, Id(TypeWord(a)));
        flags |= F_REQ_NOTE;
      }
      break;
    case 12: Note(2489); break;
    case 13: Note(2495); break;
    case 15: Note(27726, 1u, a); break;
    case 16: Note(31874, 1u, a); break;
    case 17: Note(2490); break;
    case 18: Note(52062); break;
    case 19: Note(52064); break;
    case 513: Note(2484); Head(1, 2, 2430, 10u, Id(2372), 1u, v); break;
    case 514: Note(2485); Head(1, 2, 2430, 10u, Id(2372), 1u, v); break;
    case 515:
    case 516:
      Head(1, 2, 2431, 10u, Id(ItemModId(word) == 515 ? 2374 : 2375), 1u, 100 - a);
      break;
    case 517:
    case 518: Head(1, 2, 2431, 10u, Id(ItemModId(word) == 517 ? 2379 : 2380), 1u, v); break;
    case 519: note2439(a); head2430_56143(); break;
    case 520: Note(2487); head2430_56143(); break;
    case 521: Note(2488); head2430_56143(); break;
    case 522: Note(2490); head2430_56143(); break;
    case 523: Head(1, 2, 2430, 10u, Id(2383), 1u, v); break;
    case 524: Head(1, 2, 2430, 10u, Id(2385), 1u, v); break;
    case 525: Head(1, 2, 2430, 10u, Id(2386), 1u, v); break;
    case 526: Head(1, 2, 2430, 10u, Id(2387), 1u, v); break;
    case 527: Sign(1, 2, 2436, 2430, Id(2372), s); break;
    case 528: head528(); break;
    case 529: {
      const char16_t *d = Damage(a);
      if (!d)
        return;
      Note(2476, 10u, d);
      head528();
      break;
    }
    case 530:
    case 531: Note(2477); head528(); break;
    case 532: {
      const char16_t *k = Kind(a);
      if (!k)
        return;
      Note(2479, 10u, k);
      head528();
      break;
    }
    case 533:
    case 534: Note(2480); head528(); break;
    case 535: Note(2484); head528(); break;
    case 536: Note(2485); head528(); break;
    case 537: Note(2487); head528(); break;
    case 540: Note(2488); head528(); break;
    case 538:
    case 539: Note(ItemModId(word) == 538 ? 2492 : 2491, 10u, Id(2386), 1u, a); head528(); break;
    case 541: Head(1, 2, 2437, 10u, Id(2374), 1u, a); break;
    case 542:
    case 543: {
      const char16_t *attrib = Attrib(a);
      if (!attrib)
        return;
      // The attribute names the suffix if the attribute word before it had no text. Ranks 1 to 3
      // add their rank word, other values give the plain name.
      if (afterSuffix) {
        const char16_t *n = v >= 1 && v <= 3 ? Make(2443, 10u, attrib, 11u, Id(RANK_WORD[v])) : attrib;
        SetSuffix(Make(8, 10u, n));
      }
      Note(ItemModId(word) == 542 ? 2482 : 2481);
      Head(1, 2, 2436, 10u, attrib, 1u, v);
      break;
    }
    case 544: note2439(a); Head(1, 2, 2432, 10u, Id(2375)); break;
    case 545: {
      const char16_t *attrib = Attrib(v);
      if (!attrib)
        return;
      note2439(a);
      Head(1, 2, 2433, 10u, Id(2375), 11u, attrib);
      break;
    }
    case 546:
    case 548:
      // Expects the order kind word (8), suffix attribute word, this word. The groupFirst test
      // keeps index - 2 inside the group, so a kind from an earlier group isn't taken.
      if (afterSuffix && index >= groupFirst + 2 && ItemModIsModifier(code[index - 2]) &&
          ItemModId(code[index - 2]) == 8 && scratch1 < CHAR_KINDS)
        SetSuffix(Slaying(scratch1));
      if (ItemModId(word) == 546)
        Sign(1, 2, 2436, 2430, Id(2382), s);
      else
        Sign(1, 2, 2437, 2431, Id(2382), s);
      break;
    case 547: head2437_2380(); break;
    case 549: Note(2478); head2437_2380(); break;
    case 550: Note(2487); head2437_2380(); break;
    case 553: Note(2488); head2437_2380(); break;
    case 554: Note(2490); head2437_2380(); break;
    case 551:
    case 552:
      Note(ItemModId(word) == 551 ? 2492 : 2491, 10u, Id(2386), 1u, a);
      head2437_2380();
      break;
    case 555: Head(1, 2, 2466, 1u, v); break;
    case 556:
      // When the modifier occurs more than once, only its last word writes the line, so the values
      // don't all appear. Modifiers 572 and 584 work the same way.
      if (!LaterWordHas(index, 556))
        Sign(0, 1, 2436, 2430, Id(2071), s);
      break;
    case 557: head557(); break;
    case 558: Sign(1, 2, 2436, 2430, Id(2072), s); break;
    case 563: Sign(1, 2, 2436, 2430, Id(2069), s); break;
    case 565: Sign(1, 2, 2436, 2430, Id(2070), s); break;
    case 613: Sign(1, 2, 2436, 2430, Id(2071), s); break;
    case 619: Sign(1, 2, 2436, 2430, Id(56143), s); break;
    case 559: Note(2487); head557(); break;
    case 562: Note(2488); head557(); break;
    case 560:
    case 561: Note(ItemModId(word) == 560 ? 2492 : 2491, 10u, Id(2386), 1u, a); head557(); break;
    case 564: head564(); break;
    case 566: Note(2487); head564(); break;
    case 567: Note(2488); head564(); break;
    case 568: Note(2490); head564(); break;
    case 569: {
      const char16_t *attrib = Attrib(v);
      if (!attrib)
        return;
      note2439(a);
      Head(1, 2, 2433, 10u, Id(2392), 11u, attrib);
      break;
    }
    case 570:
      note2439(a);
      if (v == 1)
        Head(0, 1, 2432, 10u, Id(2392));
      else
        Head(1, 2, 2432, 10u, Id(2392));
      break;
    case 571:
    case 602: note2439(v); Head(1, 2, ItemModId(word) == 571 ? 2465 : 2467); break;
    case 572:
      if (!LaterWordHas(index, 572))
        Head(0, 1, 2438, 10u, Id(2372), 1u, a);
      break;
    case 573:
      // With an extra value the range becomes one number, in twentieths of the way from v to a: v
      // = 10, a = 20 and extra = 10 give 15. Without it both ends are shown.
      if (extra)
        Head(0, 1, 2438, 10u, Id(2372), 1u, v + extra * (a - v) / 20);
      else
        Head(0, 1, 2440, 10u, Id(2372), 1u, v, 2u, a);
      Note(51163);
      break;
    case 574: head574(); break;
    case 575: note2439(a); head574(); break;
    case 577: {
      const char16_t *attrib = Attrib(a);
      if (!attrib)
        return;
      if (afterSuffix)
        SetSuffix(attrib);
      Note(2497, 1u, v);
      Head(1, 2, 2436, 10u, attrib, 1u, 1u);
      break;
    }
    case 578: {
      const char16_t *skill = Skill(w);
      const char16_t *attrib = Attrib(scratch2);
      if (!skill || !attrib)
        return;
      if (afterSuffix)
        SetSuffix(Make(8, 10u, skill));
      Note(2494, 10u, skill);
      Head(1, 2, 2436, 10u, attrib, 1u, scratch1);
      break;
    }
    // Stores the amount and the attribute for modifier 578, which has room only for a skill id;
    // this word has to come first.
    case 579: scratch1 = v; scratch2 = a; break;
    case 580: Head(0, 1, 2464, 1u, a); break;
    case 581: Head(1, 0, 2438, 10u, Id(2377), 1u, w); break;
    case 582:
    case 583: {
      const char16_t *skill = Skill(w);
      if (!skill)
        return;
      Note(2481);
      Head(1, 2, ItemModId(word) == 582 ? 2468 : 2471, 10u, skill);
      break;
    }
    case 584:
      if (!LaterWordHas(index, 584)) {
        if (damage == ITEM_DAMAGE_TYPES)
          Head(0, 1, 2440, 10u, Id(2382), 1u, v, 2u, a);
        else
          Head(0, (flags & F_DAMAGE_WORD) ? 2 : 1, 2441, 10u, Id(2382), 11u, Damage(damage), 1u,
               v, 2u, a);
        // The item's colour serves one damage line; later ones go back to colour 1.
        flags &= ~F_DAMAGE_WORD;
      }
      break;
    case 585:
      // The argument is a percentage with 100 as its base: 120 shows 20, and 100 or less shows
      // nothing.
      if (a > 100)
        Head(1, 1, 2437, 10u, Id(2380), 1u, a - 100);
      break;
    case 587:
      if (a >= ITEM_DAMAGE_TYPES)
        return;
      // Remembered for the damage lines of modifiers 584 and 634, so this word has to precede them
      // to have its type shown.
      damage = a;
      // Tests the same conditions as SetPrefix, so F_DAMAGE_WORD is set only if the damage word
      // really becomes the prefix.
      if (afterPrefix && !prefix.Count() && SuffixAllowed()) {
        SetPrefix(Id(ConstCharGetDamageNameWord(a)));
        flags |= F_DAMAGE_WORD;
      }
      if (type == ITEM_TYPE_COMPONENT)
        Head(1, 2, 2443, 10u, Id(2380), 11u, Damage(damage));
      break;
    case 589: {
      if (a >= ITEM_COLORS)
        return;
      if (!a)
        break;
      const char16_t *colorName = Id(ConstItemGetColorName(a));
      if (a == 1)
        Head(0, 1, 2442, 10u, Id(2378), 11u, colorName);
      SetSuffix(Make(8, 10u, colorName));
      // Makes NameFor choose the other suffix layouts, for example 2356 in place of 2355.
      flags |= F_DYED;
      break;
    }
    case 593: Head(1, 2, 2438, 10u, Id(2384), 1u, v); break;
    case 594: Head(1, 2, 2438, 10u, Id(2388), 1u, a); break;
    case 596: Head(1, 2, 2439, 10u, Id(2391), 1u, v); break;
    case 600:
      // If a 601 word follows, it supplies the rank, and the skill id waits in scratch1; otherwise
      // the line is written at rank 1.
      if (LaterWordHas(index, 601))
        scratch1 = w;
      else
        SkillLine(w, 1);
      break;
    case 601: SkillLine(scratch1, w + 1); break;
    case 603: {
      const ItemTypeInfo *target = ItemTypeGet(a);
      if (!target || target->name == NONE)
        break;
      const char16_t *n = Id(target->name);
      if (type == ITEM_TYPE_COMPONENT && (itemFlags & ITEM_FLAG_UPGRADE_INSCRIPTION))
        n = Make(56363, 10u, n);
      Head(2, 0, 37404, 10u, n);
      break;
    }
    case 606:
      if ((flags & F_TYPE_LINE) && Word(a + 3) != NONE)
        Head(2, 0, Word(a + 3));
      break;
    case 607: Head(1, 2, 2470); break;
    case 608: Head(1, 2, 2469); break;
    case 609:
      if (type == 5 && Word(a + 13) != NONE)
        Head(2, 0, 69415, 10u, Id(Word(a + 13)));
      break;
    case 610: Head(1, 1, 2505); break;
    case 611:
      if (Word(a) != NONE)
        Head(2, 0, Word(a));
      break;
    case 615:
      if (Word(v + 2) != NONE)
        Head(2, 1, Word(v + 2), 1u, a);
      break;
    case 620: ArmourLines(1, 2, 2436, Id(2383), v); break;
    case 621: ArmourLines(1, 2, 2436, Id(2386), a); break;
    case 622:
    case 623:
    case 626: {
      // One word yields three lines with the same amount but different notes: 1, 2, 3 for modifier
      // 623, and 1, 3, 5 for 622 and 626.
      List list = ItemModId(word) == 623 ? ListOf(L2) : ListOf(L1);
      uint32_t noteText = ItemModId(word) == 622 ? 27726 : ItemModId(word) == 623 ? 31874 : 52063;
      for (uint32_t i = 0; i < list.count; ++i) {
        Head(1, 2, 2436, 10u, Id(2372), 1u, a);
        Note(noteText, 1u, list.items[i]);
        Flush();
      }
      break;
    }
    case 624:
      for (uint32_t t : L5) {
        Head(1, 2, 2436, 10u, Id(2372), 1u, a);
        Note(2473, 10u, Id(t), 1u, v);
        Flush();
      }
      break;
    case 625:
      if (TypeWord(v) == NONE)
        break;
      for (uint32_t n : L3) {
        Head(1, 2, 2436, 10u, Id(2372), 1u, a);
        Note(52126, 10u, Id(TypeWord(v)), 1u, n);
        Flush();
      }
      break;
    case 627:
      for (uint32_t n : L4) {
        Head(1, 2, 2436, 10u, Id(2372), 1u, a);
        Note(2491, 10u, Id(2386), 1u, n);
        Flush();
      }
      break;
    case 628: Note(53730); Head(1, 2, 2436, 10u, Id(2372), 1u, a); break;
    case 629:
    case 646: {
      const char16_t *d = Damage(v);
      if (!d)
        return;
      ArmourLines(1, 2, 53729, d, a);
      break;
    }
    case 631: {
      // A 9 in either field writes no line at all, not even for the other condition.
      if (v == 9 || a == 9)
        break;
      const char16_t *c1 = Condition(v);
      const char16_t *c2 = Condition(a);
      if (!c1 || !c2)
        return;
      Note(2482);
      Head(1, 2, 2471, 10u, c1);
      // Separates the two conditions; the second is flushed at the end of the group.
      Flush();
      Note(2482);
      Head(1, 2, 2471, 10u, c2);
      break;
    }
    case 632:
      if (w >= ITEM_DESCRIPTIONS)
        return;
      Head(2, 0, ConstItemGetDescription(w));
      break;
    case 634:
      // Restrictions 45 to 50 stand for a set of attributes, and each one gets its own damage
      // line. With restriction 46 and rank 9, four lines appear, for texts 2078, 2080, 2082 and
      // 2084, each requiring 9.
      if (restrict >= 45 && restrict <= 50) {
        List list = RESTRICTION_LISTS[restrict - 45];
        for (uint32_t i = 0; i < list.count; ++i)
          DamageLine(v, a, Id(list.items[i]));
      } else {
        const char16_t *attrib = Attrib(restrict);
        if (!attrib)
          return;
        DamageLine(v, a, attrib);
      }
      flags &= ~F_DAMAGE_WORD;
      break;
    case 635:
      // Checked before Head, so that no line appears without its requirement note.
      if (restrict >= CHAR_ATTRIBS)
        return;
      Head(0, 1, 2438, 10u, Id(2372), 1u, a);
      RequirementNote();
      break;
    case 636:
      if (restrict == 45) {
        for (uint32_t t : R45) {
          Sign(0, 1, 2436, 2430, Id(2071), s);
          Note(2473, 10u, Id(t), 1u, rank);
          flags |= F_REQ_NOTE;
          Flush();
        }
      } else {
        if (restrict >= CHAR_ATTRIBS)
          return;
        Sign(0, 1, 2436, 2430, Id(2071), s);
        RequirementNote();
      }
      break;
    case 637:
      if (restrict >= CHAR_ATTRIBS)
        return;
      Sign(0, 1, 2436, 2430, Id(2069), s);
      RequirementNote();
      break;
    // Packs both fields in one word: the skill in the low 16 bits and the rank less one in the
    // next two. Low bits 0x20010 mean skill 16 at rank 3.
    case 638: SkillLine(word & 0xffff, ((word >> 16) & 3) + 1); break;
    case 639: Head(1, 2, 2430, 10u, Id(56143), 1u, a); break;
    case 640:
    case 642: {
      uint32_t what = ItemModId(word) == 640 ? 2375 : 2392;
      note2439(a);
      // Without a restriction the general text is used; otherwise the line names the required
      // attribute.
      if (restrict == CHAR_ATTRIBS) {
        Head(1, 2, 56260, 10u, Id(what));
      } else {
        const char16_t *attrib = Attrib(restrict);
        if (!attrib)
          return;
        Head(1, 2, 2433, 10u, Id(what), 11u, attrib);
      }
      break;
    }
    case 641:
      if (restrict >= CHAR_ATTRIBS)
        return;
      Sign(1, 2, 2436, 2430, Id(2372), s);
      RequirementNote();
      break;
    case 643: {
      const char16_t *x = restrict == CHAR_ATTRIBS ? Id(56454) : Attrib(restrict);
      if (!x)
        return;
      note2439(a);
      Head(1, 2, 2436, 10u, x, 1u, 1u);
      break;
    }
    case 644: {
      const uint32_t *next = nullptr;
      // The attribute is taken from the first 542 word after this one, in whatever group it
      // stands; if there is none, text 56454 takes its place.
      for (uint32_t i = index + 1; i < codeCount && ItemModIsModifier(code[i]) && !next; ++i)
        if (ItemModId(code[i]) == 542)
          next = &code[i];
      const char16_t *x = next ? Attrib(ItemModArg(*next)) : Id(56454);
      if (!x)
        return;
      Note(2481);
      Head(1, 2, 2436, 10u, x, 1u, v);
      break;
    }
    case 645:
      if (a == 9)
        break;
      if (!Condition(a))
        return;
      Note(2481);
      Head(1, 2, 2471, 10u, Condition(a));
      break;
    case 649: {
      // Extends the sign of the 18-bit field: 0x3fffb becomes -5.
      int32_t signedWide = (w & 0x20000) ? (int32_t)w - 0x40000 : (int32_t)w;
      Sign(1, 2, 2436, 2430, Id(2069), signedWide);
      break;
    }
    default:
      break;
  }
}

// Runs the words from first up to, but not including, end. What they write without flushing ends
// up on a single line.
void CItemNameBuilder::State::ProcessGroup(uint32_t first, uint32_t end) {
  just = 0;
  for (uint32_t i = first; i < end; ++i) {
    uint32_t word = code[i];
    if (skipNext) {
      skipNext = false;
      continue;
    }
    // Hidden words and the terminator write nothing, and they also break the link between an
    // attribute word and the modifier meant to name it.
    if (!ItemModIsModifier(word) || ItemModHidden(word)) {
      just = 0;
      continue;
    }
    ProcessWord(i, first);
  }
  just = 0;
  Flush();
}

// Composes a name from the base name, prefix and suffix. Build calls it twice, and both calls use
// work, so each result must be finished in out before the next call.
void CItemNameBuilder::State::NameFor(uint32_t count, TextWordArray *out) {
  tempsUsed = 0;
  out->SetCount(0);
  const bool pre = prefix.Count(), suf = suffix.Count();
  const bool dyed = flags & F_DYED;
  TextWordArray *n = &work;
  n->SetCount(0);
  // A component with an inscription is named by it alone; the base name and count are ignored.
  if (type == ITEM_TYPE_COMPONENT && inscription != NONE) {
    TextEncodeIdArgsInto(n, 56261, 10u, Id(inscription), 0u);
  } else if (count > 1 || (flags & F_COUNTED)) {
    if (pre && suf)
      TextEncodeIdArgsInto(n, dyed ? 2360 : 2359, 1u, count, 10u, baseName, 11u, prefix.Ptr(), 12u,
                           suffix.Ptr(), 0u);
    else if (pre)
      TextEncodeIdArgsInto(n, 2358, 1u, count, 10u, baseName, 11u, prefix.Ptr(), 0u);
    else if (suf)
      TextEncodeIdArgsInto(n, dyed ? 2362 : 2361, 1u, count, 10u, baseName, 11u, suffix.Ptr(), 0u);
    else
      TextEncodeIdArgsInto(n, 2357, 1u, count, 10u, baseName, 0u);
  } else {
    if (pre && suf)
      TextEncodeIdArgsInto(n, dyed ? 2354 : 2353, 10u, baseName, 11u, prefix.Ptr(), 12u,
                           suffix.Ptr(), 0u);
    else if (pre)
      TextEncodeIdArgsInto(n, 2352, 10u, baseName, 11u, prefix.Ptr(), 0u);
    else if (suf)
      TextEncodeIdArgsInto(n, dyed ? 2356 : 2355, 10u, baseName, 11u, suffix.Ptr(), 0u);
    else
      TextAppendCoded(n, baseName);
  }
  if (flags & F_COLORED) {
    // Flag bits decide first. An item with none of them gets 2367 if one of its lines used the
    // item's colour, otherwise 2365, so every flush must come before this.
    uint32_t wrap = (itemFlags & 0x10)         ? ((itemFlags & 0x10000000) ? 65820 : 2371)
                    : (itemFlags & 0x20000)    ? 2368
                    : (itemFlags & 0x400000)   ? 2370
                    : (flags & F_ITEM_COLOR)   ? 2367
                                               : 2365;
    TextEncodeIdArgsInto(out, wrap, 10u, n->Ptr(), 0u);
  } else {
    TextAppendCoded(out, n->Ptr());
  }
  if (flags & F_PRICE)
    TextAppendId(out, 71729);
}

// Runs a whole build in a fixed order: flags and requirement before the code that reads them,
// names after all lines. The base name and code are used in place and must stay valid during the
// call.
void CItemNameBuilder::Build(const ItemNameInput &in, ItemNameOutput *out) {
  State &st = *m_state;
  // 1. Reset.
  st.baseName = in.baseName;
  st.itemFlags = in.itemFlags;
  st.type = in.type;
  st.extra = in.extraValue;
  st.code = in.code;
  // A null code counts as empty whatever the count says, so the loops below never read through it.
  st.codeCount = in.code ? in.codeCount : 0;
  st.flags = 0;
  st.restrict = CHAR_ATTRIBS;
  st.rank = 0;
  st.color = 1;
  st.damage = ITEM_DAMAGE_TYPES;
  st.inscription = NONE;
  st.scratch1 = st.scratch2 = 0;
  st.line = 2;
  st.just = 0;
  st.skipNext = false;
  st.tempsUsed = 0;
  for (TextWordArray *b : {&st.notes, &st.head, &st.lines[0], &st.lines[1], &st.lines[2],
                           &st.suffix, &st.prefix})
    b->SetCount(0);

  // 2. Request flags.
  const uint32_t rf = in.requestFlags;
  if (rf & ITEM_NAME_COLORED)
    st.flags |= F_COLORED;
  if (rf & ITEM_NAME_REQ_COLOR)
    st.flags |= F_REQ_COLOR;
  if (rf & ITEM_NAME_COUNTED)
    st.flags |= F_COUNTED;
  if (rf & ITEM_NAME_SKIP_ATTRIBS)
    st.flags |= F_SKIP_ATTRIBS;

  // 3. Header lines.
  const uint32_t f = in.itemFlags;
  if ((rf & ITEM_NAME_PRICE) && in.price)
    st.flags |= F_PRICE;
  // Has to be set before the code runs, since modifier 606 writes its line only with this flag.
  if (rf & ITEM_NAME_TYPE_LINE)
    st.flags |= F_TYPE_LINE;
  if (f & 0x800000) {
    st.Head(1, 2, 2453);
    st.Flush();
  }
  // True if bit 27 is set and bit 26 clear: 0x8000000 passes, 0xc000000 doesn't.
  if (((f >> 26) & 3) == 2) {
    st.Head(2, 2, 55327);
    st.Flush();
  }
  if ((f & 0x2) && in.type != 0 && (f & 0x4000)) {
    st.Head(2, 1, 70534);
    st.Flush();
  }
  if (rf & ITEM_NAME_TYPE_TEXT) {
    uint32_t text = NONE;
    switch (in.type) {
      case 0:
      case 17: text = 2461; break;
      case 8: text = 2454; break;
      case 21: text = 2460; break;
      case 11:
        if (!(f & (0x20000 | 0x100)))
          text = (f & 0x20) ? 2458 : 2457;
        break;
    }
    if (text != NONE)
      st.Head(0, 1, text);
  }
  if (in.type == 17)
    st.flags |= F_SKIP_CODE;
  st.Flush();
  if ((f & ITEM_FLAG_TWO_HANDED) && in.type != 5) {
    st.Head(2, 0, in.type == 32 ? 2451 : 2452);
    st.Flush();
  }
  // Reads the requirement ahead of the main pass, because modifiers such as 634 need it even when
  // word 633 stands after them. If there are several, the last one counts.
  for (uint32_t i = 0; i < st.codeCount && ItemModIsModifier(st.code[i]); ++i)
    if (ItemModId(st.code[i]) == ITEM_MOD_ATTRIB_REQUIREMENT) {
      st.rank = ItemModByte(st.code[i]);
      st.restrict = ItemModArg(st.code[i]);
    }

  // 4. Code, group by group.
  if (!(st.flags & F_SKIP_CODE)) {
    uint32_t first = 0;
    // A group ends at a word with the end bit or at the last word. With five words and the bit on
    // the second, the groups are words 0 to 1 and 2 to 4.
    for (uint32_t i = 0; i < st.codeCount; ++i)
      if (ItemModGroupEnd(st.code[i]) || i + 1 == st.codeCount) {
        st.ProcessGroup(first, i + 1);
        first = i + 1;
      }
  }

  // 5. Footer lines.
  st.tempsUsed = 0;
  if ((rf & ITEM_NAME_VALUE_LINE) && in.value && in.type != ITEM_TYPE_VALUE_NAMED &&
      in.type != ITEM_TYPE_BAG && (f & ITEM_FLAG_SALE_VALUE)) {
    TextWordArray *gold = st.Tmp();
    // The value line is for the whole stack: 3 items of 450 show 1350.
    ItemFormatGoldInto(gold, in.quantity * in.value, 1);
    st.Head(2, 0, 2442, 10u, st.Id(2393), 11u, gold->Ptr());
    st.Flush();
  }
  if (st.flags & F_PRICE) {
    TextWordArray *gold = st.Tmp();
    ItemFormatGoldInto(gold, in.price, 1);
    st.Head(2, 8, 2442, 10u, st.Id(71728), 11u, gold->Ptr());
    st.Flush();
  }
  if (st.flags & F_TYPE_LINE) {
    uint32_t text = NONE;
    switch (in.type) {
      case 0:
      case 17: text = 2462; break;
      case 8: text = 2455; break;
      case 10: text = 2456; break;
      case 14: text = 2459; break;
      case 31: text = 2463; break;
      case 33: text = 771; break;
      case 34: text = 770; break;
    }
    if (text != NONE)
      st.Head(2, 0, text);
  }
  st.Flush();

  // 6. Outputs.
  st.NameFor(in.type == ITEM_TYPE_VALUE_NAMED ? in.value : in.quantity, &st.name);
  st.NameFor(1, &st.singular);
  st.description.SetCount(0);
  // Joins the buffers in the order 0, 1, 2, whatever order the words came in, and skips empty ones
  // so that no stray separator appears.
  for (TextWordArray &line : st.lines) {
    if (!line.Count())
      continue;
    if (st.description.Count())
      TextAppendId(&st.description, 2);
    TextAppendCoded(&st.description, line.Ptr());
  }
  out->name = st.name.Ptr();
  out->singularName = st.singular.Ptr();
  // An item without any line reports a null description, not an empty text; callers have to test
  // for it.
  out->description = st.description.Count() ? st.description.Ptr() : nullptr;
}

// Splits the amount into thousands and the rest, leaving out a part that is zero: 350 uses only
// the rest, 2000 only the thousands, and 12345 gives 12 and 345. An amount of 0 is shown as a rest
// of 0, and flag matters only when both parts appear.
const char16_t *ItemFormatGoldInto(TextWordArray *out, uint32_t amount, uint32_t flag) {
  uint32_t thousands = amount / 1000, rest = amount % 1000;
  if (!thousands)
    return TextEncodeIdArgsInto(out, 2498, 1u, rest, 0u);
  if (!rest)
    return TextEncodeIdArgsInto(out, 2499, 1u, thousands, 0u);
  return TextEncodeIdArgsInto(out, flag ? 2500 : 2501, 1u, thousands, 2u, rest, 0u);
}
