/*
 * Starts a program or opens a web address. The UTF-16 fields become UTF-8 first; an http or https
 * address goes to WinOpenUrl, and anything else is turned into a native path and spawned with its
 * parameters as separate arguments.
 */
#include "base/os/install/inansi.h"

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "platform/win/win.h"

extern char **environ;

static std::string Utf8(const char16_t *text) {
  // One byte extra for the terminator; the resize then cuts to the length written.
  std::string out(UtfUtf8Bytes(text) + 1, 0);
  out.resize(UtfToUtf8(out.data(), text, (uint32_t)out.size()));
  return out;
}

// Words as a command line has them: blanks separate, double quotes group.
static std::vector<std::string> SplitWords(const std::string &text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char ch : text) {
    if (ch == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so "" gives an empty argument.
      inWord = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += ch;
      inWord = true;
    }
  }
  if (inWord)
    words.push_back(word);
  return words;
}

bool InShellExecuteEx(const InShellExecuteInfo *cmd) {
  ASSERT_MSG(cmd, "cmd");
  ASSERT_MSG(cmd->lpVerb, "cmd->lpVerb");
  ASSERT_MSG(cmd->fMask & SEE_MASK_UNICODE, "cmd->fMask & SEE_MASK_UNICODE");
  // Running as another user has no counterpart here.
  if (StrCmpI(cmd->lpVerb, u"open") || !cmd->lpFile)
    return false;
  std::string file = Utf8(cmd->lpFile);
  if (!StrCmpI(cmd->lpFile, u"http://", 7) || !StrCmpI(cmd->lpFile, u"https://", 8))
    return WinOpenUrl(file.c_str());
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, cmd->lpFile, sizeof(native)))
    return false;
  std::vector<std::string> words = {native};
  if (cmd->lpParameters)
    for (const std::string &w : SplitWords(Utf8(cmd->lpParameters)))
      words.push_back(w);
  // The pointers lead into words, which must not change until the spawn has returned.
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  char dir[NATIVE_PATH_BYTES];
  if (cmd->lpDirectory && cmd->lpDirectory[0] && PathToNative(dir, cmd->lpDirectory, sizeof(dir)))
    posix_spawn_file_actions_addchdir_np(&actions, dir);
  // The child keeps the three standard streams and inherits no other open file.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid;
  // Returns an error number, not -1, so any value but 0 is a failure.
  int failed = posix_spawn(&pid, native, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return !failed;
}
