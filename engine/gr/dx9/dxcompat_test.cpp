/*
 * Runs the id-based classification over a table of adapters and compares flags, class values, ids
 * and names with expected results. Each case sets the Windows version first, since the classifier
 * reads it from shared state, then classifies into a record filled with junk. The cases aim at the
 * edges: overlapping and reversed ranges, driver limits, unknown vendors and a device that is not
 * hardware.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxenum.h"

namespace {

struct ClassifyCase {
  const char *name;
  uint32_t vendorId, deviceId;
  uint64_t driver;
  uint32_t windowsMajor, windowsMinor;
  uint32_t deviceType;
  // The complete expected word, compared for equality, so a stray extra flag fails too.
  uint32_t flags;
  uint32_t value0, value1;
  const char16_t *vendorName;
};

TEST(DxCompat, ClassifiesByVendorDeviceDriverAndWindows) {
  constexpr uint32_t HAL = IDX_DEVICE_HARDWARE;
  // For device 0x0324 with build 5670, class 47 adds 0x8, and the vendor-wide rules add 0x200,
  // 0x1000000 and 0x400000. The 0x1 comes from the final step.
  const ClassifyCase cases[] = {
      // class 43: rules 9, 10, 13, 15 and the driver range of 61; the
      // driver is past rule 6's bound.
      {"nvidia class 43", 0x10DE, 0x0200, IDxDriverVersion(6, 14, 10, 6000), 5, 1, HAL,
       0x01600401, 1, 1, u"nvidia"},
      // 0x4337 lies in classes 10 and 11: the first row wins. Class 10 has
      // no values of its own; the software vertex processing rule is half-
      // open at its limit.
      {"ati overlap goes to the first row", 0x1002, 0x4337, IDxDriverVersion(6, 14, 10, 6094), 5,
       1, HAL, 0x40 | 0x400000 | 0x1, 2, 2, u"ati"},
      {"ati driver at the limit", 0x1002, 0x4337, IDxDriverVersion(6, 14, 10, 6497), 5, 1, HAL,
       0x1, 2, 2, u"ati"},
      {"unknown vendor on 4.10", 0x1234, 0x0001, IDxDriverVersion(1, 0, 0, 0), 4, 10, HAL,
       0x00010801, 2, 2, u""},
      {"ati from 4.14.1.512 on 4.10", 0x1002, 0x9999, IDxDriverVersion(4, 14, 1, 512), 4, 10, HAL,
       0x00010801, 2, 2, u"ati"},
      {"reference device", 0x10DE, 0x0200, IDxDriverVersion(6, 14, 10, 6000), 5, 1,
       IDX_DEVICE_REFERENCE, 0, 2, 2, u""},
      // The 0x1023 row's range is reversed: vendor code 9, class 0.
      {"reversed range names the vendor only", 0x1023, 0x9880, 0, 5, 1, HAL, 0x1, 2, 2, u""},
      {"nvidia 0x0324 is class 47", 0x10DE, 0x0324, IDxDriverVersion(6, 14, 10, 5670), 5, 1, HAL,
       0x8 | 0x200 | 0x1000000 | 0x400000 | 0x1, 0, 1, u"nvidia"},
      {"nvidia before 6.0 on Vista", 0x10DE, 0x0174, IDxDriverVersion(5, 13, 1, 1240), 6, 0, HAL,
       0x4000 | 0x100 | 0x800000 | 0x1000000 | 0x2000 | 0x1, 0, 1, u"nvidia"},
      {"intel class 31", 0x8086, 0x2972, IDxDriverVersion(6, 14, 10, 4000), 5, 1, HAL,
       0x80 | 0x4000040 | 0x10000000 | 0x1, 1, 1, u"intel"},
      {"ati class 13 values", 0x1002, 0x5159, IDxDriverVersion(6, 14, 10, 7000), 0, 0, HAL,
       0x10 | 0x1, 1, 0, u"ati"},
  };
  for (const ClassifyCase &c : cases) {
    SCOPED_TRACE(c.name);
    IDxCompatSetWindowsVersion(c.windowsMajor, c.windowsMinor);
    IDxAdapterRecord record;
    // Junk instead of zeros shows up fields that the classifier fails to write.
    memset(&record, 0xCD, sizeof record);
    IDxCompatClassifyIds(&record, {c.vendorId, c.deviceId, c.driver, c.deviceType});
    EXPECT_EQ(record.compatFlags, c.flags) << std::hex << record.compatFlags;
    EXPECT_EQ(record.classValues[0], c.value0);
    EXPECT_EQ(record.classValues[1], c.value1);
    // Other device types leave ids and name as junk, and reading the name as a string needs its
    // terminator.
    if (c.deviceType == HAL) {
      EXPECT_EQ(record.vendorId, c.vendorId);
      EXPECT_EQ(record.deviceId, c.deviceId);
      EXPECT_EQ(std::u16string(record.vendorName), c.vendorName);
    }
  }
  // Restores the default, as the version would otherwise carry over to later tests in the process.
  IDxCompatSetWindowsVersion(0, 0);
}

}  // namespace
