// Frame time of the game view over the map generator's hill in a lake with a
// character standing on it, followed by the game camera, drawn on the OpenGL
// device through the UI rig (llvmpipe through EGL), beside the same frame's
// draws replayed in plain OpenGL on the device's own context.
//
// The replay is captured once, from one frame of the view: at each of the
// device's draws the vertices it uses are run through the device's own
// vertex program under transform feedback (a twin of the program, linked
// with the same shaders, holding the same uniforms), so that the replay gets
// what the vertex program hands on: clip-space position, the two colours,
// the fog factor and the texture coordinates. With them the draw's indices,
// its pixel program (the device's own shader behind a vertex program that
// passes the captured values through) with the values of that program's
// uniforms, the textures and sampler settings of the units it reads, the
// colour each target was cleared to and the states a plain renderer sets by
// hand: blending, depth, culling, viewport, scissor and colour mask. The
// replay uploads all vertices and indices once and then, per frame, sets
// only the states, constants and textures that change between draws. Both
// end each frame with glFinish, as the device's headless Present does.
//
// The replay does less than the device by construction: no vertex work at
// draw time, and none of the frame tree, HUD, terrain and camera work
// around the draws. It is checked once to draw as many draws and primitives
// as the view and to give the same picture.
#include <benchmark/benchmark.h>
#include <EGL/egl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/ratio.h"
#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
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
  X(PFNGLGETSAMPLERPARAMETERIVPROC, GetSamplerParameteriv) X(PFNGLGETSHADERSOURCEPROC, GetShaderSource) \
  X(PFNGLGETFLOATVPROC, GetFloatv) \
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

// One replayed vertex: what the device's vertex programs hand its pixel
// programs: clip-space position, the two colours, the fog factor and the
// texture coordinates.
struct Vertex {
  float pos[4], diffuse[4], specular[4], fog, tex[GL_TEXCOORDS][4];
};
static_assert(sizeof(Vertex) == (13 + 4 * GL_TEXCOORDS) * sizeof(float));

// A texture unit as a draw found it: the texture, its target and how its
// sampler filters and wraps.
struct Unit {
  GLuint unit;
  GLenum target;
  GLuint texture;
  GLint filter[4];  // min and mag filter, wrap in u and v
};

// A pixel-program constant as a draw found it: values in Capture::values.
struct Constant {
  GLint location;  // in the replay's program
  GLenum type;
  GLsizei count;
  uint32_t first;
};

struct Draw {
  GLenum mode;
  GLsizei count;
  bool indexed;
  uint32_t first;       // vertex (drawn as arrays) or base vertex (indexed)
  uint32_t indexStart;  // in indices, indexed draws
  GLuint program;       // the replay's
  uint32_t constantFirst, constantCount;  // in Capture::constants
  uint32_t unitFirst, unitCount;          // in Capture::units
  GLuint target;        // the device's, as BoundTarget gives it
  DrawState state;
};

// ---------------------------------------------------------------------------
// Capture: the device's two draw entries are wrapped for one frame.

enum HookMode { HOOK_OFF, HOOK_COUNT, HOOK_CAPTURE };
HookMode g_hook = HOOK_OFF;
PFNGLDRAWARRAYSPROC g_drawArrays;
PFNGLDRAWELEMENTSBASEVERTEXPROC g_drawElementsBaseVertex;

// The device's pixel program behind a vertex program that passes the
// captured vertices through, with the pixel program's uniforms.
struct Replay {
  GLuint program = 0;
  struct Uniform {
    std::string name;  // without "[0]"
    GLenum type;
    GLint size;
    GLint location;
  };
  std::vector<Uniform> uniforms;
};

struct Capture {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<Draw> draws;
  std::vector<Constant> constants;
  std::vector<float> values;  // integers stored by their bits
  std::vector<Unit> units;
  uint32_t countedDraws = 0;
  uint32_t missed = 0;  // draws the capture could not take
  std::map<GLuint, GLuint> twins;      // per device program, its transform feedback twin
  std::map<GLuint, Replay> replays;    // per device pixel shader
  GLuint passThrough[2] = {0, 0};      // vertex shaders: smooth and flat colours
  std::map<GLuint, std::array<float, 4>> clears;  // per target, the colour it was cleared to
  GLuint feedback = 0;
};
Capture g_capture;

const char *const OUTPUTS[] = {"gl_Position", "v_diffuse", "v_specular", "v_fog",
                               "v_tex0",      "v_tex1",    "v_tex2",     "v_tex3",
                               "v_tex4",      "v_tex5",    "v_tex6",     "v_tex7"};
static_assert(std::size(OUTPUTS) == 4 + GL_TEXCOORDS);

GLuint MakeTwin(GLuint program) {
  GLuint shaders[4];
  GLsizei n = 0;
  glx.GetAttachedShaders(program, 4, &n, shaders);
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
  glx.TransformFeedbackVaryings(twin, GLsizei(std::size(OUTPUTS)), OUTPUTS,
                                GL_INTERLEAVED_ATTRIBS);
  gl.LinkProgram(twin);
  GLint linked = 0;
  gl.GetProgramiv(twin, GL_LINK_STATUS, &linked);
  if (linked)
    return twin;
  gl.DeleteProgram(twin);
  return 0;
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
bool CaptureVertices(GLint first, GLsizei n) {
  GLint program = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
  auto found = g_capture.twins.find(GLuint(program));
  if (found == g_capture.twins.end())
    found = g_capture.twins.emplace(GLuint(program), MakeTwin(GLuint(program))).first;
  GLuint twin = found->second;
  if (!twin)
    return false;
  gl.UseProgram(twin);
  CopyUniforms(GLuint(program), twin);
  size_t at = g_capture.vertices.size();
  g_capture.vertices.resize(at + size_t(n));
  GLsizeiptr bytes = GLsizeiptr(size_t(n) * sizeof(Vertex));
  if (!g_capture.feedback)
    gl.GenBuffers(1, &g_capture.feedback);
  gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, g_capture.feedback);
  gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  glx.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g_capture.feedback);
  gl.Enable(GL_RASTERIZER_DISCARD);
  glx.BeginTransformFeedback(GL_POINTS);
  g_drawArrays(GL_POINTS, first, n);
  glx.EndTransformFeedback();
  gl.Disable(GL_RASTERIZER_DISCARD);
  glx.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, &g_capture.vertices[at]);
  glx.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
  gl.UseProgram(GLuint(program));
  return true;
}

// The pass-through vertex program; the device's pixel programs take the
// colours flat or smooth, and the two stages must agree.
GLuint PassThrough(bool flat) {
  GLuint &shader = g_capture.passThrough[flat];
  if (shader)
    return shader;
  const char *q = flat ? "flat " : "";
  std::string text = "#version 330 core\nin vec4 a_pos;\nin vec4 a_diffuse;\nin vec4 a_specular;\n"
                     "in float a_fog;\n";
  text += std::string(q) + "out vec4 v_diffuse;\n" + q + "out vec4 v_specular;\nout float v_fog;\n";
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    text += "in vec4 a_tex" + std::to_string(i) + ";\nout vec4 v_tex" + std::to_string(i) + ";\n";
  text += "void main() {\n  gl_Position = a_pos;\n  v_diffuse = a_diffuse;\n"
          "  v_specular = a_specular;\n  v_fog = a_fog;\n";
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    text += "  v_tex" + std::to_string(i) + " = a_tex" + std::to_string(i) + ";\n";
  text += "}\n";
  shader = gl.CreateShader(GL_VERTEX_SHADER);
  const char *source = text.c_str();
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  return shader;
}

// The replay's program for the device program's pixel shader.
const Replay *ReplayFor(GLuint program) {
  GLuint shaders[4];
  GLsizei n = 0;
  glx.GetAttachedShaders(program, 4, &n, shaders);
  GLuint fragment = 0;
  for (GLsizei i = 0; i < n; i++) {
    GLint type = 0;
    gl.GetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    if (type == GL_FRAGMENT_SHADER)
      fragment = shaders[i];
  }
  if (!fragment)
    return nullptr;
  auto found = g_capture.replays.find(fragment);
  if (found != g_capture.replays.end())
    return found->second.program ? &found->second : nullptr;
  Replay &r = g_capture.replays[fragment];
  GLint length = 0;
  gl.GetShaderiv(fragment, GL_SHADER_SOURCE_LENGTH, &length);
  std::string text(size_t(std::max(length, 1)), '\0');
  glx.GetShaderSource(fragment, length, nullptr, text.data());
  bool flat = text.find("flat in vec4 v_diffuse") != std::string::npos;
  r.program = gl.CreateProgram();
  gl.AttachShader(r.program, PassThrough(flat));
  gl.AttachShader(r.program, fragment);
  static const char *const ATTRIBUTES[] = {"a_pos", "a_diffuse", "a_specular", "a_fog"};
  for (GLuint i = 0; i < 4; i++)
    gl.BindAttribLocation(r.program, i, ATTRIBUTES[i]);
  for (GLuint i = 0; i < GL_TEXCOORDS; i++)
    gl.BindAttribLocation(r.program, 4 + i, ("a_tex" + std::to_string(i)).c_str());
  gl.BindFragDataLocation(r.program, 0, "o_color");
  gl.LinkProgram(r.program);
  GLint linked = 0;
  gl.GetProgramiv(r.program, GL_LINK_STATUS, &linked);
  if (!linked) {
    gl.DeleteProgram(r.program);
    r.program = 0;
    return nullptr;
  }
  GLint count = 0;
  gl.GetProgramiv(r.program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; i++) {
    char name[256];
    Replay::Uniform u;
    glx.GetActiveUniform(r.program, GLuint(i), sizeof name, nullptr, &u.size, &u.type, name);
    u.name = name;
    if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0)
      u.name.resize(u.name.size() - 3);
    u.location = gl.GetUniformLocation(r.program, name);
    r.uniforms.push_back(u);
  }
  return &r;
}

GLint Components(GLenum type) {
  switch (type) {
  case GL_FLOAT: return 1;
  case GL_FLOAT_VEC2: return 2;
  case GL_FLOAT_VEC3: return 3;
  case GL_FLOAT_VEC4: return 4;
  case GL_FLOAT_MAT4: return 16;
  default: return -1;  // one integer: integers, booleans and samplers
  }
}

// The unit's texture of the sampler type and how its sampler filters and
// wraps.
Unit BoundUnit(GLuint unit, GLenum samplerType) {
  Unit u = {unit, samplerType == GL_SAMPLER_CUBE ? GLenum(GL_TEXTURE_CUBE_MAP) : GL_TEXTURE_2D, 0,
            {}};
  GLint active = 0, texture = 0, sampler = 0;
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
  gl.ActiveTexture(GL_TEXTURE0 + unit);
  gl.GetIntegerv(u.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP,
                 &texture);
  gl.GetIntegerv(GL_SAMPLER_BINDING, &sampler);
  gl.ActiveTexture(GLenum(active));
  u.texture = GLuint(texture);
  static const GLenum NAMES[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                  GL_TEXTURE_WRAP_T};
  static const GLint DEFAULTS[4] = {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
  for (int i = 0; i < 4; i++) {
    u.filter[i] = DEFAULTS[i];
    if (sampler)
      glx.GetSamplerParameteriv(GLuint(sampler), NAMES[i], &u.filter[i]);
  }
  return u;
}

// The replay's program for the draw, with the values of its pixel program's
// uniforms and the textures its samplers read, as the device left them.
bool CaptureProgram(Draw *d) {
  GLint program = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
  const Replay *r = ReplayFor(GLuint(program));
  if (!r)
    return false;
  d->program = r->program;
  d->constantFirst = uint32_t(g_capture.constants.size());
  d->unitFirst = uint32_t(g_capture.units.size());
  for (const Replay::Uniform &u : r->uniforms) {
    Constant c = {u.location, u.type, u.size, uint32_t(g_capture.values.size())};
    GLint components = Components(u.type);
    for (GLint k = 0; k < u.size; k++) {
      std::string element = u.size > 1 ? u.name + "[" + std::to_string(k) + "]" : u.name;
      GLint at = gl.GetUniformLocation(GLuint(program), element.c_str());
      float f[16] = {};
      GLint v = 0;
      if (components > 0 && at >= 0)
        glx.GetUniformfv(GLuint(program), at, f);
      else if (at >= 0)
        glx.GetUniformiv(GLuint(program), at, &v);
      if (components > 0) {
        g_capture.values.insert(g_capture.values.end(), f, f + components);
      } else {
        float bits;
        memcpy(&bits, &v, sizeof bits);
        g_capture.values.push_back(bits);
        if (u.type == GL_SAMPLER_2D || u.type == GL_SAMPLER_CUBE)
          g_capture.units.push_back(BoundUnit(GLuint(v), u.type));
      }
    }
    g_capture.constants.push_back(c);
  }
  d->constantCount = uint32_t(g_capture.constants.size()) - d->constantFirst;
  d->unitCount = uint32_t(g_capture.units.size()) - d->unitFirst;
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

// Takes the draw (its vertices from `first` on, `n` of them) into the
// capture; false, and nothing taken, when the capture cannot.
bool CaptureDraw(Draw d, GLint first, GLsizei n) {
  d.target = BoundTarget();
  size_t constants = g_capture.constants.size(), values = g_capture.values.size(),
         units = g_capture.units.size(), vertices = g_capture.vertices.size();
  if (n && CaptureProgram(&d) && CaptureVertices(first, n)) {
    g_capture.draws.push_back(d);
    return true;
  }
  g_capture.constants.resize(constants);
  g_capture.values.resize(values);
  g_capture.units.resize(units);
  g_capture.vertices.resize(vertices);
  g_capture.missed++;
  return false;
}

// A target keeps the colour the device cleared it to first in the frame.
PFNGLCLEARPROC g_clear;

void APIENTRY HookClear(GLbitfield mask) {
  if (g_hook == HOOK_CAPTURE && (mask & GL_COLOR_BUFFER_BIT)) {
    std::array<float, 4> color;
    glx.GetFloatv(GL_COLOR_CLEAR_VALUE, color.data());
    g_capture.clears.emplace(BoundTarget(), color);
  }
  g_clear(mask);
}

void APIENTRY HookDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (g_hook == HOOK_CAPTURE) {
    Draw d = {mode, count, false, uint32_t(g_capture.vertices.size()), 0, 0, 0, 0, 0, 0, 0,
              ReadState()};
    CaptureDraw(d, first, count);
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
    Draw d = {mode, count, true, uint32_t(g_capture.vertices.size()),
              uint32_t(g_capture.indices.size()), 0, 0, 0, 0, 0, 0, ReadState()};
    if (CaptureDraw(d, baseVertex + low, count ? high - low + 1 : 0))
      for (uint16_t i : indices)
        g_capture.indices.push_back(uint16_t(i - low));
  } else if (g_hook == HOOK_CAPTURE) {
    g_capture.missed++;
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
  // The captured frame as presented.
  std::vector<uint32_t> viewPixels;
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
    g_clear = gl.Clear;
    gl.Clear = HookClear;
    Step(s);
    gl.Clear = g_clear;
    g_hook = HOOK_OFF;
    s->viewPixels = s->rig->ReadPixels();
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

struct Peer {
  GLuint vao = 0, vbo = 0, ibo = 0;
  // A target of the replay's own for each of the device's targets the frame
  // drew into, of the size its draws' viewports reach; draws that
  // sample one of the device's targets sample the replay's.
  struct Target {
    GLuint fb = 0, color = 0, depth = 0;
    int32_t width = 0, height = 0;
  };
  std::map<GLuint, Target> targets;
  std::vector<GLuint> textures;  // per captured unit
  std::vector<GLuint> samplers;  // per captured unit, shared by units that filter alike
  uint32_t unitMask = 0;         // the units the draws use
  uint32_t draws = 0, primitives = 0;
};

void SetConstant(const Constant &c) {
  const float *v = &g_capture.values[c.first];
  switch (c.type) {
  case GL_FLOAT: glx.Uniform1fv(c.location, c.count, v); break;
  case GL_FLOAT_VEC2: glx.Uniform2fv(c.location, c.count, v); break;
  case GL_FLOAT_VEC3: glx.Uniform3fv(c.location, c.count, v); break;
  case GL_FLOAT_VEC4: gl.Uniform4fv(c.location, c.count, v); break;
  case GL_FLOAT_MAT4: glx.UniformMatrix4fv(c.location, c.count, false, v); break;
  default: glx.Uniform1iv(c.location, c.count, reinterpret_cast<const GLint *>(v)); break;
  }
}

// The constants of draw i that differ from those the same program last
// took (all when `all`).
void SetConstants(const Draw &d, const Draw *last, bool all) {
  for (uint32_t k = 0; k < d.constantCount; k++) {
    const Constant &c = g_capture.constants[d.constantFirst + k];
    if (!all && last && last->constantCount == d.constantCount) {
      const Constant &was = g_capture.constants[last->constantFirst + k];
      GLint n = Components(c.type);
      size_t words = size_t(n > 0 ? n : 1) * size_t(c.count);
      if (!memcmp(&g_capture.values[c.first], &g_capture.values[was.first], words * 4))
        continue;
    }
    SetConstant(c);
  }
}

void PeerFrame(Peer *p) {
  GLint oldVao, oldFb, oldProgram, oldActive;
  GLint oldTexture[GL_STAGES][2], oldSampler[GL_STAGES];
  gl.GetIntegerv(GL_ACTIVE_TEXTURE, &oldActive);
  for (uint32_t u = 0; u < GL_STAGES; u++) {
    if (!(p->unitMask >> u & 1))
      continue;
    gl.ActiveTexture(GL_TEXTURE0 + u);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture[u][0]);
    gl.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &oldTexture[u][1]);
    gl.GetIntegerv(GL_SAMPLER_BINDING, &oldSampler[u]);
  }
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
  gl.ClearDepth(1);
  for (const auto &[name, target] : p->targets) {
    auto cleared = g_capture.clears.find(name);
    if (cleared != g_capture.clears.end())
      gl.ClearColor(cleared->second[0], cleared->second[1], cleared->second[2],
                    cleared->second[3]);
    else
      gl.ClearColor(0, 0, 0, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.fb);
    gl.Viewport(0, 0, target.width, target.height);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  gl.BindVertexArray(p->vao);
  const DrawState *had = nullptr;
  GLuint program = 0, target = ~0u;
  GLuint texture[GL_STAGES], sampler[GL_STAGES];
  std::fill(std::begin(texture), std::end(texture), ~0u);
  std::fill(std::begin(sampler), std::end(sampler), ~0u);
  std::map<GLuint, const Draw *> last;  // per program, its last draw
  for (size_t i = 0; i < g_capture.draws.size(); i++) {
    const Draw &d = g_capture.draws[i];
    if (d.target != target)
      gl.BindFramebuffer(GL_FRAMEBUFFER, p->targets[target = d.target].fb);
    bool fresh = d.program != program;
    if (fresh)
      gl.UseProgram(program = d.program);
    const Draw *&before = last[d.program];
    SetConstants(d, before, !before);
    before = &d;
    for (uint32_t k = 0; k < d.unitCount; k++) {
      const Unit &u = g_capture.units[d.unitFirst + k];
      uint32_t at = d.unitFirst + k;
      if (p->textures[at] == texture[u.unit] && p->samplers[at] == sampler[u.unit])
        continue;
      gl.ActiveTexture(GL_TEXTURE0 + u.unit);
      if (p->textures[at] != texture[u.unit])
        gl.BindTexture(u.target, texture[u.unit] = p->textures[at]);
      if (p->samplers[at] != sampler[u.unit])
        gl.BindSampler(u.unit, sampler[u.unit] = p->samplers[at]);
    }
    ApplyState(d.state, had ? *had : d.state, !had);
    had = &d.state;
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
  for (uint32_t u = 0; u < GL_STAGES; u++) {
    if (!(p->unitMask >> u & 1))
      continue;
    gl.ActiveTexture(GL_TEXTURE0 + u);
    gl.BindSampler(u, GLuint(oldSampler[u]));
    gl.BindTexture(GL_TEXTURE_2D, GLuint(oldTexture[u][0]));
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, GLuint(oldTexture[u][1]));
  }
  gl.ActiveTexture(GLenum(oldActive));
  gl.BindVertexArray(GLuint(oldVao));
  gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFb));
  gl.UseProgram(GLuint(oldProgram));
}

Peer *g_peer;

Peer *ThePeer() {
  static Peer *s_peer = g_peer = [] {
    auto *p = new Peer;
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
    const size_t OFFSETS[] = {offsetof(Vertex, pos), offsetof(Vertex, diffuse),
                              offsetof(Vertex, specular), offsetof(Vertex, fog)};
    const GLint SIZES[] = {4, 4, 4, 1};
    for (GLuint i = 0; i < 4 + GL_TEXCOORDS; i++) {
      gl.EnableVertexAttribArray(i);
      size_t offset = i < 4 ? OFFSETS[i] : offsetof(Vertex, tex) + (i - 4) * 4 * sizeof(float);
      gl.VertexAttribPointer(i, i < 4 ? SIZES[i] : 4, GL_FLOAT, false, sizeof(Vertex),
                             reinterpret_cast<const void *>(offset));
    }
    gl.BindVertexArray(GLuint(oldVao));
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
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
    std::map<std::vector<GLint>, GLuint> made;
    for (const Unit &u : g_capture.units) {
      auto found = u.target == GL_TEXTURE_2D ? sampled.find(u.texture) : sampled.end();
      p->textures.push_back(found != sampled.end() ? found->second : u.texture);
      GLuint &sampler = made[std::vector<GLint>(u.filter, u.filter + 4)];
      if (!sampler) {
        gl.GenSamplers(1, &sampler);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, u.filter[0]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, u.filter[1]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, u.filter[2]);
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, u.filter[3]);
      }
      p->samplers.push_back(sampler);
      p->unitMask |= 1u << u.unit;
    }
    return p;
  }();
  return s_peer;
}

// Where the two frames differ: the count of pixels with a channel more than
// 16 apart, and whether a block of 32 x 32 pixels the device drew in colour
// came out black in the replay (the failure a wrong texture or state shows).
std::string ComparePictures(const std::vector<uint32_t> &device, const std::vector<uint32_t> &replay,
                            int32_t width, int32_t height) {
  if (device.size() != replay.size() || device.size() != size_t(width) * size_t(height))
    return "the frames differ in size";
  size_t differing = 0;
  for (size_t i = 0; i < device.size(); i++)
    for (int shift = 0; shift < 24; shift += 8) {
      int a = int(device[i] >> shift & 0xFF), b = int(replay[i] >> shift & 0xFF);
      if (std::abs(a - b) > 16) {
        differing++;
        break;
      }
    }
  constexpr int32_t BLOCK = 32;
  for (int32_t by = 0; by + BLOCK <= height; by += BLOCK)
    for (int32_t bx = 0; bx + BLOCK <= width; bx += BLOCK) {
      uint32_t lit = 0, black = 0;
      for (int32_t y = by; y < by + BLOCK; y++)
        for (int32_t x = bx; x < bx + BLOCK; x++) {
          size_t i = size_t(y) * size_t(width) + size_t(x);
          uint32_t d = device[i], r = replay[i];
          lit += (d & 0xFF) + (d >> 8 & 0xFF) + (d >> 16 & 0xFF) > 48;
          black += (r & 0xFF) + (r >> 8 & 0xFF) + (r >> 16 & 0xFF) <= 24;
        }
      if (lit == BLOCK * BLOCK && black == BLOCK * BLOCK)
        return "the replay is black at (" + std::to_string(bx) + ", " + std::to_string(by) +
               ") where the view drew";
    }
  if (differing > device.size() / 100)
    return std::to_string(differing) + " of " + std::to_string(device.size()) +
           " pixels differ between the view and the replay";
  return {};
}

std::vector<uint32_t> ReadTarget(const Peer::Target &t) {
  std::vector<uint32_t> pixels(size_t(t.width) * size_t(t.height));
  GLint oldFb;
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldFb);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fb);
  gl.ReadPixels(0, 0, t.width, t.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldFb));
  for (uint32_t &p : pixels)
    p |= 0xFF000000u;
  return pixels;
}

void BM_GlReplayFrame(benchmark::State &state) {
  Scene *s = TheScene();
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return;
  }
  Peer *p = ThePeer();
  // The replay sets states on the device's context behind its back: the
  // device must not count on what it last sent when it draws next.
  IDxContext *context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(s->rig->Device())));
  IDirect3DDevice9 *device = context ? context->device : nullptr;
  auto replay = [p, device] {
    PeerFrame(p);
    if (device)
      GlDeviceForgetState(device);
  };
  // Once: the replay draws what the view drew, and the frames look alike.
  static std::string s_error = [s, p, &replay]() -> std::string {
    uint32_t hooked;  // the replay draws past the hooks
    p->primitives = CountedFrame(s, replay, &hooked);
    p->draws = uint32_t(g_capture.draws.size());
    if (p->primitives != s->viewPrimitives)
      return "the replay generated " + std::to_string(p->primitives) +
             " primitives where the view generated " + std::to_string(s->viewPrimitives);
    const Peer::Target &screen = p->targets[g_capture.draws.back().target];
    return ComparePictures(s->viewPixels, ReadTarget(screen), screen.width, screen.height);
  }();
  if (!s_error.empty()) {
    state.SkipWithError(s_error.c_str());
    return;
  }
  for (auto _ : state)
    replay();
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
    gl.DeleteVertexArrays(1, &p->vao);
    gl.DeleteBuffers(1, &p->vbo);
    gl.DeleteBuffers(1, &p->ibo);
    for (const auto &[name, target] : p->targets) {
      gl.DeleteFramebuffers(1, &target.fb);
      gl.DeleteTextures(1, &target.color);
      gl.DeleteRenderbuffers(1, &target.depth);
    }
    std::sort(p->samplers.begin(), p->samplers.end());
    p->samplers.erase(std::unique(p->samplers.begin(), p->samplers.end()), p->samplers.end());
    gl.DeleteSamplers(GLsizei(p->samplers.size()), p->samplers.data());
  }
  if (s->query)
    glx.DeleteQueries(1, &s->query);
  for (const auto &[program, twin] : g_capture.twins)
    if (twin)
      gl.DeleteProgram(twin);
  for (const auto &[shader, replay] : g_capture.replays)
    if (replay.program)
      gl.DeleteProgram(replay.program);
  for (GLuint shader : g_capture.passThrough)
    if (shader)
      gl.DeleteShader(shader);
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
