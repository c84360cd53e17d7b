/*
 * Drives the adapter survey and its queries over a recording Direct3D. A test describes adapters,
 * binds so that they are surveyed, and reads the outcome back from the records, from raw command
 * records run through the back end's entry, or through the graphics core's device calls. The
 * adapters, the Windows version and the memory sources have to be set before the binding, which
 * does the survey. The recorder's setup, the Windows version and the video memory figure outlive a
 * single binding, so the fixture puts them back between tests.
 */
#include "engine/gr/dx9/dxenum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// 64 bits wide so that sizes past 4 GiB, such as 6144 * MIB = 6442450944, do not wrap before they
// reach the adapter.
constexpr uint64_t MIB = 1024 * 1024;

// The default recording adapter's bits: every filter, gamma, hardware
// rasterisation with transform and lighting, conditional non-power-of-two
// textures, ps_2_0 and vs_1_1.
constexpr uint32_t DEFAULT_CAPS = 0x2000000 | 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 |
                                  0x100 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x400000 |
                                  0x800000;

// Caps, modes and memory stay those of the recorder's default adapter, so a difference in a result
// comes from the three values given here.
D3dRecAdapter Adapter(uint32_t vendorId, uint32_t deviceId, uint64_t driver) {
  D3dRecAdapter a = D3dRecDefaultAdapter();
  a.vendorId = vendorId;
  a.deviceId = deviceId;
  a.driverVersion = driver;
  return a;
}

// Each test surveys the adapters it configures: the binding surveys when
// it binds, and unbinds at its last release.
class DxEnumTest : public testing::Test {
protected:
  // Version 0.0 leaves the default adapter all of DEFAULT_CAPS, as the first capability case
  // shows, while 4.10 would take shader bits away.
  void SetUp() override {
    D3dRecReset();
    IDxCompatSetWindowsVersion(0, 0);
  }
  // The binding goes before the recorder is reset, so that it is released in the setup it was made
  // in. The memory figure goes last, or the next survey would keep this test's value.
  void TearDown() override {
    Unbind();
    D3dRecReset();
    IDxCompatSetWindowsVersion(0, 0);
    IDxEnumResetVideoMemory();
  }
  void Unbind() {
    if (m_held)
      IDxD3DRelease();
    // Cleared so that a second call, such as the one in TearDown after a test has unbound by
    // itself, does not release the same reference twice.
    m_held = false;
    // A binding made by a query without a reference goes at the next
    // release.
    IDxD3DAcquire();
    IDxD3DRelease();
  }
  // Unbinds first, because only a fresh binding surveys, then configures the adapters and binds.
  // Unless keepVideoMemory is set it also forgets the process-wide figure, so that the new
  // adapter's memory is measured. Returns whether the binding succeeded.
  bool Survey(const std::vector<D3dRecAdapter> &adapters, bool keepVideoMemory = false) {
    Unbind();
    D3dRecSetAdapters(adapters.data(), (uint32_t)adapters.size());
    if (!keepVideoMemory)
      IDxEnumResetVideoMemory();
    m_held = true;
    return IDxD3DAcquire();
  }
  // Zeroed first, since a failed EXPECT does not stop the test and the caller would otherwise
  // compare indeterminate fields.
  IDxAdapterRecord Record(uint32_t index) {
    IDxAdapterRecord record;
    memset(&record, 0, sizeof record);
    EXPECT_TRUE(IDxEnumGetRecord(index, &record));
    return record;
  }

  // True while the fixture owes one IDxD3DRelease for the acquire made in Survey.
  bool m_held = false;
};

// Flags and per-card values must depend on the card, its driver and the Windows version together,
// and each record in a list of several must be classified from its own ids.
TEST_F(DxEnumTest, AdaptersAreClassifiedByTheirOwnIdentifier) {
  struct Case {
    const char *name;
    uint32_t vendorId, deviceId;
    uint64_t driver;
    uint32_t windowsMajor, windowsMinor;
    uint32_t flags;
    uint32_t value0, value1;
    const char16_t *vendorName;
  };
  const Case cases[] = {
      {"nvidia class 43", 0x10DE, 0x0200, IDxDriverVersion(6, 14, 10, 6000), 5, 1, 0x01600401, 1,
       1, u"nvidia"},
      // 0x4337 is in classes 10 and 11; only class 10 takes the software
      // vertex processing rule in this driver range.
      {"ati 0x4337 is class 10", 0x1002, 0x4337, IDxDriverVersion(6, 14, 10, 6100), 5, 1,
       0x400041, 2, 2, u"ati"},
      {"unknown vendor on 4.10", 0x1AF4, 0x0001, IDxDriverVersion(6, 14, 10, 1000), 4, 10,
       0x00010801, 2, 2, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IDxCompatSetWindowsVersion(c.windowsMajor, c.windowsMinor);
    ASSERT_TRUE(Survey({Adapter(c.vendorId, c.deviceId, c.driver)}));
    IDxAdapterRecord r = Record(0);
    EXPECT_EQ(r.compatFlags, c.flags) << std::hex << r.compatFlags;
    EXPECT_EQ(r.vendorId, c.vendorId);
    EXPECT_EQ(r.deviceId, c.deviceId);
    EXPECT_EQ(r.classValues[0], c.value0);
    EXPECT_EQ(r.classValues[1], c.value1);
    // Wrapped in a string to compare characters; the array and the pointer alone would compare
    // addresses.
    EXPECT_EQ(std::u16string(r.vendorName), c.vendorName);

    // A reference device is not classified at all.
    r.deviceType = IDX_DEVICE_REFERENCE;
    // Runs on the local copy, so the surveyed list is untouched. Each row starts with nonzero
    // flags, so the zero expected next shows that they are cleared and not merely left alone.
    IDxCompatClassify(&r);
    EXPECT_EQ(r.compatFlags, 0u);
    EXPECT_EQ(r.classValues[0], 2u);
    EXPECT_EQ(r.classValues[1], 2u);
  }

  // A second card of another vendor keeps its own flags.
  IDxCompatSetWindowsVersion(5, 1);
  // The last row left Windows at 4.10, while the flags expected here are those of the first two
  // rows, which hold for 5.1.
  ASSERT_TRUE(Survey({Adapter(0x10DE, 0x0200, IDxDriverVersion(6, 14, 10, 6000)),
                      Adapter(0x1002, 0x4337, IDxDriverVersion(6, 14, 10, 6100))}));
  ASSERT_EQ(IDxEnumCount(), 2u);
  EXPECT_EQ(Record(0).compatFlags, 0x01600401u);
  EXPECT_EQ(Record(1).compatFlags, 0x400041u);
  EXPECT_EQ(std::u16string(Record(1).vendorName), u"ati");
}

// The first two adapters fail for different reasons: one has no hardware device, and its reference
// device is no substitute, while the other has a device that cannot rasterise.
TEST_F(DxEnumTest, OnlyRasterisingHardwareAdaptersAreListed) {
  D3dRecAdapter noHal = D3dRecDefaultAdapter();
  noHal.hasHal = false;
  noHal.hasRef = true;
  D3dRecAdapter noRaster = D3dRecDefaultAdapter();
  noRaster.caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION;
  D3dRecAdapter good = D3dRecDefaultAdapter();
  ASSERT_TRUE(Survey({noHal, noRaster, good}));
  ASSERT_EQ(IDxEnumCount(), 1u);
  IDxAdapterRecord r = Record(0);
  // Skipped adapters leave no gap in the list but do keep their ordinals: list index 0 is the
  // third adapter, ordinal 2.
  EXPECT_EQ(r.ordinal, 2u);
  EXPECT_EQ(r.deviceType, IDX_DEVICE_HARDWARE);
  IDxAdapterRecord out;
  EXPECT_FALSE(IDxEnumGetRecord(1, &out));

  // Having no adapters is not a failure to bind: the survey succeeds with an empty list.
  ASSERT_TRUE(Survey({}));
  EXPECT_EQ(IDxEnumCount(), 0u);
}

// Each row makes one change to the default adapter or its environment and names the exact bits
// that must go. Where vertex shaders are not used the constant limit falls to 0, but vsVersion
// still shows the version the driver reported.
TEST_F(DxEnumTest, CapabilityBitsFollowCapsAndCompatibilityFlags) {
  struct Case {
    const char *name;
    void (*edit)(D3dRecAdapter &a);
    uint32_t windowsMajor, windowsMinor;
    uint32_t caps;
    uint32_t vsConstLimit;
    uint32_t vsVersion;
    uint32_t stageCount;
  };
  // Anisotropy has one bit per step: a maximum of 8 loses only 0x8 (16), while 3 is below the
  // lowest step and loses 0x2, 0x4 and 0x8. The mask 0xC38000 is the two vertex shader bits,
  // 0xC00000, with the three pixel shader bits, 0x38000.
  const Case cases[] = {
      {"default adapter", [](D3dRecAdapter &) {}, 0, 0, DEFAULT_CAPS, 256, D3DVS_VERSION(1, 1), 8},
      {"anisotropy 8", [](D3dRecAdapter &a) { a.caps.MaxAnisotropy = 8; }, 0, 0,
       DEFAULT_CAPS & ~0x8u, 256, D3DVS_VERSION(1, 1), 8},
      {"anisotropy 3", [](D3dRecAdapter &a) { a.caps.MaxAnisotropy = 3; }, 0, 0,
       DEFAULT_CAPS & ~0xEu, 256, D3DVS_VERSION(1, 1), 8},
      {"few constants are raised to 96",
       [](D3dRecAdapter &a) { a.caps.MaxVertexShaderConst = 64; }, 0, 0, DEFAULT_CAPS, 96,
       D3DVS_VERSION(1, 1), 8},
      {"many constants are cut to 256",
       [](D3dRecAdapter &a) { a.caps.MaxVertexShaderConst = 1024; }, 0, 0, DEFAULT_CAPS, 256,
       D3DVS_VERSION(1, 1), 8},
      {"stages are the lesser count",
       [](D3dRecAdapter &a) { a.caps.MaxSimultaneousTextures = 4; }, 0, 0, DEFAULT_CAPS, 256,
       D3DVS_VERSION(1, 1), 4},
      {"power-of-two textures only",
       [](D3dRecAdapter &a) { a.caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL; }, 0, 0,
       DEFAULT_CAPS & ~0x4000u, 256, D3DVS_VERSION(1, 1), 8},
      {"ps_1_1", [](D3dRecAdapter &a) { a.caps.PixelShaderVersion = D3DPS_VERSION(1, 1); }, 0, 0,
       DEFAULT_CAPS & ~0x30000u, 256, D3DVS_VERSION(1, 1), 8},
      // Vertex shaders are used only together with pixel shaders.
      {"vertex shaders without pixel shaders",
       [](D3dRecAdapter &a) { a.caps.PixelShaderVersion = 0; }, 0, 0,
       DEFAULT_CAPS & ~0xC38000u, 0, D3DVS_VERSION(1, 1), 8},
      {"vs_1_0 is not enough", [](D3dRecAdapter &a) { a.caps.VertexShaderVersion = 0xFFFE0100; },
       0, 0, DEFAULT_CAPS & ~0xC00000u, 0, 0xFFFE0100, 8},
      // Class 13 disables anisotropy.
      {"anisotropy withdrawn",
       [](D3dRecAdapter &a) {
         // MaxAnisotropy is left as it was, so the missing bits can only come from the card's
         // class.
         a.vendorId = 0x1002;
         a.deviceId = 0x5159;
         a.driverVersion = IDxDriverVersion(6, 14, 10, 7000);
       },
       0, 0, DEFAULT_CAPS & ~0xEu, 256, D3DVS_VERSION(1, 1), 8},
      // Windows 4.10 withdraws pixel (the 1.1 bit only) and vertex shaders.
      {"shaders withdrawn on 4.10", [](D3dRecAdapter &) {}, 4, 10,
       DEFAULT_CAPS & ~0xC08000u, 0, D3DVS_VERSION(1, 1), 8},
      // Intel class 31 runs vertex shaders in software: version 1.1 and
      // transform bits even without hardware vertex processing.
      {"software vertex shaders",
       [](D3dRecAdapter &a) {
         // The shader version and the transform capability are both removed, so bits 0x100,
         // 0x400000 and 0x800000 in the expected caps must come from the class.
         a.vendorId = 0x8086;
         a.deviceId = 0x2972;
         a.caps.VertexShaderVersion = 0;
         a.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
       },
       0, 0, DEFAULT_CAPS, 256, 0xFFFE0101, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh adapter per row keeps one row's edit from carrying over into the next.
    D3dRecAdapter a = D3dRecDefaultAdapter();
    c.edit(a);
    IDxCompatSetWindowsVersion(c.windowsMajor, c.windowsMinor);
    ASSERT_TRUE(Survey({a}));
    ASSERT_EQ(IDxEnumCount(), 1u);
    IDxAdapterRecord r = Record(0);
    // The whole word is compared, so an unexpected extra bit fails as surely as a missing one.
    EXPECT_EQ(r.caps, c.caps) << std::hex << r.caps << " vs " << c.caps;
    EXPECT_EQ(r.vsConstLimit, c.vsConstLimit);
    EXPECT_EQ(r.vsConstReserve, c.vsConstLimit ? 128u : 0u);
    EXPECT_EQ(r.vsVersion, c.vsVersion);
    EXPECT_EQ(r.stageCount, c.stageCount);
    EXPECT_EQ(r.maxClipPlanes, 6u);
  }
}

// Antialiasing levels 1 to 4 have the bits 0x400, 0x800, 0x1000 and 0x2000. Maskable sample types
// set them directly; the non-maskable type also needs a table that turns a level into a quality.
TEST_F(DxEnumTest, MultisampleLevels) {
  constexpr uint32_t NVIDIA = 0x10DE, OTHER = 0x1AF4;
  static const uint32_t QUALITY_NVIDIA[] = {0, 0, 1, 2, 2};
  // Levels 1 and 2 share quality 0 here, and levels 3 and 4 share quality 1. The rows expect a bit
  // only for the lower level of each pair, 0x400 and 0x1000.
  static const uint32_t QUALITY_OTHER[] = {0, 0, 0, 1, 1};
  struct Case {
    const char *name;
    uint32_t vendorId;
    uint64_t driver;
    std::vector<D3dRecMultiSample> offered;
    uint32_t bits;
    uint32_t nonMaskableOnly;
    const uint32_t *quality;
  };
  const uint64_t driver = IDxDriverVersion(6, 14, 10, 7000);
  const Case cases[] = {
      {"none", OTHER, driver, {}, 0, 0, nullptr},
      {"2 and 8 samples", OTHER, driver,
       {{D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_8_SAMPLES, 1}}, 0x400 | 0x2000, 0, nullptr},
      {"2, 3 and 4 samples", OTHER, driver,
       {{D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_3_SAMPLES, 1},
        {D3DMULTISAMPLE_4_SAMPLES, 1}},
       0x400 | 0x800 | 0x1000, 0, nullptr},
      // Maskable types come first: non-maskable levels are not looked at.
      {"maskable and non-maskable", NVIDIA, driver,
       {{D3DMULTISAMPLE_4_SAMPLES, 1}, {D3DMULTISAMPLE_NONMASKABLE, 4}}, 0x1000, 0, nullptr},
      {"non-maskable, 2 levels, nvidia", NVIDIA, driver, {{D3DMULTISAMPLE_NONMASKABLE, 2}},
       0x400 | 0x800 | 0x1000, 1, QUALITY_NVIDIA},
      {"non-maskable, 1 level, nvidia", NVIDIA, driver, {{D3DMULTISAMPLE_NONMASKABLE, 1}},
       0x400 | 0x800, 1, QUALITY_NVIDIA},
      {"non-maskable, 1 level, other", OTHER, driver, {{D3DMULTISAMPLE_NONMASKABLE, 1}},
       0x400 | 0x1000, 1, QUALITY_OTHER},
      // 8 samples alone leave room for the non-maskable levels.
      {"8 samples and non-maskable", OTHER, driver,
       {{D3DMULTISAMPLE_8_SAMPLES, 1}, {D3DMULTISAMPLE_NONMASKABLE, 3}},
       0x2000 | 0x400 | 0x1000, 1, QUALITY_OTHER},
      // This nvidia driver range may not multisample: nothing is probed.
      {"withdrawn by the driver's flags", NVIDIA, IDxDriverVersion(6, 14, 10, 5670),
       {{D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_NONMASKABLE, 2}}, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    D3dRecAdapter a = Adapter(c.vendorId, 0x0001, c.driver);
    a.multiSamples = c.offered;
    ASSERT_TRUE(Survey({a}));
    IDxAdapterRecord r = Record(0);
    // 0x3C00 is the sum of the four antialiasing bits; the remaining caps are the previous test's
    // concern.
    EXPECT_EQ(r.caps & 0x3C00, c.bits) << std::hex << r.caps;
    EXPECT_EQ(r.nonMaskableOnly, c.nonMaskableOnly);
    // Without non-maskable levels the record has no quality table, so the loop below must not be
    // reached.
    if (!c.quality) {
      EXPECT_EQ(r.multisampleQuality, nullptr);
      continue;
    }
    ASSERT_NE(r.multisampleQuality, nullptr);
    // Values are compared and not pointers, as the expected tables are this test's own copies.
    for (uint32_t level = 0; level < IDX_MULTISAMPLE_LEVELS; ++level)
      EXPECT_EQ(r.multisampleQuality[level], c.quality[level]) << level;
  }
}

// Each row surveys afresh and expects the same figure from the record, from the process-wide query
// and from the core's adapter query.
TEST_F(DxEnumTest, VideoMemory) {
  struct Case {
    const char *name;
    uint32_t vendorId, deviceId;
    uint64_t memory;
    bool diagnostic, directDraw;
    uint32_t bytes;
  };
  const Case cases[] = {
      // The diagnostic provider says "512.0 MB".
      {"diagnostic text", 0x1AF4, 0x0001, 512 * MIB, true, true, 536870912},
      {"DirectDraw-style query", 0x1AF4, 0x0001, 300 * MIB, false, true, 300 * MIB},
      {"no source", 0x1AF4, 0x0001, 300 * MIB, false, false, 0},
      // 4 GiB and more do not fit the record: the most it can say.
      {"4 GiB", 0x1AF4, 0x0001, 4096 * MIB, true, true, 0xFFFFFFFF},
      {"6 GiB", 0x1AF4, 0x0001, 6144 * MIB, true, true, 0xFFFFFFFF},
      {"6 GiB by query", 0x1AF4, 0x0001, 6144 * MIB, false, true, 0xFFFFFFFF},
      // Intel classes 26 and 30 are assumed to have 16 and 64 MiB, with no
      // query.
      {"assumed 16 MiB", 0x8086, 0x7800, 256 * MIB, true, true, 16 * MIB},
      {"assumed 64 MiB", 0x8086, 0x2582, 256 * MIB, true, true, 64 * MIB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    D3dRecAdapter a = Adapter(c.vendorId, c.deviceId, IDxDriverVersion(6, 14, 10, 7000));
    a.videoMemory = c.memory;
    // Chosen before the survey, which is when the memory figure is taken. With neither source the
    // figure is 0.
    D3dRecSetVideoMemorySources(c.diagnostic, c.directDraw);
    ASSERT_TRUE(Survey({a}));
    EXPECT_EQ(Record(0).videoMemory, c.bytes);
    EXPECT_EQ(IDxEnumVideoMemory(), c.bytes);
    uint32_t caps = 0, value = 0;
    ASSERT_TRUE(GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, &value));
    EXPECT_EQ(value, c.bytes);
    EXPECT_EQ(caps, Record(0).caps);
  }

  // The figure is taken once for the process: a later survey keeps it.
  D3dRecAdapter a = D3dRecDefaultAdapter();
  a.videoMemory = 512 * MIB;
  ASSERT_TRUE(Survey({a}));
  a.videoMemory = 128 * MIB;
  // Passing true keeps the process-wide figure, so the new record shows the earlier 512 MiB
  // although its adapter now has 128.
  ASSERT_TRUE(Survey({a}, true));
  EXPECT_EQ(Record(0).videoMemory, 512 * MIB);
}

// Command 26 and 27 records as the core builds them, sent straight to the
// entry so that every result code shows.
uint32_t EnumAdapter(uint32_t adapter, uint32_t chars, char16_t *name, uint32_t *caps,
                     uint32_t *value) {
  // Aligned to 8 for the pointers stored in it. The length stands at offset 0, the command at 4
  // and the two arguments at 8 and 12.
  alignas(8) uint8_t record[DDI_ENUM_ADAPTER_BYTES] = {};
  DdiPut(record, 0, DDI_ENUM_ADAPTER_BYTES);
  DdiPut(record, 4, (uint32_t)DDI_CMD_ENUM_ADAPTER);
  DdiPut(record, 8, adapter);
  DdiPut(record, 12, chars);
  // The pointer itself goes into the record, so the back end writes straight into the caller's
  // buffers.
  DdiPut(record, DDI_ENUM_ADAPTER_NAME, name);
  DdiPut(record, DDI_ENUM_ADAPTER_CAPS, caps);
  DdiPut(record, DDI_ENUM_ADAPTER_VALUE, value);
  return IDxDdiExecute(0, sizeof record, record);
}

// Passes four separate output pointers, DDI_PTR bytes apart, aimed at consecutive elements of out:
// width, height, bits and refresh rate.
uint32_t EnumMode(uint32_t adapter, uint32_t mode, uint32_t out[4]) {
  alignas(8) uint8_t record[DDI_ENUM_MODE_BYTES] = {};
  DdiPut(record, 0, DDI_ENUM_MODE_BYTES);
  DdiPut(record, 4, (uint32_t)DDI_CMD_ENUM_MODE);
  DdiPut(record, 8, adapter);
  DdiPut(record, 12, mode);
  for (uint32_t i = 0; i < 4; ++i)
    DdiPut(record, DDI_ENUM_MODE_OUTS + i * DDI_PTR, out + i);
  return IDxDdiExecute(0, sizeof record, record);
}

TEST_F(DxEnumTest, AdapterNamesAreCutToTheBuffer) {
  D3dRecAdapter a = D3dRecDefaultAdapter();
  a.description = "Recording Display Adapter";
  D3dRecAdapter longName = D3dRecDefaultAdapter();
  longName.description = std::string(600, 'x');  // more than the identifier holds
  ASSERT_TRUE(Survey({a, longName}));

  char16_t name[8];
  // The filler shows whether anything is written beyond the given size.
  for (char16_t &ch : name)
    ch = u'?';
  uint32_t caps = 0, value = 0;
  // The size counts the terminator: 6 leaves room for five characters, and name[6] must keep its
  // filler.
  ASSERT_EQ(EnumAdapter(0, 6, name, &caps, &value), DDI_RESULT_OK);
  EXPECT_EQ(std::u16string(name), u"Recor");
  EXPECT_EQ(name[6], u'?');
  EXPECT_EQ(caps, DEFAULT_CAPS);
  EXPECT_EQ(value, 256 * MIB);

  std::vector<char16_t> wide(1024, u'?');
  ASSERT_EQ(EnumAdapter(1, 1024, wide.data(), nullptr, nullptr), DDI_RESULT_OK);
  // The buffer has room for 1024, so the limit is Direct3D's 512-byte description, which holds 511
  // characters and a terminator.
  EXPECT_EQ(std::u16string(wide.data()), std::u16string(511, u'x'));

  // Null outputs are skipped; a size without a buffer writes nothing.
  EXPECT_EQ(EnumAdapter(0, 64, nullptr, nullptr, nullptr), DDI_RESULT_OK);
  // Two adapters were surveyed, so index 2 is the first one past the end.
  EXPECT_EQ(EnumAdapter(2, 0, nullptr, &caps, nullptr), DDI_RESULT_NO_DEVICE);
}

// Only modes in the desktop's format are counted. The 16-bit mode is passed over, so index 1 is
// the 1920 x 1080 mode and index 2 is out of range although the adapter has three modes. X8R8G8B8
// is reported as 24 bits.
TEST_F(DxEnumTest, ModesInTheDesktopFormat) {
  D3dRecAdapter a = D3dRecDefaultAdapter();
  a.modes = {{800, 600, 75, D3DFMT_X8R8G8B8},
             {640, 480, 60, D3DFMT_R5G6B5},
             {1920, 1080, 144, D3DFMT_X8R8G8B8}};
  ASSERT_TRUE(Survey({a}));

  uint32_t out[4] = {};
  ASSERT_EQ(EnumMode(0, 0, out), DDI_RESULT_OK);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>({800, 600, 24, 75}));
  uint32_t width, height, bits, refresh;
  ASSERT_TRUE(GrDeviceEnumMode(GR_INTERFACE_DX9, 0, 1, &width, &height, &bits, &refresh));
  EXPECT_EQ(std::vector<uint32_t>({width, height, bits, refresh}),
            std::vector<uint32_t>({1920, 1080, 24, 144}));
  EXPECT_EQ(EnumMode(0, 2, out), DDI_RESULT_OUT_OF_RANGE);
  EXPECT_FALSE(GrDeviceEnumMode(GR_INTERFACE_DX9, 0, 2, &width, &height, &bits, &refresh));
  // An unknown adapter has a result of its own, distinct from a mode index past the end.
  EXPECT_EQ(EnumMode(1, 0, out), DDI_RESULT_NO_DEVICE);
}

// Unbinding first forces the queries to bind for themselves, which fails with the library absent.
// The raw entry names that reason; the core's call just returns false.
TEST_F(DxEnumTest, QueriesWithoutDirect3D) {
  Unbind();
  D3dRecSetLibraryPresent(false);
  uint32_t caps = 0, out[4] = {};
  EXPECT_EQ(EnumAdapter(0, 0, nullptr, &caps, nullptr), DDI_RESULT_NO_DIRECT3D);
  EXPECT_EQ(EnumMode(0, 0, out), DDI_RESULT_NO_DIRECT3D);
  EXPECT_FALSE(GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, nullptr));
}

}  // namespace
