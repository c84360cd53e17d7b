/*
 * Keeps a list of handlers for each event id, sorted by descending key, and walks it to deliver an
 * event. Adding inserts at the sorted place and removing frees the first match. A dispatch moves a
 * marker node of its own through the same list, so handlers may change that list while it runs.
 * EvtDispatcherInit sets the link offset and has to come before a handler is linked.
 */
#include <cstddef>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/event/evt_internal.h"

void EvtDispatcherInit(EvtDispatcher *dispatcher) {
  for (TList<EvtHandler> &list : dispatcher->m_handler)
    list.SetLinkOffset((int32_t)offsetof(EvtHandler, link));
}

void EvtDispatcherClear(EvtDispatcher *dispatcher) {
  for (TList<EvtHandler> &list : dispatcher->m_handler) {
    while (EvtHandler *handler = list.Head()) {
      list.Unlink(handler);
      handler->~EvtHandler();
      MemFree(handler);
    }
  }
}

void EvtDispatcherAdd(EvtDispatcher *dispatcher, uint32_t id, EventProc proc, int32_t key) {
  ASSERT(id < arrsize(dispatcher->m_handler));
  TList<EvtHandler> &list = dispatcher->m_handler[id];
  auto *record = new (MEM_ALLOC(sizeof(EvtHandler), MEM_FLAG_ZERO)) EvtHandler;
  record->marker = 0;
  record->proc = proc;
  record->key = key;
  // Markers of dispatches in progress are passed over: a handler added below
  // a marker runs in that dispatch.
  EvtHandler *before = list.Head();
  // Equal keys are passed too, so a new record lands behind them: adding key 7 to keys 7, 0 gives
  // 7, 7, 0. If no smaller key is found, before ends as null and the record goes to the tail.
  while (before && (before->marker || before->key >= key))
    before = list.Next(before);
  list.Link(record, LIST_LINK_BEFORE, before);
}

void EvtDispatcherRemove(EvtDispatcher *dispatcher, uint32_t id, EventProc proc) {
  ASSERT(id < arrsize(dispatcher->m_handler));
  TList<EvtHandler> &list = dispatcher->m_handler[id];
  for (EvtHandler *handler = list.Head(); handler; handler = list.Next(handler)) {
    if (!handler->marker && handler->proc == proc) {
      list.Unlink(handler);
      handler->~EvtHandler();
      MemFree(handler);
      return;
    }
  }
}

void EvtDispatch(EvtDispatcher *dispatcher, uint32_t mode, uint32_t id, uint32_t bytes,
                 const void *payload, void *out) {
  auto &m_handler = dispatcher->m_handler;
  ASSERT(id < arrsize(m_handler));
  TList<EvtHandler> &list = m_handler[id];

  uint32_t stop = 0;
  const EventRecord record = {mode, id, bytes, &stop, out};

  // The marker keeps the place while handlers add and remove handlers.
  EvtHandler marker;
  marker.marker = 1;
  marker.proc = nullptr;
  marker.key = 0;
  list.Link(&marker, LIST_LINK_AFTER, nullptr);
  for (;;) {
    EvtHandler *next = list.Next(&marker);
    if (!next)
      break;
    // The marker moves past the handler before the call, so a handler that removes and frees
    // itself leaves the walk's position intact.
    list.Link(&marker, LIST_LINK_AFTER, next);
    // Another dispatch of this id further up the stack owns the rest.
    if (next->marker)
      break;
    next->proc(&record, payload);
    if (stop)
      break;
  }
  list.Unlink(&marker);
}
