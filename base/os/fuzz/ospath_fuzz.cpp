// Fuzzing entry of the text conversions at the system edge and of the paths
// that cross it. Every conversion must stay within the room it is given,
// terminate, cut only between whole characters, and give valid text back
// unchanged; full paths must stay below the root and never keep a "." or
// ".." part.
//
// Input: a mode byte, a room byte, then the text: bytes for the narrow
// side, little-endian units for the wide side.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/osstr_internal.h"

namespace {

typedef std::u16string S;

// Strict UTF-8 as the standard defines it: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t b = (uint8_t)s[i];
    size_t n;
    uint32_t ch;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, ch = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, ch = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, ch = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size())
      return false;
    for (size_t k = 1; k <= n; ++k) {
      uint8_t c = (uint8_t)s[i + k];
      if ((c & 0xC0) != 0x80)
        return false;
      ch = ch << 6 | (c & 0x3F);
    }
    if ((n == 2 && ch < 0x800) || (n == 3 && (ch < 0x10000 || ch > 0x10FFFF)) ||
        (ch >= 0xD800 && ch <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool HasLoneSurrogate(const S &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF)
      ++i;
    else if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
      return true;
  }
  return false;
}

bool IsLead(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

// Whole conversions, in room enough for any result.
S Wide(const std::string &narrow) {
  std::vector<char16_t> buffer(narrow.size() + 1);
  uint32_t n = StrToWide(buffer.data(), narrow.c_str(), (unsigned)buffer.size());
  if (n != StrWideUnits(narrow.c_str()))
    abort();
  return S(buffer.data(), n);
}

std::string Narrow(const S &wide) {
  std::vector<char> buffer(wide.size() * 3 + 1);
  uint32_t n = StrToAnsi(buffer.data(), wide.c_str(), (unsigned)buffer.size());
  if (n != StrAnsiBytes(wide.c_str()))
    abort();
  return std::string(buffer.data(), n);
}

// A result that is cut must be the longest run of whole characters of the
// full result that leaves room for the terminator.
template <class C>
void CheckCut(const C *out, uint32_t n, uint32_t room, const std::basic_string<C> &full,
              uint32_t longestChar) {
  if (n >= room || out[n] != 0 || full.compare(0, n, out, n) != 0)
    abort();
  if (n < full.size() && n + longestChar < room)
    abort();  // cut although the next character would have fitted
}

void NarrowToWide(const std::string &narrow, uint32_t room) {
  S full = Wide(narrow);
  // Exact size; one unit for room 0, which must stay untouched.
  std::vector<char16_t> out(room ? room : 1, 0x5A5A);
  uint32_t n = StrToWide(out.data(), narrow.c_str(), room);
  if (room == 0) {
    if (n || out[0] != 0x5A5A)
      abort();
  } else {
    CheckCut(out.data(), n, room, full, n < full.size() && IsLead(full[n]) ? 2 : 1);
    if (n && IsLead(out[n - 1]))
      abort();  // a pair split
  }
  if (IsUtf8(narrow) && Narrow(full) != narrow)
    abort();
}

void WideToNarrow(const S &wide, uint32_t room) {
  std::string full = Narrow(wide);
  std::vector<char> out(room ? room : 1, 0x5A);
  uint32_t n = StrToAnsi(out.data(), wide.c_str(), room);
  if (room == 0) {
    if (n || out[0] != 0x5A)
      abort();
  } else {
    CheckCut(out.data(), n, room, full, 4);
    // The cut lies before a lead byte.
    if (n < full.size() && ((uint8_t)full[n] & 0xC0) == 0x80)
      abort();
  }
  if (!HasLoneSurrogate(wide) && Wide(full) != wide)
    abort();
}

// System path to program path and back: only the separators change, and
// bytes that are not UTF-8 come back as they were.
void NativeRoundTrip(const std::string &native, uint32_t room) {
  bool utf8 = IsUtf8(native);
  std::vector<char16_t> path(room + 1);
  if (!PathFromNative(path.data(), native.c_str(), room + 1)) {
    if (path[0] || (utf8 && Wide(native).size() <= room))
      abort();
    return;
  }
  if (utf8) {
    S expect = Wide(native);
    for (char16_t &ch : expect)
      if (ch == u'/')
        ch = u'\\';
    if (S(path.data()) != expect)
      abort();
  }
  std::vector<char> back(native.size() + 1);
  bool named = PathToNative(back.data(), path.data(), (uint32_t)back.size());
  std::string slashed = native;
  for (char &ch : slashed)
    if (ch == '\\')
      ch = '/';
  // A system path with a colon second, or two slashes and a name, reads
  // back as a drive or a server, which this system has not.
  S program(path.data());
  bool driveOrServer = (program.size() >= 2 && program[1] == u':') ||
                       (program.size() >= 3 && IsSlash(program[0]) && IsSlash(program[1]) &&
                        !IsSlash(program[2]));
  if (named == driveOrServer || (named ? std::string(back.data()) != slashed : back[0] != 0))
    abort();
}

void WideToNativePath(const S &path, uint32_t room) {
  std::vector<char> native(room + 1);
  // Paths reach the system as bytes: byte escapes turn back into theirs.
  std::vector<char> bytes(path.size() * 3 + 1);
  std::string expect(bytes.data(),
                     StrToNativeBytes(bytes.data(), path.c_str(), (unsigned)bytes.size()));
  bool driveOrServer = (path.size() >= 2 && path[1] == u':') ||
                       (path.size() >= 3 && IsSlash(path[0]) && IsSlash(path[1]) &&
                        !IsSlash(path[2]));
  if (!PathToNative(native.data(), path.c_str(), room + 1)) {
    if (native[0] || (!driveOrServer && expect.size() <= room))
      abort();
    return;
  }
  if (driveOrServer)
    abort();
  for (char &ch : expect)
    if (ch == '\\')
      ch = '/';
  if (std::string(native.data()) != expect)
    abort();
}

S Cwd() {
  char native[NATIVE_PATH_BYTES];
  if (!getcwd(native, sizeof(native)))
    abort();
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, native, MAX_PATH))
    abort();
  return path;
}

bool HasDotParts(const S &path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == S::npos)
      end = path.size();
    S part = path.substr(start, end - start);
    if (part == u"." || part == u"..")
      return true;
    start = end + 1;
  }
  return false;
}

// Paths from a small alphabet, so that separators, dots and drive colons
// meet often.
S PathOf(const uint8_t *data, size_t size) {
  static const char16_t ALPHABET[] = u"ab.\\/:.\\A \u00e9";
  constexpr size_t LETTERS = sizeof(ALPHABET) / sizeof(ALPHABET[0]) - 1;
  S path;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xEE)
      path.append(64, u'n');  // long names in few bytes
    else
      path += data[i] < 0xF0 ? ALPHABET[data[i] % LETTERS] : (char16_t)(u'c' + data[i] - 0xF0);
  }
  return path;
}

void FullPath(const S &src, uint32_t room) {
  static const S cwd = Cwd();
  std::vector<char16_t> out(room + 1);
  bool ok = PathFromString(out.data(), src.c_str(), room + 1);
  S full(out.data());
  if (!ok) {
    if (!full.empty())
      abort();
    return;
  }
  if (full.empty() || full[0] != u'\\' || full.size() > room || HasDotParts(full) ||
      full.find(u"\\\\") != S::npos)
    abort();
  // Relative text without ".." stays below the current directory.
  if (!HasDotParts(src) && PathIsRelative(src.c_str()) &&
      full.compare(0, cwd.size(), cwd) != 0)
    abort();
  // In place, the same result.
  std::vector<char16_t> same(room + 1);
  std::copy(src.begin(), src.begin() + std::min<size_t>(src.size(), room), same.begin());
  if (src.size() <= room && (!PathFromString(same.data(), same.data(), room + 1) ||
                             S(same.data()) != full))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  uint32_t mode = data[0] % 5;
  uint32_t room = data[1];
  data += 2, size -= 2;
  std::string narrow((const char *)data, size);
  narrow = narrow.substr(0, narrow.find('\0'));
  S wide;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t ch = (char16_t)(data[i] | data[i + 1] << 8);
    if (!ch)
      break;
    wide += ch;
  }
  switch (mode) {
    case 0: NarrowToWide(narrow, room); break;
    case 1: WideToNarrow(wide, room); break;
    case 2: NativeRoundTrip(narrow, room); break;
    case 3: WideToNativePath(wide, room); break;
    case 4: FullPath(PathOf(data, size), room); break;
  }
  return 0;
}
