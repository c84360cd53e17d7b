// Textures, surfaces and the format table of the OpenGL device.
#include <algorithm>
#include <utility>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "platform/d3d9/d3d9gl_internal.h"

// ---------------------------------------------------------------------------
// Formats. Direct3D colours are little-endian words with blue lowest, which
// OpenGL reads as BGRA; luminance and alpha formats become red (and green)
// textures with the swizzle that spreads them as Direct3D samples them.

#define SW_RGBA {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}
// Serves formats that store no alpha or whose spare bits must not count: an X8R8G8B8 texel samples
// with alpha 1 whatever its top byte holds.
#define SW_RGB1 {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}
// The code below reads bytes as the size of a pixel, or of a 4x4 block when the flag after it is
// set: 4 for A8R8G8B8, 8 for a DXT1 block, 16 for a DXT5 block. After the internal format come the
// transfer format and type, the swizzle and the convert flag, which only A4L4 sets. Compressed
// rows leave the transfer pair at 0 because CompressedTexImage2D takes none.
static const GlFormat s_formats[] = {
    {D3DFMT_A8R8G8B8, 4, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW_RGBA, false, true},
    {D3DFMT_X8R8G8B8, 4, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW_RGB1, false, true},
    {D3DFMT_A4R4G4B4, 2, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW_RGBA, false,
     true},
    {D3DFMT_A1R5G5B5, 2, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW_RGBA,
     false, true},
    {D3DFMT_X1R5G5B5, 2, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW_RGB1,
     false, true},
    {D3DFMT_R5G6B5, 2, false, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SW_RGB1, false, true},
    {D3DFMT_R8G8B8, 3, false, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SW_RGB1, false, false},
    {D3DFMT_R32F, 4, false, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, false,
     true},
    {D3DFMT_A8L8, 2, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN},
     false, false},
    {D3DFMT_A4L4, 1, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN},
     true, false},
    {D3DFMT_L8, 1, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE},
     false, false},
    {D3DFMT_A8, 1, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
     false, false},
    {D3DFMT_V8U8, 2, false, GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE},
     false, false},
    {D3DFMT_DXT1, 8, true, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, SW_RGBA, false, false},
    // Premultiplied forms sample as their plain forms.
    {D3DFMT_DXT2, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, SW_RGBA, false, false},
    {D3DFMT_DXT3, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, SW_RGBA, false, false},
    {D3DFMT_DXT4, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, SW_RGBA, false, false},
    {D3DFMT_DXT5, 16, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, SW_RGBA, false, false},
    {D3DFMT_D16, 2, false, GL_DEPTH_COMPONENT16, 0, 0, SW_RGBA, false, false},
    {D3DFMT_D24S8, 4, false, GL_DEPTH24_STENCIL8, 0, 0, SW_RGBA, false, false},
    {D3DFMT_D24X8, 4, false, GL_DEPTH24_STENCIL8, 0, 0, SW_RGBA, false, false},
};

// The result points into a static table, so textures and surfaces keep the pointer without owning
// it. A format that is not in the table gives null, which must be caught before a texture or
// surface is built, since their constructors dereference it.
const GlFormat *GlFindFormat(D3DFORMAT format) {
  for (const GlFormat &f : s_formats)
    if (f.format == format)
      return &f;
  return nullptr;
}

// Keep this in step with the depth rows of s_formats; a depth format added only there would not be
// recognised here.
bool GlIsDepthFormat(D3DFORMAT format) {
  return format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8;
}

// Expands A4L4, which has no matching OpenGL transfer type here, into one luminance and one alpha
// byte per pixel. Multiplying a nibble by 17 maps 0 to 15 exactly onto 0 to 255: the byte 0xA3
// becomes 51 (luminance 3) and 170 (alpha 10).
void GlConvertRows(D3DFORMAT format, const uint8_t *src, uint32_t srcPitch, uint32_t width,
                   uint32_t height, std::vector<uint8_t> *out) {
  ASSERT(format == D3DFMT_A4L4);
  // The output is packed without row padding, two bytes for each source byte, while the source
  // advances by its own pitch. Upload depends on that packing when it passes the rows on with an
  // unpack alignment of 1.
  out->resize(size_t(width) * height * 2);
  uint8_t *d = out->data();
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t *s = src + size_t(y) * srcPitch;
    for (uint32_t x = 0; x < width; x++) {
      *d++ = uint8_t((s[x] & 0x0F) * 17);
      *d++ = uint8_t((s[x] >> 4) * 17);
    }
  }
}

// Sets the size of a level and gives it zeroed memory. Rows have no padding, so the pitch of a
// 3-pixel R8G8B8 row is 9, not 12, and every transfer of these bits needs an alignment of 1.
void GlLevelInit(GlLevel *level, const GlFormat *format, uint32_t width, uint32_t height) {
  level->width = width;
  level->height = height;
  if (format->block) {
    // Partial blocks count as whole ones. A 10x6 DXT1 level has 3 blocks across and 2 down, giving
    // a pitch of 24, 2 rows and 48 bytes; a 1x1 level still takes one full block.
    level->pitch = (width + 3) / 4 * format->bytes;
    level->rows = (height + 3) / 4;
  } else {
    level->pitch = width * format->bytes;
    level->rows = height;
  }
  level->bits.assign(size_t(level->pitch) * level->rows, 0);
}

// Finds the first byte of a rectangle inside a level's memory, or of the whole level when there is
// no rectangle. On false, bits is not written, so callers must not use it.
bool GlLevelAddress(GlLevel *level, const GlFormat *format, const WinRect *rect,
                    uint8_t **bits) {
  if (!rect) {
    *bits = level->bits.data();
    return true;
  }
  // Right and bottom are exclusive. The negative tests come first because the later casts to
  // unsigned rely on them, and an empty or inverted rectangle is refused.
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
      rect->top >= rect->bottom || uint32_t(rect->right) > level->width ||
      uint32_t(rect->bottom) > level->height)
    return false;
  uint32_t x = uint32_t(rect->left), y = uint32_t(rect->top);
  if (format->block) {
    // Whole blocks only, the last ones may stop at the level's edge.
    auto edgeOk = [](uint32_t v, uint32_t size) { return v % 4 == 0 || v == size; };
    // In a level 10 pixels wide, a right edge of 8 or 10 passes and 9 fails. For a 16-wide DXT1
    // level, whose pitch is 32, the corner (4, 4) lies at 1 * 32 + 1 * 8 = byte 40.
    if (x % 4 || y % 4 || !edgeOk(uint32_t(rect->right), level->width) ||
        !edgeOk(uint32_t(rect->bottom), level->height))
      return false;
    *bits = level->bits.data() + size_t(y / 4) * level->pitch + size_t(x / 4) * format->bytes;
  } else {
    *bits = level->bits.data() + size_t(y) * level->pitch + size_t(x) * format->bytes;
  }
  return true;
}

// Counts the levels down to 1x1, where a side that has reached 1 stays there while the other goes
// on halving. 256x64 gives 9 levels; 5x1 goes 5, 2, 1 and gives 3.
uint32_t GlFullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    levels++;
  }
  return levels;
}

// ---------------------------------------------------------------------------
// Texture storage

GlLevel *GlTexStore::Level(uint32_t face, uint32_t level) {
  // Levels lie face by face. With 3 levels per face, face 2 level 1 is entry 2 * 3 + 1 = 7. The
  // surfaces array uses the same index, so the two layouts must change together.
  if (face >= faces || level >= levelCount)
    return nullptr;
  return &levels[size_t(face) * levelCount + level];
}

// Makes the OpenGL texture with storage for each face and level. It runs from the constructor and
// again from Restore, so it has to set every parameter afresh. System-memory textures keep texture
// at 0, which Upload, Lose and Release take as nothing to do.
void GlTexStore::CreateTexture() {
  if (pool == D3DPOOL_SYSTEMMEM)
    return;
  GlDeviceMakeCurrent(device);
  gl.GenTextures(1, &texture);
  GlDeviceBindForUpload(device, Target(), texture);
  gl.TexParameteri(Target(), GL_TEXTURE_BASE_LEVEL, 0);
  baseLevel = 0;
  // Without this limit OpenGL would expect a chain down to 1x1, and a texture with fewer levels
  // would be incomplete for mipmapped sampling.
  gl.TexParameteri(Target(), GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
  gl.TexParameteriv(Target(), GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
  for (uint32_t f = 0; f < faces; f++)
    for (uint32_t l = 0; l < levelCount; l++) {
      GlLevel *lv = Level(f, l);
      // Compressed levels are filled from memory straight away. The others get storage with
      // undefined contents until Upload sends their pixels.
      if (format->block)
        gl.CompressedTexImage2D(FaceTarget(f), GLint(l), format->internal, GLsizei(lv->width),
                                GLsizei(lv->height), 0, GLsizei(lv->bits.size()),
                                lv->bits.data());
      else
        gl.TexImage2D(FaceTarget(f), GLint(l), GLint(format->internal), GLsizei(lv->width),
                      GLsizei(lv->height), 0, format->convert ? GL_RG : format->glFormat,
                      format->convert ? GL_UNSIGNED_BYTE : format->glType, nullptr);
    }
}

// Sends one whole level from memory to the card, however small the locked rectangle was. Render
// targets are left out because their levels hold no bits, and a texture that is lost or detached
// from its device is passed over without an error.
void GlTexStore::Upload(uint32_t face, uint32_t level) {
  if (!device || !texture || IsRenderTarget())
    return;
  GlDeviceMakeCurrent(device);
  GlLevel *lv = Level(face, level);
  GlDeviceBindForUpload(device, Target(), texture);
  // Rows are tightly packed, so the default alignment of 4 would misread widths such as 3 pixels
  // of R8G8B8, taking 12 bytes per row where there are 9.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (format->block) {
    gl.CompressedTexImage2D(FaceTarget(face), GLint(level), format->internal,
                            GLsizei(lv->width), GLsizei(lv->height), 0,
                            GLsizei(lv->bits.size()), lv->bits.data());
  } else if (format->convert) {
    // The card's copy has two channels, so the packed nibbles go through a temporary buffer; the
    // level's own memory stays in the Direct3D layout that Lock hands out.
    std::vector<uint8_t> rows;
    GlConvertRows(format->format, lv->bits.data(), lv->pitch, lv->width, lv->height, &rows);
    gl.TexSubImage2D(FaceTarget(face), GLint(level), 0, 0, GLsizei(lv->width),
                     GLsizei(lv->height), GL_RG, GL_UNSIGNED_BYTE, rows.data());
  } else {
    gl.TexSubImage2D(FaceTarget(face), GLint(level), 0, 0, GLsizei(lv->width),
                     GLsizei(lv->height), format->glFormat, format->glType, lv->bits.data());
  }
}

void GlTexStore::UploadAll() {
  for (uint32_t f = 0; f < faces; f++)
    for (uint32_t l = 0; l < levelCount; l++)
      Upload(f, l);
}

// Drops the OpenGL texture but keeps the object, its sizes and its level array, so that Restore
// can build it again. Managed levels keep their pixels for that purpose; default-pool levels are
// cleared, as their contents do not survive a loss.
void GlTexStore::Lose() {
  if (!texture)
    return;
  GlDeviceMakeCurrent(device);
  // The device must forget the name before it is deleted, because OpenGL may give the same number
  // to the next texture.
  GlDeviceForgetTexture(device, texture);
  gl.DeleteTextures(1, &texture);
  texture = 0;
  if (pool == D3DPOOL_DEFAULT)
    for (GlLevel &lv : levels)
      std::fill(lv.bits.begin(), lv.bits.end(), 0);
}

// Does nothing when the texture still exists, so repeated calls are harmless. Only managed
// textures get their pixels sent again; a default-pool texture has to be filled anew by its user.
void GlTexStore::Restore() {
  if (texture || pool == D3DPOOL_SYSTEMMEM)
    return;
  CreateTexture();
  if (pool == D3DPOOL_MANAGED)
    UploadAll();
}

// Hands out a pointer into the level's memory, never into the card's copy. One lock per level is
// allowed, and since level surfaces lock through here too, a level locked through its texture
// cannot be locked again through a surface.
HRESULT GlTexStore::Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked,
                         const WinRect *rect, uint32_t flags) {
  GlLevel *lv = Level(face, level);
  // Render-target textures live only on the card: they are read back
  // through GetRenderTargetData, never locked.
  if (!lv || !locked || lv->locked || IsRenderTarget())
    return D3DERR_INVALIDCALL;
  uint8_t *bits;
  if (!GlLevelAddress(lv, format, rect, &bits))
    return D3DERR_INVALIDCALL;
  // Set only after the rectangle has been accepted, so that a failed call leaves the level
  // unlocked.
  lv->locked = true;
  lv->readOnly = flags & D3DLOCK_READONLY;
  locked->pBits = bits;
  locked->Pitch = int32_t(lv->pitch);
  return D3D_OK;
}

HRESULT GlTexStore::Unlock(uint32_t face, uint32_t level) {
  GlLevel *lv = Level(face, level);
  if (!lv || !lv->locked)
    return D3DERR_INVALIDCALL;
  lv->locked = false;
  // A read-only lock promises unchanged pixels, so the transfer is skipped; anything written under
  // such a lock stays in memory until a later upload of the level.
  if (!lv->readOnly)
    Upload(face, level);
  return D3D_OK;
}

HRESULT GlTexStore::GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) {
  // Face 0 stands for them all, since the constructor gives each face the same sizes.
  GlLevel *lv = Level(0, level);
  if (!lv || !desc)
    return D3DERR_INVALIDCALL;
  *desc = {format->format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0,
           lv->width, lv->height};
  return D3D_OK;
}

// Gives out one surface object per face and level, so asking twice returns the same pointer with a
// further reference. The slot itself holds no reference: the surface's destructor empties it, and
// the next request makes a new object.
HRESULT GlTexStore::GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9 **surface) {
  if (!surface || face >= faces || level >= levelCount)
    return D3DERR_INVALIDCALL;
  GlSurface *&slot = surfaces[size_t(face) * levelCount + level];
  if (slot)
    slot->AddRef();
  else
    slot = new GlSurface(this, face, level);
  *surface = slot;
  return D3D_OK;
}

// Frees the OpenGL texture for good when the owner is destroyed. This is not reference counting,
// and unlike Lose it leaves the level memory alone.
void GlTexStore::Release() {
  if (texture) {
    GlDeviceMakeCurrent(device);
    GlDeviceForgetTexture(device, texture);
    gl.DeleteTextures(1, &texture);
    texture = 0;
  }
}

// ---------------------------------------------------------------------------
// Texture interfaces

namespace {

// The part shared by 2D and cube textures: reference count, level queries and the store that does
// the work. Destruction runs through Release, so these objects must be created with new.
template <class I>
class GlTextureBase : public I {
public:
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  uint32_t SetPriority(uint32_t priority) override {
    return std::exchange(m_store.priority, priority);
  }
  void PreLoad() override {}
  uint32_t SetLOD(uint32_t lod) override {
    uint32_t old = m_store.lod;
    // Only managed textures take a level of detail; for other pools the call changes nothing and
    // returns the current value. With 5 levels, a request for 9 is held at 4.
    if (m_store.pool == D3DPOOL_MANAGED)
      m_store.lod = std::min(lod, m_store.levelCount - 1);
    return old;
  }
  uint32_t GetLOD() override { return m_store.lod; }
  uint32_t GetLevelCount() override { return m_store.levelCount; }
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc) override {
    return m_store.GetLevelDesc(level, desc);
  }

  GlTexStore m_store;

protected:
  GlTextureBase(GlDevice *device, uint32_t faces, uint32_t width, uint32_t height,
                uint32_t levels, uint32_t usage, const GlFormat *format, D3DPOOL pool) {
    // The store must be complete before CreateTexture, which reads its format, pool and level
    // sizes, and before the device starts tracking it. At least one level is needed, since
    // CreateTexture and SetLOD both subtract 1 from the count.
    m_store.device = device;
    m_store.owner = this;
    m_store.format = format;
    m_store.pool = pool;
    m_store.usage = usage;
    m_store.faces = faces;
    m_store.levelCount = levels;
    m_store.levels.resize(size_t(faces) * levels);
    m_store.surfaces.assign(size_t(faces) * levels, nullptr);
    for (uint32_t f = 0; f < faces; f++) {
      uint32_t w = width, h = height;
      for (uint32_t l = 0; l < levels; l++) {
        // Render targets keep no memory copy; their pixels are on the card.
        if (usage & D3DUSAGE_RENDERTARGET) {
          GlLevel *lv = m_store.Level(f, l);
          lv->width = w;
          lv->height = h;
        } else {
          GlLevelInit(m_store.Level(f, l), format, w, h);
        }
        // Sides halve rounding down and stop at 1, the same rule as GlFullChain: 8x2, 4x1, 2x1,
        // 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
      }
    }
    m_store.CreateTexture();
    GlDeviceTrack(device, &m_store, true);
  }
  ~GlTextureBase() override {
    // Objects may outlive their device, which then has let go of them.
    if (m_store.device) {
      // Tracking ends first, so the device no longer lists a store that is being taken apart. No
      // level surface can be left by now, as each one holds a reference to its texture.
      GlDeviceTrack(m_store.device, &m_store, false);
      m_store.Release();
    }
  }
  // Starts at the creator's own reference, so the first Release without an AddRef destroys the
  // object.
  uint32_t m_refs = 1;
};

class GlTexture final : public GlTextureBase<IDirect3DTexture9> {
public:
  GlTexture(GlDevice *device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
            const GlFormat *format, D3DPOOL pool)
      : GlTextureBase(device, 1, width, height, levels, usage, format, pool) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9 **surface) override {
    return m_store.GetSurface(0, level, surface);
  }
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
                   uint32_t flags) override {
    return m_store.Lock(0, level, locked, rect, flags);
  }
  HRESULT UnlockRect(uint32_t level) override { return m_store.Unlock(0, level); }
  // Every unlock uploads its level already.
  HRESULT AddDirtyRect(const WinRect *) override { return D3D_OK; }
};

class GlCube final : public GlTextureBase<IDirect3DCubeTexture9> {
public:
  GlCube(GlDevice *device, uint32_t edge, uint32_t levels, uint32_t usage,
         const GlFormat *format, D3DPOOL pool)
      : GlTextureBase(device, 6, edge, edge, levels, usage, format, pool) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                            IDirect3DSurface9 **surface) override {
    return m_store.GetSurface(face, level, surface);
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT *locked,
                   const WinRect *rect, uint32_t flags) override {
    return m_store.Lock(face, level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override {
    return m_store.Unlock(face, level);
  }
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const WinRect *) override {
    return face < 6 ? D3D_OK : D3DERR_INVALIDCALL;
  }
};

}  // namespace

// The concrete classes are private to this namespace, so this is how other code reaches their
// store. The store belongs to the texture and is valid only while the texture lives; an object of
// neither class gives null.
GlTexStore *GlTexStoreOf(IDirect3DBaseTexture9 *texture) {
  if (auto *t = GlExactCast<GlTexture>(texture))
    return &t->m_store;
  if (auto *c = GlExactCast<GlCube>(texture))
    return &c->m_store;
  return nullptr;
}

IDirect3DTexture9 *GlNewTexture(GlDevice *device, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, const GlFormat *format,
                                D3DPOOL pool) {
  return new GlTexture(device, width, height, levels, usage, format, pool);
}

IDirect3DCubeTexture9 *GlNewCube(GlDevice *device, uint32_t edge, uint32_t levels,
                                 uint32_t usage, const GlFormat *format, D3DPOOL pool) {
  return new GlCube(device, edge, levels, usage, format, pool);
}

// ---------------------------------------------------------------------------
// Surfaces

GlSurface::GlSurface(GlDevice *device, GL_SURFACE kind, uint32_t width, uint32_t height,
                     const GlFormat *format, D3DPOOL pool, bool lockable)
    : m_device(device), m_kind(kind), m_format(format), m_pool(pool), m_width(width),
      m_height(height), m_lockable(lockable) {
  // Only a plain surface owns lasting memory. A target gets a copy just for the time of a lock,
  // and a depth surface never has one.
  if (kind == GL_SURFACE_PLAIN)
    GlLevelInit(&m_memory, format, width, height);
  Restore();
  GlDeviceTrackSurface(device, this, true);
}

// A level surface is a view: it owns no pixels and no OpenGL name, and it is not tracked by the
// device. The reference it takes keeps the texture, and so the container pointer, alive as long as
// the surface.
GlSurface::GlSurface(GlTexStore *container, uint32_t face, uint32_t level)
    : m_device(container->device), m_kind(GL_SURFACE_LEVEL), m_format(container->format),
      m_pool(container->pool), m_lockable(true), m_container(container), m_face(face),
      m_levelIndex(level) {
  GlLevel *lv = container->Level(face, level);
  m_width = lv->width;
  m_height = lv->height;
  container->owner->AddRef();
}

GlSurface::~GlSurface() {
  if (m_container) {
    // The slot must be emptied before the release, which may drop the texture's last reference and
    // destroy the array that holds it.
    m_container->surfaces[size_t(m_face) * m_container->levelCount + m_levelIndex] = nullptr;
    m_container->owner->Release();
    return;
  }
  if (m_device) {
    GlDeviceTrackSurface(m_device, this, false);
    Lose();
  }
}

uint32_t GlSurface::AddRef() { return ++m_refs; }

uint32_t GlSurface::Release() {
  uint32_t left = --m_refs;
  if (!left)
    delete this;
  return left;
}

uint32_t GlSurface::SetPriority(uint32_t priority) {
  return m_container ? std::exchange(m_container->priority, priority) : 0;
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC *desc) {
  if (!desc)
    return D3DERR_INVALIDCALL;
  uint32_t usage = m_container ? m_container->usage
                   : m_kind == GL_SURFACE_TARGET ? D3DUSAGE_RENDERTARGET
                   : m_kind == GL_SURFACE_DEPTH  ? D3DUSAGE_DEPTHSTENCIL
                                                 : 0;
  *desc = {m_format->format, D3DRTYPE_SURFACE, usage, m_pool, D3DMULTISAMPLE_NONE, 0,
           m_width, m_height};
  return D3D_OK;
}

bool GlSurface::IsTarget() const {
  return m_kind == GL_SURFACE_TARGET || (m_container && m_container->IsRenderTarget());
}

// Asks the container each time instead of keeping a copy, because a lost and restored texture
// comes back with a new name. Plain surfaces have none and give 0.
GLuint GlSurface::Name() const { return m_container ? m_container->texture : m_name; }

GLenum GlSurface::AttachTarget() const {
  return m_container ? m_container->FaceTarget(m_face) : GL_TEXTURE_2D;
}

void GlSurface::Lose() {
  if (!m_name)
    return;
  GlDeviceMakeCurrent(m_device);
  GlDeviceForgetTexture(m_device, m_name);
  if (m_kind == GL_SURFACE_DEPTH)
    gl.DeleteRenderbuffers(1, &m_name);
  else
    gl.DeleteTextures(1, &m_name);
  m_name = 0;
}

// Rebuilds what Lose deleted, and makes the first object for the constructor. Depth surfaces
// become renderbuffers, so Lose has to delete them with a different call; plain surfaces need no
// OpenGL object, and level surfaces rely on their texture.
void GlSurface::Restore() {
  if (m_name || m_container)
    return;
  GlDeviceMakeCurrent(m_device);
  if (m_kind == GL_SURFACE_DEPTH) {
    gl.GenRenderbuffers(1, &m_name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, m_format->internal, GLsizei(m_width),
                           GLsizei(m_height));
  } else if (m_kind == GL_SURFACE_TARGET) {
    gl.GenTextures(1, &m_name);
    GlDeviceBindForUpload(m_device, GL_TEXTURE_2D, m_name);
    // The single level is the whole chain; this keeps the texture complete under mipmapped
    // filters.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(m_format->internal), GLsizei(m_width),
                  GLsizei(m_height), 0, m_format->glFormat, m_format->glType, nullptr);
  }
}

// Copies a rectangle of a render target into out, which receives the rectangle's top left pixel
// first. The rectangle is not checked here, so callers must keep it inside the surface.
bool GlSurface::ReadPixels(const WinRect &rect, uint8_t *out, uint32_t pitch) {
  if (!m_device || !IsTarget() || !Name() || m_format->block || m_format->convert)
    return false;
  GlDeviceMakeCurrent(m_device);
  GLuint fb = GlDeviceReadFramebuffer(m_device);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, AttachTarget(), Name(),
                          GLint(m_levelIndex));
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts the row length in pixels, so pitch should be a multiple of the pixel size: 1024
  // bytes at 4 per pixel is 256.
  gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / m_format->bytes));
  // Rows are kept top first, so window rows are memory rows.
  gl.ReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                m_format->glFormat, m_format->glType, out);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Detached again so that the shared framebuffer does not hold on to a texture that may be
  // deleted or drawn to next.
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return true;
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT *locked, const WinRect *rect, uint32_t flags) {
  if (!locked)
    return D3DERR_INVALIDCALL;
  if (m_container)
    return m_container->Lock(m_face, m_levelIndex, locked, rect, flags);
  if (m_locked || m_kind == GL_SURFACE_DEPTH || (m_kind == GL_SURFACE_TARGET && !m_lockable))
    return D3DERR_INVALIDCALL;
  if (m_kind == GL_SURFACE_TARGET) {
    // The whole surface is read even for a small rectangle, because UnlockRect writes the whole
    // surface back; pixels outside the rectangle must therefore hold their current values.
    GlLevelInit(&m_memory, m_format, m_width, m_height);
    WinRect all = {0, 0, int32_t(m_width), int32_t(m_height)};
    if (!ReadPixels(all, m_memory.bits.data(), m_memory.pitch))
      return D3DERR_INVALIDCALL;
  }
  uint8_t *bits;
  if (!GlLevelAddress(&m_memory, m_format, rect, &bits))
    return D3DERR_INVALIDCALL;
  m_locked = true;
  m_memory.readOnly = flags & D3DLOCK_READONLY;
  locked->pBits = bits;
  locked->Pitch = int32_t(m_memory.pitch);
  return D3D_OK;
}

HRESULT GlSurface::UnlockRect() {
  if (m_container)
    return m_container->Unlock(m_face, m_levelIndex);
  if (!m_locked)
    return D3DERR_INVALIDCALL;
  m_locked = false;
  if (m_kind == GL_SURFACE_TARGET) {
    // If the surface was lost while locked there is nothing to write to, and the edits are dropped
    // though the unlock succeeds.
    if (!m_memory.readOnly && m_name && m_device) {
      GlDeviceMakeCurrent(m_device);
      GlDeviceBindForUpload(m_device, GL_TEXTURE_2D, m_name);
      gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_width), GLsizei(m_height),
                       m_format->glFormat, m_format->glType, m_memory.bits.data());
    }
    // Frees the temporary copy; the next lock reads the card again and so sees what was drawn in
    // between. Plain surfaces skip this branch, since their memory is the only copy.
    m_memory = GlLevel();
  }
  return D3D_OK;
}
