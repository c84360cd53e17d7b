/*
 * Answers from one constant table which languages are offered, in what order and under which text
 * ids. LangInitialize rewrites the order list from that table, and LangEnumGet reads it. The name
 * and audio lookups do not use the order, so they work before it is built.
 */
#include "yv/lang/langapi.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey.h"

namespace {

struct LangInfo {
  uint32_t lang;
  uint32_t nameTextId;
  uint32_t nameTextId2;
};

// Base order of the choices.
const LangInfo LANG_INFO[] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};
constexpr uint32_t LANG_COUNT = sizeof(LANG_INFO) / sizeof(LANG_INFO[0]);
constexpr uint32_t LANG_UNKNOWN_TEXT_ID = 100298;

// Sized by the table: a new row needs its id here too, or the last slot starts as 0.
uint32_t s_langEnumLUT[LANG_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

const LangInfo *Find(uint32_t lang) {
  for (const LangInfo &info : LANG_INFO)
    if (info.lang == lang)
      return &info;
  return nullptr;
}

}  // namespace

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

void LangInitialize() {
  uint32_t user = OsGetUserLanguage();
  // An unlisted language must not reach slot 0: the loop would then skip no row and write 12 more
  // entries, one past the end.
  if (!Find(user))
    user = 0;
  uint32_t count = 0;
  s_langEnumLUT[count++] = user;
  for (const LangInfo &info : LANG_INFO)
    if (info.lang != user)
      s_langEnumLUT[count++] = info.lang;
}

uint32_t LangEnumCount() { return LANG_COUNT; }

uint32_t LangEnumGet(uint32_t index) {
  ASSERT(index < arrsize(s_langEnumLUT));
  return s_langEnumLUT[index];
}

uint32_t LangGetNameTextId(uint32_t lang) {
  const LangInfo *info = Find(lang);
  return info ? info->nameTextId : LANG_UNKNOWN_TEXT_ID;
}

uint32_t LangGetNameTextId2(uint32_t lang) {
  const LangInfo *info = Find(lang);
  return info ? info->nameTextId2 : LANG_UNKNOWN_TEXT_ID;
}

bool LangIsAudioLanguage(uint32_t lang) { return lang <= 5 || lang == 7; }

uint32_t LangGetAudioLanguage(uint32_t lang) {
  if (LangIsAudioLanguage(lang))
    return lang;
  uint32_t user = OsGetUserLanguage();
  return LangIsAudioLanguage(user) ? user : 0;
}
