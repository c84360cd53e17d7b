/*
 * Opens and tracks the sockets to login and game servers, and turns what the socket layer reports
 * into events for the client's event context. Selecting a server set uses the known addresses or
 * looks them up, and either path ends in StartAuthConnect; game connects go straight to a given
 * address. Each connection is a reference-counted record in s_records, and Notify moves it through
 * connect, retry, data and close. Socket and lookup callbacks share their state with the callers
 * through s_lock. GcConnInit must come first, as nothing is posted without a context; at the end
 * GcConnStop must precede GcConnWaitIdle.
 */
#include "yv/net/cli/gcconn_internal.h"

#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/exesock.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "base/services/dnsname.h"
#include "net/services/netcrypt.h"
#include "yv/param/param.h"

namespace {

bool PostToEvents(EventContext *context, uint32_t connId, uint32_t kind, const void *data,
                  uint32_t bytes) {
  return EventPostNetwork(context, connId, kind, data, bytes);
}

const GcEventBinding s_eventsDefault = {EventContextGetActive, PostToEvents, EventIsPlayback,
                                        EventTimerAdd, EventTimerRemove};
const GcEventBinding *s_events = &s_eventsDefault;

GcClientHooks s_hooks;

// Everything below is guarded by s_lock, except the interlocked counts.
CCritSect s_lock;
TArray<GcConnRecord *> s_records;
uint32_t s_lastConnId;
// Rises before the work starts and falls as the last step of DestroyRecord and LookupDone, so zero
// means that no record is still allocated and no lookup callback still has state to touch.
std::atomic<int32_t> s_work;  // live records and lookups in flight
// Bit n is set while the lookup for server set n is in flight, which keeps a repeated selection
// from starting a second one.
uint32_t s_lookupMask;
uint32_t s_serverSet = 1;
// Set when a login connect starts and kept while that connection is open, not just until it
// connects. It is cleared on final failure, on disconnect or when the server set changes, and
// until then StartAuthConnect does nothing.
GcConnRecord *s_pendingAuth;
EventContext *s_context;
uint32_t s_port = GC_DEFAULT_PORT;
CRandomLcg s_random;
TArray<NetAddress> s_authAddrs;
NetAddress s_preferred;
// True while s_authAddrs holds an address given by GcSetAuthServer; a change of server set then
// leaves the list alone.
bool s_override;

// The remembered login server: read from the archive until this run first
// writes it, then kept here.
NetAddress s_authAddr;
bool s_authAddrWritten;

const NetAddress ZERO_ADDRESS = {};

bool IsZero(const NetAddress *addr) {
  return !memcmp(addr, &ZERO_ADDRESS, sizeof(NetAddress));
}

// The address record as stored: field by field, the port and address
// already in network order.
void AddressToBytes(const NetAddress *addr, uint8_t *out) {
  BytePutLe16(out, addr->family);
  memcpy(out + 2, &addr->port, 2);
  memcpy(out + 4, &addr->addr, 4);
  memcpy(out + 8, addr->zero, 16);
}

void AddressFromBytes(const uint8_t *in, NetAddress *addr) {
  addr->family = ByteGetLe16(in);
  memcpy(&addr->port, in + 2, 2);
  memcpy(&addr->addr, in + 4, 4);
  memcpy(addr->zero, in + 8, 16);
}

// Lock held. False without a context, so after GcConnStop late socket callbacks post nothing.
bool Post(uint32_t connId, uint32_t kind, const void *data, uint32_t bytes) {
  return s_context && s_events->post(s_context, connId, kind, data, bytes);
}

GcConnRecord *Find(uint32_t connId) {
  for (GcConnRecord *record : GcEach(s_records))
    if (record->connId == connId)
      return record;
  return nullptr;
}

// The returned record carries one reference, which stands for the connect and then the socket;
// Notify drops it on final failure or on disconnect. StartAuthConnect calls this with s_lock
// already held, so the lock must let its owner enter again.
GcConnRecord *CreateRecord(uint32_t protocol, uint32_t retries) {
  s_lock.Enter();
  do {
    // Id 0 is skipped because events that belong to no connection are posted with it: after
    // 0xffffffff comes 1. Ids still held by a live record are passed over too.
    s_lastConnId = s_lastConnId == 0xffffffff ? 1 : s_lastConnId + 1;
  } while (Find(s_lastConnId));
  GcConnRecord *record = new (MEM_ALLOC(sizeof(GcConnRecord), 0)) GcConnRecord;
  record->refCount = 1;
  record->connId = s_lastConnId;
  record->protocol = protocol;
  record->serverSet = 1;
  record->connectId = 0;
  record->socket = nullptr;
  record->retries = retries;
  record->addr = ZERO_ADDRESS;
  ++s_work;
  s_records.Add(record);
  s_lock.Leave();
  return record;
}

// Runs on whichever thread drops the last reference. The socket is deleted before s_lock is taken,
// and s_work falls only after the memory is freed, so GcConnWaitIdle cannot return while the
// record still exists.
void DestroyRecord(GcConnRecord *record) {
  ASSERT_MSG(!record->refCount, "!m_refCount");
  if (record->socket)
    IoSocketDelete(record->socket);
  s_lock.Enter();
  for (uint32_t k = 0; k < s_records.Count(); ++k)
    if (s_records[k] == record) {
      s_records.DeleteUnordered(k);
      break;
    }
  // While a login-server record lives, what waits on the connection reads
  // "connecting". The socket thread posts the close before it lets go of
  // its reference, so the queue may have run for the last time before
  // this: it is told to run again.
  if (record->protocol == GC_PROTOCOL_AUTH) {
    bool left = false;
    for (GcConnRecord *other : GcEach(s_records))
      left = left || other->protocol == GC_PROTOCOL_AUTH;
    if (!left)
      Post(0, GC_NET_AUTH_RELEASED, nullptr, 0);
  }
  s_lock.Leave();
  record->~GcConnRecord();
  MemFree(record);
  --s_work;
}

uint32_t Notify(IoSocket *socket, uint32_t code, void *data, void **userData);

// Lock held. The record itself is the callback parameter, so its reference must last until Notify
// reports the outcome.
void Connect(GcConnRecord *record) {
  IoSocketConnect(&record->connectId, &record->addr, Notify, 0, record, record->connectData.Ptr(),
                  record->connectData.Count(), 0, 0, SOCKET_BUFFER_DEFAULT, SOCKET_BUFFER_DEFAULT);
}

// Disconnects the record's socket, or cancels its connect. Lock held.
void Abort(GcConnRecord *record) {
  if (record->socket)
    IoSocketDisconnect(record->socket, true);
  else
    IoSocketCancelConnect(Notify, record->connectId);
}

// Lock held.
void StartAuthConnect() {
  if (s_pendingAuth || !s_authAddrs.Count())
    return;
  GcConnRecord *record = CreateRecord(GC_PROTOCOL_AUTH, GC_AUTH_RETRIES);
  s_pendingAuth = record;
  record->serverSet = s_serverSet;
  // Sixteen bytes, four little-endian words. Build 37092, for example, is 0x90e4 and goes out as
  // e4 90 00 00.
  uint8_t *data = record->connectData.Grow(16);
  BytePutLe32(data, GC_AUTH_CONNECT_TAG);
  BytePutLe32(data + 4, ProductGetBuild());
  BytePutLe32(data + 8, ProductGetProgramId());
  BytePutLe32(data + 12, 4);

  // The preferred address counts only if the current list contains it, compared over the whole
  // structure; a remembered server that is no longer listed is passed over and one is drawn at
  // random.
  const NetAddress *chosen = nullptr;
  if (!IsZero(&s_preferred))
    for (const NetAddress &addr : GcEach(s_authAddrs))
      if (!memcmp(&addr, &s_preferred, sizeof(NetAddress)))
        chosen = &addr;
  if (!chosen)
    chosen = &s_authAddrs[s_random.Next() % s_authAddrs.Count()];
  record->addr = *chosen;
  Connect(record);
}

void LookupDone(void *param, const char16_t *, uint32_t count, const NetAddress *addrs) {
  // The tag is the server set the lookup was started for. A result for a set since replaced, or
  // one that arrives after the stop, is dropped, but its mask bit and its share of s_work are
  // still given back.
  uint32_t tag = (uint32_t)(uintptr_t)param;
  s_lock.Enter();
  s_lookupMask &= ~(1u << tag);
  if (tag == s_serverSet && s_context) {
    s_authAddrs.SetCount(0);
    s_authAddrs.Append(addrs, count);
    StartAuthConnect();
    // Posted even when no address was found, so that whoever waits asks again and gets
    // GC_RESULT_NO_AUTH_ADDRESS.
    Post(0, GC_NET_LOOKUP_DONE, nullptr, 0);
  }
  s_lock.Leave();
  --s_work;
}

uint32_t Notify(IoSocket *socket, uint32_t code, void *data, void **userData) {
  uint32_t result = 0;
  s_lock.Enter();
  switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
      GcConnRecord *record = (GcConnRecord *)((IoSocketConnectRecord *)data)->param;
      // The comparison matters: after a change of server set an aborted record may report late,
      // when s_pendingAuth already names its successor.
      if (record == s_pendingAuth)
        s_pendingAuth = nullptr;
      bool retried = false;
      if (s_context) {
        // A retry reuses the record with its id, address and reference. With one retry, the first
        // failure lowers the count to 0 and connects again; the second posts GC_NET_CONNECT_FAILED
        // and releases the record.
        if (record->retries) {
          --record->retries;
          LogMsg(2, u"Retrying %s server connection",
                 record->protocol == GC_PROTOCOL_AUTH ? u"auth" : u"game");
          if (record->protocol == GC_PROTOCOL_AUTH)
            s_pendingAuth = record;
          Connect(record);
          retried = true;
        } else {
          uint8_t protocol[4];
          BytePutLe32(protocol, record->protocol);
          Post(0, GC_NET_CONNECT_FAILED, protocol, 4);
        }
      }
      if (!retried) {
        // Without a preference the next login connect draws from the whole list instead of
        // insisting on the same server.
        s_preferred = ZERO_ADDRESS;
        s_lock.Leave();
        GcConnRelease(record);
        return 0;
      }
      break;
    }
    case SOCKET_NOTIFY_CONNECTED: {
      GcConnRecord *record = (GcConnRecord *)((IoSocketConnectRecord *)data)->param;
      record->socket = socket;
      *userData = record;
      GcConnectBlock block = {};
      block.socket = socket;
      block.record = record;
      block.addr = record->addr;
      block.protocol = record->protocol;
      block.connId = record->connId;
      CryptRandom(sizeof(block.random), block.random);
      // Counted before the post, because the receiver may release its reference on another thread
      // before Post returns. If the post fails, the count is simply taken back; the socket's own
      // reference keeps the record alive.
      ++record->refCount;  // the dispatcher's node
      if (Post(0, GC_NET_CONNECTED, &block, sizeof(block)))
        result = 1;
      else
        --record->refCount;
      break;
    }
    case SOCKET_NOTIFY_DISCONNECTED: {
      GcConnRecord *record = (GcConnRecord *)*userData;
      if (record == s_pendingAuth)
        s_pendingAuth = nullptr;
      Post(record->connId, GC_NET_CLOSED, nullptr, 0);
      // The lock is left first because this may be the last reference, and DestroyRecord deletes
      // the socket outside the lock.
      s_lock.Leave();
      GcConnRelease(record);
      return 0;
    }
    case SOCKET_NOTIFY_READ: {
      GcConnRecord *record = (GcConnRecord *)*userData;
      IoSocketDataRecord *read = (IoSocketDataRecord *)data;
      // The whole buffer is taken at once and passed on as it came; splitting the stream into
      // messages is left to the receiver.
      read->consumed = read->bytes;
      result = Post(record->connId, GC_NET_DATA, read->buffer, read->bytes);
      break;
    }
    default:
      break;
  }
  s_lock.Leave();
  return result;
}

}  // namespace

// Null restores the default binding. The previous one is returned so that a caller can put it
// back.
const GcEventBinding *GcSetEventBinding(const GcEventBinding *binding) {
  const GcEventBinding *prev = s_events;
  s_events = binding ? binding : &s_eventsDefault;
  return prev;
}

const GcEventBinding *GcGetEventBinding() {
  return s_events;
}

EventContext *GcConnGetContext() {
  return s_context;
}

// The hooks are copied, so later changes to the caller's structure have no effect; null clears
// them all. To change a few, copy GcGetClientHooks, edit the copy and set it.
void GcSetClientHooks(const GcClientHooks *hooks) {
  s_hooks = hooks ? *hooks : GcClientHooks{};
}

const GcClientHooks *GcGetClientHooks() {
  return &s_hooks;
}

bool GcPostNotify(uint32_t kind, const void *data, uint32_t bytes) {
  ASSERT(kind >= GC_NOTIFY_FIRST);
  s_lock.Enter();
  bool posted = Post(0, kind, data, bytes);
  s_lock.Leave();
  return posted;
}

void GcConnInit(uint32_t port) {
  uint32_t seed;
  CryptRandom(sizeof(seed), &seed);
  s_lock.Enter();
  s_context = s_events->getActive();
  s_port = port;
  s_random.Init(seed);
  // Set 1 stands for "none chosen yet", so the first selection of set 0 counts as a change and
  // returns true.
  s_serverSet = 1;
  s_lock.Leave();
}

void GcSetAuthServer(const char16_t *text) {
  NetAddress addr;
  s_lock.Enter();
  if (AddrFromString(&addr, text, GC_DEFAULT_PORT)) {
    LogMsg(1, u"AuthSrv (%s)", text);
    s_authAddrs.SetCount(0);
    s_authAddrs.Add(addr);
    s_override = true;
  } else {
    s_override = false;
  }
  s_lock.Leave();
}

// Index 1 keeps the current set. True means the set changed and the old login connections were
// told to end; calling again with the same index returns false but still starts a connect or
// lookup if none is under way.
bool GcConnSelectAuthServers(uint32_t index, const NetAddress *preferred) {
  bool changed = false;
  s_lock.Enter();
  if (index != s_serverSet && index != 1) {
    s_serverSet = index;
    // Cleared at once so that the new set can connect without waiting for the aborted records to
    // report back.
    s_pendingAuth = nullptr;
    for (GcConnRecord *record : GcEach(s_records))
      if (record->protocol == GC_PROTOCOL_AUTH)
        Abort(record);
    if (!s_override)
      s_authAddrs.SetCount(0);
    changed = true;
  }
  if (!s_override)
    s_preferred = preferred ? *preferred : ZERO_ADDRESS;

  if (s_authAddrs.Count()) {
    StartAuthConnect();
  } else if (!(s_lookupMask & (1u << s_serverSet))) {
    s_lookupMask |= 1u << s_serverSet;
    ASSERT_MSG(!s_serverSet, "No valid case for switch variable 'dns'");
    char16_t name[128];
    uint32_t flags = ParamGetFlag(PARAM_FLAG_FQDN) ? (uint32_t)DNS_NAME_FQDN : 0u;
    DnsNameBuild(DNS_BASE_NETWORK, u"Auth", 1, (int32_t)ProductGetProgramId(), 128, name, flags);
    // Counted before AddrLookup, since LookupDone lowers the count and may run before this
    // function returns.
    ++s_work;
    uint32_t cancelId;
    AddrLookup(&cancelId, LookupDone, name, s_port, (void *)(uintptr_t)s_serverSet);
  }
  s_lock.Leave();
  return changed;
}

void GcConnConnectGame(const NetAddress *addr, const void *data, uint32_t bytes) {
  if (s_events->isPlayback())
    return;
  GcConnRecord *record = CreateRecord(GC_PROTOCOL_GAME, GC_GAME_RETRIES);
  record->addr = *addr;
  AddrSetPort(s_port, &record->addr);
  record->connectData.Append((const uint8_t *)data, bytes);
  s_lock.Enter();
  Connect(record);
  s_lock.Leave();
}

void GcConnCancel(uint32_t protocol) {
  s_lock.Enter();
  for (GcConnRecord *record : GcEach(s_records))
    if (record->protocol == protocol)
      Abort(record);
  s_lock.Leave();
}

// Returns -1 while a lookup, a pending connect or any login record remains. After that, known
// addresses mean the connect failed, and an empty list means there was nothing to connect to.
int32_t GcConnGetAuthError() {
  int32_t error;
  s_lock.Enter();
  bool busy = s_lookupMask || s_pendingAuth;
  // A login-server connection that closed lives on until the dispatcher
  // destroyed it: whatever waited on it is told that its session changed
  // rather than that no server could be reached.
  for (GcConnRecord *record : GcEach(s_records))
    if (record->protocol == GC_PROTOCOL_AUTH)
      busy = true;
  if (busy)
    error = -1;
  else if (s_authAddrs.Count())
    error = GC_RESULT_AUTH_CONNECT_FAILED;
  else
    error = GC_RESULT_NO_AUTH_ADDRESS;
  s_lock.Leave();
  return error;
}

void GcConnRelease(GcConnRecord *record) {
  int32_t prevCount = record->refCount.fetch_sub(1);
  ASSERT_MSG(prevCount, "prevCount");
  if (prevCount == 1)
    DestroyRecord(record);
}

void GcConnStop() {
  IoSocketCancelConnect(Notify, 0);
  AddrLookupCancel(LookupDone, 0);
  s_lock.Enter();
  // Without a context Notify neither retries nor posts, so a failed connect goes straight to its
  // release.
  s_context = nullptr;
  for (GcConnRecord *record : GcEach(s_records))
    Abort(record);
  s_lock.Leave();
}

// Call after GcConnStop, and without holding s_lock, which the callbacks need to finish. It also
// waits for references held by the event receiver.
void GcConnWaitIdle() {
  ASSERT_MSG(!s_context, "!s_context");
  while (s_work.load())
    IoSleep(10);
}

void GcConnGetAuthAddress(NetAddress *addr) {
  s_lock.Enter();
  if (!s_authAddrWritten) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPathStream(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, path);
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (file) {
      uint32_t bytes = 0;
      const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
      if (data && bytes == sizeof(NetAddress) + 4) {
        AddressFromBytes(data, &s_authAddr);
        // Unsigned subtraction also rejects stamps from the future: one second ahead gives
        // 0xffffffff, far above the limit.
        uint32_t age = TimeGetSeconds() - ByteGetLe32(data + sizeof(NetAddress));
        if (age >= GC_AUTH_ADDRESS_MAX_AGE)
          s_authAddr = ZERO_ADDRESS;
      }
      FileUnlock(file, data);
      HandleClose(file);
    }
  }
  *addr = s_authAddr;
  s_lock.Leave();
}

void GcConnSetAuthAddress(const NetAddress *addr) {
  s_lock.Enter();
  // An address merely read from the archive is still written once, which renews its stamp;
  // repeating an address this run already wrote costs no file access.
  if (s_authAddrWritten && !memcmp(addr, &s_authAddr, sizeof(NetAddress))) {
    s_lock.Leave();
    return;
  }
  s_authAddr = *addr;
  s_authAddrWritten = true;
  uint8_t record[sizeof(NetAddress) + 4];
  AddressToBytes(addr, record);
  BytePutLe32(record + sizeof(NetAddress), TimeGetSeconds());
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPathStream(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, path);
  HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
  if (file) {
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
  }
  s_lock.Leave();
}

// The next record gets the id after this one, or 1 after 0xffffffff, unless a live record holds
// it.
void GcConnSetLastId(uint32_t connId) {
  s_lock.Enter();
  s_lastConnId = connId;
  s_lock.Leave();
}

// Includes connections that have closed but are still referenced.
uint32_t GcConnGetRecordCount() {
  s_lock.Enter();
  uint32_t count = s_records.Count();
  s_lock.Leave();
  return count;
}

// Forgets the copy in memory and leaves the file alone, so the next GcConnGetAuthAddress reads the
// archive again.
void GcConnResetAuthAddress() {
  s_lock.Enter();
  s_authAddr = ZERO_ADDRESS;
  s_authAddrWritten = false;
  s_lock.Leave();
}
