// Fuzzing entry of the path algebra. Every result must stay within its
// buffer and end there, a cut result must be the start of the whole one,
// split parts must make the path again, and a relative path must lead from
// its folder to its target without leaving the tree they share.
//
// Input: a mode byte, a room byte, then two paths separated by a byte 0xFF,
// each byte one character of a small alphabet (so that separators, dots and
// drive colons meet often), from 0xF0 a letter of its own, 0xEE a long name.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/path.h"

namespace {

typedef std::u16string S;

constexpr uint32_t BIG = 4 * 1024;

S PathOf(const uint8_t *data, size_t size) {
  static const char16_t ALPHABET[] = u"ab.\\/:.\\Ab \u00e9\\";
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

S Backslashed(S path) {
  for (char16_t &ch : path)
    if (ch == u'/')
      ch = u'\\';
  return path;
}

// out, of exactly `room` characters, must hold a terminated start of full.
void CheckCut(const std::vector<char16_t> &out, const S &full) {
  S text(out.data(), std::min(out.size(), S(out.data()).size()));
  if (text.size() >= out.size() || full.compare(0, text.size(), text) != 0)
    abort();
  if (text.size() < full.size() && text.size() + 1 != out.size())
    abort();  // cut short although there was room
}

void SplitAndMake(const S &path, uint32_t room) {
  std::vector<char16_t> drive(PATH_PART_CHARS), dir(PATH_PART_CHARS), fname(PATH_PART_CHARS),
      ext(PATH_PART_CHARS);
  PathSplit(path.c_str(), drive.data(), dir.data(), fname.data(), ext.data());
  for (const auto *part : {&drive, &dir, &fname, &ext})
    if (S(part->data()).size() >= PATH_PART_CHARS)
      abort();
  S d(dir.data()), f(fname.data()), e(ext.data());
  if (f.find_first_of(u"\\/") != S::npos || e.find_first_of(u"\\/") != S::npos ||
      (!e.empty() && (e[0] != u'.' || e.find(u'.', 1) != S::npos)))
    abort();
  bool whole = path.size() < PATH_PART_CHARS;
  if (whole && S(drive.data()) + d + f + e != path)
    abort();
  if (whole && !d.empty() && !IsSlash(d.back()))
    abort();
  std::vector<char16_t> full(BIG);
  PathMake(full.data(), BIG, drive.data(), dir.data(), fname.data(), ext.data());
  if (whole && S(full.data()) != Backslashed(path))
    abort();
  std::vector<char16_t> out(room + 1);
  PathMake(out.data(), room + 1, drive.data(), dir.data(), fname.data(), ext.data());
  CheckCut(out, full.data());
}

// The components of a full path, letters folded as the paths compare them:
// the root (empty, or a drive) and then the names, ".." taken as a step up.
std::vector<S> Resolve(const S &path) {
  std::vector<S> parts;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of(u"\\/", start);
    S part = path.substr(start, end == S::npos ? S::npos : end - start);
    for (char16_t &ch : part)
      if (ch >= u'A' && ch <= u'Z')
        ch += 32;
    if (parts.empty()) {
      parts.push_back(part);
    } else if (part == u"..") {
      if (parts.size() == 1)
        abort();  // above the root
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    if (end == S::npos)
      return parts;
    start = end + 1;
  }
}

// A full path with plain names: a root of its own, no empty, "." or ".."
// parts.
bool IsPlainFull(const S &path) {
  size_t start;
  if (path.size() >= 3 && path[1] == u':' && IsSlash(path[2]) && !IsSlash(path[0]))
    start = 3;
  else if (!path.empty() && IsSlash(path[0]))
    start = 1;
  else
    return false;
  if (start == path.size())
    return true;
  while (start < path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == S::npos)
      end = path.size();
    S part = path.substr(start, end - start);
    if (part.empty() || part == u"." || part == u".." || part.find(u':') != S::npos)
      return false;
    start = end + 1;
  }
  return true;
}

void Relative(const S &from, const S &to, bool fromIsFolder, uint32_t room) {
  std::vector<char16_t> out(room + 1);
  bool ok = PathMakeRelative(out.data(), fromIsFolder ? PATH_KIND_DIRECTORY : PATH_KIND_FILE,
                             from.c_str(), 0, to.c_str(), room + 1);
  S rel(out.data(), std::min(out.size(), S(out.data()).size()));
  if (rel.size() > room || (!ok && !rel.empty()))
    abort();
  if (!ok || !IsPlainFull(from) || !IsPlainFull(to))
    return;
  S folder = fromIsFolder ? from : from.substr(0, from.find_last_of(u"\\/") + 1);
  std::vector<S> joined = Resolve(folder + u"\\" + rel), target = Resolve(to);
  if (joined != target)
    abort();
}

void Composed(const S &a, const S &b, uint32_t room) {
  if (!room)
    return;
  std::vector<char16_t> full(MAX_PATH), out(room);
  auto both = [&](auto call) {
    call(full.data(), (uint32_t)full.size());
    call(out.data(), room);
    CheckCut(out, full.data());
  };
  both([&](char16_t *dst, uint32_t n) { PathCombine(dst, a.c_str(), b.c_str(), n); });
  both([&](char16_t *dst, uint32_t n) { PathDefaultExtension(dst, a.c_str(), b.c_str(), n); });
  both([&](char16_t *dst, uint32_t n) { PathSetExtension(dst, a.c_str(), b.c_str(), n); });
  both([&](char16_t *dst, uint32_t n) { PathRemoveExtension(dst, a.c_str(), n); });
  both([&](char16_t *dst, uint32_t n) { PathRemoveFileName(dst, a.c_str(), n); });
  both([&](char16_t *dst, uint32_t n) { PathGetFileName(dst, a.c_str(), n); });
  // Joined in place, the same as into a buffer of its own.
  if (a.size() < MAX_PATH) {
    PathCombine(full.data(), a.c_str(), b.c_str(), MAX_PATH);
    std::vector<char16_t> same(MAX_PATH);
    std::copy(a.begin(), a.end(), same.begin());
    PathCombine(same.data(), same.data(), b.c_str(), MAX_PATH);
    if (S(same.data()) != S(full.data()))
      abort();
  }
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
  uint32_t mode = data[0] % 4;
  uint32_t room = data[1];
  data += 2, size -= 2;
  size_t cut = 0;
  while (cut < size && data[cut] != 0xFF)
    ++cut;
  S a = PathOf(data, cut);
  S b = cut < size ? PathOf(data + cut + 1, size - cut - 1) : S();
  switch (mode) {
    case 0: SplitAndMake(a, room); break;
    case 1: Relative(a, b, true, room); break;
    case 2: Relative(a, b, false, room); break;
    case 3: Composed(a, b, room); break;
  }
  return 0;
}
