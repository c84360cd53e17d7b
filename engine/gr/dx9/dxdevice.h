// The device context's Direct3D device and its window: the window and its
// procedure, the display settings the core keeps per mode, creation and
// reset with their fall-backs, scenes, clear, present and frame pacing,
// render targets, viewport, clip planes, the hardware cursor, the gamma
// ramp, capture and destruction.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct DdiCommand;
struct IDxContext;

// Update flags: the argument of DDI_CMD_UPDATE, also used inside the back
// end.
enum : uint32_t {
  IDX_UPDATE_FRAME_RATE = 0x10,
  IDX_UPDATE_GAMMA = 0x20,
  IDX_UPDATE_ALL = 0x80,         // window, device reset and all device state
  IDX_UPDATE_PLACE = 0x400,      // re-place the window only
  IDX_UPDATE_DESKTOP = 0x800,    // re-read the desktop mode
  IDX_UPDATE_SHADERS = 0x1000,
  IDX_UPDATE_DISPLAY = 0x2000,   // display change: full re-apply
  IDX_UPDATE_SHADER_OPTION = 0x4000,
  IDX_UPDATE_TEXTURE_DETAIL = 0x8000,
  IDX_UPDATE_TITLE = 0x10000,
  IDX_UPDATE_SHADER_OPTION_2 = 0x20000,
  IDX_UPDATE_VIEWPORT = 0x40000,
  IDX_UPDATE_BELOW_TOP = 0x80000,  // place the window just below the work area's top
  IDX_UPDATE_RESET_MASK = 0x2B8D,  // re-style the window and reset the device
};

// Private messages to the OS input queue.
enum : uint32_t {
  IDX_MSG_RESET_NEEDED = 0x8000,
  IDX_MSG_RESET = 0x8001,
};

//============================================================================
// Command handlers
//============================================================================

// DDI_CMD_CREATE after the context is in its slot: binds Direct3D, takes the
// adapter's record and opens the window. The Direct3D device waits for the
// first update.
uint32_t IDxDeviceCreate(IDxContext *context, uint32_t adapter);
// DDI_CMD_DESTROY before the context is freed.
void IDxDeviceDestroy(IDxContext *context);

uint32_t IDxDeviceClear(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceSetClipPlanes(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceDestroyWindow(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceCopyBackBuffer(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceSetCursor(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceDisableCaps(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceGetWindow(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceImeCommand(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceResetCommand(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceEndFrame(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceCapture(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceUpdateCommand(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceSetRenderTarget(IDxContext *context, const DdiCommand *record);
uint32_t IDxDeviceSetViewport(IDxContext *context, const DdiCommand *record);

//============================================================================
// Operations for the rest of the back end
//============================================================================

// Opens the scene, resetting a lost device first: 0, or 2 when no scene
// could be opened.
uint32_t IDxDeviceBeginScene(IDxContext *context);
// Applies the settings the update flags select; false on failure.
bool IDxDeviceUpdate(IDxContext *context, uint32_t flags);
// Creates or resets the device; false (with devLost set) when neither
// worked.
bool IDxDeviceReset(IDxContext *context);
// Null matrix: the planes as stored, and the frustum id becomes -1.
uint32_t IDxDeviceApplyClipPlanes(IDxContext *context, const float *matrix);
void IDxDeviceSetFrustum(IDxContext *context, const float *matrix, int32_t frustumId);
uint32_t IDxDeviceApplyViewport(IDxContext *context);
// A driver's internal error: the next frame end asks the core for an update.
void IDxDeviceMarkNeedsUpdate(IDxContext *context);
uint32_t IDxDeviceGetDisplayFormat(IDxContext *context);
int32_t IDxDeviceGetFrustumId(IDxContext *context);
int32_t IDxDeviceGetRenderTarget(IDxContext *context);

//============================================================================
// Seams
//============================================================================

// The "DirectX Device Info" report is added once per process; tests start
// it afresh.
void IDxDeviceForgetInfoReport();
