// The byte stream between the client and one file server: record frames,
// sequence bytes and the round-trip samples they give, the receive window,
// and the records of both directions.
#include <cstring>

#include "base/os/exe/exesock.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/filecli/fcsrv_internal.h"

namespace {

// Round trips up to this count as fast, from twice this as slow, by window index.
constexpr uint32_t RTT_THRESHOLD_MS[2] = {10000, 500};
constexpr uint32_t SAMPLES_TO_ACT = 4;

// Never null: FcSrvSetSendProc puts the socket function back when it is given null.
FcSrvSendProc s_sendProc = IoSocketSend;

// Stamps the sequence byte current at this moment, so StepSequence has to run before the header is
// built. size counts the header as well.
void PutHeader(uint8_t *p, const FcServer *srv, uint8_t type, uint16_t size) {
  p[0] = srv->sendSeq;
  p[1] = type;
  BytePutLe16(p + 2, size);
}

void SendEmpty(FcServer *srv, uint8_t type) {
  uint8_t rec[FCSRV_RECORD_HEADER];
  PutHeader(rec, srv, type, sizeof(rec));
  FcSrvSend(srv, rec, sizeof(rec));
}

// Needs 8 bytes of room at p. It clears the count of unacknowledged bytes, so the caller must
// really send the record or the server is never told of them.
uint32_t PutAck(uint8_t *p, FcServer *srv) {
  PutHeader(p, srv, FCREC_ACK, 8);
  BytePutLe32(p + 4, srv->unacked);
  srv->unacked = 0;
  return 8;
}

void SendAck(FcServer *srv) {
  uint8_t rec[8];
  FcSrvSend(srv, rec, PutAck(rec, srv));
}

void SendWindow(FcServer *srv, uint32_t window) {
  uint8_t rec[12];
  PutHeader(rec, srv, FCREC_WINDOW, sizeof(rec));
  BytePutLe32(rec + 4, 4);
  BytePutLe32(rec + 8, window);
  FcSrvSend(srv, rec, sizeof(rec));
  // Remembered so that ApplyWindow and FcProtoAnnounceWindow send nothing while the value stays
  // the same.
  srv->windowAnnounced = window;
}

// One round-trip measurement is open at a time: the step happens only once
// the server has echoed the last one.
void StepSequence(FcServer *srv) {
  if (srv->recvSeq == srv->sendSeq) {
    ++srv->sendSeq;
    // Starts the measurement that FcSrvConsume ends when the server's next sequence byte arrives.
    srv->seqStepMs = TimeGetMs();
  }
}

void ApplyWindow(FcServer *srv, uint32_t window) {
  srv->window[g_fcSrv.windowIndex] = window;
  if (window != srv->windowAnnounced)
    SendWindow(srv, window);
  // The next change takes four fresh samples, even when the window was already at its limit and
  // nothing was sent.
  srv->fastSamples = srv->slowSamples = 0;
}

// Four round trips in a row on the same side of the threshold halve or
// double the window; a mixed run starts counting again.
void Sample(FcServer *srv, uint32_t nowMs) {
  // Unsigned arithmetic keeps the difference right across a wrap of the millisecond clock.
  uint32_t rtt = nowMs - srv->seqStepMs;
  uint32_t threshold = RTT_THRESHOLD_MS[g_fcSrv.windowIndex];
  uint32_t window = srv->window[g_fcSrv.windowIndex];
  // At window index 1 the threshold is 500: 1000 ms and more is slow, 500 and less is fast, and
  // anything between clears both counts. A sample that breaks a run of the other kind only clears
  // the counts and is not counted itself, so after fast, fast, slow it still takes four slow ones
  // to halve the window.
  if (rtt >= 2 * threshold) {
    if (srv->fastSamples) {
      srv->fastSamples = srv->slowSamples = 0;
    } else if (++srv->slowSamples == SAMPLES_TO_ACT) {
      window /= 2;
      ApplyWindow(srv, window < FCSRV_WINDOW_MIN ? (uint32_t)FCSRV_WINDOW_MIN : window);
    }
  } else if (rtt > threshold) {
    srv->fastSamples = srv->slowSamples = 0;
  } else if (srv->slowSamples) {
    srv->fastSamples = srv->slowSamples = 0;
  } else if (++srv->fastSamples == SAMPLES_TO_ACT) {
    window *= 2;
    ApplyWindow(srv, window > FCSRV_WINDOW_MAX ? (uint32_t)FCSRV_WINDOW_MAX : window);
  }
}

// Only one file can be in progress. A header that arrives before the last file is complete
// discards the partial file and fails.
bool FileHeader(const uint8_t *rec) {
  FcSrvCurrentFile *file = &g_fcSrv.file;
  if (file->fileId) {
    FcSrvForgetFile();
    return false;
  }
  uint32_t fileId = ByteGetLe32(rec + 4);
  uint32_t outputBytes = ByteGetLe32(rec + 8);
  uint32_t compressedBytes = ByteGetLe32(rec + 12);
  // Both sizes are bounded before the compressed one is used for the allocation.
  if (!outputBytes || outputBytes > FCSRV_FILE_MAX || !compressedBytes ||
      compressedBytes > FCSRV_FILE_MAX)
    return false;
  // An id of 0 would read as "no file in progress".
  if (!fileId)
    return false;
  file->fileId = fileId;
  file->outputBytes = outputBytes;
  file->compressedBytes = compressedBytes;
  file->checkValue = ByteGetLe32(rec + 16);
  file->received = 0;
  file->buffer = (uint8_t *)MemAlloc(compressedBytes, 0, __FILE__, __LINE__);
  return true;
}

bool FileData(FcServer *srv, const uint8_t *rec, uint32_t size) {
  FcSrvCurrentFile *file = &g_fcSrv.file;
  uint32_t body = size - FCSRV_RECORD_HEADER;
  // received never exceeds compressedBytes, so the subtraction cannot wrap. With 1000 bytes
  // expected and 900 received, a body of 101 is refused before anything is copied.
  if (!file->fileId || body > file->compressedBytes - file->received)
    return false;
  memcpy(file->buffer + file->received, rec + FCSRV_RECORD_HEADER, body);
  file->received += body;
  srv->unacked += body;
  g_fcSrv.totalReceived += body;
  if (file->received == file->compressedBytes) {
    // The finished file moves into a local and the shared slot is emptied before the callback
    // runs. The lock is released for the call, so the slot may be used meanwhile, and
    // FcSrvForgetFile must not free this buffer.
    FcSrvFile done = {file->fileId, file->checkValue, file->outputBytes, file->compressedBytes,
                      file->buffer};
    file->fileId = 0;
    file->buffer = nullptr;
    bool taken = false;
    FcSrvCallUnlocked([&] {
      if (g_fcSrv.callbacks.fileReceived)
        taken = g_fcSrv.callbacks.fileReceived(&done);
    });
    // The callback owns the buffer only if it returned true. Without a callback, or when it
    // declines, the buffer is freed here and the record counts as failed.
    if (!taken) {
      MemFree(done.data);
      return false;
    }
  }
  // The lock was let go: the server may have lost its connection meanwhile.
  if (!srv->socket)
    return true;
  // With nothing busy and no file in progress, the acknowledgement goes out at once. Otherwise it
  // waits until a window's worth of bytes has gathered, and then also tries to open a new
  // round-trip measurement.
  if (!g_fcSrv.busy && !file->fileId) {
    SendAck(srv);
  } else if (srv->unacked >= srv->window[g_fcSrv.windowIndex]) {
    StepSequence(srv);
    SendAck(srv);
  }
  return true;
}

// Minimum sizes by type; 0 for a type a server may not send.
constexpr uint16_t MIN_SIZE[FCREC_TYPES] = {0, 8, 32, 0, 0, 20, 5, 0, 0, 4, 0, 0, 0, 0, 0, 8};

// A false result makes FcSrvConsume stop reading and report failure.
bool Dispatch(FcServer *srv, const uint8_t *rec, uint32_t size) {
  uint8_t type = rec[1];
  // The first test keeps the type within MIN_SIZE before it is used as an index.
  if (type >= FCREC_TYPES || !MIN_SIZE[type] || size < MIN_SIZE[type])
    return false;
  switch (type) {
    case FCREC_IGNORED:
      return true;
    case FCREC_HELLO: {
      uint32_t program = ByteGetLe32(rec + 28);
      FcSrvHello(srv, program ? program : ByteGetLe32(rec + 12), ByteGetLe32(rec + 8));
      return true;
    }
    default:
      break;
  }
  // The rest belongs to the one conversation with the current server.
  if (srv != g_fcSrv.curr)
    return false;
  switch (type) {
    case FCREC_FILE_HEADER:
      return FileHeader(rec);
    case FCREC_FILE_DATA:
      return FileData(srv, rec, size);
    case FCREC_IGNORED_CURRENT:
      return true;
    case FCREC_FLUSH: {
      uint32_t fileId = ByteGetLe32(rec + 4);
      FcSrvCallUnlocked([&] {
        if (g_fcSrv.callbacks.flushReply)
          g_fcSrv.callbacks.flushReply(fileId);
      });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

FcSrvSendProc FcSrvSetSendProc(FcSrvSendProc proc) {
  FcSrvSendProc prev = s_sendProc;
  s_sendProc = proc ? proc : IoSocketSend;
  return prev;
}

// Without a socket the bytes are dropped silently, so callers need not test for a lost connection.
void FcSrvSend(FcServer *srv, const void *data, uint32_t bytes) {
  FcLockAssertHeld(FC_LOCK_CONNECTION);
  if (srv->socket)
    s_sendProc(srv->socket, data, bytes);
}

void FcSrvConnectBytes(uint8_t out[FCSRV_CONNECT_BYTES]) {
  // Bytes 1 to 4 are not written below and go out as 0.
  memset(out, 0, FCSRV_CONNECT_BYTES);
  out[0] = 1;  // a file client
  BytePutLe32(out + 5, 0x001000F1);
  BytePutLe32(out + 9, ProductGetProgramId());
}

void FcProtoReset(FcServer *srv, uint32_t nowMs) {
  // Equal sequence bytes mean that no measurement is open, so the first StepSequence can start
  // one.
  srv->sendSeq = srv->recvSeq = FCSRV_SEQUENCE_START;
  srv->seqStepMs = nowMs;
  srv->fastSamples = srv->slowSamples = 0;
  srv->window[FCSRV_WINDOW_NORMAL] = FCSRV_WINDOW_START;
  srv->window[FCSRV_WINDOW_BACKGROUND] = FCSRV_WINDOW_BACKGROUND_START;
  // Set without sending anything: a server whose current window has this size gets no window
  // record.
  srv->windowAnnounced = FCSRV_WINDOW_START;
  srv->unacked = 0;
  srv->lastRecvMs = srv->lastKeepAliveMs = nowMs;
  // Only the progress pointers are cleared; a reassembly buffer already allocated is kept for
  // reuse.
  srv->reassemblyWrite = srv->reassemblyEnd = nullptr;
}

void FcProtoFree(FcServer *srv) {
  MemFree(srv->reassembly);
  srv->reassembly = srv->reassemblyWrite = srv->reassemblyEnd = nullptr;
}

void FcSrvForgetFile() {
  MemFree(g_fcSrv.file.buffer);
  g_fcSrv.file = {};
}

// Handles as many records as the bytes allow. What lies past *consumed is an incomplete header or
// small record after a true result, and the caller has to offer it again together with the bytes
// that follow.
bool FcSrvConsume(FcServer *srv, const uint8_t *data, uint32_t bytes, uint32_t *consumed) {
  FcLockAssertHeld(FC_LOCK_CONNECTION);
  uint32_t now = TimeGetMs();
  srv->lastRecvMs = srv->lastKeepAliveMs = now;
  uint32_t pos = 0;
  bool ok = true;
  while (ok && pos < bytes) {
    if (srv->reassemblyWrite) {
      uint32_t take = (uint32_t)(srv->reassemblyEnd - srv->reassemblyWrite);
      if (take > bytes - pos)
        take = bytes - pos;
      memcpy(srv->reassemblyWrite, data + pos, take);
      srv->reassemblyWrite += take;
      pos += take;
      if (srv->reassemblyWrite == srv->reassemblyEnd) {
        uint32_t size = (uint32_t)(srv->reassemblyEnd - srv->reassembly);
        // Cleared before Dispatch, which can release the lock in a callback; by then no record may
        // seem half assembled.
        srv->reassemblyWrite = srv->reassemblyEnd = nullptr;
        ok = Dispatch(srv, srv->reassembly, size);
      }
      continue;
    }
    if (bytes - pos < FCSRV_RECORD_HEADER)
      break;
    const uint8_t *rec = data + pos;
    // The cast lets 255 be followed by 0. recvSeq is updated before the record is known to be
    // complete, so when the same header is offered again it matches recvSeq and gives no second
    // sample.
    if (rec[0] == (uint8_t)(srv->recvSeq + 1)) {
      srv->recvSeq = rec[0];
      Sample(srv, now);
    } else if (rec[0] != srv->recvSeq) {
      ok = false;
      break;
    }
    uint32_t size = ByteGetLe16(rec + 2);
    if (size < FCSRV_RECORD_HEADER || size > FCSRV_RECORD_MAX) {
      ok = false;
      break;
    }
    if (size > FCSRV_RECORD_IN_PLACE) {
      if (!srv->reassembly)
        srv->reassembly = (uint8_t *)MemAlloc(FCSRV_RECORD_MAX, 0, __FILE__, __LINE__);
      srv->reassemblyWrite = srv->reassembly;
      srv->reassemblyEnd = srv->reassembly + size;
      // pos stays at the header, so the branch above copies the whole record and Dispatch finds
      // its fields at the usual offsets.
      continue;
    }
    if (bytes - pos < size)
      break;
    ok = Dispatch(srv, rec, size);
    // Advanced even when Dispatch failed, so *consumed includes the refused record.
    pos += size;
  }
  *consumed = pos;
  return ok;
}

void FcProtoAnnounceWindow(FcServer *srv) {
  uint32_t window = srv->window[g_fcSrv.windowIndex];
  if (window != srv->windowAnnounced)
    SendWindow(srv, window);
}

// Returns false once the server has been silent for the idle limit. Received bytes also postpone
// the next keepalive, as FcSrvConsume sets both times. nowMs must not be earlier than either, or
// the unsigned difference becomes huge.
bool FcProtoTimer(FcServer *srv, uint32_t nowMs) {
  if (nowMs - srv->lastKeepAliveMs >= FCSRV_KEEPALIVE_MS) {
    SendEmpty(srv, FCREC_KEEPALIVE);
    srv->lastKeepAliveMs = nowMs;
  }
  uint32_t idle = g_fcSrv.busy ? FCSRV_IDLE_BUSY_MS : FCSRV_IDLE_MS;
  return nowMs - srv->lastRecvMs < idle;
}

void FcSrvSendRequests(const FcSrvRequest *requests, uint32_t count) {
  ASSERT(requests);
  ASSERT(count >= 1 && count <= FCSRV_REQUEST_MAX);
  CFcLockScope hold(FC_LOCK_CONNECTION);
  FcServer *srv = g_fcSrv.curr;
  if (!srv)
    return;
  // Room for the optional 8-byte acknowledgement, one header and 8 bytes per request; the
  // assertion on count keeps the loop inside it.
  uint8_t out[8 + FCSRV_RECORD_HEADER + 8 * FCSRV_REQUEST_MAX];
  // Comes before both headers, so acknowledgement and request carry the same sequence byte.
  StepSequence(srv);
  uint32_t n = 0;
  // Acknowledging in the same send saves the server a round of waiting.
  if (srv->unacked)
    n += PutAck(out, srv);
  PutHeader(out + n, srv, FCREC_REQUEST, (uint16_t)(FCSRV_RECORD_HEADER + 8 * count));
  n += FCSRV_RECORD_HEADER;
  for (uint32_t i = 0; i < count; ++i, n += 8) {
    BytePutLe32(out + n, requests[i].fileId);
    BytePutLe32(out + n + 4, requests[i].deltaBaseFileId);
  }
  FcSrvSend(srv, out, n);
}

// Sends a bare header; the server's answer comes back through Dispatch to the flushReply callback.
void FcSrvSendFlush() {
  CFcLockScope hold(FC_LOCK_CONNECTION);
  if (g_fcSrv.curr)
    SendEmpty(g_fcSrv.curr, FCREC_FLUSH);
}

void FcSrvSetWindowIndex(uint32_t index) {
  ASSERT(index <= FCSRV_WINDOW_BACKGROUND);
  CFcLockScope hold(FC_LOCK_CONNECTION);
  // Each server keeps a window per index, so switching back resumes the size reached earlier, and
  // the current server is told only if it differs from the last one announced.
  g_fcSrv.windowIndex = index;
  if (g_fcSrv.curr)
    FcProtoAnnounceWindow(g_fcSrv.curr);
}
