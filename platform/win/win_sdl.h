// The SDL side of the window layer, for the other stand-ins that draw into
// its windows and for tests that feed it SDL events.
#pragma once

#include "platform/win/win.h"

struct SDL_Window;
union SDL_Event;

// The SDL window of a window that has been shown in display mode; null
// otherwise.
SDL_Window *WinSdlGetWindow(WinWindow window);
// Makes the window's SDL window one that an OpenGL context can draw into,
// now (made again in place when it was made without) and whenever it is
// made later; returns it, null while the window has none.
SDL_Window *WinSdlUseOpenGl(WinWindow window);

// Translates one SDL event as if the display had sent it for that window
// (the event's window id is not read). On the window's own thread it is
// translated at once, otherwise at that thread's next retrieval.
void WinSdlInjectEvent(WinWindow window, const SDL_Event *event);

// Shorthands of WinSdlInjectEvent for the input tests: a key by SDL scan
// code, a mouse button (SDL numbering), a motion, a window event.
void WinSdlInjectKey(WinWindow window, int scancode, bool down, uint16_t mod = 0,
                     bool repeat = false);
void WinSdlInjectButton(WinWindow window, uint8_t button, bool down, int32_t x, int32_t y,
                        uint8_t clicks = 1);
void WinSdlInjectMotion(WinWindow window, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0);
void WinSdlInjectWindowEvent(WinWindow window, uint8_t event, int32_t data1 = 0,
                             int32_t data2 = 0);
