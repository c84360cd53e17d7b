/*
 * Registers, during static initialization, the procedures that create and destroy a property
 * context's connection table, and clears a player's entry when its connection leaves.
 */
#include "net/msg/msgprop.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"
#include "net/msg/msgprop_internal.h"

void *MsgPropCreate() {
  return new (MEM_ALLOC(sizeof(MsgProp), 0)) MsgProp;
}

void MsgPropDestroy(void *object) {
  if (!object)
    return;
  MsgProp *prop = (MsgProp *)object;
  // Placement new built the object in heap memory, so its destructor must run by hand before the
  // memory is freed.
  prop->~MsgProp();
  MemFree(prop);
}

void MsgPropRemoveConn(MsgConn *msgConn, uint32_t playerId) {
  MsgProp *prop = (MsgProp *)PropContextGetSlot(PROP_SLOT_MSGPROP);
  ASSERT(prop);
  ASSERT(prop->msgConns[playerId] == msgConn);
  prop->msgConns[playerId] = nullptr;
}

namespace {

struct MsgPropRegistration {
  MsgPropRegistration() {
    PropSetCreateProc(PROP_SLOT_MSGPROP, MsgPropCreate);
    PropSetDestroyProc(PROP_SLOT_MSGPROP, MsgPropDestroy);
  }
} s_registration;

}  // namespace
