// The chat window's parts that need no frame: the tab and channel tables,
// composing a line, marking what the character rules changed and parsing
// slash commands. Shared by the window's files, its tests and its fuzzing
// entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "yv/ui/game/gmchatwin.h"

const GmChatServices &GmChatSvc();

// The comm type of a tab (GM_CHAT_COMM_NONE past the tabs) and a comm
// type's designator (0 when it has none).
uint32_t GmChatTabGetCommType(uint32_t tab);
char16_t GmChatCommDesignator(uint32_t commType);
// Whether the territory's character rules apply to the comm type at all.
bool GmChatCommUsesCharRules(uint32_t commType);

// The line sent on the tab for the typed message and whisper name: the
// message as typed when it begins with a designator or "/", else the
// tab's designator, on the whisper tab the name and ",", then the message.
// At most GM_CHAT_LINE_CHARS - 1 units.
std::u16string GmChatComposeText(uint32_t tab, const std::u16string &message,
                                 const std::u16string &name);
// Whether a composed line carries anything after its first character and
// the white space behind it.
bool GmChatLineHasText(const std::u16string &line);

// One mark per character of message: 1 where the validated copy differs
// or has ended. Empty when nothing changed.
std::vector<uint32_t> GmChatMarkChanges(const char16_t *message, const char16_t *copy);
// The warning a validation's failure flags show; GM_CHAT_TEXT_NONE for none.
uint32_t GmChatWarningTextId(uint32_t failureFlags);

enum GmChatCommandTable : uint32_t {
  GM_CHAT_COMMANDS_GAME_MASTER,
  GM_CHAT_COMMANDS_PLAYER,
};
enum : int32_t {
  GM_CHAT_CMD_WIKI = 0,
  GM_CHAT_CMD_REPORT = 1,
  GM_CHAT_CMD_HELP = 2,
  GM_CHAT_CMD_CREDITS = 3,
  GM_CHAT_CMD_EXAMINE = 1,
  GM_CHAT_CMD_TOGGLE_EXAMINE = 2,
  GM_CHAT_CMD_CHAT_DUMP = 4,
};
// A message "/word rest": the word's id in the table and the rest after
// the spaces behind the word. False for anything else.
bool GmChatParseCommand(GmChatCommandTable table, const char16_t *message, int32_t *id,
                        const char16_t **argument);
