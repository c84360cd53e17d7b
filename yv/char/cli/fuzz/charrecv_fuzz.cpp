// Fuzzing entry of the character messages: any decrypted stream of the game
// connection goes through the message decoder into the character handlers
// and on into the client's own receivers. Nothing may assert, and every
// call handed to a receiver must keep within its message: no more values
// than the record holds, texts terminated inside the record.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "net/msg/msgcodec.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avmannequin.h"
#include "yv/const/const.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/char/cli/charmsg_internal.h"

namespace {

MsgChannel *s_channel;
CharRecvProc s_receivers;
uint32_t s_recordBytes;
const uint8_t *s_record;

// The client's own skill services, but no archive to preload models from.
const CharCliSkillHost SKILL_HOST = {
    [](uint32_t, const void *) {},
    ExeTimeGetMs,
    CharCliGetMapKind,
    AvRunAfterSequences,
    [](uint32_t) {},
    [](uint32_t id) { return id < SKILLS ? ConstSkillGet(id) : nullptr; },
};

// An assertion ends in abort(), which the fuzzer reports with the input.
void AbortOnAssert(const char *expression, const char *file, int line, const ErrAssertFrame *) {
  fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, file, line);
  abort();
}

void Check(bool ok) {
  if (!ok)
    abort();
}

void Receive(const CharRecvCall *call) {
  Check(call->receiver && call->receiver[0]);
  // 120 is the widest: kind, count and 32 offer records of 30 words.
  Check(call->valueCount <= 2 + 32 * 30);
  for (uint32_t i = 0; i < call->textCount; ++i) {
    const char16_t *text = call->texts[i];
    if (!text)
      continue;
    const uint8_t *p = (const uint8_t *)text;
    Check(p >= s_record && p < s_record + s_recordBytes);
    size_t chars = 0;
    while (text[chars])
      ++chars;
    Check(p + (chars + 1) * 2 <= s_record + s_recordBytes);
  }
  s_receivers(call);
  TextResetScratch();
}

// Seeds: each incoming message as the server's encoder writes it, once
// with zero values and empty lists and once with every slot 1, every list
// holding one entry and every text one character.
constexpr uint32_t SEED_PROTOCOL = 0x7e;

std::vector<uint8_t> SeedStream(uint32_t fill) {
  static MsgSendDef defs[CHAR_MSG_RECV_COUNT];
  static bool registered;
  if (!registered) {
    for (uint32_t i = 0; i < CHAR_MSG_RECV_COUNT; ++i)
      defs[i] = {g_charMsgRecvTable[i].cmds, g_charMsgRecvTable[i].count};
    MsgChannelRegister(SEED_PROTOCOL, nullptr, defs, CHAR_MSG_RECV_COUNT, nullptr, 0);
    registered = true;
  }
  uint32_t largest;
  MsgChannel *channel = MsgChannelAcquire(SEED_PROTOCOL, nullptr, &largest);
  std::vector<uint8_t> stream;
  for (const MsgSendDef &def : defs) {
    std::vector<uint8_t> record(4);
    size_t groupStart = 0;
    uint32_t groupMax = 0;
    memcpy(record.data(), &def.cmds[0], 4);
    auto put = [&](uint32_t v) {
      record.insert(record.end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
    };
    for (uint32_t i = 1; i < def.count; ++i) {
      uint32_t cmd = def.cmds[i], max = MSG_FIELD_COUNT_GET(cmd);
      switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_VALUE2: put(fill); put(fill); break;
        case MSG_FIELD_VALUE3: put(fill); put(fill); put(fill); break;
        case MSG_FIELD_STRING: {
          std::vector<uint8_t> text(max * 2);
          text[0] = fill ? 'a' : 0;
          record.insert(record.end(), text.begin(), text.end());
          break;
        }
        case MSG_FIELD_ARRAY_COUNT: {
          put(fill);
          std::vector<uint8_t> data(max << MSG_FIELD_INDEX_GET(cmd));
          if (!data.empty())
            data[0] = (uint8_t)fill;
          record.insert(record.end(), data.begin(), data.end());
          ++i;
          break;
        }
        case MSG_FIELD_GROUP:
          // One item of the group's fields follows when filled.
          put(fill);
          groupStart = record.size();
          groupMax = max;
          if (!fill)
            i = def.count;
          break;
        default: put(fill); break;
      }
    }
    // A group's record keeps room for its most items.
    if (groupStart && fill)
      record.resize(groupStart + (record.size() - groupStart) * groupMax);
    std::vector<uint8_t> sent;
    MsgEncoder encoder;
    MsgEncoderInit(
        &encoder, channel,
        [](void *context, uint8_t *data, uint32_t bytes) {
          std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
          out->insert(out->end(), data, data + bytes);
        },
        &sent);
    MsgEncodeRecord(&encoder, (uint32_t)record.size(), record.data());
    MsgEncoderFlush(&encoder);
    sent[1] &= 0x7f;  // the client's flag on the id
    stream.insert(stream.end(), sent.begin(), sent.end());
  }
  MsgChannelRelease(channel);
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  s_channel = MsgChannelAcquire(CHAR_MSG_PROTOCOL, nullptr, &s_recordBytes);
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    fuzzseed::Write(folder, "every-message-empty", SeedStream(0));
    fuzzseed::Write(folder, "every-message-filled", SeedStream(1));
    exit(0);
  }
  signal(SIGABRT, SIG_DFL);
  ErrSetAssertProc(AbortOnAssert);
  s_receivers = CharCliSetRecvProc(Receive);
  CharCliSkillSetHost(&SKILL_HOST);
  // Nor a graphics device to build a mannequin's model on.
  static AvApiServices services = AvApiDefaultServices();
  services.mannequinCreate = [](uint32_t, uint32_t, uint32_t, const uint32_t *, const uint32_t *,
                                const uint32_t *) {};
  AvApiSetServices(&services);
  // The receivers keep their state in the character client's context.
  static PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  // The context's event scheduler must be gone before the process's
  // timers shut down.
  atexit([] {
    AvMannequinShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exact sizes, so that the address checker sees any stray read.
  std::vector<uint8_t> record(s_recordBytes);
  std::vector<uint8_t> stream(data, data + size);
  s_record = record.data();
  // What one map's messages leave behind is cleared, as on a map change.
  CharCliReset();
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, record.data());
  if (!MsgDecode(&decoder, stream.data(), (uint32_t)stream.size(), nullptr))
    Check(decoder.failure != MSG_DECODE_FAILED_HANDLER);  // handlers never refuse
  return 0;
}
