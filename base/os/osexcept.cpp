#include "base/os/osexcept.h"

int OsBreakpointFilter(const ErrException *) { return 1; }
bool OsStackGuardRearm(uint32_t) { return false; }
