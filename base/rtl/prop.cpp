/*
 * Gives each thread a current context: an array of slot objects built and torn down by registered
 * procedures. The accessors go through GetContextSafe, which falls back to one static default
 * context when the thread has none. Creation and destruction make their context current while the
 * procedures run, so those reach it through the same accessors. A creator has to be registered
 * before a context is created to take part in it.
 */
#include "base/rtl/prop.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

struct PropContext {
  void *slots[PROP_NUM_SLOTS];
  uint32_t nonInteractive;
};

namespace {

// Constant-initialised: static initialisers of other modules may fill them
// in any order.
PropCreateProc s_createProcs[PROP_NUM_SLOTS];
PropDestroyProc s_destroyProcs[PROP_NUM_SLOTS];
PropContext s_defaultContext;

PropContext *GetContextSafe() {
  PropContext *context = PropContextGet();
  return context ? context : &s_defaultContext;
}

void DestroySlots(PropContext *context, bool clearProcs) {
  for (unsigned slot = PROP_NUM_SLOTS; slot-- > 0;) {
    if (s_destroyProcs[slot] && context->slots[slot])
      s_destroyProcs[slot](context->slots[slot]);
    if (clearProcs)
      s_destroyProcs[slot] = nullptr;
  }
}

// Frees the default context's slots at exit, after every other context.
struct DefaultContextCleanup {
  ~DefaultContextCleanup() {
    if (PropContext *context = PropContextGet())
      ASSERT(context == &s_defaultContext);
    DestroySlots(&s_defaultContext, true);
  }
} s_cleanup;

}  // namespace

void PropSetCreateProc(unsigned slot, PropCreateProc proc) {
  ASSERT(slot < PROP_NUM_SLOTS);
  s_createProcs[slot] = proc;
}

void PropSetDestroyProc(unsigned slot, PropDestroyProc proc) {
  ASSERT(slot < PROP_NUM_SLOTS);
  s_destroyProcs[slot] = proc;
}

PropContext *PropContextCreate(uint32_t flags) {
  auto *context = (PropContext *)MEM_ALLOC(sizeof(PropContext), MEM_FLAG_ZERO);
  // Stored inverted, so the zero-filled default context counts as interactive. Flags of 1 give 0
  // here, flags of 2 give 1.
  context->nonInteractive = 1 - (flags & PROP_CONTEXT_INTERACTIVE);
  PropContext *prev = PropContextGet();
  PropContextSet(context);
  if (!(flags & PROP_CONTEXT_BARE)) {
    // In slot order: a creator may use the slots filled before it.
    for (unsigned slot = 0; slot < PROP_NUM_SLOTS; ++slot) {
      if (s_createProcs[slot])
        context->slots[slot] = s_createProcs[slot]();
    }
  }
  PropContextSet(prev);
  return context;
}

void PropContextDestroy(PropContext *context) {
  PropContext *prev = PropContextGet();
  PropContextSet(context);
  // Reverse order: later slots may rely on earlier ones while they go.
  DestroySlots(context, false);
  // Restoring a pointer to the destroyed context would leave it dangling. Only the calling thread
  // is adjusted, so no other thread may still have this context current.
  PropContextSet(prev == context ? nullptr : prev);
  // With no other context current, this stops the static default context from reaching MemFree.
  ASSERT(context != GetContextSafe());
  MemFree(context);
}

void *PropContextGetSlot(unsigned slot) {
  ASSERT(slot < PROP_NUM_SLOTS);
  PropContext *context = GetContextSafe();
  if (context == PROP_CONTEXT_NO_SLOTS)
    return nullptr;
  return context->slots[slot];
}

// An object already in the slot is overwritten without its destroyer being run.
void PropContextSetSlot(unsigned slot, void *object) {
  ASSERT(slot < PROP_NUM_SLOTS);
  PropContext *context = GetContextSafe();
  ASSERT(context != PROP_CONTEXT_NO_SLOTS);
  context->slots[slot] = object;
}

bool PropIsInteractive() {
  PropContext *context = GetContextSafe();
  return context != PROP_CONTEXT_NO_SLOTS && !context->nonInteractive;
}

// The all-ones context is not null, so it does not count as the default.
bool PropIsDefault() {
  return !PropContextGet();
}

const char16_t *ProductGetName() {
  return u"Yolvane";
}

const char16_t *ProductGetAbbrev() {
  return u"Yv";
}

const char16_t *ProductGetGameCode() {
  return u"vo1";
}

uint32_t ProductGetProgramId() {
  return 1;
}

uint32_t ProductGetBuild() {
  return 37092;
}
