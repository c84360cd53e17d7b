// The scheduler's binding to the executive: its idle procedures, shutdown
// event and sleep, and the executive's requests to quit.
#include <atomic>

#include "base/os/exe/exe.h"
#include "engine/event/evt_internal.h"

namespace {

const EventExeBinding s_exeBinding = {ExeIdleProcAdd, ExeIdleProcRemove, IoShutdown, IoSleep};

std::atomic<const EventExeBinding *> s_binding{&s_exeBinding};

// A quit the executive asks for (a full disk, the first thread's start-up)
// ends the contexts in order; with none, it sets the shutdown event.
const bool s_quitInstalled = [] {
  ExeSetQuitProc(EventQuit);
  return true;
}();

}  // namespace

const EventExeBinding *EventSetExeBinding(const EventExeBinding *binding) {
  return s_binding.exchange(binding ? binding : &s_exeBinding);
}

const EventExeBinding *EventGetExeBinding() {
  return s_binding.load(std::memory_order_acquire);
}
