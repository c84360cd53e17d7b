// Fuzzing entry of the chat window's typed lines: the first byte picks the
// tab, the second the territory and whether the character rules apply, the
// rest is what the player typed (UTF-16 little-endian). The line is
// composed, validated and marked, and parsed against both command tables;
// a wiki search is encoded into its address, whose query may hold nothing
// but letters, digits, "_", "+" and "%" escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/services/url.h"
#include "net/gamelib/gmchattext.h"
#include "yv/ui/game/gmchatwin_internal.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

bool QueryByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '+' || c == '%';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  static const bool s_language = [] {
    UrlSetLanguage(0);
    return true;
  }();
  (void)s_language;
  uint32_t tab = data[0] % GM_CHAT_TABS;
  uint32_t territory = data[1] % 9;
  bool allowAll = (data[1] & 0x80) != 0;
  std::u16string typed;
  for (size_t i = 2; i + 1 < size; i += 2)
    typed.push_back((char16_t)ByteGetLe16(data + i));
  std::u16string message = typed.c_str();  // the edit holds a terminated text
  if (message.size() > GM_CHAT_LINE_CHARS - 1)
    message.resize(GM_CHAT_LINE_CHARS - 1);

  std::u16string line = GmChatComposeText(tab, message, u"Ann");
  Check(line.size() < GM_CHAT_LINE_CHARS);
  Check(!line.empty());
  Check(GmChatCommDesignator(GmChatTabGetCommType(tab)) != 0);
  if (GmChatLineHasText(line))
    Check(line.size() > 1);

  char16_t copy[GM_CHAT_LINE_CHARS];
  uint32_t flags = 0;
  uint32_t result =
      GmChatTextValidate(copy, message.c_str(), GM_CHAT_LINE_CHARS, territory, allowAll, &flags);
  Check((result != 0) == (flags != 0));
  std::vector<uint32_t> marks = GmChatMarkChanges(message.c_str(), copy);
  Check(marks.empty() || marks.size() == message.size());
  if (marks.empty())
    Check(message == copy);
  for (uint32_t mark : marks)
    Check(mark <= 1);
  Check(GmChatWarningTextId(flags) != 0);

  for (GmChatCommandTable table : {GM_CHAT_COMMANDS_GAME_MASTER, GM_CHAT_COMMANDS_PLAYER}) {
    int32_t id = -1;
    const char16_t *argument = nullptr;
    if (!GmChatParseCommand(table, message.c_str(), &id, &argument)) {
      Check(id == -1);
      continue;
    }
    Check(message[0] == u'/');
    Check(argument >= message.c_str() && argument <= message.c_str() + message.size());
    Check(*argument != u' ');
    if (table != GM_CHAT_COMMANDS_PLAYER || id != GM_CHAT_CMD_WIKI || !argument[0])
      continue;
    char url[URL_CHARS];
    UrlGetSearch(argument, URL_CHARS, url);
    const char *query = strstr(url, "?search=");
    Check(query != nullptr);
    for (const char *c = query + 8; *c; ++c)
      Check(QueryByte(*c));
  }
  return 0;
}
