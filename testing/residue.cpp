#include "testing/residue.h"

#include <alloca.h>

#include <cstdint>
#include <cstring>

namespace {

// The call runs this far below the caller, so that the scan's own frame,
// which lands where the caller's callees were, cannot cover its frames.
constexpr size_t CALL_DEPTH = 16 * 1024;
constexpr size_t SCAN_BYTES = 128 * 1024;

__attribute__((noinline)) void ClearBelow() {
  uint8_t *area = (uint8_t *)alloca(SCAN_BYTES);
  explicit_bzero(area, SCAN_BYTES);
}

__attribute__((noinline)) void RunDeeper(const std::function<void()> &call) {
  volatile uint8_t *pad = (volatile uint8_t *)alloca(CALL_DEPTH);
  pad[0] = 0;
  call();
  asm volatile("" ::"r"(pad) : "memory");
}

__attribute__((noinline)) bool ScanBelow(
    const std::initializer_list<std::pair<const void *, size_t>> &patterns) {
  uint8_t *area = (uint8_t *)alloca(SCAN_BYTES);
  // What the area holds is what the call left: keep the compiler from
  // assuming anything about it.
  asm volatile("" ::"r"(area) : "memory");
  bool found = false;
  for (const auto &pattern : patterns)
    found |= memmem(area, SCAN_BYTES, pattern.first, pattern.second) != nullptr;
  return found;
}

}  // namespace

bool StackResidueFind(const std::function<void()> &call,
                      const std::initializer_list<std::pair<const void *, size_t>> &patterns) {
  ClearBelow();
  RunDeeper(call);
  return ScanBelow(patterns);
}
