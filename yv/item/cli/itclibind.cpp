// The item client's default services: the modules it reaches at run time.
// The agent-view layer has no item attach or item value call yet; those
// stand as no-ops until it does.
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "net/msg/msgconn.h"
#include "yv/agentview/avapi.h"
#include "yv/composite/cpsapi.h"
#include "yv/download/download.h"
#include "yv/item/cli/itcli.h"
#include "yv/net/cli/gcgamecmd.h"

ItemCliServices ItemCliDefaultServices() {
  ItemCliServices s = {};
  s.broadcast = [](uint32_t uiMessage, const uint32_t *words, uint32_t) {
    FrameBroadcastMessage(uiMessage, (void *)words, nullptr);
  };
  s.send = [](const void *record, uint32_t bytes) {
    // Nothing goes out while no game connection exists.
    if (MsgConn *conn = GcGetGameConnection())
      MsgConnSend(conn, bytes, record);
  };
  s.log = [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); };
  s.dnRequestFiles = DnRequestFiles;
  s.dnCallWhenDone = [](void (*proc)()) { DnCallWhenDone(proc, false); };
  s.dnRemoveCallback = DnRemoveCallback;
  s.compositeGetFiles = CompositeGetFiles;
  s.compositeOnItemChanged = CompositeOnItemChanged;
  s.avRefreshItemView = AvRefreshItem;
  s.avCreateItemView = AvCreateItem;
  s.avRemoveItemView = AvDestroyItem;
  s.avSetGadgetState = AvSetItemOwner;
  s.avAttachItemView = [](uint32_t, uint32_t) {};
  s.avApplyItemValue = [](uint32_t, uint32_t) {};
  return s;
}
