// The data archive beside the executable: opened once at start-up (after
// self-patching and the single-instance check), counted for each user, and
// filled from the installation discs when the installation asks for it.
#include <cstdio>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall.h"
#include "base/os/osinstance.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/rtl/utf.h"
#include "base/services/profile.h"
#include "yv/const/const.h"
#include "yv/download/dnstart_internal.h"
#include "yv/download/download.h"
#include "yv/download/window/dnwindow.h"

namespace {

// With the default wait of 500 ms, ten attempts sleep nine times, about 4.5 seconds in all.
constexpr uint32_t OPEN_ATTEMPTS = 10;
constexpr uint32_t COPY_PROGRESS_MS = 500;
constexpr uint32_t TEXTEMB_OPEN_FAILED = 10;
constexpr uint32_t TEXTEMB_RUNNING = 11;
// Identifies the product to the system's game registry; fixed for good.
constexpr uint8_t INSTALLER_GUID[16] = {0x5b, 0x1e, 0x7a, 0x3c, 0x94, 0x0d, 0x4f, 0x62,
                                        0xa8, 0x37, 0xc1, 0x5e, 0x20, 0x9b, 0x6f, 0xd4};

HArchive s_archive;
// Belongs to s_archive: set right after a successful open and cleared when the last user goes.
CArchiveFile *s_archiveInterface;
// Counts users, not opens, so it can be above 0 while s_archive is null.
uint32_t s_archiveRefCount;
// Remembers that the file client holds a user, so that stopping it twice releases only once.
bool s_fileClientUser;
char16_t s_pathOverride[MAX_PATH];
uint32_t s_retryMs = 500;
CDnWindow *s_repairWindow;
DnErrorProc s_errorProc;
bool s_autoCommit = true;

// The embedded text with %S replaced by the path as the system writes it.
std::string TextWithPath(uint32_t textEmb, const char16_t *path) {
  // The path is put in by replacement, not by formatting, so a percent sign in it does no harm.
  // Only the first %S is replaced, and if the native form cannot be made the plain UTF-8 path is
  // shown.
  std::string text = ConstTxtEmbGet(textEmb);
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native)))
    UtfToUtf8(native, path, sizeof(native));
  size_t at = text.find("%S");
  if (at != std::string::npos)
    text.replace(at, 2, native);
  return text;
}

void RepairProgress(uint32_t done, uint32_t total) {
  // The window appears at the first unfinished report. A report that is already complete with no
  // window open shows nothing.
  if (done != total) {
    if (!s_repairWindow)
      s_repairWindow = DnRepairWindowCreate();
  } else if (!s_repairWindow) {
    return;
  }
  // The 64-bit product keeps large byte counts from overflowing, and a total of 0 counts as
  // complete.
  uint32_t value = total ? (uint32_t)((uint64_t)done * DN_PROGRESS_MAX / total) : (uint32_t)DN_PROGRESS_MAX;
  DnSetControlValue(s_repairWindow, DN_REPAIR_BAR, &value, sizeof(value));
  DnWindowRedraw(s_repairWindow);
  DnWindowPump(s_repairWindow);
  if (done == total) {
    DnWindowDelete(s_repairWindow);
    s_repairWindow = nullptr;
  }
}

// Sets the handle, the default archive and the interface together, or returns false with the
// interface untouched. Sleeping comes before each attempt but the first, so success or a final
// failure returns without a further wait.
bool OpenWithRetries() {
  char16_t path[MAX_PATH];
  DnGetArchivePath(path, MAX_PATH);
  for (uint32_t attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    if (attempt)
      IoSleep(s_retryMs);
    uint32_t error = 0;
    s_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress);
    if (s_archive)
      break;
    LogMsgA(1, "Archive open failed (%u), attempt %u", error, attempt + 1);
    // Without the rights to write the archive there is no point retrying:
    // the installer's check has told the player already.
    if (!attempt && !InstallCheckAdmin())
      return false;
  }
  if (!s_archive) {
    DnReportError(DnArchiveOpenFailedText(path).c_str());
    return false;
  }
  FileSetDefaultArchive(s_archive);
  s_archiveInterface = (CArchiveFile *)FileGetImpl(s_archive);
  return true;
}

// ---- Disc install ---------------------------------------------------------

struct DiscCopy {
  CDnWindow *window;
  uint32_t lastUpdate;
  // Bytes of the discs already copied; seriesBytes is the total over all discs and discBytes the
  // size of the current one.
  uint64_t byteStart;
  uint64_t seriesBytes;
  uint64_t discBytes;
};

bool CopyProgress(void *param, uint64_t done, uint64_t total) {
  DiscCopy *copy = (DiscCopy *)param;
  uint32_t now = TimeGetSystemMs();
  // Unsigned subtraction gives the right interval even when the millisecond clock wraps.
  if (now - copy->lastUpdate > COPY_PROGRESS_MS) {
    copy->lastUpdate = now;
    float series = (float)copy->seriesBytes;
    float share = total ? (float)done / (float)total : 1.0f;
    // With a series of 1000 bytes, 400 already copied and a disc of 200 half done, this is 0.1 +
    // 0.4, or 50 percent. DnInstallFromDiscs makes sure that seriesBytes is not 0 before copying.
    uint32_t percent = (uint32_t)((share * (float)copy->discBytes / series +
                                   (float)copy->byteStart / series) * 100.0f);
    if (percent > 100)
      percent = 100;
    DnSetControlValue(copy->window, DN_DISC_BAR, &percent, sizeof(percent));
    DnWindowRedraw(copy->window);
  }
  // Pumped on every call, not just when the bar moves, so that the window keeps responding between
  // updates.
  return DnWindowPump(copy->window);
}

// In both arrays index 0 describes this disc and index 1 the whole series: its total bytes and its
// last disc number.
struct DiscInfo {
  uint64_t bytes[2];
  uint32_t disc[2];
  uint32_t chapter;
};

bool ReadDiscInfo(const char16_t *source, DiscInfo *info) {
  char16_t path[MAX_PATH];
  // The description lies one folder above the source folder, while the archives lie in it.
  PathCombine(path, source, u"..\\CDROM.ini", MAX_PATH);
  HProfile profile = ProfileCreate();
  bool loaded = ProfileLoadFile(profile, path);
  if (loaded) {
    for (uint32_t i = 0; i < 2; ++i) {
      const char16_t *text = ProfileGetString(profile, u"CDROM", u"Bytes", u"1", i);
      // Read as text and parsed by strtoull because sizes may exceed 32 bits; the longest 64-bit
      // number has 20 digits and fits.
      char narrow[32];
      UtfToUtf8(narrow, text, sizeof(narrow));
      info->bytes[i] = strtoull(narrow, nullptr, 10);
      info->disc[i] = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, i);
    }
    info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
  }
  HandleClose(profile);
  // When this is false, info has not been filled in and must not be read.
  return loaded;
}

CArchiveFile *OpenDisc(const char16_t *source, uint32_t disc) {
  char16_t name[16], path[MAX_PATH], full[MAX_PATH];
  // The first disc's archive has no number: Yv.dat, then Yv2.dat, Yv3.dat and so on.
  if (disc == 1)
    StrCopy(name, u"Yv.dat", 16);
  else
    StrPrintf(name, 16, u"Yv%u.dat", disc);
  PathCombine(path, source, name, MAX_PATH);
  if (!PathFromString(full, path, MAX_PATH))
    return nullptr;
  uint32_t error = 0;
  // Opened for reading only. The caller owns the result and gives it back with ExeArchiveRelease.
  return ExeArchiveOpen(full, FILE_OPEN_READ, &error, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The archive

void DnInstallerInitialize() {
  static const char *strings[INSTALL_STRING_COUNT];
  for (uint32_t i = 0; i < INSTALL_STRING_COUNT; ++i)
    strings[i] = ConstTxtEmbGet(TEXTEMB_INSTALL_FIRST + i);
  InstallInitialize(strings, INSTALLER_GUID);
}

void DnGetArchivePath(char16_t *path, uint32_t chars) {
  if (s_pathOverride[0]) {
    StrCopy(path, s_pathOverride, chars);
    return;
  }
  char16_t folder[MAX_PATH], combined[MAX_PATH];
  PathGetProgramDir(folder, MAX_PATH);
  PathCombine(combined, folder, DOWNLOAD_ARCHIVE_NAME, MAX_PATH);
  PathSetExtension(path, combined, DOWNLOAD_ARCHIVE_EXT, chars);
}

bool DnOpenArchive() {
  // Each way out counts one user, even when nothing is opened, so that DnReleaseStartupUser has
  // one to release. The archive itself is opened only after the patch step and the instance check
  // have both passed.
  if (!OsPatchFinish()) {
    DnAddArchiveUser(false);
    return false;
  }
  uint32_t timedOut = 0;
  if (OsSingleInstanceCheck(u"Yolvane", &timedOut) == 0)
    return DnAddArchiveUser(true);
  if (timedOut)
    DnReportError(ConstTxtEmbGet(TEXTEMB_RUNNING));
  DnAddArchiveUser(false);
  return false;
}

bool DnAddArchiveUser(bool open) {
  // Counted before the open and kept if it fails, so a caller must release its user even after a
  // false result.
  ++s_archiveRefCount;
  if (s_archive || !open)
    return true;
  return OpenWithRetries();
}

void DnReleaseArchive() {
  ASSERT(s_archiveRefCount > 0);
  if (--s_archiveRefCount)
    return;
  if (s_archive) {
    // Must come before the close, while the handle is still valid; it also undoes an auto-commit a
    // user left off.
    FileArchiveSetAutoCommit(s_archive, true);
    s_autoCommit = true;
    HandleClose(s_archive);
  }
  s_archive = nullptr;
  s_archiveInterface = nullptr;
}

void DnSetArchiveAutoCommit(bool on) {
  ASSERT(s_archive && s_archiveRefCount > 0);
  FileArchiveSetAutoCommit(nullptr, on);
  s_autoCommit = on;
}

CArchiveFile *DnGetArchiveInterface() {
  ASSERT(s_archiveInterface && s_archiveRefCount > 0);
  // The pointer is borrowed and goes stale once the last user is released.
  return s_archiveInterface;
}

void DnStartFileClient(uint32_t hostFlags) {
  // Adds a user without opening anything: the archive must already be open, or
  // DnGetArchiveInterface asserts.
  DnAddArchiveUser(false);
  s_fileClientUser = true;
  FileCliStart(DnGetArchiveInterface(), hostFlags);
}

void DnStopFileClient() {
  if (!s_fileClientUser)
    return;
  // The client stops before its user is released, since that release may close the archive it
  // works on.
  FileCliStop();
  s_fileClientUser = false;
  DnReleaseArchive();
}

void DnReleaseStartupUser() {
  // With no users left this does nothing, where DnReleaseArchive would assert.
  if (s_archiveRefCount)
    DnReleaseArchive();
}

std::string DnArchiveOpenFailedText(const char16_t *path) {
  return TextWithPath(TEXTEMB_OPEN_FAILED, path);
}

void DnSetArchivePathForTest(const char16_t *path) {
  s_pathOverride[0] = 0;
  if (path)
    StrCopy(s_pathOverride, path, MAX_PATH);
}

void DnReportError(const char *text) {
  if (s_errorProc)
    s_errorProc(text);
  else
    DnShowError(text);
}

void DnSetErrorProcForTest(DnErrorProc proc) {
  s_errorProc = proc;
}

bool DnArchiveAutoCommitForTest() {
  return s_autoCommit;
}

void DnSetArchiveRetryMsForTest(uint32_t ms) {
  s_retryMs = ms;
}

// ---------------------------------------------------------------------------
// Disc install

bool DnInstallFromDiscs() {
  char16_t source[MAX_PATH];
  InstallGetCd(source, MAX_PATH);
  // An empty source means that no disc install was asked for, which counts as success.
  if (!source[0])
    return true;
  DiscCopy copy = {};
  copy.window = DnDiscWindowCreate();
  copy.lastUpdate = TimeGetSystemMs() - COPY_PROGRESS_MS;  // the first update shows at once
  bool canceled = false;
  uint32_t lastDisc = 1, seriesChapter = 0;
  for (uint32_t disc = 1; !canceled; ++disc) {
    DiscInfo info;
    CArchiveFile *discArchive = nullptr;
    // Repeats until the wanted disc is in and its archive opens. A missing description, a wrong
    // disc and a failed open all ask the player again; refusing cancels. The loop ends with either
    // discArchive set or canceled true.
    for (;;) {
      if (!ReadDiscInfo(source, &info)) {
        if (!DnDiscWindowAskDisc(copy.window, disc)) {
          canceled = true;
          break;
        }
        continue;
      }
      // Disc 1 defines the series, so its own chapter check always passes and only its number can
      // be wrong. If another disc was read first, the next reading overwrites these values.
      if (disc == 1) {
        copy.seriesBytes = info.bytes[1];
        lastDisc = info.disc[1];
        seriesChapter = info.chapter;
      }
      if (info.disc[0] != disc || info.chapter != seriesChapter) {
        if (!DnDiscWindowAskDisc(copy.window, disc)) {
          canceled = true;
          break;
        }
        continue;
      }
      discArchive = OpenDisc(source, disc);
      if (discArchive)
        break;
      if (!DnDiscWindowAskDisc(copy.window, disc)) {
        canceled = true;
        break;
      }
    }
    if (canceled)
      break;
    // A description whose discs add up to more than the series is broken:
    // the install stops rather than dividing by what it cannot trust.
    if (copy.byteStart >= copy.seriesBytes) {
      LogMsgA(2, "Disc %u: byte start %llu beyond the series' %llu bytes", disc,
                (unsigned long long)copy.byteStart, (unsigned long long)copy.seriesBytes);
      // This exit skips the release after the copy, so the disc archive is released here.
      ExeArchiveRelease(discArchive);
      canceled = true;
      break;
    }
    copy.discBytes = info.bytes[0];
    TArray<ArchiveStreamInfo> streams;
    ExeArchiveEnumerate(discArchive, &streams);
    // Copying needs the main archive open, as DnGetArchiveInterface asserts otherwise; a disc
    // without streams is passed over.
    if (streams.Count())
      ExeArchiveCopy(discArchive, DnGetArchiveInterface(), &streams, CopyProgress, &copy, &canceled);
    ExeArchiveRelease(discArchive);
    // The chapter is recorded only once the last disc is copied without a cancel, so a broken-off
    // install does not count as done.
    if (disc >= lastDisc) {
      if (!canceled)
        InstallSetChapter(seriesChapter);
      break;
    }
    // For discs of 700 and 500 bytes the starts are 0 and 700, so the bar carries on where the
    // last disc ended.
    copy.byteStart += copy.discBytes;
  }
  DnWindowDelete(copy.window);
  return !canceled;
}
