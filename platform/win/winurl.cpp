// The browser is the desktop's: xdg-open picks it. The address goes to it
// as one argument, never through a shell.

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <thread>

#include "base/services/url.h"
#include "platform/win/win.h"

extern char **environ;

bool WinOpenUrl(const char *url) {
  if (!url || (strncasecmp(url, "http://", 7) && strncasecmp(url, "https://", 8)))
    return false;
  char *argv[] = {(char *)"xdg-open", (char *)url, nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ))
    return false;
  // Reaped aside: xdg-open may wait for the browser.
  std::thread([pid] {
    int status;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

namespace {

struct UrlOpenerRegistration {
  UrlOpenerRegistration() { UrlSetOpenProc(WinOpenUrl); }
} s_urlOpenerRegistration;

}  // namespace
