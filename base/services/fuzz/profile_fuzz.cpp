// Fuzzing entry of the profile reader. Any text must parse without reading
// outside it, and every section, key and value it gives must be readable
// through the queries.
//
// Input: little-endian UTF-16 text; the mark is put in front of it unless
// the first byte is odd, so that texts without it are tried too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/services/profile.h"
#include "base/services/profile_internal.h"

// Seeds: profiles the writer saved, read back as the text the reader
// parses (the mark it starts with is put back by the target).
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  const char *tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/profile-seed.ini";
  std::u16string wide(path.begin(), path.end());
  HProfile profile = ProfileCreate();
  ProfileSetString(profile, u"", u"Loose", u"before any section", 0);
  ProfileSetString(profile, u"Video", u"Resolution", u"1024", 0);
  ProfileSetString(profile, u"Video", u"Resolution", u"768", 1);
  ProfileSetUnsigned(profile, u"Video", u"Depth", 4294967295u, 0);
  ProfileSetString(profile, u"Sound; and more", u"Name = odd", u" spaced, \"quoted\" ", 0);
  ProfileSetString(profile, u"\u00c9t\u00e9", u"\u4e2d", u"-1.5e3", 2);
  if (!ProfileSave(profile, wide.c_str()))
    exit(1);
  HandleClose(profile);
  // The file layer lets go of a saved file in the background.
  std::vector<uint8_t> bytes;
  for (int tries = 0; bytes.empty() && tries < 200; ++tries) {
    usleep(10000);
    FILE *f = fopen(path.c_str(), "rb");
    bytes.resize(1 << 16);
    bytes.resize(f ? fread(bytes.data(), 1, bytes.size(), f) : 0);
    if (f)
      fclose(f);
  }
  remove(path.c_str());
  // The target puts the mark in front of inputs that start with an even
  // byte; a saved file starts with one.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    bytes.erase(bytes.begin(), bytes.begin() + 2);
  fuzzseed::Write(folder, "saved", bytes);
  exit(0);
}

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
