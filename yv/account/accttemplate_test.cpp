/*
 * Checks the template encoders and decoders against a second codec in Python, so a mistake made in
 * both directions of the C++ code still shows. Records, or raw bit fields where a code has to be
 * invalid, become text lines for the script, and its output lines are matched to them by position.
 * Encoded records must equal the script's codes and decode back to the same values. Valid ids come
 * from the game's tables through Tables, while limits such as item 340 and upgrade 390 are written
 * out as numbers and must change with the tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/services/bitstream.h"
#include "testing/python.h"
#include "yv/account/accttemplate.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"

namespace {

// An independent codec: packs fields least significant bit first into
// bytes, then six bits to a character. Each input line is a skill record
// ("S primary secondary count (id rank)* skill*8"), an equipment record
// ("E count (slot index upgrades colour upgrade*)*") or raw fields
// ("B width:value ..."); each output line is its code.
const char *CODEC = R"PY(
import sys
ALPHA = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
def pack(fields):
    bits = []
    for width, value in fields:
        assert 0 <= value < (1 << width) or width == 0 and value == 0
        bits += [(value >> i) & 1 for i in range(width)]
    bits += [0] * (-len(bits) % 8)
    bits += [0] * (-len(bits) % 6)
    return "".join(ALPHA[sum(b << i for i, b in enumerate(bits[k:k + 6]))]
                   for k in range(0, len(bits), 6))
def skill(v):
    p, s, n = v[0], v[1], v[2]
    pairs = [(v[3 + 2 * i], v[4 + 2 * i]) for i in range(n)]
    skills = v[3 + 2 * n:]
    b = max(p, s, 1).bit_length()
    d = 0 if b <= 4 else (b - 4 + 1) // 2
    b = max([1] + [a for a, _ in pairs]).bit_length()
    e = b - 4 if b >= 5 else 0
    b = max([1] + skills).bit_length()
    w = b - 8 if b >= 9 else 0
    f = [(4, 14), (4, 0), (2, d), (2 * d + 4, p), (2 * d + 4, s), (4, n), (4, e)]
    for a, r in pairs:
        f += [(e + 4, a), (4, r)]
    f += [(4, w)] + [(w + 8, k) for k in skills]
    return f
def equip(v):
    w1, w2 = (341).bit_length(), (391).bit_length()
    f = [(4, 15), (4, 0), (4, w1), (4, w2), (3, v[0])]
    i = 1
    for _ in range(v[0]):
        slot, index, k, colour = v[i:i + 4]
        f += [(3, slot), (w1, index), (2, k), (4, colour)]
        f += [(w2, u) for u in v[i + 4:i + 4 + k]]
        i += 4 + k
    return f
for line in sys.stdin:
    kind, *rest = line.split()
    if kind == "B":
        print(pack([tuple(map(int, x.split(":"))) for x in rest]))
    else:
        v = list(map(int, rest))
        print(pack(skill(v) if kind == "S" else equip(v)))
)PY";

// Writes only the attribute pairs in use but all eight skills, zeros included, because the script
// takes whatever follows the pairs as the skill list.
std::string SkillLine(const AccountTemplateDataSkill &d) {
  std::ostringstream s;
  s << "S " << d.profPrimary << ' ' << d.profSecondary << ' ' << d.attribCount;
  for (uint32_t i = 0; i < d.attribCount; ++i)
    s << ' ' << d.attrib[i] << ' ' << d.attribValue[i];
  for (uint32_t k : d.skill)
    s << ' ' << k;
  return s.str();
}

// The upgrade count goes before the upgrades so the script knows how far to step: an item takes 4
// + count numbers, so one with three upgrades takes seven.
std::string EquipLine(const AccountTemplateDataEquip &d) {
  std::ostringstream s;
  s << "E " << d.itemCount;
  for (uint32_t i = 0; i < d.itemCount; ++i) {
    const AccountTemplateEquipItem &it = d.item[i];
    s << ' ' << it.slot << ' ' << it.pvpItem << ' ' << it.upgradeCount << ' ' << it.color;
    for (uint32_t k = 0; k < it.upgradeCount; ++k)
      s << ' ' << it.upgrade[k];
  }
  return s.str();
}

// Widens one char to one unit, which is enough because the script's codes are plain ASCII.
std::u16string Wide(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

// Stops at the terminator the encoders put into the array, and tests the count first so that an
// array without one is not read past its end.
std::string Narrow(const TArray<char16_t> &code) {
  std::string s;
  for (uint32_t i = 0; i < code.Count() && code[i]; ++i)
    s += (char)code[i];
  return s;
}

// What the tables allow a template of two professions.
struct Profession {
  // The primary attribute is kept out of this list, since a template may use it only for its
  // primary profession.
  std::vector<uint32_t> attribs;  // ids of the profession
  // ATTRIBUTES is one past the last id and stands for no primary attribute; check for it before
  // using the value as an id.
  uint32_t primaryAttrib = ATTRIBUTES;  // its primary attribute, if any
  std::vector<uint32_t> skills;   // usable by players, of the profession
};

// Scans both tables in full, so the lists are in ascending id order. Profession 0 is a valid
// argument and yields the skills that belong to no profession.
Profession Tables(uint32_t profession) {
  Profession p;
  for (uint32_t a = 0; a < ATTRIBUTES; ++a) {
    if (ConstAttribGetProfession(a) != profession)
      continue;
    if (ConstAttribGetFlags(a) == CONST_ATTRIB_FLAG_PRIMARY)
      p.primaryAttrib = a;
    else
      p.attribs.push_back(a);
  }
  // Starts at 1 because skill 0 means an empty slot in a template.
  for (uint32_t k = 1; k < SKILLS; ++k) {
    const ConstSkill *skill = ConstSkillGet(k);
    if (skill->usableBy == SKILL_USABLE_BY_PLAYER && skill->profession == profession)
      p.skills.push_back(k);
  }
  return p;
}

// Two professions that each have a primary attribute, another attribute
// and skills.
void PickProfessions(uint32_t *primary, uint32_t *secondary) {
  std::vector<uint32_t> good;
  for (uint32_t p = 1; p < CHAR_PROFESSIONS && good.size() < 2; ++p) {
    Profession t = Tables(p);
    if (t.primaryAttrib < ATTRIBUTES && !t.attribs.empty() && !t.skills.empty())
      good.push_back(p);
  }
  // A failed ASSERT_EQ returns from this function only and leaves both outputs unset, so callers
  // must check HasFatalFailure before they use them.
  ASSERT_EQ(good.size(), 2u) << "the tables have fewer professions than templates need";
  *primary = good[0];
  *secondary = good[1];
}

// Builds a record the decoder has to accept: attributes and skills are drawn only from what the
// two professions may use.
AccountTemplateDataSkill RandomSkill(std::mt19937 &rng) {
  AccountTemplateDataSkill d{};
  // The primary is 1..10 and the secondary 0..10. They can come out equal, in which case the same
  // attributes and skills are offered twice.
  d.profPrimary = 1 + rng() % 10;
  d.profSecondary = rng() % 11;
  Profession a = Tables(d.profPrimary), b = Tables(d.profSecondary);
  std::vector<uint32_t> attribs = a.attribs;
  if (a.primaryAttrib < ATTRIBUTES)
    attribs.push_back(a.primaryAttrib);
  // Only the ordinary attributes of the secondary are added; its primary attribute would make the
  // template invalid.
  if (d.profSecondary)
    attribs.insert(attribs.end(), b.attribs.begin(), b.attribs.end());
  // Shuffling makes the ids arrive out of order, so the field width has to come from the largest
  // id and not from the last one.
  std::shuffle(attribs.begin(), attribs.end(), rng);
  // At most 11 pairs, because a count of 12 is rejected although the array has room for it.
  d.attribCount = (uint32_t)std::min<size_t>(attribs.size(), rng() % 12);
  for (uint32_t i = 0; i < d.attribCount; ++i) {
    d.attrib[i] = attribs[i];
    d.attribValue[i] = rng() % 13;
  }
  std::vector<uint32_t> skills = a.skills;
  // Skills of profession 0 are open to any template, with or without a secondary.
  std::vector<uint32_t> common = Tables(0).skills;
  skills.insert(skills.end(), common.begin(), common.end());
  if (d.profSecondary)
    skills.insert(skills.end(), b.skills.begin(), b.skills.end());
  // About one slot in five is left empty, and a skill may appear in more than one slot.
  for (uint32_t &k : d.skill)
    k = skills.empty() || rng() % 5 == 0 ? 0 : skills[rng() % skills.size()];
  return d;
}

AccountTemplateDataEquip RandomEquip(std::mt19937 &rng) {
  AccountTemplateDataEquip d{};
  d.itemCount = rng() % 8;
  for (uint32_t i = 0; i < d.itemCount; ++i) {
    AccountTemplateEquipItem &it = d.item[i];
    // The slot is a three-bit field, so 0..7 covers all of its values; two items may share one.
    it.slot = rng() % 8;
    it.pvpItem = rng() % ITEM_PVP_ITEM_COUNT;
    it.upgradeCount = rng() % 4;
    for (uint32_t k = 0; k < it.upgradeCount; ++k)
      it.upgrade[k] = rng() % ITEM_PVP_UNLOCK_COUNT;
    // Draws again on 1, the one colour below ITEM_COLORS that a template may not hold.
    do
      it.color = rng() % ITEM_COLORS;
    while (it.color == 1);
  }
  return d;
}

// Entries past the counts are not part of a template.
void ExpectSameSkill(const AccountTemplateDataSkill &a, const AccountTemplateDataSkill &b) {
  EXPECT_EQ(a.profPrimary, b.profPrimary);
  EXPECT_EQ(a.profSecondary, b.profSecondary);
  // The counts are asserted, not just expected, since the loop below would otherwise compare
  // entries that one side does not have.
  ASSERT_EQ(a.attribCount, b.attribCount);
  for (uint32_t i = 0; i < a.attribCount; ++i) {
    EXPECT_EQ(a.attrib[i], b.attrib[i]);
    EXPECT_EQ(a.attribValue[i], b.attribValue[i]);
  }
  for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i)
    EXPECT_EQ(a.skill[i], b.skill[i]);
}

void ExpectSameEquip(const AccountTemplateDataEquip &a, const AccountTemplateDataEquip &b) {
  ASSERT_EQ(a.itemCount, b.itemCount);
  for (uint32_t i = 0; i < a.itemCount; ++i) {
    const AccountTemplateEquipItem &x = a.item[i], &y = b.item[i];
    EXPECT_EQ(x.slot, y.slot);
    EXPECT_EQ(x.pvpItem, y.pvpItem);
    EXPECT_EQ(x.color, y.color);
    // The upgrade count must match before the upgrades are compared, for the same reason as the
    // item count.
    ASSERT_EQ(x.upgradeCount, y.upgradeCount);
    for (uint32_t k = 0; k < x.upgradeCount; ++k)
      EXPECT_EQ(x.upgrade[k], y.upgrade[k]);
  }
}

TEST(AccountTemplate, CodesMatchAnIndependentCodecAndRoundTrip) {
  // A fixed seed keeps the records the same from run to run, so a failure can be repeated.
  std::mt19937 rng(58);
  std::vector<AccountTemplateDataSkill> skills;
  // The empty record goes in first, so that its code has a known position in the script's output.
  std::vector<AccountTemplateDataEquip> equips{AccountTemplateDataEquip{}};
  for (int i = 0; i < 200; ++i) {
    skills.push_back(RandomSkill(rng));
    equips.push_back(RandomEquip(rng));
  }
  std::string input;
  for (const auto &d : skills)
    input += SkillLine(d) + "\n";
  for (const auto &d : equips)
    input += EquipLine(d) + "\n";
  // The script runs once for all records. Skills come first, so with 200 of them the code of
  // equips[0] is expected[200].
  std::vector<std::string> expected = PythonRun(CODEC, input);
  ASSERT_EQ(expected.size(), skills.size() + equips.size());

  for (size_t i = 0; i < skills.size(); ++i) {
    SCOPED_TRACE(SkillLine(skills[i]));
    TArray<char16_t> code;
    AccountTemplateEncodeSkill(skills[i], &code);
    ASSERT_EQ(Narrow(code), expected[i]);
    // The first character holds the four type bits and the two low bits of version 0. Type 14
    // therefore gives the value 14, which is O in the alphabet; equipment, type 15, gives P.
    EXPECT_EQ(code[0], u'O');
    AccountTemplateDataSkill back;
    // Starts at a value that is no error code, so the check below proves the decoder wrote its
    // result.
    uint32_t error = 99;
    ASSERT_TRUE(AccountTemplateDecodeSkill(code.Ptr(), &back, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_OK);
    ExpectSameSkill(back, skills[i]);
    AccountTemplateDataEquip equip;
    EXPECT_EQ(AccountTemplateDecodeAnyCode(code.Ptr(), &back, &equip), ACCOUNT_TEMPLATE_CODE_SKILL);
    // The type field alone has to keep a valid code of one kind out of the other kind's decoder.
    EXPECT_FALSE(AccountTemplateDecodeEquip(code.Ptr(), &equip, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
  }
  for (size_t i = 0; i < equips.size(); ++i) {
    SCOPED_TRACE(EquipLine(equips[i]));
    TArray<char16_t> code;
    AccountTemplateEncodeEquip(equips[i], &code);
    ASSERT_EQ(Narrow(code), expected[skills.size() + i]);
    EXPECT_EQ(code[0], u'P');
    AccountTemplateDataEquip back;
    uint32_t error;
    ASSERT_TRUE(AccountTemplateDecodeEquip(code.Ptr(), &back, &error));
    ExpectSameEquip(back, equips[i]);
    AccountTemplateDataSkill skill;
    EXPECT_EQ(AccountTemplateDecodeAnyCode(code.Ptr(), &skill, &back), ACCOUNT_TEMPLATE_CODE_EQUIP);
    EXPECT_FALSE(AccountTemplateDecodeSkill(code.Ptr(), &skill, &error));
  }
  // 16 + 3 bits: three bytes, four characters.
  TArray<char16_t> empty;
  AccountTemplateEncodeEquip(AccountTemplateDataEquip{}, &empty);
  // Compared with the code of equips[0], the empty record put in front of the random ones.
  EXPECT_EQ(Narrow(empty), expected[skills.size()]);
  EXPECT_EQ(Narrow(empty).size(), 4u);
}

// Raw fields of a skill body after its header, built for one case.
struct Fields {
  std::vector<std::pair<uint32_t, uint32_t>> f;
  // Returns the object so that fields can be chained in stream order.
  Fields &Add(uint32_t width, uint32_t value) {
    f.push_back({width, value});
    return *this;
  }
  // Add(4, 14).Add(4, 0) gives "B 4:14 4:0". The script asserts that a value fits its width, so a
  // field that is too large stops the run instead of being cut.
  std::string Line() const {
    std::string s = "B";
    for (auto [w, v] : f)
      s += " " + std::to_string(w) + ":" + std::to_string(v);
    return s;
  }
};

// A skill code: header, professions, the attribute pairs (ids in 6 bits),
// and eight skills in 12 bits.
Fields SkillCode(uint32_t type, uint32_t version, uint32_t primary, uint32_t secondary,
                 std::vector<std::pair<uint32_t, uint32_t>> attribs, std::vector<uint32_t> skills,
                 uint32_t count = ~0u) {
  // The widths are fixed and wider than the encoder would choose, which leaves room for ids past
  // the end of the tables.
  Fields c;
  c.Add(4, type);
  // Only types 14 and 15 are followed by a version; codes of the older types go straight on to the
  // body.
  if (type == 14 || type == 15)
    c.Add(4, version);
  c.Add(2, 0).Add(4, primary).Add(4, secondary);
  // The closing 2 is added to a base of 4 and gives the six-bit attribute ids, so ids up to 63 can
  // be written.
  c.Add(4, count == ~0u ? (uint32_t)attribs.size() : count).Add(4, 2);
  for (auto [id, rank] : attribs)
    c.Add(6, id).Add(4, rank);
  // Pads a shorter list with zeros, that is, with empty slots.
  skills.resize(8);
  // Here 4 is added to a base of 8 for twelve-bit skills, so 4095 is the largest that fits.
  c.Add(4, 4);
  for (uint32_t k : skills)
    c.Add(12, k);
  return c;
}

// An item lists slot, index, upgrade count and colour, then its upgrades. The count is given by
// the caller and not taken from the list's length, so the two must be kept equal by hand.
Fields EquipCode(uint32_t type, std::vector<std::vector<uint32_t>> items) {
  Fields c;
  c.Add(4, type);
  if (type == 15)
    c.Add(4, 0);
  // Both index widths are 9 bits, as in the script, where 341 and 391 each need nine. Values up to
  // 511 fit, enough to step past either table.
  c.Add(4, 9).Add(4, 9).Add(3, (uint32_t)items.size());
  for (const auto &it : items) {
    c.Add(3, it[0]).Add(9, it[1]).Add(2, it[2]).Add(4, it[3]);
    for (size_t k = 4; k < it.size(); ++k)
      c.Add(9, it[k]);
  }
  return c;
}

TEST(AccountTemplate, DecodersJudgeCodesFromChat) {
  uint32_t p, s;
  PickProfessions(&p, &s);
  if (HasFatalFailure())
    return;
  Profession tp = Tables(p), ts = Tables(s);
  uint32_t pa = tp.attribs[0], sa = ts.attribs[0], skillP = tp.skills[0];
  uint32_t foreign = 0;  // an attribute of a third profession
  for (uint32_t a = 0; a < ATTRIBUTES; ++a) {
    uint32_t prof = ConstAttribGetProfession(a);
    // The last test leaves out attributes whose profession number is not one of the professions.
    if (prof != p && prof != s && prof < CHAR_PROFESSIONS) {
      foreign = a;
      break;
    }
  }
  uint32_t unusable = 0;  // a skill players cannot use
  for (uint32_t k = 1; k < SKILLS && !unusable; ++k) {
    if (ConstSkillGet(k)->usableBy != SKILL_USABLE_BY_PLAYER)
      unusable = k;
  }
  // Zero would be read as an empty slot and the unusable skill case would then test nothing.
  ASSERT_NE(unusable, 0u);

  // The id and rank are valid in all twelve pairs, so it is their number that gets the code
  // rejected.
  std::vector<std::pair<uint32_t, uint32_t>> twelve(12, {pa, 1});
  // Apart from the code that is cut short, a rejected case breaks one rule and keeps its other
  // fields valid. Limits are tried from both sides: rank 12 and 13, item 339 and 340, upgrade 389
  // and 390, colour 13 and 14.
  struct Case {
    const char *what;
    Fields code;
    // 0 is a skill template, 1 equipment and 2 an invalid code.
    uint32_t any;    // AccountTemplateDecodeAny
    bool skill;      // AccountTemplateDecodeSkill
    int equip;       // AccountTemplateDecodeEquip; -1 not looked at
  } cases[] = {
      {"valid", SkillCode(14, 0, p, s, {{pa, 12}, {sa, 3}, {tp.primaryAttrib, 1}}, {skillP}), 0, true, false},
      // The equipment decoder reads an older code of any type as equipment.
      {"older skill code", SkillCode(0, 0, p, 0, {{pa, 2}}, {skillP}), 0, true, -1},
      {"version 1", SkillCode(14, 1, p, s, {{pa, 2}}, {}), 2, false, false},
      {"attribute count 12", SkillCode(14, 0, p, 0, twelve, {}), 2, false, false},
      {"rank 13", SkillCode(14, 0, p, 0, {{pa, 13}}, {}), 2, false, false},
      {"foreign attribute", SkillCode(14, 0, p, s, {{foreign, 1}}, {}), 2, false, false},
      {"secondary's primary attribute", SkillCode(14, 0, p, s, {{ts.primaryAttrib, 1}}, {}), 2, false, false},
      {"attribute past the table", SkillCode(14, 0, p, s, {{ATTRIBUTES, 1}}, {}), 2, false, false},
      {"attribute 63", SkillCode(14, 0, p, s, {{63, 1}}, {}), 2, false, false},
      {"primary 0", SkillCode(14, 0, 0, s, {}, {}), 2, false, false},
      {"secondary 11", SkillCode(14, 0, p, 11, {}, {}), 2, false, false},
      {"skill past the table", SkillCode(14, 0, p, 0, {}, {SKILLS}), 2, false, false},
      {"skill 4095", SkillCode(14, 0, p, 0, {}, {0, 4095}), 2, false, false},
      {"unusable skill", SkillCode(14, 0, p, 0, {}, {unusable}), 2, false, false},
      {"skill of the secondary without it", SkillCode(14, 0, p, 0, {}, {ts.skills[0]}), 2, false, false},
      {"equipment", EquipCode(15, {{2, 339, 3, 13, 0, 200, 389}}), 1, false, true},
      {"older equipment code", EquipCode(1, {{8 - 1, 5, 0, 0}}), 1, false, true},
      {"item 340", EquipCode(15, {{0, 340, 0, 0}}), 2, false, false},
      {"colour 1", EquipCode(15, {{0, 1, 0, 1}}), 2, false, false},
      {"colour 14", EquipCode(15, {{0, 1, 0, 14}}), 2, false, false},
      {"upgrade 390", EquipCode(15, {{0, 1, 1, 0, 390}}), 2, false, false},
      {"cut short", Fields().Add(4, 14).Add(4, 0).Add(2, 0).Add(4, p), 2, false, false},
  };
  std::string input;
  for (const Case &c : cases)
    input += c.code.Line() + "\n";
  std::vector<std::string> codes = PythonRun(CODEC, input);
  ASSERT_EQ(codes.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < codes.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(std::string(c.what) + ": " + codes[i]);
    std::u16string code = Wide(codes[i]);
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    EXPECT_EQ(AccountTemplateDecodeAnyCode(code.c_str(), &skill, &equip), c.any);
    uint32_t error;
    EXPECT_EQ(AccountTemplateDecodeSkill(code.c_str(), &skill, &error), c.skill);
    EXPECT_EQ(error, c.skill ? ACCOUNT_TEMPLATE_OK : ACCOUNT_TEMPLATE_ERROR_DATA);
    // The record still holds what the call above decoded into it, so this shows that a failed
    // decode clears it. Comparing raw bytes works because the struct has only uint32_t fields and
    // no padding.
    if (!c.skill) {
      AccountTemplateDataSkill zero{};
      EXPECT_EQ(memcmp(&skill, &zero, sizeof(zero)), 0);
    }
    if (c.equip >= 0) {
      EXPECT_EQ(AccountTemplateDecodeEquip(code.c_str(), &equip, &error), c.equip != 0);
    }
    // Chat and files may add padding, blanks and a line end.
    std::u16string padded = code + u"=\r\n ";
    EXPECT_EQ(AccountTemplateDecodeAnyCode(padded.c_str(), &skill, &equip), c.any);
  }

  // An older code of type 1 is a skill body to the skill decoder.
  AccountTemplateDataSkill skill;
  uint32_t error;
  std::u16string oldEquip =
      Wide(PythonRun(CODEC, SkillCode(1, 0, p, 0, {{pa, 2}}, {skillP}).Line() + "\n")[0]);
  EXPECT_TRUE(AccountTemplateDecodeSkill(oldEquip.c_str(), &skill, &error));
  EXPECT_EQ(skill.attrib[0], pa);
  // Text outside the alphabet ends the code there.
  EXPECT_FALSE(AccountTemplateDecodeSkill(u"O\u00e9AAAAAA", &skill, &error));
  // No characters means no bits, so not even the type can be read.
  EXPECT_FALSE(AccountTemplateDecodeSkill(u"", &skill, &error));
}

TEST(AccountTemplate, SecondaryProfessionIsDroppedWhenUnused) {
  uint32_t p, s;
  PickProfessions(&p, &s);
  if (HasFatalFailure())
    return;
  Profession tp = Tables(p), ts = Tables(s);
  struct Case {
    const char *what;
    uint32_t secondary;
    std::vector<uint32_t> attribs;
    std::vector<uint32_t> skills;
    bool uses;
  } cases[] = {
      {"no secondary", 0, {tp.attribs[0]}, {tp.skills[0]}, false},
      {"an attribute of it", s, {tp.attribs[0], ts.attribs[0]}, {}, true},
      {"a skill of it", s, {}, {0, 0, ts.skills[0]}, true},
      {"nothing of it", s, {tp.attribs[0]}, {tp.skills[0]}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AccountTemplateDataSkill d{};
    d.profPrimary = p;
    d.profSecondary = c.secondary;
    d.attribCount = (uint32_t)c.attribs.size();
    for (size_t i = 0; i < c.attribs.size(); ++i)
      d.attrib[i] = c.attribs[i];
    // The skill of the secondary sits behind two empty slots, so a search that stopped at the
    // first zero would miss it.
    for (size_t i = 0; i < c.skills.size(); ++i)
      d.skill[i] = c.skills[i];
    // An attribute beyond the count does not count.
    d.attrib[d.attribCount] = ts.attribs[0];
    // In the last case the count is 1 and entry 1 holds an attribute of the secondary; reading
    // past the count would turn the answer to true.
    EXPECT_EQ(AccountTemplateUsesSecondary(d), c.uses);
    AccountTemplateFixSecondary(&d);
    EXPECT_EQ(d.profSecondary, c.uses ? s : 0u);
  }
}

// EXPECT_DEATH runs its statement in a child process, so the record here is unchanged afterwards
// and can be altered for the next check.
TEST(AccountTemplateDeathTest, WritersRefuseRecordsNoTableCouldFill) {
  AccountTemplateDataSkill d{};
  d.profPrimary = 1;
  TArray<char16_t> code;
  d.attribCount = 12;
  // The pattern is the text of the asserted expression with its brackets escaped, so renaming a
  // variable in the writer breaks this test.
  EXPECT_DEATH(AccountTemplateEncodeSkill(d, &code), "data.attribCount < arrsize\\(data.attrib\\)");
  // Back to a valid count, so that the second death can come only from the skill.
  d.attribCount = 0;
  d.skill[3] = SKILLS;
  EXPECT_DEATH(AccountTemplateEncodeSkill(d, &code), "data.skill\\[index\\] < SKILLS");
}

}  // namespace
