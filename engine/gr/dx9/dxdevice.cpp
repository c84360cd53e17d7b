// The Direct3D device of a context: create and reset with their fall-backs,
// updates from the core's settings, scenes, clear, present and pacing,
// render targets, viewport, clip planes, gamma, capture and destroy.
#include "engine/gr/dx9/dxdevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxbatch.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdevice_internal.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"

namespace {

// Set while IDxDeviceUpdate or IDxDeviceDestroy runs. Both assert that it is clear on entry, so
// neither may be reached from inside the other; code outside this unit can ask through
// IDxDeviceIsUpdating.
bool s_updating;
// Keeps the device section of the error report to one copy, however many devices are created,
// until IDxDeviceForgetInfoReport clears it.
bool s_infoReported;

constexpr uint32_t CAPS_NORMALIZE_NORMALS = IDX_CAPS_HW_TRANSFORM;
constexpr uint32_t CAPS_SHADER_OPTION = IDX_CAPS_MIP_LINEAR;
constexpr uint32_t COMPAT_FORCE_FULLSCREEN = 0x40000;
constexpr uint32_t COMPAT_CLEAR_BACK_BUFFER = 0x80000;
constexpr uint32_t COMPAT_RT_DEPTH = 0x800000;
// Any one bit of a mask is enough to trigger its step in IDxDeviceUpdate. The bits 0x2000 and 0x80
// are in the clip plane, cursor, gamma and viewport masks, so either of them reapplies all four,
// while 0x2 alone touches the clip planes.
constexpr uint32_t UPDATE_CLIP_PLANES = 0x2082;
constexpr uint32_t UPDATE_CURSOR = 0x2080;
constexpr uint32_t UPDATE_GAMMA = 0x20A0;
constexpr uint32_t UPDATE_VIEWPORT = 0x42080;
constexpr uint32_t UPDATE_SHADER_OPTION = 0x24000;
constexpr uint32_t ALLOW_DISABLE = IDX_CAPS_PS_1_1 | IDX_CAPS_VERTEX_SHADERS_2 |
                                   IDX_CAPS_VERTEX_SHADERS;
// Indexed by the antialias level: level 0 is no multisampling, level 3 is 4 samples and level 4 is
// 8. IDxDeviceReset clamps the level before it indexes.
constexpr uint32_t MULTISAMPLE_TYPES[IDX_MULTISAMPLE_LEVELS] = {0, 2, 3, 4, 8};

// Callers treat a false answer as 16 bits: 2 bytes per pixel in the memory counts, and a 16-bit
// default for the full-screen colour depth.
bool Is32Bit(D3DFORMAT format) {
  return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Clearing the pointer makes a second release harmless and lets code such as HoldBackBuffer see
// that the surface must be fetched again.
void ReleaseSurface(IDirect3DSurface9 **surface) {
  if (*surface) {
    (*surface)->Release();
    *surface = nullptr;
  }
}

// Counts 0 for a null surface or a failed description, so EndFrame can add up surfaces that may
// not be held. D3DFMT_D24S8 is tested apart because Is32Bit knows colour formats only; at 1024 by
// 768 it gives 3145728 bytes.
uint32_t SurfaceBytes(IDirect3DSurface9 *surface) {
  D3DSURFACE_DESC desc;
  if (!surface || FAILED(surface->GetDesc(&desc)))
    return 0;
  uint32_t bytesPerPixel = Is32Bit(desc.Format) || desc.Format == D3DFMT_D24S8 ? 4 : 2;
  return desc.Width * desc.Height * bytesPerPixel;
}

void EndScene(IDxContext *context) {
  if (!context->inScene)
    return;
  // Cleared before the call, so a failing EndScene is not repeated by the next caller. With no
  // scene open the function does nothing, which lets callers use it without checking first.
  context->inScene = 0;
  HRESULT hr = context->device->EndScene();
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
}

// The performance overlay goes over the finished picture, before the
// present or the capture, in plain alpha-blended states.
void DrawOverlay(IDxContext *context) {
  if (!context->perfOverlay || context->devLost || !IDxPerfVisible(context->perfOverlay))
    return;
  IDxStateSetNeutral(context);
  IDxPerfDraw(context->perfOverlay, context->device, context->backBufferWidth,
              context->backBufferHeight);
  // The overlay's states are not the pass the batches last set up.
  IDxDrawClearPass(context);
}

// Device objects that a reset loses: the buffers and the default-pool
// textures (every texture when the device goes). The declaration cache
// joins this list with its unit.
void ReleaseResetObjects(IDxContext *context, bool destroyAll) {
  // Direct3D refuses a reset while default-pool resources are still alive, so this must run before
  // Reset and not after it.
  IDxShaderDestroyAll(context);
  IDxBufferFreeAll(context);
  IDxTexReleaseDeviceTextures(context, destroyAll);
  ReleaseSurface(&context->rtDepth);
  // Zero sizes go with the null surface, so the next render target that needs its own depth
  // creates one at its own size.
  context->rtDepthWidth = context->rtDepthHeight = 0;
}

// Device state after a reset.
void RestoreAfterReset(IDxContext *context) {
  // A reset returns the device's states to their defaults, so whatever was remembered about them
  // from before no longer matches and has to be renewed.
  IDxStateReset(context);
  IDxDrawResetState(context);
  IDxTexRestore(context);
}

// Takes one reference to each surface, kept until the end of the frame, a reset or the destroy.
// The depth surface fetched is the one bound at that moment, so this has to come before another
// depth surface is bound.
void HoldBackBuffer(IDxContext *context) {
  if (!context->backBuffer)
    context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBuffer);
  if (!context->backBufferDepth)
    context->device->GetDepthStencilSurface(&context->backBufferDepth);
}

void WriteDeviceInfo(IDxContext *context) {
  if (s_infoReported)
    return;
  s_infoReported = true;
  // Zeroed so that the report still has defined contents when there is no Direct3D object or the
  // query fails.
  D3DADAPTER_IDENTIFIER9 id = {};
  IDirect3D9 *d3d = IDxD3DGet();
  if (d3d)
    d3d->GetAdapterIdentifier(context->adapter.ordinal, 0, &id);
  // Ends the string by force, since it is printed with %s below.
  id.Description[sizeof id.Description - 1] = 0;
  // Counted in 64 bits: the clamped 0xFFFFFFFF would wrap while rounding.
  uint32_t megabytes = (uint32_t)(((uint64_t)context->adapter.videoMemory + 0x80000) >> 20);
  char text[1024];
  // The 64-bit driver version holds four 16-bit parts, highest first: 0x0009000E000A0001 prints as
  // 9.14.0010.0001.
  snprintf(text, sizeof text,
           "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
           "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
           id.VendorId, id.DeviceId, (uint32_t)(id.DriverVersion >> 48) & 0xFFFF,
           (uint32_t)(id.DriverVersion >> 32) & 0xFFFF, (uint32_t)(id.DriverVersion >> 16) & 0xFFFF,
           (uint32_t)id.DriverVersion & 0xFFFF, id.Description, context->adapter.compatFlags,
           megabytes);
  ErrReportSection("DirectX Device Info", text);
}

void WriteCardMetrics(IDxContext *context) {
  const IDxAdapterRecord &a = context->adapter;
  // The card's values do not depend on the window mode, so they are stored under each mode and
  // stay readable after a switch.
  for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
    IDxMetricSet(context, mode, GR_METRIC_VIDEO_MEMORY, a.videoMemory, false);
    IDxMetricSet(context, mode, GR_METRIC_CARD_VALUE_0, a.classValues[0], false);
    IDxMetricSet(context, mode, GR_METRIC_CARD_VALUE_1, a.classValues[1], false);
    IDxMetricSet(context, mode, GR_METRIC_ADAPTER_DEVICE_ID, a.deviceId, false);
    IDxMetricSet(context, mode, GR_METRIC_ADAPTER_VENDOR_ID, a.vendorId, false);
  }
}

// The stencil bit is added from the depth format of the last reset, not from the adapter record,
// so IDxDeviceReset calls this after it has set context->stencil. The value goes to the current
// mode alone.
void WriteCapsMetric(IDxContext *context) {
  IDxMetricSet(context, context->devMode, GR_METRIC_DEVICE_CAPS,
               context->adapter.caps | (context->stencil ? (uint32_t)IDX_CAPS_STENCIL : 0u), false);
}

// Tries the depth formats in order and, within each, the kinds of vertex processing from fastest
// to slowest, so a better depth format wins over faster vertex processing. On success
// params->AutoDepthStencilFormat names the format that worked, and the caller reads it from there.
bool CreateDevice(IDxContext *context, D3DPRESENT_PARAMETERS *params, const D3DFORMAT *depths,
                  uint32_t depthCount) {
  IDirect3D9 *d3d = IDxD3DGet();
  if (!d3d)
    return false;
  const IDxAdapterRecord &a = context->adapter;
  // Without vertex shader support, or when the card's compatibility flag asks for it, vertices are
  // processed on the CPU from the start.
  bool software = (a.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                  !(a.caps & IDX_CAPS_VERTEX_SHADERS);
  uint32_t processing = software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                 : D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DDEVTYPE type = a.deviceType == IDX_DEVICE_HARDWARE ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
  for (uint32_t i = 0; i < depthCount; ++i) {
    params->AutoDepthStencilFormat = depths[i];
    uint32_t attempts[3] = {D3DCREATE_PUREDEVICE | processing, processing,
                            D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    // A reference device skips to the last entry, plain software processing.
    for (uint32_t n = type == D3DDEVTYPE_HAL ? 0 : 2; n < 3; ++n) {
      IDirect3DDevice9 *device = nullptr;
      // CreateDevice may write into the structure it is given, so each attempt gets a fresh copy
      // and a failed one cannot alter the next.
      D3DPRESENT_PARAMETERS tried = *params;
      HRESULT hr = d3d->CreateDevice(a.ordinal, type, context->devWindow, attempts[n], &tried,
                                     &device);
      if (FAILED(hr) || !device)
        continue;
      context->device = device;
      // Recorded for both ways to get here: the last fall-back, or software processing chosen
      // beforehand.
      context->softwareVertexProcessing = n == 2 || software ? 1 : 0;
      WriteCardMetrics(context);
      WriteDeviceInfo(context);
      return true;
    }
  }
  return false;
}

// Like CreateDevice it leaves the accepted depth format in params. False means that no format
// could be reset, and the caller then marks the device lost.
bool ResetDevice(IDxContext *context, D3DPRESENT_PARAMETERS *params, const D3DFORMAT *depths,
                 uint32_t depthCount) {
  // References held on the back buffer or its depth surface would make Reset fail.
  ReleaseSurface(&context->backBuffer);
  ReleaseSurface(&context->backBufferDepth);
  ReleaseSurface(&context->captureSurface);
  for (uint32_t i = 0; i < depthCount; ++i) {
    params->AutoDepthStencilFormat = depths[i];
    // A device still reported as lost cannot be reset yet, so Reset is not attempted. The state
    // D3DERR_DEVICENOTRESET passes this test, as that is when a reset is due.
    if (context->device->TestCooperativeLevel() == D3DERR_DEVICELOST)
      continue;
    D3DPRESENT_PARAMETERS tried = *params;
    if (SUCCEEDED(context->device->Reset(&tried)))
      return true;
  }
  return false;
}

void SetGammaRamp(IDxContext *context) {
  // The metric is fixed point with 16 fraction bits, so 65536 is gamma 1.0; a value of 0 also
  // counts as 1.0, which keeps the division below defined.
  uint32_t gamma = 0;
  if (!(context->adapter.caps & IDX_CAPS_FULLSCREEN_GAMMA) ||
      !IDxMetricGet(context, GR_METRIC_GAMMA, &gamma))
    return;
  double g = gamma ? gamma / 65536.0 : 1.0;
  D3DGAMMARAMP ramp;
  for (uint32_t i = 0; i < 256; ++i) {
    // For a metric of 131072 the gamma is 2 and the exponent 0.5: entry 64 becomes 32831, where a
    // straight ramp would have 16448. Entry 0 stays 0 and entry 255 stays 65535 for any gamma.
    uint16_t entry = (uint16_t)std::floor(std::pow(i / 255.0, 1.0 / g) * 65535.0);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
  }
  // Some drivers ignore a ramp equal to the one in force; the same request
  // twice still has to reach the screen (the desktop may have changed it).
  D3DGAMMARAMP current;
  context->device->GetGammaRamp(0, &current);
  if (!memcmp(&current, &ramp, sizeof ramp)) {
    // Flipping the lowest bit of the last entry, 65535 to 65534, makes the ramp differ without a
    // visible change.
    ramp.red[255] ^= 1;
    ramp.green[255] ^= 1;
    ramp.blue[255] ^= 1;
  }
  context->device->SetGammaRamp(0, 0, &ramp);
}

}  // namespace

//============================================================================
// Shared with the window unit
//============================================================================

bool IDxMetricGet(IDxContext *context, uint32_t metric, uint32_t *value) {
  const DdiCoreCallbacks *core = IDxCore();
  // The mode is asked for just to learn whether the core answers for this device; its value is not
  // used.
  uint32_t mode;
  if (!core->deviceGetMetric || !core->deviceGetMode ||
      !core->deviceGetMode(context->deviceIndex, &mode))
    return false;
  return core->deviceGetMetric(context->deviceIndex, metric, value) != 0;
}

// The fallback covers a missing callback, a device the core does not answer for and a metric it
// does not return. A metric that is present with the value 0 is returned as 0.
uint32_t IDxMetricOr(IDxContext *context, uint32_t metric, uint32_t fallback) {
  uint32_t value;
  return IDxMetricGet(context, metric, &value) ? value : fallback;
}

// A mode outside the table or a core without the callback drops the value silently, so callers
// need no check of their own.
void IDxMetricSet(IDxContext *context, uint32_t mode, uint32_t metric, uint32_t value,
                  bool fromDriver) {
  if (mode < GR_MODES && IDxCore()->deviceSetMetric)
    IDxCore()->deviceSetMetric(context->deviceIndex, mode, metric, value, fromDriver ? 1 : 0);
}

// GR_MODE_NONE stands for no answer. IDxDeviceUpdate keeps the current mode when the result is not
// below GR_MODES.
uint32_t IDxCoreMode(IDxContext *context) {
  uint32_t mode = GR_MODE_NONE;
  if (!IDxCore()->deviceGetMode || !IDxCore()->deviceGetMode(context->deviceIndex, &mode))
    return GR_MODE_NONE;
  return mode;
}

bool IDxDeviceIsUpdating() {
  return s_updating;
}

// After this, the next device that is created writes its report section again.
void IDxDeviceForgetInfoReport() {
  s_infoReported = false;
}

//============================================================================
// Create, update, reset, destroy
//============================================================================

uint32_t IDxDeviceCreate(IDxContext *context, uint32_t adapter) {
  // Sets up the window and the context's defaults but makes no Direct3D device itself. That is
  // left to IDxDeviceReset, reached through IDxDeviceUpdate, so code that runs in between has to
  // check context->device.
  ASSERT(context);
  context->devMode = IDX_DEV_MODE_HIDDEN;
  // The core sends no destroy for a device it could not create, so a failed
  // create gives its reference back at once; one kept would be reported as
  // a leak when the process ends.
  bool bound = IDxD3DAcquire();
  // The conditions are tested in order and stop at the first failure, so the adapter record is
  // read with the library bound and the window is created with the record filled in.
  uint32_t result = !bound ? DDI_RESULT_NO_DIRECT3D
                    : !IDxEnumGetRecord(adapter, &context->adapter) ? DDI_RESULT_NO_DEVICE
                    : !IDxWindowCreate(context)                     ? DDI_RESULT_NO_DEVICE
                                                                    : DDI_RESULT_OK;
  if (result != DDI_RESULT_OK) {
    IDxD3DRelease();
    return result;
  }
  // From here on the reference belongs to the context, and IDxDeviceDestroy gives it back.
  context->holdsD3D = 1;
  // The fractions are left, bottom, right and top, measured from the lower left corner, so 0, 0,
  // 1, 1 is the whole target.
  context->viewport[0] = 0;
  context->viewport[1] = 0;
  context->viewport[2] = 1;
  context->viewport[3] = 1;
  // Frame numbers start at 1, and EndFrame skips 0 when the counter wraps.
  context->frameNumber = 1;
  context->frustumId = -1;
  context->cursorTextureId = DDI_INVALID_ID;
  context->devRenderTarget = DDI_INVALID_ID;
  context->shaderDetail = 3;
  // Counts this window as not hidden, to match the windowed mode set next. IDxDeviceUpdate takes
  // one off and adds one back by devMode, so count and mode must change together.
  IDxWindowCountAdd(1);
  context->devMode = IDX_DEV_MODE_WINDOWED;
  // A constant limit of 256 gives (256 - 53) / 3 = 67 bones, with the remainder dropped. Adapters
  // without vertex shaders keep the field as it was.
  if (context->adapter.caps & IDX_CAPS_VERTEX_SHADERS)
    context->boneLimit = (context->adapter.vsConstLimit - 53) / 3;
  return DDI_RESULT_OK;
}

// Takes things down in reverse order of dependence: the overlay, the objects made by the device,
// the device, the window, and last the library reference. Releasing the library earlier would pull
// it from under a live device.
void IDxDeviceDestroy(IDxContext *context) {
  ASSERT(context);
  ASSERT_MSG(!s_updating, "!s_updating");
  s_updating = true;
  IDxPerfDestroy(context->perfOverlay);
  context->perfOverlay = nullptr;
  if (context->device) {
    EndScene(context);
    ReleaseResetObjects(context, true);
    ReleaseSurface(&context->backBuffer);
    ReleaseSurface(&context->backBufferDepth);
    ReleaseSurface(&context->captureSurface);
    context->device->Release();
    context->device = nullptr;
  }
  // A context may lack a window here only if it never left the hidden mode.
  if (context->devWindow)
    IDxWindowDestroy(context);
  else
    ASSERT_MSG(context->devMode == IDX_DEV_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
  s_updating = false;
  if (context->holdsD3D) {
    // Cleared before the release, so a second destroy cannot give back a reference the context no
    // longer holds.
    context->holdsD3D = 0;
    IDxD3DRelease();
  }
}

// Builds the present parameters from the core's metrics and the adapter record, then resets the
// device, or creates it if there is none. False comes with devLost set, and IDxDeviceBeginScene
// tries again later.
bool IDxDeviceReset(IDxContext *context) {
  ReleaseResetObjects(context, false);
  const IDxAdapterRecord &a = context->adapter;
  bool fullScreen = context->devMode == IDX_DEV_MODE_FULLSCREEN;
  bool desktop32 = Is32Bit(context->desktopMode.Format);

  D3DPRESENT_PARAMETERS params;
  memset(&params, 0, sizeof params);
  bool deep = desktop32;
  if (fullScreen) {
    uint32_t bits = IDxMetricOr(context, GR_METRIC_COLOR_BITS, desktop32 ? 32 : 16);
    // Full screen knows two depths, so a request for 24 bits becomes 32. The rounded value is
    // stored back to let the core see what is really used.
    bits = bits <= 16 ? 16 : 32;
    IDxMetricSet(context, IDX_DEV_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits, false);
    deep = bits == 32;
    params.BackBufferFormat = deep ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    params.FullScreen_RefreshRateInHz = IDxMetricOr(context, GR_METRIC_REFRESH_RATE, 0);
  } else {
    // A window takes the desktop's format whatever the colour-bits metric says, and the dithering
    // choice below then follows the desktop too.
    params.BackBufferFormat = context->desktopMode.Format;
  }
  uint32_t vsync;
  // A missing vsync metric differs from one set to 0: the first leaves the interval at Direct3D's
  // default, the second presents at once.
  if (!IDxMetricGet(context, GR_METRIC_VSYNC, &vsync))
    params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  else
    params.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  if (!(a.compatFlags & COMPAT_DISABLE_MULTISAMPLE)) {
    uint32_t level = IDxMetricOr(context, GR_METRIC_ANTIALIAS, 0);
    if (level >= IDX_MULTISAMPLE_LEVELS)
      level = IDX_MULTISAMPLE_LEVELS - 1;
    // Some cards offer multisampling through quality levels alone. For them the setting picks a
    // quality from the adapter's table, or 0 without a table, rather than a sample count.
    if (level && a.nonMaskableOnly) {
      params.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
      params.MultiSampleQuality = a.multisampleQuality ? a.multisampleQuality[level] : 0;
    } else {
      params.MultiSampleType = (D3DMULTISAMPLE_TYPE)MULTISAMPLE_TYPES[level];
    }
  }
  // The dialog-box mode belongs to systems this program no longer runs on.
  context->dialogBoxMode = 0;
  uint32_t width = (uint32_t)(context->windowRect.right - context->windowRect.left);
  uint32_t height = (uint32_t)(context->windowRect.bottom - context->windowRect.top);
  // In a window Direct3D reads a zero size as a request to use the client area, so an empty
  // rectangle is raised to 1 and the recorded size stays equal to the real one.
  params.BackBufferWidth = width ? width : 1;
  params.BackBufferHeight = height ? height : 1;
  params.BackBufferCount = 0;
  // Direct3D allows multisampling with the discard swap effect alone.
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = context->devWindow;
  params.Windowed = fullScreen ? 0 : 1;
  params.EnableAutoDepthStencil = 1;
  params.Flags = context->dialogBoxMode ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;

  static const D3DFORMAT DEPTHS[] = {D3DFMT_D24S8, D3DFMT_D16};
  // Some cards need a 16-bit depth buffer in a window. Starting one entry further into DEPTHS
  // leaves D3DFMT_D16 as the single choice.
  bool depth16 = !fullScreen && (a.compatFlags & COMPAT_WINDOWED_DEPTH16);
  const D3DFORMAT *depths = depth16 ? DEPTHS + 1 : DEPTHS;
  uint32_t depthCount = depth16 ? 1 : 2;

  // Noted before the call because CreateDevice fills in context->device, and the reload notice at
  // the end is meant for devices that were reset.
  bool existed = context->device != nullptr;
  bool ok = existed ? ResetDevice(context, &params, depths, depthCount)
                    : CreateDevice(context, &params, depths, depthCount);
  if (!ok) {
    context->devLost = 1;
    return false;
  }
  // Both helpers write each format into params before they try it, so after success this is the
  // one in use.
  context->stencil = params.AutoDepthStencilFormat == D3DFMT_D24S8;
  context->devLost = 0;
  context->depthFormat = params.AutoDepthStencilFormat;
  context->multiSampleType = params.MultiSampleType;
  context->multiSampleQuality = params.MultiSampleQuality;
  context->backBufferWidth = params.BackBufferWidth;
  context->backBufferHeight = params.BackBufferHeight;
  context->vidMemAtReset = a.videoMemory;
  IDirect3DDevice9 *device = context->device;
  if (fullScreen)
    device->SetDialogBoxMode((int32_t)context->dialogBoxMode);
  device->GetDisplayMode(0, &context->displayMode);

  device->SetRenderState(D3DRS_NORMALIZENORMALS, (a.caps & CAPS_NORMALIZE_NORMALS) ? 1 : 0);
  // Dithering helps a 16-bit target and is turned off for 32 bits.
  device->SetRenderState(D3DRS_DITHERENABLE, deep ? 0 : 1);
  device->SetRenderState(D3DRS_LOCALVIEWER, 0);
  D3DMATERIAL9 material = {};
  material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
  device->SetMaterial(&material);
  RestoreAfterReset(context);
  SetGammaRamp(context);
  WriteCapsMetric(context);

  // A newly created device had no contents to lose, so no reload is asked for.
  if (existed) {
    // The game reloads what lived in video memory.
    OsInputPost(context->devWindow, IDX_MSG_RESET, 0, 0);
    if (IDxCore()->deviceNotifyReset)
      IDxCore()->deviceNotifyReset(context->deviceIndex);
  }
  return true;
}

// Applies the changes named by the flag bits: settle the mode, then the window and device reset,
// then the device states, then settings kept in the context. The order matters, as the reset reads
// the mode and window size, and the states need a live device. False means there is no window or
// the reset failed.
bool IDxDeviceUpdate(IDxContext *context, uint32_t flags) {
  if (!context->devWindow)
    return false;
  // Flags saved up earlier are merged in and cleared, so they are handled once. Without a window
  // the function has already returned and they stay pending.
  flags |= context->pendingFlags;
  context->pendingFlags = 0;
  if (context->device)
    EndScene(context);
  ASSERT_MSG(!s_updating, "!s_updating");
  s_updating = true;

  // The old mode is taken out of the count of visible windows here and the new one added below, so
  // any change between hidden and visible comes out right.
  if (context->devMode != IDX_DEV_MODE_HIDDEN)
    IDxWindowCountAdd(-1);
  uint32_t mode = IDxCoreMode(context);
  // An answer outside the table, as when the core has no callback for it, keeps the current mode.
  if (mode >= GR_MODES)
    mode = context->devMode;
  if ((context->adapter.compatFlags & COMPAT_FORCE_FULLSCREEN) && mode == IDX_DEV_MODE_WINDOWED)
    mode = IDX_DEV_MODE_FULLSCREEN;
  // The core is told the mode that was settled on, since the compatibility flag may have turned a
  // window into full screen.
  if (IDxCore()->deviceSetMode)
    IDxCore()->deviceSetMode(context->deviceIndex, mode, 0);
  context->devMode = mode;
  if (mode != IDX_DEV_MODE_HIDDEN)
    IDxWindowCountAdd(1);

  // The desktop's format becomes the back buffer's format in a window, so it is read anew in case
  // the user has changed it.
  if (mode == IDX_DEV_MODE_WINDOWED || (flags & 0x880))
    IDxWindowReadDesktopMode(context);
  if (flags & IDX_UPDATE_TITLE)
    IDxWindowSetTitle(context);
  if (flags & IDX_UPDATE_FRAME_RATE) {
    uint32_t cap = IDxMetricOr(context, GR_METRIC_FRAME_RATE_CAP, 0);
    // Whole milliseconds: a cap of 60 gives 16. Both no cap and a cap above 1000 give 0, which
    // turns pacing off.
    context->minFrameMs = cap ? 1000 / cap : 0;
  }

  // A minimized window is not reset.
  if ((flags & IDX_UPDATE_RESET_MASK) && !WinIsIconic(context->devWindow)) {
    IDxWindowRestyle(context);
    IDxWindowPlace(context, flags);
    if (!IDxDeviceReset(context)) {
      ASSERT_MSG(context->devLost, "context->devLost");
      // This early return has to clear the flag itself, or the assertion would fire at the next
      // update.
      s_updating = false;
      return false;
    }
    IDirect3DSurface9 *backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    // The size reported to the core is read from the real back buffer, not from what was
    // requested.
    if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
        SUCCEEDED(backBuffer->GetDesc(&desc))) {
      IDxMetricSet(context, mode, GR_METRIC_WIDTH, desc.Width, false);
      IDxMetricSet(context, mode, GR_METRIC_HEIGHT, desc.Height, false);
    }
    ReleaseSurface(&backBuffer);
    IDxWindowMove(context);
    WinShowWindow(context->devWindow, mode == IDX_DEV_MODE_HIDDEN ? SW_HIDE : SW_SHOW);
  } else if (flags & IDX_UPDATE_PLACE) {
    IDxWindowPlace(context, flags);
    IDxWindowMove(context);
  }

  // These steps call the device, so they wait for one that works. The settings after them just
  // change the context or the texture unit's detail and need no such check.
  if (context->device && !context->devLost) {
    if (flags & UPDATE_CLIP_PLANES)
      IDxDeviceApplyClipPlanes(context, nullptr);
    if (flags & UPDATE_CURSOR)
      IDxWindowRebuildCursor(context);
    if (flags & UPDATE_GAMMA)
      SetGammaRamp(context);
    if (flags & UPDATE_VIEWPORT)
      IDxDeviceApplyViewport(context);
  }
  if (flags & UPDATE_SHADER_OPTION) {
    uint32_t option;
    // The option is on when the metric exists, is not zero and the adapter has the capability it
    // needs.
    context->shaderOption = IDxMetricGet(context, GR_METRIC_SHADER_OPTION, &option) && option &&
                            (context->adapter.caps & CAPS_SHADER_OPTION);
  }
  if (flags & IDX_UPDATE_SHADERS)
    context->shaderDetail = IDxMetricOr(context, GR_METRIC_SHADER_LEVEL, 3);
  if (flags & IDX_UPDATE_TEXTURE_DETAIL)
    IDxTexSetDetail(context, IDxMetricOr(context, GR_METRIC_TEXTURE_DETAIL, 0));
  s_updating = false;
  return true;
}

uint32_t IDxDeviceUpdateCommand(IDxContext *context, const DdiCommand *record) {
  return IDxDeviceUpdate(context, record->arg) ? DDI_RESULT_OK : DDI_RESULT_UPDATE_FAILED;
}

uint32_t IDxDeviceResetCommand(IDxContext *context, const DdiCommand *) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  EndScene(context);
  // A lost device is left to IDxDeviceBeginScene, which recovers it with a full update. A reset
  // that fails here still answers OK but leaves devLost set, which starts the same recovery.
  if (!context->devLost && !(context->adapter.compatFlags & COMPAT_SKIP_END_FRAME_WORK))
    IDxDeviceReset(context);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceDestroyWindow(IDxContext *context, const DdiCommand *) {
  if (context->devWindow)
    IDxWindowDestroy(context);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceGetWindow(IDxContext *context, const DdiCommand *record) {
  // The record holds the address to write to at byte 8, where other commands keep arg. A null
  // address is ignored.
  if (void **out = DdiGet<void **>(record, 8))
    *out = (void *)(uintptr_t)context->devWindow;
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceDisableCaps(IDxContext *context, const DdiCommand *record) {
  uint32_t bits = record->arg;
  ASSERT_MSG(bits & ALLOW_DISABLE, "cmd.disabledDevCaps & allowDisable");
  // Without vertex shaders there are no version 2 vertex shaders either.
  if (bits & IDX_CAPS_VERTEX_SHADERS)
    bits |= IDX_CAPS_VERTEX_SHADERS_2;
  // Changes the context's own copy of the adapter record, so later choices such as CreateDevice's
  // vertex processing see the capability as absent.
  context->adapter.caps &= ~bits;
  WriteCapsMetric(context);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceImeCommand(IDxContext *context, const DdiCommand *record) {
  if (!context->devWindow)
    return DDI_RESULT_OK;
  uint32_t command = record->arg;
  // IME_COMPLETE_COMPOSITION is the highest command accepted; anything above it is reported and
  // not passed on.
  if (command > IME_COMPLETE_COMPOSITION)
    ErrAssert("No valid case for switch variable 'command'", __FILE__, __LINE__);
  else
    ImeRequest(command, DdiGet<uint32_t>(record, 12), DdiGet<uint32_t>(record, 16));
  return DDI_RESULT_OK;
}

//============================================================================
// Scene, clear, end of frame
//============================================================================

uint32_t IDxDeviceBeginScene(IDxContext *context) {
  // Safe to repeat within a frame: once a scene is open this returns at once. Otherwise callers
  // must have a device, which IDxDeviceClear checks first.
  if (context->inScene)
    return DDI_RESULT_OK;
  // The way back from a lost device: a full update resets it, and if that fails the caller gets
  // DEVICE_LOST and may try again at the next scene.
  if (context->devLost && !IDxDeviceUpdate(context, IDX_UPDATE_ALL))
    return DDI_RESULT_DEVICE_LOST;
  if (FAILED(context->device->BeginScene()))
    return DDI_RESULT_DEVICE_LOST;
  context->inScene = 1;
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceClear(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  uint32_t result = IDxDeviceBeginScene(context);
  if (result != DDI_RESULT_OK)
    return result;
  uint32_t arg = record->arg;
  uint32_t flags = 0;
  // Bits 1, 2 and 4 of arg ask for colour, depth and stencil. The compatibility flag forces a
  // colour clear on the back buffer even when it was not asked for, but not on a texture target.
  if ((arg & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                    (context->adapter.compatFlags & COMPAT_CLEAR_BACK_BUFFER)))
    flags |= D3DCLEAR_TARGET;
  if (arg & 2) {
    ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
    flags |= D3DCLEAR_ZBUFFER;
  }
  // A stencil request is dropped when the depth format has no stencil, because Direct3D rejects
  // the whole clear if it names a missing buffer.
  if ((arg & 4) && context->stencil) {
    ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
    flags |= D3DCLEAR_STENCIL;
  }
  if (flags)
    context->device->Clear(0, nullptr, flags, DdiGet<uint32_t>(record, 12), 1.0f, 0);
  return DDI_RESULT_OK;
}

// Closes the scene, draws the overlay, presents and paces, then lets the buffer and texture units
// do their work for the frame. A nonzero arg skips present and pacing, but the rest still runs.
uint32_t IDxDeviceEndFrame(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (!context->devWindow)
    return DDI_RESULT_OK;
  EndScene(context);
  DrawOverlay(context);
  const D3DDISPLAYMODE &mode = context->displayMode;
  // Adds the screen's own memory to the surfaces held this frame. It must come before the releases
  // below, since a surface already let go counts as 0.
  uint32_t frameMemory = (Is32Bit(mode.Format) ? 4 : 2) * mode.Width * mode.Height +
                         SurfaceBytes(context->backBuffer) + SurfaceBytes(context->backBufferDepth) +
                         SurfaceBytes(context->rtDepth);
  if (IDxCore()->perfAddCounter)
    IDxCore()->perfAddCounter(GR_COUNTER_VIDMEM_TOTAL, frameMemory);
  ReleaseSurface(&context->backBuffer);
  ReleaseSurface(&context->backBufferDepth);
  if (!record->arg) {
    // A lost device is restored at the next scene. A driver error instead sets needsUpdate, which
    // is turned into a message at the end of this function.
    HRESULT hr = context->device->Present(nullptr, nullptr, 0, nullptr);
    if (hr == D3DERR_DEVICELOST)
      context->devLost = 1;
    else if (hr == D3DERR_DRIVERINTERNALERROR)
      context->needsUpdate = 1;
    else if (FAILED(hr))
      IDxReportFailure(hr, __FILE__, __LINE__);
    // Pacing: the rest of the minimum frame time since the last present is
    // slept away.
    if (context->minFrameMs) {
      uint64_t now = ExeTimeGetFileTime();
      // File time counts units of 100 ns, so 10000 of them make a millisecond.
      uint64_t elapsed = (now - context->lastPresent) / 10000;
      uint32_t slept = 0;
      if (context->lastPresent && elapsed < context->minFrameMs) {
        // With a minimum of 16 ms and 5 ms gone by, 11 ms are slept. The first present has no
        // predecessor and does not sleep.
        slept = context->minFrameMs - (uint32_t)elapsed;
        ExeTimeSleep(slept);
      }
      // The planned wake-up time is stored, not the measured one, so a sleep that runs long
      // shortens the next and the average rate holds.
      context->lastPresent = now + (uint64_t)slept * 10000;
    }
  }
  IDxBufferFramePass(context);
  IDxTexFramePass(context, frameMemory);
  if (++context->frameNumber == 0)
    context->frameNumber = 1;
  OsInputCompact(context->devWindow);
  // The update is asked for by message and not run in the middle of a frame. Clearing the flag
  // first gives one message per request.
  if (context->needsUpdate) {
    context->needsUpdate = 0;
    OsInputPost(context->devWindow, IDX_MSG_RESET_NEEDED, 0, 0);
  }
  return DDI_RESULT_OK;
}

// Takes effect at the end of the next frame, where IDxDeviceEndFrame posts the message.
void IDxDeviceMarkNeedsUpdate(IDxContext *context) {
  context->needsUpdate = 1;
}

uint32_t IDxDeviceGetDisplayFormat(IDxContext *context) {
  return context->displayMode.Format;
}

int32_t IDxDeviceGetFrustumId(IDxContext *context) {
  return context->frustumId;
}

int32_t IDxDeviceGetRenderTarget(IDxContext *context) {
  return context->devRenderTarget;
}

//============================================================================
// Render targets, viewport, clip planes
//============================================================================

uint32_t IDxDeviceSetRenderTarget(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost)
    return DDI_RESULT_DEVICE_LOST;
  // Must precede any change of target, so that the references taken are those to go back to.
  HoldBackBuffer(context);
  int32_t target = (int32_t)record->arg;
  context->devRenderTarget = target;
  IDirect3DDevice9 *device = context->device;
  // Binding a target makes Direct3D set the viewport to all of it, so the back buffer's stored
  // viewport is applied again.
  if (target == DDI_INVALID_ID) {
    context->depthDisabled = 0;
    device->SetRenderTarget(0, context->backBuffer);
    device->SetDepthStencilSurface(context->backBufferDepth);
    IDxDeviceApplyViewport(context);
    return DDI_RESULT_OK;
  }
  bool withDepth = DdiGet<uint32_t>(record, 12) != 0;
  uint32_t format = 0, dims[2] = {};
  IDirect3DSurface9 *surface = nullptr;
  // The surface comes with a reference that each path below has to give back: at once when the
  // depth surface fails, otherwise after it is bound.
  uint32_t result = IDxTexGetSurface(context, (uint32_t)target, false, true, &format, dims,
                                     &surface);
  if (result != DDI_RESULT_OK)
    return result;
  // Follows the request, not the binding: under COMPAT_RT_DEPTH a depth surface may be bound while
  // depth clears still count as errors.
  context->depthDisabled = withDepth ? 0 : 1;
  IDirect3DSurface9 *depth = nullptr;
  if (withDepth || (context->adapter.compatFlags & COMPAT_RT_DEPTH)) {
    // Direct3D needs a depth surface at least as large as the target and with the same
    // multisampling. The back buffer's own serves if it meets both; otherwise a separate one
    // without multisampling is used.
    if (dims[0] > context->backBufferWidth || dims[1] > context->backBufferHeight ||
        context->multiSampleType != D3DMULTISAMPLE_NONE) {
      if (!context->rtDepth || context->rtDepthWidth < dims[0] ||
          context->rtDepthHeight < dims[1]) {
        // The shared surface grows in each direction and does not shrink: 512 by 256 followed by a
        // target of 256 by 512 makes it 512 by 512, which then fits both without being made again.
        uint32_t w = dims[0] > context->rtDepthWidth ? dims[0] : context->rtDepthWidth;
        uint32_t h = dims[1] > context->rtDepthHeight ? dims[1] : context->rtDepthHeight;
        // The old surface goes before the new one is made, to free its memory, and the sizes are
        // zeroed so that a failure leaves no size without a surface.
        ReleaseSurface(&context->rtDepth);
        context->rtDepthWidth = context->rtDepthHeight = 0;
        // Managed textures can be uploaded again from their system copies, so they are evicted to
        // make room.
        device->EvictManagedResources();
        HRESULT hr = device->CreateDepthStencilSurface(w, h, context->depthFormat,
                                                       D3DMULTISAMPLE_NONE, 0, 1,
                                                       &context->rtDepth, nullptr);
        if (FAILED(hr)) {
          surface->Release();
          if (hr == D3DERR_OUTOFVIDEOMEMORY)
            return DDI_RESULT_OUT_OF_VIDEO_MEMORY;
          IDxReportFailure(hr, __FILE__, __LINE__);
          return DDI_RESULT_FAILED;
        }
        context->rtDepthWidth = w;
        context->rtDepthHeight = h;
      }
      depth = context->rtDepth;
    } else {
      depth = context->backBufferDepth;
    }
  }
  HRESULT hr = device->SetRenderTarget(0, surface);
  // The device keeps its own reference to a bound target, so ours can go whether or not the call
  // succeeded.
  surface->Release();
  if (hr == D3DERR_DRIVERINTERNALERROR) {
    IDxDeviceMarkNeedsUpdate(context);
    return DDI_RESULT_UPDATE_NEEDED;
  }
  // A null depth unbinds the old surface, which might be too small for this target.
  device->SetDepthStencilSurface(depth);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceSetViewport(IDxContext *context, const DdiCommand *record) {
  float fractions[4];
  // The first fraction lies in arg's bytes as a float, so the bits are copied and not converted.
  // The other three follow at bytes 12, 16 and 20, and the word at 24 says whether to apply them
  // now.
  memcpy(&fractions[0], &record->arg, 4);
  for (uint32_t i = 1; i < 4; ++i)
    fractions[i] = DdiGet<float>(record, 8 + 4 * i);
  // Stored even when there is no device or it is lost, so a later update can apply it.
  memcpy(context->viewport, fractions, sizeof fractions);
  if (!DdiGet<uint32_t>(record, 24))
    return DDI_RESULT_OK;
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost)
    return DDI_RESULT_OK;
  return IDxDeviceApplyViewport(context);
}

uint32_t IDxDeviceApplyViewport(IDxContext *context) {
  uint32_t width = context->backBufferWidth, height = context->backBufferHeight;
  if (context->devRenderTarget != DDI_INVALID_ID) {
    uint32_t dims[2];
    IDxTexGetSize(context, (uint32_t)context->devRenderTarget, dims);
    width = dims[0];
    height = dims[1];
  }
  float w = (float)width, h = (float)height;
  const float *v = context->viewport;
  // With 0.25, 0, 0.75, 0.5 on an 800 by 600 target, x is 200 and y is 300, and the size comes to
  // 400 by 300. The vertical fractions are flipped because Direct3D counts rows from the top.
  int32_t x = (int32_t)std::lround(v[0] * w);
  int32_t y = (int32_t)std::lround((1 - v[3]) * h);
  D3DVIEWPORT9 viewport;
  viewport.X = (uint32_t)x;
  viewport.Y = (uint32_t)y;
  // Edges are rounded and the size is their difference, so viewports that share a fraction meet
  // exactly: a split at 0.5 of 801 gives widths of 401 and 400.
  viewport.Width = (uint32_t)((int32_t)std::lround(v[2] * w) - x);
  viewport.Height = (uint32_t)((int32_t)std::lround((1 - v[1]) * h) - y);
  viewport.MinZ = 0;
  viewport.MaxZ = 1;
  HRESULT hr = context->device->SetViewport(&viewport);
  return FAILED(hr) ? DDI_RESULT_FAILED : DDI_RESULT_OK;
}

uint32_t IDxDeviceSetClipPlanes(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  uint32_t count = DdiGet<uint32_t>(record, 12);
  // Clamped before the copy, so a large count cannot write past the stored planes.
  if (count > IDX_MAX_CLIP_PLANES)
    count = IDX_MAX_CLIP_PLANES;
  context->clipPlaneCount = count;
  memcpy(context->clipPlanes, (const uint8_t *)record + 16, 16 * (size_t)count);
  if (record->arg && !context->devLost)
    return IDxDeviceApplyClipPlanes(context, nullptr);
  return DDI_RESULT_OK;
}

// Sends the stored planes to the device, multiplied by the matrix as row vectors if there is one.
// The stored planes are not changed, so repeated calls with different matrices do not add up.
uint32_t IDxDeviceApplyClipPlanes(IDxContext *context, const float *matrix) {
  uint32_t count = context->clipPlaneCount;
  // Recorded even when the adapter cannot use clip planes and the device is left alone.
  context->clipPlanesInForce = count;
  if (context->adapter.compatFlags & COMPAT_NO_USER_CLIP_PLANES)
    return DDI_RESULT_OK;
  if (!matrix)
    context->frustumId = -1;
  IDirect3DDevice9 *device = context->device;
  for (uint32_t i = 0; i < count; ++i) {
    const float *p = context->clipPlanes[i];
    float plane[4];
    for (uint32_t c = 0; c < 4; ++c)
      plane[c] = matrix ? p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] +
                              p[3] * matrix[12 + c]
                        : p[c];
    if (FAILED(device->SetClipPlane(i, plane)))
      return DDI_RESULT_FAILED;
  }
  // One bit per plane: 3 planes give 7, and none gives 0, which turns clipping off.
  if (FAILED(device->SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1)))
    return DDI_RESULT_FAILED;
  return DDI_RESULT_OK;
}

void IDxDeviceSetFrustum(IDxContext *context, const float *matrix, int32_t frustumId) {
  ASSERT_MSG(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
  // Set before the call because a null matrix makes IDxDeviceApplyClipPlanes put it back to -1;
  // with a matrix the id stays.
  context->frustumId = frustumId;
  IDxDeviceApplyClipPlanes(context, matrix);
}

//============================================================================
// Cursor, back-buffer copy, capture
//============================================================================

uint32_t IDxDeviceSetCursor(IDxContext *context, const DdiCommand *record) {
  if (!(context->adapter.caps & IDX_CAPS_HARDWARE))
    return DDI_RESULT_FAILED;
  // Kept in the context because an update rebuilds the cursor from these fields.
  context->cursorTextureId = (int32_t)record->arg;
  context->cursorHotSpot[0] = DdiGet<int32_t>(record, 12);
  context->cursorHotSpot[1] = DdiGet<int32_t>(record, 16);
  IDxWindowRebuildCursor(context);
  return DDI_RESULT_OK;
}

uint32_t IDxDeviceCopyBackBuffer(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost)
    return DDI_RESULT_DEVICE_LOST;
  EndScene(context);
  ASSERT_MSG(context->devRenderTarget == DDI_INVALID_ID,
             "IDxDeviceGetRenderTarget(context) == DDI_INVALID_ID");
  uint32_t format = 0, dims[2] = {};
  IDirect3DSurface9 *surface = nullptr;
  if (IDxTexGetSurface(context, record->arg, false, false, &format, dims, &surface) !=
      DDI_RESULT_OK)
    return DDI_RESULT_FAILED;
  uint32_t result = DDI_RESULT_FAILED;
  IDirect3DSurface9 *backBuffer = nullptr;
  // The copy does not scale, so a texture of another size is refused with DDI_RESULT_FAILED.
  if (dims[0] == context->backBufferWidth && dims[1] == context->backBufferHeight &&
      SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    HRESULT hr = context->device->StretchRect(backBuffer, nullptr, surface, nullptr,
                                              D3DTEXF_NONE);
    if (hr == D3DERR_DEVICELOST) {
      result = DDI_RESULT_DEVICE_LOST;
    } else if (FAILED(hr)) {
      LogMsgA(2, "Failed to copy %u to %u.\n", context->displayMode.Format, format);
      IDxReportFailure(hr, __FILE__, __LINE__);
    } else {
      result = DDI_RESULT_OK;
    }
  }
  // Reached on success and failure alike, so both references are given back once.
  ReleaseSurface(&backBuffer);
  surface->Release();
  return result;
}

// Hands a system-memory surface to the capture's callback, locked read-only
// (null bits and pitch 0 when the lock fails).
static void DeliverCapture(const DdiCommand *record, IDirect3DSurface9 *surface,
                           uint32_t grFormat, const uint32_t *dims) {
  // The callback is called even if the lock failed, so the requester always hears of the outcome.
  // The bits are unlocked right after it returns, so it must copy what it wants to keep.
  DdiCaptureProc callback = DdiGet<DdiCaptureProc>(record, 8);
  D3DLOCKED_RECT locked = {};
  bool lockedOk = SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
  if (callback)
    callback(DdiGet<void *>(record, DDI_CAPTURE_BITS), DdiGet<uint32_t>(record, DDI_CAPTURE_FORMAT),
             (const uint32_t *)((const uint8_t *)record + DDI_CAPTURE_DIMS),
             lockedOk ? locked.pBits : nullptr, grFormat, dims,
             lockedOk ? (uint32_t)locked.Pitch : 0);
  if (lockedOk)
    surface->UnlockRect();
}

uint32_t IDxDeviceCapture(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost)
    return DDI_RESULT_DEVICE_LOST;
  EndScene(context);
  DrawOverlay(context);
  IDirect3DDevice9 *device = context->device;
  uint32_t width = context->backBufferWidth, height = context->backBufferHeight;
  // With a texture as the target its surface is delivered directly, and the back-buffer path below
  // is not used.
  if (context->devRenderTarget != DDI_INVALID_ID) {
    uint32_t format = 0, dims[2] = {};
    IDirect3DSurface9 *surface = nullptr;
    uint32_t result = IDxTexGetSurface(context, (uint32_t)context->devRenderTarget, true, true,
                                       &format, dims, &surface);
    if (result != DDI_RESULT_OK)
      return result;
    DeliverCapture(record, surface, format, dims);
    surface->Release();
    return DDI_RESULT_OK;
  }
  if (!width || !height)
    return DDI_RESULT_OK;
  uint32_t grFormat = 0;
  D3DFORMAT format = context->displayMode.Format;
  switch (format) {
    case D3DFMT_R8G8B8: grFormat = 4; break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: grFormat = 0; break;
    case D3DFMT_R5G6B5: grFormat = 5; break;
    case 24:
    case 25: grFormat = 3; break;
    case 26:
    case 30: grFormat = 2; break;
    // An unknown format is reported, and grFormat keeps its starting value of 0.
    default: ErrAssert("No valid case for switch variable 'mode.Format'", __FILE__, __LINE__);
  }
  D3DSURFACE_DESC desc = {};
  if (context->captureSurface)
    context->captureSurface->GetDesc(&desc);
  // The system-memory copy is kept between captures and remade when size or format changes, since
  // GetRenderTargetData needs both to match the source.
  if (!context->captureSurface || desc.Width != width || desc.Height != height ||
      desc.Format != format) {
    ReleaseSurface(&context->captureSurface);
    HRESULT hr = device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM,
                                                     &context->captureSurface, nullptr);
    if (FAILED(hr)) {
      if (hr == D3DERR_INVALIDCALL)
        LogMsgA(2, "(%u, %u, %u)\n", width, height, format);
      return DDI_RESULT_FAILED;
    }
  }
  IDirect3DSurface9 *backBuffer = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
    return DDI_RESULT_FAILED;
  IDirect3DSurface9 *source = backBuffer;
  IDirect3DSurface9 *resolve = nullptr;
  // GetRenderTargetData cannot read a multisampled surface, so the picture is first resolved into
  // a plain render target.
  if (context->multiSampleType != D3DMULTISAMPLE_NONE) {
    HRESULT hr = E_FAIL;
    for (uint32_t attempt = 0; attempt < 2 && FAILED(hr); ++attempt) {
      // The second and last attempt comes after managed textures have been evicted to free video
      // memory.
      if (attempt)
        device->EvictManagedResources();
      hr = device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 0, &resolve,
                                      nullptr);
    }
    if (FAILED(hr)) {
      LogMsgA(2,
              "Unable to create temp resolving surface for anti-aliased back buffer. "
              "(%u, %u) %u 0x%08x",
              width, height, format, (uint32_t)hr);
      resolve = nullptr;
    } else if (FAILED(hr = device->StretchRect(backBuffer, nullptr, resolve, nullptr,
                                               D3DTEXF_POINT))) {
      LogMsgA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width, height,
              format, (uint32_t)hr);
      // With the resolve surface gone, source is still the multisampled back buffer, so the read
      // below fails and the caller gets an error result.
      ReleaseSurface(&resolve);
    } else {
      source = resolve;
    }
  }
  HRESULT hr = device->GetRenderTargetData(source, context->captureSurface);
  // Both are temporary and are released before hr is examined, so the early returns leak nothing.
  ReleaseSurface(&resolve);
  ReleaseSurface(&backBuffer);
  if (hr == D3DERR_DEVICELOST)
    return DDI_RESULT_DEVICE_LOST;
  if (hr == D3DERR_NOTAVAILABLE)
    return DDI_RESULT_FAILED;
  if (FAILED(hr))
    return DDI_RESULT_ERROR;

  uint32_t dims[2] = {width, height};
  DeliverCapture(record, context->captureSurface, grFormat, dims);
  return DDI_RESULT_OK;
}
