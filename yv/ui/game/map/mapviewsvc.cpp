// The view's default services: the fixed tables, the file layer, the
// default device and the agent views' walked-path grid.
#include "engine/gr/grdev.h"
#include "yv/agentview/avfoot.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview.h"

namespace {

HFile OpenForRead(uint32_t fileId) {
  return FileOpenId(fileId, FILE_OPEN_READ, nullptr);
}

bool DeviceValidate(HGrMaterial material) {
  return GrDeviceValidateMaterial(nullptr, material);
}

const MapViewServices DEFAULT_SERVICES = {
    ConstWorldMapGetParchmentFile, ConstWorldMapGetSatelliteFile, OpenForRead,
    FileIsReadComplete,            DeviceValidate,                AvGetWalkedGridCells,
    ConstMissionGetWorldMissions,  MapGetLocationState,
};
const MapViewServices *s_svc = &DEFAULT_SERVICES;

}  // namespace

const MapViewServices *MapViewSetServices(const MapViewServices *services) {
  const MapViewServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const MapViewServices *MapViewDefaultServices() {
  return &DEFAULT_SERVICES;
}

const MapViewServices &MapViewSvc() {
  return *s_svc;
}
