// Fuzzing entry of the world map's chunk loader: the input is a chunk's
// archive file. Loading must end in a chunk with a model, or in a chunk
// without file or model, never in an assertion or a read outside the
// bytes; a loaded chunk is given fresh exploration and drawn on a
// recording device, then the cache is emptied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/rtl/bitarray.h"
#include "base/rtl/mem.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/fuzz/mdlfuzz.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview_internal.h"

namespace {

constexpr uint32_t FILE_ID = 0x7400;

GrRecorder *s_recorder;
HGrDevice s_device;
const uint32_t s_dims[2] = {64, 32};
CBitArray s_bits;

const GmWorldHelpServices &Services() {
  static const GmWorldHelpServices services = [] {
    GmWorldHelpServices s = *GmWorldHelpSetServices(nullptr);
    s.mapDims = []() -> const uint32_t * { return s_dims; };
    s.mapBits = []() -> const CBitArray * { return &s_bits; };
    return s;
  }();
  return services;
}

// Locking the file waits for its read: the loader may go ahead at once.
const MapViewServices &ViewServices() {
  static const MapViewServices services = [] {
    MapViewServices s = *MapViewSetServices(nullptr);
    s.readComplete = [](HFile) { return true; };
    return s;
  }();
  return services;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmapchunk", [] {
    HandleClose(s_device);
    delete s_recorder;
  });
  s_recorder = new GrRecorder;
  s_device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  mdlfuzz::Check(s_device != nullptr);
  GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
  mdlfuzz::Check(GrDeviceValidate(s_device));
  GmWorldHelpSetServices(&Services());
  MapViewSetServices(&ViewServices());
  for (uint32_t n = 0; n < 64 * 32; n += 3)
    s_bits.BitSet(n);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mdlfuzz::WriteStream(FILE_ID, 0, data, size);
  s_recorder->Clear();
  CMapChunkCache cache;
  MapChunkCacheInit(&cache, 2);
  MapViewChunk *chunk = new (MemAllocPlain(sizeof(MapViewChunk))) MapViewChunk;
  chunk->x = (uint32_t)(size % 4);
  chunk->y = (uint32_t)(size / 4 % 2);
  cache.table.HashAdd(chunk, chunk->GetHash());
  chunk->file = FileOpenId(FILE_ID, FILE_OPEN_READ, nullptr);
  mdlfuzz::Check(chunk->file != nullptr);
  if (!MapChunkCacheLoadChunk(&cache, chunk))
    abort();  // with the read complete a load always ends
  if (chunk->file || (cache.m_materialFlags == MAP_MATERIAL_WORKS) != (chunk->model != nullptr))
    abort();
  if (chunk->model) {
    const float r[4] = {0, 0, 512, 512};
    HGrGeoset geoset = MapBuildChunkGeoset(r, chunk->x * 16, chunk->y * 16);
    GrModelSetSubmodelGeoset(chunk->model, 0, geoset);
    HandleClose(geoset);
    for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
      GrTransformLoadIdentity(t);
    const float ortho[4] = {0, 0, 2048, 1024};
    GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, ortho, 1);
    const uint32_t clear = 0;
    GrDeviceClear(s_device, 3, &clear);
    GrModelsSetView(1, &chunk->model);
    GrDeviceDrawModels(s_device, 1, &chunk->model, 0);
    GrDeviceFlush(s_device);
    GrDeviceEndFrame(s_device);
  }
  MapChunkCacheDestroy(&cache);
  return 0;
}
