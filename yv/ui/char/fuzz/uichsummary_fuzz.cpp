// Fuzzing entry of the character summary: any bytes are a summary as the
// login server sends it. A record is read within its bytes, and what it
// decodes to encodes and decodes again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "yv/ui/char/uichsummary.h"

namespace {

void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  for (uint32_t n = 0; n <= 5; n += 5) {
    UiCharSummary s;
    s.appearance = 0x01234567;
    s.chapter = 3;
    s.level = 20;
    s.mapId = 44;
    s.guildHallId[2] = 7;
    for (uint32_t i = 0; i < n; ++i)
      s.items.Add({500 + i, 9, i & 1});
    TArray<uint8_t> bytes;
    UiCharSummaryEncode(&s, &bytes);
    fuzzseed::Write(folder, n ? "items" : "plain", bytes.Ptr(), bytes.Count());
  }
  const uint8_t eight[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  fuzzseed::Write(folder, "appearance", eight, sizeof(eight));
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
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  UiCharSummary s;
  uint32_t updated = 0;
  if (!UiCharSummaryDecode(&s, (uint32_t)size, bytes.data(), &updated))
    return 0;
  if (s.items.Count() > 5 || s.chapter > 15 || s.level > 31)
    abort();
  TArray<uint8_t> again;
  UiCharSummaryEncode(&s, &again);
  UiCharSummary t;
  if (!UiCharSummaryDecode(&t, again.Count(), again.Ptr(), nullptr))
    abort();
  if (t.appearance != s.appearance || t.items.Count() != s.items.Count() ||
      memcmp(t.guildHallId, s.guildHallId, 16))
    abort();
  return 0;
}
