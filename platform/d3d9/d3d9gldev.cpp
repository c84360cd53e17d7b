// The OpenGL device: contexts, buffers, declarations, states and draws.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "base/os/exe/errdump/errassert.h"
#include "platform/d3d9/d3d9gl_internal.h"
#include "platform/win/win_sdl.h"

// Carries out Direct3D 9 device calls with OpenGL. Setters mostly record values and raise dirty
// flags or serials; a draw goes through Prepare, which makes the context current, attaches the
// targets, sends changed states, picks or builds the program for the current key, sends uniforms
// and binds textures. The draw then checks its vertex range, sets the attribute pointers and
// issues the call. m_gl shadows what the context holds, so code that changes such state must
// update or forget the matching slot. Buffers, textures and surfaces register with the device,
// whose destructor cuts the survivors loose.
GlFunctions gl;

// Fills the table through the loader of whichever system made the context; an entry named Clear is
// asked for as glClear. A missing name does not stop the pass, it only turns the result false. The
// table is shared by every device, so making another context writes the entries again.
bool GlLoadFunctions(GlProcLoader loader) {
  bool ok = true;
#define GL_FUNCTION_LOAD(type, name)                          \
  gl.name = reinterpret_cast<type>(loader("gl" #name));       \
  ok = ok && gl.name;
  GL_FUNCTIONS(GL_FUNCTION_LOAD)
#undef GL_FUNCTION_LOAD
  return ok;
}

namespace {

// ---------------------------------------------------------------------------
// Contexts

// The EGL context this file last made current on the thread, and what SDL
// then took for current. Asking EGL costs a trip through libglvnd and a
// system call a draw; only this file makes EGL contexts current, and SDL,
// which may make its own current behind us (window surfaces drawn through
// a renderer, a window destroyed), says so in what it takes for current.
// Code that makes a context current by other means calls
// GlDeviceForgetState.
thread_local EGLContext t_egl = EGL_NO_CONTEXT;
thread_local SDL_GLContext t_sdlSeen = nullptr;

// SDL's current context on the thread, without asking an SDL that has no video.
SDL_GLContext SdlCurrent() {
  return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentContext() : nullptr;
}

// No context made here has the value EGL_NO_CONTEXT, so the next MakeCurrent on an EGL context
// finds no match and asks EGL itself.
void ForgetCurrent() { t_egl = EGL_NO_CONTEXT; }

// Holds either an SDL context with its window or an EGL context with its display, never both in
// use: a non-null sdl decides. Copies share the same handles and there is no destructor, so
// exactly one holder must call Destroy. GlDeviceCreate passes that duty to the device it copies
// the context into.
struct GlContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext egl = EGL_NO_CONTEXT;
  SDL_Window *window = nullptr;
  SDL_GLContext sdl = nullptr;

  // Called before OpenGL work, often several times per draw, so the usual case is two comparisons.
  // False means the context could not be made current and the thread's record is left empty.
  bool MakeCurrent() {
    if (sdl) {
      // SDL keeps its own record, which it also updates for what it does itself.
      if (SDL_GL_GetCurrentContext() == sdl)
        return true;
      // Switching to an SDL context may displace the EGL one on this thread, so the record goes
      // before the call, whether or not the call succeeds.
      ForgetCurrent();
      return SDL_GL_MakeCurrent(window, sdl) == 0;
    }
    // Both halves must match. If SDL has made a context of its own current since, t_egl still
    // names ours but SdlCurrent() differs from t_sdlSeen, and the slow path runs.
    if (t_egl == egl && SdlCurrent() == t_sdlSeen)
      return true;
    // Cleared first so that a failed eglMakeCurrent leaves no record behind; the next call then
    // tries again instead of believing the old one.
    ForgetCurrent();
    if (eglGetCurrentContext() != egl &&
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
      return false;
    t_egl = egl;
    // Taken after the switch, so that it is what SDL reports while our context is current, which
    // is the state the fast path must find again.
    t_sdlSeen = SdlCurrent();
    return true;
  }
  // Also copes with a context that was only half made: with neither handle set it just clears the
  // record. The handles are emptied at the end, so a second call deletes nothing twice.
  void Destroy() {
    if (sdl) {
      SDL_GL_DeleteContext(sdl);
    } else if (egl != EGL_NO_CONTEXT) {
      // EGL only marks a context for deletion while it is still current on a thread. Unbinding it
      // first lets the destroy below take effect at once.
      if (eglGetCurrentContext() == egl)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, egl);
    }
    // Whatever is current now, this file no longer knows it; a new
    // context may even come back under the old handle.
    ForgetCurrent();
    sdl = nullptr;
    egl = EGL_NO_CONTEXT;
  }
};

void *EglProc(const char *name) { return reinterpret_cast<void *>(eglGetProcAddress(name)); }
void *SdlProc(const char *name) { return SDL_GL_GetProcAddress(name); }

// Finds and initialises the display once per process. The result is kept even when it is a
// failure, so later calls return EGL_NO_DISPLAY without trying again.
EGLDisplay HeadlessDisplay() {
  static EGLDisplay s_display = EGL_NO_DISPLAY;
  static bool s_tried = false;
  if (s_tried)
    return s_display;
  // Set before the work, so that each early return below counts as the one attempt.
  s_tried = true;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = EGL_NO_DISPLAY;
  // The surfaceless platform needs no display server. When the entry point is missing or the
  // platform is refused, the default display is tried instead.
  if (getPlatformDisplay)
    d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY)
    d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major, minor;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
    return EGL_NO_DISPLAY;
  // Stored only after eglInitialize succeeded, so a display that could not be initialised is never
  // handed out by later calls.
  s_display = d;
  return d;
}

// A 3.3 core context: on the device window's SDL window when it has one,
// otherwise without a surface.
bool MakeContext(HWND window, GlContext *ctx) {
  // With no SDL window, or when SDL cannot create the context, control falls through to the
  // headless path. ctx->window then stays null, which is how the device later knows there is
  // nothing to present to.
  SDL_Window *sdlWindow = window ? WinSdlUseOpenGl(window) : nullptr;
  if (sdlWindow) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    ctx->sdl = SDL_GL_CreateContext(sdlWindow);
    ForgetCurrent();  // SDL made the new context current
    if (ctx->sdl) {
      ctx->window = sdlWindow;
      // Once SDL has created a context there is no falling back: a failure to make it current or
      // to load a function fails the whole call, and the caller's Destroy frees the context.
      return ctx->MakeCurrent() && GlLoadFunctions(SdlProc);
    }
  }
  ctx->display = HeadlessDisplay();
  // EGL creates OpenGL ES contexts unless the thread has bound the desktop API, so this must come
  // before eglCreateContext.
  if (ctx->display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
    return false;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // No config is named because the context never draws to an EGL surface; the device's targets are
  // attached to framebuffer objects.
  ctx->egl = eglCreateContext(ctx->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (ctx->egl == EGL_NO_CONTEXT)
    return false;
  return ctx->MakeCurrent() && GlLoadFunctions(EglProc);
}

// ---------------------------------------------------------------------------
// Buffers. Memory keeps what the application wrote so that indices can be
// checked against the vertices before a draw.

template <class I>
class GlBuffer : public I {
public:
  // Registers the addresses of m_device and m_name, not their values. The name is still 0 at that
  // point and is filled in just below, and the device clears m_device through its address when it
  // is destroyed before the buffer.
  GlBuffer(GlDevice *device, uint32_t length, uint32_t usage, D3DPOOL pool, GLenum target)
      : m_device(device), m_bits(length), m_usage(usage), m_pool(pool), m_target(target) {
    GlDeviceTrackBuffer(device, &m_device, &m_name, true);
    GlDeviceMakeCurrent(device);
    gl.GenBuffers(1, &m_name);
    // Index buffers are bound here as GL_ARRAY_BUFFER too, as in Unlock. Binding
    // GL_ELEMENT_ARRAY_BUFFER would replace the index buffer of the bound vertex array without
    // m_gl.elementBuffer learning of it.
    gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), nullptr,
                  usage & D3DUSAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  uint32_t SetPriority(uint32_t priority) override { return std::exchange(m_priority, priority); }
  void PreLoad() override {}
  // Hands out a pointer into m_bits, never into OpenGL's store. Offset 0 with size 0 means the
  // whole buffer; any other size of 0 is refused, as is a second lock before Unlock. In a 100-byte
  // buffer, offset 96 with size 4 passes, while size 8 ends at 104 and fails. The sum is taken in
  // 64 bits so that it cannot wrap.
  HRESULT Lock(uint32_t offset, uint32_t size, void **data, uint32_t flags) override {
    if (!data || m_locked)
      return D3DERR_INVALIDCALL;
    if (offset == 0 && size == 0)
      size = uint32_t(m_bits.size());
    if (uint64_t(offset) + size > m_bits.size() || size == 0)
      return D3DERR_INVALIDCALL;
    m_locked = true;
    // Counted when the lock begins, not when it ends, so index ranges read earlier stop matching
    // before the application can write its first byte.
    if (!(flags & D3DLOCK_READONLY))
      m_writes++;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    *data = m_bits.data() + offset;
    return D3D_OK;
  }
  // Sends the locked bytes to OpenGL. Read-only locks have nothing to send, and after the device
  // is gone the buffer lives on as plain memory, so both just end the lock.
  HRESULT Unlock() override {
    if (!m_locked)
      return D3DERR_INVALIDCALL;
    m_locked = false;
    if ((m_lockFlags & D3DLOCK_READONLY) || !m_device)
      return D3D_OK;
    GlDeviceMakeCurrent(m_device);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_name);
    if (m_lockFlags & D3DLOCK_DISCARD) {
      // Orphan the old storage so that draws still reading it need not wait.
      // Indices go up whole: the draw checks read memory, which must be
      // what the card reads.
      gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_bits.size()), nullptr, GL_STREAM_DRAW);
      if (m_target == GL_ELEMENT_ARRAY_BUFFER) {
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(m_bits.size()), m_bits.data());
        return D3D_OK;
      }
    }
    // After a discard of a vertex buffer, only the locked bytes of the new store are filled. The
    // rest is undefined until written, which is what D3DLOCK_DISCARD lets an application expect.
    gl.BufferSubData(GL_ARRAY_BUFFER, m_lockOffset, m_lockSize, m_bits.data() + m_lockOffset);
    return D3D_OK;
  }

  // Null once the device has been destroyed ahead of the buffer. Unlock and the destructor test it
  // before they touch OpenGL.
  GlDevice *m_device;
  // Takes its size in the constructor and is not resized afterwards, so the pointer from Lock
  // stays good until Unlock. Its size is also what the draws check their ranges against.
  std::vector<uint8_t> m_bits;
  uint32_t m_usage;
  D3DPOOL m_pool;
  GLenum m_target;
  GLuint m_name = 0;
  uint32_t m_refs = 1, m_priority = 0;
  bool m_locked = false;
  uint32_t m_lockOffset = 0, m_lockSize = 0, m_lockFlags = 0;
  // Bumped at each lock for writing: what was read of the memory before may
  // no longer hold.
  uint64_t m_writes = 1;

  // Whether the memory may be changing under a lock for writing.
  bool Writing() const { return m_locked && !(m_lockFlags & D3DLOCK_READONLY); }

protected:
  // Untracking comes before the delete because it also drops the name from the device's shadow.
  // OpenGL may give the same number to the next buffer, which would otherwise look as if it were
  // already bound.
  ~GlBuffer() override {
    if (m_device) {
      GlDeviceTrackBuffer(m_device, &m_device, &m_name, false);
      GlDeviceMakeCurrent(m_device);
      gl.DeleteBuffers(1, &m_name);
    }
  }
};

class GlVertexBuffer final : public GlBuffer<IDirect3DVertexBuffer9> {
public:
  GlVertexBuffer(GlDevice *device, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool)
      : GlBuffer(device, length, usage, pool, GL_ARRAY_BUFFER), m_fvf(fvf) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC *desc) override {
    if (!desc)
      return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, uint32_t(m_bits.size()),
             m_fvf};
    return D3D_OK;
  }
  uint32_t m_fvf;
};

class GlIndexBuffer final : public GlBuffer<IDirect3DIndexBuffer9> {
public:
  GlIndexBuffer(GlDevice *device, uint32_t length, uint32_t usage, D3DPOOL pool)
      : GlBuffer(device, length, usage, pool, GL_ELEMENT_ARRAY_BUFFER) {}

  // The smallest and largest of count indices from start, which the caller
  // has checked lie inside the buffer. Ranges are kept until the memory
  // changes, so that the draws of a mesh, frame after frame, read two
  // numbers in place of their indices.
  void Range(uint32_t start, uint32_t count, uint32_t *low, uint32_t *high) {
    // A direct-mapped cache with one slot per hash value. Start 6 with count 3 gives 45, and 45 %
    // 16 is slot 13; another range that lands there simply replaces the entry.
    IndexRange &r = m_ranges[(start * 7 + count) % INDEX_RANGES];
    // The write count is part of the match, so one lock for writing outdates all the entries at
    // once without touching them. Empty entries hold 0, which m_writes, starting at 1, does not
    // equal.
    if (r.writes == m_writes && r.start == start && r.count == count) {
      *low = r.low;
      *high = r.high;
      return;
    }
    const uint8_t *ib = m_bits.data() + size_t(start) * 2;
    // The limits start crossed, so the first index sets both. A count of 0 would leave them
    // crossed; Prepare refuses empty draws before this is reached.
    uint32_t lo = 0xFFFF, hi = 0;
    for (uint32_t i = 0; i < count; i++) {
      // Indices are put together from bytes, low byte first, so the read needs no alignment: the
      // bytes 0x34 0x12 give 0x1234.
      uint32_t v = uint32_t(ib[2 * i] | ib[2 * i + 1] << 8);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    *low = lo;
    *high = hi;
    // What a lock may still be writing is not kept.
    if (!Writing())
      r = {start, count, m_writes, lo, hi};
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC *desc) override {
    if (!desc)
      return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, uint32_t(m_bits.size())};
    return D3D_OK;
  }

private:
  struct IndexRange {
    uint32_t start, count;
    uint64_t writes;  // the buffer's m_writes when read; 0: empty
    uint32_t low, high;
  };
  static constexpr uint32_t INDEX_RANGES = 16;
  IndexRange m_ranges[INDEX_RANGES] = {};
};

// ---------------------------------------------------------------------------
// Vertex layouts

struct GlAttrib {
  // One of the FFA_ values. Program binds the shader inputs to the same numbers, so a layout fits
  // each program without asking it for locations.
  uint32_t location;
  GLint size;  // GL_BGRA for colours
  GLenum type;
  bool normalized;
  // Counted from the start of a vertex. BindAttributes adds the stream's own offset.
  uint32_t offset;
  bool operator==(const GlAttrib &) const = default;
};

// At most one pointer per location: held in place, so that setting a
// format or declaration allocates nothing.
struct GlAttribs {
  // FFA_COUNT slots are enough because Add never stores a location twice; count therefore stays
  // within the array as long as locations lie below FFA_COUNT.
  GlAttrib at[FFA_COUNT];
  uint32_t count = 0;

  const GlAttrib *begin() const { return at; }
  const GlAttrib *end() const { return at + count; }
  bool empty() const { return !count; }
  // A second element for a location takes the first one's place, as the
  // pointer set last is the one OpenGL keeps.
  void Add(const GlAttrib &a) {
    for (uint32_t i = 0; i < count; i++)
      if (at[i].location == a.location) {
        at[i] = a;
        return;
      }
    at[count++] = a;
  }
  // Slots beyond count may hold leftovers and are not compared. Order does matter: the same
  // elements in another order count as different, which costs a resend of the pointers and nothing
  // else.
  bool operator==(const GlAttribs &o) const {
    return count == o.count && std::equal(begin(), end(), o.begin());
  }
};

struct GlLayout {
  GlAttribs attribs;
  bool rhw = false;
  bool hasDiffuse = false;
  uint32_t stride = 0;  // from the format; declarations leave it to the stream
  uint32_t span = 0;    // the bytes a vertex reads, for range checks
};

// The bytes a vertex of the layout reads: every element counts, even one
// another took the place of.
void AddSpan(GlLayout *layout, const GlAttrib &a) {
  // GL_BGRA is a token, not a component count, so colours must be told apart first. A colour at
  // offset 12 reaches byte 16, two floats at offset 16 reach byte 24, and four unsigned bytes take
  // 4.
  uint32_t bytes = a.size == GL_BGRA ? 4 : a.type == GL_FLOAT ? uint32_t(a.size) * 4 : 4;
  layout->span = std::max(layout->span, a.offset + bytes);
}

void AddAttrib(GlLayout *layout, const GlAttrib &a) {
  layout->attribs.Add(a);
  AddSpan(layout, a);
}

// Walks the format's elements in their fixed order, with off as the running byte position.
// Position, diffuse and one pair of texture coordinates give offsets 0, 12 and 16 and a stride of
// 24. Returns false for an unsupported position type or too many coordinate sets; the layout is
// then partly filled and must not be used.
bool LayoutFromFvf(uint32_t fvf, GlLayout *layout) {
  *layout = GlLayout();
  uint32_t off = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
  case D3DFVF_XYZ:
    AddAttrib(layout, {FFA_POSITION, 3, GL_FLOAT, false, off});
    off += 12;
    break;
  case D3DFVF_XYZB1:
    // Fixed function does no vertex blending here: the blend indices are
    // stepped over and the vertices drawn where they stand.
    AddAttrib(layout, {FFA_POSITION, 3, GL_FLOAT, false, off});
    // Three floats of position and one further 4-byte value: 12 + 4 bytes, of which the attribute
    // reads the first 12.
    off += 16;
    break;
  case D3DFVF_XYZRHW:
    // All four components are passed on. The rhw flag tells MakeKey to choose a program that
    // treats the position as already transformed.
    AddAttrib(layout, {FFA_POSITION, 4, GL_FLOAT, false, off});
    layout->rhw = true;
    off += 16;
    break;
  default:
    return false;
  }
  if (fvf & D3DFVF_NORMAL) {
    AddAttrib(layout, {FFA_NORMAL, 3, GL_FLOAT, false, off});
    off += 12;
  }
  // A point size takes up its 4 bytes, so the elements after it land at the right offset, but no
  // attribute reads it.
  if (fvf & D3DFVF_PSIZE)
    off += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    AddAttrib(layout, {FFA_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, true, off});
    layout->hasDiffuse = true;
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    AddAttrib(layout, {FFA_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, true, off});
    off += 4;
  }
  uint32_t count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (count > GL_TEXCOORDS)
    return false;
  for (uint32_t i = 0; i < count; i++) {
    // The two-bit size codes do not run in order: 0 stands for two coordinates, 1 for three, 2 for
    // four and 3 for one. The codes start at bit 16, so set 0 uses bits 16 and 17 and set 1 uses
    // bits 18 and 19.
    static const GLint SIZES[4] = {2, 3, 4, 1};
    GLint size = SIZES[(fvf >> (16 + 2 * i)) & 3];
    AddAttrib(layout, {FFA_TEXCOORD0 + i, size, GL_FLOAT, false, off});
    off += uint32_t(size) * 4;
  }
  // Includes the bytes that were stepped over, so it can be larger than span, which reaches only
  // to the end of the last element read.
  layout->stride = off;
  return true;
}

// Offsets come from the declaration itself, so nothing is added up and the stride stays 0. An
// element from a stream other than 0 or of an unlisted type fails the whole declaration, even when
// its usage would be skipped, because the type is looked at first. Skipped usages add nothing to
// the span.
bool LayoutFromElements(const std::vector<D3DVERTEXELEMENT9> &elements, GlLayout *layout) {
  *layout = GlLayout();
  for (const D3DVERTEXELEMENT9 &e : elements) {
    if (e.Stream == 0xFF)
      break;
    if (e.Stream != 0)
      return false;
    GLint size;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    switch (e.Type) {
    case D3DDECLTYPE_FLOAT1: size = 1; break;
    case D3DDECLTYPE_FLOAT2: size = 2; break;
    case D3DDECLTYPE_FLOAT3: size = 3; break;
    case D3DDECLTYPE_FLOAT4: size = 4; break;
    case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA; type = GL_UNSIGNED_BYTE; normalized = true; break;
    // Not normalised, so the shader receives the bytes as whole numbers: a byte of 3 arrives as
    // 3.0, as an index must.
    case D3DDECLTYPE_UBYTE4: size = 4; type = GL_UNSIGNED_BYTE; break;
    default: return false;
    }
    uint32_t location;
    switch (e.Usage) {
    case D3DDECLUSAGE_POSITION: location = FFA_POSITION; break;
    case D3DDECLUSAGE_POSITIONT: location = FFA_POSITION; layout->rhw = true; break;
    case D3DDECLUSAGE_NORMAL: location = FFA_NORMAL; break;
    case D3DDECLUSAGE_COLOR:
      if (e.UsageIndex > 1)
        return false;
      location = e.UsageIndex ? FFA_SPECULAR : FFA_DIFFUSE;
      // Only colour 0 counts as diffuse. MakeKey needs to know whether the vertices carry one
      // before it takes the diffuse colour from them.
      layout->hasDiffuse |= e.UsageIndex == 0;
      break;
    case D3DDECLUSAGE_TEXCOORD:
      if (e.UsageIndex >= GL_TEXCOORDS)
        return false;
      location = FFA_TEXCOORD0 + e.UsageIndex;
      break;
    case D3DDECLUSAGE_BLENDWEIGHT: location = FFA_BLENDWEIGHT; break;
    case D3DDECLUSAGE_BLENDINDICES: location = FFA_BLENDINDICES; break;
    case D3DDECLUSAGE_TANGENT: location = FFA_TANGENT; break;
    case D3DDECLUSAGE_BINORMAL: location = FFA_BINORMAL; break;
    default:
      continue;  // no shader of this device reads it
    }
    // One element per usage: a second index of these has no location.
    if (e.UsageIndex && location >= FFA_BLENDWEIGHT)
      continue;
    AddAttrib(layout, {location, size, type, normalized, e.Offset});
  }
  return true;
}

// Keeps the elements for GetDeclaration and the layout worked out once at creation. Setting the
// declaration copies that layout into the device, so draws never go back to the elements.
class GlDeclaration final : public IDirect3DVertexDeclaration9 {
public:
  GlDeclaration(const D3DVERTEXELEMENT9 *elements, uint32_t count)
      : m_elements(elements, elements + count) {}
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  // The count is output only and includes the end marker. A caller passes null elements first to
  // learn how much room to provide.
  HRESULT GetDeclaration(D3DVERTEXELEMENT9 *elements, uint32_t *count) override {
    if (!count)
      return D3DERR_INVALIDCALL;
    if (elements)
      std::copy(m_elements.begin(), m_elements.end(), elements);
    *count = uint32_t(m_elements.size());
    return D3D_OK;
  }
  std::vector<D3DVERTEXELEMENT9> m_elements;  // with the end marker
  GlLayout m_layout;
  uint32_t m_refs = 1;
};

// A token shader: its tokens for GetFunction, and its GLSL (vertex) or its
// decoded form (pixel: the GLSL depends on the bound texture kinds).
template <class Interface>
class GlShader final : public Interface {
public:
  explicit GlShader(uint32_t serial) : m_serial(serial) {}
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }
  // With null data it reports the size in bytes. Otherwise the caller's *size must be at least
  // that large, or nothing is copied and *size is left as it was.
  HRESULT GetFunction(void *data, uint32_t *size) override {
    if (!size)
      return D3DERR_INVALIDCALL;
    uint32_t bytes = uint32_t(m_tokens.size() * 4);
    if (data) {
      if (*size < bytes)
        return D3DERR_INVALIDCALL;
      memcpy(data, m_tokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
  }

  // Stands for the shader in program keys. The device counts serials up from 1 for both kinds
  // together, so 0 in a key means no shader, and a new shader does not match a program built for
  // one that was released.
  uint32_t m_serial;
  std::vector<uint32_t> m_tokens;
  std::string m_glsl;
  D3dTokShader m_decoded;

private:
  uint32_t m_refs = 1;
};
using GlVertexShader = GlShader<IDirect3DVertexShader9>;
using GlPixelShader = GlShader<IDirect3DPixelShader9>;

// Replaces a counted reference. The new object is counted before the old one is released: when
// both are the same and the slot holds the last reference, the other order would destroy the
// object and then store a dangling pointer. A null object just empties the slot.
template <class T>
void Hold(T *&slot, T *object) {
  if (object)
    object->AddRef();
  if (slot)
    slot->Release();
  slot = object;
}

// D3DCMP_ALWAYS and unlisted values, 0 among them, end in GL_ALWAYS, so an odd value lets
// everything pass instead of raising an OpenGL error.
GLenum GlCompare(uint32_t func) {
  switch (func) {
  case D3DCMP_NEVER: return GL_NEVER;
  case D3DCMP_LESS: return GL_LESS;
  case D3DCMP_EQUAL: return GL_EQUAL;
  case D3DCMP_LESSEQUAL: return GL_LEQUAL;
  case D3DCMP_GREATER: return GL_GREATER;
  case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
  case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
  default: return GL_ALWAYS;
  }
}

// D3DBLEND_ONE has no case of its own; it shares the default with the factors not listed here.
GLenum GlBlend(uint32_t blend) {
  switch (blend) {
  case D3DBLEND_ZERO: return GL_ZERO;
  case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
  case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
  case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
  case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
  case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
  case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
  case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
  case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
  case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
  default: return GL_ONE;
  }
}

// The names cross over. Direct3D's INCR wraps and its INCRSAT stops at the limit, while OpenGL's
// GL_INCR stops and GL_INCR_WRAP wraps.
GLenum GlStencilOp(uint32_t op) {
  switch (op) {
  case D3DSTENCILOP_ZERO: return GL_ZERO;
  case D3DSTENCILOP_REPLACE: return GL_REPLACE;
  case D3DSTENCILOP_INCRSAT: return GL_INCR;
  case D3DSTENCILOP_DECRSAT: return GL_DECR;
  case D3DSTENCILOP_INVERT: return GL_INVERT;
  case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
  case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
  default: return GL_KEEP;
  }
}

// D3DTADDRESS_WRAP and unlisted modes both end in GL_REPEAT.
GLint GlAddress(uint32_t mode) {
  switch (mode) {
  case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
  case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
  case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
  case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
  default: return GL_REPEAT;
  }
}

// Direct3D passes float states as the bits of a 32-bit integer: 0x3F800000 comes back as 1.0. The
// copy through memcpy avoids reading an integer through a float pointer.
float AsFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// Turns packed alpha, red, green, blue into floats in the order red, green, blue, alpha.
// 0xFF804020 gives about 0.502, 0.251, 0.125 and 1.0.
void ColorOf(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// The stages that can hold a texture, and at the same time the texture units 0 to 7. One bit per
// sampler must fit the masks m_samplerDirty and samplerKnown.
inline constexpr uint32_t GL_MAX_SAMPLERS = 8;
inline constexpr uint32_t GL_UP_BYTES = 1u << 20;  // one DrawPrimitiveUP at most
inline constexpr uint32_t GL_VS_CONSTANTS = 256;    // as the caps report
inline constexpr uint32_t GL_PS_CONSTANTS = 32;     // ps_2_0's file; ps_1_x use the first 8

// A state OpenGL holds that the device has not set, or no longer knows.
inline constexpr uint32_t GL_UNKNOWN = ~0u;

// Non-zero, keeping value, when OpenGL must be told it. Not a bool: callers
// join several with `|` so that every slot is brought up to date, where `||`
// would stop at the first change.
inline uint32_t Changed(uint32_t &slot, uint32_t value) {
  if (slot == value)
    return 0;
  slot = value;
  return 1;
}

inline uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// Capabilities the device switches, by index into GlShadow::enabled.
enum GL_CAP : uint32_t {
  GLC_DEPTH,
  GLC_BLEND,
  GLC_CULL,
  GLC_STENCIL,
  GLC_OFFSET,
  GLC_SCISSOR,
  GLC_COUNT,
};
// Must stay in the order of GL_CAP, since Toggle uses the same index for the shadow slot and for
// this table.
inline constexpr GLenum GL_CAPS[GLC_COUNT] = {GL_DEPTH_TEST,   GL_BLEND,
                                              GL_CULL_FACE,    GL_STENCIL_TEST,
                                              GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST};

// Sampler parameters, by index into GlShadow::samplerParams.
enum GL_SAMPLER_PARAM : uint32_t {
  // The order matters. Entries before GLS_ANISOTROPY are sent as integers and must line up with
  // the INTS table in SendSampler; those from there on are each sent by their own call.
  GLS_WRAP_S,
  GLS_WRAP_T,
  GLS_WRAP_R,
  GLS_MAG,
  GLS_MIN,
  GLS_ANISOTROPY,  // float bits
  GLS_LOD_BIAS,    // float bits
  GLS_BORDER,      // the D3DCOLOR
  GLS_COUNT,
};

// What the context holds of the state a draw sets, as last sent by the
// device; GL_UNKNOWN where it has not been sent or may have been changed
// behind the device's back. Every field is a uint32_t, so that forgetting
// is a fill.
struct GlShadow {
  uint32_t drawFb, program, activeUnit, elementBuffer;
  uint32_t texture2d[GL_MAX_SAMPLERS], textureCube[GL_MAX_SAMPLERS], sampler[GL_MAX_SAMPLERS];
  uint32_t samplerParams[GL_MAX_SAMPLERS][GLS_COUNT];
  // Needed because GL_UNKNOWN is a legal value for some parameters: an opaque white border is
  // 0xFFFFFFFF as well. Without the bit, such a border would be taken for already sent after
  // ForgetState.
  uint32_t samplerKnown;  // bits of the samplers whose samplerParams hold
  uint32_t enabled[GLC_COUNT];
  uint32_t viewport[4], depthRange[2];
  uint32_t depthFunc, depthMask, blendFunc[2], blendEquation, cullFace, polygonMode;
  uint32_t stencilFunc[3], stencilOp[3], stencilMask, colorMask, polygonOffset[2];
  // Vertex input: arrays known on, arrays known off with their default
  // value set, and the buffer, offset and stride the pointers were set for.
  uint32_t attribOn, attribOff, attribBuffer, attribOffset, attribStride;
};

// The render states a program's key holds.
bool IsKeyState(D3DRENDERSTATETYPE state) {
  // Must name each render state MakeKey reads. One that MakeKey used but this list lacked would
  // change without raising m_keyDirty, and draws would go on with the previous program.
  switch (state) {
  case D3DRS_LIGHTING:
  case D3DRS_COLORVERTEX:
  case D3DRS_FOGENABLE:
  case D3DRS_FOGTABLEMODE:
  case D3DRS_FOGVERTEXMODE:
  case D3DRS_SPECULARENABLE:
  case D3DRS_ALPHATESTENABLE:
  case D3DRS_ALPHAFUNC:
  case D3DRS_SHADEMODE:
  case D3DRS_CLIPPLANEENABLE:
    return true;
  default:
    return false;
  }
}

// A key's texKind: 0 none, 1 2D, 2 cube.
uint8_t TexKind(const GlTexStore *store) { return store ? (store->faces == 6 ? 2 : 1) : 0; }

// Orders keys by their raw bytes, padding included, so each key must be zeroed as a whole before
// it is filled, as MakeKey does. Otherwise equal keys could differ in stray bytes and build the
// same program again.
struct ProgramKeyLess {
  bool operator()(const GlFfKey &a, const GlFfKey &b) const {
    return memcmp(&a, &b, sizeof a) < 0;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The device

class GlDevice : public IDirect3DDevice9 {
public:
  // Takes over the context: from here on the destructor destroys it. The factory is counted so
  // that it lives at least as long as the device.
  GlDevice(IDirect3D9 *d3d, const GlContext &ctx, HWND window)
      : m_d3d(d3d), m_ctx(ctx), m_window(window) {
    d3d->AddRef();
    // Surfaces made before the first draw upload through the record.
    ForgetState();
  }

  // Runs once, straight after construction. On false the caller releases the device, and the
  // destructor deals with whatever had been made by then.
  bool Init(const D3DPRESENT_PARAMETERS &params) {
    m_ctx.MakeCurrent();
    gl.GenVertexArrays(1, &m_vao);
    // A core context needs a vertex array bound to draw. This one stays bound for the device's
    // whole life, and the attribute pointers and the index buffer binding live in it.
    gl.BindVertexArray(m_vao);
    gl.GenFramebuffers(1, &m_drawFb);
    gl.GenFramebuffers(1, &m_readFb);
    gl.GenBuffers(1, &m_upBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, GL_UP_BYTES, nullptr, GL_STREAM_DRAW);
    // Sampler objects keep filtering and addressing apart from the textures, as Direct3D does, so
    // one texture can be set at two stages with different sampler states.
    gl.GenSamplers(GL_MAX_SAMPLERS, m_samplers);
    // Direct3D's depth range runs 0..1 in clip space.
    gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Comes before Build, whose ForgetState marks the states dirty, so the first draw sends these
    // defaults.
    DefaultStates();
    return Build(params);
  }

  // ----- counting
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (!left)
      delete this;
    return left;
  }

  // ----- device
  HRESULT TestCooperativeLevel() override {
    if (m_loss == D3DGL_LOSS_LOST)
      return D3DERR_DEVICELOST;
    if (m_loss == D3DGL_LOSS_RESETTABLE)
      return D3DERR_DEVICENOTRESET;
    return D3D_OK;
  }
  HRESULT EvictManagedResources() override { return D3D_OK; }
  HRESULT GetDeviceCaps(D3DCAPS9 *caps) override;
  HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE *mode) override {
    if (swapChain || !mode)
      return D3DERR_INVALIDCALL;
    *mode = {m_params.BackBufferWidth, m_params.BackBufferHeight,
             m_params.FullScreen_RefreshRateInHz, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }

  // Rebuilds the back buffer and the depth surface for new parameters. It is refused while the
  // device is lost, inside a scene, and while the application still keeps default-pool textures or
  // surfaces. Only a successful Build clears the loss.
  HRESULT Reset(D3DPRESENT_PARAMETERS *params) override {
    if (m_loss == D3DGL_LOSS_LOST)
      return D3DERR_DEVICELOST;
    if (!params || m_inScene)
      return D3DERR_INVALIDCALL;
    // Default-pool resources must be gone first, as with the runtime; the
    // device's own surfaces are the two it made.
    uint32_t defaults = 0;
    // Each comparison adds 0 or 1. The registry lists textures whether or not they are set at a
    // stage, so one the application merely keeps is found as well.
    for (GlTexStore *t : m_textures)
      defaults += t->pool == D3DPOOL_DEFAULT;
    for (GlSurface *s : m_surfaces)
      defaults += s->m_pool == D3DPOOL_DEFAULT && s != m_backBuffer && s != m_autoDepth;
    if (defaults) {
      // A refused Reset leaves the device asking for another one: draws do nothing and Present
      // reports a lost device until a later Reset succeeds.
      m_loss = D3DGL_LOSS_RESETTABLE;
      return D3DERR_INVALIDCALL;
    }
    m_ctx.MakeCurrent();
    // Managed textures come back from their memory, as after a real loss.
    for (GlTexStore *t : m_textures)
      t->Restore();
    if (!Build(*params))
      return D3DERR_NOTAVAILABLE;
    m_loss = D3DGL_LOSS_NONE;
    return D3D_OK;
  }

  // Shows the whole back buffer; the rectangles, window and region passed in are ignored. Any kind
  // of loss is reported as D3DERR_DEVICELOST, and TestCooperativeLevel then tells whether a Reset
  // is possible.
  HRESULT Present(const WinRect *, const WinRect *, HWND, const void *) override {
    if (m_loss != D3DGL_LOSS_NONE)
      return D3DERR_DEVICELOST;
    if (m_inScene)
      return D3DERR_INVALIDCALL;
    m_ctx.MakeCurrent();
    if (m_ctx.window) {
      // The back buffer's first row is the top; the window's is the bottom.
      int32_t w = int32_t(m_backBuffer->m_width), h = int32_t(m_backBuffer->m_height);
      gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFb);
      gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              m_backBuffer->Name(), 0);
      // Framebuffer 0 is the window's own. It takes the draw binding away from m_drawFb, which is
      // why the shadow slot is set to unknown a few lines below.
      gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      // The drawable is measured in pixels at each Present, so a resized window is followed. The
      // blit names the destination's rows from wh down to 0, which turns the picture over: in a
      // window 600 pixels high, the back buffer's row 0 ends up just below y = 600, the top.
      int ww, wh;
      SDL_GL_GetDrawableSize(m_ctx.window, &ww, &wh);
      m_gl.drawFb = GL_UNKNOWN;
      // A scissor box left on would cut the blit down to the box, as blits obey the scissor test.
      Toggle(GLC_SCISSOR, false);
      // A back buffer of another size than the window's is scaled smoothly.
      gl.BlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT,
                         w == ww && h == wh ? GL_NEAREST : GL_LINEAR);
      // Set for the context that is current at the swap and read from m_params each time, so an
      // interval changed by Reset applies from the next Present. Each value other than IMMEDIATE
      // waits for one refresh.
      SDL_GL_SetSwapInterval(m_params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                                                                           : 1);
      SDL_GL_SwapWindow(m_ctx.window);
      m_fbDirty = true;
    } else {
      // There is no swap to pace a device without a window. Waiting for the queued work keeps
      // frames from piling up.
      gl.Finish();
    }
    return D3D_OK;
  }

  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9 **surface) override {
    if (swapChain || index || type != D3DBACKBUFFER_TYPE_MONO || !surface)
      return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it; the device keeps the one it
    // made the surface with.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
  }
  HRESULT SetDialogBoxMode(int32_t) override { return D3D_OK; }
  void SetGammaRamp(uint32_t swapChain, uint32_t, const D3DGAMMARAMP *ramp) override {
    if (swapChain || !ramp)
      return;
    // Kept even when it is not applied, so that GetGammaRamp returns it. Only a full-screen device
    // with a window changes the display.
    m_gamma = *ramp;
    if (m_ctx.window && !m_params.Windowed)
      SDL_SetWindowGammaRamp(m_ctx.window, m_gamma.red, m_gamma.green, m_gamma.blue);
  }
  void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP *ramp) override {
    if (!swapChain && ramp)
      *ramp = m_gamma;
  }

  // ----- resources
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **texture,
                        HANDLE *shared) override {
    const GlFormat *f;
    // On success levels holds the real count, with 0 replaced by the full chain, f holds the
    // format, and the context is current for the creation that follows.
    HRESULT hr = CheckTexture(width, height, &levels, usage, format, pool, shared, &f);
    if (hr || !texture)
      return hr ? hr : D3DERR_INVALIDCALL;
    *texture = GlNewTexture(this, width, height, levels, usage, f, pool);
    return D3D_OK;
  }
  HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DCubeTexture9 **texture,
                            HANDLE *shared) override {
    const GlFormat *f;
    HRESULT hr = CheckTexture(edge, edge, &levels, usage, format, pool, shared, &f);
    if (hr || !texture)
      return hr ? hr : D3DERR_INVALIDCALL;
    *texture = GlNewCube(this, edge, levels, usage, f, pool);
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9 **buffer, HANDLE *shared) override {
    // The pool test also turns away the scratch pool, whose value lies above D3DPOOL_SYSTEMMEM.
    // Lengths stop at 2^28 bytes, 256 MiB.
    if (!buffer || shared || !length || pool > D3DPOOL_SYSTEMMEM || length > (1u << 28))
      return D3DERR_INVALIDCALL;
    m_ctx.MakeCurrent();
    *buffer = new GlVertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9 **buffer, HANDLE *shared) override {
    if (!buffer || shared || length < 2 || format != D3DFMT_INDEX16 ||
        pool > D3DPOOL_SYSTEMMEM || length > (1u << 28))
      return D3DERR_INVALIDCALL;
    m_ctx.MakeCurrent();
    *buffer = new GlIndexBuffer(this, length, usage, pool);
    return D3D_OK;
  }
  HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                             D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t lockable,
                             IDirect3DSurface9 **surface, HANDLE *shared) override {
    const GlFormat *f = GlFindFormat(format);
    if (!surface || shared || !f || !f->renderTarget || multiSample != D3DMULTISAMPLE_NONE ||
        !SizeOk(width, height))
      return D3DERR_INVALIDCALL;
    *surface = new GlSurface(this, GL_SURFACE_TARGET, width, height, f, D3DPOOL_DEFAULT,
                             lockable != 0);
    return D3D_OK;
  }
  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t,
                                    IDirect3DSurface9 **surface, HANDLE *shared) override {
    if (!surface || shared || !GlIsDepthFormat(format) ||
        multiSample != D3DMULTISAMPLE_NONE || !SizeOk(width, height))
      return D3DERR_INVALIDCALL;
    *surface = new GlSurface(this, GL_SURFACE_DEPTH, width, height, GlFindFormat(format),
                             D3DPOOL_DEFAULT, false);
    return D3D_OK;
  }
  HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DSurface9 **surface,
                                      HANDLE *shared) override {
    const GlFormat *f = GlFindFormat(format);
    if (!surface || shared || !f || GlIsDepthFormat(format) || pool == D3DPOOL_MANAGED ||
        !SizeOk(width, height))
      return D3DERR_INVALIDCALL;
    *surface = new GlSurface(this, GL_SURFACE_PLAIN, width, height, f, pool, true);
    return D3D_OK;
  }

  // Copies a system-memory texture into a default-pool one of the same format and face count. Each
  // level is copied in full; dirty regions are not tracked.
  HRESULT UpdateTexture(IDirect3DBaseTexture9 *source, IDirect3DBaseTexture9 *dest) override {
    GlTexStore *s = source ? GlTexStoreOf(source) : nullptr;
    GlTexStore *d = dest ? GlTexStoreOf(dest) : nullptr;
    if (!s || !d || s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT ||
        s->format != d->format || s->faces != d->faces || d->IsRenderTarget())
      return D3DERR_INVALIDCALL;
    // The destination's levels are the source's from the level of equal size.
    uint32_t skip = 0;
    // Finds the source level as wide as the destination's top. A source 256 wide and a destination
    // 64 wide give skip 2, after 256 and 128.
    while (skip < s->levelCount && s->Level(0, skip)->width > d->Level(0, 0)->width)
      skip++;
    // The count is tested first on purpose: when the search ran off the end of the source, this
    // stops the test before Level is asked for a level that does not exist.
    if (skip + d->levelCount > s->levelCount ||
        s->Level(0, skip)->width != d->Level(0, 0)->width ||
        s->Level(0, skip)->height != d->Level(0, 0)->height)
      return D3DERR_INVALIDCALL;
    for (uint32_t f = 0; f < d->faces; f++)
      for (uint32_t l = 0; l < d->levelCount; l++) {
        // The destination's memory is replaced first and the upload made from it, so the memory
        // and the OpenGL texture end up the same.
        d->Level(f, l)->bits = s->Level(f, l + skip)->bits;
        d->Upload(f, l);
      }
    return D3D_OK;
  }

  HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget,
                              IDirect3DSurface9 *dest) override {
    // Both surfaces must agree in format and size, as pixels are neither converted nor scaled
    // here. The destination must lie in system memory.
    auto *s = dynamic_cast<GlSurface *>(renderTarget);
    auto *d = dynamic_cast<GlSurface *>(dest);
    if (!s || !d || !s->IsTarget() || d->m_pool != D3DPOOL_SYSTEMMEM ||
        s->m_format != d->m_format || s->m_width != d->m_width || s->m_height != d->m_height)
      return D3DERR_INVALIDCALL;
    // A surface that is a level of a texture keeps its pixels in that texture; a plain one has
    // memory of its own. Either may be the destination.
    GlLevel *lv = d->m_container ? d->m_container->Level(d->m_face, d->m_levelIndex)
                                 : &d->m_memory;
    // The lock is tracked both on the level and on the surface, and either one means the
    // application holds a pointer into the memory about to be overwritten.
    if (lv->locked || d->m_locked)
      return D3DERR_INVALIDCALL;
    WinRect all = {0, 0, int32_t(s->m_width), int32_t(s->m_height)};
    if (!s->ReadPixels(all, lv->bits.data(), lv->pitch))
      return D3DERR_INVALIDCALL;
    m_fbDirty = true;
    return D3D_OK;
  }

  HRESULT StretchRect(IDirect3DSurface9 *source, const WinRect *sourceRect,
                      IDirect3DSurface9 *dest, const WinRect *destRect,
                      D3DTEXTUREFILTERTYPE filter) override {
    auto *s = dynamic_cast<GlSurface *>(source);
    auto *d = dynamic_cast<GlSurface *>(dest);
    // The source must be a colour surface in the default pool that has an OpenGL name and is not
    // block-compressed, and the destination a render target. Copying a surface onto itself is
    // refused, as OpenGL leaves blits between overlapping areas of one image undefined.
    if (!s || !d || s == d || !d->IsTarget() || !s->Name() || s->m_kind == GL_SURFACE_DEPTH ||
        s->m_pool != D3DPOOL_DEFAULT || s->m_format->block || filter > D3DTEXF_LINEAR)
      return D3DERR_INVALIDCALL;
    WinRect sr = {0, 0, int32_t(s->m_width), int32_t(s->m_height)};
    WinRect dr = {0, 0, int32_t(d->m_width), int32_t(d->m_height)};
    // Inside writes to sr and dr only when the rectangle passes; without a rectangle they keep the
    // whole surface.
    if ((sourceRect && !Inside(*sourceRect, s, &sr)) || (destRect && !Inside(*destRect, d, &dr)))
      return D3DERR_INVALIDCALL;
    m_ctx.MakeCurrent();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFb);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->AttachTarget(),
                            s->Name(), GLint(s->MipLevel()));
    // A framebuffer just for this copy leaves the attachments of m_drawFb alone. Reading goes
    // through m_readFb, as in Present.
    GLuint blitFb;
    gl.GenFramebuffers(1, &blitFb);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, blitFb);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, d->AttachTarget(),
                            d->Name(), GLint(d->MipLevel()));
    // The draw binding is changed directly here and ends at 0 below, so the shadow must not go on
    // claiming m_drawFb.
    m_gl.drawFb = GL_UNKNOWN;
    Toggle(GLC_SCISSOR, false);
    SetColorMask(0xF);
    gl.BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right,
                       dr.bottom, GL_COLOR_BUFFER_BIT,
                       filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &blitFb);
    // Detached again because a framebuffer that is not bound keeps an attached texture's storage
    // alive after the texture has been deleted.
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    m_fbDirty = true;
    // The colour mask was opened for the copy, so the next draw has to put back the one the render
    // states ask for.
    m_statesDirty = true;
    return D3D_OK;
  }

  // ----- targets
  HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9 *surface) override {
    auto *s = dynamic_cast<GlSurface *>(surface);
    if (index != 0 || !s || !s->IsTarget())
      return D3DERR_INVALIDCALL;
    // The device holds its own reference, so the application may release the surface while it is
    // the target. There is no way to unset target 0: null fails the cast and is refused.
    Hold(m_target, s);
    // A new target resets the viewport to the whole target.
    m_viewport = {0, 0, s->m_width, s->m_height, 0.0f, 1.0f};
    // Programs that use u_viewport hold the old rectangle. The OpenGL viewport itself needs no
    // flag, as ApplyStates compares it at each draw.
    m_inputSerial++;
    // The colour mask depends on whether the target has alpha.
    m_fbDirty = m_statesDirty = true;
    return D3D_OK;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) override {
    auto *s = dynamic_cast<GlSurface *>(surface);
    // Null is accepted and means drawing without a depth surface; a surface of another kind is an
    // error.
    if (surface && (!s || s->m_kind != GL_SURFACE_DEPTH))
      return D3DERR_INVALIDCALL;
    Hold(m_depth, s);
    // Depth and stencil tests depend on there being a depth surface.
    m_fbDirty = m_statesDirty = true;
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) override {
    if (!surface)
      return D3DERR_INVALIDCALL;
    *surface = m_depth;
    // With no depth surface set, the caller's pointer has already been cleared and the call
    // returns D3DERR_NOTFOUND instead of success.
    if (!m_depth)
      return D3DERR_NOTFOUND;
    m_depth->AddRef();
    return D3D_OK;
  }

  // ----- scene
  HRESULT BeginScene() override {
    if (m_inScene)
      return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    if (!m_inScene)
      return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
  }
  HRESULT Clear(uint32_t count, const D3DRECT *rects, uint32_t flags, D3DCOLOR color, float z,
                uint32_t stencil) override;
  HRESULT SetViewport(const D3DVIEWPORT9 *viewport) override {
    // The rectangle must lie wholly on the target. The depth test is written as a negated
    // conjunction so that NaN fails it too: each comparison with NaN is false. Equal MinZ and MaxZ
    // are allowed.
    if (!viewport || !viewport->Width || !viewport->Height ||
        uint64_t(viewport->X) + viewport->Width > m_target->m_width ||
        uint64_t(viewport->Y) + viewport->Height > m_target->m_height ||
        !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
      return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    m_inputSerial++;
    return D3D_OK;
  }
  HRESULT SetMaterial(const D3DMATERIAL9 *material) override {
    if (!material)
      return D3DERR_INVALIDCALL;
    m_material = *material;
    m_inputSerial++;
    return D3D_OK;
  }
  HRESULT SetClipPlane(uint32_t index, const float *plane) override {
    if (index >= GL_CLIP_PLANES || !plane)
      return D3DERR_INVALIDCALL;
    memcpy(m_clip[index], plane, sizeof m_clip[index]);
    m_inputSerial++;
    return D3D_OK;
  }

  // ----- states
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override {
    if (state >= D3DRS_COUNT)
      return D3DERR_INVALIDCALL;
    // Setting a state to the value it already has costs only this comparison. A real change marks
    // the OpenGL states and the computed uniforms stale, and the program key only when the key
    // holds that state.
    if (m_rs[state] != value) {
      m_rs[state] = value;
      m_statesDirty = true;
      m_inputSerial++;
      m_keyDirty |= IsKeyState(state);
    }
    return D3D_OK;
  }
  HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9 *texture) override {
    // System-memory textures cannot be drawn with, so they are refused here; null unsets the
    // stage.
    GlTexStore *store = texture ? GlTexStoreOf(texture) : nullptr;
    if (stage >= GL_MAX_SAMPLERS || (texture && (!store || store->pool == D3DPOOL_SYSTEMMEM)))
      return D3DERR_INVALIDCALL;
    // The program depends on the kind of texture bound, not on which; the
    // old store may go with its texture below.
    m_keyDirty |= TexKind(m_stores[stage]) != TexKind(store);
    Hold(m_textures_[stage], texture);
    // A plain pointer, valid because m_textures_ holds a reference to the texture behind it. The
    // two must change together.
    m_stores[stage] = store;
    return D3D_OK;
  }
  HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state,
                               uint32_t value) override {
    if (stage >= GL_STAGES || state >= D3DTSS_COUNT)
      return D3DERR_INVALIDCALL;
    // Stage states feed both the program key and uniforms such as the stage constants and bump
    // matrices, so a change marks both without asking which it was.
    if (m_tss[stage][state] != value) {
      m_tss[stage][state] = value;
      m_keyDirty = true;
      m_inputSerial++;
    }
    return D3D_OK;
  }
  HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state,
                          uint32_t value) override {
    if (sampler >= GL_MAX_SAMPLERS || state >= D3DSAMP_COUNT)
      return D3DERR_INVALIDCALL;
    if (m_ss[sampler][state] != value) {
      m_ss[sampler][state] = value;
      // Sampler states shape neither the program nor the computed uniforms. Only this sampler is
      // marked, and BindTextures sends it at the next draw that has a texture there.
      m_samplerDirty |= 1u << sampler;
    }
    return D3D_OK;
  }

  // ----- draws
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                        uint32_t primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex,
                               uint32_t primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void *vertices,
                          uint32_t stride) override;

  // ----- vertex input
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                  IDirect3DVertexDeclaration9 **declaration) override {
    if (!elements || !declaration)
      return D3DERR_INVALIDCALL;
    uint32_t count = 0;
    // Elements are counted up to the end marker, with a limit of 64 so that an array without one
    // is not read without end. The marker is then copied too, hence count + 1.
    while (elements[count].Stream != 0xFF) {
      if (++count > 64)
        return D3DERR_INVALIDCALL;
    }
    auto *d = new GlDeclaration(elements, count + 1);
    if (!LayoutFromElements(d->m_elements, &d->m_layout)) {
      // Dropping the only reference deletes the declaration that was never handed out.
      d->Release();
      return D3DERR_INVALIDCALL;
    }
    *declaration = d;
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) override {
    auto *d = GlExactCast<GlDeclaration>(declaration);
    if (declaration && !d)
      return D3DERR_INVALIDCALL;
    // Setting the current declaration again changes nothing, so the key need not be worked out
    // anew.
    if (d && d == m_decl)
      return D3D_OK;
    Hold(m_decl, d);
    if (d) {
      // Marks the layout as coming from a declaration: SetFVF with the earlier format must not
      // take its early return while this layout is in force.
      m_fvf = 0;
      m_layout = d->m_layout;
      m_keyDirty = true;
    }
    return D3D_OK;
  }
  HRESULT SetFVF(uint32_t fvf) override {
    // A declaration set since leaves m_fvf 0.
    if (fvf && fvf == m_fvf)
      return D3D_OK;
    // Parsed into a local first, so a refused format leaves the current declaration and layout
    // untouched. Format 0 gives an empty layout, with which Prepare refuses to draw.
    GlLayout layout;
    if (fvf && !LayoutFromFvf(fvf, &layout))
      return D3DERR_INVALIDCALL;
    Hold(m_decl, static_cast<GlDeclaration *>(nullptr));
    m_fvf = fvf;
    m_layout = layout;
    m_keyDirty = true;
    return D3D_OK;
  }
  HRESULT CreateVertexShader(const uint32_t *tokens, IDirect3DVertexShader9 **shader) override {
    if (!tokens || !shader)
      return D3DERR_INVALIDCALL;
    *shader = nullptr;
    D3dTokShader decoded;
    std::string glsl;
    if (!GlShVertexFromTokens(tokens, &decoded, &glsl))
      return D3DERR_INVALIDCALL;
    // The serial is raised before use, so the first shader gets 1 and 0 stays free for keys
    // without a shader.
    auto *vs = new GlVertexShader(++m_shaderSerial);
    vs->m_tokens.assign(tokens, tokens + decoded.tokenCount);
    vs->m_glsl = std::move(glsl);
    *shader = vs;
    return D3D_OK;
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override {
    auto *vs = GlExactCast<GlVertexShader>(shader);
    if (shader && !vs)
      return D3DERR_INVALIDCALL;
    Hold(m_vs, vs);
    m_keyDirty = true;
    return D3D_OK;
  }
  HRESULT SetVertexShaderConstantF(uint32_t start, const float *data, uint32_t count) override {
    // The check comes before the comparison below, which would otherwise read beyond the
    // constants.
    if (HRESULT hr = ConstantsOk(start, data, count, GL_VS_CONSTANTS))
      return hr;
    // Sending constants again unchanged is common, and each new serial makes the programs upload
    // the whole array, so equal data is dropped here. Each constant is four floats, 16 bytes.
    if (memcmp(m_vsConst[start], data, size_t(count) * 16)) {
      memcpy(m_vsConst[start], data, size_t(count) * 16);
      m_vsConstSerial++;
    }
    return D3D_OK;
  }
  HRESULT CreatePixelShader(const uint32_t *tokens, IDirect3DPixelShader9 **shader) override {
    if (!tokens || !shader)
      return D3DERR_INVALIDCALL;
    *shader = nullptr;
    // As for vertex shaders, the stream must end within GL_SHADER_TOKENS.
    D3dTokShader decoded;
    if (!D3dTokDecode(tokens, GL_SHADER_TOKENS, D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0),
                      &decoded) ||
        !D3dTokIsPixel(decoded.version))
      return D3DERR_INVALIDCALL;
    // Instructions this device lacks are refused now, not at the draw.
    GlFfKey probe;
    // A zeroed key stands for no texture at any stage. The GLSL made with it is thrown away, as
    // Program writes the real one once the bound kinds are known.
    memset(&probe, 0, sizeof probe);
    std::string glsl;
    if (!GlShPixelSource(decoded, probe, &glsl))
      return D3DERR_INVALIDCALL;
    auto *ps = new GlPixelShader(++m_shaderSerial);
    ps->m_tokens.assign(tokens, tokens + decoded.tokenCount);
    ps->m_decoded = std::move(decoded);
    *shader = ps;
    return D3D_OK;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override {
    auto *ps = GlExactCast<GlPixelShader>(shader);
    if (shader && !ps)
      return D3DERR_INVALIDCALL;
    Hold(m_ps, ps);
    m_keyDirty = true;
    return D3D_OK;
  }
  HRESULT SetPixelShaderConstantF(uint32_t start, const float *data, uint32_t count) override {
    if (HRESULT hr = ConstantsOk(start, data, count, GL_PS_CONSTANTS))
      return hr;
    if (memcmp(m_psConst[start], data, size_t(count) * 16)) {
      memcpy(m_psConst[start], data, size_t(count) * 16);
      m_psConstSerial++;
    }
    return D3D_OK;
  }
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9 *buffer, uint32_t offset,
                          uint32_t stride) override {
    auto *b = GlExactCast<GlVertexBuffer>(buffer);
    // An offset equal to the buffer's size is allowed here; the draws refuse it, since no vertex
    // fits behind it. Only stream 0 exists.
    if (stream != 0 || (buffer && !b) || (b && offset > b->m_bits.size()))
      return D3DERR_INVALIDCALL;
    Hold(m_stream, b);
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) override {
    auto *b = GlExactCast<GlIndexBuffer>(buffer);
    if (buffer && !b)
      return D3DERR_INVALIDCALL;
    // The device's reference keeps the buffer alive, but its name is bound only by
    // DrawIndexedPrimitive, through the shadow.
    Hold(m_indices, b);
    return D3D_OK;
  }

  // ----- for the resources and the tests
  void MakeCurrent() { m_ctx.MakeCurrent(); }
  GLuint ReadFramebuffer() const { return m_readFb; }
  // Textures are told of a loss once, on the step from no loss to any loss; going from LOST to
  // RESETTABLE tells them nothing new. Setting NONE here restores nothing: Restore is called from
  // Reset.
  void SetLoss(D3DGL_LOSS loss) {
    if (loss != D3DGL_LOSS_NONE && m_loss == D3DGL_LOSS_NONE) {
      m_ctx.MakeCurrent();
      for (GlTexStore *t : m_textures)
        t->Lose();
    }
    m_loss = loss;
  }

  // For when others may have changed the context. Each slot is set to GL_UNKNOWN so that the next
  // draw sends everything again. The bit masks are cleared instead, because all bits set would
  // claim that everything is known.
  void ForgetState() {
    memset(&m_gl, 0xFF, sizeof m_gl);
    m_gl.samplerKnown = 0;
    m_gl.attribOn = m_gl.attribOff = 0;
    m_boundAttribs.count = 0;
    m_statesDirty = true;
    m_clipEnabled = 0xFF;  // no key has these bits: every plane is set again
    m_keyDirty = true;
    for (auto &entry : m_programs) {
      // Serials count up from 1, so 0 makes each program send its uniforms again, and clearing
      // sent stops SendVectors from believing the values it holds.
      entry.second.sent = 0;
      entry.second.inputSerial = entry.second.vcSerial = entry.second.pcSerial = 0;
    }
  }
  // Must run when a buffer's name is deleted. OpenGL may hand out the number again, and a draw
  // from the new buffer would skip setting its pointers because the slot still matched.
  void ForgetBuffer(GLuint name) {
    if (m_gl.attribBuffer == name)
      m_gl.attribBuffer = GL_UNKNOWN;
    if (m_gl.elementBuffer == name)
      m_gl.elementBuffer = GL_UNKNOWN;
  }
  // Looks through each unit, as one texture may be bound at several. The reason is the same as for
  // buffers: deleted names come back.
  void ForgetTexture(GLuint name) {
    for (uint32_t i = 0; i < GL_MAX_SAMPLERS; i++) {
      if (m_gl.texture2d[i] == name)
        m_gl.texture2d[i] = GL_UNKNOWN;
      if (m_gl.textureCube[i] == name)
        m_gl.textureCube[i] = GL_UNKNOWN;
    }
  }
  // Uploads go through unit 0 and replace what a draw had bound there. As the change is recorded,
  // BindTextures sees the mismatch at the next draw and puts the stage's own texture back.
  void BindForUpload(GLenum target, GLuint texture) {
    ActiveUnit(0);
    uint32_t &bound = target == GL_TEXTURE_CUBE_MAP ? m_gl.textureCube[0] : m_gl.texture2d[0];
    if (Changed(bound, texture))
      gl.BindTexture(target, texture);
  }

  // All living textures of the device, not the ones set at stages, which are in m_textures_. The
  // registries hold plain pointers without references.
  std::set<GlTexStore *> m_textures;
  std::set<GlSurface *> m_surfaces;
  // Keyed by the address of a buffer's m_device, with the address of its m_name as the value. This
  // lets the device delete the name and clear the back pointer without knowing which kind of
  // buffer it is.
  std::map<GlDevice **, GLuint *> m_buffers;

private:
  ~GlDevice() override;
  bool Build(const D3DPRESENT_PARAMETERS &params);
  bool SetFullScreen(bool on);
  void DefaultStates();
  HRESULT CheckTexture(uint32_t width, uint32_t height, uint32_t *levels, uint32_t usage,
                       D3DFORMAT format, D3DPOOL pool, HANDLE *shared, const GlFormat **f);
  static bool SizeOk(uint32_t width, uint32_t height) {
    return width && height && width <= 4096 && height <= 4096;
  }
  // Accepts only rectangles that are not empty and lie wholly on the surface; out is written only
  // on success. Right and bottom are known to be positive when they are converted to unsigned.
  static bool Inside(const WinRect &r, GlSurface *s, WinRect *out) {
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        uint32_t(r.right) > s->m_width || uint32_t(r.bottom) > s->m_height)
      return false;
    *out = r;
    return true;
  }
  // The sum is 64 bits wide so that a huge start or count cannot wrap. With 256 constants, start
  // 250 and count 6 pass, while count 8 reaches 258 and fails.
  static HRESULT ConstantsOk(uint32_t start, const float *data, uint32_t count, uint32_t max) {
    return data && uint64_t(start) + count <= max ? D3D_OK : D3DERR_INVALIDCALL;
  }
  bool BindFramebuffer();
  void ApplyStates();
  // The flag is stored as 0 or 1, neither of which is GL_UNKNOWN, so the first call after
  // ForgetState always reaches OpenGL.
  void Toggle(GL_CAP cap, bool on) {
    if (Changed(m_gl.enabled[cap], on))
      (on ? gl.Enable : gl.Disable)(GL_CAPS[cap]);
  }
  void ActiveUnit(uint32_t unit) {
    if (Changed(m_gl.activeUnit, unit))
      gl.ActiveTexture(GL_TEXTURE0 + unit);
  }
  // The bits are red, green, blue and alpha from the lowest up, as in D3DRS_COLORWRITEENABLE: 7
  // writes colour and leaves alpha alone.
  void SetColorMask(uint32_t mask) {
    if (Changed(m_gl.colorMask, mask))
      gl.ColorMask(mask & 1, mask >> 1 & 1, mask >> 2 & 1, mask >> 3 & 1);
  }
  void SetDepthMask(bool on) {
    if (Changed(m_gl.depthMask, on))
      gl.DepthMask(on);
  }
  void SetStencilMask(uint32_t mask) {
    if (Changed(m_gl.stencilMask, mask))
      gl.StencilMask(mask);
  }
  void BindTextures();
  void SendSampler(uint32_t sampler);
  void SendUniforms(GlProgram *p, const GlFfKey &key);
  void SendComputed(GlProgram *p, const GlFfKey &key);
  GlProgram *Program(const GlFfKey &key);
  void MakeKey(GlFfKey *key);
  HRESULT Prepare(D3DPRIMITIVETYPE type, uint32_t primitiveCount, GLenum *mode,
                  uint32_t *vertices);
  void BindAttributes(GLuint buffer, uint32_t offset, uint32_t stride);

  uint32_t m_refs = 1;
  IDirect3D9 *m_d3d;
  GlContext m_ctx;
  HWND m_window;
  // Full screen covers the display with the device window; the window's
  // own place comes back when the device goes windowed again.
  bool m_fullScreen = false;
  WinRect m_windowedRect = {};
  D3DPRESENT_PARAMETERS m_params = {};
  D3DGL_LOSS m_loss = D3DGL_LOSS_NONE;
  bool m_inScene = false;
  // These are references of their own beside m_target and m_depth. The application can set other
  // surfaces without the back buffer being destroyed, and Present shows this one whatever the
  // target is.
  GlSurface *m_backBuffer = nullptr, *m_autoDepth = nullptr;
  GlSurface *m_target = nullptr, *m_depth = nullptr;
  D3DVIEWPORT9 m_viewport = {};
  D3DMATERIAL9 m_material = {};
  D3DGAMMARAMP m_gamma = {};
  uint32_t m_rs[D3DRS_COUNT] = {};
  uint32_t m_ss[GL_MAX_SAMPLERS][D3DSAMP_COUNT] = {};
  uint32_t m_tss[GL_STAGES][D3DTSS_COUNT] = {};
  IDirect3DBaseTexture9 *m_textures_[GL_MAX_SAMPLERS] = {};
  GlVertexBuffer *m_stream = nullptr;
  uint32_t m_streamOffset = 0, m_streamStride = 0;
  GlIndexBuffer *m_indices = nullptr;
  GlDeclaration *m_decl = nullptr;
  uint32_t m_fvf = 0;
  // A copy, so the current format or declaration is read the same way by draws and keys, with no
  // pointer back to where it came from.
  GlLayout m_layout;
  GLuint m_vao = 0, m_drawFb = 0, m_readFb = 0, m_upBuffer = 0;
  GLuint m_samplers[GL_MAX_SAMPLERS] = {};
  bool m_fbDirty = true, m_statesDirty = true;
  GlShadow m_gl;
  GlAttribs m_boundAttribs;  // the layout the attribute pointers were set for
  GlTexStore *m_stores[GL_MAX_SAMPLERS] = {};  // behind m_textures_
  // Entries are added at the first draw with a key and stay until the device is destroyed. Nodes
  // of a std::map do not move, so m_lastProgram stays valid when others are added.
  std::map<GlFfKey, GlProgram, ProgramKeyLess> m_programs;
  // Holds nothing of use until m_lastProgram is set, which is why Prepare tests the pointer first.
  GlFfKey m_lastKey;  // the key of m_lastProgram
  GlProgram *m_lastProgram = nullptr;
  // The key is worked out again only after a state it holds was set.
  bool m_keyDirty = true;
  // Bumped when a state the computed uniforms come from changes (render and
  // stage states, viewport, material, clip planes); programs keep the
  // serial they were last brought up to date with.
  uint64_t m_inputSerial = 1;
  uint32_t m_samplerDirty = ~0u;  // samplers whose states changed since they were sent
  GlVertexShader *m_vs = nullptr;
  uint32_t m_shaderSerial = 0;
  float m_vsConst[GL_VS_CONSTANTS][4] = {};
  // Bumped when a constant changes; programs keep the serial they were sent.
  uint64_t m_vsConstSerial = 1, m_psConstSerial = 1;
  GlPixelShader *m_ps = nullptr;
  float m_psConst[GL_PS_CONSTANTS][4] = {};
  float m_clip[GL_CLIP_PLANES][4] = {};
  uint8_t m_clipEnabled = 0;  // the planes GL_CLIP_DISTANCE# is enabled for
};

// ---------------------------------------------------------------------------

GlDevice::~GlDevice() {
  // The window outlives the device and is left as it was before full screen.
  SetFullScreen(false);
  m_ctx.MakeCurrent();
  // Bindings are dropped while the context is current and the registries are intact: an object
  // whose last reference was the device's is destroyed here, and a buffer then removes itself from
  // m_buffers before the loop below walks that map.
  for (auto &t : m_textures_)
    Hold(t, static_cast<IDirect3DBaseTexture9 *>(nullptr));
  Hold(m_stream, static_cast<GlVertexBuffer *>(nullptr));
  Hold(m_indices, static_cast<GlIndexBuffer *>(nullptr));
  Hold(m_decl, static_cast<GlDeclaration *>(nullptr));
  Hold(m_vs, static_cast<GlVertexShader *>(nullptr));
  Hold(m_ps, static_cast<GlPixelShader *>(nullptr));
  Hold(m_target, static_cast<GlSurface *>(nullptr));
  Hold(m_depth, static_cast<GlSurface *>(nullptr));
  if (m_backBuffer)
    m_backBuffer->Release();
  if (m_autoDepth)
    m_autoDepth->Release();
  // Objects the application still holds stay usable as memory.
  for (GlTexStore *t : m_textures) {
    t->Release();
    t->device = nullptr;
  }
  for (GlSurface *s : m_surfaces) {
    // Only surfaces the application still holds are left by now. With the device pointer cleared
    // they no longer call back into this object.
    s->Lose();
    s->m_device = nullptr;
  }
  for (auto &b : m_buffers) {
    // The buffer object itself belongs to the application. Clearing its m_device makes a later
    // Unlock keep to memory and its destructor leave OpenGL alone.
    gl.DeleteBuffers(1, b.second);
    *b.first = nullptr;
  }
  for (auto &p : m_programs)
    gl.DeleteProgram(p.second.program);
  gl.DeleteSamplers(GL_MAX_SAMPLERS, m_samplers);
  gl.DeleteBuffers(1, &m_upBuffer);
  gl.DeleteFramebuffers(1, &m_drawFb);
  gl.DeleteFramebuffers(1, &m_readFb);
  gl.DeleteVertexArrays(1, &m_vao);
  // Comes after the deletes above, which need the context current.
  m_ctx.Destroy();
  m_d3d->Release();
}

// Writes the arrays directly. States not named here keep the zero of the member initialisers, and
// no flags are raised because Init calls this ahead of Build, which forgets the whole shadow.
void GlDevice::DefaultStates() {
  m_rs[D3DRS_ZENABLE] = D3DZB_TRUE;
  m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  m_rs[D3DRS_SHADEMODE] = 2;  // Gouraud
  m_rs[D3DRS_ZWRITEENABLE] = 1;
  m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  m_rs[D3DRS_FOGEND] = 0x3F800000;      // 1.0
  m_rs[D3DRS_FOGDENSITY] = 0x3F800000;  // 1.0
  m_rs[D3DRS_STENCILFAIL] = m_rs[D3DRS_STENCILZFAIL] = m_rs[D3DRS_STENCILPASS] =
      D3DSTENCILOP_KEEP;
  m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  m_rs[D3DRS_STENCILMASK] = m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  m_rs[D3DRS_CLIPPING] = 1;
  m_rs[D3DRS_LIGHTING] = 1;
  m_rs[D3DRS_COLORVERTEX] = 1;
  m_rs[D3DRS_LOCALVIEWER] = 1;
  m_rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
  m_rs[D3DRS_BLENDOP] = 1;  // add
  for (uint32_t s = 0; s < GL_MAX_SAMPLERS; s++) {
    m_ss[s][D3DSAMP_ADDRESSU] = m_ss[s][D3DSAMP_ADDRESSV] = m_ss[s][D3DSAMP_ADDRESSW] =
        D3DTADDRESS_WRAP;
    m_ss[s][D3DSAMP_MAGFILTER] = m_ss[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    m_ss[s][D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (uint32_t t = 0; t < GL_STAGES; t++) {
    // Only stage 0 starts switched on: colour is the texture times the current colour, and alpha
    // is the texture's alone. Each stage starts with the coordinate set of its own number.
    m_tss[t][D3DTSS_COLOROP] = t ? D3DTOP_DISABLE : D3DTOP_MODULATE;
    m_tss[t][D3DTSS_ALPHAOP] = t ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
    m_tss[t][D3DTSS_COLORARG1] = m_tss[t][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    m_tss[t][D3DTSS_COLORARG2] = m_tss[t][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    m_tss[t][D3DTSS_COLORARG0] = m_tss[t][D3DTSS_ALPHAARG0] = m_tss[t][D3DTSS_RESULTARG] =
        D3DTA_CURRENT;
    m_tss[t][D3DTSS_TEXCOORDINDEX] = t;
  }
}

// Makes the back buffer and the optional depth surface for Init and Reset. Parameters are checked
// first, so a refused format or size leaves the old surfaces in place.
bool GlDevice::Build(const D3DPRESENT_PARAMETERS &in) {
  D3DPRESENT_PARAMETERS p = in;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN)
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
  const GlFormat *f = GlFindFormat(p.BackBufferFormat);
  bool sized = p.BackBufferWidth && p.BackBufferHeight;
  if (!f || !f->renderTarget || (sized && !SizeOk(p.BackBufferWidth, p.BackBufferHeight)) ||
      (p.EnableAutoDepthStencil && !GlIsDepthFormat(p.AutoDepthStencilFormat)))
    return false;
  // The window changes first: a back buffer without a size of its own
  // takes the window's as it will be shown.
  if (!SetFullScreen(!p.Windowed))
    return false;
  if (!sized) {
    int w = 0, h = 0;
    if (m_ctx.window)
      SDL_GL_GetDrawableSize(m_ctx.window, &w, &h);
    // With no size given and no window to measure, as on a headless device, the back buffer is 640
    // x 480.
    p.BackBufferWidth = w > 0 ? uint32_t(w) : 640;
    p.BackBufferHeight = h > 0 ? uint32_t(h) : 480;
    if (!SizeOk(p.BackBufferWidth, p.BackBufferHeight))
      return false;
  }
  // The target and depth slots hold references of their own, so these must go as well before the
  // device's references below can free the old surfaces.
  Hold(m_target, static_cast<GlSurface *>(nullptr));
  Hold(m_depth, static_cast<GlSurface *>(nullptr));
  if (m_backBuffer)
    m_backBuffer->Release();
  if (m_autoDepth)
    m_autoDepth->Release();
  // Cleared because the new parameters may ask for no depth surface; holding null below then
  // leaves the device without one.
  m_autoDepth = nullptr;
  m_backBuffer = new GlSurface(this, GL_SURFACE_TARGET, p.BackBufferWidth, p.BackBufferHeight,
                               f, D3DPOOL_DEFAULT, p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
  if (p.EnableAutoDepthStencil)
    m_autoDepth = new GlSurface(this, GL_SURFACE_DEPTH, p.BackBufferWidth, p.BackBufferHeight,
                                GlFindFormat(p.AutoDepthStencilFormat), D3DPOOL_DEFAULT, false);
  Hold(m_target, m_backBuffer);
  Hold(m_depth, m_autoDepth);
  // The viewport starts as the whole new back buffer with the full depth range, as after
  // SetRenderTarget.
  m_viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  // The stored parameters have the format and size filled in, which GetDisplayMode relies on.
  m_params = p;
  m_fbDirty = true;
  // The old surfaces' names are gone and may be given out again, so nothing the shadow says is
  // kept.
  ForgetState();
  return true;
}

// Full screen keeps the desktop's mode: the device window covers the
// display it is on and Present scales the back buffer into it, so the
// display never switches. The window layer places the window over the
// display first, which covers the screen even where no window manager acts
// on SDL's full-screen request (a bare X server); SDL's own placement is set
// as well, as SDL keeps it apart while the window is full screen.
bool GlDevice::SetFullScreen(bool on) {
  // A headless device has window 0, so full-screen requests succeed with nothing to do. The same
  // early return makes the destructor's call harmless when the device was never full screen.
  SDL_Window *sdl = m_window ? WinSdlGetWindow(m_window) : nullptr;
  if (!sdl || on == m_fullScreen)
    return true;
  WinRect to = m_windowedRect;
  if (on) {
    WinRect work;
    WinGetMonitorInfo(m_window, &to, &work);
    // Read before the window is moved, as this is the place it returns to when full screen ends.
    WinGetWindowRect(m_window, &m_windowedRect);
  } else {
    // SDL leaves full screen first, so the placement below applies to an ordinary window.
    SDL_SetWindowFullscreen(sdl, 0);
  }
  int32_t w = to.right - to.left, h = to.bottom - to.top;
  WinSetWindowPos(m_window, 0, to.left, to.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  SDL_SetWindowPosition(sdl, to.left, to.top);
  SDL_SetWindowSize(sdl, std::max(1, w), std::max(1, h));
  if (on && SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    // The window goes back to where it was, and m_fullScreen is still false, so a later attempt
    // starts from a consistent state.
    to = m_windowedRect;
    WinSetWindowPos(m_window, 0, to.left, to.top, to.right - to.left, to.bottom - to.top,
                    SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
  }
  m_fullScreen = on;
  return true;
}

HRESULT GlDevice::CheckTexture(uint32_t width, uint32_t height, uint32_t *levels,
                               uint32_t usage, D3DFORMAT format, D3DPOOL pool, HANDLE *shared,
                               const GlFormat **f) {
  *f = GlFindFormat(format);
  // Sizes, pool and format hold for flat and cube textures alike; cubes pass their edge twice.
  // Depth formats are refused because depth surfaces have their own creation call.
  if (shared || !*f || GlIsDepthFormat(format) || !SizeOk(width, height) ||
      pool > D3DPOOL_SYSTEMMEM || (usage & D3DUSAGE_DEPTHSTENCIL))
    return D3DERR_INVALIDCALL;
  // Render targets must live in the default pool and have a format OpenGL can draw to.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !(*f)->renderTarget))
    return D3DERR_INVALIDCALL;
  // Dynamic textures cannot be managed ones, a rule of Direct3D's.
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
    return D3DERR_INVALIDCALL;
  uint32_t full = GlFullChain(width, height);
  // Direct3D's 0 asks for the full chain. The caller's variable is changed, since the texture is
  // then made with that number of levels.
  if (*levels == 0)
    *levels = full;
  if (*levels > full)
    return D3DERR_INVALIDCALL;
  m_ctx.MakeCurrent();
  return D3D_OK;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9 *caps) {
  if (!caps)
    return D3DERR_INVALIDCALL;
  return m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

bool GlDevice::BindFramebuffer() {
  // Bound for reading as well as drawing. Attachments belong to the framebuffer object, so when
  // only the binding was lost, binding it again is enough.
  if (Changed(m_gl.drawFb, m_drawFb))
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_drawFb);
  if (!m_fbDirty)
    return true;
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_target->AttachTarget(),
                          m_target->Name(), GLint(m_target->MipLevel()));
  GLuint depth = m_depth ? m_depth->Name() : 0;
  // D16 has no stencil bits. Attaching it as stencil would make the framebuffer incomplete, so the
  // stencil attachment is emptied instead.
  bool stencil = m_depth && m_depth->m_format->format != D3DFMT_D16;
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                             stencil ? depth : 0);
  m_fbDirty = false;
  return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

HRESULT GlDevice::Clear(uint32_t count, const D3DRECT *rects, uint32_t flags, D3DCOLOR color,
                        float z, uint32_t stencil) {
  // The valid flags are the target, depth and stencil bits, together 7. An empty set is an error,
  // and so is a count without rectangles.
  if ((count && !rects) || !flags || (flags & ~7u))
    return D3DERR_INVALIDCALL;
  // Asking to clear depth or stencil without a depth surface fails the whole call; the colour is
  // then not cleared either.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth)
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && m_depth->m_format->format == D3DFMT_D16)
    return D3DERR_INVALIDCALL;
  m_ctx.MakeCurrent();
  if (!BindFramebuffer())
    return D3DERR_INVALIDCALL;
  float c[4];
  ColorOf(color, c);
  // Targets without alpha read back an alpha of one.
  if (m_target->m_format->swizzle[3] == GL_ONE)
    c[3] = 1.0f;
  gl.ClearColor(c[0], c[1], c[2], c[3]);
  gl.ClearDepth(std::clamp(z, 0.0f, 1.0f));
  gl.ClearStencil(GLint(stencil & 0xFF));
  // A clear writes whatever the render states mask; the next draw puts
  // them back.
  SetColorMask(0xF);
  SetDepthMask(true);
  SetStencilMask(0xFF);
  m_statesDirty = true;
  GLbitfield mask = (flags & D3DCLEAR_TARGET ? GL_COLOR_BUFFER_BIT : 0) |
                    (flags & D3DCLEAR_ZBUFFER ? GL_DEPTH_BUFFER_BIT : 0) |
                    (flags & D3DCLEAR_STENCIL ? GL_STENCIL_BUFFER_BIT : 0);
  // The scissor is what limits an OpenGL clear to an area, as clears ignore the viewport.
  Toggle(GLC_SCISSOR, true);
  // The clear covers the viewport, cut by each rectangle; rows are top first.
  const D3DVIEWPORT9 &v = m_viewport;
  D3DRECT whole = {int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
  // With no rectangles the loop still runs once, for the viewport as a whole.
  for (uint32_t i = 0; i < std::max(count, 1u); i++) {
    D3DRECT r = whole;
    // With a viewport of 0, 0 to 64, 64, a rectangle from 32, 32 to 100, 100 is cut to 32, 32 to
    // 64, 64, a box 32 wide and high. One that lies wholly outside is skipped, as its width or
    // height would be zero or negative.
    if (count) {
      r.x1 = std::max(r.x1, rects[i].x1);
      r.y1 = std::max(r.y1, rects[i].y1);
      r.x2 = std::min(r.x2, rects[i].x2);
      r.y2 = std::min(r.y2, rects[i].y2);
      if (r.x1 >= r.x2 || r.y1 >= r.y2)
        continue;
    }
    gl.Scissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
    gl.Clear(mask);
  }
  // Draws never switch the scissor themselves, so leaving it on would cut the next one to the last
  // rectangle.
  Toggle(GLC_SCISSOR, false);
  return D3D_OK;
}

// Brings the context up to the render states. The viewport and depth range are compared at each
// draw, because SetViewport does not raise m_statesDirty; the rest is gone through only when that
// flag is up.
void GlDevice::ApplyStates() {
  const uint32_t *rs = m_rs;
  const D3DVIEWPORT9 &v = m_viewport;
  if (Changed(m_gl.viewport[0], v.X) | Changed(m_gl.viewport[1], v.Y) |
      Changed(m_gl.viewport[2], v.Width) | Changed(m_gl.viewport[3], v.Height))
    gl.Viewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
  if (Changed(m_gl.depthRange[0], FloatBits(v.MinZ)) |
      Changed(m_gl.depthRange[1], FloatBits(v.MaxZ)))
    gl.DepthRange(v.MinZ, v.MaxZ);
  if (!m_statesDirty)
    return;
  m_statesDirty = false;
  // Without a depth surface the test is off whatever D3DRS_ZENABLE says.
  Toggle(GLC_DEPTH, m_depth && rs[D3DRS_ZENABLE]);
  if (Changed(m_gl.depthFunc, GlCompare(rs[D3DRS_ZFUNC])))
    gl.DepthFunc(m_gl.depthFunc);
  SetDepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  Toggle(GLC_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
  if (Changed(m_gl.blendFunc[0], GlBlend(rs[D3DRS_SRCBLEND])) |
      Changed(m_gl.blendFunc[1], GlBlend(rs[D3DRS_DESTBLEND])))
    gl.BlendFunc(m_gl.blendFunc[0], m_gl.blendFunc[1]);
  // Indexed by the Direct3D value, which starts at 1 for add: 3 picks GL_FUNC_REVERSE_SUBTRACT.
  // Slot 0 and values of 6 or more fall back to add.
  static const GLenum OPS[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT,
                               GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  if (Changed(m_gl.blendEquation, rs[D3DRS_BLENDOP] < 6 ? OPS[rs[D3DRS_BLENDOP]] : GL_FUNC_ADD))
    gl.BlendEquation(m_gl.blendEquation);
  // Direct3D's clockwise is counter-clockwise here: y is flipped, rows are not.
  // The front face is always GL_CCW, set once per context.
  Toggle(GLC_CULL, rs[D3DRS_CULLMODE] != D3DCULL_NONE);
  // While culling is off the face is neither compared nor sent, so its slot keeps telling what the
  // context really holds.
  if (rs[D3DRS_CULLMODE] != D3DCULL_NONE) {
    if (Changed(m_gl.cullFace, rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK)) {
      gl.FrontFace(GL_CCW);
      gl.CullFace(m_gl.cullFace);
    }
  }
  if (Changed(m_gl.polygonMode, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                        : GL_FILL))
    gl.PolygonMode(GL_FRONT_AND_BACK, m_gl.polygonMode);
  // Stencil needs a depth surface that has stencil bits. The function and operations below are
  // kept up to date even while the test is off.
  bool stencil = rs[D3DRS_STENCILENABLE] && m_depth && m_depth->m_format->format != D3DFMT_D16;
  Toggle(GLC_STENCIL, stencil);
  if (Changed(m_gl.stencilFunc[0], GlCompare(rs[D3DRS_STENCILFUNC])) |
      Changed(m_gl.stencilFunc[1], rs[D3DRS_STENCILREF] & 0xFF) |
      Changed(m_gl.stencilFunc[2], rs[D3DRS_STENCILMASK] & 0xFF))
    gl.StencilFunc(m_gl.stencilFunc[0], GLint(m_gl.stencilFunc[1]), m_gl.stencilFunc[2]);
  if (Changed(m_gl.stencilOp[0], GlStencilOp(rs[D3DRS_STENCILFAIL])) |
      Changed(m_gl.stencilOp[1], GlStencilOp(rs[D3DRS_STENCILZFAIL])) |
      Changed(m_gl.stencilOp[2], GlStencilOp(rs[D3DRS_STENCILPASS])))
    gl.StencilOp(m_gl.stencilOp[0], m_gl.stencilOp[1], m_gl.stencilOp[2]);
  SetStencilMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
  // On a target without alpha the stored alpha must stay at the one that Clear writes, so the
  // alpha bit is taken out: 0xF becomes 7.
  uint32_t cw = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  if (m_target->m_format->swizzle[3] == GL_ONE)
    cw &= 7;
  SetColorMask(cw);
  float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  // When both values are zero the comparison below is not reached, so the slots keep the offset
  // last sent. A bias of 0.0001 becomes about 1677.7 of OpenGL's units, 0.0001 times 2^24 - 1.
  bool offset = bias != 0.0f || slope != 0.0f;
  Toggle(GLC_OFFSET, offset);
  // The bias is in depth units; OpenGL's unit is the smallest step of a
  // 24-bit buffer.
  if (offset && (Changed(m_gl.polygonOffset[0], FloatBits(slope)) |
                 Changed(m_gl.polygonOffset[1], FloatBits(bias))))
    gl.PolygonOffset(slope, bias * 16777215.0f);
}

GlProgram *GlDevice::Program(const GlFfKey &key) {
  // Programs are built at the first draw that needs them and then kept, so the slow compile and
  // link happen once per distinct key.
  auto it = m_programs.find(key);
  if (it != m_programs.end())
    return &it->second;
  // The key's shaders are the ones set: a program is made at the first
  // draw with them.
  std::string vsSource, fsSource;
  GlFfSource(key, &vsSource, &fsSource);
  // A vertex shader replaces the generated vertex stage only. The fragment stage from GlFfSource
  // stays unless a pixel shader replaces it in turn.
  if (key.vertexShader)
    vsSource = m_vs->m_glsl;
  // Checked at create time: every instruction of the shader has GLSL.
  if (key.pixelShader && !GlShPixelSource(m_ps->m_decoded, key, &fsSource))
    ASSERT(!"pixel shader lost its GLSL");
  GLuint program = gl.CreateProgram();
  for (int i = 0; i < 2; i++) {
    GLuint sh = gl.CreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const char *text = i ? fsSource.c_str() : vsSource.c_str();
    gl.ShaderSource(sh, 1, &text, nullptr);
    gl.CompileShader(sh);
    gl.AttachShader(program, sh);
    // The shader is still attached, so this only marks it; it goes away together with the program.
    gl.DeleteShader(sh);
  }
  static const char *const NAMES[FFA_TEXCOORD0] = {"a_pos", "a_normal", "a_diffuse",
                                                         "a_specular"};
  static const char *const SHADER_NAMES[FFA_COUNT - FFA_BLENDWEIGHT] = {
      "a_blendweight", "a_blendindices", "a_tangent", "a_binormal"};
  // Locations must be fixed before the link. Using the same numbers in each program is what lets
  // the attribute pointers stay in place when the program changes. Binding a name the shader lacks
  // has no effect.
  for (uint32_t i = 0; i < FFA_COUNT; i++) {
    std::string name = i < FFA_TEXCOORD0     ? NAMES[i]
                       : i >= FFA_BLENDWEIGHT ? SHADER_NAMES[i - FFA_BLENDWEIGHT]
                                              : "a_tex" + std::to_string(i - FFA_TEXCOORD0);
    gl.BindAttribLocation(program, i, name.c_str());
  }
  gl.BindFragDataLocation(program, 0, "o_color");
  gl.LinkProgram(program);
  GLint linked = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  // Generated programs always link; a failure is this file's fault.
  ASSERT(linked);
  GlProgram &p = m_programs[key];
  p.program = program;
  static const char *const UNIFORMS[FFU_COUNT] = {"u_viewport", "u_tfactor", "u_fog",
                                                   "u_fogcolor", "u_alpharef", "u_lit",
                                                   "u_const", "u_bump", "u_bumpl", "u_vc",
                                                   "u_pc", "u_clip"};
  for (uint32_t i = 0; i < FFU_COUNT; i++)
    p.uniforms[i] = gl.GetUniformLocation(program, UNIFORMS[i]);
  // glUniform writes to the program in use, so it must be this one before the sampler units are
  // set. The shadow learns of it, and Prepare then has no second call to make.
  if (Changed(m_gl.program, program))
    gl.UseProgram(program);
  // Sampler s0 reads unit 0, s1 unit 1, and so on. This never changes afterwards, so it is sent
  // only here.
  for (uint32_t i = 0; i < GL_STAGES; i++) {
    std::string name = "s" + std::to_string(i);
    GLint loc = gl.GetUniformLocation(program, name.c_str());
    if (loc >= 0)
      gl.Uniform1i(loc, GLint(i));
  }
  return &p;
}

namespace {

// Where each uniform's vectors sit in GlProgram::values.
constexpr uint32_t UNIFORM_AT[FFU_COUNT] = {
    0, 1, 2, 3, 4, 5, 6, 6 + GL_STAGES, 6 + 2 * GL_STAGES, 0, 0, 6 + 3 * GL_STAGES};
// The table follows the order of the FFU_ values. Six single vectors come first, then three groups
// of GL_STAGES, then the clip planes. The two shader constant arrays have entry 0 as a
// placeholder: they are tracked by serial and must not go through SendVectors.
static_assert(6 + 3 * GL_STAGES + GL_CLIP_PLANES == GL_UNIFORM_VECTORS);

// Sends count vectors of uniform u unless the program already holds them.
void SendVectors(GlProgram *p, FF_UNIFORM u, const float (*v)[4], uint32_t count) {
  // The program p must be in use. The compare is by bytes, so -0.0 and 0.0 count as different,
  // which costs no more than a resend.
  float(*held)[4] = &p->values[UNIFORM_AT[u]];
  size_t bytes = size_t(count) * 16;
  // The sent bit comes first, as the held values mean nothing until they have been sent once.
  if ((p->sent >> u & 1) && !memcmp(held, v, bytes))
    return;
  memcpy(held, v, bytes);
  p->sent |= 1u << u;
  gl.Uniform4fv(p->uniforms[u], GLsizei(count), v[0]);
}

}  // namespace

void GlDevice::SendUniforms(GlProgram *p, const GlFfKey &key) {
  const GLint *at = p->uniforms;
  // One comparison covers all the computed uniforms: draws in a row with unchanged states skip
  // SendComputed entirely.
  if (p->inputSerial != m_inputSerial) {
    SendComputed(p, key);
    p->inputSerial = m_inputSerial;
  }
  // The serial is kept per program, because uniforms belong to the program: one not used for a
  // while still holds older constants and catches up here with a single upload of the array.
  if (m_vs && at[FFU_VC] >= 0 && p->vcSerial != m_vsConstSerial) {
    gl.Uniform4fv(at[FFU_VC], GL_VS_CONSTANTS, m_vsConst[0]);
    p->vcSerial = m_vsConstSerial;
  }
  if (m_ps && at[FFU_PC] >= 0 && p->pcSerial != m_psConstSerial) {
    gl.Uniform4fv(at[FFU_PC], GL_PS_CONSTANTS, m_psConst[0]);
    p->pcSerial = m_psConstSerial;
  }
}

void GlDevice::SendComputed(GlProgram *p, const GlFfKey &key) {
  // Uniforms the program does not use have no location and are not worked out.
  const GLint *at = p->uniforms;
  float c[1][4];
  if (at[FFU_VIEWPORT] >= 0) {
    float vp[1][4] = {{float(m_viewport.X), float(m_viewport.Y), float(m_viewport.Width),
                       float(m_viewport.Height)}};
    SendVectors(p, FFU_VIEWPORT, vp, 1);
  }
  if (at[FFU_TFACTOR] >= 0) {
    ColorOf(m_rs[D3DRS_TEXTUREFACTOR], c[0]);
    SendVectors(p, FFU_TFACTOR, c, 1);
  }
  if (at[FFU_FOG] >= 0) {
    float fog[1][4] = {{AsFloat(m_rs[D3DRS_FOGSTART]), AsFloat(m_rs[D3DRS_FOGEND]),
                        AsFloat(m_rs[D3DRS_FOGDENSITY]), 0.0f}};
    SendVectors(p, FFU_FOG, fog, 1);
  }
  if (at[FFU_FOGCOLOR] >= 0) {
    ColorOf(m_rs[D3DRS_FOGCOLOR], c[0]);
    SendVectors(p, FFU_FOGCOLOR, c, 1);
  }
  if (at[FFU_ALPHAREF] >= 0) {
    // Sent on the scale 0 to 255, not 0 to 1. It goes out with glUniform1f, as a single float
    // cannot be set with the four-component call in SendVectors, hence the repeated comparison.
    float ref[1][4] = {{float(m_rs[D3DRS_ALPHAREF] & 0xFF), 0.0f, 0.0f, 0.0f}};
    float(*held)[4] = &p->values[UNIFORM_AT[FFU_ALPHAREF]];
    if (!(p->sent >> FFU_ALPHAREF & 1) || memcmp(held, ref, 16)) {
      memcpy(held, ref, 16);
      p->sent |= 1u << FFU_ALPHAREF;
      gl.Uniform1f(at[FFU_ALPHAREF], ref[0][0]);
    }
  }
  if (at[FFU_LIT] >= 0) {
    // No light can be set on this interface: lit colour is what the
    // material gives without lights.
    float ambient[4];
    ColorOf(m_rs[D3DRS_AMBIENT], ambient);
    const D3DMATERIAL9 &m = m_material;
    // An ambient state of 0x00808080 is about 0.502 per channel; with a material ambient of 0.5
    // and emissive of 0.1 that gives 0.1 + 0.251 = 0.351. Alpha is the material's diffuse alpha
    // alone.
    float lit[1][4] = {{m.Emissive.r + ambient[0] * m.Ambient.r,
                        m.Emissive.g + ambient[1] * m.Ambient.g,
                        m.Emissive.b + ambient[2] * m.Ambient.b, m.Diffuse.a}};
    SendVectors(p, FFU_LIT, lit, 1);
  }
  float v[GL_STAGES][4];
  if (at[FFU_CONST] >= 0) {
    for (uint32_t i = 0; i < GL_STAGES; i++)
      ColorOf(m_tss[i][D3DTSS_CONSTANT], v[i]);
    SendVectors(p, FFU_CONST, v, GL_STAGES);
  }
  if (at[FFU_BUMP] >= 0) {
    // Relies on the four matrix states following one another from D3DTSS_BUMPENVMAT00, so that j
    // steps through 00, 01, 10 and 11.
    for (uint32_t i = 0; i < GL_STAGES; i++)
      for (uint32_t j = 0; j < 4; j++)
        v[i][j] = AsFloat(m_tss[i][D3DTSS_BUMPENVMAT00 + j]);
    SendVectors(p, FFU_BUMP, v, GL_STAGES);
  }
  if (at[FFU_BUMPL] >= 0) {
    for (uint32_t i = 0; i < GL_STAGES; i++) {
      v[i][0] = AsFloat(m_tss[i][D3DTSS_BUMPENVLSCALE]);
      v[i][1] = AsFloat(m_tss[i][D3DTSS_BUMPENVLOFFSET]);
      v[i][2] = v[i][3] = 0.0f;
    }
    SendVectors(p, FFU_BUMPL, v, GL_STAGES);
  }
  // The plane mask is part of the key, so a program without planes never gains any later and can
  // skip this, although its input serial is marked as up to date.
  if (key.clipPlanes && at[FFU_CLIP] >= 0)
    SendVectors(p, FFU_CLIP, m_clip, GL_CLIP_PLANES);
}

// Works out all the parameters of one sampler object and sends those that differ from the shadow.
// Nothing needs to be bound for it, as sampler objects are changed by name.
void GlDevice::SendSampler(uint32_t i) {
  const uint32_t *ss = m_ss[i];
  GLuint smp = m_samplers[i];
  // Anisotropic filtering ranks above linear in Direct3D's numbering, so the comparison treats it
  // as linear too.
  bool magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
  bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  uint32_t mip = ss[D3DSAMP_MIPFILTER];
  // OpenGL folds the mipmap filter into the minifying one. Linear minifying with point mipmaps
  // becomes GL_LINEAR_MIPMAP_NEAREST; with no mipmap filter, plain GL_LINEAR reads the base level
  // only.
  GLint minFilter = mip == D3DTEXF_NONE ? (minLinear ? GL_LINEAR : GL_NEAREST)
                    : mip == D3DTEXF_POINT
                        ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                        : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
  // Without the anisotropic filter the value must be 1, which turns it off whatever
  // D3DSAMP_MAXANISOTROPY says. A maximum of 0 is raised to 1 and one of 32 lowered to 16.
  float anisotropy = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                         ? float(std::clamp(ss[D3DSAMP_MAXANISOTROPY], 1u, 16u))
                         : 1.0f;
  // Must stay in the order of GL_SAMPLER_PARAM. Floats are kept as bits, so the whole set compares
  // as plain memory.
  const uint32_t want[GLS_COUNT] = {uint32_t(GlAddress(ss[D3DSAMP_ADDRESSU])),
                                    uint32_t(GlAddress(ss[D3DSAMP_ADDRESSV])),
                                    uint32_t(GlAddress(ss[D3DSAMP_ADDRESSW])),
                                    uint32_t(magLinear ? GL_LINEAR : GL_NEAREST),
                                    uint32_t(minFilter),
                                    FloatBits(anisotropy),
                                    ss[D3DSAMP_MIPMAPLODBIAS],
                                    ss[D3DSAMP_BORDERCOLOR]};
  uint32_t *held = m_gl.samplerParams[i];
  bool known = m_gl.samplerKnown >> i & 1;
  m_samplerDirty &= ~(1u << i);
  // When the sampler is not known each parameter is sent; otherwise only those that changed.
  if (!known || memcmp(held, want, sizeof want)) {
    static const GLenum INTS[GLS_ANISOTROPY] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                                GL_TEXTURE_WRAP_R, GL_TEXTURE_MAG_FILTER,
                                                GL_TEXTURE_MIN_FILTER};
    for (uint32_t k = 0; k < GLS_ANISOTROPY; k++)
      if (!known || held[k] != want[k])
        gl.SamplerParameteri(smp, INTS[k], GLint(want[k]));
    if (!known || held[GLS_ANISOTROPY] != want[GLS_ANISOTROPY])
      gl.SamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    if (!known || held[GLS_LOD_BIAS] != want[GLS_LOD_BIAS])
      gl.SamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    if (!known || held[GLS_BORDER] != want[GLS_BORDER]) {
      float border[4];
      ColorOf(ss[D3DSAMP_BORDERCOLOR], border);
      gl.SamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
    }
    memcpy(held, want, sizeof want);
    m_gl.samplerKnown |= 1u << i;
  }
}

void GlDevice::BindTextures() {
  for (uint32_t i = 0; i < GL_MAX_SAMPLERS; i++) {
    GlTexStore *store = m_stores[i];
    // A unit has separate bindings for flat and cube textures. The kind not in use is set to 0, so
    // a texture set there earlier does not stay bound.
    uint32_t flat = store && store->faces == 1 ? store->texture : 0;
    uint32_t cube = store && store->faces == 6 ? store->texture : 0;
    if (m_gl.texture2d[i] != flat || m_gl.textureCube[i] != cube) {
      ActiveUnit(i);
      if (Changed(m_gl.texture2d[i], flat))
        gl.BindTexture(GL_TEXTURE_2D, flat);
      if (Changed(m_gl.textureCube[i], cube))
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, cube);
    }
    // An empty stage is unbound above but its sampler is left alone. Its dirty bit stays up until
    // a texture is set there, and the states are sent then.
    if (!store)
      continue;
    const uint32_t *ss = m_ss[i];
    GLuint smp = m_samplers[i];
    if (Changed(m_gl.sampler[i], smp))
      gl.BindSampler(i, smp);
    // The sampler's parameters are gone through only when its states changed.
    if ((m_samplerDirty >> i & 1) || !(m_gl.samplerKnown >> i & 1))
      SendSampler(i);
    // The most detailed level: the texture's LOD or the sampler's, whichever
    // is smaller in size. Without mipmapping that level is the one sampled.
    uint32_t base = std::min(std::max(store->lod, ss[D3DSAMP_MAXMIPLEVEL]), store->levelCount - 1);
    // Set only on a change: a driver may rebuild the texture's storage for it.
    if (base != store->baseLevel) {
      // Texture parameters go to whatever is bound at the active unit, and the bindings above may
      // have been skipped, so the unit is chosen here. With a LOD of 1, a maximum level of 3 and
      // three levels, base is min(3, 2) = 2.
      ActiveUnit(i);
      gl.TexParameteri(store->Target(), GL_TEXTURE_BASE_LEVEL, GLint(base));
      store->baseLevel = base;
    }
  }
}

HRESULT GlDevice::Prepare(D3DPRIMITIVETYPE type, uint32_t count, GLenum *mode,
                          uint32_t *vertices) {
  if (m_loss != D3DGL_LOSS_NONE)
    return D3D_OK;  // a lost device draws nothing and says nothing
  // An empty layout means that no vertex format or declaration has been set, so there is nothing
  // to read a vertex with.
  if (!count || m_layout.attribs.empty())
    return D3DERR_INVALIDCALL;
  // Turns primitives into vertices: two triangles take 6 vertices as a list and 4 as a strip or
  // fan, and two lines take 4 as a list and 3 as a strip.
  switch (type) {
  case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = count; break;
  case D3DPT_LINELIST: *mode = GL_LINES; *vertices = count * 2; break;
  case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = count + 1; break;
  case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = count * 3; break;
  case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = count + 2; break;
  case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = count + 2; break;
  default: return D3DERR_INVALIDCALL;
  }
  // Up to 2^24 primitives even a triangle list needs only about 50 million vertices, far from
  // overflowing 32 bits. The product worked out above for a larger count is never used.
  if (count > (1u << 24))
    return D3DERR_INVALIDCALL;
  m_ctx.MakeCurrent();
  if (!BindFramebuffer())
    return D3DERR_INVALIDCALL;
  ApplyStates();
  // Draws in a row mostly share their key, and a key that may have changed
  // mostly names the program of the last one.
  if (m_keyDirty || !m_lastProgram) {
    GlFfKey key;
    MakeKey(&key);
    m_keyDirty = false;
    // A raised flag often leads to the same key, for instance when a state was changed and put
    // back. The byte compare then spares the search in the map.
    if (!m_lastProgram || memcmp(&key, &m_lastKey, sizeof key)) {
      m_lastProgram = Program(key);
      m_lastKey = key;
    }
  }
  const GlFfKey &key = m_lastKey;
  // The capability for each plane is switched only when the set of planes changes. After
  // ForgetState the recorded value matches no key, so each one is set.
  if (key.clipPlanes != m_clipEnabled) {
    for (uint32_t i = 0; i < GL_CLIP_PLANES; i++) {
      if (key.clipPlanes >> i & 1)
        gl.Enable(GL_CLIP_DISTANCE0 + i);
      else
        gl.Disable(GL_CLIP_DISTANCE0 + i);
    }
    m_clipEnabled = key.clipPlanes;
  }
  GlProgram *p = m_lastProgram;
  if (Changed(m_gl.program, p->program))
    gl.UseProgram(p->program);
  // Needs the program in use, so it comes after glUseProgram.
  SendUniforms(p, key);
  BindTextures();
  return D3D_OK;
}

// Every state the program of a draw depends on.
void GlDevice::MakeKey(GlFfKey *out) {
  GlFfKey &key = *out;
  // Padding and unused fields must be zero, as keys are compared and ordered by their bytes.
  memset(&key, 0, sizeof key);
  key.rhw = m_layout.rhw && !m_vs;
  // Pretransformed vertices and vertex shaders both bring their own colours, so fixed-function
  // lighting applies to neither.
  key.lighting = m_rs[D3DRS_LIGHTING] && !m_layout.rhw && !m_vs;
  if (m_vs)
    key.vertexShader = m_vs->m_serial;
  key.diffuseFromVertex = m_rs[D3DRS_COLORVERTEX] && m_layout.hasDiffuse;
  if (m_rs[D3DRS_FOGENABLE]) {
    uint32_t table = m_rs[D3DRS_FOGTABLEMODE], vertex = m_rs[D3DRS_FOGVERTEXMODE];
    // Mode 1 is vertex fog and 2 is table fog, which wins when both are set. With no table and
    // vertex fog 3, ordinary vertices get function 3 and pretransformed ones 0.
    key.fogMode = table ? 2 : 1;
    key.fogFunc = uint8_t(table ? table : m_layout.rhw ? 0 : vertex);
    if (key.fogFunc > 3)
      key.fogFunc = 0;
  }
  key.specular = m_rs[D3DRS_SPECULARENABLE] != 0 && !m_ps;
  // With the test off the function is left out of the key, so changing it does not lead to another
  // program.
  key.alphaFunc = m_rs[D3DRS_ALPHATESTENABLE] ? uint8_t(m_rs[D3DRS_ALPHAFUNC]) : 0;
  key.flat = m_rs[D3DRS_SHADEMODE] == 1;
  for (uint32_t i = 0; i < GL_STAGES; i++) {
    const uint32_t *t = m_tss[i];
    GlFfStage &s = key.stages[i];
    // The disabled operation is stored before the loop ends, so the key shows where the chain
    // stops. Later stages stay zero, and leftover settings in them do not multiply programs.
    s.colorOp = uint8_t(t[D3DTSS_COLOROP]);
    if (s.colorOp == D3DTOP_DISABLE)
      break;
    s.colorArg[0] = uint8_t(t[D3DTSS_COLORARG0]);
    s.colorArg[1] = uint8_t(t[D3DTSS_COLORARG1]);
    s.colorArg[2] = uint8_t(t[D3DTSS_COLORARG2]);
    s.alphaOp = uint8_t(t[D3DTSS_ALPHAOP]);
    s.alphaArg[0] = uint8_t(t[D3DTSS_ALPHAARG0]);
    s.alphaArg[1] = uint8_t(t[D3DTSS_ALPHAARG1]);
    s.alphaArg[2] = uint8_t(t[D3DTSS_ALPHAARG2]);
    s.resultArg = uint8_t(t[D3DTSS_RESULTARG]);
    s.coordIndex = uint8_t(t[D3DTSS_TEXCOORDINDEX] & 7);
    // The projection flag is 256 and would be lost in 8 bits, so it is moved to GL_FF_PROJECTED. A
    // count of 3 with projection is 259 and becomes 3 with that bit added.
    s.transformFlags = uint8_t(t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) |
                       (t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED ? GL_FF_PROJECTED : 0);
    s.texKind = TexKind(m_stores[i]);
  }
  if (m_ps) {
    // A pixel shader replaces the stages: only the kinds of the bound
    // textures shape its GLSL.
    key.pixelShader = m_ps->m_serial;
    // ps_1_1 to 1_3 still project their reads as the stages say.
    bool projects = m_ps->m_decoded.version < D3DPS_VERSION(1, 4);
    // The flags must be read before the stage is wiped. All stages are gone through, as a pixel
    // shader may read textures beyond the point where the fixed stages stop.
    for (uint32_t i = 0; i < GL_STAGES; i++) {
      GlTexStore *store = m_stores[i];
      uint8_t flags = key.stages[i].transformFlags;
      key.stages[i] = GlFfStage{};
      key.stages[i].texKind = TexKind(store);
      if (projects && (flags & GL_FF_PROJECTED))
        key.stages[i].transformFlags = flags;
    }
  }
  // Pretransformed vertices are not clipped by user planes.
  key.clipPlanes = key.rhw ? 0 : uint8_t(m_rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
}

// Points the layout's attributes into the buffer and switches off the rest. The caller has already
// checked that the vertices lie inside the buffer.
void GlDevice::BindAttributes(GLuint buffer, uint32_t offset, uint32_t stride) {
  // The pointers hold while the buffer, its offset and stride and the layout do.
  if (m_gl.attribBuffer == buffer && m_gl.attribOffset == offset &&
      m_gl.attribStride == stride && m_boundAttribs == m_layout.attribs)
    return;
  // glVertexAttribPointer records the buffer bound at the time of the call, so this must come
  // first. The binding itself is not shadowed, and uploads change it freely.
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  uint32_t used = 0;
  for (const GlAttrib &a : m_layout.attribs) {
    used |= 1u << a.location;
    if (!(m_gl.attribOn >> a.location & 1))
      gl.EnableVertexAttribArray(a.location);
    gl.VertexAttribPointer(a.location, a.size, a.type, a.normalized, GLsizei(stride),
                           reinterpret_cast<const void *>(uintptr_t(offset + a.offset)));
  }
  // Locations already known to be off with their default value in place are passed over. After
  // ForgetState neither mask has a bit, so each location is set one way or the other.
  for (uint32_t i = 0; i < FFA_COUNT; i++) {
    if (used >> i & 1 || m_gl.attribOff >> i & 1)
      continue;
    gl.DisableVertexAttribArray(i);
    // What the fixed pipeline reads for a missing element: white diffuse,
    // black specular, zero coordinates; shaders read (0, 0, 0, 1) for the
    // skinning and tangent elements. Set again whenever the array was on,
    // as drawing from an array may leave the value undefined.
    float v = i == FFA_DIFFUSE ? 1.0f : 0.0f;
    gl.VertexAttrib4f(i, v, v, v, i == FFA_DIFFUSE || i >= FFA_TEXCOORD0 ? 1.0f : 0.0f);
  }
  m_gl.attribOn = used;
  // With 4 locations and bits 0 and 2 in use, this would give 1010 in binary: each location ends
  // up in exactly one of the two masks.
  m_gl.attribOff = ~used & ((1u << FFA_COUNT) - 1);
  m_gl.attribBuffer = buffer;
  m_gl.attribOffset = offset;
  m_gl.attribStride = stride;
  m_boundAttribs = m_layout.attribs;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t count) {
  GLenum mode;
  uint32_t vertices;
  // On a lost device Prepare reports success without filling mode or vertices, so m_loss must be
  // tested before they are used.
  if (HRESULT hr = Prepare(type, count, &mode, &vertices); hr || m_loss)
    return hr;
  if (!m_stream || !m_streamStride)
    return D3DERR_INVALIDCALL;
  // The end of the last vertex read. Starting at vertex 2 with 3 vertices, stride 24 and span 24,
  // it is 4 * 24 + 24 = 120. The span is used for the last vertex in place of the stride, so a
  // buffer may end without the final padding.
  uint64_t end = m_streamOffset + (uint64_t(startVertex) + vertices - 1) * m_streamStride +
                 m_layout.span;
  if (end > m_stream->m_bits.size())
    return D3DERR_INVALIDCALL;
  BindAttributes(m_stream->m_name, m_streamOffset, m_streamStride);
  gl.DrawArrays(mode, GLint(startVertex), GLsizei(vertices));
  return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t,
                                       uint32_t, uint32_t startIndex, uint32_t count) {
  GLenum mode;
  uint32_t indices;
  // The application's own minimum index and vertex count are ignored; the range check below reads
  // the indices themselves.
  if (HRESULT hr = Prepare(type, count, &mode, &indices); hr || m_loss)
    return hr;
  if (!m_stream || !m_streamStride || !m_indices)
    return D3DERR_INVALIDCALL;
  // Indices are two bytes each. This must hold before Range is called, which trusts it.
  if ((uint64_t(startIndex) + indices) * 2 > m_indices->m_bits.size())
    return D3DERR_INVALIDCALL;
  // Every index must name a vertex inside the stream.
  uint32_t span = m_layout.span;
  uint64_t size = m_stream->m_bits.size();
  // Without this the subtraction below would go under zero and wrap to a huge vertex count.
  if (size < m_streamOffset + span)
    return D3DERR_INVALIDCALL;
  // How many whole vertices the stream holds. 240 bytes with offset 0 and a stride and span of 24
  // give 216 / 24 + 1 = 10, so index 9 is the last one allowed.
  uint64_t vertexCount = (size - m_streamOffset - span) / m_streamStride + 1;
  uint32_t low, high;
  m_indices->Range(startIndex, indices, &low, &high);
  // Checked in 64 bits with the sign kept, as baseVertex may be negative: a lowest index of 4 with
  // base -4 reads vertex 0 and passes, while base -5 fails.
  if (int64_t(low) + baseVertex < 0 || uint64_t(int64_t(high) + baseVertex) >= vertexCount)
    return D3DERR_INVALIDCALL;
  BindAttributes(m_stream->m_name, m_streamOffset, m_streamStride);
  // Held by the device's vertex array, which nothing else binds.
  if (Changed(m_gl.elementBuffer, m_indices->m_name))
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_name);
  // With an index buffer bound, the pointer argument is a byte offset into it: index 6 starts at
  // byte 12.
  gl.DrawElementsBaseVertex(mode, GLsizei(indices), GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void *>(uintptr_t(startIndex) * 2),
                            baseVertex);
  return D3D_OK;
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void *data,
                                  uint32_t stride) {
  GLenum mode;
  uint32_t vertices;
  if (!data || !stride)
    return D3DERR_INVALIDCALL;
  if (HRESULT hr = Prepare(type, count, &mode, &vertices); hr || m_loss)
    return hr;
  // The limit is 1 MiB, which is 43690 vertices of 24 bytes. A stride smaller than the span is
  // refused, as the last vertex would be read beyond the copied data.
  uint64_t bytes = uint64_t(vertices) * stride;
  if (bytes > GL_UP_BYTES || m_layout.span > stride)
    return D3DERR_INVALIDCALL;
  gl.BindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
  // A fresh store of the draw's own size: the driver need not wait for the
  // last draw, nor clear a whole megabyte for a few vertices.
  gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
  // Replacing the store keeps the buffer's name, so draws from memory with the same stride and
  // layout need no new pointers.
  BindAttributes(m_upBuffer, 0, stride);
  gl.DrawArrays(mode, 0, GLsizei(vertices));
  // The stream source is unset by a draw from memory.
  Hold(m_stream, static_cast<GlVertexBuffer *>(nullptr));
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// What the resources call

GLuint GlDeviceReadFramebuffer(GlDevice *device) { return device->ReadFramebuffer(); }
void GlDeviceMakeCurrent(GlDevice *device) { device->MakeCurrent(); }
// Called by textures as they come and go, so that Reset, SetLoss and the destructor can reach each
// one. The set holds no reference, so a store must be removed before its memory is freed.
void GlDeviceTrack(GlDevice *device, GlTexStore *store, bool add) {
  if (add)
    device->m_textures.insert(store);
  else
    device->m_textures.erase(store);
}
void GlDeviceTrackSurface(GlDevice *device, GlSurface *surface, bool add) {
  if (add)
    device->m_surfaces.insert(surface);
  else
    device->m_surfaces.erase(surface);
}

// The same addresses must be passed when adding and removing. On removal the name must still be
// valid, as it is needed to clear the shadow slots.
void GlDeviceTrackBuffer(GlDevice *device, GlDevice **owner, GLuint *name, bool add) {
  if (add) {
    device->m_buffers[owner] = name;
  } else {
    device->m_buffers.erase(owner);
    device->ForgetBuffer(*name);
  }
}

// With a device the binding goes through its shadow. Without one there is no shadow to keep true,
// so unit 0 is bound directly.
void GlDeviceBindForUpload(GlDevice *device, GLenum target, GLuint texture) {
  if (device) {
    device->BindForUpload(target, texture);
  } else {
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(target, texture);
  }
}

void GlDeviceForgetTexture(GlDevice *device, GLuint texture) {
  if (device)
    device->ForgetTexture(texture);
}

// For code that used OpenGL behind the device's back. Both the state shadow and the record of the
// current context are dropped; false means the device is not one of this kind.
bool GlDeviceForgetState(IDirect3DDevice9 *device) {
  auto *d = dynamic_cast<GlDevice *>(device);
  if (!d)
    return false;
  d->ForgetState();
  ForgetCurrent();
  return true;
}

// Sets or clears a loss by hand, which exercises the lost-device paths; nothing happens and false
// is returned for another kind of device.
bool D3dGlSetLoss(IDirect3DDevice9 *device, D3DGL_LOSS loss) {
  auto *d = dynamic_cast<GlDevice *>(device);
  if (!d)
    return false;
  d->SetLoss(loss);
  return true;
}

HRESULT GlDeviceCreate(IDirect3D9 *d3d, HWND window, const D3DPRESENT_PARAMETERS &params,
                       IDirect3DDevice9 **device) {
  GlContext ctx;
  // A device window named in the parameters comes before the one passed in. On failure the context
  // may be half made, so it is destroyed here, as no device owns it yet.
  if (!MakeContext(params.hDeviceWindow ? params.hDeviceWindow : window, &ctx)) {
    ctx.Destroy();
    return D3DERR_NOTAVAILABLE;
  }
  // The device gets a window only when the context was made on it. For a headless context it gets
  // 0, and SetFullScreen then has nothing to move.
  auto *d = new GlDevice(d3d, ctx, ctx.window ? (params.hDeviceWindow ? params.hDeviceWindow
                                                                       : window)
                                               : 0);
  // The context now belongs to the device: releasing it runs the destructor, which destroys the
  // context, so ctx.Destroy() must not be called here as well.
  if (!d->Init(params)) {
    d->Release();
    return D3DERR_INVALIDCALL;
  }
  *device = d;
  return D3D_OK;
}

// Makes a headless context just long enough to ask for the renderer's name and its memory. This
// takes the place of the thread's current context; devices make their own current again before
// they work.
bool GlProbe(char *renderer, size_t capacity, uint64_t *dedicatedVideoMemory) {
  GlContext ctx;
  bool ok = MakeContext(0, &ctx);
  if (ok) {
    const char *name = reinterpret_cast<const char *>(gl.GetString(GL_RENDERER));
    // Cut to the capacity given and always ended with a null, provided the capacity is not 0. A
    // missing name becomes an empty string.
    snprintf(renderer, capacity, "%s", name ? name : "");
    if (dedicatedVideoMemory)
      *dedicatedVideoMemory = GlCurrentDedicatedVideoMemory();
  }
  // Runs on failure as well, since MakeContext can fail after the context itself has been created.
  ctx.Destroy();
  return ok;
}
