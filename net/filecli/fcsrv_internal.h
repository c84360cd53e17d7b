// Shared by the connection code and the protocol code of the file client.
// Everything here is under the connection lock.
#pragma once

#include <cstdint>

#include "base/os/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "net/filecli/fcsrv.h"

struct IoSocket;
struct ExeTimer;

enum : uint32_t {
  FCSRV_GROUPS = 3,
  FCSRV_NAMES = 12,
  FCSRV_CONNECT_BYTES = 21,
  FCSRV_RECORD_HEADER = 4,
  FCSRV_RECORD_MAX = 32768 + 4,
  FCSRV_RECORD_IN_PLACE = 1460,  // larger records are gathered first
  FCSRV_FILE_MAX = 0x3F00000,
  FCSRV_WINDOW_MIN = 0x200,
  FCSRV_WINDOW_MAX = 0x8000,
  FCSRV_WINDOW_START = 0x4000,
  FCSRV_WINDOW_BACKGROUND_START = 512,
  FCSRV_SEQUENCE_START = 0xF1,
  FCSRV_KEEPALIVE_MS = 300000,
  FCSRV_IDLE_BUSY_MS = 30000,
  FCSRV_IDLE_MS = 360000,
};

// Record types.
enum : uint8_t {
  FCREC_IGNORED = 1,
  FCREC_HELLO = 2,
  FCREC_REQUEST = 3,
  FCREC_FILE_HEADER = 5,
  FCREC_FILE_DATA = 6,
  FCREC_ACK = 7,
  FCREC_KEEPALIVE = 8,
  FCREC_IGNORED_CURRENT = 9,
  FCREC_FLUSH = 15,
  FCREC_WINDOW = 16,
  FCREC_TYPES = 16,  // a server sends types below this only
};

struct FcServer {
  NetAddress addr;
  uint32_t group;
  bool ready;       // a hello came on this connection
  bool everReady;   // ... at any time on this connection
  bool switchPort;  // try the other port next time
  uint32_t pendingConnect;
  uint32_t latencyMs;      // connect start to hello
  uint32_t lastAttemptMs;  // connect start, or connection end
  IoSocket *socket;
  uint32_t programFileId;
  uint32_t depFileId;

  // Protocol state of the present connection.
  uint8_t sendSeq;
  uint8_t recvSeq;
  uint32_t seqStepMs;
  uint32_t fastSamples;
  uint32_t slowSamples;
  uint32_t window[2];
  uint32_t windowAnnounced;
  uint32_t unacked;  // file-data bytes since the last acknowledgement
  uint32_t lastRecvMs;
  uint32_t lastKeepAliveMs;
  uint8_t *reassembly;  // FCSRV_RECORD_MAX bytes once needed
  uint8_t *reassemblyWrite;
  uint8_t *reassemblyEnd;
};

// The file being received from the current server.
struct FcSrvCurrentFile {
  uint32_t fileId;  // 0 when none
  uint32_t outputBytes;
  uint32_t compressedBytes;
  uint32_t checkValue;
  uint32_t received;
  uint8_t *buffer;
};

struct FcSrvGlobals {
  uint16_t port = FCSRV_PORT_DEFAULT;
  uint32_t hostFlags = 0;
  uint32_t lookupMask = 0;
  uint32_t lookupIds[FCSRV_NAMES] = {};
  uint32_t lastLookupMs = 0;
  FcServer *curr = nullptr;
  bool shuttingDown = false;
  bool busy = false;
  uint32_t windowIndex = FCSRV_WINDOW_NORMAL;
  uint32_t portSaveCountdown = 0;
  uint32_t attempts = 0;
  uint32_t groupConns[FCSRV_GROUPS] = {};
  uint32_t totalReceived = 0;
  FcSrvCurrentFile file = {};
  TArray<FcServer *> servers;
  TArray<FcServer *> groups[FCSRV_GROUPS];
  ExeTimer *timer = nullptr;
  FcSrvCallbacks callbacks = {};
};
extern FcSrvGlobals g_fcSrv;

// The 21 bytes a connection starts with.
void FcSrvConnectBytes(uint8_t out[FCSRV_CONNECT_BYTES]);

// Protocol (fcproto.cpp). Lock held.
void FcProtoReset(FcServer *srv, uint32_t nowMs);
void FcProtoFree(FcServer *srv);
// Takes as many whole records as data holds; *consumed says how many bytes
// were used. False: the connection must end.
bool FcSrvConsume(FcServer *srv, const uint8_t *data, uint32_t bytes, uint32_t *consumed);
// Sends window[index] when the server was told another window.
void FcProtoAnnounceWindow(FcServer *srv);
// The keep-alive; false when the current server has gone quiet too long.
bool FcProtoTimer(FcServer *srv, uint32_t nowMs);
void FcSrvForgetFile();

// Connections (fcsrv.cpp). Lock held.
void FcSrvHello(FcServer *srv, uint32_t programFileId, uint32_t depFileId);
void FcSrvMarkNotReady(FcServer *srv);
void FcSrvChoose();
// Runs fn with the connection lock released; the thread must hold it once.
template <class Fn>
void FcSrvCallUnlocked(Fn fn);

// Sends through the socket layer; tests capture it instead.
typedef uint32_t (*FcSrvSendProc)(IoSocket *socket, const void *data, uint32_t bytes);
FcSrvSendProc FcSrvSetSendProc(FcSrvSendProc proc);
void FcSrvSend(FcServer *srv, const void *data, uint32_t bytes);

#include "base/os/exe/errdump/errassert.h"
#include "net/filecli/fclock.h"

template <class Fn>
void FcSrvCallUnlocked(Fn fn) {
  // Leaving a lock taken twice would keep it: the request code would then
  // run inside the connection lock, against the order.
  if (FcLockOrderChecked())
    ASSERT_MSG(FcLockDepth(FC_LOCK_CONNECTION) == 1, "Connection lock held more than once");
  FcLockLeave(FC_LOCK_CONNECTION);
  fn();
  FcLockEnter(FC_LOCK_CONNECTION);
}
