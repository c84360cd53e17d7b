// Sound chunks from outside, as a map load reads them; a loaded chunk mixes
// a few frames round its first sources, playing nothing.
#include <cstddef>
#include <cstdint>

#include "engine/map/sound/mapsound.h"

namespace {
const char16_t NAMES[] = u"a.wav\0b.wav\0c.wav\0";

HHandle Play(const char16_t *, uint32_t) {
  return nullptr;
}
void Stop(HHandle, uint32_t) {}
void Volume(HHandle, float) {}
void Close(HHandle) {}
const MapSoundPlayer SILENT = {Play, Stop, Volume, Close};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  MapSoundSetPlayer(&SILENT);
  MapSound *sound = MapSoundLoad((uint32_t)size, data, NAMES);
  if (!sound)
    return 0;
  for (uint32_t i = 0; i < sound->sources.Count() && i < 8; ++i) {
    const MapSoundSource &s = sound->sources[i];
    MapSoundUpdate(sound, s.x, s.y);
    MapSoundUpdate(sound, s.x + 50.0f, s.y - 50.0f);
  }
  MapSoundUpdate(sound, 0, 0);
  MapSoundDestroy(sound);
  return 0;
}
