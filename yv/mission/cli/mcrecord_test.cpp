// The reconnect record and the character summary: bytes against Python's
// struct and zlib, the acceptance window of the record, and the decoding of
// every older summary version.
#include "yv/mission/cli/mcrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/time/fakeclock.h"

namespace {

// File time counts units of 100 nanoseconds, so a minute is 60 x 10,000,000 of them.
constexpr uint64_t FILE_TIME_PER_MINUTE = 600000000ull;

// The fields hold different values, so two swapped offsets would show in the byte comparison. The
// key bytes run from 0xa0 to 0xb7, as in the Python script.
MissionCliRedirect SampleRedirect() {
  MissionCliRedirect r = {};
  r.serverA = 0x11223344;
  r.missionId = 812;
  r.missionKind = 1;
  for (uint32_t i = 0; i < 24; ++i)
    r.serverKey[i] = (uint8_t)(0xa0 + i);
  r.serverD = 0x55667788;
  // Non-zero on purpose: the round trip must bring this back as 0.
  r.guildWord = 0xdeadbeef;
  r.characterE = 0x0badf00d;
  return r;
}

const uint8_t GUID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives each test an empty scratch archive as the default one, which is where a FileOpenId call
// with a null archive looks, and a clock the test sets itself. TearDown closes the archive before
// the members, and with them the folder, are destroyed.
class ReconnectTest : public testing::Test {
protected:
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  FakeClockScope m_clock;

  void SetUp() override {
    FakeClockScope::fileTime = 0x01d0000000000000ull;
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    if (m_archive)
      HandleClose(m_archive);
  }

  // Returns an empty vector when the file cannot be opened. The bytes are copied out before the
  // unlock, because data belongs to the lock.
  static std::vector<uint8_t> ReadFile11() {
    HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_READ, nullptr);
    if (!file)
      return {};
    uint32_t bytes = 0;
    const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
    std::vector<uint8_t> out(data, data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
  }
  // Goes around the record builder, so a test can store bytes of any length or content. It returns
  // void because ASSERT_TRUE needs that.
  static void WriteFile11(const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(MISSION_RECONNECT_FILE_ID, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
};

TEST_F(ReconnectTest, WrittenFileMatchesPythonAndReadsBack) {
  // The script is given this minute, so it has to equal the one stamped by the write on the next
  // line; the fake clock makes that hold.
  uint32_t minutes = TimeGetMinutes();
  ASSERT_TRUE(MissionCliReconnectWriteFile(SampleRedirect(), GUID));
  std::vector<uint8_t> file = ReadFile11();
  ASSERT_EQ(file.size(), 73u);

  // The "<" in the format turns off padding: 1 + 4 x 4 + 24 + 2 x 4 + 16 + 4 = 69 bytes, followed
  // by the checksum of just those.
  std::vector<std::string> expect = PythonRun(
      "import struct, zlib, sys\n"
      "build, minutes = map(int, sys.stdin.read().split())\n"
      "rec = struct.pack('<BIIII24sII16sI', 1, build, 0x11223344, 812, 1,\n"
      "  bytes(range(0xa0, 0xb8)), 0x55667788, 0x0badf00d, bytes(range(1, 17)), minutes)\n"
      "assert len(rec) == 69\n"
      "print((rec + struct.pack('<I', zlib.crc32(rec[:69]))).hex())\n",
      std::to_string(ProductGetBuild()) + " " + std::to_string(minutes));
  ASSERT_EQ(expect.size(), 1u);
  EXPECT_EQ(HexBytes(file.data(), file.size()), expect[0]);

  uint8_t record[MISSION_RECONNECT_BYTES];
  ASSERT_TRUE(MissionCliReconnectRead(record));
  EXPECT_EQ(0, memcmp(record, file.data(), sizeof(record)));
  MissionCliRedirect back;
  uint8_t guid[16];
  MissionCliReconnectFields(record, &back, guid);
  MissionCliRedirect want = SampleRedirect();
  want.guildWord = 0;  // not kept
  // Comparing whole structs works because MissionCliRedirect has no padding: 12 + 24 + 12 = 48
  // bytes.
  EXPECT_EQ(0, memcmp(&back, &want, sizeof(want)));
  EXPECT_EQ(0, memcmp(guid, GUID, 16));

  MissionCliReconnectDeleteFile();
  EXPECT_FALSE(MissionCliReconnectRead(record));
}

TEST_F(ReconnectTest, AcceptedFromTheWrittenMinuteForTenMinutes) {
  uint64_t start = FakeClockScope::fileTime;
  uint32_t t = TimeGetMinutes();
  ASSERT_TRUE(MissionCliReconnectWriteFile(SampleRedirect(), GUID));
  struct Case {
    // Minutes between writing and reading. Both ends of the window, 0 and 10, are accepted; -1
    // stands for a clock set back after the write.
    int64_t minutes;
    bool accepted;
  } cases[] = {{0, true}, {1, true}, {10, true}, {11, false}, {-1, false}, {60, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.minutes);
    // For -1 the cast wraps, and the unsigned addition wraps back, so the result is one minute
    // before start.
    FakeClockScope::fileTime = start + (uint64_t)(c.minutes * (int64_t)FILE_TIME_PER_MINUTE);
    ASSERT_EQ(TimeGetMinutes(), (uint32_t)(t + c.minutes));
    uint8_t record[MISSION_RECONNECT_BYTES];
    // The filler makes the zero check below meaningful: zeros can then come only from the refused
    // read.
    memset(record, 0xcc, sizeof(record));
    EXPECT_EQ(MissionCliReconnectRead(record), c.accepted);
    if (!c.accepted) {
      for (uint8_t b : record)
        ASSERT_EQ(b, 0);
    }
  }
  EXPECT_EQ(ReadFile11().size(), 73u);  // a refused file is left alone
}

TEST_F(ReconnectTest, DamagedRecordsAreRefused) {
  uint8_t good[MISSION_RECONNECT_BYTES];
  MissionCliReconnectBuild(SampleRedirect(), GUID, TimeGetMinutes(), good);
  std::vector<uint8_t> base(good, good + sizeof(good));
  // Works on a copy and renews the checksum, so a changed build or version is refused by its own
  // test and not by the checksum.
  auto recrc = [](std::vector<uint8_t> v) {
    BytePutLe32(v.data() + 69, Crc32(0, v.data(), 69));
    return v;
  };

  std::vector<std::pair<const char *, std::vector<uint8_t>>> cases;
  cases.push_back({"72 bytes", std::vector<uint8_t>(base.begin(), base.end() - 1)});
  std::vector<uint8_t> longer = base;
  longer.push_back(0);
  cases.push_back({"74 bytes", longer});
  std::vector<uint8_t> build = base;
  BytePutLe32(build.data() + 1, ProductGetBuild() + 1);
  cases.push_back({"other build", recrc(build)});
  std::vector<uint8_t> version = base;
  version[0] = 2;
  cases.push_back({"version 2", recrc(version)});
  // These keep the old checksum. A flip in bytes 0 to 4 already fails the version or build
  // comparison; later ones, including those in the stored checksum itself, fail the CRC, which
  // detects any single-bit change.
  for (uint32_t i = 0; i < base.size(); ++i) {
    std::vector<uint8_t> flipped = base;
    flipped[i] ^= 0x10;
    cases.push_back({"flipped byte", flipped});
  }

  WriteFile11(base);
  uint8_t record[MISSION_RECONNECT_BYTES];
  // The undamaged record must pass at this same minute, otherwise the refusals below would prove
  // nothing about the damage.
  ASSERT_TRUE(MissionCliReconnectRead(record));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << cases[i].first << " case " << i);
    WriteFile11(cases[i].second);
    EXPECT_FALSE(MissionCliReconnectRead(record));
  }
}

// ---------------------------------------------------------------------------

MissionCliCharacterSummary SampleSummary(uint32_t items) {
  // Each packed word fits its bit width, so encoding loses nothing and a decoded copy can be
  // compared whole. Asking for six items still stays inside the array, as the highest index is 17
  // + 5 = 22, but the item blocks then overlap.
  MissionCliCharacterSummary s = {};
  s.words[0] = 0x00712345;
  s.words[1] = 9;
  for (uint32_t i = 0; i < 4; ++i)
    s.words[2 + i] = 0x10101010 * (i + 1);
  s.words[6] = items;
  for (uint32_t i = 0; i < items; ++i) {
    s.words[7 + i] = 0x100 + i;
    s.words[12 + i] = 0x8000 + i;
    s.words[17 + i] = 0x40 + i;
  }
  s.words[22] = 17;
  s.words[23] = 812;
  s.words[24] = 0x41424344;
  s.words[25] = 1;
  s.words[26] = 6;
  s.words[27] = 1;
  return s;
}

TEST(CharacterSummary, EncodingMatchesPython) {
  TArray<uint8_t> out;
  out.Add(0xee);  // appends after what is there
  MissionCliEncodeCharacterSummary(SampleSummary(5), &out);
  // One byte already there plus 37 + 5 x 5 = 62 for the record. The comparisons below start at
  // offset 1 to step over the first byte.
  ASSERT_EQ(out.Count(), 63u);
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "bits = 9 | 17 << 4 | 1 << 9 | 6 << 10 | 1 << 14\n"
      "keys = struct.pack('<4I', *(0x10101010 * (i + 1) for i in range(4)))\n"
      "b = struct.pack('<HHII16sIB4x', 6, 812, 0x41424344, 0x00712345, keys, bits, 5)\n"
      "b += b''.join(struct.pack('<HHB', 0x100 + i, 0x8000 + i, 0x40 + i) for i in range(5))\n"
      "assert len(b) == 62\n"
      "print(b.hex())\n");
  ASSERT_EQ(expect.size(), 1u);
  EXPECT_EQ(HexBytes(out.Ptr() + 1, 62), expect[0]);

  MissionCliCharacterSummary back;
  // Starts at neither 0 nor 1, so the check shows that the decoder sets it for a record that
  // needed no conversion.
  uint32_t converted = 7;
  ASSERT_TRUE(MissionCliDecodeCharacterSummary(62, out.Ptr() + 1, &back, &converted));
  EXPECT_EQ(converted, 0u);
  MissionCliCharacterSummary want = SampleSummary(5);
  EXPECT_EQ(0, memcmp(&back, &want, sizeof(back)));
}

TEST(CharacterSummary, EncodingMasksEachWordToItsWidth) {
  MissionCliCharacterSummary s = SampleSummary(0);
  s.words[1] = 0xff;
  s.words[22] = 0xff;
  // 2 has its lowest bit clear, so a one-bit field must come out as 0. Words 25 and 27 therefore
  // leave bits 9 and 14 empty in the expected value, 0x3dff.
  s.words[25] = 2;
  // Five bits for a four-bit field: unmasked, the top one would land on bit 14, which belongs to
  // word 27.
  s.words[26] = 0x1f;
  s.words[27] = 2;
  s.words[23] = 0x12345;
  TArray<uint8_t> out;
  MissionCliEncodeCharacterSummary(s, &out);
  ASSERT_EQ(out.Count(), 37u);
  EXPECT_EQ(ByteGetLe32(out.Ptr() + 28), 0xfu | 0x1fu << 4 | 0xfu << 10);
  EXPECT_EQ(ByteGetLe16(out.Ptr() + 2), 0x2345u);
}

TEST(CharacterSummaryDeathTest, MoreThanFiveItemsIsACallerFault) {
  // The threadsafe style runs the test binary again for the dying process instead of continuing
  // from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TArray<uint8_t> out;
  EXPECT_DEATH(MissionCliEncodeCharacterSummary(SampleSummary(6), &out), "count");
}

// An old-layout record: version, header fields, bit field, n items of two
// 16-bit values.
std::vector<uint8_t> OldRecord(uint16_t version, uint32_t value8, uint32_t bits, uint8_t count) {
  // The vector starts zeroed, which supplies the four bytes at 33 to 36 between the count and the
  // first item.
  std::vector<uint8_t> r(37 + 4 * count);
  BytePutLe16(r.data(), version);
  BytePutLe16(r.data() + 2, 700);
  BytePutLe32(r.data() + 4, 0x41424344);
  BytePutLe32(r.data() + 8, value8);
  for (uint32_t i = 0; i < 4; ++i)
    BytePutLe32(r.data() + 12 + 4 * i, 0x1000 * (i + 1));
  BytePutLe32(r.data() + 28, bits);
  r[32] = count;
  for (uint32_t i = 0; i < count; ++i) {
    BytePutLe16(r.data() + 37 + 4 * i, (uint16_t)(0x200 + i));
    BytePutLe16(r.data() + 39 + 4 * i, (uint16_t)(0x300 + i));
  }
  return r;
}

// A version-3 record: no bit field, a dropped value at 12, items from 33.
std::vector<uint8_t> Version3(uint32_t value8, uint8_t count, uint32_t bytes) {
  // The length is given apart from the count so that callers can make records too short for their
  // items. It must be at least 33, since the count is stored at 32.
  std::vector<uint8_t> r(bytes);
  BytePutLe16(r.data(), 3);
  BytePutLe16(r.data() + 2, 700);
  BytePutLe32(r.data() + 4, 0x41424344);
  BytePutLe32(r.data() + 8, value8);
  BytePutLe32(r.data() + 12, 0xdddddddd);
  for (uint32_t i = 0; i < 4; ++i)
    BytePutLe32(r.data() + 16 + 4 * i, 0x1000 * (i + 1));
  r[32] = count;
  // Item i ends at 37 + 4 x i, so the second condition drops items that would run past the vector.
  // With 44 bytes and a count of 3, the last one is left out.
  for (uint32_t i = 0; i < count && 37 + 4 * i <= bytes; ++i) {
    BytePutLe16(r.data() + 33 + 4 * i, (uint16_t)(0x200 + i));
    BytePutLe16(r.data() + 35 + 4 * i, (uint16_t)(0x300 + i));
  }
  return r;
}

TEST(CharacterSummary, OldVersionsConvertStepByStep) {
  struct Case {
    const char *name;
    std::vector<uint8_t> record;
    // word27 is 1 for versions 3 and 4 because the step to version 5 sets it, while version 5
    // keeps what it was given. converted is 1 for version 3 alone; the later steps do not touch
    // it.
    uint32_t word1, word22, word27, count, converted;
  } cases[] = {
      {"v3 kind 7", Version3(0x7 << 20 | 0x123, 0, 37), 2, 0, 1, 0, 1},
      {"v3 kind 8", Version3(0x8 << 20, 0, 37), 2, 0, 1, 0, 1},
      {"v3 kind 6", Version3(0x6 << 20, 0, 37), 1, 0, 1, 0, 1},
      {"v3 three items", Version3(0x7 << 20, 3, 45), 2, 0, 1, 3, 1},
      {"v4", OldRecord(4, 5, 3 | 11 << 4, 2), 3, 11, 1, 2, 0},
      {"v5 without bit 14", OldRecord(5, 5, 4, 5), 4, 0, 0, 5, 0},
      {"v5 with bit 14", OldRecord(5, 5, 4 | 1 << 14, 1), 4, 0, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MissionCliCharacterSummary s;
    uint32_t converted = 7;
    ASSERT_TRUE(MissionCliDecodeCharacterSummary((uint32_t)c.record.size(), c.record.data(), &s,
                                                 &converted));
    EXPECT_EQ(converted, c.converted);
    EXPECT_EQ(s.words[1], c.word1);
    EXPECT_EQ(s.words[22], c.word22);
    EXPECT_EQ(s.words[27], c.word27);
    EXPECT_EQ(s.words[6], c.count);
    EXPECT_EQ(s.words[23], 700u);
    EXPECT_EQ(s.words[24], 0x41424344u);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(s.words[2 + i], 0x1000 * (i + 1));
    for (uint32_t i = 0; i < c.count; ++i) {
      // For version 3 this also shows that the items moved from offset 33 to 37 intact.
      EXPECT_EQ(s.words[7 + i], 0x200 + i);
      EXPECT_EQ(s.words[12 + i], 0x300 + i);
      // Old records carry no such value, and the last step fills in zero.
      EXPECT_EQ(s.words[17 + i], 0u);
    }
  }
}

TEST(CharacterSummary, InvalidRecordsAreRefused) {
  TArray<uint8_t> six;
  MissionCliEncodeCharacterSummary(SampleSummary(2), &six);
  std::vector<uint8_t> current(six.Ptr(), six.Ptr() + six.Count());
  std::vector<uint8_t> countSix = current;
  countSix[32] = 6;
  // Lengthened to the full 67 bytes that six items would take, so the count alone is the reason
  // for refusal. v5CountSix below is sized the same way, at 61 bytes.
  countSix.resize(37 + 5 * 6);
  std::vector<uint8_t> version7 = current;
  version7[0] = 7;
  std::vector<uint8_t> version2 = current;
  version2[0] = 2;
  std::vector<uint8_t> shortV4 = OldRecord(4, 0, 0, 3);
  // Three items need 37 + 12 = 49 bytes, and this leaves 48.
  shortV4.pop_back();
  std::vector<uint8_t> v5CountSix = OldRecord(5, 0, 0, 5);
  v5CountSix[32] = 6;
  v5CountSix.resize(37 + 4 * 6);

  // The cases reach different checks: too short to hold a version, a version above the current
  // one, a version with no converter, and count or length failures in each layout. "v3 36 bytes"
  // has no items and still fails, as 37 is the minimum there.
  struct Case {
    const char *name;
    std::vector<uint8_t> record;
  } cases[] = {
      {"empty", {}},
      {"one byte", {6}},
      {"v6 count 6", countSix},
      {"v6 one byte short", std::vector<uint8_t>(current.begin(), current.end() - 1)},
      {"v6 header only", std::vector<uint8_t>(current.begin(), current.begin() + 33)},
      {"version 7", version7},
      {"version 2", version2},
      {"v3 33 bytes", Version3(0, 0, 33)},
      {"v3 36 bytes", Version3(0, 0, 36)},
      {"v3 count 6", Version3(0, 6, 60)},
      {"v3 items short", Version3(0, 3, 44)},
      {"v4 items short", shortV4},
      {"v5 count 6", v5CountSix},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MissionCliCharacterSummary s;
    // Passing null for the last argument also exercises the decoder without a converted flag.
    EXPECT_FALSE(MissionCliDecodeCharacterSummary((uint32_t)c.record.size(), c.record.data(), &s,
                                                  nullptr));
  }
}

}  // namespace
