/*
 * Builds the table of sound categories and works out how many members of each may sound at once.
 * SndLoadCategories fills a hash table keyed by the packed name code, and SndGetCategory falls
 * back to the default entry when a code is unknown. UpdateLimit combines each category's own range
 * with two values shared by the whole table, the share of free voices and the solo flag; it runs
 * once per loaded section and again for every entry in SndUpdateCategoryLimits. Pointers from
 * SndGetCategory end with SndDestroyCategories.
 */
#include "engine/sound/sndcategory.h"

#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"

namespace {

constexpr uint32_t DEFAULT_CATEGORY_CODE = 0xD2FA8D3F;
constexpr uint32_t MUSIC_CATEGORY_CODE = 0x300A2B5B;
constexpr uint32_t TABLE_SLOTS = 32;

// Digits of the lower-case letters; k, v and z share the digits of j, q
// and x.
constexpr uint8_t LETTER_DIGIT[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
constexpr uint32_t LETTER_RADIX = 23;

// Values for keys that a section leaves out. An entry made by Create without a section does not
// get them.
struct CategoryDefaults {
  int32_t volume = 0;
  int32_t effects = -10000;
  int32_t minSounds = 4;
  int32_t maxSounds = 8;
};

class CSndCategoryImp final : public ISndCategory, public THashKeyVal {
public:
  explicit CSndCategoryImp(uint32_t code) : THashKeyVal(code) {}

  int32_t GetVolume() override { return m_volume; }
  int32_t GetEffects() override { return m_effects; }
  int32_t GetLimit() override { return m_limit; }
  int32_t GetNumPlaying() override { return m_playing; }
  // Only a count: neither call compares it with m_limit, so it can exceed a limit that has dropped
  // since.
  void AddPlaying() override { ++m_playing; }
  void RemovePlaying() override { --m_playing; }
  int32_t GetSoundType() override { return m_soundType; }
  int32_t Get3dMode() override { return m_mode3d; }
  int32_t GetSolo() override { return m_solo; }
  int32_t GetMute() override { return m_mute; }
  const char *GetName() override { return m_name; }

  THashLink m_link;
  int32_t m_volume = 0;
  int32_t m_effects = 0;
  int32_t m_playing = 0;
  int32_t m_maxSounds = 0;
  // Zero while the category is muted, or while some category is solo and this one is not.
  int32_t m_limit = 0;
  int32_t m_minSounds = 0;
  int32_t m_soundType = 0;
  int32_t m_mode3d = 0;
  int32_t m_solo = 0;
  int32_t m_mute = 0;
  char m_name[SND_CATEGORY_NAME_MAX_CHARS + 1] = {};
};

THashTable<CSndCategoryImp, THashKeyVal> s_categories;
bool s_tableReady;
// Set by a section with Solo and cleared only by SndDestroyCategories.
int32_t s_anySolo;
int32_t s_noCategoriesFile;
float s_headroom = 1.0f;

THashTable<CSndCategoryImp, THashKeyVal> *Table() {
  if (!s_tableReady) {
    // The hash table needs the byte offset of m_link within an entry. The class has virtual
    // functions and two bases, so the offset is measured on a real object.
    CSndCategoryImp probe(0);
    s_categories.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), TABLE_SLOTS);
    s_tableReady = true;
  }
  return &s_categories;
}

CSndCategoryImp *Find(uint32_t code) {
  return Table()->Find(THashKeyVal(code));
}

// With a file loaded the new entry has every setting at zero: unless LoadSection fills it, its
// limit stays 0.
CSndCategoryImp *Create(uint32_t code) {
  CSndCategoryImp *category = new (MEM_ALLOC(sizeof(CSndCategoryImp), 0)) CSndCategoryImp(code);
  // Without a file every category is usable, so sound still works.
  if (s_noCategoriesFile) {
    category->m_minSounds = 4;
    category->m_limit = 8;
    category->m_maxSounds = 12;
  }
  Table()->HashAdd(category, category->GetHash());
  return category;
}

void UpdateLimit(CSndCategoryImp *category) {
  if (category->m_mute || (s_anySolo && !category->m_solo)) {
    category->m_limit = 0;
    return;
  }
  // With 2 to 8 sounds and a headroom of 0.3 this gives 2 + 6 * 0.3 = 3.8, rounded to 4. Coming
  // from a limit of 5 that is one step and is dropped.
  float span = (float)(category->m_maxSounds - category->m_minSounds);
  int32_t n = (int32_t)std::floor((float)category->m_minSounds + span * s_headroom + 0.5f);
  // Small moves are ignored so that the limit does not flicker.
  if (n - category->m_limit > 1 || category->m_limit - n > 1)
    category->m_limit = n;
}

void LoadSection(HProfile profile, const char16_t *section) {
  uint32_t chars = StrLen(section);
  // Keys before the first section belong to no category.
  if (!chars)
    return;
  // The code covers seven characters only, so a longer name would pack like its own prefix and
  // overwrite that category.
  if (chars > SND_CATEGORY_NAME_MAX_CHARS) {
    LogMsgA(2, "Sound: Category name '%S' is longer than seven characters", section);
    return;
  }
  // Different names can share a code: "ab" and "a1b" both give 0x30000017. The later section then
  // overwrites the settings of the earlier one.
  uint32_t code = SndNameToCode(section);
  CSndCategoryImp *category = Find(code);
  if (!category)
    category = Create(code);
  const CategoryDefaults defaults;
  category->m_volume = ProfileGetInt(profile, section, u"Volume", defaults.volume, 0);
  category->m_effects = ProfileGetInt(profile, section, u"Effects", defaults.effects, 0);
  category->m_minSounds = ProfileGetInt(profile, section, u"MinSounds", defaults.minSounds, 0);
  category->m_maxSounds = ProfileGetInt(profile, section, u"MaxSounds", defaults.maxSounds, 0);
  // UpdateLimit ignores a difference of one, so the starting value matters: from the maximum, full
  // headroom leaves exactly MaxSounds.
  category->m_limit = category->m_maxSounds;
  category->m_soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
  // Sound scripts index a table of three modes with it.
  int32_t mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
  category->m_mode3d = mode3d < 0 ? 0 : mode3d > 2 ? 2 : mode3d;
  category->m_solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
  // Categories loaded earlier keep their limit until the next SndUpdateCategoryLimits applies the
  // solo to them.
  if (category->m_solo)
    s_anySolo = 1;
  category->m_mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
  // The copy includes the terminator, which fits because the length was checked above.
  for (uint32_t i = 0; i <= chars; ++i)
    category->m_name[i] = section[i] <= 0xff ? (char)section[i] : '?';
  UpdateLimit(category);
}

}  // namespace

uint32_t SndNameToCode(const char16_t *name) {
  uint32_t digit[SND_CATEGORY_NAME_MAX_CHARS] = {};
  uint32_t radix[SND_CATEGORY_NAME_MAX_CHARS];
  bool ended = false;
  for (uint32_t i = 0; i < SND_CATEGORY_NAME_MAX_CHARS; ++i) {
    // Nothing is read past the terminator; the places after it count as digit 0 with radix 1.
    char16_t c = ended ? 0 : name[i];
    ended = ended || !c;
    if (c >= 'a' && c <= 'z') {
      digit[i] = LETTER_DIGIT[c - 'a'];
      radix[i] = LETTER_RADIX;
    } else {
      radix[i] = 1;
    }
  }
  // The first character is the lowest digit. For "ab" the loop ends with 1, the digit of b, and
  // the result is 1 * 23 + 0 + 0x30000000. Seven letters reach at most 23^7 - 1 + 0x30000000 =
  // 4210131814, which still fits 32 bits.
  uint32_t code = digit[6];
  for (int i = 5; i >= 1; --i)
    code = code * radix[i] + digit[i];
  return code * radix[0] + 0x30000000u + digit[0];
}

void SndLoadCategories(const char16_t *fileName) {
  s_noCategoriesFile = 0;
  if (!fileName || !fileName[0]) {
    s_noCategoriesFile = 1;
    return;
  }
  HProfile profile = ProfileCreate();
  if (!ProfileLoadFile(profile, fileName)) {
    char16_t shown[32];
    const char16_t *name = fileName;
    if (uint32_t id = ExtractArchiveFileId(fileName, nullptr)) {
      StrPrintf(shown, 32, u"%#08x", id);
      name = shown;
    }
    LogMsg(2, u"Sound: Failed to load category init file %s", name);
    s_noCategoriesFile = 1;
    HandleClose(profile);
    return;
  }
  HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
  while (const char16_t *section = ProfileSectionEnumNext(sections))
    LoadSection(profile, section);
  HandleClose(sections);
  HandleClose(profile);
}

ISndCategory *SndGetCategory(uint32_t code) {
  if (CSndCategoryImp *category = Find(code))
    return category;
  if (CSndCategoryImp *category = Find(DEFAULT_CATEGORY_CODE))
    return category;
  return Create(DEFAULT_CATEGORY_CODE);
}

uint32_t SndGetDefaultCategoryCode() {
  return DEFAULT_CATEGORY_CODE;
}

uint32_t SndGetMusicCategoryCode() {
  return MUSIC_CATEGORY_CODE;
}

void SndUpdateCategoryLimits(float headroom) {
  // Kept because LoadSection also applies it to sections loaded later.
  s_headroom = headroom;
  for (CSndCategoryImp *category = Table()->Head(); category;
       category = Table()->Next(category))
    UpdateLimit(category);
}

void SndDestroyCategories() {
  // Entries were built by placement new in MEM_ALLOC memory, so the destructor is called by hand
  // before MemFree.
  while (CSndCategoryImp *category = Table()->Head()) {
    Table()->Unlink(category);
    category->~CSndCategoryImp();
    MemFree(category);
  }
  s_anySolo = 0;
}
