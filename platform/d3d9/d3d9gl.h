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
// state key. Shaders from tokens are not translated yet: CreateVertexShader
// and CreatePixelShader refuse every shader with D3DERR_INVALIDCALL.
//
// A device and its objects are used from one thread at a time.
#pragma once

#include <cstdint>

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
