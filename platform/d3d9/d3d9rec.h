// The recording Direct3D 9 device: a headless implementation of d3d9.h that
// draws nothing and remembers everything. Resources own plain memory (a lock
// returns a real pointer that keeps what was written), the device keeps its
// render, sampler and stage states, shader constants, streams, shaders and
// bindings, and every call is written to one call log. Adapters, their
// capabilities and modes are configured by the caller, and chosen calls can
// be made to fail, so that a renderer can be driven through its failure
// paths without a graphics card.
//
// D3dRecReset installs it: from then on the library's "Direct3DCreate9" is
// this device's; before, it is the OpenGL device's (d3d9gl.h), which is what
// players get.
// Everything here is safe to call from any thread: one lock guards the
// configuration, the log and every object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

// ---------------------------------------------------------------------------
// Configuration

struct D3dRecMultiSample {
  D3DMULTISAMPLE_TYPE type;
  uint32_t qualityLevels;
};

struct D3dRecDepthMatch {
  D3DFORMAT renderTarget;
  D3DFORMAT depthStencil;
};

struct D3dRecAdapter {
  // Identifier. Strings longer than the identifier's fields are cut.
  std::string description;
  std::string driver;
  std::string deviceName;
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
  uint64_t driverVersion;

  bool hasHal;  // false: GetDeviceCaps and CreateDevice refuse the hardware type
  bool hasRef;  // the reference device type is offered too
  D3DCAPS9 caps;
  D3DDISPLAYMODE desktop;
  std::vector<D3DDISPLAYMODE> modes;      // listed for the format each one has
  std::vector<D3DFORMAT> textureFormats;  // CheckDeviceFormat without usage
  std::vector<D3DFORMAT> renderTargetFormats;
  std::vector<D3DFORMAT> depthFormats;    // usable as depth-stencil surfaces
  std::vector<D3dRecDepthMatch> depthMatches;
  std::vector<D3dRecMultiSample> multiSamples;  // offered for every surface format
  uint64_t videoMemory;                   // bytes
};

// The default adapter: hardware vertex and pixel processing with vs_1_1 and
// ps_2_0, 256 vertex shader constants, 8 blend stages and 8 textures,
// anisotropy 16, no multisampling, 256 MiB, a vendor id (0x1AF4) that no
// compatibility rule names, a 1024 x 768 X8R8G8B8 desktop and four modes.
D3dRecAdapter D3dRecDefaultAdapter();
// Replaces the adapters; count 0 leaves a system with no adapter.
void D3dRecSetAdapters(const D3dRecAdapter *adapters, uint32_t count);
// Whether D3d9LibraryLoad finds the library.
void D3dRecSetLibraryPresent(bool present);
// Whether the diagnostic provider and the DirectDraw-style memory query
// answer. Both report adapter 0's video memory; the provider as whole
// megabytes ("512.0 MB").
void D3dRecSetVideoMemorySources(bool diagnostic, bool directDraw);

// Installs this device as the library's, and sets it back to one default
// adapter, the library present, both memory sources,
// no scripted failure, no shader check and an empty log. Objects still
// alive stay usable.
void D3dRecReset();

// ---------------------------------------------------------------------------
// Scripted failures

// The calls of method (a name as the log writes it: "Present", "LockRect",
// "CreateTexture", "SetRenderTarget" ...) on any object fail with result:
// after skip calls that go through, the next count calls fail (count 0: every
// later one). A failing call changes nothing. A Present failed with
// D3DERR_DEVICELOST loses the device as a real loss does. A later D3dRecFail
// of the same method replaces the earlier one.
void D3dRecFail(const char *method, HRESULT result, uint32_t skip = 0, uint32_t count = 1);

// Device loss. LOST: TestCooperativeLevel and Reset give D3DERR_DEVICELOST,
// Present too; RESETTABLE: TestCooperativeLevel gives D3DERR_DEVICENOTRESET
// and a Reset brings the device back to OK.
enum D3DREC_LOSS : uint32_t {
  D3DREC_LOSS_NONE = 0,
  D3DREC_LOSS_LOST = 1,
  D3DREC_LOSS_RESETTABLE = 2,
};
void D3dRecSetLoss(IDirect3DDevice9 *device, D3DREC_LOSS loss);

// Asked for every CreateVertexShader with the shader's tokens up to and
// including the end token; a failure result refuses the shader, as a driver
// refuses one over its limits. Null removes the check.
typedef HRESULT (*D3dRecShaderCheck)(const uint32_t *tokens, uint32_t tokenCount, void *user);
void D3dRecSetVertexShaderCheck(D3dRecShaderCheck check, void *user);

// ---------------------------------------------------------------------------
// What was recorded

// The call log, oldest first. Each entry is "Method(arg, ...)": integers in
// decimal, floats as %g, objects as "#id" (null as "null"), arrays in braces.
// Calls on a resource, declaration or shader name it as the first argument;
// calls on the device or the Direct3D object do not name them. A call that
// made an object ends in " = #id"; a failed call in " -> 0x%08X" with its
// result. Example: "CreateTexture(64, 64, 1, 0, 21, 1) = #4".
std::vector<std::string> D3dRecCalls();
void D3dRecClearCalls();
// The id the log gives an object; 0 for null.
uint32_t D3dRecObjectId(ID3D9Unknown *object);

// Objects of every kind not yet freed (Direct3D objects, devices, resources,
// declarations and shaders), and libraries loaded and not freed.
uint32_t D3dRecLiveObjects();
uint32_t D3dRecLibraryLoads();

inline constexpr uint32_t D3DREC_MAX_SAMPLERS = 16;
inline constexpr uint32_t D3DREC_MAX_STAGES = 8;
inline constexpr uint32_t D3DREC_VS_CONSTANTS = 256;
inline constexpr uint32_t D3DREC_PS_CONSTANTS = 32;
inline constexpr uint32_t D3DREC_CLIP_PLANES = 6;

// A device's state. Bound objects are given by their log ids (0 none).
struct D3dRecState {
  uint32_t adapter;
  D3DDEVTYPE type;
  uint32_t behaviorFlags;
  D3DPRESENT_PARAMETERS params;  // of the last successful create or reset
  D3DREC_LOSS loss;
  bool inScene;
  uint32_t presents;   // successful Present calls
  uint32_t resets;     // successful Reset calls
  uint32_t dialogBoxMode;

  uint32_t renderStates[D3DRS_COUNT];
  uint32_t samplerStates[D3DREC_MAX_SAMPLERS][D3DSAMP_COUNT];
  uint32_t stageStates[D3DREC_MAX_STAGES][D3DTSS_COUNT];
  float vsConstants[D3DREC_VS_CONSTANTS][4];
  float psConstants[D3DREC_PS_CONSTANTS][4];
  float clipPlanes[D3DREC_CLIP_PLANES][4];
  uint32_t textures[D3DREC_MAX_SAMPLERS];
  uint32_t streamBuffer, streamOffset, streamStride;
  uint32_t indices;
  uint32_t fvf;
  uint32_t declaration;
  uint32_t vertexShader;
  uint32_t pixelShader;
  uint32_t renderTarget;
  uint32_t depthStencil;
  uint32_t backBuffer;   // the implicit back buffer
  uint32_t autoDepth;    // the implicit depth-stencil surface, 0 without one
  D3DVIEWPORT9 viewport;
  D3DMATERIAL9 material;
  D3DGAMMARAMP gammaRamp;
};
// False when device is not one of the recording device's.
bool D3dRecGetState(IDirect3DDevice9 *device, D3dRecState *state);
