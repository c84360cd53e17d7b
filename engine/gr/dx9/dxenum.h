// Adapters, display modes and video memory: one record per hardware
// adapter, surveyed when Direct3D is bound, with the capability bits the
// back end and the game's settings read; the adapter and mode queries of
// the graphics core.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct DdiCommand;
class IDirect3D9;

enum : uint32_t {
  IDX_DEVICE_HARDWARE = 1,
  IDX_DEVICE_REFERENCE = 2,
};

// Capability bits of an adapter record.
enum : uint32_t {
  IDX_CAPS_CUBE_MIP_POINT = 0x1,
  IDX_CAPS_ANISOTROPY_4 = 0x2,
  IDX_CAPS_ANISOTROPY_8 = 0x4,
  IDX_CAPS_ANISOTROPY_16 = 0x8,
  IDX_CAPS_MIP_LINEAR = 0x10,
  IDX_CAPS_FULLSCREEN_GAMMA = 0x20,
  IDX_CAPS_HARDWARE = 0x40,
  IDX_CAPS_HW_RASTERIZATION = 0x80,
  IDX_CAPS_HW_TRANSFORM = 0x100,
  IDX_CAPS_ANTIALIAS_1 = 0x400,  // 2, 3, 4 and 8 samples
  IDX_CAPS_ANTIALIAS_2 = 0x800,
  IDX_CAPS_ANTIALIAS_3 = 0x1000,
  IDX_CAPS_ANTIALIAS_4 = 0x2000,
  IDX_CAPS_NONPOW2 = 0x4000,
  IDX_CAPS_PS_1_1 = 0x8000,
  IDX_CAPS_PS_1_4 = 0x10000,
  IDX_CAPS_PS_2_0 = 0x20000,
  IDX_CAPS_REFERENCE = 0x40000,
  IDX_CAPS_STENCIL = 0x200000,
  IDX_CAPS_VERTEX_SHADERS_2 = 0x400000,
  IDX_CAPS_VERTEX_SHADERS = 0x800000,
  IDX_CAPS_ALWAYS = 0x2000000,
};

constexpr uint32_t IDX_VENDOR_NAME_CHARS = 32;
constexpr uint32_t IDX_MULTISAMPLE_LEVELS = 5;

struct IDxAdapterRecord {
  uint32_t ordinal;
  uint32_t compatFlags;
  uint32_t deviceType;
  uint32_t caps;
  uint32_t deviceId;  // PCI ids
  uint32_t vendorId;
  uint32_t maxClipPlanes;
  uint32_t vsConstLimit;  // 96 to 256 with vertex shaders, else 0
  uint32_t vsConstReserve;  // 128 with vertex shaders, else 0
  uint32_t nonMaskableOnly;
  // Multisample quality used at reset for antialiasing levels 0 to 4.
  const uint32_t *multisampleQuality;
  uint32_t classValues[2];  // per-card values of the compatibility tables
  uint32_t psVersion;
  uint32_t stageCount;
  char16_t vendorName[IDX_VENDOR_NAME_CHARS];
  uint32_t vsVersion;
  uint32_t videoMemory;  // bytes, clamped to 32 bits
};

// Empties the list and adds a record for every adapter whose hardware
// device can rasterise.
void IDxEnumBuild(IDirect3D9 *d3d);
// Copies the record at a list index (not an ordinal); false when out of
// range.
bool IDxEnumGetRecord(uint32_t index, IDxAdapterRecord *out);
uint32_t IDxEnumCount();
void IDxEnumFree();

// DDI_CMD_ENUM_ADAPTER and DDI_CMD_ENUM_MODE; the record's length has been
// checked against the layout.
uint32_t IDxEnumAdapter(const DdiCommand *record);
uint32_t IDxEnumMode(const DdiCommand *record);

// The video memory of the first adapter surveyed in the process, bytes,
// clamped to 32 bits.
uint32_t IDxEnumVideoMemory();

//============================================================================
// Seams
//============================================================================

// Forgets the process-wide video memory figure (tests).
void IDxEnumResetVideoMemory();
