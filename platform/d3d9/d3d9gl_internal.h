// Shared parts of the OpenGL device: the entry points it loads, the format
// table and the resource classes the device hands out.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <GL/glcorearb.h>

#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9tok.h"

// ---------------------------------------------------------------------------
// Entry points, loaded through EGL or SDL; never linked directly, so that the
// program starts on a machine without OpenGL.

#define GL_FUNCTIONS(X)                                                                  \
  X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString)                        \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                                     \
  X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLENABLEPROC, Enable)                        \
  X(PFNGLDISABLEPROC, Disable) X(PFNGLVIEWPORTPROC, Viewport)                            \
  X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLSCISSORPROC, Scissor)                        \
  X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARDEPTHPROC, ClearDepth)                  \
  X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCLEARPROC, Clear)                        \
  X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLDEPTHMASKPROC, DepthMask)                      \
  X(PFNGLSTENCILMASKPROC, StencilMask) X(PFNGLDEPTHFUNCPROC, DepthFunc)                  \
  X(PFNGLSTENCILFUNCPROC, StencilFunc) X(PFNGLSTENCILOPPROC, StencilOp)                  \
  X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLBLENDEQUATIONPROC, BlendEquation)              \
  X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace)                        \
  X(PFNGLPOLYGONMODEPROC, PolygonMode) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)          \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLREADPIXELSPROC, ReadPixels)                \
  X(PFNGLFINISHPROC, Finish) X(PFNGLGENTEXTURESPROC, GenTextures)                        \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)        \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)            \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                               \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                 \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)    \
  X(PFNGLGENSAMPLERSPROC, GenSamplers) X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)        \
  X(PFNGLBINDSAMPLERPROC, BindSampler) X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)  \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                       \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                     \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)            \
  X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                  \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)  \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                   \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                           \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                         \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) X(PFNGLDRAWARRAYSPROC, DrawArrays)          \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                             \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                           \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                     \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                           \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                 \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                             \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) X(PFNGLDRAWBUFFERSPROC, DrawBuffers)      \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                         \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                   \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                         \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                   \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)          \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)          \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)  \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)        \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                     \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                                 \
  X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)            \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)            \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)    \
  X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM4FVPROC, Uniform4fv)                    \
  X(PFNGLCLIPCONTROLPROC, ClipControl)

struct GlFunctions {
#define GL_FUNCTION_MEMBER(type, name) type name;
  GL_FUNCTIONS(GL_FUNCTION_MEMBER)
#undef GL_FUNCTION_MEMBER
};
// Loaded once, by the first context made; the same for every context of the
// process on the drivers we run on.
extern GlFunctions gl;
typedef void *(*GlProcLoader)(const char *name);
bool GlLoadFunctions(GlProcLoader loader);

// The object behind an interface when it is a T, else null: dynamic_cast for
// a final class, as one compare of type identities in place of a walk of the
// hierarchy, for the calls a frame makes by the thousand.
template <class T, class I>
T *GlExactCast(I *object) {
  static_assert(std::is_final_v<T>);
  return object && typeid(*object) == typeid(T) ? static_cast<T *>(object) : nullptr;
}

// ---------------------------------------------------------------------------
// Formats

struct GlFormat {
  D3DFORMAT format;
  uint32_t bytes;      // per pixel, or per 4 x 4 block for block formats
  bool block;
  GLenum internal;     // 0: not a texture format
  GLenum glFormat, glType;
  GLint swizzle[4];
  bool convert;        // converted by GlConvertRows before upload
  bool renderTarget;
};
// Null for a format no resource may have.
const GlFormat *GlFindFormat(D3DFORMAT format);
bool GlIsDepthFormat(D3DFORMAT format);
// Rewrites rows of a format that OpenGL cannot take as they are (A4L4) into
// the form the table names.
void GlConvertRows(D3DFORMAT format, const uint8_t *src, uint32_t srcPitch, uint32_t width,
                   uint32_t height, std::vector<uint8_t> *out);

// ---------------------------------------------------------------------------
// Resources

class GlDevice;

// One level of one face: memory the application locks, kept for every pool
// but render targets (the managed copy is what a reset uploads again).
struct GlLevel {
  uint32_t width = 0, height = 0;
  uint32_t pitch = 0;
  uint32_t rows = 0;  // rows of pixels, or of blocks
  std::vector<uint8_t> bits;
  bool locked = false;
  bool readOnly = false;
};
void GlLevelInit(GlLevel *level, const GlFormat *format, uint32_t width, uint32_t height);
// The address of rect (null: the whole level) inside level; false when it
// is empty, leaves the level or cuts a compressed block.
bool GlLevelAddress(GlLevel *level, const GlFormat *format, const WinRect *rect,
                    uint8_t **bits);

class GlSurface;

// Storage of a 2D or cube texture.
struct GlTexStore {
  GlDevice *device = nullptr;
  IDirect3DBaseTexture9 *owner = nullptr;
  const GlFormat *format = nullptr;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  uint32_t usage = 0;
  uint32_t faces = 1;
  uint32_t levelCount = 0;
  uint32_t lod = 0;
  uint32_t priority = 0;
  GLuint texture = 0;  // 0 for the system-memory pool
  uint32_t baseLevel = 0;  // the texture's GL_TEXTURE_BASE_LEVEL
  std::vector<GlLevel> levels;  // face-major
  std::vector<GlSurface *> surfaces;  // not counted; each surface counts the owner

  bool IsRenderTarget() const { return usage & D3DUSAGE_RENDERTARGET; }
  GLenum Target() const { return faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
  GLenum FaceTarget(uint32_t face) const {
    return faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
  }
  GlLevel *Level(uint32_t face, uint32_t level);
  void CreateTexture();  // the GL texture, levels allocated, nothing uploaded
  void Upload(uint32_t face, uint32_t level);
  void UploadAll();
  // Device loss: managed textures keep their memory, default-pool ones lose it.
  void Lose();
  void Restore();
  HRESULT Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT *locked, const WinRect *rect,
               uint32_t flags);
  HRESULT Unlock(uint32_t face, uint32_t level);
  HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC *desc);
  HRESULT GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9 **surface);
  void Release();
};
// The storage behind a texture interface of this device kind; null otherwise.
GlTexStore *GlTexStoreOf(IDirect3DBaseTexture9 *texture);

enum GL_SURFACE : uint32_t {
  GL_SURFACE_LEVEL,   // a texture level
  GL_SURFACE_TARGET,  // a render target of its own
  GL_SURFACE_DEPTH,
  GL_SURFACE_PLAIN,   // offscreen memory
};

class GlSurface : public IDirect3DSurface9 {
public:
  GlSurface(GlDevice *device, GL_SURFACE kind, uint32_t width, uint32_t height,
            const GlFormat *format, D3DPOOL pool, bool lockable);
  GlSurface(GlTexStore *container, uint32_t face, uint32_t level);

  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t SetPriority(uint32_t priority) override;
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
  HRESULT LockRect(D3DLOCKED_RECT *locked, const WinRect *rect, uint32_t flags) override;
  HRESULT UnlockRect() override;

  // The GL texture (or renderbuffer for depth) and its target; 0 when the
  // surface lives in memory only.
  GLuint Name() const;
  GLenum AttachTarget() const;
  uint32_t MipLevel() const { return m_levelIndex; }
  bool IsTarget() const;
  void Lose();
  void Restore();
  // Reads the surface's pixels (a target) into memory of the surface's layout.
  bool ReadPixels(const WinRect &rect, uint8_t *out, uint32_t pitch);

  GlDevice *m_device;
  GL_SURFACE m_kind;
  const GlFormat *m_format;
  D3DPOOL m_pool;
  uint32_t m_width, m_height;
  bool m_lockable;
  GlTexStore *m_container = nullptr;
  uint32_t m_face = 0, m_levelIndex = 0;
  GLuint m_name = 0;  // own target texture or depth renderbuffer
  GlLevel m_memory;   // plain surfaces; the lock copy of targets
  bool m_locked = false;
  uint32_t m_refs = 1;

private:
  ~GlSurface();
};

// ---------------------------------------------------------------------------
// The device side the resources call.

GLuint GlDeviceReadFramebuffer(GlDevice *device);  // scratch framebuffer for reads
void GlDeviceMakeCurrent(GlDevice *device);
// Binds a texture on unit 0 for an upload, telling the device, which keeps
// track of what each unit holds.
void GlDeviceBindForUpload(GlDevice *device, GLenum target, GLuint texture);
// A texture or renderbuffer name about to be deleted: the device no longer
// counts on it being bound anywhere.
void GlDeviceForgetTexture(GlDevice *device, GLuint texture);
// For code that draws with OpenGL itself on a device's context, or makes a
// context current by means other than the device's: the device makes its
// context current and sets everything again at its next call. False for a
// foreign device.
bool GlDeviceForgetState(IDirect3DDevice9 *device);
void GlDeviceTrack(GlDevice *device, GlTexStore *store, bool add);
void GlDeviceTrackSurface(GlDevice *device, GlSurface *surface, bool add);
// A buffer's device pointer and name, nulled and deleted when the device goes first.
void GlDeviceTrackBuffer(GlDevice *device, GlDevice **owner, GLuint *name, bool add);

IDirect3DTexture9 *GlNewTexture(GlDevice *device, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, const GlFormat *format,
                                D3DPOOL pool);
IDirect3DCubeTexture9 *GlNewCube(GlDevice *device, uint32_t edge, uint32_t levels,
                                 uint32_t usage, const GlFormat *format, D3DPOOL pool);
// Levels of a full chain down to 1 x 1.
uint32_t GlFullChain(uint32_t width, uint32_t height);

// ---------------------------------------------------------------------------
// Fixed-function programs. The key holds every state the generated GLSL
// depends on and nothing else; uniforms carry the values.

inline constexpr uint32_t GL_STAGES = 8;
inline constexpr uint32_t GL_TEXCOORDS = 8;
inline constexpr uint32_t GL_CLIP_PLANES = 6;  // user clip planes, as the caps report

// Attribute locations the programs bind.
enum FF_ATTRIB : uint32_t {
  FFA_POSITION = 0,
  FFA_NORMAL = 1,
  FFA_DIFFUSE = 2,
  FFA_SPECULAR = 3,
  FFA_TEXCOORD0 = 4,  // to 11
  // Read only by token vertex shaders (skinning and tangent frames).
  FFA_BLENDWEIGHT = 12,
  FFA_BLENDINDICES = 13,
  FFA_TANGENT = 14,
  FFA_BINORMAL = 15,
  FFA_COUNT = 16,  // OpenGL 3.3 promises 16 attributes
};

struct GlFfStage {
  uint8_t colorOp, colorArg[3], alphaOp, alphaArg[3];  // args 0, 1, 2
  uint8_t resultArg, coordIndex, transformFlags, texKind;  // texKind 0 none, 1 2D, 2 cube
};
// transformFlags holds the coordinate count and this bit for
// D3DTTFF_PROJECTED, which does not fit in its byte.
inline constexpr uint8_t GL_FF_PROJECTED = 0x80;

struct GlFfKey {
  uint8_t rhw;         // positions are already in window pixels
  uint8_t lighting;
  uint8_t diffuseFromVertex;  // lit alpha comes from the vertex colour
  uint8_t fogMode;     // 0 off, 1 per vertex, 2 per pixel (table)
  uint8_t fogFunc;     // 0 from the specular alpha, 1 exp, 2 exp2, 3 linear
  uint8_t specular;
  uint8_t alphaFunc;   // 0: no alpha test
  uint8_t flat;
  GlFfStage stages[GL_STAGES];
  uint32_t vertexShader;  // serial of the token vertex shader in place of the fixed one, 0: none
  uint32_t pixelShader;   // serial of the token pixel shader in place of the stages, 0: none
  uint8_t clipPlanes;     // D3DRS_CLIPPLANEENABLE bits in force
};

// Uniform slots the device fills for each draw.
enum FF_UNIFORM : uint32_t {
  FFU_VIEWPORT,   // x, y, width, height
  FFU_TFACTOR,
  FFU_FOG,        // start, end, density
  FFU_FOGCOLOR,
  FFU_ALPHAREF,
  FFU_LIT,        // emissive + ambient x material ambient, material diffuse alpha
  FFU_CONST,      // [8]
  FFU_BUMP,       // [8] 00 01 10 11
  FFU_BUMPL,      // [8] scale, offset
  FFU_VC,         // [256] vertex shader constants
  FFU_PC,         // [32] pixel shader constants
  FFU_CLIP,       // [6] user clip planes
  FFU_COUNT,
};

// Vectors of the uniforms a draw computes (all but the shader constants,
// which go by the device's serial of their last change).
inline constexpr uint32_t GL_UNIFORM_VECTORS = 6 + 3 * GL_STAGES + GL_CLIP_PLANES;

struct GlProgram {
  GLuint program = 0;
  GLint uniforms[FFU_COUNT];
  // What the program's uniforms hold, so that a draw sends only what
  // changed: `sent` has a bit per FF_UNIFORM that has been sent.
  uint32_t sent = 0;
  float values[GL_UNIFORM_VECTORS][4];
  uint64_t inputSerial = 0;  // the device's serial of the states `values` came from
  uint64_t vcSerial = 0, pcSerial = 0;
};

// Appends printf-style text to s, however long.
void GlAppend(std::string *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The start of every fragment shader: the version, the varyings of the
// vertex side, the fog, alpha-test and bump uniforms, the samplers the key
// binds and the colour output. Callers add their own uniforms and main().
void GlFragmentPrologue(const GlFfKey &key, std::string *fragment);

// Writes the vertex and fragment source of a key.
void GlFfSource(const GlFfKey &key, std::string *vertex, std::string *fragment);

// The end of a fragment shader: fog and alpha test on the colour `cur`,
// written to the output.
void GlFfPixelTail(const GlFfKey &key, std::string *fragment);

// GLSL of a decoded pixel shader (ps_1_1 to ps_2_0) reading the varyings of
// either vertex side; the key gives the bound texture kinds (stages[].texKind
// for every sampler), fog and alpha test. False for a shader this device
// does not run (an instruction it lacks, a second colour output, a sampler
// past the eighth).
bool GlShPixelSource(const D3dTokShader &shader, const GlFfKey &key, std::string *fragment);

// GLSL of a decoded vs_1_1 shader, writing the varyings the fixed-function
// pixel side reads; false for other models.
bool GlShVertexSource(const D3dTokShader &shader, std::string *vertex);

// The bound on a token stream that comes without a length.
inline constexpr size_t GL_SHADER_TOKENS = 1u << 16;

// Decodes a vs_1_1 stream of at most GL_SHADER_TOKENS tokens, checks the
// vs_1_1 driver limits and writes its GLSL: what CreateVertexShader accepts.
bool GlShVertexFromTokens(const uint32_t *tokens, D3dTokShader *decoded, std::string *vertex);

// Makes a context for the device window (or a headless one) and a device on it.
HRESULT GlDeviceCreate(IDirect3D9 *d3d, HWND window, const D3DPRESENT_PARAMETERS &params,
                       IDirect3DDevice9 **device);
// Whether a 3.3 core context can be made; the renderer's name written into
// renderer, and its dedicated video memory into dedicatedVideoMemory when
// that is given (0 when the driver does not say).
bool GlProbe(char *renderer, size_t capacity, uint64_t *dedicatedVideoMemory = nullptr);

// The dedicated video memory the current context's driver reports, in
// bytes; 0 when it offers no way to ask.
uint64_t GlCurrentDedicatedVideoMemory();
// The video memory the kernel reports for the first card under drmRoot
// (the form of /sys/class/drm) that has a figure; false when none has.
bool GlDrmVideoMemory(const char *drmRoot, uint64_t *bytes);
