// Fuzzing entry of the "SlotOrder" rebuild after a new character: any
// stored bytes (the preference is the player's file), any list of the
// account's characters and any slot. The result places the new character
// once and every kept character once, each at a position of its own.
//
// Input: byte 0 the slot (255 stands for -1), byte 1 the stored order's
// length n, n order bytes, then names of one to three bytes each, a byte
// giving each name's length first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "yv/ui/game/charcreate/charcreatewin.h"

namespace {

void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  const uint8_t none[] = {4, 0};
  fuzzseed::Write(folder, "no-characters", none, sizeof(none));
  const uint8_t two[] = {3, 2, 2, 1, 3, 'Z', 'o', 'e', 3, 'B', 'e', 'a'};
  fuzzseed::Write(folder, "two-kept", two, sizeof(two));
  const uint8_t shortOrder[] = {2, 1, 2, 3, 'A', 'b', 'e', 3, 'C', 'i', 'd'};
  fuzzseed::Write(folder, "short-order", shortOrder, sizeof(shortOrder));
  const uint8_t noSlot[] = {255, 1, 1, 3, 'B', 'e', 'a'};
  fuzzseed::Write(folder, "no-slot", noSlot, sizeof(noSlot));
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
  if (size < 2)
    return 0;
  uint32_t slot = data[0] == 255 ? (uint32_t)-1 : data[0];
  size_t orderBytes = data[1];
  if (size < 2 + orderBytes)
    return 0;
  // Exact size for the address checker.
  std::vector<uint8_t> order(data + 2, data + 2 + orderBytes);
  std::vector<std::u16string> names;
  for (size_t at = 2 + orderBytes; at < size && names.size() < 300;) {
    size_t len = data[at++] % 4;
    std::u16string name;
    for (size_t i = 0; i < len && at < size; ++i)
      name += (char16_t)data[at++];
    names.push_back(name);
  }
  std::vector<const char16_t *> kept;
  for (const std::u16string &n : names)
    kept.push_back(n.c_str());
  TArray<uint8_t> out;
  out.Add(0xAA);
  bool made = CharCreateBuildSlotOrder(order.empty() ? nullptr : order.data(),
                                       (uint32_t)order.size(), kept.data(), (uint32_t)kept.size(),
                                       u"Mira", slot, &out);
  if (!made) {
    if (slot <= 254 || out.Count() != 1 || out[0] != 0xAA)
      abort();
    return 0;
  }
  if (slot > 254 || out.Count() != kept.size() + 1)
    abort();
  // The new byte once (unless a kept character also has that byte); the
  // kept characters' bytes are distinct positions 1..count, none zero.
  std::vector<uint32_t> seen(256, 0);
  bool newByte = false;
  for (uint32_t i = 0; i < out.Count(); ++i) {
    if (!out[i])
      abort();
    ++seen[out[i]];
    newByte |= out[i] == slot + 1;
  }
  if (!newByte)
    abort();
  for (uint32_t b = 1; b < 256; ++b) {
    uint32_t expected = (b <= kept.size() && b < 255 ? 1u : 0u) + (b == slot + 1 ? 1u : 0u);
    if (kept.size() < 255 && seen[b] != expected)
      abort();
  }
  return 0;
}
