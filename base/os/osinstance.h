// The check that only one instance of the client runs for a user: a lock
// file of the user's own (mode 0600) in the runtime folder
// ($XDG_RUNTIME_DIR, else the cache folder), held until the process ends.
#pragma once

#include <cstdint>

// 0 when this process now holds the instance lock; 1 when another
// instance runs. Waits up to 60 s for the other instance to show its
// window (brought to the front by the activation procedure) or to end;
// *timedOut becomes 1 only when no window could be brought to the front.
uint32_t OsSingleInstanceCheck(const char16_t *productName, uint32_t *timedOut);

// Set by the window layer: finds the other instance's main window (class
// name beginning with "Quorlith", title productName), brings it to the
// front and returns true. Without one, the check only waits.
typedef bool (*OsInstanceActivateProc)(const char16_t *productName);
// Returns the previous procedure.
OsInstanceActivateProc OsSetInstanceActivateProc(OsInstanceActivateProc proc);
