// Screenshots: the screenshot key prepares the next frame (UI hidden on
// request, world detail raised) and the root's post-render message takes
// it into "Screens\yvNNN.jpg" (a 24-bit BMP with the bmp option or when
// JPEG writing fails) under the user data folder, telling the player in
// the chat.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
  UI_SHOT_CHANNEL = 10,        // chat channel of the outcome
  UI_SHOT_TEXT_SAVED = 1862,   // the file path as its literal argument
  UI_SHOT_TEXT_FAILED = 1863,  // no folder, or every number taken
  UI_SHOT_NUMBERS = 1000,      // yv001 to yv999
};

// Nothing while a shot waits. keepUi false hides the UI and the agent
// views until the shot is taken.
void UiScreenshotPrepare(bool keepUi);
// At the post-render message after a prepare; asserts one waits.
void UiScreenshotTake();
bool UiScreenshotIsWaiting();
// The next free "yvNNN.jpg" in the Screens folder (which is created);
// false when the folder cannot be made or every number is taken.
bool UiScreenshotMakePath(uint32_t chars, char16_t *path);
// Captures the default device's back buffer into path (the extension
// becomes ".bmp" when the BMP writer is used); true when a file was
// written.
bool UiScreenshotWrite(uint32_t chars, char16_t *path);
