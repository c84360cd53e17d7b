// Props chunks from outside: the Bloated stage as a map load reads it and
// the Stripped stage as a map conversion bloats it (whose output must then
// load).
#include <cstddef>
#include <cstdint>

#include "engine/map/props/props.h"

namespace {
const char16_t NAMES[] = u"a.mdl\0b.mdl\0";
const float RECT[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size || size > 0xFFFFFFFF)
    return 0;
  for (uint32_t keep = 0; keep < 2; ++keep)
    if (Props *props = PropsImport(RECT, (uint32_t)size, data, NAMES, keep)) {
      TArray<PropSightRecord> sight;
      PropsGetSightList(props, &sight);
      PropsFindById(props, 1);
      PropsDestroy(props);
    }
  TArray<uint8_t> out;
  if (PropsBloat((uint32_t)size, data, NAMES, nullptr, &out)) {
    if (Props *props = PropsImport(RECT, out.Count(), out.Ptr(), NAMES, 1))
      PropsDestroy(props);
  }
  return 0;
}
