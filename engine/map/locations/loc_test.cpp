/*
 * Builds small Stripped chunks by hand, converts them with LocBloat and reads the result with
 * LocLoad. One test follows good records through both steps; the other damages the input of each
 * step in turn and expects a refusal. The Bloated samples are made by LocBloat itself, so the
 * second half of that test depends on a good conversion.
 */
#include "engine/map/locations/loc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/map/services/mschunk.h"

namespace {

// A Stripped chunk: the header, then list 0 with the records, then the end tag.
struct StrippedRecord {
  float x, y;
  uint8_t angle;
  uint16_t value;
};

std::vector<uint8_t> Stripped(uint32_t tag, const std::vector<StrippedRecord> &records,
                              bool ended = true) {
  std::vector<uint8_t> out(8, 0);
  BytePutLe32(out.data(), LOC_SIGNATURE);
  out.push_back((uint8_t)tag);
  // The count is a u16 whose high byte is the zero pushed next, so this helper can describe at
  // most 255 records.
  out.push_back((uint8_t)records.size());
  out.push_back(0);
  for (const StrippedRecord &r : records) {
    uint8_t rec[11];
    memcpy(rec, &r.x, 4);  // little-endian hosts only, as the fixture generator writes
    memcpy(rec + 4, &r.y, 4);
    rec[8] = r.angle;
    BytePutLe16(rec + 9, r.value);
    out.insert(out.end(), rec, rec + 11);
  }
  if (ended)
    out.push_back(255);
  return out;
}

TEST(Locations, StrippedRecordsBloatAndLoad) {
  std::vector<uint8_t> stripped = Stripped(1, {{10.0f, -20.0f, 64, 65535}, {1.5f, 2.5f, 0, 0}});
  TArray<uint8_t> bloated;
  ASSERT_TRUE(LocBloat((uint32_t)stripped.size(), stripped.data(), &bloated));
  // Header, one sub-chunk of 2 + 2 x 16 bytes, the closing sub-chunk.
  EXPECT_EQ(bloated.Count(), 8u + 5 + 34 + 5);
  LocLocations *locations = LocLoad(bloated.Count(), bloated.Ptr());
  ASSERT_NE(locations, nullptr);
  EXPECT_EQ(locations->lists[0].Count(), 0u);
  ASSERT_EQ(locations->lists[1].Count(), 2u);
  const LocRecord &r = locations->lists[1][0];
  EXPECT_EQ(r.x, 10.0f);
  EXPECT_EQ(r.y, -20.0f);
  EXPECT_FLOAT_EQ(r.value, 65534.0f);
  // An angle byte of 64 is 64 / 256 of a turn, a quarter.
  EXPECT_FLOAT_EQ(r.angle, (float)(M_PI / 2));
  EXPECT_EQ(locations->lists[1][1].value, 0.0f);
  EXPECT_EQ(locations->lists[1].m_alloc, 2u);  // trimmed to its count
  LocDestroy(locations);
}

TEST(Locations, DamagedChunksFail) {
  std::vector<uint8_t> good = Stripped(0, {{1, 2, 3, 4}});
  // Dropping two bytes removes the end tag and the record's last byte, which leaves 10 of the 11
  // bytes needed.
  std::vector<uint8_t> cutRecord(good.begin(), good.end() - 2);
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"unknown tag", Stripped(2, {})},
      {"no closing tag", Stripped(0, {{1, 2, 3, 4}}, false)},
      {"record cut short", cutRecord},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // LocBloat appends, and may leave part of its output on failure, so each case gets a fresh
    // array.
    TArray<uint8_t> out;
    EXPECT_FALSE(LocBloat((uint32_t)c.data.size(), c.data.data(), &out));
  }

  TArray<uint8_t> bloated;
  ASSERT_TRUE(LocBloat((uint32_t)good.size(), good.data(), &bloated));
  std::vector<uint8_t> b(bloated.Ptr(), bloated.Ptr() + bloated.Count());
  std::vector<uint8_t> badSignature = b, badTag = b, longCount = b, unended = b;
  // Each copy breaks one thing. The list's sub-chunk starts at byte 8 with a 5-byte head, so its
  // tag is at 8 and its count at 13; the closing sub-chunk is the last 5 bytes.
  badSignature[0] ^= 1;
  badTag[8] = 7;
  longCount[13] = 2;  // two records in a body that holds one
  unended.resize(unended.size() - 5);
  const Case loads[] = {
      {"signature", badSignature},
      {"tag", badTag},
      {"count past the body", longCount},
      {"no closing sub-chunk", unended},
  };
  for (const Case &c : loads) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocLoad((uint32_t)c.data.size(), c.data.data()), nullptr);
  }
}

}  // namespace
