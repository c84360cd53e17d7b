// The chat filter: censors words of a chat text with hyphens, or suppresses
// the whole text, by the client shell's built-in rules for the filter
// level, the player's own word list ("ChatFilter.ini" in the user data
// folder) and the login server's word list (archive file 10). Module
// globals, UI thread only.
#pragma once

#include <cstdint>

constexpr const char16_t *CHAT_FILTER_FILE_NAME = u"ChatFilter.ini";
constexpr uint32_t CHAT_FILTER_SERVER_FILE_ID = 10;
// The player's file is looked at no more often than this.
constexpr uint32_t CHAT_FILTER_CHECK_MS = 1000;

// Changes the text in place; a suppressed text becomes empty, which callers
// take as a text not to show. Level 0 applies only the player's file; 1 to
// 3 the built-in rules of that strength and the server's list as well.
void ChatFilterText(char16_t *text, uint32_t filterLevel);

// ---------------------------------------------------------------------------
// Seams

struct ChatFilterServices {
  // The millisecond clock; TimeGetMs by default.
  uint32_t (*nowMs)();
  // The user's data folder; InstallGetUserDataPath by default.
  void (*userDataPath)(char16_t *dst, uint32_t chars);
  // The stamp (last write time) of a loose file; false when there is none.
  bool (*fileStamp)(const char16_t *path, uint64_t *stamp);
  // Whether the login client has stored the server's word list
  // (GcGetChatFilterState is 0).
  bool (*serverListReady)();
  // The client shell's built-in rules; ChatFilterApply by default.
  void (*builtin)(char16_t *text, uint32_t filterLevel);
};
// Null restores the defaults; returns the previous services.
const ChatFilterServices *ChatFilterSetServices(const ChatFilterServices *services);
// The real entries, which null restores (start-up installs them).
const ChatFilterServices *ChatFilterDefaultServices();
// Forgets every list and check, as at the program's start (for tests).
void ChatFilterForget();
