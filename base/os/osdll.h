// Shared libraries of the program's own, loaded at run time. Only libraries
// installed with the program are loaded this way: never content of the data
// archive or of a downloaded file.
#pragma once

#include <cstdint>

struct OsDll;

// Null on failure, with *error the system's error number (ENOENT when the
// file does not exist) and the loader's own text logged at severity 2.
OsDll *OsDllLoad(const char16_t *path, uint32_t *error);

// The address of an exported symbol, or null.
void *OsDllGetProc(OsDll *dll, const char *name);

// False when the loader refused; *error as for OsDllLoad.
bool OsDllFree(OsDll *dll, uint32_t *error);
