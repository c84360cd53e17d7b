/*
 * Turns an adapter's ids, its driver version and the Windows version into feature flags, two class
 * values and a vendor name. The work runs in stages over constant tables: the ids give a vendor
 * code and a device class, the stored Windows version gives a Windows code, and these codes
 * together with the driver version select the rules whose flags are combined. The Windows version
 * is shared state, so it must be set before an adapter is classified for version-bound rules to
 * apply. In each code 0 means not recognised, and such adapters still get the rules that set no
 * condition on it.
 */
#include "engine/gr/dx9/dxcompat.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/dx9/dxenum.h"

namespace {

// Maps a range of device ids of one PCI vendor to the small codes that the later tables use as
// keys.
struct DeviceRow {
  uint32_t vendorId;
  uint32_t lowDevice;
  uint32_t highDevice;  // inclusive
  // Also the index into VENDOR_NAMES, so a new code needs an entry there. Two PCI vendor ids may
  // share a code, as 0x12D2 and 0x10DE share 6.
  uint32_t vendorCode;
  // Key into RULES and CLASS_VALUES. No row may use 0, which is kept for devices that match no
  // range.
  uint32_t deviceClass;
};

// Where ranges overlap the first row wins, so the order is part of the
// data. The 0x1023 row's bounds are reversed: it names the vendor but
// matches no device.
constexpr DeviceRow DEVICE_ROWS[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},
    {0x121A, 0x0005, 0x0005, 1, 2},
    {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5},
    {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},
    {0x3D3D, 0x0009, 0x0009, 2, 6},
    {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6},
    {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8},
    {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9},
    {0x1002, 0x4C46, 0x4C46, 3, 9},
    {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11},
    {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13},
    {0x1002, 0x4437, 0x4437, 3, 13},
    {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13},
    {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16},
    {0x1002, 0x5148, 0x5155, 3, 16},
    {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17},
    {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18},
    {0x1002, 0x5833, 0x5838, 3, 18},
    {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19},
    {0x1002, 0x5940, 0x5942, 3, 19},
    {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19},
    {0x1002, 0x5C43, 0x5C43, 3, 19},
    {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20},
    {0x1002, 0x4E44, 0x4E45, 3, 21},
    {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22},
    {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22},
    {0x1002, 0x4E4A, 0x4E4B, 3, 22},
    {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23},
    {0x1002, 0x5B70, 0x5B70, 3, 23},
    {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23},
    {0x1002, 0x3E50, 0x3E50, 3, 24},
    {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24},
    {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25},
    {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27},
    {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29},
    {0x8086, 0x2582, 0x2582, 4, 30},
    {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30},
    {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31},
    {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32},
    {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},
    {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36},
    {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37},
    {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40},
    {0x10DE, 0x00A0, 0x00A0, 6, 40},
    {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41},
    {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42},
    {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0200, 0x020F, 6, 43},
    {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46},
    {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0330, 0x0338, 6, 46},
    {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x031A, 0x031B, 6, 48},
    {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49},
    {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49},
    {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49},
    {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50},
    {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51},
    {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51},
    {0x10DE, 0x00C2, 0x00C2, 6, 51},
    {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51},
    {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54},
    {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},
    {0x1039, 0x6300, 0x6300, 8, 56},
    {0x1023, 0x9880, 0x9800, 9, 57},
};
// Pins the row count, so a row added or lost by accident stops the build.
static_assert(sizeof DEVICE_ROWS / sizeof DEVICE_ROWS[0] == 129);

// Used as an exclusive upper bound, so it admits each driver version except the all-ones value
// itself.
constexpr uint64_t NO_LIMIT = ~(uint64_t)0;

// One rule: its flags apply when all of its conditions hold. A zero in any of the three code
// fields drops that condition.
struct RuleRow {
  uint32_t vendorCode;  // 0: any
  uint32_t deviceClass;
  uint32_t windowsCode;
  uint64_t driverFrom;  // lowest <= driver < limit
  uint64_t driverBelow;
  uint32_t flags;
};

// Short form for the table. Versions compare correctly as plain integers because the first part
// sits in the highest 16 bits, which holds as long as each part fits 16 bits.
constexpr uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return IDxDriverVersion(a, b, c, d);
}

// Flags of all matching rows add up, so unlike the device rows their order has no effect. A range
// such as 5.13.1.1240 up to 5.13.1.1241 hits exactly one version. One value can carry several
// flags: 0x10800 is 0x10000 and 0x800, which turns off both vertex and pixel shaders.
constexpr RuleRow RULES[] = {
    {3, 8, 0, 0, NO_LIMIT, 0x8000},
    {3, 9, 0, 0, NO_LIMIT, 0x8000},
    {6, 38, 0, 0, NO_LIMIT, 0x20},
    {6, 0, 0, 0, V(6, 0, 0, 0), 0x4000},
    {6, 0, 0, V(4, 13, 1, 1240), V(4, 13, 1, 1241), 0x100},
    {6, 0, 0, V(5, 13, 1, 1240), V(5, 13, 1, 1241), 0x100},
    {6, 0, 0, 0, V(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, 0, NO_LIMIT, 0x200000},
    {6, 42, 0, 0, NO_LIMIT, 0x200000},
    {6, 43, 0, 0, NO_LIMIT, 0x200000},
    {6, 43, 0, 0, NO_LIMIT, 0x400},
    {6, 41, 0, 0, NO_LIMIT, 0x1},
    {6, 42, 0, 0, NO_LIMIT, 0x1},
    {6, 43, 0, 0, NO_LIMIT, 0x1},
    {6, 44, 0, 0, NO_LIMIT, 0x1},
    {6, 0, 0, 0, NO_LIMIT, 0x1000000},
    {3, 13, 0, 0, NO_LIMIT, 0x10},
    {3, 14, 0, 0, NO_LIMIT, 0x10},
    {3, 15, 0, 0, NO_LIMIT, 0x10},
    {6, 46, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 46, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 47, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 47, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 48, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 48, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {4, 0, 0, 0, NO_LIMIT, 0x80},
    {6, 0, 2, 0, NO_LIMIT, 0x2},
    {6, 0, 3, 0, NO_LIMIT, 0x2},
    {3, 13, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 13, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {3, 10, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 10, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {4, 27, 0, 0, NO_LIMIT, 0x1000},
    {6, 39, 0, 0, NO_LIMIT, 0x1000},
    {6, 40, 0, 0, NO_LIMIT, 0x1000},
    {6, 0, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x200},
    {6, 0, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x200},
    {3, 16, 0, 0, NO_LIMIT, 0x20000},
    {3, 17, 0, 0, NO_LIMIT, 0x20000},
    {3, 18, 0, 0, NO_LIMIT, 0x20000},
    {3, 19, 0, 0, NO_LIMIT, 0x20000},
    {4, 30, 0, 0, NO_LIMIT, 0x4000040},
    {4, 31, 0, 0, NO_LIMIT, 0x4000040},
    {4, 32, 0, 0, NO_LIMIT, 0x4000040},
    {4, 26, 0, 0, NO_LIMIT, 0x8000000},
    {4, 27, 0, 0, NO_LIMIT, 0x8000000},
    {4, 28, 0, 0, NO_LIMIT, 0x8000000},
    {4, 29, 0, 0, NO_LIMIT, 0x8000000},
    {4, 30, 0, 0, NO_LIMIT, 0x10000000},
    {4, 31, 0, 0, NO_LIMIT, 0x10000000},
    {4, 32, 0, 0, NO_LIMIT, 0x10000000},
    {3, 0, 1, V(4, 14, 1, 512), NO_LIMIT, 0x10800},
    {3, 0, 2, V(4, 14, 1, 512), NO_LIMIT, 0x10800},
    {3, 0, 3, V(4, 14, 1, 512), NO_LIMIT, 0x10800},
    {0, 0, 1, 0, NO_LIMIT, 0x10800},
    {0, 0, 2, 0, NO_LIMIT, 0x10800},
    {0, 0, 3, 0, NO_LIMIT, 0x10800},
    {6, 0, 6, 0, NO_LIMIT, 0x2000},
    {3, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6177), 0x400000},
};
static_assert(sizeof RULES / sizeof RULES[0] == 62);

// Translates a packed Windows version to the code that the rules compare with. Matching is exact,
// not by range.
struct WindowsRow {
  uint32_t version;  // major in the low byte, minor in the high byte
  uint32_t code;
};
constexpr WindowsRow WINDOWS_ROWS[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// The two values copied to the record's classValues for a device class.
struct ClassValueRow {
  uint32_t deviceClass;
  uint32_t first;
  uint32_t second;
};
// A class without a row, such as 10 or 18, keeps the default pair 2, 2. Each class appears once;
// with a duplicate the later row would win, because the search does not stop at a match.
constexpr ClassValueRow CLASS_VALUES[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0},
    {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 1, 1}, {23, 1, 1},
    {24, 1, 1}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {43, 1, 1}, {44, 1, 1}, {46, 1, 1},
    {49, 1, 1},
    {25, 2, 2}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
    {26, 0, 0}, {27, 0, 0}, {28, 0, 0}, {29, 0, 0}, {38, 0, 0}, {39, 0, 0}, {40, 0, 0},
    {41, 0, 0}, {42, 0, 0},
    {45, 0, 1}, {47, 0, 1}, {48, 0, 1},
};
static_assert(sizeof CLASS_VALUES / sizeof CLASS_VALUES[0] == 34);

// Indexed by vendor code 0 to 9 without a bounds check. A null entry leaves the record's name
// empty.
const char16_t *const VENDOR_NAMES[] = {
    nullptr, nullptr, u"3dlabs", u"ati", u"intel", u"matrox", u"nvidia", nullptr, u"sis", nullptr,
};

// Zero until set, which equals version 0.0 and matches no Windows row.
uint32_t s_windowsVersion;

}  // namespace

void IDxCompatSetWindowsVersion(uint32_t major, uint32_t minor) {
  // Packs the parts in the layout of WINDOWS_ROWS: 4.10 becomes 0x04 | 0x0A << 8 = 0x0A04, which
  // gives code 2. Bits above the low eight of either part are dropped.
  s_windowsVersion = (major & 0xFF) | (minor & 0xFF) << 8;
}

void IDxCompatClassifyIds(IDxAdapterRecord *record, const IDxCompatInput &input) {
  ASSERT(record);
  // The defaults are written before the device type is tested, so a record that is not hardware
  // leaves with them, while its ids and name stay as the caller passed them.
  record->compatFlags = 0;
  record->classValues[0] = 2;
  record->classValues[1] = 2;
  if (input.deviceType != IDX_DEVICE_HARDWARE)
    return;
  record->vendorId = input.vendorId;
  record->deviceId = input.deviceId;

  uint32_t vendorCode = 0;
  uint32_t deviceClass = 0;
  for (const DeviceRow &row : DEVICE_ROWS) {
    if (row.vendorId != input.vendorId)
      continue;
    // Taken before the range test and kept when no range fits, so an unlisted device of a known
    // vendor still gets the name and the vendor-wide rules. Vendor 0x1002 with device 0x9999 ends
    // as code 3, class 0.
    vendorCode = row.vendorCode;
    if (input.deviceId >= row.lowDevice && input.deviceId <= row.highDevice) {
      deviceClass = row.deviceClass;
      // Stopping here is what gives an overlap to the earlier row: device 0x0324 of vendor 0x10DE
      // takes class 47 and does not reach the class 48 row that also begins at 0x0324.
      break;
    }
  }

  // Stays 0 for a version without a row, such as 6.1 (0x0106), and then just the rules for any
  // Windows can match.
  uint32_t windowsCode = 0;
  for (const WindowsRow &row : WINDOWS_ROWS)
    if (row.version == s_windowsVersion)
      windowsCode = row.code;

  uint32_t flags = 0;
  for (const RuleRow &rule : RULES) {
    // An unknown vendor has code 0 and so passes only the rules that name no vendor.
    if (rule.vendorCode && rule.vendorCode != vendorCode)
      continue;
    if (rule.deviceClass && rule.deviceClass != deviceClass)
      continue;
    if (rule.windowsCode && rule.windowsCode != windowsCode)
      continue;
    // With the bounds 6.14.10.5664 and 6.14.10.5673, build 5672 passes and build 5673 does not.
    if (input.driverVersion < rule.driverFrom || input.driverVersion >= rule.driverBelow)
      continue;
    flags |= rule.flags;
  }
  // This bit is set for each hardware adapter, whether or not a rule matched, so the flags of a
  // classified one are not 0.
  record->compatFlags = flags | COMPAT_NO_USER_CLIP_PLANES;

  for (const ClassValueRow &row : CLASS_VALUES) {
    if (row.deviceClass == deviceClass) {
      record->classValues[0] = row.first;
      record->classValues[1] = row.second;
    }
  }

  // Clearing the whole array first supplies the terminator for the copy below and leaves an empty
  // name for vendors without one.
  memset(record->vendorName, 0, sizeof record->vendorName);
  if (const char16_t *name = VENDOR_NAMES[vendorCode]) {
    // Copies at most IDX_VENDOR_NAME_CHARS - 1 characters, so the last element keeps its zero and
    // a longer name would be cut.
    for (uint32_t i = 0; name[i] && i + 1 < IDX_VENDOR_NAME_CHARS; ++i)
      record->vendorName[i] = name[i];
  }
}
