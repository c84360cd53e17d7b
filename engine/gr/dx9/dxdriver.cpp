#include "engine/gr/dx9/dxdriver.h"

#include <cstring>
#include <thread>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/dx9/dxbatch.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxtexture.h"

namespace {

// Slots by device index; null where no device exists.
std::vector<IDxContext *> s_contexts;
// The thread that drives the back end; no thread while none has claimed it.
std::thread::id s_threadId;
DdiCoreCallbacks s_core;

const bool s_installed = [] {
  GrSetInterfaceEntry(GR_INTERFACE_DX9, IDxDdiExecute);
  return true;
}();

// Drops trailing empty slots; with none left, another thread may claim the
// back end.
void TrimContexts() {
  while (!s_contexts.empty() && !s_contexts.back())
    s_contexts.pop_back();
  if (s_contexts.empty())
    s_threadId = std::thread::id();
}

uint32_t Destroy(uint32_t deviceIndex, IDxContext *context) {
  IDxDeviceDestroy(context);
  IDxContextFree(context, true);
  s_contexts[deviceIndex] = nullptr;
  TrimContexts();
  return DDI_RESULT_OK;
}

uint32_t Create(uint32_t deviceIndex, const DdiCommand *record) {
  s_core = *DdiGet<const DdiCoreCallbacks *>(record, 12);
  IDxContext *context = new IDxContext;
  memset(context, 0, sizeof *context);
  IDxContextInit(context);
  // A destroy earlier in the run may have shrunk the slots.
  if (s_contexts.size() <= deviceIndex)
    s_contexts.resize((size_t)deviceIndex + 1);
  if (IDxContext *old = s_contexts[deviceIndex]) {
    IDxDeviceDestroy(old);
    IDxContextFree(old, true);
  }
  s_contexts[deviceIndex] = context;
  context->deviceIndex = deviceIndex;
  uint32_t result = IDxDeviceCreate(context, DdiGet<uint32_t>(record, 8));
  // The core sends no destroy for a device it could not create: a context
  // kept here would never be freed and would hold the thread's claim.
  if (result != DDI_RESULT_OK)
    Destroy(deviceIndex, context);
  return result;
}

uint32_t GetInfo(IDxContext *context, const DdiCommand *record) {
  if (uint32_t *available = DdiGet<uint32_t *>(record, DDI_GET_INFO_AVAILABLE))
    *available = context->adapter.compatFlags & COMPAT_NO_CAPS_QUERY ? 0 : 1;
  uint32_t chars = DdiGet<uint32_t>(record, DDI_GET_INFO_CHARS);
  char16_t *name = DdiGet<char16_t *>(record, DDI_GET_INFO_NAME);
  if (name && chars) {
    uint32_t i = 0;
    for (; i + 1 < chars && i < IDX_VENDOR_NAME_CHARS && context->adapter.vendorName[i]; ++i)
      name[i] = context->adapter.vendorName[i];
    name[i] = 0;
  }
  return DDI_RESULT_OK;
}

}  // namespace

const DdiCoreCallbacks *IDxCore() {
  return &s_core;
}

IDxContext *IDxContextGet(uint32_t deviceIndex) {
  return deviceIndex < s_contexts.size() ? s_contexts[deviceIndex] : nullptr;
}

void IDxContextInit(IDxContext *context) {
  ASSERT(context);
  context->frustumId = -1;
  context->cursorTextureId = DDI_INVALID_ID;
  context->devRenderTarget = DDI_INVALID_ID;
}

void IDxContextFree(IDxContext *context, bool deleteFlag) {
  IDxStateFree(context);
  IDxDrawFree(context);
  IDxBufferFreeAll(context);
  IDxTexReleaseDeviceTextures(context, true);
  if (deleteFlag)
    delete context;
}

uint32_t IDxCommandMinBytes(uint32_t cmd) {
  switch (cmd) {
    case DDI_CMD_CLEAR: return 16;
    case DDI_CMD_CLIP_PLANES: return 16;
    case DDI_CMD_COPY_BACK_BUFFER: return 12;
    case DDI_CMD_CURSOR: return 20;
    case DDI_CMD_DISABLE_CAPS: return 12;
    case DDI_CMD_GET_INFO: return DDI_GET_INFO_BYTES;
    case DDI_CMD_GET_WINDOW: return DDI_GET_WINDOW_BYTES;
    case DDI_CMD_HAZE: return 20;
    case DDI_CMD_HAZE_HEIGHT: return 16;
    case DDI_CMD_IME: return 20;
    case DDI_CMD_CREATE: return DDI_CREATE_BYTES;
    case DDI_CMD_PERF_HUD: return 12;
    case DDI_CMD_END_FRAME: return 12;
    case DDI_CMD_CAPTURE: return DDI_CAPTURE_BYTES;
    case DDI_CMD_UPDATE: return 12;
    case DDI_CMD_RENDER_TARGET: return 16;
    case DDI_CMD_VIEWPORT: return 28;
    case DDI_CMD_DRAW_BATCH: return 16;
    case DDI_CMD_ENUM_ADAPTER: return DDI_ENUM_ADAPTER_BYTES;
    case DDI_CMD_ENUM_MODE: return DDI_ENUM_MODE_BYTES;
    case DDI_CMD_RELEASE: return 16;
    case DDI_CMD_LIGHT: return 60;
    case DDI_CMD_PERF_SAMPLE: return 12;
    case DDI_CMD_SHADER_PREPARE: return 12;
    case DDI_CMD_TEXTURE_USE: return 12;
    case DDI_CMD_TEXTURE_REFRESH: return 28;
    default: return 8;
  }
}

uint32_t IDxDdiDispatch(uint32_t deviceIndex, IDxContext *context, const DdiCommand *record,
                        uint32_t *outRecordBytes) {
  uint32_t bytes = DdiGet<uint32_t>(record, 0);
  uint32_t cmd = DdiGet<uint32_t>(record, 4);
  *outRecordBytes = bytes;
  if (cmd == DDI_CMD_DRAW_BATCH && bytes >= 16)
    *outRecordBytes = DdiGet<uint32_t>(record, 12);
  if (cmd >= DDI_CMDS || cmd == 19 || cmd == DDI_CMD_BATCH_SHADER || cmd == 31)
    return DDI_RESULT_ERROR;
  // A record too short for its command's payload is refused, never read
  // past.
  if (bytes < IDxCommandMinBytes(cmd))
    return DDI_RESULT_ERROR;
  // The clip planes' count must fit the record too (counted in 64 bits, so
  // that a huge count cannot wrap into range).
  if (cmd == DDI_CMD_CLIP_PLANES && 16 + 16 * (uint64_t)DdiGet<uint32_t>(record, 12) > bytes)
    return DDI_RESULT_ERROR;

  switch (cmd) {
    case DDI_CMD_CREATE: return Create(deviceIndex, record);
    case DDI_CMD_ENUM_ADAPTER: {
      uint32_t result = IDxEnumAdapter(record);
      TrimContexts();
      return result;
    }
    case DDI_CMD_ENUM_MODE: return IDxEnumMode(record);
    case DDI_CMD_BATCH_COLLAGE:
    case DDI_CMD_BATCH_DRAW_DYNAMIC:
    case DDI_CMD_BATCH_DRAW_GEOSET:
      ASSERT_ALWAYS("Encountered draw command outside of draw batch");
    default: break;
  }

  // Everything else works on the device's context.
  if (!context)
    return DDI_RESULT_NO_DEVICE;
  switch (cmd) {
    case DDI_CMD_DESTROY: return Destroy(deviceIndex, context);
    case DDI_CMD_GET_INFO: return GetInfo(context, record);
    case DDI_CMD_CLEAR: return IDxDeviceClear(context, record);
    case DDI_CMD_CLIP_PLANES: return IDxDeviceSetClipPlanes(context, record);
    case DDI_CMD_DESTROY_WINDOW: return IDxDeviceDestroyWindow(context, record);
    case DDI_CMD_COPY_BACK_BUFFER: return IDxDeviceCopyBackBuffer(context, record);
    case DDI_CMD_CURSOR: return IDxDeviceSetCursor(context, record);
    case DDI_CMD_DISABLE_CAPS: return IDxDeviceDisableCaps(context, record);
    case DDI_CMD_GET_WINDOW: return IDxDeviceGetWindow(context, record);
    case DDI_CMD_IME: return IDxDeviceImeCommand(context, record);
    case DDI_CMD_RESET: return IDxDeviceResetCommand(context, record);
    case DDI_CMD_END_FRAME: return IDxDeviceEndFrame(context, record);
    case DDI_CMD_CAPTURE: return IDxDeviceCapture(context, record);
    case DDI_CMD_UPDATE: return IDxDeviceUpdateCommand(context, record);
    case DDI_CMD_RENDER_TARGET: return IDxDeviceSetRenderTarget(context, record);
    case DDI_CMD_VIEWPORT: return IDxDeviceSetViewport(context, record);
    case DDI_CMD_DRAW_BATCH:
      // A lost device, or one that needs an update while a scene is open,
      // skips the batch; the batch itself reopens the scene.
      if (context->devLost || (context->needsUpdate && context->inScene))
        return DDI_RESULT_OK;
      return IDxDrawBatch(context, record);
    case DDI_CMD_LIGHT: return IDxDrawSetLight(context, record);
    case DDI_CMD_HAZE: return IDxDrawSetHaze(context, record);
    case DDI_CMD_HAZE_HEIGHT: return IDxDrawSetHazeHeight(context, record);
    case DDI_CMD_RELEASE: {
      uint32_t type = DdiGet<uint32_t>(record, 8);
      uint32_t id = DdiGet<uint32_t>(record, 12);
      switch (type) {
        case DDI_ID_GEOSET: IDxBufferReleaseGeoset(context, id); break;
        case DDI_ID_PERF_GRAPH: IDxPerfRelease(context, id); break;
        case DDI_ID_MATERIAL: IDxShaderRelease(context, id); break;
        case DDI_ID_TEXTURE: IDxTexRelease(context, id); break;
        default: ErrAssert("No valid case for switch variable 'cmd.type'", __FILE__, __LINE__);
      }
      return DDI_RESULT_OK;
    }
    case DDI_CMD_PERF_HUD: return IDxPerfShow(context, DdiGet<uint32_t>(record, 8));
    case DDI_CMD_PERF_SAMPLE:
      return IDxPerfSample(context, DdiGet<uint32_t>(record, 8), (const uint8_t *)record, bytes);
    case DDI_CMD_SHADER_PREPARE: return IDxShaderPrepare(context, DdiGet<uint32_t>(record, 8));
    case DDI_CMD_TEXTURE_USE: return IDxTexUse(context, record);
    case DDI_CMD_TEXTURE_REFRESH:
      return context->device ? IDxTexRefreshRect(context, record) : DDI_RESULT_OK;
    default:
      // The handlers of the other commands come with the units that give
      // them meaning; until then their records are accepted.
      return DDI_RESULT_OK;
  }
}

uint32_t IDxDdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void *records) {
  std::thread::id threadId = std::this_thread::get_id();
  if (s_threadId == std::thread::id())
    s_threadId = threadId;
  else
    ASSERT_MSG(s_threadId == threadId, "s_threadId == threadId");
  if (s_contexts.size() <= deviceIndex)
    s_contexts.resize((size_t)deviceIndex + 1);
  IDxContext *context = s_contexts[deviceIndex];

  const uint8_t *cursor = (const uint8_t *)records;
  uint32_t remaining = byteCount;
  uint32_t result = DDI_RESULT_OK;
  while (remaining) {
    // A record must hold its header and lie whole in the run; a byte count
    // of 0 would never advance. Nothing after a broken record can be found.
    if (remaining < 8)
      return DDI_RESULT_ERROR;
    uint32_t bytes = DdiGet<uint32_t>(cursor, 0);
    uint32_t cmd = DdiGet<uint32_t>(cursor, 4);
    if (bytes < 8 || bytes > remaining)
      return DDI_RESULT_ERROR;
    if (cmd == DDI_CMD_DRAW_BATCH && bytes >= 16) {
      uint32_t total = DdiGet<uint32_t>(cursor, 12);
      if (total < bytes || total > remaining)
        return DDI_RESULT_ERROR;
    }
    uint32_t step = bytes;
    result = IDxDdiDispatch(deviceIndex, context, (const DdiCommand *)cursor, &step);
    if (result == DDI_RESULT_DEVICE_LOST || result == DDI_RESULT_UPDATE_NEEDED)
      result = DDI_RESULT_OK;
    // Create and destroy change the slot (and destroy may shrink the
    // array).
    context = IDxContextGet(deviceIndex);
    if (remaining <= step)
      break;
    cursor += step;
    remaining -= step;
  }
  return result;
}
