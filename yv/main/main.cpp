// The client's entry point: the first thread starts the client, waits in the
// executive's run loop until the event system signals shutdown, stops the
// client and returns. The executive's own shutdown follows at exit.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/os/exe/exe.h"
#include "base/services/dnsname.h"
#include "platform/win/win.h"
#include "yv/download/download.h"
#include "yv/main/maincli.h"

namespace {

// The system's timer resolution is already finer than a millisecond: there
// is no period to begin, so none is ended either.
uint32_t TimerBeginPeriod() {
  return 0;
}

void TimerEndPeriod(uint32_t) {}

// Names of the process's threads (the comm files end with a line feed).
int ListThreads(FILE *out) {
  int count = 0;
  DIR *dir = opendir("/proc/self/task");
  while (dirent *entry = dir ? readdir(dir) : nullptr) {
    if (entry->d_name[0] == '.')
      continue;
    ++count;
    char path[300], name[32] = "?\n";
    snprintf(path, sizeof(path), "/proc/self/task/%s/comm", entry->d_name);
    if (FILE *comm = out ? fopen(path, "r") : nullptr) {
      if (!fgets(name, sizeof(name), comm))
        name[0] = 0;
      fclose(comm);
    }
    if (out)
      fprintf(out, "Thread at exit: %s", name);
  }
  if (dir)
    closedir(dir);
  return count;
}

// With YV_CHECK_EXIT set (test runs), the process proves at its very end
// that its threads ran and that the executive's shutdown ended every one of
// them; otherwise it names those left and ends with exit code 3.
void CheckExit() {
  bool ran = IoGetPerfCounter(IOPERF_THREADS_STARTED) >= 2;  // both workers
  if (!ran)
    fprintf(stderr, "The executive's threads never ran\n");
  // A finished thread may take a moment to leave the task list.
  for (int i = 0; i < 2000 && ListThreads(nullptr) != 1; ++i)
    usleep(1000);
  if (ListThreads(nullptr) != 1) {
    ListThreads(stderr);
    _exit(3);
  }
  if (!ran)
    _exit(3);
}

}  // namespace

int main() {
  // Registered before the executive's shutdown, so it runs after it.
  if (getenv("YV_CHECK_EXIT"))
    atexit(CheckExit);
  uint32_t period = TimerBeginPeriod();
  // A developer's own servers (tools/run-local.sh) stand in for the network's.
  if (!DnsNameReadEnvironment())
    fprintf(stderr, "Yolvane: YV_SERVER_HOST or YV_SERVER_PORTS cannot be read; "
                    "the network's own servers are used.\n");
  // A system that refuses threads gets one plain sentence and an orderly
  // end, not a crash report.
  bool started = MainCliStartup();
  if (!started)
    fprintf(stderr, "Yolvane cannot start: the system refused to start a thread (%s).\n",
            strerror(errno));
  IoRun();
  MainCliShutdown();
  if (period)
    TimerEndPeriod(period);
  // Without a display nothing was shown: that is a failure, not a run.
  if (started && WinDisplayFailed()) {
    fprintf(stderr, "Yolvane cannot start: no display could be opened (DISPLAY or "
                    "WAYLAND_DISPLAY names none that answers).\n");
    return 1;
  }
  // The patcher's error page was confirmed: the start failed.
  if (const char *failure = started ? DnGetStartFailure() : nullptr) {
    fprintf(stderr, "Yolvane cannot start: %s.\n", failure);
    return 1;
  }
  return started ? 0 : 1;
}
