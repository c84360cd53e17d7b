// Hardware compatibility tables: classifies a display adapter by its PCI
// vendor and device id, the display driver's version and the Windows
// version, and derives the flags that switch off features known to
// misbehave on that combination.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct IDxAdapterRecord;

// compatFlags bits. The unnamed bits are read where the device, draw and
// texture code say.
enum : uint32_t {
  COMPAT_NO_USER_CLIP_PLANES = 0x1,
  COMPAT_DISABLE_ANISOTROPY = 0x10,
  COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
  COMPAT_DISABLE_LOCK_HINTS = 0x100,
  COMPAT_DISABLE_MULTISAMPLE = 0x200,
  COMPAT_DISABLE_BUMP_ENV_MAP = 0x400,
  COMPAT_DISABLE_PIXEL_SHADERS = 0x800,
  COMPAT_DISABLE_RENDER_TARGET_TEXTURES = 0x1000,
  COMPAT_SKIP_END_FRAME_WORK = 0x2000,
  COMPAT_WINDOWED_DEPTH16 = 0x4000,
  COMPAT_DISABLE_32BIT_TEXTURES = 0x8000,
  COMPAT_DISABLE_VERTEX_SHADERS = 0x10000,
  COMPAT_DISABLE_SHADER_SKINNING = 0x20000,
  COMPAT_NO_CAPS_QUERY = 0x400000,
  COMPAT_SOFTWARE_VERTEX_SHADERS = 0x4000000,
  COMPAT_ASSUME_16MB_VIDEO_MEMORY = 0x8000000,
  COMPAT_ASSUME_64MB_VIDEO_MEMORY = 0x10000000,
};

// What the classification reads of an adapter: its identifier's ids and
// driver version (four 16-bit parts, the first in the high word).
struct IDxCompatInput {
  uint32_t vendorId;
  uint32_t deviceId;
  uint64_t driverVersion;
  uint32_t deviceType;  // 1 hardware, 2 reference
};

// Fills compatFlags, the vendor and device ids, the vendor name and the two
// class values of the record. Hardware records only; any other device type
// keeps flags 0 and class values 2. Reads the identifier of the record's
// adapter from the bound Direct3D object ("d3d" is asserted).
void IDxCompatClassify(IDxAdapterRecord *record);
// The same from given ids, without Direct3D.
void IDxCompatClassifyIds(IDxAdapterRecord *record, const IDxCompatInput &input);

// The Windows version the rules are matched against; 0.0 (no Windows
// version, the default here) matches only rules for any version.
void IDxCompatSetWindowsVersion(uint32_t major, uint32_t minor);

constexpr uint64_t IDxDriverVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return ((uint64_t)a << 48) | ((uint64_t)b << 32) | ((uint64_t)c << 16) | d;
}
