// Which images make up a location tag: the rules by world and location
// type, and the placeholder art of the 58 image lists.
#include "base/rtl/bitarray.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag.h"
#include "yv/ui/game/map/maptag_internal.h"

// Placeholder ids: real art replaces them here and in tools/maptaggen.py.
// Size records: anchor, count, draw size, art size, margins (l, t, r, b).
const LocationSizeRecord LOCATION_SIZE_RECORD[LOCATION_SIZE_RECORDS] = {
    {{16, 16}, 2, {32, 32}, {64, 32}, {4, 4, 4, 4}},       // 0 plain icon, normal and hover
    {{16, 16}, 16, {32, 32}, {128, 128}, {4, 4, 4, 4}},    // 1 selected variants
    {{16, 16}, 1, {32, 32}, {32, 32}, {4, 4, 4, 4}},       // 2 single icon
    {{24, 24}, 2, {48, 48}, {128, 64}, {8, 8, 8, 8}},      // 3 gateway
    {{20, 20}, 2, {40, 40}, {128, 64}, {6, 6, 6, 6}},      // 4 faction fill
    {{24, 24}, 2, {48, 48}, {128, 64}, {8, 8, 8, 8}},      // 5 town
    {{12, 12}, 2, {24, 24}, {64, 32}, {2, 2, 2, 2}},       // 6 small place
    {{20, 20}, 1, {40, 40}, {64, 64}, {8, 8, 8, 8}},       // 7 pulse glow
    {{-6, -6}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 8 first mark, upper right
    {{22, -6}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 9 second mark, upper left
    {{8, -12}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 10 third mark, top
    {{24, 24}, 1, {48, 48}, {64, 64}, {8, 8, 8, 8}},       // 11 gateway ring
    {{20, 20}, 2, {40, 40}, {128, 64}, {6, 6, 6, 6}},      // 12 portal
    {{16, 16}, 2, {32, 32}, {64, 32}, {4, 4, 4, 4}},       // 13 mode icon
    {{-6, -6}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 14 first mode mark
    {{22, -6}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 15 second mode mark
    {{8, -12}, 1, {16, 16}, {16, 16}, {0, 0, 0, 0}},       // 16 third mode mark
    {{18, 18}, 2, {36, 36}, {128, 64}, {5, 5, 5, 5}},      // 17 world 4 icon
    {{18, 18}, 2, {36, 36}, {128, 64}, {5, 5, 5, 5}},      // 18 world 5 icon
    {{18, 18}, 2, {36, 36}, {128, 64}, {5, 5, 5, 5}},      // 19 chapter 2 icon
    {{22, 22}, 1, {44, 44}, {64, 64}, {9, 9, 9, 9}},       // 20 chapter 2 glow
    {{22, 22}, 1, {44, 44}, {64, 64}, {9, 9, 9, 9}},       // 21 world 4 and 5 glow
    {{16, 16}, 2, {32, 32}, {64, 32}, {4, 4, 4, 4}},       // 22 arena
    {{16, 16}, 2, {32, 32}, {64, 32}, {4, 4, 4, 4}},       // 23 battle
    {{28, 28}, 2, {56, 56}, {128, 64}, {10, 10, 10, 10}},  // 24 guild hall
};

// Lists: art file, layer flags, format, texture op, size record.
const LocationListArt LOCATION_LIST_ART[LOCATION_IMAGE_LISTS] = {
    {296000, 0, 0x15, 7, 24}, {296001, 0, 0x15, 7, 1}, {296002, 0, 0x15, 7, 1}, {296003, 0, 0x15, 7, 0},  // 0-3
    {296004, 0, 0x15, 7, 0}, {296005, 0, 0x15, 7, 0}, {296006, 0, 0x15, 7, 0}, {296007, 0, 0x15, 7, 0},  // 4-7
    {296008, 0, 0x15, 7, 7}, {296009, 0, 0x15, 7, 8}, {296010, 0, 0x15, 7, 9}, {296011, 0, 0x15, 7, 5},  // 8-11
    {296012, 0, 0x15, 7, 0}, {296013, 0, 0x15, 7, 0}, {296014, 0, 0x15, 7, 4}, {296015, 0, 0x15, 7, 19},  // 12-15
    {296016, 0, 0x15, 7, 19}, {296017, 0, 0x15, 7, 20}, {296018, 0, 0x15, 7, 8}, {296019, 0, 0x15, 7, 9},  // 16-19
    {296020, 0, 0x15, 7, 10}, {296021, 0, 0x15, 7, 5}, {296022, 0, 0x15, 7, 19}, {296023, 0, 0x15, 7, 19},  // 20-23
    {296024, 0, 0x15, 7, 21}, {296025, 0, 0x15, 7, 11}, {296026, 0, 0x15, 7, 3}, {296027, 0, 0x15, 7, 11},  // 24-27
    {296028, 0, 0x15, 7, 3}, {296029, 0, 0x15, 7, 17}, {296030, 0, 0x15, 7, 17}, {296031, 0, 0x15, 7, 8},  // 28-31
    {296032, 0, 0x15, 7, 9}, {296033, 0, 0x15, 7, 10}, {296034, 0, 0x15, 7, 5}, {296035, 0, 0x15, 7, 17},  // 32-35
    {296036, 0, 0x15, 7, 17}, {296037, 0, 0x15, 7, 18}, {296038, 0, 0x15, 7, 18}, {296039, 0, 0x15, 7, 18},  // 36-39
    {296040, 0, 0x15, 7, 8}, {296041, 0, 0x15, 7, 9}, {296042, 0, 0x15, 7, 10}, {296043, 0, 0x15, 7, 18},  // 40-43
    {296044, 0, 0x15, 7, 18}, {296045, 0, 0x15, 7, 12}, {296046, 0, 0x15, 7, 12}, {296047, 0, 0x15, 7, 22},  // 44-47
    {296048, 0, 0x15, 7, 23}, {296049, 0, 0x15, 7, 6}, {296050, 0, 0x15, 7, 13}, {296051, 0, 0x15, 7, 7},  // 48-51
    {296052, 0, 0x15, 7, 14}, {296053, 0, 0x15, 7, 15}, {296054, 0, 0x15, 7, 16}, {296055, 0, 0x15, 7, 13},  // 52-55
    {296056, 0, 0x15, 7, 22}, {296057, 0, 0x15, 7, 23},  // 56-57
};

namespace {

// The WORD_ values index the mission record's words array, the FLAG_ values are masks for the
// flags word, and FACTION_NONE is compared with what locationState returns.
enum : uint32_t {
  WORD_WORLD = 1,
  WORD_FLAGS = 4,
  FLAG_KNOWN = 0x10000,
  FLAG_GATEWAY = 0x8000000,
  FACTION_NONE = 4,
};

// Snapshot of all that the rules test about one location, filled once per call by
// MapTagGetImageSet and passed on unchanged. The set pointer belongs to the caller, and each rule
// appends to it through Push. The completion bits hold exactly 0 or 1, because they are used in
// sums and as image indexes.
struct Inputs {
  uint32_t mission;
  uint32_t world;
  uint32_t type;
  uint32_t flags;
  bool hard, sel, hover, f16;
  // a and b count outside the party mode, a2 and b2 in it. c is read for type 2 alone.
  uint32_t a, b, a2, b2, c;  // the mission's completion bits
  TArray<ImageToken> *set;
};

// A missing getter or a getter that returns no array reads as 0, so the place counts as not done.
// The result is reduced to 0 or 1, which State and the index arguments rely on.
uint32_t Bit(const CBitArray *(*bits)(), uint32_t mission) {
  const CBitArray *array = bits ? bits() : nullptr;
  return array && array->BitTest(mission) ? 1 : 0;
}

// Tokens are appended and never sorted, so the order of calls in the rules is the order of the
// finished set.
void Push(const Inputs &in, uint32_t type, uint32_t list, uint32_t index, uint32_t pulse) {
  in.set->Add(ImageToken{type, list, index, pulse});
}
// The hover flag becomes the image index, 0 for normal and 1 for hover, so the list needs a size
// record with two images.
void Add(const Inputs &in, uint32_t list) {
  Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, list, in.hover, 0);
}
// Index 0 whatever the hover state, as the size records for marks hold a single image.
void Mark(const Inputs &in, uint32_t list) {
  Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, list, 0, 0);
}
// Differs from Mark only in the last token field, which is 1 for images that pulse.
void Pulse(const Inputs &in, uint32_t list) {
  Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, list, 0, 1);
}
void Placeholder(const Inputs &in) {
  Push(in, IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, in.hover, 0);
}
// Background first, then emblem. Both carry the same list token and hover index, so the token type
// alone tells them apart.
void FactionFill(const Inputs &in) {
  Push(in, IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, LOCATION_FACTION_FILL_TOKEN,
       in.hover, 0);
  Push(in, IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, LOCATION_FACTION_FILL_TOKEN, in.hover,
       0);
}

// Packs the two bits of the current mode into 0 to 3, with a worth 2 and b worth 1. For example, a
// set and b clear gives 2. Mission uses this number as its count of marks.
uint32_t State(const Inputs &in) {
  return in.hard ? 2 * in.a2 + in.b2 : 2 * in.a + in.b;
}

// Places the player has still to finish pulse.
bool Unfinished(const Inputs &in) {
  // In world 0 only the a bit counts: a mission with b set and a clear has State 1 and still
  // pulses.
  if (in.world == 0 && in.type == 5)
    return !(in.hard ? in.a2 : in.a);
  // In these worlds either bit ends the pulse, so b alone is enough. Type 6 takes part in world 2
  // only.
  if ((in.world == 2 && (in.type == 5 || in.type == 6)) ||
      ((in.world == 4 || in.world == 5) && in.type == 5))
    return State(in) == 0;
  return false;
}

// Rules for worlds 0, 1 and 3, also used by the later worlds for cases they share. FLAG_KNOWN is
// tested first and overrides both type and mode, then selection, then the plain icons by type.
void General(const Inputs &in) {
  if (in.f16) {
    Add(in, in.sel ? 4 : 3);
    return;
  }
  if (in.sel) {
    // The half-open range low to high is the part of the 16 selected variants that belongs to the
    // type. A type without a range adds nothing here, not even a placeholder.
    uint32_t low, high;
    switch (in.type) {
      case 1: case 12: case 15: low = 10, high = 15; break;
      case 4: low = 15, high = 16; break;
      case 5: case 6: case 7: case 9: low = 0, high = 5; break;
      case 13: case 19: low = 5, high = 10; break;
      default: return;
    }
    // The remainder picks a variant that stays the same for a mission each time the set is built.
    // Type 5 and mission 38 give 0 + 38 % 5 = 3; type 4 has a range of one and gets 15 for every
    // mission. The index must stay below 16, the image count of size record 1.
    const uint32_t index = low + in.mission % (high - low);
    Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, 1, index, 0);
    // List 2 is indexed like list 1, so the glow uses the same variant number as the icon it goes
    // with.
    if (Unfinished(in))
      Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, 2, index, 1);
    return;
  }
  switch (in.type) {
    case 1: case 12: case 15: Add(in, 11); break;
    // Type 2 has an image in the party mode only; otherwise the set stays empty. The index follows
    // the c bit and not hover: 0 when set, 1 when clear.
    case 2:
      if (in.hard)
        Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, 49, in.c ? 0 : 1, 0);
      break;
    case 4: Add(in, 0); break;
    case 5: {
      // Marks come before the icon here, b ahead of a, and the glow last. In the party mode with
      // a2 set and b2 clear in world 0, the set is list 52, then list 50. Icon 55 needs both bits.
      // Worlds 1 and 3 never pulse, since Unfinished is false for them.
      const uint32_t a = in.hard ? in.a2 : in.a, b = in.hard ? in.b2 : in.b;
      if (b)
        Mark(in, in.hard ? 53 : 10);
      if (a)
        Mark(in, in.hard ? 52 : 9);
      Add(in, !in.hard ? 7 : a && b ? 55 : 50);
      if (Unfinished(in))
        Pulse(in, in.hard ? 51 : 8);
      break;
    }
    case 10: Add(in, 12); break;
    case 11: Add(in, 5); break;
    case 13: Add(in, 13); break;
    case 17:
      // The index is the completion bit of the current mode, so the second image means done and
      // hover changes nothing. Type 18 works the same way.
      Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, in.hard ? 56 : 47, in.hard ? in.a2 : in.a, 0);
      break;
    case 18:
      Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, in.hard ? 57 : 48, in.hard ? in.a2 : in.a, 0);
      break;
    case 19: Add(in, 6); break;
    default: Placeholder(in); break;
  }
}

// A mission of the later worlds: the base icon outside the party mode, up
// to three marks for what was finished, the glow while unfinished and the
// mode's icon last.
void Mission(const Inputs &in, uint32_t base, const uint32_t marks[3], uint32_t pulse,
             bool factionFill) {
  // Marks add up with the state: 1 shows the first, 2 the first two, 3 all of them. In the party
  // mode, state 2 gives lists 52, 53 and then icon 50, while state 3 gives all three marks and
  // icon 55. State 0 has no marks, and only then can the glow appear.
  const uint32_t s = State(in);
  if (!in.hard)
    Add(in, base);
  if (factionFill)
    FactionFill(in);
  const uint32_t hardMarks[3] = {52, 53, 54};
  for (uint32_t i = 0; i < 3; ++i)
    if (s > i)
      Mark(in, in.hard ? hardMarks[i] : marks[i]);
  if (Unfinished(in))
    Pulse(in, in.hard ? 51 : pulse);
  if (in.hard)
    Add(in, s < 3 ? 50 : 55);
}

// World 2. Known and selected places leave for General before the faction is looked up, so they
// never get a fill.
void Chapter2(const Inputs &in) {
  if (in.f16 || in.sel)
    return General(in);
  const bool fill = MapTagSvc().locationState(in.mission) != FACTION_NONE;
  switch (in.type) {
    // This group takes no faction fill, even when the location has a faction.
    case 1: case 12: case 15: Add(in, 21); break;
    case 2: case 18: General(in); break;
    case 5: case 6: {
      const uint32_t marks[3] = {18, 19, 20};
      Mission(in, 16, marks, 17, fill);
      break;
    }
    case 7: case 9: case 10: case 13:
      // Types 7 and 9 share list 15. The fill follows the icon, as it does in Mission outside the
      // party mode.
      Add(in, in.type == 10 ? 22 : in.type == 13 ? 23 : 15);
      if (fill)
        FactionFill(in);
      break;
    default: Placeholder(in); break;
  }
}

// Known and selected places use the shared rules of General, where Unfinished still sees world 4
// and so can add the selected glow for type 5. No faction fill is used in this world.
void World4(const Inputs &in) {
  if (in.f16 || in.sel)
    return General(in);
  const uint32_t marks[3] = {31, 32, 33};
  switch (in.type) {
    case 1: Add(in, 34); break;
    case 2: case 18: General(in); break;
    case 5: Mission(in, 30, marks, 24, false); break;
    case 9: Add(in, 29); break;
    case 10: Add(in, 35); break;
    case 13: Add(in, 36); break;
    default: Placeholder(in); break;
  }
}

// Type 8 has an icon here, while the other worlds' unselected rules give it a placeholder.
// Missions share glow list 24 with world 4.
void World5(const Inputs &in) {
  const uint32_t marks[3] = {40, 41, 42};
  switch (in.type) {
    case 2: General(in); break;
    case 5: Mission(in, 39, marks, 24, false); break;
    case 8: Add(in, 37); break;
    case 9: Add(in, 38); break;
    case 10: Add(in, 43); break;
    case 13: Add(in, 44); break;
    default: Placeholder(in); break;
  }
}

}  // namespace

// Rebuilds the set from nothing, so tokens from an earlier call never remain. The mission must
// have a data record, because its words are read at once. An empty set is a valid result, for
// instance for type 2 outside the party mode.
void MapTagGetImageSet(uint32_t mission, bool selected, bool hover, TArray<ImageToken> *imageSet) {
  imageSet->Clear();
  const MapTagServices &svc = MapTagSvc();
  const uint32_t *words = svc.missionData(mission)->words;
  Inputs in = {};
  in.mission = mission;
  in.world = words[WORD_WORLD];
  // The type comes from the service and not from the record's words, unlike world and flags.
  in.type = svc.locationType(mission);
  in.flags = words[WORD_FLAGS];
  in.hard = svc.partyModeFlag();
  in.sel = selected;
  in.hover = hover;
  in.f16 = (in.flags & FLAG_KNOWN) != 0;
  in.a = Bit(svc.bitsA, mission);
  in.b = Bit(svc.bitsB, mission);
  in.a2 = Bit(svc.bitsAltA, mission);
  in.b2 = Bit(svc.bitsAltB, mission);
  in.c = Bit(svc.bitsC, mission);
  in.set = imageSet;

  // Gateways are settled before the world is looked at, so no world rule runs for them.
  if (in.flags & FLAG_GATEWAY) {
    // Two layers, with selection moving both list numbers up by two: 25 and 26 unselected, 27 and
    // 28 selected. The first layer has one image and ignores hover; the second follows it.
    if (mission == 374 || mission == 383) {
      Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, 25 + 2 * in.sel, 0, 0);
      Push(in, IMAGE_TOKEN_TYPE_IMAGE_LIST, 26 + 2 * in.sel, in.hover, 0);
    } else if (mission >= 756 && mission <= 758) {
      Add(in, 45 + in.sel);
    } else {
      Placeholder(in);
    }
    return;
  }
  switch (in.world) {
    case 0: case 1: case 3: General(in); break;
    case 2: Chapter2(in); break;
    case 4: World4(in); break;
    case 5: World5(in); break;
    default: Placeholder(in); break;
  }
}
