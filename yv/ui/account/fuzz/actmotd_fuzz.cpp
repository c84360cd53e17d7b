// Fuzzing entry of the message of the day: any bytes are the profile the
// login server sent (archive file 10). The list is chosen for every
// territory and text language at a few times; it never holds more entries
// than the bounded sections, the seasons and the two rotations give.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/services/profile.h"
#include "yv/ui/account/actmotd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/yv_motd_fuzz_" + std::to_string(getpid()) + ".ini";
  FILE *file = fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  if (size)
    fwrite(data, 1, size, file);
  fclose(file);
  std::u16string wide(path.begin(), path.end());
  HProfile profile = ProfileCreate();
  ProfileLoadFile(profile, wide.c_str());
  static const int64_t TIMES[] = {1798804800, 1766188800, 1807920000, 0};
  std::vector<MotdEntry> entries;
  for (int32_t territory = -1; territory <= 7; ++territory) {
    for (uint32_t language = 0; language < 18; ++language) {
      int64_t now = TIMES[(uint32_t)(territory + 1 + language) % 4];
      MotdCollect(profile, {territory, language, now, 24, 14}, &entries);
      if (entries.size() > MOTD_MAX_SECTIONS + MOTD_SEASONS + 2)
        abort();
      for (const MotdEntry &e : entries) {
        if (e.header.size() > MOTD_MAX_HEADER_CHARS || e.body.size() > MOTD_MAX_BODY_CHARS)
          abort();
      }
    }
  }
  HandleClose(profile);
  return 0;
}
