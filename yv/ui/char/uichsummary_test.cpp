/*
 * Checks decoding, encoding and updating of the character summary. Decoding is run on short forms
 * written by hand and on records packed by Python's struct, so the layout is checked against
 * something other than the encoder. The encoder is then checked by decoding its output. The update
 * tests share a fixture that puts its own map lookup into the UI host and takes it out again after
 * each test.
 */
#include "yv/ui/char/uichsummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/ui/char/uichhost.h"

namespace {

// The place a summary falls back to, expected after short forms as well as after refused records.
void ExpectNoPlace(const UiCharSummary &s) {
  EXPECT_EQ(s.mapId, 0u);
  EXPECT_EQ(s.placeCode, UI_CHAR_SUMMARY_PLACE_NEWB);
  EXPECT_FALSE(UiCharSummaryHasGuildHall(&s));
}

// The level survives a short form, while the map and guild hall set beforehand must be gone.
TEST(UiCharSummaryDecode, ShortFormsSetOnlyTheAppearance) {
  UiCharSummary s;
  s.level = 20;
  s.mapId = 40;
  s.guildHallId[3] = 1;
  // Starts nonzero so that the check below proves the decoder clears it.
  uint32_t updated = 7;
  // The first four bytes are read little-endian, giving 0x87654321; the trailing 9s must not leak
  // into any checked field.
  const uint8_t eight[8] = {0x21, 0x43, 0x65, 0x87, 9, 9, 9, 9};
  EXPECT_TRUE(UiCharSummaryDecode(&s, 8, eight, &updated));
  EXPECT_EQ(updated, 0u);
  EXPECT_EQ(s.appearance, 0x87654321u);
  EXPECT_EQ(s.chapter, 1u);
  EXPECT_EQ(s.level, 20u);  // untouched
  ExpectNoPlace(s);

  const uint8_t zero[1] = {0};
  EXPECT_TRUE(UiCharSummaryDecode(&s, 1, zero, nullptr));
  EXPECT_EQ(s.appearance, 0u);
  ExpectNoPlace(s);
}

// Version-6 records written by Python's struct, and damaged ones.
TEST(UiCharSummaryDecode, RecordsMatchPythonStruct) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // The '<' turns off padding, so the header is 2+2+4+4+16+4+1+4 = 37 bytes and each item adds 5.
  // The packed word holds chapter in bits 0-3, level in 4-8, PvP in 9, secondary profession in
  // 10-13 and extra items in 14. Bits 15-23 are filled with ones to show that they do not disturb
  // the level or the other fields.
  const char *script = R"PY(
import struct
def rec(n, ver=6, count=None, cut=0, packed=None):
    items = []
    for i in range(n):
        items += [0x1200 + i, 0x300 + 7 * i, 0x40 + i]
    bits = 3 | (17 << 4) | (1 << 9) | (6 << 10) | (1 << 14) | (0x1ff << 15)
    if packed is not None: bits = packed
    hall = bytes(range(1, 17))
    b = struct.pack('<HHI I16sIB4x' + 'HHB' * n, ver, 123, 0x706c6163, 0x5432a1, hall, bits,
                    n if count is None else count, *items)
    return b[:len(b) - cut]
for r in [rec(0), rec(3), rec(5), rec(6, count=6), rec(2, cut=1), rec(1, ver=7), rec(0)[:36], rec(0)[:2]]:
    print(r.hex())
)PY";
  std::vector<std::string> lines = PythonRunOnce(script);
  ASSERT_EQ(lines.size(), 8u);
  for (uint32_t n : {0u, 3u, 5u}) {
    SCOPED_TRACE(n);
    // Picks the line for this item count: the script prints 0, 3 and 5 items first, then the
    // damaged records.
    std::vector<uint8_t> bytes = FromHex(lines[n == 0 ? 0 : n == 3 ? 1 : 2]);
    UiCharSummary s;
    uint32_t updated = 1;
    ASSERT_TRUE(UiCharSummaryDecode(&s, (uint32_t)bytes.size(), bytes.data(), &updated));
    EXPECT_EQ(updated, 0u);
    EXPECT_EQ(s.mapId, 123u);
    EXPECT_EQ(s.placeCode, 0x706c6163u);
    EXPECT_EQ(s.appearance, 0x5432a1u);
    for (uint32_t i = 0; i < 16; ++i)
      EXPECT_EQ(s.guildHallId[i], i + 1);
    EXPECT_EQ(s.chapter, 3u);
    EXPECT_EQ(s.level, 17u);
    EXPECT_EQ(s.isPvp, 1u);
    EXPECT_EQ(s.secondaryProfession, 6u);
    EXPECT_EQ(s.extraItemsVisible, 1u);
    ASSERT_EQ(s.items.Count(), n);
    uint32_t id, color, flags;
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_TRUE(UiCharSummaryGetItem(&s, i, &id, &color, &flags));
      EXPECT_EQ(id, 0x1200 + i);
      EXPECT_EQ(color, 0x300 + 7 * i);
      EXPECT_EQ(flags, 0x40 + i);
    }
    // The index equal to the count is the first one past the end; the outputs still hold item data
    // when n is above 0, so zeros prove they were written.
    EXPECT_FALSE(UiCharSummaryGetItem(&s, n, &id, &color, &flags));
    EXPECT_EQ(id | color | flags, 0u);
  }
  // Too many items, a cut item, a newer version, a cut header, a bare version.
  for (size_t k = 3; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    std::vector<uint8_t> bytes = FromHex(lines[k]);
    UiCharSummary s;
    // Values that differ from the fallbacks, so a refused record that left the summary alone would
    // fail. The level must drop to 0 here, unlike with a short form.
    s.appearance = 5;
    s.level = 9;
    s.mapId = 3;
    s.chapter = 4;
    EXPECT_FALSE(UiCharSummaryDecode(&s, (uint32_t)bytes.size(), bytes.data(), nullptr));
    EXPECT_EQ(s.appearance, 0u);
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_EQ(s.level, 0u);
    ExpectNoPlace(s);
  }
}

// No bytes, a single byte that is not zero, and a valid length with a null pointer.
TEST(UiCharSummaryDecode, RefusesEmptyInput) {
  UiCharSummary s;
  const uint8_t one[1] = {1};
  EXPECT_FALSE(UiCharSummaryDecode(&s, 0, nullptr, nullptr));
  EXPECT_FALSE(UiCharSummaryDecode(&s, 1, one, nullptr));
  EXPECT_FALSE(UiCharSummaryDecode(&s, 8, nullptr, nullptr));
}

TEST(UiCharSummary, EncodeThenDecodeKeepsEveryField) {
  // Level 31 and secondary profession 15 fill their 5 and 4 bits, and the last guild hall byte is
  // set, so a narrow mask or a short copy would show.
  UiCharSummary s;
  s.appearance = 0x12345678;
  s.chapter = 4;
  s.guildHallId[15] = 0xee;
  s.level = 31;
  s.mapId = 876;
  s.placeCode = 0xabcdef01;
  s.isPvp = 1;
  s.secondaryProfession = 15;
  s.extraItemsVisible = 1;
  for (uint32_t i = 0; i < 4; ++i)
    s.items.Add({100 + i, 200 + i, i});
  TArray<uint8_t> bytes;
  UiCharSummaryEncode(&s, &bytes);
  UiCharSummary t;
  ASSERT_TRUE(UiCharSummaryDecode(&t, bytes.Count(), bytes.Ptr(), nullptr));
  EXPECT_EQ(t.appearance, s.appearance);
  EXPECT_EQ(t.chapter, s.chapter);
  EXPECT_EQ(memcmp(t.guildHallId, s.guildHallId, 16), 0);
  EXPECT_EQ(t.level, s.level);
  EXPECT_EQ(t.mapId, s.mapId);
  EXPECT_EQ(t.placeCode, s.placeCode);
  EXPECT_EQ(t.isPvp, s.isPvp);
  EXPECT_EQ(t.secondaryProfession, s.secondaryProfession);
  EXPECT_EQ(t.extraItemsVisible, s.extraItemsVisible);
  ASSERT_EQ(t.items.Count(), 4u);
  EXPECT_EQ(t.items[3].compositeId, 103u);
  EXPECT_EQ(t.items[3].color, 203u);
  EXPECT_EQ(t.items[3].flags, 3u);
}

class UiCharSummarySetTest : public testing::Test {
protected:
  // Gives map 50 the flag that its place is not kept; every other map and word reads as 0.
  static uint32_t MapWord(uint32_t mapId, uint32_t word) {
    return word == UI_CHAR_MAP_WORD_FLAGS && mapId == 50 ? (uint32_t)UI_CHAR_SUMMARY_MAP_NO_PLACE : 0u;
  }
  void SetUp() override { UiCharHostGet()->mapWord = MapWord; }
  void TearDown() override { UiCharHostReset(); }

  uint32_t ids[2] = {11, 12}, colors[2] = {21, 22}, flags[2] = {0, 1};
  uint8_t hall[16] = {9};
  // Values follow the member order of the struct. The pointers lead into the fixture, so they stay
  // valid for the whole test.
  UiCharSummarySetArgs Args() {
    return {1, 1, 30, 0x1111, hall, 0xabc, 1, 2, ids, colors, flags, 2, 10, 0};
  }
};

TEST_F(UiCharSummarySetTest, PvpChapterOneIsStoredAsZeroAndRepeatsAreNoChange) {
  UiCharSummary s;
  UiCharSummarySetArgs a = Args();
  EXPECT_TRUE(UiCharSummarySet(&s, a));
  EXPECT_EQ(s.chapter, 0u);
  EXPECT_EQ(s.mapId, 30u);
  EXPECT_EQ(s.guildHallId[0], 9u);
  // The same chapter 1 comes in again while 0 is stored; the comparison has to use the converted
  // value, or every repeat would count as a change.
  EXPECT_FALSE(UiCharSummarySet(&s, a));

  // extraItemsVisible takes no part; everything else does.
  a.extraItemsVisible = 1;
  EXPECT_FALSE(UiCharSummarySet(&s, a));
  struct Change {
    const char *what;
    void (*apply)(UiCharSummarySetArgs *a);
  };
  // Static, so the lambda can name it without a capture and still convert to a plain function
  // pointer. The first colour is unchanged, which makes the second item decide.
  static uint32_t otherColors[2] = {21, 23};
  const Change changes[] = {
      {"level", [](UiCharSummarySetArgs *a) { a->level = 11; }},
      {"appearance", [](UiCharSummarySetArgs *a) { a->appearance = 0xabd; }},
      {"chapter", [](UiCharSummarySetArgs *a) { a->chapter = 2; }},
      {"pvp", [](UiCharSummarySetArgs *a) { a->isPvp = 0; }},
      {"secondary", [](UiCharSummarySetArgs *a) { a->secondaryProfession = 3; }},
      {"place", [](UiCharSummarySetArgs *a) { a->placeCode = 0x2222; }},
      {"item count", [](UiCharSummarySetArgs *a) { a->itemCount = 1; }},
      {"item colour", [](UiCharSummarySetArgs *a) { a->itemColors = otherColors; }},
  };
  // Each change starts from a fresh summary, so it must be noticed by itself; the second call
  // proves that it was also stored. Clearing PvP also moves the stored chapter from 0 to 1.
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    UiCharSummary t;
    ASSERT_TRUE(UiCharSummarySet(&t, Args()));
    UiCharSummarySetArgs b = Args();
    c.apply(&b);
    EXPECT_TRUE(UiCharSummarySet(&t, b));
    EXPECT_FALSE(UiCharSummarySet(&t, b));
  }
  // An unknown place is not compared and not stored.
  a.placeKnown = 0;
  a.mapId = 77;
  EXPECT_FALSE(UiCharSummarySet(&s, a));
}

TEST_F(UiCharSummarySetTest, MapThatKeepsNoPlaceNeverOverwritesIt) {
  UiCharSummary s;
  ASSERT_TRUE(UiCharSummarySet(&s, Args()));
  UiCharSummarySetArgs a = Args();
  a.mapId = 50;
  a.placeCode = 0x5555;
  a.guildHallId = nullptr;
  a.level = 12;
  // The new level alone makes this a change; the place from the first call has to survive.
  EXPECT_TRUE(UiCharSummarySet(&s, a));
  EXPECT_EQ(s.level, 12u);
  EXPECT_EQ(s.mapId, 30u);
  EXPECT_EQ(s.placeCode, 0x1111u);
  EXPECT_EQ(s.guildHallId[0], 9u);
  // A map past the table is stored as given.
  a.mapId = 900;
  EXPECT_TRUE(UiCharSummarySet(&s, a));
  EXPECT_EQ(s.mapId, 900u);
  // The null guild hall from above is now stored as zeros, because this map's place is kept.
  EXPECT_FALSE(UiCharSummaryHasGuildHall(&s));
}

}  // namespace
