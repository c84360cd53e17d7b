#include "base/rtl/byteorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every field is read and written at an odd offset inside a marked buffer:
// the bytes around it must stay untouched, and high bytes must not spread
// their sign into the value.
TEST(ByteOrder, FieldsAreLeastSignificantByteFirstAtAnyOffset) {
  struct Case {
    uint32_t bytes;
    uint64_t value;
    uint8_t stored[8];
  };
  const Case cases[] = {
      {2, 0x1234, {0x34, 0x12}},
      {2, 0xFF80, {0x80, 0xFF}},
      {4, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {4, 0x80FF7F01, {0x01, 0x7F, 0xFF, 0x80}},
      {8, 0x0123456789ABCDEFull, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
      {8, 0xFF00000080000000ull, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, value " << std::hex << c.value);
    uint8_t buffer[11];
    memset(buffer, 0xA5, sizeof(buffer));
    uint8_t *field = buffer + 1;
    uint64_t got = 0;
    switch (c.bytes) {
      case 2:
        BytePutLe16(field, (uint16_t)c.value);
        got = ByteGetLe16(field);
        break;
      case 4:
        BytePutLe32(field, (uint32_t)c.value);
        got = ByteGetLe32(field);
        break;
      case 8:
        BytePutLe64(field, c.value);
        got = ByteGetLe64(field);
        break;
    }
    EXPECT_EQ(0, memcmp(field, c.stored, c.bytes));
    EXPECT_EQ(got, c.value);
    EXPECT_EQ(buffer[0], 0xA5);
    for (uint32_t k = 1 + c.bytes; k < sizeof(buffer); ++k)
      EXPECT_EQ(buffer[k], 0xA5) << "byte " << k;
  }
}

}  // namespace
