// Environment chunks from outside, imported and set up over a map with a
// short file-name list.
#include <cstddef>
#include <cstdint>

#include "engine/map/environment/env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char16_t names[] = u"sky.dds\0water.dds\0";
  static const float rect[4] = {0, 0, 6144, 6144};
  if (size > 0xFFFFFFFF)
    return 0;
  if (Env *env = EnvLoad(rect, (uint32_t)size, data, names, nullptr, nullptr)) {
    const float focus[3] = {3000, 3000, 0}, dir[3] = {0, 0, 1};
    EnvUpdate(env, nullptr, 0.1f, focus, dir);
    EnvFade(env, 1, 2, 0);
    EnvDestroy(env);
  }
  return 0;
}
