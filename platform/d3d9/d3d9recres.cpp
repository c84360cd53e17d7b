// The recording device's resources: textures, cube textures, surfaces,
// vertex and index buffers, vertex declarations and shaders, each holding
// its contents in plain memory.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "platform/d3d9/d3d9rec_internal.h"

// ---------------------------------------------------------------------------
// Pixel memory

uint32_t RecBitsPerPixel(D3DFORMAT format) {
  // Compressed formats report their average over a 4 x 4 block: DXT1 stores 16 texels in 8 bytes,
  // so 4 bits each, and the other DXT formats use 16 bytes, so 8 bits. A format outside the list
  // yields 0, from which RecLevelInit builds a level with pitch 0 and no bytes.
  switch (format) {
  case D3DFMT_R8G8B8: return 24;
  case D3DFMT_A8R8G8B8:
  case D3DFMT_X8R8G8B8:
  case D3DFMT_G16R16:
  case D3DFMT_V16U16:
  case D3DFMT_R32F:
  case D3DFMT_D32:
  case D3DFMT_D24S8:
  case D3DFMT_D24X8:
  case D3DFMT_D24X4S4:
  case D3DFMT_INDEX32: return 32;
  case D3DFMT_R5G6B5:
  case D3DFMT_X1R5G5B5:
  case D3DFMT_A1R5G5B5:
  case D3DFMT_A4R4G4B4:
  case D3DFMT_A8R3G3B2:
  case D3DFMT_X4R4G4B4:
  case D3DFMT_A8P8:
  case D3DFMT_A8L8:
  case D3DFMT_V8U8:
  case D3DFMT_D16_LOCKABLE:
  case D3DFMT_D15S1:
  case D3DFMT_D16:
  case D3DFMT_INDEX16: return 16;
  case D3DFMT_R3G3B2:
  case D3DFMT_A8:
  case D3DFMT_P8:
  case D3DFMT_L8:
  case D3DFMT_A4L4:
  case D3DFMT_DXT2:
  case D3DFMT_DXT3:
  case D3DFMT_DXT4:
  case D3DFMT_DXT5: return 8;
  case D3DFMT_DXT1: return 4;
  default: return 0;
  }
}

bool RecIsBlockFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

void RecLevelInit(RecLevel *level, D3DFORMAT format, uint32_t width, uint32_t height) {
  level->width = width;
  level->height = height;
  uint32_t rows = height;
  if (RecIsBlockFormat(format)) {
    // Pitch of a compressed level is one row of 4 x 4 blocks.
    uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    // Partial blocks count as whole ones. A DXT1 level 5 texels wide and 6 high needs (5 + 3) / 4
    // = 2 blocks across, a pitch of 16, and 2 rows; even a 1 x 1 level holds one full block.
    level->pitch = int32_t((width + 3) / 4 * blockBytes);
    rows = (height + 3) / 4;
  } else {
    // Each line is padded to a multiple of 4 bytes: five R8G8B8 texels take 5 * 24 / 8 = 15 bytes
    // and get a pitch of 16. Code that walks the level must step by the pitch, not by the width.
    level->pitch = int32_t((width * RecBitsPerPixel(format) / 8 + 3) & ~3u);
  }
  level->bits.assign(size_t(level->pitch) * rows, 0);
}

// Finds where a rectangle begins inside the level's bytes; the caller reaches later rows by adding
// the pitch. A null rectangle means the whole level. On failure *bits is not written, so the
// result must be tested before it is used.
bool RecLevelAddress(RecLevel *level, D3DFORMAT format, const WinRect *rect, void **bits) {
  if (!rect) {
    *bits = level->bits.data();
    return true;
  }
  // Empty and inverted rectangles fail along with those past the edge. Once left and top are known
  // to be at least 0, and right and bottom to be greater than them, the casts to unsigned cannot
  // turn a negative edge into a huge one.
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
      rect->top >= rect->bottom || uint32_t(rect->right) > level->width ||
      uint32_t(rect->bottom) > level->height)
    return false;
  size_t offset;
  if (RecIsBlockFormat(format)) {
    // Compressed rectangles start on a block.
    if ((rect->left | rect->top) & 3)
      return false;
    uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    // Here the pitch covers four texel lines, so top is divided by 4 as left is. In a DXT5 level
    // 16 wide the pitch is 64, and a rectangle at left 8, top 4 starts at 1 * 64 + 2 * 16 = 96.
    offset = size_t(rect->top / 4) * size_t(level->pitch) + size_t(rect->left / 4) * blockBytes;
  } else {
    // For example, in an A8R8G8B8 level 10 wide the pitch is 40, so left 3, top 2 starts at 2 * 40
    // + 3 * 32 / 8 = 92.
    offset = size_t(rect->top) * size_t(level->pitch) +
             size_t(rect->left) * RecBitsPerPixel(format) / 8;
  }
  *bits = level->bits.data() + offset;
  return true;
}

// ---------------------------------------------------------------------------
// Texture storage

void RecTexStore::Init(ID3D9Unknown *owner, uint32_t faces, uint32_t width, uint32_t height,
                       uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
  // The owner is the texture object that has this store as a member. It is kept as a plain pointer
  // and not counted here; the surfaces made by GetSurface do the counting.
  m_owner = owner;
  m_faces = faces;
  m_usage = usage;
  m_format = format;
  m_pool = pool;
  // Counts the halvings until both sides are at most 1. A 5 x 3 texture goes 5 x 3, 2 x 1, 1 x 0
  // and gets 3 levels; the longer side decides.
  uint32_t full = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1)
    full++;
  // A request for 0 levels means the full chain, and a request for more than the full chain is cut
  // to it, so there is at least one level and m_levelCount - 1 cannot wrap.
  m_levelCount = levels == 0 || levels > full ? full : levels;
  // Levels lie face by face: with 4 levels per face, face 2 level 1 is entry 2 * 4 + 1 = 9.
  // m_surfaces uses the same index. Surfaces keep pointers into m_levels, so it must not be
  // resized once one exists.
  m_levels.resize(size_t(faces) * m_levelCount);
  m_surfaces.assign(m_levels.size(), nullptr);
  for (uint32_t f = 0; f < faces; f++)
    for (uint32_t i = 0; i < m_levelCount; i++) {
      // The shorter side of an oblong texture reaches 0 before the chain ends, and is held at 1 so
      // that each level has storage.
      uint32_t w = width >> i, h = height >> i;
      RecLevelInit(&m_levels[f * m_levelCount + i], format, w ? w : 1, h ? h : 1);
    }
}

RecTexStore::~RecTexStore() {
  // Every surface counts the owner, so none can outlive it.
  for (RecSurface *surface : m_surfaces)
    ASSERT(!surface);
}

// The one bounds check for face and level. Lock, Unlock, GetSurface and GetLevelDesc all rely on
// the null it returns; without the separate level test, a level too high on one face would land in
// the next face.
RecLevel *RecTexStore::Level(uint32_t face, uint32_t level) {
  if (face >= m_faces || level >= m_levelCount)
    return nullptr;
  return &m_levels[face * m_levelCount + level];
}

uint32_t RecTexStore::SetLOD(uint32_t lod) {
  // A value past the chain is clamped to the smallest level: with 5 levels, 9 becomes 4. Textures
  // outside the managed pool keep their m_lod and get 0 back.
  uint32_t previous = m_lod;
  // Only managed textures have a level of detail.
  if (m_pool == D3DPOOL_MANAGED)
    m_lod = lod < m_levelCount ? lod : m_levelCount - 1;
  return m_pool == D3DPOOL_MANAGED ? previous : 0;
}

HRESULT RecTexStore::GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) {
  // Face 0 answers for all faces, since Init gives every face the same sizes.
  RecLevel *l = Level(0, level);
  if (!l || !desc)
    return D3DERR_INVALIDCALL;
  *desc = {m_format, D3DRTYPE_SURFACE, m_usage,  m_pool, D3DMULTISAMPLE_NONE, 0,
           l->width, l->height};
  return D3D_OK;
}

HRESULT RecTexStore::GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9 **surface) {
  if (!surface || !Level(face, level))
    return D3DERR_INVALIDCALL;
  // The slot holds the one live surface of this level, so repeated calls return the same object.
  // The pointer is not counted, which avoids a cycle with the surface's own reference on the
  // texture; ~RecSurface empties the slot, and the next call then makes a new surface.
  RecSurface *&slot = m_surfaces[face * m_levelCount + level];
  if (slot)
    slot->AddRef();
  else
    slot = new RecSurface(this, face, level);
  *surface = slot;
  return D3D_OK;
}

// Hands out a pointer straight into the level's bytes, so writes take effect at once and nothing
// is copied at unlock. A level takes one lock at a time, whatever the rectangle, and the flags do
// not alter the result.
HRESULT RecTexStore::Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked,
                          const WinRect *rect, uint32_t flags) {
  (void)flags;
  RecLevel *l = Level(face, level);
  // Default-pool textures live in video memory: only dynamic ones lock.
  if (!l || !locked || l->locked ||
      (m_pool == D3DPOOL_DEFAULT && !(m_usage & D3DUSAGE_DYNAMIC)))
    return D3DERR_INVALIDCALL;
  void *bits;
  // The address is worked out before the level is marked, so a bad rectangle leaves the level
  // unlocked and *locked untouched.
  if (!RecLevelAddress(l, m_format, rect, &bits))
    return D3DERR_INVALIDCALL;
  l->locked = true;
  locked->pBits = bits;
  locked->Pitch = l->pitch;
  return D3D_OK;
}

HRESULT RecTexStore::Unlock(uint32_t face, uint32_t level) {
  RecLevel *l = Level(face, level);
  if (!l || !l->locked)
    return D3DERR_INVALIDCALL;
  l->locked = false;
  return D3D_OK;
}

HRESULT RecTexStore::AddDirtyRect(const WinRect *rect) {
  // Only validates: the rectangle is tested against the top level and then forgotten, as no dirty
  // region is kept. Null, meaning the whole texture, passes. The address in bits is a by-product
  // and goes unused.
  void *bits;
  if (rect && !RecLevelAddress(&m_levels[0], m_format, rect, &bits))
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// GetType picks the cast, so the texture must be one of this file's classes; another
// implementation of the interface would be misread. Null and other resource types give null.
RecTexStore *RecTexStoreOf(IDirect3DBaseTexture9 *texture) {
  if (!texture)
    return nullptr;
  if (texture->GetType() == D3DRTYPE_TEXTURE)
    return &static_cast<RecTexture *>(texture)->m_store;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    return &static_cast<RecCube *>(texture)->m_store;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Textures. The texture and the cube texture differ only in their faces.

#define REC_TEXTURE_COMMON(Class)                                         \
  uint32_t Class::SetPriority(uint32_t priority) {                        \
    RecLock lock;                                                         \
    RecCall("SetPriority").Obj(this).U(priority).Done();                  \
    uint32_t previous = m_store.m_priority;                               \
    m_store.m_priority = priority;                                        \
    return previous;                                                      \
  }                                                                       \
  void Class::PreLoad() {                                                 \
    RecLock lock;                                                         \
    RecCall("PreLoad").Obj(this).Done();                                  \
  }                                                                       \
  uint32_t Class::SetLOD(uint32_t lod) {                                  \
    RecLock lock;                                                         \
    RecCall("SetLOD").Obj(this).U(lod).Done();                            \
    return m_store.SetLOD(lod);                                           \
  }                                                                       \
  uint32_t Class::GetLOD() {                                              \
    RecLock lock;                                                         \
    return m_store.m_lod;                                                 \
  }                                                                       \
  uint32_t Class::GetLevelCount() {                                       \
    RecLock lock;                                                         \
    return m_store.m_levelCount;                                          \
  }                                                                       \
  HRESULT Class::GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) {    \
    RecLock lock;                                                         \
    HRESULT hr = m_store.GetLevelDesc(level, desc);                       \
    if (desc && SUCCEEDED(hr) && GetType() == D3DRTYPE_CUBETEXTURE)       \
      desc->Type = D3DRTYPE_SURFACE;                                      \
    return hr;                                                            \
  }

RecTexture::RecTexture(uint32_t device, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : RecObject(REC_KIND_TEXTURE, device, pool) {
  m_store.Init(this, 1, width, height, levels, usage, format, pool);
}

// Of these shared methods, SetPriority, PreLoad and SetLOD make a RecCall; GetLOD, GetLevelCount
// and GetLevelDesc answer without one.
REC_TEXTURE_COMMON(RecTexture)

HRESULT RecTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9 **surface) {
  RecLock lock;
  RecCall call("GetSurfaceLevel");
  call.Obj(this).U(level);
  // Arguments are added before this test, so a scripted result still goes out through Done with
  // them. Any nonzero value ends the call here, before the store changes or the out parameter is
  // written.
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  // Kept apart from Done because *surface may be read only after GetSurface has succeeded; on
  // failure the pointer itself may be null.
  HRESULT hr = m_store.GetSurface(0, level, surface);
  return call.Done(hr, SUCCEEDED(hr) ? *surface : nullptr);
}

HRESULT RecTexture::LockRect(uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
                             uint32_t flags) {
  RecLock lock;
  RecCall call("LockRect");
  call.Obj(this).U(level).Rect(rect).U(flags);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  return call.Done(m_store.Lock(0, level, locked, rect, flags));
}

HRESULT RecTexture::UnlockRect(uint32_t level) {
  RecLock lock;
  RecCall call("UnlockRect");
  // Unlocking does not consult Scripted, here or in the cube, surface and buffer versions, so its
  // result depends on the lock state alone.
  call.Obj(this).U(level);
  return call.Done(m_store.Unlock(0, level));
}

HRESULT RecTexture::AddDirtyRect(const WinRect *rect) {
  RecLock lock;
  RecCall call("AddDirtyRect");
  call.Obj(this).Rect(rect);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  return call.Done(m_store.AddDirtyRect(rect));
}

RecCube::RecCube(uint32_t device, uint32_t edge, uint32_t levels, uint32_t usage,
                 D3DFORMAT format, D3DPOOL pool)
    : RecObject(REC_KIND_CUBE, device, pool) {
  // Faces are numbered as in D3DCUBEMAP_FACES, 0 to 5, so the methods below pass the enum value to
  // the store unconverted, and Level refuses anything beyond.
  m_store.Init(this, 6, edge, edge, levels, usage, format, pool);
}

REC_TEXTURE_COMMON(RecCube)

HRESULT RecCube::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                                   IDirect3DSurface9 **surface) {
  RecLock lock;
  RecCall call("GetCubeMapSurface");
  call.Obj(this).U(face).U(level);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  HRESULT hr = m_store.GetSurface(face, level, surface);
  return call.Done(hr, SUCCEEDED(hr) ? *surface : nullptr);
}

HRESULT RecCube::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT *locked,
                          const WinRect *rect, uint32_t flags) {
  RecLock lock;
  RecCall call("LockRect");
  call.Obj(this).U(face).U(level).Rect(rect).U(flags);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  return call.Done(m_store.Lock(face, level, locked, rect, flags));
}

HRESULT RecCube::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) {
  RecLock lock;
  RecCall call("UnlockRect");
  call.Obj(this).U(face).U(level);
  return call.Done(m_store.Unlock(face, level));
}

HRESULT RecCube::AddDirtyRect(D3DCUBEMAP_FACES face, const WinRect *rect) {
  RecLock lock;
  RecCall call("AddDirtyRect");
  call.Obj(this).U(face).Rect(rect);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  // The store's AddDirtyRect takes no face, so nothing further down would catch a bad one. One
  // rectangle test serves all six faces because their top levels are the same size.
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z)
    return call.Done(D3DERR_INVALIDCALL);
  return call.Done(m_store.AddDirtyRect(rect));
}

// ---------------------------------------------------------------------------
// Surfaces

RecSurface::RecSurface(uint32_t device, REC_SURFACE kind, uint32_t width, uint32_t height,
                       D3DFORMAT format, D3DPOOL pool, D3DMULTISAMPLE_TYPE multiSample,
                       uint32_t quality, bool lockable)
    : RecObject(REC_KIND_SURFACE, device, pool), m_kind(kind), m_lockable(lockable) {
  // The usage bit is derived from the kind, and IsRenderTarget later reads it back from m_desc.
  // Kinds other than render target and depth get 0.
  uint32_t usage = kind == REC_SURFACE_RENDER_TARGET ? D3DUSAGE_RENDERTARGET
                   : kind == REC_SURFACE_DEPTH       ? D3DUSAGE_DEPTHSTENCIL
                                                     : 0;
  m_desc = {format, D3DRTYPE_SURFACE, usage, pool, multiSample, quality, width, height};
  RecLevelInit(&m_own, format, width, height);
  // A standalone surface points m_level at its own storage, a texture level at the container's, so
  // the other methods can use m_level without asking which it is.
  m_level = &m_own;
}

// A texture level is registered in no pool of its own: its container is
// the resource a reset cares about.
RecSurface::RecSurface(RecTexStore *container, uint32_t face, uint32_t level)
    : RecObject(REC_KIND_SURFACE, 0, D3DPOOL_SCRATCH),
      m_kind(REC_SURFACE_LEVEL),
      m_lockable(true),
      m_container(container),
      m_face(face),
      m_levelIndex(level) {
  // GetSurface has already checked face and level, so this is not null; a new caller must do the
  // same, as the next statement reads through it.
  m_level = container->Level(face, level);
  m_desc = {container->m_format, D3DRTYPE_SURFACE, container->m_usage, container->m_pool,
            D3DMULTISAMPLE_NONE, 0, m_level->width, m_level->height};
  // Keeps the texture, and with it the bytes m_level points to, alive while this surface exists.
  // The destructor gives the reference back.
  container->m_owner->AddRef();
}

RecSurface::~RecSurface() {
  if (m_container) {
    // The slot must be cleared before the Release, which may drop the last reference and destroy
    // the store; its destructor also asserts that the slots are empty.
    m_container->m_surfaces[m_face * m_container->m_levelCount + m_levelIndex] = nullptr;
    m_container->m_owner->Release();
  }
}

bool RecSurface::IsRenderTarget() const { return m_desc.Usage & D3DUSAGE_RENDERTARGET; }

uint32_t RecSurface::SetPriority(uint32_t priority) {
  RecLock lock;
  // The priority is recorded but not stored, so the returned value is 0 whatever was set before.
  RecCall("SetPriority").Obj(this).U(priority).Done();
  return 0;
}

void RecSurface::PreLoad() {
  RecLock lock;
  RecCall("PreLoad").Obj(this).Done();
}

HRESULT RecSurface::GetDesc(D3DSURFACE_DESC *desc) {
  RecLock lock;
  RecCall call("GetDesc");
  call.Obj(this);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  if (!desc)
    return call.Done(D3DERR_INVALIDCALL);
  *desc = m_desc;
  return call.Done(D3D_OK);
}

HRESULT RecSurface::LockRect(D3DLOCKED_RECT *locked, const WinRect *rect, uint32_t flags) {
  RecLock lock;
  RecCall call("LockRect");
  call.Obj(this).Rect(rect).U(flags);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  // Going through the container applies its pool and usage rules. The lock flag lives in the
  // shared RecLevel, so a level locked here also counts as locked for the texture's own LockRect,
  // and either side can unlock it.
  if (m_container)
    return call.Done(m_container->Lock(m_face, m_levelIndex, locked, rect, flags));
  if (!locked || !m_lockable || m_level->locked)
    return call.Done(D3DERR_INVALIDCALL);
  void *bits;
  if (!RecLevelAddress(m_level, m_desc.Format, rect, &bits))
    return call.Done(D3DERR_INVALIDCALL);
  m_level->locked = true;
  locked->pBits = bits;
  locked->Pitch = m_level->pitch;
  return call.Done(D3D_OK);
}

HRESULT RecSurface::UnlockRect() {
  RecLock lock;
  RecCall call("UnlockRect");
  call.Obj(this);
  if (!m_level->locked)
    return call.Done(D3DERR_INVALIDCALL);
  m_level->locked = false;
  return call.Done(D3D_OK);
}

// ---------------------------------------------------------------------------
// Buffers

HRESULT RecBuffer::LockMemory(ID3D9Unknown *self, uint32_t offset, uint32_t size, void **data,
                              uint32_t flags) {
  // The caller must already hold a RecLock, as Lock in both buffer classes does; this method and
  // UnlockMemory take none themselves.
  RecCall call("Lock");
  call.Obj(self).U(offset).U(size).U(flags);
  if (HRESULT hr = call.Scripted())
    return call.Done(hr);
  if (!data)
    return call.Done(D3DERR_INVALIDCALL);
  // Size 0 locks from the offset to the end.
  uint64_t end = size ? uint64_t(offset) + size : m_bits.size();
  // The 64-bit sum matters: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
  // pass. The offset needs its own test because with size 0 the end is simply the buffer's size.
  if (offset > m_bits.size() || end > m_bits.size())
    return call.Done(D3DERR_INVALIDCALL);
  // Buffers count their locks, unlike texture levels, so several may be open at once and each
  // needs its own unlock.
  m_locks++;
  *data = m_bits.data() + offset;
  return call.Done(D3D_OK);
}

HRESULT RecBuffer::UnlockMemory(ID3D9Unknown *self) {
  RecCall call("Unlock");
  call.Obj(self);
  if (!m_locks)
    return call.Done(D3DERR_INVALIDCALL);
  m_locks--;
  return call.Done(D3D_OK);
}

RecVertexBuffer::RecVertexBuffer(uint32_t device, uint32_t length, uint32_t usage, uint32_t fvf,
                                 D3DPOOL pool)
    : RecObject(REC_KIND_VERTEX_BUFFER, device, pool), m_fvf(fvf) {
  m_bits.assign(length, 0);
  m_usage = usage;
  m_pool = pool;
}

uint32_t RecVertexBuffer::SetPriority(uint32_t priority) {
  RecLock lock;
  RecCall("SetPriority").Obj(this).U(priority).Done();
  return 0;
}

void RecVertexBuffer::PreLoad() {
  RecLock lock;
  RecCall("PreLoad").Obj(this).Done();
}

HRESULT RecVertexBuffer::Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) {
  RecLock lock;
  return LockMemory(this, offset, size, data, flags);
}

HRESULT RecVertexBuffer::Unlock() {
  RecLock lock;
  return UnlockMemory(this);
}

HRESULT RecVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC *desc) {
  RecLock lock;
  // Unlike the surface's GetDesc, the two buffer versions make no RecCall, so they cannot be
  // scripted to fail.
  if (!desc)
    return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, uint32_t(m_bits.size()), m_fvf};
  return D3D_OK;
}

RecIndexBuffer::RecIndexBuffer(uint32_t device, uint32_t length, uint32_t usage,
                               D3DFORMAT format, D3DPOOL pool)
    : RecObject(REC_KIND_INDEX_BUFFER, device, pool), m_format(format) {
  m_bits.assign(length, 0);
  m_usage = usage;
  m_pool = pool;
}

uint32_t RecIndexBuffer::SetPriority(uint32_t priority) {
  RecLock lock;
  RecCall("SetPriority").Obj(this).U(priority).Done();
  return 0;
}

void RecIndexBuffer::PreLoad() {
  RecLock lock;
  RecCall("PreLoad").Obj(this).Done();
}

HRESULT RecIndexBuffer::Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) {
  RecLock lock;
  return LockMemory(this, offset, size, data, flags);
}

HRESULT RecIndexBuffer::Unlock() {
  RecLock lock;
  return UnlockMemory(this);
}

HRESULT RecIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC *desc) {
  RecLock lock;
  if (!desc)
    return D3DERR_INVALIDCALL;
  *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, uint32_t(m_bits.size())};
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Declarations and shaders

RecDeclaration::RecDeclaration(uint32_t device, const D3DVERTEXELEMENT9 *elements,
                               uint32_t count)
    : RecObject(REC_KIND_DECLARATION, device, D3DPOOL_DEFAULT),
      m_elements(elements, elements + count) {}

// *count is only written, never read as a capacity, so elements must have room for the whole
// declaration. Calling first with null elements gives the number needed.
HRESULT RecDeclaration::GetDeclaration(D3DVERTEXELEMENT9 *elements, uint32_t *count) {
  RecLock lock;
  if (!count)
    return D3DERR_INVALIDCALL;
  if (elements)
    memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
  *count = uint32_t(m_elements.size());
  return D3D_OK;
}

template <class I, REC_KIND KIND>
HRESULT RecShader<I, KIND>::GetFunction(void *data, uint32_t *size) {
  RecLock lock;
  if (!size)
    return D3DERR_INVALIDCALL;
  // Sizes are in bytes, four per token. With null data the call only reports the size; with data,
  // too small a *size fails and copies nothing.
  uint32_t bytes = uint32_t(m_tokens.size() * 4);
  if (data) {
    if (*size < bytes)
      return D3DERR_INVALIDCALL;
    memcpy(data, m_tokens.data(), bytes);
  }
  *size = bytes;
  return D3D_OK;
}

// GetFunction's body is visible only in this file, so both shader kinds are instantiated here for
// the rest of the program to link against.
template class RecShader<IDirect3DVertexShader9, REC_KIND_VERTEX_SHADER>;
template class RecShader<IDirect3DPixelShader9, REC_KIND_PIXEL_SHADER>;

// Returns the length in tokens, counting the version and end tokens, or 0 if no end is found. A
// stream of version, one nop and end gives 3.
uint32_t RecShaderLength(const uint32_t *tokens) {
  // Far beyond any shader model 2 program; a stream without an end token
  // stops here instead of running through memory.
  const uint32_t LIMIT = 1u << 16;
  uint32_t i = 1;  // the version token
  while (i < LIMIT) {
    uint32_t token = tokens[i];
    if (token == 0x0000FFFF)
      return i + 1;
    if ((token & 0xFFFF) == 0xFFFE) {  // a comment: its length in bits 16-30
      // The body must be skipped whole, since its data could contain the end token's value. A
      // comment of length 3 at i moves on to i + 4; a jump past LIMIT ends the loop before
      // anything there is read.
      i += 1 + ((token >> 16) & 0x7FFF);
      continue;
    }
    i++;
  }
  return 0;
}
