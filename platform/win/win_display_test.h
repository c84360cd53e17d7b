// Helpers of the tests that run on a virtual X display (display_test.sh):
// reading what the screen shows and letting the window layer catch up.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/win/win.h"

// What the X screen shows at (x, y), as read by ImageMagick: 0xRRGGBB, or
// 0xFFFFFFFF when it cannot be read.
inline uint32_t WinTestScreenPixel(int32_t x, int32_t y) {
  std::string cmd = "import -window root -crop 1x1+" + std::to_string(x) + "+" +
                    std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  uint8_t rgb[3] = {};
  size_t n = p ? fread(rgb, 1, 3, p) : 0;
  if (p)
    pclose(p);
  return n == 3 ? uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2] : 0xFFFFFFFF;
}

// Dispatches the window layer's messages for about 200 ms, so that the X
// server and the layer have settled.
inline void WinTestPumpWindows() {
  for (int i = 0; i < 20; i++) {
    WinMessage msg;
    while (WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      WinTranslateMessage(&msg);
      WinDispatchMessage(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
