// The deadlock report: every named thread of the executive, each with what
// can be read of it. A thread's stack can only be walked from the thread
// itself, so each one is interrupted in turn by a signal whose handler
// writes the thread's own section into the report.
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/os/exe/exe.h"

namespace {

constexpr uint32_t ANSWER_WAIT_MS = 1000;

// One request at a time: the thread list's lock is held by the writer.
std::atomic<uint32_t> s_askedThread{0};
std::atomic<ErrReport *> s_askedReport{nullptr};
CErrSymbols *s_askedSymbols;
const char16_t *s_askedName;
sem_t s_answered;

int DeadlockSignal() { return SIGRTMIN + 2; }

void AnswerDeadlockSignal(int, siginfo_t *, void *context) {
  if (ErrThreadId() != s_askedThread.load())
    return;
  // Taking the report marks the request as answered; a writer that gave up
  // waiting finds it gone and waits for this section to end.
  ErrReport *report = s_askedReport.exchange(nullptr);
  if (!report)
    return;
  // The interrupted thread may be between a call and its look at errno.
  int savedErrno = errno;
  ErrReportThread(report, s_askedSymbols, ErrThreadId(), s_askedName,
                  (const ErrContext *)context, true);
  sem_post(&s_answered);
  errno = savedErrno;
}

bool WaitAnswer(uint32_t ms) {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (long)(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_nsec -= 1000000000L;
    ++until.tv_sec;
  }
  for (;;) {
    if (sem_timedwait(&s_answered, &until) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

void WriteThread(ErrReport *report, CErrSymbols *symbols, ThreadRec *rec) {
  uint32_t id = rec->handle ? ThreadGetSystemId(rec->handle) : 0;
  if (id) {
    s_askedSymbols = symbols;
    s_askedName = rec->name;
    s_askedThread.store(id);
    s_askedReport.store(report);
    if (syscall(SYS_tgkill, getpid(), (pid_t)id, DeadlockSignal()) == 0) {
      if (WaitAnswer(ANSWER_WAIT_MS))
        return;
      if (!s_askedReport.exchange(nullptr)) {
        WaitAnswer(~0u >> 1);  // it is writing its section now
        return;
      }
    }
    s_askedReport.store(nullptr);
    s_askedThread.store(0);
  }
  // Blocked the signal, not started yet or already gone: the name only.
  ErrReportPrintf(report, "*--> %SThread %#x <--*\r\nNo answer\r\n\r\n", rec->name, id);
}

bool InstallDeadlockReport() {
  sem_init(&s_answered, 0, 0);
  struct sigaction action = {};
  action.sa_sigaction = AnswerDeadlockSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(DeadlockSignal(), &action, nullptr);
  ThreadSetDeadlockReportProc(ErrDeadlockReport);
  return true;
}

bool s_installed = InstallDeadlockReport();

}  // namespace

void ErrDeadlockReport(TList<ThreadRec> *threads) {
  ErrReport *report = ErrReportCreate();
  if (!report)
    return;
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
  ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
  CErrSymbols symbols;
  ErrSymbolsInit(&symbols);
  ErrReportSystem(report, &symbols);
  for (ThreadRec *rec = threads->Head(); rec; rec = threads->Next(rec))
    WriteThread(report, &symbols, rec);
  ErrReportAppendToLog(report);
  ErrReportRelease(report);
}
