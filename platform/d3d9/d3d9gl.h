// The rendering Direct3D 9 device: d3d9.h carried out on OpenGL 3.3 core.
// Windowed it draws into the SDL window of the device window and presents
// with SDL_GL_SwapWindow; without a window (headless, or a window that has
// no SDL window) it renders into an EGL context without a surface, which is
// what the tests read back.
//
// Every image is kept with its first row at the top, as Direct3D lays out
// memory, so that locks, uploads and read-backs copy rows unchanged; the
// vertex stage flips y and shifts by half a pixel to meet Direct3D's pixel
// centres. Fixed-function stages become generated GLSL, one program per
// state key. Token shaders (vs_1_1, ps_1_1 to ps_2_0) are decoded, checked
// and translated to GLSL: a vertex shader pairs with the fixed texture
// stages or a pixel shader in one program. Streams the decoder rejects,
// vertex shaders over the vs_1_1 driver limits and instructions this device
// lacks are refused with D3DERR_INVALIDCALL at create time.
//
// A device and its objects are used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"

// The creation entry of the OpenGL form ("Direct3DCreate9"): null when
// sdkVersion is not D3D_SDK_VERSION or when no OpenGL 3.3 core context can
// be made.
IDirect3D9 *D3dGlCreate9(uint32_t sdkVersion);

// Scripted device loss, for tests. LOST: Present and TestCooperativeLevel
// give D3DERR_DEVICELOST, Reset too; RESETTABLE: TestCooperativeLevel gives
// D3DERR_DEVICENOTRESET and a Reset brings the device back. Either way the
// contents of default-pool resources are gone. False for a foreign device.
enum D3DGL_LOSS : uint32_t {
  D3DGL_LOSS_NONE = 0,
  D3DGL_LOSS_LOST = 1,
  D3DGL_LOSS_RESETTABLE = 2,
};
bool D3dGlSetLoss(IDirect3DDevice9 *device, D3DGL_LOSS loss);

// The OpenGL renderer's name ("llvmpipe ..."); empty for a foreign object.
const char *D3dGlRendererName(IDirect3D9 *d3d);

// The GLSL vertex stage the device runs for a vs_1_1 token stream, decoded
// and checked exactly as CreateVertexShader does; false (and glsl empty) for
// a stream it refuses. Needs no context: for tools and offline checks.
bool D3dGlVertexShaderGlsl(const uint32_t *tokens, std::string *glsl);

// The machine's dedicated video memory in bytes, asked once per process:
// the driver's figure when it offers one (GL_NVX_gpu_memory_info), else the
// kernel's (amdgpu's mem_info_vram_total). False when neither says.
bool D3dGlDedicatedVideoMemory(uint64_t *bytes);
