// Property contexts: per-module state slots of the current event context,
// found through the thread's current context pointer, and the product's
// identity constants.
#pragma once

#include <cstdint>

constexpr unsigned PROP_NUM_SLOTS = 24;

// Slots of the modules that register themselves.
enum : unsigned {
  PROP_SLOT_RANDOM = 0,
  PROP_SLOT_TIME = 1,
  PROP_SLOT_AGENT = 2,
  PROP_SLOT_EVENT = 3,
  PROP_SLOT_MAP = 5,
  PROP_SLOT_TEXT = 6,
  PROP_SLOT_FILECLI = 8,
  PROP_SLOT_MSGPROP = 9,
  PROP_SLOT_ACCOUNT = 10,
  PROP_SLOT_CHAR = 11,
  PROP_SLOT_CINEMATIC = 12,
  PROP_SLOT_GADGET = 14,
  PROP_SLOT_GUILD = 15,
  PROP_SLOT_ITEM = 16,
  PROP_SLOT_MISSION = 17,
  PROP_SLOT_PARTY = 19,
  PROP_SLOT_TRADE = 22,
};

enum : uint32_t {
  PROP_CONTEXT_INTERACTIVE = 1,
  PROP_CONTEXT_BARE = 2,  // run no creators
};

struct PropContext;

// A current context pointer of all ones reads as a context without slots.
#define PROP_CONTEXT_NO_SLOTS ((PropContext *)(intptr_t)-1)

typedef void *(*PropCreateProc)();
typedef void (*PropDestroyProc)(void *object);

// Called only from static initialisers.
void PropSetCreateProc(unsigned slot, PropCreateProc proc);
void PropSetDestroyProc(unsigned slot, PropDestroyProc proc);

PropContext *PropContextCreate(uint32_t flags);
void PropContextDestroy(PropContext *context);

// The slots of the current context, or of the default context when none is.
void *PropContextGetSlot(unsigned slot);
void PropContextSetSlot(unsigned slot, void *object);
bool PropIsInteractive();
bool PropIsDefault();

// The calling thread's current context (null: the default); every thread
// starts with null. Kept by the OS layer.
PropContext *PropContextGet();
void PropContextSet(PropContext *context);

const char16_t *ProductGetName();
const char16_t *ProductGetAbbrev();
const char16_t *ProductGetGameCode();
uint32_t ProductGetProgramId();
uint32_t ProductGetBuild();
