// The chat window's tables, line composing, validation marks and command
// parsing, and the small answers it gives the rest of the HUD.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "base/services/tokentable.h"
#include "engine/frame/frkey.h"
#include "net/gamelib/gmchattext.h"
#include "yv/agentview/avapi.h"
#include "yv/chat/chat.h"
#include "yv/comm/commcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/game/gmchatwin_internal.h"
#include "yv/ui/uiapi.h"

namespace {

enum : uint32_t {
  // The logical key that calls the target to the party.
  KEY_CALL_TARGET = 148,
};

// Indexed by tab. Each type listed here needs a character in GmChatCommDesignator, because
// GmChatComposeText asserts on a tab whose type has none.
constexpr uint32_t TAB_COMM_TYPES[GM_CHAT_TABS] = {3, 0, 9, 11, 12, 14};

// Indexed by comm type: column 0 is the text colour and column 1 the emphasis colour. The array is
// sized by GM_CHAT_COMM_NONE, so a type added without a row would silently get colour 0.
constexpr uint32_t COMM_COLORS[GM_CHAT_COMM_NONE][2] = {
    {0xffe0e0e0, 0xffffc060}, {0xffe0e0e0, 0xff60a0ff}, {0xffc0d0ff, 0xffc0d0ff},
    {0xffffffff, 0xffffff80}, {0xffb0b0b0, 0xffcccccc}, {0xff50ffdf, 0xff50ffdf},
    {0xffffffff, 0xffffffff}, {0xffcccccc, 0xffcccccc}, {0xff50ffdf, 0xffcccccc},
    {0xffe0e0e0, 0xff00ff60}, {0xff80ff80, 0xff80ff80}, {0xffe0e0e0, 0xff80c0ff},
    {0xffffc4c0, 0xffffc0c4}, {0xffff9020, 0xffff9020}, {0xffe0e0e0, 0xff80c0ff},
};
constexpr uint32_t COMM_COLOR_OTHER = 0xffcccccc;

// The words keep their leading dot because GmChatParseCommand strips only the slash: "/.examine"
// is looked up as ".examine".
const TokenPair GAME_MASTER_TOKENS[] = {
    {u".chatDump", GM_CHAT_CMD_CHAT_DUMP},
    {u".examine", GM_CHAT_CMD_EXAMINE},
    {u".toggleexamine", GM_CHAT_CMD_TOGGLE_EXAMINE},
};
// The help command in the client's languages.
const TokenPair PLAYER_TOKENS[] = {
    {u"wiki", GM_CHAT_CMD_WIKI},     {u"report", GM_CHAT_CMD_REPORT},
    {u"credits", GM_CHAT_CMD_CREDITS},
    {u"help", GM_CHAT_CMD_HELP},     {u"\uB3C4\uC6C0", GM_CHAT_CMD_HELP},
    {u"\uB3C4\uC6C0\uC918", GM_CHAT_CMD_HELP},
    {u"aide", GM_CHAT_CMD_HELP},     {u"hilfe", GM_CHAT_CMD_HELP},
    {u"aiuto", GM_CHAT_CMD_HELP},    {u"ayuda", GM_CHAT_CMD_HELP},
    {u"\u5E6B\u52A9", GM_CHAT_CMD_HELP}, {u"\u5E2E\u52A9", GM_CHAT_CMD_HELP},
    {u"\u30D8\u30EB\u30D7", GM_CHAT_CMD_HELP}, {u"pomoc", GM_CHAT_CMD_HELP},
};

// Built on first use and kept for the process's life.
const CTokenTable &Table(GmChatCommandTable which) {
  static CTokenTable s_tables[2];
  static bool s_built[2];
  // The table index doubles as the array index, so it must be 0 or 1. Each table is filled once,
  // and later calls go straight to the return.
  if (!s_built[which]) {
    if (which == GM_CHAT_COMMANDS_GAME_MASTER)
      s_tables[which].Init(sizeof GAME_MASTER_TOKENS / sizeof *GAME_MASTER_TOKENS,
                           GAME_MASTER_TOKENS);
    else
      s_tables[which].Init(sizeof PLAYER_TOKENS / sizeof *PLAYER_TOKENS, PLAYER_TOKENS);
    s_built[which] = true;
  }
  return s_tables[which];
}

// The six characters GmChatCommDesignator can return, plus the slash of a command. The two lists
// must agree, or a line that already has its designator would be given a second one.
bool IsDesignatorOrCommand(char16_t c) {
  return c == u'!' || c == u'"' || c == u'#' || c == u'$' || c == u'%' || c == u'/' || c == u'@';
}

bool IsWhite(char16_t c) {
  return c == u' ' || (c >= 9 && c <= 13);
}

// The range check comes first, so a key code outside the key table never reaches FrameIsKeyDown.
bool StandInKeyDown(uint32_t key) {
  return key < KEY_NUM_KEYS && FrameIsKeyDown(key);
}

// Filled by position, so the order must follow the fields of GmChatServices.
const GmChatServices DEFAULT_SERVICES = {
    MissionCliIsObserver, MissionCliIsGameMaster, MissionCliIsChatLimitedMap,
    MissionCliGetMap,     GcGetTerritory,         GmChatTextValidate,
    AvGetTarget,          AvGetManualTarget,      CommCliSendText,
    CommCliDisplayCodedText, UiOpenUrlA,          ChatLogDump,
    StandInKeyDown,
};
// Never null, so GmChatSvc can dereference it unchecked; GmChatSetServices turns null into the
// defaults.
const GmChatServices *s_svc = &DEFAULT_SERVICES;

}  // namespace

const GmChatServices &GmChatSvc() {
  return *s_svc;
}

// Keeps the pointer and not a copy, so the caller's table must outlive its use here. The returned
// pointer lets a caller put the earlier table back.
const GmChatServices *GmChatSetServices(const GmChatServices *services) {
  const GmChatServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmChatServices *GmChatDefaultServices() {
  return &DEFAULT_SERVICES;
}

uint32_t GmChatTabGetCommType(uint32_t tab) {
  return tab < GM_CHAT_TABS ? TAB_COMM_TYPES[tab] : (uint32_t)GM_CHAT_COMM_NONE;
}

char16_t GmChatCommDesignator(uint32_t commType) {
  switch (commType) {
    case 0: return u'%';
    case 3: return u'!';
    case 9: return u'@';
    case 11: return u'#';
    case 12: return u'$';
    case 14: return u'"';
    default: return 0;
  }
}

bool GmChatCommUsesCharRules(uint32_t commType) {
  return commType == 3 || commType == 11 || commType == 12;
}

// A message that already starts with a designator or slash overrides the tab and passes unchanged;
// otherwise the tab's designator goes in front. With type 3's tab, "hi" becomes "!hi" while "#hi"
// stays "#hi". The whisper tab also inserts the name and a comma before the message.
std::u16string GmChatComposeText(uint32_t tab, const std::u16string &message,
                                 const std::u16string &name) {
  ASSERT_MSG(tab < GM_CHAT_TABS, "tab < CHAT_TABS");
  std::u16string line;
  if (!message.empty() && IsDesignatorOrCommand(message[0])) {
    line = message;
  } else {
    uint32_t commType = GmChatTabGetCommType(tab);
    ASSERT_MSG(commType != GM_CHAT_COMM_NONE, "COMM_TYPES != commType");
    char16_t designator = GmChatCommDesignator(commType);
    ASSERT_MSG(designator, "commDesignator");
    line.push_back(designator);
    if (tab == GM_CHAT_TAB_WHISPER) {
      line += name;
      line.push_back(u',');
    }
    line += message;
  }
  // The limit covers the designator and name as well as the message, so a long whisper loses the
  // end of its message. One unit of GM_CHAT_LINE_CHARS is left free.
  if (line.size() > GM_CHAT_LINE_CHARS - 1)
    line.resize(GM_CHAT_LINE_CHARS - 1);
  return line;
}

// Starts at index 1 to step over the designator, so "!  " has no text and "! a" has some. An empty
// line also gives false, as 1 is not below 0.
bool GmChatLineHasText(const std::u16string &line) {
  size_t i = 1;
  while (i < line.size() && IsWhite(line[i]))
    ++i;
  return i < line.size();
}

// Returns one mark per unit of the message, or an empty vector when nothing differs. For "abcd"
// against the copy "abX" the marks are 0, 0, 1, 1: the third unit differs and the fourth has no
// counterpart.
std::vector<uint32_t> GmChatMarkChanges(const char16_t *message, const char16_t *copy) {
  uint32_t length = StrLen(message);
  std::vector<uint32_t> marks(length, 0);
  bool changed = false;
  bool ended = false;
  for (uint32_t i = 0; i < length; ++i) {
    // Once the copy's terminator is seen this stays true, and the short circuit here and on the
    // next line keeps the loop from reading past the end of a shorter copy.
    ended = ended || !copy[i];
    marks[i] = ended || copy[i] != message[i];
    changed = changed || marks[i];
  }
  if (!changed)
    marks.clear();
  return marks;
}

// The control failure is tested first, so it decides the text when both flags are set.
uint32_t GmChatWarningTextId(uint32_t failureFlags) {
  if (failureFlags & CHAT_TEXT_FAILED_CONTROL)
    return 715;
  if (failureFlags & CHAT_TEXT_FAILED_TERRITORY)
    return 714;
  return GM_CHAT_TEXT_NONE;
}

// Splits "/wiki  foo" into the id for "wiki" and an argument pointing at "foo". The argument
// points into the message, so it is valid only as long as the message is. On success it may be an
// empty string but is not null; on failure it stays null.
bool GmChatParseCommand(GmChatCommandTable table, const char16_t *message, int32_t *id,
                        const char16_t **argument) {
  *id = -1;
  *argument = nullptr;
  if (!message || message[0] != u'/')
    return false;
  const char16_t *cursor = message + 1;
  char16_t word[GM_CHAT_LINE_CHARS];
  // Moves the cursor past the word, which the argument scan below relies on. Only a space
  // separates, so a tab stays part of the word and the lookup then sees it.
  if (!StrTokenize(&cursor, word, GM_CHAT_LINE_CHARS, u" "))
    return false;
  if (!Table(table).Find(word, id))
    return false;
  while (*cursor == u' ')
    ++cursor;
  *argument = cursor;
  return true;
}

// ---------------------------------------------------------------------------
// For the rest of the HUD

bool GmChatIsCallTargetKeyDown() {
  if (GmChatSvc().isObserver())
    return false;
  // The index is the enumeration's own position: it must start at 0 and be left alone between
  // calls. Several keys may be mapped to the one logical key, and holding any of them is enough.
  uint32_t index = 0, key = 0;
  while (FrameEnumKeyRemap(KEY_CALL_TARGET, &index, &key))
    if (GmChatSvc().keyDown(key))
      return true;
  return false;
}

// Types at or above GM_CHAT_COMM_NONE fall back to the shared grey instead of indexing past the
// table.
uint32_t GmChatGetCommColor(uint32_t commType) {
  return commType < GM_CHAT_COMM_NONE ? COMM_COLORS[commType][0] : COMM_COLOR_OTHER;
}

uint32_t GmChatGetCommEmphasisColor(uint32_t commType) {
  return commType < GM_CHAT_COMM_NONE ? COMM_COLORS[commType][1] : COMM_COLOR_OTHER;
}

float GmChatGetLogInset(uint32_t language) {
  return language == 1 || language == 6 || language == 7 || language == 8 ? 6.0f : 2.0f;
}
