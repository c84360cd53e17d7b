// Small OS services: GUIDs, the computer and user names, and opening a
// written program file to the other users of the machine.
#pragma once

#include <cstdint>

// True with a new random GUID; false with 16 zero bytes on failure.
bool OsCreateGuid(uint8_t guid[16]);

// The names as narrow text of at most 15 and 256 bytes, converted into
// chars characters; empty when the system gives none.
void OsGetComputerName(unsigned chars, char16_t *dst);
void OsGetUserName(unsigned chars, char16_t *dst);

// Lets every user of the machine read a program file that was just
// written; write access stays with its owner.
void OsFileOpenAccess(const char16_t *path);
