// IPv4 socket addresses and the host-name lookup thread.
//
// Names are resolved with getaddrinfo on the lookup thread, one at a time in
// the order they were asked for. A lookup cancelled while the system still
// resolves it fails as soon as that answer comes back; one cancelled while
// it waits its turn fails at once.
#include "base/os/exe/exeaddr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

constexpr uint32_t LOOKUP_NAME_CHARS = 128;

const char16_t *const s_fmts[] = {
    u"%S",
    u"%S:%u",
};

struct Lookup {
  TLink<Lookup> link;
  uint32_t cancelId;
  bool outstanding;  // the request has neither been answered nor cancelled
  bool resolving;    // the thread is asking the system for it now
  bool badPort;      // the port after the colon does not fit a port
  AddrLookupProc proc;
  uint32_t port;  // host byte order
  void *param;
  char16_t name[LOOKUP_NAME_CHARS];  // as given
  char host[LOOKUP_NAME_CHARS];      // narrow, without the port
};

// Under the lookup lock. The thread sets the window (its wake event) while
// its starter waits for it, and clears it under the lock as it ends.
CCritSect s_lookupLock;
TList<Lookup> s_lookups;
uint32_t s_nextLookupCancelId = 1;
ExeEvent *s_lookupWindow;
ExeThread *s_lookupThread;
bool s_lookupQuit;

struct HostMapEntry {
  char16_t name[LOOKUP_NAME_CHARS];
  NetAddress addr;
};
CCritSect s_hostMapLock;
TArray<HostMapEntry> s_hostMap;

void LookupStopAtExit() {
  AddrLookupShutdown(EXE_WAIT_INFINITE);
}

struct LookupInit {
  LookupInit() {
    Lookup probe;
    s_lookups.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
    IoInstallLookupStop(LookupStopAtExit);
  }
} s_lookupInit;

bool IsSpace(char16_t ch) {
  return ch == u' ' || (ch >= 9 && ch <= 13);
}

bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}

// The addresses of host, from the host map or from the system.
void Resolve(const Lookup *lookup, TArray<NetAddress> *found) {
  if (lookup->badPort)
    return;
  NetAddress addr = {};
  addr.family = ADDR_FAMILY_INET;
  addr.port = htons((uint16_t)lookup->port);

  // The map is keyed by the name without its port.
  char16_t host[LOOKUP_NAME_CHARS];
  StrCopy(host, lookup->name, arrsize(host));
  for (char16_t *p = host; *p; ++p) {
    if (*p == u':') {
      *p = 0;
      break;
    }
  }
  bool mapped = false;
  s_hostMapLock.Enter();
  for (uint32_t i = 0; i < s_hostMap.Count(); ++i) {
    if (StrCmpI(s_hostMap[i].name, host))
      continue;
    mapped = true;
    addr.addr = s_hostMap[i].addr.addr;
    found->Add(addr);
  }
  s_hostMapLock.Leave();
  if (mapped || !lookup->host[0])
    return;

  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo *list = nullptr;
  if (getaddrinfo(lookup->host, nullptr, &hints, &list))
    return;
  for (const addrinfo *ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in))
      continue;
    addr.addr = ((const sockaddr_in *)ai->ai_addr)->sin_addr.s_addr;
    found->Add(addr);
  }
  freeaddrinfo(list);
}

void Complete(Lookup *lookup, const TArray<NetAddress> &found) {
  ASSERT(!lookup->link.IsLinked());
  lookup->proc(lookup->param, lookup->name, found.Count(), found.Count() ? found.Ptr() : nullptr);
  lookup->~Lookup();
  MemFree(lookup);
  IoPerfCounterDecrement(IOPERF_LOOKUPS_RUNNING);
}

void Fail(Lookup *lookup) {
  TArray<NetAddress> none;
  Complete(lookup, none);
}

uint32_t LookupThreadProc(ThreadRec *rec) {
  ExeEvent *start = (ExeEvent *)rec->param;
  ASSERT(!s_lookupWindow);
  s_lookupWindow = ExeEventCreate(false, false);
  ExeEventSet(start);

  for (;;) {
    s_lookupLock.Enter();
    if (s_lookupQuit) {
      s_lookupLock.Leave();
      break;
    }
    // Cancelled lookups first, then the oldest request.
    Lookup *cancelled = nullptr;
    Lookup *next = nullptr;
    for (Lookup *lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
      if (!lookup->outstanding && !lookup->resolving) {
        cancelled = lookup;
        break;
      }
      if (!next && lookup->outstanding && !lookup->resolving)
        next = lookup;
    }
    if (cancelled) {
      s_lookups.Unlink(cancelled);
      s_lookupLock.Leave();
      Fail(cancelled);
      continue;
    }
    if (!next) {
      ExeEvent *window = s_lookupWindow;
      s_lookupLock.Leave();
      ExeEventWaitOne(window, EXE_WAIT_INFINITE);
      continue;
    }
    next->resolving = true;
    s_lookupLock.Leave();

    TArray<NetAddress> found;
    Resolve(next, &found);

    s_lookupLock.Enter();
    next->resolving = false;
    bool answered = next->outstanding;
    next->outstanding = false;
    s_lookups.Unlink(next);
    s_lookupLock.Leave();
    if (!answered)
      found.SetCount(0);
    Complete(next, found);
  }

  // Whatever is left fails; the window goes with the list, so a lookup
  // started from now on finds the thread gone.
  TList<Lookup> left;
  {
    Lookup probe;
    left.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
  }
  s_lookupLock.Enter();
  while (Lookup *lookup = s_lookups.Head()) {
    lookup->outstanding = false;
    left.Link(lookup, LIST_LINK_BEFORE, nullptr);
  }
  ExeEventClose(s_lookupWindow);
  s_lookupWindow = nullptr;
  s_lookupLock.Leave();
  while (Lookup *lookup = left.Head()) {
    left.Unlink(lookup);
    Fail(lookup);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Addresses

bool AddrFromString(NetAddress *addr, const char16_t *str, uint32_t defaultPort) {
  ASSERT(addr);
  ASSERT(str);
  memset(addr, 0, sizeof(*addr));
  const char16_t *p = str;
  while (IsSpace(*p))
    ++p;

  uint32_t host = 0;
  for (uint32_t i = 0;; ++i) {
    if (!IsDigit(*p))
      return false;
    const char16_t *end;
    uint32_t value = StrToUnsigned(p, &end, 0);
    if (value > 255)
      return false;
    host |= value << (8 * (3 - i));
    p = end;
    if (!*p || IsSpace(*p) || *p == u':')
      break;
    if (i == 3 || *p != u'.')
      return false;
    ++p;
  }
  if (!host)
    return false;

  uint32_t port = defaultPort;
  if (*p == u':')
    port = StrToUnsigned(p + 1, nullptr, 0);
  if (port < 1 || port > 65535)
    return false;

  addr->family = ADDR_FAMILY_INET;
  addr->port = htons((uint16_t)port);
  addr->addr = htonl(host);
  return true;
}

uint32_t AddrToString(const NetAddress *addr, char16_t *str, uint32_t chars, uint32_t format) {
  ASSERT(format < arrsize(s_fmts));
  ASSERT(str);
  char dotted[16];
  const uint8_t *b = (const uint8_t *)&addr->addr;
  StrPrintfA(dotted, sizeof(dotted), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return StrPrintf(str, chars, s_fmts[format], dotted, AddrGetPort(addr));
}

int32_t AddrCompare(const NetAddress *a, const NetAddress *b) {
  if (a->addr != b->addr)
    return a->addr < b->addr ? -1 : 1;
  return (int32_t)a->port - (int32_t)b->port;
}

bool AddrSameHost(const NetAddress *a, const NetAddress *b) {
  return a->addr == b->addr;
}

uint32_t AddrGetPort(const NetAddress *addr) {
  return ntohs(addr->port);
}

void AddrSetPort(uint32_t port, NetAddress *addr) {
  addr->port = htons((uint16_t)port);
}

// ---------------------------------------------------------------------------
// Lookups

void AddrLookup(uint32_t *cancelId, AddrLookupProc lookupProc, const char16_t *name,
                uint32_t defaultPort, void *param) {
  ASSERT(lookupProc);
  ASSERT(name);
  IoInitialize();
  IoPerfCounterIncrement(IOPERF_LOOKUPS_RUNNING);
  IoPerfCounterIncrement(IOPERF_LOOKUPS_STARTED);

  Lookup *lookup = new (MEM_ALLOC(sizeof(Lookup), 0)) Lookup;
  lookup->cancelId = 0;
  lookup->outstanding = false;
  lookup->resolving = false;
  lookup->badPort = false;
  lookup->proc = lookupProc;
  lookup->port = defaultPort;
  lookup->param = param;
  StrCopy(lookup->name, name, arrsize(lookup->name));
  StrToUtf8(lookup->host, lookup->name, arrsize(lookup->host));
  if (char *colon = strchr(lookup->host, ':')) {
    *colon = 0;
    uint32_t port = StrToUnsignedA(colon + 1, nullptr, 0);
    if (port > 65535)
      lookup->badPort = true;
    else if (port)
      lookup->port = port;
  }

  s_lookupLock.Enter();
  if (!s_lookupThread) {
    // The thread takes no lock until its window exists.
    ExeEvent *start = ExeEventCreate(true, false);
    s_lookupQuit = false;
    s_lookupThread = ThreadCreate(LookupThreadProc, start, u"ExeLookup");
    ExeEventWaitOne(start, EXE_WAIT_INFINITE);
    ExeEventClose(start);
    ASSERT(s_lookupWindow);
  }
  ASSERT(s_nextLookupCancelId & 1);
  s_nextLookupCancelId += 2;
  lookup->cancelId = s_nextLookupCancelId;
  *cancelId = lookup->cancelId;
  if (!s_lookupWindow) {
    // The thread is ending after a shutdown: the lookup fails at once.
    s_lookupLock.Leave();
    Fail(lookup);
    return;
  }
  s_lookups.Link(lookup, LIST_LINK_BEFORE, nullptr);
  lookup->outstanding = true;
  ExeEventSet(s_lookupWindow);
  s_lookupLock.Leave();
}

void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t cancelId) {
  s_lookupLock.Enter();
  bool any = false;
  for (Lookup *lookup = s_lookups.Head(); lookup; lookup = s_lookups.Next(lookup)) {
    if (lookup->proc != lookupProc || !lookup->outstanding)
      continue;
    if (cancelId && lookup->cancelId != cancelId)
      continue;
    lookup->outstanding = false;
    any = true;
  }
  if (any && s_lookupWindow)
    ExeEventSet(s_lookupWindow);
  s_lookupLock.Leave();
}

void AddrLookupShutdown(uint32_t ms) {
  s_lookupLock.Enter();
  ExeThread *thread = s_lookupThread;
  if (thread) {
    s_lookupQuit = true;
    if (s_lookupWindow)
      ExeEventSet(s_lookupWindow);
  }
  s_lookupLock.Leave();
  if (!thread)
    return;
  // A thread still inside the system's resolver past the limit is left to
  // finish; it still fails what it holds.
  if (!ExeThreadWait(thread, ms))
    return;
  ExeThreadClose(thread);
  s_lookupLock.Enter();
  s_lookupThread = nullptr;
  ASSERT(!s_lookupWindow);
  s_lookupLock.Leave();
}

void AddrHostMapAdd(const char16_t *name, const NetAddress *addr) {
  ASSERT(name);
  ASSERT(addr);
  HostMapEntry entry;
  StrCopy(entry.name, name, arrsize(entry.name));
  entry.addr = *addr;
  s_hostMapLock.Enter();
  s_hostMap.Add(entry);
  s_hostMapLock.Leave();
}

void AddrHostMapClear() {
  s_hostMapLock.Enter();
  s_hostMap.SetCount(0);
  s_hostMapLock.Leave();
}
