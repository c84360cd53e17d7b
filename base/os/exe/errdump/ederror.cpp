#include "base/os/exe/errdump/ederror.h"

#include <cstdio>
#include <unistd.h>

void ErrAssert(const char *expression, const char *file, int line) {
  if (!file)
    file = __FILE__;
  // No heap, no locks: the process may be in any state here.
  char text[1024];
  int n = snprintf(text, sizeof(text), "*--> Crash <--*\nAssertion: %s\n%s(%d)\n",
                   expression ? expression : "", file, line);
  if (n > 0) {
    size_t len = (size_t)n < sizeof(text) ? (size_t)n : sizeof(text) - 1;
    ssize_t r = write(STDERR_FILENO, text, len);
    (void)r;
  }
  _exit(1);
}
