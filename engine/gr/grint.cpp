// The core callback table and the choice of back end by interface id.
#include "engine/gr/grint.h"

#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

void DdiCoreTrace() {}

// Constant-initialised, so that units filling their slots from static
// initialisers find it ready whatever the order.
constinit DdiCoreCallbacks s_callbacks = [] {
  // Value-initialised first, so a slot that is not assigned below stays null until its unit stores
  // a function through GrCoreCallbacksEdit.
  DdiCoreCallbacks table = {};
  table.trace = DdiCoreTrace;
  table.dynamicGetFvf = DdiDynamicGetFvf;
  table.dynamicGetIndexCount = DdiDynamicGetIndexCount;
  table.dynamicGetVertexCount = DdiDynamicGetVertexCount;
  table.dynamicFill = DdiDynamicFill;
  table.fvfPlaneDistances = DdiFvfPlaneDistances;
  table.fvfConvert = DdiConvertFvf;
  table.geosetGetIndices = DdiGeosetGetIndices;
  table.geosetGetVertices = DdiGeosetGetVertices;
  table.idAddDeviceRef = DdiIdAddDeviceRef;
  table.perfAddCounter = GrPerfAddCounter;
  table.perfGraphGet = DdiPerfGraphGet;
  table.perfGraphSetToggles = DdiPerfGraphSetToggles;
  table.transformGetCamera = DdiTransformGetCamera;
  table.transformGetDepthRows = DdiTransformGetDepthRows;
  table.transformGetModelMatrices = DdiTransformGetModelMatrices;
  table.transformGetModel4x4 = DdiTransformGetModel4x4;
  table.transformGetPerturb = DdiTransformGetPerturb;
  table.transformGetTexture = DdiTransformGetTexture;
  return table;
}();

// Neither pointer has an initialiser that runs code, so an entry installed by another unit's
// static initialiser is not overwritten later.
DdiExecuteProc s_dx9Entry;
DdiExecuteProc s_recordingEntry;

}  // namespace

const DdiCoreCallbacks *GrCoreCallbacks() {
  return &s_callbacks;
}

// Gives the same object as GrCoreCallbacks, so a slot stored here is seen at once through pointers
// handed out earlier.
DdiCoreCallbacks *GrCoreCallbacksEdit() {
  return &s_callbacks;
}

uint32_t IDxNullDdiExecute(uint32_t, uint32_t, const void *) {
  return DDI_RESULT_FAILED;
}

// Swaps the variable of the interface, so a caller can put its own entry in and later restore the
// returned one. GR_INTERFACE_NULL has no variable and ends in DEFAULT_FATAL.
DdiExecuteProc GrSetInterfaceEntry(uint32_t interfaceId, DdiExecuteProc proc) {
  DdiExecuteProc *slot = nullptr;
  switch (interfaceId) {
    case GR_INTERFACE_DX9: slot = &s_dx9Entry; break;
    case GR_INTERFACE_RECORDING: slot = &s_recordingEntry; break;
    DEFAULT_FATAL(interfaceId);
  }
  DdiExecuteProc prev = *slot;
  *slot = proc;
  return prev;
}

uint32_t GrExecute(uint32_t interfaceId, uint32_t deviceId, uint32_t bytes, const void *records) {
  DdiExecuteProc entry = nullptr;
  switch (interfaceId) {
    case GR_INTERFACE_DX9: entry = s_dx9Entry; break;
    // Named directly instead of through a variable, so this interface cannot be replaced and needs
    // no installation.
    case GR_INTERFACE_NULL: entry = IDxNullDdiExecute; break;
    case GR_INTERFACE_RECORDING: entry = s_recordingEntry; break;
    DEFAULT_FATAL(interfaceId);
  }
  // A known interface with a null entry is an ordinary result for the caller, not an assertion.
  return entry ? entry(deviceId, bytes, records) : DDI_RESULT_NO_DIRECT3D;
}
