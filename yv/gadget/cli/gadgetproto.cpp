// The gadget messages of the game connection: the receive table and its
// handlers. Every handler succeeds; what the server may not ask for is
// dropped with a log line.
#include <iterator>

#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgrecord.h"
#include "yv/char/cli/ccchat.h"
#include "yv/const/programmer/programmer.h"
#include "yv/gadget/cli/gadgetcli_internal.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// The pieces of message 270 until a 271 takes them; module-wide, freed by
// the exit-time destructor at the latest.
TArray<char16_t> s_pendingText;

// Fetched anew at each use, so a set of services installed later takes effect with the next
// message.
const GadgetCliServices &Serv() {
  return *GadgetCliGetServices();
}

// The slot of a gadget index, the table grown to hold it (new slots zero);
// null past the cap.
GadgetCliGadget *GadgetSlot(uint32_t id, uint32_t index) {
  // The index comes from the message, so it is checked before it can size the table. The check
  // also keeps index + 1 below from wrapping.
  if (index >= GADGET_INDEX_LIMIT) {
    LogMsg(2, u"Gadget message %u: gadget index %u past the limit, dropped", id, index);
    return nullptr;
  }
  TArray<GadgetCliGadget> &gadgets = GadgetCliGetContext()->gadgets;
  // The table only grows here: index 3 on an empty table gives slots 0 to 3, of which 0 to 2 stay
  // zero until their own messages arrive.
  if (index >= gadgets.Count()) {
    uint32_t old = gadgets.Count();
    gadgets.SetCount(index + 1);
    for (uint32_t i = old; i <= index; ++i)
      gadgets[i] = GadgetCliGadget{0, 0, 0, nullptr};
  }
  return &gadgets[index];
}

// A gadget agent whose view takes commands; null for any other agent.
GadgetCliAgent *ViewedGadget(uint32_t agent) {
  // Handlers that must also update agents without a view call GadgetCliFindAgent themselves and
  // test the flag later.
  GadgetCliAgent *a = GadgetCliFindAgent(agent);
  return a && !(a->flags & GADGET_FLAG_NO_VIEW) ? a : nullptr;
}

bool TeamKnown(uint32_t id, uint32_t teamToken) {
  if (MissionCliValidateTeam(teamToken))
    return true;
  LogMsg(2, u"Gadget message %u: team %u is not known, dropped", id, teamToken);
  return false;
}

// Colour 0 passes; RecvPropColor gives it a meaning of its own.
bool ColorValid(uint32_t id, uint32_t color) {
  if (color < COLOR_COUNT_TEAM)
    return true;
  LogMsg(2, u"Gadget message %u: colour %u is not a team colour, ignored", id, color);
  return false;
}

// Stores one gadget definition. The fields are read in the order of R266, all of them before the
// slot is looked up. A dropped index still returns 1, as success.
uint32_t RecvGadget(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t index = r.U32();
  GadgetCliGadget g;
  g.modelFile = r.U32();
  g.flags = r.U32();
  g.scale = r.U32();
  char16_t name[GADGET_NAME_CHARS];
  r.Text(name, GADGET_NAME_CHARS);
  GadgetCliGadget *slot = GadgetSlot(266, index);
  if (!slot)
    return 1;
  slot->modelFile = g.modelFile;
  slot->flags = g.flags;
  slot->scale = g.scale;
  // An empty name keeps the one the slot already has. The slot owns its copy, so the old one is
  // freed before it is replaced.
  if (name[0]) {
    MemFree(slot->name);
    slot->name = StrDup(name);
  }
  return 1;
}

// The flag is assigned, not added, so flags from an earlier 266 are lost, and a later 266
// overwrites this one in turn. An index without a slot gets one.
uint32_t RecvNoView(const void *record, void *) {
  MsgRecordFields r(record);
  if (GadgetCliGadget *slot = GadgetSlot(267, r.U32()))
    slot->flags = GADGET_FLAG_NO_VIEW;
  return 1;
}

uint32_t RecvText(const void *record, void *) {
  MsgRecordFields r(record);
  GadgetCliTextNotice notice = {0, r.U32(), nullptr};
  char16_t text[GADGET_TEXT_CHARS];
  r.Text(text, GADGET_TEXT_CHARS);
  // The notice points into this function's stack, so the text lives only as long as the broadcast
  // call.
  notice.text = text;
  Serv().broadcast(UI_MSG_GADGET_TEXT, &notice);
  return 1;
}

uint32_t RecvNpcInteract(const void *record, void *) {
  MsgRecordFields r(record);
  CharCliChatNpcInteract notice;
  notice.kind = r.U32();
  char16_t text[GADGET_TEXT_CHARS];
  r.Text(text, GADGET_TEXT_CHARS);
  notice.text = text;
  // The two values follow the text in the record, so they can be read only after it.
  notice.valueA = r.U32();
  notice.valueB = r.U32();
  Serv().broadcast(UI_MSG_CHAT_NPC_INTERACT, &notice);
  return 1;
}

uint32_t RecvTextPiece(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t text[GADGET_TEXT_CHARS];
  r.Text(text, GADGET_TEXT_CHARS);
  uint32_t chars = StrLen(text);
  // A piece that does not fit is dropped whole, not cut. The earlier pieces stay, and a shorter
  // one may still fit afterwards.
  if (s_pendingText.Count() + chars > GADGET_PENDING_TEXT_MAX) {
    LogMsg(2, u"Gadget message 270: pending text past %u characters, piece dropped",
           (uint32_t)GADGET_PENDING_TEXT_MAX);
    return 1;
  }
  // Appended without a terminator, so that pieces join: "ab" and then "cd" are four characters.
  // GadgetCliGetPendingText adds the terminator when the text is read.
  s_pendingText.Append(text, chars);
  return 1;
}

// Announces the joined text and empties the buffer for the next one. Without any piece before it,
// the notice carries a null text.
uint32_t RecvTextDone(const void *record, void *) {
  MsgRecordFields r(record);
  GadgetCliTextNotice notice = {0, r.U32(), nullptr};
  notice.text = GadgetCliGetPendingText();
  Serv().broadcast(UI_MSG_GADGET_PENDING_TEXT, &notice);
  // Must follow the broadcast, because the notice points into this buffer.
  s_pendingText.SetAlloc(0, 0);
  return 1;
}

uint32_t RecvLaunch(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t agent = r.U32();
  if (GadgetCliAgent *a = ViewedGadget(agent)) {
    Serv().viewLaunch(agent);
    // The stored state loses its open bit without a viewClose call. Agents without a view keep
    // their state untouched.
    a->state &= ~GADGET_STATE_OPEN;
  }
  return 1;
}

uint32_t RecvPropSequence(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t prop = r.U32(), sequence = r.U32(), flags = r.U32();
  // Checked before the value indexes the key table; the field is a byte from the message and can
  // exceed the table.
  if (sequence >= GADGET_PROP_SEQUENCES) {
    LogMsg(2, u"Gadget message 273: sequence %u past the table, ignored", sequence);
    return 1;
  }
  // Flag values 0, 1, 2 and 3 become 0, 3, 4 and 7; higher bits are ignored.
  uint32_t playFlags = (flags & 1 ? 3 : 0) | (flags & 2 ? 4 : 0);
  Serv().propPlaySequence(prop, GADGET_PROP_SEQUENCE_KEYS[sequence], playFlags);
  return 1;
}

uint32_t RecvPropColor(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t prop = r.U32(), color = r.U32();
  if (!ColorValid(274, color))
    return 1;
  // Colour 0 stands for no tint: textures 1 and 2 are put back instead.
  if (color) {
    Serv().propSetTint(prop, ConstColorGetTeamTint(color));
  } else {
    Serv().propRestoreTexture(prop, 1);
    Serv().propRestoreTexture(prop, 2);
  }
  return 1;
}

uint32_t RecvPropTeam(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t prop = r.U32(), teamToken = r.U32();
  // A zero token hands over a null painter, which leaves the prop without the team texture
  // callback.
  Serv().propSetTeamPainter(prop, teamToken, teamToken ? GadgetCliPaintTeamTexture : nullptr);
  return 1;
}

// Only parts whose mask bit is set are touched. With bits 1 and mask 3, part 0 gets false and
// sight state 2, then part 1 gets true and sight state 1. The sight call names no part, so the
// highest masked part sets it last.
uint32_t RecvPropPaths(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t prop = r.U32(), bits = r.U32(), mask = r.U32();
  for (uint32_t n = 0; n < 32; ++n) {
    if (!(mask >> n & 1))
      continue;
    bool set = bits >> n & 1;
    Serv().propSetPathBlocked(prop, n, !set);
    Serv().propSetSightState(prop, set ? 2 : 1);
  }
  return 1;
}

uint32_t RecvColor(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t agent = r.U32(), color = r.U32();
  // The agent is tested first, so a bad colour is logged only for an agent with a view.
  if (ViewedGadget(agent) && ColorValid(277, color))
    Serv().viewSetColor(agent, color);
  return 1;
}

uint32_t RecvName(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t agent = r.U32();
  char16_t name[GADGET_NAME_CHARS];
  r.Text(name, GADGET_NAME_CHARS);
  // Agents without a view take a name too. An empty name keeps the current one; otherwise the
  // agent owns the new copy.
  GadgetCliAgent *a = GadgetCliFindAgent(agent);
  if (a && name[0]) {
    MemFree(a->ownName);
    a->ownName = StrDup(name);
  }
  return 1;
}

uint32_t RecvTeam(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t agent = r.U32(), teamToken = r.U32();
  GadgetCliAgent *a = GadgetCliFindAgent(agent);
  // An unknown team is logged only when the agent itself is known.
  if (!a || !TeamKnown(279, teamToken))
    return 1;
  if (!(a->flags & GADGET_FLAG_NO_VIEW))
    Serv().viewSetTeam(agent, teamToken);
  return 1;
}

uint32_t RecvState(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t agent = r.U32(), state = r.U32();
  GadgetCliAgent *a = GadgetCliFindAgent(agent);
  if (!a)
    return 1;
  uint32_t old = a->state;
  // Stored before the view test, so that agents without a view still hold the current state.
  a->state = state;
  if (a->flags & GADGET_FLAG_NO_VIEW)
    return 1;
  // The view is told to open or close on each message, even when the open bit has not changed; the
  // flag call below is made only on a change.
  if (state & GADGET_STATE_OPEN)
    Serv().viewOpen(agent, state);
  else
    Serv().viewClose(agent, state);
  if ((old ^ state) & GADGET_STATE_FLAG)
    Serv().viewSetFlag(agent, (state & GADGET_STATE_FLAG) != 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Descriptions

#define GADGET_INDEX MSG_FIELD(MSG_FIELD_VALUE, 1, 0)

// Each description is the message id followed by the fields in wire order. The handlers read in
// this same order, so a change here needs one there. Byte and 16-bit fields are also read with
// U32().
const uint32_t R266[] = {266, GADGET_INDEX, GC_U32, GC_U32, GC_U8, GC_STR(GADGET_NAME_CHARS)};
const uint32_t R267[] = {267, GADGET_INDEX};
const uint32_t R268[] = {268, GC_U32, GC_STR(GADGET_TEXT_CHARS)};
const uint32_t R269[] = {269, GC_U8, GC_STR(GADGET_TEXT_CHARS), GC_U32, GC_U16};
const uint32_t R270[] = {270, GC_STR(GADGET_TEXT_CHARS)};
const uint32_t R271[] = {271, GC_U32};
const uint32_t R272[] = {272, GC_U32};
const uint32_t R273[] = {273, GC_U16, GC_U8, GC_U32};
const uint32_t R274[] = {274, GC_U16, GC_U8};
const uint32_t R275[] = {275, GC_U16, GC_U32};
const uint32_t R276[] = {276, GC_U16, GC_U32, GC_U32};
const uint32_t R277[] = {277, GC_U32, GC_U8};
const uint32_t R278[] = {278, GC_U32, GC_STR(GADGET_NAME_CHARS)};
const uint32_t R279[] = {279, GC_U32, GC_U32};
const uint32_t R280[] = {280, GC_U32, GC_U32};

// Pastes the number into the name of the description, so one number picks the right array for its
// handler.
#define RECV(n, proc) GC_RECV(R##n, proc)

const MsgRecvDef s_recvTable[] = {
    RECV(266, RecvGadget),       RECV(267, RecvNoView),     RECV(268, RecvText),
    RECV(269, RecvNpcInteract),  RECV(270, RecvTextPiece),  RECV(271, RecvTextDone),
    RECV(272, RecvLaunch),       RECV(273, RecvPropSequence), RECV(274, RecvPropColor),
    RECV(275, RecvPropTeam),     RECV(276, RecvPropPaths),  RECV(277, RecvColor),
    RECV(278, RecvName),         RECV(279, RecvTeam),       RECV(280, RecvState),
};
// The registration below passes the constant and not the array's size, so the two must agree.
static_assert(std::size(s_recvTable) == GADGET_RECV_MESSAGES);

// GadgetCliRegisterMessages, once before main.
struct RegisterMessages {
  // Runs during static initialisation; the tables it hands over are defined earlier in the same
  // source and are ready by then.
  RegisterMessages() { GadgetCliRegisterMessages(); }
} s_registerMessages;

}  // namespace

void GadgetCliRegisterMessages(void *owner) {
  MsgChannelRegister(GC_PROTOCOL_GAME, owner, nullptr, 0, s_recvTable, GADGET_RECV_MESSAGES);
}

// Element 0 of a description is its message id. An id outside the table gives null, which the
// caller has to test.
GadgetCliRecvProc GadgetCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}

// The result points into the pending buffer and holds only until the next piece is appended or
// RecvTextDone releases it. No pending text gives null, not an empty string.
const char16_t *GadgetCliGetPendingText() {
  uint32_t chars = s_pendingText.Count();
  if (!chars)
    return nullptr;
  // Terminated past the count, so that later pieces append after the text.
  s_pendingText.SetCount(chars + 1, chars);
  s_pendingText.Ptr()[chars] = 0;
  return s_pendingText.Ptr();
}
