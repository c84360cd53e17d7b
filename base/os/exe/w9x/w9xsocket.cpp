// The socket back end: non-blocking sockets served by one thread, "W9xSock".
// It installs itself into the I/O table's socket slots.
//
// The thread waits on an epoll set that holds every socket (edge-triggered)
// and the wake descriptor of its message queue. Other threads never call a
// notify procedure: they post messages (connect checks, sent notifications,
// close notifications) that the thread handles in order, each looking the
// socket up again in the table so that a socket gone in the meantime is
// simply not found.
#include "base/os/exe/exesock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exesock_internal.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

namespace {

constexpr uint32_t SOCKET_RECV_BUFFER_BYTES = 2920;  // two 1,460-byte segments

// Messages of the socket thread's queue.
enum : uint32_t {
  WM_CLOSE = 0x0010,
  WM_USER = 0x0400,            // lParam: socket id; run its connect check
  WM_USER_SENT = WM_USER + 1,  // lParam: socket id; deliver its sent notifications
  SELECT_MSG_FIRST = 0x8000,   // wParam: system socket; lParam: FD_* event
  SELECT_MSG_LAST = 0xBFFF,
};

// Socket events, as select messages carry them.
enum : uint32_t {
  FD_READ = 1,
  FD_WRITE = 2,
  FD_CONNECT = 16,
  FD_CLOSE = 32,
};

enum : uint32_t {
  COMMAND_CONNECT = 0,
  COMMAND_SENT = 1,
};

enum : uint32_t {
  SOCKET_FLAG_CONNECTED = 1,
  SOCKET_FLAG_DISCONNECTED = 2,
};

// The epoll key of the wake descriptor; sockets use their select message
// id and system socket, which can never both be 0.
constexpr uint64_t WAKE_KEY = 0;

struct Command {
  TLink<Command> link;
  uint32_t code;  // COMMAND_*
  void *param;
  uint8_t firstByte;  // connect
  const void *data;   // sent notification
  uint32_t bytes;
};

struct Message {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// The socket thread's stand-in for a window: what it waits on and its
// message queue.
struct SockWindow {
  int epollFd;
  int wakeFd;
  CCritSect queueLock;
  TArray<Message> queue;
};

struct TableEntry {
  uint32_t id;
  int fd;
  uint32_t selectId;
  IoSocket *object;
  IoSocketNotifyProc notifyProc;
};

}  // namespace

struct IoSocket {
  CCritSect lock;  // commands and pending output
  TList<Command> commands;
  TArray<uint8_t> pending{256};
  uint32_t selectId;
  IoSocketNotifyProc notifyProc;
  uint32_t id;
  int fd;  // -1 once closed
  int connectError;  // of a connect that failed before it was under way
  std::atomic<uint32_t> flags{0};
  uint32_t fill;
  void *userData;
  uint8_t buffer[SOCKET_RECV_BUFFER_BYTES];

  bool IsConnected() const { return (flags.load() & SOCKET_FLAG_CONNECTED) != 0; }
  bool IsDisconnected() const { return (flags.load() & SOCKET_FLAG_DISCONNECTED) != 0; }
  // Only a socket that has ended, or never connected, may be deleted.
  void CheckDeletable() const { ASSERT(IsDisconnected() || !IsConnected()); }
  void CheckOpen() const { ASSERT(!IsDisconnected()); }
};

namespace {

// Under the socket lock: the table, the window, the thread and the ready
// event, and the id counters.
CCritSect s_sockLock;
TArray<TableEntry> s_table;
SockWindow *s_window;
ExeThread *s_thread;
ExeEvent *s_readyEvent;
uint32_t s_nextSocketId;
uint32_t s_selectCounter;

// ---------------------------------------------------------------------------
// Queue

bool PostSockMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  s_sockLock.Enter();
  SockWindow *window = s_window;
  if (window) {
    window->queueLock.Enter();
    window->queue.Add(Message{msg, wParam, lParam});
    window->queueLock.Leave();
    uint64_t one = 1;
    ssize_t written = write(window->wakeFd, &one, sizeof(one));
    (void)written;  // a full counter still wakes the thread
  }
  s_sockLock.Leave();
  return window != nullptr;
}

void PostClose(IoSocket *object) {
  PostSockMessage(object->selectId, (uintptr_t)object->fd, FD_CLOSE);
}

// ---------------------------------------------------------------------------
// Table; the caller holds the socket lock.

int32_t FindEntry(const IoSocket *object) {
  for (uint32_t i = 0; i < s_table.Count(); ++i) {
    if (s_table[i].object == object)
      return (int32_t)i;
  }
  return -1;
}

IoSocket *FindById(uint32_t id) {
  for (uint32_t i = 0; i < s_table.Count(); ++i) {
    if (s_table[i].id == id)
      return s_table[i].object;
  }
  return nullptr;
}

void RemoveEntry(IoSocket *object) {
  int32_t index = FindEntry(object);
  if (index >= 0)
    s_table.DeleteOrdered((uint32_t)index);
}

IoSocket *LockedFind(uint32_t id) {
  s_sockLock.Enter();
  IoSocket *object = FindById(id);
  s_sockLock.Leave();
  return object;
}

// ---------------------------------------------------------------------------
// Socket objects

void ShutdownSocket(IoSocket *object) {
  if (object->fd >= 0)
    shutdown(object->fd, SHUT_RDWR);
}

// Under the socket lock.
void DestroyLocked(IoSocket *object) {
  RemoveEntry(object);
  if (object->fd >= 0) {
    if (s_window)
      epoll_ctl(s_window->epollFd, EPOLL_CTL_DEL, object->fd, nullptr);
    close(object->fd);
    object->fd = -1;
  }
  while (Command *command = object->commands.Head()) {
    object->commands.Unlink(command);
    command->~Command();
    MemFree(command);
  }
  object->~IoSocket();
  MemFree(object);
}

void Destroy(IoSocket *object) {
  s_sockLock.Enter();
  DestroyLocked(object);
  s_sockLock.Leave();
}

uint32_t Notify(IoSocket *object, IoSocketNotifyProc proc, uint32_t code, void *record) {
  return proc(code == SOCKET_NOTIFY_CONNECT_FAILED ? nullptr : object, code, record,
              &object->userData);
}

// Sends what the system takes; the rest goes to the pending output. Returns
// 0 when the socket is disconnected. The caller holds the object's lock.
uint32_t SendLocked(IoSocket *object, const void *data, uint32_t bytes) {
  if (object->IsDisconnected())
    return 0;
  const uint8_t *p = (const uint8_t *)data;
  if (object->IsConnected() && !object->pending.Count() && bytes) {
    ssize_t sent = send(object->fd, p, bytes, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return 1;  // dropped; the close notification follows
      sent = 0;
    }
    p += sent;
    bytes -= (uint32_t)sent;
  }
  if (bytes)
    object->pending.Append(p, bytes);
  return 1;
}

void DisconnectHandling(IoSocket *object);
void WriteNotification(IoSocket *object);

// A connect has completed, failed or been cancelled. After this the object
// may be gone: callers touch it no more.
void ConnectCheck(IoSocket *object) {
  if (object->IsConnected())
    return;
  object->lock.Enter();
  Command *command = object->commands.Head();
  if (!command || command->code != COMMAND_CONNECT) {
    object->lock.Leave();
    return;
  }
  object->commands.Unlink(command);
  object->lock.Leave();

  IoSocketConnectRecord record = {};
  record.param = command->param;
  record.firstByte = command->firstByte;
  int error = object->connectError;
  if (!error) {
    socklen_t length = sizeof(error);
    if (getsockopt(object->fd, SOL_SOCKET, SO_ERROR, &error, &length))
      error = errno;
  }
  if (!error) {
    sockaddr_in peer = {};
    socklen_t length = sizeof(peer);
    if (getpeername(object->fd, (sockaddr *)&peer, &length)) {
      error = errno;  // ENOTCONN: still connecting, and cancelled
    } else {
      record.peer.family = ADDR_FAMILY_INET;
      record.peer.port = peer.sin_port;
      record.peer.addr = peer.sin_addr.s_addr;
    }
  }
  if (error) {
    Notify(object, object->notifyProc, SOCKET_NOTIFY_CONNECT_FAILED, &record);
    command->~Command();
    MemFree(command);
    Destroy(object);
    return;
  }
  // Connected before the owner hears of it: what it sends from then on, from
  // any thread, goes straight out behind the bytes queued with the connect,
  // and a disconnect right after a send does not lose the send.
  object->lock.Enter();
  object->flags.fetch_or(SOCKET_FLAG_CONNECTED);
  object->lock.Leave();
  uint32_t result = Notify(object, object->notifyProc, SOCKET_NOTIFY_CONNECTED, &record);
  command->~Command();
  MemFree(command);
  if (!result) {
    ShutdownSocket(object);
    PostClose(object);
    DisconnectHandling(object);
    return;
  }
  WriteNotification(object);
}

void DeliverSent(IoSocket *object) {
  if (!object->IsConnected() || object->IsDisconnected())
    return;
  for (;;) {
    object->lock.Enter();
    Command *command = object->commands.Head();
    if (!command) {
      object->lock.Leave();
      break;
    }
    switch (command->code) {
      case COMMAND_SENT:
        break;
      DEFAULT_FATAL(command->code);
    }
    object->commands.Unlink(command);
    object->lock.Leave();
    IoSocketDataRecord record = {command->param, 0, (const uint8_t *)command->data,
                                 command->bytes, 0};
    if (!Notify(object, object->notifyProc, SOCKET_NOTIFY_SENT, &record))
      ShutdownSocket(object);
    command->~Command();
    MemFree(command);
  }
}

// Reports the end once. The owner may delete the object from its notify
// procedure: callers touch it no more.
void DisconnectHandling(IoSocket *object) {
  if (!object->IsConnected()) {
    ConnectCheck(object);
    return;
  }
  if (object->IsDisconnected())
    return;
  DeliverSent(object);
  s_sockLock.Enter();
  RemoveEntry(object);
  s_sockLock.Leave();
  object->lock.Enter();
  object->flags.fetch_or(SOCKET_FLAG_DISCONNECTED);
  object->lock.Leave();
  Notify(object, object->notifyProc, SOCKET_NOTIFY_DISCONNECTED, nullptr);
}

void ReadNotification(IoSocket *object) {
  for (;;) {
    // A full buffer that the owner does not drain asks for 0 bytes, which
    // reads as the end of the connection.
    ssize_t got = recv(object->fd, object->buffer + object->fill,
                       SOCKET_RECV_BUFFER_BYTES - object->fill, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (got <= 0)
      break;

    object->fill += (uint32_t)got;
    IoSocketDataRecord record = {nullptr, 0, object->buffer, object->fill, 0};
    uint32_t result = Notify(object, object->notifyProc, SOCKET_NOTIFY_READ, &record);
    if (record.consumed >= object->fill) {
      object->fill = 0;
    } else if (record.consumed) {
      memmove(object->buffer, object->buffer + record.consumed, object->fill - record.consumed);
      object->fill -= record.consumed;
    }
    if (!result) {
      ShutdownSocket(object);
      return;
    }
  }

  ShutdownSocket(object);
  PostClose(object);
  if (!object->IsConnected())
    ConnectCheck(object);
  else if (!object->IsDisconnected())
    DisconnectHandling(object);
}

void WriteNotification(IoSocket *object) {
  if (!object->IsConnected() || object->IsDisconnected())
    return;
  bool failed = false;
  object->lock.Enter();
  uint32_t count = object->pending.Count();
  if (count) {
    ssize_t sent = send(object->fd, object->pending.Ptr(), count, MSG_NOSIGNAL);
    if (sent < 0) {
      failed = errno != EAGAIN && errno != EWOULDBLOCK;
      sent = 0;
    }
    if (!failed) {
      if ((uint32_t)sent == count) {
        object->pending.SetAlloc(0, 0);
      } else if (sent) {
        memmove(object->pending.Ptr(), object->pending.Ptr() + sent, count - (uint32_t)sent);
        object->pending.SetCount(count - (uint32_t)sent);
      }
    }
  }
  object->lock.Leave();
  if (failed) {
    ShutdownSocket(object);
    PostClose(object);
    DisconnectHandling(object);
  }
}

// ---------------------------------------------------------------------------
// The socket thread

// A socket event: the entry must match both the select message id and the
// system socket, since ids repeat every 16,384 sockets.
void OnSelect(uint32_t selectId, int fd, uint32_t event) {
  s_sockLock.Enter();
  IoSocket *object = nullptr;
  bool found = false;
  for (uint32_t i = 0; i < s_table.Count(); ++i) {
    if (s_table[i].selectId == selectId && s_table[i].fd == fd) {
      object = s_table[i].object;
      found = true;
      break;
    }
  }
  s_sockLock.Leave();
  if (!found)
    return;
  ASSERT(!object || !object->IsDisconnected());
  switch (event) {
    case FD_READ:
      ReadNotification(object);
      break;
    case FD_WRITE:
      WriteNotification(object);
      break;
    case FD_CONNECT:
      ConnectCheck(object);
      break;
    case FD_CLOSE:
      DisconnectHandling(object);
      break;
  }
}

// Returns false for WM_CLOSE.
bool WindowProc(const Message &message) {
  if (message.msg == WM_CLOSE)
    return false;
  if (message.msg == WM_USER) {
    if (IoSocket *object = LockedFind((uint32_t)message.lParam))
      ConnectCheck(object);
  } else if (message.msg == WM_USER_SENT) {
    if (IoSocket *object = LockedFind((uint32_t)message.lParam))
      DeliverSent(object);
  } else if (message.msg >= SELECT_MSG_FIRST && message.msg <= SELECT_MSG_LAST) {
    OnSelect(message.msg, (int)message.wParam, (uint32_t)(message.lParam & 0xFFFF));
  }
  return true;
}

// Splits one readiness report into the events a connecting or connected
// socket would get, in the order connect, read (which finds the end), write.
void OnReady(uint64_t key, uint32_t events) {
  uint32_t selectId = (uint32_t)(key >> 32);
  int fd = (int)(uint32_t)key;
  bool connected = false;
  s_sockLock.Enter();
  for (uint32_t i = 0; i < s_table.Count(); ++i) {
    if (s_table[i].selectId == selectId && s_table[i].fd == fd) {
      connected = s_table[i].object->IsConnected();
      break;
    }
  }
  s_sockLock.Leave();
  if (!connected && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
    OnSelect(selectId, fd, FD_CONNECT);
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
    OnSelect(selectId, fd, FD_READ);
  if (events & EPOLLOUT)
    OnSelect(selectId, fd, FD_WRITE);
}

uint32_t SockThreadProc(ThreadRec *) {
  ASSERT(!s_window);
  SockWindow *window = new (MEM_ALLOC(sizeof(SockWindow), 0)) SockWindow;
  window->epollFd = epoll_create1(EPOLL_CLOEXEC);
  window->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT(window->epollFd >= 0 && window->wakeFd >= 0);
  epoll_event wake = {};
  wake.events = EPOLLIN;
  wake.data.u64 = WAKE_KEY;
  epoll_ctl(window->epollFd, EPOLL_CTL_ADD, window->wakeFd, &wake);
  s_sockLock.Enter();
  s_window = window;
  ExeEventSet(s_readyEvent);
  s_sockLock.Leave();

  bool running = true;
  TArray<Message> messages;
  while (running) {
    epoll_event events[64];
    int count = epoll_wait(window->epollFd, events, 64, -1);
    if (count < 0) {
      ASSERT(errno == EINTR);
      continue;
    }
    for (int i = 0; i < count && running; ++i) {
      if (events[i].data.u64 != WAKE_KEY) {
        OnReady(events[i].data.u64, events[i].events);
        continue;
      }
      uint64_t value;
      ssize_t got = read(window->wakeFd, &value, sizeof(value));
      (void)got;
      window->queueLock.Enter();
      messages = static_cast<TArray<Message> &&>(window->queue);
      window->queueLock.Leave();
      for (uint32_t m = 0; m < messages.Count() && running; ++m)
        running = WindowProc(messages[m]);
      messages.SetCount(0);
    }
  }

  s_sockLock.Enter();
  s_window = nullptr;
  close(window->wakeFd);
  close(window->epollFd);
  window->~SockWindow();
  MemFree(window);
  s_sockLock.Leave();
  return 0;
}

void StartThread() {
  s_sockLock.Enter();
  while (!s_window) {
    if (!s_thread) {
      ASSERT(!s_readyEvent);
      s_readyEvent = ExeEventCreate(true, false);
      s_thread = ThreadCreate(SockThreadProc, nullptr, u"W9xSock");
    }
    ExeEvent *ready = s_readyEvent;
    s_sockLock.Leave();
    ExeEventWaitOne(ready, EXE_WAIT_INFINITE);
    s_sockLock.Enter();
  }
  s_sockLock.Leave();
}

// ---------------------------------------------------------------------------
// Slots of the I/O table

uint32_t SocketConnect(uint32_t *socketId, const NetAddress *addr, IoSocketNotifyProc notifyProc,
                       uint32_t, void *param, const void *data, uint32_t bytes, uint32_t, uint32_t,
                       uint32_t sendBufferSize, uint32_t recvBufferSize) {
  StartThread();

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    int size = (int)sendBufferSize;
    if (size)
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    size = (int)recvBufferSize;
    if (size)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  }

  IoSocket *object = new (MEM_ALLOC(sizeof(IoSocket), 0)) IoSocket;
  {
    Command probe;
    object->commands.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
  }
  object->notifyProc = notifyProc;
  object->fd = fd;
  object->fill = 0;
  object->userData = nullptr;

  Command *command = new (MEM_ALLOC(sizeof(Command), MEM_FLAG_ZERO)) Command;
  command->code = COMMAND_CONNECT;
  command->param = param;
  command->firstByte = data && bytes ? *(const uint8_t *)data : 0;
  object->commands.Link(command, LIST_LINK_BEFORE, nullptr);
  if (data && bytes)
    SendLocked(object, data, bytes);  // kept: not connected yet

  if (!error) {
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = addr->port;
    sin.sin_addr.s_addr = addr->addr;
    if (connect(fd, (const sockaddr *)&sin, sizeof(sin)))
      error = errno;
  }
  uint32_t result = (uint32_t)error;
  object->connectError = error == EINPROGRESS ? 0 : error;

  // The socket becomes visible to the socket thread (and to cancels) only
  // now that its connect is under way; before that it would read as hung up.
  s_sockLock.Enter();
  if (!++s_nextSocketId)
    ++s_nextSocketId;
  uint32_t id = s_nextSocketId;
  object->id = id;
  object->selectId = SELECT_MSG_FIRST | (s_selectCounter++ & 0x3FFF);
  s_table.Add(TableEntry{id, fd, object->selectId, object, notifyProc});
  if (fd >= 0 && s_window) {
    epoll_event event = {};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = ((uint64_t)object->selectId << 32) | (uint32_t)fd;
    if (epoll_ctl(s_window->epollFd, EPOLL_CTL_ADD, fd, &event) && !object->connectError)
      object->connectError = errno;
  }
  bool failed = object->connectError != 0;
  s_sockLock.Leave();
  *socketId = id;
  // A connect that could not start still reports, like any other.
  if (failed)
    PostSockMessage(WM_USER, 0, (intptr_t)id);
  return result;
}

void SocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t socketId) {
  if (socketId) {
    PostSockMessage(WM_USER, 0, (intptr_t)socketId);
    return;
  }
  s_sockLock.Enter();
  for (uint32_t i = 0; i < s_table.Count(); ++i) {
    if (s_table[i].notifyProc == notifyProc)
      PostSockMessage(WM_USER, 0, (intptr_t)s_table[i].id);
  }
  s_sockLock.Leave();
}

uint32_t SocketSend(IoSocket *object, const void *data, uint32_t bytes) {
  object->lock.Enter();
  uint32_t result = SendLocked(object, data, bytes);
  object->lock.Leave();
  return result;
}

uint32_t SocketSendNotify(IoSocket *object, const void *data, uint32_t bytes, void *param) {
  object->lock.Enter();
  uint32_t result = SendLocked(object, data, bytes);
  if (result) {
    object->CheckOpen();
    Command *command = new (MEM_ALLOC(sizeof(Command), MEM_FLAG_ZERO)) Command;
    command->code = COMMAND_SENT;
    command->param = param;
    command->data = data;
    command->bytes = bytes;
    object->commands.Link(command, LIST_LINK_BEFORE, nullptr);
  }
  uint32_t id = object->id;
  object->lock.Leave();
  if (result)
    PostSockMessage(WM_USER_SENT, 0, (intptr_t)id);
  return result;
}

void SocketDisconnect(IoSocket *object, bool postClose) {
  ShutdownSocket(object);
  if (postClose)
    PostClose(object);
}

void SocketDelete(IoSocket *object) {
  s_sockLock.Enter();
  object->CheckDeletable();
  DestroyLocked(object);
  s_sockLock.Leave();
}

void SocketSetNagle(IoSocket *object, uint32_t value) {
  int noDelay = value ? 0 : 1;
  setsockopt(object->fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}

// Called by the worker layer's destroy.
void SocketThreadStop() {
  s_sockLock.Enter();
  if (s_window)
    PostSockMessage(WM_CLOSE, 0, 0);
  ExeThread *thread = s_thread;
  s_thread = nullptr;
  s_sockLock.Leave();
  if (thread)
    ThreadWaitAndClose(thread);
  s_sockLock.Enter();
  if (s_readyEvent) {
    ExeEventClose(s_readyEvent);
    s_readyEvent = nullptr;
  }
  s_sockLock.Leave();
}

// The slots are stored untyped; the public functions call them back with
// these types.
template <class Slot>
IoSlotProc SlotOf(Slot proc) {
  return (IoSlotProc)proc;
}

struct SockInit {
  SockInit() {
    IoSocketLayer layer = {};
    layer.slots[18 - 18] = SlotOf<IoSocketConnectSlot>(SocketConnect);
    layer.slots[19 - 18] = SlotOf<IoSocketCancelConnectSlot>(SocketCancelConnect);
    layer.slots[20 - 18] = SlotOf<IoSocketSendSlot>(SocketSend);
    layer.slots[21 - 18] = SlotOf<IoSocketSendNotifySlot>(SocketSendNotify);
    layer.slots[22 - 18] = SlotOf<IoSocketDisconnectSlot>(SocketDisconnect);
    layer.slots[23 - 18] = SlotOf<IoSocketDeleteSlot>(SocketDelete);
    layer.slots[26 - 18] = SlotOf<IoSocketSetNagleSlot>(SocketSetNagle);
    layer.threadStop = SocketThreadStop;
    IoInstallSocketLayer(&layer);
  }
} s_sockInit;

}  // namespace

// ---------------------------------------------------------------------------
// Public functions: they check their arguments and forward to the slots.
// They live beside the back end so that a program that calls them links it,
// and with it the static initialiser that fills the slots.

uint32_t IoSocketConnect(uint32_t *socketId, const NetAddress *addr, IoSocketNotifyProc notifyProc,
                         uint32_t unused1, void *param, const void *data, uint32_t bytes,
                         uint32_t unused2, uint32_t unused3, uint32_t sendBufferSize,
                         uint32_t recvBufferSize) {
  ASSERT(socketId);
  ASSERT(addr);
  ASSERT(notifyProc);
  IoInitialize();
  return ((IoSocketConnectSlot)s_api.socketConnect)(socketId, addr, notifyProc, unused1, param,
                                                    data, bytes, unused2, unused3, sendBufferSize,
                                                    recvBufferSize);
}

void IoSocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t socketId) {
  ((IoSocketCancelConnectSlot)s_api.socketCancelConnect)(notifyProc, socketId);
}

uint32_t IoSocketSend(IoSocket *socket, const void *data, uint32_t bytes) {
  ASSERT(socket);
  return ((IoSocketSendSlot)s_api.socketSend)(socket, data, bytes);
}

uint32_t IoSocketSendNotify(IoSocket *socket, const void *data, uint32_t bytes, void *param) {
  ASSERT(socket);
  return ((IoSocketSendNotifySlot)s_api.socketSendNotify)(socket, data, bytes, param);
}

void IoSocketDisconnect(IoSocket *socket, bool postClose) {
  ASSERT(socket);
  ((IoSocketDisconnectSlot)s_api.socketDisconnect)(socket, postClose);
}

void IoSocketDelete(IoSocket *socket) {
  ASSERT(socket);
  ((IoSocketDeleteSlot)s_api.socketDelete)(socket);
}

void IoSocketSetNagle(IoSocket *socket, uint32_t value) {
  ASSERT(socket);
  ((IoSocketSetNagleSlot)s_api.socketSetNagle)(socket, value);
}


// ---------------------------------------------------------------------------
// Inspection for tests

uint32_t IoSocketGetSelectId(const IoSocket *socket) {
  return socket->selectId;
}

int IoSocketGetSystemSocket(const IoSocket *socket) {
  return socket->fd;
}
