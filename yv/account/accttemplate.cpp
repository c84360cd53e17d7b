// Template codes: the bit layout of skill and equipment templates, their
// text form, and the checks of a decoded template against the tables.
#include "yv/account/accttemplate.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osstr.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "base/services/bitstream.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"

namespace {

// Has to stay the exact inverse of CharValue: a character's index here is the six-bit value it
// decodes to.
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet's position of a character; -1 outside it.
int32_t CharValue(char ch) {
  // Each range is offset by the sizes of those before it: 'c' is 2 + 26 = 28, '1' is 1 + 52 = 53.
  // The -1 for anything else, the zero byte included, is what ends a code in
  // AccountTemplateCodeToBits.
  if (ch >= 'A' && ch <= 'Z')
    return ch - 'A';
  if (ch >= 'a' && ch <= 'z')
    return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9')
    return ch - '0' + 52;
  if (ch == '+')
    return 62;
  if (ch == '/')
    return 63;
  return -1;
}

// The number of bits needed to hold value, 4 for 10 for example. Callers raise a zero maximum to 1
// first, because zero has no highest bit.
uint32_t BitCount(uint32_t value) {
  return MathHighBitPos(value) + 1;
}

// Chat text may hold anything: the narrow form is at most three bytes for
// each UTF-16 unit.
void ToNarrow(const char16_t *code, TArray<char> *narrow) {
  // Sized for the worst case plus a terminator, 31 bytes for 10 units, then cut to the count the
  // conversion returns.
  uint32_t bytes = StrLen(code) * 3 + 1;
  narrow->SetCount(bytes);
  narrow->SetCount(StrToAnsi(narrow->Ptr(), code, bytes));
}

// The narrow text is only a step on the way. The bits go into the caller's array, which lives on
// beside the reader after this returns.
void CodeToReader(const char16_t *code, TArray<uint8_t> *bits, CBitReader *reader) {
  TArray<char> narrow;
  ToNarrow(code, &narrow);
  AccountTemplateCodeToBits(narrow.Ptr(), narrow.Count(), bits);
  reader->InitArray(*bits);
}

void BitsToWide(const TArray<uint8_t> &bits, TArray<char16_t> *code) {
  TArray<char> narrow;
  AccountTemplateBitsToCode(&narrow, bits);
  // The terminator is counted, so the array handed back is one element longer than the visible
  // code.
  narrow.Add(0);
  // The alphabet is plain ASCII: one unit per character.
  code->SetCount(narrow.Count());
  StrToWide(code->Ptr(), narrow.Ptr(), narrow.Count());
}

// The attribute's profession, or CHAR_PROFESSIONS for an id no attribute
// has; the table's accessor asserts its bound, and codes come from chat.
uint32_t AttribProfession(uint32_t attrib) {
  return attrib < ATTRIBUTES ? ConstAttribGetProfession(attrib) : CHAR_PROFESSIONS;
}

// Reads what follows the type header. Values are stored as they come, even after a check has
// failed, so on false the record holds unchecked data that the caller has to clear or ignore.
bool ReadSkillBody(AccountTemplateDataSkill *data, CBitReader *reader) {
  // The two-bit width code 0 to 3 stands for 4, 6, 8 or 10 bits per profession.
  uint32_t profBits = 2 * reader->Read(2) + 4;
  data->profPrimary = reader->Read(profBits);
  data->profSecondary = reader->Read(profBits);
  uint32_t primary = data->profPrimary, secondary = data->profSecondary;
  // A primary profession is required, while 0 as the secondary means there is none.
  bool valid = primary >= 1 && primary < CHAR_PROFESSIONS && secondary < CHAR_PROFESSIONS;

  data->attribCount = reader->Read(4);
  // A count equal to the array size is refused as well, matching the assert in
  // AccountTemplateWriteSkill.
  if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
    valid = false;
  uint32_t attribBits = reader->Read(4) + 4;
  // The count can be as high as 15, so the loop is held to the array even when the template is
  // already invalid. The skills are then read from the wrong position, which no longer matters as
  // the result is false.
  uint32_t attribs = data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount
                                                                  : ACCOUNT_TEMPLATE_ATTRIBS;
  for (uint32_t i = 0; i < attribs; ++i) {
    uint32_t id = data->attrib[i] = reader->Read(attribBits);
    uint32_t rank = data->attribValue[i] = reader->Read(4);
    // Once invalid stays invalid: the checks below assign to valid and would otherwise overwrite
    // an earlier failure.
    if (!valid)
      continue;
    uint32_t prof = AttribProfession(id);
    // The profession test also bounds the id, since AttribProfession answers CHAR_PROFESSIONS for
    // an unknown one. Only then may the flags be looked up by id.
    valid = rank <= ACCOUNT_TEMPLATE_MAX_RANK && prof < CHAR_PROFESSIONS &&
            (prof == primary || prof == secondary);
    // A profession's primary attribute belongs to its primary profession.
    if (valid && ConstAttribGetFlags(id) == CONST_ATTRIB_FLAG_PRIMARY)
      valid = prof == primary;
  }

  uint32_t skillBits = reader->Read(4) + 8;
  for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i) {
    uint32_t id = data->skill[i] = reader->Read(skillBits);
    // Id 0 is an empty slot and needs no check.
    if (!valid || !id)
      continue;
    // Has to come before ConstSkillGet, as the id is raw input of up to 23 bits.
    if (id >= SKILLS) {
      valid = false;
      continue;
    }
    const ConstSkill *skill = ConstSkillGet(id);
    // A skill with profession 0 belongs to no profession and fits any template.
    valid = skill->usableBy == SKILL_USABLE_BY_PLAYER &&
            (!skill->profession || skill->profession == primary ||
             skill->profession == secondary);
  }
  // The reader is asked once, after the last field, instead of after each read.
  return valid && !reader->Error();
}

bool ReadEquipBody(AccountTemplateDataEquip *data, CBitReader *reader) {
  // Unlike in the skill form, these widths are stored as they are, with no base added.
  uint32_t itemBits = reader->Read(4);
  uint32_t upgradeBits = reader->Read(4);
  // Three bits cap the count at 7, and the loop has no other bound, so the item array needs room
  // for seven.
  data->itemCount = reader->Read(3);
  bool valid = true;
  for (uint32_t i = 0; i < data->itemCount; ++i) {
    AccountTemplateEquipItem &item = data->item[i];
    item.slot = reader->Read(3);
    item.pvpItem = reader->Read(itemBits);
    item.upgradeCount = reader->Read(2);
    item.color = reader->Read(4);
    // Color 0 is accepted, color 1 is not. A failed item does not stop the loop; the rest is still
    // read and stored.
    valid = valid && item.slot <= 8 && item.pvpItem < ITEM_PVP_ITEM_COUNT &&
            item.upgradeCount <= ACCOUNT_TEMPLATE_UPGRADES && item.color < ITEM_COLORS &&
            item.color != 1;
    for (uint32_t k = 0; k < item.upgradeCount; ++k) {
      item.upgrade[k] = reader->Read(upgradeBits);
      valid = valid && item.upgrade[k] < ITEM_PVP_UNLOCK_COUNT;
    }
  }
  return valid && !reader->Error();
}

}  // namespace

// ---------------------------------------------------------------------------
// Characters and bits

void AccountTemplateCodeToBits(const char *code, uint32_t chars, TArray<uint8_t> *bits) {
  // A null code is allowed as long as chars is 0.
  ASSERT(code || !chars);
  ASSERT(bits);
  CBitWriter writer;
  writer.SetTarget(bits);
  for (uint32_t i = 0; i < chars; ++i) {
    int32_t value = CharValue(code[i]);
    // The first character outside the alphabet ends the code without an error. Whether enough bits
    // came before it is for the body readers to find out.
    if (value < 0)
      break;
    writer.Write(6, (uint32_t)value);
  }
  // Six-bit groups need not end on a byte edge: 3 characters make 18 bits, two more than 2 bytes
  // hold. The flush hands over that rest.
  writer.Flush();
}

// Appends to code without clearing it. Bits are taken lowest first: the byte 0x41 gives 1 from its
// low six bits and 1 from the two left over, so "BB".
void AccountTemplateBitsToCode(TArray<char> *code, const TArray<uint8_t> &bits) {
  ASSERT(code);
  uint32_t totalBits = bits.Count() * 8;
  for (uint32_t pos = 0; pos < totalBits; pos += 6) {
    uint32_t value = 0;
    // The second bound leaves the missing high bits of the last character zero: 2 bytes become 3
    // characters, the last with 4 real bits.
    for (uint32_t k = 0; k < 6 && pos + k < totalBits; ++k)
      value |= (uint32_t)((bits[(pos + k) / 8] >> ((pos + k) % 8)) & 1) << k;
    code->Add(ALPHABET[value]);
  }
}

// ---------------------------------------------------------------------------
// Writing

void AccountTemplateWriteSkill(CBitWriter *writer, const AccountTemplateDataSkill &data) {
  ASSERT(writer);
  writer->Write(4, TEMPLATE_CODE_TYPE_SKILL);
  // The decoders refuse a code of this type when these four bits are not zero.
  writer->Write(4, 0);

  uint32_t maxProf = data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary;
  uint32_t bits = BitCount(maxProf ? maxProf : 1);
  // Rounds up to the next width the reader knows: 4 bits give code 0, 5 or 6 give 1 and 7 or 8
  // give 2. Code 3, at 10 bits, is the largest that fits the field.
  uint32_t bitCountEncoding = bits <= 4 ? 0 : (bits - 4 + 1) / 2;
  ASSERT(bitCountEncoding < 4);
  writer->Write(2, bitCountEncoding);
  ASSERT_MSG(data.profPrimary < CHAR_PROFESSIONS, "data.profPrimary < CHAR_PROFESSIONS");
  ASSERT_MSG(data.profSecondary < CHAR_PROFESSIONS, "data.profSecondary < CHAR_PROFESSIONS");
  writer->Write(2 * bitCountEncoding + 4, data.profPrimary);
  writer->Write(2 * bitCountEncoding + 4, data.profSecondary);

  ASSERT_MSG(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS, "data.attribCount < arrsize(data.attrib)");
  ASSERT(data.attribCount < 16);
  writer->Write(4, data.attribCount);
  // Starting at 1 keeps BitCount away from zero when there are no attributes.
  uint32_t maxAttrib = 1;
  for (uint32_t i = 0; i < data.attribCount; ++i)
    maxAttrib = data.attrib[i] > maxAttrib ? data.attrib[i] : maxAttrib;
  bits = BitCount(maxAttrib);
  // The width is stored less its minimum of 4: a highest id of 35 needs 6 bits, so 2 is written
  // and each id takes 6 bits.
  bitCountEncoding = bits >= 5 ? bits - 4 : 0;
  ASSERT(bitCountEncoding < 16);
  writer->Write(4, bitCountEncoding);
  for (uint32_t index = 0; index < data.attribCount; ++index) {
    ASSERT_MSG(data.attrib[index] < ATTRIBUTES, "data.attrib[index] < CHAR_ATTRIBS");
    ASSERT(data.attribValue[index] <= 12);
    writer->Write(bitCountEncoding + 4, data.attrib[index]);
    writer->Write(4, data.attribValue[index]);
  }

  uint32_t maxSkill = 1;
  for (uint32_t skill : data.skill)
    maxSkill = skill > maxSkill ? skill : maxSkill;
  bits = BitCount(maxSkill);
  // Same scheme with a minimum of 8: a highest id of 1000 needs 10 bits, so 2 is written.
  bitCountEncoding = bits >= 9 ? bits - 8 : 0;
  ASSERT(bitCountEncoding < 16);
  writer->Write(4, bitCountEncoding);
  // No count is written: every slot is sent, empty ones as 0, and ReadSkillBody reads the same
  // fixed number.
  for (uint32_t index = 0; index < ACCOUNT_TEMPLATE_SKILLS; ++index) {
    ASSERT(data.skill[index] < SKILLS);
    writer->Write(bitCountEncoding + 8, data.skill[index]);
  }
}

void AccountTemplateWriteEquip(CBitWriter *writer, const AccountTemplateDataEquip &data) {
  ASSERT(writer);
  writer->Write(4, TEMPLATE_CODE_TYPE_EQUIP);
  writer->Write(4, 0);
  // One more than the table sizes, as the format has always written.
  uint32_t bitCountPvpItemIndex = BitCount(ITEM_PVP_ITEM_COUNT + 1);
  uint32_t bitCountUnlockId = BitCount(ITEM_PVP_UNLOCK_COUNT + 1);
  ASSERT(bitCountPvpItemIndex < 16);
  ASSERT(bitCountUnlockId < 16);
  // The widths travel in the code and ReadEquipBody goes by them, so a code stays readable after
  // the table sizes change.
  writer->Write(4, bitCountPvpItemIndex);
  writer->Write(4, bitCountUnlockId);
  ASSERT(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS);
  writer->Write(3, data.itemCount);
  for (uint32_t i = 0; i < data.itemCount; ++i) {
    const AccountTemplateEquipItem &item = data.item[i];
    ASSERT(item.upgradeCount <= ACCOUNT_TEMPLATE_UPGRADES);
    writer->Write(3, item.slot);
    writer->Write(bitCountPvpItemIndex, item.pvpItem);
    writer->Write(2, item.upgradeCount);
    writer->Write(4, item.color);
    for (uint32_t k = 0; k < item.upgradeCount; ++k)
      writer->Write(bitCountUnlockId, item.upgrade[k]);
  }
}

// ---------------------------------------------------------------------------
// Reading

bool AccountTemplateDecodeSkillBits(AccountTemplateDataSkill *data, CBitReader *reader) {
  ASSERT(data);
  ASSERT(reader);
  uint32_t type = reader->Read(4);
  if (type == TEMPLATE_CODE_TYPE_EQUIP)
    return false;
  // Only this type carries the extra four bits. For the other values that get here the body starts
  // right after the type, and reading more would shift every field.
  if (type == TEMPLATE_CODE_TYPE_SKILL && reader->Read(4))
    return false;
  return ReadSkillBody(data, reader);
}

bool AccountTemplateDecodeEquipBits(AccountTemplateDataEquip *data, CBitReader *reader) {
  ASSERT(data);
  ASSERT(reader);
  uint32_t type = reader->Read(4);
  if (type == TEMPLATE_CODE_TYPE_SKILL)
    return false;
  // As in the skill decoder, the second read happens only for the type that has the extra bits.
  if (type == TEMPLATE_CODE_TYPE_EQUIP && reader->Read(4))
    return false;
  return ReadEquipBody(data, reader);
}

// Lets the type choose the body and fills only the matching record. On an invalid result that
// record may hold partly read values, as nothing is cleared here.
uint32_t AccountTemplateDecodeAny(CBitReader *reader, AccountTemplateDataSkill *skillData,
                                  AccountTemplateDataEquip *equipData) {
  ASSERT(reader);
  ASSERT(skillData);
  ASSERT(equipData);
  uint32_t type = reader->Read(4);
  bool equip = type == TEMPLATE_CODE_TYPE_EQUIP || type == TEMPLATE_CODE_TYPE_OLD_EQUIP;
  // The read moves the reader on, so it has to stay behind the type test; the old equipment type
  // goes straight to its body.
  if ((type == TEMPLATE_CODE_TYPE_EQUIP || type == TEMPLATE_CODE_TYPE_SKILL) && reader->Read(4))
    return ACCOUNT_TEMPLATE_CODE_INVALID;
  if (equip)
    return ReadEquipBody(equipData, reader) ? ACCOUNT_TEMPLATE_CODE_EQUIP
                                            : ACCOUNT_TEMPLATE_CODE_INVALID;
  return ReadSkillBody(skillData, reader) ? ACCOUNT_TEMPLATE_CODE_SKILL
                                          : ACCOUNT_TEMPLATE_CODE_INVALID;
}

// ---------------------------------------------------------------------------
// Records and text

void AccountTemplateEncodeSkill(const AccountTemplateDataSkill &data, TArray<char16_t> *code) {
  ASSERT(code);
  TArray<uint8_t> bits;
  CBitWriter writer;
  writer.SetTarget(&bits);
  AccountTemplateWriteSkill(&writer, data);
  // Has to come before the conversion, or the last bits written could be missing from the text.
  writer.Flush();
  BitsToWide(bits, code);
}

void AccountTemplateEncodeEquip(const AccountTemplateDataEquip &data, TArray<char16_t> *code) {
  ASSERT(code);
  TArray<uint8_t> bits;
  CBitWriter writer;
  writer.SetTarget(&bits);
  AccountTemplateWriteEquip(&writer, data);
  writer.Flush();
  BitsToWide(bits, code);
}

bool AccountTemplateDecodeSkill(const char16_t *code, AccountTemplateDataSkill *skillData,
                                uint32_t *error) {
  ASSERT(code);
  ASSERT(skillData);
  ASSERT(error);
  *error = ACCOUNT_TEMPLATE_OK;
  TArray<uint8_t> bits;
  CBitReader reader;
  CodeToReader(code, &bits, &reader);
  // The body reader fills only as many attributes as the code names; the rest stay zero.
  memset(skillData, 0, sizeof(*skillData));
  if (AccountTemplateDecodeSkillBits(skillData, &reader))
    return true;
  // Clears what was read before the failure, so the caller gets an empty record along with the
  // error.
  memset(skillData, 0, sizeof(*skillData));
  *error = ACCOUNT_TEMPLATE_ERROR_DATA;
  return false;
}

bool AccountTemplateDecodeEquip(const char16_t *code, AccountTemplateDataEquip *equipData,
                                uint32_t *error) {
  ASSERT(code);
  ASSERT(equipData);
  ASSERT(error);
  *error = ACCOUNT_TEMPLATE_OK;
  TArray<uint8_t> bits;
  CBitReader reader;
  CodeToReader(code, &bits, &reader);
  // Items and upgrades beyond the counts in the code stay zero.
  memset(equipData, 0, sizeof(*equipData));
  if (AccountTemplateDecodeEquipBits(equipData, &reader))
    return true;
  memset(equipData, 0, sizeof(*equipData));
  *error = ACCOUNT_TEMPLATE_ERROR_DATA;
  return false;
}

// Unlike the two decoders above, this clears neither record: fields the code does not set keep the
// caller's values, so the returned kind has to be checked before either is used.
uint32_t AccountTemplateDecodeAnyCode(const char16_t *code, AccountTemplateDataSkill *skillData,
                                      AccountTemplateDataEquip *equipData) {
  ASSERT(code);
  TArray<uint8_t> bits;
  CBitReader reader;
  CodeToReader(code, &bits, &reader);
  return AccountTemplateDecodeAny(&reader, skillData, equipData);
}

// ---------------------------------------------------------------------------
// Secondary profession

bool AccountTemplateUsesSecondary(const AccountTemplateDataSkill &data) {
  // True when at least one listed attribute or skill belongs to the secondary profession. Ranks
  // are not looked at, so an attribute at rank 0 counts too.
  uint32_t secondary = data.profSecondary;
  if (!secondary)
    return false;
  uint32_t attribs =
      data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
  // Counts down with the test before the decrement, so the unsigned index ends after 0 and an
  // empty list is skipped.
  for (uint32_t i = attribs; i-- > 0;) {
    if (data.attrib[i] < ATTRIBUTES && ConstAttribGetProfession(data.attrib[i]) == secondary)
      return true;
  }
  for (uint32_t i = ACCOUNT_TEMPLATE_SKILLS; i-- > 0;) {
    // The bound check guards the table lookup, since the record need not have come through a
    // decoder.
    if (data.skill[i] < SKILLS && ConstSkillGet(data.skill[i])->profession == secondary)
      return true;
  }
  return false;
}

// Drops a secondary profession that nothing in the template needs; the attributes and skills
// themselves are left alone.
void AccountTemplateFixSecondary(AccountTemplateDataSkill *data) {
  ASSERT(data);
  if (data->profSecondary && !AccountTemplateUsesSecondary(*data))
    data->profSecondary = 0;
}
