// The Direct3D object of the OpenGL device: one adapter, its capabilities,
// modes and format checks.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9gl_internal.h"

namespace {

// Shared by CheckDeviceFormat and CheckDepthStencilMatch, so both give the same answer about what
// can be rendered to. R32F is the only float format in the list.
const D3DFORMAT RENDER_TARGET_FORMATS[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                           D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                           D3DFMT_R32F};

bool IsRenderTargetFormat(D3DFORMAT f) {
  for (D3DFORMAT r : RENDER_TARGET_FORMATS)
    if (r == f)
      return true;
  return false;
}

// Wider than the mode list: R5G6B5 passes here as an adapter format, yet GetAdapterModeCount
// reports 0 modes for it.
bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

// Adapter 0 is the only one, so each method that takes an adapter number rejects any other value.
// The object is reference counted and its destructor is private, so it must live on the heap and
// end through Release.
class GlDirect3D : public IDirect3D9 {
public:
  // Copies the name, cutting it to 255 characters plus the terminator, so the caller's buffer need
  // not outlive the call.
  explicit GlDirect3D(const char *renderer) { snprintf(m_renderer, sizeof m_renderer, "%s", renderer); }
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    // The count is kept in a local because m_refs is gone once the object deletes itself.
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  uint32_t GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t,
                               D3DADAPTER_IDENTIFIER9 *id) override {
    if (adapter || !id)
      return D3DERR_INVALIDCALL;
    memset(id, 0, sizeof *id);
    snprintf(id->Driver, sizeof id->Driver, "opengl");
    snprintf(id->Description, sizeof id->Description, "%s", m_renderer);
    snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY1");
    // Four 16-bit fields, highest first: 0x0003000300000000 reads as 3.3.0.0.
    id->DriverVersion = uint64_t(3) << 48 | uint64_t(3) << 32;
    return D3D_OK;
  }
  uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override {
    return adapter || format != D3DFMT_X8R8G8B8 ? 0 : uint32_t(Modes().size());
  }
  HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                           D3DDISPLAYMODE *out) override {
    // The list is rebuilt on every call, so an index is only good while SDL reports the same modes
    // as when they were counted.
    std::vector<D3DDISPLAYMODE> modes = Modes();
    if (adapter || format != D3DFMT_X8R8G8B8 || !out || mode >= modes.size())
      return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) override {
    if (adapter || !mode)
      return D3DERR_INVALIDCALL;
    *mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode dm;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0)
      *mode = {uint32_t(dm.w), uint32_t(dm.h), uint32_t(dm.refresh_rate), D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            uint32_t usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT check) override {
    if (adapter || type != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat))
      return D3DERR_NOTAVAILABLE;
    const GlFormat *f = GlFindFormat(check);
    if (!f)
      return D3DERR_NOTAVAILABLE;
    // Depth usage is settled first and needs a depth format on a plain surface. A depth format
    // without that usage is then refused, so depth textures are never offered. For example, R32F
    // passes with D3DUSAGE_RENDERTARGET but fails with D3DUSAGE_DEPTHSTENCIL.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return GlIsDepthFormat(check) && resourceType == D3DRTYPE_SURFACE ? D3D_OK
                                                                        : D3DERR_NOTAVAILABLE;
    if (GlIsDepthFormat(check))
      return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !IsRenderTargetFormat(check))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT,
                                     int32_t, D3DMULTISAMPLE_TYPE multiSample,
                                     uint32_t *quality) override {
    if (adapter || type != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE)
      return D3DERR_NOTAVAILABLE;
    // One quality level means that only level 0 is valid. The caller may pass null, and the value
    // is left untouched on failure.
    if (quality)
      *quality = 1;
    return D3D_OK;
  }
  HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTarget, D3DFORMAT depth) override {
    if (adapter || type != D3DDEVTYPE_HAL)
      return D3DERR_INVALIDCALL;
    return IsDisplayFormat(adapterFormat) && IsRenderTargetFormat(renderTarget) &&
                   GlIsDepthFormat(depth)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9 *caps) override {
    if (adapter || !caps)
      return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
      return D3DERR_NOTAVAILABLE;
    // Clearing first makes every capability not set below read as zero, that is, as unsupported.
    memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                    D3DDEVCAPS_PUREDEVICE;
    // Any size is allowed: neither POW2 nor the conditional form is set.
    caps->TextureCaps = D3DPTEXTURECAPS_CUBEMAP;
    caps->TextureFilterCaps = caps->CubeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
        D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->MaxAnisotropy = 16;
    caps->TextureOpCaps = 0x3FFFFFF | D3DTEXOPCAPS_BUMPENVMAP;
    // These limits come from the constants the device code shares, so what is reported follows
    // them when they change.
    caps->MaxTextureBlendStages = GL_STAGES;
    caps->MaxSimultaneousTextures = GL_STAGES;
    caps->MaxUserClipPlanes = GL_CLIP_PLANES;
    caps->VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
    return D3D_OK;
  }
  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t,
                       D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) override {
    if (adapter || !params || !device)
      return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
      return D3DERR_NOTAVAILABLE;
    // Agrees with CheckDeviceMultiSampleType, which offers nothing but D3DMULTISAMPLE_NONE.
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE)
      return D3DERR_INVALIDCALL;
    return GlDeviceCreate(this, focusWindow, *params, device);
  }

  // Public so that D3dGlRendererName can hand out a pointer to it.
  char m_renderer[256];

private:
  ~GlDirect3D() override = default;
  // Builds the mode list that both GetAdapterModeCount and EnumAdapterModes use, which keeps
  // counts and indices in step. The result is never empty.
  static std::vector<D3DDISPLAYMODE> Modes() {
    std::vector<D3DDISPLAYMODE> modes;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
      // A negative result on error simply skips the loop and leads to the fallback list.
      int n = SDL_GetNumDisplayModes(0);
      for (int i = 0; i < n; i++) {
        SDL_DisplayMode dm;
        // The limit is 24 rather than 32 because SDL counts 24 bits for formats such as XRGB8888,
        // whose top byte is unused. 16-bit modes are dropped, since every entry is reported as
        // X8R8G8B8.
        if (SDL_GetDisplayMode(0, i, &dm) != 0 || SDL_BITSPERPIXEL(dm.format) < 24)
          continue;
        // SDL lists a mode once per pixel format; the adapter lists it once.
        D3DDISPLAYMODE m = {uint32_t(dm.w), uint32_t(dm.h), uint32_t(dm.refresh_rate),
                            D3DFMT_X8R8G8B8};
        // Size and refresh rate together identify a mode: 1920x1080 at 60 Hz in two pixel formats
        // is kept once, while 60 Hz and 144 Hz stay separate. The first occurrence keeps its
        // place, so SDL's order is preserved.
        if (std::none_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE &o) {
              return o.Width == m.Width && o.Height == m.Height &&
                     o.RefreshRate == m.RefreshRate;
            }))
          modes.push_back(m);
      }
    }
    // Reached when SDL video is not initialised, or when it yields no mode of at least 24 bits.
    if (modes.empty())
      modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
               {800, 600, 60, D3DFMT_X8R8G8B8},
               {1024, 768, 60, D3DFMT_X8R8G8B8},
               {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    return modes;
  }
  // Starts at 1: the creator already holds a reference and must Release it.
  uint32_t m_refs = 1;
};

}  // namespace

IDirect3D9 *D3dGlCreate9(uint32_t sdkVersion) {
  char renderer[256];
  // The version is compared first, so a mismatch returns null without probing OpenGL. The probe
  // must succeed before the object is built, because it supplies the renderer name.
  if (sdkVersion != D3D_SDK_VERSION || !GlProbe(renderer, sizeof renderer))
    return nullptr;
  return new GlDirect3D(renderer);
}

const char *D3dGlRendererName(IDirect3D9 *d3d) {
  // A null pointer or another IDirect3D9 implementation fails the cast and gives an empty string.
  // Otherwise the returned pointer refers to memory inside the object and is valid only until its
  // last Release.
  auto *g = dynamic_cast<GlDirect3D *>(d3d);
  return g ? g->m_renderer : "";
}
