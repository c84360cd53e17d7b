// The settings reader of the network keys, for its fuzz target.
#pragma once

#include <cstdint>

#include "net/services/netkeys.h"

// Reads the settings text into keys; false (logged, naming the line and
// path) when a setting is bad, repeated or missing.
bool NetKeysParse(const char16_t *path, const char *text, uint32_t bytes, NetKeys *keys);
