// The SDL side of the window layer, for the other stand-ins that draw into
// its windows and for tests that feed it SDL events.
#pragma once

#include "platform/win/win.h"

struct SDL_Window;
union SDL_Event;

// The SDL window of a window that has been shown in display mode; null
// otherwise.
SDL_Window *WinSdlGetWindow(WinWindow window);

// Translates one SDL event as if the display had sent it for that window
// (the event's window id is not read). On the window's own thread it is
// translated at once, otherwise at that thread's next retrieval.
void WinSdlInjectEvent(WinWindow window, const SDL_Event *event);
