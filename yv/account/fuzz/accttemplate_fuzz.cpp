// Fuzzing entry of template codes: any text pasted from chat goes through
// the three decoders. Nothing may assert, and whatever decodes as valid
// must encode again (the writers assert on values no table allows) and
// decode to the same code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "yv/account/accttemplate.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

std::vector<uint8_t> Bytes(const TArray<char16_t> &code) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < code.Count() && code[i]; ++i) {
    out.push_back((uint8_t)code[i]);
    out.push_back((uint8_t)(code[i] >> 8));
  }
  return out;
}

bool SameCode(const TArray<char16_t> &a, const TArray<char16_t> &b) {
  return a.Count() == b.Count() && !memcmp(a.Ptr(), b.Ptr(), a.Bytes());
}

// Seeds: codes of the program's own writers, as UTF-16 text.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  TArray<char16_t> code;
  AccountTemplateDataEquip equip{};
  AccountTemplateEncodeEquip(equip, &code);
  fuzzseed::Write(folder, "equip-empty", Bytes(code));
  equip.itemCount = 2;
  equip.item[0] = {2, 339, 3, {1, 200, 389}, 13};
  equip.item[1] = {7, 4, 0, {}, 0};
  AccountTemplateEncodeEquip(equip, &code);
  fuzzseed::Write(folder, "equip-two-items", Bytes(code));
  AccountTemplateDataSkill skill{};
  skill.profPrimary = 1;
  AccountTemplateEncodeSkill(skill, &code);
  fuzzseed::Write(folder, "skill-empty", Bytes(code));
  // Whatever the tables allow: the decoder keeps the valid ones.
  skill.profSecondary = 2;
  skill.attribCount = 3;
  const uint32_t attribs[] = {0, 1, 13}, skills[] = {1, 2, 3, 0, 300, 1000, 2000, 3432};
  for (uint32_t i = 0; i < 3; ++i) {
    skill.attrib[i] = attribs[i];
    skill.attribValue[i] = 4 * i;
  }
  memcpy(skill.skill, skills, sizeof(skills));
  AccountTemplateEncodeSkill(skill, &code);
  fuzzseed::Write(folder, "skill-full", Bytes(code));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = (char16_t)(data[i] | data[i + 1] << 8);
  text[size / 2] = 0;

  AccountTemplateDataSkill skill;
  AccountTemplateDataEquip equip;
  uint32_t error;
  TArray<char16_t> code, again;
  uint32_t kind = AccountTemplateDecodeAnyCode(text.data(), &skill, &equip);
  Check(kind <= ACCOUNT_TEMPLATE_CODE_INVALID);
  if (AccountTemplateDecodeSkill(text.data(), &skill, &error)) {
    Check(error == ACCOUNT_TEMPLATE_OK);
    AccountTemplateEncodeSkill(skill, &code);
    Check(AccountTemplateDecodeSkill(code.Ptr(), &skill, &error));
    AccountTemplateEncodeSkill(skill, &again);
    Check(SameCode(code, again));
  } else {
    Check(error == ACCOUNT_TEMPLATE_ERROR_DATA);
  }
  if (AccountTemplateDecodeEquip(text.data(), &equip, &error)) {
    AccountTemplateEncodeEquip(equip, &code);
    Check(AccountTemplateDecodeEquip(code.Ptr(), &equip, &error));
    AccountTemplateEncodeEquip(equip, &again);
    Check(SameCode(code, again));
  }
  return 0;
}
