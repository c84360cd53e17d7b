/*
 * Runs one command and gathers its two output streams into a text report. DiagExec writes a header
 * line, spawns the command with a pipe for each stream, and polls both until they reach their end.
 * Bytes pass through a Reader, from which Flush moves whole lines, so lines of the two streams do
 * not mix halfway unless one overfills the buffer. The command is reaped last, and a nonzero exit
 * is noted.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "base/rtl/str.h"
#include "net/diaglib/diaglib.h"

extern char **environ;

namespace {

constexpr uint32_t READ_BYTES = 8192;
constexpr int POLL_MS = 100;

// One of the command's output pipes: bytes wait here until a line is whole.
struct Reader {
  int fd;
  char buffer[READ_BYTES];
  uint32_t used;
};

void Flush(Reader *r, TArray<char> *report, bool all) {
  uint32_t keep = 0;
  if (!all) {
    // With "ab\ncd" in the buffer, end stops at 3: the first line goes out and the 2 bytes of "cd"
    // wait for more.
    uint32_t end = r->used;
    while (end && r->buffer[end - 1] != '\n')
      --end;
    // A full buffer without a line end goes out as it is.
    if (!end && r->used == READ_BYTES)
      end = r->used;
    keep = r->used - end;
  }
  uint32_t out = r->used - keep;
  if (out) {
    // The report stays zero-terminated.
    report->Trunc(report->Count() ? report->Count() - 1 : 0);
    report->Append(r->buffer, out);
    report->Add(0);
  }
  memmove(r->buffer, r->buffer + out, keep);
  r->used = keep;
}

void Failed(TArray<char> *report, const char *what, int error) {
  StrArrayPrintfA(report, "%s() failed %u\n%s\n", what, (unsigned)error, strerror(error));
}

}  // namespace

void DiagExec(const char *const *argv, TArray<char> *report, const std::atomic<bool> *cancel) {
  TArray<char> line;
  for (const char *const *a = argv; *a; ++a)
    StrArrayPrintfA(&line, a == argv ? "%s" : " %s", *a);
  if (!line.Count())
    line.Add(0);
  StrArrayPrintfA(report, "*--> %s <--*\n", line.Ptr());

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC)) {
    Failed(report, "CreatePipe", errno);
    return;
  }
  if (pipe2(err, O_CLOEXEC)) {
    Failed(report, "CreatePipe", errno);
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command that reads its input gets end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  // posix_spawnp returns the error number itself, so failed is reported and not errno.
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, (char *const *)argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  if (failed) {
    Failed(report, "Exec", failed);
    close(out[0]);
    close(err[0]);
    return;
  }

  Reader readers[2] = {{out[0], {}, 0}, {err[0], {}, 0}};
  uint32_t open = 2;
  bool canceled = false;
  while (open) {
    if (cancel && cancel->load() && !canceled) {
      canceled = true;
      // The loop goes on after the kill, so output already in the pipes is still collected.
      kill(pid, SIGKILL);
    }
    pollfd fds[2];
    nfds_t n = 0;
    for (Reader &r : readers) {
      if (r.fd >= 0)
        fds[n++] = {r.fd, POLLIN, 0};
    }
    // The timeout brings the loop back to the cancel flag within about 100 ms even when the
    // command is silent.
    if (poll(fds, n, POLL_MS) <= 0)
      continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents)
        continue;
      Reader *r = fds[i].fd == readers[0].fd ? &readers[0] : &readers[1];
      // The size asked for is never 0, which would look like end of file: Flush always frees space
      // in a full buffer.
      ssize_t got = read(r->fd, r->buffer + r->used, READ_BYTES - r->used);
      if (got > 0) {
        r->used += (uint32_t)got;
        Flush(r, report, false);
      } else if (got == 0 || errno != EINTR) {
        Flush(r, report, true);
        close(r->fd);
        r->fd = -1;
        --open;
      }
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (canceled)
    return;
  // Death by a signal is reported as 128 plus its number, so signal 9 gives 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code)
    StrArrayPrintfA(report, "'%s' exit code %d\n", line.Ptr(), code);
}
