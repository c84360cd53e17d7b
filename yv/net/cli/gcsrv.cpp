/*
 * Routes the network events of the login client to the game or auth handler. A connected event
 * creates a node that keeps the handler, socket and record; later events find it by connection id,
 * and a zero return for a connect or for data disconnects the socket. Closing takes two steps: the
 * closed event tells the handler and posts a destroy event, which then frees the node. Events of a
 * known kind are stopped here and followed by a run of the client's queue, while other kinds pass
 * on untouched.
 */
#include "yv/net/cli/gcsrv.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

// In playback socket and record stay null, which is why Disconnect and DestroyNode test them.
struct GcSrvNode {
  uint32_t connId;
  IoSocket *socket;
  GcConnRecord *record;  // holds a reference
  void *conn;            // the protocol's connection object
  GcProtocolHandler handler;
};

// Only the context thread touches the nodes.
TArray<GcSrvNode *> s_nodes;

GcProtocolHandler HandlerOf(uint32_t protocol) {
  switch (protocol) {
    case GC_PROTOCOL_GAME:
      return GcGameHandler;
    case GC_PROTOCOL_AUTH:
      return GcAuthHandler;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'protocol'");
      return GcAuthHandler;
  }
}

GcSrvNode *FindNode(uint32_t connId, uint32_t *index) {
  for (uint32_t k = 0; k < s_nodes.Count(); ++k)
    if (s_nodes[k]->connId == connId) {
      if (index)
        *index = k;
      return s_nodes[k];
    }
  return nullptr;
}

void DestroyNode(uint32_t index) {
  GcSrvNode *node = s_nodes[index];
  // The handler goes first, while the node still holds its socket and record, so that it can let
  // go of its connection object.
  node->handler(GC_OP_DESTROYED, node->socket, 0, nullptr, &node->conn);
  if (node->record)
    GcConnRelease(node->record);
  s_nodes.DeleteOrdered(index);
  MemFree(node);
}

void Disconnect(GcSrvNode *node) {
  if (node->socket)
    IoSocketDisconnect(node->socket, true);
}

}  // namespace

void GcServerDispatch(const EventRecord *event, const void *payload) {
  EventNetworkHead head;
  memcpy(&head, payload, sizeof(head));
  const uint8_t *data = (const uint8_t *)payload + sizeof(head);
  switch (head.kind) {
    case GC_NET_CONNECT_FAILED: {
      // A payload too short to name its protocol counts as auth. No node exists yet, so the
      // handler gets no connection slot.
      uint32_t protocol = head.bytes >= 4 ? ByteGetLe32(data) : GC_PROTOCOL_AUTH;
      HandlerOf(protocol)(GC_OP_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
      break;
    }
    case GC_NET_CONNECTED: {
      GcConnectBlock block;
      if (head.bytes != sizeof(block))
        break;
      memcpy(&block, data, sizeof(block));
      GcSrvNode *node = new (MEM_ALLOC(sizeof(GcSrvNode), MEM_FLAG_ZERO)) GcSrvNode();
      node->connId = block.connId;
      // A replayed event names objects of another run.
      if (!GcGetEventBinding()->isPlayback()) {
        node->socket = block.socket;
        node->record = block.record;
      }
      node->handler = HandlerOf(block.protocol);
      // The node is listed before its handler runs. If the handler refuses, the node stays listed
      // until the close and destroy events arrive.
      s_nodes.Add(node);
      if (!node->handler(GC_OP_CONNECTED, node->socket, sizeof(block), &block, &node->conn))
        Disconnect(node);
      break;
    }
    case GC_NET_CLOSED: {
      GcSrvNode *node = FindNode(head.connId, nullptr);
      if (node)
        node->handler(GC_OP_CLOSED, node->socket, 0, nullptr, &node->conn);
      const GcEventBinding *events = GcGetEventBinding();
      EventContext *context = events->getActive();
      // Without an active context no destroy event is posted, and the node stays until
      // GcServerDestroyAll.
      if (context)
        events->post(context, head.connId, GC_NET_DESTROY, nullptr, 0);
      break;
    }
    case GC_NET_DESTROY: {
      uint32_t index;
      if (FindNode(head.connId, &index))
        DestroyNode(index);
      break;
    }
    case GC_NET_DATA: {
      GcSrvNode *node = FindNode(head.connId, nullptr);
      if (node && !node->handler(GC_OP_DATA, node->socket, head.bytes, data, &node->conn))
        Disconnect(node);
      break;
    }
    case GC_NET_LOOKUP_DONE:
    case GC_NET_AUTH_RELEASED:
      break;
    default:
      return;  // the login client's notifications go on to other handlers
  }
  *event->stop = 1;
  const GcClientHooks *hooks = GcGetClientHooks();
  if (hooks->runQueue)
    hooks->runQueue();
}

void GcServerDisconnectAll() {
  for (GcSrvNode *node : GcEach(s_nodes))
    Disconnect(node);
}

void GcServerDestroyAll() {
  while (s_nodes.Count())
    DestroyNode(0);
}
