// The UI context: the account whose play is running, when that play
// started, and the per-account caches that a login of another account
// must forget (district counts, the game view's context).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

struct UiContext {
  uint32_t accountKey[4];  // all zero until the first login
  uint32_t startTime;      // minutes since 2001-01-01: the account's play began
  uint32_t noticeTime;     // minutes: the play-time notice was last shown
};

// First step of the UI start; asserts "!s_context".
void UiContextCreate();
// Last step of the UI shutdown; nothing without a context.
void UiContextDestroy();
UiContext *UiContextGet();
// A login completed: another account restarts the play clock and empties
// the caches; the same account keeps them.
void UiContextSetAccount(const uint8_t key[16]);
