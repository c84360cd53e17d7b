// Fuzzing entry of the mission client's records: any bytes are a character
// summary of some version, a reconnect record and a manifest list. A summary that decodes must
// encode and decode again to the same words; neither reader may read past
// the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "yv/mission/cli/mcmanifest.h"
#include "yv/mission/cli/mcrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  MissionCliCharacterSummary summary, again;
  uint32_t converted = 2;
  if (MissionCliDecodeCharacterSummary((uint32_t)size, bytes.data(), &summary, &converted)) {
    if (converted > 1)
      abort();
    TArray<uint8_t> record;
    MissionCliEncodeCharacterSummary(summary, &record);
    if (!MissionCliDecodeCharacterSummary(record.Count(), record.Ptr(), &again, nullptr) ||
        memcmp(&summary, &again, sizeof(summary)))
      abort();
  }

  // Checked at its own stamp, so that the other checks are reached.
  uint32_t now = size >= MISSION_RECONNECT_BYTES ? ByteGetLe32(bytes.data() + 65) : 0;
  uint8_t out[MISSION_RECONNECT_BYTES];
  if (MissionCliReconnectCheck(bytes.data(), (uint32_t)size, now, out) &&
      memcmp(out, bytes.data(), sizeof(out)))
    abort();
  // A list gives at most one id per code byte after the first id.
  TArray<uint32_t> ids;
  MissionCliDecodeManifestList((uint32_t)size, bytes.data(), &ids);
  if (ids.Count() > (size > 6 ? size - 5 : 1))
    abort();
  return 0;
}
