// The scheduler's binding to the executive's idle procedures, shutdown
// event and sleep.
#include <atomic>

#include "base/os/exe/exetime.h"
#include "engine/event/evt_internal.h"

namespace {

// Until the worker layer runs the idle procedures, registering the
// scheduler and setting the shutdown event have nothing to reach.
void IdleProcAdd(EventIdleProc) {}
void IdleProcRemove(EventIdleProc) {}
void Shutdown() {}

const EventExeBinding s_exeBinding = {IdleProcAdd, IdleProcRemove, Shutdown, ExeTimeSleep};

std::atomic<const EventExeBinding *> s_binding{&s_exeBinding};

}  // namespace

const EventExeBinding *EventSetExeBinding(const EventExeBinding *binding) {
  return s_binding.exchange(binding ? binding : &s_exeBinding);
}

const EventExeBinding *EventGetExeBinding() {
  return s_binding.load(std::memory_order_acquire);
}
