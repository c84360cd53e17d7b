#include "base/rtl/path.h"

#include "base/os/exe/errdump/errassert.h"

static uint32_t Len(const char16_t *s) {
  uint32_t n = 0;
  while (s[n])
    ++n;
  return n;
}

static char16_t FoldAscii(char16_t ch) {
  return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 32) : ch;
}

// Length of a leading server prefix: two slashes, a server name and, when
// one follows, a share name. Never ends in a slash, so that PathMake can
// take it as a drive; two slashes without a server name are no prefix.
static uint32_t ServerPrefixLength(const char16_t *path) {
  if (!IsSlash(path[0]) || !IsSlash(path[1]) || !path[2] || IsSlash(path[2]))
    return 0;
  uint32_t i = 2;
  while (path[i] && !IsSlash(path[i]))
    ++i;
  if (IsSlash(path[i]) && path[i + 1] && !IsSlash(path[i + 1])) {
    ++i;
    while (path[i] && !IsSlash(path[i]))
      ++i;
  }
  return i;
}

namespace {
// The four parts of a path as ranges of the path itself.
struct PathSpans {
  const char16_t *drive, *dir, *fname, *ext, *end;
};
}  // namespace

static PathSpans SplitSpans(const char16_t *path) {
  PathSpans s;
  s.drive = path;
  uint32_t prefix = ServerPrefixLength(path);
  if (!prefix && path[0] && path[1] == u':')
    prefix = 2;
  s.dir = path + prefix;
  s.end = s.dir + Len(s.dir);
  s.fname = s.dir;
  for (const char16_t *p = s.dir; p < s.end; ++p)
    if (IsSlash(*p))
      s.fname = p + 1;
  s.ext = s.end;
  for (const char16_t *p = s.fname; p < s.end; ++p)
    if (*p == u'.')
      s.ext = p;
  return s;
}

static void CopySpan(char16_t *dst, const char16_t *begin, const char16_t *end, uint32_t dstChars) {
  uint32_t n = (uint32_t)(end - begin);
  if (n > dstChars - 1)
    n = dstChars - 1;
  for (uint32_t i = 0; i < n; ++i)
    dst[i] = begin[i];
  dst[n] = 0;
}

// A server prefix cut to its buffer may end in the slash before its share
// name; a drive that ends in a slash is refused by PathMake, so the cut
// drops it.
static void CopyDrive(char16_t *dst, const char16_t *begin, const char16_t *end,
                      uint32_t dstChars) {
  CopySpan(dst, begin, end, dstChars);
  uint32_t n = Len(dst);
  if (n > 2 && IsSlash(dst[n - 1]))
    dst[n - 1] = 0;
}

bool PathIsRelative(const char16_t *src) {
  ASSERT(src);
  if (!src[0])
    return true;
  return !IsSlash(src[0]) && src[1] != u':';
}

const char16_t *PathFindFileName(const char16_t *path) {
  ASSERT(path);
  const char16_t *name = path + ServerPrefixLength(path);
  for (const char16_t *p = name; *p; ++p)
    if (IsSlash(*p) || *p == u':')
      name = p + 1;
  return name;
}

const char16_t *PathFindExtension(const char16_t *path) {
  const char16_t *p = PathFindFileName(path);
  const char16_t *ext = nullptr;
  for (; *p; ++p)
    if (*p == u'.')
      ext = p;
  return ext ? ext : p;
}

namespace {
// Appends to a buffer, cutting at its end; the end slot is kept for the
// terminator.
struct Writer {
  char16_t *cur, *last;
  bool full = false;
  void Put(char16_t ch) {
    if (cur < last)
      *cur++ = ch;
    else
      full = true;
  }
  void PutPath(const char16_t *s) {
    for (; *s; ++s)
      Put(*s == u'/' ? u'\\' : *s);
  }
  void PutRange(const char16_t *s, const char16_t *end) {
    for (; s < end; ++s)
      Put(*s);
  }
};
}  // namespace

void PathMake(char16_t *path, uint32_t pathChars, const char16_t *drive, const char16_t *dir,
              const char16_t *fname, const char16_t *ext) {
  ASSERT(path);
  ASSERT(pathChars);
  ASSERT(path != drive);
  ASSERT(path != dir);
  ASSERT(path != fname);
  ASSERT(path != ext);
  Writer w{path, path + pathChars - 1};
  if (drive && *drive) {
    {
      const char16_t *path = drive + Len(drive);  // the drive's own end, before any cut
      ASSERT(!IsSlash(path[-1]));
    }
    w.PutPath(drive);
  }
  if (dir && *dir) {
    w.PutPath(dir);
    if (!IsSlash(dir[Len(dir) - 1]))
      w.Put(u'\\');
  }
  if (fname && *fname) {
    w.PutPath(IsSlash(*fname) ? fname + 1 : fname);
  }
  if (ext && *ext) {
    if (*ext != u'.')
      w.Put(u'.');
    w.PutPath(ext);
  }
  *w.cur = 0;
}

void PathSplit(const char16_t *path, char16_t *drive, char16_t *dir, char16_t *fname,
               char16_t *ext) {
  ASSERT(path);
  PathSpans s = SplitSpans(path);
  if (drive)
    CopyDrive(drive, s.drive, s.dir, PATH_PART_CHARS);
  if (dir)
    CopySpan(dir, s.dir, s.fname, PATH_PART_CHARS);
  if (fname)
    CopySpan(fname, s.fname, s.ext, PATH_PART_CHARS);
  if (ext)
    CopySpan(ext, s.ext, s.end, PATH_PART_CHARS);
}

// End of the component starting at i, its trailing slash included.
static uint32_t ComponentEnd(const char16_t *path, uint32_t i) {
  while (path[i] && !IsSlash(path[i]))
    ++i;
  if (IsSlash(path[i]))
    ++i;
  return i;
}

static bool SameComponent(const char16_t *a, const char16_t *b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (IsSlash(x) && IsSlash(y))
      continue;
    if (FoldAscii(x) != FoldAscii(y))
      return false;
  }
  return true;
}

bool PathMakeRelative(char16_t *dst, uint32_t fromFlags, const char16_t *from, uint32_t toFlags,
                      const char16_t *to, uint32_t dstChars) {
  (void)toFlags;
  ASSERT(dst);
  ASSERT(from);
  ASSERT(to);
  ASSERT(dstChars);
  dst[0] = 0;

  // Both paths advance by components of equal length, so one index serves both.
  uint32_t prefixLength = 0;
  for (;;) {
    uint32_t fromEnd = ComponentEnd(from, prefixLength);
    uint32_t toEnd = ComponentEnd(to, prefixLength);
    if (fromEnd == prefixLength || toEnd == prefixLength || fromEnd != toEnd)
      break;
    if (!SameComponent(from + prefixLength, to + prefixLength, fromEnd - prefixLength))
      break;
    prefixLength = fromEnd;
  }
  if (!prefixLength)
    return false;
  uint32_t folderLength = (fromFlags & PATH_KIND_DIRECTORY)
                              ? Len(from)
                              : (uint32_t)(PathFindFileName(from) - from);
  // The shared part ends at the folder of `from`: a path to that file
  // itself must keep the file's name.
  if (prefixLength > folderLength) {
    prefixLength = folderLength;
    if (!prefixLength || !IsSlash(from[prefixLength - 1]))
      return false;
  }
  if (prefixLength == 2 && from[1] == u':')
    prefixLength = 3;

  Writer w{dst, dst + dstChars - 1};
  if (folderLength <= prefixLength) {
    w.Put(u'.');
  } else {
    const char16_t *p = from + prefixLength;
    const char16_t *end = from + folderLength;
    if (IsSlash(*p))
      ++p;
    bool first = true;
    while (p < end) {
      const char16_t *q = p;
      while (q < end && !IsSlash(*q))
        ++q;
      if (q > p) {
        if (!first)
          w.Put(u'\\');
        w.Put(u'.');
        w.Put(u'.');
        first = false;
      }
      p = q < end ? q + 1 : q;
    }
    if (first)
      w.Put(u'.');  // only slashes were left
  }

  uint32_t toLength = Len(to);
  if (prefixLength < toLength) {
    if (!IsSlash(to[prefixLength]))
      --prefixLength;
    ASSERT(IsSlash(to[prefixLength]));
    w.PutRange(to + prefixLength, to + toLength);
  }
  *w.cur = 0;
  if (w.full) {
    // A cut relative path names another file: report failure instead.
    dst[0] = 0;
    return false;
  }
  return true;
}

// Splits src into the caller's path-sized part buffers; src may be the
// destination of the composition that follows.
namespace {
struct PathParts {
  char16_t drive[MAX_PATH], dir[MAX_PATH], fname[MAX_PATH], ext[MAX_PATH];
};
}  // namespace

static void SplitParts(const char16_t *src, PathParts *parts) {
  PathSpans s = SplitSpans(src);
  CopyDrive(parts->drive, s.drive, s.dir, MAX_PATH);
  CopySpan(parts->dir, s.dir, s.fname, MAX_PATH);
  CopySpan(parts->fname, s.fname, s.ext, MAX_PATH);
  CopySpan(parts->ext, s.ext, s.end, MAX_PATH);
}

void PathCombine(char16_t *dst, const char16_t *folder, const char16_t *fileName,
                 uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(dstChars);
  char16_t temp[MAX_PATH];
  if (folder && folder == dst) {
    CopySpan(temp, folder, folder + Len(folder), MAX_PATH);
    folder = temp;
  } else if (fileName && fileName == dst) {
    CopySpan(temp, fileName, fileName + Len(fileName), MAX_PATH);
    fileName = temp;
  }
  PathMake(dst, dstChars, nullptr, folder, fileName, nullptr);
}

void PathDefaultExtension(char16_t *dst, const char16_t *src, const char16_t *ext,
                          uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  ASSERT(dst != ext);
  PathParts p;
  SplitParts(src, &p);
  PathMake(dst, dstChars, p.drive, p.dir, p.fname, p.ext[0] ? p.ext : ext);
}

void PathSetExtension(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  ASSERT(dst != ext);
  PathParts p;
  SplitParts(src, &p);
  PathMake(dst, dstChars, p.drive, p.dir, p.fname, ext);
}

void PathRemoveExtension(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  PathParts p;
  SplitParts(src, &p);
  PathMake(dst, dstChars, p.drive, p.dir, p.fname, nullptr);
}

void PathRemoveFileName(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  PathParts p;
  SplitParts(src, &p);
  PathMake(dst, dstChars, p.drive, p.dir, nullptr, nullptr);
}

void PathGetFileName(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  PathParts p;
  SplitParts(src, &p);
  PathMake(dst, dstChars, nullptr, nullptr, p.fname, p.ext);
}
