/*
 * Keeps the single game UI record behind s_context and runs the sibling contexts' callbacks in
 * step with it. Creation allocates the record, resets it and only then runs the siblings' create
 * callbacks; destruction runs their destroy callbacks before the record is freed. A static object
 * enters these functions in the UI service table during static initialisation. Access and reset
 * both need a created record and assert on it.
 */
#include "yv/ui/game/gmcontext.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/uiapi_internal.h"

namespace {

GmContext *s_context;
GmSiblingContext s_siblings[GM_SIBLINGS];
void (*s_skillListReset)() = GmCtlSkillListResetContext;

// The shell owns the context's lifetime; it reaches this module through its
// service table, since it sits below the game UI.
struct GmContextRegistration {
  GmContextRegistration() {
    UiServices *services = UiServicesEdit();
    services->gmContextCreate = GmContextCreate;
    services->gmContextDestroy = GmContextDestroy;
    services->gmContextReset = GmContextReset;
  }
} s_registration;

void ResetName(TArray<uint16_t> *name) {
  // An empty name is one zero unit, not an empty array, so a terminator is present after each
  // reset.
  name->SetCount(1);
  (*name)[0] = 0;
}

}  // namespace

void GmContextCreate() {
  ASSERT_MSG(!s_context, "!s_context");
  GmContext *context = new (MEM_ALLOC(sizeof(GmContext), MEM_FLAG_ZERO)) GmContext;
  context->heroCommanders.SetAlloc(7, 0);
  // Must be set before the reset, which asserts on it and writes through it.
  s_context = context;
  GmContextReset();
  for (const GmSiblingContext &sibling : s_siblings)
    if (sibling.create)
      sibling.create();
}

void GmContextDestroy() {
  // Runs even without a record, so each destroy callback must cope with having nothing to destroy.
  for (const GmSiblingContext &sibling : s_siblings)
    if (sibling.destroy)
      sibling.destroy();
  if (!s_context)
    return;
  s_context->~GmContext();
  MemFree(s_context);
  s_context = nullptr;
}

void GmContextReset() {
  ASSERT_MSG(s_context, "s_context");
  for (const GmSiblingContext &sibling : s_siblings)
    if (sibling.reset)
      sibling.reset();
  if (s_skillListReset)
    s_skillListReset();
  GmContext *c = s_context;
  for (uint32_t &word : c->deckState)
    word = 0;
  c->heroCommanders.Trunc(0);
  for (uint32_t &slot : c->heroCommanderSlot)
    slot = 0;
  c->mapZoom = 1.0f;
  c->partyBattleType = 11;
  ResetName(&c->battleName15);
  ResetName(&c->battleName4);
  c->partySearchTab = 0;
}

GmContext *GmContextGet() {
  ASSERT_MSG(s_context, "s_context");
  return s_context;
}

GmSiblingContext GmContextSetSibling(uint32_t sibling, const GmSiblingContext &context) {
  ASSERT(sibling < GM_SIBLINGS);
  // Copied before the overwrite so a caller can restore it later.
  const GmSiblingContext previous = s_siblings[sibling];
  s_siblings[sibling] = context;
  return previous;
}

void GmContextSetSkillListReset(void (*reset)()) {
  s_skillListReset = reset;
}
