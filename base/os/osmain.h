// Process-wide services beside the entry function: the floating-point
// precision, the application information printed by crash reports, the data
// folder and the process command line.
#pragma once

#include <cstdint>

// title is cut to 255 characters.
void OsSetAppInfo(const char *title, uint32_t flags);
uint32_t OsGetAppFlags();

// The first folder set wins, made full and created with the parents it
// needs, for the user alone (0700); later calls do nothing and return true.
// False, logged, when path is too long or the folder cannot be created or
// written: nothing is set then.
bool OsSetDataFolder(const char16_t *path);
// Copies the data folder (a full path) into buffer. Before any
// OsSetDataFolder it becomes the program's folder under the XDG data home
// ($XDG_DATA_HOME, else ~/.local/share), created as above. False, with
// buffer empty and the cause logged, when no usable folder can be had; false
// too when the folder does not fit in buffer (which gets it cut). Safe in a
// crash report: no heap, and no lock but the log's.
bool OsGetDataFolder(uint32_t chars, char16_t *buffer);

// The command line as one string, the program path first; words that hold
// blanks, and empty words, are quoted.
const char16_t *OsGetCommandLine();
// Overwrites every occurrence of text in the words after the program path
// with 'x', both in the process's own argument memory (what the process
// list shows) and in OsGetCommandLine's copy, so that a secret given on
// the command line is not left for others to read. Empty text changes
// nothing. Start-up only: OsGetCommandLine's copy changes under readers.
void OsHideCommandLineText(const char16_t *text);

// The precision-control bits (8 and 9) of the calling thread's x87 control
// word: 0 single, 0x200 double, 0x300 extended precision.
uint16_t OsFpuGetPrecision();
// Replaces only the precision bits with those of bits (nothing changes when
// they already equal bits) and returns the previous precision bits.
uint16_t OsFpuSetPrecision(uint16_t bits);
