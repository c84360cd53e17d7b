// Frame time of the game view over the map generator's hill in a lake with a
// character standing on it, followed by the game camera, drawn on the OpenGL
// device through the UI rig (llvmpipe through EGL), beside the same frame's
// draws replayed in plain OpenGL on the device's own context.
//
// The replay is captured once, from one frame of the view: at each of the
// device's draws the vertices it uses are run through the device's own
// vertex program under transform feedback (a twin of the program, linked
// with the same shaders, holding the same uniforms), so that the replay gets
// their clip-space position, diffuse colour and first texture coordinate;
// with them the draw's indices, its stage 0 texture (the device's own
// texture object) and the states a plain renderer sets by hand: blending,
// depth, culling, viewport, scissor and colour mask. The replay uploads all
// vertices and indices once and then, per frame, sets only the states that
// change between draws and draws with one shader pair. Both end each frame
// with glFinish, as the device's headless Present does.
//
// The replay does less than the device by construction: no lighting,
// skinning, fog or texture stages beyond the first at draw time, and none
// of the frame tree, HUD, terrain and camera work around the draws. The
// number of draws and of primitives generated is checked once to be the
// same on both sides.
#include <benchmark/benchmark.h>
#include <EGL/egl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/glpeer.h"
#include "bench/ratio.h"
#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "platform/d3d9/d3d9gl_internal.h"
#include "testing/ui/uikit.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

constexpr int32_t WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t FRAME_MS = 33;
// The terrain builds, lights and textures its chunk over many frames, the
// texture load service a few levels a frame: the frames are timed once it
// has uploaded nothing for a while.
constexpr int QUIET_FRAMES = 30, MAX_WARM_FRAMES = 1000;

// Entry points the device's table does not carry.
#define GMB_FUNCTIONS(X)                                                                     \
  X(PFNGLISENABLEDPROC, IsEnabled) X(PFNGLGETBOOLEANVPROC, GetBooleanv)                      \
  X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)                                             \
  X(PFNGLGETATTACHEDSHADERSPROC, GetAttachedShaders)                                         \
  X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib) X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation) \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform) X(PFNGLGETUNIFORMFVPROC, GetUniformfv)      \
  X(PFNGLGETUNIFORMIVPROC, GetUniformiv) X(PFNGLUNIFORM1IVPROC, Uniform1iv)                  \
  X(PFNGLUNIFORM1FVPROC, Uniform1fv) X(PFNGLUNIFORM2FVPROC, Uniform2fv)                      \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv) X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)          \
  X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, TransformFeedbackVaryings)                           \
  X(PFNGLBEGINTRANSFORMFEEDBACKPROC, BeginTransformFeedback)                                 \
  X(PFNGLENDTRANSFORMFEEDBACKPROC, EndTransformFeedback)                                     \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase) X(PFNGLGENQUERIESPROC, GenQueries)              \
  X(PFNGLBEGINQUERYPROC, BeginQuery) X(PFNGLENDQUERYPROC, EndQuery)                          \
  X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv) X(PFNGLDELETEQUERIESPROC, DeleteQueries) \
  X(PFNGLGETSAMPLERPARAMETERIVPROC, GetSamplerParameteriv) \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)

struct GlMore {
#define GMB_MEMBER(type, name) type name;
  GMB_FUNCTIONS(GMB_MEMBER)
#undef GMB_MEMBER
};
GlMore glx;

bool LoadMore() {
  bool ok = true;
#define GMB_LOAD(type, name)                                                                 \
  glx.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                          \
  ok = ok && glx.name;
  GMB_FUNCTIONS(GMB_LOAD)
#undef GMB_LOAD
  return ok;
}

// The states a plain renderer sets by hand between draws.
struct DrawState {
  GLint blend, src, dst, equation;
  GLint depthTest, depthFunc, depthMask;
  GLint cull, cullFace, frontFace;
  GLint scissor, scissorBox[4];
  GLint viewport[4];
  GLboolean colorMask[4];
  bool operator==(const DrawState &o) const { return !memcmp(this, &o, sizeof o); }
};

DrawState ReadState() {
  DrawState s;
  memset(&s, 0, sizeof s);
  GLboolean b;
  s.blend = glx.IsEnabled(GL_BLEND);
  gl.GetIntegerv(GL_BLEND_SRC_RGB, &s.src);
  gl.GetIntegerv(GL_BLEND_DST_RGB, &s.dst);
  gl.GetIntegerv(GL_BLEND_EQUATION_RGB, &s.equation);
  s.depthTest = glx.IsEnabled(GL_DEPTH_TEST);
  gl.GetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
  glx.GetBooleanv(GL_DEPTH_WRITEMASK, &b);
  s.depthMask = b;
  s.cull = glx.IsEnabled(GL_CULL_FACE);
  gl.GetIntegerv(GL_CULL_FACE_MODE, &s.cullFace);
  gl.GetIntegerv(GL_FRONT_FACE, &s.frontFace);
  s.scissor = glx.IsEnabled(GL_SCISSOR_TEST);
  gl.GetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
  gl.GetIntegerv(GL_VIEWPORT, s.viewport);
  glx.GetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
  return s;
}

void SetEnabled(GLenum cap, GLint on) { on ? gl.Enable(cap) : gl.Disable(cap); }

// Sets what differs from `had`; everything when `all`.
void ApplyState(const DrawState &s, const DrawState &had, bool all) {
  if (all || s.blend != had.blend)
    SetEnabled(GL_BLEND, s.blend);
  if (all || s.src != had.src || s.dst != had.dst)
    gl.BlendFunc(GLenum(s.src), GLenum(s.dst));
  if (all || s.equation != had.equation)
    gl.BlendEquation(GLenum(s.equation));
  if (all || s.depthTest != had.depthTest)
    SetEnabled(GL_DEPTH_TEST, s.depthTest);
  if (all || s.depthFunc != had.depthFunc)
    gl.DepthFunc(GLenum(s.depthFunc));
  if (all || s.depthMask != had.depthMask)
    gl.DepthMask(GLboolean(s.depthMask));
  if (all || s.cull != had.cull)
    SetEnabled(GL_CULL_FACE, s.cull);
  if (all || s.cullFace != had.cullFace)
    gl.CullFace(GLenum(s.cullFace));
  if (all || s.frontFace != had.frontFace)
    gl.FrontFace(GLenum(s.frontFace));
  if (all || s.scissor != had.scissor)
    SetEnabled(GL_SCISSOR_TEST, s.scissor);
  if (all || memcmp(s.scissorBox, had.scissorBox, sizeof s.scissorBox))
    gl.Scissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  if (all || memcmp(s.viewport, had.viewport, sizeof s.viewport))
    gl.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  if (all || memcmp(s.colorMask, had.colorMask, sizeof s.colorMask))
    gl.ColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
}

// One replayed vertex: clip-space position, diffuse colour, first texture
// coordinate.
struct Vertex {
  float pos[4], color[4], uv[2];
};

struct Draw {
  GLenum mode;
  GLsizei count;
  bool indexed;
  uint32_t first;       // vertex (drawn as arrays) or base vertex (indexed)
  uint32_t indexStart;  // in indices, indexed draws
  GLuint texture;       // 0: the white texture
  GLint filter[4];      // stage 0's sampler: min and mag filter, wrap in u and v
  GLuint target;        // the device's, as BoundTarget gives it
  DrawState state;
};

// ---------------------------------------------------------------------------
// Capture: the device's two draw entries are wrapped for one frame.

enum HookMode { HOOK_OFF, HOOK_COUNT, HOOK_CAPTURE };
HookMode g_hook = HOOK_OFF;
PFNGLDRAWARRAYSPROC g_drawArrays;
PFNGLDRAWELEMENTSBASEVERTEXPROC g_drawElementsBaseVertex;

struct Capture {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<Draw> draws;
  uint32_t countedDraws = 0;
  uint32_t missed = 0;  // draws whose vertices the twin could not capture
  // Per device program: its transform feedback twin and how many of the
  // three outputs it records.
  struct Twin {
    GLuint program;
    int outputs;
  };
  std::map<GLuint, Twin> twins;
  GLuint feedback = 0;
};
Capture g_capture;

Capture::Twin MakeTwin(GLuint program) {
  GLuint shaders[4];
  GLsizei n = 0;
  glx.GetAttachedShaders(program, 4, &n, shaders);
  static const char *const OUTPUTS[] = {"gl_Position", "v_diffuse", "v_tex0"};
  // Untextured programs have no v_tex0; a twin recording fewer outputs is
  // tried until one links.
  for (int outputs = 3; outputs > 0; outputs--) {
    GLuint twin = gl.CreateProgram();
    for (GLsizei i = 0; i < n; i++)
      gl.AttachShader(twin, shaders[i]);
    GLint attributes = 0;
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
    for (GLint i = 0; i < attributes; i++) {
      char name[256];
      GLint size;
      GLenum type;
      glx.GetActiveAttrib(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
      GLint location = glx.GetAttribLocation(program, name);
      if (location >= 0)
        gl.BindAttribLocation(twin, GLuint(location), name);
    }
    gl.BindFragDataLocation(twin, 0, "o_color");
    glx.TransformFeedbackVaryings(twin, outputs, OUTPUTS, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(twin);
    GLint linked = 0;
    gl.GetProgramiv(twin, GL_LINK_STATUS, &linked);
    if (linked)
      return {twin, outputs};
    gl.DeleteProgram(twin);
  }
  return {0, 0};
}

// The twin takes every uniform value the device left in its program.
void CopyUniforms(GLuint from, GLuint to) {
  GLint count = 0;
  gl.GetProgramiv(from, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; i++) {
    char name[256];
    GLint size;
    GLenum type;
    glx.GetActiveUniform(from, GLuint(i), sizeof name, nullptr, &size, &type, name);
    std::string base = name;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
      base.resize(base.size() - 3);
    for (GLint k = 0; k < size; k++) {
      std::string element = size > 1 ? base + "[" + std::to_string(k) + "]" : base;
      GLint src = gl.GetUniformLocation(from, element.c_str());
      GLint dst = gl.GetUniformLocation(to, element.c_str());
      if (src < 0 || dst < 0)
        continue;
      float f[16];
      GLint v[4];
      switch (type) {
      case GL_FLOAT: glx.GetUniformfv(from, src, f); glx.Uniform1fv(dst, 1, f); break;
      case GL_FLOAT_VEC2: glx.GetUniformfv(from, src, f); glx.Uniform2fv(dst, 1, f); break;
      case GL_FLOAT_VEC3: glx.GetUniformfv(from, src, f); glx.Uniform3fv(dst, 1, f); break;
      case GL_FLOAT_VEC4: glx.GetUniformfv(from, src, f); gl.Uniform4fv(dst, 1, f); break;
      case GL_FLOAT_MAT4:
        glx.GetUniformfv(from, src, f);
        glx.UniformMatrix4fv(dst, 1, false, f);
        break;
      default:  // integers, booleans and samplers
        glx.GetUniformiv(from, src, v);
        glx.Uniform1iv(dst, 1, v);
        break;
      }
    }
  }
}

// Runs vertices [first, first + n) of the bound vertex array through the
// current program's twin and appends what it wrote to the capture.
bool CaptureVertices(GLint first, GLsizei n, bool textured) {
  GLint program = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
  auto found = g_capture.twins.find(GLuint(program));
  if (found == g_capture.twins.end())
    found = g_capture.twins.emplace(GLuint(program), MakeTwin(GLuint(program))).first;
  Capture::Twin twin = found->second;
  if (!twin.program)
    return false;
  gl.UseProgram(twin.program);
  CopyUniforms(GLuint(program), twin.program);
  size_t stride = size_t(twin.outputs) * 4;
  std::vector<float> out(size_t(n) * stride);
  if (!g_capture.feedback)
    gl.GenBuffers(1, &g_capture.feedback);
  gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, g_capture.feedback);
  gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(out.size() * 4), nullptr,
                GL_STREAM_READ);
  glx.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g_capture.feedback);
  gl.Enable(GL_RASTERIZER_DISCARD);
  glx.BeginTransformFeedback(GL_POINTS);
  g_drawArrays(GL_POINTS, first, n);
  glx.EndTransformFeedback();
  gl.Disable(GL_RASTERIZER_DISCARD);
  glx.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(out.size() * 4), out.data());
  glx.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
  gl.UseProgram(GLuint(program));
  for (GLsizei i = 0; i < n; i++) {
    const float *o = &out[size_t(i) * stride];
    Vertex v = {{o[0], o[1], o[2], o[3]}, {1, 1, 1, 1}, {0, 0}};
    if (twin.outputs > 1)
      memcpy(v.color, o + 4, sizeof v.color);
    if (twin.outputs > 2 && textured)
      memcpy(v.uv, o + 8, sizeof v.uv);
    g_capture.vertices.push_back(v);
  }
  return true;
}

// The device keeps one framebuffer and attaches the target of the moment:
// a draw's target is known by its colour attachment, a texture's name or a
// renderbuffer's with RENDERBUFFER_TARGET added.
constexpr GLuint RENDERBUFFER_TARGET = 0x80000000u;

GLuint BoundTarget() {
  GLint type = 0, name = 0;
  glx.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE)
    return 0;
  glx.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return GLuint(name) | (type == GL_TEXTURE ? 0 : RENDERBUFFER_TARGET);
}

// Stage 0's texture and how its sampler filters and wraps.
GLuint BoundTexture(GLint filter[4]) {
  GLint active = 0, texture = 0, sampler = 0;
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  gl.GetIntegerv(GL_SAMPLER_BINDING, &sampler);
  gl.ActiveTexture(GLenum(active));
  static const GLenum NAMES[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                  GL_TEXTURE_WRAP_T};
  static const GLint DEFAULTS[4] = {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
  for (int i = 0; i < 4; i++) {
    filter[i] = DEFAULTS[i];
    if (sampler)
      glx.GetSamplerParameteriv(GLuint(sampler), NAMES[i], &filter[i]);
  }
  return GLuint(texture);
}

void APIENTRY HookDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (g_hook == HOOK_CAPTURE) {
    Draw d = {mode, count, false, uint32_t(g_capture.vertices.size()), 0, 0, {}, 0, ReadState()};
    d.texture = BoundTexture(d.filter);
    d.target = BoundTarget();
    if (CaptureVertices(first, count, true))
      g_capture.draws.push_back(d);
    else
      g_capture.missed++;
  }
  if (g_hook != HOOK_OFF)
    g_capture.countedDraws++;
  g_drawArrays(mode, first, count);
}

void APIENTRY HookDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type,
                                         const void *offset, GLint baseVertex) {
  if (g_hook == HOOK_CAPTURE && type == GL_UNSIGNED_SHORT) {
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    glx.GetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(reinterpret_cast<uintptr_t>(offset)),
                         GLsizeiptr(count * 2), indices.data());
    uint16_t low = 0xFFFF, high = 0;
    for (uint16_t i : indices)
      low = std::min(low, i), high = std::max(high, i);
    Draw d = {mode,
              count,
              true,
              uint32_t(g_capture.vertices.size()),
              uint32_t(g_capture.indices.size()),
              0,
              {},
              0,
              ReadState()};
    d.texture = BoundTexture(d.filter);
    d.target = BoundTarget();
    if (count && CaptureVertices(baseVertex + low, high - low + 1, true)) {
      for (uint16_t i : indices)
        g_capture.indices.push_back(uint16_t(i - low));
      g_capture.draws.push_back(d);
    } else {
      g_capture.missed++;
    }
  }
  if (g_hook != HOOK_OFF)
    g_capture.countedDraws++;
  g_drawElementsBaseVertex(mode, count, type, offset, baseVertex);
}

// Texture uploads, counted while the scene warms up.
uint32_t g_uploads;
PFNGLTEXIMAGE2DPROC g_texImage2D;
PFNGLTEXSUBIMAGE2DPROC g_texSubImage2D;
PFNGLCOMPRESSEDTEXIMAGE2DPROC g_compressedTexImage2D;

void APIENTRY HookTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void *pixels) {
  g_uploads++;
  g_texImage2D(target, level, internal, width, height, border, format, type, pixels);
}

void APIENTRY HookTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void *pixels) {
  g_uploads++;
  g_texSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

void APIENTRY HookCompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei width,
                                       GLsizei height, GLint border, GLsizei size,
                                       const void *data) {
  g_uploads++;
  g_compressedTexImage2D(target, level, internal, width, height, border, size, data);
}

// ---------------------------------------------------------------------------
// The scene on the rig.

PropContext *s_eventProps;

struct Scene {
  UiRig *rig = nullptr;
  GmViewScene *scene = nullptr;
  std::string error;
  // Draws and primitives of one frame of the view, counted with the hooks
  // and a primitives-generated query.
  uint32_t viewDraws = 0, viewPrimitives = 0;
  GLuint query = 0;
};

uint32_t CountedFrame(Scene *s, const std::function<void()> &frame, uint32_t *draws) {
  g_capture.countedDraws = 0;
  glx.BeginQuery(GL_PRIMITIVES_GENERATED, s->query);
  frame();
  glx.EndQuery(GL_PRIMITIVES_GENERATED);
  GLuint primitives = 0;
  glx.GetQueryObjectuiv(s->query, GL_QUERY_RESULT, &primitives);
  *draws = g_capture.countedDraws;
  return primitives;
}

void Step(Scene *s) {
  s->rig->Step(FRAME_MS);
  PropContextSet(s_eventProps);
}

Scene *g_scene;

Scene *TheScene() {
  static Scene *s_scene = [] {
    auto *s = g_scene = new Scene;
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("YV_HEADLESS", "1", 0);
    // The map's lists name its textures relative to the current folder.
    static char folder[] = "/tmp/gmview_benchXXXXXX";
    if (!mkdtemp(folder) || chdir(folder)) {
      s->error = "no scratch folder";
      return s;
    }
    atexit([] {
      std::string command = std::string("rm -rf '") + folder + "'";
      if (system(command.c_str())) {
      }
    });
    setenv("XDG_RUNTIME_DIR", folder, 0);
    static GmViewServices services = GmViewSceneServices();
    GmViewSetServices(&services);
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStart(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    options.width = WIDTH;
    options.height = HEIGHT;
    s->rig = new UiRig(options);
    if (!s->rig->Ok()) {
      s->error = "EGL cannot make an OpenGL 3.3 core context here";
      return s;
    }
    PropContextSet(s_eventProps);
    s->scene = new GmViewScene;
    if (!s->scene->Open()) {
      s->error = s->scene->error;
      return s;
    }
    g_texImage2D = gl.TexImage2D;
    g_texSubImage2D = gl.TexSubImage2D;
    g_compressedTexImage2D = gl.CompressedTexImage2D;
    gl.TexImage2D = HookTexImage2D;
    gl.TexSubImage2D = HookTexSubImage2D;
    gl.CompressedTexImage2D = HookCompressedTexImage2D;
    for (int i = 0, quiet = 0; quiet < QUIET_FRAMES && i < MAX_WARM_FRAMES; ++i) {
      uint32_t before = g_uploads;
      Step(s);
      quiet = g_uploads == before ? quiet + 1 : 0;
    }
    gl.TexImage2D = g_texImage2D;
    gl.TexSubImage2D = g_texSubImage2D;
    gl.CompressedTexImage2D = g_compressedTexImage2D;
    if (!LoadMore()) {
      s->error = "the driver lacks transform feedback or queries";
      return s;
    }
    glx.GenQueries(1, &s->query);
    g_drawArrays = gl.DrawArrays;
    g_drawElementsBaseVertex = gl.DrawElementsBaseVertex;
    gl.DrawArrays = HookDrawArrays;
    gl.DrawElementsBaseVertex = HookDrawElementsBaseVertex;
    g_hook = HOOK_COUNT;
    s->viewPrimitives = CountedFrame(s, [s] { Step(s); }, &s->viewDraws);
    g_hook = HOOK_CAPTURE;
    Step(s);
    g_hook = HOOK_OFF;
    if (g_capture.missed || g_capture.draws.size() != s->viewDraws) {
      s->error = "captured " + std::to_string(g_capture.draws.size()) + " of " +
                 std::to_string(s->viewDraws) + " draws";
      return s;
    }
    return s;
  }();
  return s_scene;
}

void BM_GmViewFrame(benchmark::State &state) {
  Scene *s = TheScene();
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  for (auto _ : state)
    Step(s);
  state.counters["draws"] = s->viewDraws;
  state.counters["primitives"] = s->viewPrimitives;
}
BENCHMARK(BM_GmViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The peer: the captured draws in plain OpenGL on the device's context.

const char *PEER_VS = R"(#version 330 core
in vec4 a_pos;
in vec4 a_color;
in vec2 a_uv;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = a_pos;
  v_color = a_color;
  v_uv = a_uv;
}
)";
const char *PEER_FS = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D s0;
out vec4 o_color;
void main() { o_color = texture(s0, v_uv) * v_color; }
)";

struct Peer {
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
  // A target of the replay's own for each of the device's targets the frame
  // drew into, of the size its draws' viewports reach; draws that
  // sample one of the device's targets sample the replay's.
  struct Target {
    GLuint fb = 0, color = 0, depth = 0;
    int32_t width = 0, height = 0;
  };
  std::map<GLuint, Target> targets;
  std::vector<GLuint> textures;  // per draw
  std::vector<GLuint> samplers;  // one per draw, shared by draws that filter alike
  GLuint white = 0;
  uint32_t draws = 0, primitives = 0;
};

void PeerFrame(Peer *p) {
  GLint oldVao, oldFb, oldProgram, oldActive, oldTexture, oldSampler;
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &oldActive);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  gl.GetIntegerv(GL_SAMPLER_BINDING, &oldSampler);
  gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFb);
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
  DrawState old = ReadState();
  // What the device may have left on that the replay does not use: its
  // stencil test, depth bias and user clip planes.
  static const GLenum OFF[] = {GL_STENCIL_TEST,   GL_POLYGON_OFFSET_FILL, GL_CLIP_DISTANCE0,
                               GL_CLIP_DISTANCE1, GL_CLIP_DISTANCE2,      GL_CLIP_DISTANCE3,
                               GL_CLIP_DISTANCE4, GL_CLIP_DISTANCE5};
  GLboolean wasOn[std::size(OFF)];
  for (size_t i = 0; i < std::size(OFF); i++)
    if ((wasOn[i] = glx.IsEnabled(OFF[i])))
      gl.Disable(OFF[i]);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.ColorMask(1, 1, 1, 1);
  gl.DepthMask(1);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearColor(0, 0, 0, 1);
  gl.ClearDepth(1);
  for (const auto &[name, target] : p->targets) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.fb);
    gl.Viewport(0, 0, target.width, target.height);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  gl.UseProgram(p->program);
  gl.Uniform1i(gl.GetUniformLocation(p->program, "s0"), 0);
  gl.BindVertexArray(p->vao);
  gl.ActiveTexture(GL_TEXTURE0);
  const DrawState *had = nullptr;
  GLuint texture = ~0u, sampler = ~0u, target = ~0u;
  for (size_t i = 0; i < g_capture.draws.size(); i++) {
    const Draw &d = g_capture.draws[i];
    if (d.target != target)
      gl.BindFramebuffer(GL_FRAMEBUFFER, p->targets[target = d.target].fb);
    if (p->samplers[i] != sampler)
      gl.BindSampler(0, sampler = p->samplers[i]);
    ApplyState(d.state, had ? *had : d.state, !had);
    had = &d.state;
    GLuint t = p->textures[i];
    if (t != texture)
      gl.BindTexture(GL_TEXTURE_2D, texture = t);
    if (d.indexed)
      g_drawElementsBaseVertex(d.mode, d.count, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void *>(uintptr_t(d.indexStart) * 2),
                               GLint(d.first));
    else
      g_drawArrays(d.mode, GLint(d.first), d.count);
  }
  gl.Finish();
  // The device keeps its own record of these; they are put back as found.
  ApplyState(old, old, true);
  for (size_t i = 0; i < std::size(OFF); i++)
    if (wasOn[i])
      gl.Enable(OFF[i]);
  gl.BindSampler(0, GLuint(oldSampler));
  gl.BindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
  gl.ActiveTexture(GLenum(oldActive));
  gl.BindVertexArray(GLuint(oldVao));
  gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFb));
  gl.UseProgram(GLuint(oldProgram));
}

Peer *g_peer;

Peer *ThePeer() {
  static Peer *s_peer = g_peer = [] {
    auto *p = new Peer;
    p->program = BenchGlPeerProgram(PEER_VS, PEER_FS);
    GLint oldVao, oldTexture;
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
    gl.GenVertexArrays(1, &p->vao);
    gl.GenBuffers(1, &p->vbo);
    gl.GenBuffers(1, &p->ibo);
    gl.BindVertexArray(p->vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, p->vbo);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(g_capture.vertices.size() * sizeof(Vertex)),
                  g_capture.vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, p->ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g_capture.indices.size() * 2),
                  g_capture.indices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, false, sizeof(Vertex), nullptr);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 4, GL_FLOAT, false, sizeof(Vertex),
                           reinterpret_cast<const void *>(offsetof(Vertex, color)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, false, sizeof(Vertex),
                           reinterpret_cast<const void *>(offsetof(Vertex, uv)));
    gl.BindVertexArray(GLuint(oldVao));
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    const uint32_t white = 0xFFFFFFFF;
    gl.GenTextures(1, &p->white);
    gl.BindTexture(GL_TEXTURE_2D, p->white);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLint oldFb;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFb);
    std::map<GLuint, GLuint> sampled;  // the device's target textures, the replay's
    for (const Draw &d : g_capture.draws) {
      Peer::Target &target = p->targets[d.target];
      target.width = std::max(target.width, d.state.viewport[0] + d.state.viewport[2]);
      target.height = std::max(target.height, d.state.viewport[1] + d.state.viewport[3]);
    }
    for (auto &[name, target] : p->targets) {
      gl.GenTextures(1, &target.color);
      gl.BindTexture(GL_TEXTURE_2D, target.color);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target.width, target.height, 0, GL_BGRA,
                    GL_UNSIGNED_BYTE, nullptr);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      gl.GenRenderbuffers(1, &target.depth);
      gl.BindRenderbuffer(GL_RENDERBUFFER, target.depth);
      gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target.width, target.height);
      gl.GenFramebuffers(1, &target.fb);
      gl.BindFramebuffer(GL_FRAMEBUFFER, target.fb);
      gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color,
                              0);
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 target.depth);
      if (name && !(name & RENDERBUFFER_TARGET))
        sampled[name] = target.color;
    }
    gl.BindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFb));
    for (const Draw &d : g_capture.draws) {
      auto found = sampled.find(d.texture);
      p->textures.push_back(found != sampled.end() ? found->second
                            : d.texture            ? d.texture
                                                   : p->white);
    }
    std::map<std::vector<GLint>, GLuint> made;
    for (const Draw &d : g_capture.draws) {
      GLuint &sampler = made[std::vector<GLint>(d.filter, d.filter + 4)];
      if (!sampler) {
        gl.GenSamplers(1, &sampler);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, d.filter[0]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, d.filter[1]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, d.filter[2]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, d.filter[3]);
      }
      p->samplers.push_back(sampler);
    }
    return p;
  }();
  return s_peer;
}

void BM_GlReplayFrame(benchmark::State &state) {
  Scene *s = TheScene();
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  Peer *p = ThePeer();
  // Once: the replay draws what the view drew.
  static bool s_checked = [s, p] {
    uint32_t hooked;  // the replay draws past the hooks
    p->primitives = CountedFrame(s, [p] { PeerFrame(p); }, &hooked);
    p->draws = uint32_t(g_capture.draws.size());
    return p->primitives == s->viewPrimitives;
  }();
  if (!s_checked) {
    std::string error = "the replay generated " + std::to_string(p->primitives) +
                        " primitives where the view generated " +
                        std::to_string(s->viewPrimitives);
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state)
    PeerFrame(p);
  state.counters["draws"] = p->draws;
  state.counters["primitives"] = p->primitives;
}
BENCHMARK(BM_GlReplayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view, the map and the rig go before the process's own teardown, which
// checks that the device's objects were all released.
void TearDown() {
  Scene *s = g_scene;
  if (!s || !s->rig)
    return;
  if (Peer *p = g_peer) {
    gl.DeleteProgram(p->program);
    gl.DeleteVertexArrays(1, &p->vao);
    gl.DeleteBuffers(1, &p->vbo);
    gl.DeleteBuffers(1, &p->ibo);
    for (const auto &[name, target] : p->targets) {
      gl.DeleteFramebuffers(1, &target.fb);
      gl.DeleteTextures(1, &target.color);
      gl.DeleteRenderbuffers(1, &target.depth);
    }
    gl.DeleteTextures(1, &p->white);
    std::sort(p->samplers.begin(), p->samplers.end());
    p->samplers.erase(std::unique(p->samplers.begin(), p->samplers.end()), p->samplers.end());
    gl.DeleteSamplers(GLsizei(p->samplers.size()), p->samplers.data());
  }
  if (s->query)
    glx.DeleteQueries(1, &s->query);
  for (const auto &[program, twin] : g_capture.twins)
    if (twin.program)
      gl.DeleteProgram(twin.program);
  if (g_capture.feedback)
    gl.DeleteBuffers(1, &g_capture.feedback);
  if (g_drawArrays) {
    gl.DrawArrays = g_drawArrays;
    gl.DrawElementsBaseVertex = g_drawElementsBaseVertex;
  }
  if (s->scene) {
    s->scene->Close([s] { Step(s); });
    delete s->scene;
  }
  delete s->rig;
  GmViewSetServices(nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  int result = bench::RatioMain(argc, argv, {{"BM_GmViewFrame", "BM_GlReplayFrame"}});
  TearDown();
  return result;
}
