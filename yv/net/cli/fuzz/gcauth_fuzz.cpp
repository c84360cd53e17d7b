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
#include <cstddef>
#include <cstdint>

#include "base/rtl/fuzz/fuzzseed.h"
#include "yv/net/cli/fuzz/gcfuzz.h"
#include "yv/net/cli/gcauthcmd.h"

namespace {

using namespace gcfuzz;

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

// Seeds: the messages the session handles itself, and one it hands on.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  Message ping = Message(0).U(5, 4);
  Message session = Message(1).U(0x1234, 4).U(7, 4).U(0, 4).U(1, 4);
  Message reply = Message(17).U(1, 4).U(2, 4).U(3, 4).Block(8).Block(8).Block(16).Block(16)
                      .U(4, 4).Bytes(12).U(1, 1).U(5, 4);
  Message chunk = Message(23).Bytes(8);
  Message chunkEnd = Message(23).Bytes(0);
  Message other = Message(2).U(1, 4).U(2, 4);
  std::vector<uint8_t> all = Join({&ping, &session, &reply, &chunk, &chunkEnd, &other});
  fuzzseed::Write(folder, "session", {0}, session.bytes.data(), session.bytes.size());
  fuzzseed::Write(folder, "session-to-filter", {0}, all.data(), all.size());
  fuzzseed::Write(folder, "session-to-filter-in-pieces", {3}, all.data(), all.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  GcClientHooks hooks = {};
  hooks.authReceive = Receive;
  Start(hooks);
  GcAuthRegister();
  LearnCipher(GC_PROTOCOL_AUTH);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  Run(GcAuthHandler, GC_PROTOCOL_AUTH, data, size);
  return 0;
}
