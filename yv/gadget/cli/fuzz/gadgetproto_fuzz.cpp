// Fuzzing entry of the gadget messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the
// handlers. The stream is cut at each byte 0xfe; before each piece the byte
// that starts it makes a gadget agent (high bit set: agent 1 to 16, gadget
// index 0 to 7) or a team (next bit: key 1 to 16). Nothing may assert or
// read outside its record, no view command may reach a gadget without a
// view, and nothing grows past its cap.
#include <cstddef>
#include <cstdint>

#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/agent/agent_internal.h"
#include "net/msg/msgcodec.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/gadget/cli/gadgetfixture_test.h"
#include "yv/mission/cli/fuzz/mcfuzzhost.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"

namespace {

MissionCliHost s_host;

using gcrecvfuzz::Check;

// A view command only for a gadget agent whose view takes commands.
void Viewed(uint32_t agent) {
  const GadgetCliAgent *a = GadgetCliGetAgent(agent);
  Check(a && !(a->flags & GADGET_FLAG_NO_VIEW));
}

const GadgetCliServices SERVICES = {
    [](uint32_t message, const void *payload) {
      Check(payload != nullptr);
      if (message != UI_MSG_GADGET_TEXT && message != UI_MSG_GADGET_PENDING_TEXT)
        return;
      const GadgetCliTextNotice *n = (const GadgetCliTextNotice *)payload;
      Check(!n->text || StrLen(n->text) <= GADGET_PENDING_TEXT_MAX);
    },
    [](uint32_t agent, const AvGadgetRecord *record) {
      Viewed(agent);
      Check(record->index < GadgetCliGetGadgetCount());
    },
    [](uint32_t agent) { Viewed(agent); },
    [](uint32_t agent, uint32_t state) { Viewed(agent), Check(state & 1); },
    [](uint32_t agent, uint32_t state) { Viewed(agent), Check(!(state & 1)); },
    [](uint32_t agent) { Viewed(agent); },
    [](uint32_t agent, uint32_t color) { Viewed(agent), Check(color < 8); },
    [](uint32_t agent, uint32_t token) { Viewed(agent), Check(MissionCliValidateTeam(token)); },
    [](uint32_t agent, bool) { Viewed(agent); },
    [](uint32_t, uint32_t, uint32_t flags) { Check(flags <= 7); },
    [](uint32_t, const float tint[5]) { Check(tint != nullptr); },
    [](uint32_t, uint32_t blit) { Check(blit == 1 || blit == 2); },
    [](uint32_t, uint32_t token, GadgetCliPainterProc painter) { Check(!token == !painter); },
    [](uint32_t, uint32_t part, bool) { Check(part < 32); },
    [](uint32_t, uint32_t state) { Check(state == 1 || state == 2); },
};

void AddAgent(uint32_t agent, uint32_t index) {
  if (!AgentFind(WORLD_SYNC, agent))
    GadgetTestAddAgent(agent, index);
}

// 435 {team id, key, flags, colour, territory, name} as the decoder lays it.
void AddTeam(uint32_t key) {
  uint8_t record[4 * 6 + 2 * 20] = {};
  const uint32_t words[] = {435, key, key, 0, key % 9, 0};
  for (uint32_t i = 0; i < 6; ++i)
    BytePutLe32(record + 4 * i, words[i]);
  MissionCliGetRecvProc(435)(record, nullptr);
}

void Control(uint8_t byte) {
  if (byte & 0x80)
    AddAgent(1 + (byte & 15), (byte >> 4) & 7);
  else if (byte & 0x40)
    AddTeam(1 + (byte & 15));
}

// The reads that walk what the messages left.
void ReadAll() {
  Check(GadgetCliGetGadgetCount() <= GADGET_INDEX_LIMIT);
  const char16_t *pending = GadgetCliGetPendingText();
  Check(!pending || StrLen(pending) <= GADGET_PENDING_TEXT_MAX);
  for (uint32_t agent = 1; agent <= 16; ++agent)
    if (GadgetCliGetAgent(agent))
      GadgetCliGetGadgetName(agent);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The gadget table alone, and the mission client's answers on teams.
  static int s_owner;
  GadgetCliRegisterMessages(&s_owner);
  gcrecvfuzz::Start(GC_PROTOCOL_GAME, &s_owner);
  GadgetCliSetServices(&SERVICES);
  s_host = MissionFuzzHost();
  MissionCliSetHost(&s_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GcUiContext ui;
  AgentSetWorldRect(-10000, -10000, 10000, 10000);
  gcrecvfuzz::Feed(data, size, Control, ReadAll);
  ReadAll();
  AgentRemoveAll(true);
  // Message 271 frees the pending text of this input.
  const uint8_t done[] = {0x0f, 0x01, 0, 0, 0, 0};
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, gcrecvfuzz::s_channel, gcrecvfuzz::s_record.data());
  Check(MsgDecode(&decoder, done, sizeof(done), nullptr));
  Check(!GadgetCliGetPendingText());
  return 0;
}
