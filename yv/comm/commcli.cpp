/*
 * Sends the player's chat lines as message 99 and keeps an uncut copy of each in a ring of sixteen
 * slots, from which message 265 has one sent on as login text. The outgoing record carries no slot
 * number, so a slot named by the server means a position in this ring. Coded chat texts take a
 * separate path: checked, filtered for player names, then broadcast to the UI. Calls out of the
 * module go through the table behind s_services, which tests replace, and a static initialiser
 * registers the message tables before main.
 */
#include "yv/comm/commcli.h"

#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgrecord.h"
#include "yv/char/cli/charcli.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// ---------------------------------------------------------------------------
// Services

const CommCliServices DEFAULT_SERVICES = {
    GcGameSendFields,
    [](const char16_t *text) { GcSendText(text); },
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    CharCliPlayerGetDisplayName,
};
// Stays non-null, because CommCliSetServices turns null into the defaults; callers use it
// unchecked.
const CommCliServices *s_services = &DEFAULT_SERVICES;

// ---------------------------------------------------------------------------
// State

char16_t *s_sent[COMM_SENT_SLOTS];
uint32_t s_nextSlot;

// Clearing each pointer lets reset, shutdown and the exit destructor follow one another without a
// double free, and marks the slot empty for CommCliForwardText.
void FreeSent() {
  for (char16_t *&line : s_sent) {
    MemFree(line);
    line = nullptr;
  }
}

// The lines are the program's until it ends.
struct FreeAtExit {
  ~FreeAtExit() { FreeSent(); }
} s_freeAtExit;

// ---------------------------------------------------------------------------
// Messages

const uint32_t S99[] = {COMM_SEND_TEXT, MSG_FIELD(MSG_FIELD_VALUE, 1, 0),
                        GC_STR(COMM_TEXT_MAX_CHARS + 1)};
const MsgSendDef s_sendTable[] = {GC_DEF(S99)};

const uint32_t R265[] = {COMM_RECV_FORWARD, GC_U32};
const MsgRecvDef s_recvTable[] = {GC_RECV(R265, CommCliForwardText)};

// CommCliRegisterMessages, once before main.
struct RegisterMessages {
  RegisterMessages() { CommCliRegisterMessages(); }
} s_registerMessages;

// Login-server status codes with a text of their own.
struct CodeText {
  uint32_t code;
  uint32_t textId;
};
constexpr CodeText CODE_TEXTS[] = {
    {2, 1646},   {118, 1646}, {23, 501},   {28, 715},   {31, 1275},  {36, 499},
    {37, 500},   {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},
    {65, 1924},  {91, 502},   {117, 1919}, {123, 1294}, {231, 83574},
};

}  // namespace

void CommCliSendText(const char16_t *text, uint32_t target) {
  ASSERT(text);
  char16_t *&slot = s_sent[s_nextSlot];
  MemFree(slot);
  slot = StrDup(text);
  // After slot 15 comes (15 + 1) % 16 = 0, so the 17th line replaces the first.
  s_nextSlot = (s_nextSlot + 1) % COMM_SENT_SLOTS;

  char16_t line[COMM_TEXT_MAX_CHARS + 1];
  // The size counts the terminator: a line of 200 units goes out as 137 and stays 200 in its slot.
  StrCopy(line, text, COMM_TEXT_MAX_CHARS + 1);
  // The text travels as a pointer to this stack buffer, so send must be done with it before it
  // returns.
  const MsgFieldValue fields[] = {COMM_SEND_TEXT, target, (MsgFieldValue)line};
  s_services->send(fields, (uint32_t)std::size(fields));
}

void CommCliDisplayCodedText(uint32_t commType, const char16_t *codedText) {
  // Coded texts can come from the servers: a malformed one is dropped.
  if (!codedText || !TextValidateCoded(codedText)) {
    LogMsgA(2, "comm: dropped a malformed coded text (type %u)", commType);
    return;
  }
  const CommCliCodedText notice = {
      commType, TextFilterCoded(codedText, TEXT_PARAM_FILTER_FIRST, TEXT_PARAM_FILTER_FIRST + 2,
                                s_services->playerDisplayName)};
  s_services->broadcast(UI_MSG_COMM_CODED_TEXT, &notice);
}

uint32_t CommCliGetCodeTextId(uint32_t code) {
  for (const CodeText &row : CODE_TEXTS)
    if (row.code == code)
      return row.textId;
  return 0;
}

void CommCliReset() {
  FreeSent();
  s_nextSlot = 0;
}

// Two lines followed by a shutdown leave slots 0 and 1 empty, and the next line takes slot 2.
void CommCliShutdown() {
  FreeSent();
}

uint32_t CommCliForwardText(const void *record, void *) {
  MsgRecordFields r(record);
  // The server chooses this number; being unsigned, 0xffffffff fails the bound below before it can
  // index the ring.
  const uint32_t slot = r.U32();
  // The login field is cut by its sender to what its message allows.
  if (slot < COMM_SENT_SLOTS && s_sent[slot])
    s_services->sendLoginText(s_sent[slot]);
  return 1;
}

void CommCliRegisterMessages() {
  MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, s_sendTable, (uint32_t)std::size(s_sendTable),
                     s_recvTable, (uint32_t)std::size(s_recvTable));
}

const CommCliServices *CommCliSetServices(const CommCliServices *services) {
  const CommCliServices *previous = s_services;
  // Only the pointer is kept, so a caller's table must outlive its use here.
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const CommCliServices *CommCliDefaultServices() {
  return &DEFAULT_SERVICES;
}
