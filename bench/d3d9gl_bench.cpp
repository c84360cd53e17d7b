// The OpenGL form of the Direct3D 9 device: frame time of a fixed scene
// (1024 x 768, 2,000 batches over 200 textures, one material of two passes,
// fixed-function stages) on whatever renderer EGL gives (llvmpipe here),
// beside a plain OpenGL program that draws the same geometry with the same
// textures through the same context: one shader pair, the states set by hand.
// Both end each frame with glFinish, as the device's headless Present does.
//
// The same frame with each patch shrunk to 4 x 4 pixels measures the cost of
// a draw itself: there the renderer's threads have next to nothing to fill,
// and the calling thread's CPU time is what each side spends issuing draws.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/glpeer.h"
#include "bench/ratio.h"
#include "platform/d3d9/d3d9gl_internal.h"

namespace {

constexpr uint32_t WIDTH = 1024, HEIGHT = 768;
// Each texture serves 10 of the 2,000 first passes, and consecutive batches use different ones, so
// each batch has to bind a texture.
constexpr uint32_t BATCHES = 2000, TEXTURES = 200, TEX_SIDE = 64;
constexpr uint32_t GRID = 4;  // each batch a GRID x GRID patch of quads
// A patch has 5 x 5 = 25 vertices and 4 x 4 x 6 = 96 indices, which is 32 triangles.
constexpr uint32_t BATCH_VERTICES = (GRID + 1) * (GRID + 1);
constexpr uint32_t BATCH_INDICES = GRID * GRID * 6;
// This adds 200 second passes, so a frame issues 2,200 draws.
constexpr uint32_t TWO_PASS_EVERY = 10;  // every tenth batch has the two-pass material
// Four steps span a patch: 48 pixels for the full scene, 4 for the small one. The 48 is written
// out again where TheScene places the patches, so the two must change together.
constexpr float PATCH_STEP = 12.0f, SMALL_STEP = 1.0f;  // pixels between grid lines

// The order and sizes of the fields must match FVF below: a transformed position of four floats, a
// packed colour, then one pair of texture coordinates, 28 bytes in all. The OpenGL peer reads the
// same struct through offsetof.
struct Vertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// XYZRHW marks positions as already in screen pixels, so no transform matrices are set anywhere in
// this scene.
constexpr uint32_t FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The scene's data, made once and drawn by both sides.
struct Scene {
  IDirect3D9 *d3d = nullptr;
  IDirect3DDevice9 *dev = nullptr;
  std::vector<IDirect3DTexture9 *> textures;
  IDirect3DVertexBuffer9 *vb = nullptr, *vbSmall = nullptr;
  IDirect3DIndexBuffer9 *ib = nullptr;
  std::vector<Vertex> vertices, smallVertices;
  std::vector<uint16_t> indices;
};

// Builds the scene on the first call and keeps it for the life of the process. The returned
// pointer is not null even when setup stops early, so callers test its dev field before drawing.
Scene *TheScene() {
  static Scene *s_scene = [] {
    // The final 0 keeps a value already in the environment. It has to be set before the device is
    // created, since EGL picks its platform from it.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    auto *s = new Scene;
    s->d3d = D3dGlCreate9(D3D_SDK_VERSION);
    if (!s->d3d)
      return s;
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = WIDTH;
    p.BackBufferHeight = HEIGHT;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (s->d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &p, &s->dev) != D3D_OK)
      return s;
    uint32_t seed = 1;
    // A linear congruential generator with a fixed seed, so each run draws the same scene. The low
    // 8 bits are dropped because they repeat with short periods, which leaves 24-bit values.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (uint32_t t = 0; t < TEXTURES; t++) {
      IDirect3DTexture9 *tex = nullptr;
      // A level count of 0 asks for the full mip chain, which from 64 x 64 down to 1 x 1 is 7
      // levels; the loop below fills each one.
      s->dev->CreateTexture(TEX_SIDE, TEX_SIDE, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex,
                            nullptr);
      for (uint32_t l = 0; l < tex->GetLevelCount(); l++) {
        D3DLOCKED_RECT lr;
        D3DSURFACE_DESC desc;
        tex->GetLevelDesc(l, &desc);
        tex->LockRect(l, &lr, nullptr, 0);
        // Rows are stepped by Pitch, which may be larger than the width times 4. The random value
        // has 24 bits, so the OR makes alpha exactly 0x80, about half, and the additive second
        // pass is scaled by it.
        for (uint32_t y = 0; y < desc.Height; y++)
          for (uint32_t x = 0; x < desc.Width; x++)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch)[x] =
                next() | 0x80000000;
        tex->UnlockRect(l);
      }
      s->textures.push_back(tex);
    }
    // Patches of 48 x 48 pixels spread over the screen, overlapping.
    for (uint32_t b = 0; b < BATCHES; b++) {
      // Leaving out the last 48 pixels keeps the whole patch on screen: x0 is at most 975, so its
      // right edge is at most 1023.
      float x0 = float(next() % (WIDTH - 48)), y0 = float(next() % (HEIGHT - 48));
      // The depth is the same across a patch and at most 0.999, so it lies in front of the cleared
      // depth of 1.
      float z = float(next() % 1000) / 1000.0f;
      // The vertex colour is opaque, so multiplying by it leaves the texture's alpha unchanged.
      D3DCOLOR c = next() | 0xFF000000;
      for (uint32_t j = 0; j <= GRID; j++)
        for (uint32_t i = 0; i <= GRID; i++) {
          s->vertices.push_back({x0 + PATCH_STEP * i, y0 + PATCH_STEP * j, z, 1, c,
                                 float(i) / GRID, float(j) / GRID});
          // The small patch differs from the large one only in its spacing. With the same corner,
          // depth, colour and texture coordinates, both can use one index list.
          s->smallVertices.push_back({x0 + SMALL_STEP * i, y0 + SMALL_STEP * j, z, 1, c,
                                      float(i) / GRID, float(j) / GRID});
        }
    }
    for (uint32_t j = 0; j < GRID; j++)
      for (uint32_t i = 0; i < GRID; i++) {
        // These are the corners of a quad: a, b to its right, c below a, and d below b. The first
        // quad has 0, 1, 5 and 6 and gives the triangles 0 1 6 and 0 6 5.
        uint16_t a = uint16_t(j * (GRID + 1) + i), b = uint16_t(a + 1),
                 c = uint16_t(a + GRID + 1), d = uint16_t(c + 1);
        for (uint16_t k : {a, b, d, a, d, c})
          s->indices.push_back(k);
      }
    // Both vertex lists have 50,000 entries, so this one size, 1,400,000 bytes, fits either
    // buffer.
    uint32_t vbBytes = uint32_t(s->vertices.size() * sizeof(Vertex));
    void *data;
    for (auto [vb, from] : {std::pair(&s->vb, &s->vertices), std::pair(&s->vbSmall, &s->smallVertices)}) {
      s->dev->CreateVertexBuffer(vbBytes, D3DUSAGE_WRITEONLY, FVF, D3DPOOL_MANAGED, vb, nullptr);
      (*vb)->Lock(0, 0, &data, 0);
      memcpy(data, from->data(), vbBytes);
      (*vb)->Unlock();
    }
    // The 96 indices of a single patch, 192 bytes, serve all batches, since each draw adds its own
    // base vertex.
    uint32_t ibBytes = uint32_t(s->indices.size() * 2);
    s->dev->CreateIndexBuffer(ibBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                              &s->ib, nullptr);
    s->ib->Lock(0, 0, &data, 0);
    memcpy(data, s->indices.data(), ibBytes);
    s->ib->Unlock();
    return s;
  }();
  return s_scene;
}

// Draws the scene through the Direct3D device, one frame per iteration. PeerFrames issues the same
// batches in the same order, so a change to the draws or states here needs its counterpart there.
void DeviceFrames(benchmark::State &state, bool small) {
  Scene *s = TheScene();
  if (!s->dev) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  IDirect3DDevice9 *dev = s->dev;
  for (auto _ : state) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    dev->BeginScene();
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Linear filtering within a level and the nearest mip level correspond to
    // GL_LINEAR_MIPMAP_NEAREST in the peer's sampler.
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // Texture times vertex colour, the same product the peer's fragment shader computes.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetFVF(FVF);
    dev->SetStreamSource(0, small ? s->vbSmall : s->vb, 0, sizeof(Vertex));
    dev->SetIndices(s->ib);
    for (uint32_t b = 0; b < BATCHES; b++) {
      dev->SetTexture(0, s->textures[b % TEXTURES]);
      // Batch 3, for example, starts at vertex 75, and its indices 0 to 24 then reach vertices 75
      // to 99.
      int32_t base = int32_t(b * BATCH_VERTICES);
      dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, BATCH_VERTICES, 0, GRID * GRID * 2);
      // The remainder is zero for batches 0, 10, 20 and so on; the others are finished after one
      // draw.
      if (b % TWO_PASS_EVERY)
        continue;
      // Second pass: the next texture added where the first pass wrote.
      dev->SetTexture(0, s->textures[(b + 1) % TEXTURES]);
      dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      // The second draw has exactly the first one's geometry, so its depths are equal wherever the
      // first pass is still in front. Where a nearer patch already covers it, the test fails and
      // nothing is added.
      dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
      dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
      dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, BATCH_VERTICES, 0, GRID * GRID * 2);
      // The next batch's first pass needs blending off, the usual depth test and depth writes on.
      // The blend factors can stay, as they have no effect while blending is off.
      dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
      dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, 0, nullptr);
  }
}
void BM_D3dGlFrame(benchmark::State &state) { DeviceFrames(state, false); }
void BM_D3dGlSmallDraws(benchmark::State &state) { DeviceFrames(state, true); }
// The full frame is measured by wall time, because the renderer's threads do much of the filling
// and the calling thread's CPU time would miss it. The small draws keep the default CPU time.
BENCHMARK(BM_D3dGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_D3dGlSmallDraws)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The peer: the same draws in plain OpenGL on the device's context.

const char *PEER_VS = R"(#version 330 core
in vec4 a_pos;
in vec4 a_color;
in vec2 a_uv;
uniform vec4 u_size;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = vec4((a_pos.xy + 0.5) * 2.0 / u_size.xy - 1.0, a_pos.z, 1.0);
  v_color = a_color;
  v_uv = a_uv;
}
)";
// The product matches the device's modulate stage, alpha included, so the second pass blends with
// the same weight on both sides.
const char *PEER_FS = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D s0;
out vec4 o_color;
void main() { o_color = texture(s0, v_uv) * v_color; }
)";

// Index 0 of vao and vbo is the full-size scene, 1 the small one. The textures are the device's
// own OpenGL names, borrowed here, not owned.
struct Peer {
  GLuint program = 0, vao[2] = {}, vbo[2] = {}, ibo = 0, fb = 0, color = 0, depth = 0,
         sampler = 0;
  std::vector<GLuint> textures;
};

// The peer's objects are made on the first call, from the scene given then, and kept until exit.
// TheScene must have succeeded before, as its device's context and textures are used here.
Peer *ThePeer(Scene *s) {
  static Peer *s_peer = [s] {
    auto *p = new Peer;
    p->program = BenchGlPeerProgram(PEER_VS, PEER_FS);
    gl.GenVertexArrays(2, p->vao);
    gl.GenBuffers(2, p->vbo);
    gl.GenBuffers(1, &p->ibo);
    GLint oldVao;
    // The device shares this context and had its own vertex array bound. It is put back after the
    // setup, so that later calls do not alter the peer's arrays.
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
    for (int k = 0; k < 2; k++) {
      const std::vector<Vertex> &vertices = k ? s->smallVertices : s->vertices;
      gl.BindVertexArray(p->vao[k]);
      gl.BindBuffer(GL_ARRAY_BUFFER, p->vbo[k]);
      gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)),
                    vertices.data(), GL_STATIC_DRAW);
      // The index buffer binding is part of the vertex array's state, so it is made for both
      // arrays, while the data is uploaded just once.
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, p->ibo);
      if (!k)
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s->indices.size() * 2),
                      s->indices.data(), GL_STATIC_DRAW);
      gl.EnableVertexAttribArray(0);
      // The shaders give no explicit locations, so 0, 1 and 2 have to be the ones the linked
      // program assigns to a_pos, a_color and a_uv.
      gl.VertexAttribPointer(0, 4, GL_FLOAT, false, sizeof(Vertex), nullptr);
      gl.EnableVertexAttribArray(1);
      // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as blue, green, red, alpha.
      // GL_BGRA puts the channels back in order, and normalising maps 0 to 255 onto 0 to 1.
      gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, true, sizeof(Vertex),
                             reinterpret_cast<const void *>(offsetof(Vertex, color)));
      gl.EnableVertexAttribArray(2);
      gl.VertexAttribPointer(2, 2, GL_FLOAT, false, sizeof(Vertex),
                             reinterpret_cast<const void *>(offsetof(Vertex, u)));
    }
    gl.BindVertexArray(GLuint(oldVao));
    // The peer draws into a framebuffer of its own, with the size and the depth and stencil format
    // asked of the device, so both fill comparable targets.
    gl.GenTextures(1, &p->color);
    gl.BindTexture(GL_TEXTURE_2D, p->color);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  nullptr);
    gl.GenRenderbuffers(1, &p->depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, p->depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, WIDTH, HEIGHT);
    gl.GenFramebuffers(1, &p->fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, p->fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->color, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               p->depth);
    // A bound sampler object overrides a texture's own filter settings, so the borrowed textures
    // need no change to their parameters.
    gl.GenSamplers(1, &p->sampler);
    gl.SamplerParameteri(p->sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl.SamplerParameteri(p->sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Using the device's textures directly means both sides sample the same texels from the same
    // storage.
    for (IDirect3DTexture9 *t : s->textures)
      p->textures.push_back(GlTexStoreOf(t)->texture);
    return p;
  }();
  return s_peer;
}

void PeerFrames(benchmark::State &state, bool small) {
  Scene *s = TheScene();
  if (!s->dev) {
    state.SkipWithError("no OpenGL 3.3 core context");
    return;
  }
  // The device's context is the process's only one, and current.
  Peer *p = ThePeer(s);
  // Saved so that the device's vertex array can be bound again after the loop.
  GLint oldVao;
  gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
  for (auto _ : state) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, p->fb);
    gl.Viewport(0, 0, WIDTH, HEIGHT);
    // glClear obeys the colour mask, the depth mask and the scissor test, so these are set first;
    // a mask left behind by the device would leave parts of the old frame in place.
    gl.ColorMask(1, 1, 1, 1);
    gl.DepthMask(1);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(p->program);
    gl.Uniform1i(gl.GetUniformLocation(p->program, "s0"), 0);
    GLint size = gl.GetUniformLocation(p->program, "u_size");
    // The shader turns pixels into clip space with this size. It adds half a pixel because
    // Direct3D 9 puts pixel centres at whole coordinates and OpenGL at halves: x = 512 becomes
    // 512.5 * 2 / 1024 - 1, just right of the middle.
    float vp[4] = {float(WIDTH), float(HEIGHT), 0, 0};
    gl.Uniform4fv(size, 1, vp);
    // The flag serves as the index: false picks the full-size patches, true the small ones.
    gl.BindVertexArray(p->vao[small]);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindSampler(0, p->sampler);
    // From here on the states match what the device side draws with: depth test less-or-equal, no
    // culling, no blending, no stencil.
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_STENCIL_TEST);
    for (uint32_t b = 0; b < BATCHES; b++) {
      gl.BindTexture(GL_TEXTURE_2D, p->textures[b % TEXTURES]);
      GLint base = GLint(b * BATCH_VERTICES);
      // The null pointer is an offset of 0 into the bound index buffer, so each batch reads the
      // same 96 indices and base selects its vertices.
      gl.DrawElementsBaseVertex(GL_TRIANGLES, BATCH_INDICES, GL_UNSIGNED_SHORT, nullptr, base);
      if (b % TWO_PASS_EVERY)
        continue;
      gl.BindTexture(GL_TEXTURE_2D, p->textures[(b + 1) % TEXTURES]);
      // The counterpart of the device's second pass: source alpha times the new texture is added
      // where depths are equal, without writing depth. The three calls after the draw restore the
      // first pass's states.
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
      gl.DepthFunc(GL_EQUAL);
      gl.DepthMask(0);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, BATCH_INDICES, GL_UNSIGNED_SHORT, nullptr, base);
      gl.Disable(GL_BLEND);
      gl.DepthFunc(GL_LEQUAL);
      gl.DepthMask(1);
    }
    // Waits until the renderer has finished, so that each iteration includes its own drawing and
    // leaves none for the next.
    gl.Finish();
  }
  gl.BindVertexArray(GLuint(oldVao));
  // What the device knows of the context no longer holds.
  GlDeviceForgetState(s->dev);
}
void BM_GlPeerFrame(benchmark::State &state) { PeerFrames(state, false); }
void BM_GlPeerSmallDraws(benchmark::State &state) { PeerFrames(state, true); }
BENCHMARK(BM_GlPeerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlPeerSmallDraws)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Each pair names the device's benchmark first and the plain OpenGL one second, full frames with
  // full frames and small draws with small draws.
  return bench::RatioMain(argc, argv, {{"BM_D3dGlFrame", "BM_GlPeerFrame"},
                                       {"BM_D3dGlSmallDraws", "BM_GlPeerSmallDraws"}});
}
