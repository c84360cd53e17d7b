// Fuzzing entry of the process command line: any run of system words must
// become one line that fits its allocation, and the words must come back
// from that line by its quoting rule: blanks between words, quotes around a
// word that holds blanks or is empty. Words that hold a quote themselves
// cannot be told apart again and are only checked for size.
//
// Input: the words, each ended by a zero byte (the last one need not be).
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/os/osmain.h"
#include "base/os/osmain_internal.h"
#include "base/os/osstr.h"

namespace {

typedef std::u16string S;

std::vector<S> SplitLine(const char16_t *line) {
  std::vector<S> words;
  S word;
  bool inWord = false, quoted = false;
  for (const char16_t *p = line; *p; ++p) {
    if (*p == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (*p == u' ' && !quoted) {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  if (quoted)
    abort();
  if (inWord)
    words.push_back(word);
  return words;
}

S Wide(const std::string &narrow) {
  std::vector<char16_t> buffer(narrow.size() + 1);
  StrToWide(buffer.data(), narrow.c_str(), (unsigned)buffer.size());
  return S(buffer.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  // This process's own line: the runner's words hold no blanks or quotes.
  std::vector<S> expect;
  for (char **arg = *argv; *arg; ++arg)
    expect.push_back(Wide(*arg));
  if (SplitLine(OsGetCommandLine()) != expect)
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exact size, the zero after the last word included, so that the address
  // checker sees any read past it.
  std::vector<char> raw(data, data + size);
  raw.push_back(0);
  char16_t *line = OsBuildCommandLine(raw.data(), size);
  std::vector<S> words;
  bool splittable = true;
  for (size_t i = 0; i < size;) {
    std::string word(raw.data() + i);
    i += word.size() + 1;
    splittable = splittable && word.find('"') == std::string::npos;
    words.push_back(Wide(word));
  }
  if (splittable && SplitLine(line) != words)
    abort();
  MemFree(line);
  return 0;
}
