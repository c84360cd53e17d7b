// Sounds a model plays at the events of its sequences.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/path.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"

namespace {

constexpr uint32_t SOUND_RECORD_BYTES = 18;
constexpr uint32_t PLAY_FLAGS = 0x801;
constexpr uint32_t PLAY_FLAG_MODEL = 0x2000;

// Assembles the bits from little-endian bytes and copies them into the float with memcpy, so the
// record needs no particular alignment or host byte order.
float F(const uint8_t *p) {
  uint32_t v = ByteGetLe32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

}  // namespace

// The result is either name itself or the caller's out buffer, so it is valid only as long as both
// are. The name is joined to the skeleton's folder only when neither is an archive path and the
// skeleton's name has a folder part.
const char16_t *ModelSoundPath(const ModelSkeleton *skeleton, const char16_t *name,
                               char16_t out[MAX_PATH]) {
  const char16_t *skelName = skeleton->m_name.c_str();
  if (ModelIsArchivePath(name) || ModelIsArchivePath(skelName) ||
      PathFindFileName(skelName) == skelName)
    return name;
  char16_t folder[MAX_PATH];
  PathRemoveFileName(folder, skelName, MAX_PATH);
  PathCombine(out, folder, name, MAX_PATH);
  return out;
}

HHandle ModelPlaySound(CModel *model, const uint8_t *record, uint32_t playFlags,
                       TArray<ModelSoundEntry> *list) {
  const ModelSkeletonDesc &s = model->m_skel->desc;
  // {u32 time, u32 path index, f32 range, s16 x, y, z}
  uint32_t pathIndex = ByteGetLe32(record + 4);
  // An index past the table or an empty name plays nothing and leaves both the list and the
  // model's flags as they were.
  if (pathIndex >= s.soundPaths.count || !s.soundPaths.names[pathIndex][0])
    return nullptr;
  char16_t joined[MAX_PATH];
  const char16_t *name = ModelSoundPath(model->m_skel, s.soundPaths.names[pathIndex], joined);
  ModelSoundEntry entry = {};
  // The cast to int16_t restores the sign before widening: 0xFFFF becomes -1.0, not 65535.0. The
  // entry keeps this model-space offset, while the sound starts at the world position worked out
  // below.
  for (int i = 0; i < 3; ++i)
    entry.position[i] = (float)(int16_t)ByteGetLe16(record + 12 + 2 * i);
  // Placed by the model's position and axes; its scale does not move it.
  float r[3][4];
  ModelMatrixFromAxes(model->position, model->forward, model->up, 1.0f, r[0], r[1], r[2]);
  float world[3];
  for (int i = 0; i < 3; ++i)
    world[i] = r[i][0] * entry.position[0] + r[i][1] * entry.position[1] +
               r[i][2] * entry.position[2] + r[i][3];
  if (model->flags & MODEL_CREATE_SOUND_FLAG)
    playFlags |= PLAY_FLAG_MODEL;
  entry.sound = SndPlay3d(name, playFlags, world, F(record + 8));
  for (uint32_t k = 0; k < model->soundParams.Count(); ++k)
    SndSetParam(entry.sound, model->soundParams[k].key, (int32_t)model->soundParams[k].value);
  list->Add(entry);
  model->flags |= MODEL_FLAG_SOUNDS;
  return entry.sound;
}

// Plays the events whose time lies in [from, to). With windows 0 to 100 and then 100 to 200, an
// event at 100 plays only in the second.
void ModelFireSoundEvents(CModel *model, int32_t from, int32_t to, const ModelSequence *sequence) {
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!s.soundEventCount || (model->flags & MODEL_CREATE_NO_SOUNDS) || !s.sequences ||
      sequence < s.sequences || sequence >= s.sequences + s.m_seqCount)
    return;
  // The subtraction gives an index only because the check above has placed the pointer inside the
  // skeleton's own sequence array.
  uint32_t index = (uint32_t)(sequence - s.sequences);
  // The events are sorted by sequence index, and by time within one.
  const uint8_t *indices = s.soundEvents, *records = indices + 4ull * s.soundEventCount;
  uint32_t lo = 0, hi = s.soundEventCount;
  // Finds the first event whose index is not below the wanted one. For indices 0, 0, 2, 2, 5 and
  // index 2, hi drops to 2, then lo rises to 2, where the run starts.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (ByteGetLe32(indices + 4ull * mid) < index)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (; lo < s.soundEventCount && ByteGetLe32(indices + 4ull * lo) == index; ++lo) {
    const uint8_t *record = records + SOUND_RECORD_BYTES * (size_t)lo;
    int32_t time = (int32_t)ByteGetLe32(record);
    // Times rise within one sequence, so no later event of the run can fall in the window.
    if (time >= to)
      break;
    if (time >= from)
      ModelPlaySound(model, record, PLAY_FLAGS, &model->oneShotSounds);
  }
}
