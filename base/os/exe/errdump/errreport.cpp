// The report writers. Everything here may run in a damaged process, on a
// signal's stack: no heap, no locks, and memory is read only after the
// system said it is readable.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdarg>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/os/osmain.h"
#include "base/os/ospath.h"
#include "base/os/survey.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

extern "C" char __executable_start;  // the program's load address

static const char16_t CRASH_LOG_NAME[] = u"Quorlith.log";

// One mapping holds a whole report, so the writers need no further allocation. They append at text
// + length, and length leaves out the terminating zero.
struct ErrReport {
  uint32_t length;
  // Empty when there is no usable folder; ErrReportAppendToLog then writes a notice instead of a
  // file.
  char16_t logPath[MAX_PATH];
  int probe[2];  // a pipe: the system copies through it only readable memory
  char text[ERR_REPORT_TEXT_BYTES + 1];  // the last byte is always 0
};

ErrReport *ErrReportCreate() {
  // Pages straight from the system stay apart from the heap, which may be damaged when the report
  // is written.
  void *pages = mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    return nullptr;
  ErrReport *report = (ErrReport *)pages;  // zero-filled by the system
  // Without a usable data folder the log path stays empty: no crash log
  // rather than one in whatever folder happens to be current.
  char16_t folder[MAX_PATH];
  // sizeof counts bytes, 26 for a name of 13 units with its zero, so the test asks for more room
  // than the joined path needs.
  if (OsGetDataFolder(MAX_PATH, folder) && StrLen(folder) + sizeof(CRASH_LOG_NAME) < MAX_PATH)
    PathCombine(report->logPath, folder, CRASH_LOG_NAME, MAX_PATH);
  // Non-blocking, so that a probe on a full or empty pipe fails at once instead of hanging the
  // reporter. Without a pipe ReadRow refuses every row: the report keeps its registers and loses
  // its memory dumps.
  if (pipe2(report->probe, O_CLOEXEC | O_NONBLOCK) != 0)
    report->probe[0] = report->probe[1] = -1;
  return report;
}

void ErrReportRelease(ErrReport *report) {
  if (!report)
    return;
  // Both ends are set together, so testing one is enough.
  if (report->probe[0] >= 0) {
    close(report->probe[0]);
    close(report->probe[1]);
  }
  munmap(report, sizeof(ErrReport));
}

// Points into the report itself and is valid until ErrReportRelease.
const char *ErrReportText(const ErrReport *report) { return report->text; }
uint32_t ErrReportLength(const ErrReport *report) { return report->length; }

// Copies 16 bytes at address into buffer when all of them are readable.
// Raw system calls: a sanitizer's wrapper would check the memory itself.
static bool ReadRow(ErrReport *report, uintptr_t address, void *buffer) {
  if (report->probe[1] < 0)
    return false;
  // The kernel does the reading here: an address that is not mapped comes back as an error from
  // the call, where a plain load would raise a second fault.
  long written = syscall(SYS_write, report->probe[1], (const void *)address, (size_t)16);
  if (written <= 0)
    return false;
  char drain[16];
  // Whatever went into the pipe has to come out again, or the leftover would head the next row.
  // After a short write of, say, 8 bytes those go to drain, and the buffer stays untouched.
  long got = syscall(SYS_read, report->probe[0], written == 16 ? buffer : drain, (size_t)written);
  return written == 16 && got == 16;
}

void ErrReportPrintf(ErrReport *report, const char *format, ...) {
  uint32_t room = ERR_REPORT_TEXT_BYTES - report->length;
  char *start = report->text + report->length;
  va_list args;
  va_start(args, format);
  uint32_t written = StrPrintfVA(start, room, format, args);
  va_end(args);
  // Line ends in the report are "\r\n" pairs. A lone "\n", such as one inside a log message, turns
  // into a space, so "a\nb" prints as "a b" and cannot pass for a line of the report. The check
  // sees the text of this call alone, so a pair must not be split over two calls.
  for (uint32_t i = 0; i < written; ++i)
    if (start[i] == '\n' && (i == 0 || start[i - 1] != '\r'))
      start[i] = ' ';
  report->length += written;
}

void ErrReportAppendChars(ErrReport *report, const void *bytes, uint32_t count) {
  // All or nothing: a run that does not fit is left out whole. The sum is made in 64 bits so that
  // a large count cannot wrap past the test.
  if (report->length + (uint64_t)count > ERR_REPORT_TEXT_BYTES - 1)
    return;
  const uint8_t *src = (const uint8_t *)bytes;
  char *dst = report->text + report->length;
  // Bytes outside 32 to 126 become dots, line breaks among them, so dumped memory cannot break its
  // row.
  for (uint32_t i = 0; i < count; ++i)
    dst[i] = src[i] < 32 || src[i] > 126 ? '.' : (char)src[i];
  report->length += count;
  report->text[report->length] = 0;
}

// Prints up to six rows of 16 bytes about a value that may or may not be a pointer. For 0x1007 the
// start is rounded down to 0x1004 and the rows run from 0xfe4 (-32) to 0x1034 (+48). An unreadable
// row is skipped and the next one still tried, as the value may sit just past the edge of a
// mapping.
void ErrReportDumpAround(ErrReport *report, const char *label, uintptr_t value) {
  uintptr_t aligned = value & ~(uintptr_t)3;
  for (int offset = -32; offset <= 48; offset += 16) {
    uintptr_t row = aligned + (uintptr_t)(intptr_t)offset;
    uint32_t words[4];
    if (!ReadRow(report, row, words))
      continue;
    ErrReportPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x ", label, offset, (void *)row,
                    words[0], words[1], words[2], words[3]);
    ErrReportPrintf(report, "\r\n");
  }
}

void ErrSymbolsInit(CErrSymbols *symbols) {
  symbols->modulePath[0] = symbols->programPath[0] = 0;
  // readlink writes no terminator, so one byte is held back for the zero placed at n. A failure
  // counts as length 0 and leaves the path empty.
  ssize_t n = readlink("/proc/self/exe", symbols->programPath, sizeof(symbols->programPath) - 1);
  if (n < 0)
    n = 0;
  symbols->programPath[n] = 0;
  StrCopyA(symbols->modulePath, symbols->programPath, sizeof(symbols->modulePath));
  // For "/opt/app/yv" the name is "yv" and modulePath becomes "/opt/app/", slash kept. programName
  // points into programPath, so it lives as long as the symbols do.
  const char *slash = StrRChrA(symbols->programPath, '/');
  symbols->programName = slash ? slash + 1 : symbols->programPath;
  if (slash)
    symbols->modulePath[slash - symbols->programPath + 1] = 0;
}

// The machine's IPv4 addresses but the loopback ones, from the interface
// table: no name lookup, which could wait on the network.
static void InterfaceAddresses(char *dst, uint32_t dstBytes) {
  dst[0] = 0;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return;
  struct ifreq entries[32];
  struct ifconf conf;
  // The call takes the size of the table and returns the part it filled; interfaces beyond 32
  // entries are left out.
  conf.ifc_len = sizeof(entries);
  conf.ifc_req = entries;
  if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
    uint32_t count = (uint32_t)conf.ifc_len / sizeof(struct ifreq);
    for (uint32_t i = 0; i < count; ++i) {
      const struct sockaddr_in *in = (const struct sockaddr_in *)&entries[i].ifr_addr;
      // The address is in network order; once swapped, its top byte is the first number of the
      // dotted form, and 127 marks loopback.
      if (in->sin_family != AF_INET || (ntohl(in->sin_addr.s_addr) >> 24) == 127)
        continue;
      char dotted[INET_ADDRSTRLEN];
      if (!inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof(dotted)))
        continue;
      // Measured afresh each round: a nonzero length means an address is already there, so the
      // next one gets a space before it.
      uint32_t used = StrLenA(dst);
      StrPrintfA(dst + used, dstBytes - used, used ? " %s" : "%s", dotted);
    }
  }
  close(fd);
}

void ErrReportSystem(ErrReport *report, CErrSymbols *symbols) {
  (void)symbols;
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 125 print as month 1 and year 2025. The
  // base address is that of the symbol, not a value stored there.
  ErrReportPrintf(report,
                  "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\n"
                  "When: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                  "yv", (void *)&__executable_start, ProductGetProgramId(), ProductGetBuild(),
                  local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, OsGetAppFlags() ? 1 : 0);

  char name[128];
  if (gethostname(name, sizeof(name)) != 0)
    StrCopyA(name, "*unknown*", sizeof(name));
  // A name cut by gethostname may come back without its zero.
  name[sizeof(name) - 1] = 0;
  char addresses[256];
  InterfaceAddresses(addresses, sizeof(addresses));

  OsSystemInfo info;
  OsSystemInfoGet(&info);
  ErrReportPrintf(report, "*--> %s <--*\r\n", "System");
  // The signature is split into three four-bit fields: 0x6a5 prints as 6:10:5. The precision of 12
  // bounds the vendor text, so it needs no terminator.
  ErrReportPrintf(report,
                  "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\n"
                  "OSVersion: %d.%d (%s bit)\r\n\r\n",
                  name, addresses, (unsigned)info.processors, 12, info.cpuVendor,
                  (info.cpuSignature >> 8) & 0xF, (info.cpuSignature >> 4) & 0xF,
                  info.cpuSignature & 0xF, info.osMajor, info.osMinor,
                  sizeof(void *) == 8 ? "64" : "32");
}

namespace {
// The registers the report prints, from a thread's context.
struct Registers {
  unsigned long long rax, rbx, rcx, rdx, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15;
  unsigned long long rip, rsp, rbp, efl;
  unsigned cs, fs, gs;
};
}  // namespace

// On a processor other than x86-64 the registers all stay zero, and the report prints them so.
static void GetRegisters(const ErrContext *context, Registers *r) {
  *r = Registers{};
#if defined(__x86_64__)
  const greg_t *g = context->uc.uc_mcontext.gregs;
  r->rax = (unsigned long long)g[REG_RAX];
  r->rbx = (unsigned long long)g[REG_RBX];
  r->rcx = (unsigned long long)g[REG_RCX];
  r->rdx = (unsigned long long)g[REG_RDX];
  r->rsi = (unsigned long long)g[REG_RSI];
  r->rdi = (unsigned long long)g[REG_RDI];
  r->r8 = (unsigned long long)g[REG_R8];
  r->r9 = (unsigned long long)g[REG_R9];
  r->r10 = (unsigned long long)g[REG_R10];
  r->r11 = (unsigned long long)g[REG_R11];
  r->r12 = (unsigned long long)g[REG_R12];
  r->r13 = (unsigned long long)g[REG_R13];
  r->r14 = (unsigned long long)g[REG_R14];
  r->r15 = (unsigned long long)g[REG_R15];
  r->rip = (unsigned long long)g[REG_RIP];
  r->rsp = (unsigned long long)g[REG_RSP];
  r->rbp = (unsigned long long)g[REG_RBP];
  r->efl = (unsigned long long)g[REG_EFL];
  // One slot packs the selectors, 16 bits each, in the order cs, gs, fs from the bottom: 0x33 in
  // the lowest bits is cs.
  unsigned long long segments = (unsigned long long)g[REG_CSGSFS];
  r->cs = (unsigned)(segments & 0xFFFF);
  r->gs = (unsigned)((segments >> 16) & 0xFFFF);
  r->fs = (unsigned)((segments >> 32) & 0xFFFF);
#else
  (void)context;
#endif
}

// Writes one thread's section: registers, optional dumps around six of them, code, trace and
// stack. Nothing separates name from "Thread" in the heading, so a name that wants a gap must end
// in a space.
void ErrReportThread(ErrReport *report, CErrSymbols *symbols, uint32_t threadId,
                     const char16_t *name, const ErrContext *context, bool registerDumps) {
  Registers r;
  GetRegisters(context, &r);
  ErrReportPrintf(report,
                  "*--> %SThread %#x <--*\r\n"
                  "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n"
                  "rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n"
                  "r10=%016llx r11=%016llx r12=%016llx r13=%016llx\r\n"
                  "r14=%016llx r15=%016llx\r\n"
                  "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
                  "cs=%04x fs=%04x gs=%04x efl=%08llx\r\n\r\n",
                  name ? name : u"", threadId, r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.r8,
                  r.r9, r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip, r.rsp, r.rbp, r.cs, r.fs,
                  r.gs, r.efl);

  if (registerDumps) {
    const struct {
      const char *label;
      unsigned long long value;
    } dumps[] = {{"rax", r.rax}, {"rbx", r.rbx}, {"rcx", r.rcx},
                 {"rdx", r.rdx}, {"rsi", r.rsi}, {"rdi", r.rdi}};
    for (const auto &d : dumps)
      ErrReportDumpAround(report, d.label, (uintptr_t)d.value);
  }

  ErrReportPrintf(report, "\r\n");
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Code");
  // Six rows cover 96 bytes, from rip - 32 to rip + 63, so the instruction at rip opens the third
  // row. An unreadable row is skipped, since code may begin right at the start of a mapping with
  // nothing readable before it.
  for (int row = 0; row < 6; ++row) {
    uintptr_t address = (uintptr_t)r.rip - 32 + (uintptr_t)(16 * row);
    uint8_t b[16];
    if (!ReadRow(report, address, b))
      continue;
    ErrReportPrintf(report,
                    "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                    (void *)address, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                    b[10], b[11], b[12], b[13], b[14], b[15]);
    ErrReportAppendChars(report, b, 16);
    ErrReportPrintf(report, "\r\n");
  }
  ErrReportPrintf(report, "\r\n");

  ErrReportTrace(report, symbols, threadId, context);

  ErrReportPrintf(report, "*--> %s <--*\r\n", "Stack");
  // At most 64 rows, 1024 bytes upward from rsp. The first unreadable row ends the dump, unlike in
  // the code section: past the top of the stack there is nothing more of it to find.
  for (int row = 0; row < 64; ++row) {
    uintptr_t address = (uintptr_t)r.rsp + (uintptr_t)(16 * row);
    uint32_t w[4];
    if (!ReadRow(report, address, w))
      break;
    ErrReportPrintf(report, "%p  %08x %08x %08x %08x ", (void *)address, w[0], w[1], w[2], w[3]);
    ErrReportAppendChars(report, w, 16);
    ErrReportPrintf(report, "\r\n");
  }
  ErrReportPrintf(report, "\r\n");
}

namespace {
constexpr int TRACE_MAX = 100;
constexpr int UNWIND_MAX = 160;  // room for the reporter's own frames
struct Unwound {
  uintptr_t pc[UNWIND_MAX];
  uintptr_t frame[UNWIND_MAX];
  int count;
};
}  // namespace

// Called by the unwinder for one frame after another, innermost first; any result but
// _URC_NO_REASON stops the walk, which keeps count within the arrays.
static _Unwind_Reason_Code CollectFrame(struct _Unwind_Context *context, void *arg) {
  Unwound *u = (Unwound *)arg;
  if (u->count >= UNWIND_MAX)
    return _URC_END_OF_STACK;
  u->pc[u->count] = (uintptr_t)_Unwind_GetIP(context);
  // The canonical frame address, printed as "Fr" next to the frame's pc.
  u->frame[u->count] = (uintptr_t)_Unwind_GetCFA(context);
  ++u->count;
  return _URC_NO_REASON;
}

void ErrReportTrace(ErrReport *report, CErrSymbols *symbols, uint32_t threadId,
                    const ErrContext *context) {
  (void)symbols;
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Trace");
  // Only the calling thread's own stack can be walked.
  if (threadId == ErrThreadId()) {
    Registers r;
    GetRegisters(context, &r);
    Unwound u;
    // The arrays stay uninitialized; count alone says how much of them is valid.
    u.count = 0;
    _Unwind_Backtrace(CollectFrame, &u);
    while (u.count && !u.pc[u.count - 1])
      --u.count;  // the unwinder's end marker
    // Start at the frame the context names, past the reporter's own frames.
    int first = 0;
    // When no frame has the context's rip, first stays 0 and the trace shows the reporter's frames
    // too rather than nothing.
    for (int i = 0; i < u.count; ++i) {
      if (u.pc[i] == (uintptr_t)r.rip) {
        first = i;
        break;
      }
    }
    for (int i = first; i < u.count && i < first + TRACE_MAX; ++i) {
      uintptr_t pc = u.pc[i];
      // The return address of a frame is the pc of its caller, the next entry; the last frame gets
      // 0.
      uintptr_t ret = i + 1 < u.count ? u.pc[i + 1] : 0;
      Dl_info where;
      const char *module = "?";
      // Without a module the line shows "?" and the absolute pc.
      uintptr_t offset = pc;
      if (dladdr((void *)pc, &where) && where.dli_fname) {
        const char *slash = StrRChrA(where.dli_fname, '/');
        module = slash ? slash + 1 : where.dli_fname;
        // Relative to where the module was loaded, so the figure stays the same from run to run:
        // pc 0x7f0000012345 in a module at 0x7f0000000000 prints as +0x12345.
        offset = pc - (uintptr_t)where.dli_fbase;
      }
      ErrReportPrintf(report, "Pc:%016llx Fr:%016llx Rt:%016llx %s+%#llx\r\n",
                      (unsigned long long)pc, (unsigned long long)u.frame[i],
                      (unsigned long long)ret, module, (unsigned long long)offset);
    }
  }
  ErrReportPrintf(report, "\r\n");
}

namespace {

// The last four lines printed; a repeat of any of them is left out.
struct RecentLines {
  ErrReport *report;
  char16_t lines[4][LOG_MAX_CHARS];
  // The slot to overwrite next, from 0 to 3, which is that of the oldest line.
  uint32_t next;
};

void PrintLogLine(void *param, unsigned severity, const char16_t *text) {
  auto *recent = (RecentLines *)param;
  // Unused slots are empty strings, so a blank line would match them only until all four are
  // filled; this keeps blanks out throughout.
  if (!text[0])
    return;
  // A repeat prints nothing and leaves the slots alone. After A B C D E the slot of A holds E, so
  // another A is printed again while another B is not.
  for (const char16_t *line : recent->lines) {
    if (!StrCmp(text, line))
      return;
  }
  ErrReportPrintf(recent->report, "(%u) %S\r\n", severity, text);
  StrCopy(recent->lines[recent->next], text, LOG_MAX_CHARS);
  // The mask wraps 3 + 1 back to 0 and relies on there being four slots.
  recent->next = (recent->next + 1) & 3;
}

}  // namespace

void ErrReportLogs(ErrReport *report) {
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Error Logs");
  // A log that stays busy leaves the section empty.
  RecentLines recent = {report, {}, 0};
  LogReadStored(PrintLogLine, &recent);
  ErrReportPrintf(report, "\r\n");
}

void ErrReportAppendToLog(ErrReport *report) {
  static const char NO_FOLDER[] = "Crash log not written: no usable data folder\n";
  char path[NATIVE_PATH_BYTES];
  // An empty logPath was decided in ErrReportCreate; a path that cannot be converted ends the same
  // way.
  if (!report->logPath[0] || !PathToNative(path, report->logPath, sizeof(path))) {
    ErrWriteStderr(NO_FOLDER, sizeof(NO_FOLDER) - 1);
    return;
  }
  // The user's alone, and never written through a link someone planted in
  // its place.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    char line[NATIVE_PATH_BYTES + 128];
    StrPrintfA(line, sizeof(line), "Crash log not written: open(%s): %s\n", path,
               strerror(errno));
    ErrWriteStderr(line, StrLenA(line));
    return;
  }
  const char *p = report->text;
  // Stops at the first zero in the text, not at length.
  uint32_t left = StrLenA(p);
  while (left) {
    ssize_t n = write(fd, p, left);
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR)
      continue;
    // Another error, or no progress, ends the loop: the log keeps what got through, and the crash
    // path cannot spin here.
    if (n <= 0)
      break;
    // A write may take part of the bytes; the rest goes out in the next round.
    p += n;
    left -= (uint32_t)n;
  }
  close(fd);
}

void ErrReportFinish(ErrReport *report, CErrSymbols *symbols, const ErrException *exception,
                     const char *kind, const char *file, int line) {
  (void)exception;
  // The file comes first, so it is already written if a later step fails or hangs. The dialog
  // comes last because a mail started on this text area puts its block in the end of it and cuts
  // the report there.
  ErrReportAppendToLog(report);
  // The report is also shown where a person running the program from a
  // terminal sees it, with this system's line ends. No minidump: this
  // system has no such format; the log holds the registers, code, trace
  // and stack.
  char lines[4096];
  uint32_t used = 0;
  for (const char *p = report->text; *p; ++p) {
    // Drops the "\r" of a pair and keeps a lone one. Reading p[1] is fine at the end of the text,
    // where it is the terminating zero.
    if (*p == '\r' && p[1] == '\n')
      continue;
    lines[used++] = *p;
    // Sent in blocks of 4096 bytes from the stack, so the report needs no second buffer of its own
    // size.
    if (used == sizeof(lines)) {
      ErrWriteStderr(lines, used);
      used = 0;
    }
  }
  ErrWriteStderr(lines, used);
  ErrDialogShow(symbols->programName, kind, file, line, ERR_REPORT_TEXT_BYTES, report->text);
}

// Copies the extra text as it is, with none of the line-end or dot replacement of the other
// writers, and cuts it to the room left.
void ErrReportAppendExtra(ErrReport *report) {
  uint32_t bytes;
  const char *extra = ErrExtraText(&bytes);
  uint32_t room = ERR_REPORT_TEXT_BYTES - report->length;
  if (bytes > room)
    bytes = room;
  for (uint32_t i = 0; i < bytes; ++i)
    report->text[report->length + i] = extra[i];
  report->length += bytes;
  // With the text full this is the index ERR_REPORT_TEXT_BYTES, the spare last byte of the array.
  report->text[report->length] = 0;
}
