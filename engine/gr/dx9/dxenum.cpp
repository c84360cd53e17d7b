/*
 * Surveys the machine's Direct3D 9 adapters and answers queries about them and their display
 * modes. The Direct3D binding calls the build and free hooks, registered during static
 * initialisation. Each build turns adapters into records: driver caps are read, compatibility
 * flags are derived from the adapter's identity, and the two are merged into one capability mask.
 * Queries then index that list, so they need a bound Direct3D object first. The video memory
 * figure is cached apart from the list and survives its release.
 */
#include "engine/gr/dx9/dxenum.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/utf.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9.h"

namespace {

// An index here is a position in the list, not a Direct3D ordinal: when adapter 0 is passed over,
// adapter 1 sits at index 0. That is why each record carries its own ordinal.
std::vector<IDxAdapterRecord> s_adapters;

// The binding surveys the adapters whenever it binds and drops the list at
// its last release.
const bool s_surveyInstalled = [] {
  IDxD3DSetSurvey(IDxEnumBuild, IDxEnumFree);
  return true;
}();

// Multisample quality for antialiasing levels 0 to 4 on cards that offer
// only non-maskable multisampling.
constexpr uint32_t QUALITY_NVIDIA[IDX_MULTISAMPLE_LEVELS] = {0, 0, 1, 2, 2};
constexpr uint32_t QUALITY_OTHER[IDX_MULTISAMPLE_LEVELS] = {0, 0, 0, 1, 1};
constexpr uint32_t VENDOR_NVIDIA = 0x10DE;

// 64 bits wide so that products do not wrap: 4096 * MIB is 0x100000000.
constexpr uint64_t MIB = 1024 * 1024;

// Kept apart from the figure, so that a query that found 0 bytes also counts as done.
bool s_videoMemoryKnown;
uint64_t s_videoMemory;  // bytes, as the query gave them

// The diagnostic provider's figure is text in megabytes ("512.0 MB"), read
// as strtoul reads it, base from the text; without it the DirectDraw-style
// query answers.
uint64_t QueryVideoMemory() {
  char16_t text[64] = {};
  uint64_t bytes = 0;
  if (D3d9DiagDisplayMemory(text, 64)) {
    char narrow[64];
    uint32_t i = 0;
    // Stops at the first non-ASCII character and after at most 63, which leaves room for the
    // terminator.
    for (; i + 1 < 64 && text[i] && text[i] < 0x80; ++i)
      narrow[i] = (char)text[i];
    narrow[i] = 0;
    // strtoul stops at the point, so "512.0 MB" gives 512 and 536870912 bytes. Text without a
    // leading number gives 0 and falls through to the second query.
    bytes = (uint64_t)strtoul(narrow, nullptr, 0) * MIB;
  }
  if (!bytes && !D3d9LocalVideoMemory(&bytes))
    bytes = 0;
  return bytes;
}

// Kept for the whole process: the first adapter's figure serves them all.
uint32_t VideoMemory(uint32_t compatFlags) {
  // The flags matter only on the call that fills the cache; with both set, 16 MiB wins.
  if (!s_videoMemoryKnown) {
    if (compatFlags & COMPAT_ASSUME_16MB_VIDEO_MEMORY)
      s_videoMemory = 16 * MIB;
    else if (compatFlags & COMPAT_ASSUME_64MB_VIDEO_MEMORY)
      s_videoMemory = 64 * MIB;
    else
      s_videoMemory = QueryVideoMemory();
    s_videoMemoryKnown = true;
  }
  // Cards with 4 GiB and more would wrap in 32 bits; they get the most the
  // record can say.
  return s_videoMemory > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)s_videoMemory;
}

// Drops the high word, which marks the shader kind, and leaves major and minor: 0xFFFF0104 becomes
// 0x104, version 1.4.
uint32_t ShaderVersion(uint32_t version) {
  return version & 0xFFFF;
}

// Adds antialiasing flags to caps that are already filled in. Full-screen X8R8G8B8 is probed with
// fixed sample counts first; the non-maskable type is tried only if none of the first three flags
// was set.
void AddMultisample(IDirect3D9 *d3d, IDxAdapterRecord *record) {
  static const D3DMULTISAMPLE_TYPE TYPES[] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                              D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
  D3DDEVTYPE type = (D3DDEVTYPE)record->deviceType;
  for (uint32_t level = 0; level < 4; ++level) {
    if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(record->ordinal, type, D3DFMT_X8R8G8B8, 0,
                                                  TYPES[level], nullptr)))
      record->caps |= IDX_CAPS_ANTIALIAS_1 << level;
  }
  if (record->caps & (IDX_CAPS_ANTIALIAS_1 | IDX_CAPS_ANTIALIAS_2 | IDX_CAPS_ANTIALIAS_3))
    return;
  uint32_t levels = 0;
  if (FAILED(d3d->CheckDeviceMultiSampleType(record->ordinal, type, D3DFMT_X8R8G8B8, 0,
                                             D3DMULTISAMPLE_NONMASKABLE, &levels)))
    return;
  record->nonMaskableOnly = 1;
  record->caps |= IDX_CAPS_ANTIALIAS_1;
  if (record->vendorId == VENDOR_NVIDIA) {
    // The record holds a pointer to a table of static lifetime, so copies of the record stay valid
    // after the list is freed.
    record->multisampleQuality = QUALITY_NVIDIA;
    if (levels >= 1)
      record->caps |= IDX_CAPS_ANTIALIAS_2;
    if (levels > 1)
      record->caps |= IDX_CAPS_ANTIALIAS_3;
  } else {
    record->multisampleQuality = QUALITY_OTHER;
    // With one or more quality levels the third flag is set while the second stays clear; with 0
    // levels only the first remains.
    if (levels > 0)
      record->caps |= IDX_CAPS_ANTIALIAS_3;
  }
}

void AddRecord(IDirect3D9 *d3d, uint32_t ordinal, uint32_t deviceType) {
  D3DCAPS9 caps;
  memset(&caps, 0, sizeof caps);
  if (FAILED(d3d->GetDeviceCaps(ordinal, (D3DDEVTYPE)deviceType, &caps)))
    return;
  bool hardware = deviceType == IDX_DEVICE_HARDWARE;
  bool rasterizes = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  // Passes over an adapter whose driver does not rasterize in hardware although the hardware
  // device type was asked for.
  if (hardware != rasterizes)
    return;

  IDxAdapterRecord record;
  memset(&record, 0, sizeof record);
  record.ordinal = ordinal;
  record.deviceType = deviceType;
  record.maxClipPlanes = caps.MaxUserClipPlanes;
  record.psVersion = caps.PixelShaderVersion;
  // The smaller of the two limits counts: 8 blend stages with 4 simultaneous textures give 4.
  record.stageCount = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures
                          ? caps.MaxTextureBlendStages
                          : caps.MaxSimultaneousTextures;
  record.vsVersion = caps.VertexShaderVersion;
  // Reads the ordinal and device type, so both must be set before this call. The resulting flags
  // steer everything below.
  IDxCompatClassify(&record);
  if (!record.maxClipPlanes)
    record.compatFlags |= COMPAT_NO_USER_CLIP_PLANES;
  uint32_t compat = record.compatFlags;
  record.videoMemory = VideoMemory(compat);

  uint32_t bits = IDX_CAPS_ALWAYS;
  if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
    bits |= IDX_CAPS_CUBE_MIP_POINT;
  if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) &&
      !(compat & COMPAT_DISABLE_ANISOTROPY)) {
    // The steps add up: a maximum of 8 sets the flags for 4 and 8, and 16 sets all three.
    if (caps.MaxAnisotropy > 3)
      bits |= IDX_CAPS_ANISOTROPY_4;
    if (caps.MaxAnisotropy > 7)
      bits |= IDX_CAPS_ANISOTROPY_8;
    if (caps.MaxAnisotropy > 15)
      bits |= IDX_CAPS_ANISOTROPY_16;
  }
  if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
    bits |= IDX_CAPS_MIP_LINEAR;
  if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
    bits |= IDX_CAPS_FULLSCREEN_GAMMA;
  if (hardware) {
    bits |= IDX_CAPS_HARDWARE;
    if (rasterizes)
      bits |= IDX_CAPS_HW_RASTERIZATION;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
      bits |= IDX_CAPS_HW_TRANSFORM;
  } else {
    bits |= IDX_CAPS_REFERENCE;
  }
  // D3DPTEXTURECAPS_POW2 is a restriction, so its absence means free sizes; the conditional flag
  // allows other sizes under limits.
  if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ||
      !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
    bits |= IDX_CAPS_NONPOW2;
  uint32_t ps = ShaderVersion(record.psVersion);
  if (ps >= 0x101)
    bits |= IDX_CAPS_PS_1_1;
  if (ps >= 0x104)
    bits |= IDX_CAPS_PS_1_4;
  if (ps >= 0x200)
    bits |= IDX_CAPS_PS_2_0;
  if (ShaderVersion(record.vsVersion) > 0x100)
    bits |= IDX_CAPS_VERTEX_SHADERS;

  if (compat & COMPAT_SOFTWARE_VERTEX_SHADERS) {
    ASSERT_MSG(compat & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
               "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
    // The version token of vertex shader 1.1, replacing what the driver reported. The pixel shader
    // rule below can still clear the flag set here.
    record.vsVersion = 0xFFFE0101;
    bits |= IDX_CAPS_VERTEX_SHADERS | IDX_CAPS_HW_TRANSFORM;
  }
  // Vertex shaders are only used together with pixel shaders.
  if ((bits & IDX_CAPS_VERTEX_SHADERS) && !(bits & IDX_CAPS_PS_1_1))
    bits &= ~IDX_CAPS_VERTEX_SHADERS;
  if (compat & COMPAT_DISABLE_PIXEL_SHADERS)
    bits &= ~IDX_CAPS_PS_1_1;
  if (compat & COMPAT_DISABLE_VERTEX_SHADERS)
    bits &= ~IDX_CAPS_VERTEX_SHADERS;
  // Tested only after every rule that can clear the flag. The constant limit is held to 96 to 256:
  // 64 becomes 96 and 300 becomes 256. Without vertex shaders both fields stay 0.
  if (bits & IDX_CAPS_VERTEX_SHADERS) {
    bits |= IDX_CAPS_VERTEX_SHADERS_2;
    uint32_t limit = caps.MaxVertexShaderConst;
    record.vsConstLimit = limit < 96 ? 96 : limit > 256 ? 256 : limit;
    record.vsConstReserve = 128;
  }
  // Must come before AddMultisample, which ORs its flags into caps; a later assignment would wipe
  // them.
  record.caps = bits;

  if (!(compat & COMPAT_DISABLE_MULTISAMPLE))
    AddMultisample(d3d, &record);
  s_adapters.push_back(record);
}

// The pointer goes stale when the list is rebuilt or freed, so it must not be kept across a bind
// or release.
const IDxAdapterRecord *RecordAt(uint32_t index) {
  return index < s_adapters.size() ? &s_adapters[index] : nullptr;
}

}  // namespace

// The compatibility classification of a record, from its adapter's identifier.
void IDxCompatClassify(IDxAdapterRecord *record) {
  ASSERT(record);
  // Device types other than hardware are classified with all ids 0.
  IDxCompatInput input = {0, 0, 0, record->deviceType};
  if (record->deviceType == IDX_DEVICE_HARDWARE) {
    // IDxEnumBuild gets here through AddRecord, so the binding must already hand out its object
    // while the survey runs.
    IDirect3D9 *d3d = IDxD3DGet();
    ASSERT(d3d);
    D3DADAPTER_IDENTIFIER9 ident;
    memset(&ident, 0, sizeof ident);
    // Each adapter by its own identity: a second card of another vendor
    // must not take the first one's flags.
    HRESULT hr = d3d->GetAdapterIdentifier(record->ordinal, 0, &ident);
    if (FAILED(hr))
      IDxReportFailure(hr, __FILE__, __LINE__);
    input.vendorId = ident.VendorId;
    input.deviceId = ident.DeviceId;
    input.driverVersion = ident.DriverVersion;
  }
  IDxCompatClassifyIds(record, input);
}

void IDxEnumBuild(IDirect3D9 *d3d) {
  ASSERT(d3d);
  // Starts afresh, so that binding again does not list adapters twice.
  s_adapters.clear();
  uint32_t count = d3d->GetAdapterCount();
  for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
    AddRecord(d3d, ordinal, IDX_DEVICE_HARDWARE);
  s_adapters.shrink_to_fit();
}

// Hands out a copy, which outlives the list; out is left untouched when the index is past the end.
bool IDxEnumGetRecord(uint32_t index, IDxAdapterRecord *out) {
  const IDxAdapterRecord *record = RecordAt(index);
  if (!record)
    return false;
  *out = *record;
  return true;
}

uint32_t IDxEnumCount() {
  return (uint32_t)s_adapters.size();
}

void IDxEnumFree() {
  s_adapters.clear();
  s_adapters.shrink_to_fit();
}

// Answers 0 until a survey has filled the cache, and is capped like the figure in the records.
uint32_t IDxEnumVideoMemory() {
  return s_videoMemory > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)s_videoMemory;
}

// The next record built queries afresh; records already in the list keep their old figure.
void IDxEnumResetVideoMemory() {
  s_videoMemoryKnown = false;
  s_videoMemory = 0;
}

uint32_t IDxEnumAdapter(const DdiCommand *record) {
  // Comes before the lookup: should this call bind, the survey refills the list that RecordAt
  // reads.
  IDirect3D9 *d3d = IDxD3DGet();
  if (!d3d)
    return DDI_RESULT_NO_DIRECT3D;
  const IDxAdapterRecord *adapter = RecordAt(DdiGet<uint32_t>(record, 8));
  if (!adapter)
    return DDI_RESULT_NO_DEVICE;
  D3DADAPTER_IDENTIFIER9 ident;
  memset(&ident, 0, sizeof ident);
  HRESULT hr = d3d->GetAdapterIdentifier(adapter->ordinal, 0, &ident);
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
  uint32_t chars = DdiGet<uint32_t>(record, 12);
  char16_t *name = DdiGet<char16_t *>(record, DDI_ENUM_ADAPTER_NAME);
  if (name && chars) {
    // The driver's text need not be terminated within its field.
    char description[sizeof ident.Description + 1];
    // A description that fills its whole field gives length equal to the field size, and the
    // terminator lands in the extra byte.
    size_t length = strnlen(ident.Description, sizeof ident.Description);
    memcpy(description, ident.Description, length);
    description[length] = 0;
    UtfToUtf16(name, description, chars);
  }
  // Each output pointer is optional; a null one is skipped.
  if (uint32_t *caps = DdiGet<uint32_t *>(record, DDI_ENUM_ADAPTER_CAPS))
    *caps = adapter->caps;
  if (uint32_t *memory = DdiGet<uint32_t *>(record, DDI_ENUM_ADAPTER_VALUE))
    *memory = adapter->videoMemory;
  return DDI_RESULT_OK;
}

uint32_t IDxEnumMode(const DdiCommand *record) {
  IDirect3D9 *d3d = IDxD3DGet();
  if (!d3d)
    return DDI_RESULT_NO_DIRECT3D;
  const IDxAdapterRecord *adapter = RecordAt(DdiGet<uint32_t>(record, 8));
  if (!adapter)
    return DDI_RESULT_NO_DEVICE;
  uint32_t index = DdiGet<uint32_t>(record, 12);
  // A caller can count index up from 0 until this answer marks the end of the modes.
  if (index >= d3d->GetAdapterModeCount(adapter->ordinal, D3DFMT_X8R8G8B8))
    return DDI_RESULT_OUT_OF_RANGE;
  D3DDISPLAYMODE mode;
  memset(&mode, 0, sizeof mode);
  HRESULT hr = d3d->EnumAdapterModes(adapter->ordinal, D3DFMT_X8R8G8B8, index, &mode);
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, __LINE__);
  // The range covers R8G8B8, A8R8G8B8 and X8R8G8B8, answered as 24 since alpha or padding is not
  // counted; other formats answer 16.
  uint32_t colorBits = mode.Format >= D3DFMT_R8G8B8 && mode.Format <= D3DFMT_X8R8G8B8 ? 24 : 16;
  const uint32_t values[4] = {mode.Width, mode.Height, colorBits, mode.RefreshRate};
  for (uint32_t i = 0; i < 4; ++i) {
    // The output pointers lie side by side, DDI_PTR bytes apart, in the order of values: i = 2
    // fetches the one for the colour bits.
    if (uint32_t *out = DdiGet<uint32_t *>(record, DDI_ENUM_MODE_OUTS + i * DDI_PTR))
      *out = values[i];
  }
  return DDI_RESULT_OK;
}
