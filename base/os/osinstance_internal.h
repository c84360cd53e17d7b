#pragma once

#include <cstdint>

// OsSingleInstanceCheck with a shorter wait, for tests.
uint32_t OsSingleInstanceCheckFor(const char16_t *productName, uint32_t *timedOut,
                                  uint32_t timeoutMs);

// A lock file's path (name in the folder) in the user's runtime folder,
// else the cache folder; the folder is made, for the user alone, when
// missing. False, logged, when there is none or the path is too long.
bool OsRuntimeLockPath(char *path, uint32_t bytes, const char *name);
