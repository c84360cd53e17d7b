#include "base/os/osexcept.h"

#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include "base/os/exe/errdump/ederror.h"

// Reads memory that may not be mapped without faulting again.
static bool ReadOwnMemory(uintptr_t address, void *dst, size_t bytes) {
  struct iovec local = {dst, bytes};
  struct iovec remote = {(void *)address, bytes};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)bytes;
}

int OsBreakpointFilter(const ErrException *exception) {
  if (!exception || exception->signal != SIGTRAP || !exception->context)
    return 1;
#if defined(__x86_64__) || defined(__i386__)
  const ucontext_t *context = (const ucontext_t *)exception->context;
#if defined(__x86_64__)
  uintptr_t pc = (uintptr_t)context->uc_mcontext.gregs[REG_RIP];
#else
  uintptr_t pc = (uintptr_t)context->uc_mcontext.gregs[REG_EIP];
#endif
  // The processor reports a breakpoint with the instruction pointer already
  // past it: continuing from the context steps over it.
  uint8_t code[2];
  if (!ReadOwnMemory(pc - 1, code, sizeof(code)))
    return -1;
  if (code[0] == 0xCC && (code[1] == 0xC3 || code[1] == 0xCC))
    return 1;  // a breakpoint routine compiled in on purpose
  return -1;
#else
  return 1;
#endif
}

// A thread's stack guard here is a mapping that stays in place after it was
// hit, not a page that turns ordinary once touched; what lets the next
// overflow be caught is the report's own signal stack (ErrThreadStackAttach).
bool OsStackGuardRearm(uint32_t code) {
  return code == OS_EXCEPTION_STACK_OVERFLOW;
}
