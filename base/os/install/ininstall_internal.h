#pragma once

#include <cstdint>

#include "base/os/install/instring.h"

// Keeps the pointers to the texts, and the product name as UTF-16.
void InStrInitialize(const char *const strings[INSTALL_STRING_COUNT]);
