#include "base/os/osmain.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/ospath.h"
#include "base/os/osmain_internal.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

constexpr uint16_t FPU_PRECISION_MASK = 0x300;

#if defined(__x86_64__) || defined(__i386__)
static uint16_t FpuGetControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
static void FpuSetControlWord(uint16_t word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
}
#else
// No x87 unit: the word is kept for the callers' bracketing only.
static thread_local uint16_t t_fpuControlWord = 0x37F;
static uint16_t FpuGetControlWord() { return t_fpuControlWord; }
static void FpuSetControlWord(uint16_t word) { t_fpuControlWord = word; }
#endif

uint16_t OsFpuGetPrecision() {
  return FpuGetControlWord() & FPU_PRECISION_MASK;
}

uint16_t OsFpuSetPrecision(uint16_t bits) {
  uint16_t word = FpuGetControlWord();
  uint16_t previous = word & FPU_PRECISION_MASK;
  if (previous == bits)
    return bits;
  FpuSetControlWord((uint16_t)((word & ~FPU_PRECISION_MASK) | (bits & FPU_PRECISION_MASK)));
  return previous;
}

static char s_appTitle[256] = "The application";
static std::atomic<uint32_t> s_appFlags{0};

void OsSetAppInfo(const char *title, uint32_t flags) {
  StrCopyA(s_appTitle, title ? title : "", sizeof(s_appTitle));
  s_appFlags = flags;
}

uint32_t OsGetAppFlags() { return s_appFlags; }

enum { FOLDER_EMPTY, FOLDER_SETTING, FOLDER_SET };
static char16_t s_dataFolder[MAX_PATH];
static std::atomic<int> s_dataFolderState{FOLDER_EMPTY};

// Creates the folder and the parents it needs for the user alone: crash
// logs and settings are nobody else's business. False, logged, when the
// folder cannot be made or written.
static bool MakeDataFolder(const char16_t *full) {
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, full, sizeof(native))) {
    LogMsgA(2, "Data folder: %s", strerror(errno));
    return false;
  }
  uint32_t error = PathCreateDirectory(
      full, PATH_CREATE_ALL | PATH_CREATE_PRIVATE | PATH_CREATE_SYSTEM_ERROR);
  if (error) {
    LogMsgA(2, "mkdir(%s): %s", native, strerror((int)error));
    return false;
  }
  if (access(native, W_OK | X_OK)) {
    LogMsgA(2, "access(%s): %s", native, strerror(errno));
    return false;
  }
  return true;
}

enum { STORED, STORED_BY_OTHER, STORE_FAILED };

// Only the first caller stores, and only a folder it could make; a reader
// racing with it gets its own copy.
static int StoreDataFolder(const char16_t *full) {
  int expected = FOLDER_EMPTY;
  if (!s_dataFolderState.compare_exchange_strong(expected, FOLDER_SETTING))
    return STORED_BY_OTHER;
  if (!MakeDataFolder(full)) {
    s_dataFolderState = FOLDER_EMPTY;
    return STORE_FAILED;
  }
  StrCopy(s_dataFolder, full, MAX_PATH);
  s_dataFolderState = FOLDER_SET;
  return STORED;
}

bool OsSetDataFolder(const char16_t *path) {
  ASSERT(path);
  if (s_dataFolderState != FOLDER_EMPTY)
    return true;
  // Stored full, so that it never moves with the current directory.
  char16_t full[MAX_PATH];
  errno = ENAMETOOLONG;
  if (StrLen(path) >= MAX_PATH || !PathFromString(full, path, MAX_PATH)) {
    LogMsgA(2, "Data folder: %s", strerror(errno));
    return false;
  }
  return StoreDataFolder(full) != STORE_FAILED;
}

// dst = folder joined with name, with a trailing backslash; false when it
// does not fit whole.
static bool JoinFolder(char16_t *dst, const char16_t *folder, const char16_t *name) {
  if (StrLen(folder) + StrLen(name) + 2 >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return false;
  }
  PathCombine(dst, folder, name, MAX_PATH);
  PathCombine(dst, dst, u"", MAX_PATH);
  return true;
}

// The XDG data home joined with the product's folder, with a trailing
// backslash; the program's folder when there is no home folder. False,
// logged, when the variable that names it cannot make a path.
static bool DefaultDataFolder(char16_t *dst) {
  dst[0] = 0;
  char16_t home[MAX_PATH];
  const char *xdg = getenv("XDG_DATA_HOME");
  const char *env = getenv("HOME");
  const char *name;
  if (xdg && xdg[0] == '/') {
    name = "XDG_DATA_HOME";
    if (PathFromNative(home, xdg, MAX_PATH) && JoinFolder(dst, home, ProductGetName()))
      return true;
  } else if (env && env[0] == '/') {
    name = "HOME";
    if (PathFromNative(home, env, MAX_PATH) && JoinFolder(home, home, u".local\\share") &&
        JoinFolder(dst, home, ProductGetName()))
      return true;
  } else {
    PathGetProgramDir(dst, MAX_PATH);  // no home folder at all; logs its failure
    return dst[0] != 0;
  }
  dst[0] = 0;
  LogMsgA(2, "%s: %s", name, strerror(errno));
  return false;
}

bool OsGetDataFolder(uint32_t chars, char16_t *buffer) {
  ASSERT(buffer);
  if (s_dataFolderState != FOLDER_SET) {
    char16_t folder[MAX_PATH];
    int stored = DefaultDataFolder(folder) ? StoreDataFolder(folder) : STORE_FAILED;
    if (stored == STORE_FAILED) {
      if (chars)
        buffer[0] = 0;
      return false;
    }
    if (s_dataFolderState != FOLDER_SET) {
      StrCopy(buffer, folder, chars);
      return StrLen(folder) < chars;
    }
  }
  StrCopy(buffer, s_dataFolder, chars);
  return StrLen(s_dataFolder) < chars;
}

char16_t *OsBuildCommandLine(const char *raw, size_t size) {
  // Each word becomes at most as many units as it has bytes, plus two
  // quotes and a separator.
  size_t words = 1;
  for (size_t i = 0; i < size; ++i)
    words += raw[i] == 0;
  char16_t *text = (char16_t *)MEM_ALLOC((size + 3 * words + 1) * sizeof(char16_t), 0);
  size_t out = 0;
  for (size_t i = 0; i < size;) {
    const char *word = raw + i;
    size_t len = StrLenA(word);
    i += len + 1;
    bool quote = len == 0;
    for (size_t k = 0; k < len; ++k)
      if (word[k] == ' ' || word[k] == '\t' || word[k] == '\r' || word[k] == '\n' ||
          word[k] == 0x1A)
        quote = true;
    if (word != raw)
      text[out++] = u' ';
    if (quote)
      text[out++] = u'"';
    out += StrToWide(text + out, word, (unsigned)(len + 1));
    if (quote)
      text[out++] = u'"';
  }
  text[out] = 0;
  return text;
}

namespace {
// The process command line, read from the system once.
struct CommandLine {
  char16_t *text = nullptr;
  CommandLine();
  ~CommandLine() { MemFree(text); }
};

// The memory the system's words lie in, each ended by a zero byte: what
// the process list reads. main's argv array may be rearranged by whoever
// reads the arguments; the words themselves stay where they are.
char *s_argBegin;
char *s_argEnd;

// The C library hands the program's arguments to the functions of
// .init_array too, before any static constructor of the program runs.
void CaptureArguments(int argc, char **argv, char **) {
  if (argc <= 0 || !argv || !argv[0] || !argv[argc - 1] || argv[argc - 1] < argv[0])
    return;
  s_argBegin = argv[0];
  s_argEnd = argv[argc - 1] + strlen(argv[argc - 1]) + 1;
}
__attribute__((section(".init_array"), used)) void (*s_captureArguments)(int, char **,
                                                                         char **) =
    CaptureArguments;

CommandLine &ProcessCommandLine() {
  static CommandLine s_commandLine;
  return s_commandLine;
}
}  // namespace

CommandLine::CommandLine() {
  char *raw = nullptr;
  size_t size = 0;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    for (;;) {
      raw = (char *)MEM_REALLOC(raw, size + 4096, 0);
      ssize_t n = read(fd, raw + size, 4096);
      if (n <= 0)
        break;
      size += (size_t)n;
    }
    close(fd);
  }
  if (!raw)
    raw = (char *)MEM_ALLOC(1, 0);
  raw[size] = 0;  // the last word may have lost its own
  text = OsBuildCommandLine(raw, size);
  MemFree(raw);
}

const char16_t *OsGetCommandLine() {
  return ProcessCommandLine().text;
}

void OsHideCommandLineText(const char16_t *text) {
  ASSERT(text);
  uint32_t chars = StrLen(text);
  if (!chars)
    return;
  char16_t *line = ProcessCommandLine().text;  // read before the words change

  // The system's words are UTF-8; a match never spans two words, since the
  // text holds no zero byte.
  uint32_t bytes = 3 * chars + 1;
  char *narrow = (char *)MEM_ALLOC(bytes, 0);
  size_t length = StrToAnsi(narrow, text, bytes);
  if (s_argBegin && length) {
    for (char *p = s_argBegin + strlen(s_argBegin) + 1; p + length <= s_argEnd; ++p) {
      if (!memcmp(p, narrow, length)) {
        memset(p, 'x', length);
        p += length - 1;
      }
    }
  }
  memset(narrow, 0, bytes);
  MemFree(narrow);

  // The copy, after its first word (quoted when it holds blanks).
  char16_t *p = line;
  if (*p == u'"') {
    const char16_t *close = StrChr(p + 1, u'"');
    p = close ? (char16_t *)close + 1 : p + StrLen(p);
  }
  while (*p && *p != u' ')
    ++p;
  for (; *p; ++p) {
    if (!StrCmp(p, text, chars)) {
      for (uint32_t k = 0; k < chars; ++k)
        p[k] = u'x';
      p += chars - 1;
    }
  }
}

// Taken before main, as the system would hand it over.
static const char16_t *s_commandLineAtStart = OsGetCommandLine();
