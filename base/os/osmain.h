// Process-wide services beside the entry function: the floating-point
// precision, the application information printed by crash reports, the data
// folder and the process command line.
#pragma once

#include <cstdint>

// title is cut to 255 characters.
void OsSetAppInfo(const char *title, uint32_t flags);
uint32_t OsGetAppFlags();

// The first folder set wins and is created with its parents; later calls
// do nothing.
void OsSetDataFolder(const char16_t *path);
// Copies the data folder into buffer. Before any OsSetDataFolder it becomes
// the program's folder under the XDG data home ($XDG_DATA_HOME, else
// ~/.local/share), created on the way. Safe in a crash report: no heap, no
// lock.
void OsGetDataFolder(uint32_t chars, char16_t *buffer);

// The command line as one string, the program path first; words that hold
// blanks, and empty words, are quoted.
const char16_t *OsGetCommandLine();

// The precision-control bits (8 and 9) of the calling thread's x87 control
// word: 0 single, 0x200 double, 0x300 extended precision.
uint16_t OsFpuGetPrecision();
// Replaces only the precision bits with those of bits (nothing changes when
// they already equal bits) and returns the previous precision bits.
uint16_t OsFpuSetPrecision(uint16_t bits);
