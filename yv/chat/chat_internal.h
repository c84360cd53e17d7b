// Inside the chat module: what the log and the chat edit share, and the
// dump file's choice for tests.
#pragma once

#include <cstdint>

#include "yv/chat/chat.h"

const ChatServices &ChatSvc();

// Frees the reply names and the history, empties both fragments (count 0)
// and rebuilds the name set.
void ChatEditReset();
// Both fragments become empty strings (one terminator) with focus 0.
void ChatEditStartFragments();

// The dump folder ("ChatDumps" in the user data folder, created) and the
// next free "yvNNN.txt" in it. False when the folder cannot be made; true
// with path empty when every number from 1 to 999 is taken.
bool ChatChooseDumpFile(char16_t *folder, char16_t *path, uint32_t chars);
