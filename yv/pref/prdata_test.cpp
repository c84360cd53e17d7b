/*
 * Checks the blob and profile code against bytes that the tests decode or spell out themselves.
 * Parse decodes a built blob with its own code rather than the reader under test, so a mistake
 * shared by writer and reader still shows. Round trips take a Snapshot, build the bytes, reset the
 * settings, load and compare. The upgrade and damage tests go the other way, from hand-made old or
 * broken bytes to the resulting settings. The local profile tests save to and load from a scratch
 * file, and read the log for the messages that bad input or a failed write should leave.
 */
#include "yv/pref/prdata.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "base/rtl/log.h"
#include "yv/param/param.h"
#include "yv/pref/pref_fixture_test.h"

namespace {

// ---- An independent reader of the blob layout ------------------------------------

struct Record {
  uint32_t flagByte;
  // As parsed, these are the stored numbers, with w and h still the packed second number of each
  // pair. Snapshot reuses the type for p1 to p4 in that order.
  int32_t x, w, y, h;
  bool operator==(const Record &o) const {
    return flagByte == o.flagByte && x == o.x && w == o.w && y == o.y && h == o.h;
  }
};

// What Parse found. Flags, keys, values and windows are filed under the key or index in the blob,
// so a test can tell an absent entry from one that is off or zero.
struct Blob {
  uint32_t version = 0;
  // The section tags in the order they were met.
  std::string tags;
  std::map<uint32_t, bool> flags;
  std::map<uint32_t, uint32_t> keys;
  // The raw count bytes, terminator included, next to the decoded strings without it.
  std::vector<uint32_t> stringCounts;
  std::vector<std::u16string> strings;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> values;  // key -> {bits, value}
  std::map<uint32_t, Record> windows;
  uint32_t flagBitmapBytes = 0;
  std::string error;
};

uint32_t U16(const uint8_t *p) { return p[0] | p[1] << 8; }

// Moves p past the record, whose length depends on bits 0x20 and 0x40 of the flag byte: 5, 7 or 9
// bytes.
Record ParseRecord(const uint8_t *&p) {
  Record r;
  r.flagByte = *p++;
  if (r.flagByte & 0x20) {
    r.x = (int8_t)p[0];
    r.w = p[1];
    p += 2;
  } else {
    r.x = (int16_t)U16(p);
    r.w = U16(p + 2);
    p += 4;
  }
  if (r.flagByte & 0x40) {
    r.y = (int8_t)p[0];
    r.h = p[1];
    p += 2;
  } else {
    r.y = (int16_t)U16(p);
    r.h = U16(p + 2);
    p += 4;
  }
  return r;
}

// Knows just the tags the current writer uses; the older 'k' is not decoded. Problems are reported
// in error, so a test should look there before trusting the rest.
Blob Parse(const std::vector<uint8_t> &bytes) {
  Blob blob;
  blob.version = U16(bytes.data());
  size_t at = 2;
  while (at < bytes.size()) {
    char tag = (char)bytes[at];
    uint32_t length = U16(&bytes[at + 1]);
    const uint8_t *p = &bytes[at + 3], *end = p + length;
    if (at + 3 + length > bytes.size()) {
      blob.error = "section runs past the end";
      return blob;
    }
    blob.tags += tag;
    auto bit = [](const uint8_t *map, uint32_t k) { return (map[k / 8] >> (k % 8)) & 1; };
    if (tag == 'f') {
      uint32_t n = *p++;
      blob.flagBitmapBytes = n;
      for (uint32_t k = 0; k < 8 * n; ++k)
        if (bit(p, k))
          blob.flags[k] = bit(p + n, k);
      p += 2 * n;
    } else if (tag == 'K') {
      uint32_t count = U16(p);
      p += 2;
      for (uint32_t i = 0; i < count; ++i, p += 4)
        blob.keys[U16(p)] = U16(p + 2);
    } else if (tag == 's') {
      // Strings have neither a number nor keys, so the section length tells where they end.
      while (p < end) {
        uint32_t n = *p++;
        blob.stringCounts.push_back(n);
        std::u16string s;
        // Stops one short of the count, which includes the terminator.
        for (uint32_t i = 0; i + 1 < n; ++i)
          s += (char16_t)U16(p + 2 * i);
        blob.strings.push_back(s);
        p += 2 * n;
      }
    } else if (tag == 'v') {
      uint32_t n = *p++;
      const uint8_t *map = p;
      p += n;
      uint64_t bitAt = 0;
      // Collects bits from the lowest up, across byte borders: the first bit read is bit 0 of the
      // first byte and becomes bit 0 of the result.
      auto read = [&](uint32_t count) {
        uint64_t v = 0;
        for (uint32_t i = 0; i < count; ++i, ++bitAt)
          v |= (uint64_t)((p[bitAt / 8] >> (bitAt % 8)) & 1) << i;
        return (uint32_t)v;
      };
      for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!bit(map, k))
          continue;
        uint32_t bits = 4u << read(2);
        blob.values[k] = {bits, read(bits)};
      }
      // Rounds up to whole bytes, as the section is padded: 9 bits take 2 bytes.
      p += (bitAt + 7) / 8;
    } else if (tag == 'w') {
      uint32_t n = *p++;
      const uint8_t *map = p;
      p += n;
      for (uint32_t k = 0; k < 8 * n; ++k)
        if (bit(map, k))
          blob.windows[k] = ParseRecord(p);
    }
    // Catches a wrong length in either direction. For an unknown tag p has not moved, so the
    // comparison would mean nothing.
    if (p != end && std::string("fKsvw").find(tag) != std::string::npos) {
      blob.error = std::string("section ") + tag + " length does not match its content";
      return blob;
    }
    at += 3 + length;
  }
  return blob;
}

std::vector<uint8_t> Build(uint32_t location) {
  TArray<uint8_t> blob;
  PrefDataBuild(location, &blob);
  // Copies into a vector, since the array is gone when the function returns.
  return std::vector<uint8_t>(blob.Ptr(), blob.Ptr() + blob.Count());
}

// A snapshot of one location's settings.
struct State {
  std::vector<uint32_t> flags, values, keys;
  std::vector<std::u16string> strings;
  std::vector<Record> windows;
  bool operator==(const State &o) const {
    return flags == o.flags && values == o.values && keys == o.keys && strings == o.strings &&
           windows == o.windows;
  }
};

State Snapshot(uint32_t location) {
  State s;
  PrefFlagInfo flag;
  // Reduced to on or off, because a blob keeps a single bit: a flag set to 7 comes back as 1 at
  // best.
  for (uint32_t i = 0; PrefWalkFlags(location, &i, &flag); ++i)
    s.flags.push_back(PrefGetFlag(i) != 0);
  PrefValueInfo value;
  for (uint32_t i = 0; PrefWalkValues(location, &i, &value); ++i)
    s.values.push_back(PrefGetValue(i));
  PrefStringInfo string;
  for (uint32_t i = 0; PrefWalkStrings(location, &i, &string); ++i)
    s.strings.push_back(PrefGetString(i));
  PrefWindowInfo window;
  for (uint32_t i = 0; PrefWalkWindows(location, &i, &window); ++i) {
    PrefWindow w;
    PrefGetWindow(i, &w);
    // Flag bit 1 is masked out because window records do not carry it; with it, a reloaded window
    // would differ from the original.
    s.windows.push_back({w.flags & ~2u, (int32_t)w.p1, (int32_t)w.p2, (int32_t)w.p3,
                         (int32_t)w.p4});
  }
  // Keys belong to the account, so a character snapshot leaves them empty.
  if (location == PREF_LOCATION_ACCT)
    s.keys.assign(PrefGetKeys(), PrefGetKeys() + KEYS);
  return s;
}

class PrefDataTest : public PrefTest {
protected:
  void SetUp() override {
    PrefTest::SetUp();
    // Runs after the base class has set up its fakes and files.
    PrefInitialize();
  }
  void SetWindow(uint32_t pref, uint32_t flags, float p1, float p2, float p3, float p4) {
    PrefWindow w = {flags, p1, p2, p3, p4};
    PrefSetWindow(pref, &w);
  }
};

TEST_F(PrefDataTest, AccountBlobRoundTrips) {
  PrefSetFlag(0, 7);
  PrefSetFlag(23, 0);
  // Ten characters, so the count byte expected below is 11 with the terminator.
  PrefSetString(1, u"slot order");
  PrefSetValue(29, 65535);  // Vote
  PrefSetValue(40, 2);      // ClockMode
  PrefSetValue(17, 3);      // stored as 7
  SetWindow(0, 0x15, 10, 20, 40, 60);       // hidden, short form
  SetWindow(1, 0x3d, -200, 300, 500, 900);  // long form
  uint32_t keys[KEYS] = {};
  // Index 116 is the last one in the table; all other entries stay zero and must not show up in
  // the blob.
  keys[5] = 0x1234;
  keys[116] = 9;
  PrefSetKeys(KEYS, keys);
  State before = Snapshot(PREF_LOCATION_ACCT);

  std::vector<uint8_t> bytes = Build(PREF_LOCATION_ACCT);
  Blob blob = Parse(bytes);
  ASSERT_EQ(blob.error, "");
  EXPECT_EQ(blob.version, 8u);
  EXPECT_EQ(blob.tags, "fKsvw");
  // Key 101 lies in the fourth 32-bit word, and 4 words make 16 bytes.
  EXPECT_EQ(blob.flagBitmapBytes, 16u);  // keys up to 101
  PrefFlagInfo flag;
  uint32_t flagCount = 0;
  for (uint32_t i = 0; PrefWalkFlags(PREF_LOCATION_ACCT, &i, &flag); ++i, ++flagCount) {
    ASSERT_EQ(blob.flags.count(flag.key), 1u) << flag.key;
    EXPECT_EQ(blob.flags[flag.key], PrefGetFlag(i) != 0) << flag.key;
  }
  EXPECT_EQ(blob.flags.size(), flagCount);
  EXPECT_EQ(blob.keys, (std::map<uint32_t, uint32_t>{{5, 0x1234}, {116, 9}}));
  EXPECT_EQ(blob.strings, std::vector<std::u16string>{u"slot order"});
  EXPECT_EQ(blob.stringCounts, std::vector<uint32_t>{11});
  // 65535 fills 16 bits completely, and the widths keep one bit spare, so it takes 32.
  EXPECT_EQ(blob.values[33], std::make_pair(32u, 65535u));  // Vote
  EXPECT_EQ(blob.values[40], std::make_pair(4u, 2u));       // ClockMode
  EXPECT_EQ(blob.values[25], std::make_pair(4u, 7u));       // the stored form
  EXPECT_EQ(blob.values.size(), 10u);
  // X starts at p1 = 10 with 40 - 10 = 30. Y has neither anchor bit and holds p2 = 20 with 20 + 60
  // = 80. Both pairs are short, which sets 0x20 and 0x40.
  EXPECT_EQ(blob.windows[49], (Record{0x2b | 0x40, 10, 30, 20, 80}));
  // Both leading anchor bits are set: X is -200 with 500 + 200 = 700, and Y is 300 with 900 - 300
  // = 600. Neither pair fits the short form.
  EXPECT_EQ(blob.windows[50], (Record{0x1f, -200, 700, 300, 600}));
  EXPECT_EQ(blob.windows.count(55), 0u);  // window 2: shown default
  EXPECT_EQ(blob.windows[68], (Record{0x60, 0, 0, 0, 0}));  // window 51: hidden default

  PrefResetLocations();
  // Makes sure the reset really changed something; otherwise the comparison after loading would
  // prove nothing.
  EXPECT_FALSE(Snapshot(PREF_LOCATION_ACCT) == before);
  // The setters above may have left timers, so the list is emptied to see what the load alone
  // adds.
  m_fakes.timers.clear();
  PrefLoadAccountBlob(bytes.size(), bytes.data());
  EXPECT_TRUE(Snapshot(PREF_LOCATION_ACCT) == before);
  EXPECT_EQ(PrefGetValueStored(17), 7u);
  EXPECT_TRUE(m_fakes.timers.empty());  // loading is nothing to save
}

// The values sit on both sides of each limit. A width is used up to one bit below its size, so 7
// still takes 4 bits while 8 takes 8, and 127 takes 8 while 255 takes 16.
TEST_F(PrefDataTest, ValuesTakeTheNarrowestWidth) {
  struct Case {
    uint32_t value, bits;
  } cases[] = {{0, 4},     {7, 4},       {8, 8},        {15, 8},         {127, 8},
               {255, 16},  {256, 16},    {32767, 16},   {65535, 32},     {0xffffffff, 32}};
  for (const Case &c : cases) {
    PrefSetValue(29, c.value);
    Blob blob = Parse(Build(PREF_LOCATION_ACCT));
    EXPECT_EQ(blob.values[33], std::make_pair(c.bits, c.value)) << c.value;
  }
}

TEST_F(PrefDataTest, CharacterBlob) {
  PrefSetFlag(11, 0);
  SetWindow(93, 0x01, 5, 6, 7, 8);
  std::vector<uint8_t> bytes = Build(PREF_LOCATION_CHAR);
  Blob blob = Parse(bytes);
  ASSERT_EQ(blob.error, "");
  EXPECT_EQ(blob.version, 5u);
  EXPECT_EQ(blob.tags, "fsvw");
  // Key 58 lies in the second 32-bit word, which makes 8 bytes.
  EXPECT_EQ(blob.flagBitmapBytes, 8u);  // keys up to 58
  EXPECT_EQ(blob.flags.size(), 8u);
  // Flag 11 has key 36. It is off but still present, which the size check above relies on as well.
  EXPECT_FALSE(blob.flags[36]);
  EXPECT_TRUE(blob.flags[58]);
  EXPECT_TRUE(blob.strings.empty());
  EXPECT_TRUE(blob.values.empty());
  // 'v' holds only its count byte: {tag, length 1, 0}.
  const uint8_t EMPTY_VALUES[] = {'v', 1, 0, 0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), EMPTY_VALUES, EMPTY_VALUES + 4), bytes.end());
  // Just the window set above, whose key is 94; the others are shown defaults and left out.
  EXPECT_EQ(blob.windows.size(), 1u);
  EXPECT_EQ(blob.windows.count(94), 1u);

  State before = Snapshot(PREF_LOCATION_CHAR);
  PrefResetLocations();
  PrefLoadCharacterBlob(bytes.size(), bytes.data());
  EXPECT_TRUE(Snapshot(PREF_LOCATION_CHAR) == before);
}

// Packs each window, compares the bytes, reads them back and then tries each shorter length. In
// the second case -200 is too low for a signed byte, so X is stored long: 38 ff is -200 and 240 is
// 40 + 200. Y stays short, which leaves 0x40 set and 0x20 clear. In the last case Y is long for
// its width: 400 - 100 = 300, or 2c 01.
TEST_F(PrefDataTest, WindowRecords) {
  struct Case {
    PrefWindow window;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Shown, anchored at the left: X = p1, W = p3 - p1, short.
      {{0x15, 10, 0, 40, 0}, {0x6b, 10, 30, 0, 0}},
      {{0x15, -200, 0, 40, 0}, {0x4b, 0x38, 0xff, 240, 0, 0, 0}},
      // Anchored at the right: X = p3, W = p1 - p3.
      {{0x10, 50, 0, 20, 0}, {0x68, 20, 30, 0, 0}},
      // Neither: X = p1, W = p1 + p3; a negative width is stored as 0.
      {{0x00, 10, 5, 20, -50}, {0x60, 10, 30, 5, 0}},
      // Vertical anchors are bits 3 and 5.
      {{0x28, 0, 100, 0, 400}, {0x34, 0, 0, 100, 0, 0x2c, 0x01}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.window.flags);
    TArray<uint8_t> out;
    PrefWindowWrite(&c.window, &out);
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Term()), c.bytes);
    const uint8_t *cursor = out.Ptr();
    PrefWindow back;
    ASSERT_TRUE(PrefWindowRead(&cursor, out.Term(), &back));
    // The reader must stop exactly at the end of the record, or a following record would be read
    // from the wrong place.
    EXPECT_EQ(cursor, out.Term());
    // Coordinates are not compared, as one case cannot give them back: with its width stored as 0,
    // p4 = -50 would be read as 0 - 5 = -5.
    EXPECT_EQ(back.flags, c.window.flags & ~2u);
    // Every record runs out when cut short.
    for (uint32_t n = 0; n < out.Count(); ++n) {
      // Starts over for each length; n runs from no bytes at all to one byte short of the full
      // record.
      cursor = out.Ptr();
      EXPECT_FALSE(PrefWindowRead(&cursor, out.Ptr() + n, &back));
    }
  }
}

// The count byte includes the terminator, so 254 characters give 255, the largest it can hold.
// Longer texts are cut to that and the blob stays readable.
TEST_F(PrefDataTest, SlotOrderFitsItsCountByte) {
  std::u16string text(300, u'x');
  struct Case {
    uint32_t chars, stored;
  } cases[] = {{254, 254}, {255, 254}, {300, 254}};
  for (const Case &c : cases) {
    PrefSetString(1, text.substr(0, c.chars).c_str());
    Blob blob = Parse(Build(PREF_LOCATION_ACCT));
    ASSERT_EQ(blob.error, "") << c.chars;
    EXPECT_EQ(blob.stringCounts, std::vector<uint32_t>{c.stored + 1});
    EXPECT_EQ(blob.strings[0].size(), c.stored);
  }
}

// Blob helpers for hand-made older versions.
void Put16(std::vector<uint8_t> *out, uint32_t v) {
  out->push_back(v & 0xff);
  out->push_back(v >> 8);
}

// A current-form 'w' section giving windows (by key) a shown record.
std::vector<uint8_t> WindowSection(std::vector<uint32_t> keys, bool withLength) {
  // One size byte and 12 bitmap bytes; the records are appended behind them.
  std::vector<uint8_t> content(13, 0);
  content[0] = 12;  // keys below 96
  for (uint32_t key : keys)
    content[1 + key / 8] |= 1 << (key % 8);
  // 0x63 is shown, anchored by p1 and short in both pairs: p1 = 5 and p3 = 55, p2 = 6 and p4 = 54.
  // The records are all alike, so the keys may be given in any order although the format expects
  // key order.
  for (size_t i = 0; i < keys.size(); ++i)
    content.insert(content.end(), {0x63, 5, 50, 6, 60});
  std::vector<uint8_t> out = {'w'};
  // Account blobs have section lengths from version 4 on; version 3 needs the form without.
  if (withLength)
    Put16(&out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

TEST_F(PrefDataTest, OlderAccountBlobsResetOnlyTheirOwnWindows) {
  // Keys of windows 7, 18 and 56 (and 55, 73 for the other versions).
  const uint32_t KEY_7 = 0, KEY_18 = 57, KEY_56 = 39;
  // Versions 6 and 7 reset windows 73 and 55, which this blob does not hold, so the three windows
  // checked here keep their loaded records.
  struct Case {
    uint32_t version;
    std::vector<uint32_t> reset;
  } cases[] = {{4, {18, 56}}, {5, {7}}, {6, {}}, {7, {}}, {8, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> bytes;
    Put16(&bytes, c.version);
    std::vector<uint8_t> w = WindowSection({KEY_7, KEY_18, KEY_56}, true);
    bytes.insert(bytes.end(), w.begin(), w.end());
    // Clears what the previous case loaded, so each version is judged by itself.
    PrefResetLocations();
    PrefLoadAccountBlob(bytes.size(), bytes.data());
    for (uint32_t window : {7u, 18u, 56u}) {
      bool reset = std::find(c.reset.begin(), c.reset.end(), window) != c.reset.end();
      EXPECT_EQ(PrefIsWindowDefault(window), reset) << window;
    }
  }
}

TEST_F(PrefDataTest, OldestAccountBlobsUpgrade) {
  // Version 1: 'f' holds keys 3 to 6 in one word, key 6 inverted.
  std::vector<uint8_t> v1 = {1, 0, 'f', 0x30, 0x00, 'k', 1, 4, 9};
  // The word 0x0030 has bits 4 and 5 set. The upgrade turns it into present keys 3 to 6 with the
  // value 0x70, so key 3 is off and 4 and 5 are on.
  PrefResetLocations();
  PrefLoadAccountBlob(v1.size(), v1.data());
  EXPECT_EQ(PrefGetFlag(23), 0u);  // key 3
  EXPECT_EQ(PrefGetFlag(47), 1u);  // key 4
  EXPECT_EQ(PrefGetFlag(22), 1u);  // key 5
  // The byte-sized 'k' section passes through all the steps unchanged and is still read in the
  // current version.
  EXPECT_EQ(PrefGetKeys()[4], 9u);

  // Version 3 sections have no lengths; its windows 44 to 72 come back hidden.
  std::vector<uint8_t> v3 = {3, 0};
  std::vector<uint8_t> w = WindowSection({44 /* window 3 */, 47 /* window 45 */,
                                          85 /* window 71 */},
                                         false);
  v3.insert(v3.end(), w.begin(), w.end());
  v3.insert(v3.end(), {'s', 2, 'a', 0, 0, 0});
  PrefResetLocations();
  PrefLoadAccountBlob(v3.size(), v3.data());
  // Key 44 belongs to window 3. It stays visible, which shows that the range 44 to 72 is tested on
  // the window index and not on the key.
  EXPECT_TRUE(PrefIsWindowVisible(3));
  EXPECT_FALSE(PrefIsWindowDefault(3));
  EXPECT_FALSE(PrefIsWindowVisible(45));
  EXPECT_FALSE(PrefIsWindowVisible(71));
  EXPECT_EQ(std::u16string(PrefGetString(1)), u"a");

  // Version 0, an unknown section in an old version, and the future are
  // all ignored.
  const std::vector<uint8_t> ignored[] = {{0, 0, 'f', 1, 0}, {2, 0, 'x', 0, 0}, {9, 0, 'f', 0, 0}};
  for (const auto &blob : ignored) {
    // Each blob is turned away by a different check: version 0 has no upgrade step, the step from
    // version 2 fails on the tag 'x', and 9 is above the current version.
    PrefResetLocations();
    State before = Snapshot(PREF_LOCATION_ACCT);
    PrefLoadAccountBlob(blob.size(), blob.data());
    EXPECT_TRUE(Snapshot(PREF_LOCATION_ACCT) == before) << blob[0];
  }
}

TEST_F(PrefDataTest, OlderCharacterBlobsUpgrade) {
  // Version 4: 'f' {presence, values} over keys 0 to 15; keys 6 and 7 are
  // the character's. Its 'k' and 'w' are dropped.
  std::vector<uint8_t> v4 = {4, 0, 'f', 0xc0, 0x00, 0x40, 0x00, 'k', 1, 2, 3,
                             'w', 1, 94, 0x61, 1, 2, 3, 4};
  PrefResetLocations();
  PrefLoadCharacterBlob(v4.size(), v4.data());
  // Flag 48 has key 6, present and on; flag 49 has key 7, present and off (0xc0 against 0x40).
  EXPECT_EQ(PrefGetFlag(48), 1u);
  EXPECT_EQ(PrefGetFlag(49), 0u);
  // Turned off by hand, as the settings are not reset before the next load; otherwise the check
  // for 1 would pass without the version 3 blob.
  PrefSetFlagInternal(48, 0, false);
  // Version 3: one word, presence equals the values.
  std::vector<uint8_t> v3 = {3, 0, 'f', 0x40, 0x00};
  PrefLoadCharacterBlob(v3.size(), v3.data());
  EXPECT_EQ(PrefGetFlag(48), 1u);
  // Bit 7 is clear, so version 3 counts the flag as absent, and it keeps the 0 from the load
  // before.
  EXPECT_EQ(PrefGetFlag(49), 0u);
  // Versions 0 and 1 cannot be read; 2 holds only account keys now.
  for (uint32_t version : {0u, 1u, 2u}) {
    // In version 2 the 7 turns on keys 3 to 5, and 1, 2 is one key entry. The flags are not the
    // character's and the key entry is dropped on the way to version 5.
    std::vector<uint8_t> old = {(uint8_t)version, 0, 7, 1, 2};
    PrefResetLocations();
    State before = Snapshot(PREF_LOCATION_CHAR);
    PrefLoadCharacterBlob(old.size(), old.data());
    EXPECT_TRUE(Snapshot(PREF_LOCATION_CHAR) == before) << version;
  }
}

TEST_F(PrefDataTest, DamagedSectionsEndTheWalk) {
  PrefSetValue(29, 5);
  PrefSetFlag(0, 1);
  std::vector<uint8_t> good = Build(PREF_LOCATION_ACCT);

  // An unknown section with a right length is skipped.
  std::vector<uint8_t> skipped = {8, 0, 'z', 3, 0, 1, 2, 3};
  // The good blob is appended without its own version bytes, since the new header already has
  // them.
  skipped.insert(skipped.end(), good.begin() + 2, good.end());
  PrefResetLocations();
  PrefLoadAccountBlob(skipped.size(), skipped.data());
  EXPECT_EQ(PrefGetValue(29), 5u);

  // A version 5 blob whose last section is cut: what came before stays, the
  // window fix-up does not run.
  std::vector<uint8_t> cut = {5, 0};
  std::vector<uint8_t> w = WindowSection({0 /* window 7 */}, true);
  cut.insert(cut.end(), w.begin(), w.end());
  // The section promises a bitmap of 8 bytes that is not there, so reading its values fails.
  cut.insert(cut.end(), {'v', 4, 0, 8});
  PrefResetLocations();
  PrefLoadAccountBlob(cut.size(), cut.data());
  // Window 7 is the one version 5 resets, so it would be back at its default if the fix-up had
  // run.
  EXPECT_FALSE(PrefIsWindowDefault(7));

  // A key index past the table.
  std::vector<uint8_t> badKey = {8, 0, 'K', 6, 0, 1, 0, 117, 0, 1, 0};
  PrefResetLocations();
  PrefLoadAccountBlob(badKey.size(), badKey.data());
  EXPECT_EQ(PrefGetKeys()[0], 0u);

  // Every prefix of a good blob is read without harm.
  for (size_t n = 0; n <= good.size(); ++n) {
    PrefResetLocations();
    // Length 0 goes with a null pointer, which covers that check too.
    PrefLoadAccountBlob(n, n ? good.data() : nullptr);
  }
  // The last round loaded the whole blob, so the value is there again.
  EXPECT_EQ(PrefGetValue(29), 5u);
}

// ---- Local profile --------------------------------------------------------------------

std::string Utf16Profile(const std::u16string &text) {
  // The byte order mark of little-endian UTF-16; each character follows with its low byte first.
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += (char)(c & 0xff);
    bytes += (char)(c >> 8);
  }
  return bytes;
}

TEST_F(PrefDataTest, LocalProfileRoundTrips) {
  PrefSetFlag(19, 0);
  PrefSetEnum(6, -1u);
  PrefSetValue(27, 40);  // VolMusic
  PrefSetString(0, u"player@example.com");
  PrefLocalSave();
  ASSERT_TRUE(m_scratch.Exists("prefs.ini"));

  // Drops the settings in memory, so what is checked next can only have come from the file.
  PrefForget();
  PrefInitialize();
  EXPECT_EQ(PrefGetFlag(19), 0u);
  EXPECT_EQ(PrefGetEnum(6), -1u);
  EXPECT_EQ(PrefGetValue(27), 40u);
  EXPECT_EQ(std::u16string(PrefGetString(0)), u"player@example.com");

  ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
  PrefForget();
  PrefInitialize();
  ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
  // The file still holds 40. With the parameter set, the initialization gives the default 75
  // instead of reading it back.
  EXPECT_EQ(PrefGetValue(27), 75u);
}

// Each line breaks a different rule, and the good ones among them must still be taken. UiScale
// does have a choice with the value -1, as the round trip shows, but the file holds the index of a
// choice, and 4294967295 is beyond the list.
TEST_F(PrefDataTest, MalformedProfileKeepsWhatItCanRead) {
  m_scratch.Write("prefs.ini", Utf16Profile(u"[Prefs]\r\n"
                                            u"MultiSample = 9\r\n"
                                            u"UiScale = 4294967295\r\n"
                                            u"VolUi = loud\r\n"
                                            u"VolMusic = 40\r\n"
                                            u"CameraFov = 120\r\n"
                                            u"Email = \"a@b.c\"\r\n"));
  // Opened before the preferences load, so the messages of the load are caught.
  LogQueue *log = LogQueueOpen(0);
  PrefForget();
  PrefInitialize();
  EXPECT_EQ(PrefGetEnum(1), 0u);   // not a choice: kept
  EXPECT_EQ(PrefGetEnum(6), 0u);   // UiScale default
  EXPECT_EQ(PrefGetValue(28), 75u);  // not a number: default
  EXPECT_EQ(PrefGetValue(27), 40u);
  EXPECT_EQ(PrefGetValue(36), 50u);  // out of range: clamped
  EXPECT_EQ(std::u16string(PrefGetString(0)), u"a@b.c");
  std::u16string logged;
  unsigned severity;
  while (const char16_t *line = LogQueueRead(log, &severity))
    logged += std::u16string(line) + u"\n";
  LogQueueClose(log);
  EXPECT_NE(logged.find(u"MultiSample = 9 is not a choice"), std::u16string::npos);
  EXPECT_NE(logged.find(u"UiScale = 4294967295 is not a choice"), std::u16string::npos);
}

// A save that cannot be written is logged and keeps the saved preferences:
// a missing folder, and a full disk (here: the size limit).
TEST_F(PrefDataTest, UnwritableProfileIsLogged) {
  PrefSetString(0, u"player@example.com");
  PrefLocalSave();
  // The reference for both failures below: the file must still have exactly these bytes
  // afterwards.
  std::string saved = m_scratch.Read<std::string>("prefs.ini");
  ASSERT_FALSE(saved.empty());
  struct stat st;
  ASSERT_EQ(stat(m_scratch.Native("prefs.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the e-mail address is the user's alone";

  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "missing folder");
    std::u16string path = full ? m_path : m_path + u"/missing/prefs.ini";
    PrefLocalSetPath(path.c_str());
    // Differs from the saved text, so a write that got through would change the file.
    PrefSetString(0, u"other@example.com");
    LogQueue *log = LogQueueOpen(0);
    struct rlimit limit, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    small = limit;
    // Half the size of the good file, so the write breaks off in the middle. Just the soft limit
    // is lowered, which lets the process raise it again.
    small.rlim_cur = full ? saved.size() / 2 : limit.rlim_cur;
    // Going over the file size limit raises SIGXFSZ, which would end the process by default. When
    // it is ignored, the write returns an error instead.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PrefLocalSave();
    // The limit goes back first and the handler second, so the signal stays ignored for as long as
    // the low limit is in force.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, oldHandler);
    unsigned severity;
    bool found = false;
    // Other messages may be in the queue, so one matching line is enough.
    while (const char16_t *line = LogQueueRead(log, &severity))
      found |= std::u16string(line) == u"Failed to write preferences file to archive.";
    LogQueueClose(log);
    EXPECT_TRUE(found);
    EXPECT_TRUE(m_scratch.WaitUnlocked("prefs.ini"));
    EXPECT_EQ(m_scratch.Read<std::string>("prefs.ini"), saved);
  }
}

}  // namespace
