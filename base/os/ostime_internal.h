// The parts of the time-format query that do not need the system.
#pragma once

#include <cstdint>

// Flags of a time pattern written with H, HH, h, hh, mm, ss and tt.
uint32_t TimeFormatFlags(const char *pattern);
// The same for a strftime format such as the locale's time format.
uint32_t TimeFormatFlagsFromStrftime(const char *format);
