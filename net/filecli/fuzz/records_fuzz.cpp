// Fuzzing entry of the file-server record stream. Any bytes a server sends
// must be taken or end its connection, without reading outside them; a
// whole file reaches its owner once, with exactly the bytes the header
// announced, and whoever has the file's buffer frees it once.
//
// Input: a flag byte (bit 0: the owner takes every file; otherwise files go
// to the file client, which has asked for none and refuses them; bit 1: a
// request is unanswered; bit 2: the background window), a byte of piece
// size (0: whole), then the bytes as the server sends them.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/time.h"
#include "net/filecli/fclock.h"
#include "net/filecli/fcsrv_internal.h"
#include "net/filecli/filecli.h"

namespace {

bool s_ownerTakes;

void Check(bool condition) {
  if (!condition)
    abort();
}

uint32_t Sent(IoSocket *, const void *data, uint32_t bytes) {
  Check(data && bytes >= FCSRV_RECORD_HEADER);
  return 1;
}

// The recording owner: checks the file against its header and keeps it, or
// hands it to the file client, the owner the program has.
bool FileReceived(FcSrvFile *file) {
  Check(file->fileId && file->data);
  Check(file->compressedBytes && file->compressedBytes <= FCSRV_FILE_MAX);
  Check(file->outputBytes && file->outputBytes <= FCSRV_FILE_MAX);
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < file->compressedBytes; ++i)
    sum = sum + file->data[i];
  if (!s_ownerTakes)
    return FileCliFileArrived(file->fileId, file->checkValue, file->outputBytes,
                              file->compressedBytes, file->data);
  MemFree(file->data);
  return true;
}

void ServerReady(uint32_t, uint32_t) {}
void FlushReply(uint32_t) {}

const FcSrvCallbacks CALLBACKS = {ServerReady, FileReceived, FlushReply};

// ---- Seeds --------------------------------------------------------------

struct Stream {
  std::vector<uint8_t> bytes;
  uint8_t seq = FCSRV_SEQUENCE_START;

  void Put(uint8_t type, const std::vector<uint8_t> &body, bool step = false) {
    if (step)
      ++seq;
    uint32_t size = (uint32_t)body.size() + FCSRV_RECORD_HEADER;
    bytes.insert(bytes.end(), {seq, type, (uint8_t)size, (uint8_t)(size >> 8)});
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  void PutWords(uint8_t type, std::initializer_list<uint32_t> words, bool step = false) {
    std::vector<uint8_t> body;
    for (uint32_t w : words) {
      uint8_t le[4];
      BytePutLe32(le, w);
      body.insert(body.end(), le, le + 4);
    }
    Put(type, body, step);
  }
  void PutFile(uint32_t fileId, uint32_t bytes, uint32_t piece) {
    PutWords(FCREC_FILE_HEADER, {fileId, bytes * 2, bytes, 0x1234ABCD});
    for (uint32_t at = 0; at < bytes; at += piece) {
      std::vector<uint8_t> body(bytes - at < piece ? bytes - at : piece);
      for (size_t i = 0; i < body.size(); ++i)
        body[i] = (uint8_t)(at + i);
      Put(FCREC_FILE_DATA, body);
    }
  }
};

void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  const struct {
    const char *name;
    uint8_t flags, piece;
    void (*make)(Stream *);
  } seeds[] = {
      {"hello-and-file", 1, 0,
       [](Stream *s) {
         s->PutWords(FCREC_HELLO, {0, 4096, 700, 0, 0, 0, 701});
         s->PutWords(FCREC_IGNORED, {0});
         s->PutFile(0x2001, 40, 16);
       }},
      {"file-in-pieces", 3, 7, [](Stream *s) { s->PutFile(0x2002, 100, 30); }},
      {"gathered-record", 1, 200, [](Stream *s) { s->PutFile(0x2003, 2000, 2000); }},
      {"two-files-stepped", 1, 0,
       [](Stream *s) {
         s->PutFile(0x2004, 10, 10);
         s->PutWords(FCREC_IGNORED_CURRENT, {}, true);
         s->PutFile(0x2005, 20, 8);
         s->PutWords(FCREC_FLUSH, {0x2005});
       }},
      {"background-window", 5, 0,
       [](Stream *s) {
         s->PutFile(0x2006, 600, 100);
         s->PutWords(FCREC_IGNORED, {0}, true);
       }},
      {"header-without-data", 1, 0,
       [](Stream *s) { s->PutWords(FCREC_FILE_HEADER, {0x2007, 10, 10, 0}); }},
  };
  for (const auto &seed : seeds) {
    Stream s;
    seed.make(&s);
    fuzzseed::Write(folder, seed.name, {seed.flags, seed.piece}, s.bytes.data(), s.bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  FcSrvSetSendProc(Sent);
  FcSrvSetCallbacks(&CALLBACKS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  s_ownerTakes = data[0] & 1;
  size_t piece = data[1] ? data[1] : size;
  data += 2;
  size -= 2;

  FcServer srv = {};
  srv.socket = (IoSocket *)&srv;  // never touched: sends are caught
  srv.ready = true;
  FcLockEnter(FC_LOCK_CONNECTION);
  FcProtoReset(&srv, TimeGetMs());
  g_fcSrv.curr = &srv;
  g_fcSrv.busy = (data[-2] & 2) != 0;
  g_fcSrv.windowIndex = data[-2] & 4 ? FCSRV_WINDOW_BACKGROUND : FCSRV_WINDOW_NORMAL;

  // As the socket layer does: bytes not consumed are offered again in
  // front of the next ones.
  std::vector<uint8_t> pending;
  bool open = true;
  for (size_t at = 0; open && at < size; at += piece) {
    size_t take = size - at < piece ? size - at : piece;
    pending.insert(pending.end(), data + at, data + at + take);
    // Copied so that the sanitizer sees the exact end of what arrived.
    uint8_t *copy = (uint8_t *)MemAlloc((uint32_t)pending.size(), 0, __FILE__, __LINE__);
    memcpy(copy, pending.data(), pending.size());
    uint32_t consumed = 0;
    open = FcSrvConsume(&srv, copy, (uint32_t)pending.size(), &consumed);
    MemFree(copy);
    if (open) {
      Check(consumed <= pending.size());
      pending.erase(pending.begin(), pending.begin() + consumed);
    }
    const FcSrvCurrentFile &file = g_fcSrv.file;
    Check(!file.fileId || (file.buffer && file.received <= file.compressedBytes));
  }

  g_fcSrv.curr = nullptr;
  FcSrvForgetFile();
  FcProtoFree(&srv);
  g_fcSrv.totalReceived = 0;
  FcLockLeave(FC_LOCK_CONNECTION);
  return 0;
}
