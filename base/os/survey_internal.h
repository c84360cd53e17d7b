// The survey's text readers and tables, open to tests.
#pragma once

#include <cstdint>

// Code page and language of a locale name such as "zh_TW.UTF-8" or
// "sr_RS@latin"; null or "C" is the default.
uint32_t OsCodePageOfLocale(const char *locale);
uint32_t OsCodePageClass(uint32_t codePage);
uint32_t OsUserLanguageOfLocale(const char *locale);

// Survey flags from the kernel's optical-drive table (null when it cannot
// be read).
uint32_t OsDvdFlagsOfDriveTable(const char *text);
// "cpu MHz" of the first processor, rounded; 0 when absent.
uint32_t OsCpuMhzOfCpuInfo(const char *text);
// The kernel's major and minor version from its release text.
void OsVersionOfRelease(const char *release, uint8_t *major, uint8_t *minor);
// The DirectX level code from the versions of d3d9, d3d8 and ddraw.
uint16_t OsDirectXLevel(const uint32_t d3d9[2], const uint32_t d3d8[2], const uint32_t ddraw[2]);
