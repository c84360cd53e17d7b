// Fuzzing entry of the district counts: any bytes are the payload of a
// network event as the login client posts it. An answer is stored only for
// a record that was asked for, and never read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/event/event.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = [] {
    UiServices *s = UiServicesEdit();
    s->eventRegister = [](uint32_t, EventProc) {};
    s->eventUnregister = [](uint32_t, EventProc) {};
    s->gcIsAuthConnected = [] { return true; };
    s->gcRequestDistrictCounts = [](uint32_t, uint32_t, uint32_t) {};
    s->mcGetGameType = [](uint32_t) { return 0u; };
    DistrictCountsCreate();
    return true;
  }();
  (void)started;
  DistrictCountsReset();
  for (uint32_t map = 0; map < 4; ++map)
    DistrictCountsRequest(map, map & 1);
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  EventRecord event = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)size, nullptr, nullptr};
  DistrictCountsOnNetwork(&event, bytes.data());
  for (uint32_t map = 0; map < 4; ++map) {
    uint32_t status = DistrictCountsGetStatus(map, map & 1);
    if (status != DISTRICT_STATUS_FRESH)
      abort();
    DistrictCountsGet(map, map & 1, 10);
  }
  if (DistrictCountsGetStatus(9, 0) != DISTRICT_STATUS_NONE)
    abort();
  return 0;
}
