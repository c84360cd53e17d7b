// The system survey: one fixed record describing the machine, sent to the
// login server and printed in crash reports; and the locale classes that
// pick the language of the embedded texts.
#pragma once

#include <cstdint>

constexpr uint32_t OS_SYSTEM_INFO_VERSION = 3;
constexpr uint32_t OS_SYSTEM_INFO_BYTES = 92;

// Processor feature flags.
enum : uint16_t {
  OS_CPU_3DNOW = 0x001,
  OS_CPU_CMOV = 0x002,
  OS_CPU_SPEEDSTEP = 0x004,
  OS_CPU_HYPERTHREADING = 0x008,
  OS_CPU_MMX = 0x010,
  OS_CPU_SERIAL = 0x020,
  OS_CPU_SSE = 0x040,
  OS_CPU_SSE2 = 0x080,
  OS_CPU_SSE3 = 0x100,
  OS_CPU_TSC = 0x200,
};

// Survey flags.
enum : uint32_t {
  OS_INFO_MODEM = 1,
  OS_INFO_MODEM_UNKNOWN = 2,
  OS_INFO_DVD = 4,
  OS_INFO_DVD_UNKNOWN = 8,
};

// In memory; OsSystemInfoToBytes gives the record's fixed little-endian form.
struct OsSystemInfo {
  uint8_t version;
  uint8_t reserved0;
  uint16_t size;
  uint8_t processors;
  uint8_t reserved1;
  uint16_t cpuFeatures;
  uint16_t cpuSpeedMhz;    // 0 without a time-stamp counter
  uint16_t cpuSignature;   // stepping 0-3, model 4-7, family 8-11
  char cpuVendor[12];      // not terminated
  uint8_t osMajor;
  uint8_t osMinor;
  uint16_t memoryMb;
  uint32_t flags;          // OS_INFO_*
  uint32_t adapterDeviceId;
  uint32_t adapterDriverBuild;
  uint32_t adapterVendorId;
  uint16_t videoMemoryMb;
  uint16_t directXLevel;
  char soundName[24];      // terminated within the field
  char soundName2[16];
  uint32_t soundWord;
};

// Fills the record; may take about 100 ms when the system does not state
// the processor's speed. Uses no heap and no lock, so crash reports may
// call it.
void OsSystemInfoGet(OsSystemInfo *info);
void OsSystemInfoToBytes(const OsSystemInfo *info, uint8_t bytes[OS_SYSTEM_INFO_BYTES]);
// Kept for every later survey; the word becomes c | a << 4 | b << 16.
void OsSystemInfoSetSound(const char *name, const char *name2, uint32_t a, uint32_t b, uint32_t c);

// 1 for code page 1252, 2 for 949, 3 for 950, 4 for 936, 5 for 932, 6 for
// 1250, 7 for 1251, else 0: the code page the system would use for the
// user's locale.
uint32_t OsGetCodePageClass();
// 0 default, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish (and
// Catalan, Basque, Galician), 6 Traditional Chinese, 7 Simplified Chinese,
// 8 Japanese, 9 Polish, 10 Russian.
uint32_t OsGetUserLanguage();

// A file's version from its version resource: most and least significant
// words. Programs here carry no such resource: both 0.
void OsGetFileVersion(const char *fileName, uint32_t version[2]);
// True when the version's major part is a and it is at least a.b.c.d.
bool OsVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c, uint32_t d);
