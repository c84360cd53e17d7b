// Text order for lists a person reads: names with numbers in them sort by
// the numbers' values, so "Build 2" comes before "Build 10".
#pragma once

#include <cstdint>

// -1, 0 or 1. Both texts are cut into runs of decimal digits and runs of
// anything else; digit runs compare by their values (of any length,
// leading zeros ignored), other runs as StrCmpI compares texts (ASCII
// case folded, a run that is the start of the other sorts first), so a
// digit run sorts before a text run at the same place.
int32_t CtlTextNaturalCompare(const char16_t *a, const char16_t *b);
