// Template codes: a skill template (two professions, attribute ranks,
// eight skills) or an equipment template (PvP items with upgrades and
// dyes) as a short text players copy into chat and keep in files. A code
// is a bit stream of small fields, each least significant bit first, six
// bits to a character of the Base64 alphabet, with no padding and no
// length. Decoding never trusts a code; encoding asserts on records that
// the game's tables could not have filled.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitReader;
class CBitWriter;

enum : uint32_t {
  TEMPLATE_CODE_TYPE_SKILL = 14,
  TEMPLATE_CODE_TYPE_EQUIP = 15,
  TEMPLATE_CODE_TYPE_OLD_EQUIP = 1,  // codes from before the version field
  ACCOUNT_TEMPLATE_ATTRIBS = 12,
  ACCOUNT_TEMPLATE_SKILLS = 8,
  ACCOUNT_TEMPLATE_ITEMS = 7,
  ACCOUNT_TEMPLATE_UPGRADES = 3,
  ACCOUNT_TEMPLATE_MAX_RANK = 12,
};

// Error codes of the decoders and the template store.
enum : uint32_t {
  ACCOUNT_TEMPLATE_ERROR_DATA = 0,  // the code or the data is invalid
  ACCOUNT_TEMPLATE_ERROR_NAME = 1,  // the name is empty once cleaned
  ACCOUNT_TEMPLATE_ERROR_FILE = 2,  // a file could not be read, written or deleted
  ACCOUNT_TEMPLATE_OK = 3,
};

// What AccountTemplateDecodeAny found.
enum : uint32_t {
  ACCOUNT_TEMPLATE_CODE_SKILL = 0,
  ACCOUNT_TEMPLATE_CODE_EQUIP = 1,
  ACCOUNT_TEMPLATE_CODE_INVALID = 2,
};

struct AccountTemplateDataSkill {
  uint32_t profPrimary;    // 1..10 in a valid template
  uint32_t profSecondary;  // 0 (none)..10
  uint32_t attribCount;    // entries used, below 12
  uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];       // attribute ids
  uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];  // ranks 0..12
  uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];         // 0: an empty slot
};

struct AccountTemplateEquipItem {
  uint32_t slot;
  uint32_t pvpItem;  // a row of the PvP item table
  uint32_t upgradeCount;
  uint32_t upgrade[ACCOUNT_TEMPLATE_UPGRADES];  // PvP unlock indexes
  uint32_t color;  // a dye colour, 0..13 but not 1
};

struct AccountTemplateDataEquip {
  uint32_t itemCount;  // 0..7
  AccountTemplateEquipItem item[ACCOUNT_TEMPLATE_ITEMS];
};

// ---------------------------------------------------------------------------
// Characters and bits

// Appends six bits for each character up to the first one outside the
// alphabet (a terminator, "=", a blank or a line end all end the code),
// then completes the last byte with zero bits.
void AccountTemplateCodeToBits(const char *code, uint32_t chars, TArray<uint8_t> *bits);
// Appends one character per six bits of the bytes, the last group padded
// with zero bits; no terminator.
void AccountTemplateBitsToCode(TArray<char> *code, const TArray<uint8_t> &bits);

// ---------------------------------------------------------------------------
// Records and bits

// Header and body of the current format; the caller flushes.
void AccountTemplateWriteSkill(CBitWriter *writer, const AccountTemplateDataSkill &data);
void AccountTemplateWriteEquip(CBitWriter *writer, const AccountTemplateDataEquip &data);
// Fill the record from the bits; false for anything but a valid template
// of the kind, the record then holding what was read.
bool AccountTemplateDecodeSkillBits(AccountTemplateDataSkill *data, CBitReader *reader);
bool AccountTemplateDecodeEquipBits(AccountTemplateDataEquip *data, CBitReader *reader);
// ACCOUNT_TEMPLATE_CODE_*: which kind of template the bits hold, decoded
// into the matching record.
uint32_t AccountTemplateDecodeAny(CBitReader *reader, AccountTemplateDataSkill *skillData,
                                  AccountTemplateDataEquip *equipData);

// ---------------------------------------------------------------------------
// Records and text

// The terminated code replaces the array's content.
void AccountTemplateEncodeSkill(const AccountTemplateDataSkill &data, TArray<char16_t> *code);
void AccountTemplateEncodeEquip(const AccountTemplateDataEquip &data, TArray<char16_t> *code);
// True with *error ACCOUNT_TEMPLATE_OK; false with the record zeroed and
// *error ACCOUNT_TEMPLATE_ERROR_DATA.
bool AccountTemplateDecodeSkill(const char16_t *code, AccountTemplateDataSkill *skillData,
                                uint32_t *error);
bool AccountTemplateDecodeEquip(const char16_t *code, AccountTemplateDataEquip *equipData,
                                uint32_t *error);
// As AccountTemplateDecodeAny, from text.
uint32_t AccountTemplateDecodeAnyCode(const char16_t *code, AccountTemplateDataSkill *skillData,
                                      AccountTemplateDataEquip *equipData);

// ---------------------------------------------------------------------------
// Secondary profession

// Drops the secondary profession when nothing in the template uses it.
void AccountTemplateFixSecondary(AccountTemplateDataSkill *data);
// Whether a used attribute or a skill belongs to the secondary profession.
bool AccountTemplateUsesSecondary(const AccountTemplateDataSkill &data);
