/*
 * Runs a chat text in place through the built-in rules, then the player's word list and, at a
 * nonzero level, the server's list. Each list file is parsed into two flat arrays of entries, one
 * for suppressed and one for censored words, which are walked for each text. The player's file is
 * parsed again when its stamp grows; the server's is read once, after the service reports it
 * ready. Lists, stamp and time of the last check are module globals, which ChatFilterForget
 * resets.
 */
#include "yv/chat/chatfilter.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/profile.h"
#include "net/const/constfilterchat.h"
#include "yv/net/cli/gcapi.h"

namespace {

// ---------------------------------------------------------------------------
// Services

bool FileStampDefault(const char16_t *path, uint64_t *stamp) {
  // The stamp alone: opening the file for reading would read all of it.
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, path, PATH_FIND_FILES | PATH_FIND_HIDDEN);
  const char16_t *name = PathFindFileName(path);
  for (uint32_t i = 0; i < found.Count(); ++i) {
    if (!StrCmp(PathFindFileName(found[i].path), name)) {
      *stamp = found[i].lastWriteTime;
      return true;
    }
  }
  return false;
}

const ChatFilterServices DEFAULT_SERVICES = {
    TimeGetMs,
    InstallGetUserDataPath,
    FileStampDefault,
    [] { return GcGetChatFilterState() == 0; },
    ChatFilterApply,
};
const ChatFilterServices *s_services = &DEFAULT_SERVICES;

// ---------------------------------------------------------------------------
// Word lists: entries {match mode, word, 0}, ended by a mode of 0.

enum : char16_t {
  MATCH_WORD = u'w',
  MATCH_ANYWHERE = u'a',
};

const char16_t *SECTION = u"ChatFilter";

struct WordLists {
  TArray<char16_t> censor{64};
  TArray<char16_t> suppress{64};
  // Set after a load attempt even if the file could not be read. Lists are applied only once this
  // is true, because End has closed them by then.
  bool loaded = false;

  void Empty() {
    censor.SetCount(0);
    suppress.SetCount(0);
  }
  // The closing 0 goes onto empty lists too: ApplyList asserts a nonzero count and stops at that
  // unit.
  void End() {
    censor.Add(0);
    suppress.Add(0);
  }
};

WordLists s_player;
uint64_t s_playerStamp;
uint32_t s_lastCheckMs;
WordLists s_server;

// Stores the mode, the word and its terminator: "foo" as a whole word takes five units, w f o o 0.
void AddEntry(TArray<char16_t> *list, char16_t mode, const char16_t *word) {
  list->Add(mode);
  list->Append(word, StrLen(word) + 1);
}

void LoadList(const char16_t *path, WordLists *lists, bool logFailure) {
  HProfile profile = ProfileCreate();
  if (!ProfileLoadFile(profile, path)) {
    if (logFailure)
      LogMsgA(1, "Failed to load message of the day file.");
    HandleClose(profile);
    return;
  }
  HProfKeyEnum keys = ProfileKeyEnumCreate(profile, SECTION);
  while (const char16_t *word = ProfileKeyEnumNext(keys)) {
    // An empty word would match every text.
    if (!*word)
      continue;
    // Field 0 of the value is the action, field 1 the match mode. An unknown action drops the
    // word, so "hid=Hide" adds no entry.
    const char16_t *action = ProfileGetString(profile, SECTION, word, u"Censor", 0);
    const char16_t *match = ProfileGetString(profile, SECTION, word, u"", 1);
    const char16_t mode = StrCmpI(match, u"Word") ? MATCH_ANYWHERE : MATCH_WORD;
    if (!StrCmpI(action, u"Censor"))
      AddEntry(&lists->censor, mode, word);
    else if (!StrCmpI(action, u"Suppress"))
      AddEntry(&lists->suppress, mode, word);
  }
  HandleClose(keys);
  HandleClose(profile);
}

// The 0 stands for either end of the text. Marks not listed are no edge: "foo!" does not match foo
// as a whole word.
bool IsWordEdge(char16_t ch) {
  switch (ch) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
      return true;
    default:
      return false;
  }
}

// Censors the first occurrence of each word, or empties the text at the
// first suppressed word; true when it did that.
bool ApplyList(char16_t *text, const TArray<char16_t> &list, bool censor) {
  ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
  for (const char16_t *entry = list.Ptr(); *entry;) {
    const char16_t mode = entry[0];
    const char16_t *word = entry + 1;
    const uint32_t length = StrLen(word);
    entry = word + length + 1;
    char16_t *hit = (char16_t *)StrStrI(text, word);
    if (!hit)
      continue;
    if (mode == MATCH_WORD &&
        (!IsWordEdge(hit == text ? 0 : hit[-1]) || !IsWordEdge(hit[length])))
      continue;
    if (!censor) {
      text[0] = 0;
      return true;
    }
    // One hyphen per unit keeps the length, so the text never outgrows its buffer.
    for (uint32_t i = 0; i < length; ++i)
      hit[i] = u'-';
  }
  return false;
}

// Suppression looks at the text before censoring, so hyphens cannot hide a suppressed word.
void ApplyLists(char16_t *text, const WordLists &lists) {
  if (!ApplyList(text, lists.suppress, false))
    ApplyList(text, lists.censor, true);
}

void CheckPlayerFile() {
  const uint32_t now = s_services->nowMs();
  // Unsigned subtraction survives a clock wrap: from 0xfffffff0 to 1000 is 1016 ms. Until a file
  // has been loaded, each text looks for it.
  if (s_player.loaded && now - s_lastCheckMs < CHAT_FILTER_CHECK_MS)
    return;
  s_lastCheckMs = now;
  char16_t folder[MAX_PATH], path[MAX_PATH];
  s_services->userDataPath(folder, MAX_PATH);
  PathCombine(path, folder, CHAT_FILTER_FILE_NAME, MAX_PATH);
  uint64_t stamp = 0;
  if (!s_services->fileStamp(path, &stamp))
    return;
  if (s_player.loaded && stamp <= s_playerStamp)
    return;
  s_playerStamp = stamp;
  s_player.Empty();
  LoadList(path, &s_player, false);
  s_player.End();
  s_player.loaded = true;
}

}  // namespace

void ChatFilterText(char16_t *text, uint32_t filterLevel) {
  ASSERT(text);
  s_services->builtin(text, filterLevel);

  CheckPlayerFile();
  if (s_player.loaded)
    ApplyLists(text, s_player);
  if (!filterLevel)
    return;

  if (!s_server.loaded) {
    // Returning without setting the flag makes the next text ask again.
    if (!s_services->serverListReady())
      return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CHAT_FILTER_SERVER_FILE_ID, path);
    LoadList(path, &s_server, true);
    s_server.End();
    s_server.loaded = true;
  }
  ApplyLists(text, s_server);
}

// The pointer itself is kept, so the table must outlive its use here.
const ChatFilterServices *ChatFilterSetServices(const ChatFilterServices *services) {
  const ChatFilterServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const ChatFilterServices *ChatFilterDefaultServices() {
  return &DEFAULT_SERVICES;
}

void ChatFilterForget() {
  s_player.Empty();
  s_player.loaded = false;
  s_playerStamp = 0;
  s_lastCheckMs = 0;
  s_server.Empty();
  s_server.loaded = false;
}
