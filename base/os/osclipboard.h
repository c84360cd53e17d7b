// The clipboard's text, through the window layer (SDL's clipboard). For the
// UI thread.
#pragma once

#include <cstdint>

template <class T>
class TArray;

// text must be an empty array and maxChars at least 1. Appends the first
// maxChars - 1 characters of the clipboard's text (none when there is
// none) and always one terminator.
void OsClipboardGetText(uint32_t maxChars, TArray<char16_t> *text);
// text must not be null.
void OsClipboardSetText(const char16_t *text);
