/*
 * Checks the survey in three ways: the stored bytes against Python's struct module, a live record
 * against what the kernel reports, and the parsers against literal texts in case tables. The live
 * test depends on the machine it runs on, so it computes its expected values from the same system
 * sources. The locale variables are tested in a child process, because setting them would affect
 * the rest of the run.
 */
#include "base/os/survey.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/os/survey_internal.h"
#include "testing/python.h"

TEST(Survey, RecordBytesMatchTheFixedLayout) {
  // Zeroed first, so the unused ends of the sound fields are known. Every number differs from the
  // others, so two swapped fields would show.
  OsSystemInfo info{};
  info.version = 3;
  info.reserved0 = 0xA1;
  info.size = 92;
  info.processors = 8;
  info.reserved1 = 0xA2;
  info.cpuFeatures = 0x2F1;
  info.cpuSpeedMhz = 2401;
  info.cpuSignature = 0x6A7;
  memcpy(info.cpuVendor, "GenuineIntel", 12);
  info.osMajor = 6;
  info.osMinor = 1;
  info.memoryMb = 32000;
  info.flags = 0x0A;
  info.adapterDeviceId = 0x11223344;
  info.adapterDriverBuild = 0x55667788;
  info.adapterVendorId = 0x99AABBCC;
  info.videoMemoryMb = 512;
  info.directXLevel = 0x9020;
  strcpy(info.soundName, "Speakers");
  strcpy(info.soundName2, "dsound");
  info.soundWord = 0x00020013;
  uint8_t bytes[OS_SYSTEM_INFO_BYTES];
  OsSystemInfoToBytes(&info, bytes);

  // The "<" format packs little-endian without padding, and "s" fills short strings with zero
  // bytes, just as the zeroed fields hold them.
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "b = struct.pack('<BBHBBHHH12sBBHIIIIHH24s16sI', 3, 0xA1, 92, 8, 0xA2, 0x2F1, 2401, 0x6A7,\n"
      "  b'GenuineIntel', 6, 1, 32000, 0x0A, 0x11223344, 0x55667788, 0x99AABBCC, 512, 0x9020,\n"
      "  b'Speakers', b'dsound', 0x00020013)\n"
      "assert len(b) == 92\n"
      "print(b.hex())\n");
  // Must stop the test here, since the next line reads expect[0].
  ASSERT_EQ(expect.size(), 1u);
  EXPECT_EQ(HexBytes(bytes, sizeof(bytes)), expect[0]);
}

static std::string ReadFile(const char *path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The value of the first "name : value" line of /proc/cpuinfo.
static std::string CpuInfoField(const std::string &cpuinfo, const std::string &name) {
  std::istringstream in(cpuinfo);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, name.size(), name) != 0)
      continue;
    // Only blanks may stand between the name and the colon, so "model" does not match the "model
    // name" line.
    size_t rest = line.find_first_not_of(" \t", name.size());
    if (rest == std::string::npos || line[rest] != ':')
      continue;
    size_t value = line.find_first_not_of(" \t", rest + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

TEST(Survey, DescribesThisMachine) {
  // Both names are too long on purpose: 23 and 15 characters survive, each followed by a
  // terminator. The strings stay set for any later survey in this process.
  OsSystemInfoSetSound("A sound device name that is too long", "second string too long", 3, 0x123,
                       5);
  OsSystemInfo info;
  OsSystemInfoGet(&info);
  EXPECT_EQ(info.version, 3);
  EXPECT_EQ(info.size, 92);
  EXPECT_EQ(info.processors, (uint8_t)sysconf(_SC_NPROCESSORS_ONLN));

  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  // Cuts the release text to the length of "major.minor": for 6.1.0-18-amd64 that is three
  // characters, "6.1".
  EXPECT_EQ(std::to_string(info.osMajor) + "." + std::to_string(info.osMinor),
            std::string(names.release).substr(0, std::to_string(info.osMajor).size() + 1 +
                                                     std::to_string(info.osMinor).size()));
  struct sysinfo sys;
  ASSERT_EQ(sysinfo(&sys), 0);
  // Same rounding as in OsSystemInfoGet, and the next line applies the same 16-bit limit.
  uint64_t mb = ((uint64_t)sys.totalram * sys.mem_unit + 0x80000) >> 20;
  EXPECT_EQ(info.memoryMb, mb > 0xFFFF ? 0xFFFF : mb);

  EXPECT_TRUE(info.flags & OS_INFO_MODEM_UNKNOWN);
  EXPECT_EQ(info.adapterVendorId, 0u);
  EXPECT_EQ(info.directXLevel, 0);
  EXPECT_STREQ(info.soundName, "A sound device name tha");
  EXPECT_STREQ(info.soundName2, "second string t");
  EXPECT_EQ(info.soundWord, 5u | 3u << 4 | 0x123u << 16);

#if defined(__x86_64__) || defined(__i386__)
  // The processor as the kernel reports it.
  std::string cpuinfo = ReadFile("/proc/cpuinfo");
  // The explicit length is needed because cpuVendor has no terminator.
  EXPECT_EQ(std::string(info.cpuVendor, 12), CpuInfoField(cpuinfo, "vendor_id"));
  EXPECT_EQ(info.cpuSignature & 0xF, std::stoi(CpuInfoField(cpuinfo, "stepping")));
  // The kernel's model number includes the extended bits, which the record drops, so only the low
  // four bits are compared.
  EXPECT_EQ((info.cpuSignature >> 4) & 0xF, std::stoi(CpuInfoField(cpuinfo, "model")) & 0xF);
  int family = std::stoi(CpuInfoField(cpuinfo, "cpu family"));
  // The kernel adds the extended family to a base family of 15; family 25, for example, is stored
  // as 15.
  EXPECT_EQ((info.cpuSignature >> 8) & 0xF, family < 15 ? family : 15);
  // Blanks at both ends let the first and last flags match as whole words, and keep "sse" from
  // matching "sse2".
  std::string flags = " " + CpuInfoField(cpuinfo, "flags") + " ";
  // The kernel's names for the flags; it lists SSE3 as "pni".
  struct {
    const char *name;
    uint16_t bit;
  } features[] = {{"tsc", OS_CPU_TSC}, {"mmx", OS_CPU_MMX},   {"sse", OS_CPU_SSE},
                  {"sse2", OS_CPU_SSE2}, {"pni", OS_CPU_SSE3}, {"cmov", OS_CPU_CMOV},
                  {"ht", OS_CPU_HYPERTHREADING}};
  for (const auto &f : features)
    EXPECT_EQ((info.cpuFeatures & f.bit) != 0,
              flags.find(std::string(" ") + f.name + " ") != std::string::npos)
        << f.name;
  if (info.cpuFeatures & OS_CPU_TSC) {
    EXPECT_GT(info.cpuSpeedMhz, 0);
  }
#endif
}

TEST(Survey, TextProbes) {
  // The cases separate unknown from 0: no table or no named drive is unknown, while a drive that
  // cannot read DVD gives 0. In the last case one of two drives is enough, and the DVD-R line must
  // be ignored.
  struct DvdCase {
    const char *table;
    uint32_t flags;
  } dvd[] = {
      {nullptr, OS_INFO_DVD_UNKNOWN},
      {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\n", OS_INFO_DVD_UNKNOWN},
      {"drive name:\t\tsr0\nCan read DVD:\t\t0\n", 0},
      {"drive name:\t\tsr1\tsr0\nCan read DVD:\t\t0\t1\nCan write DVD-R:\t0\t1\n", OS_INFO_DVD},
  };
  for (const DvdCase &c : dvd)
    EXPECT_EQ(OsDvdFlagsOfDriveTable(c.table), c.flags) << (c.table ? c.table : "null");

  // The first case checks both rounding up, 2399.996 to 2400, and that the second processor's
  // 800.0 is ignored.
  struct MhzCase {
    const char *cpuinfo;
    uint32_t mhz;
  } mhz[] = {
      {"processor\t: 0\ncpu MHz\t\t: 2399.996\ncache size\t: 1 KB\ncpu MHz\t\t: 800.0\n", 2400},
      {"cpu MHz : 800.123\n", 800},
      {"processor : 0\n", 0},
  };
  for (const MhzCase &c : mhz)
    EXPECT_EQ(OsCpuMhzOfCpuInfo(c.cpuinfo), c.mhz);

  // Covers text after the minor part, two-digit parts, and a release without a dot, whose minor
  // part is 0.
  struct ReleaseCase {
    const char *release;
    uint8_t major, minor;
  } releases[] = {{"6.1.0-18-amd64", 6, 1}, {"5.15.153.1-microsoft", 5, 15}, {"4", 4, 0}};
  for (const ReleaseCase &c : releases) {
    uint8_t major, minor;
    OsVersionOfRelease(c.release, &major, &minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
}

TEST(Survey, VersionsAndDirectXLevel) {
  const uint32_t none[2] = {0, 0};
  // Packed as OsVersionAtLeast expects: 4 and 8 in the first word, 1 and 901 in the second.
  const uint32_t v4_8_1_901[2] = {4 << 16 | 8, 1 << 16 | 901};
  const uint32_t v4_8_1_900[2] = {4 << 16 | 8, 1 << 16 | 900};
  const uint32_t v4_9_0_0[2] = {4 << 16 | 9, 0};
  const uint32_t v5_1_2600_881[2] = {5 << 16 | 1, 2600 << 16 | 881};
  const uint32_t v6_0_0_0[2] = {6 << 16, 0};
  const uint32_t v4_8_0_400[2] = {4 << 16 | 8, 400};
  EXPECT_TRUE(OsVersionAtLeast(v4_8_1_901, 4, 8, 1, 901));
  EXPECT_FALSE(OsVersionAtLeast(v4_8_1_900, 4, 8, 1, 901));
  EXPECT_TRUE(OsVersionAtLeast(v4_9_0_0, 4, 8, 1, 901));  // a newer minor part
  EXPECT_FALSE(OsVersionAtLeast(v6_0_0_0, 4, 8, 1, 901));  // another major part never counts

  struct Case {
    const uint32_t *d3d9, *d3d8, *ddraw;
    uint16_t level;
  } cases[] = {
      {v4_8_0_400, none, none, 0x9020},  // any d3d9 version wins
      {none, v4_8_1_901, none, 0x8161},
      {none, v4_8_1_900, none, 0x8120},
      {none, v5_1_2600_881, none, 0x8120},
      {none, none, v4_8_0_400, 0x8020},
      {none, v6_0_0_0, v6_0_0_0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OsDirectXLevel(c.d3d9, c.d3d8, c.ddraw), c.level);
  // Starts at 1, so the zeros must come from the call.
  uint32_t version[2] = {1, 1};
  OsGetFileVersion("d3d9.dll", version);
  EXPECT_EQ(version[0] | version[1], 0u);
}

TEST(Survey, LocaleClasses) {
  // The language and the class are independent: plain "zh" has class 4 but language 0, and
  // Ukrainian has a class without a language number. Greek has neither, because its code page 1253
  // belongs to no class.
  struct Case {
    const char *locale;
    uint32_t language, codePageClass;
  } cases[] = {
      {"zh_TW.UTF-8", 6, 3}, {"zh_HK", 6, 3},       {"zh_CN.UTF-8", 7, 4}, {"zh_SG", 7, 4},
      {"zh", 0, 4},          {"ca_ES.UTF-8", 5, 1}, {"eu_ES", 5, 1},       {"gl_ES", 5, 1},
      {"es_MX", 5, 1},       {"nl_NL.UTF-8", 0, 1}, {"ja_JP.UTF-8", 8, 5}, {"ko_KR.EUC-KR", 1, 2},
      {"pl_PL", 9, 6},       {"ru_RU.UTF-8", 10, 7}, {"uk_UA", 0, 7},      {"sr_RS@latin", 0, 6},
      {"sr_RS", 0, 7},       {"de_DE@euro", 3, 1},  {"fr_CA", 2, 1},       {"it_IT", 4, 1},
      {"el_GR", 0, 0},       {"en_US.UTF-8", 0, 1}, {"C", 0, 1},           {nullptr, 0, 1},
  };
  for (const Case &c : cases) {
    const char *name = c.locale ? c.locale : "null";
    EXPECT_EQ(OsUserLanguageOfLocale(c.locale), c.language) << name;
    EXPECT_EQ(OsCodePageClass(OsCodePageOfLocale(c.locale)), c.codePageClass) << name;
  }
}

TEST(Survey, LocaleFromEnvironment) {
  // Each case runs in a process of its own, so the test's environment stays.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, 0 when all three stages hold. First each category has
  // its own locale, then LC_ALL overrides both, and last only LANG is left, so German gives
  // language 3 and class 1.
  EXPECT_EXIT(
      {
        unsetenv("LC_ALL");
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
        setenv("LC_CTYPE", "ru_RU.UTF-8", 1);
        bool ok = OsGetUserLanguage() == 8 && OsGetCodePageClass() == 7;
        setenv("LC_ALL", "ko_KR.UTF-8", 1);  // wins over both
        ok = ok && OsGetUserLanguage() == 1 && OsGetCodePageClass() == 2;
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LC_CTYPE");
        ok = ok && OsGetUserLanguage() == 3 && OsGetCodePageClass() == 1;
        _exit(ok ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}
