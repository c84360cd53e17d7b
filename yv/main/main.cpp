// The client's entry point: the first thread starts the client, waits in the
// executive's run loop until the event system signals shutdown, stops the
// client and returns. The executive's own shutdown follows at exit.
#include "base/os/exe/exe.h"

namespace {

// The system's timer resolution is already finer than a millisecond: there
// is no period to begin, so none is ended either.
uint32_t TimerBeginPeriod() {
  return 0;
}

void TimerEndPeriod(uint32_t) {}

// Until the client's own start-up runs here, there is no game to start:
// start the watchdog as the client does, bring the I/O layer up and ask for
// quit, as the start-up does on every path that ends without a game.
void ClientStartup() {
  ThreadWatchdog(1, 0);
  IoInitialize();
  ExeRequestQuit();
}

void ClientShutdown() {}

}  // namespace

int main() {
  uint32_t period = TimerBeginPeriod();
  ClientStartup();
  IoRun();
  ClientShutdown();
  if (period)
    TimerEndPeriod(period);
  return 0;
}
