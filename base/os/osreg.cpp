/*
 * Keeps a registry-like tree of keys and values in one text file per root. A key handle holds just
 * a root, a path and access bits, so a call that needs stored data loads and parses the whole file
 * and searches its records in sequence. Changes take the lock first, then load, edit the records
 * in memory and save the complete store. Reads take no lock: the new file is renamed over the old,
 * so an open sees one or the other.
 */
#include "base/os/osreg.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

// The store, one file per root, is UTF-8 text, a record per line with
// tab-separated fields:
//   K <key>                    a key
//   S <key> <name> <text>      a string value
//   D <key> <name> <number>    a 32-bit number, in decimal
// "%", tab, CR and LF inside a field are written "%25", "%09", "%0D" and
// "%0A". Lines it cannot read are kept as they are and written back.

enum : uint32_t { ROOT_CURRENT_USER, ROOT_LOCAL_MACHINE };

// What an HKEY points to. It caches nothing from the store, so the key it names may be deleted
// while the handle is open.
struct OsRegKeyRec {
  uint32_t root;
  bool isRoot;
  // Tested by WriteValue, which wants KEY_SET_VALUE.
  uint32_t access;
  std::u16string path;  // without leading or trailing "\"
};

// The roots are static objects with an empty path; isRoot keeps OsRegClose from deleting them.
static OsRegKeyRec s_currentUser = {ROOT_CURRENT_USER, true, KEY_ALL_ACCESS, {}};
static OsRegKeyRec s_localMachine = {ROOT_LOCAL_MACHINE, true, KEY_ALL_ACCESS, {}};
HKEY const HKEY_CURRENT_USER = &s_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &s_localMachine;

namespace {

// One line of the store. name is used by 'S' and 'D', text by 'S' and number by 'D'. A record with
// kind 0 may have some fields filled from a half-read line, so kind has to be tested before they
// are used.
struct Record {
  char kind;  // 'K', 'S', 'D', or 0 for a line kept as it was
  std::u16string key, name, text;
  uint32_t number;
  // The whole line as read; it is written back only when kind is 0.
  std::string raw;
};

struct Store {
  std::vector<Record> records;
};

}  // namespace

// ---- Names ------------------------------------------------------------------

static bool SameName(const std::u16string &a, const std::u16string &b) {
  return a.size() == b.size() && !StrCmpI(a.c_str(), b.c_str());
}

// parent\child (or child alone under a root), separators trimmed.
static std::u16string JoinKey(const std::u16string &parent, const char16_t *child) {
  std::u16string path = parent;
  std::u16string add = child;
  size_t from = add.find_first_not_of(u'\\');
  // substr throws when it is given npos, so a child without other characters is handled apart.
  add = from == std::u16string::npos ? std::u16string() : add.substr(from);
  while (!add.empty() && add.back() == u'\\')
    add.pop_back();
  if (!add.empty()) {
    if (!path.empty())
      path += u'\\';
    path += add;
  }
  return path;
}

// Below key (a subkey at any depth).
static bool IsBelow(const std::u16string &path, const std::u16string &key) {
  // The separator test keeps Software from counting as below Soft. A key is not below itself, and
  // the length test comes first so that the index is valid.
  return path.size() > key.size() && path[key.size()] == u'\\' &&
         !StrCmpI(path.substr(0, key.size()).c_str(), key.c_str());
}

// ---- Files ------------------------------------------------------------------

// The store's folder: the user's configuration folder, or the first of the
// machine's configuration folders.
static bool StoreFolder(uint32_t root, std::string *folder) {
  // A relative path in either variable is ignored. If neither gives an absolute one, there is no
  // store, and both loading and locking fail.
  if (root == ROOT_CURRENT_USER) {
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    if (config && config[0] == '/')
      *folder = config;
    else if (home && home[0] == '/')
      *folder = std::string(home) + "/.config";
    else
      return false;
  } else {
    const char *dirs = getenv("XDG_CONFIG_DIRS");
    // Takes the part before the first colon; /etc/xdg is used when that part is empty or not
    // absolute.
    std::string first = dirs && dirs[0] ? std::string(dirs).substr(0, strcspn(dirs, ":")) : "";
    *folder = first.size() && first[0] == '/' ? first : "/etc/xdg";
  }
  *folder += "/Quorlith";
  return true;
}

// Makes a field fit on one line between tabs. The percent sign is escaped too, or a literal %09 in
// a text would be read back as a tab; it is stored as %2509.
static std::string Escape(const std::u16string &text) {
  // The extra byte is room for the terminator, and the resize below cuts the string to the length
  // the conversion returned.
  std::string utf8(UtfUtf8Bytes(text.c_str(), UTF_KEEP_BYTES) + 1, 0);
  utf8.resize(UtfToUtf8(utf8.data(), text.c_str(), (uint32_t)utf8.size(), UTF_KEEP_BYTES));
  std::string out;
  for (char ch : utf8) {
    if (ch == '%' || ch == '\t' || ch == '\r' || ch == '\n') {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", (unsigned char)ch);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// Reverses Escape, and accepts other two-digit hex codes as well. On failure *text is left
// untouched.
static bool Unescape(const std::string &field, std::u16string *text) {
  std::string utf8;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      utf8 += field[i];
      continue;
    }
    // Both digits must lie inside the field: in "%2" the index 0 + 2 equals the size, so it is
    // refused.
    if (i + 2 >= field.size())
      return false;
    char hex[3] = {field[i + 1], field[i + 2], 0};
    char *end;
    unsigned long value = strtoul(hex, &end, 16);
    // strtoul alone would accept a leading space or sign, as in "%+9", so the first character is
    // checked to be a digit. A bad second one shows up as text left at end.
    if (*end || !isxdigit((unsigned char)hex[0]))
      return false;
    utf8 += (char)value;
    i += 2;
  }
  // UTF-16 needs no more units than UTF-8 has bytes, so the byte count plus a terminator is
  // enough.
  std::vector<char16_t> wide(utf8.size() + 1);
  wide.resize(UtfToUtf16(wide.data(), utf8.c_str(), (uint32_t)wide.size(), UTF_KEEP_BYTES));
  text->assign(wide.begin(), wide.end());
  return true;
}

// kind is set at the very end, so an early return yields a record that Save writes back from raw.
static Record ParseLine(const std::string &line) {
  Record rec = {0, {}, {}, {}, 0, line};
  std::vector<std::string> fields;
  size_t at = 0;
  // Empty fields count: a string line ending in a tab still has four fields, the last being an
  // empty text.
  for (;;) {
    size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos)
      break;
    at = tab + 1;
  }
  if (fields[0].size() != 1)
    return rec;
  char kind = fields[0][0];
  size_t want = kind == 'K' ? 2 : kind == 'S' || kind == 'D' ? 4 : 0;
  if (!want || fields.size() != want || !Unescape(fields[1], &rec.key) || rec.key.empty())
    return rec;
  if (kind != 'K') {
    if (!Unescape(fields[2], &rec.name))
      return rec;
    if (kind == 'S') {
      if (!Unescape(fields[3], &rec.text))
        return rec;
    } else {
      const std::string &n = fields[3];
      char *end;
      // strtoull sets errno only on overflow, so an older value has to be cleared first.
      errno = 0;
      unsigned long long value = strtoull(n.c_str(), &end, 10);
      // The digit test refuses the spaces and signs strtoull would take. 4294967295 is the largest
      // number accepted; 4294967296 leaves the line raw.
      if (n.empty() || *end || n[0] < '0' || n[0] > '9' || errno || value > 0xFFFFFFFFull)
        return rec;
      rec.number = (uint32_t)value;
    }
  }
  rec.kind = kind;
  return rec;
}

// An absent store is an empty one.
static bool Load(uint32_t root, Store *store) {
  store->records.clear();
  std::string folder;
  if (!StoreFolder(root, &folder))
    return false;
  std::string path = folder + "/registry";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Other errors, such as a lack of permission, are failures. Treating them as an empty store
  // would let the next save replace the real content.
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR;
  std::string text;
  char buffer[8192];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) != 0) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    text.append(buffer, (size_t)got);
  }
  close(fd);
  size_t at = 0;
  bool reported = false;
  while (at < text.size()) {
    // The last line may lack its newline; the text then runs to the end.
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // The heading written by Save is skipped here, so it does not pile up from one save to the
    // next.
    if (line.empty() || line[0] == '#')
      continue;
    store->records.push_back(ParseLine(line));
    // One message per load, however many such lines there are.
    if (!store->records.back().kind && !reported) {
      LogMsgA(2, "%s: a line that is no key or value is kept as it is", path.c_str());
      reported = true;
    }
  }
  return true;
}

// Holds the store's lock while a change is read, made and written.
class StoreLock {
public:
  // On any failure m_fd stays or becomes -1, so Held must be checked before the store is loaded
  // and saved.
  explicit StoreLock(uint32_t root) : m_root(root) {
    if (!StoreFolder(root, &m_folder))
      return;
    // The user's store is the user's alone; the machine's is readable by all.
    mode_t dirMode = root == ROOT_CURRENT_USER ? 0700 : 0755;
    // Creates the folder level by level: for /a/b it makes /a at i = 2 and /a/b at i = 4. Levels
    // that exist are fine.
    for (size_t i = 1; i <= m_folder.size(); ++i) {
      if (i < m_folder.size() && m_folder[i] != '/')
        continue;
      std::string part = m_folder.substr(0, i);
      if (mkdir(part.c_str(), dirMode) && errno != EEXIST)
        return;
    }
    // The lock has a file of its own because Save replaces the registry file by renaming. A lock
    // on that one would stay with the old file, and the next writer would lock the new one beside
    // it.
    m_fd = open((m_folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                root == ROOT_CURRENT_USER ? 0600 : 0644);
    // Waits until another holder is done. Closing the descriptor in the destructor releases the
    // lock.
    if (m_fd >= 0 && flock(m_fd, LOCK_EX)) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~StoreLock() {
    if (m_fd >= 0)
      close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

  // The whole store to a new file renamed over the old one, so that a
  // reader sees either store whole and a failed write loses nothing.
  bool Save(const Store &store) {
    std::string text = "# Quorlith registry: K key, S key name text, D key name number\n";
    for (const Record &rec : store.records) {
      if (!rec.kind) {
        text += rec.raw;
      } else {
        text += rec.kind;
        text += '\t';
        text += Escape(rec.key);
        if (rec.kind != 'K') {
          text += '\t';
          text += Escape(rec.name);
          text += '\t';
          text += rec.kind == 'S' ? Escape(rec.text) : std::to_string(rec.number);
        }
      }
      text += '\n';
    }
    std::string path = m_folder + "/registry";
    // In the same folder, so that the rename stays within one file system. The fixed name can be
    // shared by writers because the lock admits one at a time, and O_TRUNC clears what an
    // interrupted save left.
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  m_root == ROOT_CURRENT_USER ? 0600 : 0644);
    if (fd < 0)
      return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
      ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR)
        continue;
      // A write may take just part of the data, so the loop goes on from done. A result of zero
      // counts as failure, or the loop could run forever.
      ok = wrote > 0;
      done += ok ? (size_t)wrote : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && !fsync(fd);
    // close comes first in the expression so that it runs even when an earlier step failed.
    ok = !close(fd) && ok;
    if (ok && rename(temp.c_str(), path.c_str()))
      ok = false;
    if (!ok) {
      LogMsgA(2, "%s: the registry could not be written: %s", path.c_str(), strerror(errno));
      unlink(temp.c_str());
    }
    return ok;
  }

private:
  uint32_t m_root;
  std::string m_folder;
  int m_fd = -1;
};

// ---- Look-ups -----------------------------------------------------------------

static bool KeyExists(const Store &store, const std::u16string &key) {
  // The empty path is the root, which needs no record.
  if (key.empty())
    return true;
  // A key needs no 'K' line of its own: a value in it or a key below it is enough. With just a
  // value stored in A\B, both A and A\B exist.
  for (const Record &rec : store.records)
    if (rec.kind && (SameName(rec.key, key) || IsBelow(rec.key, key)))
      return true;
  return false;
}

// The result points into the store's vector, so it is good only until records are added or the
// store goes away.
static Record *FindValue(Store *store, const std::u16string &key, const char16_t *name) {
  std::u16string n = name;
  for (Record &rec : store->records)
    if ((rec.kind == 'S' || rec.kind == 'D') && SameName(rec.key, key) && SameName(rec.name, n))
      return &rec;
  return nullptr;
}

// The handle is allocated here and has to be given back through OsRegClose.
static HKEY NewKey(HKEY root, const char16_t *keyName, uint32_t access) {
  return new OsRegKeyRec{root->root, false, access, JoinKey(root->path, keyName)};
}

// ---- Interface --------------------------------------------------------------

HKEY OsRegOpenKey(HKEY root, const char16_t *keyName, uint32_t access) {
  ASSERT_MSG(root, "key");
  ASSERT_MSG(keyName, "keyName");
  Store store;
  std::u16string path = JoinKey(root->path, keyName);
  // A null result means either that the key is absent or that the store could not be read.
  if (!Load(root->root, &store) || !KeyExists(store, path))
    return nullptr;
  return NewKey(root, keyName, access);
}

HKEY OsRegCreateKey(HKEY root, const char16_t *keyName, uint32_t access) {
  ASSERT_MSG(root, "key");
  ASSERT_MSG(keyName, "keyName");
  std::u16string path = JoinKey(root->path, keyName);
  // Taken before the load, so that two processes creating keys cannot both start from the same old
  // content and lose one of the changes.
  StoreLock lock(root->root);
  Store store;
  if (!lock.Held() || !Load(root->root, &store))
    return nullptr;
  // A root or an existing key is opened without writing. One record covers a whole new path, since
  // KeyExists derives the parents from it.
  if (!path.empty() && !KeyExists(store, path)) {
    store.records.push_back(Record{'K', path, {}, {}, 0, {}});
    if (!lock.Save(store))
      return nullptr;
  }
  return NewKey(root, keyName, access);
}

void OsRegClose(HKEY key) {
  if (key && !key->isRoot)
    delete key;
}

uint32_t OsRegDeleteKey(HKEY root, const char16_t *keyName) {
  if (!root)
    return OS_REG_NOT_FOUND;
  ASSERT_MSG(keyName, "keyName");
  std::u16string path = JoinKey(root->path, keyName);
  // The roots themselves cannot be deleted.
  if (path.empty())
    return OS_REG_ACCESS_DENIED;
  StoreLock lock(root->root);
  Store store;
  if (!lock.Held() || !Load(root->root, &store))
    return OS_REG_ACCESS_DENIED;
  if (!KeyExists(store, path))
    return OS_REG_NOT_FOUND;
  std::vector<Record> kept;
  // Works on a copy: finding a subkey returns before anything is saved. The key's own record and
  // its values are left out of the copy, while unreadable lines stay.
  for (Record &rec : store.records) {
    if (rec.kind && IsBelow(rec.key, path))
      return OS_REG_ACCESS_DENIED;  // subkeys go first
    if (!rec.kind || !SameName(rec.key, path))
      kept.push_back(rec);
  }
  store.records.swap(kept);
  return lock.Save(store) ? OS_REG_SUCCESS : OS_REG_ACCESS_DENIED;
}

void OsRegDeleteValue(HKEY key, const char16_t *valueName) {
  if (!key)
    return;
  ASSERT_MSG(valueName, "valueName");
  StoreLock lock(key->root);
  Store store;
  if (!lock.Held() || !Load(key->root, &store))
    return;
  Record *rec = FindValue(&store, key->path, valueName);
  if (!rec)
    return;
  // The key stays when this was its last value.
  rec->kind = 'K';
  rec->name.clear();
  rec->text.clear();
  lock.Save(store);
}

void OsRegReadString(HKEY key, const char16_t *valueName, uint32_t chars, char16_t *dst) {
  ASSERT_MSG(valueName, "valueName");
  ASSERT_MSG(dst, "string");
  ASSERT_MSG(chars, "chars");
  // Cleared first, so a null key, a failed load, a missing value or one of number kind all give an
  // empty string.
  dst[0] = 0;
  Store store;
  if (!key || !Load(key->root, &store))
    return;
  const Record *rec = FindValue(&store, key->path, valueName);
  if (rec && rec->kind == 'S')
    StrCopy(dst, rec->text.c_str(), chars);
}

// The return value tells a stored 0 from a missing value; *out is 0 in both cases. A string is not
// converted to a number.
bool OsRegReadDword(HKEY key, const char16_t *valueName, uint32_t *out) {
  ASSERT_MSG(valueName, "valueName");
  ASSERT_MSG(out, "result");
  *out = 0;
  Store store;
  if (!key || !Load(key->root, &store))
    return false;
  const Record *rec = FindValue(&store, key->path, valueName);
  if (!rec || rec->kind != 'D')
    return false;
  *out = rec->number;
  return true;
}

static bool WriteValue(HKEY key, const char16_t *valueName, const Record &value) {
  if (!key || !(key->access & KEY_SET_VALUE))
    return false;
  StoreLock lock(key->root);
  Store store;
  // The key may have been deleted since the handle was opened. Checking again under the lock keeps
  // a write from bringing it back.
  if (!lock.Held() || !Load(key->root, &store) || !KeyExists(store, key->path))
    return false;
  if (key->path.empty())
    return false;  // a root holds no values of its own here
  Record *rec = FindValue(&store, key->path, valueName);
  // The whole record is replaced, so a value may change from string to number, and it keeps its
  // place in the file.
  if (rec)
    *rec = value;
  else
    store.records.push_back(value);
  return lock.Save(store);
}

bool OsRegWriteString(HKEY key, const char16_t *valueName, const char16_t *string) {
  ASSERT_MSG(valueName, "valueName");
  ASSERT_MSG(string, "string");
  // key is tested here as well because building the record reads key->path before WriteValue could
  // refuse a null.
  return key && WriteValue(key, valueName, Record{'S', key->path, valueName, string, 0, {}});
}

bool OsRegWriteDword(HKEY key, const char16_t *valueName, uint32_t value) {
  ASSERT_MSG(valueName, "valueName");
  return key && WriteValue(key, valueName, Record{'D', key->path, valueName, {}, value, {}});
}

void OsRegReadProgramString(const char16_t *programName, const char16_t *valueName,
                            char16_t *dst, uint32_t chars) {
  ASSERT_MSG(programName, "programName");
  ASSERT_MSG(valueName, "valueName");
  ASSERT_MSG(dst, "dest");
  ASSERT_MSG(chars, "chars");
  dst[0] = 0;
  std::u16string path = std::u16string(u"Software\\") + programName;
  HKEY key = OsRegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ);
  // The choice is made by key, not by value: once the machine's key exists, the user's is not
  // consulted, even if the value is missing there.
  if (!key)
    key = OsRegOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ);
  if (!key)
    return;
  OsRegReadString(key, valueName, chars, dst);
  OsRegClose(key);
}
