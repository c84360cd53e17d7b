/*
 * Drives the recording Direct3D 9 device through its public interfaces and compares what it hands
 * back with what was put in. The fixture installs the device, creates it by the route a renderer
 * would take, and clears the call log, so a test's log starts with its own first call. Tests then
 * make calls and read the outcome from return codes, locked memory, the state snapshot or the log.
 * Configuration and scripted failures are process-wide, so they are reset around each test, and
 * the fixture's teardown compares live object counts to catch leaked references.
 */
#include "platform/d3d9/d3d9rec.h"

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Owns one Direct3D object and one 64 x 32 windowed device per test. A test must release whatever
// it creates; a reference left over shows up as a live object count above base in TearDown.
class D3dRecTest : public testing::Test {
protected:
  void SetUp() override {
    D3dRecReset();
    // Taken after the reset because a reset does not free objects still alive; the teardown check
    // is therefore relative to this count and not to zero.
    base = D3dRecLiveObjects();
    D3d9Library lib = D3d9LibraryLoad("d3d9.dll");
    ASSERT_TRUE(lib);
    d3d = D3d9LibraryGetProc(lib, "Direct3DCreate9")(D3D_SDK_VERSION);
    // The library handle is needed only to find the entry point; the Direct3D object goes on being
    // used after it is freed.
    D3d9LibraryFree(lib);
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Copied before CreateDevice, which takes p by non-const pointer and may fill fields in, so a
    // test can pass Reset the parameters as they were asked for.
    params = p;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &device),
              D3D_OK);
    D3dRecClearCalls();
  }
  // Also runs after a fatal failure in SetUp, when device may still be null. The count is compared
  // only once the device is gone, since a bound resource lives as long as the device holds it.
  void TearDown() override {
    if (device)
      device->Release();
    d3d->Release();
    EXPECT_EQ(D3dRecLiveObjects(), base);
    D3dRecReset();
  }

  uint32_t base = 0;
  IDirect3D9 *d3d = nullptr;
  IDirect3DDevice9 *device = nullptr;
  D3DPRESENT_PARAMETERS params = {};
};

TEST_F(D3dRecTest, LockedMemoryPersistsAndIsShared) {
  IDirect3DTexture9 *texture = nullptr;
  // Zero levels asks for the full chain: 8, 4, 2 and 1 pixels wide, hence four levels. Level 1 is
  // 4 x 4 at 4 bytes a pixel, giving a pitch of 16 and 64 bytes in all.
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 16);
  // A second lock of a locked level is refused.
  D3DLOCKED_RECT again;
  EXPECT_EQ(texture->LockRect(1, &again, nullptr, 0), D3DERR_INVALIDCALL);
  memset(locked.pBits, 0xAB, 16 * 4);
  ASSERT_EQ(texture->UnlockRect(1), D3D_OK);
  WinRect rect = {1, 2, 3, 4};
  ASSERT_EQ(texture->LockRect(1, &again, &rect, 0), D3D_OK);
  // The rectangle starts at left 1, top 2: two rows of 16 bytes plus one 4-byte pixel is byte 36
  // of the level.
  EXPECT_EQ(static_cast<uint8_t *>(again.pBits) - static_cast<uint8_t *>(locked.pBits), 2 * 16 + 4);
  texture->UnlockRect(1);
  // The level's surface sees the same bytes and keeps the texture alive.
  IDirect3DSurface9 *surface = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);
  texture->Release();
  ASSERT_EQ(surface->LockRect(&again, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(again.pBits, locked.pBits);
  // Byte 63 is the last of the level's 64, so the whole fill has survived the unlock and the
  // texture's release.
  EXPECT_EQ(static_cast<uint8_t *>(again.pBits)[63], 0xAB);
  surface->UnlockRect();
  surface->Release();

  IDirect3DVertexBuffer9 *vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                       D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  void *data = nullptr;
  ASSERT_EQ(vb->Lock(16, 8, &data, D3DLOCK_DISCARD), D3D_OK);
  memcpy(data, "vertices", 8);
  vb->Unlock();
  // Offset 0 with size 0 locks the whole buffer, so the bytes written at offset 16 are found 16
  // past the returned pointer.
  ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  EXPECT_EQ(memcmp(static_cast<char *>(data) + 16, "vertices", 8), 0);
  vb->Unlock();
  // 60 + 8 is 68, past the 64-byte end. The refused lock leaves nothing locked, which is why the
  // Unlock after it fails too.
  EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  vb->Release();
}

TEST_F(D3dRecTest, StatesBindingsAndCallLogReadBack) {
  IDirect3DVertexBuffer9 *vb = nullptr;
  // 36 bytes hold three 12-byte XYZ vertices, exactly one triangle. A draw starting at vertex 1
  // would read up to byte 48 and is refused.
  ASSERT_EQ(device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetSamplerState(2, D3DSAMP_MAXANISOTROPY, 8);
  device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_ADD);
  const float c[8] = {1, 2, 3, 4, 0.5f, 0, 0, 0};
  device->SetVertexShaderConstantF(10, c, 2);
  device->SetStreamSource(0, vb, 0, 12);
  device->SetFVF(D3DFVF_XYZ);
  device->BeginScene();
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  // One vertex past the buffer's end.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
  device->EndScene();

  D3dRecState state;
  ASSERT_TRUE(D3dRecGetState(device, &state));
  EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_NONE));
  // Never set by the test: depth testing starts enabled because the device was created with an
  // automatic depth-stencil surface. Likewise, each stage's TEXCOORDINDEX starts as its own
  // number, 3 for stage 3.
  EXPECT_EQ(state.renderStates[D3DRS_ZENABLE], 1u);
  EXPECT_EQ(state.samplerStates[2][D3DSAMP_MAXANISOTROPY], 8u);
  EXPECT_EQ(state.stageStates[3][D3DTSS_COLOROP], uint32_t(D3DTOP_ADD));
  EXPECT_EQ(state.stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
  // Two registers were written from 10 on, so c[4] lands in the first component of register 11.
  EXPECT_EQ(state.vsConstants[11][0], 0.5f);
  EXPECT_EQ(state.streamBuffer, D3dRecObjectId(vb));
  EXPECT_EQ(state.streamStride, 12u);

  uint32_t id = D3dRecObjectId(vb);
  std::vector<std::string> expected = {
      "CreateVertexBuffer(36, 0, 0, 1) = #" + std::to_string(id),
      "SetRenderState(22, 1)",
      "SetSamplerState(2, 10, 8)",
      "SetTextureStageState(3, 1, 7)",
      "SetVertexShaderConstantF(10, {1, 2, 3, 4, 0.5, 0, 0, 0})",
      "SetStreamSource(0, #" + std::to_string(id) + ", 0, 12)",
      "SetFVF(2)",
      "BeginScene()",
      "DrawPrimitive(4, 0, 1)",
      "DrawPrimitive(4, 1, 1) -> 0x8876086C",
      "EndScene()",
  };
  // Compares the entire log, so order matters and an extra entry fails too. The state and id
  // queries above leave no entry.
  EXPECT_EQ(D3dRecCalls(), expected);
  vb->Release();
  // The device holds what is bound.
  ASSERT_TRUE(D3dRecGetState(device, &state));
  EXPECT_EQ(state.streamBuffer, id);
}

TEST_F(D3dRecTest, ScriptedFailuresFireAsConfigured) {
  // The second CreateTexture fails, once.
  D3dRecFail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1, 1);
  IDirect3DTexture9 *t[3] = {};
  HRESULT results[3];
  for (int i = 0; i < 3; i++)
    results[i] = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t[i],
                                       nullptr);
  EXPECT_EQ(results[0], D3D_OK);
  EXPECT_EQ(results[1], D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(t[1], nullptr);
  EXPECT_EQ(results[2], D3D_OK);
  for (IDirect3DTexture9 *texture : t)
    if (texture)
      texture->Release();

  // A lost Present leaves the device to be reset, which needs every
  // default-pool resource released first.
  D3dRecFail("Present", D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
  // The scripted failure covered one call only; this second failure comes from the device being
  // lost.
  EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  IDirect3DSurface9 *back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The reference to the back buffer alone is enough to block the reset; the same call succeeds
  // once it is released.
  EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
  back->Release();
  EXPECT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);

  // A driver that refuses long shaders.
  D3dRecSetVertexShaderCheck(
      [](const uint32_t *, uint32_t count, void *) { return count > 3 ? E_FAIL : D3D_OK; },
      nullptr);
  const uint32_t small[] = {D3DVS_VERSION(1, 1), 0x1, 0x0000FFFF};
  const uint32_t large[] = {D3DVS_VERSION(1, 1), 0x1, 0x1, 0x0000FFFF};
  IDirect3DVertexShader9 *shader = nullptr;
  EXPECT_EQ(device->CreateVertexShader(large, &shader), E_FAIL);
  EXPECT_EQ(shader, nullptr);
  ASSERT_EQ(device->CreateVertexShader(small, &shader), D3D_OK);
  shader->Release();
}

TEST_F(D3dRecTest, AdaptersReportWhatWasConfigured) {
  D3dRecAdapter a[2] = {D3dRecDefaultAdapter(), D3dRecDefaultAdapter()};
  a[1].description = std::string(600, 'x');  // longer than the identifier holds
  a[1].vendorId = 0x10DE;
  a[1].deviceId = 0x0200;
  a[1].driverVersion = 0x0006000E000A1770ull;
  a[1].multiSamples = {{D3DMULTISAMPLE_NONMASKABLE, 2}};
  a[1].modes = {{800, 600, 75, D3DFMT_X8R8G8B8}};
  a[1].videoMemory = uint64_t(6) << 30;
  // The Direct3D object from SetUp already exists, yet it answers from the new list.
  D3dRecSetAdapters(a, 2);
  ASSERT_EQ(d3d->GetAdapterCount(), 2u);

  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  // The 600 characters are cut to the field's size less one, leaving room for the terminator.
  EXPECT_EQ(strlen(id.Description), sizeof id.Description - 1);
  EXPECT_EQ(id.VendorId, 0x10DEu);
  EXPECT_EQ(id.DeviceId, 0x0200u);
  EXPECT_EQ(id.DriverVersion, 0x0006000E000A1770ull);
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_EQ(id.VendorId, 0x1AF4u);

  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
  EXPECT_EQ(caps.MaxAnisotropy, 16u);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

  // Modes are counted per format; adapter 1 lists a single one, so index 0 is valid and index 1 is
  // out of range.
  EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 1u);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode), D3DERR_INVALIDCALL);

  uint32_t quality = 0;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                            D3DMULTISAMPLE_2_SAMPLES, &quality),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                            D3DMULTISAMPLE_NONMASKABLE, &quality),
            D3D_OK);
  EXPECT_EQ(quality, 2u);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                   D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                        D3DFMT_D16),
            D3D_OK);

  // Adapter 0's memory is what the memory sources report.
  D3dRecSetAdapters(&a[1], 1);
  char16_t text[16];
  ASSERT_TRUE(D3d9DiagDisplayMemory(text, 16));
  // 6 GiB is 6144 MiB. The value does not fit in 32 bits, so it also shows that the size is
  // carried in 64.
  EXPECT_EQ(std::u16string(text), u"6144.0 MB");
  uint64_t bytes = 0;
  ASSERT_TRUE(D3d9LocalVideoMemory(&bytes));
  EXPECT_EQ(bytes, uint64_t(6) << 30);
  D3dRecSetVideoMemorySources(false, true);
  EXPECT_FALSE(D3d9DiagDisplayMemory(text, 16));
}

TEST_F(D3dRecTest, CallsFromManyThreadsAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this, t] {
      // The thread number sits in the high half and the counter in the low, so each call writes a
      // distinct value: thread 2's eighth call sets 0x20007.
      for (uint32_t i = 0; i < 500; i++)
        device->SetRenderState(D3DRS_TEXTUREFACTOR, uint32_t(t) << 16 | i);
    });
  for (std::thread &thread : threads)
    thread.join();
  // Four threads of 500 calls each; the log was empty when they started, and it is read only after
  // all have been joined.
  EXPECT_EQ(D3dRecCalls().size(), 2000u);
}

// Uses no fixture, so it resets the configuration itself, and it measures loads against the count
// found at the start.
TEST(D3dRecLibrary, LoadsAreCountedAndAbsenceIsReported) {
  D3dRecReset();
  uint32_t loads = D3dRecLibraryLoads();
  D3d9Library lib = D3d9LibraryLoad("D3D9.DLL");
  ASSERT_TRUE(lib);
  EXPECT_EQ(D3dRecLibraryLoads(), loads + 1);
  EXPECT_EQ(D3d9LibraryGetProc(lib, "Direct3DCreate8"), nullptr);
  // 31 is not the SDK version the interface expects (D3D_SDK_VERSION), so the entry point is found
  // but creates nothing.
  EXPECT_EQ(D3d9LibraryGetProc(lib, "Direct3DCreate9")(31), nullptr);
  D3d9LibraryFree(lib);
  EXPECT_EQ(D3dRecLibraryLoads(), loads);
  D3dRecSetLibraryPresent(false);
  EXPECT_EQ(D3d9LibraryLoad("d3d9.dll"), nullptr);
  D3dRecReset();
}

}  // namespace
