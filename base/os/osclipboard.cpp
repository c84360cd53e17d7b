#include "base/os/osclipboard.h"

void OsClipboardGetText(uint32_t, TArray<char16_t> *) {}
void OsClipboardSetText(const char16_t *) {}
