// Fuzzing entry of the blob reader: any account or character blob, of any
// version, must be applied or ignored without reaching outside its bytes,
// and what was applied must save again as a blob that reads back cleanly.
//
// Input: a byte choosing the location (bit 0), then the blob.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"

namespace {

void NoTimer(float, EventProc, uint32_t) {}
void NoTimerRemove(EventProc, uint32_t) {}
bool NotPlayback() { return false; }
uint32_t NoTerritory() { return 0; }
void NoDevice(bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
  *caps = *mem = 0;
  *a = *b = 1;
}
void NoSend(uint32_t, const uint8_t[]) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    static const PrefHooks HOOKS = {nullptr,     nullptr,     NoSend,  NoSend,       NoTerritory,
                                    NoDevice,    NotPlayback, NoTimer, NoTimerRemove};
    PrefSetHooks(&HOOKS);
    PrefLocalSetPath(u"/nonexistent/prefs.ini");
    PrefInitialize();
    return true;
  }();
  (void)ready;
  if (size < 1)
    return 0;
  uint32_t location = data[0] & 1;
  PrefResetLocations();
  PrefDataLoad(location, (uint32_t)(size - 1), size > 1 ? data + 1 : nullptr);
  TArray<uint8_t> blob;
  PrefDataBuild(location, &blob);
  PrefDataLoad(location, blob.Count(), blob.Ptr());
  TArray<uint8_t> again;
  PrefDataBuild(location, &again);
  if (again.Count() != blob.Count() || memcmp(again.Ptr(), blob.Ptr(), blob.Count()))
    abort();  // a saved blob must read back to itself
  return 0;
}
