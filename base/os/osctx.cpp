// The thread's current property context.
#include "base/rtl/prop.h"

namespace {
thread_local PropContext *t_context;
}

PropContext *PropContextGet() {
  return t_context;
}

void PropContextSet(PropContext *context) {
  t_context = context;
}
