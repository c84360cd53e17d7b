// Fuzzing entry of the agent messages: a game server's decrypted bytes go
// through the message decoder into the agent layer's handlers, in a fresh
// agent context for each input, with a frame of world 1 after each piece.
// The server is outside input: no message may reach an assertion.
//
// Input: a byte of piece size (0: whole), a byte of frame milliseconds,
// then the messages as the server sends them.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgcodec.h"

namespace {

// Seeds are written through a channel whose send table is the agent
// layer's receive table.
constexpr uint32_t SEED_PROTOCOL = 0x7e;

MsgChannel *s_channel;
uint32_t s_recordBytes;

// An assertion ends in abort(), which the fuzzer reports with the input.
void AbortOnAssert(const char *expression, const char *file, int line, const ErrAssertFrame *) {
  fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, file, line);
  abort();
}

void Notify(const AgentNotifyInfo &) {}

void Factory(uint32_t, uint32_t, void *, AgentNotifyProc *notifyProc, void **, float *, uint32_t *) {
  *notifyProc = Notify;
}

void Send(MsgConn *, uint32_t bytes, const void *data) {
  uint32_t id = AgentMsgU32(data, 0);
  if (bytes != 4 || (id != AGENT_MSG_CLOCK_STALLED && id != AGENT_MSG_CLOCK_RESUMED))
    abort();
}

// A message record, field by field as the decoder lays them out.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(uint32_t id) { U(id); }
  Record &U(uint32_t value) {
    uint8_t word[4];
    BytePutLe32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
    return *this;
  }
  Record &I(int32_t value) { return U((uint32_t)value); }
  Record &F(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return U(bits);
  }
  Record &P(float x, float y) { return F(x).F(y); }
};

Record Add(uint32_t agent, float x, float y) {
  return Record(33).U(agent).U(agent * 10).U(YV_AGENTDEF_CHAR).U(1).P(x, y).I(0).P(1, 0).U(1)
      .F(100).F(1).F(20).U(0).F(10).U(0).U(0).U(0).U(0).P(0, 0).P(0, 0).I(0).U(0).P(0, 0).I(0);
}

// An agent moving 100 units along x in 1,000 ms from world 0's time 1,000.
Record AddMoving(uint32_t agent) {
  return Record(33).U(agent).U(1).U(YV_AGENTDEF_CHAR).U(1).P(0, 0).I(0).P(1, 0).U(1).F(100).F(1)
      .F(20).U(0).F(0).U(2000).U(1500).U(1000).U(0).P(100, 0).P(100, 0).I(0).U(0).P(100, 0).I(0);
}

std::vector<uint8_t> Stream(const std::vector<Record> &records) {
  std::vector<uint8_t> out;
  MsgEncoder encoder;
  MsgEncoderInit(
      &encoder, s_channel,
      [](void *context, uint8_t *data, uint32_t bytes) {
        std::vector<uint8_t> *to = (std::vector<uint8_t> *)context;
        to->insert(to->end(), data, data + bytes);
      },
      &out);
  for (const Record &record : records) {
    size_t start = out.size();
    MsgEncodeRecord(&encoder, (uint32_t)record.bytes.size(), record.bytes.data());
    MsgEncoderFlush(&encoder);
    out[start + 1] &= 0x7F;  // the server's ids go without the client's flag
  }
  return out;
}

void WriteSeeds(const char *folder) {
  MsgSendDef sends[AGENT_MSG_LAST - AGENT_MSG_FIRST + 1];
  for (uint32_t id = AGENT_MSG_FIRST; id <= AGENT_MSG_LAST; ++id)
    sends[id - AGENT_MSG_FIRST] = {AgentMsgRecvDef(id)->cmds, AgentMsgRecvDef(id)->count};
  MsgChannelRegister(SEED_PROTOCOL, nullptr, sends, std::size(sends), nullptr, 0);
  uint32_t largest;
  s_channel = MsgChannelAcquire(SEED_PROTOCOL, nullptr, &largest);

  fuzzseed::Clear(folder);
  std::vector<uint8_t> life = Stream({
      Record(32).U(1000), Add(5, 0, 0), Add(6, 300, 0), Record(31).U(100),
      Record(44).U(5).F(0.5f).U(2), Record(42).U(5).P(500, 0).I(0).I(-1), Record(31).U(400),
      Record(36).U(5).U(0), Record(43).U(6).P(0, 0).I(0).I(0).U(5), Record(31).U(2000),
      Record(35).U(5).U(7), Record(34).U(6), Record(31).U(100)});
  fuzzseed::Write(folder, "add-move-remove", {0, 16}, life.data(), life.size());
  fuzzseed::Write(folder, "add-move-remove-in-pieces", {9, 40}, life.data(), life.size());

  std::vector<uint8_t> every = Stream({
      Record(32).U(0), Add(5, 0, 0), Record(31).U(10), Record(36).U(5).U(0),
      Record(37).U(5).U(9), Record(38).U(5).P(0, 1).U(1), Record(39).U(5).U(1),
      Record(40).U(5).F(50), Record(44).U(5).F(0.5f).U(1), Record(42).U(5).P(100, 0).I(0).I(-1),
      Record(41).U(5), Record(45).U(5).P(-100, 0).I(1), Record(47).U(5).F(1).F(2),
      Record(46).U(5), Record(48).U(5).U(3), Record(35).U(5).U(1), Record(34).U(5),
      Record(35).U(0).U(0)});
  fuzzseed::Write(folder, "every-message", {0, 16}, every.data(), every.size());

  // The server's clock jumps while an agent moves, forward and back.
  std::vector<uint8_t> jump = Stream({
      Record(32).U(1000), AddMoving(5), Record(31).U(500), Record(32).U(5000),
      Record(31).U(250), Record(42).U(5).P(0, 50).I(0).I(-1), Record(32).U(200),
      Record(31).U(2000), Record(32).U(0xFFFFFE0C), Record(31).U(3000)});
  fuzzseed::Write(folder, "set-time-while-moving", {0, 33}, jump.data(), jump.size());
  fuzzseed::Write(folder, "set-time-while-moving-in-pieces", {7, 100}, jump.data(), jump.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  ErrSetAssertProc(AbortOnAssert);
  if (const char *folder = fuzzseed::Folder()) {
    WriteSeeds(folder);
    exit(0);
  }
  s_channel = MsgChannelAcquire(AGENT_MSG_PROTOCOL, nullptr, &s_recordBytes);
  AgentSetSendProc(Send);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  size_t piece = data[0] ? data[0] : size;
  uint32_t frameMs = data[1];
  std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> record(s_recordBytes);  // exact size for the address checker

  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
    AgentRegisterDef(def, Factory);
  AgentSetWorldRect(-10000, -10000, 10000, 10000);
  AgentSetTrackOwner((MsgConn *)&record);  // never used but by Send

  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, record.data());
  for (size_t at = 0; at < stream.size(); at += piece) {
    size_t n = stream.size() - at < piece ? stream.size() - at : piece;
    // An unknown id ends the connection, as a refused message would.
    if (!MsgDecode(&decoder, stream.data() + at, (uint32_t)n, nullptr))
      break;
    AgentAdvanceTime(frameMs);
  }

  AgentRemoveAll(true);
  PropContextSet(nullptr);
  PropContextDestroy(context);
  return 0;
}
