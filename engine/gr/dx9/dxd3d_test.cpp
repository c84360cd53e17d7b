/*
 * Checks the vertex-format translation, the counted binding to the Direct3D library, the
 * declaration cache and the failure report. The format tests compare results with tables of
 * expected words and D3DVERTEXELEMENT9 entries. The binding tests run against a recorder that logs
 * device calls as text and can fake a missing library or a failing call. The recorder's state is
 * shared, so the fixture resets it around each of its tests, and a test gives back the references
 * it takes.
 */
#include "engine/gr/dx9/dxd3d.h"

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9rec.h"

namespace {

// In 0x441 the single bit 0x400 yields a count of three sets (0x300), so the count follows the
// highest set named, not the number of set bits.
TEST(IDxFvf, GrWordsMapToDirect3DWords) {
  struct Case {
    uint32_t gr, d3d;
  } cases[] = {
      {0x103, 0x8106},   // position, group, one set
      {0x10F, 0x8156},   // position, group, normal, diffuse, one set
      {0x001, 0x002},
      {0x035, 0x30012},  // position, normal, tangent, bitangent
      {0x441, 0x40302},  // position, tangent frame, sets up to the third
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.gr);
    EXPECT_EQ(IDxFvfFromGr(c.gr), c.d3d);
  }
}

// 0x45 joins the packed frame bit 0x40 with the normal bit 0x04; the two ways of storing a normal
// exclude each other.
TEST(IDxFvfDeathTest, TangentFrameWithVectorsIsRefused) {
  EXPECT_DEATH(IDxFvfFromGr(0x45), "GR_FVF_NORMAL");
}

TEST(IDxDecl, PackedTangentFrameFollowsThePosition) {
  D3DVERTEXELEMENT9 e[IDX_DECL_MAX_ELEMENTS];
  // Five elements plus the end marker, which the count includes.
  ASSERT_EQ(IDxBuildDeclaration(0x40102, e), 6u);
  const uint8_t usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT,
                            D3DDECLUSAGE_BINORMAL, D3DDECLUSAGE_TEXCOORD};
  const uint16_t offsets[] = {0, 12, 16, 20, 24};
  const uint8_t types[] = {D3DDECLTYPE_FLOAT3, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_D3DCOLOR,
                           D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_FLOAT2};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].Stream, 0);
    EXPECT_EQ(e[i].Offset, offsets[i]);
    EXPECT_EQ(e[i].Usage, usages[i]);
    EXPECT_EQ(e[i].Type, types[i]);
  }
  EXPECT_EQ(e[5].Stream, 0xFF);
  EXPECT_EQ(e[5].Type, D3DDECLTYPE_UNUSED);

  // Skinned with a tangent: blend indices then the float vectors.
  ASSERT_EQ(IDxBuildDeclaration(0x18116, e), 6u);
  EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_BLENDINDICES);
  // 12 bytes of position, 4 of blend indices and 12 of normal put the tangent at 28.
  EXPECT_EQ(e[3].Offset, 28);
  EXPECT_EQ(e[3].Usage, D3DDECLUSAGE_TANGENT);
  EXPECT_EQ(e[4].Offset, 40);
}

class IDxBindingTest : public testing::Test {
protected:
  void SetUp() override { D3dRecReset(); }
  void TearDown() override { D3dRecReset(); }
};

TEST_F(IDxBindingTest, OneLoadWhileReferencedAndFailuresStillCount) {
  // The counter goes down again on unload, so the checks compare with this starting value.
  uint32_t loads = D3dRecLibraryLoads();
  ASSERT_TRUE(IDxD3DAcquire());
  ASSERT_TRUE(IDxD3DAcquire());
  EXPECT_EQ(D3dRecLibraryLoads(), loads + 1);
  EXPECT_NE(IDxD3DGet(), nullptr);
  IDxD3DRelease();
  EXPECT_EQ(D3dRecLibraryLoads(), loads + 1);
  IDxD3DRelease();
  EXPECT_EQ(D3dRecLibraryLoads(), loads);

  // Without the library the reference is still taken and must be given back.
  D3dRecSetLibraryPresent(false);
  EXPECT_FALSE(IDxD3DAcquire());
  EXPECT_EQ(IDxD3DGet(), nullptr);
  IDxD3DRelease();
  D3dRecSetLibraryPresent(true);
  ASSERT_TRUE(IDxD3DAcquire());
  IDxD3DRelease();
  EXPECT_EQ(D3dRecLibraryLoads(), loads);
}

TEST_F(IDxBindingTest, DeclarationsAreCachedPerFormat) {
  ASSERT_TRUE(IDxD3DAcquire());
  D3DPRESENT_PARAMETERS p = {};
  p.Windowed = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9 *device = nullptr;
  ASSERT_EQ(IDxD3DGet()->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                      &p, &device),
            D3D_OK);
  D3dRecClearCalls();
  IDxDeclCache *cache = nullptr;
  IDxSetVertexFormat(device, &cache, 0x40102);
  IDxSetVertexFormat(device, &cache, 0x112);
  IDxSetVertexFormat(device, &cache, 0x40102);
  std::vector<std::string> calls = D3dRecCalls();
  // The first format costs a create and a set, 0x112 goes through SetFVF (274 is 0x112), and the
  // repeated format costs a set alone.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind("CreateVertexDeclaration(", 0), 0u);
  EXPECT_EQ(calls[1].rfind("SetVertexDeclaration(", 0), 0u);
  EXPECT_EQ(calls[2], "SetFVF(274)");
  EXPECT_EQ(calls[3], calls[1]);

  // A declaration the device refuses sets nothing and is tried again later.
  D3dRecFail("CreateVertexDeclaration", E_OUTOFMEMORY);
  D3dRecClearCalls();
  IDxSetVertexFormat(device, &cache, 0x10012);
  IDxSetVertexFormat(device, &cache, 0x10012);
  calls = D3dRecCalls();
  // One failed create, then a create and a set from the second call.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].rfind("CreateVertexDeclaration(", 0), 0u);
  EXPECT_EQ(calls[2].rfind("SetVertexDeclaration(", 0), 0u);

  IDxDeclCacheFree(&cache);
  EXPECT_EQ(cache, nullptr);
  device->Release();
  IDxD3DRelease();
}

// The expected text is a regular expression, hence the escaped parentheses.
TEST(IDxReportDeathTest, FailuresNameTheResult) {
  EXPECT_DEATH(IDxReportFailure(D3DERR_INVALIDCALL, "dxdraw.cpp", 12),
               "!FAILED\\(result\\), result = 0x8876086c");
}

}  // namespace
