// Sizes of converted text, for callers that must not accept a cut result.
#pragma once

#include <cstdint>

// Bytes StrToAnsi writes for all of src, terminator not included.
uint32_t StrAnsiBytes(const char16_t *src);
// Units StrToWide writes for all of src, terminator not included.
uint32_t StrWideUnits(const char *src);
