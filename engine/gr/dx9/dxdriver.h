// The back end's single entry: the graphics core hands it runs of command
// records per device; the interpreter checks each record against the run,
// dispatches it to the handler of its command and answers the last
// record's result. One context per device holds what the handlers share.
//
// Threads: one thread drives the back end. The first caller claims it; a
// call from another thread is a fatal assertion. The claim is given up when
// the last context goes.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dxenum.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9.h"

struct IDxBufferAllocator;
struct IDxDraw;
struct IDxPerfOverlay;
struct IDxStateCache;
struct IDxTexTable;

enum : uint32_t {
  IDX_DEV_MODE_FULLSCREEN = 0,
  IDX_DEV_MODE_HIDDEN = 1,
  IDX_DEV_MODE_WINDOWED = 2,
};

constexpr uint32_t IDX_MAX_CLIP_PLANES = 6;

// Per device, from DDI_CMD_CREATE to DDI_CMD_DESTROY. Members of units not
// yet built join as those units arrive.
struct IDxContext {
  uint32_t clipPlanesInForce;
  uint32_t deviceIndex;  // the core's device id
  uint32_t depthDisabled;
  IDxAdapterRecord adapter;  // copied from the adapter list at create
  IDirect3DDevice9 *device;  // null until the first successful update
  uint32_t devLost;
  uint32_t drawInBatch;
  uint32_t needsUpdate;  // the driver reported an internal error
  uint32_t frameNumber;  // 1 up, skipping 0
  uint32_t inScene;
  uint32_t boneLimit;
  uint32_t shaderDetail;
  int32_t frustumId;
  int32_t cursorTextureId;
  uint32_t devMode;
  int32_t devRenderTarget;  // DDI_INVALID_ID: the back buffer
  float viewport[4];  // fractions x0, y0, x1, y1
  uint32_t backBufferWidth;
  uint32_t backBufferHeight;
  uint32_t holdsD3D;  // the context holds a reference on the Direct3D object
  // Buffers (dxbuffer): null until the first upload after a reset.
  IDxBufferAllocator *bufferAllocator;
  uint32_t softwareVertexProcessing;  // the device was made with it
  // Textures (dxtexture): the objects by id and their list; null until the
  // first texture is needed.
  IDxTexTable *texTable;
  uint32_t texSupportedFormats;  // bit per GR format
  uint32_t texSupportedRenderTargets;
  uint32_t textureDetail;  // top mip levels skipped
  uint32_t texBytesThisFrame;
  uint32_t vidMemAtReset;  // bytes; the texture budget

  // The device window and the device's settings (dxdevice, dxwindow).
  WinWindow devWindow;
  WinRect windowRect;    // client area in screen coordinates, from the metrics
  WinRect frameBorders;  // left, top, right, bottom frame widths
  WinRect workArea;
  uint32_t monitor;      // display index plus one; 0 none
  uint32_t pendingFlags;  // update flags deferred while an update ran
  D3DDISPLAYMODE desktopMode;
  D3DDISPLAYMODE displayMode;  // of the device, after each reset
  D3DFORMAT depthFormat;
  D3DMULTISAMPLE_TYPE multiSampleType;
  uint32_t multiSampleQuality;
  uint32_t stencil;
  uint32_t dialogBoxMode;
  uint32_t minFrameMs;  // 0: no frame-rate cap
  uint64_t lastPresent;  // file time
  IDirect3DSurface9 *backBuffer;       // held between a render-target switch and the frame end
  IDirect3DSurface9 *backBufferDepth;
  IDirect3DSurface9 *rtDepth;          // depth of render targets larger than the back buffer
  uint32_t rtDepthWidth, rtDepthHeight;
  IDirect3DSurface9 *captureSurface;
  uint32_t clipPlaneCount;
  float clipPlanes[IDX_MAX_CLIP_PLANES][4];
  int32_t cursorHotSpot[2];
  WinCursor cursor;
  uint32_t shaderOption;
  uint32_t activeMouseClip;  // the cursor is clipped to the full-screen window
  // States, shader objects and the shader cache (dxstate); null until the
  // first state reset.
  IDxStateCache *stateCache;
  // Light slots, haze and the draw state cache (dxbatch).
  IDxDraw *draw;
  // The performance overlay (dxperfhud); null until the first "show".
  IDxPerfOverlay *perfOverlay;
};

// The back end's entry for GR_INTERFACE_DX9; installed at start-up.
uint32_t IDxDdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void *records);
// Runs one record that the entry has checked lies whole in the run, and
// writes how many bytes it occupies (a draw batch: all of it).
uint32_t IDxDdiDispatch(uint32_t deviceIndex, IDxContext *context, const DdiCommand *record,
                        uint32_t *outRecordBytes);

void IDxContextInit(IDxContext *context);
// Frees what the context owns, and the context itself with deleteFlag.
void IDxContextFree(IDxContext *context, bool deleteFlag);
// The context of a device index; null when there is none.
IDxContext *IDxContextGet(uint32_t deviceIndex);

// The core's callback table as of the last DDI_CMD_CREATE.
const DdiCoreCallbacks *IDxCore();

// Record sizes below which a command's record is refused: its header and
// the payload the handler reads at fixed offsets.
uint32_t IDxCommandMinBytes(uint32_t cmd);
