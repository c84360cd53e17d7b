// The recording device: keeps every state, binding and constant it is given,
// checks its arguments as the runtime does, and draws nothing.
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "platform/d3d9/d3d9rec_internal.h"

namespace {

// Vertices a draw of count primitives reads.
uint64_t VertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
  // The casts widen before the arithmetic, so a huge primitive count cannot wrap to a small vertex
  // count. Four triangles read 12 vertices as a list but 6 as a strip or fan, where each triangle
  // after the first adds one vertex. A type not listed gives 0, which the draw methods treat as an
  // invalid call.
  switch (type) {
  case D3DPT_POINTLIST: return count;
  case D3DPT_LINELIST: return uint64_t(count) * 2;
  case D3DPT_LINESTRIP: return uint64_t(count) + 1;
  case D3DPT_TRIANGLELIST: return uint64_t(count) * 3;
  case D3DPT_TRIANGLESTRIP:
  case D3DPT_TRIANGLEFAN: return uint64_t(count) + 2;
  default: return 0;
  }
}

}  // namespace

// Most interface methods follow one path: take the lock, open a RecCall and feed it the arguments,
// return a scripted result if there is one, check the arguments, then change m_state or a binding
// and finish through Done. Scalar state lives in m_state and bound objects in the pointer members,
// and GetState joins the two. Build sets up the implicit surfaces and defaults for both
// construction and Reset. The draw methods check against whatever the setters left bound.
class RecDevice : public RecObject<IDirect3DDevice9> {
public:
  // The adapter must be a valid index into RecAdapters() before Build runs, since Build may read
  // the desktop format through Adapter().
  RecDevice(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviorFlags,
            const D3DPRESENT_PARAMETERS &params)
      : RecObject(REC_KIND_DEVICE, 0, D3DPOOL_DEFAULT) {
    // This has to come first, because it wipes the whole structure, including the adapter, type
    // and flags set just below.
    memset(&m_state, 0, sizeof m_state);
    m_state.adapter = adapter;
    m_state.type = type;
    m_state.behaviorFlags = behaviorFlags;
    // The ramp starts as the identity over the full 16-bit range: multiplying by 0x101 repeats the
    // byte, so 0 gives 0, 128 gives 0x8080 and 255 gives 0xFFFF. It is set here and not in Build,
    // so a ramp set by the caller outlives a Reset.
    for (uint32_t i = 0; i < 256; i++) {
      uint16_t value = uint16_t(i * 0x101);
      m_state.gammaRamp.red[i] = m_state.gammaRamp.green[i] = m_state.gammaRamp.blue[i] = value;
    }
    // Build begins by unbinding, which works on a new object because the pointer members have null
    // initialisers that run before this body.
    Build(params);
  }

  // Gives up the references the device holds on bound objects and on its own surfaces.
  ~RecDevice() override { Unbind(); }

  // Looks the adapter up on each call by the stored index, with no range check here.
  const D3dRecAdapter &Adapter() const { return RecAdapters()[m_state.adapter]; }

  // The runtime's defaults after a create or a reset.
  void DefaultStates() {
    uint32_t *rs = m_state.renderStates;
    // States not named below stay zero, so a state whose default is not zero needs its own line
    // here.
    memset(rs, 0, sizeof m_state.renderStates);
    // The only render state that depends on the present parameters, so Build must store them
    // before it calls this method. Depth testing starts on only when the device makes its own
    // depth surface.
    rs[D3DRS_ZENABLE] = m_state.params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = 2;  // Gouraud
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Render states are plain 32-bit words, so a floating-point state holds the bit pattern of its
    // value, not a converted integer.
    rs[D3DRS_FOGEND] = 0x3F800000;  // 1.0f
    rs[D3DRS_FOGDENSITY] = 0x3F800000;
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    // All bits set, so neither the stencil comparison nor stencil writes mask anything out until
    // the caller narrows them.
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    // One bit for each of red, green, blue and alpha, so all four channels are written.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = 1;  // add
    for (uint32_t s = 0; s < D3DREC_MAX_SAMPLERS; s++) {
      uint32_t *ss = m_state.samplerStates[s];
      memset(ss, 0, sizeof m_state.samplerStates[s]);
      ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
      ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
      ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
      ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t t = 0; t < D3DREC_MAX_STAGES; t++) {
      uint32_t *ts = m_state.stageStates[t];
      memset(ts, 0, sizeof m_state.stageStates[t]);
      // Only stage 0 starts active. The fixed-function cascade ends at the first stage whose
      // colour operation is disabled, so stages 1 and up have no effect until they are set.
      ts[D3DTSS_COLOROP] = t ? D3DTOP_DISABLE : D3DTOP_MODULATE;
      ts[D3DTSS_ALPHAOP] = t ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
      ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      // Each stage reads the texture coordinate set of its own number: stage 3 starts with set 3.
      // The memset alone would have pointed them all at set 0.
      ts[D3DTSS_TEXCOORDINDEX] = t;
      ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    memset(m_state.vsConstants, 0, sizeof m_state.vsConstants);
    memset(m_state.psConstants, 0, sizeof m_state.psConstants);
    memset(m_state.clipPlanes, 0, sizeof m_state.clipPlanes);
    m_state.fvf = 0;
    memset(&m_state.material, 0, sizeof m_state.material);
  }

  // Drops every binding, the render target and the implicit surfaces.
  void Unbind() {
    // The reference to the pointer matters: RecHold must change the array slot itself, not a copy
    // of it.
    for (IDirect3DBaseTexture9 *&texture : m_textures)
      RecHold(texture, static_cast<IDirect3DBaseTexture9 *>(nullptr));
    RecHold(m_stream, static_cast<IDirect3DVertexBuffer9 *>(nullptr));
    RecHold(m_indices, static_cast<IDirect3DIndexBuffer9 *>(nullptr));
    RecHold(m_declaration, static_cast<IDirect3DVertexDeclaration9 *>(nullptr));
    RecHold(m_vertexShader, static_cast<IDirect3DVertexShader9 *>(nullptr));
    RecHold(m_pixelShader, static_cast<IDirect3DPixelShader9 *>(nullptr));
    // The render target may be the back buffer and the depth stencil may be the automatic one.
    // Each member counts as a separate holder, so all four are released, even where two name the
    // same surface.
    RecHold(m_renderTarget, static_cast<RecSurface *>(nullptr));
    RecHold(m_depthStencil, static_cast<RecSurface *>(nullptr));
    RecHold(m_backBuffer, static_cast<RecSurface *>(nullptr));
    RecHold(m_autoDepth, static_cast<RecSurface *>(nullptr));
  }

  // Makes the swap chain and the implicit surfaces for params and sets
  // every state to its default.
  void Build(const D3DPRESENT_PARAMETERS &params) {
    // The old surfaces must go first: m_backBuffer and m_autoDepth are assigned directly below,
    // and an old pointer still in them would be overwritten without its reference being released.
    Unbind();
    m_state.params = params;
    // A reference to the stored copy, so the adjustments below change what the device remembers
    // and not the caller's structure.
    D3DPRESENT_PARAMETERS &p = m_state.params;
    // A windowed device may leave its format unknown and takes the desktop's. A full-screen one
    // keeps whatever format it was given.
    if (p.Windowed && p.BackBufferFormat == D3DFMT_UNKNOWN)
      p.BackBufferFormat = Adapter().desktop.Format;
    // Zero width, height or count becomes 1, so the back buffer, the depth surface and the
    // viewport made below never have an empty side. A request for 0 by 600 gives a back buffer of
    // 1 by 600.
    if (!p.BackBufferWidth)
      p.BackBufferWidth = 1;
    if (!p.BackBufferHeight)
      p.BackBufferHeight = 1;
    if (!p.BackBufferCount)
      p.BackBufferCount = 1;
    uint32_t id = Id();
    // Plain assignment keeps the reference that construction gives. This is the device's own hold
    // on the back buffer, apart from the one taken as render target on the next statement.
    m_backBuffer = new RecSurface(id, REC_SURFACE_RENDER_TARGET, p.BackBufferWidth,
                                  p.BackBufferHeight, p.BackBufferFormat, D3DPOOL_DEFAULT,
                                  p.MultiSampleType, p.MultiSampleQuality,
                                  p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    // A second hold on the same surface. ResetAllowed counts on exactly this arrangement: one
    // reference for the implicit member and one more for each binding.
    RecHold(m_renderTarget, m_backBuffer);
    if (p.EnableAutoDepthStencil) {
      // Takes its size and multisampling from the back buffer's adjusted parameters, so that the
      // two can be used together.
      m_autoDepth = new RecSurface(id, REC_SURFACE_DEPTH, p.BackBufferWidth, p.BackBufferHeight,
                                   p.AutoDepthStencilFormat, D3DPOOL_DEFAULT, p.MultiSampleType,
                                   p.MultiSampleQuality, false);
      RecHold(m_depthStencil, m_autoDepth);
    }
    // Covers the whole back buffer, and therefore must come after zero sizes have been replaced.
    m_state.viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
    m_state.inScene = false;
    // Runs last because the depth-test default is read from the parameters stored above.
    DefaultStates();
  }

  // Every default-pool resource must be gone before a reset, except the
  // implicit surfaces while only the device holds them.
  bool ResetAllowed() {
    // Counts the implicit surfaces that exist: 1 with only a back buffer, 2 with an automatic
    // depth surface too.
    uint32_t own = 0;
    for (RecSurface *s : {m_backBuffer, m_autoDepth}) {
      if (!s)
        continue;
      own++;
      // The references the device itself accounts for. A back buffer that is still the render
      // target should have 2; once another target has been set it should have 1.
      uint32_t holders = 1 + (s == m_renderTarget) + (s == m_depthStencil);
      // Release returns the count that is left, so an AddRef and Release pair reads the current
      // count without changing it. If the caller still holds a pointer from GetBackBuffer, the
      // result is 3 where 2 was expected, and the reset is refused.
      s->AddRef();
      if (s->Release() != holders)
        return false;
    }
    // With the implicit surfaces accounted for, any further default-pool object of this device
    // makes the totals differ. One forgotten default-pool texture beside a back buffer and depth
    // surface gives 3 against 2. Being bound only to the device does not excuse it.
    return RecDefaultPoolObjects(Id()) == own;
  }

  // Sets the loss state directly, so a caller can put the device through a loss: LOST makes Reset
  // fail, while RESETTABLE lets it go ahead.
  void SetLoss(D3DREC_LOSS loss) { m_state.loss = loss; }
  void GetState(D3dRecState *state) {
    *state = m_state;
    // The identifiers in m_state itself are not kept up to date by the setters. They are filled in
    // here from the live pointers, after the structure copy, which would otherwise overwrite them.
    for (uint32_t i = 0; i < D3DREC_MAX_SAMPLERS; i++)
      state->textures[i] = RecIdOf(m_textures[i]);
    state->streamBuffer = RecIdOf(m_stream);
    state->indices = RecIdOf(m_indices);
    state->declaration = RecIdOf(m_declaration);
    state->vertexShader = RecIdOf(m_vertexShader);
    state->pixelShader = RecIdOf(m_pixelShader);
    state->renderTarget = RecIdOf(m_renderTarget);
    state->depthStencil = RecIdOf(m_depthStencil);
    state->backBuffer = RecIdOf(m_backBuffer);
    state->autoDepth = RecIdOf(m_autoDepth);
  }

  // -------------------------------------------------------------------------
  // Device and swap chain

  HRESULT TestCooperativeLevel() override {
    // The lock is declared before the call record, so it is destroyed after it and the record is
    // finished while the lock is still held. The other methods keep the same order.
    RecLock lock;
    RecCall call("TestCooperativeLevel");
    // A nonzero scripted result ends the call before any check or state change. Zero means carry
    // on as normal. Arguments are recorded before this point, so a scripted call still shows what
    // it was given.
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // LOST tells the caller to wait, and RESETTABLE tells it to call Reset. Only a successful
    // Reset, or SetLoss, brings the state back to NONE.
    if (m_state.loss == D3DREC_LOSS_LOST)
      return call.Done(D3DERR_DEVICELOST);
    if (m_state.loss == D3DREC_LOSS_RESETTABLE)
      return call.Done(D3DERR_DEVICENOTRESET);
    return call.Done(D3D_OK);
  }

  // Reports success and changes nothing: managed resources have no video memory copy here that
  // could be evicted.
  HRESULT EvictManagedResources() override {
    RecLock lock;
    RecCall call("EvictManagedResources");
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    return call.Done(D3D_OK);
  }

  HRESULT GetDeviceCaps(D3DCAPS9 *caps) override {
    RecLock lock;
    RecCall call("GetDeviceCaps");
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (!caps)
      return call.Done(D3DERR_INVALIDCALL);
    *caps = Adapter().caps;
    // The type and ordinal come from the device, not from the adapter's table entry, so they must
    // be written after the structure copy.
    caps->DeviceType = m_state.type;
    caps->AdapterOrdinal = m_state.adapter;
    return call.Done(D3D_OK);
  }

  HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE *mode) override {
    RecLock lock;
    RecCall call("GetDisplayMode");
    call.U(swapChain);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Only swap chain 0 exists.
    if (swapChain || !mode)
      return call.Done(D3DERR_INVALIDCALL);
    const D3DPRESENT_PARAMETERS &p = m_state.params;
    // A windowed device leaves the desktop mode alone and reports it. A full-screen device sets
    // the mode, so its own size, refresh rate and format are reported.
    if (p.Windowed)
      *mode = Adapter().desktop;
    else
      *mode = {p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz,
               p.BackBufferFormat};
    return call.Done(D3D_OK);
  }

  // The checks run in a fixed order, and Build is reached only when all have passed, so a refused
  // reset leaves bindings, surfaces and states as they were. A successful one drops every binding,
  // restores the defaults and clears the loss.
  HRESULT Reset(D3DPRESENT_PARAMETERS *params) override {
    RecLock lock;
    RecCall call("Reset");
    // Parameters are recorded only when given; with null the call is logged without arguments and
    // refused further down.
    if (params)
      call.U(params->BackBufferWidth).U(params->BackBufferHeight).U(params->BackBufferFormat)
          .I(params->Windowed).U(params->AutoDepthStencilFormat).U(params->MultiSampleType);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // A lost device cannot be reset until the loss state moves on to RESETTABLE, so this is
    // checked before the arguments.
    if (m_state.loss == D3DREC_LOSS_LOST)
      return call.Done(D3DERR_DEVICELOST);
    if (!params || m_state.inScene)
      return call.Done(D3DERR_INVALIDCALL);
    // A reset with default-pool resources alive fails, and leaves the
    // device needing a reset, as the runtime does.
    if (!ResetAllowed()) {
      m_state.loss = D3DREC_LOSS_RESETTABLE;
      return call.Done(D3DERR_INVALIDCALL);
    }
    // Must come before Build, which releases the old surfaces first and has no way to return an
    // error. Failing here leaves the loss state unchanged.
    if (params->EnableAutoDepthStencil &&
        !Contains(Adapter().depthFormats, params->AutoDepthStencilFormat))
      return call.Done(D3DERR_NOTAVAILABLE);
    Build(*params);
    m_state.loss = D3DREC_LOSS_NONE;
    m_state.resets++;
    return call.Done(D3D_OK);
  }

  HRESULT Present(const WinRect *source, const WinRect *dest, HWND destWindow,
                  const void *dirtyRegion) override {
    RecLock lock;
    RecCall call("Present");
    call.Rect(source).Rect(dest).U(destWindow).U(dirtyRegion ? 1 : 0);
    if (HRESULT hr = call.Scripted()) {
      // A scripted device loss also changes the device's state. It goes straight to RESETTABLE, so
      // the next TestCooperativeLevel asks for a reset and Reset is not turned away as still lost.
      if (hr == D3DERR_DEVICELOST)
        m_state.loss = D3DREC_LOSS_RESETTABLE;
      return call.Done(hr);
    }
    // Both loss states answer DEVICELOST here. The difference between waiting and resetting is
    // told only by TestCooperativeLevel.
    if (m_state.loss != D3DREC_LOSS_NONE)
      return call.Done(D3DERR_DEVICELOST);
    if (m_state.inScene)
      return call.Done(D3DERR_INVALIDCALL);
    // Counts successful presents only; scripted, lost and mid-scene calls return earlier.
    m_state.presents++;
    return call.Done(D3D_OK);
  }

  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9 **surface) override {
    RecLock lock;
    RecCall call("GetBackBuffer");
    call.U(swapChain).U(index).U(type);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Just the first buffer of the first swap chain can be fetched, even when BackBufferCount
    // asked for more, as Build makes a single surface.
    if (swapChain || index || type != D3DBACKBUFFER_TYPE_MONO || !surface)
      return call.Done(D3DERR_INVALIDCALL);
    // The caller gets its own reference and must release it before calling Reset, or ResetAllowed
    // finds one holder too many.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return call.Done(D3D_OK, m_backBuffer);
  }

  // Any nonzero value is stored as 1. Switching the mode off needs no lockable buffer.
  HRESULT SetDialogBoxMode(int32_t enable) override {
    RecLock lock;
    RecCall call("SetDialogBoxMode");
    call.I(enable);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Dialogs over a full-screen device need a lockable back buffer.
    if (enable && !(m_state.params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
      return call.Done(D3DERR_INVALIDCALL);
    m_state.dialogBoxMode = enable ? 1 : 0;
    return call.Done(D3D_OK);
  }

  void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP *ramp) override {
    RecLock lock;
    // The method returns nothing, so the call is recorded as a whole in one statement, with no
    // scripted result. A wrong swap chain or a null ramp is ignored without an error.
    RecCall("SetGammaRamp").U(swapChain).U(flags).Done();
    if (!swapChain && ramp)
      m_state.gammaRamp = *ramp;
  }

  void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP *ramp) override {
    RecLock lock;
    RecCall("GetGammaRamp").U(swapChain).Done();
    // On a wrong swap chain the caller's ramp is left untouched.
    if (!swapChain && ramp)
      *ramp = m_state.gammaRamp;
  }

  // -------------------------------------------------------------------------
  // Resource creation

  bool TextureArgs(uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
    const D3dRecAdapter &a = Adapter();
    // Render targets are settled here alone: default pool and a format from the adapter's target
    // list. The texture list and the size check below do not apply to them.
    if (usage & D3DUSAGE_RENDERTARGET)
      return pool == D3DPOOL_DEFAULT && Contains(a.renderTargetFormats, format);
    // The runtime does not allow managed resources to be dynamic; the buffer methods below make
    // the same check.
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC))
      return false;
    // The format must be listed by the adapter and also have a known, nonzero size per pixel.
    return Contains(a.textureFormats, format) && RecBitsPerPixel(format);
  }

  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **texture,
                        HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateTexture");
    call.U(width).U(height).U(levels).U(usage).U(format).U(pool);
    // The output is cleared before anything can fail, so a caller that ignores the result sees
    // null and not a stale pointer. The other creation methods do the same.
    if (texture)
      *texture = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Shared handles are refused, so that argument must be null.
    if (!texture || shared || !width || !height || !TextureArgs(usage, format, pool))
      return call.Done(D3DERR_INVALIDCALL);
    *texture = new RecTexture(Id(), width, height, levels, usage, format, pool);
    // No AddRef is needed: the reference from construction passes to the caller.
    return call.Done(D3D_OK, *texture);
  }

  HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DCubeTexture9 **texture,
                            HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateCubeTexture");
    call.U(edge).U(levels).U(usage).U(format).U(pool);
    if (texture)
      *texture = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Besides the ordinary texture checks, the adapter must report cube map support. This lets an
    // adapter entry without that capability exercise the caller's fallback.
    if (!texture || shared || !edge || !TextureArgs(usage, format, pool) ||
        !(Adapter().caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
      return call.Done(D3DERR_INVALIDCALL);
    *texture = new RecCube(Id(), edge, levels, usage, format, pool);
    return call.Done(D3D_OK, *texture);
  }

  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9 **buffer, HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateVertexBuffer");
    call.U(length).U(usage).U(fvf).U(pool);
    if (buffer)
      *buffer = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // A zero length is refused, as is a managed dynamic buffer. The vertex format word is recorded
    // and passed on without being checked.
    if (!buffer || shared || !length || (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)))
      return call.Done(D3DERR_INVALIDCALL);
    *buffer = new RecVertexBuffer(Id(), length, usage, fvf, pool);
    return call.Done(D3D_OK, *buffer);
  }

  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9 **buffer, HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateIndexBuffer");
    call.U(length).U(usage).U(format).U(pool);
    if (buffer)
      *buffer = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Only the two index formats get through. DrawIndexedPrimitive depends on this, as it takes
    // any format other than INDEX32 to be two bytes wide.
    if (!buffer || shared || !length ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)))
      return call.Done(D3DERR_INVALIDCALL);
    *buffer = new RecIndexBuffer(Id(), length, usage, format, pool);
    return call.Done(D3D_OK, *buffer);
  }

  HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                             D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                             int32_t lockable, IDirect3DSurface9 **surface,
                             HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateRenderTarget");
    call.U(width).U(height).U(format).U(multiSample).U(quality).I(lockable);
    if (surface)
      *surface = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The format must be on the adapter's target list; the multisample type and quality are
    // recorded and stored but not checked.
    if (!surface || shared || !width || !height ||
        !Contains(Adapter().renderTargetFormats, format))
      return call.Done(D3DERR_INVALIDCALL);
    *surface = new RecSurface(Id(), REC_SURFACE_RENDER_TARGET, width, height, format,
                              D3DPOOL_DEFAULT, multiSample, quality, lockable);
    return call.Done(D3D_OK, *surface);
  }

  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
                                    int32_t discard, IDirect3DSurface9 **surface,
                                    HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateDepthStencilSurface");
    call.U(width).U(height).U(format).U(multiSample).U(quality).I(discard);
    if (surface)
      *surface = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The discard flag is recorded only. Whether the surface can be locked follows from the
    // format: D16_LOCKABLE can, the other depth formats cannot.
    if (!surface || shared || !width || !height || !Contains(Adapter().depthFormats, format))
      return call.Done(D3DERR_INVALIDCALL);
    *surface = new RecSurface(Id(), REC_SURFACE_DEPTH, width, height, format, D3DPOOL_DEFAULT,
                              multiSample, quality, format == D3DFMT_D16_LOCKABLE);
    return call.Done(D3D_OK, *surface);
  }

  HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DSurface9 **surface,
                                      HANDLE *shared) override {
    RecLock lock;
    RecCall call("CreateOffscreenPlainSurface");
    call.U(width).U(height).U(format).U(pool);
    if (surface)
      *surface = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // No adapter list is consulted for plain surfaces: any format with a known size will do. They
    // are made without multisampling and lockable.
    if (!surface || shared || !width || !height || pool == D3DPOOL_MANAGED ||
        !RecBitsPerPixel(format))
      return call.Done(D3DERR_INVALIDCALL);
    *surface = new RecSurface(Id(), REC_SURFACE_PLAIN, width, height, format, pool,
                              D3DMULTISAMPLE_NONE, 0, true);
    return call.Done(D3D_OK, *surface);
  }

  // -------------------------------------------------------------------------
  // Copies

  HRESULT UpdateTexture(IDirect3DBaseTexture9 *source, IDirect3DBaseTexture9 *dest) override {
    RecLock lock;
    RecCall call("UpdateTexture");
    call.Obj(source).Obj(dest);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    RecTexStore *from = RecTexStoreOf(source);
    RecTexStore *to = RecTexStoreOf(dest);
    // System memory to the default pool, same kind and format, and the
    // destination's levels found at the top of the source's chain.
    if (!from || !to || from->m_pool != D3DPOOL_SYSTEMMEM || to->m_pool != D3DPOOL_DEFAULT ||
        from->m_faces != to->m_faces || from->m_format != to->m_format ||
        from->m_levelCount < to->m_levelCount)
      return call.Done(D3DERR_INVALIDCALL);
    // All sizes are compared before any level is written, so a mismatch leaves the destination
    // untouched. Levels are matched by number from the top: a 256-wide source does not fit a
    // 128-wide destination, even though its level 1 is 128 wide.
    for (uint32_t f = 0; f < to->m_faces; f++)
      for (uint32_t i = 0; i < to->m_levelCount; i++)
        if (from->Level(f, i)->width != to->Level(f, i)->width ||
            from->Level(f, i)->height != to->Level(f, i)->height)
          return call.Done(D3DERR_INVALIDCALL);
    // The loops run over the destination's levels. A source with 9 levels may fill a destination
    // with 3, and its last 6 are ignored.
    for (uint32_t f = 0; f < to->m_faces; f++)
      for (uint32_t i = 0; i < to->m_levelCount; i++)
        to->Level(f, i)->bits = from->Level(f, i)->bits;
    return call.Done(D3D_OK);
  }

  HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget,
                              IDirect3DSurface9 *dest) override {
    RecLock lock;
    RecCall call("GetRenderTargetData");
    call.Obj(renderTarget).Obj(dest);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // A null pointer stays null through static_cast, so the null checks after the casts still
    // work.
    RecSurface *from = static_cast<RecSurface *>(renderTarget);
    RecSurface *to = static_cast<RecSurface *>(dest);
    // The read-back copies without converting, so format and size must match exactly, a
    // multisampled source is refused, and the destination must be in system memory.
    if (!from || !to || !from->IsRenderTarget() ||
        from->m_desc.MultiSampleType != D3DMULTISAMPLE_NONE ||
        to->m_desc.Pool != D3DPOOL_SYSTEMMEM || from->m_desc.Format != to->m_desc.Format ||
        from->m_desc.Width != to->m_desc.Width || from->m_desc.Height != to->m_desc.Height)
      return call.Done(D3DERR_INVALIDCALL);
    to->Memory()->bits = from->Memory()->bits;
    return call.Done(D3D_OK);
  }

  HRESULT StretchRect(IDirect3DSurface9 *source, const WinRect *sourceRect,
                      IDirect3DSurface9 *dest, const WinRect *destRect,
                      D3DTEXTUREFILTERTYPE filter) override {
    RecLock lock;
    RecCall call("StretchRect");
    call.Obj(source).Rect(sourceRect).Obj(dest).Rect(destRect).U(filter);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    RecSurface *from = static_cast<RecSurface *>(source);
    RecSurface *to = static_cast<RecSurface *>(dest);
    // The source must be in the default pool, the destination must be a render target, and no
    // scene may be open.
    if (!from || !to || !to->IsRenderTarget() || from->m_desc.Pool != D3DPOOL_DEFAULT ||
        m_state.inScene)
      return call.Done(D3DERR_INVALIDCALL);
    // Whole surfaces of one size and format are copied; a scaled copy is
    // only recorded, as nothing is drawn.
    if (!sourceRect && !destRect && from->m_desc.Format == to->m_desc.Format &&
        from->m_desc.Width == to->m_desc.Width && from->m_desc.Height == to->m_desc.Height)
      to->Memory()->bits = from->Memory()->bits;
    return call.Done(D3D_OK);
  }

  // -------------------------------------------------------------------------
  // Targets and scenes

  HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9 *surface) override {
    RecLock lock;
    RecCall call("SetRenderTarget");
    call.U(index).Obj(surface);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    RecSurface *target = static_cast<RecSurface *>(surface);
    // Only target 0 can be set, and it cannot be null, so once Build has run the device keeps a
    // render target until it is torn down or rebuilt.
    if (index || !target || !target->IsRenderTarget())
      return call.Done(D3DERR_INVALIDCALL);
    // Replacing the back buffer as target drops only the binding's hold; m_backBuffer keeps the
    // surface alive.
    RecHold(m_renderTarget, target);
    // A new target resets the viewport to the whole of it.
    m_state.viewport = {0, 0, target->m_desc.Width, target->m_desc.Height, 0.0f, 1.0f};
    return call.Done(D3D_OK);
  }

  HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) override {
    RecLock lock;
    RecCall call("SetDepthStencilSurface");
    call.Obj(surface);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    RecSurface *depth = static_cast<RecSurface *>(surface);
    // Null is accepted and unbinds the depth surface. Clear then refuses the depth and stencil
    // flags.
    if (depth && depth->m_kind != REC_SURFACE_DEPTH)
      return call.Done(D3DERR_INVALIDCALL);
    RecHold(m_depthStencil, depth);
    return call.Done(D3D_OK);
  }

  HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) override {
    RecLock lock;
    RecCall call("GetDepthStencilSurface");
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (!surface)
      return call.Done(D3DERR_INVALIDCALL);
    *surface = m_depthStencil;
    // With nothing bound the caller gets a null pointer along with NOTFOUND, so the pointer is
    // written before this test.
    if (!m_depthStencil)
      return call.Done(D3DERR_NOTFOUND);
    // The caller owns this extra reference. For the automatic depth surface it would block a Reset
    // until released.
    m_depthStencil->AddRef();
    return call.Done(D3D_OK, m_depthStencil);
  }

  HRESULT BeginScene() override {
    RecLock lock;
    RecCall call("BeginScene");
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Scenes do not nest. The flag set below is what permits the draw methods, and what makes
    // Present, Reset and StretchRect refuse.
    if (m_state.inScene)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.inScene = true;
    return call.Done(D3D_OK);
  }

  HRESULT EndScene() override {
    RecLock lock;
    RecCall call("EndScene");
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (!m_state.inScene)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.inScene = false;
    return call.Done(D3D_OK);
  }

  HRESULT Clear(uint32_t count, const D3DRECT *rects, uint32_t flags, D3DCOLOR color, float z,
                uint32_t stencil) override {
    RecLock lock;
    RecCall call("Clear");
    call.U(count).U(rects ? 1 : 0).U(flags).U(color).F(z).U(stencil);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Stencil can be cleared only in a depth format that has stencil bits. With D3DFMT_D16 bound,
    // for example, the stencil flag fails while the depth flag passes.
    bool stencilPart = m_depthStencil && (m_depthStencil->m_desc.Format == D3DFMT_D24S8 ||
                                          m_depthStencil->m_desc.Format == D3DFMT_D15S1 ||
                                          m_depthStencil->m_desc.Format == D3DFMT_D24X4S4);
    // A count without rectangles is refused. So is asking for depth with no depth surface bound.
    if ((count && !rects) || ((flags & D3DCLEAR_ZBUFFER) && !m_depthStencil) ||
        ((flags & D3DCLEAR_STENCIL) && !stencilPart))
      return call.Done(D3DERR_INVALIDCALL);
    // A whole 32-bit target takes the colour, so that a read-back shows it.
    RecLevel *target = m_renderTarget ? m_renderTarget->Memory() : nullptr;
    // A clear limited to rectangles is recorded but leaves the pixels alone, as does one on a
    // target that is not 32 bits per pixel. Depth and stencil values are recorded only.
    if ((flags & D3DCLEAR_TARGET) && !count && target &&
        RecBitsPerPixel(m_renderTarget->m_desc.Format) == 32) {
      for (uint32_t y = 0; y < target->height; y++) {
        // Rows are pitch bytes apart, so the row start is computed from the pitch and not from
        // width times 4.
        uint8_t *row = target->bits.data() + size_t(y) * size_t(target->pitch);
        for (uint32_t x = 0; x < target->width; x++)
          memcpy(row + x * 4, &color, 4);
      }
    }
    return call.Done(D3D_OK);
  }

  HRESULT SetViewport(const D3DVIEWPORT9 *viewport) override {
    RecLock lock;
    RecCall call("SetViewport");
    if (viewport)
      call.U(viewport->X).U(viewport->Y).U(viewport->Width).U(viewport->Height)
          .F(viewport->MinZ).F(viewport->MaxZ);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The viewport must lie inside the render target.
    if (!viewport || !m_renderTarget ||
        uint64_t(viewport->X) + viewport->Width > m_renderTarget->m_desc.Width ||
        uint64_t(viewport->Y) + viewport->Height > m_renderTarget->m_desc.Height)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.viewport = *viewport;
    return call.Done(D3D_OK);
  }

  HRESULT SetMaterial(const D3DMATERIAL9 *material) override {
    RecLock lock;
    RecCall call("SetMaterial");
    if (material)
      call.Floats(&material->Diffuse.r, 17);
    // The 17 floats recorded above are the whole material: four colours of four components,
    // starting at Diffuse, and then the power.
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (!material)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.material = *material;
    return call.Done(D3D_OK);
  }

  HRESULT SetClipPlane(uint32_t index, const float *plane) override {
    RecLock lock;
    RecCall call("SetClipPlane");
    call.U(index).Floats(plane, 4);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Two limits apply: what the adapter reports and what m_state has room for. The second
    // protects the array if an adapter entry reports more planes.
    if (!plane || index >= Adapter().caps.MaxUserClipPlanes || index >= D3DREC_CLIP_PLANES)
      return call.Done(D3DERR_INVALIDCALL);
    memcpy(m_state.clipPlanes[index], plane, sizeof m_state.clipPlanes[index]);
    return call.Done(D3D_OK);
  }

  // -------------------------------------------------------------------------
  // States

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override {
    RecLock lock;
    RecCall call("SetRenderState");
    call.U(state).U(value);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Only the state number is checked, since it indexes the array. The value is stored as given,
    // even one the runtime has no meaning for.
    if (state >= D3DRS_COUNT)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.renderStates[state] = value;
    return call.Done(D3D_OK);
  }

  HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9 *texture) override {
    RecLock lock;
    RecCall call("SetTexture");
    call.U(stage).Obj(texture);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (stage >= D3DREC_MAX_SAMPLERS)
      return call.Done(D3DERR_INVALIDCALL);
    // Null unbinds the stage. A default-pool texture must be both unbound and released by the
    // caller before a Reset can succeed.
    RecHold(m_textures[stage], texture);
    return call.Done(D3D_OK);
  }

  HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state,
                               uint32_t value) override {
    RecLock lock;
    RecCall call("SetTextureStageState");
    call.U(stage).U(state).U(value);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Stages and samplers have separate limits, so a number that SetTexture accepts may be refused
    // here.
    if (stage >= D3DREC_MAX_STAGES || state >= D3DTSS_COUNT)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.stageStates[stage][state] = value;
    return call.Done(D3D_OK);
  }

  HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state, uint32_t value) override {
    RecLock lock;
    RecCall call("SetSamplerState");
    call.U(sampler).U(state).U(value);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (sampler >= D3DREC_MAX_SAMPLERS || state >= D3DSAMP_COUNT)
      return call.Done(D3DERR_INVALIDCALL);
    m_state.samplerStates[sampler][state] = value;
    return call.Done(D3D_OK);
  }

  // -------------------------------------------------------------------------
  // Drawing: arguments are checked against what is bound, then recorded.

  bool VertexInputSet() const { return m_declaration || m_state.fvf || m_vertexShader; }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                        uint32_t primitiveCount) override {
    RecLock lock;
    RecCall call("DrawPrimitive");
    call.U(type).U(startVertex).U(primitiveCount);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    uint64_t vertices = VertexCount(type, primitiveCount);
    // A vertex layout can come from a declaration, a format word or a vertex shader, and one of
    // them is enough. A zero stride is caught here, not in SetStreamSource.
    if (!m_state.inScene || !vertices || !m_stream || !m_state.streamStride || !VertexInputSet())
      return call.Done(D3DERR_INVALIDCALL);
    // The first byte past the last vertex read. With offset 0, start 4, two list triangles and a
    // stride of 32 it is (4 + 6) * 32 = 320, so a 320-byte buffer just passes. The stream is known
    // to be a RecVertexBuffer, as the cast requires buffers made by this device.
    uint64_t end = m_state.streamOffset + (uint64_t(startVertex) + vertices) * m_state.streamStride;
    if (end > static_cast<RecVertexBuffer *>(m_stream)->m_bits.size())
      return call.Done(D3DERR_INVALIDCALL);
    return call.Done(D3D_OK);
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex,
                               uint32_t primitiveCount) override {
    RecLock lock;
    RecCall call("DrawIndexedPrimitive");
    call.U(type).I(baseVertex).U(minIndex).U(vertexCount).U(startIndex).U(primitiveCount);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The count helper gives the number of indices here, as an indexed draw reads one index where
    // a plain draw reads one vertex.
    uint64_t indices = VertexCount(type, primitiveCount);
    // A negative base is refused before the sum below casts it to unsigned, where it would become
    // a huge value.
    if (!m_state.inScene || !indices || !m_stream || !m_state.streamStride || !m_indices ||
        !VertexInputSet() || baseVertex < 0)
      return call.Done(D3DERR_INVALIDCALL);
    RecIndexBuffer *ib = static_cast<RecIndexBuffer *>(m_indices);
    uint32_t indexBytes = ib->m_format == D3DFMT_INDEX32 ? 4 : 2;
    // The vertex range is taken from the caller's minIndex and vertexCount; the indices themselves
    // are not read. Base 10, minimum 0, 4 vertices and a stride of 32 need 448 bytes.
    uint64_t vertexEnd = m_state.streamOffset +
                         (uint64_t(baseVertex) + minIndex + vertexCount) * m_state.streamStride;
    // Index range in bytes: starting at index 6, two list triangles of 16-bit indices need (6 + 6)
    // * 2 = 24 bytes.
    if ((uint64_t(startIndex) + indices) * indexBytes > ib->m_bits.size() ||
        vertexEnd > static_cast<RecVertexBuffer *>(m_stream)->m_bits.size())
      return call.Done(D3DERR_INVALIDCALL);
    return call.Done(D3D_OK);
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void *vertices,
                          uint32_t stride) override {
    RecLock lock;
    RecCall call("DrawPrimitiveUP");
    call.U(type).U(primitiveCount).U(stride);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The memory comes with no length, so only its presence and the stride can be checked.
    if (!m_state.inScene || !VertexCount(type, primitiveCount) || !vertices || !stride ||
        !VertexInputSet())
      return call.Done(D3DERR_INVALIDCALL);
    // Drawing from user memory leaves stream 0 and the indices unset.
    RecHold(m_stream, static_cast<IDirect3DVertexBuffer9 *>(nullptr));
    RecHold(m_indices, static_cast<IDirect3DIndexBuffer9 *>(nullptr));
    // Cleared together with the stream, as SetStreamSource does for a null buffer. A following
    // DrawPrimitive fails until a stream is set again.
    m_state.streamOffset = m_state.streamStride = 0;
    return call.Done(D3D_OK);
  }

  // -------------------------------------------------------------------------
  // Vertex input and shaders

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                  IDirect3DVertexDeclaration9 **declaration) override {
    RecLock lock;
    RecCall call("CreateVertexDeclaration");
    // At most 64 elements and the end marker.
    uint32_t count = 0;
    // Stops at the end marker or at 65, so at most entries 0 to 64 are read. A marker in entry 64
    // gives a count of 64 and is accepted; no marker by then gives 65, which is refused below.
    while (elements && count <= 64 && elements[count].Stream != 0xFF)
      count++;
    if (elements && count <= 64) {
      // Each element becomes stream, offset, type, method, usage and usage index. One element at
      // offset 12 might read {{0 12 2 0 3 0}}. A list that is null or too long is not written out.
      std::string text = "{";
      for (uint32_t i = 0; i < count; i++) {
        const D3DVERTEXELEMENT9 &e = elements[i];
        text += (i ? ", {" : "{") + std::to_string(e.Stream) + " " + std::to_string(e.Offset) +
                " " + std::to_string(e.Type) + " " + std::to_string(e.Method) + " " +
                std::to_string(e.Usage) + " " + std::to_string(e.UsageIndex) + "}";
      }
      call.Raw(text + "}");
    }
    if (declaration)
      *declaration = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    if (!elements || !declaration || count > 64)
      return call.Done(D3DERR_INVALIDCALL);
    *declaration = new RecDeclaration(Id(), elements, count + 1);
    return call.Done(D3D_OK, *declaration);
  }

  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) override {
    RecLock lock;
    RecCall call("SetVertexDeclaration");
    call.Obj(declaration);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // A declaration replaces the vertex format word, and the other way round.
    RecHold(m_declaration, declaration);
    // Clearing the word keeps at most one of the two layouts in force, even when the declaration
    // given is null.
    m_state.fvf = 0;
    return call.Done(D3D_OK);
  }

  HRESULT SetFVF(uint32_t fvf) override {
    RecLock lock;
    RecCall call("SetFVF");
    call.U(fvf);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The reverse of SetVertexDeclaration. SetFVF(0) therefore leaves neither layout set, and
    // draws then need a vertex shader.
    RecHold(m_declaration, static_cast<IDirect3DVertexDeclaration9 *>(nullptr));
    m_state.fvf = fvf;
    return call.Done(D3D_OK);
  }

  // Shared by both shader kinds. It takes no lock itself, so the caller must already hold it.
  template <class Shader, class Interface>
  HRESULT CreateShader(const char *method, uint32_t versionHigh, uint32_t maxVersion,
                       const uint32_t *tokens, Interface **shader) {
    RecCall call(method);
    uint32_t count = tokens ? RecShaderLength(tokens) : 0;
    call.U(count);
    if (shader)
      *shader = nullptr;
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The zero count is tested before tokens[0] is read, which also covers null tokens, since they
    // give a count of 0. The high word tells the shader kind and the low word its version:
    // 0xFFFE0200 is vertex shader 2.0, accepted when the adapter's limit is 0xFFFE0300.
    if (!shader || !count || (tokens[0] >> 16) != versionHigh ||
        (tokens[0] & 0xFFFF) > (maxVersion & 0xFFFF))
      return call.Done(D3DERR_INVALIDCALL);
    // Only vertex shaders get this further check, and its own error code is passed on to the
    // caller.
    if (versionHigh == 0xFFFE) {
      HRESULT check = RecCheckShader(tokens, count);
      if (FAILED(check))
        return call.Done(check);
    }
    *shader = new Shader(Id(), tokens, count);
    return call.Done(D3D_OK, *shader);
  }

  HRESULT CreateVertexShader(const uint32_t *tokens, IDirect3DVertexShader9 **shader) override {
    RecLock lock;
    return CreateShader<RecVertexShader>("CreateVertexShader", 0xFFFE,
                                         Adapter().caps.VertexShaderVersion, tokens, shader);
  }

  HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override {
    RecLock lock;
    RecCall call("SetVertexShader");
    call.Obj(shader);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Null unbinds the shader, after which draws depend on a declaration or a format word.
    RecHold(m_vertexShader, shader);
    return call.Done(D3D_OK);
  }

  // Shared by both constant setters, which must hold the lock. Registers have four floats each, so
  // start 10 with count 4 records 16 floats and copies 64 bytes into registers 10 to 13.
  HRESULT SetConstants(const char *method, float (*store)[4], uint32_t limit, uint32_t start,
                       const float *data, uint32_t count) {
    RecCall call(method);
    call.U(start).Floats(data, data ? count * 4 : 0);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The 64-bit sum stops a large start from wrapping past the limit. The whole range must fit;
    // nothing is written in part.
    if (!data || uint64_t(start) + count > limit)
      return call.Done(D3DERR_INVALIDCALL);
    memcpy(store[start], data, size_t(count) * 16);
    return call.Done(D3D_OK);
  }

  HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float *data,
                                   uint32_t vector4Count) override {
    RecLock lock;
    // The adapter's figure is cut to the size of the array in m_state, as SetConstants trusts the
    // limit it is given.
    uint32_t limit = Adapter().caps.MaxVertexShaderConst;
    if (limit > D3DREC_VS_CONSTANTS)
      limit = D3DREC_VS_CONSTANTS;
    return SetConstants("SetVertexShaderConstantF", m_state.vsConstants, limit, startRegister,
                        data, vector4Count);
  }

  HRESULT CreatePixelShader(const uint32_t *tokens, IDirect3DPixelShader9 **shader) override {
    RecLock lock;
    return CreateShader<RecPixelShader>("CreatePixelShader", 0xFFFF,
                                        Adapter().caps.PixelShaderVersion, tokens, shader);
  }

  HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override {
    RecLock lock;
    RecCall call("SetPixelShader");
    call.Obj(shader);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    RecHold(m_pixelShader, shader);
    return call.Done(D3D_OK);
  }

  HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float *data,
                                  uint32_t vector4Count) override {
    RecLock lock;
    // The pixel shader limit is the fixed array size and does not depend on the adapter.
    return SetConstants("SetPixelShaderConstantF", m_state.psConstants, D3DREC_PS_CONSTANTS,
                        startRegister, data, vector4Count);
  }

  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9 *buffer, uint32_t offset,
                          uint32_t stride) override {
    RecLock lock;
    RecCall call("SetStreamSource");
    call.U(stream).Obj(buffer).U(offset).U(stride);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // The renderer feeds one stream.
    if (stream)
      return call.Done(D3DERR_INVALIDCALL);
    RecHold(m_stream, buffer);
    // Without a buffer the offset and stride mean nothing and are zeroed, so GetState does not
    // show leftovers from the last stream.
    m_state.streamOffset = buffer ? offset : 0;
    m_state.streamStride = buffer ? stride : 0;
    return call.Done(D3D_OK);
  }

  HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) override {
    RecLock lock;
    RecCall call("SetIndices");
    call.Obj(buffer);
    if (HRESULT hr = call.Scripted())
      return call.Done(hr);
    // Null unbinds the indices, and DrawIndexedPrimitive is refused until a buffer is set again.
    RecHold(m_indices, buffer);
    return call.Done(D3D_OK);
  }

private:
  // A linear search; an empty list contains nothing, so an adapter with no depth formats refuses
  // every depth surface.
  template <class T>
  static bool Contains(const std::vector<T> &list, T value) {
    for (const T &item : list)
      if (item == value)
        return true;
    return false;
  }

  // Its identifier fields for bound objects stay unset here; read them from a GetState copy.
  D3dRecState m_state;
  // These raw pointers are changed through RecHold, which keeps the reference counts right. A
  // plain assignment would upset them, except for a newly made surface whose first reference the
  // member takes over.
  IDirect3DBaseTexture9 *m_textures[D3DREC_MAX_SAMPLERS] = {};
  IDirect3DVertexBuffer9 *m_stream = nullptr;
  IDirect3DIndexBuffer9 *m_indices = nullptr;
  IDirect3DVertexDeclaration9 *m_declaration = nullptr;
  IDirect3DVertexShader9 *m_vertexShader = nullptr;
  IDirect3DPixelShader9 *m_pixelShader = nullptr;
  RecSurface *m_renderTarget = nullptr;
  RecSurface *m_depthStencil = nullptr;
  // The surfaces the device makes for itself. They are held apart from the bindings above, so they
  // survive when the caller sets another target or depth surface, and are replaced only by Build.
  RecSurface *m_backBuffer = nullptr;
  RecSurface *m_autoDepth = nullptr;
};

IDirect3DDevice9 *RecDeviceCreate(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviorFlags,
                                  const D3DPRESENT_PARAMETERS &params) {
  // The caller owns the first reference. The parameters are not checked here, and neither is the
  // adapter index.
  return new RecDevice(adapter, type, behaviorFlags, params);
}

RecDevice *RecDeviceOf(IDirect3DDevice9 *device) {
  // The kind is tested before the downcast, so an object of another kind gives null and not a
  // wrongly typed pointer.
  return RecIsKind(device, REC_KIND_DEVICE) ? static_cast<RecDevice *>(device) : nullptr;
}

// These two functions let code that sees only a RecDevice pointer reach the class defined in this
// file. The device must not be null.
void RecDeviceGetState(RecDevice *device, D3dRecState *state) { device->GetState(state); }

void RecDeviceSetLoss(RecDevice *device, D3DREC_LOSS loss) { device->SetLoss(loss); }
