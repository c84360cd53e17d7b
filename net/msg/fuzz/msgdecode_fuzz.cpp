// Fuzzing entry of the message decoder. Any stream must end in a refusal or
// in records that agree with the wire bytes and keep within their
// descriptions; cut into pieces it must decode the same; and every record
// must encode back to the bytes it came from.
//
// Input: one byte of piece size (0: whole), then the decrypted stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/msg/msgcodec.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "net/msg/fuzz/msgfuzz.h"

namespace {

using namespace msgfuzz;

struct Run {
  MsgDecoder decoder;
  const uint8_t *stream;
  size_t streamBytes;
  size_t messageStart;
  bool check;  // the whole run checks each message; the pieces only record
  std::vector<std::vector<uint8_t>> records;
};

uint32_t s_recordBytes;
MsgChannel *s_channel;

void Collect(void *context, uint8_t *data, uint32_t bytes) {
  std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
  out->insert(out->end(), data, data + bytes);
}

uint32_t Dispatch(const void *record, void *param) {
  Run *run = (Run *)param;
  const uint8_t *bytes = (const uint8_t *)record;
  run->records.emplace_back(bytes, bytes + s_recordBytes);
  uint32_t id;
  memcpy(&id, bytes, 4);
  const Def *def = FindDef(id);
  Check(def);
  if (run->check) {
    // The message is all the bytes since the last one: decoded values are
    // whole bytes, so nothing may wait in the reader.
    Check(!run->decoder.reader.bits);
    size_t end = (size_t)(run->decoder.reader.pos - run->stream);
    const uint8_t *wire = run->stream + run->messageStart;
    size_t wireBytes = end - run->messageStart;
    run->messageStart = end;
    Reader reader(wire, wireBytes, bytes, s_recordBytes);
    bool embeddedZero;
    size_t recordBytes = reader.Run(*def, &embeddedZero);

    // Sent again: the same bytes but for the client's flag on the id. A
    // string with a 0 inside ends there when sent.
    std::vector<uint8_t> sent;
    MsgEncoder encoder;
    MsgEncoderInit(&encoder, s_channel, Collect, &sent);
    MsgEncodeRecord(&encoder, (uint32_t)recordBytes, record);
    MsgEncoderFlush(&encoder);
    if (!embeddedZero) {
      Check(sent.size() == wireBytes);
      Check(sent[0] == wire[0] && sent[1] == (wire[1] | 0x80));
      Check(!memcmp(sent.data() + 2, wire + 2, wireBytes - 2));
    }
  }
  if (id == REFUSING_ID)
    return bytes[4] != 0;
  return 1;
}

uint32_t Decode(Run *run, const uint8_t *data, size_t size, size_t piece, uint8_t *record) {
  MsgDecoderInit(&run->decoder, s_channel, record);
  run->stream = data;
  run->streamBytes = size;
  run->messageStart = 0;
  if (!piece)
    piece = size ? size : 1;
  for (size_t at = 0; at < size || !size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    if (!MsgDecode(&run->decoder, data + at, (uint32_t)n, run))
      return 0;
    if (!size)
      break;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  s_recordBytes = Register(Dispatch);
  uint32_t largest;
  s_channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
  // Seeds: one message of each description, whole and in pieces.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    std::vector<uint8_t> stream = SeedStream(s_channel);
    fuzzseed::Write(folder, "every-message", {0}, stream.data(), stream.size());
    fuzzseed::Write(folder, "every-message-in-pieces", {3}, stream.data(), stream.size());
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  size_t piece = data[0];
  // Exact sizes, so that the address checker sees any stray write.
  std::vector<uint8_t> wholeRecord(s_recordBytes), pieceRecord(s_recordBytes);
  std::vector<uint8_t> stream(data + 1, data + size);
  Run whole = {}, pieces = {};
  whole.check = true;
  uint32_t wholeResult = Decode(&whole, stream.data(), stream.size(), 0, wholeRecord.data());
  uint32_t pieceResult = Decode(&pieces, stream.data(), stream.size(), piece, pieceRecord.data());
  Check(wholeResult == pieceResult);
  Check(whole.records == pieces.records);
  return 0;
}
