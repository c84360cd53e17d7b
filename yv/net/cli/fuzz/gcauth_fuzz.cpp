// Fuzzing entry of the login session's message handlers: a login server's
// bytes, after the key agreement, go through the connection's cipher and
// message decoder into the handlers of the login session (the session, the
// login reply, the chat-filter update, the store's arrays) and on to the
// login client. Bad input must end only the connection, without reading
// outside a record or an assertion; every record handed on carries an id
// of the receive table.
//
// Input: a byte of piece size (0: whole), then the messages as the server
// sends them before its cipher, which the target applies.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgcrypt.h"
#include "net/services/netkeys.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcsrv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    abort();
}

uint32_t Sent(IoSocket *, const void *, uint32_t bytes) {
  return bytes;
}
void Disconnect(IoSocket *) {}
void SetNagle(IoSocket *, uint32_t) {}
const MsgConnSocketBinding SOCKET_BINDING = {Sent, Disconnect, SetNagle};

EventContext *Active() {
  return nullptr;
}
bool Post(EventContext *, uint32_t, uint32_t, const void *, uint32_t) {
  return true;
}
bool IsPlayback() {
  return false;
}
void TimerAdd(float, EventProc, uint32_t) {}
void TimerRemove(EventProc, uint32_t) {}
const GcEventBinding EVENT_BINDING = {Active, Post, IsPlayback, TimerAdd, TimerRemove};

// The ids of the messages the login server sends.
const uint32_t RECEIVED[] = {0,  1,  2,  3,  4,  7,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19,
                             20, 22, 23, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38};

uint32_t Receive(uint32_t id, const void *record) {
  Check(record && memcmp(record, &id, 4) == 0);
  bool known = false;
  for (uint32_t r : RECEIVED)
    known = known || r == id;
  Check(known);
  return 1;
}

const uint8_t RANDOM[GC_CONNECT_RANDOM_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
// A key record as the server sends it first.
std::vector<uint8_t> s_keyRecord;
MsgCipherState s_serverCipher;  // the receive cipher right after the key

uint32_t Keyed(void *, uint32_t code) {
  return code ? 0 : 1;
}

// The cipher the server encrypts with: that of a second connection keyed
// the same way.
void LearnCipher() {
  s_keyRecord.assign(2 + MSG_KEY_BYTES, 0);
  s_keyRecord[0] = 1;
  s_keyRecord[1] = (uint8_t)(2 + MSG_KEY_BYTES);
  s_keyRecord[2] = 2;
  uint32_t paramBytes;
  const uint8_t *params = MsgKeyGetParams(&paramBytes);
  static uint8_t socket;
  MsgConn *twin = MsgConnCreate((IoSocket *)&socket, GC_PROTOCOL_AUTH, Keyed, paramBytes, params,
                                sizeof(RANDOM), RANDOM);
  Check(twin);
  Check(MsgConnRecv(twin, s_keyRecord.data(), (uint32_t)s_keyRecord.size(), nullptr));
  Check(twin->mode == MSGCONN_MODE_ENCRYPTED);
  s_serverCipher = twin->recvCipher;
  MsgConnDestroy(twin, 0, 0);
}

// Seeds: the messages the session handles itself, and one it hands on,
// laid out by the login server's table (ids 16-bit, numbers little-endian,
// byte arrays behind a 16-bit count).
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  struct Message {
    std::vector<uint8_t> bytes;
    explicit Message(uint16_t id) { U(id, 2); }
    Message &U(uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k)
        this->bytes.push_back((uint8_t)(v >> (8 * k)));
      return *this;
    }
    Message &Block(size_t n) {
      for (size_t k = 0; k < n; ++k)
        bytes.push_back((uint8_t)(k * 3));
      return *this;
    }
    Message &Bytes(uint16_t n) { return U(n, 2).Block(n); }
  };
  Message ping = Message(0).U(5, 4);
  Message session = Message(1).U(0x1234, 4).U(7, 4).U(0, 4).U(1, 4);
  Message reply = Message(17).U(1, 4).U(2, 4).U(3, 4).Block(8).Block(8).Block(16).Block(16)
                      .U(4, 4).Bytes(12).U(1, 1).U(5, 4);
  Message chunk = Message(23).Bytes(8);
  Message chunkEnd = Message(23).Bytes(0);
  Message other = Message(2).U(1, 4).U(2, 4);
  std::vector<uint8_t> all;
  for (const Message *m : {&ping, &session, &reply, &chunk, &chunkEnd, &other})
    all.insert(all.end(), m->bytes.begin(), m->bytes.end());
  fuzzseed::Write(folder, "session", {0}, session.bytes.data(), session.bytes.size());
  fuzzseed::Write(folder, "session-to-filter", {0}, all.data(), all.size());
  fuzzseed::Write(folder, "session-to-filter-in-pieces", {3}, all.data(), all.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  // The session reads and writes the data archive: a scratch one.
  const char *tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/gcauth-fuzz-XXXXXX";
  Check(mkdtemp(folder.data()));
  std::string path = folder + "/Yv.dat";
  std::u16string wide(path.begin(), path.end());
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(archive);
  FileSetDefaultArchive(archive);
  const char keys[] = YV_NETKEYS;
  Check(NetKeysLoad(std::u16string(keys, keys + sizeof(keys) - 1).c_str()));
  MsgConnSetSocketBinding(&SOCKET_BINDING);
  GcSetEventBinding(&EVENT_BINDING);
  GcClientHooks hooks = {};
  hooks.authReceive = Receive;
  GcSetClientHooks(&hooks);
  GcAuthRegister();
  LearnCipher();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  size_t piece = data[0] ? data[0] : size;
  std::vector<uint8_t> stream(data + 1, data + size);
  MsgCipherState cipher = s_serverCipher;
  MsgCipherApply(&cipher, (uint32_t)stream.size(), stream.data(), stream.data());

  static uint8_t socket;
  GcConnectBlock block = {};
  block.socket = (IoSocket *)&socket;
  block.protocol = GC_PROTOCOL_AUTH;
  block.connId = 1;
  memcpy(block.random, RANDOM, sizeof(RANDOM));
  void *conn = nullptr;
  uint32_t open =
      GcAuthHandler(GC_OP_CONNECTED, block.socket, sizeof(block), &block, &conn);
  Check(open && conn);
  open = GcAuthHandler(GC_OP_DATA, block.socket, (uint32_t)s_keyRecord.size(),
                       s_keyRecord.data(), &conn);
  Check(open);
  for (size_t at = 0; open && at < stream.size(); at += piece) {
    size_t n = stream.size() - at < piece ? stream.size() - at : piece;
    // Exact sizes, so that the address checker sees a read past the input.
    std::vector<uint8_t> copy(stream.begin() + at, stream.begin() + at + n);
    open = GcAuthHandler(GC_OP_DATA, block.socket, (uint32_t)n, copy.data(), &conn);
  }
  GcAuthHandler(GC_OP_CLOSED, block.socket, 0, nullptr, &conn);
  GcAuthHandler(GC_OP_DESTROYED, block.socket, 0, nullptr, &conn);
  Check(!conn);
  return 0;
}
