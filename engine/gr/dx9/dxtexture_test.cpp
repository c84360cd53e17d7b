/*
 * Runs the texture code against a fake core table and a recording Direct3D device, then checks the
 * text of the recorded calls and the bytes counted on the context. Tests describe textures in
 * s_textures; the device code reads them through the Fake functions, which log format questions,
 * count blits and keep the last region. Texture commands go through IDxDdiExecute as raw word
 * records, so the record checks are tested too. SetUp must install the fakes before the device
 * opens, and clears the recording last.
 */
#include "engine/gr/dx9/dxtexture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// Textures of the fake core, by id.
struct FakeTexture {
  uint32_t dims[2];
  uint32_t levels;
  uint32_t flags;
  std::vector<std::pair<uint32_t, uint32_t>> candidates;  // format, bits per pixel
  uint32_t type = 0;
};
std::map<uint32_t, FakeTexture> s_textures;
std::vector<uint32_t> s_asked;  // candidate indices asked for
// One per uploaded level: a 9-level texture adds 9. FakeBlt writes no pixels, so only the count
// can be checked.
uint32_t s_blts;
// Left, top, right, bottom of the last region blit. SetUp does not clear it, so read it only after
// a refresh that must blit.
uint32_t s_bltRect[4];

void FakeDesc(uint32_t id, uint32_t *dims, uint32_t *levels, uint32_t *flags) {
  // at() throws for an id the test did not describe, so an unexpected texture request cannot pass
  // unnoticed.
  const FakeTexture &t = s_textures.at(id);
  dims[0] = t.dims[0], dims[1] = t.dims[1], *levels = t.levels, *flags = t.flags;
}
uint32_t FakeFormat(uint32_t id, uint32_t i, uint32_t *format, uint32_t *bits) {
  s_asked.push_back(i);
  const FakeTexture &t = s_textures.at(id);
  // Zero past the last candidate ends the caller's search; the index is logged before this, so the
  // closing question shows in s_asked as well.
  if (i >= t.candidates.size())
    return 0;
  *format = t.candidates[i].first, *bits = t.candidates[i].second;
  return 1;
}
uint32_t FakeType(uint32_t id) {
  return s_textures.at(id).type;
}
void FakeBlt(uint32_t, void *, uint32_t, uint32_t, uint32_t) {
  ++s_blts;
}
void FakeBltRect(uint32_t, void *const *, uint32_t, const uint32_t *, const uint32_t *,
                 const uint32_t *, const uint32_t *rect, uint32_t) {
  memcpy(s_bltRect, rect, sizeof s_bltRect);
}
uint32_t FakeDiscard(uint32_t) {
  return 0;
}

// A back-end device over the recording device with the texture slots of
// the core table faked; formats probed as after a reset.
class DxTexture : public DxRecordingTest {
protected:
  void SetUp() override {
    DxRecordingTest::SetUp();
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->textureGetDesc = FakeDesc;
    edit->textureGetFormat = FakeFormat;
    edit->textureGetType = FakeType;
    edit->textureBlt = FakeBlt;
    edit->textureBltRect = FakeBltRect;
    edit->textureDiscardBits = FakeDiscard;
    s_textures.clear();
    s_asked.clear();
    s_blts = 0;
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    IDxTexRestore(m_context);
    D3dRecClearCalls();
  }
  // Builds a record of byte length, command, mask count and masks. Bit b of mask w names id 32 * w
  // + b, so {1u << 3, 1u << 8} uses ids 3 and 40.
  uint32_t Use(std::vector<uint32_t> masks) {
    std::vector<uint32_t> record = {12 + 4 * (uint32_t)masks.size(), DDI_CMD_TEXTURE_USE,
                                    (uint32_t)masks.size()};
    record.insert(record.end(), masks.begin(), masks.end());
    return IDxDdiExecute(m_context->deviceIndex, record[0], record.data());
  }
};

TEST_F(DxTexture, UnsupportedFormatsBecomeAPlaceholderThatIsNotUploaded) {
  // RGB 565 falling back through six formats the device lacks, then P 8
  // with none at all.
  m_context->texSupportedFormats = 1u << 11;  // L 8 only
  s_textures[0] = {{64, 64}, 7, 0, {{5, 16}, {6, 16}, {3, 16}, {2, 16}, {1, 32}, {0, 32}, {4, 24}}};
  s_textures[1] = {{64, 64}, 7, 0, {{13, 8}}};
  for (uint32_t id : {0u, 1u}) {
    SCOPED_TRACE(id);
    s_asked.clear();
    D3dRecClearCalls();
    IDxTexGetObject(m_context, id);
    std::vector<uint32_t> want;
    // Runs one past the last index, because the search stops only when the core answers 0.
    for (uint32_t i = 0; i <= s_textures[id].candidates.size(); ++i)
      want.push_back(i);
    EXPECT_EQ(s_asked, want);
    std::vector<std::string> made = Calls("CreateTexture(");
    ASSERT_EQ(made.size(), 1u);
    // rfind with position 0 is a prefix test; the rest of the recorded text is ignored. The
    // placeholder is 4 x 4 with one level, whatever the texture's own size.
    EXPECT_EQ(made[0].rfind("CreateTexture(4, 4, 1, 0, 26, 1)", 0), 0u) << made[0];
    EXPECT_TRUE(Calls("LockRect(").empty());
    EXPECT_EQ(s_blts, 0u);
  }
}

TEST_F(DxTexture, BytesCountOncePerFrameAndRecordsMustHoldTheirWords) {
  s_textures[3] = {{256, 256}, 9, 0, {{15, 4}}};  // DXT1
  s_textures[40] = {{4, 4}, 1, 0, {{0, 32}}};
  EXPECT_EQ(Use({1u << 3, 1u << 8}), DDI_RESULT_OK);
  EXPECT_EQ(s_blts, 9u + 1u);
  // DXT1 has 4 bits per pixel: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 2 + 0 = 43690. Small
  // levels are not rounded up to whole blocks here. The 4 x 4 texture adds 16 * 4 = 64.
  EXPECT_EQ(m_context->texBytesThisFrame, 43690u + 64u);
  const int32_t ids[2] = {3, 3};
  IDxTexBind(m_context, 2, ids, 1.0f);  // bound twice, counted once
  EXPECT_EQ(m_context->texBytesThisFrame, 43690u + 64u);
  EXPECT_EQ(Calls("SetTexture(").size(), 2u);

  // A record claiming more mask words than it holds is refused unread.
  std::vector<uint32_t> record = {16, DDI_CMD_TEXTURE_USE, 0x40000000, 1u << 5};
  // 0x40000000 masks of 4 bytes wrap to 0 in 32 bits, so a length check done by plain
  // multiplication would let this 16-byte record through. Id 5 must have no object afterwards.
  EXPECT_EQ(IDxDdiExecute(m_context->deviceIndex, 16, record.data()), DDI_RESULT_ERROR);
  uint32_t dims[2];
  EXPECT_FALSE(IDxTexGetSize(m_context, 5, dims));
}

TEST_F(DxTexture, BudgetLowersFourAFrameAndRestoresOneAfterSixHundredFrames) {
  for (uint32_t id = 0; id < 6; ++id)
    s_textures[id] = {{256, 256}, 9, 0, {{0, 32}}};  // 349,524 bytes each
  // Over budget by far: only four are lowered in a frame.
  m_context->vidMemAtReset = 0x80000 + 1000000;
  // Ids 0 to 5 together take 2,097,144 bytes, more than the whole 1,524,288 set above.
  Use({0x3F});
  IDxTexFramePass(m_context, 0x80000);
  EXPECT_EQ(Calls("SetLOD(").size(), 4u);
  EXPECT_EQ(m_context->texBytesThisFrame, 0u);
  uint32_t overFrame = m_context->frameNumber;
  // Plenty of room again: nothing is restored for 600 frames.
  m_context->vidMemAtReset = 64 * 0x100000;
  D3dRecClearCalls();
  for (uint32_t f = 1; f <= 600; ++f) {
    m_context->frameNumber = overFrame + f;
    // The frame pass zeroes the byte count, so the textures must be used again in each simulated
    // frame.
    Use({0x3F});
    IDxTexFramePass(m_context, 0);
  }
  EXPECT_TRUE(Calls("SetLOD(").empty());
  m_context->frameNumber = overFrame + 601;
  Use({0x3F});
  IDxTexFramePass(m_context, 0);
  EXPECT_EQ(Calls("SetLOD(").size(), 1u);
}

TEST_F(DxTexture, RenderTargetsComeBackFirstAfterAReset) {
  s_textures[1] = {{64, 64}, 1, 0, {{0, 32}}};
  s_textures[2] = {{128, 128}, 1, 0x10000, {{0, 32}}};  // render target
  s_textures[3] = {{32, 32}, 1, 0x200, {{0, 32}}};  // preloaded
  s_textures[4] = {{256, 256}, 1, 0, {{0, 32}}};
  // The managed ones fail to be made, so that they too wait for the restore.
  D3dRecFail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 0);
  for (uint32_t id : {1u, 3u, 4u})
    IDxTexGetObject(m_context, id);
  // D3D_OK lifts the failure, so the render target really is made and then dropped by the release
  // below.
  D3dRecFail("CreateTexture", D3D_OK, 0, 0);
  IDxTexGetObject(m_context, 2);
  IDxTexReleaseDeviceTextures(m_context, false);
  D3dRecClearCalls();
  IDxTexRestore(m_context);
  std::vector<std::string> made = Calls("CreateTexture(");
  // The order is render target, preloaded, then larger before smaller. The objects were asked for
  // as 1, 3, 4, 2, so order of creation would not pass.
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0].rfind("CreateTexture(128, 128", 0), 0u);
  EXPECT_EQ(made[1].rfind("CreateTexture(32, 32", 0), 0u);
  EXPECT_EQ(made[2].rfind("CreateTexture(256, 256", 0), 0u);
  EXPECT_EQ(made[3].rfind("CreateTexture(64, 64", 0), 0u);
}

TEST_F(DxTexture, DetailSkipsLevelsAndARegionRefreshIsClamped) {
  s_textures[0] = {{64, 64}, 7, 0, {{0, 32}}};
  s_textures[1] = {{64, 64}, 7, 0x8, {{0, 32}}};
  s_textures[2] = {{4, 4}, 3, 0, {{0, 32}}};
  // Set before the objects exist, so the level must be applied as each one is made. Flag 0x8 on
  // texture 1 brings its level down to 1.
  IDxTexSetDetail(m_context, 2);
  for (uint32_t id = 0; id < 3; ++id)
    IDxTexGetObject(m_context, id);
  std::vector<std::string> lods = Calls("SetLOD(");
  ASSERT_EQ(lods.size(), 2u);  // the 4 x 4 texture gets none
  EXPECT_NE(lods[0].find(", 2)"), std::string::npos) << lods[0];
  EXPECT_NE(lods[1].find(", 1)"), std::string::npos) << lods[1];

  std::vector<uint32_t> refresh = {28, DDI_CMD_TEXTURE_REFRESH, 0, 8, 8, 100, 20};
  EXPECT_EQ(IDxDdiExecute(m_context->deviceIndex, 28, refresh.data()), DDI_RESULT_OK);
  // The region is 8, 8 to 100, 20: the right edge is cut to the texture's 64, while 20 fits and
  // stays.
  EXPECT_EQ(s_bltRect[2], 64u);
  EXPECT_EQ(s_bltRect[3], 20u);
  D3dRecClearCalls();
  // Left and right are both 8, so the region is empty: the command succeeds without locking the
  // texture.
  refresh = {28, DDI_CMD_TEXTURE_REFRESH, 0, 8, 8, 8, 20};
  EXPECT_EQ(IDxDdiExecute(m_context->deviceIndex, 28, refresh.data()), DDI_RESULT_OK);
  EXPECT_TRUE(Calls("LockRect(").empty());
}

TEST_F(DxTexture, SurfaceBytes) {
  struct Case {
    D3DFORMAT format;
    uint32_t bytes;
  } cases[] = {{D3DFMT_R8G8B8, 3072}, {D3DFMT_X8R8G8B8, 4096}, {D3DFMT_R5G6B5, 2048},
               {D3DFMT_DXT5, 1024},   {D3DFMT_DXT1, 512},      {D3DFMT_D24S8, 0}};
  // 32 x 32 is 1024 pixels, so 24 bits give 3072 bytes and DXT1's 4 bits give 512. The depth
  // format must count as 0.
  for (const Case &c : cases) {
    D3DSURFACE_DESC desc = {};
    desc.Format = c.format;
    desc.Width = desc.Height = 32;
    EXPECT_EQ(IDxTexSurfaceBytes(&desc), c.bytes) << c.format;
  }
}

}  // namespace
