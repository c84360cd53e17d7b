// Shared parts of the recording device: the one lock, the object registry,
// the call log writer and the resource classes the device hands out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/critsect.h"
#include "platform/d3d9/d3d9rec.h"

extern constinit CCritSect g_recLock;

class RecLock {
public:
  RecLock() { g_recLock.Enter(); }
  ~RecLock() { g_recLock.Leave(); }
  RecLock(const RecLock &) = delete;
  RecLock &operator=(const RecLock &) = delete;
};

// ---------------------------------------------------------------------------
// Registry and configuration. Lock held.

enum REC_KIND : uint32_t {
  REC_KIND_DIRECT3D,
  REC_KIND_DEVICE,
  REC_KIND_TEXTURE,
  REC_KIND_CUBE,
  REC_KIND_SURFACE,
  REC_KIND_VERTEX_BUFFER,
  REC_KIND_INDEX_BUFFER,
  REC_KIND_DECLARATION,
  REC_KIND_VERTEX_SHADER,
  REC_KIND_PIXEL_SHADER,
};

// Registers a new object and gives its log id.
uint32_t RecRegister(ID3D9Unknown *object, REC_KIND kind, uint32_t device, D3DPOOL pool);
void RecUnregister(ID3D9Unknown *object);
uint32_t RecIdOf(ID3D9Unknown *object);
bool RecIsKind(ID3D9Unknown *object, REC_KIND kind);
// Objects of the device in the default pool that a reset would lose, less
// the given number held by the device itself.
uint32_t RecDefaultPoolObjects(uint32_t device);

const std::vector<D3dRecAdapter> &RecAdapters();
HRESULT RecCheckShader(const uint32_t *tokens, uint32_t count);

// ---------------------------------------------------------------------------
// Counting every object shares. The last Release frees under the lock.

template <class I>
class RecObject : public I {
public:
  uint32_t AddRef() override {
    RecLock lock;
    return ++m_refs;
  }
  uint32_t Release() override {
    RecLock lock;
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  uint32_t Id() const { return m_id; }

protected:
  RecObject(REC_KIND kind, uint32_t device, D3DPOOL pool) {
    m_id = RecRegister(this, kind, device, pool);
  }
  ~RecObject() override { RecUnregister(this); }

  uint32_t m_refs = 1;
  uint32_t m_id = 0;
};

// Takes a counted reference into a slot, releasing what it held.
template <class T>
void RecHold(T *&slot, T *object) {
  if (object)
    object->AddRef();
  if (slot)
    slot->Release();
  slot = object;
}

// ---------------------------------------------------------------------------
// The call log. A call is written when Done is called, with its result.

class RecCall {
public:
  explicit RecCall(const char *method);
  RecCall &U(uint64_t value);
  RecCall &I(int64_t value);
  RecCall &F(double value);
  RecCall &Obj(ID3D9Unknown *object);
  RecCall &Rect(const WinRect *rect);
  RecCall &Floats(const float *values, uint32_t count);
  RecCall &Raw(const std::string &text);
  // The scripted result for this call, D3D_OK when none is due.
  HRESULT Scripted();
  // Writes the entry; made names the object the call made.
  HRESULT Done(HRESULT result, ID3D9Unknown *made = nullptr);
  void Done();  // for calls without a result

private:
  void Separate();
  const char *m_method;
  std::string m_text;
  bool m_first = true;
};

// ---------------------------------------------------------------------------
// Pixel memory

// Bits per pixel of a format; 0 for formats a resource cannot hold.
uint32_t RecBitsPerPixel(D3DFORMAT format);
bool RecIsBlockFormat(D3DFORMAT format);

struct RecLevel {
  uint32_t width = 0, height = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> bits;
  bool locked = false;
};
void RecLevelInit(RecLevel *level, D3DFORMAT format, uint32_t width, uint32_t height);
// The address of rect (null: whole level) inside the level; false when the
// rectangle is empty or outside it.
bool RecLevelAddress(RecLevel *level, D3DFORMAT format, const WinRect *rect, void **bits);

// ---------------------------------------------------------------------------
// Resources

class RecSurface;

// The levels of a 2D or cube texture and the surfaces made of them.
struct RecTexStore {
  void Init(ID3D9Unknown *owner, uint32_t faces, uint32_t width, uint32_t height,
            uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  ~RecTexStore();
  RecLevel *Level(uint32_t face, uint32_t level);  // null when out of range
  uint32_t SetLOD(uint32_t lod);
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc);
  HRESULT GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9 **surface);
  HRESULT Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
               uint32_t flags);
  HRESULT Unlock(uint32_t face, uint32_t level);
  HRESULT AddDirtyRect(const WinRect *rect);

  ID3D9Unknown *m_owner = nullptr;
  D3DFORMAT m_format = D3DFMT_UNKNOWN;
  D3DPOOL m_pool = D3DPOOL_DEFAULT;
  uint32_t m_usage = 0;
  uint32_t m_levelCount = 0;
  uint32_t m_faces = 1;
  uint32_t m_lod = 0;
  uint32_t m_priority = 0;
  std::vector<RecLevel> m_levels;        // face-major
  std::vector<RecSurface *> m_surfaces;  // not counted: each surface counts the owner
};

class RecTexture : public RecObject<IDirect3DTexture9> {
public:
  RecTexture(uint32_t device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
             D3DFORMAT format, D3DPOOL pool);

  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  uint32_t SetLOD(uint32_t lod) override;
  uint32_t GetLOD() override;
  uint32_t GetLevelCount() override;
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override;
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9 **surface) override;
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
                   uint32_t flags) override;
  HRESULT UnlockRect(uint32_t level) override;
  HRESULT AddDirtyRect(const WinRect *rect) override;

  RecTexStore m_store;
};

class RecCube : public RecObject<IDirect3DCubeTexture9> {
public:
  RecCube(uint32_t device, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
          D3DPOOL pool);

  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  uint32_t SetLOD(uint32_t lod) override;
  uint32_t GetLOD() override;
  uint32_t GetLevelCount() override;
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                            IDirect3DSurface9 **surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT *locked,
                   const WinRect *rect, uint32_t flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const WinRect *rect) override;

  RecTexStore m_store;
};

// The storage of a texture interface; null for other objects.
RecTexStore *RecTexStoreOf(IDirect3DBaseTexture9 *texture);

enum REC_SURFACE : uint32_t {
  REC_SURFACE_LEVEL,         // a texture level; memory is the texture's
  REC_SURFACE_RENDER_TARGET,
  REC_SURFACE_DEPTH,
  REC_SURFACE_PLAIN,
};

class RecSurface : public RecObject<IDirect3DSurface9> {
public:
  // A surface of its own memory.
  RecSurface(uint32_t device, REC_SURFACE kind, uint32_t width, uint32_t height,
             D3DFORMAT format, D3DPOOL pool, D3DMULTISAMPLE_TYPE multiSample, uint32_t quality,
             bool lockable);
  // A level of a texture; counts the texture as its container.
  RecSurface(RecTexStore *container, uint32_t face, uint32_t level);
  ~RecSurface() override;

  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
  HRESULT LockRect(D3DLOCKED_RECT *locked, const WinRect *rect, uint32_t flags) override;
  HRESULT UnlockRect() override;

  bool IsRenderTarget() const;
  RecLevel *Memory() { return m_level; }

  REC_SURFACE m_kind;
  D3DSURFACE_DESC m_desc;
  bool m_lockable;
  RecTexStore *m_container = nullptr;
  uint32_t m_face = 0, m_levelIndex = 0;
  RecLevel m_own;
  RecLevel *m_level;
};

class RecBuffer {
public:
  HRESULT LockMemory(ID3D9Unknown *self, uint32_t offset, uint32_t size, void **data,
                     uint32_t flags);
  HRESULT UnlockMemory(ID3D9Unknown *self);

  std::vector<uint8_t> m_bits;
  uint32_t m_usage = 0;
  D3DPOOL m_pool = D3DPOOL_DEFAULT;
  uint32_t m_locks = 0;
};

class RecVertexBuffer : public RecObject<IDirect3DVertexBuffer9>, public RecBuffer {
public:
  RecVertexBuffer(uint32_t device, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);
  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) override;
  uint32_t m_fvf;
};

class RecIndexBuffer : public RecObject<IDirect3DIndexBuffer9>, public RecBuffer {
public:
  RecIndexBuffer(uint32_t device, uint32_t length, uint32_t usage, D3DFORMAT format,
                 D3DPOOL pool);
  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) override;
  D3DFORMAT m_format;
};

class RecDeclaration : public RecObject<IDirect3DVertexDeclaration9> {
public:
  RecDeclaration(uint32_t device, const D3DVERTEXELEMENT9 *elements, uint32_t count);
  HRESULT GetDeclaration(D3DVERTEXELEMENT9 *elements, uint32_t *count) override;
  std::vector<D3DVERTEXELEMENT9> m_elements;  // with the end marker
};

template <class I, REC_KIND KIND>
class RecShader : public RecObject<I> {
public:
  RecShader(uint32_t device, const uint32_t *tokens, uint32_t count)
      : RecObject<I>(KIND, device, D3DPOOL_DEFAULT), m_tokens(tokens, tokens + count) {}
  HRESULT GetFunction(void *data, uint32_t *size) override;
  std::vector<uint32_t> m_tokens;
};
typedef RecShader<IDirect3DVertexShader9, REC_KIND_VERTEX_SHADER> RecVertexShader;
typedef RecShader<IDirect3DPixelShader9, REC_KIND_PIXEL_SHADER> RecPixelShader;

// Tokens of a shader up to and including its end token, skipping comment
// blocks; 0 when no end token comes within the limit.
uint32_t RecShaderLength(const uint32_t *tokens);

// The creation entry the library hands out.
IDirect3D9 *RecDirect3DCreate(uint32_t sdkVersion);
// The recording device behind an interface pointer; null for foreign ones.
class RecDevice;
RecDevice *RecDeviceOf(IDirect3DDevice9 *device);
void RecDeviceGetState(RecDevice *device, D3dRecState *state);
void RecDeviceSetLoss(RecDevice *device, D3DREC_LOSS loss);
IDirect3DDevice9 *RecDeviceCreate(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviorFlags,
                                  const D3DPRESENT_PARAMETERS &params);
