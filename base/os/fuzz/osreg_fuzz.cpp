// Fuzzing entry of the registry store's text. Any store file must be read
// without reaching outside it; a value written must read back as written,
// and must leave every other value of the store as it read before.
//
// Input: the store file of the current user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/os/osreg.h"
#include "base/rtl/fuzz/fuzzseed.h"

namespace {

std::string s_store;  // the current user's store file

void Check(bool condition) {
  if (!condition)
    abort();
}

bool SameText(const char16_t *a, const char16_t *b) {
  return std::u16string(a) == std::u16string(b);
}

// A private configuration folder: tests running beside must not share it.
void UsePrivateFolder() {
  const char *tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/osreg-fuzz-XXXXXX";
  Check(mkdtemp(folder.data()));
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  mkdir((folder + "/Quorlith").c_str(), 0700);
  s_store = folder + "/Quorlith/registry";
}

struct Values {
  char16_t name[64];
  char16_t program[64];
  uint32_t count;
  bool hasCount;
};

void Read(Values *v) {
  HKEY key = OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Test", KEY_READ);
  OsRegReadString(key, u"Name", 64, v->name);
  v->hasCount = OsRegReadDword(key, u"Count", &v->count);
  OsRegClose(key);
  OsRegReadProgramString(u"Test", u"Path", v->program, 64);
}

// Seeds: stores the registry itself wrote.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  const struct {
    const char *name;
    void (*make)();
  } seeds[] = {
      {"values",
       [] {
         HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Test", KEY_ALL_ACCESS);
         OsRegWriteString(key, u"Name", u"first\tsecond%\r\n\u00e9\u4e2d");
         OsRegWriteDword(key, u"Count", 4294967295u);
         OsRegWriteString(key, u"Path", u"/usr/share/test");
         OsRegClose(key);
       }},
      {"keys",
       [] {
         HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Test\\Sub\\Deeper", KEY_WRITE);
         OsRegWriteDword(key, u"Count", 7);
         OsRegClose(key);
         key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Other", KEY_WRITE);
         OsRegWriteString(key, u"", u"");
         OsRegClose(key);
         OsRegDeleteKey(HKEY_CURRENT_USER, u"Software\\Other");
       }},
  };
  for (const auto &seed : seeds) {
    unlink(s_store.c_str());
    seed.make();
    int fd = open(s_store.c_str(), O_RDONLY);
    Check(fd >= 0);
    std::string text(1 << 16, 0);
    ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    Check(got > 0);
    fuzzseed::Write(folder, seed.name, text.data(), (size_t)got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  UsePrivateFolder();
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = open(s_store.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0);
  Check(write(fd, data, size) == (ssize_t)size);
  close(fd);

  Values before;
  Read(&before);
  if (!before.hasCount)
    Check(before.count == 0);

  // A new value under a key of its own, then one beside the values read.
  HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Test\\Fuzz", KEY_ALL_ACCESS);
  Check(key);
  const char16_t text[] = u"a\tb%0A\u00e9";
  Check(OsRegWriteString(key, u"Text", text));
  Check(OsRegWriteDword(key, u"Number", 0x89ABCDEF));
  char16_t got[16];
  OsRegReadString(key, u"Text", 16, got);
  Check(SameText(got, text));
  uint32_t number;
  Check(OsRegReadDword(key, u"Number", &number) && number == 0x89ABCDEF);
  OsRegClose(key);
  key = OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Test", KEY_ALL_ACCESS);
  if (key) {
    Check(OsRegWriteString(key, u"Other", u"x"));
    OsRegClose(key);
  }

  Values after;
  Read(&after);
  Check(SameText(before.name, after.name) && SameText(before.program, after.program));
  Check(before.hasCount == after.hasCount && before.count == after.count);

  uint32_t result = OsRegDeleteKey(HKEY_CURRENT_USER, u"Software\\Test\\Fuzz");
  Check(result == OS_REG_SUCCESS || result == OS_REG_ACCESS_DENIED);
  return 0;
}
