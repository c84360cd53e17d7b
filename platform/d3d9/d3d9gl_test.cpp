/*
 * Draws through the Direct3D 9 interface on the OpenGL device and checks the result from four
 * sides: pixels read back, images rendered by an independent script, the OpenGL calls made and the
 * heap allocations made. Scene tests run a table entry's draw function, write the target to a file
 * and let ImageMagick compare it with the script's picture. State tests swap the global table of
 * OpenGL entries for counting wrappers during a draw, so the wrappers must be gone before other
 * code counts again. The display tests need an X display and read pixels of the screen itself.
 */
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9gl_test.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include "platform/d3d9/d3d9gl_internal.h"
#include "platform/d3d9/d3d9rec.h"
#include "platform/d3d9/d3d9tok.h"
#include "platform/win/win.h"
#include "platform/win/win_display_test.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/sanitizer.h"

// Allocations through operator new on the thread that counts them: the
// device's own, and its library's, as the driver below it is written in C.
static thread_local bool t_countNew = false;
// Thread-local, so allocations on other threads do not disturb the count. It grows while
// t_countNew is set and is not cleared by that flag: a test zeroes it first, sets the flag, runs
// its code and clears the flag before checking.
static thread_local uint32_t t_newCount = 0;

// The thread sanitizer's runtime defines operator new itself.
#if !TEST_THREAD_SANITIZER

void *operator new(size_t bytes) {
  // Counted before malloc is tried, so the count is of requests, whether or not they succeed.
  if (t_countNew)
    t_newCount++;
  // malloc(0) may return null, which would be taken here for a failure and throw. Asking for one
  // byte instead keeps new of zero bytes returning a real address.
  if (void *p = malloc(bytes ? bytes : 1))
    return p;
  throw std::bad_alloc();
}
// Every form that is not over-aligned, so that each delete meets its own new.
void *operator new(size_t bytes, const std::nothrow_t &) noexcept {
  // Counts for itself and reports failure by returning null. Going through the throwing form would
  // end the program when memory runs out, since an exception may not leave a noexcept function.
  if (t_countNew)
    t_newCount++;
  return malloc(bytes ? bytes : 1);
}
// The array forms count through the single-object ones, so one array allocation adds one to
// t_newCount, not two.
void *operator new[](size_t bytes) { return operator new(bytes); }
void *operator new[](size_t bytes, const std::nothrow_t &tag) noexcept {
  return operator new(bytes, tag);
}
// Memory from the forms above comes from malloc, so each matching delete has to be free. Null is
// accepted, the size and tag arguments are not needed, and releases are not counted.
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }
#endif

namespace {

// Pixel (x, y) of a read-back is at y * W + x. Many quads below spell the size out as 64 or 63.5,
// so changing it means changing those numbers too.
constexpr uint32_t W = D3DGL_TEST_SIZE, H = D3DGL_TEST_SIZE;

// Declared ahead because ExpectScene needs it, while its definition needs the scene tables, whose
// entries in turn use the fixture.
bool RenderSceneGroup(const char *scene, const std::string &prefix);

// The members are public because scenes and state changes are plain functions outside the class,
// given a pointer to the running test. They reach the device, and the drawing helpers here,
// through that pointer.
class D3dGlTest : public D3dGlDeviceTest {
public:
  // Colours come as 0xAARRGGBB, top row first, so they compare directly with the D3DCOLOR values a
  // test draws with.
  std::vector<uint32_t> ReadBack() { return D3dGlTestReadBack(dev); }

  // Compares the back buffer with the scene's image computed by the
  // independent script: ImageMagick must count no pixel apart by over 1%.
  void ExpectScene(const char *scene) {
    // A scene that fills scenePixels has its own pixels judged in place of the back buffer. The
    // "rendertargetdata" scene does this with what it copied to system memory.
    std::vector<uint32_t> px = scenePixels.empty() ? ReadBack() : scenePixels;
    std::string dir = testing::TempDir();
    // The expected name has to agree with the prefix handed to RenderSceneGroup below: the
    // script's picture is looked for at prefix, scene name, then ".png".
    std::string actual = dir + "d3dgl_" + scene + ".pam", expected = dir + "d3dgl_" + scene + ".png";
    FILE *f = fopen(actual.c_str(), "wb");
    ASSERT_TRUE(f);
    fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", W, H);
    for (uint32_t c : px) {
      // PAM wants the bytes in the order red, green, blue, alpha, whatever the machine's byte
      // order. 0x80FF0000, for example, is written as FF 00 00 80.
      uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
      fwrite(rgba, 1, 4, f);
    }
    fclose(f);
    // Has to come before the comparison, as it makes the expected picture. When the script fails,
    // the test stops here and does not compare with a file that may be left from an earlier run.
    ASSERT_TRUE(RenderSceneGroup(scene, dir + "d3dgl_"));
    // ImageMagick's compare prints its metric on the error stream, so that is joined to the output
    // that popen reads. "null:" drops the difference picture it would otherwise write.
    std::string cmp = "compare -metric AE -fuzz 1% " + actual + " " + expected + " null: 2>&1";
    FILE *p = popen(cmp.c_str(), "r");
    ASSERT_TRUE(p);
    char out[256] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    // The text must be exactly "0". A missing tool or an unreadable file leaves a message in its
    // place, so those fail too, and the exit status need not be looked at.
    EXPECT_EQ(std::string(out, n), "0") << scene << ": " << actual << " against " << expected;
  }

  // The field order is the one FVF prescribes: four position floats (16 bytes), the diffuse colour
  // (4), then one pair of coordinates (8), 28 bytes in all. A change here needs the same change in
  // FVF and in the declarations that name offsets 16 and 20.
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
  };
  static constexpr uint32_t FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

  // A screen rectangle as two triangles; the corners' colour and (0..1) coordinates.
  void DrawQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c00, D3DCOLOR c10,
                D3DCOLOR c11, D3DCOLOR c01) {
    // Both triangles share the diagonal from (x0, y0) to (x1, y1) and run clockwise on the screen,
    // so a cull mode treats them alike. The first covers the upper right half, the second the
    // lower left.
    Vertex v[6] = {{x0, y0, z, 1, c00, 0, 0}, {x1, y0, z, 1, c10, 1, 0}, {x1, y1, z, 1, c11, 1, 1},
                   {x0, y0, z, 1, c00, 0, 0}, {x1, y1, z, 1, c11, 1, 1}, {x0, y1, z, 1, c01, 0, 1}};
    // The assertions leave this helper but not the calling test, which goes on with its remaining
    // steps after a failed draw. The vertex format stays set on the device afterwards.
    ASSERT_EQ(dev->SetFVF(FVF), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), D3D_OK);
  }
  void DrawQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
    DrawQuad(x0, y0, x1, y1, z, c, c, c, c);
  }
  void UseDiffuseOnly() {
    // SELECTARG1 ignores the second argument, so a texture left bound does not affect the colour.
    // Both colour and alpha are set, because scenes such as "alphatest" and "blend" depend on the
    // vertex alpha.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }
  IDirect3DTexture9 *MakeTexture(uint32_t w, uint32_t h, const uint32_t *argbPixels) {
    IDirect3DTexture9 *t = nullptr;
    // One level in the managed pool, so the texture does not hold up a Reset and its pixels
    // outlive one. The caller owns the returned reference.
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Copied row by row, since the distance between rows is lr.Pitch and need not equal w * 4.
    for (uint32_t y = 0; y < h; y++)
      memcpy(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch, argbPixels + y * w, w * 4);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    return t;
  }

  // A target of its own, 16 x 16, in four colours by quadrant.
  IDirect3DSurface9 *QuadrantTarget() {
    IDirect3DSurface9 *rt = nullptr, *back = nullptr;
    EXPECT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &rt,
                                      nullptr),
              D3D_OK);
    // GetBackBuffer adds a reference. It is held while the new target is set, used to put the back
    // buffer back, and then released.
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    dev->SetRenderTarget(0, rt);
    static const D3DCOLOR COLORS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int32_t q = 0; q < 4; q++) {
      // q % 2 chooses the column and q / 2 the row: q = 1 gives {8, 0, 16, 8}, the upper right in
      // green, and q = 3 gives {8, 8, 16, 16}, the lower right in white.
      D3DRECT r = {q % 2 * 8, q / 2 * 8, q % 2 * 8 + 8, q / 2 * 8 + 8};
      EXPECT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, COLORS[q], 1, 0), D3D_OK);
    }
    dev->SetRenderTarget(0, back);
    back->Release();
    // The caller releases the target. The device's render target is the back buffer again by now.
    return rt;
  }

  std::vector<uint32_t> scenePixels;  // set by a scene read from another surface
};

TEST_F(D3dGlTest, ClearFillsTheViewportAndRects) {
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0),
            D3D_OK);
  // Right and bottom are exclusive: this covers columns 4 to 19 of rows 8 and 9. The probes below
  // take the first and last pixel inside, then the neighbours under and to the right of the last
  // one. The alpha of 0x80 shows that a clear writes alpha as well.
  D3DRECT r = {4, 8, 20, 10};
  ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0x80FF0000, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0], 0xFF102030u);
  EXPECT_EQ(px[8 * W + 4], 0x80FF0000u);
  EXPECT_EQ(px[9 * W + 19], 0x80FF0000u);
  EXPECT_EQ(px[10 * W + 19], 0xFF102030u);
  EXPECT_EQ(px[9 * W + 20], 0xFF102030u);
}

TEST_F(D3dGlTest, RangesLeavingTheirResourceAreRefused) {
  IDirect3DVertexBuffer9 *vb = nullptr;
  IDirect3DIndexBuffer9 *ib = nullptr;
  IDirect3DTexture9 *tex = nullptr;
  // Room for exactly three vertices, 84 bytes. Locking 85 is refused below, while a size of 0
  // stands for the whole buffer.
  ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, FVF,
                                    D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(6, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr),
            D3D_OK);
  // Zero levels asks for the full chain: 8, 4, 2 and 1 pixels, so levels 0 to 3 exist and locking
  // level 4 is refused.
  ASSERT_EQ(dev->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  void *p;
  EXPECT_EQ(vb->Lock(0, 3 * sizeof(Vertex) + 1, &p, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  memset(p, 0, 3 * sizeof(Vertex));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  const uint16_t idx[3] = {0, 1, 3};  // vertex 3 is past the buffer's end
  memcpy(p, idx, 6);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  dev->SetFVF(FVF);
  dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
  dev->SetIndices(ib);
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  // Starting at vertex 1, one triangle needs vertices 1 to 3, and the buffer ends with vertex 2.
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
  // The index range is inside its buffer here, but the third index names vertex 3. In the next
  // call the range itself leaves the buffer: three indices from position 1 would need a fourth
  // one.
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1), D3DERR_INVALIDCALL);
  D3DLOCKED_RECT lr;
  // DXT1 is stored in blocks of 4 x 4 pixels, so a rectangle has to start on a multiple of four.
  // The first one reaches column 9 of 8, the second starts at column 2, inside a block, and the
  // third is the whole of level 1.
  const WinRect outside = {0, 0, 9, 8}, cutsBlock = {2, 0, 8, 8}, level1 = {0, 0, 4, 4};
  EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(0, &lr, &cutsBlock, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(tex->LockRect(1, &lr, &level1, 0), D3D_OK);
  // Level 1 is 4 pixels wide, which is one DXT1 block of 8 bytes.
  EXPECT_EQ(lr.Pitch, 8);
  EXPECT_EQ(tex->UnlockRect(1), D3D_OK);
  // Unbound before the releases, so that the device no longer refers to the buffers when the test
  // lets them go.
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetIndices(nullptr);
  vb->Release();
  ib->Release();
  tex->Release();
}

TEST_F(D3dGlTest, ScriptedLossRestoresManagedTexturesOnReset) {
  uint32_t px[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  IDirect3DTexture9 *tex = MakeTexture(2, 2, px);
  // In this state the device can be reset straight away, yet Present still answers "lost". Only
  // TestCooperativeLevel tells the caller that the time for a Reset has come.
  ASSERT_TRUE(D3dGlSetLoss(dev, D3DGL_LOSS_RESETTABLE));
  EXPECT_EQ(dev->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // A default-pool resource still alive keeps the reset from going through.
  IDirect3DSurface9 *rt = nullptr;
  // Creating a resource is expected to work while the device is lost. With this one alive Reset
  // fails, and the same call passes once it is released; the managed texture made earlier does not
  // stand in the way.
  ASSERT_EQ(dev->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &rt, nullptr),
            D3D_OK);
  EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL);
  rt->Release();
  ASSERT_EQ(dev->Reset(&params), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  dev->SetRenderState(D3DRS_LIGHTING, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  DrawQuad(0, 0, 64, 64, 0, 0xFFFFFFFF);
  // The test does not lock the texture again after the loss, so green here can only come from the
  // copy kept in memory, uploaded by the device itself.
  EXPECT_EQ(ReadBack()[32 * W + 32], 0xFF00FF00u);
  EXPECT_EQ(dev->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

using Vertex = D3dGlTest::Vertex;
constexpr uint32_t FVF = D3dGlTest::FVF;

// ---------------------------------------------------------------------------
// What the device sends to OpenGL between draws. Every entry of the table is
// wrapped while a counter lives, so that a test sees each call the device
// makes.

enum GL_ENTRY : uint32_t {
// Built from the same list as GlFunctions, so an entry added to GL_FUNCTIONS is counted without a
// change here. GLE_COUNT follows the last entry and sizes g_calls.
#define GL_ENTRY_ENUM(type, name) GLE_##name,
  GL_FUNCTIONS(GL_ENTRY_ENUM)
#undef GL_ENTRY_ENUM
  GLE_COUNT,
};

// The true entry points while a GlCallCounter lives. The wrappers call through this table, because
// gl then holds the wrappers themselves.
GlFunctions g_real;
uint32_t g_calls[GLE_COUNT];

// Turns each table entry into a function of its own. The specialisation takes the pointer type
// apart into result and arguments, so that Call has the signature the table wants. Member and
// Entry keep entries apart that share a signature; without them such entries would be one function
// and one count.
template <auto Member, uint32_t Entry, class F>
struct CountedCall;
template <auto Member, uint32_t Entry, class R, class... A>
struct CountedCall<Member, Entry, R (*)(A...)> {
  static R Call(A... args) {
    g_calls[Entry]++;
    // Also right for entries that return nothing, as C++ lets a void function return a void
    // expression.
    return (g_real.*Member)(args...);
  }
};

// Swaps the wrappers in for its lifetime. The entries must have been loaded before, so a device
// has to exist, and two counters must not overlap: the second would save the first one's wrappers
// as the real functions, and each wrapper would then call itself without end.
class GlCallCounter {
public:
  GlCallCounter() {
    // Has to come before the loop over the entries, which overwrites gl.
    g_real = gl;
#define GL_ENTRY_WRAP(type, name) \
  gl.name = &CountedCall<&GlFunctions::name, GLE_##name, type>::Call;
    GL_FUNCTIONS(GL_ENTRY_WRAP)
#undef GL_ENTRY_WRAP
    Reset();
  }
  // Being a destructor, this also runs when a failed assertion leaves the block early, so later
  // tests find the real table.
  ~GlCallCounter() { gl = g_real; }
  void Reset() { std::fill(std::begin(g_calls), std::end(g_calls), 0u); }
  uint32_t operator[](GL_ENTRY e) const { return g_calls[e]; }
  // Sums over the whole table, so a total of 1 beside a draw count of 1 proves that nothing else
  // was sent, not even a query.
  uint32_t Total() const {
    uint32_t n = 0;
    for (uint32_t c : g_calls)
      n += c;
    return n;
  }
};

// Starts each test with a quad over the whole target, its texture multiplied by a white vertex
// colour. The centre then shows the texture's colour as it is: red at first. The second texture
// and the rest of the setup give the tests something to switch to.
class D3dGlStateTest : public D3dGlTest {
public:
  void SetUp() override {
    D3dGlTest::SetUp();
    // Without a usable device nothing is made. The pointers stay null, which TearDown allows for.
    if (!Ready())
      return;
    uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    texRed = MakeTexture(2, 2, red);
    texGreen = MakeTexture(2, 2, green);
    // Managed, so the buffer can stay alive and bound through the Reset in one of the tests below.
    ASSERT_EQ(dev->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF,
                                      D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    FillQuad(vb, 0xFFFFFFFF);
    dev->SetFVF(FVF);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetTexture(0, texRed);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  }
  void TearDown() override {
    // The device may be missing when SetUp stopped early. Otherwise it first lets go of the
    // objects, then the test releases them, and the base class, which owns the device, comes last.
    // Stage 1 is cleared too because one test binds a texture there.
    if (dev) {
      dev->SetTexture(0, nullptr);
      dev->SetTexture(1, nullptr);
      dev->SetStreamSource(0, nullptr, 0, 0);
    }
    if (texRed)
      texRed->Release();
    if (texGreen)
      texGreen->Release();
    if (vb)
      vb->Release();
    D3dGlTest::TearDown();
  }
  // The whole target as one quad of colour c.
  static void FillQuad(IDirect3DVertexBuffer9 *buffer, D3DCOLOR c) {
    float x1 = float(W), y1 = float(H);
    // Vertices 0 to 2 cover the upper right half and 3 to 5 the lower left one. The index test
    // relies on this to tell from two pixels which triangles were drawn.
    Vertex v[6] = {{0, 0, 0.5f, 1, c, 0, 0},   {x1, 0, 0.5f, 1, c, 1, 0},
                   {x1, y1, 0.5f, 1, c, 1, 1}, {0, 0, 0.5f, 1, c, 0, 0},
                   {x1, y1, 0.5f, 1, c, 1, 1}, {0, y1, 0.5f, 1, c, 0, 1}};
    void *data;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, v, sizeof v);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
  }
  // Indices 0-5 in order: the quad's two triangles.
  void MakeQuadIndices(IDirect3DIndexBuffer9 **ib) {
    // Six 16-bit indices take 12 bytes.
    ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib,
                                     nullptr),
              D3D_OK);
    void *data;
    ASSERT_EQ((*ib)->Lock(0, 0, &data, 0), D3D_OK);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    memcpy(data, indices, sizeof indices);
    ASSERT_EQ((*ib)->Unlock(), D3D_OK);
  }
  HRESULT Draw() { return dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2); }
  // Reading back may itself call OpenGL, so the tests take the centre outside the life of a
  // GlCallCounter.
  uint32_t Centre() { return ReadBack()[H / 2 * W + W / 2]; }

  IDirect3DTexture9 *texRed = nullptr, *texGreen = nullptr;
  IDirect3DVertexBuffer9 *vb = nullptr;
};

TEST_F(D3dGlStateTest, ARepeatedDrawSendsOnlyTheDraw) {
  IDirect3DIndexBuffer9 *ib = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeQuadIndices(&ib));
  dev->SetIndices(ib);
  // One draw of each kind first, so that programs, bindings and uniforms are in place. The indexed
  // one comes last, and the counted plain draw therefore also shows that changing between the two
  // kinds sends nothing extra.
  ASSERT_EQ(Draw(), D3D_OK);
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
  {
    GlCallCounter calls;
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_EQ(calls[GLE_DrawArrays], 1u);
    EXPECT_EQ(calls.Total(), 1u);
    calls.Reset();
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
    EXPECT_EQ(calls[GLE_DrawElementsBaseVertex], 1u);
    EXPECT_EQ(calls.Total(), 1u);
  }
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  dev->SetIndices(nullptr);
  ib->Release();
}

// A state changed between two draws reaches OpenGL (the named entry is
// called and the picture changes), and a third draw sends nothing again.
struct StateChangeCase {
  // One row of the table below. prepare may be null; change must alter the colour at the centre of
  // the target, as the test compares it before and after. entry is a call the change has to cause
  // at least once, not the sole one allowed.
  const char *name;
  void (*prepare)(D3dGlStateTest *t);  // before the first draw
  void (*change)(D3dGlStateTest *t);   // between the draws
  GL_ENTRY entry;
};

const StateChangeCase STATE_CHANGES[] = {
    {"texture", nullptr, [](D3dGlStateTest *t) { t->dev->SetTexture(0, t->texGreen); },
     GLE_BindTexture},
    {"texture factor",
     [](D3dGlStateTest *t) {
       t->dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
       // With the factor as the first argument, the centre goes from red to blue while texture and
       // program stay the same. Just the uniform has to be sent.
       t->dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
     },
     [](D3dGlStateTest *t) { t->dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF); },
     GLE_Uniform4fv},
    {"sampler filter",
     [](D3dGlStateTest *t) {
       // The centre has u = v = 0.5, where the four texels meet. Point sampling returns one of
       // them; linear filtering averages all four, about 0x80 in each channel, since each channel
       // is full in two texels of the four.
       uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
       IDirect3DTexture9 *tex = t->MakeTexture(2, 2, px);
       t->dev->SetTexture(0, tex);
       // The device keeps the bound texture alive, so the test can drop its own reference at once.
       tex->Release();
     },
     [](D3dGlStateTest *t) {
       t->dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
       t->dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
     },
     GLE_SamplerParameteri},
    {"blending",
     [](D3dGlStateTest *t) {
       // With blending on, these factors discard the source and keep the target, so the centre
       // turns from red to the cleared black. They have no effect until the change enables
       // blending.
       t->dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
       t->dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
     },
     [](D3dGlStateTest *t) { t->dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1); }, GLE_Enable},
    {"depth test", nullptr,
     [](D3dGlStateTest *t) { t->dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER); },
     GLE_DepthFunc},
    {"viewport", nullptr,
     [](D3dGlStateTest *t) {
       // The centre, (32, 32), lies outside a viewport of 16 x 16. The quad is cut to the
       // viewport, and the centre keeps the cleared black.
       D3DVIEWPORT9 vp = {0, 0, 16, 16, 0, 1};
       t->dev->SetViewport(&vp);
     },
     GLE_Viewport},
    {"stage operation", nullptr,
     [](D3dGlStateTest *t) { t->dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE); },
     GLE_UseProgram},
    {"stage constant",
     [](D3dGlStateTest *t) {
       t->dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CONSTANT);
       t->dev->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFFFF0000);
     },
     [](D3dGlStateTest *t) { t->dev->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFF00FF00); },
     GLE_Uniform4fv},
    {"alpha test", nullptr,
     [](D3dGlStateTest *t) {
       // NEVER discards each pixel. The comparison is part of GlFfKey, so turning the test on
       // selects another program and not just another uniform.
       t->dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
       t->dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
     },
     GLE_UseProgram},
    {"cube texture", nullptr,
     [](D3dGlStateTest *t) {
       IDirect3DCubeTexture9 *cube = nullptr;
       ASSERT_EQ(t->dev->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube,
                                           nullptr),
                 D3D_OK);
       // All six faces get the same blue, so the result does not depend on which face the quad's
       // coordinates point at. Going from a 2D to a cube texture changes the stage's texKind in
       // the key, and with it the program.
       for (uint32_t face = 0; face < 6; face++) {
         D3DLOCKED_RECT lr;
         ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &lr, nullptr, 0), D3D_OK);
         for (uint32_t y = 0; y < 2; y++)
           for (uint32_t x = 0; x < 2; x++)
             static_cast<uint32_t *>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF0000FF;
         ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
       }
       t->dev->SetTexture(0, cube);
       cube->Release();
     },
     GLE_UseProgram},
    {"vertex stream", nullptr,
     [](D3dGlStateTest *t) {
       IDirect3DVertexBuffer9 *other = nullptr;
       ASSERT_EQ(t->dev->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF,
                                            D3DPOOL_MANAGED, &other, nullptr),
                 D3D_OK);
       // Grey times the red texture gives a darker red. In OpenGL 3.3 an attribute pointer
       // remembers the buffer bound when it was set, so a new vertex buffer needs new pointers
       // even though the layout is the same.
       D3dGlStateTest::FillQuad(other, 0xFF808080);
       t->dev->SetStreamSource(0, other, 0, sizeof(Vertex));
       other->Release();
     },
     GLE_VertexAttribPointer},
};

TEST_F(D3dGlStateTest, AChangedStateReachesOpenGlAndIsSentOnce) {
  // The cases run on one device, so each round first puts back whatever an earlier case may have
  // left. A new case that touches another state needs its reset added to this block.
  for (const StateChangeCase &c : STATE_CHANGES) {
    SCOPED_TRACE(c.name);
    dev->SetTexture(0, texRed);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // ALWAYS lets the same quad at depth 0.5 be drawn repeatedly over itself, and gives the depth
    // case something to change from.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    D3DVIEWPORT9 whole = {0, 0, W, H, 0, 1};
    // Set before the clear, which is bounded by the viewport: after the viewport case a clear
    // would otherwise reach just 16 x 16 pixels.
    dev->SetViewport(&whole);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    if (c.prepare)
      c.prepare(this);
    ASSERT_EQ(Draw(), D3D_OK);
    uint32_t before = Centre();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    ASSERT_EQ(Draw(), D3D_OK);  // puts back what the clear changed
    // The target is black again before the change. A case whose draw writes nothing, such as the
    // depth test at NEVER, then reads 0xFF000000 against the red taken before.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    c.change(this);
    {
      GlCallCounter calls;
      ASSERT_EQ(Draw(), D3D_OK);
      EXPECT_GE(calls[c.entry], 1u);
      // The first counted draw carried the change. From here on an identical draw must send
      // nothing besides itself.
      calls.Reset();
      ASSERT_EQ(Draw(), D3D_OK);
      EXPECT_EQ(calls.Total(), 1u);
    }
    EXPECT_NE(Centre(), before) << std::hex << before;
  }
}

// OpenGL unbinds a deleted name and hands it out again: a new texture or
// buffer under the old name must still be bound.
TEST_F(D3dGlStateTest, NamesDeletedWhileBoundAreBoundAgain) {
  // The second stage reads unit 1, which no upload touches.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  uint32_t blue[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  // Unit 1 holds this texture when it is deleted, so OpenGL may give the next texture the same
  // name. If the device still believed that name to be bound on unit 1, it would skip the bind,
  // and the second draw would not come out white.
  IDirect3DTexture9 *first = MakeTexture(2, 2, blue);
  dev->SetTexture(1, first);
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
  dev->SetTexture(1, nullptr);
  first->Release();
  uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  IDirect3DTexture9 *second = MakeTexture(2, 2, white);
  dev->SetTexture(1, second);
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFFFFFFFFu);
  dev->SetTexture(1, nullptr);
  second->Release();

  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  IDirect3DVertexBuffer9 *buffers[2] = {};
  // Each buffer is drawn from, replaced as the stream by vb and then freed, so the second may
  // receive the first one's name. Stage 1 is off and stage 0 shows the vertex colour, which tells
  // whose data was read: blue, then green.
  for (uint32_t i = 0; i < 2; i++) {
    ASSERT_EQ(dev->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF,
                                      D3DPOOL_MANAGED, &buffers[i], nullptr),
              D3D_OK);
    FillQuad(buffers[i], i ? 0xFF00FF00 : 0xFF0000FF);
    dev->SetStreamSource(0, buffers[i], 0, sizeof(Vertex));
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_EQ(Centre(), i ? 0xFF00FF00u : 0xFF0000FFu);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    buffers[i]->Release();
  }
}

// A format and a declaration set in turns each draw with their own layout,
// however often either is set again.
TEST_F(D3dGlStateTest, FormatsAndDeclarationsTakeTurns) {
  // The same green vertices serve both layouts. The declaration reads just the 16 bytes of
  // position and skips the rest by the stride, so green means the format was in force and white
  // the declaration.
  FillQuad(vb, 0xFF00FF00);
  dev->SetTexture(0, nullptr);
  UseDiffuseOnly();
  // Without a colour element the diffuse colour is white.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0}, D3DDECL_END};
  IDirect3DVertexDeclaration9 *decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  // The order covers each kind set twice running as well as changes in both directions, so a
  // remembered layout that was not replaced, or was replaced wrongly, shows at the centre.
  const struct {
    bool declaration;
    uint32_t centre;
  } steps[] = {{false, 0xFF00FF00}, {false, 0xFF00FF00}, {true, 0xFFFFFFFF},
               {true, 0xFFFFFFFF},  {false, 0xFF00FF00}, {true, 0xFFFFFFFF}};
  for (const auto &step : steps) {
    SCOPED_TRACE(&step - steps);
    if (step.declaration)
      ASSERT_EQ(dev->SetVertexDeclaration(decl), D3D_OK);
    else
      ASSERT_EQ(dev->SetFVF(FVF), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_EQ(Centre(), step.centre);
  }
  dev->SetVertexDeclaration(nullptr);
  decl->Release();
}

// Setting what a frame sets between its draws, and the draws themselves,
// allocate nothing once each state has been drawn with.
TEST_F(D3dGlStateTest, DrawsAndTheirStatesAllocateNothing) {
  // Under that sanitizer the operators at the top of the file are not compiled, so the count would
  // stay at zero and prove nothing.
  if (TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "allocations are counted by our own operator new";
  IDirect3DIndexBuffer9 *ib = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeQuadIndices(&ib));
  // Describes the same 28-byte layout as FVF, with the colour at offset 16 and the coordinates at
  // 20, so both ways of setting the layout draw the same picture.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END};
  IDirect3DVertexDeclaration9 *decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  auto frame = [&] {
    // Texture and layout change with each step, blending and filter every second one. The last
    // step, i = 3, leaves the green texture bound, which the check of the centre after the frames
    // expects.
    for (uint32_t i = 0; i < 4; i++) {
      dev->SetTexture(0, i % 2 ? texGreen : texRed);
      if (i % 2)
        dev->SetVertexDeclaration(decl);
      else
        dev->SetFVF(FVF);
      dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
      dev->SetIndices(ib);
      dev->SetRenderState(D3DRS_ALPHABLENDENABLE, i / 2);
      dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000 | i);
      dev->SetSamplerState(0, D3DSAMP_MAGFILTER, i / 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
      EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3D_OK);
      EXPECT_EQ(Draw(), D3D_OK);
    }
  };
  // The first frame meets each combination for the first time, when programs and cached objects
  // may be made. The second also goes through the change from the last step back to the first, so
  // the counted third frame has nothing new in it.
  frame();
  frame();
  t_newCount = 0;
  t_countNew = true;
  frame();
  // Counting stops before the checks, so that allocations made by the test framework or by the
  // read-back do not enter the count.
  t_countNew = false;
  EXPECT_EQ(t_newCount, 0u);
  EXPECT_EQ(Centre(), 0xFF00FF00u);
  dev->SetIndices(nullptr);
  dev->SetVertexDeclaration(nullptr);
  ib->Release();
  decl->Release();
}

// The checked range of indices follows the buffer's memory: a range drawn
// before is checked again after a lock, whether its indices went out of
// range or name other vertices, and ranges that share a place in the
// buffer's record keep their own results.
TEST_F(D3dGlStateTest, IndexChecksFollowTheBuffersMemory) {
  constexpr uint32_t COUNT = 20;
  IDirect3DIndexBuffer9 *ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(COUNT * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                   D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr),
            D3D_OK);
  dev->SetIndices(ib);
  // Locks just the indices it writes: `at` counts indices, and the offset and size passed to Lock
  // are in bytes, two for each.
  auto write = [&](uint32_t at, std::vector<uint16_t> indices, uint32_t flags) {
    void *data;
    ASSERT_EQ(ib->Lock(at * 2, uint32_t(indices.size() * 2), &data, flags), D3D_OK);
    memcpy(data, indices.data(), indices.size() * 2);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
  };
  auto draw = [&](int32_t base, uint32_t start, uint32_t triangles) {
    return dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 6, start, triangles);
  };
  // Red where each triangle of the quad lies: upper right, lower left.
  auto halves = [&] {
    // Samples (56, 8) and (8, 56), which are well inside the quad's first and second triangle.
    std::vector<uint32_t> px = ReadBack();
    return std::pair(px[8 * W + (W - 8)], px[(H - 8) * W + 8]);
  };
  const std::pair<uint32_t, uint32_t> BOTH(0xFFFF0000, 0xFFFF0000), FIRST(0xFFFF0000, 0xFF000000);
  write(0, {0, 1, 2, 3, 4, 5}, D3DLOCK_DISCARD);
  write(16, {1, 2, 6, 0}, 0);  // the range at 16 of 3 shares its place with the one at 0
  // The second pass repeats the same draws over unchanged memory, so results remembered from the
  // first must give the same answers. Draws that pass and draws that are refused alternate, so
  // that one cannot leave its verdict to the next.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    EXPECT_EQ(draw(0, 0, 2), D3D_OK);
    EXPECT_EQ(halves(), BOTH);
    EXPECT_EQ(draw(1, 0, 2), D3DERR_INVALIDCALL);  // 5 + 1 leaves the stream
    EXPECT_EQ(draw(-1, 0, 2), D3DERR_INVALIDCALL);  // 0 - 1 too
    EXPECT_EQ(draw(0, 0, 1), D3D_OK);
    EXPECT_EQ(draw(0, 16, 1), D3DERR_INVALIDCALL);
    // The three indices at 16 are 1, 2 and 6. As they stand, 6 is past the last vertex, 5; with a
    // base of -1 they become 0, 1 and 5 and fit. The range at 0 goes the other way: it fits with
    // base 0 and fails with -1.
    EXPECT_EQ(draw(-1, 16, 1), D3D_OK);
    EXPECT_EQ(draw(-1, 0, 1), D3DERR_INVALIDCALL);
  }
  // Still in range, but both triangles are now the upper right one. The lower left staying black
  // shows that the new indices reached OpenGL and not merely the check.
  write(0, {0, 1, 2, 0, 1, 2}, 0);
  for (int pass = 0; pass < 2; pass++) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    EXPECT_EQ(draw(0, 0, 2), D3D_OK);
    EXPECT_EQ(halves(), FIRST);
  }
  write(2, {7}, 0);
  EXPECT_EQ(draw(0, 0, 2), D3DERR_INVALIDCALL);
  write(0, {0, 1, 2, 3, 4, 5}, D3DLOCK_DISCARD);
  EXPECT_EQ(draw(0, 0, 2), D3D_OK);
  // Memory a lock may be writing is read at every draw.
  void *data;
  // Draws go on while the buffer is locked, and the test writes through the pointer between them
  // without telling the device. The same range is therefore refused with index 6, accepted with 3
  // and refused again, and the last value still counts after Unlock.
  ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  static_cast<uint16_t *>(data)[3] = 6;
  EXPECT_EQ(draw(0, 0, 2), D3DERR_INVALIDCALL);
  static_cast<uint16_t *>(data)[3] = 3;
  EXPECT_EQ(draw(0, 0, 2), D3D_OK);
  static_cast<uint16_t *>(data)[3] = 6;
  EXPECT_EQ(draw(0, 0, 2), D3DERR_INVALIDCALL);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  EXPECT_EQ(draw(0, 0, 2), D3DERR_INVALIDCALL);
  dev->SetIndices(nullptr);
  ib->Release();
}

// Devices on contexts of their own, on one thread: each draw reaches its
// device's context whichever was made current last, and so does one after
// code of its own made no context current and said so.
TEST_F(D3dGlStateTest, DrawsReachTheirContextWhicheverWasCurrent) {
  IDirect3DDevice9 *other = nullptr;
  // A copy, as CreateDevice may fill in fields such as the size, and the fixture's params are used
  // again for Reset.
  D3DPRESENT_PARAMETERS p = params;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                              &other),
            D3D_OK);
  // The clear and the read-back of the other device each make its context current just before a
  // draw on the first. Blue in the other shows that no draw went astray, and red here that it
  // arrived.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_EQ(D3dGlTestReadBack(other)[H / 2 * W + W / 2], 0xFF0000FFu);
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_EQ(Centre(), 0xFFFF0000u);
  }
  // Zero means this was the last reference. The other device is gone now, and the first has to
  // draw correctly although the context made current last may no longer exist.
  EXPECT_EQ(other->Release(), 0u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFFFF0000u);

  // Takes the context away without the device's knowledge, so the device would go on believing it
  // is current. GlDeviceForgetState tells it to make its context current at its next call.
  ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                             EGL_NO_CONTEXT));
  ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_TRUE(GlDeviceForgetState(dev));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
}

// After a reset, or code of its own drawing on the device's context, the
// device sets everything again.
TEST_F(D3dGlStateTest, StatesAreSentAgainAfterAResetOrOtherDrawing) {
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  // Changes OpenGL behind the device's back in ways that would show: no program, no sampler, no
  // texture and no channel writable. A device relying on its own record would skip setting these
  // again and leave the target without the red quad.
  gl.UseProgram(0);
  gl.BindSampler(0, 0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.ColorMask(0, 0, 0, 0);
  EXPECT_TRUE(GlDeviceForgetState(dev));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  ASSERT_EQ(Draw(), D3D_OK);
  EXPECT_EQ(Centre(), 0xFFFF0000u);

  // Texture and vertex buffer stay set from before. The Direct3D state is unchanged, so the calls
  // counted below come from the device dropping its record of what OpenGL holds.
  ASSERT_EQ(dev->Reset(&params), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  {
    GlCallCounter calls;
    ASSERT_EQ(Draw(), D3D_OK);
    EXPECT_GE(calls[GLE_UseProgram], 1u);
    EXPECT_GE(calls[GLE_BindTexture], 1u);
  }
  EXPECT_EQ(Centre(), 0xFFFF0000u);
}

// Scenes drawn on a fresh device cleared to black, each compared with the
// script's image; one test each, so that a slow machine runs them apart.
struct SceneCase {
  // The name ties three things together: the argument given to the script, the picture's file name
  // and the name of the generated test. It should consist of letters and digits for the last of
  // these.
  const char *scene;
  void (*draw)(D3dGlTest *t);
};

const SceneCase SCENES[] = {
      {"triangle",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         Vertex v[3] = {{8, 8, 0, 1, 0xFFFF0000, 0, 0}, {56, 8, 0, 1, 0xFF00FF00, 0, 0},
                        {8, 56, 0, 1, 0xFF0000FF, 0, 0}};
         t->dev->SetFVF(FVF);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
       }},
      {"point",
       [](D3dGlTest *t) {
         uint32_t px[16];
         for (uint32_t i = 0; i < 16; i++)
           px[i] = ((i % 4) + (i / 4)) % 2 ? 0xFF2040C0 : 0xFFFFFFFF;
         IDirect3DTexture9 *tex = t->MakeTexture(4, 4, px);
         t->dev->SetTexture(0, tex);
         t->dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         // Direct3D 9 puts pixel centres on whole coordinates, so starting at -0.5 gives pixel x
         // the coordinate (x + 0.5) / 64. Each of the four texels then covers 16 whole pixels:
         // pixel 15 reads 0.97 texels along, pixel 16 reads 1.03.
         t->DrawQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0, 0xFFFFFFFF);
         t->dev->SetTexture(0, nullptr);
         tex->Release();
       }},
      {"linear",
       [](D3dGlTest *t) {
         uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
         IDirect3DTexture9 *tex = t->MakeTexture(2, 2, px);
         t->dev->SetTexture(0, tex);
         t->dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
         t->dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
         // At pixel 0 the coordinate lies before the centre of the first texel. With wrapping the
         // filter would mix in the opposite edge; clamping keeps the border colour.
         t->dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
         t->dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
         t->dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         t->DrawQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0, 0xFFFFFFFF);
         t->dev->SetTexture(0, nullptr);
         tex->Release();
       }},
      {"alphatest",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         t->dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
         t->dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
         t->dev->SetRenderState(D3DRS_ALPHAREF, 128);
         // Alpha runs from 0 at the left edge to 255 at the right, so the quad shows up to the
         // right of the middle: column 33 has about 131 and passes, column 31 about 124 and is
         // dropped.
         t->DrawQuad(0, 0, 64, 64, 0, 0x00FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF);
       }},
      {"blend",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         t->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
         t->dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         t->dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         t->dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         // Alpha 0x80 is 128 / 255, about half: red over the blue ground gives nearly equal parts
         // of both, and the quad's surroundings stay blue.
         t->DrawQuad(16, 16, 48, 48, 0, 0x80FF0000);
       }},
      {"depth",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         // The nearer quad comes first. The second is farther away, so in the overlap, 24 to 40
         // both ways, the depth test has to keep the green.
         t->DrawQuad(8, 8, 40, 40, 0.25f, 0xFF00FF00);
         t->DrawQuad(24, 24, 56, 56, 0.75f, 0xFFFF0000);
       }},
      {"depth16",
       [](D3dGlTest *t) {
         IDirect3DSurface9 *depth = nullptr;
         ASSERT_EQ(t->dev->CreateDepthStencilSurface(W, H, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0,
                                                     &depth, nullptr),
                   D3D_OK);
         t->dev->SetDepthStencilSurface(depth);
         depth->Release();
         // A 16-bit buffer has no stencil to clear.
         EXPECT_EQ(t->dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0), D3DERR_INVALIDCALL);
         // The new surface's contents are not defined until they are cleared, and the clear made
         // before the scene went to another depth buffer.
         ASSERT_EQ(t->dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3D_OK);
         t->UseDiffuseOnly();
         t->DrawQuad(8, 8, 40, 40, 0.25f, 0xFF00FF00);
         t->DrawQuad(24, 24, 56, 56, 0.75f, 0xFFFF0000);
       }},
      {"stencil",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         t->dev->SetRenderState(D3DRS_ZENABLE, 0);
         t->dev->SetRenderState(D3DRS_STENCILENABLE, 1);
         t->dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
         t->dev->SetRenderState(D3DRS_STENCILREF, 1);
         t->dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
         // Sets the stencil to 1 where it draws. The next quad is drawn only where the value
         // differs from 1, so the overlap stays green. Depth testing is off and the red quad is
         // the nearer one, so nothing but the stencil can hold it back.
         t->DrawQuad(8, 8, 40, 40, 0.9f, 0xFF00FF00);
         t->dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
         t->dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
         t->DrawQuad(24, 24, 56, 56, 0.1f, 0xFFFF0000);
       }},
      {"colorwrite",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         t->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1, 0);
         t->dev->SetRenderState(D3DRS_COLORWRITEENABLE,
                                D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
         // Only red and blue are written: over the grey ground 0xFF808080 the left half becomes
         // 0xFFFF80FF, with green and alpha kept from the clear.
         t->DrawQuad(0, 0, 32, 64, 0, 0x00FF20FF);
       }},
      {"rendertexture",
       [](D3dGlTest *t) {
         IDirect3DTexture9 *tex = nullptr;
         IDirect3DSurface9 *level = nullptr, *back = nullptr;
         ASSERT_EQ(t->dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &tex, nullptr),
                   D3D_OK);
         tex->GetSurfaceLevel(0, &level);
         t->dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
         ASSERT_EQ(t->dev->SetRenderTarget(0, level), D3D_OK);
         t->dev->SetRenderState(D3DRS_ZENABLE, 0);
         t->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1, 0);
         t->UseDiffuseOnly();
         Vertex v[3] = {{2, 2, 0, 1, 0xFFFF0000, 0, 0}, {14, 2, 0, 1, 0xFF00FF00, 0, 0},
                        {2, 10, 0, 1, 0xFF0000FF, 0, 0}};
         t->dev->SetFVF(FVF);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
         // The back buffer becomes the target before the texture is bound for reading, so the
         // texture is not read while it is being drawn to. Point sampling then shows each of its
         // 16 x 16 texels as 4 x 4 pixels.
         t->dev->SetRenderTarget(0, back);
         t->dev->SetTexture(0, tex);
         t->dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         t->dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         t->DrawQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0, 0xFFFFFFFF);
         t->dev->SetTexture(0, nullptr);
         level->Release();
         back->Release();
         tex->Release();
       }},
      {"stretchrect",
       [](D3dGlTest *t) {
         IDirect3DSurface9 *src = t->QuadrantTarget(), *back = nullptr;
         t->dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
         // The first copy doubles the whole source. `middle` is the 8 x 8 square where the four
         // colours meet, stretched to 24 x 16, by 3 across and 2 down. `past` ends one column
         // beyond the target; the call must be refused and leave no mark in the picture.
         const WinRect whole = {0, 0, 16, 16}, twice = {8, 8, 40, 40};
         const WinRect middle = {4, 4, 12, 12}, wide = {40, 40, 64, 56}, past = {40, 40, 65, 56};
         EXPECT_EQ(t->dev->StretchRect(src, &whole, back, &twice, D3DTEXF_POINT), D3D_OK);
         EXPECT_EQ(t->dev->StretchRect(src, &middle, back, &wide, D3DTEXF_POINT), D3D_OK);
         EXPECT_EQ(t->dev->StretchRect(src, &middle, back, &past, D3DTEXF_POINT),
                   D3DERR_INVALIDCALL);
         back->Release();
         src->Release();
       }},
      {"rendertargetdata",
       [](D3dGlTest *t) {
         IDirect3DSurface9 *rt = nullptr, *level = nullptr, *small = nullptr;
         IDirect3DTexture9 *mem = nullptr;
         ASSERT_EQ(t->dev->CreateRenderTarget(W, H, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0,
                                              &rt, nullptr),
                   D3D_OK);
         t->dev->SetRenderTarget(0, rt);
         t->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1, 0);
         t->UseDiffuseOnly();
         Vertex v[3] = {{60, 4, 0, 1, 0x00FFFF00, 0, 0}, {60, 60, 0, 1, 0x00FFFF, 0, 0},
                        {4, 60, 0, 1, 0x00FF00FF, 0, 0}};
         t->dev->SetFVF(FVF);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
         // Into the level of a system-memory texture; sizes must agree.
         ASSERT_EQ(t->dev->CreateTexture(W, H, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &mem,
                                         nullptr),
                   D3D_OK);
         mem->GetSurfaceLevel(0, &level);
         ASSERT_EQ(t->dev->CreateOffscreenPlainSurface(W, H / 2, D3DFMT_X8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM, &small, nullptr),
                   D3D_OK);
         EXPECT_EQ(t->dev->GetRenderTargetData(rt, small), D3DERR_INVALIDCALL);
         ASSERT_EQ(t->dev->GetRenderTargetData(rt, level), D3D_OK);
         D3DLOCKED_RECT lr;
         ASSERT_EQ(mem->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
         // Hands the copied pixels to ExpectScene, which then compares these and not the back
         // buffer. The rows are packed to W pixels here, as the locked level has a pitch of its
         // own.
         t->scenePixels.resize(W * H);
         for (uint32_t y = 0; y < H; y++)
           memcpy(&t->scenePixels[y * W], static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch, W * 4);
         mem->UnlockRect(0);
         small->Release();
         level->Release();
         mem->Release();
         rt->Release();
       }},
      {"fog",
       [](D3dGlTest *t) {
         t->UseDiffuseOnly();
         t->dev->SetRenderState(D3DRS_FOGENABLE, 1);
         t->dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF4080C0);
         // Window positions: the fog factor is the specular alpha.
         struct Lit {
           float x, y, z, rhw;
           D3DCOLOR diffuse, specular;
         };
         const D3DCOLOR g = 0xFF00FF00;
         // Covers the left half. A specular alpha of 0 at the left edge means full fog and 255 at
         // column 32 means none, so the fog colour fades into green.
         Lit l[6] = {{0, 0, 0, 1, g, 0}, {32, 0, 0, 1, g, 0xFF000000}, {32, 64, 0, 1, g, 0xFF000000},
                     {0, 0, 0, 1, g, 0}, {32, 64, 0, 1, g, 0xFF000000}, {0, 64, 0, 1, g, 0}};
         t->dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, l, sizeof(Lit)), D3D_OK);
         // Clip-space positions: linear fog over the depth.
         struct Clip {
           float x, y, z;
           D3DCOLOR diffuse;
         };
         const D3DCOLOR r = 0xFFFF0000;
         // Covers the right half, with depth 0.2 at the top and 0.8 at the bottom. Fog from 0.1 to
         // 0.9 leaves (0.9 - 0.2) / 0.8 = 0.875 of the red at the top and 0.125 at the bottom.
         Clip c[6] = {{0, 1, 0.2f, r}, {1, 1, 0.2f, r}, {1, -1, 0.8f, r},
                      {0, 1, 0.2f, r}, {1, -1, 0.8f, r}, {0, -1, 0.8f, r}};
         float start = 0.1f, end = 0.9f;
         uint32_t bits;
         t->dev->SetRenderState(D3DRS_FOGVERTEXMODE, 3);  // linear
         // Render states are 32-bit integers, so a float is passed by its bit pattern and not
         // converted to a number.
         memcpy(&bits, &start, 4);
         t->dev->SetRenderState(D3DRS_FOGSTART, bits);
         memcpy(&bits, &end, 4);
         t->dev->SetRenderState(D3DRS_FOGEND, bits);
         t->dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, c, sizeof(Clip)), D3D_OK);
       }},
      {"blendfactors",
       [](D3dGlTest *t) {
         // Every factor as the source's (over ZERO), and every one but the
         // source-only SRCALPHASAT as the destination's (under ONE), in the
         // script's order.
         std::vector<std::pair<uint32_t, uint32_t>> cases;
         // Gives 11 cases here and 10 in the next loop, 21 tiles of 8 x 8, eight to a row. The
         // last, i = 20, lies at (32, 16). Adding or moving a case shifts the tiles after it and
         // needs the same change in the script.
         for (uint32_t f = D3DBLEND_ZERO; f <= D3DBLEND_SRCALPHASAT; f++)
           cases.push_back({f, D3DBLEND_ZERO});
         for (uint32_t f = D3DBLEND_ZERO; f <= D3DBLEND_INVDESTCOLOR; f++)
           cases.push_back({D3DBLEND_ONE, f});
         t->UseDiffuseOnly();
         for (size_t i = 0; i < cases.size(); i++) {
           float x = float(i % 8 * 8), y = float(i / 8 * 8);
           t->dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
           // Painted without blending first, so that each tile has the same known colour and an
           // alpha of 0x80 for the factors that read the target.
           t->DrawQuad(x, y, x + 8, y + 8, 0, 0x803399CC);
           t->dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
           t->dev->SetRenderState(D3DRS_SRCBLEND, cases[i].first);
           t->dev->SetRenderState(D3DRS_DESTBLEND, cases[i].second);
           t->DrawQuad(x, y, x + 8, y + 8, 0, 0x60CC6633);
         }
       }},
};

// Draws the "point" scene's checker through a pixel shader assembled from
// `text`, with c0 = (0.75, 1, 0.5, 1) and a diffuse of 0x80202020.
void DrawWithPixelShader(D3dGlTest *t, const char *text) {
  std::vector<uint32_t> tokens;
  std::string error;
  ASSERT_TRUE(D3dTokAssemble(text, strlen(text), &tokens, &error)) << error;
  IDirect3DPixelShader9 *ps = nullptr;
  ASSERT_EQ(t->dev->CreatePixelShader(tokens.data(), &ps), D3D_OK);
  uint32_t px[16];
  for (uint32_t i = 0; i < 16; i++)
    px[i] = ((i % 4) + (i / 4)) % 2 ? 0xFF2040C0 : 0xFFFFFFFF;
  IDirect3DTexture9 *tex = t->MakeTexture(4, 4, px);
  const float c0[4] = {0.75f, 1.0f, 0.5f, 1.0f};
  ASSERT_EQ(t->dev->SetPixelShaderConstantF(0, c0, 1), D3D_OK);
  t->dev->SetTexture(0, tex);
  ASSERT_EQ(t->dev->SetPixelShader(ps), D3D_OK);
  t->DrawQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0, 0x80202020);
  t->dev->SetPixelShader(nullptr);
  t->dev->SetTexture(0, nullptr);
  tex->Release();
  // Zero shows that the device let go of the shader when it was unset, and that the draw left no
  // reference behind.
  EXPECT_EQ(ps->Release(), 0u);
}

// The "point" scene's checker read through coordinates (2u, 2v, 2) that
// the stage divides by their third component; with `ps`, through a
// ps_1_1 tex.
void DrawProjected(D3dGlTest *t, const char *ps) {
  // Stays null without shader text. Setting a null pixel shader below selects the fixed texture
  // stages, so both forms share the rest of the function.
  IDirect3DPixelShader9 *shader = nullptr;
  if (ps) {
    std::vector<uint32_t> tokens;
    ASSERT_TRUE(D3dTokAssemble(ps, strlen(ps), &tokens));
    ASSERT_EQ(t->dev->CreatePixelShader(tokens.data(), &shader), D3D_OK);
  }
  uint32_t px[16];
  for (uint32_t i = 0; i < 16; i++)
    px[i] = ((i % 4) + (i / 4)) % 2 ? 0xFF2040C0 : 0xFFFFFFFF;
  IDirect3DTexture9 *tex = t->MakeTexture(4, 4, px);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END};
  IDirect3DVertexDeclaration9 *decl = nullptr;
  ASSERT_EQ(t->dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  t->dev->SetVertexDeclaration(decl);
  t->dev->SetTexture(0, tex);
  t->dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  t->dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS,
                               D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  t->dev->SetPixelShader(shader);
  // Pixel centres sit on whole window coordinates: u = (x + 0.5) / 64.
  const float a = 0.5f / 64, b = 64.5f / 64;
  struct V {
    float x, y, z, u, v, q;
  };
  // Dividing by the third component, 2, brings the doubled coordinates back: the left edge gives
  // 2a / 2 = 0.5 / 64, as in the "point" scene. If the division were left out, the checker would
  // appear twice as often in each direction.
  V q[6] = {{-1, 1, 0.5f, 2 * a, 2 * a, 2}, {1, 1, 0.5f, 2 * b, 2 * a, 2},
            {1, -1, 0.5f, 2 * b, 2 * b, 2}, {-1, 1, 0.5f, 2 * a, 2 * a, 2},
            {1, -1, 0.5f, 2 * b, 2 * b, 2}, {-1, -1, 0.5f, 2 * a, 2 * b, 2}};
  EXPECT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q, sizeof(V)), D3D_OK);
  t->dev->SetPixelShader(nullptr);
  t->dev->SetVertexDeclaration(nullptr);
  t->dev->SetTexture(0, nullptr);
  tex->Release();
  EXPECT_EQ(decl->Release(), 0u);
  if (shader) {
    EXPECT_EQ(shader->Release(), 0u);
  }
}

const SceneCase SHADER_SCENES[] = {
    {"projected", [](D3dGlTest *t) { DrawProjected(t, nullptr); }},
    {"psprojected", [](D3dGlTest *t) { DrawProjected(t, "ps_1_1\ntex t0\nmov r0, t0\n"); }},
    {"psmodulate",
     [](D3dGlTest *t) {
       // Doubles texel times c0. The blue texel (32, 64, 192) becomes (48, 128, 192), while white
       // exceeds 1 in red and green and has to be cut back by the saturation. Alpha is taken from
       // the red channel in a paired instruction.
       DrawWithPixelShader(t, "ps_1_1\ntex t0\nmul_x2_sat t0.rgb, t0, c0\n+mov r0.a, t0.r\n"
                              "mov r0.rgb, t0\n");
     }},
    {"psphase",
     [](D3dGlTest *t) {
       // c0_bx2 is 2 * (c0 - 0.5) = (0.5, 1, 0). The product is multiplied by 4 and later by 0.25,
       // which cancels only if values above 1 survive in the register between the two
       // instructions.
       DrawWithPixelShader(t, "ps_1_4\ndef c1, 0.25, 0.25, 0.25, 0.25\ntexcrd r1.rgb, t0\n"
                              "phase\ntexld r0, r1\nmul_x4 r0.rgb, 1-r0, c0_bx2\n"
                              "+mov r0.a, v0.a\nmul r0.rgb, r0, c1\n");
     }},
    {"ps20",
     [](D3dGlTest *t) {
       // Multiplying by 4 and then 0.25 must change nothing, which needs a register that is not
       // clamped to 1. The blue texel (32, 64, 192) then gives texel times c0 plus 32, that is
       // (56, 96, 128).
       DrawWithPixelShader(t, "ps_2_0\ndef c2, 4, 4, 4, 4\ndef c3, 0.25, 0.25, 0.25, 0.25\n"
                              "dcl t0.xy\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c2\n"
                              "mul r0, r0, c3\nmad r0, r0, c0, v0\nmov oC0, r0\n");
     }},
    {"clipplane",
     [](D3dGlTest *t) {
       // The same plane, x >= -0.2, in world space for a fixed-function quad
       // and in clip space under a vertex shader that halves x.
       const float plane[4] = {1, 0, 0, 0.2f};
       // Keeps points with x + 0.2 >= 0. That puts the cut at window column (1 - 0.2) / 2 * 64 =
       // 25.6 in both halves. Planes are numbered 0 to 5, so setting number 6 is refused.
       ASSERT_EQ(t->dev->SetClipPlane(0, plane), D3D_OK);
       EXPECT_EQ(t->dev->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
       t->dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
       t->UseDiffuseOnly();
       struct V {
         float x, y, z;
         D3DCOLOR c;
       };
       auto quad = [&](float y0, float y1, D3DCOLOR c) {
         V q[6] = {{-1, y0, 0.5f, c}, {1, y0, 0.5f, c}, {1, y1, 0.5f, c},
                   {-1, y0, 0.5f, c}, {1, y1, 0.5f, c}, {-1, y1, 0.5f, c}};
         ASSERT_EQ(t->dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
         ASSERT_EQ(t->dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q, sizeof(V)), D3D_OK);
       };
       quad(1, 0, 0xFF00FF00);
       const char *text = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";
       std::vector<uint32_t> tokens;
       ASSERT_TRUE(D3dTokAssemble(text, strlen(text), &tokens));
       IDirect3DVertexShader9 *vs = nullptr;
       ASSERT_EQ(t->dev->CreateVertexShader(tokens.data(), &vs), D3D_OK);
       // c0 to c3 are an identity matrix with x halved, and c4 is magenta. The lower quad
       // therefore reaches x = 0.5, column 48, and ignores its white vertex colour. Its cut stays
       // at -0.2, because with a vertex shader the plane applies to the output position.
       const float consts[] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1};
       t->dev->SetVertexShaderConstantF(0, consts, 5);
       t->dev->SetVertexShader(vs);
       quad(0, -1, 0xFFFFFFFF);
       t->dev->SetVertexShader(nullptr);
       t->dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
       EXPECT_EQ(vs->Release(), 0u);
     }},
};

// The script's images of the scene and of the rest of its list, made by one
// run when the first of them is asked for.
bool RenderSceneGroup(const char *scene, const std::string &prefix) {
  // Remembered for the life of the process, so tests run in separate processes each start the
  // script again. Scenes are entered only after a successful run; after a failure the next scene
  // tries once more.
  static std::set<std::string> rendered;
  if (rendered.count(scene))
    return true;
  // Copied into vectors because the two tables are arrays of different lengths. Only the group
  // that holds the scene is rendered, so a problem with one group's script run does not fail the
  // other.
  for (const auto &group : {std::vector<SceneCase>(std::begin(SCENES), std::end(SCENES)),
                            std::vector<SceneCase>(std::begin(SHADER_SCENES),
                                                   std::end(SHADER_SCENES))}) {
    std::string names;
    bool found = false;
    for (const SceneCase &c : group) {
      names += std::string(" ") + c.scene;
      found |= !strcmp(c.scene, scene);
    }
    if (!found)
      continue;
    std::string run = std::string(PYTHON) + " " +
                      SourcePath("platform/d3d9/testdata/d3d9gl_scenes.py") + " " + prefix +
                      names;
    bool ok = system(run.c_str()) == 0;
    EXPECT_TRUE(ok) << run;
    for (const SceneCase &c : group)
      if (ok)
        rendered.insert(c.scene);
    return ok;
  }
  ADD_FAILURE() << scene << " is in no list of scenes";
  return false;
}

class D3dGlScene : public D3dGlTest, public testing::WithParamInterface<SceneCase> {};

TEST_P(D3dGlScene, MatchesTheIndependentRasteriser) {
  const SceneCase &c = GetParam();
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                       0xFF000000, 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  // An assertion that fails inside the draw function returns from that function alone. The scene
  // is still ended and compared, which can add a second failure to the first.
  c.draw(this);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  ExpectScene(c.scene);
}

INSTANTIATE_TEST_SUITE_P(Scenes, D3dGlScene, testing::ValuesIn(SCENES),
                         [](const testing::TestParamInfo<SceneCase> &info) {
                           return std::string(info.param.scene);
                         });
INSTANTIATE_TEST_SUITE_P(ShaderScenes, D3dGlScene, testing::ValuesIn(SHADER_SCENES),
                         [](const testing::TestParamInfo<SceneCase> &info) {
                           return std::string(info.param.scene);
                         });

// A fresh process (the threadsafe style starts one) hands out the OpenGL
// device, as a player's does; the recording device once a test installs it.
TEST(D3dGlLibraryDeathTest, PlayersGetOpenGlUntilTheRecordingDeviceIsInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child and reports through its exit code: 0 when the library gave
  // D3dGlCreate9 at first and some other, non-null entry after D3dRecReset. A library that does
  // not load leaves `gl` false and so fails as well.
  EXPECT_EXIT(
      {
        D3d9Library lib = D3d9LibraryLoad("d3d9.dll");
        bool gl = lib && D3d9LibraryGetProc(lib, "Direct3DCreate9") == D3dGlCreate9;
        D3dRecReset();
        D3d9CreateProc rec = D3d9LibraryGetProc(lib, "Direct3DCreate9");
        bool recording = rec && rec != D3dGlCreate9;
        D3d9LibraryFree(lib);
        exit(gl && recording ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A window of the window layer at the screen's corner: a cleared colour is
// presented into it, through a resize and the Reset that follows.
TEST(D3dGlDisplay, PresentsIntoTheWindowThroughResizeAndReset) {
  const char *run = getenv("YV_WIN_DISPLAY_TEST");
  if (!run || strcmp(run, "1"))
    GTEST_SKIP() << "needs an X display; display_test.sh provides one";
  ASSERT_TRUE(WinInit(WIN_MODE_DISPLAY));
  WinClass c = {u"D3dGl", WinDefWindowProc, 0};
  ASSERT_TRUE(WinRegisterClass(&c));
  WinWindow window = WinCreateWindow(u"D3dGl", u"d3d", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48,
                                     nullptr);
  ASSERT_TRUE(window);
  WinTestPumpWindows();
  IDirect3D9 *d3d = D3dGlTestCreate();
  ASSERT_TRUE(d3d);
  D3DPRESENT_PARAMETERS p = {};
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  p.hDeviceWindow = window;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  // Kept as first written, with a size of zero, because CreateDevice may store the size it chose
  // in p. Resetting with such a p would ask for the old 64 x 48 after the window has grown.
  D3DPRESENT_PARAMETERS params = p;
  IDirect3DDevice9 *dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &dev), D3D_OK);
  struct Step {
    int32_t width, height;
    D3DCOLOR color;
  };
  const Step STEPS[] = {{64, 48, 0xFF20C040}, {96, 80, 0xFFC04020}};
  for (const Step &step : STEPS) {
    SCOPED_TRACE(step.width);
    if (step.width != 64) {
      // The window is resized and its events are handled before the Reset, which reads the
      // window's size at that moment. The first step has the original width and skips this.
      ASSERT_TRUE(WinSetWindowPos(window, 0, 0, 0, step.width, step.height, SWP_NOZORDER));
      WinTestPumpWindows();
      // A zero size takes the window's.
      p = params;
      ASSERT_EQ(dev->Reset(&p), D3D_OK);
    }
    IDirect3DSurface9 *back = nullptr;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, uint32_t(step.width));
    EXPECT_EQ(desc.Height, uint32_t(step.height));
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, step.color, 1, 0), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    WinTestPumpWindows();
    // A screen pixel has no alpha, so the top byte of the colour is masked off. The two opposite
    // corners show that the picture fills the window at its current size.
    EXPECT_EQ(WinTestScreenPixel(0, 0), step.color & 0xFFFFFF);
    EXPECT_EQ(WinTestScreenPixel(step.width - 1, step.height - 1), step.color & 0xFFFFFF);
    // Just outside the window: the screen's black.
    EXPECT_EQ(WinTestScreenPixel(step.width, step.height), 0u);
  }
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
  WinDestroyWindow(window);
  WinShutdown();
}

// Full screen covers the whole 800 x 600 screen at the desktop's own mode,
// which is also the only mode the adapter lists; going windowed again puts
// the window back where it was, at its size.
TEST(D3dGlDisplay, FullScreenCoversTheScreenAndWindowedComesBack) {
  const char *run = getenv("YV_WIN_DISPLAY_TEST");
  if (!run || strcmp(run, "1"))
    GTEST_SKIP() << "needs an X display; display_test.sh provides one";
  ASSERT_TRUE(WinInit(WIN_MODE_DISPLAY));
  WinClass c = {u"D3dGl", WinDefWindowProc, 0};
  ASSERT_TRUE(WinRegisterClass(&c));
  // These hide the file's W and H: here they are the window's 64 x 48, placed at (40, 30) so that
  // a window put back at the screen's corner would be noticed.
  constexpr int32_t X = 40, Y = 30, W = 64, H = 48;
  WinWindow window = WinCreateWindow(u"D3dGl", u"d3d", WS_POPUP | WS_VISIBLE, X, Y, W, H,
                                     nullptr);
  ASSERT_TRUE(window);
  WinTestPumpWindows();
  IDirect3D9 *d3d = D3dGlTestCreate();
  ASSERT_TRUE(d3d);
  D3DDISPLAYMODE desktop, mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Width, 800u);
  EXPECT_EQ(desktop.Height, 600u);
  ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.Height, 600u);

  D3DPRESENT_PARAMETERS p = {};
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = 1;
  p.hDeviceWindow = window;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9 *dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &dev), D3D_OK);
  struct Step {
    int32_t windowed;
    uint32_t width, height;  // of the back buffer asked for; 0: the window's
    D3DCOLOR color;
  };
  // Full screen at the window's size is scaled up; at no size it takes the screen's.
  const Step STEPS[] = {{0, 0, 0, 0xFF3060C0},
                        {1, 0, 0, 0xFF20C040},
                        {0, W, H, 0xFFC04020},
                        {1, W, H, 0xFF4080A0}};
  for (const Step &step : STEPS) {
    SCOPED_TRACE(testing::Message() << step.windowed << " " << step.width);
    p = {};
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = step.windowed;
    p.BackBufferWidth = step.width;
    p.BackBufferHeight = step.height;
    p.hDeviceWindow = window;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(dev->Reset(&p), D3D_OK);
    WinTestPumpWindows();
    IDirect3DSurface9 *back = nullptr;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->GetDesc(&desc);
    back->Release();
    // A size that was asked for wins; otherwise it is the window's width when windowed and the
    // screen's in full screen. The third step thus expects 64 although the screen has 800 columns.
    uint32_t expectWidth = step.width ? step.width : step.windowed ? W : 800;
    EXPECT_EQ(desc.Width, expectWidth);
    // The drawable may take the window's new size only at the first swap.
    for (int frame = 0; frame < 2; frame++) {
      ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, step.color, 1, 0), D3D_OK);
      ASSERT_EQ(dev->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
      WinTestPumpWindows();
    }
    uint32_t rgb = step.color & 0xFFFFFF;
    WinRect rect;
    ASSERT_TRUE(WinGetWindowRect(window, &rect));
    if (step.windowed) {
      EXPECT_EQ(rect.left, X);
      EXPECT_EQ(rect.top, Y);
      EXPECT_EQ(rect.right - rect.left, W);
      EXPECT_EQ(rect.bottom - rect.top, H);
      EXPECT_EQ(WinTestScreenPixel(X, Y), rgb);
      EXPECT_EQ(WinTestScreenPixel(X + W - 1, Y + H - 1), rgb);
      EXPECT_EQ(WinTestScreenPixel(X - 1, Y - 1), 0u);
      EXPECT_EQ(WinTestScreenPixel(X + W, Y + H), 0u);
    } else {
      EXPECT_EQ(rect.right - rect.left, 800);
      EXPECT_EQ(rect.bottom - rect.top, 600);
      // The four corners show that the picture covers the screen, also in the step whose back
      // buffer is just 64 x 48 and has to be stretched.
      for (WinPoint corner : {WinPoint{0, 0}, WinPoint{799, 0}, WinPoint{0, 599},
                              WinPoint{799, 599}})
        EXPECT_EQ(WinTestScreenPixel(corner.x, corner.y), rgb) << corner.x << ", " << corner.y;
    }
  }
  // A device let go in full screen leaves the window as it found it.
  p.Windowed = 0;
  // p still holds the last step's values, so this goes to full screen with a back buffer of 64 x
  // 48. The device is then released without going windowed first, and the window must have its old
  // width again.
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  EXPECT_EQ(dev->Release(), 0u);
  WinTestPumpWindows();
  WinRect rect;
  ASSERT_TRUE(WinGetWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, W);
  EXPECT_EQ(WinTestScreenPixel(X + W, Y + H), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
  WinDestroyWindow(window);
  WinShutdown();
}

}  // namespace
