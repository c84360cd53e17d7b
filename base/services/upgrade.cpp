#include "base/services/upgrade.h"

#include <cstring>

static bool ArrayHolds(const TArray<uint8_t> &array, const void *data) {
  auto *p = static_cast<const uint8_t *>(data);
  return array.m_data && p >= array.m_data && p < array.m_data + array.m_alloc;
}

uint32_t VersionUpgradeApply(uint32_t bytes, const void *data, uint32_t fromVersion,
                             uint32_t toVersion, const VersionUpgradeProc *procs, void *context,
                             TArray<uint8_t> *output) {
  // Steps alternate between the output and a scratch array, so each reads
  // the previous step's result while writing the next.
  TArray<uint8_t> scratch(256);
  TArray<uint8_t> *current = nullptr;  // the array holding the blob, if any
  uint32_t version = fromVersion;
  // A blob that already lives in the output array must not be cleared away
  // by the first step: start with the scratch array then.
  TArray<uint8_t> *receiver = ArrayHolds(*output, data) ? &scratch : output;
  if (data == output->Ptr() && bytes == output->Count())
    current = output;
  for (; version < toVersion; ++version) {
    receiver->Clear();
    VersionUpgradeProc proc = procs[version];
    if (!proc || !proc(bytes, data, context, receiver))
      break;
    current = receiver;
    data = receiver->Ptr();
    bytes = receiver->Count();
    receiver = receiver == output ? &scratch : output;
  }
  if (current != output) {
    // Exactly the blob's size; the source is the caller's data or the
    // scratch array, never the output itself.
    TArray<uint8_t> copy;
    copy.SetAlloc(bytes, bytes);
    if (bytes)
      memcpy(copy.Ptr(), data, bytes);
    output->Take(&copy);
  }
  return version;
}
