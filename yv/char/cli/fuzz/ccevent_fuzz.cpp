// Fuzzing entry of the character events: decoded event messages, as the
// message handler passes them on, go to the dispatchers with a few
// character agents in the map. Nothing may assert or touch memory outside
// the client's tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_internal.h"
#include "yv/char/cli/ccevent.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// One input record: a message selector byte and four words.
constexpr size_t RECORD_BYTES = 17;
const uint32_t s_messages[4] = {160, 161, 163, 164};
PropContext *s_context;

// The context's modules must be gone before the executive's own exit checks.
void DestroyContext() {
  AgentRemoveAll(true);
  PropContextSet(nullptr);
  PropContextDestroy(s_context);
}

void AddAgent(uint32_t agent, uint32_t classId, float x) {
  for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
    AgentCreateParams params = {};
    params.world = world;
    params.agent = agent;
    params.def = YV_AGENTDEF_CHAR;
    params.instanceValue = classId;
    params.point = AgentPoint{x, 0, 0, 0};
    params.facing[0] = 1;
    params.maxSpeed = 200;
    params.moveSpeed = 1;
    params.boundingRadius = 20;
    params.time = AgentContextGet()->world[world].timerQueue.GetTime();
    AgentCreate(params);
  }
}

void Record(std::vector<uint8_t> *out, uint32_t selector, uint32_t type, uint32_t agent,
            uint32_t source, uint32_t value) {
  uint8_t bytes[RECORD_BYTES];
  bytes[0] = (uint8_t)selector;
  BytePutLe32(bytes + 1, type);
  BytePutLe32(bytes + 5, agent);
  BytePutLe32(bytes + 9, source);
  BytePutLe32(bytes + 13, value);
  out->insert(out->end(), bytes, bytes + RECORD_BYTES);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    std::vector<uint8_t> every;
    for (uint32_t type = 0; type <= 67; ++type) {
      Record(&every, 1, type, 2, 3, type);
      Record(&every, 3, type, 2, 3, 0x3f000000);  // 0.5
    }
    fuzzseed::Write(folder, "every-event", every.data(), every.size());
    std::vector<uint8_t> gesture;
    Record(&gesture, 0, 23, 1, 0, 5);
    Record(&gesture, 0, 24, 1, 0, 7);
    Record(&gesture, 0, 22, 1, 0, 100);
    Record(&gesture, 1, 14, 1, 4, 9);
    fuzzseed::Write(folder, "gesture", gesture.data(), gesture.size());
    exit(0);
  }
  s_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(s_context);
  atexit(DestroyContext);
  CharCliSetViewProc([](const CharCliViewCall &) {});
  AgentSetWorldRect(-10000, -10000, 10000, 10000);
  CharCliGetContext()->playerId = 1;
  AddAgent(1, CHAR_CLASS_PLAYER_BASE + 1, 0);
  AddAgent(2, CHAR_CLASS_MONSTER_BASE, 100);
  AddAgent(3, CHAR_CLASS_PLAYER_BASE + 2, -100);
  AgentAdvanceTime(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (size_t at = 0; at + RECORD_BYTES <= size; at += RECORD_BYTES) {
    const uint8_t *p = data + at;
    const uint32_t id = s_messages[p[0] & 3];
    // Ids come capped by the message handler.
    const uint32_t values[4] = {ByteGetLe32(p + 1), ByteGetLe32(p + 5) & CHAR_MAX_AGENT_ID,
                                ByteGetLe32(p + 9) & CHAR_MAX_AGENT_ID, ByteGetLe32(p + 13)};
    const bool from = id == 161 || id == 164;
    const uint32_t plain[3] = {values[0], values[1], values[3]};
    const CharRecvCall call = {id, "CharEventDispatch", from ? 4u : 3u, from ? values : plain, 0,
                               nullptr};
    CharCliEventRecv(&call);
  }
  AgentAdvanceTime(16);
  CharCliReset();
  return 0;
}
