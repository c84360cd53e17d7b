#include "base/rtl/cmd.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osmain.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t CMD_KEY = HandleKey("cmd");
constexpr char16_t UNICODE_BOM = 0xFEFF;

// Words end at blanks and at the old end-of-file mark; a double quote
// opens a word that may hold them.
constexpr char16_t WORD_DELIMITERS[] = u" \"\t\r\n\x1A";
// Inside a switch, names and values part at these as well.
constexpr char16_t SWITCH_DELIMITERS[] = u" \"\t\r\n\x1A-/=:+";

// "@" files may name further files, but a file that names itself (or a
// ring of them) must end in an error, not in a stack overflow.
constexpr uint32_t FILE_DEPTH_MAX = 16;

const char16_t EMPTY[] = u"";

const char16_t *const ERROR_FORMATS[] = {
    u"Invalid argument: %s",
    u"Invalid file: %s",
    u"Argument %s invalid value: %s",
    u"Too few arguments",
    u"Too many arguments: %s",
};

class CCmdParser : public CRefObject {
public:
  ~CCmdParser() override;

  TFixedArray<CmdEntry> m_entries;
  TFixedArray<uint32_t> m_idMap;  // entry index by id, for the lower ids
  TFixedArray<uint32_t> m_order;  // positional entries, the required first
  uint32_t m_required = 0;
};

CCmdParser::~CCmdParser() {
  // Options may carry secrets: leave none behind in freed memory.
  for (uint32_t i = 0; i < m_entries.Count(); ++i) {
    if (char16_t *copy = m_entries[i].copy) {
      MemZero(copy, StrBytes(copy));
      MemFree(copy);
    }
  }
}

struct ParseState {
  CCmdParser *parser;
  CmdPositionalProc positionalProc;
  CmdErrorProc errorProc;
  void *userData;
  int32_t pending;  // entry waiting for its value in the next word, or -1
  uint32_t positional;  // words taken by positional entries
  uint32_t fileDepth;
};

CCmdParser *Lookup(HCmdParser handle) {
  CCmdParser *ptr = static_cast<CCmdParser *>(HandleGetObject(handle, CMD_KEY));
  ASSERT(ptr);
  return ptr;
}

bool IsNamed(const CmdEntry &entry) {
  return !(entry.flags & CMD_POSITIONAL_MASK);
}

bool IsFlag(const CmdEntry &entry) {
  return (entry.flags & CMD_TYPE_MASK) == CMD_TYPE_FLAG;
}

void CheckType(uint32_t flags) {
  uint32_t argType = flags & CMD_TYPE_MASK;
  switch (argType) {
    case CMD_TYPE_FLAG:
    case CMD_TYPE_FLOAT:
    case CMD_TYPE_INT:
    case CMD_TYPE_STRING:
    case CMD_TYPE_UNSIGNED:
      break;
    DEFAULT_FATAL(argType);
  }
}

void Report(const ParseState *state, uint32_t code, const char16_t *text1 = nullptr,
            const char16_t *text2 = nullptr) {
  if (!state->errorProc)
    return;
  uint32_t chars = (text1 ? StrLen(text1) : 0) + (text2 ? StrLen(text2) : 0) + 256;
  TArray<char16_t> message;
  message.SetCount(chars);
  StrPrintf(message.Ptr(), chars, ERROR_FORMATS[code], text1, text2);
  state->errorProc(message.Ptr(), code, text1, text2, state->userData);
}

// Numbers must take the whole text; what was read stays even when not.
void CheckRest(const ParseState *state, const CmdEntry &entry, const char16_t *text,
               const char16_t *end) {
  if (*end)
    Report(state, CMD_ERROR_INVALID_VALUE, entry.name ? entry.name : EMPTY, text);
}

void Assign(const ParseState *state, uint32_t index, const char16_t *text) {
  CmdEntry &entry = state->parser->m_entries[index];
  entry.given = 1;
  const char16_t *end = text;
  uint32_t argType = entry.flags & CMD_TYPE_MASK;
  switch (argType) {
    case CMD_TYPE_FLAG:
      if (!text[0])
        entry.value = !(entry.flags & CMD_FLAG_DEFAULT_ON);
      else if (!StrCmp(text, u"+"))
        entry.value = 1;
      else if (!StrCmp(text, u"-"))
        entry.value = 0;
      else
        Report(state, CMD_ERROR_INVALID_VALUE, entry.name ? entry.name : EMPTY, text);
      break;
    case CMD_TYPE_FLOAT: {
      float number = StrToFloat(text, &end);
      uint32_t bits;
      memcpy(&bits, &number, sizeof(bits));
      entry.value = bits;
      CheckRest(state, entry, text, end);
      break;
    }
    case CMD_TYPE_INT:
      entry.value = (uint32_t)StrToInt(text, &end, 0);
      CheckRest(state, entry, text, end);
      break;
    case CMD_TYPE_UNSIGNED:
      entry.value = StrToUnsigned(text, &end, 0);
      CheckRest(state, entry, text, end);
      break;
    case CMD_TYPE_STRING:
      if (entry.copy) {
        MemZero(entry.copy, StrBytes(entry.copy));
        MemFree(entry.copy);
      }
      entry.copy = StrDup(text);
      entry.value = (uintptr_t)entry.copy;
      break;
    DEFAULT_FATAL(argType);
  }
}

int NameCompare(const CmdEntry &entry, const char16_t *a, const char16_t *b, uint32_t chars) {
  return (entry.flags & CMD_CASE_SENSITIVE) ? StrCmp(a, b, chars) : StrCmpI(a, b, chars);
}

// The option whose name is the longest prefix of text, or -1. After a flag
// (previous), a following name may leave out the characters it shares with
// the flag's name ("-nofqdnshaders" for nofqdn and noshaders), so the
// search first tries the longest shared start and then shorter ones.
int32_t MatchName(const CCmdParser *parser, const char16_t *text, int32_t previous,
                  uint32_t *consumed) {
  const TFixedArray<CmdEntry> &entries = parser->m_entries;
  uint32_t textChars = StrLen(text);
  uint32_t i = previous >= 0 ? entries[(uint32_t)previous].nameChars : 0;
  for (;; --i) {
    uint32_t best = 0;
    int32_t found = -1;
    for (uint32_t k = 0; k < entries.Count(); ++k) {
      const CmdEntry &entry = entries[k];
      if (!IsNamed(entry) || entry.nameChars < i + best)
        continue;
      if (i > 0 && (entry.nameChars <= i ||
                    NameCompare(entry, entry.name, entries[(uint32_t)previous].name, i)))
        continue;
      if (NameCompare(entry, entry.name + i, text, entry.nameChars - i))
        continue;
      best = entry.nameChars - i;
      found = (int32_t)k;
      if (best == textChars)
        break;
    }
    if (found >= 0) {
      *consumed = best;
      return found;
    }
    if (!i)
      return -1;
  }
}

// A word that begins with "-" or "/". False when a name does not match.
bool ParseSwitch(ParseState *state, const char16_t *word) {
  const CCmdParser *parser = state->parser;
  const char16_t *cursor = word;
  TArray<char16_t> piece;
  for (;;) {
    piece.SetCount(0);
    if (!StrTokenizeArray(&cursor, &piece, SWITCH_DELIMITERS))
      return true;
    const char16_t *text = piece.Ptr();
    if (!*text)
      continue;
    uint32_t consumed = 0;
    int32_t option = MatchName(parser, text, -1, &consumed);
    if (option < 0) {
      Report(state, CMD_ERROR_INVALID_ARGUMENT, text);
      return false;
    }
    text += consumed;
    // Flags written together: "-mutenosound".
    while (IsFlag(parser->m_entries[(uint32_t)option]) && *text) {
      Assign(state, (uint32_t)option, EMPTY);
      option = MatchName(parser, text, option, &consumed);
      if (option < 0) {
        Report(state, CMD_ERROR_INVALID_ARGUMENT, text);
        return false;
      }
      text += consumed;
    }

    char16_t ch = *cursor;  // the character that ended the piece
    if (ch == u'=' || ch == u':') {
      Assign(state, (uint32_t)option, cursor + 1);
      return true;
    }
    if (!IsFlag(parser->m_entries[(uint32_t)option])) {
      if (*text)
        Assign(state, (uint32_t)option, text);
      else
        state->pending = option;
      return true;
    }
    if (ch == u'+' || ch == u'-') {
      const char16_t sign[2] = {ch, 0};
      Assign(state, (uint32_t)option, sign);
      ++cursor;
    } else {
      Assign(state, (uint32_t)option, EMPTY);
    }
  }
}

bool ParseText(ParseState *state, const char16_t *text);

// "@name": the file's text is more command line.
bool ParseFile(ParseState *state, const char16_t *name) {
  HFile file = state->fileDepth < FILE_DEPTH_MAX ? FileOpen(name, FILE_OPEN_READ, nullptr)
                                                 : nullptr;
  if (!file) {
    Report(state, CMD_ERROR_INVALID_FILE, name);
    return false;
  }
  uint32_t chars = 0;
  const char16_t *data = FileLockText(file, &chars);
  ASSERT(*data == UNICODE_BOM);
  ++state->fileDepth;
  bool parsed = ParseText(state, data + 1);
  --state->fileDepth;
  FileUnlock(file, data);
  HandleClose(file);
  return parsed;
}

// A word that is neither a switch nor a file, or a switch that did not
// match.
bool TakePositional(ParseState *state, const char16_t *word) {
  const CCmdParser *parser = state->parser;
  if (state->positional < parser->m_order.Count()) {
    Assign(state, parser->m_order[state->positional++], word);
    return true;
  }
  if (state->positionalProc && state->positionalProc(word, state->userData))
    return true;
  Report(state, CMD_ERROR_TOO_MANY_ARGUMENTS, word);
  return false;
}

bool ParseText(ParseState *state, const char16_t *text) {
  const char16_t *cursor = text;
  TArray<char16_t> word;
  for (;;) {
    word.SetCount(0);
    if (!StrTokenizeArray(&cursor, &word, WORD_DELIMITERS))
      return true;
    const char16_t *w = word.Ptr();
    if (state->pending >= 0) {
      uint32_t pending = (uint32_t)state->pending;
      state->pending = -1;
      Assign(state, pending, w);
      continue;
    }
    if (w[0] == u'-' || w[0] == u'/') {
      if (ParseSwitch(state, w))
        continue;
    } else if (w[0] == u'@') {
      if (!ParseFile(state, w + 1))
        return false;
      continue;
    }
    if (!TakePositional(state, w))
      return false;
  }
}

}  // namespace

HCmdParser CmdParserCreate(const CmdDef *def, uint32_t count) {
  ASSERT(def || !count);
  CCmdParser *parser = new CCmdParser;
  parser->m_entries.SetExact(count);
  uint32_t maxId = 0, positionals = 0;
  for (uint32_t loop = 0; loop < count; ++loop) {
    bool flagged = !(def[loop].flags & CMD_POSITIONAL_MASK);
    ASSERT(flagged || !def[loop].name);
    ASSERT(!flagged || (def[loop].name && def[loop].name[0]));
    CheckType(def[loop].flags);
    CmdEntry &entry = parser->m_entries[loop];
    entry.flags = def[loop].flags;
    entry.name = def[loop].name;
    entry.id = def[loop].id;
    entry.copy = nullptr;
    entry.nameChars = flagged ? StrLen(def[loop].name) : 0;
    entry.given = 0;
    switch (def[loop].flags & CMD_TYPE_MASK) {
      case CMD_TYPE_FLAG:
        entry.value = (def[loop].flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
        break;
      case CMD_TYPE_STRING:
        entry.value = (uintptr_t)EMPTY;
        break;
      default:
        entry.value = 0;
    }
    if ((def[loop].flags & CMD_POSITIONAL_MASK) == CMD_POSITIONAL_REQUIRED)
      ++parser->m_required;
    positionals += !flagged;
    if (def[loop].id > maxId)
      maxId = def[loop].id;
  }

  // Ids need not be dense: the map covers the low ones, a search the rest.
  uint32_t mapLength = count ? (uint32_t)((uint64_t)maxId + 1 < 2ull * count ? maxId + 1 : 2 * count)
                             : 0;
  parser->m_idMap.SetExact(mapLength);
  for (uint32_t i = 0; i < mapLength; ++i)
    parser->m_idMap[i] = 0;
  for (uint32_t loop = 0; loop < count; ++loop) {
    if (def[loop].id < mapLength)
      parser->m_idMap[def[loop].id] = loop;
  }

  parser->m_order.SetExact(positionals);
  uint32_t next = 0;
  for (int required = 1; required >= 0; --required) {
    for (uint32_t loop = 0; loop < count; ++loop) {
      uint32_t position = def[loop].flags & CMD_POSITIONAL_MASK;
      if (position && (position == CMD_POSITIONAL_REQUIRED) == (required == 1))
        parser->m_order[next++] = loop;
    }
  }
  return HandleCreate(parser, "HCmdParser", CMD_KEY, nullptr, nullptr);
}

bool CmdParse(HCmdParser handle, CmdPositionalProc positionalProc, CmdErrorProc errorProc,
              const char16_t *commandLine, void *userData) {
  ParseState state = {Lookup(handle), positionalProc, errorProc, userData, -1, 0, 0};
  if (!commandLine) {
    // The process's own words, after the program path.
    commandLine = OsGetCommandLine();
    StrTokenize(&commandLine, nullptr, 0, WORD_DELIMITERS);
    while (*commandLine == u' ')
      ++commandLine;
  }
  if (!ParseText(&state, commandLine))
    return false;
  if (state.positional < state.parser->m_required) {
    Report(&state, CMD_ERROR_TOO_FEW_ARGUMENTS);
    return false;
  }
  return true;
}

const CmdEntry *CmdGetEntry(HCmdParser handle, uint32_t id) {
  const CCmdParser *parser = Lookup(handle);
  const TFixedArray<CmdEntry> &entries = parser->m_entries;
  if (id < parser->m_idMap.Count() && entries[parser->m_idMap[id]].id == id)
    return &entries[parser->m_idMap[id]];
  for (uint32_t k = entries.Count(); k-- > 0;) {
    if (entries[k].id == id)
      return &entries[k];
  }
  ASSERT_ALWAYS("arg");
}

uintptr_t CmdGetValue(HCmdParser handle, uint32_t id) {
  return CmdGetEntry(handle, id)->value;
}
