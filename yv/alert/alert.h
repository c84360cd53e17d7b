// Alert windows: a small modal message or question before or outside the
// game's own UI, with a link to one of the program's web pages. They run
// their own message loop on the calling thread and return when closed.
#pragma once

#include <cstdint>

// message is narrow (UTF-8); urlId names the web page of the link.
void AlertShow(const char *message, uint32_t urlId);
// True for "Yes"; false for "No" or when the window is closed otherwise.
bool AlertAsk(const char *first, const char *second, uint32_t urlId);
