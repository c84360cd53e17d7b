// The cinematic client's context, its start and end of a cut scene, and
// the messages of the game connection.
#include "yv/cinematic/cli/cinecli.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgrecord.h"
#include "yv/agentview/avapi.h"
#include "yv/download/download.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// Receives the cut scene messages 256 to 263 and applies them to the one script held in the
// property context. Pieces of message 262 gather in a byte array until an empty piece builds the
// script; 261 then starts it, while 259 builds an empty one and starts it at once.
// CinematicCliUpdate advances the script each frame and ends it when its end was asked for and no
// events are pending. Start and End bracket the playing time with UI broadcasts and the mode
// switches, which go through a replaceable service table.
const CinematicCliServices DEFAULT_SERVICES = {
    GcGameSendFields,
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); },
    MapGetId,
    MapBeginCinematic,
    MapEndCinematic,
    AvBeginCinematic,
    AvEndCinematic,
    DnSetHold,
};
// Holds the caller's pointer and not a copy, so an installed table must outlive its use.
const CinematicCliServices *s_services = &DEFAULT_SERVICES;
const CinematicCliServices &Svc() { return *s_services; }

void Log(uint32_t severity, const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text past 255 characters is cut; vsnprintf still terminates it.
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Svc().log(severity, text);
}

// The context of slot 12 comes and goes with each property context.
struct RegisterContext {
  RegisterContext() {
    PropSetCreateProc(PROP_SLOT_CINEMATIC, CinematicCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_CINEMATIC, CinematicCliContextDestroy);
  }
} s_registerContext;

// ---------------------------------------------------------------------------
// The cinematic agent

void AgentNotify(const AgentNotifyInfo &info) {
  CinematicCliContext *c = CinematicCliGetContext();
  if (!c)
    return;
  // Removal clears the field only for the agent it names: if 8 has already taken the place of 7, a
  // late notice for 7 leaves 8 in place.
  if (info.type == AGENT_NOTIFY_CREATED)
    c->agent = info.agent;
  else if (info.type == AGENT_NOTIFY_REMOVED && c->agent == info.agent)
    c->agent = 0;
}

// Records the agent at once and hands out AgentNotify, through which the later removal clears it
// again.
void AgentFactory(uint32_t agent, uint32_t, void *, AgentNotifyProc *notifyProc,
                  void **clientData, float *, uint32_t *) {
  if (CinematicCliContext *c = CinematicCliGetContext())
    c->agent = agent;
  *notifyProc = AgentNotify;
  *clientData = nullptr;
}

// ---------------------------------------------------------------------------
// Start and end

void Start(CinematicCliContext *c, uint32_t argument) {
  CineScriptStart(c->script);
  Svc().mapBeginCinematic();
  Svc().avBeginCinematic();
  // The argument itself travels in the pointer, 0 from RecvBegin and 1 from RecvPlay; a receiver
  // must not dereference it.
  Svc().broadcast(UI_MSG_CINE_STARTED, (const void *)(uintptr_t)argument);
  Svc().dnSetCinematic(true);
}

// A script that was built but never started leaves the map, the agent
// views and the downloader alone: they never entered cinematic mode.
void End(CinematicCliContext *c, bool notice) {
  if (!c->script)
    return;
  // Read before the script is destroyed, because the downloader is released only after that.
  const bool started = CineScriptGetFlags(c->script) & CINE_FLAG_STARTED;
  CineScriptRestoreVolumes(c->script);
  if (started) {
    Svc().mapEndCinematic();
    Svc().avEndCinematic();
  }
  CineScriptDestroy(c->script);
  // Cleared before the broadcast, so a receiver that asks CinematicCliIsPlaying gets false.
  c->script = nullptr;
  if (notice)
    Svc().broadcast(UI_MSG_CINE_ENDED, nullptr);
  if (started)
    Svc().dnSetCinematic(false);
}

// 259 and 262 replace a running script at once.
void Replace(CinematicCliContext *c) {
  // Leaves c->script null, so the caller can store a new script without losing the old one.
  // Receivers see the end notice of the old script before the start of the next.
  if (!c->script)
    return;
  Log(0, "Cinematic already running (map #%d)", (int)Svc().mapGetId());
  CineScriptFinish(c->script);
  End(c, true);
}

// A non-null result guarantees both a context and a script; messageId serves the log line only.
CinematicCliContext *WithScript(uint32_t messageId) {
  CinematicCliContext *c = CinematicCliGetContext();
  if (c && c->script)
    return c;
  Log(2, "Cinematic message %u without a script dropped", messageId);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Handlers

uint32_t RecvFinish(const void *, void *) {
  // Unlike the handlers that use WithScript, this one stays silent without a script. The script is
  // not destroyed here: the next CinematicCliUpdate does that.
  CinematicCliContext *c = CinematicCliGetContext();
  if (c && c->script)
    CineScriptFinish(c->script);
  return 1;
}

uint32_t RecvNotifyUi(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t a = r.U32(), b = r.U32();
  CinematicCliContext *c = CinematicCliGetContext();
  if (c && c->script && (CineScriptGetFlags(c->script) & CINE_FLAG_STARTED)) {
    // The array lives on the stack, so a receiver that needs the words after the call must copy
    // them.
    const MsgFieldValue words[] = {a, b};
    Svc().broadcast(UI_MSG_CINE_NOTIFY, words);
  }
  return 1;
}

uint32_t RecvSeek(const void *record, void *) {
  MsgRecordFields r(record);
  if (CinematicCliContext *c = WithScript(258))
    CineScriptStartScene(c->script, r.U32());
  return 1;
}

uint32_t RecvBegin(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t flag = r.U32();
  CinematicCliContext *c = CinematicCliGetContext();
  if (!c)
    return 1;
  Replace(c);
  c->script = CineScriptCreate(0, nullptr);
  // Drops pieces that came before without their closing empty piece; otherwise they would become
  // the head of the next script sent by 262.
  c->received.Clear();
  Start(c, 0);
  if (flag)
    Svc().broadcast(UI_MSG_CINE_FLAGGED, nullptr);
  return 1;
}

uint32_t RecvAddScriptData(const void *record, void *) {
  MsgRecordFields r(record);
  // Fields come off the record in the order R260 declares them: token, agent, name.
  const uint32_t token = r.U32();
  const uint32_t agent = r.U32();
  char16_t name[CINE_NAME_CHARS];
  r.Text(name, CINE_NAME_CHARS);
  if (CinematicCliContext *c = WithScript(260))
    CineScriptBindCharacter(c->script, token, agent, name);
  return 1;
}

uint32_t RecvPlay(const void *, void *) {
  if (CinematicCliContext *c = WithScript(261))
    Start(c, 1);
  return 1;
}

// Pieces of 1024, 1024 and 100 bytes followed by one of 0 build a script of 2148 bytes. A script
// that exists already ends at the first new piece, not when the new one is complete.
uint32_t RecvScript(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t count = r.U32();  // the decoder allows no more than the array's room
  const uint8_t *bytes = r.Block(CINE_PIECE_BYTES);
  CinematicCliContext *c = CinematicCliGetContext();
  if (!c)
    return 1;
  Replace(c);
  if (count > CINE_PIECE_BYTES)
    count = CINE_PIECE_BYTES;
  if (count) {
    // The limit itself is allowed: 1047552 collected bytes plus 1024 make 1048576 and are kept,
    // while one byte more is refused. A refused piece leaves the earlier bytes in place.
    if (c->received.Count() + count > CINE_SCRIPT_BYTES_MAX)
      Log(2, "Cinematic script past %u bytes: piece dropped", CINE_SCRIPT_BYTES_MAX);
    else
      c->received.Append(bytes, count);
    return 1;
  }
  // Element 0 exists only in a filled array, so an empty script is built from null and 0, as in
  // RecvBegin.
  c->script = CineScriptCreate(c->received.Count(), c->received.Count() ? &c->received[0] : nullptr);
  c->received.Clear();
  return 1;
}

uint32_t RecvEnd(const void *, void *) {
  // Only asks for the end; CinematicCliUpdate carries it out once the pending events are done.
  if (CinematicCliContext *c = WithScript(263))
    CineScriptRequestEnd(c->script);
  return 1;
}

// ---------------------------------------------------------------------------
// Tables

const uint32_t S98[] = {98};
const MsgSendDef s_sendTable[] = {GC_DEF(S98)};

// Each array starts with the message id, followed by the field types in the order its handler
// reads them.
const uint32_t R256[] = {256};
const uint32_t R257[] = {257, GC_U8, GC_U8};
const uint32_t R258[] = {258, GC_U8};
const uint32_t R259[] = {259, GC_U8};
const uint32_t R260[] = {260, GC_U32, GC_U16, GC_STR(CINE_NAME_CHARS)};
const uint32_t R261[] = {261};
const uint32_t R262[] = {262, GC_BYTES(CINE_PIECE_BYTES)};
const uint32_t R263[] = {263};
const MsgRecvDef s_recvTable[] = {
    GC_RECV(R256, RecvFinish), GC_RECV(R257, RecvNotifyUi),      GC_RECV(R258, RecvSeek),
    GC_RECV(R259, RecvBegin),  GC_RECV(R260, RecvAddScriptData), GC_RECV(R261, RecvPlay),
    GC_RECV(R262, RecvScript), GC_RECV(R263, RecvEnd),
};
// CinematicCliRegisterMessages passes this constant as the table's length, so the two must agree.
static_assert(std::size(s_recvTable) == CINE_RECV_MESSAGES);

// Stands below the tables because objects of one source file are initialised in the order of their
// definition.
struct RegisterMessages {
  RegisterMessages() { CinematicCliRegisterMessages(); }
} s_registerMessages;

}  // namespace

// ---------------------------------------------------------------------------
// Public

const CinematicCliServices *CinematicCliSetServices(const CinematicCliServices *services) {
  const CinematicCliServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const CinematicCliServices *CinematicCliDefaultServices() {
  return &DEFAULT_SERVICES;
}

void *CinematicCliContextCreate() {
  AgentRegisterDef(YV_AGENTDEF_CINEMATIC, AgentFactory);
  // The parentheses matter: they zero agent and script, which have no initialisers of their own.
  return new CinematicCliContext();
}

void CinematicCliContextDestroy(void *context) {
  CinematicCliContext *c = (CinematicCliContext *)context;
  if (!c)
    return;
  // Bypasses End, so destroying a context sends no UI notice and switches no modes;
  // CinematicCliReset does the switching.
  CineScriptDestroy(c->script);
  delete c;
}

CinematicCliContext *CinematicCliGetContext() {
  return (CinematicCliContext *)PropContextGetSlot(PROP_SLOT_CINEMATIC);
}

bool CinematicCliIsPlaying() {
  CinematicCliContext *c = CinematicCliGetContext();
  return c && c->script;
}

void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov,
                        uint32_t *flags) {
  CinematicCliContext *c = CinematicCliGetContext();
  if (!c || !c->script) {
    *flags = CINE_UPDATE_ENDED;
    return;
  }
  *flags = 0;
  // Advancing comes first, so the camera belongs to the new time. It is filled even in the call
  // that ends the script.
  CineScriptAdvance(c->script, elapsed);
  CineScriptCamera(c->script, position, lookAt, fov, flags);
  if ((CineScriptGetFlags(c->script) & CINE_FLAG_END) && !CineScriptHasPendingEvents(c->script)) {
    *flags |= CINE_UPDATE_ENDED;
    // Destroys the script, so nothing after this may use c->script.
    End(c, true);
  }
}

uint32_t CinematicCliRequestSkip() {
  // Playback goes on after the request; no local state changes here.
  if (CinematicCliIsPlaying()) {
    const MsgFieldValue fields[] = {CINE_SEND_SKIP};
    Svc().send(fields, 1);
  }
  return 0;
}

void CinematicCliReset() {
  CinematicCliContext *c = CinematicCliGetContext();
  if (!c)
    return;
  End(c, false);
  c->received.Clear();
  c->agent = 0;
}

void CinematicCliRegisterMessages(void *owner, uint32_t protocol) {
  MsgChannelRegister(protocol, owner, s_sendTable, 1, s_recvTable, CINE_RECV_MESSAGES);
}

CinematicCliRecvProc CinematicCliGetRecvProc(uint32_t messageId) {
  // An id outside the table, such as 264, gives null.
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}
