// The Direct3D 9 interface the renderer is written against: the interfaces,
// structures, states, formats and result codes it calls, with the numbers the
// published interface gives them, and the run-time library lookup that hands
// out the creation function.
//
// Only what the renderer uses is declared here. Interfaces are abstract
// classes; every object is counted by AddRef/Release and the last Release
// frees it. Results are HRESULTs; FAILED() tells a failure from success.
// Window handles and rectangles are those of the window layer.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Signed on purpose: failure codes have the top bit set and so read as negative numbers, which is
// what FAILED tests.
typedef int32_t HRESULT;
typedef uint32_t D3DCOLOR;  // ARGB, alpha in the high byte
typedef WinWindow HWND;
typedef void *HANDLE;

// Any value from 0 up is a success, so this is a wider test than comparing with D3D_OK.
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// ---------------------------------------------------------------------------
// Result codes

inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT S_OK = 0;
// The cast keeps the bit pattern: 0x80004005 becomes -2147467259.
inline constexpr HRESULT E_FAIL = int32_t(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
// The D3DERR codes share the upper half 0x8876, and the lower half tells them apart: 0x0868 is
// 2152, the lost device.
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
inline constexpr HRESULT D3DERR_NOTFOUND = int32_t(0x88760866u);
// The device cannot be reset yet. The caller waits and polls TestCooperativeLevel until the answer
// changes to D3DERR_DEVICENOTRESET.
inline constexpr HRESULT D3DERR_DEVICELOST = int32_t(0x88760868u);
// The device can be brought back now: release the default-pool resources, call Reset, then create
// them again.
inline constexpr HRESULT D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDCALL = int32_t(0x8876086Cu);

// Handed to the creation entry, which returns null for a different number.
inline constexpr uint32_t D3D_SDK_VERSION = 32;
inline constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// ---------------------------------------------------------------------------
// Enumerations

enum D3DDEVTYPE : uint32_t {
  D3DDEVTYPE_HAL = 1,
  D3DDEVTYPE_REF = 2,
};

// The first character lands in the lowest byte, so 'D', 'X', 'T', '1' gives 0x31545844 and reads
// "DXT1" in little-endian memory. Going through uint8_t stops a negative char from spreading its
// sign over the upper bytes.
constexpr uint32_t D3D_MAKEFOURCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Channel names run from the highest bits to the lowest, so A8R8G8B8 has blue in its first byte in
// little-endian memory. An X marks bits that take up room but carry nothing.
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_G16R16 = 34,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_V8U8 = 60,
  D3DFMT_V16U16 = 64,
  // Unlike plain D3DFMT_D16, this depth format can be locked and read by the processor.
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  // Two bytes an index, which reaches vertex 65535 at most before the base vertex is added.
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_R32F = 114,
  // Compressed in blocks of 4 x 4 pixels, 8 bytes each for DXT1 and 16 for the others. A 256 x 256
  // DXT1 level is 64 * 64 * 8 = 32768 bytes.
  D3DFMT_DXT1 = D3D_MAKEFOURCC('D', 'X', 'T', '1'),
  D3DFMT_DXT2 = D3D_MAKEFOURCC('D', 'X', 'T', '2'),
  D3DFMT_DXT3 = D3D_MAKEFOURCC('D', 'X', 'T', '3'),
  D3DFMT_DXT4 = D3D_MAKEFOURCC('D', 'X', 'T', '4'),
  D3DFMT_DXT5 = D3D_MAKEFOURCC('D', 'X', 'T', '5'),
};

enum D3DPOOL : uint32_t {
  // Resources here do not survive a lost device and must all be released before Reset, or Reset
  // fails.
  D3DPOOL_DEFAULT = 0,
  // The runtime keeps a system copy and restores it by itself, so these resources live through a
  // Reset.
  D3DPOOL_MANAGED = 1,
  // Out of the device's reach for drawing; the pool for UpdateTexture sources and
  // GetRenderTargetData destinations.
  D3DPOOL_SYSTEMMEM = 2,
  D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// From 2 on the value is the number of samples. NONMASKABLE instead leaves the choice to the
// quality level that goes with it.
enum D3DMULTISAMPLE_TYPE : uint32_t {
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_NONMASKABLE = 1,
  D3DMULTISAMPLE_2_SAMPLES = 2,
  D3DMULTISAMPLE_3_SAMPLES = 3,
  D3DMULTISAMPLE_4_SAMPLES = 4,
  D3DMULTISAMPLE_8_SAMPLES = 8,
  D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DSWAPEFFECT : uint32_t {
  // The back buffer's contents are undefined after Present, so each frame must be drawn in full.
  // Multisampling requires this effect.
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : uint32_t {
  D3DBACKBUFFER_TYPE_MONO = 0,
};

// Consecutive from 0 to 5, so a face can be reached by counting.
enum D3DCUBEMAP_FACES : uint32_t {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Draw calls count primitives, not vertices: 10 triangles take 30 vertices as a list but 12 as a
// strip or a fan.
enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
  // As the mip filter this turns mipmapping off, and the largest level is used.
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// Each state is set as a plain uint32_t through SetRenderState, whatever its real type; the gaps
// in the numbers are states not declared here.
enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  // Compared with the pixel's alpha by D3DRS_ALPHAFUNC, on a scale of 0 to 255.
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // A float handed over as its bits, not converted: 1.0f is passed as 0x3F800000. Fog end, fog
  // density and both depth biases work the same way.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  // The constant colour that stages read through D3DTA_TFACTOR.
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  // One bit for each plane of SetClipPlane: 0x5 turns on planes 0 and 2.
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174,
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_DEPTHBIAS = 195,
};
inline constexpr uint32_t D3DRS_COUNT = 256;  // render-state numbers are below this

enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // Takes the bits of a float, like the fog distances among the render states.
  D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
};
// Enough for a table indexed by state number; index 0 is unused because the states start at 1.
inline constexpr uint32_t D3DSAMP_COUNT = 14;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // The four matrix entries and the two luminance values are floats passed as bits.
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
  D3DTSS_CONSTANT = 32,
};
// One more than D3DTSS_CONSTANT, the highest number, so a table of this size can be indexed
// directly.
inline constexpr uint32_t D3DTSS_COUNT = 33;

// Values of the states above.
enum D3DTEXTUREOP : uint32_t {
  // As a colour operation this ends the cascade: the stage and those after it do nothing.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  // Doubles the product and clamps at 1: 0.75 times 0.5 gives 0.75.
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Adds and subtracts a half, so a texture value of 0.5 leaves the other argument unchanged.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  D3DTOP_DOTPRODUCT3 = 24,
  // Needs the third argument, ARG0: the result is ARG0 + ARG1 * ARG2.
  D3DTOP_MULTIPLYADD = 25,
  // ARG0 is the weight of ARG1, and 1 - ARG0 that of ARG2.
  D3DTOP_LERP = 26,
};

// The low four bits pick one source and the bits above modify it: D3DTA_TEXTURE | D3DTA_COMPLEMENT
// is 0x12 and reads one minus the texture.
inline constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
// The result of the stage before; in stage 0, where there is none, the diffuse colour.
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DTA_TFACTOR = 3;
inline constexpr uint32_t D3DTA_SPECULAR = 4;
inline constexpr uint32_t D3DTA_TEMP = 5;
inline constexpr uint32_t D3DTA_CONSTANT = 6;
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};

// Factors for the new and the stored colour, which D3DRS_BLENDOP then combines. With SRCALPHA and
// INVSRCALPHA and an alpha of 0.25, a quarter of the new colour is added to three quarters of the
// old.
enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
};

// The new value stands on the left and the stored or reference value on the right. Each number is
// 1 plus bits for less (1), equal (2) and greater (4): LESSEQUAL is 1 + 3 = 4 and NOTEQUAL is 1 +
// 5 = 6.
enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

// Names the winding that is thrown away, not the one that is kept: with D3DCULL_CCW, clockwise
// triangles are drawn.
enum D3DCULL : uint32_t {
  D3DCULL_NONE = 1,
  D3DCULL_CW = 2,
  D3DCULL_CCW = 3,
};

enum D3DFILLMODE : uint32_t {
  D3DFILL_POINT = 1,
  D3DFILL_WIREFRAME = 2,
  D3DFILL_SOLID = 3,
};

enum D3DSTENCILOP : uint32_t {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  // Stops at the largest value, where D3DSTENCILOP_INCR wraps: in an 8-bit stencil 255 stays 255
  // here and becomes 0 there.
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};

enum D3DZBUFFERTYPE : uint32_t {
  D3DZB_FALSE = 0,
  D3DZB_TRUE = 1,
};

inline constexpr uint32_t D3DTTFF_DISABLE = 0;
inline constexpr uint32_t D3DTTFF_COUNT1 = 1;
inline constexpr uint32_t D3DTTFF_COUNT2 = 2;
inline constexpr uint32_t D3DTTFF_COUNT3 = 3;
inline constexpr uint32_t D3DTTFF_COUNT4 = 4;
// Combined with a count; COUNT3 | PROJECTED is 0x103 and divides the first two coordinates by the
// third.
inline constexpr uint32_t D3DTTFF_PROJECTED = 0x100;

// One bit for each channel: 0x7 writes colour and leaves the stored alpha alone, 0xF writes
// everything.
inline constexpr uint32_t D3DCOLORWRITEENABLE_RED = 0x1;
inline constexpr uint32_t D3DCOLORWRITEENABLE_GREEN = 0x2;
inline constexpr uint32_t D3DCOLORWRITEENABLE_BLUE = 0x4;
inline constexpr uint32_t D3DCOLORWRITEENABLE_ALPHA = 0x8;

// ---------------------------------------------------------------------------
// Flags

inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// CreateDevice needs exactly one of software, hardware and mixed processing. D3DCREATE_PUREDEVICE
// is added to the hardware kind.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Render targets and depth surfaces belong in D3DPOOL_DEFAULT, so they have to be made anew around
// a Reset.
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
// Needed for locks with D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE, and not allowed together with the
// managed pool.
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises to leave alone whatever earlier draws may still read, so the lock does not
// wait for them. It suits appending to a streamed buffer.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// Gives up the old contents and may return fresh memory while earlier draws finish with the old.
// All data still wanted must be written again.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
// Clear fails when this is asked for and the depth format has no stencil bits, as with
// D3DFMT_D24X8.
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

inline constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
// Presents without waiting for the vertical retrace, so a frame may show tearing.
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

inline constexpr uint32_t D3DENUM_WHQL_LEVEL = 0x2;
inline constexpr uint32_t D3DSGR_NO_CALIBRATION = 0;

// Flexible vertex format bits. The position field (D3DFVF_POSITION_MASK)
// holds one value, not bits.
inline constexpr uint32_t D3DFVF_XYZ = 0x2;
// The position is already in screen space, so vertex transformation and lighting are skipped.
inline constexpr uint32_t D3DFVF_XYZRHW = 0x4;
// Equals XYZ | XYZRHW as bits, which is why a position is tested as (fvf & D3DFVF_POSITION_MASK)
// == value: checking just bit 0x2 would take this format for XYZ.
inline constexpr uint32_t D3DFVF_XYZB1 = 0x6;
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
inline constexpr uint32_t D3DFVF_NORMAL = 0x10;
inline constexpr uint32_t D3DFVF_PSIZE = 0x20;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x80;
// A number, not flags: 0x112 is XYZ, a normal and (0x112 & 0xF00) >> 8 = 1 texture coordinate set.
// With two floats in that set a vertex takes 12 + 12 + 8 = 32 bytes.
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;

// Capability bits.
inline constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000;
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
inline constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
// Set alone, texture sizes must be powers of two. With D3DPTEXTURECAPS_NONPOW2CONDITIONAL also
// set, other sizes work under restrictions such as clamped addressing and a single level.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
// Minifying, mip and magnifying filters have separate bits, so support for one says nothing about
// the others.
inline constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
inline constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
inline constexpr uint32_t D3DTEXOPCAPS_BUMPENVMAP = 0x200000;

// Shader version tokens: 0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) plus
// major.minor in the low two bytes.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) {
  // Version 1.1 gives 0xFFFE0101 and 2.0 gives 0xFFFE0200. The major number lies above the minor,
  // so tokens of one kind can be compared with < and >=.
  return 0xFFFE0000u | major << 8 | minor;
}
// A pixel token is greater than any vertex token of an ordinary version, so the two kinds must not
// be compared with each other.
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | major << 8 | minor;
}

// Vertex declarations.
enum D3DDECLTYPE : uint8_t {
  D3DDECLTYPE_FLOAT1 = 0,
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  // Four bytes in ARGB order that reach the shader as red, green, blue, alpha from 0 to 1;
  // D3DDECLTYPE_UBYTE4 keeps its bytes as 0 to 255.
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UBYTE4 = 5,
  D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : uint8_t {
  D3DDECLMETHOD_DEFAULT = 0,
};

enum D3DDECLUSAGE : uint8_t {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_BLENDWEIGHT = 1,
  D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3,
  D3DDECLUSAGE_PSIZE = 4,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_TANGENT = 6,
  D3DDECLUSAGE_BINORMAL = 7,
  // A position already transformed to the screen, the counterpart of D3DFVF_XYZRHW.
  D3DDECLUSAGE_POSITIONT = 9,
  D3DDECLUSAGE_COLOR = 10,
  D3DDECLUSAGE_FOG = 11,
};

// ---------------------------------------------------------------------------
// Structures

inline constexpr uint32_t MAX_DEVICE_IDENTIFIER_STRING = 512;

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[MAX_DEVICE_IDENTIFIER_STRING];
  char Description[MAX_DEVICE_IDENTIFIER_STRING];
  char DeviceName[32];
  uint64_t DriverVersion;  // four 16-bit parts, most significant first
  uint32_t VendorId;
  uint32_t DeviceId;
  uint32_t SubSysId;
  uint32_t Revision;
  uint32_t WHQLLevel;
};

// The capabilities the renderer reads.
struct D3DCAPS9 {
  // The fields are a selection, so the structure cannot be filled by copying the bytes of the full
  // published one.
  D3DDEVTYPE DeviceType;
  uint32_t AdapterOrdinal;
  uint32_t Caps2;
  uint32_t DevCaps;
  uint32_t TextureCaps;
  uint32_t TextureFilterCaps;
  uint32_t CubeTextureFilterCaps;
  uint32_t MaxAnisotropy;
  uint32_t TextureOpCaps;
  uint32_t MaxTextureBlendStages;
  uint32_t MaxSimultaneousTextures;
  uint32_t MaxUserClipPlanes;
  uint32_t VertexShaderVersion;
  // The number of four-float registers, which bounds startRegister + vector4Count in
  // SetVertexShaderConstantF.
  uint32_t MaxVertexShaderConst;
  uint32_t PixelShaderVersion;
};

struct D3DDISPLAYMODE {
  uint32_t Width;
  uint32_t Height;
  uint32_t RefreshRate;
  D3DFORMAT Format;
};

// Read by CreateDevice and Reset, and written back too: a windowed back buffer size of 0 is
// replaced by that of the window's client area. Keep a separate copy if the requested values
// matter later.
struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  uint32_t BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  uint32_t MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  int32_t Windowed;
  int32_t EnableAutoDepthStencil;
  // Counts only when EnableAutoDepthStencil is set; the device then makes the depth surface and
  // binds it itself.
  D3DFORMAT AutoDepthStencilFormat;
  uint32_t Flags;
  // Must be 0 in windowed mode, where the desktop sets the rate.
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;
  uint32_t Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Size;
  uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Size;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, which can exceed the pixels' own size: 100 pixels of 4 bytes
  // need 400, yet the pitch may be 512. Row y starts at pBits + y * Pitch; in DXT formats a row is
  // one row of blocks.
  int32_t Pitch;
  void *pBits;
};

struct D3DRECT {
  // x2 and y2 lie just outside, so the width is x2 - x1.
  int32_t x1, y1, x2, y2;
};

struct D3DVIEWPORT9 {
  uint32_t X, Y, Width, Height;
  // The depth range that projected depth 0 to 1 is mapped onto; equal values would flatten the
  // whole scene to one depth.
  float MinZ, MaxZ;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};

struct D3DGAMMARAMP {
  // The full 16-bit range is used: an unchanged ramp holds i * 257, so entry 255 is 65535.
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};

struct D3DVERTEXELEMENT9 {
  uint16_t Stream;  // 0xFF ends a declaration
  // In bytes from the start of the vertex within its stream.
  uint16_t Offset;
  uint8_t Type;     // D3DDECLTYPE
  uint8_t Method;   // D3DDECLMETHOD
  uint8_t Usage;    // D3DDECLUSAGE
  // Tells apart elements of the same usage, such as the first and second texture coordinates.
  uint8_t UsageIndex;
};
// Closes each element array. CreateVertexDeclaration is given no count, so without this marker it
// would read past the end.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// ---------------------------------------------------------------------------
// Interfaces

class IDirect3DSurface9;

// The counting every object shares.
class ID3D9Unknown {
public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;  // the count left; 0 has freed the object

protected:
  // Protected, so deleting through an interface pointer does not compile and Release remains the
  // way to let go of an object.
  virtual ~ID3D9Unknown() = default;
};

class IDirect3DResource9 : public ID3D9Unknown {
public:
  virtual uint32_t SetPriority(uint32_t priority) = 0;  // the previous priority
  virtual void PreLoad() = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
  virtual uint32_t SetLOD(uint32_t lod) = 0;  // the previous level of detail
  virtual uint32_t GetLOD() = 0;
  virtual uint32_t GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) = 0;
  // The surface comes back with a reference of its own, which the caller must release.
  virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9 **surface) = 0;
  // rect null locks the whole level.
  virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
                           uint32_t flags) = 0;
  // Each locked level has to be unlocked before the texture is drawn with.
  virtual HRESULT UnlockRect(uint32_t level) = 0;
  // Marks an area for the next upload; null marks the whole texture. Needed after writing under
  // D3DLOCK_NO_DIRTY_UPDATE, which leaves no mark.
  virtual HRESULT AddDirtyRect(const WinRect *rect) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
  virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                                    IDirect3DSurface9 **surface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT *locked,
                           const WinRect *rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) = 0;
  virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const WinRect *rect) = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
  virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const WinRect *rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
  // size 0 with offset 0 locks the whole buffer.
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
  // Offset and size are in bytes, not indices: index 100 of a D3DFMT_INDEX16 buffer is at offset
  // 200.
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) = 0;
};

class IDirect3DVertexDeclaration9 : public ID3D9Unknown {
public:
  // elements null asks only for the count, which includes the end marker.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 *elements, uint32_t *count) = 0;
};

class IDirect3DVertexShader9 : public ID3D9Unknown {
public:
  // data null asks only for the size in bytes.
  virtual HRESULT GetFunction(void *data, uint32_t *size) = 0;
};

class IDirect3DPixelShader9 : public ID3D9Unknown {
public:
  virtual HRESULT GetFunction(void *data, uint32_t *size) = 0;
};

class IDirect3DDevice9 : public ID3D9Unknown {
public:
  // Asked after Present reports a lost device; D3D_OK means that drawing can go on.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT EvictManagedResources() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9 *caps) = 0;
  virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE *mode) = 0;
  // Fails while any default-pool resource is still held, including surfaces got from
  // GetBackBuffer. Render states return to their defaults, so a state cache kept by the caller
  // must be dropped as well.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS *params) = 0;
  // Every argument null presents the whole back buffer to the device window.
  virtual HRESULT Present(const WinRect *source, const WinRect *dest, HWND destWindow,
                          const void *dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9 **surface) = 0;
  virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
  virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP *ramp) = 0;
  virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP *ramp) = 0;

  // levels 0 asks for the whole chain down to 1 x 1, which is 9 levels for 256 x 256.
  virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **texture,
                                HANDLE *shared) = 0;
  virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                    D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9 **texture, HANDLE *shared) = 0;
  virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9 **buffer, HANDLE *shared) = 0;
  virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DIndexBuffer9 **buffer,
                                    HANDLE *shared) = 0;
  virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                     D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                                     int32_t lockable, IDirect3DSurface9 **surface,
                                     HANDLE *shared) = 0;
  virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                                            int32_t discard, IDirect3DSurface9 **surface,
                                            HANDLE *shared) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9 **surface,
                                              HANDLE *shared) = 0;
  // Copies the dirty areas of a system-memory texture into a default-pool one of the same format.
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture9 *source,
                                IDirect3DBaseTexture9 *dest) = 0;
  // The destination must be a system-memory surface of the same size and format. The call waits
  // for the device to finish drawing, which makes it slow.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget,
                                      IDirect3DSurface9 *dest) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9 *source, const WinRect *sourceRect,
                              IDirect3DSurface9 *dest, const WinRect *destRect,
                              D3DTEXTUREFILTERTYPE filter) = 0;

  // Setting target 0 also resets the viewport to the full surface, so a smaller viewport has to be
  // set afterwards.
  virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9 *surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // count 0 with rects null clears the whole viewport, not necessarily the whole target.
  virtual HRESULT Clear(uint32_t count, const D3DRECT *rects, uint32_t flags, D3DCOLOR color,
                        float z, uint32_t stencil) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9 *viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9 *material) = 0;
  // Four floats a, b, c, d; points with ax + by + cz + dw of at least 0 are kept.
  virtual HRESULT SetClipPlane(uint32_t index, const float *plane) = 0;

  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
  // The device holds a reference to a bound texture. Binding null lets go of it, which matters
  // before a Reset.
  virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9 *texture) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state,
                                       uint32_t value) = 0;
  virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state,
                                  uint32_t value) = 0;

  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                uint32_t primitiveCount) = 0;
  // baseVertex is added to each index, so index 3 with base 100 reads vertex 103. minIndex and
  // vertexCount give the range used before that addition, and startIndex counts indices, not
  // bytes.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex,
                                       uint32_t minIndex, uint32_t vertexCount,
                                       uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Reads the vertices straight from the caller's memory and leaves stream 0 unset, so
  // SetStreamSource is needed again before the next buffered draw.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                  const void *vertices, uint32_t stride) = 0;

  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                          IDirect3DVertexDeclaration9 **declaration) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) = 0;
  // Replaces the current vertex declaration, just as SetVertexDeclaration replaces the format set
  // here: the later call counts.
  virtual HRESULT SetFVF(uint32_t fvf) = 0;
  // No length is passed: the token stream carries its own end token.
  virtual HRESULT CreateVertexShader(const uint32_t *tokens, IDirect3DVertexShader9 **shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) = 0;
  // Counts registers of four floats each, so a 4 x 4 matrix is a count of 4 and 16 floats of data.
  virtual HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float *data,
                                           uint32_t vector4Count) = 0;
  virtual HRESULT CreatePixelShader(const uint32_t *tokens, IDirect3DPixelShader9 **shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float *data,
                                          uint32_t vector4Count) = 0;
  virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9 *buffer,
                                  uint32_t offset, uint32_t stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) = 0;
};

class IDirect3D9 : public ID3D9Unknown {
public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                       D3DADAPTER_IDENTIFIER9 *identifier) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
  // mode runs from 0 to one less than GetAdapterModeCount returned for the same format.
  virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                                   D3DDISPLAYMODE *displayMode) = 0;
  virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) = 0;
  virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    uint32_t usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) = 0;
  // Asks about one surface format at a time, so the colour and the depth format each need their
  // own check.
  virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type,
                                             D3DFORMAT surfaceFormat, int32_t windowed,
                                             D3DMULTISAMPLE_TYPE multiSample,
                                             uint32_t *qualityLevels) = 0;
  // Two formats may each be supported and still not work together; this is the check for the pair.
  virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type,
                                         D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9 *caps) = 0;
  virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                               uint32_t behaviorFlags, D3DPRESENT_PARAMETERS *params,
                               IDirect3DDevice9 **device) = 0;
};

// ---------------------------------------------------------------------------
// The run-time library

// The creation entry ("Direct3DCreate9"): a new Direct3D object holding one
// reference, or null when sdkVersion is not D3D_SDK_VERSION.
typedef IDirect3D9 *(*D3d9CreateProc)(uint32_t sdkVersion);

// The record stays undefined here, so callers can only pass the handle between the three library
// calls below.
typedef struct D3d9LibraryRec *D3d9Library;

// Loads a Direct3D library by file name ("d3d9.dll"); null when it is not
// present. Loads are counted; each needs its D3d9LibraryFree.
D3d9Library D3d9LibraryLoad(const char *name);
// The library's creation entry by its name; null for any other name.
D3d9CreateProc D3d9LibraryGetProc(D3d9Library library, const char *name);
// Objects made through the creation entry should be released first, as their code may live in the
// library.
void D3d9LibraryFree(D3d9Library library);

// The display diagnostic provider's memory figure for the first display
// device, in its English form ("512.0 MB"), written terminated into text
// (truncated to capacity units). False when the provider is not available.
bool D3d9DiagDisplayMemory(char16_t *text, uint32_t capacity);
// Local video memory as the DirectDraw-style query reports it, in bytes;
// false when that query is not available.
bool D3d9LocalVideoMemory(uint64_t *bytes);
