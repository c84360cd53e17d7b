// Small OS services: GUIDs, the computer and user names, and opening a
// written program file to the other users of the machine.
#pragma once

#include <cstdint>

// True with a new random GUID; false with 16 zero bytes on failure.
bool OsCreateGuid(uint8_t guid[16]);
