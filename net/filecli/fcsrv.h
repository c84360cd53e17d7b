// File-server connections: finds the file servers by name, connects to
// several, keeps the fastest answering one as the current server, sends it
// the requests and takes the files it sends. Everything a server sends is
// checked; a server that breaks the protocol loses its connection, never
// more.
//
// Lock order of the file client (net/filecli/fclock.h): the request lock
// may be held when calling in; the calls out (FcSrvCallbacks) are made with
// the connection lock released.
#pragma once

#include <cstdint>

// FcSrvGetState.
enum : uint32_t {
  FCSRV_STATE_LOOKING_UP = 0,
  FCSRV_STATE_SERVERS_KNOWN = 1,
  FCSRV_STATE_CURRENT = 2,
  FCSRV_STATE_CONNECT_FAILURE = 4,  // no server known, no look-up running
};

enum : uint32_t {
  FCSRV_REQUEST_MAX = 16,  // pairs per FcSrvSendRequests
  FCSRV_WINDOW_NORMAL = 0,
  FCSRV_WINDOW_BACKGROUND = 1,
  FCSRV_PORT_DEFAULT = 6112,
  FCSRV_PORT_FALLBACK = 80,
};

// One requested file: the delta base is the file id the server may send
// the file as a difference to, or 0.
struct FcSrvRequest {
  uint32_t fileId;
  uint32_t deltaBaseFileId;
};

// A file the current server has sent in whole. data holds compressedBytes
// bytes from MemAlloc.
struct FcSrvFile {
  uint32_t fileId;
  uint32_t checkValue;  // CRC-32 of the expanded file
  uint32_t outputBytes;
  uint32_t compressedBytes;
  uint8_t *data;
};

struct FcSrvProgress {
  uint32_t fileBytesReceived;  // of the current file; 0 when none
  uint32_t fileBytes;          // compressed bytes of the current file
  uint32_t totalBytesReceived;
};

// Calls into the request layer, made without the connection lock, from
// the socket and look-up threads.
struct FcSrvCallbacks {
  // A new current server (its hello's program and dependency-table file
  // ids), or 0, 0 when none is left.
  void (*serverReady)(uint32_t programFileId, uint32_t depFileId);
  // True takes the file and its data. False (no request for that file id)
  // ends the connection; the data is then freed here.
  bool (*fileReceived)(FcSrvFile *file);
  void (*flushReply)(uint32_t fileId);
};
// Null members (or a null table) ignore the call and refuse every file.
void FcSrvSetCallbacks(const FcSrvCallbacks *callbacks);

// Reads the port kept in archive file 1, starts the first look-up round
// and the 300 ms connection timer.
void FcSrvStart(uint32_t hostFlags);
// Ends every connection, connect and look-up, and frees every server
// record; returns once nothing is left running.
void FcSrvStop();

uint32_t FcSrvGetState();
void FcSrvGetProgress(FcSrvProgress *progress);
uint16_t FileCliGetServerPort();

// Set while a sent request is unanswered: a quiet server is dropped sooner
// and the acknowledgements follow the window.
void FcSrvSetBusy(bool busy);
// FCSRV_WINDOW_NORMAL or FCSRV_WINDOW_BACKGROUND.
void FcSrvSetWindowIndex(uint32_t index);
// The calls below act on the current server and do nothing without one.
// count is 1 to FCSRV_REQUEST_MAX.
void FcSrvSendRequests(const FcSrvRequest *requests, uint32_t count);
void FcSrvSendFlush();
// Drops the current server (its files proved damaged) and chooses again.
void FcSrvDropCurrent();
