// Fuzzing entry of the game connection's message handlers: a game server's
// bytes, after the key agreement, go through the connection's cipher and
// message decoder into the handlers of the game channel (results,
// disconnect, frame-time query, ping, text). Bad input must end only the
// connection, without reading outside a record or an assertion; every
// result ends a transaction the channel started.
//
// Input: a byte of piece size (0: whole), then the messages as the server
// sends them before its cipher, which the target applies.
#include <cstddef>
#include <cstdint>

#include "base/rtl/fuzz/fuzzseed.h"
#include "yv/net/cli/fuzz/gcfuzz.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

using namespace gcfuzz;

constexpr uint32_t TRANSACTION = 77;

bool EndTransaction(uint32_t transId, uint32_t) {
  return transId == TRANSACTION;
}

// Seeds: the handshake's result, a ping, a frame-time query, a text and
// a result for another transaction, then the disconnect.
void WriteSeeds(const char *folder) {
  fuzzseed::Clear(folder);
  Message result = Message(10).U(TRANSACTION, 4).U(0, 4);
  Message other = Message(10).U(5, 4).U(1, 4);
  Message ping = Message(13).U(120, 4);
  Message query = Message(12);
  Message text = Message(14).U(1, 4).U(2, 4).Text(u"Hello").Text(u"\u00e9t\u00e9");
  Message leave = Message(11).U(3, 4);
  std::vector<uint8_t> all = Join({&result, &other, &ping, &query, &text, &leave});
  fuzzseed::Write(folder, "result", {0}, result.bytes.data(), result.bytes.size());
  fuzzseed::Write(folder, "all", {0}, all.data(), all.size());
  fuzzseed::Write(folder, "all-in-pieces", {5}, all.data(), all.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  GcClientHooks hooks = {};
  hooks.endTransaction = EndTransaction;
  Start(hooks);
  GcGameRegister();
  LearnCipher(GC_PROTOCOL_GAME);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  // The channel waits for its transaction; the connection manager plays
  // back and connects nowhere, the target connects by hand.
  const NetAddress addr = {};
  s_playback = true;
  GcGameConnect(TRANSACTION, &addr, 0, nullptr);
  s_playback = false;
  Run(GcGameHandler, GC_PROTOCOL_GAME, data, size);
  return 0;
}
