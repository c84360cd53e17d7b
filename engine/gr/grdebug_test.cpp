/*
 * Runs the debug modes against a recording back end and checks them from both ends: the commands a
 * mode change and a clear produce, and the material Select substitutes for a draw. The fixture
 * creates a device, applies its state and then empties the recorder, so the tests see their own
 * commands. Texture colours are read back through the collage id Select returns. Teardown compares
 * the texture count with the one taken before the device existed, so each test also checks for
 * leaked override textures.
 */
#include "engine/gr/grdebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/testing/grrecord.h"

namespace {

// Colours after a trip through 565 end points.
bool Near(uint32_t a, uint32_t b) {
  // Compares channel by channel, alpha included. Neighbouring 5-bit levels lie about 8 apart (255
  // / 31), which sets the tolerance.
  for (int shift = 0; shift < 32; shift += 8)
    if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 8)
      return false;
  return true;
}

class GrDebug : public testing::Test {
protected:
  void SetUp() override {
    // Taken before the device is created, so textures that the device or its override fail to give
    // back show up in TearDown.
    textures = GrTextureGetCount();
    dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(dev));
    // Drops the records of device creation and validation.
    rec.Clear();
  }
  void TearDown() override {
    HandleClose(dev);
    EXPECT_EQ(GrTextureGetCount(), textures) << "override textures left behind";
  }
  GrDebugOverride *Override() { return GrDeviceGetDebugOverride(GrDeviceFromHandle(dev)); }
  // The colours of the texture set a draw gets.
  std::vector<uint32_t> Colors(int32_t collageId) {
    // Looks up the set's texture ids and decodes each texture to 16 ARGB pixels. One pixel is
    // enough, as the override textures are a single colour.
    const uint32_t *ids;
    uint32_t count = DdiCollageGetTextures((uint32_t)collageId, &ids);
    std::vector<uint32_t> colors;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t pixels[16];
      DdiTextureBlt(ids[i], pixels, GR_FORMAT_ARGB8888, 16, 0);
      colors.push_back(pixels[0]);
    }
    return colors;
  }

  GrRecorder rec;
  HGrDevice dev = nullptr;
  uint32_t textures = 0;
};

// The cases share one device and run in order, so each also checks the change from the mode before
// it; the closing mode 0 must leave no override from mode 5.
TEST_F(GrDebug, ModesSwitchTheOverlayAndForceColourClears) {
  struct Case {
    uint32_t mode;
    bool override;
    uint32_t overlay;
    uint32_t clearFlags, clearColor;  // after a depth-only clear of 0xFF112233
  } cases[] = {
      {1, false, 1, 2, 0xFF112233}, {2, true, 0, 3, 0x00000080}, {3, true, 0, 3, 0x00000080},
      {4, true, 0, 2, 0xFF112233},  {5, true, 0, 2, 0xFF112233}, {0, false, 0, 2, 0xFF112233},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // Cleared before the mode changes, so exactly one overlay record and one clear may turn up per
    // case.
    rec.Clear();
    GrDeviceSetDebugMode(dev, c.mode);
    EXPECT_EQ(Override() != nullptr, c.override);
    const uint32_t color = 0xFF112233;
    GrDeviceClear(dev, 2, &color);
    // The overlay switch and the clear are only queued until this submits them to the recorder.
    GrDeviceFlush(dev);
    auto overlay = rec.Find(DDI_CMD_PERF_HUD);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0]->bytes.size(), 12u);
    EXPECT_EQ(overlay[0]->arg, c.overlay);
    auto clear = rec.Find(DDI_CMD_CLEAR);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0]->arg, c.clearFlags);
    // The colour is the first word after the 12-byte record header.
    EXPECT_EQ(clear[0]->Get<uint32_t>(12), c.clearColor);
  }
}

// Mode 5 gets a case for each of its six entries, among them a translucent draw with flag 0x40000,
// which must take the 0xE0000 pair.
TEST_F(GrDebug, DrawFlagsChooseTheOverrideMaterial) {
  struct Case {
    uint32_t mode;
    uint32_t materialFlags, shaderFlags;
    std::vector<uint32_t> colors;
    uint32_t newFlags;
  } cases[] = {
      {2, 0x0, 0, {0xFF202020}, 0x100},
      {2, 0x80, 0, {0xFF202020}, 0x180},
      {3, 0x80, 0, {0xFF202020, 0xFF202020}, 0x180},
      {4, 0x0, GR_SHADER_TRANSLUCENT, {0xFFE0E0FF, 0xFF303040}, 0x100},
      {5, 0x0, 0, {0xFFE0E0E0}, 0x100},
      {5, 0x80, 0, {0xFF00A0FF}, 0x180},
      {5, 0x0, GR_SHADER_TRANSLUCENT, {0xFFFF0000}, 0x100},
      {5, 0x80, GR_SHADER_TRANSLUCENT, {0xFFFF0000}, 0x180},
      {5, 0x20000 | 0x80, 0, {0xFFE000E0}, 0x180},
      {5, 0x40000, GR_SHADER_TRANSLUCENT, {0xFFE000E0}, 0x100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.materialFlags);
    GrDeviceSetDebugMode(dev, c.mode);
    // Both ids start invalid, so the checks below pass only if Select really wrote them.
    int32_t shaderId = -1, collageId = -1;
    uint32_t shaderFlags = c.shaderFlags, materialFlags = c.materialFlags;
    Override()->Select(&shaderId, &shaderFlags, &collageId, &materialFlags);
    EXPECT_EQ(materialFlags, c.newFlags);
    EXPECT_TRUE(GrIdIsValid(DDI_ID_MATERIAL, (uint32_t)shaderId));
    std::vector<uint32_t> colors = Colors(collageId);
    ASSERT_EQ(colors.size(), c.colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
      EXPECT_TRUE(Near(colors[i], c.colors[i])) << std::hex << colors[i] << " for " << c.colors[i];
  }
  GrDeviceSetDebugMode(dev, 0);
}

TEST_F(GrDebug, OverrideGoesWithTheDevice) {
  // The fixture's teardown checks that the textures went with it.
  GrDeviceSetDebugMode(dev, 5);
  // Replaces a live override, so the textures of mode 5 must be freed here and those of mode 4
  // when the device closes.
  GrDeviceSetDebugMode(dev, 4);
}

}  // namespace
