#include "engine/gr/dx9/dxdevice.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/d3d9.h"

namespace {

// Contexts whose window is not hidden.
int32_t s_liveWindows;

constexpr uint32_t DEFAULT_WIDTH = 640;
constexpr uint32_t DEFAULT_HEIGHT = 480;

uint32_t Metric(IDxContext *context, uint32_t metric, uint32_t fallback) {
  const DdiCoreCallbacks *core = IDxCore();
  uint32_t value = 0;
  if (core->deviceGetMetric && core->deviceGetMetric(context->deviceIndex, metric, &value) &&
      value)
    return value;
  return fallback;
}

void FillPresentParameters(IDxContext *context, D3DPRESENT_PARAMETERS *params) {
  memset(params, 0, sizeof *params);
  params->BackBufferWidth = Metric(context, GR_METRIC_WIDTH, DEFAULT_WIDTH);
  params->BackBufferHeight = Metric(context, GR_METRIC_HEIGHT, DEFAULT_HEIGHT);
  params->BackBufferFormat = D3DFMT_X8R8G8B8;
  params->BackBufferCount = 1;
  params->SwapEffect = D3DSWAPEFFECT_DISCARD;
  params->Windowed = 1;
  params->EnableAutoDepthStencil = 1;
  params->AutoDepthStencilFormat = D3DFMT_D24S8;
  params->PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Expected failures become result codes; anything else is a fault.
uint32_t ResultOf(HRESULT hr) {
  switch (hr) {
    case D3D_OK: return DDI_RESULT_OK;
    case D3DERR_DEVICELOST:
    case D3DERR_DEVICENOTRESET: return DDI_RESULT_DEVICE_LOST;
    case D3DERR_OUTOFVIDEOMEMORY:
    case E_OUTOFMEMORY: return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
    case D3DERR_DRIVERINTERNALERROR: return DDI_RESULT_UPDATE_NEEDED;
    default: IDxReportFailure(hr, __FILE__, __LINE__); return DDI_RESULT_FAILED;
  }
}

uint32_t CreateDevice(IDxContext *context) {
  IDirect3D9 *d3d = IDxD3DGet();
  if (!d3d)
    return DDI_RESULT_NO_DIRECT3D;
  D3DPRESENT_PARAMETERS params;
  FillPresentParameters(context, &params);
  uint32_t behaviour = context->adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING
                        ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                        : D3DCREATE_HARDWARE_VERTEXPROCESSING;
  IDirect3DDevice9 *device = nullptr;
  HRESULT hr = d3d->CreateDevice(context->adapter.ordinal, D3DDEVTYPE_HAL, 0, behaviour,
                                 &params, &device);
  if (FAILED(hr) || !device)
    return DDI_RESULT_UPDATE_FAILED;
  context->device = device;
  context->backBufferWidth = params.BackBufferWidth;
  context->backBufferHeight = params.BackBufferHeight;
  return DDI_RESULT_OK;
}

void EndScene(IDxContext *context) {
  if (!context->inScene)
    return;
  context->inScene = 0;
  HRESULT hr = context->device->EndScene();
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
}

// A lost device is reset as soon as the driver allows it; the core hears of
// every reset so that it sends its state again.
uint32_t Restore(IDxContext *context) {
  HRESULT hr = context->device->TestCooperativeLevel();
  if (hr == D3DERR_DEVICELOST)
    return DDI_RESULT_DEVICE_LOST;
  if (hr != D3DERR_DEVICENOTRESET && FAILED(hr))
    return ResultOf(hr);
  D3DPRESENT_PARAMETERS params;
  FillPresentParameters(context, &params);
  hr = context->device->Reset(&params);
  if (FAILED(hr))
    return hr == D3DERR_DEVICELOST ? DDI_RESULT_DEVICE_LOST : ResultOf(hr);
  context->devLost = 0;
  context->needsUpdate = 0;
  context->backBufferWidth = params.BackBufferWidth;
  context->backBufferHeight = params.BackBufferHeight;
  if (IDxCore()->deviceNotifyReset)
    IDxCore()->deviceNotifyReset(context->deviceIndex);
  return DDI_RESULT_OK;
}

// Opens the scene, restoring a lost device first.
uint32_t Ready(IDxContext *context) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost) {
    uint32_t result = Restore(context);
    if (result != DDI_RESULT_OK)
      return result;
  }
  if (!context->inScene) {
    HRESULT hr = context->device->BeginScene();
    if (FAILED(hr))
      return ResultOf(hr);
    context->inScene = 1;
  }
  return DDI_RESULT_OK;
}

}  // namespace

uint32_t IDxDeviceCreate(IDxContext *context, uint32_t adapter) {
  ASSERT(context);
  context->devMode = IDX_DEV_MODE_HIDDEN;
  // The core sends no destroy for a device it could not create, so a failed
  // create gives its reference back at once; one kept would be reported as
  // a leak when the process ends.
  bool bound = IDxD3DAcquire();
  uint32_t result = !bound ? DDI_RESULT_NO_DIRECT3D
                    : !IDxEnumGetRecord(adapter, &context->adapter) ? DDI_RESULT_NO_DEVICE
                                                                    : DDI_RESULT_OK;
  if (result != DDI_RESULT_OK) {
    IDxD3DRelease();
    return result;
  }
  context->holdsD3D = 1;
  context->viewport[0] = 0;
  context->viewport[1] = 0;
  context->viewport[2] = 1;
  context->viewport[3] = 1;
  context->frameNumber = 1;
  context->frustumId = -1;
  context->cursorTextureId = DDI_INVALID_ID;
  context->devMode = IDX_DEV_MODE_WINDOWED;
  context->devRenderTarget = DDI_INVALID_ID;
  context->shaderDetail = 3;
  ++s_liveWindows;
  if (context->adapter.caps & IDX_CAPS_VERTEX_SHADERS)
    context->boneLimit = (context->adapter.vsConstLimit - 53) / 3;
  return DDI_RESULT_OK;
}

void IDxDeviceDestroy(IDxContext *context) {
  ASSERT(context);
  if (context->device) {
    EndScene(context);
    context->device->Release();
    context->device = nullptr;
  }
  if (context->devMode != IDX_DEV_MODE_HIDDEN)
    --s_liveWindows;
  context->devMode = IDX_DEV_MODE_HIDDEN;
  if (context->holdsD3D) {
    context->holdsD3D = 0;
    IDxD3DRelease();
  }
}

uint32_t IDxDeviceUpdate(IDxContext *context, const DdiCommand *) {
  if (!context->device)
    return CreateDevice(context);
  if (context->devLost)
    Restore(context);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceClear(IDxContext *context, const DdiCommand *record) {
  uint32_t result = Ready(context);
  if (result != DDI_RESULT_OK)
    return result;
  // The core's clear flags are the device's: colour 1, depth 2, stencil 4.
  uint32_t flags = DdiGet<uint32_t>(record, 8) & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER |
                                                   D3DCLEAR_STENCIL);
  if (!flags)
    return DDI_RESULT_OK;
  HRESULT hr = context->device->Clear(0, nullptr, flags, DdiGet<uint32_t>(record, 12), 1.0f, 0);
  return ResultOf(hr);
}

uint32_t IDxDeviceEndFrame(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (++context->frameNumber == 0)
    context->frameNumber = 1;
  if (context->devLost)
    return DDI_RESULT_OK;
  EndScene(context);
  if (DdiGet<uint32_t>(record, 8) & 1)
    return DDI_RESULT_OK;
  HRESULT hr = context->device->Present(nullptr, nullptr, 0, nullptr);
  if (hr == D3DERR_DEVICELOST) {
    context->devLost = 1;
    return DDI_RESULT_OK;
  }
  if (hr == D3DERR_DRIVERINTERNALERROR) {
    context->needsUpdate = 1;
    return DDI_RESULT_OK;
  }
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceReset(IDxContext *context, const DdiCommand *) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  EndScene(context);
  context->devLost = 1;
  uint32_t result = Restore(context);
  return result == DDI_RESULT_NO_DEVICE ? result : DDI_RESULT_OK;
}
