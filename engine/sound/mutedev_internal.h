// For tests of the silent device.
#pragma once

#include <cstdint>

// Bytes of the scratch buffer that locks hand out (0 after Shutdown).
uint32_t MuteDeviceScratchBytes();
