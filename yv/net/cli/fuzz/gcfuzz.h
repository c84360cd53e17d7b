// What the login client's fuzz targets share: stand-ins for the socket
// layer and the event system, a scratch data archive, the network keys, one
// key agreement for every connection, the server's cipher learnt from a
// second connection keyed the same way, and the run of one connection
// through its handler.
#pragma once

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
#include "base/services/bignum.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgcrypt.h"
#include "net/services/netkeys.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcsrv.h"
#include "testing/paths.h"

namespace gcfuzz {

inline void Check(bool condition) {
  if (!condition)
    abort();
}

inline uint32_t Sent(IoSocket *, const void *, uint32_t bytes) {
  return bytes;
}
inline void Disconnect(IoSocket *) {}
inline void SetNagle(IoSocket *, uint32_t) {}
inline const MsgConnSocketBinding SOCKET_BINDING = {Sent, Disconnect, SetNagle};

// While set, the connection manager takes the process for an event file's
// playback and connects nowhere.
inline bool s_playback;

inline EventContext *Active() {
  return nullptr;
}
inline bool Post(EventContext *, uint32_t, uint32_t, const void *, uint32_t) {
  return true;
}
inline bool IsPlayback() {
  return s_playback;
}
inline void TimerAdd(float, EventProc, uint32_t) {}
inline void TimerRemove(EventProc, uint32_t) {}
inline const GcEventBinding EVENT_BINDING = {Active, Post, IsPlayback, TimerAdd, TimerRemove};

inline const uint8_t RANDOM[GC_CONNECT_RANDOM_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
// A key record as the server sends it first.
inline std::vector<uint8_t> s_keyRecord;
inline MsgCipherState s_serverCipher;  // the receive cipher right after the key

inline uint32_t Keyed(void *, uint32_t code) {
  return code ? 0 : 1;
}

// Every connection agrees with the same parameters and client random: the
// agreement (two exponentiations, most of an input's time) runs once and
// its result is handed out again, so that the handlers get the inputs at
// full speed. The cipher and everything after it run as in the game.
inline void FixedKeyAgree(uint32_t blockBytes, const void *block, uint32_t secretBytes,
                          const void *secret, CBigNum *shared, CBigNum *publicValue) {
  static std::vector<uint8_t> s_inputs;
  static CBigNum s_shared, s_public;
  const uint8_t *b = static_cast<const uint8_t *>(block), *k = static_cast<const uint8_t *>(secret);
  std::vector<uint8_t> inputs(b, b + blockBytes);
  inputs.insert(inputs.end(), k, k + secretBytes);
  if (s_inputs.empty()) {
    MsgKeyAgree(blockBytes, block, secretBytes, secret, &s_shared, &s_public);
    s_inputs = inputs;
  }
  Check(inputs == s_inputs);
  shared->Copy(s_shared);
  publicValue->Copy(s_public);
}

// What every target sets up once: the checks' signal, a scratch archive,
// the keys, the stand-ins and the client's hooks.
inline void Start(const GcClientHooks &hooks) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  // The session reads and writes the data archive: a scratch one.
  const char *tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/gccli-fuzz-XXXXXX";
  Check(mkdtemp(folder.data()));
  std::string path = folder + "/Yv.dat";
  std::u16string wide(path.begin(), path.end());
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(archive);
  FileSetDefaultArchive(archive);
  const std::string keys = SourcePath("data/netkeys.cfg");
  Check(NetKeysLoad(std::u16string(keys.begin(), keys.end()).c_str()));
  MsgConnSetKeyAgreeProc(FixedKeyAgree);
  MsgConnSetSocketBinding(&SOCKET_BINDING);
  GcSetEventBinding(&EVENT_BINDING);
  GcSetClientHooks(&hooks);
}

// The cipher the server encrypts with: that of a second connection keyed
// the same way.
inline void LearnCipher(uint32_t protocol) {
  s_keyRecord.assign(2 + MSG_KEY_BYTES, 0);
  s_keyRecord[0] = 1;
  s_keyRecord[1] = (uint8_t)(2 + MSG_KEY_BYTES);
  s_keyRecord[2] = 2;
  uint32_t paramBytes;
  const uint8_t *params = MsgKeyGetParams(&paramBytes);
  static uint8_t socket;
  MsgConn *twin = MsgConnCreate((IoSocket *)&socket, protocol, Keyed, paramBytes, params,
                                sizeof(RANDOM), RANDOM);
  Check(twin);
  Check(MsgConnRecv(twin, s_keyRecord.data(), (uint32_t)s_keyRecord.size(), nullptr));
  Check(twin->mode == MSGCONN_MODE_ENCRYPTED);
  s_serverCipher = twin->recvCipher;
  MsgConnDestroy(twin, 0, 0);
}

typedef uint32_t (*Handler)(uint32_t op, IoSocket *socket, uint32_t value, const void *data,
                            void **conn);

// One connection through its handler: connected, keyed, then the input
// (a byte of piece size, 0 for whole, then the messages before the
// server's cipher) in pieces until the handler ends it, then closed and
// destroyed.
inline void Run(Handler handler, uint32_t protocol, const uint8_t *data, size_t size) {
  size_t piece = data[0] ? data[0] : size;
  std::vector<uint8_t> stream(data + 1, data + size);
  MsgCipherState cipher = s_serverCipher;
  MsgCipherApply(&cipher, (uint32_t)stream.size(), stream.data(), stream.data());

  static uint8_t socket;
  GcConnectBlock block = {};
  block.socket = (IoSocket *)&socket;
  block.protocol = protocol;
  block.connId = 1;
  memcpy(block.random, RANDOM, sizeof(RANDOM));
  void *conn = nullptr;
  uint32_t open = handler(GC_OP_CONNECTED, block.socket, sizeof(block), &block, &conn);
  Check(open && conn);
  open = handler(GC_OP_DATA, block.socket, (uint32_t)s_keyRecord.size(), s_keyRecord.data(),
                 &conn);
  Check(open);
  for (size_t at = 0; open && at < stream.size(); at += piece) {
    size_t n = stream.size() - at < piece ? stream.size() - at : piece;
    // Exact sizes, so that the address checker sees a read past the input.
    std::vector<uint8_t> copy(stream.begin() + at, stream.begin() + at + n);
    open = handler(GC_OP_DATA, block.socket, (uint32_t)n, copy.data(), &conn);
  }
  handler(GC_OP_CLOSED, block.socket, 0, nullptr, &conn);
  handler(GC_OP_DESTROYED, block.socket, 0, nullptr, &conn);
}

// A message as a server's table lays it out: the id in 16 bits, numbers
// little-endian, byte arrays behind a 16-bit count.
struct Message {
  std::vector<uint8_t> bytes;
  explicit Message(uint16_t id) { U(id, 2); }
  Message &U(uint32_t v, int count) {
    for (int k = 0; k < count; ++k)
      bytes.push_back((uint8_t)(v >> (8 * k)));
    return *this;
  }
  Message &Block(size_t n) {
    for (size_t k = 0; k < n; ++k)
      bytes.push_back((uint8_t)(k * 3));
    return *this;
  }
  Message &Bytes(uint16_t n) { return U(n, 2).Block(n); }
  // A string of 16-bit characters behind its 16-bit length.
  Message &Text(const char16_t *text) {
    std::u16string s(text);
    U((uint32_t)s.size(), 2);
    for (char16_t ch : s)
      U(ch, 2);
    return *this;
  }
};

inline std::vector<uint8_t> Join(std::initializer_list<const Message *> messages) {
  std::vector<uint8_t> all;
  for (const Message *m : messages)
    all.insert(all.end(), m->bytes.begin(), m->bytes.end());
  return all;
}

}  // namespace gcfuzz
