// The parser of profile text, for the tests and the fuzz target, which
// feed text from memory instead of files.
#pragma once

#include <cstdint>

#include "base/services/profile.h"

// Parses UTF-16 text (beginning with U+FEFF) of chars characters into the
// profile, as a loaded file is parsed.
void ProfileParseText(HProfile profile, const char16_t *text, uint32_t chars);
