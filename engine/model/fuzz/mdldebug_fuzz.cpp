// Fuzzing entry of the collision displays: the input is a model's collision
// file, from which the effect models of the collision shapes, the collision
// geosets with the path walls, both together and the flat walk paths are
// built without an assertion or a read outside the bytes.
#include <cstddef>
#include <cstdint>

#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/mdldebug.h"
#include "engine/model/model.h"
#include "engine/model/model_internal.h"

namespace {

constexpr uint32_t FILE_ID = 0x7300;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmdldebug", ModelShutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mdlfuzz::WriteStream(FILE_ID, 11, data, size);
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(FILE_ID, name);
  ModelGeometry geometry(name);
  CModel model;
  model.m_geom = &geometry;
  for (uint32_t type = MODEL_EFFECT_MODEL_COLLISION_SHAPES; type <= MODEL_EFFECT_MODEL_WALK_PATHS;
       ++type)
    ModelEffectModelSet(&model, type);
  ModelEffectModelSet(&model, MODEL_EFFECT_MODEL_NONE);
  model.m_geom = nullptr;
  MdlDebugGeometryReset(&geometry);
  return 0;
}
