// Finding the file servers, connecting to them, and keeping the fastest.
#include "net/filecli/fcsrv.h"

#include <cstring>

#include "base/os/exe/exe.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "net/filecli/fcsrv_internal.h"

// Holds the connection state that the timer, the socket notifications and the look-ups share,
// guarded by FC_LOCK_CONNECTION. LookupRound resolves names, LookupDone turns addresses into
// server records, ConnectPass opens connections and Notify follows them. Once a hello makes a
// server ready, FcSrvChoose may make it the current one and disconnects the rest. Timer repeats
// the looking up, connecting and choosing while there is no current server. Calls to the owner
// release the lock, so server pointers must be looked up again after them.
FcSrvGlobals g_fcSrv;

namespace {

constexpr uint32_t LOOKUP_ROUND_MS = 30000;
// Connects under way at once over all groups; a connect stops counting when it succeeds or fails.
constexpr uint32_t MAX_ATTEMPTS = 5;
// Unlike the attempts, this counts open connections as well as pending ones.
constexpr uint32_t MAX_GROUP_CONNS = 2;
// Spacing between connects within a group, whichever of its servers was tried. SERVER_RETRY_MS is
// the longer wait of a single server.
constexpr uint32_t GROUP_RETRY_MS = 5000;
constexpr uint32_t SERVER_RETRY_MS = 10000;
constexpr uint32_t SETTLED_MIN_MS = 3001;
constexpr uint32_t PREFER_WITHOUT_WAIT_MS = 200;
constexpr uint32_t SWITCH_MARGIN_MS = 50;
constexpr uint32_t TIMER_MS = 300;
// 17 ticks of 300 ms delay the save by about 5 seconds.
constexpr uint32_t PORT_SAVE_TICKS = 17;
constexpr uint32_t HOST_NAME_CHARS = 128;
constexpr uint32_t PROFILE_FILE_ID = 1;
// One past the last group index, so it cannot match a real group.
constexpr uint32_t ALL_GROUPS = FCSRV_GROUPS;

// Data-centre group of each server name; 3 once the name is resolved.
constexpr uint8_t DNS2DC_START[FCSRV_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
constexpr uint8_t RESOLVED = 3;
// Working copy: LookupDone overwrites entries with RESOLVED and FcSrvStop restores them from
// DNS2DC_START.
uint8_t s_dns2dc[FCSRV_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

uint32_t Notify(IoSocket *socket, uint32_t code, void *record, void **userData);
void LookupDone(void *param, const char16_t *name, uint32_t count, const NetAddress *addrs);

// Keeps the order of the others, because ConnectPass uses a group's order as its rotation. The
// record itself is not freed.
void RemoveFromList(TArray<FcServer *> *list, FcServer *srv) {
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if ((*list)[i] == srv) {
      list->DeleteOrdered(i);
      return;
    }
  }
}

// Ignores the port, so a host has one record even after ConnectPass has switched its port.
FcServer *FindByHost(uint32_t ipv4) {
  for (uint32_t i = 0; i < g_fcSrv.servers.Count(); ++i) {
    if (g_fcSrv.servers[i]->addr.addr == ipv4)
      return g_fcSrv.servers[i];
  }
  return nullptr;
}

void LookupRound() {
  uint32_t now = TimeGetMs();
  // Stamped even when no name is left to look up, so the timer waits the full interval again.
  g_fcSrv.lastLookupMs = now;
  uint32_t order[FCSRV_NAMES], n = 0;
  for (uint32_t i = 0; i < FCSRV_NAMES; ++i) {
    if (s_dns2dc[i] != RESOLVED)
      order[n++] = i;
  }
  if (!n)
    return;
  // Spread the clients over the servers of a group.
  CRandomLcg random;
  random.Init(now);
  // Random swaps, two per name: five names give ten draws. A draw with a equal to b changes
  // nothing. n is not 0 here, which the modulo relies on.
  for (uint32_t step = 0; step < 2 * n; ++step) {
    uint32_t a = random.Next() % n, b = random.Next() % n;
    if (a != b) {
      uint32_t t = order[a];
      order[a] = order[b];
      order[b] = t;
    }
  }
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t index = order[k];
    if (g_fcSrv.lookupMask & (1u << index))
      continue;
    // Set before the look-up starts, since its result clears the bit. FcSrvStop waits until the
    // mask is 0.
    g_fcSrv.lookupMask |= 1u << index;
    char16_t name[HOST_NAME_CHARS];
    DnsNameBuild(DNS_BASE_NETWORK, u"File", index + 1, (int32_t)ProductGetProgramId(),
                 HOST_NAME_CHARS, name, g_fcSrv.hostFlags);
    // The result may arrive before AddrLookup returns; it waits for the lock.
    AddrLookup(&g_fcSrv.lookupIds[index], LookupDone, name, g_fcSrv.port,
               (void *)(uintptr_t)index);
  }
}

// Starts at most one connect per group, and none while there is a current server. The caller holds
// the connection lock.
void ConnectPass(uint32_t only) {
  if (g_fcSrv.curr || g_fcSrv.shuttingDown)
    return;
  uint32_t now = TimeGetMs();
  for (uint32_t group = 0; group < FCSRV_GROUPS; ++group) {
    // Checked for every group, because a connect started for an earlier one raises the count.
    if (g_fcSrv.attempts >= MAX_ATTEMPTS)
      return;
    if (only != ALL_GROUPS && group != only)
      continue;
    if (g_fcSrv.groupConns[group] >= MAX_GROUP_CONNS)
      continue;
    TArray<FcServer *> *list = &g_fcSrv.groups[group];
    bool recent = false;
    FcServer *pick = nullptr;
    for (uint32_t i = 0; i < list->Count(); ++i) {
      FcServer *srv = (*list)[i];
      // The unsigned difference stays right when the millisecond clock wraps. A server tried 6,000
      // ms ago no longer holds up its group, but is not yet due itself.
      if (now - srv->lastAttemptMs < GROUP_RETRY_MS)
        recent = true;
      if (!pick && !srv->socket && !srv->pendingConnect &&
          now - srv->lastAttemptMs >= SERVER_RETRY_MS)
        pick = srv;
    }
    if (recent || !pick)
      continue;
    // Moving the pick to the end makes the group take turns: A, B, C becomes B, C, A.
    RemoveFromList(list, pick);
    list->Add(pick);
    // Starts both waits, and is also the point from which FcSrvHello measures the latency.
    pick->lastAttemptMs = now;
    // Set after a failed connect or a connection that closed without a hello. The server then
    // alternates between ports 80 and 6112.
    if (pick->switchPort) {
      pick->switchPort = false;
      uint32_t port = AddrGetPort(&pick->addr);
      AddrSetPort(port == FCSRV_PORT_FALLBACK ? FCSRV_PORT_DEFAULT : FCSRV_PORT_FALLBACK,
                  &pick->addr);
    }
    // Notify takes these back: attempts on success or failure, groupConns on failure or when the
    // connection closes.
    ++g_fcSrv.attempts;
    ++g_fcSrv.groupConns[group];
    uint8_t connectBytes[FCSRV_CONNECT_BYTES];
    FcSrvConnectBytes(connectBytes);
    uint32_t id = 0;
    IoSocketConnect(&id, &pick->addr, Notify, 0, pick, connectBytes, sizeof(connectBytes), 0, 0,
                    SOCKET_BUFFER_DEFAULT, SOCKET_BUFFER_DEFAULT);
    // Never 0 while pending, whatever id the socket layer gave.
    pick->pendingConnect = id ? id : 1;
  }
}

void SavePort() {
  HProfile profile = ProfileCreate();
  ProfileSetUnsigned(profile, u"File", u"ClientPort", g_fcSrv.port, 0);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(PROFILE_FILE_ID, path);
  // A full disk keeps the port of the last save: worth a line, not a stop.
  if (!ProfileSave(profile, path))
    LogMsg(2, u"Failed to write the file server port to archive.");
  HandleClose(profile);
}

void LoadPort() {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(PROFILE_FILE_ID, path);
  HProfile profile = ProfileCreate();
  if (ProfileLoadFile(profile, path)) {
    // A missing value gives the default port. 0 and anything above 65,535 are ignored.
    uint32_t port = ProfileGetUnsigned(profile, u"File", u"ClientPort", FCSRV_PORT_DEFAULT, 0);
    // A port the stored text cannot mean keeps the one we have.
    if (port && port <= 0xFFFF)
      g_fcSrv.port = (uint16_t)port;
  }
  HandleClose(profile);
}

int32_t Timer(void *) {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  if (g_fcSrv.shuttingDown)
    return -1;
  // 0 means no save is pending, and the first test keeps it from counting below that. The save
  // happens on the tick that goes from 1 to 0.
  if (g_fcSrv.portSaveCountdown && !--g_fcSrv.portSaveCountdown)
    SavePort();
  uint32_t now = TimeGetMs();
  if (FcServer *srv = g_fcSrv.curr) {
    if (!FcProtoTimer(srv, now)) {
      // Disconnects before FcSrvMarkNotReady, which lets go of the lock during its call to the
      // owner.
      IoSocketDisconnect(srv->socket, true);
      FcSrvMarkNotReady(srv);
      FcSrvChoose();
    }
  } else {
    // A server that took the connection and stays silent, without its
    // hello, is given up as a quiet current server would be; the next
    // connect pass tries another.
    for (uint32_t i = 0; i < g_fcSrv.servers.Count(); ++i) {
      FcServer *srv = g_fcSrv.servers[i];
      if (srv->socket && !srv->ready && now - srv->lastRecvMs >= FCSRV_IDLE_BUSY_MS)
        IoSocketDisconnect(srv->socket, true);
    }
    if (now - g_fcSrv.lastLookupMs >= LOOKUP_ROUND_MS)
      LookupRound();
    ConnectPass(ALL_GROUPS);
    // Needed even when no connection changed: AllGroupsDecided depends on elapsed time, so a slow
    // server that was held back may now be acceptable.
    FcSrvChoose();
  }
  return (int32_t)TIMER_MS;
}

void LookupDone(void *param, const char16_t *, uint32_t count, const NetAddress *addrs) {
  uint32_t index = (uint32_t)(uintptr_t)param;
  if (index >= FCSRV_NAMES)
    return;
  CFcLockScope hold(FC_LOCK_CONNECTION);
  // Cleared ahead of the early return, since FcSrvStop waits for this bit even when the result is
  // discarded. An empty result leaves the name unresolved for a later round.
  g_fcSrv.lookupMask &= ~(1u << index);
  g_fcSrv.lookupIds[index] = 0;
  if (g_fcSrv.shuttingDown || !count || s_dns2dc[index] == RESOLVED)
    return;
  uint32_t group = s_dns2dc[index];
  uint32_t now = TimeGetMs();
  for (uint32_t i = 0; i < count; ++i) {
    // Skips addresses that are not IPv4 and hosts already known, perhaps from another name.
    if (addrs[i].family != ADDR_FAMILY_INET || FindByHost(addrs[i].addr))
      continue;
    FcServer *srv = (FcServer *)MemAlloc(sizeof(FcServer), MEM_FLAG_ZERO, __FILE__, __LINE__);
    srv->addr = addrs[i];
    srv->group = group;
    // Backdated by 10,001 ms, so the new server neither counts as recently tried nor has to wait,
    // and the ConnectPass below can use it at once.
    srv->lastAttemptMs = now - (SERVER_RETRY_MS + 1);
    // The same record sits in two lists: servers is searched for the best one, the group list
    // gives the order of connecting.
    g_fcSrv.servers.Add(srv);
    g_fcSrv.groups[group].Add(srv);
  }
  s_dns2dc[index] = RESOLVED;
  ConnectPass(group);
}

// Ends the attempt but keeps the group's connection count, which Closed lowers. The server is not
// ready until its hello arrives.
void Connected(FcServer *srv, IoSocket *socket) {
  --g_fcSrv.attempts;
  srv->pendingConnect = 0;
  srv->socket = socket;
  srv->ready = srv->everReady = false;
  FcProtoReset(srv, TimeGetMs());
}

void Closed(FcServer *srv, IoSocket *socket) {
  // A connection that never brought a hello counts against the port, so the next attempt uses the
  // other one.
  if (!srv->everReady)
    srv->switchPort = true;
  --g_fcSrv.groupConns[srv->group];
  FcProtoFree(srv);
  // Telling the owner lets go of the lock for a moment. The server keeps its
  // ended socket until that is over, so that a stop waits for it rather than
  // freeing the server under this call.
  FcSrvMarkNotReady(srv);
  IoSocketDelete(socket);
  srv->socket = nullptr;
  ConnectPass(srv->group);
  FcSrvChoose();
}

uint32_t Notify(IoSocket *socket, uint32_t code, void *record, void **userData) {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
      FcServer *srv = (FcServer *)((IoSocketConnectRecord *)record)->param;
      srv->switchPort = true;
      srv->pendingConnect = 0;
      --g_fcSrv.attempts;
      --g_fcSrv.groupConns[srv->group];
      ConnectPass(srv->group);
      FcSrvChoose();
      return 0;
    }
    case SOCKET_NOTIFY_CONNECTED: {
      // The connect record carries the server as its parameter. Storing it in userData lets the
      // later read and disconnect notifications find it.
      FcServer *srv = (FcServer *)((IoSocketConnectRecord *)record)->param;
      *userData = srv;
      Connected(srv, socket);
      return g_fcSrv.shuttingDown ? 0 : 1;
    }
    case SOCKET_NOTIFY_DISCONNECTED:
      Closed((FcServer *)*userData, socket);
      return 0;
    case SOCKET_NOTIFY_READ: {
      FcServer *srv = (FcServer *)*userData;
      IoSocketDataRecord *data = (IoSocketDataRecord *)record;
      uint32_t consumed = 0;
      bool ok = FcSrvConsume(srv, data->buffer, data->bytes, &consumed);
      // Reported on failure too. Bytes not consumed are presented again in front of the next ones.
      data->consumed = consumed;
      if (ok)
        return 1;
      // Clears ready first, so that the choice below cannot pick this server again.
      FcSrvMarkNotReady(srv);
      FcSrvChoose();
      return 0;
    }
    default:
      return 1;
  }
}

// Lowest latency among the ready servers; on a tie the one earlier in the list stays.
FcServer *Best() {
  FcServer *best = nullptr;
  for (uint32_t i = 0; i < g_fcSrv.servers.Count(); ++i) {
    FcServer *srv = g_fcSrv.servers[i];
    if (srv->ready && (!best || srv->latencyMs < best->latencyMs))
      best = srv;
  }
  return best;
}

// A group is decided when it is empty, has a ready server, or has two settled ones (one if it has
// just one server). Settled means tried 3,001 to 9,999 ms ago without a hello so far. With three
// servers, tries 3,500 and 4,000 ms ago decide the group; a single one does not.
bool AllGroupsDecided(uint32_t now) {
  for (uint32_t group = 0; group < FCSRV_GROUPS; ++group) {
    const TArray<FcServer *> &list = g_fcSrv.groups[group];
    uint32_t n = list.Count(), ready = 0, settled = 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t since = now - list[i]->lastAttemptMs;
      if (list[i]->ready)
        ++ready;
      else if (since >= SETTLED_MIN_MS && since < SERVER_RETRY_MS)
        ++settled;
    }
    settled += ready;
    if (!(ready >= 1 || n == 0 || settled >= (n < 2 ? n : 2)))
      return false;
  }
  return true;
}

}  // namespace

void FcSrvMarkNotReady(FcServer *srv) {
  srv->ready = false;
  // Restarts the retry waits: the group starts no connect for 5 seconds and this server none for
  // 10.
  srv->lastAttemptMs = TimeGetMs();
  if (srv != g_fcSrv.curr)
    return;
  // Cleared before the call out, so that whoever gets the lock meanwhile sees no current server.
  g_fcSrv.curr = nullptr;
  FcSrvForgetFile();
  FcSrvCallUnlocked([] {
    if (g_fcSrv.callbacks.serverReady)
      g_fcSrv.callbacks.serverReady(0, 0);
  });
}

void FcSrvHello(FcServer *srv, uint32_t programFileId, uint32_t depFileId) {
  srv->programFileId = programFileId;
  srv->depFileId = depFileId;
  srv->ready = srv->everReady = true;
  // Covers connecting as well as the wait for the hello: an attempt at 1,000 and a hello at 1,140
  // give 140 ms.
  srv->latencyMs = TimeGetMs() - srv->lastAttemptMs;
  FcSrvChoose();
}

// Loops because dropping the old server releases the lock, after which the whole decision has to
// be made again if things have changed.
void FcSrvChoose() {
  for (;;) {
    if (g_fcSrv.shuttingDown)
      return;
    uint32_t now = TimeGetMs();
    FcServer *best = Best();
    if (!best || best == g_fcSrv.curr)
      return;
    // A server that answered in under 200 ms is taken at once. One with 250 ms waits until no
    // group is likely to bring a faster one soon.
    if (best->latencyMs >= PREFER_WITHOUT_WAIT_MS && !AllGroupsDecided(now))
      return;
    if (FcServer *curr = g_fcSrv.curr) {
      // Switches for a gain of at least 50 ms. Against a best of 100, a current server at 140
      // stays and one at 150 is replaced.
      if (curr->latencyMs < best->latencyMs + SWITCH_MARGIN_MS)
        return;
      // Letting go of the old server lets go of the lock for a moment:
      // look the best one up again afterwards.
      uint32_t addr = best->addr.addr;
      FcSrvMarkNotReady(curr);
      best = FindByHost(addr);
      if (!best || !best->ready || g_fcSrv.curr)
        continue;
    }
    // Their records stay in the lists; the sockets are deleted later, when the disconnect
    // notification reaches Closed.
    for (uint32_t i = 0; i < g_fcSrv.servers.Count(); ++i) {
      FcServer *other = g_fcSrv.servers[i];
      if (other != best && other->socket)
        IoSocketDisconnect(other->socket, true);
    }
    g_fcSrv.curr = best;
    // Starts the idle time afresh, so silence before the choice does not count against the server.
    best->lastRecvMs = best->lastKeepAliveMs = now;
    FcProtoAnnounceWindow(best);
    uint16_t port = (uint16_t)AddrGetPort(&best->addr);
    if (port != g_fcSrv.port) {
      g_fcSrv.port = port;
      // A countdown already running is not restarted, and the save then writes whatever port is in
      // use at that moment.
      if (!g_fcSrv.portSaveCountdown)
        g_fcSrv.portSaveCountdown = PORT_SAVE_TICKS;
    }
    // Copied while the lock is held, as best may be gone once it is released.
    uint32_t program = best->programFileId, dep = best->depFileId;
    FcSrvCallUnlocked([=] {
      if (g_fcSrv.callbacks.serverReady)
        g_fcSrv.callbacks.serverReady(program, dep);
    });
    return;
  }
}

void FcSrvSetCallbacks(const FcSrvCallbacks *callbacks) {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  // Copies the table, so the caller's need not outlive the call.
  g_fcSrv.callbacks = callbacks ? *callbacks : FcSrvCallbacks{};
}

void FcSrvStart(uint32_t hostFlags) {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  ASSERT(!g_fcSrv.timer);
  g_fcSrv.shuttingDown = false;
  g_fcSrv.hostFlags = hostFlags;
  // Comes before the look-ups, which are given this port.
  LoadPort();
  LookupRound();
  ExeTimerCreate(&g_fcSrv.timer, Timer, (int32_t)TIMER_MS, nullptr, PropContextGet());
}

void FcSrvStop() {
  FcLockEnter(FC_LOCK_CONNECTION);
  ExeTimer *timer = g_fcSrv.timer;
  g_fcSrv.timer = nullptr;
  // From here on ConnectPass, LookupDone and FcSrvChoose return without starting anything new.
  g_fcSrv.shuttingDown = true;
  FcLockLeave(FC_LOCK_CONNECTION);
  // The timer's procedure takes the lock: wait for it outside.
  if (timer)
    ExeTimerDestroy(timer, true);

  FcLockEnter(FC_LOCK_CONNECTION);
  for (uint32_t i = 0; i < g_fcSrv.servers.Count(); ++i) {
    if (g_fcSrv.servers[i]->socket)
      IoSocketDisconnect(g_fcSrv.servers[i]->socket, true);
  }
  FcLockLeave(FC_LOCK_CONNECTION);
  IoSocketCancelConnect(Notify, 0);
  AddrLookupCancel(LookupDone, 0);
  for (;;) {
    FcLockEnter(FC_LOCK_CONNECTION);
    // Runs backwards because deleting moves the later entries down. Servers with a socket or a
    // pending connect are left for a later pass, since Notify still needs their record.
    for (uint32_t i = g_fcSrv.servers.Count(); i--;) {
      FcServer *srv = g_fcSrv.servers[i];
      if (srv->socket || srv->pendingConnect)
        continue;
      if (srv == g_fcSrv.curr)
        g_fcSrv.curr = nullptr;
      RemoveFromList(&g_fcSrv.groups[srv->group], srv);
      g_fcSrv.servers.DeleteOrdered(i);
      FcProtoFree(srv);
      MemFree(srv);
    }
    bool done = !g_fcSrv.servers.Count() && !g_fcSrv.lookupMask;
    if (done) {
      FcSrvForgetFile();
      // A later start looks every name up again: the records are gone.
      memcpy(s_dns2dc, DNS2DC_START, sizeof(s_dns2dc));
      g_fcSrv.curr = nullptr;
      g_fcSrv.attempts = 0;
      for (uint32_t &n : g_fcSrv.groupConns)
        n = 0;
      g_fcSrv.portSaveCountdown = 0;
      g_fcSrv.totalReceived = 0;
    }
    FcLockLeave(FC_LOCK_CONNECTION);
    if (done)
      return;
    // Sleeps with the lock released, so the outstanding notifications and look-up results can
    // finish.
    IoSleep(10);
  }
}

// Tested from the most advanced state down: known servers hide a look-up that is still running.
uint32_t FcSrvGetState() {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  if (g_fcSrv.curr)
    return FCSRV_STATE_CURRENT;
  if (g_fcSrv.servers.Count())
    return FCSRV_STATE_SERVERS_KNOWN;
  return g_fcSrv.lookupMask ? FCSRV_STATE_LOOKING_UP : FCSRV_STATE_CONNECT_FAILURE;
}

void FcSrvGetProgress(FcSrvProgress *progress) {
  ASSERT(progress);
  CFcLockScope hold(FC_LOCK_CONNECTION);
  // File id 0 means no file is being received, and both file counts are then 0.
  progress->fileBytesReceived = g_fcSrv.file.fileId ? g_fcSrv.file.received : 0;
  progress->fileBytes = g_fcSrv.file.fileId ? g_fcSrv.file.compressedBytes : 0;
  progress->totalBytesReceived = g_fcSrv.totalReceived;
}

uint16_t FileCliGetServerPort() {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  return g_fcSrv.port;
}

void FcSrvSetBusy(bool busy) {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  g_fcSrv.busy = busy;
  // Restarts the quiet times with the request. Silence from before it would otherwise count
  // towards the shorter limit for a busy server.
  if (busy && g_fcSrv.curr) {
    uint32_t now = TimeGetMs();
    g_fcSrv.curr->lastRecvMs = g_fcSrv.curr->lastKeepAliveMs = now;
  }
}

void FcSrvDropCurrent() {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  // Kept in a local, because FcSrvMarkNotReady clears g_fcSrv.curr. It also clears ready, so the
  // choice that follows passes over this server.
  FcServer *srv = g_fcSrv.curr;
  if (!srv)
    return;
  IoSocketDisconnect(srv->socket, true);
  FcSrvMarkNotReady(srv);
  FcSrvChoose();
}
