// The slot's object, for the message connections and their tests.
#pragma once

#include "base/rtl/array.h"
#include "net/msg/msgprop.h"

struct MsgProp {
  TArray<MsgConn *> msgConns{64};
};
