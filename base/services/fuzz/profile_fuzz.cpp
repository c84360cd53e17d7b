// Fuzzing entry of the profile reader. Any text must parse without reading
// outside it, and every section, key and value it gives must be readable
// through the queries.
//
// Input: little-endian UTF-16 text; the mark is put in front of it unless
// the first byte is odd, so that texts without it are tried too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "base/services/profile_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char16_t> text;
  if (!size || !(data[0] & 1))
    text.push_back(0xFEFF);
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back((char16_t)(data[i] | data[i + 1] << 8));
  HProfile profile = ProfileCreate();
  // An exact-size copy, so that a read past the end is caught.
  std::vector<char16_t> exact(text);
  ProfileParseText(profile, exact.data(), (uint32_t)exact.size());

  HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
  while (const char16_t *section = ProfileSectionEnumNext(sections)) {
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
    while (const char16_t *key = ProfileKeyEnumNext(keys)) {
      for (uint32_t i = 0; i < 4; ++i) {
        const char16_t *value = ProfileGetString(profile, section, key, nullptr, i);
        if (value && !value[0])
          abort();  // empty values read as missing
        ProfileGetInt(profile, section, key, 0, i);
        ProfileGetFloat(profile, section, key, 0, i);
      }
      ProfileSetUnsigned(profile, section, key, 7, 0);
      if (ProfileGetUnsigned(profile, section, key, 0, 0) != 7)
        abort();
    }
    HandleClose(keys);
  }
  HandleClose(sections);
  HandleClose(profile);
  return 0;
}
