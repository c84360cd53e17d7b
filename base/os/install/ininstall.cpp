/*
 * Installs, repairs and uninstalls the program through a list of actions that can each be applied
 * or removed. BuildActions makes the list; InstallRun applies it in order and ends with
 * OsPatchApply, while InstallUninstall builds it afresh from the recorded path and only removes.
 * Many actions come in an all-users and a current-user copy, and Skipped picks between them from a
 * small state that InstallRun works out as it goes and InstallUninstall takes from where the path
 * was found. InstallInitialize has to run before anything that uses the registry key, which also
 * holds the path, territory and chapter values read and written here.
 */
#include "base/os/install/ininstall.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/infolder.h"
#include "base/os/install/ininstall_internal.h"
#include "base/os/osreg.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/os/osreplace.h"
#include "base/os/oswindow.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "platform/win/win.h"

// The key used under both registry roots. It is empty until InstallInitialize has run, which is
// how CheckInitialized and the guard against a second initialization can tell.
static char16_t s_registryFolder[MAX_PATH];
static uint8_t s_gameGuid[16];
// Never null: InstallSetOwnerProc puts OsWindowGetCurrent back when it is given null, so
// ShowMessage can call it unchecked.
static std::atomic<InstallOwnerProc> s_owner{OsWindowGetCurrent};

// The two low bits say whose copy an action makes. The same values serve as the state in
// InstallRun and as the root from ReadInstallString, so they must stay 1 and 2. An action with
// neither bit belongs to both kinds of installation.
enum : uint32_t {
  SCOPE_ALL_USERS = 1,
  SCOPE_CURRENT_USER = 2,
  // Once the scope is chosen, a failure of such an action does not stop the installation.
  SCOPE_OPTIONAL = 4,
  SCOPE_NOTIFY = 8,  // the desktop notices new files itself: kept for the record only
};

// ---- Actions ----------------------------------------------------------------

namespace {

// One step of an installation. Apply returns false on failure, and InstallRun decides from m_scope
// whether to go on. InstallUninstall calls Remove on a freshly built list, so Remove must also
// work on an action whose Apply never ran.
class CInstallAction {
public:
  explicit CInstallAction(uint32_t scope) : m_scope(scope) {}
  virtual ~CInstallAction() {}
  virtual bool Apply() = 0;
  virtual void Remove() = 0;
  uint32_t m_scope;
};

class CFolderAction : public CInstallAction {
public:
  CFolderAction(uint32_t scope, const std::u16string &path, bool removes)
      : CInstallAction(scope), m_path(path), m_removes(removes) {}
  // PathCreateDirectory returns 0 on success, hence the negation.
  bool Apply() override { return !PathCreateDirectory(m_path.c_str(), PATH_CREATE_ALL); }
  void Remove() override {
    if (m_removes)
      PathRemoveDirectory(m_path.c_str(), PATH_REMOVE_PARENTS);
  }
  std::u16string m_path;
  // True for the program's own folder; the menu and desktop folders are built with false, and
  // Remove leaves them alone.
  bool m_removes;
};

class CProgramFileAction : public CInstallAction {
public:
  CProgramFileAction(const std::u16string &path, const void *bytes, uint32_t count)
      : CInstallAction(0), m_path(path), m_bytes(bytes), m_count(count) {}
  // Without bytes (a repair) the file stays as it is: writing nothing would
  // leave an empty program to start.
  bool Apply() override {
    if (!m_count)
      return true;
    // What an install killed while writing left beside the program.
    char native[NATIVE_PATH_BYTES];
    if (PathToNative(native, m_path.c_str(), sizeof(native)))
      OsReplaceRemoveStale(native);
    if (OsPatch(m_path.c_str(), m_bytes, m_count, 0))
      return true;
    // With the path forgotten, a later Remove deletes nothing: a file already at the destination
    // was not put there by this action.
    m_path.clear();
    return false;
  }
  // A running program's file can go at once here; the process keeps its
  // image until it ends.
  void Remove() override {
    if (!m_path.empty())
      PathDeleteFile(m_path.c_str());
  }
  std::u16string m_path;
  // Borrowed from InstallRun's caller and never freed here, so the buffer must stay valid as long
  // as the action may be applied.
  const void *m_bytes;
  uint32_t m_count;
};

// A desktop entry (the stand-in for shell links and internet shortcuts).
class CDesktopEntryAction : public CInstallAction {
public:
  CDesktopEntryAction(uint32_t scope, const std::u16string &path, const std::string &text)
      : CInstallAction(scope), m_path(path), m_text(text) {}
  bool Apply() override {
    char native[NATIVE_PATH_BYTES];
    if (!PathToNative(native, m_path.c_str(), sizeof(native)))
      return false;
    // Replaced whole, as the program is: a kill while writing leaves the
    // old entry or the new one, never a cut-short one.
    OsReplaceRemoveStale(native);
    // Mode 0644 lets other users read the entry, which the all-users copy needs.
    return OsReplaceFileNative(native, m_text.data(), (uint32_t)m_text.size(), 0644);
  }
  void Remove() override { PathDeleteFile(m_path.c_str()); }
  std::u16string m_path;
  std::string m_text;
};

class CRegistryAction : public CInstallAction {
public:
  CRegistryAction(uint32_t scope, HKEY root, const std::u16string &key, const char16_t *name,
                  const std::u16string &text, bool isNumber, uint32_t number)
      : CInstallAction(scope), m_root(root), m_keyPath(key), m_hasName(name != nullptr),
        m_name(name ? name : u""), m_text(text), m_isNumber(isNumber), m_number(number) {}
  ~CRegistryAction() override { OsRegClose(m_key); }
  bool Apply() override {
    m_key = OsRegCreateKey(m_root, m_keyPath.c_str(), KEY_ALL_ACCESS);
    if (!m_key)
      return false;
    // An action without a name stands for the key alone. m_hasName keeps that apart from an empty
    // name, which would mean the key's default value.
    if (!m_hasName)
      return true;
    return m_isNumber ? OsRegWriteDword(m_key, m_name.c_str(), m_number)
                      : OsRegWriteString(m_key, m_name.c_str(), m_text.c_str());
  }
  void Remove() override {
    // Only Apply sets m_key, so on an uninstall this is passed over and the value goes with its
    // key below.
    if (m_key && m_hasName)
      OsRegDeleteValue(m_key, m_name.c_str());
    OsRegDeleteKey(m_root, m_keyPath.c_str());
  }
  HKEY m_root;
  HKEY m_key = nullptr;
  std::u16string m_keyPath;
  bool m_hasName;
  std::u16string m_name, m_text;
  bool m_isNumber;
  uint32_t m_number;
};

// Stands for files the program makes itself, so there is nothing to apply. The pattern is searched
// when Remove runs, not when the list is built, and so covers the files that exist by then.
class CFileDeletionAction : public CInstallAction {
public:
  explicit CFileDeletionAction(const std::u16string &pattern)
      : CInstallAction(0), m_pattern(pattern) {}
  bool Apply() override { return true; }
  void Remove() override {
    TArray<PathFindFilesEntry> found;
    PathFindFiles(&found, m_pattern.c_str(), PATH_FIND_FILES);
    for (uint32_t i = 0; i < found.Count(); ++i)
      PathDeleteFile(found[i].path);
  }
  std::u16string m_pattern;
};

typedef std::vector<CInstallAction *> ActionList;

}  // namespace

// ---- Desktop entries ----------------------------------------------------------

static std::string Utf8(const std::u16string &text) {
  // Sized for the whole text and a terminator, then cut to the length the conversion reports.
  std::string out(UtfUtf8Bytes(text.c_str()) + 1, 0);
  out.resize(UtfToUtf8(out.data(), text.c_str(), (uint32_t)out.size()));
  return out;
}

static std::string Native(const std::u16string &path) {
  char native[NATIVE_PATH_BYTES];
  return PathToNative(native, path.c_str(), sizeof(native)) ? native : "";
}

// A value of an entry: one line, backslashes escaped.
static std::string EntryValue(const std::string &text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\')
      out += "\\\\";
    else if (ch == '\n')
      out += "\\n";
    else if (ch != '\r')
      out += ch;
  }
  return out;
}

static std::string ApplicationEntry(const std::u16string &name, const std::u16string &program) {
  // Exec quotes the program as one word and doubles "%" for the launcher.
  std::string quoted = "\"";
  // Escaping happens twice: here for the quoted word, then in EntryValue for the entry file. A
  // program at /opt/a$b/100% becomes "/opt/a\$b/100%%" here and "/opt/a\\$b/100%%" in the Exec
  // line.
  for (char ch : Native(program)) {
    if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
      quoted += '\\';
    if (ch == '%')
      quoted += '%';
    quoted += ch;
  }
  quoted += '"';
  char16_t folder[MAX_PATH];
  PathRemoveFileName(folder, program.c_str(), MAX_PATH);
  return "[Desktop Entry]\nType=Application\nName=" + EntryValue(Utf8(name)) +
         "\nExec=" + EntryValue(quoted) + "\nPath=" + EntryValue(Native(folder)) +
         "\nTerminal=false\n";
}

static std::string LinkEntry(const char *name, const char *address) {
  return std::string("[Desktop Entry]\nType=Link\nName=") + EntryValue(name) +
         "\nURL=" + EntryValue(address) + "\n";
}

// Adds a separator only when folder does not already end in one; an empty folder gives the bare
// name, not a path from the root.
static std::u16string Join(const std::u16string &folder, const std::u16string &name) {
  std::u16string path = folder;
  if (!path.empty() && !IsSlash(path.back()))
    path += u'\\';
  return path + name;
}

static std::u16string Wide(const char *text) {
  std::u16string out(UtfUtf16Units(text) + 1, 0);
  out.resize(UtfToUtf16(out.data(), text, (uint32_t)out.size()));
  return out;
}

// ---- Special folders ----------------------------------------------------------

static std::string EnvFolder(const char *variable, const char *homeRelative) {
  const char *value = getenv(variable);
  // Only an absolute value counts. With XDG_DATA_HOME=data and HOME=/home/u the result is
  // /home/u/.local/share; without a usable HOME either, it is empty, which the caller takes as no
  // folder.
  if (value && value[0] == '/')
    return value;
  const char *home = getenv("HOME");
  if (!home || home[0] != '/' || !homeRelative)
    return "";
  return std::string(home) + homeRelative;
}

// Maps a Windows folder number to its desktop counterpart, mostly through the XDG variables.
// Whenever it returns false, dst is an empty string. With CSIDL_FLAG_CREATE the folder is also
// created, and a failure to create it counts as having no folder.
bool InstallGetFolderPath(uint32_t csidl, uint32_t chars, char16_t *dst) {
  ASSERT(dst);
  ASSERT(chars);
  dst[0] = 0;
  std::string native;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PROGRAMS:
      native = EnvFolder("XDG_DATA_HOME", "/.local/share");
      if (!native.empty())
        native += "/applications";
      break;
    case CSIDL_COMMON_PROGRAMS: {
      // Only the first entry of the list is used: /usr/share:/opt/share gives
      // /usr/share/applications. An unset, empty or relative first entry falls back to
      // /usr/local/share.
      const char *dirs = getenv("XDG_DATA_DIRS");
      std::string first = dirs && dirs[0] ? std::string(dirs).substr(0, strcspn(dirs, ":")) : "";
      native = (first.size() && first[0] == '/' ? first : "/usr/local/share") + "/applications";
      break;
    }
    case CSIDL_DESKTOPDIRECTORY:
      native = EnvFolder("XDG_DESKTOP_DIR", "/Desktop");
      break;
    case CSIDL_PERSONAL:
      PathGetPersonalDir(dst, chars);
      break;
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_PROGRAM_FILES:
      native = EnvFolder("XDG_DATA_HOME", "/.local/share");
      break;
    default:
      // No machine-wide desktop or application data folder here.
      return false;
  }
  // native is still empty for CSIDL_PERSONAL, which has written dst directly.
  if (!native.empty() && !PathFromNative(dst, native.c_str(), chars))
    dst[0] = 0;
  if (!dst[0])
    return false;
  if ((csidl & CSIDL_FLAG_CREATE) && PathCreateDirectory(dst, PATH_CREATE_ALL)) {
    dst[0] = 0;
    return false;
  }
  return true;
}

// ---- The action list ----------------------------------------------------------

static void BuildActions(ActionList *list, const char16_t *programPath,
                         const char16_t *destination, const void *bytes, uint32_t count) {
  char16_t programDir[MAX_PATH], running[MAX_PATH];
  PathRemoveFileName(programDir, programPath, MAX_PATH);
  PathGetProgramPath(running, MAX_PATH);
  std::u16string key = s_registryFolder;
  std::u16string product = ProductGetName();

  list->push_back(new CFolderAction(0, programDir, true));
  // The bytes go to destination, but the registry and the menu entries below name programPath; the
  // two differ while the running program is being replaced.
  list->push_back(new CProgramFileAction(destination, bytes, count));
  // The local machine must come first. Once an action of one scope succeeds, InstallRun skips the
  // other scope, so with the order reversed an all-users installation would never be tried.
  struct {
    HKEY root;
    uint32_t scope;
  } roots[] = {{HKEY_LOCAL_MACHINE, SCOPE_ALL_USERS}, {HKEY_CURRENT_USER, SCOPE_CURRENT_USER}};
  // The first actions with a scope, so they settle it. If the machine key can be created, the
  // state becomes 1 and the user's copies are skipped; if not, it becomes 2 and the user's key is
  // tried next.
  for (auto &r : roots)
    list->push_back(new CRegistryAction(r.scope, r.root, key, nullptr, u"", false, 0));
  for (auto &r : roots)
    list->push_back(new CRegistryAction(r.scope, r.root, key, u"Path", programPath, false, 0));
  for (auto &r : roots)
    list->push_back(new CRegistryAction(r.scope, r.root, key, u"Src", running, false, 0));
  // The game catalogue and media center have no counterpart here.

  struct {
    uint32_t csidl;
    // Sums of the SCOPE_ bits: 5 is all users and optional, 6 current user and optional, and 13
    // and 14 are the same with SCOPE_NOTIFY added.
    uint32_t scope;
    bool productFolder;
  } folders[] = {
      {CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, 5, true},
      {CSIDL_PROGRAMS | CSIDL_FLAG_CREATE, 6, true},
      {CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, 13, false},
      {CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, 14, false},
  };
  for (auto &f : folders) {
    char16_t found[MAX_PATH];
    // A folder that does not exist here or cannot be created adds no actions. That is the case for
    // the common desktop, so an all-users installation gets menu entries but none on the desktop.
    // Since these rows ask for creation, building the list already touches the disk.
    if (!InstallGetFolderPath(f.csidl, MAX_PATH, found))
      continue;
    std::u16string folder = found;
    if (f.productFolder)
      folder = Join(folder, product);
    list->push_back(new CFolderAction(f.scope, folder, false));
    list->push_back(new CDesktopEntryAction(f.scope, Join(folder, product + u".desktop"),
                                            ApplicationEntry(product, programPath)));
    if (f.productFolder) {
      // Names and addresses sit at consecutive string indexes, so i pairs each site's name with
      // its address.
      for (uint32_t i = 0; i < 2; ++i) {
        const char *name = InStrGet(INSTR_WEB_SITE + i);
        list->push_back(new CDesktopEntryAction(
            f.scope, Join(folder, Wide(name) + u".desktop"),
            LinkEntry(name, InStrGet(INSTR_WEB_ADDRESS + i))));
      }
    }
  }
  // No control-panel uninstall entry: the menu entries are the record.

  if (!count) {
    // A count of 0 means a repair or an uninstall. For a program Yv.exe these actions cover
    // Yv.dat, Yv.tmp and each .log file in its folder; .tmp is also the name InstallRun writes to
    // when the program replaces itself.
    char16_t name[MAX_PATH];
    PathSetExtension(name, programPath, u".dat", MAX_PATH);
    list->push_back(new CFileDeletionAction(name));
    PathSetExtension(name, programPath, u".tmp", MAX_PATH);
    list->push_back(new CFileDeletionAction(name));
    list->push_back(new CFileDeletionAction(Join(programDir, u"*.log")));
  }
}

// The list owns its actions through plain pointers, so whoever calls BuildActions must end with
// this. It also closes the registry keys the actions hold open.
static void DestroyActions(ActionList *list) {
  for (CInstallAction *action : *list)
    delete action;
  list->clear();
}

// State bit 0: all-users copies chosen; bit 1: current-user copies only.
static bool Skipped(const CInstallAction *action, uint32_t state) {
  // Drops the optional and notify bits: 13 & 3 is 1 and 14 & 3 is 2. A scope of 0 matches neither
  // test below, so such an action is never skipped.
  uint32_t scope = action->m_scope & 3;
  return (scope == SCOPE_CURRENT_USER && (state & 1)) || (scope == SCOPE_ALL_USERS && (state & 2));
}

// ---- Interface --------------------------------------------------------------

static void CheckInitialized() {
  ASSERT_MSG(s_registryFolder[0], "s_registryFolder[0]");
}

// Fits InstallGetPath to the folder dialog's hook, which wants false rather than an empty path
// when nothing is recorded.
static bool RecordedProgram(uint32_t chars, char16_t *dst) {
  InstallGetPath(chars, dst);
  return dst[0] != 0;
}

// Call once, before the functions here that use the registry key; a second call trips the first
// assertion.
void InstallInitialize(const char *const strings[INSTALL_STRING_COUNT], const uint8_t guid[16]) {
  ASSERT_MSG(!s_registryFolder[0], "!s_registryFolder[0]");
  ASSERT(strings);
  ASSERT(guid);
  InStrInitialize(strings);
  memcpy(s_gameGuid, guid, sizeof(s_gameGuid));
  StrPrintf(s_registryFolder, MAX_PATH, u"Software\\Quorlith\\%s", ProductGetName());
  // The folder dialog speaks the player's language from now on and proposes
  // the recorded installation's folder.
  static const InstallFolderHooks FOLDER_HOOKS = {InStrGet, RecordedProgram};
  // FOLDER_HOOKS is static, so the pointer stays valid after this function returns.
  InstallFolderSetHooks(&FOLDER_HOOKS);
}

// Returns the previous procedure, so a caller can put it back later.
InstallOwnerProc InstallSetOwnerProc(InstallOwnerProc proc) {
  return s_owner.exchange(proc ? proc : OsWindowGetCurrent);
}

static void ShowMessage(uint32_t textIndex, uint32_t type) {
  char16_t text[1024], title[256];
  InStrGetWide(textIndex, 1024, text);
  InStrGetWide(INSTR_PRODUCT_NAME, 256, title);
  WinMessageBox(s_owner.load()(), text, title, type);
}

// The value under the current user first; *root 2 when found there, 1
// under the local machine, 0 when in neither.
static void ReadInstallString(const char16_t *name, char16_t *dst, uint32_t chars,
                              uint32_t *root) {
  dst[0] = 0;
  *root = 0;
  // The order lets a user's own installation win over a machine-wide one.
  HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  for (uint32_t i = 0; i < 2 && !dst[0]; ++i) {
    HKEY key = OsRegOpenKey(roots[i], s_registryFolder, KEY_READ);
    if (!key)
      continue;
    OsRegReadString(key, name, chars, dst);
    OsRegClose(key);
    // An empty value counts as missing, and the search goes on. 2 - i gives 2 for the current user
    // and 1 for the local machine, the same numbers Skipped expects as its state.
    if (dst[0])
      *root = 2 - i;
  }
}

void InstallGetPath(uint32_t chars, char16_t *dst) {
  CheckInitialized();
  uint32_t root;
  ReadInstallString(u"Path", dst, chars, &root);
}

void InstallGetCd(char16_t *dst, uint32_t chars) {
  CheckInitialized();
  uint32_t root;
  ReadInstallString(u"CD", dst, chars, &root);
}

// Returns -1 when neither root holds a value. Unlike the strings, a number has no empty form, so
// the success of the read decides, and a stored 0 is returned as it is.
int32_t InstallGetTerritory() {
  CheckInitialized();
  HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  for (HKEY root : roots) {
    HKEY key = OsRegOpenKey(root, s_registryFolder, KEY_READ);
    uint32_t value;
    bool found = key && OsRegReadDword(key, u"Territory", &value);
    OsRegClose(key);
    if (found)
      return (int32_t)value;
  }
  return -1;
}

// Writes beside "Path" under each root that holds it.
static void WriteBesidePath(const char16_t *name, const char16_t *text, uint32_t number) {
  HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (HKEY root : roots) {
    // A root that cannot be opened with full access is passed over in silence; the callers have no
    // result to report it with.
    HKEY key = OsRegOpenKey(root, s_registryFolder, KEY_ALL_ACCESS);
    char16_t path[MAX_PATH];
    if (key)
      OsRegReadString(key, u"Path", MAX_PATH, path);
    if (key && path[0]) {
      // A null text selects the number; with a text the number is ignored.
      if (text)
        OsRegWriteString(key, name, text);
      else
        OsRegWriteDword(key, name, number);
    }
    OsRegClose(key);
  }
}

void InstallSetTerritory(uint32_t value) {
  CheckInitialized();
  WriteBesidePath(u"Territory", nullptr, value);
}

// Each chapter has a value of its own holding the string 1, so number 3 sets "Chapter 3" and
// leaves the others as they are.
void InstallSetChapter(uint32_t number) {
  CheckInitialized();
  char16_t name[32];
  StrPrintf(name, 32, u"%s %d", u"Chapter", (int)number);
  WriteBesidePath(name, u"1", 0);
}

void InstallGetUserDataPath(char16_t *dst, uint32_t chars) {
  ASSERT_MSG(dst, "userDataPath");
  ASSERT_MSG(chars, "chars");
  CheckInitialized();
  char16_t personal[MAX_PATH];
  PathGetPersonalDir(personal, MAX_PATH);
  StrCopy(dst, Join(personal, IInStrGetLocalizedGameName()).c_str(), chars);
}

// Returns false when a required action fails, and OsPatchApply is then not reached. With a count
// of 0 it repairs: the program file stays as it is, while the registry values and desktop entries
// are written again.
bool InstallRun(const void *bytes, uint32_t count, const char16_t *programPath, bool image) {
  CheckInitialized();
  ASSERT(programPath);
  char16_t running[MAX_PATH], destination[MAX_PATH];
  PathGetProgramPath(running, MAX_PATH);
  // StrCmpI gives 0 for equal paths. When the program is installing over itself, the new bytes go
  // beside it under .tmp instead of onto the running file.
  if (!StrCmpI(programPath, running))
    PathSetExtension(destination, programPath, u".tmp", MAX_PATH);
  else
    StrCopy(destination, programPath, MAX_PATH);

  ActionList list;
  BuildActions(&list, programPath, destination, bytes, count);
  // 0 while the scope is open, 1 once it is all users, 2 once it is the current user only. Actions
  // without a scope leave it unchanged.
  uint32_t state = 0;
  size_t stop = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    CInstallAction *action = list[i];
    if (Skipped(action, state))
      continue;
    uint32_t scope = action->m_scope & 3;
    if (action->Apply()) {
      state |= scope;
      continue;
    }
    // A failure is final when the action has no scope or its scope is already the chosen one. If
    // the machine key fails at state 0, the state only turns to 2; if the user's key then fails
    // too, 2 & 2 is set and the installation stops.
    if (!scope || (state & scope)) {
      if (action->m_scope & SCOPE_OPTIONAL)
        continue;
      stop = i;
      break;
    }
    // The first all-users failure turns the installation to this user only.
    state |= scope == SCOPE_ALL_USERS ? 2 : 1;
  }
  bool completed = stop == list.size();
  for (size_t i = stop; i < list.size(); ++i)
    if (!Skipped(list[i], state))
      list[i]->Remove();
  DestroyActions(&list);
  if (!completed)
    return false;
  // Gets destination, not programPath, so it works on the .tmp file when the program replaces
  // itself. The actions are destroyed by now and their registry keys closed.
  OsPatchApply(bytes, count, destination, image);
  return true;
}

// Works from the recorded path alone, so it returns without a message when nothing is recorded or
// the path cannot be made full. The path has to be read before the actions run, because they
// delete the key that holds it.
void InstallUninstall() {
  CheckInitialized();
  char16_t path[MAX_PATH], full[MAX_PATH];
  uint32_t root;
  ReadInstallString(u"Path", path, MAX_PATH, &root);
  if (!path[0] || !PathFromString(full, path, MAX_PATH))
    return;
  ActionList list;
  // Nothing is written here, so full serves as both program and destination; the count of 0 brings
  // in the deletion of data, temporary and log files.
  BuildActions(&list, full, full, nullptr, 0);
  // root is the state: a path found under the current user (2) leaves the all-users copies alone,
  // and one found under the local machine (1) leaves the user's.
  for (CInstallAction *action : list)
    if (!Skipped(action, root))
      action->Remove();
  DestroyActions(&list);
  // What the program left in its folder is gone now: the folder goes too.
  char16_t folder[MAX_PATH];
  PathRemoveFileName(folder, full, MAX_PATH);
  PathRemoveDirectory(folder, PATH_REMOVE_PARENTS);
  // Both roots are cleared, including the one whose actions were skipped above, so that
  // InstallGetPath does not find an old record there.
  OsRegDeleteKey(HKEY_LOCAL_MACHINE, s_registryFolder);
  OsRegDeleteKey(HKEY_CURRENT_USER, s_registryFolder);
  ShowMessage(INSTR_UNINSTALLED, MB_OK);
}

// Asks whether the running program's folder can be written, not who the user is. A folder that is
// unknown or has no native form counts as not writable.
bool InstallCheckAdmin() {
  CheckInitialized();
  char16_t folder[MAX_PATH];
  PathGetProgramDir(folder, MAX_PATH);
  char native[NATIVE_PATH_BYTES];
  if (folder[0] && PathToNative(native, folder, sizeof(native)) && !access(native, W_OK))
    return true;
  // No elevation here: the user learns the folder cannot be written.
  ShowMessage(INSTR_CREATE_FAILED, MB_OK | MB_ICONERROR);
  return false;
}

void InstallRelaunchElevated() {}
