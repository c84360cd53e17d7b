/*
 * Finds, tests and lets the player choose the folder to install into. A folder is tested by really
 * creating it and a file in it; the probe reports the first directory it had to make, and the
 * callers remove everything from there down again. The default folder is the first candidate to
 * pass, the problem check adds free space and the error text, and the dialog accepts only a path
 * that passes this check. The string hooks, the free-space function and the dialog hook are
 * statics shared by all of them.
 */
#include "base/os/install/infolder.h"
#include "base/os/install/infolder_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/oswindow.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

namespace {

// The installer's strings until it hands in its own.
const char *const ENGLISH[15] = {
    "Yolvane",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Yolvane Web Site",
    "Yolvane Support Web Site",
    "",
    "",
    "The location you've chosen to install Yolvane is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or "
    "free additional disk space to proceed with installation.",
    "Uninstall Successful",
};

constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr char16_t PROBE_FILE[] = u"_temp$.dat";
// Decimal, so the free space is compared and shown in units of 1,000,000 bytes.
constexpr uint32_t MEGABYTE = 1000000;

InstallFolderHooks s_hooks;
uint64_t (*s_freeSpace)(const char16_t *path) = OsGetDiskFreeSpace;
void (*s_dialogShown)(WinWindow dialog);

// Falls back string by string: a hook that returns null for one index still gets the English text
// there. The index must be below 15, the size of the table.
const char *String(uint32_t index) {
  const char *s = s_hooks.getString ? s_hooks.getString(index) : nullptr;
  return s ? s : ENGLISH[index];
}

void GameName(char16_t *dst, uint32_t chars) {
  UtfToUtf16(dst, String(INSTALL_STRING_GAME_NAME), chars);
}

// Errors that mean the path itself is wrong count as "path not found".
uint32_t ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return ERROR_PATH_NOT_FOUND;
    default:
      // The result is never 0, even when no error was recorded, because callers take 0 as success.
      return error ? (uint32_t)error : EIO;
  }
}

// A path that cannot be converted counts as no directory. stat follows links, so a link to a
// directory counts as one.
bool IsDirectory(const char16_t *path) {
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  return PathToNative(native, path, sizeof(native)) && stat(native, &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// The shallowest directory along full that does not exist yet; empty when
// every one exists.
void FirstMissing(const char16_t *full, char16_t *dst, uint32_t chars) {
  dst[0] = 0;
  char16_t prefix[MAX_PATH];
  uint32_t len = StrLen(full);
  // Starts at 1 to pass over a leading slash and runs up to len itself, so the last part is tested
  // without a slash behind it. For \a\b\c with only \a present, the prefix \a passes and \a\b is
  // the answer.
  for (uint32_t i = 1; i <= len && i < MAX_PATH; ++i) {
    if (i < len && !IsSlash(full[i]))
      continue;
    // The size includes the terminator, so i + 1 copies the first i characters.
    StrCopy(prefix, full, i + 1);
    if (!IsDirectory(prefix)) {
      StrCopy(dst, prefix, chars);
      return;
    }
  }
}

// Removes path and each parent left empty, up to and including top (the
// first directory a probe created); nothing above it.
void RemoveCreated(const char16_t *path, const char16_t *top) {
  // An empty top means that the probe created nothing, so nothing may be removed.
  if (!top[0])
    return;
  char16_t dir[MAX_PATH];
  StrCopy(dir, path, MAX_PATH);
  uint32_t topLen = StrLen(top);
  for (;;) {
    uint32_t len = StrLen(dir);
    while (len > 1 && IsSlash(dir[len - 1]))
      dir[--len] = 0;
    if (len < topLen)
      return;
    char native[NATIVE_PATH_BYTES];
    // rmdir refuses a directory that is not empty, so folders with contents stay and the walk ends
    // there.
    if (!PathToNative(native, dir, sizeof(native)) || rmdir(native) != 0)
      return;
    if (len == topLen)
      return;
    // Cuts the last part off. For path \a\b\c and top \a\b the first round removes \a\b\c and the
    // second \a\b, where the lengths match and the walk stops before \a.
    while (len > 0 && !IsSlash(dir[len - 1]))
      --len;
    dir[len] = 0;
  }
}

bool ProgramFolderOfSetup(char16_t *dst, uint32_t chars) {
  char16_t program[MAX_PATH];
  PathGetProgramPath(program, MAX_PATH);
  const char16_t *name = PathFindFileName(program);
  // The setup programs propose a folder of their own choosing.
  static const char16_t *const SETUP_NAMES[] = {u"YvSetup.exe", u"YvSetupFull.exe", u"YvSetup",
                                                u"YvSetupFull"};
  for (const char16_t *setup : SETUP_NAMES) {
    // A match returns false, which sends the caller on to its other candidates; any other program
    // proposes the folder it runs from.
    if (!StrCmp(name, setup))
      return false;
  }
  if (!program[0])
    return false;
  PathRemoveFileName(dst, program, chars);
  return true;
}

// Probes folder + product name; true (dst set, nothing left behind) when
// it can be used.
bool TryCandidate(const char16_t *folder, char16_t *dst, uint32_t chars) {
  // Lets a caller pass a folder it failed to find and simply move on to the next.
  if (!folder || !folder[0])
    return false;
  char16_t name[MAX_PATH], path[MAX_PATH], created[MAX_PATH];
  GameName(name, MAX_PATH);
  PathCombine(path, folder, name, MAX_PATH);
  // A failed probe has already cleaned up after itself; only a successful one leaves directories
  // to remove.
  if (InstallProbeFolder(MAX_PATH, path, created))
    return false;
  RemoveCreated(path, created);
  StrCopy(dst, path, chars);
  return true;
}

}  // namespace

void InstallFolderSetHooks(const InstallFolderHooks *hooks) {
  // Null brings back the English strings and drops the installed-path hook.
  s_hooks = hooks ? *hooks : InstallFolderHooks{};
}

// Returns 0 when a file can be created in the folder. Only then does path become the full path and
// created name the first new directory, or stay empty if all existed. The new directories remain,
// and the caller passes created to RemoveCreated to undo them.
uint32_t InstallProbeFolder(uint32_t chars, char16_t *path, char16_t *created) {
  if (created)
    created[0] = 0;
  if (!path[0])
    return ERROR_PATH_NOT_FOUND;
  char16_t full[MAX_PATH];
  if (!PathFromString(full, path, MAX_PATH))
    return ErrorOf(errno ? errno : EINVAL);
  char16_t missing[MAX_PATH];
  // Has to run before the directories are made, as afterwards none would be missing.
  FirstMissing(full, missing, MAX_PATH);
  errno = 0;
  if (uint32_t result = PathCreateDirectory(full, PATH_CREATE_ALL | PATH_CREATE_SYSTEM_ERROR)) {
    // Creation may have stopped halfway, so the part that was made is removed again.
    RemoveCreated(full, missing);
    return ErrorOf((int)result);
  }
  if (created)
    StrCopy(created, missing, MAX_PATH);
  // The test file goes as soon as it is closed; nobody else may open it.
  char16_t probe[MAX_PATH];
  PathCombine(probe, full, PROBE_FILE, MAX_PATH);
  char native[NATIVE_PATH_BYTES];
  int fd = -1;
  // O_EXCL makes an existing file of that name an error, so it is never opened or overwritten. If
  // the path does not convert, fd stays -1 and the failure branch runs.
  if (PathToNative(native, probe, sizeof(native)))
    fd = open(native, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Read before the clean-up, whose own system calls may change errno.
    uint32_t error = ErrorOf(errno);
    RemoveCreated(full, missing);
    if (created)
      created[0] = 0;
    return error;
  }
  // Removing the name while the file is open leaves the directory empty, which the later rmdir
  // needs.
  unlink(native);
  close(fd);
  StrCopy(path, full, chars);
  return 0;
}

// Takes the first answer in a fixed order: the installed program's folder, the folder of the
// running program, then the candidates below. The first two are used without a probe.
void InstallGetDefaultFolder(uint32_t chars, char16_t *dst) {
  ASSERT_MSG(chars, "chars");
  ASSERT_MSG(dst, "directory");
  ASSERT_MSG(*String(INSTALL_STRING_GAME_NAME), "*IInStrGetLocalizedGameName()");

  char16_t program[MAX_PATH];
  // The hook must both report success and fill in a path.
  if (s_hooks.getInstalledPath && s_hooks.getInstalledPath(MAX_PATH, program) && program[0]) {
    PathRemoveFileName(dst, program, chars);
    return;
  }
  if (ProgramFolderOfSetup(dst, chars))
    return;

  // Where programs of the user go here, then the documents folder, then home.
  char16_t folder[MAX_PATH];
  const char *dataHome = getenv("XDG_DATA_HOME");
  const char *home = getenv("HOME");
  char native[NATIVE_PATH_BYTES];
  // Only an absolute path counts; a relative value is passed over in favour of HOME.
  if (dataHome && dataHome[0] == '/') {
    PathFromNative(folder, dataHome, MAX_PATH);
  } else if (home && home[0] == '/') {
    snprintf(native, sizeof(native), "%s/.local/share", home);
    PathFromNative(folder, native, MAX_PATH);
  } else {
    // Empty makes TryCandidate fail, so the search goes on to the documents folder.
    folder[0] = 0;
  }
  if (TryCandidate(folder, dst, chars))
    return;
  PathGetPersonalDir(folder, MAX_PATH);
  if (TryCandidate(folder, dst, chars))
    return;
  if (home && home[0] == '/' && PathFromNative(folder, home, MAX_PATH) &&
      TryCandidate(folder, dst, chars))
    return;
  // Nothing writable: the root folder's, as the last resort names it.
  char16_t name[MAX_PATH];
  GameName(name, MAX_PATH);
  PathCombine(dst, u"", name, chars);
}

// True means that there is a problem and message describes it. The directories made for the test
// are gone again either way.
bool InstallFolderProblem(const char16_t *path, char *message, uint32_t bytes) {
  char16_t probed[MAX_PATH], created[MAX_PATH];
  // The probe rewrites its path, and the caller's is const.
  StrCopy(probed, path, MAX_PATH);
  message[0] = 0;
  uint32_t error = InstallProbeFolder(MAX_PATH, probed, created);
  if (error) {
    char16_t system[256];
    // Code 3 is turned back into the errno value that the text lookup takes; the message still
    // shows 3 in brackets.
    OsGetErrorText(error == ERROR_PATH_NOT_FOUND ? ENOENT : error, 256, system);
    char systemUtf8[768];
    UtfToUtf8(systemUtf8, system, sizeof(systemUtf8));
    snprintf(message, bytes, "%s %s (%u)",
             String(error == ERROR_PATH_NOT_FOUND ? INSTALL_STRING_INVALID_FOLDER
                                                   : INSTALL_STRING_CREATE_FAILED),
             systemUtf8, error);
    return true;
  }
  // Asked while the probed folder still exists, so it has to come before RemoveCreated.
  uint64_t freeMb = s_freeSpace(probed) / MEGABYTE;
  if (freeMb < INSTALL_FREE_MB) {
    // The string is used as the format, so a replacement from the hook must also hold two %u: the
    // required and then the available megabytes.
    snprintf(message, bytes, String(INSTALL_STRING_NO_SPACE), (uint32_t)INSTALL_FREE_MB,
             (uint32_t)freeMb);
  }
  RemoveCreated(probed, created);
  return message[0] != 0;
}

InstallFolderFreeSpaceProc InstallFolderSetFreeSpaceProc(InstallFolderFreeSpaceProc freeSpace) {
  // The previous function is returned so that a caller can put it back later; null selects the
  // system's own.
  InstallFolderFreeSpaceProc previous = s_freeSpace;
  s_freeSpace = freeSpace ? freeSpace : OsGetDiskFreeSpace;
  return previous;
}

void InstallFolderSetDialogHook(void (*shown)(WinWindow dialog)) {
  s_dialogShown = shown;
}

bool InstallCheckFolder(WinWindow owner, uint32_t, const char16_t *path) {
  char message[1024];
  // The probe's text is UTF-8, while the message box takes UTF-16, hence the conversions that
  // follow.
  if (!InstallFolderProblem(path, message, sizeof(message)))
    return true;
  char16_t text[1024], title[256];
  UtfToUtf16(text, message, 1024);
  UtfToUtf16(title, String(INSTALL_STRING_INVALID_FOLDER), 256);
  WinMessageBox(owner ? owner : OsWindowGetCurrent(), text, title, MB_OK);
  return false;
}

// ---- The folder dialog -------------------------------------------------------

namespace {

// Dialog units of the folder dialog's layout turned into pixels (the dialog
// font is 8 points: 1.5 pixels across and 1.625 down per unit, rounded).
constexpr int32_t DIALOG_WIDTH = 470;
constexpr int32_t DIALOG_HEIGHT = 290;
constexpr WinRect LOCATION_LABEL = {9, 10, 375, 23};
constexpr WinRect EDIT = {9, 27, 375, 50};
constexpr WinRect FOLDERS_LABEL = {9, 58, 375, 71};
constexpr WinRect TREE = {9, 76, 375, 283};
constexpr WinRect OK_BUTTON = {385, 6, 460, 29};
constexpr WinRect CANCEL_BUTTON = {385, 36, 460, 59};
// The tree has room for 12 rows: they start at 78, so the twelfth ends at 270, while a thirteenth
// would end at 286, past 283.
constexpr int32_t ROW_HEIGHT = 16;
constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_ENTER = 20;

// Right and bottom are exclusive, as in FillRect, so a click counts exactly where the area is
// painted.
bool Inside(const WinRect &r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Clips to the picture, so a rectangle may reach past its edges. Pixels take three bytes with no
// padding between rows, low byte first: 0x316AC5 is stored as C5 6A 31.
void FillRect(uint8_t *pixels, int32_t width, int32_t height, const WinRect &r, uint32_t rgb) {
  for (int32_t y = r.top < 0 ? 0 : r.top; y < r.bottom && y < height; ++y) {
    for (int32_t x = r.left < 0 ? 0 : r.left; x < r.right && x < width; ++x) {
      uint8_t *p = pixels + 3 * ((size_t)y * width + x);
      p[0] = (uint8_t)rgb;
      p[1] = (uint8_t)(rgb >> 8);
      p[2] = (uint8_t)(rgb >> 16);
    }
  }
}

// Four strips one pixel wide, all inside the rectangle.
void Outline(uint8_t *pixels, int32_t width, int32_t height, const WinRect &r, uint32_t rgb) {
  FillRect(pixels, width, height, WinRect{r.left, r.top, r.right, r.top + 1}, rgb);
  FillRect(pixels, width, height, WinRect{r.left, r.bottom - 1, r.right, r.bottom}, rgb);
  FillRect(pixels, width, height, WinRect{r.left, r.top, r.left + 1, r.bottom}, rgb);
  FillRect(pixels, width, height, WinRect{r.right - 1, r.top, r.right, r.bottom}, rgb);
}

// Labels carry a mnemonic marker that is not drawn.
void WithoutMarker(char *dst, const char *src, uint32_t bytes) {
  uint32_t n = 0;
  // n + 1 keeps a byte free for the terminator.
  for (; *src && n + 1 < bytes; ++src) {
    if (*src != '&')
      dst[n++] = *src;
  }
  dst[n] = 0;
}

}  // namespace

// The folder dialog: the location line the player may edit and the
// subfolders of the folder it names, one level at a time (a double click
// opens a folder, ".." goes up).
class CInstallFolderDialog : public COsWindow {
public:
  CInstallFolderDialog(uint32_t chars, char16_t *path)
      : COsWindow(String(INSTALL_STRING_SELECT_FOLDER), DIALOG_WIDTH, DIALOG_HEIGHT, true),
        m_path(path), m_chars(chars) {
    m_font = AddFont(-12, false, false);
    // The path is edited as UTF-8; the caller's buffer stays as it is until Confirm.
    UtfToUtf8(m_edit, path, sizeof(m_edit));
    ListFrom(path);
  }

  void ListFrom(const char16_t *path) {
    // The deepest existing folder along the path.
    char16_t dir[MAX_PATH];
    // An empty or unusable path starts the list at the root.
    if (!PathFromString(dir, path[0] ? path : u"\\", MAX_PATH))
      StrCopy(dir, u"\\", MAX_PATH);
    while (!IsDirectory(dir)) {
      uint32_t len = StrLen(dir);
      while (len > 1 && IsSlash(dir[len - 1]))
        --len;
      while (len > 1 && !IsSlash(dir[len - 1]))
        --len;
      dir[len] = 0;
      if (len <= 1) {
        StrCopy(dir, u"\\", MAX_PATH);
        break;
      }
    }
    StrCopy(m_dir, dir, MAX_PATH);
    m_items.SetCount(0);
    char16_t pattern[MAX_PATH];
    PathCombine(pattern, m_dir, u"*", MAX_PATH);
    PathFindFiles(&m_items, pattern, PATH_FIND_DIRECTORIES);
    // The old index belonged to the list that was just replaced.
    m_selected = -1;
  }

  void OnPaint(uint8_t *pixels, int32_t width) override {
    int32_t height = GetHeight();
    char label[64];
    const char *unused;
    WithoutMarker(label, String(INSTALL_STRING_LOCATION), sizeof(label));
    DrawText(m_font, 0xFF000000, LOCATION_LABEL, 0, label, &unused);
    FillRect(pixels, width, height, EDIT, 0xFFFFFF);
    Outline(pixels, width, height, EDIT, 0x808080);
    WinRect editText = {EDIT.left + 4, EDIT.top, EDIT.right - 4, EDIT.bottom};
    DrawText(m_font, 0xFF000000, editText, OS_TEXT_VCENTER, m_edit, &unused);
    WithoutMarker(label, String(INSTALL_STRING_FOLDERS), sizeof(label));
    DrawText(m_font, 0xFF000000, FOLDERS_LABEL, 0, label, &unused);
    FillRect(pixels, width, height, TREE, 0xFFFFFF);
    Outline(pixels, width, height, TREE, 0x808080);
    // Row 0 is "..", and row n shows item n - 1, hence the <= in the condition.
    for (int32_t row = 0; row <= (int32_t)m_items.Count(); ++row) {
      WinRect r = {TREE.left + 4, TREE.top + 2 + row * ROW_HEIGHT, TREE.right - 4,
                   TREE.top + 2 + (row + 1) * ROW_HEIGHT};
      if (r.bottom > TREE.bottom)
        break;
      char name[MAX_PATH * 3];
      if (row == 0)
        StrCopyA(name, "..", sizeof(name));
      else
        UtfToUtf8(name, PathFindFileName(m_items[(uint32_t)row - 1].path), sizeof(name));
      uint32_t color = 0xFF000000;
      // Without row > 0 the ".." row would be highlighted whenever nothing is selected, since 0 -
      // 1 equals the -1 that stands for no selection.
      if (row - 1 == m_selected && row > 0) {
        FillRect(pixels, width, height, r, 0x316AC5);
        color = 0xFFFFFFFF;
      }
      DrawText(m_font, color, r, OS_TEXT_VCENTER, name, &unused);
    }
    for (int i = 0; i < 2; ++i) {
      const WinRect &b = i ? CANCEL_BUTTON : OK_BUTTON;
      Outline(pixels, width, height, b, i ? 0x404040 : 0x000000);
      DrawText(m_font, 0xFF000000, b, OS_TEXT_CENTER | OS_TEXT_VCENTER,
               String(i ? INSTALL_STRING_CANCEL : INSTALL_STRING_OK), &unused);
    }
  }

  void OnInput(const OsMsg &msg) override {
    switch (msg.kind) {
      case OS_MSG_CHAR: {
        char bytes[4];
        uint32_t n = UtfEncode8((char32_t)msg.value, bytes);
        size_t len = strlen(m_edit);
        // The text stays below MAX_PATH bytes, terminator included; a character that does not fit
        // is dropped whole.
        if (len + n < MAX_PATH) {
          memcpy(m_edit + len, bytes, n);
          m_edit[len + n] = 0;
        }
        break;
      }
      case OS_MSG_KEY_DOWN:
        if (msg.value == KEY_BACKSPACE) {
          size_t len = strlen(m_edit);
          // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, which is then
          // cut off: for C3 A9 both bytes go.
          while (len && ((uint8_t)m_edit[len - 1] & 0xC0) == 0x80)
            --len;  // a whole character
          if (len)
            m_edit[len - 1] = 0;
        } else if (msg.value == KEY_ENTER) {
          Confirm();
        } else if (msg.value == KEY_ESCAPE) {
          // Leaves m_ok false, which is how the caller sees a cancel.
          m_done = true;
        }
        break;
      case OS_MSG_BUTTON_DOWN:
        if (msg.value != OS_BUTTON_LEFT)
          break;
        if (Inside(OK_BUTTON, msg.x, msg.y)) {
          Confirm();
        } else if (Inside(CANCEL_BUTTON, msg.x, msg.y)) {
          m_done = true;
        } else if (Inside(TREE, msg.x, msg.y)) {
          // The inverse of the row layout in OnPaint: y = 94 gives (94 - 76 - 2) / 16 = 1, which
          // is item 0.
          int32_t row = (msg.y - TREE.top - 2) / ROW_HEIGHT;
          Select(row - 1, msg.flag & 1);
        }
        break;
    }
    Redraw();
  }

  // Item -1 stands for "..", which reacts only to opening. A single click on a folder selects it
  // and updates the edit line; opening it also lists its subfolders.
  void Select(int32_t item, bool open) {
    if (item < -1 || item >= (int32_t)m_items.Count())
      return;
    char16_t folder[MAX_PATH];
    if (item == -1) {
      if (!open)
        return;
      PathCombine(folder, m_dir, u"..", MAX_PATH);
      PathFromString(folder, folder, MAX_PATH);
    } else {
      // Copied, because ListFrom empties m_items while it still needs this path.
      StrCopy(folder, m_items[(uint32_t)item].path, MAX_PATH);
    }
    // The edit proposes the product's own folder inside the one chosen.
    char16_t name[MAX_PATH], proposed[MAX_PATH];
    GameName(name, MAX_PATH);
    PathCombine(proposed, folder, name, MAX_PATH);
    UtfToUtf8(m_edit, proposed, sizeof(m_edit));
    if (open)
      ListFrom(folder);
    else
      m_selected = item;
  }

  void Confirm() {
    char16_t path[MAX_PATH];
    UtfToUtf16(path, m_edit, MAX_PATH);
    // The check shows its own message, and the dialog stays open for another try.
    if (!InstallCheckFolder(GetWindow(), MAX_PATH, path))
      return;
    StrCopy(m_path, path, m_chars);
    m_ok = true;
    m_done = true;
  }

  // The caller's buffer of m_chars characters, written only when a folder is confirmed.
  char16_t *m_path;
  uint32_t m_chars;
  uint32_t m_font;
  // One UTF-16 unit takes at most three bytes in UTF-8.
  char m_edit[MAX_PATH * 3];
  char16_t m_dir[MAX_PATH];
  TArray<PathFindFilesEntry> m_items;
  int32_t m_selected = -1;
  bool m_done = false;
  bool m_ok = false;
};

bool InstallChooseFolder(uint32_t chars, char16_t *path) {
  WinWindow owner = OsWindowGetCurrent();
  CInstallFolderDialog dialog(chars, path);
  ASSERT_MSG(dialog.GetWindow(), "result != -1");
  OsWindowCenter(dialog.GetWindow());
  (void)owner;
  // Called before the loop, so that a hook can prepare input for the dialog.
  if (s_dialogShown)
    s_dialogShown(dialog.GetWindow());
  // Also ends when the window is gone or the pump returns false; m_ok is then still false and path
  // unchanged.
  while (!dialog.m_done && dialog.GetWindow() && OsWindowPump(true)) {
  }
  return dialog.m_ok;
}
