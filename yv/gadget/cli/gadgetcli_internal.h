// The gadget client's context and what its units share.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/gadget/cli/gadgetcli.h"

struct GadgetCliContext {
  TArray<GadgetCliGadget> gadgets{16};
};

GadgetCliContext *GadgetCliGetContext();
// A gadget agent's data, writable; null for an agent that is not one.
GadgetCliAgent *GadgetCliFindAgent(uint32_t agent);
