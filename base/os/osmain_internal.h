#pragma once

#include <cstddef>

// The command line made of the system's words (each ended by a zero byte),
// on the heap. raw[size] must be a zero byte too.
char16_t *OsBuildCommandLine(const char *raw, size_t size);
