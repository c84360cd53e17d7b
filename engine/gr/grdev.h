// The graphics device: display settings per mode, frames and sub-frames,
// haze, render target and viewport, and the three command queues that
// carry everything to the back end (grint.h). A null device argument means
// the default device, the first one created.
//
// Threads: the thread of the interactive event context only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

typedef HHandle HGrDevice;
typedef HHandle HGrTexture;
typedef HHandle HGrMaterial;
typedef HHandle HGrModel;
struct GrDevice;
class GrIdObject;

constexpr uint32_t GR_MODES = 3;
enum : uint32_t {
  GR_MODE_FULLSCREEN = 0,
  GR_MODE_HIDDEN = 1,
  GR_MODE_WINDOWED = 2,
  GR_MODE_NONE = 3,
};

constexpr uint32_t GR_METRICS = 26;
enum : uint32_t {
  GR_METRIC_COLOR_BITS = 0,
  GR_METRIC_LOCKABLE_BACK_BUFFER = 2,
  GR_METRIC_FRAME_RATE_CAP = 3,
  GR_METRIC_GAMMA = 4,
  GR_METRIC_ANTIALIAS = 5,
  GR_METRIC_WINDOW_X = 6,
  GR_METRIC_WINDOW_Y = 7,
  GR_METRIC_REFRESH_RATE = 8,
  GR_METRIC_SHADER_LEVEL = 9,
  GR_METRIC_WIDTH = 10,
  GR_METRIC_HEIGHT = 11,
  GR_METRIC_TEXTURE_DETAIL = 13,
  GR_METRIC_SHADER_OPTION = 14,
  GR_METRIC_VSYNC = 15,
  GR_METRIC_BORDERLESS = 16,
  GR_METRIC_ADAPTER_DEVICE_ID = 17,
  GR_METRIC_ADAPTER_VENDOR_ID = 18,
  GR_METRIC_DEVICE_CAPS = 19,
  GR_METRIC_CARD_VALUE_0 = 20,  // per-card values of the compatibility tables
  GR_METRIC_CARD_VALUE_1 = 21,
  GR_METRIC_DESKTOP_REFRESH = 22,
  GR_METRIC_TEXTURE_MAX_CX = 23,
  GR_METRIC_TEXTURE_MAX_CY = 24,
  GR_METRIC_VIDEO_MEMORY = 25,
};

// Dirty bits of settings not tied to a metric.
enum : uint32_t {
  GR_DIRTY_CLIP_PLANES = 0x2,
  GR_DIRTY_HAZE = 0x40,
  GR_DIRTY_TITLE = 0x10000,
  GR_DIRTY_VIEWPORT = 0x40000,
  GR_DIRTY_ALL = 0xFFF7FFFF,  // a new device and every change of mode
};

constexpr uint32_t GR_DEBUGS = 6;

struct GrViewport {
  float x0, y0, x1, y1;  // fractions of the target, y from the bottom
};

//============================================================================
// Handles and defaults
//============================================================================

// interfaceId 0 takes GrDeviceGetDefaultInterface. Null when the back end
// refuses the device. The first device becomes the default device.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice);
GrDevice *GrDeviceFromHandle(HGrDevice device);
void GrDeviceSetDefault(HGrDevice device);
bool GrDeviceExists();
int32_t GrDeviceGetDefaultId();
uint32_t GrDeviceGetId(GrDevice *device);
// GR_INTERFACE_NONE without a device.
uint32_t GrDeviceGetInterface(HGrDevice device);
uint32_t GrDeviceGetDefaultInterface();
// Sent directly; true when the back end answered 0. Outputs are emptied first.
bool GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t adapter, uint32_t chars, char16_t *name,
                         uint32_t *caps, uint32_t *value);
bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t *width,
                      uint32_t *height, uint32_t *colorBits, uint32_t *refreshRate);

//============================================================================
// Settings
//============================================================================

// 0 when the current mode never stored the metric.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
// Metrics 23 and 24 belong to the back end.
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
uint32_t GrDeviceGetMode(HGrDevice device);
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetShaderLevel(uint32_t deviceId);
uint32_t GrDeviceGetDirty(HGrDevice device);
// Sends pending state; false when the back end refused it.
bool GrDeviceValidate(HGrDevice device);
void GrDeviceSetTitle(HGrDevice device, const char16_t *title);
void GrDeviceDisableCaps(HGrDevice device, uint32_t bits);
void GrDeviceSetShaderConst(HGrDevice device, uint32_t constId, const uint32_t value[4]);
void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);

//============================================================================
// Frames and drawing
//============================================================================

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t *color);
bool GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);
uint32_t GrDeviceReset(HGrDevice device);
uint32_t GrDeviceGetResetCount(HGrDevice device);
// Ends the frame as GrDeviceEndFrame does, counted by the frame count.
void GrDevicePresent(HGrDevice device);
// Advances with every GrDevicePresent and every reset or restore, so that
// what lives in device memory (render targets) knows to check itself.
uint32_t GrDeviceGetFrameCount(HGrDevice device);
bool GrDeviceInFrame(HGrDevice device);
bool GrDeviceInSubFrame(HGrDevice device);
// Null texture: the back buffer.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
void GrDeviceSetViewport(HGrDevice device, const GrViewport &viewport);
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float *planes);
void GrDeviceSetHaze(HGrDevice device, const uint32_t *color, float start, float end);
void GrDeviceSetHazeHeight(HGrDevice device, float lower, float upper);
void GrDevicePushHaze(HGrDevice device);
void GrDevicePopHaze(HGrDevice device);
void GrDeviceUseTextures(HGrDevice device, uint32_t count, const HGrTexture *textures);
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
// Sorts the models' visible submodels into draw batches on the draw queue.
// Flags GR_MODEL_QUEUE_* (grmodel.h): keep the previous call's depths per
// shader and collage; draw only sort group 16 (else every group but 16).
void GrDeviceDrawModels(HGrDevice device, uint32_t count, const HGrModel *models,
                        uint32_t flags);

//============================================================================
// Window and screen
//============================================================================

void *GrDeviceGetWindow(HGrDevice device);
void GrDeviceInputMethodCommand(HGrDevice device, uint32_t command, uint32_t value1,
                                uint32_t value2);
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t *hotSpot);
void GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
// format must be uncompressed; dims {width, height}.
bool GrDeviceCaptureScreen(HGrDevice device, uint32_t format, const uint32_t *dims, void *bits);
// The capture callback handed to the back end.
void GrDeviceCaptureConvert(void *destBits, uint32_t destFormat, const uint32_t *destDims,
                            const void *sourceBits, uint32_t sourceFormat,
                            const uint32_t *sourceDims, uint32_t sourcePitch);

//============================================================================
// Seams for units built on the device
//============================================================================

// The texture, material, model, light and font units install these at
// start-up; until then textures and materials resolve as plain id objects
// of their types and the frame steps do nothing.
enum : uint32_t {
  GR_FRAME_STEP_FONTS,
  GR_FRAME_STEP_LIGHTS,
  GR_FRAME_STEP_TEXTURE_COUNTER = 3,  // after the performance counters
  GR_FRAME_STEP_MATERIAL_FILES,
  GR_FRAME_STEP_TEXTURE_CACHE,
  GR_FRAME_STEP_CUBE_TEXTURES,
  GR_FRAME_STEP_GLYPH_CACHES,
  GR_FRAME_STEPS,
};
struct GrDeviceHooks {
  // Id object of a texture handle's data (type 10), and of a material's
  // shader (type 7), with whether it is ready to be prepared.
  GrIdObject *(*textureGetIdObject)(HGrTexture texture);
  GrIdObject *(*materialGetShader)(HGrMaterial material, bool *ready);
  // Loads a texture's pixels and applies its pending modifications.
  void (*textureMakeCurrent)(HGrTexture texture);
  // Changed 2D textures queue their refresh records at every submit.
  void (*queueTextureChanges)();
  // Models submitted to the device since the last submit drop their
  // render reference; hardware light slots are unbound.
  void (*endModelPass)(uint32_t deviceId);
  void (*clearLightSlots)();
  // Runs when the last device goes: transform snapshots, glyph caches.
  void (*lastDeviceGone)();
  void (*frameSteps[GR_FRAME_STEPS])();
};
// Returns the previous hooks.
GrDeviceHooks GrDeviceSetHooks(const GrDeviceHooks &hooks);

// The debug mode's override, which the device's drawing asks for each
// draw's shader, texture set and flags; null in modes 0 and 1.
class GrDebugOverride;
GrDebugOverride *GrDeviceGetDebugOverride(GrDevice *device);
