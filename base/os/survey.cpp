/*
 * Describes the machine in one fixed record and classifies locale names. OsSystemInfoGet zeroes
 * the record, then fills it from CPUID, uname, sysinfo, two files under /proc and the sound
 * strings held in file-level statics; OsSystemInfoToBytes turns the result into its stored form.
 * The sound strings must be set before a survey that is to show them. The parsers take plain text,
 * so they work without the files they describe. The locale half is separate: it reads environment
 * variables and maps a name to a code page, a class or a language number.
 */
#include "base/os/survey.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define OS_HAVE_CPUID 1
#endif

#include "base/os/exe/errdump/errassert.h"
#include "base/os/survey_internal.h"
#include "base/rtl/str.h"

// Both sizes equal those of the record's fields. Until OsSystemInfoSetSound runs, these are zero,
// so a survey shows empty names and a zero word.
static char s_soundName[24];
static char s_soundName2[16];
static uint32_t s_soundWord;

void OsSystemInfoSetSound(const char *name, const char *name2, uint32_t a, uint32_t b, uint32_t c) {
  StrCopyA(s_soundName, name ? name : "", sizeof(s_soundName));
  StrCopyA(s_soundName2, name2 ? name2 : "", sizeof(s_soundName2));
  // The parts stay apart only while c is below 16 and a below 4096: a = 3, b = 0x123, c = 5 gives
  // 0x01230035.
  s_soundWord = c | a << 4 | b << 16;
}

// Reads the start of a small system file into text; false when it cannot
// be read. A stack buffer: crash reports call the survey.
static bool ReadSystemFile(const char *path, char *text, uint32_t bytes) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  uint32_t total = 0;
  // One read may return less than asked, so reading goes on until the end or a full buffer. The
  // last byte is kept for the terminator, so bytes must be at least 1.
  while (total < bytes - 1) {
    ssize_t n = read(fd, text + total, bytes - 1 - total);
    // End of file and a read error both stop here; what arrived so far still counts as success.
    if (n <= 0)
      break;
    total += (uint32_t)n;
  }
  close(fd);
  text[total] = 0;
  return true;
}

static bool StartsWith(const char *s, const char *prefix) {
  return !StrCmpA(s, prefix, StrLenA(prefix));
}

// Calls fn(line) for each line of text; stops when fn returns true.
template <class Fn>
static void ForEachLine(const char *text, Fn fn) {
  char line[512];
  while (*text) {
    uint32_t n = 0;
    while (text[n] && text[n] != '\n')
      ++n;
    // n + 1 makes room for the terminator. A line over 511 characters is cut, but text still moves
    // on by its full length, so the tail is not taken for a line of its own.
    StrCopyA(line, text, n + 1 < sizeof(line) ? n + 1 : sizeof(line));
    if (fn(line))
      return;
    text += n;
    // Step over the newline only; at the end of the text, one more step would pass the terminator.
    if (*text)
      ++text;
  }
}

// Counts the columns of the "drive name:" line and looks for a 1 in the "Can read DVD:" line. With
// names "sr1 sr0" and values "0 1", drives is 2 and the second column sets the flag. One capable
// drive is enough.
uint32_t OsDvdFlagsOfDriveTable(const char *text) {
  if (!text)
    return OS_INFO_DVD_UNKNOWN;
  uint32_t drives = 0, flags = 0;
  ForEachLine(text, [&](char *line) {
    const char *value = StrChrA(line, ':');
    if (!value)
      return false;
    bool names = StartsWith(line, "drive name:");
    bool dvd = StartsWith(line, "Can read DVD:");
    // Values are one column per drive.
    for (const char *p = value + 1; *p;) {
      while (*p == ' ' || *p == '\t')
        ++p;
      // Blanks at the end of a line must not count as another drive.
      if (!*p)
        break;
      const char *word = p;
      while (*p && *p != ' ' && *p != '\t')
        ++p;
      if (names)
        ++drives;
      if (dvd && p - word == 1 && *word == '1')
        flags |= OS_INFO_DVD;
    }
    return false;
  });
  // No named drive means unknown, which differs from 0: drives present, none reading DVD.
  return drives ? flags : OS_INFO_DVD_UNKNOWN;
}

uint32_t OsCpuMhzOfCpuInfo(const char *text) {
  uint32_t mhz = 0;
  ForEachLine(text, [&](char *line) {
    if (!StartsWith(line, "cpu MHz"))
      return false;
    const char *value = StrChrA(line, ':');
    if (value) {
      // Integer and first decimal, by hand: no locale, no heap.
      const char *p = value + 1;
      while (*p == ' ' || *p == '\t')
        ++p;
      uint32_t whole = 0;
      while (*p >= '0' && *p <= '9')
        whole = whole * 10 + (uint32_t)(*p++ - '0');
      // Only the first decimal decides the rounding: 2399.996 becomes 2400, 800.123 stays 800.
      if (*p == '.' && p[1] >= '5' && p[1] <= '9')
        ++whole;
      mhz = whole;
    }
    // Stops at the first processor's line; later processors may run at another speed.
    return true;
  });
  return mhz;
}

void OsVersionOfRelease(const char *release, uint8_t *major, uint8_t *minor) {
  const char *end;
  *major = (uint8_t)StrToUnsignedA(release, &end, 10);
  *minor = *end == '.' ? (uint8_t)StrToUnsignedA(end + 1, nullptr, 10) : 0;
}

bool OsVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t major = version[0] >> 16, minor = version[0] & 0xFFFF;
  if (major != a)
    return false;
  if (minor != b)
    return minor > b;
  return version[1] >= (c << 16 | d);
}

void OsGetFileVersion(const char *fileName, uint32_t version[2]) {
  (void)fileName;
  version[0] = version[1] = 0;
}

uint16_t OsDirectXLevel(const uint32_t d3d9[2], const uint32_t d3d8[2], const uint32_t ddraw[2]) {
  if (d3d9[0] || d3d9[1])
    return 0x9020;
  if (OsVersionAtLeast(d3d8, 4, 8, 1, 901) || OsVersionAtLeast(d3d8, 5, 1, 2600, 901))
    return 0x8161;
  if (OsVersionAtLeast(d3d8, 4, 8, 1, 881) || OsVersionAtLeast(d3d8, 5, 1, 2600, 881))
    return 0x8120;
  if (OsVersionAtLeast(ddraw, 4, 8, 0, 400) || OsVersionAtLeast(ddraw, 5, 1, 2258, 400))
    return 0x8020;
  return 0;
}

#ifdef OS_HAVE_CPUID
// Relies on the caller having zeroed the record: without CPUID it returns early and the fields
// stay 0.
static void ProbeCpu(OsSystemInfo *info) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    return;
  unsigned highest = eax;
  // CPUID spells the vendor in EBX, EDX, ECX order, four characters each, lowest byte first.
  // Character 5 is therefore bits 8 to 15 of EDX.
  const unsigned words[3] = {ebx, edx, ecx};
  for (int i = 0; i < 12; ++i)
    info->cpuVendor[i] = (char)(words[i / 4] >> (8 * (i % 4)));
  uint16_t features = 0;
  if (highest >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    // Keeps the base stepping, model and family; the extended model and family bits above are
    // dropped, so 0x906EA is stored as 0x6EA.
    info->cpuSignature = (uint16_t)(eax & 0xFFF);
    if (edx & (1u << 15)) features |= OS_CPU_CMOV;
    if (ecx & (1u << 7)) features |= OS_CPU_SPEEDSTEP;
    if (edx & (1u << 28)) features |= OS_CPU_HYPERTHREADING;
    if (edx & (1u << 23)) features |= OS_CPU_MMX;
    if (edx & (1u << 18)) features |= OS_CPU_SERIAL;
    if (edx & (1u << 25)) features |= OS_CPU_SSE;
    if (edx & (1u << 26)) features |= OS_CPU_SSE2;
    if (ecx & (1u << 0)) features |= OS_CPU_SSE3;
    if (edx & (1u << 4)) features |= OS_CPU_TSC;
  }
  // Extended leaves have their own upper limit, which must be asked for before leaf 0x80000001 is
  // read.
  if ((unsigned)__get_cpuid_max(0x80000000, nullptr) >= 0x80000001u) {
    __cpuid(0x80000001, eax, ebx, ecx, edx);
    // Needs cpuVendor filled above. The length of 12 is required because that field has no
    // terminator.
    if ((edx & (1u << 31)) && !StrCmpA(info->cpuVendor, "AuthenticAMD", 12))
      features |= OS_CPU_3DNOW;
  }
  info->cpuFeatures = features;
}

// A monotonic clock, so that setting the wall clock cannot distort a measurement.
static uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// Counts time-stamp ticks over at least 100 ms.
static uint32_t MeasureCpuMhz() {
  uint64_t start = MonotonicMs();
  uint64_t now;
  // Wait for the millisecond to change, so that counting starts at its beginning and not somewhere
  // inside it.
  while ((now = MonotonicMs()) == start) {
  }
  uint64_t ticks = __rdtsc();
  uint64_t elapsed;
  while ((elapsed = MonotonicMs() - now) < 100) {
  }
  ticks = __rdtsc() - ticks;
  // Divides by the time that really passed, which is at least 100 ms and so never 0. The added
  // term is a tenth of a MHz before truncation: 239,990,000 ticks in 100 ms give 2400.
  return (uint32_t)((ticks + 100 * elapsed) / (1000 * elapsed));
}
#endif

static uint16_t Saturate16(uint64_t value) { return value > 0xFFFF ? 0xFFFF : (uint16_t)value; }

void OsSystemInfoGet(OsSystemInfo *info) {
  ASSERT(info);
  *info = OsSystemInfo{};
  info->version = OS_SYSTEM_INFO_VERSION;
  info->size = OS_SYSTEM_INFO_BYTES;

  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; the record then states one processor.
  info->processors = (uint8_t)(processors > 0 ? processors : 1);

  // Shared by both file reads below, so each text must be parsed before the next read. The first
  // processor's entry opens /proc/cpuinfo, so its start is enough.
  char text[4096];
#ifdef OS_HAVE_CPUID
  ProbeCpu(info);
  // MeasureCpuMhz reads the time-stamp counter, so it may run only when the processor has one.
  if (info->cpuFeatures & OS_CPU_TSC) {
    // An unreadable file and a missing "cpu MHz" line both give 0, which leads to the slower
    // measurement.
    uint32_t mhz = ReadSystemFile("/proc/cpuinfo", text, sizeof(text)) ? OsCpuMhzOfCpuInfo(text) : 0;
    info->cpuSpeedMhz = Saturate16(mhz ? mhz : MeasureCpuMhz());
  }
#endif

  struct utsname names;
  if (uname(&names) == 0)
    OsVersionOfRelease(names.release, &info->osMajor, &info->osMinor);

  // The stored size is 16 bits: a larger memory reads as the largest size
  // rather than as a wrapped, tiny one.
  struct sysinfo sys;
  // totalram counts units of mem_unit bytes; the product needs 64 bits. Half a megabyte is added
  // to round to the nearest: 1023.6 MB gives 1024.
  if (sysinfo(&sys) == 0)
    info->memoryMb = Saturate16(((uint64_t)sys.totalram * sys.mem_unit + 0x80000) >> 20);

  // No modem query on this system.
  info->flags |= OS_INFO_MODEM_UNKNOWN;
  info->flags |= OsDvdFlagsOfDriveTable(
      ReadSystemFile("/proc/sys/dev/cdrom/info", text, sizeof(text)) ? text : nullptr);

  // The Direct3D 8 adapter and DirectDraw probes have no counterpart here:
  // their fields stay 0, as on a machine without those libraries.
  uint32_t d3d9[2], d3d8[2], ddraw[2];
  OsGetFileVersion("d3d9.dll", d3d9);
  OsGetFileVersion("d3d8.dll", d3d8);
  OsGetFileVersion("ddraw.dll", ddraw);
  info->directXLevel = OsDirectXLevel(d3d9, d3d8, ddraw);

  StrCopyA(info->soundName, s_soundName, sizeof(info->soundName));
  StrCopyA(info->soundName2, s_soundName2, sizeof(info->soundName2));
  info->soundWord = s_soundWord;
}

// Writes the lowest byte first whatever the host's byte order, and returns the place for the next
// field: 0x6A7 in 2 bytes becomes A7 06.
static uint8_t *Put(uint8_t *p, uint32_t value, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i)
    *p++ = (uint8_t)(value >> (8 * i));
  return p;
}

// Copies the full width without stopping at a terminator, since cpuVendor has none.
static uint8_t *PutBytes(uint8_t *p, const char *s, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i)
    *p++ = (uint8_t)s[i];
  return p;
}

// Fields are written one by one, so the compiler's padding never reaches the record. The widths
// place flags at offset 28 and soundName at 48, and add up to 92; a changed width needs a changed
// OS_SYSTEM_INFO_BYTES.
void OsSystemInfoToBytes(const OsSystemInfo *info, uint8_t bytes[OS_SYSTEM_INFO_BYTES]) {
  uint8_t *p = bytes;
  p = Put(p, info->version, 1);
  p = Put(p, info->reserved0, 1);
  p = Put(p, info->size, 2);
  p = Put(p, info->processors, 1);
  p = Put(p, info->reserved1, 1);
  p = Put(p, info->cpuFeatures, 2);
  p = Put(p, info->cpuSpeedMhz, 2);
  p = Put(p, info->cpuSignature, 2);
  p = PutBytes(p, info->cpuVendor, 12);
  p = Put(p, info->osMajor, 1);
  p = Put(p, info->osMinor, 1);
  p = Put(p, info->memoryMb, 2);
  p = Put(p, info->flags, 4);
  p = Put(p, info->adapterDeviceId, 4);
  p = Put(p, info->adapterDriverBuild, 4);
  p = Put(p, info->adapterVendorId, 4);
  p = Put(p, info->videoMemoryMb, 2);
  p = Put(p, info->directXLevel, 2);
  p = PutBytes(p, info->soundName, 24);
  p = PutBytes(p, info->soundName2, 16);
  p = Put(p, info->soundWord, 4);
  ASSERT(p == bytes + OS_SYSTEM_INFO_BYTES);
}

// The language part ("zh") and the territory ("TW") of a locale name.
static void ParseLocale(const char *locale, char lang[4], char territory[4]) {
  lang[0] = territory[0] = 0;
  if (!locale)
    return;
  uint32_t i = 0;
  // At most three letters, leaving room for the terminator. "C" starts with a capital, so its
  // language is empty and callers fall to their defaults.
  while (i < 3 && locale[i] >= 'a' && locale[i] <= 'z') {
    lang[i] = locale[i];
    ++i;
  }
  lang[i] = 0;
  if (locale[i] != '_')
    return;
  const char *t = locale + i + 1;
  uint32_t k = 0;
  // Stops at the first other character, so "zh_TW.UTF-8" gives "TW".
  while (k < 3 && t[k] >= 'A' && t[k] <= 'Z') {
    territory[k] = t[k];
    ++k;
  }
  territory[k] = 0;
}

static bool InList(const char *lang, const char *const *list) {
  for (; *list; ++list)
    if (!StrCmpA(lang, *list))
      return true;
  return false;
}

static bool IsTraditionalChinese(const char *territory) {
  return !StrCmpA(territory, "TW") || !StrCmpA(territory, "HK") || !StrCmpA(territory, "MO");
}

uint32_t OsCodePageOfLocale(const char *locale) {
  char lang[4], territory[4];
  ParseLocale(locale, lang, territory);
  static const char *const central[] = {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs", nullptr};
  static const char *const cyrillic[] = {"ru", "uk", "be", "bg", "mk", "sr", "kk", "ky", "tt", "mn", nullptr};
  static const char *const arabic[] = {"ar", "fa", "ur", nullptr};
  static const char *const baltic[] = {"et", "lv", "lt", nullptr};
  if (!StrCmpA(lang, "ja")) return 932;
  if (!StrCmpA(lang, "ko")) return 949;
  if (!StrCmpA(lang, "zh")) return IsTraditionalChinese(territory) ? 950 : 936;
  // Must come before the Cyrillic list, which also holds "sr": "sr_RS@latin" gives 1250, plain
  // "sr_RS" 1251.
  if (!StrCmpA(lang, "sr") && locale && StrStrA(locale, "@latin")) return 1250;
  if (InList(lang, central)) return 1250;
  if (InList(lang, cyrillic)) return 1251;
  if (!StrCmpA(lang, "el")) return 1253;
  if (!StrCmpA(lang, "tr") || !StrCmpA(lang, "az")) return 1254;
  if (!StrCmpA(lang, "he")) return 1255;
  if (InList(lang, arabic)) return 1256;
  if (InList(lang, baltic)) return 1257;
  if (!StrCmpA(lang, "vi")) return 1258;
  if (!StrCmpA(lang, "th")) return 874;
  // Also reached by an empty language, as from null or "C".
  return 1252;
}

// Code pages without a class, such as 1253 for Greek, give 0.
uint32_t OsCodePageClass(uint32_t codePage) {
  switch (codePage) {
    case 1252: return 1;
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    case 932: return 5;
    case 1250: return 6;
    case 1251: return 7;
    default: return 0;
  }
}

uint32_t OsUserLanguageOfLocale(const char *locale) {
  char lang[4], territory[4];
  ParseLocale(locale, lang, territory);
  static const char *const spanish[] = {"es", "ca", "eu", "gl", nullptr};
  if (!StrCmpA(lang, "ko")) return 1;
  if (!StrCmpA(lang, "fr")) return 2;
  if (!StrCmpA(lang, "de")) return 3;
  if (!StrCmpA(lang, "it")) return 4;
  if (InList(lang, spanish)) return 5;
  if (!StrCmpA(lang, "zh")) {
    if (IsTraditionalChinese(territory)) return 6;
    if (!StrCmpA(territory, "CN") || !StrCmpA(territory, "SG")) return 7;
    // Chinese without a known territory has no language number, although OsCodePageOfLocale gives
    // it 936.
    return 0;
  }
  if (!StrCmpA(lang, "ja")) return 8;
  if (!StrCmpA(lang, "pl")) return 9;
  if (!StrCmpA(lang, "ru")) return 10;
  return 0;
}

// The locale in force for a category, by the usual order of the variables.
static const char *LocaleFor(const char *category) {
  const char *names[] = {"LC_ALL", category, "LANG"};
  for (const char *name : names) {
    const char *value = getenv(name);
    // An empty variable counts as unset, so the next one is tried. The result points into the
    // environment and must be used before that changes.
    if (value && value[0])
      return value;
  }
  return nullptr;
}

// Character set and message language are separate categories, so the two results may come from
// different locales.
uint32_t OsGetCodePageClass() { return OsCodePageClass(OsCodePageOfLocale(LocaleFor("LC_CTYPE"))); }

uint32_t OsGetUserLanguage() { return OsUserLanguageOfLocale(LocaleFor("LC_MESSAGES")); }
