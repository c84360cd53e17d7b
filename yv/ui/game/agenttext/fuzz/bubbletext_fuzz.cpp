// Fuzzing entry of the speech bubble's text filter: the first byte's bit 0
// is the truncate flag, the rest is what a player said (UTF-16
// little-endian). The filtered text must be terminated, never longer than
// what was said, and with truncation no longer than 31 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "yv/ui/game/agenttext/at.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  // The chat filter's word lists are another entry's.
  static const AtServices s_services = [] {
    AtServices s = *AtSetServices(nullptr);
    s.filterText = [](char16_t *, uint32_t) {};
    return s;
  }();
  AtSetServices(&s_services);
  bool truncate = data[0] & 1;
  TArray<char16_t> text(128);
  for (size_t i = 1; i + 1 < size; i += 2)
    text.Add((char16_t)ByteGetLe16(data + i));
  text.Add(0);
  uint32_t said = StrLen(text.Ptr());
  AtMonologFilterText(&text, 0, truncate);
  if (!text.Count() || text[text.Count() - 1])
    abort();
  uint32_t shown = StrLen(text.Ptr());
  if (shown > said || (truncate && shown > 31))
    abort();
  return 0;
}
