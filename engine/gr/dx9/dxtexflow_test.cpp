// Textures of the graphics core on the Direct3D back end over the recording
// device, with the core's own callbacks: a render-target texture drawn into
// and captured, and a cube texture uploaded face by face.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/dx9/dxdevice_internal.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/imgmem.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// Slot 33 as the back end calls it, watched on its way to the core.
struct CubeBlt {
  // first is the texel at the start of the level, read as a little-endian word.
  uint32_t face, level, first;
};
std::vector<CubeBlt> s_cubeBlts;
void (*s_coreCubeBlt)(uint32_t, uint32_t, void *, uint32_t, uint32_t, uint32_t);
void WatchCubeBlt(uint32_t id, uint32_t face, void *dest, uint32_t format, uint32_t pitch,
                  uint32_t level) {
  // The core has to run first: it writes the texels into dest, and only then can the first one be
  // read back.
  s_coreCubeBlt(id, face, dest, format, pitch, level);
  s_cubeBlts.push_back({face, level, ByteGetLe32((const uint8_t *)dest)});
}

class DxTextureFlow : public DxRecordingTest {
protected:
  void SetUp() override {
    DxRecordingTest::SetUp();
    // The watcher forwards to this saved pointer because the live slot is about to hold the
    // watcher itself, which would otherwise call itself without end.
    s_coreCubeBlt = m_saved.textureCubeBlt;
    GrCoreCallbacksEdit()->textureCubeBlt = WatchCubeBlt;
    s_cubeBlts.clear();
    // A fatal assertion inside a helper only leaves the helper; this macro makes it end SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(OpenDevice(320, 200));
  }
};

TEST_F(DxTextureFlow, RenderTargetTextureTakesTheViewportAndIsCaptured) {
  HGrTexture target = GrTextureCreateRenderTarget(Coord2u(64, 32), true);
  GrDeviceSetRenderTarget(m_dev, target, false);
  GrDeviceSetViewport(m_dev, GrViewport{0, 0, 1, 1});
  uint32_t color = 0xFF336699;
  GrDeviceClear(m_dev, 1, &color);
  // The filler value shows whether the capture wrote anything; the first and last pixels are
  // compared with it below.
  std::vector<uint32_t> pixels(64 * 32, 0xCDCDCDCD);
  const uint32_t dims[2] = {64, 32};
  EXPECT_TRUE(GrDeviceCaptureScreen(m_dev, GR_FORMAT_ARGB8888, dims, pixels.data()));

  EXPECT_FALSE(Calls("SetRenderTarget(").empty());
  D3dRecState state;
  ASSERT_TRUE(D3dRecGetState(m_context->device, &state));
  EXPECT_NE(state.renderTarget, state.backBuffer) << "drawing goes to the texture";
  EXPECT_EQ(state.viewport.Width, 64u);
  EXPECT_EQ(state.viewport.Height, 32u);
  // The capture callback converted the target into the caller's memory.
  EXPECT_NE(pixels[0], 0xCDCDCDCDu);
  EXPECT_NE(pixels[64 * 32 - 1], 0xCDCDCDCDu);
  // The texture must stop being the render target before its handle is closed, since IDxTexRelease
  // asserts that it is not the current one.
  GrDeviceSetRenderTarget(m_dev, nullptr, true);
  GrDeviceEndFrame(m_dev);
  HandleClose(target);
}

TEST_F(DxTextureFlow, CubeFacesUploadThroughTheCubeCallback) {
  ASSERT_TRUE(s_coreCubeBlt) << "the cube unit fills slot 33";

  void ***faces = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u(8, 8), 0);
  // Each texel carries its face and level, so face 3, level 2 holds 0xFF000302. The levels have
  // 64, 16, 4 and 1 texels, which is 64 shifted right by twice the level.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < 4; ++level)
      for (uint32_t i = 0; i < (64u >> 2 * level); ++i)
        BytePutLe32((uint8_t *)faces[face][level] + 4 * i, 0xFF000000 | face << 8 | level);
  HGrTextureCube cube =
      GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, Coord2u(8, 8), 4, GR_TEXTURE_TRANSFER_OWNERSHIP);
  uint32_t id = (uint32_t)GrTextureGetId(GrTextureFromHandle(cube));
  // Asking for the object creates and uploads it if nothing has done so yet, so the recorded calls
  // are complete after this line.
  ASSERT_TRUE(IDxTexGetObject(m_context, id));

  std::vector<std::string> made = Calls("CreateCubeTexture(");
  ASSERT_EQ(made.size(), 1u);
  // The arguments are edge length, levels, usage and format, where 21 is D3DFMT_A8R8G8B8.
  EXPECT_EQ(made[0].rfind("CreateCubeTexture(8, 4, 0, 21,", 0), 0u) << made[0];
  // Six faces of four levels, each sent exactly once.
  ASSERT_EQ(s_cubeBlts.size(), 24u);
  for (const CubeBlt &b : s_cubeBlts)
    EXPECT_EQ(b.first, 0xFF000000 | b.face << 8 | b.level) << b.face << " " << b.level;

  HandleClose(cube);
}

}  // namespace
