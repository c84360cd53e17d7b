// Brings a versioned binary blob up to a newer version through a chain of
// per-version conversion procedures.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Converts a blob of version v (procs[v]) into version v + 1, appended to
// output; false on failure.
typedef bool (*VersionUpgradeProc)(uint32_t bytes, const void *data, void *context,
                                   TArray<uint8_t> *output);

// Runs procs[fromVersion] .. procs[toVersion - 1] in turn, stopping at a null
// or failing procedure. output receives the last good version (the input
// itself when no step succeeded); returns that version.
uint32_t VersionUpgradeApply(uint32_t bytes, const void *data, uint32_t fromVersion,
                             uint32_t toVersion, const VersionUpgradeProc *procs, void *context,
                             TArray<uint8_t> *output);
